// Unconditional debugging aids (part of unit Utils; include "util/Utils.h"). They do not look
// at GlobalState->GetDebugMode(): callers decide when to use them. UI thread only, except
// DebugOutputStr, which any thread may call.
#pragma once

#include "util/cv32util_export.h"

namespace Utils {

// Formats printf-style and writes the text and a line feed to standard error in one write.
// A null format writes just the line feed.
CV32UTIL_EXPORT void DebugOutputStr(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats printf-style and shows the text through the dialog seam: caption "Debug Message",
// type mtCustom (no icon), buttons OK and Cancel. Which button was pressed is ignored.
CV32UTIL_EXPORT void DebugMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The system's simple beep through QApplication::beep(); nothing when the process has no
// QApplication (a console program or a QCoreApplication only).
CV32UTIL_EXPORT void DebugBeep();

}  // namespace Utils
