#include "util/Regex.h"

#include <array>
#include <cstring>
#include <utility>

namespace Regex {

namespace {

constexpr size_t kErrorTextSize = 128;  // 127 characters and the terminating NUL

int LibraryFlags(TRegExFlags flags) {
  int result = 0;
  if (flags.Contains(reExtended)) result |= REG_EXTENDED;
  if (flags.Contains(reICase)) result |= REG_ICASE;
  if (flags.Contains(reNoSub)) result |= REG_NOSUB;
  if (flags.Contains(reNewline)) result |= REG_NEWLINE;
  return result;
}

// The library has no literal mode, so literal text is compiled as a pattern in which every
// character that is special in the chosen syntax is escaped. Only those: in basic syntax an
// escaped brace or parenthesis would itself become special.
std::string EscapeSpecials(const std::string& text, bool extended) {
  const char* specials = extended ? ".[\\()*+?{}|^$" : ".[\\*^$";
  std::string result;
  result.reserve(text.size() * 2);
  for (char c : text) {
    if (c == '\0') break;  // the library would stop here anyway
    if (std::strchr(specials, c) != nullptr) result += '\\';
    result += c;
  }
  return result;
}

std::string ErrorText(int code, const regex_t* compiled) {
  std::array<char, kErrorTextSize> buffer{};
  regerror(code, compiled, buffer.data(), buffer.size());
  return buffer.data();
}

}  // namespace

ERegEx::ERegEx(std::string message, int errorCode, std::string errorText)
    : Exception(std::move(message)), FErrorCode(errorCode), FErrorText(std::move(errorText)) {}

// Out of line so that the class's type information lives in this library and a throw here
// is caught by type in another module.
ERegEx::~ERegEx() = default;

TRegEx::TRegEx(const std::string& pattern, TRegExFlags flags) {
  const std::string source = flags.Contains(reNoSpec) ? EscapeSpecials(pattern, flags.Contains(reExtended)) : pattern;
  FResult = regcomp(&FRegEx, source.c_str(), LibraryFlags(flags));
  // A pattern that failed to compile holds nothing to release, and the destructor does
  // not run for a constructor that throws.
  if (FResult != 0) throw ERegEx({}, FResult, ErrorText(FResult, &FRegEx));
  FSubExpressionCount = static_cast<int32_t>(FRegEx.re_nsub);
}

TRegEx::~TRegEx() { regfree(&FRegEx); }

bool TRegEx::Exec(const std::string& subject) {
  FSubject = subject;
  // Entries the library does not fill (all of them with reNoSub, or after a failed match)
  // read as "took no part" instead of as stale offsets.
  regmatch_t unused{};
  unused.rm_so = -1;
  unused.rm_eo = -1;
  FMatches.assign(static_cast<size_t>(FSubExpressionCount) + 1, unused);
  FResult = regexec(&FRegEx, FSubject.c_str(), FMatches.size(), FMatches.data(), 0);
  return FResult == 0;
}

std::string TRegEx::GetSubExpression(int32_t index) const {
  if (index < 0 || index > FSubExpressionCount)
    throw ERegEx("List index out of bounds (" + std::to_string(index) + ")");
  if (FResult != 0 || static_cast<size_t>(index) >= FMatches.size()) return {};
  const regmatch_t& m = FMatches[static_cast<size_t>(index)];
  if (m.rm_so < 0 || m.rm_eo < m.rm_so || static_cast<size_t>(m.rm_eo) > FSubject.size()) return {};
  return FSubject.substr(static_cast<size_t>(m.rm_so), static_cast<size_t>(m.rm_eo - m.rm_so));
}

std::string TRegEx::GetErrorText() const { return ErrorText(FResult, &FRegEx); }

}  // namespace Regex
