// The message view window: what reaches its in-port, both modes on the table,
// filters from the edit, formatters (one that throws included), pause, the
// ring's limit, copy and export, and the project state with damaged values.
#include "plugins/trace/trace_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/formatters/Msgfmt.h"
#include "host/kernel/core/message.h"
#include "host/kernel/core/message_queue.h"
#include "host/tree/Cv_tree.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"

using namespace Trace;
using namespace trace_model;
using trace_window::TTraceWindow;

namespace {

// Answers "<prefix><identifier in hex>", or throws for identifier 0x666.
class TEchoFormatter : public TStdMessageFormatter {
public:
  // The tests select and unregister this formatter by the part of the name before the bar,
  // "testEcho".
  std::string GetFormatterName() const override { return "testEcho|Echo"; }
  std::string GetHeaderString() const override { return "Echo"; }
  // Configure changes the prefix, so after ConfigureClick the cells read "cfg:123" instead of
  // "123"; this shows that the window reached the formatter and that its saved state carries the
  // setting.
  bool Configure(void*) override {
    FPrefix = "cfg:";
    return true;
  }
  bool FormatMsg(const TKFCanMessage& frame, std::string& text) override {
    // Throwing for one identifier checks that the window turns the exception into cell text,
    // "formatter error: boom", and keeps showing the other columns.
    if (frame.Id == 0x666) throw std::runtime_error("boom");
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(frame.Id));
    text = FPrefix + hex;
    return true;
  }
  // The base state is written first and then the prefix under path + "/Prefix"; RestoreState reads
  // it back with the current prefix as the default, so a missing key leaves the prefix unchanged.
  void SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) const override {
    TStdMessageFormatter::SaveState(tree, path);
    tree.WriteString(path + "/Prefix", FPrefix);
  }
  void RestoreState(const Cv_tree::TRegistryTree& tree, const std::string& path) override {
    FPrefix = tree.ReadStringDef(path + "/Prefix", FPrefix);
  }
  std::string FPrefix;
};

// One frame for Send; the length sent is the number of bytes in Data.
struct TFrame {
  int32_t Id;
  uint32_t Flags;
  uint32_t Time;
  std::vector<uint8_t> Data;
};

class TTraceWindowTest : public CvTest::TTempEnvironment {
protected:
  // Runs once per suite: a Qt application must exist before any widget is made, and the echo
  // formatter is registered for every test here; TearDownTestSuite removes it afterwards.
  static void SetUpTestSuite() {
    CvTest::EnsureApplication();
    RegisterFormatter<TEchoFormatter>();
  }
  static void TearDownTestSuite() { UnregisterFormatter("testEcho"); }
  // The live message count is taken before the window exists so TearDown can check that every
  // message created during the test was released; the port is then wired to the window's only
  // in-port.
  void SetUp() override {
    FLive = TKFMessage::LiveCount();
    FWindow = std::make_unique<TTraceWindow>(nullptr);
    FPort.Connect(FWindow->GetInports(0));
  }
  // The window is destroyed first and the queues dispatched after, so any messages still queued
  // are handled before the live count is compared.
  void TearDown() override {
    FWindow.reset();
    DispatchPendingQueues();
    EXPECT_EQ(TKFMessage::LiveCount(), FLive) << "every message is released";
  }

  // Each frame is created, posted and then released by the test at once, so the window must hold
  // whatever it keeps. Dispatching delivers the frames and Refresh updates the table; before a
  // refresh the model still shows the rows of the last one.
  void Send(std::initializer_list<TFrame> frames) {
    for (const TFrame& f : frames) {
      TKFCanMessage* msg = TKFCanMessage::Create();
      msg->Id = f.Id;
      msg->Flags = f.Flags;
      msg->TimeStamp = f.Time;
      msg->Dlc = static_cast<int32_t>(f.Data.size());
      std::copy(f.Data.begin(), f.Data.end(), msg->Data.begin());
      FPort.PostMessage(msg);
      msg->Release();
    }
    DispatchPendingQueues();
    FWindow->Refresh();
  }
  // The text in `row` of the shown column `column` ("<no column>" when it is
  // not shown).
  std::string Cell(int row, TTraceColumn column, int role = Qt::DisplayRole) {
    // The model's column index depends on which columns are shown, including a formatter column,
    // so the wanted column is looked up in ShownColumns first.
    const auto& shown = FWindow->Model().ShownColumns();
    const auto it = std::find(shown.begin(), shown.end(), column);
    if (it == shown.end()) return "<no column>";
    return FWindow->Model().index(row, static_cast<int>(it - shown.begin())).data(role).toString().toStdString();
  }
  int Rows() { return FWindow->Model().rowCount(); }
  // Finds a named child widget; a missing child fails the test without stopping it, and the caller
  // gets null.
  template <class C>
  C* Child(const char* name) {
    C* child = FWindow->findChild<C*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  int64_t FLive = 0;
  std::unique_ptr<TTraceWindow> FWindow;
  TMessagePort FPort;
};

TEST_F(TTraceWindowTest, TakesCanFramesOnlyAndSkipsThemWhilePaused) {
  EXPECT_EQ(FWindow->GetInportCount(), 1);
  EXPECT_EQ(FWindow->GetInports(0)->Kind(), kCanFramesKind);

  // A plain message that is not a CAN frame; Store().Total() staying at 1 after the next Send
  // shows it was not stored.
  TKFMessage* other = TKFMessage::Create();
  FPort.PostMessage(other);
  other->Release();
  Send({{0x100, 0, 10, {1, 2}}});
  EXPECT_EQ(FWindow->Store().Total(), 1u) << "a message that is no frame is released unread";

  FWindow->SetPaused(true);
  Send({{0x100, 0, 20, {1}}, {0x101, 0, 30, {}}});
  EXPECT_EQ(FWindow->Store().Total(), 1u);
  // Both frames sent while paused are counted as skipped and not stored; the status text reports
  // the count.
  EXPECT_EQ(FWindow->SkippedWhilePaused(), 2u);
  EXPECT_NE(FWindow->StatusText().toStdString().find("2 skipped while paused"), std::string::npos);
  FWindow->SetPaused(false);
  Send({{0x102, 0, 40, {}}});
  EXPECT_EQ(Rows(), 2);
}

// Relative time counts from the first frame, so 1030 reads 0.030; delta measures from the previous
// frame of the same identifier, so row 2 (1010 after 1000) reads 0.010 and row 0 has nothing
// before it.
TEST_F(TTraceWindowTest, BothModesShowTheFramesWithTheirColumns) {
  Send({{0x100, 0, 1000, {0x11, 0x22}},
        {0x18FF0001, kfExtended, 1005, {}},
        {0x100, 0, 1010, {0x11, 0x23}},
        {0x7FF, kfTransmitted | kfRemote, 1012, {}},
        {0x100, 0, 1030, {0x11, 0x23, 0x00}}});

  ASSERT_EQ(Rows(), 5);
  EXPECT_EQ(Cell(0, tcTime), "1.000");
  EXPECT_EQ(Cell(1, tcId), "18FF0001x");
  EXPECT_EQ(Cell(2, tcData), "11 23");
  EXPECT_EQ(Cell(3, tcDirection), "Tx");
  EXPECT_EQ(Cell(3, tcFlags), "RTR");
  EXPECT_EQ(Cell(0, tcCount), "<no column>") << "counts only by identifier";
  FWindow->SetTimeMode(tmRelative);
  EXPECT_EQ(Cell(4, tcTime), "0.030");
  FWindow->SetTimeMode(tmDelta);
  EXPECT_EQ(Cell(2, tcTime), "0.010");
  EXPECT_EQ(Cell(0, tcTime), "") << "no earlier frame of 100";

  // By-identifier mode keeps one row per identifier; the expected order is 100, 7FF, then the
  // extended 18FF0001x. The cycle of 100 is 20, the gap between its last two frames at 1010 and
  // 1030.
  FWindow->SetMode(tmById);
  ASSERT_EQ(Rows(), 3) << "one row per identifier";
  const struct {
    int row;
    const char* id;
    const char* count;
    const char* cycle;
    const char* data;
    unsigned changed;
  } rows[] = {
      {0, "100", "3", "20", "11 23 00", 0x4},  // the added third byte is the change
      {1, "7FF", "1", "", "", 0x0},
      {2, "18FF0001x", "1", "", "", 0x0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(Cell(r.row, tcId), r.id);
    EXPECT_EQ(Cell(r.row, tcCount), r.count);
    EXPECT_EQ(Cell(r.row, tcCycle), r.cycle);
    EXPECT_EQ(Cell(r.row, tcData), r.data);
    // kChangedBytesRole returns a bit mask with bit n set when byte n differs from the
    // identifier's previous frame; a row with a single frame has 0.
    EXPECT_EQ(std::stoul(Cell(r.row, tcData, kChangedBytesRole)), r.changed);
  }
  // New frames overwrite their identifier's row.
  Send({{0x100, 0, 1040, {0x12, 0x23, 0x00}}});
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(Cell(0, tcCount), "4");
  EXPECT_EQ(Cell(0, tcData), "12 23 00");
  // Only byte 0 changed, from 11 to 12, so the mask is bit 0.
  EXPECT_EQ(std::stoul(Cell(0, tcData, kChangedBytesRole)), 0x1u);
}

TEST_F(TTraceWindowTest, FiltersFromTheControlsAndABadFilterKeepsTheOldOne) {
  Send({{0x100, 0, 1, {}}, {0x200, 0, 2, {}}, {0x150, kfTransmitted, 3, {}}, {0x100, kfExtended, 4, {}}});
  auto* edit = Child<QLineEdit>("IdFilterEdit");
  auto* error = Child<QLabel>("IdFilterError");

  // Lower-case hex is accepted and the edit shows the canonical "100-1FF"; the standard 0x100 and
  // 0x150 pass, while 0x200 is out of range and the extended 100 is not matched by a standard
  // range.
  EXPECT_TRUE(FWindow->ApplyIdFilter("100-1ff"));
  EXPECT_EQ(edit->text().toStdString(), "100-1FF");
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Cell(1, tcId), "150");

  // A refused filter returns false, puts the reason in the error label and leaves the table
  // filtered as before.
  EXPECT_FALSE(FWindow->ApplyIdFilter("800"));
  EXPECT_FALSE(error->text().isEmpty()) << "the edit says why";
  EXPECT_EQ(Rows(), 2) << "the old filter stays";

  // "100x, 100" lets both the standard and the extended 0x100 through; the direction filter then
  // removes both, since neither was transmitted.
  EXPECT_TRUE(FWindow->ApplyIdFilter("100x, 100"));
  EXPECT_TRUE(error->text().isEmpty());
  EXPECT_EQ(Rows(), 2);
  FWindow->SetDirection(dfTransmitted);
  EXPECT_EQ(Rows(), 0);
  // An empty filter drops the identifier ranges but keeps the direction, leaving only the
  // transmitted 0x150.
  EXPECT_TRUE(FWindow->ApplyIdFilter(""));
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, tcId), "150");
}

TEST_F(TTraceWindowTest, AFormatterAddsItsColumnAndOneThatThrowsShowsTheError) {
  Send({{0x123, 0, 1, {}}, {0x666, 0, 2, {}}});
  EXPECT_EQ(Cell(0, tcFormatter), "<no column>");
  EXPECT_FALSE(FWindow->SelectFormatter("notRegistered"));
  ASSERT_TRUE(FWindow->SelectFormatter("testEcho"));
  // The formatter column is added as the last shown column, headed by the formatter's
  // GetHeaderString.
  const int column = static_cast<int>(FWindow->Model().ShownColumns().size()) - 1;
  EXPECT_EQ(FWindow->Model().headerData(column, Qt::Horizontal).toString().toStdString(), "Echo");
  EXPECT_EQ(Cell(0, tcFormatter), "123");
  EXPECT_EQ(Cell(1, tcFormatter), "formatter error: boom");
  EXPECT_EQ(Cell(1, tcId), "666") << "the view goes on";
  // ConfigureClick reaches the formatter's Configure, and the formatter column shows the new
  // prefix without any new frame.
  FWindow->ConfigureClick();
  EXPECT_EQ(Cell(0, tcFormatter), "cfg:123");
  // An empty name removes the formatter together with its column.
  ASSERT_TRUE(FWindow->SelectFormatter(""));
  EXPECT_EQ(Cell(0, tcFormatter), "<no column>");
}

TEST_F(TTraceWindowTest, TheRingKeepsTheNewestFramesAndCountsTheRest) {
  // With room for three frames, frames 1 and 2 are pushed out by the five sent, leaving 003 to 005
  // and a status reporting "2 dropped".
  FWindow->SetRingSize(3);
  Send({{1, 0, 1, {}}, {2, 0, 2, {}}, {3, 0, 3, {}}, {4, 0, 4, {}}, {5, 0, 5, {}}});
  ASSERT_EQ(Rows(), 3);
  EXPECT_EQ(Cell(0, tcId), "003");
  EXPECT_EQ(Cell(2, tcId), "005");
  EXPECT_NE(FWindow->StatusText().toStdString().find("2 dropped"), std::string::npos);
  // Between two refreshes the table still has the rows of the last one; frames
  // that left the ring meanwhile show empty rather than another frame's values.
  TKFCanMessage* msg = TKFCanMessage::Create();
  msg->Id = 6;
  FPort.PostMessage(msg);
  msg->Release();
  DispatchPendingQueues();
  // Frame 6 pushed frame 3 out of the ring; row 0 still points at it until the next refresh, so it
  // reads empty.
  EXPECT_EQ(Cell(0, tcId), "");
  FWindow->Refresh();
  EXPECT_EQ(Cell(0, tcId), "004");
  FWindow->ClearClick();
  EXPECT_EQ(Rows(), 0);
}

TEST_F(TTraceWindowTest, CopyAndExportTheShownFrames) {
  Send({{0x100, 0, 1500, {0xAB}}, {0x200, 0, 1600, {}}});
  auto* grid = Child<QTableView>("MessageGrid");
  // Selects all of row 1, the 0x200 frame, for the copy.
  grid->selectionModel()->select(FWindow->Model().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  FWindow->CopyClick();
  // Copy writes the shown columns of the selected rows separated by tabs; the flags are empty, the
  // DLC is 0 and the data is empty, giving "1.600\tRx\t200\t\t0\t\n".
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "1.600\tRx\t200\t\t0\t\n");

  const std::string good = TempDir() + "/frames.csv";
  const std::string bad = TempDir() + "/missing/frames.csv";
  CvTest::TScriptedDialogs dialogs;
  // The scripted answers are used in order: the first export's file dialog gets the good path, the
  // second gets the path in a missing folder, and Ok closes the message that follows.
  dialogs.AnswerFile(Utils::mrOk, good).AnswerFile(Utils::mrOk, bad).Answer(Utils::mrOk);
  FWindow->ExportClick();
  // The export writes every shown frame, not only the selected row.
  EXPECT_EQ(CvTest::ReadFileBytes(good),
            "Time,Dir,ID,Flags,DLC,Data\r\n1.500,Rx,100,,1,AB\r\n1.600,Rx,200,,"
            "0,\r\n");
  FWindow->ExportClick();
  // The failed export shows exactly one message, and it names the path.
  ASSERT_EQ(dialogs.Texts().size(), 1u);
  EXPECT_NE(dialogs.Texts()[0].find("missing/frames.csv"), std::string::npos) << dialogs.Texts()[0];
  EXPECT_EQ(CvTest::ReadFileBytes(bad), "");
}

TEST_F(TTraceWindowTest, ProjectStateRoundTripsAndDamagedValuesGiveDefaults) {
  FWindow->SetMode(tmById);
  FWindow->SetTimeMode(tmDelta);
  FWindow->SetColumns(kAllColumns & ~ColumnBit(tcFlags));
  ASSERT_TRUE(FWindow->ApplyIdFilter("100-1FF, 18FF0001x"));
  FWindow->SetDirection(dfReceived);
  FWindow->SetRingSize(500);
  ASSERT_TRUE(FWindow->SelectFormatter("testEcho"));
  FWindow->ConfigureClick();

  Cv_tree::TRegistryTree tree;
  // The state is saved under "/W" and read into a fresh window, so every setting checked below
  // comes from the tree.
  FWindow->SaveState(tree, "/W");
  TTraceWindow restored(nullptr);
  restored.RestoreState(tree, "/W");
  EXPECT_EQ(restored.Model().Mode(), tmById);
  EXPECT_EQ(restored.Model().TimeMode(), tmDelta);
  EXPECT_EQ(restored.Model().Columns(), kAllColumns & ~ColumnBit(tcFlags));
  EXPECT_EQ(IdFilterText(restored.Store().Filter().Ranges), "100-1FF, 18FF0001x");
  EXPECT_EQ(restored.Store().Filter().Direction, dfReceived);
  EXPECT_EQ(restored.Store().Capacity(), 500u);
  ASSERT_NE(restored.Formatter(), nullptr);
  EXPECT_EQ(static_cast<TEchoFormatter*>(restored.Formatter())->FPrefix, "cfg:");
  // After a clean restore the status text holds no notice.
  EXPECT_EQ(restored.StatusText().toStdString().find("not"), std::string::npos) << "no notice";

  // Each key is overwritten with a value the window cannot use: out-of-range mode, time mode and
  // direction, a column mask that is not a number, an unparsable filter, a negative ring size and
  // an unknown formatter. Each falls back to its default, and the status names the formatter and
  // the filter.
  tree.WriteInteger("/W/Mode", 7);
  tree.WriteInteger("/W/TimeMode", -1);
  tree.WriteString("/W/Columns", "all");
  tree.WriteString("/W/IdFilter", "zz");
  tree.WriteInteger("/W/Direction", 9);
  tree.WriteInteger("/W/RingSize", -5);
  tree.WriteString("/W/Format/Formatter", "goneFormatter");
  TTraceWindow damaged(nullptr);
  damaged.RestoreState(tree, "/W");
  EXPECT_EQ(damaged.Model().Mode(), tmChronological);
  EXPECT_EQ(damaged.Model().TimeMode(), tmAbsolute);
  EXPECT_EQ(damaged.Model().Columns(), kAllColumns);
  EXPECT_TRUE(damaged.Store().Filter().Ranges.empty());
  EXPECT_EQ(damaged.Store().Filter().Direction, dfAll);
  EXPECT_EQ(damaged.Store().Capacity(), TTraceStore::kDefaultCapacity);
  EXPECT_EQ(damaged.Formatter(), nullptr);
  const std::string status = damaged.StatusText().toStdString();
  EXPECT_NE(status.find("\"goneFormatter\""), std::string::npos) << status;
  EXPECT_NE(status.find("identifier filter"), std::string::npos) << status;
}

}  // namespace
