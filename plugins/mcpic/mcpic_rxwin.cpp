/*
 * Adapts the shared buffer window to the two receive buffers. A constant text set supplies the
 * caption, labels, selector items and hint tables, and the constructor starts the base on the
 * first receive buffer address. The receive-specific steps here are decoding a buffer into
 * identifier, length and data, following selector changes, and choosing hints; everything else
 * comes from TMCPicBufferWindow.
 */
#include "plugins/mcpic/mcpic_rxwin.h"

#include <QComboBox>

#include <array>
#include <span>

#include "host/components/can_id_edit.h"
#include "host/components/register_map.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "plugins/mcpic/register_forms.h"

namespace mcpic_rxwin {

using namespace mcpic_registers;
using namespace mcpic_texts;

namespace {

// Indexed like the RxBuffer items: entry 0 is RXB0's table and entry 1 is RXB1's.
constexpr std::array<std::span<const char* const>, 2> kHintTables{{kRxb0Hints, kRxb1Hints}};

constexpr mcpic_buffers::TBufferFormTexts kFormTexts{kReceiveCaption,     "RxBuffer",      kRxBufferLabel,
                                                     kReceiveBufferItems, kReceiveIdLabel, kReceiveLengthLabel,
                                                     kReceiveDataLabels,  false,           kHintTables};

}  // namespace

const TPluginWindowClass TMCPicReceiveWindowClass =
    TPluginWindowClass::Of<TMCPicReceiveWindow>("TMCPicReceiveWindow", kReceiveCaption);

TMCPicReceiveWindow::TMCPicReceiveWindow(QWidget* owner)
    : TMCPicBufferWindow(owner, kFormTexts, kReceiveBufferAddresses[0]), RxBuffer(FBufferSelector) {
  setObjectName(QStringLiteral("TMCPicReceiveWindow"));
  // FormCreate runs before the selector's change signal is connected, so selecting the first item
  // triggers no read.
  FormCreate();
  connect(RxBuffer, &QComboBox::currentIndexChanged, this, [this] { RxBufferChange(); });
  connect(RegisterMap1, &TRegisterMap::OnBitHint, this, &TMCPicReceiveWindow::RegisterMap1BitHint);
}

TMCPicReceiveWindow::~TMCPicReceiveWindow() = default;

void TMCPicReceiveWindow::FormCreate() {
  FormRows(ReceiveRowBits(kRXB0Address));
  SelectFirstBuffer();
}

void TMCPicReceiveWindow::UpdateControls(TBufferView buffer) {
  const TBufferFrame frame = DecodeReceiveBuffer(buffer);
  DLC->SetValue(static_cast<int32_t>(frame.Length));
  CANid->SetExtended(frame.Extended);
  CANid->SetValue(static_cast<int32_t>(frame.Id));
  CANid->SetRemote(frame.Remote);
  ShowData(frame);
}

void TMCPicReceiveWindow::RxBufferChange() {
  // With nothing selected, the index gives no address and the window stays as it is.
  const std::optional<int32_t> address = ReceiveBufferAddress(RxBuffer->currentIndex());
  if (!address.has_value()) return;
  SetAddress(*address);
  // Only row 0 (CON) differs between the two buffers, so only that row's bits are reset.
  mcpic_forms::SetRowBits(*RegisterMap1, 0, ReceiveRowBits(*address)[0]);
  ReadBtnClick();
}

void TMCPicReceiveWindow::RegisterMap1BitHint(int32_t row, int32_t bit) {
  // The address currently shown picks RXB0's or RXB1's hint table.
  ShowHint(ReceiveHint(GetAddress(), row, bit));
}

}  // namespace mcpic_rxwin
