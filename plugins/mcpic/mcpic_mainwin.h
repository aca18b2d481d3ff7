// Unit mcpic_mainwin: the board link, the only code that calls the board driver, and its window.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "plugins/mcpic/Cvmcpic_base.h"
#include "plugins/mcpic/board_driver.h"
#include "plugins/mcpic/board_link.h"
#include "plugins/mcpic/register_image_file.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TLEDLabel;

namespace mcpic_mainwin {

// The settings of one file dialog of a form (OpenDialog1, SaveDialog1): filter, default
// extension, starting file name and folder. Execute shows it through the dialog seam.
class CVMCPICBASE_EXPORT TFileDialogSettings : public QObject {
  Q_OBJECT
public:
  enum TKind { fdOpen, fdSave };
  TFileDialogSettings(QObject* parent, TKind kind, std::string filter, std::string defaultExt, std::string fileName);
  ~TFileDialogSettings() override;

  TKind Kind() const noexcept { return FKind; }
  std::string Filter;
  std::string DefaultExt;
  std::string FileName;
  std::string InitialDir;

  // Shows the dialog. On OK, FileName receives the chosen file and the answer is true.
  bool Execute();

private:
  TKind FKind;
};

// "PIC18+CAN", one per project (pwoSingleInstance). Ports:
//   in-port 0  (FInPort, kind mcpic.command)   board commands from every window
//   out-port 0 (FOutPort, kind mcpic.reply)    register images, replies, received frames
//   out-port 1 (FSetupOutPort, kind can.transmit) the "Setup Modules" frames
//
// Every driver call goes through PicDriver(). Driver calls block the user-interface thread
// for at most the driver's bound each. The 250 ms waits of Start and ResetBoard do not block:
// Start and ResetBoard return after the board's reset and finish from a timer. Until then
// the board link is busy (Busy()): commands that arrive wait and are carried out, in order,
// when it is done, and the buttons and the serial-text timer do nothing. The same holds while
// "&Save Reg" or "&Load Reg" runs, whose dialogs run an event loop of their own.
class CVMCPICBASE_EXPORT TMCPicMainWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicMainWindow(QWidget* owner);
  ~TMCPicMainWindow() override;

  // Two out-ports; any other index goes to MMgrNoSuchPort and answers null.
  int GetOutportCount() override;
  TMessagePort* GetOutports(int index) override;

  // Carries out a board command (TMCPicDataMsg) or transmits a frame (TKFCanMessage); other
  // messages and unknown commands are ignored. Releases every message exactly once.
  void MsgHandler(const TKFMessage* msg) override;

  // Connects: port, reset and initialisation of the board (unless AvoidInitialization), the
  // connection check and a register broadcast. With a reset, returns after it and finishes
  // kResetWaitMs later from a timer (Busy() until then).
  void Start() override;
  void SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) override;
  void RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) override;

  void PollReceiveBuffers();
  void UpdateConnectStatus();
  void UpdateChipStatus(uint32_t value);
  void SetBoardAddress(uint32_t port);
  // Resets and initialises the board, then broadcasts and checks the connection; finishes
  // kResetWaitMs later from a timer, as Start.
  void ResetBoard();
  void BroadcastAllRegisters();
  void showGarbage();

  void ResetBoardBtnClick();
  void LoadRegisterBtnClick();
  void SaveRegisterBtnClick();
  void SetupModulesBtnClick();
  void SerGarTimerTimer();

  bool Connected() const noexcept { return FConnected; }
  uint32_t ChipStatus() const noexcept { return FChipStatus; }
  int32_t ReadErrorCount() const noexcept { return FReadErrorCount; }
  // True from a reset until the board has had its time and was initialised, and while
  // "&Save Reg" or "&Load Reg" runs.
  bool Busy() const noexcept { return FBusy > 0; }

  // The time Start and ResetBoard give the board after its reset.
  static constexpr int kResetWaitMs = 250;

protected:
  TMessagePort FSetupOutPort;

private:
  void HandleMessage(const TKFMessage* msg);
  void HandleCommand(const Cvmcpic_base::TMCPicDataMsg& msg);
  void TransmitFrame(const TKFCanMessage& frame);
  // Board work that spans the wait after a reset: while it runs, commands wait in FDeferred and
  // the buttons and the serial-text timer do nothing. The last EndBoardWork carries out the
  // commands that waited.
  void BeginBoardWork();
  void EndBoardWork();
  // Runs `work`, a button's file operation, as board work: its dialogs run an event loop in
  // which the kernel delivers commands, and a reset among them must not overlap the file's
  // register reads and writes. Once `alive` is null the window is gone and `work` must stop.
  void HoldBoardFor(const std::function<void(const QPointer<TMCPicMainWindow>& alive)>& work);
  // Runs `next` kResetWaitMs from now, unless the window is gone by then.
  void AfterResetWait(std::function<void()> next);
  // The part of Start after the reset wait.
  void FinishStart();
  void ApplyButtonVisibility();
  void ShowError(const std::string& text);
  uint8_t ReadByte(int32_t address);
  void WriteByte(int32_t address, uint8_t value);

  int32_t FReadErrorCount = 0;
  bool FCanInitialized = false;
  bool FConnected = false;
  uint32_t FChipStatus = 0;
  bool FShowLoadButtons = false;
  bool FShowSetupModulesButton = false;

  int FBusy = 0;
  std::deque<const TKFMessage*> FDeferred;

  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* COMPort = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  TLEDLabel* BoardStatus = nullptr;
  QLabel* ChipStatusLabel = nullptr;
  QPushButton* ResetBoardBtn = nullptr;
  QPushButton* LoadRegisterBtn = nullptr;
  QPushButton* SaveRegisterBtn = nullptr;
  QPushButton* SetupModulesBtn = nullptr;
  QPlainTextEdit* SerGarMemo = nullptr;
  TFileDialogSettings* OpenDialog1 = nullptr;
  TFileDialogSettings* SaveDialog1 = nullptr;
  QTimer* SerGarTimer = nullptr;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicMainWindowClass;

}  // namespace mcpic_mainwin
