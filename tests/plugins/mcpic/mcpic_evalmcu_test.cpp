// The evaluation MCU windows as a person and the bus use them: letters configure the Vorndom
// windows, their LED buttons send on the configured envelopes and documents drive the panels;
// the first window's LCD and EEPROM panels; the gateway set up by the second window and used by
// the LIN window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <vector>

#include "host/components/analog_meter.h"
#include "host/components/int_edit.h"
#include "host/components/led_button.h"
#include "host/components/string_grid.h"
#include "plugins/mcpic/mcpic_can.h"
#include "plugins/mcpic/mcpic_evalMCU1.h"
#include "plugins/mcpic/mcpic_evalMCU2.h"
#include "plugins/mcpic/mcpic_evalMCU3.h"
#include "plugins/mcpic/mcpic_mainwin.h"
#include "tests/plugins/mcpic/window_fixture.h"
#include "tests/support/event_wait.h"

using namespace Cvmcpic_base;

namespace {

TCANMessage Frame(int32_t id, std::vector<uint8_t> data) {
  TCANMessage frame;
  frame.Id = id;
  frame.Dlc = static_cast<int32_t>(data.size());
  std::copy(data.begin(), data.end(), frame.Data.begin());
  return frame;
}

// The page-2 and page-16 letters "Setup Modules" sends to set up folder `folder` of module
// `module` with envelope `envelope` and document `document`; `transmit` from the module's side.
std::vector<TCANMessage> FolderLetters(uint8_t module, uint8_t folder, int32_t envelope, uint8_t document,
                                       bool transmit) {
  return {Frame(0, {module, 2, static_cast<uint8_t>(envelope), static_cast<uint8_t>(envelope >> 8), 0, 0, folder, 3}),
          Frame(0, {module, 16, folder, 0, static_cast<uint8_t>(transmit ? 0xF1 : 0xF0), 0, document, 0})};
}

class TEvalMcuTest : public CvTest::TMCPicWindowTest {
protected:
  void SetUp() override {
    TMCPicWindowTest::SetUp();
    linGatewayActive = false;
    linGatewayBase = 0;
    FSent.SetHandler([this](const TKFMessage* msg) {
      if (const auto* f = msg->As<TKFCanMessage>()) Sent.push_back(f->ToRecord());
      msg->Release();
    });
  }
  void TearDown() override {
    linGatewayActive = false;
    linGatewayBase = 0;
    TMCPicWindowTest::TearDown();
  }
  // Wires `window` to this test: frames to its in-port, its out-port into Sent.
  void Attach(TPluginWindow& window) {
    FToWindow.DisconnectAll();
    FToWindow.Connect(window.GetInports(0));
    window.GetOutports(0)->Connect(&FSent);
  }
  void Deliver(const std::vector<TCANMessage>& frames) {
    for (const TCANMessage& frame : frames) {
      TKFCanMessage* msg = TKFCanMessage::Create(frame);
      FToWindow.PostMessage(msg);
      msg->Release();
    }
    DispatchPendingQueues();
  }
  // The frames the window posted since the last call.
  std::vector<TCANMessage> TakeSent() {
    DispatchPendingQueues();
    return std::exchange(Sent, {});
  }

  TMessagePort FToWindow;
  TMessageQueue FSent{nullptr, 0};
  std::vector<TCANMessage> Sent;
};

template <class C>
C* Find(QWidget& window, const char* name) {
  C* child = window.findChild<C*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

TEST_F(TEvalMcuTest, VorndomWindowsObeyTheirLettersSendOnTheirEnvelopesAndShowTheirDocuments) {
  mcpic_evalMCU1::TMCPicEvalMCU1 mcu1(nullptr);
  mcpic_evalMCU2::TMCPicEvalMCU2 mcu2(nullptr);
  const struct {
    const char* name;
    TPluginWindow* window;
    uint8_t address;
    uint8_t other;
  } cases[] = {{"first window", &mcu1, 255, 254}, {"second window", &mcu2, 254, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Attach(*c.window);
    // Unconfigured, an LED click sends nothing.
    Find<TLEDButton>(*c.window, "LEDButton3")->click();
    EXPECT_TRUE(TakeSent().empty());
    Deliver(FolderLetters(c.address, 3, 101, 2, false));
    Deliver(FolderLetters(c.address, 2, 100, 4, true));
    Deliver(FolderLetters(c.other, 4, 110, 6, false));  // another module's set-up

    auto* led0 = Find<TLEDButton>(*c.window, "LEDButton0");
    led0->click();
    const std::vector<TCANMessage> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Frame(101, {0x09})) << "the clicked LED inverted, the other kept";

    Deliver({Frame(100, {0x10, 0x02}), Frame(101, {0x80})});
    EXPECT_EQ(Find<TAnalogMeter>(*c.window, "PotValue")->Value(), 0x210);
    EXPECT_TRUE(Find<TLEDButton>(*c.window, "LEDButton7")->On());
    EXPECT_FALSE(led0->On()) << "the node's report decides the LEDs";
    Deliver({Frame(110, {0x20, 0x01})});
    EXPECT_EQ(Find<TAnalogMeter>(*c.window, "PWMValue")->Value(), 0) << "not this module's folder";

    // A page-0 letter to the window sets its modes; one to the other module does not.
    Deliver({Frame(0, {c.other, 0, 2, 1, 0, 0, 0, 0})});
    EXPECT_EQ(Find<QLabel>(*c.window, "ActionModeLabel")->text(), "");
    Deliver({Frame(0, {c.address, 0, 1, 3, 0, 0, 0, 0})});
    EXPECT_EQ(Find<QLabel>(*c.window, "ActionModeLabel")->text(), "Run");
    EXPECT_EQ(Find<QLabel>(*c.window, "CommModeLabel")->text(), "Communicate");
  }
}

TEST_F(TEvalMcuTest, TheFirstWindowsLcdAndEepromPanels) {
  mcpic_evalMCU1::TMCPicEvalMCU1 mcu1(nullptr);
  Attach(mcu1);
  for (const auto& letters : {FolderLetters(255, 6, 104, 9, false), FolderLetters(255, 10, 152, 10, false),
                              FolderLetters(255, 11, 153, 11, true)})
    Deliver(letters);

  // The node puts the cursor at 5; six characters then go out in two frames, line 1 and line 2.
  Deliver({Frame(104, {2, 5})});
  Find<QLineEdit>(mcu1, "OutTextEdit")->setText("ABCDEF");
  mcu1.SendBitBtnClick();
  const std::vector<TCANMessage> lcd = TakeSent();
  ASSERT_EQ(lcd.size(), 2u);
  EXPECT_EQ(lcd[0], Frame(104, {2, 5, 'A', 'B', 'C'}));
  EXPECT_EQ(lcd[1], Frame(104, {2, 40, 'D', 'E', 'F'}));
  Deliver({Frame(104, {2, 6, 'a', 'b', 'c', 'd', 'e', 'f'})});
  auto* grid = Find<TStringGrid>(mcu1, "LCDDisp");
  EXPECT_EQ(grid->Cell(0, 6) + grid->Cell(0, 7), "ab");
  EXPECT_EQ(grid->Cell(1, 0), " ") << "characters past line 1 are not shown";
  EXPECT_EQ(mcu1.Lcd().Cursor(), 12);

  // A short content frame fills what it covers and empties the rest.
  Deliver({Frame(153, {0x23, 0x81, 0x11, 0x22})});
  auto* address = Find<TIntEdit>(mcu1, "EEAdEdit");
  EXPECT_EQ(address->Value(), 0x123);
  EXPECT_EQ(Find<TIntEdit>(mcu1, "C1")->Value(), 0x22);
  EXPECT_EQ(Find<TIntEdit>(mcu1, "C2")->text(), "");
  mcu1.BitBtn1Click();
  EXPECT_EQ(TakeSent(), (std::vector<TCANMessage>{Frame(152, {0, 0x23, 0x01, 5})}));
}

TEST_F(TEvalMcuTest, TheSecondWindowSetsUpTheGatewayTheLinWindowTalksThrough) {
  mcpic_evalMCU3::TMCPicEvalMCU3 mcu3(nullptr);
  Attach(mcu3);
  auto* led1 = Find<TLEDButton>(mcu3, "LEDButton1");
  led1->click();
  EXPECT_TRUE(led1->On());
  EXPECT_TRUE(TakeSent().empty()) << "silent while the gateway is off";

  mcpic_evalMCU2::TMCPicEvalMCU2 mcu2(nullptr);
  Attach(mcu2);
  Deliver(FolderLetters(254, 9, 151, 5, false));
  Deliver({Frame(151, {5, 1, 0x00, 0x04})});
  ASSERT_TRUE(linGatewayActive);
  EXPECT_EQ(linGatewayBase, 0x400);

  Attach(mcu3);
  Find<TLEDButton>(mcu3, "LEDButton0")->click();
  mcu3.pollPotentiometer();
  std::vector<TCANMessage> sent = TakeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Frame(0x404, {0x03, 0}));
  EXPECT_EQ(sent[1].Id, 0x401);
  EXPECT_EQ(sent[1].Flags, kfRemote);
  Deliver({Frame(0x401, {0x42, 0}), Frame(0x401, {0x43}), Frame(0x40F, {7, 3})});
  EXPECT_EQ(Find<TAnalogMeter>(mcu3, "PotValue")->Value(), 0x42) << "a frame of the wrong length is ignored";
  EXPECT_EQ(Find<QLabel>(mcu3, "errCountLbl")->text(), "7");
  EXPECT_EQ(Find<QLabel>(mcu3, "lastErrLbl")->text(), "3");
}

// ---- With the simulated board's demonstration nodes ---------------------------------------------

// The real board link and CAN controller on the in-process simulated board, whose bus carries
// the demonstration nodes; the three windows wired to the controller as a project wires them.
class TEvalMcuNodesTest : public CvTest::TMCPicWindowTest {
protected:
  void SetUp() override {
    TMCPicWindowTest::SetUp();
    mcpicModule->RestoreDefaults();
    setenv("PIC18C658_COM1", "sim", 1);
    linGatewayActive = false;
    linGatewayBase = 0;
  }
  void TearDown() override {
    unsetenv("PIC18C658_COM1");
    linGatewayActive = false;
    linGatewayBase = 0;
    mcpic_mainwin::RealPicDriverCalls().CloseSerialPort();
    TMCPicWindowTest::TearDown();
  }
};

TEST_F(TEvalMcuNodesTest, AfterSetupModulesTheWindowsWorkWithTheNodes) {
  using CvTest::RunUntil;
  auto link = std::make_unique<mcpic_mainwin::TMCPicMainWindow>(nullptr);
  auto can = std::make_unique<mcpic_can::TMCPicCanController>(nullptr);
  auto mcu1 = std::make_unique<mcpic_evalMCU1::TMCPicEvalMCU1>(nullptr);
  auto mcu2 = std::make_unique<mcpic_evalMCU2::TMCPicEvalMCU2>(nullptr);
  auto mcu3 = std::make_unique<mcpic_evalMCU3::TMCPicEvalMCU3>(nullptr);
  can->GetOutports(0)->Connect(link->GetInports(0));
  link->GetOutports(0)->Connect(can->GetInports(0));
  link->GetOutports(1)->Connect(can->GetInports(1));
  for (TPluginWindow* mcu : {static_cast<TPluginWindow*>(mcu1.get()), static_cast<TPluginWindow*>(mcu2.get()),
                             static_cast<TPluginWindow*>(mcu3.get())}) {
    can->GetOutports(1)->Connect(mcu->GetInports(0));
    mcu->GetOutports(0)->Connect(can->GetInports(1));
  }
  link->Start();
  ASSERT_TRUE(RunUntil([&] { return link->Connected() && !link->Busy(); }));
  can->show();
  can->ExecuteVerb(kVerbStartRun);
  link->SetupModulesBtnClick();
  ASSERT_TRUE(RunUntil([&] { return Find<QLabel>(*mcu2, "CommModeLabel")->text() == "Communicate"; }));
  ASSERT_TRUE(linGatewayActive);
  EXPECT_EQ(linGatewayBase, 0x400);

  // The nodes' potentiometers reach the meters.
  EXPECT_TRUE(RunUntil([&] {
    return Find<TAnalogMeter>(*mcu1, "PotValue")->Value() > 0 && Find<TAnalogMeter>(*mcu2, "PotValue")->Value() > 0;
  }));
  // An LED click reaches the node, which reports its LEDs (pattern, its letter address); the
  // window's LED follows the report.
  std::vector<TCANMessage> seen;
  bool lost = false;
  TMessageQueue bus(nullptr, 0);
  bus.SetHandler([&seen, &lost](const TKFMessage* msg) {
    if (const auto* f = msg->As<TKFCanMessage>(); f != nullptr && (f->Flags & kfTransmitted) == 0) {
      seen.push_back(f->ToRecord());
      if ((f->Flags & (kfHwOverrun | kfSwOverrun)) != 0) lost = true;
    }
    msg->Release();
  });
  can->GetOutports(1)->Connect(&bus);
  auto* led = Find<TLEDButton>(*mcu1, "LEDButton6");
  const auto reported = [&] {
    return std::any_of(seen.begin(), seen.end(), [](const TCANMessage& f) {
      return f.Id == 101 && f.Dlc == 2 && (f.Data[0] & 0x40) != 0 && f.Data[1] == 255;
    });
  };
  led->click();
  bool ok = RunUntil(reported, std::chrono::seconds(5));
  // On a loaded machine the host may poll late, and the board's two receive buffers then
  // overflow. Only when the controller reports frames lost is the LED sent again (off and
  // on), as a person would click again.
  for (int attempt = 0; !ok && lost && attempt < 3; ++attempt) {
    lost = false;
    seen.clear();
    led->click();
    led->click();
    ok = RunUntil(reported, std::chrono::seconds(5));
  }
  EXPECT_TRUE(ok) << "the node's LED report";
  EXPECT_TRUE(led->On());
  can->GetOutports(1)->Disconnect(&bus);

  // Text sent to the display comes back on it.
  Find<QLineEdit>(*mcu1, "OutTextEdit")->setText("HELLO");
  mcu1->ClearBitBtnClick();
  mcu1->SendBitBtnClick();
  auto* grid = Find<TStringGrid>(*mcu1, "LCDDisp");
  EXPECT_TRUE(RunUntil([&] {
    std::string line;
    for (int column = 0; column < 5; ++column) line += grid->Cell(0, column);
    return line == "HELLO";
  }));

  // An EEPROM write, then a read, gives the bytes back.
  Find<TIntEdit>(*mcu1, "EEAdEdit")->SetValue(0x0120);
  const int32_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55};
  for (int i = 0; i < 5; ++i) Find<TIntEdit>(*mcu1, ("C" + std::to_string(i)).c_str())->SetValue(bytes[i]);
  mcu1->BitBtn2Click();
  RunUntil([] { return false; }, std::chrono::milliseconds(200));
  for (int i = 0; i < 5; ++i) Find<TIntEdit>(*mcu1, ("C" + std::to_string(i)).c_str())->SetValue(0);
  mcu1->BitBtn1Click();
  EXPECT_TRUE(RunUntil([&] { return Find<TIntEdit>(*mcu1, "C4")->Value() == 0x55; }));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Find<TIntEdit>(*mcu1, ("C" + std::to_string(i)).c_str())->Value(), bytes[i]);

  // The LIN window's poll gets the LIN node's potentiometer through the gateway.
  Find<QCheckBox>(*mcu3, "pollCheckBox")->setChecked(true);
  EXPECT_TRUE(RunUntil([&] { return Find<TAnalogMeter>(*mcu3, "PotValue")->Value() > 0; }));

  mcu1.reset();
  mcu2.reset();
  mcu3.reset();
  can.reset();
  link.reset();
  DispatchPendingQueues();
}

}  // namespace
