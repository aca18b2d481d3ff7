// The fixture of edit tests that change the process-wide default number base: it makes sure
// the application exists and gives the base back as it found it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/qt_application.h"
#include "util/Utils.h"

namespace CvTest {

class TNumberBaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    FSavedBase = Utils::GetDefaultNumberBase();
  }
  void TearDown() override { Utils::SetDefaultNumberBase(FSavedBase); }

private:
  int32_t FSavedBase = 1;
};

}  // namespace CvTest
