#pragma once

#include <QPointF>
#include <QTransform>
#include <QVector>
#include <QWidget>

#include "model/package.h"

class QSlider;

namespace ku {
class Glyph;
}

// Where the perspective is shaped: a box around the glyph "m" whose four
// corners are dragged (refused when the box would fold), and a wheel at the
// right that tilts the glyphs about a horizontal axis and springs back to 0
// when released. Shows the source glyph faint and the result black.
class PerspectiveWidget : public QWidget {
  Q_OBJECT

 public:
  explicit PerspectiveWidget(QWidget* parent = nullptr);

  // What the widget shows; resets the box to the source glyph and keeps the
  // transform. Null for any leaves the widget blank.
  void setGlyphs(const ku::Package* package, ku::Glyph* source, ku::Glyph* result);
  void setTransform(const QTransform& transform);
  const QTransform& transform() const { return current_; }
  const QVector<QPointF>& box() const { return box_; }
  const QVector<QPointF>& corners() const { return corners_; }
  // The corners in widget pixels, as last painted.
  QVector<QPointF> handles() const;
  QSlider* wheel() const { return wheel_; }

 signals:
  // After every change of the transform by a drag or the wheel.
  void transformChanged();

 public slots:
  void changedSliderV(int value);
  void pressedSliderV();
  void releasedSliderV();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Font units to widget pixels for the current size.
  QTransform viewTransform() const;
  void placeWheel();
  bool ready() const;

  ku::Glyph* source_ = nullptr;
  ku::Glyph* result_ = nullptr;
  ku::Package package_;
  int dragged_ = -1;
  QSlider* wheel_ = nullptr;
  QVector<QPointF> box_;
  QVector<QPointF> corners_;
  QTransform current_;
  QTransform saved_;
  bool live_ = true;
};
