/*
 * TIntEdit keeps an accepted integer and the text that shows it. Return or focus loss
 * (editingFinished) runs Commit, and typing runs TypedText, which acts only with ieAutoConvert.
 * Both parse with ParseIntText in the effective base and range. A success goes to Store, which
 * emits ValueChanged only on a real change, and Show writes the value back as text.
 */
#include "host/components/int_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>

#include "util/utils_core.h"

TIntEdit::TIntEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::editingFinished, this, [this] { Commit(); });
  connect(this, &QLineEdit::textEdited, this, [this] { TypedText(); });
  Show();
}

TIntEdit::~TIntEdit() = default;

void TIntEdit::SetGlobalBase(int32_t base) {
  // Any base other than nbHex becomes decimal. Every TIntEdit in the application that follows
  // nbGlobal then redisplays its value.
  Utils::SetDefaultNumberBase(base == nbHex ? nbHex : nbDecimal);
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* edit = qobject_cast<TIntEdit*>(widget);
    if (edit != nullptr && edit->FBase == nbGlobal) edit->Show();
  }
}

int32_t TIntEdit::GlobalBase() noexcept { return Utils::GetDefaultNumberBase() == nbHex ? nbHex : nbDecimal; }

void TIntEdit::SetBase(TNumberBase base) {
  // Any base other than nbHex or nbDecimal becomes nbGlobal.
  FBase = base == nbHex || base == nbDecimal ? base : nbGlobal;
  Show();
}

int32_t TIntEdit::EffectiveBase() const noexcept { return FBase == nbGlobal ? GlobalBase() : FBase; }

void TIntEdit::SetMinimum(int32_t minimum) {
  FRange.Minimum = minimum;
  // Narrowing the range re-clamps the current value, which emits ValueChanged if the value moves.
  Store(FRange.Clamp(FValue));
}

void TIntEdit::SetMaximum(int32_t maximum) {
  FRange.Maximum = maximum;
  Store(FRange.Clamp(FValue));
}

void TIntEdit::SetValue(int32_t value) { Store(FRange.Clamp(value)); }

bool TIntEdit::Commit() {
  // editingFinished can fire again while the message box holds the focus; the guard returns false
  // without a second message.
  if (FCommitting) return false;
  const TIntParseResult parsed = ParseIntText(text().toStdString(), EffectiveBase(), FRange);
  if (parsed.Status == TIntParseStatus::Ok) {
    Store(parsed.Value);
    return true;
  }
  FCommitting = true;
  // The previous value is put back before the message appears.
  Show();
  Utils::MessageDlg(parsed.Message, Utils::mtError, {Utils::mbOK});
  FCommitting = false;
  return false;
}

void TIntEdit::Store(int32_t value, bool show) {
  const bool changed = value != FValue;
  FValue = value;
  if (show) Show();
  if (changed) emit ValueChanged(value);
}

void TIntEdit::TypedText() {
  if (!FOptions.Contains(ieAutoConvert)) return;
  const TIntParseResult parsed = ParseIntText(text().toStdString(), EffectiveBase(), FRange);
  // show is false, so the text stays exactly as typed while the value follows it.
  if (parsed.Status == TIntParseStatus::Ok) Store(parsed.Value, false);
}

void TIntEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (!FOptions.Contains(ieSetFocus)) return;
  selectAll();
  // A click that brings the focus goes on to place the cursor, which would undo the
  // selection; selecting once more after the click is handled keeps it.
  if (event->reason() == Qt::MouseFocusReason) QTimer::singleShot(0, this, [this] { selectAll(); });
}

void TIntEdit::Show() {
  const QString shown = QString::fromStdString(FormatIntText(FValue, EffectiveBase()));
  // The text is rewritten only when it differs.
  if (shown != text()) setText(shown);
}
