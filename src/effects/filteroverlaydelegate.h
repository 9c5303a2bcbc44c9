#pragma once

#include <QItemDelegate>
#include <QList>

class CTargetItem;

// Paints one layer row of the overlay dialog: the row's font showing
// "AaGg123" in the layer colour, and the font's full name on a grey label.
// It reads the targets of its own dialog, given at construction.
class FilterOverlayDelegate : public QItemDelegate {
  Q_OBJECT

 public:
  FilterOverlayDelegate(const QList<CTargetItem*>& targets, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The row's background for a layer colour: white unless the colour is so
  // light that it would vanish, then mid grey.
  static QColor background(const QColor& layerColor);

 private:
  QList<CTargetItem*> targets_;
};
