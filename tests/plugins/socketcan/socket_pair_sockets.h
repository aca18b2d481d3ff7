// A stand-in for the system's raw CAN sockets: Open gives one end of a
// socketpair(AF_UNIX, SOCK_SEQPACKET) carrying struct can_frame records, and the test plays
// the interface at the other end. Reads and writes are the real ones (TRawCanSockets), so the
// channel runs exactly its own socket code; receive times come from SO_TIMESTAMP as on a CAN
// socket.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plugins/socketcan/can_sockets.h"
#include "plugins/socketcan/socketcan_channel.h"

namespace CvTest {

class TSocketPairSockets : public Socketcan::TRawCanSockets {
public:
  explicit TSocketPairSockets(std::vector<std::string> interfaces = {"can0", "vcan1"});
  ~TSocketPairSockets() override;

  std::vector<std::string> Interfaces() override { return FInterfaces; }
  // ENODEV for a name not in the list, the errno set with Refuse, else a new pair (the
  // previous peer end is closed).
  int Open(const std::string& name, int& fd) override;
  // The next read fails with `error` instead (once), as the kernel reports an event.
  int Read(int fd, Socketcan::TSocketRecord& record) override;

  void SetInterfaces(std::vector<std::string> interfaces) { FInterfaces = std::move(interfaces); }
  // Open fails with `error` (0: it succeeds again).
  void Refuse(int error) { FRefuse = error; }
  void InjectReadError(int error) { FInjectedReadError = error; }
  // Makes the channel's send buffer as small as the kernel allows, so that it fills quickly.
  void ShrinkSendBuffer();

  // The interface's side: what it puts on the bus for the channel, what the channel sent, and
  // going away (closing its end).
  bool PeerSend(const can_frame& frame);
  std::optional<can_frame> PeerReceive(std::chrono::milliseconds wait = std::chrono::seconds(5));
  // True when the channel has closed its end (end of file within `wait`).
  bool PeerSeesClose(std::chrono::milliseconds wait = std::chrono::seconds(5));
  void PeerClose();
  const std::string& OpenedName() const { return FOpenedName; }
  int Opens() const { return FOpens; }

private:
  std::vector<std::string> FInterfaces;
  int FRefuse = 0;
  std::atomic<int> FInjectedReadError{0};
  int FPeer = -1;
  int FChannelEnd = -1;
  std::string FOpenedName;
  int FOpens = 0;
};

// Counts a channel's wake-ups and takes its batches as the user-interface side does.
class TBatchCollector {
public:
  // The wake-up callback to open the channel with.
  std::function<void()> WakeUp();
  int WakeUps();
  // Waits until wake-up number `count` came (false after five seconds).
  bool WaitForWakeUp(int count);
  // Takes batches, each after its wake-up, until `done` holds for what came so far, the channel
  // ended, or five seconds passed; answers all of it in one batch.
  Socketcan::TChannelBatch Collect(Socketcan::TSocketCanChannel& channel,
                                   const std::function<bool(const Socketcan::TChannelBatch&)>& done);

private:
  std::mutex FMutex;
  std::condition_variable FWoken;
  int FWakeUps = 0;
};

// A data frame record as a test writes it: identifier with the kernel's flag bits, bytes.
can_frame KernelFrame(canid_t id, std::initializer_list<uint8_t> data, uint8_t length = 0xFF);

}  // namespace CvTest
