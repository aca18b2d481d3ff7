/*
 * Builds the formatter's settings dialog and runs it. EditLinSettings creates the dialog on the
 * stack, loads the check box from the caller's flag and shows the dialog modally. It copies the
 * check box back to the flag only when the user confirms with OK.
 */
#include "plugins/mcpic/mcpfmtsettings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "plugins/mcpic/mcpic_texts.h"
#include "util/form_helpers.h"
#include "util/forms.h"

namespace Mcpfmtsettings {

using Utils::Forms::Named;
using Utils::Forms::Q;

TMCPFilterSettings::TMCPFilterSettings(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TMCPFilterSettings"));
  auto* group = Named(new QGroupBox(this), "GroupBox1");
  LINCheckBox = Named(new QCheckBox(Q(mchippic_format::kInterpretLinCaption), group), "LINCheckBox");
  LINCheckBox->setChecked(true);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(LINCheckBox);

  OkBtn = Named(new QPushButton(Q(mcpic_texts::kOkCaption), this), "OkBtn");
  CancelBtn = Named(new QPushButton(Q(mcpic_texts::kCancelCaption), this), "CancelBtn");
  // OK is the default button, so pressing Enter accepts the dialog.
  OkBtn->setDefault(true);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
}

TMCPFilterSettings::~TMCPFilterSettings() = default;

void TMCPFilterSettings::showEvent(QShowEvent* event) {
  // The title is set on every show, just before the base class handles the event.
  setWindowTitle(Q(mchippic_format::kDialogCaption));
  QDialog::showEvent(event);
}

bool EditLinSettings(void* owner, bool& interpretLin) {
  TMCPFilterSettings dialog(static_cast<QWidget*>(owner));
  dialog.LINCheckBox->setChecked(interpretLin);
  // Cancel, or closing the dialog any other way, leaves interpretLin untouched.
  if (Utils::RunModalForm(dialog) != QDialog::Accepted) return false;
  interpretLin = dialog.LINCheckBox->isChecked();
  return true;
}

}  // namespace Mcpfmtsettings
