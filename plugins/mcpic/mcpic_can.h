// Unit mcpic_can: the CAN controller window: bus on/off, bit-rate search, frame polling and bus
// statistics. The decisions live in TCanControllerEngine (can_controller_engine.h); the window
// is its view.
#pragma once

#include <memory>
#include <optional>

#include "plugins/mcpic/Cvmcpic_base.h"
#include "plugins/mcpic/can_controller_engine.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;
class TColorBar;
class TIntEdit;
class TLEDLabel;

namespace mcpic_can {

// "MCP2510 CAN Controller", one per project (pwoSingleInstance). Ports:
//   in-port 0  (FInPort, kind mcpic.reply)      board replies and received frames; RegisterMsgHandler
//   in-port 1  (FCanInPort, kind can.transmit)  frames to transmit; CanMsgHandler
//   out-port 0 (FOutPort, kind mcpic.command)   commands and frames to transmit, to the board link
//   out-port 1 (FCanOutPort, kind can.frames)   all frames seen, for other windows
//
// Timer1 updates the statistics every second; HiResTimer1 polls the board every
// kPollIntervalMs once the window has been shown.
class CVMCPICBASE_EXPORT TMCPicCanController : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  static constexpr int kPollIntervalMs = 5;
  static constexpr int kDisplayIntervalMs = 1000;

  explicit TMCPicCanController(QWidget* owner);
  ~TMCPicCanController() override;

  // Two in-ports and two out-ports; other indexes go to MMgrNoSuchPort and answer null.
  int GetInportCount() override;
  TMessageQueue* GetInports(int index) override;
  int GetOutportCount() override;
  TMessagePort* GetOutports(int index) override;

  // In-port 0 is bound to RegisterMsgHandler; MsgHandler forwards to it.
  void MsgHandler(const TKFMessage* msg) override;
  // Handler of in-port 0: status replies and received frames. Releases every message.
  virtual void RegisterMsgHandler(const TKFMessage* msg);
  // Handler of in-port 1: frames to transmit. Releases every message.
  virtual void CanMsgHandler(const TKFMessage* msg);

  // "/BitR", "/T1", "/T2", "/SJW" and "/Page" after the inherited state.
  void SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) override;
  // The inherited state, the timing (defaults 125000, 4, 3, 1), the tab, and "/BusParamsEnabled"
  // (default 1), which enables and shows the bus-parameter tab or disables and hides it.
  void RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) override;
  // Verb 1 goes on the bus, verb 2 off the bus.
  void ExecuteVerb(int verb) override;

  void OnBusBtnClick();
  void OffBusBtnClick();
  void ClearBtnClick();
  void ApplySettingsBtnClick();
  void SpeedComboChange();
  void Timer1Timer();
  void Timer2Timer();

  TCanControllerEngine& Engine() noexcept { return *FEngine; }
  bool BusParamsEnabled() const noexcept { return FBusParamsEnabled; }

protected:
  void showEvent(QShowEvent* event) override;

  TMessageQueue FCanInPort;
  TMessagePort FCanOutPort;

private:
  class TEngineHost;

  // The form's request for Apply; none when SJWEdit holds text the user was told is wrong.
  std::optional<TBusRequest> ReadRequest();

  bool FBusParamsEnabled = true;
  // The speed table entry the user chose from the list, until the speed text changes.
  std::optional<int> FSpeedEntry;

  QTabWidget* PageControl1 = nullptr;
  QWidget* StatisticsSheet = nullptr;
  QWidget* BusParamsSheet = nullptr;
  TLEDLabel* BusOnLED = nullptr;
  TLEDLabel* ErrorWarningLED = nullptr;
  TLEDLabel* BusOffLED = nullptr;
  TLEDLabel* ErrorPassiveLED = nullptr;
  TLEDLabel* OverrunLED = nullptr;
  QPushButton* OnBusBtn = nullptr;
  QPushButton* OffBusBtn = nullptr;
  QPushButton* ClearBtn = nullptr;
  QPushButton* ApplySettingsBtn = nullptr;
  QLabel* TxMsgs = nullptr;
  QLabel* RxMsgs = nullptr;
  QLabel* txMsgsPerSecond = nullptr;
  QLabel* rxMsgsPerSecond = nullptr;
  QLabel* busLoadLabel = nullptr;
  QLabel* speedLabel = nullptr;
  QLabel* btrLabel = nullptr;
  TColorBar* ColorBar1 = nullptr;
  QComboBox* SpeedCombo = nullptr;
  QLineEdit* SamplingPointEdit = nullptr;
  TIntEdit* SJWEdit = nullptr;
  QComboBox* DriverCombo = nullptr;
  QCheckBox* update858CBox = nullptr;
  QTimer* Timer1 = nullptr;
  QTimer* HiResTimer1 = nullptr;

  std::unique_ptr<TEngineHost> FHost;
  std::unique_ptr<TCanControllerEngine> FEngine;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicCanControllerClass;

}  // namespace mcpic_can
