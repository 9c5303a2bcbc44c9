#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ku {

class Glyph;
class GlyphSet;

// What the component trees of one font may make when writers draw them as
// outlines (decomposition, charstrings, TrueType and SVG outlines): one
// budget of points for the whole font. Each tree alone stays within the
// bounds of its walk, but a few kilobytes can hold a thousand glyphs that
// all draw the same big tree. The budget grows with the bytes the input
// needs at the least to hold the distinct glyphs the trees are drawn from
// and the trees themselves (not with their points: a point may take no
// byte), from kFontComponentPointsMin up. A writer asks before it draws a glyph's
// tree, in glyph order on one thread, so the same glyphs pass on every
// run; the glyphs refused are named in one line.
class ComponentBudget {
public:
  explicit ComponentBudget(const GlyphSet& set) : set_(set) {}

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
  // The points the font's trees are allowed (as last counted).
  std::uint64_t allowed() const;

  // One line for the refused glyphs, if any: "<output>: N glyph(s) whose
  // components would make more points than ... <what>: names".
  void log(const std::string& output, const std::string& what) const { log(output, what, refused_); }
  // The same line for some of them (a writer that treats them apart).
  void log(const std::string& output, const std::string& what, const std::vector<std::string>& names) const;

private:
  // Points of the glyph's tree, each component counted as often as it is
  // drawn (saturating); remembered per glyph.
  std::uint64_t treePoints(const Glyph* glyph, int depth);
  // The points the glyph's own walk may gather (ComponentWalkLimits of the
  // writers' walks).
  std::uint64_t walkBound(const Glyph* root);

  struct Counted {
    std::uint64_t own = 0;   // the glyph's own outline
    std::uint64_t tree = 0;  // with its components' trees
  };

  const GlyphSet& set_;
  std::unordered_map<const Glyph*, Counted> trees_;
  std::vector<const Glyph*> path_;
  std::uint64_t heldBytes_ = 0;  // of the distinct glyphs met
  std::uint64_t spent_ = 0;
  std::vector<std::string> refused_;
};

}  // namespace ku
