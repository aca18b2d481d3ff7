// The checks of the automation server's text parameters, apart from the bus and the windows:
// Qt Core only, so they are tested and fuzzed without a connection. Every function here runs
// on any thread and throws only on memory exhaustion.
#pragma once

#include <QString>

#include <optional>
#include <string>

namespace Shell {

// A text parameter as the program's file-name string: the text's UTF-8 bytes, which is how
// file names are held throughout the program and what the file system is given. False for
// a text without that form (an unpaired surrogate or a NUL would name a different file).
bool AutomationFileName(const QString& text, std::string& fileName);

// Why a parameter was refused: the error name of the reply and its message, a text the bus
// can carry (valid UTF-8 without NUL).
struct TAutomationArgumentError {
  const char* Name;
  std::string Message;
};

// A parameter that names a file: fills fileName and returns nothing when the text is usable
// (AutomationFileName), else the refusal and fileName is left as it was; an empty text is
// refused too.
std::optional<TAutomationArgumentError> CheckAutomationFileName(const QString& text, std::string& fileName);

}  // namespace Shell
