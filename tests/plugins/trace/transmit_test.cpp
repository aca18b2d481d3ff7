// The transmit list: its texts and checks, the periodic timing under a controlled clock (no
// drift, no bursts), the rows kept in the project, and the window's editing, sending and verbs.
#include <QLabel>
#include <QTableWidget>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/kernel/core/message.h"
#include "host/kernel/core/message_queue.h"
#include "host/tree/Cv_tree.h"
#include "plugins/trace/transmit_list.h"
#include "plugins/trace/transmit_window.h"
#include "tests/support/qt_application.h"
#include "tests/support/test_environment.h"

namespace {

using namespace Trace;
using std::chrono::milliseconds;

// Standard identifiers go up to 7FF and extended ones up to 1FFFFFFF; spaces around the text and a
// 0x prefix are accepted, while empty, signed or non-hex text is refused. Reason is empty exactly
// when parsing succeeds.
TEST(TransmitRowTexts, IdentifiersAndDataParseOrSayWhy) {
  const struct {
    const char* text;
    bool extended;
    bool ok;
    uint32_t id;
  } ids[] = {
      {"7FF", false, true, 0x7FF},         {" 0x100 ", false, true, 0x100},   {"800", false, false, 0},
      {"1FFFFFFF", true, true, 0x1FFFFFFF}, {"20000000", true, false, 0},     {"12G", false, false, 0},
      {"", false, false, 0},               {"-1", false, false, 0},
  };
  for (const auto& c : ids) {
    uint32_t id = 0;
    std::string reason;
    EXPECT_EQ(ParseTransmitId(c.text, c.extended, id, reason), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(id, c.id) << c.text;
    }
    EXPECT_EQ(reason.empty(), c.ok) << c.text;
  }
  const struct {
    const char* text;
    bool ok;
    uint8_t count;
  } data[] = {
      {"DE AD BE EF", true, 4}, {"deadbeef", true, 4},   {"", true, 0},
      {"1 2", false, 0},        {"0102030405060708", true, 8}, {"010203040506070809", false, 0},
      {"ZZ", false, 0},         {"ABC", false, 0},
  };
  // Data is read as pairs of hex digits, with or without spaces: "1 2" has single digits, "ABC"
  // has an odd count, and nine bytes are too many. Empty text gives zero bytes, and count starts
  // at 99 so a success must overwrite it.
  for (const auto& c : data) {
    std::array<uint8_t, 8> bytes{};
    uint8_t count = 99;
    std::string reason;
    EXPECT_EQ(ParseTransmitData(c.text, bytes, count, reason), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(count, c.count) << c.text;
    }
  }
  TTransmitRow row;
  row.Id = 0x18FF0001;
  row.Extended = true;
  row.Length = 3;
  row.Data = {0xDE, 0xAD, 0x0F};
  // The transmit list writes an extended identifier as eight digits without the trailing x used in
  // the trace view; TransmitFrame sets kfExtended from the row.
  EXPECT_EQ(TransmitIdText(row), "18FF0001");
  EXPECT_EQ(TransmitDataText(row), "DE AD 0F");
  EXPECT_EQ(TransmitFrame(row).Flags, kfExtended);
  row.Extended = false;
  // The row check catches an identifier above 7FF left in a row switched back to standard.
  EXPECT_FALSE(TransmitRowError(row).empty()) << "an extended identifier in a standard row";
}

// Slots stay on anchor + n × period however late the timer fires, and a stall skips slots
// instead of sending them in a burst.
TEST(TransmitSchedule, PeriodsDoNotDriftAndStallsDoNotBurst) {
  // One 100 ms row, started at zero time. The clock jumps to each next slot plus 0 to 7 ms from a
  // seeded generator, so the run repeats exactly; each index from TakeDue stands for one frame
  // sent at that moment.
  TTransmitList list;
  const TTransmitTime start{};
  TTransmitRow row;
  row.PeriodMs = 100;
  list.Add(row, start);
  list.SetRunning(true, start);
  std::mt19937 random(7);
  std::vector<TTransmitTime> sent;
  TTransmitTime now = start;
  // A minute of a timer that wakes 0 to 7 ms late each time.
  while (now < start + milliseconds(60000)) {
    for (size_t i : list.TakeDue(now)) {
      (void)i;
      sent.push_back(now);
    }
    // NextDue has a value here because the row is running with a nonzero period.
    now = *list.NextDue() + milliseconds(random() % 8);
  }
  ASSERT_EQ(sent.size(), 600u);
  for (size_t n = 0; n < sent.size(); ++n) {
    // Lateness is measured against the grid slot n × 100 ms, not against the previous send, so an
    // error that adds up over time would exceed 7 ms.
    const auto late = std::chrono::duration_cast<milliseconds>(sent[n] - (start + milliseconds(100 * n))).count();
    ASSERT_GE(late, 0) << n;
    ASSERT_LE(late, 7) << "frame " << n << " drifted";
  }
  EXPECT_EQ(list.Rows()[0].Sent, 600u);

  // The program stalls for 350 ms: one frame, then the next slot on the grid.
  const TTransmitTime stalled = *list.NextDue() + milliseconds(350);
  // After a 350 ms stall only one frame is due, and a second call at the same moment returns
  // nothing; the next slot stays on the 100 ms grid and after the stall.
  EXPECT_EQ(list.TakeDue(stalled).size(), 1u);
  EXPECT_EQ(list.TakeDue(stalled).size(), 0u);
  EXPECT_EQ((*list.NextDue() - start) % milliseconds(100), milliseconds(0));
  EXPECT_GT(*list.NextDue(), stalled);
}

// A row is active when its period is nonzero and it is either enabled while the run is on or
// periodic on its own; a period of 0 never schedules, even with every switch on.
TEST(TransmitSchedule, RowsRunWhenEnabledAndStartedOrWhenPeriodic) {
  const struct {
    uint32_t period;
    bool enabled, periodic, running, active;
  } cases[] = {
      {100, true, false, true, true},  {100, true, false, false, false}, {100, false, false, true, false},
      {100, false, true, false, true}, {0, true, true, true, false},
  };
  for (const auto& c : cases) {
    TTransmitList list;
    TTransmitRow row;
    row.PeriodMs = c.period;
    row.Enabled = c.enabled;
    row.Periodic = c.periodic;
    list.Add(row, {});
    list.SetRunning(c.running, {});
    EXPECT_EQ(list.NextDue().has_value(), c.active)
        << c.period << " " << c.enabled << " " << c.periodic << " " << c.running;
  }
}

// Eleven rows are saved, then the one at index 4 is damaged; the key "Row5" holds it, so removing
// index 4 from the original lines both lists up. Restore returns the number of rows left out.
TEST(TransmitList, RowsAreKeptInTheProjectAndDamagedOnesLeftOut) {
  TTransmitList list;
  TTransmitRow row;
  for (uint32_t i = 0; i < 11; ++i) {
    row.Id = 0x100 + i;
    // Lengths cycle through 0 to 8 with only three data bytes given, so each length is saved and
    // restored.
    row.Length = static_cast<uint8_t>(i % 9);
    row.Data = {static_cast<uint8_t>(i), 0xAA, 0xBB};
    row.PeriodMs = i * 10;
    row.Periodic = i % 2 == 0;
    list.Add(row, {});
  }
  // Row 3 becomes extended with a 29-bit identifier, checking that the flag and the long
  // identifier survive.
  list.Rows()[3].Extended = true;
  list.Rows()[3].Id = 0x18FF0001;
  Cv_tree::TRegistryTree tree;
  list.Save(tree, "/Root/W");
  tree.WriteString("/Root/W/Rows/Row5/Id", "900");  // out of range for a standard row
  TTransmitList restored;
  EXPECT_EQ(restored.Restore(tree, "/Root/W", {}), 1);
  ASSERT_EQ(restored.Rows().size(), 10u);
  list.Remove(4);
  for (size_t i = 0; i < 10; ++i) {
    const TTransmitRow& a = list.Rows()[i];
    const TTransmitRow& b = restored.Rows()[i];
    EXPECT_EQ(TransmitFrame(a), TransmitFrame(b)) << i;
    EXPECT_EQ(a.PeriodMs, b.PeriodMs) << i;
    EXPECT_EQ(a.Periodic, b.Periodic) << i;
    EXPECT_EQ(a.Enabled, b.Enabled) << i;
  }
}

// ---- The window ------------------------------------------------------------------------------

TTransmitTime gNow{};
// The window reads time only through this function once SetClock is given it, so the tests move
// gNow by hand.
TTransmitTime TestNow() { return gNow; }

class TTransmitWindowTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() { CvTest::EnsureApplication(); }
  // Each test starts one hour after zero time; the bus handler keeps every CAN frame the window
  // sends and releases each message it receives.
  void SetUp() override {
    gNow = TTransmitTime{} + std::chrono::hours(1);
    FWindow = std::make_unique<transmit_window::TTransmitWindow>(nullptr);
    FWindow->SetClock(&TestNow);
    FBus.SetHandler([this](const TKFMessage* msg) {
      if (const auto* f = msg->As<TKFCanMessage>()) FSeen.push_back(f->ToRecord());
      msg->Release();
    });
    FWindow->GetOutports(0)->Connect(&FBus);
  }
  void TearDown() override {
    FWindow.reset();
    DispatchPendingQueues();
  }
  // Sends pass through the message queues, so they are dispatched before the frames are counted.
  size_t Sent() {
    DispatchPendingQueues();
    return FSeen.size();
  }
  QTableWidget* Grid() { return FWindow->findChild<QTableWidget*>("RowsGrid"); }

  std::unique_ptr<transmit_window::TTransmitWindow> FWindow;
  TMessageQueue FBus{nullptr, 0};
  std::vector<TCANMessage> FSeen;
};

TEST_F(TTransmitWindowTest, EditsAreCheckedAndRefusedOnesChangeNothing) {
  using namespace transmit_window;
  EXPECT_EQ(FWindow->GetOutports(0)->Kind(), kCanTransmitKind);
  FWindow->AddClick();
  ASSERT_EQ(Grid()->rowCount(), 1);
  EXPECT_TRUE(FWindow->EditCell(0, xcId, "123"));
  EXPECT_TRUE(FWindow->EditCell(0, xcData, "DE AD"));
  // Setting data of two bytes also set the length to 2.
  EXPECT_EQ(Grid()->item(0, xcLength)->text(), "2") << "the data set the length";
  EXPECT_FALSE(FWindow->EditCell(0, xcId, "800"));
  // A refused edit puts the cell back to the row's value and explains the limit in the status
  // text.
  EXPECT_EQ(Grid()->item(0, xcId)->text(), "123") << "the refused identifier went back";
  EXPECT_TRUE(FWindow->StatusText().contains("7FF"));
  EXPECT_FALSE(FWindow->EditCell(0, xcLength, "9"));
  EXPECT_FALSE(FWindow->EditCell(0, xcData, "1 2 3"));
  EXPECT_FALSE(FWindow->EditCell(0, xcPeriod, "fast"));
  // Ticking "Ext" by hand goes through the same path.
  Grid()->item(0, xcExtended)->setCheckState(Qt::Checked);
  EXPECT_TRUE(FWindow->List().Rows()[0].Extended);
  // Ticking Ext reformats the identifier as eight digits.
  EXPECT_EQ(Grid()->item(0, xcId)->text(), "00000123");

  FWindow->DuplicateClick();
  ASSERT_EQ(Grid()->rowCount(), 2);
  Grid()->selectAll();
  // With both rows selected, SendClick sends each selected row once, and both frames carry the
  // row's identifier, length and extended flag.
  FWindow->SendClick();
  ASSERT_EQ(Sent(), 2u);
  EXPECT_EQ(FSeen[0].Id, 0x123);
  EXPECT_EQ(FSeen[0].Dlc, 2);
  EXPECT_EQ(FSeen[0].Flags, kfExtended);
  // RemoveClick removes the selected rows, here both.
  FWindow->RemoveClick();
  EXPECT_EQ(Grid()->rowCount(), 0);
}

TEST_F(TTransmitWindowTest, PeriodicRowsFollowTheRunAndTheirToggle) {
  using namespace transmit_window;
  FWindow->AddClick();
  FWindow->AddClick();
  ASSERT_TRUE(FWindow->EditCell(0, xcPeriod, "100"));
  ASSERT_TRUE(FWindow->EditCell(1, xcPeriod, "50"));
  // Row 2 is disabled, so the run will not send it.
  ASSERT_TRUE(FWindow->EditCell(1, xcEnabled, "0"));
  EXPECT_EQ(Sent(), 0u) << "nothing runs before the run starts";

  FWindow->ExecuteVerb(kVerbStartRun);
  for (int ms = 0; ms < 1000; ms += 10) {
    gNow += milliseconds(10);
    FWindow->SendDue();
  }
  EXPECT_EQ(Sent(), 11u) << "row 1 at 0, 100, ..., 1000 ms; row 2 is not enabled";
  // Stopping the run ends the sending; 500 ms more yields nothing.
  FWindow->ExecuteVerb(kVerbStopRun);
  gNow += milliseconds(500);
  FWindow->SendDue();
  EXPECT_EQ(Sent(), 11u);

  // The row's own toggle runs it without a run.
  ASSERT_TRUE(FWindow->EditCell(1, xcPeriodic, "1"));
  for (int ms = 0; ms < 100; ms += 10) {
    gNow += milliseconds(10);
    FWindow->SendDue();
  }
  EXPECT_EQ(Sent(), 14u) << "at once, then 50 and 100 ms later";

  // Saving and restoring into another window keeps both rows, including row 2's period and its
  // periodic toggle.
  Cv_tree::TRegistryTree tree;
  FWindow->SaveState(tree, "/Root/W");
  transmit_window::TTransmitWindow other(nullptr);
  other.RestoreState(tree, "/Root/W");
  ASSERT_EQ(other.List().Rows().size(), 2u);
  EXPECT_EQ(other.List().Rows()[1].PeriodMs, 50u);
  EXPECT_TRUE(other.List().Rows()[1].Periodic);
}

}  // namespace
