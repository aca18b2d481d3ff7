// Feeds arbitrary text to the register image file reader. It may refuse the text (EIntelHex)
// but must never throw anything else or touch memory outside the image; what it accepts must
// survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plugins/mcpic/register_image_file.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  mcpic_mainwin::TRegisterFileImage image;
  try {
    image = mcpic_mainwin::ParseIntelHex(text);
  } catch (const mcpic_mainwin::EIntelHex& error) {
    Require(error.Line() >= 1);
    return 0;
  }
  Require(mcpic_mainwin::ParseIntelHex(mcpic_mainwin::FormatIntelHex(image)) == image);
  return 0;
}
