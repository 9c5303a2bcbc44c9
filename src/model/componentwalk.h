#pragma once

#include <algorithm>
#include <climits>
#include <vector>

namespace ku {

class Glyph;

// How far one walk through a component tree may go.
struct ComponentWalkLimits {
  int visits = INT_MAX;  // glyph visits the whole walk may count (its budget)
  int depth = INT_MAX;   // component levels below the root it may enter
};

// One walk through a glyph's component tree, shared by every recursive
// walker of the engine (boxes, decomposition, TrueType and charstring
// outlines): the path of glyphs from the root to the one being visited, its
// depth, and a visit budget for the whole walk. A walker makes one per root
// glyph, so nothing is kept between walks or shared between threads.
class ComponentWalk {
public:
  explicit ComponentWalk(ComponentWalkLimits limits) : limits_(limits) {}

  // Counts one glyph visit against the budget; false once it is spent (the
  // visit that finds it spent is counted too).
  bool visit() { return visits_++ < limits_.visits; }
  int visits() const { return visits_; }

  // The glyphs entered and not yet left, root first.
  const std::vector<const Glyph*>& path() const { return path_; }
  // Levels below the root of the glyph entered last: 0 for the root, -1
  // before the root is entered.
  int depth() const { return static_cast<int>(path_.size()) - 1; }
  bool onPath(const Glyph* glyph) const { return std::find(path_.begin(), path_.end(), glyph) != path_.end(); }

  // Holds a glyph on the path for as long as it lives. A glyph that would lie
  // deeper than the limit is not entered: the step then tests false.
  class Step {
  public:
    Step(ComponentWalk& walk, const Glyph* glyph) : walk_(walk) {
      entered_ = static_cast<int>(walk.path_.size()) <= walk.limits_.depth;
      if (entered_) walk.path_.push_back(glyph);
    }
    ~Step() {
      if (entered_) walk_.path_.pop_back();
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    explicit operator bool() const { return entered_; }

  private:
    ComponentWalk& walk_;
    bool entered_;
  };

private:
  ComponentWalkLimits limits_;
  int visits_ = 0;
  std::vector<const Glyph*> path_;
};

}  // namespace ku
