/*
 * Holds the plug-in's shared state and the base that every window of the package builds on. The
 * data exports, the module that holds the board settings and the counted
 * InitializeUnit/FinalizeUnit pair live here; the module is created by the first InitializeUnit
 * and released by the last FinalizeUnit. Windows reach the settings only through
 * TMCPicBaseWindow's accessors, which check mcpicModule for null each time, so they keep working
 * after finalisation. Each window has one command out-port and one reply in-port.
 */
#include "plugins/mcpic/Cvmcpic_base.h"

#include <QCheckBox>


#include "util/Utils.h"

// Null until InitializeUnit runs and null again after the last FinalizeUnit; every accessor below
// tests it before use.
Cvmcpic_base::TmcpicModule* mcpicModule = nullptr;
bool linGatewayActive = false;
int32_t linGatewayBase = 0;

namespace Cvmcpic_base {

// ---- Module ---------------------------------------------------------------------------------

TmcpicModule::TmcpicModule() noexcept : TCVPluginModule(kMCPicPluginGuid) {}

TmcpicModule::~TmcpicModule() = default;

bool TmcpicModule::RestoreState(Cv_tree::TRegistryTree&, const std::string&) {
  // The registry stores signed integers, so both values are cast on the way in and out. A missing
  // value yields the default passed here.
  FClockFrequency = static_cast<uint32_t>(
      Utils::GetAppRegistryInteger(kMCPicRegistryKey, kClockFreqValue, static_cast<int32_t>(kDefaultClockFrequency)));
  FPort = static_cast<uint32_t>(
      Utils::GetAppRegistryInteger(kMCPicRegistryKey, kPortAddressValue, static_cast<int32_t>(kDefaultPort)));
  return true;
}

bool TmcpicModule::RestoreDefaults() {
  FSerialBaudRateExp = kDefaultSerialBaudRateExp;
  FClockFrequency = kDefaultClockFrequency;
  FPort = kDefaultPort;
  FAvoidInitialization = false;
  return true;
}

bool TmcpicModule::SaveAppState() {
  Utils::SetAppRegistryInteger(kMCPicRegistryKey, kClockFreqValue, static_cast<int32_t>(FClockFrequency));
  Utils::SetAppRegistryInteger(kMCPicRegistryKey, kPortAddressValue, static_cast<int32_t>(FPort));
  return true;
}

namespace {
// Balances InitializeUnit against FinalizeUnit, so only the first and the last of a nested series
// act.
int gInitCount = 0;
}

bool InitializeUnit() {
  // Post-increment: the first call sees 0, moves the count to 1 and creates the module, while
  // every later call only counts.
  if (gInitCount++ > 0) return false;
  mcpicModule = new TmcpicModule;
  linGatewayActive = false;
  return true;
}

bool FinalizeUnit() noexcept {
  // Without this guard an unmatched call would drive the count below zero, and a later
  // InitializeUnit would then not create the module.
  if (gInitCount == 0) return false;
  if (--gInitCount > 0) return false;
  // Holders of the ICVPlugin interface (the main program) keep the object alive until they
  // release it; the package only drops its own reference.
  TmcpicModule* module = mcpicModule;
  // Cleared before Release, so from here on the window accessors see no module.
  mcpicModule = nullptr;
  if (module != nullptr) module->Release();
  return true;
}

// ---- Base window ----------------------------------------------------------------------------

TMCPicBaseWindow::TMCPicBaseWindow(QWidget* owner)
    : TPluginWindow(owner), FOutPort(kMCPicCommandKind), FInPort(this, 0, kMCPicReplyKind) {
  // A member pointer to a virtual function still dispatches to the override, so derived windows
  // get their own MsgHandler.
  FInPort.SetHandler(this, &TPluginWindow::MsgHandler);
}

TMCPicBaseWindow::~TMCPicBaseWindow() = default;

int TMCPicBaseWindow::GetInportCount() { return 1; }

TMessageQueue* TMCPicBaseWindow::GetInports(int index) {
  if (index == 0) return &FInPort;
  // Any index but 0 is reported here; if the call returns, the caller gets null.
  MMgrNoSuchPort(index);
  return nullptr;
}

int TMCPicBaseWindow::GetOutportCount() { return 1; }

TMessagePort* TMCPicBaseWindow::GetOutports(int index) {
  if (index == 0) return &FOutPort;
  MMgrNoSuchPort(index);
  return nullptr;
}

void TMCPicBaseWindow::MsgHandler(const TKFMessage* msg) {
  if (msg != nullptr) msg->Release();
}

void TMCPicBaseWindow::PostAndRelease(const TKFMessage* msg) {
  if (msg == nullptr) return;
  // The reference is dropped even when a queue cannot take the message.
  const TReleaseOnExit release{msg};
  FOutPort.PostMessage(msg);
}

void TMCPicBaseWindow::ConfigModeBoxChanged(QCheckBox& box, bool& configMode) {
  if (!box.hasFocus()) {
    box.setChecked(configMode);
    return;
  }
  configMode = box.isChecked();
  // The command carries one byte: 1 asks for configuration mode and 0 asks to leave it.
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpInitMode);
  msg->Data[0] = configMode ? 1 : 0;
  PostAndRelease(msg);
}

uint32_t TMCPicBaseWindow::GetClockFrequency() const noexcept {
  // Each getter and setter below repeats this null test and falls back to 0, false or no action.
  return mcpicModule != nullptr ? mcpicModule->GetClockFrequency() : 0;
}
void TMCPicBaseWindow::SetClockFrequency(uint32_t value) noexcept {
  if (mcpicModule != nullptr) mcpicModule->SetClockFrequency(value);
}
uint32_t TMCPicBaseWindow::GetSerialBaudRateExp() const noexcept {
  return mcpicModule != nullptr ? mcpicModule->GetSerialBaudRateExp() : 0;
}
void TMCPicBaseWindow::SetSerialBaudRateExp(uint32_t value) noexcept {
  if (mcpicModule != nullptr) mcpicModule->SetSerialBaudRateExp(value);
}
uint32_t TMCPicBaseWindow::GetPort() const noexcept { return mcpicModule != nullptr ? mcpicModule->GetPort() : 0; }
void TMCPicBaseWindow::SetPort(uint32_t value) noexcept {
  if (mcpicModule != nullptr) mcpicModule->SetPort(value);
}
bool TMCPicBaseWindow::GetAvoidInitialization() const noexcept {
  return mcpicModule != nullptr && mcpicModule->GetAvoidInitialization();
}
void TMCPicBaseWindow::SetAvoidInitialization(bool value) noexcept {
  if (mcpicModule != nullptr) mcpicModule->SetAvoidInitialization(value);
}
bool TMCPicBaseWindow::GetCanInitExit() const noexcept {
  return mcpicModule != nullptr && mcpicModule->GetCanInitExit();
}
void TMCPicBaseWindow::SetCanInitExit(bool value) noexcept {
  if (mcpicModule != nullptr) mcpicModule->SetCanInitExit(value);
}

}  // namespace Cvmcpic_base
