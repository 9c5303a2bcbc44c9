/*
 * Paints a pill-shaped frame whose outline depends on one flag, which setFocused() changes and
 * paintEvent() reads.
 */
#include "appwidgets/ysearchframe.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

YSearchFrame::YSearchFrame(QWidget* parent) : QWidget(parent) {}

void YSearchFrame::setFocused(bool focused) {
  // A repeated state schedules no repaint.
  if (focused_ == focused) return;
  focused_ = focused;
  update();
}

void YSearchFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The inset is half the widest glow pen (5), so the glow just reaches the widget's edge
  // unclipped. A height of 30 gives a shape 25 high with a radius of 12.5.
  QRectF r(2.5, 2.5, width() - 5, height() - 5);
  double radius = r.height() / 2;

  QLinearGradient fill(r.topLeft(), r.bottomLeft());
  fill.setColorAt(0, QColor(0xe1, 0xe1, 0xe1));
  fill.setColorAt(0.25, QColor(0xf8, 0xf8, 0xf8));
  fill.setColorAt(1, Qt::white);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(r, radius, radius);

  painter.setBrush(Qt::NoBrush);
  if (focused_) {
    // A glow: wide and faint, then narrower and stronger.
    const struct {
      int alpha;
      double width;
    } glow[] = {{64, 5}, {128, 3}, {255, 1}};
    // The strokes share one path, so the opaque narrow one must come last to stay on top.
    for (const auto& g : glow) {
      painter.setPen(QPen(QColor(101, 153, 202, g.alpha), g.width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
      painter.drawRoundedRect(r, radius, radius);
    }
  } else {
    QLinearGradient outline(r.topLeft(), r.bottomLeft());
    outline.setColorAt(0, QColor(0x8c, 0x8c, 0x8c));
    outline.setColorAt(1, QColor(0xa5, 0xa5, 0xa5));
    painter.setPen(QPen(QBrush(outline), 1));
    painter.drawRoundedRect(r, radius, radius);
  }
}
