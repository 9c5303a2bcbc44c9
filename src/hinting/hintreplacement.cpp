// Hint replacement of the outline autohinter: the glyph's hints divided into
// sets of non-overlapping hints along its outline.
#include <algorithm>
#include <utility>

#include "hinting/autohintglyphmarwick.h"
#include "hinting/hintinglimits.h"
#include "model/layer.h"
#include "model/node.h"

namespace {

double low(const ku::Hint& h) { return h.position + std::min(h.width, 0.0); }
double high(const ku::Hint& h) { return h.position + std::max(h.width, 0.0); }

// The points a contour's replay hands the hinter, as its outline events take
// them (a curve's controls too; a closing curve's end is its first point, not
// kept again): counted where the hinter keeps them, each checked for a value
// it refuses.
struct PointCheck {
  const ku::Matrix* matrix = nullptr;  // the shape's, when not the identity
  std::size_t kept = 0;                // usable points the hinter would keep
  bool badValue = false;
  bool closing = false;

  void take(const ku::Point& point, bool keep) {
    const ku::Point p = matrix ? point.transformed(*matrix) : point;
    if (!hinting::usableValue(p.x) || !hinting::usableValue(p.y))
      badValue = true;
    else if (keep)
      ++kept;
  }
  void move(const ku::Point& p, bool) { take(p, true); }
  void line(const ku::Point& p, bool) { take(p, true); }
  void off(const ku::Point& p, bool) { take(p, true); }
  void curve(const ku::Point& c1, const ku::Point& c2, const ku::Point& end, bool) {
    take(c1, true);
    take(c2, true);
    take(end, !closing);
    closing = false;
  }
};

}  // namespace

bool AutohintGlyphMarwick::touches(int pointIndex, int kind, int hintIndex) const {
  const std::vector<int>& list = (kind == 1 ? touchH_ : touchV_)[static_cast<std::size_t>(hintIndex)];
  return std::binary_search(list.begin(), list.end(), pointIndex);
}

bool AutohintGlyphMarwick::same(int kind, int a, int b) const {
  const std::vector<ku::Hint>& hints = hintsOf(kind);
  const ku::Hint& x = hints[static_cast<std::size_t>(a)];
  const ku::Hint& y = hints[static_cast<std::size_t>(b)];
  return low(x) == low(y) && high(x) == high(y);
}

bool AutohintGlyphMarwick::setHasSame(int kind, int hintIndex) const {
  return std::any_of(currentSet_.begin(), currentSet_.end(),
                     [&](const SetEntry& e) { return e.kind == kind && same(kind, e.hint, hintIndex); });
}

void AutohintGlyphMarwick::buildTouchLists() {
  // Per direction, the hints' edge values sorted, so that every point is
  // looked up once. The lists keep their room from glyph to glyph.
  for (int kind = 1; kind <= 2; ++kind) {
    const std::vector<ku::Hint>& hints = hintsOf(kind);
    std::vector<std::vector<int>>& touch = kind == 1 ? touchH_ : touchV_;
    std::vector<int>& untouched = kind == 1 ? untouchedH_ : untouchedV_;
    if (touch.size() < hints.size())
      touch.resize(hints.size());
    for (std::size_t i = 0; i < hints.size(); ++i)
      touch[i].clear();
    untouched.clear();
    std::vector<std::pair<double, int>>& byEdge = edgeHints_;
    byEdge.clear();
    for (std::size_t i = 0; i < hints.size(); ++i) {
      // A NaN edge equals no point.
      const double lo = low(hints[i]), hi = high(hints[i]);
      if (lo == lo)
        byEdge.emplace_back(lo, static_cast<int>(i));
      if (hi != lo && hi == hi)
        byEdge.emplace_back(hi, static_cast<int>(i));
    }
    std::sort(byEdge.begin(), byEdge.end());
    for (std::size_t k = 0; k < points.size(); ++k) {
      const double v = kind == 1 ? points[k].point.y : points[k].point.x;
      auto at = std::lower_bound(byEdge.begin(), byEdge.end(), v,
                                 [](const std::pair<double, int>& e, double value) { return e.first < value; });
      for (; at != byEdge.end() && at->first == v; ++at)
        touch[static_cast<std::size_t>(at->second)].push_back(static_cast<int>(k));
    }
    for (std::size_t i = 0; i < hints.size(); ++i)
      if (touch[i].empty())
        untouched.push_back(static_cast<int>(i));
  }
}

bool AutohintGlyphMarwick::addToSet(int kind, int hintIndex, bool check) {
  const std::vector<ku::Hint>& hints = hintsOf(kind);
  auto r = std::find_if(currentSet_.begin(), currentSet_.end(), [&](const SetEntry& e) {
    return e.kind == kind && hints[static_cast<std::size_t>(e.hint)].overlaps(hints[static_cast<std::size_t>(hintIndex)]);
  });
  if (r == currentSet_.end()) {
    currentSet_.push_back(SetEntry{kind, hintIndex});
    return true;
  }
  if (!check)
    return false;
  const bool holdsTouched = std::any_of(currentSet_.begin(), currentSet_.end(), [&](const SetEntry& e) {
    return e.kind == kind && touches(currentPoint_, kind, e.hint);
  });
  if (!holdsTouched)
    return false;
  const std::vector<int>& touchR = (kind == 1 ? touchH_ : touchV_)[static_cast<std::size_t>(r->hint)];
  const std::vector<int>& touchI = (kind == 1 ? touchH_ : touchV_)[static_cast<std::size_t>(hintIndex)];
  // Looking back: a point of this set already needed r's hint; it stays.
  auto back = std::lower_bound(touchR.begin(), touchR.end(), setStart_);
  if (back != touchR.end() && *back < currentPoint_)
    return true;
  // Looking ahead: the hint needed first wins.
  auto nextR = std::upper_bound(touchR.begin(), touchR.end(), currentPoint_);
  auto nextI = std::upper_bound(touchI.begin(), touchI.end(), currentPoint_);
  if (nextI != touchI.end() && (nextR == touchR.end() || *nextI < *nextR)) {
    r->hint = hintIndex;
    return true;
  }
  if (hintIndex == 0)
    r->hint = hintIndex;
  return true;
}

void AutohintGlyphMarwick::closeSet() {
  for (int kind = 1; kind <= 2; ++kind) {
    const std::vector<ku::Hint>& hints = hintsOf(kind);
    for (std::size_t i = 0; i < hints.size(); ++i) {
      const bool covered = std::any_of(currentSet_.begin(), currentSet_.end(), [&](const SetEntry& e) {
        return e.kind == kind && (same(kind, e.hint, static_cast<int>(i)) ||
                                  hints[static_cast<std::size_t>(e.hint)].overlaps(hints[i]));
      });
      if (!covered)
        currentSet_.push_back(SetEntry{kind, static_cast<int>(i)});
    }
  }
  for (const SetEntry& e : currentSet_)
    commands_.emplace_back(e.kind, e.hint, -1);
  currentSet_.clear();
  commands_.emplace_back(3, currentPoint_, -1);
}

void AutohintGlyphMarwick::processPoint(int k, int depth) {
  currentPoint_ = k;
  for (int kind = 1; kind <= 2; ++kind) {
    const std::vector<ku::Hint>& hints = hintsOf(kind);
    const double v = kind == 1 ? points[static_cast<std::size_t>(k)].point.y : points[static_cast<std::size_t>(k)].point.x;
    for (std::size_t i = 0; i < hints.size(); ++i) {
      if (v != low(hints[i]) && v != high(hints[i]))
        continue;
      if (setHasSame(kind, static_cast<int>(i)))
        continue;
      if (!addToSet(kind, static_cast<int>(i), true)) {
        replaced_ = true;
        closeSet();
        setStart_ = k;
        // Against the fresh set every hint this point touches fits; one
        // repeat is all it takes.
        if (depth < 2)
          processPoint(k, depth + 1);
        currentPoint_ = k;
      }
    }
    for (int i : kind == 1 ? untouchedH_ : untouchedV_) {
      if (currentSet_.empty() || !setHasSame(kind, i))
        addToSet(kind, i, false);
    }
  }
}

void AutohintGlyphMarwick::emitReplacement(ku::Transfer* out) {
  if (points.empty() || (hintsH.empty() && hintsV.empty()))
    return;
  setStart_ = 1;
  replaced_ = false;
  currentSet_.clear();
  commands_.clear();
  pointCount_ = static_cast<int>(points.size());
  buildTouchLists();
  int s = 0;
  for (int k = 0; k < pointCount_; ++k) {
    if (points[static_cast<std::size_t>(k)].isStart && k != s) {
      // Back to the previous contour's start: its closing edge.
      processPoint(s);
      s = k;
    }
    processPoint(k);
  }
  if (pointCount_ - 1 != s)
    processPoint(s);
  if (out) {
    for (const ku::Hint& h : hintsV)
      out->hint(h.position, h.width, false);
    for (const ku::Hint& h : hintsH)
      out->hint(h.position, h.width, true);
  }
  if (!replaced_) {
    // No point needed two overlapping hints at once, yet some overlap (a
    // counter between two stems): they must not all be in force together.
    // The one set is written out, holding the hints that fit.
    bool overlap = false;
    for (int kind = 1; kind <= 2 && !overlap; ++kind) {
      std::vector<int> all(hintsOf(kind).size());
      for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
      overlap = setConflicts(all, kind);
    }
    if (!overlap)
      return;
  }
  closeSet();
  commands_.pop_back();
  ku::Transfer* target = out ? out : output;
  if (!target)
    return;
  // The hints go out vertical ones first: horizontal numbers follow them.
  const int verticalCount = static_cast<int>(hintsV.size());
  for (const ku::HintCommand& c : commands_)
    target->hintCommand(c.code, c.code == 1 ? c.argument + verticalCount : c.argument);
}

bool AutohintGlyphMarwick::setConflicts(const std::vector<int>& indexes, int kind) const {
  const std::vector<ku::Hint>& hints = hintsOf(kind);
  for (std::size_t a = 0; a < indexes.size(); ++a)
    for (std::size_t b = a + 1; b < indexes.size(); ++b)
      if (hints[static_cast<std::size_t>(indexes[a])].overlaps(hints[static_cast<std::size_t>(indexes[b])]))
        return true;
  return false;
}

bool AutohintGlyphMarwick::needsReplacement(const ku::Layer& layer) const {
  std::vector<int> setH, setV;
  if (layer.hintCommands.empty()) {
    for (std::size_t i = 0; i < hintsH.size(); ++i)
      setH.push_back(static_cast<int>(i));
    for (std::size_t i = 0; i < hintsV.size(); ++i)
      setV.push_back(static_cast<int>(i));
    return setConflicts(setH, 1) || setConflicts(setV, 2);
  }
  // Command numbers count the layer's hints over both directions. A number
  // naming no hint, or a hint of the other direction, cannot be written as
  // it stands: the layer is rebuilt.
  for (const ku::HintCommand& c : layer.hintCommands) {
    if (c.code == 3) {
      if (setConflicts(setH, 1) || setConflicts(setV, 2))
        return true;
      setH.clear();
      setV.clear();
      continue;
    }
    if (c.code != 1 && c.code != 2)
      return true;
    if (c.argument < 0 || static_cast<std::size_t>(c.argument) >= layerHints_.size())
      return true;
    const auto [horizontal, index] = layerHints_[static_cast<std::size_t>(c.argument)];
    if (horizontal != (c.code == 1) || index < 0)
      return true;
    (horizontal ? setH : setV).push_back(index);
  }
  return setConflicts(setH, 1) || setConflicts(setV, 2);
}

bool AutohintGlyphMarwick::checkHintReplacement(const ku::Layer& layer) {
  collectHints_ = true;
  layer.transfer(this);
  collectHints_ = false;
  fresh_ = true;
  refused_ = tooLarge_ || badValue_;
  if (refused_ || points.empty() || (hintsH.empty() && hintsV.empty()))
    return false;
  return needsReplacement(layer);
}

bool AutohintGlyphMarwick::hintReplacementNeeded(const ku::Layer& layer) {
  // The decision reads the hints and commands, and of the outline only how
  // many points the hinter would keep and whether it would refuse one: the
  // points are counted in place, not loaded, which costs a fraction.
  startGlyph();
  collectHints_ = true;
  for (const ku::Hint& h : layer.hints)
    hint(h.position, h.width, h.horizontal);
  collectHints_ = false;
  PointCheck check;
  for (const ku::Shape& shape : layer.shapes) {
    check.matrix = shape.matrix.isIdentity() ? nullptr : &shape.matrix;
    // The hinter skips open contours.
    for (const ku::Contour& contour : shape.contours)
      if (!contour.open)
        ku::replaySegments(contour.nodes.data(), contour.nodes.size(), check, [&] { check.closing = true; },
                           [](const ku::Node&) {});
  }
  fresh_ = true;
  badValue_ = badValue_ || check.badValue;
  tooLarge_ = check.kept > hinting::kMaxHintedPoints;
  refused_ = tooLarge_ || badValue_;
  if (refused_ || check.kept == 0 || (hintsH.empty() && hintsV.empty()))
    return false;
  return needsReplacement(layer);
}

void AutohintGlyphMarwick::rewriteLoaded(ku::Layer* layer) {
  if (!layer)
    return;
  AddReplaceCommand replace(layer);
  emitReplacement(&replace);
}

bool AutohintGlyphMarwick::makeHintReplacement(ku::Layer* layer) {
  if (!layer || !checkHintReplacement(*layer))
    return false;
  rewriteLoaded(layer);
  return true;
}
