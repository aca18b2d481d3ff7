// The Vorndom page helpers of unit Cvmcpic_base: the folder table of a Vorndom module, the two
// pages of Vorn's letters that configure it, and the look-ups of documents and envelopes.
//
// A configuring node sends Vorn's letters on identifier 0: page 2 assigns a CAN identifier (an
// envelope) to a folder, page 16 binds a folder to a document and gives its direction. The
// module then sends and receives each document on the envelope of its folder.
//
// A folder number is taken from one data byte of a letter, so it is always 0..255 and always
// inside the table: a damaged letter can change a wrong folder, never memory outside the table.
// The helpers read only the identifier and the data bytes of a frame, never its length: a
// caller that receives letters checks that a letter carries the bytes its page reads.
//
// Toolkit-free (cvmcpiccore). Nothing here throws. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>

#include "host/kernel/core/message.h"

namespace Cvmcpic_base {

// Which way a document travels, seen from the module. dkDirDontCare is a search argument only.
enum TcvDocDirection : uint8_t { cvDirReceive = 0, cvDirTransmit = 1, dkDirDontCare = 2 };

// One folder of a module.
struct TcvFolder {
  int32_t envelope = -1;  // CAN identifier assigned to the folder, -1 = none
  int32_t document = -1;  // document bound to the folder, -1 = none
  bool enabled = false;   // the folder is in use
  TcvDocDirection direction = cvDirReceive;

  friend bool operator==(const TcvFolder&, const TcvFolder&) = default;
};

// A module's folders, indexed by folder number.
using TcvFolders = std::array<TcvFolder, 256>;

// Sets envelope and document of every folder to -1, then gives folder 0 envelope 0 and document
// 0 (receive: the letters) and folder 1 document 1 (transmit, no envelope). Enabled flags stay as
// they are.
void cvInitFolders(TcvFolders& folders) noexcept;

// Applies a page-2 letter (envelope assignment): folder Data[6], action a = Data[7]. The folder
// is enabled exactly when bit 0 of a is set; when bits 2..1 of a are 1 its envelope becomes
// Data[2] + 256 × Data[3] (bytes 4 and 5, the higher envelope bytes, are not used).
void cvVornsPage2(const TCANMessage& letter, TcvFolders& folders) noexcept;

// Applies a page-16 letter (folder set-up): folder Data[2], control c = Data[4]. Nothing
// happens unless bit 7 of c is set. Then bit 4 binds document Data[5] × 256 + Data[6], else
// bit 5 unbinds the document (-1); in every case the direction becomes bit 0 of c
// (1 = cvDirTransmit) and the enabled flag bit 6 of c.
void cvVornsPage16(const TCANMessage& letter, TcvFolders& folders) noexcept;

// The document of the first enabled folder (lowest number) whose envelope is the frame's
// identifier and whose direction is `direction` (any with dkDirDontCare); -1 when none.
int cvGetDoc(const TCANMessage& frame, TcvDocDirection direction, const TcvFolders& folders) noexcept;

// The envelope of the first enabled folder (lowest number) bound to `document` in `direction`
// (any with dkDirDontCare); -1 when none. A folder found without an envelope also answers -1.
int cvGetEnv(int document, TcvDocDirection direction, const TcvFolders& folders) noexcept;

}  // namespace Cvmcpic_base
