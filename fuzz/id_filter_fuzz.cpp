// Feeds arbitrary text to the message view's identifier filter. A text that reads must give
// well-formed ranges whose canonical text reads back to the same ranges; one that does not
// must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugins/trace/trace_store.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool WellFormed(const Trace::TIdRange& range) {
  const bool extended = (range.First & Trace::kExtendedKeyBit) != 0;
  const uint32_t mask = extended ? Trace::kExtendedIdMask : Trace::kStandardIdMask;
  return extended == ((range.Last & Trace::kExtendedKeyBit) != 0) && range.First <= range.Last &&
         (range.Last & ~Trace::kExtendedKeyBit) <= mask;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const Trace::TIdFilterParse parse = Trace::ParseIdFilter(text);
    if (!parse.Ok) {
      Require(!parse.Error.empty() && parse.Ranges.empty());
      return 0;
    }
    Require(parse.Error.empty());
    for (const Trace::TIdRange& range : parse.Ranges) Require(WellFormed(range));
    const std::string canonical = Trace::IdFilterText(parse.Ranges);
    const Trace::TIdFilterParse again = Trace::ParseIdFilter(canonical);
    Require(again.Ok && again.Ranges == parse.Ranges);
    Require(Trace::IdFilterText(again.Ranges) == canonical);
  } catch (...) {
    std::abort();
  }
  return 0;
}
