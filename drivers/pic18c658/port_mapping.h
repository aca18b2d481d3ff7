// Which device a serial port number stands for.
#pragma once

#include <cstdint>
#include <string>

namespace Pic18Driver {

// Per-user registry key whose REG_SZ values COM1, COM2, ... name the device of a port.
constexpr const char* kPortRegistryKey = "Software\\TRELSO AB\\Corvane\\4.0\\Drivers\\pic18C658";

// The device of serial port `port` (0 = COM1): the environment variable
// PIC18C658_COM<port+1> when set and not empty, else the registry value COM<port+1>
// (REG_SZ) under kPortRegistryKey of HKEY_CURRENT_USER when present and not empty, else
// the built-in default: COM1 "sim", COM2 to COM6 /dev/ttyUSB0, /dev/ttyUSB1,
// /dev/ttyACM0, /dev/ttyS0, /dev/ttyS1. Empty when the port has no device.
std::string DeviceForPort(int32_t port);

}  // namespace Pic18Driver
