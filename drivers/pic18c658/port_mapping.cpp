/*
 * Maps a serial port number to a device name in three steps: a non-empty environment variable,
 * then a non-empty REG_SZ value under the per-user key, then a fixed default table. The registry
 * is read in two queries: the first gets only the type and size, the second reads the data into a
 * buffer of that size.
 */
#include "drivers/pic18c658/port_mapping.h"

#include <cstdlib>
#include <vector>

#include "platform/registry/Registry.h"

namespace Pic18Driver {

namespace {

std::string RegistryDevice(const std::string& valueName) {
  // Returns empty if the key won't open, or if the value is missing, not REG_SZ, empty, or larger
  // than 4096 bytes.
  Registry::HKEY key = 0;
  if (Registry::RegOpenKeyEx(Registry::HKEY_CURRENT_USER, kPortRegistryKey, Registry::KEY_QUERY_VALUE, key) !=
      Registry::ERROR_SUCCESS) {
    return {};
  }
  std::string device;
  uint32_t type = 0;
  uint32_t size = 0;
  if (Registry::RegQueryValueEx(key, valueName, &type, nullptr, size) == Registry::ERROR_SUCCESS &&
      type == Registry::REG_SZ && size > 0 && size <= 4096) {
    std::vector<uint8_t> data(size);
    if (Registry::RegQueryValueEx(key, valueName, &type, data.data(), size) == Registry::ERROR_SUCCESS &&
        type == Registry::REG_SZ) {
      // The second query may report a different size, so the copy is capped at the buffer actually
      // allocated.
      device.assign(data.begin(), data.begin() + std::min<size_t>(size, data.size()));
      // REG_SZ data ends in a NUL; the name is what comes before the first one.
      device.resize(device.find('\0') == std::string::npos ? device.size() : device.find('\0'));
    }
  }
  // Every path that opened the key closes it here.
  Registry::RegCloseKey(key);
  return device;
}

}  // namespace

std::string DeviceForPort(int32_t port) {
  if (port < 0 || port > 254) return {};
  // Port 0 becomes "COM1", which is looked up as PIC18C658_COM1 in the environment and COM1 in the
  // registry.
  const std::string name = "COM" + std::to_string(port + 1);
  if (const char* env = std::getenv(("PIC18C658_" + name).c_str()); env != nullptr && *env != '\0') return env;
  if (std::string device = RegistryDevice(name); !device.empty()) return device;
  static const char* const kDefaults[] = {"sim", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyS0",
                                          "/dev/ttyS1"};
  // Only ports 0 to 5 have a default; for example, port 1 gives "/dev/ttyUSB0". Ports 6 to 254 are
  // empty unless the environment or the registry names a device.
  return port < 6 ? kDefaults[port] : std::string();
}

}  // namespace Pic18Driver
