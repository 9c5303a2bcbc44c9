#include "appwidgets/yelidedlabel.h"

#include <QPainter>
#include <QStyle>

YElidedLabel::YElidedLabel(QWidget* parent) : QLabel(parent) {}

QString YElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void YElidedLabel::paintEvent(QPaintEvent* event) {
  if (fontMetrics().horizontalAdvance(text()) <= contentsRect().width()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  // As the label draws its text: the colour its style sheet gives comes
  // through the palette.
  style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), shownText(), foregroundRole());
}
