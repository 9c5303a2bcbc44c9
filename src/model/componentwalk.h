#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace ku {

class Glyph;

// How far one walk through a component tree may go.
struct ComponentWalkLimits {
  int visits = INT_MAX;  // glyph visits the whole walk may count (its budget)
  int depth = INT_MAX;   // component levels below the root it may enter
  // Points a walk that gathers outlines may collect: `pointsPerOwnPoint`
  // times the points of the distinct glyphs it has met (what the font
  // itself holds), but at least `minPoints` and never more than
  // `maxPoints`. Repeating a component at every level multiplies what is
  // gathered while the font stays small; this keeps the product bounded.
  std::uint64_t minPoints = UINT64_MAX;
  std::uint64_t pointsPerOwnPoint = 0;
  std::uint64_t maxPoints = UINT64_MAX;
};

// One walk through a glyph's component tree, shared by every recursive
// walker of the engine (boxes, decomposition, TrueType and charstring
// outlines): the path of glyphs from the root to the one being visited, its
// depth, and a visit budget for the whole walk. A walker makes one per root
// glyph, so nothing is kept between walks or shared between threads.
//
// A writer walks the tree of every composite of a font, and nearly all of
// them are a base and an accent or two, one level deep: the path and the
// glyphs met are kept in place while they are that small, so such a walk
// takes no heap block at all.
class ComponentWalk {
public:
  explicit ComponentWalk(ComponentWalkLimits limits) : limits_(limits) {}

  // Counts one glyph visit against the budget; false once it is spent (the
  // visit that finds it spent is counted too).
  bool visit() { return visits_++ < limits_.visits; }
  int visits() const { return visits_; }

  // Counts the `count` points `glyph` adds to what the walk gathers; false
  // once the walk holds more than its point budget allows (and from then
  // on). A glyph met again adds to the gathered points only.
  bool addPoints(const Glyph* glyph, std::uint64_t count) {
    points_ += count;
    if (meet(glyph)) ownPoints_ += count;
    if (!pointsSpent_)
      allowed_ = std::min(limits_.maxPoints, std::max(limits_.minPoints, ownPoints_ * limits_.pointsPerOwnPoint));
    if (points_ > allowed_) pointsSpent_ = true;
    return !pointsSpent_;
  }
  bool pointsSpent() const { return pointsSpent_; }
  // The visit or the point budget ran out: what was gathered is not the
  // whole tree.
  bool spent() const { return pointsSpent_ || visits_ > limits_.visits; }
  int visitBudget() const { return limits_.visits; }
  // The points the walk was allowed when it last counted.
  std::uint64_t pointBudget() const { return allowed_; }

  // The glyphs entered and not yet left, root first; valid until the next
  // step.
  std::span<const Glyph* const> path() const {
    return pathSize_ <= kInPlace ? std::span<const Glyph* const>(nearPath_.data(), pathSize_)
                                 : std::span<const Glyph* const>(deepPath_);
  }
  // Levels below the root of the glyph entered last: 0 for the root, -1
  // before the root is entered.
  int depth() const { return static_cast<int>(pathSize_) - 1; }
  bool onPath(const Glyph* glyph) const {
    const std::span<const Glyph* const> entered = path();
    return std::find(entered.begin(), entered.end(), glyph) != entered.end();
  }

  // Holds a glyph on the path for as long as it lives. A glyph that would lie
  // deeper than the limit is not entered: the step then tests false.
  class Step {
  public:
    Step(ComponentWalk& walk, const Glyph* glyph) : walk_(walk) {
      entered_ = static_cast<int>(walk.pathSize_) <= walk.limits_.depth;
      if (entered_) walk.enter(glyph);
    }
    ~Step() {
      if (entered_) walk_.leave();
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    explicit operator bool() const { return entered_; }

  private:
    ComponentWalk& walk_;
    bool entered_;
  };

private:
  // Path entries and glyphs met kept in place before a heap block is taken.
  static constexpr std::size_t kInPlace = 8;

  // A path deeper than kInPlace is copied whole into deepPath_; the first
  // entries stay in place too, for when it is that short again.
  void enter(const Glyph* glyph) {
    if (pathSize_ < kInPlace) {
      nearPath_[pathSize_] = glyph;
    } else {
      if (pathSize_ == kInPlace) deepPath_.assign(nearPath_.begin(), nearPath_.end());
      deepPath_.push_back(glyph);
    }
    ++pathSize_;
  }
  void leave() {
    if (pathSize_-- > kInPlace) deepPath_.pop_back();
  }
  // Whether the glyph is met for the first time (it counts as met from now
  // on). A few are looked for one by one, more in a hashed set.
  bool meet(const Glyph* glyph) {
    if (metCount_ < kInPlace) {
      const auto end = nearMet_.begin() + static_cast<std::ptrdiff_t>(metCount_);
      if (std::find(nearMet_.begin(), end, glyph) != end) return false;
      nearMet_[metCount_++] = glyph;
      return true;
    }
    if (metCount_ == kInPlace) {
      manyMet_.insert(nearMet_.begin(), nearMet_.end());
      ++metCount_;
    }
    return manyMet_.insert(glyph).second;
  }

  ComponentWalkLimits limits_;
  int visits_ = 0;
  std::size_t pathSize_ = 0;
  std::array<const Glyph*, kInPlace> nearPath_{};
  std::vector<const Glyph*> deepPath_;  // the whole path while it is deeper than kInPlace
  std::uint64_t points_ = 0;
  std::uint64_t ownPoints_ = 0;
  std::uint64_t allowed_ = 0;
  bool pointsSpent_ = false;
  // The glyphs whose own points were counted: in nearMet_ while there are
  // up to kInPlace of them (metCount_ says how many), all in manyMet_ after.
  std::size_t metCount_ = 0;
  std::array<const Glyph*, kInPlace> nearMet_{};
  std::unordered_set<const Glyph*> manyMet_;
};

// The log line of a glyph whose component tree spent the walk's budget
// (points or visits): its components are left out, or (`wholeOutline`) its
// whole outline.
void logComponentTreeLeftOut(const std::string& glyph, const ComponentWalk& walk, bool wholeOutline);

}  // namespace ku
