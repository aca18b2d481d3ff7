/*
 * Implements the frame checksum, frame encoding, the streaming decoder and the CAN payload layout.
 * The decoder keeps the bytes it was fed in one buffer with a read position FPos. Next moves FPos
 * past noise, damaged frames and decoded frames; Feed first drops the consumed prefix and then
 * appends. Expire gives up an unfinished frame one byte at a time, and Clear discards everything
 * unread.
 */
#include "drivers/pic18c658/protocol.h"

#include <algorithm>
#include <cstring>

namespace Pic18Protocol {

namespace {

constexpr std::array<uint8_t, 256> MakeCrcTable() {
  std::array<uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    // Shifts MSB-first with polynomial 0x07. Bits above bit 7 never affect bit 7 or the lower
    // bits, and the cast trims them. For example, i = 1 reaches 0x80 after seven shifts, then
    // gives 0x07.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) : (crc << 1);
    table[i] = static_cast<uint8_t>(crc);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint8_t Crc8(const uint8_t* data, size_t size, uint8_t crc) {
  // Each byte indexes the table with the running crc XOR the byte. Passing an earlier result as
  // `crc` continues the checksum over data split into parts.
  for (size_t i = 0; i < size; ++i) crc = kCrcTable[crc ^ data[i]];
  return crc;
}

size_t EncodeFrame(uint8_t type, const uint8_t* payload, size_t size, uint8_t* out) {
  out[0] = kSync;
  out[1] = static_cast<uint8_t>(size);
  out[2] = type;
  if (size > 0) std::memcpy(out + 3, payload, size);
  // The CRC starts after the sync byte and covers size + 2 bytes, which are LEN, TYPE and the
  // payload. An empty payload gives four bytes: A5 00 TYPE CRC.
  out[3 + size] = Crc8(out + 1, size + 2);
  return size + kFrameOverhead;
}

void AppendFrame(std::vector<uint8_t>& out, uint8_t type, const uint8_t* payload, size_t size) {
  const size_t start = out.size();
  out.resize(start + size + kFrameOverhead);
  EncodeFrame(type, payload, size, out.data() + start);
}

void TFrameDecoder::Feed(const uint8_t* data, size_t size) {
  Compact();
  // Compacting first keeps the buffer holding only undecoded bytes, so it does not grow with every
  // frame read.
  FBuffer.insert(FBuffer.end(), data, data + size);
}

bool TFrameDecoder::Next(TFrame& frame) {
  for (;;) {
    // Hunt for a sync byte.
    const auto begin = FBuffer.begin() + static_cast<std::ptrdiff_t>(FPos);
    const auto sync = std::find(begin, FBuffer.end(), kSync);
    FStats.SkippedBytes += static_cast<uint64_t>(sync - begin);
    FPos = static_cast<size_t>(sync - FBuffer.begin());
    const size_t available = FBuffer.size() - FPos;
    // At least the sync byte and LEN are needed to know how long the frame is.
    if (available < 2) return false;

    const size_t length = FBuffer[FPos + 1];
    // An impossible LEN means this sync byte was noise. Stepping just one byte past it lets a real
    // frame that starts inside still be found.
    if (length > kMaxPayload) {
      ++FStats.Malformed;
      ++FStats.SkippedBytes;
      ++FPos;
      continue;
    }
    // For an incomplete frame, FPos stays on its sync byte, so Partial() is true and Expire can
    // give it up.
    if (available < length + kFrameOverhead) return false;

    const uint8_t* p = FBuffer.data() + FPos;
    const uint8_t type = p[2];
    // A checksum mismatch or a command nibble of 0 is treated like a bad length: it counts as
    // malformed and the search moves on by one byte.
    if (Crc8(p + 1, length + 2) != p[3 + length] || CommandOf(type) == 0) {
      ++FStats.Malformed;
      ++FStats.SkippedBytes;
      ++FPos;
      continue;
    }
    frame.Type = type;
    frame.Length = static_cast<uint8_t>(length);
    if (length > 0) std::memcpy(frame.Payload.data(), p + 3, length);
    FPos += length + kFrameOverhead;
    ++FStats.Frames;
    return true;
  }
}

void TFrameDecoder::Expire() {
  if (FPos >= FBuffer.size()) return;
  // Next() left FPos on the sync byte of the unfinished frame.
  ++FStats.Malformed;
  ++FStats.SkippedBytes;
  // Only the sync byte is skipped; the next call to Next searches again through the bytes after
  // it.
  ++FPos;
}

void TFrameDecoder::Clear() {
  // Everything not yet read counts as skipped.
  FStats.SkippedBytes += FBuffer.size() - FPos;
  FBuffer.clear();
  FPos = 0;
}

void TFrameDecoder::Compact() {
  if (FPos == 0) return;
  if (FPos >= FBuffer.size()) {
    FBuffer.clear();
  } else {
    FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(FPos));
  }
  FPos = 0;
}

size_t EncodeCanFrame(const TCanFrame& frame, uint8_t* out) {
  // The length is clamped to 8 so the copy never reads past Data. Flags are cut to three bits at
  // bits 6-4 and bit 7 stays 0; for example, flags 2 with length 4 gives 0x24.
  const uint32_t length = std::min<uint32_t>(frame.Length, 8);
  PutU32(out, frame.Id);
  out[4] = static_cast<uint8_t>(((frame.Flags & 7u) << 4) | length);
  std::memcpy(out + kCanFrameHeader, frame.Data.data(), length);
  return kCanFrameHeader + length;
}

bool DecodeCanFrame(const uint8_t* data, size_t size, TCanFrame& frame) {
  if (size < kCanFrameHeader) return false;
  const uint32_t length = data[4] & 0x0Fu;
  // The length nibble can reach 15, so values above 8 are rejected, as are a set bit 7 and any
  // size other than header + length.
  if (length > 8 || (data[4] & 0x80u) != 0 || size != kCanFrameHeader + length) return false;
  frame.Id = GetU32(data);
  frame.Flags = (data[4] >> 4) & 7u;
  frame.Length = length;
  // Zeroing first leaves every byte beyond the length at 0.
  frame.Data.fill(0);
  std::memcpy(frame.Data.data(), data + kCanFrameHeader, length);
  return true;
}

}  // namespace Pic18Protocol
