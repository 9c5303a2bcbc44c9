#pragma once

#include <QItemDelegate>

// Paints the rows of the search popup: the category column (right-aligned,
// gray, with a separator line) and the title column; a hovered or selected
// row turns blue with white text.
class SearchResultDelegate : public QItemDelegate {
  Q_OBJECT

 public:
  explicit SearchResultDelegate(QObject* parent = nullptr) : QItemDelegate(parent) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
