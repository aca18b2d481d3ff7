// Unit transmit_window: the transmit list "CAN Transmit", rows of frames to send once ("Send")
// or periodically, while the run is started (verbs 1 and 2) for enabled rows or while a row's
// own "Periodic" toggle is on. The rows and their timing are a Trace::TTransmitList
// (transmit_list.h); the table only shows and edits them. An edit that does not make a valid
// row is refused: the cell goes back and the status line says why.
//
// User-interface thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "host/kernel/Cvkernel.h"
#include "plugins/trace/cvtrace_export.h"
#include "plugins/trace/transmit_list.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;

namespace transmit_window {

// Table columns.
enum TTransmitColumn : int { xcId, xcExtended, xcRemote, xcLength, xcData, xcPeriod, xcSent, xcEnabled, xcPeriodic };
inline constexpr int kTransmitColumnCount = 9;

// Ports: out-port 0 (kind can.transmit): the frames the rows send.
class CVTRACE_EXPORT TTransmitWindow : public TPluginWindow {
  Q_OBJECT
public:
  // How often the Sent column is brought up to date.
  static constexpr int kCountRefreshMs = 250;

  explicit TTransmitWindow(QWidget* owner);
  ~TTransmitWindow() override;

  int GetOutportCount() override;
  TMessagePort* GetOutports(int index) override;
  // Verb 1 starts the enabled periodic rows, verb 2 stops them.
  void ExecuteVerb(int verb) override;
  // The rows below "/Rows".
  void SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) override;
  // Damaged rows are left out and the status line says how many.
  void RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) override;

  // What the buttons do; public so that tests and automation can drive them.
  void AddClick();
  void RemoveClick();
  void DuplicateClick();
  // Sends the selected rows once each (a row that is not valid is skipped).
  void SendClick();
  // Edits cell (row, column) as a person typing `text` (check boxes: "1"/"0") would; false,
  // with the reason on the status line, when the edit is refused.
  bool EditCell(int row, int column, const QString& text);
  // Sends what is due now and sets the timer for the next slot (the timer calls it).
  void SendDue();

  Trace::TTransmitList& List() noexcept { return FList; }
  QString StatusText() const;
  // The clock of the periodic timing; tests replace it.
  using TNow = Trace::TTransmitTime (*)();
  void SetClock(TNow now) { FNow = now; }

private:
  void FillRow(int row);
  void RefillTable();
  void RefreshCounts();
  void Schedule();
  void Post(const Trace::TTransmitRow& row);
  void SetNotice(const QString& notice);
  void UpdateStatus();
  void ItemChanged(QTableWidgetItem* item);

  Trace::TTransmitList FList;
  TMessagePort FOutPort;
  TNow FNow;
  bool FFilling = false;
  QString FNotice;

  QPushButton* AddBtn = nullptr;
  QPushButton* RemoveBtn = nullptr;
  QPushButton* DuplicateBtn = nullptr;
  QPushButton* SendBtn = nullptr;
  QTableWidget* RowsGrid = nullptr;
  QLabel* StatusLabel = nullptr;
  QTimer* SendTimer = nullptr;
  QTimer* CountTimer = nullptr;
};

// The registered window class "TTransmitWindow".
extern CVTRACE_EXPORT const TPluginWindowClass TTransmitWindowClass;

}  // namespace transmit_window
