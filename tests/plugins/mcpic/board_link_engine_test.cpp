// The board link's engine without a window or a display: each command's driver calls while no
// board is connected, the reset wait on the clock seam with the commands that wait for it, and
// the register files' answers. The window tests cover the connected board.
#include "plugins/mcpic/board_link_engine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/kernel/core/message_queue.h"
#include "plugins/mcpic/register_image_file.h"
#include "tests/plugins/mcpic/fake_driver.h"
#include "tests/support/test_environment.h"
#include "util/clock.h"

using namespace Cvmcpic_base;
using namespace mcpic_mainwin;
using namespace std::chrono_literals;
using CvTest::Fake;

namespace {

using TCalls = std::vector<std::string>;

class TRecordingView : public IBoardLinkView, public IBoardSettings {
public:
  void ShowPort(const std::string& text) override { Shown.push_back("port " + text); }
  void ShowConnection(const std::string& text, TBoardLamp lamp) override {
    Shown.push_back(text + (lamp == TBoardLamp::Green ? " (green)" : " (red)"));
  }
  void ShowChipStatus(const std::string& text) override { Shown.push_back("chip " + text); }
  void AppendSerialText(const std::string& text) override { Shown.push_back("text " + text); }
  void ShowBusy(bool busy) override { Shown.push_back(busy ? "busy" : "ready"); }

  uint32_t GetPort() const override { return Port; }
  void SetPort(uint32_t port) override { Port = port; }
  uint32_t GetSerialBaudRateExp() const override { return BaudRateExp; }
  void SetSerialBaudRateExp(uint32_t code) override { BaudRateExp = code; }
  bool GetAvoidInitialization() const override { return false; }
  bool GetCanInitExit() const override { return false; }

  std::vector<std::string> Shown;
  uint32_t Port = 0;
  uint32_t BaudRateExp = 10;
};

class TBoardLinkEngineTest : public CvTest::TTempEnvironment {
protected:
  void SetUp() override {
    Fake() = CvTest::TFakeDriver{};
    FLive = TKFMessage::LiveCount();
    FReplyQueue.SetHandler([this](const TKFMessage* msg) {
      ++FReplies;
      msg->Release();
    });
    FReplyPort.Connect(&FReplyQueue);
    FEngine = std::make_unique<TBoardLinkEngine>(CvTest::FakeDriverCalls(), FReplyPort, FSetupPort, FView, FView);
  }
  void TearDown() override {
    FEngine.reset();
    DispatchPendingQueues();
    EXPECT_EQ(TKFMessage::LiveCount(), FLive) << "every message is released";
  }

  void Send(TMCPicMessageType type, void (*fill)(TMCPicDataMsg&) = nullptr) {
    TMCPicDataMsg* msg = TMCPicDataMsg::Create(type);
    if (fill != nullptr) fill(*msg);
    FEngine->MsgHandler(msg);
    DispatchPendingQueues();
  }

  Utils::TManualClock FClock;
  Utils::TClockInstaller FClockScope{FClock};
  TRecordingView FView;
  TMessagePort FReplyPort, FSetupPort;
  TMessageQueue FReplyQueue{nullptr};
  int FReplies = 0;
  int64_t FLive = 0;
  std::unique_ptr<TBoardLinkEngine> FEngine;
};

// Without a board, commands that only read for a reply or a broadcast touch nothing, and the
// writes still reach the driver exactly as when connected.
TEST_F(TBoardLinkEngineTest, EachCommandWhileNoBoardIsConnected) {
  const struct {
    const char* name;
    TMCPicMessageType type;
    void (*fill)(TMCPicDataMsg&);
    TCalls calls;
    int replies;
  } cases[] = {
      {"read all", mcpReadAllRegisters, nullptr, {}, 0},
      {"write all: no broadcast after the writes", mcpWriteAllRegisters,
       [](TMCPicDataMsg& m) { m.Data[120] = 0x5A; m.Mask.Include(120); }, {"Write(164,1:5A)", "Read(110,1)"}, 0},
      {"read buffer answers anyway", mcpReadBuffer, [](TMCPicDataMsg& m) { m.Address = 32; }, {"Read(32,16)"}, 1},
      {"write buffer", mcpWriteBuffer, [](TMCPicDataMsg& m) { m.Address = 80; m.Buffer[0] = 8; },
       {"Write(81,13:00000000000000000000000000)", "Write(80,1:08)"}, 0},
      {"init mode", mcpInitMode, [](TMCPicDataMsg& m) { m.Data[0] = 1; }, {"Read(111,1)", "Write(111,1:80)"}, 0},
      {"bit rate", mcpWriteBitRate, [](TMCPicDataMsg& m) { m.Data[2] = 3; },
       {"Write(112,1:00)", "Write(113,1:00)", "Write(114,1:03)"}, 0},
      {"reset", mcpResetBoard, nullptr, {"SetSerialPort(0,10)", "ResetBoard", "InitBoard", "CheckSerialPort"}, 0},
      {"filters", mcpWriteFilters, nullptr,
       {"Write(0,12:000000000000000000000000)", "Write(12,12:000000000000000000000000)",
        "Write(24,8:0000000000000000)"}, 0},
      {"poll", mcpReadCanMessages, nullptr, {}, 0},
      {"bus on", mcpBusOn, [](TMCPicDataMsg& m) { m.Data[0] = 1; }, {"Read(111,1)", "Write(111,1:00)", "BusOn"}, 0},
      {"clear overrun", mcpClearOverrun, [](TMCPicDataMsg& m) { m.Data[1] = 1; },
       {"Read(116,1)", "Write(116,1:00)"}, 0},
      {"error register", mcpReadErrorRegister, nullptr, {}, 0},
      {"com port", mcpInitComPort, [](TMCPicDataMsg& m) { m.Port = 2; m.BaudRateExp = 8; },
       {"SetSerialPort(2,10)", "CheckSerialPort", "CheckSerialPort"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fake().CheckResult = 1;
    FEngine->UpdateConnectStatus();
    ASSERT_FALSE(FEngine->Connected());
    Fake().ClearCalls();
    FReplies = 0;
    Send(c.type, c.fill);
    FClock.Advance(Utils::milliseconds(TBoardLinkEngine::kResetWaitMs));
    DispatchPendingQueues();
    EXPECT_EQ(Fake().BoardCalls(), c.calls);
    EXPECT_EQ(FReplies, c.replies);
    EXPECT_FALSE(FEngine->Busy());
  }
}

// A buffer write from a window carries all 16 bytes of the block, but only the buffer's
// registers CON to D7 reach the board, the control register last. Bytes 14 and 15 are the
// controller's status mirror, in receive buffer 0's block CANSTAT and CANCON themselves: a
// window that sends zeros there (its map has no such rows) must not switch the controller to
// normal mode.
TEST_F(TBoardLinkEngineTest, BufferWritesNeverReachTheStatusMirror) {
  const struct {
    const char* name;
    int32_t address;
  } cases[] = {
      {"RXB0, whose block ends with CANSTAT and CANCON", 0x60},
      {"RXB1", 0x50},
      {"TXB0", 0x40},
      {"TXB1", 0x30},
      {"TXB2", 0x20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fake().Registers.fill(0);
    Fake().Registers[c.address + 14] = 0x40;
    Fake().Registers[c.address + 15] = 0x47;
    Fake().ClearCalls();
    TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpWriteBuffer);
    msg->Address = c.address;
    for (int i = 0; i < 14; ++i) msg->Buffer[i] = static_cast<uint8_t>(0xD0 + i);
    msg->Buffer[14] = 0x00;
    msg->Buffer[15] = 0x00;
    FEngine->MsgHandler(msg);
    EXPECT_EQ(Fake().BoardCalls(), (TCalls{"Write(" + std::to_string(c.address + 1) + ",13:D1D2D3D4D5D6D7D8D9DADBDCDD)",
                                           "Write(" + std::to_string(c.address) + ",1:D0)"}));
    EXPECT_EQ(Fake().Registers[c.address + 14], 0x40);
    EXPECT_EQ(Fake().Registers[c.address + 15], 0x47);
  }
}

// The reset wait runs on the clock; commands and a hold for a file operation that overlap it
// keep the board busy until both are over, and the window hears of it once each way.
TEST_F(TBoardLinkEngineTest, ResetWaitAndHoldsKeepCommandsInOrder) {
  Fake().Registers[110] = 0x80;
  FEngine->UpdateConnectStatus();
  FView.Shown.clear();
  FEngine->ResetBoard();
  FEngine->BeginBoardWork();
  Send(mcpReadErrorRegister);
  Send(mcpWriteBitRate);
  FEngine->ResetBoardButton();
  FEngine->SerialTextTimerTick();
  Fake().ClearCalls();

  FClock.Advance(249ms);
  EXPECT_TRUE(Fake().Calls.empty()) << "the board gets its full time";
  FClock.Advance(1ms);
  EXPECT_EQ(Fake().BoardCalls().front(), "InitBoard");
  EXPECT_TRUE(FEngine->Busy()) << "the file operation still holds the board";
  const size_t afterReset = Fake().BoardCalls().size();

  FEngine->EndBoardWork();
  FEngine->EndBoardWork();  // one too many: ignored
  const TCalls calls = Fake().BoardCalls();
  EXPECT_EQ(TCalls(calls.begin() + static_cast<long>(afterReset), calls.end()),
            (TCalls{"Read(116,1)", "Read(110,1)", "Write(112,1:00)", "Write(113,1:00)", "Write(114,1:00)"}));
  EXPECT_EQ(std::count(FView.Shown.begin(), FView.Shown.end(), "busy"), 1);
  EXPECT_EQ(std::count(FView.Shown.begin(), FView.Shown.end(), "ready"), 1);
  EXPECT_EQ(FView.Shown.back(), "ready");

  // An engine that goes during the wait leaves nothing behind on the clock.
  FEngine->ResetBoard();
  Send(mcpReadAllRegisters);
  FEngine.reset();
  EXPECT_EQ(FClock.PendingCount(), 0u);
}

// A board that stops answering, or whose device goes away: the command that meets it costs the
// one driver call that gets no answer, the loss shows at once, and no command after it asks the
// board again (each would wait the driver's whole bound) until the board is reset.
TEST_F(TBoardLinkEngineTest, SilentBoardIsLostAtItsFirstUnansweredCall) {
  const auto bitRate = [](TMCPicDataMsg& m) { m.Data[0] = 3; };
  const auto busOn = [](TMCPicDataMsg& m) { m.Data[0] = 1; };
  const auto buffer = [](TMCPicDataMsg& m) { m.Address = 32; };
  const auto writeAll = [](TMCPicDataMsg& m) {
    m.Data[120] = 0x5A;
    m.Mask.Include(120);
  };
  const struct {
    const char* name;
    TMCPicMessageType type;
    void (*fill)(TMCPicDataMsg&);
    int32_t dead;        // what the calls that wait for the board answer
    int32_t checkAfter;  // the port check once the call failed: -6 when the device went away
    std::string call;    // the one call that reaches the driver
    const char* shown;
    int replies;
  } cases[] = {
      {"poll", mcpReadCanMessages, nullptr, -7, 0, "CanReqRead(0)", "Eval Board Not Found.", 0},
      {"poll, device gone during the call", mcpReadCanMessages, nullptr, -7, -6, "CanReqRead(0)", "No COM Port Present",
       0},
      {"poll, device found gone before", mcpReadCanMessages, nullptr, -6, -6, "CanReqRead(0)", "No COM Port Present",
       0},
      {"error register: no zeros to read as bus on", mcpReadErrorRegister, nullptr, -7, 0, "Read(116,1)",
       "Eval Board Not Found.", 0},
      {"read all: no image of zeros", mcpReadAllRegisters, nullptr, -7, 0, "Read(0,16)", "Eval Board Not Found.", 0},
      {"read buffer answers as a failed read does", mcpReadBuffer, buffer, -7, 0, "Read(32,16)",
       "Eval Board Not Found.", 1},
      {"write all", mcpWriteAllRegisters, writeAll, -7, 0, "Write(164,1:5A)", "Eval Board Not Found.", 0},
      {"bus on", mcpBusOn, busOn, -7, 0, "Read(111,1)", "Eval Board Not Found.", 0},
      {"bit rate", mcpWriteBitRate, bitRate, -7, 0, "Write(112,1:03)", "Eval Board Not Found.", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fake() = CvTest::TFakeDriver{};
    Fake().Registers[110] = 0x80;
    FEngine->UpdateConnectStatus();
    ASSERT_TRUE(FEngine->Connected());
    Fake().DeadResult = c.dead;
    Fake().ClearCalls();
    FView.Shown.clear();
    FReplies = 0;
    // The device check after the failed call sees what the driver found.
    Fake().CheckResult = c.checkAfter;
    Send(c.type, c.fill);
    EXPECT_EQ(Fake().BoardCalls(), (TCalls{c.call, "CheckSerialPort"}));
    EXPECT_FALSE(FEngine->Connected());
    EXPECT_TRUE(FEngine->BoardLost());
    ASSERT_FALSE(FView.Shown.empty());
    EXPECT_EQ(FView.Shown.front(), std::string(c.shown) + " (red)") << "shown at once";
    EXPECT_EQ(std::count(FView.Shown.begin(), FView.Shown.end(), "chip "), std::ssize(FView.Shown) - 1)
        << "and the chip mode cleared";
    EXPECT_EQ(FReplies, c.replies);

    Fake().ClearCalls();
    for (const auto& other : cases) Send(other.type, other.fill);
    EXPECT_EQ(FEngine->SaveRegisters(TempDir() + "/regs.hex"),
              std::optional<std::string>("The registers could not be read from the board (driver result -7)."));
    EXPECT_TRUE(Fake().BoardCalls().empty()) << "the lost board is not asked again";
  }

  // A reset of a board that is still silent: the reset and the connection check after the wait
  // each meet the silence once, the initialisation between them never reaches the driver.
  Fake().DeadResult = -7;
  Fake().CheckResult = 0;
  Fake().ClearCalls();
  FEngine->ResetBoardButton();
  FClock.Advance(Utils::milliseconds(TBoardLinkEngine::kResetWaitMs));
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"SetSerialPort(0,10)", "ResetBoard", "CheckSerialPort", "CheckSerialPort",
                                         "Read(110,1)", "CheckSerialPort"}));
  EXPECT_FALSE(FEngine->Connected());

  // Once the board answers, a reset connects it and the windows get its registers.
  Fake().DeadResult = 0;
  FReplies = 0;
  FEngine->ResetBoardButton();
  FClock.Advance(Utils::milliseconds(TBoardLinkEngine::kResetWaitMs));
  DispatchPendingQueues();
  EXPECT_TRUE(FEngine->Connected());
  EXPECT_FALSE(FEngine->BoardLost());
  EXPECT_NE(std::find(FView.Shown.begin(), FView.Shown.end(), "Connected. (green)"), FView.Shown.end());
  EXPECT_EQ(FReplies, 1) << "one register image after the reconnection";
}

// A window polling on its timer while a file dialog holds the board for minutes: one poll of
// each type waits, not one per tick, and the other commands keep their place.
TEST_F(TBoardLinkEngineTest, PollsWaitingForTheBoardDoNotPileUp) {
  Fake().Registers[110] = 0x80;
  FEngine->UpdateConnectStatus();
  ASSERT_TRUE(FEngine->Connected());
  FEngine->BeginBoardWork();
  const int64_t live = TKFMessage::LiveCount();
  for (int tick = 0; tick < 1000; ++tick) {
    Send(mcpReadCanMessages);
    Send(mcpReadErrorRegister);
    if (tick == 500) Send(mcpWriteBitRate);
  }
  EXPECT_EQ(TKFMessage::LiveCount(), live + 3) << "two polls and the write wait, the rest are released";

  Fake().ClearCalls();
  FReplies = 0;
  FEngine->EndBoardWork();
  DispatchPendingQueues();
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"CanReqRead(0)", "Read(116,1)", "Read(110,1)", "Write(112,1:00)",
                                         "Write(113,1:00)", "Write(114,1:00)"}));
  EXPECT_EQ(FReplies, 1) << "one error-register reply";
}

// More frames at once than the board has transmit buffers: those it refuses wait and go, in
// order, at the next poll, before that poll reads the receive buffers.
TEST_F(TBoardLinkEngineTest, FramesTheBoardCannotTakeYetWaitForTheNextPoll) {
  Fake().Registers[110] = 0x80;
  FEngine->UpdateConnectStatus();
  ASSERT_TRUE(FEngine->Connected());
  Fake().ClearCalls();
  Fake().CanWriteResults = {0, -2, -2, 0, 0};
  for (int32_t id : {1, 2, 3}) {
    TKFCanMessage* frame = TKFCanMessage::Create();
    frame->Id = id;
    FEngine->MsgHandler(frame);
  }
  EXPECT_EQ(FEngine->WaitingFrames(), 2u);
  const std::string zeros = ":0000000000000000)";
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"CanWrite(0,1,0,0" + zeros, "CanWrite(0,2,0,0" + zeros,
                                         "CanWrite(0,2,0,0" + zeros}))
      << "a refused frame keeps the newer ones back";
  Fake().ClearCalls();
  Send(mcpReadCanMessages);
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"CanWrite(0,2,0,0" + zeros, "CanWrite(0,3,0,0" + zeros, "CanReqRead(0)"}));
  EXPECT_EQ(FEngine->WaitingFrames(), 0u);
}

// A poll whose answer is slow in coming lets the event loop run: it goes on with the same call
// kPollResumeMs later, commands that come meanwhile wait behind it in their order, and what the
// board answers is posted once. A frame to send that waits does the same; a reset ends a poll
// that is still open, and the commands behind it run after the reset.
TEST_F(TBoardLinkEngineTest, SlowPollLetsTheEventLoopRun) {
  const auto bitRate = [](TMCPicDataMsg& m) { m.Data[0] = 3; };
  const TCalls bitRateWrites{"Write(112,1:03)", "Write(113,1:00)", "Write(114,1:00)"};
  Fake().Registers[110] = 0x80;
  FEngine->UpdateConnectStatus();
  ASSERT_TRUE(FEngine->Connected());
  Fake().ClearCalls();
  FReplies = 0;
  Fake().ReqReadResults = {-8, -8, 0};
  Send(mcpReadCanMessages);
  Send(mcpWriteBitRate, bitRate);
  Send(mcpReadCanMessages);
  EXPECT_TRUE(FEngine->PollOpen());
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"CanReqRead(0)"})) << "the commands behind the poll wait";
  EXPECT_EQ(Fake().WaitLimit, 0) << "the wait limit holds for the poll's own calls only";
  FClock.Advance(Utils::milliseconds(TBoardLinkEngine::kPollResumeMs));
  EXPECT_EQ(Fake().BoardCalls().size(), 2u);
  FClock.Advance(Utils::milliseconds(TBoardLinkEngine::kPollResumeMs));
  DispatchPendingQueues();
  TCalls expected{"CanReqRead(0)", "CanReqRead(0)", "CanReqRead(0)", "CanReqRead(1)"};
  expected.insert(expected.end(), bitRateWrites.begin(), bitRateWrites.end());
  expected.push_back("CanReqRead(0)");
  EXPECT_EQ(Fake().BoardCalls(), expected);
  EXPECT_EQ(FReplies, 1) << "the frame, once";
  EXPECT_FALSE(FEngine->PollOpen());

  // A frame whose hand-over waits is offered again as it was, not twice over.
  Fake().ClearCalls();
  Fake().CanWriteResults = {-8, 0};
  TKFCanMessage* frame = TKFCanMessage::Create();
  frame->Id = 7;
  FEngine->MsgHandler(frame);
  FClock.Advance(Utils::milliseconds(TBoardLinkEngine::kPollResumeMs));
  const std::string write = "CanWrite(0,7,0,0:0000000000000000)";
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{write, write}));
  EXPECT_EQ(FEngine->WaitingFrames(), 0u);

  Fake().ClearCalls();
  Fake().ReqReadResults = {-8};
  Send(mcpReadCanMessages);
  Send(mcpWriteBitRate, bitRate);
  FEngine->ResetBoardButton();
  EXPECT_FALSE(FEngine->PollOpen());
  FClock.Advance(Utils::milliseconds(TBoardLinkEngine::kResetWaitMs));
  const TCalls calls = Fake().BoardCalls();
  const auto reset = std::find(calls.begin(), calls.end(), "ResetBoard");
  ASSERT_NE(reset, calls.end());
  EXPECT_EQ(std::count(calls.begin(), reset, "CanReqRead(0)"), 1) << "the open poll is not taken up again";
  EXPECT_NE(std::search(reset, calls.end(), bitRateWrites.begin(), bitRateWrites.end()), calls.end())
      << "the command behind the poll runs after the reset";
}

// A clock that moves only when a driver call takes time, and runs its callbacks only when the
// test lets the event loop have its turn.
class TSteppedClock : public Utils::IClock {
public:
  Utils::TClockTime Now() const noexcept override { return FNow; }
  Utils::TClockTimer RunAfter(Utils::milliseconds delay, std::function<void()> callback) override {
    return FQueue.Add(FNow + std::max(delay, Utils::milliseconds(0)), std::move(callback));
  }
  void Wait(Utils::milliseconds duration) override { FNow += duration; }
  // The event loop's turn between two of its events.
  // Callbacks scheduled meanwhile wait for the next turn, as a zero-delay timer started by a
  // timer's handler does.
  void RunDue() {
    std::vector<std::shared_ptr<Utils::TScheduledCall>> due;
    while (auto call = FQueue.TakeDue(FNow)) due.push_back(call->second);
    for (const auto& call : due) call->Run();
  }

private:
  Utils::TClockTime FNow{};
  Utils::TCallQueue FQueue;
};

TSteppedClock* gSteppedClock = nullptr;

// A board that has stopped answering: every read runs into the driver's bound.
int32_t SlowReadRegister(int32_t address, uint8_t* data, int32_t count) {
  gSteppedClock->Wait(200ms);
  return CvTest::FakeDriverCalls().ReadRegister(address, data, count);
}
int32_t SlowCanReqRead(int32_t buffer, int32_t* id, int32_t* flags, int32_t* length, uint8_t* data) {
  gSteppedClock->Wait(200ms);
  return CvTest::FakeDriverCalls().CanReqRead(buffer, id, flags, length, data);
}

// Polls on a timer while each read takes the driver's whole bound: every turn of the event
// loop sees at most one command, the polls that came meanwhile coalesce, and the order holds.
TEST_F(TBoardLinkEngineTest, SlowBoardIsServedOneStepAtATime) {
  TSteppedClock clock;
  gSteppedClock = &clock;
  const Utils::TClockInstaller installed(clock);
  TPicDriverCalls slow = CvTest::FakeDriverCalls();
  slow.ReadRegister = SlowReadRegister;
  slow.CanReqRead = SlowCanReqRead;
  TBoardLinkEngine engine(slow, FReplyPort, FSetupPort, FView, FView);
  Fake().Registers[110] = 0x80;
  engine.UpdateConnectStatus();
  ASSERT_TRUE(engine.Connected());

  const auto post = [&engine](TMCPicMessageType type) { engine.MsgHandler(TMCPicDataMsg::Create(type)); };
  Fake().ClearCalls();
  for (int tick = 0; tick < 3; ++tick) {
    post(mcpReadCanMessages);
    post(mcpReadErrorRegister);
    if (tick == 0) post(mcpWriteBitRate);
  }
  std::vector<TCalls> turns{Fake().BoardCalls()};
  for (int turn = 0; turn < 3; ++turn) {
    Fake().ClearCalls();
    clock.RunDue();
    turns.push_back(Fake().BoardCalls());
  }
  EXPECT_EQ(turns, (std::vector<TCalls>{
                       {"CanReqRead(0)"},
                       {"Read(116,1)", "Read(110,1)"},
                       {"Write(112,1:00)", "Write(113,1:00)", "Write(114,1:00)", "CanReqRead(0)"},
                       {},
                   }));
}

TEST_F(TBoardLinkEngineTest, RegisterFilesAnswerTheTextToShow) {
  const std::string saved = TempDir() + "/regs.hex";
  Fake().ReadResult = -7;
  EXPECT_EQ(FEngine->SaveRegisters(saved),
            std::optional<std::string>("The registers could not be read from the board (driver result -7)."));
  EXPECT_NE(access(saved.c_str(), F_OK), 0) << "no file from a failed read";

  // The silent board is lost until the connection check asks it again.
  Fake().ReadResult = 0;
  Fake().Registers[5] = 0x55;
  FEngine->UpdateConnectStatus();
  EXPECT_EQ(FEngine->SaveRegisters(saved), std::nullopt);
  TRegisterFileImage image{};
  LoadIntelHex(saved, image);
  EXPECT_EQ(image[5], 0x55);

  Fake().ReadResult = -3;
  Fake().ClearCalls();
  EXPECT_EQ(FEngine->LoadRegisters(saved),
            std::optional<std::string>("The registers could not be read from the board (driver result -3)."));
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"Read(111,1)"}));

  CvTest::WriteFileBytes(saved, "hello\r\n");
  Fake().ClearCalls();
  EXPECT_EQ(FEngine->LoadRegisters(saved), std::optional<std::string>("Not an intelhex file (line 1)."));
  EXPECT_TRUE(Fake().Calls.empty());
}

}  // namespace
