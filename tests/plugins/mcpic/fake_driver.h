// A recording stand-in for the board driver: a register file, scripted results, and the log
// of every call in the form "Read(110,1)", "Write(111,1:80)", "BusOn".
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "plugins/mcpic/board_driver.h"

namespace CvTest {

struct TFakeDriver {
  std::array<uint8_t, 256> Registers{};
  int32_t CheckResult = 0;
  int32_t ReadResult = 0;       // of every register read
  int32_t BaudRateResult = 0;
  std::deque<int32_t> ReqReadResults;  // one per pic18C658CanReqRead; -1 when empty
  std::deque<int32_t> CanWriteResults;  // one per pic18C658CanWrite; 0 when empty
  int32_t FrameId = 0x123, FrameFlags = 0, FrameLength = 8;
  std::string Text;             // handed out by the next picReadSerGar
  // Non-zero: every call that waits for the board answers this, and is still logged. -7 for a
  // board that stopped answering (after the driver's bound, on a real line), -6 for a device
  // the driver found gone before the call.
  int32_t DeadResult = 0;
  int32_t WaitLimit = 0;  // as last set; not logged
  std::vector<std::string> Calls;

  // The calls other than picReadSerGar.
  std::vector<std::string> BoardCalls() const;
  void ClearCalls() { Calls.clear(); }
};

// The fake in use; installed as the driver table for the life of a TFakeDriverScope.
TFakeDriver& Fake();
// The table of the fake's functions, for code that takes a table (the board link's engine).
const mcpic_mainwin::TPicDriverCalls& FakeDriverCalls() noexcept;

// Inline, so that tests of the engine alone, which never install the table, do not need the
// plug-in library that keeps it.
class TFakeDriverScope {
public:
  TFakeDriverScope() {
    Fake() = TFakeDriver{};
    FPrevious = mcpic_mainwin::SetPicDriverCalls(FakeDriverCalls());
  }
  ~TFakeDriverScope() { mcpic_mainwin::SetPicDriverCalls(FPrevious); }
  TFakeDriverScope(const TFakeDriverScope&) = delete;
  TFakeDriverScope& operator=(const TFakeDriverScope&) = delete;

private:
  mcpic_mainwin::TPicDriverCalls FPrevious;
};

}  // namespace CvTest
