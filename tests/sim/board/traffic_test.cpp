// Bus time of frames, the traffic SPEC, and the traffic node on the timed bus and as the
// board's partner.
#include <gtest/gtest.h>

#include <memory>

#include "sim/board/can_registers.h"
#include "sim/board/sim_board.h"
#include "sim/board/traffic.h"
#include "tests/sim/board/test_nodes.h"

using namespace BoardSim;
using namespace BoardSimTest;
using namespace std::chrono_literals;

namespace {

// All bus times in these tests are counted from this zero time point.
constexpr TClock::time_point kT0{};

// For specs that must be valid: a refusal is reported as a test failure with the parser's message,
// and an empty list is returned so the test can go on.
std::vector<TTrafficEntry> Parse(std::string_view spec) {
  std::string error;
  std::optional<std::vector<TTrafficEntry>> entries = ParseTrafficSpec(spec, error);
  EXPECT_TRUE(entries.has_value()) << error;
  return entries.value_or(std::vector<TTrafficEntry>{});
}

// Advances the bus in 1 ms steps from kT0 to kT0 + `span` inclusive.
void RunFor(TVirtualBus& bus, std::chrono::milliseconds span) {
  // The bound is inclusive, so 1000 ms means 1001 Advance calls, and a 10 ms entry fires at both 0
  // and 1000 ms.
  for (auto t = 0ms; t <= span; t += 1ms) bus.Advance(kT0 + t);
}

TEST(TrafficSpecTest, GoodSpecs) {
  struct Case { const char* spec; std::vector<TTrafficEntry> entries; };
  // Each entry reads ID:DLC:PERIOD. The identifier is hexadecimal, and a trailing x or X makes it
  // extended. The period is in milliseconds, and an empty spec gives an empty list.
  const Case cases[] = {
      {"", {}},
      {"100:8:10,18FF0001x:8:100", {{0x100, false, 8, 10ms}, {0x18FF0001, true, 8, 100ms}}},
      {"7ff:0:1", {{0x7FF, false, 0, 1ms}}},
      {"1FFFFFFFX:3:3600000", {{0x1FFFFFFF, true, 3, 3600000ms}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    EXPECT_EQ(Parse(c.spec), c.entries);
  }
}

TEST(TrafficSpecTest, BadSpecsAreRefusedWithTheReason) {
  struct Case { const char* spec; const char* message; };
  // Each message is matched as a substring of the error, so only that part has to agree.
  const Case cases[] = {
      {"100:8", "expected ID:DLC:PERIOD"},
      {"100:8:10:1", "expected ID:DLC:PERIOD"},
      {"100:8:10,", "expected ID:DLC:PERIOD"},
      {"G1:8:10", "not a hexadecimal number"},
      {"x:8:10", "not a hexadecimal number"},
      {"800:8:10", "at most 7FF (add x"},
      {"20000000x:8:10", "at most 1FFFFFFF"},
      {"100:9:10", "length must be a number from 0 to 8"},
      {"100:-1:10", "length must be a number from 0 to 8"},
      {"100:8:0", "period must be"},
      {"100:8:3600001", "period must be"},
      {"100:8:1.5", "period must be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    std::string error;
    EXPECT_FALSE(ParseTrafficSpec(c.spec, error).has_value());
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(FrameTimingTest, DurationIsBitsAtTheBitRate) {
  TCanFrame remote = StdFrame(0x1);
  remote.Remote = true;
  remote.Dlc = 8;  // a remote frame carries no data bits, whatever its length code
  struct Case { const char* name; TCanFrame frame; uint32_t rate; std::chrono::nanoseconds duration; };
  // At 125000 bit/s a bit takes 8 µs, so 376 µs is 47 bits for a standard frame with no data, and
  // 888 µs is 47 + 64 = 111 bits. At 500000 bit/s a bit takes 2 µs, so the extended frame is 131
  // bits and the remote frame 47.
  const Case cases[] = {
      {"standard, no data, 125k", StdFrame(0x1), 125000, 376us},
      {"standard, 8 bytes, 125k", StdFrame(0x1, {1, 2, 3, 4, 5, 6, 7, 8}), 125000, 888us},
      {"extended, 8 bytes, 500k", ExtFrame(0x1, {1, 2, 3, 4, 5, 6, 7, 8}), 500000, 262us},
      {"remote, 500k", remote, 500000, 94us},
      {"rate 0", StdFrame(0x1), 0, 0ns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FrameDuration(c.frame, c.rate), c.duration);
  }
}

TEST(TrafficNodeTest, PeriodicFramesArriveOnTimeWithACountingPattern) {
  TVirtualBus bus;
  // The spec has two entries: 0x123 with three bytes every 10 ms, and extended 0x1 with no data
  // every 250 ms; the bit rate is read through the callback.
  TTrafficNode node(Parse("123:3:10,1x:0:250"), [] { return 125000u; });
  TTestNode listener(125000);
  bus.Attach(node);
  bus.Attach(listener);
  RunFor(bus, 1000ms);
  // 101 frames at 0, 10, ..., 1000 ms and 5 at 0, 250, ..., 1000 ms.
  std::vector<TCanFrame> fast;
  for (const TCanFrame& frame : listener.Received)
    if (frame.Id == 0x123) fast.push_back(frame);
  EXPECT_EQ(fast.size(), 101u);
  EXPECT_EQ(listener.Received.size() - fast.size(), 5u);
  ASSERT_GE(fast.size(), 3u);
  // The third frame of the 0x123 entry carries bytes counting up from 2, its sequence number.
  EXPECT_EQ(fast[2], StdFrame(0x123, {2, 3, 4}));
  // Sent covers both entries: 101 + 5.
  EXPECT_EQ(node.Sent(), 106u);
  EXPECT_EQ(node.Skipped(), 0u);
}

TEST(TrafficNodeTest, OverloadGetsAtMostTheBusCapacity) {
  // Eight 8-byte frames every millisecond are 888 kbit/s: more than either bus carries.
  const std::vector<TTrafficEntry> entries = Parse("1:8:1,2:8:1,3:8:1,4:8:1,5:8:1,6:8:1,7:8:1,8:8:1");
  for (const uint32_t rate : {125000u, 500000u}) {
    SCOPED_TRACE(rate);
    TVirtualBus bus;
    TTrafficNode node(entries, [rate] { return rate; });
    TTestNode listener(rate);
    bus.Attach(node);
    bus.Attach(listener);
    RunFor(bus, 1000ms);
    // This is the whole number of 8-byte standard frames that fit into one second: at 125000
    // bit/s, 1e9 / 888000 ns = 1126; at 500000 bit/s, 1e9 / 222000 = 4504.
    const uint64_t capacity = 1000000000ull / static_cast<uint64_t>(FrameDuration(StdFrame(0, {0, 0, 0, 0, 0, 0, 0, 0}), rate).count());
    EXPECT_LE(listener.Received.size(), capacity + 1);
    EXPECT_GE(listener.Received.size(), capacity * 99 / 100);  // and the bus is kept busy
    // With more frames due than the bus can carry, the node must report some as skipped.
    EXPECT_GT(node.Skipped(), 0u);
  }
}

TEST(TrafficNodeTest, PartnerAcknowledgesTheBoardAndFollowsItsBitRate) {
  using namespace CanReg;
  // txerrcnt is the board's transmit error counter expected after one write: 8 when no node
  // acknowledges, 0 with a partner.
  struct Case { const char* name; bool partner; uint8_t txerrcnt; };
  const Case cases[] = {
      {"alone: no acknowledgement", false, 8},
      {"silent partner acknowledges", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSimBoard board;
    TTrafficNode* partner = nullptr;
    if (c.partner) {
      // The partner has no entries of its own and asks the board's CAN controller for the bit rate
      // on each call, so it stays on the board's rate.
      auto node = std::make_unique<TTrafficNode>(std::vector<TTrafficEntry>{},
                                                 [&board] { return board.Can().BitRate(); });
      partner = node.get();
      board.AddNode(std::move(node));
    }
    board.BusOn();
    // Only the first byte is 7. The write sends one byte, so the partner sees StdFrame(0x55, {7}).
    const uint8_t data[8] = {7};
    ASSERT_EQ(board.CanWrite(0x55, 0, 1, data), 0);
    board.Advance(kT0);
    // Because it starts at 0xFF, a read that writes nothing cannot pass as the expected 0 or 8.
    uint8_t txerrcnt = 0xFF;
    ASSERT_TRUE(board.ReadRegisters(kTxerrcnt, &txerrcnt, 1));
    EXPECT_EQ(txerrcnt, c.txerrcnt);
    if (partner != nullptr) {
      EXPECT_EQ(partner->LastReceived(), StdFrame(0x55, {7}));
    }
  }
}

TEST(TrafficNodeTest, BoardReceivesTheNodesFrames) {
  TSimBoard board;
  // There is one entry: 0x321 with two bytes every 10 ms, so the Advance calls at 0 and 10 ms
  // bring two frames.
  board.AddNode(std::make_unique<TTrafficNode>(Parse("321:2:10"), [&board] { return board.Can().BitRate(); }));
  board.BusOn();
  board.Advance(kT0);
  board.Advance(kT0 + 10ms);
  uint32_t id = 0, flags = 0, length = 0;
  uint8_t data[8] = {};
  for (const uint8_t count : {0, 1}) {
    SCOPED_TRACE(int{count});
    ASSERT_EQ(board.CanReqRead(count, id, flags, length, data), 0);  // RXB0, then rolled over to RXB1
    EXPECT_EQ(id, 0x321u);
    EXPECT_EQ(length, 2u);
    // Under the counting pattern, frame n carries n, n + 1: the first read gets 0, 1 and the
    // second 1, 2.
    EXPECT_EQ(data[0], count);
    EXPECT_EQ(data[1], count + 1);
  }
}

}  // namespace
