#include <gtest/gtest.h>

#include <string>

#include "outline/geometry.h"
#include "pathtest.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace outline;

namespace {

class Recorder : public PathWalker {
public:
  std::string text;
  void moveTo(double x, double y) override { text += "M" + n(x) + "," + n(y) + " "; }
  void lineTo(double x, double y) override { text += "L" + n(x) + "," + n(y) + " "; }
  void curveTo(double, double, double, double, double x, double y) override {
    text += "C" + n(x) + "," + n(y) + " ";
  }
  void closePath() override { text += "Z "; }
  void regionChange() override { text += "| "; }

private:
  static std::string n(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  }
};

std::string walk(Engine& e, const ApuPath* p) {
  Recorder r;
  walkPath(e, p, r);
  return r.text;
}

}  // namespace

TEST(PathStore, Construction) {
  Engine e;
  ApuPath* p = newPath(e);
  pathMoveTo(e, p, 1, 1);
  pathMoveTo(e, p, 2, 2);  // the second moveto replaces the lone start
  EXPECT_EQ(p->count, 1);
  pathLineTo(e, p, 2, 2);                       // to the current point: nothing
  pathCurveTo(e, p, 3, 2.0005, 5, 1.9995, 8, 2);  // within eps of its chord: a line
  pathLineTo(e, p, 8.0005, 2.0005);             // a tiny step not back to the start: dropped
  pathCurveTo(e, p, 108, 102, 8, 102, 108, 2);  // a cusp: split at its slowest point
  pathClosePath(e, p);
  EXPECT_FALSE(e.failed());
  EXPECT_EQ(walk(e, p), "M2,2 L8,2 C58,77 C108,2 L2,2 Z ");
  std::int64_t open = 0, closed = 0;
  EXPECT_EQ(countPathContours(p, &open, &closed), 1);
  EXPECT_EQ(closed, 1);

  pathMoveTo(e, p, 50, 50);
  pathClosePath(e, p);  // only a start: the contour goes
  EXPECT_EQ(p->count, 1);
  pathMoveTo(e, p, 0, 0);
  pathLineTo(e, p, 5, 0);
  pathLineTo(e, p, 0.0001, 0);
  pathClosePath(e, p);  // 0.0001 from the start: a closing line
  EXPECT_EQ(walk(e, p), "M0,0 L5,0 L0.0001,0 L0,0 Z M2,2 L8,2 C58,77 C108,2 L2,2 Z ");
}

TEST(PathStore, OpenAndClosedCounts) {
  Engine e;
  ApuPath* p = newPath(e);
  pathMoveTo(e, p, 0, 0);
  pathLineTo(e, p, 5, 0);
  pathLineTo(e, p, 5, 5);
  pathLineTo(e, p, 1e-9, 0);
  pathMoveTo(e, p, 0, 0);
  pathLineTo(e, p, 5, 0);
  pathLineTo(e, p, 0, 0);
  std::int64_t open = 0, closed = 0;
  EXPECT_EQ(countPathContours(p, &open, &closed), 2);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(countPathContours(nullptr, &open, &closed), 0);
  EXPECT_EQ(open + closed, 0);
}

TEST(PathStore, WalkReportsChordFormAsLine) {
  Engine e;
  ApuPath* p = newPath(e);
  pathMoveTo(e, p, 0, 0);
  ApuSegment* s = e.make<ApuSegment>();
  s->c1 = {0, 0};
  s->c2 = s->p = {4, 0};
  p->first->first->next = s;
  p->first->last = s;
  p->first->count = 2;
  EXPECT_EQ(walk(e, p), "M0,0 L4,0 ");
}

TEST(PathStore, ReverseKeepsTheOutline) {
  Engine e;
  ApuPath* p = newPath(e);
  pathMoveTo(e, p, 0, 0);
  pathLineTo(e, p, 10, 0);
  pathCurveTo(e, p, 10, 5, 5, 10, 0, 10);
  pathClosePath(e, p);
  const double before = pathtest::area(p);
  reversePath(e, p);
  EXPECT_EQ(walk(e, p), "M0,0 L0,10 C10,0 L0,0 Z ");
  EXPECT_NEAR(pathtest::area(p), -before, 1e-9);
  EXPECT_EQ(p->first->first->next->next->c1, (Pt{5, 10}));
  reversePath(e, p);
  EXPECT_NEAR(pathtest::area(p), before, 1e-9);
}

TEST(PathStore, FailuresBelongToOneEngine) {
  // An arena too small for the outline fails the operation, and everything
  // after it in that engine does nothing; another engine starts clean.
  Engine small(2048);
  ApuPath* p = newPath(small);
  pathMoveTo(small, p, 0, 0);
  for (int i = 1; i < 200 && !small.failed(); ++i) pathLineTo(small, p, i, i % 2);
  EXPECT_EQ(small.status(), kPathNoMemory);
  EXPECT_FALSE(small.reason().empty());
  EXPECT_EQ(newPath(small), nullptr);
  Engine fresh;
  EXPECT_NE(newPath(fresh), nullptr);
  EXPECT_FALSE(fresh.failed());

  Engine e;
  ApuPath* q = newPath(e);
  pathLineTo(e, q, 1, 1);  // no contour started
  EXPECT_EQ(e.status(), kPathBadPath);
  Engine f;
  ApuPath* r = newPath(f);
  freePath(f, r);
  pathMoveTo(f, r, 0, 0);  // a freed path
  EXPECT_EQ(f.status(), kPathBadPath);
}

}}  // namespace KESTREL_UNITY_ID
