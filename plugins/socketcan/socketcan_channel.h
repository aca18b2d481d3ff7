// TSocketCanChannel: one raw CAN socket on one interface, read by a thread of its own.
//
// The reader thread waits for frames (poll with a timeout, and a wake-up descriptor so that
// Close returns at once), converts them to records with their time stamps and appends them to
// a batch under a mutex. When a batch starts (it was empty) the channel calls the wake-up
// callback; the user-interface side then swaps the whole batch out (TakeBatch), so however fast
// frames come there is one wake-up per batch, never one per frame.
//
// The interface going away (ENODEV or ENXIO on a read, or the other end closing) ends the
// reader: the batch says so (Ended, with the errno) and the owner closes the channel. The
// interface going down (ENETDOWN) is reported and reading goes on: frames come again when it
// is up.
//
// Threading: Open, Send, TakeBatch and Close on one thread (the user-interface thread). The
// wake-up callback runs on the reader thread (or inside Send, for the echo of a sent frame) and
// must only schedule the TakeBatch. Toolkit-free.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/socketcan/can_frame_codec.h"
#include "plugins/socketcan/can_sockets.h"

namespace Socketcan {

// What arrived since the last TakeBatch.
struct TChannelBatch {
  // Received frames and the channel's own sent ones (kfTransmitted), in the order they came.
  std::vector<TReceivedFrame> Frames;
  // Received frames lost: dropped by the kernel, or beyond kMaxWaitingFrames.
  uint32_t Dropped = 0;
  // Reads that failed without ending the channel, and the errno of the last one.
  uint32_t ReadErrors = 0;
  int LastReadError = 0;
  // The reader has stopped for good; EndError says why (ENODEV: the interface went away).
  bool Ended = false;
  int EndError = 0;

  bool Empty() const noexcept { return Frames.empty() && Dropped == 0 && ReadErrors == 0 && !Ended; }
  void Clear() noexcept;
};

// How a send went.
enum TSendStatus {
  ssSent,         // written; its echo follows in the batch
  ssNotOpen,      // the channel is closed
  ssNotSendable,  // no data or remote frame has that identifier or length (or it is an error frame)
  ssQueueFull,    // the transmit queue is full (ENOBUFS or EAGAIN): dropped, not retried
  ssFailed,       // the write failed; Error holds the errno
};

struct TSendResult {
  TSendStatus Status = ssSent;
  int Error = 0;
};

class TSocketCanChannel {
public:
  // How long the reader waits in one poll before it looks at the stop flag again.
  static constexpr int kPollTimeoutMs = 50;
  // Frames waiting in the batch beyond which received ones are dropped (and counted), so that
  // a consumer that stalls never makes memory grow without bound.
  static constexpr std::size_t kMaxWaitingFrames = 100000;
  // Frames read in one go before they are handed over, so the batch's mutex is never held long.
  static constexpr int kReadsPerPass = 256;

  // `sockets` must outlive the channel.
  explicit TSocketCanChannel(ICanSockets& sockets) noexcept;
  // Closes the channel.
  ~TSocketCanChannel();
  TSocketCanChannel(const TSocketCanChannel&) = delete;
  TSocketCanChannel& operator=(const TSocketCanChannel&) = delete;

  // Opens a socket on `interfaceName` and starts the reader; time stamps count from now. An
  // open channel is closed first. 0, or the errno of ICanSockets::Open (the channel stays
  // closed), or of the reader thread failing to start. Throws nothing but std::bad_alloc.
  int Open(const std::string& interfaceName, std::function<void()> wakeUp);
  // Stops the reader, waits for it (at most one poll timeout, normally no time) and closes the
  // socket. Frames not taken yet stay in the batch. Nothing when closed.
  void Close() noexcept;
  bool IsOpen() const noexcept { return FFd >= 0; }
  const std::string& InterfaceName() const noexcept { return FInterface; }

  // Writes `frame` without waiting; a written frame is echoed in the batch with kfTransmitted.
  TSendResult Send(const TCANMessage& frame);

  // Moves what arrived into `batch` (its previous contents are dropped) and starts a new batch.
  void TakeBatch(TChannelBatch& batch);

private:
  void ReadLoop();
  // Adds frames read to the batch; true when the batch was empty (the wake-up is due).
  bool Deliver(std::vector<TReceivedFrame>& frames, uint32_t dropped, uint32_t readErrors, int lastError);
  void End(int error);
  void WakeUp();
  uint32_t Now() const noexcept;

  ICanSockets& FSockets;
  std::string FInterface;
  int FFd = -1;
  int FStopFd = -1;
  timeval FZero{};
  std::function<void()> FWakeUp;
  std::atomic<bool> FStop{false};
  std::thread FReader;
  // The reader's last SO_RXQ_OVFL count, to hand on only what it adds.
  uint32_t FKernelDrops = 0;

  std::mutex FMutex;
  TChannelBatch FBatch;       // guarded by FMutex
  bool FWakePending = false;  // guarded by FMutex: a wake-up went out and no TakeBatch since
};

// The status line's text for a failed Open of `interfaceName` with `error`.
std::string OpenErrorText(int error, const std::string& interfaceName);
// The status line's text for a read failure: the channel ended (`ended`) or goes on.
std::string ReadErrorText(int error, const std::string& interfaceName, bool ended);
// The status line's text for a send that was not made; empty for ssSent and ssNotOpen.
std::string SendErrorText(const TSendResult& result, const std::string& interfaceName);

}  // namespace Socketcan
