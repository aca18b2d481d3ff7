// The "SocketCAN Channel" window offscreen, on a socket pair standing in for the interface:
// going on and off the bus, frames from the interface on the out-port and frames from the
// in-port on the interface, the counts and load it shows, open failures and the interface going
// away on the status line, and the settings the project keeps.
#include "plugins/socketcan/socketcan_window.h"

#include <gtest/gtest.h>

#include <linux/can/error.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

#include "host/components/led_label.h"
#include "host/kernel/core/message.h"
#include "host/kernel/core/message_queue.h"
#include "host/tree/Cv_tree.h"
#include "tests/plugins/socketcan/socket_pair_sockets.h"
#include "tests/support/event_wait.h"
#include "tests/support/qt_application.h"
#include "tests/support/test_environment.h"
#include "util/clock.h"

using namespace Socketcan;
using CvTest::KernelFrame;
using CvTest::RunUntil;
using socketcan_window::TSocketCanWindow;

namespace {

// Holds the fields copied out of each CAN message that reaches the out-port, so that the checks
// can run after the handler has released the message.
struct TSeen {
  int32_t Id;
  uint32_t Flags;
  int32_t Dlc;
  uint8_t FirstByte;
  uint32_t TimeStamp;
  uint32_t Sequence;
  uint8_t Channel;
};

// Builds the window on a manual clock and on socket-pair sockets, with its out-port feeding
// FFrames and FTransmit feeding its in-port. Members are destroyed in reverse order, so the clock
// installer goes before the clock it installed.
class TSocketCanWindowTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() { CvTest::EnsureApplication(); }
  void SetUp() override {
    // The live message count at the start; TearDown compares against it, so that any message
    // created during a test and not released shows up as a failure.
    FLive = TKFMessage::LiveCount();
    // The sockets are installed before the window is built, because the window's interface list
    // and its opens come from FSockets (two interfaces, "can0" and "vcan1"). The previous sockets
    // are kept so that TearDown can put them back.
    FPrevious = TSocketCanWindow::SetSockets(&FSockets);
    FWindow = std::make_unique<TSocketCanWindow>(nullptr);
    FWindow->GetOutports(0)->Connect(&FFrames);
    FTransmit.Connect(FWindow->GetInports(0));
    // Frames are recorded and every message is released, whatever its kind, so that the live count
    // balances.
    FFrames.SetHandler([this](const TKFMessage* msg) {
      if (const auto* f = msg->As<TKFCanMessage>())
        FSeen.push_back({f->Id, f->Flags, f->Dlc, f->Data[0], f->TimeStamp, f->Sequence, f->Channel});
      msg->Release();
    });
  }
  // The window goes first, and then pending queues are dispatched so that messages still in flight
  // reach the handler and are released before the live count is checked.
  void TearDown() override {
    FWindow.reset();
    DispatchPendingQueues();
    TSocketCanWindow::SetSockets(FPrevious);
    EXPECT_EQ(TKFMessage::LiveCount(), FLive) << "every message is released";
  }

  // Looks a child up by object name; a missing one fails the test but still returns null, so the
  // caller may crash on it.
  template <class C>
  C* Child(const char* name) {
    C* child = FWindow->findChild<C*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  void Click(const char* button) { QTest::mouseClick(Child<QPushButton>(button), Qt::LeftButton); }
  std::string Text(const char* label) { return Child<QLabel>(label)->text().toStdString(); }
  bool Lit(const char* led) { return Child<TLEDLabel>(led)->Lit(); }
  // The length is the number of bytes given. Release balances Create, and dispatching right away
  // means the window has handled the frame when this returns.
  void Transmit(int32_t id, uint32_t flags, std::initializer_list<uint8_t> data) {
    TCANMessage frame{id, static_cast<int32_t>(data.size()), flags, {}};
    std::copy(data.begin(), data.end(), frame.Data.begin());
    TKFCanMessage* msg = TKFCanMessage::Create(frame);
    FTransmit.PostMessage(msg);
    msg->Release();
    DispatchPendingQueues();
  }

  Utils::TManualClock FClock;
  Utils::TClockInstaller FClockInstaller{FClock};
  CvTest::TSocketPairSockets FSockets;
  ICanSockets* FPrevious = nullptr;
  int64_t FLive = 0;
  // The queue's kind matches the window's out-port kind, which the first test checks.
  TMessageQueue FFrames{nullptr, 0, kCanFramesKind};
  TMessagePort FTransmit{kCanTransmitKind};
  std::vector<TSeen> FSeen;
  std::unique_ptr<TSocketCanWindow> FWindow;
};

TEST_F(TSocketCanWindowTest, OnTheBusFramesGoBothWaysAndAreCounted) {
  EXPECT_EQ(FWindow->windowTitle().toStdString(), "SocketCAN Channel");
  EXPECT_EQ(FWindow->GetInports(0)->Kind(), kCanTransmitKind);
  EXPECT_EQ(FWindow->GetOutports(0)->Kind(), kCanFramesKind);
  auto* interfaces = Child<QComboBox>("InterfaceCombo");
  ASSERT_EQ(interfaces->count(), 2);
  EXPECT_EQ(interfaces->currentText().toStdString(), "can0") << "the first interface is chosen";
  EXPECT_TRUE(Lit("BusOffLED"));
  EXPECT_FALSE(Child<QPushButton>("OffBusBtn")->isEnabled());

  // Setting the index from code does not make a QComboBox emit activated, so the signal is emitted
  // by hand, as a user's choice would emit it.
  Child<QComboBox>("BitRateCombo")->setCurrentIndex(Child<QComboBox>("BitRateCombo")->findText("10 kbit/s"));
  emit Child<QComboBox>("BitRateCombo")->activated(Child<QComboBox>("BitRateCombo")->currentIndex());
  interfaces->setCurrentIndex(1);
  emit interfaces->activated(1);
  Click("OnBusBtn");
  ASSERT_TRUE(FWindow->OnBus());
  EXPECT_EQ(FSockets.OpenedName(), "vcan1");
  EXPECT_EQ(FWindow->StatusText().toStdString(), "On the bus on vcan1.");
  EXPECT_TRUE(Lit("BusOnLED"));
  EXPECT_FALSE(Lit("BusOffLED"));
  EXPECT_FALSE(interfaces->isEnabled()) << "the interface is fixed while on the bus";
  EXPECT_FALSE(Child<QPushButton>("OnBusBtn")->isEnabled());

  // A standard frame, an extended one (CAN_EFF_FLAG set in the kernel id) and a controller error
  // frame whose second data byte reports TX error-passive.
  ASSERT_TRUE(FSockets.PeerSend(KernelFrame(0x123, {0x11, 0x22})));
  ASSERT_TRUE(FSockets.PeerSend(KernelFrame(0x1ABCDE | CAN_EFF_FLAG, {0x33})));
  ASSERT_TRUE(
      FSockets.PeerSend(KernelFrame(CAN_ERR_FLAG | CAN_ERR_CRTL, {0, CAN_ERR_CRTL_TX_PASSIVE, 0, 0, 0, 0, 0, 0})));
  ASSERT_TRUE(RunUntil([&] { return FSeen.size() == 3; }));
  const struct {
    int32_t id;
    uint32_t flags;
    int32_t dlc;
    uint8_t firstByte;
  } expected[] = {{0x123, 0, 2, 0x11}, {0x1ABCDE, kfExtended, 1, 0x33}, {CAN_ERR_CRTL, kfErrorFrame, 8, 0}};
  for (size_t i = 0; i < FSeen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FSeen[i].Id, expected[i].id);
    EXPECT_EQ(FSeen[i].Flags, expected[i].flags);
    EXPECT_EQ(FSeen[i].Dlc, expected[i].dlc);
    EXPECT_EQ(FSeen[i].FirstByte, expected[i].firstByte);
    // Sequence numbers start at 0 and count every frame passed on, the error frame included; every
    // frame carries channel 1.
    EXPECT_EQ(FSeen[i].Sequence, i);
    EXPECT_EQ(FSeen[i].Channel, 1);
    EXPECT_LT(FSeen[i].TimeStamp, 5000u);
  }
  EXPECT_TRUE(Lit("ErrorPassiveLED")) << "the error frame's state";
  EXPECT_TRUE(Lit("ErrorWarningLED"));

  // Three bytes go out through the peer end; the kernel-style echo then comes back as a fourth
  // frame, flagged as transmitted.
  Transmit(0x7FF, 0, {0xAB, 0xCD, 0xEF});
  const std::optional<can_frame> out = FSockets.PeerReceive();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->can_id, 0x7FFu);
  EXPECT_EQ(out->len, 3);
  EXPECT_EQ(out->data[2], 0xEF);
  ASSERT_TRUE(RunUntil([&] { return FSeen.size() == 4; }));
  EXPECT_EQ(FSeen[3].Id, 0x7FF);
  EXPECT_EQ(FSeen[3].Flags, kfTransmitted) << "the echo of the sent frame";
  // 0x800 is above 0x7FF, the largest 11-bit identifier, and no extended flag is set, so the send
  // is refused. The refusal is counted as an error below.
  Transmit(0x800, 0, {});
  EXPECT_EQ(FWindow->StatusText().toStdString(),
            "A frame to send was refused: no CAN frame has that identifier or length.");

  // One second at 10 kbit/s: 63 + 75 bits of the two frames (the error frame has none) and 71
  // of the echo are 2%.
  FClock.Advance(std::chrono::seconds(1));
  // The rates cover the one second the clock was advanced. 63 + 75 + 71 = 209 bits out of 10000 is
  // 2.09%, which is shown as "2%".
  FWindow->UpdateDisplay();
  EXPECT_EQ(Text("RxMsgs"), "2");
  EXPECT_EQ(Text("TxMsgs"), "1");
  EXPECT_EQ(Text("ErrorMsgs"), "2") << "the error frame and the refused send";
  EXPECT_EQ(Text("DroppedMsgs"), "0");
  EXPECT_EQ(Text("rxMsgsPerSecond"), "2");
  EXPECT_EQ(Text("busLoadLabel"), "2%");

  // Going off the bus closes the socket, which the peer sees, and clears the error LEDs. A send
  // made while off the bus counts neither as sent nor as an error.
  Click("OffBusBtn");
  EXPECT_FALSE(FWindow->OnBus());
  EXPECT_TRUE(FSockets.PeerSeesClose());
  EXPECT_EQ(FWindow->StatusText().toStdString(), "Off the bus.");
  EXPECT_TRUE(Lit("BusOffLED"));
  EXPECT_FALSE(Lit("ErrorPassiveLED"));
  EXPECT_TRUE(interfaces->isEnabled());
  Transmit(0x100, 0, {1});
  FClock.Advance(std::chrono::seconds(1));
  FWindow->UpdateDisplay();
  EXPECT_EQ(Text("TxMsgs"), "1") << "nothing is sent off the bus";
  EXPECT_EQ(Text("ErrorMsgs"), "2");
  // Clear resets the counters shown.
  Click("ClearBtn");
  EXPECT_EQ(Text("RxMsgs"), "0");
}

// Refuse makes the next open fail with that errno. Refuse(0) lets opens succeed again, and
// kVerbStartRun then goes on the bus just as the button does.
TEST_F(TSocketCanWindowTest, FailuresAndTheInterfaceGoingAwayAreShownAndLeaveItOffTheBus) {
  FSockets.Refuse(EAFNOSUPPORT);
  Click("OnBusBtn");
  EXPECT_FALSE(FWindow->OnBus());
  EXPECT_EQ(FWindow->StatusText().toStdString(),
            "This system has no CAN sockets (the kernel refuses the CAN address family).");
  EXPECT_TRUE(Child<QPushButton>("OnBusBtn")->isEnabled()) << "the user may try again";
  FSockets.Refuse(0);
  FWindow->ExecuteVerb(kVerbStartRun);
  ASSERT_TRUE(FWindow->OnBus());
  ASSERT_TRUE(FSockets.PeerSend(KernelFrame(0x5, {5})));
  // The frame already queued is delivered before the close is noticed. The window then goes off
  // the bus and names the interface, which is can0, the first in the list.
  FSockets.PeerClose();
  ASSERT_TRUE(RunUntil([&] { return !FWindow->OnBus(); }));
  EXPECT_EQ(FWindow->StatusText().toStdString(), "The interface \"can0\" went away; the channel is closed.");
  EXPECT_EQ(FSeen.size(), 1u) << "the frame before it went away is passed on";
  EXPECT_TRUE(Lit("BusOffLED"));
  EXPECT_TRUE(Child<QPushButton>("OnBusBtn")->isEnabled());
  FWindow->ExecuteVerb(kVerbStartRun);
  EXPECT_TRUE(FWindow->OnBus()) << "and back on";
  FWindow->ExecuteVerb(kVerbStopRun);
  EXPECT_FALSE(FWindow->OnBus());
}

// The interface and the bit rate are saved under "/W". Restoring keeps an interface that is absent
// now and marks it in the combo; a refresh lists it plainly once it is back.
TEST_F(TSocketCanWindowTest, TheProjectKeepsTheInterfaceAndTheBitRate) {
  ASSERT_TRUE(FWindow->SelectInterface("vcan1"));
  FWindow->SetBitRate(125000);
  Cv_tree::TRegistryTree tree;
  FWindow->SaveState(tree, "/W");

  FSockets.SetInterfaces({"can0"});
  auto restored = std::make_unique<TSocketCanWindow>(nullptr);
  restored->RestoreState(tree, "/W");
  EXPECT_EQ(restored->InterfaceName(), "vcan1") << "kept although it is not there now";
  auto* combo = restored->findChild<QComboBox*>("InterfaceCombo");
  EXPECT_EQ(combo->currentText().toStdString(), "vcan1 (not present)");
  EXPECT_EQ(restored->findChild<QComboBox*>("BitRateCombo")->currentText().toStdString(), "125 kbit/s");
  FSockets.SetInterfaces({"can0", "vcan1"});
  QTest::mouseClick(restored->findChild<QPushButton*>("RefreshBtn"), Qt::LeftButton);
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText().toStdString(), "vcan1");

  // A bit rate that is not among the offered rates falls back to the default, and an empty
  // interface name leaves the current choice as it was.
  tree.WriteInteger("/W/BitRate", 12345);
  tree.WriteString("/W/Interface", "");
  restored->RestoreState(tree, "/W");
  EXPECT_EQ(restored->BitRate(), socketcan_window::kDefaultBitRate);
  EXPECT_EQ(restored->InterfaceName(), "vcan1") << "an empty name keeps the choice";

  // Accessibility: every control names itself and says what it is.
  for (QWidget* control : restored->findChildren<QWidget*>()) {
    // Unnamed widgets are skipped, and so are Qt's own internal children, whose names begin with
    // "qt_".
    if (control->objectName().isEmpty() || control->objectName().startsWith(QLatin1String("qt_"))) continue;
    SCOPED_TRACE(control->objectName().toStdString());
    EXPECT_EQ(control->accessibleDescription(), control->objectName());
    // A label is read by its text; everything else carries its caption as its name.
    if (qobject_cast<QLabel*>(control) == nullptr) {
      EXPECT_FALSE(control->accessibleName().isEmpty());
    }
  }
  EXPECT_EQ(restored->findChild<QPushButton*>("OnBusBtn")->accessibleName().toStdString(), "Go On Bus");
  EXPECT_EQ(combo->accessibleName().toStdString(), "Interface");
}

}  // namespace
