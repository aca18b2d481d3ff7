// The board driver behind the C functions of pic18c658.h: one line to one board, the
// request/reply exchange of the serial protocol with retransmission, and the board's
// unsolicited text kept apart from the replies.
//
// Not thread-safe: the C functions serialise all calls on one process-wide instance.
// Every call returns within its bound (kCallBound at usual line rates), whatever the line
// does.
//
// Open requests: with a wait limit set (SetWaitLimit), a call of one exchange whose answer
// has not come when the limit runs out answers rPending and leaves its request open. The
// same call again (same command and arguments) goes on waiting for that answer, with the
// usual retransmission, until the bound counted from the first call; the request is not
// sent anew, so the board never does the work twice. An answer that comes while the driver
// waits for something else (the board's text) is kept for that call. Any other call gives
// the open request up: its answer, should it still come, is thrown away as stale.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/pic18c658/pic18c658.h"
#include "drivers/pic18c658/protocol.h"
#include "drivers/pic18c658/serial_port.h"

namespace Pic18Driver {

// Results of the driver functions: the public codes of pic18c658.h.
enum TResult : int32_t {
  rOk = PIC18C658_OK,
  rNoFrame = PIC18C658_NO_FRAME,
  rNoTxBuffer = PIC18C658_NO_TX_BUFFER,
  rBadArgument = PIC18C658_BAD_ARGUMENT,
  rBadAddress = PIC18C658_BAD_ADDRESS,
  rRefused = PIC18C658_REFUSED,
  rNoPort = PIC18C658_NO_PORT,
  rNoAnswer = PIC18C658_NO_ANSWER,
  rPending = PIC18C658_PENDING,
};

struct TLinkStats {
  uint64_t Requests = 0;
  uint64_t Retransmissions = 0;
  uint64_t Timeouts = 0;      // requests that never got their reply
  uint64_t StaleReplies = 0;  // replies to requests given up on, or duplicates
  uint64_t Echoes = 0;        // frames in the driver's own direction (a line that echoes)
  uint64_t TextFrames = 0;
  uint64_t TextBytesDropped = 0;  // text not fetched in time (oldest dropped)
  Pic18Protocol::TDecoderStats Decoder;
};

class TPicDriver {
public:
  // Time the board gets to answer one call; longer only where the bytes themselves take
  // longer at a slow line rate.
  static constexpr auto kCallBound = std::chrono::milliseconds(200);
  static constexpr size_t kTextCapacity = 65536;
  // picReadSerGar's buffer: up to 1023 characters and the terminating NUL.
  static constexpr int32_t kTextBufferSize = 1024;

  TPicDriver() = default;
  ~TPicDriver() = default;
  TPicDriver(const TPicDriver&) = delete;
  TPicDriver& operator=(const TPicDriver&) = delete;

  int32_t SetSerialPort(int32_t port, int32_t baudCode);
  // Opens a device by name ("sim[:options]" or a terminal path) at a baud-rate code.
  int32_t OpenDevice(const std::string& device, int32_t baudCode);
  int32_t SetSerialBaudRate(int32_t baudCode);
  int32_t CheckSerialPort();
  int32_t CloseSerialPort();

  int32_t ResetBoard() { return Simple(Pic18Protocol::cmdResetBoard); }
  int32_t InitBoard() { return Simple(Pic18Protocol::cmdInitBoard); }
  int32_t CanInit() { return Simple(Pic18Protocol::cmdCanInit); }
  int32_t CanExit() { return Simple(Pic18Protocol::cmdCanExit); }
  int32_t BusOn() { return Simple(Pic18Protocol::cmdBusOn); }
  int32_t BusOnNoInit() { return Simple(Pic18Protocol::cmdBusOnNoInit); }
  int32_t BusOff() { return Simple(Pic18Protocol::cmdBusOff); }

  // Copies up to 1023 characters of the board's text into `buffer` (kTextBufferSize
  // bytes), always NUL-terminated; *count is the number of characters.
  int32_t ReadSerGar(char* buffer, int32_t* count);
  int32_t ReadRegister(int32_t address, uint8_t* data, int32_t count);
  int32_t WriteRegister(int32_t address, const uint8_t* data, int32_t count);
  int32_t CanWrite(int32_t channel, int32_t id, int32_t flags, int32_t length, const uint8_t* data);
  int32_t CanReqRead(int32_t buffer, int32_t* id, int32_t* flags, int32_t* length, uint8_t* data);
  // Asks the board for its protocol version and line rate.
  int32_t Ping(uint8_t* version, uint32_t* lineRate);

  // The longest a call of one exchange waits before it answers rPending; zero (the default)
  // lets every call wait for its answer until its bound.
  int32_t SetWaitLimit(int32_t milliseconds);
  bool RequestOpen() const { return FOpen.has_value(); }

  const TLinkStats& Stats() const;
  const std::string& LastError() const { return FLastError; }
  uint32_t LineRate() const { return FPort ? FPort->Rate() : 0; }

private:
  enum class EWait { Reply, AttemptOver, Timeout, Limit, Lost };

  // A request sent and not yet answered, kept across calls under a wait limit.
  struct TOpenRequest {
    uint8_t Command = 0;
    std::vector<uint8_t> Payload;
    std::array<uint8_t, Pic18Protocol::kMaxFrame> Frame{};  // as sent, for retransmission
    size_t FrameSize = 0;
    uint8_t ReplyType = 0;
    TClock::duration AttemptTime{};
    TClock::time_point AttemptEnd{};
    TClock::time_point Deadline{};
    bool Answered = false;  // the reply came during another wait and is kept in Reply
    Pic18Protocol::TFrame Reply;
  };

  int32_t Simple(uint8_t command);
  TClock::time_point CallDeadline(size_t lineBytes) const;
  // Sends a request, or goes on with the same one left open, and waits for its reply frame
  // (status not yet looked at): rOk, rNoPort, rNoAnswer, or rPending when `mayPend` and the
  // wait limit ran out first.
  int32_t Transact(uint8_t command, const uint8_t* payload, size_t size, size_t maxReplyPayload,
                   TClock::time_point deadline, Pic18Protocol::TFrame& reply, bool mayPend = false);
  // Puts the open request on the line and starts its attempt; false (the request given up)
  // when the device went away or would not take the bytes by the deadline.
  bool Send();
  EWait Await(uint8_t expected, TClock::time_point attemptEnd, TClock::time_point deadline,
              TClock::time_point limitEnd, Pic18Protocol::TFrame& reply);
  // Reads whatever the line holds into the decoder; false when the device has gone away.
  bool Pump();
  // Handles decoded frames; true when the frame of type `expected` came (0: none expected).
  bool TakeFrames(uint8_t expected, Pic18Protocol::TFrame& reply);
  void KeepText(const uint8_t* text, size_t size);
  void PortLost();
  TClock::duration ByteTime() const;
  TClock::duration Gap() const { return 4 * ByteTime() + std::chrono::milliseconds(10); }

  std::unique_ptr<TSerialPort> FPort;
  Pic18Protocol::TFrameDecoder FDecoder;
  TClock::time_point FLastByte{};
  uint8_t FSequence = 0;
  uint8_t FAnnounceReply = 0;  // the reply to the ping sent at opening, not waited for
  std::optional<TOpenRequest> FOpen;
  TClock::duration FWaitLimit{};
  std::string FText;
  mutable TLinkStats FStats;
  std::string FLastError;
};

// Driver result for a reply status.
int32_t ResultOfStatus(uint8_t status);

}  // namespace Pic18Driver
