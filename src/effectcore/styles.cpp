#include "effectcore/styles.h"

#include "effectcore/naming.h"
#include "effectcore/outlineeffects.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/namehelpers.h"
#include "model/style.h"

namespace effects {

std::vector<StyleVariant> missingStyles(int link) {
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
  for (auto [field, id] : {std::pair{&names.style, 17}, {&names.fullName, 4}, {&names.postScriptName, 6}}) {
    field->clear();
    names.localized.erase(ku::nameIdKeyword(id));
  }
  names.localized.erase(ku::nameIdKeyword(2));
  names.localized.erase(ku::nameIdKeyword(18));
  names.legacyStyle = style.flags.bold ? (style.flags.italic ? "Bold Italic" : "Bold")
                                       : (style.flags.italic ? "Italic" : "Regular");
  style.completeNames();
  names.macFullName = names.fullName;

  std::vector<ku::Glyph*> copies;
  for (ku::Glyph* g : sourceGlyphs(*source.package.font)) {
    copies.push_back(new ku::Glyph(*g));
    appendGlyph(*result.font, copies.back());
  }
  std::vector<char> refused(copies.size(), 0);
  const std::size_t done = forEachGlyphJob(
      copies.size(),
      [&](std::size_t i) {
        if (variant.bold)
          refused[i] |= processGlyph(source.package, copies[i], kWeight, false, kGeneratedBoldParameter).refused;
        if (variant.italic)
          refused[i] |= processGlyph(source.package, copies[i], kSlant, false, kGeneratedSlantDegrees).refused;
      },
      progress, 200);
  dropGlyphsFrom(*result.font, done);
  result.font->rebuildGlyphMaps();
  widenSafeBox(result);
  Result out;
  out.package = result;
  out.made = done;
  for (std::size_t i = 0; i < done; ++i) out.refused += refused[i];
  out.stopped = done < copies.size();
  return out;
}

std::vector<Result> generateStyles(const Source& source, const ProgressCallback& progress) {
  std::vector<Result> members;
  for (const StyleVariant& variant : missingStyles(source.target.link)) {
    members.push_back(generateStyleVariant(source, variant, progress));
    if (!members.back()) break;
  }
  return members;
}

}  // namespace effects
