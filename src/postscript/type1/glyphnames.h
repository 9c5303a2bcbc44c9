#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/font.h"

namespace t1 {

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
  // With `log` set every renamed glyph gets a log line. With `byCodePoint`
  // (a Type 1 font, reached by names only) a glyph whose name stands for
  // another character than its own is named from its code point.
  explicit GlyphNames(const ku::Font::GlyphList& glyphs, bool log = true, bool byCodePoint = true);

  // Written name of the glyph at that list position; empty for a null or
  // unnamed glyph (those are not written).
  const std::string& at(std::size_t position) const;
  // Written name of the first glyph with that source name; empty when no
  // glyph has it.
  std::string map(const std::string& sourceName) const;
  std::size_t size() const { return written_.size(); }

private:
  std::vector<std::string> written_;
  std::unordered_map<std::string, std::string> bySource_;
};

// The name of one glyph cut down to PostScript name characters.
std::string filterGlyphName(const std::string& name);

}  // namespace t1
