/*
 * Keeps a module's folder table up to date from page-2 and page-16 letters and searches it both
 * ways: from a frame identifier to a document, and from a document to an envelope. Matches is the
 * filter both searches share.
 */
#include "plugins/mcpic/vorn_pages.h"

namespace Cvmcpic_base {

namespace {

bool Matches(const TcvFolder& folder, TcvDocDirection direction) noexcept {
  // A disabled folder never matches, whatever its envelope or document.
  return folder.enabled && (direction == dkDirDontCare || folder.direction == direction);
}

}  // namespace

void cvInitFolders(TcvFolders& folders) noexcept {
  for (TcvFolder& folder : folders) {
    folder.envelope = -1;
    folder.document = -1;
  }
  folders[0].envelope = 0;
  folders[0].document = 0;
  folders[0].direction = cvDirReceive;
  // Folder 1 keeps envelope -1, so cvGetEnv answers -1 for document 1 until a page-2 letter gives
  // it one.
  folders[1].document = 1;
  folders[1].direction = cvDirTransmit;
}

void cvVornsPage2(const TCANMessage& letter, TcvFolders& folders) noexcept {
  TcvFolder& folder = folders[letter.Data[6]];
  const uint8_t action = letter.Data[7];
  folder.enabled = (action & 0x01) != 0;
  // Data[2] 0x34 and Data[3] 0x02 give envelope 0x234 (564).
  if (((action >> 1) & 0x03) == 1) folder.envelope = letter.Data[2] + 256 * letter.Data[3];
}

void cvVornsPage16(const TCANMessage& letter, TcvFolders& folders) noexcept {
  TcvFolder& folder = folders[letter.Data[2]];
  const uint8_t control = letter.Data[4];
  if ((control & 0x80) == 0) return;
  // Bit 4 wins when bits 4 and 5 are both set. With neither set, the document stays as it was.
  if ((control & 0x10) != 0)
    folder.document = letter.Data[5] * 256 + letter.Data[6];
  else if ((control & 0x20) != 0)
    folder.document = -1;
  folder.direction = (control & 0x01) != 0 ? cvDirTransmit : cvDirReceive;
  folder.enabled = (control & 0x40) != 0;
}

int cvGetDoc(const TCANMessage& frame, TcvDocDirection direction, const TcvFolders& folders) noexcept {
  for (const TcvFolder& folder : folders)
    if (Matches(folder, direction) && folder.envelope == frame.Id) return folder.document;
  return -1;
}

int cvGetEnv(int document, TcvDocDirection direction, const TcvFolders& folders) noexcept {
  for (const TcvFolder& folder : folders)
    if (Matches(folder, direction) && folder.document == document) return folder.envelope;
  return -1;
}

}  // namespace Cvmcpic_base
