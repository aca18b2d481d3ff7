// The board's side of the serial protocol on arbitrary line bytes: decoding, carrying out
// whatever requests turn up on the simulated board, and answering. Whatever the input,
// the board's output must be nothing but well-formed frames, one reply per request, and
// the only frames of the text TYPE must be the text the board itself sent: a reply that
// looked like text would be taken for board text by the driver.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "drivers/pic18c658/protocol.h"
#include "sim/board/board_endpoint.h"
#include "sim/board/sim_board.h"

using namespace Pic18Protocol;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  BoardSim::TSimBoard board;
  TBoardEndpoint endpoint(board, 38400);
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  std::vector<uint8_t> out;
  std::vector<uint8_t> textFrames;
  std::string textSent;
  const size_t piece = 1 + data[0] % 31;
  uint64_t steps = 0;
  for (size_t pos = 1; pos < size; pos += piece) {
    const size_t n = pos + piece <= size ? piece : size - pos;
    endpoint.Receive(data + pos, n);
    while (endpoint.Step(now, out)) ++steps;
    if (endpoint.PendingRate() != 0) endpoint.ApplyPendingRate();
    now += std::chrono::milliseconds(data[pos] % 8);
    endpoint.Advance(now);
    textFrames.clear();
    endpoint.CollectText(textFrames);
    TFrameDecoder textDecoder;
    textDecoder.Feed(textFrames.data(), textFrames.size());
    for (TFrame text; textDecoder.Next(text);)
      textSent.append(text.Payload.begin(), text.Payload.begin() + text.Length);
    out.insert(out.end(), textFrames.begin(), textFrames.end());
    if (data[pos] & 0x40) endpoint.Expire();
  }

  TFrameDecoder decoder;
  decoder.Feed(out.data(), out.size());
  TFrame frame;
  uint64_t replies = 0;
  std::string textSeen;
  while (decoder.Next(frame)) {
    Require(IsFromBoard(frame.Type));
    if (CommandOf(frame.Type) == cmdText) {
      Require(frame.Type == TextType() && frame.Length >= 1 && frame.Length <= kMaxTextChunk);
      textSeen.append(frame.Payload.begin(), frame.Payload.begin() + frame.Length);
      continue;
    }
    Require(frame.Length >= 1 && frame.Payload[0] <= stUnknownCommand);
    ++replies;
  }
  Require(decoder.Stats().Malformed == 0 && decoder.Stats().SkippedBytes == 0 && !decoder.Partial());
  Require(replies == steps);
  Require(textSeen == textSent);
  return 0;
}
