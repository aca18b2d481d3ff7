/*
 * Tests PlaceWindowAmong and FitWindowToWorkArea on TWindowRect values given as left, top, width
 * and height. A window that already fits its work area, frame included, keeps its place. One that
 * does not is moved onto the area, and shrunk first if it is larger. If the fitted window lands on
 * the corner of one placed earlier, 3 pixels apart counting as the same place and 5 apart not, it
 * steps 24 pixels down and right, or up and left at the area's bottom-right, past every taken
 * corner. With nothing placed, both functions must give the same result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "util/window_fit.h"

namespace {

using Utils::FitWindowToWorkArea;
using Utils::PlaceWindowAmong;
using Utils::TWindowRect;

TEST(FitWindowToWorkArea, BringsTheWholeWindowOntoTheAreaAndCascadesWhereAnotherStands) {
  // A 1366 by 768 work area with its origin at 0, 0.
  const TWindowRect laptop{0, 0, 1366, 768};
  const TWindowRect offset{100, 30, 1600, 1000};  // a task bar on the left and at the top
  const struct {
    const char* name;
    TWindowRect area, window;
    int64_t frameWidth, frameHeight;
    TWindowRect want;
    // Windows restored earlier in the same project open (PlaceWindowAmong).
    std::vector<TWindowRect> placed;
  } cases[] = {
      {"inside stays", laptop, {10, 20, 300, 200}, 0, 0, {10, 20, 300, 200}, {}},
      {"touching the right and bottom edges stays", laptop, {1066, 568, 300, 200}, 0, 0, {1066, 568, 300, 200}, {}},
      {"one pixel over the right edge moves in", laptop, {1067, 20, 300, 200}, 0, 0, {1066, 20, 300, 200}, {}},
      {"laid out for 1920x1080 moves in", laptop, {1500, 700, 400, 300}, 0, 0, {966, 468, 400, 300}, {}},
      {"above and left moves in", laptop, {-50, -7, 300, 200}, 0, 0, {0, 0, 300, 200}, {}},
      {"wider than the area shrinks to it", laptop, {200, 20, 1900, 200}, 0, 0, {0, 20, 1366, 200}, {}},
      {"taller than the area shrinks to it", laptop, {20, 500, 300, 1000}, 0, 0, {20, 0, 300, 768}, {}},
      {"offset area", offset, {1500, 10, 400, 300}, 0, 0, {1300, 30, 400, 300}, {}},
      {"offset area, inside stays", offset, {100, 30, 1600, 1000}, 0, 0, {100, 30, 1600, 1000}, {}},
      {"the frame counts", laptop, {1066, 568, 300, 200}, 8, 30, {1058, 538, 300, 200}, {}},
      {"the frame counts when shrinking", laptop, {0, 0, 2000, 2000}, 8, 30, {0, 0, 1358, 738}, {}},
      {"frame larger than the area keeps the title bar in reach", {0, 0, 20, 20}, {50, 50, 300, 200}, 40, 40,
       {0, 0, 1, 1}, {}},
      {"stored values at the ends of the 32-bit range", laptop, {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX}, 0, 0,
       {0, 0, 1366, 768}, {}},
      {"no screen changes nothing", {0, 0, 0, 0}, {5000, 5000, 300, 200}, 0, 0, {5000, 5000, 300, 200}, {}},
      // A title-bar step of 24. Laid out for 1920x1080, two windows 340 wide both come to the
      // right edge at the same height.
      {"moved onto a placed window cascades, along the right edge", laptop, {1600, 100, 340, 400}, 0, 0,
       {1026, 124, 340, 400}, {{1026, 100, 340, 400}}},
      {"moved onto a placed one, the cascade goes down and right", laptop, {-30, -30, 300, 200}, 0, 0,
       {24, 24, 300, 200}, {{0, 0, 300, 200}}},
      {"a few pixels apart counts as the same place", laptop, {1600, 103, 340, 400}, 0, 0, {1026, 127, 340, 400},
       {{1024, 100, 340, 400}}},
      {"farther apart is left alone", laptop, {1600, 105, 340, 400}, 0, 0, {1026, 105, 340, 400},
       {{1026, 100, 340, 400}}},
      {"the cascade steps past every taken corner", laptop, {1600, 100, 340, 400}, 0, 0, {1026, 172, 340, 400},
       {{1026, 100, 340, 400}, {1026, 124, 340, 400}, {1026, 148, 340, 400}}},
      {"in the bottom-right corner the cascade goes up and left", laptop, {2000, 2000, 300, 200}, 0, 0,
       {1042, 544, 300, 200}, {{1066, 568, 300, 200}}},
      {"the cascaded window stays wholly on the area, frame included", laptop, {1600, 100, 340, 400}, 8, 30,
       {1018, 124, 340, 400}, {{1018, 100, 340, 400}}},
      {"a window that fits as stored is never moved", laptop, {1026, 100, 340, 400}, 0, 0, {1026, 100, 340, 400},
       {{1026, 100, 340, 400}}},
      {"a window as large as the area has nowhere to go", laptop, {50, 50, 1366, 768}, 0, 0, {0, 0, 1366, 768},
       {{0, 0, 1366, 768}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Example, "laid out for 1920x1080": left 1500 moves to 1366 - 400 = 966 and top 700 to 768 -
    // 300 = 468. With a frame of 8 by 30, the right edge limit becomes 1366 - 300 - 8 = 1058. A
    // cascade from a window placed at 1026, 100 moves the top to 100 + 24 = 124.
    const TWindowRect got = PlaceWindowAmong(c.window, c.placed, c.area, 24, c.frameWidth, c.frameHeight);
    EXPECT_EQ(got.Left, c.want.Left);
    EXPECT_EQ(got.Top, c.want.Top);
    EXPECT_EQ(got.Width, c.want.Width);
    EXPECT_EQ(got.Height, c.want.Height);
    // FitWindowToWorkArea is only compared when nothing is placed, because it does no cascading.
    if (c.placed.empty()) {
      EXPECT_EQ(FitWindowToWorkArea(c.window, c.area, c.frameWidth, c.frameHeight), got);
    }
  }
}

}  // namespace
