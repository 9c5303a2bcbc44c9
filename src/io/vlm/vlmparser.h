#pragma once

#include <cstdint>
#include <istream>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/bitmap.h"
#include "model/features.h"
#include "model/matrix.h"
#include "model/png.h"
#include "model/shape.h"
#include "model/uri.h"
#include "model/xmlparser.h"

namespace ku {
class Font;
class Glyph;
class Layer;
struct Package;
class Style;
}  // namespace ku

namespace vlm {

// One size of one image of a glyph: where its picture is and how big.
struct VlmShape {
  int source = 0;  // 0 a picture of the file, 1 a file beside it
  std::string reference;
  int ppm = 0;
  int boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
  int baseX = 0, baseY = 0;
  int deltaX = 0, deltaY = 0;

  static bool shape_ppm_less(const VlmShape& a, const VlmShape& b) { return a.ppm < b.ppm; }
};

struct VlmImageRecord {
  int type = 1;  // 1 photo, 2 SVG
  std::string id;
  int shiftX = 0, shiftY = 0;
  std::vector<VlmShape> shapes;
};

struct VlmGlyph {
  std::string name;
  std::vector<VlmImageRecord> images;
};

class VlmPicture {
public:
  virtual ~VlmPicture() = default;
  virtual int type() const { return 0; }
  std::string id;
};

class VlmPicturePhoto : public VlmPicture {
public:
  int type() const override { return 1; }
  ku::Bitmap bitmap;
};

class VlmPictureSvg : public VlmPicture {
public:
  int type() const override { return 2; }
  ku::Matrix matrix;
  double value = 1.0;
  std::vector<ku::Shape> shapes;
};

struct VlmFontData {
  std::multimap<std::string, std::uint32_t> codes;
  std::vector<VlmGlyph> glyphs;
  std::vector<std::unique_ptr<VlmPicture>> pictures;
  // Lower-case id to the first picture of that id.
  std::unordered_map<std::string, std::size_t> pictureIndex;
};

class Parser;

// The XML side of the reader: collects the header, pictures, glyphs, code
// points and pairs, then builds the font.
class VlmParser : public xml::XmlParser {
public:
  explicit VlmParser(Parser* owner) : owner_(owner) {}

  bool parse(std::istream* in, ku::Package* package, const bool* headerOnly);

  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;
  void contentData(const char* data, int length) override;

private:
  void finishPhoto();
  void finishSvg();
  void addPicture(std::unique_ptr<VlmPicture> picture);
  VlmPicture* findPicture(const VlmShape& shape, int type);
  void buildFont();
  void buildGlyph(const VlmGlyph& source, ku::Glyph& glyph);
  void addShape(const VlmImageRecord& record, const VlmShape& shape, ku::Layer& layer);
  void headerValue(const std::string& element);

  Parser* owner_;
  int pictureState_ = 0;
  std::unique_ptr<VlmPicture> picture_;
  ku::Font* font_ = nullptr;
  ku::Style* style_ = nullptr;
  const bool* headerOnly_ = nullptr;
  double unitsPerEm_ = 1000;
  std::map<int, double> metrics_;
  VlmFontData fontData_;
  std::list<ku::Pair> pairs_;
  VlmGlyph glyph_;
  VlmImageRecord image_;
  VlmShape shape_;
  std::string elementText_;
  std::string photoText_;
  std::ostringstream svgText_;
  // Elements open inside the SVG markup being collected.
  int svgDepth_ = 0;
  bool inHeader_ = false;
  bool inData_ = false;
  ku::PngReader png_;
  // Bytes of pictures decoded and copied into glyphs, against pictureBudget.
  std::uint64_t decodedBytes_ = 0;
  std::uint64_t pictureFileBytes_ = 0;  // of the picture files opened
  std::uint64_t pictureBudget() const;
  // Counts `bytes` of pictures against the budget; false (with a note)
  // when they would exceed it.
  bool spend(std::uint64_t bytes);
  // Shapes still to take each picture, by pictureKey.
  std::unordered_map<std::string, std::size_t> pictureUses_;
  // Picture files tried, by where they lie (null: not usable).
  std::unordered_map<std::string, VlmPicture*> fileIndex_;
  // A picture file by its resolved path, an in-document picture by its
  // lower-case name.
  std::string pictureKey(const VlmShape& shape) const;
};

// Reads Vellum photo-fonts: a glyph is a set of pictures, one per pixel
// size, kept in the file (base64 PNG or SVG markup) or in files beside it,
// which are opened through this reader (only inside the font's folder).
// Nothing is written to the log here: notes() says what was left out and
// error() why a file was refused; the loader writes them with the file name.
class Parser : public xml::UriReader {
public:
  Parser();
  ~Parser() override;

  bool parse(std::istream* in, ku::Package* package, const std::string& basePath, const bool* headerOnly);

  const std::string& error() const { return error_; }
  // What was left out, by kind, with counts.
  const std::map<std::string, int>& notes() const { return notes_; }

  void note(const std::string& what) { ++notes_[what]; }
  void setError(const std::string& text) { error_ = text; }

private:
  std::unique_ptr<VlmParser> parser_;
  std::string error_;
  std::map<std::string, int> notes_;
};

// The seam to the SVG picture reader: the shapes an SVG document draws.
// False when it is not read.
bool readSvgPicture(std::istream& in, std::vector<ku::Shape>& shapes, Parser& owner, const std::string& name);

}  // namespace vlm
