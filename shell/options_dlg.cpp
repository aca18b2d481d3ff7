/*
 * Builds the program-options dialog: three check boxes for global-state flags, a decimal/hex radio
 * pair, and OK and Cancel buttons. The boxes are filled from Utils::GlobalState in the constructor
 * and again on every showing, so a dialog shown again after the state changed elsewhere shows the
 * current values. OK writes the boxes back and closes; Cancel only closes.
 * RegisterShellWindowClasses hands the kernel's class registry a description kept in a
 * function-local static. On its first showing with an owner, the dialog is centred over the
 * owner's top-level window and fitted into the desktop work area.
 */
#include "shell/options_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "host/kernel/window_classes.h"
#include "util/Utils.h"
#include "util/form_helpers.h"
#include "util/window_fit.h"

namespace Shell {
namespace {

using Utils::Forms::Captioned;
using Utils::Forms::Named;
using Utils::Forms::Q;

// The description is built once, on the first call, and being static its address stays valid for
// as long as the registry keeps it.
const TPluginWindowClass& GlobalOptionsClass() {
  static const TPluginWindowClass windowClass =
      TPluginWindowClass::Of<TGlobalOptionsDlg>(kGlobalOptionsClassName, kGlobalOptionsCaption);
  return windowClass;
}

}  // namespace

// The shell's own class has no package, so it is registered with an empty package name and
// IID_IUnknown in place of a plug-in GUID.
void RegisterShellWindowClasses() { TPluginWindow::PluginRegisterClass("", IID_IUnknown, &GlobalOptionsClass()); }

TGlobalOptionsDlg::TGlobalOptionsDlg(QWidget* owner) : TPluginWindow(owner) {
  setObjectName(kGlobalOptionsClassName);
  setWindowTitle(kGlobalOptionsCaption);
  SetHelpContext(kGlobalOptionsHelpContext);
  // The two options are added to the ones the base class already set rather than replacing them.
  SetOptions(GetOptions() + TPluginWindowOptions{pwoNotStored, pwoDialog});

  auto* layout = new QVBoxLayout(this);
  FAutoSaveLayout = Captioned(new QCheckBox(Q(kAutoSaveLayoutCaption), this), "AutoSaveLayoutCheck");
  FAutoSaveConfig = Captioned(new QCheckBox(Q(kAutoSaveConfigCaption), this), "AutoSaveConfigCheck");
  FKeepHelpOnTop = Captioned(new QCheckBox(Q(kKeepHelpOnTopCaption), this), "KeepHelpOnTopCheck");
  auto* group = Named(new QGroupBox(Q(kNumericBaseCaption), this), "BaseRadioGroup");
  group->setAccessibleName(group->title());
  auto* groupLayout = new QVBoxLayout(group);
  FDecimal = Captioned(new QRadioButton(Q(kDecimalCaption), group), "DecimalRadio");
  FHex = Captioned(new QRadioButton(Q(kHexadecimalCaption), group), "HexRadio");
  groupLayout->addWidget(FDecimal);
  groupLayout->addWidget(FHex);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = Captioned(buttons->addButton(Q(kOK), QDialogButtonBox::AcceptRole), "OKBtn");
  QPushButton* cancel = Captioned(buttons->addButton(Q(kCancel), QDialogButtonBox::RejectRole), "CancelBtn");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  layout->addWidget(FAutoSaveLayout);
  layout->addWidget(FAutoSaveConfig);
  layout->addWidget(FKeepHelpOnTop);
  layout->addWidget(group);
  layout->addWidget(buttons);
  LoadFromGlobalState();
}

// Exactly one radio ends up checked: the radios share the group as parent, so checking one
// unchecks the other (Qt's auto-exclusivity).
void TGlobalOptionsDlg::LoadFromGlobalState() {
  const Glstate::TGlobalState& state = *Utils::GlobalState;
  FAutoSaveLayout->setChecked(state.AutoSaveLayout);
  FAutoSaveConfig->setChecked(state.AutoSaveConfig);
  FKeepHelpOnTop->setChecked(state.KeepHelpOnTop);
  (state.GetUseHexAsDefault() ? FHex : FDecimal)->setChecked(true);
}

void TGlobalOptionsDlg::showEvent(QShowEvent* event) {
  LoadFromGlobalState();
  // FPlaced limits placement to the first showing, so a position the user gives the dialog is kept
  // on later showings.
  if (!FPlaced && parentWidget() != nullptr) {
    // A plug-in window opens wherever the window system puts it (without a window manager: the
    // screen's top-left corner, over the main window's menu); a dialog belongs over the middle
    // of its owner, wholly on the screen.
    FPlaced = true;
    // The size is settled from the layout first, so the rectangle being centred has the dialog's
    // real size and not the default widget size.
    adjustSize();
    QRect place(QPoint(), frameGeometry().size());
    // A 200×100 frame over an owner frame spanning (0,0)–(800,600) gets its top-left at (300,250),
    // before FitWindowToWorkArea moves it into the work area.
    place.moveCenter(parentWidget()->window()->frameGeometry().center());
    const QRect area = Utils::DesktopWorkArea(this);
    const Utils::TWindowRect fitted = Utils::FitWindowToWorkArea(
        {place.x(), place.y(), place.width(), place.height()}, {area.x(), area.y(), area.width(), area.height()});
    move(static_cast<int>(fitted.Left), static_cast<int>(fitted.Top));
  }
  TPluginWindow::showEvent(event);
}

void TGlobalOptionsDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      CancelBtnClick();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // With the focus on a push button, that button is clicked, so Return on Cancel cancels; with
      // the focus elsewhere, such as on a check box, Return means OK.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
        button->click();
      else
        OKBtnClick();
      return;
    default:
      // Every other key keeps the base class's handling.
      TPluginWindow::keyPressEvent(event);
  }
}

void TGlobalOptionsDlg::OKBtnClick() {
  Glstate::TGlobalState& state = *Utils::GlobalState;
  state.AutoSaveLayout = FAutoSaveLayout->isChecked();
  state.AutoSaveConfig = FAutoSaveConfig->isChecked();
  state.KeepHelpOnTop = FKeepHelpOnTop->isChecked();
  // Through the setter, which also switches the default base of every number entry.
  state.SetUseHexAsDefault(FHex->isChecked());
  close();
}

// Nothing is written back; the boxes are reloaded from the global state on the next showing
// anyway.
void TGlobalOptionsDlg::CancelBtnClick() { close(); }

}  // namespace Shell
