/*
 * Builds small glyphs in memory, encodes them as Type 1 or Type 2 charstrings and compares the
 * resulting operators, bytes and boxes. Flags, widths and matrix are set on the encoder first;
 * encodeGlyph then fills its outline, which the tests read as pairs of operator id and operands or
 * turn into bytes with write. Components are looked up by name through the GlyphSet of the Font
 * helper. CffEncoder gathers one charstring for each added glyph and needs finish before they are
 * read, and some of its results are decoded again with ot::CharstringReader.
 */
#include "postscript/psencoder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/contour.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/hint.h"
#include "model/hintcommand.h"
#include "model/layer.h"
#include "model/node.h"
#include "postscript/charstringreader.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using ku::Node;
using Ops = std::vector<std::pair<int, std::vector<double>>>;

// A few glyphs found by name, as a font's glyph list would give them.
class Font {
public:
  // glyphs_ keeps the glyph alive, while the map and the returned pointer only refer to it.
  // Growing the vector moves the Refs and not the glyphs, so earlier pointers stay valid while the
  // Font lives.
  ku::Glyph* add(const std::string& name, double width) {
    glyphs_.push_back(ku::Ref<ku::Glyph>::adopt(new ku::Glyph));
    ku::Glyph* g = glyphs_.back().get();
    g->name = name;
    g->advance.x = width;
    byName_[name] = g;
    return g;
  }
  const ku::GlyphSet* set() const { return &set_; }

private:
  std::vector<ku::Ref<ku::Glyph>> glyphs_;
  std::map<std::string, ku::Glyph*> byName_;
  // set_ is built on the address of byName_, so it also finds glyphs added later. A copied Font
  // would look names up in the original's map.
  ku::GlyphSet set_{&byName_};
};

void addContour(ku::Glyph* g, std::initializer_list<Node> nodes) {
  ku::Contour c(false);
  c.nodes = nodes;
  g->kumoData()->addContour(c);
}

// The edge back to the first corner is left to the closing of the contour, which is why a
// rectangle shows three line operands and not four.
void addRect(ku::Glyph* g, double x0, double y0, double x1, double y1) {
  addContour(g, {Node(Node::Move, x0, y0), Node(Node::Line, x1, y0), Node(Node::Line, x1, y1),
                 Node(Node::Line, x0, y1)});
}

Ops operatorsOf(const ps::PsEncoder& encoder) {
  Ops ops;
  for (const ps::Operator& op : encoder.outline().operators)
    ops.push_back({op.id, op.operands});
  return ops;
}

std::vector<int> idsOf(const ps::PsEncoder& encoder) {
  std::vector<int> ids;
  for (const ps::Operator& op : encoder.outline().operators)
    ids.push_back(op.id);
  return ids;
}


}  // namespace

TEST(PsEncoder, Type2WidthAgainstDefaultAndNominal) {
  Font font;
  ku::Glyph* same = font.add("a", 500);
  ku::Glyph* other = font.add("b", 520);
  addRect(same, 0, 0, 100, 100);
  addRect(other, 0, 0, 100, 100);
  ps::PsEncoder encoder;
  // The first flag selects Type 2; an encoder without this call writes Type 1.
  encoder.setFlags(true, true, false);
  // 500 is the default width and 600 the nominal one. Width 500 is not written at all, so that
  // list starts with the move; 520 is stored as 520 - 600 = -80 under id 0, which carries operands
  // but no operator byte.
  encoder.setWidths(500, 600);
  encoder.encodeGlyph(same, font.set());
  EXPECT_EQ(encoder.outline().operators.front().id, 4);
  encoder.encodeGlyph(other, font.set());
  EXPECT_EQ(operatorsOf(encoder).front(), (std::pair<int, std::vector<double>>{0, {-80}}));
}

TEST(PsEncoder, Type2RectangleBytes) {
  Font font;
  ku::Glyph* g = font.add("square", 0);
  addRect(g, 0, 0, 100, 200);
  ps::PsEncoder encoder;
  encoder.setFlags(true, true, false);
  encoder.encodeGlyph(g, font.set());
  // The move needs only a vmoveto 0. The sides alternate between horizontal and vertical, so they
  // share one hlineto: 100 right, 200 up, 100 left.
  EXPECT_EQ(operatorsOf(encoder), (Ops{{4, {0}}, {6, {100, 200, -100}}, {14, {}}}));
  ps::Charstring cs;
  cs.type2 = true;
  encoder.write(cs);
  // 100 is one byte, 100 + 139 = 0xEF, and -100 is 0x27; 200 needs two, 0xF7 and 200 - 108 = 0x5C.
  EXPECT_EQ(cs.bytes, (std::vector<uint8_t>{0x8B, 0x04, 0xEF, 0xF7, 0x5C, 0x27, 0x06, 0x0E}));
  EXPECT_EQ(encoder.outline().box, ku::Rect(0, 0, 100, 200));
}

TEST(PsEncoder, Type2MergesAlternatingCurves) {
  Font font;
  ku::Glyph* circle = font.add("o", 0);
  // A curve is two Cubic nodes for its control points and a Line node for its end. The last curve
  // returns to the start, so no closing line is due.
  addContour(circle, {Node(Node::Move, 0, 50), Node(Node::Cubic, 0, 78), Node(Node::Cubic, 22, 100),
                      Node(Node::Line, 50, 100), Node(Node::Cubic, 78, 100), Node(Node::Cubic, 100, 78),
                      Node(Node::Line, 100, 50), Node(Node::Cubic, 100, 22), Node(Node::Cubic, 78, 0),
                      Node(Node::Line, 50, 0), Node(Node::Cubic, 22, 0), Node(Node::Cubic, 0, 22),
                      Node(Node::Line, 0, 50)});
  ps::PsEncoder encoder;
  encoder.setFlags(true, true, false);
  encoder.encodeGlyph(circle, font.set());
  Ops ops = operatorsOf(encoder);
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0], (std::pair<int, std::vector<double>>{4, {50}}));
  EXPECT_EQ(ops[1].first, 30);
  // Each curve leaves out its two zero deltas and keeps 4 operands, and 4 * 4 = 16 fit in one
  // vhcurveto.
  EXPECT_EQ(ops[1].second.size(), 16u);
  EXPECT_EQ(ops[2].first, 14);
}

TEST(PsEncoder, Type2FreeEndingCurveJoinsOnlyAfterTheMatchingStart) {
  Font font;
  // v-h curve then a curve starting horizontal and ending free (kind 10).
  ku::Glyph* joins = font.add("j", 0);
  addContour(joins, {Node(Node::Move, 0, 0), Node(Node::Cubic, 0, 10), Node(Node::Cubic, 10, 20),
                     Node(Node::Line, 20, 20), Node(Node::Cubic, 30, 20), Node(Node::Cubic, 40, 30),
                     Node(Node::Line, 50, 45)});
  // h-v curve then the same kind 10 curve.
  ku::Glyph* splits = font.add("s", 0);
  addContour(splits, {Node(Node::Move, 0, 0), Node(Node::Cubic, 10, 0), Node(Node::Cubic, 20, 10),
                      Node(Node::Line, 20, 20), Node(Node::Cubic, 30, 20), Node(Node::Cubic, 40, 30),
                      Node(Node::Line, 50, 45)});
  ps::PsEncoder encoder;
  encoder.setFlags(true, true, false);
  encoder.encodeGlyph(joins, font.set());
  // The first curve gives dy1, dx2, dy2 and dx3, all 10. The second gives dx1 10, dx2 10, dy2 10,
  // dy3 15 and last dx3 10. A free end puts its extra operand at the very end, so it can only
  // close a run.
  EXPECT_EQ(operatorsOf(encoder)[1], (std::pair<int, std::vector<double>>{30, {10, 10, 10, 10, 10, 10, 10, 15, 10}}));
  encoder.encodeGlyph(splits, font.set());
  Ops ops = operatorsOf(encoder);
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[1].first, 31);
  // Alone, it is an hvcurveto with the trailing end operand.
  EXPECT_EQ(ops[2], (std::pair<int, std::vector<double>>{31, {10, 10, 10, 15, 10}}));
}

// Points in, Type 2 path operators out: each case is one contour starting at
// the origin (so the move is vmoveto 0) and the operators after the move.
TEST(PsEncoder, Type2ShortestCurveForms) {
  struct Case {
    const char* what;
    std::vector<Node> nodes;
    Ops path;
  };
  auto curve = [](double x1, double y1, double x2, double y2, double x3, double y3) {
    return std::vector<Node>{Node(Node::Cubic, x1, y1), Node(Node::Cubic, x2, y2), Node(Node::Line, x3, y3)};
  };
  auto join = [](std::initializer_list<std::vector<Node>> parts) {
    std::vector<Node> all{Node(Node::Move, 0, 0)};
    for (const std::vector<Node>& p : parts)
      all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // Nodes are absolute points, operands are relative. The expected forms are the shorter ones: in
  // the third case one rcurveline costs 14 operands and one operator, 15 in all, while an
  // hvcurveto for the middle curve would make it 6 + 5 + 2 operands and three operators, 16. With
  // two horizontal ends after a free curve, rrcurveto and hhcurveto cost 6 + 9 + 2 = 17 against 18
  // + 1 = 19 for one rrcurveto.
  const Case cases[] = {
      {"horizontal start, free end", join({curve(10, 0, 20, 10, 30, 25)}), {{31, {10, 10, 10, 15, 10}}}},
      {"vertical start, free end", join({curve(0, 10, 10, 20, 25, 30)}), {{30, {10, 10, 10, 15, 10}}}},
      {"free curve, axis-start curve and a line stay one rcurveline",
       join({curve(10, 5, 20, 15, 30, 30), curve(40, 30, 50, 40, 60, 55), {Node(Node::Line, 70, 60)}}),
       {{24, {10, 5, 10, 10, 10, 15, 10, 0, 10, 10, 10, 15, 10, 5}}}},
      {"vertical-start curve after a free curve joins the rrcurveto",
       join({curve(10, 5, 20, 15, 30, 30), curve(30, 40, 40, 50, 55, 60)}),
       {{8, {10, 5, 10, 10, 10, 15, 0, 10, 10, 10, 15, 10}}}},
      {"free start, axis end after a free curve joins the rrcurveto",
       join({curve(10, 5, 20, 15, 30, 30), curve(40, 35, 50, 45, 60, 45)}),
       {{8, {10, 5, 10, 10, 10, 15, 10, 5, 10, 10, 10, 0}}}},
      {"... unless an hhcurveto can go on",
       join({curve(10, 5, 20, 15, 30, 30), curve(40, 35, 50, 45, 60, 45), curve(70, 45, 80, 50, 90, 50)}),
       {{8, {10, 5, 10, 10, 10, 15}}, {27, {5, 10, 10, 10, 10, 10, 10, 5, 10}}}},
      {"hhcurveto with a leading dy", join({curve(10, 5, 20, 15, 30, 15), curve(40, 15, 50, 20, 60, 20)}),
       {{27, {5, 10, 10, 10, 10, 10, 10, 5, 10}}}},
      {"vvcurveto with a leading dx", join({curve(5, 10, 15, 20, 15, 30), curve(15, 40, 20, 50, 20, 60)}),
       {{26, {5, 10, 10, 10, 10, 10, 5, 10, 10}}}},
      {"hv run closed by a free end",
       join({curve(10, 0, 20, 10, 20, 20), curve(20, 30, 30, 40, 40, 40), curve(50, 40, 60, 50, 70, 65)}),
       {{31, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 15, 10}}}},
      {"alternating lines", join({{Node(Node::Line, 10, 0), Node(Node::Line, 10, 20), Node(Node::Line, 30, 20)}}),
       {{6, {10, 20, 20}}}},
  };
  Font font;
  ps::PsEncoder encoder;
  encoder.setFlags(true, true, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::Glyph* g = font.add(c.what, 0);
    ku::Contour contour(false);
    contour.nodes = c.nodes;
    g->kumoData()->addContour(contour);
    // One encoder takes all the cases, so encodeGlyph must drop the operators of the glyph before;
    // a leftover would show in the full comparison.
    encoder.encodeGlyph(g, font.set());
    Ops expected{{4, {0}}};
    expected.insert(expected.end(), c.path.begin(), c.path.end());
    expected.push_back({14, {}});
    EXPECT_EQ(operatorsOf(encoder), expected);
  }
}

TEST(PsEncoder, Type2AxisStartCurveRespectsTheOperandLimit) {
  Font font;
  ku::Glyph* g = font.add("long", 0);
  std::vector<Node> nodes{Node(Node::Move, 0, 0)};
  double x = 0, y = 0;
  // Adds a curve from the current point: the second control point lies (10, 10) beyond the first
  // and the end (10, 5) beyond that, so x advances by dx1 + 20 and y by dy1 + 15.
  auto add = [&](double dx1, double dy1) {
    nodes.push_back(Node(Node::Cubic, x + dx1, y + dy1));
    nodes.push_back(Node(Node::Cubic, x + dx1 + 10, y + dy1 + 10));
    x += dx1 + 20;
    y += dy1 + 15;
    nodes.push_back(Node(Node::Line, x, y));
  };
  // Seven free curves use 7 * 6 = 42 operands. An eighth brings them to the limit of 48, and a
  // ninth would need 54.
  for (int i = 0; i < 7; ++i)
    add(10, 5);
  add(10, 0);  // fills the rrcurveto to 48 operands
  add(10, 0);  // must open its own operator
  ku::Contour contour(false);
  contour.nodes = nodes;
  g->kumoData()->addContour(contour);
  ps::PsEncoder encoder;
  encoder.setFlags(true, true, false);
  encoder.encodeGlyph(g, font.set());
  Ops ops = operatorsOf(encoder);
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[1].first, 8);
  EXPECT_EQ(ops[1].second.size(), 48u);
  EXPECT_EQ(ops[2], (std::pair<int, std::vector<double>>{31, {10, 10, 10, 5, 10}}));
}

TEST(PsEncoder, Type2LinesAndCurvesCombine) {
  Font font;
  ku::Glyph* g = font.add("g", 0);
  addContour(g, {Node(Node::Move, 0, 0), Node(Node::Cubic, 10, 5), Node(Node::Cubic, 20, 15), Node(Node::Line, 30, 30),
                 Node(Node::Line, 40, 50), Node(Node::Line, 60, 70), Node(Node::Cubic, 70, 75),
                 Node(Node::Cubic, 80, 85), Node(Node::Line, 90, 90)});
  ps::PsEncoder encoder;
  encoder.setFlags(true, true, false);
  encoder.encodeGlyph(g, font.set());
  // rrcurveto + line = rcurveline; the next line opens an rlineto, which a
  // free curve turns into rlinecurve.
  EXPECT_EQ(idsOf(encoder), (std::vector<int>{4, 24, 25, 14}));
  EXPECT_EQ(operatorsOf(encoder)[1].second.size(), 8u);
  EXPECT_EQ(operatorsOf(encoder)[2].second.size(), 8u);
}

TEST(PsEncoder, Type2StemOperatorsStayWithinOperandLimit) {
  Font font;
  ku::Glyph* g = font.add("bars", 300);
  ku::Layer& body = g->kumoData()->bodyLayer();
  for (int i = 0; i < 30; ++i)
    body.hints.push_back(ku::Hint(i * 100.0, 20, true));
  // Added with 50 before 10 to show the sort. A stem is measured from the end of the one before,
  // so 50 is stored as 50 - 40 = 10.
  body.hints.push_back(ku::Hint(50, 30, false));
  body.hints.push_back(ku::Hint(10, 30, false));
  ps::PsEncoder encoder;
  encoder.setFlags(true, true, false);
  encoder.encodeGlyph(g, font.set());
  Ops ops = operatorsOf(encoder);
  ASSERT_EQ(ops.size(), 5u);  // width, hstem, hstem, vstem, endchar
  EXPECT_EQ(ops[0], (std::pair<int, std::vector<double>>{0, {300}}));
  EXPECT_EQ(ops[1].first, 1);
  // 24 pairs would be 48 operands, but the width is still on the stack below them and would make
  // it 49. So the first operator takes 23 stems and the other 7 give 14 operands.
  EXPECT_EQ(ops[1].second.size(), 46u);
  EXPECT_EQ(ops[2].first, 1);
  EXPECT_EQ(ops[2].second.size(), 14u);
  // The first pair of a new operator is relative to 0 again, as readers
  // (FreeType, fontTools, our own) take it: the 24th stem lies at 2300.
  EXPECT_EQ(ops[2].second[0], 2300);
  // Vertical stems sorted and relative, starting again from 0.
  EXPECT_EQ(ops[3], (std::pair<int, std::vector<double>>{3, {10, 30, 10, 30}}));
  EXPECT_EQ(ops[4].first, 14);
}

TEST(PsEncoder, Type1ProgramShape) {
  Font font;
  ku::Glyph* g = font.add("eq", 600);
  // First point (0, 100) while the box starts at x = -10.
  addContour(g, {Node(Node::Move, 0, 100), Node(Node::Line, 200, 100), Node(Node::Line, 200, 150),
                 Node(Node::Line, -10, 150)});
  addRect(g, 0, 300, 200, 350);
  ku::Layer& body = *g->kumoData()->findLayer("Body");
  body.hints = {ku::Hint(50, 80, false)};
  ps::PsEncoder encoder;
  encoder.encodeGlyph(g, font.set());
  Ops ops = operatorsOf(encoder);
  // After hsbw and the vstem each contour is a move, three lines and a closepath (9). Type 1
  // writes one line per operator, so the sides are not merged as in Type 2.
  EXPECT_EQ(idsOf(encoder), (std::vector<int>{13, 3, 21, 6, 7, 6, 9, 21, 6, 7, 6, 9, 14}));
  EXPECT_EQ(ops[0].second, (std::vector<double>{-10, 600}));
  // Type 1 counts x from the side bearing, here the left of the box at -10: the stem at 50 becomes
  // 50 + 10 = 60, and the first move to (0, 100) becomes 10, 100.
  EXPECT_EQ(ops[1].second, (std::vector<double>{60, 80}));
  EXPECT_EQ(ops[2].second, (std::vector<double>{10, 100}));
}

TEST(PsEncoder, Type1HintReplacementCalls) {
  Font font;
  ku::Glyph* g = font.add("r", 500);
  addContour(g, {Node(Node::Move, 0, 0), Node(Node::Line, 100, 0), Node(Node::Line, 100, 100),
                 Node(Node::Line, 0, 100)});
  ku::Layer& body = *g->kumoData()->findLayer("Body");
  body.hints = {ku::Hint(0, 20, true), ku::Hint(80, 20, true), ku::Hint(0, 10, false)};
  // The first number is the kind: 1 takes a horizontal hint and 2 a vertical one, by index into
  // hints; 3 starts a new set at a node, with a subroutine number as third value. Index 9 has no
  // hint behind it and declares nothing.
  body.hintCommands = {ku::HintCommand(1, 0), ku::HintCommand(2, 2), ku::HintCommand(2, 9),
                       ku::HintCommand(3, 2, 5), ku::HintCommand(1, 1), ku::HintCommand(3, 40, 6)};
  ps::PsEncoder encoder;
  encoder.encodeGlyph(g, font.set());
  // Only the hints before the first replacement point are declared; the
  // replacement at node 2 calls subroutine 5; node 40 does not exist.
  EXPECT_EQ(idsOf(encoder), (std::vector<int>{13, 1, 3, 4, 6, 1016, 1017, 10, 7, 6, 9, 14}));
  // The call stands before the line that ends at node 2. Its operands are the subroutine 5, the
  // argument count 1 and the OtherSubrs entry 3; the pop and callsubr after it then run that
  // subroutine.
  EXPECT_EQ(operatorsOf(encoder)[5].second, (std::vector<double>{5, 1, 3}));
}

TEST(PsEncoder, Type2HintMasksFollowTheReplacementSets) {
  Font font;
  ku::Glyph* g = font.add("r", 0);
  addContour(g, {Node(Node::Move, 0, 0), Node(Node::Line, 100, 0), Node(Node::Line, 100, 100),
                 Node(Node::Line, 0, 100)});
  ku::Layer& body = *g->kumoData()->findLayer("Body");
  // Two overlapping horizontal hints, one vertical hint in both sets.
  body.hints = {ku::Hint(0, 20, true), ku::Hint(10, 20, true), ku::Hint(0, 10, false)};
  ps::PsEncoder encoder;
  encoder.setFlags(true, true, false);

  // Set {0, 2}, then {1, 2} from node 2; a set at a node the layer lacks
  // is never reached.
  body.hintCommands = {ku::HintCommand(1, 0), ku::HintCommand(2, 2), ku::HintCommand(3, 2),
                       ku::HintCommand(1, 1), ku::HintCommand(2, 2), ku::HintCommand(3, 40),
                       ku::HintCommand(1, 0)};
  // The second stem starts at 10, which is -10 from the end of the first at 20. Mask bits run from
  // the high end: 0xA0, 1010 0000, turns on the first horizontal stem and the vertical one, and
  // 0x60, 0110 0000, the second and the vertical one. The new mask goes in before the line to node
  // 2, so the hlineto ends after one operand.
  encoder.encodeGlyph(g, font.set());
  // hstemhm, the vertical stem taken by the first hintmask, the masks in
  // declared order (bits: h 0..20, h 10..30, v 0..10).
  EXPECT_EQ(operatorsOf(encoder), (Ops{{18, {0, 20, -10, 20}}, {0, {0, 10}}, {19, {0xA0}}, {4, {0}}, {6, {100}},
                                       {19, {0x60}}, {7, {100, -100}}, {14, {}}}));
  ps::Charstring cs;
  cs.type2 = true;
  // Mask bytes are written raw after operator 19; as a number, 160 would take the two bytes 0xF7
  // 0x34.
  encoder.write(cs);
  EXPECT_EQ(cs.bytes, (std::vector<uint8_t>{0x8B, 0x9F, 0x81, 0x9F, 0x12, 0x8B, 0x95, 0x13, 0xA0, 0x8B, 0x04, 0xEF,
                                            0x06, 0x13, 0x60, 0xEF, 0x27, 0x07, 0x0E}));

  struct Case {
    const char* what;
    std::vector<ku::HintCommand> commands;
    std::vector<int> ids;
  };
  const std::vector<Case> cases = {
      // One set: its stems only, plain stem operators.
      {"one set", {ku::HintCommand(1, 1), ku::HintCommand(2, 2)}, {1, 3, 4, 6, 14}},
      // Equal sets need no mask.
      {"equal sets",
       {ku::HintCommand(1, 0), ku::HintCommand(3, 2), ku::HintCommand(1, 0), ku::HintCommand(3, 3),
        ku::HintCommand(1, 0)},
       {1, 4, 6, 14}},
      // Hints the layer lacks are left out of the sets.
      {"missing hint",
       {ku::HintCommand(1, 0), ku::HintCommand(1, 1000), ku::HintCommand(3, 3), ku::HintCommand(1, 1)},
       {18, 19, 4, 6, 19, 6, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // body refers to the glyph's own layer, so the next encodeGlyph sees the new commands with the
    // same hints.
    body.hintCommands = c.commands;
    encoder.encodeGlyph(g, font.set());
    EXPECT_EQ(idsOf(encoder), c.ids);
  }
}

TEST(PsEncoder, Type2HintSetsBeyondTheMaskSizeKeepTheFirstSet) {
  Font font;
  ku::Glyph* g = font.add("comb", 0);
  addRect(g, 0, 0, 100, 100);
  ku::Layer& body = *g->kumoData()->findLayer("Body");
  for (int i = 0; i < 100; ++i)
    body.hints.push_back(ku::Hint(i * 10.0, 5, true));
  for (int i = 0; i < 100; ++i)
    body.hintCommands.push_back(ku::HintCommand(1, i));
  // Hints 0 to 49 now come before the replacement and 50 to 99 after it. Together they are 100
  // stems, more than the 96 a Type 2 mask can cover.
  body.hintCommands.insert(body.hintCommands.begin() + 50, ku::HintCommand(3, 2));
  ps::PsEncoder encoder;
  encoder.setFlags(true, true, false);
  encoder.encodeGlyph(g, font.set());
  // No hintmask appears. The 50 stems of the first set make 100 operands, which takes three hstem
  // operators of at most 48.
  EXPECT_EQ(idsOf(encoder), (std::vector<int>{1, 1, 1, 4, 6, 14}));
  EXPECT_EQ(encoder.outline().hstems.size(), 50u);
}

TEST(PsEncoder, AccentedComposites) {
  Font font;
  addRect(font.add("A", 600), 80, 0, 500, 700);
  addRect(font.add("acute", 300), 20, 500, 200, 700);
  ku::Glyph* aacute = font.add("Aacute", 600);
  // A base left in place and an accent that is only moved, both in the standard encoding, can be
  // written as two character codes instead of outlines.
  aacute->components = {ku::Component("A", ku::Matrix()), ku::Component("acute", ku::Matrix::translation(400, 300))};

  ps::PsEncoder type1;
  type1.setMatrix(ku::Matrix::scaling(0.5, 0.5));
  type1.encodeGlyph(aacute, font.set());
  // Halved, the base starts at 40, the accent's own left edge is at 10 and its offset is 200, 150.
  // The accent is placed by side bearings, so its x is 200 + 10 - 40 = 170. 65 and 194 are the
  // codes of A and acute. This operator ends the program, so no endchar follows.
  EXPECT_EQ(operatorsOf(type1), (Ops{{13, {40, 300}}, {1006, {10, 170, 150, 65, 194}}}));

  ps::PsEncoder type2;
  type2.setFlags(true, true, false);
  type2.setWidths(500, 500);
  type2.encodeGlyph(aacute, font.set());
  // Type 2 hands the pair to endchar with the plain offset 400, 300 and no side bearing terms; the
  // width is 600 - 500 = 100.
  EXPECT_EQ(operatorsOf(type2), (Ops{{0, {100}}, {14, {400, 300, 65, 194}}}));
  // The box covers the accent too.
  EXPECT_EQ(type2.outline().box, ku::Rect(80, 0, 600, 1000));
}

TEST(PsEncoder, CompositesThatCannotUseTheAccentForm) {
  Font font;
  addRect(font.add("A", 600), 80, 0, 500, 700);
  addRect(font.add("acute", 300), 20, 500, 200, 700);
  addRect(font.add("grave", 300), 20, 500, 200, 700);
  addRect(font.add("uni0301", 300), 20, 500, 200, 700);
  // The composite made here qualifies for the accent form; the cases below each break one
  // condition of it.
  auto make = [&](const std::string& name) {
    ku::Glyph* g = font.add(name, 600);
    g->components = {ku::Component("A", ku::Matrix()), ku::Component("acute", ku::Matrix::translation(200, 150))};
    return g;
  };
  // The accent operator has room for one offset and two codes. A shifted base, a scaled accent, a
  // third component, an outline of the glyph's own or an accent without a standard code does not
  // fit, and the outlines are written out.
  std::vector<ku::Glyph*> glyphs;
  glyphs.push_back(make("moved"));
  glyphs.back()->components.front().matrix = ku::Matrix::translation(1, 0);
  glyphs.push_back(make("scaled"));
  glyphs.back()->components.back().matrix = ku::Matrix(1.1, 0, 0, 1, 200, 150);
  glyphs.push_back(make("three"));
  glyphs.back()->components.push_back(ku::Component("grave", ku::Matrix()));
  glyphs.push_back(make("own"));
  addRect(glyphs.back(), 0, 0, 10, 10);
  glyphs.push_back(make("unencoded"));
  glyphs.back()->components.back().baseName = "uni0301";
  for (ku::Glyph* g : glyphs) {
    SCOPED_TRACE(g->name);
    ps::PsEncoder encoder;
    encoder.encodeGlyph(g, font.set());
    EXPECT_EQ(idsOf(encoder).back(), 14);
    // One rectangle gives 4 items, a move and three lines, so more than 4 shows that components
    // were expanded.
    EXPECT_GT(encoder.outline().items.size(), 4u);
  }
  ps::PsEncoder cid;
  cid.setCidKeyed(true);
  // This composite is left as made, so only the CID setting keeps it from the accent form; its two
  // rectangles make the 8 items.
  cid.encodeGlyph(make("cid"), font.set());
  EXPECT_EQ(cid.outline().items.size(), 8u);
}

TEST(PsEncoder, ComponentsFollowTheEncoderMatrix) {
  Font font;
  addRect(font.add("dot", 100), 0, 0, 100, 100);
  ku::Glyph* g = font.add("twodots", 600);
  g->components = {ku::Component("dot", ku::Matrix::translation(200, 0)),
                   ku::Component("dot", ku::Matrix::translation(400, 0))};
  ps::PsEncoder encoder;
  encoder.setFlags(true, true, false);
  encoder.setMatrix(ku::Matrix::scaling(0.5, 0.5));
  encoder.encodeGlyph(g, font.set());
  // The component's matrix applies first and the encoder's after it, so the offsets shrink too:
  // 200 becomes 100, 400 becomes 200, and the second dot ends at 200 + 50 = 250.
  EXPECT_EQ(encoder.outline().box, g->boundingBox(*font.set(), ku::Matrix::scaling(0.5, 0.5), false));
  EXPECT_EQ(encoder.outline().box, ku::Rect(100, 0, 250, 50));
}

TEST(PsEncoder, CyclicComponentsEnd) {
  Font font;
  ku::Glyph* a = font.add("a", 100);
  ku::Glyph* b = font.add("b", 100);
  addRect(a, 0, 0, 10, 10);
  // Each glyph uses the other, so following components without a stop would never end; the check
  // is that the call returns with an endchar.
  a->components = {ku::Component("b", ku::Matrix::translation(1, 0))};
  b->components = {ku::Component("a", ku::Matrix::translation(1, 0))};
  ps::PsEncoder encoder;
  encoder.setFlags(true, true, true);
  encoder.encodeGlyph(a, font.set());
  EXPECT_EQ(idsOf(encoder).back(), 14);
}

TEST(PsEncoder, GlyphWithoutOutline) {
  Font font;
  ku::Glyph* space = font.add("space", 250);
  ps::PsEncoder type1;
  type1.encodeGlyph(space, font.set());
  // hsbw is written even without an outline, with a side bearing of 0. In the Type 2 run below,
  // the width equals the default and endchar alone remains.
  EXPECT_EQ(operatorsOf(type1), (Ops{{13, {0, 250}}, {14, {}}}));
  ps::PsEncoder type2;
  type2.setFlags(true, true, false);
  type2.setWidths(250, 0);
  type2.encodeGlyph(space, font.set());
  EXPECT_EQ(operatorsOf(type2), (Ops{{14, {}}}));
}

// Writing a glyph's charstring straight from its items gives the bytes its
// operator list gives: every item kind, the side bearing of the first
// move, closepaths, replacement calls, numbers of every size, the accent
// form, an empty glyph and the Type 2 mode, which keeps its operators.
TEST(PsEncoder, CharstringStraightFromTheItemsEqualsTheOperators) {
  Font font;
  ku::Glyph* lines = font.add("lines", 600);
  // Horizontal, vertical and free lines; the first move off both axes.
  addContour(lines, {Node(Node::Move, 30, 20), Node(Node::Line, 300, 20), Node(Node::Line, 300, 400),
                     Node(Node::Line, 100, 500)});
  // A second contour whose move is horizontal, then vertical.
  addContour(lines, {Node(Node::Move, 400, 500), Node(Node::Line, 500, 600), Node(Node::Line, 450, 700)});
  addContour(lines, {Node(Node::Move, 450, 900), Node(Node::Line, 700, 950), Node(Node::Line, 650, 1000)});
  ku::Glyph* curves = font.add("curves", 600);
  // Curves that start and end on either axis or on neither (the kinds of
  // Item::classify), and a quadratic run.
  addContour(curves, {Node(Node::Move, 0, 0), Node(Node::Cubic, 100, 0), Node(Node::Cubic, 200, 50),
                      Node(Node::Line, 200, 150), Node(Node::Cubic, 200, 250), Node(Node::Cubic, 150, 300),
                      Node(Node::Line, 50, 300), Node(Node::Cubic, 20, 310), Node(Node::Cubic, 10, 330),
                      Node(Node::Line, 10, 400), Node(Node::Cubic, 30, 420), Node(Node::Cubic, 60, 430),
                      Node(Node::Line, 90, 430), Node(Node::Cubic, 120, 470), Node(Node::Cubic, 160, 480),
                      Node(Node::Line, 190, 520), Node(Node::Off, 300, 600), Node(Node::Off, 400, 450),
                      Node(Node::Off, 350, 200), Node(Node::Line, 250, 100)});
  ku::Glyph* far = font.add("far", 600);
  // Operands of one, two, three and five bytes, and halves rounded.
  addContour(far, {Node(Node::Move, -2000, 0), Node(Node::Line, 40000, 7.5), Node(Node::Line, 40000, -1500.5),
                   Node(Node::Line, 1e6, 100)});
  ku::Glyph* replaced = font.add("replaced", 500);
  addRect(replaced, 0, 0, 100, 100);
  addRect(replaced, 200, 0, 300, 100);
  ku::Layer& body = *replaced->kumoData()->findLayer("Body");
  body.hints = {ku::Hint(0, 20, true), ku::Hint(80, 20, true)};
  body.hintCommands = {ku::HintCommand(1, 0), ku::HintCommand(3, 2, 5), ku::HintCommand(1, 1),
                       ku::HintCommand(3, 4, 3000), ku::HintCommand(3, 6, -1)};
  addRect(font.add("A", 600), 80, 0, 500, 700);
  addRect(font.add("acute", 300), 20, 500, 200, 700);
  ku::Glyph* aacute = font.add("Aacute", 600);
  aacute->components = {ku::Component("A", ku::Matrix()), ku::Component("acute", ku::Matrix::translation(400, 300))};
  ku::Glyph* space = font.add("space", 250);

  struct Mode {
    const char* name;
    bool type2;
    ku::Matrix matrix;
  };
  // The scaled mode turns whole coordinates into fractions, so both ways of writing must also
  // round alike.
  for (const Mode& mode : {Mode{"Type 1", false, ku::Matrix()}, Mode{"Type 1 scaled", false, ku::Matrix::scaling(0.3, 0.7)},
                           Mode{"Type 2", true, ku::Matrix()}}) {
    SCOPED_TRACE(mode.name);
    ps::PsEncoder encoder;
    encoder.setFlags(mode.type2, true, false);
    encoder.setMatrix(mode.matrix);
    for (const ku::Glyph* g : {lines, curves, far, replaced, aacute, space}) {
      SCOPED_TRACE(g->name);
      // Both copies start from the outline the encoder has set up, so they work with the same
      // flags and matrix.
      ps::PsOutline listed(encoder.outline()), straight(encoder.outline());
      listed.generate(g, font.set());
      ps::Charstring expected, written;
      expected.type2 = written.type2 = mode.type2;
      expected.putLeadingBytes(4);
      written.putLeadingBytes(4);
      ps::PsEncoder::writeOperators(listed, expected);
      // Given the charstring, generate writes the bytes itself, without the separate
      // writeOperators step used for expected.
      straight.generate(g, font.set(), written);
      EXPECT_EQ(written.bytes, expected.bytes);
      // The shortest program is the space in Type 2: four leading bytes, two for the width 250 and
      // one for endchar make 7.
      EXPECT_GT(written.bytes.size(), 6u);
    }
  }
}

TEST(CffEncoder, FontBoxAndCharstrings) {
  Font font;
  ku::Glyph* box = font.add("box", 1000);
  addRect(box, 50, 10, 900, 700);
  ku::Glyph* space = font.add("space", 250);
  ku::Glyph* low = font.add("low", 500);
  addRect(low, -50, -200, 100, 100);

  ps::CffEncoder encoder;
  encoder.setFlags(true, true, false);
  encoder.setWidths(1000, 0);
  encoder.addGlyph(box, font.set());
  EXPECT_EQ(encoder.fontBox, ku::Rect(50, 10, 900, 700));
  encoder.addGlyph(space, font.set());
  // A glyph without an outline still counts, as an empty box at the origin, so the left and bottom
  // edges drop from 50 and 10 to 0.
  EXPECT_EQ(encoder.fontBox, ku::Rect(0, 0, 900, 700));
  encoder.addGlyph(low, font.set());
  EXPECT_EQ(encoder.fontBox, ku::Rect(-50, -200, 900, 700));
  encoder.addGlyph(space, font.set());
  // The origin already lies inside, so nothing changes now. The repeated glyph still gets a
  // charstring of its own, which makes the count below 4.
  EXPECT_EQ(encoder.fontBox, ku::Rect(-50, -200, 900, 700));

  encoder.finish();
  ASSERT_EQ(encoder.charstrings.size(), 4u);
  EXPECT_EQ(encoder.subroutinesSize(), 0u);
  uint32_t total = 0;
  for (const auto& cs : encoder.charstrings)
    total += static_cast<uint32_t>(cs->bytes.size());
  EXPECT_EQ(encoder.charstringsSize(), total);
  // space: width 250 - 0, then endchar.
  EXPECT_EQ(encoder.charstrings[1]->bytes, (std::vector<uint8_t>{0xF7, 0x8E, 0x0E}));

  // The first charstring decodes back to its operators.
  ot::CharstringReader reader;
  // The bytes stay with the encoder, which must outlive the reader.
  reader.data = encoder.charstrings[0]->bytes.data();
  reader.limit = static_cast<uint32_t>(encoder.charstrings[0]->bytes.size());
  EXPECT_EQ(reader.nextOperator(), 21);  // rmoveto 50 10
  EXPECT_EQ(reader.stack.peekInt(2), 50);
  EXPECT_EQ(reader.stack.peekInt(1), 10);
  // The caller drops the used operands by hand here, whereas nextDictOperator clears the stack
  // itself.
  reader.stack.count = 0;
  EXPECT_EQ(reader.nextOperator(), 6);  // hlineto 850 690 -850
  EXPECT_EQ(reader.stack.count, 3);
  EXPECT_EQ(reader.stack.peekInt(3), 850);
  reader.stack.count = 0;
  EXPECT_EQ(reader.nextOperator(), 14);
  EXPECT_EQ(reader.nextOperator(), ot::CharstringReader::kEndOfData);
}

TEST(CffEncoder, FixedPrecisionKeepsFractions) {
  Font font;
  ku::Glyph* g = font.add("half", 0);
  addContour(g, {Node(Node::Move, 0.5, 0), Node(Node::Line, 10, 0), Node(Node::Line, 10, 10)});
  ps::CffEncoder encoder;
  encoder.setFlags(true, true, false);
  encoder.setPrecision(1);
  encoder.addGlyph(g, font.set());
  encoder.finish();
  ot::CharstringReader reader;
  reader.data = encoder.charstrings[0]->bytes.data();
  reader.limit = static_cast<uint32_t>(encoder.charstrings[0]->bytes.size());
  EXPECT_EQ(reader.nextOperator(), 22);  // hmoveto 0.5
  // The fraction has to be read with peekReal, since the integer twin of 0.5 is rounded to 1.
  EXPECT_EQ(reader.stack.peekReal(1), 0.5);
}

}}  // namespace KESTREL_UNITY_ID
