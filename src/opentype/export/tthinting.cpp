#include "opentype/export/tthinting.h"

#include <ostream>
#include <utility>

#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/programlog.h"
#include "model/style.h"
#include "opentype/core/exception.h"

namespace ot {

TrueTypeHinting::TrueTypeHinting(const ku::Font& font, const ku::Style& style,
                                 const ku::Options::OpenType& options)
    : font_(font), style_(style), options_(options) {}

bool TrueTypeHinting::wantsGeneratedHints() const {
  return options_.ttHinting && (options_.ttAutohint || options_.ttFromFont);
}

void TrueTypeHinting::run(const std::vector<ku::Glyph*>& glyphs) {
  // The style's record, hinted or not.
  headFlags = style_.flags.head;

  const bool keep = options_.ttHinting && options_.keepTtPrograms;
  cvt.clear();
  fpgm.clear();
  prep.clear();
  maxp = ku::FontHinting::MaxpValues();
  if (keep) {
    maxp = font_.hinting.maxp;
    cvt = font_.hinting.cvt;
    fpgm = font_.hinting.fpgm;
    prep = font_.hinting.prep;
  }
  if (!wantsGeneratedHints()) return;

  logLine(keep ? "TrueType hint generation is not available: only the font's own instructions are kept"
               : "TrueType hint generation is not available: the font is written without instructions");
  // Kept programs go with the instructions written for them.
  if (keep) return;

  // Without the font's own programs, instructions kept from a TrueType
  // source would call functions and cvt entries the file does not have,
  // so every glyph loses them (also glyphs marked "no_autohinting").
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (i % 100 == 0 && progress && progress(1, static_cast<int>(100 * i / glyphs.size())))
      throw Exception(Exception::kCancelled);
    if (!glyphs[i]) continue;
    // Read first: a glyph without instructions keeps sharing its data.
    const ku::TrueTypeData* data = std::as_const(*glyphs[i]).findTrueTypeData();
    if (data && !data->instructions.empty()) glyphs[i]->findTrueTypeData()->instructions.clear();
  }
}

}  // namespace ot
