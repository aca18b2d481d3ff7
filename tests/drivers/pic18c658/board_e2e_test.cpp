// The driver's C functions against the simulated board, over both the in-process device
// "sim" and a real pseudo-terminal served by cvboardsim: registers, operating modes,
// transmit and receive through the acceptance filters, overflow, bus-off, the frame
// flags, and what the line does to it all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "drivers/pic18c658/pic18c658.h"
#include "sim/board/can_registers.h"
#include "sim/board/sim_board.h"
#include "tests/drivers/pic18c658/board_fixtures.h"

using namespace std::chrono_literals;
namespace Reg = BoardSim::CanReg;

namespace {

using TClock = std::chrono::steady_clock;

constexpr auto kBoundWithSlack = 350ms;

enum class EBackend { InProcess, Pty };

void PrintTo(EBackend backend, std::ostream* os) { *os << (backend == EBackend::InProcess ? "sim" : "cvboardsim"); }

// Line conditions, given to the in-process board as device options and to cvboardsim as
// command-line options.
struct TLine {
  bool Mute = false;
  bool RateCheck = false;
  bool Alone = false;  // no partner node on the board's CAN bus
  uint32_t MaxBaud = 0;
  double Noise = 0;
  double Drop = 0;
};

constexpr uint8_t kNormal = 0x00, kDisable = 0x20, kLoopback = 0x40, kListenOnly = 0x60, kConfiguration = 0x80;

class Pic18Board : public ::testing::TestWithParam<EBackend> {
protected:
  void TearDown() override {
    picCloseSerialPort();
    FEnv.reset();
    FProcess.reset();
  }

  // Opens COM1 on the backend under test; resets the board unless it is mute.
  void Open(const TLine& line = {}) {
    std::string device;
    if (GetParam() == EBackend::InProcess) {
      std::string options;
      const auto add = [&](const std::string& o) { options += (options.empty() ? "" : ",") + o; };
      if (line.Mute) add("mute");
      if (line.RateCheck) add("ratecheck");
      if (line.Alone) add("alone");
      if (line.MaxBaud > 0) add("maxbaud=" + std::to_string(line.MaxBaud));
      if (line.Noise > 0) add("noise=" + std::to_string(line.Noise));
      if (line.Drop > 0) add("drop=" + std::to_string(line.Drop));
      if (line.Noise > 0 || line.Drop > 0) add("seed=99");
      device = options.empty() ? "sim" : "sim:" + options;
    } else {
      std::vector<std::string> args;
      if (line.Mute) args.push_back("--mute");
      if (line.RateCheck) args.push_back("--rate-check");
      if (line.Alone) args.push_back("--alone");
      if (line.MaxBaud > 0) args.insert(args.end(), {"--max-baud", std::to_string(line.MaxBaud)});
      if (line.Noise > 0) args.insert(args.end(), {"--noise", std::to_string(line.Noise)});
      if (line.Drop > 0) args.insert(args.end(), {"--drop", std::to_string(line.Drop)});
      if (line.Noise > 0 || line.Drop > 0) args.insert(args.end(), {"--seed", "99"});
      FProcess = std::make_unique<CvTest::TBoardSimProcess>(args);
      device = FProcess->Path();
    }
    FDevice = device;
    FEnv = std::make_unique<CvTest::TScopedEnv>("PIC18C658_COM1", device);
    ASSERT_EQ(picSetSerialPort(0, 10), 0) << device;
    ASSERT_EQ(picCheckSerialPort(), 0);
    if (!line.Mute && line.Noise == 0 && line.Drop == 0) {
      ASSERT_EQ(picResetBoard(), 0);
      ASSERT_EQ(picInitBoard(), 0);
    }
  }

  static uint8_t Read(int32_t address) {
    uint8_t value = 0;
    EXPECT_EQ(pic18C658ReadRegister(address, &value, 1), 0) << "address " << address;
    return value;
  }
  static void Write(int32_t address, uint8_t value) {
    EXPECT_EQ(pic18C658WriteRegister(address, &value, 1), 0) << "address " << address;
  }
  static void WriteBlock(int32_t address, const std::vector<uint8_t>& values) {
    EXPECT_EQ(pic18C658WriteRegister(address, values.data(), static_cast<int32_t>(values.size())), 0);
  }
  static std::vector<uint8_t> ReadBlock(int32_t address, int32_t count) {
    std::vector<uint8_t> values(static_cast<size_t>(count));
    EXPECT_EQ(pic18C658ReadRegister(address, values.data(), count), 0);
    return values;
  }
  // Requests an operating mode through CANCON and checks that CANSTAT reports it.
  static void EnterMode(uint8_t mode) {
    const uint8_t cancon = Read(Reg::kCancon);
    Write(Reg::kCancon, static_cast<uint8_t>((cancon & ~Reg::kReqOp) | mode));
    EXPECT_EQ(Read(Reg::kCanstat) & 0xE0, mode);
  }
  // Waits until no transmit buffer has a request pending (the frames have gone out).
  static bool TransmitDone() {
    return CvTest::WaitUntil(
        [] {
          for (int32_t b : {Reg::kTxb0, Reg::kTxb1, Reg::kTxb2}) {
            if (Read(b) & Reg::kTxReq) return false;
          }
          return true;
        },
        2s);
  }
  static bool WaitFull(int32_t buffer) {
    const int32_t address = buffer == 0 ? Reg::kRxb0 : Reg::kRxb1;
    return CvTest::WaitUntil([&] { return (Read(address) & Reg::kRxFul) != 0; }, 2s);
  }
  // Collects the board's text until it contains `what`.
  static bool WaitForText(const std::string& what, std::string& text) {
    return CvTest::WaitUntil(
        [&] {
          char buffer[PIC18C658_SERGAR_BUFFER_SIZE];
          int32_t count = 0;
          picReadSerGar(buffer, &count);
          text.append(buffer, static_cast<size_t>(count));
          return text.find(what) != std::string::npos;
        },
        2s);
  }

  std::string FDevice;
  std::unique_ptr<CvTest::TBoardSimProcess> FProcess;
  std::unique_ptr<CvTest::TScopedEnv> FEnv;
};

// Bits each filter and mask register keeps (SIDL bit 2 is unimplemented everywhere, bit
// 3 in the masks).
uint8_t FilterBits(int32_t address) {
  if (address % 4 != Reg::kSidl) return 0xFF;
  return address < Reg::kMask0 ? 0xEB : 0xE3;
}

void PutStandardId(std::vector<uint8_t>& regs, size_t at, uint32_t id) {
  regs[at] = static_cast<uint8_t>(id >> 3);
  regs[at + 1] = static_cast<uint8_t>((id & 7) << 5);
}

}  // namespace

TEST_P(Pic18Board, RegistersRoundTrip) {
  Open();
  ASSERT_EQ(Read(Reg::kCanstat) & 0xE0, kConfiguration) << "configuration mode after reset";

  std::vector<uint8_t> filters(32);
  for (int32_t i = 0; i < 32; ++i) filters[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 37 + 5) & FilterBits(i));
  WriteBlock(0, filters);
  EXPECT_EQ(ReadBlock(0, 32), filters);

  struct Case {
    const char* name;
    int32_t address;
    std::vector<uint8_t> values;
  };
  const Case cases[] = {
      {"bit timing", Reg::kBrgcon1, {0xC3, 0xBA, 0x45}},
      {"transmit buffer 0 identifier, length and data", Reg::kTxb0 + 1,
       {0x12, 0x6B, 0x34, 0x56, 0x48, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"transmit buffer 2 data", Reg::kTxb2 + Reg::kBufData, {0xAA, 0x55}},
      {"interrupt enable and priority", Reg::kPie3, {0x5A}},
      {"interrupt priority", Reg::kIpr3, {0x0F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBlock(c.address, c.values);
    EXPECT_EQ(ReadBlock(c.address, static_cast<int32_t>(c.values.size())), c.values);
  }

  // The register image as the board link reads it matches one read of the whole file.
  const std::vector<uint8_t> whole = ReadBlock(0, 256);
  const struct {
    int32_t address, count;
  } blocks[] = {{0, 16}, {16, 16}, {32, 15}, {48, 15}, {64, 15}, {80, 15}, {96, 16}, {112, 7}, {163, 3}};
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.address);
    EXPECT_EQ(ReadBlock(b.address, b.count),
              std::vector<uint8_t>(whole.begin() + b.address, whole.begin() + b.address + b.count));
  }

  uint8_t data[4] = {};
  EXPECT_EQ(pic18C658ReadRegister(254, data, 3), -4);
  EXPECT_EQ(pic18C658WriteRegister(-2, data, 1), -4);
  EXPECT_EQ(pic18C658ReadRegister(0, data, 0), -4);
}

TEST_P(Pic18Board, ModeChanges) {
  Open();
  const struct {
    const char* name;
    uint8_t mode;
  } requested[] = {{"normal", kNormal},         {"disable", kDisable},
                   {"loopback", kLoopback},     {"listen only", kListenOnly},
                   {"configuration", kConfiguration}};
  for (const auto& c : requested) {
    SCOPED_TRACE(c.name);
    EnterMode(c.mode);
  }

  const struct {
    const char* name;
    int32_t (*call)();
    uint8_t mode;
  } commands[] = {
      {"CAN init", pic18C658CanInit, kConfiguration}, {"bus on", pic18C658BusOn, kNormal},
      {"bus off", pic18C658BusOff, kConfiguration},   {"CAN exit", pic18C658CanExit, kDisable},
      {"bus on, no init", pic18C658BusOnNoInit, kNormal},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.call(), 0);
    EXPECT_EQ(Read(Reg::kCanstat) & 0xE0, c.mode);
  }
  // CAN init leaves 125 kbit/s timing behind, not the zero bit timing of the reset.
  ASSERT_EQ(pic18C658CanInit(), 0);
  EXPECT_NE(ReadBlock(Reg::kBrgcon1, 3), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_P(Pic18Board, FiltersAndBitTimingOnlyChangeInConfigurationMode) {
  Open();
  Write(Reg::kFilter0, 0x55);
  Write(Reg::kBrgcon1, 0x03);
  EnterMode(kNormal);
  EXPECT_EQ(Read(Reg::kFilter0), 0) << "filters read as 0 outside configuration mode";
  Write(Reg::kFilter0, 0xAA);
  Write(Reg::kBrgcon1, 0x3F);
  EnterMode(kConfiguration);
  EXPECT_EQ(Read(Reg::kFilter0), 0x55);
  EXPECT_EQ(Read(Reg::kBrgcon1), 0x03);
}

// Frames sent in loopback mode come back through the acceptance filters into the buffer
// whose filter they match, with the filter's number in FILHIT.
TEST_P(Pic18Board, LoopbackThroughFiltersIntoTheRightBuffer) {
  Open();
  std::vector<uint8_t> regs(32, 0);
  PutStandardId(regs, 0, 0x100);   // RXF0
  PutStandardId(regs, 4, 0x200);   // RXF1
  PutStandardId(regs, 8, 0x300);   // RXF2
  PutStandardId(regs, 12, 0x301);  // RXF3
  PutStandardId(regs, 16, 0x302);  // RXF4
  PutStandardId(regs, 20, 0x303);  // RXF5
  PutStandardId(regs, 24, 0x7FF);  // RXM0: every identifier bit counts
  PutStandardId(regs, 28, 0x7FF);  // RXM1
  WriteBlock(0, regs);
  EnterMode(kLoopback);

  const struct {
    const char* name;
    int32_t id;
    int32_t buffer;  // -1: no buffer takes it
    uint8_t filterHit;
    int32_t readFrom;  // the buffer asked for the frame
  } cases[] = {
      {"RXF0", 0x100, 0, 0, 0},
      {"RXF1", 0x200, 0, 1, 0},
      {"RXF2, asked for in its own buffer", 0x300, 1, 2, 1},
      {"RXF5, handed out for the empty buffer 0", 0x303, 1, 5, 0},
      {"no filter", 0x555, -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t data[8] = {static_cast<uint8_t>(c.id), 0x22, 0x33};
    ASSERT_EQ(pic18C658CanWrite(0, c.id, 0, 3, data), 0);
    ASSERT_TRUE(TransmitDone());
    int32_t id = 0, flags = 0, length = 0;
    uint8_t received[8] = {};
    if (c.buffer < 0) {
      EXPECT_EQ(pic18C658CanReqRead(0, &id, &flags, &length, received), -1);
      EXPECT_EQ(pic18C658CanReqRead(1, &id, &flags, &length, received), -1);
      continue;
    }
    ASSERT_TRUE(WaitFull(c.buffer));
    const uint8_t control = Read(c.buffer == 0 ? Reg::kRxb0 : Reg::kRxb1);
    EXPECT_EQ(control & (c.buffer == 0 ? Reg::kRxb0FilHit : Reg::kRxb1FilHit), c.filterHit);
    if (c.buffer == 0) {
      EXPECT_EQ(pic18C658CanReqRead(1, &id, &flags, &length, received), -1) << "the other buffer";
    }
    ASSERT_EQ(pic18C658CanReqRead(c.readFrom, &id, &flags, &length, received), 0);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(std::vector<uint8_t>(received, received + 8), std::vector<uint8_t>(data, data + 8));
    EXPECT_EQ(pic18C658CanReqRead(c.buffer, &id, &flags, &length, received), -1) << "the read released the buffer";
  }
}

// With both buffers full, the next frame is lost: the overflow bit is set, the board says
// so on its text line, and the frame read from the overflowed buffer carries the overrun
// flag.
TEST_P(Pic18Board, OverflowWhenTheBuffersAreFull) {
  const struct {
    const char* name;
    bool doubleBuffer;
    uint8_t overflowBit;
    int32_t overrunBuffer;
    const char* text;
  } cases[] = {
      {"double buffering: both buffers fill", true, Reg::kRxb1Ovfl, 1, "receive buffer 1 overflow"},
      {"single buffer", false, Reg::kRxb0Ovfl, 0, "receive buffer 0 overflow"},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(pic18C658CanInit(), 0);
    if (!c.doubleBuffer) Write(Reg::kRxb0, 0);
    EnterMode(kLoopback);
    const uint8_t data[8] = {};
    for (int32_t id = 1; id <= 3; ++id) ASSERT_EQ(pic18C658CanWrite(0, id, 0, 0, data), 0);
    ASSERT_TRUE(TransmitDone());
    EXPECT_EQ(Read(Reg::kComstat) & (Reg::kRxb0Ovfl | Reg::kRxb1Ovfl), c.overflowBit);
    std::string text;
    EXPECT_TRUE(WaitForText(c.text, text)) << text;

    int32_t id = 0, flags = 0, length = 0;
    uint8_t received[8];
    ASSERT_EQ(pic18C658CanReqRead(0, &id, &flags, &length, received), 0);
    EXPECT_EQ(id, 1);
    EXPECT_EQ((flags & PIC18C658_FLAG_OVERRUN) != 0, c.overrunBuffer == 0);
    const int32_t second = pic18C658CanReqRead(1, &id, &flags, &length, received);
    if (c.doubleBuffer) {
      ASSERT_EQ(second, 0);
      EXPECT_EQ(id, 2);
      EXPECT_NE(flags & PIC18C658_FLAG_OVERRUN, 0);
    } else {
      EXPECT_EQ(second, -1);
    }
    EXPECT_EQ(Read(Reg::kComstat) & (Reg::kRxb0Ovfl | Reg::kRxb1Ovfl), 0) << "reading cleared the overflow";
    EXPECT_EQ(pic18C658CanReqRead(0, &id, &flags, &length, received), -1) << "the third frame was lost";
    EXPECT_EQ(pic18C658CanReqRead(1, &id, &flags, &length, received), -1);
  }
}

// Alone on the bus, nobody acknowledges: the transmit error counter climbs to bus-off;
// going off the bus (configuration mode) ends it.
TEST_P(Pic18Board, BusOffWhenNobodyAcknowledges) {
  TLine alone;
  alone.Alone = true;
  Open(alone);
  ASSERT_EQ(pic18C658BusOn(), 0);
  const uint8_t data[8] = {1, 2};
  ASSERT_EQ(pic18C658CanWrite(0, 0x42, 0, 2, data), 0);
  ASSERT_TRUE(CvTest::WaitUntil([] { return (Read(Reg::kComstat) & Reg::kTxBo) != 0; }, 3s));
  EXPECT_EQ(Read(Reg::kTxerrcnt), 255);
  std::string text;
  EXPECT_TRUE(WaitForText("CAN: bus-off", text)) << text;
  ASSERT_EQ(pic18C658BusOff(), 0);
  EXPECT_EQ(Read(Reg::kComstat) & Reg::kTxBo, 0);
  EXPECT_EQ(Read(Reg::kTxerrcnt), 0);
}

// The demonstration nodes are on the bus by default: letters set the PIC18C658-style module
// up, and its LED report comes back through the receive buffer.
TEST_P(Pic18Board, DemoNodeAnswersAfterItsLetters) {
  Open();
  ASSERT_EQ(pic18C658BusOn(), 0);
  const uint8_t letters[3][8] = {{255, 2, 101, 0, 0, 0, 3, 3}, {255, 16, 3, 0, 0xF0, 0, 2, 0}, {255, 0, 1, 3}};
  for (const uint8_t* letter : letters) ASSERT_EQ(pic18C658CanWrite(0, 0, 0, 8, letter), 0);
  ASSERT_TRUE(TransmitDone());
  const uint8_t leds[8] = {0xA5};
  ASSERT_EQ(pic18C658CanWrite(0, 101, 0, 1, leds), 0);
  ASSERT_TRUE(WaitFull(0));
  int32_t id = 0, flags = -1, length = 0;
  uint8_t received[8] = {};
  ASSERT_EQ(pic18C658CanReqRead(0, &id, &flags, &length, received), 0);
  EXPECT_EQ(id, 101);
  EXPECT_EQ(flags, 0);
  ASSERT_EQ(length, 2);
  EXPECT_EQ(received[0], 0xA5);
  EXPECT_EQ(received[1], 255) << "the report names the module";
}

// Driver frame flags reach the transmit buffer's bits (EXIDE, TXRTR) and come back from
// the receive buffer the same.
TEST_P(Pic18Board, FrameFlagsBothWays) {
  Open();
  const struct {
    const char* name;
    int32_t flags, id, length;
  } cases[] = {
      {"standard data", 0, 0x123, 2},
      {"standard remote", PIC18C658_FLAG_REMOTE, 0x124, 3},
      {"extended data", PIC18C658_FLAG_EXTENDED, 0x1ABCDE12, 8},
      {"extended remote", PIC18C658_FLAG_REMOTE | PIC18C658_FLAG_EXTENDED, 0x1FFFFFFF, 1},
  };
  const uint8_t data[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  // Filters that take standard and extended frames alike.
  ASSERT_EQ(pic18C658CanInit(), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnterMode(kConfiguration);  // requests wait here, so the buffer can be looked at
    ASSERT_EQ(pic18C658CanWrite(0, c.id, c.flags, c.length, data), 0);
    std::optional<int32_t> pending;
    for (int32_t b : {Reg::kTxb0, Reg::kTxb1, Reg::kTxb2}) {
      if (Read(b) & Reg::kTxReq) pending = b;
    }
    ASSERT_TRUE(pending);
    const bool extended = (c.flags & PIC18C658_FLAG_EXTENDED) != 0;
    const bool remote = (c.flags & PIC18C658_FLAG_REMOTE) != 0;
    EXPECT_EQ((Read(*pending + Reg::kBufSidl) & Reg::kSidlExide) != 0, extended);
    const uint8_t dlc = Read(*pending + Reg::kBufDlc);
    EXPECT_EQ((dlc & Reg::kDlcRtr) != 0, remote);
    EXPECT_EQ(dlc & Reg::kDlcMask, c.length);
    const uint32_t sid = extended ? static_cast<uint32_t>(c.id) >> 18 : static_cast<uint32_t>(c.id);
    EXPECT_EQ(Read(*pending + Reg::kBufSidh), static_cast<uint8_t>(sid >> 3));

    EnterMode(kLoopback);
    ASSERT_TRUE(WaitFull(0));
    int32_t id = 0, flags = -1, length = 0;
    uint8_t received[8] = {};
    ASSERT_EQ(pic18C658CanReqRead(0, &id, &flags, &length, received), 0);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(length, c.length);
    if (!remote) {
      EXPECT_EQ(std::memcmp(received, data, static_cast<size_t>(c.length)), 0);
    }
  }
}

TEST_P(Pic18Board, TransmitRefusals) {
  Open();
  const uint8_t data[8] = {};
  const struct {
    const char* name;
    int32_t channel, id, flags, length;
    const uint8_t* data;
  } cases[] = {
      {"channel 1", 1, 0x10, 0, 1, data},
      {"length 9", 0, 0x10, 0, 9, data},
      {"negative length", 0, 0x10, 0, -1, data},
      {"standard identifier above 11 bits", 0, 0x800, 0, 1, data},
      {"extended identifier above 29 bits", 0, 0x20000000, PIC18C658_FLAG_EXTENDED, 1, data},
      {"negative identifier", 0, -5, PIC18C658_FLAG_EXTENDED, 1, data},
      {"no data", 0, 0x10, 0, 2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pic18C658CanWrite(c.channel, c.id, c.flags, c.length, c.data), -3);
  }
  EXPECT_EQ(pic18C658CanWrite(0, 0x10, PIC18C658_FLAG_REMOTE, 4, nullptr), 0) << "a remote frame needs no data";
  int32_t id = 0, flags = 0, length = 0;
  uint8_t received[8];
  EXPECT_EQ(pic18C658CanReqRead(2, &id, &flags, &length, received), -3);
  EXPECT_EQ(pic18C658CanReqRead(0, nullptr, &flags, &length, received), -3);

  // In configuration mode nothing goes out: the three transmit buffers fill up.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(pic18C658CanWrite(0, 0x11 + i, 0, 0, data), 0);
  EXPECT_EQ(pic18C658CanWrite(0, 0x20, 0, 0, data), -2);
}

TEST_P(Pic18Board, SilentBoardGivesNoAnswer) {
  Open({.Mute = true});
  uint8_t value = 0;
  int32_t id = 0, flags = 0, length = 0;
  uint8_t data[8];
  const auto start = TClock::now();
  EXPECT_EQ(pic18C658ReadRegister(Reg::kCanstat, &value, 1), -7);
  EXPECT_LT(TClock::now() - start, kBoundWithSlack);
  const auto second = TClock::now();
  EXPECT_LT(pic18C658CanReqRead(0, &id, &flags, &length, data), -1);
  EXPECT_LT(TClock::now() - second, kBoundWithSlack);
  EXPECT_EQ(picCheckSerialPort(), 0) << "the port is fine; the board is silent";
}

// Noise and lost bytes on the line: calls fail at times but never deliver wrong data,
// and the line keeps coming back.
TEST_P(Pic18Board, RecoversFromNoise) {
  Open({.Noise = 0.01, .Drop = 0.01});
  int good = 0;
  constexpr int kCalls = 60;
  for (int i = 0; i < kCalls; ++i) {
    uint8_t block[16];
    std::memset(block, 0xEE, sizeof block);
    const int32_t r = pic18C658ReadRegister(Reg::kRxb0, block, 16);
    ASSERT_TRUE(r == 0 || r == -7) << r;
    if (r != 0) continue;
    ++good;
    // An untouched board: receive buffer 0 empty, CANSTAT and CANCON in configuration mode.
    for (int j = 0; j < 14; ++j) ASSERT_EQ(block[j], 0) << j;
    ASSERT_EQ(block[14] & 0xE0, kConfiguration);
    ASSERT_EQ(block[15] & 0xE0, kConfiguration);
  }
  EXPECT_GE(good, kCalls * 9 / 10);
}

// The board garbles everything while the two rates differ, so every read after a change
// proves both ends changed.
TEST_P(Pic18Board, BaudRateChangeOnBothEnds) {
  Open({.RateCheck = true, .MaxBaud = 115200});
  const struct {
    const char* name;
    uint8_t code;
    int32_t result;
  } cases[] = {
      {"76800", 11, 0},  {"code 21", 21, -3}, {"code 0", 0, -3},      {"9600", 8, 0},
      {"153600, faster than the board goes", 12, -3}, {"38400", 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(picSetSerialBaudRate(c.code), c.result);
    EXPECT_EQ(Read(Reg::kCancon) & 0xE0, kConfiguration);
  }
}

// The board's banner after a reset arrives through picReadSerGar, while the register
// reads in between get their own answers.
TEST_P(Pic18Board, TextIsSeparatedFromReplies) {
  Open();
  std::string text;
  WaitForText(BoardSim::TSimBoard::kBanner, text);
  text.clear();
  ASSERT_EQ(picResetBoard(), 0);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Read(Reg::kIpr3), 0xFF);
    EXPECT_EQ(Read(Reg::kCanstat) & 0xE0, kConfiguration);
  }
  EXPECT_TRUE(WaitForText(BoardSim::TSimBoard::kBanner, text)) << text;
  // A banner from the opening may still have been on its way when the first wait ended,
  // so whole banners are all the text may hold: no byte of a reply among them.
  const std::string banner = BoardSim::TSimBoard::kBanner;
  std::string rest = text;
  while (rest.starts_with(banner)) rest.erase(0, banner.size());
  EXPECT_EQ(rest, "") << text;
}

TEST_P(Pic18Board, VanishingDevice) {
  if (GetParam() == EBackend::InProcess) GTEST_SKIP() << "the in-process board cannot go away";
  Open();
  ASSERT_EQ(Read(Reg::kCanstat) & 0xE0, kConfiguration);
  FProcess->Kill();
  uint8_t value = 0;
  const auto start = TClock::now();
  EXPECT_EQ(pic18C658ReadRegister(Reg::kCanstat, &value, 1), -7);
  EXPECT_LT(TClock::now() - start, kBoundWithSlack);
  EXPECT_NE(picCheckSerialPort(), 0);
  EXPECT_EQ(pic18C658ReadRegister(Reg::kCanstat, &value, 1), -6);
}

// The example program does the whole round through the C functions.
TEST_P(Pic18Board, ExampleProgramRuns) {
  std::string device = "sim";
  if (GetParam() == EBackend::Pty) {
    FProcess = std::make_unique<CvTest::TBoardSimProcess>();
    device = FProcess->Path();
  }
  std::string output;
  EXPECT_EQ(CvTest::RunProgram(PIC18C658_DEMO_PATH, {}, {"PIC18C658_COM1=" + device}, output, 20s), 0) << output;
  EXPECT_NE(output.find("received in buffer 0"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Backends, Pic18Board, ::testing::Values(EBackend::InProcess, EBackend::Pty),
                         [](const ::testing::TestParamInfo<EBackend>& backend) {
                           return backend.param == EBackend::InProcess ? std::string("InProcessSim")
                                                                       : std::string("Cvboardsim");
                         });

// cvboardsim's own promises: a register image, the end at end of input, --help, bad options.
TEST(Cvboardsim, LoadsARegisterImage) {
  char name[] = "/tmp/cvboardsim-image-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> image(256, 0);
  image[0] = 0x12;   // RXF0 SIDH
  image[24] = 0xFF;  // RXM0 SIDH
  image[112] = 0x41; // BRGCON1
  image[111] = 0x40; // CANCON: loopback, written last
  ASSERT_EQ(write(fd, image.data(), image.size()), 256);
  close(fd);
  {
    CvTest::TBoardSimProcess board({"--image", name});
    CvTest::TScopedEnv env("PIC18C658_COM1", board.Path());
    ASSERT_EQ(picSetSerialPort(0, 10), 0);
    uint8_t value = 0;
    ASSERT_EQ(pic18C658ReadRegister(Reg::kCanstat, &value, 1), 0);
    EXPECT_EQ(value & 0xE0, kLoopback);
    ASSERT_EQ(pic18C658ReadRegister(Reg::kBrgcon1, &value, 1), 0);
    EXPECT_EQ(value, 0x41);
    uint8_t cancon = 0x80;
    ASSERT_EQ(pic18C658WriteRegister(Reg::kCancon, &cancon, 1), 0);
    uint8_t filters[32];
    ASSERT_EQ(pic18C658ReadRegister(0, filters, 32), 0);
    EXPECT_EQ(filters[0], 0x12);
    EXPECT_EQ(filters[24], 0xFF);
    picCloseSerialPort();
    EXPECT_EQ(board.Finish(), 0) << "ends cleanly when its standard input ends";
  }
  unlink(name);
}

TEST(Cvboardsim, RefusesBadInput) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"unknown option", {"--frobnicate"}},
      {"noise rate above 1", {"--noise", "2"}},
      {"baud rate not a number", {"--baud", "fast"}},
      {"missing value", {"--seed"}},
      {"missing image", {"--image", "/nonexistent/image.bin"}},
      {"image of the wrong size", {"--image", "/dev/null"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string output;
    EXPECT_GT(CvTest::RunProgram(CVBOARDSIM_PATH, c.args, {}, output, 10s), 0) << output;
    EXPECT_NE(output.find("cvboardsim:"), std::string::npos) << output;
  }
  std::string help;
  EXPECT_EQ(CvTest::RunProgram(CVBOARDSIM_PATH, {"--help"}, {}, help, 10s), 0);
  EXPECT_NE(help.find("--line-timing"), std::string::npos);
}
