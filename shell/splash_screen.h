// The splash screen of start-up: the splash module (a plug-in package, "wsplash.bpl" in the
// program directory unless the machine-wide value "Modules\Splash" names another) supplies
// the form class "TSplashForm" and the export "UpdateSplashText". Lives from the start of
// main window creation until the modules are loaded. User-interface thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

namespace Shell {

inline constexpr const char* kSplashSection = "Modules";
inline constexpr const char* kSplashValue = "Splash";
inline constexpr const char* kDefaultSplashModule = "$E/wsplash.bpl";
inline constexpr const char* kSplashFormClass = "TSplashForm";
inline constexpr const char* kSplashMinTimeValue = "SplashMinTime";

class TSplashScreen {
public:
  // Loads the splash module named by the settings; a module that cannot be loaded is
  // ignored (there is then no splash at all). The module stays loaded for the rest of the
  // process: it also supplies the About box.
  TSplashScreen();
  // Hides and releases the form.
  ~TSplashScreen();
  TSplashScreen(const TSplashScreen&) = delete;
  TSplashScreen& operator=(const TSplashScreen&) = delete;

  // The module file that was tried, macros expanded.
  const std::string& ModuleFile() const { return FModuleFile; }
  bool ModuleLoaded() const { return FHandle != nullptr; }
  // Creates the form of the class "TSplashForm" and shows it (modeless). Without a loaded
  // module does nothing. Throws EClassNotFound when the module did not register the class.
  void Show();
  // Passes the text to the module's "UpdateSplashText" (when it has one) and lets pending
  // events run so that it appears.
  void SetText(const std::string& text);
  // Hides and releases the form.
  void Hide();
  QWidget* Form() const { return FForm; }

private:
  using TUpdateSplashText = void (*)(const char*);
  std::string FModuleFile;
  void* FHandle = nullptr;
  TUpdateSplashText FUpdateSplashText = nullptr;
  QPointer<QWidget> FForm;
};

// How long start-up still keeps the splash up: the rest of `minTimeMs` after `elapsedMs`, 0
// when none is left or the minimum time is not positive.
uint32_t SplashRemainingTime(int32_t minTimeMs, uint32_t elapsedMs) noexcept;

}  // namespace Shell
