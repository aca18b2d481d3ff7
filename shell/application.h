// The application object of cv32: a QApplication whose event delivery reports every
// exception that nothing else handled ("Unhandled Exception") and goes on, plus the font
// adjustment made before any window exists.
#pragma once

#include <QApplication>
#include <exception>
#include <string>

#include "shell/shell_texts.h"

namespace Shell {

// Longest text of that box, in bytes, as the message buffer it was formatted into.
inline constexpr size_t kExceptionTextLimit = 1023;

// The exception's class name as written in the source ("Utils::EConvertError").
std::string ExceptionClassName(const std::exception& e);

// The box text for an exception: its class and message; cut to kExceptionTextLimit bytes at
// a UTF-8 character boundary. `e` may be null (an exception of no known class).
std::string FormatExceptionMessage(const std::exception* e);

// Shows the exception in an error box through the dialog seam; the program continues.
// Never throws.
void ShowUnhandledException(const std::exception* e) noexcept;

// Makes the application font ask for the sans-serif family, so that widgets with a
// variable-pitch font get one; fixed-pitch fonts are not touched.
void AdjustApplicationFont();

class TCvApplication : public QApplication {
public:
  TCvApplication(int& argc, char** argv);
  // Delivers the event; an exception escaping a handler is shown by ShowUnhandledException
  // and the event counts as not handled.
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace Shell
