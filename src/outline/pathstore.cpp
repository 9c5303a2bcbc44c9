// Paths of the boolean engine: the arena, the construction operations with
// the rules every new segment goes through, and the mechanical operations.
#include <algorithm>
#include <cmath>
#include <vector>

#include "outline/geometry.h"
#include "outline/limits.h"

namespace outline {

// Sizes are rounded up to 16 bytes (40 takes 48), which keeps each record as aligned as its block.
// The limit counts these rounded sizes, not the blocks, so the memory really held can exceed it.
// What is left of a block is abandoned when a new one starts, and no destructor runs for what is
// placed here.
void* Arena::allocate(std::size_t bytes) {
  bytes = (bytes + 15) & ~std::size_t{15};
  if (total_ + bytes > limit_) return nullptr;
  if (blocks_.empty() || blockUsed_ + bytes > blockSize_) {
    // Blocks grow with the operation: a small glyph takes one small block.
    std::size_t size = blocks_.empty() ? std::size_t{16} << 10 : std::min(blockSize_ * 2, std::size_t{1} << 20);
    size = std::max(size, bytes);
    blocks_.emplace_back(new std::byte[size]);
    blockSize_ = size;
    blockUsed_ = 0;
  }
  void* p = blocks_.back().get() + blockUsed_;
  blockUsed_ += bytes;
  total_ += bytes;
  return p;
}

Engine::Engine(std::size_t arenaLimit) : arena_(arenaLimit) {}
Engine::Engine() : arena_(kArenaCeilingBytes) {}

std::size_t Engine::arenaLimitFor(std::size_t segments) {
  const std::size_t scaled = kArenaBaseBytes + segments * kArenaBytesPerSegment;
  return std::min(scaled, kArenaCeilingBytes);
}

// The construction calls return at once on a failed engine, so a caller can draw a whole path and
// check the status once at the end.
void Engine::fail(int code, const std::string& why) {
  if (status_ != kPathOk) return;
  status_ = code;
  reason_ = why;
}

namespace {

// More than a query: a null or freed path also puts the engine into its failed state.
bool validPath(Engine& e, const ApuPath* path) {
  if (path && path->marker == kPathMarker) return true;
  e.fail(kPathBadPath, "an invalid path was passed to the outline engine");
  return false;
}

[[gnu::noinline, gnu::cold]] bool badCoordinate(Engine& e, double v) {
  e.fail(kPathBadCoordinate, std::isfinite(v) ? "a coordinate lies beyond the supported range"
                                              : "a coordinate is not a finite number");
  return false;
}

// Every point of every path passes here: the failure (a message built in
// strings) stays out of line.
inline bool goodCoordinate(Engine& e, double v) {
  if (std::isfinite(v) && std::fabs(v) <= kMaxCoordinate) return true;
  return badCoordinate(e, v);
}

}  // namespace

ApuPath* newPath(Engine& e) {
  if (e.failed()) return nullptr;
  ApuPath* path = e.make<ApuPath>();
  if (!path) return nullptr;
  path->marker = kPathMarker;
  return path;
}

// Overwriting the marker makes later use of the path fail in validPath, a second free included.
// Null is ignored.
void freePath(Engine& e, ApuPath* path) {
  if (!path) return;
  if (!validPath(e, path)) return;
  path->marker = ~std::uint64_t{0};
}

// The new contour goes to the front of the list, and path->first is the one that later segments
// extend. Two moves in a row leave one contour: the second replaces the lone start point. The
// path's box still keeps the replaced point, so it can be larger than the outline.
void pathMoveTo(Engine& e, ApuPath* path, double x, double y) {
  if (e.failed() || !validPath(e, path)) return;
  if (!goodCoordinate(e, x) || !goodCoordinate(e, y)) return;
  const Pt p{x, y};
  ApuContour* c = path->first;
  if (c && c->count == 1) {
    c->first->c1 = c->first->c2 = c->first->p = p;
    c->box = Box();
    c->box.add(p);
    path->box.add(p);
    return;
  }
  c = e.make<ApuContour>();
  ApuSegment* s = e.make<ApuSegment>();
  if (!c || !s) return;
  s->c1 = s->c2 = s->p = p;
  c->first = c->last = s;
  c->count = 1;
  c->box.add(p);
  c->next = path->first;
  path->first = c;
  path->count += 1;
  path->box.add(p);
}

void pathLineTo(Engine& e, ApuPath* path, double x, double y) { pathCurveTo(e, path, x, y, x, y, x, y); }

// The given segment keeps the part before t and a new one after it takes the rest. If t is out of
// range or the arena is full, the segment stays whole. Boxes are not updated here; pathCurveTo
// does that afterwards.
void splitSegment(Engine& e, ApuContour* contour, const Bez& q, ApuSegment* segment, double t) {
  if (!(t > 0.002 && t < 0.998)) return;
  Bez l, r;
  splitCubic(q, t, l, r);
  ApuSegment* s = e.make<ApuSegment>();
  if (!s) return;
  segment->c1 = l.c1;
  segment->c2 = l.c2;
  segment->p = l.p3;
  s->c1 = r.c1;
  s->c2 = r.c2;
  s->p = r.p3;
  s->next = segment->next;
  segment->next = s;
  // Splitting the tail moves the end of the contour; without this the next segment would be linked
  // over the second half.
  if (contour->last == segment) contour->last = s;
  contour->count += 1;
}

void pathCurveTo(Engine& e, ApuPath* path, double x1, double y1, double x2, double y2, double x, double y) {
  if (e.failed() || !validPath(e, path)) return;
  ApuContour* c = path->first;
  if (!c) {
    e.fail(kPathBadPath, "a segment was drawn before any contour was started");
    return;
  }
  for (double v : {x1, y1, x2, y2, x, y})
    if (!goodCoordinate(e, v)) return;
  // Segments store no start point, so it is taken from the end of the one before.
  Bez q{c->last->p, {x1, y1}, {x2, y2}, {x, y}};
  normaliseSegment(q);
  const Pt start = c->first->p;
  if (q.p0 == q.p3 && within(q.c1, q.p0, 10 * kEps) && within(q.c2, q.p0, 10 * kEps)) return;
  // A segment this small is dropped unless it lands exactly on the contour's start from another
  // point. That one must stay, because closure is tested by exact equality: from (0.0005, 0) back
  // to a start at (0, 0), dropping it would leave the contour open.
  if (within(q.c1, q.p0, kEps) && within(q.c2, q.p0, kEps) && within(q.p3, q.p0, kEps)) {
    if (q.p0 == q.p3 || !(q.p3 == start)) return;
  }
  ApuSegment* s = e.make<ApuSegment>();
  if (!s) return;
  s->c1 = q.c1;
  s->c2 = q.c2;
  s->p = q.p3;
  // Linked before any split, since splitSegment compares the segment with contour->last.
  c->last->next = s;
  c->last = s;
  c->count += 1;
  if (needsSplit(q)) {
    splitSegment(e, c, q, s, minSpeedParameter(q));
  } else if (e.careful) {
    // A loop split in the middle: its halves cross each other where it
    // crosses itself, which the crossing search then finds like any other.
    const double t = loopMiddle(q);
    if (t > 0) splitSegment(e, c, q, s, t);
  }
  // Starting at s covers both halves after a split. Controls are added too, so the box may be
  // wider than the curve itself.
  for (ApuSegment* t = s; t; t = t->next) {
    for (const Pt& p : {t->c1, t->c2, t->p}) {
      c->box.add(p);
      path->box.add(p);
    }
  }
}

// A contour with only a start point is removed, though the path's box keeps that point. A closed
// contour stays at the front of the list, so the next one needs a pathMoveTo first or its segments
// would be appended to this one.
void pathClosePath(Engine& e, ApuPath* path) {
  if (e.failed() || !validPath(e, path)) return;
  ApuContour* c = path->first;
  if (!c) return;
  if (c->count == 1) {
    path->first = c->next;
    path->count -= 1;
    return;
  }
  if (!(c->last->p == c->first->p)) pathLineTo(e, path, c->first->p.x, c->first->p.y);
}

// Null means either that both inputs are empty, which is no failure, or that the engine failed;
// the status tells which. Contours are drawn again through the construction calls, so the segment
// rules apply once more and the order turns round: a1, a2 and b1, b2 come out as b2, b1, a2, a1.
// Fill rule and regions are not carried over.
ApuPath* mergePaths(Engine& e, const ApuPath* a, const ApuPath* b) {
  const bool aEmpty = !a || !a->first, bEmpty = !b || !b->first;
  if (aEmpty && bEmpty) return nullptr;
  ApuPath* r = newPath(e);
  if (!r) return nullptr;
  for (const ApuPath* p : {a, b}) {
    if (!p) continue;
    for (const ApuContour* c = p->first; c; c = c->next) {
      pathMoveTo(e, r, c->first->p.x, c->first->p.y);
      for (const ApuSegment* s = c->first->next; s; s = s->next)
        pathCurveTo(e, r, s->c1.x, s->c1.y, s->c2.x, s->c2.y, s->p.x, s->p.y);
    }
  }
  return e.failed() ? nullptr : r;
}

// A contour holding only its start counts as closed, since its first and last record are the same.
std::int64_t countPathContours(const ApuPath* path, std::int64_t* open, std::int64_t* closed) {
  std::int64_t o = 0, k = 0;
  if (path) {
    for (const ApuContour* c = path->first; c; c = c->next) {
      if (c->last->p == c->first->p)
        ++k;
      else
        ++o;
    }
  }
  if (open) *open = o;
  if (closed) *closed = k;
  return path ? path->count : 0;
}

void reverseContour(ApuContour* contour) {
  std::vector<ApuSegment*> segs;
  for (ApuSegment* s = contour->first; s; s = s->next) segs.push_back(s);
  const std::size_t n = segs.size();
  // The values are copied out first because each record receives data from a different one, which
  // would otherwise already be overwritten. A contour from A through B to C becomes C, B, A.
  if (n < 2) return;
  // Points of the contour: start, then each segment's controls and end.
  std::vector<Pt> ends(n), c1(n), c2(n);
  std::vector<bool> lineForm(n);
  for (std::size_t i = 0; i < n; ++i) {
    ends[i] = segs[i]->p;
    c1[i] = segs[i]->c1;
    c2[i] = segs[i]->c2;
    lineForm[i] = c1[i] == c2[i] && c2[i] == ends[i];
  }
  // New segment k (k >= 1) runs from old end n-k to old end n-k-1 with the
  // controls of old segment n-k swapped.
  std::vector<ApuSegment*> order(segs.rbegin(), segs.rend());
  order[0]->c1 = order[0]->c2 = order[0]->p = ends[n - 1];
  for (std::size_t k = 1; k < n; ++k) {
    const std::size_t old = n - k;  // the segment being walked backward
    ApuSegment* s = order[k];
    s->p = ends[old - 1];
    // A line has both controls on its end, so swapping them would leave them on the new start;
    // they are set to the new end to keep the line form.
    if (lineForm[old]) {
      s->c1 = s->c2 = s->p;
    } else {
      s->c1 = c2[old];
      s->c2 = c1[old];
    }
  }
  for (std::size_t k = 0; k + 1 < n; ++k) order[k]->next = order[k + 1];
  order[n - 1]->next = nullptr;
  contour->first = order[0];
  contour->last = order[n - 1];
}

void reversePath(Engine& e, ApuPath* path) {
  if (e.failed() || !validPath(e, path)) return;
  for (ApuContour* c = path->first; c; c = c->next) reverseContour(c);
}

void walkPath(Engine& e, const ApuPath* path, PathWalker& walker) {
  if (e.failed() || !validPath(e, path)) return;
  const ApuContour* previous = nullptr;
  for (const ApuContour* c = path->first; c; c = c->next) {
    if (!c->first) continue;
    if (previous && previous->region != c->region) walker.regionChange();
    previous = c;
    walker.moveTo(c->first->p.x, c->first->p.y);
    Pt last = c->first->p;
    for (const ApuSegment* s = c->first->next; s; s = s->next) {
      // Both straight forms are reported as lines: controls together on the end, or each on its
      // own end point.
      if (s->c2 == s->p && (s->c1 == s->c2 || s->c1 == last))
        walker.lineTo(s->p.x, s->p.y);
      else
        walker.curveTo(s->c1.x, s->c1.y, s->c2.x, s->c2.y, s->p.x, s->p.y);
      last = s->p;
    }
    // The segment that returns to the start has already been reported, so closePath comes in
    // addition to it. A lone start point gets only its moveTo.
    if (c->count >= 2 && c->last->p == c->first->p) walker.closePath();
  }
}

}  // namespace outline
