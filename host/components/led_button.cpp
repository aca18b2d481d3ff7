/*
 * Draws a toggle button whose face carries a lamp followed by an optional caption. Sizing and
 * painting share CaptionExtent, so the size hint and the layout agree on the caption's width, gap
 * included. Painting first lets the style draw the bevel. It then centres the block of lamp and
 * caption in the style's contents rectangle and draws the lamp with TLED's static helpers, lit
 * while the button is checked.
 */
#include "host/components/led_button.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

// Between the lamp and the caption.
constexpr int kGap = 4;

// Width the caption takes beside the lamp, the gap included.
int CaptionExtent(const QFontMetrics& metrics, const QString& caption) {
  // An empty caption adds no gap, so a bare lamp stays centred.
  return caption.isEmpty() ? 0 : kGap + metrics.horizontalAdvance(caption);
}

}  // namespace

TLEDButton::TLEDButton(QWidget* parent) : TStateButton(bkToggle, parent) {}

TLEDButton::~TLEDButton() = default;

void TLEDButton::SetColor(TLEDColor color) {
  if (color == FColor) return;
  FColor = color;
  update();
}

QSize TLEDButton::sizeHint() const {
  const QFontMetrics metrics(font());
  const int textWidth = CaptionExtent(metrics, text());
  QStyleOptionButton option;
  option.initFrom(this);
  // The height is the taller of the lamp and a text line; the style then adds its own bevel and
  // margins around these contents.
  const QSize contents(TLED::kLampSize + textWidth, std::max(TLED::kLampSize, metrics.height()));
  return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
}

void TLEDButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  option.initFrom(this);
  // The bevel shows two states separately: Sunken only while the button is held down, On while it
  // is checked.
  option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
  if (isChecked()) option.state |= QStyle::State_On;
  style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

  const QFontMetrics metrics(font());
  const QString caption = text();
  const int textWidth = CaptionExtent(metrics, caption);
  // Lamp and caption together are centred; a held button shifts them like its style does.
  QRect inner = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  if (isDown())
    inner.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                    style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  // For example, an inner width of 40, the lamp's 12 and a caption extent of 16 (gap 4 plus text
  // 12) give left = inner.left() + 6.
  const int left = inner.left() + (inner.width() - TLED::kLampSize - textWidth) / 2;
  const int top = inner.top() + (inner.height() - TLED::kLampSize) / 2;
  TLED::DrawLamp(painter, QPoint(left, top), TLED::LampColorOf(FColor, isChecked()), palette().color(QPalette::Dark));
  if (caption.isEmpty()) return;
  // The text box starts after the lamp and the gap and is exactly the text's advance wide.
  const QRect textRect(left + TLED::kLampSize + kGap, inner.top(), textWidth - kGap, inner.height());
  style()->drawItemText(&painter, textRect, Qt::AlignLeft | Qt::AlignVCenter, option.palette, isEnabled(), caption,
                        QPalette::ButtonText);
}
