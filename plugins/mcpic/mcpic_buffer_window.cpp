/*
 * Shows one register buffer of the controller, at address FAddress, laid out from a
 * TBufferFormTexts description. A register map sits on the left. On the right are a buffer
 * selector, the identifier, length and eight data edits (read-only unless the texts say Editable),
 * and the Read and Write buttons, with a hint panel below. Read posts an mcpReadBuffer request for
 * FAddress. Replies come back through MsgHandler, which fills the register map and calls
 * UpdateControls for the edits. Write sends the register map's bytes.
 */
#include "plugins/mcpic/mcpic_buffer_window.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <string>

#include "host/components/can_id_edit.h"
#include "host/components/register_map.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "plugins/mcpic/register_forms.h"
#include "util/form_helpers.h"

namespace mcpic_buffers {

using namespace Cvmcpic_base;
using namespace mcpic_registers;
using Utils::Forms::Named;
using Utils::Forms::NewButton;
using Utils::Forms::Q;

namespace {

constexpr int32_t kMaxLength = 15;
constexpr int32_t kMaxDataByte = 0xFF;

// The label of `control`, with `control` as its buddy; the caption without "&" and ":" becomes
// the control's accessible name. It is given before any state of an identifier edit is
// switched on, so that the edit's ", extended" and ", remote" follow the name.
QLabel* NewCaption(QWidget* parent, const char* caption, const std::string& name, QWidget* control) {
  // Example: the caption "&Length:" gives the accessible name "Length".
  auto* label = Named(new QLabel(Q(caption), parent), name.c_str());
  label->setBuddy(control);
  control->setAccessibleName(Q(caption).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
  return label;
}

TCANId_Edit* NewEdit(QWidget* parent, const std::string& name, int32_t maximum, bool editable) {
  auto* edit = Named(new TCANId_Edit(parent), name.c_str());
  edit->SetMaximum(maximum);
  if (editable) {
    edit->SetOptions({ieSetFocus});
  } else {
    edit->setReadOnly(true);
    // Read-only edits take the button colour as their background, so they look different from
    // editable ones.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
  }
  return edit;
}

// Wide enough for `text` within the edit's frame.
void FitEditWidth(TCANId_Edit* edit, const char* text) {
  // The 16 extra pixels leave room for the edit's frame and margins.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(Q(text)) + 16);
}

}  // namespace

TMCPicBufferWindow::TMCPicBufferWindow(QWidget* owner, const TBufferFormTexts& texts, int32_t address)
    : TMCPicBaseWindow(owner), FAddress(address) {
  setWindowTitle(Q(texts.Caption));

  // The map stands left of the selector: made first, it comes first for Tab.
  RegisterMap1 = mcpic_forms::NewRegisterMap(this, kBufferRowCount);

  FBufferSelector = Named(new QComboBox(this), texts.SelectorName);
  for (const char* item : texts.SelectorItems) FBufferSelector->addItem(Q(item));
  auto* selectorLabel =
      NewCaption(this, texts.SelectorLabel, std::string(texts.SelectorName) + "Label", FBufferSelector);

  CANid = NewEdit(this, "CANid", TCANId_Edit::kDefaultMaximum, texts.Editable);
  // Each sample text sizes its edit for the widest content that edit has to show.
  FitEditWidth(CANid, "536870911 ext rtr");
  DLC = NewEdit(this, "DLC", kMaxLength, texts.Editable);
  FitEditWidth(DLC, "255");
  for (std::size_t i = 0; i < Data.size(); ++i) {
    Data[i] = NewEdit(this, "Data" + std::to_string(i), kMaxDataByte, texts.Editable);
    FitEditWidth(Data[i], "255");
  }

  auto* edits = new QGridLayout;
  edits->addWidget(NewCaption(this, texts.IdLabel, "CANidLabel", CANid), 0, 0);
  edits->addWidget(CANid, 0, 1, 1, 3);
  edits->addWidget(NewCaption(this, texts.LengthLabel, "DLCLabel", DLC), 1, 0);
  edits->addWidget(DLC, 1, 1);
  // D0-D3 in the first column, D4-D7 in the second.
  for (std::size_t i = 0; i < Data.size(); ++i) {
    // Example: Data5 goes to row 2 + 1 = 3, with its label in column 2 and its edit in column 3.
    const int row = 2 + static_cast<int>(i % 4);
    const int column = static_cast<int>(i / 4) * 2;
    edits->addWidget(NewCaption(this, texts.DataLabels[i], "Data" + std::to_string(i) + "Label", Data[i]), row, column);
    edits->addWidget(Data[i], row, column + 1);
  }
  // Only the edit columns 1 and 3 stretch, so the captions keep their width.
  edits->setColumnStretch(1, 1);
  edits->setColumnStretch(3, 1);

  ReadBtn = NewButton(this, mcpic_texts::kReadCaption, "ReadBtn");
  WriteBtn = NewButton(this, mcpic_texts::kWriteCaption, "WriteBtn");
  connect(ReadBtn, &QPushButton::clicked, this, [this] { ReadBtnClick(); });
  connect(WriteBtn, &QPushButton::clicked, this, [this] { WriteBtnClick(); });

  HintPanel = mcpic_forms::NewHintPanel(this);
  int widestHint = 0;
  for (std::span<const char* const> table : texts.HintTables)
    for (const char* hint : table)
      widestHint = std::max(widestHint, HintPanel->fontMetrics().horizontalAdvance(Q(hint)));
  // The panel is sized for the widest hint in any table, plus both frame edges and 8 pixels, so no
  // hint is cut.
  HintPanel->setMinimumWidth(widestHint + 2 * HintPanel->frameWidth() + 8);
  // One line high even while it is empty.

  auto* selector = new QHBoxLayout;
  selector->addWidget(selectorLabel);
  selector->addWidget(FBufferSelector);
  selector->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ReadBtn);
  buttons->addWidget(WriteBtn);

  auto* right = new QVBoxLayout;
  right->addLayout(selector);
  right->addLayout(edits);
  right->addStretch(1);
  right->addLayout(buttons);

  auto* middle = new QHBoxLayout;
  middle->addWidget(RegisterMap1);
  // The right column takes any extra width, while the map keeps its own.
  middle->addLayout(right, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(middle, 1);
  layout->addWidget(HintPanel);
}

TMCPicBufferWindow::~TMCPicBufferWindow() = default;

void TMCPicBufferWindow::FormRows(const std::array<TRowBits, kBufferRowCount>& bits) {
  for (int32_t row = 0; row < kBufferRowCount; ++row) {
    // Every row of the map gets its name and its bit layout, in row order.
    RegisterMap1->SetRegisterName(row, mcpic_texts::kBufferRowNames[static_cast<std::size_t>(row)]);
    mcpic_forms::SetRowBits(*RegisterMap1, row, bits[static_cast<std::size_t>(row)]);
  }
}

void TMCPicBufferWindow::SelectFirstBuffer() {
  // The blocker stops the selector from emitting its change signals while it is reset to the first
  // item.
  const QSignalBlocker quiet(FBufferSelector);
  FBufferSelector->setCurrentIndex(0);
}

void TMCPicBufferWindow::MsgHandler(const TKFMessage* msg) {
  if (msg == nullptr) return;
  // From here on the message is released on every return, including the early ones for other
  // message types.
  const TReleaseOnExit release{msg};
  const auto* reply = msg->As<TMCPicDataMsg>();
  if (reply == nullptr) return;
  TBuffer buffer{};
  if (reply->MsgType == mcpReadAllRegisters) {
    // When ExtractBuffer fails, the window is left as it is.
    if (!ExtractBuffer(FAddress, reply->Image(), buffer)) return;
    UpdateRegisterMap(buffer);
    UpdateControls(buffer);
  } else if (reply->MsgType == mcpReadBuffer && reply->Address == FAddress) {
    std::copy(std::begin(reply->Buffer), std::end(reply->Buffer), buffer.begin());
    UpdateControls(buffer);
    UpdateRegisterMap(buffer);
  }
}

void TMCPicBufferWindow::UpdateRegisterMap(TBufferView buffer) {
  for (int32_t row = 0; row < kRegisterBufferSize; ++row)
    RegisterMap1->SetRegister(row, buffer[static_cast<std::size_t>(row)]);
}

TBuffer TMCPicBufferWindow::ReadRegisterMap() const {
  TBuffer buffer{};
  for (int32_t row = 0; row < kRegisterBufferSize; ++row)
    buffer[static_cast<std::size_t>(row)] = static_cast<uint8_t>(RegisterMap1->GetRegister(row));
  return buffer;
}

void TMCPicBufferWindow::ShowData(const TBufferFrame& frame) {
  // All eight data edits are set, whatever the frame's length.
  for (std::size_t i = 0; i < Data.size(); ++i) Data[i]->SetValue(static_cast<int32_t>(frame.Data[i]));
}

void TMCPicBufferWindow::ShowHint(const char* hint) { HintPanel->setText(Q(hint)); }

void TMCPicBufferWindow::ReadBtnClick() {
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpReadBuffer);
  msg->Address = FAddress;
  // MsgHandler later takes an mcpReadBuffer reply for FAddress into both the map and the edits.
  PostAndRelease(msg);
}

void TMCPicBufferWindow::WriteBtnClick() {
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpWriteBuffer);
  msg->Address = FAddress;
  // The written bytes are the register map's, not the values in the edits.
  const TBuffer buffer = ReadRegisterMap();
  std::copy(buffer.begin(), buffer.end(), msg->Buffer);
  PostAndRelease(msg);
}

}  // namespace mcpic_buffers
