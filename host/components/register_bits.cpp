/*
 * Implements the bit bookkeeping of a register row and the column arithmetic of the map. A bit's
 * kind is decided from two masks, with Undefined taking precedence over ReadOnly. The three Make
 * functions keep the masks disjoint by setting the bits in one mask and clearing them in the
 * other. Column positions shift by one when the name column is shown, with bit 7 leftmost.
 */
#include "host/components/register_bits.h"

namespace {

// Texts screen readers and the map's headings read.
constexpr const char* kBitHead = "Bit ";
constexpr const char* kReadWriteTail = ", read-write";
constexpr const char* kReadOnlyTail = ", read-only";
constexpr const char* kUndefinedTail = ", not implemented";
constexpr const char* kNameHeader = "Register";
constexpr const char* kValueHeader = "Value";

constexpr bool IsBit(int32_t bit) { return bit >= 0 && bit <= 7; }

uint8_t Low8(int32_t mask) { return static_cast<uint8_t>(mask & 0xFF); }

}  // namespace

TRegisterBitKind TRegisterRow::BitKind(int32_t bit) const noexcept {
  // Bits outside 0..7 are rejected before any shift, so the shift count always stays within the
  // byte.
  if (!IsBit(bit) || (Undefined >> bit & 1) != 0) return rbUndefined;
  return (ReadOnly >> bit & 1) != 0 ? rbReadOnly : rbReadWrite;
}

void TRegisterRow::MakeUndefined(int32_t mask) noexcept {
  Undefined = static_cast<uint8_t>(Undefined | Low8(mask));
  // Clearing the same bits here keeps ReadOnly from overlapping Undefined.
  ReadOnly = static_cast<uint8_t>(ReadOnly & ~Low8(mask));
}

void TRegisterRow::MakeReadOnly(int32_t mask) noexcept {
  ReadOnly = static_cast<uint8_t>(ReadOnly | Low8(mask));
  Undefined = static_cast<uint8_t>(Undefined & ~Low8(mask));
}

void TRegisterRow::MakeReadWrite(int32_t mask) noexcept {
  Undefined = static_cast<uint8_t>(Undefined & ~Low8(mask));
  ReadOnly = static_cast<uint8_t>(ReadOnly & ~Low8(mask));
}

bool TRegisterRow::InvertByUser(int32_t bit) noexcept {
  if (BitKind(bit) != rbReadWrite) return false;
  // XOR with the bit's mask flips it; for example, Value 0x05 and bit 2 give 0x01.
  Value = static_cast<uint8_t>(Value ^ (1u << bit));
  return true;
}

std::string TRegisterRow::BitText(int32_t bit) const {
  if (BitKind(bit) == rbUndefined) return {};
  // Read-only bits show their digit just like read-write ones; only undefined bits are blank.
  return (Value >> bit & 1) != 0 ? "1" : "0";
}

std::string TRegisterRow::BitDescription(int32_t bit) const {
  if (!IsBit(bit)) return {};
  const TRegisterBitKind kind = BitKind(bit);
  return kBitHead + std::to_string(bit) +
         (kind == rbReadWrite ? kReadWriteTail : kind == rbReadOnly ? kReadOnlyTail : kUndefinedTail);
}

std::string TRegisterRow::ValueText() const {
  constexpr const char* kDigits = "0123456789ABCDEF";
  // Each nibble indexes the digit table: 0x3C gives "3C".
  return {kDigits[Value >> 4], kDigits[Value & 0x0F]};
}

int32_t TRegisterColumns::BitAt(int32_t column) const noexcept {
  const int32_t offset = column - (Names ? 1 : 0);
  // With names shown, column 1 is bit 7 and column 8 is bit 0; column 9 gives offset 8 and so -1,
  // the value column.
  return offset >= 0 && offset <= 7 ? 7 - offset : -1;
}

int32_t TRegisterColumns::ColumnOf(int32_t bit) const noexcept {
  // The inverse of BitAt: with names shown, bit 0 lies in column 8.
  return IsBit(bit) ? 7 - bit + (Names ? 1 : 0) : -1;
}

std::string TRegisterColumns::HeaderText(int32_t column) const {
  if (IsName(column)) return kNameHeader;
  if (IsValue(column)) return kValueHeader;
  const int32_t bit = BitAt(column);
  return bit < 0 ? std::string() : std::to_string(bit);
}
