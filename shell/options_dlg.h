// TGlobalOptionsDlg, "Program Options": the program-wide flags of the global state. A
// plug-in window of the shell itself (registered with an empty package name), shown as a
// dialog that frees itself on closing and is never stored with a project.
//
// Children: "AutoSaveLayoutCheck", "AutoSaveConfigCheck", "KeepHelpOnTopCheck", the group
// "BaseRadioGroup" with "DecimalRadio" and "HexRadio", buttons "OKBtn" and "CancelBtn".
#pragma once

#include "host/kernel/plugin_window.h"
#include "shell/shell_texts.h"

class QCheckBox;
class QRadioButton;

namespace Shell {

inline constexpr const char* kGlobalOptionsClassName = "TGlobalOptionsDlg";
inline constexpr int kGlobalOptionsHelpContext = 110040;

// Registers TGlobalOptionsDlg with the kernel (empty package name, plug-in GUID IID_IUnknown)
// so that the View menu offers it. Called once at process start; again is harmless.
void RegisterShellWindowClasses();

class TGlobalOptionsDlg : public TPluginWindow {
public:
  explicit TGlobalOptionsDlg(QWidget* owner);

  // Shows the global state's flags in the boxes (done on every showing).
  void LoadFromGlobalState();
  // OK: writes the boxes back (UseHexAsDefault through its setter) and closes.
  void OKBtnClick();
  // Cancel: closes without changing anything.
  void CancelBtnClick();

protected:
  // Placed over the middle of its owner's window on first showing, as a dialog is.
  void showEvent(QShowEvent* event) override;
  // Return is OK (or the push button that has the focus), Escape is Cancel.
  void keyPressEvent(QKeyEvent* event) override;

private:
  QCheckBox* FAutoSaveLayout;
  QCheckBox* FAutoSaveConfig;
  QCheckBox* FKeepHelpOnTop;
  QRadioButton* FDecimal;
  QRadioButton* FHex;
  bool FPlaced = false;
};

}  // namespace Shell
