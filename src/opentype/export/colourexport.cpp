#include "opentype/export/colourexport.h"

#include <algorithm>
#include <map>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/options.h"
#include "model/programlog.h"
#include "model/workers.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/sfnt/tbinary.h"
#include "opentype/tables/tcolr.h"
#include "opentype/tables/teblc.h"
#include "opentype/tables/tsbix.h"
#include "opentype/tables/tsvg.h"

namespace ot {

namespace {

// The model's own names: a layer lookup by a literal would make a string
// for every glyph it asks about.
const std::string& kBody = ku::kBodyLayer;
const std::string& kBlack = ku::kBlackLayer;

double colourByte(double component) { return std::clamp(std::round(component * 255.0), 0.0, 255.0); }

// A glyph's body (its first layer of that name) where it draws anything,
// else null, and whether a "Black" layer is there too: one walk of the
// layers finds both, where looking each up by name walks them twice.
struct BodyAndBlack {
  const ku::Layer* body = nullptr;
  bool black = false;
};

BodyAndBlack bodyAndBlack(const ku::KumoData& kumo) {
  BodyAndBlack found;
  for (const ku::Layer& layer : kumo.layers()) {
    if (!found.body && layer.name == kBody)
      found.body = &layer;
    else if (layer.name == kBlack)
      found.black = true;
  }
  if (found.body && found.body->shapes.empty()) found.body = nullptr;
  return found;
}

// A body in colour, or one whose plain outline is kept as "Black".
bool isColourGlyph(const BodyAndBlack& layers) { return layers.body && (layers.black || layers.body->hasColors()); }

bool isColourGlyph(const ku::KumoData& kumo) { return isColourGlyph(bodyAndBlack(kumo)); }

// How many glyphs hold colour layers and how many hold pictures, looked at
// on the workers: every glyph of the font is asked while nothing else runs.
struct ColourCounts {
  unsigned colours = 0;
  unsigned pictures = 0;
};

ColourCounts countColourAndPictureGlyphs(const ku::Font& font) {
  const std::vector<const ku::Glyph*> glyphs(font.glyphs.begin(), font.glyphs.end());
  std::vector<ColourCounts> counts(ku::kMaxWorkers);
  ku::forEachItem(glyphs.size(), [&](std::size_t i, unsigned slot) {
    const ku::Glyph* g = glyphs[i];
    // An outline still to be made (from TrueType points or packed) is plain
    // black, without pictures.
    if (!g || g->nativeOutlinePending()) return;
    const ku::KumoData* kumo = g->findKumoData();
    if (!kumo) return;
    const BodyAndBlack layers = bodyAndBlack(*kumo);
    if (!layers.body) return;
    if (layers.body->hasPictures()) ++counts[slot].pictures;
    if (isColourGlyph(layers)) ++counts[slot].colours;
  });
  ColourCounts total;
  for (const ColourCounts& part : counts) {
    total.colours += part.colours;
    total.pictures += part.pictures;
  }
  return total;
}

// Whether every glyph keeps its source index and name in the output.
bool glyphOrderKept(const ku::Font& font, FontFile& file) {
  std::vector<ku::Glyph*>* list = file.glyphList();
  if (!list || list->size() != font.glyphs.size()) return false;
  std::size_t i = 0;
  for (auto it = font.glyphs.begin(); it != font.glyphs.end(); ++it, ++i) {
    const ku::Glyph* source = *it;
    const ku::Glyph* written = (*list)[i];
    if (!source || !written || source->index != static_cast<int32_t>(i) || source->name != written->name)
      return false;
  }
  return true;
}

// The source's bitmap tables fit the output when every glyph keeps its
// source index and name and the strikes address no glyph beyond the list.
bool bitmapTablesFit(const ku::Font& font, FontFile& file, const std::string& location) {
  if (!glyphOrderKept(font, file)) return false;
  std::vector<ku::Glyph*>* list = file.glyphList();
  std::istringstream in(location, std::ios::in | std::ios::binary);
  Stream stream(&in, nullptr);
  tEblc eblc(Tag("CBLC"));
  eblc.length = static_cast<uint32_t>(location.size());
  try {
    eblc.get(&stream);
  } catch (const Exception&) {
    return false;
  }
  for (const BitmapSizeTable& size : eblc.sizes)
    for (const IndexSubTableArray& sub : size.indexSubTables)
      if (sub.lastGlyphIndex >= list->size() || sub.firstGlyphIndex >= list->size()) return false;
  return true;
}

bool addSbix(FontFile& file) {
  std::unique_ptr<Table> table = file.createTable(Tag("sbix"));
  auto* sbix = dynamic_cast<tSbix*>(table.get());
  if (!sbix) return false;
  sbix->recalc();
  const bool any =
      std::any_of(sbix->records.begin(), sbix->records.end(), [](const SbixRecord& r) { return !r.picture.isEmpty(); });
  if (any) file.insertTable(std::move(table));
  return any;
}

// The 'SVG ' table of the glyphs' "Body" layers, as the user's font holds
// them (the written glyphs carry their plain outlines by now).
bool addSvg(const ku::Font& font, FontFile& file) {
  std::unique_ptr<Table> table = file.createTable(Tag("SVG "));
  auto* svg = dynamic_cast<tSvg*>(table.get());
  if (!svg) return false;
  std::map<std::string, ku::Glyph*> byName;
  for (ku::Glyph* g : font.glyphs)
    if (g) byName.emplace(g->name, g);
  const ku::GlyphSet source(&byName);
  svg->setSource(&source);
  svg->recalc();
  svg->setSource(nullptr);
  if (svg->documents.empty()) return false;
  file.insertTable(std::move(table));
  return true;
}

bool addColr(FontFile& file) {
  std::unique_ptr<Table> table = file.createTable(Tag("COLR"));
  auto* colr = dynamic_cast<tColr*>(table.get());
  if (!colr) return false;
  colr->recalc();
  if (colr->layerCount == 0) {
    file.removeTable(Tag("CPAL"));
    return false;
  }
  file.insertTable(std::move(table));
  return true;
}

}  // namespace

void splitColourLayers(std::vector<ku::Glyph*>& glyphs) {
  std::set<std::string> names;
  for (const ku::Glyph* g : glyphs)
    if (g) names.insert(g->name);
  const std::size_t count = glyphs.size();
  for (std::size_t i = 0; i < count; ++i) {
    ku::Glyph* glyph = glyphs[i];
    // An outline still to be made (from points or packed) is plain black.
    if (glyph && glyph->nativeOutlinePending()) continue;
    const ku::KumoData* seen = glyph ? std::as_const(*glyph).findKumoData() : nullptr;
    if (!seen || !isColourGlyph(*seen)) continue;
    ku::KumoData* kumo = glyph->findKumoData();  // the glyph's own: edited below
    ku::Layer* body = kumo->findLayer(kBody);
    const std::size_t first = glyphs.size();
    unsigned layers = 0;
    for (const ku::Shape& shape : body->shapes) {
      const bool outline = std::any_of(shape.contours.begin(), shape.contours.end(),
                                       [](const ku::Contour& c) { return !c.open; });
      if (!outline) continue;  // a picture has no place in a colour layer
      std::string name;
      for (unsigned n = layers;; ++n) {
        name = glyph->name + ".color" + std::to_string(n);
        if (names.insert(name).second) break;
      }
      auto* layerGlyph = new ku::Glyph();
      layerGlyph->name = name;
      layerGlyph->advance = glyph->advance;
      ku::Shape plain = shape;
      plain.body = ku::Shape().body;
      layerGlyph->kumoData()->addShape(plain);
      layerGlyph->numbers["color_r"] = colourByte(shape.body.color.red);
      layerGlyph->numbers["color_g"] = colourByte(shape.body.color.green);
      layerGlyph->numbers["color_b"] = colourByte(shape.body.color.blue);
      layerGlyph->numbers["color_a"] = colourByte(shape.body.color.alpha * shape.opacity);
      glyphs.push_back(layerGlyph);
      ++layers;
    }
    if (layers == 0) continue;
    glyph->numbers["color_index"] = static_cast<double>(first);
    glyph->numbers["color_count"] = layers;
    // Renderers without colour show the glyph's own outline.
    auto black = std::find_if(kumo->editLayers().begin(), kumo->editLayers().end(),
                              [](const ku::Layer& l) { return l.name == kBlack; });
    if (black != kumo->editLayers().end()) {
      body->shapes = black->shapes;
      kumo->editLayers().erase(black);
    }
    glyph->dataUpdated(ku::kKumoGlyphData);
  }
}

void usePlainOutlines(std::vector<ku::Glyph*>& glyphs, bool trueType) {
  for (ku::Glyph* glyph : glyphs)
    if (glyph)
      glyph->usePlainOutline(trueType);
}

void addColourAndPictureTables(const ku::Font& font, const ku::Options::OpenType& options, FontFile& file) {
  const bool trueType = !options.cff;
  const auto [colours, pictures] = countColourAndPictureGlyphs(font);

  bool picturesWritten = false;
  if (options.sbix && trueType) picturesWritten = addSbix(file);
  bool coloursWritten = false;
  if (options.svg) coloursWritten = picturesWritten = addSvg(font, file);
  if (options.colr && trueType) coloursWritten = addColr(file) || coloursWritten;

  // The source's SVG documents go along unchanged while the glyph order
  // is the source's.
  const auto svgSource = font.rawTables.find("SVG ");
  if (!options.svg && svgSource != font.rawTables.end() && glyphOrderKept(font, file)) {
    file.insertTable(std::make_unique<tBinary>(Tag("SVG "), svgSource->second));
    coloursWritten = picturesWritten = true;
    logLine("OpenType export: the source's 'SVG ' table is carried over for its colour glyphs");
  }

  // Without a picture table of its own the output carries the source's
  // bitmaps as they are, as the raw layout tables are carried.
  const auto cbdt = font.rawTables.find("CBDT");
  const auto cblc = font.rawTables.find("CBLC");
  if (!picturesWritten && cbdt != font.rawTables.end() && cblc != font.rawTables.end()) {
    if (bitmapTablesFit(font, file, cblc->second)) {
      file.insertTable(std::make_unique<tBinary>(Tag("CBDT"), cbdt->second));
      file.insertTable(std::make_unique<tBinary>(Tag("CBLC"), cblc->second));
      picturesWritten = true;
      logLine("OpenType export: the source's 'CBDT' and 'CBLC' tables are carried over for its colour bitmaps");
    }
  }
  if (pictures > 0 && !picturesWritten)
    logLine("OpenType export: the pictures of " + std::to_string(pictures) +
            " glyph(s) are not written: no picture table is written for this output (the sbix companion "
            "carries them)");
  if (colours > 0 && !coloursWritten)
    logLine("OpenType export: the colour layers of " + std::to_string(colours) +
            " glyph(s) are written as plain outlines: no 'COLR' table is written for this output (the COLR "
            "companion carries them)");
}

}  // namespace ot
