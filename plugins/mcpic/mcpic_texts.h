// The texts the evaluation-board plug-in shows, in one place: the board link's window, the
// connection and chip states, the register-file dialogs and the failure messages, those of the
// register image files included (namespace mcpic_mainwin); the captions of the other windows
// and the texts of the options dialog (namespace mcpic_texts).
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

namespace mcpic_texts {

// ---- Captions of the other windows ------------------------------------------------------------

inline constexpr const char* kCanControllerCaption = "MCP2510 CAN Controller";
inline constexpr const char* kConfigCaption = "MCP2510 Configuration";
inline constexpr const char* kPhysicalCaption = "MCP2510 Physical Layer";
inline constexpr const char* kFilterCaption = "MCP2510 Filters";
inline constexpr const char* kReceiveCaption = "MCP2510 Receive";
inline constexpr const char* kTransmitCaption = "MCP2510 Transmit";
inline constexpr const char* kStatusCaption = "MCP2510 Status";
inline constexpr const char* kEvalMCU1Caption = "PIC18C658";
inline constexpr const char* kEvalMCU2Caption = "PIC18C858";
inline constexpr const char* kEvalMCU3Caption = "PIC14C432";

// ---- Options dialog -----------------------------------------------------------------------------

inline constexpr const char* kOptionsCaption = "PIC18+CAN Eval Board Options";
inline constexpr const char* kHardwareGroupCaption = "&Hardware Settings";
inline constexpr const char* kClockFrequencyCaption = "Clock &Frequency:";
inline constexpr const char* kClockUnitCaption = "kHz";
inline constexpr const char* kBaudRateCaption = "COM &BaudRate:";
inline constexpr const char* kBaudRateUnitCaption = "bps";
inline constexpr const char* kComPortCaption = "&COM Port";
inline constexpr const char* kCurrentOptionsGroupCaption = "Options for the Current &Configuration";
inline constexpr const char* kResetOnOpenCaption = "&Reset PIC18+CAN on Open";
inline constexpr const char* kOkCaption = "OK";
inline constexpr const char* kCancelCaption = "Cancel";
// What the device beside the port list says: "COM1 — simulated board".
inline constexpr const char* kNoDeviceSuffix = " \u2014 no device";
inline constexpr const char* kSimulatedBoardSuffix = " \u2014 simulated board";
inline constexpr const char* kDeviceSeparator = " \u2014 ";

// ---- CAN controller -------------------------------------------------------------------------

inline constexpr const char* kStatisticsTabCaption = "Bus Statistics";
inline constexpr const char* kBusParamsTabCaption = "Bus Parameters";
inline constexpr const char* kBusOnLedCaption = "On Bus";
inline constexpr const char* kErrorWarningLedCaption = "Error Warning";
inline constexpr const char* kBusOffLedCaption = "Off Bus";
inline constexpr const char* kErrorPassiveLedCaption = "Error Passive";
inline constexpr const char* kOverrunLedCaption = "Overrun";
inline constexpr const char* kOnBusCaption = "Go &On Bus";
inline constexpr const char* kOffBusCaption = "&Go Off Bus";
inline constexpr const char* kClearCaption = "C&lear";
inline constexpr const char* kClearHint = "Clear statistics";
inline constexpr const char* kApplyCaption = "&Apply";
inline constexpr const char* kBusLoadHint = "Approximate bus load";
inline constexpr const char* kSpeedHint = "Bit Rate in kBit/s";
inline constexpr const char* kSamplingPointHint = "Position of sampling point";
inline constexpr const char* kSJWHint = "Synchronization Jump Width";
inline constexpr const char* kDriverNormal = "Normal";
inline constexpr const char* kDriverSilent = "Silent";
inline constexpr const char* kTxMsgsCaption = "Tx Messages:";
inline constexpr const char* kRxMsgsCaption = "Rx Messages:";
inline constexpr const char* kPerSecondCaption = "Messages/s:";
inline constexpr const char* kBusLoadCaption = "Bus Load:";
inline constexpr const char* kSpeedCaption = "Bit Rate (kBit/s):";
inline constexpr const char* kSamplingPointCaption = "Sampling Point (%):";
inline constexpr const char* kSJWCaption = "SJW:";
inline constexpr const char* kDriverCaption = "Driver:";
inline constexpr const char* kUpdate858Caption = "Update PIC18C858";
inline constexpr const char* kBadBitRate = "I can't use that bit rate.";
inline constexpr const char* kGoOffBusQuestion =
    "The CAN controller must be off-bus in order to change the bus speed.  Go off-bus now?";

// ---- Status window ----------------------------------------------------------------------------

inline constexpr const char* kStatusRegisterHeader = "Register";
inline constexpr const char* kStatusValueHeader = "Value";
inline constexpr const char* kStatusMeaningHeader = "Meaning";
inline constexpr const char* kStatusCanStatRow = "CANSTAT";
inline constexpr const char* kStatusTxErrorRow = "Tx Error";
inline constexpr const char* kStatusRxErrorRow = "Rx Error";
inline constexpr const char* kStatusComstatRow = "COMSTAT";
inline constexpr const char* kClearRx0OverflowCaption = "Clear RXB&0OVFL";
inline constexpr const char* kStatusReadCaption = "&Read";
inline constexpr const char* kClearRx1OverflowCaption = "Clear RXB&1OVFL";
// What the labels show until the first register image arrives.
inline constexpr const char* kStatusValueDesignText = "3a";
inline constexpr const char* kCanStatDesignText = "CanStatText";
inline constexpr const char* kComstatDesignText1 = "ComstatText1";
inline constexpr const char* kComstatDesignText2 = "ComstatText2";

// A register byte as the value labels show it: "$80 (128)".
inline std::string StatusValueText(uint8_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "$%2.2X (%d)", value, value);
  return text;
}

// CANSTAT meaning: the operating mode, the separator, the interrupt code.
inline constexpr const char* kStatusNormalMode = "NormalMode";
inline constexpr const char* kStatusDisableMode = "Disable";
inline constexpr const char* kStatusLoopbackMode = "Loopback";
inline constexpr const char* kStatusListenOnlyMode = "ListenOnly";
inline constexpr const char* kStatusConfigMode = "ConfigMode";
inline constexpr const char* kStatusModeSeparator = ", ";
inline constexpr const char* kNoInterruptText = "No interrupt";
inline constexpr const char* kErrorInterruptText = "Error Interrupt";
inline constexpr const char* kWakeUpInterruptText = "Wake Up Interrupt";
inline constexpr const char* kTxb0InterruptText = "TXB0 Interrupt";
inline constexpr const char* kTxb1InterruptText = "TXB1 Interrupt";
inline constexpr const char* kTxb2InterruptText = "TXB2 Interrupt";
inline constexpr const char* kRxb0InterruptText = "RXB0 Interrupt";
inline constexpr const char* kRxb1InterruptText = "RXB1 Interrupt";

// COMSTAT flag names; each ends in a blank.
inline constexpr const char* kRx1OverflowFlag = "RX1OVFL ";
inline constexpr const char* kRx0OverflowFlag = "RX0OVFL ";
inline constexpr const char* kTxBusOffFlag = "TXBO ";
inline constexpr const char* kTxPassiveFlag = "TXBP ";
inline constexpr const char* kRxPassiveFlag = "RXBP ";
inline constexpr const char* kTxWarningFlag = "TXWARN ";
inline constexpr const char* kRxWarningFlag = "RXWARN ";
inline constexpr const char* kErrorWarningFlag = "EWARN ";

}  // namespace mcpic_texts
