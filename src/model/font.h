#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "model/features.h"
#include "model/hinting.h"
#include "model/inputbudget.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/rect.h"

namespace ku {

struct MeasuredGlyphs;
class Glyph;
class Matrix;

// The in-memory font: its glyphs in glyph-index order, font-wide hinting,
// raw tables carried over from the source, layout and kerning, and where it
// was read from. A font and one of its styles travel together in a
// ku::Package.
//
// The font owns one reference to every glyph in `glyphs`. The four lookup
// caches are derived from that list: they are rebuilt by rebuildGlyphMaps,
// or by a find whose own cache is empty, and are not updated by code that
// edits the list. Code that adds, removes, renames or re-codes glyphs calls
// rebuildGlyphMaps before the next find.
class Font : public Object {
 public:
  using Hinting = FontHinting;
  using Features = FontFeatures;
  using GlyphList = std::list<Glyph*>;

  // Values of sourceKind.
  enum SourceKind : std::int32_t {
    kSourceUnknown = 0,
    kSourceType1Resource = 1,  // Type 1 from Mac resources (with its family record)
    kSourceType1 = 2,          // Type 1 font file
    kSourceSfntResource = 3,   // sfnt inside a Mac resource file
    kSourceTrueType = 4,       // OpenType/TrueType with TrueType outlines
    kSourceOpenTypeCff = 6,    // OpenType with CFF outlines
    kSourceMwf = 7,
    kSourceVlm = 9,  // photo-font
    kSourceSvg = 10,
    kSourceEot = 12,
    kSourceUfo = 13,
    kSourceBitmapText = 15,  // bitmap-font text descriptor
  };

  // Glyph orders ensureStandardGlyphs can put the glyphs after the first
  // four in.
  enum SortMode : int { kSortNone = 0, kSortByUnicode = 1, kSortByName = 2 };

  std::string name;
  Hinting hinting;
  std::string path;
  std::int16_t macFamilyId = 0;
  bool hasMacFamily = false;
  std::int32_t sourceKind = kSourceUnknown;
  std::int32_t sfntOffset = 0;
  // A face found inside archives: `path` is the outermost archive and these
  // name the file inside it, one entry per nesting level.
  std::vector<std::string> sourceEntries;
  // The face's position in its file (collection face, master).
  std::int32_t sourceFace = 0;
  std::string sourceNote;
  std::tm created{};
  // Binary tables kept from the source, by tag text ("GSUB", "cvt", ...);
  // writers emit them as they are.
  std::map<std::string, std::string> rawTables;
  // The tables of the sfnt source, by tag text, in directory order: what a
  // conversion compares its output with, so nothing is left out unsaid.
  std::vector<std::string> sourceTables;
  // The character maps of the sfnt source's 'cmap' as (platform ID,
  // encoding ID, format), in directory order: the export builds its 'cmap'
  // from the code points and names the maps it does not write.
  std::vector<std::array<std::uint16_t, 3>> sourceCmapSubtables;
  // The glyph count of the sfnt source (0 for other sources): with each
  // glyph's index, it tells whether a glyph order is still the source's.
  std::size_t sourceGlyphCount = 0;
  // The bytes of the file (or folder) the font was read from; 0 for a font
  // made in memory. Writers that repeat what the font states once bound
  // what they repeat by it (repeatAllowance).
  std::uint64_t sourceBytes = 0;
  Layer layer;
  GlyphList glyphs;
  std::vector<Glyph*> glyphVector;
  std::map<std::uint32_t, Glyph*> glyphsById;
  std::map<std::string, Glyph*> glyphsByName;
  std::map<std::uint32_t, Glyph*> glyphsByUnicode;
  Features features;

  Font();
  // A copy shares the glyphs (taking its own reference to each) and gets a
  // copy of the layout re-linked to itself; it is a new object with count 1.
  Font(const Font& other);
  Font& operator=(const Font& other);
  ~Font() override;

  // Stamps the creation time (UTC now) and attaches the features record to
  // this font with its glyph names not yet registered. Readers call it
  // again after filling a font.
  void init();

  void rebuildGlyphMaps();
  // The same, with `alongside` run meanwhile on a worker of its own (or
  // after the maps on one thread): work that neither changes the glyphs nor
  // reads the maps.
  void rebuildGlyphMaps(const std::function<void()>& alongside);
  // Fills only the name cache (and the vector), with `alongside` run
  // meanwhile as above; the id and code-point caches are emptied, so that
  // the first find by either fills all four from the list. For readers:
  // a conversion looks glyphs up by name only.
  void rebuildNameMap(const std::function<void()>& alongside);
  Glyph* findGlyph(const std::string& glyphName);
  // What the font's input may make, afresh: a writer charges its own copy.
  InputBudget inputBudget() const { return InputBudget(sourceBytes); }
  // The bytes a writer may spend repeating what the font states once (a
  // glyph's outline again for each further code point, class kerning
  // spelt out member by member or pair by pair): InputBudget::repeatBytes.
  std::uint64_t repeatAllowance() const { return InputBudget::repeatBytes(sourceBytes); }
  // Removes every component whose base glyph this font does not have and
  // returns one note per glyph that lost any, naming the glyph and the
  // missing bases. Readers call it once the glyph list is complete and log
  // the notes, so that every writer sees the same glyphs.
  std::vector<std::string> dropComponentsWithoutBase();
  Glyph* findGlyphByUnicode(std::uint32_t code);
  Glyph* findGlyphById(std::uint32_t id);
  // Position in `glyphs` of the glyph the name cache gives for the first of
  // `names` it knows; glyphs.end() when none.
  GlyphList::iterator findListPosition(const char* const* names, int count);

  // The most glyphs an sfnt font can number (16-bit glyph ids).
  static constexpr std::size_t kMaxSfntGlyphs = 65535;

  // Makes list positions 0-3 hold ".notdef", "NULL", "CR" and "space"
  // (moving or creating them), orders the rest by `sortMode`, and sets
  // every glyph's index to its list position. New glyphs get advance
  // widths from `unitsPerEm`; a blank glyph the font maps the character to
  // is moved instead, and no glyph is added to a font of kMaxSfntGlyphs
  // (the names not added go to `notAdded`). True when the glyph order
  // changed.
  bool ensureStandardGlyphs(int sortMode, double unitsPerEm, std::vector<std::string>* notAdded = nullptr);

  // Sum of the advance widths over the number of list entries.
  double averageWidth() const;
  // Union of the glyph boxes under `m` (components resolved in this font).
  // With `keep`, what the measuring found is left there (see MeasuredGlyphs).
  Rect boundingBox(const Matrix& m, MeasuredGlyphs* keep = nullptr) const;
  bool hasPictures() const;
  bool hasColors() const;

  // Drops the raw "cvt", "prep" and "fpgm" tables and every glyph's
  // TrueType instructions.
  void removeTrueTypeHinting();
  // Drops the raw "GSUB", "GPOS", "GDEF" and "JSTF" tables.
  void removeLayoutTables();

 private:
  // The vector and the name cache, and with `all` the id and code-point
  // caches too (else those are emptied), with `alongside` run meanwhile.
  void fillGlyphMaps(bool all, const std::function<void()>& alongside);
  void releaseGlyphs();
  void copyFields(const Font& other);
};

}  // namespace ku
