/*
 * Fills a modal dialog's tree with one top-level item per module that EnumerateProcessModules
 * reports, in that order. Each item gets the children DescribeModule gives it, nested recursively.
 * The tree is filled once, in the constructor. ShowPackageList builds the dialog on the stack and
 * runs it modally, so it is destroyed when the modal run returns.
 */
#include "shell/pack_list.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/process_modules.h"
#include "shell/shell_texts.h"
#include "util/form_helpers.h"
#include "util/forms.h"

namespace Shell {
namespace {

using Utils::Forms::Named;
using Utils::Forms::Q;

// Each new item is created with its parent item, which owns it; the recursion goes as deep as the
// nodes nest.
void AddChildren(QTreeWidgetItem* parent, const std::vector<TPackNode>& nodes) {
  for (const TPackNode& node : nodes) {
    auto* item = new QTreeWidgetItem(parent, {QString::fromStdString(node.Text)});
    AddChildren(item, node.Children);
  }
}

}  // namespace

TPackList::TPackList(QWidget* owner) : QDialog(owner) {
  Named(this, "PackList");
  setWindowTitle(Q(kPackListCaption));
  FPackTree = Named(new QTreeWidget(this), "PackTree");
  FPackTree->setHeaderHidden(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  Named(buttons->button(QDialogButtonBox::Ok), "OKBtn");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPackTree);
  layout->addWidget(buttons);
  resize(560, 480);
  FillTree();
}

void TPackList::FillTree() {
  FPackTree->clear();
  for (const TProcessModule& module : EnumerateProcessModules()) {
    const TPackNode node = DescribeModule(module);
    auto* root = new QTreeWidgetItem(FPackTree, {QString::fromStdString(node.Text)});
    AddChildren(root, node.Children);
  }
}

void ShowPackageList(QWidget* owner) {
  TPackList form(owner);
  Utils::RunModalForm(form);
}

}  // namespace Shell
