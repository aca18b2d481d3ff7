// Application-wide properties that code below the main program needs (part of unit Utils;
// include "util/Utils.h"): the main window, which owns dialogs and help windows, and the
// application's help file, which the main program sets at start-up; and what needs Qt's event
// loop: waiting while events run, the beep, the Help button of the real dialogs. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// Waits at least `ms` milliseconds without sleeping: processes the Qt events of the calling
// thread (when a QCoreApplication exists) over and over until the time is up, so timers,
// input and repaints run meanwhile and the caller must expect re-entrant event handling.
// Returns the milliseconds that passed; 0 at once for 0.
CV32UTIL_EXPORT uint32_t delayMS(uint32_t ms);

// The system's simple beep through QApplication::beep(); nothing when the process has no
// QApplication (a console program or a QCoreApplication only).
CV32UTIL_EXPORT void DebugBeep();

// Called when the user presses Help in a message box; the dialog stays open. Installed by
// the help code; without one Help does nothing.
CV32UTIL_EXPORT void SetDialogHelpHandler(std::function<void(int32_t helpContext)> handler);

}  // namespace Utils
