/*
 * Runs hand-assembled Type 2 charstrings through the interpreter and compares what they leave
 * behind: outlines, advance, hints, components, operand stack or error code. Most tests use Drawn,
 * which does a whole run in its constructor and copies the stack and the exception code into its
 * own fields, so results are read after the interpreter is gone. Subroutine tests build an INDEX
 * first and pass its address in. The test with two interpreters alive at once sets up readers and
 * interpreters itself, because Drawn cannot interleave runs.
 */
#include "opentype/cff/t2interpreter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cff_fixture.h"
#include "model/contour.h"
#include "model/glyph.h"
#include "model/layer.h"
#include "model/shape.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "postscript/cffindex.h"
#include "postscript/charstringreader.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace cff_fixture;
using namespace cff_fixture::t2;

namespace {

// A loaded subroutine INDEX holding `elements`.
ot::CffIndex subrIndex(const std::vector<std::string>& elements) {
  // The elements are serialized and parsed back. The bytes and the reader end with this call while
  // callers go on using the result, so a loaded INDEX must not depend on them.
  std::string bytes = index(elements);
  ot::Reader in(bytes);
  ot::CffIndex result;
  result.get(in, true);
  return result;
}

// Runs one charstring on a fresh glyph whose advance is 777.
struct Drawn {
  // The charstring and the INDEXes need to last only until the constructor returns, so temporaries
  // will do. Local comes before global here, the reverse of the interpreter's own order.
  explicit Drawn(const std::string& charstring, const ot::CffIndex* local = nullptr,
               const ot::CffIndex* global = nullptr, double nominal = 0) {
    // No charstring here states 777 as its width, so finding it afterwards means no width was
    // taken.
    glyph->advance.x = 777;
    ot::CharstringReader reader;
    reader.data = reinterpret_cast<const uint8_t*>(charstring.data());
    reader.limit = static_cast<uint32_t>(charstring.size());
    ot::CharstringInterpreter interpreter(&reader, glyph.get(), global, local);
    interpreter.nominalWidth = nominal;
    try {
      result = interpreter.run();
    } catch (const ot::Exception& e) {
      code = e.code;
    }
    // Copied after a failure too. Both arrays describe the same operands: 7 2 div leaves 3.5 in
    // reals and 3 in integers.
    for (int k = 0; k < reader.stack.count; ++k) {
      reals.push_back(reader.stack.reals[k]);
      integers.push_back(reader.stack.integers[k]);
    }
  }

  // The contours as "M x y" / "L x y" / "C x y" words, one string each.
  std::vector<std::string> contours() {
    std::vector<std::string> out;
    ku::Layer* body = glyph->bodyLayer();
    if (!body) return out;
    for (const ku::Shape& shape : body->shapes)
      for (const ku::Contour& contour : shape.contours) {
        std::ostringstream s;
        // One word per node, so C marks a control point, not a whole curve. From 0,0 the rrcurveto
        // operands 10 20 30 40 50 60 print as C10,20 C40,60 and then the end point as L90,120.
        for (const ku::Node& node : contour.nodes)
          s << (node.kind == ku::Node::Move ? "M" : node.kind == ku::Node::Line ? "L" : "C") << node.point.x << ","
            << node.point.y << " ";
        out.push_back(s.str());
      }
    return out;
  }

  ku::Ref<ku::Glyph> glyph = ku::Ref<ku::Glyph>::adopt(new ku::Glyph);
  bool result = false;
  int code = 0;
  std::vector<double> reals;
  std::vector<int32_t> integers;
};

}  // namespace

TEST(CharstringInterpreter, DrawsContoursAndTakesTheWidth) {
  struct Case {
    const char* what;
    std::string charstring;
    std::vector<std::string> contours;
    double advance;
  };
  // A width is the one operand beyond what the first stack-clearing operator needs: hmoveto takes
  // one, so 550 100 means advance 550 and a move to 100; hstem takes pairs, so 300 0 10 leaves
  // 300. In hvcurveto the fifth operand, 5, shifts the end point from 30,70 to 35,70.
  const Case cases[] = {
      {"no width", ns({100}) + hmoveto + ns({50, 0}) + rlineto + endchar, {"M100,0 L150,0 "}, 777},
      {"width before a move", ns({550, 100}) + hmoveto + ns({0, 10}) + rlineto + endchar, {"M100,0 L100,10 "}, 550},
      {"width before stems", ns({300, 0, 10}) + hstem + ns({0}) + vmoveto + endchar, {"M0,0 "}, 300},
      {"rrcurveto", ns({0, 0}) + rmoveto + ns({10, 20, 30, 40, 50, 60}) + rrcurveto + endchar,
       {"M0,0 C10,20 C40,60 L90,120 "}, 777},
      {"hvcurveto with a last extra", ns({0, 0}) + rmoveto + ns({10, 20, 30, 40, 5}) + hvcurveto + endchar,
       {"M0,0 C10,0 C30,30 L35,70 "}, 777},
      {"vhcurveto in pairs of groups", ns({0}) + hmoveto + ns({10, 20, 30, 40, 1, 2, 3, 4}) + vhcurveto + endchar,
       {"M0,0 C0,10 C20,40 L60,40 C61,40 C63,43 L63,47 "}, 777},
      {"hlineto alternates", ns({0}) + vmoveto + ns({10, 20, 30}) + hlineto + endchar,
       {"M0,0 L10,0 L10,20 L40,20 "}, 777},
      {"a move closes the contour", ns({0}) + hmoveto + ns({10}) + hlineto + ns({100}) + hmoveto + ns({5}) + vlineto +
                                        endchar,
       {"M0,0 L10,0 ", "M110,0 L110,5 "}, 777},
      {"bytes ending without endchar", ns({0, 0}) + rmoveto + ns({10, 0}) + rlineto, {"M0,0 L10,0 "}, 777},
      {"return ends the glyph, dropping the open contour", ns({0, 0}) + rmoveto + ns({10, 0}) + rlineto + ret, {}, 777},
  };
  // Running out of bytes and ending on return both count as success; they differ in whether the
  // open contour is kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawn run(c.charstring);
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.contours(), c.contours);
    EXPECT_EQ(run.glyph->advance.x, c.advance);
  }
  // The nominal width is added to a width operand.
  EXPECT_EQ(Drawn(ns({-100, 0}) + hmoveto + endchar, nullptr, nullptr, 600).glyph->advance.x, 500);
}

// Stem operands are relative to the previous edge: 10 20 30 40 gives 10 with width 20, then 30 +
// 30 = 60 with width 40. The 5 6 left on the stack at hintmask become a vertical stem.
TEST(CharstringInterpreter, RecordsHintsAndHintReplacement) {
  std::string charstring = ns({10, 20, 30, 40}) + hstemhm + ns({5, 6}) + hintmask + "\xa0" +  // hints 0 and 2
                           ns({0, 0}) + rmoveto + ns({10, 0}) + rlineto + ns({0, 10}) + rlineto +  // 3 nodes
                           hintmask + "\x40" + endchar;                                          // hint 1 from node 3
  Drawn run(charstring);
  ASSERT_EQ(run.code, 0);
  ku::Layer* body = run.glyph->bodyLayer();
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->hints.size(), 3u);
  EXPECT_EQ(body->hints[0], ku::Hint(10, 20, true));
  EXPECT_EQ(body->hints[1], ku::Hint(60, 40, true));
  EXPECT_EQ(body->hints[2], ku::Hint(5, 6, false));
  // In each pair 1 selects a horizontal hint and 2 a vertical one, by index, while 3 starts a
  // replacement at a node index. Mask a0 is 1010 0000, hints 0 and 2; mask 40 is hint 1, placed
  // after {3, 3} because three nodes exist by then.
  EXPECT_EQ(body->hintCommands, (std::vector<ku::HintCommand>{{1, 0}, {2, 2}, {3, 3}, {1, 1}}));
}

TEST(CharstringInterpreter, GlyphsDrawnSideBySideOnOneThreadKeepTheirOwnOutlines) {
  // Two interpreters alive at once on one thread, run in turns, into a
  // glyph whose "Body" already holds a hint, a hint command and a contour:
  // the new ones come after them, masks count the hint already there, and
  // nothing of one glyph lands in the other.
  auto reader = [](const std::string& charstring) {
    ot::CharstringReader r;
    r.data = reinterpret_cast<const uint8_t*>(charstring.data());
    r.limit = static_cast<uint32_t>(charstring.size());
    return r;
  };
  ku::Ref<ku::Glyph> first = ku::Ref<ku::Glyph>::adopt(new ku::Glyph);
  ku::Ref<ku::Glyph> second = ku::Ref<ku::Glyph>::adopt(new ku::Glyph);
  ku::Layer& kept = second->kumoData()->bodyLayer();
  kept.hints.emplace_back(1, 2, false);
  kept.hintCommands.emplace_back(2, 0);
  ku::Contour old;
  old.nodes.emplace_back(ku::Node::Move, 7, 7);
  kept.addContour(old);

  const std::string a = ns({10, 20}) + hstemhm + ns({0, 0}) + rmoveto + ns({5, 0}) + rlineto + endchar;
  // Mask c0 sets the two highest bits: hint 0 is the one already in the layer, hint 1 the new 30
  // 40. The final hmoveto leaves a contour of a single move.
  const std::string b = ns({30, 40}) + hstemhm + hintmask + "\xc0" + ns({100, 0}) + rmoveto + ns({0, 5}) + rlineto +
                        ns({50}) + hmoveto + endchar;
  ot::CharstringReader readerA = reader(a), readerB = reader(b);
  {
    // drawA is built first but runs last, after drawB has been built, run and destroyed, so state
    // shared between them would show up in either glyph.
    ot::CharstringInterpreter drawA(&readerA, first.get(), nullptr, nullptr);
    {
      ot::CharstringInterpreter drawB(&readerB, second.get(), nullptr, nullptr);
      EXPECT_TRUE(drawB.run());
    }
    EXPECT_TRUE(drawA.run());
  }
  auto contours = [](const ku::Layer& layer) {
    std::vector<std::size_t> sizes;
    for (const ku::Shape& shape : layer.shapes)
      for (const ku::Contour& c : shape.contours) sizes.push_back(c.nodes.size());
    return sizes;
  };
  const ku::Layer& bodyA = *first->bodyLayer();
  EXPECT_EQ(bodyA.hints, (std::vector<ku::Hint>{ku::Hint(10, 20, true)}));
  EXPECT_TRUE(bodyA.hintCommands.empty());
  EXPECT_EQ(contours(bodyA), (std::vector<std::size_t>{2}));
  const ku::Layer& bodyB = *second->bodyLayer();
  EXPECT_EQ(bodyB.hints, (std::vector<ku::Hint>{ku::Hint(1, 2, false), ku::Hint(30, 40, true)}));
  EXPECT_EQ(bodyB.hintCommands, (std::vector<ku::HintCommand>{{2, 0}, {2, 0}, {1, 1}}));
  EXPECT_EQ(contours(bodyB), (std::vector<std::size_t>{1, 2, 1}));
}

TEST(CharstringInterpreter, EndcharWithFourOperandsMakesAnAccentedCharacter) {
  // The operands are the accent's x and y shift, then the base and accent codes, which become
  // component names in decimal. A fifth operand in front, as in the second run, is the width.
  Drawn plain(ns({0, 0, 65, 97}) + endchar);
  ASSERT_EQ(plain.glyph->components.size(), 2u);
  EXPECT_EQ(plain.glyph->components.front(), ku::Component("65", ku::Matrix()));
  EXPECT_EQ(plain.glyph->components.back(), ku::Component("97", ku::Matrix()));
  EXPECT_EQ(plain.glyph->advance.x, 777);

  Drawn withWidth(ns({300, 10, 20, 65, 97}) + endchar);
  ASSERT_EQ(withWidth.glyph->components.size(), 2u);
  EXPECT_EQ(withWidth.glyph->components.back(), ku::Component("97", ku::Matrix::translation(10, 20)));
  EXPECT_EQ(withWidth.glyph->advance.x, 300);
}

TEST(CharstringInterpreter, ArithmeticLeavesItsResultsOnTheStack) {
  struct Case {
    const char* what;
    std::string charstring;
    std::vector<double> reals;
  };
  // Without endchar the bytes just run out and the operands stay for Drawn to copy. index counts
  // down from the top, so 1 picks 6. roll reduces its count by the group size: 30001 mod 3 is 1,
  // as in the case before.
  const Case cases[] = {
      {"sub", ns({2, 3}) + sub, {-1}},
      {"div", ns({7, 2}) + divOp, {3.5}},
      {"exch", ns({1, 2}) + exch, {2, 1}},
      {"index", ns({5, 6, 7, 1}) + indexOp, {5, 6, 7, 6}},
      {"roll", ns({5, 6, 7, 3, 1}) + roll, {7, 5, 6}},
      {"roll by a huge count", ns({5, 6, 7, 3, 30001}) + roll, {7, 5, 6}},
      {"ifelse with equal values", ns({1, 2, 5, 5}) + ifelse, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawn run(c.charstring);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.reals, c.reals);
  }
  EXPECT_EQ(Drawn(ns({7, 2}) + divOp).integers, std::vector<int32_t>{3});
}

// The subroutine number is the operand plus a bias, 107 for an INDEX below 1240 entries, so -107
// calls number 0. Its 7 stays on the shared stack, and 1 sub makes it 6.
TEST(CharstringInterpreter, CallsBiasedSubroutinesWhoseOperandsFlow) {
  ot::CffIndex one = subrIndex({ns({7}) + ret});
  Drawn run(ns({-107}) + callsubr + ns({1}) + sub, &one);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.reals, std::vector<double>{6});

  // 1240 subroutines move the bias to 1131.
  std::vector<std::string> many(1240, ret);
  // With the smaller bias, -1131 would come out as -1024, outside the INDEX, so getting 9 shows
  // that 1131 was used.
  many[0] = ns({9}) + ret;
  ot::CffIndex large = subrIndex(many);
  EXPECT_EQ(Drawn(ns({-1131}) + callgsubr, nullptr, &large).reals, std::vector<double>{9});

  // A subroutine that ends the glyph ends it there.
  ot::CffIndex ending = subrIndex({ns({10, 0}) + rlineto + endchar});
  // The endchar inside the subroutine must stop the caller too, or the line by 99 would add a
  // third node.
  Drawn ended(ns({0, 0}) + rmoveto + ns({-107}) + callsubr + ns({99, 0}) + rlineto, &ending);
  EXPECT_TRUE(ended.result);
  EXPECT_EQ(ended.contours(), std::vector<std::string>{"M0,0 L10,0 "});
}

TEST(CharstringInterpreter, FailuresRaiseTheirCodesAndKeepWhatWasFinished) {
  ot::CffIndex selfCalling = subrIndex({ns({-107}) + callsubr});
  // Ten levels of subroutines each calling the next ten times: shallow
  // enough, but far too much work for one glyph.
  std::vector<std::string> fanOut;
  // Number level calls number level + 1 ten times, so number 7, a bare return, would be reached
  // 10^7 times at a nesting of only 8. A depth limit alone would not stop this.
  for (int level = 0; level < 7; ++level) {
    std::string body;
    for (int k = 0; k < 10; ++k) body += ns({level + 1 - 107}) + callsubr;
    fanOut.push_back(body + ret);
  }
  fanOut.push_back(ret);
  ot::CffIndex fan = subrIndex(fanOut);
  const ot::CffIndex empty;
  struct Case {
    const char* what;
    std::string charstring;
    const ot::CffIndex* local;
    int code;
  };
  // Too few operands also reports kStackOverflow: rcurveline and rlinecurve both need at least
  // eight. Byte 1c announces a two-byte number, but one byte follows. Endless recursion ends as
  // kBadSubroutine, excessive work as kCharstringFailed.
  const Case cases[] = {
      {"number cut off", ns({0}) + hmoveto + std::string("\x1c\x01", 2), nullptr, ot::Exception::kTruncatedData},
      {"mask bytes cut off", ns({1, 2}) + hstem + hintmask, nullptr, ot::Exception::kTruncatedData},
      {"rcurveline with one operand", ns({1}) + rcurveline, nullptr, ot::Exception::kStackOverflow},
      {"rlinecurve with four operands", ns({1, 2, 3, 4}) + rlinecurve, nullptr, ot::Exception::kStackOverflow},
      {"division by zero", ns({1, 0}) + divOp, nullptr, ot::Exception::kDivisionByZero},
      {"negative roll count", ns({1, -1, 1}) + roll, nullptr, ot::Exception::kNegativeOperand},
      {"blend", ns({1}) + op(16), nullptr, ot::Exception::kBadOperator},
      {"callsubr without subroutines", ns({0}) + callsubr, nullptr, ot::Exception::kBadSubroutine},
      {"callsubr with an empty INDEX", ns({0}) + callsubr, &empty, ot::Exception::kBadSubroutine},
      {"callsubr past the INDEX", ns({-106}) + callsubr, &selfCalling, ot::Exception::kBadSubroutine},
      {"a subroutine calling itself", ns({-107}) + callsubr, &selfCalling, ot::Exception::kBadSubroutine},
      {"fanned-out calls", ns({-107}) + callsubr, &fan, ot::Exception::kCharstringFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Drawn(c.charstring, c.local).code, c.code);
  }

  // What was closed before the error stays; the open contour is dropped.
  Drawn broken(ns({0}) + hmoveto + ns({10}) + hlineto + ns({0}) + vmoveto + ns({10}) + hlineto + ns({1, 0}) + divOp);
  // The vmoveto closed the first contour; the second, from 10,0 to 20,0, was still open when 1 0
  // div raised the error.
  EXPECT_EQ(broken.code, ot::Exception::kDivisionByZero);
  EXPECT_EQ(broken.contours(), std::vector<std::string>{"M0,0 L10,0 "});
}

}}  // namespace KESTREL_UNITY_ID
