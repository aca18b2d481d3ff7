// The automation server's file-name parameter on arbitrary texts, read two ways: as the bus
// delivers a string (UTF-8 bytes that Qt D-Bus decodes) and as any text an in-process caller
// can hold (the bytes taken as UTF-16 code units, unpaired surrogates and NULs included).
// An accepted text must become exactly its UTF-8 bytes, and a string the bus can carry (valid
// UTF-8 without NUL) must be accepted as those very bytes (less a leading byte-order mark, see
// below); a refusal's message must itself be a text the bus can carry. Anything else aborts.
#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "shell/automation_arguments.h"
#include "shell/automation_names.h"
#include "util/conversions.h"

using namespace Shell;

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "automation_arguments_fuzz: %s\n", what);
    std::abort();
  }
}

bool BusCarries(std::string_view s) { return s.find('\0') == std::string_view::npos && Utils::IsValidUtf8(s); }

// The file name when the text was accepted, else an empty string.
std::string CheckText(const QString& text) {
  std::string fileName = "(untouched)";
  const auto error = CheckAutomationFileName(text, fileName);
  if (!error) {
    Check(!fileName.empty(), "an accepted text gave an empty file name");
    Check(BusCarries(fileName), "an accepted file name holds a NUL or is no valid UTF-8");
    // Read back keeping a leading U+FEFF, which QString::fromUtf8 would drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    Check(QString(decoder.decode(fileName)) == text, "an accepted file name does not read back as the text");
    return fileName;
  }
  Check(fileName == "(untouched)", "a refused text changed the file name");
  Check(error->Name != nullptr && std::strcmp(error->Name, kAutomationErrorInvalidFileName) == 0,
        "a refusal with another error name");
  Check(!error->Message.empty() && BusCarries(error->Message), "a refusal's message the bus cannot carry");
  return std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string fromBus = CheckText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // Qt D-Bus decodes a string argument with QString::fromUtf8, which drops a leading byte-order
  // mark before our code sees the text; the rest must name the file it was sent as.
  std::string_view sent = bytes;
  if (sent.substr(0, 3) == "\xEF\xBB\xBF") sent.remove_prefix(3);
  if (!sent.empty() && BusCarries(bytes)) Check(fromBus == sent, "a string from the bus did not name its own bytes");

  QString units;
  units.reserve(static_cast<qsizetype>(size / 2));
  for (size_t i = 0; i + 1 < size; i += 2) units.append(QChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8))));
  CheckText(units);
  return 0;
}
