#include "util/application.h"

#include <QPointer>
#include <QWidget>

namespace Utils {

namespace {

// A guarded pointer: a closed main window reads as null, never as a dangling pointer.
QPointer<QWidget>& MainForm() {
  static QPointer<QWidget> form;
  return form;
}

std::string& HelpFile() {
  static std::string file;
  return file;
}

}  // namespace

void SetMainForm(QWidget* form) { MainForm() = form; }
QWidget* GetMainForm() { return MainForm().data(); }

void SetApplicationHelpFile(const std::string& path) { HelpFile() = path; }
const std::string& GetApplicationHelpFile() { return HelpFile(); }

}  // namespace Utils
