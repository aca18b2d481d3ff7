/*
 * Builds and runs the status window: a grid of register names, values and meanings above three
 * buttons. Each register image passes its CANSTAT, error-counter and COMSTAT bytes to the Update
 * methods. These format the bytes with StatusValueText, CanStatMeaning and ComstatMeaning. The
 * buttons post a read request or a clear-overrun request. Label widths are fixed once in the
 * constructor by trying every byte value, after FormCreate has put in the design texts.
 */
#include "plugins/mcpic/mcpic_status.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "plugins/mcpic/mcpic_texts.h"
#include "plugins/mcpic/status_texts.h"
#include "util/form_helpers.h"

namespace mcpic_status {

using namespace Cvmcpic_base;
using namespace mcpic_texts;
using Utils::Forms::Named;
using Utils::Forms::NewButton;
using Utils::Forms::Q;

namespace {

QLabel* NewHeader(QWidget* parent, const char* caption, const char* name) {
  auto* header = Named(new QLabel(Q(caption), parent), name);
  QFont bold = header->font();
  bold.setBold(true);
  header->setFont(bold);
  return header;
}

// A row's caption. As the buddy of the row's value label it names that value for screen
// readers, which read the value label's text as its value.
QLabel* NewRowLabel(QWidget* parent, const char* caption, const char* name, QLabel* value) {
  auto* label = Named(new QLabel(Q(caption), parent), name);
  label->setBuddy(value);
  return label;
}

// Wide enough for every text `text` gives for a register byte, and for the design text, so
// that no refresh cuts one off or makes the window jump.
template <class F>
void FitWidestText(QLabel* label, F text) {
  // The shown text is saved so that measuring can overwrite it and restore it afterwards.
  const QString shown = label->text();
  // Starting from the current width keeps room for the design text too.
  int widest = label->sizeHint().width();
  // The counter is an int: a uint8_t counter would wrap from 0xFF back to 0 and the loop would
  // never end.
  for (int value = 0; value <= 0xFF; ++value) {
    label->setText(Q(text(static_cast<uint8_t>(value))));
    widest = std::max(widest, label->sizeHint().width());
  }
  label->setText(shown);
  label->setMinimumWidth(widest);
}

}  // namespace

const TPluginWindowClass TMCPicStatusWindowClass =
    TPluginWindowClass::Of<TMCPicStatusWindow>("TMCPicStatusWindow", kStatusCaption);

TMCPicStatusWindow::TMCPicStatusWindow(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicStatusWindow"));
  setWindowTitle(Q(kStatusCaption));

  CANstatVal = Named(new QLabel(this), "CANstatVal");
  TxErrVal = Named(new QLabel(this), "TxErrVal");
  RxErrVal = Named(new QLabel(this), "RxErrVal");
  ComstatVal = Named(new QLabel(this), "ComstatVal");
  CanStatText = Named(new QLabel(this), "CanStatText");
  ComstatText1 = Named(new QLabel(this), "ComstatText1");
  ComstatText2 = Named(new QLabel(this), "ComstatText2");

  auto* grid = new QGridLayout;
  // 16 pixels between the register, value and meaning columns.
  grid->setHorizontalSpacing(16);
  grid->addWidget(NewHeader(this, kStatusRegisterHeader, "RegisterHeader"), 0, 0);
  grid->addWidget(NewHeader(this, kStatusValueHeader, "ValueHeader"), 0, 1);
  grid->addWidget(NewHeader(this, kStatusMeaningHeader, "MeaningHeader"), 0, 2);
  grid->addWidget(NewRowLabel(this, kStatusCanStatRow, "CANstatLabel", CANstatVal), 1, 0);
  grid->addWidget(CANstatVal, 1, 1);
  grid->addWidget(CanStatText, 1, 2);
  grid->addWidget(NewRowLabel(this, kStatusTxErrorRow, "TxErrLabel", TxErrVal), 2, 0);
  grid->addWidget(TxErrVal, 2, 1);
  grid->addWidget(NewRowLabel(this, kStatusRxErrorRow, "RxErrLabel", RxErrVal), 3, 0);
  grid->addWidget(RxErrVal, 3, 1);
  grid->addWidget(NewRowLabel(this, kStatusComstatRow, "ComstatLabel", ComstatVal), 4, 0);
  grid->addWidget(ComstatVal, 4, 1);
  grid->addWidget(ComstatText1, 4, 2);
  // The second COMSTAT line sits alone in row 5, under the first, in the meaning column.
  grid->addWidget(ComstatText2, 5, 2);
  // Only the meaning column grows with the window.
  grid->setColumnStretch(2, 1);

  RxOvr0 = NewButton(this, kClearRx0OverflowCaption, "RxOvr0");
  ReadBtn = NewButton(this, kStatusReadCaption, "ReadBtn");
  RxOvr1 = NewButton(this, kClearRx1OverflowCaption, "RxOvr1");
  connect(RxOvr0, &QPushButton::clicked, this, [this] { RxOvr0Click(); });
  connect(ReadBtn, &QPushButton::clicked, this, [this] { ReadBtnClick(); });
  connect(RxOvr1, &QPushButton::clicked, this, [this] { RxOvr1Click(); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(RxOvr0);
  // The two stretches keep Read centred between the overflow buttons.
  buttons->addStretch(1);
  buttons->addWidget(ReadBtn);
  buttons->addStretch(1);
  buttons->addWidget(RxOvr1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  // The stretch keeps the grid at the top and the buttons at the bottom.
  layout->addStretch(1);
  layout->addLayout(buttons);

  // Runs before the width fitting, so each label is measured from, and restored to, its design
  // text.
  FormCreate();

  for (QLabel* value : {CANstatVal, TxErrVal, RxErrVal, ComstatVal}) FitWidestText(value, StatusValueText);
  FitWidestText(CanStatText, CanStatMeaning);
  // Each COMSTAT line gets its own width, from the line it shows.
  FitWidestText(ComstatText1, [](uint8_t comstat) { return ComstatMeaning(comstat).Text1; });
  FitWidestText(ComstatText2, [](uint8_t comstat) { return ComstatMeaning(comstat).Text2; });
}

TMCPicStatusWindow::~TMCPicStatusWindow() = default;

void TMCPicStatusWindow::FormCreate() {
  for (QLabel* value : {CANstatVal, TxErrVal, RxErrVal, ComstatVal}) value->setText(Q(kStatusValueDesignText));
  CanStatText->setText(Q(kCanStatDesignText));
  ComstatText1->setText(Q(kComstatDesignText1));
  ComstatText2->setText(Q(kComstatDesignText2));
  SetCanInitExit(false);
}

void TMCPicStatusWindow::MsgHandler(const TKFMessage* msg) {
  if (msg == nullptr) return;
  const TReleaseOnExit release{msg};
  const auto* image = msg->As<TMCPicDataMsg>();
  if (image == nullptr || image->MsgType != mcpReadAllRegisters) return;
  // Each byte is taken from its fixed index in the image.
  UpdateCanStat(image->Data[kCanStatIndex]);
  UpdateTxErr(image->Data[kTxErrCntIndex]);
  UpdateRxErr(image->Data[kRxErrCntIndex]);
  UpdateComstat(image->Data[kComStatIndex]);
}

void TMCPicStatusWindow::UpdateCanStat(uint8_t canstat) {
  CANstatVal->setText(Q(StatusValueText(canstat)));
  CanStatText->setText(Q(CanStatMeaning(canstat)));
}

void TMCPicStatusWindow::UpdateTxErr(uint8_t count) { TxErrVal->setText(Q(StatusValueText(count))); }

void TMCPicStatusWindow::UpdateRxErr(uint8_t count) { RxErrVal->setText(Q(StatusValueText(count))); }

void TMCPicStatusWindow::UpdateComstat(uint8_t comstat) {
  // Decoded once and used for both meaning lines.
  const TComstatMeaning meaning = ComstatMeaning(comstat);
  ComstatText1->setText(Q(meaning.Text1));
  ComstatText2->setText(Q(meaning.Text2));
  ComstatVal->setText(Q(StatusValueText(comstat)));
}

void TMCPicStatusWindow::ReadBtnClick() { PostAndRelease(TMCPicDataMsg::Create(mcpReadAllRegisters)); }

void TMCPicStatusWindow::RxOvr0Click() {
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpClearOverrun);
  // A 1 at Data[0] selects receive buffer 0; RxOvr1Click uses Data[1] for buffer 1.
  msg->Data[0] = 1;
  PostAndRelease(msg);
}

void TMCPicStatusWindow::RxOvr1Click() {
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpClearOverrun);
  msg->Data[1] = 1;
  PostAndRelease(msg);
}

}  // namespace mcpic_status
