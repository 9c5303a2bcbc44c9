/*
 * Builds one font from a stack of fonts by laying glyphs of the same name over each other, as
 * recoloured outlines or as blurred pictures. Every layer is checked first, with an estimate of
 * picture memory, so those refusals come before a result font is begun. The last layer in the list
 * is the base: it supplies glyphs, advances, units per em and features, and the other layers only
 * add shapes to its named glyphs. Drawing jobs fill one item per glyph, the items are merged into
 * the result afterwards, and names and flags are set last.
 */
#include "effectcore/overlay.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "effectcore/blureffect.h"
#include "effectcore/imageblur.h"
#include "effectcore/naming.h"
#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "model/style.h"

namespace effects {

namespace {

// Picture sides above this are refused (the glyph image cache's bound).
constexpr double kMaxPictureSide = 4096;

double layerUnitsPerEm(const OverlayLayer& layer) { return layer.source.package.style->metrics.unitsPerEm; }

// The plain black shape without pen a font draws when it has no colours.
bool plainBlack(const ku::Shape& shape) {
  // The comparison is exact, so a shape of any other colour, or with a pen, keeps its own look
  // when the layer colour is applied.
  return shape.body.kind == ku::Brush::Solid && shape.body.color == ku::Color(0, 0, 0, 1) &&
         shape.pen.kind == ku::Brush::None;
}

// A picture shape from the blurred image: RGBA rows top to bottom.
ku::Shape pictureShape(const QImage& image, const ku::Matrix& toFont) {
  ku::Shape shape;
  shape.matrix = toFont;
  // A null image gives a shape that has its matrix but no picture.
  if (image.isNull()) return shape;
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  shape.picture.create(rgba.width(), rgba.height(), 32);
  // Rows are copied one by one into a tightly packed buffer, so the result does not depend on
  // QImage's bytes per line; the sizes are multiplied as size_t to stay clear of int overflow.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(rgba.width()) * 4 * static_cast<std::size_t>(rgba.height()));
  const std::size_t row = static_cast<std::size_t>(rgba.width()) * 4;
  for (int y = 0; y < rgba.height(); ++y)
    std::copy_n(rgba.constScanLine(y), row, bytes.data() + row * static_cast<std::size_t>(y));
  shape.picture.setData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return shape;
}

// One layer glyph's work: the glyph as drawn (decomposed when it has
// components), the result glyph it joins and the shapes it adds.
struct LayerItem {
  // Borrowed from the source font; a glyph with components is drawn from the owned copy below
  // instead.
  const ku::Glyph* glyph = nullptr;
  std::unique_ptr<ku::Glyph> decomposed;
  ku::Glyph* target = nullptr;
  // The layer glyph's advance after scaling to the base's units, compared with the target's
  // advance for alignment.
  ku::Point advance;
  std::vector<ku::Shape> shapes;
  bool refused = false;
};

std::string refuseLayer(const OverlayLayer& layer, const std::string& what) {
  return fontLabel(layer.source.package) + ": " + what;
}

}  // namespace

// Rounds halves up, so 0.49 gives 0 and the layer stays outlines, while 0.5 gives 1 and it becomes
// pictures. Non-finite input counts as no blur.
int overlayBlur(double blur) {
  if (!std::isfinite(blur)) return 0;
  // Far beyond any blur that is built; keeps the cast defined.
  return static_cast<int>(std::clamp(std::floor(blur + 0.5), -1e9, 1e9));
}

// A ppm of 80 gives 40, while 96 or more gives the maximum; zero and negative values are taken as
// 300 and so also reach the maximum.
int overlayPixelsPerEm(int ppm) {
  if (ppm <= 0) ppm = 300;
  return ppm < 96 ? ppm / 2 : kOverlayMaxPixelsPerEm;
}

// The sum of the blur roots times the sum of the glyph counts: blurs 4 and 9 on fonts of 100 and
// 200 glyphs give (2 + 3) * 300 = 1500. Unblurred layers still add their glyphs, but with no blur
// anywhere the load is 0.
double overlayWarningLoad(const std::vector<OverlayLayer>& layers) {
  double s = 0, g = 0;
  for (const OverlayLayer& layer : layers) {
    s += std::sqrt(std::max(0, overlayBlur(layer.blur)));
    if (layer.source.package.font) g += static_cast<double>(layer.source.package.font->glyphs.size());
  }
  return s * g;
}

bool overlayWantsWarning(const std::vector<OverlayLayer>& layers) {
  return overlayWarningLoad(layers) > kOverlayWarningLoad;
}

Result overlayFonts(const std::vector<OverlayLayer>& layers, int ppm, const ProgressCallback& progress) {
  if (layers.empty()) return Result::refuse("no layers to overlay");
  Result out;
  const int pixelsPerEm = overlayPixelsPerEm(ppm);
  double pictureBytes = 0;
  for (const OverlayLayer& layer : layers) {
    if (std::string why = unusableFont(layer.source.package); !why.empty()) return Result::refuse(why);
    if (!std::isfinite(layer.blur) || layer.blur < 0)
      return Result::refuse(refuseLayer(layer, "the blur must be a number of 0 or more"));
    if (!std::isfinite(layer.scale) || layer.scale <= 0)
      return Result::refuse(refuseLayer(layer, "the scale must be a number above 0"));
    if (!std::isfinite(layer.offset.x()) || !std::isfinite(layer.offset.y()))
      return Result::refuse(refuseLayer(layer, "the offset must be numbers"));
    const int blur = overlayBlur(layer.blur);
    // Tested on the rounded blur, as in the drawing pass, so layers that stay outlines cost no
    // picture memory.
    if (blur == 0) continue;
    const double radius = pixelsPerEm * static_cast<double>(blur) / 100.0;
    if (radius > kOverlayMaxBlurPixels) {
      std::ostringstream text;
      text << "a blur of " << radius << " pixels is above the " << kOverlayMaxBlurPixels << " allowed";
      return Result::refuse(refuseLayer(layer, text.str()));
    }
    // Each picture covers the glyph's box at the raster size plus the margin.
    ku::Font& font = *layer.source.package.font;
    // This works on the caller's own font through the package's pointer, not on a copy. The name
    // map is rebuilt before the glyph set below refers to it.
    ku::makeNativeOutlines(font.glyphs);
    font.rebuildGlyphMaps();
    const double k = pixelsPerEm / layerUnitsPerEm(layer);
    const double margin = std::floor(radius + 1);
    const ku::GlyphSet set(&font.glyphsByName);
    for (const ku::Glyph* g : font.glyphs) {
      if (!g) continue;
      const ku::Rect box = g->boundingBox(set, ku::Matrix(), false);
      if (box.empty) continue;
      // At 40 pixels per em and blur 10 the radius is 4 and the margin 5, so a box 500 units wide
      // in a 1000-unit font takes 20 + 10 + 2 = 32 pixels. Non-finite sides are counted as the
      // full bound.
      const double w = std::min(kMaxPictureSide, (box.x1 - box.x0) * k + 2 * margin + 2);
      const double h = std::min(kMaxPictureSide, (box.y1 - box.y0) * k + 2 * margin + 2);
      pictureBytes += (std::isfinite(w) ? w : kMaxPictureSide) * (std::isfinite(h) ? h : kMaxPictureSide) * 4;
    }
  }
  if (pictureBytes > kOverlayMaxPictureBytes) {
    std::ostringstream text;
    text << "overlay: the blurred pictures would take about " << std::llround(pictureBytes / (1024 * 1024))
         << " MiB, more than the 1024 MiB allowed";
    return Result::refuse(text.str());
  }

  const OverlayLayer& base = layers.back();
  const double baseUnitsPerEm = layerUnitsPerEm(base);
  ku::Package result = makeResultPackage(base.source.package, base.source.target);
  ku::Style* style = result.style.get();
  ku::Font* font = result.font.get();
  ku::registerGlyphs(base.source.package.font->features);
  font->features.copyFrom(base.source.package.font->features);
  std::vector<std::string> families;
  bool stopped = false;

  // Runs from the base at the end of the list towards the front, so the base's glyphs exist before
  // other layers look for them. A stop ends the loop after the current layer's finished glyphs are
  // merged.
  for (std::size_t row = layers.size(); row-- > 0 && !stopped;) {
    const OverlayLayer& layer = layers[row];
    const bool first = row + 1 == layers.size();
    ku::Font& source = *layer.source.package.font;
    ku::makeNativeOutlines(source.glyphs);
    source.rebuildGlyphMaps();
    // Brings the layer to the base's em: a 2000-unit font at scale 1 over a 1000-unit base gets c
    // = 0.5, so an advance of 1200 becomes 600.
    const double c = layer.scale * baseUnitsPerEm / layerUnitsPerEm(layer);
    const ku::Matrix m(c, 0, 0, c, layer.offset.x() * 1000 / baseUnitsPerEm,
                       layer.offset.y() * 1000 / baseUnitsPerEm);
    const int blur = overlayBlur(layer.blur);
    const double radius = pixelsPerEm * static_cast<double>(blur) / 100.0;
    const ku::Color colour(layer.color.redF(), layer.color.greenF(), layer.color.blueF(), layer.color.alphaF());
    const ku::GlyphSet set(&source.glyphsByName);

    // Targets and drawn copies in list order: the first layer makes the
    // result's glyphs, new glyphs draw identifiers in sequence.
    std::vector<LayerItem> items;
    std::unordered_map<std::string, ku::Glyph*> byName;
    for (ku::Glyph* g : font->glyphs)
      if (g && !g->name.empty()) byName.emplace(g->name, g);
    for (const ku::Glyph* g : source.glyphs) {
      if (!g) continue;
      LayerItem item;
      item.glyph = g;
      item.advance = g->advance.scaled(c, c);
      const auto found = byName.find(g->name);
      item.target = found == byName.end() ? nullptr : found->second;
      // Only the base makes glyphs. A later base glyph with a name already taken adds its shapes
      // to the first one, and glyphs of other layers without a namesake in the base, unnamed ones
      // included, are dropped.
      if (!item.target && first) {
        auto* made = new ku::Glyph;
        made->name = g->name;
        made->unicodes = g->unicodes;
        made->advance = item.advance;
        appendGlyph(*font, made);
        // The first of several glyphs of one name is the one found.
        if (!made->name.empty()) byName.emplace(made->name, made);
        item.target = made;
      }
      if (!item.target) continue;
      // Components are resolved on a copy, which leaves the source glyph composite.
      if (!g->components.empty()) {
        item.decomposed = std::make_unique<ku::Glyph>(*g);
        item.decomposed->decomposeComponents(set);
      }
      items.push_back(std::move(item));
    }

    const std::size_t done = forEachGlyphJob(
        items.size(),
        [&](std::size_t i) {
          // A job writes only to its own item. Two items can share a target, so targets are only
          // read here and changed after the jobs are done.
          LayerItem& item = items[i];
          const ku::Glyph& drawn = item.decomposed ? *item.decomposed : *item.glyph;
          const ku::KumoData* data = drawn.findKumoData();
          if (!data || !(data->hasBody(true) || data->hasPictures())) return;
          const ku::Layer* body = data->findLayer("Body");
          if (!body) return;
          ku::Matrix l = m;
          // With a target advance of 600 and a layer advance of 500, right alignment shifts by 100
          // and centring by 50; a wider layer glyph gives a negative shift.
          const double room = item.target->advance.x - item.advance.x;
          if (layer.align == kAlignRight) l.e += room;
          if (layer.align == kAlignCenter) l.e += room * 0.5;
          if (blur == 0) {
            for (const ku::Shape& shape : body->shapes) {
              ku::Shape copy = shape.transformed(l);
              if (plainBlack(copy)) {
                copy.body = ku::Brush(ku::Brush::Solid, ku::Point(1, 1), colour);
                copy.pen = ku::Brush(ku::Brush::None, ku::Point(1, 1), ku::Color(0, 0, 0, 0));
              }
              // Gives outlines one direction, whatever the source font used, so that no copy is
              // left with a positive area.
              if (copy.area() > 0) copy.reverse();
              item.shapes.push_back(std::move(copy));
            }
            return;
          }
          ku::Matrix r;
          bool tooLarge = false;
          QImage image = rasterizeGlyph(layer.source.package, &drawn, r, pixelsPerEm, static_cast<int>(radius + 1),
                                        &layer.color, &tooLarge);
          // The glyph loses only this layer's contribution; it stays in the result, and its name
          // is logged and counted below.
          if (tooLarge) {
            item.refused = true;
            return;
          }
          blurGlyphImage(image, radius);
          // The inverse of the raster matrix takes pixels back to glyph units, then l places them
          // in the result.
          item.shapes.push_back(pictureShape(image, r.inverted().multiplied(l)));
        },
        progress, blur ? 2000 : 20);
    stopped = done < items.size();

    std::vector<std::string> refusedNames;
    // Merging in item order keeps the shape order independent of the order in which jobs finish.
    // Items from done onwards are left out after a stop.
    for (std::size_t i = 0; i < done; ++i) {
      LayerItem& item = items[i];
      if (item.refused) refusedNames.push_back(item.glyph->name);
      if (item.shapes.empty()) continue;
      ku::KumoData* into = item.target->kumoData();
      for (const ku::Shape& shape : item.shapes) into->addShape(shape);
      item.target->dataUpdated(ku::kKumoGlyphData);
    }
    logGlyphNames("overlay: no picture (too large to draw) for", fontLabel(layer.source.package), refusedNames);
    out.refused += refusedNames.size();
    families.push_back(layer.source.target.family);
  }
  font->rebuildGlyphMaps();
  if (font->glyphs.empty()) return Result::refuse("the base layer " + fontLabel(base.source.package) + " has no glyphs");

  ku::Style::Names& names = style->names;
  names.other = "Layers";
  names.family = familyWordUnion(families);
  // Name IDs 16 and 2 hold a family and a style name of their own, which could contradict the ones
  // set here.
  names.localized.erase(ku::nameIdKeyword(16));
  names.weight = "Regular";
  names.width = "Normal";
  names.slope = "Plain";
  style->flags.bold = false;
  style->flags.italic = false;
  names.legacyStyle = "Regular";
  names.localized.erase(ku::nameIdKeyword(2));
  nameTransformedFont(*style, "Layers");
  // A font made here, not read from a file.
  style->sourceFace = 0;
  // These origin fields exist on both style and font and are set alike on the two.
  style->hasMacFamily = false;
  style->sourceKind = 16;
  style->sfntOffset = 0;
  font->path = style->path;
  font->sourceFace = 0;
  font->hasMacFamily = false;
  font->sourceKind = 16;
  font->sfntOffset = 0;
  widenSafeBox(result);
  out.package = result;
  // Counts the result's glyphs, including those that received no shapes, such as a space.
  out.made = font->glyphs.size();
  out.stopped = stopped;
  return out;
}

}  // namespace effects
