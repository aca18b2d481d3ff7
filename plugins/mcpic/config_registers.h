// The decisions of the configuration window ("MCP2510 Configuration": CANCON, CIOCON, PIE3,
// PIR3, IPR3 and the requested operation mode) and of the physical-layer window ("MCP2510
// Physical Layer": the bit-timing registers BRGCON1..3, their six fields and the bit rate),
// without the windows (namespace mcpic_registers).
//
// Toolkit-free. User-interface thread only; nothing here keeps global state.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "plugins/mcpic/mcpic_messages.h"
#include "plugins/mcpic/register_fields.h"

namespace mcpic_registers {

using TImageView = std::span<const uint8_t, Cvmcpic_base::kRegisterImageSize>;

// ---- Configuration window -------------------------------------------------------------------

// Register-map rows 0..4: CANCON, CIOCON, PIE3, PIR3, IPR3, by image index.
inline constexpr int kConfigRowCount = 5;
inline constexpr std::array<int, kConfigRowCount> kConfigRowIndexes{kCanConIndex, kCioConIndex, kPie3Index,
                                                                    kPir3Index, kIpr3Index};
using TConfigRows = std::array<uint8_t, kConfigRowCount>;

// Set once at creation: CANCON bit 0 and CIOCON bits 0-3 are not implemented.
inline constexpr std::array<TRowBits, kConfigRowCount> kConfigRowBits{{{0, 0, 0x01}, {0, 0, 0x0F}, {}, {}, {}}};

// The OperationMode drop-down: items 0..4 ("Normal", "Disable", "Loopback", "Listen Only",
// "Configuration", texts in mcpic_texts::kOperationModeItems).
inline constexpr int kOperationModeCount = 5;
inline constexpr int kConfigurationModeItem = 4;

// The drop-down item of the operation mode that CANCON requests (REQOP, bits 5-7): REQOP 0..3
// give items 0..3, REQOP 4..7 all give item 4 ("Configuration").
int OperationModeItem(uint8_t cancon) noexcept;

// CANCON after the user chose drop-down item `item`: bits 0-4 kept, bits 5-7 = item, i.e.
// (cancon and 0x1F) + item × 0x20. An item outside 0..4 (a drop-down without a selection)
// leaves `cancon` as it is.
uint8_t SelectOperationMode(uint8_t cancon, int item) noexcept;

// Whether a user's bit change at (`row`, `bit`) of the map updates the drop-down: only CANCON
// (row 0) bits 5, 6 and 7 do.
bool BitChangeSelectsMode(int row, int bit) noexcept;

// The five rows from a register image (UpdateRegisterMap).
TConfigRows ConfigRows(TImageView image) noexcept;

// Fills `msg` as the Write button's request: MsgType mcpWriteAllRegisters, Data at the five
// rows' image indexes from `rows`, and exactly those five bits set in Mask (any others are
// cleared). Other Data bytes are left as they are (zero in a new message).
void FillConfigWrite(const TConfigRows& rows, Cvmcpic_base::TMCPicDataFields& msg) noexcept;

// ---- Physical-layer window: bit timing ------------------------------------------------------

// Register-map rows 0..2: BRGCON1, BRGCON2, BRGCON3, by image index.
inline constexpr int kPhysicalRowCount = 3;
inline constexpr std::array<int, kPhysicalRowCount> kPhysicalRowIndexes{kBrgCon1Index, kBrgCon2Index,
                                                                        kBrgCon3Index};
using TBitTimingBytes = std::array<uint8_t, kPhysicalRowCount>;

// The row properties for UpdateControlColor(editing): every bit read-write while editing is
// allowed (configuration mode), every bit read-only otherwise; BRGCON3 bits 3, 4, 5 and 7
// (0xB8) undefined in both.
std::array<TRowBits, kPhysicalRowCount> PhysicalRowBits(bool editing) noexcept;

// The values of the six edits.
struct TBitTimingFields {
  int32_t BRP = 1;        // prescaler, BRGCON1 bits 0-5 stored minus 1
  int32_t SJW = 1;        // synchronisation jump width, BRGCON1 bits 6-7 stored minus 1
  int32_t PropSeg = 1;    // propagation segment, BRGCON2 bits 0-2 stored minus 1
  int32_t PhaseSeg1 = 1;  // phase segment 1, BRGCON2 bits 3-5 stored minus 1
  int32_t Samples = 1;    // 1 or 3: BRGCON2 bit 6 (SAM) set for 3
  int32_t PhaseSeg2 = 1;  // phase segment 2, BRGCON3 bits 0-2 stored minus 1

  friend bool operator==(const TBitTimingFields&, const TBitTimingFields&) = default;
};

// Range and up-down step of an edit (its up-down has the same range and does not wrap).
struct TFieldRange {
  int32_t Min;
  int32_t Max;
  int32_t Step;
};
inline constexpr TFieldRange kBRPRange{1, 64, 1};
inline constexpr TFieldRange kSJWRange{1, 4, 1};
inline constexpr TFieldRange kPropSegRange{1, 8, 1};
inline constexpr TFieldRange kPhaseSeg1Range{1, 8, 1};
inline constexpr TFieldRange kSamplesRange{1, 3, 2};
inline constexpr TFieldRange kPhaseSeg2Range{1, 8, 1};

// The three bit-timing bytes of a register image (indexes 0x70..0x72).
TBitTimingBytes BitTimingBytes(TImageView image) noexcept;

// The fields of BRGCON1..3 (UpdateControls). SEG2PHTS (BRGCON2 bit 7) and BRGCON3 bits 3-7
// (WAKFIL among them) have no field and are not read.
TBitTimingFields UnpackBitTiming(const TBitTimingBytes& bytes) noexcept;

// BRGCON1..3 of the fields (ReadControls): BRGCON1 = (BRP - 1) + (SJW - 1) × 64; BRGCON2 =
// (PropSeg - 1) + (PhaseSeg1 - 1) × 8, plus 0x40 when Samples is 3 (any other value packs as
// one sample), SEG2PHTS 0; BRGCON3 = PhaseSeg2 - 1, bits 3-7 (WAKFIL among them) 0. A field
// outside its range (which the edits never hold) is first brought to the nearest end of it, so
// it cannot spill into the neighbouring field.
TBitTimingBytes PackBitTiming(const TBitTimingFields& fields) noexcept;

// The bit rate in bit/s at crystal frequency `clock` (Hz): (clock / 2) / BRP / N with
// N = 1 + PropSeg + PhaseSeg1 + PhaseSeg2 quanta per bit (SJW and Samples do not enter).
// 0 when BRP or N is not positive.
double BitRate(const TBitTimingFields& fields, uint32_t clock) noexcept;

// The BitRate label: "Bit rate: %7.3f kbit/s (Xtal %2.1f MHz)" of the bit rate in kbit/s and
// the crystal in MHz, with a point as decimal separator whatever the locale. Crystal 16 MHz,
// every field 1: "Bit rate: 2000.000 kbit/s (Xtal 16.0 MHz)".
std::string BitRateText(const TBitTimingFields& fields, uint32_t clock);

// Whether CANSTAT shows the controller in configuration mode as the physical-layer window
// takes it: bit 7 set.
bool CanStatShowsConfigMode(uint8_t canstat) noexcept;

// What the physical-layer window's map and edits hold, kept consistent with each other.
//
// After a refresh from the board the map shows the board's three bytes as they are — SEG2PHTS
// and WAKFIL included, which no edit can show — and the edits show the fields unpacked from
// them. Only a field value the user changes re-packs the map (with those bits 0). Whether
// setting an edit in code raises its change event is the edit's business; the window sets its
// edits inside a SettingEdits() scope, and change events raised meanwhile leave the map alone:
//
//   FTiming.Refresh(msg->Image());
//   { const auto setting = FTiming.SettingEdits(); ShowFields(FTiming.Fields()); }
//   ShowRegisters(FTiming.Registers());
//   BitRate->setText(FTiming.BitRateText(GetClockFrequency()));
//
//   BRPChange:  if (FTiming.EditsChanged(ReadFields())) ShowRegisters(FTiming.Registers());
//               BitRate->setText(FTiming.BitRateText(GetClockFrequency()));
//
// Starts as a new window: bytes 0, every field 1.
class TBitTimingState {
public:
  // Marks the window's own setting of the edits for as long as it lives (nests). Move-only.
  class TSettingEdits {
  public:
    explicit TSettingEdits(TBitTimingState& state) noexcept : FState(&state) { ++FState->FSettingEdits; }
    TSettingEdits(TSettingEdits&& other) noexcept : FState(other.FState) { other.FState = nullptr; }
    TSettingEdits(const TSettingEdits&) = delete;
    TSettingEdits& operator=(const TSettingEdits&) = delete;
    TSettingEdits& operator=(TSettingEdits&&) = delete;
    ~TSettingEdits() {
      if (FState != nullptr) --FState->FSettingEdits;
    }

  private:
    TBitTimingState* FState;
  };

  // A register image from the board: the map takes its three bit-timing bytes unchanged, the
  // edits their fields.
  void Refresh(TImageView image) noexcept;
  // The user changed a bit of the map, which now holds `bytes`: the edits take their fields.
  void MapChanged(const TBitTimingBytes& bytes) noexcept;
  // An edit's change event; `fields` are the six edits' current values. Inside a SettingEdits()
  // scope, or when the values are those already held, nothing changes and the answer is false.
  // Otherwise the fields are taken, the map bytes re-packed from them, and the answer is true:
  // show Registers() in the map.
  bool EditsChanged(const TBitTimingFields& fields) noexcept;
  [[nodiscard]] TSettingEdits SettingEdits() noexcept { return TSettingEdits(*this); }

  // What the map shows.
  const TBitTimingBytes& Registers() const noexcept { return FRegisters; }
  // What the edits show.
  const TBitTimingFields& Fields() const noexcept { return FFields; }
  // The BitRate label for the fields held.
  std::string BitRateText(uint32_t clock) const { return mcpic_registers::BitRateText(FFields, clock); }

private:
  TBitTimingBytes FRegisters{};
  TBitTimingFields FFields;
  int FSettingEdits = 0;
};

}  // namespace mcpic_registers
