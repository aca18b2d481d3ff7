/*
 * Implements the LIN identifier formatter and its two bit helpers. FormatMsg maps a CAN identifier
 * to a LIN identifier by its offset from the gateway base, takes the implied length from linDlc
 * and builds the annotation text. Configure, SaveState and RestoreState handle the only setting,
 * the interpretation switch.
 */
#include "plugins/mcpic/mchippic_format.h"

#include <algorithm>

#include "plugins/mcpic/mcpic_texts.h"

namespace {

constexpr int64_t kLinWindow = 64;  // CAN identifiers the gateway relays LIN frames on
constexpr int kDataColumn = 8;      // byte positions the data column is wide
constexpr const char* kInterpretLinValue = "/InterpretLin";

}  // namespace

uint8_t linDlc(uint8_t id) {
  // Example: identifier 0x25 has bits 5..4 equal to 2, so 1 << 2 gives 4; classes 0 and 1 give 1
  // and 2, and the 1 is raised to 2.
  const int length = 1 << ((id >> 4) & 3);
  return static_cast<uint8_t>(length == 1 ? 2 : length);
}

uint8_t linId(uint8_t id, uint8_t lengthClass) {
  uint8_t result = id & 15;
  switch (lengthClass) {
    case 3: result += 16; break;
    case 4: result += 32; break;
    case 8: result += 48; break;
    default: break;
  }
  return result;
}

std::string TSimpleMCPFormatter::GetFormatterName() const { return mchippic_format::kFormatterName; }
std::string TSimpleMCPFormatter::GetHint() const { return mchippic_format::kHint; }
std::string TSimpleMCPFormatter::ExplainCurrentConfig() const { return mchippic_format::kNoConfigInfo; }
std::string TSimpleMCPFormatter::GetHeaderString() const { return {}; }

bool TSimpleMCPFormatter::Configure(void* owner) {
  if (!FEditor) return false;
  // The editor works on a copy, so a cancelled dialog leaves the switch as it was.
  bool interpret = FInterpretLin;
  if (!FEditor(owner, interpret)) return false;
  FInterpretLin = interpret;
  return true;
}

bool TSimpleMCPFormatter::FormatMsg(const TKFCanMessage& frame, std::string& text) {
  text.clear();
  const bool active = FGateway.Active != nullptr && *FGateway.Active;
  if (!FInterpretLin || !active || (frame.Flags & kfErrorFrame) != 0) return true;
  // 64-bit so that a base near the top of the range does not wrap.
  const int64_t base = FGateway.Base != nullptr ? *FGateway.Base : 0;
  const int64_t offset = static_cast<int64_t>(frame.Id) - base;
  if (offset < 0 || offset >= kLinWindow) return true;

  // Example: base 0x100 and frame identifier 0x125 give offset 0x25, so LIN identifier 37, address
  // 5 and length 4. A DLC of 3 then shows three bytes, five empty columns and the illegal-length
  // warning.
  const auto n = static_cast<uint8_t>(offset);
  const uint8_t length = linDlc(n);
  text = mchippic_format::LinIdText(n, n & 15, length);
  if ((frame.Flags & kfRemote) != 0) {
    text += mchippic_format::kMasterPoll;
  } else {
    // A length outside 0..8 shows the bytes there are; the warning below still flags it.
    const int shown = std::clamp<int32_t>(frame.Dlc, 0, kDataColumn);
    for (int i = 0; i < shown; ++i) text += mchippic_format::DataByteText(frame.Data[static_cast<size_t>(i)]);
    for (int i = shown; i < kDataColumn; ++i) text += mchippic_format::kEmptyByte;
  }
  // Remote frames go through this check too, so a poll whose DLC differs from the implied length
  // is also flagged.
  if (frame.Dlc != length) text += mchippic_format::kIllegalDlc;
  return true;
}

void TSimpleMCPFormatter::SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) const {
  TStdMessageFormatter::SaveState(tree, path);
  tree.WriteInteger(path + kInterpretLinValue, FInterpretLin ? 1 : 0);
}

void TSimpleMCPFormatter::RestoreState(const Cv_tree::TRegistryTree& tree, const std::string& path) {
  TStdMessageFormatter::RestoreState(tree, path);
  // When the value is missing, the current switch state is kept as the default.
  FInterpretLin = tree.ReadIntegerDef(path + kInterpretLinValue, FInterpretLin ? 1 : 0) != 0;
}
