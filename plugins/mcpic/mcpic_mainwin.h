// Unit mcpic_mainwin: the board link, the only code that calls the board driver, and its window.
// The decisions live in TBoardLinkEngine (board_link_engine.h); the window is its view.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "plugins/mcpic/Cvmcpic_base.h"
#include "plugins/mcpic/board_driver.h"
#include "plugins/mcpic/board_link.h"
#include "plugins/mcpic/board_link_engine.h"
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
// The view of a TBoardLinkEngine, which makes every driver call through PicDriver(): the
// window builds the controls, forwards commands, buttons, timer ticks and the chosen files to
// the engine and shows what it reports. The 250 ms waits of Start and ResetBoard run on the
// clock seam and do not block: Start and ResetBoard return after the board's reset and finish
// later. Until then the board link is busy (Busy()): commands that arrive wait and are carried
// out, in order, when it is done, and the buttons and the serial-text timer do nothing. The
// same holds while "&Save Reg" or "&Load Reg" runs, whose dialogs run an event loop of their
// own.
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
  // kResetWaitMs later on the clock seam (Busy() until then).
  void Start() override;
  void SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) override;
  void RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) override;

  void PollReceiveBuffers();
  void UpdateConnectStatus();
  void UpdateChipStatus(uint32_t value);
  void SetBoardAddress(uint32_t port);
  // Resets and initialises the board, then broadcasts and checks the connection; finishes
  // kResetWaitMs later, as Start.
  void ResetBoard();
  void BroadcastAllRegisters();
  void showGarbage();

  void ResetBoardBtnClick();
  void LoadRegisterBtnClick();
  void SaveRegisterBtnClick();
  void SetupModulesBtnClick();
  void SerGarTimerTimer();

  bool Connected() const noexcept { return FEngine->Connected(); }
  uint32_t ChipStatus() const noexcept { return FEngine->ChipStatus(); }
  int32_t ReadErrorCount() const noexcept { return FEngine->ReadErrorCount(); }
  // True from a reset until the board has had its time and was initialised, and while
  // "&Save Reg" or "&Load Reg" runs.
  bool Busy() const noexcept { return FEngine->Busy(); }
  // True from a driver call that got no answer until a port is opened again or the connection
  // is checked: commands then answer as failed without waiting for the board.
  bool BoardLost() const noexcept { return FEngine->BoardLost(); }

  // The time Start and ResetBoard give the board after its reset.
  static constexpr int kResetWaitMs = TBoardLinkEngine::kResetWaitMs;

protected:
  TMessagePort FSetupOutPort;

private:
  // The engine's view and settings: the window's controls and the plug-in module.
  class TEngineHost;

  // Runs `work`, a button's file operation, holding the board: its dialogs run an event loop
  // in which the kernel delivers commands, and a reset among them must not overlap the file's
  // register reads and writes. Once `alive` is null the window is gone and `work` must stop.
  void HoldBoardFor(const std::function<void(const QPointer<TMCPicMainWindow>& alive)>& work);
  void ApplyButtonVisibility();
  void ShowError(const std::optional<std::string>& text);

  bool FShowLoadButtons = false;
  bool FShowSetupModulesButton = false;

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

  std::unique_ptr<TEngineHost> FHost;
  std::unique_ptr<TBoardLinkEngine> FEngine;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicMainWindowClass;

}  // namespace mcpic_mainwin
