/*
 * Implements the base plug-in window. Construction hooks up the kernel's message dispatch.
 * Destruction takes the window out of the project manager and the menus, then calls the
 * process-wide gone handler. The virtual defaults do nothing, report a bad port index, or send
 * help commands to the HTML help API. The main-program pointer and the gone handler are file-level
 * state shared by every window, and an unmodified F1 goes through InvokeHelp with the window's
 * help context.
 */
#include "host/kernel/plugin_window.h"

#include <QAction>
#include <QKeyEvent>
#include <QMainWindow>
#include <QStatusBar>

#include "host/kernel/menu_manager.h"
#include "host/kernel/message_dispatch.h"
#include "host/kernel/project_manager.h"
#include "host/kernel/window_classes.h"
#include "host/tree/Cv_tree.h"
#include "util/Htmlhelpapi.h"

namespace {

// Set and read only through SetMainProgram and GetMainProgram; it holds a plain pointer with no
// reference count.
ICVMainProgram* gMainProgram = nullptr;

// A function-local static, so the handler exists on first use, whether that is
// SetWindowGoneHandler or a window's destructor.
TPluginWindow::TWindowGoneHandler& GoneHandler() {
  static TPluginWindow::TWindowGoneHandler handler;
  return handler;
}

}  // namespace

TPluginWindow::TPluginWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  InstallMessageDispatch();
}

// The global ProjectManager may be null and is checked, but MenuManager is used unchecked, so it
// must exist whenever a plug-in window is destroyed.
TPluginWindow::~TPluginWindow() {
  if (ProjectManager != nullptr) ProjectManager->RemoveWindow(this);
  MenuManager->RemoveFromViewMenu(this);
  MenuManager->RemoveFromWindowMenu(this);
  // A copy: the handler may replace itself.
  const TWindowGoneHandler handler = GoneHandler();
  if (handler) handler(this);
}

int TPluginWindow::GetInportCount() { return 0; }

// With zero in-ports, every index is out of range, so every call is reported.
TMessageQueue* TPluginWindow::GetInports(int index) {
  MMgrNoSuchPort(index);
  return nullptr;
}

int TPluginWindow::GetOutportCount() { return 0; }

TMessagePort* TPluginWindow::GetOutports(int index) {
  MMgrNoSuchPort(index);
  return nullptr;
}

void TPluginWindow::DoHint(QAction* menuItem) {
  auto* mainWindow = qobject_cast<QMainWindow*>(parentWidget());
  if (mainWindow == nullptr) return;
  // Only an existing status bar: asking QMainWindow::statusBar() would add one.
  auto* statusBar = mainWindow->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
  if (statusBar == nullptr) return;
  if (menuItem == nullptr)
    statusBar->clearMessage();
  else
    statusBar->showMessage(menuItem->statusTip());
}

// Returning false for any other command lets the caller handle it itself.
bool TPluginWindow::InvokeHelp(unsigned short command, int helpData) {
  switch (command) {
    case kHelpContext:
      DoHelpContext(helpData);
      return true;
    case kHelpContents:
      DoHelpContents();
      return true;
    case kHelpPartialKey:
      Htmlhelpapi::HtmlHelpShowIndex();
      return true;
    default:
      return false;
  }
}

void TPluginWindow::SetOptions(TPluginWindowOptions options) {
  // Bits outside kPluginWindowOptionMask are cleared before they are stored, so GetOptions never
  // answers them.
  FOptions = TPluginWindowOptions::FromMask(options.Mask() & kPluginWindowOptionMask);
  const bool dialog = FOptions.Contains(pwoDialog);
  // Set or cleared on every call, so dropping pwoDialog also stops the window deleting itself on
  // close.
  setAttribute(Qt::WA_DeleteOnClose, dialog);
  // Qt applies a modality change only to a hidden window.
  if (!isVisible()) setWindowModality(dialog ? Qt::ApplicationModal : Qt::NonModal);
}

TPluginWindowOptions TPluginWindow::GetOptions() { return FOptions; }

void TPluginWindow::SaveState(Cv_tree::TRegistryTree&, const std::string&) {}

// The key is created first so that SaveState, or an override, writes below an existing key.
void TPluginWindow::CreateState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  tree.CreateKey(path);
  SaveState(tree, path);
}

void TPluginWindow::RestoreState(Cv_tree::TRegistryTree&, const std::string&) {}

void TPluginWindow::MergeMenu(QMenuBar*) {}

void TPluginWindow::UnmergeMenu(QMenuBar*) {}

void TPluginWindow::Setup() {}

void TPluginWindow::Start() {}

void TPluginWindow::DoHelpContext(int context) {
  // Class help needs both the option and a class name; a window not made from a registered class
  // falls back to the numeric context.
  if (FOptions.Contains(pwoClassHelp) && !FClassName.empty()) {
    // The keyword from the window's own record, which outlives its class's registration.
    TPluginWindowClass windowClass(FClassName, {});
    windowClass.FPackageName = FPackageName;
    // Help context -1 stands for the temporary keyword.
    Htmlhelpapi::HelpSetTemporaryItem(windowClass.HelpPath());
    Htmlhelpapi::HtmlHelpContext(-1);
    return;
  }
  Htmlhelpapi::HtmlHelpContext(context);
}

void TPluginWindow::DoHelpContents() { Htmlhelpapi::HtmlHelpShowContents(); }

void TPluginWindow::ExecuteVerb(int) {}

// Releasing here keeps a message sent to a window without its own handler from being leaked.
void TPluginWindow::MsgHandler(const TKFMessage* msg) {
  if (msg != nullptr) msg->Release();
}

bool TPluginWindow::GetVisible() const { return isVisible(); }

void TPluginWindow::SetMainProgram(ICVMainProgram* mainProgram) { gMainProgram = mainProgram; }

ICVMainProgram* TPluginWindow::GetMainProgram() { return gMainProgram; }

// The old handler is moved out before the new one is moved in, and handing it back lets the caller
// restore or chain it.
TPluginWindow::TWindowGoneHandler TPluginWindow::SetWindowGoneHandler(TWindowGoneHandler handler) {
  TWindowGoneHandler previous = std::move(GoneHandler());
  GoneHandler() = std::move(handler);
  return previous;
}

// Only F1 without modifiers is taken; Shift+F1 and other keys go to QWidget's handling.
void TPluginWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    InvokeHelp(kHelpContext, FHelpContext);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}
