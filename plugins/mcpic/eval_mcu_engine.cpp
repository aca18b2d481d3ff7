/*
 * Decodes frames received by the evaluation MCU windows into panel updates, and builds the frames
 * their controls send. VorndomReception sends each frame either to Letter, which returns mode
 * texts or passes pages 2 and 16 to the folder code, or to Document, which picks the update from
 * the document number that cvGetDoc returns. Outgoing document frames go through DocumentFrames,
 * which looks up the envelope with cvGetEnv. On the LIN side, CAN identifiers map to LIN
 * identifiers through the gateway base, and every LIN send and reception first passes
 * GatewayUsable. TLcd holds the two-line display that applied LCD commands update.
 */
#include "plugins/mcpic/eval_mcu_engine.h"

#include <algorithm>
#include <initializer_list>

#include "plugins/mcpic/mchippic_format.h"
#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_evalmcu {

using namespace Cvmcpic_base;

namespace {

// Documents of the Vorndom windows.
constexpr int kLedDocument = 2;
constexpr int kPotDocument = 4;
constexpr int kGatewayDocument = 5;
constexpr int kPwmDocument = 6;
constexpr int kButtonsDocument = 8;
constexpr int kLcdDocument = 9;
constexpr int kEepromRequestDocument = 10;
constexpr int kEepromContentDocument = 11;

// LCD commands in Data[0] of document 9, EEPROM requests in Data[0] of document 10.
constexpr uint8_t kLcdClear = 0;
constexpr uint8_t kLcdWrite = 2;
constexpr uint8_t kEepromRead = 0;
constexpr uint8_t kEepromWrite = 1;
// The bytes an EEPROM read asks for: one content frame's worth.
constexpr uint8_t kEepromReadCount = 5;
constexpr int kLcdLine2 = 40;
// One write frame has room for six characters after its command and address bytes.
constexpr std::size_t kMaxLcdText = 6;

// LIN identifiers of the node behind the gateway.
constexpr int kLinPot = 1;
constexpr int kLinLeds = 4;
constexpr int kLinErrors = 15;
// The gateway maps LIN identifiers 0..63, so it occupies CAN identifiers Base through Base + 63.
constexpr int kLinIdentifiers = 64;
constexpr int64_t kMaxCanIdentifier = 0x1FFFFFFF;

// Little-endian 16-bit value; every caller first checks that the DLC covers both bytes. Example:
// bytes 0x34, 0x12 give 0x1234.
int32_t Word(const TCANMessage& frame, std::size_t low) noexcept {
  return frame.Data[low] + 256 * frame.Data[low + 1];
}

TCANMessage Frame(int32_t id, int32_t dlc, std::initializer_list<uint8_t> data, uint32_t flags = 0) {
  TCANMessage frame;
  frame.Id = id;
  frame.Dlc = dlc;
  frame.Flags = flags;
  std::copy(data.begin(), data.end(), frame.Data.begin());
  return frame;
}

// The one frame of `document` with `data`, or none without an envelope.
std::vector<TCANMessage> DocumentFrames(const TcvFolders& folders, int document, int32_t dlc,
                                        std::initializer_list<uint8_t> data) {
  // A negative envelope means the folders give this document no receive envelope, and nothing is
  // sent.
  const int envelope = cvGetEnv(document, cvDirReceive, folders);
  if (envelope < 0) return {};
  return {Frame(envelope, dlc, data)};
}

const char* ModeText(const std::array<const char*, 3>& texts, uint8_t value) noexcept {
  // Values 1..3 select a text; 0 and values above 3 give null, so the label is left as it is.
  return value >= 1 && value <= texts.size() ? texts[value - 1u] : nullptr;
}

std::optional<std::string> OptionalText(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

TVorndomUpdate Letter(const TCANMessage& frame, TcvFolders& folders) {
  // Data[1] selects the page, so a letter needs at least two bytes.
  if (frame.Dlc < 2) return {};
  switch (frame.Data[1]) {
    case 0:
      if (frame.Dlc < 4) return {};
      return TModeTexts{OptionalText(ModeText(kActionModeTexts, frame.Data[2])),
                        OptionalText(ModeText(kCommModeTexts, frame.Data[3]))};
    case 2:
      // Page 2 needs all eight bytes and page 16 at least seven before the folder table is changed
      // in place; in both cases the panel gets no update.
      if (frame.Dlc >= 8) cvVornsPage2(frame, folders);
      return {};
    case 16:
      if (frame.Dlc >= 7) cvVornsPage16(frame, folders);
      return {};
    default: return {};
  }
}

TVorndomUpdate LcdDocument(const TCANMessage& frame) {
  if (frame.Dlc < 1) return {};
  if (frame.Data[0] == kLcdClear) return TLcdCommand{TLcdCommand::lcdClear, 0, {}};
  if (frame.Data[0] != kLcdWrite || frame.Dlc < 2) return {};
  // Example: DLC 8 gives min(6, 6) = 6 characters; DLC 2 gives an empty write, which only moves
  // the cursor when applied.
  const auto count = static_cast<std::size_t>(std::min(6, frame.Dlc - 2));
  const auto* first = reinterpret_cast<const char*>(frame.Data.data() + 2);
  return TLcdCommand{TLcdCommand::lcdWrite, frame.Data[1], std::string(first, count)};
}

TVorndomUpdate EepromDocument(const TCANMessage& frame) {
  if (frame.Dlc < 2) return {};
  TEepromContent content;
  // Bit 15 of the address word is dropped. Example: Data 0x10, 0x80 gives 0x8010 & 0x7FFF =
  // 0x0010.
  content.Address = Word(frame, 0) & 0x7FFF;
  for (std::size_t i = 0; i < content.Content.size(); ++i)
    if (frame.Dlc >= static_cast<int32_t>(i + 3)) content.Content[i] = frame.Data[i + 2];
  return content;
}

TVorndomUpdate Document(TVorndomWindow window, const TCANMessage& frame, const TcvFolders& folders) {
  // The document is looked up without regard to direction.
  switch (cvGetDoc(frame, dkDirDontCare, folders)) {
    case kLedDocument:
      if (frame.Dlc >= 1) return TLedPattern{frame.Data[0]};
      break;
    case kPotDocument:
      if (frame.Dlc >= 2) return TPotValue{Word(frame, 0)};
      break;
    case kPwmDocument:
      if (frame.Dlc >= 2) return TPwmValue{Word(frame, 0)};
      break;
    case kGatewayDocument:
      // Data[0] must repeat the document number 5; Active is Data[1] being non-zero, and the base
      // is Data[2] + 256 × Data[3].
      if (window == vwMCU2 && frame.Data[0] == kGatewayDocument && frame.Dlc > 3)
        return TGatewaySetup{frame.Data[1] != 0, Word(frame, 2)};
      break;
    case kButtonsDocument:
      if (frame.Dlc >= 1) return TButtons{(frame.Data[0] & 0x01) != 0, (frame.Data[0] & 0x02) != 0};
      break;
    case kLcdDocument:
      // Documents 9 and 11 belong only to the first window, and 5 only to the second; in the other
      // window they fall through to no update.
      if (window == vwMCU1) return LcdDocument(frame);
      break;
    case kEepromContentDocument:
      if (window == vwMCU1) return EepromDocument(frame);
      break;
    default: break;
  }
  return {};
}

// Whether the gateway relays frames and all its identifiers are CAN identifiers.
bool GatewayUsable(const TLinGateway& gateway) noexcept {
  // Widening to 64 bits keeps Base + 63 from overflowing when Base is near the int32 maximum.
  return gateway.Active && gateway.Base >= 0 && gateway.Base + int64_t{kLinIdentifiers - 1} <= kMaxCanIdentifier;
}

// The frame for LIN identifier `n` through `gateway`, or none while it is off.
std::vector<TCANMessage> LinFrames(const TLinGateway& gateway, int n, std::initializer_list<uint8_t> data,
                                   uint32_t flags) {
  if (!GatewayUsable(gateway)) return {};
  // Taking the DLC from linDlc makes the sent length match what LinReception expects for the same
  // n.
  return {Frame(gateway.Base + n, linDlc(static_cast<uint8_t>(n)), data, flags)};
}

}  // namespace

uint8_t LetterAddress(TVorndomWindow window) noexcept {
  return window == vwMCU1 ? kMCU1LetterAddress : kMCU2LetterAddress;
}

TVorndomUpdate VorndomReception(TVorndomWindow window, const TCANMessage& frame, TcvFolders& folders) {
  // Error frames, remote frames and lengths outside 0..8 are dropped before any data byte is read.
  if ((frame.Flags & (kfErrorFrame | kfRemote)) != 0 || frame.Dlc < 0 || frame.Dlc > 8) return {};
  // A frame too short to carry an address is no letter; it may still be a document.
  const bool letter = frame.Id == folders[0].envelope && frame.Dlc >= 1 &&
                      (frame.Data[0] == 0 || frame.Data[0] == LetterAddress(window));
  // A frame on folder 0's envelope that is too short, or addressed to the other window, is still
  // tried as a document.
  return letter ? Letter(frame, folders) : Document(window, frame, folders);
}

void TLcd::Apply(const TLcdCommand& command) {
  if (command.Kind == TLcdCommand::lcdClear) {
    FCells.fill(' ');
    FCursor = 0;
    return;
  }
  // Writing starts at the command's address, not at the current cursor; characters at addresses
  // outside 0-7 and 40-47 only advance the cursor.
  FCursor = command.Address;
  for (const char c : command.Characters) {
    if (FCursor >= 0 && FCursor < kColumns)
      FCells[static_cast<std::size_t>(FCursor)] = c;
    else if (FCursor >= kLcdLine2 && FCursor < kLcdLine2 + kColumns)
      FCells[static_cast<std::size_t>(kColumns + FCursor - kLcdLine2)] = c;
    ++FCursor;
  }
}

char TLcd::Cell(int row, int column) const noexcept {
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return ' ';
  return FCells[static_cast<std::size_t>(row * kColumns + column)];
}

std::vector<TCANMessage> LedPatternFrames(const TcvFolders& folders, uint8_t pattern) {
  return DocumentFrames(folders, kLedDocument, 1, {pattern});
}

std::vector<TCANMessage> LcdClearFrames(const TcvFolders& folders) {
  return DocumentFrames(folders, kLcdDocument, 1, {kLcdClear});
}

std::vector<TCANMessage> LcdSendFrames(const TcvFolders& folders, int32_t cursor, std::string_view text) {
  const int envelope = cvGetEnv(kLcdDocument, cvDirReceive, folders);
  const bool line1 = cursor >= 0 && cursor < 8;
  if (envelope < 0 || cursor > 255 || !(line1 || cursor >= kLcdLine2)) return {};
  text = text.substr(0, kMaxLcdText);
  const auto length = static_cast<int32_t>(text.size());
  // Up to address 7 on line 1, up to 47 on line 2 (and likewise every 40 addresses beyond).
  const int32_t dlc = std::min(length + 2, (cursor / kLcdLine2) * kLcdLine2 - cursor + 10);
  // Example: cursor 49 gives 40 - 49 + 10 = 1, so nothing is sent.
  if (dlc < 2) return {};
  auto command = [&](uint8_t address, std::string_view characters) {
    // Each frame's DLC is its character count plus the command and address bytes.
    TCANMessage frame = Frame(envelope, static_cast<int32_t>(characters.size()) + 2, {kLcdWrite, address});
    std::copy(characters.begin(), characters.end(), frame.Data.begin() + 2);
    return frame;
  };
  std::vector<TCANMessage> frames{command(static_cast<uint8_t>(cursor), text.substr(0, std::size_t(dlc - 2)))};
  // Only a line-1 start whose text runs past address 7 needs this second frame, which carries the
  // characters the first frame left out.
  if (line1 && cursor + length > 7) frames.push_back(command(kLcdLine2, text.substr(std::size_t(dlc - 2))));
  return frames;
}

std::vector<TCANMessage> EepromReadFrames(const TcvFolders& folders, uint16_t address) {
  // The address goes low byte first; the last byte asks for five bytes, which is the content of
  // one document-11 frame.
  return DocumentFrames(folders, kEepromRequestDocument, 4,
                        {kEepromRead, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                         kEepromReadCount});
}

std::vector<TCANMessage> EepromWriteFrames(const TcvFolders& folders, uint16_t address,
                                           const std::array<uint8_t, 5>& content) {
  return DocumentFrames(folders, kEepromRequestDocument, 8,
                        {kEepromWrite, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), content[0],
                         content[1], content[2], content[3], content[4]});
}

uint8_t ToggleLed(uint8_t pattern, int led) noexcept {
  if (led < 0 || led > 7) return pattern;
  // Example: pattern 0x05 with led 2 flips bit 2 and gives 0x01.
  return static_cast<uint8_t>(pattern ^ (1u << led));
}

TLinUpdate LinReception(const TLinGateway& gateway, const TCANMessage& frame) {
  if (!GatewayUsable(gateway) || (frame.Flags & (kfErrorFrame | kfRemote)) != 0) return {};
  // Computed in 64 bits; identifiers below the base give a negative n and are dropped.
  const int64_t n = int64_t{frame.Id} - gateway.Base;
  // A frame whose length differs from linDlc(n) is treated as damaged and ignored.
  if (n < 0 || n >= kLinIdentifiers || frame.Dlc != linDlc(static_cast<uint8_t>(n))) return {};
  switch (n) {
    case kLinLeds: return TLedPattern{frame.Data[0]};
    case kLinPot: return TPotValue{frame.Data[0]};
    case kLinErrors: return TLinErrors{std::to_string(frame.Data[0]), std::to_string(frame.Data[1])};
    default: return {};
  }
}

std::vector<TCANMessage> LinLedFrames(const TLinGateway& gateway, uint8_t pattern) {
  return LinFrames(gateway, kLinLeds, {pattern, 0}, 0);
}

// A remote frame with no data; the reply on the same identifier is decoded by LinReception as the
// pot value.
std::vector<TCANMessage> LinPollFrames(const TLinGateway& gateway) { return LinFrames(gateway, kLinPot, {}, kfRemote); }

std::vector<TCANMessage> LinErrorFrames(const TLinGateway& gateway) {
  return LinFrames(gateway, kLinErrors, {}, kfRemote);
}

TIncLeds IncLEDs(const TLinGateway& gateway, uint8_t pattern) {
  // uint8_t arithmetic wraps 255 to 0; the new pattern is returned even while the gateway is off
  // and no frame is built.
  const auto next = static_cast<uint8_t>(pattern + 1);
  return {next, LinLedFrames(gateway, next)};
}

}  // namespace mcpic_evalmcu
