// The texts of the kernel package a user sees, in one place: its reports and the project
// manager's window. Toolkit-free, so that the core and the Qt part share them.
//
// Patterns with %s are filled by the kernel's own formatting (first %s, then second); patterns
// with %1, %2, %3 are filled with QString::arg by the project manager's window.
#pragma once

#include <string>

namespace KernelTexts {
// MMgrNoSuchPort (NoSuchPortText): without an index, and with "%s" the index.
inline constexpr const char* kNoSuchPort = "There is no such port.";
inline constexpr const char* kNoPortWithIndex = "There is no port with index %s.";
// GetFormByName for a name nobody registered; %s is the name.
inline constexpr const char* kClassNotFound = "Class %s not found";
}  // namespace KernelTexts

namespace ProjectManagerTexts {
inline constexpr const char* kCaption = "Project Manager";
// One line per window that could not be recreated, then kKeptNote.
inline constexpr const char* kUnknownClass = "Window class \"%s\" is not available: no loaded plug-in registers it.";
inline constexpr const char* kCreateFailed = "Window class \"%s\" could not create its window (%s).";
// The reason in kCreateFailed when the factory raised something that is not an exception
// object, and when it gave no window.
inline constexpr const char* kUnknownError = "unknown error";
inline constexpr const char* kNoWindow = "no window";
inline constexpr const char* kKeptNote = "The project keeps the settings of these windows; saving it loses nothing.";
inline constexpr const char* kMissingEntry = "%s (not available)";

// The window's controls.
inline constexpr const char* kWindowTreeName = "Windows";
inline constexpr const char* kWindowColumn = "Window";
inline constexpr const char* kClassColumn = "Class";
inline constexpr const char* kTargetLabel = "Selected out-port &feeds:";
inline constexpr const char* kTargetListName = "Selected out-port feeds";
inline constexpr const char* kConnectBtn = "&Connect";
inline constexpr const char* kDisconnectBtn = "&Disconnect";
inline constexpr const char* kCloseWindowBtn = "Close &Window";
// Nodes of the window tree: %1 port index, %2 port kind; %1 window title, %2 port index.
inline constexpr const char* kOutPortNode = "Out %1 [%2]";
inline constexpr const char* kInPortNode = "In %1 [%2]";
inline constexpr const char* kFeedsNode = "\u2192 %1: In %2";
inline constexpr const char* kFeedsOutsideNode = "\u2192 (outside the project)";
inline constexpr const char* kFedByNode = "\u2190 %1: Out %2";
inline constexpr const char* kFedByOutsideNode = "\u2190 (outside the project)";
// An entry of the target list: %1 window title, %2 in-port index, %3 its kind.
inline constexpr const char* kTargetEntry = "%1: In %2 [%3]";
}  // namespace ProjectManagerTexts

namespace KernelTexts {
// `pattern` with its first %s replaced by `a` and its second by `b`.
inline std::string Format(const char* pattern, const std::string& a, const std::string& b = {}) {
  std::string text = pattern;
  auto pos = text.find("%s");
  if (pos != std::string::npos) {
    text.replace(pos, 2, a);
    pos = text.find("%s", pos + a.size());
    if (pos != std::string::npos) text.replace(pos, 2, b);
  }
  return text;
}
}  // namespace KernelTexts
