#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/font.h"
#include "model/style.h"

namespace t1 {

struct Type1Encoding;

// Texts held as views of strings that outlive the table, each with a
// number: open addressing by hash, a power of two slots at most half used.
// A font's names are looked up once or twice each: a node per name cost
// more than the look-ups.
class NameViews {
public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  explicit NameViews(std::size_t expected = 0);
  // The number of the text; kNone when it is not there.
  std::size_t find(std::string_view text) const;
  // Adds the text with its number (not kNone) unless it is there already;
  // whether it was added.
  bool insert(std::string_view text, std::size_t number);

private:
  struct Slot {
    std::string_view text;
    std::size_t number = kNone;
  };
  void grow();
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// The names the glyphs of a font are written under in a Type 1 program and
// its AFM and PFM files. A name must be a PostScript name (printable ASCII
// without white space or delimiters) and unique among the CharStrings: a
// glyph whose name is not gets "uniXXXX" (from its first code point) or its
// name's usable characters, with ".1", ".2" ... added on a clash. Names that
// are fine already stay, the first glyph of each name keeping it. The
// "cidN" glyphs of a CID-keyed source that have a code point are named
// from it instead (one log line counts them and those left as "cidN").
class GlyphNames {
public:
  // The glyphs must outlive it, their names unchanged. With `log` set every
  // renamed glyph gets a log line. With `byCodePoint`
  // (a Type 1 font, reached by names only) a glyph whose name stands for
  // another character than its own is named from its code point, unless
  // the style's own encoding (kind 2) places it: such a font is reached by
  // its codes, and a pi font's "a1" at code 33 is no exclamation mark.
  GlyphNames(const ku::Font::GlyphList& glyphs, const ku::Style& style, bool log = true, bool byCodePoint = true);

  // Written name of the glyph at that list position; empty for a null
  // glyph (not written). An unnamed glyph is named from its code point or
  // its position.
  const std::string& at(std::size_t position) const;
  // Written name of the first glyph with that source name; empty when no
  // glyph has it.
  std::string map(const std::string& sourceName) const;
  std::size_t size() const { return written_.size(); }
  // Second names: (position, name) of a glyph written again under the name
  // of a character the font maps to it, which an unmapped glyph had (that
  // one is written under another); by position.
  const std::vector<std::pair<std::size_t, std::string>>& aliases() const { return aliases_; }

  // One log line naming the code points of the glyphs that no written name
  // (nor the style's own encoding) reaches any more, each with the glyph
  // that drew it, the glyph whose name now stands for it and the code at
  // which `encoding` (the one written) still places it as that character.
  void logLostCodePoints(const ku::Font::GlyphList& glyphs, const ku::Style& style,
                         const Type1Encoding& encoding) const;

private:
  std::vector<std::string> written_;
  std::vector<std::pair<std::size_t, std::string>> aliases_;
  // The position of the first glyph of each source name, by a view of
  // that glyph's name: the glyphs outlive the names and keep their own.
  NameViews bySource_;
};

// The encoding a Type 1 program and its metrics files declare: kind 1
// StandardEncoding, 2 the font's own (code 0-255 to written glyph name).
struct Type1Encoding {
  int kind = 1;
  std::map<uint32_t, std::string> codes;
};

// A source encoding of its own (style encoding kind 2) is kept. Otherwise
// the encoding follows what the font maps: StandardEncoding when each of
// its characters the font maps is reached under its standard name; else a
// font-specific encoding with the mapped glyphs at the standard codes of
// their characters. A font that reaches fewer than half of the ASCII
// letters that way and most of whose mapped glyphs stand for no name of
// StandardEncoding (icon, dingbat and non-Latin fonts) also gets the free
// codes for its other mapped glyphs, in code-point order.
Type1Encoding chooseType1Encoding(const ku::Font& font, const ku::Style& style, const GlyphNames& names);

// The name of one glyph cut down to PostScript name characters.
std::string filterGlyphName(const std::string& name);

}  // namespace t1
