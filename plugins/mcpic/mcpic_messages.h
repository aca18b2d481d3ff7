// The board command message of the evaluation-board plug-in (part of unit Cvmcpic_base;
// include "plugins/mcpic/Cvmcpic_base.h" from window code): the port kinds by which the
// kernel's default wiring connects the package's windows, TMCPicDataMsg with
// TMCPicMessageType, and the 128-byte register image it carries with the mapping between
// image indexes and driver addresses.
//
// Toolkit-free, so the board link's engine builds without Qt. User-interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "host/kernel/core/message.h"
#include "plugins/mcpic/cvmcpicbase_export.h"

namespace Cvmcpic_base {

// ---- Port kinds -----------------------------------------------------------------------------
//
// The default wiring connects ports and queues of equal kind:
//
//   every window's out-port 0 (FOutPort)         --mcpic.command--> board link in-port 0
//   board link out-port 0 (register images, replies, received frames)
//                                                --mcpic.reply----> every other window's in-port 0
//   board link out-port 1 ("Setup Modules" frames), evaluation MCU out-ports
//                                                --can.transmit---> CAN controller in-port 1
//   CAN controller out-port 1 (all frames seen)  --can.frames-----> evaluation MCU in-ports
//
// The CAN controller forwards frames to transmit from its in-port 1 to the board link through
// its out-port 0 (mcpic.command). The two CAN kinds are the kernel's kCanTransmitKind and
// kCanFramesKind (host/kernel/core/message_port.h), shared with other packages; the two
// board kinds are this package's own.
inline constexpr const char* kMCPicCommandKind = "mcpic.command";
inline constexpr const char* kMCPicReplyKind = "mcpic.reply";

// ---- Board commands and the register image --------------------------------------------------

// Board commands (one byte).
enum TMCPicMessageType : uint8_t {
  mcpReadAllRegisters,   // 0
  mcpWriteAllRegisters,  // 1
  mcpReadBuffer,         // 2
  mcpWriteBuffer,        // 3: Buffer[0..13] (CON to D7, CON last); bytes 14 and 15 are not written
  mcpInitMode,           // 4
  mcpWriteBitRate,       // 5
  mcpResetBoard,         // 6
  mcpWriteFilters,       // 7
  mcpReadCanMessages,    // 8
  mcpBusOn,              // 9
  mcpClearOverrun,       // 10
  mcpReadErrorRegister,  // 11
  mcpInitComPort,        // 12
};
inline constexpr uint8_t kMCPicLastMessageType = mcpInitComPort;

// The register image: 128 bytes indexed by image index.
inline constexpr int kRegisterImageSize = 128;
// One register buffer block (Buffer, ExtractBuffer).
inline constexpr int kRegisterBufferSize = 16;
using TRegisterImage = std::array<uint8_t, kRegisterImageSize>;

// Image indexes 0..118 are driver addresses 0..118; indexes 119..127 are driver addresses
// 163..171.
inline constexpr int kLastDirectIndex = 118;
inline constexpr int kHighAddressOffset = 44;

// The driver address of image index `index`, or none for an index outside 0..127.
CVMCPICBASE_EXPORT std::optional<int32_t> ImageIndexToAddress(int32_t index) noexcept;
// The image index of driver address `address`, or none for an address the image does not hold
// (below 0, 119..162, above 171).
CVMCPICBASE_EXPORT std::optional<int32_t> AddressToImageIndex(int32_t address) noexcept;

// Copies the 16 image bytes from `offset` onward to `dest`. Refuses an offset whose block does
// not lie wholly inside the image (below 0 or above 112): answers false and leaves `dest`
// unchanged. Never reads outside `image`.
CVMCPICBASE_EXPORT bool ExtractBuffer(int32_t offset, std::span<const uint8_t, kRegisterImageSize> image,
                                      std::span<uint8_t, kRegisterBufferSize> dest) noexcept;

// The 128-bit register mask of mcpWriteAllRegisters: bit i refers to Data[i] and lies in
// Bits[i / 8] at bit i % 8.
struct __attribute__((packed)) TMCPicRegisterMask {
  uint8_t Bits[kRegisterImageSize / 8];

  bool Contains(int32_t index) const noexcept {
    return index >= 0 && index < kRegisterImageSize && ((Bits[index / 8] >> (index % 8)) & 1) != 0;
  }
  // Indexes outside 0..127 are ignored.
  void Include(int32_t index) noexcept {
    if (index >= 0 && index < kRegisterImageSize) Bits[index / 8] |= static_cast<uint8_t>(1u << (index % 8));
  }
  void Exclude(int32_t index) noexcept {
    if (index >= 0 && index < kRegisterImageSize) Bits[index / 8] &= static_cast<uint8_t>(~(1u << (index % 8)));
  }
};
static_assert(sizeof(TMCPicRegisterMask) == 16);

// The fields of a board command: MsgType, then three layouts sharing one storage. Offsets are
// from the start of these fields:
//
//   register layout   Data[0..127] at 1..128, Mask (128 bits) at 129..144
//   buffer layout     Buffer = Data[0..15] at 1..16, Address at 20 (over Data[19..22])
//   serial layout     BaudRateExp at 4, Port at 8 (over Data[3..10])
//
// The integers are little-endian and may be read and written directly; do not bind references
// or pointers to them (the structure is packed).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wnested-anon-types"
#pragma clang diagnostic ignored "-Wgnu-anonymous-struct"
#endif
struct __attribute__((packed, aligned(4))) TMCPicDataFields {
  TMCPicMessageType MsgType;
  union __attribute__((packed)) {
    uint8_t Data[kRegisterImageSize];
    uint8_t Buffer[kRegisterBufferSize];
    __extension__ struct __attribute__((packed)) {
      uint8_t FBufferGap[19];
      int32_t Address;
    };
    __extension__ struct __attribute__((packed)) {
      uint8_t FSerialGap[3];
      int32_t BaudRateExp;
      int32_t Port;
    };
    __extension__ struct __attribute__((packed)) {
      uint8_t FMaskGap[kRegisterImageSize];
      TMCPicRegisterMask Mask;
    };
  };
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// The board command message. A new message is all zero; the sender fills in what its command
// needs (table of the board link), posts it and releases its reference.
class CVMCPICBASE_EXPORT TMCPicDataMsg : public TKFMessage, public TMCPicDataFields {
public:
  TMCPicDataMsg() noexcept;
  // Creates an all-zero message of type `type` with one reference owned by the caller.
  static TMCPicDataMsg* Create(TMCPicMessageType type = mcpReadAllRegisters);

  // Data as a register image.
  std::span<uint8_t, kRegisterImageSize> Image() noexcept { return std::span<uint8_t, kRegisterImageSize>(Data); }
  std::span<const uint8_t, kRegisterImageSize> Image() const noexcept {
    return std::span<const uint8_t, kRegisterImageSize>(Data);
  }

protected:
  ~TMCPicDataMsg() override;
};

// Drops one reference to `Msg` (when not null) as the scope is left, however it is left.
struct TReleaseOnExit {
  const TKFMessage* Msg;
  ~TReleaseOnExit() {
    if (Msg != nullptr) Msg->Release();
  }
};

}  // namespace Cvmcpic_base
