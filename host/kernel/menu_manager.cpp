/*
 * Keeps the plug-in part of the View and Window menus in step with the registered classes and the
 * listed windows. SetViewMenu and SetWindowMenu connect each menu's aboutToShow to UpdateViewMenu
 * or UpdateWindowMenu. Those rebuild the window entries every time, and rebuild the class entries
 * only when PluginClassGeneration has changed. Every object the manager adds is held through a
 * QPointer, so clearing deletes only its own actions and skips ones already destroyed with their
 * menu. Windows come from ProjectManager when there is one, else from the owner form's direct
 * TPluginWindow children, minus dialogs and pwoNoMenuEntry windows.
 */
#include "host/kernel/menu_manager.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

#include "host/kernel/plugin_window.h"
#include "host/kernel/project_manager.h"
#include "host/kernel/window_classes.h"
#include "host/kernel/window_helpers.h"

namespace {

TMenuManager gMenuManager;

// A menu text shows "&" only when doubled.
QString MenuText(const std::string& text) {
  // Doubling keeps "&" literal: "A&B" becomes "A&&B", which Qt shows as "A&B" instead of
  // underlining B as a shortcut.
  return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString WindowText(TPluginWindow* window) {
  QString title = window->windowTitle();
  // An untitled window is listed by its class name, so no entry has empty text.
  if (title.isEmpty()) title = QString::fromStdString(window->ClassName());
  return title.replace(QLatin1Char('&'), QLatin1String("&&"));
}


bool Listed(TPluginWindow* window) {
  const TPluginWindowOptions options = window->GetOptions();
  return !options.Contains(pwoDialog) && !options.Contains(pwoNoMenuEntry);
}


void DeleteAll(std::vector<QPointer<QObject>>& objects) {
  // A QPointer whose object is already gone yields null, and deleting null does nothing, so
  // objects freed with their menu are skipped.
  for (const QPointer<QObject>& object : objects) delete object.data();
  objects.clear();
}

}  // namespace

TMenuManager* const MenuManager = &gMenuManager;

TMenuManager::TMenuManager() = default;

TMenuManager::~TMenuManager() = default;

void TMenuManager::SetOwner(QWidget* owner) { FOwner = owner; }

QWidget* TMenuManager::Owner() const { return FOwner.data(); }

void TMenuManager::SetViewMenu(QMenu* menu) {
  // Without this return, assigning the same menu again would delete its entries and connect
  // aboutToShow a second time.
  if (menu == FViewMenu.data()) return;
  ClearViewMenu();
  // Drops every aboutToShow connection of the previous menu, so it no longer triggers updates
  // here.
  if (FViewMenu) QObject::disconnect(FViewMenu.data(), &QMenu::aboutToShow, nullptr, nullptr);
  FViewMenu = menu;
  // The menu is the connection's context, so the connection ends when the menu is destroyed.
  if (menu != nullptr) QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { UpdateViewMenu(); });
}

QMenu* TMenuManager::ViewMenu() const { return FViewMenu.data(); }

void TMenuManager::SetWindowMenu(QMenu* menu) {
  if (menu == FWindowMenu.data()) return;
  ClearWindowMenu();
  if (FWindowMenu) QObject::disconnect(FWindowMenu.data(), &QMenu::aboutToShow, nullptr, nullptr);
  FWindowMenu = menu;
  if (menu != nullptr) QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { UpdateWindowMenu(); });
}

QMenu* TMenuManager::WindowMenu() const { return FWindowMenu.data(); }

void TMenuManager::SetMainMenu(QMenuBar* mainMenu) { FMainMenu = mainMenu; }

QMenuBar* TMenuManager::MainMenu() const { return FMainMenu.data(); }

void TMenuManager::BuildMenus(Cv_tree::TRegistryTree&, const std::string&) {
  ClearMenus();
  UpdateViewMenu();
  UpdateWindowMenu();
}

void TMenuManager::ClearMenus() {
  ClearViewMenu();
  ClearWindowMenu();
}

std::vector<TPluginWindow*> TMenuManager::ListedWindows() const {
  std::vector<TPluginWindow*> windows;
  if (ProjectManager != nullptr)
    windows = ProjectManager->Windows();
  else if (FOwner)
    for (TPluginWindow* window : FOwner->findChildren<TPluginWindow*>(QString(), Qt::FindDirectChildrenOnly))
      windows.push_back(window);
  std::erase_if(windows, [](TPluginWindow* window) { return !Listed(window); });
  return windows;
}

void TMenuManager::ClearViewMenu() {
  for (const TWindowEntry& entry : FViewEntries) delete entry.Action.data();
  FViewEntries.clear();
  delete FWindowSeparator.data();
  DeleteAll(FClassActions);
  // A false flag makes the next UpdateViewMenu rebuild the class part.
  FClassesBuilt = false;
}

void TMenuManager::ClearWindowMenu() {
  for (const TWindowEntry& entry : FWindowEntries) delete entry.Action.data();
  FWindowEntries.clear();
}

void TMenuManager::BuildClassEntries() {
  DeleteAll(FClassActions);
  FClassGeneration = PluginClassGeneration();
  FClassesBuilt = true;
  const std::vector<const TPluginWindowClass*> classes = RegisteredPluginClasses();
  // With no classes nothing is added, not even the separator; the flag stays set, so nothing is
  // retried until the generation changes.
  if (classes.empty()) return;

  // Never null here: only UpdateViewMenu calls this, after its own null check.
  QMenu* view = FViewMenu.data();
  FClassActions.push_back(view->addSeparator());
  // Packages in the order their first class was registered.
  std::vector<std::string> packages;
  // Example: classes A in p1, B in p2 and C in p1 give packages p1, p2; p1's submenu holds A then
  // C.
  for (const TPluginWindowClass* windowClass : classes)
    if (std::find(packages.begin(), packages.end(), windowClass->PackageName()) == packages.end())
      packages.push_back(windowClass->PackageName());

  for (const std::string& package : packages) {
    QMenu* target = view;
    if (!package.empty()) {
      auto* submenu = new QMenu(MenuText(PackageBaseName(package)), view);
      submenu->setAccessibleName(submenu->title());
      QAction* submenuAction = view->addMenu(submenu);
      submenuAction->setObjectName(QString::fromStdString("ViewMenu_" + PackageBaseName(package)));
      // Deleting the submenu also removes its action from the View menu.
      FClassActions.push_back(submenu);
      target = submenu;
    }
    for (const TPluginWindowClass* windowClass : classes) {
      if (windowClass->PackageName() != package) continue;
      QAction* action = target->addAction(MenuText(windowClass->Caption()));
      action->setObjectName(QString::fromStdString("ViewMenu_" + windowClass->ClassName()));
      const std::string className = windowClass->ClassName();
      QObject::connect(action, &QAction::triggered, action, [this, className] { AddWindowOfClass(className); });
      // Actions inside a submenu go with the submenu when it is deleted, so only actions placed
      // directly in the View menu are tracked.
      if (target == view) FClassActions.push_back(action);
    }
  }
}

void TMenuManager::UpdateViewMenu() {
  QMenu* view = FViewMenu.data();
  if (view == nullptr) return;
  for (const TWindowEntry& entry : FViewEntries) delete entry.Action.data();
  FViewEntries.clear();
  // Removing the separator before the class part may be rebuilt keeps the order: class entries,
  // then separator, then window entries.
  delete FWindowSeparator.data();
  if (!FClassesBuilt || FClassGeneration != PluginClassGeneration()) BuildClassEntries();

  const std::vector<TPluginWindow*> windows = ListedWindows();
  // No listed windows means no separator either.
  if (windows.empty()) return;
  FWindowSeparator = view->addSeparator();
  for (TPluginWindow* window : windows) {
    QAction* action = view->addAction(WindowText(window));
    action->setCheckable(true);
    action->setChecked(window->GetVisible());
    // The QPointer makes a trigger after the window has gone do nothing.
    QPointer<TPluginWindow> target(window);
    QObject::connect(action, &QAction::triggered, action, [target](bool checked) {
      if (target.isNull()) return;
      if (checked)
        BringToFront(target.data());
      else
        target->hide();
    });
    FViewEntries.push_back({target, action});
  }
}

void TMenuManager::UpdateWindowMenu() {
  QMenu* menu = FWindowMenu.data();
  ClearWindowMenu();
  if (menu == nullptr) return;
  for (TPluginWindow* window : ListedWindows()) {
    // The Window menu lists only shown windows; hidden ones appear only in the View menu.
    if (!window->GetVisible()) continue;
    QAction* action = menu->addAction(WindowText(window));
    QPointer<TPluginWindow> target(window);
    QObject::connect(action, &QAction::triggered, action, [target] {
      if (!target.isNull()) BringToFront(target.data());
    });
    FWindowEntries.push_back({target, action});
  }
}

void TMenuManager::RemoveEntry(std::vector<TWindowEntry>& entries, TPluginWindow* window) {
  // Matched by address: the window may be in its destructor, when its QPointer is still set.
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // Compares the raw address because the QPointer may still be set while the window is in its
    // destructor.
    if (it->Window.data() != window) continue;
    delete it->Action.data();
    // Returns right after erasing, since the iterator is then invalid; only the first match is
    // removed.
    entries.erase(it);
    return;
  }
}

void TMenuManager::RemoveFromViewMenu(TPluginWindow* window) {
  RemoveEntry(FViewEntries, window);
  // When the last window entry goes, so does the separator, which would otherwise trail the class
  // entries.
  if (FViewEntries.empty()) delete FWindowSeparator.data();
}

void TMenuManager::RemoveFromWindowMenu(TPluginWindow* window) { RemoveEntry(FWindowEntries, window); }

TPluginWindow* TMenuManager::AddWindowOfClass(const std::string& className) {
  // With a project manager its AddWindow decides everything, including single-instance and wiring.
  if (ProjectManager != nullptr) return ProjectManager->AddWindow(className);
  const TPluginWindowClass* windowClass = FindPluginClass(className);
  if (windowClass == nullptr) return nullptr;
  if (FOwner) {
    // Only direct children of the owner are searched for an existing single-instance window.
    for (TPluginWindow* window : FOwner->findChildren<TPluginWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (window->ClassName() == className && window->GetOptions().Contains(pwoSingleInstance)) {
        BringToFront(window);
        return window;
      }
    }
  }
  TPluginWindow* window = windowClass->CreateWindow(FOwner.data());
  if (window == nullptr) return nullptr;
  window->MergeMenu(FMainMenu.data());
  window->Setup();
  window->Start();
  // A window added during a run joins it after Start.
  if (FRunning) window->ExecuteVerb(kVerbStartRun);
  BringToFront(window);
  return window;
}
