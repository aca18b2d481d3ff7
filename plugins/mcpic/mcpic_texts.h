// The texts the evaluation-board plug-in shows, in one place: the board link's window, the
// connection and chip states, the register-file dialogs and the failure messages, those of the
// register image files included (namespace mcpic_mainwin); the captions of the other windows,
// the labels, row names and bit hints of the register windows and the texts of the options
// dialog (namespace mcpic_texts); the LIN identifier formatter's texts (namespace
// mchippic_format); the module modes the evaluation MCU windows show (namespace mcpic_evalmcu).
//
// Toolkit-free, header only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "plugins/mcpic/register_fields.h"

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

// ---- Evaluation MCU windows ---------------------------------------------------------------------

inline constexpr const char* kLedsGroupCaption = "LEDs";
inline constexpr const char* kLedAccessibleName = "LED ";  // + the LED's number
inline constexpr const char* kPotValueCaption = "Pot Value";
inline constexpr const char* kPwmValueCaption = "PWM Intensity";
inline constexpr const char* kModuleStatusCaption = "Module Status";
inline constexpr const char* kCommModeCaption = "Comm Mode:";
inline constexpr const char* kActionModeCaption = "Action Mode:";
inline constexpr const char* kLcdGroupCaption = "LCD";
inline constexpr const char* kLcdClearCaption = "Clear";
inline constexpr const char* kLcdSendCaption = "Send";
inline constexpr const char* kLcdTextCaption = "Text:";
inline constexpr const char* kEepromGroupCaption = "EEProm";
inline constexpr const char* kEepromAddressCaption = "Address:";
inline constexpr const char* kEepromContentCaption = "Content:";
inline constexpr const char* kEepromReadCaption = "Read";
inline constexpr const char* kEepromWriteCaption = "Write";
inline constexpr const char* kLinConfigCaption = "Config";
inline constexpr const char* kPollCaption = "Poll automatically";
inline constexpr const char* kCountLedsCaption = "Count LEDs";
inline constexpr const char* kErrorsGroupCaption = "Errors";
inline constexpr const char* kErrorCountCaption = "Error count:";
inline constexpr const char* kLastErrorCaption = "Last error:";
inline constexpr const char* kErrorCountInitial = "0";
inline constexpr const char* kLastErrorInitial = "-";

// ---- Register windows: what several of them share ---------------------------------------------

inline constexpr const char* kReadCaption = "&Read";
inline constexpr const char* kWriteCaption = "&Write";
inline constexpr const char* kConfigModeCaption = "&Configuration Mode";

// The bit hints of a register map: one entry per row and bit, indexed row × 8 + bit; an empty
// entry gives an empty hint.
using THintRow = std::array<const char*, 8>;

template <std::size_t Rows>
constexpr std::array<const char*, Rows * 8> JoinHintRows(const std::array<THintRow, Rows>& rows) {
  std::array<const char*, Rows * 8> table{};
  for (std::size_t row = 0; row < Rows; ++row)
    for (std::size_t bit = 0; bit < 8; ++bit) table[row * 8 + bit] = rows[row][bit];
  return table;
}

// The entry for (`row`, `bit`) of `table`; "" outside it (a row below 0 or past its last row,
// a bit outside 0..7).
template <std::size_t N>
constexpr const char* TableHint(const std::array<const char*, N>& table, int row, int bit) {
  if (row < 0 || bit < 0 || bit > 7) return "";
  const std::size_t index = static_cast<std::size_t>(row) * 8 + static_cast<std::size_t>(bit);
  return index < N ? table[index] : "";
}

// ---- Configuration window ---------------------------------------------------------------------

inline constexpr const char* kOperationModeLabel = "&Operation Mode";
// OperationMode items, by requested operation mode (CANCON bits 7-5; 4 to 7 all "Configuration").
inline constexpr std::array<const char*, 5> kOperationModeItems{"Normal", "Disable", "Loopback", "Listen Only",
                                                                "Configuration"};
inline constexpr std::array<const char*, 5> kConfigRowNames{"CANCON", "CIOCON", "PIE3", "PIR3", "IPR3"};
inline constexpr std::array<const char*, 40> kConfigHints = JoinHintRows<5>({{
    {"", "WIN0: Window Address, bit 0", "WIN1: Window Address, bit 1", "WIN2: Window Address, bit 2",
     "ABAT: Abort Pending Transmissions", "REQOP0: Request Operation Mode bit 0",
     "REQOP1: Request Operation Mode bit 1", "REQOP2: Request Operation Mode bit 2"},
    {"", "", "", "", "CANCAP: CAN Message Receive Capture Enable", "ENDRHI: Enable Driver High",
     "TX1EN: TX1 Pin Enable", "TX1SRC: TX1 Pin Data Source"},
    {"RXB0IE: CAN Rx Buffer 0 IntEnable", "RXB1IE: CAN Rx Buffer 1 IntEnable", "TXB0IE: CAN Tx Buffer 0 IntEnable",
     "TXB1IE: CAN Tx Buffer 1 IntEnable", "TXB2IE: CAN Tx Buffer 2 IntEnable", "ERRIE: CAN Bus Error IntEnable",
     "WAKIE: CAN Bus Activity Wake-up IntEnable", "IRXIE: CAN Invalid Rx Message IntEnable"},
    {"RXB0IF: CAN Rx Buffer 0 IntFlag", "RXB1IF: CAN Rx Buffer 1 IntFlag", "TXB0IF: CAN Tx Buffer 0 IntFlag",
     "TXB1IF: CAN Tx Buffer 1 IntFlag", "TXB2IF: CAN Tx Buffer 2 IntFlag", "ERRIF: CAN Bus Error IntFlag",
     "WAKIF: CAN Bus Activity Wake-up IntFlag", "IRXIF: CAN Invalid Rx Message IntFlag"},
    {"RXB0IP: CAN Rx Buffer 0 IntPrior", "RXB1IP: CAN Rx Buffer 1 IntPrior", "TXB0IP: CAN Tx Buffer 0 IntPrior",
     "TXB1IP: CAN Tx Buffer 1 IntPrior", "TXB2IP: CAN Tx Buffer 2 IntPrior", "ERRIP: CAN Bus Error IntPrior",
     "WAKIP: CAN Bus Activity Wake-up IntPrior", "IRXIP: CAN Invalid Rx Message IntPrior"},
}});
// The hint of map row `row` (CANCON to IPR3), bit `bit`; "" outside the table.
constexpr const char* ConfigHint(int row, int bit) { return TableHint(kConfigHints, row, bit); }

// ---- Physical-layer window --------------------------------------------------------------------

inline constexpr std::array<const char*, 3> kPhysicalRowNames{"BRGCON1", "BRGCON2", "BRGCON3"};
inline constexpr const char* kPrescalerLabel = "&Prescaler:";
inline constexpr const char* kPhysicalSJWLabel = "S&JW:";
inline constexpr const char* kPropSegLabel = "Prop.Se&g:";
inline constexpr const char* kPhaseSeg1Label = "Phase Seg &1";
inline constexpr const char* kSamplesLabel = "&Samples:";
inline constexpr const char* kPhaseSeg2Label = "Phase Seg &2";
// The BitRate label before the first refresh or edit change.
inline constexpr const char* kBitRateDesignText = "xxx";
// The BitRate label: the bit rate in kbit/s and the crystal frequency in MHz.
inline constexpr const char* kBitRateFormat = "Bit rate: %7.3f kbit/s (Xtal %2.1f MHz)";
// The register bit names as the board's documentation stores them, "SEG2PH1" and "SEG3PH2" of
// BRGCON2 bits 4 and 5 included.
inline constexpr std::array<const char*, 24> kPhysicalHints = JoinHintRows<3>({{
    {"BRP0", "BRP1", "BRP2", "BRP3", "BRP4", "BRP5", "SJW0", "SJW1"},
    {"PRSEG0", "PRSEG1", "PRSEG2", "SEG1PH0", "SEG2PH1", "SEG3PH2", "SAM", "SEG2PHTS"},
    {"SEG2PH0", "SEG2PH1", "SEG2PH2", "", "", "", "WAKFIL", ""},
}});
// The hint of map row `row` (BRGCON1 to BRGCON3), bit `bit`; "" outside the table.
constexpr const char* PhysicalHint(int row, int bit) { return TableHint(kPhysicalHints, row, bit); }

// ---- Filter window ----------------------------------------------------------------------------

// The labels of the identifier edits in register order RXF0..RXF5, RXM0, RXM1
// (mcpic_registers::TFilterSlot).
inline constexpr std::array<const char*, 8> kFilterSlotLabels{"RXF0", "RXF1", "RXF2", "RXF3",
                                                              "RXF4", "RXF5", "RXM0", "RXM1"};
inline constexpr const char* kTestIdLabel = "Test Identifier:";
inline constexpr const char* kTestBuf0Caption = "Test Buf 0";
inline constexpr const char* kTestBuf1Caption = "Test Buf 1";
inline constexpr const char* kAcceptedText = "Accepted";
inline constexpr const char* kRejectedText = "Rejected";
// The result label of an acceptance test.
constexpr const char* AcceptanceText(bool accepted) { return accepted ? kAcceptedText : kRejectedText; }

// ---- Receive and transmit windows -------------------------------------------------------------

// Map rows by byte offset in the buffer.
inline constexpr std::array<const char*, 14> kBufferRowNames{"CON",  "SIDH", "SIDL", "EIDH", "EIDL",
                                                             "DLC",  "D0",   "D1",   "D2",   "D3",
                                                             "D4",   "D5",   "D6",   "D7"};
// RxBuffer and TxBuffer items (buffer addresses in mcpic_registers::kReceiveBufferAddresses and
// kTransmitBufferAddresses).
inline constexpr std::array<const char*, 2> kReceiveBufferItems{"0", "1"};
inline constexpr std::array<const char*, 3> kTransmitBufferItems{"0", "1", "2"};

inline constexpr const char* kReceiveIdLabel = "CAN Id:";
inline constexpr const char* kReceiveLengthLabel = "Length:";
inline constexpr std::array<const char*, 8> kReceiveDataLabels{"D0:", "D1:", "D2:", "D3:",
                                                               "D4:", "D5:", "D6:", "D7:"};
inline constexpr const char* kRxBufferLabel = "Rx &Buffer:";

inline constexpr const char* kTransmitIdLabel = "CAN &Id:";
inline constexpr const char* kTransmitLengthLabel = "&Length:";
inline constexpr std::array<const char*, 8> kTransmitDataLabels{"D&0:", "D&1:", "D&2:", "D&3:",
                                                                "D&4:", "D&5:", "D&6:", "D&7:"};
inline constexpr const char* kTxBufferLabel = "Tx &Buffer:";

// Hint rows. SIDH, EIDH and EIDL read alike in both windows; CON, SIDL and DLC differ.
inline constexpr THintRow kRxb0ConHints{"FILHIT0: Filter Hit",
                                        "JTOFF: Jump Table offset",
                                        "RX0DBEN: Double Buffer Enable",
                                        "RXRTRRO: Received RTR",
                                        "",
                                        "RXM0: Rx Buffer Operating Mode, bit 0",
                                        "RXM1: Rx Buffer Operating Mode, bit 1",
                                        "RXFUL: Receive Full status bit"};
inline constexpr THintRow kRxb1ConHints{"FILHIT0: Filter Hit, bit 0",
                                        "FILHIT1: Filter Hit, bit 1",
                                        "FILHIT2: Filter Hit, bit 2",
                                        "RXRTRRO: Received RTR",
                                        "",
                                        "RXM0: Rx Buffer Operating Mode, bit 0",
                                        "RXM1: Rx Buffer Operating Mode, bit 1",
                                        ""};
inline constexpr THintRow kTxConHints{"TXP0: Message Tx Priority, bit 0",
                                      "TXP1: Message Tx Priority, bit 1",
                                      "",
                                      "TXREQ: Transmission Request",
                                      "TXERR: Tranmission Error detected",
                                      "TXLARB: Tranmission Lost Arbitration",
                                      "TXABT: Transmission Aborted",
                                      ""};
inline constexpr THintRow kSidhHints{"SID3", "SID4", "SID5", "SID6", "SID7", "SID8", "SID9", "SID10"};
inline constexpr THintRow kRxSidlHints{"EID16", "EID17", "", "EXID: Extended Id", "SRR: RTR (When SIDL.EXID=1)",
                                       "SID0",  "SID1",  "SID2"};
inline constexpr THintRow kTxSidlHints{"EID16", "EID17", "", "EXIDEN", "", "SID0", "SID1", "SID2"};
inline constexpr THintRow kEidhHints{"EID8", "EID9", "EID10", "EID11", "EID12", "EID13", "EID14", "EID15"};
inline constexpr THintRow kEidlHints{"EID0", "EID1", "EID2", "EID3", "EID4", "EID5", "EID6", "EID7"};
// "RXRTR, Receive RTR " ends in a blank.
inline constexpr THintRow kRxDlcHints{"DLC0", "DLC1", "DLC2", "DLC3", "Reserved", "Reserved", "RXRTR, Receive RTR ",
                                      ""};
inline constexpr THintRow kTxDlcHints{"DLC0", "DLC1", "DLC2", "DLC3", "", "", "TXRTR", ""};

// Rows CON to DLC of the receive window on RXB0 and on RXB1, and of the transmit window; the
// data rows have no hints.
inline constexpr std::array<const char*, 48> kRxb0Hints =
    JoinHintRows<6>({{kRxb0ConHints, kSidhHints, kRxSidlHints, kEidhHints, kEidlHints, kRxDlcHints}});
inline constexpr std::array<const char*, 48> kRxb1Hints =
    JoinHintRows<6>({{kRxb1ConHints, kSidhHints, kRxSidlHints, kEidhHints, kEidlHints, kRxDlcHints}});
inline constexpr std::array<const char*, 48> kTransmitHints =
    JoinHintRows<6>({{kTxConHints, kSidhHints, kTxSidlHints, kEidhHints, kEidlHints, kTxDlcHints}});

// The receive window's hint of map row `row`, bit `bit`, showing the buffer at `bufferAddress`:
// the table of RXB0 (0x60) or RXB1 (0x50); for any other address rows 1-5 alone, row 0 none.
// "" outside the table (rows 6 and above: the data).
constexpr const char* ReceiveHint(int32_t bufferAddress, int row, int bit) {
  if (bufferAddress == mcpic_registers::kRXB1Address) return TableHint(kRxb1Hints, row, bit);
  if (bufferAddress != mcpic_registers::kRXB0Address && row == 0) return "";
  return TableHint(kRxb0Hints, row, bit);
}
// The transmit window's hint of map row `row`, bit `bit`; "" outside the table.
constexpr const char* TransmitHint(int row, int bit) { return TableHint(kTransmitHints, row, bit); }

// ---- Options dialog -----------------------------------------------------------------------------

inline constexpr const char* kOptionsCaption = "PIC18+CAN Eval Board Options";
inline constexpr const char* kHardwareGroupCaption = "&Hardware Settings";
inline constexpr const char* kClockFrequencyCaption = "Clock &Frequency:";
inline constexpr const char* kClockUnitCaption = "kHz";
inline constexpr const char* kBaudRateCaption = "COM &BaudRate:";
inline constexpr const char* kBaudRateUnitCaption = "bps";
inline constexpr const char* kComPortCaption = "COM &Port";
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
inline constexpr const char* kSpeedCaption = "&Bit Rate (kBit/s):";
inline constexpr const char* kSamplingPointCaption = "Sa&mpling Point (%):";
inline constexpr const char* kSJWCaption = "S&JW:";
inline constexpr const char* kDriverCaption = "&Driver:";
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

namespace mcpic_evalmcu {

// ActionModeLabel and CommModeLabel for the mode values 1 to 3 of a page-0 letter.
inline constexpr std::array<const char*, 3> kActionModeTexts{"Run", "Freeze", "Reset"};
inline constexpr std::array<const char*, 3> kCommModeTexts{"Silent", "Listen Only", "Communicate"};

}  // namespace mcpic_evalmcu

namespace mchippic_format {

inline constexpr const char* kFormatterName = "picDemoLinFormatter|Simple LIN bus interpreter";
inline constexpr const char* kHint = "Interprets MCP identifiers.";
inline constexpr const char* kNoConfigInfo = "(No configuration info.)";
inline constexpr const char* kDialogCaption = "MCP Filter";
inline constexpr const char* kInterpretLinCaption = "Interpret LIN bus Messages";
inline constexpr const char* kMasterPoll = " Master Poll";
inline constexpr const char* kIllegalDlc = "  [Illegal CAN message dlc!!] ";
// What stands in for a data byte missing from an eight-byte column.
inline constexpr const char* kEmptyByte = "    ";

// "LinId=63 (DA 15, DLC 8) ": the LIN identifier (two columns), its destination address and
// the length it implies.
inline std::string LinIdText(int linId, int destination, int length) {
  char text[64];
  std::snprintf(text, sizeof text, "LinId=%2d (DA %d, DLC %d) ", linId, destination, length);
  return text;
}

// " 3F ": one data byte of the column.
inline std::string DataByteText(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, " %02X ", static_cast<unsigned>(value));
  return text;
}

}  // namespace mchippic_format
