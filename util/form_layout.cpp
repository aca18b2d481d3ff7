// Saving and restoring a window's layout in the per-user registry or an INI file.
#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QStyle>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "util/forms.h"
#include "util/registry_access.h"
#include "util/window_fit.h"

namespace Utils {

namespace {

struct TLayoutOverrides {
  QSize TitleBarButton;  // invalid: ask the style
  QRect WorkArea;        // null: ask the screen
};

TLayoutOverrides& Overrides() {
  static TLayoutOverrides overrides;
  return overrides;
}

class TRegistryStore final : public ILayoutStore {
public:
  explicit TRegistryStore(const std::string& subKey) : FSubKey(subKey) {}
  int32_t ReadInteger(const std::string& name, int32_t def) override {
    return GetUserRegistryInteger(FSubKey, name, def);
  }
  std::string ReadString(const std::string& name, const std::string& def) override {
    return GetUserRegistryString(FSubKey, name, def);
  }
  void WriteInteger(const std::string& name, int32_t value) override { SetUserRegistryInteger(FSubKey, name, value); }
  void WriteString(const std::string& name, const std::string& value) override {
    SetUserRegistryString(FSubKey, name, value);
  }

private:
  const std::string& FSubKey;
};

// Keeps the section open as a QSettings group for as long as the store lives.
class TIniStore final : public ILayoutStore {
public:
  TIniStore(QSettings& ini, const std::string& section) : FIni(ini) {
    FIni.beginGroup(QString::fromStdString(section));
  }
  ~TIniStore() override { FIni.endGroup(); }
  TIniStore(const TIniStore&) = delete;
  TIniStore& operator=(const TIniStore&) = delete;

  int32_t ReadInteger(const std::string& name, int32_t def) override {
    const QVariant value = FIni.value(QString::fromStdString(name));
    if (!value.isValid()) return def;
    bool ok = false;
    const int result = value.toString().trimmed().toInt(&ok);
    return ok ? result : def;
  }
  std::string ReadString(const std::string& name, const std::string& def) override {
    const QVariant value = FIni.value(QString::fromStdString(name));
    if (!value.isValid()) return def;
    // An unquoted value with commas, as a hand-edited file may hold, reads as a list.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QStringLiteral(", ")).toStdString();
    return value.toString().toStdString();
  }
  void WriteInteger(const std::string& name, int32_t value) override {
    FIni.setValue(QString::fromStdString(name), static_cast<int>(value));
  }
  void WriteString(const std::string& name, const std::string& value) override {
    FIni.setValue(QString::fromStdString(name), QString::fromStdString(value));
  }

private:
  QSettings& FIni;
};


Qt::WindowStates StateFlags(int32_t number, Qt::WindowStates current) {
  Qt::WindowStates flags = current & Qt::WindowActive;
  if (number == 1) flags |= Qt::WindowMinimized;
  if (number == 2) flags |= Qt::WindowMaximized;
  return flags;
}


int32_t Clamp(int64_t value, int64_t low, int64_t high) {
  // The low edge wins when the area is narrower than the margin, as in max(low, min(v, high)).
  return static_cast<int32_t>(std::max(low, std::min(value, high)));
}

// The largest window the desktop allows, like the system's maximum tracking size: a stored
// size beyond it is a damaged value and would only make the window system allocate it.
QSize MaximumWindowSize(const QWidget* form, const QRect& workArea) {
  QSize limit = workArea.size();
  if (!Overrides().WorkArea.isNull()) return limit;
  if (const QScreen* screen = form->screen()) limit = limit.expandedTo(screen->virtualSize());
  return limit;
}

// Applies a restored place so that the whole window lies on the work area (FitWindowToWorkArea),
// cascaded off the windows `placed` earlier in the same restore when there is such a list
// (PlaceWindowAmong), which then gets this window's place too. The stored size applies only
// when both dimensions are positive; a fixed window keeps its own. Answers whether the window
// now stands elsewhere than stored, or at another size.
bool FitFormToWorkArea(QWidget* form, int64_t left, int64_t top, int32_t width, int32_t height, bool sizeable,
                       const QRect& area, std::vector<TWindowRect>* placed) {
  TWindowRect stored{left, top, form->width(), form->height()};
  if (sizeable && width > 0 && height > 0) {
    stored.Width = width;
    stored.Height = height;
  }
  TWindowRect place = stored;
  // Known only once the window system has framed the window; until then the inside counts.
  const QSize frame = form->frameGeometry().size() - form->geometry().size();
  const TWindowRect workArea{area.x(), area.y(), area.width(), area.height()};
  if (placed != nullptr) {
    place = PlaceWindowAmong(place, *placed, workArea, TitleBarButtonSize().height(), frame.width(), frame.height());
    placed->push_back(place);
  } else {
    place = FitWindowToWorkArea(place, workArea, frame.width(), frame.height());
  }
  form->move(static_cast<int>(place.Left), static_cast<int>(place.Top));
  if (sizeable) form->resize(static_cast<int>(place.Width), static_cast<int>(place.Height));
  return place != stored;
}

}  // namespace

ILayoutStore::~ILayoutStore() = default;

void SaveFormLayout(ILayoutStore& store, QWidget* form, const std::string& prefix, const TLayoutRules& rules) {
  if (form == nullptr) return;
  const QRect placement = FormPlacement(form);
  store.WriteInteger(prefix + "Left", placement.x());
  store.WriteInteger(prefix + "Top", placement.y());
  if (rules.SizeOfEveryWindow || HasSizeableBorder(form)) {
    store.WriteInteger(prefix + "Width", placement.width());
    store.WriteInteger(prefix + "Height", placement.height());
  }
  store.WriteInteger(prefix + "State", FormStateNumber(form));
  store.WriteInteger(prefix + "Visible", form->isVisible() ? 1 : 0);
  if (rules.Caption) store.WriteString(prefix + "Caption", form->windowTitle().toStdString());
}

bool RestoreFormLayout(ILayoutStore& store, QWidget* form, const std::string& prefix, const TLayoutRules& rules,
                       std::vector<TWindowRect>* placed, bool* moved) {
  if (moved != nullptr) *moved = false;
  if (form == nullptr) return false;
  const QRect current = FormPlacement(form);
  int64_t left = store.ReadInteger(prefix + "Left", current.x());
  int64_t top = store.ReadInteger(prefix + "Top", current.y());
  const bool sizeable = HasSizeableBorder(form);
  int32_t width = current.width();
  int32_t height = current.height();
  if (sizeable) {
    width = store.ReadInteger(prefix + "Width", width);
    height = store.ReadInteger(prefix + "Height", height);
  }

  const QRect area = DesktopWorkArea(form);
  if (rules.FitToWorkArea) {
    const bool fitted = FitFormToWorkArea(form, left, top, width, height, sizeable, area, placed);
    if (moved != nullptr) *moved = fitted;
  } else {
    if (!area.isEmpty()) {
      // Keep part of the title bar on the work area, so that a layout saved on a larger screen
      // never puts the window out of reach.
      const QSize button = TitleBarButtonSize();
      const int64_t marginX = int64_t{rules.MarginButtons} * button.width() + rules.MarginPixels;
      const int64_t marginY = int64_t{rules.MarginButtons} * button.height() + rules.MarginPixels;
      left = Clamp(left, area.x(), int64_t{area.x()} + area.width() - marginX);
      top = Clamp(top, area.y(), int64_t{area.y()} + area.height() - marginY);
    }
    form->move(static_cast<int>(left), static_cast<int>(top));
    if (sizeable && rules.WorkAreaSize) {
      // A stored size beyond the work area is damaged data; do not make the window system
      // allocate it.
      if (!area.isEmpty()) {
        width = std::min(width, area.width());
        height = std::min(height, area.height());
      }
      if (width > 0 && height > 0) form->resize(width, height);
    } else if (sizeable && (width >= 0 || height >= 0)) {
      const QSize limit = MaximumWindowSize(form, area);
      const int w = width >= 0 ? std::min(width, limit.width() > 0 ? limit.width() : width) : form->width();
      const int h = height >= 0 ? std::min(height, limit.height() > 0 ? limit.height() : height) : form->height();
      form->resize(w, h);
    }
  }

  const bool wasVisible = form->isVisible();
  form->hide();
  const bool visible = store.ReadInteger(prefix + "Visible", wasVisible ? 1 : 0) != 0;

  const int32_t state = store.ReadInteger(prefix + "State", FormStateNumber(form));
  form->setWindowState(StateFlags(state, form->windowState()));
  if (rules.Caption) {
    const std::string caption = store.ReadString(prefix + "Caption", form->windowTitle().toStdString());
    form->setWindowTitle(QString::fromStdString(caption));
  }
  return visible;
}

int32_t FormStateNumber(const QWidget* form) {
  const Qt::WindowStates state = form->windowState();
  if (state & Qt::WindowMinimized) return 1;
  if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) return 2;
  return 0;
}

QRect FormPlacement(const QWidget* form) {
  const QPoint frameOffset = form->geometry().topLeft() - form->pos();
  if (form->isWindow() && (form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
    const QRect normal = form->normalGeometry();
    if (normal.isValid()) return {normal.topLeft() - frameOffset, normal.size()};
  }
  return {form->pos(), form->size()};
}

bool HasSizeableBorder(const QWidget* form) {
  if (form == nullptr) return false;
  if (form->property("cvFixedBorder").toBool()) return false;
  if (form->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint)) return false;
  return form->minimumSize() != form->maximumSize();
}

QSize TitleBarButtonSize() {
  if (Overrides().TitleBarButton.isValid()) return Overrides().TitleBarButton;
  int width = 0;
  int height = 0;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    const QStyle* style = QApplication::style();
    width = style->pixelMetric(QStyle::PM_TitleBarButtonSize);
    height = style->pixelMetric(QStyle::PM_TitleBarHeight);
  }
  // Title-bar buttons are square where a style gives only one of the two.
  if (width <= 0) width = height;
  if (height <= 0) height = width;
  return {std::max(width, 1), std::max(height, 1)};
}

void SetTitleBarButtonSizeOverride(QSize size) { Overrides().TitleBarButton = size; }

QRect DesktopWorkArea(const QWidget* form) {
  if (!Overrides().WorkArea.isNull()) return Overrides().WorkArea;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
  const QScreen* screen = form != nullptr ? form->screen() : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

void SetWorkAreaOverride(QRect area) { Overrides().WorkArea = area; }

void SaveFormToRegistry(QWidget* form, const std::string& subKey, const std::string& prefix) {
  TRegistryStore store(subKey);
  SaveFormLayout(store, form, prefix, {});
}

bool RestoreFormFromRegistry(QWidget* form, const std::string& subKey, const std::string& prefix) {
  TRegistryStore store(subKey);
  return RestoreFormLayout(store, form, prefix, {});
}

void SaveFormToInifile(QSettings& ini, QWidget* form, const std::string& section, const std::string& prefix) {
  TIniStore store(ini, section);
  SaveFormLayout(store, form, prefix, {});
}

bool RestoreFormFromInifile(QSettings& ini, QWidget* form, const std::string& section, const std::string& prefix) {
  TIniStore store(ini, section);
  TLayoutRules rules;
  rules.MarginButtons = 2;
  rules.MarginPixels = 0;
  return RestoreFormLayout(store, form, prefix, rules);
}

}  // namespace Utils
