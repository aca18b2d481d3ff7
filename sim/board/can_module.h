// The board's CAN controller: register file, operating modes, three transmit and two
// receive buffers with acceptance filtering, error counters, and its place on the virtual
// bus. The register layout is in can_registers.h.
//
// Behaviour worth knowing:
// - A mode requested through CANCON REQOP takes effect at once; CANSTAT reports it with
//   the next read. Entering configuration mode restarts the protocol engine: both error
//   counters go to 0 and bus-off ends. Transmit requests stay pending in every mode and go
//   out once the controller is in normal (or loopback) mode again.
// - Transmissions happen when the bus advances (TVirtualBus::Advance): the highest TXPRI
//   first, on equal TXPRI the higher buffer number. Success clears TXREQ and sets TXBnIF;
//   no acknowledgement sets TXERR, adds 8 to TXERRCNT and keeps TXREQ for a retry at the
//   next Advance (lower-priority buffers wait behind it); lost arbitration sets TXLARB and
//   the buffer tries again. TXERR, TXLARB and TXABT are cleared when TXREQ is set again.
// - Clearing TXREQ of a pending buffer, or setting CANCON ABAT, aborts: TXREQ cleared,
//   TXABT set. ABAT stays set until software clears it and aborts every request made
//   meanwhile at the next Advance.
// - Loopback mode: pending frames go straight into the own receive path at the next
//   Advance, without the bus, acknowledgement or error counting. Listen-only mode receives
//   without acknowledging and never transmits. Disable mode only notices bus activity
//   (PIR3 WAKIF). Configuration mode does nothing on the bus.
// - Error counting: +8 TXERRCNT for an unacknowledged frame, -1 for a sent one; +1
//   RXERRCNT for a frame at a bit rate the controller cannot decode (also PIR3 IRXIF), -1
//   for a received one (from above 127 back to 119). Warning at 96, passive at 128,
//   bus-off when TXERRCNT passes 255. Bus-off ends after 128 × 11 bit times of simulated
//   time outside configuration mode, or at once on entering configuration mode; both
//   counters restart at 0. Every change of the COMSTAT error flags sets PIR3 ERRIF.
// - Receive: a frame that passes RXB0's acceptance goes to RXB0; when RXB0 is full and
//   RXB0DBEN is set it rolls over into RXB1 (FILHIT 000/001), otherwise RXB0OVFL is set.
//   A frame refused by RXB0 is tried on RXB1; full RXB1 sets RXB1OVFL. A loaded buffer
//   gets RXFUL and its RXBnIF. An overflow also sets ERRIF.
// - Status lines go to the text queue when the error state changes ("CAN: bus-off") and
//   when a receive buffer overflows; always whole lines.
//
// Not thread-safe; the owner calls it from one thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/board/can_frame.h"
#include "sim/board/cvboardsim_export.h"
#include "sim/board/virtual_bus.h"

namespace BoardSim {

enum class EOpMode : uint8_t {
  Normal = 0,
  Disable = 1,
  Loopback = 2,
  ListenOnly = 3,
  Configuration = 4,
};

// Error state as COMSTAT shows it, from best to worst.
enum class EErrorState : uint8_t { Active, Warning, Passive, BusOff };

class CVBOARDSIM_EXPORT TCanModule final : public ICanNode {
public:
  // Transmit buffers; receive buffers are 0 and 1.
  static constexpr unsigned kTxBufferCount = 3;
  // Status text kept for TakeText at most; the oldest lines are dropped beyond it.
  static constexpr size_t kMaxTextLength = 4096;

  // The module after a power-on reset. `clockHz` is the oscillator that drives the bit
  // timing.
  explicit TCanModule(uint32_t clockHz);
  TCanModule(const TCanModule&) = delete;
  TCanModule& operator=(const TCanModule&) = delete;

  // Every register to its reset value, configuration mode, error state cleared. Queued
  // text and the simulated time are kept.
  void Reset();

  // One register as the CPU reads and writes it; see can_registers.h for what each bit
  // does. Reading has no side effects.
  uint8_t Read(uint8_t address) const;
  void Write(uint8_t address, uint8_t value);

  // Sets CANCON REQOP, keeping the window bits and clearing ABAT.
  void RequestMode(EOpMode mode);
  EOpMode Mode() const { return FMode; }
  EErrorState ErrorState() const;
  uint32_t ClockHz() const { return FClockHz; }

  // Puts `frame` into a free transmit buffer and sets TXREQ. Frames queued this way go out
  // in the order they were queued (the buffer gets a TXPRI below every pending one while
  // one is left). 0 = queued, -2 = every buffer pending, -3 = identifier or length code
  // out of range.
  int QueueTransmit(const TCanFrame& frame);
  // Takes the frame out of receive buffer `buffer` and releases it. `overrun` tells that
  // the buffer's overflow bit was set (a frame was lost); the bit is cleared, so each loss
  // is reported once. 0 = read, -1 = empty, -3 = no such buffer.
  int TakeReceived(unsigned buffer, TCanFrame& frame, bool& overrun);

  // Appends whole lines to the status text queue; TakeText empties it.
  void QueueText(std::string_view text);
  std::string TakeText();

  // ICanNode.
  uint32_t BitRate() const override;
  ENodeMode BusMode() const override;
  void Receive(const TCanFrame& frame) override;
  void ReceiveError() override;
  void BusActivity() override;
  void Tick(TClock::time_point now) override;
  std::optional<TCanFrame> PendingFrame() override;
  void TransmitResult(ETxResult result) override;

private:
  uint8_t Canstat() const;
  uint8_t ErrorFlags() const;
  void WriteTxControl(uint8_t address, uint8_t value);
  void WriteRxControl(unsigned buffer, uint8_t value);
  void WriteCancon(uint8_t value);
  void EnterMode(EOpMode mode);
  void AbortAll();
  std::optional<unsigned> NextTxBuffer() const;
  TCanFrame TxFrame(unsigned buffer) const;
  void CompleteTransmission(unsigned buffer);
  void Accept(const TCanFrame& frame);
  std::optional<unsigned> Match(unsigned buffer, const TCanFrame& frame) const;
  void Load(unsigned buffer, const TCanFrame& frame, unsigned filterHit);
  void Overflow(unsigned buffer);
  void CountTransmitError();
  void CountTransmitSuccess();
  void CountReceiveError();
  void CountReceiveSuccess();
  void ErrorCountsChanged(uint8_t oldFlags, EErrorState oldState);

  uint32_t FClockHz;
  std::array<uint8_t, 256> FRegs{};
  EOpMode FMode = EOpMode::Configuration;
  unsigned FTxErrors = 0;
  unsigned FRxErrors = 0;
  bool FBusOff = false;
  TClock::time_point FNow{};
  TClock::time_point FBusOffSince{};
  std::optional<unsigned> FInFlight;
  std::string FText;
};

}  // namespace BoardSim
