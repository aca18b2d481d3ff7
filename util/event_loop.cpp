// What the utility package needs of Qt's event loop: waiting while events run, the beep, and
// connecting the dialog seam to the real dialogs.
#include <QApplication>

#include <chrono>
#include <thread>

#include "util/application.h"
#include "util/dialogs.h"

namespace Utils {

// Shows the real dialog; defined with the toolkit code.
TDialogResult ShowQtDialog(const TDialogRequest& request);

namespace {

uint32_t MillisecondTimer() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Whenever this library is loaded, requests that no responder answers show the Qt dialogs.
struct TPresenterAtLoad {
  TPresenterAtLoad() { SetDialogPresenter(&ShowQtDialog); }
};
const TPresenterAtLoad gPresenterAtLoad;

}  // namespace

uint32_t delayMS(uint32_t ms) {
  if (ms == 0) return 0;
  const uint32_t start = MillisecondTimer();
  uint32_t elapsed = 0;
  do {
    if (QCoreApplication::instance() != nullptr)
      QCoreApplication::processEvents();
    else
      std::this_thread::yield();
    // Unsigned difference: correct across the wrap of the 32-bit timer.
    elapsed = MillisecondTimer() - start;
  } while (elapsed < ms);
  return elapsed;
}

void DebugBeep() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}

}  // namespace Utils
