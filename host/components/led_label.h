// TLEDLabel: a small round LED followed by a caption, as status displays use it.
//
// A TLED (led.h: colour value, lit state, the lamp and its accessibility as an indicator with
// a checked state) with a caption beside the lamp. The caption is the label's text and its
// accessible name. User-interface thread only.
#pragma once

#include <string>

#include "host/components/led.h"
#include "util/form_helpers.h"

class CVCOMPONENTS_EXPORT TLEDLabel : public TLED {
  Q_OBJECT
public:
  // An unlit green LED without caption.
  explicit TLEDLabel(QWidget* parent = nullptr);
  ~TLEDLabel() override;

  const std::string& Caption() const noexcept { return FCaption; }
  void SetCaption(const std::string& caption);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::string FCaption;
};

// A lamp with `caption` in `color`, named `name` (objectName and accessible description).
inline TLEDLabel* NewLEDLabel(QWidget* parent, const char* caption, const char* name, TLEDColor color) {
  auto* led = Utils::Forms::Named(new TLEDLabel(parent), name);
  led->SetCaption(caption);
  led->SetColor(color);
  return led;
}
