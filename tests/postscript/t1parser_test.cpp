// The Type 1 reader: the program source and tokenizer, the dictionary walk,
// the charstring interpreter and the metrics companions, on small programs
// built here and on real fonts checked against fontTools.
#include "postscript/type1/t1parser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include "model/contour.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/programlog.h"
#include "model/style.h"
#include "opentype/sfnt_fixture.h"
#include "postscript/charstring.h"
#include "postscript/type1/t1crypt.h"
#include "postscript/type1/t1files.h"
#include "postscript/type1/t1source.h"
#include "postscript/t1program_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

// The script path comes from __FILE__, so the tests that compare with it need the source tree in
// place at run time, not just the built binary.
const std::string kReference = (std::filesystem::path(__FILE__).parent_path() / "t1_reference.py").string();

namespace {

using t1_fixture::Item;
using t1_fixture::Op;
using t1_fixture::Program;
using t1_fixture::charstring;
using namespace t1_fixture::ops;

// The result of reading a program, with what the log received.
struct Read {
  // Read owns the font and the style through these two references, while glyph() and the layers
  // reached from it are bare pointers into the font. Keep the Read in a variable for as long as
  // such a pointer is used.
  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);
  ku::Ref<ku::Style> style = ku::Ref<ku::Style>::adopt(new ku::Style);
  // Stays false when the parser throws, because the assignment from parse() is then never reached.
  bool ok = false;
  // The code of the t1::Exception that ended the read; 0 when none was caught.
  int32_t exception = 0;
  std::string log;
  std::string fullName;

  // Linear search that gives the first glyph of that name, or null. Tests use the null to show
  // that a glyph was dropped, so a test that goes on to dereference the result relies on the glyph
  // having loaded.
  ku::Glyph* glyph(const std::string& name) const {
    for (ku::Glyph* g : font->glyphs)
      if (g->name == name) return g;
    return nullptr;
  }
};

// Runs one complete parse over bytes held in memory. A t1::Exception is turned into a code in the
// result, so a test can compare refusals with plain EXPECT_EQ instead of catching them.
Read readProgram(const std::string& bytes, ku::Options::T1Import options = {}) {
  Read r;
  std::ostringstream log;
  // programLog is a global pointer. It is pointed at a local stream for the length of the parse
  // and put back afterwards, so the text in Read::log belongs to this program alone.
  std::ostream* saved = programLog;
  programLog = &log;
  std::istringstream in(bytes);
  ku::Package package(r.style.get(), r.font.get());
  t1::Parser parser(package, &in);
  try {
    r.ok = parser.parse(options);
  } catch (const t1::Exception& e) {
    r.exception = e.code;
  }
  // Copied out here because the name is asked of the parser, which goes out of scope with this
  // function.
  r.fullName = parser.fullName();
  programLog = saved;
  r.log = log.str();
  return r;
}

// The glyph's "Body" contours as text: kind letter and point per node.
std::string outline(const ku::Glyph* g) {
  std::string out;
  // A null glyph, a glyph without data and one without a "Body" layer all give the empty string. A
  // test that expects a glyph with no outline must therefore check separately that the glyph
  // exists.
  const ku::KumoData* data = g ? g->findKumoData() : nullptr;
  const ku::Layer* body = data ? data->findLayer("Body") : nullptr;
  if (!body) return out;
  for (const ku::Shape& shape : body->shapes)
    for (const ku::Contour& c : shape.contours) {
      out += "[";
      for (const ku::Node& n : c.nodes) {
        // Only the off-curve control points print as "C". The end point of a curve is a Line node,
        // so one cubic reads "C C L", as in "C30,20 C60,60 L110,120".
        out += n.kind == ku::Node::Move ? "M" : n.kind == ku::Node::Line ? "L" : "C";
        std::ostringstream p;
        // Nodes are mapped through the shape's matrix, so the text shows final glyph coordinates
        // whether a transform is kept on the shape or already worked into the points.
        const ku::Point at = shape.matrix.map(n.point);
        // The blank after each point is part of the format: expected strings end in " ]".
        p << at.x << "," << at.y << " ";
        out += p.str();
      }
      out += "]";
    }
  return out;
}

// Gives the layer itself for tests that look at hints; null in the same cases in which outline()
// gives the empty string.
const ku::Layer* body(const ku::Glyph* g) {
  const ku::KumoData* data = g ? g->findKumoData() : nullptr;
  return data ? data->findLayer("Body") : nullptr;
}

// The base program that many tests start from and then alter: a single glyph, with the
// dictionaries left at the fixture's defaults.
Program square() {
  Program p;
  // hsbw sets side bearing 50 and advance 600, so the zero rmoveto starts the contour at 50,0. The
  // lines then reach 550,0, 550,700 and 50,700, which is the outline the framing tests expect.
  p.glyphs = {{"A", charstring({50.0, 600.0, hsbw, 0.0, 0.0, rmoveto, 500.0, 0.0, rlineto, 0.0, 700.0, rlineto,
                                -500.0, 0.0, rlineto, closepath, endchar})}};
  return p;
}

// --- tokenizer and values ------------------------------------------------------

TEST(T1Source, TokensAndValues) {
  // Two names that touch, "/FontName/Helvetica", must split at the slash, and "]{x}def" must split
  // with no blanks at all. Among the numbers, -100.5 read as an integer drops its fraction and
  // gives -100.
  t1::ProgramSource src("/FontName/Helvetica [1 2]{x}def % comment ( [\n16#FF 8#17 16#0 -100.5 010 2#11 +7");
  std::string t;
  std::vector<std::string> tokens;
  // The limit of 10 stops the loop just before the comment, which is checked on its own below.
  for (int i = 0; i < 10 && src.nextToken(t); ++i) tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"/FontName", "/Helvetica", "[", "1", "2", "]", "{", "x", "}", "def"}));
  ASSERT_TRUE(src.nextToken(t));
  // A comment is handed out as one token that runs to the end of its line, so the "( [" inside it
  // opens neither a string nor an array.
  EXPECT_EQ(t, "% comment ( [");
  // Radix forms; a leading zero is no octal prefix; other bases read decimal.
  for (int32_t expected : {255, 15, 0, -100, 10, 11, 7}) EXPECT_EQ(src.readInt(), expected);
  // All seven numbers have been used up, so the source reports its end by returning false.
  EXPECT_FALSE(src.nextToken(t));
  EXPECT_DOUBLE_EQ(t1::ProgramSource::parseReal("-0.25"), -0.25);
  EXPECT_DOUBLE_EQ(t1::ProgramSource::parseReal(".5"), 0.5);
}

TEST(T1Source, StringsArraysAndBools) {
  // readString passes over "junk" to the first parenthesis. Inside the string, \251 is octal for
  // 2*64 + 5*8 + 1 = 169, or 0xA9; balanced inner parentheses belong to the text, and escaped ones
  // do not count towards the balance.
  t1::ProgramSource src("junk (a\\251b (nested) \\) \\\\ end) [[1 2 3][4 5]] [010 0.5] TRUE maybe");
  std::string s;
  ASSERT_TRUE(src.readString(s));
  // The literal is split in two because "b" is a hexadecimal digit: written in one piece, \xA9b
  // would be read as a single escape.
  EXPECT_EQ(s, "a\xA9" "b (nested) ) \\ end");
  t1::NumberArray a;
  ASSERT_TRUE(src.readArray(a));
  // counts goes by nesting level: two arrays on the outer level, then three numbers for the inner
  // one, although the second inner array has only two. The values themselves are stored flat.
  EXPECT_EQ(a.counts[0], 2);
  EXPECT_EQ(a.counts[1], 3);
  EXPECT_EQ(a.values, (std::vector<double>{1, 2, 3, 4, 5}));
  // The same object is used again, so this also shows that readArray replaces earlier values
  // instead of adding to them.
  ASSERT_TRUE(src.readArray(a));
  EXPECT_EQ(a.values, (std::vector<double>{10, 0.5}));
  // The word is matched without regard to case. A word that is neither true nor false throws, so
  // it cannot pass for false.
  EXPECT_TRUE(src.readBool());
  EXPECT_THROW(src.readBool(), t1::Exception);
}

TEST(T1Source, ArrayLimits) {
  // Builds one balanced array that breaks both limits: 1000 numbers on the first level, then 40
  // brackets nested inside it.
  std::string text = "[";
  for (int i = 0; i < 1000; ++i) text += " 1";
  text += std::string(40, '[') + std::string(40, ']') + "]";
  t1::ProgramSource src(text);
  t1::NumberArray a;
  ASSERT_TRUE(src.readArray(a));
  // Going over a limit does not fail the read: readArray still returns true, the surplus values
  // are dropped, and excess depth is reported by the tooDeep flag.
  EXPECT_EQ(a.values.size(), t1::NumberArray::kMaxValues);
  EXPECT_TRUE(a.tooDeep);
}

// --- framing ---------------------------------------------------------------

TEST(T1Reader, PfbPfaAndBinaryTextGiveTheSameFont) {
  Program p = square();
  // The same program in three wrappings: PFB segments, hexadecimal PFA and plain text followed by
  // raw binary. Each must lead to the same model.
  Read pfb = readProgram(p.pfb()), pfa = readProgram(p.pfa()), text = readProgram(p.textWithBinary());
  for (const Read* r : {&pfb, &pfa, &text}) {
    ASSERT_TRUE(r->ok) << r->log << r->exception;
    ASSERT_EQ(r->font->glyphs.size(), 1u);
    EXPECT_EQ(outline(r->glyph("A")), "[M50,0 L550,0 L550,700 L50,700 ]");
    EXPECT_EQ(r->glyph("A")->advance.x, 600);
    EXPECT_EQ(r->fullName, "Test Regular");
    EXPECT_EQ(r->font->hinting.blueZones.size(), 2u);
    // An empty log matters here: none of the three forms may load with a warning.
    EXPECT_EQ(r->log, "");
  }
}

TEST(T1Reader, ClearTextMarkedAdbe) {
  // The first four bytes of the encrypted part decrypt to "adbe": the
  // program goes on in clear text after that line.
  Program p = square();
  // Encrypting the four letters with the eexec key yields the bytes that decrypt back to "adbe"
  // when the reader starts on the private part.
  std::vector<uint8_t> lead = t1::encrypt({'a', 'd', 'b', 'e'}, t1::kEexecKey);
  Read r = readProgram(p.clear() + std::string(lead.begin(), lead.end()) + " rest of line\n" + p.privatePart());
  ASSERT_TRUE(r.ok) << r.log;
  EXPECT_EQ(outline(r.glyph("A")), "[M50,0 L550,0 L550,700 L50,700 ]");
}

TEST(T1Reader, BadHexDigitAndTruncation) {
  Program p = square();
  std::string pfa = p.pfa();
  // Ten bytes past the clear text lies inside the hexadecimal digits of the encrypted part. 0xC3
  // is no such digit, and overwriting a byte leaves the length unchanged, so only the digit check
  // can object.
  pfa[p.clear().size() + 10] = char(0xC3);
  EXPECT_EQ(readProgram(pfa).exception, t1::Exception::kBadHexDigit);

  // Cut inside the CharStrings: the font loads with what came before, and
  // the log says so.
  p.glyphs.push_back({"B", charstring({0.0, 500.0, hsbw, endchar})});
  std::string full = p.textWithBinary();
  std::string cut = full.substr(0, full.find("cleartomark") - 8 - 150);
  Read r = readProgram(cut);
  // A truncated program counts as loaded, so the log message is the only sign that glyphs may be
  // missing.
  EXPECT_TRUE(r.ok);
  EXPECT_NE(r.log.find("CharStrings"), std::string::npos) << r.log;

  // ok is false both when parse() returns false and when it throws, so these two lines require a
  // refusal without fixing which kind.
  EXPECT_FALSE(readProgram("").ok);
  EXPECT_FALSE(readProgram("   \n\t ").ok);
  // Any prefix of a program loads or is refused, never crashes.
  for (std::size_t n = 0; n < full.size(); n += 37) readProgram(full.substr(0, n));
}

TEST(T1Reader, HugeCountsAreBoundedByTheInput) {
  Program p = square();
  // The count is written into the program as text, here 2^31 - 1, while one glyph follows. The
  // font must load with that one glyph, so the declared count may serve as a hint but not as a
  // size to rely on.
  p.charStringsCount = "2147483647";
  Read r = readProgram(p.pfb());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.font->glyphs.size(), 1u);
  // A byte count beyond the end of the program.
  Program q = square();
  // Here the byte length of a subroutine is what goes past the input. Unlike a wrong glyph count
  // this refuses the whole font, with kBadSubrs.
  q.privateDict += "/Subrs 2147483647 array\ndup 0 2147483000 RD xx NP\n";
  EXPECT_EQ(readProgram(q.pfb()).exception, t1::Exception::kBadSubrs);
}

// --- dictionaries ----------------------------------------------------------

TEST(T1Reader, DictionaryValues) {
  Program p = square();
  p.fontInfo += "/Copyright (Copyright text) readonly def\n/ItalicAngle -12.5 def\n/isFixedPitch true def\n";
  // This assignment replaces the fixture's font dictionary, whereas FontInfo and Private are only
  // added to. The matrix slants by 0.0001 / 0.0005 = 0.2, which moves points at y = 700 by 140:
  // 550 becomes 690 and 50 becomes 190.
  p.fontDict = "/FontName /Test-Italic def\n/FontMatrix [0.0005 0 0.0001 0.0005 0 0] readonly def\n"
               "/FontBBox [-50 -300 1000 900] readonly def\n/UniqueID 4294967295 def\n"
               "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 32 /space put\n"
               "dup 65 /A put\nreadonly def\n";
  p.privateDict += "/StdHW [50] def\n/StdVW [80] def\n/StemSnapV [78 82] def\n/BlueScale 0.05 def\n"
                   "/BlueShift 5 def\n/OtherBlues [-250 -240] def\n/ForceBold true def\n";
  Read r = readProgram(p.pfb());
  ASSERT_TRUE(r.ok) << r.log;
  const ku::Style& s = *r.style;
  EXPECT_EQ(s.names.byKeyword.at("copyright"), "Copyright text");
  EXPECT_EQ(s.names.byKeyword.at("trademark"), "Notice text");
  // 4294967295 is 2^32 - 1, too large for a signed 32-bit integer, so this catches a reader that
  // narrows the number on its way to text.
  EXPECT_EQ(s.names.byKeyword.at("ps_uid"), "4294967295");
  // The units per em are the inverse of the matrix scale: 1 / 0.0005 = 2000.
  EXPECT_EQ(s.metrics.unitsPerEm, 2000);
  // FontInfo's underline values are in the font's units already.
  EXPECT_EQ(s.metrics.underlineThickness, 50);
  EXPECT_EQ(s.metrics.underlinePosition, -75);  // -100 + 50 / 2
  // The bottom of the FontBBox is -300, stored here as a positive distance below the baseline.
  EXPECT_EQ(s.metrics.safeBottom, 300);
  EXPECT_EQ(s.metrics.safeTop, 900);
  EXPECT_EQ(s.metrics.italicAngle, -12.5);
  EXPECT_TRUE(s.flags.monospaced);
  EXPECT_EQ(s.coding.encodingKind, 2);
  // The encoding comes from the "dup code name put" lines; the loop that fills the array with
  // .notdef stands before them and must not disturb the reading.
  EXPECT_EQ(s.coding.encoding.at(32), "space");
  EXPECT_EQ(s.coding.encoding.at(65), "A");
  const ku::Font::Hinting& h = r.font->hinting;
  ASSERT_EQ(h.psHorizontalStems.size(), 1u);
  EXPECT_EQ(h.psHorizontalStems[0].width, 50);
  ASSERT_EQ(h.psVerticalStems.size(), 2u);  // StemSnapV wins over StdVW
  EXPECT_EQ(h.blueScale, 0.05);
  EXPECT_EQ(h.blueShift, 5);
  EXPECT_TRUE(h.forceBold);
  // Two zones come from the fixture's BlueValues and the third, in last place, from OtherBlues.
  ASSERT_EQ(h.blueZones.size(), 3u);
  EXPECT_FALSE(h.blueZones[0].top);
  // A bottom zone is placed by its upper edge and its width reaches down, so this one covers -15
  // to 0. A top zone is placed by its lower edge, such as 700 below.
  EXPECT_EQ(h.blueZones[0].position, 0);
  EXPECT_EQ(h.blueZones[0].width, 15);
  EXPECT_TRUE(h.blueZones[1].top);
  EXPECT_EQ(h.blueZones[1].position, 700);
  EXPECT_FALSE(h.blueZones[2].top);
  // The upper edge of the OtherBlues pair [-250 -240], since such zones are bottom zones too.
  EXPECT_EQ(h.blueZones[2].position, -240);
  // The FontMatrix skew: x' = x + 0.2 y.
  EXPECT_EQ(outline(r.glyph("A")), "[M50,0 L550,0 L690,700 L190,700 ]");
}

TEST(T1Reader, RealsUnderACommaLocale) {
  Program p = square();
  p.fontInfo += "/ItalicAngle -12.5 def\n";
  // 0.0625 is 1/16 and, like -12.5, exact in binary, so the checks can ask for equality. Number
  // parsing that follows the locale would stop at the point and lose the fraction.
  p.privateDict += "/BlueScale 0.0625 def\n";
  if (!testsupport::setDecimalCommaLocale(LC_NUMERIC)) KESTREL_MISSING("a locale with a decimal comma");
  Read r = readProgram(p.pfb());
  // The locale belongs to the whole process and is put back before the first assertion, since a
  // failing ASSERT leaves the test at once and would pass the comma on to later tests.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.style->metrics.italicAngle, -12.5);
  EXPECT_EQ(r.font->hinting.blueScale, 0.0625);
}

TEST(T1Reader, NoticeAloneSecondFontInfoAndNdWord) {
  Program p = square();
  // A second FontInfo with another FullName; the name from the fixture's own FontInfo must stay in
  // force.
  p.fontDict += "/FontInfo 2 dict dup begin\n/FullName (Other) readonly def\nend readonly def\n";
  // ND takes the place of def here. lenIV has to be understood in this form as well as BlueValues,
  // whose single pair gives the single zone checked below.
  p.privateDict = "/lenIV 4 ND\n/BlueValues [-10 0] ND\n";
  Read r = readProgram(p.pfb());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.fullName, "Test Regular");
  EXPECT_EQ(r.style->names.byKeyword.at("copyright"), "Notice text");
  EXPECT_EQ(r.style->names.byKeyword.count("trademark"), 0u);
  EXPECT_EQ(r.font->hinting.blueZones.size(), 1u);
  EXPECT_EQ(r.font->glyphs.size(), 1u);
}

TEST(T1Reader, ALaterCharStringsDefinitionReplacesTheEarlierGlyph) {
  Program p = square();
  p.glyphs.push_back({"B", charstring({0.0, 300.0, hsbw, endchar})});
  // The second "A" stands after "B", so the order of the glyphs tells a replacement in place from
  // a removal followed by an append.
  p.glyphs.push_back({"A", charstring({0.0, 400.0, hsbw, 0.0, 0.0, rmoveto, 10.0, 0.0, rlineto, 0.0, 10.0, rlineto,
                                       closepath, endchar})});
  Read r = readProgram(p.pfb());
  ASSERT_TRUE(r.ok) << r.log;
  // One glyph per name, in the place of the first definition, drawn as the
  // last one says.
  ASSERT_EQ(r.font->glyphs.size(), 2u);
  EXPECT_EQ(r.font->glyphs.front()->name, "A");
  EXPECT_EQ(r.font->glyphs.back()->name, "B");
  EXPECT_EQ(outline(r.glyph("A")), "[M0,0 L10,0 L10,10 ]");
  // The whole log is compared, so any further warning about this program would fail the test as
  // well.
  EXPECT_EQ(r.log, "Warning: T1 font Test-Regular: CharStrings defines 1 name(s) again; the later definition is "
                   "kept: A\n");
}

TEST(T1Reader, MultipleMasterIsRefusedByDefault) {
  Program p = square();
  p.fontDict += "/BlendDesignPositions [[0] [1]] def\n";
  // The BlendDesignPositions entry alone is enough for the refusal; the glyphs are still those of
  // square().
  EXPECT_EQ(readProgram(p.pfb()).exception, t1::Exception::kMultipleMaster);
  ku::Options::T1Import options;
  options.rejectMultipleMaster = false;
  // Each inner pair holds one value for the two masters: -10 and -12, then 0 and 0. Master 0
  // therefore reads as the plain array [-10 0].
  p.privateDict += "/Blend 3 dict dup begin\n/BlueValues [[-10 -12] [0 0]] def\nend def\n";
  // Two masters: master 0's dx dy, then the second master's differences.
  p.glyphs = {{"A", charstring({50.0, 600.0, hsbw, 0.0, 0.0, rmoveto, 500.0, 0.0, 40.0, 2.0, 4.0, 15.0,
                                callothersubr, pop, pop, rlineto, 0.0, 700.0, rlineto, closepath, endchar})}};
  // The othersubr takes four arguments, 500 0 40 2, and the two pops must bring back 500 and 0 for
  // rlineto. The differences 40 and 2 are dropped, so the line ends at 550,0.
  Read r = readProgram(p.pfb(), options);
  ASSERT_TRUE(r.ok) << r.exception;
  // Master 0's values; the blended BlueValues take the place of the plain ones.
  EXPECT_EQ(outline(r.glyph("A")), "[M50,0 L550,0 L550,700 ]");
  ASSERT_EQ(r.font->hinting.blueZones.size(), 1u);
  // From -10 to 0 is a width of 10, whereas the fixture's plain BlueValues would give two zones,
  // the first 15 wide.
  EXPECT_EQ(r.font->hinting.blueZones[0].width, 10);
}

// --- charstrings ----------------------------------------------------------

TEST(T1Interpreter, Contours) {
  Program p;
  // One program holds good and faulty glyphs together, so the test also shows that a faulty
  // charstring costs its own glyph and not the font.
  p.glyphs = {
      // A contour the charstring leaves open at its end is dropped; a line
      // after closepath starts a new contour with a move.
      {"open", charstring({0.0, 500.0, hsbw, 0.0, 0.0, rmoveto, 100.0, 0.0, rlineto, closepath, 0.0, 100.0, rlineto,
                           100.0, 0.0, rlineto, closepath, 0.0, 0.0, rmoveto, 10.0, 0.0, rlineto})},
      {"curve", charstring({20.0, 500.0, hsbw, 0.0, 0.0, rmoveto, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0, rrcurveto,
                            closepath, endchar})},
      {"empty", charstring({0.0, 250.0, hsbw, endchar})},
      // Too short to hold a program (lenIV + 1 bytes): no glyph.
      {"short", t1::encrypt({0, 0, 0, 0, 14}, t1::kCharstringKey)},
      {"bad", charstring({0.0, 250.0, hsbw, 1.0, Op{2}, endchar})},
  };
  Read r = readProgram(p.pfb());
  ASSERT_TRUE(r.ok);
  // closepath leaves the current point at 100,0. The next line, 0 100, then becomes a move to
  // 100,100, and the one after it reaches 200,100. The last contour has no closepath and is gone.
  EXPECT_EQ(outline(r.glyph("open")), "[M0,0 L100,0 ][M100,100 L200,100 ]");
  // Each pair is relative to the point before it: 20,0 plus 10,20 is 30,20, plus 30,40 is 60,60,
  // plus 50,60 is 110,120.
  EXPECT_EQ(outline(r.glyph("curve")), "[M20,0 C30,20 C60,60 L110,120 ]");
  // A glyph with only a width is kept, with data but no layers. Its outline text would equal that
  // of a missing glyph, hence the explicit null check.
  ASSERT_NE(r.glyph("empty"), nullptr);
  EXPECT_TRUE(r.glyph("empty")->findKumoData()->layers().empty());
  EXPECT_EQ(r.glyph("short"), nullptr);
  EXPECT_EQ(r.glyph("bad"), nullptr);
  EXPECT_NE(r.log.find("bad (unknown operator)"), std::string::npos) << r.log;
  EXPECT_EQ(r.font->glyphs.size(), 3u);
}

TEST(T1Interpreter, HintsAndHintReplacement) {
  Program p;
  // Subroutine 0 carries the replacement hint. The glyph passes its number through othersubr 3,
  // pops it back and calls it, which is the usual sequence for hint replacement.
  p.subrs = {charstring({300.0, 30.0, hstem, ret})};
  // A side bearing of 0 gives the vstem the hstem's very numbers.
  p.glyphs = {{"H", charstring({0.0, 600.0, hsbw, 100.0, 20.0, hstem, 100.0, 20.0, vstem, 0.0, 0.0, rmoveto,
                                100.0, 0.0, rlineto, 0.0, 1.0, 3.0, callothersubr, pop, callsubr, 100.0, 20.0, hstem,
                                0.0, 100.0, rlineto, closepath, endchar})}};
  // The glyph declares hstem 100 20 again after the replacement. That must find the existing hint
  // 0 and not add a fourth.
  Read r = readProgram(p.pfb());
  ASSERT_TRUE(r.ok) << r.log;
  const ku::Layer* layer = body(r.glyph("H"));
  ASSERT_NE(layer, nullptr);
  // The hstem and the vstem of equal numbers stay two hints.
  ASSERT_EQ(layer->hints.size(), 3u);
  EXPECT_TRUE(layer->hints[0].horizontal);
  EXPECT_EQ(layer->hints[0].position, 100);
  EXPECT_FALSE(layer->hints[1].horizontal);
  EXPECT_EQ(layer->hints[1].position, 100);
  EXPECT_EQ(layer->hints[2].position, 300);
  // In each pair, 1 turns on a horizontal hint and 2 a vertical one by its index. 3 marks a
  // replacement and carries 2, matching the two nodes drawn by then. After it come hint 2 from the
  // subroutine and hint 0 once more.
  std::vector<ku::HintCommand> expected{{1, 0}, {2, 1}, {3, 2}, {1, 2}, {1, 0}};
  EXPECT_EQ(layer->hintCommands, expected);
}

TEST(T1Interpreter, Flex) {
  Program p;
  std::initializer_list<Item> flex = {
      0.0, 0.0, rmoveto, 0.0, 1.0, callothersubr,  // flex start
      10.0, 0.0, rmoveto, 0.0, 2.0, callothersubr,  // reference point
      10.0, 5.0, rmoveto, 0.0, 2.0, callothersubr, 10.0, 5.0, rmoveto, 0.0, 2.0, callothersubr,
      10.0, 0.0, rmoveto, 0.0, 2.0, callothersubr, 10.0, 0.0, rmoveto, 0.0, 2.0, callothersubr,
      10.0, -5.0, rmoveto, 0.0, 2.0, callothersubr, 10.0, -5.0, rmoveto, 0.0, 2.0, callothersubr,
      50.0, 120.0, 0.0, 3.0, 0.0, callothersubr, pop, pop, setcurrentpoint, closepath, endchar};
  std::vector<Item> items{0.0, 500.0, hsbw};
  items.insert(items.end(), flex.begin(), flex.end());
  ps::Charstring cs;
  // Four lead bytes to match a lenIV of 4; the reader drops that many after decrypting, so without
  // them the start of the program would be lost.
  for (int i = 0; i < 4; ++i) cs.putByte(0);
  for (const Item& item : items) {
    // An Item holds either an operator or a number. Numbers are written as integers, which loses
    // nothing for the whole values used here.
    if (const Op* op = std::get_if<Op>(&item)) cs.putOperator(op->id);
    else cs.putInteger(static_cast<int32_t>(std::get<double>(item)));
  }
  p.glyphs = {{"F", t1::encrypt(cs.bytes, t1::kCharstringKey)}};
  Read r = readProgram(p.pfb());
  ASSERT_TRUE(r.ok) << r.log;
  // The reference point at 10,0 leaves no node, and the next moves count from it: 20,5, 30,10,
  // 40,10, 50,10, 60,5 and 70,0. Between othersubrs 1 and 0 an rmoveto collects a curve point
  // instead of starting a contour, so two curves come out in one contour.
  EXPECT_EQ(outline(r.glyph("F")), "[M0,0 C20,5 C30,10 L40,10 C50,10 C60,5 L70,0 ]");
}

TEST(T1Interpreter, SeacSubroutineFaultsAndLenIV) {
  Program p;
  // In StandardEncoding, which seac uses for its parts, 65 is A, 194 is acute and 196 is tilde.
  // The program has no tilde, so Atilde names an accent that cannot be found.
  p.glyphs = {{"A", charstring({20.0, 600.0, hsbw, 0.0, 0.0, rmoveto, 100.0, 0.0, rlineto, closepath, endchar})},
              {"acute", charstring({30.0, 300.0, hsbw, 0.0, 500.0, rmoveto, 50.0, 0.0, rlineto, closepath, endchar})},
              {"Aacute", charstring({20.0, 600.0, hsbw, 30.0, 150.0, 200.0, 65.0, 194.0, seac})},
              {"Atilde", charstring({20.0, 600.0, hsbw, 30.0, 150.0, 200.0, 65.0, 196.0, seac})}};
  Read r = readProgram(p.pfb());
  ASSERT_TRUE(r.ok);
  const ku::Glyph* aacute = r.glyph("Aacute");
  ASSERT_EQ(aacute->components.size(), 2u);
  EXPECT_EQ(aacute->components.front().baseName, "A");
  EXPECT_EQ(aacute->components.back().baseName, "acute");
  // The accent's shift is adx plus the composite's side bearing minus the accent's own: 150 + 20 -
  // 30 = 140. The vertical shift is taken as it stands.
  EXPECT_EQ(aacute->components.back().matrix.e, 150 + 20 - 30);
  EXPECT_EQ(aacute->components.back().matrix.f, 200);
  EXPECT_TRUE(r.glyph("Atilde")->components.empty());  // no tilde glyph

  // A subroutine calling itself drops its glyph; a missing one fails the font.
  Program q = square();
  // The subroutine calls number 0, which is itself, so only the depth limit can end it.
  q.subrs = {charstring({0.0, callsubr, ret})};
  q.glyphs.push_back({"loop", charstring({0.0, 500.0, hsbw, 0.0, callsubr, endchar})});
  Read looped = readProgram(q.pfb());
  ASSERT_TRUE(looped.ok);
  EXPECT_EQ(looped.glyph("loop"), nullptr);
  EXPECT_NE(looped.log.find("loop (subroutines nested too deep)"), std::string::npos) << looped.log;
  // Subroutine 7 does not exist, since the program holds only number 0. The "loop" glyph is still
  // there, but the missing subroutine decides the outcome by throwing.
  q.glyphs.push_back({"missing", charstring({0.0, 500.0, hsbw, 7.0, callsubr, endchar})});
  EXPECT_EQ(readProgram(q.pfb()).exception, t1::Exception::kMissingSubroutine);

  // lenIV -1: charstrings stand unencrypted, without lead bytes.
  Program plain;
  plain.privateDict = "/lenIV -1 def\n";
  // The -1 passed to charstring() has to agree with the lenIV in the dictionary above, or the
  // reader would decode the bytes in a different way from how they were written.
  plain.glyphs = {{"A", charstring({50.0, 600.0, hsbw, 0.0, 0.0, rmoveto, 500.0, 0.0, rlineto, closepath, endchar}, -1)}};
  Read unencrypted = readProgram(plain.pfb());
  ASSERT_TRUE(unencrypted.ok);
  EXPECT_EQ(outline(unencrypted.glyph("A")), "[M50,0 L550,0 ]");
}

TEST(T1Interpreter, FanningSubroutinesAreCut) {
  // Each subroutine calls the next five times: within the depth limit, but
  // 5^9 calls for one glyph.
  Program p = square();
  // Subroutines 0 to 8 each call their successor, and number 9, added after the loop, only
  // returns. 5^9 is 1953125 calls from a few short strings.
  for (int i = 0; i < 9; ++i) {
    // Charstring operands are held as doubles, so the index is converted before it goes into the
    // list.
    const double next = i + 1;
    p.subrs.push_back(
        charstring({next, callsubr, next, callsubr, next, callsubr, next, callsubr, next, callsubr, ret}));
  }
  p.subrs.push_back(charstring({ret}));
  p.glyphs.push_back({"fan", charstring({0.0, 500.0, hsbw, 0.0, callsubr, endchar})});
  Read r = readProgram(p.pfb());
  ASSERT_TRUE(r.ok);
  EXPECT_NE(r.glyph("A"), nullptr);
  EXPECT_EQ(r.glyph("fan"), nullptr);
  // The message names the operator budget and not the depth, which shows that it was this second
  // limit that ended the glyph.
  EXPECT_NE(r.log.find("fan (too many operators)"), std::string::npos) << r.log;
}

TEST(T1Interpreter, SeacAgreesWithFontTools) {
  Program p;
  // The composite has a negative side bearing, so the accent's shift is 150 - 7 - 30 = 113. A
  // wrong sign in that sum would show up against the reference.
  p.glyphs = {{"A", charstring({20.0, 600.0, hsbw, 0.0, 0.0, rmoveto, 100.0, 0.0, rlineto, closepath, endchar})},
              {"acute", charstring({30.0, 300.0, hsbw, 0.0, 500.0, rmoveto, 50.0, 0.0, rlineto, closepath, endchar})},
              {"Aacute", charstring({-7.0, 600.0, hsbw, 30.0, 150.0, 200.0, 65.0, 194.0, seac})}};
  sfnt_fixture::TempFile file("seac.pfb");
  file.write(p.pfb());
  // Error output is merged in so that a failing script explains itself in the assertion message;
  // the check below only searches for a part of the text.
  auto [status, reference] = sfnt_fixture::run("/usr/bin/python3 '" + kReference + "' '" + file.path() + "' 2>&1");
  ASSERT_EQ(status, 0) << reference;
  Read r = readProgram(p.pfb());
  std::string mine;
  for (const ku::Component& c : r.glyph("Aacute")->components) {
    std::ostringstream line;
    // The line must match the script's output character for character, tabs included. All
    // component lines are searched for as one block, so their order has to agree too.
    line << "component\tAacute\t" << c.baseName << " " << c.matrix.e << " " << c.matrix.f << "\n";
    mine += line.str();
  }
  EXPECT_NE(reference.find(mine), std::string::npos) << mine << " not in\n" << reference;
}

TEST(T1Interpreter, SeacNamingItselfLosesThatPart) {
  // "acute" (code 194) is drawn as A with acute: itself. The part is left
  // out, so every road can write the font.
  Program p;
  p.glyphs = {{"A", charstring({20.0, 600.0, hsbw, 0.0, 0.0, rmoveto, 100.0, 0.0, rlineto, closepath, endchar})},
              {"acute", charstring({30.0, 300.0, hsbw, 30.0, 150.0, 200.0, 65.0, 194.0, seac})},
              {"Aacute", charstring({20.0, 600.0, hsbw, 30.0, 150.0, 200.0, 65.0, 194.0, seac})}};
  Read r = readProgram(p.pfb());
  ASSERT_TRUE(r.ok) << r.log;
  ASSERT_EQ(r.glyph("acute")->components.size(), 1u);
  EXPECT_EQ(r.glyph("acute")->components.front().baseName, "A");
  ASSERT_EQ(r.glyph("Aacute")->components.size(), 1u);  // its accent is a composite too
  EXPECT_NE(r.log.find("2 accented glyph(s) name themselves or another accented glyph as a part; that part is "
                       "left out: acute, Aacute"),
            std::string::npos)
      << r.log;
  sfnt_fixture::TempFile file("selfseac.pfb"), out("selfseac.ttf");
  file.write(p.pfb());
  // Converting the same program to TrueType checks the result from end to end: a component cycle
  // left in the model would have no finite outline.
  auto [status, text] = sfnt_fixture::run(std::string(KESTREL_DEV_PATH) + " convert '" + file.path() + "' '" +
                                          out.path() + "' 2>&1");
  EXPECT_EQ(status, 0) << text;
}

// --- metrics companions --------------------------------------------------------

TEST(T1Metrics, AfmReader) {
  // The text mixes what real files contain: CRLF line ends, a blank after the full name, a
  // lower-case "kpx" and an empty line among the pairs. It also declares 4 pairs but has seven
  // pair lines, so the declared number must not end the reading.
  std::istringstream afm(
      "StartFontMetrics 2.0\r\nComment Copyright Some Foundry\r\nComment UniqueID 12345\r\nFontName Test-Bold\r\n"
      "FullName Test Bold \r\nWeight Bold\r\nItalicAngle -9.5\r\nIsFixedPitch true\r\nCapHeight 690\r\n"
      "XHeight 480\r\nAscender 720\r\nDescender -210\r\nUnderlinePosition -120\r\nUnderlineThickness 60\r\n"
      "EncodingScheme FontSpecific\r\nStartCharMetrics 1\r\nC 65 ; WX 600 ; N A ; B 0 0 600 700 ;\r\n"
      "EndCharMetrics\r\nStartKernData\r\nStartKernPairs 4\r\n\r\nkpx A V -80\r\nKPX A W 0\r\nKPX T o -40\r\n"
      "KP T a -10 0\r\nKPY T o 5\r\nKPH <54> <7 9> -25 3\r\nKPX V A -70\r\nEndKernPairs\r\nEndKernData\r\nEndFontMetrics\r\n");
  t1::AFMData data;
  ASSERT_TRUE(t1::Parser::readAfm(afm, data));
  EXPECT_EQ(data.notice, "Some Foundry");
  EXPECT_EQ(data.uniqueId, 12345u);
  EXPECT_EQ(data.fullName, "Test Bold");
  EXPECT_EQ(data.italicAngle, -9.5);
  EXPECT_TRUE(data.fixedPitch);
  EXPECT_EQ(data.encodingKind, 2);
  // Every kind of pair line is read for its horizontal value (KPY has
  // none), a name of KPH in hexadecimal; the vertical ones are counted.
  std::string pairs;
  for (const ku::Pair& pair : data.kerning)
    pairs += pair.left + " " + pair.right + " " + std::to_string(int(pair.value)) + ";";
  // The zero pair A W is left out. <54> is T and <7 9> is y, as blanks inside the hexadecimal are
  // passed over, which gives T y -25.
  EXPECT_EQ(pairs, "A V -80;T o -40;T a -10;T y -25;V A -70;");
  // Counts the KPY line and the 3 of KPH; the vertical 0 of the KP line leaves nothing out and is
  // not counted.
  EXPECT_EQ(data.verticalKerningLeftOut, 2u);

  ku::Style style;
  // AFM values are in thousandths of an em, so at 2000 units they double: -210 becomes -420 and
  // 690 becomes 1380.
  style.metrics.init(2000);
  style.metrics.ascender = 1600;  // set by another source: stays
  data.applyMetrics(&style);
  EXPECT_EQ(style.metrics.ascender, 1600);
  EXPECT_EQ(style.metrics.descender, -420);
  EXPECT_EQ(style.metrics.capHeight, 1380);
  // Scaled, the position is -240 and the thickness 120; half the thickness is added, which gives
  // -180. The Type 1 dictionary test shows the same rule with -100 + 50 / 2.
  EXPECT_EQ(style.metrics.underlinePosition, -180);
  // 930 is the file's own ascender 720 plus its depth 210. The ascender of 1600 set beforehand
  // plays no part, and the gap comes to 540.
  EXPECT_EQ(style.metrics.lineGap, 2 * (1200 - 930));

  // The file ends after its header. readAfm returns false, yet what was read so far remains in the
  // data, so a caller has to look at the result before using it.
  std::istringstream cut("StartFontMetrics 2.0\nFontName X\n");
  t1::AFMData partial;
  EXPECT_FALSE(t1::Parser::readAfm(cut, partial));
  EXPECT_EQ(partial.fontName, "X");
}

TEST(T1Metrics, PfmAndInfReadBackWhatTheWritersWrite) {
  t1::AFMData out;
  out.copyright = std::string(70, 'c');
  out.fontName = "Test-BoldItalic";
  out.menuName = "Test Family";
  out.bold = out.italic = true;
  out.weightClass = 700;
  out.capHeight = 680;
  out.xHeight = 470;
  out.ascender = 710;
  out.descender = -220;
  out.underlinePosition = -110;
  out.underlineThickness = 40;
  out.winAscent = 950;
  out.windowsCharSet = 204;
  out.encodingKind = 2;
  out.glyphs = {{"A", 65, 600, {}}, {"V", 86, 580, {}}, {"T", 84, 560, {}}, {"space", 32, 250, {}}};
  out.encoding = {{65, "A"}, {86, "V"}, {84, "T"}, {32, "space"}};
  out.kerning = {{"A", "V", -80}, {"T", "A", -40}};
  std::istringstream pfm(t1::pfmBytes(out));
  t1::AFMData in;
  // PFM kerning pairs hold character codes, not names. The encoding must be in place before the
  // read, or the codes could not be turned back into "T" and "A".
  in.encoding = out.encoding;
  ASSERT_TRUE(t1::Parser::readPfm(pfm, in));
  EXPECT_EQ(in.copyright, std::string(60, 'c'));
  EXPECT_EQ(in.fontName, "Test-BoldItalic");
  EXPECT_EQ(in.menuName, "Test Family");
  EXPECT_TRUE(in.italic);
  EXPECT_EQ(in.weightClass, 700);
  EXPECT_EQ(in.capHeight, 680);
  EXPECT_EQ(in.descender, -220);
  EXPECT_EQ(in.underlinePosition, -110);
  EXPECT_EQ(in.winAscent, 950);
  EXPECT_EQ(in.windowsCharSet, 204);
  ASSERT_EQ(in.kerning.size(), 2u);
  // The pairs come back in another order than they were given in: T A now stands before A V, which
  // fits an order by the code of the right glyph, 65 before 86.
  EXPECT_EQ(in.kerning.front().left, "T");
  EXPECT_EQ(in.kerning.back().value, -80);

  // The INF is written from the same data but read into a fresh object, so values left over from
  // the PFM cannot hide a field that was not written.
  std::ostringstream infText;
  t1::writeInf(out, infText);
  std::istringstream inf(infText.str());
  t1::AFMData infRead;
  ASSERT_TRUE(t1::Parser::readInf(inf, infRead));
  EXPECT_TRUE(infRead.bold);
  EXPECT_TRUE(infRead.italic);
  EXPECT_EQ(infRead.menuName, "Test Family");
  EXPECT_EQ(infRead.windowsCharSet, 204);

  std::istringstream truncated(t1::pfmBytes(out).substr(0, 40));
  t1::AFMData none;
  EXPECT_FALSE(t1::Parser::readPfm(truncated, none));
}

// --- real fonts ---------------------------------------------------------------

std::string devDump(const std::string& path) {
  // Runs the development tool on one font and returns its text dump. A failing run is reported
  // with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  auto [status, text] = sfnt_fixture::run(std::string(KESTREL_DEV_PATH) + " dump-model --detail '" + path + "' 2>&1");
  EXPECT_EQ(status, 0) << text;
  // The first line names the file, so it has to go before dumps of different files can be compared
  // as equal strings.
  return text.substr(text.find('\n') + 1);  // without the source line
}

// The "contour" and "component" lines without the glyph index, sorted, as
// the reference script prints them.
std::string outlineLines(const std::string& dump) {
  std::vector<std::string> lines;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 tests for a prefix without searching the rest of the line.
    if (line.rfind("contour\t", 0) != 0 && line.rfind("component\t", 0) != 0) continue;
    std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
    // Joins the part before the first tab to the part from the second tab on, so "contour", index
    // and name become "contour" and name.
    lines.push_back(line.substr(0, a) + line.substr(b));
  }
  // Sorting removes the effect of glyph order, while repeated lines stay, so the number of equal
  // contours is compared as well.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Needs the installed Nimbus Sans and TeX Gyre Heros files; SetUp reports a missing one before any
// test body runs.
class T1RealFonts : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* f : {fonts::kNimbusSansPfb, fonts::kNimbusSansT1, fonts::kTexGyreHerosPfb})
      if (!std::filesystem::exists(f)) KESTREL_MISSING(f);
  }
  // Only the directory of this temporary file is used: the tests put their copies and output
  // beside it.
  sfnt_fixture::TempFile dir_{"t1real"};
};

TEST_F(T1RealFonts, PfbClearTextAndPfaAgreeWithFontTools) {
  // Copies without the metrics beside the .t1, so that all three read alone.
  std::filesystem::path folder = std::filesystem::path(dir_.path()).parent_path();
  std::string t1 = (folder / "NimbusSans-Regular.t1").string(), pfa = (folder / "NimbusSans-Regular.pfa").string();
  std::filesystem::copy_file(fonts::kNimbusSansT1, t1, std::filesystem::copy_options::overwrite_existing);
  // The external t1ascii program makes the PFA, so the hexadecimal form read here does not come
  // from the fixture's own writer.
  ASSERT_EQ(sfnt_fixture::run("t1ascii '" + std::string(fonts::kNimbusSansPfb) + "' '" + pfa + "'").first, 0);
  const std::string pfbDump = devDump(fonts::kNimbusSansPfb);
  EXPECT_EQ(pfbDump, devDump(t1));
  EXPECT_EQ(pfbDump, devDump(pfa));
  EXPECT_NE(pfbDump.find("hinting\tblueZone\tbottom 0 23\n"), std::string::npos);  // BlueValues [-23 0 ...]
  // Error output is not merged here, because the script's output is compared as a whole and a
  // stray warning would break the equality.
  auto [status, reference] = sfnt_fixture::run("/usr/bin/python3 '" + kReference + "' '" + fonts::kNimbusSansPfb + "'");
  ASSERT_EQ(status, 0) << reference;
  EXPECT_EQ(outlineLines(pfbDump), reference);
}

TEST_F(T1RealFonts, HintReplacementKerningAndConversion) {
  std::filesystem::path folder = std::filesystem::path(dir_.path()).parent_path();
  std::string pfb = (folder / "qhvr.pfb").string();
  std::filesystem::copy_file(fonts::kTexGyreHerosPfb, pfb, std::filesystem::copy_options::overwrite_existing);
  // The copy has the same base name as the .pfb, which is how the metrics are found: the kerning
  // checked below comes from this file.
  std::filesystem::copy_file(fonts::kTexGyreHerosAfm, (folder / "qhvr.afm"),
                             std::filesystem::copy_options::overwrite_existing);
  const std::string dump = devDump(pfb);
  // The same command pairs as in HintsAndHintReplacement, as kind and value: replacements at nodes
  // 2 and 8, with the first hint coming back at the end.
  EXPECT_NE(dump.find("hintcommands\t13\ttilde\t1:0 3:2 1:1 3:8 1:0\n"), std::string::npos);
  EXPECT_NE(dump.find("kern\tA V\t-75\n"), std::string::npos);  // KPX A V -75 at 1000 units
  auto [status, reference] = sfnt_fixture::run("/usr/bin/python3 '" + kReference + "' '" + pfb + "'");
  ASSERT_EQ(status, 0) << reference;
  EXPECT_EQ(outlineLines(dump), reference);

  for (const char* ext : {".otf", ".ttf"}) {
    std::string out = (folder / (std::string("qhvr") + ext)).string();
    auto [convertStatus, text] =
        sfnt_fixture::run(std::string(KESTREL_DEV_PATH) + " convert '" + pfb + "' '" + out + "' 2>&1");
    ASSERT_EQ(convertStatus, 0) << text;
    sfnt_fixture::expectFontLoads(out, "", "Hamburgefonstiv 0123456789");
    auto [ftStatus, ftText] = sfnt_fixture::run(
        "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
        "f.ensureDecompiled(); print(len(f.getGlyphOrder()))\" '" + out + "' 2>&1");
    EXPECT_EQ(ftStatus, 0) << ftText;
  }
}

// The number on the "kerning pairs" line of a dump.
long kerningPairs(const std::string& dump) {
  // The 14 added below is the length of this key: 7 + 1 + 5 + 1 with the two tabs. A dump without
  // the line gives -1, which no real count can equal.
  std::size_t at = dump.find("kerning\tpairs\t");
  return at == std::string::npos ? -1 : std::stol(dump.substr(at + 14));
}

TEST_F(T1RealFonts, ReadWriteReadIsStable) {
  // The clear-text font with its .afm, written as .pfb with .afm, .pfm and
  // .inf, read back: first with the .afm, then with the .pfm alone.
  std::filesystem::path folder = std::filesystem::path(dir_.path()).parent_path();
  std::string out = (folder / "again.pfb").string();
  auto [status, text] =
      sfnt_fixture::run(std::string(KESTREL_DEV_PATH) + " convert '" + fonts::kNimbusSansT1 + "' '" + out + "' 2>&1");
  ASSERT_EQ(status, 0) << text;
  // The dump with the .afm must be taken before that file is removed below, as each devDump call
  // reads the files afresh.
  const std::string source = devDump(fonts::kNimbusSansT1), withAfm = devDump(out);
  EXPECT_EQ(kerningPairs(withAfm), kerningPairs(source));
  EXPECT_GT(kerningPairs(source), 3000);
  // With the .afm gone, the next dump can only take its kerning from the .pfm.
  std::filesystem::remove(folder / "again.afm");
  const std::string withPfm = devDump(out);
  // The PFM holds the pairs of glyphs with Windows codes only.
  EXPECT_GT(kerningPairs(withPfm), 500);
  EXPECT_LT(kerningPairs(withPfm), kerningPairs(source));

  // Every glyph of the source comes back with the same outline.
  const std::string first = outlineLines(source), second = outlineLines(withAfm);
  std::istringstream lines(first);
  std::size_t missing = 0, count = 0;
  // Counts every lost line but prints only the first five, so a broad failure stays readable while
  // the total is still checked at the end.
  for (std::string line; std::getline(lines, line); ++count)
    if (second.find(line + "\n") == std::string::npos && ++missing <= 5) ADD_FAILURE() << "lost: " << line;
  // Guards against an empty dump, for which the loop would find nothing missing and the test would
  // pass without comparing anything.
  EXPECT_GT(count, 1000u);
  EXPECT_EQ(missing, 0u);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
