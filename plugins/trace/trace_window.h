// Unit trace_window: the message view "CAN Messages", a window that shows the
// frames arriving on its in-port chronologically or one row per identifier,
// with a formatter's text, filters, pause, copy and CSV export. The frames live
// in a TTraceStore (trace_store.h); the table reads them through TTraceModel in
// batches, so frames arrive at bus rate without a repaint each.
//
// User-interface thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "host/kernel/Cvkernel.h"
#include "plugins/trace/cvtrace_export.h"
#include "plugins/trace/trace_model.h"
#include "plugins/trace/trace_recorder.h"
#include "plugins/trace/trace_store.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;
class TStdMessageFormatter;

namespace trace_window {

// Ports: in-port 0 (FInPort, kind can.frames): frames seen on a bus. Other
// messages are released unread.
class CVTRACE_EXPORT TTraceWindow : public TPluginWindow {
  Q_OBJECT
public:
  // How often the table takes the frames that arrived.
  static constexpr int kRefreshIntervalMs = 100;

  explicit TTraceWindow(QWidget* owner);
  ~TTraceWindow() override;

  int GetInportCount() override;
  TMessageQueue* GetInports(int index) override;
  void MsgHandler(const TKFMessage* msg) override;

  // "/Mode", "/TimeMode", "/Columns", "/IdFilter", "/Direction", "/RingSize"
  // and the formatter below "/Format".
  void SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) override;
  // Missing or damaged values give the defaults; a formatter that is not loaded
  // or a filter that does not parse is dropped and the status line says so.
  void RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) override;
  // The formatter list is read again: packages may have registered formatters
  // meanwhile.
  void Setup() override;

  // What the controls do; public so that tests and automation can drive them.
  void SetMode(trace_model::TTraceMode mode);
  void SetTimeMode(Trace::TTimeMode mode);
  void SetColumns(Trace::TColumnMask mask);
  // Chooses the registered formatter `internalName` ("" for none). False
  // (nothing changes) for a name that is not registered.
  bool SelectFormatter(const std::string& internalName);
  // Applies the identifier filter text. False when it does not parse: the old
  // filter stays and the filter's error label says why.
  bool ApplyIdFilter(const QString& text);
  void SetDirection(Trace::TDirectionFilter direction);
  void SetRingSize(int frames);
  void SetPaused(bool paused);
  void ConfigureClick();
  void ClearClick();
  void CopyClick();
  void ExportClick();
  // "Record…": asks for a log file and records the frames the view shows into it, until
  // clicked again; a failed write stops the recording with a message.
  void RecordClick();
  bool StartRecording(const std::string& fileName);
  void StopRecording();
  Trace::TTraceRecorder& Recorder() noexcept { return FRecorder; }
  // Writes the shown frames to `fileName`; the message for the user, empty on
  // success.
  std::string ExportTo(const std::string& fileName);
  // Takes the frames that arrived (the refresh timer calls it).
  void Refresh();

  Trace::TTraceStore& Store() noexcept { return FStore; }
  trace_model::TTraceModel& Model() noexcept { return *FModel; }
  TStdMessageFormatter* Formatter() const noexcept { return FFormatter.get(); }
  bool Paused() const noexcept { return FPaused; }
  uint64_t SkippedWhilePaused() const noexcept { return FSkipped; }
  QString StatusText() const;

protected:
  TMessageQueue FInPort;

private:
  void FillFormatterCombo();
  void UseFormatter(std::unique_ptr<TStdMessageFormatter> formatter);
  void FillColumnsMenu();
  void FitColumns();
  void FollowTail();
  void UpdateStatus();
  void SetNotice(const QString& notice);

  void RecordingFailed(const std::string& error);

  Trace::TTraceStore FStore;
  Trace::TTraceRecorder FRecorder;
  int FSinceFlushMs = 0;
  trace_model::TTraceModel* FModel = nullptr;
  std::unique_ptr<TStdMessageFormatter> FFormatter;
  bool FPaused = false;
  bool FFollowTail = true;
  uint64_t FSkipped = 0;
  QString FNotice;
  QString FFilterText;

  QComboBox* ModeCombo = nullptr;
  QComboBox* TimeModeCombo = nullptr;
  QComboBox* FormatterCombo = nullptr;
  QPushButton* ConfigureBtn = nullptr;
  QPushButton* ColumnsBtn = nullptr;
  QMenu* ColumnsMenu = nullptr;
  QPushButton* PauseBtn = nullptr;
  QPushButton* ClearBtn = nullptr;
  QPushButton* CopyBtn = nullptr;
  QPushButton* ExportBtn = nullptr;
  QPushButton* RecordBtn = nullptr;
  QLineEdit* IdFilterEdit = nullptr;
  QLabel* IdFilterError = nullptr;
  QComboBox* DirectionCombo = nullptr;
  QSpinBox* RingSizeSpin = nullptr;
  QTableView* MessageGrid = nullptr;
  QLabel* StatusLabel = nullptr;
  QTimer* RefreshTimer = nullptr;
};

// The registered window class "TTraceWindow".
extern CVTRACE_EXPORT const TPluginWindowClass TTraceWindowClass;

}  // namespace trace_window
