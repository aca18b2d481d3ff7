// Messages, ports, queues and the idle dispatcher.
//
// Every test runs in a fixture that checks, at its end, that no queue is left pending and that
// the number of live messages is back where it started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/kernel/core/message.h"
#include "host/kernel/core/message_port.h"
#include "host/kernel/core/message_queue.h"

namespace {

// Tests the kernel's messaging: reference-counted TKFMessage objects, TMessagePort senders,
// TMessageQueue receivers, and the process-wide pending list that DispatchPendingQueues and
// GetNextPendingNotification drain. TCountedMsg's destructor appends its serial to gFreed, so each
// test can check when and how often a message was freed. The KernelMessages fixture counts
// wake-ups in Wakes. The tests cover release ownership, fan-out, posting order, wake-ups, nested
// dispatch, queues destroyed during dispatch, exceptions, connection bookkeeping, wiring by kind,
// class tests and the CAN frame layout.
std::vector<int> gFreed;  // serials of freed counting messages, in freeing order

}  // namespace

// A plug-in's own message class, in a namespace of its own as plug-ins keep them.
namespace Plugin {

class TCountedMsg : public TKFMessage {
public:
  explicit TCountedMsg(int serial) : Serial(serial) {}
  int Serial;

protected:
  // The destructor is protected, so code outside the class cannot delete a message directly and it
  // is freed through Release. Each free is logged by serial.
  ~TCountedMsg() override { gFreed.push_back(Serial); }
};

class TStampedCanMsg : public TKFCanMessage {
protected:
  // The destructor is protected for the same reason. The class adds no fields and serves only the
  // class-test and class-name checks.
  ~TStampedCanMsg() override = default;
};

}  // namespace Plugin

namespace {

using Plugin::TCountedMsg;

int SerialOf(const TKFMessage* msg) {
  // As returns null when the message is not a TCountedMsg, which gives -1.
  const auto* counted = msg->As<TCountedMsg>();
  return counted != nullptr ? counted->Serial : -1;
}

// Posts a new counting message and drops the sender's reference, as senders do.
void PostNew(TMessagePort& port, int serial) {
  // Create leaves one reference, the sender's, and the post adds one per connected queue.
  // Releasing the sender's reference here means a message with no connected queue is freed at
  // once.
  TCountedMsg* msg = TKFMessage::Create<TCountedMsg>(serial);
  port.PostMessage(msg);
  msg->Release();
}

std::vector<int> Sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class KernelMessages : public ::testing::Test {
protected:
  void SetUp() override {
    // The live count at the start is recorded so that TearDown can check every message made during
    // the test was freed.
    FLiveAtStart = TKFMessage::LiveCount();
    gFreed.clear();
    // SetMessageWakeUp returns the callback it replaces, which TearDown puts back.
    FPreviousWakeUp = SetMessageWakeUp([this] { ++Wakes; });
  }
  void TearDown() override {
    // No queue may be left pending at the end, either by the flag or by the pending list.
    EXPECT_FALSE(HasPendingMessages());
    EXPECT_EQ(GetNextPendingNotification(), nullptr);
    EXPECT_EQ(TKFMessage::LiveCount(), FLiveAtStart);
    SetMessageWakeUp(std::move(FPreviousWakeUp));
  }

  int Wakes = 0;

private:
  int64_t FLiveAtStart = 0;
  TMessageWakeUp FPreviousWakeUp;
};

// A handler that records the serial and releases, like every well-behaved window.
TMessageHandler Recorder(std::vector<int>& log) {
  // The log is captured by reference, so the vector must outlive every dispatch of the queue that
  // holds this handler.
  return [&log](const TKFMessage* m) {
    log.push_back(SerialOf(m));
    m->Release();
  };
}

// Each case runs in its own scope and compares the sorted freed serials. A leak shows up as a
// missing serial, and a message freed twice as a repeated one.
TEST_F(KernelMessages, EveryMessageIsFreedExactlyOnce) {
  const struct {
    const char* name;
    std::function<void()> run;
    std::vector<int> freed;
  } cases[] = {
      {"handler releases", [] {
         TMessagePort port;
         TMessageQueue queue(nullptr, 0);
         std::vector<int> log;
         queue.SetHandler(Recorder(log));
         port.Connect(&queue);
         for (int i = 1; i <= 3; ++i) PostNew(port, i);
         EXPECT_TRUE(gFreed.empty()) << "freed while still queued";
         DispatchPendingQueues();
         EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
       }, {1, 2, 3}},
      {"handler posts it on to another window", [] {
         TMessagePort first, second;
         TMessageQueue relay(nullptr, 0), sink(nullptr, 0);
         std::vector<int> log;
         relay.SetHandler([&](const TKFMessage* m) {
           // The post adds the sink's reference before the relay releases its own, so the message
           // survives until the sink handles it.
           second.PostMessage(m);
           m->Release();
         });
         sink.SetHandler(Recorder(log));
         first.Connect(&relay);
         second.Connect(&sink);
         PostNew(first, 1);
         PostNew(first, 2);
         relay.DispatchMessages();
         EXPECT_TRUE(gFreed.empty()) << "the relay's release must not free a message the sink holds";
         sink.DispatchMessages();
         EXPECT_EQ(log, (std::vector<int>{1, 2}));
       }, {1, 2}},
      {"handler re-posts on its own queue", [] {
         TMessagePort port;
         TMessageQueue queue(nullptr, 0);
         int deliveries = 0;
         queue.SetHandler([&](const TKFMessage* m) {
           // The handler re-posts the message it is handling. The first DispatchMessages delivers
           // it once; the idle pass then delivers the re-posts until deliveries reaches 3, and the
           // message is freed only once.
           if (++deliveries < 3) port.PostMessage(m);
           m->Release();
         });
         port.Connect(&queue);
         PostNew(port, 7);
         queue.DispatchMessages();
         EXPECT_EQ(deliveries, 1) << "a re-post must wait for the next idle pass";
         DispatchPendingQueues();
         EXPECT_EQ(deliveries, 3);
       }, {7}},
      {"owner destroyed with messages pending", [] {
         TMessagePort port;
         bool ran = false;
         auto queue = std::make_unique<TMessageQueue>(nullptr, 0);
         queue->SetHandler([&](const TKFMessage* m) {
           ran = true;
           m->Release();
         });
         port.Connect(queue.get());
         for (int i = 1; i <= 3; ++i) PostNew(port, i);
         // Destroying the queue frees its three waiting messages without running the handler, and
         // removes the queue from the port's connections.
         queue.reset();
         EXPECT_FALSE(ran);
         EXPECT_TRUE(port.Connections().empty());
         PostNew(port, 4);  // nobody listens any more
       }, {1, 2, 3, 4}},
      {"queue without handler drops its messages", [] {
         TMessagePort port;
         TMessageQueue queue(nullptr, 0);
         port.Connect(&queue);
         PostNew(port, 1);
         // With no handler set, dispatching still drops the queue's reference, so the message is
         // freed.
         DispatchPendingQueues();
       }, {1}},
      {"port destroyed while its messages wait", [] {
         TMessageQueue queue(nullptr, 0);
         std::vector<int> log;
         queue.SetHandler(Recorder(log));
         {
           TMessagePort port;
           port.Connect(&queue);
           PostNew(port, 5);
         }
         EXPECT_TRUE(queue.Ports().empty());
         DispatchPendingQueues();
         EXPECT_EQ(log, (std::vector<int>{5}));
       }, {5}},
      {"queue cleared", [] {
         TMessagePort port;
         TMessageQueue queue(nullptr, 0);
         port.Connect(&queue);
         PostNew(port, 1);
         PostNew(port, 2);
         // Clear frees both pending messages and takes the queue off the pending list.
         queue.Clear();
         EXPECT_EQ(GetNextPendingNotification(), nullptr);
       }, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gFreed.clear();
    c.run();
    EXPECT_EQ(Sorted(gFreed), c.freed);
  }
}

TEST_F(KernelMessages, FanOutGivesEveryQueueItsOwnReferenceInPostingOrder) {
  TMessagePort port;
  std::vector<std::unique_ptr<TMessageQueue>> queues;
  std::vector<std::vector<const TKFMessage*>> seen(4);
  for (std::size_t i = 0; i < 4; ++i) {
    queues.push_back(std::make_unique<TMessageQueue>(nullptr, 0));
    queues.back()->SetHandler([&seen, i](const TKFMessage* m) {
      seen[i].push_back(m);
      m->Release();
    });
    ASSERT_TRUE(port.Connect(queues.back().get()));
  }
  std::vector<const TKFMessage*> posted;
  for (int serial = 1; serial <= 3; ++serial) {
    TCountedMsg* msg = TKFMessage::Create<TCountedMsg>(serial);
    port.PostMessage(msg);
    // Five references: the sender's from Create plus one for each of the four connected queues.
    EXPECT_EQ(msg->RefCount(), 5);  // the sender's and one per queue
    posted.push_back(msg);
    msg->Release();
  }
  for (const auto& q : queues) EXPECT_EQ(q->PendingCount(), 3u);
  // Dispatch queue by queue: each release drops only that queue's reference.
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(gFreed.empty());
    queues[i]->DispatchMessages();
    // Every queue sees the same three pointers in posting order, so fan-out shares one message
    // object between queues.
    EXPECT_EQ(seen[i], posted);
  }
  // Only after the fourth queue has dispatched are all three messages freed.
  EXPECT_EQ(Sorted(gFreed), (std::vector<int>{1, 2, 3}));
}

TEST_F(KernelMessages, QueueFedByTwoPortsKeepsPostingOrder) {
  TMessagePort a, b;
  TMessageQueue queue(nullptr, 0);
  std::vector<int> log;
  queue.SetHandler(Recorder(log));
  a.Connect(&queue);
  b.Connect(&queue);
  PostNew(a, 1);
  PostNew(b, 2);
  PostNew(a, 3);
  DispatchPendingQueues();
  // Delivery follows posting time across both ports; messages are not grouped by port.
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST_F(KernelMessages, PostingNeverRunsAHandler) {
  TMessagePort out, relayOut;
  TMessageQueue relay(nullptr, 0), sink(nullptr, 0);
  int relayed = 0;
  std::vector<int> log;
  relay.SetHandler([&](const TKFMessage* m) {
    ++relayed;
    relayOut.PostMessage(m);
    EXPECT_TRUE(log.empty()) << "the sink's handler ran inside PostMessage";
    m->Release();
  });
  sink.SetHandler(Recorder(log));
  out.Connect(&relay);
  relayOut.Connect(&sink);

  PostNew(out, 1);
  // PostMessage only queues: the handler has not run, and the relay is now the first queue that
  // GetNextPendingNotification offers.
  EXPECT_EQ(relayed, 0);
  EXPECT_EQ(relay.PendingCount(), 1u);
  EXPECT_EQ(GetNextPendingNotification(), &relay);
  relay.DispatchMessages();
  EXPECT_EQ(relayed, 1);
  EXPECT_TRUE(log.empty());
  // The relay's post made the sink pending without delivering into it during the relay's dispatch.
  EXPECT_EQ(GetNextPendingNotification(), &sink);
  sink.DispatchMessages();
  EXPECT_EQ(log, (std::vector<int>{1}));
}

TEST_F(KernelMessages, PendingQueuesComeInTheOrderTheyBecamePending) {
  TMessagePort a, b, c;
  TMessageQueue qa(nullptr, 0), qb(nullptr, 0), qc(nullptr, 0);
  std::vector<int> log;
  for (TMessageQueue* q : {&qa, &qb, &qc}) q->SetHandler(Recorder(log));
  a.Connect(&qa);
  b.Connect(&qb);
  c.Connect(&qc);
  PostNew(c, 30);
  PostNew(a, 10);
  PostNew(c, 31);
  PostNew(b, 20);
  DispatchPendingQueues();
  // Queues are dispatched in the order they became pending: c with 30, then a, then b. Message 31
  // joins c's existing place instead of making c pending a second time.
  EXPECT_EQ(log, (std::vector<int>{30, 31, 10, 20}));
}

TEST_F(KernelMessages, WakeUpFiresOnceForTheFirstQueuedMessage) {
  TMessagePort a, b;
  TMessageQueue qa(nullptr, 0), qb(nullptr, 0);
  std::vector<int> log;
  qa.SetHandler([&](const TKFMessage* m) {
    // A post during an idle pass needs no wake-up: the pass picks it up.
    b.PostMessage(m);
    m->Release();
  });
  qb.SetHandler(Recorder(log));
  a.Connect(&qa);
  b.Connect(&qb);

  PostNew(a, 1);
  PostNew(a, 2);
  PostNew(b, 3);
  // Three posts give one wake-up: only the first message queued while nothing is pending wakes the
  // program.
  EXPECT_EQ(Wakes, 1);
  DispatchPendingQueues();
  // Posts made by qa's handler during the idle pass add no wake-up.
  EXPECT_EQ(Wakes, 1);
  EXPECT_EQ(Sorted(log), (std::vector<int>{1, 2, 3}));

  // After an idle pass that found nothing, the next message wakes the program again.
  PostNew(b, 4);
  EXPECT_EQ(Wakes, 2);
  // Draining by hand (no idle pass) also re-arms it once nothing is pending.
  qb.DispatchMessages();
  PostNew(b, 5);
  EXPECT_EQ(Wakes, 3);
  DispatchPendingQueues();

  // A wake-up that posts does not wake again.
  SetMessageWakeUp([&] {
    ++Wakes;
    PostNew(b, 6);
  });
  PostNew(b, 7);
  // The wake-up callback posts 6 while 7 is already pending, so Wakes rises by one only and both
  // messages wait on qb.
  EXPECT_EQ(Wakes, 4);
  EXPECT_EQ(qb.PendingCount(), 2u);
  DispatchPendingQueues();
  SetMessageWakeUp([this] { ++Wakes; });

  // A handler that re-posts to its own queue and meanwhile runs a nested idle pass (which finds
  // nothing it may dispatch) leaves a message behind: the end of its dispatch must wake the
  // program, or the message waits for some unrelated event.
  TMessagePort c;
  TMessageQueue qc(nullptr, 0);
  qc.SetHandler([&](const TKFMessage* m) {
    if (SerialOf(m) == 8) {
      PostNew(c, 9);
      DispatchPendingQueues();
    }
    m->Release();
  });
  c.Connect(&qc);
  PostNew(c, 8);
  // The first post of 8 wakes the program once. Handling 8 posts 9 to qc, which is still
  // dispatching, and the nested pass cannot deliver it. The end of qc's dispatch must therefore
  // raise Wakes from 5 to 6, leaving 9 pending.
  EXPECT_EQ(Wakes, 5);
  qc.DispatchMessages();
  EXPECT_EQ(Wakes, 6);
  EXPECT_EQ(qc.PendingCount(), 1u);
  DispatchPendingQueues();
}

TEST_F(KernelMessages, NestedEventLoopDispatchesOtherQueuesButNotTheBusyOne) {
  TMessagePort a, b, c;
  TMessageQueue qa(nullptr, 0), qb(nullptr, 0), qc(nullptr, 0);
  std::vector<std::string> log;
  int wakesInNestedLoop = -1;
  qa.SetHandler([&](const TKFMessage* m) {
    const int serial = SerialOf(m);
    // Log entries look like "A1 begin" or "A2", so the expected sequence shows where A1's handling
    // started and ended.
    log.push_back("A" + std::to_string(serial) + (serial == 1 ? " begin" : ""));
    if (serial == 1) {
      PostNew(a, 4);
      // A modal question runs the event loop, whose idle handler dispatches what it is given.
      while (TMessageQueue* q = GetNextPendingNotification()) {
        EXPECT_NE(q, &qa) << "the busy queue was offered for dispatch";
        q->DispatchMessages();
      }
      qa.DispatchMessages();  // must deliver nothing while A1 is being handled
      const int before = Wakes;
      PostNew(c, 30);  // the nested loop has gone idle: this message must wake it
      wakesInNestedLoop = Wakes - before;
      DispatchPendingQueues();
      log.push_back("A1 end");
    }
    m->Release();
  });
  auto record = [&](const char* name) {
    return [&log, name](const TKFMessage* m) {
      log.push_back(name + std::to_string(SerialOf(m)));
      m->Release();
    };
  };
  qb.SetHandler(record("B"));
  qc.SetHandler(record("C"));
  a.Connect(&qa);
  b.Connect(&qb);
  c.Connect(&qc);

  PostNew(a, 1);
  PostNew(a, 2);
  PostNew(b, 10);
  DispatchPendingQueues();
  // A1 begins. The nested loop delivers B10, then C30, which was posted while that loop was idle.
  // A1 ends, and only then does the outer pass reach A2 and A4, the message posted during A1.
  EXPECT_EQ(log, (std::vector<std::string>{"A1 begin", "B10", "C30", "A1 end", "A2", "A4"}));
  // Exactly one wake-up comes from the post made inside the nested loop, even though the outer
  // dispatch of qa is still running.
  EXPECT_EQ(wakesInNestedLoop, 1);
}

TEST_F(KernelMessages, QueueDestroyedInsideItsOwnHandler) {
  TMessagePort port;
  auto queue = std::make_unique<TMessageQueue>(nullptr, 0);
  int calls = 0;
  // The handler's captured state is used after the queue is gone: the dispatcher must keep
  // the callable alive until the handler returns.
  const std::string tag(64, 'x');
  queue->SetHandler([&, tag](const TKFMessage* m) {
    ++calls;
    queue.reset();  // the owner window closes inside the handler
    EXPECT_EQ(tag.size(), 64u);
    m->Release();
  });
  port.Connect(queue.get());
  for (int i = 1; i <= 3; ++i) PostNew(port, i);
  DispatchPendingQueues();
  // Only the first message is delivered. The other two are freed with the queue, and the port's
  // connection to it is removed.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Sorted(gFreed), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(port.Connections().empty());
}

// A plug-in window in miniature: the base class binds its in-port to the virtual MsgHandler,
// the derived window overrides it and closes itself on the first message.
class TBaseWindow {
public:
  explicit TBaseWindow(TMessagePort& source) : FInPort(std::make_unique<TMessageQueue>(nullptr, 0)) {
    // The member pointer is called through the vtable, so a derived window's override receives the
    // messages.
    FInPort->SetHandler(this, &TBaseWindow::MsgHandler);
    source.Connect(FInPort.get());
  }
  virtual ~TBaseWindow() = default;
  virtual void MsgHandler(const TKFMessage* m) { m->Release(); }

private:
  std::unique_ptr<TMessageQueue> FInPort;
};

class TClosingWindow : public TBaseWindow {
public:
  TClosingWindow(TMessagePort& source, std::unique_ptr<TClosingWindow>& self, std::vector<int>& log)
      : TBaseWindow(source), FSelf(self), FLog(log) {}
  void MsgHandler(const TKFMessage* m) override {
    FLog.push_back(SerialOf(m));
    m->Release();
    FSelf.reset();  // the window closes: its queue goes with it
  }

private:
  std::unique_ptr<TClosingWindow>& FSelf;
  std::vector<int>& FLog;
};

TEST_F(KernelMessages, WindowClosedInsideItsOwnVirtualHandler) {
  TMessagePort port;
  std::vector<int> log;
  std::unique_ptr<TClosingWindow> window;
  // The window holds a reference to the very pointer that owns it, so resetting that pointer in
  // the handler destroys the window and its queue during dispatch.
  window = std::make_unique<TClosingWindow>(port, window, log);
  for (int i = 1; i <= 3; ++i) PostNew(port, i);
  DispatchPendingQueues();
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(log, (std::vector<int>{1})) << "the override must receive the message, once";
  EXPECT_EQ(Sorted(gFreed), (std::vector<int>{1, 2, 3}));
}

TEST_F(KernelMessages, QueueDestroyedByAnotherHandlerWhileItsOwnWaitsInANestedLoop) {
  TMessagePort a, b;
  auto qa = std::make_unique<TMessageQueue>(nullptr, 0);
  TMessageQueue qb(nullptr, 0);
  int aCalls = 0;
  qa->SetHandler([&](const TKFMessage* m) {
    ++aCalls;
    m->Release();
    // This nested pass runs qb's handler, which destroys qa while qa's handler is still on the
    // stack. Message 2 must then be freed, not delivered.
    DispatchPendingQueues();  // B's handler closes A's window meanwhile
  });
  qb.SetHandler([&](const TKFMessage* m) {
    qa.reset();
    m->Release();
  });
  a.Connect(qa.get());
  b.Connect(&qb);
  PostNew(a, 1);
  PostNew(a, 2);
  PostNew(b, 3);
  DispatchPendingQueues();
  EXPECT_EQ(aCalls, 1);
  EXPECT_EQ(Sorted(gFreed), (std::vector<int>{1, 2, 3}));
}

TEST_F(KernelMessages, HandlerReplacedInsideHandlerTakesOverFromTheNextMessage) {
  TMessagePort port;
  TMessageQueue queue(nullptr, 0);
  std::vector<std::string> log;
  const std::string first(64, '1');
  queue.SetHandler([&, first](const TKFMessage* m) {
    queue.SetHandler([&](const TKFMessage* m2) {
      log.push_back("second " + std::to_string(SerialOf(m2)));
      m2->Release();
    });
    log.push_back(first.substr(0, 1) + " " + std::to_string(SerialOf(m)));  // own state still valid
    m->Release();
  });
  port.Connect(&queue);
  PostNew(port, 1);
  PostNew(port, 2);
  DispatchPendingQueues();
  // The replacement takes over from message 2. The first handler's captured string is still valid
  // after SetHandler replaced it during the call.
  EXPECT_EQ(log, (std::vector<std::string>{"1 1", "second 2"}));
}

TEST_F(KernelMessages, HandlerExceptionLeavesTheRestQueued) {
  TMessagePort port;
  TMessageQueue queue(nullptr, 0);
  std::vector<int> log;
  queue.SetHandler([&](const TKFMessage* m) {
    const int serial = SerialOf(m);
    // Release comes before the throw, so message 1 is freed even though the handler fails.
    m->Release();
    if (serial == 1) throw std::runtime_error("handler failed");
    log.push_back(serial);
  });
  port.Connect(&queue);
  for (int i = 1; i <= 3; ++i) PostNew(port, i);
  EXPECT_THROW(queue.DispatchMessages(), std::runtime_error);
  // After the exception the queue is no longer marked as dispatching. It still holds 2 and 3 and
  // stays on the pending list, so the next idle pass delivers them.
  EXPECT_FALSE(queue.IsDispatching());
  EXPECT_EQ(queue.PendingCount(), 2u);
  EXPECT_EQ(GetNextPendingNotification(), &queue);
  DispatchPendingQueues();
  EXPECT_EQ(log, (std::vector<int>{2, 3}));
}

TEST_F(KernelMessages, ConnectionsAreKeptOnBothSides) {
  TMessagePort p1, p2;
  auto q1 = std::make_unique<TMessageQueue>(nullptr, 0);
  TMessageQueue q2(nullptr, 0);
  EXPECT_TRUE(p1.Connect(q1.get()));
  EXPECT_FALSE(p1.Connect(q1.get())) << "a second connection would deliver twice";
  // A null queue is refused rather than stored.
  EXPECT_FALSE(p1.Connect(nullptr));
  EXPECT_TRUE(p1.Connect(&q2));
  EXPECT_TRUE(p2.Connect(&q2));
  // The port lists its queues in connect order, and the queue lists its ports in connect order.
  EXPECT_EQ(p1.Connections(), (std::vector<TMessageQueue*>{q1.get(), &q2}));
  EXPECT_EQ(q2.Ports(), (std::vector<TMessagePort*>{&p1, &p2}));

  EXPECT_TRUE(p1.Disconnect(&q2));
  EXPECT_FALSE(p1.Disconnect(&q2));
  EXPECT_EQ(q2.Ports(), (std::vector<TMessagePort*>{&p2}));
  EXPECT_FALSE(p1.IsConnected(&q2));

  q1.reset();
  EXPECT_TRUE(p1.Connections().empty());
  // p1 has no queues left, so message 1 is freed as soon as the sender's reference is released.
  PostNew(p1, 1);  // must not reach the destroyed queue
  {
    TMessagePort p3;
    // This port is destroyed at the end of the block and removes itself from q2's port list.
    p3.Connect(&q2);
  }
  EXPECT_EQ(q2.Ports(), (std::vector<TMessagePort*>{&p2}));
  EXPECT_EQ(gFreed, (std::vector<int>{1}));
}

TEST(WirePortsByKind, ConnectsNewAndExistingPortsOfTheSameKind) {
  // An existing window with ports of two kinds, and a new one joining the project.
  TMessagePort exCan("can"), exCmd("cmd");
  TMessageQueue exInCan(nullptr, 0, "can"), exInCmd(nullptr, 0, "cmd");
  TMessagePort newCan("can"), newUntyped;
  TMessageQueue newInCmd(nullptr, 0, "cmd"), newInCan(nullptr, 0, "can"), newInUntyped(nullptr, 0);

  TMessagePort* existingOut[] = {&exCan, &exCmd, nullptr};
  TMessageQueue* existingIn[] = {&exInCan, &exInCmd};
  TMessagePort* newOut[] = {&newCan, &newUntyped};
  TMessageQueue* newIn[] = {&newInCmd, &newInCan, &newInUntyped};

  // The existing out list ends with a null entry. Three connections result: the new can port to
  // the existing can queue, the existing can port to the new can queue, and the existing cmd port
  // to the new cmd queue. New ports never reach the new window's own queues, and the untyped port
  // matches nothing.
  EXPECT_EQ(WirePortsByKind(newOut, newIn, existingOut, existingIn), 3u);
  const struct {
    const char* name;
    const TMessagePort& port;
    std::vector<TMessageQueue*> expected;
  } cases[] = {
      {"new can out to existing can in only (not its own window's)", newCan, {&exInCan}},
      {"untyped out matches no typed in", newUntyped, {}},
      {"existing can out to the new can in", exCan, {&newInCan}},
      {"existing cmd out to the new cmd in", exCmd, {&newInCmd}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.port.Connections(), c.expected);
  }
  EXPECT_EQ(WirePortsByKind(newOut, newIn, existingOut, existingIn), 0u) << "existing connections are kept";
}

TEST_F(KernelMessages, ClassTestsAndNames) {
  TKFMessage* base = TKFMessage::Create();
  TKFCanMessage* can = TKFCanMessage::Create();
  auto* stamped = TKFMessage::Create<Plugin::TStampedCanMsg>();
  auto* counted = TKFMessage::Create<TCountedMsg>(1);
  const struct {
    const char* name;
    const TKFMessage* msg;
    bool isCan;
    bool isCounted;
    const char* className;
  } cases[] = {
      {"base", base, false, false, "TKFMessage"},
      {"CAN frame", can, true, false, "TKFCanMessage"},
      {"plug-in CAN frame", stamped, true, false, "TStampedCanMsg"},
      {"plug-in message", counted, false, true, "TCountedMsg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.msg->InheritsFrom<TKFMessage>());
    // InheritsFrom and As agree, and the plug-in CAN class counts as a CAN frame through its base.
    EXPECT_EQ(c.msg->InheritsFrom<TKFCanMessage>(), c.isCan);
    EXPECT_EQ(c.msg->As<TKFCanMessage>() != nullptr, c.isCan);
    EXPECT_EQ(c.msg->InheritsFrom<TCountedMsg>(), c.isCounted);
    // ClassName gives the bare class name, without the Plugin namespace.
    EXPECT_EQ(c.msg->ClassName(), c.className);
  }
  // Each message was created with one reference, so a single Release returns 0 and frees it.
  for (const TKFMessage* m : {base, static_cast<TKFMessage*>(can), static_cast<TKFMessage*>(stamped),
                              static_cast<TKFMessage*>(counted)})
    EXPECT_EQ(m->Release(), 0);
}

TEST_F(KernelMessages, CanMessageFieldsAndFrameRecord) {
  TKFCanMessage* msg = TKFCanMessage::Create();
  EXPECT_EQ(msg->ToRecord(), TCANMessage{}) << "a new frame must be all zero";
  EXPECT_EQ(msg->Reserved | msg->TimeStamp | msg->Channel | msg->Sequence, 0u);
  // Senders fill the fields in this order; keep it.
  const auto at = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  const std::uintptr_t order[] = {at(&msg->Id),      at(&msg->Dlc),      at(&msg->Reserved), at(&msg->TimeStamp),
                                  at(&msg->Channel), at(&msg->Sequence), at(&msg->Data),     at(&msg->Flags)};
  EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order)));

  const TCANMessage frame{0x1ABCDEF, 3, kfExtended | kfRemote, {1, 2, 3, 0, 0, 0, 0, 0}};
  TKFCanMessage* copy = TKFCanMessage::Create(frame);
  copy->TimeStamp = 99;
  // The record does not carry TimeStamp, so setting it to 99 leaves the comparison equal. Sequence
  // stays 0 when a message is made from a record.
  EXPECT_EQ(copy->ToRecord(), frame);
  EXPECT_EQ(copy->Id, 0x1ABCDEF);
  EXPECT_EQ(copy->Flags, kfExtended | kfRemote);
  EXPECT_EQ(copy->Data[2], 3);
  EXPECT_EQ(copy->Sequence, 0u);
  msg->Release();
  copy->Release();
}

TEST(MMgrNoSuchPort, ReportsTheIndexThroughTheReporter) {
  std::vector<std::pair<int32_t, std::string>> reports;
  // SetNoSuchPortReporter returns the reporter it replaces, which is put back at the end.
  TNoSuchPortReporter previous = SetNoSuchPortReporter(
      [&](int32_t index, const std::string& text) { reports.emplace_back(index, text); });
  MMgrNoSuchPort(3);
  // Without an index the report carries -1 and a text without a number.
  MMgrNoSuchPort();
  EXPECT_EQ(reports, (std::vector<std::pair<int32_t, std::string>>{
                         {3, "There is no port with index 3."}, {-1, "There is no such port."}}));

  // Without a reporter the text goes to standard error.
  SetNoSuchPortReporter({});
  ::testing::internal::CaptureStderr();
  MMgrNoSuchPort(12);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "There is no port with index 12.\n");
  // The capturing reporter was removed, so the stderr report adds no entry to reports.
  EXPECT_EQ(reports.size(), 2u);

  // A reporter may raise the error instead (the window part may turn it into an exception).
  SetNoSuchPortReporter([](int32_t, const std::string& text) { throw std::out_of_range(text); });
  // An exception thrown by the reporter passes out of MMgrNoSuchPort to its caller.
  EXPECT_THROW(MMgrNoSuchPort(1), std::out_of_range);
  SetNoSuchPortReporter(std::move(previous));
}

}  // namespace
