#include "tests/plugins/socketcan/socket_pair_sockets.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace CvTest {

TSocketPairSockets::TSocketPairSockets(std::vector<std::string> interfaces) : FInterfaces(std::move(interfaces)) {}

TSocketPairSockets::~TSocketPairSockets() { PeerClose(); }

// Refusal is checked before the name, so a refused open fails even for a listed interface; on
// every failure fd stays -1 and no pair is kept.
int TSocketPairSockets::Open(const std::string& name, int& fd) {
  fd = -1;
  if (FRefuse != 0) return FRefuse;
  if (std::find(FInterfaces.begin(), FInterfaces.end(), name) == FInterfaces.end()) return ENODEV;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) < 0) return errno;
  const int on = 1;
  ::setsockopt(ends[0], SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on);
  // Only the previous peer end is closed here; the old channel end belongs to the channel that
  // opened it.
  PeerClose();
  FPeer = ends[1];
  FChannelEnd = ends[0];
  FOpenedName = name;
  ++FOpens;
  fd = ends[0];
  return 0;
}

int TSocketPairSockets::Read(int fd, Socketcan::TSocketRecord& record) {
  // exchange(0) makes an injected error one-shot, and it is atomic because the channel's reader
  // thread calls Read while the test thread injects.
  if (const int error = FInjectedReadError.exchange(0); error != 0) return error;
  return TRawCanSockets::Read(fd, record);
}

void TSocketPairSockets::ShrinkSendBuffer() {
  const int size = 1;
  ::setsockopt(FChannelEnd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

bool TSocketPairSockets::PeerSend(const can_frame& frame) {
  // The pair's buffer holds a few hundred frames; a full one waits for the reader to catch up.
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed channel end into an error return instead of a signal;
    // any error but EAGAIN, or five seconds without room, answers false.
    if (::send(FPeer, &frame, sizeof frame, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof frame)) return true;
    if (errno != EAGAIN) return false;
    pollfd room{FPeer, POLLOUT, 0};
    if (::poll(&room, 1, 5000) <= 0) return false;
  }
}

std::optional<can_frame> TSocketPairSockets::PeerReceive(std::chrono::milliseconds wait) {
  pollfd ready{FPeer, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
  can_frame frame{};
  if (::recv(FPeer, &frame, sizeof frame, MSG_DONTWAIT) != static_cast<ssize_t>(sizeof frame)) return std::nullopt;
  return frame;
}

bool TSocketPairSockets::PeerSeesClose(std::chrono::milliseconds wait) {
  // Frames the channel sent before closing come first.
  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd ready{FPeer, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    can_frame frame;
    // Zero from recv is end of file; a received frame or a failed read just goes round again with
    // the time that is left.
    if (::recv(FPeer, &frame, sizeof frame, MSG_DONTWAIT) == 0) return true;
  }
}

void TSocketPairSockets::PeerClose() {
  if (FPeer >= 0) ::close(FPeer);
  FPeer = -1;
}

std::function<void()> TBatchCollector::WakeUp() {
  return [this] {
    const std::lock_guard lock(FMutex);
    ++FWakeUps;
    FWoken.notify_all();
  };
}

int TBatchCollector::WakeUps() {
  const std::lock_guard lock(FMutex);
  return FWakeUps;
}

bool TBatchCollector::WaitForWakeUp(int count) {
  std::unique_lock lock(FMutex);
  return FWoken.wait_for(lock, std::chrono::seconds(5), [&] { return FWakeUps >= count; });
}

Socketcan::TChannelBatch TBatchCollector::Collect(Socketcan::TSocketCanChannel& channel,
                                                  const std::function<bool(const Socketcan::TChannelBatch&)>& done) {
  Socketcan::TChannelBatch all;
  Socketcan::TChannelBatch batch;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    // The count is read before taking, so a wake-up for frames arriving after TakeBatch still ends
    // the wait below.
    const int seen = WakeUps();
    channel.TakeBatch(batch);
    all.Frames.insert(all.Frames.end(), batch.Frames.begin(), batch.Frames.end());
    all.Dropped += batch.Dropped;
    all.ReadErrors += batch.ReadErrors;
    if (batch.ReadErrors != 0) all.LastReadError = batch.LastReadError;
    if (batch.Ended) all.EndError = batch.EndError;
    all.Ended |= batch.Ended;
    if (done(all) || all.Ended || std::chrono::steady_clock::now() > end) return all;
    WaitForWakeUp(seen + 1);
  }
}

can_frame KernelFrame(canid_t id, std::initializer_list<uint8_t> data, uint8_t length) {
  can_frame frame{};
  frame.can_id = id;
  // The default 0xFF takes the length from the data; an explicit length may exceed or fall short
  // of the bytes given, which the codec tests rely on.
  frame.len = length == 0xFF ? static_cast<uint8_t>(data.size()) : length;
  std::copy(data.begin(), data.end(), frame.data);
  return frame;
}

}  // namespace CvTest
