#include "opentype/import/colourimport.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/limits.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/tcolr.h"
#include "opentype/tables/tebdt.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/tsbix.h"
#include "opentype/tables/tsvg.h"

namespace ot {

namespace {

const char* const kBodyName = "Body";
const char* const kBlack = "Black";
const char* const kColor = "Color";

// A table loaded, or null with a log line when it cannot be read.
template <class T>
T* loadedTable(FontFile& file, const char* tag) {
  if (!file.getTable(Tag(tag))) return nullptr;
  try {
    return file.getTableAs<T>(Tag(tag), true);
  } catch (const Exception&) {
    logLine(std::string("OpenType import: the '") + tag + "' table cannot be read and is left out");
    return nullptr;
  }
}

void logOutside(unsigned count, const char* tag) {
  if (count > 0)
    logLine("OpenType import: " + std::to_string(count) + " '" + tag +
            "' entr(ies) name a glyph beyond the glyph list and are left out");
}

}  // namespace

void ColourImport::addSvgPictures(std::vector<ku::Glyph*>& glyphs) {
  auto* svg = loadedTable<tSvg>(file_, "SVG ");
  if (!svg) return;
  unsigned coloured = 0;
  for (auto& [index, layer] : svg->pictures) {
    ku::Glyph* glyph = static_cast<std::size_t>(index) < glyphs.size() ? glyphs[index] : nullptr;
    if (!glyph) continue;
    ku::KumoData* kumo = glyph->kumoData();
    if (kumo->findLayer(kBlack)) {
      ++coloured;
      continue;
    }
    if (ku::Layer* body = kumo->findLayer(kBodyName)) {
      body->name = kBlack;
      body->thirdFlag = true;
    } else {
      // A composite (or a blank glyph) has no outline layer of its own:
      // an empty one set aside keeps the picture out of its plain outline,
      // which is its components alone.
      ku::Layer& plain = kumo->editLayers().emplace_back(kBlack);
      plain.thirdFlag = true;
    }
    ku::Layer& drawing = kumo->editLayers().emplace_back(std::move(layer));
    drawing.name = kBodyName;
    kumo->updated();
  }
  svg->pictures.clear();
  if (coloured > 0)
    logLine("OpenType import: " + std::to_string(coloured) +
            " glyph(s) coloured by 'COLR' keep those colours; their 'SVG ' pictures are not built");
}

void ColourImport::readSbix() { loadedTable<tSbix>(file_, "sbix"); }

std::size_t ColourImport::bitmapStrikes() {
  auto* cbdt = loadedTable<tEbdt>(file_, "CBDT");
  return cbdt ? cbdt->strikes.size() : 0;
}

bool ColourImport::bitmapAdvance(std::size_t glyphIndex, double& advance) {
  auto* cbdt = file_.getTableAs<tEbdt>(Tag("CBDT"));
  auto* head = file_.getTableAs<tHead>(Tag("head"));
  if (!cbdt || !head || cbdt->strikes.empty()) return false;
  const BitmapTable& strike = cbdt->strikes.back();
  for (const BitmapPicture& p : strike.pictures) {
    if (p.glyphIndex != glyphIndex) continue;
    advance = double(p.advance) * head->unitsPerEm / strike.ppem;
    return true;
  }
  return false;
}

void ColourImport::addBitmaps(std::vector<ku::Glyph*>& glyphs) {
  auto* cbdt = file_.getTableAs<tEbdt>(Tag("CBDT"));
  auto* head = file_.getTableAs<tHead>(Tag("head"));
  if (!cbdt || !head || cbdt->state != Table::kRead || cbdt->strikes.empty()) return;
  BitmapTable& strike = cbdt->strikes.back();
  const double s = double(head->unitsPerEm) / strike.ppem;  // strikes of 0 ppem are never kept
  unsigned outside = 0;
  for (BitmapPicture& p : strike.pictures) {
    if (p.glyphIndex >= glyphs.size()) {
      ++outside;
      continue;
    }
    ku::Glyph* glyph = glyphs[p.glyphIndex];
    if (!glyph) continue;
    ku::Shape shape;
    shape.matrix = ku::Matrix(s, 0, 0, -s, p.bearingX() * s, p.bearingY() * s);
    // The table is not needed again: its pictures move into the model.
    shape.picture = std::move(p.picture);
    // Moved, not copied: a colour emoji font holds thousands of pictures.
    glyph->kumoData()->bodyLayer().shapes.push_back(std::move(shape));
  }
  logOutside(outside, "CBDT");
}

void ColourImport::addColourLayers(std::vector<ku::Glyph*>& glyphs) {
  base_.assign(glyphs.size(), false);
  layer_.assign(glyphs.size(), false);
  if (!file_.getTable(Tag("COLR"))) return;
  auto* colr = loadedTable<tColr>(file_, "COLR");
  if (!colr) return;
  unsigned outside = 0, incomplete = 0, overBudget = 0;
  std::map<std::string, ku::Glyph*> byName;
  // What the copies cost, each shape counted with its nodes, against a
  // budget tied to the input's size.
  std::uint64_t nodesLeft = kColourLayerNodesFloor + kColourLayerNodesPerByte * file_.fileSize;
  bool spent = false;
  for (const COLRglyph& record : colr->glyphs) {
    const auto id = static_cast<std::size_t>(record.glyphId);
    if (id >= glyphs.size()) {
      ++outside;
      continue;
    }
    ku::Glyph* glyph = glyphs[id];
    if (!glyph) continue;
    base_[id] = true;
    ku::KumoData* kumo = glyph->kumoData();
    ku::Layer* colour = kumo->findLayer(kColor);
    if (!colour) colour = &kumo->editLayers().emplace_back(kColor);
    bool whole = true, affordable = !spent;
    for (const COLRcomponent& c : record.components) {
      const auto layerId = static_cast<std::size_t>(c.glyphId);
      if (layerId >= glyphs.size()) {
        ++outside;
        continue;
      }
      layer_[layerId] = true;
      const ku::Glyph* layerGlyph = glyphs[layerId];
      if (!layerGlyph) {
        whole = false;
        continue;
      }
      if (!affordable) continue;
      // A layer made of components is drawn from a decomposed copy.
      std::optional<ku::Glyph> decomposed;
      if (!layerGlyph->components.empty()) {
        if (byName.empty())
          for (ku::Glyph* g : glyphs)
            if (g && !g->name.empty()) byName.emplace(g->name, g);
        decomposed.emplace(*layerGlyph);
        decomposed->decomposeComponents(ku::GlyphSet(&byName));
        layerGlyph = &*decomposed;
      }
      const ku::KumoData* layerData = layerGlyph->findKumoData();
      const ku::Layer* body = layerData ? layerData->findLayer(kBodyName) : nullptr;
      if (!body || body->shapes.empty()) {
        whole = false;
        continue;
      }
      std::uint64_t cost = 0;
      for (const ku::Shape& shape : body->shapes) cost += 1u + shape.nodesCount();
      if (cost > nodesLeft) {
        affordable = false;
        spent = true;
        continue;
      }
      nodesLeft -= cost;
      for (ku::Shape shape : body->shapes) {
        shape.body.color = ku::Color(c.color.red / 255.0, c.color.green / 255.0, c.color.blue / 255.0,
                                     c.color.alpha / 255.0);
        colour->shapes.push_back(std::move(shape));
      }
    }
    // A colour drawing that lacks a layer (one made of components, or an
    // empty glyph) would show less than the glyph's own outline.
    if (!affordable) {
      colour->shapes.clear();
      ++overBudget;
    } else if (!whole || colour->shapes.empty()) {
      colour->shapes.clear();
      ++incomplete;
    }
    kumo->updated();
  }
  logOutside(outside, "COLR");
  if (incomplete > 0)
    logLine("OpenType import: " + std::to_string(incomplete) +
            " colour glyph(s) keep their plain outline: some of their colour layers have no outline of their own");
  if (overBudget > 0)
    logLine("OpenType import: " + std::to_string(overBudget) +
            " colour glyph(s) keep their plain outline: their colour layers copy more outline than the font's size "
            "allows");
}

void ColourImport::finishColourGlyphs(const std::vector<ku::Glyph*>& glyphs) {
  leftOut_.assign(glyphs.size(), false);
  if (base_.size() != glyphs.size()) return;
  // A colour glyph made of components keeps them in its plain outline:
  // they are decomposed into it before the colour drawing takes the glyph's
  // place, so that a writer draws the glyph once (its colour drawing or its
  // plain outline), never the drawing and the components over each other.
  std::map<std::string, ku::Glyph*> byName;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    ku::Glyph* glyph = glyphs[i];
    if (!glyph || !base_[i] || glyph->components.empty()) continue;
    const ku::KumoData* seen = std::as_const(*glyph).findKumoData();
    const ku::Layer* colour = seen ? seen->findLayer(kColor) : nullptr;
    if (!colour || colour->shapes.empty()) continue;
    if (byName.empty())
      for (ku::Glyph* g : glyphs)
        if (g && !g->name.empty()) byName.emplace(g->name, g);
    ku::Glyph plain(*glyph);
    plain.decomposeComponents(ku::GlyphSet(&byName));
    const ku::Layer* plainBody = std::as_const(plain).findKumoData()->findLayer(kBodyName);
    ku::Layer& body = glyph->kumoData()->bodyLayer();
    body.shapes = plainBody ? plainBody->shapes : std::vector<ku::Shape>();
    glyph->components.clear();
    // Its stored record names the components: the writers build it anew.
    glyph->removeData(ku::kTrueTypeGlyphData);
    glyph->kumoData()->updated();
  }
  unsigned kept = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    ku::Glyph* glyph = glyphs[i];
    if (!glyph) continue;
    if (base_[i]) {
      ku::KumoData* kumo = glyph->kumoData();
      auto colour = std::find_if(kumo->editLayers().begin(), kumo->editLayers().end(),
                                 [](const ku::Layer& l) { return l.name == kColor; });
      if (colour == kumo->editLayers().end()) continue;
      if (colour->shapes.empty()) {
        kumo->editLayers().erase(colour);
        if (kumo->editLayers().empty()) glyph->removeData(ku::kKumoGlyphData);
        continue;
      }
      if (ku::Layer* body = kumo->findLayer(kBodyName)) {
        body->name = kBlack;
        body->thirdFlag = true;
      }
      colour->name = kBodyName;
      kumo->updated();
    } else if (layer_[i]) {
      // Every layer glyph stays: no glyph index moves, the glyph count is
      // the source's, and the companion tables can name them.
      ++kept;
    }
  }
  if (kept > 0)
    logLine("OpenType import: " + std::to_string(kept) +
            " colour layer glyph(s) stay in the font as glyphs of their own, so that no glyph index moves");
}

bool ColourImport::joinsFont(std::size_t index) const { return index >= leftOut_.size() || !leftOut_[index]; }

}  // namespace ot
