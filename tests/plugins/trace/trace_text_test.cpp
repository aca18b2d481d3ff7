// The message view's texts: the identifier filter, the cells, CSV fields and the export file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/kernel/core/message.h"
#include "plugins/trace/trace_text.h"
#include "tests/support/test_environment.h"

using namespace Trace;

namespace {

// Short alias for the bit that marks an extended identifier in a range, so the cases can write
// 0x7FF | x for the extended 7FF apart from the standard 7FF.
const uint32_t x = kExtendedKeyBit;

// Each text goes through ParseIdFilter; a success must print back through IdFilterText as the
// canonical text, and that text must parse to the same ranges again, so a filter shown in the edit
// reads back unchanged.
TEST(IdFilterTest, ParsesAndPrintsBack) {
  const struct Case {
    const char* text;
    std::vector<TIdRange> ranges;
    std::string canonical;  // or the error
  } cases[] = {
      {"", {}, ""},
      {" \t ", {}, ""},
      {"100-1FF, 7FF", {{0x100, 0x1FF}, {0x7FF, 0x7FF}}, "100-1FF, 7FF"},
      {"0x100", {{0x100, 0x100}}, "100"},
      {"18FF0000x-18FFFFFFx", {{0x18FF0000 | x, 0x18FFFFFF | x}}, "18FF0000x-18FFFFFFx"},
      {"0001 - 0X1fF 0x7ffX,", {{0x1, 0x1FF}, {0x7FF | x, 0x7FF | x}}, "001-1FF, 000007FFx"},
      {"800", {}, "\"800\" is not a standard identifier (0 to 7FF); add x for an extended one"},
      {"100-1000007FF", {}, "\"1000007FF\" is not a standard identifier (0 to 7FF); add x for an extended one"},
      {"20000000x", {}, "\"20000000x\" is not an extended identifier (0 to 1FFFFFFF)"},
      {"100, 1FF-100", {}, "\"1FF-100\" runs backwards: its first identifier lies above its last"},
      {"100x-200", {}, "\"100x-200\" mixes standard and extended identifiers; mark both ends with x or neither"},
      {"zz", {}, "\"zz\" is not a hexadecimal identifier or range (first-last)"},
      {"-", {}, "\"-\" is not a hexadecimal identifier or range (first-last)"},
      {"1-2-3", {}, "\"1-2-3\" is not a hexadecimal identifier or range (first-last)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TIdFilterParse parse = ParseIdFilter(c.text);
    // A case succeeds when its expected text is empty, as blank input gives no ranges and no
    // error, or when it lists ranges; every other case expects no ranges and the error text, e.g.
    // "800" with its message.
    const bool ok = c.canonical.empty() || !c.ranges.empty();
    EXPECT_EQ(parse.Ok, ok);
    EXPECT_EQ(parse.Ranges, c.ranges);
    if (!ok) {
      EXPECT_EQ(parse.Error, c.canonical);
      continue;
    }
    EXPECT_EQ(IdFilterText(parse.Ranges), c.canonical);
    // Round trip: "0001 - 0X1fF 0x7ffX," prints as "001-1FF, 000007FFx", and parsing that text
    // must give the same two ranges.
    EXPECT_EQ(ParseIdFilter(c.canonical).Ranges, c.ranges);
  }
}

// CellText turns one frame and one column into the table's text; the context selects the time
// mode, a reference time stamp and an optional per-identifier row, which the count and cycle
// columns read.
TEST(TraceTextTest, CellTexts) {
  const std::array<uint8_t, 8> data = {0x01, 0xAB, 0xFF, 4, 5, 6, 7, 8};
  // Every frame carries the same eight data bytes and the length argument picks how many show: 3
  // gives "01 AB FF", and 15 is cut to all eight. The default stamp 12345 is in milliseconds, so
  // absolute time reads "12.345".
  const auto frame = [&data](int32_t id, int32_t dlc, uint32_t flags, uint32_t timeStamp = 12345) {
    return MakeTraceFrame(id, dlc, flags, timeStamp, 1, data);
  };
  // DeltaMs is set by hand; the same frame without it shows an empty cell in delta mode, with 7 it
  // shows "0.007".
  TTraceFrame delta = frame(1, 0, 0);
  delta.DeltaMs = 7;
  // A row with a count of 3 only: the count column reads it, while the cycle column stays empty
  // with no earlier frame to measure from.
  TIdRow row;
  row.Count = 3;
  const struct Case {
    const char* name;
    TTraceColumn column;
    TTraceFrame frame;
    TCellContext context;
    std::string text;
  } cases[] = {
      {"standard id padded", tcId, frame(0x7F, 0, 0), {}, "07F"},
      {"standard id masked", tcId, frame(0xF800 | 0x123, 0, 0), {}, "123"},
      {"extended id", tcId, frame(0x18FF0001, 0, kfExtended), {}, "18FF0001x"},
      {"extended id padded, alternative flag", tcId, frame(1, 0, kfExtendedAlt), {}, "00000001x"},
      {"data", tcData, frame(1, 3, 0), {}, "01 AB FF"},
      {"length above 8", tcData, frame(1, 15, 0), {}, "01 AB FF 04 05 06 07 08"},
      {"remote frame has no data", tcData, frame(1, 4, kfRemote), {}, ""},
      {"negative length", tcLength, frame(1, -2, 0), {}, "0"},
      {"absolute time", tcTime, frame(1, 0, 0), {}, "12.345"},
      {"relative across the wrap", tcTime, frame(1, 0, 0, 0x100), {tmRelative, 0xFFFFFF00u, nullptr, {}}, "0.512"},
      {"no delta yet", tcTime, frame(1, 0, 0), {tmDelta, 0, nullptr, {}}, ""},
      {"delta", tcTime, delta, {tmDelta, 0, nullptr, {}}, "0.007"},
      {"all flags", tcFlags, frame(1, 0, kfRemote | kfErrorFrame | kfHwOverrun | kfTransmitted), {}, "RTR ERR OVR"},
      {"software overrun", tcFlags, frame(1, 0, kfSwOverrun | kfExtended), {}, "OVR"},
      {"transmitted", tcDirection, frame(1, 0, kfTransmitted), {}, "Tx"},
      {"count from the row", tcCount, frame(1, 0, 0), {tmAbsolute, 0, &row, {}}, "3"},
      {"cycle without a previous frame", tcCycle, frame(1, 0, 0), {tmAbsolute, 0, &row, {}}, ""},
      {"cycle without a row", tcCycle, frame(1, 0, 0), {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Relative time subtracts the reference in 32-bit unsigned arithmetic, so 0x100 minus
    // 0xFFFFFF00 wraps to 0x200, which is 512 ms, shown as "0.512".
    EXPECT_EQ(CellText(c.column, c.frame, c.context), c.text);
  }
}

// CsvField quotes a field holding a comma, line break or quote and doubles inner quotes; a field
// starting with =, +, - or @ also gets a leading apostrophe inside quotes so a spreadsheet does
// not take it as a formula, while "1-2" starts with a digit and stays as it is.
TEST(TraceTextTest, CsvFieldsAndCopiedRows) {
  const struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""}, {"01 AB", "01 AB"}, {"1-2", "1-2"}, {"a,b", "\"a,b\""}, {"a\r\nb", "\"a\r\nb\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"=1+2", "\"'=1+2\""}, {"+1", "\"'+1\""}, {"-1", "\"'-1\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CsvField(c.in), c.out);
  }
  // Cells are joined by tabs and rows end in a newline; a tab or line break inside a cell becomes
  // a space so each cell keeps its own column and row.
  EXPECT_EQ(RowsAsText({{"a", "b\tc"}, {"d\ne"}}), "a\tb c\nd e\n");
}

// Binary mode keeps the export's CRLF line ends intact for the byte-for-byte comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only frames passing the store's filter are written: 0x200 lies outside 100-1FF. Relative time
// counts from the first written frame, so 1000 gives 0.000 and 2250 gives 1.250. The Count bit is
// requested, yet this export shows no Count column.
TEST(TraceTextTest, ExportsTheShownFrames) {
  CvTest::TTempDirectory dir;
  TTraceStore store;
  store.SetFilter({ParseIdFilter("100-1FF").Ranges, dfAll});
  store.Push(MakeTraceFrame(0x100, 2, 0, 1000, 1, {0x12, 0x34}));
  store.Push(MakeTraceFrame(0x200, 1, 0, 1500, 1, {}));
  store.Push(MakeTraceFrame(0x1FF, 0, kfTransmitted | kfRemote, 2250, 1, {}));
  const TColumnMask columns = ColumnBit(tcTime) | ColumnBit(tcDirection) | ColumnBit(tcId) | ColumnBit(tcFlags) |
                              ColumnBit(tcData) | ColumnBit(tcCount) | ColumnBit(tcFormatter);
  // The formatter's "=a, b" for 0x100 goes through the same CSV quoting and becomes "\"'=a, b\"";
  // the other frames get an empty field.
  const auto formatter = [](const TTraceFrame& f) { return f.Id == 0x100 ? std::string("=a, b") : std::string(); };
  const std::string path = dir.Path() + "/trace.csv";
  // ExportCsv returns an empty string on success and a message otherwise; the formatter column
  // takes its header from the "LIN" argument.
  ASSERT_EQ(ExportCsv(path, store, columns, tmRelative, "LIN", formatter), "");
  EXPECT_EQ(ReadFile(path),
            "Time,Dir,ID,Flags,Data,LIN\r\n"
            "0.000,Rx,100,,12 34,\"'=a, b\"\r\n"
            "1.250,Tx,1FF,RTR,,\r\n");

  // A plain file called "file", so a path through it as a folder fails with ENOTDIR.
  std::ofstream(dir.Path() + "/file") << "x";
  const struct Case {
    const char* name;
    std::string path;
    int error;
  } failures[] = {
      {"missing folder", dir.Path() + "/missing/trace.csv", ENOENT},
      {"folder is a file", dir.Path() + "/file/trace.csv", ENOTDIR},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    const std::string message = ExportCsv(c.path, store, columns, tmAbsolute, "LIN", formatter);
    // The message must name the path in double quotes and contain the system's text for the
    // expected errno.
    EXPECT_NE(message.find("\"" + c.path + "\""), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(c.error)), std::string::npos) << message;
    // A failed export leaves nothing at the target path.
    EXPECT_FALSE(std::filesystem::exists(c.path));
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 2u);  // trace.csv and file, no temporary left
}

}  // namespace
