/*
 * A CAN message view window takes frames from its single input port into a ring store; optionally
 * it writes them to a log through a recorder. A timer calls Refresh every kRefreshIntervalMs,
 * which brings the table model in line with the store, follows the newest row, flushes the log and
 * updates the status line. Controls feed setters such as SetMode, ApplyIdFilter, SetRingSize and
 * SetPaused that change the model or the store's filter and also set their own widget, so
 * RestoreState can drive everything through them. The store, model, formatter and recorder are
 * shared between MsgHandler, Refresh and these setters. SaveState writes scalar values under fixed
 * names below the window's path and leaves the subtree under /Format to the formatter.
 */
#include "plugins/trace/trace_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "host/formatters/Msgfmt.h"
#include "plugins/trace/trace_texts.h"
#include "util/Utils.h"
#include "util/form_helpers.h"
#include "util/forms.h"

namespace trace_window {

using namespace Trace;
using namespace trace_model;
using namespace trace_texts;
namespace LogTexts = trace_texts::LogTexts;
using Utils::Forms::Named;
using Utils::Forms::NewButton;
using Utils::Forms::Q;

namespace {

// These names are appended to the window's state path; renaming one makes projects saved under the
// old name restore the default for that value.
constexpr const char* kModeValue = "/Mode";
constexpr const char* kTimeModeValue = "/TimeMode";
constexpr const char* kColumnsValue = "/Columns";
constexpr const char* kIdFilterValue = "/IdFilter";
constexpr const char* kDirectionValue = "/Direction";
constexpr const char* kRingSizeValue = "/RingSize";
constexpr const char* kFormatKey = "/Format";
// Where a formatter's own SaveState puts its internal name, below kFormatKey.
constexpr const char* kFormatterNameValue = "/Formatter";

QLabel* NewBuddyLabel(QWidget* parent, const char* caption, const char* name, QWidget* buddy) {
  auto* label = Named(new QLabel(Q(caption), parent), name);
  label->setBuddy(buddy);
  return label;
}

QComboBox* NewCombo(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
  auto* combo = Named(new QComboBox(parent), name);
  for (const char* item : items) combo->addItem(Q(item));
  return combo;
}

// The widest text a column shows, for its width: `digit` stands for the widest hexadecimal
// digit of the table's font, so that no identifier or data byte is ever cut.
QString ColumnSample(TTraceColumn column, QChar digit) {
  // One data byte drawn with the widest digit, so the width sample is never narrower than any real
  // byte.
  const QString pair = QString(2, digit);
  switch (column) {
    case tcTime:
      // The largest 32-bit time stamp, 4294967295 ms, shown as seconds with three decimals, is the
      // widest absolute time.
      return QStringLiteral("4294967.295");
    case tcDirection:
      return QStringLiteral("Dir");
    case tcId:
      // Eight digits and an "x", the shape of an extended identifier such as "18FF0001x".
      return QString(8, digit) + QLatin1Char('x');
    case tcFlags:
      return QStringLiteral("RTR OVR");
    case tcLength:
      return QStringLiteral("DLC");
    case tcData:
      // Eight pairs joined by blanks make 23 characters, the longest DataText for a full
      // eight-byte frame.
      return QStringList(8, pair).join(QLatin1Char(' '));
    case tcCount:
      return QStringLiteral("99999999");
    case tcCycle:
      return QStringLiteral("Cycle (ms)");
    case tcFormatter:
      // An empty sample makes FitColumns leave this column's width alone.
      return {};
  }
  return {};
}

// Compares the advances of all sixteen digits; a tie keeps the earlier one, so a font with equal
// digit widths yields '0'.
QChar WidestHexDigit(const QFontMetrics& metrics) {
  QChar widest = QLatin1Char('0');
  for (const QChar c : QStringLiteral("0123456789ABCDEF"))
    if (metrics.horizontalAdvance(c) > metrics.horizontalAdvance(widest)) widest = c;
  return widest;
}

// Removes every mnemonic ampersand: "&Copy" becomes "Copy", and "C&lear" becomes "Clear".
std::string PlainCaption(const char* caption) {
  std::string text = caption;
  std::erase(text, '&');
  return text;
}

}  // namespace

const TPluginWindowClass TTraceWindowClass = TPluginWindowClass::Of<TTraceWindow>("TTraceWindow", kTraceCaption);

// Port index 0 is the one GetInports answers for; every message arriving on it goes to MsgHandler.
TTraceWindow::TTraceWindow(QWidget* owner) : TPluginWindow(owner), FInPort(this, 0, kCanFramesKind) {
  FInPort.SetHandler(this, &TTraceWindow::MsgHandler);
  setWindowTitle(Q(kTraceCaption));

  ModeCombo = NewCombo(this, "ModeCombo", {kModeChronological, kModeById});
  TimeModeCombo = NewCombo(this, "TimeModeCombo", {kTimeAbsolute, kTimeRelative, kTimeDelta});
  for (int i = 0; i < TimeModeCombo->count(); ++i)
    TimeModeCombo->setItemData(i, Q(kTimeModeHints[i]), Qt::ToolTipRole);
  FormatterCombo = Named(new QComboBox(this), "FormatterCombo");
  // Long formatter names are cut rather than widening the window.
  FormatterCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Twelve characters stay visible however short the formatter names are.
  FormatterCombo->setMinimumContentsLength(12);
  ConfigureBtn = NewButton(this, kConfigureCaption, "ConfigureBtn");
  ColumnsBtn = NewButton(this, kColumnsCaption, "ColumnsBtn");
  // The menu belongs to the button and is emptied and refilled by FillColumnsMenu whenever the
  // columns change.
  ColumnsMenu = new QMenu(ColumnsBtn);
  ColumnsBtn->setMenu(ColumnsMenu);
  PauseBtn = NewButton(this, kPauseCaption, "PauseBtn");
  // Checkable, so its checked state shows FPaused; SetPaused keeps the two in line when called
  // from code.
  PauseBtn->setCheckable(true);
  ClearBtn = NewButton(this, kClearCaption, "ClearBtn");
  CopyBtn = NewButton(this, kCopyCaption, "CopyBtn");
  ExportBtn = NewButton(this, kExportCaption, "ExportBtn");
  RecordBtn = NewButton(this, LogTexts::kRecordCaption, "RecordBtn");
  // Its checked state shows recording; RecordClick, StartRecording, StopRecording and
  // RecordingFailed each set it to match the recorder.
  RecordBtn->setCheckable(true);

  IdFilterEdit = Named(new QLineEdit(this), "IdFilterEdit");
  IdFilterEdit->setPlaceholderText(Q(kIdFilterPlaceholder));
  IdFilterError = Named(new QLabel(this), "IdFilterError");
  // The filter's error message, shown only while the last text entered could not be parsed.
  IdFilterError->setStyleSheet(QStringLiteral("color: #b00020;"));
  IdFilterError->setWordWrap(true);
  IdFilterError->hide();
  DirectionCombo = NewCombo(this, "DirectionCombo", {kDirectionAll, kDirectionReceived, kDirectionTransmitted});
  RingSizeSpin = Named(new QSpinBox(this), "RingSizeSpin");
  // Limits come from the store; SetRingSize clamps again for values that arrive from saved state.
  RingSizeSpin->setRange(static_cast<int>(TTraceStore::kMinCapacity), static_cast<int>(TTraceStore::kMaxCapacity));
  RingSizeSpin->setValue(static_cast<int>(FStore.Capacity()));
  RingSizeSpin->setSuffix(Q(kRingSizeSuffix));
  RingSizeSpin->setGroupSeparatorShown(true);
  // Without keyboard tracking, valueChanged fires when the edit is finished rather than per
  // keystroke, so typing 50000 does not resize the ring to 5, 50 and 500 along the way.
  RingSizeSpin->setKeyboardTracking(false);
  RingSizeSpin->setSingleStep(10000);

  FModel = new TTraceModel(FStore, this);
  MessageGrid = Named(new QTableView(this), "MessageGrid");
  MessageGrid->setAccessibleName(Q(kTraceCaption));
  MessageGrid->setModel(FModel);
  MessageGrid->setItemDelegate(new TDataBytesDelegate(MessageGrid));
  MessageGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  MessageGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  MessageGrid->setWordWrap(false);
  MessageGrid->setShowGrid(false);
  MessageGrid->setAlternatingRowColors(true);
  MessageGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MessageGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  MessageGrid->verticalHeader()->hide();
  MessageGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  MessageGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(MessageGrid->font()).height() + 4);
  MessageGrid->horizontalHeader()->setStretchLastSection(true);
  MessageGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A widget-context shortcut fires only while the table has focus; the action also appears in the
  // table's context menu through ActionsContextMenu.
  auto* copyAction = new QAction(Q(PlainCaption(kCopyCaption)), MessageGrid);
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setShortcutContext(Qt::WidgetShortcut);
  MessageGrid->addAction(copyAction);
  MessageGrid->setContextMenuPolicy(Qt::ActionsContextMenu);

  StatusLabel = Named(new QLabel(this), "StatusLabel");
  StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  StatusLabel->setWordWrap(true);

  // Four short rows rather than one long one, so that the window works from about 560 pixels
  // wide: view, formatter and actions, filter and columns, and the counts with the ring's size.
  auto* view = new QHBoxLayout;
  view->addWidget(NewBuddyLabel(this, kModeLabel, "ModeLabel", ModeCombo));
  view->addWidget(ModeCombo);
  view->addSpacing(8);
  view->addWidget(NewBuddyLabel(this, kTimeLabel, "TimeModeLabel", TimeModeCombo));
  view->addWidget(TimeModeCombo);
  view->addStretch(1);
  view->addWidget(PauseBtn);
  view->addWidget(ClearBtn);

  auto* format = new QHBoxLayout;
  format->addWidget(NewBuddyLabel(this, kFormatterLabel, "FormatterLabel", FormatterCombo));
  format->addWidget(FormatterCombo, 1);
  format->addWidget(ConfigureBtn);
  format->addSpacing(8);
  format->addWidget(CopyBtn);
  format->addWidget(ExportBtn);
  format->addWidget(RecordBtn);

  auto* filters = new QHBoxLayout;
  filters->addWidget(NewBuddyLabel(this, kIdFilterLabel, "IdFilterLabel", IdFilterEdit));
  filters->addWidget(IdFilterEdit, 1);
  filters->addSpacing(8);
  filters->addWidget(NewBuddyLabel(this, kDirectionLabel, "DirectionLabel", DirectionCombo));
  filters->addWidget(DirectionCombo);
  filters->addSpacing(8);
  filters->addWidget(ColumnsBtn);

  auto* counts = new QHBoxLayout;
  counts->addWidget(StatusLabel, 1);
  counts->addWidget(NewBuddyLabel(this, kRingSizeLabel, "RingSizeLabel", RingSizeSpin));
  counts->addWidget(RingSizeSpin);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(view);
  layout->addLayout(format);
  layout->addLayout(filters);
  layout->addWidget(IdFilterError);
  layout->addWidget(MessageGrid, 1);
  layout->addLayout(counts);

  // Tab goes row by row as the rows read, left to right; the controls were made in another
  // order.
  QWidget* const tabOrder[] = {ModeCombo, TimeModeCombo, PauseBtn,     ClearBtn,       FormatterCombo,
                                     ConfigureBtn, CopyBtn,    ExportBtn,    RecordBtn,      IdFilterEdit,
                                     DirectionCombo, ColumnsBtn, MessageGrid, RingSizeSpin};
  // setTabOrder links neighbours, so the loop starts at 1 and pairs each control with the one
  // before it.
  for (std::size_t i = 1; i < std::size(tabOrder); ++i)
    setTabOrder(tabOrder[i - 1], tabOrder[i]);

  // The item index becomes the enum value directly, which depends on the item order in
  // trace_texts.h.
  connect(ModeCombo, &QComboBox::activated, this, [this](int index) { SetMode(static_cast<TTraceMode>(index)); });
  connect(TimeModeCombo, &QComboBox::activated, this,
          [this](int index) { SetTimeMode(static_cast<TTimeMode>(index)); });
  connect(FormatterCombo, &QComboBox::activated, this,
          [this](int index) { SelectFormatter(FormatterCombo->itemData(index).toString().toStdString()); });
  connect(ConfigureBtn, &QPushButton::clicked, this, &TTraceWindow::ConfigureClick);
  connect(PauseBtn, &QPushButton::toggled, this, &TTraceWindow::SetPaused);
  connect(ClearBtn, &QPushButton::clicked, this, &TTraceWindow::ClearClick);
  connect(CopyBtn, &QPushButton::clicked, this, &TTraceWindow::CopyClick);
  connect(copyAction, &QAction::triggered, this, &TTraceWindow::CopyClick);
  connect(ExportBtn, &QPushButton::clicked, this, &TTraceWindow::ExportClick);
  connect(RecordBtn, &QPushButton::clicked, this, &TTraceWindow::RecordClick);
  // editingFinished fires on Return or when focus leaves, so a half-typed range is not parsed and
  // reported while the user types.
  connect(IdFilterEdit, &QLineEdit::editingFinished, this, [this] { ApplyIdFilter(IdFilterEdit->text()); });
  connect(DirectionCombo, &QComboBox::activated, this,
          [this](int index) { SetDirection(static_cast<TDirectionFilter>(index)); });
  connect(RingSizeSpin, &QSpinBox::valueChanged, this, &TTraceWindow::SetRingSize);
  // Columns can change with a reset, so widths are recomputed each time.
  connect(FModel, &QAbstractItemModel::modelReset, this, &TTraceWindow::FitColumns);
  // The table follows the newest frame until the user scrolls away from the bottom, and again
  // once the user scrolls back there. Only the user's own scrolling counts: rows coming and
  // going move the scroll bar too.
  QScrollBar* bar = MessageGrid->verticalScrollBar();
  // When actionTriggered fires, sliderPosition already holds the position the action leads to, so
  // reaching the maximum turns following back on and any other position turns it off.
  connect(bar, &QScrollBar::actionTriggered, this,
          [this, bar](int) { FFollowTail = bar->sliderPosition() >= bar->maximum(); });

  // No formatter exists yet, so the combo lands on "(none)" and Configure stays disabled until
  // UseFormatter gets one.
  FillFormatterCombo();
  FillColumnsMenu();
  ConfigureBtn->setEnabled(false);
  FitColumns();

  RefreshTimer = new QTimer(this);
  RefreshTimer->setInterval(kRefreshIntervalMs);
  connect(RefreshTimer, &QTimer::timeout, this, &TTraceWindow::Refresh);
  RefreshTimer->start();
  // Fills the status line at once rather than after the first timer tick.
  UpdateStatus();
  resize(640, 480);
}

TTraceWindow::~TTraceWindow() {
  // The table asks the model and the model the formatter while they go; take
  // the model off first.
  MessageGrid->setModel(nullptr);
}

int TTraceWindow::GetInportCount() { return 1; }

// Only index 0 is this window's own port; other indices go to the base class.
TMessageQueue* TTraceWindow::GetInports(int index) {
  if (index == 0) return &FInPort;
  return TPluginWindow::GetInports(index);
}

// Only CAN frames are handled. While paused they are only counted in FSkipped, so they are neither
// stored nor recorded.
void TTraceWindow::MsgHandler(const TKFMessage* msg) {
  if (const auto* frame = msg->As<TKFCanMessage>()) {
    if (FPaused) {
      ++FSkipped;
    } else {
      const TTraceFrame traceFrame =
          MakeTraceFrame(frame->Id, frame->Dlc, frame->Flags, frame->TimeStamp, frame->Channel, frame->Data);
      // The log gets what the view shows: the frames its filter accepts.
      if (FRecorder.Recording() && FStore.Filter().Accepts(traceFrame)) {
        std::string error;
        if (!FRecorder.Record(traceFrame, error)) RecordingFailed(error);
      }
      FStore.Push(traceFrame);
    }
  }
  // Every message is released here, whatever its kind and whether or not it was paused.
  msg->Release();
}

void TTraceWindow::Refresh() {
  // Scrolling happens only when Sync answers true, not on every tick.
  if (FModel->Sync()) FollowTail();
  // The counter grows by one interval per tick while recording; with a 100 ms interval and a 1000
  // ms flush interval, every tenth tick flushes and sets it back to zero.
  if (FRecorder.Recording() && (FSinceFlushMs += kRefreshIntervalMs) >= TTraceRecorder::kFlushIntervalMs) {
    FSinceFlushMs = 0;
    std::string error;
    if (!FRecorder.Flush(error)) RecordingFailed(error);
  }
  UpdateStatus();
}

// The checkable button has already toggled itself when this runs; a click while recording means
// stop, and a cancelled dialog or failed start unchecks it again.
void TTraceWindow::RecordClick() {
  if (FRecorder.Recording()) {
    StopRecording();
    return;
  }
  std::string fileName;
  if (!Utils::SaveFileDialog(this, LogTexts::kLogFilter, LogTexts::kLogExtension, fileName, "") ||
      !StartRecording(fileName))
    RecordBtn->setChecked(false);
}

// On failure the recorder's message is shown and the button is left for the caller to reset. On
// success the flush counter restarts, so the first flush comes one full interval later.
bool TTraceWindow::StartRecording(const std::string& fileName) {
  std::string error;
  if (!FRecorder.Start(fileName, error)) {
    Utils::MessageDlg(error, Utils::mtError, {Utils::mbOK});
    return false;
  }
  FSinceFlushMs = 0;
  RecordBtn->setChecked(true);
  UpdateStatus();
  return true;
}

void TTraceWindow::StopRecording() {
  // Path and count are read before Stop is called, and the notice names both.
  const std::string path = FRecorder.Path();
  const uint64_t frames = FRecorder.Frames();
  std::string error;
  RecordBtn->setChecked(false);
  if (!FRecorder.Stop(error)) {
    RecordingFailed(error);
    return;
  }
  SetNotice(Q(LogTexts::kRecordedStatus).arg(Q(path)).arg(QLocale().toString(static_cast<qulonglong>(frames))));
}

// The reason goes both into the status line, where it stays, and into a modal message box.
void TTraceWindow::RecordingFailed(const std::string& error) {
  RecordBtn->setChecked(false);
  const QString text = Q(LogTexts::kRecordingStopped).arg(QString::fromStdString(error));
  SetNotice(text);
  Utils::MessageDlg(text.toStdString(), Utils::mtError, {Utils::mbOK});
}

void TTraceWindow::FollowTail() {
  // Only the chronological view follows the newest frame, and only while the user has not scrolled
  // away.
  if (FFollowTail && FModel->Mode() == tmChronological) MessageGrid->scrollToBottom();
}

QString TTraceWindow::StatusText() const {
  const QLocale locale;
  // Chronological mode counts the shown frame range, for example ShownFirst 120 and ShownEnd 500
  // give 380; by-identifier mode counts the distinct identifiers shown.
  const uint64_t shown =
      FModel->Mode() == tmChronological ? FStore.ShownEnd() - FStore.ShownFirst() : FStore.ShownIds().size();
  QString text = Q(kStatusText)
                     .arg(locale.toString(static_cast<qulonglong>(shown)))
                     .arg(locale.toString(static_cast<qulonglong>(FStore.Total())))
                     .arg(locale.toString(static_cast<qulonglong>(FStore.Dropped())));
  if (FSkipped > 0) text += Q(kStatusPausedText).arg(locale.toString(static_cast<qulonglong>(FSkipped)));
  if (FRecorder.Recording())
    text += QStringLiteral(" — ") + Q(LogTexts::kRecordingStatus)
                                        .arg(Q(FRecorder.Path()))
                                        .arg(locale.toString(static_cast<qulonglong>(FRecorder.Frames())));
  if (!FNotice.isEmpty()) text += QStringLiteral(" — ") + FNotice;
  return text;
}

void TTraceWindow::UpdateStatus() {
  const QString text = StatusText();
  // The label is set only when the text differs, so the label is not touched on ticks where
  // nothing changed.
  if (StatusLabel->text() != text) StatusLabel->setText(text);
}

void TTraceWindow::SetNotice(const QString& notice) {
  FNotice = notice;
  UpdateStatus();
}

void TTraceWindow::FitColumns() {
  const QFontMetrics metrics(MessageGrid->font());
  const auto& shown = FModel->ShownColumns();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const QString sample = ColumnSample(shown[i], WidestHexDigit(metrics));
    if (sample.isEmpty()) continue;  // the formatter's column takes what is left
    const QString header = FModel->headerData(static_cast<int>(i), Qt::Horizontal).toString();
    // The width is the wider of sample and header plus 16 pixels of margin; for tcLength the
    // header "DLC" and the sample are the same.
    const int width = std::max(metrics.horizontalAdvance(sample), metrics.horizontalAdvance(header)) + 16;
    MessageGrid->setColumnWidth(static_cast<int>(i), width);
  }
}

// ---- Controls
// -------------------------------------------------------------------------------

void TTraceWindow::SetMode(TTraceMode mode) {
  // Any value other than the two known modes falls back to chronological.
  if (mode != tmChronological && mode != tmById) mode = tmChronological;
  ModeCombo->setCurrentIndex(mode);
  FModel->SetMode(mode);
  FollowTail();
  // Rebuilt so the menu's checks match the model's columns after the mode change.
  FillColumnsMenu();
  UpdateStatus();
}

void TTraceWindow::SetTimeMode(TTimeMode mode) {
  // Values past tmDelta fall back to absolute.
  if (mode > tmDelta) mode = tmAbsolute;
  TimeModeCombo->setCurrentIndex(mode);
  FModel->SetTimeMode(mode);
}

void TTraceWindow::SetColumns(TColumnMask mask) {
  // Bits above the nine columns are dropped: a stored -1 becomes 0x1FF, all columns.
  mask &= kAllColumns;
  // A view without a column would show nothing to get the columns back from.
  if (mask == 0) mask = kAllColumns;
  FModel->SetColumns(mask);
  FollowTail();
  FillColumnsMenu();
}

void TTraceWindow::FillColumnsMenu() {
  ColumnsMenu->clear();
  for (int i = 0; i < kTraceColumnCount; ++i) {
    const auto column = static_cast<TTraceColumn>(i);
    const QString caption = column == tcFormatter ? Q(kFormatterLabel).remove(QLatin1Char('&')).remove(QLatin1Char(':'))
                                                  : Q(ColumnHeader(column));
    QAction* action = ColumnsMenu->addAction(caption);
    action->setCheckable(true);
    action->setChecked((FModel->Columns() & ColumnBit(column)) != 0);
    connect(action, &QAction::toggled, this, [this, column](bool on) {
      const TColumnMask bit = ColumnBit(column);
      // Flips this column's bit in the current mask; unchecking the last visible column gives 0,
      // which SetColumns turns back into all columns.
      SetColumns(on ? FModel->Columns() | bit : FModel->Columns() & ~bit);
    });
  }
}

void TTraceWindow::FillFormatterCombo() {
  // The current formatter's internal name is kept so that the refilled list can select it again;
  // if it is no longer listed, findData gives -1 and std::max falls back to "(none)".
  const std::string current = FFormatter ? FFormatter->GetInternalName() : std::string();
  FormatterCombo->clear();
  FormatterCombo->addItem(Q(kNoFormatter), QString());
  for (const TFormatterInfo& info : RegisteredFormatters())
    FormatterCombo->addItem(Q(info.DisplayName), Q(info.InternalName));
  const int index = FormatterCombo->findData(Q(current));
  FormatterCombo->setCurrentIndex(std::max(index, 0));
}

void TTraceWindow::UseFormatter(std::unique_ptr<TStdMessageFormatter> formatter) {
  // The model lets go of the old formatter before it is destroyed.
  FModel->SetFormatter(formatter.get());
  FFormatter = std::move(formatter);
  FollowTail();
  ConfigureBtn->setEnabled(FFormatter != nullptr);
  // Brings the combo in line as well when the formatter comes from RestoreState rather than from
  // the combo.
  const int index = FormatterCombo->findData(Q(FFormatter ? FFormatter->GetInternalName() : std::string()));
  FormatterCombo->setCurrentIndex(std::max(index, 0));
  FormatterCombo->setToolTip(FFormatter ? Q(FFormatter->GetHint()) : QString());
}

// Returns false when CreateFormatter gives no formatter for the name; the current formatter then
// stays in use.
bool TTraceWindow::SelectFormatter(const std::string& internalName) {
  if (internalName.empty()) {
    UseFormatter(nullptr);
    return true;
  }
  std::unique_ptr<TStdMessageFormatter> formatter = CreateFormatter(internalName);
  if (!formatter) return false;
  UseFormatter(std::move(formatter));
  return true;
}

void TTraceWindow::ConfigureClick() {
  if (!FFormatter) return;
  // Only a confirmed dialog makes the model re-ask the formatter for its texts and refreshes the
  // hint in the tool tip.
  if (FFormatter->Configure(static_cast<QWidget*>(this))) {
    FModel->FormatterChanged();
    FormatterCombo->setToolTip(Q(FFormatter->GetHint()));
  }
}

bool TTraceWindow::ApplyIdFilter(const QString& text) {
  // On a parse error the store's filter stays as it was; the message appears under the filter bar
  // and as the field's tool tip.
  const TIdFilterParse parsed = ParseIdFilter(text.toStdString());
  if (!parsed.Ok) {
    IdFilterError->setText(Q(parsed.Error));
    IdFilterError->show();
    IdFilterEdit->setToolTip(Q(parsed.Error));
    return false;
  }
  IdFilterError->clear();
  IdFilterError->hide();
  IdFilterEdit->setToolTip({});
  TTraceFilter filter = FStore.Filter();
  filter.Ranges = parsed.Ranges;
  // The parsed ranges are written back in IdFilterText's form, so the field and the saved state
  // always hold the same normalised text.
  FFilterText = Q(IdFilterText(parsed.Ranges));
  if (IdFilterEdit->text() != FFilterText) IdFilterEdit->setText(FFilterText);
  // The store's filter is replaced and the view refreshed only when the ranges actually changed.
  if (!(filter == FStore.Filter())) {
    FStore.SetFilter(std::move(filter));
    Refresh();
  }
  return true;
}

void TTraceWindow::SetDirection(TDirectionFilter direction) {
  // Values past dfTransmitted fall back to dfAll; when nothing changes, the combo is set and the
  // store is left alone.
  if (direction > dfTransmitted) direction = dfAll;
  DirectionCombo->setCurrentIndex(direction);
  if (direction == FStore.Filter().Direction) return;
  TTraceFilter filter = FStore.Filter();
  filter.Direction = direction;
  FStore.SetFilter(std::move(filter));
  Refresh();
}

void TTraceWindow::SetRingSize(int frames) {
  // Clamped to the store's limits, for callers that pass a value the spin box never held.
  const auto capacity =
      static_cast<std::size_t>(std::clamp<int64_t>(frames, TTraceStore::kMinCapacity, TTraceStore::kMaxCapacity));
  if (RingSizeSpin->value() != static_cast<int>(capacity)) {
    // The blocker keeps setValue from firing valueChanged and re-entering this method.
    const QSignalBlocker block(RingSizeSpin);
    RingSizeSpin->setValue(static_cast<int>(capacity));
  }
  // The store is resized only when the capacity differs.
  if (capacity == FStore.Capacity()) return;
  FStore.SetCapacity(capacity);
  Refresh();
}

void TTraceWindow::SetPaused(bool paused) {
  FPaused = paused;
  if (PauseBtn->isChecked() != paused) {
    // Blocked so that setChecked does not emit toggled and call SetPaused again.
    const QSignalBlocker block(PauseBtn);
    PauseBtn->setChecked(paused);
  }
  PauseBtn->setText(Q(paused ? kResumeCaption : kPauseCaption));
  // The accessible name drops the ampersand, so screen readers read "Resume" rather than
  // "&Resume".
  PauseBtn->setAccessibleName(Q(PlainCaption(paused ? kResumeCaption : kPauseCaption)));
  UpdateStatus();
}

void TTraceWindow::ClearClick() {
  // Clear also resets the skip count and any notice; Refresh brings the model in line at once
  // instead of waiting for the timer.
  FStore.Clear();
  FSkipped = 0;
  FNotice.clear();
  Refresh();
}

void TTraceWindow::CopyClick() {
  std::vector<int> rows;
  // selectedRows follows the order of selection, so the rows are sorted; picking row 7 then row 3
  // still copies row 3 first.
  for (const QModelIndex& index : MessageGrid->selectionModel()->selectedRows()) rows.push_back(index.row());
  if (rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  QApplication::clipboard()->setText(Q(RowsAsText(FModel->RowTexts(rows))));
}

std::string TTraceWindow::ExportTo(const std::string& fileName) {
  TColumnMask columns = 0;
  // The export mask is built from the columns the model shows, not from the menu's stored mask.
  for (const TTraceColumn column : FModel->ShownColumns()) columns |= ColumnBit(column);
  return ExportCsv(fileName, FStore, columns, FModel->TimeMode(), FModel->FormatterHeader(),
                   [this](const TTraceFrame& frame) { return FModel->FormatterText(frame); });
}

void TTraceWindow::ExportClick() {
  std::string fileName;
  if (!Utils::SaveFileDialog(this, kExportFilter, kExportExtension, fileName, "")) return;
  const std::string error = ExportTo(fileName);
  if (!error.empty()) {
    Utils::MessageDlg(error, Utils::mtError, {Utils::mbOK});
    return;
  }
  // The notice counts the shown frame range, the same frames ExportCsv writes.
  SetNotice(Q(kExportedText)
                .arg(QLocale().toString(static_cast<qulonglong>(FStore.ShownEnd() - FStore.ShownFirst())))
                .arg(Q(fileName)));
}

// ---- Project state
// --------------------------------------------------------------------------

void TTraceWindow::SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  TPluginWindow::SaveState(tree, path);
  tree.WriteInteger(path + kModeValue, FModel->Mode());
  tree.WriteInteger(path + kTimeModeValue, FModel->TimeMode());
  tree.WriteInteger(path + kColumnsValue, static_cast<int32_t>(FModel->Columns()));
  tree.WriteString(path + kIdFilterValue, IdFilterText(FStore.Filter().Ranges));
  tree.WriteInteger(path + kDirectionValue, FStore.Filter().Direction);
  tree.WriteInteger(path + kRingSizeValue, static_cast<int32_t>(FStore.Capacity()));
  // The old subtree is deleted first, so a formatter removed since the last save leaves nothing
  // behind and a new one writes into an empty key.
  tree.DeleteKey(path + kFormatKey);
  if (FFormatter) FFormatter->SaveState(tree, path + kFormatKey);
}

void TTraceWindow::RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  TPluginWindow::RestoreState(tree, path);
  constexpr auto kDefaultRing = static_cast<int32_t>(TTraceStore::kDefaultCapacity);
  // The ring size is checked against the store's limits; a damaged value falls back to the default
  // capacity instead of being clamped.
  const int32_t ringSize = tree.ReadIntegerDef(path + kRingSizeValue, kDefaultRing);
  const bool ringUsable = ringSize >= static_cast<int32_t>(TTraceStore::kMinCapacity) &&
                          ringSize <= static_cast<int32_t>(TTraceStore::kMaxCapacity);
  SetRingSize(ringUsable ? ringSize : kDefaultRing);
  const int32_t mode = tree.ReadIntegerDef(path + kModeValue, tmChronological);
  SetMode(mode == tmById ? tmById : tmChronological);
  const int32_t timeMode = tree.ReadIntegerDef(path + kTimeModeValue, tmAbsolute);
  SetTimeMode(timeMode >= tmAbsolute && timeMode <= tmDelta ? static_cast<TTimeMode>(timeMode) : tmAbsolute);
  // SetColumns drops unknown bits and turns an empty mask into all columns.
  SetColumns(static_cast<TColumnMask>(tree.ReadIntegerDef(path + kColumnsValue, static_cast<int32_t>(kAllColumns))));
  const int32_t direction = tree.ReadIntegerDef(path + kDirectionValue, dfAll);
  SetDirection(direction >= dfAll && direction <= dfTransmitted ? static_cast<TDirectionFilter>(direction) : dfAll);

  QString notice;
  // The stored text goes through ApplyIdFilter like typed text; if it fails, the notice keeps its
  // error, and the field and filter are cleared to show all identifiers.
  const QString filterText = Q(tree.ReadStringDef(path + kIdFilterValue, ""));
  IdFilterEdit->setText(filterText);
  if (!ApplyIdFilter(filterText)) {
    notice = Q(kFilterRestoreText).arg(IdFilterError->text());
    IdFilterEdit->clear();
    ApplyIdFilter({});
  }

  // The combo is refilled so it lists the formatters registered now before the stored one is
  // looked up.
  FillFormatterCombo();
  const std::string formatKey = path + kFormatKey;
  const std::string formatterName = tree.ReadStringDef(formatKey + kFormatterNameValue, "");
  std::unique_ptr<TStdMessageFormatter> formatter;
  // An empty name means no formatter was saved, which gives no notice.
  if (!formatterName.empty()) {
    try {
      formatter = CreateFormatterFromState(tree, formatKey);
    } catch (const std::exception&) {
      formatter.reset();
    }
    if (!formatter) {
      const QString missing = Q(kFormatterMissingText).arg(Q(formatterName));
      notice = notice.isEmpty() ? missing : notice + QStringLiteral(" ") + missing;
    }
  }
  // Called even with no formatter, so a formatter in use before the restore is dropped.
  UseFormatter(std::move(formatter));
  // An empty notice clears any notice left from before.
  SetNotice(notice);
}

void TTraceWindow::Setup() {
  TPluginWindow::Setup();
  // Formatters registered after construction appear in the combo once Setup runs.
  FillFormatterCombo();
}

}  // namespace trace_window
