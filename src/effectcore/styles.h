#pragma once

#include <string>
#include <vector>

#include "effectcore/effect.h"

// Generate Styles: the bold and italic members a style-linked group lacks,
// made from one of its members.
namespace effects {

// How much heavier a generated bold is than its source.
constexpr double kGeneratedBoldStep = 200;
// The Weight effect's parameter and the Slant effect's angle they are drawn with.
constexpr double kGeneratedBoldParameter = 40.0;
constexpr double kGeneratedSlantDegrees = 12.0;

// What a member adds to its source: weight, slant or both.
struct StyleVariant {
  bool bold = false;
  bool italic = false;
};

// The members missing beside a font of this style link (bit 0 italic, bit 1
// bold), in the order they are made: Regular gives bold italic, italic and
// bold; Italic gives bold; Bold gives italic; Bold Italic gives none.
std::vector<StyleVariant> missingStyles(int link);

// One member: every glyph drawn heavier (bold) and slanted (italic), the
// weight and slope set, and the style, full and PostScript names derived
// again so that no two members share a name or a file. Refused when the
// source cannot be used.
Result generateStyleVariant(const Source& source, StyleVariant variant, const ProgressCallback& progress = {});

// All missing members of the source's group, in missingStyles order; none
// for a Bold Italic source.
std::vector<Result> generateStyles(const Source& source, const ProgressCallback& progress = {});

}  // namespace effects
