#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/inputbudget.h"

namespace ku {

class Glyph;
class GlyphSet;

// What the component trees of one font cost a writer that draws them as
// outlines (decomposition, charstrings, TrueType and SVG outlines). What a
// tree states is input: each distinct glyph met is charged once to the
// font's InputBudget, its own points and its component records. What
// drawing makes is output: the points of every glyph drawn, as often as it
// is drawn, are charged to the bytes the output may spend on repeating
// what the input states (kDrawnPointBytes a point). Each tree alone stays
// within the bounds of its walk, but a few kilobytes can hold a thousand
// glyphs that all draw the same big tree. The input's size is the bytes it
// came from, or for a font made in memory the bytes its distinct glyphs
// need at the least (a point may take no byte). A writer asks before it
// draws a glyph's tree, in glyph order on one thread, so the same glyphs
// pass on every run; the glyphs refused are named in one line.
class ComponentBudget {
public:
  ComponentBudget(const GlyphSet& set, const InputBudget& input) : set_(set), input_(input) {}

  // Whether the glyph's tree, drawn as one outline, fits what is left;
  // counts it when it does and names the glyph when it does not. A glyph
  // without components always fits and counts nothing; a tree past the
  // bound of its own walk counts that bound (the walk gives up there and
  // names the glyph itself).
  bool take(const Glyph& glyph);

  // From now on `copy` is found where `original` was (a writer's own copy
  // of it, put in its place): what was counted of the one is the other's,
  // so the copy adds nothing to what the font's trees are allowed.
  void replaced(const Glyph* original, const Glyph* copy);

  const std::vector<std::string>& refused() const { return refused_; }
  // The points the font's trees may draw (as last counted).
  std::uint64_t allowed() const;

  // One line for the refused glyphs, if any: "<output>: N glyph(s) whose
  // components would make more points than ... <what>: names".
  void log(const std::string& output, const std::string& what) const { log(output, what, refused_); }
  // The same line for some of them (a writer that treats them apart).
  void log(const std::string& output, const std::string& what, const std::vector<std::string>& names) const;

private:
  // Points of the glyph's tree, each component counted as often as it is
  // drawn (saturating); remembered per glyph. Charges each glyph met for
  // the first time to the input's budget.
  std::uint64_t treePoints(const Glyph* glyph, int depth);
  // Whether every glyph of the tree was within the input's budget.
  bool stated(const Glyph* glyph) const;
  // The points the glyph's own walk may gather (ComponentWalkLimits of the
  // writers' walks).
  std::uint64_t walkBound(const Glyph* root);

  struct Counted {
    std::uint64_t own = 0;   // the glyph's own outline
    std::uint64_t tree = 0;  // with its components' trees
    bool whole = true;       // every glyph of the tree charged to the input
  };

  const GlyphSet& set_;
  InputBudget input_;
  std::unordered_map<const Glyph*, Counted> trees_;
  std::vector<const Glyph*> path_;
  std::uint64_t heldBytes_ = 0;  // of the distinct glyphs met
  std::uint64_t spent_ = 0;
  std::vector<std::string> refused_;
};

}  // namespace ku
