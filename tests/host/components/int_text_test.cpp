// What integer edits accept and show, and how far a bar fills: the toolkit-free arithmetic,
// run without a display.
#include <gtest/gtest.h>

#include <limits>

#include "host/components/int_text.h"

namespace {

constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
// {0, 0} serves as the unrestricted range in these tests: negative values and both 32-bit extremes
// parse with it.
constexpr TIntRange kAny{0, 0};
// Inclusive bounds 1 and 4, as the "at minimum" and "at maximum" cases show.
constexpr TIntRange kSjw{1, 4};

TEST(ParseIntText, BasesSignsBoundsAndGarbage) {
  using S = TIntParseStatus;
  // A 0x prefix switches to hexadecimal in either base and $ does so in a decimal edit, while a
  // leading 0 stays decimal. One sign may come before the prefix. Only surrounding white space is
  // skipped. FFFFFFFF is 4294967295, above the int32 maximum, so it is refused rather than read as
  // -1. A reversed range {4, 1} still accepts 3.
  const struct {
    const char* name;
    std::string text;
    int32_t base;
    TIntRange range;
    S status;
    int32_t value;
  } cases[] = {
      {"decimal", "123", nbDecimal, kAny, S::Ok, 123},
      {"hex digits, either case", "1f", nbHex, kAny, S::Ok, 31},
      {"hex digits in a decimal edit", "1F", nbDecimal, kAny, S::NotANumber, 0},
      {"0x prefix in a decimal edit", "0x1F", nbDecimal, kAny, S::Ok, 31},
      {"0x prefix in a hex edit", "0X10", nbHex, kAny, S::Ok, 16},
      {"$ prefix", "$10", nbDecimal, kAny, S::Ok, 16},
      {"leading zeros stay decimal", "010", nbDecimal, kAny, S::Ok, 10},
      {"minus", "-5", nbDecimal, kAny, S::Ok, -5},
      {"plus", "+7", nbDecimal, kAny, S::Ok, 7},
      {"minus before hex prefix", "-0x1F", nbDecimal, kAny, S::Ok, -31},
      {"white space around", " \t42 ", nbDecimal, kAny, S::Ok, 42},
      {"empty", "", nbDecimal, kAny, S::NotANumber, 0},
      {"sign alone", "-", nbDecimal, kAny, S::NotANumber, 0},
      {"prefix alone", "0x", nbHex, kAny, S::NotANumber, 0},
      {"two signs", "--1", nbDecimal, kAny, S::NotANumber, 0},
      {"space inside", "1 2", nbDecimal, kAny, S::NotANumber, 0},
      {"trailing garbage", "12abc", nbDecimal, kAny, S::NotANumber, 0},
      {"largest", "2147483647", nbDecimal, kAny, S::Ok, kMax32},
      {"smallest", "-2147483648", nbDecimal, kAny, S::Ok, kMin32},
      {"one beyond 32 bits", "2147483648", nbDecimal, kAny, S::OutOfRange, 0},
      {"32 bits set does not wrap", "FFFFFFFF", nbHex, kAny, S::OutOfRange, 0},
      {"many digits do not wrap", "99999999999999999999", nbDecimal, kAny, S::OutOfRange, 0},
      {"at minimum", "1", nbDecimal, kSjw, S::Ok, 1},
      {"at maximum", "4", nbDecimal, kSjw, S::Ok, 4},
      {"below minimum", "0", nbDecimal, kSjw, S::OutOfRange, 0},
      {"above maximum", "5", nbDecimal, kSjw, S::OutOfRange, 0},
      {"reversed range", "3", nbDecimal, TIntRange{4, 1}, S::Ok, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TIntParseResult r = ParseIntText(c.text, c.base, c.range);
    EXPECT_EQ(r.Status, c.status);
    // Value is compared only on success. A success must carry an empty message and every failure a
    // non-empty one.
    if (c.status == S::Ok) {
      EXPECT_EQ(r.Value, c.value);
      EXPECT_EQ(r.Message, "");
    } else {
      EXPECT_NE(r.Message, "");
    }
  }
}

TEST(ParseIntText, MessagesNameTheTextAndTheRangeInTheEditsBase) {
  EXPECT_EQ(ParseIntText("abc", nbDecimal, kSjw).Message, "'abc' is not a valid integer value.");
  // Both the bounds 0x10 and 0xFF and the refused text are handled in the edit's base, so the
  // bounds appear as 10 and FF.
  EXPECT_EQ(ParseIntText("100", nbHex, TIntRange{0x10, 0xFF}).Message, "Value must be between 10 and FF.");
  // A reversed range is named smaller bound first.
  EXPECT_EQ(ParseIntText("0", nbDecimal, TIntRange{4, 1}).Message, "Value must be between 1 and 4.");
}

// Each formatted text is parsed back with the unrestricted range, so formatting and parsing must
// agree. kMin32 is included because its magnitude, 80000000 in hexadecimal, has no positive int32
// counterpart.
TEST(FormatIntText, ShowsEveryValueSoThatItReadsBack) {
  const struct {
    int32_t value;
    int32_t base;
    std::string text;
  } cases[] = {
      {0, nbDecimal, "0"},         {0, nbHex, "0"},
      {255, nbHex, "FF"},          {255, nbDecimal, "255"},
      {-31, nbHex, "-1F"},         {kMax32, nbHex, "7FFFFFFF"},
      {kMin32, nbHex, "-80000000"}, {kMin32, nbDecimal, "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatIntText(c.value, c.base), c.text);
    const TIntParseResult back = ParseIntText(c.text, c.base, kAny);
    EXPECT_EQ(back.Status, TIntParseStatus::Ok);
    EXPECT_EQ(back.Value, c.value);
  }
}

// Offset range: 75 is 25 of the 100 units from 50 to 150, which over 100 pixels fills 25. The
// whole 32-bit range spans more than an int32 holds, yet its top position still fills all 1000
// pixels. A reversed range fills nothing.
TEST(BarFillExtent, ClampsAndNeverOverflows) {
  const struct {
    const char* name;
    int32_t minimum, maximum, position, extent, filled;
  } cases[] = {
      {"half", 0, 100, 50, 200, 100},
      {"above the range", 0, 100, 150, 200, 200},
      {"below the range", 0, 100, -5, 200, 0},
      {"offset range", 50, 150, 75, 100, 25},
      {"whole 32-bit range", kMin32, kMax32, kMax32, 1000, 1000},
      {"reversed range", 100, 0, 50, 200, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BarFillExtent(c.minimum, c.maximum, c.position, c.extent), c.filled);
  }
}

}  // namespace
