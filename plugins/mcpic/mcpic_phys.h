// Unit mcpic_phys: the bit-timing window: BRGCON1..3, the bit rate and configuration mode.
#pragma once

#include <cstdint>

#include "plugins/mcpic/Cvmcpic_base.h"
#include "plugins/mcpic/config_registers.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TIntEdit;
class TRegisterMap;
class TUpDown;

namespace mcpic_phys {

// "MCP2510 Physical Layer". A board window: its FOutPort (kind mcpic.command) leads to the board link,
// whose replies arrive on FInPort (kind mcpic.reply) and go to MsgHandler.
//
// RegisterMap1 shows BRGCON1..3 bit by bit, the six edits (each with its up-down) their timing
// fields, BitRate the bit rate they give at the board's crystal frequency. Map and edits follow
// each other: a field the user changes re-packs the map, a map bit the user inverts re-reads the
// fields; a register image shows the board's bytes unchanged, SEG2PHTS and WAKFIL included
// (mcpic_registers::TBitTimingState).
//
// The bit-timing registers can only be written in configuration mode: outside it the edits,
// their up-downs, WriteBtn and every map bit are disabled. The window's configuration-mode flag
// (false at creation) follows the controller's CANSTAT bit 7 in each register image, and the
// user's click on ConfigModeBox, which also asks the board for the mode. The window keeps
// nothing in the project.
class CVMCPICBASE_EXPORT TMCPicPhysicalWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicPhysicalWindow(QWidget* owner);
  ~TMCPicPhysicalWindow() override;

  // A register image (TMCPicDataMsg of type mcpReadAllRegisters): UpdateRegisterMap and
  // UpdateControls with its bit-timing bytes, the bit rate, then the configuration-mode flag
  // from CANSTAT bit 7; when that differs, the flag is inverted, ConfigModeBox set to match
  // (which posts nothing) and the controls coloured for it. Anything else is ignored. Releases
  // every message; null is ignored.
  void MsgHandler(const TKFMessage* msg) override;

  // `editing` allowed (configuration mode): every edit and up-down enabled, the edits on the
  // window colour, else on the button face; WriteBtn enabled; the map bits read-write, else
  // read-only; BRGCON3 bits 3, 4, 5 and 7 undefined. The map is repainted.
  void UpdateControlColor(bool editing);
  // The handler of the user's click on ConfigModeBox. Taken as the user's only while the box
  // has the input focus: the flag becomes the box's state and mcpInitMode is posted with
  // Data[0] = 1 (checked: enter configuration mode) or 0. Otherwise the box goes back to the
  // flag. Either way it ends with the controls coloured for the flag.
  void ConfigModeBoxClick();

  // The change event of all six edits: a value the user changed is packed into the map (with
  // SEG2PHTS and BRGCON3 bits 3-7 zero), then the bit rate is shown.
  void BRPChange();
  // BitRate: "Bit rate: … kbit/s (Xtal … MHz)" of the edits at GetClockFrequency().
  void UpdateBitRate();
  // The map's OnBitHint: the hint panel shows the bit's name, empty outside the table.
  void RegisterMap1BitHint(int32_t row, int32_t bit);
  // The map's OnBitChange (the user's inversions): the edits show the fields of the three rows.
  void RegisterMap1BitChange(int32_t row, int32_t bit);

  // "&Read": asks the board link for a register image.
  void ReadBtnClick();
  // "&Write": mcpWriteBitRate with Data[0..2] = BRGCON1..3 as the map shows them. The board
  // link does not answer it.
  void WriteBtnClick();

private:
  // Row names; every control coloured for editing not allowed.
  void FormCreate();
  // The three rows of the map.
  void UpdateRegisterMap(const mcpic_registers::TBitTimingBytes& bytes);
  mcpic_registers::TBitTimingBytes ReadRegisterMap() const;
  // The six edits, set without re-packing the map (FTiming keeps what the edits show).
  void UpdateControls(const mcpic_registers::TBitTimingFields& fields);
  mcpic_registers::TBitTimingFields ReadControls() const;

  TRegisterMap* RegisterMap1 = nullptr;
  QLabel* HintPanel = nullptr;
  TIntEdit* BRP = nullptr;
  TIntEdit* SJW = nullptr;
  TIntEdit* PropSeg = nullptr;
  TIntEdit* PhaseSeg1 = nullptr;
  TIntEdit* Samples = nullptr;
  TIntEdit* PhaseSeg2 = nullptr;
  QCheckBox* ConfigModeBox = nullptr;
  QLabel* BitRate = nullptr;
  QPushButton* ReadBtn = nullptr;
  QPushButton* WriteBtn = nullptr;

  // The configuration-mode state last applied to the controls.
  bool FConfigMode = false;
  mcpic_registers::TBitTimingState FTiming;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicPhysicalWindowClass;

}  // namespace mcpic_phys
