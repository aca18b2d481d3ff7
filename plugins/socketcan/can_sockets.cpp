/*
 * Lists the system's CAN interfaces from sysfs and wraps raw CAN sockets in the errno-returning
 * calls of ICanSockets. CanInterfaces walks the folder, keeps the entries whose type file holds
 * kCanHardwareType and sorts them with NaturalLess. Open builds a non-blocking socket, checks that
 * the interface is up, asks for error frames, receive stamps and drop counts, then binds. Read
 * pulls one frame with its control messages, and Write sends one. Each failing step of Open closes
 * the socket before it answers, so the caller holds a descriptor only after a 0 result.
 */
#include "plugins/socketcan/can_sockets.h"

#include <dirent.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <tuple>

namespace Socketcan {

namespace {

// Interfaces in the order people count them: by the name before the trailing number, then by
// that number (can2 before can10).
bool NaturalLess(const std::string& a, const std::string& b) {
  // Splits a name into (prefix, number, whole name). For example, "can10" gives ("can", 10,
  // "can10"), which sorts after ("can", 2, "can2").
  const auto split = [](const std::string& name) {
    // For an all-digit name, npos + 1 wraps to 0, so the prefix is empty. For a name with no
    // trailing digits, the number part is empty and strtoull gives 0.
    const size_t digits = name.find_last_not_of("0123456789") + 1;
    const std::string number = name.substr(digits);
    // Runs of more than 18 digits all count as the largest value instead of being parsed.
    return std::tuple(name.substr(0, digits), number.size() > 18 ? ~0ull : std::strtoull(number.c_str(), nullptr, 10),
                      name);
  };
  // The whole name is the last key, so "can01" and "can1" still have a strict order.
  return split(a) < split(b);
}

bool IsCanInterface(const std::string& folder) {
  std::ifstream file(folder + "/type");
  int type = 0;
  // A missing or unreadable type file fails the extraction, so the entry is not counted as a CAN
  // interface.
  return static_cast<bool>(file >> type) && type == kCanHardwareType;
}

}  // namespace

std::vector<std::string> CanInterfaces(const std::string& netClass) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(netClass.c_str());
  // An unreadable folder gives the empty list.
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (IsCanInterface(netClass + "/" + name)) names.push_back(name);
  }
  ::closedir(dir);
  // Entries come from readdir in no set order, so the list is sorted here.
  std::sort(names.begin(), names.end(), NaturalLess);
  return names;
}

std::vector<std::string> TRawCanSockets::Interfaces() { return CanInterfaces(); }

int TRawCanSockets::Open(const std::string& name, int& fd) {
  fd = -1;
  const int s = ::socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
  if (s < 0) return errno;
  const auto fail = [s](int error) {
    ::close(s);
    return error;
  };
  // The name must fit ifr_name with its terminating zero; anything else cannot name an interface.
  if (name.empty() || name.size() >= IFNAMSIZ) return fail(ENODEV);
  const unsigned index = ::if_nametoindex(name.c_str());
  if (index == 0) return fail(ENODEV);
  // Binding to an interface that is down succeeds, and then nothing ever arrives; say so now.
  ifreq request{};
  // The request is zero-initialised and the name is shorter than IFNAMSIZ, so the copy stays
  // terminated.
  std::memcpy(request.ifr_name, name.c_str(), name.size());
  if (::ioctl(s, SIOCGIFFLAGS, &request) < 0) return fail(errno);
  if ((request.ifr_flags & IFF_UP) == 0) return fail(ENETDOWN);
  // Asks for every error class, so the controller's error frames arrive as frames with
  // CAN_ERR_FLAG.
  const can_err_mask_t errors = CAN_ERR_MASK;
  if (::setsockopt(s, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errors, sizeof errors) < 0) return fail(errno);
  const int on = 1;
  if (::setsockopt(s, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on) < 0) return fail(errno);
  // The drop count is a help, not a need: a kernel without it still gives the frames.
  (void)::setsockopt(s, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
  sockaddr_can address{};
  address.can_family = AF_CAN;
  address.can_ifindex = static_cast<int>(index);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) return fail(errno);
  // The descriptor is handed out only once every step has succeeded.
  fd = s;
  return 0;
}

int TRawCanSockets::Read(int fd, TSocketRecord& record) {
  // Resets the record so that Stamp and Drops are present only if this read carried them.
  record = {};
  iovec data{&record.Frame, sizeof record.Frame};
  // Holds both control messages at once; the alignment lets CMSG_FIRSTHDR read the buffer as
  // cmsghdr.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval)) + CMSG_SPACE(sizeof(uint32_t))];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(fd, &message, MSG_DONTWAIT);
  // Callers test only EAGAIN for "nothing waiting", so EWOULDBLOCK is folded into it.
  if (n < 0) return errno == EWOULDBLOCK ? EAGAIN : errno;
  if (n == 0) return ENODEV;
  // A record of any other size, or one cut short, is not a can_frame.
  if (static_cast<size_t>(n) != sizeof(can_frame) || (message.msg_flags & MSG_TRUNC) != 0) return EPROTO;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET) continue;
    // The length check makes sure the payload is there before it is copied. memcpy avoids assuming
    // CMSG_DATA is aligned for timeval.
    if (c->cmsg_type == SCM_TIMESTAMP && c->cmsg_len >= CMSG_LEN(sizeof(timeval))) {
      timeval stamp;
      std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
      record.Stamp = stamp;
    } else if (c->cmsg_type == SO_RXQ_OVFL && c->cmsg_len >= CMSG_LEN(sizeof(uint32_t))) {
      uint32_t drops;
      std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
      record.Drops = drops;
    }
  }
  return 0;
}

int TRawCanSockets::Write(int fd, const can_frame& frame) {
  // MSG_NOSIGNAL: a peer that has gone gives EPIPE, not a signal that ends the program.
  const ssize_t n = ::send(fd, &frame, sizeof frame, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n < 0) return errno == EWOULDBLOCK ? EAGAIN : errno;
  // A partial write of a frame counts as failed.
  return static_cast<size_t>(n) == sizeof frame ? 0 : EIO;
}

void TRawCanSockets::Close(int fd) {
  if (fd >= 0) ::close(fd);
}

// Built on first call and shared by every channel of the process.
TRawCanSockets& SystemSockets() noexcept {
  static TRawCanSockets sockets;
  return sockets;
}

}  // namespace Socketcan
