// Unit socketcan_window: the window "SocketCAN Channel", one Linux CAN interface as a bus the
// project sees. It goes on and off the bus as the CAN controller window does, passes every
// frame the interface receives (and every frame it sent, flagged kfTransmitted) to the other
// windows, sends the frames they give it, and shows the counts, the controller's error state
// and the bus load. The socket, its reader thread and the conversions are a
// Socketcan::TSocketCanChannel (socketcan_channel.h); the window only shows them.
//
// User-interface thread only.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/kernel/Cvkernel.h"
#include "plugins/socketcan/can_frame_codec.h"
#include "plugins/socketcan/can_sockets.h"
#include "plugins/socketcan/cvsocketcan_export.h"
#include "plugins/socketcan/socketcan_channel.h"
#include "util/clock.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class TColorBar;
class TLEDLabel;

namespace socketcan_window {

// The bit rates the bus-load figure can assume, in bit/s; 500 kbit/s unless the project says.
inline constexpr std::array<uint32_t, 10> kBitRates{1000000, 800000, 500000, 250000, 125000,
                                                    100000,  83333,  50000,  20000,  10000};
inline constexpr uint32_t kDefaultBitRate = 500000;

// Ports:
//   in-port 0  (FInPort, kind can.transmit)  frames to send; sent while on the bus, else dropped
//                                            unsent and uncounted, as a controller off the bus
//   out-port 0 (FOutPort, kind can.frames)   frames received, and frames sent with kfTransmitted
//
// Frames reach the window in batches: the channel's reader thread asks for one queued call
// when a batch starts, and that call takes the whole batch. The statistics are shown once a
// second.
class CVSOCKETCAN_EXPORT TSocketCanWindow : public TPluginWindow {
  Q_OBJECT
public:
  static constexpr int kDisplayIntervalMs = 1000;

  explicit TSocketCanWindow(QWidget* owner);
  // Goes off the bus first, so that no reader thread outlives the window.
  ~TSocketCanWindow() override;

  int GetInportCount() override;
  TMessageQueue* GetInports(int index) override;
  int GetOutportCount() override;
  TMessagePort* GetOutports(int index) override;
  // In-port 0: a frame to send. Releases every message.
  void MsgHandler(const TKFMessage* msg) override;
  // Verb 1 goes on the bus, verb 2 off the bus.
  void ExecuteVerb(int verb) override;
  // "/Interface" and "/BitRate".
  void SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) override;
  // An interface that is not present now is kept and shown as such; a bit rate not offered
  // gives the default.
  void RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) override;

  // What the controls do; public so that tests and automation can drive them.
  void OnBusBtnClick();
  void OffBusBtnClick();
  void ClearBtnClick();
  // Reads the interfaces again; the chosen one stays chosen, also when it has gone.
  void RefreshBtnClick();
  // Chooses the interface `name`; false (nothing changes) while on the bus.
  bool SelectInterface(const std::string& name);
  // Chooses the bit rate the bus load assumes; a rate not in kBitRates gives kDefaultBitRate.
  void SetBitRate(uint32_t bitRate);
  // Takes the frames that arrived and passes them on (the channel's wake-up queues it).
  void TakeFrames();
  // The statistics display (the one-second timer calls it).
  void UpdateDisplay();

  const std::string& InterfaceName() const noexcept { return FInterface; }
  uint32_t BitRate() const noexcept { return FBitRate; }
  bool OnBus() const noexcept { return FChannel != nullptr; }
  const Socketcan::TChannelFigures& Figures() const noexcept { return FStatistics.Figures(); }
  const Socketcan::TBusErrorState& ErrorState() const noexcept { return FErrorState; }
  QString StatusText() const;

  // The sockets the windows open their channels on, for tests; null restores the system's.
  // Answers the previous one (null for the system's). Takes effect at the next "Go On Bus".
  static Socketcan::ICanSockets* SetSockets(Socketcan::ICanSockets* sockets) noexcept;

protected:
  TMessageQueue FInPort;
  TMessagePort FOutPort;

private:
  void FillInterfaces();
  void CloseChannel();
  void Post(const Socketcan::TReceivedFrame& frame);
  void ShowBusState();
  void ShowFigures(const Socketcan::TChannelFigures& figures);
  void SetStatus(const QString& text, bool error);

  std::string FInterface;
  uint32_t FBitRate = kDefaultBitRate;
  std::unique_ptr<Socketcan::TSocketCanChannel> FChannel;
  Socketcan::TChannelBatch FBatch;
  Socketcan::TChannelStatistics FStatistics;
  Socketcan::TBusErrorState FErrorState;
  uint32_t FSequence = 0;
  Utils::TClockTime FLastUpdate;

  QComboBox* InterfaceCombo = nullptr;
  QPushButton* RefreshBtn = nullptr;
  QComboBox* BitRateCombo = nullptr;
  TLEDLabel* BusOnLED = nullptr;
  TLEDLabel* ErrorWarningLED = nullptr;
  TLEDLabel* ErrorPassiveLED = nullptr;
  TLEDLabel* BusOffLED = nullptr;
  QLabel* RxMsgs = nullptr;
  QLabel* TxMsgs = nullptr;
  QLabel* ErrorMsgs = nullptr;
  QLabel* DroppedMsgs = nullptr;
  QLabel* rxMsgsPerSecond = nullptr;
  QLabel* txMsgsPerSecond = nullptr;
  TColorBar* ColorBar1 = nullptr;
  QLabel* busLoadLabel = nullptr;
  QPushButton* OnBusBtn = nullptr;
  QPushButton* OffBusBtn = nullptr;
  QPushButton* ClearBtn = nullptr;
  QLabel* StatusLabel = nullptr;
  QTimer* Timer1 = nullptr;
};

// The registered window class "TSocketCanWindow".
extern CVSOCKETCAN_EXPORT const TPluginWindowClass TSocketCanWindowClass;

}  // namespace socketcan_window
