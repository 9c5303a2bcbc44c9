/*
 * Draws both columns entirely by itself from the text under Qt::UserRole, so background, highlight
 * and text colors are all decided here. The row height it reports is the one SearchResult uses to
 * size the popup.
 */
#include "views/searchresultdelegate.h"

#include <QPainter>

#include "appmodel/uizoom.h"

namespace {

const QColor kHighlight(QStringLiteral("#3573de"));

}  // namespace

void SearchResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const QString text = index.data(Qt::UserRole).toString();
  const bool highlighted = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
  const QRect cell = option.rect;
  // The painter is shared between cells; without save and restore the font and pen set here would
  // carry over to the next one.
  painter->save();
  QFont font = painter->font();
  if (index.column() == 1) {
    font.setPixelSize(int(12 * uiZoom()));
    painter->setFont(font);
    painter->fillRect(cell, highlighted ? kHighlight : QColor(245, 245, 245));
    painter->setPen(highlighted ? Qt::white : Qt::black);
    painter->drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
  } else if (index.column() == 0) {
    font.setPixelSize(int(11 * uiZoom()));
    painter->setFont(font);
    painter->fillRect(cell, highlighted ? kHighlight : QColor(Qt::white));
    painter->setPen(highlighted ? QColor(Qt::white) : QColor(100, 100, 100));
    painter->drawText(cell.adjusted(4, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    QPen line(QColor(192, 192, 192), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    line.setCosmetic(true);
    painter->setPen(line);
    // right() is the last pixel inside the cell, so adding 0.5 centers the line on it: a cell from
    // 0 with width 120 gets x = 119.5.
    const double x = cell.right() + 0.5;
    painter->drawLine(QPointF(x, cell.top()), QPointF(x, cell.bottom()));
  }
  painter->restore();
}

// Only the width comes from the base class; the height is fixed by the zoom, whatever the text or
// font.
QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return QSize(QItemDelegate::sizeHint(option, index).width(), int(20 * uiZoom()));
}
