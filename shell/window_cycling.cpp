#include "shell/window_cycling.h"

namespace Shell {

TWindowCycler::TDecision TWindowCycler::KeyEvent(uint32_t key, bool down, bool altDown) {
  if (altDown) return cdNone;
  switch (key) {
    case kVkShift:
      FShiftDown = down;
      return cdNone;
    case kVkControl:
      FCtrlDown = down;
      return cdNone;
    case kVkF6:
      if (down && FCtrlDown) return FShiftDown ? cdBackward : cdForward;
      return cdNone;
    default:
      return cdNone;
  }
}

int NextCycleIndex(size_t pluginWindows, int activeIndex, bool backwards) {
  // The table is built window by window and gives up when the 127th plug-in window would be
  // added, so a full table never cycles.
  if (pluginWindows >= kCycleTableSize) return -1;
  const int length = static_cast<int>(pluginWindows) + 1;
  const int current = (activeIndex >= 0 && activeIndex < length) ? activeIndex : 0;
  const int next = current + (backwards ? -1 : 1);
  return (next % length + length) % length;
}

}  // namespace Shell
