/*
 * Turns the register image into the rows, fields and label text that the configuration and
 * physical-layer windows show, and turns the user's choices back into register bytes and a write
 * request. The operation-mode helpers convert between CANCON bits 5-7 and drop-down items. The
 * bit-timing helpers unpack BRGCON1..3 into six fields, pack the fields back with clamping, and
 * derive the bit rate from them. TBitTimingState links these steps: Refresh and MapChanged take
 * bytes and unpack them, EditsChanged takes fields and re-packs them, and a nesting counter
 * ignores edits that the window sets itself.
 */
#include "plugins/mcpic/config_registers.h"

#include <locale.h>

#include <algorithm>
#include <cstdarg>

#include "plugins/mcpic/mcpic_texts.h"
#include "util/conversions.h"

namespace mcpic_registers {

using namespace Cvmcpic_base;

namespace {

// printf-style formatting in the C locale. The program runs under a Qt application, which
// takes the user's locale, and a decimal comma there must not reach the labels.
__attribute__((format(printf, 1, 2))) std::string FormatC(const char* format, ...) {
  // Created once on the first call and reused afterwards; if newlocale fails the value stays null,
  // and formatting then runs in the thread's current locale.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // uselocale changes the calling thread's locale only, so nothing else sees the switch.
  const locale_t previous = cLocale != static_cast<locale_t>(nullptr) ? uselocale(cLocale) : nullptr;
  va_list args;
  va_start(args, format);
  std::string text = Utils::FormatV(format, args);
  va_end(args);
  if (previous != static_cast<locale_t>(nullptr)) uselocale(previous);
  return text;
}

int32_t Clamped(int32_t value, const TFieldRange& range) noexcept { return std::clamp(value, range.Min, range.Max); }

}  // namespace

// ---- Configuration window -------------------------------------------------------------------

int OperationModeItem(uint8_t cancon) noexcept { return std::min(cancon >> 5, kConfigurationModeItem); }

uint8_t SelectOperationMode(uint8_t cancon, int item) noexcept {
  if (item < 0 || item >= kOperationModeCount) return cancon;
  // Example: cancon 0x9F with item 2 keeps 0x9F & 0x1F = 0x1F and adds 2 × 0x20 = 0x40, giving
  // 0x5F.
  return static_cast<uint8_t>((cancon & 0x1F) + item * 0x20);
}

bool BitChangeSelectsMode(int row, int bit) noexcept { return row == 0 && bit >= 5 && bit <= 7; }

TConfigRows ConfigRows(TImageView image) noexcept {
  TConfigRows rows{};
  // Copies in kConfigRowIndexes order, so row r holds the same register that FillConfigWrite
  // writes back for row r.
  for (int row = 0; row < kConfigRowCount; ++row) rows[row] = image[kConfigRowIndexes[row]];
  return rows;
}

void FillConfigWrite(const TConfigRows& rows, TMCPicDataFields& msg) noexcept {
  msg.MsgType = mcpWriteAllRegisters;
  // Clearing the mask first leaves only the five configuration registers marked, whatever the
  // message held before.
  msg.Mask = TMCPicRegisterMask{};
  for (int row = 0; row < kConfigRowCount; ++row) {
    msg.Data[kConfigRowIndexes[row]] = rows[row];
    msg.Mask.Include(kConfigRowIndexes[row]);
  }
}

// ---- Physical-layer window: bit timing ------------------------------------------------------

std::array<TRowBits, kPhysicalRowCount> PhysicalRowBits(bool editing) noexcept {
  // 0xFF makes all eight bits of a row read-only outside configuration mode; while editing is
  // allowed, no bit is read-only.
  const uint8_t readOnly = editing ? 0x00 : 0xFF;
  return {{{0xFF, readOnly, 0x00}, {0xFF, readOnly, 0x00}, {0xFF, readOnly, 0xB8}}};
}

TBitTimingBytes BitTimingBytes(TImageView image) noexcept {
  return {image[kBrgCon1Index], image[kBrgCon2Index], image[kBrgCon3Index]};
}

TBitTimingFields UnpackBitTiming(const TBitTimingBytes& bytes) noexcept {
  TBitTimingFields fields;
  // Example: BRGCON1 0x83 gives BRP 3 + 1 = 4 and SJW 2 + 1 = 3; BRGCON2 0x5A gives Samples 3,
  // PropSeg 2 + 1 = 3 and PhaseSeg1 3 + 1 = 4.
  fields.BRP = (bytes[0] & 0x3F) + 1;
  fields.SJW = (bytes[0] >> 6) + 1;
  fields.Samples = (bytes[1] & 0x40) != 0 ? 3 : 1;
  fields.PropSeg = (bytes[1] & 7) + 1;
  fields.PhaseSeg1 = ((bytes[1] >> 3) & 7) + 1;
  fields.PhaseSeg2 = (bytes[2] & 7) + 1;
  return fields;
}

TBitTimingBytes PackBitTiming(const TBitTimingFields& fields) noexcept {
  // Clamping before subtracting keeps each stored value inside its bit field; for example BRP 70
  // becomes 64 and is stored as 63 in bits 0-5, instead of 69 setting bit 6, which belongs to SJW.
  const int32_t brp = Clamped(fields.BRP, kBRPRange) - 1;
  const int32_t sjw = Clamped(fields.SJW, kSJWRange) - 1;
  const int32_t propSeg = Clamped(fields.PropSeg, kPropSegRange) - 1;
  const int32_t phaseSeg1 = Clamped(fields.PhaseSeg1, kPhaseSeg1Range) - 1;
  const int32_t phaseSeg2 = Clamped(fields.PhaseSeg2, kPhaseSeg2Range) - 1;
  // Example: BRP 4 and SJW 3 pack as 3 + 2 × 64 = 0x83, the inverse of the unpacking example
  // above.
  return {static_cast<uint8_t>(brp + sjw * 64),
          static_cast<uint8_t>(propSeg + phaseSeg1 * 8 + (fields.Samples == 3 ? 0x40 : 0)),
          static_cast<uint8_t>(phaseSeg2)};
}

double BitRate(const TBitTimingFields& fields, uint32_t clock) noexcept {
  // In 64 bits: fields from a caller other than the edits could overflow the quanta sum.
  const int64_t quanta = int64_t{1} + fields.PropSeg + fields.PhaseSeg1 + fields.PhaseSeg2;
  // Keeps fields that did not come from the edits from dividing by zero or yielding a negative
  // rate.
  if (fields.BRP <= 0 || quanta <= 0) return 0;
  // Example: clock 16 MHz, BRP 1 and every segment 1 gives quanta 4, so 16,000,000 / 2 / 1 / 4 =
  // 2,000,000 bit/s.
  return clock / 2.0 / fields.BRP / static_cast<double>(quanta);
}

std::string BitRateText(const TBitTimingFields& fields, uint32_t clock) {
  return FormatC(mcpic_texts::kBitRateFormat, BitRate(fields, clock) / 1000, clock / 1000000.0);
}

bool CanStatShowsConfigMode(uint8_t canstat) noexcept { return (canstat & 0x80) != 0; }

void TBitTimingState::Refresh(TImageView image) noexcept { MapChanged(BitTimingBytes(image)); }

void TBitTimingState::MapChanged(const TBitTimingBytes& bytes) noexcept {
  FRegisters = bytes;
  FFields = UnpackBitTiming(bytes);
}

bool TBitTimingState::EditsChanged(const TBitTimingFields& fields) noexcept {
  // A counter above zero means a SettingEdits() scope is open. Equal fields also return false, so
  // an event that only echoes the held values does not re-pack the map and clear SEG2PHTS and
  // WAKFIL.
  if (FSettingEdits > 0 || fields == FFields) return false;
  FFields = fields;
  FRegisters = PackBitTiming(fields);
  return true;
}

}  // namespace mcpic_registers
