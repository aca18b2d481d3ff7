// Feeds arbitrary text to the Base64 decoder and the path helpers of unit Utils. None may
// throw, and a few properties must hold for every input: the decoder writes no more bytes
// than the text has, Base64Decode stops at the first zero byte of what the decoder wrote,
// encoding then decoding gives back any text without NUL bytes, and backup names stay
// within their limit and end in ".BAK".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "util/base64.h"
#include "util/paths.h"
#include "util/utils_core.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void FuzzBase64(const std::string& text) {
  std::unique_ptr<uint8_t[]> buffer;
  int32_t length = -1;
  Utils::Base64DecodeBuffer(text, buffer, length);
  Require(length >= 0 && static_cast<size_t>(length) <= text.size());
  Require(length == 0 || buffer != nullptr);

  const std::string decoded = Utils::Base64Decode(text);
  const auto* bytes = reinterpret_cast<const char*>(buffer.get());
  Require(decoded == std::string(bytes, strnlen(bytes, static_cast<size_t>(length))));

  if (text.find('\0') == std::string::npos) Require(Utils::Base64Decode(Utils::Base64Encode(text)) == text);
}

void FuzzPaths(const std::string& text) {
  const std::string expanded = Utils::ExpandPath(text);
  // Without a "$" nothing is a macro.
  if (text.find('$') == std::string::npos) Require(expanded == text);

  const std::string backup = Utils::MakeBackupFileName(text);
  Require(backup.size() <= Utils::kMaxBackupPath && backup.size() >= 4);
  Require(backup.compare(backup.size() - 4, 4, ".BAK") == 0);

  Require(Utils::GetLastPathElement(text).size() <= 255);
  Require(Utils::RemoveLastPathElement(text).size() <= text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    FuzzBase64(text);
    FuzzPaths(text);
  } catch (...) {
    std::abort();
  }
  return 0;
}
