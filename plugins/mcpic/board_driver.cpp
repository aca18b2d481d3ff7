#include "plugins/mcpic/board_driver.h"

#include "drivers/pic18c658/pic18c658.h"
#include "drivers/pic18c658/port_mapping.h"

namespace mcpic_mainwin {

namespace {

constexpr TPicDriverCalls kRealCalls = {
    picDllInit,          picSetSerialPort,        picSetSerialBaudRate, picCheckSerialPort, picCloseSerialPort,
    picResetBoard,       picInitBoard,            picReadSerGar,        pic18C658ReadRegister,
    pic18C658WriteRegister, pic18C658CanInit,     pic18C658CanExit,     pic18C658BusOn,
    pic18C658BusOnNoInit, pic18C658BusOff,        pic18C658CanWrite,    pic18C658CanReqRead,
};

TPicDriverCalls gCalls = kRealCalls;

}  // namespace

const TPicDriverCalls& RealPicDriverCalls() noexcept { return kRealCalls; }

const TPicDriverCalls& PicDriver() noexcept { return gCalls; }

TPicDriverCalls SetPicDriverCalls(const TPicDriverCalls& calls) noexcept {
  const TPicDriverCalls previous = gCalls;
  gCalls = calls;
  return previous;
}

std::string PicDeviceForPort(int32_t port) { return Pic18Driver::DeviceForPort(port); }

}  // namespace mcpic_mainwin
