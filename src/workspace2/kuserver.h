#pragma once

#include <QBrush>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <QTransform>

#include <cstdint>

#include "model/matrix.h"

class QPixmap;

namespace ku {
class Glyph;
struct Package;
}  // namespace ku

// One cached rendering of a glyph. Painted with the image's top-left pixel
// at (origin x + left, origin y - top), the origin (pen position on the
// baseline) in device pixels.
struct KuServerRecord {
  int top = 0;   // pixels from the image's top edge up to the origin
  int left = 0;  // pixels from the origin right to the image's left edge
  // On a transparent background; null when there is nothing to draw, or
  // when the image would exceed the size cap (then drawAsVectors is set).
  QImage image;
  // The glyph is too large for an image: whoever paints it draws its parts
  // (KuServer::getPaths) instead.
  bool drawAsVectors = false;

  void setPixmap(const QPixmap& pixmap);
};

// One drawable part of a glyph: an outline with its pen and brush, or a
// picture. Lives only while one glyph is drawn: a picture's image may share
// the pixel memory of the shape it comes from.
struct KuServerPath {
  // A pen of width 0 is drawn as no stroke at all. The default is such a
  // pen (Qt 6's default QPen would stroke one unit wide).
  QPen pen{QBrush(Qt::black), 0, Qt::NoPen};
  QBrush brush;
  QPainterPath path;    // glyph units, winding fill
  QImage image;         // the part's picture; null for an outline part
  QTransform transform;  // glyph units to the caller's target
  double opacity = 1.0;  // the shape's opacity times its layer's

  KuServerPath() { path.setFillRule(Qt::WindingFill); }
};

// The process-wide cache of antialiased glyph images, keyed by package,
// glyph and pixel size, and the collection of a glyph's drawable parts.
// GUI thread only.
class KuServer {
public:
  // Most records the cache holds (each costs 1); the least recently used
  // go first.
  static constexpr int kMaxCost = 5000;

  // The cached rendering, made on a miss. Belongs to the cache: use it at
  // once and keep no pointer. Null for a null package or glyph, a scale of
  // exactly 0, or when the cache could not take the record. The scale is
  // not part of the key: the first scale asked for at a pixel size wins.
  static KuServerRecord* getImage(ku::Package* package, ku::Glyph* glyph, unsigned pixelSize, double scale);
  // A new record owned by the caller; null as getImage. Scale: device
  // pixels per glyph unit.
  static KuServerRecord* render(ku::Package* package, ku::Glyph* glyph, double scale);
  // Deletes every record.
  static void clear();
  // "%.8x:%.8x-%d": package id, the glyph's unique id (low 32 bits), pixel size.
  static QString key(std::uint32_t packageId, std::uint64_t glyphId, unsigned pixelSize);
  static bool contains(const QString& key);
  static int count();
  // Changes the cache's capacity (records of cost 1); for tests.
  static void setMaxCost(int cost);
  // How many times getImage was asked for a glyph since the last reset:
  // shows whether a paint pass went through the cache at all.
  static long long lookups();
  static void resetLookups();

  // Appends the glyph's drawable parts under m: components first (found by
  // name in the package's font), then the shapes of its own drawn layers.
  static QList<KuServerPath>& getPaths(QList<KuServerPath>& list, ku::Package* package, ku::Glyph* glyph,
                                       const ku::Matrix& m);
};

// The QTransform that maps like the matrix.
QTransform toTransform(const ku::Matrix& m);
ku::Matrix toMatrix(const QTransform& t);
