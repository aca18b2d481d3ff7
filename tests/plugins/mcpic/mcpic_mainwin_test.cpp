// The board link window: each command's driver calls in order (recording fake driver), what it
// posts, the connection display, register image files, and the window against the simulated
// board and against a board that does not answer.
#include "plugins/mcpic/mcpic_mainwin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "host/components/led_label.h"
#include "host/tree/Cv_tree.h"
#include "plugins/mcpic/Cvmcpic.h"
#include "tests/plugins/mcpic/fake_driver.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"
#include "util/Utils.h"
#include "util/clock.h"

using namespace Cvmcpic_base;
using namespace std::chrono_literals;
using namespace mcpic_mainwin;
using CvTest::Fake;

namespace {

using CvTest::EnsureApplication;

using TCalls = std::vector<std::string>;

// The wait the window keeps after a reset, taken from the window's own constant so that the tests
// advance the manual clock by exactly the time the window waits.
constexpr Utils::milliseconds kResetWait{TMCPicMainWindow::kResetWaitMs};

// Lets the wait after a reset pass on `clock` and checks that `window` has finished its reset.
void WaitWhileBusy(Utils::TManualClock& clock, const TMCPicMainWindow& window) {
  // Advancing the manual clock by the whole wait lets the pending reset timer fire at once, so the
  // driver calls that follow a reset have been made when this returns.
  clock.Advance(kResetWait);
  EXPECT_FALSE(window.Busy()) << "the reset never finished";
}

// A register broadcast once connected: the nine reads, then the connection check.
const TCalls kBroadcast = {"Read(0,16)",  "Read(16,16)", "Read(32,15)",     "Read(48,15)", "Read(64,15)",
                           "Read(80,15)", "Read(96,16)", "Read(112,7)",     "Read(163,3)", "CheckSerialPort",
                           "Read(110,1)", "DllInit"};

// Concatenates call lists in order, so an expected sequence can be built from a fixed prefix, the
// shared broadcast sequence and any tail; for example Join({{"A"}, {"B", "C"}}) gives A, B, C.
TCalls Join(std::initializer_list<TCalls> parts) {
  TCalls all;
  for (const TCalls& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// What a window posted, copied so that every message can be released at once.
struct TPosted {
  // Set only for register-data messages; CAN frames leave it false, which lets ImagesPosted and
  // the frame assertions tell the two kinds apart.
  bool IsData = false;
  // Stays -1 for any message that was not register data.
  int Type = -1;
  // Copied out of the message so assertions can still read it after the message has been released.
  std::array<uint8_t, kRegisterImageSize> Data{};
  int32_t Address = 0;
  // Filled only for CAN frame messages, together with the channel, time stamp and sequence below.
  TCANMessage Frame;
  uint8_t Channel = 0;
  uint32_t TimeStamp = 0, Sequence = 0;
};

// Subscribes a private queue to one of the window's out ports and records every message delivered
// to it, copying its fields and then releasing it, so that TearDown's live-message count can
// return to its starting value.
class TRecorder {
public:
  explicit TRecorder(TMessagePort* port) : FQueue(nullptr, 0) {
    // The handler runs when DispatchPendingQueues delivers, not at post time; a message of neither
    // known kind still adds a default entry, so Posted.size() counts every delivery.
    FQueue.SetHandler([this](const TKFMessage* msg) {
      TPosted p;
      if (const auto* d = msg->As<TMCPicDataMsg>()) {
        p.IsData = true;
        p.Type = d->MsgType;
        std::copy(std::begin(d->Data), std::end(d->Data), p.Data.begin());
        p.Address = d->Address;
      } else if (const auto* f = msg->As<TKFCanMessage>()) {
        p.Frame = f->ToRecord();
        p.Channel = f->Channel;
        p.TimeStamp = f->TimeStamp;
        p.Sequence = f->Sequence;
      }
      Posted.push_back(p);
      // Without this release each delivered message would stay live and TearDown's count check
      // would fail.
      msg->Release();
    });
    // Connected only after the handler is set, so no delivery can reach the queue before it has
    // one.
    port->Connect(&FQueue);
  }
  std::vector<TPosted> Posted;

private:
  // Declared after Posted, so it is destroyed before Posted, since members are destroyed in
  // reverse order of declaration.
  TMessageQueue FQueue;
};

// Each test gets a fresh window with its serial-text timer stopped, recorders on out port 0
// (replies) and out port 1 (Setup Modules frames), and a command port wired to in port 0; the fake
// driver and manual clock are members, so they exist before SetUp builds the window and outlive
// TearDown's reset of it.
class TMainWindowTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() {
    EnsureApplication();
    // Module set-up runs once per suite; the module's settings are put back to defaults per test
    // in SetUp instead.
    Cvmcpic::Initialize();
  }
  static void TearDownTestSuite() { Cvmcpic::Finalize(); }

  void SetUp() override {
    // Remembered so TearDown can require that the test leaves no more messages live than it found.
    FLive = TKFMessage::LiveCount();
    mcpicModule->RestoreDefaults();
    // With this off, the step after a new connection is the single CanExit call that the expected
    // call lists in these tests assume; CanInitExitStepRunsOncePerConnection turns it on.
    mcpicModule->SetCanInitExit(false);
    FWindow = std::make_unique<TMCPicMainWindow>(nullptr);
    // Serial text is fetched by tests where they look at it, not every 300 ms.
    FWindow->findChild<QTimer*>("SerGarTimer")->stop();
    // Port 0 carries replies such as register images and received frames; port 1 carries the
    // frames Setup Modules produces.
    FReplies = std::make_unique<TRecorder>(FWindow->GetOutports(0));
    FSetup = std::make_unique<TRecorder>(FWindow->GetOutports(1));
    FCommands.Connect(FWindow->GetInports(0));
  }

  void TearDown() override {
    // The window goes first so that anything it posts or releases while closing is done before the
    // recorders go and the queues are drained.
    FWindow.reset();
    FReplies.reset();
    FSetup.reset();
    // Delivers whatever is still queued, so undelivered messages are released before the live
    // count is compared.
    DispatchPendingQueues();
    EXPECT_EQ(TKFMessage::LiveCount(), FLive) << "every message is released";
  }

  // Posts a command to the board link and lets the kernel deliver it and the replies.
  void Send(const TKFMessage* msg) {
    // Posts, drops the test's own reference, then dispatches, so the command and everything the
    // window posts in answer are delivered before the test looks at driver calls or replies.
    FCommands.PostMessage(msg);
    msg->Release();
    DispatchPendingQueues();
  }
  TMCPicDataMsg* Command(TMCPicMessageType type) { return TMCPicDataMsg::Create(type); }

  // A connection check that finds the board, with the log cleared afterwards.
  void Connect(uint8_t canstat = 0x80) {
    // Register 110 is CANSTAT; 0x80 is the value ConnectionCheckShowsThreeOutcomes shows as
    // configuration mode, so the default leaves the board connected in that mode.
    Fake().Registers[110] = canstat;
    // The check runs synchronously; the ASSERT stops the test when the fake does not connect, for
    // example when a test left CheckResult nonzero.
    FWindow->UpdateConnectStatus();
    ASSERT_TRUE(FWindow->Connected());
    // Delivers what the connection check posted, then clears replies and the call log so each
    // test's expectations start from a connected, quiet window.
    DispatchPendingQueues();
    FReplies->Posted.clear();
    Fake().ClearCalls();
  }

  std::string StatusText() const { return FWindow->findChild<TLEDLabel*>("BoardStatus")->Caption(); }
  std::string ChipText() const { return FWindow->findChild<QLabel*>("ChipStatusLabel")->text().toStdString(); }
  // Counts only register images (data messages of type mcpReadAllRegisters), ignoring other
  // replies and CAN frames.
  int ImagesPosted() const {
    return static_cast<int>(std::count_if(FReplies->Posted.begin(), FReplies->Posted.end(),
                                          [](const TPosted& p) { return p.IsData && p.Type == mcpReadAllRegisters; }));
  }

  // Member order matters: the driver scope, clock and clock installer are constructed before SetUp
  // builds the window and destroyed only after TearDown has destroyed it.
  CvTest::TFakeDriverScope FFakeScope;
  Utils::TManualClock FClock;
  // Makes FClock the clock the window uses for as long as the fixture lives, so a reset wait ends
  // only when a test advances it.
  Utils::TClockInstaller FClockScope{FClock};
  int64_t FLive = 0;
  std::unique_ptr<TMCPicMainWindow> FWindow;
  std::unique_ptr<TRecorder> FReplies;
  std::unique_ptr<TRecorder> FSetup;
  TMessagePort FCommands;
};

// ---- Commands -------------------------------------------------------------------------------

TEST_F(TMainWindowTest, WriteAllRegistersWritesMaskedIndexesInOrderEachFollowedByCanstatRead) {
  Connect();
  TMCPicDataMsg* msg = Command(mcpWriteAllRegisters);
  // Image index 111 maps to address 111 and index 121 to address 165, since indexes above 118 are
  // offset by 44 (see the broadcast test); only masked indexes are written, in ascending index
  // order even though 121 was included first, and index 5 is skipped.
  msg->Data[111] = 0x87;
  msg->Data[121] = 0x42;
  msg->Data[5] = 0x99;  // not in the mask
  msg->Mask.Include(121);
  msg->Mask.Include(111);
  Send(msg);
  // Each register write is followed by a CANSTAT read, and one broadcast at the end posts a single
  // updated image.
  EXPECT_EQ(Fake().BoardCalls(), Join({{"Write(111,1:87)", "Read(110,1)", "Write(165,1:42)", "Read(110,1)"}, kBroadcast}));
  EXPECT_EQ(ImagesPosted(), 1);
}

TEST_F(TMainWindowTest, BusOnAndOffSetCanconBeforeTheDriverCall) {
  // Bit 7 of CANCON (111) is changed read-modify-write: bus on clears it (0x87 to 0x07, 0xE0 to
  // 0x60), bus off sets it (0x07 to 0x87, 0x40 to 0xC0) and leaves the other bits; the driver call
  // comes after the write.
  const struct {
    const char* name;
    uint8_t on;
    bool avoidInit;
    uint8_t cancon, written;
    const char* call;
    const char* chip;
  } cases[] = {
      {"bus on", 1, false, 0x87, 0x07, "BusOn", "Eval Board is in Normal Mode."},
      {"bus on without init", 1, true, 0xE0, 0x60, "BusOnNoInit", "Eval Board is in Listen Only Mode."},
      {"bus off", 0, false, 0x07, 0x87, "BusOff", "Eval Board is in Configuration Mode."},
      {"bus off keeps other bits", 0, true, 0x40, 0xC0, "BusOff", "Eval Board is in Configuration Mode."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    // For bus on, AvoidInitialization picks BusOnNoInit over BusOn; bus off calls BusOff either
    // way.
    mcpicModule->SetAvoidInitialization(c.avoidInit);
    Fake().Registers[111] = c.cancon;
    TMCPicDataMsg* msg = Command(mcpBusOn);
    msg->Data[0] = c.on;
    // The connection check after the broadcast reads CANSTAT, not CANCON; make them agree.
    Fake().Registers[110] = c.written;
    Send(msg);
    char write[32];
    // Builds the expected write with two upper-case hex digits, so a written value of 0x60 gives
    // "Write(111,1:60)".
    std::snprintf(write, sizeof write, "Write(111,1:%02X)", c.written);
    EXPECT_EQ(Fake().BoardCalls(), Join({{"Read(111,1)", write, c.call}, kBroadcast}));
    // Chip status and its text come from the CANSTAT read at the end of the broadcast, which is
    // why register 110 was set to the written value.
    EXPECT_EQ(FWindow->ChipStatus(), c.written);
    EXPECT_EQ(ChipText(), c.chip);
    EXPECT_EQ(ImagesPosted(), 1);
  }
}

TEST_F(TMainWindowTest, InitModeSetsOrClearsTheConfigurationRequest) {
  // Request 1 sets bit 7 of CANCON (0x05 becomes 0x85); request 0 clears it (0x85 becomes 0x05).
  for (const uint8_t request : {uint8_t{1}, uint8_t{0}}) {
    SCOPED_TRACE(request);
    Connect();
    Fake().Registers[111] = request ? 0x05 : 0x85;
    TMCPicDataMsg* msg = Command(mcpInitMode);
    msg->Data[0] = request;
    Send(msg);
    EXPECT_EQ(Fake().BoardCalls(),
              Join({{"Read(111,1)", request ? "Write(111,1:85)" : "Write(111,1:05)"}, kBroadcast}));
  }
}

TEST_F(TMainWindowTest, ClearOverrunClearsOnlyTheFlaggedBits) {
  // Starting from 0xC5, buffer 0 clears 0x80 and buffer 1 clears 0x40, so both flagged gives 0x05;
  // any nonzero byte flags a buffer (rx1 = 7 acts as 1), and with neither flagged the value is
  // still written back.
  const struct {
    const char* name;
    uint8_t rx0, rx1;
    const char* write;
  } cases[] = {
      {"neither: written back unchanged", 0, 0, "Write(116,1:C5)"},
      {"buffer 0", 1, 0, "Write(116,1:45)"},
      {"buffer 1", 0, 7, "Write(116,1:85)"},
      {"both", 1, 1, "Write(116,1:05)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    Fake().Registers[116] = 0xC5;
    TMCPicDataMsg* msg = Command(mcpClearOverrun);
    msg->Data[0] = c.rx0;
    msg->Data[1] = c.rx1;
    Send(msg);
    EXPECT_EQ(Fake().BoardCalls(), Join({{"Read(116,1)", c.write}, kBroadcast}));
    EXPECT_EQ(ImagesPosted(), 1);
  }
}

TEST_F(TMainWindowTest, BufferFilterAndBitRateWrites) {
  Connect();
  TMCPicDataMsg* buffer = Command(mcpWriteBuffer);
  // Buffer[0] goes to address 48 and Buffer[1..13] to 49..61 in one block write made before the
  // control byte; Buffer[14] and Buffer[15] are not written.
  buffer->Address = 48;
  for (int i = 0; i < 16; ++i) buffer->Buffer[i] = static_cast<uint8_t>(0xA0 + i);
  Send(buffer);
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"Write(49,13:A1A2A3A4A5A6A7A8A9AAABACAD)", "Write(48,1:A0)"}))
      << "the control register goes last; the status mirror is not written";

  Fake().ClearCalls();
  TMCPicDataMsg* filters = Command(mcpWriteFilters);
  // The 32 filter bytes go to addresses 0..31 in chunks of 12, 12 and 8.
  for (int i = 0; i < 32; ++i) filters->Data[i] = static_cast<uint8_t>(i);
  Send(filters);
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"Write(0,12:000102030405060708090A0B)", "Write(12,12:0C0D0E0F1011121314151617)",
                                         "Write(24,8:18191A1B1C1D1E1F)"}));

  Fake().ClearCalls();
  TMCPicDataMsg* bitRate = Command(mcpWriteBitRate);
  // The three bit-rate bytes go to addresses 112, 113 and 114, one write each.
  bitRate->Data[0] = 1;
  bitRate->Data[1] = 0x9A;
  bitRate->Data[2] = 7;
  Send(bitRate);
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"Write(112,1:01)", "Write(113,1:9A)", "Write(114,1:07)"}));
  EXPECT_TRUE(FReplies->Posted.empty()) << "writes answer nothing";
}

TEST_F(TMainWindowTest, ReadBufferRepliesWithTheBlockAndItsAddress) {
  Connect();
  // Registers 64..79 hold 0x30..0x3F so the reply's content can be matched to the block that was
  // read.
  for (int i = 0; i < 16; ++i) Fake().Registers[64 + i] = static_cast<uint8_t>(0x30 + i);
  TMCPicDataMsg* msg = Command(mcpReadBuffer);
  msg->Address = 64;
  Send(msg);
  // A single 16-byte read at the command's address, with no connection check or broadcast after
  // it.
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"Read(64,16)"}));
  ASSERT_EQ(FReplies->Posted.size(), 1u);
  EXPECT_EQ(FReplies->Posted[0].Type, mcpReadBuffer);
  EXPECT_EQ(FReplies->Posted[0].Address, 64);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(FReplies->Posted[0].Data[i], 0x30 + i);
}

TEST_F(TMainWindowTest, ErrorRegisterOnlyWhenConnected) {
  Connect();
  // The reply carries register 116 in Data[0] and CANSTAT (110) in Data[1].
  Fake().Registers[116] = 0x21;
  Fake().Registers[110] = 0x40;
  Send(Command(mcpReadErrorRegister));
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"Read(116,1)", "Read(110,1)"}));
  ASSERT_EQ(FReplies->Posted.size(), 1u);
  EXPECT_EQ(FReplies->Posted[0].Type, mcpReadErrorRegister);
  EXPECT_EQ(FReplies->Posted[0].Data[0], 0x21);
  EXPECT_EQ(FReplies->Posted[0].Data[1], 0x40);

  // A nonzero CheckResult makes the next connection check fail, which leaves the window
  // disconnected.
  Fake().CheckResult = 1;
  FWindow->UpdateConnectStatus();
  Fake().ClearCalls();
  FReplies->Posted.clear();
  Send(Command(mcpReadErrorRegister));
  // Once disconnected, the command makes no driver call and posts no reply.
  EXPECT_TRUE(Fake().Calls.empty());
  EXPECT_TRUE(FReplies->Posted.empty());
}

TEST_F(TMainWindowTest, BroadcastWhileDisconnectedDoesNothingAtAll) {
  // Disconnects first, so the broadcast command finds no connection.
  Fake().CheckResult = 1;
  FWindow->UpdateConnectStatus();
  Fake().ClearCalls();
  Send(Command(mcpReadAllRegisters));
  EXPECT_TRUE(Fake().Calls.empty()) << "not even a connection check";
  EXPECT_TRUE(FReplies->Posted.empty());
}

TEST_F(TMainWindowTest, BroadcastFillsTheImageFromTheReadPlanAndLeavesGapsZero) {
  // Every register holds its own address, except register 0, set to 0xEE so that a read byte there
  // cannot be mistaken for an unfilled gap.
  Connect(0x00);
  for (int a = 0; a < 256; ++a) Fake().Registers[a] = static_cast<uint8_t>(a == 0 ? 0xEE : a);
  Send(Command(mcpReadAllRegisters));
  EXPECT_EQ(Fake().BoardCalls(), kBroadcast);
  ASSERT_EQ(FReplies->Posted.size(), 1u);
  const auto& data = FReplies->Posted[0].Data;
  for (int i = 0; i < kRegisterImageSize; ++i) {
    SCOPED_TRACE(i);
    // Gaps follow the read plan: Read(32,15) ends at 46 so 47 is never read, and likewise 63, 79
    // and 95; Read(112,7) ends at 118, Read(163,3) fills indexes 119..121 from addresses 163..165,
    // and indexes from 122 up stay zero.
    const bool gap = i == 47 || i == 63 || i == 79 || i == 95 || i >= 122;
    const int address = i <= 118 ? i : i + 44;
    EXPECT_EQ(data[i], gap ? 0 : Fake().Registers[address]);
  }
}

TEST_F(TMainWindowTest, InitComPortKeepsTheRateOnlyWhenTheDriverAcceptsIt) {
  // Whether the requested exponent is kept depends on CheckSerialPort and SetSerialBaudRate both
  // returning 0; otherwise the default of 10 stays, the value passed in SetSerialPort(2,10).
  const struct {
    const char* name;
    int32_t check, baud;
    uint32_t keptRate;
    TCalls calls;
  } cases[] = {
      {"accepted", 0, 0, 8, {"SetSerialPort(2,10)", "CheckSerialPort", "SetSerialBaudRate(8)"}},
      {"rate refused", 0, -3, 10, {"SetSerialPort(2,10)", "CheckSerialPort", "SetSerialBaudRate(8)"}},
      {"port missing", 1, 0, 10, {"SetSerialPort(2,10)", "CheckSerialPort"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from defaults, so the kept rate reflects only this command.
    mcpicModule->RestoreDefaults();
    Fake().CheckResult = c.check;
    Fake().BaudRateResult = c.baud;
    Fake().ClearCalls();
    TMCPicDataMsg* msg = Command(mcpInitComPort);
    // Port 2 is shown as COM3: the label numbers ports from 1.
    msg->Port = 2;
    msg->BaudRateExp = 8;
    Send(msg);
    const TCalls calls = Fake().BoardCalls();
    ASSERT_GE(calls.size(), c.calls.size());
    // Only the leading calls are compared; the calls after them are left out of this comparison.
    EXPECT_EQ(TCalls(calls.begin(), calls.begin() + static_cast<long>(c.calls.size())), c.calls);
    EXPECT_EQ(mcpicModule->GetPort(), 2u);
    // A refused rate (-3) or a missing port leaves the exponent at 10 even though the port itself
    // is taken.
    EXPECT_EQ(mcpicModule->GetSerialBaudRateExp(), c.keptRate);
    EXPECT_EQ(FWindow->findChild<QLabel*>("COMPort")->text(), QStringLiteral("COM3"));
  }

  Fake().ClearCalls();
  TMCPicDataMsg* bad = Command(mcpInitComPort);
  // A negative port is ignored entirely: no serial calls are made, and the port and its label stay
  // as the last case left them.
  bad->Port = -1;
  bad->BaudRateExp = 8;
  Send(bad);
  EXPECT_EQ(std::count_if(Fake().Calls.begin(), Fake().Calls.end(),
                          [](const std::string& c) { return c.starts_with("SetSerial"); }),
            0);
  EXPECT_EQ(mcpicModule->GetPort(), 2u) << "a negative port keeps the one in use";
  EXPECT_EQ(FWindow->findChild<QLabel*>("COMPort")->text(), QStringLiteral("COM3"));
}

TEST_F(TMainWindowTest, CanFramesAreTransmittedWithDriverFlags) {
  const struct {
    uint32_t flags;
    int32_t driverFlags;
  } cases[] = {{0, 0}, {kfRemote, 1}, {kfExtended, 2}, {kfExtendedAlt, 2}, {kfExtended | kfRemote, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    Fake().ClearCalls();
    TCANMessage record;
    // 0x1ABCDE is 1752286 in decimal, as the expected call shows; all eight data bytes are passed
    // although Dlc is 3, and no Connect precedes the send.
    record.Id = 0x1ABCDE;
    record.Dlc = 3;
    record.Flags = c.flags;
    record.Data = {1, 2, 3, 0, 0, 0, 0, 0};
    Send(TKFCanMessage::Create(record));
    EXPECT_EQ(Fake().BoardCalls(),
              (TCalls{"CanWrite(0,1752286," + std::to_string(c.driverFlags) + ",3:0102030000000000)"}));
  }
}

TEST_F(TMainWindowTest, UnknownCommandsAndMessagesAreReleasedUntouched) {
  Connect();
  TMCPicDataMsg* unknown = Command(mcpReadAllRegisters);
  // Types 13 and 255 are not handled commands; with a plain kernel message and a null pointer they
  // must cause no driver call and no reply, and TearDown's count shows each message was released.
  unknown->MsgType = static_cast<TMCPicMessageType>(13);
  Send(unknown);
  TMCPicDataMsg* far = Command(mcpReadAllRegisters);
  far->MsgType = static_cast<TMCPicMessageType>(255);
  Send(far);
  Send(TKFMessage::Create<TKFMessage>());
  FWindow->MsgHandler(nullptr);
  EXPECT_TRUE(Fake().Calls.empty());
  EXPECT_TRUE(FReplies->Posted.empty());
}

// ---- Receive poll ---------------------------------------------------------------------------

TEST_F(TMainWindowTest, PollStopsAtTheFirstEmptyBuffer) {
  Connect();
  // ReqReadResults gives the fake's result for each CanReqRead in turn; -1 at buffer 0 ends the
  // poll at once with nothing posted.
  Fake().ReqReadResults = {-1};
  Send(Command(mcpReadCanMessages));
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"CanReqRead(0)"}));
  EXPECT_TRUE(FReplies->Posted.empty());
}

TEST_F(TMainWindowTest, PollPostsFramesWithKernelFlagsAndChannelOne) {
  Connect();
  // Two 0 results mean buffers 0 and 1 each held a frame; the poll then stops, with no third
  // request.
  Fake().ReqReadResults = {0, 0};
  Fake().FrameId = 0x12345;
  // Driver flag 2 arrives as kfExtended and flag 4 as kfHwOverrun, as the assertions below check.
  Fake().FrameFlags = 2 | 4;
  Fake().FrameLength = 5;
  Send(Command(mcpReadCanMessages));
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"CanReqRead(0)", "CanReqRead(1)"}));
  ASSERT_EQ(FReplies->Posted.size(), 2u);
  for (const TPosted& p : FReplies->Posted) {
    EXPECT_FALSE(p.IsData);
    EXPECT_EQ(p.Frame.Id, 0x12345);
    EXPECT_EQ(p.Frame.Dlc, 5);
    EXPECT_EQ(p.Frame.Flags, kfExtended | kfHwOverrun);
    EXPECT_EQ(p.Channel, 1);
    // The window leaves time stamp and sequence at zero and always sets channel 1.
    EXPECT_EQ(p.TimeStamp, 0u);
    EXPECT_EQ(p.Sequence, 0u);
    EXPECT_EQ(p.Frame.Data, (std::array<uint8_t, 8>{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
  }
}

// Polls the board refuses count; one it does not answer loses the board at once (the engine's tests).
TEST_F(TMainWindowTest, SixthFailedPollClosesThePortFiveDoNot) {
  Connect();
  for (int poll = 1; poll <= 5; ++poll) {
    // Each poll: buffer 0 fails with -5, counted as one failure, and buffer 1 returns -1, ending
    // the poll, so five polls count five failures.
    Fake().ReqReadResults = {-5, -1};
    Send(Command(mcpReadCanMessages));
  }
  // A frame read in between does not forgive earlier failures.
  Fake().ReqReadResults = {0, -1};
  Send(Command(mcpReadCanMessages));
  // The count stays at 5 after a frame was read: a success does not reset it.
  EXPECT_EQ(FWindow->ReadErrorCount(), 5);
  EXPECT_EQ(std::count(Fake().Calls.begin(), Fake().Calls.end(), "CloseSerialPort"), 0);
  EXPECT_TRUE(FWindow->Connected());

  // The sixth -5 reaches the limit: the port is closed, the window disconnects and shows the
  // no-port status, and later polls make no driver call.
  Fake().ReqReadResults = {-5, -1};
  Send(Command(mcpReadCanMessages));
  EXPECT_EQ(std::count(Fake().Calls.begin(), Fake().Calls.end(), "CloseSerialPort"), 1);
  EXPECT_FALSE(FWindow->Connected());
  EXPECT_EQ(StatusText(), "No COM Port Present");

  Fake().ClearCalls();
  Send(Command(mcpReadCanMessages));
  EXPECT_TRUE(Fake().Calls.empty()) << "no polling without a connection";
}

// ---- Connection display ---------------------------------------------------------------------

TEST_F(TMainWindowTest, ConnectionCheckShowsThreeOutcomes) {
  const struct {
    // A nonzero check means no port; a zero check with a negative register read means no board;
    // otherwise the CANSTAT value picks the mode text (0x80 configuration, 0x60 listen only, 0x0E
    // normal); the LED is lit in every case, and the chip text stays empty unless connected.
    const char* name;
    int32_t check, read;
    uint8_t canstat;
    const char* status;
    int32_t colour;
    const char* chip;
    bool connected;
  } cases[] = {
      {"no port", 1, 0, 0x80, "No COM Port Present", lcRed, "", false},
      {"silent board", 0, -7, 0x80, "Eval Board Not Found.", lcRed, "", false},
      {"configuration", 0, 0, 0x80, "Connected.", lcGreen, "Eval Board is in Configuration Mode.", true},
      {"listen only", 0, 0, 0x60, "Connected.", lcGreen, "Eval Board is in Listen Only Mode.", true},
      {"normal", 0, 0, 0x0E, "Connected.", lcGreen, "Eval Board is in Normal Mode.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fake().CheckResult = c.check;
    Fake().ReadResult = c.read;
    Fake().Registers[110] = c.canstat;
    FWindow->UpdateConnectStatus();
    EXPECT_EQ(FWindow->Connected(), c.connected);
    EXPECT_EQ(StatusText(), c.status);
    const auto* led = FWindow->findChild<TLEDLabel*>("BoardStatus");
    EXPECT_TRUE(led->Lit());
    EXPECT_EQ(led->ColorValue(), c.colour);
    EXPECT_EQ(ChipText(), c.chip);
  }
}

TEST_F(TMainWindowTest, CanInitExitStepRunsOncePerConnection) {
  // The step follows only the first successful check after the connection was lost: CanInit then
  // BusOff when the option is on, CanExit when it is off; the second check repeats just the check,
  // the CANSTAT read and DllInit.
  for (const bool initExit : {false, true}) {
    SCOPED_TRACE(initExit);
    mcpicModule->SetCanInitExit(initExit);
    Fake().CheckResult = 1;
    FWindow->UpdateConnectStatus();  // a lost connection asks for the step again
    Fake().CheckResult = 0;
    Fake().ClearCalls();
    FWindow->UpdateConnectStatus();
    FWindow->UpdateConnectStatus();
    const TCalls step = initExit ? TCalls{"CanInit", "BusOff"} : TCalls{"CanExit"};
    EXPECT_EQ(Fake().BoardCalls(), Join({{"CheckSerialPort", "Read(110,1)", "DllInit"}, step,
                                         {"CheckSerialPort", "Read(110,1)", "DllInit"}}));
  }
}

// ---- Start and reset ------------------------------------------------------------------------

TEST_F(TMainWindowTest, StartResetsInitialisesChecksAndBroadcasts) {
  // Start sets the port, fetches serial text and resets the board, then returns with the window
  // busy; the rest runs when the reset wait ends.
  mcpicModule->SetPort(1);
  Fake().Registers[110] = 0x80;
  Fake().Text = "banner";
  FWindow->Start();
  EXPECT_EQ(Fake().Calls, (TCalls{"SetSerialPort(1,10)", "ReadSerGar", "ResetBoard"})) << "the board gets its time";
  EXPECT_TRUE(FWindow->Busy());
  // Once the wait passes: InitBoard, a connection check with its CanExit step, then the broadcast,
  // whose final DllInit comes after one more serial-text fetch.
  WaitWhileBusy(FClock, *FWindow);
  EXPECT_EQ(Fake().Calls,
            Join({{"SetSerialPort(1,10)", "ReadSerGar", "ResetBoard", "ReadSerGar", "InitBoard", "CheckSerialPort",
                   "Read(110,1)", "ReadSerGar", "DllInit", "CanExit"},
                  TCalls(kBroadcast.begin(), kBroadcast.end() - 1),
                  {"ReadSerGar", "DllInit"}}));
  EXPECT_EQ(FWindow->findChild<QPlainTextEdit*>("SerGarMemo")->toPlainText(), QStringLiteral("banner"));
  DispatchPendingQueues();
  EXPECT_EQ(ImagesPosted(), 1);

  // With AvoidInitialization set, Start does no reset and therefore has no wait, yet the
  // connection step still runs.
  mcpicModule->SetAvoidInitialization(true);
  Fake().ClearCalls();
  FWindow->Start();
  EXPECT_FALSE(FWindow->Busy()) << "nothing to wait for without a reset";
  EXPECT_EQ(std::count(Fake().Calls.begin(), Fake().Calls.end(), "ResetBoard"), 0) << "AvoidInitialization";
  EXPECT_EQ(std::count(Fake().Calls.begin(), Fake().Calls.end(), "CanExit"), 1) << "the step follows every start";
}

TEST_F(TMainWindowTest, CommandsArrivingDuringTheResetWaitRunAfterIt) {
  Connect();
  auto* resetButton = FWindow->findChild<QPushButton*>("ResetBoardBtn");
  const Utils::TClockTime started = FClock.Now();
  // During the reset wait the button is disabled, an arriving command is held rather than run, and
  // a second reset and the serial-text timer make no driver call.
  resetButton->click();
  EXPECT_FALSE(resetButton->isEnabled());
  // During the wait: a command, a second reset and the serial-text timer touch nothing.
  Send(Command(mcpReadErrorRegister));
  FWindow->ResetBoardBtnClick();
  FWindow->SerGarTimerTimer();
  EXPECT_EQ(Fake().Calls, (TCalls{"ReadSerGar", "SetSerialPort(0,10)", "ResetBoard"}));
  // One millisecond short of the wait the window is still busy; the last millisecond ends the wait
  // and enables the button again.
  FClock.Advance(kResetWait - 1ms);
  EXPECT_TRUE(FWindow->Busy()) << "the board gets its full time";
  EXPECT_EQ(Fake().Calls.size(), 3u);
  FClock.Advance(1ms);
  EXPECT_FALSE(FWindow->Busy());
  EXPECT_GE(FClock.Now() - started, kResetWait);
  EXPECT_TRUE(resetButton->isEnabled());
  // The held error-register command runs last, after init, the broadcast and the connection check,
  // so the replies are the image and then the error register.
  EXPECT_EQ(Fake().Calls,
            Join({{"ReadSerGar", "SetSerialPort(0,10)", "ResetBoard", "ReadSerGar", "InitBoard"},
                  TCalls(kBroadcast.begin(), kBroadcast.end() - 1),
                  {"ReadSerGar", "DllInit", "CanExit", "CheckSerialPort", "Read(110,1)", "ReadSerGar", "DllInit",
                   "Read(116,1)", "Read(110,1)"}}));
  DispatchPendingQueues();
  ASSERT_EQ(FReplies->Posted.size(), 2u);
  EXPECT_EQ(FReplies->Posted[1].Type, mcpReadErrorRegister);
}

TEST_F(TMainWindowTest, ClosingDuringTheResetWaitLosesNothing) {
  Connect();
  // The window is destroyed while waiting with two commands held; the pending timer must go with
  // it and InitBoard must never run.
  FWindow->ResetBoardBtnClick();
  Send(Command(mcpReadAllRegisters));
  Send(Command(mcpBusOn));
  FWindow.reset();  // TearDown checks that the waiting commands were released
  FClock.Advance(kResetWait + 50ms);
  EXPECT_EQ(FClock.PendingCount(), 0u) << "the wait is cancelled with the window";
  EXPECT_EQ(std::count(Fake().Calls.begin(), Fake().Calls.end(), "InitBoard"), 0);
}

TEST_F(TMainWindowTest, ResetCommandResetsTheReadErrorCount) {
  Connect();
  // Two -5 results per poll over three polls count six failures, which closes the port.
  for (int i = 0; i < 3; ++i) {
    Fake().ReqReadResults = {-5, -5};
    Send(Command(mcpReadCanMessages));
  }
  EXPECT_EQ(FWindow->ReadErrorCount(), 6);
  EXPECT_FALSE(FWindow->Connected());
  Fake().CheckResult = 0;
  // A zero CheckResult lets the reset command reconnect; the count goes back to 0.
  Send(Command(mcpResetBoard));
  WaitWhileBusy(FClock, *FWindow);
  EXPECT_EQ(FWindow->ReadErrorCount(), 0);
  EXPECT_TRUE(FWindow->Connected());
  EXPECT_EQ(StatusText(), "Connected.");
}

TEST_F(TMainWindowTest, SerialTextIsAppendedAsOneLine) {
  auto* memo = FWindow->findChild<QPlainTextEdit*>("SerGarMemo");
  // CR LF pairs come out as line breaks, and the memo holds the first text once although the timer
  // ticked twice.
  Fake().Text = "PIC18 eval\r\nready\r\n";
  FWindow->SerGarTimerTimer();
  FWindow->SerGarTimerTimer();  // nothing new: nothing added
  Fake().Text = "more";
  // showGarbage fetches serial text the same way the timer does, appending "more" after "ready".
  FWindow->showGarbage();
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("PIC18 eval\nready\nmore"));
  // The configured interval stays 300 ms although SetUp stopped the timer.
  EXPECT_EQ(FWindow->findChild<QTimer*>("SerGarTimer")->interval(), 300);
}

// ---- Setup Modules and project state --------------------------------------------------------

TEST_F(TMainWindowTest, ProjectStateShowsButtonsAndSetupModulesPostsOnPortOne) {
  Cv_tree::TRegistryTree tree;
  // Any nonzero value counts as on: 7 is read as shown and saved back as 1.
  tree.WriteInteger("/Root/W/ShowLoadButtons", 1);
  tree.WriteInteger("/Root/W/ShowSetupModulesButton", 7);
  tree.WriteInteger("/Root/W/AvoidInit", 1);
  FWindow->RestoreState(tree, "/Root/W");
  // The window must be shown for isVisible to report the buttons' state.
  FWindow->show();
  EXPECT_TRUE(FWindow->findChild<QPushButton*>("LoadRegisterBtn")->isVisible());
  EXPECT_TRUE(FWindow->findChild<QPushButton*>("SaveRegisterBtn")->isVisible());
  EXPECT_TRUE(FWindow->findChild<QPushButton*>("SetupModulesBtn")->isVisible());
  EXPECT_TRUE(mcpicModule->GetAvoidInitialization());

  Cv_tree::TRegistryTree saved;
  FWindow->SaveState(saved, "/Root/X");
  EXPECT_EQ(saved.ReadIntegerDef("/Root/X/ShowLoadButtons", -1), 1);
  EXPECT_EQ(saved.ReadIntegerDef("/Root/X/ShowSetupModulesButton", -1), 1);
  EXPECT_EQ(saved.ReadIntegerDef("/Root/X/AvoidInit", -1), 1);

  // Setup Modules posts 39 CAN frames on port 1, none on port 0, and makes no driver call.
  FWindow->findChild<QPushButton*>("SetupModulesBtn")->click();
  DispatchPendingQueues();
  EXPECT_TRUE(FReplies->Posted.empty());
  ASSERT_EQ(FSetup->Posted.size(), 39u);
  EXPECT_EQ(FSetup->Posted[0].Frame.Data, (std::array<uint8_t, 8>{255, 2, 100, 0, 0, 0, 2, 3}));
  EXPECT_EQ(FSetup->Posted[38].Frame.Id, 1028);
  EXPECT_TRUE(Fake().Calls.empty()) << "the frames go to the CAN controller, not the driver";

  Cv_tree::TRegistryTree empty;
  // Restoring from a tree without these keys hides the buttons and clears AvoidInit.
  FWindow->RestoreState(empty, "/Root/W");
  EXPECT_FALSE(FWindow->findChild<QPushButton*>("LoadRegisterBtn")->isVisible());
  EXPECT_FALSE(FWindow->findChild<QPushButton*>("SetupModulesBtn")->isVisible());
  EXPECT_FALSE(mcpicModule->GetAvoidInitialization());
}

// ---- Register image files -------------------------------------------------------------------

TEST_F(TMainWindowTest, SaveRegWritesTheFirst128RegistersFromOneRead) {
  Connect();
  // Each register holds 255 minus its address, so every byte in the file shows which address it
  // came from.
  for (int a = 0; a < 256; ++a) Fake().Registers[a] = static_cast<uint8_t>(255 - a);
  const std::string file = TempDir() + "/regs.hex";
  CvTest::TScriptedDialogs dialogs;
  dialogs.AnswerFile(Utils::mrOk, file);
  FWindow->SaveRegisterBtnClick();
  // One 128-byte read from address 0, with no broadcast after it.
  EXPECT_EQ(Fake().BoardCalls(), (TCalls{"Read(0,128)"}));
  TRegisterFileImage expected;
  for (int a = 0; a < 128; ++a) expected[a] = static_cast<uint8_t>(255 - a);
  EXPECT_EQ(CvTest::ReadFileBytes(file), FormatIntelHex(expected));
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  const Utils::TDialogRequest& request = dialogs.Requests()[0];
  EXPECT_EQ(request.Kind, Utils::TDialogKind::SaveFile);
  // The save dialog starts in the directory $E expands to and offers hex files first.
  EXPECT_EQ(request.InitialDir, Utils::ExpandPath("$E"));
  EXPECT_EQ(request.Filter, "Hex files (*.hex)|*.hex|All Files (*.*)|*.*");
  EXPECT_EQ(request.DefaultExt, "hex");
  EXPECT_EQ(request.FileName, "*.hex");
}

TEST_F(TMainWindowTest, SaveRegFailuresKeepTheOldFileAndSayWhy) {
  Connect();
  const std::string file = TempDir() + "/regs.hex";
  // Each failure below shows one message box and leaves this existing file as it was.
  CvTest::WriteFileBytes(file, "old contents");
  {
    SCOPED_TRACE("board silent");
    // A register read result of -7 must appear in the message text.
    Fake().ReadResult = -7;
    CvTest::TScriptedDialogs dialogs;
    dialogs.AnswerFile(Utils::mrOk, file).Answer(Utils::mrOk);
    FWindow->SaveRegisterBtnClick();
    ASSERT_EQ(dialogs.Texts().size(), 1u);
    EXPECT_NE(dialogs.Texts()[0].find("-7"), std::string::npos) << dialogs.Texts()[0];
    EXPECT_EQ(CvTest::ReadFileBytes(file), "old contents");
  }
  {
    SCOPED_TRACE("folder missing");
    Fake().ReadResult = 0;
    // The failed read also lost the connection, so the next case reconnects first.
    Connect();  // the silent board was lost; the connection check finds it again
    CvTest::TScriptedDialogs dialogs;
    // When the folder does not exist, the message must name the file.
    dialogs.AnswerFile(Utils::mrOk, TempDir() + "/no/such/dir/regs.hex").Answer(Utils::mrOk);
    FWindow->SaveRegisterBtnClick();
    ASSERT_EQ(dialogs.Texts().size(), 1u);
    EXPECT_NE(dialogs.Texts()[0].find("regs.hex"), std::string::npos) << dialogs.Texts()[0];
  }
  {
    SCOPED_TRACE("cancelled");
    Fake().ClearCalls();
    CvTest::TScriptedDialogs dialogs;
    // Cancelling makes no driver call at all, not even the register read.
    dialogs.AnswerFile(Utils::mrCancel);
    FWindow->SaveRegisterBtnClick();
    EXPECT_TRUE(Fake().Calls.empty());
  }
}

TEST_F(TMainWindowTest, LoadRegWritesInConfigurationModeAndRestoresCancon) {
  // Load reads CANCON (0x07), writes it with bit 7 set (0x87), writes the 128-byte image with its
  // CANCON byte's bit 7 set as well (the file's 0x05 goes out as 0x85), then writes back 0x07 and
  // broadcasts.
  Connect();
  TRegisterFileImage image;
  for (int a = 0; a < 128; ++a) image[a] = static_cast<uint8_t>(a);
  image[111] = 0x05;
  const std::string file = TempDir() + "/in.hex";
  SaveIntelHex(file, image);
  Fake().Registers[111] = 0x07;
  CvTest::TScriptedDialogs dialogs;
  dialogs.AnswerFile(Utils::mrOk, file);
  FWindow->LoadRegisterBtnClick();
  image[111] = 0x85;
  // 300 bytes hold 128 times two hex digits plus the terminator; each snprintf writes two digits
  // and a nul that the next call overwrites.
  char hex[300] = {};
  for (int a = 0; a < 128; ++a) std::snprintf(hex + 2 * a, 3, "%02X", image[a]);
  EXPECT_EQ(Fake().BoardCalls(), Join({{"Read(111,1)", "Write(111,1:87)", "Write(0,128:" + std::string(hex) + ")",
                                        "Write(111,1:07)"},
                                       kBroadcast}));
  // The fake's register 111 ends at its value from before the load.
  EXPECT_EQ(Fake().Registers[111], 0x07);
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].Kind, Utils::TDialogKind::OpenFile);
  EXPECT_EQ(dialogs.Requests()[0].InitialDir, Utils::ExpandPath("$E"));
  // The filter string is compared exactly, so its wording must match character for character.
  EXPECT_EQ(dialogs.Requests()[0].Filter, "Hex files (*.hex)|*.hex|All files (*.*)|*.*");
  DispatchPendingQueues();
  EXPECT_EQ(ImagesPosted(), 1);
}

TEST_F(TMainWindowTest, LoadRegRefusesDamagedFilesAndWritesNothing) {
  Connect();
  const struct {
    const char* name;
    std::string content;
    std::string message;
  } cases[] = {
      {"not hex", "hello\r\n", "Not an intelhex file (line 1)."},
      {"past the image", ":10008000000102030405060708090A0B0C0D0E0F70\r\n", "Line 1"},
      {"odd digits", ":100000000\r\n", "Line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = TempDir() + "/bad.hex";
    CvTest::WriteFileBytes(file, c.content);
    Fake().ClearCalls();
    CvTest::TScriptedDialogs dialogs;
    dialogs.AnswerFile(Utils::mrOk, file).Answer(Utils::mrOk);
    FWindow->LoadRegisterBtnClick();
    EXPECT_TRUE(Fake().Calls.empty()) << "nothing reaches the board";
    ASSERT_EQ(dialogs.Texts().size(), 1u);
    EXPECT_NE(dialogs.Texts()[0].find(c.message), std::string::npos) << dialogs.Texts()[0];
  }
  {
    SCOPED_TRACE("board silent");
    const std::string file = TempDir() + "/ok.hex";
    SaveIntelHex(file, TRegisterFileImage{});
    // The CANCON read fails with -7, so only a port check follows and nothing is written.
    Fake().ReadResult = -7;
    Fake().ClearCalls();
    CvTest::TScriptedDialogs dialogs;
    dialogs.AnswerFile(Utils::mrOk, file).Answer(Utils::mrOk);
    FWindow->LoadRegisterBtnClick();
    // The port check shows the board as lost.
    EXPECT_EQ(Fake().BoardCalls(), (TCalls{"Read(111,1)", "CheckSerialPort"})) << "no write without the mode to restore";
    EXPECT_EQ(dialogs.Texts().size(), 1u);
  }
}

// Answers file dialogs with `file` after running `during` as the dialog's own event loop would
// (the kernel delivers queued messages and timers fire while a modal dialog is open); message
// boxes are counted and answered with OK.
class TDialogWithEvents {
public:
  // Installs a responder for every dialog request and puts the previous responder back on
  // destruction; copying is deleted because the lambda captures this.
  TDialogWithEvents(std::function<void()> during, std::string file) {
    FPrevious = Utils::SetDialogResponder(
        [this, during = std::move(during), file = std::move(file)](const Utils::TDialogRequest& request) {
          // Message boxes are counted and answered OK without running during.
          if (request.Kind == Utils::TDialogKind::MessageBox) {
            ++MessageBoxes;
            return Utils::TDialogResult{Utils::mrOk};
          }
          // For file dialogs, during runs before the answer, as queued messages and timers would
          // while a modal dialog is open.
          during();
          return Utils::TDialogResult{Utils::mrOk, file, false};
        });
  }
  ~TDialogWithEvents() { Utils::SetDialogResponder(std::move(FPrevious)); }
  TDialogWithEvents(const TDialogWithEvents&) = delete;
  TDialogWithEvents& operator=(const TDialogWithEvents&) = delete;
  int MessageBoxes = 0;

private:
  Utils::TDialogResponder FPrevious;
};

// For save and for load, a reset sent while the file dialog is open must wait: the file's board
// call comes before ResetBoard, the reset still happens, InitBoard runs once and no message box
// appears.
TEST_F(TMainWindowTest, SaveAndLoadRegKeepCommandsArrivingDuringTheirDialogUntilTheyAreDone) {
  const std::string file = TempDir() + "/regs.hex";
  const struct {
    const char* name;
    bool save;
    const char* fileCall;  // the call that carries the file operation's data
  } cases[] = {{"save", true, "Read(0,128)"}, {"load", false, "Write(0,128:"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    // Load needs a readable file at this path; save overwrites it.
    SaveIntelHex(file, TRegisterFileImage{});
    // A reset asked for while the user picks the file.
    TDialogWithEvents dialog([this] { Send(Command(mcpResetBoard)); }, file);
    if (c.save)
      FWindow->SaveRegisterBtnClick();
    else
      FWindow->LoadRegisterBtnClick();
    WaitWhileBusy(FClock, *FWindow);
    EXPECT_EQ(dialog.MessageBoxes, 0);
    const TCalls calls = Fake().BoardCalls();
    const auto fileCall = std::find_if(calls.begin(), calls.end(),
                                       [&](const std::string& call) { return call.starts_with(c.fileCall); });
    const auto reset = std::find(calls.begin(), calls.end(), "ResetBoard");
    ASSERT_NE(fileCall, calls.end());
    ASSERT_NE(reset, calls.end()) << "the reset is carried out afterwards, not dropped";
    EXPECT_LT(fileCall - calls.begin(), reset - calls.begin())
        << "no board work for the file while the board is being reset";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "InitBoard"), 1);
  }
}

TEST_F(TMainWindowTest, ClosingTheWindowWhileASaveOrLoadDialogIsOpenTouchesNothing) {
  // The responder destroys the window while its file dialog is open; after the click returns there
  // must be no driver call, no message box, and for save no file.
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "save" : "load");
    if (FWindow == nullptr) {
      // The window is rebuilt for the second case because the first case destroyed it.
      FWindow = std::make_unique<TMCPicMainWindow>(nullptr);
      FWindow->findChild<QTimer*>("SerGarTimer")->stop();
    }
    Connect();
    const std::string file = TempDir() + (save ? "/new.hex" : "/in.hex");
    if (!save) SaveIntelHex(file, TRegisterFileImage{});
    TDialogWithEvents dialog([this] { FWindow.reset(); }, file);
    // A raw pointer is kept because FWindow is reset during the click.
    TMCPicMainWindow* window = FWindow.get();
    if (save)
      window->SaveRegisterBtnClick();
    else
      window->LoadRegisterBtnClick();
    EXPECT_TRUE(Fake().Calls.empty());
    EXPECT_EQ(dialog.MessageBoxes, 0);
    if (save) {
      // access returns -1 when the file does not exist.
      EXPECT_EQ(access(file.c_str(), F_OK), -1) << "no file from a window that is gone";
    }
  }
}

// ---- Against a real driver ------------------------------------------------------------------

class TScopedEnv {
public:
  // Remembers the variable's old value if it was set, then sets it, or unsets it when value is
  // null; the destructor restores the old value or removes the variable.
  TScopedEnv(const char* name, const char* value) : FName(name) {
    // Comma operator: both assignments run only when the variable was set.
    if (const char* old = getenv(name)) FOld = old, FHad = true;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~TScopedEnv() {
    if (FHad)
      setenv(FName.c_str(), FOld.c_str(), 1);
    else
      unsetenv(FName.c_str());
  }

private:
  std::string FName, FOld;
  bool FHad = false;
};

// Like TMainWindowTest but without the fake driver scope, so windows use the real driver; each
// test builds its own window, and TearDown closes the port through the real driver calls.
class TRealBoardTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() {
    EnsureApplication();
    Cvmcpic::Initialize();
  }
  static void TearDownTestSuite() { Cvmcpic::Finalize(); }
  void SetUp() override {
    FLive = TKFMessage::LiveCount();
    mcpicModule->RestoreDefaults();
    mcpicModule->SetCanInitExit(false);
  }
  void TearDown() override {
    // Closes whatever port the test opened, so the next test does not find it open.
    RealPicDriverCalls().CloseSerialPort();
    DispatchPendingQueues();
    EXPECT_EQ(TKFMessage::LiveCount(), FLive);
  }
  std::unique_ptr<TMCPicMainWindow> NewWindow() {
    auto window = std::make_unique<TMCPicMainWindow>(nullptr);
    window->findChild<QTimer*>("SerGarTimer")->stop();
    return window;
  }
  static std::string Status(TMCPicMainWindow& w) { return w.findChild<TLEDLabel*>("BoardStatus")->Caption(); }
  static std::string Chip(TMCPicMainWindow& w) {
    return w.findChild<QLabel*>("ChipStatusLabel")->text().toStdString();
  }
  Utils::TManualClock FClock;
  Utils::TClockInstaller FClockScope{FClock};
  int64_t FLive = 0;
};

TEST_F(TRealBoardTest, SimulatedBoardConnectsShowsItsModeAndBanner) {
  // With the variable unset, the test expects the driver to find a board that connects, reports a
  // mode and sends a banner.
  TScopedEnv env("PIC18C658_COM1", nullptr);
  auto window = NewWindow();
  TRecorder replies(window->GetOutports(0));
  window->Start();
  WaitWhileBusy(FClock, *window);
  EXPECT_EQ(Status(*window), "Connected.");
  EXPECT_TRUE(Chip(*window).starts_with("Eval Board is in ")) << Chip(*window);
  EXPECT_FALSE(window->findChild<QPlainTextEdit*>("SerGarMemo")->toPlainText().isEmpty()) << "the board's banner";
  DispatchPendingQueues();
  ASSERT_FALSE(replies.Posted.empty());
  EXPECT_EQ(replies.Posted.back().Type, mcpReadAllRegisters);

  // Configuration mode requested through the board link shows in the next image.
  TMessagePort commands;
  // A separate command port, wired to the window's in port 0 as the fixture above does.
  commands.Connect(window->GetInports(0));
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpInitMode);
  msg->Data[0] = 1;
  commands.PostMessage(msg);
  msg->Release();
  // Dispatched twice so that messages posted while the command is handled are delivered as well.
  DispatchPendingQueues();
  DispatchPendingQueues();
  EXPECT_EQ(Chip(*window), "Eval Board is in Configuration Mode.");
  // Image byte 111 holds CANCON with bit 7 set, and byte 110 holds CANSTAT with its top three bits
  // equal to 0x80, the configuration-mode value.
  EXPECT_EQ(replies.Posted.back().Data[111] & 0x80, 0x80);
  EXPECT_EQ(replies.Posted.back().Data[110] & 0xE0, 0x80);
}

TEST_F(TRealBoardTest, MissingDeviceShowsNoComPort) {
  // Points the port at a path in the temporary directory that does not exist.
  TScopedEnv env("PIC18C658_COM1", (TempDir() + "/no-such-tty").c_str());
  auto window = NewWindow();
  window->Start();
  WaitWhileBusy(FClock, *window);
  EXPECT_EQ(Status(*window), "No COM Port Present");
  EXPECT_EQ(Chip(*window), "");
  EXPECT_FALSE(window->Connected());
}

TEST_F(TRealBoardTest, SilentBoardIsNotFoundWithinTheDriverBound) {
  // Opens a pseudo-terminal and passes its slave path as the port: the device opens, but nothing
  // on the other side ever answers.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string path = ptsname(master);
  TScopedEnv env("PIC18C658_COM1", path.c_str());
  // No reset, so Start finishes without the manual-clock wait and its duration can be measured
  // with the real steady clock.
  mcpicModule->SetAvoidInitialization(true);
  auto window = NewWindow();
  TRecorder replies(window->GetOutports(0));
  const auto started = std::chrono::steady_clock::now();
  window->Start();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(Status(*window), "Eval Board Not Found.");
  EXPECT_FALSE(window->Connected());
  // One connection check, one register read: a few driver bounds at most.
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  DispatchPendingQueues();
  EXPECT_TRUE(replies.Posted.empty()) << "no image from a board that is not there";
  // Closes the pseudo-terminal master only after the window's checks are done.
  close(master);
}

}  // namespace
