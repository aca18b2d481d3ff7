// Application-wide properties that code below the main program needs (part of unit Utils;
// include "util/Utils.h"): the main window, which owns dialogs and help windows, and the
// application's help file, which the main program sets at start-up; and what needs Qt's event
// loop: waiting while events run, the beep, the Help button of the real dialogs. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "util/clock.h"
#include "util/cv32util_export.h"

class QWidget;

namespace Utils {

// The main window, or null before it exists (and in programs without one).
CV32UTIL_EXPORT void SetMainForm(QWidget* form);
CV32UTIL_EXPORT QWidget* GetMainForm();

// The application's help file, as a path such as "<program dir>/HELP/CV32.CHM".
CV32UTIL_EXPORT void SetApplicationHelpFile(const std::string& path);
CV32UTIL_EXPORT const std::string& GetApplicationHelpFile();

// ---- Event loop and real dialogs (the toolkit-free parts are in util/utils_core.h) -------

// The clock on Qt timers that this library installs as the process-wide clock (Utils::Clock)
// when it loads. A program whose code calls nothing of this library may have the linker drop
// it, and with it the Qt clock: such a program names this function.
CV32UTIL_EXPORT IClock& QtClock() noexcept;

// The system's simple beep through QApplication::beep(); nothing when the process has no
// QApplication (a console program or a QCoreApplication only).
CV32UTIL_EXPORT void DebugBeep();

// Called when the user presses Help in a message box; the dialog stays open. Installed by
// the help code; without one Help does nothing.
CV32UTIL_EXPORT void SetDialogHelpHandler(std::function<void(int32_t helpContext)> handler);

}  // namespace Utils
