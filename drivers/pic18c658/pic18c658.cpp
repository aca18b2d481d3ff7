// The C functions: one driver for the process, every call under one lock.
#include "drivers/pic18c658/pic18c658.h"

#include <cstring>
#include <mutex>
#include <string>

#include "drivers/pic18c658/driver.h"
#include "drivers/pic18c658/port_mapping.h"

namespace {

// Keeps the lock next to the driver it guards. Every exported function except picGetPortDevice
// takes Mutex before it touches Driver, and that lets the single-threaded driver be called from
// any thread.
struct TDriverState {
  std::mutex Mutex;
  Pic18Driver::TPicDriver Driver;
};

// Built on the first call; C++ makes this initialisation thread-safe. The driver starts
// default-constructed, with no port open.
TDriverState& State() {
  static TDriverState state;
  return state;
}

template <typename F>
int32_t Locked(F&& f) {
  // The lock is held for the whole call, including any wait for the board up to its bound, so a
  // second thread blocks until the first call returns. The result of `f` is passed back unchanged.
  TDriverState& state = State();
  std::lock_guard<std::mutex> lock(state.Mutex);
  return f(state.Driver);
}

}  // namespace

extern "C" {

int32_t picDllInit(void) {
  // Does no work except building the shared state under the lock, so calling it again changes
  // nothing.
  return Locked([](Pic18Driver::TPicDriver&) { return 0; });
}

int32_t picSetSerialPort(int32_t port, int32_t baudCode) {
  return Locked([&](Pic18Driver::TPicDriver& d) { return d.SetSerialPort(port, baudCode); });
}

// The uint8_t code is widened to int32_t, so any value from 0 to 255 reaches the driver's range
// check.
int32_t picSetSerialBaudRate(uint8_t baudCode) {
  return Locked([&](Pic18Driver::TPicDriver& d) { return d.SetSerialBaudRate(baudCode); });
}

int32_t picCheckSerialPort(void) {
  return Locked([](Pic18Driver::TPicDriver& d) { return d.CheckSerialPort(); });
}

int32_t picCloseSerialPort(void) {
  return Locked([](Pic18Driver::TPicDriver& d) { return d.CloseSerialPort(); });
}

int32_t picSetWaitLimit(int32_t milliseconds) {
  return Locked([&](Pic18Driver::TPicDriver& d) { return d.SetWaitLimit(milliseconds); });
}

int32_t picResetBoard(void) {
  return Locked([](Pic18Driver::TPicDriver& d) { return d.ResetBoard(); });
}

int32_t picInitBoard(void) {
  return Locked([](Pic18Driver::TPicDriver& d) { return d.InitBoard(); });
}

int32_t picReadSerGar(char* buffer, int32_t* count) {
  return Locked([&](Pic18Driver::TPicDriver& d) { return d.ReadSerGar(buffer, count); });
}

int32_t pic18C658ReadRegister(int32_t address, uint8_t* data, int32_t count) {
  return Locked([&](Pic18Driver::TPicDriver& d) { return d.ReadRegister(address, data, count); });
}

int32_t pic18C658WriteRegister(int32_t address, const uint8_t* data, int32_t count) {
  return Locked([&](Pic18Driver::TPicDriver& d) { return d.WriteRegister(address, data, count); });
}

int32_t pic18C658CanInit(void) {
  return Locked([](Pic18Driver::TPicDriver& d) { return d.CanInit(); });
}

int32_t pic18C658CanExit(void) {
  return Locked([](Pic18Driver::TPicDriver& d) { return d.CanExit(); });
}

int32_t pic18C658BusOn(void) {
  return Locked([](Pic18Driver::TPicDriver& d) { return d.BusOn(); });
}

int32_t pic18C658BusOnNoInit(void) {
  return Locked([](Pic18Driver::TPicDriver& d) { return d.BusOnNoInit(); });
}

int32_t pic18C658BusOff(void) {
  return Locked([](Pic18Driver::TPicDriver& d) { return d.BusOff(); });
}

int32_t pic18C658CanWrite(int32_t channel, int32_t id, int32_t flags, int32_t length, const uint8_t* data) {
  return Locked([&](Pic18Driver::TPicDriver& d) { return d.CanWrite(channel, id, flags, length, data); });
}

int32_t pic18C658CanReqRead(int32_t buffer, int32_t* id, int32_t* flags, int32_t* length, uint8_t* data) {
  return Locked([&](Pic18Driver::TPicDriver& d) { return d.CanReqRead(buffer, id, flags, length, data); });
}

// Needs no open port and touches no driver state, so it does not take the lock.
int32_t picGetPortDevice(int32_t port, char* buffer, int32_t size) {
  // A null `buffer` is accepted only with `size` 0. That is the length query: nothing is ever
  // written in that case.
  if (size < 0 || (buffer == nullptr && size > 0)) return PIC18C658_BAD_ARGUMENT;
  const std::string device = Pic18Driver::DeviceForPort(port);
  // Copies only when the name and its NUL fit, meaning the length is strictly below `size`. For
  // "sim" (length 3), size 4 copies 4 bytes, while size 3 leaves the buffer as it was and still
  // returns 3.
  if (device.size() < static_cast<size_t>(size)) std::memcpy(buffer, device.c_str(), device.size() + 1);
  // Returns the length without the NUL. This is 0 for a port with no device, which the caller
  // cannot tell apart from an empty name.
  return static_cast<int32_t>(device.size());
}

}  // extern "C"
