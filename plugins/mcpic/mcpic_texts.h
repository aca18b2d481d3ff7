// The texts the board link shows, in one place: its window's captions, the connection and chip
// states, the register-file dialogs and the failure messages.
//
// Toolkit-free, header only.
#pragma once

#include <cstdint>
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

// A register read for "&Save Reg" or "&Load Reg" that the driver refused with `result`.
inline std::string RegisterReadFailedText(int32_t result) {
  return "The registers could not be read from the board (driver result " + std::to_string(result) + ").";
}

}  // namespace mcpic_mainwin
