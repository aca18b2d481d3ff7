// The channel on the system's own CAN sockets. Where the kernel refuses the CAN address
// family, opening says exactly that; where it has CAN sockets and the test may create a
// virtual CAN interface (root, the vcan module), frames go both ways over vcan0 and the
// interface going down and away is reported. Otherwise the test is skipped and says why.
#include <gtest/gtest.h>

#include <linux/can/raw.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>

#include "plugins/socketcan/can_sockets.h"
#include "plugins/socketcan/socketcan_channel.h"
#include "plugins/socketcan/socketcan_texts.h"
#include "tests/plugins/socketcan/socket_pair_sockets.h"

using namespace Socketcan;

namespace {

// 0 when this kernel makes CAN sockets, else the errno it refuses them with.
int CanSocketsError() {
  const int s = ::socket(PF_CAN, SOCK_RAW, CAN_RAW);
  if (s < 0) return errno;
  ::close(s);
  return 0;
}

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

TEST(SystemSockets, AKernelWithoutCanSocketsIsNamedAsSuch) {
  const int error = CanSocketsError();
  if (error == 0) GTEST_SKIP() << "this kernel has CAN sockets";
  int fd = 7;
  EXPECT_EQ(SystemSockets().Open("can0", fd), error);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(OpenErrorText(error, "can0"), socketcan_texts::kNoFamilyText);
  TSocketCanChannel channel(SystemSockets());
  EXPECT_EQ(channel.Open("can0", {}), error);
  EXPECT_FALSE(channel.IsOpen());
}

class TVirtualCanTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (const int error = CanSocketsError(); error != 0)
      GTEST_SKIP() << "no CAN sockets: " << OpenErrorText(error, kName);
    if (!Shell("ip link add dev vcan0 type vcan"))
      GTEST_SKIP() << "cannot create vcan0 (needs root and the vcan module, and no vcan0 yet)";
    FCreated = true;
  }
  void TearDown() override {
    if (FCreated) Shell("ip link delete dev vcan0");
  }
  static constexpr const char* kName = "vcan0";
  bool FCreated = false;
};

TEST_F(TVirtualCanTest, FramesGoBothWaysAndTheInterfaceGoingAwayIsReported) {
  const std::vector<std::string> names = SystemSockets().Interfaces();
  EXPECT_NE(std::find(names.begin(), names.end(), kName), names.end());

  TSocketCanChannel channel(SystemSockets());
  EXPECT_EQ(channel.Open(kName, {}), ENETDOWN) << "a new interface is down";
  ASSERT_TRUE(Shell("ip link set dev vcan0 up"));

  CvTest::TBatchCollector collector;
  ASSERT_EQ(channel.Open(kName, collector.WakeUp()), 0);
  const auto takeUntil = [&](const std::function<bool(const TChannelBatch&)>& done) {
    return collector.Collect(channel, done);
  };
  // A second socket on the interface plays another node.
  int other = -1;
  ASSERT_EQ(SystemSockets().Open(kName, other), 0);
  can_frame sent{};
  sent.can_id = 0x123;
  sent.len = 2;
  sent.data[0] = 0xAB;
  sent.data[1] = 0xCD;
  ASSERT_EQ(SystemSockets().Write(other, sent), 0);
  TChannelBatch got = takeUntil([](const TChannelBatch& b) { return !b.Frames.empty(); });
  ASSERT_EQ(got.Frames.size(), 1u);
  EXPECT_EQ(got.Frames[0].Frame.Id, 0x123);
  EXPECT_EQ(got.Frames[0].Frame.Dlc, 2);
  EXPECT_EQ(got.Frames[0].Frame.Data[1], 0xCD);
  EXPECT_LT(got.Frames[0].TimeStamp, 5000u) << "the kernel's receive time, since opening";

  EXPECT_EQ(channel.Send({0x18FF0001, 1, kfExtended, {0x5A}}).Status, ssSent);
  pollfd ready{other, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 5000), 1);
  TSocketRecord record;
  ASSERT_EQ(SystemSockets().Read(other, record), 0);
  EXPECT_EQ(record.Frame.can_id, 0x18FF0001u | CAN_EFF_FLAG);
  EXPECT_TRUE(record.Stamp.has_value());
  got = takeUntil([](const TChannelBatch& b) { return !b.Frames.empty(); });
  ASSERT_EQ(got.Frames.size(), 1u);
  EXPECT_EQ(got.Frames[0].Frame.Flags, kfExtended | kfTransmitted) << "the echo";
  SystemSockets().Close(other);

  ASSERT_TRUE(Shell("ip link set dev vcan0 down"));
  got = takeUntil([](const TChannelBatch& b) { return b.ReadErrors != 0; });
  EXPECT_EQ(got.LastReadError, ENETDOWN);
  EXPECT_FALSE(got.Ended) << "down is not gone";

  ASSERT_TRUE(Shell("ip link delete dev vcan0"));
  FCreated = false;
  got = takeUntil([](const TChannelBatch&) { return false; });
  EXPECT_TRUE(got.Ended);
  EXPECT_EQ(got.EndError, ENODEV);
  channel.Close();
}

}  // namespace
