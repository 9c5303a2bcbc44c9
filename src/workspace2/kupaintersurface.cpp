/*
 * Paints laid-out glyph records with a QPainter. paintGlyphs works out each position and passes
 * the record to drawGlyphRecord or, when it has no glyph, to drawComposedGlyphs for substitutes or
 * drawMissingGlyph for a placeholder. drawGlyphRecord paints an image from KuServer or has the
 * KuDrawer draw outlines, while drawComposedGlyphs shows its pieces as a halo. These calls share
 * one drawer and its parameters, so drawGlyphRecord puts back the outline pen, fill brush and
 * recolour flag when it is done.
 */
#include "workspace2/kupaintersurface.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <optional>

#include "model/font.h"
#include "model/glyph.h"
#include "model/style.h"
#include "workspace2/kudrawer.h"
#include "workspace2/kuparagraphblock_p.h"
#include "workspace2/kurenderparameters.h"
#include "workspace2/kuserver.h"

double backingScaleFactor(const QPaintDevice* device) {
  if (device) return device->devicePixelRatioF();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->devicePixelRatio();
  return 1.0;
}

namespace {

// Largest composed character (in pixels) blurred through a pixmap; larger
// ones get stroked vector passes instead.
constexpr int kMaxHaloPixels = 22500;

double unitsPerEm(const kuGlyphData& record) {
  if (!record.package || !record.package->style) return 0;
  return record.package->style->metrics.unitsPerEm;
}

QTransform glyphMatrix(const kuGlyphData& record, const QPointF& position, const QTransform& base) {
  const double upm = unitsPerEm(record);
  const double s = upm > 0 ? record.fontSize / upm : 0;
  const double shear = record.package && record.package->style ? record.package->style->metrics.matrix.c : 0;
  // Qt applies the leftmost factor first: slant, then scale and flip, then base. With shear 0.2
  // and s = 0.012, font point (100, 500) becomes (200, 500) and lands 2.4 to the right of the
  // position and 6 above it.
  return QTransform(1, 0, shear, 1, 0, 0) * QTransform(s, 0, 0, -s, position.x(), position.y()) * base;
}

QRectF deviceBox(const kuGlyphData& record, const QTransform& m) {
  if (!record.glyph || !record.package || !record.package->font) return QRectF();
  ku::Font& font = *record.package->font;
  if (font.glyphsByName.empty() && font.glyphsByUnicode.empty()) font.rebuildGlyphMaps();
  // The matrix already includes the view's transform, so the box is in device pixels and can be
  // compared with the clip.
  const ku::Rect box = record.glyph->boundingBox(ku::GlyphSet(&font.glyphsByName), toMatrix(m), false);
  if (!box.isValid()) return QRectF();
  return QRectF(QPointF(box.x0, box.y0), QPointF(box.x1, box.y1)).normalized();
}

QPen haloPen(int alpha, double width, Qt::PenJoinStyle join) {
  QPen pen(QBrush(QColor(0, 0, 0, alpha)), width, Qt::SolidLine, Qt::SquareCap, join);
  // A cosmetic pen keeps its width in device pixels; otherwise the glyph matrix would scale it
  // down from font units.
  pen.setCosmetic(true);
  return pen;
}

}  // namespace

PainterSurface::PainterSurface(QPainter* painter, KuDrawer* drawer, float height)
    : placeholderHeight(height),
      penA_(QColor(0, 160, 218, 50)),
      brushA_(QColor(0, 160, 218, 150), Qt::SolidPattern),
      penB_(QColor(0, 218, 160, 150)),
      brushB_(QColor(0, 218, 160, 50), Qt::SolidPattern),
      painter_(painter),
      drawer_(drawer) {
  labelFont_.setPixelSize(10);
}

void PainterSurface::paintGlyphs(const QList<kuGlyphData>& records, const kuParagraphBlock* paragraph,
                                 int lastLine) {
  if (!painter_) return;
  painter_->save();
  const QTransform base = painter_->worldTransform();
  const QRectF clip(painter_->viewport());
  // Holds the first highlighted glyph until the loop ends, so that it is painted over its
  // neighbours.
  std::optional<kuGlyphData> held;
  int previousLine = -2;
  double shiftX = 0;
  double shiftY = 0;
  for (const kuGlyphData& record : records) {
    if (record.lineBreak || record.line > lastLine) continue;
    if (record.line != previousLine) {
      shiftX = shiftY = 0;
      previousLine = record.line;
    }
    const QPointF position(record.x + record.drawOffsetX + shiftX, record.y + record.drawOffsetY + shiftY);
    // Added after the position is taken, so a shift moves only the records that follow on the same
    // line: shifts of 2 and 3 move the third record by 5.
    shiftX += record.lineShiftX;
    shiftY += record.lineShiftY;
    const kuSymbol& symbol = paragraph->symbolAt(record.symbolIndex);
    if (!record.glyph && isInvisibleControl(symbol)) continue;
    const bool highlighted = symbol.layoutIndex() == highlight && highlight >= 0;
    bool placeholder = false;
    if (!record.glyph && record.package) {
      QList<kuGlyphData> pieces;
      double advance = 0;
      if (findSymbolGlyphs(symbol, record.package, pieces, advance, record.fontSize))
        drawComposedGlyphs(pieces, position, clip, base);
      else
        placeholder = true;
    } else if (!record.glyph || !record.package) {
      placeholder = true;
    } else if (highlighted && !held) {
      held = record;
      held->x = position.x();
      held->y = position.y();
    } else {
      drawGlyphRecord(base, clip, record, position, 0);
    }
    if (placeholder) {
      // drawGlyphRecord can leave the painter without its base transform, and the box below is
      // given in base coordinates.
      painter_->setTransform(base);
      drawMissingGlyph(painter_, QRectF(position.x(), position.y() - placeholderHeight, record.advanceX - 1,
                                        placeholderHeight),
                       symbol, highlighted);
    }
  }
  if (held) drawGlyphRecord(base, clip, *held, QPointF(held->x, held->y), 0);
  painter_->restore();
}

// The position is in base coordinates and is used instead of the record's own x and y. Kind 0
// paints the glyph plainly; kind 1 strokes the halo that drawComposedGlyphs asks for when the
// character is too large to blur.
void PainterSurface::drawGlyphRecord(const QTransform& base, const QRectF& clip, const kuGlyphData& record,
                                     const QPointF& position, int kind) {
  if (!painter_ || !drawer_ || !record.glyph || !record.package || unitsPerEm(record) <= 0) return;
  KuRenderParameters* p = drawer_->parameters;
  if (!p) return;
  painter_->setTransform(QTransform());
  const QTransform m = glyphMatrix(record, position, base);
  const QRectF box = deviceBox(record, m);
  const double pixels = record.fontSize * base.m22();
  // Size 12 at a vertical scale of 2 gives 24, with fractions cut off. A zero or flipped scale
  // gives 0, because casting a negative value to unsigned is undefined.
  const unsigned n = pixels > 0 ? static_cast<unsigned>(pixels) : 0;
  const QPen savedPen = p->outlinePen;
  const QBrush savedBrush = p->fillBrush;
  const bool savedRecolour = p->recolour;

  if (kind == 0 && p->showNodes) {
    // The outline view draws whatever the clip says.
    drawer_->transform = m;
    drawer_->painter = painter_;
    p->setDefaults();
    p->vectorOnly = false;
    drawer_->setGlyph(record.package.get(), record.glyph);
    drawer_->drawGlyph();
    painter_->setTransform(base);
  } else if (clip.intersects(box)) {
    // The KuServer image serves only plain glyphs of up to 300 pixels, with vectorOnly off and a
    // device ratio of at most 1; the rest are drawn as outlines.
    if (kind != 0 || p->vectorOnly || backingScaleFactor(painter_->device()) > 1 || n > 300) {
      drawer_->transform = m;
      drawer_->painter = painter_;
      drawer_->setGlyph(record.package.get(), record.glyph);
      if (kind == 1) {
        // The drawer uses these pens only with recolour on. Two wide, faint strokes without fill
        // come first; the draw after this block adds the thin outline and white fill on top.
        p->recolour = true;
        p->fillBrush = QBrush(Qt::NoBrush);
        p->outlinePen = haloPen(20, 7.5, Qt::RoundJoin);
        drawer_->drawGlyph();
        p->outlinePen = haloPen(40, 4, Qt::RoundJoin);
        drawer_->drawGlyph();
        p->outlinePen = haloPen(100, 0.5, Qt::BevelJoin);
        p->fillBrush = QBrush(Qt::white, Qt::SolidPattern);
      }
      drawer_->drawGlyph();
    } else {
      const double s = record.fontSize / unitsPerEm(record);
      if (const KuServerRecord* image = KuServer::getImage(record.package.get(), record.glyph, n, s * base.m22())) {
        if (!image->image.isNull()) {
          const QPointF origin = base.map(position);
          // left counts to the right and top upwards from the glyph's origin: origin (100, 50)
          // with left 2 and top 18 puts the image's corner at (102, 32).
          painter_->drawImage(QPointF(origin.x() + image->left, origin.y() - image->top), image->image);
        } else if (image->drawAsVectors) {
          // Too large for an image of its own: its parts, as the cache says.
          drawer_->transform = m;
          drawer_->painter = painter_;
          drawer_->setGlyph(record.package.get(), record.glyph);
          drawer_->drawGlyph();
        }
      }
    }
  }
  p->outlinePen = savedPen;
  p->fillBrush = savedBrush;
  p->recolour = savedRecolour;
}

void PainterSurface::drawComposedGlyphs(const QList<kuGlyphData>& pieces, const QPointF& position,
                                        const QRectF& clip, const QTransform& base) {
  if (!painter_) return;
  QRectF united;
  for (const kuGlyphData& piece : pieces) {
    if (!piece.glyph || !piece.package) continue;
    const QRectF box = deviceBox(piece, glyphMatrix(piece, position + QPointF(piece.x, piece.y), base));
    if (box.isNull()) continue;
    united = united.isNull() ? box : united.united(box);
  }
  // The margin leaves room for the blur to spread past the glyphs.
  united = united.adjusted(-6, -6, 6, 6).intersected(clip);
  if (united.width() <= 0 || united.height() <= 0) return;
  const int x0 = static_cast<int>(std::floor(united.x()));
  const int y0 = static_cast<int>(std::floor(united.y()));
  const int w = static_cast<int>(std::ceil(united.x() + united.width())) - x0;
  const int h = static_cast<int>(std::ceil(united.y() + united.height())) - y0;
  // Multiplied as long long because the product of two large sides could overflow int. A box of
  // 150 by 150 is still blurred, one of 151 by 150 is stroked.
  if (static_cast<long long>(w) * h > kMaxHaloPixels) {
    for (const kuGlyphData& piece : pieces) drawGlyphRecord(base, clip, piece, position + QPointF(piece.x, piece.y), 1);
    return;
  }
  painter_->save();
  QPixmap pixmap(w, h);
  pixmap.fill(Qt::transparent);
  {
    QPainter inner(&pixmap);
    inner.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The nested surface shares this drawer and may leave it pointed at the inner painter, which
    // is why drawGlyphRecord sets the drawer's painter before each draw.
    PainterSurface surface(&inner, drawer_, placeholderHeight);
    const double m11 = base.m11() != 0 ? base.m11() : 1;
    // translate acts before base, so the offset is divided by the scale: x0 = 100 at scale 2 gives
    // -50, which base turns into -100 pixels. m11 serves both axes, which fits a base with equal
    // scales and no rotation.
    const QTransform shifted = QTransform(base).translate(-x0 / m11, -y0 / m11);
    for (const kuGlyphData& piece : pieces)
      surface.drawGlyphRecord(shifted, QRectF(0, 0, w, h), piece, position + QPointF(piece.x, piece.y), 0);
  }
  painter_->setTransform(QTransform());
  // Blurring the alpha alone and knocking out the source leaves a soft rim around the glyphs
  // without their solid inside.
  const QImage halo = blurImage(pixmap.toImage(), QRect(QPoint(0, 0), QPoint(w - 1, h - 1)), 3, true, true);
  painter_->drawImage(QPointF(x0, y0), halo);
  painter_->restore();
}

void PainterSurface::drawMissingGlyph(QPainter* painter, const QRectF& box, const kuSymbol& symbol,
                                      bool highlighted) {
  if (!painter || !(box.height() > 0) || !(box.width() > 5)) return;
  painter->save();
  painter->setPen(highlighted ? penB_ : penA_);
  painter->setBrush(highlighted ? brushB_ : brushA_);
  const double x = box.x();
  const double y = box.y();
  const double w = box.width();
  const double h = box.height();
  if (symbol.isCharacter()) {
    QFont font = labelFont_;
    font.setPixelSize(std::max(1, static_cast<int>(h)));
    const char32_t code = static_cast<char32_t>(symbol.storedUnicode());
    const QString text = QString::fromUcs4(&code, 1);
    const int half = QFontMetrics(font).size(Qt::TextSingleLine, text).width() / 2;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addText(QPointF(x + w * 0.5 - half, y + h), font, text);
    painter->drawPath(path);
  } else if (symbol.hasName()) {
    QFont font = labelFont_;
    font.setPixelSize(9);
    painter->translate(x + w, y + h);
    // With the origin at the box's bottom right corner, the turn makes the name run up the right
    // edge, its letters reaching left into the box.
    painter->rotate(-90);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addText(QPointF(0, 0), font, symbol.storedName());
    painter->drawPath(path);
  }
  painter->restore();
}

// Weight of a new pixel in blurImage's running average, in sixteenths: a larger radius gives a
// smaller weight and a wider blur. Radius 3 gives 8, one half; a radius below 1 gives 16, which
// leaves pixels as they are.
int blurWeight(int radius) {
  static const int kTable[17] = {14, 10, 8, 6, 5, 5, 4, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2};
  if (radius < 1) return 16;
  if (radius > 17) return 1;
  return kTable[radius - 1];
}

// Blurs with a running average in four passes: down, right, up and left. A pass smears along its
// own direction, and the opposite pass evens that out. Pixels outside the rectangle keep their
// values, and an empty overlap returns the converted image as it is.
QImage blurImage(const QImage& source, const QRect& rect, int radius, bool alphaOnly, bool knockOut) {
  QImage result = source.convertToFormat(QImage::Format_ARGB32);
  if (result.isNull()) return result;
  const QRect area = rect.normalized().intersected(result.rect());
  if (area.isEmpty()) return result;
  const QImage original = knockOut ? source.convertToFormat(QImage::Format_ARGB32) : QImage();
  const int a = blurWeight(radius);
  const int x1 = area.left(), x2 = area.right(), y1 = area.top(), y2 = area.bottom();
  // Bytes of one pixel in memory: alpha is the top byte of the 32-bit value.
  const int firstChannel = alphaOnly ? 3 : 0;
  auto byteAt = [&](int x, int y) { return result.scanLine(y) + static_cast<qsizetype>(x) * 4; };
  // Channel c (blue, green, red, alpha) of a pixel's 32-bit value in memory.
  auto channel = [](int c) { return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? c : 3 - c; };
  int running[4];
  auto start = [&](int x, int y) {
    const uchar* px = byteAt(x, y);
    for (int c = firstChannel; c < 4; ++c) running[c] = px[channel(c)] << 4;
  };
  auto step = [&](int x, int y) {
    uchar* px = byteAt(x, y);
    for (int c = firstChannel; c < 4; ++c) {
      uchar& value = px[channel(c)];
      // The running value keeps 4 extra bits. With weight 8, a 255 after zeros gives 2040, stored
      // as 127, and a second 255 gives 3060, stored as 191.
      running[c] += ((value << 4) - running[c]) * a / 16;
      value = static_cast<uchar>(running[c] >> 4);
    }
  };
  for (int x = x1; x <= x2; ++x) {
    start(x, y1);
    for (int y = y1 + 1; y <= y2; ++y) step(x, y);
  }
  for (int y = y1; y <= y2; ++y) {
    start(x1, y);
    for (int x = x1 + 1; x <= x2; ++x) step(x, y);
  }
  for (int x = x1; x <= x2; ++x) {
    start(x, y2);
    for (int y = y2 - 1; y >= y1; --y) step(x, y);
  }
  for (int y = y1; y <= y2; ++y) {
    start(x2, y);
    for (int x = x2 - 1; x >= x1; --x) step(x, y);
    // Row y is final once its leftward pass is done, since later turns of the loop touch other
    // rows, so the knock-out can follow at once.
    if (!knockOut) continue;
    const auto* src = reinterpret_cast<const QRgb*>(original.constScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = x1; x <= x2; ++x) {
      // A blurred alpha of 191 stays 191 where the source was clear, becomes 95 at source alpha
      // 128, and 0 where the source was opaque.
      const int alpha = qAlpha(dst[x]) * (255 - qAlpha(src[x])) / 255;
      dst[x] = qRgba(qRed(dst[x]), qGreen(dst[x]), qBlue(dst[x]), alpha);
    }
  }
  return result;
}
