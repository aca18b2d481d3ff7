// Keyboard window cycling (Ctrl+F6 forwards, Ctrl+Shift+F6 backwards) without the toolkit:
// the key state and the choice of the next window. The main window feeds it key events and
// brings the chosen window to the front.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Shell {

// Virtual key codes of the keys cycling watches.
inline constexpr uint32_t kVkShift = 16;
inline constexpr uint32_t kVkControl = 17;
inline constexpr uint32_t kVkF6 = 117;

// Entries of the cycling table: the main window and at most 126 plug-in windows.
inline constexpr size_t kCycleTableSize = 127;

class TWindowCycler {
public:
  enum TDecision { cdNone, cdForward, cdBackward };
  // One key event. `altDown` events (the context bit) are ignored entirely. Shift and Ctrl
  // record their state; F6 pressed while Ctrl is down asks for cycling, backwards while
  // Shift is down.
  TDecision KeyEvent(uint32_t key, bool down, bool altDown);
  // Forgets the modifier state (the application lost the keyboard).
  void Reset() { FShiftDown = FCtrlDown = false; }
  bool ShiftDown() const { return FShiftDown; }
  bool CtrlDown() const { return FCtrlDown; }

private:
  bool FShiftDown = false;
  bool FCtrlDown = false;
};

// The table index to bring to the front. `pluginWindows` visible plug-in windows follow the
// main window (entry 0); `activeIndex` is the active entry (out of range: entry 0). Returns
// -1 (do nothing) when the plug-in windows do not fit the table (127 or more of them).
int NextCycleIndex(size_t pluginWindows, int activeIndex, bool backwards);

}  // namespace Shell
