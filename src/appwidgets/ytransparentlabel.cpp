/*
 * Emits global positions without calling the base handlers; the events stay accepted, so they do
 * not travel on to the parent widget.
 */
#include "appwidgets/ytransparentlabel.h"

#include <QMouseEvent>

YTransparentLabel::YTransparentLabel(QWidget* parent) : QFrame(parent) {}

void YTransparentLabel::mousePressEvent(QMouseEvent* event) { emit mPress(event->globalPosition().toPoint()); }

void YTransparentLabel::mouseMoveEvent(QMouseEvent* event) { emit mMove(event->globalPosition().toPoint()); }

void YTransparentLabel::mouseReleaseEvent(QMouseEvent* event) { emit mRelease(event->globalPosition().toPoint()); }
