// Every text of the main program that a user sees: window captions, control captions,
// questions and messages, the command-line help. Texts are exact, "\r\n" included; those with
// a placeholder are the functions at the end, which only join their arguments in.
//
// Header only, plain C++ (no toolkit): the toolkit-free parts of the shell use it too.
#pragma once

#include <string>
#include <string_view>

namespace Shell {

// ---- Shared captions ---------------------------------------------------------------------

inline constexpr const char* kOK = "OK";
// Captions shared by several dialogs; changing one changes every dialog that uses it.
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kQuit = "Quit";
// In toolkit captions the character after '&' is underlined and serves as the access key, so kHelp
// answers to H while kOK, kCancel and kQuit have no access key.
inline constexpr const char* kHelp = "&Help";

// ---- Main window ---------------------------------------------------------------------------

// The main title unless the machine-wide "Desktop\MainTitle" names another.
inline constexpr const char* kDefaultMainTitle = "Corvane for Windows";
// The main window's title while it is being built.
inline constexpr const char* kMainFormBuildingTitle = "Main Program";
// The splash screen's text while the main window is built, then while the packages load.
inline constexpr const char* kLoadingText = "Loading...";
// kInitializingText follows kLoadingText on the splash screen once the main window is built.
inline constexpr const char* kInitializingText = "Initializing...";
// A complete sentence in parentheses, shown as it is.
inline constexpr const char* kAllocationsNotCounted = "(This build of the program does not count its allocations.)";

// ---- Main window menus ---------------------------------------------------------------------

// A menu or menu item: its component name, its caption and its hint (status bar and tool
// tip; none for most).
struct TMenuText {
  // The component name that MenuText looks up; within kMenuTexts the first entry with a given name
  // is the one returned.
  const char* Name;
  const char* Caption;
  // nullptr where the item has no hint, so a reader of Hint must test it before use.
  const char* Hint;
};

// Entry order does not matter to MenuText, which searches the whole table. Menus and items are
// mixed freely.
inline constexpr TMenuText kMenuTexts[] = {
    {"FileNewAction", "&New...", "Create a new project"},
    {"FileOpenAction", "&Open...", "Open an existing project"},
    {"FileCloseAction", "&Close", "Close the current project"},
    {"FileSaveAction", "&Save...", "Save the current project"},
    {"FileSaveAsAction", "Save &As...", "Save the current project with a new name"},
    {"FileExitAction", "E&xit", nullptr},
    {"RunStartRunning", "Start Run", "Start Running"},
    {"RunStopRunning", "Stop Running", "Stop Running"},
    {"HelpContentsAction", "&Contents", nullptr},
    {"HelpIndexAction", "&Index", nullptr},
    {"HelpHowToUseHelpAction", "How to &Use Help", nullptr},
    {"HelpAboutAction", "&About...", nullptr},
    {"FileSaveAsTemplateItem", "Save As &Template...", nullptr},
    {"ViewProjectManagerItem", "&Project Manager", nullptr},
    {"ViewModuleManagerItem", "&Module Manager", nullptr},
    {"DebugListPackagesItem", "List Packages", nullptr},
    {"DebugMemStatItem", "Mem Stat", nullptr},
    {"DebugMeasurementSetupItem", "Measurement Setup", nullptr},
    {"DebugPurgeWSItem", "Purge WS", nullptr},
    {"DebugFixTemplateItem", "Fix Template", nullptr},
    {"HelpTipItem", "&Tip of the day", nullptr},
    {"FileMenu", "&File", nullptr},
    {"ReopenMenu", "&Reopen", nullptr},
    {"EditMenu", "&Edit", nullptr},
    {"EditCutItem", "Cu&t", "Cut to clipboard"},
    {"EditCopyItem", "&Copy", "Copy to clipboard"},
    {"EditPasteItem", "&Paste", "Paste from clipboard"},
    {"ViewMenu", "&View", nullptr},
    {"WindowMenu", "&Window", nullptr},
    {"DebugMenu", "Debug", nullptr},
    {"HelpMenu", "&Help", nullptr},
    {"InternetMenu", "Inter&net", nullptr},
};

// The entry of kMenuTexts named `name`; a name that is not there does not compile.
consteval const TMenuText& MenuText(std::string_view name) {
  // The search is a linear scan done while compiling, because the function is consteval and every
  // call is a constant expression.
  for (const TMenuText& text : kMenuTexts)
    if (name == text.Name) return text;
  // Reached only when no entry matches. A throw during constant evaluation makes the call
  // ill-formed, so a wrong name fails the build instead of raising anything at run time.
  throw "no such menu text";
}

inline constexpr const char* kToolBarCaption = "Tools";

// ---- Start-up dialogs, tips, text window, About box ------------------------------------

inline constexpr const char* kWelcomeCaption = "Welcome to Corvane !";
// The heading differs from kWelcomeCaption by the space before '!'; both are exact texts and are
// kept apart.
inline constexpr const char* kWelcomeHeading = "Welcome to Corvane!";
inline constexpr const char* kWelcomeQuestion = "What would you like to do?";
inline constexpr const char* kWelcomeChoiceHelp = "Look in the online help";
inline constexpr const char* kWelcomeChoiceReadme = "View important last-minute information about Corvane.";
inline constexpr const char* kWelcomeChoiceStart = "Start using Corvane.";
inline constexpr const char* kWelcomeDontAsk = "Don't ask me again.";
// The run of trailing spaces belongs to the exact text.
inline constexpr const char* kWelcomeBanner =
    "Corvane - set up, watch and drive the CAN controller of your evaluation board from one "
    "window.      ";

inline constexpr const char* kWarningCaption = "Warning!";
// One entry per displayed line; the final empty string adds a blank line after the last sentence.
inline constexpr const char* kWarningLines[] = {
    "If you connect this tool to a real CAN system, you may cause",
    "the system to malfunction or behave in unexpected ways.",
    "Depending on the CAN system, this might mean catastrophic",
    "failures including personal injuries.",
    "",
};
// Captions of the first warning's three choices.
inline constexpr const char* kWarningOK = "OK, I know what I'm doing";
inline constexpr const char* kWarningTellMore = "Tell me more";
inline constexpr const char* kWarningDontShow = "Don't show this warning in the future";

inline constexpr const char* kWarning2Caption = "Remove Warning?";
// The two empty entries give blank lines between the question and the key instructions.
inline constexpr const char* kWarning2Lines[] = {
    "Do you really want to turn this warning off?",
    "",
    "",
    "Press the F7 key to remove the warning,",
    "or any other key to quit the program.",
};

inline constexpr const char* kTipCaption = "Tip of the Day";
inline constexpr const char* kTipTitle = "Did you know...";
// The leading space is part of the text, and '&' makes S the access key.
inline constexpr const char* kTipShowAtStartup = " &Show tips at startup";
inline constexpr const char* kTipNext = "&Next Tip";
inline constexpr const char* kTipPrevious = "&Previous Tip";
// Unlike the shared kOK, this caption has an access key.
inline constexpr const char* kTipOK = "&OK";
// The only text shown when there are no tips.
inline constexpr const char* kNoTips = "There are no tips to show.";

inline constexpr const char* kTextWindowCaption = "A Message From Our Sponsor";
inline constexpr const char* kCopyAll = "Copy All";
inline constexpr const char* kCopySelected = "Copy Selected";

// About box links; "%1" is the address.
inline constexpr const char* kWwwLink = "WWW: %1";
// The "%1" in these two links is filled in by the caller; they are not among the joining functions
// at the end of this header.
inline constexpr const char* kMailLink = "E-Mail: %1";

// ---- New project, templates ------------------------------------------------------------

inline constexpr const char* kNewProjectHeading = "  Create a New Project Using  ";
// One entry per line of the hint box, split mid-sentence where the lines break.
inline constexpr const char* kHintLines[] = {"Tip for", "New Users", "The quickest way to", "start is to use a",
                                             "Template."};
inline constexpr const char* kTemplateChoice = "&Template";
inline constexpr const char* kOpenChoice = "O&pen an Existing Project";
inline constexpr const char* kWizardChoice = "Project &Wizard";
inline constexpr const char* kEmptyChoice = "&Empty Project";
inline constexpr const char* kPreviousChoice = "&Open";
// The parentheses and the '&' are part of the caption.
inline constexpr const char* kNoPreviousChoice = "(&Open previous project)";

inline constexpr const char* kSelectTemplateCaption = "Templates";
inline constexpr const char* kFixupCaption = "Fixup Template";
inline constexpr const char* kFixupIcon = "Icon";
inline constexpr const char* kFixupShortName = "Short Name";
inline constexpr const char* kFixupLongName = "Long Name";
inline constexpr const char* kFixupNoSave = "No Save";

// A template file's list caption and description when it has none.
inline constexpr const char* kTemplateNoName = "(No name)";
// The two fallback texts are shown in place of a missing caption or a missing description.
inline constexpr const char* kTemplateNoDescription = "(No description)";

// ---- Projects ------------------------------------------------------------------------------

inline constexpr const char* kUntitledProject = "project (untitled)";
// Alternating description and pattern separated by '|', giving three filters. It differs from
// kSaveFilter only in letter case, and both are exact.
inline constexpr const char* kOpenFilter =
    "Corvane projects (*.cvc)|*.cvc|Corvane templates (*.cvt)|*.cvt|All files (*.*)|*.*";
inline constexpr const char* kSaveFilter =
    "Corvane Projects (*.cvc)|*.cvc|Corvane Templates (*.cvt)|*.cvt|All files (*.*)|*.*";
// Only the template filter and the catch-all, as in kSaveFilter minus projects.
inline constexpr const char* kTemplateSaveFilter = "Corvane Templates (*.cvt)|*.cvt|All files (*.*)|*.*";
// Reused as the first words of ErrorCreatingBackupText and ErrorRenamingText, so editing either
// one changes those messages too.
inline constexpr const char* kErrorCreatingBackup = "Error creating backup file";
inline constexpr const char* kErrorRenaming = "Error renaming file";

// ---- Program options, module manager, package list ---------------------------------------

inline constexpr const char* kGlobalOptionsCaption = "Program Options";
// The access keys L, C and H of these three options are distinct from one another.
inline constexpr const char* kAutoSaveLayoutCaption = "Autosave &Layout";
inline constexpr const char* kAutoSaveConfigCaption = "Autosave &Configuration";
inline constexpr const char* kKeepHelpOnTopCaption = "Keep &Help on Top";
// The group caption carries no access key; its two choices use D and x.
inline constexpr const char* kNumericBaseCaption = "Default numeric base";
inline constexpr const char* kDecimalCaption = "&Decimal";
inline constexpr const char* kHexadecimalCaption = "He&xadecimal";

inline constexpr const char* kModuleManagerCaption = "Modules";
inline constexpr const char* kModuleManagerSave = "&Save";

inline constexpr const char* kPackListCaption = "Package Information";
inline constexpr const char* kPackContains = "Contains";
inline constexpr const char* kPackRequires = "Requires";
// kPackFileVersion and kPackDescription end in a space because a value is appended directly after
// them.
inline constexpr const char* kPackNoVersion = "No version information";
inline constexpr const char* kPackFileVersion = "File Version: ";
inline constexpr const char* kPackDescription = "Description: ";
inline constexpr const char* kPackDesignOnly = "Design Only";
inline constexpr const char* kPackRunOnly = "Run Only";
// The trailing spaces separate each unit kind from the unit name that follows.
inline constexpr const char* kUnitMain = "Main Unit ";
inline constexpr const char* kUnitPackage = "Package Unit ";
inline constexpr const char* kUnitWeak = "Weak Unit ";

// ---- Errors --------------------------------------------------------------------------------

// Caption of the box ShowUnhandledException shows.
inline constexpr const char* kUnhandledExceptionCaption = "Unhandled Exception";
// Text for an exception with no known class, in place of ExceptionText.
inline constexpr const char* kUnknownException = "An exception of unknown class was raised.";

// ---- Installation --------------------------------------------------------------------------

inline constexpr const char* kInstallQuestion = "This will install Corvane on your computer.";
inline constexpr const char* kUninstallQuestion = "This will remove Corvane's Registry entries.";
inline constexpr const char* kInstallComplete = "Installation complete.";
// One sentence for a history file opened from outside the program.
inline constexpr const char* kHistoryNoOpen =
    "This is a history file for Corvane. You have to open it from within the History Window in Corvane.";
// The names of the three file types, in the file classes and the desktop's MIME package.
inline constexpr const char* kConfigTypeName = "Corvane Configuration";
inline constexpr const char* kTemplateTypeName = "Corvane Template";
inline constexpr const char* kHistoryTypeName = "Corvane History List";
// The support links installation writes, each "caption,address".
inline constexpr const char* kBaseLink = "TRELSO AB on the Web,https://www.trelso.se/";
inline constexpr const char* kProductLink = "Corvane Product Information,https://www.trelso.se/corvane/";
inline constexpr const char* kEMailLink = "Corvane E-Mail Support,https://www.trelso.se/corvane/support/";
// The desktop entry's names.
inline constexpr const char* kDesktopName = "Corvane";
// Besides kDesktopName, the desktop entry takes a generic name and a comment.
inline constexpr const char* kDesktopGenericName = "CAN Bus Tool";
inline constexpr const char* kDesktopComment = "Configure, monitor and test CAN controllers";

// ---- Command line --------------------------------------------------------------------------

inline constexpr const char* kUsageText =
    "Usage: cv32 [switches] [project file]\n"
    "\n"
    "Starts Corvane and opens the project file, if one is given (of several, the last).\n"
    "Switches begin with \"-\" or \"/\"; case does not matter. An argument beginning with \"/\"\n"
    "that names an existing file, or that is no switch below and holds a further \"/\" or ends\n"
    "in .cvc or .cvt, is the project file.\n"
    "\n"
    "  -D                  debug mode: shows the Edit and Debug menus, the Project Manager,\n"
    "                      the Module Manager and Save As Template\n"
    "  -NOSAVE             never offers to save the project when it closes\n"
    "  -INSTALL            writes Corvane's settings, file types and support links, then ends\n"
    "  -UNINSTALL          removes what -INSTALL wrote and the user's settings, then ends\n"
    "                      (of -INSTALL and -UNINSTALL the last one given counts)\n"
    "  -SILENT             installs or uninstalls without messages\n"
    "  -AUTOMATION, -EMBEDDING\n"
    "                      started by or for another program: no start-up dialogs, no tips,\n"
    "                      no project is opened; serves automation calls on the session bus\n"
    "                      (se.trelso.Corvane)\n"
    "  -REGSERVER, -UNREGSERVER\n"
    "                      registers or removes the automation service (its D-Bus activation\n"
    "                      file and registry entries), then ends\n"
    "  -H, -?, -HELP       shows this text and ends; so does any other switch\n";

// ---- Texts with placeholders -------------------------------------------------------------

// A package that failed to load or to initialise, and the question that follows.
inline std::string LoadErrorText(const std::string& file, int code, const std::string& systemText) {
  // Example: file "a.so", code 2 and system text "x" give "Can not load plugin a.so.\r\n(Code 2,
  // x)".
  return "Can not load plugin " + file + ".\r\n(Code " + std::to_string(code) + ", " + systemText + ")";
}
// The trailing "\r\n" together with ContinueQuestion's own gives a blank line: InitErrorText("f")
// passed through ContinueQuestion yields "Can not initialize plugin f.\r\n\r\nContinue?".
inline std::string InitErrorText(const std::string& file) { return "Can not initialize plugin " + file + ".\r\n"; }
inline std::string ContinueQuestion(const std::string& message) { return message + "\r\nContinue?"; }
inline std::string OtherErrorQuestion(const std::string& file, const std::string& errorClass) {
  // The question ends the first line here, and the class name follows on the second line in
  // parentheses.
  return "Can not load plugin " + file + ". Continue?\r\n(" + errorClass + ")";
}
// `guid` in registry form, `version8` eight hexadecimal digits.
inline std::string PluginWrongVersionText(const std::string& guid, const std::string& version8) {
  // "0x" is added here, so version8 must not carry its own prefix.
  return "I am sorry but plugin " + guid + " has wrong version.\r\n(The version is 0x" + version8 + ".)";
}

// A project file that could not be loaded; `quoted` is the file name in double quotes and
// `detail` the tree's own message.
inline std::string CannotOpenFileText(const std::string& quoted) { return "Can't open file " + quoted + "."; }
inline std::string WrongFileVersionText(const std::string& quoted, const std::string& detail) {
  return "File " + quoted + " has wrong version. (" + detail + ")";
}
inline std::string DamagedFileText(const std::string& quoted, const std::string& detail) {
  return "File " + quoted + " is damaged. (" + detail + ")";
}
// The overload without a detail drops the parenthesised part entirely.
inline std::string DamagedFileText(const std::string& quoted) { return "File " + quoted + " is damaged."; }
inline std::string UnreadableFileText(const std::string& quoted) {
  return "I don't understand the contents of " + quoted;
}
inline std::string FailedToOpenProjectText(const std::string& quoted) { return "Failed to open project " + quoted + "."; }
inline std::string SaveChangesText(const std::string& name) { return "Save changes to " + name + "?"; }
// `reason` follows a colon and a space, and no full stop is added.
inline std::string ErrorSavingText(const std::string& quoted, const std::string& reason) {
  return "Error saving " + quoted + ": " + reason;
}
// The steps of writing a project file; `reason` is the system's.
inline std::string ErrorCreatingTemporaryText(const std::string& quotedDir, const std::string& reason) {
  // The ErrorCreating…, ErrorWriting…, ErrorRenaming… and ErrorFlushing… texts share the form "…:
  // reason".
  return "Error creating a temporary file in " + quotedDir + ": " + reason;
}
inline std::string ErrorWritingText(const std::string& quoted, const std::string& reason) {
  return "Error writing " + quoted + ": " + reason;
}
inline std::string ErrorCreatingBackupText(const std::string& quotedBackup, const std::string& reason) {
  return std::string(kErrorCreatingBackup) + " " + quotedBackup + ": " + reason;
}
inline std::string ErrorRenamingText(const std::string& quotedFrom, const std::string& quotedTo,
                                     const std::string& reason) {
  // Example: from "\"a\"", to "\"b\"" and reason "busy" give the kErrorRenaming text, then " \"a\"
  // to \"b\": busy".
  return std::string(kErrorRenaming) + " " + quotedFrom + " to " + quotedTo + ": " + reason;
}
inline std::string ErrorFlushingFolderText(const std::string& quotedDir, const std::string& quotedTarget,
                                           const std::string& reason) {
  // Both the folder and the target arrive already quoted.
  return "Error flushing the folder " + quotedDir + " of " + quotedTarget + ": " + reason;
}

// A tip file that cannot be read; `reason` is the system's.
inline std::string CannotReadTipFileText(const std::string& path, const std::string& reason) {
  // The path is inserted without quotes.
  return "Cannot read the tip file " + path + ": " + reason;
}

// Failures of the installation. `action` is "create", "write a value of" or "delete".
inline std::string RegistryKeyErrorText(const std::string& action, const std::string& key, long code) {
  // The code is printed in decimal. Example: "delete", key K and 5 give "Cannot delete the
  // registry key K (error 5).".
  return "Cannot " + action + " the registry key " + key + " (error " + std::to_string(code) + ").";
}
inline std::string CannotCreateFolderText(const std::string& dir, const std::string& reason) {
  // Unlike the project-file texts, these two quote the path themselves and end with a full stop
  // after `reason`.
  return "Cannot create the folder \"" + dir + "\": " + reason + ".";
}
inline std::string CannotRemoveText(const std::string& path, const std::string& reason) {
  return "Cannot remove \"" + path + "\": " + reason + ".";
}
// Phrased to fill a `reason` slot such as that of CannotCreateFolderText.
inline constexpr const char* kNotAFolder = "it is not a folder";
// A complete sentence, used without any joining.
inline constexpr const char* kNoDesktopFolder = "Cannot find the folder for desktop files: HOME is not set.";

// The automation server.
inline std::string ProgramPathNotActivatableText(const std::string& path) {
  // The path is quoted here, by this function.
  return "The program path \"" + path + "\" holds a control character: no activation file can name it.";
}
// Each of these console texts starts with the program's name and a colon and has no line ending.
inline constexpr const char* kAutomationNameTaken =
    "cv32: another Corvane already serves automation on this session bus (se.trelso.Corvane)";
inline constexpr const char* kAutomationNoBus =
    "cv32: there is no D-Bus session bus, so this Corvane serves no automation calls";
inline constexpr const char* kAutomationNotPublished =
    "cv32: the automation service could not be published on the session bus";
inline constexpr const char* kAutomationBusLost = "cv32: the session bus went away; Corvane closes";
// Replies to automation calls, in complete sentences.
inline constexpr const char* kAutomationBusyDialog =
    "Corvane is waiting for an answer in a dialog; call again once the dialog is closed.";
inline constexpr const char* kAutomationBusyCommand =
    "Corvane is carrying out another command; call again once it has finished.";
inline constexpr const char* kAutomationNotReady = "Corvane's main window is not ready.";
// A single sentence with its cause given in parentheses.
inline constexpr const char* kAutomationCloseRefused =
    "The open project was not closed (the save question was cancelled), so nothing else was opened.";
inline std::string AutomationBadFileNameText(const std::string& name) {
  // The rejected name is shown in double quotes.
  return "\"" + name + "\" cannot be used as a file name.";
}
inline constexpr const char* kAutomationEmptyFileName = "No file name was given.";

// An exception nobody handled: its class name and message.
inline std::string ExceptionText(const std::string& className, const std::string& message) {
  // Example: class "E" and message "m" give "Exception E: m".
  return "Exception " + className + ": " + message;
}

}  // namespace Shell
