// Glyph half of the Type 1 writer: the glyph copies brought into the shape
// the format needs, and the subroutines (the standard five and one per
// distinct hint-replacement set).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "hinting/autohintglyphmarwick.h"
#include "hinting/autostems.h"
#include "hinting/autozones.h"
#include "model/componentbudget.h"
#include "model/contour.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/limits.h"
#include "model/loggednames.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "model/workers.h"
#include "postscript/picturetrace.h"
#include "postscript/type1/t1writer.h"

namespace t1 {
namespace {

// Runs its function when the scope ends, however it is left.
template <typename F>
struct AtScopeEnd {
  F f;
  ~AtScopeEnd() { f(); }
};
// Spelled out: clang before 17 does not deduce an aggregate's arguments.
template <typename F>
AtScopeEnd(F) -> AtScopeEnd<F>;

// Numbers of subroutines found by their bytes: a table of each one's hash
// and number side by side, so that a look-up reads one slot and, when the
// hashes agree, the bytes. The numbering runs on one thread while the
// workers wait, over as many sets as a CJK font has glyphs: a node-based
// map cost a cache miss per node on every look-up, and freeing its nodes
// at the end cost as much again.
class SubroutineIndex {
public:
  explicit SubroutineIndex(const std::vector<std::vector<uint8_t>>& subroutines)
      : subroutines_(subroutines), slots_(1024) {}

  static std::size_t hash(const std::vector<uint8_t>& bytes) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // The number of the subroutine with these bytes (whose hash is `hash`);
  // when there is none, `next` is recorded for them and returned.
  std::size_t findOrAdd(const std::vector<uint8_t>& bytes, std::size_t hash, std::size_t next) {
    if ((used_ + 1) * 2 > slots_.size())
      grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.number == kFree) {
        slot = Slot{hash, next};
        ++used_;
        return next;
      }
      if (slot.hash == hash && subroutines_[slot.number] == bytes)
        return slot.number;
    }
  }

private:
  static constexpr std::size_t kFree = static_cast<std::size_t>(-1);
  struct Slot {
    std::size_t hash = 0;
    std::size_t number = kFree;
  };

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.number == kFree)
        continue;
      std::size_t at = slot.hash & mask;
      while (slots_[at].number != kFree)
        at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  const std::vector<std::vector<uint8_t>>& subroutines_;
  std::vector<Slot> slots_;  // a power of two, at most half used
  std::size_t used_ = 0;
};

}  // namespace

bool T1Writer::hasColourLayers(const ku::Glyph& glyph) {
  // What usePlainOutline would replace; an outline still to be made has
  // none.
  if (glyph.nativeOutlinePending())
    return false;
  const ku::KumoData* kumo = glyph.findKumoData();
  return kumo && kumo->findLayer(ku::kBlackLayer) && kumo->findLayer(ku::kBodyLayer);
}

void T1Writer::releaseOutline(const ku::Glyph* copy) {
  // A font small enough to be read unpacked keeps its copies so: packing
  // them would only make the next pass unpack them again.
  if (!packCopies_ || !copy || componentNames_.count(copy->name))
    return;
  // The copies are the writer's own; the passes hand them on as const.
  const_cast<ku::Glyph*>(copy)->packOutline();
}

bool T1Writer::canUseSeac(const ku::Glyph* glyph) {
  const ku::GlyphSet set(&copiesByName_);
  return encoder_.outline().isAccented(glyph, &set);
}

bool T1Writer::prepareGlyphs() {
  hinting_ = font_->hinting;
  // The autohinter asks how elaborate the source outlines are; without it
  // the counts are taken once, of the prepared copies, at the end.
  if (options_->autohint)
    ku::GlyphSet(&font_->glyphs).averageCounts(averageNodes_, averageContours_);

  // Copies under their written names, components renamed to match.
  const std::size_t count = font_->glyphs.size();
  copies_.clear();
  copiesByName_.clear();
  copies_.reserve(count);
  sharedGlyph_.assign(count, 0);
  // Without the autohinter, which gives each glyph it hints a layer of its
  // own, and in a font small enough to be read unpacked, a glyph that would
  // come out of the copying unchanged (its name kept, no components, no
  // colour) is read from the font itself until a step below edits it.
  const bool share = !options_->autohint && !packCopies_;
  std::size_t index = 0;
  for (ku::Glyph* glyph : font_->glyphs) {
    if (reportProgress(index, count))
      return false;
    if (!glyph) {
      copies_.emplace_back();
      ++index;
      continue;
    }
    // A composite whose components keep their names too: the steps below
    // that change it (decomposing it, dropping its components) take a copy
    // of it first.
    auto componentsKeepNames = [&] {
      for (const ku::Component& component : glyph->components) {
        const std::string written = names_->map(component.baseName);
        if (!written.empty() && written != component.baseName)
          return false;
      }
      return true;
    };
    if (share && !glyph->name.empty() && names_->at(index) == glyph->name && componentsKeepNames() &&
        !hasColourLayers(*glyph)) {
      copies_.push_back(ku::Ref<ku::Glyph>::share(glyph));
      sharedGlyph_[index] = 1;
      ++index;
      continue;
    }
    // The copy shares the outline data with the font's glyph; the steps
    // below take their own copy of it only where they change it.
    auto copy = ku::Ref<ku::Glyph>::adopt(new ku::Glyph(*glyph, ku::Glyph::ShareData()));
    // Type 1 has no colour: colour glyphs are written with their plain outline.
    copy->usePlainOutline(false);
    copy->name = names_->at(index);
    for (ku::Component& component : copy->components) {
      std::string written = names_->map(component.baseName);
      if (!written.empty())
        component.baseName = written;
    }
    copies_.push_back(std::move(copy));
    ++index;
  }

  componentNames_.clear();
  for (const ku::Ref<ku::Glyph>& copy : copies_)
    if (copy)
      for (const ku::Component& component : copy->components)
        componentNames_.insert(component.baseName);
  // The font's own glyph until now, about to be edited: edited in a copy.
  // Once counting starts, a copy made of a glyph the budget has met takes
  // over its count.
  ku::ComponentBudget* counting = nullptr;
  auto ownCopy = [&](std::size_t i) {
    if (!sharedGlyph_[i])
      return;
    ku::Ref<ku::Glyph>& copy = copies_[i];
    const ku::Glyph* original = copy.get();
    copy = ku::Ref<ku::Glyph>::adopt(new ku::Glyph(*copy, ku::Glyph::ShareData()));
    if (counting)
      counting->replaced(original, copy.get());
    if (auto named = copiesByName_.find(copy->name); named != copiesByName_.end())
      named->second = copy.get();
    sharedGlyph_[i] = 0;
  };
  // A composite drawn by other glyphs is a copy of its own from the start:
  // what is counted of it (the component budget) is found by the copy it
  // is drawn from, which must stay the one the count was made of.
  for (std::size_t i = 0; i < copies_.size(); ++i)
    if (sharedGlyph_[i] && !copies_[i]->components.empty() && componentNames_.count(copies_[i]->name))
      ownCopy(i);
  // Only names drawn as components are looked up (every reader of the set
  // resolves components): a map of those alone costs far less to make and
  // to free than one of every glyph's name. The first copy of a name is
  // the one found.
  copiesByName_.reserve(componentNames_.size());
  for (const ku::Ref<ku::Glyph>& copy : copies_)
    if (copy && !copy->name.empty() && componentNames_.count(copy->name))
      copiesByName_.emplace(copy->name, copy.get());

  const ku::GlyphSet set(&copiesByName_);
  // Pictures become outlines: all traced first, on the worker pool, and
  // put in place in each glyph's copy below.
  std::vector<const ku::Glyph*> sources;
  sources.reserve(copies_.size());
  for (const ku::Ref<ku::Glyph>& copy : copies_)
    sources.push_back(copy.get());
  const std::string output = options_->type2 || charStringSink_ ? "OpenType output ('CFF ' table)" : "Type 1 output";
  std::vector<std::vector<ps::TracedShape>> traced = ps::traceGlyphPictures(sources, output);
  tracedPicture_ = std::any_of(traced.begin(), traced.end(), [](const auto& shapes) { return !shapes.empty(); });
  // Glyphs whose only change would be reversed shapes keep the shared data:
  // the encoder reverses those shapes as it reads them (the same test, the
  // same reversal). The node counts are those of the reversed contours.
  reverseInEncoder_.assign(copies_.size(), 0);
  knownReversal_.assign(copies_.size(), -1);
  long reversedNodes = 0;
  // What a glyph's outline needs, read without changing it: most glyphs
  // need none of the edits below.
  struct Need {
    enum Kind : char { kUnknown, kNothing, kReversed, kEdit };
    Kind kind = kUnknown;
    bool reverse = false;
    long reversedNodes = 0;  // added by reversing, for kReversed
    // The area was summed as the encoder sums it (no layer matrix that
    // mapping through the writer's identity would turn into another).
    bool encoderArea = true;
  };
  auto assess = [](const ku::Glyph& copy, const std::vector<ps::TracedShape>& tracedShapes) {
    Need need;
    const ku::KumoData* shared = copy.findKumoData();
    if (!shared || shared->layers().empty()) {
      need.kind = Need::kNothing;
      return need;
    }
    const ku::Layer* body = shared->findLayer(ku::kBodyLayer);
    const ku::Layer* outline = body ? body : &shared->layers().front();
    const ku::Matrix& lm = outline->matrix;
    need.encoderArea = std::isfinite(lm.a) && std::isfinite(lm.b) && std::isfinite(lm.c) && std::isfinite(lm.d) &&
                       std::isfinite(lm.e) && std::isfinite(lm.f);
    bool edit = !body || !tracedShapes.empty();
    // The area each shape fills once drawn (its matrix and the layer's
    // applied: a mirroring matrix, such as a picture's, turns the sign).
    auto drawnArea = [&](const ku::Shape& shape) { return shape.area(shape.matrix.multiplied(outline->matrix)); };
    double area = 0;
    for (const ku::Shape& shape : outline->shapes) {
      if (shape.contours.empty())
        continue;
      edit = edit ||
             std::any_of(shape.contours.begin(), shape.contours.end(), [](const ku::Contour& c) { return c.open; });
      area += drawnArea(shape);
    }
    for (const ps::TracedShape& t : tracedShapes)
      area += drawnArea(t.outline);
    // One direction for the whole glyph (as the encoder decides it): every
    // contour reversed or none, so overlapping and mirrored parts keep the
    // area the non-zero rule fills.
    need.reverse = area < 0;
    // Reversing clears the hint-replacement commands: that needs a copy.
    edit = edit || (need.reverse && !body->hintCommands.empty());
    if (edit) {
      need.kind = Need::kEdit;
    } else if (!need.reverse) {
      need.kind = Need::kNothing;
    } else {
      need.kind = Need::kReversed;
      for (const ku::Shape& shape : body->shapes)
        for (const ku::Contour& contour : shape.contours)
          need.reversedNodes += contour.reversedNodesChange();
    }
    return need;
  };
  // Glyphs without components are read on the workers first: a big font's
  // outlines are unpacked for it, which one thread would do alone. The
  // few that need an edit are read again below, in glyph order.
  std::vector<Need> needs(copies_.size());
  // The points decomposition makes count against one budget for the font,
  // in glyph order; a glyph past it keeps only its own outline.
  ku::ComponentBudget budget(set, font_->inputBudget());
  counting = &budget;
  ku::forEachItem(copies_.size(), [&](std::size_t i, unsigned) {
    const ku::Glyph* copy = copies_[i].get();
    if (!copy || !copy->components.empty() || !traced[i].empty())
      return;
    AtScopeEnd release{[&] { releaseOutline(copy); }};
    needs[i] = assess(*copy, traced[i]);
  });
  // Composites that no glyph draws, met in the loop below when their trees
  // hold only glyphs the loop no longer changes, are decomposed after the
  // loop on the workers: they read there what they would read in the loop,
  // and nothing the loop does reads them. Their budget is taken in the
  // loop, in glyph order, and their trees are too small for the decomposing
  // walk to give up on (so to log anything). A glyph's decomposition copies
  // its components' shapes.
  constexpr std::size_t kDecomposeCost = 4;
  // On one thread the loop decomposes them where it meets them, without
  // looking at their trees first.
  const bool deferComposites = !packCopies_ && ku::workersFor(copies_.size(), kDecomposeCost) > 1;
  // The glyphs the loop has yet to change: every composite and every
  // outline that needs an edit, until the loop has passed it.
  std::unordered_set<const ku::Glyph*> unsettled;
  if (deferComposites)
    for (std::size_t i = 0; i < copies_.size(); ++i)
      if (copies_[i] && (!copies_[i]->components.empty() || needs[i].kind == Need::kUnknown ||
                         needs[i].kind == Need::kEdit))
        unsettled.insert(copies_[i].get());
  // Walks the tree as the decomposing walk would (each visit counted, the
  // points of every glyph below the root): false at a glyph still to
  // change, at a cycle, or past what the walk allows without giving up.
  std::vector<const ku::Glyph*> path;
  int visits = 0;
  std::uint64_t points = 0;
  auto steadyTree = [&](auto& self, const ku::Glyph* glyph) -> bool {
    if (++visits > ku::kDecomposeWalk.visits || static_cast<int>(path.size()) > ku::kDecomposeWalk.depth ||
        std::find(path.begin(), path.end(), glyph) != path.end())
      return false;
    if (!path.empty()) {
      if (unsettled.count(glyph))
        return false;
      if (const ku::KumoData* kumo = glyph->findKumoData())
        for (const ku::Layer& layer : kumo->layers())
          for (const ku::Shape& shape : layer.shapes)
            points += 1 + shape.nodesCount();
      if (points > ku::kComponentPointsMin)
        return false;
    }
    path.push_back(glyph);
    for (const ku::Component& component : glyph->components) {
      if (component.baseName == glyph->name)
        continue;
      const ku::Glyph* base = set.find(component.baseName);
      if (base && !self(self, base))
        return false;
    }
    path.pop_back();
    return true;
  };
  auto canDefer = [&](std::size_t i) {
    const ku::Glyph* copy = copies_[i].get();
    if (!deferComposites || !traced[i].empty() || componentNames_.count(copy->name))
      return false;
    path.clear();
    visits = 0;
    points = 0;
    return steadyTree(steadyTree, copy);
  };
  // After its components are gone (or were never there): the edits the
  // glyph's outline needs and what the encoder is told of it.
  auto settle = [&](std::size_t i, Need need, long& reversed) {
    ku::Ref<ku::Glyph>& copy = copies_[i];
    if (need.kind == Need::kUnknown || need.kind == Need::kEdit) {
      need = assess(std::as_const(*copy), traced[i]);
      if (need.kind == Need::kEdit) {
        ownCopy(i);
        ku::KumoData* data = copy->findKumoData();
        ku::Layer* layer = data->findLayer(ku::kBodyLayer);
        if (!layer) {
          layer = &data->editLayers().front();
          layer->name = "Body";
        }
        bool changed = false;
        for (ps::TracedShape& t : traced[i]) {
          layer->shapes[t.index] = std::move(t.outline);
          changed = true;
        }
        for (ku::Shape& shape : layer->shapes) {
          if (shape.contours.empty())
            continue;
          auto open = std::remove_if(shape.contours.begin(), shape.contours.end(),
                                     [](const ku::Contour& c) { return c.open; });
          if (open != shape.contours.end()) {
            shape.contours.erase(open, shape.contours.end());
            changed = true;
          }
          if (need.reverse) {
            shape.reverse();
            changed = true;
          }
        }
        // Reversed or dropped contours move the nodes the replacement points
        // name.
        if (changed)
          layer->hintCommands.clear();
        data->updated();
      }
    }
    if (need.kind == Need::kReversed) {
      reverseInEncoder_[i] = 1;
      reversed += need.reversedNodes;
    }
    // An outline left as it was assessed is one the encoder would measure
    // again to choose the glyph's direction: the same shapes, summed in the
    // same order, with no components and no matrix of the writer's to add.
    if ((need.kind == Need::kNothing || need.kind == Need::kReversed) && need.encoderArea &&
        copy->components.empty() && matrix_.isIdentity())
      knownReversal_[i] = need.reverse ? 1 : 0;
  };
  // The merged outlines no longer match the node indices of the
  // hint-replacement commands.
  auto dropHintCommands = [](ku::Glyph& copy) {
    if (ku::KumoData* data = copy.findKumoData())
      for (ku::Layer& layer : data->editLayers())
        layer.hintCommands.clear();
  };
  // A composite of plain glyphs, drawn by no other glyph, is drawn by the
  // encoder from its components, as it draws any composite, without being
  // decomposed into a copy first: the same shapes in the same order under
  // the same matrices (the products decomposition makes, but for factors of
  // the identity), so the same outline, at the cost of reading it once. A
  // glyph is plain when its own outline is one "Body" layer drawn as it
  // stands (no hints or replacement commands, no open contours, finite shape
  // matrices): nothing in the loop edits it, and decomposition would take it
  // as it is. The tree is one level deep and small enough for every walk to
  // take whole. What the decomposed copy would have told the encoder (its
  // direction) and the counts (its nodes and contours) are worked out here,
  // in the same order.
  const bool drawComposites = !packCopies_ && !options_->autohint && !tracedPicture_ && matrix_.isIdentity();
  long drawnNodes = 0, drawnContours = 0, drawnUncounted = 0;
  auto finite = [](const ku::Matrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f);
  };
  // The glyph's "Body" layer (null for none) when the glyph is plain.
  auto plainBody = [&](const ku::Glyph& glyph, const ku::Layer*& body) {
    body = nullptr;
    const ku::KumoData* data = glyph.findKumoData();
    if (!data)
      return true;
    if (data->outlinePending())
      return false;
    const std::list<ku::Layer>& layers = data->layers();
    if (layers.empty())
      return true;
    const ku::Layer& layer = layers.front();
    if (layers.size() != 1 || layer.name != ku::kBodyLayer || !layer.matrix.isIdentity() || !layer.hints.empty() ||
        !layer.hintCommands.empty())
      return false;
    for (const ku::Shape& shape : layer.shapes) {
      if (!finite(shape.matrix) || !shape.picture.isEmpty())
        return false;
      for (const ku::Contour& contour : shape.contours)
        if (contour.open)
          return false;
    }
    body = &layer;
    return true;
  };
  std::vector<std::pair<const ku::Shape*, ku::Matrix>> drawnShapes;
  auto drawInPlace = [&](std::size_t i, long& reversed) {
    const ku::Glyph& copy = *copies_[i];
    if (!drawComposites || !traced[i].empty() || componentNames_.count(copy.name) ||
        copy.components.size() >= static_cast<std::size_t>(ku::kDecomposeWalk.visits))
      return false;
    // The shapes the decomposed copy's body would hold, in its order, each
    // under the matrix its area is measured by there.
    drawnShapes.clear();
    const ku::Layer* body = nullptr;
    if (!plainBody(copy, body))
      return false;
    std::uint64_t points = 0;
    const ku::Matrix identity;
    if (body)
      for (const ku::Shape& shape : body->shapes) {
        drawnShapes.emplace_back(&shape, shape.matrix.multiplied(identity));
        points += 1 + shape.nodesCount();
      }
    const std::size_t own = drawnShapes.size();
    for (const ku::Component& component : copy.components) {
      if (component.baseName == copy.name || !finite(component.matrix))
        return false;
      const ku::Glyph* base = set.find(component.baseName);
      if (!base)
        continue;
      const ku::Layer* baseBody = nullptr;
      if (!base->components.empty() || !plainBody(*base, baseBody) || !baseBody || baseBody->shapes.empty())
        return false;
      const ku::Matrix placed = component.matrix.multiplied(identity);
      for (const ku::Shape& shape : baseBody->shapes) {
        drawnShapes.emplace_back(&shape, shape.matrix.multiplied(placed).multiplied(identity));
        points += 1 + shape.nodesCount();
      }
    }
    if (points > ku::kComponentPointsMin)
      return false;
    double area = 0;
    for (const auto& [shape, m] : drawnShapes)
      if (!shape->contours.empty())
        area += shape->area(m);
    const bool reverse = area < 0;
    long nodes = 0, contours = 0, reversedNodes = 0;
    for (std::size_t k = 0; k < drawnShapes.size(); ++k)
      for (const ku::Contour& contour : drawnShapes[k].first->contours) {
        if (k >= own) {
          nodes += static_cast<long>(contour.nodes.size());
          ++contours;
        }
        if (reverse)
          reversedNodes += contour.reversedNodesChange();
      }
    // Counted as the decomposed copy would be, which has outline data.
    if (!copy.findKumoData())
      ++drawnUncounted;
    drawnNodes += nodes;
    drawnContours += contours;
    reversed += reversedNodes;
    reverseInEncoder_[i] = reverse ? 1 : 0;
    knownReversal_[i] = reverse ? 1 : 0;
    return true;
  };
  std::vector<std::size_t> decomposeLater;
  for (std::size_t i = 0; i < copies_.size(); ++i) {
    ku::Ref<ku::Glyph>& copy = copies_[i];
    if (!copy)
      continue;
    const Need need = needs[i];
    if (need.kind == Need::kUnknown || need.kind == Need::kEdit) {
      // Settling may put a copy of its own in the font glyph's place.
      const ku::Glyph* met = copy.get();
      AtScopeEnd release{[&] { releaseOutline(copy.get()); }};
      if (!copy->components.empty() && !canUseSeac(copy.get())) {
        if (budget.take(*copy)) {
          if (drawInPlace(i, reversedNodes)) {
            unsettled.erase(met);
            continue;
          }
          ownCopy(i);
          if (canDefer(i)) {
            // The copy takes its own outline data here, on one thread:
            // it shares it with the font's glyph until then. (Copies are
            // not packed when glyphs are left for later: the release is
            // nothing.)
            copy->kumoData();
            decomposeLater.push_back(i);
            continue;
          }
          copy->decomposeComponents(set);
        } else {
          ownCopy(i);
          copy->components.clear();
        }
        dropHintCommands(*copy);
      }
      settle(i, need, reversedNodes);
      unsettled.erase(met);
      continue;
    }
    settle(i, need, reversedNodes);
  }
  if (!decomposeLater.empty()) {
    // Each worker's count of the nodes reversing adds; summed after.
    std::vector<long> reversed(ku::kMaxWorkers, 0);
    ku::forEachItem(
        decomposeLater.size(),
        [&](std::size_t k, unsigned slot) {
          const std::size_t i = decomposeLater[k];
          ku::Glyph& copy = *copies_[i];
          copy.decomposeComponents(set);
          dropHintCommands(copy);
          settle(i, needs[i], reversed[slot]);
        },
        kDecomposeCost);
    for (long r : reversed)
      reversedNodes += r;
  }
  budget.log(output, "are written without their components");
  if (options_->autohint)
    reversedNodes -= autohintGlyphs();

  std::vector<ku::Glyph*> prepared;
  prepared.reserve(copies_.size());
  for (const ku::Ref<ku::Glyph>& copy : copies_)
    prepared.push_back(copy.get());
  const unsigned counted =
      ku::GlyphSet(&prepared).averageCounts(averageNodes_, averageContours_, reversedNodes + drawnNodes);
  if (drawnContours != 0 || drawnUncounted != 0) {
    // The means of whole numbers give back their totals exactly. The
    // contours of the composites drawn in place join them, and those
    // without outline data of their own are counted, as their decomposed
    // copies, which have some, would be.
    const double nodes =
        counted != 0 ? std::round(averageNodes_ * counted) : static_cast<double>(reversedNodes + drawnNodes);
    const double contours = counted != 0 ? std::round(averageContours_ * counted) : 0.0;
    const double glyphs = static_cast<double>(counted) + static_cast<double>(drawnUncounted);
    averageNodes_ = nodes / glyphs;
    averageContours_ = (contours + static_cast<double>(drawnContours)) / glyphs;
  }
  return true;
}

namespace {

bool noAutohinting(const ku::Glyph& glyph) {
  const auto found = glyph.flags.find("no_autohinting");
  return found != glyph.flags.end() && found->second;
}

}  // namespace

long T1Writer::autohintGlyphs() {
  long alreadyReversed = 0;
  const ku::Options::T1Autohint& record = autohintOptions_;
  const double unitsPerEm = style_->metrics.unitsPerEm > 0 ? style_->metrics.unitsPerEm : 1000;
  if (hinting_.blueZones.empty()) {
    Autozones finder(font_, unitsPerEm);
    finder.blueFuzz = hinting_.blueFuzz;
    finder.findZones();
    hinting_.blueZones = finder.zones;
  }
  // Large or elaborate outlines, and traced pictures, keep the hints they
  // bring.
  const bool complex = ps::isComplexFont(averageNodes_, averageContours_, tracedPicture_);
  const bool collectH = record.stemModeH == 3 || (record.stemModeH == 2 && hinting_.psHorizontalStems.empty());
  const bool collectV = record.stemModeV == 3 || (record.stemModeV == 2 && hinting_.psVerticalStems.empty());

  std::unique_ptr<AutohintGlyph> main = makePostScriptAutohinter(record, nullptr);
  // The outline autohinter's hints are the ones stems are collected from:
  // one run serves both.
  const bool mainIsOutline = dynamic_cast<AutohintGlyphMarwick*>(main.get()) != nullptr;
  auto setUp = [&](AutohintGlyph& hinter) {
    hinter.blueFuzz = hinting_.blueFuzz;
    style_->metrics.transfer(&hinter);
    hinting_.transfer(&hinter);
    hinter.hinting_end();
  };
  AutohintGlyphMarwick stemHinter(record, nullptr);
  setUp(stemHinter);
  if (mainIsOutline)
    setUp(*main);

  struct Result {
    std::vector<ku::Hint> stems;  // the widths to collect, in order
    bool refused = false;
    long reversedNodes = 0;  // nodes added by reversing the copy's own data
    bool unhinted = false;   // an outline without hints, for the second hinter
  };
  std::vector<Result> results(copies_.size());
  struct Slot {
    std::unique_ptr<AutohintGlyph> hinter;
    std::unique_ptr<AutohintGlyph> stemHinter;
    std::unique_ptr<AutohintGlyphMarwick> checker;
  };
  // A glyph of average size takes some ten light steps to hint.
  constexpr std::size_t kHintCost = 10;
  std::vector<Slot> slots(ku::workersFor(copies_.size(), kHintCost));

  // Gives the copy its own outline data, its shapes turned the way the
  // encoder would turn them, so that the replacement points the hinter
  // numbers are the ones the encoder counts.
  auto ownLayer = [&](std::size_t i) {
    ku::Layer* layer = copies_[i]->findKumoData()->findLayer(ku::kBodyLayer);
    if (reverseInEncoder_[i]) {
      // The nodes reversing adds were counted already.
      const long before = layer->nodesCount();
      for (ku::Shape& shape : layer->shapes)
        if (!shape.contours.empty())
          shape.reverse();
      reverseInEncoder_[i] = 0;
      knownReversal_[i] = -1;
      results[i].reversedNodes = static_cast<long>(layer->nodesCount()) - before;
    }
    return layer;
  };
  auto hintInto = [](AutohintGlyph& hinter, ku::Layer* layer, Result& result) {
    layer->hintCommands.clear();
    AppendHintsToLayer sink(layer);
    hinter.setTransfer(&sink);
    layer->transfer(&hinter);
    hinter.run(true, true);
    hinter.setTransfer(nullptr);
    result.refused = hinter.refused();
  };

  ku::forEachItem(
      copies_.size(),
      [&](std::size_t i, unsigned slotIndex) {
        const ku::Glyph* copy = copies_[i].get();
        if (!copy || noAutohinting(*copy))
          return;
        AtScopeEnd release{[&] { releaseOutline(copy); }};
        const ku::KumoData* data = copy->findKumoData();
        const ku::Layer* layer = data ? data->findLayer(ku::kBodyLayer) : nullptr;
        if (!layer)
          return;
        Slot& slot = slots[slotIndex];
        Result& result = results[i];
        result.unhinted = layer->hints.empty();
        if (!layer->hints.empty()) {
          if (collectH || collectV)
            result.stems = layer->hints;
          if (!slot.checker)
            slot.checker = std::make_unique<AutohintGlyphMarwick>(record, nullptr);
          if (slot.checker->hintReplacementNeeded(*layer))
            slot.checker->makeHintReplacement(ownLayer(i));
          result.refused = slot.checker->refused();
          return;
        }
        if (complex)
          return;
        if (mainIsOutline) {
          if (!slot.hinter)
            slot.hinter = main->clone();
          ku::Layer* own = ownLayer(i);
          hintInto(*slot.hinter, own, result);
          if (collectH || collectV)
            result.stems = own->hints;
        } else if (collectH || collectV) {
          if (!slot.stemHinter)
            slot.stemHinter = stemHinter.clone();
          ku::Layer found;
          AppendHintsToLayer sink(&found);
          slot.stemHinter->setTransfer(&sink);
          layer->transfer(slot.stemHinter.get());
          slot.stemHinter->run(true, true);
          result.stems = std::move(found.hints);
        }
      },
      kHintCost);

  // The stems in glyph order, as one thread collects them.
  Autostems stems;
  for (const Result& r : results)
    for (const ku::Hint& h : r.stems)
      stems.hint(h.position, h.width, h.horizontal);
  auto logRefused = [&](const std::vector<Result>& hinted) {
    ku::LoggedNames refused(10);
    for (std::size_t i = 0; i < hinted.size(); ++i)
      if (hinted[i].refused && copies_[i]) refused.add(copies_[i]->name);
    if (!refused.empty())
      logLine("PostScript autohinting: " + std::to_string(refused.count()) +
              " glyph(s) too large or with unusable coordinates keep the hints they have: " + refused.text());
  };
  logRefused(results);
  if (collectH || collectV)
    stems.findStandardStems(4, 6);
  auto applyMode = [](int mode, std::vector<ku::Stem>& list, const std::vector<unsigned>& found) {
    if (mode == 1)
      list.clear();
    if (mode == 3 || (mode == 2 && list.empty()))
      for (unsigned w : found) {
        ku::Stem stem;
        stem.width = w;
        list.push_back(stem);
      }
  };
  applyMode(record.stemModeH, hinting_.psHorizontalStems, stems.standardH);
  applyMode(record.stemModeV, hinting_.psVerticalStems, stems.standardV);

  if (complex || mainIsOutline) {
    for (const Result& r : results)
      alreadyReversed += r.reversedNodes;
    return alreadyReversed;
  }
  // Another hinter takes the standard stems: it hints the glyphs now.
  setUp(*main);
  for (Slot& slot : slots)
    slot.hinter.reset();
  std::vector<Result> mainResults(copies_.size());
  ku::forEachItem(
      copies_.size(),
      [&](std::size_t i, unsigned slotIndex) {
        // The first pass saw which glyphs have no hints of their own, and
        // none got any since: asking each outline again would unpack it for
        // nothing, and in a hinted font that is every glyph.
        if (!results[i].unhinted)
          return;
        const ku::Glyph* copy = copies_[i].get();
        AtScopeEnd release{[&] { releaseOutline(copy); }};
        Slot& slot = slots[slotIndex];
        if (!slot.hinter)
          slot.hinter = main->clone();
        hintInto(*slot.hinter, ownLayer(i), mainResults[i]);
      },
      kHintCost);
  logRefused(mainResults);
  for (const Result& r : results)
    alreadyReversed += r.reversedNodes;
  return alreadyReversed;
}

void T1Writer::makeStandardSubroutines() {
  subroutines_.clear();
  subroutines_.reserve(50);
  auto add = [&](std::initializer_list<int> numbers, std::initializer_list<int32_t> operators) {
    resetCharstring();
    for (int n : numbers)
      charstring_.putInteger(n);
    for (int32_t id : operators)
      charstring_.putOperator(id);
    subroutines_.push_back(charstring_.bytes);
  };
  constexpr int32_t kCallOtherSubr = 1016, kPop = 1017, kSetCurrentPoint = 1033, kCallSubr = 10, kReturn = 11;
  add({3, 0}, {kCallOtherSubr, kPop, kPop, kSetCurrentPoint, kReturn});
  add({0, 1}, {kCallOtherSubr, kReturn});
  add({0, 2}, {kCallOtherSubr, kReturn});
  add({}, {kReturn});
  if (options_->shortLeadIn)
    add({3, 1, 3}, {kCallOtherSubr, kPop, kCallSubr, kReturn});
  else
    add({1, 3}, {kCallOtherSubr, kPop, kCallSubr, kReturn});
}

void T1Writer::makeHintSubroutines() {
  const ku::GlyphSet set(&copiesByName_);
  hintSubroutines_.clear();
  encoder_.outline().hintSubroutines = &hintSubroutines_;
  // The replacement sets of each glyph, encoded on the worker threads (the
  // glyphs share their outline data with the font: nothing is copied).
  // Per glyph: the index of each replacement command and its set's bytes.
  struct Set {
    std::size_t command;
    std::vector<uint8_t> bytes;
    std::size_t hash;  // of the bytes, taken on the worker
  };
  // Glyphs are taken a batch at a time: a batch's sets and charstrings
  // wait only until it is numbered, so a font of tens of thousands of
  // glyphs never holds all of them at once.
  const std::size_t total = copies_.size();
  const std::size_t batch = std::max<std::size_t>(1, std::min(total, glyphsTogether_));
  std::vector<std::vector<Set>> sets(batch);
  // The glyph's own charstring comes from the same outline: its bytes,
  // with a hole where each replacement call's subroutine number goes
  // (numbered only once all sets are known). Glyphs with components or
  // whose shapes the encoder reverses are encoded later, as the others.
  struct Hole {
    std::size_t offset;
    std::size_t command;
  };
  struct Encoded {
    std::vector<uint8_t> bytes;
    std::vector<Hole> holes;
  };
  std::vector<Encoded> glyphs(batch);
  // The subroutine number of each of the glyph's hint commands, read with
  // its outline: numbering the sets then needs no outline, which a big
  // font would unpack once more on this thread alone.
  std::vector<std::vector<int32_t>> commandNumbers(batch);
  preEncoded_.assign(total, {});
  // Numbers no subroutine has: they mark the holes.
  constexpr int32_t kHole = 1 << 30;
  struct Scratch {
    std::unique_ptr<ps::PsOutline> outline;
    std::vector<int> horizontal, vertical;
    ps::HintSubroutines holes;
  };
  std::vector<Scratch> scratch(ku::workersFor(batch));
  // Equal replacement sets share one subroutine, numbered in glyph order:
  // found by their bytes, so that fonts with tens of thousands of sets stay
  // linear.
  SubroutineIndex known(subroutines_);
  for (std::size_t k = 0; k < subroutines_.size(); ++k)
    known.findOrAdd(subroutines_[k], SubroutineIndex::hash(subroutines_[k]), k);
  for (std::size_t first = 0; first < total; first += batch) {
    const std::size_t count = std::min(batch, total - first);
    ku::forEachItem(count, [&](std::size_t k, unsigned slot) {
      const std::size_t i = first + k;
      // What an earlier batch left in this place is not this glyph's.
      glyphs[k] = Encoded();
      const ku::Glyph* copy = copies_[i].get();
      // Asked first: a big font's packed outline tells it without being
      // unpacked, and most glyphs have no replacement.
      if (!copy || copy->name.empty() || copy->name == ".notdef" || !copy->nativeHasHintReplacement())
        return;
      AtScopeEnd release{[&] { releaseOutline(copy); }};
      const ku::KumoData* data = copy->findKumoData();
      const ku::Layer* layer = data ? data->findLayer(ku::kBodyLayer) : nullptr;
      if (!layer)
        return;
      Scratch& own = scratch[slot];
      if (!own.outline)
        own.outline = std::make_unique<ps::PsOutline>(encoder_.outline());
      ps::PsOutline& outline = *own.outline;
      const std::vector<ku::HintCommand>& commands = layer->hintCommands;
      std::vector<int32_t>& commandNumber = commandNumbers[k];
      commandNumber.clear();
      for (const ku::HintCommand& command : commands)
        commandNumber.push_back(command.subroutine);
      // The vstems of a replacement set are relative to the side bearing the
      // glyph's charstring starts from.
      const bool encodeNow = copy->components.empty() && !reverseInEncoder_[i];
      outline.reset();
      outline.hintSubroutines = nullptr;
      if (encodeNow) {
        std::vector<int32_t>& numbers = own.holes[copy];
        numbers.clear();
        // Only a replacement point with stems gets a subroutine; the others
        // keep their number, as they do below.
        for (std::size_t c = 0; c < commands.size(); ++c) {
          bool stems = false;
          for (std::size_t j = c + 1; commands[c].code == 3 && j < commands.size() && commands[j].code != 3; ++j)
            stems = stems || commands[j].code == 1 || commands[j].code == 2;
          numbers.push_back(stems ? kHole + static_cast<int32_t>(c) : commands[c].subroutine);
        }
        outline.hintSubroutines = &own.holes;
      }
      outline.generate(copy, &set);
      own.holes.clear();
      const double sideBearing = outline.sbx;
      if (encodeNow) {
        // Written as PsEncoder::writeOperators writes Type 1 charstrings,
        // the marked numbers left out.
        ps::Charstring charstring;
        charstring.putLeadingBytes(leadBytes_);
        for (const ps::Operator& op : outline.operators) {
          auto value = op.operands.begin();
          if (op.id == 1016 && op.operands.size() == 3 && op.operands[0] >= kHole) {
            glyphs[k].holes.push_back(
                Hole{charstring.bytes.size(), static_cast<std::size_t>(op.operands[0] - kHole)});
            ++value;
          }
          for (; value != op.operands.end(); ++value)
            charstring.putNumber(*value);
          if (op.id != 0)
            charstring.putOperator(op.id);
        }
        glyphs[k].bytes = std::move(charstring.bytes);
      }
      for (std::size_t command = 0; command < commands.size(); ++command) {
        if (commands[command].code != 3)
          continue;
        own.horizontal.clear();
        own.vertical.clear();
        for (std::size_t j = command + 1; j < commands.size() && commands[j].code != 3; ++j) {
          if (commands[j].code == 1)
            own.horizontal.push_back(commands[j].argument);
          else if (commands[j].code == 2)
            own.vertical.push_back(commands[j].argument);
        }
        if (own.horizontal.empty() && own.vertical.empty())
          continue;
        outline.generateHintsAt(layer, own.horizontal, own.vertical, sideBearing);
        ps::Charstring charstring;
        charstring.putLeadingBytes(leadBytes_);
        ps::PsEncoder::writeOperators(outline, charstring);
        const std::size_t hash = SubroutineIndex::hash(charstring.bytes);
        sets[k].push_back(Set{command, std::move(charstring.bytes), hash});
      }
    });

    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t i = first + k;
      if (reportProgress(i, total))
        return;
      if (sets[k].empty())
        continue;
      const ku::Glyph* copy = copies_[i].get();
      // The glyph's commands as they stand, each replacement point learning
      // the number of its subroutine.
      std::vector<int32_t>& numbers = hintSubroutines_[copy];
      numbers.insert(numbers.end(), commandNumbers[k].begin(), commandNumbers[k].end());
      std::vector<int32_t>().swap(commandNumbers[k]);
      for (Set& s : sets[k]) {
        const std::size_t number = known.findOrAdd(s.bytes, s.hash, subroutines_.size());
        numbers[s.command] = static_cast<int32_t>(number);
        if (number == subroutines_.size())
          subroutines_.push_back(std::move(s.bytes));
      }
      std::vector<Set>().swap(sets[k]);
      Encoded& glyph = glyphs[k];
      if (glyph.bytes.empty())
        continue;
      // The numbers go into the holes, as the encoder would have written them.
      ps::Charstring charstring;
      std::size_t from = 0;
      for (const Hole& hole : glyph.holes) {
        charstring.bytes.insert(charstring.bytes.end(), glyph.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                glyph.bytes.begin() + static_cast<std::ptrdiff_t>(hole.offset));
        charstring.putNumber(numbers[hole.command]);
        from = hole.offset;
      }
      charstring.bytes.insert(charstring.bytes.end(), glyph.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                              glyph.bytes.end());
      preEncoded_[i] = std::move(charstring.bytes);
      glyph = Encoded();
      // Its charstring is written: the copy is read again only when other
      // glyphs draw it. A CJK font's copies would otherwise all wait beside
      // every charstring.
      if (!componentNames_.count(copy->name)) {
        if (auto named = copiesByName_.find(copy->name); named != copiesByName_.end() && named->second == copy)
          copiesByName_.erase(named);
        hintSubroutines_.erase(copy);
        copies_[i] = nullptr;
      }
    }
  }
}

}  // namespace t1
