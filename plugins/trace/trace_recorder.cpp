/*
 * Turns trace frames into candump log frames and writes them through CanLog's writer, giving each
 * frame a wall-clock time. The first frame after Start anchors the frames' millisecond stamps to
 * the system clock. Later stamps are offset from that anchor, with 32-bit wrap-arounds counted so
 * the log time keeps rising. A failed write or flush closes the writer. Calls made while no file
 * is open succeed and do nothing.
 */
#include "plugins/trace/trace_recorder.h"

#include <algorithm>
#include <chrono>

#include "host/kernel/core/message.h"

namespace Trace {

int64_t SystemMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

CanLog::TLogFrame ToLogFrame(const TTraceFrame& frame, int64_t micros) {
  CanLog::TLogFrame log;
  // Example: 2500000 microseconds becomes 2 seconds and 500000 microseconds.
  log.Seconds = micros / 1000000;
  log.Micros = static_cast<uint32_t>(micros % 1000000);
  log.Interface = "can" + std::to_string(frame.Channel);
  log.Error = (frame.Flags & kfErrorFrame) != 0;
  log.Extended = frame.Extended() || log.Error;
  log.Remote = !log.Error && (frame.Flags & kfRemote) != 0;
  log.Id = frame.Id & (log.Extended ? kExtendedIdMask : kStandardIdMask);
  log.Length = std::min<uint8_t>(frame.Dlc, 8);
  if (!log.Remote) log.Data = frame.Data;
  return log;
}

int64_t TTraceRecorder::FrameMicros(uint32_t timeStamp) {
  if (!FOffset) {
    FOffset = FClock() - static_cast<int64_t>(timeStamp) * 1000;
    FLastStamp = timeStamp;
  }
  // A time stamp far below the last one wrapped around.
  if (timeStamp < FLastStamp && FLastStamp - timeStamp > 0x80000000u) ++FWraps;
  FLastStamp = timeStamp;
  return *FOffset + (FWraps * (int64_t{1} << 32) + timeStamp) * 1000;
}

bool TTraceRecorder::Start(const std::string& path, std::string& error) {
  std::string ignored;
  FWriter.Close(ignored);
  FOffset.reset();
  FWraps = 0;
  if (!FWriter.Open(path, false, error)) return false;
  FPath = path;
  return true;
}

bool TTraceRecorder::Record(const TTraceFrame& frame, std::string& error) {
  if (!FWriter.IsOpen()) return true;
  const CanLog::TLogFrame log = ToLogFrame(frame, FrameMicros(frame.TimeStamp));
  std::string reason;
  // A frame the log cannot hold is skipped; a failed write ends the recording.
  if (!CanLog::ValidFrame(log, reason)) return true;
  if (FWriter.Write(log, error)) return true;
  FWriter.Close(reason);
  return false;
}

bool TTraceRecorder::Flush(std::string& error) {
  if (!FWriter.IsOpen() || FWriter.Flush(error)) return true;
  std::string ignored;
  FWriter.Close(ignored);
  return false;
}

bool TTraceRecorder::Stop(std::string& error) { return !FWriter.IsOpen() || FWriter.Close(error); }

}  // namespace Trace
