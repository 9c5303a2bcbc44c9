/*
 * Fills in the pen, brush and switches used to draw glyphs; the text preset runs the base one,
 * then overrides it.
 */
#include "workspace2/kurenderparameters.h"

void KuRenderParameters::setDefaults() {
  outlinePen = QPen(QBrush(Qt::gray), 0, Qt::SolidLine);
  outlinePen.setCosmetic(true);
  fillBrush = QBrush(Qt::black, Qt::SolidPattern);
}

void KuRenderParameters::setText() {
  setDefaults();
  outlinePen = QPen(Qt::NoPen);
  fillBrush = QBrush(Qt::black, Qt::SolidPattern);
  showNodes = false;
  vectorOnly = false;
}
