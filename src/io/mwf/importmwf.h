#pragma once

#include <cstdint>
#include <cstring>
#include <istream>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/bytebuffer.h"
#include "model/designspace.h"
#include "model/features.h"

namespace ku {
class Font;
class Glyph;
class Layer;
struct Package;
class Shape;
class Style;
class TrueTypeData;
}  // namespace ku

namespace mwf {

// Fixed-width values of the file: little-endian.
inline std::uint32_t little(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline std::int32_t littleSigned32(const std::uint8_t* p) { return std::int32_t(little(p, 4)); }
inline double littleDouble(const std::uint8_t* p) {
  const std::uint64_t bits = std::uint64_t(little(p + 4, 4)) << 32 | little(p, 4);
  double value = 0;
  std::memcpy(&value, &bits, 8);
  return value;
}

// A kerning pair as the file stores it: glyph positions in the font's glyph
// list and the value of the master being read.
struct MwfKerningPair {
  std::int32_t left = 0;
  std::int32_t right = 0;
  double value = 0;
};

// One record body, read whole into the reader's buffer and decoded from
// there. Reads past the body's end give 0 (the buffer is attached to exactly
// the body's bytes); counts are checked against the bytes that remain, so a
// count cannot make more items than the body could hold.
class Body {
public:
  ku::ByteBuffer buffer;
  std::uint32_t size = 0;

  std::uint32_t left() const { return buffer.used() < size ? size - buffer.used() : 0; }
  bool atEnd() const { return buffer.used() >= size; }
  std::int32_t number() { return buffer.getNumber(); }
  std::uint32_t byte() { return buffer.getByte(); }
  double getDouble() { return buffer.getDouble(); }
  std::string string() { return buffer.getString(); }
  // A count of items of at least `bytesEach` bytes each: false when the
  // remaining bytes cannot hold that many. A negative count reads as 0.
  bool count(std::int32_t& n, std::uint32_t bytesEach = 1) {
    n = number();
    if (n < 0) n = 0;
    return std::uint64_t(n) * bytesEach <= left();
  }
};

// The reading context of one parse: the file's framing, the record buffer,
// what the sections collect for later (design space, instances, kerning,
// feature text) and the first refusal's reason for the log.
class ImportMwf {
public:
  ImportMwf(ku::Package* package, std::istream* in);
  ~ImportMwf();
  ImportMwf(const ImportMwf&) = delete;
  ImportMwf& operator=(const ImportMwf&) = delete;

  bool readHeader();
  int countFonts();
  bool readFont(int master);
  void applyInstance(ku::Style* style, int master);

  // Why the last read failed: "record K at offset O: reason", or the header.
  const std::string& error() const { return error_; }
  // Kinds of records this model has no place for, with their counts: the
  // loader names them in one line.
  const std::map<std::string, int>& leftOut() const { return leftOut_; }

  ku::DesignSpace designSpace;
  std::vector<ku::Instance> instances;
  std::uint8_t options = 0;

  // --- framing (used by every section) ---
  // Reads one record head; false (key 2, length 0) when it cannot be read
  // or its body would reach past the end of the file.
  bool readRecordHead(std::uint32_t& key, std::uint32_t& length);
  // Skips the body of the record just read.
  bool skipBody(std::uint32_t length);
  // Skips records up to and including the next one with key `wanted`.
  bool skipTo(std::uint32_t wanted);
  // Reads the body of the record just read into the buffer.
  bool readBody(std::uint32_t length, Body& body);
  // The whole body as text.
  bool readText(std::uint32_t length, std::string& text);
  // A fixed-size little-endian value; false when the length differs.
  bool readFixed(std::uint32_t length, std::uint32_t wanted, void* out);
  std::int32_t readSigned16(std::uint32_t length, bool& ok);
  std::uint32_t readUnsigned16(std::uint32_t length, bool& ok);
  // Records the first failure with the current record's key and offset.
  bool fail(const std::string& reason);
  void noteLeftOut(const char* what) { ++leftOut_[what]; }

  // --- sections ---
  bool readFontInfo();
  bool readEncoding();
  bool readMetrics(int master);
  bool readKerning(int master);
  bool readOptions(Body& body);

  // --- glyph records ---
  bool readGlyph(Body& body, ku::Glyph& glyph, int& m, int master);
  bool readOldGlyph(ku::Glyph& glyph, int master);
  bool readOutline(Body& body, ku::Shape& shape, int& m, int master);
  bool readHints(Body& body, ku::Layer& layer, int m, int master);
  bool readGuides(Body& body, ku::Layer& layer, int m, int master);
  bool readTrueTypeData(Body& body, ku::TrueTypeData& data);
  bool readHintLinks(Body& body, ku::Layer& layer);
  bool readAnchors(Body& body, ku::Glyph& glyph, ku::Layer& layer);
  bool readAnchorColours(Body& body, ku::Layer& layer);
  bool readAnchorPositions(Body& body, ku::Layer& layer, int master);
  bool readGuideProperties(Body& body, ku::Layer& layer);
  bool readMaskWeights(Body& body);

  ku::Font* font = nullptr;
  ku::Style* style = nullptr;
  std::istream* in = nullptr;
  int masterCount = 1;
  std::unique_ptr<std::istringstream> featureText;
  std::vector<MwfKerningPair> kerningPairs;
  std::list<ku::Pair> kerningResult;
  // Warnings for the log (the loader adds the file's name).
  std::vector<std::string> notes;
  // Collected by the font information section for after its end.
  double hheaLineGap = 0;
  double typoLineGap = 0;
  double headUnitsPerEm = 0;

private:
  void postProcess();
  void renumberHintCommands(ku::Layer& layer);
  void expandKerning();
  void compileFeatures();
  bool readGlyphRecord(std::uint32_t key, std::uint32_t length, int master, ku::Glyph*& glyph,
                       ku::Layer*& layer, bool pictureFlag);

  // The record buffer: only grows, to the largest record decoded.
  std::vector<std::uint8_t> bytes_;
  std::uint64_t fileSize_ = 0;
  std::uint64_t recordOffset_ = 0;
  std::uint32_t recordKey_ = 0;
  std::string error_;
  std::map<std::string, int> leftOut_;
};

// Class definitions as feature-file classes; members that are no valid glyph
// names are replaced and counted, class names the syntax refuses are left
// out (each named in `skipped`).
std::string writeClasses(const std::map<std::string, std::string>& classes, std::vector<std::string>& skipped);

// The file's glyph names made unique: a name seen before gets the next
// free decimal suffix ("a", "a2", "a3"); each name keeps its own next
// suffix so that many equal names stay linear.
void makeNamesUnique(std::vector<std::string*>& names);

}  // namespace mwf
