/*
 * Paints a layer row in one pass: the model's roles give the colour and the target index, the
 * colour picks the background, and the target supplies both the sample and the name on the label.
 * A selected row uses the selection colour instead of the computed background. The sample size,
 * the label's font and the row height all follow uiZoom(), so they scale together.
 */
#include "effects/filteroverlaydelegate.h"

#include <QPainter>

#include "appmodel/ctargetitem.h"
#include "appmodel/uizoom.h"
#include "effects/filteroverlay.h"

FilterOverlayDelegate::FilterOverlayDelegate(const QList<CTargetItem*>& targets, QObject* parent)
    : QItemDelegate(parent), targets_(targets) {}

QColor FilterOverlayDelegate::background(const QColor& layerColor) {
  // The weights add up to 32, so white gives 255. Yellow (255, 255, 0) gives 6885 / 32 = 215 and
  // stays on white; (240, 240, 240) gives 240 and gets the grey.
  const int grey = (11 * layerColor.red() + 16 * layerColor.green() + 5 * layerColor.blue()) / 32;
  return grey < 231 ? QColor(Qt::white) : QColor(128, 128, 128);
}

void FilterOverlayDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  painter->save();
  QFont font = painter->font();
  font.setPixelSize(std::max(1, static_cast<int>(9 * uiZoom())));
  const QColor colour = index.data(FilterOverlay::LayerColorRole).value<QColor>();
  const int row = index.data(FilterOverlay::LayerFontRole).toInt();
  // The role holds an index into targets_, not the row's position; an index out of range leaves
  // only the background and the separator line.
  CTargetItem* target = row >= 0 && row < targets_.size() ? targets_[row] : nullptr;
  const QRect r = option.rect;
  painter->fillRect(r, (option.state & QStyle::State_Selected) ? QColor(165, 206, 255) : background(colour));
  painter->setClipRect(r);
  painter->translate(r.topLeft());
  painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  if (target) {
    // An unknown colour paints as black, as the build treats it.
    CTargetItem::paintSample(target, painter, QStringLiteral("AaGg123"), colour.isValid() ? colour : Qt::black,
                             static_cast<int>(32 * uiZoom()));
    const QString name = target->fullName;
    const QRect text = QFontMetrics(font).boundingRect(name);
    const int w = text.width(), h = text.height();
    // The label ends 4 pixels before the right edge: in a row 300 wide, a name 80 wide starts the
    // label at 204 and makes it 92 wide, up to 296.
    const QRectF label(r.width() - w - 16, (r.height() - h - 8) / 2, w + 12, h + 8);
    painter->setPen(QPen(QColor(255, 255, 255, 140), 2.5));
    painter->setBrush(QColor(160, 160, 164));
    painter->drawRoundedRect(label, 5, 5);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(label, Qt::AlignCenter, name);
  }
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(QColor(240, 240, 240));
  painter->drawLine(0, r.height() - 1, r.width(), r.height() - 1);
  painter->restore();
}

QSize FilterOverlayDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return QSize(QItemDelegate::sizeHint(option, index).width(), static_cast<int>(48 * uiZoom()));
}
