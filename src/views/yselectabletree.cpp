#include "views/yselectabletree.h"

#include <QKeyEvent>
#include <QMouseEvent>

YSelectableTree::YSelectableTree(QWidget* parent) : QTreeWidget(parent) {}

void YSelectableTree::emitCurrent() {
  if (QTreeWidgetItem* item = currentItem()) emit itemSelected(indexOfTopLevelItem(item));
}

void YSelectableTree::keyPressEvent(QKeyEvent* event) {
  QTreeWidget::keyPressEvent(event);
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) emitCurrent();
}

void YSelectableTree::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  // A press on a row dragged off the list is no choice.
  if (rect().contains(event->position().toPoint())) emitCurrent();
}
