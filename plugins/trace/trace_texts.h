// The texts the message-view package shows, in one place. Toolkit-free, header
// only.
#pragma once

namespace trace_texts {

// Cells, headers and the identifier filter's errors. "%1" stands for the
// offending part of a filter text.
inline constexpr const char* kColumnHeaders[9] = {"Time", "Dir",   "ID",         "Flags", "DLC",
                                                  "Data", "Count", "Cycle (ms)", ""};
// The direction column's two texts; as trace_text.h declares, a frame with kfTransmitted shows
// "Tx" and any other frame "Rx".
inline constexpr const char* kReceivedText = "Rx";
inline constexpr const char* kTransmittedText = "Tx";
// The flag words, which FlagsText joins with blanks in the order RTR, ERR, OVR when present; a
// remote frame with an overrun reads "RTR OVR".
inline constexpr const char* kRemoteFlag = "RTR";
inline constexpr const char* kErrorFlag = "ERR";
inline constexpr const char* kOverrunFlag = "OVR";
// For an item such as "12G" or "100-" the caller puts that exact text in place of %1, so the
// message quotes it.
inline constexpr const char* kNotAnItemText = "\"%1\" is not a hexadecimal identifier or range (first-last)";
// 7FF is the largest 11-bit standard identifier; a trailing x switches to the 29-bit extended
// range, whose top is 1FFFFFFF.
inline constexpr const char* kNotStandardText =
    "\"%1\" is not a standard identifier (0 to 7FF); add x for an extended one";
inline constexpr const char* kNotExtendedText = "\"%1\" is not an extended identifier (0 to 1FFFFFFF)";
// "100-18FF0001x" is rejected under this text, while "100x-18FF0001x" and "100-1FF" pass this
// check.
inline constexpr const char* kMixedRangeText =
    "\"%1\" mixes standard and extended identifiers; mark both ends with x or "
    "neither";
// "200-100" gets this text; a range with equal ends, such as "7FF-7FF", does not.
inline constexpr const char* kReversedRangeText = "\"%1\" runs backwards: its first identifier lies above its last";

// Used as the window title and as the table's accessible name.
inline constexpr const char* kTraceCaption = "CAN Messages";

// Tool bar.
inline constexpr const char* kModeLabel = "&Mode:";
// The window casts a combo's index straight to TTraceMode, so these two items must stay in the
// enum's order, tmChronological then tmById.
inline constexpr const char* kModeChronological = "Chronological";
inline constexpr const char* kModeById = "By identifier";
inline constexpr const char* kTimeLabel = "&Time:";
// Same index-to-enum rule: these three stay in TTimeMode order (tmAbsolute, tmRelative, tmDelta).
inline constexpr const char* kTimeAbsolute = "Absolute";
inline constexpr const char* kTimeRelative = "Relative";
inline constexpr const char* kTimeDelta = "Delta";
// The window reads kTimeModeHints[i] for each time combo item i as its tool tip, so there must be
// at least as many hints as items.
inline constexpr const char* kTimeModeHints[] = {
    "The frame's time stamp", "Since the first frame", "Since the previous frame of the same identifier"};
inline constexpr const char* kFormatterLabel = "&Formatter:";
inline constexpr const char* kNoFormatter = "(none)";
inline constexpr const char* kConfigureCaption = "Configure…";
// The "&" marks the mnemonic letter; the window's PlainCaption removes it where a plain text is
// needed, such as the copy action or an accessible name.
inline constexpr const char* kColumnsCaption = "C&olumns";
// The pause button swaps between this caption and kResumeCaption as SetPaused changes state.
inline constexpr const char* kPauseCaption = "&Pause";
inline constexpr const char* kResumeCaption = "&Resume";
inline constexpr const char* kClearCaption = "C&lear";
inline constexpr const char* kCopyCaption = "&Copy";
inline constexpr const char* kExportCaption = "&Export…";

// Filter bar.
inline constexpr const char* kIdFilterLabel = "&Identifiers:";
// Shown only while the field is empty, and an empty filter passes every identifier.
inline constexpr const char* kIdFilterPlaceholder = "all (e.g. 100-1FF, 7FF, 18FF0001x)";
inline constexpr const char* kDirectionLabel = "&Direction:";
// Index order must match TDirectionFilter (dfAll, dfReceived, dfTransmitted), because the window
// casts the combo's index.
inline constexpr const char* kDirectionAll = "All";
inline constexpr const char* kDirectionReceived = "Received";
inline constexpr const char* kDirectionTransmitted = "Transmitted";
inline constexpr const char* kRingSizeLabel = "&Keep:";
// The spin box appends this directly after the number, hence the leading blank: "100,000 frames".
inline constexpr const char* kRingSizeSuffix = " frames";

// Status line. Counts are inserted with %1, %2, ….
inline constexpr const char* kStatusText = "%1 shown, %2 received, %3 dropped from the ring";
// Appended to kStatusText only while the skip count is above zero.
inline constexpr const char* kStatusPausedText = ", %1 skipped while paused";
// %1 is the formatter's internal name read from the project, not its display name.
inline constexpr const char* kFormatterMissingText =
    "The formatter \"%1\" stored with this view is not loaded; the view uses "
    "none.";
// %1 gets the filter's own error text, one of the identifier filter messages above.
inline constexpr const char* kFilterRestoreText =
    "The stored identifier filter is not valid (%1); all identifiers are "
    "shown.";
// %1 is the locale-formatted count of shown frames, %2 the file's path.
inline constexpr const char* kExportedText = "%1 frames exported to %2.";
inline constexpr const char* kFormatterErrorText = "formatter error: %1";

// Export.
inline constexpr const char* kExportFilter = "CSV files (*.csv)|*.csv|All files (*)|*";
// Passed to the save dialog together with kExportFilter.
inline constexpr const char* kExportExtension = "csv";

// The transmit list "CAN Transmit".
namespace TransmitTexts {

inline constexpr const char* kCaption = "CAN Transmit";
// Nine headers for the transmit list's nine columns.
inline constexpr const char* kColumnHeaders[9] = {"ID",          "Ext",       "RTR",     "DLC",     "Data",
                                                  "Period (ms)", "Sent",      "Enabled", "Periodic"};
inline constexpr const char* kAddCaption = "&Add";
inline constexpr const char* kRemoveCaption = "&Remove";
inline constexpr const char* kDuplicateCaption = "D&uplicate";
inline constexpr const char* kSendCaption = "&Send";
inline constexpr const char* kBadIdText = "The identifier is not a hexadecimal number.";
inline constexpr const char* kStandardIdRange = "A standard identifier lies between 0 and 7FF.";
inline constexpr const char* kExtendedIdRange = "An extended identifier lies between 0 and 1FFFFFFF.";
inline constexpr const char* kLengthRange = "The length lies between 0 and 8.";
// 3600000 ms is one hour; 0 means the row is sent once, not periodically.
inline constexpr const char* kPeriodRange = "The period lies between 0 (send once) and 3600000 ms.";
inline constexpr const char* kDataNotHex = "The data are hexadecimal byte pairs, such as DE AD BE EF.";
inline constexpr const char* kDataPairs = "Each data byte takes two hexadecimal digits.";
inline constexpr const char* kDataTooLong = "A frame holds at most eight data bytes.";
inline constexpr const char* kPeriodNotNumber = "The period is a whole number of milliseconds.";
inline constexpr const char* kNoRowSelected = "Select the rows to send first.";
// %1 is the number of project rows that could not be read.
inline constexpr const char* kRowsDropped = "%1 damaged row(s) of the project were left out.";
inline constexpr const char* kStatusRows = "%1 row(s), %2 sending periodically";

}  // namespace TransmitTexts

// The log player "CAN Log Player" and the message view's recorder.
namespace LogTexts {

inline constexpr const char* kPlayerCaption = "CAN Log Player";
inline constexpr const char* kFileLabel = "&Log:";
inline constexpr const char* kOpenCaption = "&Open…";
inline constexpr const char* kSpeedLabel = "&Speed:";
// Four speed choices, listed from the slowest replay to the fastest.
inline constexpr const char* kSpeeds[4] = {"Original speed", "2 x faster", "10 x faster", "As fast as possible"};
inline constexpr const char* kLoopCaption = "Loo&p";
inline constexpr const char* kPlayCaption = "Pla&y";
inline constexpr const char* kPauseCaption = "P&ause";
inline constexpr const char* kStopCaption = "S&top";
inline constexpr const char* kLogFilter = "CAN logs (*.log)|*.log|All files (*)|*";
inline constexpr const char* kLogExtension = "log";
inline constexpr const char* kNoLog = "No log is open.";
// %1 is the number of frames played so far.
inline constexpr const char* kPlayerStatus = "%1 frame(s) played";
inline constexpr const char* kPlayedToEnd = "played to the end";
inline constexpr const char* kStopped = "stopped";
inline constexpr const char* kPausedText = "paused";
// %1 names the line where playing stopped.
inline constexpr const char* kStoppedAtLine = "stopped at %1";

inline constexpr const char* kRecordCaption = "Record…";
// The window fills %1 with the log's path and %2 with the recorder's frame count, in that order.
inline constexpr const char* kRecordingStatus = "recording to %1: %2 frame(s)";
inline constexpr const char* kRecordingStopped = "Recording stopped: %1";
// QString::arg fills the lowest placeholder first, so StopRecording's .arg(path).arg(frames) puts
// the path at %1 and the count at %2, yielding "recorded 1,234 frame(s) to trace.log".
inline constexpr const char* kRecordedStatus = "recorded %2 frame(s) to %1";

}  // namespace LogTexts

}  // namespace trace_texts
