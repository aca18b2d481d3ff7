/*
 * Loads the splash module named in the settings once, in the constructor, and keeps its handle and
 * its text export. Show creates the splash form from the class the module registered. SetText
 * passes text through the export and lets pending events run. Hide and the destructor release the
 * form. SplashRemainingTime works out how much of a minimum display time is still left.
 */
#include "shell/splash_screen.h"

#include <dlfcn.h>

#include <QCoreApplication>

#include "host/kernel/window_classes.h"
#include "util/Utils.h"

namespace Shell {

TSplashScreen::TSplashScreen() {
  FModuleFile = Utils::ExpandPath(Utils::GetAppRegistryString(kSplashSection, kSplashValue, kDefaultSplashModule));
  if (FModuleFile.empty()) return;
  FHandle = dlopen(FModuleFile.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (FHandle == nullptr) return;
  // The export is an "extern C" function taking one string; reading it through a void* is
  // how dlsym hands out functions on POSIX.
  void* symbol = dlsym(FHandle, "UpdateSplashText");
  FUpdateSplashText = reinterpret_cast<TUpdateSplashText>(symbol);
}

TSplashScreen::~TSplashScreen() { Hide(); }

void TSplashScreen::Show() {
  if (FHandle == nullptr || FForm) return;
  FForm = GetFormByName(kSplashFormClass, nullptr);
  if (FForm) FForm->show();
}

void TSplashScreen::SetText(const std::string& text) {
  if (FUpdateSplashText != nullptr) FUpdateSplashText(text.c_str());
  QCoreApplication::processEvents();
}

void TSplashScreen::Hide() {
  if (!FForm) return;
  // FForm is cleared before the form is hidden and deleted, so a second Hide, or the destructor
  // after Hide, finds nothing to release.
  QWidget* form = FForm;
  FForm = nullptr;
  form->hide();
  delete form;
}

uint32_t SplashRemainingTime(int32_t minTimeMs, uint32_t elapsedMs) noexcept {
  if (minTimeMs <= 0) return 0;
  // Example: a minimum of 1500 ms with 400 ms elapsed gives 1100; with 2000 ms elapsed it gives 0.
  const auto minTime = static_cast<uint32_t>(minTimeMs);
  return elapsedMs >= minTime ? 0 : minTime - elapsedMs;
}

}  // namespace Shell
