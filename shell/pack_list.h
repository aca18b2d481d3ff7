// TPackList: the package information window (Debug > List Packages), caption "Package
// Information". A tree ("PackTree") with one root per module of the process, filled when the
// window is created from EnumerateProcessModules (process_modules.h). Shown modal.
// User-interface thread only.
#pragma once

#include <QDialog>

class QTreeWidget;

namespace Shell {

class TPackList : public QDialog {
public:
  explicit TPackList(QWidget* owner = nullptr);
  // Re-reads the process's modules into the tree.
  void FillTree();

private:
  QTreeWidget* FPackTree = nullptr;
};

// Creates the window and shows it modal through Utils::RunModalForm.
void ShowPackageList(QWidget* owner);

}  // namespace Shell
