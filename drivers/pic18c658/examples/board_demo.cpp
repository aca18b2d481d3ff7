// Talks to the evaluation board through the driver's C functions only: reads CANSTAT,
// enters configuration mode, writes the acceptance filters and reads them back, sends a
// frame in loopback mode and takes it out of a receive buffer.
//
//   PIC18C658_COM1=sim pic18c658_demo
//   PIC18C658_COM1=$(cvboardsim) pic18c658_demo    (with cvboardsim running)
//
// Exit code 0 when every step worked.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "drivers/pic18c658/pic18c658.h"

namespace {

constexpr int32_t kCanstat = 110;
constexpr int32_t kCancon = 111;
constexpr uint8_t kModeMask = 0xE0;
constexpr uint8_t kConfigurationMode = 0x80;
constexpr uint8_t kLoopbackMode = 0x40;

int Fail(const char* what, int32_t result) {
  std::fprintf(stderr, "pic18c658_demo: %s failed (%d)\n", what, result);
  return 1;
}

// Requests an operating mode through CANCON and waits until CANSTAT reports it.
bool EnterMode(uint8_t mode) {
  uint8_t cancon = 0;
  if (pic18C658ReadRegister(kCancon, &cancon, 1) != 0) return false;
  cancon = static_cast<uint8_t>((cancon & ~kModeMask) | mode);
  if (pic18C658WriteRegister(kCancon, &cancon, 1) != 0) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  do {
    uint8_t canstat = 0;
    if (pic18C658ReadRegister(kCanstat, &canstat, 1) == 0 && (canstat & kModeMask) == mode) return true;
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace

int main() {
  int32_t r = picSetSerialPort(0, 10);
  if (r != 0 || picCheckSerialPort() != 0) return Fail("opening COM1", r);
  if ((r = picResetBoard()) != 0) return Fail("resetting the board", r);
  if ((r = picInitBoard()) != 0) return Fail("initialising the board", r);

  uint8_t canstat = 0;
  if ((r = pic18C658ReadRegister(kCanstat, &canstat, 1)) != 0) return Fail("reading CANSTAT", r);
  std::printf("CANSTAT %02X\n", canstat);

  if (!EnterMode(kConfigurationMode)) return Fail("entering configuration mode", -1);

  // RXF0 accepts standard identifier 0x123 exactly (mask RXM0 compares all 11 bits).
  uint8_t filters[32] = {};
  filters[0] = 0x123 >> 3;
  filters[1] = (0x123 & 7) << 5;
  filters[24] = 0xFF;
  filters[25] = 0xE0;
  if ((r = pic18C658WriteRegister(0, filters, 32)) != 0) return Fail("writing the filters", r);
  uint8_t readBack[32] = {};
  if ((r = pic18C658ReadRegister(0, readBack, 32)) != 0) return Fail("reading the filters", r);
  if (std::memcmp(filters, readBack, sizeof filters) != 0) return Fail("comparing the filters", -1);
  std::printf("filters written and read back\n");

  if (!EnterMode(kLoopbackMode)) return Fail("entering loopback mode", -1);
  const uint8_t data[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0};
  if ((r = pic18C658CanWrite(0, 0x123, 0, 4, data)) != 0) return Fail("sending a frame", r);

  int32_t id = 0, flags = 0, length = 0;
  uint8_t received[8] = {};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while ((r = pic18C658CanReqRead(0, &id, &flags, &length, received)) == PIC18C658_NO_FRAME &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (r != 0) return Fail("receiving the frame", r);
  if (id != 0x123 || length != 4 || flags != 0 || std::memcmp(received, data, 4) != 0) {
    return Fail("comparing the received frame", -1);
  }
  std::printf("frame %03X [%d] %02X %02X %02X %02X received in buffer 0\n", static_cast<unsigned>(id), length,
              received[0], received[1], received[2], received[3]);
  picCloseSerialPort();
  return 0;
}
