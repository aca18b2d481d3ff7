/*
 * Checks at compile time that the three overlapping layouts of a board command sit at the offsets
 * the board link expects. Also maps image indexes to driver addresses and back, copies 16-byte
 * buffer blocks out of an image, and creates typed, all-zero messages.
 */
#include "plugins/mcpic/mcpic_messages.h"

#include <algorithm>

namespace Cvmcpic_base {

// The layouts overlap exactly as the board link and every window expect them to.
static_assert(offsetof(TMCPicDataFields, MsgType) == 0);
static_assert(offsetof(TMCPicDataFields, Data) == 1);
static_assert(offsetof(TMCPicDataFields, Buffer) == 1);
// 20 = the 1-byte MsgType plus the 19 gap bytes.
static_assert(offsetof(TMCPicDataFields, Address) == 20);      // Data[19..22]
static_assert(offsetof(TMCPicDataFields, BaudRateExp) == 4);   // Data[3..6]
static_assert(offsetof(TMCPicDataFields, Port) == 8);          // Data[7..10]
// 129 = 1 + 128 data bytes.
static_assert(offsetof(TMCPicDataFields, Mask) == 129);        // right after Data[127]
static_assert(sizeof(TMCPicDataFields::MsgType) == 1);
static_assert(alignof(TMCPicDataFields) == 4);
// 1 + 144 (128 data bytes plus the 16-byte mask) = 145, rounded up to the 4-byte alignment gives
// 148.
static_assert(sizeof(TMCPicDataFields) == 148);

// ---- Register image -------------------------------------------------------------------------

std::optional<int32_t> ImageIndexToAddress(int32_t index) noexcept {
  if (index < 0 || index >= kRegisterImageSize) return std::nullopt;
  // For example, index 118 gives address 118, and index 119 gives 119 + 44 = 163.
  return index <= kLastDirectIndex ? index : index + kHighAddressOffset;
}

std::optional<int32_t> AddressToImageIndex(int32_t address) noexcept {
  if (address >= 0 && address <= kLastDirectIndex) return address;
  const int32_t index = address - kHighAddressOffset;
  // The index > kLastDirectIndex test rejects addresses 119..162. For example, 150 gives index
  // 106, which would otherwise collide with direct address 106.
  if (index > kLastDirectIndex && index < kRegisterImageSize) return index;
  return std::nullopt;
}

bool ExtractBuffer(int32_t offset, std::span<const uint8_t, kRegisterImageSize> image,
                   std::span<uint8_t, kRegisterBufferSize> dest) noexcept {
  // The largest accepted offset is 128 − 16 = 112, whose block covers indexes 112..127.
  if (offset < 0 || offset > kRegisterImageSize - kRegisterBufferSize) return false;
  std::copy_n(image.begin() + offset, kRegisterBufferSize, dest.begin());
  return true;
}

// ---- Message --------------------------------------------------------------------------------

// Value-initialising the fields zeroes every byte of all three layouts.
TMCPicDataMsg::TMCPicDataMsg() noexcept : TKFMessage(), TMCPicDataFields() {}

TMCPicDataMsg::~TMCPicDataMsg() = default;

TMCPicDataMsg* TMCPicDataMsg::Create(TMCPicMessageType type) {
  // Only the type is set; every other field stays zero from the constructor.
  auto* msg = TKFMessage::Create<TMCPicDataMsg>();
  msg->MsgType = type;
  return msg;
}

}  // namespace Cvmcpic_base
