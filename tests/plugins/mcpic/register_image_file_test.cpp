/*
 * Tests the Intel HEX reader and writer for the register file image. FormatIntelHex turns an image
 * into CRLF-ended text made of 16-byte data records and an end record. ParseIntelHex turns such
 * text back into an image, or throws EIntelHex naming the line at fault. SaveIntelHex and
 * LoadIntelHex add file access and report file trouble as EInOutError. Each file test works in its
 * own temporary directory, and a failed load must leave the caller's image as it was.
 */
#include "plugins/mcpic/register_image_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_environment.h"

namespace fs = std::filesystem;
using mcpic_mainwin::EIntelHex;
using mcpic_mainwin::FormatIntelHex;
using mcpic_mainwin::LoadIntelHex;
using mcpic_mainwin::ParseIntelHex;
using mcpic_mainwin::SaveIntelHex;
using mcpic_mainwin::TRegisterFileImage;

namespace {

// Splits on CRLF only, so a bare LF stays inside a line. A last piece without CRLF is kept with a
// marker appended, so it fails any comparison with an expected line and shows where the ending is
// missing. A trailing CRLF adds no empty element, and empty text gives no lines at all.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Byte i is (i * 7 + 0xA5) mod 256, giving 0xA5, 0xAC, 0xB3 and so on. Because 7 is odd, no two of
// the first 256 bytes are equal, so a byte written to the wrong address changes the image. The
// values also bring hex letters into the output.
TRegisterFileImage Counting() {
  TRegisterFileImage image{};
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 0xA5);
  return image;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// A record's checksum is the two's complement of its byte sum. At address 0x0000 the count 0x10
// alone gives F0. At 0x0010 the sum is 0x20, giving E0, and at 0x0070 it is 0x80, giving 80. Eight
// 16-byte records cover the 128-byte image, followed by the end record.
TEST(IntelHexWriter, ZeroImageGivesTheKnownRecords) {
  const std::vector<std::string> lines = Lines(FormatIntelHex(TRegisterFileImage{}));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], ":10000000" + std::string(32, '0') + "F0");
  EXPECT_EQ(lines[1], ":10001000" + std::string(32, '0') + "E0");
  EXPECT_EQ(lines[7], ":10007000" + std::string(32, '0') + "80");
  EXPECT_EQ(lines[8], ":00000001FF");
}

TEST(IntelHexWriter, UpperCaseDigitsAndChecksumsThatSumToZero) {
  const std::string text = FormatIntelHex(Counting());
  EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
  for (const std::string& line : Lines(text)) {
    SCOPED_TRACE(line);
    unsigned sum = 0;
    // Adds each byte from the count through the checksum, skipping the colon. With a correct
    // checksum the total is a multiple of 256.
    for (std::size_t i = 1; i + 1 < line.size(); i += 2) sum += std::stoul(line.substr(i, 2), nullptr, 16);
    EXPECT_EQ(sum % 256, 0u);
  }
  // The written text must also read back to the very image it came from.
  EXPECT_EQ(ParseIntelHex(text), Counting());
}

TEST(IntelHexReader, AcceptsWhatOtherToolsWrite) {
  TRegisterFileImage expected{};
  expected[0x10] = 0xAB;
  expected[0x11] = 0xCD;
  expected[0x7F] = 0x5A;
  // Every case must give the same image: 0xAB and 0xCD at 0x10 and 0x11, 0x5A at 0x7F, and zero
  // elsewhere. Together the cases show that the reader takes lower case, LF or no line end, and
  // trailing blanks. It skips empty lines, keeps reading after an end record, lets a later record
  // overwrite an earlier one, and ignores wrong checksums.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"lower case, LF only", ":02001000abcd74\n:01007F005A26\n:00000001ff\n"},
      {"end record first", ":00000001FF\r\n:02001000ABCD74\r\n:01007F005A26\r\n"},
      {"trailing blanks and empty lines", "\r\n:02001000ABCD74  \t\r\n\r\n\n:01007F005A26 \r\n"},
      {"overlap: the later record wins", ":02001000FFFF00\r\n:01007F005A26\r\n:02001000ABCD74\r\n"},
      {"no final line end", ":01007F005A26\r\n:02001000ABCD74"},
      {"checksum not verified", ":02001000ABCD00\r\n:01007F005A00\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseIntelHex(c.text), expected);
  }
  // Text with no data records, or with nothing at all, gives the all-zero image rather than an
  // error.
  EXPECT_EQ(ParseIntelHex(":00000001FF\r\n"), TRegisterFileImage{});
  EXPECT_EQ(ParseIntelHex(""), TRegisterFileImage{});
}

TEST(IntelHexReader, RefusesLinesItCannotStoreSafely) {
  const struct {
    const char* name;
    std::string text;
    int line;
    std::string message;  // the exact text, or a part that names the fault
  } cases[] = {
      {"no colon", ":00000001FF\r\nhello\r\n", 2, "Not an intelhex file (line 2)."},
      {"letters in the data", ":01000000ZZ00\r\n", 1, "Line 1 of the register file holds a character that is not a hex"},
      {"blank inside the record", "\r\n:01000500 1E9\r\n", 2, "Line 2"},
      {"sign before a digit", ":01000500+1E9\r\n", 1, "not a hexadecimal digit"},
      {"past the image", ":10007800" + std::string(32, '0') + "78\r\n", 1,
       "Line 1 of the register file holds data for addresses 0x0078 to 0x0087"},
      {"high address", ":01FF0000AA58\r\n", 1, "0xFF00 to 0xFF00"},
      {"odd digits", ":02001000ABCD7\r\n", 1, "odd number of hexadecimal digits"},
      {"count larger than the line", ":10000000ABCD00\r\n", 1, "byte count does not match"},
      {"count smaller than the line", "\n\n:01000000ABCD00\r\n", 3, "byte count does not match"},
      {"too short for a record", ":00\r\n", 1, "byte count does not match"},
      {"only a colon", ":\r\n", 1, "byte count does not match"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseIntelHex(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const EIntelHex& error) {
      // The message need only contain the expected text, so a case can pin a whole message or just
      // the words that name the fault.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      EXPECT_EQ(error.Line(), c.line);
    }
  }
  // The last record fits exactly.
  EXPECT_NO_THROW(ParseIntelHex(":10007000" + std::string(32, 'F') + "90\r\n"));
}

TEST(IntelHexFiles, SaveLoadRoundTripAndFailuresKeepTheImage) {
  CvTest::TTempDirectory temp;
  const fs::path dir = fs::path(temp.Path()) / "files";
  fs::create_directory(dir);
  const fs::path file = dir / "regs.hex";
  SaveIntelHex(file.string(), Counting());
  // The saved file must hold exactly the formatter's text, byte for byte.
  EXPECT_EQ(ReadFile(file), FormatIntelHex(Counting()));

  TRegisterFileImage image{};
  LoadIntelHex(file.string(), image);
  EXPECT_EQ(image, Counting());

  // Failed loads leave the caller's image alone and name the file or the fault.
  WriteFile(dir / "bad.hex", ":02000000AAAA00\r\nnot hex\r\n");
  // These two files hold no data records and must be refused as holding no data, even though
  // ParseIntelHex accepts empty text.
  WriteFile(dir / "empty.hex", "");
  WriteFile(dir / "blank.hex", "\r\n  \t\n\r\n");
  ASSERT_EQ(mkfifo((dir / "fifo.hex").c_str(), 0600), 0);  // must not block the open
  const struct {
    const char* name;
    bool format;  // EIntelHex rather than EInOutError
    std::string message;
  } cases[] = {
      {"bad.hex", true, "Not an intelhex file (line 2)."},
      {"empty.hex", true, "holds no data"},
      {"blank.hex", true, "holds no data"},
      {"missing.hex", false, "missing.hex\": No such file"},
      {"fifo.hex", false, "fifo.hex\" is not a regular file."},
      {"", false, "files\" is not a regular file."},  // the directory itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = (dir / c.name).string();
    // The empty name leaves the path ending in a separator. Dropping it makes the message name the
    // directory itself.
    if (path.back() == '/') path.pop_back();
    try {
      LoadIntelHex(path, image);
      ADD_FAILURE() << "loaded";
    } catch (const EIntelHex& error) {
      EXPECT_TRUE(c.format) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    } catch (const EInOutError& error) {
      EXPECT_FALSE(c.format) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
  // After six failed loads, the image still holds what the earlier successful load put there.
  EXPECT_EQ(image, Counting());

  // A load of a file covering only part of the image zeroes the rest.
  WriteFile(dir / "part.hex", ":0100050011E9\r\n:00000001FF\r\n");
  // A successful load replaces the whole image, so only byte 5 is set and every other byte is
  // zero.
  LoadIntelHex((dir / "part.hex").string(), image);
  TRegisterFileImage part{};
  part[5] = 0x11;
  EXPECT_EQ(image, part);
}

TEST(IntelHexFiles, FailedSaveSaysWhyAndKeepsTheOldFile) {
  CvTest::TTempDirectory temp;
  const fs::path dir = fs::path(temp.Path()) / "files";
  fs::create_directory(dir);
  // A directory in the way of the rename: the final step fails, the old entry is untouched.
  fs::create_directory(dir / "taken.hex");
  WriteFile(dir / "taken.hex" / "inside", "keep");
  try {
    // The target name is taken by a non-empty directory, so the save must fail, name the file and
    // leave that directory's content in place.
    SaveIntelHex((dir / "taken.hex").string(), Counting());
    ADD_FAILURE() << "saved over a directory";
  } catch (const EInOutError& error) {
    EXPECT_NE(std::string(error.what()).find("taken.hex"), std::string::npos) << error.what();
  }
  EXPECT_EQ(ReadFile(dir / "taken.hex" / "inside"), "keep");
  // A folder that does not exist.
  EXPECT_THROW(SaveIntelHex((dir / "no" / "such.hex").string(), Counting()), EInOutError);
  // No temporary files are left behind.
  int entries = 0;
  // Only taken.hex may remain. Neither failed save left a temporary file, and the save into a
  // missing folder created nothing.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1);
}
