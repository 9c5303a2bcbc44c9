#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "layout/kerningmap.h"
#include "model/features.h"
#include "opentype/sfnt/table.h"

namespace ku {
class Font;
class Glyph;
}  // namespace ku

namespace ot_layout {
class GlyphOrder;

// A kerning pair as read from a 'kern' subtable: glyph indices and value.
struct KernValue {
  std::uint16_t left = 0;
  std::uint16_t right = 0;
  std::int16_t value = 0;
};

// The class kerning of a 'kern' subtable (formats 2 and 3) as it is
// stored: each glyph's class on either side by glyph index, and a value per
// class pair. A table of a few kilobytes stands for millions of glyph
// pairs; it is kept in this form.
struct KernClassTable {
  using Member = std::pair<std::uint16_t, std::uint16_t>;  // glyph index, class
  std::vector<Member> left, right;
  std::vector<ku::KerningClasses::Cell> cells;
};

// The body of a format 0 subtable (nPairs, the binary-search fields and the
// pairs). Holds no data; one is made for every subtable written.
class KernTableFormat0Impl {
public:
  virtual ~KernTableFormat0Impl() = default;

  // Reads the body from the reader's cursor, with what is left of its
  // window for it, appending the pairs in file order. Returns the bytes the
  // body says it takes (8 + 6 × nPairs); when that is more than is left,
  // only the pairs that fit were read (none when even the 8-byte head does
  // not fit).
  virtual std::uint32_t get(ot::Reader& in, std::vector<KernValue>& values);
  // Writes the body for `count` pairs, their ids turned into glyph indices
  // through `order`. At most 10920 pairs, so the subtable length stays in
  // 16 bits (Exception 6 otherwise).
  virtual void put(ot::Stream& out, const ku::KerningIDPair* pairs, std::size_t count, const GlyphOrder& order);
};
}  // namespace ot_layout

namespace ot {

class FontFile;

// What the script-aware selection records for a layout glyph id that
// resolves to an encoded glyph; only its presence matters.
struct GlyphICUInfo {
  std::uint32_t codePoint = 0;  // the first code point of the glyph found
};
using GlyphICUInfoMap = std::map<std::uint32_t, GlyphICUInfo>;

// --- pair orders used by the writer -----------------------------------------
// Left glyph index, then right glyph index, ascending.
bool comparePairsByGlyphIndices(const ot_layout::GlyphOrder& order, const ku::KerningIDPair& a,
                                const ku::KerningIDPair& b);
// Sorts `pairs` by that order, looking each glyph up once.
void sortPairsByGlyphIndices(const ot_layout::GlyphOrder& order, std::vector<ku::KerningIDPair>& pairs);
// Larger magnitude first.
bool comparePairsByAbsValue(const ku::KerningIDPair& a, const ku::KerningIDPair& b);
// Larger magnitude first, counting a pair as 0 unless both its ids have an
// entry in `info` (glyphs of encoded characters come first).
bool comparePairsByValueWithScriptInfo(const GlyphICUInfoMap& info, const ku::KerningIDPair& a,
                                       const ku::KerningIDPair& b);

// Records an entry for `id` when its glyph name, or the name cut before its
// last '.' again and again (a.sc.alt, a.sc, a), names a glyph of `font` with
// a code point. True when resolved.
bool resolveGlyphICUInfo(std::uint32_t id, ku::Font& font, GlyphICUInfoMap& info);

// The 'kern' table. Reading keeps the pairs of format 0 and Apple format 3
// subtables by glyph index (addToKerning moves them into a kerning map);
// writing lists the font's kerning map as format 0 subtables of at most
// kMaxSubtablePairs pairs each.
class tKern : public Table {
public:
  // 14 + 6 × 10920 = 65534: the most pairs whose subtable length fits the
  // 16-bit length field.
  static constexpr std::size_t kMaxSubtablePairs = 10920;

  tKern() = default;
  tKern(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) {}

  // Reads every subtable: format 0 gives pairs, 2 and 3 class tables, 1
  // nothing;
  // Exception 26 for a format above 3 (pairs read before it stay), 2 for an
  // unusable input or a table shorter than its header. A subtable whose
  // length does not lie inside the table ends the reading with a log line;
  // the pairs read before it stay.
  void get(Stream* stream) override;
  // Writes the pairs of the source's kerning map; see setSource.
  void put(Stream* stream) override;
  void recalc() override;

  // What put writes: the font's kerning map, glyph indices from the glyph
  // order `*order` (normally &fontFile->glyphOrder, which may be attached
  // after this call). Null font: no pairs.
  void setSource(ku::Font* font, const std::shared_ptr<ot_layout::GlyphOrder>* order);

  // Moves read pairs into a kerning map: glyph indices become layout ids
  // through `order`, and the first value read for a pair wins. A pair with
  // an index the order does not know is left out.
  static void addToKerning(const std::vector<ot_layout::KernValue>& values, const ot_layout::GlyphOrder& order,
                           ku::KerningMap& kerning);
  // The same for the read pairs and then the class tables (the pairs
  // counting before the classes, the first class table to kern a pair
  // before later ones). A road that lists the class pairs as glyph pairs
  // lists as many as the table's size allows. The class tables are handed
  // over to the map (classTables is empty after).
  void addToKerning(const ot_layout::GlyphOrder& order, ku::KerningMap& kerning);

  // The pairs of `kerning` the table can hold, as put chooses them in one
  // walk of the map: no pair `usable` refuses (counted in `refused`), no
  // right-to-left pair, and of more than kMaxSubtablePairs (when the
  // export options limit the table) the strongest: by script information
  // when the table has a font and the options ask for it, else by
  // magnitude. Only the pairs kept are held, however many the map's class
  // tables stand for. In no set order.
  std::vector<ku::KerningIDPair> writablePairs(const ku::KerningMap& kerning,
                                               const std::function<bool(const ku::KerningIDPair&)>& usable = nullptr,
                                               std::size_t* refused = nullptr);

  std::vector<ot_layout::KernValue> values;  // read pairs, file order
  std::vector<ot_layout::KernClassTable> classTables;  // read class tables, file order
  const std::shared_ptr<ot_layout::GlyphOrder>* glyphOrder = nullptr;  // not owned
  ku::Font* font = nullptr;                                           // not owned

private:
  // Reads the subtable at the start of `in` (the window from there to the
  // table's end, at least a subtable header long); returns its length, or 0
  // when it is unusable (logged) and reading must stop.
  std::uint64_t getSubtable(Reader in, bool apple, std::uint32_t number);
  // Appends the class table of a format 2 subtable, `in` being the whole
  // subtable (its offsets count from its start), the body from `headerSize`.
  void readFormat2(Reader in, std::uint32_t headerSize, std::uint32_t number);
  // Appends the class table of an Apple format 3 body, `in` being exactly the body.
  void readFormat3(Reader in, std::uint32_t number);
  void putSubtable(Stream& out, const ku::KerningIDPair* pairs, std::size_t count, const ot_layout::GlyphOrder& order);
  // The glyph order put uses: the one set by setSource, else the font
  // file's; null when there is none.
  const ot_layout::GlyphOrder* outputOrder() const;
};

}  // namespace ot
