// The message view's recorder, without the toolkit: the frames the view shows, written to a
// candump log (CanLog::TLogWriter) as they arrive.
//
// The view's time stamps are the receiving channel's milliseconds; a log carries wall-clock
// time. The first recorded frame fixes the offset between the two (the wall clock at that
// moment), so the log keeps the frames' own spacing; a time stamp that wraps at 2^32 ms goes on
// counting. A failed write (a full disk) ends the recording; what was written stays readable.
//
// One thread; never throws except std::bad_alloc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plugins/trace/can_log.h"
#include "plugins/trace/trace_store.h"

namespace Trace {

// Microseconds since the epoch (the recorder's wall clock).
using TWallClock = int64_t (*)();
int64_t SystemMicros();

// The log line's frame for a view's frame at `micros`: the interface "can<channel>", the
// identifier and flags (an error frame keeps the identifier's error class bits).
CanLog::TLogFrame ToLogFrame(const TTraceFrame& frame, int64_t micros);

class TTraceRecorder {
public:
  // Flush every this many milliseconds of the view's refreshes.
  static constexpr int kFlushIntervalMs = 1000;

  explicit TTraceRecorder(TWallClock clock = &SystemMicros) : FClock(clock) {}
  // Tests give a clock of their own.
  void SetClock(TWallClock clock) { FClock = clock; }

  // Starts a new log at `path` (an existing file is replaced by an empty one). False with the
  // reason.
  bool Start(const std::string& path, std::string& error);
  // Writes one frame. False when the write failed: the recording has stopped and `error` says
  // why.
  bool Record(const TTraceFrame& frame, std::string& error);
  // Hands what is buffered to the disk; on failure the recording stops.
  bool Flush(std::string& error);
  // Ends the recording; false when its last write failed.
  bool Stop(std::string& error);

  bool Recording() const { return FWriter.IsOpen(); }
  uint64_t Frames() const { return FWriter.FramesWritten(); }
  const std::string& Path() const { return FPath; }

private:
  int64_t FrameMicros(uint32_t timeStamp);

  CanLog::TLogWriter FWriter;
  TWallClock FClock;
  std::string FPath;
  std::optional<int64_t> FOffset;  // wall-clock microseconds at time stamp 0
  uint32_t FLastStamp = 0;
  int64_t FWraps = 0;
};

}  // namespace Trace
