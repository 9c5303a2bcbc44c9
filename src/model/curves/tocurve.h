#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <vector>

#include "model/curve.h"
#include "model/curves/approxaccurate.h"
#include "model/point.h"
#include "model/workers.h"

namespace ku {

// Developer trace of the curve converters: one line per point pushed and per
// piece handed out. Null (silent) unless a developer points it at a stream.
extern std::ostream* curveTrace;

// Runs already fitted, by their shape: the points after the run's first one,
// relative to it. A converter that is given one fits every run of two or
// more off-curve points relative to its first point and remembers the
// pieces, so that the same run met again anywhere (a component placed in
// another glyph, a repeated contour) is not fitted again. The pieces are
// those the fit gives, hit or miss: bit for bit the same input. Bounded:
// when full it starts again empty. Converters on several threads may share
// one, so that a shape fitted on one worker is not fitted again on the
// others. The runs are spread by their hash over shards, each with a lock
// and a share of the room of its own: workers that looked up every run
// under one lock spent more time waiting for it than fitting.
class FitMemo {
public:
  FitMemo() = default;
  // A memo that keeps only the low `hashBits` bits of each run's hash, so
  // that runs share hashes, as they rarely do otherwise: tests of the exact
  // keys use it.
  explicit FitMemo(unsigned hashBits) : hashMask_(hashBits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hashBits) - 1) {}
  // A copy starts empty (with the hash bits it keeps).
  FitMemo(const FitMemo& other) : hashMask_(other.hashMask_) {}
  FitMemo& operator=(const FitMemo&) { return *this; }

private:
  friend class ToCurve;
  struct Piece {
    bool curve = false;
    Point p1, p2, p3;  // a straight piece ends at p3
  };
  struct Entry {
    std::uint64_t hash;
    std::uint32_t keyStart, keyCount, pieceStart, pieceCount;
  };
  static constexpr std::size_t kShards = 16;
  // Points a shard holds, keys and pieces each.
  static constexpr std::size_t kMaxPoints = (std::size_t{1} << 15) / kShards;
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  // One shard; on lines of their own, so that workers locking neighbouring
  // shards do not take turns at one cache line.
  struct alignas(64) Shard {
    // The slot holding the run's entry, or the free one where it would go
    // (kNone in it); the lock is held and there are buckets.
    std::size_t slotOf(std::uint64_t hash, const Point* key, std::uint32_t count) const;
    void clear();

    mutable ShortLock lock;
    double tolerance = -1;
    std::vector<Point> keys;
    std::vector<Piece> pieces;
    std::vector<Entry> entries;
    // Open addressing by hash, linear probing: entry indices, kNone where
    // free, at most half of them taken. A table of this kind allocates
    // nothing per entry, where a map's node per fitted run cost more than
    // many a look-up.
    std::vector<std::uint32_t> buckets;
  };
  // The pieces remembered for the run under this tolerance, copied into
  // `out` (they may be dropped as soon as the lock is let go); false when
  // there are none.
  bool find(double tolerance, std::uint64_t hash, const Point* key, std::uint32_t count,
            std::vector<Piece>& out) const;
  // Remembers a fit made under this tolerance; fits made under another are
  // forgotten first (in the run's shard: the others forget theirs when
  // they are next added to).
  void add(double tolerance, std::uint64_t hash, const Point* key, std::uint32_t count,
           const std::vector<Piece>& pieces);
  // The shard of a run: the hash's top bits (its low bits pick buckets).
  static std::size_t shardOf(std::uint64_t hash) { return std::size_t(hash >> 60) % kShards; }

  Shard shards[kShards];
  std::uint64_t hashMask_ = ~std::uint64_t{0};
};

// One check of the fit test (runFits) on a cubic whose inner controls lie
// on its run's end tangents, P1 = P0 + a t0 and P2 = P3 + b t3: the
// difference the check measures is g + a u t0 + b v t3, affine in (a, b).
// `weight` is the working weight tangentFitFails gives it.
struct TangentCheck {
  Point g;
  double u = 0.0, v = 0.0, weight = 0.0;
};

// Working room of tangentFitFails: the checks of a run, and for the run
// lengths met so far (up to kCachedLength off-curve points) the parts of
// their checks that depend on the length alone.
class TangentRoom {
public:
  static constexpr int kCachedLength = 64;

private:
  friend bool tangentFitFails(const Point* run, int n, double tolerance, TangentRoom& room);
  // A check's weight of P3 relative to P0 (the others' go to P0) and its
  // u and v.
  struct Weights {
    double end, u, v;
  };
  // The weights of the checks of a run of m off-curve points, in order.
  const Weights* weightsOf(int m);

  std::vector<TangentCheck> checks;
  std::vector<Weights> cached;
  // Where each length's weights start in `cached` (0: not yet made).
  std::vector<std::uint32_t> starts;
  std::vector<Weights> scratch;
};

// True only when no cubic whose controls lie on the end tangents of the
// run run[0..n] (on-curve ends run[0] and run[n], n >= 3, both tangents
// non-zero) passes the fit test under `tolerance`: a proof, never a guess,
// so a run it names is split without fitting and comes out as it did when
// fitted. False when it cannot tell.
bool tangentFitFails(const Point* run, int n, double tolerance, TangentRoom& room);

// Turns a stream of on-curve and off-curve outline points (TrueType-style
// quadratic runs, where two consecutive off-curve points imply the on-curve
// point half-way between them) into straight segments and cubic curves. Each
// run becomes one cubic when that is accurate enough, otherwise it is split.
//
// Use: reset once, then per contour start, push every further point, finish.
class ToCurve {
public:
  static constexpr double kDefaultTolerance = 3.0;

  // Largest squared distance, in font units, that the fit test accepts.
  double tolerance = kDefaultTolerance;

  ToCurve();

  // A cubic segment whose p0 is the current point.
  virtual void yield(const Curve& c) = 0;
  // A straight segment from the current point to p.
  virtual void yield(const Point& p) = 0;
  // Starts a contour at p; hands nothing out (the caller forwards the move).
  virtual void start(const Point& p);
  // Ends the contour, closing a pending run back to the contour's first point.
  virtual void finish();

  // Empties the pending run and restores the default tolerance; the
  // converter's working room stays for the next contours.
  void reset();
  // The next outline point of the contour. An off-curve point only joins
  // the pending run: that is done here, in the caller.
  void push(const Point& p, bool onCurve) {
    if (!onCurve && count > 0 && static_cast<std::size_t>(count) < buffer.size() && !curveTrace) {
      buffer[count++] = p;
      return;
    }
    pushPoint(p, onCurve);
  }

  // Runs that tangentFitFails proves no accurate fit can follow are split
  // without one. The output is the same either way; tests turn it off to
  // compare.
  bool skipHopelessFits = true;

  // Fitted runs to remember and reuse (not owned; null: none). The fit of a
  // run is then made relative to its first point.
  FitMemo* memo = nullptr;

protected:
  ~ToCurve() = default;

  // The first point of the contour, and whether finish has a run to close.
  const Point& contourStart() const { return first; }
  bool runPending() const { return count > 1; }

  // What pushPlain made of an on-curve point.
  enum class Plain { kNone, kLine, kCurve, kOther };
  // push(p, true) for the steps most outline points make, handed back to
  // the caller instead of through yield: after an on-curve point a line to
  // p (kNone when p repeats that point), after one off-curve point the
  // quadratic raised to the cubic `c`. kOther leaves everything as it was,
  // for push(p, true) to take: a longer run, a trace, a contour not started.
  Plain pushPlain(const Point& p, Curve& c) {
    if (count < 1 || count > 2 || recording || curveTrace) return Plain::kOther;
    const Point p0 = buffer[0];
    buffer[0] = p;
    if (count == 1) return p != p0 ? Plain::kLine : Plain::kNone;
    count = 1;
    c = raisedQuadratic(p0, buffer[1], p);
    return Plain::kCurve;
  }

private:
  static constexpr std::size_t kBufferBlock = 256;

  // The cubic of one quadratic segment, exactly: pushPoint and pushPlain
  // must give the same bits.
  static Curve raisedQuadratic(const Point& p0, const Point& c, const Point& p) {
    return Curve(p0, (p0 + 2.0 * c) / 3.0, (2.0 * c + p) / 3.0, p);
  }

  // push for any point, traced.
  void pushPoint(const Point& p, bool onCurve);
  void deliver(const Curve& c, const char* how);
  // Hands a piece out, or records it while a remembered run is fitted.
  void put(const Curve& c);
  void put(const Point& p);
  // Fits the run in buffer[0..count] through the memo.
  void fitRemembered();
  bool joinTwo();
  bool leastSquares();
  void approximate();
  // Does the candidate cubic, scaled by `scale`, follow the pending run?
  bool runFits(const Curve& candidate, double scale) const;

  Point first;
  // buffer[0] is the last on-curve point, buffer[1..count-1] the off-curve
  // points received since; buffer[count] holds the closing on-curve point
  // while a run is being fitted.
  std::vector<Point> buffer;
  int count = 0;
  // Set while a run is fitted for the memo: pieces go to `recorded`.
  bool recording = false;
  std::vector<FitMemo::Piece> recorded;
  std::vector<Point> key;
  // The accurate fit, its room reused by every run that reaches it: a
  // converter lives through many contours.
  ApproxAccurate approx;
  TangentRoom tangentRoom;
  // The runs being split, each nested split's above its caller's.
  std::vector<Point> splitRuns;
};

}  // namespace ku
