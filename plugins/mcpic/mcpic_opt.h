// Unit mcpic_opt: the board options dialog: clock, serial baud rate, port and reset on open.
#pragma once

#include <string>

#include "plugins/mcpic/Cvmcpic_base.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace mcpic_opt {

// The text shown beside the port list for serial port `port` (0 = COM1) mapped to `device`:
// "COM1 — simulated board", "COM3 — /dev/ttyACM0", "COM7 — no device".
CVMCPICBASE_EXPORT std::string PortDeviceText(int port, const std::string& device);

// "PIC18+CAN Eval Board Options": a dialog (pwoNotStored, pwoDialog) for the shared board
// settings. Its FOutPort (kind mcpic.command) leads to the board link, which takes the serial
// port and baud rate as mcpInitComPort. Closing with OK applies the clock and the reset option
// at once and posts mcpInitComPort; any other way of closing changes nothing.
class CVMCPICBASE_EXPORT TMCPicOptionsForm : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicOptionsForm(QWidget* owner);
  ~TMCPicOptionsForm() override;

  // Releases every message.
  void MsgHandler(const TKFMessage* msg) override;

  // Fills the controls from the shared settings (also run when the form is shown).
  void FormShow();
  // Applies the controls when the form was closed with OK (also run when the form closes).
  void FormClose();

  void OkBtnClick();
  void CancelBtnClick();

  // The button that closed the form (Utils::mrOk, mrCancel), mrNone before.
  int ModalResult() const noexcept { return FModalResult; }

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void UpdatePortDevice();

  int FModalResult = 0;
  bool FClosed = false;
  QSpinBox* FreqIntEdit = nullptr;
  QComboBox* COMBRateComboBox = nullptr;
  QComboBox* PortAddrComboBox = nullptr;
  QLabel* PortDeviceLabel = nullptr;
  QCheckBox* PIC18C658Reset = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicOptionsFormClass;

}  // namespace mcpic_opt
