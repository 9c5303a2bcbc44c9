#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "model/matrix.h"
#include "model/png.h"
#include "model/shape.h"
#include "model/uri.h"
#include "svg/layerwriter.h"

namespace ku {
class Glyph;
class GlyphSet;
class KerningMap;
struct Package;
}  // namespace ku

namespace svg {

// What the caller asks of an SVG font document.
struct WriterOptions {
  // Picture mode: layers with opacity 0 or a clear visible flag are left out.
  bool skipHiddenLayers = false;
  // Glyphs without a code point (".notdef" excepted) are not written.
  bool skipUnencodedGlyphs = false;
  // Non-zero: pictures go to PNG files beside the document; 0: data URIs.
  int externalImages = 0;
  // Non-zero: each glyph's layers as SVG content of its element (picture
  // mode); 0: the outline as path data in its "d" attribute.
  int writePictures = 0;
  // Asked every few hundred glyphs (when set): true abandons the document,
  // and write returns false. A large font takes seconds to write; a user's
  // stop must not wait for its end.
  std::function<bool()> stopAsked;
};

// Writes the font model as SVG: a whole font as an SVG font document
// ("font", "font-face", "missing-glyph", "glyph", "hkern"), or one glyph
// layer as an SVG picture fragment.
//
// Every number is written in the C locale's form ("." decimals) whatever
// the process locale is, and the writer never changes that locale: the
// numbers are formatted locale-independently. Text the font supplies
// (names, ids, tag values) is escaped.
class Writer : public xml::UriWriter {
public:
  Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() override;

  // Writes the font document of the package to `out`; image files are
  // resolved against `basePath`. False without writing for a package
  // without style or font or a null or failed stream; otherwise whether the
  // stream is still good at the end.
  bool write(const ku::Package& package, const char* basePath, const WriterOptions& options, std::ostream* out);

  // One layer as a picture fragment (LayerWriter::writeLayer), external
  // images written beside the document.
  bool writeLayer(int mode, int externalImages, const ku::Matrix& matrix, double opacity,
                  const std::vector<ku::Shape>& shapes, std::ostream& out);

  static void writeSvgHeader(std::ostream& out) { LayerWriter::writeSvgHeader(out); }
  static void writeSvgFooter(std::ostream& out) { LayerWriter::writeSvgFooter(out); }

private:
  void writeFontFace(std::string& line) const;
  void writeKerning(const ku::GlyphSet& set, std::ostream& out) const;
  class Allowance;
  void writeClassKerning(const ku::GlyphSet& set, const ku::KerningMap& kerning, Allowance& allowance,
                         std::ostream& out) const;
  void writeGlyphs(const ku::GlyphSet& set, std::ostream& out);
  bool writeGlyphLayers(const ku::Glyph& glyph, const ku::GlyphSet& set, std::ostream& out);

  // Glyphs written between two questions whether to stop.
  static constexpr std::size_t kGlyphsBetweenStopChecks = 256;
  bool stopped_ = false;
  std::string baseName_;   // the full name of the style being written
  const ku::Package* package_ = nullptr;
  const WriterOptions* options_ = nullptr;
  LayerWriter layers_;
};

// Writes the web-font kit's SVG font of `package` to `path` (through a
// temporary file, renamed when complete): glyphs without a code point left
// out and named in a log line, their kerning pairs in another; outlines as path data, or with `pictures`
// each glyph's layers as picture content (hidden layers left out, images as
// data URIs). False, with a log line, when it could not be written.
// `stopAsked` (when set) as in WriterOptions: a stopped document leaves no
// file, and no log line.
bool writeSvgFile(const ku::Package& package, const std::string& path, bool pictures = false,
                  std::function<bool()> stopAsked = {});

}  // namespace svg
