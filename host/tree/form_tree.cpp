// Window layouts stored in the configuration tree. The only part of the tree that uses the
// toolkit: the tree is one more store of the utility package's layout code (util/forms.h).
#include <QWidget>

#include <utility>

#include "host/tree/Cv_tree.h"
#include "util/forms.h"

namespace Cv_tree {

namespace {

std::string LayoutKey(const std::string& path, const std::string& name) {
  if (name.empty()) return path;
  return path.empty() || path.back() == '/' ? path + name : path + "/" + name;
}

// The values of one layout key of the tree.
class TTreeLayoutStore final : public Utils::ILayoutStore {
public:
  TTreeLayoutStore(TRegistryTree& tree, std::string key) : FTree(tree), FKey(std::move(key)) {}

  int32_t ReadInteger(const std::string& name, int32_t def) override { return FTree.ReadIntegerDef(Path(name), def); }
  std::string ReadString(const std::string& name, const std::string& def) override {
    return FTree.ReadStringDef(Path(name), def);
  }
  void WriteInteger(const std::string& name, int32_t value) override { FTree.WriteInteger(Path(name), value); }
  void WriteString(const std::string& name, const std::string& value) override { FTree.WriteString(Path(name), value); }

private:
  // "<key>/" alone would name the key's unnamed value.
  std::string Path(const std::string& name) const {
    return FKey.empty() || FKey.back() == '/' ? FKey + name : FKey + "/" + name;
  }

  TRegistryTree& FTree;
  const std::string FKey;
};

// The tree keeps every window's size and no caption. Projects and templates travel between
// screens: a window laid out for a larger one is brought wholly onto this screen's work area.
Utils::TLayoutRules TreeRules() {
  Utils::TLayoutRules rules;
  rules.SizeOfEveryWindow = true;
  rules.Caption = false;
  rules.WorkAreaSize = true;
  rules.FitToWorkArea = true;
  return rules;
}

}  // namespace

void SaveFormToRegistryTree(TRegistryTree& tree, const std::string& path, QWidget* form, const std::string& name) {
  TTreeLayoutStore store(tree, LayoutKey(path, name));
  Utils::SaveFormLayout(store, form, {}, TreeRules());
}

bool RestoreFormFromRegistryTree(TRegistryTree& tree, const std::string& path, QWidget* form,
                                 const std::string& name, std::vector<Utils::TWindowRect>* placed, bool* moved) {
  if (moved != nullptr) *moved = false;
  if (form == nullptr) return false;
  try {
    TTreeLayoutStore store(tree, LayoutKey(path, name));
    return Utils::RestoreFormLayout(store, form, {}, TreeRules(), placed, moved);
  } catch (...) {
    return form->isVisible();
  }
}

}  // namespace Cv_tree
