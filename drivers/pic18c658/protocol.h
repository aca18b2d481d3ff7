// The serial protocol between the board driver and the evaluation board's firmware
// (described in PROTOCOL.md next to this file): frame layout, checksum, the streaming
// frame decoder both sides use, and the payload layouts of the commands.
//
// Everything here is pure computation on bytes: no I/O, no clock, no global state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "drivers/pic18c658/pic18c658.h"

namespace Pic18Protocol {

// Frame: kSync, LEN, TYPE, PAYLOAD[LEN], CRC (CRC-8 over LEN, TYPE and PAYLOAD).
constexpr uint8_t kSync = 0xA5;
constexpr size_t kFrameOverhead = 4;
// The largest block one frame carries; driver calls with more are split.
constexpr uint32_t kMaxBlock = 128;
// Status byte plus the largest block; a LEN above this marks a damaged frame.
constexpr size_t kMaxPayload = kMaxBlock + 1;
constexpr size_t kMaxFrame = kMaxPayload + kFrameOverhead;
constexpr uint32_t kRegisterFileSize = 256;
constexpr size_t kMaxTextChunk = 64;
constexpr uint8_t kProtocolVersion = 1;

// TYPE: bit 7 set on frames from the board, bits 6-4 the request's sequence number,
// bits 3-0 the command.
constexpr uint8_t kFromBoard = 0x80;
constexpr uint8_t kSequenceMask = 0x70;
constexpr uint8_t kCommandMask = 0x0F;

enum TCommand : uint8_t {
  cmdPing = 0x1,
  cmdReadRegisters = 0x2,
  cmdWriteRegisters = 0x3,
  cmdResetBoard = 0x4,
  cmdInitBoard = 0x5,
  cmdCanInit = 0x6,
  cmdCanExit = 0x7,
  cmdBusOn = 0x8,
  cmdBusOnNoInit = 0x9,
  cmdBusOff = 0xA,
  cmdCanWrite = 0xB,
  cmdCanRead = 0xC,
  cmdSetBaudRate = 0xD,
  cmdText = 0xF,  // board to driver only: unsolicited text
};

// First payload byte of every reply.
enum TStatus : uint8_t {
  stOk = 0,
  stEmpty = 1,           // receive buffer empty
  stNoTxBuffer = 2,      // all transmit buffers busy
  stBadArgument = 3,     // buffer number, identifier, length, flags or baud-rate code
  stBadAddress = 4,      // address or count outside the register file
  stBadLength = 5,       // payload length wrong for the command
  stUnknownCommand = 6,
};

constexpr uint8_t MakeType(bool fromBoard, uint8_t sequence, uint8_t command) {
  return static_cast<uint8_t>((fromBoard ? kFromBoard : 0) | ((sequence & 7u) << 4) | (command & kCommandMask));
}
constexpr uint8_t CommandOf(uint8_t type) { return type & kCommandMask; }
constexpr uint8_t SequenceOf(uint8_t type) { return (type & kSequenceMask) >> 4; }
constexpr bool IsFromBoard(uint8_t type) { return (type & kFromBoard) != 0; }
constexpr uint8_t TextType() { return MakeType(true, 0, cmdText); }

// CRC-8, polynomial 0x07, initial value 0, no reflection, no final xor.
uint8_t Crc8(const uint8_t* data, size_t size, uint8_t crc = 0);

struct TFrame {
  uint8_t Type = 0;
  uint8_t Length = 0;
  std::array<uint8_t, kMaxPayload> Payload{};
  const uint8_t* data() const { return Payload.data(); }
};

// Writes one frame to `out` (room for size + kFrameOverhead bytes); returns the bytes
// written. size must not exceed kMaxPayload.
size_t EncodeFrame(uint8_t type, const uint8_t* payload, size_t size, uint8_t* out);
void AppendFrame(std::vector<uint8_t>& out, uint8_t type, const uint8_t* payload, size_t size);

// Streaming decoder. Bytes go in as they arrive; complete frames with a good checksum
// come out. Bytes before a sync byte are skipped; a header with an impossible length or
// a frame with a bad checksum counts as malformed, and the search for the next frame
// restarts one byte after its sync byte, so a good frame hidden inside a damaged one is
// still found.
struct TDecoderStats {
  uint64_t Frames = 0;
  uint64_t Malformed = 0;
  uint64_t SkippedBytes = 0;  // bytes outside any good frame (noise, remains of damaged frames)
};

class TFrameDecoder {
public:
  void Feed(const uint8_t* data, size_t size);
  // The next good frame, if one is complete.
  bool Next(TFrame& frame);
  // True while a frame has begun but is not complete (after Next returned false).
  bool Partial() const { return FPos < FBuffer.size(); }
  // The line went quiet in the middle of a frame: give it up (malformed) and search the
  // bytes after its sync byte again.
  void Expire();
  void Clear();
  const TDecoderStats& Stats() const { return FStats; }

private:
  void Compact();

  std::vector<uint8_t> FBuffer;
  size_t FPos = 0;
  TDecoderStats FStats;
};

// Payload helpers.
inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// A CAN frame as carried by cmdCanWrite and the reply of cmdCanRead:
// identifier (4 bytes, least significant first), then flags in bits 6-4 and the data
// length in bits 3-0 of one byte, then the data bytes (as many as the length says).
struct TCanFrame {
  uint32_t Id = 0;
  uint32_t Flags = 0;  // driver frame flags, bits 0-2
  uint32_t Length = 0;
  std::array<uint8_t, 8> Data{};
};
constexpr size_t kCanFrameHeader = 5;
// Returns the bytes written (kCanFrameHeader + length); length must be at most 8.
size_t EncodeCanFrame(const TCanFrame& frame, uint8_t* out);
// False when the bytes do not form exactly one frame (length above 8, size mismatch).
bool DecodeCanFrame(const uint8_t* data, size_t size, TCanFrame& frame);

// Baud-rate codes are the driver's (picBaudRateOfCode in pic18c658.h).
// Microseconds one byte (start, 8 data, stop bit) occupies the line at `rate` bit/s.
constexpr double ByteMicros(uint32_t rate) { return rate == 0 ? 0.0 : 10.0e6 / rate; }

}  // namespace Pic18Protocol
