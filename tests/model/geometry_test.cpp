#include "model/matrix.h"
#include "model/point.h"
#include "model/rect.h"

#include <gtest/gtest.h>

namespace { namespace KESTREL_UNITY_ID {

using ku::Matrix;
using ku::Point;
using ku::Rect;

namespace {

void expectMatrix(const Matrix& m, double a, double b, double c, double d, double e, double f) {
  EXPECT_DOUBLE_EQ(m.a, a);
  EXPECT_DOUBLE_EQ(m.b, b);
  EXPECT_DOUBLE_EQ(m.c, c);
  EXPECT_DOUBLE_EQ(m.d, d);
  EXPECT_DOUBLE_EQ(m.e, e);
  EXPECT_DOUBLE_EQ(m.f, f);
}

void expectRect(const Rect& r, double x0, double y0, double x1, double y1) {
  EXPECT_TRUE(r.isValid());
  EXPECT_DOUBLE_EQ(r.x0, x0);
  EXPECT_DOUBLE_EQ(r.y0, y0);
  EXPECT_DOUBLE_EQ(r.x1, x1);
  EXPECT_DOUBLE_EQ(r.y1, y1);
}

}  // namespace

TEST(Point, RoundsHalfAwayFromZero) {
  const struct {
    double v;
    int expected;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.49, 0}, {1.5, 2}, {-1.5, -2}, {0.0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(Point(c.v, 0).roundX(), c.expected);
    EXPECT_EQ(Point(0, c.v).roundY(), c.expected);
  }
}

TEST(Point, NormalizedAndLength) {
  EXPECT_EQ(Point(0, 0).normalized(), Point(0, 0));
  EXPECT_DOUBLE_EQ(Point(3, 4).normalized().x, 0.6);
  EXPECT_DOUBLE_EQ(Point(3, 4).normalized().y, 0.8);
  EXPECT_DOUBLE_EQ(Point(3, 4).length(), 5.0);
  EXPECT_EQ(Point(2, 3).scaled(2, -1), Point(4, -3));
}

TEST(Point, ParallelTestIsNotScaleFree) {
  EXPECT_TRUE(Point(1, 0).isParallel(Point(1, 0.1)));      // 0.2 < 2.1
  EXPECT_FALSE(Point(100, 0).isParallel(Point(100, 10)));  // 2000 < 210 fails
  EXPECT_TRUE(Point(0.1, 0).isParallel(Point(0, 0.1)));    // tiny vectors pass at right angles
}

TEST(Point, TransformMapsAndSkipsIdentity) {
  Point p(1, 2);
  p.transform(Matrix());
  EXPECT_EQ(p, Point(1, 2));
  p.transform(Matrix(0, 1, -1, 0, 10, 0));  // rotate 90 degrees, then move
  EXPECT_EQ(p, Point(8, 1));
  EXPECT_EQ(Point(1, 2).transformed(Matrix(2, 0, 0, 3, 1, 1)), Point(3, 7));
}

TEST(Matrix, MultiplyAppliesThisThenArgument) {
  Matrix m = Matrix::translation(10, 0);
  m.multiply(Matrix::scaling(2, 2));
  expectMatrix(m, 2, 0, 0, 2, 20, 0);
  EXPECT_EQ(m.map(Point(0, 0)), Point(20, 0));

  // The other order scales first and then translates.
  Matrix n = Matrix::scaling(2, 2).multiplied(Matrix::translation(10, 0));
  EXPECT_EQ(n.map(Point(0, 0)), Point(10, 0));

  // Composition agrees with mapping step by step for a general pair.
  const Matrix p(1, 2, 3, 4, 5, 6), q(-2, 1, 0.5, 3, 7, -1);
  const Point x(1.5, -2.5);
  const Point viaSteps = q.map(p.map(x));
  const Point viaProduct = p.multiplied(q).map(x);
  EXPECT_DOUBLE_EQ(viaSteps.x, viaProduct.x);
  EXPECT_DOUBLE_EQ(viaSteps.y, viaProduct.y);
}

TEST(Matrix, InvertedAndScale) {
  expectMatrix(Matrix(2, 0, 0, 4, 10, 20).inverted(), 0.5, 0, 0, 0.25, -5, -5);
  const Matrix singular(0, 0, 0, 0, 3, 4);
  EXPECT_EQ(singular.inverted(), singular);
  const Matrix m(1, 2, 3, 4, 5, 6);
  const Point back = m.inverted().map(m.map(Point(7, -3)));
  EXPECT_NEAR(back.x, 7, 1e-12);
  EXPECT_NEAR(back.y, -3, 1e-12);

  Matrix s(1, 0, 0, 1, 10, 10);
  s.scale(2);
  expectMatrix(s, 2, 0, 0, 2, 20, 20);
}

TEST(Matrix, IdentityIsExact) {
  EXPECT_TRUE(Matrix().isIdentity());
  EXPECT_FALSE(Matrix(1, 0, 0, 1, 1e-300, 0).isIdentity());
}

TEST(Rect, NewBoxIsEmptyAndAddStartsAtThePoint) {
  Rect r;
  EXPECT_FALSE(r.isValid());
  r.add(Point(5, 5));
  expectRect(r, 5, 5, 5, 5);
  r.add(Point(-1, 7));
  expectRect(r, -1, 5, 5, 7);
}

TEST(Rect, UniteIgnoresInvalidBoxes) {
  Rect a;
  a.unite(Rect(1, 2, 3, 4));
  expectRect(a, 1, 2, 3, 4);

  Rect b(1, 2, 3, 4);
  b.unite(Rect());  // an empty box never pulls the origin in
  expectRect(b, 1, 2, 3, 4);
  b.unite(Rect(10, 0, 0, 10));  // inverted: ignored
  expectRect(b, 1, 2, 3, 4);
  Rect flagged(-50, -50, 50, 50);
  flagged.empty = true;
  b.unite(flagged);
  expectRect(b, 1, 2, 3, 4);
  b.unite(Rect(0, 3, 2, 9));
  expectRect(b, 0, 2, 3, 9);

  // An invalid box with coordinates of its own is replaced, not extended.
  Rect stale(-100, -100, -200, -200);
  stale.unite(Rect(1, 1, 2, 2));
  expectRect(stale, 1, 1, 2, 2);
}

TEST(Rect, TransformKeepsAxisAlignedBoxOfTheImage) {
  const struct {
    const char* what;
    Matrix m;
    double x0, y0, x1, y1;
  } cases[] = {
      {"rotation by 90 degrees", Matrix(0, 1, -1, 0, 0, 0), -20, 0, 0, 10},
      {"mirror in x", Matrix(-1, 0, 0, 1, 0, 0), -10, 0, 0, 20},
      {"shear", Matrix(1, 0, -1, 1, 0, 0), -20, 0, 10, 20},
      {"scale and move", Matrix(2, 0, 0, -1, 5, 5), 5, -15, 25, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectRect(Rect(0, 0, 10, 20).transformed(c.m), c.x0, c.y0, c.x1, c.y1);
  }
}

TEST(Rect, TransformLeavesInvalidBoxAlone) {
  Rect inverted(10, 0, 0, 20);
  inverted.transform(Matrix(2, 0, 0, 2, 1, 1));
  EXPECT_EQ(inverted, Rect(10, 0, 0, 20));
  Rect empty;
  empty.transform(Matrix(2, 0, 0, 2, 1, 1));
  EXPECT_FALSE(empty.isValid());
  EXPECT_EQ(empty.x0, 0);
}

}}  // namespace KESTREL_UNITY_ID
