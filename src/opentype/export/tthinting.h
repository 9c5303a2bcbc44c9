#pragma once

#include <string>
#include <vector>

#include "model/flagwords.h"
#include "model/hinting.h"
#include "model/options.h"
#include "opentype/sfnt/fontfile.h"

namespace ku {
class Font;
class Glyph;
class Style;
}  // namespace ku

namespace ot {

// The TrueType hinting pass of an export, run over the glyph copies after
// their outlines were prepared (TrueTypeOutlines::prepareGlyphs). It
// decides what goes into head.flags, the 'cvt ', 'fpgm' and 'prep'
// programs, the maxp hinting values and each glyph's instructions.
//
// With the keep-instructions option the font's own programs and maxp values
// are taken over and glyphs read from TrueType sources keep their
// instructions byte for byte.
//
// Generating hints (autohinting or compiling stored hint commands) needs the
// TrueType hint generator and compiler, which this build does not have.
// When the options ask for them the pass says so in one programLog line and
// generates nothing: the font keeps its own programs and instructions when
// they are kept, and is otherwise written without any instructions.
class TrueTypeHinting {
public:
  // Font and style must outlive the pass; the options are copied.
  TrueTypeHinting(const ku::Font& font, const ku::Style& style, const ku::Options::OpenType& options);

  // Fills the results below and edits the glyphs' instructions.
  // Exception 34 when the progress callback asks to stop.
  void run(const std::vector<ku::Glyph*>& glyphs);

  // Whether the options ask for generated instructions.
  bool wantsGeneratedHints() const;

  // Progress (stage 1) every 100 glyphs while glyph instructions are
  // handled; may be empty.
  ProgressCallback progress;

  // Results. head.flags gets bits 0 and 1 from the writer afterwards.
  ku::HeadFlags headFlags;
  std::string cvt;
  std::string fpgm;
  std::string prep;
  ku::FontHinting::MaxpValues maxp;

private:
  const ku::Font& font_;
  const ku::Style& style_;
  ku::Options::OpenType options_;
};

}  // namespace ot
