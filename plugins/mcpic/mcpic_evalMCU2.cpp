/*
 * Registers the second evaluation MCU window, the shared Vorndom panel with buttons "Btn2" and
 * "Btn3". It copies each gateway set-up it receives into the LIN gateway globals that the third
 * window reads.
 */
#include "plugins/mcpic/mcpic_evalMCU2.h"

#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_evalMCU2 {

using namespace mcpic_evalmcu;
using mcpic_texts::kEvalMCU2Caption;

const TPluginWindowClass TMCPicEvalMCU2Class =
    TPluginWindowClass::Of<TMCPicEvalMCU2>("TMCPicEvalMCU2", kEvalMCU2Caption);

TMCPicEvalMCU2::TMCPicEvalMCU2(QWidget* owner) : TVorndomWindow(owner, vwMCU2, kEvalMCU2Caption, "Btn2", "Btn3") {
  setObjectName(QStringLiteral("TMCPicEvalMCU2"));
}

TMCPicEvalMCU2::~TMCPicEvalMCU2() = default;

void TMCPicEvalMCU2::ApplyGateway(const TGatewaySetup& setup) {
  linGatewayActive = setup.Active;
  linGatewayBase = setup.Base;
}

}  // namespace mcpic_evalMCU2
