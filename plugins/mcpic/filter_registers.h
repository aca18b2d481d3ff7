// The decisions of the acceptance filter window ("MCP2510 Filters"), without the window
// (namespace mcpic_registers): the identifier value of a mask or filter and its register
// bytes, the mcpWriteFilters request, the configuration-mode test, and the acceptance test of
// an identifier against a receive buffer's mask and filters.
//
// Identifier values. A mask or filter is four registers SIDH, SIDL, EIDH, EIDL; its value in
// the identifier edits is the 11-bit standard part SID in bits 0-10 and, for an extended
// identifier, the 18-bit extension EID in bits 11-28: value = SID + EID × 2048 (not the bus
// order SID × 2^18 + EID), with
//   SID = SIDH × 8 + (SIDL >> 5),  EID = (SIDL and 3) × 65536 + EIDH × 256 + EIDL,
// and EXIDEN, a filter's extended-identifier flag, SIDL bit 3. The receive and transmit windows
// use the same convention (buffer_registers.h).
//
// Toolkit-free. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "plugins/mcpic/mcpic_messages.h"
#include "plugins/mcpic/register_fields.h"

namespace mcpic_registers {

// ---- Masks and filters ----------------------------------------------------------------------

// The eight identifier edits in register order, indexes into TFilterControls and
// kFilterFirstIndexes.
enum TFilterSlot : int { kRXF0, kRXF1, kRXF2, kRXF3, kRXF4, kRXF5, kRXM0, kRXM1 };
inline constexpr int kFilterCount = 6;
inline constexpr int kFilterSlotCount = 8;
inline constexpr bool IsMaskSlot(int slot) noexcept { return slot == kRXM0 || slot == kRXM1; }

// The image index of each slot's SIDH (its four registers follow in the order SIDH, SIDL,
// EIDH, EIDL).
inline constexpr std::array<int, kFilterSlotCount> kFilterFirstIndexes{0x00, 0x04, 0x08, 0x0C,
                                                                       0x10, 0x14, 0x18, 0x1C};
// Bytes 0x00..0x1F of the register image: what mcpWriteFilters carries in Data.
inline constexpr int kFilterRegisterCount = 32;

// What an identifier edit holds: its value and its Extended state.
struct TIdentifier {
  uint32_t Value = 0;
  bool Extended = false;

  friend bool operator==(const TIdentifier&, const TIdentifier&) = default;
};
using TFilterControls = std::array<TIdentifier, kFilterSlotCount>;
using TFilterBytes = std::array<uint8_t, 4>;  // SIDH, SIDL, EIDH, EIDL

// SID + EID × 2048 of the four registers.
uint32_t IdentifierValue(const TFilterBytes& bytes) noexcept;

// A mask's value: always with its EID part (a mask has no EXIDEN bit).
uint32_t LoadMask(const TFilterBytes& bytes) noexcept;

// A filter: EXIDEN set gives an extended identifier of value SID + EID × 2048, EXIDEN clear a
// standard one of value SID. The window sets an extended edit's Extended state before its value,
// and a standard edit's value to 0, then its Extended state off, then its value, so that the edit
// never cuts a value to the width of the state it is leaving.
TIdentifier LoadFilter(const TFilterBytes& bytes) noexcept;

// The four registers of value `value` (ReadControls), each cut to 8 bits: SIDH = v >> 3;
// SIDL = ((v << 5) and 0xE0) + ((v >> 27) and 3), plus EXIDEN (0x08) when `exiden`; EIDH =
// v >> 19; EIDL = v >> 11. EXIDEN is for an extended filter only, never for a mask.
TFilterBytes PackIdentifier(uint32_t value, bool exiden) noexcept;

// Loads the edits from a register image (UpdateControls, configuration mode): the masks take
// their value and keep their Extended state; the filters take value and Extended state.
void LoadFilterControls(std::span<const uint8_t, Cvmcpic_base::kRegisterImageSize> image,
                        TFilterControls& controls) noexcept;

// Image bytes 0x00..0x1F of the eight edits (ReadControls).
std::array<uint8_t, kFilterRegisterCount> PackFilterControls(const TFilterControls& controls) noexcept;

// Fills `msg` as the Write button's request: MsgType mcpWriteFilters and Data[0x00..0x1F] from
// the edits; other bytes are left as they are (zero in a new message).
void FillFilterWrite(const TFilterControls& controls, Cvmcpic_base::TMCPicDataFields& msg) noexcept;

// Whether CANSTAT shows the controller in configuration mode as the filter window takes it:
// operation mode bits 7-5 equal to 4 ((CANSTAT and 0xE0) = 0x80).
bool IsConfigurationMode(uint8_t canstat) noexcept;

// ---- Acceptance test ------------------------------------------------------------------------

// Which filters and which mask decide for a receive buffer: buffer 0 ("Test Buf 0") RXF0, RXF1
// with RXM0; buffer 1 ("Test Buf 1") RXF2..RXF5 with RXM1.
struct TBufferFilters {
  int FirstFilter;
  int FilterCount;
  int Mask;
};
inline constexpr std::array<TBufferFilters, 2> kBufferFilters{{{kRXF0, 2, kRXM0}, {kRXF2, 4, kRXM1}}};

struct TAcceptance {
  // By filter slot RXF0..RXF5; only the tested buffer's filters can be set. Their LEDs show it.
  std::array<bool, kFilterCount> Matched{};
  // At least one filter matched: "Accepted", else "Rejected" (mcpic_texts::AcceptanceText).
  bool Accepted = false;
};

// Tests identifier `test` against receive buffer `buffer` (0 or 1). With bit 31 added to the
// test identifier, the mask and each filter when its edit is Extended, a filter matches when
// (t and m) = (f and m) and the test identifier and the filter are both extended or both
// standard. Every filter of the buffer is evaluated, so several can match. Another buffer
// number matches nothing.
TAcceptance TestAcceptance(int buffer, const TIdentifier& test, const TFilterControls& controls) noexcept;

}  // namespace mcpic_registers
