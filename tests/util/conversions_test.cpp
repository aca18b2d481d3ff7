// Number and text conversions of unit Utils.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "util/Utils.h"

using namespace Utils;

namespace {

// The int32_t limits are the expected values wherever a conversion wraps, clamps or reaches an
// extreme.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Expects `fn` to throw exactly type E with the given message.
template <typename E, typename Fn>
void ExpectThrowMessage(Fn fn, const std::string& message) {
  // Catching by reference also accepts a subclass of E; an exception of an unrelated type leaves
  // the helper, and Google Test reports it as a failure of the test.
  try {
    fn();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

// StrToIntDef returns the default -99 on exactly the rows StrToInt rejects. Leading blanks, a sign
// and any number of leading zeros are accepted; trailing blanks, other bases, separators and
// values outside int32_t are rejected.
TEST(StrToIntTest, AcceptsOnlyWholeDecimalNumbersInRange) {
  struct Case { const char* text; bool valid; int32_t value; };
  const Case cases[] = {
      {"0", true, 0}, {"  42", true, 42}, {"\t-5", true, -5}, {"+7", true, 7},
      {"2147483647", true, kMax}, {"-2147483648", true, kMin}, {"000000000000012", true, 12},
      {"2147483648", false, 0}, {"-2147483649", false, 0}, {"99999999999999999999", false, 0},
      {"", false, 0}, {" ", false, 0}, {"-", false, 0}, {"12 ", false, 0}, {"1a", false, 0},
      {"0x10", false, 0}, {"1.0", false, 0}, {"--1", false, 0}, {"1,000", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToIntDef(c.text, -99), c.valid ? c.value : -99);
    if (c.valid)
      EXPECT_EQ(StrToInt(c.text), c.value);
    else
      ExpectThrowMessage<EConvertError>([&] { StrToInt(c.text); },
                                        "'" + std::string(c.text) + "' is not a valid integer value");
  }
}

// Blanks around the number, a sign, digits with an optional point and a decimal exponent are
// accepted. An underflow such as 1e-5000 reads as 0, while an overflow such as 1e99999,
// hexadecimal floats, inf, nan and a comma are rejected.
TEST(StrToFloatTest, AcceptsPlainDecimalNotationOnly) {
  struct Case { const char* text; bool valid; long double value; };
  const Case cases[] = {
      {"1.5", true, 1.5L}, {" -2.5e3 ", true, -2500.0L}, {".5", true, 0.5L}, {"5.", true, 5.0L},
      {"1E+2", true, 100.0L}, {"+0", true, 0.0L}, {"1e-5000", true, 0.0L},  // underflow is no error
      {"", false, 0}, {".", false, 0}, {"e5", false, 0}, {"1e", false, 0}, {"1e+", false, 0},
      {"0x1p3", false, 0}, {"inf", false, 0}, {"nan", false, 0}, {"1,5", false, 0},
      {"1.5x", false, 0}, {"1 5", false, 0}, {"1e99999", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.valid)
      EXPECT_EQ(StrToFloat(c.text), c.value);
    else
      ExpectThrowMessage<EConvertError>([&] { StrToFloat(c.text); },
                                        "'" + std::string(c.text) + "' is not a valid floating point value");
  }
}

// A leading 0 selects octal, and the value wraps modulo 2^32: 037777777777 is 2^32-1 and reads as
// -1, 020000000000 is 2^31 and reads as kMin, and 040000000000 is 2^32 and reads as 0. Without the
// leading 0 the text is read as decimal, so 17 stays 17.
TEST(OctToIntTest, LeadingZeroSelectsOctalWithWrapAround) {
  struct Case { const char* text; int32_t value; };
  const Case cases[] = {{"017", 15}, {"17", 17}, {"", 0}, {"0", 0}, {"-17", -17}, {" 17", 17},
                        {"037777777777", -1}, {"020000000000", kMin}, {"040000000000", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OctToInt(c.text), c.value);
  }
  // In octal mode a digit 8 or an x prefix raises the base Exception with Not octal, while text
  // read as decimal raises EConvertError.
  ExpectThrowMessage<Exception>([] { OctToInt("08"); }, "Not octal");
  ExpectThrowMessage<Exception>([] { OctToInt("0x1F"); }, "Not octal");
  EXPECT_THROW(OctToInt("17a"), EConvertError);
  EXPECT_THROW(OctToInt("37777777777"), EConvertError);  // decimal, out of range
}

// At most eleven octal digits come out, enough for 32 bits, so width 20 still gives eleven digits.
// A narrower width keeps the rightmost digits, so -1 with width 3 gives 777, and a width of zero
// or less gives an empty string.
TEST(OctToStrTest, ElevenDigitsCutFromTheLeft) {
  struct Case { int32_t value; int32_t width; const char* text; };
  const Case cases[] = {{8, 4, "0010"}, {8, 20, "00000000010"}, {-1, 11, "37777777777"}, {-1, 3, "777"},
                        {kMin, 11, "20000000000"}, {0x40000000, 11, "10000000000"}, {5, 0, ""}, {5, -3, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(OctToStr(c.value, c.width), c.text);
  }
  // The prefixed 0 makes OctToInt read the digits as octal, so every value round-trips, negatives
  // included.
  for (const int32_t v : {0, 1, 7, 8, 0123456, kMax, kMin, -2})
    EXPECT_EQ(OctToInt("0" + OctToStr(v, 11)), v) << v;
}

// Each character outside the hex digits counts as the digit -1, and the total wraps at 32 bits.
// For example, 1G is 1*16-1 = 15, and 0x10 is ((0*16-1)*16+1)*16+0 = -240.
TEST(HexToIntTest, NonDigitsCountAsMinusOneAndResultWraps) {
  struct Case { const char* text; int32_t value; };
  const Case cases[] = {{"ff", 255},           {"1G", 15},          {"", 0},   {"G", -1},
                        {"7fffffff", kMax},    {"80000000", kMin},  {"FFFFFFFF", -1},
                        {"100000000", 0},      {"0x10", -240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HexToInt(c.text), c.value);
  }
}

// Fields split at every comma and keep their blanks, so field 1 of "a, b,c" is " b"; an index past
// the end or below zero gives an empty string.
TEST(ExtractFieldTest, CommaSeparatedUntrimmedFields) {
  struct Case { const char* text; int32_t index; const char* field; };
  const Case cases[] = {{"a, b,c", 1, " b"}, {"a,,c", 1, ""}, {"a,b", 5, ""}, {"a,b", 0, "a"},
                        {"a,b,c", 2, "c"},   {"a,b", -1, ""},  {"", 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " #" + std::to_string(c.index));
    EXPECT_EQ(ExtractField(c.text, c.index), c.field);
  }
}

// The letter is T up to 65535, negatives included, and R above that. The two numbers are the high
// and low byte of the low 16 bits: 258 is 0x0102, giving T1.2, and 66309 is 0x10305, giving R3.5.
TEST(CVNumberToTextTest, LetterFromSignedRangeBytesFromLow16Bits) {
  struct Case { int32_t n; const char* text; };
  const Case cases[] = {{258, "T1.2"},        {66309, "R3.5"}, {65535, "T255.255"}, {65536, "R0.0"},
                        {-1, "T255.255"},     {kMin, "T0.0"},  {kMax, "R255.255"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(CVNumberToText(c.n), c.text);
  }
}

// In dotted form the part before the point counts eights and the part after is added: 5.2 is 5*8+2
// = 42, 1.9 is 1*8+9 = 17, and -1.5 is -8+5 = -3. A part that is not a number counts as 0, text
// without a point is multiplied by eight, and 268435456*8 = 2^31 wraps to kMin.
TEST(DottedNumberTest, TextAndNumberInBothDirections) {
  struct Case { const char* text; bool dotted; int32_t value; };
  const Case toNumber[] = {{"5.2", true, 42}, {"1.9", true, 17}, {".3", true, 3},   {"5", true, 40},
                           {"5.", true, 40},  {"x.3", true, 3},  {"-3", true, -3},  {"x", true, 0},
                           {"-1.5", true, -3}, {"5.2", false, 0}, {"42", false, 42},
                           {"268435456", true, kMin}};  // 2^28 x 8 wraps
  for (const Case& c : toNumber) {
    SCOPED_TRACE(std::string(c.text) + (c.dotted ? " dotted" : ""));
    EXPECT_EQ(TextToNumber(c.text, c.dotted), c.value);
  }
  // 42 gives 5.2 and 7 gives 0.7, while a negative value such as -3 comes out without a point.
  EXPECT_EQ(NumberToText(42, true), "5.2");
  EXPECT_EQ(NumberToText(7, true), "0.7");
  EXPECT_EQ(NumberToText(-3, true), "-3");
  // Every value of zero or more round-trips through both the dotted and the plain form.
  for (const int32_t v : {0, 7, 8, 42, 65535, kMax})
    for (const bool dotted : {false, true}) EXPECT_EQ(TextToNumber(NumberToText(v, dotted), dotted), v) << v;
}

// Words split at blanks and hyphens; each word is capitalised with the rest in lower case, and
// apostrophes are dropped. A leading digit earns the prefix bad_id_, text with no usable letters
// becomes bad_id, underscores stay, and non-ASCII bytes are dropped.
TEST(MangleIdentifierTest, CamelCaseFromAsciiWords) {
  struct Case { const char* text; const char* id; };
  const Case cases[] = {{"hello world", "HelloWorld"}, {"CAN-bus rate", "CanBusRate"}, {"don't stop", "DontStop"},
                        {"2nd try", "bad_id_2ndTry"},  {"--", "bad_id"},               {"", "bad_id"},
                        {"a_b", "A_b"},                {"a 'b", "AB"},                 {"\xC3\x84quivalent", "Quivalent"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MangleIdentifier(c.text), c.id);
  }
  // MangleFileName gives the same camel case, cut to eight characters.
  EXPECT_EQ(MangleFileName("my first project"), "MyFirstP");
  EXPECT_EQ(MangleFileName("ab"), "Ab");
}

// Leading blanks are skipped before the token. When no delimiter follows a token, as with abc or
// an empty delimiter, the whole trimmed text is the token and s is left empty; the rest keeps its
// own leading characters, such as the tab.
TEST(SplitStringTest, TakesFirstTokenOff) {
  struct Case { const char* text; const char* delimiter; const char* token; const char* rest; };
  const Case cases[] = {{"  ab cd", " ", "ab", "cd"}, {"a b c", " ", "a", "b c"}, {"abc", " ", "abc", ""},
                        {",abc", ",", ",abc", ""},     {"a::b", "::", "a", ":b"},  {"a,b", "", "a,b", ""},
                        {"   ", ",", "", ""},          {" a,\tb", ",", "a", "\tb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + "|" + c.delimiter);
    std::string s = c.text;
    EXPECT_EQ(SplitString(s, c.delimiter), c.token);
    EXPECT_EQ(s, c.rest);
  }
}

// A text longer than maxLen keeps maxLen-3 characters plus the dots, so 6 keeps abc. A maxLen of 3
// or less, negatives included, gives the dots alone, and a text that fits is returned unchanged.
TEST(EndStringWithEllipsisTest, CutsToMaximumLength) {
  struct Case { const char* text; int32_t maxLen; const char* result; };
  const Case cases[] = {{"abcdefgh", 6, "abc..."}, {"abcdefgh", 8, "abcdefgh"}, {"abcdefgh", 7, "abcd..."},
                        {"abcdefgh", 3, "..."},    {"abcdefgh", 1, "..."},     {"ab", -1, "..."},
                        {"", 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.maxLen));
    EXPECT_EQ(EndStringWithEllipsis(c.text, c.maxLen), c.result);
  }
}

TEST(CeilingTest, AlmostOneAddedThenTruncatedAndClamped) {
  struct Case { double x; int32_t value; };
  const Case cases[] = {{2.0, 2}, {2.0000000000001, 2}, {2.1, 3}, {-1.5, 0}, {-2.0, -1}, {0.0, 0},
                        {2147483646.5, kMax}, {1e20, kMax}, {-1e20, kMin},
                        {std::numeric_limits<double>::infinity(), kMax},
                        {-std::numeric_limits<double>::infinity(), kMin},
                        {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(Ceiling(c.x), c.value);
  }
}

// The text splits at the first occurrence of an operator, and each side is evaluated on its own.
// So 10-2-3 is 10-(2-3) = 11 and 8/4/2 is 8/(4/2) = 4. An empty side counts as 0, so 2*-3 =
// (2*0)-3 = -3.
TEST(SimpleEvaluateTest, OperatorsSplitAtFirstOccurrence) {
  // The right side has 256 characters; cutting it to 255 leaves 254 zeros and the 1, so the sum is
  // 0+1 = 1.
  const std::string longRight = "0+" + std::string(254, '0') + "12";  // right side cut after the "1"
  struct Case { std::string text; long double value; };
  const Case cases[] = {{"1 + 2 * 3", 7}, {"10-2-3", 11},  {"8/4/2", 4},  {"-5", -5},   {"2*-3", -3},
                        {"1.5*2", 3},     {"+", 0},        {"2+", 2},     {"1e5", 1e5}, {"\t1+2", 3},
                        {longRight, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SimpleEvaluate(c.text), c.value);
  }
  // A signed exponent breaks under the same split: 1e-5 becomes 1e and 5, and 1e alone is not a
  // number. The text with a newline is rejected as well.
  for (const char* bad : {"", " ", "1e-5", "abc", "1E+5", "1\n2"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(SimpleEvaluate(bad), EConvertError);
  }
  // Division by zero raises EZeroDivide with its own message, and 0/0 does too.
  ExpectThrowMessage<EZeroDivide>([] { SimpleEvaluate("1/0"); }, "Floating point division by zero");
  EXPECT_THROW(SimpleEvaluate("0/0"), EZeroDivide);
  EXPECT_THROW(SimpleEvaluate("abc+1/0"), EConvertError);  // left side is evaluated first
  EXPECT_THROW(SimpleEvaluate("1/0+abc"), EZeroDivide);
}

// Bytes are taken as unsigned, so the single byte \xFF hashes to 255 rather than to a negative
// value.
TEST(HashpjwTest, ElfHashOverUnsignedBytes) {
  struct Case { const char* text; uint32_t hash; };
  const Case cases[] = {{"", 0}, {"abc", 26499}, {"printf", 0x077905A6}, {"\xFF", 255},
                        {"The quick brown fox", 62553624}, {"\xE9\xE8\xFF\x80" "abcdefgh", 118672040}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Hashpjw(c.text), c.hash);
  }
}

// The edges of RFC 3629: what a strict JSON reader accepts inside strings, and nothing more.
TEST(IsValidUtf8Test, RfcEdges) {
  using namespace std::string_literals;
  // The std::string literal keeps the embedded NUL of the first row, which a plain char pointer
  // would cut off; NUL counts as valid.
  const struct {
    const char* name;
    std::string text;
    bool valid;
  } cases[] = {
      {"ASCII with NUL", "a\0b"s, true},
      {"two bytes", "caf\xC3\xA9", true},
      {"smallest three-byte", "\xE0\xA0\x80", true},
      {"largest code point", "\xF4\x8F\xBF\xBF", true},
      {"Latin-1", "caf\xE9", false},
      {"overlong two-byte", "\xC0\xAF", false},
      {"overlong three-byte", "\xE0\x9F\xBF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"cut short", "\xE2\x82", false},
      {"lone continuation byte", "\x80", false},
      {"bad third byte", "\xE2\x82\x41", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
  }
}

}  // namespace
