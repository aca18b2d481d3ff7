/*
 * Builds the configuration window: a register map of the configuration rows, a hint panel, an
 * operation-mode list and Read and Write buttons. A register image (mcpReadAllRegisters) sets the
 * mode list and then the map. Read asks the board for such an image, and Write sends the map's
 * rows in an mcpWriteAllRegisters message. The mode list and map row 0 are kept in step both ways:
 * a bit change that selects the mode updates the list, and a user's selection rewrites row 0. The
 * window updates the list itself with signals blocked, so those updates never write back to the
 * map.
 */
#include "plugins/mcpic/mcpic_config.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "host/components/register_map.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "plugins/mcpic/register_forms.h"
#include "util/form_helpers.h"

namespace mcpic_config {

using namespace Cvmcpic_base;
using namespace mcpic_registers;
using namespace mcpic_texts;
using namespace mcpic_forms;
using Utils::Forms::Named;
using Utils::Forms::NewButton;
using Utils::Forms::Q;

const TPluginWindowClass TMCPicConfigWindowClass =
    TPluginWindowClass::Of<TMCPicConfigWindow>("TMCPicConfigWindow", kConfigCaption);

// FormCreate names the map's rows and sets the mode list, so it must run after both exist.
TMCPicConfigWindow::TMCPicConfigWindow(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicConfigWindow"));
  setWindowTitle(Q(kConfigCaption));

  RegisterMap1 = NewRegisterMap(this, kConfigRowCount);
  connect(RegisterMap1, &TRegisterMap::OnBitHint, this, &TMCPicConfigWindow::RegisterMap1BitHint);
  connect(RegisterMap1, &TRegisterMap::OnBitChange, this, &TMCPicConfigWindow::RegisterMap1BitChange);
  HintPanel = NewHintPanel(this);

  OperationMode = Named(new QComboBox(this), "OperationMode");
  for (const char* item : kOperationModeItems) OperationMode->addItem(Q(item));
  auto* modeLabel = Named(new QLabel(Q(kOperationModeLabel), this), "OperationModeLabel");
  modeLabel->setBuddy(OperationMode);
  // The accessible name is the label text without its '&' mnemonic marker.
  OperationMode->setAccessibleName(modeLabel->text().remove(QLatin1Char('&')));
  // The user's selections only: the window's own are made with the signals blocked.
  connect(OperationMode, &QComboBox::currentIndexChanged, this, [this] { OperationModeChange(); });

  ReadBtn = NewButton(this, kReadCaption, "ReadBtn");
  WriteBtn = NewButton(this, kWriteCaption, "WriteBtn");
  connect(ReadBtn, &QPushButton::clicked, this, [this] { ReadBtnClick(); });
  connect(WriteBtn, &QPushButton::clicked, this, [this] { WriteBtnClick(); });

  auto* controls = new QHBoxLayout;
  controls->addWidget(modeLabel);
  controls->addWidget(OperationMode);
  controls->addStretch(1);
  controls->addWidget(ReadBtn);
  controls->addWidget(WriteBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(RegisterMap1, 1);
  layout->addWidget(HintPanel);
  layout->addLayout(controls);

  FormCreate();
}

TMCPicConfigWindow::~TMCPicConfigWindow() = default;

void TMCPicConfigWindow::FormCreate() {
  for (int row = 0; row < kConfigRowCount; ++row) {
    RegisterMap1->SetRegisterName(row, kConfigRowNames[row]);
    SetRowBits(*RegisterMap1, row, kConfigRowBits[row]);
  }
  // The list starts at the mode item for a control byte of 0.
  ShowOperationMode(0x00);
}

void TMCPicConfigWindow::MsgHandler(const TKFMessage* msg) {
  if (msg == nullptr) return;
  // Every message that gets past the null check is released, whichever return is taken.
  const TReleaseOnExit release{msg};
  const auto* image = msg->As<TMCPicDataMsg>();
  // Other message kinds and other message types are ignored.
  if (image == nullptr || image->MsgType != mcpReadAllRegisters) return;
  UpdateControls(image->Image());
  UpdateRegisterMap(image->Image());
}

void TMCPicConfigWindow::UpdateControls(TImageView image) { ShowOperationMode(image[kCanConIndex]); }

void TMCPicConfigWindow::UpdateRegisterMap(TImageView image) {
  const TConfigRows rows = ConfigRows(image);
  for (int row = 0; row < kConfigRowCount; ++row) RegisterMap1->SetRegister(row, rows[row]);
}

void TMCPicConfigWindow::ShowOperationMode(uint8_t cancon) {
  // Blocking currentIndexChanged keeps OperationModeChange from running, so showing a mode never
  // rewrites row 0.
  const QSignalBlocker code(OperationMode);
  OperationMode->setCurrentIndex(OperationModeItem(cancon));
}

void TMCPicConfigWindow::RegisterMap1BitHint(int32_t row, int32_t bit) { HintPanel->setText(Q(ConfigHint(row, bit))); }

void TMCPicConfigWindow::RegisterMap1BitChange(int32_t row, int32_t bit) {
  // Only bits that BitChangeSelectsMode accepts update the list, and the list then follows the new
  // value of row 0.
  if (BitChangeSelectsMode(row, bit)) ShowOperationMode(static_cast<uint8_t>(RegisterMap1->GetRegister(0)));
}

void TMCPicConfigWindow::OperationModeChange() {
  const auto cancon = static_cast<uint8_t>(RegisterMap1->GetRegister(0));
  // Row 0 is rebuilt from its current value and the chosen index by SelectOperationMode.
  RegisterMap1->SetRegister(0, SelectOperationMode(cancon, OperationMode->currentIndex()));
}

void TMCPicConfigWindow::ReadBtnClick() { PostAndRelease(TMCPicDataMsg::Create(mcpReadAllRegisters)); }

void TMCPicConfigWindow::WriteBtnClick() {
  // The rows start at zero and are then filled from the map, row by row.
  TConfigRows rows{};
  for (int row = 0; row < kConfigRowCount; ++row) rows[row] = static_cast<uint8_t>(RegisterMap1->GetRegister(row));
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpWriteAllRegisters);
  FillConfigWrite(rows, *msg);
  PostAndRelease(msg);
}

}  // namespace mcpic_config
