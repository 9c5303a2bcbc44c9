/*
 * Draws the decoration around the glyphs of a preview paragraph and passes repaint, mouse-grab and
 * scroll requests to the owning widget. The format mode splits the drawing: in mode 2 each record
 * is a cell, with a tint from prepaint and labels, guide lines and a frame from overlay; in other
 * modes prepaint draws metric lines and kerning bands and overlay draws nothing. Both take
 * positions from the same glyph record, and the font size decides which details appear. Painter
 * state changed along the way is saved and restored, so it does not leak to the caller.
 */
#include "preview/fontpreviewparagraph.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "appmodel/uizoom.h"
#include "model/glyph.h"
#include "model/style.h"
#include "preview/fontpreviewwidget.h"

namespace {

QPen dottedPen() {
  return QPen(QBrush(QColor(0, 0, 0, 120)), 0.5, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
}

// The size is truncated and kept at 1 or more, because QFont rejects pixel sizes of zero or less:
// 7 at zoom 1.5 gives 10.
QFont labelFont(double pixels) {
  QFont font;
  font.setPixelSize(std::max(1, static_cast<int>(pixels)));
  return font;
}

}  // namespace

// A null owner is accepted; the forwarding methods below then do nothing.
FontPreviewParagraph::FontPreviewParagraph(FontPreviewWidget* owner) : owner_(owner) {}

void FontPreviewParagraph::update() {
  if (owner_) owner_->update();
}

void FontPreviewParagraph::update(const QRect& area, bool /*now*/) {
  if (owner_) owner_->update(area);
}

void FontPreviewParagraph::grabMouse() {
  if (owner_) owner_->grabMouse();
}

void FontPreviewParagraph::releaseMouse() {
  if (owner_) owner_->releaseMouse();
}

// Scrolls vertically only, and just far enough. With height 600, line height 100 and offset 0, y =
// 550 lies below 500, so the target is 550 + 100 - 600 = 50.
void FontPreviewParagraph::ensureVisible(int /*x*/, int y) {
  if (!owner_ || !owner_->scrollBar()) return;
  QScrollBar* bar = owner_->scrollBar();
  const int offset = owner_->verticalOffset();
  const int v = y - offset;
  int target = offset;
  if (v < margin())
    target = static_cast<int>(y - margin());
  else if (v > owner_->height() - lineHeight())
    target = static_cast<int>(y + lineHeight() - owner_->height());
  // Near either end of the text the target can fall outside the bar's range, so it is clamped
  // before the comparison with the current value.
  target = std::clamp(target, 0, std::max(0, bar->maximum()));
  if (target != bar->value()) bar->setValue(target);
}

// Pads to four lower-case digits without cutting longer codes: 0x41 gives 0041, 0x1F600 gives
// 1f600.
QString FontPreviewParagraph::hexCode(std::uint32_t code) {
  return QString::number(code, 16).rightJustified(4, QLatin1Char('0'));
}

// Converts the record's extra advance from drawing size back to font units: -3.6 at size 72 with
// 1000 units per em is -50. Without a style or a positive size the result is 0, which callers read
// as no kerning.
double FontPreviewParagraph::kerningUnits(const kuGlyphData& record, double fontSize) {
  if (!record.package || !record.package->style || fontSize <= 0) return 0;
  return std::round(record.extra * record.package->style->metrics.unitsPerEm / fontSize);
}

void FontPreviewParagraph::prepaint(QPainter* painter, const kuGlyphData& record, const QRectF& rect) {
  if (formatMode() == 2) {
    if (!record.glyph) return;
    if (record.symbolIndex < count() && isSelected(record.symbolIndex)) return;
    const QVariant hue = symbolAt(record.symbolIndex).data(10);
    if (!hue.isValid()) return;
    QColor tint = QColor::fromHsv(hue.toInt() % 360, 255, 245);
    tint.setAlpha(100);
    painter->fillRect(rect, tint);
    return;
  }
  // A threshold of 0 turns the metric lines and kerning bands off altogether.
  if (metricsThreshold == 0 || fontSize() < metricsThreshold) return;
  painter->save();
  painter->setPen(dottedPen());
  // The horizontal line spans the whole row, so only the record in column 0 draws it.
  if (record.column == 0) painter->drawLine(QPointF(0, record.y), QPointF(width() + margin(), record.y));
  if (record.glyph) {
    QPen solid(QColor(0, 0, 0, 60));
    // A cosmetic pen keeps its width whatever scale the painter has.
    solid.setCosmetic(true);
    painter->setPen(solid);
    painter->drawLine(QPointF(record.x, rect.top()), QPointF(record.x, rect.bottom()));
    const double end = record.x + record.advanceX;
    painter->drawLine(QPointF(end, rect.top()), QPointF(end, rect.bottom()));
  }
  // Rounding makes adjustments under half a unit 0, so they get no band.
  const double k = kerningUnits(record, fontSize());
  if (k != 0) {
    // Negative kerning gives this rectangle a negative width, hence normalized() at the fill: x
    // 100, advance 40 and extra -5 cover 135 to 140.
    const QRectF band(record.x + record.advanceX, rect.top(), record.extra, rect.height());
    QLinearGradient gradient(band.topLeft(), band.bottomLeft());
    gradient.setColorAt(0, Qt::transparent);
    gradient.setColorAt(0.3, QColor(0, 0, 255, 15));
    gradient.setColorAt(0.7, QColor(0, 0, 255, 15));
    gradient.setColorAt(1, Qt::transparent);
    painter->fillRect(band.normalized(), gradient);
    if (fontSize() > 144) {
      const QString text = QString::number(k, 'g');
      const QFont font = labelFont(7 * uiZoom());
      painter->setFont(font);
      const QFontMetrics metrics(font);
      const int textWidth = metrics.horizontalAdvance(text);
      const double centre = band.center().x();
      const QRectF box(static_cast<int>(centre) - textWidth / 2 - 4, record.y + 4, textWidth + 8, metrics.height() + 4);
      painter->setPen(Qt::NoPen);
      painter->setBrush(QColor(255, 255, 255, 150));
      painter->drawRoundedRect(box, 4, 4);
      painter->setPen(Qt::gray);
      painter->drawText(box, Qt::AlignCenter, text);
    }
  }
  painter->restore();
}

void FontPreviewParagraph::overlay(QPainter* painter, const kuGlyphData& record, const QRectF& cell) {
  if (formatMode() != 2) return;
  const double size = fontSize();
  const double z = uiZoom();
  const bool printing = owner_ && owner_->noGradient();
  painter->save();
  if (record.glyph) {
    const ku::Glyph& glyph = *record.glyph;
    const QString name = QString::fromStdString(glyph.name);
    if (!glyph.hasBody(false) && size < 72) {
      painter->save();
      QFont font = labelFont(7 * z);
      painter->setFont(font);
      painter->setPen(Qt::black);
      painter->translate(cell.center());
      painter->rotate(-90);
      // After the quarter turn the text runs along the cell's height, so that is the length it is
      // shortened to.
      const QString elided = QFontMetrics(font).elidedText(name, Qt::ElideMiddle, static_cast<int>(cell.height()));
      // The small rectangle only centres the name on the origin; TextDontClip lets the text run
      // past it.
      painter->drawText(QRectF(-10, -10, 20, 20), Qt::AlignCenter | Qt::TextDontClip, elided);
      painter->restore();
    }
    if (size >= 64) {
      const QFont font = labelFont(8 * z);
      painter->setFont(font);
      const QFontMetrics metrics(font);
      if (size >= 72 && !glyph.unicodes.empty()) {
        QString code = hexCode(glyph.unicodes.front());
        if (glyph.unicodes.size() > 1) code += QLatin1Char(',');
        // Measured from four digits, so the box has the same width for every code; a trailing
        // comma marks further code points.
        const double w = metrics.horizontalAdvance(QStringLiteral("0000")) + 6 * z;
        const QRectF box(cell.center().x() - w / 2, cell.top() + 4 * z, w, 10 * z);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(255, 255, 255, 200));
        painter->drawRoundedRect(box, 3, 3);
        painter->setPen(QColor(0, 0, 0, 180));
        painter->drawText(box, Qt::AlignCenter, code);
      }
      if (size > 72) {
        // Leaves room for the padding added next: in a cell 100 wide at zoom 1 the text gets at
        // most 94 and the box at most 100.
        const QString elided = metrics.elidedText(name, Qt::ElideMiddle, static_cast<int>(cell.width() - 6 * z));
        const double w = metrics.horizontalAdvance(elided) + 6 * z;
        const QRectF box(cell.center().x() - w / 2, cell.bottom() - 14 * z, w, 10 * z);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(255, 255, 255, 220));
        painter->drawRoundedRect(box, 3, 3);
        painter->setPen(Qt::black);
        painter->drawText(box, Qt::AlignCenter, elided);
      }
    }
    if (size > 72) {
      painter->setPen(dottedPen());
      // The code box ends 14 * z below the cell's top, so the vertical lines start just beneath
      // it.
      const int top = static_cast<int>(cell.top() + 15 * z);
      const int bottom = static_cast<int>(cell.bottom() - 3 * z);
      painter->drawLine(static_cast<int>(cell.left() + 3 * z), static_cast<int>(record.y),
                        static_cast<int>(cell.right() - 3 * z), static_cast<int>(record.y));
      painter->drawLine(static_cast<int>(record.x), top, static_cast<int>(record.x), bottom);
      const int right = static_cast<int>(record.x + record.advanceX);
      painter->drawLine(right, top, right, bottom);
    }
  } else if (printing) {
    painter->fillRect(cell, QColor(0, 0, 0, 10));
  } else {
    const QPointF centre = cell.center();
    // The radius is half the diagonal, so the shade peaks exactly at the corners: a 60 by 80 cell
    // has radius 50 and stays clear up to 25.
    QRadialGradient vignette(centre, std::hypot(cell.width() / 2, cell.height() / 2));
    vignette.setColorAt(0, Qt::transparent);
    vignette.setColorAt(0.5, Qt::transparent);
    vignette.setColorAt(1, QColor(0, 0, 0, 20));
    painter->fillRect(cell, vignette);
  }
  // The label boxes may have left a translucent white brush set, with which drawRect would fill
  // the whole cell.
  painter->setBrush(Qt::NoBrush);
  painter->setRenderHint(QPainter::Antialiasing, false);
  if (printing) {
    painter->setPen(QColor(0, 0, 0, 7));
  } else {
    QLinearGradient frame(cell.topLeft(), cell.bottomLeft());
    frame.setColorAt(0, QColor(0, 0, 0, 10));
    frame.setColorAt(1, QColor(0, 0, 0, 5));
    painter->setPen(QPen(QBrush(frame), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  }
  painter->drawRect(cell);
  painter->restore();
}
