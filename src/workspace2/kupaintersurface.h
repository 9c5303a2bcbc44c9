#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include "workspace2/kuparagraphblock.h"

class QPaintDevice;
class QPainter;
class KuDrawer;
class kuSymbol;

// The device pixels per layout pixel of what a painter draws on: a HiDPI
// widget's ratio (2 on a doubled screen), 1 for images, printers and SVG
// output. With a null device, the primary screen's ratio.
double backingScaleFactor(const QPaintDevice* device);

// A painting context for one pass over a paragraph's glyph records: glyphs
// at ordinary sizes come from the image cache, large, printed or coloured
// ones are drawn as vectors, characters the font lacks are composed from
// their pieces with a soft halo, and symbols without any glyph get a
// placeholder box.
class PainterSurface {
public:
  PainterSurface(QPainter* painter, KuDrawer* drawer, float placeholderHeight);
  ~PainterSurface() = default;
  PainterSurface(const PainterSurface&) = delete;
  PainterSurface& operator=(const PainterSurface&) = delete;

  // Paints the records on lines 0 .. lastLine; the record whose symbol has
  // the highlighted layout index is painted last.
  void paintGlyphs(const QList<kuGlyphData>& records, const kuParagraphBlock* paragraph, int lastLine);
  // kind 0 plain, 1 the stroked halo passes before the fill.
  void drawGlyphRecord(const QTransform& base, const QRectF& clip, const kuGlyphData& record,
                       const QPointF& position, int kind);
  void drawComposedGlyphs(const QList<kuGlyphData>& pieces, const QPointF& position, const QRectF& clip,
                          const QTransform& base);
  void drawMissingGlyph(QPainter* painter, const QRectF& box, const kuSymbol& symbol, bool highlighted);

  float placeholderHeight = 0;
  int highlight = -1;

private:
  QPen penA_;
  QBrush brushA_;
  QPen penB_;
  QBrush brushB_;
  QFont labelFont_;
  QPainter* painter_;
  KuDrawer* drawer_;
};

// An exponential blur of the rectangle (inclusive corners) in integer
// arithmetic; the result is non-premultiplied ARGB. With knock-out, the
// source's opaque pixels come out transparent.
QImage blurImage(const QImage& source, const QRect& rect, int radius, bool alphaOnly, bool knockOut);
// The weight of one step of the blur at that radius, in sixteenths.
int blurWeight(int radius);
