// Unit mcpic_evalMCU1: the first evaluation MCU window: a Vorndom node with LEDs, potentiometer,
// PWM, buttons, LCD and EEPROM.
#pragma once

#include <array>

#include "plugins/mcpic/vorndom_window.h"

class QLineEdit;
class QPushButton;
class TIntEdit;
class TStringGrid;

namespace mcpic_evalMCU1 {

// "PIC18C658", letter address 255. Besides the shared panel (vorndom_window.h) the "LCD" panel
// (LCDDisp, OutTextEdit, "Clear", "Send") and the "EEProm" panel (EEAdEdit, C0 to C4, "Read",
// "Write").
class CVMCPICBASE_EXPORT TMCPicEvalMCU1 : public vorndom_window::TVorndomWindow {
  Q_OBJECT
public:
  explicit TMCPicEvalMCU1(QWidget* owner);
  ~TMCPicEvalMCU1() override;

  // LCD "Clear": document 9 [0].
  void ClearBitBtnClick();
  // LCD "Send": OutTextEdit's text at the LCD cursor, split to fit the shown cells.
  void SendBitBtnClick();
  // EEPROM "Read" and "Write" at EEAdEdit's address.
  void BitBtn1Click();
  void BitBtn2Click();

  const mcpic_evalmcu::TLcd& Lcd() const noexcept { return FLcd; }

protected:
  // The LCD cursor goes back to 0 whenever the form is shown.
  void showEvent(QShowEvent* event) override;
  void ApplyLcd(const mcpic_evalmcu::TLcdCommand& command) override;
  void ApplyEeprom(const mcpic_evalmcu::TEepromContent& content) override;

private:
  void ShowLcd();

  mcpic_evalmcu::TLcd FLcd;
  TStringGrid* LCDDisp = nullptr;
  QLineEdit* OutTextEdit = nullptr;
  QPushButton* ClearBitBtn = nullptr;
  QPushButton* SendBitBtn = nullptr;
  TIntEdit* EEAdEdit = nullptr;
  std::array<TIntEdit*, 5> FContent{};
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicEvalMCU1Class;

}  // namespace mcpic_evalMCU1
