/*
 * Builds one font from several by walking the rows from the last to the first and adding to a
 * growing result what it still lacks. For each row mergeFont selects the glyphs, cuts the
 * selection to the room left, copies it and lets worker threads decompose, scale and mark the
 * copies before they are appended in order. The source maps and outlines must be ready before
 * those workers start, because they share them. Glyph indices, the result's final maps and its
 * names are settled only after the last row.
 */
#include "effectcore/merge.h"

#include <cmath>
#include <set>
#include <sstream>
#include <utility>

#include "effectcore/naming.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "model/style.h"

namespace effects {

void scaleGlyph(ku::Glyph& glyph, double k) {
  // At the same size nothing is touched, hints included.
  if (k == 1) return;
  std::list<ku::Component> components;
  // The components are set aside so that transform cannot reach their matrices. Only the offsets
  // are scaled afterwards: with k = 2, a base at half size and offset (100, 50) stays at half size
  // and moves to (200, 100). The base glyph is scaled itself, so scaling the matrix too would
  // count k twice.
  std::swap(components, glyph.components);
  glyph.transform(ku::Matrix::scaling(k, k));
  for (ku::Component& c : components) {
    c.matrix.e *= k;
    c.matrix.f *= k;
  }
  std::swap(components, glyph.components);
  // Hints stand in the old units.
  if (ku::KumoData* data = glyph.findKumoData())
    for (ku::Layer& layer : data->editLayers()) {
      layer.hints.clear();
      layer.hintCommands.clear();
    }
  glyph.removeData(ku::kTrueTypeGlyphData);
  glyph.dataUpdated(ku::kKumoGlyphData);
}

MergeCounts mergeFont(ku::Font& into, const ku::Package& from, int hue, double unitsPerEm,
                      const ot::ProgressCallback& progress) {
  MergeCounts counts;
  if (!from.font || !from.style) return counts;
  ku::Font& source = *from.font;
  // Makes glyphs appended by earlier rows findable. The maps are not rebuilt while this row's
  // glyphs are chosen, so those do not shut each other out.
  into.rebuildGlyphMaps();
  // The source's units per em must be finite and above 0, which mergeFonts checks beforehand with
  // unusableFont. Going from 2000 to 1000 units gives 0.5.
  const double k = unitsPerEm / from.style->metrics.unitsPerEm;

  std::vector<ku::Glyph*> taken;
  for (ku::Glyph* g : source.glyphs) {
    if (!g) continue;
    // A named glyph is skipped when its name is taken, a nameless one when it has no code point to
    // be reached by.
    if (!g->name.empty() ? into.findGlyph(g->name) != nullptr : g->unicodes.empty()) continue;
    bool mapped = false;
    // One code point already present keeps the whole glyph out, even if its others are free.
    for (std::uint32_t code : g->unicodes) mapped = mapped || into.findGlyphByUnicode(code) != nullptr;
    if (mapped) continue;
    taken.push_back(g);
  }
  // Compared before subtracting, as the unsigned difference would wrap. With 65000 glyphs present
  // and 1000 chosen, 535 fit and the last 465 are left out.
  const std::size_t room = into.glyphs.size() < kMaxMergedGlyphs ? kMaxMergedGlyphs - into.glyphs.size() : 0;
  if (taken.size() > room) {
    counts.leftOut = taken.size() - room;
    taken.resize(room);
  }

  // A composite keeps its components only when its own font gives all of
  // them: a base another font gave would be drawn in its place.
  std::set<std::string> given;
  // Collected after the cut, so a base that found no room counts as not given and its composites
  // are drawn out.
  for (const ku::Glyph* g : taken)
    if (!g->name.empty()) given.insert(g->name);
  // Done before the jobs below, which read the source glyphs through this set from several
  // threads.
  ku::makeNativeOutlines(source.glyphs);
  source.rebuildGlyphMaps();
  const ku::GlyphSet set(&source.glyphsByName);

  std::vector<ku::Glyph*> copies;
  copies.reserve(taken.size());
  for (const ku::Glyph* g : taken) copies.push_back(new ku::Glyph(*g));
  // Chars rather than bools: a vector of bools packs its items into shared bits, which jobs on
  // different threads could not write independently.
  std::vector<char> decomposed(copies.size(), 0);
  forEachGlyphJob(
      copies.size(),
      [&](std::size_t i) {
        ku::Glyph& copy = *copies[i];
        bool foreign = false;
        for (const ku::Component& c : copy.components) foreign = foreign || !given.count(c.baseName);
        if (foreign) {
          // Must come before scaling: the set holds bases in the source's units, so the drawn-out
          // outline is scaled once, as a whole.
          copy.decomposeComponents(set);
          copy.dataUpdated(ku::kKumoGlyphData);
          decomposed[i] = 1;
        }
        // TrueType instructions call the functions and values of their own
        // font's programs, which the merged font does not carry.
        copy.removeData(ku::kTrueTypeGlyphData);
        scaleGlyph(copy, k);
        copy.mark = hue;
      },
      {}, 4);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    // Appended on one thread in source order. The index is not set here; mergeFonts numbers all
    // glyphs at the end.
    into.glyphs.push_back(copies[i]);
    counts.decomposed += decomposed[i];
  }
  counts.merged = copies.size();
  if (progress) progress(0, 100);
  return counts;
}

Result mergeFonts(const std::vector<Source>& rows, const ProgressCallback& progress) {
  std::vector<int> hues;
  // Spreads the hues evenly round the circle: three rows get 0, 120 and 240.
  for (std::size_t r = 0; r < rows.size(); ++r)
    hues.push_back(static_cast<int>(std::lround(static_cast<double>(r) * 360.0 / static_cast<double>(rows.size()))));
  return mergeFonts(rows, hues, progress);
}

Result mergeFonts(const std::vector<Source>& rows, const std::vector<int>& hues, const ProgressCallback& progress) {
  if (hues.size() != rows.size()) return Result::refuse("one hue per merged font is needed");
  if (rows.empty()) return Result::refuse("no fonts to merge");
  for (const Source& row : rows)
    if (std::string why = unusableFont(row.package); !why.empty()) return Result::refuse(why);
  const Source& base = rows.back();
  ku::Package result = makeResultPackage(base.package, base.target);
  ku::Font& font = *result.font;
  const double unitsPerEm = result.style->metrics.unitsPerEm;
  std::vector<std::string> families;
  MergeCounts counts;
  bool stopped = false;
  const std::size_t n = rows.size();
  // Runs from the base row up, so the base's glyphs are there first and win. With four rows the
  // callback sees 0, 25, 50 and 75 percent.
  for (std::size_t r = n; r-- > 0;) {
    if (progress && progress(0, static_cast<int>((n - 1 - r) * 100 / n))) {
      // A stop keeps the rows merged so far; before the first row there are none, and the empty
      // font is refused below.
      stopped = true;
      break;
    }
    const MergeCounts one = mergeFont(font, rows[r].package, hues[r], unitsPerEm);
    counts.merged += one.merged;
    counts.decomposed += one.decomposed;
    counts.leftOut += one.leftOut;
    families.push_back(rows[r].target.family);
  }
  for (std::size_t i = 0; ku::Glyph* g : font.glyphs) g->index = static_cast<std::int32_t>(i++);
  font.rebuildGlyphMaps();
  if (counts.leftOut) {
    std::ostringstream text;
    text << "merge: the merged font is full at " << kMaxMergedGlyphs << " glyphs; " << counts.leftOut
         << " glyphs were left out";
    logLine(text.str());
  }
  if (font.glyphs.empty()) return Result::refuse("the merged font would hold no glyphs");

  ku::Style& style = *result.style;
  style.names.other = "Merged";
  // The base's words come first and repeats are dropped: "Alpha Sans" and "Beta Sans" give "Alpha
  // Sans Beta".
  style.names.family = familyWordUnion(families);
  style.names.localized.erase(ku::nameIdKeyword(16));
  style.names.weight = "Regular";
  style.names.width = "Normal";
  style.names.slope = "Plain";
  style.flags.bold = false;
  style.flags.italic = false;
  // Set by hand because nameTransformedFont does not touch this name.
  style.names.legacyStyle = "Regular";
  style.names.localized.erase(ku::nameIdKeyword(2));
  // Comes after the words above are reset, since the remaining names are derived from them.
  nameTransformedFont(style, "Merged");
  widenSafeBox(result);
  Result out;
  out.package = result;
  out.made = font.glyphs.size();
  out.refused = counts.leftOut;
  out.stopped = stopped;
  return out;
}

}  // namespace effects
