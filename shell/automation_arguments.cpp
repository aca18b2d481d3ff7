#include "shell/automation_arguments.h"

#include "shell/automation_names.h"
#include "shell/shell_texts.h"

namespace Shell {

bool AutomationFileName(const QString& text, std::string& fileName) {
  // An unpaired surrogate has no UTF-8 form (Qt would write "?" in its place) and a NUL ends a
  // name at the file system. No round trip through QString::fromUtf8 decides this: it drops a
  // leading U+FEFF, which is an ordinary character of a file name.
  if (!text.isValidUtf16() || text.contains(QChar(u'\0'))) return false;
  fileName = text.toStdString();
  return true;
}

std::optional<TAutomationArgumentError> CheckAutomationFileName(const QString& text, std::string& fileName) {
  if (text.isEmpty()) return TAutomationArgumentError{kAutomationErrorInvalidFileName, kAutomationEmptyFileName};
  if (AutomationFileName(text, fileName)) return std::nullopt;
  // The message goes out as a bus string, which ends at a NUL: the name shows each one as "\0".
  std::string shown = text.toStdString();
  for (size_t at = shown.find('\0'); at != std::string::npos; at = shown.find('\0', at + 2))
    shown.replace(at, 1, "\\0");
  return TAutomationArgumentError{kAutomationErrorInvalidFileName, AutomationBadFileNameText(shown)};
}

}  // namespace Shell
