// The evaluation MCU windows' decisions, without the windows: what a received frame changes on
// the panel, the LCD model, and the frames each control sends.
//
//  * The two Vorndom windows ("PIC18C658", letter address 255, and "PIC18C858", 254) act as
//    modules: Vorn's letters on the envelope of folder 0 configure their folders, and documents
//    travel on the envelopes the folders give (Cvmcpic_base::cvGetDoc, cvGetEnv).
//  * The LIN window ("PIC14C432") talks to a LIN node through the gateway that the second
//    window learns from document 5: LIN identifier n travels as CAN identifier base + n with
//    length linDlc(n).
//
// Damaged frames are ignored as a whole: a letter or document shorter than the bytes it needs,
// a length outside 0..8, error frames and remote frames (they carry no data). Nothing is sent
// without an envelope (or, for the LIN window, without an active gateway).
//
// Toolkit-free (cvmcpiccore). Nothing here throws but std::bad_alloc. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/kernel/core/message.h"
#include "plugins/mcpic/vorn_pages.h"

namespace mcpic_evalmcu {

using Cvmcpic_base::TcvFolders;

// ---- What a received frame changes ----------------------------------------------------------

// Page 0 of a letter: the module's modes. A text is set only for the values 1 to 3
// ("Run" "Freeze" "Reset", "Silent" "Listen Only" "Communicate"); other values leave the label.
struct TModeTexts {
  std::optional<std::string> ActionMode;  // ActionModeLabel, from Data[2]
  std::optional<std::string> CommMode;    // CommModeLabel, from Data[3]

  friend bool operator==(const TModeTexts&, const TModeTexts&) = default;
};
// Document 2 and LIN identifier 4: LED i is on exactly when bit i is set.
struct TLedPattern {
  uint8_t Pattern = 0;
  friend bool operator==(const TLedPattern&, const TLedPattern&) = default;
};
// Document 4 (Data[0] + 256 × Data[1]) and LIN identifier 1 (Data[0]): PotValue.
struct TPotValue {
  int32_t Value = 0;
  friend bool operator==(const TPotValue&, const TPotValue&) = default;
};
// Document 6: PWMValue, Data[0] + 256 × Data[1].
struct TPwmValue {
  int32_t Value = 0;
  friend bool operator==(const TPwmValue&, const TPwmValue&) = default;
};
// Document 5 (second window only): the new values of linGatewayActive and linGatewayBase.
struct TGatewaySetup {
  bool Active = false;
  int32_t Base = 0;
  friend bool operator==(const TGatewaySetup&, const TGatewaySetup&) = default;
};
// Document 8: the two oval buttons shown pressed (Data[0] bits 0 and 1).
struct TButtons {
  bool Pressed0 = false;
  bool Pressed1 = false;
  friend bool operator==(const TButtons&, const TButtons&) = default;
};
// Document 9 (first window only): an LCD command, to apply to the window's TLcd.
struct TLcdCommand {
  enum TKind : uint8_t { lcdClear, lcdWrite };
  TKind Kind = lcdClear;
  int32_t Address = 0;     // lcdWrite: the cursor the characters start at (Data[1])
  std::string Characters;  // lcdWrite: the min(6, DLC - 2) characters of Data[2..]
  friend bool operator==(const TLcdCommand&, const TLcdCommand&) = default;
};
// Document 11 (first window only): EEAdEdit and C0 to C4; an empty entry empties its edit.
struct TEepromContent {
  int32_t Address = 0;  // (Data[0] + 256 × Data[1]) and 0x7FFF
  std::array<std::optional<uint8_t>, 5> Content{};
  friend bool operator==(const TEepromContent&, const TEepromContent&) = default;
};

// What a frame changes on a Vorndom window; std::monostate: nothing (pages 2 and 16 change only
// the folders).
using TVorndomUpdate = std::variant<std::monostate, TModeTexts, TLedPattern, TPotValue, TPwmValue, TGatewaySetup,
                                    TButtons, TLcdCommand, TEepromContent>;

// ---- Vorndom windows ------------------------------------------------------------------------

// Which Vorndom window: the letter address it answers to and the documents it knows (5 only
// the second, 9 and 11 only the first).
enum TVorndomWindow : uint8_t { vwMCU1, vwMCU2 };
inline constexpr uint8_t kMCU1LetterAddress = 255;
inline constexpr uint8_t kMCU2LetterAddress = 254;
uint8_t LetterAddress(TVorndomWindow window) noexcept;

// Decides what `frame` means to `window` with folder table `folders`:
//  1. On the envelope of folder 0 with Data[0] 0 or the window's letter address, a letter, by
//     page Data[1]: page 0 (DLC ≥ 4) answers the mode texts; pages 2 (DLC 8) and 16 (DLC ≥ 7)
//     change `folders` in place and answer nothing; a letter too short for its page, or of
//     another page, is ignored.
//  2. Otherwise the document cvGetDoc(frame, dkDirDontCare) decides: 2 (DLC ≥ 1), 4 and 6
//     (DLC ≥ 2), 5 (second window; Data[0] = 5 and DLC ≥ 4), 8 (DLC ≥ 1), 9 (first window;
//     Data[0] 0 clears, DLC ≥ 1; Data[0] 2 writes, DLC ≥ 2), 11 (first window, DLC ≥ 2);
//     anything else answers nothing.
TVorndomUpdate VorndomReception(TVorndomWindow window, const TCANMessage& frame, TcvFolders& folders);

// The LCD of the first window: 2 lines of 8 cells and a cursor. Addresses 0-7 are line 1
// (row 0, column = address), 40-47 line 2 (row 1, column = address - 40); characters written to
// any other address are not shown. Cells start blank, the cursor at 0.
class TLcd {
public:
  static constexpr int kRows = 2;
  static constexpr int kColumns = 8;

  // lcdClear: every cell " ", cursor 0. lcdWrite: the cursor goes to Address, each character is
  // written at the cursor's address onward, and the cursor ends past the last one.
  void Apply(const TLcdCommand& command);
  // The character in `row` (0, 1), `column` (0..7); ' ' outside the display.
  char Cell(int row, int column) const noexcept;
  // The cursor: the address the next character goes to.
  int32_t Cursor() const noexcept { return FCursor; }
  // FormShow puts the cursor back to 0.
  void SetCursor(int32_t cursor) noexcept { FCursor = cursor; }

private:
  std::array<char, kRows * kColumns> FCells = [] {
    std::array<char, kRows * kColumns> blank{};
    blank.fill(' ');
    return blank;
  }();
  int32_t FCursor = 0;
};

// ---- Frames the Vorndom windows send ----------------------------------------------------------
//
// Each answers the frames to post, in order (kernel flags 0, bytes past the length zero); none
// when the document has no envelope in `folders` (cvGetEnv(document, cvDirReceive) < 0).

// Document 2, DLC 1: [pattern].
std::vector<TCANMessage> LedPatternFrames(const TcvFolders& folders, uint8_t pattern);
// Document 9 "Clear", DLC 1: [0].
std::vector<TCANMessage> LcdClearFrames(const TcvFolders& folders);
// Document 9 "Send": `text` (its first 6 characters at most, length L) at cursor a, split so that
// it fits the shown cells: at a below 8 or from 40 one frame [2, a, first k characters] with
// DLC = min(L + 2, (a div 40) × 40 - a + 10) and k = DLC - 2; at a below 8 with a + L above 7 a
// second frame [2, 40, the other a + L - 8 characters] with DLC a + L - 6. Nothing for a
// cursor of 8 to 39, nor where the first frame could not carry its command and address
// (DLC below 2) or the cursor is no byte (below 0, above 255).
std::vector<TCANMessage> LcdSendFrames(const TcvFolders& folders, int32_t cursor, std::string_view text);
// Document 10 "Read", DLC 4: [0, address low, address high, 5].
std::vector<TCANMessage> EepromReadFrames(const TcvFolders& folders, uint16_t address);
// Document 10 "Write", DLC 8: [1, address low, address high, C0..C4].
std::vector<TCANMessage> EepromWriteFrames(const TcvFolders& folders, uint16_t address,
                                           const std::array<uint8_t, 5>& content);

// LED pattern `pattern` with LED `led` (0..7) inverted; another index changes nothing.
uint8_t ToggleLed(uint8_t pattern, int led) noexcept;

// ---- LIN window -----------------------------------------------------------------------------

// The gateway as the exported globals linGatewayActive and linGatewayBase hold it. A base
// whose 64 identifiers do not all fit 0..0x1FFFFFFF counts as no gateway.
struct TLinGateway {
  bool Active = false;
  int32_t Base = 0;
};

// What a LIN frame changes; std::monostate: nothing.
struct TLinErrors {
  std::string Count;      // errCountLbl: Data[0] in decimal
  std::string LastError;  // lastErrLbl: Data[1] in decimal
  friend bool operator==(const TLinErrors&, const TLinErrors&) = default;
};
using TLinUpdate = std::variant<std::monostate, TLedPattern, TPotValue, TLinErrors>;

// Decides what `frame` means to the LIN window: only with the gateway active, for a frame
// without kfErrorFrame and kfRemote whose identifier is base + n (n 0..63) and whose DLC is
// linDlc(n): n = 4 the LED pattern Data[0], n = 1 the pot value Data[0], n = 15 the errors.
TLinUpdate LinReception(const TLinGateway& gateway, const TCANMessage& frame);

// Frames of the LIN window; none while the gateway is off.
// LED buttons: base + 4, DLC linDlc(4), [pattern, 0].
std::vector<TCANMessage> LinLedFrames(const TLinGateway& gateway, uint8_t pattern);
// pollPotentiometer: base + 1, DLC linDlc(1), no data, flags kfRemote.
std::vector<TCANMessage> LinPollFrames(const TLinGateway& gateway);
// ErrGroupBoxClick: base + 15, DLC linDlc(15), no data, flags kfRemote.
std::vector<TCANMessage> LinErrorFrames(const TLinGateway& gateway);

// incLEDs: the pattern to show (pattern + 1, 255 wraps to 0) and, with the gateway active, its
// LED frame.
struct TIncLeds {
  uint8_t Pattern = 0;
  std::vector<TCANMessage> Frames;
};
TIncLeds IncLEDs(const TLinGateway& gateway, uint8_t pattern);

}  // namespace mcpic_evalmcu
