// The registry of window classes by name.
//
// Two kinds of classes live here under one name space (names compared without regard to ASCII
// case, as class look-ups by name always were):
//
//  * plug-in window classes (TPluginWindowClass), registered with
//    TPluginWindow::PluginRegisterClass; the View menu offers them and projects store windows
//    by their name;
//  * plain form classes, registered with RegisterFormClass: windows the shell creates by name
//    without knowing their package, such as "TSplashForm" and "TAboutBox" (the splash module)
//    and "TSetupForm" (some plug-in).
//
// CreateFormByName creates either kind. A registered name stays registered until it is
// unregistered or registered again (the newer class replaces the older one). A package must
// unregister its classes before it is unloaded, since the registry calls its factories.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/kernel/core/guid.h"
#include "host/kernel/cv32krnl_export.h"
#include "util/Sysutils.h"

class QWidget;
class TPluginWindow;

// A plug-in window class: its name, how to create a window of it, and — in the registry's copy —
// the package and plug-in it was registered for. A plug-in defines one object per class, e.g.
//
//   const TPluginWindowClass TMCPicMainWindowClass =
//       TPluginWindowClass::Of<TMCPicMainWindow>("TMCPicMainWindow", "Board Link");
//
// and hands its address to ICVMainProgram::RegisterWindowClass.
class CV32KRNL_EXPORT TPluginWindowClass {
public:
  // Creates a window owned by `owner`; may throw.
  using TFactory = std::function<TPluginWindow*(QWidget* owner)>;

  // `caption` is the text of the class's View-menu entry; empty means the class name.
  TPluginWindowClass(std::string className, TFactory factory, std::string caption = {});

  // A class whose factory is `new T(owner)`.
  template <class T>
  static TPluginWindowClass Of(std::string className, std::string caption = {}) {
    return TPluginWindowClass(
        std::move(className), [](QWidget* owner) -> TPluginWindow* { return new T(owner); }, std::move(caption));
  }

  const std::string& ClassName() const noexcept { return FClassName; }
  // The View-menu caption: the one given, else the class name.
  const std::string& Caption() const noexcept { return FCaption.empty() ? FClassName : FCaption; }
  bool HasFactory() const noexcept { return static_cast<bool>(FFactory); }

  // Set in the registry's copy by PluginRegisterClass; empty/null in a plug-in's own object.
  const std::string& PackageName() const noexcept { return FPackageName; }
  const GUID& PluginGUID() const noexcept { return FPluginGuid; }
  // The help keyword (TPluginWindow::GetPluginClassPath).
  std::string HelpPath() const;

  // Creates a window owned by `owner` and records this class in it (TPluginWindow::ClassName,
  // PluginGUID, PackageName). Null when the class has no factory or the factory gives none;
  // passes on what the factory throws. The window is not shown.
  TPluginWindow* CreateWindow(QWidget* owner) const;

private:
  friend class TPluginWindow;
  std::string FClassName;
  TFactory FFactory;
  std::string FCaption;
  std::string FPackageName;
  GUID FPluginGuid;
};

// The registry's copy of the plug-in class `className`, or null. The pointer stays valid until
// that name is unregistered or registered again.
CV32KRNL_EXPORT const TPluginWindowClass* FindPluginClass(std::string_view className);
// Every registered plug-in class, in registration order.
CV32KRNL_EXPORT std::vector<const TPluginWindowClass*> RegisteredPluginClasses();
// Removes a plug-in class; false when none has that name. Windows of the class stay open.
CV32KRNL_EXPORT bool PluginUnregisterClass(std::string_view className);
// Removes every plug-in class registered for `pluginGuid`; answers how many.
CV32KRNL_EXPORT int PluginUnregisterClasses(const GUID& pluginGuid);
// A number that changes whenever a plug-in class is registered or removed (the menu manager
// rebuilds its class menus when it has changed).
CV32KRNL_EXPORT uint64_t PluginClassGeneration() noexcept;

// Creates a plain form owned by `owner`; may throw.
using TFormFactory = std::function<QWidget*(QWidget* owner)>;

// Registers a plain form class under `className`, replacing any class (of either kind) of that
// name. False (nothing registered) for an empty name or a null factory.
CV32KRNL_EXPORT bool RegisterFormClass(const std::string& className, TFormFactory factory);
// Removes a plain form class; false when there is no form class of that name.
CV32KRNL_EXPORT bool UnregisterFormClass(std::string_view className);
// True when a class of either kind is registered under the name.
CV32KRNL_EXPORT bool IsClassRegistered(std::string_view className);

// Raised by GetFormByName for a name nobody registered; the message is
// "Class <name> not found".
class CV32KRNL_EXPORT EClassNotFound : public Exception {
public:
  using Exception::Exception;
  ~EClassNotFound() override;
};

// Creates a form of the class registered under `className` (a plain form or a plug-in window),
// owned by `owner`, not shown. Null when no such class is registered or its factory gives none;
// passes on what the factory throws.
CV32KRNL_EXPORT QWidget* CreateFormByName(std::string_view className, QWidget* owner);
// The same, but a name nobody registered raises EClassNotFound (the shell's splash screen
// relies on that).
CV32KRNL_EXPORT QWidget* GetFormByName(std::string_view className, QWidget* owner);
