/*
 * A host-side driver talks to a board over a serial line in numbered request and answer frames.
 * Each call goes through Transact, which keeps at most one open request in FOpen, sends it, and
 * sends the same bytes again when an attempt's time runs out. Await and Pump move incoming bytes
 * into FDecoder. TakeFrames then sorts the decoded frames into the awaited answer, board text,
 * echoes and stale replies. A call that returns rPending leaves its request open, and repeating
 * the identical call waits on it again instead of sending a new request. The port must be opened
 * through SetSerialPort or OpenDevice first.
 */
#include "drivers/pic18c658/driver.h"

#include <algorithm>
#include <cstring>

#include "drivers/pic18c658/port_mapping.h"

namespace Pic18Driver {

using namespace Pic18Protocol;

namespace {

// Two payload bytes, the start address and the count, plus framing; these are used only to size
// call deadlines.
constexpr size_t kReadRequestBytes = kFrameOverhead + 2;
constexpr size_t kStatusReplyBytes = kFrameOverhead + 1;
// Status byte, version byte and a four-byte line rate, matching the reads in Ping.
constexpr size_t kPingReplyPayload = 6;
// Calls of one exchange may answer rPending under a wait limit.
constexpr bool kMayPend = true;

}  // namespace

// Any status byte not listed here, including unknown ones, becomes rRefused.
int32_t ResultOfStatus(uint8_t status) {
  switch (status) {
    case stOk: return rOk;
    case stEmpty: return rNoFrame;
    case stNoTxBuffer: return rNoTxBuffer;
    case stBadArgument: return rBadArgument;
    case stBadAddress: return rBadAddress;
    default: return rRefused;
  }
}

// Decoder counters are copied into FStats on each call, so the returned reference is current only
// as of that call.
const TLinkStats& TPicDriver::Stats() const {
  FStats.Decoder = FDecoder.Stats();
  return FStats;
}

// Ten bit times per byte at rate bit/s; at 115200 this is 10e9/115200 ≈ 86806 ns. With no port or
// a zero rate it is zero, so deadlines fall back to kCallBound and attempt times to their 15 ms
// margin.
TClock::duration TPicDriver::ByteTime() const {
  const uint32_t rate = FPort ? FPort->Rate() : 0;
  return std::chrono::nanoseconds(rate == 0 ? 0 : 10'000'000'000LL / rate);
}

// Takes twice the wire time plus 50 ms, but never less than kCallBound; 1000 bytes at 115200 give
// 2·86.8 ms + 50 ms ≈ 224 ms.
TClock::time_point TPicDriver::CallDeadline(size_t lineBytes) const {
  const TClock::duration wire = ByteTime() * static_cast<int64_t>(lineBytes);
  return TClock::now() + std::max<TClock::duration>(kCallBound, 2 * wire + std::chrono::milliseconds(50));
}

int32_t TPicDriver::SetSerialPort(int32_t port, int32_t baudCode) {
  // Closes the port before checking anything, so a failed call still leaves the driver closed.
  CloseSerialPort();
  if (picBaudRateOfCode(baudCode) == 0) {
    FLastError = "baud-rate code out of range";
    return rBadArgument;
  }
  const std::string device = DeviceForPort(port);
  if (device.empty()) {
    FLastError = "serial port " + std::to_string(port) + " has no device";
    return rNoPort;
  }
  return OpenDevice(device, baudCode);
}

int32_t TPicDriver::OpenDevice(const std::string& device, int32_t baudCode) {
  CloseSerialPort();
  const uint32_t rate = picBaudRateOfCode(baudCode);
  if (rate == 0) {
    FLastError = "baud-rate code out of range";
    return rBadArgument;
  }
  FPort = TSerialPort::Open(device, rate, FLastError);
  if (!FPort) return rNoPort;
  FDecoder.Clear();
  FLastError.clear();
  // Start where an earlier session cannot have left the board: the board takes a request
  // identical to its previous one for a retransmission. A ping, sent without waiting for
  // its answer, makes it forget that previous request.
  FSequence = static_cast<uint8_t>(TClock::now().time_since_epoch().count() & 7);
  uint8_t frame[kFrameOverhead];
  const size_t n = EncodeFrame(MakeType(false, FSequence, cmdPing), nullptr, 0, frame);
  // Recorded so that TakeFrames can drop this ping's answer once instead of counting it as stale.
  FAnnounceReply = MakeType(true, FSequence, cmdPing);
  FSequence = (FSequence + 1) & 7;
  // A write timeout is ignored here, and only a lost device makes the open fail.
  if (FPort->Write(frame, n, TClock::now() + std::chrono::milliseconds(20)) == TSerialPort::EIo::Lost) PortLost();
  return FPort ? rOk : rNoPort;
}

// Text already kept in FText is not cleared, so ReadSerGar still returns it after the close.
int32_t TPicDriver::CloseSerialPort() {
  FPort.reset();
  FOpen.reset();
  FDecoder.Clear();
  return rOk;
}

int32_t TPicDriver::CheckSerialPort() {
  if (!FPort) return rNoPort;
  if (!FPort->Usable()) {
    PortLost();
    return rNoPort;
  }
  return rOk;
}

// Until a port is opened again, calls that need the port return rNoPort.
void TPicDriver::PortLost() {
  FLastError = "the device has gone away";
  FPort.reset();
  FOpen.reset();
}

int32_t TPicDriver::SetSerialBaudRate(int32_t baudCode) {
  const uint32_t rate = picBaudRateOfCode(baudCode);
  if (rate == 0) return rBadArgument;
  if (!FPort) return rNoPort;
  if (!FPort->CanRunAt(rate)) {
    FLastError = "the line cannot run at " + std::to_string(rate) + " bit/s";
    return rBadArgument;
  }
  const uint32_t oldRate = FPort->Rate();
  const uint8_t code = static_cast<uint8_t>(baudCode);
  TFrame reply;
  const int32_t sent =
      Transact(cmdSetBaudRate, &code, 1, 1, CallDeadline(kFrameOverhead + 1 + kStatusReplyBytes), reply);
  // Transact may have called PortLost.
  if (!FPort) return rNoAnswer;
  // An explicit refusal means the board did not switch, so the old rate stays.
  if (sent == rOk && reply.Payload[0] != stOk) return ResultOfStatus(reply.Payload[0]);
  // The board switches once its answer has left; follow it and make sure it hears us.
  // Without an answer the board may still have switched, its answer lost on the way.
  if (!FPort->SetRate(rate)) return rRefused;
  uint32_t boardRate = 0;
  // The ping goes out at the new rate, and the board must also report that same rate.
  if (Ping(nullptr, &boardRate) == rOk && boardRate == rate) return rOk;
  // With no answer to the switch request and no answer at the new rate, the board is taken to be
  // still at the old rate. After an explicit stOk the new rate is kept.
  if (sent != rOk && FPort) FPort->SetRate(oldRate);
  return rNoAnswer;
}

int32_t TPicDriver::Ping(uint8_t* version, uint32_t* lineRate) {
  TFrame reply;
  const int32_t r = Transact(cmdPing, nullptr, 0, kPingReplyPayload,
                             CallDeadline(kFrameOverhead + kFrameOverhead + kPingReplyPayload), reply);
  if (r != rOk) return r;
  // Status is checked before length, so a short error reply still yields the board's own status.
  if (reply.Payload[0] != stOk) return ResultOfStatus(reply.Payload[0]);
  if (reply.Length != kPingReplyPayload) return rRefused;
  if (version) *version = reply.Payload[1];
  if (lineRate) *lineRate = GetU32(&reply.Payload[2]);
  return rOk;
}

int32_t TPicDriver::Simple(uint8_t command) {
  TFrame reply;
  const int32_t r =
      Transact(command, nullptr, 0, 1, CallDeadline(kFrameOverhead + kStatusReplyBytes), reply, kMayPend);
  return r == rOk ? ResultOfStatus(reply.Payload[0]) : r;
}

int32_t TPicDriver::ReadRegister(int32_t address, uint8_t* data, int32_t count) {
  if (data == nullptr) return rBadArgument;
  // The sum is formed in 64 bits so that a large address plus count cannot overflow past the
  // check.
  if (address < 0 || count <= 0 || static_cast<int64_t>(address) + count > kRegisterFileSize) return rBadAddress;
  if (!FPort) return rNoPort;
  // Rounds up, so count = 2·kMaxBlock + 1 takes three chunks, all sharing one deadline.
  const size_t chunks = (static_cast<size_t>(count) + kMaxBlock - 1) / kMaxBlock;
  const auto deadline = CallDeadline(chunks * (kReadRequestBytes + kStatusReplyBytes) + static_cast<size_t>(count));
  for (int32_t done = 0; done < count;) {
    const uint32_t n = std::min<uint32_t>(kMaxBlock, static_cast<uint32_t>(count - done));
    const uint8_t request[2] = {static_cast<uint8_t>(address + done), static_cast<uint8_t>(n)};
    TFrame reply;
    // Pending is allowed only for a single chunk. A repeated call resends the first chunk's
    // request, which would not match an open later chunk.
    const int32_t r = Transact(cmdReadRegisters, request, 2, 1 + n, deadline, reply, chunks == 1);
    if (r != rOk) return r;
    if (reply.Payload[0] != stOk) return ResultOfStatus(reply.Payload[0]);
    // Anything other than exactly the requested bytes after the status is refused.
    if (reply.Length != 1 + n) return rRefused;
    std::memcpy(data + done, &reply.Payload[1], n);
    done += static_cast<int32_t>(n);
  }
  return rOk;
}

int32_t TPicDriver::WriteRegister(int32_t address, const uint8_t* data, int32_t count) {
  if (data == nullptr) return rBadArgument;
  if (address < 0 || count <= 0 || static_cast<int64_t>(address) + count > kRegisterFileSize) return rBadAddress;
  if (!FPort) return rNoPort;
  const size_t chunks = (static_cast<size_t>(count) + kMaxBlock - 1) / kMaxBlock;
  // Each chunk budgets framing, the address byte and a status reply, and the data bytes are added
  // once.
  const auto deadline = CallDeadline(chunks * (kFrameOverhead + 1 + kStatusReplyBytes) + static_cast<size_t>(count));
  for (int32_t done = 0; done < count;) {
    const uint32_t n = std::min<uint32_t>(kMaxBlock, static_cast<uint32_t>(count - done));
    uint8_t request[kMaxPayload];
    request[0] = static_cast<uint8_t>(address + done);
    std::memcpy(request + 1, data + done, n);
    TFrame reply;
    const int32_t r = Transact(cmdWriteRegisters, request, 1 + n, 1, deadline, reply, chunks == 1);
    if (r != rOk) return r;
    if (reply.Payload[0] != stOk) return ResultOfStatus(reply.Payload[0]);
    done += static_cast<int32_t>(n);
  }
  return rOk;
}

int32_t TPicDriver::CanWrite(int32_t channel, int32_t id, int32_t flags, int32_t length, const uint8_t* data) {
  // Only the remote and extended flags mean something on a frame to send.
  const uint32_t sendFlags = static_cast<uint32_t>(flags) & 3u;
  // A remote frame carries a length but no data.
  const bool needsData = length > 0 && (sendFlags & 1u) == 0;
  if (channel != 0 || length < 0 || length > 8 || (needsData && data == nullptr) || id < 0) return rBadArgument;
  // Extended identifiers take 29 bits and standard ones 11, so 0x800 passes only with bit 1 set.
  const uint32_t maxId = (sendFlags & 2u) ? 0x1FFFFFFFu : 0x7FFu;
  if (static_cast<uint32_t>(id) > maxId) return rBadArgument;
  if (!FPort) return rNoPort;
  TCanFrame frame;
  frame.Id = static_cast<uint32_t>(id);
  frame.Flags = sendFlags;
  frame.Length = static_cast<uint32_t>(length);
  if (length > 0 && data != nullptr) std::memcpy(frame.Data.data(), data, static_cast<size_t>(length));
  uint8_t payload[kCanFrameHeader + 8];
  const size_t size = EncodeCanFrame(frame, payload);
  TFrame reply;
  const int32_t r =
      Transact(cmdCanWrite, payload, size, 1, CallDeadline(kFrameOverhead + size + kStatusReplyBytes), reply, kMayPend);
  return r == rOk ? ResultOfStatus(reply.Payload[0]) : r;
}

int32_t TPicDriver::CanReqRead(int32_t buffer, int32_t* id, int32_t* flags, int32_t* length, uint8_t* data) {
  // The board offers receive buffers 0 and 1 only.
  if ((buffer != 0 && buffer != 1) || id == nullptr || flags == nullptr || length == nullptr || data == nullptr) {
    return rBadArgument;
  }
  if (!FPort) return rNoPort;
  const uint8_t request = static_cast<uint8_t>(buffer);
  constexpr size_t kMaxReply = 1 + kCanFrameHeader + 8;
  TFrame reply;
  const int32_t r = Transact(cmdCanRead, &request, 1, kMaxReply,
                             CallDeadline(kFrameOverhead + 1 + kFrameOverhead + kMaxReply), reply, kMayPend);
  if (r != rOk) return r;
  if (reply.Payload[0] != stOk) return ResultOfStatus(reply.Payload[0]);
  TCanFrame frame;
  if (!DecodeCanFrame(&reply.Payload[1], reply.Length - 1u, frame)) return rRefused;
  *id = static_cast<int32_t>(frame.Id);
  *flags = static_cast<int32_t>(frame.Flags);
  *length = static_cast<int32_t>(frame.Length);
  // All eight data bytes are copied whatever the frame length, so data must have room for eight.
  std::memcpy(data, frame.Data.data(), 8);
  return rOk;
}

int32_t TPicDriver::ReadSerGar(char* buffer, int32_t* count) {
  if (buffer == nullptr || count == nullptr) return rBadArgument;
  // Reads only what has already arrived, without waiting. An answer to an open request that comes
  // now is stored in FOpen for a later identical call.
  if (FPort) {
    TFrame unused;
    if (!Pump()) PortLost();
    TakeFrames(0, unused);
  }
  // One byte is left for the NUL, and text beyond that stays for the next call.
  const size_t n = std::min(FText.size(), static_cast<size_t>(kTextBufferSize - 1));
  std::memcpy(buffer, FText.data(), n);
  buffer[n] = '\0';
  FText.erase(0, n);
  *count = static_cast<int32_t>(n);
  return rOk;
}

int32_t TPicDriver::SetWaitLimit(int32_t milliseconds) {
  if (milliseconds < 0) return rBadArgument;
  // Zero turns the wait limit off, since Transact applies it only when it is positive.
  FWaitLimit = std::chrono::milliseconds(milliseconds);
  return rOk;
}

int32_t TPicDriver::Transact(uint8_t command, const uint8_t* payload, size_t size, size_t maxReplyPayload,
                             TClock::time_point deadline, TFrame& reply, bool mayPend) {
  if (!FPort) return rNoPort;
  // A repeat of the open request, with the same command and the same payload bytes, resumes
  // waiting without a new sequence number or send. The deadline it brings is ignored in favour of
  // the first one.
  const bool same = FOpen && FOpen->Command == command && FOpen->Payload.size() == size &&
                    (size == 0 || std::memcmp(FOpen->Payload.data(), payload, size) == 0);
  if (!same) {
    // A request given up on: its late answer is counted as stale when it comes.
    FOpen.reset();
    TOpenRequest& open = FOpen.emplace();
    const uint8_t type = MakeType(false, FSequence, command);
    FSequence = (FSequence + 1) & 7;
    open.Command = command;
    open.Payload.assign(payload, payload + size);
    open.FrameSize = EncodeFrame(type, payload, size, open.Frame.data());
    open.ReplyType = static_cast<uint8_t>(type | kFromBoard);
    open.Deadline = deadline;
    // The same bytes go out again when the reply takes twice the exchange's line time and a
    // margin; the board answers a repeat without doing the work twice.
    open.AttemptTime = 2 * ByteTime() * static_cast<int64_t>(open.FrameSize + maxReplyPayload + kFrameOverhead) +
                       std::chrono::milliseconds(15);
    ++FStats.Requests;
    if (!Send()) return rNoAnswer;
  }
  // Counted from this call's start, so each resumed call may wait a full limit again.
  const TClock::time_point limitEnd =
      mayPend && FWaitLimit > TClock::duration::zero() ? TClock::now() + FWaitLimit : TClock::time_point::max();

  // Whatever else arrives meanwhile (text, late answers to requests given up on) is sorted
  // out while waiting.
  for (;;) {
    const EWait got = Await(FOpen->ReplyType, FOpen->AttemptEnd, FOpen->Deadline, limitEnd, reply);
    switch (got) {
      case EWait::Reply:
        FOpen.reset();
        return rOk;
      case EWait::Limit:
        // The request stays open for an identical later call.
        return rPending;
      case EWait::Lost:
        PortLost();
        return rNoAnswer;
      case EWait::Timeout:
        ++FStats.Timeouts;
        FOpen.reset();
        return rNoAnswer;
      case EWait::AttemptOver:
        ++FStats.Retransmissions;
        if (!Send()) return rNoAnswer;
        break;
    }
  }
}

bool TPicDriver::Send() {
  TOpenRequest& open = *FOpen;
  // The write is bounded by the whole request's deadline.
  const TSerialPort::EIo written = FPort->Write(open.Frame.data(), open.FrameSize, open.Deadline);
  if (written == TSerialPort::EIo::Lost) {
    PortLost();
    return false;
  }
  if (written == TSerialPort::EIo::Timeout) {
    ++FStats.Timeouts;
    FOpen.reset();
    return false;
  }
  // An attempt never runs past the request's deadline.
  open.AttemptEnd = std::min(open.Deadline, TClock::now() + open.AttemptTime);
  return true;
}

TPicDriver::EWait TPicDriver::Await(uint8_t expected, TClock::time_point attemptEnd, TClock::time_point deadline,
                                    TClock::time_point limitEnd, TFrame& reply) {
  for (;;) {
    // An answer stored earlier by TakeFrames, for example during ReadSerGar, is taken first.
    if (FOpen && FOpen->Answered) {
      reply = FOpen->Reply;
      return EWait::Reply;
    }
    if (TakeFrames(expected, reply)) return EWait::Reply;
    const auto now = TClock::now();
    const bool partial = FDecoder.Partial();
    const auto gapEnd = FLastByte + Gap();
    // A partial frame with no byte for a gap's length is discarded, and the loop checks again.
    if (partial && now >= gapEnd) {
      FDecoder.Expire();
      continue;
    }
    // The deadline is checked before the attempt end and the limit, so it wins when several have
    // passed.
    if (now >= deadline) return EWait::Timeout;
    // A reply that is still coming in is waited for, even past the attempt's end.
    if (now >= attemptEnd && !partial) return EWait::AttemptOver;
    if (now >= limitEnd) return EWait::Limit;
    // Sleeps until the nearest point at which one of the checks above could change.
    const auto wake = std::min({deadline, partial ? gapEnd : attemptEnd, limitEnd});
    const TSerialPort::EIo io = FPort->WaitReadable(wake);
    if (io == TSerialPort::EIo::Lost) return EWait::Lost;
    // An idle wait that merely times out just goes round the loop again.
    if (io == TSerialPort::EIo::Ok && !Pump()) return EWait::Lost;
  }
}

bool TPicDriver::Pump() {
  uint8_t buffer[1024];
  for (;;) {
    // A negative count means the device is gone, and a short read means the line is drained for
    // now.
    const ptrdiff_t n = FPort->ReadAvailable(buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    FDecoder.Feed(buffer, static_cast<size_t>(n));
    // Feeds the gap check in Await.
    FLastByte = TClock::now();
    if (static_cast<size_t>(n) < sizeof buffer) return true;
  }
}

bool TPicDriver::TakeFrames(uint8_t expected, TFrame& reply) {
  TFrame frame;
  // When the awaited reply is returned, frames after it stay in the decoder for the next call.
  while (FDecoder.Next(frame)) {
    // Frames without the board flag are counted as echoes.
    if (!IsFromBoard(frame.Type)) {
      ++FStats.Echoes;
    } else if (CommandOf(frame.Type) == cmdText) {
      ++FStats.TextFrames;
      KeepText(frame.Payload.data(), frame.Length);
    } else if (frame.Type == expected && frame.Length >= 1) {
      reply = frame;
      return true;
    } else if (FOpen && frame.Type == FOpen->ReplyType && frame.Length >= 1 && !FOpen->Answered) {
      // The answer to a request left open, come while waiting for something else.
      FOpen->Answered = true;
      FOpen->Reply = frame;
    } else if (frame.Type == FAnnounceReply) {
      // Only the first matching answer is dropped this way.
      FAnnounceReply = 0;
    } else {
      ++FStats.StaleReplies;
    }
  }
  return false;
}

void TPicDriver::KeepText(const uint8_t* text, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    // A NUL would end the text early for the reader of picReadSerGar.
    if (text[i] != 0) FText.push_back(static_cast<char>(text[i]));
  }
  // Keeps the newest text: with kTextCapacity − 2 bytes held and 5 arriving, the 3 oldest are
  // dropped and counted.
  if (FText.size() > kTextCapacity) {
    const size_t excess = FText.size() - kTextCapacity;
    FText.erase(0, excess);
    FStats.TextBytesDropped += excess;
  }
}

}  // namespace Pic18Driver
