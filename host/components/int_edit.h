// TIntEdit: a one-line edit for a whole number within a range, shown in hexadecimal or
// decimal.
//
// Value is the last accepted number; the edit always shows it unless the user is typing. Text
// is accepted when the user presses Return or leaves the edit (or a caller calls Commit): text
// that is no number, or a number outside the range, is reported to the user through the dialog
// seam (Utils::MessageDlg) and the edit goes back to the previous value. See int_text.h for
// what text is accepted and how a range of Minimum = Maximum = 0 reads.
//
// Base: nbHex or nbDecimal for this edit alone, or nbGlobal (the default) to follow the
// class-wide base, which is the process-wide default number base of numeric entry fields
// (Utils::GetDefaultNumberBase, set by the global state's SetUseHexAsDefault).
//
// Options (SetOptions; none by default):
// - ieSetFocus: whenever the edit gains the focus (by Tab, a click or code), its whole text is
//   selected, so that typing replaces the value.
// - ieAutoConvert: while the user types, every text that reads as a number in the range is
//   taken as the value at once (ValueChanged follows each keystroke that changes it); the text is
//   left as typed until Return or leaving the edit, which accept it as usual. Text that is no
//   number or out of range while typing changes nothing and is only reported on acceptance.
//
// Screen readers read the edit's text, which is the value in the edit's base. User-interface
// thread only.
#pragma once

#include <QLineEdit>

#include <cstdint>

#include "host/components/cvcomponents_export.h"
#include "host/components/int_text.h"
#include "util/Sets.h"

// Options of an integer edit (TIntEdit::SetOptions).
enum TIntEditOption {
  ieSetFocus,     // 0: select the whole text when the edit gains the focus
  ieAutoConvert,  // 1: take the text as the value while the user types
};
using TIntEditOptions = Utils::TSet<TIntEditOption>;

class CVCOMPONENTS_EXPORT TIntEdit : public QLineEdit {
  Q_OBJECT
public:
  // Value 0, no range limit, following the class-wide base.
  explicit TIntEdit(QWidget* parent = nullptr);
  ~TIntEdit() override;

  // Sets the class-wide base (0 hexadecimal, anything else decimal) and shows every edit that
  // follows it in the new base.
  static void SetGlobalBase(int32_t base);
  // The class-wide base: nbHex or nbDecimal.
  static int32_t GlobalBase() noexcept;

  TNumberBase Base() const noexcept { return FBase; }
  void SetBase(TNumberBase base);
  // The base the edit reads and shows text in now: nbHex or nbDecimal.
  int32_t EffectiveBase() const noexcept;

  int32_t Minimum() const noexcept { return FRange.Minimum; }
  void SetMinimum(int32_t minimum);
  int32_t Maximum() const noexcept { return FRange.Maximum; }
  void SetMaximum(int32_t maximum);

  int32_t Value() const noexcept { return FValue; }
  // Takes the value clamped into the range and shows it.
  void SetValue(int32_t value);

  TIntEditOptions GetOptions() const noexcept { return FOptions; }
  void SetOptions(TIntEditOptions options) { FOptions = options; }

  // Accepts the text now. Returns true when it was taken as the new value; false when the
  // user was told why not (the previous value is shown again).
  bool Commit();

signals:
  // The accepted value changed (by the user or by SetValue).
  void ValueChanged(int32_t value);

protected:
  void focusInEvent(QFocusEvent* event) override;

private:
  void Show();
  // Takes `value` (within the range) as the accepted value, shows it unless the user is
  // typing it (`show` false), and signals a change.
  void Store(int32_t value, bool show = true);
  void TypedText();

  TNumberBase FBase = nbGlobal;
  TIntEditOptions FOptions;
  TIntRange FRange;
  int32_t FValue = 0;
  // Set while the error message is up: the dialog takes the focus, and the focus loss must
  // not report the same text a second time.
  bool FCommitting = false;
};
