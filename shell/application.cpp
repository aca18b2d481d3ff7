/*
 * Reports exceptions that escape Qt event delivery in an error box. TCvApplication::notify catches
 * them. FormatExceptionMessage builds the text from the demangled class name and what(), then cuts
 * it to kExceptionTextLimit bytes at a UTF-8 boundary. ShowUnhandledException shows the box and
 * swallows any failure of the box itself, so nothing leaves notify.
 */
#include "shell/application.h"

#include <cxxabi.h>

#include <QFont>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "util/Utils.h"

namespace Shell {

std::string ExceptionClassName(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence the deleter std::free. A nonzero status or a
  // null result falls back to the raw mangled name.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return (status == 0 && demangled) ? std::string(demangled.get()) : std::string(mangled);
}

namespace {

// Cuts `s` to at most `limit` bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string& s, size_t limit) {
  if (s.size() <= limit) return;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
}

}  // namespace

std::string FormatExceptionMessage(const std::exception* e) {
  std::string text;
  if (e == nullptr) {
    text = kUnknownException;
  } else {
    text = ExceptionText(ExceptionClassName(*e), e->what());
  }
  CutUtf8(text, kExceptionTextLimit);
  return text;
}

void ShowUnhandledException(const std::exception* e) noexcept {
  try {
    Utils::MessageDlgCaption(kUnhandledExceptionCaption, FormatExceptionMessage(e), Utils::mtError, {Utils::mbOK});
  } catch (...) {
    // The box itself failed (no memory): there is nobody left to tell.
  }
}

void AdjustApplicationFont() {
  QFont font = QApplication::font();
  if (font.fixedPitch()) return;
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);
}

TCvApplication::TCvApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TCvApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowUnhandledException(&e);
  } catch (...) {
    ShowUnhandledException(nullptr);
  }
  // Reached only after an exception was caught and shown; false reports the event as not handled.
  return false;
}

}  // namespace Shell
