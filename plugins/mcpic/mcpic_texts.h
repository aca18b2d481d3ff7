// The texts the board link shows, in one place: its window's captions, the connection and chip
// states, the register-file dialogs and the failure messages, those of the register image
// files included.
//
// Toolkit-free, header only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace mcpic_mainwin {

// ---- Window ---------------------------------------------------------------------------------

inline constexpr const char* kMainWindowCaption = "PIC18+CAN";
inline constexpr const char* kPortLabelCaption = "Communication Port:";
inline constexpr const char* kStatusGroupCaption = "Eval Board Status";
inline constexpr const char* kResetBoardCaption = "&Reset Board";
inline constexpr const char* kLoadRegisterCaption = "&Load Reg";
inline constexpr const char* kSaveRegisterCaption = "&Save Reg";
inline constexpr const char* kSetupModulesCaption = "Setup Modules";

// The name of serial port `port` (0 = COM1).
inline std::string ComPortText(uint32_t port) { return "COM" + std::to_string(port + 1u); }

// ---- Connection and chip state --------------------------------------------------------------

inline constexpr const char* kNoComPortText = "No COM Port Present";
inline constexpr const char* kBoardNotFoundText = "Eval Board Not Found.";
inline constexpr const char* kConnectedText = "Connected.";

// Operating modes, by CANSTAT/CANCON bits 7..5.
inline constexpr const char* kNormalModeText = "Eval Board is in Normal Mode.";
inline constexpr const char* kDisableModeText = "Eval Board is in Disable Mode.";
inline constexpr const char* kLoopbackModeText = "Eval Board is in Loopback Mode.";
inline constexpr const char* kListenOnlyModeText = "Eval Board is in Listen Only Mode.";
inline constexpr const char* kConfigurationModeText = "Eval Board is in Configuration Mode.";

// ---- Register image files -------------------------------------------------------------------

inline constexpr const char* kOpenRegisterFilter = "Hex files (*.hex)|*.hex|All files (*.*)|*.*";
inline constexpr const char* kSaveRegisterFilter = "Hex files (*.hex)|*.hex|All Files (*.*)|*.*";
inline constexpr const char* kRegisterFilePattern = "*.hex";

// A register file line that does not start with ":".
inline constexpr const char* kNotIntelHexText = "Not an intelhex file.";
// A refused line of a register file.
inline std::string OddDigitCountText(int line) {
  return "Line " + std::to_string(line) + " of the register file has an odd number of hexadecimal digits.";
}
inline std::string ByteCountMismatchText(int line) {
  return "Line " + std::to_string(line) + " of the register file is damaged: its byte count does not match its length.";
}
inline std::string DataPastLastRegisterText(int line, std::size_t first, std::size_t last) {
  char where[64];
  std::snprintf(where, sizeof where, "holds data for addresses 0x%04zX to 0x%04zX", first, last);
  return "Line " + std::to_string(line) + " of the register file " + where +
         ", past the last register (0x007F); nothing was loaded.";
}
// A register file that cannot be read; `reason` is the system's text.
inline std::string CannotReadFileText(const std::string& fileName, const char* reason) {
  return "Cannot read \"" + fileName + "\": " + reason + ".";
}

// A register read for "&Save Reg" or "&Load Reg" that the driver refused with `result`.
inline std::string RegisterReadFailedText(int32_t result) {
  return "The registers could not be read from the board (driver result " + std::to_string(result) + ").";
}

}  // namespace mcpic_mainwin
