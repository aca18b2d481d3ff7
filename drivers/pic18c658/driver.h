// The board driver behind the C functions of pic18c658.h: one line to one board, the
// request/reply exchange of the serial protocol with retransmission, and the board's
// unsolicited text kept apart from the replies.
//
// Not thread-safe: the C functions serialise all calls on one process-wide instance.
// Every call returns within its bound (kCallBound at usual line rates), whatever the line
// does.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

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

  const TLinkStats& Stats() const;
  const std::string& LastError() const { return FLastError; }
  uint32_t LineRate() const { return FPort ? FPort->Rate() : 0; }

private:
  enum class EWait { Reply, Timeout, Lost };

  int32_t Simple(uint8_t command);
  TClock::time_point CallDeadline(size_t lineBytes) const;
  // Sends a request and waits for its reply frame (status not yet looked at): rOk,
  // rNoPort or rNoAnswer.
  int32_t Transact(uint8_t command, const uint8_t* payload, size_t size, size_t maxReplyPayload,
                   TClock::time_point deadline, Pic18Protocol::TFrame& reply);
  EWait Await(uint8_t expected, TClock::time_point attemptEnd, TClock::time_point deadline,
              Pic18Protocol::TFrame& reply);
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
  std::string FText;
  mutable TLinkStats FStats;
  std::string FLastError;
};

// Driver result for a reply status.
int32_t ResultOfStatus(uint8_t status);

}  // namespace Pic18Driver
