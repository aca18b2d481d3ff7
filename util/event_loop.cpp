// What the utility package needs of Qt's application object: the beep, and connecting the
// dialog seam to the real dialogs.
#include <QApplication>

#include "util/application.h"
#include "util/dialogs.h"

namespace Utils {

// Shows the real dialog; defined with the toolkit code.
TDialogResult ShowQtDialog(const TDialogRequest& request);

namespace {

// Whenever this library is loaded, requests that no responder answers show the Qt dialogs.
struct TPresenterAtLoad {
  TPresenterAtLoad() { SetDialogPresenter(&ShowQtDialog); }
};
const TPresenterAtLoad gPresenterAtLoad;

}  // namespace

void DebugBeep() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}

}  // namespace Utils
