// Unit log_player_window: the log player "CAN Log Player", which plays a candump log back
// into the program on its out-port of frames, at the log's own pace, faster, or as fast as
// possible, with pause and an endless loop. The file is streamed (CanLog::TLogReader): a log
// of any size plays without being held in memory, and each step of the timer sends at most
// what fits into a few milliseconds, so the window never holds up the user interface.
//
// User-interface thread only.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "host/kernel/Cvkernel.h"
#include "plugins/trace/can_log.h"
#include "plugins/trace/cvtrace_export.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace log_player_window {

// The speeds of the speed box, in its order.
enum TReplaySpeed : int { rsOriginal, rsDouble, rsTenfold, rsFastest };
inline constexpr int kReplaySpeedCount = 4;

// The frame the player sends for a log line: identifier, length, data, kfExtended, kfRemote
// and kfErrorFrame as the line says. The player stamps it with the milliseconds since the
// first frame of the pass, as a channel counts from its own zero.
TCANMessage LogFrameToMessage(const CanLog::TLogFrame& frame);

// Ports: out-port 0 (kind can.frames): the frames of the log.
class CVTRACE_EXPORT TLogPlayerWindow : public TPluginWindow {
  Q_OBJECT
public:
  using TClock = std::chrono::steady_clock;
  // Longest a timer step may send for, and the most frames it sends.
  static constexpr std::chrono::milliseconds kStepBudget{8};
  static constexpr int kMaxFramesPerStep = 20000;

  explicit TLogPlayerWindow(QWidget* owner);
  ~TLogPlayerWindow() override;

  int GetOutportCount() override;
  TMessagePort* GetOutports(int index) override;
  // "/File", "/Speed", "/Loop".
  void SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) override;
  void RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) override;

  // What the controls do; public so that tests and automation can drive them.
  void OpenClick();
  // Opens `fileName` for playing (stops what plays); false with the reason on the status line.
  bool OpenLog(const std::string& fileName);
  void PlayClick();
  void SetPaused(bool paused);
  void StopClick();
  void SetSpeed(TReplaySpeed speed);
  void SetLoop(bool loop);
  // Sends what is due now (the timer calls it).
  void Step();

  bool Playing() const { return FPlaying; }
  bool Paused() const { return FPaused; }
  uint64_t FramesPlayed() const { return FPlayed; }
  QString StatusText() const;
  // The clock of the pacing; tests replace it.
  using TNow = TClock::time_point (*)();
  void SetClock(TNow now) { FNow = now; }

private:
  void Finish(const QString& notice);
  void ScheduleNext();
  void UpdateControls();
  void UpdateStatus();
  // When `frame` is due on the player's clock.
  TClock::time_point DueTime(const CanLog::TLogFrame& frame) const;

  CanLog::TLogReader FReader;
  TMessagePort FOutPort;
  TNow FNow;
  std::string FFileName;
  TReplaySpeed FSpeed = rsOriginal;
  bool FLoop = false;
  bool FPlaying = false;
  bool FPaused = false;
  // The frame read but not yet due, and the pacing's anchors: the first frame's log time at
  // the clock time it was sent.
  std::optional<CanLog::TLogFrame> FPending;
  int64_t FFirstLogMicros = 0;
  // The log time of the pass's first frame: the frames' time stamps count from it.
  int64_t FTimeBase = -1;
  TClock::time_point FStart{};
  TClock::time_point FPausedAt{};
  uint64_t FPlayed = 0;
  QString FNotice;

  QLineEdit* FileEdit = nullptr;
  QPushButton* OpenBtn = nullptr;
  QComboBox* SpeedCombo = nullptr;
  QCheckBox* LoopCheck = nullptr;
  QPushButton* PlayBtn = nullptr;
  QPushButton* PauseBtn = nullptr;
  QPushButton* StopBtn = nullptr;
  QProgressBar* Progress = nullptr;
  QLabel* StatusLabel = nullptr;
  QTimer* StepTimer = nullptr;
};

// The registered window class "TLogPlayerWindow".
extern CVTRACE_EXPORT const TPluginWindowClass TLogPlayerWindowClass;

}  // namespace log_player_window
