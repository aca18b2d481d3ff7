/*
 * Plays a CAN log file through one output port, at the log's own pace, twice or ten times as fast,
 * or as fast as possible, with pause, stop and looping. A single-shot precise timer drives Step.
 * Step reads frames with TLogReader, holds the one not yet due in FPending, and posts each due
 * frame as a message stamped in milliseconds since the pass's first frame. Due times come from two
 * anchors: FFirstLogMicros, a log time, and FStart, the steady-clock moment that log time maps to.
 * Pausing and speed changes move these anchors, never the frames. Finish ends each run and rewinds
 * the reader. The window's state keeps the file, the speed and the loop setting.
 */
#include "plugins/trace/log_player_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "host/tree/Cv_tree.h"
#include "plugins/trace/trace_texts.h"
#include "util/Utils.h"
#include "util/form_helpers.h"
#include "util/forms.h"

namespace log_player_window {

namespace Texts = trace_texts::LogTexts;
using Utils::Forms::Named;
using Utils::Forms::NewButton;
using Utils::Forms::Q;

namespace {

// Value names appended to the window's registry path by SaveState and RestoreState.
constexpr const char* kFileValue = "/File";
constexpr const char* kSpeedValue = "/Speed";
constexpr const char* kLoopValue = "/Loop";
// Progress is BytesRead × 1000 / FileSize: 32768 bytes read of 65536 shows 500.
constexpr int kProgressSteps = 1000;

TLogPlayerWindow::TClock::time_point SteadyNow() { return TLogPlayerWindow::TClock::now(); }

// Log time in microseconds: 12 s and 250000 µs give 12250000.
int64_t LogMicros(const CanLog::TLogFrame& frame) { return frame.Seconds * 1000000 + frame.Micros; }

// Divides log intervals. Every other speed, rsFastest included, gives 1; Step and ScheduleNext
// skip timing altogether for rsFastest.
int SpeedFactor(TReplaySpeed speed) {
  switch (speed) {
    case rsDouble: return 2;
    case rsTenfold: return 10;
    default: return 1;
  }
}

}  // namespace

// A DLC beyond 8 takes the place of the length. Data bytes are copied only for frames that are not
// remote.
TCANMessage LogFrameToMessage(const CanLog::TLogFrame& frame) {
  TCANMessage message;
  message.Id = static_cast<int32_t>(frame.Id);
  message.Dlc = frame.Dlc != 0 ? frame.Dlc : frame.Length;
  message.Flags = (frame.Extended ? kfExtended : 0) | (frame.Remote ? kfRemote : 0) | (frame.Error ? kfErrorFrame : 0);
  if (!frame.Remote) message.Data = frame.Data;
  return message;
}

const TPluginWindowClass TLogPlayerWindowClass =
    TPluginWindowClass::Of<TLogPlayerWindow>("TLogPlayerWindow", Texts::kPlayerCaption);

TLogPlayerWindow::TLogPlayerWindow(QWidget* owner)
    : TPluginWindow(owner), FOutPort(kCanFramesKind), FNow(&SteadyNow) {
  setWindowTitle(Q(Texts::kPlayerCaption));
  FileEdit = Named(new QLineEdit(this), "FileEdit");
  FileEdit->setReadOnly(true);
  OpenBtn = NewButton(this, Texts::kOpenCaption, "OpenBtn");
  SpeedCombo = Named(new QComboBox(this), "SpeedCombo");
  for (const char* speed : Texts::kSpeeds) SpeedCombo->addItem(Q(speed));
  LoopCheck = Named(new QCheckBox(Q(Texts::kLoopCaption), this), "LoopCheck");
  PlayBtn = NewButton(this, Texts::kPlayCaption, "PlayBtn");
  PauseBtn = NewButton(this, Texts::kPauseCaption, "PauseBtn");
  PauseBtn->setCheckable(true);
  StopBtn = NewButton(this, Texts::kStopCaption, "StopBtn");
  Progress = Named(new QProgressBar(this), "Progress");
  Progress->setRange(0, kProgressSteps);
  StatusLabel = Named(new QLabel(this), "StatusLabel");
  StatusLabel->setWordWrap(true);

  auto* fileLabel = Named(new QLabel(Q(Texts::kFileLabel), this), "FileLabel");
  fileLabel->setBuddy(FileEdit);
  auto* speedLabel = Named(new QLabel(Q(Texts::kSpeedLabel), this), "SpeedLabel");
  speedLabel->setBuddy(SpeedCombo);
  auto* file = new QHBoxLayout;
  file->addWidget(fileLabel);
  file->addWidget(FileEdit, 1);
  file->addWidget(OpenBtn);
  auto* controls = new QHBoxLayout;
  controls->addWidget(speedLabel);
  controls->addWidget(SpeedCombo);
  controls->addWidget(LoopCheck);
  controls->addStretch(1);
  controls->addWidget(PlayBtn);
  controls->addWidget(PauseBtn);
  controls->addWidget(StopBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(file);
  layout->addLayout(controls);
  layout->addWidget(Progress);
  layout->addWidget(StatusLabel);
  layout->addStretch(1);

  // Single-shot: every Step re-arms the timer through ScheduleNext, so at most one step is ever
  // waiting.
  StepTimer = new QTimer(this);
  StepTimer->setSingleShot(true);
  StepTimer->setTimerType(Qt::PreciseTimer);
  connect(StepTimer, &QTimer::timeout, this, &TLogPlayerWindow::Step);
  connect(OpenBtn, &QPushButton::clicked, this, &TLogPlayerWindow::OpenClick);
  connect(PlayBtn, &QPushButton::clicked, this, &TLogPlayerWindow::PlayClick);
  connect(PauseBtn, &QPushButton::toggled, this, &TLogPlayerWindow::SetPaused);
  connect(StopBtn, &QPushButton::clicked, this, &TLogPlayerWindow::StopClick);
  // The combo index is taken as a speed; SetSpeed turns any index out of range into rsOriginal.
  connect(SpeedCombo, &QComboBox::activated, this, [this](int index) { SetSpeed(static_cast<TReplaySpeed>(index)); });
  connect(LoopCheck, &QCheckBox::toggled, this, &TLogPlayerWindow::SetLoop);
  resize(520, 170);
  UpdateControls();
  UpdateStatus();
}

TLogPlayerWindow::~TLogPlayerWindow() = default;

int TLogPlayerWindow::GetOutportCount() { return 1; }

TMessagePort* TLogPlayerWindow::GetOutports(int index) { return index == 0 ? &FOutPort : nullptr; }

// ---- Controls ------------------------------------------------------------------------------

void TLogPlayerWindow::OpenClick() {
  std::string fileName = FFileName;
  bool readOnly = false;
  // The dialog starts at the current file; a cancelled dialog changes nothing.
  if (!Utils::OpenFileDialog(this, Texts::kLogFilter, Texts::kLogExtension, fileName, readOnly)) return;
  OpenLog(fileName);
}

bool TLogPlayerWindow::OpenLog(const std::string& fileName) {
  // Stops any run before the reader is reopened. A failed open keeps the name shown, puts the
  // error on the status line and returns false.
  StopClick();
  std::string error;
  FFileName = fileName;
  FileEdit->setText(QString::fromStdString(fileName));
  const bool opened = FReader.Open(fileName, error);
  FPlayed = 0;
  Progress->setValue(0);
  FNotice = opened ? QString() : QString::fromStdString(error);
  UpdateControls();
  UpdateStatus();
  return opened;
}

void TLogPlayerWindow::PlayClick() {
  if (!FReader.IsOpen()) {
    FNotice = Q(Texts::kNoLog);
    UpdateStatus();
    return;
  }
  // While a run is going on, Play only ends a pause.
  if (FPlaying) {
    if (FPaused) SetPaused(false);
    return;
  }
  FPlaying = true;
  FPaused = false;
  FPlayed = 0;
  FPending.reset();
  // -1 marks the anchors as unset, so Step sets them from the first frame it reads. That first
  // Step runs at once, not from the timer.
  FFirstLogMicros = -1;
  FTimeBase = -1;
  FNotice.clear();
  UpdateControls();
  Step();
}

void TLogPlayerWindow::SetPaused(bool paused) {
  // The button's toggled signal also lands here. When the state does not change, the button is
  // only set back to match it.
  if (!FPlaying || paused == FPaused) {
    if (PauseBtn->isChecked() != (FPlaying && FPaused)) PauseBtn->setChecked(FPlaying && FPaused);
    return;
  }
  FPaused = paused;
  if (paused) {
    FPausedAt = FNow();
    StepTimer->stop();
  } else {
    // The pause does not count as log time.
    FStart += FNow() - FPausedAt;
    Step();
  }
  UpdateControls();
  UpdateStatus();
}

void TLogPlayerWindow::StopClick() {
  if (FPlaying) Finish(Q(Texts::kStopped));
}

void TLogPlayerWindow::SetSpeed(TReplaySpeed speed) {
  // Speeds restored from a project or passed in out of range fall back to rsOriginal.
  if (speed < rsOriginal || speed >= kReplaySpeedCount) speed = rsOriginal;
  // The change takes effect from the next frame on: the anchors move to it.
  if (FPlaying && FPending && FFirstLogMicros >= 0) {
    // The due time is taken before FSpeed changes, at the old speed. For example, a pending frame
    // due 3 s after FStart at 1x keeps that moment (or now, if it has passed) when switching to
    // 10x, and each later frame follows at a tenth of its log interval.
    const TClock::time_point due = DueTime(*FPending);
    FSpeed = speed;
    FFirstLogMicros = LogMicros(*FPending);
    FStart = std::max(due, FNow());
  }
  FSpeed = speed;
  SpeedCombo->setCurrentIndex(speed);
  // The wait depends on the speed, so the timer is armed again.
  if (FPlaying && !FPaused) ScheduleNext();
}

void TLogPlayerWindow::SetLoop(bool loop) {
  FLoop = loop;
  if (LoopCheck->isChecked() != loop) LoopCheck->setChecked(loop);
}

// ---- Playing -------------------------------------------------------------------------------

TLogPlayerWindow::TClock::time_point TLogPlayerWindow::DueTime(const CanLog::TLogFrame& frame) const {
  // A log whose time runs backwards sends such a frame at once.
  const int64_t offset = std::max<int64_t>(0, LogMicros(frame) - FFirstLogMicros) / SpeedFactor(FSpeed);
  // The offset from FStart is the log interval divided by the factor: a frame 2000000 µs after the
  // anchor at double speed is due 1 s after FStart.
  return FStart + std::chrono::microseconds(offset);
}

void TLogPlayerWindow::Step() {
  if (!FPlaying || FPaused) return;
  // A step sends at most kMaxFramesPerStep frames and stops once kStepBudget has passed, so a fast
  // replay returns to the event loop between steps.
  const TClock::time_point deadline = TClock::now() + kStepBudget;
  // Set by a rewind and cleared by the next frame read. A second End straight after a rewind ends
  // the run instead of rewinding for ever.
  bool loopedEmpty = false;
  for (int sent = 0; sent < kMaxFramesPerStep;) {
    if (!FPending) {
      CanLog::TLogFrame frame;
      const CanLog::TLogReader::TResult result = FReader.Next(frame);
      if (result == CanLog::TLogReader::Bad) {
        Finish(Q(Texts::kStoppedAtLine).arg(QString::fromStdString(FReader.Error())));
        return;
      }
      if (result == CanLog::TLogReader::End) {
        // An End that leaves an error message behind ends the run with that message, not as played
        // to the end.
        if (!FReader.Error().empty()) {
          Finish(QString::fromStdString(FReader.Error()));
          return;
        }
        // Looping starts the log again at once; a log without frames ends instead.
        if (!FLoop || FPlayed == 0 || loopedEmpty || !FReader.Rewind()) {
          Finish(Q(Texts::kPlayedToEnd));
          return;
        }
        loopedEmpty = true;
        // The looped pass starts its own clock and its own time stamps from its first frame.
        FFirstLogMicros = -1;
        FTimeBase = -1;
        continue;
      }
      loopedEmpty = false;
      FPending = frame;
      if (FFirstLogMicros < 0) {
        FFirstLogMicros = LogMicros(frame);
        FStart = FNow();
      }
      // Only Play and looping reset FTimeBase; speed changes do not. Posted time stamps therefore
      // stay relative to the pass's first frame.
      if (FTimeBase < 0) FTimeBase = LogMicros(frame);
    }
    // A frame not yet due stays in FPending and is sent by a later Step.
    if (FSpeed != rsFastest && DueTime(*FPending) > FNow()) break;
    TKFCanMessage* msg = TKFCanMessage::Create(LogFrameToMessage(*FPending));
    const int64_t sinceStart = std::max<int64_t>(0, LogMicros(*FPending) - FTimeBase);
    // Milliseconds since the pass's first frame, kept in 32 bits: a frame 2.5 s in is stamped
    // 2500.
    msg->TimeStamp = static_cast<uint32_t>(static_cast<uint64_t>(sinceStart / 1000));
    FOutPort.PostMessage(msg);
    msg->Release();
    FPending.reset();
    ++FPlayed;
    ++sent;
    if (TClock::now() >= deadline) break;
  }
  // An empty file has size 0, and the progress bar is then left alone.
  if (FReader.FileSize() > 0)
    Progress->setValue(static_cast<int>(FReader.BytesRead() * kProgressSteps / FReader.FileSize()));
  UpdateStatus();
  ScheduleNext();
}

void TLogPlayerWindow::ScheduleNext() {
  if (!FPlaying || FPaused) return;
  // The wait stays 0 for rsFastest or with nothing pending, so the next step runs as soon as the
  // event loop allows. Otherwise it is capped at 1 s, so a long gap in the log is looked at again
  // each second.
  long long wait = 0;
  if (FSpeed != rsFastest && FPending) {
    wait = std::chrono::duration_cast<std::chrono::milliseconds>(DueTime(*FPending) - FNow()).count();
    wait = std::clamp<long long>(wait, 0, 1000);
  }
  StepTimer->start(static_cast<int>(wait));
}

void TLogPlayerWindow::Finish(const QString& notice) {
  FPlaying = false;
  FPaused = false;
  FPending.reset();
  StepTimer->stop();
  // The reader is rewound so the next Play starts from the beginning of the log.
  FReader.Rewind();
  FNotice = notice;
  UpdateControls();
  UpdateStatus();
}

// ---- State and status ----------------------------------------------------------------------

void TLogPlayerWindow::UpdateControls() {
  const bool open = FReader.IsOpen();
  // Play is enabled only for an open log that is idle or paused.
  PlayBtn->setEnabled(open && (!FPlaying || FPaused));
  PauseBtn->setEnabled(FPlaying);
  if (PauseBtn->isChecked() != FPaused) PauseBtn->setChecked(FPaused);
  StopBtn->setEnabled(FPlaying);
}

QString TLogPlayerWindow::StatusText() const { return StatusLabel->text(); }

void TLogPlayerWindow::UpdateStatus() {
  // The status shows the frames played, whether the run is paused, and the last notice.
  QString text = Q(Texts::kPlayerStatus).arg(FPlayed);
  if (FPlaying && FPaused) text += QStringLiteral(", ") + Q(Texts::kPausedText);
  if (!FNotice.isEmpty()) text += QStringLiteral(" — ") + FNotice;
  StatusLabel->setText(text);
  StatusLabel->setAccessibleName(text);
}

void TLogPlayerWindow::SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  TPluginWindow::SaveState(tree, path);
  tree.WriteString(path + kFileValue, FFileName);
  tree.WriteInteger(path + kSpeedValue, FSpeed);
  tree.WriteInteger(path + kLoopValue, FLoop ? 1 : 0);
}

void TLogPlayerWindow::RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  TPluginWindow::RestoreState(tree, path);
  // The stored speed is checked before SetSpeed runs. The file is opened last, so a missing log
  // only puts its error on the status line.
  const int32_t speed = tree.ReadIntegerDef(path + kSpeedValue, rsOriginal);
  SetSpeed(speed >= rsOriginal && speed < kReplaySpeedCount ? static_cast<TReplaySpeed>(speed) : rsOriginal);
  SetLoop(tree.ReadIntegerDef(path + kLoopValue, 0) != 0);
  const std::string file = tree.ReadStringDef(path + kFileValue, "");
  // A log that has gone since is named on the status line; the project still opens.
  if (!file.empty()) OpenLog(file);
}

}  // namespace log_player_window
