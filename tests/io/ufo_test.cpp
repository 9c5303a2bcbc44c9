// UFO font folders: property lists, font info, glyph files, kerning through
// groups, features and hint data, and the loader's UFO step.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <list>
#include <sstream>

#include "hinting/truetype/ttinterpreter.h"
#include "io/parser.h"
#include "io/ufo/glifparser.h"
#include "io/ufo/plist.h"
#include "io/ufo/ufolimits.h"
#include "iotest.h"
#include "layout/fontfeatures.h"
#include "layout/kerningmap.h"
#include "otcore/tag.h"
#include "model/features.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/style.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using iotest::ScratchFolder;
using testsupport::LogCapture;

// The stream's default precision keeps six significant digits: 12.5 gives "12.5", but 1234567
// would give "1.23457e+06", so coordinates handed to points() must fit in six digits. The stream
// follows the global C++ locale, which setlocale() does not change, so the decimal point stays a
// point.
std::string number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

using testsupport::run;

// The body must be alternating keys and values, since it lands directly inside the one top-level
// dict. It is pasted in as it is: text holding "<" or "&" has to be escaped by the caller, which
// lets tests choose between escaped text and real child elements.
std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}

// Every UfoFolder starts with this metainfo. The creator "test" comes back in the loader test as
// the name keyword "ufo_creator", so changing it here breaks that test.
const std::string kMeta = plist("<key>creator</key><string>test</string><key>formatVersion</key><integer>3</integer>");

// The name goes into the attribute unescaped, so it must not hold a quote, "<" or "&". Characters
// such as "#" are plain in XML and are used by the file name test.
std::string glif(const std::string& name, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<glyph name=\"" + name + "\" format=\"2\">\n" + body +
         "</glyph>\n";
}

// The entries keep the order of the list instead of being sorted, and tests rely on that order for
// glyph indices and for which of two entries with the same file counts as the first.
std::string contents(const std::vector<std::pair<std::string, std::string>>& glyphs) {
  std::string body;
  for (const auto& [name, file] : glyphs) body += "<key>" + name + "</key><string>" + file + "</string>\n";
  return plist(body);
}

// A UFO folder in a scratch folder, file by file.
struct UfoFolder {
  // This must stay declared before `path`: members are initialised in declaration order, and the
  // path is built from the scratch folder. It also has to live as long as the struct, because the
  // loaders and the converter read from it.
  ScratchFolder scratch;
  std::string path;

  // The name may hold a folder of its own, as in "x#1%41:b/Test.ufo", so the directory call has to
  // create the levels between. Its last part also matters: with no family name in the font info,
  // "Test.ufo" yields the family "Test".
  explicit UfoFolder(const std::string& name = "Test.ufo") : path(scratch / name) {
    makeDirectories(path + "/glyphs");
    // Written first so that a test can replace it with put(); the malformed property list test
    // does so.
    put("metainfo.plist", kMeta);
  }
  void put(const std::string& name, const std::string& text) const {
    // A fatal assertion may only stand in a function returning void, and it leaves just this
    // function. A test therefore runs on after a failed write, with the failure recorded and the
    // file name in the message.
    ASSERT_TRUE(iotest::writeFile(path + "/" + name, text)) << name;
  }
  // Glyph files named after their glyphs, with the contents list.
  void glyphs(const std::vector<std::pair<std::string, std::string>>& glyphs) const {
    // Collects the name and file pairs while the glyph files are written, so that the contents
    // list agrees with them in both names and order. Glyph names serve as file names here, so a
    // name that is no plain file name needs put() and contents() instead.
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [name, body] : glyphs) {
      put("glyphs/" + name + ".glif", glif(name, body));
      files.emplace_back(name, name + ".glif");
    }
    // Each call writes the whole list anew, so glyphs() is to be called once per folder. A test
    // that needs odd entries calls put() on this file afterwards to replace the list.
    put("glyphs/contents.plist", contents(files));
  }
};

// The one package a loader reads from `path`; null (with the log in
// `log`) when there is none.
struct Loaded {
  // The packages own the font and the style, and the accessors below hand out plain pointers into
  // them. Those pointers are good only while this object lives.
  io::Parser loader;
  bool result = false;
  // The result is stored and not asserted, because some tests expect the read to fail and then
  // look at the log. A LogCapture has to be created before this object, since all reading happens
  // in the constructor.
  explicit Loaded(const std::string& path) : loader(path) { result = loader.parse(nullptr); }
  // Null for no package and also for two or more, so a test's ASSERT_NE against nullptr checks at
  // once that exactly one font came out.
  ku::Font* font() const { return loader.packages().size() == 1 ? loader.packages()[0].font.get() : nullptr; }
  ku::Style* style() const { return loader.packages().size() == 1 ? loader.packages()[0].style.get() : nullptr; }
  // Goes through the glyphs in font order and gives the first of that name, or null. It uses
  // font() without checking it, so a test must have asserted that the font is there.
  ku::Glyph* glyph(const std::string& name) const {
    for (ku::Glyph* g : font()->glyphs)
      if (g->name == name) return g;
    return nullptr;
  }
};

// The nodes of a glyph's outline as "M x y L x y C x y Q x y" per contour,
// contours separated by " | ".
std::string outline(const ku::Glyph* glyph) {
  std::ostringstream out;
  // Each missing step, a null glyph, no data or no "Body" layer, ends in an empty string instead
  // of a crash. An absent glyph thus looks like an empty one, which is why the expected outlines
  // in this file are not empty.
  const ku::KumoData* data = glyph ? glyph->findKumoData() : nullptr;
  const ku::Layer* body = data ? data->findLayer("Body") : nullptr;
  if (!body) return "";
  bool firstContour = true;
  for (const ku::Shape& shape : body->shapes)
    for (const ku::Contour& contour : shape.contours) {
      // A contour still marked open gets the prefix "open ". No expected text has that prefix, so
      // a contour that the loader failed to close makes the comparison fail.
      out << (firstContour ? "" : " | ") << (contour.open ? "open " : "");
      firstContour = false;
      bool first = true;
      for (const ku::Node& n : contour.nodes) {
        // Every node is written on its own, controls included: a cubic segment from 0 0 to 100 0
        // reads "M 0 0 C x y C x y L 100 0". The letter before the end point is L even after a
        // curve; it is the C or Q nodes before it that make the curve.
        const char kind = n.kind == ku::Node::Move ? 'M' : n.kind == ku::Node::Line ? 'L'
                          : n.kind == ku::Node::Cubic ? 'C' : 'Q';
        out << (first ? "" : " ") << kind << ' ' << n.point.x << ' ' << n.point.y;
        first = false;
      }
    }
  return out.str();
}

// Expands the font's kerning, classes included, to single glyph pairs, so that tests can compare
// what a text would get without caring how it is stored. Being a map, the result does not depend
// on the order of the pairs; if a pair came twice, the later value would stand.
std::map<std::pair<std::string, std::string>, double> pairsOf(const ku::Font& font) {
  std::list<ku::Pair> pairs;
  ot::kerningToPairs(font.features.kerning(), pairs);
  std::map<std::pair<std::string, std::string>, double> out;
  for (const ku::Pair& p : pairs) out[{p.left, p.right}] = p.value;
  return out;
}

// Builds one contour. An empty type leaves the attribute out, which in a glyph file means an
// off-curve control point. The type must not be null, since its first character is read. Tests
// that need point names or several contours write their XML by hand.
std::string points(const std::vector<std::tuple<double, double, const char*>>& list) {
  std::string text = "<outline><contour>";
  for (const auto& [x, y, type] : list) {
    text += "<point x=\"" + number(x) + "\" y=\"" + number(y) + "\"";
    if (*type) text += std::string(" type=\"") + type + "\"";
    text += "/>";
  }
  return text + "</contour></outline>";
}

// --- property lists ---------------------------------------------------------

TEST(UfoPlist, ValuesAreTypedKeyedAndDataIsDecoded) {
  // The body packs one entry for each rule: an empty dict, two keys in a row, one key "k" used for
  // a dict and then for data, and data given as child elements, as escaped text and as base64
  // broken by white space.
  ufo::PListParser parser;
  ufo::PListDocument document;
  // "PGI+eDwvYj4=" is base64 for "<b>x</b>".
  ASSERT_TRUE(parser.parseText(plist("<key>a</key><integer>5</integer><key>b</key><dict/>"
                                     "<key>x</key><key>y</key><string>s</string>"
                                     "<key>k</key><dict><key>z</key><true/></dict>"
                                     "<key>k</key><data><hintSetList><hintset/></hintSetList></data>"
                                     "<key>e</key><data>&lt;a/&gt;</data>"
                                     "<key>d</key><data>PGI+eDwv\n\tYj4=</data>"),
                               document, "test.plist"));
  // The value is built from the first node inside the dict and takes in its siblings. The seven
  // children are a, b, y, k as dict, k as data, e and d; the key "x" has no value of its own and
  // adds none.
  ufo::PListValue root(ufo::PListValue::kDict, document.rootDict()->first_node());
  ASSERT_EQ(root.children.size(), 7u);
  EXPECT_EQ(root.children[0]->kind, ufo::PListValue::kInteger);
  EXPECT_EQ(root.children[0]->key, "a");
  EXPECT_EQ(root.children[0]->value, "5");
  EXPECT_EQ(root.children[1]->kind, ufo::PListValue::kDict);
  // An empty dict is still an entry under its key, so a caller can tell it from a key that is not
  // there.
  EXPECT_TRUE(root.children[1]->children.empty());
  EXPECT_EQ(root.children[2]->key, "y");  // two keys in a row: the later
  // A lookup by kind skips an entry of the same key and another kind.
  const ufo::PListValue* data = root.find(ufo::PListValue::kData, "k");
  ASSERT_NE(data, nullptr);
  // Data with child elements is kept as markup with the data tag around it, while the other two
  // forms give the bare text: "&lt;a/&gt;" becomes "<a/>", and the base64 of "d" is decoded
  // although a newline and a tab split it.
  EXPECT_EQ(data->value.rfind("<data>", 0), 0u) << data->value;
  EXPECT_NE(data->value.find("<hintSetList>"), std::string::npos);
  EXPECT_EQ(root.find(ufo::PListValue::kData, "e")->value, "<a/>");
  EXPECT_EQ(root.find(ufo::PListValue::kData, "d")->value, "<b>x</b>");
  EXPECT_EQ(root.find(ufo::PListValue::kData, "none"), nullptr);
}

TEST(UfoPlist, EmptyTextIsAnEmptyDocumentAndBadTextIsRefusedInTheLog) {
  ufo::PListParser parser;
  ufo::PListDocument document;
  // Text of white space only succeeds and leaves the document without a first node, so a caller
  // has to check for null before it walks the tree.
  EXPECT_TRUE(parser.parseText(" \n\t ", document, "empty.plist"));
  EXPECT_EQ(document.first(), nullptr);
  // The capture starts after the first parse, so the lines checked below can only come from the
  // bad text.
  LogCapture log;
  EXPECT_FALSE(parser.parseText("no markup", document, "bad.plist"));
  EXPECT_NE(log.text().find("plist parsing error: "), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("bad.plist"), std::string::npos) << log.text();
}

TEST(UfoPlist, DeepNestingIsRefusedBeforeParsing) {
  // A million levels would overflow the parser's stack.
  std::string deep;
  // None of these elements is closed, so the text would be refused as malformed in any case. The
  // check of the message is what shows that the depth limit stopped it, before the recursive
  // parser saw it.
  for (int i = 0; i < 1000000; ++i) deep += "<array>";
  ufo::PListParser parser;
  ufo::PListDocument document;
  LogCapture log;
  EXPECT_FALSE(parser.parseText("<plist>" + deep, document, "deep.plist"));
  EXPECT_NE(log.text().find("nested deeper than 256"), std::string::npos) << log.text();
  // Attributes holding ">" or "/>" and empty elements do not count as levels.
  EXPECT_TRUE(ufo::nestingWithin("<a x=\"/>\"><b/><c y='>'></c></a>", 2));
  // The limit counts open elements: "b" inside "a" is the second level and so goes over 1. In the
  // line above, "a" and "c" make two levels, which a limit of 2 still allows.
  EXPECT_FALSE(ufo::nestingWithin("<a><b><c/></b></a>", 1));
}

// --- glyph outlines ---------------------------------------------------------

TEST(UfoGlyph, ContoursStartOnTheCurveAndSplitLongCubicRuns) {
  const struct {
    const char* what;
    // A contour may start anywhere in the file, also on a control. With controls first, the
    // outline begins at the last on-curve point, 100 0 in the second case. With controls only, it
    // begins halfway between the last and the first: 10 0 and 0 10 give 5 5.
    std::vector<std::tuple<double, double, const char*>> points;
    // A contour closed by a curve ends with its start point written again, as in "M 0 0 ... L 0
    // 0", because the controls need an end to lead to. One closed by a straight line from its last
    // point, such as the three lines, leaves the closing to the contour itself.
    const char* nodes;
  } cases[] = {
      {"curve A, line B, two controls", {{0, 0, "curve"}, {100, 0, "line"}, {100, 50, ""}, {50, 100, ""}},
       "M 0 0 L 100 0 C 100 50 C 50 100 L 0 0"},
      {"two controls, curve A, line B", {{100, 50, ""}, {50, 100, ""}, {0, 0, "curve"}, {100, 0, "line"}},
       "M 100 0 C 100 50 C 50 100 L 0 0 L 100 0"},
      {"three lines", {{0, 0, "line"}, {10, 0, "line"}, {10, 10, "line"}}, "M 0 0 L 10 0 L 10 10"},
      {"four quadratic controls",
       {{0, 10, ""}, {10, 20, ""}, {20, 10, ""}, {10, 0, ""}},
       "M 5 5 Q 0 10 Q 10 20 Q 20 10 Q 10 0 L 5 5"},
      {"qcurve after one control", {{0, 0, "line"}, {50, 100, ""}, {100, 0, "qcurve"}}, "M 0 0 Q 50 100 L 100 0"},
      {"curve after one control stays quadratic", {{0, 0, "line"}, {50, 100, ""}, {100, 0, "curve"}},
       "M 0 0 Q 50 100 L 100 0"},
      // Four controls split as fontTools' decomposeSuperBezierSegment does.
      {"curve after four controls",
       {{0, 0, "line"}, {0, 30, ""}, {30, 60, ""}, {60, 60, ""}, {90, 30, ""}, {90, 0, "curve"}},
       "M 0 0 C 0 30 C 15 45 L 27.5 52.5 C 40 60 C 50 60 L 62.5 52.5 C 75 45 C 90 30 L 90 0"},
      // Outline fonts hold closed contours only: an open one is closed.
      {"open contour", {{0, 0, "move"}, {10, 0, "line"}}, "M 0 0 L 10 0"},
  };
  // The case of four controls works out as follows. Halfway between 0 30 and 30 60 lies 15 45, and
  // the thirds between 30 60 and 60 60 are 40 60 and 50 60. The new on-curve point is the middle
  // of 15 45 and 40 60, which is 27.5 52.5. The other side mirrors this: 75 45 is the middle of
  // the last two controls, and 62.5 52.5 lies between it and 50 60.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UfoFolder ufo;
    ufo.glyphs({{"a", points(c.points)}});
    Loaded loaded(ufo.path);
    ASSERT_NE(loaded.font(), nullptr);
    EXPECT_EQ(outline(loaded.glyph("a")), c.nodes);
  }
}

TEST(UfoGlyph, AnchorsAndGuidelinesGoToTheBodyLayerImagesAreNamed) {
  UfoFolder ufo;
  ufo.glyphs({{"a", "<anchor x=\"250.4\" y=\"-10.6\" name=\"bottom\"/><anchor x=\"99999\" y=\"5\"/>"
                    "<guideline y=\"500\" name=\"x-height\"/><guideline x=\"40\"/>"
                    "<guideline x=\"10\" y=\"20\" angle=\"90\" name=\"slant\"/>"
                    "<image fileName=\"sketch.png\"/>" +
                        points({{0, 0, "line"}, {10, 0, "line"}, {10, 10, "line"}})},
              {"markOnly", "<anchor x=\"1\" y=\"2\" name=\"_top\"/>"}});
  LogCapture log;
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.font(), nullptr);
  const ku::Layer* body = loaded.glyph("a")->findKumoData()->findLayer("Body");
  ASSERT_NE(body, nullptr);
  // Anchor coordinates are rounded to the nearest whole number and held within 16 bits: 250.4
  // gives 250, -10.6 gives -11 and 99999 gives 32767. A missing name is an empty one, and the
  // anchor is kept.
  const std::vector<ku::Anchor> anchors = {ku::Anchor(ku::OtValue(250), ku::OtValue(-11), "bottom"),
                                           ku::Anchor(ku::OtValue(32767), ku::OtValue(5), "")};
  EXPECT_EQ(body->anchors, anchors);
  // A guideline with only y is horizontal and starts at x 0; one with only x is vertical and
  // starts at y 0. With both and an angle, the second point lies in the direction of the angle.
  ASSERT_EQ(body->guides.size(), 3u);
  EXPECT_EQ(body->guides[0].name, "x-height");
  EXPECT_EQ(body->guides[0].p1, ku::Point(0, 500));
  EXPECT_EQ(body->guides[0].p2.y, 500);  // horizontal
  EXPECT_EQ(body->guides[1].p1, ku::Point(40, 0));
  EXPECT_EQ(body->guides[1].p2.x, 40);  // vertical
  EXPECT_EQ(body->guides[2].p1, ku::Point(10, 20));
  // For 90 degrees the cosine comes out as a tiny number and not as 0, hence the tolerance on x.
  // The check on y then shows that the guide points upwards.
  EXPECT_NEAR(body->guides[2].p2.x, 10, 1e-9);
  EXPECT_GT(body->guides[2].p2.y, 20);
  EXPECT_EQ(outline(loaded.glyph("a")), "M 0 0 L 10 0 L 10 10");
  // An anchor alone makes no outline.
  const ku::Glyph* mark = loaded.glyph("markOnly");
  // The layer exists for the sake of its anchor, so the presence of a "Body" layer does not mean
  // that the glyph draws something. Code that asks for an outline has to ask hasBody().
  EXPECT_FALSE(mark->hasBody(false));
  EXPECT_EQ(mark->findKumoData()->findLayer("Body")->anchors.size(), 1u);
  EXPECT_NE(log.text().find("the images of 1 glyphs are not read"), std::string::npos) << log.text();
}

TEST(UfoGlyph, AdvanceCodesComponentsAndTheOlderFormatsAnchors) {
  UfoFolder ufo;
  ufo.glyphs({{"A", "<advance width=\"612.5\" height=\"1000\"/><unicode hex=\"0041\"/><unicode hex=\"0041\"/>"
                    "<unicode hex=\"110000\"/><unicode hex=\"FFFFFFFFFFFFFFFFFFFF\"/><unicode hex=\"00C0\"/>"
                    "<outline><contour><point x=\"300\" y=\"700\" type=\"move\" name=\"top\"/></contour>"
                    "<contour><point x=\"0\" y=\"0\" type=\"line\"/><point x=\"10\" y=\"0\" type=\"line\"/>"
                    "<point x=\"10\" y=\"10\" type=\"line\"/></contour></outline>"},
              {"B", "<outline><component base=\"A\" xOffset=\"12.5\" yScale=\"-1\"/><component/></outline>"}});
  LogCapture log;
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.font(), nullptr);
  const ku::Glyph* a = loaded.glyph("A");
  EXPECT_EQ(a->advance.x, 612.5);
  EXPECT_EQ(a->advance.y, 1000);
  // Of five code points two remain: the second 0041 is a repeat, 110000 lies beyond the Unicode
  // range, and the twenty-digit value does not fit and must not wrap round to some valid code. The
  // order of the file is kept.
  EXPECT_EQ(a->unicodes, (std::vector<std::uint32_t>{0x41, 0xC0}));
  EXPECT_NE(log.text().find("code point 110000 is beyond U+10FFFF"), std::string::npos) << log.text();
  // The one-point "move" contour is an anchor: out of the outline and box.
  EXPECT_EQ(outline(a), "M 0 0 L 10 0 L 10 10");
  ASSERT_EQ(a->findKumoData()->findLayer("Body")->anchors.size(), 1u);
  EXPECT_EQ(a->findKumoData()->findLayer("Body")->anchors[0], ku::Anchor(ku::OtValue(300), ku::OtValue(700), "top"));
  const ku::Glyph* b = loaded.glyph("B");
  // The second component names no base glyph and is dropped, which leaves one.
  ASSERT_EQ(b->components.size(), 1u);
  EXPECT_EQ(b->components.front().baseName, "A");
  // The offset and scale attributes become entries of the matrix: xOffset is e and yScale is d. A
  // yScale of -1 flips the component upside down.
  EXPECT_EQ(b->components.front().matrix.e, 12.5);
  EXPECT_EQ(b->components.front().matrix.d, -1);
  // Indices count from 0 in the order of the contents list, so B, the second entry, has index 1.
  EXPECT_EQ(b->index, 1);
}

TEST(UfoGlyph, NumbersReadTheSameUnderADecimalCommaLocale) {
  UfoFolder ufo;
  ufo.put("fontinfo.plist", plist("<key>postscriptBlueScale</key><real>0.039625</real>"
                                  "<key>capHeight</key><real>700.5</real>"));
  ufo.glyphs({{"a", "<advance width=\"12.5\"/>" + points({{12.5, 0.25, "line"}, {1e2, 0, "line"}})}});
  // The name is copied into a string because a later setlocale() call may overwrite the buffer
  // that the returned pointer refers to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) KESTREL_MISSING("the de_DE.UTF-8 locale");
  Loaded loaded(ufo.path);
  // The old locale is restored before the first assertion. A fatal failure leaves the test at once
  // and would otherwise keep the decimal comma for all tests that run after it in this process.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_NE(loaded.font(), nullptr);
  // Under this locale the C library's number functions stop at the point and would read "12.5" as
  // 12. The values cover an attribute of the glyph file, its point coordinates and real numbers of
  // the font info.
  EXPECT_EQ(loaded.glyph("a")->advance.x, 12.5);
  EXPECT_EQ(outline(loaded.glyph("a")), "M 12.5 0.25 L 100 0");
  EXPECT_EQ(loaded.font()->hinting.blueScale, 0.039625);
  EXPECT_EQ(loaded.style()->metrics.capHeight, 700.5);
}

// --- font info --------------------------------------------------------------

TEST(UfoFontInfo, KeysSetNamesMetricsFlagsAndZones) {
  UfoFolder ufo;
  ufo.put("fontinfo.plist",
          plist("<key>familyName</key><string>Foo</string>"
                "<key>openTypeNamePreferredFamilyName</key><string>Foo Pro</string>"
                "<key>styleName</key><string>Bold Italic</string>"
                "<key>styleMapStyleName</key><string>BOLD ITALIC</string>"
                "<key>unitsPerEm</key><integer>2048</integer>"
                "<key>ascender</key><integer>700</integer>"
                "<key>openTypeOS2TypoAscender</key><integer>750</integer>"
                "<key>versionMajor</key><integer>2</integer>"
                "<key>openTypeOS2WeightClass</key><integer>700</integer>"
                "<key>openTypeOS2FamilyClass</key><array><integer>8</integer><integer>1</integer></array>"
                "<key>openTypeOS2Panose</key><array><integer>2</integer><integer>0</integer><integer>5</integer>"
                "<integer>3</integer><integer>0</integer><integer>0</integer><integer>0</integer>"
                "<integer>0</integer><integer>0</integer></array>"
                "<key>postscriptBlueValues</key><array><integer>-15</integer><integer>0</integer>"
                "<integer>500</integer><integer>515</integer><integer>700</integer><integer>712</integer></array>"
                "<key>postscriptOtherBlues</key><array><integer>-250</integer><integer>-240</integer></array>"
                "<key>postscriptStemSnapH</key><array><integer>80</integer><integer>90</integer></array>"
                "<key>openTypeOS2Selection</key><array><integer>7</integer><integer>0</integer></array>"
                "<key>openTypeOS2Type</key><array><integer>2</integer><integer>8</integer></array>"
                "<key>openTypeNameRecords</key><array>"
                "<dict><key>nameID</key><integer>4</integer><key>platformID</key><integer>1</integer>"
                "<key>encodingID</key><integer>0</integer><key>languageID</key><integer>0</integer>"
                "<key>string</key><string>Mac Full</string></dict>"
                "<dict><key>nameID</key><integer>4</integer><key>platformID</key><integer>3</integer>"
                "<key>encodingID</key><integer>1</integer><key>languageID</key><integer>1033</integer>"
                "<key>string</key><string>Windows Full</string></dict></array>"));
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.style(), nullptr);
  const ku::Style& s = *loaded.style();
  // The preferred family name wins for the family, and familyName then serves as the legacy one.
  // The style map name is matched without regard to case: "BOLD ITALIC" sets both flags.
  EXPECT_EQ(s.names.family, "Foo Pro");
  EXPECT_EQ(s.names.legacyFamily, "Foo");
  EXPECT_EQ(s.names.legacyStyle, "Bold Italic");
  EXPECT_TRUE(s.flags.bold && s.flags.italic);
  // Two records give name 4, one for platform 1 and one for platform 3. The one for platform 3,
  // Windows, is taken although it comes second in the list.
  EXPECT_EQ(s.names.fullName, "Windows Full");
  EXPECT_EQ(s.metrics.unitsPerEm, 2048);
  // The typographic ascender, 750, goes before the plain ascender, 700, when both are given.
  EXPECT_EQ(s.metrics.ascender, 750);
  EXPECT_EQ(s.metrics.weightClass, 700);
  // Only the major version is in the file; the minor one counts as 0.
  EXPECT_EQ(s.names.version, "2.0");
  // The two numbers are packed as high and low byte: 8 * 256 + 1 = 2049. The line after it checks
  // that a Panose list of nine numbers is dropped whole, since a Panose value has ten.
  EXPECT_EQ(s.values.at("ibm_family_class"), 2049);
  EXPECT_EQ(s.names.byKeyword.count("panose"), 0u);  // nine numbers
  // The lists hold bit numbers, not values. Bit 7 of the selection is the use of the typographic
  // metrics, and bit 8 of the type list forbids subsetting, while its 2 ends up as the embedding
  // level.
  EXPECT_TRUE(s.flags.selection.useTypoMetrics);
  EXPECT_EQ(s.flags.embedding, 2);
  EXPECT_TRUE(s.flags.noSubsetting);
  const ku::Font::Hinting& h = loaded.font()->hinting;
  ASSERT_EQ(h.blueZones.size(), 4u);
  // Each row is top, position and width. The first pair of blue values, -15 and 0, is the bottom
  // zone and is placed at its upper edge: 0, width 15. Later pairs are top zones placed at their
  // lower edge: 500 to 515 gives 500, width 15. Pairs of the other blues are bottom zones again,
  // so -250 to -240 gives -240, width 10, after the rest.
  const double zones[][3] = {{0, 0, 15}, {1, 500, 15}, {1, 700, 12}, {0, -240, 10}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(h.blueZones[i].top, zones[i][0] == 1) << i;
    EXPECT_EQ(h.blueZones[i].position, zones[i][1]) << i;
    EXPECT_EQ(h.blueZones[i].width, zones[i][2]) << i;
  }
  ASSERT_EQ(h.psHorizontalStems.size(), 2u);
  EXPECT_EQ(h.psHorizontalStems[1].width, 90);
}

TEST(UfoFontInfo, AMissingFamilyNameFallsBackToTheOtherNamesThenTheFileName) {
  struct Case {
    const char* info;
    const char* family;
    const char* postScript;
    const char* from;
  } cases[] = {
      {"<key>styleMapFamilyName</key><string>Map</string>", "Map", "Map-Bold", "styleMapFamilyName"},
      {"<key>postscriptFontName</key><string>PsName-Bold</string>", "PsName", "PsName-Bold", "postscriptFontName"},
      {"", "Test", "Test-Bold", "the UFO's file name"},
  };
  // The rows go down the order of the fallbacks. A PostScript name is cut at its hyphen, so
  // "PsName-Bold" gives the family "PsName". Where no PostScript name is given, one is made from
  // family and style: "Map" and "Bold" give "Map-Bold".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    UfoFolder ufo;
    ufo.put("fontinfo.plist", plist(std::string("<key>styleName</key><string>Bold</string>") + c.info));
    LogCapture log;
    Loaded loaded(ufo.path);
    ASSERT_NE(loaded.style(), nullptr);
    const ku::Style& s = *loaded.style();
    EXPECT_EQ(s.names.family, c.family);
    // The legacy family is filled in as well, so code that reads only this name does not meet an
    // empty one.
    EXPECT_FALSE(s.names.legacyFamily.empty());
    EXPECT_EQ(s.names.postScriptName, c.postScript);
    // The log line names the source of the family name, which proves which fallback was used and
    // not only that the result looks right.
    EXPECT_NE(log.text().find(std::string("has no familyName; the family name \"") + c.family + "\" comes from " +
                              c.from),
              std::string::npos)
        << log.text();
  }
}

// --- kerning and groups -----------------------------------------------------

TEST(UfoKerning, GlyphPairsWinOverGroupPairsWhateverTheirOrder) {
  UfoFolder ufo;
  ufo.glyphs({{"A", ""}, {"B", ""}, {"C", ""}, {"V", ""}, {"W", ""}});
  ufo.put("groups.plist", plist("<key>public.kern1.A</key><array><string>A</string><string>B</string>"
                                "<string>C</string></array>"
                                "<key>public.kern2.V</key><array><string>V</string><string>W</string></array>"));
  // ufoLib writes keys sorted: the exception "A" comes before the group.
  ufo.put("kerning.plist",
          plist("<key>A</key><dict><key>V</key><integer>-10</integer></dict>"
                "<key>B</key><dict><key>public.kern2.V</key><real>-20.5</real></dict>"
                "<key>Z</key><dict><key>Y</key><integer>5</integer></dict>"
                "<key>public.kern1.A</key><dict><key>V</key><integer>-30</integer>"
                "<key>public.kern2.V</key><integer>-40</integer></dict>"));
  LogCapture log;
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.font(), nullptr);
  const auto pairs = pairsOf(*loaded.font());
  // A against V has four candidates' worth of overlap and takes -10, the entry of glyph against
  // glyph. A against W has only the groups' -40. B against V takes -20.5, because a glyph against
  // a group goes before the -30 of a group against a glyph, while C, with no entry of its own,
  // gets that -30 against V and -40 against W.
  const std::map<std::pair<std::string, std::string>, double> expected = {
      {{"A", "V"}, -10}, {{"A", "W"}, -40}, {{"B", "V"}, -20.5}, {{"B", "W"}, -20.5}, {{"C", "V"}, -30},
      {{"C", "W"}, -40}};
  EXPECT_EQ(pairs, expected);
  // "Z" and "Y" are no glyphs of the font, whatever fonts were read before.
  EXPECT_NE(log.text().find("1 kerning pairs name glyphs the font does not have"), std::string::npos) << log.text();
}

// Group against group stays one class pair, however many glyph pairs its
// groups multiply to (25 million here): nothing is left out for their
// product, and the members the font lacks are named.
TEST(UfoKerning, GroupPairsStayClassesWhateverTheirProduct) {
  UfoFolder ufo;
  std::string left, right;
  // The groups list 5000 names each, but the font will have only "l0", "r7" and "x". Of the 10 000
  // members 9998 are therefore missing, which is the number in the log.
  for (int i = 0; i < 5000; ++i) {
    left += "<string>l" + std::to_string(i) + "</string>";
    right += "<string>r" + std::to_string(i) + "</string>";
  }
  ufo.put("groups.plist", plist("<key>public.kern1.L</key><array>" + left + "</array><key>public.kern2.R</key><array>" +
                                right + "</array>"));
  ufo.put("kerning.plist", plist("<key>public.kern1.L</key><dict><key>public.kern2.R</key><integer>-5</integer>"
                                 "<key>x</key><integer>3</integer></dict>"));
  ufo.glyphs({{"l0", ""}, {"x", ""}, {"r7", ""}});
  LogCapture log;
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.font(), nullptr);
  // The entry of the left group against the glyph "x" is expanded just like the one against the
  // right group. Both share the one class table counted below.
  const std::map<std::pair<std::string, std::string>, double> expected = {{{"l0", "r7"}, -5}, {{"l0", "x"}, 3}};
  EXPECT_EQ(pairsOf(*loaded.font()), expected);
  EXPECT_EQ(loaded.font()->features.kerning().classTables().size(), 1u);
  EXPECT_EQ(log.text().find("kerning entries left out"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("9998 kerning group members name glyphs the font does not have"), std::string::npos)
      << log.text();
}

// Every rank in one font: a glyph against a group, a group against a
// glyph, a group against a group and a glyph against a glyph, where they
// overlap and where a 0 cancels a pair below it. The entries that name a
// group are one class table in which each glyph has one class, so that the
// first class a shaper finds for a glyph holds its whole row; only the
// glyph against the glyph is a glyph pair.
TEST(UfoKerning, EntriesNamingAGroupAreOneClassTableInTheirPrecedence) {
  UfoFolder ufo;
  ufo.glyphs({{"a1", ""}, {"a2", ""}, {"a3", ""}, {"b1", ""}, {"b2", ""}, {"b3", ""}, {"x", ""}});
  ufo.put("groups.plist", plist("<key>public.kern1.A</key><array><string>a1</string><string>a2</string>"
                                "<string>a3</string></array><key>public.kern2.B</key><array><string>b1</string>"
                                "<string>b2</string><string>b3</string></array>"));
  ufo.put("kerning.plist", plist("<key>a1</key><dict><key>b3</key><integer>-40</integer>"
                                 "<key>public.kern2.B</key><integer>-30</integer></dict>"
                                 "<key>a2</key><dict><key>public.kern2.B</key><integer>0</integer></dict>"
                                 "<key>public.kern1.A</key><dict><key>b2</key><integer>-20</integer>"
                                 "<key>public.kern2.B</key><integer>-10</integer><key>x</key><integer>-7</integer>"
                                 "</dict><key>x</key><dict><key>public.kern2.B</key><integer>-5</integer></dict>"));
  LogCapture log;
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.font(), nullptr);
  // For a1 the entry against the group, -30, beats the group's -20 against b2, and only b3 has its
  // own -40. For a2 the 0 removes all three b glyphs from the result, but not "x", which still
  // gets -7 from the group. a3 has no entry of its own and shows the group's values: -20 for b2
  // and -10 for b1 and b3.
  const std::map<std::pair<std::string, std::string>, double> expected = {
      {{"a1", "b1"}, -30}, {{"a1", "b2"}, -30}, {{"a1", "b3"}, -40}, {{"a1", "x"}, -7},
      {{"a2", "x"}, -7},   {{"a3", "b1"}, -10}, {{"a3", "b2"}, -20}, {{"a3", "b3"}, -10},
      {{"a3", "x"}, -7},   {{"x", "b1"}, -5},   {{"x", "b2"}, -5},   {{"x", "b3"}, -5}};
  EXPECT_EQ(pairsOf(*loaded.font()), expected);
  const ku::KerningMap& map = loaded.font()->features.kerning();
  // The one glyph pair is a1 against b3. Had the entries been multiplied out to glyph pairs, the
  // expanded result above would be the same, so the storage is checked separately.
  EXPECT_EQ(map.glyphPairs().size(), 1u);
  ASSERT_EQ(map.classTables().size(), 1u);
  EXPECT_EQ(log.text().find("Warning"), std::string::npos) << log.text();
}

// A glyph against a group is a class pair whose one side has one member:
// 2 100 glyphs each against a group of 2 100 (4.4 million glyph pairs) are
// a few cells, and nothing is left out.
TEST(UfoKerning, GlyphsAgainstAGroupStayCellsWhateverTheirProduct) {
  UfoFolder ufo;
  std::string group, kerning;
  std::vector<std::pair<std::string, std::string>> glyphs;
  for (int i = 0; i < 2100; ++i) {
    const std::string name = "g" + std::to_string(i);
    group += "<string>" + name + "</string>";
    // The values run through -1, -2 and -3 by the index modulo 3, so the 2100 left glyphs have
    // only three different rows.
    kerning += "<key>" + name + "</key><dict><key>public.kern2.R</key><integer>" + std::to_string(-1 - i % 3) +
               "</integer></dict>";
    glyphs.emplace_back(name, "");
  }
  ufo.put("groups.plist", plist("<key>public.kern2.R</key><array>" + group + "</array>"));
  ufo.put("kerning.plist", plist(kerning));
  ufo.glyphs(glyphs);
  LogCapture log;
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.font(), nullptr);
  const ku::KerningMap& map = loaded.font()->features.kerning();
  EXPECT_TRUE(map.glyphPairs().empty());
  ASSERT_EQ(map.classTables().size(), 1u);
  // Left glyphs with equal rows share a class, and there is one class on the right: three classes
  // against one make three cells. The size below still counts glyph pairs, 2100 * 2100 = 4 410
  // 000.
  EXPECT_EQ(map.classTables()[0]->cells().size(), 3u);
  EXPECT_EQ(map.size(), 2100u * 2100u);
  // The map is keyed by glyph ids, so the names have to go through the names engine first. g5 has
  // 5 % 3 = 2 and thus the value -1 - 2 = -3.
  EXPECT_EQ(map.find(ot_layout::GlyphNamesEngine::getGlyphId("g5"), ot_layout::GlyphNamesEngine::getGlyphId("g7")),
            -3);
  EXPECT_EQ(log.text().find("Warning"), std::string::npos) << log.text();
}

TEST(UfoKerning, ValuesOfTheWrongKindEndTheRead) {
  UfoFolder ufo;
  // The value is a string although its text is a number. Other tests load folders without any
  // glyph files, so this value alone is what makes the read fail.
  ufo.put("kerning.plist", plist("<key>A</key><dict><key>V</key><string>-10</string></dict>"));
  LogCapture log;
  Loaded loaded(ufo.path);
  // An error in the kerning refuses the whole font: parse() reports failure and no half-read
  // package is left behind.
  EXPECT_FALSE(loaded.result);
  EXPECT_TRUE(loaded.loader.packages().empty());
  EXPECT_NE(log.text().find("Error while opening UFO: 1 ("), std::string::npos) << log.text();
}

TEST(UfoFeatures, GroupsBecomeClassesAndIncludesResolveBesideTheUfo) {
  UfoFolder ufo;
  ufo.glyphs({{"f", ""}, {"i", ""}, {"f_i", ""}, {"one", ""}});
  // The group "ff" becomes the class @ff used in features.fea. Its members "i'" and "1x" cannot be
  // written as glyph names there and must not spoil the class, and "bad name" holds a space, so
  // that group gets no class and is counted in the log.
  ufo.put("groups.plist", plist("<key>ff</key><array><string>f</string><string>i'</string><string>1x</string></array>"
                                "<key>bad name</key><array><string>f</string></array>"));
  // The include is found beside the .ufo, wherever the program runs.
  ASSERT_TRUE(iotest::writeFile(ufo.scratch / "liga.fea", "feature liga { sub f i by f_i; } liga;\n"));
  // The path of the include counts from the folder that holds the .ufo, not from inside it, and
  // the included file was written there.
  ufo.put("features.fea", "include(liga.fea);\nfeature salt { sub @ff by one; } salt;\n");
  LogCapture log;
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.font(), nullptr);
  // Each feature stands for one part: "liga" exists only in the included file, and "salt" can be
  // compiled only if the class @ff was defined before the feature text.
  EXPECT_TRUE(ku::hasFeature(loaded.font()->features, ot::Tag("liga"))) << log.text();
  EXPECT_TRUE(ku::hasFeature(loaded.font()->features, ot::Tag("salt"))) << log.text();
  EXPECT_NE(log.text().find("1 groups have names the feature syntax cannot write"), std::string::npos) << log.text();
}

// --- hints ------------------------------------------------------------------

std::string hintLib(const std::string& data) {
  // The data is pasted unescaped on purpose: the same helper carries child elements, escaped
  // markup and base64, and the caller picks the form by what it passes.
  return "<lib><dict><key>com.adobe.type.autohint</key><data>" + data + "</data></dict></lib>";
}

TEST(UfoHints, HintSetsBecomeHintsAndReplacementCommands) {
  // This string hides the function outline() for the rest of the test, so the helper cannot be
  // called here. Its points carry no names, unlike those of the next string, to which the point
  // tags refer.
  const std::string outline = points({{0, 0, "line"}, {100, 0, "line"}, {100, 100, "line"}}) ;
  const std::string namedOutline =
      "<outline><contour><point x=\"0\" y=\"0\" type=\"line\" name=\"p0\"/>"
      "<point x=\"100\" y=\"0\" type=\"line\" name=\"p1\"/><point x=\"100\" y=\"100\" type=\"line\" name=\"p2\"/>"
      "</contour></outline>";
  // As text, escaped: "&lt;" in the lib.
  const std::string twoSets =
      "&lt;hintSetList&gt;&lt;hintset pointTag=\"p0\"&gt;&lt;hstem pos=\"100\" width=\"20\"/&gt;"
      "&lt;vstem pos=\"100\" width=\"20\"/&gt;&lt;/hintset&gt;"
      "&lt;hintset pointTag=\"p2\"&gt;&lt;hstem pos=\"100\" width=\"20\"/&gt;"
      "&lt;vstem3 stem3List=\"1,2 , 3,4,5 ,6\"/&gt;&lt;hstem3 stem3List=\"1,2,3,4,5\"/&gt;&lt;/hintset&gt;"
      "&lt;/hintSetList&gt;";
  // One set as child elements of the data value, and as base64.
  const std::string oneSet = "<hintSetList><hintset pointTag=\"p0\"><hstem pos=\"10\" width=\"5\"/></hintset></hintSetList>";
  const std::string oneSetBase64 =  // base64 of oneSet
      "PGhpbnRTZXRMaXN0PjxoaW50c2V0IHBvaW50VGFnPSJwMCI+PGhzdGVtIHBvcz0iMTAiIHdpZHRoPSI1Ii8+PC9oaW50c2V0Pjwv\n"
      "aGludFNldExpc3Q+";
  UfoFolder ufo;
  // The glyph "lost" has a second set at a point that does not exist. The set cannot be placed, so
  // the glyph ends with no replacement commands and a line in the log.
  ufo.glyphs({{"two", namedOutline + hintLib(twoSets)},
              {"one", namedOutline + hintLib(oneSet)},
              {"b64", namedOutline + hintLib(oneSetBase64)},
              {"lost", namedOutline + hintLib("&lt;hintSetList&gt;&lt;hintset pointTag=\"p0\"/&gt;"
                                              "&lt;hintset pointTag=\"nowhere\"/&gt;&lt;/hintSetList&gt;")},
              {"plain", outline}});
  LogCapture log;
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.font(), nullptr);
  const ku::Layer* two = loaded.glyph("two")->bodyLayer();
  // hstem 100/20 and vstem 100/20 are two hints (directions differ); the
  // second set's hstem reuses the first; vstem3 adds three, hstem3 with
  // five numbers none.
  ASSERT_EQ(two->hints.size(), 5u);
  EXPECT_TRUE(two->hints[0].horizontal);
  EXPECT_FALSE(two->hints[1].horizontal);
  // The stem list is read in pairs of position and width, with blanks around the commas ignored:
  // "1,2 , 3,4,5 ,6" gives 1/2, 3/4 and 5/6. The last pair is hint 4. The five numbers of the
  // hstem3 do not make three pairs, so it is dropped whole.
  EXPECT_EQ(two->hints[4].position, 5);
  EXPECT_EQ(two->hints[4].width, 6);
  // The first two commands are the first set: hint 0, horizontal, and hint 1, vertical. {3, 2}
  // starts the second set at node 2, the point "p2". After it come the reused hint 0 and the three
  // new vertical hints 2 to 4, so a repeated stem is a second command and not a second hint.
  const std::vector<ku::HintCommand> commands = {{1, 0}, {2, 1}, {3, 2}, {1, 0}, {2, 2}, {2, 3}, {2, 4}};
  EXPECT_EQ(two->hintCommands, commands);
  for (const char* name : {"one", "b64"}) {
    SCOPED_TRACE(name);
    const ku::Layer* layer = loaded.glyph(name)->bodyLayer();
    ASSERT_EQ(layer->hints.size(), 1u);
    EXPECT_EQ(layer->hints[0].position, 10);
    EXPECT_TRUE(layer->hintCommands.empty());  // one set needs no replacement
  }
  EXPECT_NE(log.text().find("hint replacement at point \"nowhere\""), std::string::npos) << log.text();
  EXPECT_TRUE(loaded.glyph("lost")->bodyLayer()->hintCommands.empty());
}

TEST(UfoHints, FontTrueTypeSettingsFromBothLibForms) {
  const std::string xmlForm =
      "<key>com.marwick.tthinting</key><data>&lt;tthinting stemsnaplimit=\"20\" codeppm=\"9\" zoneppm=\"30\"&gt;"
      "&lt;zones&gt;&lt;zone location=\"bottom\" position=\"0\" width=\"-15\" name=\"base\"&gt;"
      "&lt;delta ppm=\"12\" value=\"-1\"/&gt;&lt;/zone&gt;&lt;zone position=\"700.5\" width=\"12\" name=\"cap\"/&gt;"
      "&lt;/zones&gt;&lt;stems&gt;&lt;stem orientation=\"vertical\" width=\"80\" name=\"v\"&gt;"
      "&lt;round ppm=\"20\" width=\"2\"/&gt;&lt;/stem&gt;&lt;stem width=\"70\" name=\"h\"/&gt;&lt;/stems&gt;"
      "&lt;/tthinting&gt;</data>";
  const std::string dictForm =
      "<key>com.marwick.v2.tth</key><dict><key>codeppm</key><integer>11</integer>"
      "<key>zones</key><dict><key>z</key><dict><key>position</key><integer>10</integer>"
      "<key>position</key><real>10.5</real><key>top</key><false/>"
      "<key>delta</key><dict><key>14</key><integer>2</integer></dict></dict></dict>"
      "<key>stems</key><dict><key>s</key><dict><key>width</key><integer>50</integer>"
      "<key>horizontal</key><false/><key>round</key><dict><key>30</key><integer>3</integer></dict></dict></dict>"
      "</dict>";
  {
    SCOPED_TRACE("both forms: the XML form only");
    UfoFolder ufo;
    // The two forms disagree on purpose, for instance on the code size, 9 against 11. The checks
    // below find the values of the XML form and only its two zones, so the forms are not merged.
    ufo.put("lib.plist", plist(xmlForm + dictForm));
    Loaded loaded(ufo.path);
    ASSERT_NE(loaded.font(), nullptr);
    const ku::Font::Hinting& h = loaded.font()->hinting;
    EXPECT_EQ(h.stemSnapLimit, 20);
    EXPECT_EQ(h.codePpm, 9);
    EXPECT_EQ(h.zonePpm, 30);
    ASSERT_EQ(h.ttZones.size(), 2u);
    EXPECT_EQ(h.ttZones[0].name, "cap");  // the top zone first
    EXPECT_EQ(h.ttZones[0].position, 700.5);
    // The bottom zone "base" moves to index 1, behind the top zone, though it comes first in the
    // file. Code must therefore not take a zone's place in the file for its index.
    EXPECT_EQ(h.ttZones[1].deltas.at(12), -1);
    ASSERT_EQ(h.ttVerticalStems.size(), 1u);
    // The map goes from a width in pixels to the size at which it starts: ppm 20 with width 2 is
    // stored as ppms[2] = 20. Zone deltas, by contrast, are keyed by the size.
    EXPECT_EQ(h.ttVerticalStems[0].ppms.at(2), 20);
    // The stem "h" gives no orientation and counts as horizontal. A zone without a location, such
    // as "cap", counts as a top zone in the same way.
    ASSERT_EQ(h.ttHorizontalStems.size(), 1u);
    EXPECT_EQ(h.ttHorizontalStems[0].width, 70);
  }
  {
    SCOPED_TRACE("dict form");
    UfoFolder ufo;
    ufo.put("lib.plist", plist(dictForm));
    Loaded loaded(ufo.path);
    ASSERT_NE(loaded.font(), nullptr);
    const ku::Font::Hinting& h = loaded.font()->hinting;
    EXPECT_EQ(h.codePpm, 11);
    ASSERT_EQ(h.ttZones.size(), 1u);
    // The dict gives the position twice, 10 as an integer and 10.5 as a real number, and 10.5 is
    // what remains.
    EXPECT_EQ(h.ttZones[0].position, 10.5);
    EXPECT_FALSE(h.ttZones[0].top);
    EXPECT_EQ(h.ttZones[0].deltas.at(14), 2);
    ASSERT_EQ(h.ttVerticalStems.size(), 1u);
    // In the dict form the key is the size and the value the width, so 30 with 3 is stored turned
    // round as ppms[3] = 30, the same layout as from the XML form.
    EXPECT_EQ(h.ttVerticalStems[0].ppms.at(3), 30);
  }
}

TEST(UfoHints, LibTextWithMarkupCharactersStaysWhole) {
  UfoFolder ufo;
  ufo.glyphs({{"a", points({{0, 0, "line"}, {10, 0, "line"}, {10, 10, "line"}}) +
                        "<lib><dict><key>note</key><string>R&amp;D &lt;draft&gt;</string>"
                        "<key>com.adobe.type.autohint</key><data>&lt;hintSetList&gt;&lt;hintset&gt;"
                        "&lt;hstem pos=\"1\" width=\"2\"/&gt;&lt;/hintset&gt;&lt;/hintSetList&gt;</data></dict></lib>"}});
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.font(), nullptr);
  EXPECT_EQ(loaded.glyph("a")->bodyLayer()->hints.size(), 1u);
}

// A lib.plist with the font's TrueType zones and stems in the XML form.
const std::string kTrueTypeSettings = plist(
    "<key>com.marwick.tthinting</key><data>&lt;tthinting&gt;&lt;zones&gt;"
    "&lt;zone location=\"bottom\" position=\"0\" width=\"-15\" name=\"base\"/&gt;"
    "&lt;zone position=\"700\" width=\"12\" name=\"cap\"/&gt;&lt;/zones&gt;&lt;stems&gt;"
    "&lt;stem orientation=\"vertical\" width=\"80\" name=\"v\"/&gt;&lt;stem width=\"20\" name=\"h\"/&gt;"
    "&lt;/stems&gt;&lt;/tthinting&gt;</data>");

// Two contours with named points: an outer box b0 (0 0) .. t0 (0 700) as
// nodes 0-3 and an inner box b1 .. t1 as nodes 4-7.
const std::string kNamedBoxes =
    "<outline><contour><point x=\"0\" y=\"0\" type=\"line\" name=\"b0\"/>"
    "<point x=\"100\" y=\"0\" type=\"line\" name=\"r0\"/><point x=\"100\" y=\"700\" type=\"line\"/>"
    "<point x=\"0\" y=\"700\" type=\"line\" name=\"t0\"/></contour>"
    "<contour><point x=\"20\" y=\"20\" type=\"line\" name=\"b1\"/>"
    "<point x=\"20\" y=\"680\" type=\"line\" name=\"t1\"/><point x=\"80\" y=\"680\" type=\"line\" name=\"m\"/>"
    "<point x=\"80\" y=\"20\" type=\"line\"/></contour></outline>";

// Tests write the commands as plain markup, and this function wraps and escapes them, because the
// program is stored in the data value as text and not as child elements.
std::string programLib(const std::string& commands) {
  return "<lib><dict><key>com.marwick.ttprogram</key><data>" + xml::escapeXmlText("<ttProgram>" + commands +
                                                                                  "</ttProgram>") +
         "</data></dict></lib>";
}

// An absent glyph, a glyph without TrueType data and an empty program all give an empty vector. A
// test that wants a program must make sure that its expected value is not empty.
std::vector<char> storedProgram(const ku::Glyph* glyph) {
  const ku::TrueTypeData* data = glyph ? glyph->findTrueTypeData() : nullptr;
  return data ? data->hintCommands : std::vector<char>();
}

TEST(UfoHints, GlyphProgramsBecomeTheCommandStreamOfTheSameCommandsBuiltDirectly) {
  UfoFolder ufo;
  // The commands refer to zones and stems by name, and these names come from the font's lib.
  // Without this file the zone and stem commands could not be resolved.
  ufo.put("lib.plist", kTrueTypeSettings);
  ufo.glyphs({{"o", kNamedBoxes + programLib("<ttc code=\"alignb\" point=\"b0\" zone=\"base\"/>"
                                             "<ttc code=\"alignt\" point=\"t0\" zone=\"cap\"/>"
                                             "<ttc code=\"singleh\" point1=\"b0\" point2=\"r0\" stem=\"v\" "
                                             "align=\"round\"/>"
                                             "<ttc code=\"doublev\" point1=\"b1\" point2=\"t1\" stem=\"h\"/>"
                                             "<ttc code=\"interpolatev\" point=\"m\" point1=\"b0\" point2=\"t0\"/>"
                                             "<ttc code=\"mdeltah\" point=\"m\" delta=\"2\" ppm1=\"10\" ppm2=\"12\"/>"
                                             "<ttc code=\"alignb\" point=\"nowhere\" zone=\"base\"/>"
                                             "<ttc code=\"bogus\" point=\"b0\"/>")},
              {"plain", kNamedBoxes},
              {"p", kNamedBoxes + programLib("<ttc code=\"alignh\" point=\"t1\" align=\"left\"/>")}});
  LogCapture log;
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.font(), nullptr);

  // The commands are built with indices in place of names. Points count through both contours: b0
  // is 0, r0 is 1, t0 is 3, b1 is 4, t1 is 5 and m is 6. "base" and "cap" are both 0, so a zone
  // index counts within its own kind, top or bottom. A missing alignment, as in the interpolation,
  // is -1.
  ku::ttInterpreter direct;
  direct.commands.push_back(std::make_unique<ku::ttCommandAlignBottom>(0, 0));
  direct.commands.push_back(std::make_unique<ku::ttCommandAlignTop>(3, 0));
  direct.commands.push_back(std::make_unique<ku::ttCommandSingleLinkH>(0, 1, 0, 0));
  direct.commands.push_back(std::make_unique<ku::ttCommandDoubleLinkV>(4, 5, 0));
  direct.commands.push_back(std::make_unique<ku::ttCommandInterpolateV>(6, 0, 3, -1));
  direct.commands.push_back(std::make_unique<ku::ttCommandMiddleDeltaH>(6, 2, 10, 12));
  std::vector<char> expected;
  direct.writeCommands(expected);
  // Without this check a writer that produced nothing and a loader that stored nothing would
  // compare equal.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(storedProgram(loaded.glyph("o")), expected);
  // The two commands that cannot be read are named, not lost silently.
  EXPECT_NE(log.text().find("o.glif: 2 TrueType hint command(s)"), std::string::npos) << log.text();

  // Each glyph's program starts empty.
  EXPECT_EQ(loaded.glyph("plain")->findTrueTypeData(), nullptr);
  // The glyph "p" is read after "o" and holds a single command, so anything left over from the
  // longer program would show up in the comparison.
  ku::ttInterpreter alone;
  alone.commands.push_back(std::make_unique<ku::ttCommandAlignH>(5, 1));
  // The vector still holds the first program here. The comparison relies on writeCommands()
  // replacing the contents instead of adding to them.
  alone.writeCommands(expected);
  EXPECT_EQ(storedProgram(loaded.glyph("p")), expected);
}

TEST(UfoHints, GlyphProgramsOfTwoReadsShareNoFontState) {
  // A program naming a zone reads in a UFO with that zone; a later read of
  // a UFO without it must not find the first UFO's zone.
  const std::string glyph = kNamedBoxes + programLib("<ttc code=\"alignb\" point=\"b0\" zone=\"base\"/>");
  UfoFolder withZones;
  withZones.put("lib.plist", kTrueTypeSettings);
  withZones.glyphs({{"o", glyph}});
  UfoFolder without;
  without.glyphs({{"o", glyph}});
  // The first result stays alive while the second folder is read, so both fonts exist side by
  // side, as they do when a program opens several files.
  Loaded first(withZones.path);
  ASSERT_NE(first.font(), nullptr);
  EXPECT_FALSE(storedProgram(first.glyph("o")).empty());
  // Started only now, so that the line about the one unread command can come from the second read
  // alone.
  LogCapture log;
  Loaded second(without.path);
  ASSERT_NE(second.font(), nullptr);
  // The zone "base" is unknown in this folder, so the only command is dropped and the program is
  // empty. A program here would mean that the zone was found in the font read before.
  EXPECT_TRUE(storedProgram(second.glyph("o")).empty());
  EXPECT_NE(log.text().find("1 TrueType hint command(s)"), std::string::npos) << log.text();
}

// --- the loader and hostile folders ------------------------------------------

TEST(UfoLoader, AFolderOrAPropertyListInItIsReadOnceAsKind13) {
  UfoFolder ufo;
  ufo.glyphs({{"a", ""}});
  ufo.put("fontinfo.plist", plist("<key>familyName</key><string>Once</string>"));
  io::Parser loader;
  // One loader is given the same UFO three ways: by a property list inside it, by its folder and
  // by the folder with a slash at the end. Each parse() succeeds, but the later two add no
  // package, so the paths must be brought to one form before they are compared.
  for (const std::string& path : {ufo.path + "/fontinfo.plist", ufo.path, ufo.path + "/"}) {
    loader.setFileName(path);
    EXPECT_TRUE(loader.parse(nullptr)) << path;
  }
  ASSERT_EQ(loader.packages().size(), 1u);
  EXPECT_EQ(loader.packages()[0].font->sourceKind, ku::Font::kSourceUfo);
  EXPECT_EQ(loader.packages()[0].style->sourceKind, ku::Font::kSourceUfo);
  EXPECT_EQ(loader.packages()[0].style->names.family, "Once");
  EXPECT_EQ(loader.packages()[0].style->names.byKeyword.at("ufo_creator"), "test");

  // A zipped UFO is one font.
  std::vector<std::pair<std::string, std::string>> entries;
  for (const char* name : {"metainfo.plist", "fontinfo.plist", "glyphs/contents.plist", "glyphs/a.glif"})
    entries.emplace_back(std::string("Zipped.ufo/") + name, testsupport::readFile(ufo.path + "/" + name));
  ASSERT_TRUE(iotest::writeZip(ufo.scratch / "ufo.zip", entries));
  // Declared before the loader that unpacks into it, so that it is destroyed after that loader.
  ScratchFolder temp;
  io::Parser zipLoader(ufo.scratch / "ufo.zip");
  zipLoader.setTemporaryFolder(temp.path() + "/");
  EXPECT_TRUE(zipLoader.parse(nullptr));
  // The archive holds four files that belong to one UFO. Counting the packages shows that they are
  // not taken as fonts of their own.
  EXPECT_EQ(zipLoader.packages().size(), 1u);
}

TEST(UfoLoader, HostileFilesAreRefusedOrSkippedWithALogLine) {
  std::string manyPoints = "<outline><contour>";
  // The "<=" is meant: the loop writes one point more than the limit, the smallest number that
  // must be refused.
  for (std::size_t i = 0; i <= ufo::kMaxPointsPerGlyph; ++i) manyPoints += "<point x=\"1\" y=\"2\"/>";
  manyPoints += "</contour></outline>";
  // Fully expanded the note would hold only 180 characters: 10 for a, 60 for b, three times. The
  // file is refused for declaring entities at all, not for the size they reach.
  const std::string bomb =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE glyph [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>\n"
      "<glyph name=\"bomb\"><note>&b;&b;&b;</note></glyph>\n";
  UfoFolder ufo;
  ufo.glyphs({{"good", points({{0, 0, "line"}, {1, 1, "line"}})}, {"many", manyPoints}});
  // These files are written past glyphs(), whose contents list is replaced below. "up" and "abs"
  // point outside the glyphs folder and "missing" names a file that does not exist.
  ufo.put("glyphs/bomb.glif", bomb);
  ufo.put("glyphs/broken.glif", "<glyph name=\"broken\"><outline>");
  ufo.put("glyphs/contents.plist",
          contents({{"good", "good.glif"}, {"up", "../fontinfo.plist"}, {"abs", "/etc/passwd"}, {"many", "many.glif"},
                    {"bomb", "bomb.glif"}, {"broken", "broken.glif"}, {"missing", "missing.glif"}}));
  LogCapture log;
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.font(), nullptr) << log.text();
  // One bad glyph file costs only its own glyph: the read goes on and keeps "good". Each of the
  // other six entries leaves a line in the log that names the glyph or the cause.
  ASSERT_EQ(loaded.font()->glyphs.size(), 1u);
  EXPECT_EQ(loaded.font()->glyphs.front()->name, "good");
  for (const char* words : {"\"up\" left out", "\"abs\" left out", "more than 250000 points", "entity declarations",
                            "not well-formed XML", "\"missing\" left out"})
    EXPECT_NE(log.text().find(words), std::string::npos) << words << "\n" << log.text();
}

TEST(UfoLoader, MalformedPropertyListsRefuseTheFont) {
  for (const char* file : {"metainfo.plist", "fontinfo.plist", "groups.plist", "kerning.plist", "lib.plist",
                           "glyphs/contents.plist"}) {
    SCOPED_TRACE(file);
    UfoFolder ufo;
    // The dict is never closed, so the text is not well-formed. For metainfo.plist this replaces
    // the good file from the constructor; the other files are new.
    ufo.put(file, "<plist><dict><key>a</key></plist>");
    LogCapture log;
    Loaded loaded(ufo.path);
    // A property list is treated more strictly than a glyph file: a single malformed one refuses
    // the whole font. The log has to name the file, since there is no font left to look at.
    EXPECT_FALSE(loaded.result);
    EXPECT_TRUE(loaded.loader.packages().empty());
    EXPECT_NE(log.text().find(file), std::string::npos) << log.text();
  }
}

TEST(UfoLoader, StyleBitsNamesAndFeatureParametersReachEverySfntOutput) {
  // No familyName; WWS (bit 8) listed, USE_TYPO_METRICS (bit 7) not.
  UfoFolder ufo;
  ufo.put("fontinfo.plist", plist("<key>styleName</key><string>Bold</string>"
                                  "<key>styleMapStyleName</key><string>bold</string>"
                                  "<key>openTypeOS2Selection</key><array><integer>8</integer></array>"));
  ufo.glyphs({{"A", "<advance width=\"500\"/><unicode hex=\"0041\"/>" +
                        points({{0, 0, "line"}, {400, 0, "line"}, {200, 600, "line"}})}});
  // Feature parameters and the names they refer to.
  ufo.put("features.fea", "feature size { parameters 10.0 3 80 139; sizemenuname \"Small\"; } size;\n"
                          "feature ss01 { featureNames { name \"Alternate A\"; }; sub A by A; } ss01;\n");
  for (const char* name : {"out.otf", "out.ttf"}) {
    SCOPED_TRACE(name);
    const std::string out = ufo.scratch / name;
    // The error output is joined to the normal output, so that a failed conversion shows its
    // messages in the assertion.
    const auto [status, text] = run(std::string(KESTREL_DEV_PATH) + " convert " + ufo.path + " " + out + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    const auto [pyStatus, pyText] =
        run("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
            "n = f['name']; print(n.getDebugName(1), n.getDebugName(2), n.getDebugName(6), "
            "hex(f['OS/2'].fsSelection)); "
            "p = [r.Feature.FeatureParams for t in ('GPOS', 'GSUB') for r in f[t].table.FeatureList.FeatureRecord]; "
            "print(p[0].DesignSize, p[0].SubfamilyID, p[0].RangeStart, p[0].RangeEnd, "
            "n.getDebugName(p[0].SubfamilyNameID), '/', n.getDebugName(p[1].UINameID))\" " + out + " 2>&1");
    ASSERT_EQ(pyStatus, 0) << pyText;
    // Bold and WWS, nothing else; the size and the set's name.
    EXPECT_EQ(pyText, "Test Bold Test-Bold 0x120\n10.0 3 8.0 13.9 Small / Alternate A\n");
  }
}

TEST(UfoLoader, AGlyphFileNamedAgainIsReadOnce) {
  UfoFolder ufo;
  // Written one by one and not through glyphs(), because the contents list below names these two
  // files thousands of times.
  ufo.put("glyphs/a.glif", glif("a", "<advance width=\"300\"/>"));
  ufo.put("glyphs/b.glif", glif("b", "<advance width=\"400\"/>"));
  // Spelled again, in another case and through a dot segment: the same file.
  std::vector<std::pair<std::string, std::string>> files = {{"a", "a.glif"}, {"b", "b.glif"}};
  for (int i = 0; i < 3000; ++i)
    files.emplace_back("x" + std::to_string(i), i % 3 == 0 ? "a.glif" : i % 3 == 1 ? "A.GLIF" : "./a.glif");
  ufo.put("glyphs/contents.plist", contents(files));
  LogCapture log;
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.font(), nullptr) << log.text();
  std::vector<std::string> names;
  for (const ku::Glyph* g : loaded.font()->glyphs) names.push_back(g->name);
  // The first entry for a file keeps it, and the names x0 to x2999 give no glyphs. The log reports
  // them in one line with the count and the first name, so a long list cannot flood it.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(log.text().find("contents.plist: 3000 glyph(s) name a file another glyph already names; left out "
                            "(the first: \"x0\")"),
            std::string::npos)
      << log.text();
}

// File names are paths, not URL references: a UFO under a folder whose
// name holds '#', '%' and ':' is read, and so are glyph files whose names
// hold them (ufoLib keeps '#' and '%'; fontTools names a duplicate
// "periodcentered#1").
TEST(UfoLoader, FileNamesArePathsNotUrlReferences) {
  // Read as a URL, this path would break in three ways: "#" would start a fragment, "%41" would
  // turn into "A", and the colon would end a scheme.
  UfoFolder ufo("x#1%41:b/Test.ufo");
  ufo.put("glyphs/periodcentered#1.glif", glif("periodcentered#1", "<advance width=\"300\"/>"));
  // If the escape were decoded, the loader would look for "perAcent.glif", which does not exist,
  // and the glyph would be missing from the list below.
  ufo.put("glyphs/per%41cent.glif", glif("percent", "<advance width=\"400\"/>"));
  ufo.put("glyphs/a.glif", glif("a", "<advance width=\"500\"/>"));
  ufo.put("glyphs/contents.plist",
          contents({{"periodcentered#1", "periodcentered#1.glif"}, {"percent", "per%41cent.glif"}, {"a", "a.glif"}}));
  LogCapture log;
  Loaded loaded(ufo.path);
  ASSERT_NE(loaded.font(), nullptr) << log.text();
  std::vector<std::pair<std::string, int>> glyphs;
  for (const ku::Glyph* g : loaded.font()->glyphs) glyphs.emplace_back(g->name, static_cast<int>(g->advance.x));
  EXPECT_EQ(glyphs, (std::vector<std::pair<std::string, int>>{{"periodcentered#1", 300}, {"percent", 400}, {"a", 500}}))
      << log.text();
  EXPECT_EQ(log.text().find("not read"), std::string::npos) << log.text();
}

// Composites ten wide and four deep over a 100-point glyph: 10 000 copies
// of it in the top glyph. Every road leaves the glyphs past the point
// budget out, names them, and writes the rest, which validators take.
TEST(UfoLoader, ComponentFanOutIsLeftOutNotMultiplied) {
  UfoFolder ufo;
  std::vector<std::tuple<double, double, const char*>> ring;
  // The angle is negative, so the ring runs clockwise. The coordinates are rounded to whole units,
  // which keeps their text short and exact.
  for (int i = 0; i < 100; ++i)
    ring.emplace_back(std::round(300 * std::cos(-6.283 * i / 100)), std::round(300 * std::sin(-6.283 * i / 100)), "line");
  // "bulk" holds 24 000 points one unit apart (a byte each), drawn by
  // "held" as one outline (it has a contour of its own): the font holds
  // enough bytes for its trees to meet the bounds of their own walks.
  std::vector<std::tuple<double, double, const char*>> stairs;
  // Integer division makes the steps: 0 0, then 1 0, 1 1, 2 1 and so on up to 12000 11999.
  // Neighbouring points differ by one unit in just one direction.
  for (int i = 0; i < 24000; ++i) stairs.emplace_back((i + 1) / 2, i / 2, "line");
  const std::string square = points({{0, 0, "line"}, {0, 10, "line"}, {10, 10, "line"}, {10, 0, "line"}});
  std::vector<std::pair<std::string, std::string>> glyphs = {
      {"bulk", "<advance width=\"500\"/>" + points(stairs)},
      {"held", "<advance width=\"500\"/>" + square.substr(0, square.size() - 10) +
                   "<component base=\"bulk\"/></outline>"},
      {"l0", "<advance width=\"500\"/>" + points(ring)}};
  // Each level draws the one below ten times, moved by 0 to 9 units. The points grow tenfold per
  // level: about 1000 in l1, 10 000 in l2 and 100 000 in l3, which is the first to pass 65536.
  for (int level = 1; level <= 4; ++level) {
    std::string body = "<advance width=\"500\"/><outline>";
    for (int i = 0; i < 10; ++i)
      body += "<component base=\"l" + std::to_string(level - 1) + "\" xOffset=\"" + std::to_string(i) + "\"/>";
    glyphs.emplace_back("l" + std::to_string(level), body + "</outline>");
  }
  ufo.glyphs(glyphs);
  // The charstring roads decompose glyph by glyph: l3 (101 000 points) is
  // left out, and l4 then draws nothing. TrueType cannot keep l3 as
  // records (more points than a composite may count) and leaves both out.
  struct Road {
    const char* extension;
    std::vector<const char*> leftOut;
  } roads[] = {
      {"otf", {"l3"}},
      {"pfb", {"l3"}},
      {"ttf", {"l3", "l4"}},
  };
  for (const auto& [extension, leftOut] : roads) {
    SCOPED_TRACE(extension);
    const std::string out = ufo.scratch / (std::string("fan.") + extension);
    const auto [status, text] = run(std::string(KESTREL_DEV_PATH) + " convert " + ufo.path + " " + out + " 2>&1");
    // Glyphs over the limit do not fail the conversion. The font is still written, and the
    // messages are the only sign of what was left out.
    EXPECT_EQ(status, 0) << text;
    // l2 (10 000 points) is drawn.
    EXPECT_EQ(text.find("\"l2\""), std::string::npos) << text;
    for (const char* name : leftOut) {
      EXPECT_NE(text.find(std::string("Glyph \"") + name +
                          "\": its components make an outline of more than 65536 points"),
                std::string::npos)
          << text;
    }
    // The checker reads sfnt fonts, so the Type 1 file is not passed to it.
    if (std::string(extension) != "pfb") {
      const auto [otsStatus, otsText] = run("ots-sanitize " + out + " 2>&1");
      EXPECT_EQ(otsStatus, 0) << otsText;
    }
  }
}

TEST(UfoLoader, ComponentCyclesLoadAndConvert) {
  UfoFolder ufo;
  // A and B each consist of the other, so following the components never ends unless the cycle is
  // noticed. C has a real outline and leaves the font something to draw.
  ufo.glyphs({{"A", "<advance width=\"500\"/><outline><component base=\"B\"/></outline>"},
              {"B", "<advance width=\"500\"/><outline><component base=\"A\"/></outline>"},
              {"C", "<advance width=\"500\"/>" + points({{0, 0, "line"}, {100, 0, "line"}, {100, 100, "line"}})}});
  const std::string out = ufo.scratch / "cycle.otf";
  const auto [status, text] = run(std::string(KESTREL_DEV_PATH) + " convert " + ufo.path + " " +
                                                      out + " 2>&1");
  EXPECT_EQ(status, 0) << text;
  const auto [otsStatus, otsText] = run("ots-sanitize " + out + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
}

TEST(UfoLoader, ComponentsOfMissingGlyphsAreLeftOutWithALineNamingTheGlyph) {
  UfoFolder ufo;
  const std::string square = points({{0, 0, "line"}, {100, 0, "line"}, {100, 100, "line"}});
  ufo.glyphs({{"A", "<advance width=\"500\"/><unicode hex=\"0041\"/>" + square},
              {"B", "<advance width=\"500\"/><unicode hex=\"0042\"/><outline><component base=\"nosuchglyph\"/>"
                    "</outline>"},
              {"C", "<advance width=\"500\"/><unicode hex=\"0043\"/><outline><component base=\"A\"/>"
                    "<component base=\"gone\" xOffset=\"10\"/><component base=\"gone\"/></outline>"}});
  {
    LogCapture log;
    const Loaded loaded(ufo.path);
    ASSERT_NE(loaded.font(), nullptr) << log.text();
    // B loses its only component and stays in the font as an empty glyph, with its code point and
    // advance. C loses two of three and keeps the one of A.
    EXPECT_TRUE(loaded.glyph("B")->components.empty());
    ASSERT_EQ(loaded.glyph("C")->components.size(), 1u);
    EXPECT_EQ(loaded.glyph("C")->components.front().baseName, "A");
    const std::string text = log.text();
    EXPECT_NE(text.find("glyph \"B\" has components of glyphs the font does not have (\"nosuchglyph\")"),
              std::string::npos)
        << text;
    // The name "gone" stands once in the brackets although two components use it.
    EXPECT_NE(text.find("glyph \"C\" has components of glyphs the font does not have (\"gone\")"), std::string::npos)
        << text;
  }
  // Both outline writers get the same glyphs: each writes the font, and
  // glyph B is empty in both while C draws A.
  for (const char* ext : {".ttf", ".otf"}) {
    SCOPED_TRACE(ext);
    const std::string out = ufo.scratch / (std::string("missing") + ext);
    const auto [status, text] = run(std::string(KESTREL_DEV_PATH) + " convert " + ufo.path + " " + out + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    const auto [otsStatus, otsText] = run("ots-sanitize " + out + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    const auto [pyStatus, pyText] = run(
        "/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
        "from fontTools.pens.boundsPen import BoundsPen\nf = TTFont(sys.argv[1]); gs = f.getGlyphSet()\n"
        "for n in 'ABC':\n  p = BoundsPen(gs); gs[f.getBestCmap()[ord(n)]].draw(p); print(n, p.bounds)\" " +
        out + " 2>&1");
    EXPECT_EQ(pyStatus, 0) << pyText;
    // The bounds are in the order A, B, C. "None" means that the pen met no outline, so B is
    // empty, and C has exactly the box of A.
    EXPECT_EQ(pyText, "A (0, 0, 100, 100)\nB None\nC (0, 0, 100, 100)\n");
  }
}

// A glyph with an open contour draws the same closed shape on every road
// (a renderer fills an open contour of an SVG font as if closed), and one
// line at reading names the glyphs whose contours were closed.
TEST(UfoLoader, OpenContoursAreClosedOnEveryRoadWithALineNamingTheGlyphs) {
  UfoFolder ufo;
  // The contour starts with a "move" point, which marks it as open in a glyph file. B draws the
  // same three points with a "line" start and is the closed glyph to compare with.
  const std::string triangle = "<outline><contour><point x=\"0\" y=\"0\" type=\"move\"/>"
                               "<point x=\"100\" y=\"0\" type=\"line\"/><point x=\"50\" y=\"100\" type=\"line\"/>"
                               "</contour></outline>";
  ufo.glyphs({{"A", "<advance width=\"500\"/><unicode hex=\"0041\"/>" + triangle},
              {"B", "<advance width=\"500\"/><unicode hex=\"0042\"/>" +
                        points({{0, 0, "line"}, {100, 0, "line"}, {50, 100, "line"}})},
              {"C", "<advance width=\"500\"/><unicode hex=\"0043\"/>" + triangle}});
  {
    LogCapture log;
    const Loaded loaded(ufo.path);
    ASSERT_NE(loaded.font(), nullptr) << log.text();
    EXPECT_EQ(outline(loaded.glyph("A")), "M 0 0 L 100 0 L 50 100");
    // The whole line is checked, with the slash that the loader puts after the folder. It counts
    // the glyphs and names A and C; B was closed already and is not among them.
    EXPECT_NE(log.text().find("Warning: " + ufo.path + "/: 2 glyph(s) with an open contour have it closed by a "
                              "straight line: \"A\", \"C\"\n"),
              std::string::npos)
        << log.text();
  }
  // Every road draws A as it draws the closed B: a filled triangle.
  for (const char* ext : {".ttf", ".otf", ".woff", ".pfb", ".svg"}) {
    SCOPED_TRACE(ext);
    std::string out = ufo.scratch / (std::string("open") + ext);
    const auto [status, text] = run(std::string(KESTREL_DEV_PATH) + " convert " + ufo.path + " " + out + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    if (std::string(ext) == ".svg") {
      // The glyph elements' path data, A's and C's alike closed.
      const auto [grepStatus, grepText] = run("grep -o 'unicode=\"[ABC]\".* d=\"[^\"]*\"' " + out + " 2>&1");
      // All three paths are the same text. The line back to 0 0 is written out before the Z, for
      // the contours that were open as well as for the closed one.
      EXPECT_EQ(grepText, "unicode=\"A\" horiz-adv-x=\"500\" d=\"M0 0 L100 0 L50 100 L0 0 Z \"\n"
                          "unicode=\"B\" horiz-adv-x=\"500\" d=\"M0 0 L100 0 L50 100 L0 0 Z \"\n"
                          "unicode=\"C\" horiz-adv-x=\"500\" d=\"M0 0 L100 0 L50 100 L0 0 Z \"\n");
      // The Python check below does not apply to the SVG font, whose path text has just been
      // compared in full.
      continue;
    }
    // FreeType's view of each glyph's outline: its box and its area.
    const auto [pyStatus, pyText] = run(
        "/usr/bin/python3 -c \"import sys, freetype\nf = freetype.Face(sys.argv[1])\n"
        "for c in 'ABC':\n  f.load_char(c, freetype.FT_LOAD_NO_SCALE)\n  o = f.glyph.outline\n"
        "  b = o.get_bbox(); print(c, o.n_contours, b.xMin, b.yMin, b.xMax, b.yMax)\" " + out + " 2>&1");
    EXPECT_EQ(pyStatus, 0) << pyText;
    // The glyphs are loaded unscaled, so the boxes are in font units. One contour each, with the
    // box of the triangle, shows that the closing line added no contour of its own.
    EXPECT_EQ(pyText, "A 1 0 0 100 100\nB 1 0 0 100 100\nC 1 0 0 100 100\n");
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
