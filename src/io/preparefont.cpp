/*
 * Repairs a font between reading and writing. The steps run in a fixed order: standard glyphs,
 * then the clean-up of editor sources, then the 'kern' feature, then the compiled layout tables.
 * Each step builds on the glyph list and features the earlier ones leave, so a step that adds or
 * renames glyphs belongs before the layout tables. Per-glyph work runs on workers that write into
 * result slots indexed by glyph, and the log lines are put together afterwards on the calling
 * thread.
 */
#include "io/preparefont.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "hinting/autohintglyphmarwick.h"
#include "layout/fontfeatures.h"
#include "layout/glyphorder.h"
#include "layout/layoutassertexception.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/loggednames.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "model/style.h"
#include "otcore/stream.h"
#include "otcore/tag.h"
#include "model/layer.h"
#include "model/workers.h"
#include "outline/overlaps.h"
#include "outline/workshares.h"

namespace io {

namespace {

// A kind not listed here falls to the default and keeps its glyph set as read, so a new source
// kind must be added to get the standard glyphs.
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

}  // namespace

// `changed` is 0 or 1 for the glyph while `refused` counts shapes, and both can be set: of three
// shapes, one may be refused while another is rewritten.
OverlapCounts removeGlyphOverlaps(ku::Glyph& glyph, std::string* reason, std::uint64_t share) {
  OverlapCounts counts;
  // An outline still to be made from TrueType points is made in a scratch
  // object first: most glyphs have no overlaps, and those keep their points
  // without the memory of a native outline.
  ku::KumoData scratch;
  ku::Layer* body = nullptr;
  const ku::TrueTypeData* points = std::as_const(glyph).findTrueTypeData();
  // The scratch path needs all three: an outline not yet made, not packed, and points to make it
  // from. Otherwise the glyph's own layer is edited in place.
  const bool pending = glyph.nativeOutlinePending() && !glyph.nativeOutlinePacked() && points;
  if (pending) {
    scratch.loadTrueTypeOutline(points);
    body = &scratch.bodyLayer();
  } else {
    body = glyph.bodyLayer();
  }
  if (!body) return counts;
  bool changed = false;
  // One object serves the whole loop, so the shapes of a glyph draw on the same share and its step
  // count covers them all.
  outline::ShareOfWork work(share);
  for (ku::Shape& shape : body->shapes) {
    outline::OverlapReport report;
    work.removeOverlaps(shape, report);
    changed = changed || report.changed;
    if (report.status != outline::kPathOk) {
      ++counts.refused;
      // Only the first refusal is kept, and only if the string was empty on entry.
      if (reason && reason->empty()) *reason = report.reason;
    }
  }
  // Set before the early return, so a glyph without changes still reports the work it cost.
  counts.steps = work.steps();
  if (!changed) return counts;
  counts.changed = 1;
  if (pending) {
    // The glyph's native layer is asked for only now that there is a result to store. `body` is
    // then pointed at it, so that the clearing below reaches the glyph and not the scratch object.
    ku::Layer* own = glyph.bodyLayer();
    own->shapes = std::move(body->shapes);
    body = own;
  }
  // The hint commands were made for the old outline.
  body->hintCommands.clear();
  if (ku::TrueTypeData* tt = glyph.findTrueTypeData()) tt->hintCommands.clear();
  glyph.dataUpdated(ku::kKumoGlyphData);
  return counts;
}

OverlapCounts removeFontOverlaps(ku::Font& font, const std::function<bool(const ku::Glyph&)>& include) {
  std::vector<ku::Glyph*> glyphs;
  for (ku::Glyph* glyph : font.glyphs)
    if (glyph && (!include || include(*glyph))) glyphs.push_back(glyph);
  // Sized before the workers start and never resized while they run: each worker writes only to
  // its own index, so no lock is needed.
  std::vector<OverlapCounts> counts(glyphs.size());
  std::vector<std::string> reasons(glyphs.size());
  // Each glyph has an engine of its own: they resolve side by side.
  outline::WorkShares shares = outline::WorkShares::forGlyphs(glyphs);
  shares.run(
      0, glyphs.size(),
      [&](std::size_t i, std::uint64_t share) {
        counts[i] = removeGlyphOverlaps(*glyphs[i], &reasons[i], share);
        return counts[i].steps;
      },
      50);
  OverlapCounts total;
  ku::LoggedNames refused(20);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    total.changed += counts[i].changed;
    if (!counts[i].refused) continue;
    // Counts glyphs here, not shapes: a glyph with three refused shapes adds 1.
    ++total.refused;
    refused.add(glyphs[i]->name + " (" + reasons[i] + ")");
  }
  if (total.refused)
    logLine("Warning: overlaps kept in " + std::to_string(total.refused) + " glyph(s) of " + font.path + ": " +
            refused.text());
  return total;
}

namespace {

// Editor sources store hints as drawn: where hints of one set overlap, the
// glyph's hints and replacement sets are rebuilt.
void repairHintReplacement(ku::Font& font) {
  std::vector<ku::Glyph*> glyphs;
  for (ku::Glyph* glyph : font.glyphs)
    if (glyph && std::as_const(*glyph).findKumoData()) glyphs.push_back(glyph);
  const ku::Options::T1Autohint defaults;
  // One hinter per worker slot, made when that slot first needs it. `slot` indexes this vector, so
  // keep the item count and the 5 the same as in the forEachItem call.
  std::vector<std::unique_ptr<AutohintGlyphMarwick>> hinters(ku::workersFor(glyphs.size(), 5));
  // Not vector<bool>, which packs neighbouring flags into one byte: two workers setting adjacent
  // flags would race.
  std::vector<char> refused(glyphs.size(), 0);
  ku::forEachItem(
      glyphs.size(),
      [&](std::size_t i, unsigned slot) {
        const ku::KumoData* data = std::as_const(*glyphs[i]).findKumoData();
        const ku::Layer* body = data ? data->findLayer("Body") : nullptr;
        if (!body || body->hints.empty()) return;
        if (!hinters[slot]) hinters[slot] = std::make_unique<AutohintGlyphMarwick>(defaults, nullptr);
        AutohintGlyphMarwick& hinter = *hinters[slot];
        // Most glyphs need no repair: the check that loads no outline tells
        // which, and the few that do are loaded by the rewrite.
        if (hinter.hintReplacementNeeded(*body))
          hinter.makeHintReplacement(glyphs[i]->bodyLayer());
        refused[i] = hinter.refused() ? 1 : 0;
      },
      5);
  ku::LoggedNames names(10);
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (refused[i]) names.add(glyphs[i]->name);
  if (!names.empty())
    logLine("Warning: hint replacement left out in " + std::to_string(names.count()) + " glyph(s) of " + font.path +
            " (too many points or unusable coordinates): " + names.text());
}

// The order matters. Names are made unique first, so the warnings of later steps name one glyph
// each. Overlaps go before hint replacement, because removeGlyphOverlaps clears the hint commands
// of a glyph it changes.
void prepareEditorGlyphs(ku::Font& font, const ImportOptions* options) {
  font.removeTrueTypeHinting();
  std::map<std::string, int> used;
  unsigned counter = 1;
  bool renamed = false;
  for (ku::Glyph* glyph : font.glyphs) {
    if (!glyph) continue;
    if (!glyph->name.empty()) {
      // The first holder keeps its name: of "a", "b", "a" only the third is renamed, and its new
      // name is recorded too. Unnamed glyphs are skipped and stay unnamed.
      if (used.count(glyph->name)) {
        ku::makeUniqueName(used, glyph->name, counter);
        renamed = true;
      }
      used[glyph->name] = 1;
    }
  }
  if (renamed) font.rebuildGlyphMaps();
  if (options && options->removeOverlaps) removeFontOverlaps(font, nullptr);
  if (options && options->hintReplacement) repairHintReplacement(font);
}

void addKernFeature(ku::Font& font) {
  if (font.features.kerning().empty() || ku::hasFeature(font.features, ot::Tag("kern"))) return;
  try {
    ku::addKernFeature(font.features);
  } catch (const LayoutAssertException& e) {
    // Errors end here, so the font goes on to its layout tables without the generated feature.
    logLine(e.logText("Layout exception while generating 'kern' feature: "));
  } catch (...) {
    logLine("'kern' feature generation error: something is wrong.");
  }
}

void writeLayoutTables(ku::Font& font) {
  // A GPOS or GSUB already present blocks all three tables, so compiled tables are not mixed with
  // those read from the source. GDEF alone does not block.
  if (font.rawTables.count("GPOS") || font.rawTables.count("GSUB") || !ku::hasLayout(font.features)) return;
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
      // Stored one by one: if GSUB throws, a GPOS stored before it stays.
      if (ku::writeTable(font.features, &stream, table.kind, order)) font.rawTables[table.tag] = bytes.str();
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
  if (needsStandardGlyphs(kind)) {
    std::vector<std::string> notAdded;
    // Layout tables address glyphs by index, so those read with the font no longer fit once the
    // glyph list has changed.
    if (font.ensureStandardGlyphs(ku::Font::kSortByUnicode, style.metrics.unitsPerEm, &notAdded))
      font.removeLayoutTables();
    if (!notAdded.empty()) {
      std::string names;
      for (const std::string& name : notAdded) names += (names.empty() ? "\"" : ", \"") + name + "\"";
      logLine("Note: " + font.path + ": no glyph " + names + " added: the font has " +
              std::to_string(ku::Font::kMaxSfntGlyphs) + " glyphs, the most an OpenType font can hold");
    }
  }
  if (isEditorSource(kind)) prepareEditorGlyphs(font, options);
  addKernFeature(font);
  writeLayoutTables(font);
}

}  // namespace io
