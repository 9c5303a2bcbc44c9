#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// A strip of hues and lightnesses from which a colour is taken by pressing
// and dragging: the hues fill the left nine tenths (white at the top, full
// colour in the middle, black at the bottom), then a grey ramp, then a
// white-over-black column. Reports while dragging and once on release.
class YColorBar : public QWidget {
  Q_OBJECT

 public:
  explicit YColorBar(QWidget* parent = nullptr);

  QColor frameColor() const { return frameColor_; }
  // The strip picture of a W × H strip (a null image for an empty size).
  static QImage buildImage(int width, int height);

 public slots:
  void setFrameColor(QColor color);

 signals:
  // While the button is held and the pointer moves.
  void colorChanged(QColor color);
  // On release.
  void colorSet(QColor color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The picture at the widget's size, rebuilt when the size changed.
  const QImage& picture();
  // The opaque colour under the position, clamped into the strip.
  QColor colorAt(const QPoint& position);

  QImage image_;
  bool pressed_ = false;
  QColor frameColor_ = Qt::transparent;
};
