#pragma once

#include <functional>
#include <memory>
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

class Autostems;
class AutohintGlyphMarwick;
class HintCompiler;
namespace ku {
class ttInterpreter;
}

namespace ot {

// Looks at each glyph the pass compiled, with the interpreter and compiler
// state right after its compilation (a diagnostic tool's hook). Called on
// worker threads, one glyph at a time per thread.
using TrueTypeHintingInspector =
    std::function<void(const ku::Glyph& glyph, const ku::ttInterpreter& interpreter, const HintCompiler& compiler)>;

// The TrueType hinting pass of an export, run over the glyph copies after
// their outlines were prepared (TrueTypeOutlines::prepareGlyphs). It
// decides what goes into head.flags, the 'cvt ', 'fpgm' and 'prep'
// programs, the maxp hinting values and each glyph's instructions.
//
// Order of use: construct (the working stem and zone lists are made
// here), begin, collect for every prepared glyph (stem detection), run.
//
// With the keep-instructions option the font's own programs and maxp values
// are taken over and glyphs read from TrueType sources keep their
// instructions byte for byte; the generated programs follow the font's.
// Otherwise every glyph's instructions come from its stored hint commands
// or from the TrueType autohinter, compiled against generated programs.
class TrueTypeHinting {
public:
  // Font and style must outlive the pass; the options are copied.
  TrueTypeHinting(ku::Font& font, const ku::Style& style, const ku::Options::OpenType& options);
  ~TrueTypeHinting();
  TrueTypeHinting(TrueTypeHinting&&);

  // Whether the options ask for generated instructions.
  bool wantsGeneratedHints() const;

  // Before the outlines are prepared: whether outlines are too complex for
  // PostScript hint generation.
  void begin(bool complexOutlines);
  // Counts the stems of one prepared glyph (the collect hook of
  // prepareGlyphs); nothing unless standard stems are detected.
  void collect(ku::Glyph& glyph);
  // Fills the results below and edits the glyphs' instructions.
  // Exception 34 when the progress callback asks to stop.
  void run(const std::vector<ku::Glyph*>& glyphs);

  // Progress (stage 1) every 100 glyphs while glyph instructions are
  // handled; may be empty.
  ProgressCallback progress;
  TrueTypeHintingInspector inspect;

  // Results. head.flags gets bits 0 and 1 from the writer afterwards.
  ku::HeadFlags headFlags;
  std::string cvt;
  std::string fpgm;
  std::string prep;
  ku::FontHinting::MaxpValues maxp;

  // The working lists the programs are built from.
  std::vector<ku::Stem> horizontalStems;
  std::vector<ku::Stem> verticalStems;
  std::vector<ku::Zone> zones;

private:
  void hintGlyphs(const std::vector<ku::Glyph*>& glyphs, bool keep);

  ku::Font& font_;
  const ku::Style& style_;
  ku::Options::OpenType options_;
  // The PostScript record with the TrueType record's hint modes.
  ku::Options::T1Autohint psOptions_;
  bool complex_ = false;
  bool collectH_ = false;
  bool collectV_ = false;
  std::unique_ptr<Autostems> stems_;
  std::unique_ptr<AutohintGlyphMarwick> stemHinter_;
};

}  // namespace ot
