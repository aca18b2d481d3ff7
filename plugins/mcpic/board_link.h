// The board link's decisions, kept apart from its window so they can be tested without a
// display or a board: texts of the connection and chip state, the mapping of CAN frame flags
// between the kernel and the driver, which registers a register broadcast reads, the frames of
// "Setup Modules", the cleaning of the board's serial text and the serial baud-rate list.
//
// Toolkit-free; every function is pure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/pic18c658/pic18c658.h"
#include "host/kernel/core/message.h"
#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_mainwin {

// Driver addresses of the registers the board link touches itself.
inline constexpr int32_t kCanStatAddress = 110;  // CANSTAT: operating mode in bits 7..5
inline constexpr int32_t kCanConAddress = 111;   // CANCON: bit 7 requests configuration mode
inline constexpr int32_t kBrgCon1Address = 112;
inline constexpr int32_t kComStatAddress = 116;  // COMSTAT: bit 7/6 receive buffer 0/1 overflow
inline constexpr uint8_t kCanConConfigRequest = 0x80;
inline constexpr uint8_t kComStatRx0Overflow = 0x80;
inline constexpr uint8_t kComStatRx1Overflow = 0x40;

// The driver's answer for a board that does not answer.
inline constexpr int32_t kDriverNoAnswer = PIC18C658_NO_ANSWER;
// The driver's answer when no port is open (the device was found gone earlier).
inline constexpr int32_t kDriverNoPort = PIC18C658_NO_PORT;
// A call under a wait limit whose answer has not come yet: call it again to go on waiting.
inline constexpr int32_t kDriverPending = PIC18C658_PENDING;
// pic18C658CanReqRead: no frame waiting.
inline constexpr int32_t kDriverNoFrame = PIC18C658_NO_FRAME;
// picReadSerGar's buffer: up to 1023 characters and the terminating NUL.
inline constexpr int32_t kSerGarBufferSize = 1024;
// Failed receive polls tolerated since the last start or reset; one more closes the port.
inline constexpr int32_t kMaxReadErrors = 5;

// The three outcomes of a connection check.
enum class TConnectState { NoPort, NotFound, Connected };
// The outcome for picCheckSerialPort's result and, when the port is usable, the result of the
// one-byte CANSTAT read (ignored otherwise).
TConnectState ConnectStateOf(int32_t checkResult, int32_t readResult) noexcept;
// "No COM Port Present", "Eval Board Not Found." or "Connected.".
const char* ConnectStateText(TConnectState state) noexcept;

// The operating-mode text for a CANSTAT or CANCON value (bits 7..5).
std::string ChipStatusText(uint32_t value);

// The board's serial text as the window shows it: CR LF and lone CR become line breaks, and
// line ends at its end are dropped (the window adds each text as a line of its own).
std::string CleanSerialText(std::string_view text);

// Driver frame flags (bit 0 remote, bit 1 extended, bit 2 overrun on receive).
inline constexpr int32_t kDriverRemote = PIC18C658_FLAG_REMOTE;
inline constexpr int32_t kDriverExtended = PIC18C658_FLAG_EXTENDED;
inline constexpr int32_t kDriverOverrun = PIC18C658_FLAG_OVERRUN;
// Sending: kfRemote gives the remote bit; kfExtended or kfExtendedAlt gives the extended bit.
int32_t DriverFlagsFromKernel(uint32_t kernelFlags) noexcept;
// Receiving: extended → kfExtended, remote → kfRemote, overrun → kfHwOverrun.
uint32_t KernelFlagsFromDriver(int32_t driverFlags) noexcept;

// One register read of a broadcast: `Count` registers from driver address `Address` into the
// register image from `ImageIndex` on.
struct TRegisterRead {
  int32_t Address;
  int32_t Count;
  int32_t ImageIndex;
  friend bool operator==(const TRegisterRead&, const TRegisterRead&) = default;
};
// The nine reads that fill a register broadcast, in order. The buffer blocks are read with 15
// registers each, so image bytes 47, 63, 79, 95 and 122..127 are left zero.
const std::array<TRegisterRead, 9>& BroadcastReadPlan() noexcept;

// The 39 frames "Setup Modules" sends to the demonstration modules, in order.
std::vector<TCANMessage> SetupModulesFrames();

// Serial baud rates: code c (1..kBaudRateCodeCount) is 75 × 2^(c−1) bit/s.
inline constexpr int32_t kBaudRateCodeCount = PIC18C658_MAX_BAUD_CODE;
// The rate of code `code` in bit/s; 0 for a code outside 1..20.
inline uint32_t BaudRateOfCode(int32_t code) noexcept { return picBaudRateOfCode(code); }

}  // namespace mcpic_mainwin
