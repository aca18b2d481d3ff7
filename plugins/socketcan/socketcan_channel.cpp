/*
 * Implements the channel. Open creates the socket, a stop eventfd and the reader thread. ReadLoop
 * polls both descriptors, reads up to kReadsPerPass frames per wake and passes them to Deliver,
 * which appends them under FMutex and says whether a wake-up is due. TakeBatch swaps the batch out
 * and re-arms that wake-up, and Send pushes its own echo through the same Deliver. The free
 * functions turn errno values into the status line's texts.
 */
#include "plugins/socketcan/socketcan_channel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>

#include "plugins/socketcan/socketcan_texts.h"

namespace Socketcan {

namespace {

timeval WallClock() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // CLOCK_REALTIME matches the wall-clock times of SO_TIMESTAMP, so both kinds of stamp count from
  // the same FZero.
  return timeval{now.tv_sec, static_cast<suseconds_t>(now.tv_nsec / 1000)};
}

// Errors after which a read may succeed again: the interface went down (and may come back), a
// record that was no frame (the next one may be), the kernel short of buffers.
bool ReadGoesOn(int error) noexcept { return error == ENETDOWN || error == EPROTO || error == ENOBUFS; }

// `text` with every "%1" replaced by `first` and every "%2" by `second`.
std::string Fill(const char* text, const std::string& first, const std::string& second = {}) {
  // For example, Fill("ip link set %1 up", "can0") gives "ip link set can0 up". A "%" not followed
  // by 1 or 2 is copied as it stands.
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
      out += p[1] == '1' ? first : second;
      // Skips the placeholder's digit as well as its "%".
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string ErrorName(int error) { return std::system_category().message(error); }

}  // namespace

using namespace socketcan_texts;

void TChannelBatch::Clear() noexcept {
  Frames.clear();
  Dropped = 0;
  ReadErrors = 0;
  LastReadError = 0;
  Ended = false;
  EndError = 0;
}

TSocketCanChannel::TSocketCanChannel(ICanSockets& sockets) noexcept : FSockets(sockets) {}

TSocketCanChannel::~TSocketCanChannel() { Close(); }

int TSocketCanChannel::Open(const std::string& interfaceName, std::function<void()> wakeUp) {
  // Joins any earlier reader and closes its socket before the fields are reused.
  Close();
  int fd = -1;
  // On failure FFd stays -1 from the Close above, so the channel reads as closed.
  if (const int error = FSockets.Open(interfaceName, fd); error != 0) return error;
  FInterface = interfaceName;
  FFd = fd;
  FZero = WallClock();
  FWakeUp = std::move(wakeUp);
  // The new socket's drop counter is counted from zero.
  FKernelDrops = 0;
  // Cleared before the thread starts, because the reader tests the flag first.
  FStop = false;
  // Without the wake-up descriptor Close still works: the reader sees the stop flag within
  // one poll timeout.
  FStopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  {
    // Open, unlike Close, discards frames not yet taken.
    const std::lock_guard lock(FMutex);
    FBatch.Clear();
    FWakePending = false;
  }
  try {
    FReader = std::thread(&TSocketCanChannel::ReadLoop, this);
  } catch (const std::system_error& e) {
    // FFd is already set, so Close releases the stop descriptor and the socket; there is no thread
    // to join.
    Close();
    // A system_error with code 0 is still reported as a failure.
    return e.code().value() != 0 ? e.code().value() : EAGAIN;
  }
  return 0;
}

void TSocketCanChannel::Close() noexcept {
  if (FFd < 0) return;
  // Set before the eventfd write, so the reader sees the flag as soon as poll returns.
  FStop = true;
  if (FStopFd >= 0) {
    const uint64_t one = 1;
    (void)!::write(FStopFd, &one, sizeof one);
  }
  // Joined before the descriptors are closed, so the reader never polls a closed or reused
  // descriptor.
  if (FReader.joinable()) FReader.join();
  if (FStopFd >= 0) ::close(FStopFd);
  FStopFd = -1;
  FSockets.Close(FFd);
  FFd = -1;
  // Dropped after the join, so no reader call can still reach the callback.
  FWakeUp = nullptr;
}

TSendResult TSocketCanChannel::Send(const TCANMessage& frame) {
  if (FFd < 0) return {ssNotOpen, 0};
  const std::optional<can_frame> out = ToKernelFrame(frame);
  if (!out) return {ssNotSendable, EINVAL};
  const int error = FSockets.Write(FFd, *out);
  if (error == ENOBUFS || error == EAGAIN) return {ssQueueFull, error};
  if (error != 0) return {ssFailed, error};
  // The echo is the frame as it went out, so that it reads exactly like a received one.
  std::vector<TReceivedFrame> echo{{FromKernelFrame(*out), Now()}};
  echo.front().Frame.Flags |= kfTransmitted;
  // A full batch drops the echo as well, and counts it in Dropped.
  if (Deliver(echo, 0, 0, 0)) WakeUp();
  return {ssSent, 0};
}

void TSocketCanChannel::TakeBatch(TChannelBatch& batch) {
  // Clearing outside the lock keeps frees out of the mutex. The swap then hands the cleared
  // vector, with its capacity, to the next batch.
  batch.Clear();
  const std::lock_guard lock(FMutex);
  std::swap(batch, FBatch);
  // Re-arms the wake-up, so the next Deliver into the empty batch calls it again.
  FWakePending = false;
}

uint32_t TSocketCanChannel::Now() const noexcept { return StampMs(WallClock(), FZero); }

bool TSocketCanChannel::Deliver(std::vector<TReceivedFrame>& frames, uint32_t dropped, uint32_t readErrors,
                                int lastError) {
  const std::lock_guard lock(FMutex);
  const bool wasEmpty = FBatch.Empty();
  // For example, with 99,900 frames waiting and 256 read, room is 100: 100 are appended and 156
  // are added to Dropped.
  const std::size_t room = FBatch.Frames.size() < kMaxWaitingFrames ? kMaxWaitingFrames - FBatch.Frames.size() : 0;
  const std::size_t taken = std::min(room, frames.size());
  FBatch.Frames.insert(FBatch.Frames.end(), frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(taken));
  FBatch.Dropped += dropped + static_cast<uint32_t>(frames.size() - taken);
  FBatch.ReadErrors += readErrors;
  // Only the errno of the most recent failing read is kept.
  if (readErrors != 0) FBatch.LastReadError = lastError;
  // Emptied so the reader reuses the same vector and its capacity on the next pass.
  frames.clear();
  // Wakes only when the batch goes from empty to not empty while no wake-up is pending.
  const bool wake = wasEmpty && !FBatch.Empty() && !FWakePending;
  if (wake) FWakePending = true;
  return wake;
}

void TSocketCanChannel::End(int error) {
  bool wake = false;
  {
    const std::lock_guard lock(FMutex);
    FBatch.Ended = true;
    FBatch.EndError = error;
    // An end always marks a wake-up as pending, but calls the callback only if none was already
    // pending.
    wake = !FWakePending;
    FWakePending = true;
  }
  if (wake) WakeUp();
}

void TSocketCanChannel::WakeUp() {
  if (FWakeUp) FWakeUp();
}

void TSocketCanChannel::ReadLoop() {
  std::vector<TReceivedFrame> frames;
  frames.reserve(kReadsPerPass);
  TSocketRecord record;
  while (!FStop) {
    // When FStopFd is -1, poll ignores that entry and the stop flag is seen at the timeout.
    pollfd waits[2] = {{FFd, POLLIN, 0}, {FStopFd, POLLIN, 0}};
    const int ready = ::poll(waits, 2, kPollTimeoutMs);
    // A stop requested during the wait ends the loop without reading.
    if (FStop) return;
    if (ready < 0) {
      if (errno == EINTR) continue;
      End(errno);
      return;
    }
    // POLLNVAL means the socket descriptor is not open, so reading cannot go on.
    if ((waits[0].revents & POLLNVAL) != 0) {
      End(EBADF);
      return;
    }
    // A wake from the stop descriptor alone, or a timeout, reads nothing.
    if (waits[0].revents == 0) continue;
    uint32_t dropped = 0;
    uint32_t readErrors = 0;
    int lastError = 0;
    int endError = 0;
    for (int i = 0; i < kReadsPerPass; ++i) {
      const int error = FSockets.Read(FFd, record);
      if (error == EAGAIN) break;
      if (error == EINTR) continue;
      if (error == 0) {
        if (record.Drops) {
          // Unsigned subtraction gives the growth even across wrap: a previous count of 4294967295
          // and a new one of 2 add 3.
          dropped += *record.Drops - FKernelDrops;
          FKernelDrops = *record.Drops;
        }
        frames.push_back({FromKernelFrame(record.Frame), record.Stamp ? StampMs(*record.Stamp, FZero) : Now()});
        continue;
      }
      if (!ReadGoesOn(error)) {
        endError = error;
        break;
      }
      ++readErrors;
      lastError = error;
      // A failing read consumes no frame; poll again rather than spin on it.
      break;
    }
    // Frames read before a failure are still delivered before the end is recorded.
    if (Deliver(frames, dropped, readErrors, lastError)) WakeUp();
    if (endError != 0) {
      End(endError);
      return;
    }
  }
}

// Both EAFNOSUPPORT and EPROTONOSUPPORT mean the kernel offers no CAN raw sockets.
std::string OpenErrorText(int error, const std::string& interfaceName) {
  switch (error) {
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT:
      return kNoFamilyText;
    case ENODEV:
    case ENXIO:
      return Fill(kNoSuchInterfaceText, interfaceName);
    case ENETDOWN:
      return Fill(kInterfaceDownText, interfaceName);
    case EPERM:
    case EACCES:
      return Fill(kNotPermittedText, interfaceName);
    default:
      return Fill(kOpenFailedText, interfaceName, ErrorName(error));
  }
}

std::string ReadErrorText(int error, const std::string& interfaceName, bool ended) {
  if (error == ENODEV || error == ENXIO) return Fill(kGoneText, interfaceName);
  // A down interface that has ended the reader gets the general "channel is closed" text.
  if (error == ENETDOWN && !ended) return Fill(kWentDownText, interfaceName);
  return Fill(ended ? kReadEndedText : kReadFailedText, interfaceName, ErrorName(error));
}

std::string SendErrorText(const TSendResult& result, const std::string& interfaceName) {
  switch (result.Status) {
    case ssSent:
    case ssNotOpen:
      // Neither status is a failure to report.
      return {};
    case ssNotSendable:
      return kNotSendableText;
    case ssQueueFull:
      return Fill(kQueueFullText, interfaceName);
    case ssFailed:
      if (result.Error == ENETDOWN) return Fill(kSendDownText, interfaceName);
      return Fill(kSendFailedText, interfaceName, ErrorName(result.Error));
  }
  // Reached only for a status value outside the enumeration.
  return {};
}

}  // namespace Socketcan
