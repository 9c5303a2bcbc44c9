// Boolean operations on paths: every crossing is split, the segments that
// separate filled from unfilled area are kept and traced into contours, and
// a containment tree decides which traced contours bound regions and holes.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "outline/geometry.h"
#include "outline/limits.h"

namespace outline {

namespace {

constexpr unsigned kMarkA = 1, kMarkB = 2, kDiscarded = 4;

struct WorkContour;

struct WorkSegment {
  Box box;
  Pt p0, c1, c2, p3;
  unsigned flags = 0;
  WorkSegment* next = nullptr;
  WorkSegment* prev = nullptr;
  WorkSegment* ring = nullptr;  // segments ending at the same vertex
  WorkContour* contour = nullptr;
  std::uint32_t origin = 0;  // the input segment this piece was cut from
  std::uint32_t vertex = 0;  // the vertex it ends at, while gaps and dead ends are mended
  bool removed = false;

  Bez curve() const { return {p0, c1, c2, p3}; }
  void setBox() { box = controlBox(curve()); }
};

struct WorkContour {
  Box box;
  WorkSegment* first = nullptr;
  WorkContour* next = nullptr;
  // Something was split, snapped or joined on this contour.
  bool touched = false;
};

struct RegionNode {
  RegionNode* parent = nullptr;
  RegionNode* prev = nullptr;
  RegionNode* next = nullptr;
  RegionNode* child = nullptr;
  ApuContour* contour = nullptr;
  int winding = 0;
  bool touching = false;
};

bool filledBy(int operation, int w) {
  switch (operation) {
    case 0:
      return w != 0;
    case 1:
      return (std::abs(w) & 1) != 0;
    case 2:
      return w > 1;
    case 3:
      return w > 0;
    default:
      return w == 1;
  }
}

bool sameRing(const WorkSegment* a, const WorkSegment* b) {
  const WorkSegment* r = a;
  do {
    if (r == b) return true;
    r = r->ring;
  } while (r != a);
  return false;
}

// Joins the rings of a and b (a sound form of "join when one is alone":
// any two distinct rings merge, the same ring is left as it is).
bool joinRings(WorkSegment* a, WorkSegment* b) {
  if (a == b || sameRing(a, b)) return false;
  std::swap(a->ring, b->ring);
  return true;
}

void leaveRing(WorkSegment* s) {
  if (s->ring == s) return;
  WorkSegment* r = s;
  while (r->ring != s) r = r->ring;
  r->ring = s->ring;
  s->ring = s;
}

// Takes `s` out of its ring, putting `by` (alone in its own) in its place.
void replaceInRing(WorkSegment* s, WorkSegment* by) {
  if (s->ring == s) {
    by->ring = by;
    return;
  }
  WorkSegment* r = s;
  while (r->ring != s) r = r->ring;
  r->ring = by;
  by->ring = s->ring;
  s->ring = s;
}

class Resolver {
public:
  Resolver(Engine& e, int operation, int touchMode) : e_(e), op_(operation), touchMode_(touchMode) {}

  ApuPath* run(const ApuPath* path);

private:
  bool buildWorkGraph(const ApuPath* path);
  void findCrossings();
  void crossPair(std::uint32_t a, std::uint32_t b);
  WorkSegment* snapEnds(WorkSegment* s, WorkSegment* t);
  WorkSegment* insertAfter(WorkSegment* s, const Bez& half);
  bool splitPair(WorkSegment* s, WorkSegment* t);
  ApuPath* workGraphToPath();
  void markSegments();
  void pruneDeadEnds();
  bool dropVertexLoops();
  bool sideClassesDiffer(const Bez& q, bool& sampled);
  bool trace();
  bool traceFrom(WorkSegment* s, int kind);
  WorkSegment* chooseNext(int kind, bool& forward, WorkSegment* s);
  void cleanUp();
  int innerWinding(const ApuContour* c);
  void insertRegion(RegionNode* start, RegionNode* node);
  void classify(RegionNode* first, bool parentFilled, std::int64_t parentRegion);
  bool sampledClass(const ApuContour* c, bool& filled);

  Engine& e_;
  int op_;
  int touchMode_;
  WorkContour* contours_ = nullptr;
  std::vector<WorkSegment*> heads_;  // first piece of each input segment
  std::size_t liveSegments_ = 0;
  ApuPath* reference_ = nullptr;
  // Every side sample is tested against the reference: indexed once.
  std::unique_ptr<WindingIndex> referenceWinding_;
  ApuPath* result_ = nullptr;
  std::int64_t regionCounter_ = 0;
  std::vector<ApuContour*> dropped_;
  // Set when a trace ran longer than the segments without coming back.
  bool traceLooped_ = false;
};

bool Resolver::buildWorkGraph(const ApuPath* path) {
  WorkContour** tail = &contours_;
  for (const ApuContour* c = path->first; c; c = c->next) {
    if (!c->first->next || !(c->last->p == c->first->p)) continue;
    WorkContour* wc = e_.make<WorkContour>();
    if (!wc) return false;
    wc->box = c->box;
    WorkSegment* prev = nullptr;
    Pt start = c->first->p;
    for (const ApuSegment* s = c->first->next; s; s = s->next) {
      WorkSegment* w = e_.make<WorkSegment>();
      if (!w) return false;
      w->p0 = start;
      w->c1 = s->c1;
      w->c2 = s->c2;
      w->p3 = s->p;
      w->setBox();
      w->ring = w;
      w->contour = wc;
      w->origin = static_cast<std::uint32_t>(heads_.size());
      heads_.push_back(w);
      start = s->p;
      if (prev) {
        prev->next = w;
        w->prev = prev;
      } else {
        wc->first = w;
      }
      prev = w;
      ++liveSegments_;
    }
    prev->next = wc->first;
    wc->first->prev = prev;
    *tail = wc;
    tail = &wc->next;
  }
  return contours_ != nullptr;
}

// End snapping of two segments whose ends nearly meet; returns the segment
// the pass goes on with in t's place (t, or its predecessor when t vanished).
WorkSegment* Resolver::snapEnds(WorkSegment* s, WorkSegment* t) {
  if (s->p3 == t->p3) {
    if (joinRings(s, t)) {
      ++e_.junctions;
      s->contour->touched = t->contour->touched = true;
    }
    return t;
  }
  if (!within(s->p3, t->p3, 3 * kEps)) return t;
  const Pt old = t->p3, now = s->p3, off = now - old;
  t->c2 = t->c2 + off;
  if (t->c1 == old) t->c1 = now;
  t->p3 = now;
  WorkSegment* n = t->next;
  const Pt oldStart = n->p0;
  n->p0 = now;
  n->c1 = n->c1 + off;
  if (n->c2 == oldStart) n->c2 = now;
  t->setBox();
  n->setBox();
  ++e_.junctions;
  s->contour->touched = t->contour->touched = true;
  if (within(t->c1, t->p0, 3 * kEps) && within(t->c2, t->p0, 3 * kEps) && within(t->p3, t->p0, 3 * kEps) &&
      t->next != t && t->prev != t) {
    // t shrank to nothing: its predecessor takes over its end (so the
    // contour stays connected) and its place in the ring.
    WorkSegment* p = t->prev;
    const Pt shift = t->p3 - p->p3;
    p->c2 = p->c2 + shift;
    p->p3 = t->p3;
    p->setBox();
    p->next = t->next;
    t->next->prev = p;
    if (t->contour->first == t) t->contour->first = p;
    leaveRing(p);
    replaceInRing(t, p);
    t->removed = true;
    if (heads_[t->origin] == t) heads_[t->origin] = nullptr;
    --liveSegments_;
    joinRings(s, p);
    return p;
  }
  joinRings(s, t);
  return t;
}

WorkSegment* Resolver::insertAfter(WorkSegment* s, const Bez& half) {
  WorkSegment* n = e_.make<WorkSegment>();
  if (!n) return nullptr;
  n->p0 = half.p0;
  n->c1 = half.c1;
  n->c2 = half.c2;
  n->p3 = half.p3;
  n->setBox();
  n->contour = s->contour;
  n->origin = s->origin;
  n->next = s->next;
  n->prev = s;
  s->next->prev = n;
  s->next = n;
  n->ring = n;
  replaceInRing(s, n);
  ++liveSegments_;
  return n;
}

// Splits s and t at their crossing; true when either was split.
bool Resolver::splitPair(WorkSegment* s, WorkSegment* t) {
  Bez sl, sr, tl, tr;
  if (++e_.pairTests > e_.pairTestLimit && e_.pairTestLimit) {
    e_.fail(kPathWorkBudget, "the outline has too many crossing candidates to resolve");
    return false;
  }
  const bool crossed = intersectSegments(e_, s->curve(), t->curve(), sl, sr, tl, tr);
  // The bisection's nodes are most of the work of a pair.
  e_.steps += e_.bisectionNodes;
  if (!crossed) return false;
  bool split = false;
  WorkSegment* endS = s;
  WorkSegment* endT = t;
  for (int k = 0; k < 2; ++k) {
    WorkSegment* w = k == 0 ? s : t;
    const Bez& l = k == 0 ? sl : tl;
    const Bez& r = k == 0 ? sr : tr;
    WorkSegment*& end = k == 0 ? endS : endT;
    if (!(l.p0 == l.p3) && !(r.p0 == r.p3)) {
      w->c1 = l.c1;
      w->c2 = l.c2;
      w->p3 = l.p3;
      w->setBox();
      if (!insertAfter(w, r)) return false;
      end = w;
      split = true;
    } else if (l.p0 == l.p3) {
      end = w->prev;
    } else {
      end = w;
    }
  }
  if (joinRings(endS, endT)) ++e_.junctions;
  if (split) ++e_.crossings;
  s->contour->touched = t->contour->touched = true;
  return split;
}

void Resolver::crossPair(std::uint32_t a, std::uint32_t b) {
  unsigned splits = 0;
  WorkSegment* headA = heads_[a];
  for (WorkSegment* s = headA; s && !e_.failed();) {
    WorkSegment* headB = heads_[b];
    for (WorkSegment* t = headB; t && !e_.failed();) {
      if (++e_.steps > e_.stepLimit && e_.stepLimit) {
        e_.fail(kPathWorkBudget, "the outline's crossings take more work than its share");
        return;
      }
      t = snapEnds(s, t);
      bool again = false;
      if (t->box.overlaps(s->box) && t != s) {
        if (splitPair(s, t)) {
          again = ++splits <= kSplitsPerPair;
          if (!again) return;
        }
      }
      if (again) continue;
      WorkSegment* n = t->next;
      if (t->removed || t->origin != b || n->origin != b || n == headB || n->removed) break;
      t = n;
    }
    WorkSegment* n = s->next;
    if (s->removed || n->origin != a || n == headA || n->removed) break;
    s = n;
  }
}

void Resolver::findCrossings() {
  // Candidate pairs of input segments from a sweep over their boxes (grown
  // by more than the snapping distance and the grid rounding, and pieces of
  // a segment stay inside its box), so a shape without crossings costs a
  // sort instead of a test of every pair.
  const std::size_t n = heads_.size();
  constexpr double kGrow = 10 * kEps;
  std::vector<Box> boxes(n);
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) {
    Box b = heads_[i]->box;
    b.x0 -= kGrow;
    b.y0 -= kGrow;
    b.x1 += kGrow;
    b.y1 += kGrow;
    boxes[i] = b;
    order[i] = static_cast<std::uint32_t>(i);
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t p, std::uint32_t q) {
    return boxes[p].x0 < boxes[q].x0 || (boxes[p].x0 == boxes[q].x0 && p < q);
  });
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::vector<std::uint32_t> active;
  for (std::uint32_t i : order) {
    std::size_t keep = 0;
    for (std::uint32_t j : active) {
      if (boxes[j].x1 < boxes[i].x0) continue;
      active[keep++] = j;
      if (boxes[j].y0 <= boxes[i].y1 && boxes[i].y0 <= boxes[j].y1)
        pairs.emplace_back(std::min(i, j), std::max(i, j));
    }
    active.resize(keep);
    active.push_back(i);
    if (e_.pairTestLimit && pairs.size() > e_.pairTestLimit) {
      e_.fail(kPathWorkBudget, "the outline has too many crossing candidates to resolve");
      return;
    }
  }
  std::sort(pairs.begin(), pairs.end());
  for (const auto& [a, b] : pairs) {
    if (e_.failed()) return;
    if (!heads_[a] || !heads_[b]) continue;
    crossPair(a, b);
  }
}

ApuPath* Resolver::workGraphToPath() {
  ApuPath* p = newPath(e_);
  if (!p) return nullptr;
  for (WorkContour* c = contours_; c; c = c->next) {
    WorkSegment* s = c->first;
    pathMoveTo(e_, p, s->p0.x, s->p0.y);
    do {
      pathCurveTo(e_, p, s->c1.x, s->c1.y, s->c2.x, s->c2.y, s->p3.x, s->p3.y);
      s = s->next;
    } while (s != c->first);
  }
  return e_.failed() ? nullptr : p;
}

// Whether the sides of q fall in different classes; `sampled` is false when
// no side points could be made.
bool Resolver::sideClassesDiffer(const Bez& q, bool& sampled) {
  sampled = false;
  Pt r, l;
  if (!sidePoints(q, 0.5, kEps / 2, r, l)) return true;
  if (filledBy(op_, referenceWinding_->winding(r.x, r.y)) != filledBy(op_, referenceWinding_->winding(l.x, l.y)))
    return true;
  if (!sidePoints(q, 0.5, 10 * kEps, r, l)) return true;
  sampled = true;
  return filledBy(op_, referenceWinding_->winding(r.x, r.y)) != filledBy(op_, referenceWinding_->winding(l.x, l.y));
}

void Resolver::markSegments() {
  for (WorkContour* c = contours_; c; c = c->next) {
    WorkSegment* s = c->first;
    if (!c->touched) {
      // Nothing crosses or meets this contour: the classes on its two sides
      // are the same all along it, so one sample decides for every segment.
      bool decided = false, keep = true;
      do {
        Pt r, l;
        if (sidePoints(s->curve(), 0.5, kEps / 2, r, l)) {
          bool sampled = false;
          keep = sideClassesDiffer(s->curve(), sampled);
          decided = true;
        }
        s = s->next;
      } while (!decided && s != c->first);
      if (!keep) {
        s = c->first;
        do {
          s->flags |= kDiscarded;
          s = s->next;
        } while (s != c->first);
      }
      continue;
    }
    do {
      if (!(s->flags & kDiscarded)) {
        bool sampled = false;
        if (!sideClassesDiffer(s->curve(), sampled)) s->flags |= kDiscarded;
      }
      s = s->next;
    } while (s != c->first);
  }
  // A kept segment drops the copies of itself that meet it at its end.
  for (WorkContour* c = contours_; c; c = c->next) {
    WorkSegment* s = c->first;
    do {
      if (!(s->flags & kDiscarded)) {
        // The segment after s itself too: a spike running back over s
        // (in and out of the same vertex) is such a copy.
        WorkSegment* q = s;
        do {
          if (q != s && !(q->flags & kDiscarded) && segmentsCoincide(e_, q->curve(), s->curve()))
            q->flags |= kDiscarded;
          WorkSegment* n = q->next;
          if (!(n->flags & kDiscarded) && n != s && segmentsCoincide(e_, n->curve(), s->curve()))
            n->flags |= kDiscarded;
          q = q->ring;
        } while (q != s);
      }
      s = s->next;
    } while (s != c->first);
  }
  pruneDeadEnds();
  for (WorkContour* c = contours_; c; c = c->next) {
    WorkSegment* s = c->first;
    do {
      if (s->flags & kDiscarded) ++e_.discarded;
      s = s->next;
    } while (s != c->first);
  }
}

// Every vertex of a closed boundary has an even number of kept segment
// ends. Where side samples misjudge pieces a fraction of a unit long (the
// foot of a stroke's needle, a curve twisting between two crossings at a
// sharp join), a vertex is left with an odd number, and the trace would stop
// there and lose the whole contour it was following. First needle feet go
// and gaps close (below), then kept segments left at a dead end go, with
// whatever they alone held on to. Vertices are numbered once and keep a count of kept
// segment ends, so each is looked at again only when its count falls to
// two or less: linear.
void Resolver::pruneDeadEnds() {
  constexpr std::uint32_t kNone = UINT32_MAX;
  constexpr double kBridge = 1000 * kEps;  // the longest gap closed straight, in font units
  constexpr std::size_t kLongestRun = 4;     // pieces in a run that closes a gap
  std::vector<WorkSegment*> segments;
  segments.reserve(liveSegments_);
  for (WorkContour* c = contours_; c; c = c->next) {
    WorkSegment* s = c->first;
    do {
      s->vertex = kNone;
      segments.push_back(s);
      s = s->next;
    } while (s != c->first);
  }
  std::vector<WorkSegment*> anyAt;  // one segment ending at each vertex
  for (WorkSegment* s : segments) {
    if (s->vertex != kNone) continue;
    const auto id = static_cast<std::uint32_t>(anyAt.size());
    anyAt.push_back(s);
    WorkSegment* r = s;
    do {
      r->vertex = id;
      r = r->ring;
    } while (r != s);
  }
  auto kept = [](const WorkSegment* s) { return !(s->flags & kDiscarded); };
  std::vector<std::uint32_t> degree(anyAt.size(), 0);
  for (WorkSegment* s : segments)
    if (kept(s)) {
      ++degree[s->vertex];
      ++degree[s->prev->vertex];
    }
  // A short kept piece from a vertex where the boundary branches to a dead
  // end is the foot of a needle whose sides were rightly dropped: it goes
  // first, so that closing gaps does not join two such feet into a sliver.
  for (WorkSegment* s : segments) {
    const std::uint32_t a = s->prev->vertex, b = s->vertex;
    if (!kept(s) || a == b || !within(s->p0, s->p3, kBridge)) continue;
    if ((degree[a] == 1 && degree[b] >= 3) || (degree[b] == 1 && degree[a] >= 3)) {
      s->flags |= kDiscarded;
      --degree[a];
      --degree[b];
    }
  }
  // A run of discarded pieces from one odd vertex to another is the gap:
  // it is kept again, a single piece as it is where the gap is long,
  // otherwise straight across the gap (the twist or needle stays out). A
  // run goes on only through vertices nothing else meets, so the pieces it
  // straightens move no other segment's end.
  for (WorkSegment* s : segments) {
    const std::uint32_t a = s->prev->vertex;
    if (kept(s) || !(degree[a] & 1)) continue;
    WorkSegment* last = s;
    std::size_t count = 1;
    while (!(degree[last->vertex] & 1) && count < kLongestRun && last->ring == last && !kept(last->next) &&
           last->next != s) {
      last = last->next;
      ++count;
    }
    const std::uint32_t b = last->vertex;
    if (a == b || !(degree[b] & 1)) continue;
    const Pt from = s->p0, to = last->p3;
    const bool shortGap = within(from, to, kBridge);
    if (count > 1 && !shortGap) continue;
    WorkSegment* w = s;
    for (std::size_t i = 1; i <= count; ++i, w = w->next) {
      if (shortGap) {
        const Pt end = i == count ? to : from + (to - from) * (static_cast<double>(i) / static_cast<double>(count));
        w->p0 = w->prev->p3;
        w->p3 = end;
        w->c1 = w->p0;
        w->c2 = end;
        w->setBox();
      }
      w->flags &= ~kDiscarded;
      ++degree[w->prev->vertex];
      ++degree[w->vertex];
    }
  }
  auto dead = [&](const WorkSegment* s) {
    const std::uint32_t a = s->prev->vertex, b = s->vertex;
    return a == b ? degree[a] <= 2 : degree[a] <= 1 || degree[b] <= 1;
  };
  std::vector<WorkSegment*> work;
  for (WorkSegment* s : segments)
    if (kept(s) && dead(s)) work.push_back(s);
  while (!work.empty()) {
    WorkSegment* s = work.back();
    work.pop_back();
    if (!kept(s) || !dead(s)) continue;
    s->flags |= kDiscarded;
    for (const std::uint32_t v : {s->prev->vertex, s->vertex}) {
      if (--degree[v] > 2) continue;
      WorkSegment* r = anyAt[v];
      do {
        if (kept(r)) work.push_back(r);
        if (kept(r->next)) work.push_back(r->next);
        r = r->ring;
      } while (r != anyAt[v]);
    }
  }
}

// Ends within the snapping distance share a vertex without moving onto
// one point, so a piece shorter than that distance (the tail of a curve
// running past its end and back, cut off at the crossing there) can have
// both ends at one vertex: a loop at it that bounds nothing. Where the
// vertex's pieces do not all end on one point, such a loop starts a hair
// away from where others end, the turn there is judged from the wrong
// point and a trace can circle without coming back. Drops those loops;
// true when there were any.
bool Resolver::dropVertexLoops() {
  constexpr double kLoop = 10 * kEps;
  bool dropped = false;
  for (WorkContour* c = contours_; c; c = c->next) {
    WorkSegment* s = c->first;
    do {
      if (!(s->flags & kDiscarded) && s->prev->vertex == s->vertex && s->box.x1 - s->box.x0 <= kLoop &&
          s->box.y1 - s->box.y0 <= kLoop) {
        bool apart = false;
        for (const WorkSegment* r = s->ring; r != s && !apart; r = r->ring) apart = !(r->p3 == s->p3);
        if (apart) {
          s->flags |= kDiscarded;
          ++e_.discarded;
          dropped = true;
        }
      }
      s = s->next;
    } while (s != c->first);
  }
  return dropped;
}

WorkSegment* Resolver::chooseNext(int kind, bool& forward, WorkSegment* s) {
  WorkSegment* def = forward ? s->next : s->prev;
  if (s->flags & kDiscarded) return def;
  WorkSegment* endAtV = forward ? s : s->prev;
  struct Candidate {
    WorkSegment* seg;
    bool forward;
  };
  std::vector<Candidate> cands;
  if (!(def->flags & kDiscarded)) cands.push_back({def, forward});
  for (WorkSegment* q = endAtV->ring; q != endAtV; q = q->ring) {
    if (!(q->flags & kDiscarded)) cands.push_back({q, false});
    if (!(q->next->flags & kDiscarded)) cands.push_back({q->next, true});
  }
  if (cands.empty()) return nullptr;
  if (cands.size() == 1 && cands[0].seg == def) return def;
  std::vector<Bez> curves;
  curves.reserve(cands.size());
  for (const Candidate& c : cands) curves.push_back(c.forward ? reversed(c.seg->curve()) : c.seg->curve());
  const Bez incoming = forward ? s->curve() : reversed(s->curve());
  const int i = chooseByTurn(curves, kind, incoming);
  if (i < 0) return nullptr;
  forward = cands[static_cast<std::size_t>(i)].forward;
  return cands[static_cast<std::size_t>(i)].seg;
}

bool Resolver::traceFrom(WorkSegment* s, int kind) {
  const unsigned fwdBit = kind == 1 ? kMarkA : kMarkB;
  const unsigned backBit = kind == 1 ? kMarkB : kMarkA;
  s->flags |= fwdBit;
  pathMoveTo(e_, result_, s->p0.x, s->p0.y);
  pathCurveTo(e_, result_, s->c1.x, s->c1.y, s->c2.x, s->c2.y, s->p3.x, s->p3.y);
  bool forward = true;
  WorkSegment* c = chooseNext(kind, forward, s);
  std::size_t steps = 0;
  while (c && c != s && !(c->flags & kDiscarded)) {
    if (++steps > liveSegments_) {
      traceLooped_ = true;
      return false;
    }
    if (forward) {
      pathCurveTo(e_, result_, c->c1.x, c->c1.y, c->c2.x, c->c2.y, c->p3.x, c->p3.y);
      c->flags |= fwdBit;
    } else {
      pathCurveTo(e_, result_, c->c2.x, c->c2.y, c->c1.x, c->c1.y, c->p0.x, c->p0.y);
      c->flags |= backBit;
    }
    if (e_.failed()) return false;
    c = chooseNext(kind, forward, c);
  }
  return !e_.failed();
}

bool Resolver::trace() {
  for (WorkContour* c = contours_; c; c = c->next) {
    WorkSegment* s = c->first;
    do {
      if (!(s->flags & (kMarkA | kDiscarded)) && !traceFrom(s, 1)) return false;
      if (!(s->flags & (kMarkB | kDiscarded))) {
        s->flags |= kMarkB;
        if (!traceFrom(s, 0)) return false;
      }
      s = s->next;
    } while (s != c->first);
  }
  return true;
}

void Resolver::cleanUp() {
  ApuContour** link = &result_->first;
  while (*link) {
    ApuContour* c = *link;
    bool drop = !(c->last->p == c->first->p);
    if (!drop) {
      const int o = contourOrientation(c);
      if (o == 1)
        drop = true;
      else if (o == 0)
        reverseContour(c);
    }
    if (drop) {
      *link = c->next;
      result_->count -= 1;
    } else {
      link = &c->next;
    }
  }
}

// The winding just inside a contour, sampled beside its longest pieces
// first: beside a piece a fraction of a unit long (a loop between two
// crossings, a needle's tip) the samples can fall into another region.
int Resolver::innerWinding(const ApuContour* c) {
  bool haveCandidate = false;
  int candidate = 0;
  std::vector<std::pair<double, const ApuSegment*>> byLength;  // chord, and the piece before
  byLength.reserve(static_cast<std::size_t>(std::max<std::int64_t>(c->count, 0)));
  for (const ApuSegment* prev = c->first; prev->next; prev = prev->next) {
    const Pt d = prev->next->p - prev->p;
    byLength.emplace_back(d.x * d.x + d.y * d.y, prev);
  }
  std::stable_sort(byLength.begin(), byLength.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [length, prev] : byLength) {
    const Bez q = segmentCurve(prev, prev->next);
    Pt r, l;
    if (!sidePoints(q, 0.5, 2 * kEps, r, l) || contourWinding(c, r.x, r.y) != 1) continue;
    const int a = referenceWinding_->winding(r.x, r.y);
    if (!haveCandidate) candidate = a;
    haveCandidate = true;
    if (sidePoints(q, 0.5, 10 * kEps, r, l) && contourWinding(c, r.x, r.y) == 1 &&
        referenceWinding_->winding(r.x, r.y) == a)
      return a;
  }
  return haveCandidate ? candidate : 0;
}

namespace {

bool boxWithin(const Box& inner, const Box& outer) {
  return inner.x0 >= outer.x0 - kEps && inner.y0 >= outer.y0 - kEps && inner.x1 <= outer.x1 + kEps &&
         inner.y1 <= outer.y1 + kEps;
}

// A contour inside another lies within its box. Where two contours meet at
// vertices, which one enters the other is judged from the turns there, and
// beside a needle a fraction of a unit long (a tiny contour traced along a
// stroke's spur) the turns can say the glyph's outline lies inside the
// needle: the outline then went under it, and the holes placed before it
// stayed outside, where they were dropped. The boxes overrule such an
// answer: the contour whose box holds the other's is the outer one
// (entered at a shared vertex), or neither is when neither box holds the
// other.
int boxedRelation(int r, const Box& cur, const Box& node) {
  const bool nodeInside = r == 1 || r == 6 || r == 7;
  const bool curInside = r == 4 || r == 5;
  if (nodeInside && !boxWithin(node, cur)) return boxWithin(cur, node) ? 5 : 2;
  if (curInside && !boxWithin(cur, node)) return boxWithin(node, cur) ? 7 : 2;
  return r;
}

}  // namespace

void Resolver::insertRegion(RegionNode* cur, RegionNode* node) {
  for (;;) {
    int r = cur->contour ? contourRelation(e_, cur->contour, node->contour) : 1;
    if (e_.lenient && cur->contour) r = boxedRelation(r, cur->contour->box, node->contour->box);
    if (r == 0 || r == 2) {
      if (cur->next) {
        cur = cur->next;
        continue;
      }
      cur->next = node;
      node->prev = cur;
      node->parent = cur->parent;
      return;
    }
    if (r == 1 || r == 6 || r == 7) {
      if (r == 7) cur->touching = true;
      if (cur->child) {
        cur = cur->child;
        continue;
      }
      cur->child = node;
      node->parent = cur;
      return;
    }
    if (r == 3) {
      // Result contours that cross each other: the trace went wrong here.
      dropped_.push_back(node->contour);
      return;
    }
    // The visited contour lies inside the new one: it and its following
    // siblings leave the list, it goes under the new node, and the new node
    // and those siblings are placed again from where the list was cut.
    RegionNode* prev = cur->prev;
    RegionNode* parent = cur->parent;
    RegionNode* following = cur->next;
    if (prev)
      prev->next = nullptr;
    else
      parent->child = nullptr;
    cur->prev = cur->next = nullptr;
    cur->parent = node;
    node->child = cur;
    RegionNode* place = prev ? prev : parent;
    insertRegion(place, node);
    while (following) {
      RegionNode* f = following;
      following = f->next;
      f->prev = f->next = nullptr;
      f->parent = nullptr;
      insertRegion(place, f);
    }
    return;
  }
}

// The class of the region just inside a contour, sampled along all of it;
// false when the samples disagree.
bool Resolver::sampledClass(const ApuContour* c, bool& filled) {
  bool any = false;
  const ApuSegment* prev = c->first;
  for (const ApuSegment* s = prev->next; s; prev = s, s = s->next) {
    const Bez q = segmentCurve(prev, s);
    Pt r1, r2, l;
    if (!sidePoints(q, 0.5, 2 * kEps, r1, l) || contourWinding(c, r1.x, r1.y) != 1) continue;
    if (!sidePoints(q, 0.5, 10 * kEps, r2, l) || contourWinding(c, r2.x, r2.y) != 1) continue;
    const int w = referenceWinding_->winding(r1.x, r1.y);
    if (referenceWinding_->winding(r2.x, r2.y) != w) continue;
    const bool f = filledBy(op_, w);
    if (any && f != filled) return false;
    filled = f;
    any = true;
  }
  return true;
}

void Resolver::classify(RegionNode* first, bool parentFilled, std::int64_t parentRegion) {
  for (RegionNode* n = first; n; n = n->next) {
    bool filled = filledBy(op_, n->winding);
    if (n->touching && filled != parentFilled) {
      // Another contour enters this one at a shared vertex: the one inner
      // sample may have fallen where that contour sits, so the whole
      // contour is sampled. Whatever the touch mode, the contour is kept
      // when its samples agree; dropping it unseen loses filled area.
      (void)touchMode_;
      bool sampled = filled;
      if (!sampledClass(n->contour, sampled))
        filled = parentFilled;
      else
        filled = sampled;
    }
    if (filled == parentFilled) {
      dropped_.push_back(n->contour);
      classify(n->child, parentFilled, parentRegion);
    } else if (filled) {
      n->contour->region = ++regionCounter_;
      classify(n->child, true, n->contour->region);
    } else {
      reverseContour(n->contour);
      n->contour->region = parentRegion;
      classify(n->child, false, parentRegion);
    }
  }
}

ApuPath* Resolver::run(const ApuPath* path) {
  if (!buildWorkGraph(path)) return nullptr;
  findCrossings();
  if (e_.failed()) return nullptr;
  for (WorkContour* c = contours_; c; c = c->next) {
    c->box = Box();
    WorkSegment* s = c->first;
    do {
      s->setBox();
      c->box.add({s->box.x0, s->box.y0});
      c->box.add({s->box.x1, s->box.y1});
      s = s->next;
    } while (s != c->first);
  }
  reference_ = workGraphToPath();
  if (!reference_) return nullptr;
  referenceWinding_ = std::make_unique<WindingIndex>(reference_);
  markSegments();
  result_ = newPath(e_);
  bool traced = result_ && trace();
  if (!traced && traceLooped_ && e_.careful && !e_.failed() && dropVertexLoops()) {
    // Once more without the loops, from a clean slate.
    for (WorkContour* c = contours_; c; c = c->next) {
      WorkSegment* s = c->first;
      do {
        s->flags &= ~(kMarkA | kMarkB);
        s = s->next;
      } while (s != c->first);
    }
    traceLooped_ = false;
    result_ = newPath(e_);
    traced = result_ && trace();
  }
  if (traceLooped_) e_.fail(kPathTraceTooLong, "tracing the merged outline did not come back to its start");
  if (!traced) return nullptr;
  cleanUp();
  if (e_.failed()) return nullptr;

  std::vector<RegionNode*> nodes;
  RegionNode* root = e_.make<RegionNode>();
  if (!root) return nullptr;
  for (ApuContour* c = result_->first; c; c = c->next) {
    RegionNode* n = e_.make<RegionNode>();
    if (!n) return nullptr;
    n->contour = c;
    n->winding = innerWinding(c);
    insertRegion(root, n);
  }
  classify(root->child, false, 0);
  if (e_.failed()) return nullptr;

  std::vector<ApuContour*> kept;
  std::sort(dropped_.begin(), dropped_.end());
  for (ApuContour* c = result_->first; c; c = c->next)
    if (!std::binary_search(dropped_.begin(), dropped_.end(), c)) kept.push_back(c);
  std::stable_sort(kept.begin(), kept.end(),
                   [](const ApuContour* a, const ApuContour* b) { return a->region < b->region; });
  result_->first = nullptr;
  result_->count = static_cast<std::int64_t>(kept.size());
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    (*it)->next = result_->first;
    result_->first = *it;
  }
  result_->simplified = 1;
  freePath(e_, reference_);
  return result_;
}

}  // namespace

ApuPath* resolvePath(Engine& e, const ApuPath* path, int operation, int touchMode) {
  if (e.failed()) return nullptr;
  if (!path || path->marker != kPathMarker) {
    e.fail(kPathBadPath, "an invalid path was passed to the outline engine");
    return nullptr;
  }
  if (!e.pairTestLimit) {
    std::uint64_t segments = 0;
    for (const ApuContour* c = path->first; c; c = c->next) segments += static_cast<std::uint64_t>(c->count);
    e.pairTestLimit = kPairTestsBase + kPairTestsPerSegment * segments;
  }
  Resolver resolver(e, operation, touchMode);
  return resolver.run(path);
}

ApuPath* simplifyPath(Engine& e, const ApuPath* path, int touchMode) {
  if (e.failed() || !path) return nullptr;
  return resolvePath(e, path, path->fillRule == 1 ? 0 : 1, touchMode);
}

ApuPath* combinePaths(Engine& e, const ApuPath* a, const ApuPath* b, int operation, int touchMode) {
  if (e.failed()) return nullptr;
  const ApuPath* ra = a;
  const ApuPath* rb = b;
  if (a && !a->simplified) ra = resolvePath(e, a, a->fillRule == 1 ? 0 : 1, touchMode);
  if (e.failed()) return nullptr;
  if (b && !b->simplified) rb = resolvePath(e, b, b->fillRule == 1 ? 0 : 1, touchMode);
  if (e.failed()) return nullptr;
  ApuPath* merged = mergePaths(e, ra, rb);
  if (!merged) return e.failed() ? nullptr : newPath(e);
  ApuPath* r = resolvePath(e, merged, operation, touchMode);
  freePath(e, merged);
  if (!r && !e.failed()) return newPath(e);
  return r;
}

ApuPath* intersectPaths(Engine& e, const ApuPath* a, const ApuPath* b, int touchMode) {
  if (e.failed()) return nullptr;
  return combinePaths(e, a, b, 2, touchMode);
}

}  // namespace outline
