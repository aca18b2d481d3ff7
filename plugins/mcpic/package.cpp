#include "plugins/mcpic/Cvmcpic.h"

#include "plugins/mcpic/Cvmcpic_base.h"
#include "plugins/mcpic/mcpic_can.h"
#include "plugins/mcpic/mcpic_config.h"
#include "plugins/mcpic/mcpic_evalMCU1.h"
#include "plugins/mcpic/mcpic_evalMCU2.h"
#include "plugins/mcpic/mcpic_evalMCU3.h"
#include "plugins/mcpic/mcpic_filt.h"
#include "plugins/mcpic/mcpic_mainwin.h"
#include "plugins/mcpic/mcpic_opt.h"
#include "plugins/mcpic/mcpic_phys.h"
#include "plugins/mcpic/mcpic_rxwin.h"
#include "plugins/mcpic/mcpic_status.h"
#include "plugins/mcpic/mcpic_txwin.h"
#include "plugins/mcpic/mchippic_format.h"
#include "plugins/mcpic/mcpfmtsettings.h"
#include "plugins/mcpic/mcpic_texts.h"

namespace Cvmcpic {

std::span<const TPluginWindowClass* const> WindowClasses() {
  static const TPluginWindowClass* const classes[] = {
      &mcpic_config::TMCPicConfigWindowClass,     &mcpic_filt::TMCPicFilterWindowClass,
      &mcpic_mainwin::TMCPicMainWindowClass,      &mcpic_phys::TMCPicPhysicalWindowClass,
      &mcpic_rxwin::TMCPicReceiveWindowClass,     &mcpic_status::TMCPicStatusWindowClass,
      &mcpic_txwin::TMCPicTransmitWindowClass,    &mcpic_can::TMCPicCanControllerClass,
      &mcpic_opt::TMCPicOptionsFormClass,         &mcpic_evalMCU1::TMCPicEvalMCU1Class,
      &mcpic_evalMCU2::TMCPicEvalMCU2Class,       &mcpic_evalMCU3::TMCPicEvalMCU3Class,
  };
  return classes;
}

HRESULT RegisterParent(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin) {
  if (mcpicModule == nullptr) {
    if (plugin != nullptr) *plugin = nullptr;
    return E_FAIL;
  }
  return mcpicModule->RegisterParent(packageName != nullptr ? packageName : "", mainProgram, plugin,
                                     WindowClasses());
}

void GetPlugin(ICVPlugin** plugin) {
  if (plugin == nullptr) return;
  *plugin = mcpicModule;
  if (mcpicModule != nullptr) mcpicModule->AddRef();
}

void Initialize() {
  if (!Cvmcpic_base::InitializeUnit()) return;
  // The formatter reads the gateway settings the second demonstration window keeps in the
  // package's exported globals.
  RegisterFormatter(mchippic_format::kFormatterName, [] {
    auto formatter = std::make_unique<TSimpleMCPFormatter>(TLinGatewaySource{&linGatewayActive, &linGatewayBase});
    formatter->SetSettingsEditor(Mcpfmtsettings::EditLinSettings);
    return formatter;
  });
}

void Finalize() noexcept {
  if (!Cvmcpic_base::FinalizeUnit()) return;
  // The formatter registry, like the class registry below, would otherwise call into an
  // unloaded package.
  UnregisterFormatter(FormatterInternalName(mchippic_format::kFormatterName));
  // The registry keeps factories that call into this package; they must be gone before the
  // package's code is unmapped.
  try {
    PluginUnregisterClasses(Cvmcpic_base::kMCPicPluginGuid);
  } catch (...) {
    // Unregistering only erases entries; nothing of it is worth ending the unload for.
  }
}

}  // namespace Cvmcpic
