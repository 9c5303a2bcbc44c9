/*
 * Draws a glyph as the list of parts that KuServer returns for it, and uses the same drawing to
 * turn a glyph into a bitmap. flattenGlyphToImage calls renderGlyphImage, which points a temporary
 * KuDrawer at an off-screen QImage and then hands the pixels, with the matrix back to font units,
 * to a shape. The glyph's layer is changed only once that picture exists, so a failure on the way
 * leaves the glyph alone.
 */
#include "workspace2/kudrawer.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/package.h"
#include "model/shape.h"
#include "model/style.h"
#include "workspace2/kurenderparameters.h"
#include "workspace2/kuserver.h"
#include "workspace2/limits.h"

void KuDrawer::setGlyph(ku::Package* drawnPackage, ku::Glyph* drawnGlyph) {
  package = drawnPackage;
  glyph = drawnGlyph;
}

namespace {

// A part whose own stroke would not show.
bool strokeInvisible(const QPen& pen) {
  return pen == QPen(Qt::NoPen) || pen.style() == Qt::NoPen || pen.color() == QColor(Qt::transparent) ||
         pen.widthF() == 0;
}

}  // namespace

void KuDrawer::drawGlyph() {
  if (!painter || !parameters || !glyph || !package) return;
  QList<KuServerPath> parts;
  KuServer::getPaths(parts, package, glyph, toMatrix(transform));
  painter->save();
  for (const KuServerPath& part : parts) {
    // setTransform replaces the painter's matrix instead of adding to it, so a part's transform
    // has to hold the whole way from glyph to painter.
    painter->setTransform(part.transform);
    painter->setOpacity(part.opacity);
    if (!part.image.isNull()) {
      painter->drawImage(QPointF(0, 0), part.image);
      continue;
    }
    if (parameters->recolour && part.brush.color() == QColor(Qt::black) && strokeInvisible(part.pen)) {
      painter->setPen(parameters->outlinePen);
      painter->setBrush(parameters->fillBrush);
    } else {
      // Qt strokes a zero-width pen as a one-pixel line, so width 0 is turned into no pen at all.
      painter->setPen(part.pen.widthF() != 0 ? part.pen : QPen(Qt::NoPen));
      painter->setBrush(part.brush);
    }
    painter->drawPath(part.path);
  }
  painter->restore();
}

bool renderGlyphImage(ku::Shape& shape, ku::Package* package, ku::Glyph* glyph, double pixelsPerEm) {
  if (!package || !glyph || !package->font || !package->style || !glyph->hasBody(true)) return false;
  KuRenderParameters parameters;
  parameters.setText();
  const double unitsPerEm = package->style->metrics.unitsPerEm;
  const double s = pixelsPerEm / unitsPerEm;
  // A unitsPerEm of 0 makes the quotient infinite or NaN and is caught here.
  if (!std::isfinite(s) || s <= 0.0) return false;
  const ku::Rect box =
      glyph->boundingBox(ku::GlyphSet(&package->font->glyphs), ku::Matrix(s, 0, 0, s, 0, 0), true);
  if (!box.isValid()) return false;
  // The extra pixel covers the fraction that the int cast cuts off: a box 40.5 wide gives 41.5 and
  // so 41 columns.
  const double width = box.x1 - box.x0 + 1.0;
  const double height = box.y1 - box.y0 + 1.0;
  // Beyond the cap the glyph keeps its outlines: one damaged point must not
  // ask for gigabytes.
  if (!(width <= ku::kMaxGlyphImageSide && height <= ku::kMaxGlyphImageSide)) return false;
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
  if (image.isNull()) return false;
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image's pixels are read.
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    KuDrawer drawer;
    drawer.painter = &painter;
    drawer.parameters = &parameters;
    drawer.setGlyph(package, glyph);
    // The box's top-left corner (x0, y1 in scaled units) lands on pixel (0, 0).
    drawer.transform = QTransform(s, 0, 0, -s, -box.x0, box.y1);
    drawer.drawGlyph();
  }
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  const int w = rgba.width();
  const int h = rgba.height();
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
  std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    std::copy_n(rgba.constScanLine(y), rowBytes, pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * y));
  shape.picture.create(w, h, 32);
  shape.picture.setData(pixels.data(), static_cast<std::int32_t>(pixels.size()));
  // The inverse of the drawing transform: picture pixels back to font units.
  shape.matrix = ku::Matrix(1 / s, 0, 0, -1 / s, box.x0 / s, box.y1 / s);
  return true;
}

void flattenGlyphToImage(ku::Package* package, ku::Glyph* glyph, double pixelsPerEm) {
  ku::Shape picture;
  if (!renderGlyphImage(picture, package, glyph, pixelsPerEm)) return;
  ku::KumoData* kumo = glyph->findKumoData();
  if (!kumo) return;
  ku::Layer* body = kumo->findLayer("Body");
  if (!body) return;
  // Rendering reads the glyph as it stands, so the old shapes may go only after the picture is
  // done.
  body->shapes.clear();
  body->shapes.push_back(std::move(picture));
  // The outline changed: cached boxes go, and data of other kinds made from
  // the old outline is stale.
  glyph->dataUpdated(ku::kKumoGlyphData);
}
