#include "model/drawnnodes.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace KESTREL_UNITY_ID {

using ku::Node;
using ku::Point;

// Nodes as text: "m", "l", "o" (off the curve) or "c" (cubic control),
// then x,y; blanks between them. The first node kept is written "M".
struct Written {
  std::string text;
  int dropped = 0;
  void kept(const Point& p, Node::Kind kind, bool first) {
    if (!text.empty()) text += ' ';
    text += first ? 'M' : "mloc"[kind];
    text += std::to_string(int(p.x)) + ',' + std::to_string(int(p.y));
  }
  void dropped_() { ++dropped; }
};

struct Sink {
  Written& out;
  void kept(const Point& p, Node::Kind kind, bool first) { out.kept(p, kind, first); }
  void dropped() { out.dropped_(); }
};

// Calls f(point, kind, first) for each node written as above.
template <class F>
void forEachNode(const std::string& nodes, F f) {
  std::istringstream in(nodes);
  bool first = true;
  for (std::string word; in >> word;) {
    const Node::Kind kind = word[0] == 'm' ? Node::Move : word[0] == 'l' ? Node::Line : word[0] == 'o' ? Node::Off : Node::Cubic;
    const std::size_t comma = word.find(',');
    f(Point(std::stod(word.substr(1, comma - 1)), std::stod(word.substr(comma + 1))), kind, first);
    first = false;
  }
}

Written drawn(const std::string& nodes, bool keepLone = false) {
  Written out;
  Sink sink{out};
  ku::DrawnNodes filter(keepLone);
  forEachNode(nodes, [&](const Point& p, Node::Kind kind, bool first) { filter.node(p, kind, first, sink); });
  filter.end(sink);
  return out;
}

int nodeCount(const std::string& nodes) {
  std::istringstream in(nodes);
  int n = 0;
  for (std::string word; in >> word;) ++n;
  return n;
}

struct Case {
  const char* nodes;
  const char* kept;
};

void expectKept(const std::vector<Case>& cases, bool keepLone) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nodes);
    const Written out = drawn(c.nodes, keepLone);
    EXPECT_EQ(out.text, c.kept);
    // Every node is either passed on or named as left out, once.
    EXPECT_EQ(nodeCount(out.text) + out.dropped, nodeCount(c.nodes));
  }
}

TEST(DrawnNodes, SegmentsThatGoNowhereAreLeftOutAndEveryOtherNodeKept) {
  expectKept({
      {"m0,0 l0,0 l0,0 l5,0 l5,0 l5,5", "M0,0 l5,0 l5,5"},
      // A contour of one point draws nothing, nor does its move.
      {"m1,1 l1,1 l1,1", ""},
      {"m1,1", ""},
      // A cubic of zeros goes; one that leaves its start and comes back,
      // or whose first control alone sits on its start, stays.
      {"m0,0 l5,0 c5,0 c5,0 l5,0 l5,5", "M0,0 l5,0 l5,5"},
      {"m0,0 l5,0 c6,1 c5,2 l5,0", "M0,0 l5,0 c6,1 c5,2 l5,0"},
      {"m0,0 c0,0 c5,5 l5,0", "M0,0 c0,0 c5,5 l5,0"},
      // Quadratic segments from the pen through a point at the pen to the
      // pen; a control at the pen followed by a point elsewhere stays.
      {"m0,0 o5,5 l5,5 o5,5 l5,5 o5,5 l0,5", "M0,0 o5,5 l5,5 o5,5 l0,5"},
      {"m0,0 l4,0 o6,2 o6,2 o6,2 l4,4", "M0,0 l4,0 o6,2 o6,2 l4,4"},
      // After an off-curve point, an on-curve point at the middle point
      // ends a quadratic segment that has a length.
      {"m0,0 o4,4 o4,4 l4,4", "M0,0 o4,4 l4,4"},
      // The closing segment: controls at the pen are left out when the
      // start is there too, and kept when the closing curve has a length.
      {"m0,0 l5,0 l0,0 c0,0 c0,0", "M0,0 l5,0 l0,0"},
      {"m0,0 l5,0 c5,0 c5,0", "M0,0 l5,0 c5,0 c5,0"},
      {"m0,0 l5,0 l0,0 o0,0", "M0,0 l5,0 l0,0"},
      // A subpath of one point, before or after one that draws.
      {"m0,0 l5,0 l5,5 m9,9 l9,9", "M0,0 l5,0 l5,5"},
      {"m9,9 l9,9 m0,0 l5,0 l5,5", "M0,0 l5,0 l5,5"},
      // Cubic and quadratic controls mixed: passed on whole.
      {"m0,0 o0,0 c0,0 l0,0", "M0,0 o0,0 c0,0 l0,0"},
  }, false);
}

// Keeping lone segments: one that goes nowhere between two that draw, or
// at the end of a subpath that drew, stays; a run of them goes whole, as
// does one that starts a subpath.
TEST(DrawnNodes, LoneSegmentsStayWhenAsked) {
  expectKept({
      // WenQuanYi Zen Hei's: a point through itself to itself.
      {"m0,0 l5,0 o5,0 l5,0 l5,5", "M0,0 l5,0 o5,0 l5,0 l5,5"},
      {"m0,0 l5,0 l5,0 l5,5", "M0,0 l5,0 l5,0 l5,5"},
      {"m0,0 l5,0 c5,0 c5,0 l5,0", "M0,0 l5,0 c5,0 c5,0 l5,0"},
      {"m0,0 l5,0 l5,0 o5,0 l5,0 c5,0 c5,0 l5,0 l5,5", "M0,0 l5,0 l5,5"},
      {"m0,0 l0,0 l5,0 l5,5", "M0,0 l5,0 l5,5"},
      {"m1,1 l1,1", ""},
      {"m0,0 l4,0 o6,2 o6,2 o6,2 l4,4", "M0,0 l4,0 o6,2 o6,2 o6,2 l4,4"},
      {"m0,0 l4,0 o6,2 o6,2 o6,2 o6,2 l4,4", "M0,0 l4,0 o6,2 o6,2 l4,4"},
      {"m0,0 l5,0 l0,0 c0,0 c0,0", "M0,0 l5,0 l0,0 c0,0 c0,0"},
  }, true);
}

// Nodes are settled in the order they came, those left out while a move
// waits for something to draw included, so that a writer numbering items
// by node stays in step.
TEST(DrawnNodes, NodesAreSettledInTheirOrder) {
  std::string order;
  struct {
    std::string& order;
    void kept(const Point&, Node::Kind, bool) { order += 'k'; }
    void dropped() { order += 'd'; }
  } sink{order};
  ku::DrawnNodes filter;
  const Node nodes[] = {{Node::Move, 0, 0},  {Node::Line, 0, 0},  {Node::Line, 5, 0}, {Node::Line, 5, 0},
                        {Node::Cubic, 5, 0}, {Node::Cubic, 6, 1}, {Node::Line, 7, 7}, {Node::Off, 7, 7},
                        {Node::Line, 7, 7},  {Node::Move, 9, 9},  {Node::Line, 9, 9}};
  for (std::size_t i = 0; i < std::size(nodes); ++i) filter.node(nodes[i].point, nodes[i].kind, i == 0, sink);
  filter.end(sink);
  EXPECT_EQ(order, "kdkdkkkdddd");
}

// Whether PlainNodes passes a contour written as in the tables.
bool plain(const std::string& nodes) {
  ku::PlainNodes check;
  forEachNode(nodes, [&](const Point& p, Node::Kind kind, bool first) { check.node(p, kind, first); });
  return check.end();
}

// A contour PlainNodes passes is one the walk, with or without lone
// segments, passes on whole and as it came (the first node as the move);
// the usual contours are passed.
TEST(PlainNodes, PassesOnlyContoursTheWalkDrawsWhole) {
  for (const char* nodes : {"m0,0 l5,0 l5,5", "m0,0 o5,0 o5,5 l0,5", "m0,0 c5,0 c5,5 l0,5 m9,9 l8,8",
                            "m0,0 o4,0 o8,2 o4,4 l0,0"})
    EXPECT_TRUE(plain(nodes)) << nodes;
  for (const char* nodes : {"m0,0", "m0,0 l5,0 l5,0", "m0,0 l5,0 m9,9", "m0,0 o4,0 o4,0 l0,4", "m0,0 l5,0 o5,0 l5,5"})
    EXPECT_FALSE(plain(nodes)) << nodes;
  // Random short contours on a small grid, where nodes often repeat the
  // one before or sit on the middle of two off-curve points.
  std::mt19937 random(109);
  int passed = 0;
  for (int round = 0; round < 100000; ++round) {
    std::string nodes;
    const int count = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < count; ++k) {
      if (k) nodes += ' ';
      nodes += "mloc"[k == 0 ? 0 : random() % 7 == 0 ? 0 : 1 + random() % 3];
      nodes += std::to_string(random() % 3) + ',' + std::to_string(random() % 3);
    }
    if (!plain(nodes)) continue;
    ++passed;
    std::string whole = nodes;
    whole[0] = 'M';
    for (bool keepLone : {false, true}) {
      const Written out = drawn(nodes, keepLone);
      ASSERT_EQ(out.text, whole) << nodes;
      ASSERT_EQ(out.dropped, 0) << nodes;
    }
  }
  EXPECT_GT(passed, 1000);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
