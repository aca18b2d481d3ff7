// TCANId_Edit: a one-line edit for a CAN identifier: an integer value with an Extended state
// (29-bit identifier) and a Remote state (remote frame), as the filter and buffer windows show
// masks, filters and identifiers. Windows that show lengths and data bytes in the same kind of
// edit simply leave both states off.
//
// The value is a TIntEdit value (int_edit.h): an int32_t within the edit's range, shown in the
// class-wide (process-wide default) base unless the edit is given its own, read with the same
// rules (int_text.h); text that is no number or out of range is reported through the dialog
// seam and the previous value stays. The range defaults to 0 to kDefaultMaximum (0x1FFFFFFF);
// SetMinimum/SetMaximum change it (a range of Minimum = Maximum = 0 means no limit, as for
// every TIntEdit). The states do not touch the value or the range: which values an identifier
// may take in either state is the window's.
//
// Switching by the user: the context menu (right click, or the menu key) holds the checkable
// entries "&Extended" (Ctrl+Shift+E) and "&Remote" (Ctrl+Shift+R); the two shortcuts work while
// the edit has the focus. A read-only or disabled edit offers neither. While a state is on,
// the edit shows a small tag after the number: "ext" for Extended, "rtr" for Remote.
//
// Change signal: OnChange follows every change of the value, the Extended state or the Remote
// state, whether the user or code made it (SetValue, SetExtended, SetRemote); a setter that
// changes nothing raises none. ValueChanged (of TIntEdit) follows value changes alone.
//
// Read-only mode is QLineEdit's (setReadOnly): the user can neither type nor switch states;
// code still sets everything.
//
// Options (ieSetFocus, ieAutoConvert) are TIntEdit's: see int_edit.h.
//
// Accessibility: screen readers read the value as the edit's text, as for every TIntEdit; the
// states follow the edit's accessible name as ", extended" and ", remote" (e.g. "RXM0,
// extended, remote"), after the name the window gave it (setAccessibleName, or else the
// caption of the label whose buddy the edit is, without "&" and a trailing ":"). The suffix is placed whenever a state
// changes, so a window names the edit before it switches a state on.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "host/components/int_edit.h"

class QMenu;

class CVCOMPONENTS_EXPORT TCANId_Edit : public TIntEdit {
  Q_OBJECT
public:
  static constexpr int32_t kDefaultMaximum = 0x1FFFFFFF;

  // Value 0, range 0 to kDefaultMaximum, standard (not extended), not remote, following the
  // class-wide base.
  explicit TCANId_Edit(QWidget* parent = nullptr);
  ~TCANId_Edit() override;

  int32_t GetValue() const noexcept { return Value(); }
  // SetValue (TIntEdit) takes the value clamped into the range.

  bool GetExtended() const noexcept { return FExtended; }
  void SetExtended(bool extended);
  bool GetRemote() const noexcept { return FRemote; }
  void SetRemote(bool remote);

  // The context menu the edit shows: the line edit's own entries, then "&Extended" and
  // "&Remote", checked as the states stand and enabled unless the edit is read-only or
  // disabled. Triggering one switches that state as the user's choice. The caller owns the
  // menu.
  QMenu* CreateContextMenu();

signals:
  // The value, the Extended state or the Remote state changed.
  void OnChange();

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  bool UserMaySwitch() const;
  // The tag shown after the number ("ext", "rtr", "ext rtr" or empty).
  QString Tag() const;
  void StatesChanged();
  void UpdateAccessibleName();

  bool FExtended = false;
  bool FRemote = false;
  // The suffix this edit last appended to its accessible name.
  QString FNameSuffix;
};
