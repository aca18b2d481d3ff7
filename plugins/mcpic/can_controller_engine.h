// The CAN controller's engine: every decision of the "MCP2510 CAN Controller" window without
// the window. It finds bit-timing register values for a bit rate and sampling point, takes the
// controller on and off the bus through board commands, polls the board, decodes its error
// state, counts the frames it sees and passes them on, and works out the bus statistics. What
// the window shows goes to its view.
//
// Bit timing: a bit of N quanta is one synchronisation quantum, A propagation quanta, B quanta
// of phase segment 1 and S quanta of phase segment 2; the sampling point lies after A + 1 + B.
// The stored timing keeps T1 = A + B (quanta before the sampling point besides the
// synchronisation quantum) and T2 = S.
//
// Time: a millisecond count on the clock seam (Utils::Clock()), compared by unsigned
// subtraction. Frame time stamps count from the package-wide start time.
//
// Toolkit-free. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/kernel/core/message.h"
#include "host/kernel/core/message_port.h"
#include "plugins/mcpic/mcpic_messages.h"

namespace mcpic_can {

// ---- Bit timing -----------------------------------------------------------------------------

// What the search found: the obtained bit rate and the segment lengths in quanta.
struct TBusParams {
  uint32_t BitRate = 0;
  int32_t Prescaler = 0;  // clock periods of 2 / F per quantum, 1 to 64
  int32_t A = 0;  // propagation segment
  int32_t B = 0;  // phase segment 1
  int32_t S = 0;  // phase segment 2
  int32_t N() const noexcept { return A + 1 + B + S; }
};

// Searches 8 to 25 quanta per bit for an integer prescaler (within 0.01) of `rate` (bit/s) at
// board clock `clock` (Hz), and among their segment splits the sampling point nearest to
// `samplingPoint` (a fraction); on a tie the split found first stays. None when no quanta count
// gives a prescaler of 1 to 64, and for a rate that is not positive.
std::optional<TBusParams> FindBusParams(double rate, double clock, double samplingPoint) noexcept;

// The three bit-timing bytes of mcpWriteBitRate for `params` and synchronisation jump width
// `sjw` (1 to 4): prescaler and SJW, phase segment 1 with the propagation segment, phase
// segment 2.
std::array<uint8_t, 3> BitRateRegisters(const TBusParams& params, uint32_t sjw) noexcept;

// The timing the controller was last given (and the project keeps).
struct TBitTiming {
  uint32_t BitR = 125000;
  int32_t T1 = 4;
  int32_t T2 = 3;
  uint32_t SJW = 1;

  friend bool operator==(const TBitTiming&, const TBitTiming&) = default;
};

// The bus-timing display of a timing.
struct TTimingTexts {
  std::string Speed;          // speedLabel: "125.000 kbit/s"
  std::string Timing;         // btrLabel: "Q=8, S1=5, S2=3, SP=62.5%, SJW=1"
  std::string SpeedItem;      // SpeedCombo: "125.000"
  std::string SamplingPoint;  // SamplingPointEdit: "62.5"
};
TTimingTexts TimingTexts(const TBitTiming& timing);

// A bit rate as SpeedCombo shows it: kbit/s with three decimals.
std::string SpeedItemText(uint32_t rate);

// The bit rates SpeedCombo offers.
struct TSpeedEntry {
  uint32_t Rate;           // bit/s
  int32_t SamplingPoint;   // percent
  uint32_t SJW;
};
inline constexpr std::array<TSpeedEntry, 8> kSpeedTable{{
    {1000000, 75, 2},
    {500000, 75, 2},
    {250000, 75, 2},
    {125000, 75, 2},
    {100000, 75, 2},
    {83333, 75, 2},
    {62500, 75, 2},
    {50000, 75, 2},
}};

// ---- Bus state ------------------------------------------------------------------------------

struct TCanStatus {
  bool BusOn = false;
  bool ErrorWarning = false;
  bool ErrorPassive = false;

  friend bool operator==(const TCanStatus&, const TCanStatus&) = default;
};

// The bus state of the controller's COMSTAT and CANSTAT registers. Any operating mode but
// normal (CANSTAT 0x20 and above) is off the bus without errors.
TCanStatus DecodeCanStatus(uint8_t comstat, uint8_t canstat) noexcept;

// ---- Statistics -----------------------------------------------------------------------------

// What the statistics display shows.
struct TStatisticsFigures {
  int32_t Load = 0;  // percent, 0 to 100
  uint32_t RxCount = 0;
  uint32_t TxCount = 0;
  uint32_t RxPerSecond = 0;
  uint32_t TxPerSecond = 0;
  bool Overrun = false;

  friend bool operator==(const TStatisticsFigures&, const TStatisticsFigures&) = default;
};

// Frame counts and the bus-bit estimate between two display updates.
class TBusStatistics {
public:
  // A frame from the board: counted as sent (kfTransmitted) or received, as an overrun when the
  // board or the driver lost frames before it, and estimated in bus bits. `frame` gets its
  // time stamp, channel 1 and the next frame sequence number.
  void CountReceived(TKFCanMessage& frame, uint32_t timeStamp) noexcept;
  // A frame handed to the board for sending.
  void CountTransmitted(uint32_t dlc) noexcept;
  // The figures since the last update `elapsedMs` ago (0 counts as 100) at bit rate `bitRate`
  // (0: no load); starts the next interval.
  TStatisticsFigures Update(uint32_t elapsedMs, uint32_t bitRate) noexcept;
  // Zeroes the sequence, the bit estimate and every count.
  void Clear() noexcept;

  uint32_t RxCount() const noexcept { return FRxCount; }
  uint32_t TxCount() const noexcept { return FTxCount; }
  uint32_t OverrunCount() const noexcept { return FOverrunCount; }
  int32_t Bits() const noexcept { return FBits; }

private:
  int32_t FSequence = 0;
  int32_t FBits = 0;
  uint32_t FRxCount = 0;
  uint32_t FTxCount = 0;
  uint32_t FOverrunCount = 0;
  uint32_t FRxAtUpdate = 0;
  uint32_t FTxAtUpdate = 0;
};

// ---- Engine ---------------------------------------------------------------------------------

// What the controller window shows; the engine tells it each change.
class ICanControllerView {
public:
  virtual ~ICanControllerView() = default;
  // BusOnLED, ErrorWarningLED, ErrorPassiveLED; BusOffLED is lit when not on the bus.
  virtual void ShowStatus(const TCanStatus& status) = 0;
  virtual void ShowStatistics(const TStatisticsFigures& figures) = 0;
  virtual void ShowTiming(const TTimingTexts& texts) = 0;
};

// The board settings the controller reads.
class ICanControllerSettings {
public:
  virtual ~ICanControllerSettings() = default;
  // The board oscillator in Hz.
  virtual uint32_t GetClockFrequency() const = 0;
  // Go on the bus without setting the bit rate first.
  virtual bool GetAvoidInitialization() const = 0;
};

// What Apply reads from the form.
struct TBusRequest {
  std::string SpeedText;            // SpeedCombo's text, kbit/s
  std::optional<int> SpeedEntry;    // the kSpeedTable entry chosen from the list, if any
  std::string SamplingPointText;    // percent
  uint32_t SJW = 1;                 // SJWEdit
};

// The millisecond count of the clock seam.
uint32_t MillisecondClock() noexcept;
// The package-wide zero of frame time stamps: set when a controller is created.
uint32_t PackageStartTime() noexcept;
void SetPackageStartTime(uint32_t ms) noexcept;

class TCanControllerEngine {
public:
  // A poll is left out while the board link still has this many commands waiting, so a board
  // that answers slowly (or not at all) never collects a growing queue of polls.
  static constexpr std::size_t kMaxWaitingCommands = 2;

  // `commands` goes to the board link (board commands and frames to send); `frames` carries
  // every frame seen to other windows. All four must outlive the engine. Sets the package
  // start time.
  TCanControllerEngine(TMessagePort& commands, TMessagePort& frames, ICanControllerSettings& settings,
                       ICanControllerView& view);
  TCanControllerEngine(const TCanControllerEngine&) = delete;
  TCanControllerEngine& operator=(const TCanControllerEngine&) = delete;

  // "&Apply": finds the timing for the request and writes it, taking the controller off the bus
  // first when the user agrees. False, with nothing sent, when a text is no number (the user
  // is told), no timing fits ("I can't use that bit rate.") or the user declines. Throws
  // nothing but std::bad_alloc.
  bool Apply(const TBusRequest& request);
  // "Go &On Bus": Apply unless initialisation is avoided (a failed Apply sends nothing more),
  // then bus on and the counters cleared.
  void GoOnBus(const TBusRequest& request);
  // "&Go Off Bus".
  void GoOffBus();
  // One poll tick: received frames, then the error registers.
  void Poll();

  // In-port 0: status replies update the LEDs; frames are counted and published. Releases
  // every message; null is ignored.
  void RegisterMsgHandler(const TKFMessage* msg);
  // In-port 1: a frame to send is counted, published as sent and passed to the board link.
  // Other messages are ignored. Releases every message; null is ignored.
  void CanMsgHandler(const TKFMessage* msg);

  void UpdateCANStatus(uint8_t comstat, uint8_t canstat);
  // The statistics display, on the one-second timer and after a clear.
  void UpdateDisplay();
  void ClearCounters();
  // Shows the stored timing.
  void RefreshTiming();

  const TBitTiming& Timing() const noexcept { return FTiming; }
  // A timing from a project; shown at once.
  void SetTiming(const TBitTiming& timing);
  const TCanStatus& Status() const noexcept { return FStatus; }
  const TBusStatistics& Statistics() const noexcept { return FStatistics; }

private:
  void Send(Cvmcpic_base::TMCPicDataMsg* msg);
  void SendBusOn(bool on);
  void SendInitMode(bool on);
  bool BoardLinkBacklogged() const noexcept;

  TMessagePort& FCommands;
  TMessagePort& FFrames;
  ICanControllerSettings& FSettings;
  ICanControllerView& FView;

  TBitTiming FTiming;
  TCanStatus FStatus;
  TBusStatistics FStatistics;
  uint32_t FLastUpdate = 0;
};

}  // namespace mcpic_can
