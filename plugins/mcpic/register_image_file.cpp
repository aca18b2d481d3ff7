/*
 * Converts the 128-byte register image to and from Intel HEX text and moves it between that text
 * and a file. FormatIntelHex and ParseIntelHex work on text only. SaveIntelHex hands the formatted
 * text to a durable replace. LoadIntelHex reads a size-limited regular file, refuses blank text
 * and only then parses. Each refusal of a line carries its 1-based number in EIntelHex; a fault of
 * the whole file carries 0.
 */
#include "plugins/mcpic/register_image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "util/durable_file.h"
#include "util/regular_file.h"

namespace mcpic_mainwin {

namespace {

// Eight records of 16 bytes cover exactly kRegisterFileSize (128) bytes. kDataRecord is the record
// type of a data record.
constexpr int kRecordsPerFile = 8;
constexpr int kBytesPerRecord = 16;
constexpr uint8_t kDataRecord = 0;
// Larger files are refused before they are read: a register file is about 400 bytes, and
// even a generous hand-written one stays far below this.
constexpr std::size_t kMaxFileSize = 1 << 20;

// Value of one hexadecimal digit of either case; -1 for any other character.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Newline is not listed because lines are already split at '\n', so only a CR or other blanks
// before it remain to strip.
bool IsTrailingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// kNotIntelHexText with the line at fault: "Not an intelhex file (line 3)."
std::string NotIntelHexLineText(int line) {
  std::string text = kNotIntelHexText;
  // The period is dropped so the line number can go before a single closing one.
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text + " (line " + std::to_string(line) + ").";
}

std::string NotHexDigitText(int line) {
  return "Line " + std::to_string(line) + " of the register file holds a character that is not a hexadecimal digit.";
}

std::string NotRegularFileText(const std::string& fileName) { return "\"" + fileName + "\" is not a regular file."; }

// A file without a single record would load every register as 0.
constexpr const char* kNoDataText = "The register file holds no data; nothing was loaded.";

}  // namespace

EIntelHex::~EIntelHex() = default;

std::string FormatIntelHex(const TRegisterFileImage& image) {
  std::string text;
  char field[16];
  for (int record = 0; record < kRecordsPerFile; ++record) {
    const int address = record * kBytesPerRecord;
    // Byte count 0x10, a four-digit address and type 00, so record 2 starts ":10002000".
    std::snprintf(field, sizeof field, ":10%.4X00", address);
    text += field;
    unsigned sum = kBytesPerRecord + (address >> 8) + (address & 0xFF) + kDataRecord;
    for (int i = 0; i < kBytesPerRecord; ++i) {
      const uint8_t value = image[static_cast<std::size_t>(address + i)];
      std::snprintf(field, sizeof field, "%.2X", value);
      text += field;
      sum += value;
    }
    // The checksum is the two's complement of the low byte of count, address bytes, type and data.
    // For record 7 (address 0x70) holding zeros, the sum is 0x10 + 0x70 = 0x80 and the checksum
    // 0x80. The outer & 0xFF turns a low byte of 0 into 00 rather than 0x100.
    std::snprintf(field, sizeof field, "%.2X", (0x100 - (sum & 0xFF)) & 0xFF);
    text += field;
    text += "\r\n";
  }
  text += ":00000001FF\r\n";
  return text;
}

TRegisterFileImage ParseIntelHex(std::string_view text) {
  TRegisterFileImage image{};
  int lineNumber = 0;
  std::size_t start = 0;
  // Line numbers count every piece between '\n' characters, empty ones included. Text that ends in
  // '\n' adds no extra line, because start then equals the size.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    while (!line.empty() && IsTrailingSpace(line.back())) line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() != ':') throw EIntelHex(NotIntelHexLineText(lineNumber), lineNumber);

    const std::string_view digits = line.substr(1);
    if (digits.size() % 2 != 0)
      throw EIntelHex(OddDigitCountText(lineNumber), lineNumber);
    std::vector<uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      const int high = DigitValue(digits[i]);
      const int low = DigitValue(digits[i + 1]);
      if (high < 0 || low < 0) throw EIntelHex(NotHexDigitText(lineNumber), lineNumber);
      bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }

    // Count, two address bytes and the type, then the data and the checksum.
    if (bytes.size() < 5 || bytes.size() != static_cast<std::size_t>(bytes[0]) + 5)
      throw EIntelHex(ByteCountMismatchText(lineNumber), lineNumber);
    // The length check runs before this type check, so even skipped records must be well formed.
    // The end record ":00000001FF" has 5 bytes, passes, and is skipped without ending the loop.
    if (bytes[3] != kDataRecord) continue;
    const std::size_t count = bytes[0];
    const std::size_t address = static_cast<std::size_t>(bytes[1]) << 8 | bytes[2];
    // An empty data record stores nothing, so its address is not checked either.
    if (count == 0) continue;
    // Address 0x78 with 16 bytes reaches 0x88 > 128 and is refused, naming 0x78 to 0x87. Address
    // 0x70 with 16 bytes ends exactly at 128 and is accepted.
    if (address + count > kRegisterFileSize)
      throw EIntelHex(DataPastLastRegisterText(lineNumber, address, address + count - 1), lineNumber);
    // Data starts at byte 4, after count, address and type. The checksum at bytes[4 + count] is
    // not used, and a later overlapping record overwrites earlier bytes.
    std::memcpy(image.data() + address, bytes.data() + 4, count);
  }
  return image;
}

void SaveIntelHex(const std::string& fileName, const TRegisterFileImage& image) {
  // FormatIntelHex runs before the replace starts, so the file only ever receives a complete text.
  const Utils::TFileReplaceResult result = Utils::ReplaceFileDurably(fileName, FormatIntelHex(image));
  if (!result.Ok) throw EInOutError(result.Message(fileName));
}

void LoadIntelHex(const std::string& fileName, TRegisterFileImage& image) {
  const Utils::TFileReadResult file = Utils::ReadRegularFile(fileName, kMaxFileSize);
  switch (file.Fault) {
    case Utils::TFileReadResult::frNone: break;
    case Utils::TFileReadResult::frNotRegular: throw EInOutError(NotRegularFileText(fileName));
    case Utils::TFileReadResult::frTooLarge:
      throw EInOutError(CannotReadFileText(fileName, std::strerror(EFBIG)));
    case Utils::TFileReadResult::frOpen:
    case Utils::TFileReadResult::frRead: throw EInOutError(CannotReadFileText(fileName, file.Reason.c_str()));
  }
  // This is tested before parsing because ParseIntelHex returns an all-zero image for text without
  // records, which would set every register to 0.
  if (file.Text.find_first_not_of(" \t\r\n\v\f") == std::string::npos) throw EIntelHex(kNoDataText, 0);
  // The assignment happens only after ParseIntelHex has returned, so any throw leaves the caller's
  // image unchanged.
  image = ParseIntelHex(file.Text);
}

}  // namespace mcpic_mainwin
