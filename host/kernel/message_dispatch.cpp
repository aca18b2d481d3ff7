#include "host/kernel/message_dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include "host/kernel/core/Cvkernelcore.h"
#include "util/Utils.h"

namespace {

QEvent::Type DispatchEventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// Receives the idle-pass event. At most one such event is waiting at any time.
class TMessageDispatcher : public QObject {
public:
  bool FPosted = false;

  bool event(QEvent* e) override {
    if (e->type() != DispatchEventType()) return QObject::event(e);
    // Cleared before dispatching so that a message posted by a handler (or during a nested
    // event loop it runs) schedules the next pass.
    FPosted = false;
    DispatchPendingMessages();
    return true;
  }
};

QPointer<TMessageDispatcher> gDispatcher;
bool gInstalled = false;

void ScheduleIdlePass() {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an event loop there is nobody to wake; the caller dispatches explicitly.
  if (app == nullptr) return;
  if (gDispatcher.isNull()) {
    gDispatcher = new TMessageDispatcher;
    gDispatcher->setParent(app);
  }
  if (gDispatcher->FPosted) return;
  gDispatcher->FPosted = true;
  QCoreApplication::postEvent(gDispatcher.data(), new QEvent(DispatchEventType()), Qt::LowEventPriority);
}

void ReportNoSuchPort(int32_t, const std::string& text) {
  Utils::MessageDlg(text, Utils::mtError, {Utils::mbOK});
}

}  // namespace

void InstallMessageDispatch() {
  if (gInstalled) return;
  gInstalled = true;
  SetMessageWakeUp(ScheduleIdlePass);
  SetNoSuchPortReporter(ReportNoSuchPort);
  // Messages queued before the installation would otherwise wait for the next post.
  if (HasPendingMessages()) ScheduleIdlePass();
}

void RemoveMessageDispatch() {
  if (!gInstalled) return;
  gInstalled = false;
  SetMessageWakeUp({});
  SetNoSuchPortReporter({});
}

bool DispatchPendingMessages() {
  for (std::size_t served = 0; served < kMaxQueuesPerIdlePass; ++served) {
    TMessageQueue* queue = GetNextPendingNotification();
    if (queue == nullptr) return false;
    // Keeps a pass scheduled while the handler runs: should it open a nested event loop (a modal
    // question), the queues still pending are served there. Without nesting the pass finds
    // nothing to do.
    if (gInstalled) ScheduleIdlePass();
    queue->DispatchMessages();
  }
  const bool more = HasPendingMessages();
  if (more && gInstalled) ScheduleIdlePass();
  return more;
}
