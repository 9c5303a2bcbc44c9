/*
 * Turns a photo-font XML document into glyphs whose layers hold scaled PNG pictures or SVG
 * outlines. The XML events first gather header values, pictures, glyph records, code points and
 * pairs; only after the whole document has parsed does buildFont make glyphs, so a glyph may refer
 * to a picture that comes later. Pictures in the document are decoded as their element ends, while
 * picture files are opened at the first shape that needs them. Both draw on one budget of decoded
 * bytes, as do the copies placed in glyphs. What is left out is noted on the owning reader instead
 * of stopping the read.
 */
#include "io/vlm/vlmparser.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/limits.h"
#include "model/namehelpers.h"
#include "model/package.h"
#include "model/style.h"
#include "svg/picture.h"

namespace vlm {

namespace {

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;
// Bytes of pictures decoded and placed in glyphs for one font: a few
// compressed bytes stand for many pixels, and one picture may be drawn by
// any number of glyphs. The budget is a share per byte read (the document
// and the picture files beside it), at least the floor, never more than
// the ceiling; past it pictures are left out (named in the notes).
constexpr std::uint64_t kMaxDecodedBytes = 1ull << 30;
constexpr std::uint64_t kMinDecodedBytes = 16ull << 20;
constexpr std::uint64_t kDecodedBytesPerInputByte = 128;

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Changes ASCII letters only, so the bytes of UTF-8 names stay as they are and the result does not
// depend on the locale.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// %i also takes hexadecimal and octal: "0x10" gives 16 and "010" gives 8. Null or text without a
// number gives 0, so a missing attribute reads as zero.
int integer(const char* text) {
  int value = 0;
  if (text) std::sscanf(text, " %i", &value);
  return value;
}

// The value of attribute `name`, or null.
const char* attribute(const char** attributes, const char* name) {
  // The array alternates names and values and ends with a null name, hence the step of two.
  for (int i = 0; attributes && attributes[i]; i += 2)
    if (is(attributes[i], name)) return attributes[i + 1];
  return nullptr;
}

// Base64 text to bytes in one pass, whitespace skipped; false at the first
// character that is neither (padding ends the data).
bool decodeBase64(const std::string& text, std::string& bytes) {
  // Built once: 0 to 63 for the alphabet, -2 for whitespace to skip, -1 for everything else,
  // padding included.
  static const auto kValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) values[std::uint8_t(alphabet[i])] = std::int8_t(i);
    for (char c : {' ', '\t', '\r', '\n'}) values[std::uint8_t(c)] = -2;
    return values;
  }();
  bytes.clear();
  bytes.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int pending = 0;
  for (const char c : text) {
    const int v = kValues[std::uint8_t(c)];
    if (v == -2) continue;
    if (v < 0) return c == '=';
    // Each character adds six bits and a byte is taken once eight are waiting. For "TW" the values
    // 19 and 22 make 1238 with 12 bits pending; shifting right by 4 gives 77, the letter M, and 4
    // bits wait for the next character. Old high bits fall off the unsigned value harmlessly,
    // since only the lowest pending bits are still needed.
    bits = (bits << 6) | std::uint32_t(v);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      bytes += char((bits >> pending) & 0xFF);
    }
  }
  return true;
}

// Counts name and value pairs, not array entries. Callers check it before they index the array by
// position.
int attributeCount(const char** attributes) {
  int n = 0;
  while (attributes && attributes[2 * n]) ++n;
  return n;
}

}  // namespace

// --- the SVG picture seam -----------------------------------------------------

bool readSvgPicture(std::istream& in, std::vector<ku::Shape>& shapes, Parser& owner, const std::string& name) {
  svg::SvgPictureParser parser;
  // Images the picture links to open through the font's own reader, which
  // keeps them inside the font's folder.
  parser.setExternalReader(&owner);
  parser.setLogName(name);
  if (parser.parse(in, shapes)) return true;
  // The reader has logged its reason with the picture's name.
  owner.note("SVG pictures that cannot be read");
  return false;
}

// --- XML events -----------------------------------------------------------------

void VlmParser::startElement(const char* name, const char** attributes) {
  // Cleared at every start tag, so headerValue sees only the text that came after the latest one.
  elementText_.clear();
  // Inside an SVG picture every element is markup to copy, even one named "glyph" or "image", so
  // this test must come before the names are looked at.
  if (pictureState_ == 2) {
    xml::writeStartTag(name, attributes, svgText_);
    ++svgDepth_;
    return;
  }
  if (is(name, "header")) {
    inHeader_ = true;
  } else if (is(name, "data")) {
    // When only the header is wanted, parsing stops here, before any picture is decoded.
    if (headerOnly_ && *headerOnly_) {
      stopParser();
      return;
    }
    // An "image" element has two meanings: inside "data" it defines a picture, elsewhere it is an
    // image record of a glyph. This flag tells them apart.
    inData_ = true;
  } else if (is(name, "image") && inData_) {
    const char* id = attribute(attributes, "id");
    const char* type = attribute(attributes, "type");
    if (type && is(type, "svg")) {
      picture_ = std::make_unique<VlmPictureSvg>();
      pictureState_ = 2;
      svgDepth_ = 0;
      svgText_.str("");
      svgText_.clear();
      // The content of the image element is wrapped in an "svg" root of its own. The wrapper is
      // not counted in svgDepth_, so an end tag met at depth 0 is that of the image element
      // itself.
      xml::writeStartTag("svg", nullptr, svgText_);
    } else {
      picture_ = std::make_unique<VlmPicturePhoto>();
      pictureState_ = 1;
      photoText_.clear();
    }
    picture_->id = id ? id : "";
  } else if (is(name, "glyph")) {
    glyph_ = VlmGlyph();
    if (attributes && attributes[0] && is(attributes[0], "id")) glyph_.name = attributes[1];
  } else if (is(name, "image")) {
    image_ = VlmImageRecord();
    if (const char* v = attribute(attributes, "id")) image_.id = v;
    image_.shiftX = integer(attribute(attributes, "shift_x"));
    image_.shiftY = integer(attribute(attributes, "shift_y"));
    if (const char* v = attribute(attributes, "type")) image_.type = is(v, "svg") ? 2 : 1;
  } else if (is(name, "shape")) {
    shape_ = VlmShape();
    if (attributes && attributes[0]) {
      // Only the first attribute counts: its name says where the picture lies and its value is the
      // reference. Any name other than "system" or "file" means a picture inside the document.
      shape_.source = is(attributes[0], "system") || is(attributes[0], "file") ? 1 : 0;
      shape_.reference = attributes[1];
    }
  } else if (is(name, "ppm")) {
    if (attributes && attributes[0]) shape_.ppm = integer(attributes[1]);
  } else if (is(name, "bbox")) {
    shape_.boxX = integer(attribute(attributes, "x"));
    shape_.boxY = integer(attribute(attributes, "y"));
    shape_.boxWidth = integer(attribute(attributes, "width"));
    shape_.boxHeight = integer(attribute(attributes, "height"));
  } else if (is(name, "base")) {
    shape_.baseX = integer(attribute(attributes, "x"));
    shape_.baseY = integer(attribute(attributes, "y"));
  } else if (is(name, "delta")) {
    shape_.deltaX = integer(attribute(attributes, "x"));
    shape_.deltaY = integer(attribute(attributes, "y"));
  } else if (is(name, "map")) {
    // Values are read by position, so the element is taken only with exactly these two attributes
    // in this order. A code may be written in hexadecimal: "0x41" is stored as 65. Several
    // elements may give one glyph several codes.
    if (attributeCount(attributes) == 2 && is(attributes[0], "id") && is(attributes[2], "unc")) {
      long long code = -1;
      if (std::sscanf(attributes[3], " %lli", &code) == 1) {
        if (code < 0 || code > kMaxCodePoint)
          owner_->note("code points above U+10FFFF");
        else
          fontData_.codes.emplace(attributes[1], std::uint32_t(code));
      }
    }
  } else if (is(name, "pair")) {
    // The same strict order holds here: left name, right name, then the value. A pair whose value
    // is not a number is dropped.
    if (attributeCount(attributes) == 3 && is(attributes[0], "left") && is(attributes[2], "right") &&
        is(attributes[4], "x")) {
      int value = 0;
      if (std::sscanf(attributes[5], " %i", &value) == 1) pairs_.push_back(ku::Pair{attributes[1], attributes[3], double(value)});
    }
  }
}

void VlmParser::endElement(const char* name) {
  if (pictureState_ == 2) {
    // Depth above zero means the tag closes an element within the markup; at zero it closes the
    // picture, and the collected text can be parsed.
    if (svgDepth_ > 0) {
      xml::writeEndTag(name, svgText_);
      --svgDepth_;
      return;
    }
    finishSvg();
    return;
  }
  if (is(name, "header")) {
    inHeader_ = false;
  } else if (is(name, "data")) {
    inData_ = false;
  } else if (is(name, "image") && pictureState_ == 1) {
    finishPhoto();
  } else if (is(name, "glyph")) {
    fontData_.glyphs.push_back(std::move(glyph_));
    glyph_ = VlmGlyph();
  } else if (is(name, "image")) {
    // Sizes go from small to large, which sets the order of shapes in the layer. The stable sort
    // keeps sizes of equal ppm in document order.
    std::stable_sort(image_.shapes.begin(), image_.shapes.end(), VlmShape::shape_ppm_less);
    glyph_.images.push_back(std::move(image_));
    image_ = VlmImageRecord();
  } else if (is(name, "shape")) {
    image_.shapes.push_back(shape_);
  } else if (inHeader_) {
    headerValue(name);
  }
}

void VlmParser::contentData(const char* text, int length) {
  if (pictureState_ == 1) {
    // The whole text is kept and decoded once at the element's end: expat
    // splits character data wherever its buffers end.
    photoText_.append(text, std::size_t(length));
  } else if (pictureState_ == 2) {
    svgText_ << xml::escapeXmlText(std::string(text, std::size_t(length)));
  } else if (inHeader_ || inData_) {
    elementText_.append(text, std::size_t(length));
  }
}

// Called at the end of each header element that endElement does not handle itself. Names it does
// not know fall through to the metrics table and, when not found there either, are ignored.
void VlmParser::headerValue(const std::string& element) {
  std::string text = elementText_;
  xml::trim(text);
  ku::Style& s = *style_;
  if (element == "version" || element == "copyright" || element == "source") {
    s.names.byKeyword[element] = text;
  } else if (element == "family") {
    s.names.family = text;
  } else if (element == "style") {
    s.names.style = text;
  } else if (element == "face_name") {
    s.names.legacyFamily = text;
  } else if (element == "full_name") {
    s.names.fullName = text;
  } else if (element == "upm") {
    const double v = std::atof(text.c_str());
    // Zero, negative or unreadable sizes keep the earlier value, 1000 by default, because the
    // value scales all shapes and advances.
    if (v > 0) unitsPerEm_ = v;
  } else {
    // The numbers are the keys under which buildFont hands the values to setStyleMetrics. The
    // descender changes sign on the way: a header value of 200 is stored as -200.
    static const std::pair<const char*, int> kMetrics[] = {{"ascender", 0},  {"descender", 1}, {"external_leading", 2},
                                                           {"capHeight", 5}, {"xHeight", 6},   {"italicAngle", 9}};
    for (const auto& [key, id] : kMetrics)
      if (element == key) metrics_[id] = id == 1 ? -std::atof(text.c_str()) : std::atof(text.c_str());
  }
}

// --- pictures -----------------------------------------------------------------

void VlmParser::addPicture(std::unique_ptr<VlmPicture> picture) {
  // The size before the push is the index of the new picture. With a repeated id emplace keeps the
  // first entry; the later picture is still stored but cannot be found by name.
  fontData_.pictureIndex.emplace(lower(picture->id), fontData_.pictures.size());
  fontData_.pictures.push_back(std::move(picture));
}

std::uint64_t VlmParser::pictureBudget() const {
  // Worked out anew at each call, so it grows as input is read. 64 KiB of input would give 8 MiB
  // and is raised to the floor of 16 MiB; 1 MiB gives 128 MiB; from 8 MiB on the ceiling of 1 GiB
  // holds.
  return std::min(kMaxDecodedBytes,
                  std::max(kMinDecodedBytes, kDecodedBytesPerInputByte * (bytesRead() + pictureFileBytes_)));
}

bool VlmParser::spend(std::uint64_t bytes) {
  // A refused amount is not counted, so a smaller picture later on may still fit. Reaching the
  // budget exactly is allowed.
  if (decodedBytes_ + bytes > pictureBudget()) {
    owner_->note("pictures past the decoding budget");
    return false;
  }
  decodedBytes_ += bytes;
  return true;
}

// The leading \x01 keeps file keys apart from picture names in the document. buildFont and
// addShape must use the same key, or the count of remaining uses would go wrong.
std::string VlmParser::pictureKey(const VlmShape& shape) const {
  // A file is known by where it lies, however the reference spells it.
  return shape.source == 1 ? "\x01" + owner_->resolve(shape.reference.c_str()) : lower(shape.reference);
}

void VlmParser::finishPhoto() {
  pictureState_ = 0;
  // Taken out of the member first, so each early return below discards the picture and leaves none
  // half read.
  std::unique_ptr<VlmPicture> picture = std::move(picture_);
  auto* photo = static_cast<VlmPicturePhoto*>(picture.get());
  // With the budget already used up, even the base64 text is not decoded.
  if (decodedBytes_ >= pictureBudget()) {
    owner_->note("pictures past the decoding budget");
    return;
  }
  std::string bytes;
  const bool text = decodeBase64(photoText_, bytes);
  photoText_.clear();
  // clear alone would keep the capacity, and the text of a large photo can take megabytes.
  photoText_.shrink_to_fit();
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // Weighed by its header before any pixel is decoded: a few compressed
  // bytes may declare a picture of hundreds of megabytes.
  const std::uint64_t declared = ku::declaredPngBytes(data, bytes.size());
  if (text && !spend(declared)) return;
  if (!text || !png_.decodeBytes(data, bytes.size(), &photo->bitmap)) {
    // The declared size was charged before decoding, so a failed decode gives it back. Text that
    // was not valid base64 was never charged.
    if (text) decodedBytes_ -= declared;
    owner_->note("embedded photos that are no PNG");
    return;
  }
  addPicture(std::move(picture));
}

void VlmParser::finishSvg() {
  pictureState_ = 0;
  // Closes the root element that startElement opened, which makes the collected text a complete
  // document.
  xml::writeEndTag("svg", svgText_);
  std::unique_ptr<VlmPicture> picture = std::move(picture_);
  auto* svg = static_cast<VlmPictureSvg*>(picture.get());
  std::istringstream in(svgText_.str());
  svgText_.str("");
  if (!readSvgPicture(in, svg->shapes, *owner_, svg->id)) return;
  // Contours are marked closed even where the SVG left the path open; findPicture does the same
  // for SVG files.
  for (ku::Shape& shape : svg->shapes)
    for (ku::Contour& contour : shape.contours) contour.open = false;
  addPicture(std::move(picture));
}

// Looks first among the pictures by lower-case name, then among files already tried, and only then
// opens a file. Null means nothing usable: an empty reference, a failed read or a picture of the
// other type.
VlmPicture* VlmParser::findPicture(const VlmShape& shape, int type) {
  if (shape.reference.empty()) return nullptr;
  VlmPicture* found = nullptr;
  // This lookup covers file references too, so a picture already stored under the same name is
  // used before any file is opened.
  const auto at = fontData_.pictureIndex.find(lower(shape.reference));
  const auto known = shape.source == 1 ? fileIndex_.find(pictureKey(shape)) : fileIndex_.end();
  if (at != fontData_.pictureIndex.end()) {
    found = fontData_.pictures[at->second].get();
  } else if (known != fileIndex_.end()) {
    found = known->second;
  } else if (shape.source == 1) {
    // A file beside the font, opened once and kept under where it lies.
    std::ifstream file;
    if (owner_->open(shape.reference.c_str(), file)) {
      file.seekg(0, std::ios::end);
      // The file size is added before decoding because it raises the budget this picture is then
      // checked against.
      if (const std::streamoff size = file.tellg(); size > 0) pictureFileBytes_ += std::uint64_t(size);
      file.seekg(0);
      std::unique_ptr<VlmPicture> loaded;
      if (type == 2) {
        auto svg = std::make_unique<VlmPictureSvg>();
        if (readSvgPicture(file, svg->shapes, *owner_, shape.reference)) {
          for (ku::Shape& s : svg->shapes)
            for (ku::Contour& contour : s.contours) contour.open = false;
          loaded = std::move(svg);
        }
      } else if (decodedBytes_ < pictureBudget()) {
        auto photo = std::make_unique<VlmPicturePhoto>();
        const std::uint64_t declared = ku::declaredPngBytes(file);
        if (!spend(declared)) {
          // Left out unread, named by spend.
        } else if (png_.decodeImageDataUri(ku::PngReader::kRawPng, &file, &photo->bitmap)) {
          loaded = std::move(photo);
        } else {
          decodedBytes_ -= declared;
          owner_->note("photo files that are no PNG");
        }
      }
      if (!loaded && type != 2 && decodedBytes_ >= pictureBudget()) owner_->note("pictures past the decoding budget");
      if (loaded) {
        loaded->id = shape.reference;
        // The plain pointer stays valid after the move: fontData_.pictures owns the object through
        // a unique_ptr, so growth of the vector does not move the picture itself.
        found = loaded.get();
        addPicture(std::move(loaded));
      }
    } else {
      owner_->note("picture files that cannot be opened");
    }
    // Tried once: a file that failed is not opened again for the next glyph.
    fileIndex_.emplace(pictureKey(shape), found);
  }
  // The check also covers pictures found by name or kept from an earlier try. The casts in
  // addShape rely on it.
  if (found && found->type() != type) {
    // A photo is never drawn as SVG, nor the reverse.
    owner_->note("references to a picture of the other kind");
    return nullptr;
  }
  return found;
}

// --- building the font ----------------------------------------------------------

void VlmParser::addShape(const VlmImageRecord& record, const VlmShape& shape, ku::Layer& layer) {
  // Font units per pixel; buildGlyph has already ruled out a ppm of zero or less. With 1000 units
  // and 100 ppm the scale is 10, and the negative y turns rows counted downward into heights:
  // pixel (3, 5) becomes (30, -50).
  const double s = unitsPerEm_ / shape.ppm;
  const ku::Matrix scale(s, 0, 0, -s, 0, 0);
  VlmPicture* picture = findPicture(shape, record.type);
  if (record.type == 2) {
    auto* svg = static_cast<VlmPictureSvg*>(picture);
    // Each glyph gets its own copy of the outlines, so the size of shapes and nodes is charged for
    // every use, not once per picture.
    std::uint64_t copied = 0;
    if (svg)
      for (const ku::Shape& source : svg->shapes) copied += sizeof(ku::Shape) + source.nodesCount() * sizeof(ku::Node);
    if (svg && !svg->shapes.empty() && spend(copied)) {
      for (const ku::Shape& source : svg->shapes) {
        layer.shapes.push_back(source);
        layer.shapes.back().transform(scale);
      }
    } else {
      // Without a usable picture the layer still gets an empty shape carrying the scale, as a
      // photo that is not found does below.
      layer.shapes.emplace_back();
      layer.shapes.back().matrix = scale;
    }
    return;
  }
  layer.shapes.emplace_back();
  ku::Shape& made = layer.shapes.back();
  ku::Matrix matrix = scale;
  if (auto* photo = static_cast<VlmPicturePhoto*>(picture)) {
    // The box is measured from the base point with y upward, so its top edge is boxY + boxHeight,
    // negated for downward rows. With boxY -3 and boxHeight 20 the top lies at -17.
    const double x0 = shape.boxX, y0 = -(double(shape.boxY) + shape.boxHeight);
    // The same corner counted from the picture's own top left, for the crop. With baseY 20, boxY
    // -3 and boxHeight 20 the box starts at row 3. Negative results are clamped to 0.
    const int x = std::max(0, shape.baseX + shape.boxX), y = std::max(0, shape.baseY - shape.boxY - shape.boxHeight);
    std::size_t& uses = pictureUses_[pictureKey(shape)];
    // The count includes the shape now being built, so after this step it says how many are still
    // to come. The test keeps the unsigned value from wrapping below zero.
    if (uses > 0) --uses;
    if (shape.boxWidth > 0 && shape.boxHeight > 0) {
      // The last shape to use a whole picture takes it rather than a copy;
      // every copy counts against the budget like a decoded picture.
      const bool whole = x == 0 && y == 0 && shape.boxWidth == photo->bitmap.width() &&
                         shape.boxHeight == photo->bitmap.height();
      // Moving empties the stored bitmap, which is why both conditions are needed: no later shape
      // may want it, and this one must use all of it.
      if (uses == 0 && whole)
        made.picture = std::move(photo->bitmap);
      else if (spend(std::uint64_t(std::min(shape.boxWidth, photo->bitmap.width())) *
                     std::uint64_t(std::min(shape.boxHeight, photo->bitmap.height())) * 4))
        made.picture.copyRect(photo->bitmap, x, y, shape.boxWidth, shape.boxHeight);
    }
    matrix = ku::Matrix::translation(x0, y0);
    matrix.multiply(scale);
  }
  made.matrix = matrix;
}

void VlmParser::buildGlyph(const VlmGlyph& source, ku::Glyph& glyph) {
  glyph.name = source.name;
  glyph.advance = ku::Point(0, 0);
  int number = 0;
  bool first = true;
  for (const VlmImageRecord& record : source.images) {
    // Records without shapes are counted as well, so the number in a layer name is the position in
    // the document. If the second record is empty, a third one with id "v0" becomes "Layer 3".
    ++number;
    if (record.shapes.empty()) continue;
    ku::KumoData* data = glyph.kumoData();
    // The first record that has shapes is always "Body", whatever its id.
    const std::string name = first ? "Body" : record.id == "v0" ? "Layer " + std::to_string(number) : record.id;
    first = false;
    data->editLayers().emplace_back(name);
    ku::Layer& layer = data->editLayers().back();
    for (const VlmShape& shape : record.shapes) {
      if (shape.ppm <= 0) {
        // No size: there is no scale to draw it at.
        owner_->note("picture sizes without pixels per em");
        continue;
      }
      // The advance is the largest over all sizes, not that of one size. A deltaX of 55 at 100 ppm
      // with 1000 units gives 550. As it starts from 0, negative deltas have no effect.
      glyph.advance.x = std::max(glyph.advance.x, shape.deltaX * unitsPerEm_ / shape.ppm);
      glyph.advance.y = std::max(glyph.advance.y, shape.deltaY * unitsPerEm_ / shape.ppm);
      addShape(record, shape, layer);
    }
    // The shift is applied as it stands, without the ppm scaling that the deltas get, and moves
    // the whole layer.
    if (record.shiftX != 0 || record.shiftY != 0)
      layer.matrix.multiply(ku::Matrix::translation(record.shiftX, record.shiftY));
  }
  // Codes are tied to glyphs by name only, so a code for a name that no glyph has is dropped
  // without a note.
  const auto [from, to] = fontData_.codes.equal_range(source.name);
  for (auto it = from; it != to; ++it) glyph.addUnicode(it->second);
}

void VlmParser::buildFont() {
  xml::StyleMetricsRecord record;
  record.unitsPerEm = unitsPerEm_;
  record.values = metrics_;
  xml::setStyleMetrics(record, style_);
  style_->completeNames();

  // Added before every other glyph, with a fifth of the em as advance. That advance remains only
  // if the document has no ".notdef"; otherwise buildGlyph replaces it.
  auto* notdef = new ku::Glyph;
  notdef->name = ".notdef";
  notdef->index = 0;
  notdef->advance = ku::Point(unitsPerEm_ / 5, 0);
  font_->glyphs.push_back(notdef);
  const VlmGlyph* notdefSource = nullptr;
  for (const VlmGlyph& g : fontData_.glyphs)
    if (g.name == ".notdef") {
      notdefSource = &g;
      break;
    }
  // All uses must be counted before the first glyph is built. Otherwise the first shape would look
  // like the last one and take a bitmap that others still need. The conditions match the shapes
  // for which addShape can find a picture.
  for (const VlmGlyph& g : fontData_.glyphs)
    for (const VlmImageRecord& record : g.images)
      for (const VlmShape& shape : record.shapes)
        if (shape.ppm > 0 && !shape.reference.empty()) ++pictureUses_[pictureKey(shape)];
  if (notdefSource) buildGlyph(*notdefSource, *notdef);
  for (const VlmGlyph& g : fontData_.glyphs) {
    // Compared by address, so only the first ".notdef" is skipped; a second one becomes an
    // ordinary glyph.
    if (&g == notdefSource) continue;
    auto* glyph = new ku::Glyph;
    // Read before the push, so the index equals the glyph's place in the list.
    glyph->index = std::int32_t(font_->glyphs.size());
    font_->glyphs.push_back(glyph);
    buildGlyph(g, *glyph);
  }
  // Has to wait until all glyphs are in the list with their names and code points set.
  font_->rebuildGlyphMaps();
  ku::setPairs(font_->features, pairs_);
}

bool VlmParser::parse(std::istream* in, ku::Package* package, const bool* headerOnly) {
  // A parse that broke off inside a picture would leave these set, and the next document's
  // elements would be taken for picture content.
  picture_.reset();
  pictureState_ = 0;
  inHeader_ = inData_ = false;
  // Missing arguments or a bad stream return false without setting an error text; only XML
  // failures below set one.
  if (!owner_ || !package || !package->font || !package->style || !in || !*in) return false;
  font_ = package->font.get();
  style_ = package->style.get();
  headerOnly_ = headerOnly;
  if (!xml::XmlParser::parse(*in)) {
    // The position and reason can be asked for only while the expat parser exists; without it a
    // general message is given.
    if (XML_Parser p = handle())
      owner_->setError(std::string("line ") + std::to_string(XML_GetCurrentLineNumber(p)) + ": " +
                       XML_ErrorString(XML_GetErrorCode(p)));
    else
      owner_->setError("the XML cannot be read");
    return false;
  }
  picture_.reset();
  buildFont();
  return true;
}

// --- the reader -------------------------------------------------------------------

Parser::Parser() : parser_(std::make_unique<VlmParser>(this)) {}

Parser::~Parser() = default;

bool Parser::parse(std::istream* in, ku::Package* package, const std::string& basePath, const bool* headerOnly) {
  // Set before parsing because picture files are resolved and opened through this reader while the
  // font is built.
  setBasePath(basePath.c_str());
  return parser_->parse(in, package, headerOnly);
}

}  // namespace vlm
