// The fixture of tests that open the plug-in's windows: the one QApplication, the package
// initialised for the suite (mcpicModule exists), a hermetic environment per test, and every
// message released by its end. A derived TearDown closes its windows first, then calls this one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "host/kernel/core/message.h"
#include "host/kernel/core/message_queue.h"
#include "plugins/mcpic/Cvmcpic.h"
#include "tests/support/qt_application.h"
#include "tests/support/test_environment.h"

namespace CvTest {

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

}  // namespace CvTest
