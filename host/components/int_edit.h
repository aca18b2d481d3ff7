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
// Screen readers read the edit's text, which is the value in the edit's base. User-interface
// thread only.
#pragma once

#include <QLineEdit>

#include <cstdint>

#include "host/components/cvcomponents_export.h"
#include "host/components/int_text.h"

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

  // Accepts the text now. Returns true when it was taken as the new value; false when the
  // user was told why not (the previous value is shown again).
  bool Commit();

signals:
  // The accepted value changed (by the user or by SetValue).
  void ValueChanged(int32_t value);

private:
  void Show();
  void Store(int32_t value);

  TNumberBase FBase = nbGlobal;
  TIntRange FRange;
  int32_t FValue = 0;
  // Set while the error message is up: the dialog takes the focus, and the focus loss must
  // not report the same text a second time.
  bool FCommitting = false;
};
