#include "model/curves/tocurve.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "model/curves/approxaccurate.h"
#include "model/curves/curveparts.h"

namespace ku {

std::ostream* curveTrace = nullptr;

namespace {

// The accurate fit's re-parameterisation rounds, and the control move, in
// font units, at which a round is the last: a hundredth of the whole units
// charstrings are mostly written in. Most fits still move their controls by
// tenths of a unit in the seventh round; this ends the rounds of those that
// have settled, not of those still on their way.
constexpr int kFitRounds = 7;
constexpr double kFitSettle = 0.01;

// The rounds of weights tangentFitFails tries. Most runs it names are named
// in the first two rounds. After kSureRounds rounds, a run whose least
// weighted sum has come within kHopeful of the bound goes on, up to
// kProofRounds: some of those are named later (a font of many long runs
// has a hundred or more, each sparing a failing accurate fit), while runs
// further off hardly ever are, and stop there.
constexpr int kProofRounds = 8;
constexpr int kSureRounds = 2;
constexpr double kHopeful = 0.7;

// The weights of P0..P3 in the cubic's blossom at (x, y, z): its point at t
// is the blossom at (t, t, t), the inner controls of its part between t1
// and t2 those at (t1, t1, t2) and (t1, t2, t2).
struct BlossomWeights {
  double w[4];
};

BlossomWeights blossomWeights(double x, double y, double z) {
  const double xs = 1.0 - x, ys = 1.0 - y, zs = 1.0 - z;
  return BlossomWeights{{xs * ys * zs, x * ys * zs + xs * y * zs + xs * ys * z, x * y * zs + x * ys * z + xs * y * z,
                         x * y * z}};
}

}  // namespace

ToCurve::ToCurve() : buffer(kBufferBlock) {}

void ToCurve::reset() {
  // The buffer keeps its size: only buffer[0..count] is ever read, and each
  // point there is written before.
  count = 0;
  tolerance = kDefaultTolerance;
}

void ToCurve::start(const Point& p) {
  buffer[0] = p;
  first = p;
  count = 1;
}

void ToCurve::finish() {
  if (count > 1) push(first, true);
}

void ToCurve::deliver(const Curve& c, const char* how) {
  if (curveTrace) *curveTrace << "YIELD: " << how << '\n';
  put(c);
}

void ToCurve::put(const Curve& c) {
  if (recording)
    recorded.push_back(FitMemo::Piece{true, c.p1, c.p2, c.p3});
  else
    yield(c);
}

void ToCurve::put(const Point& p) {
  if (recording)
    recorded.push_back(FitMemo::Piece{false, Point(), Point(), p});
  else
    yield(p);
}

bool FitMemo::find(double fitTolerance, std::uint64_t hash, const Point* key, std::uint32_t count,
                   std::vector<Piece>& out) const {
  const Shard& shard = shards[shardOf(hash)];
  const std::lock_guard<ShortLock> hold(shard.lock);
  if (fitTolerance != shard.tolerance || shard.buckets.empty()) return false;
  const std::uint32_t at = shard.buckets[shard.slotOf(hash, key, count)];
  if (at == kNone) return false;
  const Entry& e = shard.entries[at];
  out.assign(shard.pieces.begin() + e.pieceStart, shard.pieces.begin() + e.pieceStart + e.pieceCount);
  return true;
}

std::size_t FitMemo::Shard::slotOf(std::uint64_t hash, const Point* key, std::uint32_t count) const {
  const std::size_t mask = buckets.size() - 1;
  for (std::size_t at = std::size_t(hash) & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = buckets[at];
    if (slot == kNone) return at;
    const Entry& e = entries[slot];
    if (e.hash == hash && e.keyCount == count &&
        std::memcmp(keys.data() + e.keyStart, key, count * sizeof(Point)) == 0)
      return at;
  }
}

void FitMemo::Shard::clear() {
  keys.clear();
  pieces.clear();
  entries.clear();
  std::fill(buckets.begin(), buckets.end(), kNone);
}

void FitMemo::add(double fitTolerance, std::uint64_t hash, const Point* key, std::uint32_t count,
                  const std::vector<Piece>& fitted) {
  Shard& shard = shards[shardOf(hash)];
  const std::lock_guard<ShortLock> hold(shard.lock);
  if (fitTolerance != shard.tolerance) {
    shard.clear();
    shard.tolerance = fitTolerance;
  }
  if (shard.keys.size() + count > kMaxPoints || shard.pieces.size() + fitted.size() > kMaxPoints) shard.clear();
  // A run longer than the shard holds is not remembered.
  if (count > kMaxPoints || fitted.size() > kMaxPoints)
    return;
  std::vector<std::uint32_t>& buckets = shard.buckets;
  std::vector<Entry>& entries = shard.entries;
  // At most half the buckets taken, so that probes stay short.
  if (2 * (entries.size() + 1) > buckets.size()) {
    buckets.assign(std::max<std::size_t>(2 * buckets.size(), 64), kNone);
    for (std::uint32_t k = 0; k < entries.size(); ++k) {
      const std::size_t mask = buckets.size() - 1;
      std::size_t at = std::size_t(entries[k].hash) & mask;
      while (buckets[at] != kNone) at = (at + 1) & mask;
      buckets[at] = k;
    }
  }
  std::uint32_t& slot = buckets[shard.slotOf(hash, key, count)];
  // Another thread may have fitted the same run meanwhile: one entry is
  // enough, and both fits are equal.
  if (slot != kNone) return;
  slot = std::uint32_t(entries.size());
  entries.push_back(Entry{hash, std::uint32_t(shard.keys.size()), count, std::uint32_t(shard.pieces.size()),
                          std::uint32_t(fitted.size())});
  // One element at a time: runs are a few points and pieces long, where a
  // range insert's general path cost more than the copying.
  for (std::uint32_t i = 0; i < count; ++i) shard.keys.push_back(key[i]);
  for (const Piece& piece : fitted) shard.pieces.push_back(piece);
}

void ToCurve::fitRemembered() {
  const int n = count;
  const Point origin = buffer[0];
  const Point last = buffer[n];
  // The run made relative to its first point in place, buffer[1..n] the
  // key: it is fitted so on a miss, and only a miss keeps a copy of the
  // key (the fit splits runs in the buffer). The bits of the relative
  // points, mixed: equal bits, equal fit.
  buffer[0] = Point();
  Point* const run = buffer.data();
  std::uint64_t hash = std::uint64_t(n) * 0x9E3779B97F4A7C15ull;
  for (int i = 1; i <= n; ++i) {
    const Point q = run[i] - origin;
    run[i] = q;
    hash = (hash ^ std::bit_cast<std::uint64_t>(q.x)) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
    hash = (hash ^ std::bit_cast<std::uint64_t>(q.y)) * 0xC4CEB9FE1A85EC53ull;
  }
  hash ^= hash >> 29;
  hash &= memo->hashMask_;
  if (!memo->find(tolerance, hash, run + 1, std::uint32_t(n), recorded)) {
    key.assign(run + 1, run + n + 1);
    recorded.clear();
    recording = true;
    const bool done = n == 3 ? joinTwo() : leastSquares();
    if (!done) approximate();
    recording = false;
    memo->add(tolerance, hash, key.data(), std::uint32_t(n), recorded);
  }
  const FitMemo::Piece* pieces = recorded.data();
  const std::size_t pieceCount = recorded.size();
  // The run ends exactly on its on-curve point: moved back from relative
  // form, a fractional end could come out a bit beside it.
  Point at = origin;
  for (std::size_t k = 0; k < pieceCount; ++k) {
    const FitMemo::Piece& piece = pieces[k];
    const Point end = k + 1 == pieceCount ? last : piece.p3 + origin;
    if (piece.curve)
      yield(Curve(at, piece.p1 + origin, piece.p2 + origin, end));
    else
      yield(end);
    at = end;
  }
}

void ToCurve::pushPoint(const Point& p, bool onCurve) {
  if (curveTrace) *curveTrace << "GO: " << (onCurve ? 1 : 0) << " -- " << p.x << ", " << p.y << '\n';
  if (static_cast<std::size_t>(count) >= buffer.size()) buffer.resize(buffer.size() + kBufferBlock);

  // A point before any start has no run to join: it starts the contour.
  if (count == 0) {
    ToCurve::start(p);
    return;
  }
  if (!onCurve) {
    buffer[count++] = p;
    return;
  }

  const Point p0 = buffer[0];
  if (count == 1) {
    if (p != p0) {
      if (curveTrace) *curveTrace << "YIELD: 1\n";
      put(p);
    }
  } else if (count == 2) {
    const Point c = buffer[1];
    deliver(raisedQuadratic(p0, c, p), "2");
  } else {
    buffer[count] = p;
    if (memo && !recording) {
      fitRemembered();
    } else {
      const bool done = count == 3 ? joinTwo() : leastSquares();
      if (!done) approximate();
    }
  }
  count = 1;
  buffer[0] = p;
}

bool ToCurve::runFits(const Curve& candidate, double scale) const {
  const Curve c(candidate.p0 * scale, candidate.p1 * scale, candidate.p2 * scale,
                candidate.p3 * scale);
  const int m = count - 1;
  for (int i = 1; i <= m; ++i) {
    const Point q0 = i == 1 ? c.p0 : (buffer[i - 1] + buffer[i]) / 2.0;
    const Point q2 = i == m ? c.p3 : (buffer[i] + buffer[i + 1]) / 2.0;
    if (!quadraticFits(c, double(i - 1) / m, double(i) / m, q0, buffer[i], q2, tolerance))
      return false;
  }
  return true;
}

const TangentRoom::Weights* TangentRoom::weightsOf(int m) {
  const bool cache = m <= kCachedLength;
  if (cache && starts.size() > std::size_t(m) && starts[std::size_t(m)] != 0) return cached.data() + starts[std::size_t(m)];
  std::vector<Weights>& out = cache ? cached : scratch;
  if (!cache) out.clear();
  // Entry 0 of the cache stays unused, so that 0 marks a length not made.
  if (cache && out.empty()) out.push_back(Weights{});
  const std::size_t start = out.size();
  auto add = [&out](const BlossomWeights& at) { out.push_back(Weights{at.w[2] + at.w[3], at.w[1], at.w[2]}); };
  // 3/4 of a control and 1/4 of its end, as quadraticFits weighs them.
  auto addControl = [&add](const BlossomWeights& control, const BlossomWeights& end) {
    BlossomWeights w;
    for (int k = 0; k < 4; ++k) w.w[k] = 0.75 * control.w[k] + 0.25 * end.w[k];
    add(w);
  };
  BlossomWeights atStart = blossomWeights(0.0, 0.0, 0.0);
  for (int i = 1; i <= m; ++i) {
    const double t1 = double(i - 1) / m;
    const double t2 = double(i) / m;
    const BlossomWeights atEnd = blossomWeights(t2, t2, t2);
    if (i > 1) add(atStart);
    addControl(blossomWeights(t1, t1, t2), atStart);
    addControl(blossomWeights(t1, t2, t2), atEnd);
    atStart = atEnd;
  }
  if (cache) {
    if (starts.size() <= std::size_t(m)) starts.resize(std::size_t(m) + 1, 0);
    starts[std::size_t(m)] = std::uint32_t(start);
  }
  return out.data() + start;
}

// Why a run it names cannot pass. Every cubic the accurate fit gives a run
// whose end tangents are both non-zero has P1 - P0 along t0 and P2 - P3
// along t3 (each offset is a multiple of its tangent, zero included), up
// to the rounding of that product and of the scale by 1/6. Each check of
// runFits (the cubic's point at each implied on-curve point, and each
// quadratic part's weighted inner controls) measures a difference that is
// affine in (a, b). If for some weights the least weighted sum of squared
// differences over all (a, b) exceeds the tolerance times the sum of the
// weights, every (a, b) fails some check. A cubic that passes has the first
// and last parts' inner control checks bounding a and b, so the rounding of
// the fit and of runFits stays far below the slack added here to the
// allowed distance; the second slack covers this sum's own rounding, with
// the 2x2 system kept well-conditioned. Weights start equal, then each is
// scaled by its squared difference at the last least-squares point, which
// moves them toward the checks that fail most.
bool tangentFitFails(const Point* run, int n, double tolerance, TangentRoom& room) {
  const int m = n - 1;
  if (m < 2) return false;
  const Point p0 = run[0];
  const Point t0 = run[1] - p0;
  const Point t3 = run[m] - run[n];
  const double t0sq = dot(t0, t0);
  const double t3sq = dot(t3, t3);
  // Zero tangents leave the fit's controls free.
  if (!(t0sq > 0.0) || !(t3sq > 0.0) || !(tolerance >= 0.0)) return false;
  // Differences relative to P0, which only shifts every difference alike.
  auto rel = [run, p0](int i) { return run[i] - p0; };
  double extent = std::max(std::fabs(p0.x), std::fabs(p0.y));
  for (int i = 1; i <= n; ++i) {
    const Point q = rel(i);
    extent = std::max({extent, std::fabs(q.x), std::fabs(q.y)});
  }
  const double radius = std::sqrt(tolerance);
  const double reach = 1.0 + 2.0 * extent + m * (std::sqrt(t0sq) + std::sqrt(t3sq) + 3.0 * radius);
  const double allowed = radius + 1e-7 * reach;
  const double allowedSq = allowed * allowed;

  // Every check's difference, each implied on-curve point's once (the part
  // before it checks its end there, the part after its start), with the
  // first round's sums (all weights 1) taken on the way.
  const Point p3 = rel(n);
  room.checks.resize(std::size_t(3 * m - 1));
  TangentCheck* check = room.checks.data();
  const TangentRoom::Weights* w = room.weightsOf(m);
  double weights = 0.0, gg = 0.0, ga = 0.0, gb = 0.0, uu = 0.0, uv = 0.0, vv = 0.0;
  // A check's terms in the sums under weight l (a weight of 1 adds them
  // exactly as they stand).
  auto sum = [&](const TangentCheck& c, double l) {
    weights += l;
    gg += l * dot(c.g, c.g);
    ga += l * c.u * dot(c.g, t0);
    gb += l * c.v * dot(c.g, t3);
    uu += l * c.u * c.u;
    uv += l * c.u * c.v;
    vv += l * c.v * c.v;
  };
  auto add = [&](const Point& target) {
    *check = TangentCheck{w->end * p3 - target, w->u, w->v, 1.0};
    ++w;
    sum(*check++, 1.0);
  };
  for (int i = 1; i <= m; ++i) {
    const Point q0 = i == 1 ? Point() : (rel(i - 1) + rel(i)) / 2.0;
    const Point q2 = i == m ? p3 : (rel(i) + rel(i + 1)) / 2.0;
    if (i > 1) add(q0);
    add(0.5 * q0 + 0.5 * rel(i));
    add(0.5 * q2 + 0.5 * rel(i));
  }

  const double t03 = dot(t0, t3);
  for (int round = 0;;) {
    const double h11 = uu * t0sq;
    const double h22 = vv * t3sq;
    const double h12 = uv * t03;
    const double det = h11 * h22 - h12 * h12;
    if (!(det >= 1e-6 * h11 * h22) || !(det > 0.0)) return false;
    const double least = gg - (ga * ga * h22 - 2.0 * ga * gb * h12 + gb * gb * h11) / det;
    const double bound = allowedSq * weights + 1e-6 * gg;
    if (least > bound) return true;
    if (++round == kProofRounds || (round >= kSureRounds && !(least > kHopeful * bound))) return false;
    // The next round's weights and sums in one pass.
    const double a = (gb * h12 - ga * h22) / det;
    const double b = (ga * h12 - gb * h11) / det;
    weights = gg = ga = gb = uu = uv = vv = 0.0;
    for (TangentCheck& c : room.checks) {
      const Point d = c.g + (a * c.u) * t0 + (b * c.v) * t3;
      c.weight *= dot(d, d);
      sum(c, c.weight);
    }
  }
}

// Two off-curve points: the cubic whose controls continue the run's end
// tangents, tested against both quadratic halves.
bool ToCurve::joinTwo() {
  const Point p0 = buffer[0];
  const Point c1 = buffer[1];
  const Point c2 = buffer[2];
  const Point p3 = buffer[3];
  const Curve c(p0, p0 + (4.0 / 3.0) * (c1 - p0), p3 + (4.0 / 3.0) * (c2 - p3), p3);
  const Point mid = (c1 + c2) / 2.0;
  if (!halvesFit(c, c1, mid, c2, tolerance)) return false;
  deliver(c, "TWO");
  return true;
}

// Three or more off-curve points: least squares over the run's equal
// parameter spans, first along the end tangents, then unconstrained.
bool ToCurve::leastSquares() {
  const int n = count;
  const int m = n - 1;
  const Point p0 = buffer[0];
  const Point p3 = buffer[n];
  // Squared in doubles: a run of more than 46340 points would overflow int.
  const double mm = static_cast<double>(m) * m;

  const double a = 10.0 * mm * mm - 25.0 * mm + 10.0;
  const double b = 4.0 * mm * mm + 4.0 * mm - 10.0;
  const double c3 = 3.0 * (3.0 * mm * mm + 3.0 * mm + 10.0);
  const double b3 = 3.0 * b;
  const double k = 210.0 * mm / (mm - 1.0);

  Point s1, s2;
  for (int i = 1; i <= m; ++i) {
    const double w = double(i - 1) * (i - 1) * (m - i + 1) + double(i) * i * (m - i);
    s1 += w * buffer[i];
    s2 += w * buffer[m + 1 - i];
  }
  const Point t0 = buffer[1] - p0;
  const Point t3 = buffer[m] - p3;
  const Point r1 = k * s1 - (a * p3 + b * p0);
  const Point r2 = k * s2 - (b * p3 + a * p0);

  const double a11 = b3 * dot(t0, t0);
  const double a22 = b3 * dot(t3, t3);
  const double a12 = c3 * dot(t0, t3);
  const double det = a11 * a22 - a12 * a12;
  if (std::fabs(det) >= 0.01) {
    const double r0 = dot(t0, r2) - dot(t0, p0) * b3 - dot(t0, p3) * c3;
    const double r3 = dot(t3, r1) - dot(t3, p0) * c3 - dot(t3, p3) * b3;
    const double alpha = (a22 * r0 - a12 * r3) / det;
    const double beta = (a11 * r3 - a12 * r0) / det;
    const Curve c(p0, p0 + alpha * t0, p3 + beta * t3, p3);
    if (runFits(c, 1.0)) {
      deliver(c, "EQDIST");
      return true;
    }
  }
  const double d = b3 * b3 - c3 * c3;
  const Curve c(p0, (b3 * r2 - c3 * r1) / d, (b3 * r1 - c3 * r2) / d, p3);
  if (runFits(c, 1.0)) {
    deliver(c, "EQDIST 2");
    return true;
  }
  return false;
}

// The fallback for runs of two or more off-curve points: an accurate fit of
// the whole run, else the run split at its middle and converted half by half.
void ToCurve::approximate() {
  const int n = count;
  const int m = n - 1;
  const Point p0 = buffer[0];
  const Point p3 = buffer[n];

  // Most runs that reach here are split: the fit is skipped where it is
  // proved to fail, which is most of those.
  if (!skipHopelessFits || !tangentFitFails(buffer.data(), n, tolerance, tangentRoom)) {
    // The approximator works on the run scaled by 6, which makes every raised
    // quadratic piece's control points plain sums of the run's points.
    approx.start(6.0 * p0);
    for (int i = 1; i <= m; ++i) {
      const Point c = buffer[i];
      const Point prev = i == 1 ? 2.0 * p0 - buffer[1] : buffer[i - 1];
      const Point next = i == m ? 2.0 * p3 - buffer[m] : buffer[i + 1];
      approx.addCurve(Curve(3.0 * (prev + c), prev + 5.0 * c, 5.0 * c + next, 3.0 * (c + next)));
    }
    Curve r;
    approx.fit(r, buffer[1] - p0, buffer[m] - p3, kFitRounds, 6.0 * kFitSettle);
    if (runFits(r, 1.0 / 6.0)) {
      if (curveTrace) *curveTrace << "YIELD: APPROX " << p3.x << ", " << p3.y << '\n';
      put(Curve(p0, p0 + (r.p1 - r.p0) / 6.0, p3 + (r.p2 - r.p3) / 6.0, p3));
      return;
    }
  }

  // Two off-curve points part into their two quadratics, handed out as the
  // split below would push them (traced, the split pushes them itself).
  if (n == 3 && !curveTrace) {
    const Point c1 = buffer[1];
    const Point c2 = buffer[2];
    const Point mid = (c1 + c2) / 2.0;
    put(raisedQuadratic(p0, c1, mid));
    put(raisedQuadratic(mid, c2, p3));
    count = 1;
    buffer[0] = p3;
    return;
  }

  // Split at the middle: each half is shorter, and a run of two off-curve
  // points always ends as two exact cubics, so this recursion ends. The run
  // waits in splitRuns, read by index (a nested split may move it) and
  // handed to push as a copy.
  const std::size_t base = splitRuns.size();
  splitRuns.insert(splitRuns.end(), buffer.begin(), buffer.begin() + n + 1);
  auto run = [this, base](int i) { return splitRuns[base + std::size_t(i)]; };
  const int j = (n + 1) / 2;
  const Point mid = (run(j - 1) + run(j)) / 2.0;
  count = 1;
  for (int i = 1; i < j; ++i) push(run(i), false);
  push(mid, true);
  for (int i = j; i < n; ++i) push(run(i), false);
  push(run(n), true);
  splitRuns.resize(base);
}

}  // namespace ku
