// Application-wide properties that code below the main program needs (part of unit Utils;
// include "util/Utils.h"): the main window, which owns dialogs and help windows, and the
// application's help file. The main program sets both at start-up. UI thread only.
#pragma once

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

}  // namespace Utils
