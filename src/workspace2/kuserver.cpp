#include "workspace2/kuserver.h"

#include <QCache>
#include <QColor>
#include <QPainter>
#include <QPixmap>

#include <cmath>

#include "model/bitmap.h"
#include "model/color.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/package.h"
#include "model/shape.h"
#include "workspace2/limits.h"
#include "workspace2/shapepath.h"

void KuServerRecord::setPixmap(const QPixmap& pixmap) { image = pixmap.toImage(); }

namespace {

long long lookupCount = 0;

QCache<QString, KuServerRecord>& cache() {
  static QCache<QString, KuServerRecord> records(KuServer::kMaxCost);
  return records;
}

// A colour component of the model (0 to 1) as an 8-bit value.
int component(double value) {
  if (value > 1.0) return 255;
  if (!(value > 0.0)) return 0;  // negative and NaN
  return static_cast<int>(std::lround(value * 255.0));
}

QColor toColor(const ku::Color& c) {
  return QColor(component(c.red), component(c.green), component(c.blue), component(c.alpha));
}

// The picture of a shape as an image sharing the bitmap's pixels where the
// depth allows; null for an empty bitmap, one whose geometry does not fit
// its data, or a depth the model does not define.
QImage pictureImage(const ku::Bitmap& bitmap) {
  if (bitmap.isEmpty()) return QImage();
  const int width = bitmap.width();
  const int height = bitmap.height();
  const int depth = bitmap.bitsPerPixel();
  if (width <= 0 || height <= 0 || (depth != 1 && depth != 8 && depth != 24 && depth != 32)) return QImage();
  const std::int64_t rowBytes = bitmap.rowBytes();
  if (rowBytes < ku::Bitmap::rowBytesFor(width, depth) || rowBytes * height > bitmap.byteSize()) return QImage();
  const uchar* bits = bitmap.data();
  const auto stride = static_cast<qsizetype>(rowBytes);
  switch (depth) {
    case 1: {
      // Most significant bit first; 0 transparent, 1 opaque black.
      QImage image(bits, width, height, stride, QImage::Format_Mono);
      image.setColorTable({qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 255)});
      return image;
    }
    case 8: {
      // Each byte is the alpha of black.
      QList<QRgb> table(256);
      for (int i = 0; i < 256; ++i) table[i] = qRgba(0, 0, 0, i);
      QImage image(bits, width, height, stride, QImage::Format_Indexed8);
      image.setColorTable(table);
      return image;
    }
    case 24:
      // Red, green, blue: drawn opaque.
      return QImage(bits, width, height, stride, QImage::Format_RGB888);
    default:
      // Red, green, blue, alpha, not premultiplied.
      return QImage(bits, width, height, stride, QImage::Format_RGBA8888);
  }
}

void collectParts(ku::ComponentWalk& walk, QList<KuServerPath>& list, ku::Font& font, ku::Glyph& glyph,
                  const ku::Matrix& m) {
  if (!walk.visit()) return;
  const ku::ComponentWalk::Step step(walk, &glyph);
  if (!step) return;
  for (const ku::Component& c : glyph.components) {
    ku::Glyph* base = font.findGlyph(c.baseName);
    // A glyph already on the path would draw itself again without end: a
    // cycle draws what it reached before it closed.
    if (!base || walk.onPath(base)) continue;
    collectParts(walk, list, font, *base, c.matrix.multiplied(m));
  }
  ku::KumoData* kumo = glyph.findKumoData();
  if (!kumo) return;
  for (const ku::Layer& layer : kumo->layers()) {
    if (!layer.firstFlag || layer.thirdFlag) continue;
    const ku::Matrix lm = layer.matrix.multiplied(m);
    for (const ku::Shape& shape : layer.shapes) {
      KuServerPath part;
      part.transform = toTransform(shape.matrix.multiplied(lm));
      part.image = pictureImage(shape.picture);
      shapeToPath(part.path, shape);
      part.brush = QBrush(toColor(shape.body.color), Qt::SolidPattern);
      if (shape.pen.kind == ku::Brush::Solid) {
        QPen pen(QBrush(toColor(shape.pen.color)), shape.pen.size.length(), Qt::SolidLine, Qt::FlatCap,
                 Qt::MiterJoin);
        pen.setMiterLimit(10);
        part.pen = pen;
      }
      part.opacity = shape.opacity * layer.opacity;
      list.append(part);
    }
  }
}

// Whether a box (device pixels) fits an image under the size cap; also
// keeps its corners within the range of int.
bool fitsImage(double x0, double y0, double width, double height) {
  constexpr double kMaxOffset = 1 << 24;
  return width <= ku::kMaxGlyphImageSide && height <= ku::kMaxGlyphImageSide && std::fabs(x0) < kMaxOffset &&
         std::fabs(y0) < kMaxOffset;
}

}  // namespace

QTransform toTransform(const ku::Matrix& m) { return QTransform(m.a, m.b, m.c, m.d, m.e, m.f); }

ku::Matrix toMatrix(const QTransform& t) { return ku::Matrix(t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()); }

QString KuServer::key(std::uint32_t packageId, std::uint64_t glyphId, unsigned pixelSize) {
  return QString::asprintf("%.8x:%.8x-%d", packageId, static_cast<unsigned>(glyphId & 0xFFFFFFFFu),
                           static_cast<int>(pixelSize));
}

KuServerRecord* KuServer::getImage(ku::Package* package, ku::Glyph* glyph, unsigned pixelSize, double scale) {
  if (!package || !glyph || scale == 0.0) return nullptr;
  ++lookupCount;
  const QString k = key(package->id, glyph->uniqueId, pixelSize);
  if (KuServerRecord* record = cache().object(k)) return record;
  KuServerRecord* record = render(package, glyph, scale);
  if (!record) return nullptr;
  // A record the cache cannot take is deleted by insert itself: never touch
  // it after a failed insert, ask the cache for what it holds instead.
  if (!cache().insert(k, record, 1)) return nullptr;
  return cache().object(k);
}

KuServerRecord* KuServer::render(ku::Package* package, ku::Glyph* glyph, double scale) {
  if (!package || !glyph || scale == 0.0 || !package->font) return nullptr;
  ku::Font& font = *package->font;
  // Components are found by name.
  if (font.glyphsByName.empty()) font.rebuildGlyphMaps();
  const double s = scale;
  const ku::Rect box = glyph->boundingBox(ku::GlyphSet(&font.glyphsByName), ku::Matrix(s, 0, 0, -s, 0, 0), false);
  auto* record = new KuServerRecord;
  if (!box.isValid()) return record;
  const double width = box.x1 - box.x0 + 2.0;
  const double height = box.y1 - box.y0 + 2.0;
  if (!fitsImage(box.x0, box.y0, width, height)) {
    record->drawAsVectors = true;
    return record;
  }
  const int left = static_cast<int>(std::floor(box.x0));
  const int top = static_cast<int>(std::floor(box.y0));
  // Rendered straight into an image: the same pixels a pixmap would give on
  // the raster back end, without needing a display.
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QList<KuServerPath> parts;
    getPaths(parts, package, glyph, ku::Matrix(s, 0, 0, -s, -left, -top));
    for (const KuServerPath& part : parts) {
      painter.setTransform(part.transform);
      painter.setOpacity(part.opacity);
      if (!part.image.isNull()) {
        painter.drawImage(QPointF(0, 0), part.image);
        continue;
      }
      painter.setPen(part.pen.widthF() != 0 ? part.pen : QPen(Qt::NoPen));
      painter.setBrush(part.brush);
      painter.drawPath(part.path);
    }
  }
  record->top = -top;
  record->left = left;
  record->image = std::move(image);
  return record;
}

void KuServer::clear() { cache().clear(); }

bool KuServer::contains(const QString& k) { return cache().contains(k); }

int KuServer::count() { return static_cast<int>(cache().size()); }

void KuServer::setMaxCost(int cost) { cache().setMaxCost(cost); }

long long KuServer::lookups() { return lookupCount; }

void KuServer::resetLookups() { lookupCount = 0; }

QList<KuServerPath>& KuServer::getPaths(QList<KuServerPath>& list, ku::Package* package, ku::Glyph* glyph,
                                        const ku::Matrix& m) {
  if (!package || !glyph || !package->font) return list;
  ku::ComponentWalk walk(ku::kPathWalk);
  collectParts(walk, list, *package->font, *glyph, m);
  return list;
}
