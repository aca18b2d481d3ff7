#include "shell/options_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "host/kernel/window_classes.h"
#include "util/Utils.h"

namespace Shell {
namespace {

template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  widget->setAccessibleDescription(name);
  return widget;
}

template <class T>
T* Captioned(T* widget, const char* name) {
  Named(widget, name);
  widget->setAccessibleName(widget->text());
  return widget;
}

const TPluginWindowClass& GlobalOptionsClass() {
  static const TPluginWindowClass windowClass =
      TPluginWindowClass::Of<TGlobalOptionsDlg>(kGlobalOptionsClassName, kGlobalOptionsCaption);
  return windowClass;
}

}  // namespace

void RegisterShellWindowClasses() { TPluginWindow::PluginRegisterClass("", IID_IUnknown, &GlobalOptionsClass()); }

TGlobalOptionsDlg::TGlobalOptionsDlg(QWidget* owner) : TPluginWindow(owner) {
  setObjectName(kGlobalOptionsClassName);
  setWindowTitle(kGlobalOptionsCaption);
  SetHelpContext(kGlobalOptionsHelpContext);
  SetOptions(GetOptions() + TPluginWindowOptions{pwoNotStored, pwoDialog});

  auto* layout = new QVBoxLayout(this);
  FAutoSaveLayout = Captioned(new QCheckBox("Autosave &Layout", this), "AutoSaveLayoutCheck");
  FAutoSaveConfig = Captioned(new QCheckBox("Autosave &Configuration", this), "AutoSaveConfigCheck");
  FKeepHelpOnTop = Captioned(new QCheckBox("Keep &Help on Top", this), "KeepHelpOnTopCheck");
  auto* group = Named(new QGroupBox("Default numeric base", this), "BaseRadioGroup");
  group->setAccessibleName(group->title());
  auto* groupLayout = new QVBoxLayout(group);
  FDecimal = Captioned(new QRadioButton("&Decimal", group), "DecimalRadio");
  FHex = Captioned(new QRadioButton("He&xadecimal", group), "HexRadio");
  groupLayout->addWidget(FDecimal);
  groupLayout->addWidget(FHex);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = Captioned(buttons->addButton("OK", QDialogButtonBox::AcceptRole), "OKBtn");
  QPushButton* cancel = Captioned(buttons->addButton("Cancel", QDialogButtonBox::RejectRole), "CancelBtn");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  layout->addWidget(FAutoSaveLayout);
  layout->addWidget(FAutoSaveConfig);
  layout->addWidget(FKeepHelpOnTop);
  layout->addWidget(group);
  layout->addWidget(buttons);
  LoadFromGlobalState();
}

void TGlobalOptionsDlg::LoadFromGlobalState() {
  const Glstate::TGlobalState& state = *Utils::GlobalState;
  FAutoSaveLayout->setChecked(state.AutoSaveLayout);
  FAutoSaveConfig->setChecked(state.AutoSaveConfig);
  FKeepHelpOnTop->setChecked(state.KeepHelpOnTop);
  (state.GetUseHexAsDefault() ? FHex : FDecimal)->setChecked(true);
}

void TGlobalOptionsDlg::showEvent(QShowEvent* event) {
  LoadFromGlobalState();
  TPluginWindow::showEvent(event);
}

void TGlobalOptionsDlg::OKBtnClick() {
  Glstate::TGlobalState& state = *Utils::GlobalState;
  state.AutoSaveLayout = FAutoSaveLayout->isChecked();
  state.AutoSaveConfig = FAutoSaveConfig->isChecked();
  state.KeepHelpOnTop = FKeepHelpOnTop->isChecked();
  // Through the setter, which also switches the default base of every number entry.
  state.SetUseHexAsDefault(FHex->isChecked());
  close();
}

void TGlobalOptionsDlg::CancelBtnClick() { close(); }

}  // namespace Shell
