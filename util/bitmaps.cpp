// The masked glyph copy.
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "util/forms.h"

namespace Utils {

void FixupBitmap(const QImage& source, QImage& dest) {
  if (source.isNull() || dest.isNull() || source.height() <= 0) return;
  // The source is a strip of square cells, each as wide as the strip is tall: a 48x16 strip holds
  // 3 cells of width 16. A strip narrower than its height has no cell and leaves dest unchanged.
  const int cells = source.width() / source.height();
  if (cells <= 0) return;
  const int cellWidth = source.width() / cells;
  const int height = source.height();

  // Raster operations need a 32-bit destination; the result goes back to dest's own format.
  const QImage::Format format = dest.format();
  QImage canvas = dest.convertToFormat(QImage::Format_RGB32);
  const QImage glyphs = source.convertToFormat(QImage::Format_RGB32);
  {
    QPainter painter(&canvas);
    const QRect area(0, 0, cellWidth, height);
    // With two or more cells, the second cell is ANDed into dest and the first is then XORed onto
    // it. With one cell, the first cell replaces the area. Either way only dest's top-left
    // cell-sized area changes.
    if (cells >= 2) {
      painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
      painter.drawImage(area, glyphs, QRect(cellWidth, 0, cellWidth, height));
      painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    } else {
      painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    painter.drawImage(area, glyphs, QRect(0, 0, cellWidth, height));
  }
  dest = format == QImage::Format_RGB32
             ? canvas
             : canvas.convertToFormat(format, Qt::ThresholdDither | Qt::ThresholdAlphaDither);
}

void FixupBitmap(const QPixmap& source, QPixmap& dest) {
  if (source.isNull() || dest.isNull()) return;
  QImage canvas = dest.toImage();
  FixupBitmap(source.toImage(), canvas);
  dest = QPixmap::fromImage(canvas);
}

}  // namespace Utils
