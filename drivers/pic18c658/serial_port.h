// The driver's end of the line to the board: a terminal device (a serial port, a USB
// adapter, a pseudo-terminal) or a connection to the in-process simulated board.
// Every operation returns at once or by a given deadline; nothing here blocks for longer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "drivers/pic18c658/sim_device.h"

namespace Pic18Driver {

using TClock = std::chrono::steady_clock;

class TSerialPort {
public:
  ~TSerialPort();
  TSerialPort(const TSerialPort&) = delete;
  TSerialPort& operator=(const TSerialPort&) = delete;

  // Opens `device` ("sim[:options]" or the path of a terminal device) at `rate` bit/s:
  // exclusive use, raw 8N1, input received before the call thrown away.
  // Null (and a reason in `error`) when that is not possible.
  static std::unique_ptr<TSerialPort> Open(const std::string& device, uint32_t rate, std::string& error);

  int Fd() const { return FFd; }
  uint32_t Rate() const { return FRate; }
  bool IsTerminal() const { return FTerminal; }

  // Whether the line can run at `rate`; the current rate stays in place.
  bool CanRunAt(uint32_t rate);
  bool SetRate(uint32_t rate);

  // False once the device has gone away (hang-up, error) or the port was closed.
  bool Usable();

  enum class EIo { Ok, Timeout, Lost };
  // Writes all bytes by the deadline.
  EIo Write(const uint8_t* data, size_t size, TClock::time_point deadline);
  // Reads what is there without waiting: the byte count, 0 when nothing is there,
  // -1 when the device has gone away.
  ptrdiff_t ReadAvailable(uint8_t* data, size_t size);
  // Waits until bytes can be read or the deadline passes: Ok, Timeout or Lost.
  EIo WaitReadable(TClock::time_point deadline);

private:
  TSerialPort(int fd, bool terminal, uint32_t rate) : FFd(fd), FTerminal(terminal), FRate(rate) {}

  int FFd;
  bool FTerminal;
  uint32_t FRate;
  TSimConnection FSim;
};

}  // namespace Pic18Driver
