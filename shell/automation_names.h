// The names of the automation service: its place on the session bus, the identifiers of the
// automation library and class it stands for, and the errors it replies with. Toolkit-free;
// shell/se.trelso.Corvane._App.xml is the interface these names belong to.
#pragma once

namespace Shell {

inline constexpr const char* kAutomationService = "se.trelso.Corvane";
inline constexpr const char* kAutomationPath = "/App";
inline constexpr const char* kAutomationInterface = "se.trelso.Corvane._App";
// The file the interface description is shipped as, next to the program and in the
// freedesktop interfaces folder.
inline constexpr const char* kAutomationInterfaceFile = "dbus-1/interfaces/se.trelso.Corvane._App.xml";
// The switch a started server is given by its activation file.
inline constexpr const char* kAutomationSwitch = "-AUTOMATION";

inline constexpr const char* kAutomationLibraryId = "{AFA8D8A6-847A-11D2-BCEA-0060089830AD}";
inline constexpr const char* kAutomationLibraryVersion = "1.0";
inline constexpr const char* kAutomationLibraryHelp = "TRELSO Corvane 3.5 Type Library";
inline constexpr const char* kAutomationInterfaceId = "{AFA8D8A7-847A-11D2-BCEA-0060089830AD}";
inline constexpr const char* kAutomationInterfaceName = "_App";
inline constexpr const char* kAutomationClassId = "{AFA8D8A9-847A-11D2-BCEA-0060089830AD}";
inline constexpr const char* kAutomationClassHelp = "Corvane Application";
inline constexpr const char* kAutomationProgId = "Corvane.App";

// Error names of the replies. An operation that raises replies with kAutomationErrorPrefix
// followed by the exception's class name (kAutomationErrorFailed when it has none usable).
inline constexpr const char* kAutomationErrorBusy = "se.trelso.Corvane.Error.Busy";
inline constexpr const char* kAutomationErrorCancelled = "se.trelso.Corvane.Error.Cancelled";
inline constexpr const char* kAutomationErrorInvalidFileName = "se.trelso.Corvane.Error.InvalidFileName";
inline constexpr const char* kAutomationErrorNotReady = "se.trelso.Corvane.Error.NotReady";
inline constexpr const char* kAutomationErrorFailed = "se.trelso.Corvane.Error.Failed";
inline constexpr const char* kAutomationErrorPrefix = "se.trelso.Corvane.Error.";

}  // namespace Shell
