#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// A strip showing one colour from transparent (left) to opaque (right) over
// a checkerboard, from which an opacity is taken by pressing and dragging; a
// red marker shows the current opacity. Setting colour or opacity emits
// nothing, so a dialog that loads its values never hears its own echo.
class YOpacityBar : public QWidget {
  Q_OBJECT

 public:
  explicit YOpacityBar(QWidget* parent = nullptr);

  double opacity() const { return opacity_; }
  QColor color() const { return color_; }
  QColor frameColor() const { return frameColor_; }
  // The strip picture of a W × H strip in the colour.
  static QImage buildImage(int width, int height, const QColor& color);
  // The column of the marker for the opacity in a strip W wide.
  static int markerColumn(int width, double opacity);

 public slots:
  void setColor(QColor c);
  void setOpacity(double o);
  void setFrameColor(QColor color);

 signals:
  // While the button is held and the pointer moves.
  void opacityChanged(double opacity);
  // On release.
  void opacitySet(double opacity);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double opacityAt(const QPoint& position) const;

  double opacity_ = 1.0;
  QColor color_;
  QImage image_;
  QColor frameColor_ = Qt::transparent;
  bool pressed_ = false;
};
