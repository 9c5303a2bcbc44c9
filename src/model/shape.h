#pragma once

#include "model/bitmap.h"
#include "model/brush.h"
#include "model/contour.h"
#include "model/matrix.h"
#include "model/rect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ku {

class Transfer;

// A painted group of contours on a layer, with an optional colour picture
// that covers (0, 0)-(width, height) of the shape's coordinates. The matrix
// maps contours and picture into layer coordinates.
class Shape {
public:
  // What counts as ink where the picture is traced into outlines: dark,
  // opaque pixels (the tracer's own rule), or the value of one channel
  // read as coverage. Bitmap font pages hold white glyphs with their
  // coverage in alpha, so that a game can tint them; packed pages hold a
  // glyph in each colour channel.
  enum class Coverage : std::uint8_t { kDarkInk, kAlpha, kRed, kGreen, kBlue };

  std::string name;
  Brush pen;   // default: none, size (1, 1), colour (0, 0, 0, 0)
  Brush body;  // default: solid opaque black
  std::vector<Contour> contours;
  Bitmap picture;
  Coverage coverage = Coverage::kDarkInk;
  Matrix matrix;
  double opacity = 1.0;

  Shape() { initDefaults(); }
  Shape(const Shape&) = default;
  Shape(Shape&&) = default;
  Shape& operator=(const Shape&) = default;
  Shape& operator=(Shape&&) = default;
  // Blend of the contours of two shapes of the same structure (Contour's
  // blending constructor, pair by pair); nothing else is taken from a or b.
  // Different contour counts give a shape without contours.
  Shape(const Shape& a, const Shape& b, int mode, double t, double ty);
  // Blend after pairing the contours by shape (contour matching); b itself
  // is not touched.
  Shape(const Shape& a, const Shape& b, double t, double ty);

  void initDefaults();

  // Appends a copy; the reference stays valid until the next addition.
  Contour& addContour(const Contour& c);
  Contour& addContour(Contour&& c);
  // The shape's matrix becomes matrix followed by m; contour points stay.
  void transform(const Matrix& m);
  Shape transformed(const Matrix& m) const;
  // In the shape's own coordinates, before its matrix: exact skips open
  // contours and flattens curves; a pen widens the box by half its size
  // vector; the picture rectangle is included.
  Rect boundingBox(bool exact) const;
  double area() const;
  // The signed area of the closed contours once drawn under m (applied to
  // the node points as given, so pass the shape's own matrix in it): a
  // mirroring m turns the sign.
  double area(const Matrix& m) const { return area() * (m.a * m.d - m.b * m.c); }
  unsigned nodesCount() const;
  unsigned closedContoursCount() const;
  void reverse();
  bool detectSmooth();
  bool detectExtremes();
  void transfer(Transfer* t) const;
};

}  // namespace ku
