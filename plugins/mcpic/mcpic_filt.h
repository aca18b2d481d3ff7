// Unit mcpic_filt: the acceptance filter window: masks, filters and the identifier test. The
// register conventions and the acceptance test live in filter_registers.h; the window is
// their view.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "plugins/mcpic/Cvmcpic_base.h"
#include "plugins/mcpic/filter_registers.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TCANId_Edit;
class TLED;

namespace mcpic_filt {

// "MCP2510 Filters". A board window: its FOutPort (kind mcpic.command) leads to the board link,
// whose replies arrive on FInPort (kind mcpic.reply) and go to MsgHandler.
//
// Two columns, one per receive buffer: buffer 0 with RXM0, RXF0, RXF1, buffer 1 with RXM1,
// RXF2..RXF5, each filter with its match LED and each column with its test button and result
// label; below them the identifier to test, the configuration-mode box and Read and Write.
//
// The window keeps one flag, configuration mode: false at creation, true while the last
// register image showed the controller in configuration mode or after the user checked the
// box. The masks and filters can be read back and written only in that mode, so the identifier
// edits (the test identifier too) and Write are enabled exactly while the flag is set, and
// Read while the last image showed configuration mode. The test buttons are always enabled.
// Nothing is stored with the project.
class CVMCPICBASE_EXPORT TMCPicFilterWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicFilterWindow(QWidget* owner);
  ~TMCPicFilterWindow() override;

  // A register image (TMCPicDataMsg of type mcpReadAllRegisters): RemoveStatusTexts,
  // UpdateControls, then the box shows the flag (without posting anything). Anything else is
  // ignored. Releases every message; null is ignored.
  void MsgHandler(const TKFMessage* msg) override;

  // Both result labels empty, all six LEDs off.
  void RemoveStatusTexts();
  // The flag from CANSTAT; in configuration mode the edits from the image (masks keep their
  // Extended state); Read and Write enabled as the flag; the controls coloured for it.
  // Outside configuration mode the edits keep their values.
  void UpdateControls(std::span<const uint8_t, Cvmcpic_base::kRegisterImageSize> image);
  // The Write request from the edits: MsgType mcpWriteFilters and Data[0x00..0x1F]; the other
  // fields stay as they are.
  void ReadControls(Cvmcpic_base::TMCPicDataFields& msg) const;
  // Every identifier edit enabled when `e`, with the window colour of an edit field when
  // enabled and the button face otherwise; Write enabled when `e`.
  void UpdateControlColor(bool e);

  // The box's click. Only a click while the box has the input focus is the user's: the flag
  // becomes the checked state and mcpInitMode (Data[0] 1 or 0) is posted; any other click
  // puts the box back to the flag. Ends by colouring the controls for the flag.
  void ConfigModeBoxClick();
  // "Test Buf 0" and "Test Buf 1": the test identifier against that buffer's mask and filters;
  // its filters' LEDs show which match, its result label "Accepted" or "Rejected". The other
  // buffer's LEDs and label stay.
  void TestBtn1Click();
  void TestBtn2Click();
  // "&Read": asks the board link for a register image.
  void ReadBtnClick();
  // "&Write": posts the masks and filters (ReadControls).
  void WriteBtnClick();

private:
  void FormCreate();
  void TestBuffer(int buffer);
  // The eight identifier edits as the core sees them, in slot order.
  mcpic_registers::TFilterControls Controls() const;

  // By mcpic_registers::TFilterSlot: RXF0..RXF5, RXM0, RXM1.
  std::array<TCANId_Edit*, mcpic_registers::kFilterSlotCount> FIdEdits{};
  // RXF0_Led..RXF5_Led.
  std::array<TLED*, mcpic_registers::kFilterCount> FLeds{};
  // ResultLabel0, ResultLabel1.
  std::array<QLabel*, 2> FResultLabels{};
  TCANId_Edit* TestId = nullptr;
  QPushButton* TestBtn1 = nullptr;
  QPushButton* TestBtn2 = nullptr;
  QCheckBox* ConfigModeBox = nullptr;
  QPushButton* ReadBtn = nullptr;
  QPushButton* WriteBtn = nullptr;

  bool FConfigMode = false;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicFilterWindowClass;

}  // namespace mcpic_filt
