// The C entry points of the splash module wsplash.bpl, looked up with dlsym by the main
// program's splash screen. Loading the module registers the form classes "TSplashForm" and
// "TAboutBox" (host/kernel/window_classes.h); unloading it removes them.
#pragma once

// Name of the export below, for dlsym.
inline constexpr const char* kUpdateSplashTextSymbol = "UpdateSplashText";

// Signature of UpdateSplashText.
using TUpdateSplashTextProc = void (*)(const char* text);

extern "C" {
// Sets the text every splash form shows, now and when created later. A null text counts as
// empty. The caller lets the user interface process pending events so that it appears.
// User-interface thread only.
__attribute__((visibility("default"))) void UpdateSplashText(const char* text);
}
