#include "plugins/mcpic/register_image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#include "util/durable_file.h"

namespace mcpic_mainwin {

namespace {

constexpr int kRecordsPerFile = 8;
constexpr int kBytesPerRecord = 16;
constexpr uint8_t kDataRecord = 0;
// Larger files are refused before they are read: a register file is about 400 bytes, and
// even a generous hand-written one stays far below this.
constexpr std::size_t kMaxFileSize = 1 << 20;

// Value of one hexadecimal digit of either case; -1 for any other character, as files written
// by older tools were read.
int DigitValue(char c) {
  static constexpr std::string_view kDigits = "0123456789ABCDEF";
  const char upper = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  const std::size_t position = kDigits.find(upper);
  return position == std::string_view::npos ? -1 : static_cast<int>(position);
}

bool IsTrailingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

EIntelHex::~EIntelHex() = default;

std::string FormatIntelHex(const TRegisterFileImage& image) {
  std::string text;
  char field[16];
  for (int record = 0; record < kRecordsPerFile; ++record) {
    const int address = record * kBytesPerRecord;
    std::snprintf(field, sizeof field, ":10%.4X00", address);
    text += field;
    unsigned sum = kBytesPerRecord + (address >> 8) + (address & 0xFF) + kDataRecord;
    for (int i = 0; i < kBytesPerRecord; ++i) {
      const uint8_t value = image[static_cast<std::size_t>(address + i)];
      std::snprintf(field, sizeof field, "%.2X", value);
      text += field;
      sum += value;
    }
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
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    while (!line.empty() && IsTrailingSpace(line.back())) line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() != ':') throw EIntelHex(kNotIntelHexText, lineNumber);

    const std::string_view digits = line.substr(1);
    if (digits.size() % 2 != 0)
      throw EIntelHex(OddDigitCountText(lineNumber), lineNumber);
    std::vector<uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>((DigitValue(digits[i]) * 16 + DigitValue(digits[i + 1])) & 0xFF));

    // Count, two address bytes and the type, then the data and the checksum.
    if (bytes.size() < 5 || bytes.size() != static_cast<std::size_t>(bytes[0]) + 5)
      throw EIntelHex(ByteCountMismatchText(lineNumber), lineNumber);
    if (bytes[3] != kDataRecord) continue;
    const std::size_t count = bytes[0];
    const std::size_t address = static_cast<std::size_t>(bytes[1]) << 8 | bytes[2];
    if (count == 0) continue;
    if (address + count > kRegisterFileSize)
      throw EIntelHex(DataPastLastRegisterText(lineNumber, address, address + count - 1), lineNumber);
    std::memcpy(image.data() + address, bytes.data() + 4, count);
  }
  return image;
}

void SaveIntelHex(const std::string& fileName, const TRegisterFileImage& image) {
  const Utils::TFileReplaceResult result = Utils::ReplaceFileDurably(fileName, FormatIntelHex(image));
  if (!result.Ok) throw EInOutError(result.Message(fileName));
}

void LoadIntelHex(const std::string& fileName, TRegisterFileImage& image) {
  const auto fail = [&fileName](int error) {
    throw EInOutError(CannotReadFileText(fileName, std::strerror(error)));
  };
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0) fail(errno);
  if (S_ISDIR(info.st_mode)) fail(EISDIR);
  if (S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) > kMaxFileSize) fail(EFBIG);
  std::ifstream file(fileName, std::ios::binary);
  if (!file) fail(errno != 0 ? errno : EIO);
  std::string text;
  char buffer[4096];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxFileSize) fail(EFBIG);
  }
  if (file.bad()) fail(EIO);
  image = ParseIntelHex(text);
}

}  // namespace mcpic_mainwin
