/*
 * Lets the list handle a drop itself before announcing that the order changed.
 */
#include "effects/filteroverlaylist.h"

#include <QDropEvent>

FilterOverlayList::FilterOverlayList(QWidget* parent) : QListWidget(parent) {}

void FilterOverlayList::dropEvent(QDropEvent* event) {
  QListWidget::dropEvent(event);
  emit itemOrderingChanged();
}
