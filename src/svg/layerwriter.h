#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "model/matrix.h"
#include "model/png.h"
#include "model/shape.h"
#include "model/uri.h"

namespace svg {

// Writes glyph layers as SVG picture markup: a "g" for a layer's and each
// shape's matrix and opacity, a "path" per shape with its fill and stroke,
// an "image" per picture (a data URI, or a PNG file beside the document).
//
// Numbers are written in the C locale's form whatever the process locale
// is, and the writer never changes that locale.
class LayerWriter {
public:
  // `files` creates the PNG files of external images (not owned); without
  // it pictures are always written as data URIs.
  explicit LayerWriter(xml::UriWriter* files = nullptr) : files_(files) {}

  // External image files are named "<base>-Imgs/<n>-<glyph>.png".
  void setImageNames(const std::string& base, const std::string& glyph) {
    baseName_ = base;
    glyphName_ = glyph;
  }

  // One layer as a picture fragment. mode 1 wraps it in the document header
  // and a closing "</svg>"; mode 0 writes the fragment alone. False when an
  // image could not be encoded or written (the other shapes are still
  // written).
  bool writeLayer(int mode, int externalImages, const ku::Matrix& matrix, double opacity,
                  const std::vector<ku::Shape>& shapes, std::ostream& out);

  // The XML declaration and the "<svg ... >" line.
  static void writeSvgHeader(std::ostream& out);
  // "</svg>" and a newline.
  static void writeSvgFooter(std::ostream& out);

private:
  bool writeImage(const ku::Shape& shape, int externalImages, std::ostream& out);

  xml::UriWriter* files_;
  std::string baseName_;
  std::string glyphName_;
  int imageCounter_ = 0;  // images written to files so far
  ku::PngWriter png_;
};

// Appends the SVG path data of the contours ("M", "L", "Q", "C", "Z"
// commands, each with a trailing blank) to `out`.
void appendPathData(const std::vector<ku::Contour>& contours, std::string& out);
// The transform attribute text of a matrix (trailing form), empty for the
// identity.
std::string transformAttribute(const ku::Matrix& m);

// Attribute texts: leading (' name="value"') and trailing ('name="value" ');
// the value is written as it stands.
void leadingAttribute(std::string& line, const char* name, const std::string& value);
void trailingAttribute(std::string& line, const char* name, const std::string& value);
// Writes the line and a line feed, then empties it.
void writeLine(std::string& line, std::ostream& out);

}  // namespace svg
