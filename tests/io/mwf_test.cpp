// MWF font sources: framing, sections, glyph records, the work after the
// last record, one face per master in the loader, and real fonts written by
// tests/io/make_mwf.py read back as fontTools reads them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <list>
#include <map>
#include <sstream>

#include "io/mwf/importmwf.h"
#include "io/mwf/mwfparser.h"
#include "io/parser.h"
#include "iotest.h"
#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/package.h"
#include "model/style.h"
#include "mwffixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace mwffixture;
using iotest::run;
using iotest::ScratchFolder;
namespace fonts = testsupport::fonts;

// Everything a test looks at after a read. The parser is gone by then, so its messages are copied
// here, while the package keeps the font and style reachable. The accessors check nothing: the
// index must be below the glyph count, and the package must hold a font and a style.
struct Read {
  ku::Package package;
  bool ok = false;
  std::string error;
  std::vector<std::string> notes;
  std::map<std::string, int> leftOut;

  ku::Font& font() { return *package.font; }
  ku::Style& style() { return *package.style; }
  ku::Glyph& glyph(std::size_t i) { return **std::next(font().glyphs.begin(), std::ptrdiff_t(i)); }
  ku::Layer& body(std::size_t i) { return glyph(i).kumoData()->bodyLayer(); }
};

// Parses from memory into a new, empty font and style. The parser fills r.package through a
// pointer, and its error, notes and counts have to be copied out before it ends with this
// function. A refused file still returns a Read, with ok false and the error set.
Read readMwf(const std::string& bytes, int master = 0) {
  Read r;
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  font->init();
  r.package = ku::Package(style.get(), font.get());
  std::istringstream in(bytes);
  mwf::Parser parser(&r.package, &in);
  r.ok = parser.parse(master);
  r.error = parser.error();
  r.notes = parser.context().notes;
  r.leftOut = parser.leftOut();
  return r;
}

// Counts masters without a model, hence the null package. The tests below expect -1 for a file
// that is refused and otherwise the number of masters.
int countOf(const std::string& bytes) {
  std::istringstream in(bytes);
  return mwf::Parser(nullptr, &in).fontCount();
}

const std::string kMakeMwf = std::string(KESTREL_FIXTURES_DIR) + "/../io/make_mwf.py";

// Runs all contours of the layer into one line, with single spaces between nodes. Nothing but the
// M of its first node marks where a new contour starts.
std::string nodesText(const ku::Layer& layer) {
  std::string text;
  for (const ku::Shape& shape : layer.shapes)
    for (const ku::Contour& contour : shape.contours)
      for (const ku::Node& node : contour.nodes) {
        // Any kind other than Move, Line and Off prints as C. A cubic curve therefore shows as two
        // C control points followed by its end point, which is an L: "C10,10 C20,20 L30,0".
        const char kind = node.kind == ku::Node::Move ? 'M' : node.kind == ku::Node::Line ? 'L'
                          : node.kind == ku::Node::Off    ? 'Q'
                                                          : 'C';
        // int() cuts towards zero, so 10.7 prints as 10 and -0.5 as 0. Differences below one unit
        // can stay invisible in this text.
        text += (text.empty() ? "" : " ") + std::string(1, kind) + std::to_string(int(node.point.x)) + "," +
                std::to_string(int(node.point.y));
      }
  return text;
}

// The model in the expectation file's form.
std::string modelText(ku::Font& font) {
  std::string text;
  for (ku::Glyph* g : font.glyphs) {
    // Sorted in a copy, so that the text does not depend on the order of the code points and the
    // font keeps its own.
    std::vector<std::uint32_t> codes = g->unicodes;
    std::sort(codes.begin(), codes.end());
    std::string codeText, components;
    for (std::uint32_t c : codes) {
      char hex[16];
      // At least four digits, more where needed: 41 becomes 0041, 1F600 stays as it is. Eight hex
      // digits and the final zero fit the buffer easily.
      std::snprintf(hex, sizeof hex, "%04X", c);
      codeText += (codeText.empty() ? "" : ",") + std::string(hex);
    }
    for (const ku::Component& c : g->components)
      components += (components.empty() ? "" : " ") + c.baseName + "@" + std::to_string(int(c.matrix.e)) + "," +
                    std::to_string(int(c.matrix.f));
    // A glyph without a body layer still gets its line. The last field is empty, but the tab
    // before it stays, so the number of fields does not change.
    const ku::Layer* body = g->bodyLayer();
    text += g->name + "\t" + std::to_string(int(g->advance.x)) + "\t" + codeText + "\t" + components + "\t" +
            (body ? nodesText(*body) : "") + "\n";
  }
  std::list<ku::Pair> pairs;
  ku::getPairs(font.features, pairs);
  std::vector<std::string> kern;
  for (const ku::Pair& p : pairs)
    kern.push_back("kern\t" + p.left + "\t" + p.right + "\t" + std::to_string(int(p.value)));
  // Sorted as text, not by value, so a line with -10 comes before one with -9. The expected lines
  // must go through the same sort for the two to match.
  std::sort(kern.begin(), kern.end());
  for (const std::string& line : kern) text += line + "\n";
  return text;
}

// --- real fonts -------------------------------------------------------------

// The font's first 500 glyphs (Latin, Greek, Cyrillic and their kerning);
// KESTREL_LONG_TESTS=1: all of them.
void readsBackAsFontToolsReadsIt(const char* source) {
  ScratchFolder folder;
  const std::string mwfPath = folder / "font.mwf", expect = folder / "expect.txt";
  const std::string limit = testsupport::longTests() ? "" : " --limit 500";
  // With --expect the script also writes down what the source font holds, in the form modelText()
  // produces. Error output is folded into text so that a failing script shows its reason in the
  // assertion.
  auto [status, text] = run("/usr/bin/python3 " + kMakeMwf + " " + source + " " + mwfPath + limit + " --expect " +
                            expect + " 2>&1");
  ASSERT_EQ(status, 0) << text;

  testsupport::LogCapture log;
  io::Parser loader(mwfPath);
  ASSERT_TRUE(loader.parse(nullptr)) << log.text();
  ASSERT_EQ(loader.packages().size(), 1u);
  ku::Package package = loader.packages()[0];
  EXPECT_EQ(package.font->sourceKind, ku::Font::kSourceMwf);
  EXPECT_TRUE(package.style->coding.encoding.empty());

  // fontTools's kerning is sorted by names too.
  std::string wanted = testsupport::readFile(expect);
  // Only the kerning lines are sorted again. Glyph lines keep the order of the file, which makes
  // glyph order part of the comparison.
  std::vector<std::string> lines;
  std::istringstream split(wanted);
  std::string line, sortedWanted;
  std::vector<std::string> kern;
  while (std::getline(split, line)) (line.rfind("kern\t", 0) == 0 ? kern : lines).push_back(line);
  std::sort(kern.begin(), kern.end());
  for (const std::string& l : lines) sortedWanted += l + "\n";
  for (const std::string& l : kern) sortedWanted += l + "\n";
  const std::string got = modelText(*package.font);
  if (got != sortedWanted) {
    std::istringstream a(got), b(sortedWanted);
    std::string la, lb;
    for (int n = 0; std::getline(b, lb); ++n) {
      std::getline(a, la);
      ASSERT_EQ(la, lb) << "line " << n;
    }
  }
  // Two empty kerning lists would also compare equal. This makes sure the font brought enough
  // pairs for the comparison to mean something.
  EXPECT_GT(kern.size(), 100u);

  // Takes the font through the command line tool into both outline formats. A failed conversion
  // ends the check, as there is no output to examine; a complaint by the sanitizer is recorded and
  // the loop goes on to the next format.
  for (const char* ext : {".otf", ".ttf"}) {
    const std::string out = folder / (std::string("out") + ext);
    std::tie(status, text) = run(std::string(KESTREL_DEV_PATH) + " convert " + mwfPath + " " + out + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    std::tie(status, text) = run("ots-sanitize " + out + " 2>&1");
    EXPECT_EQ(status, 0) << ext << ": " << text;
  }
}

TEST(MwfRealFonts, QuadraticDejaVuSansReadsBack) {
  KESTREL_REQUIRE_FONT(fonts::kDejaVuSans);
  readsBackAsFontToolsReadsIt(fonts::kDejaVuSans);
}

TEST(MwfRealFonts, CubicNimbusSansReadsBack) {
  KESTREL_REQUIRE_FONT(fonts::kNimbusSans);
  readsBackAsFontToolsReadsIt(fonts::kNimbusSans);
}

TEST(MwfRealFonts, EveryMasterIsAFontAndReadsAgainAsItself) {
  KESTREL_REQUIRE_FONT(fonts::kDejaVuSans);
  ScratchFolder folder;
  const std::string mwfPath = folder / "two.mwf";
  auto [status, text] = run("/usr/bin/python3 " + kMakeMwf + " " + fonts::kDejaVuSans + " " + mwfPath +
                            " --masters 2 --axes weight,width,opticalsize --limit 120 2>&1");
  ASSERT_EQ(status, 0) << text;
  io::Parser loader(mwfPath);
  ASSERT_TRUE(loader.parse(nullptr));
  ASSERT_EQ(loader.packages().size(), 2u);
  const ku::Package first = loader.packages()[0], second = loader.packages()[1];
  EXPECT_EQ(first.style->metrics.weightClass, 400);
  EXPECT_EQ(second.style->metrics.weightClass, 700);
  // Regular weight and normal width add nothing to the style name, while the optical size does.
  // The first master is therefore just "Op12", and the second names all three axes.
  EXPECT_EQ(first.style->names.style, "Op12");
  EXPECT_EQ(second.style->names.style, "Bold Condensed Op72");
  EXPECT_EQ(second.style->names.other, "Op72");
  ASSERT_NE(loader.variations(1), nullptr);
  EXPECT_EQ(loader.variations(1)->space.axes.size(), 3u);
  ASSERT_EQ(loader.variations(1)->instances.size(), 1u);
  EXPECT_EQ(loader.variations(1)->instances[0].name, "Middle");

  // The second master is the first scaled by 1.25 in x: own outlines.
  ku::Glyph* a = first.font->findGlyph("A");
  ku::Glyph* a2 = second.font->findGlyph("A");
  ASSERT_TRUE(a && a2);
  // Half a unit of tolerance leaves room for rounding to whole units: an advance of 1401 scaled by
  // 1.25 is 1751.25 and may be stored as 1751.
  EXPECT_NEAR(a2->advance.x, a->advance.x * 1.25, 0.5);
  const ku::Node& n1 = a->bodyLayer()->shapes[0].contours[0].nodes[1];
  const ku::Node& n2 = a2->bodyLayer()->shapes[0].contours[0].nodes[1];
  EXPECT_NEAR(n2.point.x, n1.point.x * 1.25, 0.5);
  EXPECT_EQ(n2.point.y, n1.point.y);

  // Read again by its record, master 1 comes back as master 1.
  ku::Package again;
  ASSERT_TRUE(io::readSource(io::SourceRecord::of(*second.style), nullptr, again));
  EXPECT_EQ(again.style->sourceFace, 1);
  EXPECT_EQ(again.style->metrics.weightClass, 700);
  EXPECT_EQ(again.font->findGlyph("A")->advance.x, a2->advance.x);
}

// --- framing and counting -----------------------------------------------------

TEST(MwfFraming, HeaderAndMasterCount) {
  File file;
  EXPECT_EQ(countOf(file.bytes()), 1);
  EXPECT_TRUE(readMwf(file.bytes()).ok);

  file.version = 4;
  EXPECT_EQ(countOf(file.bytes()), -1);
  EXPECT_FALSE(readMwf(file.bytes()).ok);

  // Accepted counts run from 1 to 16, so 0 and 17 fail on either side. The last case fails by its
  // length: the low two bytes of le32(2) would read as a valid 2, but the record has four bytes.
  struct Case {
    std::string info;
    int count;
  } cases[] = {{rec(1503, le16(0)), -1}, {rec(1503, le16(17)), -1}, {rec(1503, le16(3)), 3},
               {rec(1503, le16(16)), 16}, {rec(1503, le32(2)), -1}};
  for (const Case& c : cases) {
    File f;
    f.info = c.info;
    EXPECT_EQ(countOf(f.bytes()), c.count) << c.count;
  }
}

TEST(MwfFraming, RecordLengthsBeyondTheFileAreRefusedWithKeyAndOffset) {
  File file;
  file.body = glyph("a");
  std::string bytes = file.bytes();
  // A long-form head claiming 0xFFFFFFFF bytes in place of the end record.
  bytes.resize(bytes.size() - 4);
  // The offset in the message is that of the record's head, where the end record used to start.
  // Bit 0x8000 in the key selects the long form, and the length has to be treated as unsigned:
  // 0xFFFFFFFF is 4294967295, not -1.
  const std::size_t at = bytes.size();
  bytes += le16(2001 | 0x8000) + le16(0xFFFF) + le16(0xFFFF) + "xx";
  const Read r = readMwf(bytes);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "record 2001 at offset " + std::to_string(at) + ": its length 4294967295 reaches past the end of the file");

  // Cut at every record boundary (and inside): refused, never read as good.
  File whole;
  whole.info = rec(1024, "Fam") + rec(1503, le16(1));
  whole.body = glyph("a", advanceItem({500})) + rec(1250, le16(0x61)) + rec(2006) + glyph("b") + rec(2006);
  const std::string good = whole.bytes();
  ASSERT_TRUE(readMwf(good).ok);
  // The loop stops one short of the full size, since the whole file is the good one. Losing just
  // the last byte must already be refused, so the end record has to be complete.
  for (std::size_t cut = 0; cut < good.size(); ++cut) EXPECT_FALSE(readMwf(good.substr(0, cut)).ok) << cut;
}

// 3 000 seeded mutations by default; KESTREL_ROBUSTNESS_ROUNDS=N runs N
// times as many (the first ones the same).
TEST(MwfFraming, MutatedFilesAreReadOrRefusedWithoutHarm) {
  // A file with many kinds of record and two masters, so that mutations reach many of the parser's
  // branches. Whoever adds a record type to the parser can add a valid sample here.
  File file;
  file.info = rec(1024, "Fam") + rec(1503, le16(2)) + rec(1269, nums({1, 80}) + std::string(1, 2) + "st" + num(9)) +
              rec(1264, nums({83}) + num(2) + "\x05\x06" + num(50)) + rec(1277, "_A: a' b") +
              rec(2026, num(1) + str("_A") + nums({0x400, 0}));
  file.metrics = rec(1513, le16(1)) + rec(1514, "weight") + rec(1505, le32(1) + dbl(400) + dbl(0) + dbl(0) + dbl(0)) +
                 rec(1505, le32(2) + dbl(700) + dbl(0) + dbl(0) + dbl(0)) + rec(1254, num(1) + str("M") + num(4000000));
  const std::string outline = outlineItem(2, 3, std::string(1, '\0') + nums({10, 20, 11, 21}) + "\x01" + nums({5, 0, 6, 0}) +
                                                    "\x01" + nums({0, 5, 0, 6}));
  file.body = glyph("a", outline + advanceItem({500, 600}) + "\x03" + nums({1, 0, 20, 0, 21, 0, 1}) + "\x02" + num(0)) +
              rec(2008, nums({1, 0, -1, 1, 0, 1})) + rec(2018, num(0) + num(1) + str("top") + nums({1, 2, 3, 4, 0, 0})) +
              rec(2006) + glyph("b", outline + "\x05" + num(1) + num(0) + nums({1, 2}) + dbl(1) + dbl(1) + nums({1, 2}) + dbl(1) + dbl(1)) +
              rec(272) + rec(1410, le32(0) + le32(1) + le16(-40) + le16(-50)) + rec(528);
  const std::string good = file.bytes();
  // The unmutated file has to read well first. If it were refused at an early record, its
  // mutations would mostly stop there too and the later records would go untested.
  const Read r = readMwf(good, 1);
  ASSERT_TRUE(r.ok) << r.error;
  const int rounds = 3000 * testsupport::mutationRounds();
  int refused = 0;
  for (int seed = 0; seed < rounds; ++seed) {
    // The seed alone decides the mutation and the master, so a reported seed can be replayed. Both
    // results are fine for a damaged file; what counts is that the read comes back and that a
    // refusal carries a message.
    const Read m = readMwf(testsupport::mutated(good, std::uint64_t(seed), 12), seed % 2);
    if (!m.ok) {
      ++refused;
      EXPECT_FALSE(m.error.empty()) << seed;
    }
  }
  EXPECT_GT(refused, 0);
}

TEST(MwfFraming, HugeCountsFailTheirRecord) {
  // 2147483647, the largest positive signed 32-bit number. Multiplied by an item size in 32 bits
  // it would overflow, so a count has to be compared with the bytes left before it is used for a
  // size or a loop.
  const std::string big = num(0x7FFFFFFF);
  // An outline item up to the point where its node count follows, so that the big number lands in
  // that field.
  const std::string outlineHead = "\x08" + num(1) + num(0);
  struct Case {
    const char* what;
    std::string info;
    std::string body;
  } cases[] = {
      {"outline nodes", {}, glyph("a", outlineHead + big)},
      {"components", {}, glyph("a", "\x05" + big)},
      {"glyph kerning", {}, glyph("a", "\x06" + big)},
      {"hint links", {}, glyph("a", outlineItem(1, 1, std::string(1, '\0') + nums({1, 1}))) + rec(2008, big)},
      {"anchors", {}, glyph("a") + rec(2018, num(0) + big)},
      {"anchor words", {}, glyph("a") + rec(2020, big)},
      {"anchor positions", {}, glyph("a") + rec(2029, big + num(2))},
      {"TrueType points", {}, glyph("a", "\x09\x2A" + num(0) + big)},
      {"TrueType instructions", {}, glyph("a", "\x0A" + big)},
      {"TrueType stems", rec(1269, big), {}},
      {"stem ppms", rec(1266, big), {}},
      {"stem ppms 2-5", rec(1268, big), {}},
      {"VDMX", rec(1271, big), {}},
      {"zones", rec(1255, big), {}},
      {"zone deltas", rec(1273, big), {}},
      {"device widths 83", rec(1264, std::string(1, 83) + big), {}},
      {"device widths 88", rec(1264, std::string(1, 88) + big), {}},
      {"count 1068", rec(1068, big), {}},
      {"class flags", rec(2026, big), {}},
  };
  for (const Case& c : cases) {
    File f;
    f.info = c.info;
    f.body = c.body;
    const Read r = readMwf(f.bytes());
    EXPECT_FALSE(r.ok) << c.what;
    // The text matters as well as the refusal: it shows that the count itself was rejected, not
    // that reading ran into the end of the data later on.
    EXPECT_NE(r.error.find("exceeds the record"), std::string::npos) << c.what << ": " << r.error;
  }
  // 1254 with two billion instances, in the masters section.
  File f;
  f.metrics = rec(1254, big);
  EXPECT_FALSE(readMwf(f.bytes()).ok);
  // Hint and guide lists above 5000 end the list and keep the glyph.
  f = File();
  f.body = glyph("a", "\x03" + big) + glyph("b", "\x04" + big);
  EXPECT_TRUE(readMwf(f.bytes()).ok);
}

// --- sections -----------------------------------------------------------------

TEST(MwfFontInfo, NamesVersionsAndValues) {
  // Where the family name comes from: 1024 wins over 1027, 1026 gives the part before its hyphen
  // ("Serif-BoldItalic" becomes "Serif"), and with none of them the family is "Untitled".
  struct Case {
    std::string info;
    std::string family;
  } cases[] = {{{}, "Untitled"}, {rec(1026, "Serif-BoldItalic"), "Serif"}, {rec(1027, "Menu"), "Menu"},
               {rec(1024, "Fam") + rec(1027, "Menu"), "Fam"}};
  for (const Case& c : cases) {
    File f;
    f.info = c.info;
    Read r = readMwf(f.bytes());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.style().names.family, c.family);
  }

  File f;
  // 1130 and 1131 make up version "2.5" and win over the text in 1046. The line gap is scaled from
  // 2048 to 1000 units per em: 184 * 1000 / 2048 = 89.84. Strings with a zero byte need an
  // explicit length, or the literal would end there.
  f.info = rec(1046, "9.9") + rec(1130, le16(2)) + rec(1131, le16(5)) + rec(1267, le16(0x200)) +
           rec(1121, std::string("AB\0", 3)) + rec(1135, le16(1000)) + rec(1264, std::string(1, 58) + num(2048) + std::string(1, 79) + num(184)) +
           rec(2014, "abcd") + rec(1118, std::string("\x02\x0b\x06\x03\x03\x04\x02\x02\x04\x04", 10));
  Read r = readMwf(f.bytes());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.style().names.version, "2.5");
  EXPECT_TRUE(r.style().flags.italic);
  EXPECT_EQ(r.style().names.byKeyword["vendor_code"], "AB");
  EXPECT_NEAR(r.style().metrics.lineGap, 89.84, 0.01);
  // The count has to be checked before the next line, because operator[] would create the missing
  // entry and the test for emptiness would then pass. A tag without data is kept as an empty
  // table.
  ASSERT_TRUE(r.font().rawTables.count("abcd"));
  EXPECT_TRUE(r.font().rawTables["abcd"].empty());
  EXPECT_EQ(r.style().names.byKeyword["panose"], "2 11 6 3 3 4 2 2 4 4");

  // Records of a length that does not suit their key. Each is tried alone, and one of them is
  // enough to refuse the file.
  for (const std::string& bad : {rec(1121, "ABCDEF"), rec(2014, "abc"), rec(1029, "1234")}) {
    f.info = bad;
    EXPECT_FALSE(readMwf(f.bytes()).ok);
  }
}

TEST(MwfMasters, MetricsZonesAxesAndKerning) {
  // Per-master metrics: 400 bytes each; a 399-byte record does not count.
  auto metrics = [](int ascender) {
    std::string m;
    for (double v : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0}) m += dbl(v);
    m += le32(0);
    for (int i = 0; i < 7; ++i) m += le32(-10 * (i + 1)) + le32(10 * (i + 1));  // blue values
    m += std::string(40 + 56 + 40, '\0') + dbl(0.04) + le32(7) + le32(1) + le32(80) + le32(90);
    m += std::string(48 + 48 + 8, '\0') + le32(500) + le32(900) + le32(500);
    // The cast keeps the two's complement bits of -200, so the reader has to take these fields as
    // signed.
    m += le32(std::uint32_t(ascender)) + le32(std::uint32_t(-200)) + le32(480) + le32(690);
    return m;
  };
  // Guards the helper above. A field added or dropped there would make the length wrong, and the
  // record would be passed over like the 399-byte one instead of failing visibly.
  ASSERT_EQ(metrics(0).size(), 400u);
  File f;
  f.info = rec(1503, le16(2)) + rec(1530, le16(6));
  std::string mapping;
  // Each axis has ten slots of two doubles, whether used or not. The x values encode axis and
  // slot, 100 * a + k, so a value read from a wrong place shows where it came from.
  for (int a = 0; a < 4; ++a)
    for (int k = 0; k < 10; ++k) mapping += dbl(100 * a + k) + dbl(k);
  // The 399-byte record stands first on purpose. If it counted as a master, master 0 would read
  // zeros and master 1 would get the ascender 800 meant for master 0.
  f.metrics = rec(1513, le16(2)) + rec(1514, "weight") + rec(1514, "width") + rec(1515, le32(2) + le32(3)) +
              rec(1516, mapping) + rec(1536, std::string(399, '\0')) + rec(1536, metrics(800)) + rec(1536, metrics(900));
  // The pair in 1410 names the two glyphs by index, then has one value for each master: -30 for
  // master 0 and -45 for master 1.
  f.body = glyph("a", outlineItem(2, 0, "")) + glyph("b", outlineItem(2, 0, "")) + rec(272) + rec(1410, le32(0) + le32(1) + le16(-30) + le16(-45)) + rec(528);
  for (int master : {0, 1}) {
    Read r = readMwf(f.bytes(), master);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.style().metrics.ascender, master ? 900 : 800);
    EXPECT_EQ(r.style().metrics.capHeight, 690);
    EXPECT_EQ(r.font().hinting.blueZones.size(), 3u);  // "bvn" 3: pairs 0-2
    EXPECT_FALSE(r.font().hinting.blueZones[0].top);
    EXPECT_EQ(r.font().hinting.blueZones[2].position, -30);
    std::list<ku::Pair> pairs;
    ku::getPairs(r.font().features, pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs.front().value, master ? -45 : -30);
  }

  // Mapping counts (2, 3): two points of axis 0, three of axis 1. A short
  // 1516 record reads no further than its own length.
  std::istringstream in(f.bytes());
  // Built by hand because Read does not keep the design space. axes below refers into the parser's
  // context, so the parser has to outlive the checks.
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  font->init();
  ku::Package package(style.get(), font.get());
  mwf::Parser parser(&package, &in);
  ASSERT_TRUE(parser.parse(0));
  const auto& axes = parser.context().designSpace.axes;
  ASSERT_EQ(axes.size(), 2u);
  EXPECT_EQ(axes[0].mapping.size(), 2u);
  ASSERT_EQ(axes[1].mapping.size(), 3u);
  // Axis 1 starts after all ten slots of axis 0, although that axis uses two. Its third point is
  // thus x = 100 + 2 = 102; read as tightly packed data it would be 4.
  EXPECT_EQ(axes[1].mapping[2].x, 102);

  // The count claims ten points, 160 bytes, but the record holds 40, which is two and a half
  // points. The file must still read, and the metrics record after it must still be found.
  f.metrics = rec(1513, le16(1)) + rec(1514, "weight") + rec(1515, le32(10)) + rec(1516, mapping.substr(0, 40)) +
              rec(1536, metrics(700));
  Read r = readMwf(f.bytes());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.style().metrics.ascender, 700);
}

// --- glyph records ------------------------------------------------------------

TEST(MwfGlyphs, OutlinesForEachMasterAndCurves) {
  File f;
  f.info = rec(1503, le16(2));
  // Every node has one x,y pair for each master, and after the first node the pairs are steps from
  // that master's previous point. Master 1 goes from 11,21 by 6,0 to 17,21 and by 0,6 to 17,27.
  const std::string nodes = std::string(1, '\0') + nums({10, 20, 11, 21}) + "\x01" + nums({5, 0, 6, 0}) + "\x01" +
                            nums({0, 5, 0, 6});
  f.body = glyph("a", outlineItem(2, 3, nodes));
  EXPECT_EQ(nodesText(readMwf(f.bytes(), 0).body(0)), "M10,20 L15,20 L15,25");
  EXPECT_EQ(nodesText(readMwf(f.bytes(), 1).body(0)), "M11,21 L17,21 L17,27");

  File c;
  // The curve's end point is stored first, then the controls, each relative to the point before it
  // in the file: 30,0, then -20,10 to 10,10, then 10,10 to 20,20. The model has them in drawing
  // order, with the end point last.
  c.body = glyph("c", outlineItem(1, 2, std::string(1, '\0') + nums({0, 0}) + "\x03" + nums({30, 0, -20, 10, 10, 10})));
  Read r = readMwf(c.bytes());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(nodesText(r.body(0)), "M0,0 C10,10 C20,20 L30,0");

  // In turn: a node kind the format does not accept, an outline that starts with a line instead of
  // a move, and 17 masters in a file of one.
  for (const std::string& bad : {outlineItem(1, 1, "\x05" + nums({0, 0})), outlineItem(1, 1, "\x01" + nums({0, 0})),
                                 outlineItem(17, 0, "")}) {
    c.body = glyph("x", bad);
    EXPECT_FALSE(readMwf(c.bytes()).ok);
  }
  // A glyph body without its signature bytes 1 9 7 1 is refused.
  c.body = rec(2001, std::string("\x01\x09\x07\x02", 4) + nameItem("x"));
  EXPECT_NE(readMwf(c.bytes()).error.find("signature"), std::string::npos);
  // A glyph of another master count than the file's is refused.
  c.body = glyph("x", outlineItem(2, 0, ""));
  EXPECT_FALSE(readMwf(c.bytes()).ok);
}

TEST(MwfGlyphs, HintLinksGuidesAndBodiesThatEndEarly) {
  File f;
  const std::string square = std::string(1, '\0') + nums({0, 0}) + "\x01" + nums({100, 0}) + "\x01" + nums({0, 50}) +
                             "\x01" + nums({-100, 0});
  // The square's nodes are 0,0, 100,0, 100,50 and 0,50. Record 2008 links them into two horizontal
  // hints, (2, -1) and (0, 3), and one vertical hint, (0, 1). Record 2031 names guides by numbers
  // from 1, first the horizontal and then the vertical ones, with a 0 ending each list.
  f.body = glyph("a", outlineItem(1, 4, square) + "\x04" + nums({2, 10, 0, 20, 0, 1, 30, 0})) +
           rec(2008, nums({2, 2, -1, 0, 3, 1, 0, 1})) +
           rec(2031, nums({1, 0xFF}) + str("one") + nums({2, 0xFF00}) + str("two") + num(0) + nums({1, 0xFF0000}) +
                         str("three") + num(0)) +
           rec(2006) + rec(2001, signature() + nameItem("early"));
  Read r = readMwf(f.bytes());
  ASSERT_TRUE(r.ok) << r.error;
  const ku::Layer& layer = r.body(0);
  ASSERT_EQ(layer.hints.size(), 3u);
  EXPECT_EQ(layer.hints[0].position, 50);  // node 2's y
  EXPECT_EQ(layer.hints[0].width, -21);    // linked to one node: a ghost
  // From node 0 at y 0 to node 3 at y 50. The vertical hint below measures x instead, from node 0
  // to node 1, which gives 100.
  EXPECT_EQ(layer.hints[1].width, 50);
  EXPECT_FALSE(layer.hints[2].horizontal);
  EXPECT_EQ(layer.hints[2].width, 100);
  ASSERT_EQ(layer.guides.size(), 3u);
  EXPECT_EQ(layer.guides[0].name, "one");
  EXPECT_EQ(layer.guides[1].name, "two");
  EXPECT_EQ(layer.guides[2].name, "three");
  // Green sits in the second byte of the colour (0xFF00) and blue in the third (0xFF0000). A byte
  // of 0xFF becomes 1.0 in the model.
  EXPECT_EQ(layer.guides[1].color.green, 1.0);
  EXPECT_EQ(layer.guides[2].color.blue, 1.0);

  ku::Glyph& early = r.glyph(1);
  EXPECT_EQ(early.name, "early");
  ASSERT_NE(early.bodyLayer(), nullptr);
  EXPECT_TRUE(early.bodyLayer()->shapes.empty());
  EXPECT_TRUE(early.components.empty());
}

TEST(MwfGlyphs, NamesComponentsCodePointsAndHintCommands) {
  File f;
  std::string glyphs;
  // The real "a2" comes before the equal names. The first "a" keeps its name, the next cannot
  // become "a2" and gets "a3", and the last gets "a4".
  for (const char* name : {"a2", "a", "a", "a"}) glyphs += glyph(name);
  glyphs += glyph("comp", "\x05" + num(2) + num(1) + nums({10, 20}) + dbl(1) + dbl(1) + num(12) + nums({0, 0}) + dbl(1) + dbl(1));
  // 0x10FFFF is the last Unicode code point, so 0x110000 is dropped while its neighbours stay.
  glyphs += rec(1253, le32(0x41) + le32(0x110000) + le32(0x10FFFF));
  const std::string line = std::string(1, '\0') + nums({0, 0}) + "\x01" + nums({0, 100});
  // One horizontal hint, one vertical hint and four commands. Kinds 1 and 2 name a horizontal or a
  // vertical hint by its index, 0xFF names a node through a negative number (-2 is node 1), and
  // the last command asks for a horizontal hint 7 that does not exist.
  glyphs += glyph("h", outlineItem(1, 2, line) + "\x03" + nums({1, 0, 100, 1, 0, 10, 4}) + "\x01" + num(0) + "\x02" +
                           num(0) + std::string(1, char(0xFF)) + num(-2) + "\x01" + num(7));
  f.body = glyphs;
  for (int i = 0; i < 4; ++i) f.body += glyph("zz");
  Read r = readMwf(f.bytes());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.glyph(0).name, "a2");
  EXPECT_EQ(r.glyph(1).name, "a");
  EXPECT_EQ(r.glyph(2).name, "a3");
  EXPECT_EQ(r.glyph(3).name, "a4");
  ku::Glyph& comp = r.glyph(4);
  // Index 12 is no glyph of 10: that component is left out, with a note
  // naming the glyph, so that every writer gets the same glyph.
  ASSERT_EQ(comp.components.size(), 1u);
  EXPECT_EQ(comp.components.front().baseName, "a");
  EXPECT_EQ(comp.components.front().matrix.e, 10);
  EXPECT_EQ(r.notes, (std::vector<std::string>{
                         "glyph \"comp\" has components of glyphs the font does not have (\"12\"); they are left out"}));
  EXPECT_EQ(comp.unicodes, (std::vector<std::uint32_t>{0x41, 0x10FFFF}));
  const ku::Layer& h = r.body(5);
  // Horizontal hint 0, vertical hint 0 (the layer's index 1), node 1 as kind
  // 3; the command naming a missing hint is dropped.
  ASSERT_EQ(h.hintCommands.size(), 3u);
  EXPECT_EQ(h.hintCommands[0], ku::HintCommand(1, 0, -1));
  EXPECT_EQ(h.hintCommands[1], ku::HintCommand(2, 1, -1));
  EXPECT_EQ(h.hintCommands[2], ku::HintCommand(3, 1, -1));
}

TEST(MwfGlyphs, ComponentsScaledByNoUsableNumberAreLeftOutAndCounted) {
  // NaN compares false with everything, so a check written only as "larger than 1024" would let it
  // through. The cases put it in both x and y.
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    double sx, sy;
    bool kept;
  } cases[] = {{1, 1, true},     {nan, 1, false},   {1, inf, false},    {-inf, nan, false},
               {-0.5, 2, true},  {1e300, 1, false}, {1, -1e19, false},  {-1024, 1024, true}};
  std::string items = "\x05" + num(std::size(cases));
  for (const Case& c : cases) items += num(0) + nums({7, 9}) + dbl(c.sx) + dbl(c.sy);
  File f;
  f.body = glyph("a") + glyph("comp", items);
  Read r = readMwf(f.bytes());
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<std::pair<double, double>> kept;
  for (const ku::Component& c : r.glyph(1).components) kept.emplace_back(c.matrix.a, c.matrix.d);
  EXPECT_EQ(kept, (std::vector<std::pair<double, double>>{{1, 1}, {-0.5, 2}, {-1024, 1024}}));
  // Counted once for each component, not for each bad number: {-inf, nan} adds one. Exactly 1024
  // is still allowed, with either sign.
  EXPECT_EQ(r.leftOut, (std::map<std::string, int>{{"components scaled by no finite number or by more than 1024", 5}}));
}

TEST(MwfGlyphs, ManyEqualNamesStayLinear) {
  std::vector<std::string> names(50000, "a");
  // Inserted before any pointer is taken, because an insertion moves the strings and would leave
  // earlier pointers dangling.
  names.insert(names.begin() + 2, "a5");
  std::vector<std::string*> pointers;
  for (std::string& n : names) pointers.push_back(&n);
  // The suffix has to go on from the last one used. Starting again at 2 for every name would take
  // over a billion lookups for 50000 names. Skipping the taken "a5" shifts the rest by one: index
  // 4 gets "a4", index 5 "a6", index 11 "a12".
  mwf::makeNamesUnique(pointers);
  EXPECT_EQ(names[0], "a");
  EXPECT_EQ(names[1], "a2");
  EXPECT_EQ(names[2], "a5");
  EXPECT_EQ(names[3], "a3");
  EXPECT_EQ(names[11], "a12");
  EXPECT_EQ(names.back(), "a50001");
}

TEST(MwfKerning, ClassesExpandWithinTheirCapAndFeaturesSkipBadClassNames) {
  File f;
  // The quote marks a class's key glyph, the one whose own kerning stands for the class. In 2026
  // the flag 0x400 makes a class a left one and 0x800 a right one.
  f.info = rec(1277, "_L: a' b") + rec(1277, "_R: c' d") + rec(1277, "bad name!: a b") +
           rec(2026, num(2) + str("_L") + nums({0x400, 0}) + str("_R") + nums({0x800, 0})) +
           rec(1276, "feature liga { sub a b by c; } liga;");
  // Glyph a is the key of _L and kerns with c, the key of _R, so -10 spreads to two times two
  // pairs. The zero on b does not displace the class value for b and d. Glyph e is in no class and
  // kerns alone, but with both members of _R.
  f.body = glyph("a", "\x06" + nums({1, 2, -10})) + glyph("b", "\x06" + nums({1, 3, 0})) + glyph("c") + glyph("d") +
           glyph("e", "\x06" + nums({1, 2, -5}));
  Read r = readMwf(f.bytes());
  ASSERT_TRUE(r.ok) << r.error;
  std::list<ku::Pair> pairs;
  ku::getPairs(r.font().features, pairs);
  std::vector<std::string> got;
  for (const ku::Pair& p : pairs) got.push_back(p.left + p.right + std::to_string(int(p.value)));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"ac-10", "ad-10", "bc-10", "bd-10", "ec-5", "ed-5"}));
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_NE(r.notes[0].find("bad name!"), std::string::npos);
  EXPECT_TRUE(ku::hasLayout(r.font().features));

  // Two classes of 1 001 members: a million pairs and one more, capped.
  std::string left = "_L: k0'", right = "_R: k0'";
  // With the key, each class has 1001 members, and 1001 * 1001 = 1002001 pairs. Only k0 exists as
  // a glyph, so the cap responds to the size of the classes, not to glyphs found in the font.
  for (int i = 1; i <= 1000; ++i) left += " l" + std::to_string(i), right += " r" + std::to_string(i);
  f.info = rec(1277, left) + rec(1277, right) + rec(2026, num(2) + str("_L") + nums({0x400, 0}) + str("_R") + nums({0x800, 0}));
  f.body = glyph("k0", "\x06" + nums({1, 0, -10}));
  r = readMwf(f.bytes());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_NE(r.notes[0].find("kerning classes expand"), std::string::npos);
}

TEST(MwfClasses, FeatureTextOfClassDefinitions) {
  std::vector<std::string> skipped;
  // The key glyph moves to the front and loses its quote, and a missing @ is added. An invalid
  // glyph name is replaced by a numbered placeholder, so the class survives. A class with an
  // invalid name is left out and reported; an empty one is left out without a report.
  EXPECT_EQ(mwf::writeClasses({{"@ok", "a b' c"}, {"x", "a 9bad"}, {"1bad", "a"}, {"empty", ""}}, skipped),
            "@ok = [b a c];\n@x = [a _nonexistentGlyph0];\n");
  EXPECT_EQ(skipped, (std::vector<std::string>{"1bad"}));
}

// --- the loader ---------------------------------------------------------------

TEST(MwfLoader, RefusedFilesAndFailedMastersSayWhy) {
  ScratchFolder folder;
  File f;
  f.info = rec(1503, le16(3));
  f.body = glyph("a", outlineItem(3, 0, "")) + rec(2012, le32(1));
  ASSERT_TRUE(iotest::writeFile(folder / "bad.mwf", f.bytes()));
  // Has to exist before the first parse to catch its messages. It serves both loaders, which is
  // why the expected texts include the file name.
  testsupport::LogCapture log;
  io::Parser loader(folder / "bad.mwf");
  EXPECT_FALSE(loader.parse(nullptr));
  EXPECT_NE(log.text().find("bad.mwf (master 0) refused at record 2012 at offset "), std::string::npos) << log.text();

  // Without a valid header the file is not taken for a damaged font, so the message differs: it
  // says what the file is not, with no master or record.
  ASSERT_TRUE(iotest::writeFile(folder / "none.mwf", "not an MWF file"));
  io::Parser other(folder / "none.mwf");
  EXPECT_FALSE(other.parse(nullptr));
  EXPECT_NE(log.text().find("none.mwf is no MWF font"), std::string::npos) << log.text();
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
