// In-ports (message queues) and the idle-time dispatcher.
//
// A queue collects the messages that ports post to it. Posting never runs a handler: the queue
// joins the dispatcher's pending list, and the program's idle handler (installed by the shell)
// later does
//
//     while (TMessageQueue* q = GetNextPendingNotification()) q->DispatchMessages();
//
// When the first message is queued while nothing is pending, the dispatcher calls the wake-up
// callback (SetMessageWakeUp) so that the program's event loop schedules that idle pass; the
// kernel's Qt part connects it to the event loop.
//
// Re-entrancy: a handler may run a nested event loop (a modal question). Meanwhile the idle
// handler dispatches every other queue, but never the queue whose handler is running: its
// remaining messages wait until that handler returns and are then delivered in posting order.
// DispatchMessages on a queue that is already dispatching returns at once and delivers nothing.
//
// Destruction: a queue may be destroyed at any time, also by its own handler (directly or by
// closing its owner window) and by a handler of another queue during a nested event loop. The
// destructor releases every message still queued, disconnects the queue from its ports and
// leaves the pending list; a DispatchMessages call running for it notices and returns without
// touching the queue again.
//
// Threading: user-interface thread only; nothing is locked.
#pragma once

#include "host/kernel/core/cvkernelcore_export.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class TKFMessage;
class TMessagePort;
// The plug-in window class of the kernel's window part (host/kernel). The core never
// dereferences an owner; it only hands it back through TMessageQueue::Owner().
class TPluginWindow;

// The handler of a queue. It receives one reference to the message and must release it exactly
// once (TKFMessage::Release), whatever it does with the message.
using TMessageHandler = std::function<void(const TKFMessage*)>;

class CVKERNELCORE_EXPORT TMessageQueue {
public:
  // A queue owned by `owner` (may be null). `flags`: no flags are defined; pass 0.
  // `kind` is the in-port kind used by the default wiring (see message_port.h).
  explicit TMessageQueue(TPluginWindow* owner, int32_t flags = 0, std::string kind = {});
  // Releases the queued messages, disconnects from every port, leaves the pending list. Safe
  // while the queue is being dispatched (see above).
  ~TMessageQueue();

  TMessageQueue(const TMessageQueue&) = delete;
  TMessageQueue& operator=(const TMessageQueue&) = delete;

  // The handler; assigned after construction and replaceable at any time (a replacement made
  // inside a handler takes effect for the next message). A queue without a handler releases
  // its messages when dispatched.
  void SetHandler(TMessageHandler handler);
  // The handler as an object and a method: `queue->SetHandler(this, &TMyWindow::MsgHandler)`;
  // the method may belong to a base class of the object's and is called virtually when it is
  // virtual. Any handler may destroy the queue (or its owner): the dispatcher keeps the
  // callable alive until it returns.
  template <class T, class Base>
    requires std::is_base_of_v<Base, T>
  void SetHandler(T* object, void (Base::*method)(const TKFMessage*)) {
    Base* target = object;
    SetHandler(TMessageHandler([target, method](const TKFMessage* m) { (target->*method)(m); }));
  }
  bool HasHandler() const noexcept { return FHandlerBox != nullptr; }

  // Hands each waiting message to the handler, oldest first, one reference each. Messages that
  // arrive meanwhile (also re-posts by the handler to this queue) wait for the next idle pass,
  // so a handler that re-posts cannot keep the program from being idle forever. Does nothing
  // when called from inside this queue's own dispatch. A handler's exception passes on; the
  // messages not yet delivered stay queued.
  void DispatchMessages();

  // Releases every waiting message without dispatching it.
  void Clear() noexcept;

  // Number of messages waiting.
  std::size_t PendingCount() const noexcept { return FCount; }
  // True while DispatchMessages runs a handler of this queue.
  bool IsDispatching() const noexcept { return FDispatchFrame != nullptr; }

  TPluginWindow* Owner() const noexcept { return FOwner; }
  int32_t Flags() const noexcept { return FFlags; }
  const std::string& Kind() const noexcept { return FKind; }
  void SetKind(std::string kind) { FKind = std::move(kind); }

  // The ports connected to this queue, in connection order.
  const std::vector<TMessagePort*>& Ports() const noexcept { return FPorts; }

private:
  friend class TMessagePort;
  friend struct TDispatcherState;
  struct TDispatchFrame;
  // The handler lives in a counted box so that a dispatch in progress keeps the callable alive
  // when the handler is replaced or the queue destroyed while it runs.
  struct THandlerBox;

  // Adds a reference to `msg` and appends it to the ring buffer; may call the wake-up.
  void Enqueue(const TKFMessage* msg);
  const TKFMessage* PopFront() noexcept;
  void Grow();
  void FinishDispatch();
  static void ReleaseBox(THandlerBox* box) noexcept;
  void LinkPending() noexcept;
  void UnlinkPending() noexcept;

  TPluginWindow* FOwner;
  int32_t FFlags;
  std::string FKind;
  THandlerBox* FHandlerBox = nullptr;
  std::vector<TMessagePort*> FPorts;

  // Ring buffer of queued references; the capacity is a power of two and never shrinks, so a
  // queue in steady use allocates nothing per message.
  std::unique_ptr<const TKFMessage*[]> FRing;
  std::size_t FCapacity = 0;
  std::size_t FHead = 0;
  std::size_t FCount = 0;

  // Intrusive links of the dispatcher's pending list.
  TMessageQueue* FPrevPending = nullptr;
  TMessageQueue* FNextPending = nullptr;
  bool FPending = false;

  // Set while DispatchMessages runs for this queue; the destructor marks it so the running
  // dispatch stops touching the queue.
  TDispatchFrame* FDispatchFrame = nullptr;
};

// A queue that has undelivered messages and is not being dispatched, oldest pending first, or
// null when there is none. Returning null also re-arms the wake-up callback.
CVKERNELCORE_EXPORT TMessageQueue* GetNextPendingNotification() noexcept;

// Runs the idle loop above until nothing is pending or `maxQueues` dispatches were made.
// Answers true when queues remain pending (the caller should come back later). Convenience for
// tests, benchmarks and idle handlers.
CVKERNELCORE_EXPORT bool DispatchPendingQueues(std::size_t maxQueues = static_cast<std::size_t>(-1));

// True when any queue holds undelivered messages (including one being dispatched).
CVKERNELCORE_EXPORT bool HasPendingMessages() noexcept;

// The wake-up callback: called (inside PostMessage) when a message is queued while the
// dispatcher had nothing pending since the last idle pass, and when a dispatch ends with
// messages left over. It must only schedule an idle pass, never dispatch itself. An empty
// function (the default) disables it. Answers the previous callback.
using TMessageWakeUp = std::function<void()>;
CVKERNELCORE_EXPORT TMessageWakeUp SetMessageWakeUp(TMessageWakeUp wakeUp);

// Reports a port index that does not exist (a window's GetInports/GetOutports was asked for an
// index it lacks). `index` is the bad index, -1 when unknown. The report goes to the reporter
// set with SetNoSuchPortReporter — the kernel's Qt part routes it to the dialog seam — and by
// default to standard error. Throws only what the reporter throws.
CVKERNELCORE_EXPORT void MMgrNoSuchPort(int32_t index = -1);

// The text MMgrNoSuchPort reports: "There is no port with index %d." ("There is no such port."
// for -1).
CVKERNELCORE_EXPORT std::string NoSuchPortText(int32_t index);

// Receives the bad index and NoSuchPortText of it. An empty function restores the default
// (standard error). Answers the previous reporter.
using TNoSuchPortReporter = std::function<void(int32_t index, const std::string& text)>;
CVKERNELCORE_EXPORT TNoSuchPortReporter SetNoSuchPortReporter(TNoSuchPortReporter reporter);
