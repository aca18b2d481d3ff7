/*
 * Holds the table of driver entry points that every board call goes through. The table is a
 * mutable copy of the real table that tests can swap, and it also maps a port number to its device
 * name.
 */
#include "plugins/mcpic/board_driver.h"

#include <string>

#include "drivers/pic18c658/pic18c658.h"

namespace mcpic_mainwin {

namespace {

// Positional aggregate initialisation: this order must match the field order of TPicDriverCalls
// exactly.
constexpr TPicDriverCalls kRealCalls = {
    picDllInit,          picSetSerialPort,        picSetSerialBaudRate, picCheckSerialPort, picCloseSerialPort,
    picResetBoard,       picInitBoard,            picReadSerGar,        pic18C658ReadRegister,
    pic18C658WriteRegister, pic18C658CanInit,     pic18C658CanExit,     pic18C658BusOn,
    pic18C658BusOnNoInit, pic18C658BusOff,        pic18C658CanWrite,    pic18C658CanReqRead,
    picSetWaitLimit,
};

TPicDriverCalls gCalls = kRealCalls;

}  // namespace

const TPicDriverCalls& RealPicDriverCalls() noexcept { return kRealCalls; }

const TPicDriverCalls& PicDriver() noexcept { return gCalls; }

TPicDriverCalls SetPicDriverCalls(const TPicDriverCalls& calls) noexcept {
  // The previous table is returned so a test can put it back afterwards.
  const TPicDriverCalls previous = gCalls;
  gCalls = calls;
  return previous;
}

std::string PicDeviceForPort(int32_t port) {
  // A null buffer of size 0 asks only for the length.
  const int32_t length = picGetPortDevice(port, nullptr, 0);
  if (length <= 0) return {};
  // One extra byte gives the driver room for a terminator, which resize then cuts off.
  std::string device(static_cast<size_t>(length) + 1, '\0');
  // The environment may change between the two calls; a name that no longer fits gives none.
  if (picGetPortDevice(port, device.data(), static_cast<int32_t>(device.size())) != length) return {};
  device.resize(static_cast<size_t>(length));
  return device;
}

}  // namespace mcpic_mainwin
