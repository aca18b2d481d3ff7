// Window layouts stored in the configuration tree. The only part of the tree that uses the
// toolkit; it follows the layout rules of the utility package (util/forms.h).
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cstdint>

#include "host/tree/Cv_tree.h"
#include "util/forms.h"

namespace Cv_tree {

namespace {

std::string LayoutKey(const std::string& path, const std::string& name) {
  if (name.empty()) return path;
  return path.empty() || path.back() == '/' ? path + name : path + "/" + name;
}

// Value paths inside the layout's key; "<key>/" alone would name the key's unnamed value.
std::string ValuePath(const std::string& key, const char* value) {
  return key.empty() || key.back() == '/' ? key + value : key + "/" + value;
}

int32_t Clamp(int64_t value, int64_t low, int64_t high) {
  // The low edge wins when the area is narrower than the margin.
  return static_cast<int32_t>(std::max(low, std::min(value, high)));
}

}  // namespace

void SaveFormToRegistryTree(TRegistryTree& tree, const std::string& path, QWidget* form, const std::string& name) {
  if (form == nullptr) return;
  const std::string key = LayoutKey(path, name);
  const QRect placement = Utils::FormPlacement(form);
  tree.WriteInteger(ValuePath(key, "Left"), placement.x());
  tree.WriteInteger(ValuePath(key, "Top"), placement.y());
  tree.WriteInteger(ValuePath(key, "Width"), placement.width());
  tree.WriteInteger(ValuePath(key, "Height"), placement.height());
  tree.WriteInteger(ValuePath(key, "State"), Utils::FormStateNumber(form));
  tree.WriteInteger(ValuePath(key, "Visible"), form->isVisible() ? 1 : 0);
}

bool RestoreFormFromRegistryTree(TRegistryTree& tree, const std::string& path, QWidget* form,
                                 const std::string& name) {
  if (form == nullptr) return false;
  try {
    const std::string key = LayoutKey(path, name);
    const QRect current = Utils::FormPlacement(form);
    int64_t left = tree.ReadIntegerDef(ValuePath(key, "Left"), current.x());
    int64_t top = tree.ReadIntegerDef(ValuePath(key, "Top"), current.y());
    int32_t width = tree.ReadIntegerDef(ValuePath(key, "Width"), current.width());
    int32_t height = tree.ReadIntegerDef(ValuePath(key, "Height"), current.height());

    const QRect area = Utils::DesktopWorkArea(form);
    if (!area.isEmpty()) {
      // Keep at least one title-bar button and a few pixels of the window on the work area,
      // so that a layout saved on a larger screen never puts the window out of reach.
      const QSize button = Utils::TitleBarButtonSize();
      left = Clamp(left, area.x(), int64_t{area.x()} + area.width() - button.width() - 5);
      top = Clamp(top, area.y(), int64_t{area.y()} + area.height() - button.height() - 5);
      // A stored size beyond the work area is damaged data; do not make the window system
      // allocate it.
      width = std::min(width, area.width());
      height = std::min(height, area.height());
    }
    form->move(static_cast<int>(left), static_cast<int>(top));
    if (Utils::HasSizeableBorder(form) && width > 0 && height > 0) form->resize(width, height);

    const bool wasVisible = form->isVisible();
    form->hide();
    const bool visible = tree.ReadIntegerDef(ValuePath(key, "Visible"), wasVisible ? 1 : 0) != 0;
    const int32_t state = tree.ReadIntegerDef(ValuePath(key, "State"), Utils::FormStateNumber(form));
    Qt::WindowStates flags = form->windowState() & Qt::WindowActive;
    if (state == 1) flags |= Qt::WindowMinimized;
    if (state == 2) flags |= Qt::WindowMaximized;
    form->setWindowState(flags);
    return visible;
  } catch (...) {
    return form->isVisible();
  }
}

}  // namespace Cv_tree
