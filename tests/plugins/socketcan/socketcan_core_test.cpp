// The Linux CAN package's core without a display: kernel frames to records and back, time
// stamps, the error state of error frames, the statistics, the interfaces in a sysfs tree, and
// the channel with its reader thread driven through a socket pair standing in for the
// interface.
#include <gtest/gtest.h>

#include <linux/can/error.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "plugins/socketcan/can_frame_codec.h"
#include "plugins/socketcan/can_sockets.h"
#include "plugins/socketcan/socketcan_channel.h"
#include "tests/plugins/socketcan/socket_pair_sockets.h"
#include "tests/support/test_environment.h"

using namespace Socketcan;
using CvTest::KernelFrame;

namespace {

// A record as the codec is expected to produce: a negative dlc takes the length from the data,
// otherwise dlc stands as given, e.g. a remote record of length 3 with no bytes.
TCANMessage Record(int32_t id, uint32_t flags, std::initializer_list<uint8_t> data, int32_t dlc = -1) {
  TCANMessage record;
  record.Id = id;
  record.Flags = flags;
  record.Dlc = dlc < 0 ? static_cast<int32_t>(data.size()) : dlc;
  std::copy(data.begin(), data.end(), record.Data.begin());
  return record;
}

TEST(KernelFrames, ReceivedFramesBecomeRecords) {
  // Bytes beyond the length are garbage on purpose: they must not reach the record.
  can_frame shortWithGarbage = KernelFrame(0x123, {1, 2, 0xEE, 0xEE}, 2);
  can_frame longCode = KernelFrame(0x7FF, {1, 2, 3, 4, 5, 6, 7, 8});
  // A length code above 8 on a frame whose length is 8: the expected record keeps length 8 and all
  // eight bytes.
  longCode.len8_dlc = 12;
  const struct {
    const char* name;
    can_frame in;
    TCANMessage out;
  } cases[] = {
      {"standard", KernelFrame(0x123, {0xDE, 0xAD}), Record(0x123, 0, {0xDE, 0xAD})},
      {"length cuts the data", shortWithGarbage, Record(0x123, 0, {1, 2})},
      {"extended", KernelFrame(0x18FF0001 | CAN_EFF_FLAG, {9}), Record(0x18FF0001, kfExtended, {9})},
      {"remote keeps its length, no data", KernelFrame(0x321 | CAN_RTR_FLAG, {7, 7, 7}),
       Record(0x321, kfRemote, {}, 3)},
      {"extended remote", KernelFrame(0x1ABCDE | CAN_EFF_FLAG | CAN_RTR_FLAG, {}, 8),
       Record(0x1ABCDE, kfExtended | kfRemote, {}, 8)},
      {"error frame: class and details",
       KernelFrame(CAN_ERR_FLAG | CAN_ERR_CRTL, {0, CAN_ERR_CRTL_RX_PASSIVE, 0, 0, 0, 0, 0, 0}),
       Record(CAN_ERR_CRTL, kfErrorFrame, {0, CAN_ERR_CRTL_RX_PASSIVE, 0, 0, 0, 0, 0, 0})},
      {"length code above 8 carries eight bytes", longCode, Record(0x7FF, 0, {1, 2, 3, 4, 5, 6, 7, 8})},
      {"impossible length is capped", KernelFrame(0x1, {1, 2, 3, 4, 5, 6, 7, 8}, 64),
       Record(0x1, 0, {1, 2, 3, 4, 5, 6, 7, 8})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SCOPED_TRACE puts the case's name into any failure message, so one failing row can be told
    // from the others.
    EXPECT_EQ(FromKernelFrame(c.in), c.out);
  }
}

TEST(KernelFrames, RecordsToSendBecomeFramesOrAreRefused) {
  // Data on a remote record must not go out: the expected frame keeps length 2 with all data bytes
  // zero.
  const TCANMessage remoteWithData = Record(0x10, kfRemote, {5, 5}, 2);
  TCANMessage negativeLength = Record(0x1, 0, {});
  // Record cannot produce a negative length, since -1 there means taking it from the data, so it
  // is set afterwards.
  negativeLength.Dlc = -1;
  const struct {
    const char* name;
    TCANMessage in;
    std::optional<can_frame> out;
  } cases[] = {
      {"standard", Record(0x7FF, 0, {1, 2, 3}), KernelFrame(0x7FF, {1, 2, 3})},
      {"extended", Record(0x1FFFFFFF, kfExtended, {4}), KernelFrame(0x1FFFFFFF | CAN_EFF_FLAG, {4})},
      {"alternative extended bit", Record(0x800, kfExtendedAlt, {}), KernelFrame(0x800 | CAN_EFF_FLAG, {})},
      {"remote sends no data", remoteWithData, KernelFrame(0x10 | CAN_RTR_FLAG, {}, 2)},
      {"echo flag ignored", Record(0x55, kfTransmitted, {1}), KernelFrame(0x55, {1})},
      {"standard identifier too large", Record(0x800, 0, {}), std::nullopt},
      {"extended identifier too large", Record(0x20000000, kfExtended, {}), std::nullopt},
      {"negative identifier", Record(-1, 0, {}), std::nullopt},
      {"length 9", Record(0x1, 0, {}, 9), std::nullopt},
      {"negative length", negativeLength, std::nullopt},
      {"error frames are not sent", Record(CAN_ERR_BUSOFF, kfErrorFrame, {}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<can_frame> out = ToKernelFrame(c.in);
    // Presence is asserted first so that a frame is dereferenced only when both sides have one.
    ASSERT_EQ(out.has_value(), c.out.has_value());
    if (!out) continue;
    EXPECT_EQ(out->can_id, c.out->can_id);
    EXPECT_EQ(out->len, c.out->len);
    // All eight data bytes are compared, so bytes past the length must be zero, as in
    // KernelFrame's zeroed frame.
    EXPECT_EQ(std::vector<uint8_t>(out->data, out->data + 8), std::vector<uint8_t>(c.out->data, c.out->data + 8));
  }
}

TEST(KernelFrames, TimeStampsCountFromTheChannelsZero) {
  // The channel's zero is 1000 s plus 999000 µs. For {1001, 1000} the difference is 2000 µs, 2 ms;
  // for {1002, 998999} it is 1999999 µs, cut to 1999 ms; a stamp before zero gives 0.
  const timeval zero{1000, 999000};
  const struct {
    const char* name;
    timeval stamp;
    uint32_t ms;
  } cases[] = {
      {"at zero", {1000, 999000}, 0},
      {"microseconds borrow from seconds", {1001, 1000}, 2},
      {"partial milliseconds are cut", {1002, 998999}, 1999},
      {"before zero (clock set back)", {999, 0}, 0},
      {"a day later", {1000 + 86400, 999000}, 86400000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StampMs(c.stamp, zero), c.ms);
  }
}

TEST(KernelFrames, ErrorFramesDriveTheErrorState) {
  const auto controller = [](uint8_t status) {
    return Record(CAN_ERR_CRTL, kfErrorFrame, {0, status, 0, 0, 0, 0, 0, 0});
  };
  // One sequence, as a controller reports its way down to bus-off and back.
  const struct {
    const char* name;
    TCANMessage frame;
    TBusErrorState after;
  } steps[] = {
      {"a data frame changes nothing", Record(CAN_ERR_BUSOFF, 0, {}), {false, false, false}},
      {"warning", controller(CAN_ERR_CRTL_TX_WARNING), {true, false, false}},
      {"overflow leaves the level", controller(CAN_ERR_CRTL_RX_OVERFLOW), {true, false, false}},
      {"passive", controller(CAN_ERR_CRTL_RX_PASSIVE), {true, true, false}},
      {"back to warning", controller(CAN_ERR_CRTL_RX_WARNING), {true, false, false}},
      {"protocol error leaves it",
       Record(CAN_ERR_PROT, kfErrorFrame, {0, 0, CAN_ERR_PROT_BIT, 0, 0, 0, 0, 0}),
       {true, false, false}},
      {"bus off",
       Record(CAN_ERR_BUSOFF | CAN_ERR_CRTL, kfErrorFrame, {0, CAN_ERR_CRTL_TX_PASSIVE, 0, 0, 0, 0, 0, 0}),
       {true, true, true}},
      {"restarted", Record(CAN_ERR_RESTARTED, kfErrorFrame, {}), {false, false, false}},
      {"passive again", controller(CAN_ERR_CRTL_TX_PASSIVE), {true, true, false}},
      {"error active", controller(CAN_ERR_CRTL_ACTIVE), {false, false, false}},
  };
  // The state starts with all three flags clear and each step applies to the state the one before
  // left, so the order of the rows is part of the test; the flags rise from first to third as the
  // controller worsens, and a restart or error-active clears them all.
  TBusErrorState state;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    state = ApplyErrorFrame(state, s.frame);
    EXPECT_EQ(state, s.after);
  }
}

TEST(ChannelStatistics, CountsRatesAndLoad) {
  TChannelStatistics statistics;
  // 45 standard frames of eight bytes: 45 × 111 bits = 4995 bits in one second at 10 kbit/s.
  for (int i = 0; i < 45; ++i) statistics.Count(Record(0x100, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
  // An extended remote frame (67 bits) sent, an error frame (no bits), a dropped frame.
  statistics.Count(Record(0x100, kfExtended | kfRemote | kfTransmitted, {}, 8));
  // The error frame counts under errors rather than received, and CountError adds a second error,
  // which gives the 2 in the figures below.
  statistics.Count(Record(CAN_ERR_BUSOFF, kfErrorFrame, {}, 8));
  statistics.CountDropped(3);
  statistics.CountError();
  // Received, sent, errors, dropped, received and sent per second, load: (4995 + 67) / 10000.
  EXPECT_EQ(statistics.Update(1000, 10000), (TChannelFigures{45, 1, 2, 3, 45, 1, 51}));
  // The next interval counts only its own frames, over its own time: 470 bits in half a second.
  for (int i = 0; i < 10; ++i) statistics.Count(Record(0x100, 0, {}));
  // Totals keep growing (55 received) while rates cover only this interval: 10 frames in 500 ms is
  // 20 per second, and 470 bits against 5000 possible bits rounds down to 9 percent.
  EXPECT_EQ(statistics.Update(500, 10000), (TChannelFigures{55, 1, 2, 3, 20, 0, 9}));

  for (int i = 0; i < 1000; ++i) statistics.Count(Record(0x100, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(statistics.Update(0, 10000).Load, 100) << "capped; no division by zero";
  statistics.Count(Record(0x100, 0, {}));
  EXPECT_EQ(statistics.Update(1000, 0).Load, 0) << "no bit rate, no load";
  statistics.Clear();
  // Clear resets the totals as well as the interval, so the next update reports all zeros.
  EXPECT_EQ(statistics.Update(1000, 10000), TChannelFigures{});
}

class TInterfaceListTest : public CvTest::TTempEnvironment {
protected:
  // Builds one interface folder under TempDir()/net as a sysfs net class tree holds it; a null
  // type leaves the folder without a type file.
  void Interface(const std::string& name, const char* type) {
    const std::string folder = TempDir() + "/net/" + name;
    std::filesystem::create_directories(folder);
    if (type != nullptr) std::ofstream(folder + "/type") << type;
  }
};

TEST_F(TInterfaceListTest, OnlyCanInterfacesInCountingOrder) {
  // Six interfaces share type 280; the others have another type, no type file, or text that is no
  // number, and all of those are left out.
  for (const char* name : {"can10", "can2", "can0", "vcan0", "slcan0", "mycan"}) Interface(name, "280\n");
  Interface("eth0", "1\n");
  Interface("lo", "772\n");
  Interface("notype", nullptr);
  Interface("garbage", "CAN\n");
  // The expected order puts can2 before can10, so numbers in names compare by value rather than
  // character by character.
  EXPECT_EQ(CanInterfaces(TempDir() + "/net"),
            (std::vector<std::string>{"can0", "can2", "can10", "mycan", "slcan0", "vcan0"}));
  // A tree that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(CanInterfaces(TempDir() + "/missing").empty());
}

// ---- The channel through a socket pair ----------------------------------------------------------

class TChannelTest : public ::testing::Test {
protected:
  // Every test starts with can0 open; a failed open stops the test before it touches the channel.
  void SetUp() override { ASSERT_EQ(Open(), 0); }
  // The channel is opened with the collector's wake-up, so each batch it makes ready is counted
  // there.
  int Open() { return FChannel.Open("can0", FCollector.WakeUp()); }
  TChannelBatch Collect(size_t frames) {
    return FCollector.Collect(FChannel, [&](const TChannelBatch& b) { return b.Frames.size() >= frames; });
  }

  // FSockets is declared before FChannel because the channel is constructed with a reference to it
  // and members are built in declaration order.
  CvTest::TSocketPairSockets FSockets;
  TSocketCanChannel FChannel{FSockets};
  CvTest::TBatchCollector FCollector;
};

TEST_F(TChannelTest, ReceivesFramesInBatchesWithTimeStamps) {
  EXPECT_EQ(FSockets.OpenedName(), "can0");
  ASSERT_TRUE(FSockets.PeerSend(KernelFrame(0x100, {1})));
  // Waiting for the first wake-up makes sure the batch is pending before the 500 further frames go
  // in.
  ASSERT_TRUE(FCollector.WaitForWakeUp(1));
  // Nobody takes the batch: however many frames follow, there is no second wake-up.
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(FSockets.PeerSend(KernelFrame(0x18FF0000 | CAN_EFF_FLAG, {2, 3})));
  ASSERT_TRUE(FSockets.PeerSend(KernelFrame(CAN_ERR_FLAG | CAN_ERR_BUSOFF, {0, 0, 0, 0, 0, 0, 0, 0})));
  EXPECT_EQ(FCollector.WakeUps(), 1) << "one wake-up per batch, not per frame";
  // 502 frames: the first one, 500 extended ones and the bus-off error frame.
  const TChannelBatch all = Collect(502);
  ASSERT_EQ(all.Frames.size(), 502u);
  EXPECT_EQ(all.Frames.front().Frame, Record(0x100, 0, {1}));
  EXPECT_EQ(all.Frames[1].Frame, Record(0x18FF0000, kfExtended, {2, 3}));
  EXPECT_EQ(all.Frames.back().Frame, Record(CAN_ERR_BUSOFF, kfErrorFrame, {0, 0, 0, 0, 0, 0, 0, 0}));
  for (size_t i = 1; i < all.Frames.size(); ++i) ASSERT_LE(all.Frames[i - 1].TimeStamp, all.Frames[i].TimeStamp);
  EXPECT_LT(all.Frames.back().TimeStamp, 5000u) << "milliseconds since opening";
  EXPECT_FALSE(all.Ended);
  EXPECT_EQ(all.ReadErrors + all.Dropped, 0u);
}

TEST_F(TChannelTest, SendsFramesEchoesThemAndDropsWhatAFullQueueRefuses) {
  // The extended identifier goes out with CAN_EFF_FLAG set, and the echo comes back as a received
  // record marked kfTransmitted.
  EXPECT_EQ(FChannel.Send(Record(0x1ABCDEF, kfExtended, {0xCA, 0xFE})).Status, ssSent);
  const std::optional<can_frame> out = FSockets.PeerReceive();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->can_id, 0x1ABCDEF | CAN_EFF_FLAG);
  EXPECT_EQ(out->len, 2);
  EXPECT_EQ(out->data[1], 0xFE);
  const TChannelBatch echo = Collect(1);
  ASSERT_EQ(echo.Frames.size(), 1u);
  EXPECT_EQ(echo.Frames[0].Frame, Record(0x1ABCDEF, kfExtended | kfTransmitted, {0xCA, 0xFE}));

  // 0x800 is too large for a standard identifier, so the send is refused before any write.
  EXPECT_EQ(FChannel.Send(Record(0x800, 0, {})).Status, ssNotSendable);
  EXPECT_FALSE(FSockets.PeerReceive(std::chrono::milliseconds(50)).has_value()) << "nothing written";

  // A full transmit queue refuses at once, and the channel goes on.
  FSockets.ShrinkSendBuffer();
  TSendStatus status = ssSent;
  const auto start = std::chrono::steady_clock::now();
  // Sends until the first refusal, bounded at 100000 tries; the time check below shows that a full
  // queue answers at once instead of blocking.
  for (int i = 0; i < 100000 && status == ssSent; ++i)
    status = FChannel.Send(Record(0x1, 0, {1, 2, 3, 4, 5, 6, 7, 8})).Status;
  EXPECT_EQ(status, ssQueueFull);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Draining with a zero wait reads only what is already there and stops at the first empty poll.
  while (FSockets.PeerReceive(std::chrono::milliseconds(0))) {
  }
  EXPECT_EQ(FChannel.Send(Record(0x2, 0, {})).Status, ssSent) << "room again once the interface took frames";
  EXPECT_EQ(SendErrorText({ssQueueFull, ENOBUFS}, "can0"),
            "The transmit queue of \"can0\" is full; frames to send are dropped.");

  // Close both stops sending and closes the channel's end, which the peer sees as end of file once
  // earlier frames are read.
  FChannel.Close();
  EXPECT_EQ(FChannel.Send(Record(0x2, 0, {})).Status, ssNotOpen);
  EXPECT_TRUE(FSockets.PeerSeesClose());
}

TEST_F(TChannelTest, ReadErrorsEitherPassOrEndTheChannel) {
  // An injected error of 0 is no injection, since Read passes it straight through, so this case
  // takes the path of a real end of file after the frame.
  constexpr int kPeerCloses = 0;  // the interface's end goes away
  const struct {
    int error;
    bool ends;
    std::string text;
  } cases[] = {
      {ENETDOWN, false, "The interface \"can0\" went down; frames resume when it is up again."},
      {EPROTO, false, "Reading from \"can0\" failed: Protocol error."},
      {ENXIO, true, "The interface \"can0\" went away; the channel is closed."},
      {kPeerCloses, true, "The interface \"can0\" went away; the channel is closed."},
      {EIO, true, "Reading from \"can0\" failed: Input/output error; the channel is closed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Cases that end the channel close it, so the next case reopens; ENETDOWN and EPROTO leave it
    // open for the row after them.
    if (!FChannel.IsOpen()) {
      ASSERT_EQ(Open(), 0);
    }
    FSockets.InjectReadError(c.error);
    ASSERT_TRUE(FSockets.PeerSend(KernelFrame(0x42, {})));
    if (c.error == kPeerCloses) FSockets.PeerClose();
    // For the peer-close case two frames are asked for but only one comes, so Collect returns on
    // Ended rather than on the count.
    const TChannelBatch batch = Collect(c.error == kPeerCloses ? 2 : 1);
    EXPECT_EQ(batch.Ended, c.ends);
    if (c.ends) {
      EXPECT_EQ(batch.Frames.size(), c.error == kPeerCloses ? 1u : 0u) << "what came before is kept";
      EXPECT_EQ(ReadErrorText(batch.EndError, "can0", true), c.text);
      const auto start = std::chrono::steady_clock::now();
      // The reader has already stopped here, so Close has to return promptly; the bound is half a
      // second.
      FChannel.Close();
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "nothing hangs";
    } else {
      EXPECT_EQ(batch.ReadErrors, 1u);
      ASSERT_EQ(batch.Frames.size(), 1u) << "the frame behind the error still comes";
      EXPECT_EQ(ReadErrorText(batch.LastReadError, "can0", false), c.text);
    }
  }
}

TEST_F(TChannelTest, ClosingWakesTheReaderInsteadOfWaitingOutItsPoll) {
  // Each time the reader has handed over a frame and sits in poll again when Close comes;
  // five closes take far less than five poll timeouts.
  std::chrono::steady_clock::duration closing{};
  for (int i = 1; i <= 5; ++i) {
    if (!FChannel.IsOpen()) {
      ASSERT_EQ(Open(), 0);
    }
    ASSERT_TRUE(FSockets.PeerSend(KernelFrame(0x1, {})));
    ASSERT_TRUE(FCollector.WaitForWakeUp(i));
    // The reader calls the wake-up just before it polls again; give it the moment to get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    FChannel.Close();
    closing += std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(FSockets.PeerSeesClose());
  }
  // Five closes together get two and a half poll timeouts, so on average each close must take well
  // under half of one.
  EXPECT_LT(closing, std::chrono::milliseconds(5 * TSocketCanChannel::kPollTimeoutMs / 2));
}

TEST(Channel, OpenFailuresLeaveItClosedAndSayWhatIsMissing) {
  const struct {
    int error;
    std::string text;
  } cases[] = {
      {EAFNOSUPPORT, "This system has no CAN sockets (the kernel refuses the CAN address family)."},
      {ENODEV, "There is no CAN interface \"can0\"."},
      {ENETDOWN, "The interface \"can0\" is down; bring it up first (ip link set can0 up)."},
      {EACCES, "Not permitted to open a CAN socket on \"can0\"."},
      {EMFILE, "Cannot open \"can0\": Too many open files."},
  };
  // One channel serves every case, so a failed open must leave nothing behind that changes the
  // next one.
  CvTest::TSocketPairSockets sockets;
  TSocketCanChannel channel(sockets);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    sockets.Refuse(c.error);
    // An empty wake-up callback is enough, since no open here succeeds.
    EXPECT_EQ(channel.Open("can0", {}), c.error);
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_EQ(channel.Send(Record(0x1, 0, {})).Status, ssNotOpen);
    EXPECT_EQ(OpenErrorText(c.error, "can0"), c.text);
  }
  sockets.Refuse(0);
  EXPECT_EQ(channel.Open("can9", {}), ENODEV) << "a name the system lacks";
}

}  // namespace
