// Helpers every form shares: design names and captions on widgets (part of unit Utils).
// Header only.
//
// User-interface thread only.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>

#include <string>

namespace Utils::Forms {

inline QString Q(const char* text) { return QString::fromUtf8(text); }
inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// objectName and accessible description are the design name.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(Q(name));
  widget->setAccessibleDescription(Q(name));
  return widget;
}

// A control with a caption: that caption, without its accelerator mark, is its accessible name.
template <class W>
W* Captioned(W* widget, const char* name) {
  Named(widget, name);
  widget->setAccessibleName(widget->text().remove(QLatin1Char('&')));
  return widget;
}

// A captioned push button that leaves Enter to the form's default button.
inline QPushButton* NewButton(QWidget* parent, const char* caption, const char* name) {
  auto* button = Captioned(new QPushButton(Q(caption), parent), name);
  button->setAutoDefault(false);
  return button;
}

// A caption tied to `control` as its label, which screen readers then read as the control's
// name (without accelerator mark and colon). A figure shown in a label keeps its own text as
// its name, so that a screen reader reads the figure.
inline QLabel* NewCaption(QWidget* parent, const char* caption, QWidget* control) {
  auto* label = new QLabel(Q(caption), parent);
  label->setBuddy(control);
  if (qobject_cast<QLabel*>(control) == nullptr)
    control->setAccessibleName(Q(caption).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
  return label;
}

}  // namespace Utils::Forms
