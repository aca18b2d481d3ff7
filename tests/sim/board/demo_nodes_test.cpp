// The demonstration nodes: the letters that set them up (the board link's "Setup Modules"
// sequence, damaged letters, modes), their answers to each document, their reports, and the
// LIN node behind the gateway.
#include "sim/board/demo_nodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/sim/board/test_nodes.h"

using namespace BoardSim;
using namespace BoardSimTest;
using namespace std::chrono_literals;

namespace {

// Bit rate of every node on the bus; each module reads its rate through the function it is given.
constexpr uint32_t kRate = 125000;
// Gateway base that "Setup Modules" programs. The set-up frame {5, 1, 0x00, 0x04} gives 0x0400,
// with byte 3 as the high byte, so {…, 0x00, 0x02} gives 0x200.
constexpr uint32_t kGatewayBase = 0x400;

// Sets a shorter data length and normalizes the frame; used to cut a folder letter to seven bytes.
TCanFrame Cut(TCanFrame frame, uint8_t dlc) {
  frame.Dlc = dlc;
  return Normalized(frame);
}

// A remote frame asking for `dlc` bytes, so the data length code is set without any data.
TCanFrame Remote(uint32_t id, uint8_t dlc) {
  TCanFrame frame = StdFrame(id);
  frame.Remote = true;
  frame.Dlc = dlc;
  return frame;
}

// An envelope letter: module, page 2, the envelope low byte first (300 is 0x2C, 0x01), the folder,
// then 3. Module 0 addresses every module, and a nonzero `id` sends the letter on a moved letter
// identifier.
TCanFrame EnvelopeLetter(uint8_t module, uint8_t folder, uint16_t envelope, uint32_t id = 0) {
  TCanFrame letter = StdFrame(id, {module, 2, static_cast<uint8_t>(envelope), static_cast<uint8_t>(envelope >> 8), 0,
                                   0, folder, 3});
  return letter;
}

// A folder letter: module, page 16, folder, control byte, then the document high byte first.
TCanFrame FolderLetter(uint8_t module, uint8_t folder, uint16_t document, uint8_t control, uint32_t id = 0) {
  return StdFrame(id, {module, 16, folder, 0, control, static_cast<uint8_t>(document >> 8),
                       static_cast<uint8_t>(document), 0});
}

// A page 0 letter. In the cases below, action 1 runs, 2 freezes and 3 resets; comm 3 communicates,
// 2 listens only and 1 is silent.
TCanFrame ModesLetter(uint8_t module, uint8_t action, uint8_t comm) {
  return StdFrame(0, {module, 0, action, comm, 0, 0, 0, 0});
}

// The 39 frames of the board link's "Setup Modules": for each folder an envelope letter
// and a folder letter (flags 2 = transmit, 4 = enabled), then the set-up documents, the
// modes and an LED test of each module, and the LIN node's LEDs through the gateway.
std::vector<TCanFrame> SetupModulesFrames() {
  struct TFolder { uint8_t folder; uint16_t envelope, document; int flags; };
  // The control byte is 0xB0 plus 0x40 for flag 4 and 1 for flag 2. Flags 6 give 0xF1, and flags 4
  // give 0xF0.
  const auto folders = [](std::vector<TCanFrame>& out, uint8_t module, std::initializer_list<TFolder> list) {
    for (const TFolder& f : list) {
      out.push_back(EnvelopeLetter(module, f.folder, f.envelope));
      const uint8_t control = static_cast<uint8_t>(0xB0 + ((f.flags & 4) ? 0x40 : 0) + ((f.flags & 2) ? 1 : 0));
      out.push_back(FolderLetter(module, f.folder, f.document, control));
    }
  };
  std::vector<TCanFrame> frames;
  // Module 255 is the 658 and module 254 the 858; each one's LED report carries its own number as
  // the last byte.
  folders(frames, 255, {{2, 100, 4, 6}, {3, 101, 2, 4}, {4, 102, 6, 4}, {5, 103, 8, 6}, {6, 104, 9, 4},
                        {9, 150, 5, 4}, {10, 152, 10, 4}, {11, 153, 11, 6}});
  frames.push_back(StdFrame(150, {3, 1, 0, 0, 0, 0, 0, 0}));
  frames.push_back(StdFrame(150, {4, 1, 0, 0, 0, 0, 0, 0}));
  frames.push_back(ModesLetter(255, 1, 3));
  // LED test: all LEDs on, then off, on the 658's LED envelope 101.
  frames.push_back(StdFrame(101, {255}));
  frames.push_back(StdFrame(101, {0}));
  folders(frames, 254, {{2, 102, 4, 6}, {3, 106, 2, 4}, {4, 100, 6, 4}, {5, 105, 8, 6}, {9, 151, 5, 4}});
  frames.push_back(StdFrame(151, {3, 1, 0, 0, 0, 0, 0, 0}));
  frames.push_back(StdFrame(151, {4, 1, 0, 0, 0, 0, 0, 0}));
  frames.push_back(StdFrame(151, {5, 1, 0, 4, 0, 0, 0, 0}));
  frames.push_back(ModesLetter(254, 1, 3));
  frames.push_back(StdFrame(106, {255}));
  frames.push_back(StdFrame(106, {0}));
  // 1028 is 0x400 + 4, the LIN node's LED identifier behind the gateway.
  frames.push_back(StdFrame(1028, {255, 0}));
  frames.push_back(StdFrame(1028, {0, 0}));
  return frames;
}

// A frame the board sends, what the nodes answer within 10 ms, and what they then show.
struct TExchange {
  // Label for SCOPED_TRACE. `check` may be null when only the answers matter.
  const char* name;
  TCanFrame frame;
  std::vector<TCanFrame> answers;
  std::function<void()> check;
};

// Both modules and the board's stand-in on one bus; simulated time from zero.
class DemoNodesTest : public ::testing::Test {
protected:
  // All three nodes share one bus; the destructor detaches them in the reverse order.
  DemoNodesTest() {
    FBus.Attach(A);
    FBus.Attach(B);
    FBus.Attach(Host);
  }
  ~DemoNodesTest() override {
    FBus.Detach(Host);
    FBus.Detach(B);
    FBus.Detach(A);
  }

  // Advances the bus in 1 ms steps.
  void Run(std::chrono::milliseconds span) {
    // Each 1 ms step advances the bus to the new time, so timed answers and reports fire with 1 ms
    // resolution.
    for (const TClock::time_point end = FNow + span; FNow < end;) FBus.Advance(FNow += 1ms);
  }
  // Puts a frame on the bus at once, as the board sends it.
  void Send(const TCanFrame& frame) { FBus.Send(Host, frame); }
  // What the nodes sent in answer to `frame`, within `span`.
  std::vector<TCanFrame> Answers(const TCanFrame& frame, std::chrono::milliseconds span = 10ms) {
    // Cleared first, so only what follows this frame is counted.
    Host.Received.clear();
    Send(frame);
    Run(span);
    return Host.Received;
  }
  // The exchanges one after the other, on the same nodes.
  void Expect(const std::vector<TExchange>& exchanges) {
    for (const TExchange& c : exchanges) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(Answers(c.frame), c.answers);
      if (c.check) c.check();
    }
  }
  // Both modules set up by "Setup Modules" and quiet: no reports of inputs.
  void SetUpQuiet() {
    // The set-up goes straight onto the bus rather than through arbitration. The value 0 then
    // switches off both kinds of reports on each module's set-up envelope (150 and 151), and
    // whatever the set-up produced is discarded.
    for (const TCanFrame& frame : SetupModulesFrames()) Send(frame);
    for (uint32_t id : {150u, 151u})
      for (uint8_t command : {kSetUpPotReports, kSetUpButtonReports}) Send(StdFrame(id, {command, 0}));
    Run(10ms);
    Host.Received.clear();
  }

  TVornModule A{EDemoBoard::Pic18C658, [] { return kRate; }};
  TVornModule B{EDemoBoard::Pic18C858, [] { return kRate; }};
  TTestNode Host{kRate};
  TVirtualBus FBus;
  // Simulated time starts at zero and moves only through Run.
  TClock::time_point FNow{};
};

// Reports repeat, so the latest frame on `id` is the one that matches the module's present state;
// no frame on `id` is a failure.
TCanFrame Last(const std::vector<TCanFrame>& frames, uint32_t id) {
  for (auto it = frames.rbegin(); it != frames.rend(); ++it)
    if (it->Id == id) return *it;
  ADD_FAILURE() << "no frame on " << id;
  return {};
}

// Potentiometer and PWM values go low byte first: {0x34, 0x02} is 0x234.
TCanFrame PotFrame(uint32_t id, uint16_t value) {
  return StdFrame(id, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

// The sequence reaches the modules through bus arbitration, as the board sends it. Once
// they communicate, each sends its inputs on its own transmit folders, reports its LEDs on
// its LED folder, and the second announces its gateway; each one's potentiometer is the
// other's PWM.
TEST_F(DemoNodesTest, SetupModulesConfiguresBothModules) {
  // Queued in the host's outbox, the frames reach the modules through arbitration as the bus
  // advances; an empty outbox afterwards means every frame was sent.
  for (const TCanFrame& frame : SetupModulesFrames()) Host.Outbox.push_back(frame);
  // Long enough for a resting potentiometer to be reported again: the first report of the
  // PIC18C658-style module came before the other had its PWM folder.
  Run(1200ms);
  ASSERT_TRUE(Host.Outbox.empty());

  const std::vector<TCanFrame>& sent = Host.Received;
  for (const TCanFrame& frame : sent) {
    SCOPED_TRACE(frame.Id);
    // Only the modules' transmit folders, LED envelopes and the gateway report may appear.
    EXPECT_TRUE(frame.Id == 100 || frame.Id == 101 || frame.Id == 102 || frame.Id == 103 || frame.Id == 105 ||
                frame.Id == 106 || frame.Id == 151);
  }
  const struct { const char* name; uint32_t id; TCanFrame frame; } cases[] = {
      {"658 potentiometer", 100, PotFrame(100, A.Potentiometer())},
      {"658 LED report", 101, StdFrame(101, {0, 255})},
      {"658 buttons", 103, StdFrame(103, {A.Buttons()})},
      {"858 potentiometer", 102, PotFrame(102, B.Potentiometer())},
      {"858 buttons", 105, StdFrame(105, {B.Buttons()})},
      {"858 LED report", 106, StdFrame(106, {0, 254})},
      {"858 gateway", 151, StdFrame(151, {5, 1, 0x00, 0x04, 254})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Last(sent, c.id), c.frame);
  }
  EXPECT_EQ(A.CommMode(), ECommMode::Communicate);
  EXPECT_EQ(B.CommMode(), ECommMode::Communicate);
  // Each module's PWM follows the other's potentiometer.
  EXPECT_EQ(A.Pwm(), B.Potentiometer());
  EXPECT_EQ(B.Pwm(), A.Potentiometer());
  EXPECT_TRUE(B.GatewayActive());
  EXPECT_EQ(B.GatewayBase(), kGatewayBase);
}

TEST_F(DemoNodesTest, AnswersEachDocument) {
  SetUpQuiet();
  // The LIN node belongs to the 858 module and is reached only through its gateway.
  const TLinNode& lin = *B.LinNode();
  // An LED command is answered on its own envelope by the report {LEDs, module}. A report carrying
  // another module's number, a frame without data, and an extended frame are ignored. PWM needs
  // two bytes and is clamped to 1023. The EEPROM address goes low byte first and wraps at 32 KiB:
  // 0x8123 reads 0x0123. A read answers at most five bytes, running on from the end to address 0,
  // and unwritten bytes read 0xFF. A read without its count gets no answer.
  Expect({
      {"658 LEDs", StdFrame(101, {0x81}), {StdFrame(101, {0x81, 255})}, [&] { EXPECT_EQ(A.Leds(), 0x81); }},
      {"858 LEDs", StdFrame(106, {0x3C}), {StdFrame(106, {0x3C, 254})}, [&] { EXPECT_EQ(B.Leds(), 0x3C); }},
      {"another module's LED report is not obeyed", StdFrame(101, {0x18, 254}), {},
       [&] { EXPECT_EQ(A.Leds(), 0x81); }},
      {"LEDs in eight bytes", StdFrame(101, {0x42, 0, 0, 0, 0, 0, 0, 0}), {StdFrame(101, {0x42, 255})}, nullptr},
      {"LEDs without data", StdFrame(101), {}, [&] { EXPECT_EQ(A.Leds(), 0x42); }},
      {"LEDs as an extended frame", ExtFrame(101, {0x55}), {}, [&] { EXPECT_EQ(A.Leds(), 0x42); }},
      {"PWM", StdFrame(102, {0x34, 0x02}), {}, [&] { EXPECT_EQ(A.Pwm(), 0x234); }},
      {"PWM above full scale", StdFrame(100, {0xFF, 0xFF}), {}, [&] { EXPECT_EQ(B.Pwm(), 1023); }},
      {"PWM in one byte", StdFrame(102, {0x10}), {}, [&] { EXPECT_EQ(A.Pwm(), 0x234); }},
      {"LCD write at 5: what fits line 1", StdFrame(104, {2, 5, 'A', 'B', 'C', 'D', 'E', 'F'}), {},
       [&] {
         // The display has two lines of eight cells, addressed 0 to 7 and 40 to 47. Writing six
         // characters at 5 keeps only three, and a write at 20 falls outside every cell.
         EXPECT_EQ(A.LcdLine(0), "     ABC");
         EXPECT_EQ(A.LcdLine(1), "        ");
       }},
      {"LCD write at 40", StdFrame(104, {2, 40, 'D', 'E', 'F'}), {}, [&] { EXPECT_EQ(A.LcdLine(1), "DEF     "); }},
      {"LCD write at 46 stops at the end of line 2", StdFrame(104, {2, 46, 'X', 'Y', 'Z'}), {},
       [&] { EXPECT_EQ(A.LcdLine(1), "DEF   XY"); }},
      {"LCD write outside the cells", StdFrame(104, {2, 20, 'Q', 'Q'}), {},
       [&] { EXPECT_EQ(A.LcdLine(0) + A.LcdLine(1), "     ABCDEF   XY"); }},
      {"LCD write without an address", StdFrame(104, {2}), {},
       [&] { EXPECT_EQ(A.LcdLine(0) + A.LcdLine(1), "     ABCDEF   XY"); }},
      {"LCD clear", StdFrame(104, {0}), {}, [&] { EXPECT_EQ(A.LcdLine(0) + A.LcdLine(1), std::string(16, ' ')); }},
      {"EEPROM write is answered with the content", StdFrame(152, {1, 0x23, 0x01, 1, 2, 3, 4, 5}),
       {StdFrame(153, {0x23, 0x01, 1, 2, 3, 4, 5})}, nullptr},
      {"EEPROM read past 32 KiB wraps", StdFrame(152, {0, 0x23, 0x81, 5}),
       {StdFrame(153, {0x23, 0x01, 1, 2, 3, 4, 5})}, nullptr},
      {"EEPROM read of two bytes", StdFrame(152, {0, 0x24, 0x01, 2}), {StdFrame(153, {0x24, 0x01, 2, 3})}, nullptr},
      {"EEPROM write of three bytes at 0", StdFrame(152, {1, 0, 0, 9, 8, 7}),
       {StdFrame(153, {0, 0, 9, 8, 7, 0xFF, 0xFF})}, nullptr},
      {"EEPROM read at the end runs on at 0", StdFrame(152, {0, 0xFE, 0x7F, 9}),
       {StdFrame(153, {0xFE, 0x7F, 0xFF, 0xFF, 9, 8, 7})}, nullptr},
      {"EEPROM read without its count", StdFrame(152, {0, 0x23, 0x01}), {}, nullptr},
      {"gateway set-up", StdFrame(151, {5, 1, 0x00, 0x02}), {StdFrame(151, {5, 1, 0x00, 0x02, 254})},
       [&] { EXPECT_EQ(B.GatewayBase(), 0x200u); }},
      {"gateway set-up in three bytes", StdFrame(151, {5, 0, 0x00}), {}, [&] { EXPECT_TRUE(B.GatewayActive()); }},
      {"another module's gateway report is not obeyed", StdFrame(151, {5, 0, 0x00, 0x03, 253}), {},
       [&] { EXPECT_EQ(B.GatewayBase(), 0x200u); }},
      {"LIN LEDs on the new base", StdFrame(0x204, {0x99, 0}), {}, [&] { EXPECT_EQ(lin.Leds(), 0x99); }},
      {"the 658 has no gateway", StdFrame(150, {5, 1, 0x00, 0x03}), {}, nullptr},
  });
}

// Reports run by themselves: the potentiometer every step while it moves and every second
// while it rests, the buttons when they change; each carries the value of that moment.
TEST_F(DemoNodesTest, InputsAreReportedAsTheyChange) {
  // Each module has its own set-up envelope and the envelopes it reports its potentiometer and
  // buttons on.
  SetUpQuiet();
  const struct { const char* name; TVornModule& module; uint32_t setUp, pot, buttons; } cases[] = {
      {"658", A, 150, 100, 103},
      {"858", B, 151, 102, 105},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Send(StdFrame(c.setUp, {kSetUpPotReports, 1}));
    Send(StdFrame(c.setUp, {kSetUpButtonReports, 1}));
    Run(1ms);
    EXPECT_EQ(Host.Received, (std::vector<TCanFrame>{PotFrame(c.pot, c.module.Potentiometer()),
                                                     StdFrame(c.buttons, {c.module.Buttons()})}))
        << "reports start with the present values";
    // Range of potentiometer values seen, the count of steps in a row without a potentiometer
    // report, and the button changes.
    uint16_t low = 1023, high = 0;
    unsigned quiet = 0, buttonChanges = 0;
    uint8_t buttons = c.module.Buttons();
    for (int step = 0; step < 300; ++step) {
      Host.Received.clear();
      Run(kInputStep);
      const uint16_t pot = c.module.Potentiometer();
      low = std::min(low, pot);
      high = std::max(high, pot);
      bool potSent = false, buttonsSent = false;
      for (const TCanFrame& frame : Host.Received) {
        if (frame.Id == c.pot) {
          EXPECT_EQ(frame, PotFrame(c.pot, pot));
          potSent = true;
        } else if (frame.Id == c.buttons) {
          EXPECT_EQ(frame, StdFrame(c.buttons, {c.module.Buttons()}));
          buttonsSent = true;
        }
      }
      // Ten steps in a row without a potentiometer report fail the check.
      quiet = potSent ? 0 : quiet + 1;
      EXPECT_LT(quiet, 10u) << "a resting potentiometer is reported every second";
      // The buttons are reported in a step exactly when their value differs from the previous
      // step.
      EXPECT_EQ(buttonsSent, c.module.Buttons() != buttons);
      buttonChanges += buttonsSent ? 1 : 0;
      buttons = c.module.Buttons();
    }
    EXPECT_GT(high - low, 100) << "the potentiometer drifts";
    EXPECT_GE(buttonChanges, 2u) << "the buttons are pressed now and then";

    // The value 0 switches each kind of report off again, and twenty quiet steps must then bring
    // nothing.
    Send(StdFrame(c.setUp, {kSetUpPotReports, 0}));
    Send(StdFrame(c.setUp, {kSetUpButtonReports, 0}));
    Host.Received.clear();
    Run(20 * kInputStep);
    EXPECT_TRUE(Host.Received.empty()) << "reports switched off";
  }
}

TEST_F(DemoNodesTest, LinNodeAnswersThroughTheGateway) {
  SetUpQuiet();
  const TLinNode& lin = *B.LinNode();
  // LEDs need two data bytes. Base + 15 answers {error count, last error}: one length error gives
  // {1, length}, and a data frame on the poll identifier base + 1 adds a clash, giving {2, clash}.
  // Frames 256 above or 252 below the base are not the gateway's. Once the gateway is switched
  // off, nothing is forwarded.
  Expect({
      {"LEDs", StdFrame(kGatewayBase + 4, {0x5A, 0}), {}, [&] { EXPECT_EQ(lin.Leds(), 0x5A); }},
      {"LEDs in one byte: a length error", StdFrame(kGatewayBase + 4, {0x0F}), {},
       [&] { EXPECT_EQ(lin.Leds(), 0x5A); }},
      {"error counters", Remote(kGatewayBase + 15, 2), {StdFrame(kGatewayBase + 15, {1, TLinNode::kErrorLength})},
       nullptr},
      {"a data frame on the poll's identifier clashes", StdFrame(kGatewayBase + 1, {7, 0}), {}, nullptr},
      {"error counters of any poll length", Remote(kGatewayBase + 15, 0),
       {StdFrame(kGatewayBase + 15, {2, TLinNode::kErrorClash})}, nullptr},
      {"an identifier nobody answers", Remote(kGatewayBase + 2, 2), {}, nullptr},
      {"above the gateway's 64 identifiers", StdFrame(kGatewayBase + 256 + 4, {0xFF, 0}), {},
       [&] { EXPECT_EQ(lin.Leds(), 0x5A); }},
      {"below them", StdFrame(kGatewayBase - 252, {0xFF, 0}), {},
       [&] { EXPECT_EQ(lin.Leds(), 0x5A); }},
      {"gateway switched off", StdFrame(151, {5, 0, 0x00, 0x04}), {StdFrame(151, {5, 0, 0x00, 0x04, 254})}, nullptr},
      {"no answers while it is off", Remote(kGatewayBase + 15, 2), {}, nullptr},
      {"nor LEDs", StdFrame(kGatewayBase + 4, {0x11, 0}), {}, [&] { EXPECT_EQ(lin.Leds(), 0x5A); }},
  });
}

// The master's poll is answered with the potentiometer of that moment, once the LIN frame
// is over, and the value wanders.
TEST_F(DemoNodesTest, LinPotentiometerAnswersEachPoll) {
  SetUpQuiet();
  const TLinNode& lin = *B.LinNode();
  // The LIN frame time, rounded up to whole milliseconds. The answer must not come in the
  // millisecond before it ends, and must come within the two milliseconds after.
  const std::chrono::milliseconds linTime = std::chrono::ceil<std::chrono::milliseconds>(LinFrameTime(2));
  uint8_t low = 255, high = 0;
  for (int poll = 0; poll < 100; ++poll) {
    const uint8_t pot = lin.Potentiometer();
    Host.Received.clear();
    Send(Remote(kGatewayBase + 1, 2));
    Run(linTime - 1ms);
    EXPECT_TRUE(Host.Received.empty()) << "answered before the LIN frame was over";
    Run(2ms);
    EXPECT_EQ(Host.Received, std::vector<TCanFrame>{StdFrame(kGatewayBase + 1, {pot, 0})});
    low = std::min(low, pot);
    high = std::max(high, pot);
    // The 250 ms between polls let the value wander; over 100 polls it must span more than 20.
    Run(250ms);
  }
  EXPECT_GT(high - low, 20);
}

// Letters and modes, probed with an LED command on envelope 300 after each set of letters
// (sent after a page 0 that lets both modules communicate).
TEST_F(DemoNodesTest, LettersConfigureAndSetModes) {
  // Envelope 300 is 0x012C. The folder letter with control 0xF0 sets folder 3 up for the LED
  // document, enabled and not transmitting.
  const TCanFrame envelope = EnvelopeLetter(255, 3, 300);
  const TCanFrame folder = FolderLetter(255, 3, kDocLeds, 0xF0);
  TCanFrame otherPage = envelope;
  // Byte 1 is the page, so 5 names a page no module knows.
  otherPage.Data[1] = 5;
  const struct {
    const char* name;
    std::vector<TCanFrame> letters;
    std::vector<TCanFrame> answers;
    uint8_t leds;
  } cases[] = {
      {"folder set up", {envelope, folder}, {StdFrame(300, {0x66, 255})}, 0x66},
      {"folder letter cut to seven bytes", {envelope, Cut(folder, 7)}, {}, 0},
      {"unknown page", {otherPage, folder}, {}, 0},
      {"folder letter without its set-up bit", {envelope, FolderLetter(255, 3, kDocLeds, 0x70)}, {}, 0},
      {"letters for another module", {EnvelopeLetter(253, 3, 300), FolderLetter(253, 3, kDocLeds, 0xF0)}, {}, 0},
      {"letters for every module", {EnvelopeLetter(0, 3, 300), FolderLetter(0, 3, kDocLeds, 0xF0)},
       {StdFrame(300, {0x66, 255}), StdFrame(300, {0x66, 254})}, 0x66},
      {"letters moved to identifier 16", {EnvelopeLetter(255, 0, 16), EnvelopeLetter(255, 3, 300, 16),
                                          FolderLetter(255, 3, kDocLeds, 0xF0, 16)},
       {StdFrame(300, {0x66, 255})}, 0x66},
      {"after the move identifier 0 carries no letters", {EnvelopeLetter(255, 0, 16), envelope, folder}, {}, 0},
      {"listen only: obeys, sends nothing", {envelope, folder, ModesLetter(255, 1, 2)}, {}, 0x66},
      {"silent: only letters", {envelope, folder, ModesLetter(255, 1, 1)}, {}, 0},
      {"freeze: still obeys and reports", {envelope, folder, ModesLetter(255, 2, 3)},
       {StdFrame(300, {0x66, 255})}, 0x66},
      {"reset clears the LEDs and obeys nothing",
       {envelope, folder, StdFrame(300, {0x11}), ModesLetter(255, 3, 3)}, {}, 0},
      {"run again after reset: the folders stay",
       {envelope, folder, ModesLetter(255, 3, 3), ModesLetter(255, 1, 3)}, {StdFrame(300, {0x66, 255})}, 0x66},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh modules and bus for each case, so no earlier letters or modes carry over.
    TVornModule a{EDemoBoard::Pic18C658, [] { return kRate; }};
    TVornModule b{EDemoBoard::Pic18C858, [] { return kRate; }};
    TTestNode host{kRate};
    TVirtualBus bus;
    for (ICanNode* node : std::initializer_list<ICanNode*>{&a, &b, &host}) bus.Attach(*node);
    // Module 0 addresses both modules: run and communicate, so the letters that follow are the
    // only difference between cases.
    bus.Send(host, ModesLetter(0, 1, 3));
    for (const TCanFrame& letter : c.letters) bus.Send(host, letter);
    host.Received.clear();
    // The probe: LEDs 0x66 on envelope 300, after which the 658's LEDs and any reports show what
    // the letters set up.
    bus.Send(host, StdFrame(300, {0x66}));
    // Ten milliseconds are enough for an LED answer; later periodic reports are not waited for.
    for (int ms = 1; ms <= 10; ++ms) bus.Advance(TClock::time_point{} + std::chrono::milliseconds(ms));
    EXPECT_EQ(host.Received, c.answers);
    EXPECT_EQ(a.Leds(), c.leds);
  }
}

}  // namespace
