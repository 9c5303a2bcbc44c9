// The tracer's boundary half and its entry: the scan for boundary starts,
// the lattice walk around each boundary, its reduction to a polygon, and
// the contours the fitted points become.
#include "outline/tracer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <string>
#include <utility>

#include "model/bitmap.h"
#include "model/contour.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "outline/traceimpl.h"

namespace tracer {

namespace {

// Component values as the model's getPixel gives them, looked up.
struct UnitTable {
  double v[256];
  UnitTable() {
    for (int i = 0; i < 256; ++i) v[i] = i / 255.0;
  }
};
const UnitTable& units() {
  static const UnitTable table;
  return table;
}

bool darkEnough(const double* u, const std::uint8_t* p) { return 0.3 * u[p[0]] + 0.59 * u[p[1]] + 0.11 * u[p[2]] <= 0.7; }

// The ink test over the raw rows, with the bounds getPixel applies: pixels
// outside the bitmap or past its data are background.
class InkReader {
public:
  explicit InkReader(const ku::Bitmap& b)
      : data_(b.data()), size_(b.isEmpty() ? 0 : b.byteSize()), rowBytes_(b.rowBytes()), bpp_(b.bitsPerPixel()),
        width_(b.width()), height_(b.height()), u_(units().v) {}

  bool operator()(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !data_) return false;
    const std::int64_t row = static_cast<std::int64_t>(y) * rowBytes_;
    switch (bpp_) {
      case 1: {
        const std::int64_t off = row + x / 8;
        return off + 1 <= size_ && (data_[off] >> (7 - x % 8)) & 1;
      }
      case 8: {
        const std::int64_t off = row + x;
        return off + 1 <= size_ && u_[data_[off]] >= 0.5;
      }
      case 24: {
        const std::int64_t off = row + std::int64_t(x) * 3;
        return off + 3 <= size_ && darkEnough(u_, data_ + off);
      }
      case 32: {
        const std::int64_t off = row + std::int64_t(x) * 4;
        return off + 4 <= size_ && u_[data_[off + 3]] >= 0.5 && darkEnough(u_, data_ + off);
      }
      default:
        return false;
    }
  }

  // Whether the eight pixels of a 1-bit row from x (a multiple of eight)
  // on lie inside the bitmap and all have the given ink.
  bool eightAlike(std::int32_t x, std::int32_t y, bool ink) const {
    if (bpp_ != 1 || x % 8 != 0 || x < 0 || y < 0 || x + 8 > width_ || y >= height_ || !data_) return false;
    const std::int64_t off = static_cast<std::int64_t>(y) * rowBytes_ + x / 8;
    return off + 1 <= size_ && data_[off] == (ink ? 0xFF : 0x00);
  }

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }

private:
  const std::uint8_t* data_;
  std::int64_t size_;
  std::int64_t rowBytes_;
  std::int32_t bpp_;
  std::int32_t width_;
  std::int32_t height_;
  const double* u_;
};

struct TracePoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool ink = false;
};

enum class Walk { kDone, kBoundary, kTooLong, kTooDetailed };

// Finds the boundaries of one image one after another and walks each of
// them. The marks (one bit per pixel) and the scan cursor carry over from
// boundary to boundary, so that every boundary is walked once.
class BoundaryWalker {
public:
  BoundaryWalker(const ku::Bitmap& bitmap, std::int32_t step)
      : ink_(bitmap), step_(step), marksRow_((static_cast<std::int64_t>(std::max(ink_.width(), 0)) + 7) / 8) {
    if (ink_.width() > 0 && ink_.height() > 0) marks_.assign(static_cast<std::size_t>(marksRow_ * ink_.height()), 0);
  }

  // The next boundary's polygon, consecutive repeats removed cyclically.
  Walk next(Boundary& boundary) {
    boundary.vertices.clear();
    std::int32_t x = 0, y = 0;
    if (marks_.empty() || !findNextContour(x, y)) return Walk::kDone;
    if (!traceBoundary(x, y)) return Walk::kTooLong;
    if (!polygon()) return Walk::kTooDetailed;
    boundary.hole = !points_.empty() && !points_.front().ink;
    boundary.count = count_;
    preparePoints(boundary.vertices);
    return Walk::kBoundary;
  }

private:
  bool marked(std::int32_t x, std::int32_t y) const {
    return (marks_[static_cast<std::size_t>(y * marksRow_ + x / 8)] >> (7 - x % 8)) & 1;
  }
  void mark(const TracePoint& p) {
    if (p.x < 0 || p.y < 0 || p.x >= ink_.width() || p.y >= ink_.height()) return;
    marks_[static_cast<std::size_t>(p.y * marksRow_ + p.x / 8)] |= static_cast<std::uint8_t>(0x80 >> (p.x % 8));
  }
  TracePoint classified(std::int32_t x, std::int32_t y) const { return TracePoint{x, y, ink_(x, y)}; }

  void advance() {
    scanX_ += step_;
    if (scanX_ >= ink_.width()) {
      scanX_ = 0;
      scanY_ += step_;
      inside_ = false;
    }
  }

  // Row-major scan that resumes where the last call stopped: a start is the
  // first pixel of an ink run (an outer boundary) or the first background
  // pixel after one (a hole), unless an earlier walk visited it.
  bool findNextContour(std::int32_t& x, std::int32_t& y) {
    while (scanY_ < ink_.height()) {
      // Eight pixels that keep the scan's state (background outside a run,
      // ink inside one) are passed over in one go.
      if (step_ == 1 && ink_.eightAlike(scanX_, scanY_, inside_)) {
        scanX_ += 7;
        advance();
        continue;
      }
      const bool background = !ink_(scanX_, scanY_);
      if (inside_ != background) {
        advance();
        continue;
      }
      inside_ = !inside_;
      if (marked(scanX_, scanY_)) {
        advance();
        continue;
      }
      x = scanX_;
      y = scanY_;
      return true;
    }
    return false;
  }

  // Walks the boundary from its start with a triangle of lattice points
  // that always holds both inks, reflecting one vertex per move, until the
  // triangle is back where it began.
  bool traceBoundary(std::int32_t x, std::int32_t y) {
    points_.clear();
    TracePoint third = classified(x, y);
    TracePoint second = classified(x - step_, y);
    TracePoint newest = classified(x, y + step_);
    for (const TracePoint& p : {third, second, newest}) {
      points_.push_back(p);
      mark(p);
    }
    const std::int64_t sumX = std::int64_t(third.x) + second.x + newest.x;
    const std::int64_t sumY = std::int64_t(third.y) + second.y + newest.y;
    const bool startInk = third.ink;
    count_ = 0;
    for (;;) {
      TracePoint made;
      if (second.ink == newest.ink) {
        made.x = third.x - second.x + newest.x;
        made.y = third.y - second.y + newest.y;
        second = newest;
      } else {
        made.x = second.x - third.x + newest.x;
        made.y = second.y - third.y + newest.y;
        third = newest;
      }
      newest = classified(made.x, made.y);
      if (newest.ink == startInk) ++count_;
      points_.push_back(newest);
      mark(newest);
      if (std::int64_t(third.x) + second.x + newest.x == sumX && std::int64_t(third.y) + second.y + newest.y == sumY)
        break;
      if (points_.size() > kTraceWalkBudget) return false;
    }
    points_.pop_back();
    return true;
  }

  // Reduces the walked points to the polygon's vertices, in place; false
  // past the work budget.
  bool polygon() {
    if (points_.empty()) return true;
    const bool inkI = points_.front().ink;
    if (count_ <= 3) {
      // One to three pixels: their distinct points of the boundary's ink.
      std::size_t kept = 1;
      for (std::size_t k = 1; k < points_.size(); ++k) {
        const TracePoint& p = points_[k];
        if (p.ink != inkI) continue;
        bool seen = false;
        for (std::size_t j = 0; j < kept && !seen; ++j) seen = points_[j].x == p.x && points_[j].y == p.y;
        if (!seen) points_[kept++] = p;
      }
      points_.resize(kept);
      if (count_ == 3 && kept >= 3) {
        const TracePoint a = points_[0], b = points_[1], c = points_[2];
        if (std::int64_t(c.x - a.x) * (b.y - a.y) - std::int64_t(b.x - a.x) * (c.y - a.y) < 0) {
          points_.erase(points_.begin() + 1);
          points_.push_back(b);
        }
      }
      return true;
    }
    // Longer boundaries: from each vertex v, the farthest point still
    // visible inside the wedge between the two inks becomes the next
    // vertex; the points in between go. The list after v is always the
    // walked points after v's position, so the kept vertices are collected
    // in front and the rest is read in place.
    const std::int64_t n = static_cast<std::int64_t>(points_.size());
    findStraightRuns(inkI);
    std::vector<std::int64_t>& kept = keptScratch_;
    kept.clear();
    kept.push_back(0);
    std::int64_t v = 0;
    auto turn = [&](std::int64_t a, std::int64_t c) {
      const TracePoint &pv = points_[v], &pa = points_[a], &pc = points_[c];
      return std::int64_t(pa.y - pv.y) * (pc.x - pv.x) - std::int64_t(pa.x - pv.x) * (pc.y - pv.y);
    };
    // The turn is affine in its second point, so over a straight run its
    // least and greatest values lie at the run's two ends: whether every
    // point of a run's rest passes a test is known from those ends alone.
    // That lets the searches below skip a straight side in one step instead
    // of rereading it from every vertex on it.
    auto allAtLeast = [&](std::int64_t a, std::int32_t lo, std::int32_t hi) {
      return lo < 0 || (turn(a, lo) >= 0 && turn(a, hi) >= 0);
    };
    auto allBelow = [&](std::int64_t a, std::int32_t lo, std::int32_t hi) {
      return lo < 0 || (turn(a, lo) < 0 && turn(a, hi) < 0);
    };
    while (v + 1 < n) {
      std::int64_t p1 = v + 1;
      if (points_[p1].ink == inkI)
        while (p1 + 1 < n && points_[p1].ink == inkI) ++p1;
      while (p1 + 1 < n && points_[p1 + 1].ink != inkI) ++p1;
      std::int64_t p2 = v + 1;
      while (points_[p2].ink != inkI) p2 = p2 + 1 < n ? p2 + 1 : 0;
      std::int64_t c = -1;
      for (std::int64_t k = v + 1; k < n; ++work_) {
        const Run& r = runs_[static_cast<std::size_t>(k)];
        if (r.end - k >= kRunSkip) {
          // No point of the rest can lie inside the wedge.
          const bool outside = (allAtLeast(p2, r.loInk, r.hiInk) || allBelow(p1, r.loInk, r.hiInk)) &&
                               (allAtLeast(p2, r.loOther, r.hiOther) || allBelow(p1, r.loOther, r.hiOther));
          if (outside) {
            k = r.end + 1;
            continue;
          }
        }
        if (turn(p2, k) < 0 && turn(p1, k) >= 0) {
          c = k;
          break;
        }
        ++k;
      }
      if (c < 0) break;
      std::int64_t chosen = -1;
      for (std::int64_t k = c;; ++work_) {
        const Run& r = runs_[static_cast<std::size_t>(k)];
        if (k != 0 && r.end - k >= kRunSkip && allAtLeast(p2, r.loInk, r.hiInk)) {
          // Its points of ink I neither narrow the wedge nor close it.
          bool skip = allBelow(p1, r.loOther, r.hiOther);  // nor do the others
          if (!skip && allBelow(p2, r.loOther, r.hiOther) && turn(p2, p1) < 0) {
            // The others cannot close it either; each one that turns at
            // least as far as p1 becomes p1. On a line that misses v the
            // turn runs one way along it, so p1 ends at whichever end of
            // the line turns farther (its last visit), if that beats p1.
            const std::int32_t lo = r.loOther, hi = r.hiOther;
            const TracePoint &a = points_[std::size_t(lo)], &b = points_[std::size_t(hi)];
            if ((a.x == b.x && a.y == b.y) || turn(lo, hi) != 0) {
              const std::int64_t far = turn(lo, hi) >= 0 ? hi : lo;
              if (turn(p1, far) >= 0) p1 = far;
              skip = true;
            }
          }
          if (skip) {
            k = r.end + 1 < n ? r.end + 1 : 0;
            continue;
          }
        }
        if (points_[k].ink != inkI) {
          if (turn(p1, k) >= 0) {
            if (turn(p2, k) >= 0) {
              chosen = p2;
              break;
            }
            p1 = k;
          }
        } else if (turn(p2, k) < 0) {
          if (turn(p1, k) < 0) {
            chosen = p1;
            break;
          }
          p2 = k;
        }
        // The list's first point is examined last.
        if (k == 0) break;
        k = k + 1 < n ? k + 1 : 0;
      }
      if (work_ > kTraceWorkBudget) return false;
      // No vertex, or one that does not follow v: nothing after v stays.
      if (chosen <= v) break;
      kept.push_back(chosen);
      v = chosen;
    }
    for (std::size_t k = 0; k < kept.size(); ++k) points_[k] = points_[static_cast<std::size_t>(kept[k])];
    points_.resize(kept.size());
    return true;
  }

  // Splits the walked points into maximal runs in which the points of each
  // ink lie on one straight line, and notes for every point the ends (by
  // position along those lines) of the rest of its run.
  void findStraightRuns(bool inkI) {
    const std::size_t n = points_.size();
    // Every entry is written below.
    runs_.resize(n);
    struct Line {
      std::int64_t first = -1;
      std::int64_t dx = 0, dy = 0;
      bool takes(const std::vector<TracePoint>& pts, std::size_t k) const {
        if (first < 0 || (dx == 0 && dy == 0)) return true;
        const TracePoint &a = pts[std::size_t(first)], &p = pts[k];
        return dx * (p.y - a.y) - dy * (p.x - a.x) == 0;
      }
      void add(const std::vector<TracePoint>& pts, std::size_t k) {
        if (first < 0) {
          first = std::int64_t(k);
        } else if (dx == 0 && dy == 0) {
          dx = pts[k].x - pts[std::size_t(first)].x;
          dy = pts[k].y - pts[std::size_t(first)].y;
        }
      }
    };
    auto before = [&](std::int32_t a, std::size_t b) {
      const TracePoint &p = points_[std::size_t(a)], &q = points_[b];
      return p.x < q.x || (p.x == q.x && p.y < q.y);
    };
    std::size_t start = 0;
    while (start < n) {
      Line ink, other;
      std::size_t end = start;
      for (; end < n; ++end) {
        Line& line = points_[end].ink == inkI ? ink : other;
        if (!line.takes(points_, end)) break;
        line.add(points_, end);
      }
      // Back through the run: the lowest and highest point of each ink
      // from every point on.
      std::int32_t loI = -1, hiI = -1, loO = -1, hiO = -1;
      for (std::size_t k = end; k-- > start;) {
        std::int32_t& lo = points_[k].ink == inkI ? loI : loO;
        std::int32_t& hi = points_[k].ink == inkI ? hiI : hiO;
        if (lo < 0 || before(std::int32_t(k), std::size_t(lo))) lo = std::int32_t(k);
        if (hi < 0 || before(hi, k)) hi = std::int32_t(k);
        runs_[k] = Run{std::int64_t(end - 1), loI, hiI, loO, hiO};
      }
      start = end;
    }
  }

  // The polygon with consecutive repeats removed, cyclically; it starts
  // after the first point's run of repeats.
  void preparePoints(std::vector<Boundary::Vertex>& out) {
    const std::size_t n = points_.size();
    if (n == 0) return;
    auto same = [&](std::size_t a, std::size_t b) {
      return points_[a].x == points_[b].x && points_[a].y == points_[b].y;
    };
    std::size_t at = 0, skipped = 0;
    while (skipped + 1 < n && same(at, (at + 1) % n)) {
      at = (at + 1) % n;
      ++skipped;
    }
    if (skipped + 1 == n) {
      out.push_back({points_[0].x, points_[0].y, points_[0].ink});
    } else {
      std::size_t k = (at + 1) % n;
      for (std::size_t visited = 0; visited < n - skipped; ++visited, k = (k + 1) % n) {
        if (!same(k, (k + n - 1) % n)) out.push_back({points_[k].x, points_[k].y, points_[k].ink});
      }
    }
    points_.clear();
  }

  InkReader ink_;
  std::int32_t step_;
  std::int64_t marksRow_;
  std::vector<std::uint8_t> marks_;
  std::int32_t scanX_ = 0;
  std::int32_t scanY_ = 0;
  bool inside_ = false;
  std::int32_t count_ = 0;
  std::int64_t work_ = 0;
  std::vector<TracePoint> points_;
  std::vector<std::int64_t> keptScratch_;
  // Per walked point: where its straight run ends, and the extreme points
  // of each ink in the rest of it (-1 for none).
  struct Run {
    std::int64_t end = 0;
    std::int32_t loInk = -1, hiInk = -1, loOther = -1, hiOther = -1;
  };
  std::vector<Run> runs_;
  // Runs shorter than this are read point by point.
  static constexpr std::int64_t kRunSkip = 4;
};

std::string pictureSize(const ku::Bitmap& bitmap) {
  return std::to_string(bitmap.width()) + " x " + std::to_string(bitmap.height());
}

bool stepAccepted(std::int32_t step) {
  if (step >= 1) return true;
  logLine("Tracing: a step of " + std::to_string(step) + " pixels is refused (at least 1)");
  return false;
}

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

bool isInk(const ku::Bitmap& bitmap, std::int32_t x, std::int32_t y) {
  const ku::Color c = bitmap.getPixel(x, y);
  return c.alpha >= 0.5 && 0.3 * c.red + 0.59 * c.green + 0.11 * c.blue <= 0.7;
}

bool traceBoundaries(const ku::Bitmap& bitmap, std::int32_t step, std::vector<Boundary>& boundaries) {
  boundaries.clear();
  if (!stepAccepted(step)) return false;
  BoundaryWalker walker(bitmap, step);
  Boundary boundary;
  for (;;) {
    const Walk walk = walker.next(boundary);
    if (walk == Walk::kDone) return true;
    if (walk != Walk::kBoundary) return false;
    boundaries.push_back(boundary);
  }
}

namespace detail {

FitSettings fitSettings(const TraceOptions& options) {
  FitSettings s;
  s.tolerance = options.tolerance;
  s.sinCorner = std::sin(options.cornerAngle * std::numbers::pi / 180.0);
  s.curveMode = options.curveMode == 2 || options.curveMode == 3 ? options.curveMode : 0;
  s.cornerCos = s.curveMode ? 0.1 : 2.0;
  s.extremes = options.extremes;
  s.stepLength = options.step;
  return s;
}

}  // namespace detail

bool traceBitmap(const TraceOptions& options, ku::Shape& shape, const ku::Bitmap& bitmap) {
  if (!stepAccepted(options.step)) return false;
  try {
    const detail::FitSettings settings = detail::fitSettings(options);
    const ku::Node::Kind controlKind = options.curveMode == 3 ? ku::Node::Cubic : ku::Node::Off;
    BoundaryWalker walker(bitmap, options.step);
    Boundary boundary;
    std::vector<detail::OutPoint> points;
    std::vector<ku::Contour> made;
    std::size_t nodes = 0;
    for (;;) {
      const Walk walk = walker.next(boundary);
      if (walk == Walk::kDone) break;
      if (walk == Walk::kTooLong) {
        logLine("Tracing a " + pictureSize(bitmap) + " picture: a boundary longer than " +
                std::to_string(kTraceWalkBudget) + " lattice points; the picture is not traced");
        return false;
      }
      if (walk == Walk::kTooDetailed) {
        logLine("Tracing a " + pictureSize(bitmap) + " picture: too detailed (long diagonal runs); the picture is not traced");
        return false;
      }
      points.clear();
      detail::fitBoundary(settings, boundary.vertices, boundary.hole, points);
      if (points.empty()) continue;
      ku::Contour contour;
      contour.nodes.reserve(points.size());
      for (const detail::OutPoint& p : points) {
        // The fitter never gives a non-finite point; a glyph must never get one.
        if (!finite(p.x, p.y)) continue;
        const ku::Node::Kind kind = contour.nodes.empty() ? ku::Node::Move
                                    : p.control            ? controlKind
                                                           : ku::Node::Line;
        contour.nodes.emplace_back(kind, p.x, p.y);
      }
      nodes += contour.nodes.size();
      if (nodes > kTraceNodeBudget) {
        logLine("Tracing a " + pictureSize(bitmap) + " picture: more than " + std::to_string(kTraceNodeBudget) +
                " nodes; the picture is not traced");
        return false;
      }
      made.push_back(std::move(contour));
    }
    shape.contours.reserve(shape.contours.size() + made.size());
    for (ku::Contour& c : made) shape.contours.push_back(std::move(c));
    shape.detectSmooth();
    shape.detectExtremes();
    return true;
  } catch (const std::bad_alloc&) {
    logLine("Tracing a " + pictureSize(bitmap) + " picture: out of memory; the picture is not traced");
    return false;
  }
}

bool tracePicture(const TraceOptions& options, ku::Shape& outline, const ku::Shape& pictureShape) {
  if (pictureShape.coverage == ku::Shape::Coverage::kDarkInk)
    return traceBitmap(options, outline, pictureShape.picture);
  return traceBitmap(options, outline, coverageInk(pictureShape.picture, pictureShape.coverage));
}

namespace {

bool covered(const ku::Bitmap& picture, ku::Shape::Coverage coverage, std::int32_t x, std::int32_t y) {
  using Coverage = ku::Shape::Coverage;
  if (coverage == Coverage::kDarkInk) return isInk(picture, x, y);
  const ku::Color c = picture.getPixel(x, y);
  const double value = coverage == Coverage::kAlpha ? c.alpha
                       : coverage == Coverage::kRed ? c.red
                       : coverage == Coverage::kGreen ? c.green
                                                      : c.blue;
  return value >= 0.5;
}

}  // namespace

bool hasInk(const ku::Shape& pictureShape) {
  const ku::Bitmap& picture = pictureShape.picture;
  for (std::int32_t y = 0; y < picture.height(); ++y)
    for (std::int32_t x = 0; x < picture.width(); ++x)
      if (covered(picture, pictureShape.coverage, x, y)) return true;
  return false;
}

ku::Bitmap coverageInk(const ku::Bitmap& picture, ku::Shape::Coverage coverage) {
  ku::Bitmap ink;
  ink.create(picture.width(), picture.height(), 8);
  if (ink.isEmpty()) return ink;
  for (std::int32_t y = 0; y < picture.height(); ++y) {
    std::uint8_t* row = ink.data() + static_cast<std::int64_t>(y) * ink.rowBytes();
    for (std::int32_t x = 0; x < picture.width(); ++x) row[x] = covered(picture, coverage, x, y) ? 0xFF : 0x00;
  }
  return ink;
}

}  // namespace tracer
