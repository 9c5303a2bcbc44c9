/*
 * Paints one glyph scaled to the widget's width, flipping y-up font units into y-down pixels, and
 * turns a mouse release into clicked(). Nothing is drawn until the glyph, the package and the
 * package's style are present.
 */
#include "effects/glyphpreviewwidget.h"

#include <QPainter>

#include <cmath>

#include "model/glyph.h"
#include "model/package.h"
#include "workspace2/kudrawer.h"
#include "workspace2/kurenderparameters.h"

GlyphPreviewWidget::GlyphPreviewWidget(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

void GlyphPreviewWidget::paintEvent(QPaintEvent*) {
  if (!glyph || !package || !package->style) return;
  const double unitsPerEm = package->style->metrics.unitsPerEm;
  if (!std::isfinite(unitsPerEm) || unitsPerEm <= 0) return;
  const double w = width();
  // At width 200 with 1000 units per em, s is 0.15, so an advance of 600 takes 90 pixels and dx
  // becomes 55.
  const double s = 0.75 * w / unitsPerEm;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  KuRenderParameters parameters;
  parameters.setText();
  KuDrawer drawer;
  drawer.painter = &painter;
  drawer.parameters = &parameters;
  drawer.setGlyph(const_cast<ku::Package*>(package), glyph);
  const auto& metrics = package->style->metrics;
  const double dx = (w - glyph->advance.x * s) / 2;
  const double dy = (metrics.ascender + metrics.lineGap / 2) * s;
  drawer.transform = QTransform(s, 0, 0, -s, dx, dy);
  drawer.drawGlyph();
}

void GlyphPreviewWidget::mouseReleaseEvent(QMouseEvent*) { emit clicked(); }
