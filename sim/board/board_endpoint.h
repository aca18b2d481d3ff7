// The board's end of the serial protocol: decodes requests from the line, carries them
// out on a board model and produces the reply frames, plus the frames that carry the
// board's unsolicited text. No I/O and no threads: the board server feeds it bytes and
// sends what it produces; the fuzz target drives it directly.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/pic18c658/protocol.h"
#include "sim/board/board_model.h"

namespace Pic18Protocol {

struct TEndpointStats {
  uint64_t Requests = 0;    // requests carried out
  uint64_t Duplicates = 0;  // retransmitted requests answered from the last reply
  uint64_t Refused = 0;     // requests answered with a status other than stOk/stEmpty
  uint64_t Ignored = 0;     // well-formed frames that are not requests (echoes, text towards the board)
  TDecoderStats Decoder;
};

class TBoardEndpoint {
public:
  using TClock = std::chrono::steady_clock;

  // The model must outlive the endpoint. lineRate is the rate the board's line starts at.
  TBoardEndpoint(BoardSim::IBoardModel& model, uint32_t lineRate);

  // Bytes as received from the line.
  void Receive(const uint8_t* data, size_t size) { FDecoder.Feed(data, size); }
  // Carries out the next complete request, if any, appending its reply to `out`.
  // Returns false when no complete request is waiting.
  bool Step(TClock::time_point now, std::vector<uint8_t>& out);
  // The line went quiet in the middle of a frame.
  void Expire() { FDecoder.Expire(); }
  bool Partial() const { return FDecoder.Partial(); }

  // Moves the model's unsolicited text into text frames (at most kMaxTextChunk bytes each).
  void CollectText(std::vector<uint8_t>& out);
  void Advance(TClock::time_point now) { FModel.Advance(now); }

  uint32_t LineRate() const { return FLineRate; }
  // The fastest rate the board's UART can run at; faster baud-rate codes are refused.
  // 0: no limit.
  void SetMaxLineRate(uint32_t rate) { FMaxLineRate = rate; }
  // A rate accepted by cmdSetBaudRate whose reply is the last thing in the output: the
  // line switches to it once that reply has left. 0 when nothing is pending.
  uint32_t PendingRate() const { return FPendingRate; }
  void ApplyPendingRate();

  TEndpointStats Stats() const;

private:
  void Execute(const TFrame& request, std::vector<uint8_t>& reply);

  BoardSim::IBoardModel& FModel;
  TFrameDecoder FDecoder;
  uint32_t FLineRate;
  uint32_t FPendingRate = 0;
  uint32_t FMaxLineRate = 0;
  TEndpointStats FStats;

  // The last request and its reply, to answer a retransmission without doing the work twice.
  std::vector<uint8_t> FLastRequest;
  std::vector<uint8_t> FLastReply;
  TClock::time_point FLastTime{};
};

}  // namespace Pic18Protocol
