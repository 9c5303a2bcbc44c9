#pragma once

#include <QTransform>

class QPainter;
class KuRenderParameters;

namespace ku {
class Glyph;
struct Package;
class Shape;
}  // namespace ku

// Draws one glyph of one font package into a painter in vector form, part
// by part, with the colours, opacities and pictures of the glyph's layers.
// Holds pointers only; what they point to must outlive each drawGlyph.
class KuDrawer {
public:
  QTransform transform;  // glyph units to painter coordinates
  QPainter* painter = nullptr;
  KuRenderParameters* parameters = nullptr;
  ku::Glyph* glyph = nullptr;
  ku::Package* package = nullptr;

  KuDrawer() = default;
  virtual ~KuDrawer() = default;

  void setGlyph(ku::Package* drawnPackage, ku::Glyph* drawnGlyph);
  // Draws the stored glyph; nothing unless painter, parameters, glyph and
  // package are all set. With recolour on, a part filled opaque black
  // without a visible stroke takes the parameters' fill brush and outline
  // pen.
  virtual void drawGlyph();
};

// Renders the glyph at that many pixels per em into a 32-bit picture (red,
// green, blue, alpha, not premultiplied) stored in the shape, whose matrix
// then maps the picture's pixels back onto the glyph in font units. False,
// with the shape unchanged, for a null package or glyph, a glyph without a
// body of its own (components do not count), an empty box, or a picture
// larger than the size cap.
bool renderGlyphImage(ku::Shape& shape, ku::Package* package, ku::Glyph* glyph, double pixelsPerEm);

// Replaces the shapes of the glyph's "Body" layer by one picture shape of
// the glyph rendered at that size; the glyph stays as it is when it has no
// "Body" layer or no picture can be made.
void flattenGlyphToImage(ku::Package* package, ku::Glyph* glyph, double pixelsPerEm);
