#include "util/window_fit.h"

#include <algorithm>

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

}  // namespace Utils
