#include "host/kernel/core/message_queue.h"

#include "host/kernel/core/kernel_texts.h"
#include "host/kernel/core/message.h"
#include "host/kernel/core/message_port.h"

#include <algorithm>
#include <cstdio>
#include <utility>

struct TMessageQueue::TDispatchFrame {
  bool Destroyed = false;
};

// Counted without atomics: queues and their handlers belong to the user-interface thread.
struct TMessageQueue::THandlerBox {
  TMessageHandler Fn;
  int32_t Refs = 1;
};

// The dispatcher's state: the pending list (queues with messages, in the order they became
// pending) and the wake-up. `WakeArmed` is true when nobody has been told yet that messages
// wait: the next queued message fires the wake-up and disarms it; an idle pass that finds
// nothing, or an empty pending list, arms it again.
struct TDispatcherState {
  static inline TMessageQueue* Head = nullptr;
  static inline TMessageQueue* Tail = nullptr;
  static inline bool WakeArmed = true;
  static inline TMessageWakeUp WakeUp;
  static inline TNoSuchPortReporter NoSuchPortReporter;

  static void FireWakeUp() {
    if (!WakeArmed) return;
    // Disarm first: the callback may post further messages, which must not wake again.
    WakeArmed = false;
    if (WakeUp) WakeUp();
  }

  static TMessageQueue* NextPending() noexcept {
    for (TMessageQueue* q = Head; q != nullptr; q = q->FNextPending)
      if (q->FDispatchFrame == nullptr && q->FCount > 0) return q;
    WakeArmed = true;
    return nullptr;
  }

  static bool AnyPending() noexcept {
    for (TMessageQueue* q = Head; q != nullptr; q = q->FNextPending)
      if (q->FCount > 0) return true;
    return false;
  }
};

TMessageQueue::TMessageQueue(TPluginWindow* owner, int32_t flags, std::string kind)
    : FOwner(owner), FFlags(flags), FKind(std::move(kind)) {}

TMessageQueue::~TMessageQueue() {
  if (FDispatchFrame != nullptr) FDispatchFrame->Destroyed = true;
  for (TMessagePort* port : FPorts) {
    auto& queues = port->FQueues;
    queues.erase(std::remove(queues.begin(), queues.end(), this), queues.end());
  }
  FPorts.clear();
  UnlinkPending();
  Clear();
  ReleaseBox(FHandlerBox);
}

void TMessageQueue::ReleaseBox(THandlerBox* box) noexcept {
  if (box != nullptr && --box->Refs == 0) delete box;
}

void TMessageQueue::SetHandler(TMessageHandler handler) {
  THandlerBox* box = handler ? new THandlerBox{std::move(handler)} : nullptr;
  ReleaseBox(std::exchange(FHandlerBox, box));
}

void TMessageQueue::Grow() {
  const std::size_t capacity = FCapacity == 0 ? 16 : FCapacity * 2;
  auto ring = std::make_unique<const TKFMessage*[]>(capacity);
  for (std::size_t i = 0; i < FCount; ++i) ring[i] = FRing[(FHead + i) & (FCapacity - 1)];
  FRing = std::move(ring);
  FCapacity = capacity;
  FHead = 0;
}

void TMessageQueue::Enqueue(const TKFMessage* msg) {
  if (FCount == FCapacity) Grow();
  msg->AddRef();
  FRing[(FHead + FCount) & (FCapacity - 1)] = msg;
  ++FCount;
  if (!FPending) LinkPending();
  TDispatcherState::FireWakeUp();
}

const TKFMessage* TMessageQueue::PopFront() noexcept {
  const TKFMessage* msg = FRing[FHead];
  FHead = (FHead + 1) & (FCapacity - 1);
  --FCount;
  return msg;
}

void TMessageQueue::LinkPending() noexcept {
  FPrevPending = TDispatcherState::Tail;
  FNextPending = nullptr;
  if (TDispatcherState::Tail != nullptr)
    TDispatcherState::Tail->FNextPending = this;
  else
    TDispatcherState::Head = this;
  TDispatcherState::Tail = this;
  FPending = true;
}

void TMessageQueue::UnlinkPending() noexcept {
  if (!FPending) return;
  (FPrevPending != nullptr ? FPrevPending->FNextPending : TDispatcherState::Head) = FNextPending;
  (FNextPending != nullptr ? FNextPending->FPrevPending : TDispatcherState::Tail) = FPrevPending;
  FPrevPending = FNextPending = nullptr;
  FPending = false;
  if (TDispatcherState::Head == nullptr) TDispatcherState::WakeArmed = true;
}

void TMessageQueue::Clear() noexcept {
  // One at a time: releasing may run a message's destructor, which must find the queue sound.
  while (FCount > 0) PopFront()->Release();
  if (FDispatchFrame == nullptr) UnlinkPending();
}

void TMessageQueue::DispatchMessages() {
  // The handler of this queue is running further up the stack (it entered a nested event
  // loop): delivering now would overtake the message it is handling. The outer call goes on
  // with the rest when the handler returns.
  if (FDispatchFrame != nullptr) return;

  TDispatchFrame frame;
  FDispatchFrame = &frame;
  THandlerBox* box = FHandlerBox;
  if (box != nullptr) ++box->Refs;
  struct TGuard {
    TMessageQueue* Queue;
    TDispatchFrame& Frame;
    THandlerBox*& Box;
    ~TGuard() {
      if (!Frame.Destroyed) Queue->FinishDispatch();
      ReleaseBox(Box);
    }
  } guard{this, frame, box};

  // Only the messages waiting now: what arrives meanwhile waits for the next idle pass, so a
  // handler that re-posts to its own queue cannot keep this call going for ever.
  for (std::size_t remaining = FCount; remaining > 0 && FCount > 0; --remaining) {
    const TKFMessage* msg = PopFront();
    if (box != FHandlerBox) {
      // Replaced by the previous handler call; the old callable is no longer running.
      ReleaseBox(box);
      box = FHandlerBox;
      if (box != nullptr) ++box->Refs;
    }
    if (box == nullptr) {
      msg->Release();
      continue;
    }
    box->Fn(msg);
    if (frame.Destroyed) return;
  }
}

void TMessageQueue::FinishDispatch() {
  FDispatchFrame = nullptr;
  UnlinkPending();
  if (FCount > 0) {
    // Back of the line: the other pending queues had to wait for this one.
    LinkPending();
    TDispatcherState::FireWakeUp();
  }
}

TMessageQueue* GetNextPendingNotification() noexcept { return TDispatcherState::NextPending(); }

bool DispatchPendingQueues(std::size_t maxQueues) {
  for (std::size_t n = 0; n < maxQueues; ++n) {
    TMessageQueue* q = GetNextPendingNotification();
    if (q == nullptr) return false;
    q->DispatchMessages();
  }
  return HasPendingMessages();
}

bool HasPendingMessages() noexcept { return TDispatcherState::AnyPending(); }

TMessageWakeUp SetMessageWakeUp(TMessageWakeUp wakeUp) {
  return std::exchange(TDispatcherState::WakeUp, std::move(wakeUp));
}

std::string NoSuchPortText(int32_t index) {
  if (index < 0) return KernelTexts::kNoSuchPort;
  return KernelTexts::Format(KernelTexts::kNoPortWithIndex, std::to_string(index));
}

void MMgrNoSuchPort(int32_t index) {
  const std::string text = NoSuchPortText(index);
  if (TDispatcherState::NoSuchPortReporter) {
    TDispatcherState::NoSuchPortReporter(index, text);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

TNoSuchPortReporter SetNoSuchPortReporter(TNoSuchPortReporter reporter) {
  return std::exchange(TDispatcherState::NoSuchPortReporter, std::move(reporter));
}
