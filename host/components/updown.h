// TUpDown: a pair of arrow buttons bound to a TIntEdit, stepping the edit's value.
//
// The up-down keeps no value of its own: its position is the associated edit's value. A step
// (the up or down arrow, held down it repeats; or the Up and Down keys while the associated
// edit has the focus) first accepts text the user typed in the edit (TIntEdit::Commit: refused
// text is reported as always, and then no step is made), then moves the value by the increment
// within the up-down's range, see StepIntValue (int_text.h): a value outside the range is
// brought into it, and a step beyond an end stops at that end unless wrap is on, when it goes
// on at the other end. The new value goes to the edit through TIntEdit::SetValue (and so within
// the edit's range too), which raises the edit's ValueChanged when it changed.
//
// Nothing steps while the up-down is disabled, while it has no edit, or while the edit is
// disabled or read-only. Enabling is the window's: it enables the up-down together with its
// edit.
//
// Range and increment are the up-down's own (default 0 to 100, increment 1, no wrap);
// Associate does not copy them from the edit. An increment below 1 counts as 1.
//
// Accessibility: screen readers meet a spin box with a value interface (current value = the
// edit's value, minimum, maximum, step = the increment; setting the value sets the edit's,
// brought into the up-down's range) and the actions increase and decrease; its two buttons are
// also push buttons named "Up" and "Down" (objectNames UpButton and DownButton).
//
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "host/components/cvcomponents_export.h"

class QToolButton;
class TIntEdit;

class CVCOMPONENTS_EXPORT TUpDown : public QWidget {
  Q_OBJECT
public:
  // No edit; range 0 to 100, increment 1, no wrap.
  explicit TUpDown(QWidget* parent = nullptr);
  ~TUpDown() override;

  // Binds the up-down to `edit` (nullptr: to none), replacing an earlier edit. The edit is not
  // owned; when it is destroyed the up-down has none.
  void Associate(TIntEdit* edit);
  TIntEdit* GetAssociate() const noexcept { return FEdit.data(); }

  int32_t GetMin() const noexcept { return FMin; }
  void SetMin(int32_t minimum) { FMin = minimum; }
  int32_t GetMax() const noexcept { return FMax; }
  void SetMax(int32_t maximum) { FMax = maximum; }
  int32_t GetIncrement() const noexcept { return FIncrement; }
  void SetIncrement(int32_t increment);
  bool GetWrap() const noexcept { return FWrap; }
  void SetWrap(bool wrap) { FWrap = wrap; }

  // The associated edit's value; 0 without an edit.
  int32_t GetPosition() const noexcept;

  // One step up or down as the arrows make it. Returns whether the edit's value changed.
  bool StepUp();
  bool StepDown();

  QSize sizeHint() const override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool Step(bool up);
  bool MayStep() const;

  QPointer<TIntEdit> FEdit;
  QMetaObject::Connection FEditValue;
  QToolButton* FUpButton = nullptr;
  QToolButton* FDownButton = nullptr;
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FIncrement = 1;
  bool FWrap = false;
};
