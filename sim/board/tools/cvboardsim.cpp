// cvboardsim: serves the simulated evaluation board on a new pseudo-terminal, so that the
// board driver (or any terminal program) can talk to it as to a board on a serial port.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/board_server.h"
#include "sim/board/demo_nodes.h"
#include "sim/board/pseudo_terminal.h"
#include "sim/board/sim_board.h"
#include "sim/board/traffic.h"

namespace {

// Printed by --help; these option descriptions and the branches of ParseArgs describe the same
// set, so a new option needs an entry in both.
constexpr const char* kUsage =
    "Usage: cvboardsim [options]\n"
    "\n"
    "Serves a simulated evaluation board on a new pseudo-terminal and prints the\n"
    "terminal's path on standard output (one line). Give that path to the board driver,\n"
    "for example PIC18C658_COM1=<path>. Runs until interrupted (SIGINT, SIGTERM,\n"
    "SIGHUP) or until standard input ends.\n"
    "\n"
    "Options:\n"
    "  --image FILE     initial register image: a file of exactly 256 bytes, byte n for\n"
    "                   driver address n, written in configuration mode after the\n"
    "                   power-on reset with CANCON (111) last; registers the chip keeps\n"
    "                   read-only keep their reset values\n"
    "  --baud RATE      the board's line rate at start, in bit/s (default 38400)\n"
    "  --line-timing    bytes take their transmission time at the line rate\n"
    "                   (10 bits per byte, both directions)\n"
    "  --noise RATE     probability (0 to 1) per byte and direction that a byte is\n"
    "                   corrupted\n"
    "  --drop RATE      probability (0 to 1) per byte and direction that a byte is lost\n"
    "  --seed N         seed of the noise and drop decisions (default 1)\n"
    "  --rate-check     bytes arrive as garbage while the terminal's line rate differs\n"
    "                   from the board's, as on a real line\n"
    "  --max-baud RATE  the fastest line rate the board agrees to switch to, in bit/s\n"
    "                   (default: every baud-rate code, up to 39321600)\n"
    "  --mute           take bytes but never answer (a board without firmware)\n"
    "  --ignore-stdin   keep running when standard input ends\n"
    "  --traffic SPEC   a traffic node on the board's CAN bus, at the bit rate of the\n"
    "                   board's controller: entries ID:DLC:PERIOD separated by commas;\n"
    "                   ID in hexadecimal, with a trailing x for an extended identifier;\n"
    "                   DLC 0 to 8; PERIOD in milliseconds (1 to 3600000). Data byte n\n"
    "                   of an entry's k-th frame is (k + n) mod 256. Example:\n"
    "                   --traffic 100:8:10,18FF0001x:8:100. Without it the bus has a\n"
    "                   silent node that only acknowledges the board's frames.\n"
    "                   Frames take their bit time on the bus (47 bits standard, 67\n"
    "                   extended, 8 per data byte, stuff bits not counted)\n"
    "  --nodes SET      demo (the default) or none: the demonstration nodes on the\n"
    "                   board's CAN bus, two Vorndom modules (letter addresses 255 and\n"
    "                   254) and a LIN node behind the second one's gateway; they stay\n"
    "                   silent until letters set them up (sim/board/DEMO_NODES.md)\n"
    "  --alone          no traffic node and no demonstration nodes: nobody\n"
    "                   acknowledges the board's frames (not with --nodes demo)\n"
    "  --stats          print the line counters on standard error at exit\n"
    "  --help           show this text\n";

// Parsed command line: Server is handed to the board server as is, and the other fields steer how
// main builds the board, its bus nodes and its wait loop.
struct TArgs {
  Pic18Protocol::TBoardServerOptions Server;
  std::string Image;
  std::vector<BoardSim::TTrafficEntry> Traffic;
  bool RateCheck = false;
  bool Alone = false;
  // Empty when --nodes was not given, so that --alone conflicts only with an explicit --nodes demo
  // while the default still means demo.
  std::optional<BoardSim::ENodeSet> Nodes;
  bool IgnoreStdin = false;
  bool Stats = false;
};

// Accepts only a whole string that strtod reads as a number from 0 to 1. Trailing text, an empty
// string and NaN (which fails both comparisons) are rejected.
bool ParseRate(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && value >= 0.0 && value <= 1.0;
}

// Accepts only decimal digits that fill the whole string. from_chars takes no sign or leading
// space, and a value above 4294967295 fails with result_out_of_range.
bool ParseUnsigned(const char* text, uint32_t& value) {
  const char* last = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, last, value);
  return ptr != text && ec == std::errc() && ptr == last;
}

// 0 to go on, otherwise the exit code.
int ParseArgs(int argc, char** argv, TArgs& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The value of an option is peeked here; each option that consumes it advances i itself.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    const auto needValue = [&]() {
      if (value == nullptr) std::fprintf(stderr, "cvboardsim: %s needs a value\n", arg.c_str());
      return value != nullptr;
    };
    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      // A negative code means help was printed; main turns it into exit status 0.
      return -1;
    } else if (arg == "--line-timing") {
      args.Server.LineTiming = true;
    } else if (arg == "--alone") {
      args.Alone = true;
    } else if (arg == "--rate-check") {
      args.RateCheck = true;
    } else if (arg == "--mute") {
      args.Server.Mute = true;
    } else if (arg == "--ignore-stdin") {
      args.IgnoreStdin = true;
    } else if (arg == "--stats") {
      args.Stats = true;
    } else if (arg == "--image") {
      if (!needValue()) return 2;
      args.Image = value;
      ++i;
    } else if (arg == "--traffic") {
      if (!needValue()) return 2;
      std::string error;
      std::optional<std::vector<BoardSim::TTrafficEntry>> traffic = BoardSim::ParseTrafficSpec(value, error);
      if (!traffic) {
        std::fprintf(stderr, "cvboardsim: bad value for --traffic: %s\n", error.c_str());
        return 2;
      }
      args.Traffic = std::move(*traffic);
      ++i;
    } else if (arg == "--nodes") {
      if (!needValue()) return 2;
      // Stored even when parsing fails, which does no harm since ok then ends the run with status
      // 2.
      BoardSim::ENodeSet nodes = BoardSim::ENodeSet::Demo;
      ok = BoardSim::ParseNodeSet(value, nodes);
      args.Nodes = nodes;
      ++i;
    } else if (arg == "--baud") {
      if (!needValue()) return 2;
      ok = ParseUnsigned(value, args.Server.LineRate) && args.Server.LineRate > 0;
      ++i;
    } else if (arg == "--max-baud") {
      if (!needValue()) return 2;
      ok = ParseUnsigned(value, args.Server.MaxLineRate);
      ++i;
    } else if (arg == "--seed") {
      if (!needValue()) return 2;
      ok = ParseUnsigned(value, args.Server.Seed);
      ++i;
    } else if (arg == "--noise") {
      if (!needValue()) return 2;
      ok = ParseRate(value, args.Server.NoiseRate);
      ++i;
    } else if (arg == "--drop") {
      if (!needValue()) return 2;
      ok = ParseRate(value, args.Server.DropRate);
      ++i;
    } else {
      std::fprintf(stderr, "cvboardsim: unknown option %s (see --help)\n", arg.c_str());
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "cvboardsim: bad value for %s: %s\n", arg.c_str(), value);
      return 2;
    }
  }
  // The optional compares unequal to Demo when --nodes was absent, so --alone on its own, or with
  // --nodes none, passes.
  if (args.Alone && args.Nodes == BoardSim::ENodeSet::Demo) {
    std::fprintf(stderr, "cvboardsim: --alone and --nodes demo exclude each other\n");
    return 2;
  }
  return 0;
}

// Reads the whole file and checks for exactly 256 bytes before writing anything, so a file of any
// other size leaves the board in its power-on state.
bool LoadImage(const std::string& path, BoardSim::TSimBoard& board) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cvboardsim: cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (image.size() != 256) {
    std::fprintf(stderr, "cvboardsim: %s holds %zu bytes, not 256\n", path.c_str(), image.size());
    return false;
  }
  constexpr uint32_t kCanstat = 110, kCancon = 111;
  // CANCON goes last: it may take the controller out of configuration mode, after which
  // filters, masks and bit timing no longer take writes.
  board.WriteRegisters(0, image.data(), kCanstat);
  // After addresses 0 to 109 above, this writes 112 to 255 (256 - 112 = 144 bytes). CANSTAT at 110
  // is never written from the image, and CANCON at 111 comes next.
  board.WriteRegisters(kCancon + 1, image.data() + kCancon + 1, 256 - (kCancon + 1));
  board.WriteRegisters(kCancon, image.data() + kCancon, 1);
  return true;
}

}  // namespace

// Builds the board and its bus nodes, opens the pseudo-terminal and starts the server on its
// master side. It then waits for a signal or the end of standard input before stopping.
int main(int argc, char** argv) {
  TArgs args;
  if (const int code = ParseArgs(argc, argv, args); code != 0) return code < 0 ? 0 : code;

  auto board = std::make_unique<BoardSim::TSimBoard>();
  if (!args.Image.empty() && !LoadImage(args.Image, *board)) return 1;
  // The reference is taken before the unique_ptr is moved into the server; it serves the bit-rate
  // lambda and AddDemoNodes. Moving the pointer does not move the board object.
  BoardSim::TSimBoard& model = *board;
  // Without --traffic, Traffic is empty and the node only acknowledges. Its bit rate follows the
  // board's controller, and the node is Off while that rate is 0.
  if (!args.Alone)
    board->AddNode(std::make_unique<BoardSim::TTrafficNode>(std::move(args.Traffic),
                                                            [&model] { return model.Can().BitRate(); }));
  if (!args.Alone && args.Nodes.value_or(BoardSim::ENodeSet::Demo) == BoardSim::ENodeSet::Demo)
    BoardSim::AddDemoNodes(model);

  BoardSim::TPseudoTerminal terminal;
  // On failure nothing is left open, and the process exits with 1 before any signal setup or
  // server start.
  if (std::string error; !BoardSim::OpenPseudoTerminal(args.Server.LineRate, terminal, error)) {
    std::fprintf(stderr, "cvboardsim: %s\n", error.c_str());
    return 1;
  }
  const int master = terminal.Master;
  const std::string path = terminal.Path;
  // Captured by value, the closure reads the rate from the master descriptor each time the server
  // calls it. Without --rate-check it stays unset.
  if (args.RateCheck) args.Server.TerminalRate = [master] { return BoardSim::TerminalLineRate(master); };

  // Signals are taken by the main loop only; the server thread never sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // The signals are blocked before the server is constructed and started, so any thread it starts
  // inherits the blocked mask.
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  // With SIGPIPE ignored, a write to a terminal whose other side is gone fails with EPIPE instead
  // of ending the process.
  signal(SIGPIPE, SIG_IGN);
  // If signalfd fails it returns -1. poll ignores a negative descriptor, so that entry then never
  // fires.
  const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

  Pic18Protocol::TBoardServer server(std::move(board), master, args.Server);
  if (!server.Start()) {
    std::fprintf(stderr, "cvboardsim: cannot start the board\n");
    return 1;
  }
  // The path is printed only after the server has started, so a reader that takes this line finds
  // the board already being served.
  std::printf("%s\n", path.c_str());
  std::fflush(stdout);

  bool watchStdin = !args.IgnoreStdin;
  for (;;) {
    // A negative descriptor makes poll skip the stdin entry; this is how --ignore-stdin and an
    // invalid stdin stop it from being watched.
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {watchStdin ? STDIN_FILENO : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      // An interrupted poll is retried, and any other poll error ends the loop.
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) break;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[256];
      // The bytes are read only to drain stdin and are discarded. A read returning 0 is end of
      // input, while EINTR and EAGAIN just go round again.
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
    }
    // POLLNVAL means descriptor 0 is not open. It is dropped from later polls instead of making
    // every poll return at once.
    if (fds[1].revents & POLLNVAL) watchStdin = false;
  }

  server.Stop();
  if (args.Stats) {
    const Pic18Protocol::TBoardServerStats s = server.Stats();
    std::fprintf(stderr,
                 "cvboardsim: %llu bytes in, %llu out; %llu requests, %llu retransmitted, %llu malformed frames, "
                 "%llu stray bytes; injected: %llu corrupted, %llu lost; line rate %u bit/s\n",
                 static_cast<unsigned long long>(s.BytesIn), static_cast<unsigned long long>(s.BytesOut),
                 static_cast<unsigned long long>(s.Endpoint.Requests),
                 static_cast<unsigned long long>(s.Endpoint.Duplicates),
                 static_cast<unsigned long long>(s.Endpoint.Decoder.Malformed),
                 static_cast<unsigned long long>(s.Endpoint.Decoder.SkippedBytes),
                 static_cast<unsigned long long>(s.NoiseBytes), static_cast<unsigned long long>(s.DroppedBytes),
                 s.LineRate);
  }
  // The terminal side, held open since OpenPseudoTerminal, is closed only here after the server
  // has stopped; the master was handed to the server.
  close(terminal.Terminal);
  if (signalFd >= 0) close(signalFd);
  return 0;
}
