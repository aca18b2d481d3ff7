// The message-view package as the main program uses it: cvtrace.bpl and
// cvmcpic.bpl loaded with dlopen, their windows created by the project manager
// and wired by kind, frames of the simulated board's traffic node reaching the
// view through the CAN controller, the LIN formatter of the other package
// chosen, and the view's settings kept by the project.
#include <gtest/gtest.h>

#include <chrono>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QCoreApplication>
#include <QMainWindow>
#include <QTableView>

#include <memory>

#include "host/kernel/Cvkernel.h"
#include "host/tree/Cv_tree.h"
#include "tests/support/event_wait.h"
#include "tests/support/package_loader.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"

namespace {

using CvTest::RunUntil;

// Looks up the column whose header text equals header and returns that cell's text. A missing
// column returns a marker string naming the header, so the failed comparison shows what was
// missing.
QString Cell(const QAbstractItemModel* model, int row, const QString& header) {
  for (int column = 0; column < model->columnCount(); ++column)
    if (model->headerData(column, Qt::Horizontal).toString() == header)
      return model->index(row, column).data().toString();
  return QStringLiteral("<no column %1>").arg(header);
}

// Header texts in column order, printed when a column count differs.
QStringList Headers(const QAbstractItemModel* model) {
  QStringList headers;
  for (int column = 0; column < model->columnCount(); ++column)
    headers << model->headerData(column, Qt::Horizontal).toString();
  return headers;
}

class TTracePackageTest : public CvTest::TTempEnvironment {
protected:
  // Both packages are loaded once for the whole suite. An empty string from LoadPackage means the
  // load succeeded.
  static void SetUpTestSuite() {
    CvTest::EnsureApplication();
    EXPECT_EQ(CvTest::LoadPackage(CV_MCPIC_PACKAGE), "");
    EXPECT_EQ(CvTest::LoadPackage(CV_TRACE_PACKAGE), "");
  }
  void SetUp() override {
    // Sets up COM1 of the simulated board as a traffic node sending ids 123 and 18FF0001x. The
    // view test checks their DLCs, 8 and 2.
    setenv("PIC18C658_COM1", "sim:traffic=123:8:10,18FF0001x:2:40", 1);
    FMain = new QMainWindow;
    FManager = new TProjectManager(FMain);
    FManager->SetMainWindow(FMain);
    MenuManager->SetOwner(FMain);
  }
  // Deferred deletes run after CloseProject, so windows removed with deleteLater are destroyed
  // before the manager and main window. Queues are then drained, and COM1's setting is removed so
  // the next test sets its own.
  void TearDown() override {
    FManager->CloseProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete FManager;
    delete FMain;
    DispatchPendingQueues();
    unsetenv("PIC18C658_COM1");
  }

  // Nothing here asks the user anything; a message box would fail the test.
  CvTest::TScriptedDialogs FDialogs;
  QMainWindow* FMain = nullptr;
  TProjectManager* FManager = nullptr;
};

TEST_F(TTracePackageTest, TheViewShowsTheBoardsFramesAndKeepsItsSettings) {
  // The project manager connects the controller's outport 1 to the view's inport 0 from their
  // kinds alone, with no explicit wiring in the test.
  TPluginWindow* link = FManager->AddWindow("TMCPicMainWindow");
  TPluginWindow* can = FManager->AddWindow("TMCPicCanController");
  TPluginWindow* view = FManager->AddWindow("TTraceWindow");
  ASSERT_TRUE(link && can && view);
  EXPECT_EQ(view->windowTitle().toStdString(), "CAN Messages");
  EXPECT_TRUE(can->GetOutports(1)->IsConnected(view->GetInports(0))) << "wired by kind";

  auto* grid = view->findChild<QTableView*>("MessageGrid");
  auto* mode = view->findChild<QComboBox*>("ModeCombo");
  auto* formatters = view->findChild<QComboBox*>("FormatterCombo");
  ASSERT_TRUE(grid && mode && formatters);
  const QAbstractItemModel* model = grid->model();

  // Going on the bus before the board link has connected would be refused; wait
  // for it.
  ASSERT_TRUE(RunUntil([&] { return can->findChild<QWidget*>("OnBusBtn")->isEnabled(); }));
  // Starting the run puts the controller on the bus. The test waits for at least twelve rows, then
  // checks that every row is received and that both identifiers appear with their DLCs.
  can->ExecuteVerb(kVerbStartRun);
  ASSERT_TRUE(RunUntil([&] { return model->rowCount() >= 12; }));
  bool sawStandard = false;
  bool sawExtended = false;
  for (int row = 0; row < model->rowCount(); ++row) {
    const QString id = Cell(model, row, "ID");
    sawStandard |= id == "123" && Cell(model, row, "DLC") == "8";
    sawExtended |= id == "18FF0001x" && Cell(model, row, "DLC") == "2";
    EXPECT_EQ(Cell(model, row, "Dir"), "Rx");
  }
  EXPECT_TRUE(sawStandard && sawExtended);

  // Setting the index does not emit activated, which Qt emits only for user choices. The test
  // emits it to act as a user picking mode 1.
  mode->setCurrentIndex(1);
  emit mode->activated(1);
  // In mode 1 the grid shows one row per identifier, and the row's Count keeps adding up its
  // frames.
  ASSERT_TRUE(RunUntil([&] { return model->rowCount() == 2; })) << "one row per identifier";
  EXPECT_EQ(Cell(model, 0, "ID"), "123");
  EXPECT_EQ(Cell(model, 1, "ID"), "18FF0001x");
  EXPECT_GT(Cell(model, 0, "Count").toInt(), 1);

  // The LIN formatter comes from the cvmcpic package, not cvtrace, and choosing it adds exactly
  // one column.
  const int lin = formatters->findText("Simple LIN bus interpreter");
  ASSERT_GE(lin, 0) << "the other package's formatter is offered";
  const int columns = model->columnCount();
  formatters->setCurrentIndex(lin);
  emit formatters->activated(lin);
  EXPECT_EQ(model->columnCount(), columns + 1) << Headers(model).join(",").toStdString();

  // The project is saved into a registry tree, closed, flushed of deferred deletes and restored.
  // The new view must come back with mode 1, the LIN formatter and the extra column.
  Cv_tree::TRegistryTree project;
  FManager->SaveProject(project, "/Project");
  FManager->CloseProject();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  FManager->RestoreProject(project, "/Project");
  TPluginWindow* restored = nullptr;
  for (TPluginWindow* window : FManager->Windows())
    if (window->ClassName() == "TTraceWindow") restored = window;
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->findChild<QComboBox*>("ModeCombo")->currentIndex(), 1);
  EXPECT_EQ(restored->findChild<QComboBox*>("FormatterCombo")->currentText().toStdString(),
            "Simple LIN bus interpreter");
  EXPECT_EQ(restored->findChild<QTableView*>("MessageGrid")->model()->columnCount(), columns + 1);
}

// A transmit-list row of period 100 ms reaches the controller, wired by kind, which counts
// ten frames a second.
TEST_F(TTracePackageTest, ATransmitRowOfTheListIsSentByTheControllerAtItsPeriod) {
  TPluginWindow* link = FManager->AddWindow("TMCPicMainWindow");
  TPluginWindow* can = FManager->AddWindow("TMCPicCanController");
  TPluginWindow* list = FManager->AddWindow("TTransmitWindow");
  ASSERT_TRUE(link && can && list);
  EXPECT_EQ(list->windowTitle().toStdString(), "CAN Transmit");
  // The list's outport 0 reaches the controller's inport 1 by kind.
  EXPECT_TRUE(list->GetOutports(0)->IsConnected(can->GetInports(1))) << "wired by kind";
  ASSERT_TRUE(RunUntil([&] { return can->findChild<QWidget*>("OnBusBtn")->isEnabled(); }));
  can->ExecuteVerb(kVerbStartRun);
  list->findChild<QPushButton*>("AddBtn")->click();
  auto* rows = list->findChild<QTableWidget*>("RowsGrid");
  ASSERT_EQ(rows->rowCount(), 1);
  // The Period column, typed into as a person does.
  rows->item(0, 5)->setText("100");
  // The controller's TxMsgs label holds its count of sent frames.
  const auto sent = [can] { return can->findChild<QLabel*>("TxMsgs")->text().toInt(); };
  // Waits up to 3 s for any earlier sending without asserting on it. The count after that wait is
  // the baseline.
  RunUntil([&] { return sent() > 0; }, std::chrono::seconds(3));
  const int before = sent();
  list->ExecuteVerb(kVerbStartRun);
  const auto start = std::chrono::steady_clock::now();
  // The condition never holds, so events run for the full three seconds; steady_clock measures the
  // real time elapsed.
  RunUntil([] { return false; }, std::chrono::seconds(3));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // At 100 ms, three seconds is about 30 frames, so at least 25 are required. For example, 30
  // frames over 3.0 s gives 10 per second, within the 8 to 12.5 allowed.
  ASSERT_TRUE(RunUntil([&] { return sent() - before >= 25; }, std::chrono::seconds(3)));
  const double rate = (sent() - before) / seconds;
  EXPECT_GT(rate, 8.0);
  EXPECT_LT(rate, 12.5);
  // Column 6 of the row counts the frames the list sent, which must equal the controller's count
  // since the baseline.
  ASSERT_TRUE(RunUntil([&] { return rows->item(0, 6)->text().toInt() == sent() - before; }))
      << "the row counts what it sent: " << rows->item(0, 6)->text().toStdString();
  list->ExecuteVerb(kVerbStopRun);
}

}  // namespace
