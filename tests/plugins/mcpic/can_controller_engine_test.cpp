// The CAN controller's engine alone: the bit-timing search and the bytes it writes, the
// timing display, status decoding, counting and bus load on a manual clock, the commands each
// action posts and what bad input leaves unsent.
#include "plugins/mcpic/can_controller_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/scripted_dialogs.h"
#include "util/clock.h"

using namespace mcpic_can;
using namespace Cvmcpic_base;
using namespace std::chrono_literals;

namespace {

// What a port carried: board commands by type and first three data bytes, frames as records.
struct TSeen {
  // Stays -1 when the message is not a TMCPicDataMsg, which is how the frame entries are told
  // apart.
  int Type = -1;  // -1: a frame
  // Three bytes are enough for the bit-rate registers and for the on/off byte of the mode and bus
  // commands.
  std::array<uint8_t, 3> Data{};
  TCANMessage Frame;
  uint32_t TimeStamp = 0, Sequence = 0;
  uint8_t Channel = 0;
};

// Messages are held in the queue until Take dispatches them, so a test can also inspect what is
// still pending. Each message is copied into a TSeen and released at once, which keeps TearDown's
// live-count check balanced.
class TSink {
public:
  explicit TSink(TMessagePort& port) : FQueue(nullptr, 0) {
    FQueue.SetHandler([this](const TKFMessage* msg) {
      TSeen seen;
      if (const auto* d = msg->As<TMCPicDataMsg>()) {
        seen.Type = d->MsgType;
        std::copy(d->Data, d->Data + 3, seen.Data.begin());
      } else if (const auto* f = msg->As<TKFCanMessage>()) {
        seen.Frame = f->ToRecord();
        seen.TimeStamp = f->TimeStamp;
        seen.Sequence = f->Sequence;
        seen.Channel = f->Channel;
      }
      Seen.push_back(seen);
      msg->Release();
    });
    port.Connect(&FQueue);
  }
  // Dispatches first, then swaps the list out, so each call returns only what arrived since the
  // previous call.
  std::vector<TSeen> Take() {
    FQueue.DispatchMessages();
    std::vector<TSeen> all;
    all.swap(Seen);
    return all;
  }
  // Frames show up here as -1.
  std::vector<int> Types() {
    std::vector<int> types;
    for (const TSeen& s : Take()) types.push_back(s.Type);
    return types;
  }
  std::vector<TSeen> Seen;
  // Public so the poll test can read PendingCount before anything is dispatched.
  TMessageQueue FQueue;
};

// One fake serves as both the view and the settings. It keeps the last figures shown, and its 25
// MHz clock is the same one the bit-timing cases use.
class TView : public ICanControllerView, public ICanControllerSettings {
public:
  void ShowStatus(const TCanStatus& status) override { Status = status; }
  void ShowStatistics(const TStatisticsFigures& figures) override { Figures = figures; }
  void ShowTiming(const TTimingTexts& texts) override { Timing = texts; }
  uint32_t GetClockFrequency() const override { return Clock; }
  bool GetAvoidInitialization() const override { return AvoidInit; }

  TCanStatus Status;
  TStatisticsFigures Figures;
  TTimingTexts Timing;
  uint32_t Clock = 25000000;
  bool AvoidInit = false;
};

// Members are built in declaration order: the manual clock is installed before the engine exists,
// and both sinks are connected before the engine can post anything.
class TEngineTest : public ::testing::Test {
protected:
  void SetUp() override { FLive = TKFMessage::LiveCount(); }
  void TearDown() override {
    // The engine goes first; the sinks are drained afterwards, so every message it left queued is
    // handled and released before the live count is compared.
    FEngine.reset();
    FCommandSink.Take();
    FFrameSink.Take();
    EXPECT_EQ(TKFMessage::LiveCount(), FLive) << "every message is released";
  }

  // The controller's status after a reply saying it is on the bus.
  void BusOnReply() {
    // Both status bytes zero decode as normal mode on the bus (see DecodeCanStatus). The ASSERT
    // guards this precondition for the tests that depend on it.
    TMCPicDataMsg* reply = TMCPicDataMsg::Create(mcpReadErrorRegister);
    reply->Data[0] = 0;
    reply->Data[1] = 0;
    FEngine->RegisterMsgHandler(reply);
    ASSERT_TRUE(FEngine->Status().BusOn);
  }
  static TKFCanMessage* Frame(int32_t id, int32_t dlc, uint32_t flags = 0) {
    TKFCanMessage* frame = TKFCanMessage::Create();
    frame->Id = id;
    frame->Dlc = dlc;
    frame->Flags = flags;
    return frame;
  }

  // FClockScope is declared after FClock, so the clock exists before it is installed, and it stays
  // installed for the whole test.
  Utils::TManualClock FClock;
  Utils::TClockInstaller FClockScope{FClock};
  int64_t FLive = 0;
  TView FView;
  TMessagePort FCommands, FFrames;
  TSink FCommandSink{FCommands};
  TSink FFrameSink{FFrames};
  // The engine gets FCommands for board commands and FFrames for frames, and FView serves as both
  // its view and its settings.
  std::unique_ptr<TCanControllerEngine> FEngine =
      std::make_unique<TCanControllerEngine>(FCommands, FFrames, FView, FView);
};

}  // namespace

// The expected values fit q = clock / (2 × rate) and N = 1 + A + B + S quanta per bit, with the
// prescaler q / N. For 125k, q = 100, and N = 20 gives prescaler 5 with the point at (1 + 7 + 7) /
// 20 = 75 %. For 5k, q = 2500 needs a prescaler above 64. For 1M, q = 12.5 has no integer split.
TEST(BitTiming, SearchFindsTheNearestSamplingPointWithTheFirstOfEqualCandidates) {
  struct Case {
    const char* name;
    double rate, clock, point;
    std::optional<TBusParams> expected;  // BitRate, Prescaler, A, B, S
  };
  const Case cases[] = {
      {"125k at 75%: N=20 of 10, 20, 25", 125000, 25e6, 0.75, TBusParams{125000, 5, 7, 7, 5}},
      {"500k: only N=25, one split", 500000, 25e6, 0.75, TBusParams{500000, 1, 8, 8, 8}},
      // N=10 gives 80 % (S=2) and 70 % (S=3), equally far from 75 %: the first stays.
      {"250k tie keeps the first", 250000, 25e6, 0.75, TBusParams{250000, 5, 3, 4, 2}},
      {"83.333k: prescaler within 0.01", 83333, 25e6, 0.75, TBusParams{83333, 10, 5, 5, 4}},
      // q / N = 9.99992 passes as prescaler 10; cut down it would be 9, a rate 11 % too fast.
      {"83.334k: prescaler rounded", 83334, 25e6, 0.75, TBusParams{83333, 10, 5, 5, 4}},
      {"1M: no integer prescaler", 1000000, 25e6, 0.75, std::nullopt},
      {"too slow: prescaler above 64", 5000, 25e6, 0.75, std::nullopt},
      {"zero rate", 0, 25e6, 0.75, std::nullopt},
      {"negative rate", -125000, 25e6, 0.75, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TBusParams> found = FindBusParams(c.rate, c.clock, c.point);
    // Checked first, so the dereferences below only run when both sides hold a value.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (!found) continue;
    EXPECT_EQ(found->BitRate, c.expected->BitRate);
    EXPECT_EQ(found->Prescaler, c.expected->Prescaler);
    EXPECT_EQ(found->A, c.expected->A);
    EXPECT_EQ(found->B, c.expected->B);
    EXPECT_EQ(found->S, c.expected->S);
  }
}

// The bytes trace as follows. Byte 0 is (SJW − 1) << 6 | (prescaler − 1): for 125k, 0x40 | 4 =
// 0x44. Byte 1 is 0x80 | (B − 1) << 3 | (A − 1): 0x80 | 0x30 | 6 = 0xB6. Byte 2 is S − 1 = 4. The
// display's S1 is A + B + 1 and Q is S1 + S2: 15 + 5 = 20.
TEST(BitTiming, RegistersAndDisplayAgreeWithTheRequest) {
  struct Case {
    const char* name;
    TBusParams params;
    uint32_t sjw;
    std::array<uint8_t, 3> registers;
    const char* timing;
  };
  const Case cases[] = {
      // Phase segment 1 holds B, phase segment 2 holds S: 75 % asked, 75 % written and shown.
      {"125k 75%", {125000, 5, 7, 7, 5}, 2, {0x44, 0xB6, 0x04}, "Q=20, S1=15, S2=5, SP=75.0%, SJW=2"},
      {"500k 68%", {500000, 1, 8, 8, 8}, 4, {0xC0, 0xBF, 0x07}, "Q=25, S1=17, S2=8, SP=68.0%, SJW=4"},
      {"83.333k 73%", {83333, 10, 5, 5, 4}, 1, {0x09, 0xA4, 0x03}, "Q=15, S1=11, S2=4, SP=73.3%, SJW=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BitRateRegisters(c.params, c.sjw), c.registers);
    const TTimingTexts texts =
        TimingTexts({c.params.BitRate, c.params.A + c.params.B, c.params.S, c.sjw});
    EXPECT_EQ(texts.Timing, c.timing);
  }
  // An empty timing still shows a full set of texts: 125 kbit/s, Q = 8 with S1 = 5 and S2 = 3, so
  // SP = 5 / 8 = 62.5 %.
  const TTimingTexts defaults = TimingTexts({});
  EXPECT_EQ(defaults.Timing, "Q=8, S1=5, S2=3, SP=62.5%, SJW=1");
  EXPECT_EQ(defaults.Speed, "125.000 kbit/s");
  EXPECT_EQ(defaults.SpeedItem, "125.000");
  EXPECT_EQ(defaults.SamplingPoint, "62.5");
  EXPECT_EQ(TimingTexts({83333, 4, 3, 1}).Speed, "83.333 kbit/s");
  // S1 = -1 + 1 = 0 and S2 = 0 give Q = 0. SP shows 0.0 instead of a division by zero.
  EXPECT_EQ(TimingTexts({0, -1, 0, 1}).Timing, "Q=0, S1=0, S2=0, SP=0.0%, SJW=1") << "damaged values";
}

TEST(BusState, DecodesComstatOnlyInNormalMode) {
  struct Case {
    const char* name;
    uint8_t comstat, canstat;
    TCanStatus status;
  };
  const Case cases[] = {
      {"normal, no errors", 0x00, 0x00, {true, false, false}},
      {"configuration mode hides every error", 0xFF, 0x80, {false, false, false}},
      {"listen-only mode", 0x00, 0x60, {false, false, false}},
      {"bus off", 0x20, 0x00, {false, false, false}},
      {"receive warning", 0x02, 0x00, {true, true, false}},
      {"transmit warning", 0x04, 0x0E, {true, true, false}},
      {"warning flag bit 0 alone is not shown", 0x01, 0x00, {true, false, false}},
      {"receive passive", 0x08, 0x00, {true, false, true}},
      {"transmit passive and bus off", 0x30, 0x00, {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeCanStatus(c.comstat, c.canstat), c.status);
  }
}

// Item 3 of the table carries SJW 2, which overrides the request's SJW 1. The bit rate is written
// between init mode on (1) and init mode off (0). The stored timing keeps A + B = 14, and no
// dialog is shown.
TEST_F(TEngineTest, ApplyWritesTheTimingInConfigurationModeAndShowsIt) {
  CvTest::TScriptedDialogs dialogs;
  ASSERT_TRUE(FEngine->Apply({"125.000", 3, "75", 1}));
  const std::vector<TSeen> seen = FCommandSink.Take();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].Type, mcpInitMode);
  EXPECT_EQ(seen[0].Data[0], 1);
  EXPECT_EQ(seen[1].Type, mcpWriteBitRate);
  EXPECT_EQ(seen[1].Data, (std::array<uint8_t, 3>{0x44, 0xB6, 0x04})) << "the table entry's SJW 2";
  EXPECT_EQ(seen[2].Type, mcpInitMode);
  EXPECT_EQ(seen[2].Data[0], 0);
  EXPECT_EQ(FEngine->Timing(), (TBitTiming{125000, 14, 5, 2}));
  EXPECT_EQ(FView.Timing.Timing, "Q=20, S1=15, S2=5, SP=75.0%, SJW=2");
  EXPECT_EQ(FView.Timing.Speed, "125.000 kbit/s");
  EXPECT_EQ(FView.Timing.SamplingPoint, "75.0");
  EXPECT_TRUE(dialogs.Requests().empty());

  // Typed text: the rate in kbit/s and the SJW of the edit.
  ASSERT_TRUE(FEngine->Apply({" 500 ", std::nullopt, "75", 3}));
  const std::vector<TSeen> typed = FCommandSink.Take();
  ASSERT_EQ(typed.size(), 3u);
  EXPECT_EQ(typed[1].Data, (std::array<uint8_t, 3>{0x80, 0xBF, 0x07}));
  EXPECT_EQ(FView.Timing.Timing, "Q=25, S1=17, S2=8, SP=68.0%, SJW=3");
}

TEST_F(TEngineTest, BadRequestsAreRefusedWithATextAndSendNothing) {
  struct Case {
    const char* name;
    TBusRequest request;
    const char* text;
  };
  // The parse errors quote the text as typed, so "75%" fails on its percent sign. 1000 kbit/s is
  // the 1M case that has no integer prescaler.
  const Case cases[] = {
      {"speed no number", {"fast", std::nullopt, "75", 1}, "'fast' is not a valid floating point value"},
      {"empty speed", {"", std::nullopt, "75", 1}, "'' is not a valid floating point value"},
      {"sampling point no number", {"125", std::nullopt, "75%", 1}, "'75%' is not a valid floating point value"},
      {"no candidate", {"1000", std::nullopt, "75", 1}, "I can't use that bit rate."},
      {"negative rate", {"-125", std::nullopt, "75", 1}, "I can't use that bit rate."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dialog script for each case, so the texts counted belong to this case only.
    CvTest::TScriptedDialogs dialogs;
    dialogs.Answer(Utils::mrOk);
    EXPECT_FALSE(FEngine->Apply(c.request));
    ASSERT_EQ(dialogs.Texts().size(), 1u);
    // Only the start of the text is compared, so more wording after it still passes.
    EXPECT_EQ(dialogs.Texts()[0].substr(0, std::string(c.text).size()), c.text);
    EXPECT_TRUE(FCommandSink.Take().empty());
    EXPECT_EQ(FEngine->Timing(), TBitTiming{});
  }
}

// With the bus on, Apply asks first. No leaves nothing sent and the bus on. Yes sends bus off
// (Data[0] 0) before the usual three timing commands, four in all.
TEST_F(TEngineTest, ApplyOnTheBusAsksFirstAndGoesOffOnlyWhenTold) {
  BusOnReply();
  {
    CvTest::TScriptedDialogs dialogs;
    dialogs.Answer(Utils::mrNo);
    EXPECT_FALSE(FEngine->Apply({"125", std::nullopt, "75", 1}));
    ASSERT_EQ(dialogs.Texts().size(), 1u);
    EXPECT_EQ(dialogs.Texts()[0],
              "The CAN controller must be off-bus in order to change the bus speed.  Go off-bus now?");
    EXPECT_TRUE(FCommandSink.Take().empty());
    EXPECT_TRUE(FEngine->Status().BusOn);
  }
  CvTest::TScriptedDialogs dialogs;
  dialogs.Answer(Utils::mrYes);
  EXPECT_TRUE(FEngine->Apply({"125", std::nullopt, "75", 1}));
  const std::vector<TSeen> seen = FCommandSink.Take();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].Type, mcpBusOn);
  EXPECT_EQ(seen[0].Data[0], 0);
  EXPECT_EQ(seen[1].Type, mcpInitMode);
  EXPECT_FALSE(FEngine->Status().BusOn);
  EXPECT_FALSE(FView.Status.BusOn);
}

// GoOnBus sends the timing commands before BusOn and clears the counters, so the frame counted
// just before reads as 0 afterwards.
TEST_F(TEngineTest, BusOnAppliesUnlessInitialisationIsAvoidedAndClearsTheCounters) {
  CvTest::TScriptedDialogs dialogs;
  FEngine->RegisterMsgHandler(Frame(0x100, 8));
  FEngine->GoOnBus({"125.000", std::nullopt, "75", 1});
  EXPECT_EQ(FCommandSink.Types(), (std::vector<int>{mcpInitMode, mcpWriteBitRate, mcpInitMode, mcpBusOn}));
  EXPECT_EQ(FEngine->Statistics().RxCount(), 0u);
  EXPECT_EQ(FView.Figures.RxCount, 0u);

  FView.AvoidInit = true;
  // With AvoidInit set the request is not parsed at all; "not read" would otherwise raise a
  // dialog. Only BusOn is sent.
  FEngine->GoOnBus({"not read", std::nullopt, "", 1});
  EXPECT_EQ(FCommandSink.Types(), (std::vector<int>{mcpBusOn}));
  FEngine->GoOffBus();
  const std::vector<TSeen> off = FCommandSink.Take();
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].Data[0], 0);

  // A bit rate that cannot be set keeps the controller off the bus.
  FView.AvoidInit = false;
  // The error dialog is answered with Ok, and not even BusOn follows.
  dialogs.Answer(Utils::mrOk);
  FEngine->GoOnBus({"1000", std::nullopt, "75", 1});
  EXPECT_TRUE(FCommandSink.Take().empty());
}

// Both reads are posted in one poll. While those two are still pending, further polls post
// nothing, so PendingCount stays at 2.
TEST_F(TEngineTest, PollsReadFramesThenErrorsAndNeverPileUpBehindABusyBoardLink) {
  FEngine->Poll();
  EXPECT_EQ(FCommandSink.Types(), (std::vector<int>{mcpReadCanMessages, mcpReadErrorRegister}));
  // The board link has not taken the last poll yet: no further polls queue up behind it.
  for (int i = 0; i < 5; ++i) FEngine->Poll();
  EXPECT_EQ(FCommandSink.FQueue.PendingCount(), 2u);
  EXPECT_EQ(FCommandSink.Types().size(), 2u);
}

// Each published frame gets sequence numbers from 0 in arrival order, channel 1, and a time in
// milliseconds since PackageStartTime. The mcpReadBuffer message is not published.
TEST_F(TEngineTest, ReceivedFramesAreCountedStampedAndPublished) {
  FClock.Advance(1234ms);
  const uint32_t start = PackageStartTime();
  FEngine->RegisterMsgHandler(Frame(0x123, 8));
  FEngine->RegisterMsgHandler(Frame(0x1ABCDEF, 0, kfExtended | kfRemote));
  FEngine->RegisterMsgHandler(Frame(0x200, 2, kfTransmitted));
  FEngine->RegisterMsgHandler(Frame(0x300, 8, kfHwOverrun));
  TMCPicDataMsg* other = TMCPicDataMsg::Create(mcpReadBuffer);
  FEngine->RegisterMsgHandler(other);
  const std::vector<TSeen> frames = FFrameSink.Take();
  ASSERT_EQ(frames.size(), 4u);
  for (uint32_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].Sequence, i);
    EXPECT_EQ(frames[i].Channel, 1);
    EXPECT_EQ(frames[i].TimeStamp, MillisecondClock() - start);
  }
  EXPECT_EQ(frames[0].Frame.Id, 0x123);
  EXPECT_EQ(frames[1].Frame.Flags, kfExtended | kfRemote);
  // The transmitted frame counts as Tx, not Rx. The overrun frame counts both as Rx and as an
  // overrun.
  EXPECT_EQ(FEngine->Statistics().RxCount(), 3u);
  EXPECT_EQ(FEngine->Statistics().TxCount(), 1u);
  EXPECT_EQ(FEngine->Statistics().OverrunCount(), 1u);
  // 135 + 47 (remote: 8 × length + 47) + 75 + 135.
  EXPECT_EQ(FEngine->Statistics().Bits(), 392);
}

// The frame goes to the board with no flags and comes back on the frame port marked transmitted.
// The data message handed to CanMsgHandler is not sent.
TEST_F(TEngineTest, FramesToSendGoToTheBoardAndAreSeenAsSent) {
  TKFCanMessage* frame = Frame(0x321, 4);
  frame->Data = {1, 2, 3, 4};
  FEngine->CanMsgHandler(frame);
  FEngine->CanMsgHandler(TMCPicDataMsg::Create(mcpBusOn));
  const std::vector<TSeen> sent = FCommandSink.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Frame.Id, 0x321);
  EXPECT_EQ(sent[0].Frame.Flags, 0u);
  const std::vector<TSeen> seen = FFrameSink.Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Frame.Flags, kfTransmitted);
  EXPECT_EQ(seen[0].Frame.Data[3], 4);
  EXPECT_EQ(FEngine->Statistics().TxCount(), 1u);
  EXPECT_EQ(FEngine->Statistics().Bits(), 95);
}

// Load is bits / (rate × seconds), rounded and capped at 100. For 463 × 135 = 62505 bits at 125k
// over 1 s, that is 50.004 %, shown as 50. 0 ms counts as 0.1 s: 1350 / 12500 = 10.8 %, shown as
// 11, and 10 frames make 100 per second. A bit rate of 0 gives 0 instead of dividing by zero.
TEST_F(TEngineTest, StatisticsGiveRatesAndALoadThatNeverPassesAHundred) {
  struct Case {
    const char* name;
    uint32_t bitRate;
    int frames;  // 8-byte data frames of 135 bits
    Utils::milliseconds elapsed;
    int32_t load;
    uint32_t perSecond;
  };
  const Case cases[] = {
      {"half of 125k in a second", 125000, 463, 1000ms, 50, 463},
      {"more than the bus carries", 125000, 2000, 1000ms, 100, 2000},
      {"half a second", 500000, 100, 500ms, 5, 200},
      {"no time passed counts as 100 ms", 125000, 10, 0ms, 11, 100},
      {"bit rate 0 from a damaged project", 0, 10, 1000ms, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FEngine->SetTiming({c.bitRate, 4, 3, 1});
    FEngine->ClearCounters();
    for (int i = 0; i < c.frames; ++i) FEngine->RegisterMsgHandler(Frame(0x10, 8));
    FClock.Advance(c.elapsed);
    FEngine->UpdateDisplay();
    EXPECT_EQ(FView.Figures.Load, c.load);
    EXPECT_EQ(FView.Figures.RxPerSecond, c.perSecond);
    EXPECT_EQ(FView.Figures.RxCount, static_cast<uint32_t>(c.frames));
    // Each update resets the bit total, while RxCount keeps counting from ClearCounters.
    EXPECT_EQ(FEngine->Statistics().Bits(), 0);
    // Drained so that the published frames are released before the next case.
    FFrameSink.Take();
  }
  // The next interval counts only what came since.
  FClock.Advance(1000ms);
  FEngine->UpdateDisplay();
  EXPECT_EQ(FView.Figures.RxPerSecond, 0u);
  EXPECT_FALSE(FView.Figures.Overrun);
  FEngine->RegisterMsgHandler(Frame(0x10, 8, kfSwOverrun));
  FEngine->UpdateDisplay();
  EXPECT_TRUE(FView.Figures.Overrun);
}
