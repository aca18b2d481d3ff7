/*
 * Creates the single QApplication on first need; static argc and argv outlive it, as Qt requires.
 */
#include "tests/support/qt_application.h"

#include <QApplication>

namespace CvTest {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "corvane_test";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);
}

}  // namespace CvTest
