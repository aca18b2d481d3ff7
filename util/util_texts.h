// The texts of the utility package a user sees, in one place: message boxes and file dialogs,
// the help window, and the messages of its errors. Toolkit-free. "%s" stands for the value a
// text names.
#pragma once

namespace UtilTexts {

// Message boxes without a caption of their own, by type (mtWarning, mtError, mtInformation,
// mtConfirmation), and the Help button.
inline constexpr const char* kWarningCaption = "Warning";
inline constexpr const char* kErrorCaption = "Error";
inline constexpr const char* kInformationCaption = "Information";
inline constexpr const char* kConfirmCaption = "Confirm";
inline constexpr const char* kHelpButton = "&Help";
inline constexpr const char* kNotImplemented = "This function is not implemented yet.";
inline constexpr const char* kInternalError = "Internal error";
inline constexpr const char* kDebugCaption = "Debug Message";

// File dialogs without a caption of their own, and the open dialog's check box.
inline constexpr const char* kOpenCaption = "Open";
inline constexpr const char* kSaveAsCaption = "Save As";
inline constexpr const char* kOpenReadOnly = "Open as &read-only";

// The help window and the help system.
inline constexpr const char* kHelpWindowTitle = "Corvane Help";
inline constexpr const char* kHelpContentsTab = "&Contents";
inline constexpr const char* kHelpIndexTab = "&Index";
inline constexpr const char* kHelpIndexPrompt = "Type in the keyword to find:";
inline constexpr const char* kHelpDisplay = "&Display";
inline constexpr const char* kHelpBack = "&Back";
inline constexpr const char* kHelpForward = "&Forward";
inline constexpr const char* kHelpHome = "&Home";
inline constexpr const char* kTopicNotFound = "Topic \"%s\" not found.";

// The list boxes' clipboard copy, in place of an item that does not fit.
inline constexpr const char* kOutOfSpace = "Sorry, I've run out of space!";

}  // namespace UtilTexts
