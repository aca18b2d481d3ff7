#include "plugins/mcpic/status_texts.h"

#include <array>

#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_status {

using namespace mcpic_texts;

namespace {

// By CANSTAT bits 7..5; the controller treats every request from 4 up as configuration.
constexpr std::array<const char*, 8> kModes = {
    kStatusNormalMode, kStatusDisableMode, kStatusLoopbackMode, kStatusListenOnlyMode,
    kStatusConfigMode, kStatusConfigMode,  kStatusConfigMode,   kStatusConfigMode,
};
// By CANSTAT bits 3..1.
constexpr std::array<const char*, 8> kInterrupts = {
    kNoInterruptText,   kErrorInterruptText, kWakeUpInterruptText, kTxb0InterruptText,
    kTxb1InterruptText, kTxb2InterruptText,  kRxb0InterruptText,   kRxb1InterruptText,
};

struct TFlag {
  uint8_t Bit;
  const char* Name;
};
// In the order the texts list them: the overflows come first, buffer 1 before buffer 0.
constexpr std::array<TFlag, 4> kFlags1 = {{{0x40, kRx1OverflowFlag}, {0x80, kRx0OverflowFlag},
                                           {0x20, kTxBusOffFlag}, {0x10, kTxPassiveFlag}}};
constexpr std::array<TFlag, 4> kFlags2 = {{{0x08, kRxPassiveFlag}, {0x04, kTxWarningFlag},
                                           {0x02, kRxWarningFlag}, {0x01, kErrorWarningFlag}}};

std::string FlagNames(uint8_t value, const std::array<TFlag, 4>& flags) {
  std::string text;
  for (const TFlag& flag : flags)
    if ((value & flag.Bit) != 0) text += flag.Name;
  return text;
}

}  // namespace

std::string CanStatMeaning(uint8_t canstat) {
  return std::string(kModes[canstat >> 5]) + kStatusModeSeparator + kInterrupts[(canstat >> 1) & 0x07];
}

TComstatMeaning ComstatMeaning(uint8_t comstat) { return {FlagNames(comstat, kFlags1), FlagNames(comstat, kFlags2)}; }

}  // namespace mcpic_status
