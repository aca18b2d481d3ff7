// Templates: the new-project dialog (TNewProjectDlg), the template selection dialog
// (TSelectTemplateDialog), the template description editor (TFixupTemplateForm) and the icons
// templates name. The forms run through Utils::RunModalForm, so tests script them.
//
// User-interface thread only.
#pragma once

#include <QIcon>

#include <string>

class QWidget;
namespace Cv_tree {
class TRegistryTree;
}

namespace Shell {

// The choices of the new-project dialog.
inline constexpr int kNewProjectTemplate = 0;
inline constexpr int kNewProjectOpen = 1;
inline constexpr int kNewProjectWizard = 2;
inline constexpr int kNewProjectEmpty = 3;
inline constexpr int kNewProjectOpenPrevious = 4;

// Shows the new-project dialog with `caption` and the previous project (empty: none). True
// when it was closed with OK; `code` then holds the choice (and is stored as "OpenDlgValue").
bool ExecuteNewProjectDlg(QWidget* owner, const std::string& caption, const std::string& previousProject,
                          int& code);

// Shows the template selection dialog; answers the chosen template's full file name, or empty
// when nothing valid was chosen or the dialog was cancelled.
std::string SelectTemplate(QWidget* owner);

// Shows the "Fixup Template" dialog; on OK writes Icon, ShortName, LongName and NoSave into
// "/Root/Config/CorvaneTemplate" of `tree` and answers true.
bool ExecuteFixupTemplate(QWidget* owner, Cv_tree::TRegistryTree& tree);

// The icon resource of the main program named `name` (a template's "Icon"); a default icon for
// a name the program does not have.
QIcon TemplateIcon(const std::string& name);

}  // namespace Shell
