// The bitmap tracer: boundaries, polygons, fitted contours and the inputs
// it must refuse or survive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "model/bitmap.h"
#include "model/contour.h"
#include "model/node.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "outline/traceimpl.h"
#include "outline/tracer.h"

namespace { namespace KESTREL_UNITY_ID {

using tracer::Boundary;
using tracer::TraceOptions;

namespace {

struct LogCapture {
  std::string text;
  std::string* previous;
  LogCapture() { previous = captureLogLines(&text); }
  ~LogCapture() { captureLogLines(previous); }
};

// A 1-bit picture from rows of text: '#' is ink.
ku::Bitmap picture(const std::vector<std::string>& rows) {
  ku::Bitmap b;
  b.create(static_cast<std::int32_t>(rows.empty() ? 0 : rows[0].size()), static_cast<std::int32_t>(rows.size()), 1);
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '#') b.setPixel(int(x), int(y), ku::Color(0, 0, 0, 1));
  return b;
}

// A 1-bit picture of the given size whose ink is where `ink` says.
template <typename F>
ku::Bitmap drawn(int w, int h, F ink) {
  ku::Bitmap b;
  b.create(w, h, 1);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = b.data() + std::int64_t(y) * b.rowBytes();
    for (int x = 0; x < w; ++x)
      if (ink(x, y)) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
  }
  return b;
}

ku::Bitmap disc(int size, double r) {
  const double c = size / 2.0;
  return drawn(size, size, [&](int x, int y) { return (x + 0.5 - c) * (x + 0.5 - c) + (y + 0.5 - c) * (y + 0.5 - c) <= r * r; });
}

TraceOptions mode(int curveMode) {
  TraceOptions o = tracer::kExportTraceOptions;
  o.curveMode = curveMode;
  return o;
}

std::string kinds(const ku::Contour& c) {
  std::string s;
  for (const ku::Node& n : c.nodes) s += "MLOC"[n.kind];
  return s;
}

bool allFinite(const ku::Shape& s) {
  for (const ku::Contour& c : s.contours)
    for (const ku::Node& n : c.nodes)
      if (!std::isfinite(n.point.x) || !std::isfinite(n.point.y)) return false;
  return true;
}

}  // namespace

TEST(Tracer, InkTest) {
  struct Case {
    const char* name;
    int bits;
    std::vector<std::uint8_t> pixel;
    bool ink;
  };
  const std::vector<Case> cases = {
      {"transparent black", 32, {0, 0, 0, 0}, false},
      {"transparent white", 32, {255, 255, 255, 0}, false},
      {"opaque black", 32, {0, 0, 0, 255}, true},
      {"opaque white", 32, {255, 255, 255, 255}, false},
      {"opaque 50% grey", 32, {128, 128, 128, 255}, true},
      {"half-transparent black", 32, {0, 0, 0, 127}, false},
      {"alpha just at one half", 32, {0, 0, 0, 128}, true},
      {"opaque light grey", 32, {200, 200, 200, 255}, false},
      {"24-bit dark red", 24, {150, 0, 0}, true},
      {"24-bit white", 24, {255, 255, 255}, false},
      {"8-bit 127", 8, {127}, false},
      {"8-bit 128", 8, {128}, true},
      {"1-bit set", 1, {0x80}, true},
      {"1-bit clear", 1, {0x00}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ku::Bitmap b;
    b.create(1, 1, c.bits);
    b.setData(c.pixel.data(), static_cast<std::int32_t>(c.pixel.size()));
    EXPECT_EQ(tracer::isInk(b, 0, 0), c.ink);
    EXPECT_FALSE(tracer::isInk(b, -1, 0));
    EXPECT_FALSE(tracer::isInk(b, 1, 0));
    // The tracer's own reading agrees: ink gives one contour.
    ku::Shape s;
    ASSERT_TRUE(tracer::traceBitmap(tracer::kExportTraceOptions, s, b));
    EXPECT_EQ(s.contours.size(), c.ink ? 1u : 0u);
  }
}

TEST(Tracer, Boundaries) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::size_t> vertices;  // per boundary
    std::vector<bool> holes;
  };
  const std::vector<Case> cases = {
      {"no ink", {"....", "...."}, {}, {}},
      {"one pixel", {"...", ".#.", "..."}, {1}, {false}},
      {"two pixels", {"....", ".##.", "...."}, {2}, {false}},
      {"3 x 3 square", {".....", ".###.", ".###.", ".###.", "....."}, {8}, {false}},
      {"ring", {".....", ".###.", ".#.#.", ".###.", "....."}, {8, 1}, {false, true}},
      {"ink on the border", {"##", "##"}, {4}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Boundary> found;
    ASSERT_TRUE(tracer::traceBoundaries(picture(c.rows), 1, found));
    ASSERT_EQ(found.size(), c.vertices.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_EQ(found[k].vertices.size(), c.vertices[k]) << "boundary " << k;
      EXPECT_EQ(found[k].hole, c.holes[k]) << "boundary " << k;
    }
  }
  std::vector<Boundary> found;
  ASSERT_TRUE(tracer::traceBoundaries(picture({"#"}), 1, found));
  EXPECT_EQ(found[0].count, 0);
  ASSERT_TRUE(tracer::traceBoundaries(picture({"##"}), 1, found));
  EXPECT_EQ(found[0].count, 2);
  ASSERT_TRUE(tracer::traceBoundaries(ku::Bitmap(), 1, found));
  EXPECT_TRUE(found.empty());
}

TEST(Tracer, OneBitPicturesScanLikeEightBitOnes) {
  // The scan passes over whole bytes of a 1-bit picture; an 8-bit copy is
  // read pixel by pixel. Long runs of ink and background, holes, ink up to
  // the right border at widths that do and do not end on a whole byte.
  for (int w : {40, 45, 64}) {
    SCOPED_TRACE(w);
    const auto ink = [w](int x, int y) {
      const bool block = (x / 9 + y / 7) % 3 != 0 && !(x % 23 == 5 && y % 11 < 4);
      return block || x >= w - 3 || (y % 13 == 0 && x > 10);
    };
    const ku::Bitmap oneBit = drawn(w, 50, ink);
    ku::Bitmap eightBit;
    eightBit.create(w, 50, 8);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < w; ++x) eightBit.data()[std::int64_t(y) * eightBit.rowBytes() + x] = ink(x, y) ? 255 : 0;
    std::vector<Boundary> a, b;
    ASSERT_TRUE(tracer::traceBoundaries(oneBit, 1, a));
    ASSERT_TRUE(tracer::traceBoundaries(eightBit, 1, b));
    ASSERT_GT(a.size(), 10u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].hole, b[k].hole) << k;
      ASSERT_EQ(a[k].vertices.size(), b[k].vertices.size()) << k;
      for (std::size_t j = 0; j < a[k].vertices.size(); ++j) {
        EXPECT_EQ(a[k].vertices[j].x, b[k].vertices[j].x);
        EXPECT_EQ(a[k].vertices[j].y, b[k].vertices[j].y);
      }
    }
  }
}

TEST(Tracer, StaircaseCollapsesStraightEdgeKeepsPixels) {
  // A triangle under a 1:2 staircase: its slanted side keeps only step
  // corners, its straight sides every pixel.
  const int w = 40, h = 20;
  const ku::Bitmap b = drawn(w, h, [](int x, int y) { return x < 2 * (y + 1); });
  std::vector<Boundary> found;
  ASSERT_TRUE(tracer::traceBoundaries(b, 1, found));
  ASSERT_EQ(found.size(), 1u);
  int onBottom = 0, onLeft = 0;
  for (const Boundary::Vertex& v : found[0].vertices) {
    onBottom += v.y == h - 1;
    onLeft += v.x == 0;
  }
  EXPECT_EQ(onBottom, w);
  EXPECT_EQ(onLeft, h);
  // The slanted side, 20 steps of two pixels, keeps at most one vertex per
  // step.
  EXPECT_LE(found[0].vertices.size(), std::size_t(w + 2 * h));
}

TEST(Tracer, OnePixelAndTwoPixels) {
  const ku::Bitmap dot = picture({".....", ".....", "..#..", ".....", "....."});
  {
    ku::Shape s;
    ASSERT_TRUE(tracer::traceBitmap(mode(3), s, dot));
    ASSERT_EQ(s.contours.size(), 1u);
    EXPECT_EQ(kinds(s.contours[0]), "MCCLCCL");
    const std::vector<ku::Point> expected = {{2, 3}, {1, 3}, {1, 1}, {2, 1}, {3, 1}, {3, 3}, {2, 3}};
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(s.contours[0].nodes[k].point, expected[k]) << k;
  }
  {
    ku::Shape s;
    ASSERT_TRUE(tracer::traceBitmap(mode(2), s, dot));
    ASSERT_EQ(s.contours.size(), 1u);
    EXPECT_EQ(kinds(s.contours[0]), "MOLOL");
    EXPECT_EQ(s.contours[0].nodes[1].point, ku::Point(0, 2));
  }
  {
    ku::Shape s;
    ASSERT_TRUE(tracer::traceBitmap(mode(5), s, dot));
    EXPECT_TRUE(s.contours.empty());
  }
  // Two pixels: a lens, its sides curving towards points two steps off the
  // chord's middle.
  ku::Shape lens;
  ASSERT_TRUE(tracer::traceBitmap(mode(2), lens, picture({"....", ".##.", "...."})));
  ASSERT_EQ(lens.contours.size(), 1u);
  EXPECT_EQ(kinds(lens.contours[0]), "MOLOL");
  EXPECT_EQ(lens.contours[0].nodes[1].point, ku::Point(1.5, 3));
  EXPECT_EQ(lens.contours[0].nodes[3].point, ku::Point(1.5, -1));
  ku::Shape cubicLens;
  ASSERT_TRUE(tracer::traceBitmap(mode(3), cubicLens, picture({"....", ".##.", "...."})));
  ASSERT_EQ(cubicLens.contours.size(), 1u);
  EXPECT_EQ(kinds(cubicLens.contours[0]), "MCCLCCL");
}

TEST(Tracer, ModesDirectionsAndExistingContours) {
  const ku::Bitmap ring = drawn(60, 60, [](int x, int y) {
    const double d = std::hypot(x + 0.5 - 30, y + 0.5 - 30);
    return d <= 25 && d >= 12;
  });
  for (int m : {2, 3, 0}) {
    SCOPED_TRACE(m);
    ku::Shape s;
    ku::Contour kept;
    kept.nodes = {{ku::Node::Move, 0, 0}, {ku::Node::Line, 5, 0}, {ku::Node::Line, 5, 5}};
    s.addContour(kept);
    ASSERT_TRUE(tracer::traceBitmap(mode(m), s, ring));
    ASSERT_EQ(s.contours.size(), 3u);
    EXPECT_EQ(s.contours[0].nodes.size(), kept.nodes.size());
    const double outer = s.contours[1].area(), hole = s.contours[2].area();
    EXPECT_NE(outer > 0, hole > 0);
    EXPECT_GT(std::fabs(outer), std::fabs(hole));
    for (std::size_t k = 1; k < 3; ++k) {
      const ku::Contour& c = s.contours[k];
      EXPECT_EQ(c.nodes.front().kind, ku::Node::Move);
      EXPECT_EQ(c.nodes.back().point, c.nodes.front().point);
      for (const ku::Node& n : c.nodes) {
        if (m == 0) {
          EXPECT_FALSE(n.isControl());
        } else {
          EXPECT_NE(n.kind, m == 2 ? ku::Node::Cubic : ku::Node::Off);
        }
      }
    }
  }
}

TEST(Tracer, ExtremesOnABlob) {
  const ku::Bitmap blob = disc(64, 24);
  ku::Shape s;
  ASSERT_TRUE(tracer::traceBitmap(tracer::kExportTraceOptions, s, blob));
  ASSERT_EQ(s.contours.size(), 1u);
  const ku::Contour& c = s.contours[0];
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (const ku::Node& n : c.nodes) {
    x0 = std::min(x0, n.point.x);
    x1 = std::max(x1, n.point.x);
    y0 = std::min(y0, n.point.y);
    y1 = std::max(y1, n.point.y);
  }
  // Each extreme is an on-curve node whose neighbouring controls lie on its
  // tangent, level with it.
  const std::size_t n = c.nodes.size();
  int vertical = 0, horizontal = 0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const ku::Node& node = c.nodes[k];
    if (node.isControl()) continue;
    const ku::Node& before = c.nodes[k == 0 ? n - 2 : k - 1];
    const ku::Node& after = c.nodes[k + 1];
    if (!before.isControl() || !after.isControl()) continue;
    if ((node.point.x == x0 || node.point.x == x1) && before.point.x == node.point.x && after.point.x == node.point.x)
      ++vertical;
    if ((node.point.y == y0 || node.point.y == y1) && before.point.y == node.point.y && after.point.y == node.point.y)
      ++horizontal;
  }
  EXPECT_EQ(vertical, 2);
  EXPECT_EQ(horizontal, 2);
}

TEST(Tracer, FittedPolygons) {
  // Polygons as the boundary walk hands them over, and the on-curve points
  // of their fitted contours (export options), in drawing order.
  struct Case {
    const char* name;
    std::vector<Boundary::Vertex> polygon;
    std::vector<ku::Point> onCurve;
  };
  const std::vector<Case> cases = {
      // Each one-pixel chamfer between two straight sides gives way to the
      // sharp corner they meet in, also after the first side has done so.
      {"chamfered square",
       {{39, 0, true}, {40, 1, true}, {40, 39, true}, {39, 40, true}, {1, 40, true}, {0, 39, true}, {0, 1, true},
        {1, 0, true}},
       {{40, 0}, {0, 0}, {0, 40}, {40, 40}, {40, 0}}},
      // A comma's tail (NimbusSans ";" at 400 ppem): the run from the stem
      // to the tip first misses the tolerance, then its least-squares
      // system puts a control behind its end. That shortens the run by one
      // side, not to the point the first attempt missed: the tail is one
      // segment.
      {"comma tail",
       {{0, 169, true},  {0, 209, true},  {23, 210, false}, {23, 228, false}, {22, 235, false}, {21, 239, false},
        {20, 242, false}, {19, 244, false}, {13, 250, false}, {7, 252, false},  {1, 253, true},   {0, 254, true},
        {0, 268, true},  {6, 268, true},  {12, 267, true},  {15, 266, true},  {17, 265, true},  {19, 264, true},
        {21, 263, true}, {23, 262, true}, {24, 261, true},  {25, 260, true},  {26, 259, true},  {27, 258, true},
        {28, 257, true}, {29, 256, true}, {30, 255, true},  {31, 254, true},  {33, 251, true},  {34, 249, true},
        {35, 247, true}, {36, 245, true}, {37, 243, true},  {38, 240, true},  {39, 237, true},  {40, 232, true},
        {41, 225, true}, {41, 168, true}, {0, 168, true}},
       {{0, 209.5}, {0, 168}, {41, 168}, {41, 225}, {0, 268.25}, {0, 254}, {1, 253}, {22.637, 209.5}, {0, 209.5}}},
  };
  const tracer::detail::FitSettings settings = tracer::detail::fitSettings(tracer::kExportTraceOptions);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<tracer::detail::OutPoint> out;
    tracer::detail::fitBoundary(settings, c.polygon, false, out);
    std::vector<ku::Point> onCurve;
    for (const tracer::detail::OutPoint& p : out)
      if (!p.control) onCurve.emplace_back(p.x, p.y);
    ASSERT_EQ(onCurve.size(), c.onCurve.size());
    for (std::size_t k = 0; k < onCurve.size(); ++k) {
      EXPECT_NEAR(onCurve[k].x, c.onCurve[k].x, 1e-3) << k;
      EXPECT_NEAR(onCurve[k].y, c.onCurve[k].y, 1e-3) << k;
    }
  }
}

TEST(Tracer, LongRunsAreSplit) {
  // A 160-gon on a circle, every vertex smooth and the tolerance too wide
  // to fail: one segment covers at most 51 of its sides, so it takes
  // three or four (rounding to whole pixels merges a few sides).
  tracer::detail::FitSettings settings = tracer::detail::fitSettings(tracer::kExportTraceOptions);
  settings.sinCorner = 0;  // no side merges into the next
  settings.extremes = false;
  settings.tolerance = 1e9;
  std::vector<Boundary::Vertex> polygon;
  for (int k = 0; k < 160; ++k) {
    const double a = 2 * 3.14159265358979 * k / 160;
    polygon.push_back({int(std::lround(100 * std::cos(a))), int(std::lround(100 * std::sin(a))), true});
  }
  std::vector<tracer::detail::OutPoint> out;
  tracer::detail::fitBoundary(settings, polygon, false, out);
  int segments = 0;
  for (std::size_t k = 1; k < out.size(); ++k) segments += !out[k].control;
  EXPECT_GE(segments, 3);
  EXPECT_LE(segments, 4);
  for (std::size_t k = 1; k < out.size(); ++k) EXPECT_TRUE(out[k].control || out[k - 1].control) << k;
}

TEST(Tracer, HostileInputs) {
  const ku::Bitmap one = picture({"#"});
  for (int step : {0, -3}) {
    SCOPED_TRACE(step);
    LogCapture log;
    ku::Shape s;
    TraceOptions o = tracer::kExportTraceOptions;
    o.step = step;
    EXPECT_FALSE(tracer::traceBitmap(o, s, one));
    EXPECT_TRUE(s.contours.empty());
    EXPECT_NE(log.text.find("step of " + std::to_string(step)), std::string::npos) << log.text;
  }
  {
    ku::Bitmap transparent, white;
    transparent.create(30, 20, 32);
    white.create(30, 20, 24);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(white.byteSize()), 255);
    white.setData(bytes.data(), white.byteSize());
    const ku::Bitmap empty;
    for (const ku::Bitmap* b : std::vector<const ku::Bitmap*>{&transparent, &white, &empty}) {
      ku::Shape s;
      EXPECT_TRUE(tracer::traceBitmap(tracer::kExportTraceOptions, s, *b));
      EXPECT_TRUE(s.contours.empty());
    }
  }
  {
    // All ink: one contour around the whole picture.
    const ku::Bitmap full = drawn(1024, 1024, [](int, int) { return true; });
    ku::Shape s;
    ASSERT_TRUE(tracer::traceBitmap(tracer::kExportTraceOptions, s, full));
    ASSERT_EQ(s.contours.size(), 1u);
    const ku::Rect box = s.boundingBox(false);
    EXPECT_GE(box.x0, -1);
    EXPECT_LE(box.x1, 1024);
  }
  {
    // A grid of a quarter of a million one-pixel dots, far past the node
    // budget: refused at the budget.
    const ku::Bitmap dots = drawn(1024, 1024, [](int x, int y) { return x % 2 == 0 && y % 2 == 0; });
    LogCapture log;
    ku::Shape s;
    EXPECT_FALSE(tracer::traceBitmap(tracer::kExportTraceOptions, s, dots));
    EXPECT_TRUE(s.contours.empty());
    EXPECT_NE(log.text.find("more than 65535 nodes"), std::string::npos) << log.text;
  }
  {
    // A checkerboard: its squares touch along the lattice's diagonal, so it
    // is thousands of diagonal stripes (one per diagonal of ink), each a
    // lens, within the node budget.
    const ku::Bitmap board = drawn(2048, 2048, [](int x, int y) { return (x + y) % 2 == 0; });
    ku::Shape s;
    EXPECT_TRUE(tracer::traceBitmap(tracer::kExportTraceOptions, s, board));
    EXPECT_GT(s.contours.size(), 2000u);
    EXPECT_LE(s.nodesCount(), tracer::kTraceNodeBudget);
    EXPECT_TRUE(allFinite(s));
  }
  {
    // A one-pixel-wide square spiral: one long boundary.
    const int size = 513;
    ku::Bitmap spiral;
    spiral.create(size, size, 1);
    // Arms of lengths L, L, L, L-2, L-2, L-4, L-4 ... turning right: the
    // walls stay one pixel apart.
    const int dxs[] = {1, 0, -1, 0}, dys[] = {0, 1, 0, -1};
    int x = 0, y = 0;
    spiral.setPixel(0, 0, ku::Color(0, 0, 0, 1));
    for (int arm = 0, length = size - 1; length > 0; ++arm) {
      for (int k = 0; k < length; ++k) {
        x += dxs[arm % 4];
        y += dys[arm % 4];
        spiral.setPixel(x, y, ku::Color(0, 0, 0, 1));
      }
      if (arm >= 2 && arm % 2 == 0) length -= 2;
    }
    ku::Shape s;
    EXPECT_TRUE(tracer::traceBitmap(tracer::kExportTraceOptions, s, spiral));
    EXPECT_GE(s.contours.size(), 1u);
    EXPECT_TRUE(allFinite(s));
  }
  {
    // Right angles everywhere: staircases of one-pixel steps in all four
    // directions, and stripes of parallel sides.
    const ku::Bitmap stairs = drawn(200, 200, [](int x, int y) {
      return ((x / 8 + y / 8) % 2 == 0 && (x % 8) >= (y % 8)) || (y > 150 && x % 3 == 0);
    });
    for (int m : {2, 3}) {
      ku::Shape s;
      ASSERT_TRUE(tracer::traceBitmap(mode(m), s, stairs));
      EXPECT_FALSE(s.contours.empty());
      EXPECT_TRUE(allFinite(s));
    }
  }
}

}}  // namespace KESTREL_UNITY_ID
