// Unit Cvmcpic_base: what every window of the evaluation-board plug-in stands on.
//
//  * TmcpicModule, the one plug-in object (mcpicModule) holding the board settings that all
//    windows share, and the exported LIN gateway globals;
//  * TMCPicBaseWindow, the base of every window of the package: one out-port for board
//    commands, one in-port for the board link's replies;
//  * from plugins/mcpic/mcpic_messages.h (toolkit-free): TMCPicDataMsg with TMCPicMessageType,
//    the board command message, the 128-byte register image it carries with the mapping
//    between image indexes and driver addresses, and the port kinds by which the kernel's
//    default wiring connects the package's windows;
//  * from plugins/mcpic/vorn_pages.h (toolkit-free): the Vorndom page helpers, the folder table
//    TcvFolder with cvInitFolders, cvVornsPage2, cvVornsPage16, cvGetDoc and cvGetEnv.
//
// Everything here runs on the user-interface thread; nothing is locked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/kernel/Cvkernel.h"
#include "plugins/mcpic/cvmcpicbase_export.h"
#include "plugins/mcpic/mcpic_messages.h"
#include "plugins/mcpic/vorn_pages.h"

class QCheckBox;

namespace Cvmcpic_base {

// ---- Identity and settings ------------------------------------------------------------------

// The plug-in's identity, given at registration and with every window class.
inline constexpr GUID kMCPicPluginGuid = *ParseGUID("{96E2AC87-F99E-4D92-958F-64343734E004}");
// Application-registry section of the plug-in's settings and its value names.
inline constexpr const char* kMCPicRegistryKey = "Plugin\\{96E2AC87-F99E-4D92-958F-64343734E004}";
inline constexpr const char* kClockFreqValue = "ClockFreq";
inline constexpr const char* kPortAddressValue = "PortAddress";

// Defaults of RestoreDefaults (and of RestoreState for missing values).
inline constexpr uint32_t kDefaultClockFrequency = 25000000;
inline constexpr uint32_t kDefaultSerialBaudRateExp = 10;
inline constexpr uint32_t kDefaultPort = 0;

// ---- Module ---------------------------------------------------------------------------------

// The plug-in object. Its ICVPlugin slots are those of TCVPluginModule (SaveState, RestoreState,
// GetInterfaceVersion, GetPluginData, GetPluginGUID, GetStatus, SaveAppState, RestoreDefaults);
// this class overrides RestoreState, RestoreDefaults and SaveAppState. Reference counted like
// its base: create it with new, drop it with Release().
class CVMCPICBASE_EXPORT TmcpicModule : public TCVPluginModule {
public:
  // CanInitExit and every other setting start at zero; the main program calls RestoreDefaults
  // or RestoreState after registration.
  TmcpicModule() noexcept;

  // Ignores both arguments: reads "ClockFreq" (default 25000000) and "PortAddress" (default 0)
  // from the application registry section kMCPicRegistryKey. Other settings stay. True.
  bool RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) override;
  // SerialBaudRateExp 10, ClockFrequency 25000000, Port 0, AvoidInitialization false;
  // CanInitExit keeps its value. True.
  bool RestoreDefaults() override;
  // Writes ClockFrequency as "ClockFreq" and Port as "PortAddress" to the application registry.
  // The other settings are not stored application-wide. True.
  bool SaveAppState() override;

  uint32_t GetClockFrequency() const noexcept { return FClockFrequency; }
  void SetClockFrequency(uint32_t value) noexcept { FClockFrequency = value; }
  uint32_t GetSerialBaudRateExp() const noexcept { return FSerialBaudRateExp; }
  void SetSerialBaudRateExp(uint32_t value) noexcept { FSerialBaudRateExp = value; }
  uint32_t GetPort() const noexcept { return FPort; }
  void SetPort(uint32_t value) noexcept { FPort = value; }
  bool GetAvoidInitialization() const noexcept { return FAvoidInitialization; }
  void SetAvoidInitialization(bool value) noexcept { FAvoidInitialization = value; }
  bool GetCanInitExit() const noexcept { return FCanInitExit; }
  void SetCanInitExit(bool value) noexcept { FCanInitExit = value; }

protected:
  ~TmcpicModule() override;

private:
  uint32_t FClockFrequency = 0;      // board oscillator frequency in Hz
  uint32_t FSerialBaudRateExp = 0;   // serial baud-rate code of the driver
  uint32_t FPort = 0;                // serial port number, 0 = COM1
  bool FAvoidInitialization = false; // neither reset nor initialise the board on start
  bool FCanInitExit = false;         // first connection: CAN init + bus off (true) or CAN exit
};

// Creates mcpicModule and sets linGatewayActive to false the first time it is called; later
// calls only count. Answers true when this call created the module.
CVMCPICBASE_EXPORT bool InitializeUnit();
// Undoes one InitializeUnit; the last one releases mcpicModule and sets it to null. Extra calls
// do nothing. Answers true when this call released the module.
CVMCPICBASE_EXPORT bool FinalizeUnit() noexcept;

// ---- Base window ----------------------------------------------------------------------------

// The base of every window of the package. FOutPort (kind kMCPicCommandKind) carries board
// commands to the board link; FInPort (kind kMCPicReplyKind, owner this window, flags 0) receives
// the board link's replies and hands each to MsgHandler. Windows whose ports differ set their
// kinds in their constructors or add ports of their own.
class CVMCPICBASE_EXPORT TMCPicBaseWindow : public TPluginWindow {
  Q_OBJECT
public:
  explicit TMCPicBaseWindow(QWidget* owner);
  ~TMCPicBaseWindow() override;

  // One in-port: index 0 is FInPort; any other index goes to MMgrNoSuchPort and answers null.
  int GetInportCount() override;
  TMessageQueue* GetInports(int index) override;
  // One out-port: index 0 is FOutPort; any other index goes to MMgrNoSuchPort and answers null.
  int GetOutportCount() override;
  TMessagePort* GetOutports(int index) override;

  // Handler of FInPort. The base version only releases the message; overrides must release
  // every message exactly once, whatever they do with it.
  void MsgHandler(const TKFMessage* msg) override;

  // The shared board settings of mcpicModule. Without a module (after the package's
  // finalisation) the getters answer zero/false and the setters do nothing.
  uint32_t GetClockFrequency() const noexcept;
  void SetClockFrequency(uint32_t value) noexcept;
  uint32_t GetSerialBaudRateExp() const noexcept;
  void SetSerialBaudRateExp(uint32_t value) noexcept;
  uint32_t GetPort() const noexcept;
  void SetPort(uint32_t value) noexcept;
  bool GetAvoidInitialization() const noexcept;
  void SetAvoidInitialization(bool value) noexcept;
  bool GetCanInitExit() const noexcept;
  void SetCanInitExit(bool value) noexcept;

protected:
  // Posts `msg` on FOutPort and releases the caller's reference.
  void PostAndRelease(const TKFMessage* msg);
  // The configuration-mode box `box` changed: the user's own click (the box has the focus)
  // takes the box's state as `configMode` and asks the board for that mode (mcpInitMode); any
  // other change puts the box back to `configMode`, the mode the controls are coloured for.
  void ConfigModeBoxChanged(QCheckBox& box, bool& configMode);

  TMessagePort FOutPort;
  TMessageQueue FInPort;
};

}  // namespace Cvmcpic_base

// ---- Data exports ---------------------------------------------------------------------------

// The module object: created by the package's initialisation, released by its finalisation.
extern "C" CVMCPICBASE_EXPORT Cvmcpic_base::TmcpicModule* mcpicModule;
// LIN gateway set-up received by the second evaluation MCU window: whether the gateway relays
// LIN frames, and the CAN identifier of LIN identifier 0. False and 0 at load.
extern "C" CVMCPICBASE_EXPORT bool linGatewayActive;
extern "C" CVMCPICBASE_EXPORT int32_t linGatewayBase;
