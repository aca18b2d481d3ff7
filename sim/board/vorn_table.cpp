/*
 * Holds the module's folder table: the two Apply methods rewrite one folder from a letter's bytes,
 * and the two lookups scan folders from 0 upward, so the lowest enabled folder matching envelope
 * or document and direction answers.
 */
#include "sim/board/vorn_table.h"

namespace BoardSim {

TVornTable::TVornTable() {
  FFolders[0].Envelope = 0;
  FFolders[0].Document = 0;
  FFolders[1].Document = 1;
  FFolders[1].Transmit = true;
}

void TVornTable::ApplyEnvelopePage(const TCanFrame& letter) noexcept {
  TVornFolder& folder = FFolders[letter.Data[6]];
  const uint8_t action = letter.Data[7];
  folder.Enabled = (action & 0x01) != 0;
  // Example: action 3 enables the folder and, bits 2..1 being 01, bytes 101, 0 set envelope 101.
  if (((action >> 1) & 0x03) == 1) folder.Envelope = letter.Data[2] + 256 * letter.Data[3];
}

void TVornTable::ApplyFolderPage(const TCanFrame& letter) noexcept {
  TVornFolder& folder = FFolders[letter.Data[2]];
  const uint8_t control = letter.Data[4];
  if ((control & 0x80) == 0) return;
  // Bit 4 wins over bit 5; control 0xF0 with Dh 0, Dl 2 gives document 2, receive, enabled.
  if ((control & 0x10) != 0)
    folder.Document = letter.Data[5] * 256 + letter.Data[6];
  else if ((control & 0x20) != 0)
    folder.Document = -1;
  folder.Transmit = (control & 0x01) != 0;
  folder.Enabled = (control & 0x40) != 0;
}

int32_t TVornTable::DocumentOn(uint32_t envelope, bool transmit) const noexcept {
  for (const TVornFolder& folder : FFolders)
    if (folder.Enabled && folder.Transmit == transmit && folder.Envelope >= 0 &&
        static_cast<uint32_t>(folder.Envelope) == envelope)
      return folder.Document;
  return -1;
}

int32_t TVornTable::EnvelopeOf(int32_t document, bool transmit) const noexcept {
  for (const TVornFolder& folder : FFolders)
    if (folder.Enabled && folder.Transmit == transmit && folder.Document == document) return folder.Envelope;
  return -1;
}

}  // namespace BoardSim
