// The desktop's view of the program: the desktop entry that starts cv32 with a project or
// template file, and the shared-mime-info package that names the three file types. The
// per-user installation (install.h) writes them below $XDG_DATA_HOME; the installed tree
// carries the same texts below <prefix>/share, written by the build tool cvdesktopfiles.
//
// Plain C++, no toolkit; every function is pure and thread-safe.
#pragma once

#include <string>

namespace Install {

// MIME types of configuration (.cvc), template (.cvt) and history-list (.hst) files.
inline constexpr const char* kConfigMimeType = "application/x-corvane-config";
inline constexpr const char* kTemplateMimeType = "application/x-corvane-template";
inline constexpr const char* kHistoryMimeType = "application/x-corvane-history";

// The file names of the desktop entry (below "applications"), of the MIME package (below
// "mime/packages") and the icon name the installed entry uses (an icon-theme name, installed
// as icons/hicolor/scalable/apps/<name>.svg).
inline constexpr const char* kDesktopFileName = "se.trelso.Corvane.desktop";
inline constexpr const char* kMimePackageName = "se.trelso.Corvane.xml";
inline constexpr const char* kIconName = "se.trelso.Corvane";

// The text of the desktop entry that starts `programPath` with one file (it opens the
// configuration and template types), with the path quoted and escaped as desktop entries
// require. An "Icon" key only when `iconName` is not empty.
std::string DesktopEntryText(const std::string& programPath, const std::string& iconName = {});
// The text of the shared-mime-info package for the three file types.
std::string MimePackageText();

// The D-Bus activation file of the automation service (below "dbus-1/services").
inline constexpr const char* kServiceFileName = "se.trelso.Corvane.service";
// The activation file that starts "<programPath> -AUTOMATION": the path single-quoted when it
// holds anything but letters, digits and "/._-+,:@%=" (the bus splits the line as a shell
// would), and every backslash of that doubled (the bus first reads the line with the escapes
// of a desktop entry). False for a path with a control character, which no activation file
// can hold.
bool ServiceFileText(const std::string& programPath, std::string& text);

}  // namespace Install
