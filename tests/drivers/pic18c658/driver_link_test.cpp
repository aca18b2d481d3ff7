// The driver against a board server on a pseudo-terminal the test owns, with a fake
// model: garbage on the line, a vanishing device, text kept apart from replies, the rate
// change on both ends, and which device a port number opens.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "drivers/pic18c658/driver.h"
#include "drivers/pic18c658/pic18c658.h"
#include "drivers/pic18c658/port_mapping.h"
#include "platform/registry/Registry.h"
#include "tests/drivers/pic18c658/board_fixtures.h"
#include "tests/drivers/pic18c658/fake_board_model.h"
#include "tests/support/test_environment.h"

using namespace Pic18Driver;
using namespace std::chrono_literals;
using CvTest::TFakeBoardModel;
using CvTest::TPtyBoard;

namespace {

struct TRig {
  TFakeBoardModel* model = nullptr;
  std::unique_ptr<TPtyBoard> board;
  TPicDriver driver;

  explicit TRig(Pic18Protocol::TBoardServerOptions options = {}, int32_t baudCode = 10) {
    auto fake = std::make_unique<TFakeBoardModel>();
    model = fake.get();
    board = std::make_unique<TPtyBoard>(std::move(fake), std::move(options));
    EXPECT_EQ(driver.OpenDevice(board->Path(), baudCode), rOk) << driver.LastError();
  }
};

uint8_t Expected(uint32_t address) { return static_cast<uint8_t>(address ^ 0x5A); }

}  // namespace

TEST(Pic18DriverLink, ReadsAndWritesOverATerminal) {
  TRig rig;
  EXPECT_EQ(rig.driver.CheckSerialPort(), rOk);
  uint8_t data[256] = {};
  // 256 bytes need two frames.
  ASSERT_EQ(rig.driver.ReadRegister(0, data, 256), rOk);
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(data[i], Expected(i)) << "address " << i;

  const uint8_t values[3] = {0x11, 0x22, 0x33};
  ASSERT_EQ(rig.driver.WriteRegister(163, values, 3), rOk);
  EXPECT_EQ(rig.model->Register(164), 0x22);

  struct Case {
    const char* name;
    int32_t address, count;
    int32_t result;
  };
  const Case refused[] = {
      {"negative address", -1, 1, rBadAddress},
      {"count 0", 0, 0, rBadAddress},
      {"past the end", 250, 7, rBadAddress},
      {"address 256", 256, 1, rBadAddress},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rig.driver.ReadRegister(c.address, data, c.count), c.result);
    EXPECT_EQ(rig.driver.WriteRegister(c.address, data, c.count), c.result);
  }
  EXPECT_EQ(rig.driver.ReadRegister(0, nullptr, 1), rBadArgument);
  EXPECT_EQ(rig.model->Writes(), 1) << "a refused write reached the board";
}

// Garbage on the line in both directions, false starts with long lengths among it: the
// next call still gets the right answer, and both sides counted what they threw away.
TEST(Pic18DriverLink, RecoversFromGarbageOnTheLine) {
  TRig rig;
  const std::vector<uint8_t> garbage = {0x00, 0xA5, 0x7F, 0x13, 0xA5, 0x20, 0x02, 0xFF, 0xA5};
  struct Case {
    const char* name;
    bool towardsBoard, towardsDriver;
  };
  const Case cases[] = {{"towards the board", true, false}, {"towards the driver", false, true}, {"both", true, true}};
  uint32_t address = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.towardsBoard) rig.board->InjectTowardsBoard(garbage);
    if (c.towardsDriver) rig.board->InjectTowardsDriver(garbage);
    for (int i = 0; i < 3; ++i, address += 7) {
      uint8_t value = 0;
      ASSERT_EQ(rig.driver.ReadRegister(static_cast<int32_t>(address), &value, 1), rOk);
      EXPECT_EQ(value, Expected(address));
    }
  }
  EXPECT_GT(rig.driver.Stats().Decoder.Malformed + rig.driver.Stats().Decoder.SkippedBytes, 0u);
  const auto board = rig.board->Stats();
  EXPECT_GT(board.Endpoint.Decoder.Malformed, 0u);
}

// The port check alone notices a device that went away; the board's text received before
// stays readable.
TEST(Pic18DriverLink, CheckNoticesAVanishedDeviceWithoutACall) {
  TRig rig;
  ASSERT_EQ(rig.driver.CheckSerialPort(), rOk);
  rig.model->QueueText("bye\r\n");
  ASSERT_TRUE(CvTest::WaitUntil([&] { return !rig.model->TextPending(); }, 2s));
  uint8_t value = 0;
  ASSERT_EQ(rig.driver.ReadRegister(0, &value, 1), rOk);
  rig.board->Vanish();
  EXPECT_NE(rig.driver.CheckSerialPort(), rOk);
  EXPECT_EQ(rig.driver.ReadRegister(0, &value, 1), rNoPort);
  char text[TPicDriver::kTextBufferSize];
  int32_t count = 0;
  EXPECT_EQ(rig.driver.ReadSerGar(text, &count), rOk);
  EXPECT_STREQ(text, "bye\r\n");
}

namespace {

// Waits until the board has sent all text queued so far, then makes one exchange: its
// reply follows the text on the line, so the driver has the whole text afterwards.
void FlushText(TRig& rig) {
  ASSERT_TRUE(CvTest::WaitUntil([&] { return !rig.model->TextPending(); }, 2s));
  uint8_t value = 0;
  ASSERT_EQ(rig.driver.ReadRegister(0, &value, 1), rOk);
}

}  // namespace

// Text the board prints between replies reaches picReadSerGar and never a reply; long
// text comes out 1023 characters at a time, always NUL-terminated.
TEST(Pic18DriverLink, TextIsKeptApartFromReplies) {
  TRig rig;
  std::string text;
  for (int i = 0; i < 2500; ++i) text += static_cast<char>('A' + i % 23);
  rig.model->QueueText(text.substr(0, 1000));
  for (int i = 0; i < 40; ++i) {
    uint8_t value = 0;
    ASSERT_EQ(rig.driver.ReadRegister(i, &value, 1), rOk);
    ASSERT_EQ(value, Expected(static_cast<uint32_t>(i)));
    if (i == 20) rig.model->QueueText(text.substr(1000));
  }
  FlushText(rig);

  std::string received;
  std::vector<int32_t> counts;
  char buffer[TPicDriver::kTextBufferSize];
  for (int call = 0; call < 4; ++call) {
    std::memset(buffer, 'x', sizeof buffer);
    int32_t count = -1;
    ASSERT_EQ(rig.driver.ReadSerGar(buffer, &count), rOk);
    ASSERT_TRUE(count >= 0 && count < TPicDriver::kTextBufferSize);
    EXPECT_EQ(buffer[count], '\0');
    received.append(buffer, static_cast<size_t>(count));
    counts.push_back(count);
  }
  EXPECT_EQ(received, text);
  EXPECT_EQ(counts, (std::vector<int32_t>{1023, 1023, 454, 0}));
  EXPECT_EQ(rig.driver.Stats().StaleReplies, 0u);
}

TEST(Pic18DriverLink, NulBytesDoNotCutTheText) {
  TRig rig;
  rig.model->QueueText(std::string("ab\0cd", 5));
  FlushText(rig);
  char buffer[TPicDriver::kTextBufferSize];
  int32_t count = 0;
  ASSERT_EQ(rig.driver.ReadSerGar(buffer, &count), rOk);
  EXPECT_EQ(std::string(buffer), "abcd");
  EXPECT_EQ(count, 4);
}

// Both ends change: the terminal's speed and the board's line rate. The board garbles
// everything while the two differ, so the reads after the change prove they agree.
TEST(Pic18DriverLink, BaudRateChangesOnBothEnds) {
  TPtyBoard board(std::make_unique<TFakeBoardModel>(), {}, true);
  TPicDriver driver;
  ASSERT_EQ(driver.OpenDevice(board.Path(), 10), rOk);
  uint8_t value = 0;
  ASSERT_EQ(driver.ReadRegister(3, &value, 1), rOk);

  struct Case {
    const char* name;
    int32_t code;
    int32_t result;
    uint32_t rate;  // both ends afterwards
  };
  const Case cases[] = {
      {"up to 76800", 11, rOk, 76800},
      {"code 0 is refused", 0, rBadArgument, 76800},
      {"code 21 is refused", 21, rBadArgument, 76800},
      {"down to 9600", 8, rOk, 9600},
      {"back to 38400", 10, rOk, 38400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(driver.SetSerialBaudRate(c.code), c.result);
    EXPECT_EQ(board.TerminalRate(), c.rate);
    EXPECT_EQ(board.Stats().LineRate, c.rate);
    EXPECT_EQ(driver.ReadRegister(7, &value, 1), rOk);
    EXPECT_EQ(value, Expected(7));
  }
}

TEST(Pic18DriverLink, BaudRateStaysWhenTheBoardDoesNotAnswer) {
  Pic18Protocol::TBoardServerOptions mute;
  mute.Mute = true;
  TRig rig(mute);
  EXPECT_EQ(rig.driver.SetSerialBaudRate(11), rNoAnswer);
  EXPECT_EQ(rig.board->TerminalRate(), 38400u);
  EXPECT_EQ(rig.driver.LineRate(), 38400u);
}

// Under a wait limit a call answers "pending" instead of waiting on, and none waits for the
// whole bound. A slow answer comes to the same call made again, and the board does the work once; an answer that comes while
// the text is fetched is kept for it; another call gives an open request up; a board that
// stopped answering ends in no answer at the usual bound.
TEST(Pic18DriverLink, WaitLimitLeavesTheRequestOpen) {
  constexpr int32_t kLimitMs = 20;
  int32_t id = 0, flags = 0, length = 0;
  uint8_t data[8] = {};
  // Calls `call` until it stops answering rPending: its result, and how often it pended.
  const auto untilAnswered = [&](auto call) {
    int pendings = 0;
    for (;;) {
      const auto start = std::chrono::steady_clock::now();
      const int32_t r = call();
      // Far above the limit, for a busy machine; a call that ignored the limit would wait its
      // answer (100 ms at 2400 bit/s) or the bound, and pend less often than checked below.
      EXPECT_LT(std::chrono::steady_clock::now() - start, TPicDriver::kCallBound);
      if (r != rPending) return std::pair{r, pendings};
      ++pendings;
    }
  };

  // 2400 bit/s, paced: a frame read takes about 100 ms on the line.
  Pic18Protocol::TBoardServerOptions slow;
  slow.LineRate = 2400;
  slow.LineTiming = true;
  TRig rig(slow, 6);
  const uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (uint32_t frameId : {0x101u, 0x102u}) rig.model->CanWrite(frameId, 0, 8, payload);
  ASSERT_EQ(rig.driver.SetWaitLimit(-1), rBadArgument);
  ASSERT_EQ(rig.driver.SetWaitLimit(kLimitMs), rOk);
  const auto read0 = [&] { return rig.driver.CanReqRead(0, &id, &flags, &length, data); };
  const uint64_t requests = rig.driver.Stats().Requests;
  const auto [first, pendings] = untilAnswered(read0);
  EXPECT_EQ(first, rOk);
  EXPECT_EQ(id, 0x101);
  EXPECT_GE(pendings, 2);
  EXPECT_EQ(rig.driver.Stats().Requests, requests + 1) << "asked once, however often called";

  ASSERT_EQ(read0(), rPending);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  char text[TPicDriver::kTextBufferSize];
  int32_t count = 0;
  ASSERT_EQ(rig.driver.ReadSerGar(text, &count), rOk);
  id = 0;
  EXPECT_EQ(read0(), rOk) << "the kept answer, at the first call";
  EXPECT_EQ(id, 0x102) << "the second frame: the first was not handed out twice";

  ASSERT_EQ(read0(), rPending);
  uint8_t value = 0;
  const auto [readResult, readPendings] = untilAnswered([&] { return rig.driver.ReadRegister(7, &value, 1); });
  EXPECT_EQ(readResult, rOk);
  EXPECT_EQ(value, Expected(7));
  EXPECT_FALSE(rig.driver.RequestOpen());
  EXPECT_EQ(rig.driver.Stats().StaleReplies, 1u) << "the answer to the read given up on";
  EXPECT_EQ(rig.driver.Stats().Timeouts, 0u);

  Pic18Protocol::TBoardServerOptions mute;
  mute.Mute = true;
  TRig silent(mute);
  silent.driver.SetWaitLimit(kLimitMs);
  const auto begin = std::chrono::steady_clock::now();
  const auto [silentResult, silentPendings] =
      untilAnswered([&] { return silent.driver.CanReqRead(0, &id, &flags, &length, data); });
  EXPECT_EQ(silentResult, rNoAnswer);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, TPicDriver::kCallBound);
  EXPECT_GE(silentPendings, 2);
  EXPECT_EQ(silent.driver.Stats().Timeouts, 1u);
}

TEST(Pic18DriverLink, CallsWithoutAPort) {
  TPicDriver driver;
  uint8_t value = 0;
  int32_t id = 0, flags = 0, length = 0;
  uint8_t data[8] = {};
  EXPECT_NE(driver.CheckSerialPort(), rOk);
  EXPECT_EQ(driver.ReadRegister(0, &value, 1), rNoPort);
  EXPECT_EQ(driver.CanReqRead(0, &id, &flags, &length, data), rNoPort);
  EXPECT_EQ(driver.SetSerialBaudRate(10), rNoPort);
  EXPECT_EQ(driver.OpenDevice("/nonexistent/tty", 10), rNoPort);
  EXPECT_EQ(driver.OpenDevice("/dev/null", 10), rNoPort) << "not a terminal";
  EXPECT_EQ(driver.OpenDevice("sim:bogus", 10), rNoPort);
}

class Pic18PortMapping : public CvTest::TTempEnvironment {
protected:
  static void SetRegistry(const std::string& name, const std::string& value, uint32_t type = Registry::REG_SZ) {
    Registry::HKEY key = 0;
    ASSERT_EQ(Registry::RegCreateKeyEx(Registry::HKEY_CURRENT_USER, kPortRegistryKey, Registry::KEY_ALL_ACCESS, key),
              Registry::ERROR_SUCCESS);
    const std::string data = value + '\0';
    ASSERT_EQ(Registry::RegSetValueEx(key, name, type, reinterpret_cast<const uint8_t*>(data.data()),
                                      static_cast<uint32_t>(data.size())),
              Registry::ERROR_SUCCESS);
    Registry::RegCloseKey(key);
  }
};

TEST_F(Pic18PortMapping, EnvironmentThenRegistryThenDefault) {
  unsetenv("PIC18C658_COM1");
  unsetenv("PIC18C658_COM2");
  unsetenv("PIC18C658_COM3");
  const std::string defaults[] = {"sim", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS1"};
  for (int32_t port = 0; port < 6; ++port) {
    SCOPED_TRACE(port);
    EXPECT_EQ(DeviceForPort(port), defaults[port]);
  }
  EXPECT_EQ(DeviceForPort(6), "");
  EXPECT_EQ(DeviceForPort(-1), "");

  SetRegistry("COM2", "/dev/from-registry");
  SetRegistry("com3", "/dev/registry-three");
  SetRegistry("COM4", "4", Registry::REG_DWORD);
  EXPECT_EQ(DeviceForPort(1), "/dev/from-registry");
  EXPECT_EQ(DeviceForPort(2), "/dev/registry-three") << "value names ignore case";
  EXPECT_EQ(DeviceForPort(3), "/dev/ttyACM0") << "a value that is not REG_SZ is not a device";
  {
    CvTest::TScopedEnv env("PIC18C658_COM2", "/dev/from-environment");
    EXPECT_EQ(DeviceForPort(1), "/dev/from-environment");
  }
  {
    CvTest::TScopedEnv env("PIC18C658_COM2", "");
    EXPECT_EQ(DeviceForPort(1), "/dev/from-registry") << "an empty variable counts as not set";
  }
  {
    CvTest::TScopedEnv env("PIC18C658_COM1", "/dev/other");
    EXPECT_EQ(DeviceForPort(0), "/dev/other");
  }
}

// The C function hands the same names out, copying only what fits with its NUL.
TEST_F(Pic18PortMapping, PortDeviceThroughTheCFunction) {
  CvTest::TScopedEnv env("PIC18C658_COM2", "/dev/from-environment");  // 21 characters
  const struct {
    const char* name;
    int32_t port;
    bool withBuffer;
    int32_t size;
    int32_t result;
    std::string buffer;  // what the buffer holds afterwards ("#" marks an untouched one)
  } cases[] = {
      {"default of COM1", 0, true, 8, 3, "sim"},
      {"exact fit", 1, true, 22, 21, "/dev/from-environment"},
      {"one byte short: length, nothing copied", 1, true, 21, 21, "#"},
      {"asking for the length", 1, false, 0, 21, ""},
      {"port without device", 6, true, 8, 0, ""},
      {"negative port", -1, true, 8, 0, ""},
      {"negative size", 0, true, -1, PIC18C658_BAD_ARGUMENT, "#"},
      {"null buffer with a size", 0, false, 8, PIC18C658_BAD_ARGUMENT, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    buffer[1] = '\0';
    EXPECT_EQ(picGetPortDevice(c.port, c.withBuffer ? buffer : nullptr, c.size), c.result);
    if (c.withBuffer) {
      EXPECT_EQ(std::string(buffer), c.buffer);
    }
  }
}

// Through the C functions: the port number opens the board the mapping names.
TEST_F(Pic18PortMapping, PortNumberOpensTheMappedBoard) {
  TPtyBoard fromRegistry(std::make_unique<TFakeBoardModel>());
  auto marked = std::make_unique<TFakeBoardModel>();
  const uint8_t mark = 0xC3;
  marked->WriteRegisters(0, &mark, 1);
  TPtyBoard fromEnvironment(std::move(marked));
  SetRegistry("COM3", fromRegistry.Path());

  uint8_t value = 0;
  ASSERT_EQ(picSetSerialPort(2, 10), 0);
  ASSERT_EQ(picCheckSerialPort(), 0);
  ASSERT_EQ(pic18C658ReadRegister(0, &value, 1), 0);
  EXPECT_EQ(value, Expected(0));
  {
    CvTest::TScopedEnv env("PIC18C658_COM3", fromEnvironment.Path());
    ASSERT_EQ(picSetSerialPort(2, 10), 0);
    ASSERT_EQ(pic18C658ReadRegister(0, &value, 1), 0);
    EXPECT_EQ(value, mark);
  }
  EXPECT_NE(picSetSerialPort(2, 0), 0) << "baud-rate code 0";
  EXPECT_NE(picCheckSerialPort(), 0);
  EXPECT_NE(picSetSerialPort(40, 10), 0) << "a port without a device";
  picCloseSerialPort();
}
