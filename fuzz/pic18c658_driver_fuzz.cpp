// The driver's side of the serial protocol on arbitrary line bytes: the frame decoder,
// fed in pieces of arbitrary size with the line going quiet in between, and the reading
// of every reply the driver takes apart. Whatever comes out must be a well-formed frame:
// encoding it again gives bytes that decode to the same frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "drivers/pic18c658/protocol.h"

using namespace Pic18Protocol;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckFrame(const TFrame& frame) {
  Require(frame.Length <= kMaxPayload);
  Require(CommandOf(frame.Type) != 0);
  uint8_t bytes[kMaxFrame];
  const size_t n = EncodeFrame(frame.Type, frame.Payload.data(), frame.Length, bytes);
  TFrameDecoder again;
  again.Feed(bytes, n);
  TFrame copy;
  Require(again.Next(copy));
  Require(copy.Type == frame.Type && copy.Length == frame.Length &&
          std::memcmp(copy.Payload.data(), frame.Payload.data(), frame.Length) == 0);

  // What the driver reads out of replies.
  if (!IsFromBoard(frame.Type) || CommandOf(frame.Type) == cmdText || frame.Length == 0) return;
  if (CommandOf(frame.Type) == cmdCanRead && frame.Payload[0] == stOk) {
    TCanFrame can;
    if (DecodeCanFrame(&frame.Payload[1], frame.Length - 1u, can)) {
      Require(can.Length <= 8 && can.Flags <= 7);
      uint8_t encoded[kCanFrameHeader + 8];
      Require(EncodeCanFrame(can, encoded) == frame.Length - 1u);
      Require(std::memcmp(encoded, &frame.Payload[1], frame.Length - 1u) == 0);
    }
  }
  if (CommandOf(frame.Type) == cmdPing && frame.Length == 6) (void)GetU32(&frame.Payload[2]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets the piece size and where the line goes quiet.
  const size_t piece = 1 + data[0] % 23;
  const bool quietBetweenPieces = (data[0] & 0x80) != 0;
  TFrameDecoder decoder;
  TFrame frame;
  uint64_t frames = 0;
  for (size_t pos = 1; pos < size; pos += piece) {
    const size_t n = pos + piece <= size ? piece : size - pos;
    decoder.Feed(data + pos, n);
    while (decoder.Next(frame)) {
      CheckFrame(frame);
      ++frames;
    }
    if (quietBetweenPieces) decoder.Expire();
  }
  decoder.Expire();
  while (decoder.Next(frame)) {
    CheckFrame(frame);
    ++frames;
  }
  Require(decoder.Stats().Frames == frames);
  // Every byte is either in a frame handed out or counted as skipped, or still waiting.
  Require(decoder.Stats().SkippedBytes <= size);
  return 0;
}
