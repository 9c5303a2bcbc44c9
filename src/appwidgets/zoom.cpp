#include "appwidgets/zoom.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QFormLayout>
#include <QLayout>
#include <QWidget>

#include <cmath>

#include "appmodel/uizoom.h"

namespace {

// Halves away from zero, so that 22.5 becomes 23 and -22.5 becomes -23.
int scaled(int value, double factor) {
  double v = value * factor;
  return static_cast<int>(v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

// Sizes beyond this are Qt's "unlimited" (16777215) or near it and stay.
constexpr int kLargestScaled = 9999;

QSize scaledLimit(QSize size, double factor) {
  int w = size.width() > kLargestScaled ? size.width() : scaled(size.width(), factor);
  int h = size.height() > kLargestScaled ? size.height() : scaled(size.height(), factor);
  return QSize(w, h);
}

QList<QWidget*> childWidgets(QWidget* widget) {
  QList<QWidget*> widgets;
  for (QObject* child : widget->children())
    if (child->isWidgetType()) widgets.append(static_cast<QWidget*>(child));
  return widgets;
}

void scaleLayout(QLayout* layout, double factor) {
  QMargins m = layout->contentsMargins();
  layout->setContentsMargins(scaled(m.left(), factor), scaled(m.top(), factor), scaled(m.right(), factor),
                             scaled(m.bottom(), factor));
  if (auto* form = qobject_cast<QFormLayout*>(layout)) {
    // A form layout's spacing() is -1 whenever its two spacings differ.
    if (form->horizontalSpacing() > 0) form->setHorizontalSpacing(scaled(form->horizontalSpacing(), factor));
    if (form->verticalSpacing() > 0) form->setVerticalSpacing(scaled(form->verticalSpacing(), factor));
  } else if (layout->spacing() > 0) {
    layout->setSpacing(scaled(layout->spacing(), factor));
  }
}

}  // namespace

void zoomWidgetTree(QWidget* widget) {
  double zoom = uiZoom();
  if (zoom == 1.0) return;
  scaleWidgetFonts(widget, zoom);
  scaleWidgetSizes(widget, zoom);
}

void scaleWidgetFonts(QWidget* widget, double factor) {
  if (!widget) return;
  // Children first: each inherited font is made explicit at its scaled size
  // before the parent's font changes, so nothing is scaled twice.
  for (QWidget* child : childWidgets(widget)) scaleWidgetFonts(child, factor);
  QFont font = widget->font();
  if (font.pixelSize() > 0) {
    font.setPixelSize(static_cast<int>(font.pixelSize() * factor));
  } else if (font.pointSizeF() > 0) {
    // The fractional size is kept: the forms' sizes are fractional already
    // (formPoints), and rounding them first would scale 9.75 pt as 10 pt.
    font.setPointSizeF(font.pointSizeF() * factor);
  }
  widget->setFont(font);
}

void scaleWidgetSizes(QWidget* widget, double factor) {
  if (!widget || factor == 1.0) return;
  for (QWidget* child : childWidgets(widget)) scaleWidgetSizes(child, factor);

  widget->setMinimumSize(scaledLimit(widget->minimumSize(), factor));
  widget->setMaximumSize(scaledLimit(widget->maximumSize(), factor));

  QRect g = widget->geometry();
  QRect zoomed(scaled(g.x(), factor), scaled(g.y(), factor), scaled(g.width(), factor),
               scaled(g.height(), factor));
  Qt::WindowType type = widget->windowType();
  if (type == Qt::Dialog || type == Qt::Tool)
    widget->resize(zoomed.size());  // a dialog stays where it was placed
  else
    widget->setGeometry(zoomed);

  QLayout* layout = widget->layout();
  if (layout && !layout->property(kZoomAppliedProperty).toBool()) scaleLayout(layout, factor);

  QVariant icon = widget->property("iconSize");
  if (icon.isValid() && icon.canConvert<QSize>()) {
    QSize size = icon.toSize();
    if (size.width() >= 0 && size.height() >= 0) {
      QSize zoomedIcon(scaled(size.width(), factor), scaled(size.height(), factor));
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setIconSize(zoomedIcon);
      widget->setProperty("iconSize", zoomedIcon);
    }
  }
}

double formPoints(double points) { return points * 72.0 / 96.0; }

namespace {

// A form font's size cannot be told from an inherited one by the font alone
// (its resolve mask carries the inherited attributes too), so the rule
// compares with the parent's size before conversion: a different size was
// set by the form and is converted; an equal one follows the parent.
void convertFormFont(QWidget* widget, double originalParent, double convertedParent,
                     const QHash<QWidget*, double>& original) {
  double own = original.value(widget);
  double converted = own;
  if (widget->testAttribute(Qt::WA_SetFont) && widget->font().pixelSize() <= 0 && own > 0) {
    converted = qFuzzyCompare(own, originalParent) ? convertedParent : formPoints(own);
    if (!qFuzzyCompare(converted, own)) {
      QFont font = widget->font();
      font.setPointSizeF(converted);
      widget->setFont(font);
    }
  } else if (!widget->testAttribute(Qt::WA_SetFont)) {
    converted = convertedParent;  // inherits
  }
  for (QWidget* child : childWidgets(widget)) convertFormFont(child, own, converted, original);
}

}  // namespace

void convertFormFonts(QWidget* widget) {
  if (!widget) return;
  QHash<QWidget*, double> original;
  original.insert(widget, widget->font().pointSizeF());
  for (QWidget* w : widget->findChildren<QWidget*>()) original.insert(w, w->font().pointSizeF());
  QWidget* parent = widget->parentWidget();
  // A window does not inherit its parent's font.
  double base = parent && !widget->isWindow() ? parent->font().pointSizeF()
                                              : QApplication::font(widget).pointSizeF();
  convertFormFont(widget, base, base, original);
}
