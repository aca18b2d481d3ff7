// Unconditional debugging aids (part of unit Utils; include "util/Utils.h"). They do not look
// at GlobalState->GetDebugMode(): callers decide when to use them. UI thread only, except
// DebugOutputStr, which any thread may call.
#pragma once

#include "util/cv32utilcore_export.h"

namespace Utils {

// Formats printf-style and writes the text and a line feed to standard error in one write.
// A null format writes just the line feed.
CV32UTILCORE_EXPORT void DebugOutputStr(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats printf-style and shows the text through the dialog seam: caption "Debug Message",
// type mtCustom (no icon), buttons OK and Cancel. Which button was pressed is ignored.
CV32UTILCORE_EXPORT void DebugMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Utils
