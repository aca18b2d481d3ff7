// The CAN controller window: its form, ports and project state, the form driving the engine,
// and the window with the board link against the simulated board and its traffic node.
#include "plugins/mcpic/mcpic_can.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>

#include "host/components/color_bar.h"
#include "host/components/int_edit.h"
#include "host/components/led_label.h"
#include "host/tree/Cv_tree.h"
#include "plugins/mcpic/Cvmcpic.h"
#include "plugins/mcpic/mcpic_mainwin.h"
#include "tests/support/event_wait.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"

using namespace Cvmcpic_base;
using namespace mcpic_can;

namespace {

// Board commands by type, frames by content.
class TRecorder {
public:
  // Collects what reaches the queue: for each board command its type and first three data bytes,
  // for each CAN frame its record. Any other message is only released. Every message is released
  // here, and TearDown's live-count check depends on that.
  explicit TRecorder(TMessagePort* port) : FQueue(nullptr, 0) {
    FQueue.SetHandler([this](const TKFMessage* msg) {
      if (const auto* d = msg->As<TMCPicDataMsg>()) {
        Types.push_back(d->MsgType);
        Data.push_back({d->Data[0], d->Data[1], d->Data[2]});
      } else if (const auto* f = msg->As<TKFCanMessage>()) {
        Frames.push_back(f->ToRecord());
      }
      msg->Release();
    });
    port->Connect(&FQueue);
  }
  std::vector<int> Types;
  std::vector<std::array<uint8_t, 3>> Data;
  std::vector<TCANMessage> Frames;
  // Declared after the vectors, so it is constructed last and destroyed first. The handler
  // captures this and writes into the vectors, so no message can be handled after they are gone.
  TMessageQueue FQueue;
};

class TControllerTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() {
    CvTest::EnsureApplication();
    Cvmcpic::Initialize();
  }
  static void TearDownTestSuite() { Cvmcpic::Finalize(); }
  void SetUp() override {
    // This count is the baseline TearDown compares against. CAN init exit is cleared so the show
    // test can see the window set it.
    FLive = TKFMessage::LiveCount();
    mcpicModule->RestoreDefaults();
    mcpicModule->SetCanInitExit(false);
  }
  void TearDown() override {
    // The window goes first and the queues are drained after it, so messages it still had in
    // flight are handled and released before the count is compared.
    FWindow.reset();
    DispatchPendingQueues();
    EXPECT_EQ(TKFMessage::LiveCount(), FLive) << "every message is released";
  }

  template <class W>
  W* Child(const char* name) {
    W* child = FWindow->findChild<W*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  std::string Text(const char* label) { return Child<QLabel>(label)->text().toStdString(); }

  int64_t FLive = 0;
  // A fresh window for each test; tests that need another window replace it.
  std::unique_ptr<TMCPicCanController> FWindow = std::make_unique<TMCPicCanController>(nullptr);
};

}  // namespace

TEST_F(TControllerTest, FormPortsAndKinds) {
  EXPECT_EQ(FWindow->windowTitle(), "MCP2510 CAN Controller");
  EXPECT_TRUE(FWindow->GetOptions().Contains(pwoSingleInstance));
  ASSERT_EQ(FWindow->GetInportCount(), 2);
  ASSERT_EQ(FWindow->GetOutportCount(), 2);
  EXPECT_EQ(FWindow->GetInports(0)->Kind(), kMCPicReplyKind);
  EXPECT_EQ(FWindow->GetInports(1)->Kind(), kCanTransmitKind);
  EXPECT_EQ(FWindow->GetOutports(0)->Kind(), kMCPicCommandKind);
  EXPECT_EQ(FWindow->GetOutports(1)->Kind(), kCanFramesKind);
  {
    CvTest::TScriptedDialogs dialogs;
    // One answer for each of the two out-of-range port requests below, so neither report waits for
    // a user.
    dialogs.Answer(Utils::mrOk).Answer(Utils::mrOk);
    // Each side has ports 0 and 1 only. Indexes 2 and -1 each give null and raise one dialog.
    EXPECT_EQ(FWindow->GetInports(2), nullptr);
    EXPECT_EQ(FWindow->GetOutports(-1), nullptr);
    EXPECT_EQ(dialogs.Requests().size(), 2u) << "each unknown port is reported";
  }

  auto* tabs = Child<QTabWidget>("PageControl1");
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "Bus Statistics");
  EXPECT_EQ(tabs->tabText(1), "Bus Parameters");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(Child<TLEDLabel>("BusOnLED")->Caption(), "On Bus");
  EXPECT_EQ(Child<TLEDLabel>("OverrunLED")->Caption(), "Overrun");
  EXPECT_TRUE(Child<TLEDLabel>("BusOffLED")->Lit()) << "off the bus until the board says otherwise";
  EXPECT_EQ(Child<QPushButton>("OnBusBtn")->text(), "Go &On Bus");
  EXPECT_EQ(Child<QPushButton>("ClearBtn")->toolTip(), "Clear statistics");
  auto* speeds = Child<QComboBox>("SpeedCombo");
  QStringList items;
  for (int i = 0; i < speeds->count(); ++i) items << speeds->itemText(i);
  EXPECT_EQ(items.join(' '), "1000.000 500.000 250.000 125.000 100.000 83.333 62.500 50.000");
  auto* driver = Child<QComboBox>("DriverCombo");
  EXPECT_FALSE(driver->isEnabled());
  EXPECT_EQ(driver->currentText(), "Normal");
  EXPECT_TRUE(Child<QCheckBox>("update858CBox")->isHidden());
  EXPECT_EQ(Child<TIntEdit>("SJWEdit")->Maximum(), 4);
  EXPECT_EQ(Child<TColorBar>("ColorBar1")->Max(), 100);
}

TEST_F(TControllerTest, ProjectStateKeepsTheTimingAndHidesBusParametersWhenDisabled) {
  Cv_tree::TRegistryTree empty;
  FWindow->RestoreState(empty, "/W");
  // An empty tree gives the default timing. SP is S1 over Q: 5/8 = 62.5%.
  EXPECT_EQ(Text("btrLabel"), "Q=8, S1=5, S2=3, SP=62.5%, SJW=1");
  EXPECT_EQ(Text("speedLabel"), "125.000 kbit/s");
  EXPECT_EQ(Child<QComboBox>("SpeedCombo")->currentText(), "125.000");
  EXPECT_EQ(Child<QLineEdit>("SamplingPointEdit")->text(), "62.5");

  // Choosing 500 kbit/s from the list fills in its sampling point and SJW; Apply writes it.
  auto* speeds = Child<QComboBox>("SpeedCombo");
  TRecorder commands(FWindow->GetOutports(0));
  speeds->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, since Qt sends that only for the user's choice. The
  // test emits it itself so the window's handler fills in the sampling point and SJW.
  emit speeds->activated(1);
  EXPECT_EQ(Child<QLineEdit>("SamplingPointEdit")->text(), "75");
  EXPECT_EQ(Child<TIntEdit>("SJWEdit")->Value(), 2);
  QTest::mouseClick(Child<QPushButton>("ApplySettingsBtn"), Qt::LeftButton);
  DispatchPendingQueues();
  // The bit-rate write is framed by two mode changes. Its first byte 0x40 holds SJW 2 in bits 7-6
  // and prescaler 1 in bits 5-0.
  ASSERT_EQ(commands.Types, (std::vector<int>{mcpInitMode, mcpWriteBitRate, mcpInitMode}));
  EXPECT_EQ(commands.Data[1], (std::array<uint8_t, 3>{0x40, 0xBF, 0x07}));
  // Q=25 is 1+8+8+8 and S1=17 is 1+8+8, so SP is 17/25 = 68.0%, not the 75 shown in the edit.
  EXPECT_EQ(Text("btrLabel"), "Q=25, S1=17, S2=8, SP=68.0%, SJW=2");
  EXPECT_EQ(Text("speedLabel"), "500.000 kbit/s");

  Child<QTabWidget>("PageControl1")->setCurrentIndex(1);
  Cv_tree::TRegistryTree saved;
  FWindow->SaveState(saved, "/W");
  EXPECT_EQ(saved.ReadIntegerDef("/W/BitR", 0), 500000);
  EXPECT_EQ(saved.ReadIntegerDef("/W/Page", 0), 1);
  EXPECT_FALSE(saved.ValueExists("/W/BusParamsEnabled")) << "read only";

  // A new window restored from the saved tree must bring back the speed, the timing and the page.
  FWindow = std::make_unique<TMCPicCanController>(nullptr);
  FWindow->RestoreState(saved, "/W");
  EXPECT_EQ(Text("speedLabel"), "500.000 kbit/s");
  EXPECT_EQ(Text("btrLabel"), "Q=25, S1=17, S2=8, SP=68.0%, SJW=2");
  EXPECT_EQ(Child<QTabWidget>("PageControl1")->currentIndex(), 1);

  saved.WriteInteger("/W/BusParamsEnabled", 0);
  FWindow = std::make_unique<TMCPicCanController>(nullptr);
  FWindow->RestoreState(saved, "/W");
  auto* tabs = Child<QTabWidget>("PageControl1");
  EXPECT_FALSE(tabs->isTabVisible(1));
  EXPECT_FALSE(tabs->isTabEnabled(1));
  // Page 1 was saved as current, yet with that page hidden the restored window falls back to page
  // 0.
  EXPECT_EQ(tabs->currentIndex(), 0) << "a hidden page is never the active one";
  EXPECT_FALSE(FWindow->BusParamsEnabled());
}

TEST_F(TControllerTest, VerbsGoOnAndOffTheBusAndTypedSpeedUsesTheEdits) {
  TRecorder commands(FWindow->GetOutports(0));
  Child<QComboBox>("SpeedCombo")->setEditText("250");
  Child<QLineEdit>("SamplingPointEdit")->setText("75");
  Child<TIntEdit>("SJWEdit")->setText("3");
  // Together the three verbs produce the five commands below: the same mode-change framing around
  // the bit-rate write, then bus-on with 1 and with 0.
  FWindow->ExecuteVerb(1);
  FWindow->ExecuteVerb(2);
  FWindow->ExecuteVerb(3);
  DispatchPendingQueues();
  ASSERT_EQ(commands.Types, (std::vector<int>{mcpInitMode, mcpWriteBitRate, mcpInitMode, mcpBusOn, mcpBusOn}));
  // Typed 250 kbit/s, 75% and SJW 3 give 0x84: 10 in bits 7-6 is SJW 3, and 4 in bits 5-0 is
  // prescaler 5.
  EXPECT_EQ(commands.Data[1][0], 0x84) << "prescaler 5, SJW 3 from the edit";
  EXPECT_EQ(commands.Data[3][0], 1);
  EXPECT_EQ(commands.Data[4][0], 0);

  // SJW text the edit refuses stops Apply before anything is sent.
  CvTest::TScriptedDialogs dialogs;
  dialogs.Answer(Utils::mrOk);
  // 9 is above the SJW edit's maximum of 4 (checked in FormPortsAndKinds). Apply reports it in one
  // dialog and posts nothing, so the count stays at 5.
  Child<TIntEdit>("SJWEdit")->setText("9");
  FWindow->ApplySettingsBtnClick();
  DispatchPendingQueues();
  EXPECT_EQ(commands.Types.size(), 5u);
  EXPECT_EQ(dialogs.Texts().size(), 1u);
}

TEST_F(TControllerTest, ShowingTheWindowStartsPollingAndAsksForCanInit) {
  TRecorder commands(FWindow->GetOutports(0));
  auto* poll = Child<QTimer>("HiResTimer1");
  EXPECT_FALSE(poll->isActive());
  // Polling runs every 10 ms or faster. Timer1 ticks once a second, and the bus test calls its
  // handler directly before reading the counts.
  EXPECT_LE(poll->interval(), 10);
  EXPECT_EQ(Child<QTimer>("Timer1")->interval(), 1000);
  // Showing the window starts the poll and sets the module's CAN-init-exit flag, which SetUp
  // cleared.
  FWindow->show();
  EXPECT_TRUE(poll->isActive());
  EXPECT_TRUE(mcpicModule->GetCanInitExit());
  // One poll tick asks for received CAN messages, then for the error register, in that order.
  FWindow->Timer2Timer();
  DispatchPendingQueues();
  EXPECT_EQ(commands.Types, (std::vector<int>{mcpReadCanMessages, mcpReadErrorRegister}));
}

// ---- Against the simulated board ------------------------------------------------------------

namespace {

class TScopedEnv {
public:
  // Remembers whether the variable existed and its old value, then overwrites it. The destructor
  // puts the old value back or removes the variable, so one case's device string does not leak
  // into the next case or test.
  TScopedEnv(const char* name, const std::string& value) : FName(name) {
    if (const char* old = getenv(name)) FOld = old, FHad = true;
    setenv(name, value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (FHad)
      setenv(FName.c_str(), FOld.c_str(), 1);
    else
      unsetenv(FName.c_str());
  }

private:
  std::string FName, FOld;
  bool FHad = false;
};

// Runs the event loop and the kernel's queues until `done` or five seconds have passed.
using CvTest::RunUntil;

}  // namespace

TEST_F(TControllerTest, OnTheSimulatedBusFramesAreCountedPublishedAndSent) {
  struct Case {
    const char* name;
    const char* device;
    bool traffic;  // frames arrive, and frames sent are acknowledged
  };
  const Case cases[] = {
      {"traffic node", "sim:traffic=123:8:10", true},
      {"nobody else on the bus", "sim:alone", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The board window takes its device from this variable for the length of the case.
    TScopedEnv env("PIC18C658_COM1", c.device);
    auto board = std::make_unique<mcpic_mainwin::TMCPicMainWindow>(nullptr);
    FWindow = std::make_unique<TMCPicCanController>(nullptr);
    // The controller's commands go into the board's in-port, and the board's replies come back to
    // the controller's reply in-port. The recorder watches the controller's CAN-frames out-port.
    FWindow->GetOutports(0)->Connect(board->GetInports(0));
    board->GetOutports(0)->Connect(FWindow->GetInports(0));
    TRecorder seen(FWindow->GetOutports(1));
    board->Start();
    // RunUntil gives up after five seconds and returns false, which the ASSERT turns into a
    // failure.
    ASSERT_TRUE(RunUntil([&] { return !board->Busy() && board->Connected(); }));

    FWindow->show();
    FWindow->ExecuteVerb(1);
    ASSERT_TRUE(RunUntil([&] { return Child<TLEDLabel>("BusOnLED")->Lit(); }));
    EXPECT_FALSE(Child<TLEDLabel>("BusOffLED")->Lit());

    TMessagePort transmit;
    transmit.Connect(FWindow->GetInports(1));
    TKFCanMessage* frame = TKFCanMessage::Create();
    frame->Id = 0x456;
    frame->Dlc = 2;
    frame->Data = {0xAB, 0xCD};
    transmit.PostMessage(frame);
    // The test drops its own reference after posting so TearDown's live count balances.
    frame->Release();
    if (c.traffic) {
      // The twenty frames include the test's own frame echoed back with kfTransmitted, so at least
      // 19 are received ones.
      ASSERT_TRUE(RunUntil([&] { return seen.Frames.size() >= 20; }));
      // Called directly so the statistics labels are refreshed now rather than on the one-second
      // timer.
      FWindow->Timer1Timer();
      EXPECT_GE(std::stoi(Text("RxMsgs")), 19);
      EXPECT_EQ(Text("TxMsgs"), "1");
      EXPECT_NE(Text("busLoadLabel"), "0%");
      // A screen reader reads the counts themselves, not their captions.
      for (const char* figure : {"RxMsgs", "TxMsgs"})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(Child<QLabel>(figure))->text(QAccessible::Name).toStdString(),
                  Text(figure));
      int received = 0;
      for (const TCANMessage& f : seen.Frames) {
        if (f.Id == 0x456) {
          EXPECT_EQ(f.Flags, kfTransmitted);
          continue;
        }
        EXPECT_EQ(f.Id, 0x123);
        EXPECT_EQ(f.Dlc, 8);
        // The cast to uint8_t makes a wrap from 0xFF to 0x00 count as a step of 1.
        EXPECT_EQ(static_cast<uint8_t>(f.Data[1] - f.Data[0]), 1) << "the node's counting pattern";
        ++received;
      }
      EXPECT_GE(received, 19);
      // Acknowledged by the node: the controller stays free of errors while it keeps polling.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      // The result is ignored; this only lets 200 ms of polling pass before the error-passive
      // check below.
      RunUntil([&] { return std::chrono::steady_clock::now() > until; });
    } else {
      // Nobody acknowledges: the controller retries and its error counters climb.
      EXPECT_TRUE(RunUntil([&] { return Child<TLEDLabel>("ErrorPassiveLED")->Lit(); }));
      // With nobody on the bus, the only frame published is the test's own.
      EXPECT_TRUE(seen.Frames.size() == 1 && seen.Frames[0].Id == 0x456);
    }
    EXPECT_EQ(Child<TLEDLabel>("ErrorPassiveLED")->Lit(), !c.traffic);
    // The controller goes before the board, then the queues are drained, so every message in
    // flight is released before the next case replaces the window.
    FWindow.reset();
    board.reset();
    DispatchPendingQueues();
  }
}
