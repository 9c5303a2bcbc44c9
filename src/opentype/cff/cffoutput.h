#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/hinting.h"
#include "model/matrix.h"
#include "model/rect.h"
#include "model/style.h"
#include "opentype/sfnt/table.h"
#include "postscript/psencoder.h"

class AutohintGlyph;

namespace ku {
class Glyph;
namespace Options {
struct OpenType;
}
}  // namespace ku

namespace ot {

// Above this many glyphs the table is written CID-keyed (one Font DICT,
// glyph index = CID), since name-keyed tables of that size were found to
// trouble older rasterisers.
inline constexpr size_t kCffCidGlyphThreshold = 10000;

// defaultWidthX and nominalWidthX for a font whose rounded advance widths
// occur with the given counts: the pair that makes the charstrings'
// width operands smallest, when it saves more than the two Private DICT
// entries cost. With no width both become 0; with one distinct width it
// becomes the default and the nominal keeps its value; when no pair pays
// for itself both keep their values.
void chooseCffWidths(const std::map<int32_t, uint32_t>& widthCounts, double& defaultWidthX,
                     double& nominalWidthX);

// The charset of a name-keyed table from the string ids of all glyphs
// (glyph 0, always .notdef, is not listed): the runs of consecutive ids
// as ranges, format 1 unless a run needs a count above 255 (format 2), or
// format 0 when listing every id is strictly smaller.
std::vector<uint8_t> cffCharset(const std::vector<uint16_t>& sids);
// The charset of a CID-keyed table of `glyphCount` glyphs: format 2, CIDs
// 1 to glyphCount - 1 in one range.
std::vector<uint8_t> cffCidCharset(size_t glyphCount);

// Builds the bytes of a 'CFF ' table from a glyph list and the font's
// names, flags, metrics and PostScript hinting values, through the Type 2
// encoder: header, Name INDEX, Top DICT, String INDEX, an empty Global
// Subrs INDEX, charset, CharStrings, Private DICT and local Subrs; above
// kCffCidGlyphThreshold glyphs a CID-keyed table with FDSelect and a
// one-entry FDArray.
//
// The caller fills the records, then calls prepare (string ids, widths,
// charstrings) and layout (the bytes).
class CffOutput {
public:
  CffOutput();
  CffOutput(const CffOutput&) = delete;
  CffOutput& operator=(const CffOutput&) = delete;

  // Makes glyph 0 the glyph named ".notdef", as CFF requires: the first
  // glyph of that name is moved to the front, or, when there is none, a
  // new empty glyph with half the em as advance is inserted there (the
  // list then owns its single reference). Answers whether the list changed.
  static bool placeNotdef(std::vector<ku::Glyph*>& glyphs, double unitsPerEm);

  // Takes the encoder settings from the export options (null: integer
  // rounding, no direction fixing).
  void setOptions(const ku::Options::OpenType* options);

  // String ids, CID switch, widths and every glyph's charstring, in list
  // order. Writes the console progress for large fonts unless `quiet`.
  void prepare(const std::vector<ku::Glyph*>& glyphs, bool quiet = true);
  // The complete table. Exception 53 when a section does not land at its
  // planned offset (an internal inconsistency, never expected).
  std::vector<uint8_t> layout();

  // The union of the encoded glyphs' boxes; empty when no glyph has one.
  const ku::Rect& fontBox() const { return encoder_.fontBox; }

  // --- the font's records, filled by the caller ---------------------------
  ku::Style::Names names;
  ku::Style::Flags flags;
  ku::Style::Metrics metrics;
  ku::FontHinting hinting;
  // Applied to outlines and widths (identity for plain export).
  ku::Matrix matrix;
  AutohintGlyph* autohinter = nullptr;  // not owned
  uint8_t majorVersion = 1;
  uint8_t minorVersion = 0;

  // --- results of prepare ---------------------------------------------------
  bool cidKeyed = false;
  double defaultWidthX = 0;
  double nominalWidthX = 0;
  std::vector<uint16_t> sids;  // one per glyph

private:
  // The string id of a text, adding it to the String INDEX when it is new.
  uint16_t sid(const std::string& text);
  std::vector<uint8_t> topDict(uint32_t charsetOffset, uint32_t charStringsOffset, uint32_t privateSize,
                               uint32_t privateOffset, uint32_t fdArrayOffset, uint32_t fdSelectOffset);
  std::vector<uint8_t> privateDict();
  std::vector<uint8_t> fontDict(uint32_t privateSize, uint32_t privateOffset);
  std::string postScriptName() const;

  std::map<std::string, uint16_t> nameIds_;
  std::vector<std::string> strings_;  // the String INDEX, id 391 first
  ps::CffEncoder encoder_;
  bool roundIntegers_ = true;
  bool fixDirection_ = false;
  size_t glyphCount_ = 0;
  bool prepared_ = false;
};

// The 'CFF ' table of PostScript-flavoured OpenType output. The writer
// fills the glyph list and the records and calls recalc, which completes
// the glyph list (.notdef first), sets 'maxp' numGlyphs, encodes the
// glyphs, lays out the table and sets the 'head' bounding box from the
// outlines (the font file compiles this table before 'maxp' and 'head');
// put writes the bytes.
//
// A CFF builder that compiles a Type 1 program is not part of this
// program: with the builder switch on the table is written by the native
// encoder all the same, and a line on programLog says so.
class tCffOutput : public Table {
public:
  explicit tCffOutput(const Tag& tag = "CFF ", FontFile* fontFile = nullptr);
  ~tCffOutput() override;

  void setAutohinter(AutohintGlyph* autohinter) { output.autohinter = autohinter; }
  void setUseCffBuilder(bool use) { useCffBuilder = use; }

  // Exception 12 without a preparable 'maxp', 10 without a preparable
  // 'head'; state recalculated.
  void recalc() override;
  // Exception 6 without a usable output, 18 before any recalc; the bytes
  // of the last recalc; state written.
  void put(Stream* stream) override;

  std::vector<ku::Glyph*>* glyphVector() override { return &glyphs; }
  const std::vector<uint8_t>& data() const { return bytes_; }

  // One reference per entry, owned by the table; null entries allowed.
  std::vector<ku::Glyph*> glyphs;
  CffOutput output;
  bool useCffBuilder = true;

private:
  std::vector<uint8_t> bytes_;
};

}  // namespace ot
