/*
 * Walks a glyph's component tree depth first and hands the caller each Body shape with its
 * accumulated matrix, while one ComponentWalk is shared by the whole recursion.
 */
#include "outline/glyphshapes.h"

#include "model/componentwalk.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/limits.h"
#include "model/shape.h"

namespace outline {

namespace {

void walkStep(ku::ComponentWalk& walk, const ku::Glyph* glyph, ku::Font& font, const ku::Matrix& m,
              const std::function<void(const ku::Shape&, const ku::Matrix&)>& visit) {
  // Named so that it lives until return and spans the recursion below; a temporary would be
  // destroyed before the loop starts.
  const ku::ComponentWalk::Step step(walk, glyph);
  if (!step || !walk.visit()) return;
  for (const ku::Component& c : glyph->components) {
    const ku::Glyph* base = font.findGlyph(c.baseName);
    // A glyph already on the path would draw itself again and again.
    if (!base || walk.onPath(base)) continue;
    // If A places B and B places C, a shape of C gets shape.matrix, C's placement, B's placement,
    // then m.
    walkStep(walk, base, font, c.matrix.multiplied(m), visit);
  }
  const ku::KumoData* data = glyph->findKumoData();
  const ku::Layer* body = data ? data->findLayer("Body") : nullptr;
  // The components were walked above, so a glyph without a Body layer still contributes their
  // shapes.
  if (!body) return;
  for (const ku::Shape& shape : body->shapes) visit(shape, shape.matrix.multiplied(m));
}

}  // namespace

void forEachBodyShape(const ku::Glyph* glyph, ku::Font& font, const ku::Matrix& m,
                      const std::function<void(const ku::Shape& shape, const ku::Matrix& matrix)>& visit) {
  if (!glyph) return;
  ku::ComponentWalk walk(ku::kShapeWalk);
  walkStep(walk, glyph, font, m, visit);
}

}  // namespace outline
