/*
 * Converts between MCP2510 mask and filter registers and the values the filter window edits, and
 * runs its acceptance test. LoadFilterControls reads the eight slots of a register image through
 * SlotBytes and then LoadMask or LoadFilter. PackFilterControls and FillFilterWrite turn the edits
 * back into 32 register bytes with PackIdentifier. TestAcceptance compares an identifier with one
 * buffer's mask and filters.
 */
#include "plugins/mcpic/filter_registers.h"

#include <algorithm>

namespace mcpic_registers {

using namespace Cvmcpic_base;

namespace {

constexpr uint8_t kExiden = 0x08;
constexpr uint32_t kExtendedBit = 0x80000000u;

// Example: SIDH 0x12 and SIDL 0x40 give 0x12 × 8 + 2 = 146.
uint32_t StandardPart(const TFilterBytes& bytes) noexcept { return bytes[0] * 8u + (bytes[1] >> 5); }

TFilterBytes SlotBytes(std::span<const uint8_t, kRegisterImageSize> image, int slot) noexcept {
  const auto first = static_cast<std::size_t>(kFilterFirstIndexes[static_cast<std::size_t>(slot)]);
  return {image[first], image[first + 1], image[first + 2], image[first + 3]};
}

// Bit 31 marks an extended identifier; it only survives the masked comparison when the mask's edit
// is Extended too.
uint32_t Tested(const TIdentifier& id) noexcept { return id.Extended ? id.Value | kExtendedBit : id.Value; }

}  // namespace

uint32_t IdentifierValue(const TFilterBytes& bytes) noexcept {
  // Example: the bytes 0x01, 0x20, 0x00, 0x01 give SID 9 and EID 1, so the value is 9 + 1 × 2048 =
  // 2057, and PackIdentifier(2057, false) yields the same four bytes again.
  const uint32_t eid = (bytes[1] & 3u) * 65536u + bytes[2] * 256u + bytes[3];
  return StandardPart(bytes) + eid * 2048u;
}

uint32_t LoadMask(const TFilterBytes& bytes) noexcept { return IdentifierValue(bytes); }

TIdentifier LoadFilter(const TFilterBytes& bytes) noexcept {
  if ((bytes[1] & kExiden) != 0) return {IdentifierValue(bytes), true};
  return {StandardPart(bytes), false};
}

TFilterBytes PackIdentifier(uint32_t value, bool exiden) noexcept {
  return {static_cast<uint8_t>(value >> 3),
          static_cast<uint8_t>(((value << 5) & 0xE0u) + ((value >> 27) & 3u) + (exiden ? kExiden : 0u)),
          static_cast<uint8_t>(value >> 19), static_cast<uint8_t>(value >> 11)};
}

void LoadFilterControls(std::span<const uint8_t, kRegisterImageSize> image, TFilterControls& controls) noexcept {
  for (int slot = 0; slot < kFilterSlotCount; ++slot) {
    TIdentifier& control = controls[static_cast<std::size_t>(slot)];
    if (IsMaskSlot(slot))
      control.Value = LoadMask(SlotBytes(image, slot));
    else
      control = LoadFilter(SlotBytes(image, slot));
  }
}

std::array<uint8_t, kFilterRegisterCount> PackFilterControls(const TFilterControls& controls) noexcept {
  std::array<uint8_t, kFilterRegisterCount> bytes{};
  for (int slot = 0; slot < kFilterSlotCount; ++slot) {
    const TIdentifier& control = controls[static_cast<std::size_t>(slot)];
    const TFilterBytes packed = PackIdentifier(control.Value, control.Extended && !IsMaskSlot(slot));
    // Slots start 4 bytes apart, from 0x00 to 0x1C, so the eight copies fill all 32 bytes without
    // overlapping.
    std::copy(packed.begin(), packed.end(), bytes.begin() + kFilterFirstIndexes[static_cast<std::size_t>(slot)]);
  }
  return bytes;
}

void FillFilterWrite(const TFilterControls& controls, TMCPicDataFields& msg) noexcept {
  msg.MsgType = mcpWriteFilters;
  const std::array<uint8_t, kFilterRegisterCount> bytes = PackFilterControls(controls);
  // msg.Data must hold at least 32 bytes.
  std::copy(bytes.begin(), bytes.end(), msg.Data);
}

bool IsConfigurationMode(uint8_t canstat) noexcept { return (canstat & 0xE0) == 0x80; }

TAcceptance TestAcceptance(int buffer, const TIdentifier& test, const TFilterControls& controls) noexcept {
  TAcceptance result;
  if (buffer < 0 || buffer >= std::ssize(kBufferFilters)) return result;
  const TBufferFilters& filters = kBufferFilters[static_cast<std::size_t>(buffer)];
  const uint32_t t = Tested(test);
  const uint32_t m = Tested(controls[static_cast<std::size_t>(filters.Mask)]);
  for (int slot = filters.FirstFilter; slot < filters.FirstFilter + filters.FilterCount; ++slot) {
    const TIdentifier& filter = controls[static_cast<std::size_t>(slot)];
    // Example: buffer 0 has a standard mask 0x7F0 and a standard RXF0 of 0x120. A standard test
    // identifier 0x125 gives 0x125 & 0x7F0 = 0x120, which equals 0x120 & 0x7F0, so RXF0 matches
    // and the buffer accepts.
    const bool matched = (t & m) == (Tested(filter) & m) && test.Extended == filter.Extended;
    result.Matched[static_cast<std::size_t>(slot)] = matched;
    result.Accepted = result.Accepted || matched;
  }
  return result;
}

}  // namespace mcpic_registers
