#include "io/preparefont.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "layout/glyphorder.h"
#include "layout/layoutassertexception.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "model/style.h"
#include "opentype/core/stream.h"
#include "opentype/core/tag.h"

namespace io {

namespace {

bool needsStandardGlyphs(std::int32_t kind) {
  switch (kind) {
    case ku::Font::kSourceType1Resource:
    case ku::Font::kSourceType1:
    case ku::Font::kSourceOpenTypeCff:
    case ku::Font::kSourceMwf:
    case ku::Font::kSourceVlm:
    case ku::Font::kSourceSvg:
    case ku::Font::kSourceUfo:
      return true;
    default:
      return false;
  }
}

bool isEditorSource(std::int32_t kind) { return kind == ku::Font::kSourceMwf || kind == ku::Font::kSourceUfo; }

void prepareEditorGlyphs(ku::Font& font, const ImportOptions* options) {
  font.removeTrueTypeHinting();
  std::map<std::string, int> used;
  unsigned counter = 1;
  bool renamed = false;
  bool overlapsLeft = false;
  bool hintsLeft = false;
  for (ku::Glyph* glyph : font.glyphs) {
    if (!glyph) continue;
    if (!glyph->name.empty()) {
      if (used.count(glyph->name)) {
        ku::makeUniqueName(used, glyph->name, counter);
        renamed = true;
      }
      used[glyph->name] = 1;
    }
    if (!glyph->bodyLayer()) continue;
    overlapsLeft = overlapsLeft || (options && options->removeOverlaps);
    hintsLeft = hintsLeft || (options && options->hintReplacement);
  }
  if (renamed) font.rebuildGlyphMaps();
  // The path boolean engine and the hint-replacement builder are not part
  // of the program yet: the outlines and hints stay as the source has them.
  if (overlapsLeft) logLine("Note: overlap removal is not available yet; " + font.path + " keeps its overlaps");
  if (hintsLeft) logLine("Note: hint replacement is not available yet; " + font.path + " keeps its hints");
}

void addKernFeature(ku::Font& font) {
  if (font.features.kerning().empty() || font.features.hasFeature(ot::Tag("kern"))) return;
  try {
    font.features.addKernFeature();
  } catch (const LayoutAssertException& e) {
    logLine(e.logText("Layout exception while generating 'kern' feature: "));
  } catch (...) {
    logLine("'kern' feature generation error: something is wrong.");
  }
}

void writeLayoutTables(ku::Font& font) {
  if (font.rawTables.count("GPOS") || font.rawTables.count("GSUB") || !font.features.hasLayout()) return;
  try {
    std::vector<ku::Glyph*> glyphs(font.glyphs.begin(), font.glyphs.end());
    const ot_layout::GlyphOrder order(glyphs, &font);
    static const struct {
      const char* tag;
      int kind;
    } kTables[] = {{"GPOS", 2}, {"GSUB", 1}, {"GDEF", 3}};
    for (const auto& table : kTables) {
      std::stringstream bytes(std::ios::in | std::ios::out | std::ios::binary);
      ot::Stream stream(&bytes);
      if (font.features.writeTable(&stream, table.kind, order)) font.rawTables[table.tag] = bytes.str();
    }
  } catch (const LayoutAssertException& e) {
    logLine(e.logText("Glyph order generation error: "));
  } catch (...) {
    logLine("Glyph order generation error:  something is wrong.");
  }
}

}  // namespace

void prepareFont(ku::Package* package, const ImportOptions* options) {
  if (!package || !package->font || !package->style) return;
  ku::Font& font = *package->font;
  ku::Style& style = *package->style;
  if (style.metrics.unitsPerEm == 0) {
    logLine("Error: UPM is zero");
    return;
  }
  const std::int32_t kind = font.sourceKind;
  if (needsStandardGlyphs(kind) && font.ensureStandardGlyphs(ku::Font::kSortByUnicode, style.metrics.unitsPerEm))
    font.removeLayoutTables();
  if (isEditorSource(kind)) prepareEditorGlyphs(font, options);
  addKernFeature(font);
  writeLayoutTables(font);
}

}  // namespace io
