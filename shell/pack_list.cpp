#include "shell/pack_list.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/dialogs.h"
#include "shell/process_modules.h"

namespace Shell {
namespace {

void AddChildren(QTreeWidgetItem* parent, const std::vector<TPackNode>& nodes) {
  for (const TPackNode& node : nodes) {
    auto* item = new QTreeWidgetItem(parent, {QString::fromStdString(node.Text)});
    AddChildren(item, node.Children);
  }
}

}  // namespace

TPackList::TPackList(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("PackList"));
  setAccessibleDescription(QStringLiteral("PackList"));
  setWindowTitle(QStringLiteral("Package Information"));
  FPackTree = new QTreeWidget(this);
  FPackTree->setObjectName(QStringLiteral("PackTree"));
  FPackTree->setAccessibleDescription(QStringLiteral("PackTree"));
  FPackTree->setHeaderHidden(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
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
  RunModalForm(form);
}

}  // namespace Shell
