// Unit Mchippic_format: the LIN identifier formatter. A gateway relays LIN frames on a window
// of 64 CAN identifiers starting at the gateway's base; the formatter prints each such frame's
// LIN identifier, destination address, implied length and data bytes, and warns when the CAN
// frame's length differs from the implied one.
//
// Toolkit-free (cvmcpiccore). User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "host/formatters/Msgfmt.h"

// Where the formatter reads the gateway's settings. The package points it at its exported
// globals linGatewayActive and linGatewayBase; a null pointer reads as "gateway inactive"
// (Active) or base 0 (Base).
struct TLinGatewaySource {
  const bool* Active = nullptr;
  const int32_t* Base = nullptr;
};

// Edits the LIN interpretation switch for Configure: shows the settings over `owner`, stores the
// user's choice in `interpretLin` and answers true when the user accepted. The package supplies
// its dialog (Mcpfmtsettings::EditLinSettings).
using TLinSettingsEditor = std::function<bool(void* owner, bool& interpretLin)>;

class TSimpleMCPFormatter : public TStdMessageFormatter {
public:
  TSimpleMCPFormatter() = default;
  explicit TSimpleMCPFormatter(TLinGatewaySource gateway) : FGateway(gateway) {}

  std::string GetFormatterName() const override;
  std::string GetHint() const override;
  std::string ExplainCurrentConfig() const override;
  std::string GetHeaderString() const override;
  // Runs the settings editor on the switch; false without an editor.
  bool Configure(void* owner) override;
  void SetSettingsEditor(TLinSettingsEditor editor) { FEditor = std::move(editor); }
  // Writes the annotation of a frame inside the gateway's window while the switch is on, the
  // gateway is active and the frame is no error frame; an empty text otherwise. Always true.
  bool FormatMsg(const TKFCanMessage& frame, std::string& text) override;
  // The base's state plus the switch as the integer value "InterpretLin" (1 or 0).
  void SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) const override;
  void RestoreState(const Cv_tree::TRegistryTree& tree, const std::string& path) override;

  // The LIN interpretation switch; on after construction.
  bool InterpretLin() const { return FInterpretLin; }
  void SetInterpretLin(bool on) { FInterpretLin = on; }

private:
  TLinGatewaySource FGateway;
  TLinSettingsEditor FEditor;
  bool FInterpretLin = true;
};

// The data length a LIN identifier implies from its bits 5..4: 2 for 0 and 1, 4 for 2, 8 for 3.
uint8_t linDlc(uint8_t id);
// A LIN identifier: the low four bits of `id` (destination address) plus 16 for length class
// 3, 32 for 4, 48 for 8, nothing for any other class.
uint8_t linId(uint8_t id, uint8_t lengthClass);
