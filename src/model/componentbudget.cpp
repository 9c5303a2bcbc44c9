#include "model/componentbudget.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/limits.h"
#include "model/namehelpers.h"
#include "model/programlog.h"
#include "model/shape.h"

namespace ku {

namespace {

// Far past any budget, so that sums cannot wrap.
constexpr std::uint64_t kSaturated = std::uint64_t(1) << 48;
// Levels followed: the walkers stop at 16.
constexpr int kTreeDepth = 16;
// Distinct glyphs of a tree looked at for its walk's own bound (as many as
// the decomposing walks visit); a tree of more is taken to be allowed the
// most any walk is.
constexpr std::size_t kDistinctGlyphs = 4096;

// The glyph's own outline: its points as the walkers count them (one per
// node and one per shape, of "Body", else the first layer), and the bytes
// the input needs at the least to hold the glyph. A node that moves from the
// one before it takes a byte at least; one at the same place may take none
// (a repeated flag in 'glyf'). A component record takes
// kComponentRecordBytes, a glyph with components kCompositeGlyphBytes more.
struct OwnOutline {
  std::uint64_t points = 0;
  std::uint64_t heldBytes = 0;
};

OwnOutline ownOutline(const Glyph& glyph) {
  OwnOutline own;
  if (!glyph.components.empty())
    own.heldBytes = kCompositeGlyphBytes + kComponentRecordBytes * glyph.components.size();
  const KumoData* kumo = glyph.findKumoData();
  if (!kumo || kumo->layers().empty()) return own;
  const Layer* layer = kumo->findLayer("Body");
  if (!layer) layer = &kumo->layers().front();
  for (const Shape& shape : layer->shapes) {
    own.points += 1 + shape.nodesCount();
    for (const Contour& contour : shape.contours)
      for (std::size_t i = 0; i < contour.nodes.size(); ++i)
        if (i == 0 || contour.nodes[i].point != contour.nodes[i - 1].point) ++own.heldBytes;
  }
  return own;
}

}  // namespace

std::uint64_t ComponentBudget::treePoints(const Glyph* glyph, int depth) {
  if (const auto known = trees_.find(glyph); known != trees_.end()) return known->second.tree;
  // A cycle or a tree past the walkers' depth is cut by the walkers
  // themselves; here it only stops the count.
  if (depth > kTreeDepth || std::find(path_.begin(), path_.end(), glyph) != path_.end()) return 0;
  const OwnOutline own = ownOutline(*glyph);
  // What the input states of this glyph, charged once however often it is
  // drawn.
  bool whole = input_.charge(own.points + glyph->components.size(), "component trees");
  std::uint64_t points = own.points;
  path_.push_back(glyph);
  for (const Component& c : glyph->components)
    if (const Glyph* base = set_.find(c.baseName)) {
      points = std::min(kSaturated, points + treePoints(base, depth + 1));
      whole = whole && stated(base);
    }
  path_.pop_back();
  heldBytes_ = std::min(kSaturated, heldBytes_ + own.heldBytes);
  trees_.emplace(glyph, Counted{own.points, points, whole});
  return points;
}

bool ComponentBudget::stated(const Glyph* glyph) const {
  // A glyph not counted (on the path, past the depth) is cut by the walk.
  const auto known = trees_.find(glyph);
  return known == trees_.end() || known->second.whole;
}

std::uint64_t ComponentBudget::walkBound(const Glyph* root) {
  // The points of the distinct glyphs of the tree, as the walk counts them
  // (every glyph of it has been counted by treePoints).
  std::unordered_set<const Glyph*> seen;
  std::vector<std::pair<const Glyph*, int>> pending{{root, 0}};
  std::uint64_t distinct = 0;
  while (!pending.empty()) {
    const auto [glyph, depth] = pending.back();
    pending.pop_back();
    if (depth > kTreeDepth || !seen.insert(glyph).second) continue;
    // So many distinct glyphs hold more than any walk is allowed.
    if (seen.size() > kDistinctGlyphs) return kComponentPointsMax;
    if (const auto known = trees_.find(glyph); known != trees_.end()) distinct += known->second.own;
    for (const Component& c : glyph->components)
      if (const Glyph* base = set_.find(c.baseName)) pending.emplace_back(base, depth + 1);
  }
  return std::min(kComponentPointsMax, std::max(kComponentPointsMin, distinct * kComponentPointsPerOwnPoint));
}

void ComponentBudget::replaced(const Glyph* original, const Glyph* copy) {
  auto counted = trees_.extract(original);
  if (counted.empty()) return;
  counted.key() = copy;
  trees_.insert(std::move(counted));
}

std::uint64_t ComponentBudget::allowed() const {
  // A font made in memory has no bytes of its own, and an archive's entry
  // may count fewer than its glyphs hold: the bytes the distinct glyphs
  // need at the least count where they are more.
  return InputBudget::repeatBytes(std::max(input_.inputBytes(), heldBytes_)) / kDrawnPointBytes;
}

bool ComponentBudget::take(const Glyph& glyph) {
  if (glyph.components.empty()) return true;
  std::uint64_t cost = treePoints(&glyph, 0);
  // A tree past the bound of its own walk is refused by that walk, which
  // names it, after drawing no more than the bound.
  if (cost > kComponentPointsMin) cost = std::min(cost, walkBound(&glyph));
  if (!stated(&glyph) || spent_ + cost > allowed()) {
    refused_.push_back(glyph.name);
    return false;
  }
  spent_ += cost;
  return true;
}

void ComponentBudget::log(const std::string& output, const std::string& what,
                          const std::vector<std::string>& glyphs) const {
  if (glyphs.empty()) return;
  logLine(output + ": " + std::to_string(glyphs.size()) +
          " glyph(s) whose components would make more points than the font's component trees are allowed (" +
          std::to_string(allowed()) + ") " + what + ": " + quotedNames(glyphs));
}

}  // namespace ku
