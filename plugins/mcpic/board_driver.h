// The board link's one seam to the board driver: a table of the driver's C functions.
//
// The table defaults to the real driver (libpic18c658). Tests install a table of their own to
// record the exact call sequence, and restore the real one afterwards. The driver is one per
// process, and so is the table. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/mcpic/cvmcpicbase_export.h"

namespace mcpic_mainwin {

struct TPicDriverCalls {
  int32_t (*DllInit)();
  int32_t (*SetSerialPort)(int32_t port, int32_t baudCode);
  int32_t (*SetSerialBaudRate)(uint8_t baudCode);
  int32_t (*CheckSerialPort)();
  int32_t (*CloseSerialPort)();
  int32_t (*ResetBoard)();
  int32_t (*InitBoard)();
  int32_t (*ReadSerGar)(char* buffer, int32_t* count);
  int32_t (*ReadRegister)(int32_t address, uint8_t* data, int32_t count);
  int32_t (*WriteRegister)(int32_t address, const uint8_t* data, int32_t count);
  int32_t (*CanInit)();
  int32_t (*CanExit)();
  int32_t (*BusOn)();
  int32_t (*BusOnNoInit)();
  int32_t (*BusOff)();
  int32_t (*CanWrite)(int32_t channel, int32_t id, int32_t flags, int32_t length, const uint8_t* data);
  int32_t (*CanReqRead)(int32_t buffer, int32_t* id, int32_t* flags, int32_t* length, uint8_t* data);
  int32_t (*SetWaitLimit)(int32_t milliseconds);
};

// The table of the real driver functions.
CVMCPICBASE_EXPORT const TPicDriverCalls& RealPicDriverCalls() noexcept;
// The table in use.
CVMCPICBASE_EXPORT const TPicDriverCalls& PicDriver() noexcept;
// Installs `calls` (copied); every entry must be set. Answers the table it replaces.
CVMCPICBASE_EXPORT TPicDriverCalls SetPicDriverCalls(const TPicDriverCalls& calls) noexcept;

// The device serial port `port` (0 = COM1) stands for, as the driver maps it; empty when the
// port has none.
CVMCPICBASE_EXPORT std::string PicDeviceForPort(int32_t port);

}  // namespace mcpic_mainwin
