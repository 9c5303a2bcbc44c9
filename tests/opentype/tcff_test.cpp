/*
 * Builds small CFF tables byte by byte, reads them with ot::tCff and checks what comes out. A test
 * fills a fixture Table with Top DICT keys, charset, Private DICTs and charstrings; build() turns
 * it into bytes, read() hands those to a fresh table, and the expectations look at glyphs, names,
 * hinting values and log text. The test of damaged tables compares exception codes instead, and
 * the last one goes the other way, laying out a filled table and reading the result back. Where
 * messages matter, the LogCapture is created before read() so that the messages of that read are
 * caught.
 */
#include "opentype/cff/tcff.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cff_fixture.h"
#include "hinting/hintfixtures.h"
#include "model/contour.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/node.h"
#include "model/workers.h"
#include "opentype/cff/cffimpl.h"
#include "otcore/exception.h"
#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace cff_fixture;
using namespace cff_fixture::t2;
using tables_fixture::codeOf;
using tables_fixture::LogCapture;

namespace {

// Charset format 0 from string ids (glyph 0 is implied).
std::string charset0(std::initializer_list<int> sids) {
  // The leading zero byte is the format number; each string id then takes two bytes, in glyph
  // order from glyph 1.
  std::string s(1, '\0');
  for (int sid : sids) s += bigEndian(static_cast<uint32_t>(sid), 2);
  return s;
}

// The last on-curve point of the glyph's first contour.
ku::Point lastPoint(ku::Glyph* glyph) {
  // A glyph without a body, shape or contour yields (-1, -1), a point that none of the outlines
  // drawn here ends on, so a missing outline shows up as a failed comparison instead of a crash.
  ku::Layer* body = glyph->bodyLayer();
  if (!body || body->shapes.empty() || body->shapes[0].contours.empty()) return ku::Point(-1, -1);
  return body->shapes[0].contours[0].nodes.back().point;
}

using hintfixtures::zone;

// A size mismatch ends this helper alone, because ASSERT returns from the function it stands in;
// the calling test carries on with its other checks.
void expectZones(const std::vector<ku::Zone>& zones, const std::vector<ku::Zone>& expected) {
  ASSERT_EQ(zones.size(), expected.size());
  for (std::size_t k = 0; k < zones.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(zones[k].position, expected[k].position);
    EXPECT_EQ(zones[k].width, expected[k].width);
    EXPECT_EQ(zones[k].top, expected[k].top);
  }
}

}  // namespace

TEST(tCff, ReadsANameKeyedTable) {
  Table cff;
  cff.strings = {"Alpha", "Beta", "Test Family"};
  // The last number of each dict() call is the operator, with 1000 added for the two-byte ones
  // that start with 12. String ids from 391 up index the table's own strings, so 393 names the
  // third one, "Test Family".
  cff.topKeys = dict({393}, 3) + dict({12345}, 13) + dict({1, 2, 3}, 14) + dict({1}, 1001) + dict({-100}, 1003) +
                dict({50}, 1004);
  // Gives glyphs 1 to 5 their names: 391 and 392 are "Alpha" and "Beta", 34 and 35 are the
  // standard strings "A" and "B". Id 5000 lies past the three custom strings, so glyph 3 has no
  // name to find.
  cff.charset = charset0({391, 392, 5000, 34, 35});
  Private priv;
  // Blue and stem arrays are stored as differences from the previous value: -250, 0, 750, 10
  // stands for -250, -250, 500, 510. The last two entries set the default width 500 and the
  // nominal width 600.
  priv.dict = dict({-250, 0, 750, 10}, 6)         // a flat baseline zone at -250, a top zone 500..510
              + dict({-15, 15, 485, 15}, 8)       // family: baseline zone -15..0, top zone 485..500
              + dict({-200, 10}, 7)               // other blues: a bottom zone -200..-190
              + dict({80, 10}, 1012) + dict({60}, 1013) + di(50) + op(10) + dr("7.9") + op(1010) +
              dr("0.05") + op(1009) + dict({1}, 1014) + dict({500}, 20) + dict({600}, 21);
  // With fewer than 1240 subroutines the call operand is biased by 107, so -107 calls this one as
  // number 0, while 50 asks for number 157, which does not exist.
  priv.subrs = {ns({0, 10}) + rlineto + ret};
  cff.privates = {priv};
  // Glyph 1 gives hmoveto one operand too many; the extra first one, -100, is the width relative
  // to the nominal width. Glyph 4 finishes a contour and opens a second with hmoveto before its
  // bad call, which makes it possible to tell the finished contour from the one under way.
  cff.charStrings = {
      endchar,                                                              // .notdef
      ns({-100, 0}) + hmoveto + ns({100, 0}) + rlineto + ns({0, 100}) + rlineto + endchar,
      "",                                                                   // empty charstring
      ns({0, 0}) + rmoveto + ns({10, 0}) + rlineto + ns({-107}) + callsubr + endchar,
      ns({0, 0}) + rmoveto + ns({10, 0}) + rlineto + ns({0}) + hmoveto + ns({50}) + callsubr + endchar,
      ns({0, 0}) + rmoveto + endchar,
  };
  ot::tCff table;
  LogCapture log;
  read(table, cff.build());
  EXPECT_EQ(table.state, ot::Table::kRead);

  // Every charstring keeps its glyph index, the empty one included.
  ASSERT_EQ(table.glyphs.size(), 6u);
  std::vector<std::string> names;
  for (ku::Glyph* g : table.glyphs) names.push_back(g->name);
  // The unresolved string id leaves an empty name and does not shift the names after it.
  EXPECT_EQ(names, (std::vector<std::string>{".notdef", "Alpha", "Beta", "", "A", "B"}));
  EXPECT_EQ(table.glyphs[0]->advance.x, 500);
  EXPECT_EQ(table.glyphs[1]->advance.x, 500);  // -100 + nominal 600
  // An empty charstring states no width, so the glyph takes the default one.
  EXPECT_EQ(table.glyphs[2]->advance.x, 500);
  EXPECT_FALSE(table.glyphs[2]->hasBody(true));
  EXPECT_EQ(lastPoint(table.glyphs[1]), ku::Point(100, 100));
  EXPECT_EQ(lastPoint(table.glyphs[3]), ku::Point(10, 10));  // drawn by the local subroutine
  // A missing subroutine: logged, the glyph keeps its finished contour.
  EXPECT_NE(log.text().find("Error (OT exception): 46"), std::string::npos);
  EXPECT_EQ(lastPoint(table.glyphs[4]), ku::Point(10, 0));

  EXPECT_EQ(table.names.family, "Test Family");
  EXPECT_EQ(table.names.legacyFamily, "Test Family");
  EXPECT_EQ(table.names.byKeyword["ps_uid"], "12345");
  EXPECT_EQ(table.xuid, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(table.flags.monospaced);
  // The DICT gives the middle of the underline, the model its upper edge: -100 + 50 / 2 = -75.
  EXPECT_EQ(table.metrics.underlinePosition, -75);

  const ku::FontHinting& h = table.hinting;
  // A zone's width is its height: the flat baseline pair gives width 0.
  expectZones(h.blueZones, {zone(-250, 0, false), zone(500, 10, true), zone(-190, 10, false)});
  // A bottom zone is placed by its upper edge and a top zone by its lower one: -15..0 becomes
  // position 0, 485..500 becomes position 485, both 15 wide.
  expectZones(h.familyZones, {zone(0, 15, false), zone(485, 15, true)});
  ASSERT_EQ(h.psHorizontalStems.size(), 2u);
  EXPECT_EQ(h.psHorizontalStems[0].width, 80);
  // The second stem is stored as a difference: 80 + 10 = 90. The standard width 50 stays out of
  // this list and is checked on its own below.
  EXPECT_EQ(h.psHorizontalStems[1].width, 90);
  ASSERT_EQ(h.psVerticalStems.size(), 1u);
  EXPECT_EQ(h.stdHW, 50);
  // The stored 7.9 loses its fraction and is not rounded up to 8.
  EXPECT_EQ(h.blueShift, 7);
  EXPECT_DOUBLE_EQ(h.blueScale, 0.05);
  EXPECT_TRUE(h.forceBold);
}

TEST(tCff, ReadsTheEncodingAndShearsTheOutlinesOnce) {
  Table cff;
  // The third matrix element shears x by y. It is a fifth of the fourth, 0.0002 against 0.001, so
  // a point at height 100 moves 20 units to the right.
  cff.topKeys = di(1) + di(0) + dr("0.0002") + dr("0.001") + di(0) + di(0) + op(1007);
  cff.charset = charset0({34, 35});
  // The length is passed explicitly because the data holds a zero byte, at which a plain C string
  // would end. The supplement comes after the code list and replaces the "B" that code 66 got from
  // glyph 2.
  cff.encoding = std::string("\x80\x02\x41\x42\x01\x42\x00\x24", 8);  // 65, 66; supplement 66 -> C
  cff.charStrings = {endchar, ns({0, 100}) + rmoveto + endchar, endchar};
  ot::tCff table;
  read(table, cff.build());
  EXPECT_EQ(table.encoding, (std::map<uint32_t, std::string>{{65, "A"}, {66, "C"}}));
  ku::Layer* body = table.glyphs[1]->bodyLayer();
  ASSERT_NE(body, nullptr);
  const ku::Shape& shape = body->shapes[0];
  // The stored point is mapped through the shape's own matrix, so the check holds for the shear as
  // it takes effect: (0, 100) becomes (20, 100).
  EXPECT_EQ(shape.matrix.map(shape.contours[0].nodes[0].point), ku::Point(20, 100));
  // With the shear already in the outlines, the font-wide matrix has to be the identity, or the
  // slant would be applied a second time.
  EXPECT_TRUE(table.metrics.matrix.isIdentity());
}

TEST(tCff, ReadsACidKeyedTableWithOneLocalListPerFontDict) {
  Table cff;
  cff.cid = true;
  cff.strings = {"Adobe", "Identity"};
  // Format 2 holds ranges of a first CID and the number of CIDs after it: 1234 with 1 more covers
  // glyphs 1 and 2, 5000 with 0 more covers glyph 3.
  cff.charset = std::string("\x02", 1) + bigEndian(1234, 2) + bigEndian(1, 2) + bigEndian(5000, 2) + bigEndian(0, 2);
  // Format 3 with two ranges: glyphs from 0 use font DICT 0, glyphs from 2 use font DICT 1, and
  // the closing 4 is the glyph count that ends the last range.
  cff.fdSelect = std::string("\x03", 1) + bigEndian(2, 2) + bigEndian(0, 2) + std::string(1, '\0') + bigEndian(2, 2) + "\x01" +
                 bigEndian(4, 2);
  cff.privates = {{dict({100}, 20), {ns({0, 0}) + rmoveto + ns({10, 0}) + rlineto + ret}},
                  {dict({200}, 20), {ns({0, 0}) + rmoveto + ns({20, 0}) + rlineto + ret}}};
  // All three glyphs share one charstring, so a difference in outline or width can come only from
  // the font DICT that supplies subroutine 0 and the default width.
  std::string draw = ns({-107}) + callsubr + endchar;
  cff.charStrings = {endchar, draw, draw, draw};
  ot::tCff table;
  read(table, cff.build());
  EXPECT_TRUE(table.cidKeyed);
  ASSERT_EQ(table.glyphs.size(), 4u);
  std::vector<std::string> names;
  for (ku::Glyph* g : table.glyphs) names.push_back(g->name);
  EXPECT_EQ(names, (std::vector<std::string>{".notdef", "cid1234", "cid1235", "cid5000"}));
  EXPECT_EQ(lastPoint(table.glyphs[1]), ku::Point(10, 0));
  EXPECT_EQ(lastPoint(table.glyphs[2]), ku::Point(20, 0));
  // Each font DICT's own default width.
  EXPECT_EQ(table.glyphs[1]->advance.x, 100);
  EXPECT_EQ(table.glyphs[3]->advance.x, 200);
}

// A glyph whose FDSelect entry names a font DICT the FDArray lacks must not
// reach past the list of local subroutines: it uses font DICT 0.
TEST(tCff, AMissingFontDictFallsBackToTheFirst) {
  Table cff;
  cff.cid = true;
  cff.strings = {"Adobe", "Identity"};
  cff.charset = std::string("\x02", 1) + bigEndian(1, 2) + bigEndian(0, 2);
  cff.fdSelect = std::string("\x00\x07", 2);
  // The only font DICT there is. Its subroutine and its width 300 are what glyph 1 must end up
  // with.
  cff.privates = {{dict({300}, 20), {ns({0, 0}) + rmoveto + ns({10, 0}) + rlineto + ret}}};
  cff.charStrings = {endchar, ns({-107}) + callsubr + endchar};
  ot::tCff table;
  LogCapture log;
  read(table, cff.build());
  ASSERT_EQ(table.glyphs.size(), 2u);
  EXPECT_EQ(lastPoint(table.glyphs[1]), ku::Point(10, 0));
  EXPECT_EQ(table.glyphs[1]->advance.x, 300);
  // The fallback is reported in the log, yet it must not count as a failed charstring.
  EXPECT_NE(log.text().find("font DICT"), std::string::npos);
  EXPECT_EQ(log.text().find("Error (OT exception)"), std::string::npos);
}

// The charstrings are run on several threads: the glyphs, their outlines
// and the log lines of failed charstrings come out the same, in glyph
// order, whatever the thread count. The random operator gives each glyph
// numbers of its own that do not depend on which thread ran it.
TEST(tCff, GlyphsAndTheirFailuresAreTheSameWhateverTheThreadCount) {
  const std::string random = op(1023), mul = op(1024);
  Table cff;
  cff.cid = true;
  cff.strings = {"Adobe", "Identity"};
  const int count = 600;
  // A single range from CID 1 with count - 2 more, so glyph i is named "cid" followed by i and the
  // log lines below can be matched to loop indices.
  cff.charset = std::string("\x02", 1) + bigEndian(1, 2) + bigEndian(count - 2, 2);
  cff.privates = {{dict({100}, 20), {}}};
  cff.charStrings.push_back(endchar);
  for (int i = 1; i < count; ++i) {
    if (i == 90 || i == 400)  // a subroutine the font lacks
      cff.charStrings.push_back(ns({0, 0}) + rmoveto + ns({3}) + callsubr + endchar);
    else if (i == 200)  // more operands than the stack holds
      cff.charStrings.push_back(ns({0, 0}) + rmoveto + std::string(49, char(139)) + endchar);
    else if (i % 7 == 0)
      cff.charStrings.push_back(random + ns({1000}) + mul + ns({0}) + rmoveto + ns({10, 10}) + rlineto + endchar);
    else
      cff.charStrings.push_back(ns({i % 100, 0}) + rmoveto + ns({10, i % 50}) + rlineto + endchar);
  }
  const std::string built = cff.build();

  // Points and names are copied out as values because the table they come from is gone once
  // readWith returns.
  struct Result {
    std::vector<ku::Point> points;
    std::vector<std::string> names;
    std::string log;
  };
  auto readWith = [&](unsigned threads) {
    // The count is set before the read and put back to 0 afterwards, so that it does not carry
    // over into other tests.
    ku::setWorkerCount(threads);
    Result result;
    ot::tCff table;
    {
      LogCapture log;
      read(table, built);
      result.log = log.text();
    }
    for (ku::Glyph* g : table.glyphs) {
      result.points.push_back(lastPoint(g));
      result.names.push_back(g->name);
    }
    ku::setWorkerCount(0);
    return result;
  };
  const Result one = readWith(1), many = readWith(7);
  ASSERT_EQ(one.points.size(), std::size_t(count));
  // Builds a whole log line, newline included. The logs are compared for equality, so an
  // additional, missing or misplaced line fails the test.
  auto failure = [](int code, int cid) {
    return "Error (OT exception): " + std::to_string(code) + ": " + ot::Exception::condition(code) +
           " (drawing glyph \"cid" + std::to_string(cid) + "\")\n";
  };
  EXPECT_EQ(one.log, failure(ot::Exception::kBadSubroutine, 90) + failure(ot::Exception::kStackOverflow, 200) +
                         failure(ot::Exception::kBadSubroutine, 400));
  EXPECT_EQ(many.log, one.log);
  EXPECT_EQ(many.names, one.names);
  EXPECT_EQ(many.names[599], "cid599");
  EXPECT_TRUE(many.points == one.points);
  // The drawn glyphs are whole; a random glyph lands within (0, 1000].
  EXPECT_EQ(one.points[1], ku::Point(11, 1));
  // Glyph 90 fails straight after its rmoveto, with no finished contour to keep, so lastPoint()
  // finds nothing.
  EXPECT_EQ(one.points[90], ku::Point(-1, -1));  // the contour being drawn is dropped
  for (int i : {7, 14, 595}) {
    SCOPED_TRACE(i);
    EXPECT_GT(one.points[i].x, 10);
    EXPECT_LE(one.points[i].x, 1010);
  }
  // Two glyphs with the same charstring still differ, which rules out one random sequence
  // restarted alike for every glyph.
  EXPECT_NE(one.points[7], one.points[14]);
}

TEST(tCff, BadTablesRaiseTheirCodes) {
  // Both helpers leave the rest of the table at the fixture's defaults with one valid glyph, so
  // the error can be put down to the keys passed in.
  auto withTop = [](const std::string& keys) {
    Table cff;
    cff.topKeys = keys;
    cff.charStrings = {endchar};
    return cff.build();
  };
  auto withPrivate = [](const std::string& keys) {
    Table cff;
    cff.privates = {{keys, {}}};
    cff.charStrings = {endchar};
    return cff.build();
  };
  Table noCharStrings;
  noCharStrings.withCharStrings = false;
  Table hugeCharStrings;
  // One object whose end offset is close to 2^32: added to a base position in 32 bits it would
  // wrap to a small number and look as if it were inside the table.
  hugeCharStrings.rawCharStrings = rawIndex(1, 4, {1, 0xFFFFFFF0u}, "x");
  Table backwardsCharStrings;
  // Offsets 1, 3, 2 would give the second object a length of -1.
  backwardsCharStrings.rawCharStrings = rawIndex(2, 1, {1, 3, 2}, "ab");
  const std::string header("\x01\x00\x04\x04", 4);
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  };
  // The runs of zero bytes are empty INDEXes, two bytes of count each. Byte 0x1c announces a
  // two-byte integer of which one byte is there. Key 18 takes the size and then the offset of the
  // Private DICT, so the two cases for it put one of them out of bounds at a time.
  const Case cases[] = {
      {"empty Name INDEX", header + std::string(8, '\0'), ot::Exception::kEmptyNameIndex},
      {"empty Top DICT", header + index({"Test"}) + index({""}) + std::string(4, '\0'), ot::Exception::kEmptyTopDict},
      {"header cut off", std::string("\x01\x00", 2), ot::Exception::kReadFailed},
      {"FontMatrix with seven operands", withTop(dict({1, 0, 0, 1, 0, 0, 0}, 1007)), ot::Exception::kStackOverflow},
      {"FontMatrix with five operands", withTop(dict({1, 0, 0, 1, 0}, 1007)), ot::Exception::kStackUnderflow},
      {"FontBBox with three operands", withTop(dict({0, 0, 0}, 5)), ot::Exception::kStackUnderflow},
      {"multiple master key", withTop(dict({1}, 1024)), ot::Exception::kBadOperator},
      {"DICT ending inside a number", withPrivate(std::string("\x1c\x01", 2)), ot::Exception::kTruncatedData},
      {"odd blue array", withPrivate(dict({0, 10, 500}, 6)), ot::Exception::kStackUnderflow},
      {"Private DICT larger than the table", withTop(dict({1000000, 10}, 18)), ot::Exception::kReadFailed},
      {"Private DICT beyond the table", withTop(dict({4, 1000000}, 18)), ot::Exception::kReadFailed},
      {"Subrs beyond the table", withPrivate(dict({999999}, 19)), ot::Exception::kReadFailed},
      {"Subrs before the table", withPrivate(dict({-999999}, 19)), ot::Exception::kReadFailed},
      {"no CharStrings", noCharStrings.build(), ot::Exception::kNoCharStrings},
      {"CharStrings ending near 2^32", hugeCharStrings.build(), ot::Exception::kReadFailed},
      {"CharStrings offsets running backwards", backwardsCharStrings.build(), ot::Exception::kBadOffSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ot::tCff table;
    EXPECT_EQ(codeOf([&] { read(table, c.bytes); }), c.code);
    // A table whose read failed must not pass for one that has been read.
    EXPECT_NE(table.state, ot::Table::kRead);
  }

  // An empty CharStrings INDEX is an empty glyph list, not an error.
  Table none;
  ot::tCff table;
  read(table, none.build());
  EXPECT_TRUE(table.glyphs.empty());
}

// One class reads what it writes: the records, the Private DICT values, the
// glyph names, widths and outlines survive a write and a read.
TEST(tCff, ReadsBackWhatItWrites) {
  ot::tCff written;
  written.names.postScriptName = "Round-Trip";
  written.names.fullName = "Round Trip";
  written.names.family = "Round";
  written.names.weight = "Bold";
  written.names.byKeyword["version"] = "1.5";
  written.names.byKeyword["copyright"] = "nobody";
  written.flags.monospaced = true;
  written.metrics.italicAngle = -10;
  written.metrics.underlinePosition = -120;
  written.metrics.underlineThickness = 40;
  written.hinting.blueZones = {zone(0, 15, false), zone(500, 12, true)};
  written.hinting.psHorizontalStems.push_back({"", 70, {}});
  written.hinting.psHorizontalStems.push_back({"", 82, {}});
  written.hinting.forceBold = true;
  // Three different widths, so the written default and nominal widths cannot serve all glyphs by
  // accident. "A" gets an outline below, the other two stay empty.
  for (auto [name, width] : {std::pair<const char*, double>{".notdef", 500}, {"A", 600}, {"Omega", 650}}) {
    auto* glyph = new ku::Glyph;
    glyph->name = name;
    glyph->advance.x = width;
    written.glyphs.push_back(glyph);
  }
  ku::Contour box(false);
  box.nodes = {ku::Node(ku::Node::Move, 10, 0), ku::Node(ku::Node::Line, 10, 700), ku::Node(ku::Node::Line, 590, 700),
               ku::Node(ku::Node::Line, 590, 0)};
  written.glyphs[1]->kumoData()->addContour(box);
  // Calls the two writing steps directly, prepare() first and then layout(), which returns the
  // finished bytes.
  written.impl->prepare();
  const std::vector<uint8_t> bytes = written.impl->layout();

  ot::tCff table;
  read(table, std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(table.names.fullName, "Round Trip");
  EXPECT_EQ(table.names.family, "Round");
  EXPECT_EQ(table.names.weight, "Bold");
  EXPECT_EQ(table.names.byKeyword["version"], "1.5");
  EXPECT_EQ(table.names.byKeyword["copyright"], "nobody");
  EXPECT_TRUE(table.flags.monospaced);
  EXPECT_EQ(table.metrics.italicAngle, -10);
  EXPECT_EQ(table.metrics.underlinePosition, -120);
  EXPECT_EQ(table.metrics.underlineThickness, 40);
  EXPECT_FALSE(table.cidKeyed);
  expectZones(table.hinting.blueZones, written.hinting.blueZones);
  ASSERT_EQ(table.hinting.psHorizontalStems.size(), 2u);
  EXPECT_EQ(table.hinting.psHorizontalStems[0].width, 70);
  EXPECT_EQ(table.hinting.psHorizontalStems[1].width, 82);
  EXPECT_TRUE(table.hinting.forceBold);

  ASSERT_EQ(table.glyphs.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table.glyphs[i]->name, written.glyphs[i]->name);
    EXPECT_EQ(table.glyphs[i]->advance.x, written.glyphs[i]->advance.x);
  }
  // The contour comes back ending on its fourth node; closing it adds no extra point at the start.
  EXPECT_EQ(lastPoint(table.glyphs[1]), ku::Point(590, 0));
  EXPECT_FALSE(table.glyphs[2]->hasBody(true));
}

}}  // namespace KESTREL_UNITY_ID
