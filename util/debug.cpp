#include "util/debug.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "util/conversions.h"
#include "util/dialogs.h"
#include "util/util_texts.h"

namespace Utils {

void DebugOutputStr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  text += '\n';
  // Straight to the descriptor in one piece: nothing waits in a stdio buffer, and lines from
  // different threads do not interleave.
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void DebugMessageBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  (void)MessageDlgCaption(UtilTexts::kDebugCaption, text, mtCustom, {mbOK, mbCancel});
}

}  // namespace Utils
