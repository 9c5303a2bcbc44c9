#pragma once

#include <QItemDelegate>

class FilterMerge;

// Paints one font row of the merge dialog: the row filled in its hue (light
// blue when selected), "AaGg123" in the row's font, the font's full name on
// a grey label and its glyph count. It reads the fonts of its own dialog,
// given at construction.
class FilterMergeDelegate : public QItemDelegate {
  Q_OBJECT

 public:
  FilterMergeDelegate(const FilterMerge* dialog, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const FilterMerge* dialog_;
};
