#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "model/matrix.h"
#include "model/rect.h"
#include "postscript/cffindex.h"
#include "postscript/psencoder.h"

class AutohintGlyph;

namespace ku {
class Glyph;
namespace Options {
struct OpenType;
}
}  // namespace ku

namespace ot {

class FontFile;
class Reader;
class Stream;
class tCff;

// Above this many glyphs the table is written CID-keyed (one Font DICT,
// glyph index = CID), since name-keyed tables of that size were found to
// trouble older rasterisers.
inline constexpr size_t kCffCidGlyphThreshold = 10000;

// What the Top DICT (or a font DICT) tells the reader besides the table's
// records.
struct CffTopDict {
  uint32_t charset = 0;
  uint32_t encoding = 0;
  uint32_t charStrings = 0;  // 0: missing
  uint32_t fdArray = 0;
  uint32_t fdSelect = 0;
  bool hasPrivate = false;
  uint32_t privateSize = 0;
  uint32_t privateOffset = 0;
};

// What a Private DICT tells the reader besides the hinting record.
struct CffPrivateDict {
  bool hasSubrs = false;
  int64_t subrs = 0;  // relative to the Private DICT
  bool hasDefaultWidth = false;
  double defaultWidth = 0;
  bool hasNominalWidth = false;
  double nominalWidth = 0;
};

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

// The sections of a CFF table, ready to be laid out: INDEXes and blocks as
// the file holds them, the Top DICT and Font DICT made on demand from the
// offsets the layout finds.
struct CffSections {
  uint8_t majorVersion = 1;
  uint8_t minorVersion = 0;
  bool cidKeyed = false;  // one Font DICT and an FDSelect for all glyphs
  size_t glyphCount = 0;
  std::vector<uint8_t> nameIndex, stringIndex, globalSubrIndex, charset, charStringIndex, privateDict,
      localSubrIndex;
  // When set, the charstrings whose INDEX the table holds in place of
  // charStringIndex: written straight into the table, a big font's are not
  // held a second time as an INDEX of their own.
  const std::vector<std::vector<uint8_t>>* charStrings = nullptr;
  // (charset, CharStrings, Private size, Private offset, FDArray, FDSelect)
  std::function<std::vector<uint8_t>(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)> topDict;
  // (Private size, Private offset); only for CID-keyed tables.
  std::function<std::vector<uint8_t>(uint32_t, uint32_t)> fontDict;
};

// The one CFF layout writer: header, Name INDEX, Top DICT INDEX, String
// INDEX, Global Subrs INDEX, charset, FDSelect, CharStrings INDEX, FDArray
// INDEX, Private DICT and local Subrs INDEX, with the offsets settled.
// Exception 53 when a section does not land at its planned offset.
std::vector<uint8_t> layoutCff(const CffSections& sections);

// Ends a Private DICT with its Subrs entry: the local Subrs INDEX follows
// the DICT directly.
void putSubrsAtEnd(ps::Charstring& dict);

// The working side of tCff: the read path (cffimpl.cpp) and the write path
// (cffoutput.cpp) over the table's records and glyph list.
class CffImpl {
public:
  CffImpl(tCff* table, FontFile* fontFile);
  ~CffImpl();
  CffImpl(const CffImpl&) = delete;
  CffImpl& operator=(const CffImpl&) = delete;

  // --- reading ---------------------------------------------------------------
  // Reads the whole table from the stream (null: the font file's input).
  void get(Stream* stream);
  // String id to text: standard strings up to 390, then the String INDEX;
  // the empty string beyond it.
  std::string getString(unsigned sid) const;

  // DICT readers over raw bytes; they fill the table's records. Exceptions:
  // 39/40 for operand counts, 40 for an odd blue array, 42 for multiple
  // master keys, 43 for a tokenizer failure, and the tokenizer's 37 and 41.
  void readTopDict(std::span<const uint8_t> bytes, CffTopDict& top);
  // A font DICT of a CID-keyed font: only its Private pair counts.
  static void readFontDict(std::span<const uint8_t> bytes, CffTopDict& fd);
  void readPrivateDict(std::span<const uint8_t> bytes, CffPrivateDict& values);

  // --- writing ---------------------------------------------------------------
  // Makes glyph 0 the glyph named ".notdef", as CFF requires: the first
  // glyph of that name is moved to the front, or, when there is none, a
  // new empty glyph with half the em as advance is inserted there (the
  // list then owns its single reference). Answers whether the list changed.
  static bool placeNotdef(std::vector<ku::Glyph*>& glyphs, double unitsPerEm);

  // Takes the encoder settings from the export options (null: integer
  // rounding, no direction fixing).
  void setOptions(const ku::Options::OpenType* options);
  // String ids, CID switch, widths and the charstring of every glyph of
  // the table's list, in list order. Writes the console progress for large
  // fonts unless `quiet`.
  void prepare(bool quiet = true);
  // The complete table from the records and what prepare made. Exception
  // 53 when a section does not land at its planned offset (an internal
  // inconsistency, never expected).
  std::vector<uint8_t> layout();
  // Completes the glyph list, prepares and lays out the table into
  // `compiled`; then the table's glyph count and font box go to 'maxp' and
  // 'head' (tCff::setGlyphCountAndFontBox).
  void recalc();
  // The builder road: the table's font written as a Type 1 program and
  // compiled by CffBuilder into `compiled` and the font box. False, with a
  // log line, when the program cannot be written or the builder fails or
  // produces nothing usable; the encoder road then follows.
  bool compileWithBuilder();
  // Writes `compiled` (recalculating first when it is empty).
  void put(Stream* stream);

  // The union of the encoded glyphs' boxes; empty when no glyph has one.
  const ku::Rect& fontBox() const { return encoder.fontBox; }

  FontFile* fontFile;  // copied from the table before every get, recalc, put
  tCff* table;         // the owner
  ku::Matrix matrix;   // applied to outlines and widths when writing
  bool useCffBuilder = true;
  // Glyph name to string id, for writing.
  std::map<std::string, uint16_t> nameIds;
  // The String INDEX: read by get, rebuilt for writing.
  CffIndex strings;
  ps::CffEncoder encoder;
  AutohintGlyph* autohinter = nullptr;  // not owned
  double defaultWidthX = 0;
  double nominalWidthX = 0;
  std::vector<uint16_t> sids;  // one string id per glyph, for writing
  std::vector<uint8_t> compiled;  // the table bytes of the last recalc

private:
  // --- reading, step by step, over the table's bytes ----------------------
  struct Reading;
  void readIndexes(Reading& r);
  void readFontDicts(Reading& r);
  void readPrivateDicts(Reading& r);
  void readCharStrings(Reading& r);
  void readFdSelect(Reading& r);
  void readCharset(Reading& r);
  void readEncoding(Reading& r);
  void readGlyphs(Reading& r);

  // --- writing --------------------------------------------------------------
  // The string id of a text, adding it to the String INDEX when it is new.
  uint16_t sid(const std::string& text);
  std::vector<uint8_t> topDict(uint32_t charsetOffset, uint32_t charStringsOffset, uint32_t privateSize,
                               uint32_t privateOffset, uint32_t fdArrayOffset, uint32_t fdSelectOffset);
  std::vector<uint8_t> privateDict();
  std::vector<uint8_t> fontDict(uint32_t privateSize, uint32_t privateOffset);
  std::string postScriptName() const;

  bool roundIntegers_ = true;
  bool fixDirection_ = false;
  size_t glyphCount_ = 0;
  bool prepared_ = false;
};

}  // namespace ot
