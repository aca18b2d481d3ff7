// The Linux CAN package as the main program uses it: cvsocketcan.bpl and cvtrace.bpl loaded
// with dlopen, their windows created by the project manager and wired by kind, frames of the
// interface (a socket pair standing in for it) reaching the message view, frames of the
// transmit list reaching the interface, and the chosen interface kept by the project.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>

#include "host/kernel/Cvkernel.h"
#include "host/tree/Cv_tree.h"
#include "plugins/socketcan/socketcan_window.h"
#include "tests/plugins/socketcan/socket_pair_sockets.h"
#include "tests/support/event_wait.h"
#include "tests/support/package_loader.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"

namespace {

using CvTest::KernelFrame;
using CvTest::RunUntil;
using socketcan_window::TSocketCanWindow;

QString Cell(const QAbstractItemModel* model, int row, const QString& header) {
  for (int column = 0; column < model->columnCount(); ++column)
    if (model->headerData(column, Qt::Horizontal).toString() == header)
      return model->index(row, column).data().toString();
  return QStringLiteral("<no column %1>").arg(header);
}

class TSocketCanPackageTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() {
    CvTest::EnsureApplication();
    EXPECT_EQ(CvTest::LoadPackage(CV_SOCKETCAN_PACKAGE), "");
    EXPECT_EQ(CvTest::LoadPackage(CV_TRACE_PACKAGE), "");
  }
  void SetUp() override {
    // The package's windows live in the library this test links, so the stand-in reaches them.
    FPrevious = TSocketCanWindow::SetSockets(&FSockets);
    FMain = new QMainWindow;
    FManager = new TProjectManager(FMain);
    FManager->SetMainWindow(FMain);
    MenuManager->SetOwner(FMain);
  }
  void TearDown() override {
    FManager->CloseProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete FManager;
    delete FMain;
    DispatchPendingQueues();
    TSocketCanWindow::SetSockets(FPrevious);
  }

  // Nothing here asks the user anything; a message box would fail the test.
  CvTest::TScriptedDialogs FDialogs;
  CvTest::TSocketPairSockets FSockets{{"can0", "vcan3"}};
  Socketcan::ICanSockets* FPrevious = nullptr;
  QMainWindow* FMain = nullptr;
  TProjectManager* FManager = nullptr;
};

TEST_F(TSocketCanPackageTest, FramesReachTheViewAndTheInterfaceAndTheChoiceIsKept) {
  TPluginWindow* channel = FManager->AddWindow("TSocketCanWindow");
  TPluginWindow* view = FManager->AddWindow("TTraceWindow");
  TPluginWindow* transmit = FManager->AddWindow("TTransmitWindow");
  ASSERT_TRUE(channel && view && transmit);
  EXPECT_EQ(channel->windowTitle().toStdString(), "SocketCAN Channel");
  EXPECT_TRUE(channel->GetOutports(0)->IsConnected(view->GetInports(0))) << "wired by kind";
  EXPECT_TRUE(transmit->GetOutports(0)->IsConnected(channel->GetInports(0))) << "wired by kind";

  auto* interfaces = channel->findChild<QComboBox*>("InterfaceCombo");
  ASSERT_NE(interfaces, nullptr);
  interfaces->setCurrentIndex(interfaces->findText("vcan3"));
  emit interfaces->activated(interfaces->currentIndex());
  channel->ExecuteVerb(kVerbStartRun);
  ASSERT_EQ(FSockets.OpenedName(), "vcan3");

  const QAbstractItemModel* model = view->findChild<QTableView*>("MessageGrid")->model();
  ASSERT_TRUE(FSockets.PeerSend(KernelFrame(0x18FF0001 | CAN_EFF_FLAG, {1, 2})));
  ASSERT_TRUE(RunUntil([&] { return model->rowCount() == 1; }));
  EXPECT_EQ(Cell(model, 0, "ID"), "18FF0001x");
  EXPECT_EQ(Cell(model, 0, "Dir"), "Rx");

  transmit->findChild<QPushButton*>("AddBtn")->click();
  transmit->findChild<QPushButton*>("SendBtn")->click();
  ASSERT_TRUE(RunUntil([&] { return model->rowCount() == 2; }));
  const std::optional<can_frame> sent = FSockets.PeerReceive();
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->can_id, 0x100u) << "the transmit list's new row";
  EXPECT_EQ(sent->len, 8);
  EXPECT_EQ(Cell(model, 1, "ID"), "100");
  EXPECT_EQ(Cell(model, 1, "Dir"), "Tx");

  Cv_tree::TRegistryTree project;
  FManager->SaveProject(project, "/Project");
  FManager->CloseProject();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(FSockets.PeerSeesClose()) << "closing the project goes off the bus";
  FManager->RestoreProject(project, "/Project");
  TPluginWindow* restored = nullptr;
  for (TPluginWindow* window : FManager->Windows())
    if (window->ClassName() == "TSocketCanWindow") restored = window;
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->findChild<QComboBox*>("InterfaceCombo")->currentText().toStdString(), "vcan3");
}

}  // namespace
