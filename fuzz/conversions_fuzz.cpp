// Feeds arbitrary text to the parsers of unit Utils. Each may throw only its documented
// exceptions; anything else, or a documented type with an unexpected message, aborts.
// A few round trips that must hold for every input are checked as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <typeinfo>

#include "util/utils_core.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void FuzzOctToInt(const std::string& text) {
  try {
    (void)Utils::OctToInt(text);
  } catch (const EConvertError&) {
    Require(!text.empty() && text[0] != '0');  // only the decimal branch converts this way
  } catch (const Exception& e) {
    Require(typeid(e) == typeid(Exception) && e.Message() == "Not octal");
  }
}

void FuzzSimpleEvaluate(const std::string& text) {
  try {
    (void)Utils::SimpleEvaluate(text);
  } catch (const EConvertError&) {
  } catch (const EZeroDivide& e) {
    Require(e.Message() == "Floating point division by zero");
  }
}

void FuzzEAN(const std::string& text) {
  Utils::PackedEAN ean{};
  try {
    ean = Utils::StringToEAN(text);
    Require(text.size() == 16);
  } catch (const Exception& e) {
    Require(typeid(e) == typeid(Exception) && text.size() != 16 && e.Message() == "EAN number too short");
    return;
  }
  // Every packed value below 10^12 prints as 16 characters that read back unchanged.
  if (Utils::SerialNumberToNum(ean) < 1'000'000'000'000) {
    const std::string printed = Utils::EANToString(ean);
    Require(printed.size() == 16 && Utils::CheckEANNumber(printed));
    Require(Utils::StringToEAN(printed) == ean);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    FuzzOctToInt(text);
    (void)Utils::HexToInt(text);
    for (const bool dotted : {false, true}) {
      const int32_t n = Utils::TextToNumber(text, dotted);
      if (n >= 0) Require(Utils::TextToNumber(Utils::NumberToText(n, dotted), dotted) == n);
    }
    FuzzSimpleEvaluate(text);
    FuzzEAN(text);
    const Utils::PackedSerialNumber sn = Utils::StringToSerialNumber(text);
    Require(Utils::SerialNumberToNum(sn) >= 0 && Utils::SerialNumberToNum(sn) < (int64_t{1} << 40));
  } catch (...) {
    std::abort();
  }
  return 0;
}
