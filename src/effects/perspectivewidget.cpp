/*
 * Edits a perspective transform by dragging box corners or moving a slider, and paints the source
 * and result glyphs under it. box_ stays in font units, current_ maps it to corners_, and
 * viewTransform() carries both into pixels for painting and hit tests. saved_ is the base from
 * which the slider tilts; a corner drag and a slider release both move it up to current_. Both
 * kinds of edit end in transformChanged(), while setTransform() alone is silent.
 */
#include "effects/perspectivewidget.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QSlider>

#include "effectcore/perspective.h"
#include "model/glyph.h"
#include "model/style.h"
#include "workspace2/kudrawer.h"
#include "workspace2/kurenderparameters.h"

namespace {

// In pixels, and wider than the painted radius of 3, so a near miss still catches the corner.
constexpr double kHandleReach = 5;

// The sign tells on which side of d the vector e lies; 0 means they are parallel.
double cross(const QPointF& d, const QPointF& e) { return d.x() * e.y() - d.y() * e.x(); }

}  // namespace

// corners_ stays empty until setTransform() runs, so mouseMoveEvent checks for four points before
// indexing.
PerspectiveWidget::PerspectiveWidget(QWidget* parent) : QWidget(parent), box_(4, QPointF(0, 0)) {
  wheel_ = new QSlider(Qt::Vertical, this);
  wheel_->setRange(-80, 80);
  wheel_->setStyleSheet(QStringLiteral(
      "QSlider::groove{position: absolute;border: none;background-image: "
      "url(:/images/resources/wheel_tick.png);width: 4px;}QSlider::handle{border: 1px solid gray;border-radius: "
      "6px;background: lightgray;height: 10px;margin-left: -4px;margin-right: -4px;}"));
  connect(wheel_, &QSlider::valueChanged, this, &PerspectiveWidget::changedSliderV);
  connect(wheel_, &QSlider::sliderPressed, this, &PerspectiveWidget::pressedSliderV);
  connect(wheel_, &QSlider::sliderReleased, this, &PerspectiveWidget::releasedSliderV);
  placeWheel();
}

bool PerspectiveWidget::ready() const { return source_ && package_.style && package_.font; }

// The package is copied but the glyphs are kept as bare pointers, so they must outlive their use
// here or be replaced by another call.
void PerspectiveWidget::setGlyphs(const ku::Package* package, ku::Glyph* source, ku::Glyph* result) {
  package_ = package ? *package : ku::Package();
  source_ = source;
  result_ = result;
  if (ready())
    box_ = effects::perspectiveBox(source_->advance.x, package_.style->metrics.unitsPerEm);
  // Maps the new box through the unchanged transform; otherwise corners_ would still belong to the
  // previous glyph.
  setTransform(current_);
}

void PerspectiveWidget::setTransform(const QTransform& transform) {
  current_ = transform;
  corners_ = current_.map(QPolygonF(box_));
  update();
}

QTransform PerspectiveWidget::viewTransform() const {
  if (!ready()) return QTransform();
  const ku::Style::Metrics& m = package_.style->metrics;
  const double a = m.ascender, d = m.descender, l = m.lineGap;
  const double span = a - d + l;
  // Also catches NaN metrics, and keeps the division below from a zero span.
  if (!(span > 0)) return QTransform();
  const double k = 0.67 * height() / span;
  const double w = source_->advance.x;
  // The line's height fills 67% of the widget and is centred. With height 300, ascender 800,
  // descender -200 and no gap, k is 0.201 and the baseline lands at y = 49.5 + 160.8 = 210.3.
  return QTransform(k, 0, 0, -k, (width() - w * k) / 2, (height() - span * k) / 2 + (l / 2 + a) * k);
}

QVector<QPointF> PerspectiveWidget::handles() const { return viewTransform().map(QPolygonF(corners_)); }

void PerspectiveWidget::placeWheel() {
  const int h3 = height() / 3;
  wheel_->setGeometry(width() - 41, h3, 20, h3);
}

void PerspectiveWidget::resizeEvent(QResizeEvent*) { placeWheel(); }

void PerspectiveWidget::changedSliderV(int value) {
  // Without a font there is no box to tilt about: nothing changes.
  if (!live_ || !ready()) return;
  // Tilts from saved_, not current_, so steps do not add up: moving through 10 to 20 gives the
  // tilt for 20, not 30.
  current_ = effects::tiltTransform(saved_, QPolygonF(box_), package_.style->metrics.unitsPerEm, value);
  setTransform(current_);
  emit transformChanged();
}

void PerspectiveWidget::pressedSliderV() {}

void PerspectiveWidget::releasedSliderV() {
  // setValue(0) calls changedSliderV at once; with live_ still true it would recompute current_
  // for value 0 and lose the tilt just made.
  live_ = false;
  wheel_->setValue(0);
  live_ = true;
  saved_ = current_;
}

void PerspectiveWidget::mousePressEvent(QMouseEvent* event) {
  if (!ready()) return;
  const QVector<QPointF> points = handles();
  // No early exit: where handles overlap, the highest index wins.
  for (int i = 0; i < points.size(); ++i)
    if (QLineF(event->position(), points[i]).length() <= kHandleReach) dragged_ = i;
  if (dragged_ >= 0) grabMouse();
}

void PerspectiveWidget::mouseMoveEvent(QMouseEvent* event) {
  if (dragged_ < 0 || !ready() || corners_.size() != 4) return;
  bool invertible = false;
  const QTransform inverse = viewTransform().inverted(&invertible);
  if (!invertible) return;
  const QPointF p = inverse.map(event->position());
  const int c = dragged_, prev = (c + 3) % 4, next = (c + 1) % 4, opp = (c + 2) % 4;
  // Inside the triangle of the other corners, or beyond either edge through
  // the opposite corner, the box would fold.
  QPolygonF triangle;
  triangle << corners_[prev] << corners_[next] << corners_[opp];
  if (triangle.containsPoint(p, Qt::OddEvenFill)) return;
  const double k1 = cross(corners_[prev] - corners_[opp], p - corners_[opp]);
  const double k2 = cross(corners_[next] - corners_[opp], p - corners_[opp]);
  // The signs differ while p lies between the two edges. With the opposite corner at (0,0) and
  // neighbours (1,0) and (0,1), p = (1,1) gives 1 and -1 and passes; p = (1,-0.5) gives -0.5 and
  // -1 and is refused.
  if (k1 * k2 > 0) return;
  corners_[c] = p;
  QTransform t;
  if (effects::cornersTransform(QPolygonF(box_), QPolygonF(corners_), t)) {
    // saved_ follows the drag so that the next tilt starts from the dragged shape.
    current_ = saved_ = t;
    emit transformChanged();
  }
  update();
}

void PerspectiveWidget::mouseReleaseEvent(QMouseEvent*) {
  if (dragged_ >= 0) releaseMouse();
  dragged_ = -1;
}

void PerspectiveWidget::paintEvent(QPaintEvent*) {
  if (!ready()) return;
  QPainter painter(this);
  painter.fillRect(rect(), QColor(255, 255, 255, 80));
  painter.setRenderHint(QPainter::Antialiasing);
  const QTransform view = viewTransform();
  const QVector<QPointF> points = view.map(QPolygonF(corners_));

  QPen dashed(QColor(Qt::gray), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
  painter.setPen(dashed);
  painter.setBrush(Qt::white);
  painter.drawPolygon(QPolygonF(points));
  painter.setPen(Qt::darkGray);
  painter.setBrush(Qt::lightGray);
  for (const QPointF& point : points) painter.drawEllipse(point, 3, 3);

  KuRenderParameters parameters;
  parameters.setText();
  parameters.recolour = true;
  parameters.outlinePen = QPen(Qt::NoPen);
  KuDrawer drawer;
  drawer.painter = &painter;
  drawer.parameters = &parameters;
  drawer.transform = view;
  // The drawer holds a pointer to parameters, so changing the brush between draws is enough; the
  // source goes first to leave the result on top.
  parameters.fillBrush = QBrush(QColor(0, 0, 0, 100));
  drawer.setGlyph(&package_, source_);
  drawer.drawGlyph();
  if (result_) {
    parameters.fillBrush = QBrush(Qt::black);
    drawer.setGlyph(&package_, result_);
    drawer.drawGlyph();
  }
}
