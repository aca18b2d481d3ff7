#include "shell/templates.h"

// Placeholder until the template dialogs exist: every dialog is cancelled.
namespace Shell {

bool ExecuteNewProjectDlg(QWidget*, const std::string&, const std::string&, int&) { return false; }
std::string SelectTemplate(QWidget*) { return {}; }
bool ExecuteFixupTemplate(QWidget*, Cv_tree::TRegistryTree&) { return false; }
QIcon TemplateIcon(const std::string&) { return {}; }

}  // namespace Shell
