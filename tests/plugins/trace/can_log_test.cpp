// The CAN log format: every kind of line the CAN tools write (byte for byte back), the lines
// refused and why, the CSV form, the reader and writer on real files (a large log in bounded
// memory, overlong lines, non-regular files, a failing disk) and cvlog run as a user runs it.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "plugins/trace/can_log.h"
#include "tests/support/test_environment.h"

// Every allocation of this program is counted, so that a test can show that the reader and
// the writer cost none per frame.
namespace {
// Only a running total is needed, so relaxed ordering is enough.
std::atomic<uint64_t> gAllocations{0};
}

// Replaces the global operator new, which the default array form also goes through, so every
// allocation in the program adds one to the count. A zero-size request asks malloc for one byte so
// that a usable pointer comes back, and a failure throws bad_alloc as operator new must.
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced new comes from malloc, so both the plain and the sized delete free it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace CanLog;

namespace {

// A frame in words, so that a table can say what a line must give.
std::string Describe(const TLogFrame& f) {
  // An error frame reads as "err" even when other flags are set.
  const char* kind = f.Error ? "err" : (f.Extended ? "ext" : "std");
  char text[160];
  // The seconds are printed without padding and the identifier in hex without leading zeros. For
  // example, "(0000000000.000000) can0 123#" becomes "0.000000 can0 std 123 len 0".
  int n = std::snprintf(text, sizeof text, "%lld.%06u %s %s %X%s len %u", static_cast<long long>(f.Seconds), f.Micros,
                        f.Interface.c_str(), kind, f.Id, f.Remote ? " rtr" : "", f.Length);
  // Only a DLC code beyond 8 is shown; zero means the DLC is the length.
  if (f.Dlc != 0) n += std::snprintf(text + n, sizeof text - n, " dlc %u", f.Dlc);
  // A remote frame shows its length but no data bytes.
  if (!f.Remote && f.Length > 0) n += std::snprintf(text + n, sizeof text - n, " ");
  for (int i = 0; !f.Remote && i < f.Length; ++i) n += std::snprintf(text + n, sizeof text - n, "%02X", f.Data[i]);
  // The direction comes last, so the offset is not advanced after it.
  if (f.Direction != 0) std::snprintf(text + n, sizeof text - n, " %c", f.Direction);
  return text;
}

// The trailing space lets a table append the interface and frame straight after the time stamp.
const char* const kTime = "(1436509052.249713) ";

// Name labels the case in a trace, Line is what the tools write, and Frame is what Describe must
// give for it.
struct TWrittenLine {
  const char* Name;
  std::string Line;
  const char* Frame;
};

// Every kind of line the CAN tools write.
const std::vector<TWrittenLine>& WrittenLines() {
  // Built once and shared by the line and CSV tests. The identifier's width chooses the kind: 3
  // digits is standard, 8 is extended even below 0x800. With 0x20000000 set the frame is an error
  // frame and keeps the remaining bits, so 20000080 reads as "err 80". "_B" and "_E" give DLC
  // codes 11 and 14.
  static const std::vector<TWrittenLine> lines = {
      {"standard", std::string(kTime) + "can0 123#DEADBEEF", "1436509052.249713 can0 std 123 len 4 DEADBEEF"},
      {"no data", std::string(kTime) + "can0 7FF#", "1436509052.249713 can0 std 7FF len 0"},
      {"eight bytes, identifier 0", "(1436509052.000001) can1 000#0011223344556677",
       "1436509052.000001 can1 std 0 len 8 0011223344556677"},
      {"extended below 800", std::string(kTime) + "vcan0 00000123#11", "1436509052.249713 vcan0 ext 123 len 1 11"},
      {"largest extended", std::string(kTime) + "can0 1FFFFFFF#FF", "1436509052.249713 can0 ext 1FFFFFFF len 1 FF"},
      {"remote", std::string(kTime) + "can0 123#R", "1436509052.249713 can0 std 123 rtr len 0"},
      {"remote with length", std::string(kTime) + "can0 123#R3", "1436509052.249713 can0 std 123 rtr len 3"},
      {"extended remote", std::string(kTime) + "can0 12345678#R8", "1436509052.249713 can0 ext 12345678 rtr len 8"},
      {"remote, DLC beyond 8", std::string(kTime) + "can0 333#R8_E", "1436509052.249713 can0 std 333 rtr len 8 dlc 14"},
      {"DLC beyond 8", std::string(kTime) + "can0 1F334455#1122334455667788_B",
       "1436509052.249713 can0 ext 1F334455 len 8 dlc 11 1122334455667788"},
      {"error frame", std::string(kTime) + "can0 20000080#0000000000000000",
       "1436509052.249713 can0 err 80 len 8 0000000000000000"},
      {"error frame, all classes", std::string(kTime) + "can0 3FFFFFFF#0004000000000000",
       "1436509052.249713 can0 err 1FFFFFFF len 8 0004000000000000"},
      {"received (candump -x)", std::string(kTime) + "can0 123#DEADBEEF R",
       "1436509052.249713 can0 std 123 len 4 DEADBEEF R"},
      {"transmitted remote", std::string(kTime) + "can0 123#R T", "1436509052.249713 can0 std 123 rtr len 0 T"},
      {"longest interface", std::string(kTime) + "abcdefghijklmno 123#",
       "1436509052.249713 abcdefghijklmno std 123 len 0"},
      {"time stamp zero", "(0000000000.000000) can0 123#", "0.000000 can0 std 123 len 0"},
      {"time stamp of 11 digits", "(12345678901.999999) can0 123#", "12345678901.999999 can0 std 123 len 0"},
  };
  return lines;
}

// Each line goes through a round trip: parsed, valid as a frame, formatted back byte for byte.
// AppendLine must keep what the string already holds and add the line with a newline.
TEST(CanLogLine, LinesTheCanToolsWriteComeBackByteForByte) {
  for (const auto& c : WrittenLines()) {
    SCOPED_TRACE(c.Name);
    TLogFrame frame;
    std::string reason;
    ASSERT_TRUE(ParseLine(c.Line, frame, reason)) << reason;
    EXPECT_EQ(Describe(frame), c.Frame);
    EXPECT_TRUE(ValidFrame(frame, reason)) << reason;
    EXPECT_EQ(FormatLine(frame), c.Line);
    std::string appended = "x";
    AppendLine(frame, appended);
    EXPECT_EQ(appended, "x" + c.Line + "\n");
  }
}

// The parser accepts these looser forms, and the formatter writes a single canonical one:
// upper-case hex, no separators, "R" for a remote length of 0, upper-case DLC, and seconds padded
// to ten digits.
TEST(CanLogLine, VariantsTheToolsAcceptAreWrittenPlainly) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"lower-case hex", std::string(kTime) + "can0 1ab#deadbeef", std::string(kTime) + "can0 1AB#DEADBEEF"},
      {"separators", std::string(kTime) + "can0 5A1#11.2233.44556677.88",
       std::string(kTime) + "can0 5A1#1122334455667788"},
      {"remote length 0", std::string(kTime) + "can0 123#R0", std::string(kTime) + "can0 123#R"},
      {"lower-case DLC", std::string(kTime) + "can0 123#1122334455667788_e",
       std::string(kTime) + "can0 123#1122334455667788_E"},
      {"short seconds", "(5.000001) can0 123#", "(0000000005.000001) can0 123#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLogFrame frame;
    std::string reason;
    ASSERT_TRUE(ParseLine(c.in, frame, reason)) << reason;
    EXPECT_EQ(FormatLine(frame), c.out);
  }
}

// Each case is refused with one exact reason. The identifier must have 3 or 8 hex digits, and the
// time stamp exactly six decimals. Only "R" or "T" may follow the data, so any other text there is
// "trailing characters". A DLC after a remote length is reported as a bad DLC, not as trailing
// characters.
TEST(CanLogLine, RefusedLinesSayWhy) {
  const std::string t = kTime;
  const struct {
    const char* name;
    std::string line;
    const char* reason;
  } cases[] = {
      {"empty", "", "missing time stamp"},
      {"no time stamp", "can0 123#00", "missing time stamp"},
      {"no microseconds", "(1436509052) can0 123#", "bad time stamp"},
      {"five decimals", "(1436509052.24971) can0 123#", "bad time stamp"},
      {"not closed", "(1436509052.249713 can0 123#", "bad time stamp"},
      {"19-digit seconds", "(1234567890123456789.000000) can0 123#", "bad time stamp"},
      {"letter in seconds", "(14365090x2.249713) can0 123#", "bad time stamp"},
      {"nothing after the time stamp", "(1436509052.249713)", "missing interface"},
      {"no space after the time stamp", "(1436509052.249713)can0 123#", "fields must be separated by one space"},
      {"two spaces before the interface", t + " can0 123#", "fields must be separated by one space"},
      {"tab after the interface", t + "can0\t123#", "bad interface name"},
      {"interface of 16", t + "abcdefghijklmnop 123#", "interface name longer than 15 characters"},
      {"no frame", t + "can0", "missing frame"},
      {"space and no frame", t + "can0 ", "missing frame"},
      {"two spaces before the frame", t + "can0  123#", "fields must be separated by one space"},
      {"no #", t + "can0 123DEADBEEF", "missing '#'"},
      {"two-digit identifier", t + "can0 12#00", "bad identifier"},
      {"four-digit identifier", t + "can0 1234#00", "bad identifier"},
      {"nine-digit identifier", t + "can0 123456789#00", "bad identifier"},
      {"not hex", t + "can0 12G#00", "bad identifier"},
      {"standard above 7FF", t + "can0 800#00", "identifier out of range"},
      {"extended above 1FFFFFFF", t + "can0 40000000#00", "identifier out of range"},
      {"error flag with the extended flag", t + "can0 A0000080#00", "identifier out of range"},
      {"CAN FD", t + "can0 123##1112233", "CAN FD frames are not supported"},
      {"CAN FD, extended", t + "can0 12345678##0", "CAN FD frames are not supported"},
      {"CAN XL", t + "can0 242#80:03:00C0FFEE#11223344", "CAN XL frames are not supported"},
      {"CAN XL with network id", t + "can0 00242#80:03:00C0FFEE#11223344", "CAN XL frames are not supported"},
      {"odd digits", t + "can0 123#DEADBEE", "odd number of hex digits"},
      {"odd digits before a separator", t + "can0 123#112.33", "odd number of hex digits"},
      {"not hex in the data", t + "can0 123#DEADBEEG", "bad data"},
      {"nine bytes", t + "can0 123#112233445566778899", "more than 8 data bytes"},
      {"leading separator", t + "can0 123#.11", "bad data"},
      {"trailing separator", t + "can0 123#11.", "bad data"},
      {"two separators", t + "can0 123#11..22", "bad data"},
      {"DLC after 7 bytes", t + "can0 123#11223344556677_E", "bad DLC (a DLC 9..F follows 8 data bytes)"},
      {"DLC 8", t + "can0 123#1122334455667788_8", "bad DLC (a DLC 9..F follows 8 data bytes)"},
      {"DLC digit missing", t + "can0 123#1122334455667788_", "bad DLC (a DLC 9..F follows 8 data bytes)"},
      {"remote length 9", t + "can0 123#R9", "bad remote length (0..8)"},
      {"remote DLC after length 3", t + "can0 123#R3_E", "bad DLC (a DLC 9..F follows 8 data bytes)"},
      {"remote error frame", t + "can0 20000080#R", "error frames cannot be remote"},
      {"garbage after a remote length", t + "can0 123#R3x", "trailing characters"},
      {"garbage after the DLC", t + "can0 123#1122334455667788_EE", "trailing characters"},
      {"garbage after the direction", t + "can0 123#11 R x", "trailing characters"},
      {"unknown direction", t + "can0 123#11 X", "trailing characters"},
      {"space at the end", t + "can0 123#11 ", "trailing characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLogFrame frame;
    std::string reason;
    EXPECT_FALSE(ParseLine(c.line, frame, reason));
    EXPECT_EQ(reason, c.reason);
  }
}

// Frames that would be written as lines that read back differently, or not at all.
TEST(CanLogLine, FramesThatCannotBeWritten) {
  // A valid standard frame; each case changes one field and expects one reason. Unlike the parser,
  // ValidFrame reports an extended error frame on its own, not as an identifier out of range.
  TLogFrame base;
  base.Seconds = 1436509052;
  base.Interface = "can0";
  base.Id = 0x123;
  std::string reason;
  ASSERT_TRUE(ValidFrame(base, reason)) << reason;
  const struct {
    const char* name;
    void (*change)(TLogFrame&);
    const char* reason;
  } cases[] = {
      {"nine bytes", [](TLogFrame& f) { f.Length = 9; }, "more than 8 data bytes"},
      {"remote of 9", [](TLogFrame& f) { f.Remote = true, f.Length = 9; }, "bad remote length (0..8)"},
      {"DLC with 7 bytes", [](TLogFrame& f) { f.Length = 7, f.Dlc = 12; }, "bad DLC (a DLC 9..F follows 8 data bytes)"},
      {"DLC 8", [](TLogFrame& f) { f.Length = 8, f.Dlc = 8; }, "bad DLC (a DLC 9..F follows 8 data bytes)"},
      {"standard 800", [](TLogFrame& f) { f.Id = 0x800; }, "identifier out of range"},
      {"extended 20000000", [](TLogFrame& f) { f.Extended = true, f.Id = 0x20000000; }, "identifier out of range"},
      {"remote error frame", [](TLogFrame& f) { f.Error = f.Remote = true; }, "error frames cannot be remote"},
      {"extended error frame", [](TLogFrame& f) { f.Error = f.Extended = true; },
       "error frames are not extended frames"},
      {"no interface", [](TLogFrame& f) { f.Interface.clear(); }, "missing interface"},
      {"interface of 16", [](TLogFrame& f) { f.Interface = "abcdefghijklmnop"; },
       "interface name longer than 15 characters"},
      {"space in the interface", [](TLogFrame& f) { f.Interface = "can 0"; }, "bad interface name"},
      {"a million microseconds", [](TLogFrame& f) { f.Micros = 1000000; }, "bad time stamp"},
      {"negative seconds", [](TLogFrame& f) { f.Seconds = -1; }, "bad time stamp"},
      {"unknown direction", [](TLogFrame& f) { f.Direction = 'r'; }, "bad direction"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLogFrame frame = base;
    c.change(frame);
    // Cleared so that the reason seen comes from this case's ValidFrame call.
    reason.clear();
    EXPECT_FALSE(ValidFrame(frame, reason));
    EXPECT_EQ(reason, c.reason);
  }
}

// CSV has no direction column, so the direction is dropped before the frames are compared.
TEST(CanLogCsv, EveryKindOfFrameComesBack) {
  for (const auto& c : WrittenLines()) {
    SCOPED_TRACE(c.Name);
    TLogFrame frame, back;
    std::string reason;
    ASSERT_TRUE(ParseLine(c.Line, frame, reason)) << reason;
    const std::string csv = FormatCsvLine(frame);
    ASSERT_TRUE(ParseCsvLine(csv, back, reason)) << csv << ": " << reason;
    frame.Direction = 0;
    EXPECT_EQ(back, frame) << csv;
  }

  // Fields: time with unpadded seconds, interface, hex identifier, extended, remote and error
  // flags, dlc, data. An error frame's identifier loses the error bit and is written with 8
  // digits, as 00000080. For a DLC beyond 8 the dlc column holds the code (11), not the length. An
  // interface holding a comma or a quote is quoted, with the quote doubled.
  const struct {
    const char* name;
    std::string log, csv;
  } cases[] = {
      {"standard", std::string(kTime) + "can0 123#DEADBEEF", "1436509052.249713,can0,123,0,0,0,4,DEADBEEF"},
      {"extended remote", "(0000000005.000001) can0 12345678#R3", "5.000001,can0,12345678,1,1,0,3,"},
      {"error frame", std::string(kTime) + "can0 20000080#0000000000000000",
       "1436509052.249713,can0,00000080,0,0,1,8,0000000000000000"},
      {"DLC beyond 8", std::string(kTime) + "can0 7FF#1122334455667788_B R",
       "1436509052.249713,can0,7FF,0,0,0,11,1122334455667788"},
      {"quotes and comma in the interface", std::string(kTime) + "a,\"b 001#",
       "1436509052.249713,\"a,\"\"b\",001,0,0,0,0,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLogFrame frame, back;
    std::string reason;
    ASSERT_TRUE(ParseLine(c.log, frame, reason)) << reason;
    EXPECT_EQ(FormatCsvLine(frame), c.csv);
    ASSERT_TRUE(ParseCsvLine(c.csv, back, reason)) << reason;
    frame.Direction = 0;
    EXPECT_EQ(back, frame);
  }
}

// What a spreadsheet may make of a CSV file reads; what cannot be a frame is refused.
TEST(CanLogCsv, EditedLinesReadOrSayWhy) {
  // The reason given for any field count other than eight.
  const char* const fields = "expected 8 fields: time,interface,id,extended,remote,error,dlc,data";
  const struct {
    const char* name;
    const char* csv;
    const char* log;  // the frame as a log line, or nullptr
    const char* reason;
  } cases[] = {
      {"every field quoted", "\"1436509052.249713\",\"can0\",\"123\",\"0\",\"0\",\"0\",\"1\",\"aa\"",
       "(1436509052.249713) can0 123#AA", nullptr},
      {"no leading zeros, one decimal", "1436509052.5,can0,7,1,0,0,0,", "(1436509052.500000) can0 00000007#", nullptr},
      {"whole seconds", "12,can0,123,0,0,0,0,", "(0000000012.000000) can0 123#", nullptr},
      {"seven fields", "1.0,can0,123,0,0,0,0", nullptr, fields},
      {"nine fields", "1.0,can0,123,0,0,0,0,,", nullptr, fields},
      {"seven decimals", "1.1234567,can0,123,0,0,0,0,", nullptr, "bad time stamp"},
      {"flag 2", "1.0,can0,123,2,0,0,0,", nullptr, "bad flag (0 or 1 expected)"},
      {"data shorter than the dlc", "1.0,can0,123,0,0,0,2,AA", nullptr, "data length does not match the dlc"},
      {"remote with data", "1.0,can0,123,0,1,0,1,AA", nullptr, "remote frames carry no data"},
      {"extended error frame", "1.0,can0,80,1,0,1,8,0000000000000000", nullptr,
       "error frames are neither extended nor remote"},
      {"standard above 7FF", "1.0,can0,800,0,0,0,0,", nullptr, "identifier out of range"},
      {"dlc 16", "1.0,can0,123,0,0,0,16,1122334455667788", nullptr, "bad dlc"},
      {"quote not closed", "1.0,\"can0,123,0,0,0,0,", nullptr, "bad CSV field"},
      {"no interface", "1.0,,123,0,0,0,0,", nullptr, "missing interface"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLogFrame frame;
    std::string reason;
    const bool ok = ParseCsvLine(c.csv, frame, reason);
    // A null log means the CSV line must be refused with the given reason.
    if (c.log != nullptr) {
      ASSERT_TRUE(ok) << reason;
      EXPECT_EQ(FormatLine(frame), c.log);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(reason, c.reason);
    }
  }
}

// A deterministic frame of every kind, by its number.
void MakeFrame(uint64_t i, TLogFrame& f) {
  // Each field cycles with its own period, so two million frames mix every kind. The seconds step
  // every 10000 frames, and the micros run 0..999900 in steps of 100. Frame 0 falls into every
  // special case: can1, extended, remote, 'T', and finally an error frame with identifier 0.
  f.Seconds = 1436509052 + static_cast<int64_t>(i / 10000);
  f.Micros = static_cast<uint32_t>(i % 10000) * 100;
  f.Interface = i % 3 == 0 ? "can1" : "can0";
  f.Extended = i % 5 == 0;
  f.Id = f.Extended ? static_cast<uint32_t>(0x18DA0000 + i % 4096) : static_cast<uint32_t>(i % 0x800);
  f.Remote = i % 97 == 0;
  f.Error = false;
  f.Length = static_cast<uint8_t>(i % 9);
  // A DLC code is set only for 8-byte frames whose number is a multiple of 11. Frame 44, for
  // example, has length 44 % 9 = 8 and DLC code 9 + 44 % 7 = 11.
  f.Dlc = f.Length == 8 && i % 11 == 0 ? static_cast<uint8_t>(9 + i % 7) : 0;
  // Bytes past the length, and every byte of a remote frame, are zero, so each frame has a fixed
  // value in every byte when it is compared.
  for (size_t k = 0; k < 8; ++k) f.Data[k] = !f.Remote && k < f.Length ? static_cast<uint8_t>(i * 31 + k) : 0;
  f.Direction = i % 13 == 0 ? 'T' : 0;
  if (i % 1009 == 0) {
    f.Error = true;
    f.Extended = f.Remote = false;
    // An error frame's identifier stays within 29 bits and is neither extended nor remote, as
    // ValidFrame requires.
    f.Id = static_cast<uint32_t>(i & 0x1FFFFFFF);
  }
}

// On Linux, ru_maxrss is the peak resident size in kilobytes; it never falls, so a difference
// measures only growth beyond the earlier peak.
long PeakRssKiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class CanLogFiles : public CvTest::TTempEnvironment {};

// The writer's allocations are counted only after Open and before Close, so that setting up the
// file may allocate but each frame written may not.
TEST_F(CanLogFiles, LargeLogStreamsInBoundedMemoryWithoutAllocations) {
  constexpr uint64_t kFrames = 2000000;
  const std::string path = TempDir() + "/large.log";
  TLogFrame frame, expected;
  std::string error;
  {
    TLogWriter writer;
    ASSERT_TRUE(writer.Open(path, false, error)) << error;
    const uint64_t before = gAllocations.load();
    for (uint64_t i = 0; i < kFrames; ++i) {
      MakeFrame(i, frame);
      ASSERT_TRUE(writer.Write(frame, error)) << error;
    }
    EXPECT_EQ(gAllocations.load() - before, 0u) << "allocations while writing";
    ASSERT_TRUE(writer.Close(error)) << error;
  }

  // Taken after writing, so only a new peak reached while reading counts against the bound.
  const long rssBefore = PeakRssKiB();
  TLogReader reader;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  EXPECT_EQ(reader.FileSize(), std::filesystem::file_size(path));
  const uint64_t before = gAllocations.load();
  uint64_t count = 0, mismatches = 0, firstMismatch = 0;
  TLogReader::TResult result;
  while ((result = reader.Next(frame)) == TLogReader::Frame) {
    MakeFrame(count, expected);
    // mismatches++ == 0 is true only for the first mismatch, so only its index is kept.
    if (!(frame == expected) && mismatches++ == 0) firstMismatch = count;
    ++count;
  }
  EXPECT_EQ(gAllocations.load() - before, 0u) << "allocations while reading";
  EXPECT_EQ(result, TLogReader::End) << reader.Error();
  EXPECT_EQ(count, kFrames);
  EXPECT_EQ(mismatches, 0u) << "first at frame " << firstMismatch;
  // Each frame is one line, so the line number ends at the frame count.
  EXPECT_EQ(reader.LineNumber(), kFrames);
  EXPECT_EQ(reader.BytesRead(), reader.FileSize());
  // The log is some 80 MB; the reader holds one block of it.
  EXPECT_LT(PeakRssKiB() - rssBefore, 8 * 1024) << "peak resident memory grew (KiB)";

  // Rewind returns to the start and restarts the line numbering.
  ASSERT_TRUE(reader.Rewind());
  ASSERT_EQ(reader.Next(frame), TLogReader::Frame);
  MakeFrame(0, expected);
  EXPECT_EQ(frame, expected);
  EXPECT_EQ(reader.LineNumber(), 1u);
}

TEST_F(CanLogFiles, ReaderReportsBadLinesAndGoesOn) {
  const std::string good = "(1436509052.249713) can0 123#DEADBEEF";
  const std::string path = TempDir() + "/mixed.log";
  CvTest::WriteFileBytes(path, good + "\n" +                             // 1
                                   "\n" +                                // 2: skipped
                                   std::string(100000, 'A') + "\n" +     // 3: longer than a block
                                   good + " R\r\n" +                     // 4
                                   "(1436509052.249713) can0 12#00\n" +  // 5
                                   std::string(4097, '1') + "\n" +       // 6: over the limit by one
                                   std::string(4096, 'x') + "\n" +       // 7: at the limit
                                   good.substr(0, good.size() - 4));     // 8: cut, no newline
  TLogReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  const struct {
    TLogReader::TResult result;
    const char* error;
  } expected[] = {
      {TLogReader::Frame, ""},
      {TLogReader::Bad, "line 3: line longer than 4096 bytes"},
      {TLogReader::Frame, ""},
      {TLogReader::Bad, "line 5: bad identifier"},
      {TLogReader::Bad, "line 6: line longer than 4096 bytes"},
      {TLogReader::Bad, "line 7: missing time stamp"},
      // "123#DEAD" would read as a valid frame of two bytes.
      {TLogReader::Bad, "line 8: cut off at the end of the file (no newline)"},
      {TLogReader::End, ""},
  };
  TLogFrame frame;
  for (const auto& e : expected) {
    const TLogReader::TResult result = reader.Next(frame);
    EXPECT_EQ(result, e.result) << "after line " << reader.LineNumber();
    if (result == TLogReader::Bad) {
      EXPECT_EQ(reader.Error(), e.error);
    }
  }
  // Bad lines are consumed too, so the byte count reaches the end of the file.
  EXPECT_EQ(reader.BytesRead(), reader.FileSize());
}

// A directory, a FIFO and a device are refused by both the reader and the writer with their own
// messages. A missing file is refused only by the reader, because the writer would create it.
TEST_F(CanLogFiles, OnlyRegularFilesOpen) {
  const std::string fifo = TempDir() + "/fifo.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string path, error;
    bool writerCreates;
  } cases[] = {
      {"directory", TempDir(), TempDir() + ": is a directory", false},
      {"FIFO without a writer", fifo, fifo + ": is a pipe (FIFO), not a file", false},
      {"device", "/dev/null", "/dev/null: is not a regular file", false},
      {"missing", TempDir() + "/none.log", TempDir() + "/none.log: No such file or directory", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLogReader reader;
    std::string error;
    EXPECT_FALSE(reader.Open(c.path, error));
    EXPECT_EQ(error, c.error);
    if (c.writerCreates) continue;
    TLogWriter writer;
    error.clear();
    EXPECT_FALSE(writer.Open(c.path, false, error));
    EXPECT_EQ(error, c.error);
  }
  // The writer's refused open left the FIFO as it was, and did not replace it with a regular file.
  struct stat st {};
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Appending to a file that does not end in a newline first ends its last line. A frame refused by
// ValidFrame is reported with the path and does not count, and writing goes on after it. Opening
// with append false replaces the file.
TEST_F(CanLogFiles, WriterAppendsReplacesAndWritesCsv) {
  const std::string path = TempDir() + "/rec.log";
  const std::string old = "(1436509052.000000) can0 123#11\n(1436509052.000001) can0 456#22";
  CvTest::WriteFileBytes(path, old);
  TLogFrame frame;
  MakeFrame(5, frame);
  const std::string line = FormatLine(frame) + "\n";
  TLogWriter writer;
  std::string error;

  ASSERT_TRUE(writer.Open(path, true, error)) << error;
  ASSERT_TRUE(writer.Write(frame, error)) << error;
  TLogFrame bad = frame;
  bad.Id = 0x800;
  bad.Extended = false;
  EXPECT_FALSE(writer.Write(bad, error));
  EXPECT_EQ(error, path + ": frame not written: identifier out of range");
  ASSERT_TRUE(writer.Write(frame, error)) << error;
  EXPECT_EQ(writer.FramesWritten(), 2u);
  ASSERT_TRUE(writer.Close(error)) << error;
  EXPECT_EQ(CvTest::ReadFileBytes(path), old + "\n" + line + line);

  ASSERT_TRUE(writer.Open(path, false, error)) << error;
  ASSERT_TRUE(writer.Write(frame, error)) << error;
  ASSERT_TRUE(writer.Close(error)) << error;
  EXPECT_EQ(CvTest::ReadFileBytes(path), line);

  const std::string csv = TempDir() + "/rec.csv";
  std::vector<TLogFrame> frames(3);
  for (uint64_t i = 0; i < 3; ++i) MakeFrame(i + 10, frames[i]);
  // A CSV file gets its header only once: appending to an existing CSV file does not repeat it.
  ASSERT_TRUE(writer.Open(csv, true, error, lfCsv)) << error;
  ASSERT_TRUE(writer.Write(frames[0], error) && writer.Write(frames[1], error)) << error;
  ASSERT_TRUE(writer.Close(error)) << error;
  ASSERT_TRUE(writer.Open(csv, true, error, lfCsv)) << error;
  ASSERT_TRUE(writer.Write(frames[2], error)) << error;
  ASSERT_TRUE(writer.Close(error)) << error;
  std::string text = std::string(kCsvHeader) + "\n";
  for (const auto& f : frames) AppendCsvLine(f, text);
  EXPECT_EQ(CvTest::ReadFileBytes(csv), text);

  TLogReader reader;
  ASSERT_TRUE(reader.Open(csv, error, lfCsv)) << error;
  for (const auto& f : frames) {
    ASSERT_EQ(reader.Next(frame), TLogReader::Frame) << reader.Error();
    TLogFrame expected = f;
    expected.Direction = 0;
    EXPECT_EQ(frame, expected);
  }
  EXPECT_EQ(reader.Next(frame), TLogReader::End);
  // A spreadsheet's byte order mark before the header is no error; a candump log is no CSV
  // file.
  CvTest::WriteFileBytes(csv, "\xEF\xBB\xBF" + std::string(kCsvHeader) + "\n" + FormatCsvLine(frames[0]) + "\n");
  ASSERT_TRUE(reader.Open(csv, error, lfCsv)) << error;
  EXPECT_EQ(reader.Next(frame), TLogReader::Frame) << reader.Error();
  // Read as CSV, a candump log fails on its first line because the header is missing.
  ASSERT_TRUE(reader.Open(path, error, lfCsv)) << error;
  EXPECT_EQ(reader.Next(frame), TLogReader::Bad);
  EXPECT_EQ(reader.Error(), "line 1: missing CSV header (time,interface,id,extended,remote,error,dlc,data)");
}

// The file-size limit stands in for a full disk (root is not stopped by permissions, and no
// small file system can be mounted here): the kernel writes up to the limit and then refuses,
// the same partial write a disk that fills up gives, with EFBIG instead of ENOSPC.
TEST_F(CanLogFiles, FailedWriteLeavesOnlyWholeLines) {
  const std::string path = TempDir() + "/full.log";
  // The soft file-size limit, in bytes, above which the kernel refuses writes.
  constexpr rlim_t kLimit = 100017;
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The soft limit cannot be raised above the hard limit, so the hard limit must allow kLimit.
  ASSERT_TRUE(saved.rlim_max == RLIM_INFINITY || saved.rlim_max >= kLimit);
  // When a write passes the limit, SIGXFSZ would end the process; ignored, the write fails with
  // EFBIG instead.
  void (*savedSignal)(int) = signal(SIGXFSZ, SIG_IGN);

  TLogWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(path, false, error)) << error;
  // The limit is set after Open, so that only the writes are refused.
  struct rlimit limit = saved;
  limit.rlim_cur = kLimit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  TLogFrame frame;
  uint64_t accepted = 0;
  // Stops at the first refused write; accepted counts the frames the writer took before it.
  for (; accepted < 20000; ++accepted) {
    MakeFrame(accepted, frame);
    if (!writer.Write(frame, error)) break;
  }
  const std::string failure = error;
  std::string again;
  // Once a write has failed, the writer stays failed: Write repeats the same message, and Flush
  // and Close fail too.
  EXPECT_FALSE(writer.Write(frame, again));
  EXPECT_EQ(again, failure);
  EXPECT_FALSE(writer.Flush(again));
  EXPECT_FALSE(writer.Close(again));
  // The limit and the signal handler are restored before anything else writes files.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, savedSignal);

  EXPECT_EQ(failure, path + ": cannot write: File too large");
  const std::string bytes = CvTest::ReadFileBytes(path);
  ASSERT_FALSE(bytes.empty());
  // The file stays within the limit and ends with a newline, so no partial line was left. Every
  // line read back matches MakeFrame in order.
  EXPECT_LE(bytes.size(), kLimit);
  EXPECT_EQ(bytes.back(), '\n');
  TLogReader reader;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  uint64_t count = 0;
  TLogFrame expected;
  TLogReader::TResult result;
  while ((result = reader.Next(frame)) == TLogReader::Frame) {
    MakeFrame(count++, expected);
    ASSERT_EQ(frame, expected) << "frame " << count - 1;
  }
  EXPECT_EQ(result, TLogReader::End) << reader.Error();
  EXPECT_GT(count, 0u);
  // Some frames that Write accepted never reached the file.
  EXPECT_LT(count, accepted);
}

using TRun = CvTest::TProgramRun;

// Runs the cvlog program at CVLOG_PATH in the temporary directory and returns its exit code and
// output.
class CvlogTool : public CvTest::TTempEnvironment {
protected:
  TRun Run(const std::vector<std::string>& args) { return CvTest::RunProgram(CVLOG_PATH, args, TempDir()); }
};

// The exit codes are 0 for success, 1 for a file that cannot be read or holds a bad line, and 2
// for a usage error.
TEST_F(CvlogTool, CommandsOutputAndExitCodes) {
  const std::string dir = TempDir() + "/logs";
  std::filesystem::create_directory(dir);
  const std::string good = dir + "/good.log", bad = dir + "/bad.log";
  const std::string goodText =
      "(1436509052.000000) can0 123#DEADBEEF\n"
      "(1436509052.500000) can0 123#R\n"
      "(1436509053.000000) can1 00000123#1122334455667788_E T\n"
      "(1436509054.000000) can0 20000080#0000000000000000\n";
  CvTest::WriteFileBytes(good, goodText);
  CvTest::WriteFileBytes(bad, "(1436509052.000000) can0 123#DEADBEEF\n(1436509052.000000) can0 123##1DEADBEEF\n");
  // The frame rate is the 4 frames over the 2-second span.
  const std::string stats =
      "frames             4\n"
      "identifiers        2\n"
      "extended frames    1\n"
      "remote frames      1\n"
      "error frames       1\n"
      "first time stamp   1436509052.000000\n"
      "last time stamp    1436509054.000000\n"
      "time span          2.000000 s\n"
      "frames per second  2.0\n";
  const std::string badLine = bad + ": line 2: CAN FD frames are not supported\n";
  const std::string csv = dir + "/good.csv", back = dir + "/back.log", copy = dir + "/copy.log";
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exit;
    std::string out, err;  // the whole text; for usage errors the start of the error text
  } cases[] = {
      {"check a good log", {"check", good}, 0, "", ""},
      {"check a bad log", {"check", bad}, 1, "", badLine},
      {"check a directory", {"check", dir}, 1, "", dir + ": is a directory\n"},
      {"stats", {"stats", good}, 0, stats, ""},
      {"stats of a bad log", {"stats", bad}, 1, "", badLine},
      {"convert to the same format", {"convert", good, copy}, 0, "", ""},
      {"convert to CSV", {"convert", good, csv}, 0, "", ""},
      {"convert back", {"convert", csv, back}, 0, "", ""},
      {"convert a bad log", {"convert", bad, dir + "/never.log"}, 1, "", badLine},
      {"convert onto itself", {"convert", good, good}, 1, "", good + " and " + good + " are the same file\n"},
      {"help", {"--help"}, 0, "Usage: cvlog check FILE\n", ""},
      {"no command", {}, 2, "", "cvlog: no command given\n"},
      {"unknown command", {"show", good}, 2, "", "cvlog: unknown command \"show\"\n"},
      {"check without a file", {"check"}, 2, "", "cvlog: give one file\n"},
      {"stats of two files", {"stats", good, bad}, 2, "", "cvlog: give one file\n"},
      {"convert one file", {"convert", good}, 2, "", "cvlog: give the input and the output file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun run = Run(c.args);
    EXPECT_EQ(run.Exit, c.exit) << run.Err;
    // Usage errors and a lone argument such as "--help" are compared only by the start of their
    // text; every other run must give its whole output exactly.
    if (c.exit == 2 || c.args.size() == 1) {
      EXPECT_EQ(run.Err.substr(0, c.err.size()), c.err);
      EXPECT_EQ(run.Out.substr(0, c.out.size()), c.out);
    } else {
      EXPECT_EQ(run.Err, c.err);
      EXPECT_EQ(run.Out, c.out);
    }
  }
  EXPECT_EQ(CvTest::ReadFileBytes(copy), goodText);
  EXPECT_EQ(CvTest::ReadFileBytes(csv),
            "time,interface,id,extended,remote,error,dlc,data\n"
            "1436509052.000000,can0,123,0,0,0,4,DEADBEEF\n"
            "1436509052.500000,can0,123,0,1,0,0,\n"
            "1436509053.000000,can1,00000123,1,0,0,14,1122334455667788\n"
            "1436509054.000000,can0,00000080,0,0,1,8,0000000000000000\n");
  // The CSV form has no direction.
  std::string withoutDirection = goodText;
  // Removes the two characters " T" and keeps the newline, because the CSV form dropped the
  // direction.
  withoutDirection.erase(withoutDirection.find(" T\n"), 2);
  EXPECT_EQ(CvTest::ReadFileBytes(back), withoutDirection);
  // The failed conversion left nothing behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // The failed conversion left no never.log behind, and converting a file onto itself created
  // nothing either.
  EXPECT_EQ(names, (std::vector<std::string>{"back.log", "bad.log", "copy.log", "good.csv", "good.log"}));
}

}  // namespace
