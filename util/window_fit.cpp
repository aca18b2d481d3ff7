#include "util/window_fit.h"

#include <algorithm>
#include <cstdlib>

namespace Utils {

namespace {

// One dimension: the start and length inside the frame that put [start, start + length +
// frame) within [areaStart, areaStart + areaLength).
void FitSpan(int64_t& start, int64_t& length, int64_t areaStart, int64_t areaLength, int64_t frame) {
  length = std::max<int64_t>(1, std::min(length, areaLength - frame));
  // The area's start wins when even the shrunk window is wider than the area (a frame larger
  // than the area), so that the title bar stays in reach.
  start = std::max(areaStart, std::min(start, areaStart + areaLength - frame - length));
}

bool StandsOnAny(const TWindowRect& window, const std::vector<TWindowRect>& placed) {
  return std::any_of(placed.begin(), placed.end(), [&](const TWindowRect& other) {
    return std::abs(window.Left - other.Left) <= kSamePlacePixels && std::abs(window.Top - other.Top) <= kSamePlacePixels;
  });
}

}  // namespace

TWindowRect FitWindowToWorkArea(const TWindowRect& window, const TWindowRect& area, int64_t frameWidth,
                                int64_t frameHeight) {
  if (area.Width <= 0 || area.Height <= 0) return window;
  frameWidth = std::max<int64_t>(0, frameWidth);
  frameHeight = std::max<int64_t>(0, frameHeight);
  const bool fits = window.Left >= area.Left && window.Top >= area.Top &&
                    window.Left + window.Width + frameWidth <= area.Left + area.Width &&
                    window.Top + window.Height + frameHeight <= area.Top + area.Height;
  if (fits) return window;
  TWindowRect result = window;
  FitSpan(result.Left, result.Width, area.Left, area.Width, frameWidth);
  FitSpan(result.Top, result.Height, area.Top, area.Height, frameHeight);
  return result;
}

TWindowRect PlaceWindowAmong(const TWindowRect& window, const std::vector<TWindowRect>& placed,
                             const TWindowRect& area, int64_t step, int64_t frameWidth, int64_t frameHeight) {
  const TWindowRect fitted = FitWindowToWorkArea(window, area, frameWidth, frameHeight);
  if (fitted == window || !StandsOnAny(fitted, placed)) return fitted;
  step = std::max<int64_t>(1, step);
  // A placed window blocks at most this many steps of one direction, so the steps below reach
  // a free corner unless the area's edges stop the window, and stay few however many pixels
  // the stored values were off.
  const int64_t blockedPerWindow = 2 * kSamePlacePixels / step + 1;
  const int64_t steps = static_cast<int64_t>(placed.size()) * blockedPerWindow + 1;
  for (const int64_t direction : {int64_t{1}, int64_t{-1}}) {
    for (int64_t k = 1; k <= steps; ++k) {
      TWindowRect shifted = fitted;
      shifted.Left += direction * k * step;
      shifted.Top += direction * k * step;
      shifted = FitWindowToWorkArea(shifted, area, frameWidth, frameHeight);
      if (!StandsOnAny(shifted, placed)) return shifted;
    }
  }
  return fitted;
}

}  // namespace Utils
