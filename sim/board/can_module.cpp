/*
 * Models the board's CAN controller. A 256-byte register file holds most state, while the
 * operating mode, both error counters and bus-off are kept in fields and folded into CANSTAT,
 * COMSTAT and the counter registers on each read. The CPU side goes through Read and Write, which
 * gate and mask each register. The host side uses QueueTransmit, TakeReceived and TakeText. The
 * bus drives the ICanNode methods, and PendingFrame records the chosen buffer in FInFlight for the
 * TransmitResult that must follow it.
 */
#include "sim/board/can_module.h"

#include <algorithm>
#include <chrono>

#include "sim/board/bit_timing.h"
#include "sim/board/can_registers.h"

namespace BoardSim {

using namespace CanReg;

namespace {

// Status lines, printed when the error state or a receive buffer changes for the worse.
constexpr std::string_view kTextErrorActive = "CAN: error active\r\n";
constexpr std::string_view kTextErrorWarning = "CAN: error warning\r\n";
constexpr std::string_view kTextErrorPassive = "CAN: error passive\r\n";
constexpr std::string_view kTextBusOff = "CAN: bus-off\r\n";
constexpr std::string_view kTextOverflow0 = "CAN: receive buffer 0 overflow\r\n";
constexpr std::string_view kTextOverflow1 = "CAN: receive buffer 1 overflow\r\n";

// The overflow bits are the only COMSTAT bits stored in the register file; the error bits are
// computed from the counters.
constexpr uint8_t kOverflowBits = kRxb0Ovfl | kRxb1Ovfl;
// Counter thresholds: either counter at 96 warns and at 128 is passive; a TXERRCNT above 255 means
// bus-off, and the counter reads are clamped to 255.
constexpr unsigned kWarningLimit = 96;
constexpr unsigned kPassiveLimit = 128;
constexpr unsigned kBusOffLimit = 255;
// Bus-off ends after 128 sequences of 11 recessive bits.
constexpr uint64_t kRecoveryBits = 128 * 11;

// Truncates to the low 8 bits, so expressions computed in unsigned fit a register.
constexpr uint8_t Bits(unsigned value) noexcept { return static_cast<uint8_t>(value); }

// The identifier registers SIDH, SIDL, EIDH, EIDL from `first` on.
struct TIdFields {
  uint32_t Sid = 0;  // 11 bits
  uint32_t Eid = 0;  // 18 bits
  bool Exide = false;

  // Example: Sid 0x123 and Eid 0x45 give 0x48C0045.
  uint32_t Id29() const noexcept { return (Sid << 18) | Eid; }
};

// SIDH carries SID bits 10-3, SIDL bits 7-5 carry SID bits 2-0 and bits 1-0 carry EID bits 17-16,
// then EIDH and EIDL follow. Example: SIDH 0x24 and SIDL 0x60 give Sid 0x120 | 3 = 0x123.
TIdFields DecodeId(const std::array<uint8_t, 256>& regs, unsigned first) noexcept {
  const uint8_t sidl = regs[first + 1];
  TIdFields id;
  id.Sid = (uint32_t{regs[first]} << 3) | (uint32_t{sidl} >> 5);
  id.Eid = (uint32_t{sidl & 0x03u} << 16) | (uint32_t{regs[first + 2]} << 8) | regs[first + 3];
  id.Exide = (sidl & kSidlExide) != 0;
  return id;
}

// Inverse of DecodeId. The identifier is masked to its format first, so stray high bits never
// spill into other fields; a standard frame gets EID 0 and EXIDE clear.
void EncodeId(std::array<uint8_t, 256>& regs, unsigned first, uint32_t id, bool extended) noexcept {
  const uint32_t sid = extended ? (id >> 18) & kMaxStandardId : id & kMaxStandardId;
  const uint32_t eid = extended ? id & 0x3FFFF : 0;
  regs[first] = Bits(sid >> 3);
  regs[first + 1] = Bits(((sid & 0x07u) << 5) | (extended ? kSidlExide : 0u) | ((eid >> 16) & 0x03u));
  regs[first + 2] = Bits((eid >> 8) & 0xFFu);
  regs[first + 3] = Bits(eid & 0xFFu);
}

// Buffer n maps to kTxb0If shifted left n places, so the three flags are taken as adjacent
// ascending bits.
uint8_t TxInterruptFlag(unsigned buffer) noexcept { return Bits(kTxb0If << buffer); }
uint8_t RxInterruptFlag(unsigned buffer) noexcept { return buffer == 0 ? kRxb0If : kRxb1If; }
uint8_t OverflowFlag(unsigned buffer) noexcept { return buffer == 0 ? kRxb0Ovfl : kRxb1Ovfl; }

}  // namespace

TCanModule::TCanModule(uint32_t clockHz) : FClockHz(clockHz) { Reset(); }

// CANCON 0x80 is REQOP 4, configuration, matching FMode. Clearing FInFlight makes a TransmitResult
// that arrives after the reset do nothing.
void TCanModule::Reset() {
  FRegs.fill(0);
  FRegs[kCancon] = 0x80;
  FRegs[kIpr3] = 0xFF;
  FMode = EOpMode::Configuration;
  FTxErrors = 0;
  FRxErrors = 0;
  FBusOff = false;
  FInFlight.reset();
}

// ---- register access --------------------------------------------------------------------

uint8_t TCanModule::Read(uint8_t address) const {
  // Addresses below kTxb2 are the acceptance filters and masks; outside configuration mode they
  // read as 0.
  if (address < kTxb2) return FMode == EOpMode::Configuration ? FRegs[address] : 0;
  // From here to kBrgcon1 lie 16-byte buffer blocks, and two offsets in every block mirror CANSTAT
  // and CANCON. With RXB0DBEN set, RXB0's control byte also shows kRxb0JtOff.
  if (address < kBrgcon1) {
    const unsigned offset = address & 0x0Fu;
    if (offset == kBlockCanstatCopy) return Canstat();
    if (offset == kBlockCanconCopy) return FRegs[kCancon];
    if (address == kRxb0 && (FRegs[kRxb0] & kRxb0DbEn) != 0) return FRegs[kRxb0] | kRxb0JtOff;
    return FRegs[address];
  }
  switch (address) {
    case kBrgcon1:
    case kBrgcon2:
    case kBrgcon3:
    case kCiocon:
    case kPie3:
    case kPir3:
    case kIpr3:
      return FRegs[address];
    case kComstat:
      return Bits((FRegs[kComstat] & kOverflowBits) | ErrorFlags());
    // The stored counter may pass 255; reads clamp it, and TXERRCNT reads 255 for the whole of
    // bus-off.
    case kRxerrcnt:
      return Bits(std::min(FRxErrors, kBusOffLimit));
    case kTxerrcnt:
      return Bits(FBusOff ? kBusOffLimit : std::min(FTxErrors, kBusOffLimit));
    default:
      return 0;
  }
}

// Filter and mask writes are dropped outside configuration mode. On SIDL, filters clear bits 4 and
// 2, and masks also clear bit 3.
void TCanModule::Write(uint8_t address, uint8_t value) {
  const bool configuration = FMode == EOpMode::Configuration;
  if (address < kTxb2) {
    if (!configuration) return;
    uint8_t writable = 0xFF;
    if (address % 4 == kSidl) writable = address < kMask0 ? 0xEB : 0xE3;  // masks have no EXIDEN
    FRegs[address] = value & writable;
    return;
  }
  if (address < kBrgcon1) {
    const uint8_t block = address & 0xF0;
    const unsigned offset = address & 0x0Fu;
    // CANCON lies inside the buffer range, so it is handled before the mirror offsets, which are
    // read-only and ignore writes.
    if (address == kCancon) {
      WriteCancon(value);
      return;
    }
    if (offset >= kBlockCanstatCopy) return;
    // Only the control byte of a receive buffer is writable; its identifier and data are written
    // only by Load.
    if (block == kRxb0 || block == kRxb1) {
      if (offset == kBufCon) WriteRxControl(block == kRxb0 ? 0 : 1, value);
      return;
    }
    // Transmit buffer registers are writable in every mode. SIDL and DLC lose their unimplemented
    // bits; identifier and data bytes are stored as given.
    switch (offset) {
      case kBufCon:
        WriteTxControl(address, value);
        break;
      case kBufSidl:
        FRegs[address] = value & 0xEB;
        break;
      case kBufDlc:
        FRegs[address] = value & (kDlcRtr | kDlcMask);
        break;
      default:
        FRegs[address] = value;
        break;
    }
    return;
  }
  switch (address) {
    // Bit timing and CIOCON change only in configuration mode. PIE3, PIR3 and IPR3 take any value
    // at any time, so software can set or clear interrupt flags directly.
    case kBrgcon1:
    case kBrgcon2:
      if (configuration) FRegs[address] = value;
      break;
    case kBrgcon3:
      if (configuration) FRegs[address] = value & 0x47;
      break;
    case kCiocon:
      if (configuration) FRegs[address] = value & 0xF0;
      break;
    case kComstat:
      // The overflow bits can only be cleared; the error flags follow the counters.
      FRegs[kComstat] &= Bits(value | ~unsigned{kOverflowBits});
      break;
    case kPie3:
    case kPir3:
    case kIpr3:
      FRegs[address] = value;
      break;
    default:
      break;
  }
}

// Software changes only TXPRI and TXREQ; status flags survive every write. Setting TXREQ on an
// idle buffer starts fresh with no flags. Setting it on a pending buffer only updates TXPRI.
// Clearing it on a pending buffer aborts with TXABT. QueueTransmit uses this same path.
void TCanModule::WriteTxControl(uint8_t address, uint8_t value) {
  const uint8_t old = FRegs[address];
  const uint8_t flags = kTxAbt | kTxLarb | kTxErr;
  uint8_t next = Bits((old & (flags | kTxReq)) | (value & kTxPri));
  if ((value & kTxReq) != 0) {
    // A new request starts with clean status flags.
    if ((old & kTxReq) == 0) next = Bits((value & kTxPri) | kTxReq);
  } else if ((old & kTxReq) != 0) {
    next = Bits((next & ~unsigned{kTxReq}) | kTxAbt);
  }
  FRegs[address] = next;
}

// RXM, plus RXB0DBEN for buffer 0, is writable. RXFUL can be cleared by writing 0 but never set by
// writing 1. FILHIT and RXRTRRO are read-only.
void TCanModule::WriteRxControl(unsigned buffer, uint8_t value) {
  const uint8_t address = RxBufferAddress(buffer);
  const uint8_t writable = buffer == 0 ? kRxMode | kRxb0DbEn : kRxMode;
  uint8_t next = Bits((FRegs[address] & ~unsigned{writable}) | (value & writable));
  if ((value & kRxFul) == 0) next = Bits(next & ~unsigned{kRxFul});
  FRegs[address] = next;
}

// Bit 0 is dropped. REQOP is the top three bits, and codes 4-7 all mean configuration: 0x60 gives
// 3, listen-only, and 0xE0 gives 7, configuration. ABAT aborts at once and again at every Tick
// while it stays set.
void TCanModule::WriteCancon(uint8_t value) {
  FRegs[kCancon] = value & 0xFE;
  const unsigned requested = value >> 5;
  const EOpMode mode = requested >= 4 ? EOpMode::Configuration : static_cast<EOpMode>(requested);
  if (mode != FMode) EnterMode(mode);
  if ((value & kAbat) != 0) AbortAll();
}

void TCanModule::RequestMode(EOpMode mode) {
  // Only the window bits of the old CANCON are kept, so ABAT and any other bits are cleared.
  WriteCancon(Bits((FRegs[kCancon] & kWin) | (static_cast<unsigned>(mode) << 5)));
}

// Only entering configuration mode has side effects. Leaving it keeps the counters, and ERRIF is
// raised only if the COMSTAT flags actually changed.
void TCanModule::EnterMode(EOpMode mode) {
  if (mode == EOpMode::Configuration) {
    // The protocol engine restarts: counters and bus-off are cleared without a status
    // line, since the controller has left the bus on request.
    const uint8_t oldFlags = ErrorFlags();
    FTxErrors = 0;
    FRxErrors = 0;
    FBusOff = false;
    if (ErrorFlags() != oldFlags) FRegs[kPir3] |= kErrIf;
  }
  FMode = mode;
}

void TCanModule::AbortAll() {
  for (unsigned buffer = 0; buffer < kTxBufferCount; ++buffer) {
    uint8_t& control = FRegs[TxBufferAddress(buffer)];
    if ((control & kTxReq) != 0) control = Bits((control & ~unsigned{kTxReq}) | kTxAbt);
  }
}

// OPMODE goes in bits 7-5, and ICODE in bits 3-1 from the highest-priority interrupt that is both
// flagged and enabled, ERRIF first and RXB1IF last. Example: TXB1IF and RXB0IF pending in normal
// mode gives code 4, so the value is 0x08.
uint8_t TCanModule::Canstat() const {
  const uint8_t pending = FRegs[kPir3] & FRegs[kPie3];
  unsigned code = 0;
  if ((pending & kErrIf) != 0) code = 1;
  else if ((pending & kWakIf) != 0) code = 2;
  else if ((pending & kTxb0If) != 0) code = 3;
  else if ((pending & kTxb1If) != 0) code = 4;
  else if ((pending & kTxb2If) != 0) code = 5;
  else if ((pending & kRxb0If) != 0) code = 6;
  else if ((pending & kRxb1If) != 0) code = 7;
  return Bits((static_cast<unsigned>(FMode) << 5) | (code << 1));
}

// ---- error state ------------------------------------------------------------------------

uint8_t TCanModule::ErrorFlags() const {
  // EWARN follows either warning bit. Example: TXERRCNT 130 sets TXWARN, EWARN and TXBP. TXBO
  // comes only from FBusOff, not from the counter.
  unsigned flags = 0;
  if (FTxErrors >= kWarningLimit) flags |= kTxWarn;
  if (FRxErrors >= kWarningLimit) flags |= kRxWarn;
  if (flags != 0) flags |= kEWarn;
  if (FTxErrors >= kPassiveLimit) flags |= kTxBp;
  if (FRxErrors >= kPassiveLimit) flags |= kRxBp;
  if (FBusOff) flags |= kTxBo;
  return Bits(flags);
}

EErrorState TCanModule::ErrorState() const {
  const uint8_t flags = ErrorFlags();
  if ((flags & kTxBo) != 0) return EErrorState::BusOff;
  if ((flags & (kTxBp | kRxBp)) != 0) return EErrorState::Passive;
  if ((flags & kEWarn) != 0) return EErrorState::Warning;
  return EErrorState::Active;
}

// Callers snapshot flags and state before changing a counter. Any flag change sets ERRIF, but text
// is queued only when the overall state changes. Example: RXERRCNT reaching 96 while TXERRCNT is
// already at 96 adds RXWARN and ERRIF, but no line.
void TCanModule::ErrorCountsChanged(uint8_t oldFlags, EErrorState oldState) {
  if (ErrorFlags() != oldFlags) FRegs[kPir3] |= kErrIf;
  const EErrorState state = ErrorState();
  if (state == oldState) return;
  switch (state) {
    case EErrorState::Active:
      QueueText(kTextErrorActive);
      break;
    case EErrorState::Warning:
      QueueText(kTextErrorWarning);
      break;
    case EErrorState::Passive:
      QueueText(kTextErrorPassive);
      break;
    case EErrorState::BusOff:
      QueueText(kTextBusOff);
      break;
  }
}

// Example: 248 + 8 = 256 passes 255, so bus-off starts and is stamped with the time of the last
// Tick, which recovery in Tick measures from.
void TCanModule::CountTransmitError() {
  const uint8_t flags = ErrorFlags();
  const EErrorState state = ErrorState();
  FTxErrors += 8;
  if (FTxErrors > kBusOffLimit) {
    FBusOff = true;
    FBusOffSince = FNow;
  }
  ErrorCountsChanged(flags, state);
}

void TCanModule::CountTransmitSuccess() {
  // At 0 nothing changes, so no flag comparison is needed.
  if (FTxErrors == 0) return;
  const uint8_t flags = ErrorFlags();
  const EErrorState state = ErrorState();
  --FTxErrors;
  ErrorCountsChanged(flags, state);
}

void TCanModule::CountReceiveError() {
  // The receive counter saturates at 255 and never causes bus-off on its own.
  if (FRxErrors >= kBusOffLimit) return;
  const uint8_t flags = ErrorFlags();
  const EErrorState state = ErrorState();
  ++FRxErrors;
  ErrorCountsChanged(flags, state);
}

void TCanModule::CountReceiveSuccess() {
  if (FRxErrors == 0) return;
  const uint8_t flags = ErrorFlags();
  const EErrorState state = ErrorState();
  // A passive receiver returns to a value between 119 and 127 after a good frame.
  FRxErrors = FRxErrors >= kPassiveLimit ? 119 : FRxErrors - 1;
  ErrorCountsChanged(flags, state);
}

// ---- transmit -----------------------------------------------------------------------------

std::optional<unsigned> TCanModule::NextTxBuffer() const {
  std::optional<unsigned> best;
  unsigned bestPriority = 0;
  // Ascending with >=, so that on equal TXPRI the higher buffer number wins.
  for (unsigned buffer = 0; buffer < kTxBufferCount; ++buffer) {
    const uint8_t control = FRegs[TxBufferAddress(buffer)];
    if ((control & kTxReq) == 0) continue;
    const unsigned priority = control & kTxPri;
    if (!best || priority >= bestPriority) {
      best = buffer;
      bestPriority = priority;
    }
  }
  return best;
}

// A standard frame takes the SID only and ignores any EID bits left in the registers. Normalized
// zeroes data beyond the length code, so stale data registers never reach the bus.
TCanFrame TCanModule::TxFrame(unsigned buffer) const {
  const uint8_t base = TxBufferAddress(buffer);
  const TIdFields id = DecodeId(FRegs, base + kBufSidh);
  TCanFrame frame;
  frame.Extended = id.Exide;
  frame.Id = id.Exide ? id.Id29() : id.Sid;
  frame.Remote = (FRegs[base + kBufDlc] & kDlcRtr) != 0;
  frame.Dlc = FRegs[base + kBufDlc] & kDlcMask;
  for (unsigned i = 0; i < frame.Data.size(); ++i) frame.Data[i] = FRegs[base + kBufData + i];
  return Normalized(frame);
}

void TCanModule::CompleteTransmission(unsigned buffer) {
  uint8_t& control = FRegs[TxBufferAddress(buffer)];
  control = Bits(control & ~unsigned{kTxReq});
  FRegs[kPir3] |= TxInterruptFlag(buffer);
}

// Checks the frame as given, before normalizing, so an oversized identifier is refused rather than
// truncated.
int TCanModule::QueueTransmit(const TCanFrame& frame) {
  if (frame.Dlc > 8) return -3;
  if (frame.Id > (frame.Extended ? kMaxExtendedId : kMaxStandardId)) return -3;

  // The new frame must lose against every pending one: TXPRI one below the lowest pending
  // (while there is room), and on a tie a lower buffer number than the pending ones.
  unsigned lowestPending = 4;
  for (unsigned buffer = 0; buffer < kTxBufferCount; ++buffer) {
    const uint8_t control = FRegs[TxBufferAddress(buffer)];
    if ((control & kTxReq) != 0) lowestPending = std::min(lowestPending, static_cast<unsigned>(control & kTxPri));
  }
  // With nothing pending, the priority is 3. With a lowest pending TXPRI of 2, it is 1. With a
  // lowest of 0 there is no room left, so the new frame ties at 0.
  const unsigned priority = lowestPending == 4 ? 3 : (lowestPending > 0 ? lowestPending - 1 : 0);
  unsigned tieLimit = kTxBufferCount;
  for (unsigned buffer = 0; buffer < kTxBufferCount; ++buffer) {
    const uint8_t control = FRegs[TxBufferAddress(buffer)];
    if ((control & kTxReq) != 0 && (control & kTxPri) == priority) tieLimit = std::min(tieLimit, buffer);
  }
  std::optional<unsigned> chosen;
  // Scans from buffer 2 down. The first free buffer is the fallback, and the highest free buffer
  // below tieLimit is preferred, since NextTxBuffer lets the higher number win a tie. Example:
  // buffer 2 pending at 0 with buffers 1 and 0 free chooses buffer 1.
  for (unsigned buffer = kTxBufferCount; buffer-- > 0;) {
    if ((FRegs[TxBufferAddress(buffer)] & kTxReq) != 0) continue;
    if (!chosen) chosen = buffer;
    if (buffer < tieLimit) {
      chosen = buffer;
      break;
    }
  }
  if (!chosen) return -2;

  const TCanFrame normal = Normalized(frame);
  const uint8_t base = TxBufferAddress(*chosen);
  EncodeId(FRegs, base + kBufSidh, normal.Id, normal.Extended);
  FRegs[base + kBufDlc] = Bits((normal.Remote ? kDlcRtr : 0u) | normal.Dlc);
  for (unsigned i = 0; i < normal.Data.size(); ++i) FRegs[base + kBufData + i] = normal.Data[i];
  // The buffer is idle here, so WriteTxControl starts it with clean status flags.
  WriteTxControl(base, Bits(kTxReq | priority));
  return 0;
}

// ---- receive ------------------------------------------------------------------------------

std::optional<unsigned> TCanModule::Match(unsigned buffer, const TCanFrame& frame) const {
  // RXM sits in bits 6-5 of the control byte. RXB0 uses filters 0-1 and mask 0; RXB1 uses filters
  // 2-5 and mask 1.
  const unsigned mode = (FRegs[RxBufferAddress(buffer)] & kRxMode) >> 5;
  if (mode == kRxModeStandard && frame.Extended) return std::nullopt;
  if (mode == kRxModeExtended && !frame.Extended) return std::nullopt;
  // In the standard-only and extended-only modes the mode has already chosen the format,
  // so the filters' EXIDEN bits are not consulted.
  const bool checkFormat = mode == kRxModeFiltered || mode == kRxModeAll;
  const unsigned first = buffer == 0 ? 0 : 2;
  const unsigned count = buffer == 0 ? 2 : 4;
  const TIdFields mask = DecodeId(FRegs, kMask0 + 4 * buffer);
  for (unsigned filter = first; filter < first + count; ++filter) {
    const TIdFields id = DecodeId(FRegs, kFilter0 + 4 * filter);
    if (checkFormat && id.Exide != frame.Extended) continue;
    // A set mask bit requires that identifier bit to equal the filter's; an all-zero mask accepts
    // every identifier of the format. Example: id 0x123, filter 0x120 and mask 0x7F0 give 0x003 &
    // 0x7F0 = 0, a hit.
    const bool hit = frame.Extended ? ((frame.Id ^ id.Id29()) & mask.Id29()) == 0
                                    : ((frame.Id ^ id.Sid) & mask.Sid) == 0;
    if (hit) return filter;
  }
  // Receive-all accepts any frame and reports the buffer's first filter when none hit. The
  // returned number is the filter's overall index, 0 to 5.
  if (mode == kRxModeAll) return first;
  return std::nullopt;
}

// RXB0's acceptance decides first. A frame RXB0 accepts but cannot store is never offered to
// RXB1's filters; it rolls over with FILHIT 0 or 1 only when RXB0DBEN is set.
void TCanModule::Accept(const TCanFrame& frame) {
  const bool full0 = (FRegs[kRxb0] & kRxFul) != 0;
  const bool full1 = (FRegs[kRxb1] & kRxFul) != 0;
  if (const std::optional<unsigned> hit = Match(0, frame)) {
    if (!full0) {
      Load(0, frame, *hit);
    } else if ((FRegs[kRxb0] & kRxb0DbEn) != 0) {
      if (!full1) Load(1, frame, *hit);
      else Overflow(1);
    } else {
      Overflow(0);
    }
    return;
  }
  if (const std::optional<unsigned> hit = Match(1, frame)) {
    if (!full1) Load(1, frame, *hit);
    else Overflow(1);
  }
}

// A standard remote frame also sets SRR in SIDL. The control byte keeps RXM (and RXB0DBEN), sets
// RXFUL and RXRTRRO for remote frames, and stores the filter number cut to the buffer's FILHIT
// bits.
void TCanModule::Load(unsigned buffer, const TCanFrame& frame, unsigned filterHit) {
  const uint8_t base = RxBufferAddress(buffer);
  EncodeId(FRegs, base + kBufSidh, frame.Id, frame.Extended);
  if (frame.Remote && !frame.Extended) FRegs[base + kBufSidl] |= kSidlSrr;
  FRegs[base + kBufDlc] = Bits((frame.Remote ? kDlcRtr : 0u) | (frame.Dlc & kDlcMask));
  const unsigned length = DataLength(frame);
  for (unsigned i = 0; i < frame.Data.size(); ++i)
    FRegs[base + kBufData + i] = i < length ? frame.Data[i] : 0;
  const uint8_t kept = buffer == 0 ? kRxMode | kRxb0DbEn : kRxMode;
  const uint8_t hitBits = buffer == 0 ? kRxb0FilHit : kRxb1FilHit;
  FRegs[base] = Bits((FRegs[base] & kept) | kRxFul | (frame.Remote ? kRxRtrRo : 0u) | (filterHit & hitBits));
  FRegs[kPir3] |= RxInterruptFlag(buffer);
}

// ERRIF is set on every overflow, but the text line only on the first one until the bit is
// cleared, by a COMSTAT write or by TakeReceived.
void TCanModule::Overflow(unsigned buffer) {
  const uint8_t flag = OverflowFlag(buffer);
  const bool already = (FRegs[kComstat] & flag) != 0;
  FRegs[kComstat] |= flag;
  FRegs[kPir3] |= kErrIf;
  if (!already) QueueText(buffer == 0 ? kTextOverflow0 : kTextOverflow1);
}

// Remote is read from RXRTRRO in the control byte, not from the DLC. Releasing the buffer also
// clears its overflow bit and RXBnIF, so the buffer can take the next frame.
int TCanModule::TakeReceived(unsigned buffer, TCanFrame& frame, bool& overrun) {
  if (buffer > 1) return -3;
  const uint8_t base = RxBufferAddress(buffer);
  if ((FRegs[base] & kRxFul) == 0) return -1;
  const TIdFields id = DecodeId(FRegs, base + kBufSidh);
  TCanFrame read;
  read.Extended = id.Exide;
  read.Id = id.Exide ? id.Id29() : id.Sid;
  read.Remote = (FRegs[base] & kRxRtrRo) != 0;
  read.Dlc = FRegs[base + kBufDlc] & kDlcMask;
  for (unsigned i = 0; i < read.Data.size(); ++i) read.Data[i] = FRegs[base + kBufData + i];
  frame = Normalized(read);
  const uint8_t flag = OverflowFlag(buffer);
  overrun = (FRegs[kComstat] & flag) != 0;
  FRegs[kComstat] = Bits(FRegs[kComstat] & ~unsigned{flag});
  FRegs[base] = Bits(FRegs[base] & ~unsigned{kRxFul});
  FRegs[kPir3] = Bits(FRegs[kPir3] & ~unsigned{RxInterruptFlag(buffer)});
  return 0;
}

// ---- text ---------------------------------------------------------------------------------

void TCanModule::QueueText(std::string_view text) {
  FText.append(text);
  // Drop whole lines from the front, so that what is left still starts at a line.
  while (FText.size() > kMaxTextLength) {
    const size_t end = FText.find('\n');
    if (end == std::string::npos) {
      FText.clear();
      break;
    }
    FText.erase(0, end + 1);
  }
}

std::string TCanModule::TakeText() {
  std::string text;
  text.swap(FText);
  return text;
}

// ---- bus node -----------------------------------------------------------------------------

uint32_t TCanModule::BitRate() const {
  // A timing the clock cannot produce yields 0, which BusMode treats as off the bus.
  TBitTiming timing;
  timing.Brgcon1 = FRegs[kBrgcon1];
  timing.Brgcon2 = FRegs[kBrgcon2];
  timing.Brgcon3 = FRegs[kBrgcon3];
  return BoardSim::BitRate(FClockHz, timing);
}

// Disable, loopback and configuration are all off the bus; loopback traffic is handled by Tick
// instead.
ENodeMode TCanModule::BusMode() const {
  if (FBusOff || BitRate() == 0) return ENodeMode::Off;
  if (FMode == EOpMode::Normal) return ENodeMode::Active;
  if (FMode == EOpMode::ListenOnly) return ENodeMode::ListenOnly;
  return ENodeMode::Off;
}

void TCanModule::Receive(const TCanFrame& frame) {
  if (BusMode() == ENodeMode::Off) return;
  // Normalized again, so frames that arrive from the bus unnormalized cannot leave stale bytes in
  // the receive registers.
  Accept(Normalized(frame));
  // Listen-only mode sends no error frames and so keeps its counters as they are.
  if (FMode == EOpMode::Normal) CountReceiveSuccess();
}

void TCanModule::ReceiveError() {
  if (BusMode() == ENodeMode::Off) return;
  // IRXIF is raised in listen-only mode too; only the counter is left alone there.
  FRegs[kPir3] |= kIrxIf;
  if (FMode == EOpMode::Normal) CountReceiveError();
}

void TCanModule::BusActivity() {
  // Works regardless of bus-off or bit timing, since Disable mode never joins the bus.
  if (FMode == EOpMode::Disable) FRegs[kPir3] |= kWakIf;
}

// Recovery example: 1408 bits at 125000 bit/s take 11264000 ns, that is 11.264 ms after bus-off
// began. The timer runs in every mode except configuration, and the rate is reread on each call.
void TCanModule::Tick(TClock::time_point now) {
  FNow = std::max(FNow, now);  // time never runs backwards here
  if (FBusOff && FMode != EOpMode::Configuration) {
    const uint32_t rate = BitRate();
    if (rate != 0) {
      const auto recovery = std::chrono::duration_cast<TClock::duration>(
          std::chrono::nanoseconds(kRecoveryBits * 1'000'000'000ull / rate));
      if (FNow - FBusOffSince >= recovery) {
        const uint8_t flags = ErrorFlags();
        const EErrorState state = ErrorState();
        FBusOff = false;
        FTxErrors = 0;
        FRxErrors = 0;
        ErrorCountsChanged(flags, state);
      }
    }
  }
  // A held ABAT also aborts requests that software set since the last Tick.
  if ((FRegs[kCancon] & kAbat) != 0) AbortAll();
  if (FMode == EOpMode::Loopback && !FBusOff) {
    // Each pass clears one TXREQ, so this ends after at most three frames.
    while (const std::optional<unsigned> buffer = NextTxBuffer()) {
      const TCanFrame frame = TxFrame(*buffer);
      CompleteTransmission(*buffer);
      Accept(frame);
    }
  }
}

// FInFlight is cleared first, so a later result never lands on a buffer chosen earlier. Only an
// active node (normal mode, not bus-off, usable timing) offers a frame.
std::optional<TCanFrame> TCanModule::PendingFrame() {
  FInFlight.reset();
  if (BusMode() != ENodeMode::Active) return std::nullopt;
  FInFlight = NextTxBuffer();
  if (!FInFlight) return std::nullopt;
  return TxFrame(*FInFlight);
}

// Consumes FInFlight, so a second result for the same frame is ignored. Without acknowledgement
// TXREQ stays set and the frame is retried; lost arbitration retries without counting; Refused
// leaves everything as it was.
void TCanModule::TransmitResult(ETxResult result) {
  if (!FInFlight) return;
  const unsigned buffer = *FInFlight;
  FInFlight.reset();
  uint8_t& control = FRegs[TxBufferAddress(buffer)];
  if ((control & kTxReq) == 0) return;  // aborted meanwhile
  switch (result) {
    case ETxResult::Acknowledged:
      CompleteTransmission(buffer);
      CountTransmitSuccess();
      break;
    case ETxResult::NotAcknowledged:
      control |= kTxErr;
      CountTransmitError();
      break;
    case ETxResult::LostArbitration:
      control |= kTxLarb;
      break;
    case ETxResult::Refused:
      break;
  }
}

}  // namespace BoardSim
