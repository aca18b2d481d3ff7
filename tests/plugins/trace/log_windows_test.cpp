// Recording what a message view shows and playing logs back: the recorder's time stamps and
// filter, the player's pacing under a controlled clock (original and faster speeds, pause,
// loop, as fast as possible), its refusals, and a recording played back into a view.
#include <QLineEdit>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/kernel/core/message.h"
#include "host/kernel/core/message_queue.h"
#include "plugins/trace/can_log.h"
#include "plugins/trace/log_player_window.h"
#include "plugins/trace/trace_recorder.h"
#include "plugins/trace/trace_window.h"
#include "tests/support/qt_application.h"
#include "tests/support/test_environment.h"

namespace {

using log_player_window::TLogPlayerWindow;
using std::chrono::milliseconds;

// Wall time the recorder reads through SetClock, in microseconds since the epoch. 1700000000 s
// plus 500000 µs shows in the log as (1700000000.500000).
int64_t gWall = 0;
int64_t TestWall() { return gWall; }

// The player's clock. Only the tests move it, by explicit steps, so pacing never depends on real
// elapsed time.
TLogPlayerWindow::TClock::time_point gNow{};
TLogPlayerWindow::TClock::time_point TestNow() { return gNow; }

class LogWindowsTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() { CvTest::EnsureApplication(); }
  void SetUp() override {
    // Reset for each test so the steps taken in one test do not carry into the next.
    gNow = TLogPlayerWindow::TClock::time_point{} + std::chrono::hours(1);
    // Keeps every CAN frame that reaches the bus, together with its time stamp. Each message is
    // released after the handler reads it, whatever its kind.
    FBus.SetHandler([this](const TKFMessage* msg) {
      if (const auto* f = msg->As<TKFCanMessage>()) {
        FSeen.push_back(f->ToRecord());
        FStamps.push_back(f->TimeStamp);
      }
      msg->Release();
    });
  }
  // Delivers anything still queued while the bus and the vectors it fills are still alive.
  void TearDown() override { DispatchPendingQueues(); }

  std::string WriteLog(const std::string& name, const std::string& text) {
    const std::string path = TempDir() + "/" + name;
    CvTest::WriteFileBytes(path, text);
    return path;
  }
  // If opening fails, the player is still returned; the test fails with the player's status text
  // as the message.
  std::unique_ptr<TLogPlayerWindow> Player(const std::string& log) {
    auto player = std::make_unique<TLogPlayerWindow>(nullptr);
    player->SetClock(&TestNow);
    player->GetOutports(0)->Connect(&FBus);
    EXPECT_TRUE(player->OpenLog(log)) << player->StatusText().toStdString();
    return player;
  }
  // Moves the test clock by step, lets the player send whatever is due, and delivers it. Returns
  // the total number of frames seen so far, not just this step's.
  size_t SeenAfter(TLogPlayerWindow& player, milliseconds step) {
    gNow += step;
    player.Step();
    DispatchPendingQueues();
    return FSeen.size();
  }

  TMessageQueue FBus{nullptr, 0};
  std::vector<TCANMessage> FSeen;
  std::vector<uint32_t> FStamps;
};

// Three frames at offsets 0, 100 and 250 ms: a standard id, an extended id written with eight hex
// digits, and a remote frame marked R.
const char* const kThreeFrames =
    "(1700000000.000000) can0 100#01\n"
    "(1700000000.100000) can0 18FF0001#0203\n"
    "(1700000000.250000) can0 7FF#R\n";

TEST_F(LogWindowsTest, PlayerKeepsTheLogsPaceAcrossSpeedsAndPauses) {
  auto player = Player(WriteLog("three.log", kThreeFrames));
  player->PlayClick();
  DispatchPendingQueues();
  ASSERT_EQ(FSeen.size(), 1u) << "the first frame goes at once";
  // 99 ms is one short of the second frame's 100 ms offset, so one more millisecond releases it.
  EXPECT_EQ(SeenAfter(*player, milliseconds(99)), 1u);
  EXPECT_EQ(SeenAfter(*player, milliseconds(1)), 2u);
  EXPECT_EQ(FSeen[1].Id, 0x18FF0001);
  EXPECT_EQ(FSeen[1].Flags, kfExtended);
  // A second's pause does not count as log time.
  player->SetPaused(true);
  // The third frame is due 150 ms after the second, measured in log time. The 1000 ms spent paused
  // is not counted, so 149 ms after resuming is too early and 150 ms is enough.
  EXPECT_EQ(SeenAfter(*player, milliseconds(1000)), 2u);
  player->SetPaused(false);
  EXPECT_EQ(SeenAfter(*player, milliseconds(149)), 2u);
  EXPECT_EQ(SeenAfter(*player, milliseconds(1)), 3u);
  EXPECT_EQ(FSeen[2].Flags, kfRemote);
  // Once the last frame is sent, playback ends by itself.
  EXPECT_EQ(SeenAfter(*player, milliseconds(1)), 3u);
  EXPECT_FALSE(player->Playing()) << player->StatusText().toStdString();

  // Ten times faster: 0, 10 and 25 ms; as fast as possible: all in one step.
  FSeen.clear();
  // At tenfold speed the offsets 100 and 250 ms become 10 and 25 ms. So 9 ms sends only the first
  // frame, 10 ms the second, and 25 ms in total the third.
  player->SetSpeed(log_player_window::rsTenfold);
  player->PlayClick();
  EXPECT_EQ(SeenAfter(*player, milliseconds(9)), 1u);
  EXPECT_EQ(SeenAfter(*player, milliseconds(1)), 2u);
  EXPECT_EQ(SeenAfter(*player, milliseconds(15)), 3u);
  FSeen.clear();
  // At fastest speed, PlayClick alone sends all three frames, with no Step needed.
  player->SetSpeed(log_player_window::rsFastest);
  player->PlayClick();
  DispatchPendingQueues();
  EXPECT_EQ(FSeen.size(), 3u);
}

TEST_F(LogWindowsTest, PlayerLoopsAndStopsAtABadLineNamingIt) {
  auto player = Player(WriteLog("three.log", kThreeFrames));
  // With loop on and fastest speed, each Step can replay the whole log, so three Steps give at
  // least nine frames.
  player->SetLoop(true);
  player->SetSpeed(log_player_window::rsFastest);
  player->PlayClick();
  for (int i = 0; i < 3; ++i) player->Step();
  DispatchPendingQueues();
  EXPECT_GE(FSeen.size(), 9u) << "the log starts again";
  EXPECT_TRUE(player->Playing());
  player->StopClick();
  EXPECT_FALSE(player->Playing());

  FSeen.clear();
  // Id 800 is above 7FF, the highest three-digit standard id, so the fourth line is bad. The three
  // good frames are sent first, then playing stops and the status names the line.
  auto damaged = Player(WriteLog("bad.log", std::string(kThreeFrames) + "(1700000000.300000) can0 800#01\n"));
  damaged->SetSpeed(log_player_window::rsFastest);
  damaged->PlayClick();
  DispatchPendingQueues();
  EXPECT_EQ(FSeen.size(), 3u);
  EXPECT_FALSE(damaged->Playing());
  EXPECT_TRUE(damaged->StatusText().contains("line 4")) << damaged->StatusText().toStdString();

  // A folder is no log: refused when opened, and Play does nothing.
  TLogPlayerWindow folder(nullptr);
  EXPECT_FALSE(folder.OpenLog(TempDir()));
  folder.PlayClick();
  EXPECT_FALSE(folder.Playing());
}

// What the view shows goes to the log with its own spacing; played back into another view,
// the same frames arrive.
TEST_F(LogWindowsTest, RecordingTakesTheShownFramesAndPlaysBackAsRecorded) {
  trace_window::TTraceWindow view(nullptr);
  // The recorder's wall clock stamps the first recorded frame; later frames are placed by their
  // own time stamps.
  view.Recorder().SetClock(&TestWall);
  gWall = int64_t{1700000000} * 1000000 + 500000;
  // Only ids 100 to 1FF are shown, so frame 300 is neither shown nor written to the log.
  ASSERT_TRUE(view.ApplyIdFilter("100-1FF"));
  const std::string log = TempDir() + "/rec.log";
  ASSERT_TRUE(view.StartRecording(log));
  TMessagePort source;
  source.Connect(view.GetInports(0));
  // Frame time stamps are in milliseconds, as the log's spacing shows.
  const struct {
    int32_t id;
    uint32_t stamp;
  } frames[] = {{0x100, 5000}, {0x300, 5004}, {0x1FF, 5010}, {0x101, 5250}};
  for (const auto& f : frames) {
    TKFCanMessage* msg = TKFCanMessage::Create();
    msg->Id = f.id;
    msg->Dlc = 1;
    // The single data byte is the low byte of the id: 0x1FF gives FF and 0x101 gives 01.
    msg->Data[0] = static_cast<uint8_t>(f.id);
    msg->TimeStamp = f.stamp;
    source.PostMessage(msg);
    msg->Release();
  }
  DispatchPendingQueues();
  view.StopRecording();
  // The first kept frame takes the wall time. Later frames add their stamp difference: 5010-5000 =
  // 10 ms gives .510000, and 5250-5000 = 250 ms gives .750000.
  EXPECT_EQ(CvTest::ReadFileBytes(log),
            "(1700000000.500000) can0 100#00\n"
            "(1700000000.510000) can0 1FF#FF\n"
            "(1700000000.750000) can0 101#01\n");

  auto player = Player(log);
  player->PlayClick();
  // Played back, the 10 ms and 250 ms spacing holds: 10 ms brings the second frame and 240 ms more
  // brings the third.
  EXPECT_EQ(SeenAfter(*player, milliseconds(10)), 2u);
  EXPECT_EQ(SeenAfter(*player, milliseconds(240)), 3u);
  EXPECT_EQ(FSeen[2].Id, 0x101);
  EXPECT_EQ(FStamps[2] - FStamps[0], 250u) << "the played frames keep the log's time";
}

}  // namespace
