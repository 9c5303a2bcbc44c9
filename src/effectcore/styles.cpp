/*
 * Makes the bold and italic relatives of one font. generateStyles asks missingStyles what to add
 * and calls generateStyleVariant once per answer, each time starting from the source and not from
 * the member made before. A variant copies the source's glyphs into a new package, renames it,
 * then emboldens and slants the copies.
 */
#include "effectcore/styles.h"

#include <string>
#include <vector>

#include "effectcore/naming.h"
#include "effectcore/outlineeffects.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/namehelpers.h"
#include "model/style.h"

namespace effects {

std::vector<StyleVariant> missingStyles(int link) {
  // Only the two low bits count: a link of 5 is treated as 1.
  switch (link & 3) {
    case 0:
      return {{true, true}, {false, true}, {true, false}};
    case 1:
      return {{true, false}};
    case 2:
      return {{false, true}};
    default:
      return {};
  }
}

Result generateStyleVariant(const Source& source, StyleVariant variant, const ProgressCallback& progress) {
  if (std::string why = unusableFont(source.package); !why.empty()) return Result::refuse(why);
  makeSourceOutlines(source.package);
  ku::Package result = makeResultPackage(source.package, source.target);
  ku::Style& style = *result.style;
  if (variant.bold) applyWeight(style, baseWeight(source.target) + kGeneratedBoldStep, true);
  if (variant.italic) {
    style.flags.italic = true;
    style.names.slope = "Oblique";
  }
  // The member keeps its group's family and styling group; its own style,
  // full and PostScript names (and so its file name) come from its words.
  ku::Style::Names& names = style.names;
  // Cleared fields and erased translations keep the source's own names from surviving in the new
  // member; completeNames must run after this.
  for (auto [field, id] : {std::pair{&names.style, 17}, {&names.fullName, 4}, {&names.postScriptName, 6}}) {
    field->clear();
    names.localized.erase(ku::nameIdKeyword(id));
  }
  names.localized.erase(ku::nameIdKeyword(2));
  names.localized.erase(ku::nameIdKeyword(18));
  // Read from the flags after both changes, so a slope the style already had still counts.
  names.legacyStyle = style.flags.bold ? (style.flags.italic ? "Bold Italic" : "Bold")
                                       : (style.flags.italic ? "Italic" : "Regular");
  style.completeNames();
  names.macFullName = names.fullName;

  const std::vector<ku::Glyph*> glyphs = sourceGlyphs(*source.package.font);
  std::vector<ku::Glyph*> copies;
  for (ku::Glyph* g : glyphs) {
    copies.push_back(new ku::Glyph(*g));
    appendGlyph(*result.font, copies.back());
  }
  // Only the bold's overlap removals take work from the budget.
  std::vector<GlyphOutcome> outcomes(copies.size());
  outline::WorkShares shares = overlapWorkOf(glyphs);
  const std::size_t done = forEachGlyphJob(
      shares,
      [&](std::size_t i, std::uint64_t share) {
        if (variant.bold)
          outcomes[i] = processGlyph(source.package, copies[i], kWeight, false, kGeneratedBoldParameter, 0, share);
        // The slant works on the outline the weight pass has just changed. Its refusal is merged
        // with |= so that one from the weight pass is not lost.
        if (variant.italic)
          outcomes[i].refused |= processGlyph(source.package, copies[i], kSlant, false, kGeneratedSlantDegrees).refused;
        return outcomes[i].steps;
      },
      progress, 200);
  // Glyphs not reached before a stop leave the font; from here on, copies is used only for its
  // size.
  dropGlyphsFrom(*result.font, done);
  result.font->rebuildGlyphMaps();
  widenSafeBox(result);
  Result out;
  out.package = result;
  out.made = done;
  out.total = copies.size();
  out.refused = logKeptContours(source.package.font->path, glyphs, outcomes, done);
  out.stopped = done < copies.size();
  return out;
}

std::vector<Result> generateStyles(const Source& source, const ProgressCallback& progress) {
  std::vector<Result> members;
  for (const StyleVariant& variant : missingStyles(source.target.link)) {
    members.push_back(generateStyleVariant(source, variant, progress));
    // The failed result stays as the last entry, so the caller can see it.
    if (!members.back()) break;
  }
  return members;
}

}  // namespace effects
