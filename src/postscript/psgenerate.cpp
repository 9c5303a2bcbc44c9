// Glyph-level half of the charstring encoder: collecting a glyph with its
// components and turning the collected outline into an operator list.
#include <algorithm>

#include "model/encoding.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/programlog.h"
#include "postscript/psoutline.h"

#include <string>

#include "hinting/autohintglyph.h"

namespace ps {

namespace {

// The walks below always enter and visit their root: a glyph without
// components is read without making one.
static_assert(kCharstringComponentWalk.visits > 0 && kCharstringComponentWalk.depth >= 0);

// The signed area of the glyph's own "Body" outline drawn under m.
double ownArea(const ku::Glyph& glyph, const ku::Matrix& m) {
  double sum = 0;
  if (const ku::Layer* layer = glyph.bodyLayer()) {
    const ku::Matrix layerMatrix = layer->matrix.multiplied(m);
    for (const ku::Shape& shape : layer->shapes)
      sum += shape.area(shape.matrix.multiplied(layerMatrix));
  }
  return sum;
}

double treeArea(ku::ComponentWalk& walk, const ku::Glyph* glyph, const ku::GlyphSet* set, const ku::Matrix& m) {
  if (!glyph)
    return 0;
  const ku::ComponentWalk::Step step(walk, glyph);
  if (!step || !walk.visit())
    return 0;
  double sum = ownArea(*glyph, m);
  if (set)
    for (const ku::Component& component : glyph->components)
      sum += treeArea(walk, set->findByName(component.baseName), set, component.matrix.multiplied(m));
  return sum;
}

}  // namespace

double PsOutline::glyphArea(const ku::Glyph* glyph, const ku::GlyphSet* set, const ku::Matrix& m) {
  if (glyph && glyph->components.empty())
    return ownArea(*glyph, m);
  ku::ComponentWalk walk(kCharstringComponentWalk);
  return treeArea(walk, glyph, set, m);
}

void PsOutline::collectGlyph(const ku::Glyph* glyph, const ku::GlyphSet* set, const ku::Matrix& m, bool outlines,
                             bool hints) {
  const int before = reverseGlyph;
  if (fixDirection && outlines)
    reverseGlyph = knownReversal >= 0 ? knownReversal : glyphArea(glyph, set, m) < 0 ? 1 : 0;
  if (glyph && glyph->components.empty()) {
    // Nothing to walk, and no budget a lone glyph could spend.
    if (const ku::Layer* layer = glyph->bodyLayer())
      collectLayer(glyph, *layer, m, outlines, hints);
    reverseGlyph = before;
    return;
  }
  if (glyph && set && collectParts(glyph, *set, m, outlines, hints)) {
    reverseGlyph = before;
    return;
  }
  ku::ComponentWalk walk(kCharstringComponentWalk);
  const std::size_t itemsBefore = items.size(), nodesBefore = nodeItems.size();
  collectGlyph(walk, glyph, set, m, outlines, hints);
  reverseGlyph = before;
  if (walk.spent()) {
    // Nothing of a tree past its budget is drawn: a part of it would be a
    // different glyph.
    items.resize(itemsBefore);
    nodeItems.resize(nodesBefore);
    hstems.clear();
    vstems.clear();
    hintSets.clear();
    replacementSubrs.clear();
    if (glyph) ku::logComponentTreeLeftOut(glyph->name, walk, true);
  }
}

bool PsOutline::collectParts(const ku::Glyph* glyph, const ku::GlyphSet& set, const ku::Matrix& m, bool outlines,
                             bool hints) {
  // The walk would enter the root and each part once, one level down, and
  // count their points: within its least budget it gives up on none.
  if (glyph->components.size() >= static_cast<std::size_t>(kCharstringComponentWalk.visits))
    return false;
  auto points = [](const ku::Layer* layer) {
    std::uint64_t sum = 0;
    if (layer)
      for (const ku::Shape& shape : layer->shapes)
        sum += 1 + shape.nodesCount();
    return sum;
  };
  const ku::Layer* layer = glyph->bodyLayer();
  std::uint64_t total = points(layer);
  parts_.clear();
  for (const ku::Component& component : glyph->components) {
    const ku::Glyph* base = set.findByName(component.baseName);
    if (!base)
      continue;
    if (!base->components.empty())
      return false;
    const ku::Layer* baseLayer = base->bodyLayer();
    total += points(baseLayer);
    if (total > kCharstringComponentWalk.minPoints)
      return false;
    if (baseLayer)
      parts_.push_back({base, baseLayer, &component});
  }
  if (layer)
    collectLayer(glyph, *layer, m, outlines, hints);
  for (const Part& part : parts_)
    collectLayer(part.glyph, *part.layer, part.component->matrix.multiplied(m), outlines, hints, true);
  return true;
}

void PsOutline::collectGlyph(ku::ComponentWalk& walk, const ku::Glyph* glyph, const ku::GlyphSet* set,
                             const ku::Matrix& m, bool outlines, bool hints) {
  // Components that nest too deeply, refer to each other in a cycle or fan
  // out past the budget stop here instead of recursing without end.
  if (!glyph)
    return;
  const ku::ComponentWalk::Step step(walk, glyph);
  if (!step || !walk.visit())
    return;
  const ku::Layer* layer = glyph->bodyLayer();
  // Only trees count against the point budget: a plain glyph is drawn as
  // it is.
  if (layer && outlines && (walk.depth() > 0 || !glyph->components.empty())) {
    std::uint64_t points = 0;
    for (const ku::Shape& shape : layer->shapes)
      points += 1 + shape.nodesCount();
    if (!walk.addPoints(glyph, points))
      return;
  }
  if (layer)
    collectLayer(glyph, *layer, m, outlines, hints);
  if (!set)
    return;
  for (const ku::Component& component : glyph->components) {
    const ku::Glyph* base = set->findByName(component.baseName);
    if (base)
      collectGlyph(walk, base, set, component.matrix.multiplied(m), outlines, hints);
  }
}

void PsOutline::collectLayer(const ku::Glyph* glyph, const ku::Layer& layer, const ku::Matrix& m, bool outlines,
                             bool hints, bool part) {
  ku::Matrix layerMatrix = layer.matrix.multiplied(m);
  // Hint-replacement commands count nodes from this glyph's first node.
  size_t nodeBase = nodeItems.size();
  if (outlines) {
    for (const ku::Shape& shape : layer.shapes) {
      if (part)
        collectPart(shape, shape.matrix.multiplied(layerMatrix));
      else
        collectShape(shape, shape.matrix.multiplied(layerMatrix));
    }
  }
  if (hints) {
    const std::vector<int32_t>* subroutines = nullptr;
    if (hintSubroutines) {
      auto found = hintSubroutines->find(glyph);
      if (found != hintSubroutines->end())
        subroutines = &found->second;
    }
    collectHints(layer, layerMatrix, nodeBase, subroutines);
  }
}

bool PsOutline::isAccented(const ku::Glyph* glyph, const ku::GlyphSet* set) {
  if (cidKeyed || decompose || !glyph || !set)
    return false;
  if (glyph->components.size() != 2 || glyph->hasBody(true))
    return false;
  const ku::Component& base = glyph->components.front();
  const ku::Component& accent = glyph->components.back();
  if (!base.matrix.isIdentity())
    return false;
  const ku::Matrix& am = accent.matrix;
  if (am.a != 1 || am.b != 0 || am.c != 0 || am.d != 1)
    return false;
  int bCode = ku::StandardEncoding::getCode(base.baseName);
  int aCode = ku::StandardEncoding::getCode(accent.baseName);
  if (bCode < 0 || aCode < 0)
    return false;
  const ku::Glyph* bGlyph = set->findByName(base.baseName);
  const ku::Glyph* aGlyph = set->findByName(accent.baseName);
  if (!bGlyph || !aGlyph || !bGlyph->components.empty() || !aGlyph->components.empty())
    return false;
  baseComponent = &base;
  accentComponent = &accent;
  baseGlyph = bGlyph;
  accentGlyph = aGlyph;
  baseCode = bCode;
  accentCode = aCode;
  return true;
}

void PsOutline::autohintItems() {
  // The items as absolute points from the origin; the hints come back in
  // the same (encoder) space, so they are added under the identity.
  appendHints sink(this);
  autohinter->setTransfer(&sink);
  autohinter->layer_begin(std::string(), true, false, -1);
  ku::Point p;
  bool first = true;
  autohinter->contour_begin(false, -1);
  // A curve sends three points (both controls and its end), the others one.
  sink.pointItems.clear();
  sink.pointItems.reserve(items.size() * 3);
  for (const Item& item : items) {
    const int32_t index = static_cast<int32_t>(&item - items.data());
    sink.pointItems.insert(sink.pointItems.end(), item.isCurve ? 3 : 1, index);
    p.x += item.dx1;
    p.y += item.dy1;
    if (item.isMove) {
      if (!first) {
        autohinter->contour_end();
        autohinter->contour_begin(false, -1);
      }
      autohinter->move(p, false);
    } else if (item.isCurve) {
      const ku::Point c1 = p;
      const ku::Point c2(c1.x + item.dx2, c1.y + item.dy2);
      p = ku::Point(c2.x + item.dx3, c2.y + item.dy3);
      autohinter->curve(c1, c2, p, false);
    } else {
      autohinter->line(p, false);
    }
    first = false;
  }
  autohinter->contour_end();
  autohinter->run(true, true);
  autohinter->setTransfer(nullptr);
  const ku::Matrix kept = matrix;
  matrix = ku::Matrix();
  sink.finish();
  matrix = kept;
}

void PsOutline::generate(const ku::Glyph* glyph, const ku::GlyphSet* set) { generateInto(glyph, set, nullptr); }

void PsOutline::generate(const ku::Glyph* glyph, const ku::GlyphSet* set, Charstring& out) {
  generateInto(glyph, set, type2 ? nullptr : &out);
  out.putOperators(operators.data(), operators.size(), out.type2);
}

void PsOutline::generateInto(const ku::Glyph* glyph, const ku::GlyphSet* set, Charstring* direct) {
  if (!glyph)
    return;
  const ku::GlyphSet noGlyphs;
  const ku::GlyphSet& glyphs = set ? *set : noGlyphs;
  double w = glyph->advance.x * matrix.a;

  int widthFlag = 0;
  if (type2 && w != defaultWidthX) {
    addOperator(0).put(w - nominalWidthX);
    widthFlag = 1;
  }

  if (isAccented(glyph, set)) {
    // The box of the whole composite, so that the font box covers the
    // accent as well in both modes.
    box = glyph->boundingBox(glyphs, matrix, false);
    double adx = accentComponent->matrix.e * matrix.a;
    double ady = accentComponent->matrix.f * matrix.d;
    if (type2) {
      Operator& op = addOperator(14);
      for (double v : {adx, ady, double(baseCode), double(accentCode)})
        op.put(v);
      return;
    }
    sbx = box.isValid() ? box.x0 : 0;
    sby = 0;
    ku::Rect accentBox = accentGlyph->boundingBox(glyphs, matrix, false);
    double asb = accentBox.isValid() ? accentBox.x0 : 0;
    Operator& hsbw = addOperator(13);
    hsbw.put(sbx);
    hsbw.put(w);
    Operator& seac = addOperator(1006);
    for (double v : {asb, adx - sbx + asb, ady, double(baseCode), double(accentCode)})
      seac.put(v);
    return;
  }

  collectGlyph(glyph, set, matrix, true, true);
  if (autohinter && hstems.empty() && vstems.empty() && !items.empty())
    autohintItems();
  box = items.empty() ? glyph->boundingBox(glyphs, matrix, false) : itemsBox();

  sbx = !type2 && box.isValid() ? box.x0 : 0;
  sby = 0;
  std::stable_sort(hstems.begin(), hstems.end());
  std::stable_sort(vstems.begin(), vstems.end());

  if (type2) {
    if (!prepareHintMasks())
      logLine("Glyph " + glyph->name + ": more stems than a hint mask holds; only its first hint set is kept");
    const size_t firstStem = operators.size();
    writeType2Stems(widthFlag);
    if (!hintMasks.empty()) {
      for (size_t k = firstStem; k < operators.size(); ++k)
        operators[k].id = operators[k].id == 1 ? 18 : 23;
      // The first mask comes right after the stems and declares the last
      // vertical ones itself.
      if (operators.size() > firstStem && operators.back().id == 23)
        operators.back().id = 0;
    }
  } else {
    Operator& hsbw = addOperator(13);
    hsbw.put(sbx);
    hsbw.put(w);
    writeType1Stems();
  }
  if (!items.empty()) {
    if (type2) {
      writeType2Path();
    } else if (direct) {
      // The operators so far come first.
      direct->putOperators(operators.data(), operators.size(), direct->type2);
      operators.clear();
      writeType1Path(*direct);
    } else if (!leaveType1Path) {
      writeType1Path();
    }
  }
  // Every charstring ends with endchar, Type 2 ones included.
  addOperator(14);
}

}  // namespace ps
