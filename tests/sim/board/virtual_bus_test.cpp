// The virtual bus: who receives, who acknowledges, arbitration order, and that no node can
// make the bus recurse or run forever.
#include <gtest/gtest.h>

#include <memory>

#include "sim/board/virtual_bus.h"
#include "tests/sim/board/test_nodes.h"

using namespace BoardSim;
using namespace std::chrono_literals;
using BoardSimTest::ExtFrame;
using BoardSimTest::StdFrame;
using BoardSimTest::TTestNode;

namespace {

constexpr TClock::time_point kT0{};

// The first Advance carries one frame (the bus starts at that moment); the second gives
// the bus time for the rest.
void AdvanceLong(TVirtualBus& bus) {
  bus.Advance(kT0);
  bus.Advance(kT0 + 100ms);
}

TEST(VirtualBusTest, ReceiversAndAcknowledgementFollowModeAndBitRate) {
  struct Case {
    const char* name;
    uint32_t rate;
    ENodeMode mode;
    bool receives;
    bool errors;
    ETxResult result;
  };
  const Case cases[] = {
      {"active, same rate", 125000, ENodeMode::Active, true, false, ETxResult::Acknowledged},
      {"active, rate within tolerance", 125900, ENodeMode::Active, true, false, ETxResult::Acknowledged},
      {"listen only does not acknowledge", 125000, ENodeMode::ListenOnly, true, false,
       ETxResult::NotAcknowledged},
      {"other rate sees errors", 250000, ENodeMode::Active, false, true, ETxResult::NotAcknowledged},
      {"off sees nothing", 125000, ENodeMode::Off, false, false, ETxResult::NotAcknowledged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVirtualBus bus;
    TTestNode sender(125000);
    TTestNode receiver(c.rate, c.mode);
    bus.Attach(sender);
    bus.Attach(receiver);
    EXPECT_EQ(bus.Send(sender, StdFrame(0x123, {1, 2})), c.result);
    EXPECT_EQ(receiver.Received.size(), c.receives ? 1u : 0u);
    EXPECT_EQ(receiver.Errors, c.errors ? 1 : 0);
    EXPECT_EQ(receiver.Activity, 1);  // even a node that is off notices the traffic
    EXPECT_TRUE(sender.Received.empty());  // a sender does not hear itself
  }
}

TEST(VirtualBusTest, AdvanceCarriesFramesInArbitrationOrder) {
  TVirtualBus bus;
  TTestNode a(125000), b(125000), c(125000), listener(125000);
  TCanFrame remote = StdFrame(0x100);
  remote.Remote = true;
  a.Outbox = {ExtFrame(0x100u << 18), StdFrame(0x0FF)};  // sends in its own order
  b.Outbox = {StdFrame(0x100)};
  c.Outbox = {remote};
  for (TTestNode* node : {&a, &b, &c, &listener}) bus.Attach(*node);
  AdvanceLong(bus);
  // A's first frame is extended with base 0x100: it loses against the standard data and
  // remote frames with the same base; its second frame only competes once the first is out.
  ASSERT_EQ(listener.Received.size(), 4u);
  EXPECT_EQ(listener.Received[0], StdFrame(0x100));
  EXPECT_EQ(listener.Received[1], remote);
  EXPECT_EQ(listener.Received[2], ExtFrame(0x100u << 18));
  EXPECT_EQ(listener.Received[3], StdFrame(0x0FF));
  EXPECT_EQ(a.Results.front(), ETxResult::LostArbitration);
  EXPECT_EQ(b.Results, std::vector<ETxResult>{ETxResult::Acknowledged});
}

TEST(VirtualBusTest, EndlessTalkersAreCutOffPerAdvance) {
  // Two echo nodes answer each other forever; Advance must still return.
  TVirtualBus bus;
  TTestNode a(125000), b(125000);
  a.Echo = b.Echo = true;
  a.Outbox = {StdFrame(0)};
  bus.Attach(a);
  bus.Attach(b);
  bus.Advance(kT0);
  const size_t first = a.Received.size() + b.Received.size();
  bus.Advance(kT0 + 1s);  // time for far more than the cap
  EXPECT_EQ(a.Received.size() + b.Received.size(), first + TVirtualBus::kMaxFramesPerAdvance);
  bus.Advance(kT0 + 2s);  // and the next Advance carries on
  EXPECT_EQ(a.Received.size() + b.Received.size(), first + 2 * TVirtualBus::kMaxFramesPerAdvance);
}

// Calls back into the bus from inside a delivery.
class TReentrantNode : public TTestNode {
public:
  TReentrantNode(TVirtualBus& bus, bool detach) : TTestNode(125000), FBus(bus), FDetach(detach) {}
  void Receive(const TCanFrame& frame) override {
    TTestNode::Receive(frame);
    NestedResult = FBus.Send(*this, StdFrame(0x7FF));
    FBus.Advance(kT0);
    if (FDetach) FBus.Detach(*this);
  }
  ETxResult NestedResult = ETxResult::Acknowledged;

private:
  TVirtualBus& FBus;
  bool FDetach;
};

TEST(VirtualBusTest, CallsFromInsideADeliveryDoNotRecurse) {
  for (const bool detach : {false, true}) {
    SCOPED_TRACE(detach ? "node detaches itself" : "node stays");
    TVirtualBus bus;
    TTestNode sender(125000), after(125000);
    TReentrantNode reentrant(bus, detach);
    bus.Attach(sender);
    bus.Attach(reentrant);
    bus.Attach(after);
    sender.Outbox = {StdFrame(1), StdFrame(2)};
    AdvanceLong(bus);
    EXPECT_EQ(reentrant.NestedResult, ETxResult::Refused);
    EXPECT_EQ(reentrant.Received.size(), detach ? 1u : 2u);
    EXPECT_EQ(after.Received.size(), 2u);  // the node after it still got both frames
    EXPECT_EQ(bus.IsAttached(reentrant), !detach);
  }
}

}  // namespace
