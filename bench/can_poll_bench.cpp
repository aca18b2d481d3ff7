// Polling the board through the board link as the CAN controller window does, and what it
// costs the user interface.
//
// The CAN controller window (TMCPicCanController) and the board link window
// (TMCPicMainWindow), wired through the kernel with its idle-time dispatch installed. The
// controller goes on the bus at 500 kbit/s ("Go On Bus" with the bit rate typed in), then its
// poll timer runs once the window is shown. Each scenario reports
//   * frames per second that reach the controller's out-port 1, against the frames per
//     second the bus carries (the traffic node keeps the bus full, so that is also the rate
//     at which frames are offered to the board);
//   * frames lost: the bus's frames minus those received (the traffic node's own count is
//     not reachable from here), and the received frames flagged kfHwOverrun/kfSwOverrun
//     (each stands for one or more frames the board dropped before it);
//   * the event loop's delay: a zero-length timer, re-armed each time it runs, and its
//     lateness from arming to running (worst, 99th percentile, median), with polling and
//     without (the baseline), and the driver calls made during the worst delay;
//   * the most commands that waited in the board link's in-port at once.
// Scenarios: the in-process board ("sim:traffic=SPEC"); cvboardsim with line timing on a
// pseudo-terminal at 38400 bit/s, with and without traffic; and that board stopped
// (SIGSTOP) while it is being polled.
//
//   can_poll_bench [seconds per scenario, default 3]
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drivers/pic18c658/protocol.h"
#include "host/kernel/core/message_port.h"
#include "host/kernel/core/message_queue.h"
#include "host/kernel/message_dispatch.h"
#include "plugins/mcpic/Cvmcpic.h"
#include "plugins/mcpic/Cvmcpic_base.h"
#include "plugins/mcpic/board_driver.h"
#include "plugins/mcpic/board_link.h"
#include "plugins/mcpic/mcpic_can.h"
#include "plugins/mcpic/mcpic_mainwin.h"
#include "sim/board/bit_timing.h"
#include "sim/board/sim_board.h"

extern char** environ;

namespace {

using namespace Cvmcpic_base;
using mcpic_mainwin::TMCPicMainWindow;
using mcpic_mainwin::TPicDriverCalls;
using TClock = std::chrono::steady_clock;

constexpr int kPollIntervalMs = mcpic_can::TMCPicCanController::kPollIntervalMs;
constexpr uint32_t kBusBitRate = 500000;
constexpr uint32_t kLineRate = 38400;
constexpr int32_t kLineBaudCode = 10;  // 75 * 2^(10-1) = kLineRate, the board's rate at start
// Five standard 8-byte frames each millisecond ask for more than 500 kbit/s carries, so the
// node keeps the bus full: the lowest identifiers win arbitration, the highest gets the rest.
constexpr const char* kTrafficSpec = "100:8:1,101:8:1,102:8:1,103:8:1,104:8:1";
// Bits of one standard frame with 8 data bytes on the virtual bus: 47 + 8 per data byte.
constexpr double kBitsPerFrame = 47 + 8 * 8;
constexpr double kBusFramesPerSecond = kBusBitRate / kBitsPerFrame;
// One poll takes at most one frame from each of the two receive buffers.
constexpr double kPollFramesPerSecond = 2 * 1000.0 / kPollIntervalMs;
// Bytes on the serial line for one pic18C658CanReqRead that brings an 8-byte frame: request
// and reply, 10 bits each at the line rate.
constexpr size_t kReqReadLineBytes =
    (Pic18Protocol::kFrameOverhead + 1) + (Pic18Protocol::kFrameOverhead + 1 + Pic18Protocol::kCanFrameHeader + 8);
constexpr double kLineFramesPerSecond = kLineRate / 10.0 / kReqReadLineBytes;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---- Driver calls, timed ---------------------------------------------------------------------

struct TCallFigures {
  int Count = 0;
  int Failed = 0;
  int Pending = 0;  // answered "not yet" under the board link's wait limit
  double TotalMs = 0;
};
using TCallSummary = std::map<std::string, TCallFigures>;

std::string Describe(const TCallSummary& summary) {
  std::string text;
  for (const auto& [name, f] : summary) {
    std::string notes;
    if (f.Pending > 0) notes += ", " + std::to_string(f.Pending) + " pending";
    if (f.Failed > 0) notes += ", " + std::to_string(f.Failed) + " failed";
    char line[200];
    std::snprintf(line, sizeof line, "%s%s x%d (%.1f ms%s)", text.empty() ? "" : ", ", name.c_str(), f.Count,
                  f.TotalMs, notes.c_str());
    text += line;
  }
  return text.empty() ? "no driver call" : text;
}

// Every call of the real driver, timed. `SinceProbe` holds the calls made since the event loop
// last ran the probe; `Total` all calls since the last Reset.
struct TCallLog {
  TCallSummary SinceProbe;
  TCallSummary Total;
  void Add(const char* name, TClock::duration took, int32_t result) {
    for (TCallSummary* s : {&SinceProbe, &Total}) {
      TCallFigures& f = (*s)[name];
      ++f.Count;
      if (result == PIC18C658_PENDING)
        ++f.Pending;
      else if (result < 0 && result != PIC18C658_NO_FRAME)
        ++f.Failed;
      f.TotalMs += Ms(took);
    }
  }
  void Reset() {
    SinceProbe.clear();
    Total.clear();
  }
};

TCallLog gCalls;
TPicDriverCalls gReal;

template <class F>
int32_t Timed(const char* name, F&& call) {
  const auto t0 = TClock::now();
  const int32_t result = call();
  gCalls.Add(name, TClock::now() - t0, result);
  return result;
}

// The real driver's table with every entry timed.
TPicDriverCalls TimedDriverCalls() {
  gReal = mcpic_mainwin::RealPicDriverCalls();
  TPicDriverCalls c = gReal;
  c.DllInit = [] { return Timed("DllInit", [] { return gReal.DllInit(); }); };
  c.SetSerialPort = [](int32_t p, int32_t b) { return Timed("SetSerialPort", [&] { return gReal.SetSerialPort(p, b); }); };
  c.SetSerialBaudRate = [](uint8_t b) { return Timed("SetSerialBaudRate", [&] { return gReal.SetSerialBaudRate(b); }); };
  c.CheckSerialPort = [] { return Timed("CheckSerialPort", [] { return gReal.CheckSerialPort(); }); };
  c.CloseSerialPort = [] { return Timed("CloseSerialPort", [] { return gReal.CloseSerialPort(); }); };
  c.ResetBoard = [] { return Timed("ResetBoard", [] { return gReal.ResetBoard(); }); };
  c.InitBoard = [] { return Timed("InitBoard", [] { return gReal.InitBoard(); }); };
  c.ReadSerGar = [](char* b, int32_t* n) { return Timed("ReadSerGar", [&] { return gReal.ReadSerGar(b, n); }); };
  c.ReadRegister = [](int32_t a, uint8_t* d, int32_t n) {
    return Timed("ReadRegister", [&] { return gReal.ReadRegister(a, d, n); });
  };
  c.WriteRegister = [](int32_t a, const uint8_t* d, int32_t n) {
    return Timed("WriteRegister", [&] { return gReal.WriteRegister(a, d, n); });
  };
  c.CanInit = [] { return Timed("CanInit", [] { return gReal.CanInit(); }); };
  c.CanExit = [] { return Timed("CanExit", [] { return gReal.CanExit(); }); };
  c.BusOn = [] { return Timed("BusOn", [] { return gReal.BusOn(); }); };
  c.BusOnNoInit = [] { return Timed("BusOnNoInit", [] { return gReal.BusOnNoInit(); }); };
  c.BusOff = [] { return Timed("BusOff", [] { return gReal.BusOff(); }); };
  c.CanWrite = [](int32_t ch, int32_t id, int32_t fl, int32_t n, const uint8_t* d) {
    return Timed("CanWrite", [&] { return gReal.CanWrite(ch, id, fl, n, d); });
  };
  c.CanReqRead = [](int32_t b, int32_t* id, int32_t* fl, int32_t* n, uint8_t* d) {
    return Timed("CanReqRead", [&] { return gReal.CanReqRead(b, id, fl, n, d); });
  };
  return c;
}

// ---- The reply counter, the event-loop probe ------------------------------------------------

// A live queue on a port: counts the frames and the error-register replies it carries.
class TReplyCounter {
public:
  explicit TReplyCounter(TMessagePort* replies) : FQueue(nullptr) {
    FQueue.SetHandler([this](const TKFMessage* msg) {
      if (const auto* frame = msg->As<TKFCanMessage>()) {
        ++Frames;
        if ((frame->Flags & (kfHwOverrun | kfSwOverrun)) != 0) ++Overruns;
      } else if (const auto* data = msg->As<TMCPicDataMsg>(); data != nullptr && data->MsgType == mcpReadErrorRegister) {
        ++ErrorReplies;
      }
      msg->Release();
    });
    replies->Connect(&FQueue);
  }
  void Reset() { Frames = Overruns = ErrorReplies = 0; }

  uint64_t Frames = 0;
  uint64_t Overruns = 0;
  uint64_t ErrorReplies = 0;

private:
  TMessageQueue FQueue;
};

struct TDelays {
  double Worst = 0, P99 = 0, Median = 0;
  size_t Samples = 0;
  std::string WorstCalls;  // the driver calls made while the worst delay built up
  size_t MostWaiting = 0;  // commands in the board link's in-port, the most at one probe
  size_t OverGoal = 0;     // delays above the responsiveness goal of 50 ms
};

constexpr double kResponsivenessGoalMs = 50;

// A zero-length timer re-armed each time it runs; its lateness is the event loop's delay.
class TLoopProbe {
public:
  explicit TLoopProbe(const TMessageQueue* boardLinkInport) : FInport(boardLinkInport) {
    FTimer.setSingleShot(true);
    FTimer.setInterval(0);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Run(); });
  }
  void Start() {
    FSamples.clear();
    FWorst = 0;
    FResult = {};
    gCalls.SinceProbe.clear();
    FArmed = TClock::now();
    FTimer.start();
  }
  TDelays Stop() {
    FTimer.stop();
    std::sort(FSamples.begin(), FSamples.end());
    if (!FSamples.empty()) {
      FResult.Samples = FSamples.size();
      FResult.Worst = FSamples.back();
      FResult.P99 = FSamples[std::min(FSamples.size() - 1, FSamples.size() * 99 / 100)];
      FResult.Median = FSamples[FSamples.size() / 2];
    }
    return FResult;
  }

private:
  void Run() {
    const auto now = TClock::now();
    const double late = Ms(now - FArmed);
    if (FSamples.empty() || late > FWorst) {
      FWorst = late;
      FResult.WorstCalls = Describe(gCalls.SinceProbe);
    }
    FSamples.push_back(late);
    if (late > kResponsivenessGoalMs) ++FResult.OverGoal;
    FResult.MostWaiting = std::max(FResult.MostWaiting, FInport->PendingCount());
    gCalls.SinceProbe.clear();
    FArmed = TClock::now();
    FTimer.start();
  }

  const TMessageQueue* FInport;
  QTimer FTimer;
  TClock::time_point FArmed{};
  std::vector<double> FSamples;
  double FWorst = 0;
  TDelays FResult;
};

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto until = TClock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (TClock::now() >= until) return false;
    RunFor(5);
  }
  return true;
}

// ---- cvboardsim as a child -------------------------------------------------------------------

class TBoardProcess {
public:
  explicit TBoardProcess(const std::vector<std::string>& options) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> args{CVBOARDSIM_PATH};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&FPid, CVBOARDSIM_PATH, &actions, nullptr, argv.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    FStdin = in[1];
    // The program prints its terminal's path once the board runs.
    pollfd fd{out[0], POLLIN, 0};
    char buffer[256];
    ssize_t n = 0;
    if (FPid > 0 && poll(&fd, 1, 10000) == 1 && (n = read(out[0], buffer, sizeof buffer - 1)) > 0) {
      FPath.assign(buffer, static_cast<size_t>(n));
      FPath.erase(FPath.find_last_not_of("\r\n") + 1);
    }
    close(out[0]);
  }
  ~TBoardProcess() {
    if (FPid > 0) {
      kill(FPid, SIGCONT);
      close(FStdin);
      int status = 0;
      waitpid(FPid, &status, 0);
    }
  }
  TBoardProcess(const TBoardProcess&) = delete;
  TBoardProcess& operator=(const TBoardProcess&) = delete;

  const std::string& Path() const { return FPath; }
  void Stop() { kill(FPid, SIGSTOP); }
  void Continue() { kill(FPid, SIGCONT); }

private:
  pid_t FPid = -1;
  int FStdin = -1;
  std::string FPath;
};

// ---- Scenarios -------------------------------------------------------------------------------

struct TScenario {
  const char* Name;
  std::vector<std::string> BoardOptions;  // cvboardsim's; empty: the in-process board
  bool Traffic = true;
  bool StopBoard = false;  // the board stops answering while it is polled
};

bool RunScenario(const TScenario& s, double seconds) {
  std::printf("%s\n", s.Name);
  std::unique_ptr<TBoardProcess> process;
  std::string device = std::string("sim:traffic=") + kTrafficSpec;
  if (!s.BoardOptions.empty()) {
    process = std::make_unique<TBoardProcess>(s.BoardOptions);
    if (process->Path().empty()) {
      std::printf("    cannot run cvboardsim\n");
      return false;
    }
    device = process->Path();
  }
  setenv("PIC18C658_COM1", device.c_str(), 1);
  mcpicModule->RestoreDefaults();
  mcpicModule->SetSerialBaudRateExp(kLineBaudCode);
  // The connection check initialises the controller (receive filters open, both formats).
  mcpicModule->SetCanInitExit(true);

  auto window = std::make_unique<TMCPicMainWindow>(nullptr);
  TMessageQueue* inport = window->GetInports(0);
  auto controller = std::make_unique<mcpic_can::TMCPicCanController>(nullptr);
  controller->GetOutports(0)->Connect(inport);
  window->GetOutports(0)->Connect(controller->GetInports(0));
  TReplyCounter replies(controller->GetOutports(1));
  TReplyCounter errorReplies(window->GetOutports(0));
  window->Start();
  if (!RunUntil([&] { return !window->Busy(); }, 5000) || !window->Connected()) {
    std::printf("    the board link did not connect\n");
    return false;
  }

  controller->findChild<QComboBox*>("SpeedCombo")->setEditText(QString::number(kBusBitRate / 1000));
  controller->findChild<QLineEdit*>("SamplingPointEdit")->setText("75");
  controller->OnBusBtnClick();
  RunUntil([&] { return inport->PendingCount() == 0; }, 5000);
  RunFor(50);
  uint8_t brg[3] = {};
  mcpic_mainwin::PicDriver().ReadRegister(mcpic_mainwin::kBrgCon1Address, brg, 3);
  const uint32_t rate = BoardSim::BitRate(BoardSim::TSimBoard::kDefaultClockHz, {brg[0], brg[1], brg[2]});
  std::printf("    bus: BRGCON1..3 read back %02X %02X %02X = %u bit/s; traffic %s\n", brg[0], brg[1], brg[2], rate,
              s.Traffic ? kTrafficSpec : "none (a silent node)");

  TLoopProbe probe(inport);
  probe.Start();
  RunFor(static_cast<int>(seconds * 1000));
  const TDelays base = probe.Stop();

  replies.Reset();
  errorReplies.Reset();
  gCalls.Reset();
  const auto started = TClock::now();
  probe.Start();
  // Showing the window starts its poll timer.
  controller->show();
  if (s.StopBoard) process->Stop();
  RunFor(static_cast<int>(seconds * 1000));
  const TDelays polled = probe.Stop();
  const double elapsed = std::chrono::duration<double>(TClock::now() - started).count();
  const uint64_t frames = replies.Frames;
  const TCallSummary calls = gCalls.Total;
  controller.reset();

  const double fps = static_cast<double>(frames) / elapsed;
  std::printf("    polling: %.1f error-register replies/s; driver: %s\n",
              static_cast<double>(errorReplies.ErrorReplies) / elapsed, Describe(calls).c_str());
  if (s.Traffic && !s.StopBoard) {
    const double offered = kBusFramesPerSecond * elapsed;
    std::printf("    frames: %.1f/s of %.1f/s on the bus (ratio %.4f); lost %.0f of %.0f (bus - received), "
                "%llu received with an overrun flag\n",
                fps, kBusFramesPerSecond, fps / kBusFramesPerSecond, offered - static_cast<double>(frames), offered,
                static_cast<unsigned long long>(replies.Overruns));
  } else {
    std::printf("    frames: %.1f/s\n", fps);
  }
  std::printf(
      "    event-loop delay polling: worst %.1f ms, p99 %.1f ms, median %.2f ms (%zu samples, %zu over %.0f ms)\n",
      polled.Worst, polled.P99, polled.Median, polled.Samples, polled.OverGoal, kResponsivenessGoalMs);
  std::printf(
      "    baseline (no polling):    worst %.1f ms, p99 %.1f ms, median %.2f ms (%zu samples, %zu over %.0f ms)\n",
      base.Worst, base.P99, base.Median, base.Samples, base.OverGoal, kResponsivenessGoalMs);
  std::printf("    worst delay held by: %s\n", polled.WorstCalls.c_str());
  const char* link = window->Connected() ? "connected" : "no longer connected";
  if (window->BoardLost()) link = "lost the board";
  std::printf("    most commands waiting in the board link's in-port: %zu; board link %s\n", polled.MostWaiting, link);

  if (process) process->Continue();
  RunUntil([&] { return inport->PendingCount() == 0; }, 10000);
  window.reset();
  RunUntil([] { return !HasPendingMessages(); }, 2000);
  mcpic_mainwin::RealPicDriverCalls().CloseSerialPort();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: can_poll_bench [seconds per scenario, default 3]\n");
    return 2;
  }
  // Settings go to a sandbox of their own, and no display is needed.
  char sandboxTemplate[] = "/tmp/can_poll_bench.XXXXXX";
  const char* sandbox = mkdtemp(sandboxTemplate);
  if (sandbox == nullptr) return 1;
  setenv("CORVANE_REGISTRY", (std::string(sandbox) + "/registry.sqlite3").c_str(), 1);
  setenv("XDG_CONFIG_HOME", sandbox, 1);
  setenv("XDG_DATA_HOME", sandbox, 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);

  int failures = 0;
  {
    QApplication app(argc, argv);
    Cvmcpic::Initialize();
    InstallMessageDispatch();
    const mcpic_mainwin::TPicDriverCalls previous = mcpic_mainwin::SetPicDriverCalls(TimedDriverCalls());

    std::printf("CAN bus %u bit/s, standard frames of 8 bytes (%.0f bits): the bus carries %.1f frames/s.\n"
                "Poll: mcpReadCanMessages + mcpReadErrorRegister every %d ms, at most %.0f frames/s (two receive\n"
                "buffers); a line at %u bit/s carries at most %.1f frames/s (%zu bytes per frame read).\n"
                "%.1f s per figure.\n\n",
                kBusBitRate, kBitsPerFrame, kBusFramesPerSecond, kPollIntervalMs, kPollFramesPerSecond,
                kLineRate, kLineFramesPerSecond, kReqReadLineBytes, seconds);
    const std::string traffic = kTrafficSpec;
    const TScenario scenarios[] = {
        {"(a) in-process board, sim:traffic=SPEC", {}, true, false},
        {"(b) cvboardsim --line-timing, 38400 bit/s, with traffic", {"--line-timing", "--traffic", traffic}, true,
         false},
        {"(b) cvboardsim --line-timing, 38400 bit/s, no traffic", {"--line-timing"}, false, false},
        {"(c) cvboardsim --line-timing, 38400 bit/s, stopped (SIGSTOP) while polled",
         {"--line-timing", "--traffic", traffic}, true, true},
    };
    for (const TScenario& s : scenarios) {
      if (!RunScenario(s, seconds)) ++failures;
      std::printf("\n");
    }
    mcpic_mainwin::SetPicDriverCalls(previous);
    RemoveMessageDispatch();
    Cvmcpic::Finalize();
  }
  std::error_code ignored;
  std::filesystem::remove_all(sandbox, ignored);
  return failures == 0 ? 0 : 1;
}
