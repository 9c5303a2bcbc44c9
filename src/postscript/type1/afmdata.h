#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/features.h"
#include "model/hinting.h"
#include "model/package.h"
#include "model/rect.h"

namespace ku {
class Style;
}

namespace t1 {

class GlyphNames;
struct Type1Encoding;

// The metrics of one glyph in a metrics file.
struct MetricsRecord {
  std::string name;
  int code = -1;  // -1 when unencoded
  double width = 0;
  ku::Rect box;

  // Encoded records by ascending code first, then the unencoded ones; equal
  // codes by name.
  bool operator<(const MetricsRecord& other) const;
};

// Each name's lowest code in a font's own encoding (-1 for a name it does
// not hold), for looking up every glyph: a walk of the encoding per glyph
// cost a big font's AFM and PFM more than its glyphs' boxes.
class CodesByName {
public:
  explicit CodesByName(const std::map<uint32_t, std::string>& encoding);
  int operator()(const std::string& name) const;

private:
  std::unordered_map<std::string_view, int> first_;
};

// Whether a record of `code` and `name` comes before one of `otherCode`
// and `otherName` in that order.
bool metricsBefore(int code, std::string_view name, int otherCode, std::string_view otherName);

// The records in that order, equal ones as they come: pointers into
// `records`, so that sorting moves no name.
std::vector<const MetricsRecord*> inMetricsOrder(const std::vector<MetricsRecord>& records);
// The pairs by left name, then by right name (byte order), equal ones as
// they come: pointers into `pairs`. The names are ranked once and the pairs
// sorted by rank: comparing the names at every step of the sort cost a font
// of many pairs more than writing them.
std::vector<const ku::Pair*> inKerningOrder(const std::list<ku::Pair>& pairs);

// The record the AFM, PFM and INF files are written from. Values built from
// a font are in units of a 1000-unit em; glyph names are the ones the Type 1
// program is written with.
class AFMData {
public:
  AFMData() { setDefaults(); }
  // From the font: the glyphs under `names` and the program's `encoding`
  // when the writer of the program hands them on (the same the metrics
  // would work out again), else worked out here.
  explicit AFMData(const ku::Package* package, const GlyphNames* names = nullptr,
                   const Type1Encoding* encoding = nullptr);

  void setDefaults();
  // Writes the AFM, then the PFM, then the INF to whichever stream is not
  // null; false when one of them failed.
  bool write(std::ostream* afm, std::ostream* pfm, std::ostream* inf);
  void scaleKerning(double factor);
  // Metrics read from a companion file replace the style's values that are
  // still at their defaults (scaled to its em); the weight class always.
  void applyMetrics(ku::Style* style);

  uint32_t uniqueId = 0;
  std::string notice, copyright, fontName, fullName, familyName, weight, version, menuName, appleName;
  ku::Rect fontBBox;
  double italicAngle = 0;
  bool fixedPitch = false, serif = false, bold = false, italic = false;
  // Held in 64 bits: a value may enter at either end of 32 bits (a
  // descender of -1e10 is held at INT32_MIN), and the metrics files write
  // sums, differences and negations of them.
  int64_t underlinePosition = -100, underlineThickness = 50, capHeight = 700, xHeight = 500, winAscent = 900,
          descender = -200, ascender = 700, lineGap = 0;
  int windowsCharSet = 0;
  uint32_t appleFondId = 0;
  int pfmFamily = 0;
  // The font-specific encoding (code -> written glyph name); empty for none.
  std::map<uint32_t, std::string> encoding;
  int defaultChar = -1;
  int weightClass = 400;
  std::vector<ku::Stem> horizontalStems, verticalStems;
  std::vector<MetricsRecord> glyphs;
  std::list<ku::Pair> kerning;
  // Read from an AFM: the vertical kerning values (KPY pairs, the second
  // value of KP and KPH ones, when not 0) the model has no place for.
  std::size_t verticalKerningLeftOut = 0;
  int encodingKind = 0;  // 2: font-specific encoding

private:
  // `firstCodes`: each written name's lowest code point.
  void keepKerning(const ku::KerningMap& map, const GlyphNames& names,
                   const std::unordered_map<std::string, std::uint32_t>& firstCodes, double scale,
                   std::uint64_t allowance);
};

void writeAfm(const AFMData& data, std::ostream& out);
// The PFM file as bytes; the records get their Windows codes in a copy.
std::string pfmBytes(const AFMData& data);
void writeInf(const AFMData& data, std::ostream& out);

}  // namespace t1
