/*
 * A window that holds an editable table of CAN frames and posts them on its single out-port, by
 * hand with Send or periodically through TTransmitList's slot timing. Table edits come in through
 * ItemChanged and are checked in EditCell on a copy of the row, which is stored only when it
 * passes. Update and SendDue follow. FFilling marks the window's own cell writes so they do not
 * come back as edits. A single-shot precise timer drives sending: SendDue posts what TakeDue
 * returns and Schedule arms the timer for NextDue, while a second timer refreshes the Sent column.
 */
#include "plugins/trace/transmit_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <set>

#include "plugins/trace/trace_texts.h"
#include "util/form_helpers.h"
#include "util/forms.h"

namespace transmit_window {

using namespace Trace;
namespace Texts = trace_texts::TransmitTexts;
using Utils::Forms::Named;
using Utils::Forms::NewButton;
using Utils::Forms::Q;

namespace {

Trace::TTransmitTime SteadyNow() { return Trace::TTransmitClock::now(); }

bool IsCheckColumn(int column) {
  return column == xcExtended || column == xcRemote || column == xcEnabled || column == xcPeriodic;
}

}  // namespace

const TPluginWindowClass TTransmitWindowClass =
    TPluginWindowClass::Of<TTransmitWindow>("TTransmitWindow", Texts::kCaption);

TTransmitWindow::TTransmitWindow(QWidget* owner)
    : TPluginWindow(owner), FOutPort(kCanTransmitKind), FNow(&SteadyNow) {
  setWindowTitle(Q(Texts::kCaption));
  AddBtn = NewButton(this, Texts::kAddCaption, "AddBtn");
  // Made in the order they stand, which is the order Tab visits them.
  DuplicateBtn = NewButton(this, Texts::kDuplicateCaption, "DuplicateBtn");
  RemoveBtn = NewButton(this, Texts::kRemoveCaption, "RemoveBtn");
  SendBtn = NewButton(this, Texts::kSendCaption, "SendBtn");

  RowsGrid = Named(new QTableWidget(0, kTransmitColumnCount, this), "RowsGrid");
  RowsGrid->setAccessibleName(Q(Texts::kCaption));
  QStringList headers;
  for (const char* header : Texts::kColumnHeaders) headers << Q(header);
  RowsGrid->setHorizontalHeaderLabels(headers);
  RowsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  RowsGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  RowsGrid->verticalHeader()->hide();
  RowsGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  RowsGrid->horizontalHeader()->setStretchLastSection(true);
  RowsGrid->setWordWrap(false);
  const QFontMetrics metrics(RowsGrid->font());
  // Each column as wide as its widest content or header, plus the cell's margins.
  const QFontMetrics bold(RowsGrid->horizontalHeader()->font());
  // Header text gets 24 pixels of margin and content 16; the wider of the two sets the column.
  const auto fit = [&](int column, const QString& sample) {
    const int header = bold.horizontalAdvance(Q(Texts::kColumnHeaders[column])) + 24;
    RowsGrid->setColumnWidth(column, std::max(header, metrics.horizontalAdvance(sample) + 16));
  };
  fit(xcId, QStringLiteral("DDDDDDDD"));
  fit(xcData, QStringLiteral("DD DD DD DD DD DD DD DD"));
  fit(xcPeriod, QStringLiteral("3600000"));
  fit(xcSent, QStringLiteral("99999999"));
  for (int column : {xcExtended, xcRemote, xcLength, xcEnabled, xcPeriodic}) fit(column, QStringLiteral("88"));

  StatusLabel = Named(new QLabel(this), "StatusLabel");
  StatusLabel->setWordWrap(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddBtn);
  buttons->addWidget(DuplicateBtn);
  buttons->addWidget(RemoveBtn);
  buttons->addStretch(1);
  buttons->addWidget(SendBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(RowsGrid, 1);
  layout->addWidget(StatusLabel);

  // Single-shot: Schedule arms the timer anew after each send, for the next due slot.
  SendTimer = new QTimer(this);
  SendTimer->setSingleShot(true);
  SendTimer->setTimerType(Qt::PreciseTimer);
  // This timer repeats at kCountRefreshMs and only rewrites the Sent column, since periodic sends
  // change counts without repainting a row.
  CountTimer = new QTimer(this);
  CountTimer->setInterval(kCountRefreshMs);

  connect(AddBtn, &QPushButton::clicked, this, &TTransmitWindow::AddClick);
  connect(RemoveBtn, &QPushButton::clicked, this, &TTransmitWindow::RemoveClick);
  connect(DuplicateBtn, &QPushButton::clicked, this, &TTransmitWindow::DuplicateClick);
  connect(SendBtn, &QPushButton::clicked, this, &TTransmitWindow::SendClick);
  connect(RowsGrid, &QTableWidget::itemChanged, this, &TTransmitWindow::ItemChanged);
  connect(SendTimer, &QTimer::timeout, this, &TTransmitWindow::SendDue);
  connect(CountTimer, &QTimer::timeout, this, &TTransmitWindow::RefreshCounts);
  CountTimer->start();
  resize(760, 260);
  UpdateStatus();
}

TTransmitWindow::~TTransmitWindow() = default;

int TTransmitWindow::GetOutportCount() { return 1; }

TMessagePort* TTransmitWindow::GetOutports(int index) { return index == 0 ? &FOutPort : nullptr; }

void TTransmitWindow::ExecuteVerb(int verb) {
  // Other verbs are ignored. SendDue right away sends the rows that have just become active,
  // because their first slot is `now`.
  if (verb != kVerbStartRun && verb != kVerbStopRun) return;
  FList.SetRunning(verb == kVerbStartRun, FNow());
  SendDue();
  UpdateStatus();
}

// ---- Table -------------------------------------------------------------------------------

void TTransmitWindow::FillRow(int row) {
  const TTransmitRow& r = FList.Rows().at(static_cast<size_t>(row));
  // std::exchange keeps the previous flag so a nested call, as from RefillTable, does not clear
  // the guard too early.
  const bool filling = std::exchange(FFilling, true);
  const auto text = [&](int column, const QString& value, bool editable = true) {
    auto* item = RowsGrid->item(row, column);
    if (item == nullptr) {
      item = new QTableWidgetItem;
      RowsGrid->setItem(row, column, item);
    }
    item->setText(value);
    item->setFlags(editable ? (Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable)
                            : (Qt::ItemIsSelectable | Qt::ItemIsEnabled));
  };
  const auto check = [&](int column, bool on) {
    auto* item = RowsGrid->item(row, column);
    if (item == nullptr) {
      item = new QTableWidgetItem;
      RowsGrid->setItem(row, column, item);
    }
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    // Screen readers read the state as the cell's text.
    item->setData(Qt::AccessibleTextRole, on ? QStringLiteral("on") : QStringLiteral("off"));
  };
  text(xcId, QString::fromStdString(TransmitIdText(r)));
  check(xcExtended, r.Extended);
  check(xcRemote, r.Remote);
  text(xcLength, QString::number(r.Length));
  // Data is read-only for remote rows, which send no bytes; Sent is never editable.
  text(xcData, QString::fromStdString(TransmitDataText(r)), !r.Remote);
  text(xcPeriod, QString::number(r.PeriodMs));
  text(xcSent, QString::number(r.Sent), false);
  check(xcEnabled, r.Enabled);
  check(xcPeriodic, r.Periodic);
  FFilling = filling;
}

void TTransmitWindow::RefillTable() {
  const bool filling = std::exchange(FFilling, true);
  RowsGrid->setRowCount(static_cast<int>(FList.Rows().size()));
  for (int row = 0; row < RowsGrid->rowCount(); ++row) FillRow(row);
  FFilling = filling;
  UpdateStatus();
}

void TTransmitWindow::RefreshCounts() {
  const bool filling = std::exchange(FFilling, true);
  // Bounded by both the table and the list, so a table that lags behind the list is never read
  // past its end.
  for (int row = 0; row < RowsGrid->rowCount() && static_cast<size_t>(row) < FList.Rows().size(); ++row)
    if (auto* item = RowsGrid->item(row, xcSent))
      item->setText(QString::number(FList.Rows()[static_cast<size_t>(row)].Sent));
  FFilling = filling;
}

void TTransmitWindow::ItemChanged(QTableWidgetItem* item) {
  // Writes made by FillRow, RefillTable and RefreshCounts arrive here too and are ignored while
  // FFilling is set.
  if (FFilling || item == nullptr) return;
  const QString value =
      IsCheckColumn(item->column()) ? QString(item->checkState() == Qt::Checked ? "1" : "0") : item->text();
  EditCell(item->row(), item->column(), value);
}

bool TTransmitWindow::EditCell(int row, int column, const QString& text) {
  if (row < 0 || static_cast<size_t>(row) >= FList.Rows().size()) return false;
  // The edit is made on a copy; the stored row changes only if the whole row still passes
  // TransmitRowError.
  TTransmitRow edited = FList.Rows()[static_cast<size_t>(row)];
  std::string reason;
  const std::string value = text.trimmed().toStdString();
  switch (column) {
    case xcId: ParseTransmitId(value, edited.Extended, edited.Id, reason); break;
    case xcExtended: edited.Extended = value == "1"; break;
    case xcRemote: edited.Remote = value == "1"; break;
    case xcLength: {
      bool ok = false;
      const int length = text.trimmed().toInt(&ok);
      if (!ok || length < 0 || length > 8)
        reason = Texts::kLengthRange;
      else
        edited.Length = static_cast<uint8_t>(length);
      break;
    }
    case xcData: {
      uint8_t count = 0;
      // A data edit also sets the length to the number of bytes given, so "DE AD" makes the row 2
      // bytes long.
      if (ParseTransmitData(value, edited.Data, count, reason)) edited.Length = count;
      break;
    }
    case xcPeriod: {
      bool ok = false;
      // Any unsigned value parses here; a period above kMaxTransmitPeriodMs is refused later by
      // TransmitRowError.
      const uint period = text.trimmed().toUInt(&ok);
      if (!ok)
        reason = Texts::kPeriodNotNumber;
      else
        edited.PeriodMs = period;
      break;
    }
    case xcEnabled: edited.Enabled = value == "1"; break;
    case xcPeriodic: edited.Periodic = value == "1"; break;
    default: return false;
  }
  // A cell that parses can still make the row invalid, for example unchecking Extended on
  // identifier 0x1000, which is above 0x7FF.
  if (reason.empty()) reason = TransmitRowError(edited);
  if (!reason.empty()) {
    // Refused: the row stays as it was.
    FillRow(row);
    SetNotice(QString::fromStdString(reason));
    return false;
  }
  FList.Rows()[static_cast<size_t>(row)] = edited;
  // Update starts or stops the row's slots, and SendDue sends at once a row that has just become
  // active.
  FList.Update(static_cast<size_t>(row), FNow());
  FillRow(row);
  SetNotice({});
  SendDue();
  return true;
}

// ---- Buttons -----------------------------------------------------------------------------

void TTransmitWindow::AddClick() {
  TTransmitRow row;
  // A new row follows the selected one's identifier, the usual next step when filling a list.
  const int current = RowsGrid->currentRow();
  if (current >= 0 && static_cast<size_t>(current) < FList.Rows().size()) {
    const TTransmitRow& base = FList.Rows()[static_cast<size_t>(current)];
    row.Extended = base.Extended;
    // The identifier is capped at its kind's maximum: after a selected standard 0x7FF the new row
    // also gets 0x7FF. A new row has period 0, so it is never active and nothing needs scheduling.
    row.Id = std::min(base.Id + 1, base.Extended ? kMaxExtendedId : kMaxStandardId);
  }
  const size_t index = FList.Add(row, FNow());
  RefillTable();
  RowsGrid->selectRow(static_cast<int>(index));
}

void TTransmitWindow::RemoveClick() {
  std::set<int> rows;
  for (const QModelIndex& index : RowsGrid->selectionModel()->selectedRows()) rows.insert(index.row());
  if (rows.empty() && RowsGrid->currentRow() >= 0) rows.insert(RowsGrid->currentRow());
  // Rows go from the highest index down so the lower indexes stay valid while erasing.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) FList.Remove(static_cast<size_t>(*it));
  RefillTable();
  // Schedule alone is enough: removing rows never makes anything due, but the row the timer waited
  // for may be gone.
  Schedule();
}

void TTransmitWindow::DuplicateClick() {
  const int current = RowsGrid->currentRow();
  if (current < 0 || static_cast<size_t>(current) >= FList.Rows().size()) return;
  const size_t index = FList.Duplicate(static_cast<size_t>(current), FNow());
  RefillTable();
  RowsGrid->selectRow(static_cast<int>(index));
  // The copy keeps the period and toggles but not the timing, so an active copy starts its slots
  // now.
  SendDue();
}

void TTransmitWindow::SendClick() {
  std::set<int> rows;
  for (const QModelIndex& index : RowsGrid->selectionModel()->selectedRows()) rows.insert(index.row());
  // Unlike Remove, Send does not fall back to the current row; only selected rows are sent.
  if (rows.empty()) {
    SetNotice(Q(Texts::kNoRowSelected));
    return;
  }
  for (const int row : rows) {
    TTransmitRow& r = FList.Rows().at(static_cast<size_t>(row));
    // Rows that could not be sent are skipped silently. Manual sends add to Sent but do not move
    // the periodic slots.
    if (!TransmitRowError(r).empty()) continue;
    Post(r);
    ++r.Sent;
  }
  RefreshCounts();
}

// ---- Sending -----------------------------------------------------------------------------

void TTransmitWindow::Post(const TTransmitRow& row) {
  TKFCanMessage* msg = TKFCanMessage::Create(TransmitFrame(row));
  FOutPort.PostMessage(msg);
  msg->Release();
}

void TTransmitWindow::SendDue() {
  const TTransmitTime now = FNow();
  // Each posted row has already had its Sent count raised by TakeDue.
  for (const size_t index : FList.TakeDue(now)) Post(FList.Rows()[index]);
  Schedule();
}

void TTransmitWindow::Schedule() {
  const std::optional<TTransmitTime> next = FList.NextDue();
  if (!next) {
    SendTimer->stop();
    return;
  }
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - FNow()).count();
  // An overdue slot gives a negative wait and fires at once. Waits are capped at 60 s, so a row
  // with a period of 3600000 ms wakes the timer early; TakeDue then finds nothing due and Schedule
  // arms it again.
  SendTimer->start(static_cast<int>(std::clamp<long long>(wait, 0, 60000)));
}

// ---- Project -------------------------------------------------------------------------------

void TTransmitWindow::SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  TPluginWindow::SaveState(tree, path);
  FList.Save(tree, path);
}

void TTransmitWindow::RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  TPluginWindow::RestoreState(tree, path);
  // Restore replaces every row; the number it dropped is shown as the notice, and any earlier
  // notice is cleared otherwise.
  const int dropped = FList.Restore(tree, path, FNow());
  RefillTable();
  SetNotice(dropped > 0 ? Q(Texts::kRowsDropped).arg(dropped) : QString());
  // Rows whose Periodic toggle is on are active after the restore and get their first frame here.
  SendDue();
}

// ---- Status --------------------------------------------------------------------------------

QString TTransmitWindow::StatusText() const { return StatusLabel->text(); }

void TTransmitWindow::SetNotice(const QString& notice) {
  // The notice stays in the status line until the next edit, restore or refusal replaces it.
  FNotice = notice;
  UpdateStatus();
}

void TTransmitWindow::UpdateStatus() {
  // Active rows are the ones being sent periodically right now, counting both running rows and
  // Periodic ones.
  const auto periodic = std::count_if(FList.Rows().begin(), FList.Rows().end(),
                                      [](const TTransmitRow& row) { return row.Active; });
  QString text = Q(Texts::kStatusRows).arg(FList.Rows().size()).arg(periodic);
  if (!FNotice.isEmpty()) text += QStringLiteral(" — ") + FNotice;
  StatusLabel->setText(text);
  StatusLabel->setAccessibleName(text);
}

}  // namespace transmit_window
