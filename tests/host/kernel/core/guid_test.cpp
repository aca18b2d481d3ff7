// GUID text form in both directions, comparison and hashing.
#include <gtest/gtest.h>

#include <unordered_set>

#include "host/kernel/core/guid.h"
#include "host/kernel/core/interfaces.h"

namespace {

// Tests converting GUID values to and from their braced hexadecimal text, their comparison and
// hashing, and the values of a few interface identifiers. kPlugin is the reference value
// throughout, and a static_assert checks ParseGUID against it at compile time. Round trips cover
// the null, all-ones and all-distinct-bytes values. Parsing accepts lower case while GUIDToString
// writes upper case, and malformed text is refused without changing the target. A loop flips one
// byte at a time to check that equality, ordering and an unordered_set tell every byte apart.
constexpr GUID kPlugin{0x5F4AD7C1, 0x5E93, 0x11D2, {0xBC, 0xE1, 0x00, 0x60, 0x08, 0x98, 0x30, 0xAD}};

// The parser is usable at compile time (interface identifiers are written from their text).
static_assert(ParseGUID("{5F4AD7C1-5E93-11D2-BCE1-0060089830AD}") == kPlugin);

TEST(GuidText, RoundTrips) {
  const struct {
    const char* name;
    GUID guid;
    const char* text;
  } cases[] = {
      {"null", GUID{}, "{00000000-0000-0000-0000-000000000000}"},
      {"plug-in interface", kPlugin, "{5F4AD7C1-5E93-11D2-BCE1-0060089830AD}"},
      {"every byte distinct", GUID{0x01234567, 0x89AB, 0xCDEF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}},
       "{01234567-89AB-CDEF-FEDC-BA9876543210}"},
      {"all ones", GUID{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
       "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GUIDToString(c.guid), c.text);
    // The target is filled with non-zero values first, so a parse that skipped any field would
    // leave a stray value and fail the comparison.
    GUID parsed{0xDEAD, 1, 2, {}};
    ASSERT_TRUE(StringToGUID(c.text, parsed));
    EXPECT_EQ(parsed, c.guid);
  }
}

TEST(GuidText, ReadsLowerCaseWritesUpperCase) {
  GUID parsed;
  ASSERT_TRUE(StringToGUID("{5f4ad7c1-5e93-11d2-bce1-0060089830ad}", parsed));
  EXPECT_EQ(parsed, kPlugin);
  EXPECT_EQ(GUIDToString(parsed), "{5F4AD7C1-5E93-11D2-BCE1-0060089830AD}");
}

TEST(GuidText, RejectsBadTextAndKeepsTarget) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no braces", "5F4AD7C1-5E93-11D2-BCE1-0060089830AD"},
      {"missing closing brace", "{5F4AD7C1-5E93-11D2-BCE1-0060089830AD"},
      {"parentheses", "(5F4AD7C1-5E93-11D2-BCE1-0060089830AD)"},
      {"trailing blank", "{5F4AD7C1-5E93-11D2-BCE1-0060089830AD} "},
      {"leading blank", " {5F4AD7C1-5E93-11D2-BCE1-0060089830AD}"},
      {"one digit short", "{5F4AD7C1-5E93-11D2-BCE1-0060089830A}"},
      {"one digit long", "{5F4AD7C1-5E93-11D2-BCE1-0060089830ADD}"},
      {"dash moved", "{5F4AD7C15-E93-11D2-BCE1-0060089830AD}"},
      {"dash missing in last group", "{5F4AD7C1-5E93-11D2-BCE10060089830AD}"},
      {"non-hex in first group", "{5F4AD7G1-5E93-11D2-BCE1-0060089830AD}"},
      {"non-hex in fourth group", "{5F4AD7C1-5E93-11D2-BCX1-0060089830AD}"},
      {"non-hex in last byte", "{5F4AD7C1-5E93-11D2-BCE1-0060089830A!}"},
      {"sign in a group", "{5F4AD7C1-+E93-11D2-BCE1-0060089830AD}"},
      {"embedded NUL", std::string("{5F4AD7C1-5E93-11D2-BCE1-0060089830A\0}", 38)},
  };
  // The NUL case is 38 characters, the full length of a valid text, with a NUL in place of the
  // last hex digit. Its length alone therefore does not reject it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The target starts as kPlugin and must still equal it after every refused parse, so
    // StringToGUID writes nothing when it fails.
    GUID target = kPlugin;
    EXPECT_FALSE(StringToGUID(c.text, target));
    EXPECT_EQ(target, kPlugin);
  }
}

TEST(Guid, ComparisonAndHashTellEveryByteApart) {
  // Changing any single byte must change equality, order and (here) the hash.
  std::unordered_set<GUID> seen{kPlugin};
  for (int byte = 0; byte < 16; ++byte) {
    SCOPED_TRACE(byte);
    GUID other = kPlugin;
    // Bytes are counted in text order: byte 0 is the high byte of Data1, so the shift is
    // 8*(3-byte), and byte 1 flips bit 16. Bytes 4-5 and 6-7 do the same within Data2 and Data3,
    // and the last eight flip bit 0 of each Data4 byte.
    if (byte < 4) other.Data1 ^= 1u << (8 * (3 - byte));
    else if (byte < 6) other.Data2 = static_cast<uint16_t>(other.Data2 ^ (1u << (8 * (5 - byte))));
    else if (byte < 8) other.Data3 = static_cast<uint16_t>(other.Data3 ^ (1u << (8 * (7 - byte))));
    else other.Data4[static_cast<std::size_t>(byte - 8)] ^= 1;
    EXPECT_NE(other, kPlugin);
    // Exactly one strict order must hold, so operator< must also see the changed byte.
    EXPECT_TRUE(other < kPlugin || kPlugin < other);
    // The set starts with kPlugin, and each variant must be newly inserted, so no variant may
    // compare equal to kPlugin or to an earlier variant.
    EXPECT_TRUE(seen.insert(other).second);
  }
  // Data1 is the most significant part of the order, as in the text.
  EXPECT_LT((GUID{1, 0xFFFF, 0xFFFF, {}}), (GUID{2, 0, 0, {}}));
}

TEST(Guid, InterfaceIdentifiersAreDistinctAndWellKnown) {
  EXPECT_EQ(GUIDToString(IID_ICVPlugin), "{5F4AD7C1-5E93-11D2-BCE1-0060089830AD}");
  // IID_IUnknown must keep the standard COM value so that it matches the identifier used outside
  // this program.
  EXPECT_EQ(GUIDToString(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
  EXPECT_NE(IID_ICVMainProgram, IID_ICVPlugin);
  EXPECT_NE(IID_ICVMainProgram, IID_IUnknown);
  // IsNullGUID must be false, so the main-program identifier is not all zero.
  EXPECT_FALSE(IsNullGUID(IID_ICVMainProgram));
}

}  // namespace
