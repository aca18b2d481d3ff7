// Serial faults while the program runs: the board link and the CAN controller, wired as a project
// wires them and polling on their own timers, against cvboardsim on a pseudo-terminal whose
// traffic node fills the bus with numbered frames. The line corrupts or loses bytes; the board is
// killed and started again on the same port; the board is stopped and continued.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/components/led_label.h"
#include "plugins/mcpic/mcpic_can.h"
#include "plugins/mcpic/mcpic_mainwin.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "tests/drivers/pic18c658/board_fixtures.h"
#include "tests/plugins/mcpic/window_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/scripted_dialogs.h"

using namespace Cvmcpic_base;
using namespace std::chrono_literals;
using CvTest::RunUntil;
using TClock = std::chrono::steady_clock;

namespace {

// pic18c658.h: the time the board gets to answer one driver call.
constexpr auto kDriverBound = 200ms;
// What a shared machine's scheduler may add to a delay beyond what the program holds.
constexpr auto kSlack = 100ms;
// Delays of the event loop above this count as a stall: no poll or reply takes that long.
constexpr auto kStall = 100ms;

// The traffic node's entries. Byte n of an entry's k-th frame is (k + n) mod 256.
struct TEntry {
  uint32_t Id;
  bool Extended;
  int32_t Dlc;
};
constexpr std::array<TEntry, 2> kEntries{{{0x123, false, 8}, {0x1ABCDEF, true, 5}}};
constexpr const char* kTraffic = "123:8:10,1ABCDEFx:5:15";

// Every frame the CAN controller passes on, held against the traffic node's pattern: all bytes
// belong to one k, and no k comes twice (gaps are frames the board had to drop). A frame may
// come after a newer one of its entry: once the poll has emptied receive buffer 0, two frames
// that arrive before it reads buffer 1 land in buffer 0 and then, rolled over, in buffer 1, and
// the newer one is read first. Those are counted apart.
class TPatternCheck {
public:
  explicit TPatternCheck(TMessagePort* frames) : FQueue(nullptr) {
    FQueue.SetHandler([this](const TKFMessage* msg) {
      if (const auto* frame = msg->As<TKFCanMessage>()) Check(*frame);
      msg->Release();
    });
    frames->Connect(&FQueue);
  }
  // A board started again counts from 0, and one that was lost skipped frames meanwhile: the
  // next frame of each entry sets where it stands.
  void NewSession() {
    for (TStream& stream : FStreams) stream = {};
  }

  std::array<int, kEntries.size()> Frames{};  // intact frames of each entry
  int Overtaken = 0;                          // intact frames that came after a newer one
  int Faults = 0;
  std::string FirstFaults;  // the first few, described

private:
  // An entry's k as far as the frames tell it: byte 0 is k mod 256, and within a session k
  // moves less than 128 between two frames.
  struct TStream {
    std::optional<int64_t> Newest;
    std::set<int64_t> Seen;
  };

  void Fault(const TKFCanMessage& frame, const std::string& what) {
    if (++Faults > 5) return;
    char bytes[120];
    std::snprintf(bytes, sizeof bytes, ": id %X flags %X dlc %d data %02X %02X %02X %02X %02X %02X %02X %02X\n",
                  static_cast<unsigned>(frame.Id), frame.Flags, frame.Dlc, frame.Data[0], frame.Data[1], frame.Data[2],
                  frame.Data[3], frame.Data[4], frame.Data[5], frame.Data[6], frame.Data[7]);
    FirstFaults += what + bytes;
  }
  void Check(const TKFCanMessage& frame) {
    const bool extended = (frame.Flags & kfExtended) != 0;
    size_t entry = 0;
    while (entry < kEntries.size() &&
           !(kEntries[entry].Id == static_cast<uint32_t>(frame.Id) && kEntries[entry].Extended == extended))
      ++entry;
    if (entry == kEntries.size() || frame.Dlc != kEntries[entry].Dlc || (frame.Flags & kfRemote) != 0)
      return Fault(frame, "no frame of the traffic node");
    for (int32_t n = 0; n < 8; ++n) {
      const uint8_t expected = n < frame.Dlc ? static_cast<uint8_t>(frame.Data[0] + n) : 0;
      if (frame.Data[n] != expected) return Fault(frame, "bytes of different frames");
    }
    TStream& stream = FStreams[entry];
    int64_t k = frame.Data[0];
    if (stream.Newest) k = *stream.Newest + static_cast<int8_t>(static_cast<uint8_t>(frame.Data[0] - *stream.Newest));
    if (!stream.Seen.insert(k).second) return Fault(frame, "delivered twice");
    if (stream.Newest && k < *stream.Newest)
      ++Overtaken;
    else
      stream.Newest = k;
    ++Frames[entry];
  }

  std::array<TStream, kEntries.size()> FStreams{};
  TMessageQueue FQueue;
};

// The event loop's delay: a zero-length timer, re-armed each time it runs, is late by as long as
// something held the loop.
class TLoopProbe {
public:
  TLoopProbe() {
    FTimer.setSingleShot(true);
    FTimer.setInterval(0);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const TClock::duration late = TClock::now() - FArmed;
      Worst = std::max(Worst, late);
      if (late > kStall) ++Stalls;
      FArmed = TClock::now();
      FTimer.start();
    });
    FArmed = TClock::now();
    FTimer.start();
  }

  TClock::duration Worst{};
  int Stalls = 0;

private:
  QTimer FTimer;
  TClock::time_point FArmed;
};

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The board's line counters, from cvboardsim --stats at its end.
struct TLineStats {
  unsigned long long Retransmitted = 0, Malformed = 0, Corrupted = 0, Lost = 0;
};
std::optional<TLineStats> ParseLineStats(const std::string& text) {
  const size_t at = text.find("cvboardsim: ");
  TLineStats s;
  unsigned long long in = 0, out = 0, requests = 0, stray = 0;
  if (at == std::string::npos ||
      std::sscanf(text.c_str() + at,
                  "cvboardsim: %llu bytes in, %llu out; %llu requests, %llu retransmitted, %llu malformed frames, "
                  "%llu stray bytes; injected: %llu corrupted, %llu lost;",
                  &in, &out, &requests, &s.Retransmitted, &s.Malformed, &stray, &s.Corrupted, &s.Lost) != 8)
    return std::nullopt;
  return s;
}

// COM1 is a link to the terminal of the board that runs now, as a serial device keeps its name
// when the board behind it starts again.
class TSerialFaultsTest : public CvTest::TMCPicWindowTest {
protected:
  void SetUp() override {
    TMCPicWindowTest::SetUp();
    mcpicModule->RestoreDefaults();
    // The first connection sets the controller up: receive filters open, both formats.
    mcpicModule->SetCanInitExit(true);
    FPort = TempDir() + "/com1";
    setenv("PIC18C658_COM1", FPort.c_str(), 1);
  }
  void TearDown() override {
    CloseWindows();
    FBoard.reset();
    unsetenv("PIC18C658_COM1");
    TMCPicWindowTest::TearDown();
  }

  // Starts cvboardsim with `options` and the traffic node, and points COM1 at its terminal.
  void StartBoard(std::vector<std::string> options) {
    options.insert(options.end(), {"--traffic", kTraffic, "--stats"});
    FBoard = std::make_unique<CvTest::TBoardSimProcess>(options);
    const std::string link = FPort + ".new";
    ASSERT_EQ(symlink(FBoard->Path().c_str(), link.c_str()), 0);
    ASSERT_EQ(rename(link.c_str(), FPort.c_str()), 0);
  }
  // Ends the board; its line counters.
  std::optional<TLineStats> FinishBoard() {
    std::string errors;
    FBoard->Finish(&errors);
    FBoard.reset();
    std::optional<TLineStats> stats = ParseLineStats(errors);
    EXPECT_TRUE(stats.has_value()) << errors;
    return stats;
  }

  // Opens the board link and the controller, connects, goes on the bus at 500 kbit/s and shows
  // the controller, whose timer polls from then on.
  void OpenWindows() {
    FLink = std::make_unique<mcpic_mainwin::TMCPicMainWindow>(nullptr);
    FController = std::make_unique<mcpic_can::TMCPicCanController>(nullptr);
    FController->GetOutports(0)->Connect(FLink->GetInports(0));
    FLink->GetOutports(0)->Connect(FController->GetInports(0));
    FCheck = std::make_unique<TPatternCheck>(FController->GetOutports(1));
    FLink->Start();
    ASSERT_TRUE(RunUntil([&] { return !FLink->Busy(); }, 5s));
    ASSERT_TRUE(FLink->Connected()) << Status();
    FController->findChild<QComboBox*>("SpeedCombo")->setEditText("500");
    FController->findChild<QLineEdit*>("SamplingPointEdit")->setText("75");
    FController->show();
    GoOnBus();
  }
  void GoOnBus() { FController->findChild<QPushButton*>("OnBusBtn")->click(); }
  void CloseWindows() {
    FController.reset();
    FLink.reset();
    DispatchPendingQueues();
    FCheck.reset();
    mcpic_mainwin::RealPicDriverCalls().CloseSerialPort();
  }

  std::string Status() const { return FLink->findChild<TLEDLabel*>("BoardStatus")->Caption(); }
  int32_t Lamp() const { return FLink->findChild<TLEDLabel*>("BoardStatus")->ColorValue(); }
  // Runs the event loop until every entry has brought `count` more intact frames.
  bool FramesFlow(int count, std::chrono::milliseconds limit) {
    const auto start = FCheck->Frames;
    return RunUntil(
        [&] {
          for (size_t i = 0; i < kEntries.size(); ++i)
            if (FCheck->Frames[i] < start[i] + count) return false;
          return true;
        },
        limit);
  }

  CvTest::TScriptedDialogs FNoDialogs;  // none expected: each one fails the test
  std::string FPort;
  std::unique_ptr<CvTest::TBoardSimProcess> FBoard;
  std::unique_ptr<mcpic_mainwin::TMCPicMainWindow> FLink;
  std::unique_ptr<mcpic_can::TMCPicCanController> FController;
  std::unique_ptr<TPatternCheck> FCheck;
};

// Rates at which a poll's exchange (about 30 bytes each way) meets a damaged or lost byte now and
// then, and every few exchanges: the checksum, the gap and the retransmission carry it, and the
// link never takes the noise for a lost board.
TEST_F(TSerialFaultsTest, NoisyOrLossyLineDeliversOnlyIntactFramesAndEachOnce) {
  const struct {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {
      {"noise 1e-3 per byte", {"--noise", "0.001", "--seed", "11"}},
      {"noise 1e-2 per byte", {"--noise", "0.01", "--seed", "12"}},
      {"drop 1e-3 per byte", {"--drop", "0.001", "--seed", "13"}},
      {"drop 1e-2 per byte", {"--drop", "0.01", "--seed", "14"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartBoard(c.options);
    OpenWindows();
    if (HasFatalFailure()) return;
    // 100 and 67 frames each second; the board drops some when a poll comes late.
    EXPECT_TRUE(FramesFlow(100, 8s)) << FCheck->Frames[0] << " and " << FCheck->Frames[1] << " frames";
    EXPECT_EQ(FCheck->Faults, 0) << FCheck->FirstFaults;
    std::string key = std::string("overtaken ") + c.name;
    std::replace(key.begin(), key.end(), ' ', '_');
    RecordProperty(key, FCheck->Overtaken);
    EXPECT_TRUE(FLink->Connected()) << Status();
    CloseWindows();
    const std::optional<TLineStats> stats = FinishBoard();
    ASSERT_TRUE(stats.has_value());
    EXPECT_GT(stats->Corrupted + stats->Lost, 0u) << "the line did damage bytes";
    EXPECT_GT(stats->Retransmitted + stats->Malformed, 0u) << "and the protocol had to mend it";
  }
}

// A board that goes away while it is polled costs the event loop no stall: a vanished device
// shows at once, a silent board after the driver's bound, waited for between events; it stays
// lost without asking it again, and a reset on the same port, once the board runs again,
// connects it and the frames flow again.
TEST_F(TSerialFaultsTest, KilledOrStoppedBoardIsLostOnceAndComesBackWithAReset) {
  const struct {
    const char* name;
    bool kill;
    const char* shown;
  } cases[] = {
      {"killed (SIGKILL), started again on the same port", true, mcpic_mainwin::kNoComPortText},
      {"stopped (SIGSTOP), continued (SIGCONT)", false, mcpic_mainwin::kBoardNotFoundText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartBoard({});
    OpenWindows();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(FramesFlow(20, 3s));

    TClock::duration reported{};
    {
      TLoopProbe probe;
      const TClock::time_point lost = TClock::now();
      if (c.kill)
        FBoard->Kill();
      else
        FBoard->Stop();
      ASSERT_TRUE(RunUntil([&] { return Status() != mcpic_mainwin::kConnectedText; }, 2s));
      reported = TClock::now() - lost;
      // The controller keeps polling meanwhile.
      RunUntil([] { return false; }, 1s);
      EXPECT_LE(reported, kDriverBound + kSlack) << Ms(reported) << " ms";
      EXPECT_LE(probe.Worst, kDriverBound + kSlack) << Ms(probe.Worst) << " ms";
      EXPECT_EQ(probe.Stalls, 0) << "worst " << Ms(probe.Worst) << " ms";
    }
    EXPECT_EQ(Status(), c.shown);
    EXPECT_EQ(Lamp(), lcRed);
    EXPECT_FALSE(FLink->Connected());

    if (c.kill)
      StartBoard({});
    else
      FBoard->Continue();
    FCheck->NewSession();
    FLink->findChild<QPushButton*>("ResetBoardBtn")->click();
    ASSERT_TRUE(RunUntil([&] { return FLink->Connected() && !FLink->Busy(); }, 3s)) << Status();
    EXPECT_EQ(Lamp(), lcGreen);
    // The register image after the reconnection shows the controller off the bus.
    EXPECT_TRUE(RunUntil([&] { return FController->findChild<TLEDLabel*>("BusOffLED")->Lit(); }, 2s));
    GoOnBus();
    EXPECT_TRUE(FramesFlow(20, 3s)) << FCheck->Frames[0] << " and " << FCheck->Frames[1] << " frames";
    EXPECT_EQ(FCheck->Faults, 0) << FCheck->FirstFaults;
    CloseWindows();
    FBoard.reset();
  }
}

}  // namespace
