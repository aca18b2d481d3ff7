/*
 * Lets a test wait on a condition while Qt events and the kernel's pending message queues keep
 * running.
 */
#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QThread>

#include "host/kernel/core/message_queue.h"

namespace CvTest {

// A condition that is already met returns true at once; otherwise each pass runs events,
// dispatches the queues, then sleeps 1 ms.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    DispatchPendingQueues();
    QThread::msleep(1);
  }
  return true;
}

}  // namespace CvTest
