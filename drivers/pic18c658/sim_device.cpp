/*
 * Implements the "sim" device. It parses the options after the colon and builds a simulated board
 * with its nodes, served on one end of a non-blocking Unix socket pair. Each caller gets a
 * duplicate of the other end. One board per process is kept in a function-local static behind a
 * mutex; ConnectSimDevice reuses it while the device name matches exactly and replaces it
 * otherwise. TInProcessBoard keeps the driver end itself, and each connection holds shared
 * pointers to the board and the link, so a replaced board lives on until its last connection goes.
 */
#include "drivers/pic18c658/sim_device.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <mutex>
#include <optional>

#include "sim/board/sim_board.h"

namespace Pic18Driver {

namespace {

constexpr const char* kSimName = "sim";

// A decimal number in the C notation whatever the process's locale: a Qt program takes the
// user's locale at start, where strtod would stop at the point of "0.5".
bool ParseNumber(const std::string& text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // Empty text and trailing characters are refused: "0.5x" fails because parsing stops before the
  // end.
  return !text.empty() && ec == std::errc() && ptr == last;
}

bool ParseUnsigned(const std::string& text, uint32_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // Signs and values beyond 32 bits are refused: "-1", "+5" and "4294967296" all fail.
  const auto [ptr, ec] = std::from_chars(first, last, value);
  return !text.empty() && ec == std::errc() && ptr == last;
}

// The board behind the socket pair, with the driver's end kept here so that the board
// never sees its line go away while the process lives.
class TInProcessBoard {
public:
  TInProcessBoard(std::string device, int driverFd, std::shared_ptr<TSimLink> link,
                  std::unique_ptr<Pic18Protocol::TBoardServer> server)
      : FDevice(std::move(device)), FDriverFd(driverFd), FLink(std::move(link)), FServer(std::move(server)) {}
  ~TInProcessBoard() {
    // The server stops before the driver end closes. FServer is declared after FLink, so it is
    // also destroyed before the link its rate callback captures.
    FServer->Stop();
    close(FDriverFd);
  }
  TInProcessBoard(const TInProcessBoard&) = delete;
  TInProcessBoard& operator=(const TInProcessBoard&) = delete;

  const std::string& Device() const { return FDevice; }
  int DriverFd() const { return FDriverFd; }
  const std::shared_ptr<TSimLink>& Link() const { return FLink; }

private:
  std::string FDevice;
  int FDriverFd;
  std::shared_ptr<TSimLink> FLink;
  std::unique_ptr<Pic18Protocol::TBoardServer> FServer;
};

std::mutex& BoardMutex() {
  static std::mutex mutex;
  return mutex;
}

// Read and replaced only under BoardMutex, in ConnectSimDevice.
std::shared_ptr<TInProcessBoard>& CurrentBoard() {
  static std::shared_ptr<TInProcessBoard> board;
  return board;
}

std::shared_ptr<TInProcessBoard> CreateBoard(const std::string& device, std::string& error) {
  TSimOptions options;
  const size_t colon = device.find(':');
  // Plain "sim" keeps the defaults. "sim:" passes empty text, which parses as no options.
  if (colon != std::string::npos && !ParseSimOptions(device.substr(colon + 1), options, error)) return nullptr;

  int fds[2];
  // fds[0] goes to the board server; fds[1] becomes the driver end kept in TInProcessBoard.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
    error = "cannot create the simulated board's line";
    return nullptr;
  }
  auto link = std::make_shared<TSimLink>();
  // The board stops (in ~TInProcessBoard) before the link goes away.
  if (options.RateCheck) options.Server.TerminalRate = [link] { return link->TerminalRate.load(); };
  auto board = std::make_unique<BoardSim::TSimBoard>();
  // The traffic node's callback captures this reference. It stays valid after the unique_ptr moves
  // into the server, because moving the pointer does not move the board.
  BoardSim::TSimBoard& model = *board;
  if (!options.Alone)
    board->AddNode(std::make_unique<BoardSim::TTrafficNode>(std::move(options.Traffic),
                                                            [&model] { return model.Can().BitRate(); }));
  if (options.Nodes == BoardSim::ENodeSet::Demo) BoardSim::AddDemoNodes(model);
  auto server = std::make_unique<Pic18Protocol::TBoardServer>(std::move(board), fds[0], std::move(options.Server));
  if (!server->Start()) {
    // Only the driver end is closed here; fds[0] was handed to the server.
    close(fds[1]);
    error = "cannot start the simulated board";
    return nullptr;
  }
  return std::make_shared<TInProcessBoard>(device, fds[1], std::move(link), std::move(server));
}

}  // namespace

bool IsSimDevice(const std::string& device) {
  // rfind at position 0 is a prefix test, so "sim" and "sim:..." match while "simx" and "sim2" do
  // not.
  return device == kSimName || device.rfind(std::string(kSimName) + ":", 0) == 0;
}

namespace {

// Takes the options in order; the demonstration nodes are settled afterwards, since
// "alone" may come after "nodes=".
bool ParseSimItems(const std::string& text, TSimOptions& simOptions, bool& nodesGiven, std::string& error) {
  Pic18Protocol::TBoardServerOptions& options = simOptions.Server;
  size_t pos = 0;
  // Running up to pos == size lets a trailing comma yield one empty item: "mute," gives "mute",
  // then "", then stops.
  while (pos <= text.size()) {
    // The traffic SPEC has commas of its own: it takes the rest of the text.
    if (text.compare(pos, 8, "traffic=") == 0) {
      std::optional<std::vector<BoardSim::TTrafficEntry>> traffic = BoardSim::ParseTrafficSpec(text.substr(pos + 8), error);
      if (!traffic) return false;
      simOptions.Traffic = std::move(*traffic);
      return true;
    }
    const size_t comma = std::min(text.find(',', pos), text.size());
    const std::string item = text.substr(pos, comma - pos);
    pos = comma + 1;
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    // With no '=', value is empty. The flags require no '=', so "mute=" is refused, and "baud"
    // without a value fails to parse.
    const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    double rate = 0;
    if (key == "timing" && eq == std::string::npos) {
      options.LineTiming = true;
    } else if (key == "mute" && eq == std::string::npos) {
      options.Mute = true;
    } else if (key == "alone" && eq == std::string::npos) {
      simOptions.Alone = true;
    } else if (key == "nodes" && BoardSim::ParseNodeSet(value, simOptions.Nodes)) {
      nodesGiven = true;
    } else if (key == "ratecheck" && eq == std::string::npos) {
      simOptions.RateCheck = true;
    } else if (key == "baud" && ParseUnsigned(value, options.LineRate) && options.LineRate > 0) {
    } else if (key == "seed" && ParseUnsigned(value, options.Seed)) {
    } else if (key == "maxbaud" && ParseUnsigned(value, options.MaxLineRate)) {
    } else if ((key == "noise" || key == "drop") && ParseNumber(value, rate) && rate >= 0.0 && rate <= 1.0) {
      (key == "noise" ? options.NoiseRate : options.DropRate) = rate;
    } else {
      // Reached by an unknown key, a flag given a value, or a bad value; the message names the
      // whole item.
      error = "bad option for the simulated board: " + item;
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseSimOptions(const std::string& text, TSimOptions& simOptions, std::string& error) {
  bool nodesGiven = false;
  if (!ParseSimItems(text, simOptions, nodesGiven, error)) return false;
  // nodesGiven separates an explicit "nodes=demo" from the default. "nodes=demo,alone" is refused,
  // while "alone" alone or "alone,nodes=none" is accepted.
  if (simOptions.Alone && nodesGiven && simOptions.Nodes == BoardSim::ENodeSet::Demo) {
    error = "the simulated board's options alone and nodes=demo exclude each other";
    return false;
  }
  if (simOptions.Alone) simOptions.Nodes = BoardSim::ENodeSet::None;
  return true;
}

bool ConnectSimDevice(const std::string& device, TSimConnection& connection, std::string& error) {
  std::lock_guard<std::mutex> lock(BoardMutex());
  std::shared_ptr<TInProcessBoard>& board = CurrentBoard();
  // Names compare as exact strings, so "sim:mute" and "sim:mute," are different devices, and the
  // second replaces the board.
  if (!board || board->Device() != device) {
    // Dropped before the new board is built, so a failed creation leaves no current board.
    board.reset();
    board = CreateBoard(device, error);
    if (!board) return false;
  }
  // Each port gets its own duplicate, so closing it leaves the kept driver end, and the board's
  // line, open.
  const int fd = fcntl(board->DriverFd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = "cannot connect to the simulated board";
    return false;
  }
  connection.Fd = fd;
  connection.Link = board->Link();
  // The shared_ptr<void> still destroys the TInProcessBoard correctly when the last owner lets go.
  connection.Board = board;
  return true;
}

}  // namespace Pic18Driver
