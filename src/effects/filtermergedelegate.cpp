/*
 * Draws a row by hand from the roles that FilterMerge stored in its list item. The font is found
 * through FontRole and not through the row number, since the two differ once rows have been
 * dragged.
 */
#include "effects/filtermergedelegate.h"

#include <QPainter>

#include "appmodel/ctargetitem.h"
#include "appmodel/uizoom.h"
#include "effects/filtermerge.h"

FilterMergeDelegate::FilterMergeDelegate(const FilterMerge* dialog, QObject* parent)
    : QItemDelegate(parent), dialog_(dialog) {}

void FilterMergeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  painter->save();
  QFont font = painter->font();
  // QFont needs a pixel size above 0, and a zoom below about 0.11 would cut 9 * zoom down to 0.
  font.setPixelSize(std::max(1, static_cast<int>(9 * uiZoom())));
  const bool selected = option.state & QStyle::State_Selected;
  // The build takes its hues through rowHue as well, so a row and its glyphs share one hue.
  const QColor colour = selected ? QColor(165, 206, 255)
                                 : QColor::fromHsv(FilterMerge::rowHue(index.data(FilterMerge::HueRole)), 255, 245, 255);
  const QList<CTargetItem*> targets = dialog_ ? dialog_->items() : QList<CTargetItem*>();
  const int row = index.data(FilterMerge::FontRole).toInt();
  CTargetItem* target = row >= 0 && row < targets.size() ? targets[row] : nullptr;
  const QRect r = option.rect;
  painter->fillRect(r, colour);
  // The clip is set before translate because r is in the list's coordinates; afterwards the same
  // numbers would name another area.
  painter->setClipRect(r);
  painter->translate(r.topLeft());
  painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const QColor ink = selected ? QColor(Qt::white) : QColor(Qt::black);
  if (target) {
    CTargetItem::paintSample(target, painter, QStringLiteral("AaGg123"), ink, static_cast<int>(32 * uiZoom()));
    const QString name = target->fullName;
    const QRect text = QFontMetrics(font).boundingRect(name);
    const int w = text.width(), h = text.height();
    // The label sits at the right, a little above the middle. In a row of 300 by 60 with a text of
    // 80 by 12 it starts at x 204 and y 14 and measures 92 by 20, which leaves 4 pixels to the
    // right edge.
    const QRectF label(r.width() - w - 16, (r.height() - h - 20) / 2, w + 12, h + 8);
    painter->setPen(QPen(QColor(255, 255, 255, 140), 2.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(QColor(160, 160, 164));
    painter->drawRoundedRect(label, 5, 5);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(label, Qt::AlignCenter, name);
  }
  painter->setFont(font);
  painter->setPen(selected ? QColor(Qt::white) : QColor(160, 160, 164));
  // A row without a stored count prints 0, which is what toInt gives for a missing value.
  painter->drawText(QPoint(6, r.height() - 6),
                    tr("Glyph count: %1").arg(index.data(FilterMerge::GlyphCountRole).toInt()));
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(QColor(240, 240, 240));
  painter->drawLine(0, r.height() - 1, r.width(), r.height() - 1);
  painter->restore();
}

QSize FilterMergeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return QSize(QItemDelegate::sizeHint(option, index).width(), static_cast<int>(60 * uiZoom()));
}
