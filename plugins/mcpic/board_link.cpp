/*
 * Pure helpers for the board link. They judge the connection from driver results, turn status
 * bytes and flags into kernel form, and clean serial text. They also give the fixed register-read
 * plan and build the frame sequence that sets up modules 255 and 254. None of them keeps state.
 */
#include "plugins/mcpic/board_link.h"

namespace mcpic_mainwin {

TConnectState ConnectStateOf(int32_t checkResult, int32_t readResult) noexcept {
  // A failed port check wins over any read result.
  if (checkResult != 0) return TConnectState::NoPort;
  // Only a board that stays silent counts as missing; other read failures still mean that
  // something answered on the line.
  if (readResult == kDriverNoAnswer) return TConnectState::NotFound;
  return TConnectState::Connected;
}

const char* ConnectStateText(TConnectState state) noexcept {
  switch (state) {
    case TConnectState::NoPort: return kNoComPortText;
    case TConnectState::NotFound: return kBoardNotFoundText;
    // Connected, and any value outside the enum, falls through to the connected text.
    case TConnectState::Connected: break;
  }
  return kConnectedText;
}

std::string ChipStatusText(uint32_t value) {
  // Only the top three bits count. For example 0x47 masks to 0x40 and gives loopback, while 0x80
  // and above all give configuration mode.
  switch (value & 0xE0) {
    case 0x00: return kNormalModeText;
    case 0x20: return kDisableModeText;
    case 0x40: return kLoopbackModeText;
    case 0x60: return kListenOnlyModeText;
    default: return kConfigurationModeText;
  }
}

// Turns CR LF and a lone CR into LF, then strips trailing newlines. For example "ok\r\n\r" becomes
// "ok\n\n" and then "ok".
std::string CleanSerialText(std::string_view text) {
  std::string cleaned;
  cleaned.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      cleaned += text[i];
      continue;
    }
    cleaned += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  while (!cleaned.empty() && cleaned.back() == '\n') cleaned.pop_back();
  return cleaned;
}

int32_t DriverFlagsFromKernel(uint32_t kernelFlags) noexcept {
  int32_t flags = 0;
  if ((kernelFlags & kfRemote) != 0) flags |= kDriverRemote;
  // Either of the two extended kernel flags maps to the one driver flag. Overrun exists only in
  // the driver-to-kernel direction.
  if ((kernelFlags & (kfExtended | kfExtendedAlt)) != 0) flags |= kDriverExtended;
  return flags;
}

uint32_t KernelFlagsFromDriver(int32_t driverFlags) noexcept {
  uint32_t flags = 0;
  if ((driverFlags & kDriverExtended) != 0) flags |= kfExtended;
  if ((driverFlags & kDriverRemote) != 0) flags |= kfRemote;
  if ((driverFlags & kDriverOverrun) != 0) flags |= kfHwOverrun;
  return flags;
}

const std::array<TRegisterRead, 9>& BroadcastReadPlan() noexcept {
  // Static so the returned reference stays valid. In the last entry the third value, 119, follows
  // 112 + 7 of the entry before it, while its first value jumps to 163.
  static constexpr std::array<TRegisterRead, 9> kPlan = {{
      {0, 16, 0},      // acceptance filters
      {16, 16, 16},    // filters and masks
      {32, 15, 32},    // transmit buffer blocks …
      {48, 15, 48},
      {64, 15, 64},
      {80, 15, 80},    // … and receive buffer blocks
      {96, 16, 96},    // block ending with CANSTAT and CANCON
      {112, 7, 112},   // bit timing, CIOCON, COMSTAT and the rest up to 118
      {163, 3, 119},   // PIE3, PIR3, IPR3
  }};
  return kPlan;
}

namespace {

// Copies the listed bytes from index 0 and sets Dlc to `length`; bytes past the list are not
// written here.
TCANMessage Frame(int32_t id, std::initializer_list<uint8_t> data, int32_t length = 8) {
  TCANMessage frame;
  frame.Id = id;
  frame.Dlc = length;
  size_t i = 0;
  for (uint8_t b : data) frame.Data[i++] = b;
  return frame;
}

// Set-up flag values of a folder.
constexpr int kFlagTypeBit = 2;
constexpr int kFlagReceive = 4;
constexpr int kFlagHighEnvelope = 8;

// Assigns envelope `envelope` to folder `folder` (page 2), then sets the folder up for
// document `document` (page 16), on module `module`.
void AddFolder(std::vector<TCANMessage>& frames, uint8_t module, uint8_t folder, uint32_t envelope, uint16_t document,
               int flags) {
  uint8_t envelopeTop = static_cast<uint8_t>(envelope >> 24);
  // None of the module tables uses this flag, because their flags are only 4 or 6.
  if ((flags & kFlagHighEnvelope) != 0) envelopeTop |= 0x80;
  frames.push_back(Frame(0, {module, 2, static_cast<uint8_t>(envelope), static_cast<uint8_t>(envelope >> 8),
                             static_cast<uint8_t>(envelope >> 16), envelopeTop, folder, 3}));
  // Flags 6 give 0xB0 + 0x40 + 0x01 = 0xF1, and flags 4 give 0xF0.
  uint8_t type = 0xB0;
  if ((flags & kFlagReceive) != 0) type += 0x40;
  if ((flags & kFlagTypeBit) != 0) type += 0x01;
  // The document number goes high byte first, so document 10 becomes 0 then 10.
  frames.push_back(Frame(0, {module, 16, folder, 0, type, static_cast<uint8_t>(document >> 8),
                             static_cast<uint8_t>(document), 0}));
}

struct TFolderSetup {
  uint8_t Folder;
  uint32_t Envelope;
  uint16_t Document;
  int Flags;
};

}  // namespace

std::vector<TCANMessage> SetupModulesFrames() {
  static constexpr TFolderSetup kModule255[] = {{2, 100, 4, 6}, {3, 101, 2, 4},  {4, 102, 6, 4},   {5, 103, 8, 6},
                                                {6, 104, 9, 4}, {9, 150, 5, 4}, {10, 152, 10, 4}, {11, 153, 11, 6}};
  static constexpr TFolderSetup kModule254[] = {
      {2, 102, 4, 6}, {3, 106, 2, 4}, {4, 100, 6, 4}, {5, 105, 8, 6}, {9, 151, 5, 4}};
  std::vector<TCANMessage> frames;
  // 8 folders × 2 + 5 frames, then 5 folders × 2 + 8 frames, makes 16 + 5 + 10 + 8 = 39.
  frames.reserve(39);
  for (const TFolderSetup& f : kModule255) AddFolder(frames, 255, f.Folder, f.Envelope, f.Document, f.Flags);
  frames.push_back(Frame(150, {3, 1, 0, 0, 0, 0, 0, 0}));
  frames.push_back(Frame(150, {4, 1, 0, 0, 0, 0, 0, 0}));
  frames.push_back(Frame(0, {255, 0, 1, 3, 0, 0, 0, 0}));
  frames.push_back(Frame(101, {255}, 1));
  frames.push_back(Frame(101, {0}, 1));
  for (const TFolderSetup& f : kModule254) AddFolder(frames, 254, f.Folder, f.Envelope, f.Document, f.Flags);
  frames.push_back(Frame(151, {3, 1, 0, 0, 0, 0, 0, 0}));
  frames.push_back(Frame(151, {4, 1, 0, 0, 0, 0, 0, 0}));
  frames.push_back(Frame(151, {5, 1, 0, 4, 0, 0, 0, 0}));
  frames.push_back(Frame(0, {254, 0, 1, 3, 0, 0, 0, 0}));
  frames.push_back(Frame(106, {255}, 1));
  frames.push_back(Frame(106, {0}, 1));
  frames.push_back(Frame(1028, {255, 0}, 2));
  frames.push_back(Frame(1028, {0, 0}, 2));
  return frames;
}

}  // namespace mcpic_mainwin
