// The demonstration nodes of the simulated board's bus: two Vorndom modules and a LIN node
// behind the second one's gateway. sim/board/DEMO_NODES.md describes what each node takes
// and sends, byte by byte; this header gives the types.
//
// - A PIC18C658-style module (letter address 255): eight LEDs, potentiometer, PWM output,
//   two buttons, a 2 x 8 character LCD and a 32 KiB EEPROM.
// - A PIC18C858-style module (letter address 254): LEDs, potentiometer, PWM, two buttons
//   and a LIN gateway that relays a window of 64 CAN identifiers to its LIN bus.
// - A PIC14C432-style LIN node on that LIN bus: LEDs, a potentiometer that answers the
//   master's poll, and error counters.
//
// The modules know no identifiers of their own: letters (Vorn's letters on the envelope of
// folder 0) set their folder tables up and their modes, and then they exchange documents on
// the envelopes the letters gave. Their inputs change by themselves in steps of kInputStep
// of simulated time. A module's CAN controller follows the bit rate it is given, always
// acknowledges, and never blocks: what it sends waits in a bounded queue for the bus.
// Everything runs on the thread that runs the bus.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board/cvboardsim_export.h"
#include "sim/board/virtual_bus.h"
#include "sim/board/vorn_table.h"

namespace BoardSim {

class TSimBoard;

// Data length of the LIN frame with identifier `linId` (6 bits): bits 5..4 give 2, 2, 4 or 8
// bytes.
constexpr unsigned LinDlc(unsigned linId) noexcept {
  const unsigned length = 1u << ((linId >> 4) & 3);
  return length == 1 ? 2 : length;
}

// Documents the modules exchange.
inline constexpr int32_t kDocLeds = 2;
inline constexpr int32_t kDocPotentiometer = 4;
inline constexpr int32_t kDocSetUp = 5;
inline constexpr int32_t kDocPwm = 6;
inline constexpr int32_t kDocButtons = 8;
inline constexpr int32_t kDocLcd = 9;
inline constexpr int32_t kDocEepromRequest = 10;
inline constexpr int32_t kDocEepromContent = 11;

// Commands of document kDocSetUp (data byte 0).
inline constexpr uint8_t kSetUpPotReports = 3;
inline constexpr uint8_t kSetUpButtonReports = 4;
inline constexpr uint8_t kSetUpGateway = 5;

// How often the inputs change and the potentiometer is reported.
inline constexpr std::chrono::milliseconds kInputStep{100};
// The LIN bus behind the gateway.
inline constexpr uint32_t kLinBitRate = 19200;
inline constexpr unsigned kLinWindow = 64;

// Time a LIN frame with `length` data bytes takes from the master's header to the last
// byte of the response (break, sync and identifier: 34 bits; 10 bits per data byte and for
// the checksum).
constexpr std::chrono::nanoseconds LinFrameTime(unsigned length) noexcept {
  const uint64_t bits = 34 + 10 * (uint64_t{length} + 1);
  return std::chrono::nanoseconds{static_cast<int64_t>((bits * 1000000000u + kLinBitRate - 1) / kLinBitRate)};
}

// An input that moves by itself: it wanders towards a target at a fixed speed per step,
// rests there a while, then picks the next target. Repeats the same way for the same seed.
class TWanderingInput {
public:
  TWanderingInput(uint16_t maximum, uint16_t speed, uint32_t seed);
  uint16_t Value() const noexcept { return FValue; }
  void Step() noexcept;

private:
  uint32_t Random(uint32_t range) noexcept;

  uint16_t FMaximum;
  uint16_t FSpeed;
  uint32_t FSeed;
  uint16_t FValue;
  uint16_t FTarget;
  unsigned FRest = 10;
};

// Two push buttons that a person presses now and then: after a pause one or both are held
// down for a moment, then released.
class TButtonPresser {
public:
  explicit TButtonPresser(uint32_t seed);
  uint8_t Value() const noexcept { return FValue; }  // bit 0 and bit 1
  void Step() noexcept;

private:
  uint32_t Random(uint32_t range) noexcept;

  uint32_t FSeed;
  uint8_t FValue = 0;
  unsigned FWait;
};

// The PIC14C432-style LIN node. The gateway hands it the master's frames and headers.
class CVBOARDSIM_EXPORT TLinNode {
public:
  static constexpr uint8_t kLedsId = 4;       // master frame [LEDs, 0]
  static constexpr uint8_t kPotId = 1;        // response [potentiometer, 0]
  static constexpr uint8_t kErrorsId = 15;    // response [error count, last error]
  static constexpr uint8_t kErrorLength = 1;  // a frame for kLedsId with the wrong length
  static constexpr uint8_t kErrorClash = 2;   // a master frame on an identifier the node answers

  TLinNode();

  // One input step: the potentiometer wanders.
  void Step() noexcept;
  // A master frame (a CAN data frame the gateway relays) with LIN identifier `id`.
  void Take(uint8_t id, const TCanFrame& frame) noexcept;
  // The node's response to the master's header `id`: a frame whose Id is the LIN
  // identifier and whose length is LinDlc(id); none for identifiers it does not answer.
  std::optional<TCanFrame> Respond(uint8_t id) const noexcept;

  uint8_t Leds() const noexcept { return FLeds; }
  uint8_t Potentiometer() const noexcept { return static_cast<uint8_t>(FPot.Value()); }
  uint8_t ErrorCount() const noexcept { return FErrorCount; }
  uint8_t LastError() const noexcept { return FLastError; }

private:
  void CountError(uint8_t code) noexcept;

  uint8_t FLeds = 0;
  TWanderingInput FPot;
  uint8_t FErrorCount = 0;  // stays at 255
  uint8_t FLastError = 0;
};

enum class EDemoBoard : uint8_t { Pic18C658, Pic18C858 };
// Modes a page-0 letter sets (data byte 2 and data byte 3).
enum class EActionMode : uint8_t { Run = 1, Freeze = 2, Reset = 3 };
enum class ECommMode : uint8_t { Silent = 1, ListenOnly = 2, Communicate = 3 };

// A Vorndom demonstration module on the virtual bus.
class CVBOARDSIM_EXPORT TVornModule final : public ICanNode {
public:
  static constexpr uint8_t kAddress658 = 255;
  static constexpr uint8_t kAddress858 = 254;
  static constexpr uint32_t kEepromSize = 32768;  // addresses wrap at this size
  static constexpr unsigned kLcdCells = 8;        // per line, addresses 0-7 and 40-47
  static constexpr uint8_t kLcdClear = 0;
  static constexpr uint8_t kLcdWrite = 2;
  static constexpr unsigned kLcdWriteMax = 6;  // characters one write carries at most
  static constexpr uint8_t kEepromRead = 0;
  static constexpr uint8_t kEepromWrite = 1;
  static constexpr unsigned kEepromChunk = 5;  // bytes an EEPROM answer carries at most
  static constexpr uint16_t kPwmMaximum = 1023;
  static constexpr size_t kMaxQueued = 16;     // frames waiting for the bus

  // `bitRate` gives the node's bit rate whenever the bus asks (the rate of the board's
  // controller, so that the node follows it); at rate 0 the node is off the bus.
  TVornModule(EDemoBoard board, std::function<uint32_t()> bitRate);

  uint32_t BitRate() const override;
  ENodeMode BusMode() const override;
  void Receive(const TCanFrame& frame) override;
  void Tick(TClock::time_point now) override;
  std::optional<TCanFrame> PendingFrame() override;
  void TransmitResult(ETxResult result) override;

  // What a person sees on the module.
  uint8_t Address() const noexcept { return FAddress; }
  EActionMode ActionMode() const noexcept { return FAction; }
  ECommMode CommMode() const noexcept { return FComm; }
  uint8_t Leds() const noexcept { return FLeds; }
  uint16_t Potentiometer() const noexcept { return FPot.Value(); }
  uint16_t Pwm() const noexcept { return FPwm; }
  uint8_t Buttons() const noexcept { return FButtons.Value(); }
  // Line 0 or 1 of the LCD, eight characters; empty for a module without LCD.
  std::string LcdLine(unsigned line) const;
  bool GatewayActive() const noexcept { return FGatewayActive; }
  uint32_t GatewayBase() const noexcept { return FGatewayBase; }
  // The LIN node behind the gateway (PIC18C858-style module only).
  const TLinNode* LinNode() const noexcept { return FLin ? &*FLin : nullptr; }

private:
  struct TOutgoing {
    TCanFrame Frame;
    int Slot;  // frames of one slot replace each other; -1: never replaced
  };
  struct TLinAnswer {
    TClock::time_point Due;
    TCanFrame Frame;  // on the CAN side already
  };

  bool ObeysDocuments() const noexcept;
  bool Communicates() const noexcept;
  void TakeLetter(const TCanFrame& letter);
  void SetModes(uint8_t action, uint8_t comm);
  void ResetApplication();
  void TakeDocument(int32_t document, const TCanFrame& frame);
  void TakeSetUp(const TCanFrame& frame);
  void TakeLcd(const TCanFrame& frame);
  void TakeEeprom(const TCanFrame& frame);
  void RelayToLin(const TCanFrame& frame);
  void Step();
  void SendState();
  void SendPotentiometer();
  void SendButtons();
  void SendGatewaySetUp();
  void SendEeprom(uint32_t address, unsigned count);
  // Queues `data` as document `document`: on its transmit folder, or for a report of a
  // document the module receives (`report`) on its receive folder when it has no transmit
  // folder. Nothing while the module does not communicate or has no envelope for it.
  void SendDocument(int32_t document, bool report, std::span<const uint8_t> data, int slot);
  void Queue(const TCanFrame& frame, int slot);

  EDemoBoard FBoard;
  uint8_t FAddress;
  std::function<uint32_t()> FBitRate;
  TVornTable FTable;
  EActionMode FAction = EActionMode::Run;
  ECommMode FComm = ECommMode::ListenOnly;

  uint8_t FLeds = 0;
  uint16_t FPwm = 0;
  TWanderingInput FPot;
  TButtonPresser FButtons;
  bool FPotReports = false;
  bool FButtonReports = false;
  uint16_t FPotSent = 0;
  unsigned FStepsSincePot = 0;
  uint8_t FButtonsSent = 0;

  std::array<char, 2 * kLcdCells> FLcd{};
  unsigned FLcdCursor = 0;
  std::vector<uint8_t> FEeprom;

  bool FGatewayActive = false;
  uint32_t FGatewayBase = 0;
  std::optional<TLinNode> FLin;
  std::vector<TLinAnswer> FLinAnswers;

  bool FStarted = false;
  TClock::time_point FNow{};
  TClock::time_point FNextStep{};
  std::deque<TOutgoing> FOutbox;
  bool FOffered = false;  // PendingFrame handed out the front of FOutbox
};

// Which nodes besides the traffic node share the board's bus.
enum class ENodeSet : uint8_t { None, Demo };
// "none" or "demo"; false for anything else.
CVBOARDSIM_EXPORT bool ParseNodeSet(std::string_view text, ENodeSet& nodes);
// Attaches the two demonstration modules (the LIN node comes with the second) to the
// board's bus, at the bit rate of the board's controller.
CVBOARDSIM_EXPORT void AddDemoNodes(TSimBoard& board);

}  // namespace BoardSim
