#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The path boolean engine: outlines of cubic segments, their crossings and
// the boolean operations on them (overlap removal, intersection, union).
//
// All state of an operation lives in one Engine: its arena (every path,
// contour and segment the operation makes), its result code and its work
// budgets. Engines are independent, so glyphs can be resolved side by side
// on several threads, each with an engine of its own. Paths live as long as
// the engine that made them.
namespace outline {

// The engine tolerance in coordinate units; every tolerance derives from it
// and crossing points are rounded to its grid.
inline constexpr double kEps = 0.001;

struct Pt {
  double x = 0;
  double y = 0;
  bool operator==(const Pt&) const = default;
};

// A cubic Bezier segment. Line form: both controls on the end point; chord
// form: each control on its own end point.
struct Bez {
  Pt p0, c1, c2, p3;
};

struct Box {
  double x0 = 1e100, y0 = 1e100, x1 = -1e100, y1 = -1e100;
  void add(const Pt& p) {
    if (p.x < x0) x0 = p.x;
    if (p.y < y0) y0 = p.y;
    if (p.x > x1) x1 = p.x;
    if (p.y > y1) y1 = p.y;
  }
  // Closed intervals on both axes.
  bool overlaps(const Box& b) const { return x0 <= b.x1 && b.x0 <= x1 && y0 <= b.y1 && b.y0 <= y1; }
  bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Result codes of an operation (Engine::status).
enum PathStatus : int {
  kPathOk = 0,
  kPathBadPath = 8200,        // a path that is not valid, or drawing without a contour
  kPathBadCoordinate = 8201,  // a non-finite coordinate or one beyond kMaxCoordinate
  kPathTraceTooLong = 8202,   // tracing an outline ran longer than its segments
  kPathWorkBudget = 8204,     // the operation's segment-pair tests ran out
  kPathCheckFailed = 8205,    // the merged outline did not fill what its input fills
  kPathNoMemory = -108,       // the arena reached its limit
};

struct ApuSegment {
  ApuSegment* next = nullptr;
  Pt c1, c2, p;  // the first segment of a contour holds its start in all three
};

struct ApuContour {
  ApuContour* next = nullptr;
  Box box;
  std::int64_t count = 0;  // segments, the start segment included
  ApuSegment* first = nullptr;
  ApuSegment* last = nullptr;
  std::int64_t region = 0;
};

struct ApuPath {
  Box box;
  std::int64_t count = 0;
  ApuContour* first = nullptr;  // the most recently started contour first
  std::uint64_t marker = 0;
  std::uint8_t fillRule = 1;  // 1 non-zero, anything else even-odd
  std::uint8_t simplified = 0;
};

inline constexpr std::uint64_t kPathMarker = 0xf00dcafe;

// Bump allocation in blocks, released together when the engine ends.
class Arena {
public:
  explicit Arena(std::size_t limit) : limit_(limit) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  // Null when the arena would pass its limit.
  void* allocate(std::size_t bytes);
  std::size_t used() const { return total_; }
  std::size_t limit() const { return limit_; }
  void setLimit(std::size_t limit) { limit_ = limit; }

private:
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::size_t blockSize_ = 0;
  std::size_t blockUsed_ = 0;
  std::size_t total_ = 0;
  std::size_t limit_;
};

// The state of one operation.
class Engine {
public:
  // The arena limit; arenaLimitFor gives the one scaled to an input.
  explicit Engine(std::size_t arenaLimit);
  Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static std::size_t arenaLimitFor(std::size_t segments);

  int status() const { return status_; }
  bool failed() const { return status_ != kPathOk; }
  // Why the operation failed, for a log line; empty when it did not.
  const std::string& reason() const { return reason_; }
  // The first failure wins; later ones do not overwrite it.
  void fail(int code, const std::string& why);

  // Zero-initialised records from the arena; null (and kPathNoMemory) when
  // the arena is full.
  template <class T>
  T* make() {
    void* p = arena_.allocate(sizeof(T));
    if (!p) {
      fail(kPathNoMemory, "the outline needs more memory than its limit");
      return nullptr;
    }
    return new (p) T();
  }
  Arena& arena() { return arena_; }

  // Work counters of the current operation.
  std::uint64_t pairTests = 0;
  std::uint64_t pairTestLimit = 0;  // 0: no limit
  // Pieces of segments compared while crossings are searched (the pieces
  // of one input segment multiply as others cross it) and the nodes of
  // their bisections: the measure of the work budgets that several
  // operations share.
  std::uint64_t steps = 0;
  std::uint64_t stepLimit = 0;  // 0: no limit
  unsigned bisectionNodes = 0;      // of the current bisection
  unsigned pointNodes = 0;          // of the current point-on-curve search
  // Set when the crossing pass split or merged anything (overlap removal
  // keeps a shape without any as it was).
  std::uint64_t crossings = 0;
  std::uint64_t junctions = 0;
  // Segments that separate nothing (inside, outside or doubled).
  std::uint64_t discarded = 0;
  // Crossings searched the careful way: a curve that crosses itself is
  // split in the middle of its loop as the path is drawn, the bisection
  // also drops halves that lie apart across each other's chords, and two
  // curves from one vertex count as only touching there when each lies
  // inside the wedge of its own controls; where a trace does not come
  // back, the loops at vertices whose pieces end a hair apart go and the
  // outline is traced once more. It finds crossings of long,
  // nearly parallel curves and of looping ones that the plain search
  // misses, but may place a crossing of nearly parallel curves elsewhere
  // along them (by up to a unit), so overlap removal keeps it for
  // outlines the plain search resolves wrongly.
  bool careful = false;
  // The last try at a shape the other ways refused: where the turns at
  // shared vertices say a result contour lies inside one whose box does
  // not hold it, the boxes decide.
  bool lenient = false;

private:
  Arena arena_;
  int status_ = kPathOk;
  std::string reason_;
};

// --- Path store ----------------------------------------------------------

ApuPath* newPath(Engine& e);
// Invalidates the path; its memory goes with the engine.
void freePath(Engine& e, ApuPath* path);
void pathMoveTo(Engine& e, ApuPath* path, double x, double y);
void pathLineTo(Engine& e, ApuPath* path, double x, double y);
void pathCurveTo(Engine& e, ApuPath* path, double x1, double y1, double x2, double y2, double x, double y);
void pathClosePath(Engine& e, ApuPath* path);
ApuPath* mergePaths(Engine& e, const ApuPath* a, const ApuPath* b);
std::int64_t countPathContours(const ApuPath* path, std::int64_t* open, std::int64_t* closed);
void reversePath(Engine& e, ApuPath* path);
void reverseContour(ApuContour* contour);
// Splits a segment of the contour at t (0.002 < t < 0.998); q is the cubic
// it ends (from the previous end point).
void splitSegment(Engine& e, ApuContour* contour, const Bez& q, ApuSegment* segment, double t);

struct PathWalker {
  virtual ~PathWalker() = default;
  virtual void moveTo(double /*x*/, double /*y*/) {}
  virtual void lineTo(double /*x*/, double /*y*/) {}
  virtual void curveTo(double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/, double /*x*/, double /*y*/) {}
  virtual void closePath() {}
  virtual void regionChange() {}
};
void walkPath(Engine& e, const ApuPath* path, PathWalker& walker);

// --- Boolean operations ---------------------------------------------------

// Fill operations: 0 non-zero, 1 even-odd, 2 covered twice or more
// (intersection), 3 covered (union), 4 covered exactly once.
ApuPath* resolvePath(Engine& e, const ApuPath* path, int operation, int touchMode);
ApuPath* simplifyPath(Engine& e, const ApuPath* path, int touchMode);
ApuPath* combinePaths(Engine& e, const ApuPath* a, const ApuPath* b, int operation, int touchMode);
ApuPath* intersectPaths(Engine& e, const ApuPath* a, const ApuPath* b, int touchMode);

// --- Measures -------------------------------------------------------------

// Orientation codes: 0 interior on the left (counter-clockwise, y up),
// 2 interior on the right, 1 mixed or undetermined.
int contourOrientation(const ApuContour* contour);
int pathOrientation(Engine& e, const ApuPath* path);
int contourWinding(const ApuContour* contour, double x, double y);
int pathWinding(const ApuPath* path, double x, double y);

}  // namespace outline
