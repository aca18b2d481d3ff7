/*
 * Turns decoded request frames into reply frames for a board model. Step takes the next request
 * from the frame decoder and answers a retransmission from the stored last reply. Otherwise it
 * advances the model to the request's time and lets Execute build a reply whose first payload byte
 * is a status. A baud-rate change is only recorded as pending, and the caller applies it with
 * ApplyPendingRate once that reply has left. CollectText splits the model's unsolicited text into
 * text frames.
 */
#include "sim/board/board_endpoint.h"

#include <algorithm>

namespace Pic18Protocol {

namespace {

// A retransmission arrives within the driver's call bound; the window is generous so a
// retransmission is never carried out twice, and short enough that a driver reopening
// the port later cannot be mistaken for one.
std::chrono::microseconds DuplicateWindow(uint32_t rate, size_t bytes) {
  // The window is one second plus four times the line time of the stored request and reply, using
  // the per-byte time that ByteMicros gives.
  const double wire = ByteMicros(rate) * static_cast<double>(bytes);
  return std::chrono::microseconds(1'000'000 + static_cast<int64_t>(4 * wire));
}

}  // namespace

TBoardEndpoint::TBoardEndpoint(BoardSim::IBoardModel& model, uint32_t lineRate) : FModel(model), FLineRate(lineRate) {}

void TBoardEndpoint::ApplyPendingRate() {
  // The pending rate is cleared in either case, so a second call changes nothing.
  if (FPendingRate != 0) FLineRate = FPendingRate;
  FPendingRate = 0;
}

TEndpointStats TBoardEndpoint::Stats() const {
  TEndpointStats stats = FStats;
  stats.Decoder = FDecoder.Stats();
  return stats;
}

bool TBoardEndpoint::Step(TClock::time_point now, std::vector<uint8_t>& out) {
  TFrame frame;
  // Frames with bit 7 set are the board's own, echoed. A TEXT frame travels only from the
  // board: a reply to one would carry the text TYPE and be taken for board text, so the
  // driver never sends it and one arriving is line noise that passed the CRC, left
  // unanswered like any damaged request.
  for (;;) {
    if (!FDecoder.Next(frame)) return false;
    if (!IsFromBoard(frame.Type) && CommandOf(frame.Type) != cmdText) break;
    ++FStats.Ignored;
  }

  // The request's identity is its TYPE (with the sequence number) and payload.
  const size_t keySize = 1u + frame.Length;
  // The size check makes std::equal compare exactly frame.Length payload bytes. The elapsed time
  // counts from the last answer, and each replay refreshes it, so a series of retransmissions that
  // each fall inside the window keeps matching.
  const bool duplicate = !FLastRequest.empty() && FLastRequest.size() == keySize &&
                         FLastRequest[0] == frame.Type &&
                         std::equal(FLastRequest.begin() + 1, FLastRequest.end(), frame.Payload.begin()) &&
                         now - FLastTime <= DuplicateWindow(FLineRate, FLastRequest.size() + FLastReply.size());
  if (duplicate) {
    ++FStats.Duplicates;
    FLastTime = now;
    out.insert(out.end(), FLastReply.begin(), FLastReply.end());
    return true;
  }

  // Only a new request advances the model. A replay leaves the model's state and time untouched.
  FModel.Advance(now);
  FLastReply.clear();
  Execute(frame, FLastReply);
  FLastRequest.assign(1, frame.Type);
  FLastRequest.insert(FLastRequest.end(), frame.Payload.begin(), frame.Payload.begin() + frame.Length);
  FLastTime = now;
  ++FStats.Requests;
  out.insert(out.end(), FLastReply.begin(), FLastReply.end());
  return true;
}

void TBoardEndpoint::Execute(const TFrame& request, std::vector<uint8_t>& reply) {
  std::array<uint8_t, kMaxPayload> payload{};
  // Size 1 is a status-only reply. Every failing path leaves it there, and only a successful
  // command that returns data sets a larger size.
  size_t size = 1;
  uint8_t& status = payload[0];
  status = stOk;
  const uint8_t* in = request.Payload.data();
  const size_t length = request.Length;
  const auto expect = [&](size_t wanted) {
    if (length == wanted) return true;
    status = stBadLength;
    return false;
  };

  switch (CommandOf(request.Type)) {
    case cmdPing:
      if (expect(0)) {
        payload[1] = kProtocolVersion;
        // Reports the rate the line runs at now, not a pending one. Five bytes follow the status.
        PutU32(&payload[2], FLineRate);
        size = 6;
      }
      break;
    case cmdReadRegisters: {
      if (!expect(2)) break;
      const uint32_t address = in[0];
      const uint32_t count = in[1];
      // Address and count are single bytes widened to 32 bits, so their sum cannot overflow.
      if (count == 0 || count > kMaxBlock) {
        status = stBadLength;
      } else if (address + count > kRegisterFileSize || !FModel.ReadRegisters(address, &payload[1], count)) {
        status = stBadAddress;
      } else {
        size = 1 + count;
      }
      break;
    }
    case cmdWriteRegisters: {
      if (length < 2) {
        status = stBadLength;
        break;
      }
      const uint32_t address = in[0];
      const uint32_t count = static_cast<uint32_t>(length - 1);
      if (count > kMaxBlock) {
        status = stBadLength;
      } else if (address + count > kRegisterFileSize || !FModel.WriteRegisters(address, in + 1, count)) {
        status = stBadAddress;
      }
      break;
    }
    case cmdResetBoard:
      if (expect(0)) FModel.ResetBoard();
      break;
    case cmdInitBoard:
      if (expect(0)) FModel.InitBoard();
      break;
    case cmdCanInit:
      if (expect(0)) FModel.CanInit();
      break;
    case cmdCanExit:
      if (expect(0)) FModel.CanExit();
      break;
    case cmdBusOn:
      if (expect(0)) FModel.BusOn();
      break;
    case cmdBusOnNoInit:
      if (expect(0)) FModel.BusOnNoInit();
      break;
    case cmdBusOff:
      if (expect(0)) FModel.BusOff();
      break;
    case cmdCanWrite: {
      TCanFrame frame;
      if (!DecodeCanFrame(in, length, frame)) {
        status = stBadLength;
        break;
      }
      const int result = FModel.CanWrite(frame.Id, frame.Flags, frame.Length, frame.Data.data());
      // Any model result other than 0 and -2, including -3, becomes stBadArgument.
      status = result == 0 ? stOk : result == -2 ? stNoTxBuffer : stBadArgument;
      break;
    }
    case cmdCanRead: {
      if (!expect(1)) break;
      TCanFrame frame;
      uint32_t id = 0, flags = 0, dlc = 0;
      const int result = FModel.CanReqRead(in[0], id, flags, dlc, frame.Data.data());
      if (result == 0) {
        frame.Id = id;
        frame.Flags = flags;
        // The length is clamped to 8 so the encoded frame never reads past the eight data bytes.
        frame.Length = std::min<uint32_t>(dlc, 8);
        size = 1 + EncodeCanFrame(frame, &payload[1]);
      } else {
        // -1 means no frame is waiting. It becomes stEmpty, which is not counted as a refusal.
        status = result == -1 ? stEmpty : stBadArgument;
      }
      break;
    }
    case cmdSetBaudRate:
      if (!expect(1)) break;
      // A code that maps to 0 is unknown. The rate is not switched here because the reply must
      // still leave at the old rate.
      if (picBaudRateOfCode(in[0]) == 0 || (FMaxLineRate != 0 && picBaudRateOfCode(in[0]) > FMaxLineRate)) {
        status = stBadArgument;
      } else {
        FPendingRate = picBaudRateOfCode(in[0]);
      }
      break;
    default:
      status = stUnknownCommand;
      break;
  }
  if (status != stOk && status != stEmpty) ++FStats.Refused;
  // The reply keeps the request's TYPE, sequence number included, and adds the board bit, so the
  // driver can pair the reply with its request.
  AppendFrame(reply, static_cast<uint8_t>(request.Type | kFromBoard), payload.data(), size);
}

void TBoardEndpoint::CollectText(std::vector<uint8_t>& out) {
  const std::string text = FModel.TakeUnsolicitedText();
  // Each frame carries at most kMaxTextChunk bytes. A text one byte longer than two chunks gives
  // three frames, the last holding one byte, and an empty text gives none.
  for (size_t pos = 0; pos < text.size(); pos += kMaxTextChunk) {
    const size_t n = std::min(kMaxTextChunk, text.size() - pos);
    AppendFrame(out, TextType(), reinterpret_cast<const uint8_t*>(text.data() + pos), n);
  }
}

}  // namespace Pic18Protocol
