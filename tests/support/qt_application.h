// The one QApplication of a test program that opens windows.
#pragma once

namespace CvTest {

// Creates the process's QApplication unless one exists; it lives until the process ends (the
// platform is offscreen unless the caller chose one, see test_main.cpp).
void EnsureApplication();

}  // namespace CvTest
