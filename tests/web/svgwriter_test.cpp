// SVG writer: path data, attribute texts, the font document (glyph
// elements, kerning, escaping), numbers under a decimal-comma locale, and
// the kit's SVG font of a real font checked with xmllint.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <locale>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "layout/fontfeatures.h"
#include "layout/kerningmap.h"
#include "model/features.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/numbers.h"
#include "model/options.h"
#include "model/package.h"
#include "model/style.h"
#include "model/xmlparser.h"
#include "opentype/import/parser.h"
#include "opentype/sfnt_fixture.h"
#include "testsupport.h"
#include "web/svgwriter.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;
using sfnt_fixture::run;
using sfnt_fixture::TempFile;
using testsupport::LogCapture;

namespace {

// The path comes from a build macro, so the two kit tests at the end run the converter as a
// separate process; the other tests call the writer directly.
const std::string kDev = KESTREL_DEV_PATH;

// Wraps a path for the shell command line so that blanks in it do not split it. Nothing inside is
// escaped, so the text must not hold a single quote itself.
std::string quote(const std::string& s) { return "'" + s + "'"; }

// Builds a contour from literal nodes. The flag matters to the expected text: a closed contour
// ends with a segment back to its start and a Z, an open one just stops after its last complete
// segment.
ku::Contour contourOf(std::initializer_list<ku::Node> nodes, bool open = false) {
  ku::Contour c(open);
  c.nodes.assign(nodes.begin(), nodes.end());
  return c;
}

// appendPathData adds to the string it is given, so starting from an empty one leaves the text of
// these contours alone. Several contours run together without a separator of their own, since each
// one's text ends in a blank.
std::string pathOf(const std::vector<ku::Contour>& contours) {
  std::string out;
  svg::appendPathData(contours, out);
  return out;
}

// A small font and style built in memory, for tests that need exact control over what the writer
// sees. The names hold markup characters on purpose, so a document made from them also shows
// whether the writer escapes names: the family comes out as "Test &lt;Sans&gt;" and the font id as
// "Test&amp;Sans".
struct TestFont {
  TestFont() {
    style->names.family = "Test <Sans>";
    style->names.style = "Regular";
    style->names.legacyStyle = "Regular";
    font->name = "Test&Sans";
  }
  // Appends the glyph at the end of the font's list, so glyphs stand in the order they were added.
  // The returned pointer lets a test set what the parameters do not cover, such as a vertical
  // advance or components, before it calls write. Names are not checked for duplicates.
  ku::Glyph* add(const std::string& name, double width, std::vector<uint32_t> codes = {},
                 std::vector<ku::Contour> contours = {}) {
    auto* g = new ku::Glyph;
    g->name = name;
    g->advance.x = width;
    g->unicodes = std::move(codes);
    for (const ku::Contour& c : contours) g->kumoData()->addContour(c);
    font->glyphs.push_back(g);
    return g;
  }
  // Writes the document with a fresh writer, so a test can call this repeatedly with changed
  // options or style and compare the results. A refusal is recorded as a failure but does not stop
  // the test; the caller then works on whatever text reached the stream.
  std::string write(svg::WriterOptions options = {}, std::string* log = nullptr) {
    // The capture has to exist before the write starts and its text has to be read before it goes
    // out of scope, so it frames the whole call even when the caller wants no log.
    LogCapture capture;
    std::ostringstream out;
    svg::Writer writer;
    EXPECT_TRUE(writer.write(ku::Package(style.get(), font.get()), "", options, &out));
    if (log) *log = capture.text();
    return out.str();
  }

  // Default member initializers run before the constructor's body, which is why the body can
  // already fill in names through both references. They also keep the objects alive while write
  // passes raw pointers to the package.
  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);
  ku::Ref<ku::Style> style = ku::Ref<ku::Style>::adopt(new ku::Style);
};

// Calling rfind with position 0 tests the beginning of the line alone. Exact prefixes matter:
// "<font " with its blank leaves "<font-face" out, and "<glyph" does not match "<missing-glyph".
// An element is found only if it starts its own line, and the line end is stripped from the
// result.
std::vector<std::string> linesStarting(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  return lines;
}

// The search moves on by one character after each hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// --- path data and attributes ------------------------------------------------

TEST(SvgPathData, SegmentsOfEachNodeKind) {
  using N = ku::Node;
  // The first node gives the M point whether it is a Move or a Line. Two Off nodes in a row imply
  // an end point halfway between them: (10,20) and (30,20) give (20,20), so the first Q ends there
  // and the second starts there. Two Cubic nodes wait for the next node as their end point. Where
  // the last node already returns to the start, as in the "go nowhere" case, a single L0 0 is
  // written, not two.
  const struct {
    const char* what;
    ku::Contour contour;
    const char* expected;
  } cases[] = {
      {"closed triangle: explicit line back to the start",
       contourOf({N(N::Move, 0, 0), N(N::Line, 100, 0), N(N::Line, 50, 80)}), "M0 0 L100 0 L50 80 L0 0 Z "},
      {"two quadratic controls meet at their midpoint",
       contourOf({N(N::Line, 0, 0), N(N::Off, 10, 20), N(N::Off, 30, 20), N(N::Line, 40, 0)}),
       "M0 0 Q10 20 20 20 Q30 20 40 0 L0 0 Z "},
      {"a pending control closes with a curve to the start",
       contourOf({N(N::Line, 0, 0), N(N::Line, 10, 0), N(N::Off, 5, 7.5)}), "M0 0 L10 0 Q5 7.5 0 0 Z "},
      {"cubic controls", contourOf({N(N::Move, 0, 0), N(N::Cubic, 1, 2), N(N::Cubic, 3, 4), N(N::Line, 5, 0.25)}),
       "M0 0 C1 2 3 4 5 0.25 L0 0 Z "},
      {"open contour: no closing segment, pending controls dropped",
       contourOf({N(N::Move, 0, 0), N(N::Line, 1, 1), N(N::Cubic, 2, 2)}, true), "M0 0 L1 1 "},
      {"a later move starts a subpath", contourOf({N(N::Move, 0, 0), N(N::Line, 1, 0), N(N::Move, 5, 5), N(N::Line, 6, 5)}),
       "M0 0 L1 0 M5 5 L6 5 L5 5 Z "},
      {"six significant digits, exponent form beyond",
       contourOf({N(N::Move, 1234567, -0.000012345), N(N::Line, 1, 2)}, true), "M1.23457e+06 -1.2345e-05 L1 2 "},
      {"segments that go nowhere are left out",
       contourOf({N(N::Move, 0, 0), N(N::Line, 0, 0), N(N::Line, 10, 0), N(N::Cubic, 10, 0), N(N::Cubic, 10, 0),
                  N(N::Line, 10, 0), N(N::Off, 10, 0), N(N::Line, 10, 0), N(N::Line, 0, 0)}),
       "M0 0 L10 0 L0 0 Z "},
      {"a curve that leaves its start and comes back stays",
       contourOf({N(N::Move, 0, 0), N(N::Line, 10, 0), N(N::Off, 20, 10), N(N::Line, 10, 0)}),
       "M0 0 L10 0 Q20 10 10 0 L0 0 Z "},
      {"a contour of one point draws nothing", contourOf({N(N::Move, 3, 3), N(N::Line, 3, 3), N(N::Off, 3, 3)}), ""},
  };
  for (const auto& c : cases) {
    // The trace puts the case's description into a failure message, which would otherwise show
    // just two path strings.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pathOf({c.contour}), c.expected);
  }
  // Nor does a move alone.
  EXPECT_EQ(pathOf({ku::Contour(), contourOf({N(N::Move, 1, 2)}, true), contourOf({N(N::Move, 5, 6), N(N::Line, 7, 8)})}),
            "M5 6 L7 8 L5 6 Z ");
}

// The attribute is written in the shortest form that fits the matrix, with a trailing blank so
// that another attribute can follow directly. The identity gives an empty string, and a matrix
// with a skew needs the full six numbers.
TEST(SvgAttributes, TransformForms) {
  // With a scale in front, the translation is divided by it, because SVG applies the inner
  // translate in scaled units: an offset of (10,20) under scale(2) becomes translate(5,10), and 2
  // times 5 is 10 again.
  const struct {
    ku::Matrix m;
    const char* expected;
  } cases[] = {
      {ku::Matrix(), ""},
      {ku::Matrix(2, 0, 0, 2, 10, 20), "transform=\"scale(2) translate(5,10)\" "},
      {ku::Matrix(2, 0, 0, 4, 0, 0), "transform=\"scale(2,4)\" "},
      {ku::Matrix(1, 0, 0, 1, 10, 20), "transform=\"translate(10,20)\" "},
      {ku::Matrix(1, 0.5, 0, 1, 3, 4), "transform=\"matrix(1,0.5,0,1,3,4)\" "},
  };
  for (const auto& c : cases) EXPECT_EQ(svg::transformAttribute(c.m), c.expected);
}

TEST(SvgLayer, GroupsFillAndStroke) {
  ku::Shape shape;
  // Alpha is kept out of the hex colour and written as fill-opacity. The green part 0.5 becomes
  // 127.5 of 255 and rounds up to 80 in hex, hence #FF8000.
  shape.body = ku::Brush(ku::Brush::Solid, ku::Point(1, 1), ku::Color(1.0, 0.5, 0.0, 0.5));
  // The red part 2.0 lies beyond the range and is held at FF instead of running over into other
  // digits. An alpha of 1 writes no stroke-opacity.
  shape.pen = ku::Brush(ku::Brush::Solid, ku::Point(2.5, 2.5), ku::Color(2.0, 0, 0, 1));
  // An opacity below 1 applies to fill and stroke together, so it goes on a group around the path
  // and not on the path itself.
  shape.opacity = 0.25;
  shape.contours.push_back(contourOf({ku::Node(ku::Node::Move, 0, 0), ku::Node(ku::Node::Line, 1, 0)}, true));
  ku::Shape unfilled;
  // The missing fill must be written as fill="none", since SVG fills a path with black when the
  // attribute is absent.
  unfilled.body.kind = ku::Brush::None;
  unfilled.contours.push_back(contourOf({ku::Node(ku::Node::Move, 0, 0), ku::Node(ku::Node::Line, 0, 1)}, true));
  // A shape whose outline draws nothing gets no path.
  ku::Shape point;
  point.contours.push_back(contourOf({ku::Node(ku::Node::Move, 5, 5), ku::Node(ku::Node::Line, 5, 5)}));

  std::ostringstream out;
  svg::Writer writer;
  // With 1 as the first argument the result is a whole document with XML declaration and svg
  // element; the picture test passes 0 and gets bare elements. The matrix becomes the outer group
  // around the shapes.
  EXPECT_TRUE(writer.writeLayer(1, 0, ku::Matrix(1, 0, 0, 1, 10, 20), 1.0, {shape, unfilled, point}, out));
  EXPECT_EQ(out.str(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.2\" >\n"
            "<g transform=\"translate(10,20)\" >\n"
            "<g opacity=\"0.25\" >\n"
            "<path fill=\"#FF8000\" fill-opacity=\"0.5\" stroke=\"#FF0000\" stroke-width=\"2.5\"  d=\"M0 0 L1 0 \" />\n"
            "</g>\n"
            "<path fill=\"none\"  d=\"M0 0 L0 1 \" />\n"
            "</g>\n"
            "</svg>\n");
}

TEST(SvgLayer, PicturesAsDataUriOrFileBesideTheDocument) {
  ku::Shape shape;
  shape.picture.create(2, 3, 32);
  TempFile document("Font.svg");
  svg::Writer writer;
  // The base path has to be set before pictures are written as files, because their folder is
  // placed beside the document it names.
  writer.setBasePath(document.path().c_str());

  std::ostringstream embedded;
  EXPECT_TRUE(writer.writeLayer(0, 0, ku::Matrix(), 1.0, {shape}, embedded));
  const std::string uri = embedded.str();
  // Position 0 makes this a test of the beginning, so it also shows that no XML declaration or svg
  // element precedes the image when the first argument is 0.
  EXPECT_EQ(uri.rfind("<image width=\"2\" height=\"3\" xlink:href=\"data:image/png;charset=US-ASCII;base64,", 0), 0u)
      << uri;
  // One line: the URI's own line end stays out of the attribute.
  EXPECT_EQ(uri.substr(uri.size() - 5), "\" />\n");
  EXPECT_EQ(uri.find_first_of("\r\n"), uri.size() - 1);

  std::ostringstream external;
  // The second argument switches from embedding to files. The same picture passed twice gives two
  // files, numbered from 1, and the embedded picture this writer handled before has not used up a
  // number.
  EXPECT_TRUE(writer.writeLayer(0, 1, ku::Matrix(), 1.0, {shape, shape}, external));
  EXPECT_EQ(external.str(), "<image width=\"2\" height=\"3\" xlink:href=\"-Imgs/1.png\" />\n"
                            "<image width=\"2\" height=\"3\" xlink:href=\"-Imgs/2.png\" />\n");
  const std::filesystem::path folder = std::filesystem::path(document.path()).parent_path() / "-Imgs";
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "2.png"));
  ku::Bitmap back;
  std::ifstream png(folder / "1.png", std::ios::binary);
  // The file is decoded as raw PNG, which shows that it holds image bytes and not the data URI
  // text. Width and height differ in this picture, so a swap of the two would change the width
  // read back.
  EXPECT_TRUE(ku::PngReader().decodeImageDataUri(ku::PngReader::kRawPng, &png, &back));
  EXPECT_EQ(back.width(), 2);
}

// --- the font document ------------------------------------------------------

TEST(SvgFont, GlyphElementsPerCodePoint) {
  TestFont t;
  t.add(".notdef", 500, {}, {contourOf({ku::Node(ku::Node::Move, 0, 0), ku::Node(ku::Node::Line, 10, 0)})});
  // Two code points give two glyph elements with the same metrics. The first keeps the glyph's
  // name; the further one is named by its character reference, and the ampersand of that reference
  // is escaped again, hence "&amp;#xc0;" as the name beside "&#xc0;" as the unicode value.
  t.add("A", 600.5, {0x41, 0xC0});
  t.add("b<\"&", 300, {0x62});
  t.add("unencoded", 100);
  // This glyph has a vertical advance of its own, so it alone among the expected elements carries
  // vert-adv-y. Its blank is written as a reference, so it stays visible in the attribute.
  t.add("space", 250, {0x20})->advance.y = 1000;
  t.add("ctrl", 0, {0x01});  // XML cannot hold U+0001 even as a reference

  std::string log;
  svg::WriterOptions options;
  options.skipUnencodedGlyphs = true;
  const std::string doc = t.write(options, &log);
  EXPECT_EQ(linesStarting(doc, "<font "), std::vector<std::string>{"<font id=\"Test&amp;Sans\">"});
  EXPECT_EQ(linesStarting(doc, "<missing-glyph"),
            std::vector<std::string>{"<missing-glyph  horiz-adv-x=\"500\" d=\"M0 0 L10 0 L0 0 Z \" />"});
  EXPECT_EQ(linesStarting(doc, "<glyph"),
            (std::vector<std::string>{
                "<glyph glyph-name=\"A\" unicode=\"A\" horiz-adv-x=\"600.5\" d=\"\" />",
                "<glyph glyph-name=\"&amp;#xc0;\" unicode=\"&#xc0;\" horiz-adv-x=\"600.5\" d=\"\" />",
                "<glyph glyph-name=\"b&lt;&quot;&amp;\" unicode=\"b\" horiz-adv-x=\"300\" d=\"\" />",
                "<glyph glyph-name=\"space\" unicode=\"&#x20;\" horiz-adv-x=\"250\" vert-adv-y=\"1000\" d=\"\" />"}));
  // The glyph skipped for having no code point is named; the one whose
  // only code point XML cannot hold is named by that code point.
  EXPECT_EQ(log,
            "SVG font: 1 code points XML cannot hold left out: U+0001 (ctrl)\n"
            "SVG font: 1 glyphs without a code point left out: unencoded\n");
  // The two closing lines have 8 and 7 characters with their line ends, which makes the 15
  // compared here.
  EXPECT_EQ(doc.substr(doc.size() - 15), "</font>\n</svg>\n");

  // Without skipping, an unencoded glyph is written by name alone.
  EXPECT_EQ(countOf(t.write(), "<glyph glyph-name=\"unencoded\" horiz-adv-x=\"100\" d=\"\" />"), 1u);
}

TEST(SvgFont, ComponentsUnderTheirPlacement) {
  TestFont t;
  t.add("bar", 100, {}, {contourOf({ku::Node(ku::Node::Move, 0, 0), ku::Node(ku::Node::Line, 10, 0)}, true)});
  ku::Glyph* pair = t.add("pair", 200, {0x3D});
  // The placement is applied to the component's points: the bar from (0,0) to (10,0) moves up by 5
  // here, and with the next matrix is doubled in width and moved up by 50, giving M0 50 L20 50.
  pair->components.emplace_back("bar", ku::Matrix(1, 0, 0, 1, 0, 5));
  pair->components.emplace_back("bar", ku::Matrix(2, 0, 0, 1, 0, 50));
  ku::Glyph* loop = t.add("loop", 200, {0x3E});
  // The glyph names itself first and a good component second. The expected outline holds the bar,
  // so dropping the circular reference must not end the walk over the remaining components.
  loop->components.emplace_back("loop", ku::Matrix());
  loop->components.emplace_back("bar", ku::Matrix());
  std::string log;
  const std::string doc = t.write({}, &log);
  EXPECT_EQ(countOf(doc, "unicode=\"&#x3d;\" horiz-adv-x=\"200\" d=\"M0 5 L10 5 M0 50 L20 50 \""), 1u) << doc;
  EXPECT_EQ(countOf(doc, "unicode=\"&#x3e;\" horiz-adv-x=\"200\" d=\"M0 0 L10 0 \""), 1u) << doc;
  EXPECT_NE(log.find("refer to themselves, with those components left out: loop"), std::string::npos) << log;
}

// A flat tree of many components passes the walk's visits without nesting
// or referring to itself: the line says which limit stopped it.
TEST(SvgFont, ComponentTreePastItsVisitsIsNamedForThat) {
  TestFont t;
  t.add("bar", 100, {}, {contourOf({ku::Node(ku::Node::Move, 0, 0), ku::Node(ku::Node::Line, 10, 0)}, true)});
  ku::Glyph* wide = t.add("wide", 200, {0x3D});
  // Each copy is shifted by its index so that the outlines differ. With the root this asks for 301
  // visits against the limit of 256, so the last 45 components are dropped.
  for (int i = 0; i < 300; ++i) wide->components.emplace_back("bar", ku::Matrix(1, 0, 0, 1, i, 0));
  // A circular glyph in the same font shows that the two causes are counted and logged apart, each
  // with its own glyph name.
  ku::Glyph* loop = t.add("loop", 200, {0x3E});
  loop->components.emplace_back("loop", ku::Matrix());
  std::string log;
  const std::string doc = t.write({}, &log);
  // The root and 255 components are visited: one segment each.
  const std::vector<std::string> drawn = linesStarting(doc, "<glyph glyph-name=\"wide\"");
  ASSERT_EQ(drawn.size(), 1u) << doc;
  // The bar is an open contour of two points, so each drawn copy adds exactly one " L" and the
  // count equals the components visited.
  EXPECT_EQ(countOf(drawn[0], " L"), 255u) << drawn[0];
  EXPECT_NE(log.find("SVG font: 1 glyphs whose component trees pass 256 glyph visits, with the components past them "
                     "left out: wide\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("SVG font: 1 glyphs whose components nest too deep or refer to themselves, with those "
                     "components left out: loop\n"),
            std::string::npos)
      << log;
}

TEST(SvgFont, FontFaceAttributes) {
  TestFont t;
  ku::Style& s = *t.style;
  // The vertical metrics not set here keep their defaults: the expected line has ascent 750 and
  // x-height 500 although the em is 2048, so nothing is scaled along with it.
  s.metrics.unitsPerEm = 2048;
  s.metrics.italicAngle = -11.5;
  s.names.style = "Book";
  // The italic in this name yields font-style="italic", while its "Bold" leaves font-weight at
  // 400.
  s.names.legacyStyle = "Bold Italic";
  s.names.width = "Condensed";
  s.names.byKeyword["panose-1"] = "2 11 6 3";
  s.names.byKeyword["copyright"] = "not a face attribute";
  s.names.byKeyword["bbox"] = "";
  const std::string face = linesStarting(t.write(), "<font-face")[0];
  EXPECT_EQ(face,
            "<font-face  font-family=\"Test &lt;Sans&gt;\" units-per-em=\"2048\" ascent=\"750\" descent=\"-250\""
            " font-style=\"italic\" font-weight=\"400\" font-stretch=\"condensed\" slope=\"-11.5\""
            " cap-height=\"750\" x-height=\"500\" underline-position=\"-100\" underline-thickness=\"50\""
            " panose-1=\"2 11 6 3\" />");

  // The style name "oblique" wins over a legacy style of "Italic"; an unknown legacy style such as
  // "Swash" is passed on as it stands, and an empty one drops font-style. A width name wins over
  // the width class and is lowercased with hyphens. Without a name the class decides: 3 is
  // condensed, 6.5 goes up to 7, expanded, and 12 lies outside the classes, so the attribute is
  // written empty.
  const struct {
    const char* style;
    const char* link;
    const char* width;
    double widthClass;
    const char* styleAttribute;  // null: none written
    const char* stretch;
  } cases[] = {
      {"oblique", "Italic", "", 3, "oblique", "condensed"},
      {"Book", "Regular", "", 6.5, "normal", "expanded"},
      {"Book", "Swash", "", 12, "Swash", ""},
      {"Book", "", "Extra Expanded", 5, nullptr, "extra-expanded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style + std::string("/") + c.link);
    // The rows share one style object, so each sets all five fields it depends on; a field left
    // out here would keep the value of the row before.
    s.names.style = c.style;
    s.names.legacyStyle = c.link;
    s.names.width = c.width;
    s.metrics.widthClass = c.widthClass;
    s.metrics.italicAngle = 0;
    const std::string line = linesStarting(t.write(), "<font-face")[0];
    if (c.styleAttribute)
      EXPECT_NE(line.find(std::string(" font-style=\"") + c.styleAttribute + "\""), std::string::npos) << line;
    else
      EXPECT_EQ(line.find("font-style"), std::string::npos) << line;
    EXPECT_NE(line.find(std::string(" font-stretch=\"") + c.stretch + "\""), std::string::npos) << line;
    // The angle was set to 0 above, and an upright font gets no slope attribute.
    EXPECT_EQ(line.find("slope"), std::string::npos);
  }
}

// A pair naming a glyph the font lacks is left out alone. A side without a
// code point is named by its glyph name, which only a glyph written under
// it answers: the kit's document, which leaves such glyphs out, leaves
// their pairs out too, and no document names the missing glyph.
TEST(SvgFont, KerningFormsAndThePairsLeftOut) {
  TestFont t;
  t.add(".notdef", 500);
  t.add("A", 600, {0x41, 0xC0});
  t.add("V", 600, {0x56});
  t.add("a.sc", 500);
  t.add("b.sc", 500);
  t.add("gone", 500);
  // SVG's k is the amount taken away from the advance, so signs flip: -50 becomes k="50" and 20.5
  // becomes k="-20.5". A has two code points, so a pair with A on one side is written twice, once
  // for each.
  ku::setPairs(t.font->features, {{"A", "V", -50},
                             {"a.sc", "V", 20.5},
                             {"V", "a.sc", 10},
                             {"a.sc", "b.sc", -5},
                             {"V", "gone", -7},
                             {"b.sc", "A", 1},
                             {".notdef", "V", 3}});
  // "gone" leaves the font after its pair was recorded.
  ku::Glyph* gone = t.font->glyphs.back();
  // The pointer is taken while the glyph is still last in the list, and remove() is called once
  // the list no longer holds it. The recorded pair still carries the name "gone", which is what
  // the writer has to cope with.
  t.font->glyphs.pop_back();
  gone->remove();

  svg::WriterOptions kit;
  kit.skipUnencodedGlyphs = true;
  // Both rows account for the same seven pairs. Writing every glyph drops the pair with "gone" and
  // the one with .notdef, whose missing-glyph element carries no name; the other five give seven
  // lines, as A counts twice. The kit drops "gone" and five pairs with a side lacking a code
  // point, leaving A V and its two lines.
  const struct {
    const char* name;
    svg::WriterOptions options;
    std::vector<std::string> lines;
    std::string log;
  } cases[] = {
      {"every glyph",
       {},
       {
           "<hkern g1=\"a.sc\" g2=\"b.sc\" k=\"5\" />",
           "<hkern g1=\"a.sc\" u2=\"V\" k=\"-20.5\" />",
           "<hkern g1=\"b.sc\" u2=\"&#xc0;\" k=\"-1\" />",
           "<hkern g1=\"b.sc\" u2=\"A\" k=\"-1\" />",
           "<hkern u1=\"&#xc0;\" u2=\"V\" k=\"50\" />",
           "<hkern u1=\"A\" u2=\"V\" k=\"50\" />",
           "<hkern u1=\"V\" g2=\"a.sc\" k=\"-10\" />",
       },
       "SVG font: 1 kerning pairs naming glyphs the font does not have left out: V gone\n"
       "SVG font: 1 kerning pairs of glyphs without a code point left out: .notdef V\n"},
      {"kit",
       kit,
       {
           "<hkern u1=\"&#xc0;\" u2=\"V\" k=\"50\" />",
           "<hkern u1=\"A\" u2=\"V\" k=\"50\" />",
       },
       "SVG font: 1 kerning pairs naming glyphs the font does not have left out: V gone\n"
       "SVG font: 5 kerning pairs of glyphs without a code point left out: .notdef V, V a.sc, a.sc V, a.sc b.sc, "
       "b.sc A\n"
       "SVG font: 2 glyphs without a code point left out: a.sc, b.sc\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    const std::string doc = t.write(c.options, &log);
    std::vector<std::string> lines = linesStarting(doc, "<hkern");
    // Sorting makes the comparison independent of the order in the document. The expected lists
    // are in byte order, so "&#xc0;" stands before "A" and g1 before u1.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(log, c.log);
    // Every glyph a pair names by name is in the document under it.
    for (const std::string& line : lines)
      for (const char* side : {" g1=\"", " g2=\""})
        if (const std::size_t at = line.find(side); at != std::string::npos) {
          // The offset 5 is the length of the blank, g1 or g2, the equals sign and the opening
          // quote. The name stays in its escaped form, which is also how the glyph element spells
          // it.
          const std::string name = line.substr(at + 5, line.find('"', at + 5) - at - 5);
          EXPECT_NE(doc.find("glyph-name=\"" + name + "\""), std::string::npos) << name;
        }
  }
}

// A "u1"/"u2" value is a list: a comma or a blank alone would split it
// (a comma reads as an empty list), so they are written as ranges of one.
TEST(SvgFont, KerningListsNameCommasAndBlanksAsRanges) {
  TestFont t;
  t.add(".notdef", 500);
  t.add("comma", 250, {','});
  t.add("space", 250, {' '});
  t.add("A", 600, {'A'});
  // The three pairs put a separator character on both sides, on the right alone and on the left
  // alone, so each attribute is covered; "A" shows that an ordinary character is still written
  // plainly.
  ku::setPairs(t.font->features, {{"comma", "space", -20}, {"A", "comma", -30}, {"space", "A", 40}});
  std::vector<std::string> lines = linesStarting(t.write(), "<hkern");
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"<hkern u1=\"A\" u2=\"U+2C\" k=\"30\" />",
                                             "<hkern u1=\"U+20\" u2=\"A\" k=\"-40\" />",
                                             "<hkern u1=\"U+2C\" u2=\"U+20\" k=\"20\" />"}));
}

// A glyph's outline is written again for each further code point, within
// what the font's size allows; the code points past it are named.
TEST(SvgFont, RepeatedOutlinesStayWithinWhatTheSourceAllows) {
  const struct {
    const char* name;
    std::uint64_t sourceBytes;
    // Zero means that the allowance is expected to cut the list short, and the count is then
    // worked out from the font; any other value is the exact number of elements expected.
    std::size_t elements;
  } cases[] = {{"made in memory: the floor", 0, 0}, {"a small source", 1500, 0}, {"a large source", 10'000'000, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFont t;
    // A 40-node outline (about 400 bytes of path data) for 2000 code points.
    std::vector<ku::Node> nodes{ku::Node(ku::Node::Move, 0, 0)};
    // The points zigzag between 0 and 700 while x grows by 10, so no segment is empty and none is
    // left out of the path data.
    for (int k = 1; k < 40; ++k) nodes.emplace_back(ku::Node::Line, 10 * k, k % 2 ? 700 : 0);
    ku::Contour contour;
    contour.nodes = nodes;
    std::vector<std::uint32_t> codes;
    // The range ends at U+55CF, so each code point has four hex digits. That keeps the further
    // elements equally long, which the division below relies on.
    for (std::uint32_t code = 0x4E00; code < 0x4E00 + 2000; ++code) codes.push_back(code);
    t.add("shape", 500, codes, {contour});
    // The size must be set before the write, since the allowance for repeated outlines is derived
    // from it.
    t.font->sourceBytes = c.sourceBytes;
    std::string log;
    const std::string doc = t.write({}, &log);
    const std::uint64_t allowance = t.font->repeatAllowance();
    const std::vector<std::string> glyphs = linesStarting(doc, "<glyph");
    if (c.elements) {
      EXPECT_EQ(glyphs.size(), c.elements);
      EXPECT_EQ(log, "");
      continue;
    }
    // The first element, then as many more (each of one size) as the
    // allowance holds.
    ASSERT_GE(glyphs.size(), 2u);
    // The first element is free and the rest are paid for by length without their line end. The
    // division rounds down, so an element that fits in part is not written: with 1000 bytes
    // allowed and 400 per element, two more would follow the first.
    EXPECT_EQ(glyphs.size() - 1, allowance / glyphs[1].size());
    char next[16];
    // Elements are written in code point order, so the count of those written is also the offset
    // of the first one left out: after 10 elements that is U+4E0A.
    std::snprintf(next, sizeof next, "U+%04X", unsigned(0x4E00 + glyphs.size()));
    const std::string expected = "SVG font: " + std::to_string(2000 - glyphs.size()) +
                                 " further code points of glyphs, beyond the " + std::to_string(allowance) +
                                 " bytes the font's size allows for repeated outlines, left out: " + next +
                                 " (shape), ";
    EXPECT_EQ(log.substr(0, expected.size()), expected);
    // The list of names is cut short with a count, so just its beginning and its end are compared.
    EXPECT_EQ(log.substr(log.size() - 6), " more\n");
  }
}

TEST(SvgFont, RefusesWithoutStyleFontOrGoodStream) {
  TestFont t;
  svg::Writer writer;
  std::ostringstream out;
  // Each call lacks exactly one thing, so a refusal can have just one cause. The stream is shared
  // by these calls and must still be good here.
  EXPECT_FALSE(writer.write(ku::Package(nullptr, t.font.get()), "", {}, &out));
  EXPECT_FALSE(writer.write(ku::Package(t.style.get(), nullptr), "", {}, &out));
  EXPECT_FALSE(writer.write(ku::Package(t.style.get(), t.font.get()), "", {}, nullptr));
  // The failed state is set last, as it would otherwise be a second reason for the refusals above.
  out.setstate(std::ios::failbit);
  EXPECT_FALSE(writer.write(ku::Package(t.style.get(), t.font.get()), "", {}, &out));
  // The stream was good during the first two calls, so an empty text shows that the writer checks
  // its input before it writes anything.
  EXPECT_EQ(out.str(), "");
}

// Numbers keep their "." under a locale with a decimal comma, and the
// writer leaves the process locale as it found it.
TEST(SvgFont, DecimalPointUnderACommaLocale) {
  // The text is copied at once because a later setlocale call may overwrite the buffer its result
  // points to.
  const std::string savedC = std::setlocale(LC_ALL, nullptr);
  const std::locale savedGlobal;
  const char* comma = testsupport::setDecimalCommaLocale(LC_ALL);
  if (!comma) KESTREL_MISSING("a locale with a decimal comma");
  // Making a named locale global also sets the C locale, so the state to compare with is read
  // after this line, not before.
  std::locale::global(std::locale(comma));
  const std::string before = std::setlocale(LC_ALL, nullptr);

  TestFont t;
  t.style->metrics.italicAngle = -12.5;
  t.add("A", 600.25, {0x41},
        {contourOf({ku::Node(ku::Node::Move, 0.5, 1.5), ku::Node(ku::Node::Line, 10.75, 0)})});
  ku::setPairs(t.font->features, {{"A", "A", -1.5}});
  const std::string doc = t.write();
  // Both locales are read right after the write, then restored, and only then compared. A failing
  // expectation therefore cannot leave the decimal comma in force for the tests that follow.
  const std::string after = std::setlocale(LC_ALL, nullptr);
  const std::string globalAfter = std::locale().name();
  // The C++ locale goes back first, because restoring it can change the C locale too; the
  // setlocale call after it then has the last word.
  std::locale::global(savedGlobal);
  std::setlocale(LC_ALL, savedC.c_str());

  EXPECT_EQ(after, before);
  EXPECT_EQ(globalAfter, std::locale(comma).name());
  for (const char* text : {"slope=\"-12.5\"", "horiz-adv-x=\"600.25\"", "d=\"M0.5 1.5 L10.75 0 L0.5 1.5 Z \"",
                           "k=\"1.5\""})
    EXPECT_NE(doc.find(text), std::string::npos) << text << "\n" << doc;
  // Nothing in this font calls for a comma in the document, so a single one anywhere would be a
  // number in the wrong format.
  EXPECT_EQ(doc.find(','), std::string::npos) << doc;
}

// The kit's SVG font of DejaVu Sans: well-formed for xmllint, its hkern
// elements kern exactly the pairs of code points of every pair between
// encoded glyphs that the kerning shapers apply kerns (its GPOS kern
// feature's, in class lists, not its 'kern' table's), one glyph element per
// code point and one missing glyph.
TEST(SvgFont, DejaVuSansKitFont) {
  TempFile svgFile("DejaVuSans.svg");
  // The converter's error output is merged into the text, so a failure message shows what it
  // reported.
  auto [status, text] = run(quote(kDev) + " convert " + quote(fonts::kDejaVuSans) + " " + quote(svgFile.path()) +
                            " 2>&1");
  ASSERT_EQ(status, 0) << text;
  auto [lintStatus, lintText] = run("xmllint --noout " + quote(svgFile.path()) + " 2>&1");
  EXPECT_EQ(lintStatus, 0) << lintText;

  // The same font is imported here a second time, inside the test, to work out the expected
  // kerning and code point count from the model instead of from the written document.
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  ku::Package package(style.get(), font.get());
  {
    std::ifstream in(fonts::kDejaVuSans, std::ios::binary);
    ot::Parser parser(package, &in, 0, 0);
    LogCapture quiet;
    ASSERT_TRUE(parser.parse(ku::Options::OTImport()));
  }
  std::size_t codes = 0;
  // Each pair of code points with its value, the first pair met counting.
  std::map<std::pair<std::string, std::string>, std::string> expected, written;
  // The result is optional and is dereferenced below, so the test stops here if there is no
  // kerning to apply.
  const std::optional<ku::KerningMap> applied = ku::appliedKerning(font->features);
  ASSERT_TRUE(applied);
  std::list<ku::Pair> pairs;
  // Kerning by classes is spread out into single glyph pairs here, so that it can be compared with
  // the document whatever way that groups them.
  ot::kerningToPairs(*applied, pairs);
  for (const ku::Pair& pair : pairs) {
    const ku::Glyph* left = font->findGlyph(pair.left);
    const ku::Glyph* right = font->findGlyph(pair.right);
    ASSERT_TRUE(left && right);
    // Each code point of the left glyph is combined with each of the right one, two and three
    // giving six entries. try_emplace keeps an entry that is already there, and the value is
    // negated as in the k attribute.
    for (std::uint32_t l : left->unicodes)
      for (std::uint32_t r : right->unicodes)
        expected.try_emplace({xml::escapeCodePoint(l), xml::escapeCodePoint(r)}, ku::numberText(-pair.value));
  }
  for (const ku::Glyph* g : font->glyphs)
    if (g->name != ".notdef") codes += g->unicodes.size();
  // Two empty maps would compare equal, so a good number of pairs is required before the
  // comparison means anything.
  ASSERT_GT(expected.size(), 1000u);

  std::ifstream in(svgFile.path());
  const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Returns the value as written, without unescaping, or an empty string if the attribute is
  // absent. The leading blank keeps the name from matching the end of a longer one, and the 3
  // covers that blank, the equals sign and the opening quote.
  auto attribute = [](const std::string& line, const std::string& name) {
    const std::size_t at = line.find(" " + name + "=\"");
    if (at == std::string::npos) return std::string();
    const std::size_t start = at + name.size() + 3;
    return line.substr(start, line.find('"', start) - start);
  };
  // A comma can be taken as a separator because a comma that is itself kerned is written as U+2C.
  // An empty list gives no items, so a line without u2 adds nothing below.
  auto items = [](const std::string& list) {
    std::vector<std::string> out;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) out.push_back(item);
    return out;
  };
  for (const std::string& line : linesStarting(doc, "<hkern u1="))
    for (const std::string& l : items(attribute(line, "u1")))
      for (const std::string& r : items(attribute(line, "u2"))) written.try_emplace({l, r}, attribute(line, "k"));
  // Comparing whole maps catches pairs that are missing, pairs that are extra and pairs with
  // another value.
  EXPECT_EQ(written, expected);
  EXPECT_EQ(linesStarting(doc, "<glyph ").size(), codes);
  EXPECT_EQ(linesStarting(doc, "<missing-glyph ").size(), 1u);
}

// The kit's SVG font of Noto Sans Tamil, whose kerning reaches glyphs
// without a code point (its pre-half forms), which the kit leaves out: no
// hkern names a glyph the document lacks, one line counts the glyph pairs
// left out and one the glyphs left out of the class pairs' lists (one
// element each).
TEST(SvgFont, KitKerningNamesOnlyTheGlyphsItHolds) {
  KESTREL_REQUIRE_FONT(fonts::kNotoSansTamil);
  TempFile svgFile("Tamil.svg");
  auto [status, text] = run(quote(kDev) + " convert " + quote(fonts::kNotoSansTamil) + " " +
                            quote(svgFile.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  // The number and the first pair named belong to this particular font, as does the 75 below;
  // another release of it may need other values.
  EXPECT_NE(text.find("SVG font: 36 kerning pairs of glyphs without a code point left out: aatamil taprehalftamil, "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("SVG font: 75 glyphs without a code point or not in the font are left out of class kerning"),
            std::string::npos)
      << text;
  std::ifstream in(svgFile.path());
  const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // Gathers the names of the elements actually written. The 13 is the length of the searched text,
  // so the name starts right after the opening quote.
  for (std::size_t at = doc.find(" glyph-name=\""); at != std::string::npos; at = doc.find(" glyph-name=\"", at + 1))
    names.insert(doc.substr(at + 13, doc.find('"', at + 13) - at - 13));
  const std::vector<std::string> lines = linesStarting(doc, "<hkern");
  // Without enough hkern lines the loop below would pass with little or nothing checked.
  EXPECT_GT(lines.size(), 30u);
  for (const std::string& line : lines)
    for (const char* side : {" g1=\"", " g2=\""}) {
      if (const std::size_t at = line.find(side); at != std::string::npos) {
        // In class kerning g1 and g2 hold comma-separated lists, so each name is looked up by
        // itself; one absent name in a long list is enough to fail.
        std::stringstream list(line.substr(at + 5, line.find('"', at + 5) - at - 5));
        for (std::string name; std::getline(list, name, ',');) EXPECT_TRUE(names.count(name)) << name << ": " << line;
      }
    }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
