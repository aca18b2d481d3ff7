/*
 * Stands in for the PIC driver: each free function logs a text for its call into the one global
 * TFakeDriver and answers from that object's fields. The functions are gathered into a
 * TPicDriverCalls table that tests obtain through FakeDriverCalls, and they adjust the behaviour
 * through Fake(). A non-zero DeadResult overrides most answers. Register calls read and write the
 * fake's Registers. CAN writes and requested reads take their results from queues in order. The
 * global keeps its state from one test to the next unless a test resets it.
 */
#include "tests/plugins/mcpic/fake_driver.h"

#include <cstdio>
#include <cstring>

namespace CvTest {

namespace {

TFakeDriver gFake;

// Each byte becomes two upper-case hex digits; the four-byte buffer holds the two digits and the
// terminating null.
std::string Hex(const uint8_t* data, int32_t count) {
  std::string text;
  char byte[4];
  for (int32_t i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, "%02X", data[i]);
    text += byte;
  }
  return text;
}

void Log(std::string call) { gFake.Calls.push_back(std::move(call)); }

int32_t DllInit() { Log("DllInit"); return 0; }
int32_t SetSerialPort(int32_t port, int32_t baud) {
  Log("SetSerialPort(" + std::to_string(port) + "," + std::to_string(baud) + ")");
  return 0;
}
int32_t SetSerialBaudRate(uint8_t baud) {
  Log("SetSerialBaudRate(" + std::to_string(baud) + ")");
  // DeadResult wins over BaudRateResult, so a dead board fails here too.
  return gFake.DeadResult != 0 ? gFake.DeadResult : gFake.BaudRateResult;
}
int32_t CheckSerialPort() { Log("CheckSerialPort"); return gFake.CheckResult; }
int32_t CloseSerialPort() {
  Log("CloseSerialPort");
  // After closing, CheckSerialPort returns -6 until a test sets CheckResult again.
  gFake.CheckResult = -6;
  return 0;
}
int32_t Simple(const char* name) {
  Log(name);
  return gFake.DeadResult;
}
int32_t ResetBoard() { return Simple("ResetBoard"); }
int32_t InitBoard() { return Simple("InitBoard"); }
int32_t ReadSerGar(char* buffer, int32_t* count) {
  Log("ReadSerGar");
  // At most 1023 characters are handed out per call, and the buffer is null-terminated, so the
  // caller needs room for 1024. The rest stays in Text for the next call; for example, 1500
  // characters come out as 1023 and then 477.
  const size_t n = std::min<size_t>(gFake.Text.size(), 1023);
  std::memcpy(buffer, gFake.Text.data(), n);
  buffer[n] = '\0';
  *count = static_cast<int32_t>(n);
  gFake.Text.erase(0, n);
  return 0;
}
int32_t ReadRegister(int32_t address, uint8_t* data, int32_t count) {
  Log("Read(" + std::to_string(address) + "," + std::to_string(count) + ")");
  // The checks run in order: DeadResult, then ReadResult, then the range. For example, address 250
  // with count 10 exceeds 256 and returns -4 without copying.
  if (gFake.DeadResult != 0) return gFake.DeadResult;
  if (gFake.ReadResult != 0) return gFake.ReadResult;
  if (address < 0 || count < 0 || address + count > 256) return -4;
  std::memcpy(data, gFake.Registers.data() + address, static_cast<size_t>(count));
  return 0;
}
int32_t WriteRegister(int32_t address, const uint8_t* data, int32_t count) {
  // The call and its data are logged before any failure check, so failed writes still appear in
  // Calls.
  Log("Write(" + std::to_string(address) + "," + std::to_string(count) + ":" + Hex(data, count) + ")");
  if (gFake.DeadResult != 0) return gFake.DeadResult;
  if (address < 0 || count < 0 || address + count > 256) return -4;
  std::memcpy(gFake.Registers.data() + address, data, static_cast<size_t>(count));
  return 0;
}
int32_t CanInit() { return Simple("CanInit"); }
int32_t CanExit() { return Simple("CanExit"); }
int32_t BusOn() { return Simple("BusOn"); }
int32_t BusOnNoInit() { return Simple("BusOnNoInit"); }
int32_t BusOff() { return Simple("BusOff"); }
int32_t CanWrite(int32_t channel, int32_t id, int32_t flags, int32_t length, const uint8_t* data) {
  Log("CanWrite(" + std::to_string(channel) + "," + std::to_string(id) + "," + std::to_string(flags) + "," +
      std::to_string(length) + ":" + Hex(data, 8) + ")");
  if (gFake.DeadResult != 0) return gFake.DeadResult;
  // Once the queue is empty, every further write succeeds.
  if (gFake.CanWriteResults.empty()) return 0;
  const int32_t result = gFake.CanWriteResults.front();
  gFake.CanWriteResults.pop_front();
  return result;
}
int32_t CanReqRead(int32_t buffer, int32_t* id, int32_t* flags, int32_t* length, uint8_t* data) {
  Log("CanReqRead(" + std::to_string(buffer) + ")");
  if (gFake.DeadResult != 0) return gFake.DeadResult;
  // An empty queue gives -1. Only a result of 0 fills the outputs, with the fake's identifier,
  // flags and length and the fixed bytes 0x10 to 0x17.
  int32_t result = -1;
  if (!gFake.ReqReadResults.empty()) {
    result = gFake.ReqReadResults.front();
    gFake.ReqReadResults.pop_front();
  }
  if (result == 0) {
    *id = gFake.FrameId;
    *flags = gFake.FrameFlags;
    *length = gFake.FrameLength;
    for (int i = 0; i < 8; ++i) data[i] = static_cast<uint8_t>(0x10 + i);
  }
  return result;
}

int32_t SetWaitLimit(int32_t milliseconds) {
  // The limit is recorded but not logged, so it never appears in Calls.
  gFake.WaitLimit = milliseconds;
  return 0;
}

// The initialisers are positional, so their order must match the order of TPicDriverCalls's
// members.
constexpr mcpic_mainwin::TPicDriverCalls kFakeCalls = {
    DllInit, SetSerialPort, SetSerialBaudRate, CheckSerialPort, CloseSerialPort, ResetBoard,
    InitBoard, ReadSerGar, ReadRegister, WriteRegister, CanInit, CanExit,
    BusOn, BusOnNoInit, BusOff, CanWrite, CanReqRead, SetWaitLimit,
};

}  // namespace

std::vector<std::string> TFakeDriver::BoardCalls() const {
  std::vector<std::string> calls;
  for (const std::string& c : Calls)
    if (c != "ReadSerGar") calls.push_back(c);
  return calls;
}

TFakeDriver& Fake() { return gFake; }

const mcpic_mainwin::TPicDriverCalls& FakeDriverCalls() noexcept { return kFakeCalls; }

}  // namespace CvTest
