// CAN logs: the candump log format of the Linux CAN tools and a CSV form of it, without the
// toolkit. The recorder writes logs with TLogWriter, the player and cvlog read them with
// TLogReader.
//
// A candump log line (candump -l writes exactly this, one space between fields):
//
//   (1436509052.249713) can0 123#DEADBEEF
//   (<seconds>.<microseconds>) <interface> <frame>[ <direction>]
//
//  * seconds: decimal, written with at least 10 digits (zero-padded); read with 1 to 18 digits.
//    Microseconds: exactly 6 digits.
//  * interface: 1 to 15 bytes, none of them a space or a control character.
//  * frame: <id>#<data>. A standard identifier has 3 hex digits (at most 7FF), an extended one
//    8 (at most 1FFFFFFF; 8 digits make it extended whatever its value). Data: 0 to 8 bytes of
//    2 hex digits. Remote frames: <id>#R, or <id>#R<n> for a requested length n of 1 to 8
//    (#R0 reads as #R). A classic frame of 8 bytes may carry a DLC beyond 8:
//    123#1122334455667788_E, 333#R8_E (an underscore and one hex digit 9..F).
//    Error frames: the identifier has the error flag 20000000 and 8 digits
//    (20000080#0000000000000000); they are never remote.
//  * direction: " R" or " T", which candump -x adds (received, transmitted); kept when present.
//
// The writer writes upper-case hex without separators. The reader also takes lower-case hex
// and single "." separators between data bytes (123#11.22.33), as the CAN tools' parser does.
// CAN FD (<id>##<flags><data>) and CAN XL (<vcid><prio>#<flags>:<sdt>:<af>#<data>) lines are
// recognised and refused as unsupported. Everything else the format does not allow is
// refused with a reason; nothing is skipped silently except empty lines.
//
// The CSV form (cvlog convert): a header line, then one line per frame, lines ending in "\n":
//
//   time,interface,id,extended,remote,error,dlc,data
//   1436509052.249713,can0,123,0,0,0,4,DEADBEEF
//
//  * time: <seconds>.<6 digits>, seconds not padded; read with 1 to 6 decimals or none.
//  * interface: quoted ("...", quotes doubled) when it holds a comma or a quote.
//  * id: hex, 3 digits for a standard identifier, 8 for an extended one and for an error
//    frame's class bits (without the error flag); read with 1 to 8 digits.
//  * extended, remote, error: 0 or 1.
//  * dlc: decimal; the data length (a remote frame: the length requested), or the DLC 9..15
//    when the frame carries 8 bytes with a DLC beyond 8.
//  * data: hex without separators, empty for a remote frame.
//  The direction is not part of the CSV form.
//
// All functions are pure and thread-safe; readers and writers belong to one thread each.
// Nothing here throws except std::bad_alloc.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace CanLog {

inline constexpr size_t kMaxInterfaceLength = 15;
// Longer lines are refused without being read into memory.
inline constexpr size_t kMaxLineLength = 4096;
// The error flag in an identifier of 8 digits.
inline constexpr uint32_t kErrorFlag = 0x20000000u;
inline constexpr std::string_view kCsvHeader = "time,interface,id,extended,remote,error,dlc,data";

struct TLogFrame {
  int64_t Seconds = 0;  // time stamp: seconds and microseconds (0..999999)
  uint32_t Micros = 0;
  std::string Interface;  // "can0"
  uint32_t Id = 0;        // 11 or 29 bits; for an error frame the error class bits
  bool Extended = false, Remote = false, Error = false;
  uint8_t Length = 0;             // data bytes 0..8 (a remote frame: the length requested)
  uint8_t Dlc = 0;                // 9..15 when the line gave a DLC beyond 8 (then Length is 8), else 0
  std::array<uint8_t, 8> Data{};  // bytes beyond Length are zero in a parsed frame
  char Direction = 0;             // 'R' or 'T' when the line carried a direction, else 0

  bool operator==(const TLogFrame&) const = default;
};

// Whether a frame can be written so that it reads back as the same frame; false with the
// reason ("identifier out of range", ...) when not. Every frame ParseLine or ParseCsvLine
// gives is valid.
bool ValidFrame(const TLogFrame& frame, std::string& reason);

// One line without its newline, as candump -l writes it; AppendLine is the allocation-free
// form (it appends the line and '\n'). For a frame ValidFrame refuses the line is unspecified.
std::string FormatLine(const TLogFrame& frame);
void AppendLine(const TLogFrame& frame, std::string& out);
// Parses one line (no newline). False with a reason ("bad identifier", "CAN FD frames are not
// supported", ...) when it is no frame this program can hold; `frame` is then unspecified.
bool ParseLine(std::string_view line, TLogFrame& frame, std::string& reason);

// The CSV form of a frame, without and with its newline; the header is kCsvHeader.
std::string FormatCsvLine(const TLogFrame& frame);
void AppendCsvLine(const TLogFrame& frame, std::string& out);
// Parses one CSV line (no newline, not the header). The frame has no direction.
bool ParseCsvLine(std::string_view line, TLogFrame& frame, std::string& reason);

enum TLogFormat : uint8_t { lfCandump, lfCsv };

// Streams a log file: memory stays at one 64 KiB block whatever the file's size.
//
// Lines end in "\n" or "\r\n". A last line without its newline is the cut end of a recording
// (the writing program was stopped in the middle of it) and is never taken for a frame, since
// a line cut short may read as another valid frame: Next answers Bad with "line N: cut off at
// the end of the file (no newline)", then End. Empty lines are skipped (as the CAN tools skip
// them). A CSV file starts with the header line.
class TLogReader {
public:
  static constexpr size_t kBufferSize = 64 * 1024;

  TLogReader();
  ~TLogReader();
  TLogReader(const TLogReader&) = delete;
  TLogReader& operator=(const TLogReader&) = delete;

  // Opens a regular file; refuses directories, pipes, sockets and devices (a pipe could keep
  // the reader waiting for ever). False with "<path>: <reason>" in `error`. Opening again
  // closes the previous file.
  bool Open(const std::string& path, std::string& error, TLogFormat format = lfCandump);
  void Close();
  bool IsOpen() const { return FFd >= 0; }

  // The next frame: Frame, End, or Bad (then Error() = "line N: reason"). After a bad line
  // the reader goes on with the next line; after a read error (Error() gives the system's
  // reason) it answers End.
  enum TResult { Frame, End, Bad };
  TResult Next(TLogFrame& frame);
  const std::string& Error() const { return FError; }
  // The 1-based number of the line last read (0 before the first).
  uint64_t LineNumber() const { return FLine; }
  // Bytes of the lines read so far, and the file's size at Open (for a progress display).
  uint64_t BytesRead() const { return FConsumed; }
  uint64_t FileSize() const { return FFileSize; }
  // Back to the start (the player's loop). False when no file is open or the seek fails.
  bool Rewind();

private:
  enum TLineResult { lrLine, lrEnd, lrTooLong, lrCut, lrReadError };
  TLineResult NextLine(std::string_view& line);
  bool Fill();
  TResult Refuse(const char* reason);

  int FFd = -1;
  TLogFormat FFormat = lfCandump;
  std::unique_ptr<char[]> FBuffer;
  size_t FBegin = 0, FEnd = 0;
  bool FEof = false, FSkipping = false, FHeaderSeen = false;
  int FReadError = 0;
  uint64_t FLine = 0, FConsumed = 0, FFileSize = 0;
  std::string FError;
};

// Records frames into a log file.
//
// The file is written in place: appended to, or started empty, and kept open for the whole
// recording. A recording may run for hours, so it is not collected in a temporary file to be
// renamed at the end (which would lose everything on a crash and need the whole log's space
// twice); instead Write buffers lines and hands whole lines to the file in 64 KiB blocks, and
// Flush (which the recorder calls every few seconds) writes the rest and waits for the disk
// (fdatasync). What a crash can lose is what was written since the last Flush.
//
// Only whole lines ever stay in the file: when a write fails (a full disk, the file-size
// limit), the file is cut back to its last whole line, the error names the file and the
// system's reason, and the writer refuses further writes (the same error) until Close. What
// was written before stays readable. Appending to a file whose last line has no newline
// starts a new line first. The destructor closes the file, ignoring errors.
class TLogWriter {
public:
  static constexpr size_t kBlockSize = 64 * 1024;

  TLogWriter();
  ~TLogWriter();
  TLogWriter(const TLogWriter&) = delete;
  TLogWriter& operator=(const TLogWriter&) = delete;

  // Opens or creates (mode 0666 less the umask) a regular file; `append` keeps what it holds,
  // else it is emptied. A CSV file that is empty gets the header line. False with
  // "<path>: <reason>" in `error`; opening again closes the previous file first.
  bool Open(const std::string& path, bool append, std::string& error, TLogFormat format = lfCandump);
  // Buffered. False for a frame ValidFrame refuses (nothing written, the writer stays usable)
  // and after a failed write.
  bool Write(const TLogFrame& frame, std::string& error);
  // Writes what is buffered and waits until the file's data is on the disk.
  bool Flush(std::string& error);
  // Flushes and closes; true when no file is open.
  bool Close(std::string& error);
  bool IsOpen() const { return FFd >= 0; }
  // Frames accepted by Write since Open.
  uint64_t FramesWritten() const { return FFrames; }

private:
  bool WriteOut(std::string& error);
  void Fail(int err, size_t written, std::string& error);

  int FFd = -1;
  TLogFormat FFormat = lfCandump;
  std::string FPath;
  std::string FBuffer;
  uint64_t FCommitted = 0;  // the file's size after the last whole block written
  uint64_t FFrames = 0;
  std::string FFailure;  // set after a failed write
};

}  // namespace CanLog
