/*
 * Checks the window cycling logic. NextCycleIndex picks the window to activate, where index 0 is
 * the main window and 1 to n are the plug-in windows. TWindowCycler follows Ctrl and Shift through
 * key events and decides whether an F6 press cycles forward, backward or not at all.
 */
#include "shell/window_cycling.h"

#include <gtest/gtest.h>

namespace {

using Shell::TWindowCycler;

// An active index of -1, or one past the table, counts as the main window. With 3 plug-ins, 9
// backwards gives 3, the last window. Up to 126 plug-in windows wrap normally; 127 or more give
// -1, meaning no cycling.
TEST(WindowCycling, NextIndex) {
  const struct {
    const char* name;
    size_t plugins;
    int active;
    bool backwards;
    int expected;
  } cases[] = {
      {"no plug-in window keeps the main window", 0, 0, false, 0},
      {"no plug-in window backwards", 0, 0, true, 0},
      {"main to first", 2, 0, false, 1},
      {"last wraps to main", 2, 2, false, 0},
      {"backwards from first returns to main", 2, 1, true, 0},
      {"backwards from main wraps to last", 2, 0, true, 2},
      {"unknown active counts as main", 3, -1, false, 1},
      {"active past the table counts as main", 3, 9, true, 3},
      {"126 plug-in windows still cycle", 126, 126, false, 0},
      {"a 127th plug-in window stops cycling", 127, 0, false, -1},
      {"far more windows stop cycling", 500, 3, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shell::NextCycleIndex(c.plugins, c.active, c.backwards), c.expected);
  }
}

TEST(WindowCycling, KeyState) {
  // One key event: the virtual key, whether it was pressed or released, and whether Alt was held.
  struct Key {
    uint32_t key;
    bool down, alt;
  };
  const struct {
    const char* name;
    std::vector<Key> keys;
    TWindowCycler::TDecision last;
  } cases[] = {
      {"F6 alone", {{Shell::kVkF6, true, false}}, TWindowCycler::cdNone},
      {"Ctrl+F6", {{Shell::kVkControl, true, false}, {Shell::kVkF6, true, false}}, TWindowCycler::cdForward},
      {"Ctrl+Shift+F6",
       {{Shell::kVkControl, true, false}, {Shell::kVkShift, true, false}, {Shell::kVkF6, true, false}},
       TWindowCycler::cdBackward},
      {"F6 release does not cycle", {{Shell::kVkControl, true, false}, {Shell::kVkF6, false, false}},
       TWindowCycler::cdNone},
      {"Ctrl released before F6",
       {{Shell::kVkControl, true, false}, {Shell::kVkControl, false, false}, {Shell::kVkF6, true, false}},
       TWindowCycler::cdNone},
      {"Shift released: forwards again",
       {{Shell::kVkControl, true, false},
        {Shell::kVkShift, true, false},
        {Shell::kVkShift, false, false},
        {Shell::kVkF6, true, false}},
       TWindowCycler::cdForward},
      {"Alt held: F6 ignored", {{Shell::kVkControl, true, false}, {Shell::kVkF6, true, true}},
       TWindowCycler::cdNone},
      {"Ctrl press with Alt is not recorded", {{Shell::kVkControl, true, true}, {Shell::kVkF6, true, false}},
       TWindowCycler::cdNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWindowCycler cycler;
    TWindowCycler::TDecision decision = TWindowCycler::cdNone;
    // Only the last event's decision is compared; the earlier events only set the cycler's
    // modifier state.
    for (const Key& k : c.keys) decision = cycler.KeyEvent(k.key, k.down, k.alt);
    EXPECT_EQ(decision, c.last);
  }
}

// Reset clears the held modifiers, so a Ctrl press before it no longer turns F6 into a cycle.
TEST(WindowCycling, ResetForgetsModifiers) {
  TWindowCycler cycler;
  cycler.KeyEvent(Shell::kVkControl, true, false);
  cycler.Reset();
  EXPECT_EQ(cycler.KeyEvent(Shell::kVkF6, true, false), TWindowCycler::cdNone);
}

}  // namespace
