/*
 * Builds the acceptance filter window and connects its identifier edits to the helpers of
 * filter_registers.h. The constructor lays out one column per receive buffer from kBufferFilters
 * and stores each edit, and each filter's LED, at its slot index, so FIdEdits and FLeds follow
 * TFilterSlot order rather than screen order. A register image arriving at MsgHandler sets
 * FConfigMode and, in configuration mode, loads the edits from the image. Controls() reads the
 * edits back as a TFilterControls, which both Write (through FillFilterWrite) and the local
 * acceptance test use. UpdateControlColor enables and colours every identifier edit for the flag.
 */
#include "plugins/mcpic/mcpic_filt.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "host/components/can_id_edit.h"
#include "host/components/led.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "plugins/mcpic/register_fields.h"
#include "plugins/mcpic/register_forms.h"
#include "util/form_helpers.h"

namespace mcpic_filt {

using namespace Cvmcpic_base;
using namespace mcpic_registers;
using namespace mcpic_texts;
using Utils::Forms::Captioned;
using Utils::Forms::Named;
using Utils::Forms::NewButton;
using Utils::Forms::Q;

namespace {

// Upper bound given only to the two mask edits in the constructor. Filter edits keep the bound the
// edit sets itself.
constexpr int32_t kMaskMaximum = 2147483646;

// Grid columns: buffer 0's label, edit and LED, a gap, then buffer 1's.
constexpr int kColumnsPerBuffer = 3;
// Buffer 0 uses columns 0..2 and buffer 1 uses 4..6. Column 3 stays empty and gets a minimum width
// of 24 pixels in the constructor.
constexpr int kBufferColumn[2] = {0, kColumnsPerBuffer + 1};

// Converts a slot or buffer number to the size_t index the std::array members take.
std::size_t Index(int slot) { return static_cast<std::size_t>(slot); }

// An identifier edit with its label as buddy, so that screen readers (and the edit's own
// ", extended" suffix) name it by the label.
TCANId_Edit* NewIdEdit(QWidget* parent, const char* name, const char* caption, QLabel*& label) {
  auto* edit = Named(new TCANId_Edit(parent), name);
  edit->SetOptions({ieSetFocus, ieAutoConvert});
  // The label's object name is the edit's name plus "Label", for example "TestIdLabel".
  label = Named(new QLabel(Q(caption), parent), (std::string(name) + "Label").c_str());
  label->setBuddy(edit);
  return edit;
}

// The background of an edit field: the window colour of an edit while it takes input, the
// button face while it does not.
void ColourEdit(QWidget* edit, bool enabled) {
  // Takes the colour from the application palette rather than the edit's own palette. The edit's
  // palette already holds the colour from the previous call, so disabling and then re-enabling
  // would otherwise never restore the edit's base colour.
  const QPalette system = QApplication::palette(edit);
  QPalette palette = edit->palette();
  // setColor with a role and no group sets every colour group, so the edit keeps this background
  // whether or not it has focus.
  palette.setColor(QPalette::Base, system.color(QPalette::Active, enabled ? QPalette::Base : QPalette::Button));
  edit->setPalette(palette);
}

}  // namespace

const TPluginWindowClass TMCPicFilterWindowClass =
    TPluginWindowClass::Of<TMCPicFilterWindow>("TMCPicFilterWindow", kFilterCaption);

TMCPicFilterWindow::TMCPicFilterWindow(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicFilterWindow"));
  setWindowTitle(Q(kFilterCaption));

  auto* grid = new QGridLayout;
  grid->setColumnMinimumWidth(kColumnsPerBuffer, 24);
  // Each buffer's column: its mask in the first row, its filters below with their LEDs.
  for (int buffer = 0; buffer < 2; ++buffer) {
    const TBufferFilters& filters = kBufferFilters[Index(buffer)];
    const int column = kBufferColumn[buffer];
    // Row 0 holds the mask and rows 1..FilterCount hold the filters. For buffer 1, starting at
    // RXF2 (slot 2), row 3 gives slot 2 + 3 - 1 = 4, which is RXF4.
    for (int row = 0; row <= filters.FilterCount; ++row) {
      const int slot = row == 0 ? filters.Mask : filters.FirstFilter + row - 1;
      const char* caption = kFilterSlotLabels[Index(slot)];
      QLabel* label = nullptr;
      // The slot label serves as both the object name and the caption.
      TCANId_Edit* edit = NewIdEdit(this, caption, caption, label);
      FIdEdits[Index(slot)] = edit;
      grid->addWidget(label, row, column);
      grid->addWidget(edit, row, column + 1);
      // Masks get a bound but no LED. FLeds can be indexed by slot only because filter slots come
      // before the mask slots in TFilterSlot.
      if (IsMaskSlot(slot)) {
        edit->SetMaximum(kMaskMaximum);
        continue;
      }
      auto* led = Named(new TLED(this), (std::string(caption) + "_Led").c_str());
      led->SetColor(lcGreen);
      led->setAccessibleName(Q(caption));
      FLeds[Index(slot)] = led;
      grid->addWidget(led, row, column + 2);
    }
  }

  QLabel* testIdLabel = nullptr;
  // The test identifier is a TCANId_Edit too, so UpdateControlColor's child search enables and
  // colours it along with the eight slot edits.
  TestId = NewIdEdit(this, "TestId", kTestIdLabel, testIdLabel);
  auto* testIdRow = new QHBoxLayout;
  testIdRow->addWidget(testIdLabel);
  testIdRow->addWidget(TestId);
  testIdRow->addStretch(1);

  TestBtn1 = NewButton(this, kTestBuf0Caption, "TestBtn1");
  TestBtn2 = NewButton(this, kTestBuf1Caption, "TestBtn2");
  connect(TestBtn1, &QPushButton::clicked, this, [this] { TestBtn1Click(); });
  connect(TestBtn2, &QPushButton::clicked, this, [this] { TestBtn2Click(); });
  FResultLabels = {Named(new QLabel(this), "ResultLabel0"), Named(new QLabel(this), "ResultLabel1")};
  auto* tests = new QGridLayout;
  tests->setColumnMinimumWidth(1, 24);
  for (int buffer = 0; buffer < 2; ++buffer) {
    QLabel* result = FResultLabels[Index(buffer)];
    QFont bold = result->font();
    bold.setBold(true);
    result->setFont(bold);
    // Room for either result, so that showing one never moves the other column.
    const QFontMetrics metrics(bold);
    // Sized for the wider of "Accepted" and "Rejected", so a later result never changes the
    // layout.
    result->setMinimumWidth(std::max(metrics.horizontalAdvance(Q(kAcceptedText)),
                                     metrics.horizontalAdvance(Q(kRejectedText))));
    // The test buttons sit in columns 0 and 2, with a 24-pixel gap in column 1, and each result
    // label sits under its button.
    tests->addWidget(buffer == 0 ? TestBtn1 : TestBtn2, 0, 2 * buffer, Qt::AlignLeft);
    tests->addWidget(result, 1, 2 * buffer);
  }
  tests->setColumnStretch(0, 1);
  tests->setColumnStretch(2, 1);

  const mcpic_forms::TCommandRow commands = mcpic_forms::NewCommandRow(this);
  ConfigModeBox = commands.ConfigModeBox;
  ReadBtn = commands.ReadBtn;
  WriteBtn = commands.WriteBtn;

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addSpacing(8);
  layout->addLayout(testIdRow);
  layout->addLayout(tests);
  layout->addStretch(1);
  layout->addLayout(commands.Layout);

  // Runs last because it needs ReadBtn and WriteBtn, which exist only once the command row has
  // been created.
  FormCreate();
}

TMCPicFilterWindow::~TMCPicFilterWindow() = default;

void TMCPicFilterWindow::FormCreate() {
  RemoveStatusTexts();
  // FConfigMode is still false here, so every identifier edit and Write start disabled. Read is
  // disabled too, until an image shows configuration mode.
  UpdateControlColor(FConfigMode);
  WriteBtn->setEnabled(false);
  ReadBtn->setEnabled(false);
}

void TMCPicFilterWindow::MsgHandler(const TKFMessage* msg) {
  if (msg == nullptr) return;
  // Releases the message on every return path, including the ones that ignore it.
  const TReleaseOnExit release{msg};
  const auto* image = msg->As<TMCPicDataMsg>();
  if (image == nullptr || image->MsgType != mcpReadAllRegisters) return;
  RemoveStatusTexts();
  UpdateControls(image->Image());
  // Set in code, the box raises no click, so this posts nothing.
  ConfigModeBox->setChecked(FConfigMode);
}

void TMCPicFilterWindow::RemoveStatusTexts() {
  for (QLabel* result : FResultLabels) result->clear();
  for (TLED* led : FLeds) led->SetState(false);
}

void TMCPicFilterWindow::UpdateControls(std::span<const uint8_t, kRegisterImageSize> image) {
  // The CANSTAT byte of the image decides the mode. If that byte does not show configuration mode,
  // the edits keep whatever they held.
  FConfigMode = IsConfigurationMode(image[kCanStatIndex]);
  if (FConfigMode) {
    TFilterControls controls = Controls();
    LoadFilterControls(image, controls);
    for (int slot = 0; slot < kFilterSlotCount; ++slot) {
      TCANId_Edit* edit = FIdEdits[Index(slot)];
      const TIdentifier& id = controls[Index(slot)];
      const auto value = static_cast<int32_t>(id.Value);
      if (IsMaskSlot(slot)) {
        // A mask only takes the value, so its Extended state is left as it was.
        edit->SetValue(value);
      } else if (id.Extended) {
        // Extended is switched on first, so the value is set under the extended range.
        edit->SetExtended(true);
        edit->SetValue(value);
      } else {
        // The value is set to 0 before Extended is cleared, so the switch to standard happens with
        // a value that fits, and the image's value follows.
        edit->SetValue(0);
        edit->SetExtended(false);
        edit->SetValue(value);
      }
    }
  }
  // Read follows the image alone. ConfigModeBoxClick never touches it.
  ReadBtn->setEnabled(FConfigMode);
  WriteBtn->setEnabled(FConfigMode);
  UpdateControlColor(FConfigMode);
}

void TMCPicFilterWindow::ReadControls(TMCPicDataFields& msg) const { FillFilterWrite(Controls(), msg); }

void TMCPicFilterWindow::UpdateControlColor(bool e) {
  // Finds all nine identifier edits: eight slots plus TestId.
  for (TCANId_Edit* edit : findChildren<TCANId_Edit*>()) {
    edit->setEnabled(e);
    ColourEdit(edit, e);
  }
  WriteBtn->setEnabled(e);
}

void TMCPicFilterWindow::ConfigModeBoxClick() {
  // The base helper decides whether the click was the user's and updates FConfigMode (posting
  // mcpInitMode if so). The colouring then follows the resulting flag.
  ConfigModeBoxChanged(*ConfigModeBox, FConfigMode);
  UpdateControlColor(FConfigMode);
}

void TMCPicFilterWindow::TestBtn1Click() { TestBuffer(0); }

void TMCPicFilterWindow::TestBtn2Click() { TestBuffer(1); }

void TMCPicFilterWindow::TestBuffer(int buffer) {
  // Reads the test identifier even while its edit is disabled, so the test works in any mode.
  const TIdentifier test{static_cast<uint32_t>(TestId->GetValue()), TestId->GetExtended()};
  const TAcceptance result = TestAcceptance(buffer, test, Controls());
  const TBufferFilters& filters = kBufferFilters[Index(buffer)];
  // Only this buffer's filters change. For buffer 0, FirstFilter 0 with FilterCount 2 gives slots
  // 0 and 1, RXF0 and RXF1.
  for (int slot = filters.FirstFilter; slot < filters.FirstFilter + filters.FilterCount; ++slot)
    FLeds[Index(slot)]->SetState(result.Matched[Index(slot)]);
  FResultLabels[Index(buffer)]->setText(Q(AcceptanceText(result.Accepted)));
}

// The reply comes back as a register image through MsgHandler.
void TMCPicFilterWindow::ReadBtnClick() { PostAndRelease(TMCPicDataMsg::Create(mcpReadAllRegisters)); }

void TMCPicFilterWindow::WriteBtnClick() {
  // The message is filled before posting, and PostAndRelease then gives it up.
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpWriteFilters);
  ReadControls(*msg);
  PostAndRelease(msg);
}

TFilterControls TMCPicFilterWindow::Controls() const {
  TFilterControls controls;
  for (int slot = 0; slot < kFilterSlotCount; ++slot) {
    const TCANId_Edit* edit = FIdEdits[Index(slot)];
    // Every slot is read in TFilterSlot order, with the edit's value taken as an unsigned
    // identifier together with its Extended flag.
    controls[Index(slot)] = {static_cast<uint32_t>(edit->GetValue()), edit->GetExtended()};
  }
  return controls;
}

}  // namespace mcpic_filt
