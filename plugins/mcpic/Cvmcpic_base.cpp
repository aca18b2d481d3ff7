#include "plugins/mcpic/Cvmcpic_base.h"

#include <algorithm>

#include "util/Utils.h"

Cvmcpic_base::TmcpicModule* mcpicModule = nullptr;
bool linGatewayActive = false;
int32_t linGatewayBase = 0;

namespace Cvmcpic_base {

// The layouts overlap exactly as the board link and every window expect them to.
static_assert(offsetof(TMCPicDataFields, MsgType) == 0);
static_assert(offsetof(TMCPicDataFields, Data) == 1);
static_assert(offsetof(TMCPicDataFields, Buffer) == 1);
static_assert(offsetof(TMCPicDataFields, Address) == 20);      // Data[19..22]
static_assert(offsetof(TMCPicDataFields, BaudRateExp) == 4);   // Data[3..6]
static_assert(offsetof(TMCPicDataFields, Port) == 8);          // Data[7..10]
static_assert(offsetof(TMCPicDataFields, Mask) == 129);        // right after Data[127]
static_assert(sizeof(TMCPicDataFields::MsgType) == 1);
static_assert(alignof(TMCPicDataFields) == 4);
static_assert(sizeof(TMCPicDataFields) == 148);

// ---- Module ---------------------------------------------------------------------------------

TmcpicModule::TmcpicModule() noexcept : TCVPluginModule(kMCPicPluginGuid) {}

TmcpicModule::~TmcpicModule() = default;

bool TmcpicModule::RestoreState(Cv_tree::TRegistryTree&, const std::string&) {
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
int gInitCount = 0;
}

bool InitializeUnit() {
  if (gInitCount++ > 0) return false;
  mcpicModule = new TmcpicModule;
  linGatewayActive = false;
  return true;
}

bool FinalizeUnit() noexcept {
  if (gInitCount == 0) return false;
  if (--gInitCount > 0) return false;
  // Holders of the ICVPlugin interface (the main program) keep the object alive until they
  // release it; the package only drops its own reference.
  TmcpicModule* module = mcpicModule;
  mcpicModule = nullptr;
  if (module != nullptr) module->Release();
  return true;
}

// ---- Register image -------------------------------------------------------------------------

std::optional<int32_t> ImageIndexToAddress(int32_t index) noexcept {
  if (index < 0 || index >= kRegisterImageSize) return std::nullopt;
  return index <= kLastDirectIndex ? index : index + kHighAddressOffset;
}

std::optional<int32_t> AddressToImageIndex(int32_t address) noexcept {
  if (address >= 0 && address <= kLastDirectIndex) return address;
  const int32_t index = address - kHighAddressOffset;
  if (index > kLastDirectIndex && index < kRegisterImageSize) return index;
  return std::nullopt;
}

bool ExtractBuffer(int32_t offset, std::span<const uint8_t, kRegisterImageSize> image,
                   std::span<uint8_t, kRegisterBufferSize> dest) noexcept {
  if (offset < 0 || offset > kRegisterImageSize - kRegisterBufferSize) return false;
  std::copy_n(image.begin() + offset, kRegisterBufferSize, dest.begin());
  return true;
}

// ---- Message --------------------------------------------------------------------------------

// Value-initialising the fields zeroes every byte of all three layouts.
TMCPicDataMsg::TMCPicDataMsg() noexcept : TKFMessage(), TMCPicDataFields() {}

TMCPicDataMsg::~TMCPicDataMsg() = default;

TMCPicDataMsg* TMCPicDataMsg::Create(TMCPicMessageType type) {
  auto* msg = TKFMessage::Create<TMCPicDataMsg>();
  msg->MsgType = type;
  return msg;
}

// ---- Base window ----------------------------------------------------------------------------

TMCPicBaseWindow::TMCPicBaseWindow(QWidget* owner)
    : TPluginWindow(owner), FOutPort(kMCPicCommandKind), FInPort(this, 0, kMCPicReplyKind) {
  FInPort.SetHandler(this, &TPluginWindow::MsgHandler);
}

TMCPicBaseWindow::~TMCPicBaseWindow() = default;

int TMCPicBaseWindow::GetInportCount() { return 1; }

TMessageQueue* TMCPicBaseWindow::GetInports(int index) {
  if (index == 0) return &FInPort;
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

uint32_t TMCPicBaseWindow::GetClockFrequency() const noexcept {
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
