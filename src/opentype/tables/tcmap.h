#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "opentype/sfnt/table.h"

namespace ku {
class Glyph;
}

namespace ot {

// The glyphs of codes up to 0xFFFF in one map: only the mapped codes are
// held (glyph 0 maps nothing), ascending, so a map costs what it holds.
// Its span (0, 256 or 0x10000) is how far it answers alone: a code below
// the span that it does not hold is unmapped, a code at or past the span is
// left to the subtable's ranges and supplementary map.
class BmpCodes {
public:
  struct Entry {
    uint32_t code = 0;
    uint32_t glyph = 0;
  };

  uint32_t span() const { return span_; }
  // Makes the span at least `span`.
  void widen(uint32_t span) {
    if (span > span_) span_ = span;
  }
  // Records a mapping in any order, as a reader meets it; a later one for
  // the same code wins, glyph 0 included. settle() must follow before the
  // map is read.
  void add(uint32_t code, uint32_t glyph) { entries_.push_back({code, glyph}); }
  // Sorts what add() recorded: the last mapping of each code stays, codes
  // left at glyph 0 go.
  void settle();
  // Maps one code of a settled map (glyph 0 unmaps it).
  void set(uint32_t code, uint32_t glyph);
  // The glyph of `code`; 0 when the map does not hold it.
  uint32_t get(uint32_t code) const;
  // The mapped codes, ascending.
  const std::vector<Entry>& entries() const { return entries_; }
  void clear() {
    entries_.clear();
    span_ = 0;
  }

private:
  std::vector<Entry> entries_;
  uint32_t span_ = 0;
};

// One character-to-glyph map of the 'cmap' table. Whatever its stored
// format, the mapping is kept in one form: the codes up to 0xFFFF, code
// ranges, and a sparse map for single codes above 0xFFFF.
class CmapSubtable {
public:
  struct Range {
    int32_t firstCode = 0;
    int32_t lastCode = 0;
    int32_t value = 0;
    // Set: code c maps to value + (c - firstCode). Clear: every code of the
    // range maps to value.
    bool sequential = true;
    // When not empty, code firstCode + k maps to glyphIds[k] (format 4
    // segments that are not a run of consecutive glyphs).
    std::vector<uint16_t> glyphIds;
  };

  CmapSubtable() = default;
  CmapSubtable(uint16_t platform, uint16_t encoding, uint32_t offset = 0)
      : platform(platform), encoding(encoding), offset(offset) {}

  // Maps `code` to the 16-bit glyph index. Codes up to 0xFFFF go into the
  // BMP codes (their span widened to 256 or 65536); a larger code goes into
  // the supplementary map unless the first range holding it already says so.
  void set(uint32_t code, uint32_t glyph);
  // The glyph of `code`: BMP codes within their span, supplementary map,
  // first range holding it; 0 when unmapped.
  uint32_t lookup(uint32_t code) const;
  // Whether lookup gives a glyph for any code from `first` to `last`.
  bool mapsAnyOf(uint32_t first, uint32_t last) const;

  // Fills the subtable from the code points of `glyphs` (null entries
  // skipped; a code shared by several glyphs goes to the last). Format 4
  // makes segments of the codes up to 0xFFFF, format 6 stays empty, any
  // other format makes groups of every code. Segments that would make the
  // subtable longer than a format 4 length can say are left out (logged);
  // `truncated` then tells the caller that the full map needs a format 12
  // subtable of its own. Codes above U+10FFFF (a model may hold any number)
  // are left out and counted in `beyondUnicode`.
  void build(uint16_t platform, uint16_t encoding, uint32_t language, uint16_t format,
             const std::vector<ku::Glyph*>& glyphs);
  // What the subtable maps that a list of `glyphCount` glyphs does not
  // take: codes pointing at glyph `glyphCount` or past it and, when `held`
  // is given (code points ascending), codes pointing below it that `held`
  // lacks. Glyph 0 maps nothing. Ranges are counted as intervals, so the
  // cost is that of the subtable's stored entries, not of the codes its
  // ranges claim.
  struct Shortfall {
    uint64_t past = 0;
    uint64_t missing = 0;
    uint32_t firstPast = 0;
    uint32_t firstMissing = 0;
  };
  Shortfall shortfall(std::size_t glyphCount, const std::vector<uint32_t>* held) const;

  // Whether tCmap::put writes this subtable: formats 4, 10 (as 12), 12
  // and 13, format 14 with its bytes, format 6 while its code span fits,
  // and records sharing another subtable's data.
  bool writable() const;

  // Bytes the format 4 writer produces for the current segments.
  uint64_t format4Length() const;

  uint16_t platform = 0;
  uint16_t encoding = 0;
  // After reading the directory: absolute position in the input; while
  // writing: position relative to the table start.
  uint32_t offset = 0;
  uint16_t format = 4;
  uint32_t language = 0;
  uint32_t length = 0;  // as read; set when put lays out the table
  BmpCodes codes;
  std::list<Range> ranges;
  std::map<uint32_t, uint32_t> supplementary;  // single codes above 0xFFFF
  bool hasSupplementary = false;  // build saw a code above 0xFFFF
  bool hasBMP = false;            // build saw a code up to 0xFFFF
  bool truncated = false;         // build left codes out of a format 4 map
  std::size_t beyondUnicode = 0;  // codes above U+10FFFF build left out
  std::string firstBeyondUnicode;  // the glyph of the first of them
  // A format 14 subtable (Unicode variation sequences) as its bytes: read
  // that way, and written back as they are.
  std::string variationBytes;
  // A record written by put that points at another subtable's data (the
  // Unicode-platform twins of the Windows maps); not owned.
  const CmapSubtable* sharesDataOf = nullptr;

private:
  friend class tCmap;
  // Segments (format 4) or groups (any other format) from the array and
  // the supplementary map.
  void buildSegments();
  void buildGroups();
  // Drops the segments a format 4 subtable cannot hold, keeping the
  // lowest codes and the terminal segment.
  void fitFormat4();
};

// Gives every glyph of the list the codes `maps` map to it, map by map, in
// the order each holds them (BMP codes, supplementary codes, ranges); a
// code a glyph already has is not given again. Glyph 0, null glyphs and
// indices beyond the list are skipped. A many-to-one range (format 13)
// gives all its codes to its one glyph while `manyToOneBudget` codes last:
// twelve bytes may claim every code point, and each costs the written maps
// bytes of its own.
void assignUnicodes(const std::vector<const CmapSubtable*>& maps, const std::vector<ku::Glyph*>& glyphs,
                    uint64_t manyToOneBudget);

// The 'cmap' table. Reads formats 0, 2, 4, 6, 8, 10, 12 and 13 (14 is
// kept as its bytes); recalc builds a Windows Unicode BMP map (format 4), a Macintosh
// Roman map (format 6) and, when needed, a full-repertoire map (format 12)
// from the code points of the font file's glyph list, and fills the
// Unicode-range and code-page bits of 'OS/2' when it has none; put writes
// formats 4, 6 and 12 and the Unicode-platform records sharing the Windows
// maps' data.
class tCmap : public Table {
public:
  explicit tCmap(const Tag& tag = "cmap", FontFile* fontFile = nullptr);

  void init();

  // Exception 2 for an unusable input or a table shorter than its
  // directory, 8 for a version other than 0, 19 for an unknown subtable
  // format. Counts that reach past a subtable and groups outside the
  // Unicode range are left out with a log line.
  void get(Stream* stream) override;
  // Exception 12 without a preparable 'maxp', 24 when the glyph list and
  // maxp.numGlyphs disagree.
  void recalc() override;
  // Exception 6 for an unusable output. Subtables of formats that cannot
  // be written (0, 2, 8, 14 without its bytes) are left out with a log line; read format 4
  // and 10 maps are rebuilt from their codes.
  void put(Stream* stream) override;

  // The first subtable matching platform, encoding and format (negative:
  // any) and language (negative: any); null when none.
  CmapSubtable* findSubtable(int platform, int encoding, int format, long long language = -1) const;

  uint16_t version = 0;
  std::list<std::unique_ptr<CmapSubtable>> subtables;
};

}  // namespace ot
