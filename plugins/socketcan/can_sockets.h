// The seam between a CAN channel and the operating system: the CAN interfaces there are, and
// raw CAN sockets (PF_CAN, SOCK_RAW, CAN_RAW) opened on one of them, read and written one
// struct can_frame at a time. TRawCanSockets is the system's; tests derive a stand-in that
// opens one end of a socketpair(AF_UNIX, SOCK_SEQPACKET) instead, so that the same reads and
// writes run on records of struct can_frame.
//
// Every call answers an errno value (0 for success) instead of throwing; descriptors are
// non-blocking, so no call waits. Read, Write and Close may be called on different threads
// for one descriptor (the channel reads on its reader thread and writes on the user-interface
// thread), as the socket calls allow; Close only once nothing else uses the descriptor.
// Toolkit-free.
#pragma once

#include <linux/can.h>
#include <sys/time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Socketcan {

// ARPHRD_CAN, the hardware type of CAN interfaces in /sys/class/net/<name>/type.
inline constexpr int kCanHardwareType = 280;

// The names of the CAN interfaces below the sysfs folder `netClass` (/sys/class/net), those
// whose "type" file holds 280 — can…, vcan…, slcan… and whatever else a driver names them —
// sorted by name with numbers in numeric order (can2 before can10). Empty when the folder
// cannot be read.
std::vector<std::string> CanInterfaces(const std::string& netClass = "/sys/class/net");

// One frame read from a socket.
struct TSocketRecord {
  can_frame Frame{};
  // The kernel's receive time (SO_TIMESTAMP), when the record carried one.
  std::optional<timeval> Stamp;
  // The socket's count of frames the kernel dropped so far (SO_RXQ_OVFL), when carried.
  std::optional<uint32_t> Drops;
};

class ICanSockets {
public:
  virtual ~ICanSockets() = default;
  // The CAN interfaces there are now.
  virtual std::vector<std::string> Interfaces() = 0;
  // Opens a socket on interface `name` that receives every frame and the controller's error
  // frames with their receive times; `fd` receives it. EAFNOSUPPORT when the kernel has no CAN
  // sockets, ENODEV when there is no CAN interface of that name, ENETDOWN when it is down, else
  // the failing call's errno; `fd` is then -1.
  virtual int Open(const std::string& name, int& fd) = 0;
  // Reads the next frame: 0 with `record` filled, EAGAIN when none is waiting, ENODEV when the
  // other end is gone (the interface went away, or end of file), EPROTO for a record that is no
  // can_frame (skipped), else the errno of the read (ENETDOWN: the interface went down).
  virtual int Read(int fd, TSocketRecord& record) = 0;
  // Writes one frame: 0, EAGAIN or ENOBUFS when the transmit queue is full, else the errno.
  virtual int Write(int fd, const can_frame& frame) = 0;
  virtual void Close(int fd) = 0;
};

// The system's raw CAN sockets and the interfaces in /sys/class/net.
class TRawCanSockets : public ICanSockets {
public:
  std::vector<std::string> Interfaces() override;
  int Open(const std::string& name, int& fd) override;
  int Read(int fd, TSocketRecord& record) override;
  int Write(int fd, const can_frame& frame) override;
  void Close(int fd) override;
};

// The process's system sockets.
TRawCanSockets& SystemSockets() noexcept;

}  // namespace Socketcan
