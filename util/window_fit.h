// Fitting a stored window rectangle to the screen's work area (part of unit Utils, in the
// toolkit-free libcv32utilcore). Never throws.
#pragma once

#include <cstdint>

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

}  // namespace Utils
