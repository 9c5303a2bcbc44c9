/*
 * Adds signals for the Down key and for focus changes to a line edit.
 */
#include "appwidgets/ylineeditarrowdown.h"

#include <QKeyEvent>

YLineEditArrowDown::YLineEditArrowDown(QWidget* parent) : QLineEdit(parent) {}

void YLineEditArrowDown::keyPressEvent(QKeyEvent* event) {
  // The signal follows the base handler, so slots see the edit's state after the key.
  int key = event->key();
  QLineEdit::keyPressEvent(event);
  if (key == Qt::Key_Down) emit arrowDown();
}

void YLineEditArrowDown::focusInEvent(QFocusEvent* event) {
  repaint();
  emit gotFocus(true);
  QLineEdit::focusInEvent(event);
}

void YLineEditArrowDown::focusOutEvent(QFocusEvent* event) {
  repaint();
  emit gotFocus(false);
  QLineEdit::focusOutEvent(event);
}
