/*
 * Opens either a terminal device, set up raw through Pic18Tty, or a duplicated socket to the
 * in-process simulated board, and wraps the descriptor in I/O bounded by steady_clock deadlines.
 * Open is the only way to build a port. FTerminal chooses between read/write and non-blocking
 * send, and decides whether rate changes reach a device. For the simulated board, FSim holds
 * shared pointers to the board and its link for the port's lifetime, and every rate change is
 * mirrored into the link.
 */
#include "drivers/pic18c658/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drivers/pic18c658/tty_config.h"

namespace Pic18Driver {

namespace {

timespec ToTimespec(TClock::duration d) {
  // A deadline already passed clamps to zero, so ppoll returns at once instead of getting a
  // negative timeout: -3 ms gives {0, 0}, 1.5 s gives {1, 500000000}.
  const auto ns = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

TSerialPort::~TSerialPort() {
  if (FFd >= 0) close(FFd);
}

std::unique_ptr<TSerialPort> TSerialPort::Open(const std::string& device, uint32_t rate, std::string& error) {
  if (rate == 0) {
    error = "no line rate";
    return nullptr;
  }
  if (IsSimDevice(device)) {
    TSimConnection connection;
    if (!ConnectSimDevice(device, connection, error)) return nullptr;
    // The port takes the descriptor at once, so its destructor closes it on any later early
    // return.
    std::unique_ptr<TSerialPort> port(new TSerialPort(connection.Fd, false, rate));
    port->FSim = std::move(connection);
    // The board side reads this rate for the "ratecheck" option.
    port->FSim.Link->TerminalRate = rate;
    // Whatever the board sent while nobody was connected is as lost as on a real line.
    uint8_t scratch[512];
    // Drains until ReadAvailable reports nothing (0) or a lost line (-1), discarding the bytes.
    while (port->ReadAvailable(scratch, sizeof scratch) > 0) {
    }
    return port;
  }

  // O_NONBLOCK keeps every later read and write from blocking; O_NOCTTY keeps the device from
  // becoming this process's controlling terminal.
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = device + ": " + std::strerror(errno);
    return nullptr;
  }
  // Built before the checks below, so each refusal closes the descriptor through the destructor.
  std::unique_ptr<TSerialPort> port(new TSerialPort(fd, true, rate));
  if (!isatty(fd)) {
    error = device + ": not a terminal device";
    return nullptr;
  }
  if (!Pic18Tty::MakeExclusive(fd)) {
    error = device + ": cannot get exclusive use";
    return nullptr;
  }
  if (!Pic18Tty::MakeRaw(fd, rate)) {
    error = device + ": cannot set the line up at " + std::to_string(rate) + " bit/s";
    return nullptr;
  }
  // Flushing after the line is configured discards bytes that arrived before or during setup.
  Pic18Tty::FlushInput(fd);
  return port;
}

bool TSerialPort::CanRunAt(uint32_t rate) {
  if (FFd < 0 || rate == 0) return false;
  // The simulated line accepts any non-zero rate.
  if (!FTerminal) return true;
  if (rate == FRate) return true;
  // Tries the rate, then puts FRate back; a refused SetSpeed has already restored the old
  // settings.
  const bool ok = Pic18Tty::SetSpeed(FFd, rate);
  if (ok) Pic18Tty::SetSpeed(FFd, FRate);
  return ok;
}

bool TSerialPort::SetRate(uint32_t rate) {
  if (FFd < 0 || rate == 0) return false;
  // The device is changed first, so a refusal leaves FRate and the link untouched.
  if (FTerminal && !Pic18Tty::SetSpeed(FFd, rate)) return false;
  if (FSim.Link) FSim.Link->TerminalRate = rate;
  FRate = rate;
  return true;
}

bool TSerialPort::Usable() {
  if (FFd < 0) return false;
  pollfd p{FFd, POLLIN, 0};
  const timespec zero{0, 0};
  // An interrupted poll says nothing about the line, so it counts as still usable.
  if (ppoll(&p, 1, &zero, nullptr) < 0) return errno == EINTR;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
  // A terminal whose rate reads as 0, because the query failed or the rate is 0, counts as gone.
  return !FTerminal || Pic18Tty::Speed(FFd) != 0;
}

TSerialPort::EIo TSerialPort::Write(const uint8_t* data, size_t size, TClock::time_point deadline) {
  size_t done = 0;
  while (done < size) {
    // On the socket, MSG_NOSIGNAL turns a closed peer into an EPIPE error, reported as Lost,
    // rather than a SIGPIPE.
    const ssize_t n = FTerminal ? write(FFd, data + done, size - done)
                                : send(FFd, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write falls through to the wait below, like EAGAIN.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return EIo::Lost;
    const auto now = TClock::now();
    if (now >= deadline) return EIo::Timeout;
    pollfd p{FFd, POLLOUT, 0};
    const timespec timeout = ToTimespec(deadline - now);
    // A poll that times out or is interrupted just loops; the deadline check above ends the loop.
    if (ppoll(&p, 1, &timeout, nullptr) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return EIo::Lost;
  }
  return EIo::Ok;
}

ptrdiff_t TSerialPort::ReadAvailable(uint8_t* data, size_t size) {
  for (;;) {
    const ssize_t n = read(FFd, data, size);
    if (n > 0) return n;
    if (n == 0) return -1;  // end of stream: the other side is gone
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

TSerialPort::EIo TSerialPort::WaitReadable(TClock::time_point deadline) {
  for (;;) {
    const auto now = TClock::now();
    pollfd p{FFd, POLLIN, 0};
    const timespec timeout = ToTimespec(deadline - now);
    const int ready = ppoll(&p, 1, &timeout, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return EIo::Lost;
    if (ready == 0) return EIo::Timeout;
    // POLLIN wins even when a hang-up is flagged too, so bytes still buffered are read before the
    // loss is seen.
    if (p.revents & POLLIN) return EIo::Ok;
    return EIo::Lost;
  }
}

}  // namespace Pic18Driver
