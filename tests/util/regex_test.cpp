/*
 * Tests TRegEx, which compiles a pattern with a set of flags in its constructor and matches
 * subjects with Exec. After a match, GetSubExpression gives the whole match at index 0 and each
 * parenthesised group after it. Each Exec replaces the stored match, so a failed or shorter match
 * keeps no text from an earlier subject. Failures come as ERegEx: an index out of range raises one
 * with a message naming the index, and a pattern that does not compile raises one with a nonzero
 * code and a non-empty text of at most 127 characters. reNoSpec makes every character literal in
 * both the basic and the extended syntax.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/Regex.h"

namespace {

using namespace Regex;

TEST(TRegEx, MatchesAndCutsSubexpressions) {
  const struct Case {
    const char* name;
    std::string pattern;
    TRegExFlags flags;
    std::string subject;
    bool matches;
    std::vector<std::string> parts;  // subexpressions 0..count
  } cases[] = {
      {"optional group left out", "a(b)?c", {reExtended}, "xacx", true, {"ac", ""}},
      {"optional group taken", "a(b)?c", {reExtended}, "xabcx", true, {"abc", "b"}},
      {"ignore case", "A+", {reExtended, reICase}, "baaad", true, {"aaa"}},
      {"case matters without reICase", "A+", {reExtended}, "baaad", false, {""}},
      {"ignore case, basic syntax: + is literal", "A+", {reICase}, "ba+ad", true, {"a+"}},
      {"groups in order of their opening parenthesis", "((a)(b))c", {reExtended}, "abc", true, {"abc", "ab", "a", "b"}},
      {"basic syntax: + is literal", "a+", {}, "aa+", true, {"a+"}},
      {"basic syntax groups", "\\(x*\\)y", {}, "xxy", true, {"xxy", "xx"}},
      {"no match", "z", {reExtended}, "abc", false, {""}},
      {"reNoSub reports the match only", "(b)", {reExtended, reNoSub}, "abc", true, {""}},
      {"without reNewline ^ is the subject's start only", "^b", {reExtended}, "a\nb", false, {""}},
      {"reNewline: ^ after a newline", "^b", {reExtended, reNewline}, "a\nb", true, {"b"}},
      {"rePend changes nothing", "a(b)", {reExtended, rePend}, "ab", true, {"ab", "b"}},
      {"reDump changes nothing", "a(b)", {reExtended, reDump}, "ab", true, {"ab", "b"}},
      {"text after NUL is not seen", "b", {}, std::string("a\0b", 3), false, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRegEx re(c.pattern, c.flags);
    EXPECT_EQ(re.Exec(c.subject), c.matches);
    // Only the listed parts are checked, so a case holding just {""} checks that index 0 reads
    // empty after a failed match or under reNoSub.
    for (size_t i = 0; i < c.parts.size(); ++i) EXPECT_EQ(re.GetSubExpression(static_cast<int32_t>(i)), c.parts[i]) << i;
  }
}

TEST(TRegEx, ExecReplacesThePreviousMatch) {
  TRegEx re("a(b)?c", {reExtended});
  ASSERT_TRUE(re.Exec("abc"));
  EXPECT_EQ(re.GetSubExpression(1), "b");
  ASSERT_TRUE(re.Exec("ac"));
  EXPECT_EQ(re.GetSubExpression(1), "");  // not the "b" of the first subject
  EXPECT_FALSE(re.Exec("xyz"));
  // After the failed Exec, index 0 reads empty rather than the "ac" of the previous match.
  EXPECT_EQ(re.GetSubExpression(0), "");
}

TEST(TRegEx, SubexpressionIndexOutOfRangeRaisesListIndexError) {
  TRegEx re("a(b)", {reExtended});
  EXPECT_EQ(re.GetSubExpressionCount(), 1);
  // Index 1 is in range because indexes run from 0 to GetSubExpressionCount(), so it gives an
  // empty string here instead of raising.
  EXPECT_EQ(re.GetSubExpression(1), "") << "before any Exec";
  ASSERT_TRUE(re.Exec("ab"));
  for (int32_t index : {2, -1, 1000}) {
    SCOPED_TRACE(index);
    try {
      re.GetSubExpression(index);
      ADD_FAILURE() << "must raise";
    } catch (const ERegEx& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

TEST(TRegEx, PatternThatDoesNotCompileRaises) {
  for (const char* pattern : {"(", "a{2,1}", "[z-a]"}) {
    SCOPED_TRACE(pattern);
    try {
      TRegEx re(pattern, {reExtended});
      ADD_FAILURE() << "must raise";
    } catch (const ERegEx& e) {
      // A compile error leaves Message empty and carries its detail in the error code and error
      // text.
      EXPECT_EQ(e.Message(), "");
      EXPECT_NE(e.GetErrorCode(), 0);
      EXPECT_FALSE(e.GetErrorText().empty());
      EXPECT_LE(e.GetErrorText().size(), 127u);
    }
  }
  // Caught as the common root, as callers that do not know this unit catch it.
  EXPECT_THROW(TRegEx("\\(", {}), Exception);
}

// Every printable special character, in both syntaxes, must stand for itself: a character
// left unescaped changes the meaning or fails to compile, one escaped that must not be
// (a brace in basic syntax) becomes special.
TEST(TRegEx, NoSpecTakesEveryCharacterLiterally) {
  for (TRegExFlags syntax : {TRegExFlags{}, TRegExFlags{reExtended}}) {
    // Characters 33 to 126 are the printable ones without space. Each appears once alone and twice
    // in a row, so that a quantifier, bracket or escape would change the match: for '*' the
    // pattern is "a*b**".
    for (char c = 33; c < 127; ++c) {
      const std::string literal = std::string("a") + c + "b" + c + c;
      SCOPED_TRACE(literal + (syntax.Contains(reExtended) ? " extended" : " basic"));
      TRegEx re(literal, syntax + TRegExFlags{reNoSpec});
      EXPECT_EQ(re.GetSubExpressionCount(), 0);
      // The angle brackets put the literal inside a longer subject, so the match has to be found,
      // not just compared.
      ASSERT_TRUE(re.Exec("<" + literal + ">"));
      EXPECT_EQ(re.GetSubExpression(0), literal);
    }
  }
  // Under reNoSpec the dot matches only a dot, so "abc" is refused.
  TRegEx dot("a.c", {reNoSpec});
  EXPECT_FALSE(dot.Exec("abc"));
  TRegEx icase("A.C", {reNoSpec, reICase});
  EXPECT_TRUE(icase.Exec("xa.cx"));
}

TEST(TRegEx, ErrorTextNamesTheLastResultWithinLimit) {
  TRegEx re("a", {});
  ASSERT_FALSE(re.Exec("b"));
  const std::string noMatch = re.GetErrorText();
  EXPECT_FALSE(noMatch.empty());
  EXPECT_LE(noMatch.size(), 127u);
  ASSERT_TRUE(re.Exec("a"));
  // The text after a successful Exec differs from the no-match text, so the text follows the
  // latest Exec and not the first one.
  EXPECT_NE(re.GetErrorText(), noMatch);
}

}  // namespace
