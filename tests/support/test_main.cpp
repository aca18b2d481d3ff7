// Main of every test program. Before any test runs, the settings and data folders are
// pointed into a temporary directory of this process, so that no test, however written,
// reads or changes the settings of the person running the tests; windows render offscreen
// unless the caller chose a platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/test_environment.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  CvTest::TTempDirectory sandbox;
  return RUN_ALL_TESTS();
}
