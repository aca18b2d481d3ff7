/*
 * Builds the MCP2510 transmit buffer window on top of the shared buffer window: a selector of the
 * transmit buffers, a register map and identifier, length and data edits that mirror each other.
 * Map bit changes reach the edits through UpdateControls, and edit changes reach the map through
 * ReadRegisterMap, ReadControls and UpdateRegisterMap. The FBusy flag, held by TBusyScope during
 * board replies and during each sync, keeps the change events those loads raise from flowing back.
 */
#include "plugins/mcpic/mcpic_txwin.h"

#include <QComboBox>

#include <array>
#include <span>

#include "host/components/can_id_edit.h"
#include "host/components/register_map.h"
#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_txwin {

using namespace mcpic_registers;
using namespace mcpic_texts;

namespace {

constexpr std::array<std::span<const char* const>, 1> kHintTables{{kTransmitHints}};

constexpr mcpic_buffers::TBufferFormTexts kFormTexts{
    kTransmitCaption,     "TxBuffer",          kTxBufferLabel, kTransmitBufferItems, kTransmitIdLabel,
    kTransmitLengthLabel, kTransmitDataLabels, true,           kHintTables};

// Sets a busy flag for its lifetime and gives it back as it found it, however the scope is
// left.
class TBusyScope {
public:
  // FWas keeps the earlier value, so a scope opened while another is active leaves the flag set
  // when it ends.
  explicit TBusyScope(bool& busy) noexcept : FBusy(busy), FWas(busy) { FBusy = true; }
  ~TBusyScope() { FBusy = FWas; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

private:
  bool& FBusy;
  bool FWas;
};

}  // namespace

const TPluginWindowClass TMCPicTransmitWindowClass =
    TPluginWindowClass::Of<TMCPicTransmitWindow>("TMCPicTransmitWindow", kTransmitCaption);

TMCPicTransmitWindow::TMCPicTransmitWindow(QWidget* owner)
    : TMCPicBufferWindow(owner, kFormTexts, kTransmitBufferAddresses[0]), TxBuffer(FBufferSelector) {
  setObjectName(QStringLiteral("TMCPicTransmitWindow"));
  // Runs before the connections, so selecting item 0 here does not reach TxBufferChange and no
  // read is sent.
  FormCreate();
  connect(TxBuffer, &QComboBox::currentIndexChanged, this, [this] { TxBufferChange(); });
  connect(RegisterMap1, &TRegisterMap::OnBitChange, this, &TMCPicTransmitWindow::RegisterMap1BitChange);
  connect(RegisterMap1, &TRegisterMap::OnBitHint, this, &TMCPicTransmitWindow::RegisterMap1BitHint);
  connect(CANid, &TCANId_Edit::OnChange, this, &TMCPicTransmitWindow::CANidChange);
  connect(DLC, &TCANId_Edit::OnChange, this, &TMCPicTransmitWindow::CANidChange);
  for (TCANId_Edit* edit : Data) connect(edit, &TCANId_Edit::OnChange, this, &TMCPicTransmitWindow::CANidChange);
}

TMCPicTransmitWindow::~TMCPicTransmitWindow() = default;

void TMCPicTransmitWindow::FormCreate() {
  FormRows(kTransmitRowBits);
  SelectFirstBuffer();
}

void TMCPicTransmitWindow::MsgHandler(const TKFMessage* msg) {
  // The edits loaded by the base handler raise OnChange; with the flag set, CANidChange ignores
  // them.
  const TBusyScope busy{FBusy};
  TMCPicBufferWindow::MsgHandler(msg);
}

void TMCPicTransmitWindow::UpdateControls(TBufferView buffer) {
  const TBufferFrame frame = DecodeTransmitBuffer(buffer);
  DLC->SetValue(static_cast<int32_t>(frame.Length));
  CANid->SetValue(static_cast<int32_t>(frame.Id));
  CANid->SetRemote(frame.Remote);
  CANid->SetExtended(frame.Extended);
  ShowData(frame);
}

void TMCPicTransmitWindow::ReadControls(TBufferSpan buffer) const {
  TBufferFrame frame;
  frame.Id = static_cast<uint32_t>(CANid->GetValue());
  frame.Extended = CANid->GetExtended();
  frame.Remote = CANid->GetRemote();
  frame.Length = static_cast<uint32_t>(DLC->GetValue());
  for (std::size_t i = 0; i < Data.size(); ++i) frame.Data[i] = static_cast<uint32_t>(Data[i]->GetValue());
  EncodeTransmitBuffer(frame, buffer);
}

void TMCPicTransmitWindow::TxBufferChange() {
  // An index with no transmit address, such as an empty selection, gives no value.
  const std::optional<int32_t> address = TransmitBufferAddress(TxBuffer->currentIndex());
  if (!address.has_value()) return;
  SetAddress(*address);
  ReadBtnClick();
}

void TMCPicTransmitWindow::RegisterMap1BitChange(int32_t, int32_t) {
  // Also entered when UpdateRegisterMap from CANidChange changes map bits; the flag stops that
  // echo.
  if (FBusy) return;
  const TBusyScope busy{FBusy};
  UpdateControls(ReadRegisterMap());
}

void TMCPicTransmitWindow::CANidChange() {
  if (FBusy) return;
  const TBusyScope busy{FBusy};
  // Starting from the map's bytes keeps bytes 0, 14 and 15, which ReadControls never writes.
  mcpic_buffers::TBuffer buffer = ReadRegisterMap();
  ReadControls(buffer);
  UpdateRegisterMap(buffer);
}

void TMCPicTransmitWindow::RegisterMap1BitHint(int32_t row, int32_t bit) { ShowHint(TransmitHint(row, bit)); }

}  // namespace mcpic_txwin
