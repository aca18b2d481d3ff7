/*
 * Keeps one process-wide list of named class entries, each either a plug-in window class (a copy
 * the registry owns, plus the address of the object the plug-in passed in) or a plain form
 * factory, looked up by name without regard to ASCII case. Registering either kind first removes
 * any entry of that name, so each name has at most one entry, and the newest goes last. Generation
 * rises whenever a plug-in entry is added or removed, including when a form registration replaces
 * one. Before calling a factory, the code copies it and the class data, because a factory may
 * change the registry and free the entry it came from.
 */
#include "host/kernel/window_classes.h"

#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>

#include "host/kernel/core/kernel_texts.h"
#include "host/kernel/plugin_window.h"
#include "host/kernel/window_helpers.h"

namespace {

// The four-iterator std::equal answers false when the lengths differ. Only A–Z are folded, so
// "TAboutBox" matches "taboutbox", but bytes outside ASCII must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// One registered name: either a plug-in class (the registry's copy, plus the address of the
// object the plug-in registered, so that GetPluginClassPath accepts either) or a plain form.
struct TClassEntry {
  // The key SameName compares; for a plug-in entry it is the class name at registration.
  std::string Name;
  std::unique_ptr<TPluginWindowClass> PluginClass;
  // Used only as an address to compare in GetPluginClassPath; it is never dereferenced here.
  const TPluginWindowClass* Source = nullptr;
  // Set only for plain forms; a plug-in entry leaves it empty and uses PluginClass.
  TFormFactory Form;
};

struct TClassRegistry {
  // Entries live behind pointers so that the addresses handed out stay put while others come
  // and go.
  std::vector<std::unique_ptr<TClassEntry>> Entries;
  // Only compared for change, so bumping it twice in one registration does no harm.
  uint64_t Generation = 0;

  std::vector<std::unique_ptr<TClassEntry>>::iterator Find(std::string_view name) {
    return std::find_if(Entries.begin(), Entries.end(),
                        [name](const std::unique_ptr<TClassEntry>& e) { return SameName(e->Name, name); });
  }
  // Removes only the first match; since every registration removes the old entry first, there is
  // never a second.
  void Remove(std::string_view name) {
    auto it = Find(name);
    if (it == Entries.end()) return;
    if ((*it)->PluginClass) ++Generation;
    Entries.erase(it);
  }
};

TClassRegistry& Registry() {
  static TClassRegistry registry;
  return registry;
}


}  // namespace

// Both slash kinds end the folder part. The test dot > 0 keeps a name that starts with its only
// dot whole, so ".bpl" stays ".bpl".
std::string PackageBaseName(const std::string& package) {
  std::string name = package;
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// ---- TPluginWindowClass ---------------------------------------------------------------------

TPluginWindowClass::TPluginWindowClass(std::string className, TFactory factory, std::string caption)
    : FClassName(std::move(className)), FFactory(std::move(factory)), FCaption(std::move(caption)) {}

// A class object whose package name is empty, such as a plug-in's own object, answers its bare
// class name.
std::string TPluginWindowClass::HelpPath() const {
  const std::string package = PackageBaseName(FPackageName);
  return package.empty() ? FClassName : package + "/" + FClassName;
}

TPluginWindow* TPluginWindowClass::CreateWindow(QWidget* owner) const {
  if (!FFactory) return nullptr;
  // Copies first: a factory may register or unregister classes, which can free this object.
  const TFactory factory = FFactory;
  std::string className = FClassName;
  const GUID pluginGuid = FPluginGuid;
  std::string packageName = FPackageName;
  TPluginWindow* window = factory(owner);
  // A null window is returned without recording any class data in it.
  if (window == nullptr) return nullptr;
  window->FClassName = std::move(className);
  window->FPluginGuid = pluginGuid;
  window->FPackageName = std::move(packageName);
  return window;
}

// ---- Plug-in classes ------------------------------------------------------------------------

bool TPluginWindow::PluginRegisterClass(const std::string& packageName, const GUID& pluginGuid,
                                        const TPluginWindowClass* windowClass) {
  // Rejects a null class, an empty name or a missing factory before touching the registry.
  if (windowClass == nullptr || windowClass->ClassName().empty() || !windowClass->HasFactory()) return false;
  auto entry = std::make_unique<TClassEntry>();
  entry->Name = windowClass->ClassName();
  // The copy gets the package name and GUID; the plug-in's own object keeps them empty.
  entry->PluginClass = std::make_unique<TPluginWindowClass>(*windowClass);
  entry->PluginClass->FPackageName = packageName;
  entry->PluginClass->FPluginGuid = pluginGuid;
  entry->Source = windowClass;
  TClassRegistry& registry = Registry();
  registry.Remove(entry->Name);
  registry.Entries.push_back(std::move(entry));
  ++registry.Generation;
  return true;
}

// Tries an address match against either the registry copy or the plug-in's own object, then a
// match by name, and otherwise answers the bare class name.
std::string TPluginWindow::GetPluginClassPath(const TPluginWindowClass* windowClass) {
  if (windowClass == nullptr) return {};
  for (const auto& entry : Registry().Entries) {
    if (entry->PluginClass && (entry->PluginClass.get() == windowClass || entry->Source == windowClass))
      return entry->PluginClass->HelpPath();
  }
  if (const TPluginWindowClass* registered = FindPluginClass(windowClass->ClassName())) return registered->HelpPath();
  return windowClass->ClassName();
}

// A name registered as a plain form answers null here.
const TPluginWindowClass* FindPluginClass(std::string_view className) {
  TClassRegistry& registry = Registry();
  auto it = registry.Find(className);
  return it == registry.Entries.end() ? nullptr : (*it)->PluginClass.get();
}

std::vector<const TPluginWindowClass*> RegisteredPluginClasses() {
  std::vector<const TPluginWindowClass*> classes;
  for (const auto& entry : Registry().Entries)
    if (entry->PluginClass) classes.push_back(entry->PluginClass.get());
  return classes;
}

// Checks the kind first, so a plain form of that name is never removed by this call.
bool PluginUnregisterClass(std::string_view className) {
  if (FindPluginClass(className) == nullptr) return false;
  Registry().Remove(className);
  return true;
}

int PluginUnregisterClasses(const GUID& pluginGuid) {
  TClassRegistry& registry = Registry();
  // std::erase_if answers how many entries it removed.
  const auto removed = std::erase_if(registry.Entries, [&pluginGuid](const std::unique_ptr<TClassEntry>& e) {
    return e->PluginClass && e->PluginClass->PluginGUID() == pluginGuid;
  });
  if (removed > 0) ++registry.Generation;
  return static_cast<int>(removed);
}

uint64_t PluginClassGeneration() noexcept { return Registry().Generation; }

// ---- Plain forms ----------------------------------------------------------------------------

EClassNotFound::~EClassNotFound() = default;

bool RegisterFormClass(const std::string& className, TFormFactory factory) {
  if (className.empty() || !factory) return false;
  auto entry = std::make_unique<TClassEntry>();
  entry->Name = className;
  entry->Form = std::move(factory);
  TClassRegistry& registry = Registry();
  registry.Remove(className);
  registry.Entries.push_back(std::move(entry));
  return true;
}

// Refuses plug-in entries, which leave only through the plug-in unregister calls.
bool UnregisterFormClass(std::string_view className) {
  TClassRegistry& registry = Registry();
  auto it = registry.Find(className);
  if (it == registry.Entries.end() || (*it)->PluginClass) return false;
  registry.Entries.erase(it);
  return true;
}

bool IsClassRegistered(std::string_view className) {
  TClassRegistry& registry = Registry();
  return registry.Find(className) != registry.Entries.end();
}

QWidget* CreateFormByName(std::string_view className, QWidget* owner) {
  TClassRegistry& registry = Registry();
  auto it = registry.Find(className);
  if (it == registry.Entries.end()) return nullptr;
  TClassEntry& entry = **it;
  // Goes through CreateWindow so the new window records its class, GUID and package.
  if (entry.PluginClass) return entry.PluginClass->CreateWindow(owner);
  // A copy: the factory may register or unregister classes, which can free the entry.
  const TFormFactory factory = entry.Form;
  return factory(owner);
}

QWidget* GetFormByName(std::string_view className, QWidget* owner) {
  // Only an unregistered name throws; a factory that answers null still gives null.
  if (!IsClassRegistered(className)) throw EClassNotFound(KernelTexts::Format(KernelTexts::kClassNotFound, std::string(className)));
  return CreateFormByName(className, owner);
}

// Expects a non-null window.
void BringToFront(TPluginWindow* window) {
  if (window->isMinimized())
    window->showNormal();
  else
    window->show();
  window->raise();
  window->activateWindow();
}
