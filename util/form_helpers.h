// Helpers every form shares: design names and captions on widgets (part of unit Utils).
// Header only.
//
// User-interface thread only.
#pragma once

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

}  // namespace Utils::Forms
