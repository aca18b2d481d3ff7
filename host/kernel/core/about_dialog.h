// The about-dialog interface {3FF84672-D350-11D2-B4F3-00105A48F9F7}: what the main program
// tells the About box that the splash module supplies (form class "TAboutBox").
//
// The main program creates the form by class name, finds its IUnknown with dynamic_cast and
// asks it for this interface with QueryInterface. The form belongs to whoever created it;
// Release never frees it. Text lines and links may be set in any order before the form is
// shown. User-interface thread only; nothing throws.
#pragma once

#include <cstdint>
#include <string>

#include "host/kernel/core/guid.h"
#include "host/kernel/core/interfaces.h"

inline constexpr GUID IID_IAboutDialog{0x3FF84672, 0xD350, 0x11D2, {0xB4, 0xF3, 0x00, 0x10, 0x5A, 0x48, 0xF9, 0xF7}};

// Number of text lines (0 to 4) and the most links the box lists.
inline constexpr int32_t kAboutTextLines = 5;
inline constexpr int32_t kAboutMaxLinks = 16;

// Slots after IUnknown's, in this order; never reorder them.
class __attribute__((visibility("default"))) IAboutDialog : public IUnknown {
public:
  // Slot 3. The global state's about-box flag, handed on; the box keeps it and shows nothing
  // of it.
  virtual void SetFlag(bool flag) = 0;
  // Slot 4. Sets text line `index` (0 to 4); an empty text clears it. Other indexes are
  // ignored.
  virtual void SetTextLine(int32_t index, const std::string& text) = 0;
  // Slot 5. Sets link `index` (0 to kAboutMaxLinks-1) to show `text` and open `target`.
  // A link with an empty text ends the list: it and every link after it are dropped.
  // Other indexes are ignored.
  virtual void SetLink(int32_t index, const std::string& text, const std::string& target) = 0;
  // Slot 6. The flag last set.
  virtual bool GetFlag() = 0;

protected:
  ~IAboutDialog() = default;
};
