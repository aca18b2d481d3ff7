// Product (EAN-13) and serial numbers of unit Utils.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "util/Utils.h"

using namespace Utils;

namespace {

using Bytes = std::array<uint8_t, 5>;

// The length must be exactly 16, and 17 characters give the same "too short" message.
TEST(EANTest, StringToEANNeedsExactlySixteenCharacters) {
  for (const std::string s : {"", "123-6789-00001-", "123-6789-00001-99"}) {
    SCOPED_TRACE(s);
    try {
      StringToEAN(s);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "EAN number too short");
    }
  }
}

// Only the digit groups at positions 0–2, 4–7 and 9–13 are read. In the first case they form
// 123678900001, stored little-endian in five bytes. A non-numeric group counts as 0, so
// "abc-0000-00001" packs as 1.
TEST(EANTest, StringToEANReadsTheThreeGroupsOnly) {
  struct Case { const char* text; Bytes bytes; };
  const Case cases[] = {
      {"123-6789-00001-9", {0x21, 0x3F, 0xD6, 0xCB, 0x1C}},  // 123678900001
      {"123x6789y00001z0", {0x21, 0x3F, 0xD6, 0xCB, 0x1C}},  // separators and check ignored
      {"abc-0000-00001-0", {1, 0, 0, 0, 0}},                 // non-numeric group counts as 0
      {"000-0000-00000-0", {0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StringToEAN(c.text), c.bytes);
  }
}

// The groups are combined as prefix·10^9 + producer·10^5 + product, and printed zero-padded as 3,
// 4 and 5 digits plus a check digit. For example, in 100-0000-00003 the digits 1 and 3 get weights
// 1 and 3, giving a weighted sum of 10 and a check digit of 0.
TEST(EANTest, PrintedFormKeepsGroupsApartAndAddsCheckDigit) {
  struct Case { int32_t prefix, producer, product; const char* text; };
  const Case cases[] = {{123, 6789, 1, "123-6789-00001-9"},     // producer must not carry into prefix
                        {400, 6381, 33393, "400-6381-33393-1"},  // published EAN-13 examples
                        {590, 1234, 12345, "590-1234-12345-7"},
                        {0, 9999, 99999, "000-9999-99999-9"},    {999, 9999, 99999, "999-9999-99999-4"},
                        {100, 0, 3, "100-0000-00003-0"},         // weighted sum 10: check digit 0
                        {0, 0, 0, "000-0000-00000-0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const PackedEAN ean = SeparateNumbersToEAN(c.prefix, c.producer, c.product);
    EXPECT_EQ(EANToString(ean), c.text);
    EXPECT_TRUE(CheckEANNumber(c.text));
    EXPECT_EQ(StringToEAN(c.text), ean);
    int32_t prefix = -1, producer = -1, product = -1;
    EANToSeparateNumbers(ean, prefix, producer, product);
    EXPECT_EQ(prefix, c.prefix);
    EXPECT_EQ(producer, c.producer);
    EXPECT_EQ(product, c.product);
  }
}

TEST(EANTest, TwelveDigitValuesSurvivePrintingAndReading) {
  // Group boundaries, then values spread over the whole 12-digit range.
  std::vector<uint64_t> values = {99'999, 100'000, 999'999'999, 1'000'000'000, 999'999'999'999};
  // The sequence v·7+99991 grows from 1 past 10^12, sampling values across the whole twelve-digit
  // range.
  for (uint64_t v = 1; v < 1'000'000'000'000; v = v * 7 + 99'991) values.push_back(v);
  for (const uint64_t v : values) {
    SCOPED_TRACE(v);
    PackedEAN packed{};
    // Packs the value little-endian, the byte order the EAN functions use.
    for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<uint8_t>(v >> (8 * i));
    const std::string printed = EANToString(packed);
    EXPECT_EQ(StringToEAN(printed), packed);
    EXPECT_TRUE(CheckEANNumber(printed));
  }
}

TEST(EANTest, PrefixBeyondThreeDigitsStillGetsCheckAtPositionSixteen) {
  // 2^40−1 = 1099511627775, so the prefix group is the four digits 1099 and the string has 17
  // characters.
  const std::string s = EANToString({0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // 2^40 - 1
  ASSERT_EQ(s.size(), 17u);
  EXPECT_EQ(s.substr(0, 15), "1099-5116-27775");
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(s[15])));
  EXPECT_EQ(s[16], ' ');
}

TEST(EANTest, CheckDigitDependsOnLength) {
  struct Case { const char* in; const char* out; };
  // With 14 characters the string is left alone, with 15 a digit is appended, and with 16 or more
  // the character at index 15 is replaced while the tail stays.
  const Case cases[] = {{"123-6789-00001", "123-6789-00001"},          // 14: unchanged
                        {"123-6789-00001-", "123-6789-00001-9"},       // 15: appended
                        {"123-6789-00001-5", "123-6789-00001-9"},      // 16: replaced
                        {"123-6789-00001-5xy", "123-6789-00001-9xy"}}; // tail stays
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string s = c.in;
    MakeEANCheckDigit(s);
    EXPECT_EQ(s, c.out);
  }
  // Even with non-digit groups the result gains a digit at index 15.
  for (const std::string junk : {"abc-defg-hijkl-", "\xFF\xFE\x80-\x90\xA0\xB0\xC0-\xD0\xE0\xF0\xFF\x81-"}) {
    std::string s = junk;
    MakeEANCheckDigit(s);
    ASSERT_EQ(s.size(), 16u);
    EXPECT_TRUE(s[15] >= '0' && s[15] <= '9') << static_cast<int>(s[15]);
  }
  // CheckEANNumber needs exactly 16 characters and the correct digit.
  EXPECT_FALSE(CheckEANNumber("400-6381-33393-7"));   // wrong digit
  EXPECT_FALSE(CheckEANNumber("400-6381-33393-"));    // too short
  EXPECT_FALSE(CheckEANNumber("400-6381-33393-1 "));  // right digit, too long
}

TEST(PartialEANTest, WritesLittleEndianReadsBytesTwoToFourBigEndian) {
  // 400·10^4 + 6381 = 4006381 = 0x3D21ED, which is written little-endian into bytes 0 to 2.
  EXPECT_EQ(ProductIdToPartialEAN(400, 6381), (Bytes{0xED, 0x21, 0x3D, 0, 0}));  // 4006381
  // Bytes 0 and 1 are ignored. Bytes 2 to 4 read big-endian give 0x3D21ED = 4006381, split into
  // 400 and 6381.
  const Bytes stored = {0xAA, 0x55, 0x3D, 0x21, 0xED};
  EXPECT_EQ(PartialEANToPrefix(stored), 400);
  EXPECT_EQ(PartialEANToProducer(stored), 6381);
  EXPECT_EQ(PartialEANToPrefix({0, 0, 0xFF, 0xFF, 0xFF}), 1677);  // 16777215
  EXPECT_EQ(PartialEANToProducer({0, 0, 0xFF, 0xFF, 0xFF}), 7215);
}

TEST(SerialNumberTest, PrintedFormPaddedOnTheLeftToThirteenDigits) {
  struct Case { const char* text; int64_t value; };
  // The expected values show the 13 left-padded characters read as a six-digit group and a
  // seven-digit group, where a non-numeric group counts as 0. For example, "012345x000001" gives
  // 12345·10^7 + 0 = 123450000000, and "12x4567" gives 0. A value above 2^40 keeps its low 40
  // bits: 1234567890123 − 2^40 = 135056262347.
  const Case cases[] = {{"1234567", 1234567},           {"1", 1},
                        {"", 0},                        {"1234567890", 1234567890},
                        {"0000001234567999", 1234567},  // beyond 13 ignored
                        {"1099511627775", (int64_t{1} << 40) - 1},
                        {"1234567890123", 135056262347},  // above 2^40: low 40 bits
                        {"12x4567", 0},                 {"012345x000001", 123450000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SerialNumberToNum(StringToSerialNumber(c.text)), c.value);
  }
  EXPECT_EQ(StringToSerialNumber("1234567"), NumToSerialNumber(1234567));
  EXPECT_EQ(StringToSerialNumber("1099511627775"), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(SerialNumberTest, NumToSerialNumberKeepsLow32Bits) {
  // 2^32+5 loses bit 32, and −1 fills only the low four bytes.
  EXPECT_EQ(NumToSerialNumber((int64_t{1} << 32) + 5), (Bytes{5, 0, 0, 0, 0}));
  EXPECT_EQ(NumToSerialNumber(0x12345678), (Bytes{0x78, 0x56, 0x34, 0x12, 0}));
  EXPECT_EQ(NumToSerialNumber(-1), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0}));
}

TEST(PackingTest, ValuesOutsideFortyBitsKeepTheirLowFortyBits) {
  // −1 keeps its low 40 bits, so all five bytes are 0xFF. 1100·10^9 − 2^40 = 488372224 =
  // 0x1D1BF800.
  EXPECT_EQ(SeparateNumbersToEAN(0, 0, -1), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(SeparateNumbersToEAN(1100, 0, 0), (Bytes{0x00, 0xF8, 0x1B, 0x1D, 0x00}));  // 1.1e12 - 2^40
}

}  // namespace
