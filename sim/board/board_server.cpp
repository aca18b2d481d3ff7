#include "sim/board/board_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <random>
#include <utility>
#include <vector>

namespace Pic18Protocol {

namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

constexpr auto kAdvanceInterval = std::chrono::milliseconds(2);
// How long to leave a hung-up line alone before looking at it again (a pseudo-terminal
// whose other side is closed reports a hang-up until it is opened again).
constexpr auto kHangupBackoff = std::chrono::milliseconds(20);
// Text is held back while this much output waits for a reader that does not read.
constexpr size_t kOutputBacklogLimit = 4096;
constexpr auto kBatch = std::chrono::milliseconds(1);

nanoseconds ByteTime(uint32_t rate) {
  return nanoseconds(rate == 0 ? 0 : static_cast<int64_t>(10'000'000'000LL / rate));
}

// Silence after which a half-received frame is given up.
nanoseconds GapTime(uint32_t rate) { return 4 * ByteTime(rate) + std::chrono::milliseconds(10); }

struct TTimedByte {
  uint8_t Value;
  TClock::time_point Time;  // inbound: when it has fully arrived; outbound: when it has fully left
};

timespec ToTimespec(nanoseconds d) {
  const int64_t ns = std::max<int64_t>(0, d.count());
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// The serving thread: the line in both directions as the board sees it, the endpoint and
// the faults injected on the way.
class TServeLoop {
public:
  TServeLoop(BoardSim::IBoardModel& model, int fd, int wakeFd, const TBoardServerOptions& options,
             TBoardServerStats& published, std::mutex& publishedMutex)
      : FEndpoint(model, options.LineRate),
        FFd(fd),
        FWakeFd(wakeFd),
        FOptions(options),
        FRandom(options.Seed),
        FPublished(published),
        FPublishedMutex(publishedMutex) {
    FEndpoint.SetMaxLineRate(options.MaxLineRate);
    struct stat info {};
    FIsSocket = fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
    FStats.LineRate = options.LineRate;
  }

  void Run(const std::atomic<bool>& stopping) {
    // Pacing sleeps to the microsecond; the default timer slack would add 50 us to each.
    if (FOptions.LineTiming) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    FLastRx = FNextAdvance = TClock::now();
    while (!stopping.load(std::memory_order_relaxed)) {
      const TClock::time_point now = TClock::now();
      if (now >= FHangupUntil) Receive(now);
      Serve(now);
      if (now >= FNextAdvance) Tick(now);
      // Counters are published before the bytes they explain leave, so that whoever
      // sees a reply also sees the state that produced it.
      Publish();
      if (!FOutbound.empty() && now >= FHangupUntil) Send(now);
      if (FEndpoint.PendingRate() != 0 && FOutbound.empty()) {
        // The reply to the rate change has left: the line runs at the new rate now.
        FEndpoint.ApplyPendingRate();
        FRxFree = FTxFree = now;
        Publish();
        continue;
      }
      Publish();
      Sleep();
    }
  }

private:
  nanoseconds ByteTimeNow() const { return ByteTime(FEndpoint.LineRate()); }
  bool Mismatched() const { return FOptions.TerminalRate && FOptions.TerminalRate() != FEndpoint.LineRate(); }

  // Applies the injected faults to one byte; false when the byte is lost.
  bool Inject(uint8_t& value) {
    if (FOptions.DropRate > 0 && FChance(FRandom) < FOptions.DropRate) {
      ++FStats.DroppedBytes;
      return false;
    }
    if (FOptions.NoiseRate > 0 && FChance(FRandom) < FOptions.NoiseRate) {
      value = static_cast<uint8_t>(value ^ FFlip(FRandom));
      ++FStats.NoiseBytes;
    }
    return true;
  }

  // Takes whatever the line holds; each byte arrives one byte time after the one before.
  void Receive(TClock::time_point now) {
    uint8_t buffer[4096];
    for (;;) {
      const ssize_t n = read(FFd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        // End of stream or a hung-up terminal: nobody is connected right now.
        LineDown(now);
        return;
      }
      const bool garble = Mismatched();
      for (ssize_t i = 0; i < n; ++i) {
        uint8_t value = buffer[i];
        ++FStats.BytesIn;
        if (!Inject(value)) continue;
        if (garble) {
          value = static_cast<uint8_t>(FAnyByte(FRandom));
          ++FStats.NoiseBytes;
        }
        if (FOptions.Mute) continue;
        TClock::time_point arrives = now;
        if (FOptions.LineTiming) {
          arrives = std::max(FRxFree, now) + ByteTimeNow();
          FRxFree = arrives;
        }
        FInbound.push_back({value, arrives});
      }
      if (static_cast<size_t>(n) < sizeof buffer) return;
    }
  }

  // Hands the bytes that have arrived to the endpoint and carries out the requests. While
  // a rate change waits for its reply to leave, requests wait too.
  void Serve(TClock::time_point now) {
    while (FEndpoint.PendingRate() == 0) {
      FArrived.clear();
      while (!FInbound.empty() && FInbound.front().Time <= now) {
        FArrived.push_back(FInbound.front().Value);
        FLastRx = FInbound.front().Time;
        FInbound.pop_front();
      }
      const bool fed = !FArrived.empty();
      if (fed) FEndpoint.Receive(FArrived.data(), FArrived.size());
      bool progressed = false;
      while (FEndpoint.PendingRate() == 0 && FEndpoint.Step(now, FProduced)) progressed = true;
      // The firmware answers as soon as the request's last byte is in, not when this
      // thread got round to it: the reply's line time starts at that byte's arrival.
      if (!FProduced.empty()) Transmit(FOptions.LineTiming && fed ? FLastRx : now);
      if (!fed && FInbound.empty() && FEndpoint.PendingRate() == 0 && FEndpoint.Partial() &&
          now - FLastRx >= GapTime(FEndpoint.LineRate())) {
        FEndpoint.Expire();
        progressed = true;
      }
      if (!progressed) return;
    }
  }

  // Simulated time passes; the board's own text goes out unless nobody reads the line.
  void Tick(TClock::time_point now) {
    FEndpoint.Advance(now);
    FEndpoint.CollectText(FProduced);
    if (FOutbound.size() < kOutputBacklogLimit) {
      Transmit(now);
    } else {
      if (!FProduced.empty()) ++FStats.TextFramesDropped;
      FProduced.clear();
    }
    FNextAdvance = now + kAdvanceInterval;
  }

  // Puts the produced bytes on the outgoing line, starting at `start`.
  void Transmit(TClock::time_point start) {
    for (uint8_t value : FProduced) {
      if (FOptions.Mute || !Inject(value)) continue;
      TClock::time_point leaves = start;
      if (FOptions.LineTiming) {
        leaves = std::max(FTxFree, start) + ByteTimeNow();
        FTxFree = leaves;
      }
      FOutbound.push_back({value, leaves});
    }
    FProduced.clear();
  }

  // Writes what has left the board's transmitter by now.
  void Send(TClock::time_point now) {
    const bool garble = Mismatched();
    FSendBuffer.clear();
    for (const TTimedByte& b : FOutbound) {
      if (b.Time > now) break;
      FSendBuffer.push_back(garble ? static_cast<uint8_t>(FAnyByte(FRandom)) : b.Value);
    }
    if (FSendBuffer.empty()) return;
    const ssize_t n = FIsSocket ? send(FFd, FSendBuffer.data(), FSendBuffer.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                                : write(FFd, FSendBuffer.data(), FSendBuffer.size());
    if (n > 0) {
      FStats.BytesOut += static_cast<uint64_t>(n);
      if (garble) FStats.NoiseBytes += static_cast<uint64_t>(n);
      FOutbound.erase(FOutbound.begin(), FOutbound.begin() + n);
      FWriteBlocked = static_cast<size_t>(n) < FSendBuffer.size();
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      FWriteBlocked = true;
    } else if (n < 0 && errno != EINTR) {
      LineDown(now);
    }
  }

  void LineDown(TClock::time_point now) {
    FHangupUntil = now + kHangupBackoff;
    FOutbound.clear();
  }

  // Sleeps until the next thing to do, or until the line or the stop request wakes it.
  void Sleep() {
    TClock::time_point wake = FNextAdvance;
    const bool serving = FEndpoint.PendingRate() == 0;
    // Bytes are taken and given in batches of up to kBatch of line time rather than one
    // wake-up per byte; the last byte of what is queued is still on time.
    if (!FInbound.empty() && serving) wake = std::min({wake, FInbound.front().Time + kBatch, FInbound.back().Time});
    if (!FOutbound.empty() && !FWriteBlocked) {
      wake = std::min({wake, FOutbound.front().Time + kBatch, FOutbound.back().Time});
    }
    if (FEndpoint.Partial() && serving) wake = std::min(wake, FLastRx + GapTime(FEndpoint.LineRate()));
    const TClock::time_point now = TClock::now();
    const bool watchLine = now >= FHangupUntil;
    if (!watchLine) wake = std::min(wake, FHangupUntil);
    const timespec timeout = ToTimespec(std::chrono::duration_cast<nanoseconds>(wake - now));
    const short events = static_cast<short>(POLLIN | (FWriteBlocked ? POLLOUT : 0));
    pollfd fds[2] = {{FWakeFd, POLLIN, 0}, {watchLine ? FFd : -1, events, 0}};
    if (ppoll(fds, 2, &timeout, nullptr) <= 0) return;
    if (fds[1].revents & POLLOUT) FWriteBlocked = false;
    if ((fds[1].revents & (POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN)) LineDown(TClock::now());
  }

  void Publish() {
    FStats.Endpoint = FEndpoint.Stats();
    FStats.LineRate = FEndpoint.LineRate();
    std::lock_guard<std::mutex> lock(FPublishedMutex);
    FPublished = FStats;
  }

  TBoardEndpoint FEndpoint;
  int FFd;
  int FWakeFd;
  bool FIsSocket = false;
  const TBoardServerOptions& FOptions;
  std::mt19937 FRandom;
  std::uniform_real_distribution<double> FChance{0.0, 1.0};
  std::uniform_int_distribution<int> FAnyByte{0, 255};
  std::uniform_int_distribution<int> FFlip{1, 255};
  TBoardServerStats FStats;
  TBoardServerStats& FPublished;
  std::mutex& FPublishedMutex;

  std::deque<TTimedByte> FInbound;
  std::deque<TTimedByte> FOutbound;
  std::vector<uint8_t> FArrived;
  std::vector<uint8_t> FProduced;
  std::vector<uint8_t> FSendBuffer;
  TClock::time_point FRxFree{}, FTxFree{}, FLastRx{}, FNextAdvance{}, FHangupUntil{};
  bool FWriteBlocked = false;
};

}  // namespace

TBoardServer::TBoardServer(std::unique_ptr<BoardSim::IBoardModel> model, int fd, TBoardServerOptions options)
    : FModel(std::move(model)), FFd(fd), FOptions(std::move(options)) {
  FStats.LineRate = FOptions.LineRate;
}

TBoardServer::~TBoardServer() {
  Stop();
  if (FFd >= 0) close(FFd);
}

bool TBoardServer::Start() {
  if (FThread.joinable()) return true;
  if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  const int flags = fcntl(FFd, F_GETFL);
  if (flags < 0 || fcntl(FFd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  FStopping = false;
  try {
    FThread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void TBoardServer::Stop() {
  if (FThread.joinable()) {
    FStopping = true;
    const uint8_t byte = 1;
    [[maybe_unused]] const ssize_t n = write(FWake[1], &byte, 1);
    FThread.join();
  }
  for (int& fd : FWake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

TBoardServerStats TBoardServer::Stats() const {
  std::lock_guard<std::mutex> lock(FStatsMutex);
  return FStats;
}

void TBoardServer::Run() {
  TServeLoop loop(*FModel, FFd, FWake[0], FOptions, FStats, FStatsMutex);
  loop.Run(FStopping);
}

}  // namespace Pic18Protocol
