#include "postscript/picturetrace.h"

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "model/workers.h"
#include "outline/tracer.h"

namespace ps {

bool isPictureShape(const ku::Shape& shape) { return shape.contours.empty() && !shape.picture.isEmpty(); }

bool drawsOutline(const ku::Layer& layer) {
  for (const ku::Shape& shape : layer.shapes)
    for (const ku::Contour& contour : shape.contours)
      if (!contour.open) return true;
  return false;
}

const ku::Layer* outlineLayer(const ku::KumoData& data) {
  if (const ku::Layer* body = data.findLayer("Body")) return body;
  return data.layers().empty() ? nullptr : &data.layers().front();
}

std::vector<std::vector<TracedShape>> traceGlyphPictures(const std::vector<const ku::Glyph*>& glyphs,
                                                         const std::string& output) {
  std::vector<std::vector<TracedShape>> traced(glyphs.size());
  std::vector<const ku::Layer*> layers(glyphs.size(), nullptr);
  // Which glyphs hold a picture to trace, looked at on the workers: a big
  // font has many glyphs and almost never a picture.
  ku::forEachItem(glyphs.size(), [&](std::size_t i, unsigned) {
    if (!glyphs[i] || !glyphs[i]->nativeHasPictures()) return;
    const ku::KumoData* data = glyphs[i]->findKumoData();
    const ku::Layer* layer = data ? outlineLayer(*data) : nullptr;
    if (!layer || drawsOutline(*layer)) return;
    for (const ku::Shape& shape : layer->shapes)
      if (isPictureShape(shape)) {
        layers[i] = layer;
        return;
      }
  });
  std::vector<std::size_t> work;
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (layers[i]) work.push_back(i);
  std::vector<char> failed(glyphs.size(), 0);
  // A picture costs far more than a light per-glyph step.
  constexpr std::size_t kPictureCost = 200;
  ku::forEachItem(
      work.size(),
      [&](std::size_t item, unsigned) {
        const std::size_t i = work[item];
        const std::vector<ku::Shape>& shapes = layers[i]->shapes;
        for (std::size_t k = 0; k < shapes.size(); ++k) {
          if (!isPictureShape(shapes[k])) continue;
          ku::Shape outline;
          if (!tracer::tracePicture(tracer::kExportTraceOptions, outline, shapes[k]) ||
              outline.contours.empty()) {
            failed[i] = 1;
            continue;
          }
          outline.matrix = shapes[k].matrix;
          outline.name = shapes[k].name;
          outline.opacity = shapes[k].opacity;
          traced[i].push_back(TracedShape{k, std::move(outline)});
        }
      },
      kPictureCost);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (failed[i]) names.push_back(glyphs[i]->name);
  logUntracedPictures(output, names);
  return traced;
}

bool isComplexFont(double averageNodes, double averageContours, bool tracedPicture) {
  constexpr double kMostAverageNodes = 300;
  constexpr double kMostAverageContours = 30;
  return tracedPicture || averageNodes > kMostAverageNodes || averageContours > kMostAverageContours;
}

bool picturesDrawNothing(const std::vector<const ku::Glyph*>& glyphs) {
  bool pictures = false;
  for (const ku::Glyph* glyph : glyphs) {
    if (!glyph) continue;
    if (!glyph->components.empty()) return false;
    if (const ku::TrueTypeData* tt = glyph->findTrueTypeData(); tt && !tt->points.empty()) return false;
    if (!glyph->nativeHasPictures()) {
      if (glyph->nativeHasBody(false)) return false;
      continue;
    }
    pictures = true;
    const ku::KumoData* data = glyph->findKumoData();
    if (!data) continue;
    for (const ku::Layer& layer : data->layers())
      if (layer.nodesCount() > 0) return false;
    if (const ku::Layer* layer = outlineLayer(*data))
      for (const ku::Shape& shape : layer->shapes)
        if (isPictureShape(shape) && tracer::hasInk(shape)) return false;
  }
  return pictures;
}

void logNothingDrawn() {
  logLine("Error: no glyph of the font draws anything (it holds pictures, none with ink); the font is not written");
}

void logUntracedPictures(const std::string& output, const std::vector<std::string>& glyphNames) {
  if (glyphNames.empty()) return;
  logLine(output + ": the pictures of " + std::to_string(glyphNames.size()) +
          " glyph(s) have no ink or could not be traced; they are written without those outlines: " +
          ku::quotedNames(glyphNames));
}

}  // namespace ps
