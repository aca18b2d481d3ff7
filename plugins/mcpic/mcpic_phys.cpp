/*
 * Builds and runs the bit-timing window: a three-row register map, a grid of six field edits with
 * their up-downs, the bit-rate label and the shared command row, stacked top to bottom. FTiming
 * sits between the two views and holds what they show. A register image refreshes FTiming, and the
 * map, edits and bit rate are then redrawn from it. A user's edit goes in through EditsChanged and
 * a user's map bit through MapChanged, and the other view is redrawn from what FTiming then holds.
 * The configuration-mode flag decides which controls are enabled, and Read and Write post requests
 * to the board link.
 */
#include "plugins/mcpic/mcpic_phys.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>
#include <string>

#include "host/components/int_edit.h"
#include "host/components/register_map.h"
#include "host/components/updown.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "plugins/mcpic/register_forms.h"
#include "util/form_helpers.h"

namespace mcpic_phys {

using namespace Cvmcpic_base;
using namespace mcpic_registers;
using namespace mcpic_texts;
using namespace mcpic_forms;
using Utils::Forms::Captioned;
using Utils::Forms::Named;
using Utils::Forms::NewButton;
using Utils::Forms::Q;

namespace {

// One timing field's edit with its up-down (same range, not wrapping) and its label, the edit's
// buddy, whose caption names both to screen readers. Placed in `grid` at `row`, `column`.
TIntEdit* NewFieldEdit(QWidget* parent, QGridLayout* grid, int row, int column, const char* name,
                       const char* caption, const TFieldRange& range) {
  // The edit gets the field's range before its first value, so the starting value 1 is checked
  // against that range.
  auto* edit = Named(new TIntEdit(parent), name);
  edit->SetMinimum(range.Min);
  edit->SetMaximum(range.Max);
  edit->SetValue(1);
  // Wide enough for four digits, plus 16 pixels for the frame.
  edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
  auto* upDown = Named(new TUpDown(parent), (std::string(name) + "UpDown").c_str());
  upDown->SetMin(range.Min);
  upDown->SetMax(range.Max);
  upDown->SetIncrement(range.Step);
  upDown->SetWrap(false);
  upDown->Associate(edit);
  auto* label = Named(new QLabel(Q(caption), parent), (std::string(name) + "Label").c_str());
  label->setBuddy(edit);
  // The spoken name drops the mnemonic and the colon: "&Prescaler:" becomes "Prescaler", and
  // "Phase Seg &1" becomes "Phase Seg 1".
  const QString spoken = label->text().remove(QLatin1Char('&')).remove(QLatin1Char(':'));
  edit->setAccessibleName(spoken);
  upDown->setAccessibleName(spoken);
  grid->addWidget(label, row, column);
  grid->addWidget(edit, row, column + 1);
  grid->addWidget(upDown, row, column + 2, Qt::AlignLeft);
  return edit;
}

}  // namespace

// The registered class name matches the object name set in the constructor.
const TPluginWindowClass TMCPicPhysicalWindowClass =
    TPluginWindowClass::Of<TMCPicPhysicalWindow>("TMCPicPhysicalWindow", kPhysicalCaption);

TMCPicPhysicalWindow::TMCPicPhysicalWindow(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicPhysicalWindow"));
  setWindowTitle(Q(kPhysicalCaption));

  RegisterMap1 = NewRegisterMap(this, kPhysicalRowCount);
  connect(RegisterMap1, &TRegisterMap::OnBitHint, this, &TMCPicPhysicalWindow::RegisterMap1BitHint);
  connect(RegisterMap1, &TRegisterMap::OnBitChange, this, &TMCPicPhysicalWindow::RegisterMap1BitChange);
  HintPanel = NewHintPanel(this);

  // Two groups of three columns (label, edit, up-down): columns 0-2 and 3-5, with rows 0-2 in each
  // group.
  auto* fields = new QGridLayout;
  BRP = NewFieldEdit(this, fields, 0, 0, "BRP", kPrescalerLabel, kBRPRange);
  SJW = NewFieldEdit(this, fields, 0, 3, "SJW", kPhysicalSJWLabel, kSJWRange);
  PropSeg = NewFieldEdit(this, fields, 1, 0, "PropSeg", kPropSegLabel, kPropSegRange);
  PhaseSeg1 = NewFieldEdit(this, fields, 1, 3, "PhaseSeg1", kPhaseSeg1Label, kPhaseSeg1Range);
  Samples = NewFieldEdit(this, fields, 2, 0, "Samples", kSamplesLabel, kSamplesRange);
  PhaseSeg2 = NewFieldEdit(this, fields, 2, 3, "PhaseSeg2", kPhaseSeg2Label, kPhaseSeg2Range);
  fields->setColumnMinimumWidth(3, 16);
  // Empty column 6 takes all the spare width, so both groups stay packed to the left.
  fields->setColumnStretch(6, 1);
  // All six edits go to one handler. It also runs for values set in code, which UpdateControls
  // keeps from re-packing the map.
  for (TIntEdit* edit : {BRP, SJW, PropSeg, PhaseSeg1, Samples, PhaseSeg2})
    connect(edit, &TIntEdit::ValueChanged, this, [this] { BRPChange(); });

  BitRate = Named(new QLabel(Q(kBitRateDesignText), this), "BitRate");
  // Wide enough for the longest text any crystal frequency gives, so the window never jumps.
  const std::string widest = mcpic_registers::BitRateText({}, std::numeric_limits<uint32_t>::max());
  BitRate->setMinimumWidth(BitRate->fontMetrics().horizontalAdvance(Q(widest)) + 4);

  // The shared command row supplies the mode box and both buttons; its layout is added last.
  const mcpic_forms::TCommandRow buttons = mcpic_forms::NewCommandRow(this);
  ConfigModeBox = buttons.ConfigModeBox;
  ReadBtn = buttons.ReadBtn;
  WriteBtn = buttons.WriteBtn;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(RegisterMap1, 1);
  layout->addWidget(HintPanel);
  layout->addLayout(fields);
  layout->addWidget(BitRate);
  layout->addLayout(buttons.Layout);

  // Runs only after the map and WriteBtn exist, because UpdateControlColor needs both.
  FormCreate();
  // The form's active control: it has the focus once the window is active.
  ConfigModeBox->setFocus();
}

TMCPicPhysicalWindow::~TMCPicPhysicalWindow() = default;

void TMCPicPhysicalWindow::FormCreate() {
  for (int row = 0; row < kPhysicalRowCount; ++row) RegisterMap1->SetRegisterName(row, kPhysicalRowNames[row]);
  // Starts disabled, which matches FConfigMode's initial false.
  UpdateControlColor(false);
}

void TMCPicPhysicalWindow::MsgHandler(const TKFMessage* msg) {
  // Null returns before the release guard is made, so only a real message is ever released.
  if (msg == nullptr) return;
  // Releases the message on every return below, including the ignored types.
  const TReleaseOnExit release{msg};
  const auto* image = msg->As<TMCPicDataMsg>();
  if (image == nullptr || image->MsgType != mcpReadAllRegisters) return;
  // FTiming is refreshed first; the map, the edits and the bit rate are all redrawn from its new
  // state.
  FTiming.Refresh(image->Image());
  UpdateRegisterMap(FTiming.Registers());
  UpdateControls(FTiming.Fields());
  UpdateBitRate();
  // Only a change of mode flips the flag and recolours; an image in the same mode leaves the
  // controls alone.
  if (CanStatShowsConfigMode(image->Data[kCanStatIndex]) != FConfigMode) {
    FConfigMode = !FConfigMode;
    // setChecked raises no clicked: the box set in code asks the board for nothing.
    ConfigModeBox->setChecked(FConfigMode);
    UpdateControlColor(FConfigMode);
  }
}

void TMCPicPhysicalWindow::UpdateControlColor(bool editing) {
  // findChildren reaches all six edits without naming them.
  for (TIntEdit* edit : findChildren<TIntEdit*>()) {
    edit->setEnabled(editing);
    QPalette palette = edit->palette();
    // A non-editing edit takes the application's button colour as its background, so a disabled
    // field looks like the button face.
    palette.setColor(QPalette::Base, QApplication::palette(edit).color(editing ? QPalette::Base : QPalette::Button));
    edit->setPalette(palette);
  }
  // The up-downs follow the same switch, so no step can be taken on a disabled edit.
  for (TUpDown* upDown : findChildren<TUpDown*>()) upDown->setEnabled(editing);
  WriteBtn->setEnabled(editing);
  const auto rows = PhysicalRowBits(editing);
  for (int row = 0; row < kPhysicalRowCount; ++row) SetRowBits(*RegisterMap1, row, rows[row]);
  // Repainted so that the new read-only or read-write state of each bit shows at once.
  RegisterMap1->Repaint();
}

// The shared handler settles the box and FConfigMode between them; the colouring then follows
// whatever the flag holds afterwards.
void TMCPicPhysicalWindow::ConfigModeBoxClick() {
  ConfigModeBoxChanged(*ConfigModeBox, FConfigMode);
  UpdateControlColor(FConfigMode);
}

void TMCPicPhysicalWindow::UpdateRegisterMap(const TBitTimingBytes& bytes) {
  for (int row = 0; row < kPhysicalRowCount; ++row) RegisterMap1->SetRegister(row, bytes[row]);
}

TBitTimingBytes TMCPicPhysicalWindow::ReadRegisterMap() const {
  TBitTimingBytes bytes{};
  // Each map row is narrowed to one byte; row r becomes bytes[r].
  for (int row = 0; row < kPhysicalRowCount; ++row) bytes[row] = static_cast<uint8_t>(RegisterMap1->GetRegister(row));
  return bytes;
}

void TMCPicPhysicalWindow::UpdateControls(const TBitTimingFields& fields) {
  // The edits raise their change event for values set here; inside this scope it leaves the
  // map alone, which keeps the bits no edit shows.
  const auto setting = FTiming.SettingEdits();
  BRP->SetValue(fields.BRP);
  SJW->SetValue(fields.SJW);
  PropSeg->SetValue(fields.PropSeg);
  PhaseSeg1->SetValue(fields.PhaseSeg1);
  Samples->SetValue(fields.Samples);
  PhaseSeg2->SetValue(fields.PhaseSeg2);
}

TBitTimingFields TMCPicPhysicalWindow::ReadControls() const {
  // This brace list must follow TBitTimingFields' member order; swapping two entries would
  // silently swap the fields.
  return {BRP->Value(), SJW->Value(), PropSeg->Value(), PhaseSeg1->Value(), Samples->Value(), PhaseSeg2->Value()};
}

void TMCPicPhysicalWindow::BRPChange() {
  // The map is re-packed only when EditsChanged reports a change; the bit rate is shown either
  // way.
  if (FTiming.EditsChanged(ReadControls())) UpdateRegisterMap(FTiming.Registers());
  UpdateBitRate();
}

void TMCPicPhysicalWindow::UpdateBitRate() { BitRate->setText(Q(FTiming.BitRateText(GetClockFrequency()))); }

void TMCPicPhysicalWindow::RegisterMap1BitHint(int32_t row, int32_t bit) {
  HintPanel->setText(Q(PhysicalHint(row, bit)));
}

void TMCPicPhysicalWindow::RegisterMap1BitChange(int32_t, int32_t) {
  // The whole three-row map is read back and re-derived, so the row and bit arguments are not
  // needed.
  FTiming.MapChanged(ReadRegisterMap());
  UpdateControls(FTiming.Fields());
  UpdateBitRate();
}

// The answer comes back as a register image through MsgHandler.
void TMCPicPhysicalWindow::ReadBtnClick() { PostAndRelease(TMCPicDataMsg::Create(mcpReadAllRegisters)); }

void TMCPicPhysicalWindow::WriteBtnClick() {
  // Write sends the map, not the edits, so any bits the map holds outside the six fields go to the
  // board as shown.
  const TBitTimingBytes bytes = ReadRegisterMap();
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpWriteBitRate);
  for (int row = 0; row < kPhysicalRowCount; ++row) msg->Data[row] = bytes[row];
  PostAndRelease(msg);
}

}  // namespace mcpic_phys
