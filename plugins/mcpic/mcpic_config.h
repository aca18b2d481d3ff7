// Unit mcpic_config: the configuration window: CANCON, CIOCON, the interrupt registers and the operation mode.
#pragma once

#include <cstdint>

#include "plugins/mcpic/Cvmcpic_base.h"
#include "plugins/mcpic/config_registers.h"

class QComboBox;
class QLabel;
class QPushButton;
class TRegisterMap;

namespace mcpic_config {

// "MCP2510 Configuration". A board window: its FOutPort (kind mcpic.command) leads to the board link,
// whose replies arrive on FInPort (kind mcpic.reply) and go to MsgHandler.
//
// RegisterMap1 shows CANCON, CIOCON, PIE3, PIR3 and IPR3 bit by bit (the user inverts a bit by a
// double click), HintPanel the hint of the bit under the pointer, OperationMode the operation
// mode CANCON requests. The decisions are those of config_registers.h. Nothing reaches the board
// before Write; every register image broadcast replaces what the window shows. The window keeps
// nothing in the project.
class CVMCPICBASE_EXPORT TMCPicConfigWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicConfigWindow(QWidget* owner);
  ~TMCPicConfigWindow() override;

  // A register image (TMCPicDataMsg of type mcpReadAllRegisters): UpdateControls, then
  // UpdateRegisterMap. Anything else is ignored. Releases every message; null is ignored.
  void MsgHandler(const TKFMessage* msg) override;

  // The drop-down from the image's CANCON. Setting it in code does not re-encode CANCON.
  void UpdateControls(mcpic_registers::TImageView image);
  // The five rows from the image.
  void UpdateRegisterMap(mcpic_registers::TImageView image);

  // The map's OnBitHint: the hint panel shows the bit's hint, empty outside the table.
  void RegisterMap1BitHint(int32_t row, int32_t bit);
  // The map's OnBitChange (the user's inversions): a change of CANCON bit 5, 6 or 7 sets the
  // drop-down from the new CANCON; other bits only change the map.
  void RegisterMap1BitChange(int32_t row, int32_t bit);
  // The user's new selection in the drop-down: CANCON bits 5-7 in the map become the item's
  // mode, bits 0-4 stay. Only the map changes; Write takes it to the board.
  void OperationModeChange();

  // "&Read": asks the board link for a register image.
  void ReadBtnClick();
  // "&Write": mcpWriteAllRegisters with the five rows at their image indexes and exactly those
  // five bits in Mask; the board link answers with a fresh image.
  void WriteBtnClick();

private:
  // Row names, "Normal", the unimplemented bits (CANCON bit 0, CIOCON bits 0-3).
  void FormCreate();
  // The drop-down item for `cancon`, without raising OperationModeChange.
  void ShowOperationMode(uint8_t cancon);

  TRegisterMap* RegisterMap1 = nullptr;
  QLabel* HintPanel = nullptr;
  QComboBox* OperationMode = nullptr;
  QPushButton* ReadBtn = nullptr;
  QPushButton* WriteBtn = nullptr;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicConfigWindowClass;

}  // namespace mcpic_config
