// Fitting a stored window rectangle to the screen's work area (part of unit Utils, in the
// toolkit-free libcv32utilcore). Never throws.
#pragma once

#include <cstdint>
#include <vector>

#include "util/cv32utilcore_export.h"

namespace Utils {

// A window's place on the desktop: Left/Top of its frame, Width/Height inside the frame.
// 64-bit so that stored values at the edges of the 32-bit range add up without overflow.
struct TWindowRect {
  int64_t Left = 0;
  int64_t Top = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  bool operator==(const TWindowRect&) const = default;
};

// Where a restored window goes so that the user sees all of it. `frameWidth` and
// `frameHeight` are what the window system's frame adds around the inside (0 while the frame
// is unknown). A window that lies wholly on `area` stays as it is. Otherwise it is moved the
// least distance that brings it onto the area, and shrunk only in a dimension where it is
// larger than the area (to at least 1 pixel). An empty area (no screen) changes nothing.
CV32UTILCORE_EXPORT TWindowRect FitWindowToWorkArea(const TWindowRect& window, const TWindowRect& area,
                                                    int64_t frameWidth = 0, int64_t frameHeight = 0);

// Two windows whose top-left corners lie this close in both directions stand on each other.
inline constexpr int64_t kSamePlacePixels = 4;

// Where a restored window goes among the windows `placed` earlier in the same restore (a
// project opening its windows one after another). First FitWindowToWorkArea; a window that
// fits as stored stays as it is, wherever the others stand. One that fitting moved onto the
// top-left corner of a placed window (kSamePlacePixels) is cascaded: moved down and right by
// `step` (a title-bar height) and again until its corner is free, each time brought back
// wholly onto the area, so that against the right or bottom edge it moves along the other
// one. When that finds no free corner, the same is tried up and left; when that fails too,
// the fitted place stands. A `step` below 1 counts as 1.
CV32UTILCORE_EXPORT TWindowRect PlaceWindowAmong(const TWindowRect& window, const std::vector<TWindowRect>& placed,
                                                 const TWindowRect& area, int64_t step, int64_t frameWidth = 0,
                                                 int64_t frameHeight = 0);

}  // namespace Utils
