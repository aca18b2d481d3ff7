// Unit Regex: POSIX regular expressions of the C library (regcomp, regexec, regerror,
// regfree) behind one class: compile a pattern once, match it against strings, and cut the
// whole match and each parenthesised subexpression out of the last subject.
//
// Subjects and patterns are C strings to the library: text after an embedded NUL character
// is not seen. A TRegEx is used by one thread at a time.
#pragma once

#include <regex.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/Sets.h"
#include "util/Sysutils.h"
#include "util/cv32utilcore_export.h"

namespace Regex {

// Compile options. The bit of each option in TRegExFlags (bit i for ordinal i, so the mask
// values 1, 2, 4, 8, 16, 32, 64) is the public contract; TRegEx translates it to the
// library's own flag values.
enum TRegExFlag {
  reExtended,  // 1: extended syntax (REG_EXTENDED); without it, basic syntax
  reICase,     // 2: ignore case (REG_ICASE)
  reNoSub,     // 4: report only whether the subject matches (REG_NOSUB)
  reNewline,   // 8: newline-sensitive matching (REG_NEWLINE)
  reNoSpec,    // 16: the pattern is literal text; no character in it is special
  rePend,      // 32: no effect (the pattern always ends at its terminating NUL)
  reDump,      // 64: no effect
};
using TRegExFlags = Utils::TSet<TRegExFlag>;

// Raised for a pattern that does not compile (empty message; the library's code and text
// are kept in the exception) and for a subexpression index out of range.
class CV32UTILCORE_EXPORT ERegEx : public Exception {
public:
  explicit ERegEx(std::string message = {}, int errorCode = 0, std::string errorText = {});
  ~ERegEx() override;
  // The library's result code, and its message, for a failed compilation; 0 and empty otherwise.
  int GetErrorCode() const noexcept { return FErrorCode; }
  const std::string& GetErrorText() const noexcept { return FErrorText; }

private:
  int FErrorCode;
  std::string FErrorText;
};

class CV32UTILCORE_EXPORT TRegEx {
public:
  // Compiles `pattern`. Throws ERegEx (empty message) when the library rejects it.
  TRegEx(const std::string& pattern, TRegExFlags flags);
  ~TRegEx();
  TRegEx(const TRegEx&) = delete;
  TRegEx& operator=(const TRegEx&) = delete;

  // Matches `subject` (kept for GetSubExpression) and returns true when it matches. A
  // failed match keeps the library's code for GetErrorText. Never throws but for memory.
  bool Exec(const std::string& subject);
  // Index 0: the whole match of the last Exec; 1..GetSubExpressionCount(): the parenthesised
  // subexpressions in the order of their opening parentheses. Empty when the subexpression
  // took no part in the match, when the last Exec failed, before any Exec, and for every
  // index when compiled with reNoSub. Throws ERegEx "List index out of bounds (<index>)"
  // for an index below 0 or above the count.
  std::string GetSubExpression(int32_t index) const;
  // The library's message for the result of the last call (regcomp or regexec), at most
  // 127 characters.
  std::string GetErrorText() const;
  int32_t GetSubExpressionCount() const noexcept { return FSubExpressionCount; }

private:
  regex_t FRegEx{};
  int32_t FSubExpressionCount = 0;
  int FResult = 0;
  std::string FSubject;
  std::vector<regmatch_t> FMatches;
};

}  // namespace Regex
