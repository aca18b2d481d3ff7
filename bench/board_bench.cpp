// Board driver throughput, through the driver's C functions as the board link calls them.
//
// With line timing (the simulated board served on a pseudo-terminal, every byte taking
// 10 bits at the line rate) at 38400 and 115200 bit/s: the time to read the register
// image as the board link does (nine block reads) and the frames per second
// pic18C658CanReqRead delivers, each also as the fraction of what the line's byte rate
// allows for the protocol's bytes (1.0 = the line is never idle).
// Without line timing (the in-process board "sim"): register-block reads per second and
// frames per second. Figures are medians of the timed samples (means in brackets).
//
//   board_bench [seconds per figure, default 1]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "drivers/pic18c658/pic18c658.h"
#include "drivers/pic18c658/protocol.h"
#include "sim/board/board_server.h"
#include "sim/board/pseudo_terminal.h"
#include "sim/board/sim_board.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace Pic18Protocol;

constexpr int32_t kCancon = 111;
constexpr uint8_t kLoopback = 0x40;

// The board link's register image: nine block reads.
constexpr struct {
  int32_t Address, Count;
} kImageBlocks[] = {{0, 16}, {16, 16}, {32, 15}, {48, 15}, {64, 15}, {80, 15}, {96, 16}, {112, 7}, {163, 3}};

// Protocol bytes on the line for one read of `count` registers: request and reply.
constexpr size_t ReadBytes(int32_t count) {
  return (kFrameOverhead + 2) + (kFrameOverhead + 1 + static_cast<size_t>(count));
}
constexpr size_t ImageBytes() {
  size_t total = 0;
  for (const auto& b : kImageBlocks) total += ReadBytes(b.Count);
  return total;
}
// Taking one 8-byte frame out of a receive buffer.
constexpr size_t ReqReadBytes() { return (kFrameOverhead + 1) + (kFrameOverhead + 1 + kCanFrameHeader + 8); }

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Median and mean of timed samples, in seconds. The median is the figure reported: a
// busy machine adds scheduling delays to a few samples, which the mean would carry.
struct TSamples {
  std::vector<double> Values;
  void Add(TClock::duration d) { Values.push_back(Seconds(d)); }
  double Median() {
    if (Values.empty()) return -1;
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
  }
  double Mean() const {
    return Values.empty() ? -1 : std::accumulate(Values.begin(), Values.end(), 0.0) / static_cast<double>(Values.size());
  }
};

bool ReadImage() {
  uint8_t registers[256];
  for (const auto& b : kImageBlocks) {
    if (pic18C658ReadRegister(b.Address, registers + b.Address, b.Count) != 0) return false;
  }
  return true;
}

// Times of register image reads over `budget`.
TSamples ImageReads(double budget) {
  TSamples samples;
  ReadImage();
  const auto start = TClock::now();
  do {
    const auto t0 = TClock::now();
    if (!ReadImage()) return {};
    samples.Add(TClock::now() - t0);
  } while (Seconds(TClock::now() - start) < budget);
  return samples;
}

// Times of 16-byte block reads over `budget`.
TSamples BlockReads(double budget) {
  TSamples samples;
  uint8_t block[16];
  const auto start = TClock::now();
  do {
    const auto t0 = TClock::now();
    if (pic18C658ReadRegister(96, block, 16) != 0) return {};
    samples.Add(TClock::now() - t0);
  } while (Seconds(TClock::now() - start) < budget);
  return samples;
}

// Times of pic18C658CanReqRead calls that deliver a frame. The frames are sent in
// loopback mode beforehand; only the reads are timed.
TSamples ReqReads(double budget) {
  TSamples samples;
  if (pic18C658CanInit() != 0) return {};
  uint8_t cancon = 0;
  pic18C658ReadRegister(kCancon, &cancon, 1);
  cancon = static_cast<uint8_t>((cancon & 0x1F) | kLoopback);
  pic18C658WriteRegister(kCancon, &cancon, 1);

  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const auto start = TClock::now();
  while (Seconds(TClock::now() - start) < budget || samples.Values.empty()) {
    if (pic18C658CanWrite(0, 0x123, 0, 8, data) != 0) return {};
    int32_t id = 0, flags = 0, length = 0;
    uint8_t received[8];
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const auto t0 = TClock::now();
      const int32_t r = pic18C658CanReqRead(0, &id, &flags, &length, received);
      const auto t1 = TClock::now();
      if (r == 0) {
        samples.Add(t1 - t0);
        break;
      }
      if (r != -1) return {};
    }
  }
  return samples;
}

// The simulated board on a pseudo-terminal with line timing; COM1 points at it.
class TTimedBoard {
public:
  explicit TTimedBoard(uint32_t rate) {
    BoardSim::TPseudoTerminal terminal;
    if (std::string error; !BoardSim::OpenPseudoTerminal(rate, terminal, error)) return;
    const int master = terminal.Master;
    FPath = terminal.Path;
    FTerminal = terminal.Terminal;
    TBoardServerOptions options;
    options.LineRate = rate;
    options.LineTiming = true;
    FServer = std::make_unique<TBoardServer>(std::make_unique<BoardSim::TSimBoard>(), master, options);
    if (!FServer->Start()) FServer.reset();
  }
  ~TTimedBoard() {
    picCloseSerialPort();
    FServer.reset();
    if (FTerminal >= 0) close(FTerminal);
  }
  bool Ok() const { return FServer != nullptr; }
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
  int FTerminal = -1;
  std::unique_ptr<TBoardServer> FServer;
};

bool Connect(const std::string& device) {
  setenv("PIC18C658_COM1", device.c_str(), 1);
  return picSetSerialPort(0, 10) == 0 && picResetBoard() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double budget = argc > 1 ? std::atof(argv[1]) : 1.0;
  int failures = 0;

  std::printf("Register image: 9 block reads, %zu protocol bytes; pic18C658CanReqRead of an 8-byte frame: %zu bytes\n\n",
              ImageBytes(), ReqReadBytes());
  for (const uint32_t rate : {38400u, 115200u}) {
    TTimedBoard board(rate);
    if (!board.Ok() || !Connect(board.Path())) {
      std::printf("line timing at %u bit/s: cannot reach the board\n", rate);
      ++failures;
      continue;
    }
    const double byteSeconds = 10.0 / rate;
    TSamples images = ImageReads(budget);
    TSamples frames = ReqReads(budget);
    const double image = images.Median();
    const double frame = frames.Median();
    if (image <= 0 || frame <= 0) {
      std::printf("line timing at %u bit/s: a call failed\n", rate);
      ++failures;
      continue;
    }
    const double imageIdeal = byteSeconds * static_cast<double>(ImageBytes());
    const double frameIdeal = byteSeconds * static_cast<double>(ReqReadBytes());
    std::printf("line timing, %6u bit/s: register image %7.2f ms (line allows %7.2f ms): %.3f   [mean %.3f]\n",
                rate, image * 1e3, imageIdeal * 1e3, imageIdeal / image, imageIdeal / images.Mean());
    std::printf("                          pic18C658CanReqRead %7.1f frames/s (line allows %7.1f): %.3f   [mean %.3f]\n",
                1.0 / frame, 1.0 / frameIdeal, frameIdeal / frame, frameIdeal / frames.Mean());
  }

  if (!Connect("sim")) {
    std::printf("in-process board: cannot reach it\n");
    return 1;
  }
  TSamples blocks = BlockReads(budget);
  TSamples images = ImageReads(budget);
  TSamples frames = ReqReads(budget);
  const double block = blocks.Median();
  const double image = images.Median();
  const double frame = frames.Median();
  if (block <= 0 || image <= 0 || frame <= 0) {
    std::printf("in-process board: a call failed\n");
    return 1;
  }
  std::printf("\nno line timing (in-process sim): %.0f register-block reads/s (16 bytes), %.0f register images/s,\n",
              1.0 / block, 1.0 / image);
  std::printf("                                 pic18C658CanReqRead %.0f frames/s\n", 1.0 / frame);
  std::printf("                                 [means: %.0f block reads/s, %.0f images/s, %.0f frames/s]\n",
              1.0 / blocks.Mean(), 1.0 / images.Mean(), 1.0 / frames.Mean());
  picCloseSerialPort();
  return failures == 0 ? 0 : 1;
}
