// The Vorndom page helpers: what pages 2 and 16 change in the folder table (and that they
// change nothing else), and the look-ups of documents and envelopes.
#include "plugins/mcpic/vorn_pages.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Cvmcpic_base;

namespace {

// Only the DLC and the data are set, since the pages take all their fields from the data bytes.
TCANMessage Letter(std::array<uint8_t, 8> data) {
  TCANMessage letter;
  letter.Dlc = 8;
  letter.Data = data;
  return letter;
}

// Look-ups match a folder's envelope against the frame's Id, so only the Id is set.
TCANMessage OnId(int32_t id) {
  TCANMessage frame;
  frame.Id = id;
  return frame;
}

TcvFolders Initialised() {
  TcvFolders folders;
  cvInitFolders(folders);
  return folders;
}

TEST(VornPages, PagesChangeTheAddressedFolderOnly) {
  // Page 16 takes the folder from byte 2 and its flags from byte 4, and changes nothing unless bit
  // 7 is set. Bit 6 enables and bit 0 chooses transmit. Bit 4 binds the document from byte 5
  // (high) and byte 6 (low), so 0x01, 0x02 gives 258. Bit 5 without bit 4 unbinds it. Page 2 takes
  // the envelope low byte first from bytes 2 and 3, the folder from byte 6, and the action from
  // byte 7. Bit 0 enables, and the envelope is set only when bits 2 to 1 equal 1.
  const struct {
    const char* name;
    std::function<void(TcvFolders&)> before;
    int page;
    std::array<uint8_t, 8> data;
    int folder;
    // The fields are envelope, document, enabled and direction.
    TcvFolder after;
  } cases[] = {
      {"page 16 without bit 7 changes nothing", nullptr, 16, {255, 16, 2, 0, 0x30, 0, 4, 0}, 2, {-1, -1, false, cvDirReceive}},
      {"page 16 binds a document, transmit, enabled", nullptr, 16, {255, 16, 2, 0, 0xF1, 0, 4, 0}, 2,
       {-1, 4, true, cvDirTransmit}},
      {"page 16 document high byte first", nullptr, 16, {255, 16, 7, 0, 0x90, 0x01, 0x02, 0}, 7,
       {-1, 258, false, cvDirReceive}},
      {"page 16 bit 5 unbinds, receive, disabled", [](TcvFolders& f) { f[3] = {101, 2, true, cvDirTransmit}; }, 16,
       {255, 16, 3, 0, 0xA0, 0, 9, 0}, 3, {101, -1, false, cvDirReceive}},
      {"page 16 bit 4 wins over bit 5", nullptr, 16, {255, 16, 3, 0, 0xB0, 0, 9, 0}, 3, {-1, 9, false, cvDirReceive}},
      {"page 16 without bits 4 and 5 keeps the document", [](TcvFolders& f) { f[3].document = 2; }, 16,
       {255, 16, 3, 0, 0xC1, 0, 9, 0}, 3, {-1, 2, true, cvDirTransmit}},
      {"page 2 action 3 sets envelope and enables", nullptr, 2, {255, 2, 0x96, 0x00, 0, 0, 9, 3}, 9,
       {150, -1, true, cvDirReceive}},
      {"page 2 action 1 only enables", nullptr, 2, {255, 2, 0x96, 0x00, 0, 0, 9, 1}, 9, {-1, -1, true, cvDirReceive}},
      {"page 2 action 2 sets envelope, disables", [](TcvFolders& f) { f[9].enabled = true; }, 2,
       {255, 2, 0x96, 0x00, 0, 0, 9, 2}, 9, {150, -1, false, cvDirReceive}},
      {"page 2 action 5: bits 2..1 are 2, envelope stays", nullptr, 2, {255, 2, 0x96, 0x00, 0, 0, 9, 5}, 9,
       {-1, -1, true, cvDirReceive}},
      {"page 2 envelope low byte first, bytes 4 and 5 unused", nullptr, 2, {255, 2, 0x04, 0x04, 0xFF, 0xFF, 255, 3},
       255, {0x404, -1, true, cvDirReceive}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TcvFolders folders = Initialised();
    // Some cases fill the folder first, to show which fields the page keeps.
    if (c.before) c.before(folders);
    // The expected table is the table before the page with only the addressed folder replaced, so
    // a change to any other folder fails the comparison.
    TcvFolders expected = folders;
    expected[static_cast<size_t>(c.folder)] = c.after;
    (c.page == 2 ? cvVornsPage2 : cvVornsPage16)(Letter(c.data), folders);
    EXPECT_EQ(folders, expected);
  }
}

TEST(VornPages, LookUps) {
  TcvFolders folders = Initialised();
  // Folders 5 and 6 share envelope 120, and folders 5 and 7 share document 4 in opposite
  // directions. Folder 8 is disabled.
  folders[5] = {120, 4, true, cvDirTransmit};
  folders[6] = {120, 6, true, cvDirTransmit};
  folders[7] = {121, 4, true, cvDirReceive};
  folders[8] = {122, 8, false, cvDirReceive};
  const TcvFolders fresh = Initialised();
  TcvFolders allEnabled;
  // Every folder starts enabled with envelope and document 77, so the lookups show which fields
  // cvInitFolders resets and that it keeps the enabled flags.
  for (TcvFolder& f : allEnabled) f = {77, 77, true, cvDirReceive};
  cvInitFolders(allEnabled);
  const struct {
    const char* name;
    // cvGetDoc returns the document of the lowest enabled folder whose envelope equals the frame's
    // Id and whose direction matches, with dkDirDontCare matching either. cvGetEnv maps a document
    // to an envelope the same way, and no match gives -1. For Id 120, folder 5 comes before folder
    // 6, so the result is 4.
    const TcvFolders& table;
    std::function<int(const TcvFolders&)> lookUp;
    int expected;
  } cases[] = {
      {"after init nothing is enabled", fresh, [](auto& f) { return cvGetDoc(OnId(0), dkDirDontCare, f); }, -1},
      {"init keeps enabled flags: folder 0 holds the letters", allEnabled,
       [](auto& f) { return cvGetDoc(OnId(0), cvDirReceive, f); }, 0},
      {"init clears every other folder", allEnabled, [](auto& f) { return cvGetDoc(OnId(77), dkDirDontCare, f); }, -1},
      {"folder 1 holds document 1", allEnabled, [](auto& f) { return f[1].document; }, 1},
      {"folder 1 transmits", allEnabled, [](auto& f) { return int{f[1].direction}; }, cvDirTransmit},
      {"folder 1 has no envelope", allEnabled, [](auto& f) { return cvGetEnv(1, cvDirTransmit, f); }, -1},
      {"lower folder wins", folders, [](auto& f) { return cvGetDoc(OnId(120), dkDirDontCare, f); }, 4},
      {"direction is matched", folders, [](auto& f) { return cvGetDoc(OnId(121), cvDirTransmit, f); }, -1},
      {"disabled folder is skipped", folders, [](auto& f) { return cvGetDoc(OnId(122), dkDirDontCare, f); }, -1},
      {"envelope: lower folder wins", folders, [](auto& f) { return cvGetEnv(4, dkDirDontCare, f); }, 120},
      {"envelope: direction is matched", folders, [](auto& f) { return cvGetEnv(4, cvDirReceive, f); }, 121},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.lookUp(c.table), c.expected);
  }
}

}  // namespace
