// SVG font reader: fonts, glyphs, metrics and kerning of small documents,
// the refusals (no font, bad units, entities, deep nesting, number floods),
// the loader's faces, and a round trip of the SVG writer's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "layout/fontfeatures.h"
#include "layout/glyphnamesengine.h"
#include "model/features.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/nametable.h"
#include "model/options.h"
#include "model/package.h"
#include "model/style.h"
#include "opentype/import/parser.h"
#include "opentype/sfnt_fixture.h"
#include "testsupport.h"
#include "svg/svglimits.h"
#include "web/svgfontreader.h"

namespace { namespace KESTREL_UNITY_ID {

using sfnt_fixture::run;
using sfnt_fixture::TempFile;
using testsupport::LogCapture;

namespace {

const std::string kDev = KESTREL_DEV_PATH;

struct Read {
  bool ok = false;
  std::list<ku::Package> fonts;
  std::string log;
};

Read read(const std::string& doc) {
  Read r;
  LogCapture log;
  std::istringstream in(doc);
  svg::Parser parser;
  r.ok = parser.parse(in, r.fonts, "test.svg");
  r.log = log.text();
  return r;
}

// In name order: the pairs come in the order of the process-wide glyph ids,
// which depends on the fonts read before.
std::string pairsText(const ku::Font& font) {
  std::list<ku::Pair> pairs;
  ku::getPairs(font.features, pairs);
  std::vector<std::string> texts;
  for (const ku::Pair& p : pairs) texts.push_back(p.left + "/" + p.right + "=" + std::to_string(static_cast<int>(p.value)));
  std::sort(texts.begin(), texts.end());
  std::string s;
  for (const std::string& text : texts) s += text + " ";
  return s;
}

// A font as the OpenType import reads it.
struct Imported {
  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);
  ku::Ref<ku::Style> style = ku::Ref<ku::Style>::adopt(new ku::Style);
  bool ok = false;
  explicit Imported(const std::string& path) {
    ku::Package package(style.get(), font.get());
    std::ifstream in(path, std::ios::binary);
    ot::Parser parser(package, &in, 0, 0);
    LogCapture quiet;
    ok = parser.parse(ku::Options::OTImport());
  }
};

const ku::Glyph* glyph(const ku::Font& font, std::size_t i) {
  auto it = font.glyphs.begin();
  std::advance(it, i);
  return *it;
}

TEST(SvgFontReader, GlyphsAdvancesAndNames) {
  const Read r = read(R"(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg"><defs>
<font id="First" horiz-adv-x="500" vert-origin-y="800">
  <font-face font-family="Test Sans" units-per-em="2048" font-weight="bold" font-style="italic"/>
  <missing-glyph d="M0 0 L100 0 L100 100 Z"/>
  <glyph unicode="A" d="M0 0 L10 0 L10 10"/>
  <glyph unicode="&#x301;" horiz-adv-x="0"/>
  <glyph unicode="fi" glyph-name="f_i" horiz-adv-x="600"/>
  <glyph unicode="B" glyph-name="dup"/>
  <glyph unicode="C" glyph-name="dup"/>
  <glyph unicode="&amp;" d="M0 0 L1e308 0 L5 5 Z"/>
</font>
<font id="Second">
  <glyph unicode="A" d="M0 0 L10 0 L10 10 Z"/>
</font>
</defs></svg>)");
  ASSERT_TRUE(r.ok) << r.log;
  ASSERT_EQ(r.fonts.size(), 2u);
  const ku::Font& f = *r.fonts.front().font;
  const ku::Style& s = *r.fonts.front().style;
  ASSERT_EQ(f.glyphs.size(), 7u);
  EXPECT_EQ(glyph(f, 0)->name, ".notdef");
  EXPECT_EQ(glyph(f, 0)->advance.x, 500);
  // Named as the loader names glyphs; the open subpath is closed.
  const ku::Glyph* a = glyph(f, 1);
  EXPECT_EQ(a->name, ku::unicodeGlyphName(0x41));
  const ku::KumoData* data = a->findKumoData();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->findLayer("Body")->shapes.size(), 1u);
  ASSERT_EQ(data->findLayer("Body")->shapes.front().contours.size(), 1u);
  EXPECT_FALSE(data->findLayer("Body")->shapes.front().contours.front().open);
  // An explicit zero advance stays zero.
  EXPECT_EQ(glyph(f, 2)->advance.x, 0);
  EXPECT_EQ(glyph(f, 2)->unicodes, std::vector<std::uint32_t>{0x301});
  // A ligature's text is kept, not taken as a code point.
  EXPECT_TRUE(glyph(f, 3)->unicodes.empty());
  EXPECT_EQ(glyph(f, 3)->values.at("unicode"), "fi");
  EXPECT_EQ(glyph(f, 3)->advance.x, 600);
  EXPECT_EQ(glyph(f, 4)->name, "dup");
  EXPECT_EQ(glyph(f, 5)->name, "dup.1");
  EXPECT_NE(r.log.find("used twice"), std::string::npos);
  // Out-of-range coordinates drop that outline only.
  EXPECT_EQ(glyph(f, 6)->findKumoData(), nullptr);
  EXPECT_NE(r.log.find("out of range"), std::string::npos);
  EXPECT_EQ(s.names.family, "Test Sans");
  EXPECT_EQ(s.metrics.unitsPerEm, 2048);
  // The style bits follow the weight and the slope.
  EXPECT_TRUE(s.flags.bold);
  EXPECT_TRUE(s.flags.italic);
  // Metrics and defaults do not leak into the next font.
  const ku::Font& g = *r.fonts.back().font;
  const ku::Style& t = *r.fonts.back().style;
  EXPECT_EQ(t.metrics.unitsPerEm, 1000);
  EXPECT_EQ(glyph(g, 0)->advance.x, 0);
  EXPECT_EQ(g.sourceFace, 0);
}

TEST(SvgFontReader, GlyphPictures) {
  // Picture content becomes the "Body" layer; the glyph's own outline is
  // kept as "Black". What the glyph element sets reaches its content, ids
  // of earlier glyphs stay usable, escaped text stays text.
  const Read r = read(R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><font>
  <glyph unicode="A" d="M0 0 L10 0 L10 10 Z" fill="#00f"><rect id="box" width="5" height="5"/>
    <circle r="2" fill="red" stroke="rgb(0,128,0)"/></glyph>
  <glyph unicode="B"><use xlink:href="#box" x="3"/><text>&amp;&lt;</text></glyph>
  <glyph unicode="C" id="bare" d="M0 0 L1 0 L1 1 Z"/><glyph unicode="D"><use xlink:href="#bare"/></glyph>
</font></svg>)svg");
  ASSERT_TRUE(r.ok) << r.log;
  const ku::Font& f = *r.fonts.front().font;
  const ku::KumoData* a = glyph(f, 0)->findKumoData();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->findLayer("Black"), nullptr);
  EXPECT_TRUE(a->findLayer("Black")->thirdFlag);
  EXPECT_EQ(a->findLayer("Black")->nodesCount(), 3u);
  const ku::Layer* body = a->findLayer("Body");
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->shapes.size(), 2u);
  EXPECT_EQ(body->shapes[0].body.color, ku::Color(0, 0, 1, 1));
  EXPECT_EQ(body->shapes[1].body.color, ku::Color(1, 0, 0, 1));
  const ku::Layer* b = glyph(f, 1)->findKumoData()->findLayer("Body");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->shapes.size(), 1u);
  EXPECT_EQ(b->shapes[0].matrix, ku::Matrix(1, 0, 0, 1, 3, 0));
  EXPECT_NE(r.log.find("text elements"), std::string::npos) << r.log;
  // A glyph without content still names itself: using it draws nothing
  // and refers to nothing unknown.
  EXPECT_EQ(r.log.find("unknown ids"), std::string::npos) << r.log;
  EXPECT_EQ(glyph(f, 3)->findKumoData(), nullptr);
}

TEST(SvgFontReader, PlainOutlinesWaitPackedUntilUsed) {
  // An outline of the glyph's own "d" alone is kept packed once the glyph
  // ends, halves included, and comes back as read; a glyph with picture
  // content keeps its layers as they are.
  const Read r = read(R"svg(<svg xmlns="http://www.w3.org/2000/svg"><font horiz-adv-x="500">
  <glyph unicode="A" d="M0 0H10.5C12 3 14.25 7 10.5 10zM-0.5 2l1 0 0 1"/>
  <glyph unicode="B" d="M0 0H1V1Z"><rect width="5" height="5" fill="red"/></glyph>
  <glyph unicode="C"><rect width="5" height="5"/></glyph>
  <glyph unicode="D" d="M0.333333333 0L1 0 0 1Z"/>
</font></svg>)svg");
  ASSERT_TRUE(r.ok) << r.log;
  const ku::Font& f = *r.fonts.front().font;
  const ku::Glyph* a = glyph(f, 0);
  EXPECT_TRUE(a->nativeOutlinePacked());
  int closed = 0;
  EXPECT_EQ(a->findKumoData()->bodyCounts(closed), 8u);
  EXPECT_EQ(closed, 2);
  const ku::Layer* body = a->findKumoData()->findLayer("Body");
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->shapes.size(), 1u);
  const std::vector<ku::Contour>& contours = body->shapes.front().contours;
  ASSERT_EQ(contours.size(), 2u);
  const std::vector<std::pair<double, double>> expected[] = {
      {{0, 0}, {10.5, 0}, {12, 3}, {14.25, 7}, {10.5, 10}}, {{-0.5, 2}, {0.5, 2}, {0.5, 3}}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(contours[i].open);
    ASSERT_EQ(contours[i].nodes.size(), expected[i].size());
    for (std::size_t k = 0; k < expected[i].size(); ++k) {
      EXPECT_EQ(contours[i].nodes[k].point.x, expected[i][k].first);
      EXPECT_EQ(contours[i].nodes[k].point.y, expected[i][k].second);
    }
  }
  EXPECT_EQ(contours[0].nodes[2].kind, ku::Node::Cubic);
  // Picture content, and an outline of long decimals, which would pack
  // to raw doubles, stay as they are.
  for (std::size_t i : {1, 2, 3}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(glyph(f, i)->nativeOutlinePacked());
    ASSERT_NE(glyph(f, i)->findKumoData(), nullptr);
    EXPECT_NE(glyph(f, i)->findKumoData()->findLayer("Body"), nullptr);
  }
  EXPECT_EQ(glyph(f, 3)->findKumoData()->findLayer("Body")->shapes.front().contours.front().nodes[0].point.x,
            0.333333333);
}

TEST(SvgFontReader, Kerning) {
  struct Case {
    const char* hkern;
    const char* pairs;
    const char* log = nullptr;  // a line the log holds
  } cases[] = {
      {R"(<hkern u1="U+41-43" u2="V" k="80"/>)", "A/V=-80 B/V=-80 C/V=-80 "},
      {R"(<hkern u1="U+4?" g2="V" k="-10"/>)", "A/V=10 B/V=10 C/V=10 "},
      {R"(<hkern g1="A, B" u2="V,Z" k="5"/><hkern g1="A" g2="V" k="99"/>)", "A/V=-5 B/V=-5 "},
      // Texts with references and blanks; an empty list names nothing.
      {R"(<hkern u1="&#x41;" g2=" V ,&#x9;B&#xA;" k="3"/><hkern g1="" u1="" g2="C" k="7"/>)", "A/B=-3 A/V=-3 "},
      // Every code point on both sides: only the font's own are visited.
      {R"(<hkern u1="U+0-10FFFF" u2="U+0-10FFFF" k="1"/>)",
       "A/A=-1 A/B=-1 A/C=-1 A/V=-1 B/A=-1 B/B=-1 B/C=-1 B/V=-1 C/A=-1 C/B=-1 C/C=-1 C/V=-1 V/A=-1 V/B=-1 V/C=-1 "
       "V/V=-1 "},
      // Values no em can use are left out, with a line.
      {R"(<hkern g1="A" g2="V" k="1e300"/><hkern g1="B" g2="V" k="-1e19"/><hkern g1="C" g2="V" k="2"/>)", "C/V=-2 ",
       "Warning: 2 kerning elements of test.svg have values out of range and were left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hkern);
    const Read r = read(std::string(R"(<svg><font><glyph unicode="A" glyph-name="A"/><glyph unicode="B" glyph-name="B"/>)"
                                    R"(<glyph unicode="C" glyph-name="C"/><glyph unicode="V" glyph-name="V"/>)") +
                        c.hkern + "</font></svg>");
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_EQ(pairsText(*r.fonts.front().font), c.pairs);
    if (c.log) {
      EXPECT_NE(r.log.find(c.log), std::string::npos) << r.log;
    }
  }
  // Each font of a file gets its own pairs, the one without kerning none.
  const Read r = read(R"(<svg><font><glyph unicode="A" glyph-name="A"/><glyph unicode="V" glyph-name="V"/>)"
                      R"(<hkern g1="A" g2="V" k="10"/></font><font><glyph unicode="A" glyph-name="A"/></font>)"
                      R"(<font><glyph unicode="V" glyph-name="V"/><glyph unicode="A" glyph-name="A"/>)"
                      R"(<hkern u1="V" u2="A" k="20"/></font></svg>)");
  ASSERT_TRUE(r.ok) << r.log;
  ASSERT_EQ(r.fonts.size(), 3u);
  auto font = r.fonts.begin();
  EXPECT_EQ(pairsText(*font->font), "A/V=-10 ");
  EXPECT_EQ(pairsText(*(++font)->font), "");
  EXPECT_EQ(pairsText(*(++font)->font), "V/A=-20 ");
}

// What FontForge writes: TrueType's one-point contours as "M x y z", the
// pairs of the space and the comma as single characters, a ligature of
// one character under its sequence and its "uniXXXX" name.
TEST(SvgFontReader, FontForgeWritings) {
  const Read r = read(R"(<svg><font><font-face font-style="normal" font-weight="400"/>
<glyph unicode=" " glyph-name="space"/><glyph unicode="," glyph-name="comma"/>
<glyph unicode="f" glyph-name="f"/><glyph unicode="l" glyph-name="l"/>
<glyph unicode="&#xfb02;" glyph-name="fl.alt"/>
<glyph unicode="fl" glyph-name="uniFB02"/><glyph unicode="fi" glyph-name="uniFB01"/><glyph unicode="ff" glyph-name="f_f"/>
<glyph unicode="A" glyph-name="Aacute" d="M83 0zM0 0 L10 0 L10 10 ZM7 7 M5 5z"/>
<hkern u1=" " u2="," k="4"/><hkern u1="," u2="&#x20;" k="6"/><hkern u1="A" u2=", " k="8"/>
</font></svg>)");
  ASSERT_TRUE(r.ok) << r.log;
  ku::Font& f = *r.fonts.front().font;
  const ku::Style& s = *r.fonts.front().style;
  EXPECT_FALSE(s.flags.bold);
  EXPECT_FALSE(s.flags.italic);
  // Closed lone moves stay one-point contours; an open one is dropped.
  const ku::KumoData* data = f.findGlyph("Aacute")->findKumoData();
  ASSERT_NE(data, nullptr);
  const auto& contours = data->findLayer("Body")->shapes.front().contours;
  ASSERT_EQ(contours.size(), 3u);
  EXPECT_EQ(contours[0].nodes.size(), 1u);
  EXPECT_EQ(contours[0].nodes[0].point, ku::Point(83, 0));
  EXPECT_FALSE(contours[0].open);
  EXPECT_EQ(contours[1].nodes.size(), 3u);
  EXPECT_EQ(contours[2].nodes.size(), 1u);
  EXPECT_EQ(contours[2].nodes[0].point, ku::Point(5, 5));
  // A list ", " is split: it names no character.
  EXPECT_EQ(pairsText(f), "comma/space=-6 space/comma=-4 ");
  // U+FB02 stays with the glyph that maps it; U+FB01 goes to the glyph
  // named for it; "f_f" names no single character.
  EXPECT_EQ(f.findGlyph("fl.alt")->unicodes, std::vector<std::uint32_t>{0xFB02});
  EXPECT_TRUE(f.findGlyph("uniFB02")->unicodes.empty());
  EXPECT_EQ(f.findGlyph("uniFB01")->unicodes, std::vector<std::uint32_t>{0xFB01});
  EXPECT_TRUE(f.findGlyph("f_f")->unicodes.empty());
}

// FontForge writes a glyph of two code points as two glyph elements of one
// name (the space and the no-break space): kerning that names it reaches
// both, in a glyph pair and in a list alike.
TEST(SvgFontReader, KerningNamesEveryGlyphElementOfTheName) {
  const Read r = read(R"(<svg><font><glyph unicode=" " glyph-name="space"/><glyph unicode="&#xa0;" glyph-name="space"/>
<glyph unicode="A" glyph-name="A"/><glyph unicode="T" glyph-name="T"/>
<hkern g1="A" g2="space" k="60"/><hkern g1="space" g2="A,T" k="40"/>
</font></svg>)");
  ASSERT_TRUE(r.ok) << r.log;
  EXPECT_EQ(pairsText(*r.fonts.front().font), "A/space.1=-60 A/space=-60 space.1/A=-40 space.1/T=-40 space/A=-40 "
                                               "space/T=-40 ");
}

// Kerning lists multiply: every code point against every code point. An
// element stays one class pair whatever its lists multiply to; what the
// classes hold (a glyph per code point its ranges reach) is tied to the
// file's size and to what it costs.
TEST(SvgFontReader, KerningListsStayClassPairsWithinTheFilesSize) {
  struct Case {
    int glyphs;
    int elements;
    std::size_t kept;  // elements read; all of them: no log line
  } cases[] = {{150, 1, 1}, {600, 1, 1}, {600, 2000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elements);
    std::string doc = "<svg><font>";
    for (int i = 0; i < c.glyphs; ++i) {
      const std::string code = std::to_string(0x4E00 + i);
      doc += "<glyph unicode=\"&#" + code + ";\" glyph-name=\"g" + code + "\"/>";
    }
    for (int i = 0; i < c.elements; ++i)
      doc += "<hkern u1=\"U+0-10FFFF\" u2=\"U+0-10FFFF\" k=\"" + std::to_string(i + 1) + "\"/>";
    doc += "</font></svg>";
    const Read r = read(doc);
    ASSERT_TRUE(r.ok) << r.log;
    const ku::KerningMap& kerning = r.fonts.front().font->features.kerning();
    EXPECT_TRUE(kerning.glyphPairs().empty());
    ASSERT_EQ(kerning.classTables().size(), 1u);
    EXPECT_EQ(kerning.classTables()[0]->cells().size(), 1u);
    // The first element's value counts.
    EXPECT_EQ(kerning.find(ot_layout::GlyphNamesEngine::getGlyphId("g19968"),
                           ot_layout::GlyphNamesEngine::getGlyphId("g19969")),
              -1.0);
    std::list<ku::Pair> pairs;
    ku::getPairs(r.fonts.front().font->features, pairs);
    EXPECT_EQ(pairs.size(), std::size_t(c.glyphs) * c.glyphs);
    if (c.kept) {
      EXPECT_EQ(r.log, "");
    } else {
      // Each element costs a class member per glyph its ranges reach.
      const std::size_t budget = svg::kKerningBytesBase + svg::kKerningBytesPerByte * doc.size();
      const std::size_t each = svg::kKerningClassEntryBytes * (2 * c.glyphs + 1);
      EXPECT_NE(r.log.find("kerning of test.svg stops after " + std::to_string(budget / each) + " of its " +
                           std::to_string(c.elements) + " kerning elements"),
                std::string::npos)
          << r.log;
    }
  }
}

TEST(SvgFontReader, RefusedDocuments) {
  std::string deep = "<svg><font><glyph>";
  for (int i = 0; i < 1000000; ++i) deep += "<g>";
  // Two bytes a number, 28 MB: past the budget of one number per three
  // bytes beyond the base (see OutlinesOfALargeFontRead).
  std::string numbers = "<svg><font><glyph d=\"M0 0";
  for (int i = 0; i < 7000000; ++i) numbers += " 1 2";
  numbers += "\"/></font></svg>";
  TempFile fifo("svgfont.fifo");
  ASSERT_EQ(run("mkfifo " + fifo.path()).first, 0);
  struct Case {
    std::string doc;
    const char* message;
  } cases[] = {
      {"<svg><g/></svg>", "no font element"},
      {R"(<svg><font><font-face units-per-em="5"/></font></svg>)", "outside 16..16384"},
      {R"(<svg><font><font-face units-per-em="1e9"/></font></svg>)", "outside 16..16384"},
      {"<svg><font>", "not well-formed"},
      {R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
          <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>
          <svg><font><glyph glyph-name="&d;"/></font></svg>)",
       "entity"},
      {"<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY x SYSTEM \"" + fifo.path() +
           "\">]><svg><font><glyph glyph-name=\"&x;\"/></font></svg>",
       "Error while opening SVG font"},
      {"<?xml version=\"1.0\"?><!DOCTYPE svg SYSTEM \"" + fifo.path() + "\"><svg><font/></svg>", nullptr},
      {deep, "nested deeper"},
      {numbers, "path numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc.substr(0, 120));
    const Read r = read(c.doc);
    if (!c.message) {
      // An external DTD is never opened; the document itself is fine.
      EXPECT_TRUE(r.ok) << r.log;
      continue;
    }
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.fonts.empty());
    EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("test.svg"), std::string::npos) << r.log;
  }
}

// The numbers of a font's outlines are a budget tied to the file's size:
// a large font at the density fonts are written with (Kestrel writes a
// CJK face as 44 MB of about nine million numbers) reads whole, beyond
// the base a small file gets; a document packed denser is refused (see
// RefusedDocuments).
TEST(SvgFontReader, OutlinesOfALargeFontRead) {
  // 5.5 bytes a number, 4.5 million numbers in 25 MB, over 20 glyphs.
  constexpr int kGlyphs = 20, kLines = 112'500;
  std::string doc = "<svg><font><font-face units-per-em=\"1000\"/>";
  for (int g = 0; g < kGlyphs; ++g) {
    doc += "<glyph unicode=\"&#" + std::to_string(0x4E00 + g) + ";\" d=\"M0 0";
    for (int i = 0; i < kLines; ++i) doc += " L1000 1000";
    doc += "\"/>";
  }
  doc += "</font></svg>";
  ASSERT_GT(std::size_t(kGlyphs) * kLines * 2, svg::kMaxPathNumbers);
  const Read r = read(doc);
  ASSERT_TRUE(r.ok) << r.log.substr(0, 300);
  const ku::Font& font = *r.fonts.front().font;
  std::size_t nodes = 0;
  for (const ku::Glyph* g : font.glyphs)
    if (const ku::KumoData* data = g->findKumoData())
      for (const ku::Layer& layer : data->layers()) nodes += layer.nodesCount();
  EXPECT_EQ(nodes, std::size_t(kGlyphs) * (kLines + 1));
}

// The loader reads one face per font element, source kind 10.
TEST(SvgFontReader, LoaderFaces) {
  TempFile file("twofonts.svg");
  {
    std::ofstream out(file.path());
    out << R"(<svg><font id="One"><glyph unicode="a" d="M0 0 L1 0 L1 1 Z"/></font>)"
        << R"(<font id="Two"><glyph unicode="b"/></font></svg>)";
  }
  auto [status, text] = run(kDev + " load '" + file.path() + "' 2>&1");
  ASSERT_EQ(status, 0) << text;
  // Face index, source kind, glyph count, name, where it is read again.
  EXPECT_NE(text.find("0\t10\t1\tOne"), std::string::npos) << text;
  EXPECT_NE(text.find("1\t10\t1\tTwo"), std::string::npos) << text;
  std::tie(status, text) = run(kDev + " dump-model '" + file.path() + "' --face 1 2>&1");
  EXPECT_EQ(status, 0) << text;
}

// Glyphs of one name take the first free numeric suffix, past a name the
// document gives itself. Twenty thousand glyphs of one name (460 KB) find
// their suffixes one try each: the window's list and every road stay within
// the bound.
TEST(SvgFontReader, RepeatedGlyphNamesAreNumberedWithinTheBound) {
  const Read r = read(R"(<svg><font><glyph glyph-name="x.2"/><glyph glyph-name="x"/><glyph glyph-name="x"/>)"
                      R"(<glyph glyph-name="x"/><glyph glyph-name="x.1"/><glyph glyph-name="x"/></font></svg>)");
  ASSERT_TRUE(r.ok) << r.log;
  std::string names;
  for (const ku::Glyph* g : r.fonts.front().font->glyphs) names += g->name + " ";
  EXPECT_EQ(names, "x.2 x x.1 x.3 x.1.1 x.4 ");
  EXPECT_NE(r.log.find("Warning: 4 glyph names of test.svg were used twice and got a numeric suffix"),
            std::string::npos)
      << r.log;

  TempFile file("namesakes.svg");
  const std::string shapes =
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "tools" / "hostile_shapes.py").string();
  auto [status, text] = run("/usr/bin/python3 '" + shapes + "' svg-names '" + file.path() + "' 2>&1");
  ASSERT_EQ(status, 0) << text;
  sfnt_fixture::expectTheListAndEveryRoadWithinTheBound(
      kDev, file.path(), [](const std::string&, const std::string&, const std::string& log) {
        EXPECT_NE(log.find("19999 glyph names of "), std::string::npos) << log;
      });
}

// DejaVu Sans written as an SVG font by our writer reads back with the
// same advances per code point and the same kerning.
// A glyph standing for several characters shapes as their ligature in
// every sfnt output (hb-shape); one whose characters the font lacks makes
// no rule and is named in the log.
TEST(SvgFontReader, CharacterSequencesBecomeLigatures) {
  TempFile svgFile("ligatures.svg");
  const std::string square = R"( d="M0 0 L100 0 L100 100 Z")";
  std::ofstream(svgFile.path(), std::ios::binary) << (R"(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg"><defs><font id="Lig" horiz-adv-x="500">
  <font-face font-family="Lig Test" units-per-em="1000"/>
  <missing-glyph/>
  <glyph unicode="f" glyph-name="f")" + square + R"(/>
  <glyph unicode="i" glyph-name="i")" + square + R"(/>
  <glyph unicode="l" glyph-name="l")" + square + R"(/>
  <glyph unicode="fi" glyph-name="f_i")" + square + R"(/>
  <glyph unicode="ffl" glyph-name="f_f_l")" + square + R"(/>
  <glyph unicode="fx" glyph-name="f_x")" + square + R"(/>
</font></defs></svg>)");
  for (const char* ext : {".otf", ".ttf"}) {
    SCOPED_TRACE(ext);
    TempFile out(std::string("ligatures") + ext);
    auto [status, text] = run(kDev + " convert '" + svgFile.path() + "' '" + out.path() + "' 2>&1");
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find("1 glyph(s) of "), std::string::npos) << text;
    EXPECT_NE(text.find("ligatures.svg stand for a character sequence with a character no glyph has"),
              std::string::npos)
        << text;
    auto [shapeStatus, shaped] = run("hb-shape --no-positions --no-clusters '" + out.path() + "' 'fifflfx' 2>&1");
    ASSERT_EQ(shapeStatus, 0) << shaped;
    EXPECT_EQ(shaped, "[f_i|f_f_l|f|.notdef]\n");
  }
}

// <hkern> lists that share a first glyph: the later element's pairs of
// that glyph count in the SVG, so "ay" kerns 20 (and "ax" 10). A shaper
// stops at the first class subtable whose coverage holds "a", so those
// pairs go before it in every sfnt output.
TEST(SvgFontReader, OverlappingKerningListsKernAsInTheSvg) {
  TempFile svgFile("overlapping-kerning.svg");
  const std::string square = R"( d="M0 0 L100 0 L100 100 Z")";
  std::string glyphs;
  for (const char* name : {"a", "b", "c", "x", "y"})
    glyphs += std::string(R"(<glyph unicode=")") + name + R"(" glyph-name=")" + name + "\"" + square + "/>\n";
  std::ofstream(svgFile.path(), std::ios::binary) << (R"(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg"><defs><font id="Overlap" horiz-adv-x="500">
  <font-face font-family="Overlap Test" units-per-em="1000"/>
  <missing-glyph/>
)" + glyphs + R"(  <hkern g1="a,b" g2="x" k="10"/>
  <hkern g1="a,c" g2="y" k="20"/>
</font></defs></svg>)");
  for (const char* ext : {".otf", ".ttf", ".woff"}) {
    SCOPED_TRACE(ext);
    TempFile out(std::string("overlapping-kerning") + ext);
    auto [status, text] = run(kDev + " convert '" + svgFile.path() + "' '" + out.path() + "' 2>&1");
    ASSERT_EQ(status, 0) << text;
    std::string font = out.path();
    if (std::string(ext) == ".woff") {
      font += ".ttf";
      ASSERT_EQ(run("/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
                    "f.flavor = None\nf.save(sys.argv[2])\" '" + out.path() + "' '" + font + "' 2>&1").first, 0);
    }
    auto [shapeStatus, shaped] =
        run("printf 'ax\\nay\\nby\\ncy\\n' | hb-shape --no-glyph-names --no-clusters --text-file=/dev/stdin '" +
            font + "' 2>&1");
    ASSERT_EQ(shapeStatus, 0) << shaped;
    // A 'kern' table's pair is split between the two glyphs: the line's
    // advances add up to the pair's width either way.
    std::string widths;
    std::istringstream lines(shaped);
    for (std::string line; std::getline(lines, line);) {
      long width = 0;
      for (std::size_t plus = line.find('+'); plus != std::string::npos; plus = line.find('+', plus + 1))
        width += std::atol(line.c_str() + plus + 1);
      widths += std::to_string(width) + " ";
    }
    EXPECT_EQ(widths, "990 980 1000 980 ") << shaped;
    if (std::string(ext) == ".woff") std::filesystem::remove(font);
  }
}

// An empty font-family leaves the font without a family: it is "Untitled"
// in every name written, and the family and subfamily records are there.
TEST(SvgFontReader, AnEmptyFamilyIsUntitledInEveryName) {
  TempFile svgFile("nameless.svg");
  std::ofstream(svgFile.path(), std::ios::binary) << R"(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg"><defs><font id="N" horiz-adv-x="500">
  <font-face font-family="" units-per-em="1000"/>
  <missing-glyph/>
  <glyph unicode="a" glyph-name="a" d="M0 0 L100 0 L100 100 Z"/>
</font></defs></svg>)";
  TempFile out("nameless.ttf");
  auto [status, text] = run(kDev + " convert '" + svgFile.path() + "' '" + out.path() + "' 2>&1");
  ASSERT_EQ(status, 0) << text;
  auto [namesStatus, names] = run(
      "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; n = TTFont(sys.argv[1])['name']; "
      "print('|'.join(str(n.getDebugName(i)) for i in (1, 2, 4, 6)))\" '" + out.path() + "' 2>&1");
  ASSERT_EQ(namesStatus, 0) << names;
  EXPECT_EQ(names, "Untitled|Regular|Untitled Regular|Untitled-Regular\n");
}

TEST(SvgFontReader, WriterRoundTrip) {
  TempFile svgFile("roundtrip.svg");
  auto [status, text] = run(kDev + " convert '" + std::string(testsupport::fonts::kDejaVuSans) + "' '" +
                            svgFile.path() + "' 2>&1");
  ASSERT_EQ(status, 0) << text;
  const Imported source(testsupport::fonts::kDejaVuSans);
  ASSERT_TRUE(source.ok);
  const ku::Ref<ku::Font>& font = source.font;
  std::ifstream in(svgFile.path(), std::ios::binary);
  std::list<ku::Package> fonts;
  svg::Parser reader;
  LogCapture log;
  ASSERT_TRUE(reader.parse(in, fonts, svgFile.path())) << log.text();
  ASSERT_EQ(fonts.size(), 1u);
  ku::Font& back = *fonts.front().font;
  std::size_t compared = 0;
  for (const ku::Glyph* g : font->glyphs) {
    for (std::uint32_t u : g->unicodes) {
      const ku::Glyph* b = back.findGlyphByUnicode(u);
      ASSERT_NE(b, nullptr) << u;
      EXPECT_EQ(b->advance.x, g->advance.x) << u;
      ++compared;
    }
  }
  EXPECT_GT(compared, 5000u);
  std::list<ku::Pair> original, read;
  ku::getPairs(font->features, original);
  ku::getPairs(back.features, read);
  EXPECT_EQ(read.size(), original.size());
}

// Debian's SVG fonts read like their .ttf siblings (svgfont_check.py:
// advances, bounds and areas of every encoded glyph, and bounds against
// fontTools' reading of each "d").
// A COLR font written as a picture-mode SVG font reads back with each
// coloured glyph's shapes, colours and areas.
TEST(SvgFontReader, PictureModeKeepsColourGlyphs) {
  const std::string source = testsupport::fonts::kAmiriQuranColored;
  KESTREL_REQUIRE_FONT(source);
  TempFile svgFile("pictures.svg");
  auto [status, text] = run(kDev + " convert --svg-pictures '" + source + "' '" + svgFile.path() + "' 2>&1");
  ASSERT_EQ(status, 0) << text;
  const Imported imported(source);
  ASSERT_TRUE(imported.ok);
  const ku::Ref<ku::Font>& font = imported.font;
  std::ifstream in(svgFile.path(), std::ios::binary);
  std::list<ku::Package> fonts;
  svg::Parser reader;
  LogCapture log;
  ASSERT_TRUE(reader.parse(in, fonts, svgFile.path())) << log.text();
  ku::Font& back = *fonts.front().font;
  std::size_t coloured = 0;
  for (const ku::Glyph* g : font->glyphs) {
    const ku::KumoData* kumo = g->findKumoData();
    if (!kumo || !kumo->findLayer("Black") || g->unicodes.size() != 1) continue;
    const ku::Glyph* b = back.findGlyphByUnicode(g->unicodes.front());
    ASSERT_NE(b, nullptr) << g->name;
    const ku::Layer* want = kumo->findLayer("Body");
    const ku::Layer* got = b->findKumoData() ? b->findKumoData()->findLayer("Body") : nullptr;
    ASSERT_NE(got, nullptr) << g->name;
    ASSERT_EQ(got->shapes.size(), want->shapes.size()) << g->name;
    for (std::size_t i = 0; i < want->shapes.size(); ++i) {
      const ku::Color w = want->shapes[i].body.color, h = got->shapes[i].body.color;
      EXPECT_NEAR(h.red, w.red, 0.003) << g->name;
      EXPECT_NEAR(h.green, w.green, 0.003) << g->name;
      EXPECT_NEAR(h.blue, w.blue, 0.003) << g->name;
      EXPECT_NEAR(h.alpha, w.alpha, 0.003) << g->name;
      const double a = want->shapes[i].area(want->shapes[i].matrix), c = got->shapes[i].area(got->shapes[i].matrix);
      EXPECT_NEAR(c, a, 1e-6 * std::fabs(a) + 1e-6) << g->name;
    }
    ++coloured;
  }
  EXPECT_GT(coloured, 50u);
}

TEST(SvgFontReader, DebianFontsMatchTheirSiblings) {
  struct Case {
    const char* svg;
    const char* ttf;
    const char* allow;
  } cases[] = {
      // "leaf" (U+F06C) has a chain of "T" after a line, read as SVG,
      // librsvg and fontTools read it; its sibling was drawn with straight
      // segments there (9 units lower).
      {"/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.svg",
       "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.ttf", "--allow 1"},
      // The sibling's U+E107 lies 1 unit right of the SVG's drawing.
      {"/usr/share/fonts-glyphicons/glyphicons-halflings-regular.svg",
       "/usr/share/fonts-glyphicons/glyphicons-halflings-regular.ttf", "--allow 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svg);
    if (!std::filesystem::exists(c.svg) || !std::filesystem::exists(c.ttf)) {
      testsupport::noteMissing(c.svg);
      continue;
    }
    auto [status, text] = run(std::string("/usr/bin/python3 ") + SVGFONT_CHECK_PATH + " '" + kDev + "' '" + c.svg +
                              "' '" + c.ttf + "' " + c.allow + " 2>&1");
    EXPECT_EQ(status, 0) << text;
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
