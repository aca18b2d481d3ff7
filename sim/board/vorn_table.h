// The folder table of a simulated Vorndom module and the letters that configure it.
//
// A module has 256 folders. A folder joins an envelope (the CAN identifier its frames
// travel on) with a document (what the frames mean) and a direction seen from the module:
// a transmit folder is a document the module sends on the envelope, a receive folder one it
// takes from the bus. Letters travel on the envelope of folder 0 (identifier 0 at power-on);
// data byte 0 names the module (0 = every module), byte 1 the page. The table applies the
// two pages that set folders up:
//   page 2   [M, 2, E0, E1, E2, E3, F, A]: folder F is enabled exactly when A bit 0 is set;
//            when A bits 2..1 are 01 the folder's envelope becomes E0 + 256 * E1 (E2 and E3
//            are not used);
//   page 16  [M, 16, F, -, C, Dh, Dl, -]: nothing unless C bit 7 is set; then C bit 4 sets
//            the document to Dh * 256 + Dl, else C bit 5 clears it; the direction becomes
//            C bit 0 (1 = transmit) and the enabled flag C bit 6.
// A folder number is one byte, so no letter reaches outside the table. Plain data, no
// threads of its own.
#pragma once

#include <array>
#include <cstdint>

#include "sim/board/can_frame.h"
#include "sim/board/cvboardsim_export.h"

namespace BoardSim {

struct TVornFolder {
  int32_t Envelope = -1;  // CAN identifier, -1 = none
  int32_t Document = -1;  // -1 = none
  bool Enabled = false;
  bool Transmit = false;  // false: the module receives the document
};

class CVBOARDSIM_EXPORT TVornTable {
public:
  static constexpr unsigned kFolderCount = 256;
  static constexpr uint8_t kPageModes = 0;
  static constexpr uint8_t kPageEnvelope = 2;
  static constexpr uint8_t kPageFolder = 16;

  // The table at power-on: no envelopes and no documents, except folder 0 (envelope 0,
  // document 0, receive) and folder 1 (document 1, transmit); every folder disabled.
  TVornTable();

  // Apply the letter's page 2 or page 16 to the table; the caller has checked the module
  // address, the page and the letter's length.
  void ApplyEnvelopePage(const TCanFrame& letter) noexcept;
  void ApplyFolderPage(const TCanFrame& letter) noexcept;

  // The identifier letters travel on.
  int32_t LetterEnvelope() const noexcept { return FFolders[0].Envelope; }
  // The document of the lowest enabled folder with this envelope and direction; -1 = none.
  int32_t DocumentOn(uint32_t envelope, bool transmit) const noexcept;
  // The envelope of the lowest enabled folder with this document and direction; -1 = none.
  int32_t EnvelopeOf(int32_t document, bool transmit) const noexcept;

private:
  std::array<TVornFolder, kFolderCount> FFolders;
};

}  // namespace BoardSim
