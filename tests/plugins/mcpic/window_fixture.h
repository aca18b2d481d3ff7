// The fixtures of tests that open the plug-in's windows.
#pragma once

#include <gtest/gtest.h>

#include <QTimer>

#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/kernel/core/message.h"
#include "host/kernel/core/message_queue.h"
#include "plugins/mcpic/Cvmcpic.h"
#include "plugins/mcpic/Cvmcpic_base.h"
#include "plugins/mcpic/board_driver.h"
#include "plugins/mcpic/mcpic_mainwin.h"
#include "tests/support/qt_application.h"
#include "tests/support/test_environment.h"
#include "util/clock.h"

namespace CvTest {

// The one QApplication, the package initialised for the suite (mcpicModule exists), a hermetic
// environment per test, and every message released by its end. A derived TearDown closes its
// windows first, then calls this one.
class TMCPicWindowTest : public TTempEnvironment {
protected:
  static void SetUpTestSuite() {
    EnsureApplication();
    Cvmcpic::Initialize();
  }
  static void TearDownTestSuite() { Cvmcpic::Finalize(); }
  void SetUp() override { FLive = TKFMessage::LiveCount(); }
  void TearDown() override {
    DispatchPendingQueues();
    EXPECT_EQ(TKFMessage::LiveCount(), FLive) << "every message is released";
  }

  int64_t FLive = 0;
};

// One board window of class W, created in SetUp and closed in TearDown. FToWindow delivers to
// its in-port as the board link's out-port would; every board command it posts on its out-port
// is recorded in Sent (the message's fields) and released.
template <class W>
class TMCPicOneWindowTest : public TMCPicWindowTest {
protected:
  void SetUp() override {
    TMCPicWindowTest::SetUp();
    FWindow = std::make_unique<W>(nullptr);
    FToWindow.Connect(FWindow->GetInports(0));
    FCommands.SetHandler([this](const TKFMessage* msg) {
      if (const auto* d = msg->As<Cvmcpic_base::TMCPicDataMsg>()) Sent.push_back(*d);
      msg->Release();
    });
    FWindow->GetOutports(0)->Connect(&FCommands);
  }
  void TearDown() override {
    FWindow.reset();
    TMCPicWindowTest::TearDown();
  }

  // Delivers `msg` to the window and drops the reference; the window has handled it on return.
  void Deliver(const TKFMessage* msg) {
    FToWindow.PostMessage(msg);
    msg->Release();
    DispatchPendingQueues();
  }
  // The window's child `name` of class C; a test failure when there is none.
  template <class C>
  C* Child(const char* name) {
    C* child = FWindow->template findChild<C*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  std::unique_ptr<W> FWindow;
  TMessagePort FToWindow;
  TMessageQueue FCommands{nullptr, 0};
  std::vector<Cvmcpic_base::TMCPicDataFields> Sent;
};

// Window tests with the real board link on the simulated board in this process (device "sim"
// on COM1, default board settings) and a manual clock, so that the board's reset wait passes
// without sleeping. A derived test closes its windows, the board link last, before TearDown.
class TMCPicBoardTest : public TMCPicWindowTest {
protected:
  void SetUp() override {
    TMCPicWindowTest::SetUp();
    mcpicModule->RestoreDefaults();
    setenv("PIC18C658_COM1", "sim", 1);
  }
  void TearDown() override {
    unsetenv("PIC18C658_COM1");
    mcpic_mainwin::RealPicDriverCalls().CloseSerialPort();
    TMCPicWindowTest::TearDown();
  }

  // A board link whose serial watchdog stays off, so that only the test's commands reach the
  // board. Wire it, then StartBoardLink.
  static std::unique_ptr<mcpic_mainwin::TMCPicMainWindow> NewBoardLink() {
    auto board = std::make_unique<mcpic_mainwin::TMCPicMainWindow>(nullptr);
    board->findChild<QTimer*>("SerGarTimer")->stop();
    return board;
  }
  // Starts `board` and lets its reset wait pass. Answers whether it is connected and free.
  bool StartBoardLink(mcpic_mainwin::TMCPicMainWindow& board) {
    board.Start();
    FClock.Advance(Utils::milliseconds(mcpic_mainwin::TMCPicMainWindow::kResetWaitMs));
    return board.Connected() && !board.Busy();
  }

  Utils::TManualClock FClock;
  Utils::TClockInstaller FClockScope{FClock};
};

}  // namespace CvTest
