/*
 * Tests the Utils helpers for time, Base64 and debugging. Date-time values count days, with
 * 25569.0 as the Unix epoch. They convert to 32-bit Unix seconds by truncating toward zero and
 * clamping to the int32 range, and a round trip through both conversions loses no second. The 1 ms
 * and 10 µs counters start when the library loads and restart on ResetTime, and delayMS waits
 * while running Qt timers if an application object exists. Base64Encode writes padded output
 * without line breaks. The lenient decoders skip characters outside the alphabet and stop at NUL,
 * while Base64DecodeCanonical accepts only what the encoder writes. Debug text goes to stderr, and
 * message boxes go through the scripted dialog seam.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"
#include "util/Utils.h"
#include "util/base64.h"
#include "util/debug.h"
#include "util/timing.h"

namespace {

using namespace std::string_literals;

// Taken while this program loads, right after the library's own initialisation.
const uint32_t kMsAtLoad = Utils::GetCurrentTime1ms();

// Bounds of the clamped conversion, and the range the round-trip loop walks.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(UnixTime, Conversions) {
  const struct {
    const char* name;
    double dateTime;
    int32_t seconds;
  } toUnix[] = {
      {"epoch", 25569.0, 0},
      {"noon of the epoch day", 25569.5, 43200},
      {"one day later", 25570.0, 86400},
      {"before 1970 is negative", 25568.5, -43200},
      {"fraction truncated", 25569.0 + 1.5 / 86400, 1},
      {"truncated toward zero", 25569.0 - 1.5 / 86400, -1},
      {"NaN", std::nan(""), 0},
      {"beyond the range", 1e9, kMax},
      {"below the range", -1e9, kMin},
  };
  // Example: 25569.5 is half a day past the epoch, 0.5 * 86400 = 43200 seconds. 1e9 days lies far
  // past the int32 range and clamps to kMax, and NaN gives 0.
  for (const auto& c : toUnix) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utils::ConvertToUnixTime(c.dateTime), c.seconds);
  }
  EXPECT_EQ(Utils::ConvertFromUnixTime(86400), 25570.0);
  EXPECT_EQ(Utils::ConvertFromUnixTime(-43200), 25568.5);
}

TEST(UnixTime, RoundTripKeepsEverySecond) {
  // (t - 25569) * 86400 comes out a hair below the whole second for about a quarter of all
  // values; plain truncation would then lose a second.
  int failures = 0;
  // A step of 9973 visits about 430,000 values spread over the whole int32 range. The counter is
  // 64-bit so that the last step past kMax cannot overflow.
  for (int64_t s = kMin; s <= kMax; s += 9973) {
    const auto seconds = static_cast<int32_t>(s);
    // Every failure is counted, but only the first three are reported by value, to keep the output
    // short.
    if (Utils::ConvertToUnixTime(Utils::ConvertFromUnixTime(seconds)) != seconds && ++failures <= 3)
      ADD_FAILURE() << seconds;
  }
  EXPECT_EQ(failures, 0);
}

TEST(UnixTime, GetUnixTimeIsLocalTime) {
  // The pointer from getenv may not stay valid after setenv, so its text is copied into saved
  // before TZ is changed.
  const char* old = std::getenv("TZ");
  const std::string saved = old != nullptr ? old : "";
  // Two hours east of UTC, in POSIX notation.
  setenv("TZ", "XST-2", 1);
  // tzset makes the C library apply the new TZ to later local-time conversions.
  tzset();
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const int64_t got = Utils::GetUnixTime();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  // Local time two hours east of UTC is the UTC seconds plus 7200. The before and after readings
  // allow the clock to tick during the call.
  EXPECT_GE(got, before + 7200);
  EXPECT_LE(got, after + 7200);
  if (old != nullptr)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(Counters, CountFromLoadAndFromReset) {
  // Below ten seconds shows that the counter counts from this program's start, not from some
  // earlier point.
  EXPECT_LT(kMsAtLoad, 10'000u) << "the counters must start when the library loads";
  Utils::ResetTime();
  // Just after a reset, the 1 ms counter is at most 2 and the 10 µs counter below 200, which is
  // under 2 ms.
  EXPECT_LE(Utils::GetCurrentTime1ms(), 2u);
  EXPECT_LT(Utils::GetCurrentTime10us(), 200u);
}

TEST(Counters, FollowTheWait) {
  const uint32_t ms0 = Utils::GetCurrentTime1ms();
  const uint32_t us0 = Utils::GetCurrentTime10us();
  // delayMS returns the milliseconds it actually waited, never fewer than asked for.
  const uint32_t waited = Utils::delayMS(250);
  const uint32_t us1 = Utils::GetCurrentTime10us();
  const uint32_t ms1 = Utils::GetCurrentTime1ms();
  EXPECT_GE(waited, 250u);
  EXPECT_NEAR(static_cast<double>(ms1 - ms0), waited, 2);
  // The 10 µs counter advances 100 per millisecond, so 250 ms is about 25000, and the tolerance of
  // 300 is 3 ms.
  EXPECT_NEAR(static_cast<double>(us1 - us0), waited * 100.0, 300);
}

TEST(DelayMS, TimersFireDuringTheWait) {
  EXPECT_EQ(Utils::delayMS(0), 0u);
  // Without an application object delayMS still waits for the full time.
  EXPECT_GE(Utils::delayMS(20), 20u) << "without an application object";

  int argc = 1;
  char name[] = "timing_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  bool fired = false;
  // The timer is due at 50 ms, inside the 150 ms wait, so fired is set only if delayMS dispatches
  // the application's events while it waits.
  QTimer::singleShot(50, &app, [&fired] { fired = true; });
  EXPECT_GE(Utils::delayMS(150), 150u);
  EXPECT_TRUE(fired);
  Utils::DebugBeep();  // no QApplication: nothing to beep with, and no crash
}

// Returns n copies of s joined together; a count of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  while (n-- > 0) r += s;
  return r;
}

TEST(Base64, Encode) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"RFC 4648 empty", "", ""},
      {"RFC 4648 f", "f", "Zg=="},
      {"RFC 4648 fo", "fo", "Zm8="},
      {"RFC 4648 foo", "foo", "Zm9v"},
      {"RFC 4648 foob", "foob", "Zm9vYg=="},
      {"RFC 4648 fooba", "fooba", "Zm9vYmE="},
      {"RFC 4648 foobar", "foobar", "Zm9vYmFy"},
      {"abc", "abc", "YWJj"},
      {"high bytes, plus and slash", "\xFB\xFF", "+/8="},
      {"zero bytes", "\x00\x00\x00"s, "AAAA"},
      {"one line past 76 characters", Repeat("xxx", 20), Repeat("eHh4", 20)},
  };
  // The last case encodes 60 bytes into 80 characters on one line, so no break is inserted after
  // 76 characters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utils::Base64Encode(c.in), c.out);
  }
}

TEST(Base64, DecodeBuffer) {
  const struct {
    const char* name;
    std::string in;
    std::string bytes;
  } cases[] = {
      {"empty", "", ""},
      {"one byte", "Zg==", "f"},
      {"two bytes", "Zm8=", "fo"},
      {"six bytes", "Zm9vYmFy", "foobar"},
      {"CR LF inside", "YW\r\nJj", "abc"},
      {"junk skipped", " Z m9v!Ym*Fy\t", "foobar"},
      {"stops at NUL", "Zm9v\0YmFy"s, "foo"},
      {"zero bytes kept", "AEE=", "\0A"s},
      {"plus and slash", "+/8=", "\xFB\xFF"},
      {"padding needed: QQ==", "QQ==", "A"},
      {"no padding: high byte of the group", "QQ", "\0"s},
      {"padding only", "====", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<uint8_t[]> buffer;
    // Preset to -1 so that each case, the empty one included, must set the length itself.
    int32_t length = -1;
    Utils::Base64DecodeBuffer(c.in, buffer, length);
    ASSERT_EQ(length, static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.get()), static_cast<size_t>(length)), c.bytes);
  }
}

TEST(Base64, DecodeEndsAtTheFirstZeroByte) {
  // Base64Decode returns text that ends at the first zero byte, so "YQBi", which decodes to 'a',
  // 0, 'b', gives just "a".
  EXPECT_EQ(Utils::Base64Decode("YW\r\nJj"), "abc");
  EXPECT_EQ(Utils::Base64Decode("Zm9vYmFy"), "foobar");
  EXPECT_EQ(Utils::Base64Decode("YQBi"), "a");  // bytes 'a', 0, 'b'
  EXPECT_EQ(Utils::Base64Decode(""), "");
}

// Stored data wants one spelling per byte string: whatever Encode writes decodes back, and
// every other spelling is refused.
TEST(Base64, CanonicalDecodeAcceptsOnlyWhatEncodeWrites) {
  for (const std::string& bytes : {""s, "\xFF"s, "\0\xFF"s, "abc"s, "\x80\0\x7F\xFE"s}) {
    // Preset to "x" to show that the decoder overwrites the output, the empty result included.
    std::string back = "x";
    EXPECT_TRUE(Utils::Base64DecodeCanonical(Utils::Base64Encode(bytes), back));
    EXPECT_EQ(back, bytes);
  }
  const struct {
    const char* name;
    std::string in;
  } refused[] = {
      {"length not a multiple of four", "Zm8"},
      {"line break", "Zm9v\nYmFy"},
      {"character outside the alphabet", "Zm9*"},
      {"NUL", "Zm\0v"s},
      {"padding before the end", "Zg==Zm8="},
      {"padding in the second digit", "Z==="},
      {"digit after padding", "Zg=v"},
      {"bits under one padding", "Zm9="},
      {"bits under two paddings", "/x=="},
  };
  // Each spelling differs from Encode's output in one way; the last two leave nonzero bits in the
  // positions that padding marks as unused.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    EXPECT_FALSE(Utils::Base64DecodeCanonical(c.in, bytes));
  }
}

class DebugAids : public CvTest::TTempEnvironment {};

TEST_F(DebugAids, OutputStrWritesFormattedLines) {
  const std::string longText(5000, 'L');
  testing::internal::CaptureStderr();
  Utils::DebugOutputStr("x=%d %s", 5, "ab");
  // A 5000-character text comes out whole, so there is no fixed-size format buffer that cuts it.
  Utils::DebugOutputStr("%s", longText.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "x=5 ab\n" + longText + "\n");
}

TEST_F(DebugAids, MessageBoxGoesThroughTheDialogSeam) {
  CvTest::TScriptedDialogs dialogs;
  // The scripted answer only ends the dialog; the test checks the request that DebugMessageBox
  // made.
  dialogs.Answer(Utils::mrCancel);
  Utils::DebugMessageBox("value %d of %s", 42, "x");
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  const auto& r = dialogs.Requests()[0];
  EXPECT_EQ(r.Caption, "Debug Message");
  EXPECT_EQ(r.Text, "value 42 of x");
  EXPECT_EQ(r.Type, Utils::mtCustom);
  // A debug message box always offers OK and Cancel, under a fixed caption and of the custom type.
  EXPECT_EQ(r.Buttons, (Utils::TMsgDlgButtons{Utils::mbOK, Utils::mbCancel}));
}

}  // namespace
