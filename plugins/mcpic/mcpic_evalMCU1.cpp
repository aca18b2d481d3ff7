/*
 * Builds the first evaluation MCU window on the shared Vorndom panel and adds an LCD panel and an
 * EEPROM panel to its extra column. Each button click turns the edits into frames with
 * LcdClearFrames, LcdSendFrames, EepromReadFrames or EepromWriteFrames, addressed through the
 * shared FFolders, and hands them to Send. Replies come back through the ApplyLcd and ApplyEeprom
 * overrides. ApplyLcd updates the FLcd model and then repaints the grid from it. ApplyEeprom loads
 * the address and content edits. FLcd's cursor is where a Send writes its text, and showEvent puts
 * it back to 0.
 */
#include "plugins/mcpic/mcpic_evalMCU1.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "host/components/int_edit.h"
#include "host/components/string_grid.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "util/form_helpers.h"

namespace mcpic_evalMCU1 {

using namespace Cvmcpic_base;
using namespace mcpic_evalmcu;
using namespace mcpic_texts;
using Utils::Forms::Named;
using Utils::Forms::NewButton;
using Utils::Forms::Q;

const TPluginWindowClass TMCPicEvalMCU1Class =
    TPluginWindowClass::Of<TMCPicEvalMCU1>("TMCPicEvalMCU1", kEvalMCU1Caption);

// The base panel gets this window's kind, vwMCU1, and the object names of its two buttons, "Btn0"
// and "Btn1".
TMCPicEvalMCU1::TMCPicEvalMCU1(QWidget* owner) : TVorndomWindow(owner, vwMCU1, kEvalMCU1Caption, "Btn0", "Btn1") {
  setObjectName(QStringLiteral("TMCPicEvalMCU1"));

  auto* lcd = Named(new QGroupBox(Q(kLcdGroupCaption), this), "LCDGroup");
  LCDDisp = Named(new TStringGrid(TLcd::kRows, TLcd::kColumns, lcd), "LCDDisp");
  // A display's look: fixed-pitch characters, larger than the form's text.
  QFont lcdFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // A 10-point fixed system font becomes 15 points.
  lcdFont.setPointSizeF(lcdFont.pointSizeF() * 1.5);
  LCDDisp->setFont(lcdFont);
  OutTextEdit = Named(new QLineEdit(lcd), "OutTextEdit");
  // Six characters at most. The minimum width fits six of the wide glyph "W" plus a 12-pixel
  // margin, so a full entry stays visible.
  OutTextEdit->setMaxLength(6);
  OutTextEdit->setMinimumWidth(OutTextEdit->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWW")) + 12);
  auto* textLabel = Named(new QLabel(Q(kLcdTextCaption), lcd), "OutTextLabel");
  textLabel->setBuddy(OutTextEdit);
  ClearBitBtn = NewButton(lcd, kLcdClearCaption, "ClearBitBtn");
  SendBitBtn = NewButton(lcd, kLcdSendCaption, "SendBitBtn");
  auto* lcdLayout = new QGridLayout(lcd);
  lcdLayout->addWidget(LCDDisp, 0, 0, 1, 4);
  lcdLayout->addWidget(textLabel, 1, 0);
  lcdLayout->addWidget(OutTextEdit, 1, 1);
  lcdLayout->addWidget(ClearBitBtn, 1, 2);
  lcdLayout->addWidget(SendBitBtn, 1, 3);

  auto* eeprom = Named(new QGroupBox(Q(kEepromGroupCaption), this), "EEPromGroup");
  EEAdEdit = Named(new TIntEdit(eeprom), "EEAdEdit");
  EEAdEdit->SetMinimum(0);
  // The range 0..0x7FFF keeps a committed address inside uint16_t, so the casts in BitBtn1Click
  // and BitBtn2Click lose nothing.
  EEAdEdit->SetMaximum(0x7FFF);
  auto* addressLabel = Named(new QLabel(Q(kEepromAddressCaption), eeprom), "EEAdLabel");
  addressLabel->setBuddy(EEAdEdit);
  auto* contentLabel = Named(new QLabel(Q(kEepromContentCaption), eeprom), "EEContentLabel");
  auto* content = new QHBoxLayout;
  // Creates C0 to C4, one edit per byte, each limited to 0..255 so that its value fits the uint8_t
  // it is written as.
  for (std::size_t i = 0; i < FContent.size(); ++i) {
    const std::string name = "C" + std::to_string(i);
    FContent[i] = Named(new TIntEdit(eeprom), name.c_str());
    FContent[i]->SetMinimum(0);
    FContent[i]->SetMaximum(255);
    FContent[i]->setAccessibleName(Q(name));
    FContent[i]->setMaximumWidth(FContent[i]->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    content->addWidget(FContent[i]);
  }
  // The "content" label's mnemonic moves focus to the first byte edit, C0.
  contentLabel->setBuddy(FContent[0]);
  BitBtn1 = NewButton(eeprom, kEepromReadCaption, "BitBtn1");
  BitBtn2 = NewButton(eeprom, kEepromWriteCaption, "BitBtn2");
  auto* eepromLayout = new QGridLayout(eeprom);
  eepromLayout->addWidget(addressLabel, 0, 0);
  eepromLayout->addWidget(EEAdEdit, 0, 1);
  eepromLayout->addWidget(contentLabel, 1, 0);
  eepromLayout->addLayout(content, 1, 1);
  auto* eepromButtons = new QHBoxLayout;
  eepromButtons->addStretch(1);
  eepromButtons->addWidget(BitBtn1);
  eepromButtons->addWidget(BitBtn2);
  eepromLayout->addLayout(eepromButtons, 2, 0, 1, 2);

  ExtraColumn()->addWidget(lcd);
  ExtraColumn()->addWidget(eeprom);
  ExtraColumn()->addStretch(1);
  // Fills the grid from the model once before any reply arrives, so the display starts as FLcd's
  // cells rather than as empty cells.
  ShowLcd();

  connect(ClearBitBtn, &QPushButton::clicked, this, &TMCPicEvalMCU1::ClearBitBtnClick);
  connect(SendBitBtn, &QPushButton::clicked, this, &TMCPicEvalMCU1::SendBitBtnClick);
  connect(BitBtn1, &QPushButton::clicked, this, &TMCPicEvalMCU1::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TMCPicEvalMCU1::BitBtn2Click);
}

TMCPicEvalMCU1::~TMCPicEvalMCU1() = default;

void TMCPicEvalMCU1::showEvent(QShowEvent* event) {
  TVorndomWindow::showEvent(event);
  // Runs after the base's show handling, so the next "Send" writes from cell 0.
  FLcd.SetCursor(0);
}

void TMCPicEvalMCU1::ClearBitBtnClick() { Send(LcdClearFrames(FFolders)); }

void TMCPicEvalMCU1::SendBitBtnClick() {
  // The text is converted to Latin-1 bytes, so characters outside that set do not arrive as typed.
  // The frames start at FLcd's current cursor.
  Send(LcdSendFrames(FFolders, FLcd.Cursor(), OutTextEdit->text().toLatin1().toStdString()));
}

void TMCPicEvalMCU1::BitBtn1Click() {
  // When the address edit does not accept its text, nothing is sent.
  if (!EEAdEdit->Commit()) return;
  Send(EepromReadFrames(FFolders, static_cast<uint16_t>(EEAdEdit->Value())));
}

void TMCPicEvalMCU1::BitBtn2Click() {
  if (!EEAdEdit->Commit()) return;
  // Any return inside the loop drops the bytes already collected, so a write goes out only when
  // all five edits commit.
  std::array<uint8_t, 5> bytes{};
  for (std::size_t i = 0; i < FContent.size(); ++i) {
    // An edit emptied by a short content frame must be filled again before writing.
    if (!FContent[i]->Commit()) return;
    bytes[i] = static_cast<uint8_t>(FContent[i]->Value());
  }
  Send(EepromWriteFrames(FFolders, static_cast<uint16_t>(EEAdEdit->Value()), bytes));
}

void TMCPicEvalMCU1::ApplyLcd(const TLcdCommand& command) {
  FLcd.Apply(command);
  ShowLcd();
}

// Rewrites all kRows × kColumns cells, each as a one-character string taken from FLcd.
void TMCPicEvalMCU1::ShowLcd() {
  for (int row = 0; row < TLcd::kRows; ++row)
    for (int column = 0; column < TLcd::kColumns; ++column)
      LCDDisp->SetCell(row, column, std::string(1, FLcd.Cell(row, column)));
}

// A content entry that is absent clears its edit. Because of this, BitBtn2Click refuses to write
// until the user refills that edit.
void TMCPicEvalMCU1::ApplyEeprom(const TEepromContent& content) {
  EEAdEdit->SetValue(content.Address);
  for (std::size_t i = 0; i < FContent.size(); ++i) {
    if (content.Content[i])
      FContent[i]->SetValue(*content.Content[i]);
    else
      FContent[i]->clear();
  }
}

}  // namespace mcpic_evalMCU1
