/*
 * Turns each glyph of a font into a blurred version by drawing it as pixels, blurring those and
 * tracing the result back into outlines. applyBlurEffect checks its arguments, prepares the source
 * and runs blurGlyph for the glyphs on several threads, then collects the results in source order.
 * blurGlyph chains rasterizeGlyph, the blur and traceGlyphImage. The matrix filled in by the first
 * is what the last inverts to return to font units, so the image must keep its size and origin in
 * between.
 */
#include "effectcore/blureffect.h"

#include <QColor>
#include <QList>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effectcore/imageblur.h"
#include "effectcore/naming.h"
#include "model/bitmap.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/package.h"
#include "model/shape.h"
#include "model/style.h"
#include "model/workers.h"
#include "outline/tracer.h"
#include "workspace2/kuserver.h"
#include "workspace2/limits.h"

namespace effects {

// Works in two passes: the parts are collected at the final scale but without offset, their joint
// box gives the image size and shift, and then they are painted. At 150 pixels per em and 1000
// units per em the scale is 0.15, so 700 units take 105 pixels.
QImage rasterizeGlyph(const ku::Package& package, const ku::Glyph* glyph, ku::Matrix& m, int ppem, int margin,
                      const QColor* colour, bool* tooLarge) {
  if (tooLarge) *tooLarge = false;
  if (!glyph || !glyph->hasBody(true) || !package.style || !package.font) return {};
  const double upm = package.style->metrics.unitsPerEm;
  if (!std::isfinite(upm) || upm <= 0) return {};
  const double s = ppem / upm;
  m = ku::Matrix(s, 0, 0, s, 0, 0);
  // The parts are collected first and their box taken from them: the
  // glyph's cached box would be written from several threads at once.
  // Collecting only reads the package (its glyph maps are built already).
  QList<KuServerPath> parts;
  KuServer::getPaths(parts, const_cast<ku::Package*>(&package), const_cast<ku::Glyph*>(glyph), m);
  // The first drawable part starts the box. Starting from zeros would stretch it to the origin for
  // a glyph lying away from it.
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const KuServerPath& part : parts) {
    if (part.image.isNull() && part.path.isEmpty()) continue;
    const QRectF r = part.image.isNull() ? part.transform.map(part.path).boundingRect()
                                         : part.transform.mapRect(QRectF(part.image.rect()));
    x0 = any ? std::min(x0, r.left()) : r.left();
    y0 = any ? std::min(y0, r.top()) : r.top();
    x1 = any ? std::max(x1, r.right()) : r.right();
    y1 = any ? std::max(y1, r.bottom()) : r.bottom();
    any = true;
  }
  if (!any || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return {};
  const QRectF box(QPointF(x0, y0), QPointF(x1, y1));
  // The 2 spare pixels cover the fraction kept by flooring the left edge and the one cut by the
  // cast to int. A box from 3.7 to 64.1 with margin 40 gives 142 pixels and ends at 101.1, still
  // 40 clear.
  const double width = box.width() + 2 + 2.0 * margin;
  const double height = box.height() + 2 + 2.0 * margin;
  if (width > ku::kMaxGlyphImageSide || height > ku::kMaxGlyphImageSide || std::fabs(box.left()) > 1e7 ||
      std::fabs(box.top()) > 1e7) {
    if (tooLarge) *tooLarge = true;
    return {};
  }
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
  if (image.isNull()) {
    if (tooLarge) *tooLarge = true;
    return {};
  }
  // A new QImage holds uninitialized memory, and stray alpha would be traced as ink.
  image.fill(Qt::transparent);
  // The offset is a whole number of pixels: a left edge at 3.7 gets 40 - 3 = 37 and lands at 40.7.
  // From here m is the complete map.
  m.e = margin - std::floor(box.left());
  m.f = margin - std::floor(box.top());
  const QTransform shift = QTransform::fromTranslate(m.e, m.f);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  for (const KuServerPath& part : parts) {
    // The parts were collected before the offset was known, so it is applied after each part's own
    // transform.
    painter.setTransform(part.transform * shift);
    painter.setOpacity(part.opacity);
    if (!part.image.isNull()) {
      painter.drawImage(QPointF(0, 0), part.image);
      continue;
    }
    if (colour && part.pen.widthF() != 0 && part.pen.style() != Qt::NoPen)
      painter.setPen(part.pen);
    else
      painter.setPen(Qt::NoPen);
    painter.setBrush(colour ? QBrush(*colour, Qt::SolidPattern) : part.brush);
    painter.drawPath(part.path);
  }
  painter.end();
  return image;
}

// The caller owns the new glyph. Components are not carried over, since the traced outline already
// contains whatever was drawn from them.
ku::Glyph* traceGlyphImage(const ku::Glyph* glyph, QImage& image, int threshold, const ku::Matrix& m,
                           bool* refused) {
  if (refused) *refused = false;
  if (!glyph) return nullptr;
  auto* traced = new ku::Glyph;
  traced->name = glyph->name;
  traced->unicodes = glyph->unicodes;
  traced->advance = glyph->advance;
  // A zero scale has no inverse, and a null image has nothing to trace; both give a glyph without
  // outline and are not reported as refused here.
  if (image.isNull() || m.a == 0 || m.d == 0) return traced;
  if (image.format() != QImage::Format_RGBA8888) image = image.convertToFormat(QImage::Format_RGBA8888);
  // Kept pixels become opaque black: the tracer wants dark ink, and a light
  // shape must not vanish.
  const int width = image.width();
  const int height = image.height();
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // bytes and out are the same pixel, so ink is decided before the overwrite. Byte 3 is alpha
      // in RGBA8888 on every platform. At threshold 128, an alpha of 127 is cleared and 128
      // becomes opaque black.
      const auto* bytes = reinterpret_cast<const uchar*>(row + x);
      const std::uint32_t black = 0, transparent = 0;
      uchar* out = reinterpret_cast<uchar*>(row + x);
      const bool ink = bytes[3] >= threshold;
      std::memcpy(out, ink ? &black : &transparent, 4);
      if (ink) out[3] = 255;
    }
  }
  ku::Bitmap bitmap;
  bitmap.create(width, height, 32);
  // Copied row by row, because the two images may pad their rows differently.
  for (int y = 0; y < height; ++y)
    std::memcpy(bitmap.data() + static_cast<std::size_t>(y) * bitmap.rowBytes(), image.constScanLine(y),
                static_cast<std::size_t>(width) * 4);
  ku::Shape shape;
  if (!tracer::traceBitmap(tracer::kBlurTraceOptions, shape, bitmap)) {
    if (refused) *refused = true;
    return traced;
  }
  if (shape.contours.empty()) return traced;
  // Inverts a map of scale and offset only. With scale 0.15 and offset 37, pixel 52 returns to (52
  // - 37) / 0.15 = 100 units.
  ku::Matrix back(1 / m.a, 0, 0, 1 / m.d, -m.e / m.a, -m.f / m.d);
  for (ku::Contour& contour : shape.contours) contour.transform(back);
  traced->kumoData()->addShape(shape);
  traced->dataUpdated(ku::kKumoGlyphData);
  return traced;
}

ku::Glyph* blurGlyph(const ku::Package& package, const ku::Glyph* glyph, int brightness, double radius,
                     bool* refused) {
  if (refused) *refused = false;
  if (!glyph) return nullptr;
  // The copied components refer to their bases by name, and those are blurred as glyphs of their
  // own when the whole font is processed.
  if (!glyph->components.empty() && !glyph->hasBody(true)) return new ku::Glyph(*glyph);
  ku::Matrix m;
  bool tooLarge = false;
  QImage image = rasterizeGlyph(package, glyph, m, kBlurPixelsPerEm, kBlurMargin, nullptr, &tooLarge);
  blurGlyphImage(image, radius);
  ku::Glyph* traced = traceGlyphImage(glyph, image, brightness, m, refused);
  // traceGlyphImage clears refused on entry and does not refuse a null image, so the size failure
  // has to be added after it.
  if (refused && tooLarge) *refused = true;
  return traced;
}

Result applyBlurEffect(const Source& source, double radius, int brightness, const ProgressCallback& progress) {
  if (std::string why = unusableFont(source.package); !why.empty()) return Result::refuse(why);
  // NaN passes both range comparisons, hence the separate finite test.
  if (!std::isfinite(radius) || radius < 0 || radius > kMaxBlurRadius)
    return Result::refuse("blur radius " + std::to_string(radius) + " is outside 0..10 pixels");
  if (brightness < 10 || brightness > 250)
    return Result::refuse("brightness " + std::to_string(brightness) + " is outside 10..250");
  makeSourceOutlines(source.package);
  ku::Font& sourceFont = *source.package.font;
  // Component lookups by name run on several threads: the maps are built
  // before they start.
  sourceFont.rebuildGlyphMaps();

  Result result;
  result.package = makeResultPackage(source.package, source.target);
  nameTransformedFont(*result.package->style, "Blur");

  const std::vector<ku::Glyph*> glyphs = sourceGlyphs(sourceFont);
  // Each job writes just its own slots, so no lock is needed and the source order survives
  // whichever thread finishes first.
  std::vector<ku::Glyph*> made(glyphs.size(), nullptr);
  std::vector<char> refused(glyphs.size(), 0);
  const std::size_t done = forEachGlyphJob(
      glyphs.size(),
      [&](std::size_t at) {
        bool failed = false;
        made[at] = blurGlyph(source.package, glyphs[at], brightness, radius, &failed);
        refused[at] = failed ? 1 : 0;
      },
      progress, 2000);
  result.stopped = done < glyphs.size();
  ku::Font& font = *result.package->font;
  std::vector<std::string> names;
  // Slots from done on may still be null after a stop and are not touched.
  for (std::size_t i = 0; i < done; ++i) {
    made[i]->flags["no_autohinting"] = true;
    appendGlyph(font, made[i]);
    if (refused[i]) names.push_back(glyphs[i]->name);
  }
  font.rebuildGlyphMaps();
  widenSafeBox(*result.package);
  logGlyphNames("Warning: no outline made (too large to render or to trace) for", sourceFont.path, names);
  // Refused glyphs count as made too, because they stay in the font without an outline.
  result.made = done;
  result.total = glyphs.size();
  result.refused = names.size();
  return result;
}

}  // namespace effects
