#include "effectcore/perspective.h"

#include <atomic>
#include <cmath>
#include <sstream>
#include <vector>

#include "effectcore/naming.h"
#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/programlog.h"
#include "model/style.h"

namespace effects {

namespace {

// The divisor of the projective map at (x, y) (Qt's row-vector layout).
double divisorAt(const QTransform& t, double x, double y) { return t.m13() * x + t.m23() * y + t.m33(); }

bool withinReach(const ku::Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= kMaxPerspectiveCoordinate &&
         std::abs(p.y) <= kMaxPerspectiveCoordinate;
}

// Maps the glyph; false when a node would land out of reach (the glyph is
// then partly mapped and must be thrown away).
bool mapGlyph(ku::Glyph& glyph, const QTransform& transform) {
  ku::KumoData* data = glyph.findKumoData();
  if (!data) return true;
  bool inside = true;
  for (ku::Layer& layer : data->editLayers()) {
    for (ku::Shape& shape : layer.shapes) {
      // A picture covers a rectangle of the shape's own coordinates; only a
      // shape without one can take its matrix into its points.
      const bool bake = shape.picture.isEmpty();
      const ku::Matrix own = bake ? shape.matrix : ku::Matrix();
      for (ku::Contour& contour : shape.contours) {
        for (ku::Node& node : contour.nodes) {
          const ku::Point p = own.map(node.point);
          const QPointF q = transform.map(QPointF(p.x, p.y));
          node.point = ku::Point(q.x(), q.y());
          inside = inside && withinReach(node.point);
        }
      }
      if (bake) shape.matrix = ku::Matrix();
    }
    // Stems placed on the old outline would steer the new one wrongly.
    layer.hints.clear();
  }
  dropHints(glyph);
  glyph.removeData(ku::kTrueTypeGlyphData);
  glyph.dataUpdated(ku::kKumoGlyphData);
  return inside;
}

}  // namespace

QPolygonF perspectiveBox(double advance, double unitsPerEm) {
  QPolygonF box;
  box << QPointF(-0.05 * advance, -0.25 * unitsPerEm) << QPointF(-0.05 * advance, 0.75 * unitsPerEm)
      << QPointF(1.05 * advance, 0.75 * unitsPerEm) << QPointF(1.05 * advance, -0.25 * unitsPerEm);
  return box;
}

ku::Glyph* perspectiveGlyph(const ku::Package& package) {
  if (!package.font) return nullptr;
  ku::Font& font = *package.font;
  if (ku::Glyph* g = font.findGlyph("m")) return g;
  return font.findGlyphByUnicode(0x6D);
}

QTransform tiltTransform(const QTransform& saved, const QPolygonF& box, double unitsPerEm, double degrees) {
  QTransform current = saved;
  const double a = box.size() > 2 ? (box[0].x() + box[2].x()) / 2 : 0;
  const double b = unitsPerEm / 4;
  current.translate(a, b);
  // The eye sits 1024 units from the plane; Qt 6.5 made that distance a
  // parameter (and may change its default), Qt 6.4 has it fixed at 1024.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  current.rotate(degrees, Qt::XAxis, 1024);
#else
  current.rotate(degrees, Qt::XAxis);
#endif
  current.translate(-a, -b);
  const QPointF origin = current.map(QPointF(0, 0));
  return current * QTransform::fromTranslate(0, -origin.y());
}

bool cornersTransform(const QPolygonF& box, const QPolygonF& corners, QTransform& out) {
  if (box.size() != 4 || corners.size() != 4) return false;
  QTransform t;
  if (!QTransform::quadToQuad(box, corners, t)) return false;
  out = t;
  return true;
}

void transformGlyph(ku::Glyph& glyph, const QTransform& transform) { mapGlyph(glyph, transform); }

bool checkPerspective(const ku::Package& package, const QTransform& transform, std::string& why) {
  for (double m : {transform.m11(), transform.m12(), transform.m13(), transform.m21(), transform.m22(),
                   transform.m23(), transform.m31(), transform.m32(), transform.m33()}) {
    if (!std::isfinite(m)) {
      why = "the perspective transform holds a value that is not a number";
      return false;
    }
  }
  if (!package.font) return true;
  const ku::Rect box = package.font->boundingBox(ku::Matrix());
  if (box.empty) return true;
  // The divisor is linear, so its extremes over the box are at the corners;
  // a map and its negation are the same map.
  const double sign = transform.m33() < 0 ? -1 : 1;
  double lowest = HUGE_VAL;
  for (double x : {box.x0, box.x1})
    for (double y : {box.y0, box.y1}) lowest = std::min(lowest, sign * divisorAt(transform, x, y));
  if (!(lowest > kMinPerspectiveDivisor)) {
    std::ostringstream text;
    text << fontLabel(package) << ": the horizon of the perspective crosses the glyphs (divisor " << lowest
         << " over the box " << box.x0 << ' ' << box.y0 << ' ' << box.x1 << ' ' << box.y1 << ")";
    why = text.str();
    return false;
  }
  return true;
}

Result perspectiveFont(const Source& source, const QTransform& transform, const ProgressCallback& progress) {
  if (std::string why = unusableFont(source.package); !why.empty()) return Result::refuse(why);
  ku::Font& from = *source.package.font;
  makeSourceOutlines(source.package);
  from.rebuildGlyphMaps();
  std::string why;
  if (!checkPerspective(source.package, transform, why)) return Result::refuse(why);

  ku::Package result = makeResultPackage(source.package, source.target);
  nameTransformedFont(*result.style, "Perspective");
  const std::vector<ku::Glyph*> glyphs = sourceGlyphs(from);
  std::vector<ku::Glyph*> copies;
  copies.reserve(glyphs.size());
  for (ku::Glyph* g : glyphs) {
    copies.push_back(new ku::Glyph(*g));
    appendGlyph(*result.font, copies.back());
  }
  const ku::GlyphSet set(&from.glyphsByName);
  std::vector<char> outOfReach(copies.size(), 0);
  const std::size_t done = forEachGlyphJob(
      copies.size(),
      [&](std::size_t i) {
        ku::Glyph& g = *copies[i];
        if (!g.components.empty()) g.decomposeComponents(set);
        outOfReach[i] = mapGlyph(g, transform) ? 0 : 1;
      },
      progress, 20);
  dropGlyphsFrom(*result.font, done);
  for (std::size_t i = 0; i < done; ++i) {
    if (!outOfReach[i]) continue;
    std::ostringstream text;
    text << fontLabel(source.package) << ": the perspective maps a node of glyph " << copies[i]->name
         << " beyond " << kMaxPerspectiveCoordinate << " units";
    return Result::refuse(text.str());
  }
  ku::registerGlyphs(from.features);
  result.font->rebuildGlyphMaps();
  ku::registerGlyphs(result.font->features);
  result.font->features.copyFrom(from.features);
  widenSafeBox(result);
  Result out;
  out.package = result;
  out.made = done;
  out.total = copies.size();
  out.stopped = done < copies.size();
  return out;
}

}  // namespace effects
