#include "opentype/export/tthinting.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hinting/autohintglyph.h"
#include "hinting/truetype/ttinterpreter.h"
#include "model/contour.h"
#include "model/curvesfilter.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/options.h"
#include "model/programlog.h"
#include "model/style.h"
#include "otcore/exception.h"
#include "opentype/export/ttoutline.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::LogCapture;

using ku::Node;

// A font as the importer leaves a TrueType source: programs in the hinting
// record, one glyph with TrueType points and instructions (and the native
// outline made from them), one glyph drawn natively, one marked not to be
// autohinted, and a gap in the glyph list.
struct Source {
  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);
  ku::Ref<ku::Style> style = ku::Ref<ku::Style>::adopt(new ku::Style);
  std::vector<ku::Ref<ku::Glyph>> refs;
  std::vector<ku::Glyph*> glyphs;
  // Bytes as they stood in the source, zeros and high bytes included.
  const std::string cvt{"\x00\x10\xFF\xF0", 4};
  const std::string fpgm{"\xB0\x00\x2C\x2D\x00", 5};
  const std::string prep{"\xB8\x01\xFF\x8D", 4};
  const std::vector<std::uint8_t> instructions{0xB0, 0x00, 0x2B, 0x00};

  Source() {
    font->hinting.cvt = cvt;
    font->hinting.fpgm = fpgm;
    font->hinting.prep = prep;
    font->hinting.maxp = {2, 0, 8, 3, 0, 256};
    style->flags.head.sizeDependentInstructions = true;
    style->flags.head.lossless = true;

    ku::Glyph& a = add("a");
    ku::TrueTypeData& tt = *a.trueTypeData();
    tt.kind = ku::TrueTypeData::kOutline;
    tt.points = {{0, 0, 1}, {0, 100, 1}, {100, 100, 1}};
    tt.endPtsOfContours = {2};
    tt.instructions = instructions;
    a.kumoData()->addContour(triangle());
    glyphs.push_back(nullptr);
    add("b").kumoData()->addContour(triangle());
    ku::Glyph& c = add("c");
    c.trueTypeData()->kind = ku::TrueTypeData::kOutline;
    c.trueTypeData()->instructions = instructions;
    c.flags["no_autohinting"] = true;
  }

  static ku::Contour triangle() {
    ku::Contour t;
    t.nodes.emplace_back(Node::Move, 0, 0);
    t.nodes.emplace_back(Node::Line, 0, 100);
    t.nodes.emplace_back(Node::Line, 100, 100);
    return t;
  }

  ku::Glyph& add(const std::string& name) {
    auto* g = new ku::Glyph;
    g->name = name;
    refs.push_back(ku::Ref<ku::Glyph>::adopt(g));
    glyphs.push_back(g);
    return *g;
  }

  // Both passes of an export over these glyphs.
  ot::TrueTypeHinting exportWith(const ku::Options::OpenType& options) {
    ot::TrueTypeOutlines outlines(options);
    outlines.prepareGlyphs(glyphs);
    ot::TrueTypeHinting hinting(*font, *style, options);
    hinting.run(glyphs);
    return hinting;
  }

  const std::vector<std::uint8_t>& instructionsOf(int index) const {
    return glyphs[index]->findTrueTypeData()->instructions;
  }
};

ku::Options::OpenType options(bool ttHinting, bool keep, bool fromFont, bool autohint) {
  ku::Options::OpenType o;
  o.quiet = true;
  o.ttHinting = ttHinting;
  o.keepTtPrograms = keep;
  o.ttFromFont = fromFont;
  o.ttAutohint = autohint;
  return o;
}

}  // namespace

TEST(TrueTypeHinting, KeptProgramsAndInstructionsStayByteForByte) {
  LogCapture log;
  Source s;
  const ot::TrueTypeHinting h = s.exportWith(options(true, true, false, false));
  EXPECT_EQ(h.cvt, s.cvt);
  EXPECT_EQ(h.fpgm, s.fpgm);
  EXPECT_EQ(h.prep, s.prep);
  EXPECT_EQ(h.maxp.maxZones, 2);
  EXPECT_EQ(h.maxp.maxStorage, 8);
  EXPECT_EQ(h.maxp.maxFunctionDefs, 3);
  EXPECT_EQ(h.maxp.maxStackElements, 256);
  EXPECT_EQ(s.instructionsOf(0), s.instructions);
  EXPECT_EQ(s.glyphs[0]->findTrueTypeData()->points.size(), 3u);
  // The converted glyph has no instructions of its own.
  EXPECT_TRUE(s.instructionsOf(2).empty());
  EXPECT_EQ(h.headFlags.toWord(), s.style->flags.head.toWord());
  EXPECT_EQ(log.text(), "");
}

TEST(TrueTypeHinting, GeneratedPrograms) {
  struct Case {
    const char* name;
    ku::Options::OpenType options;
    bool kept;          // the font's programs go in front (fpgm) or after (prep)
    bool generated;     // the library and the cvt of the generated hints
    bool instructions;  // glyph instructions are left as they were
    bool headBits;      // head.flags bits 3 and 4
  };
  const Case cases[] = {
      {"autohint", options(true, false, true, true), false, true, false, true},
      {"stored commands only", options(true, false, true, false), false, true, false, false},
      {"keep and autohint", options(true, true, true, true), true, true, true, true},
      // No hinting at all: the glyf table writes no instructions, so they
      // are left alone.
      {"hinting off", options(false, true, true, true), false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Source s;
    const ot::TrueTypeHinting h = s.exportWith(c.options);
    auto startsWith = [](const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; };
    if (c.generated) {
      // The library follows the kept program; its first function number is
      // the font's function count.
      const std::string library = c.kept ? std::string("\xB8\x00\x03\x2C", 4) : std::string("\xB8\x00\x00\x2C", 4);
      EXPECT_EQ(h.fpgm.substr(c.kept ? s.fpgm.size() : 0, 4), library);
      EXPECT_EQ(startsWith(h.fpgm, s.fpgm), c.kept);
      EXPECT_EQ(h.prep.size() >= s.prep.size() && h.prep.substr(h.prep.size() - s.prep.size()) == s.prep, c.kept);
      EXPECT_EQ(startsWith(h.cvt, s.cvt), c.kept);
      EXPECT_EQ(h.maxp.maxFunctionDefs, c.kept ? 13 : 10);
    } else {
      EXPECT_EQ(h.fpgm, c.kept ? s.fpgm : "");
      EXPECT_EQ(h.maxp.maxFunctionDefs, c.kept ? 3 : 0);
    }
    // The glyphs keep their own programs or get what the autohinter makes of
    // their outlines: to the default PostScript hinter a triangle's extent is
    // a stem in each direction. The one marked "no_autohinting" never gets a
    // generated program.
    const bool autohinted = c.options.ttAutohint && c.generated;
    EXPECT_EQ(s.instructionsOf(3), c.instructions ? s.instructions : std::vector<std::uint8_t>());
    if (c.instructions) {
      EXPECT_EQ(s.instructionsOf(0), s.instructions);
    } else if (autohinted) {
      EXPECT_FALSE(s.instructionsOf(0).empty());
    } else {
      EXPECT_TRUE(s.instructionsOf(0).empty());
    }
    EXPECT_EQ(s.instructionsOf(2).empty(), !autohinted);
    ku::HeadFlags expected = s.style->flags.head;
    expected.integerPpem = expected.instructionsAlterAdvance = c.headBits;
    EXPECT_EQ(h.headFlags.toWord(), expected.toWord());
    EXPECT_EQ(log.text().find("not available: the font"), std::string::npos) << log.text();
  }
}

// Glyphs drawn without hints get PostScript hints from the hinter the
// factory picks (the ac-style one by default), in the directions the hint
// modes ask for, exactly as that hinter makes them from the outline.
TEST(TrueTypeHinting, UnhintedGlyphsAreHintedByTheFactoryHinter) {
  // Two flat bars whose horizontal stems overlap (hints and replacement)
  // beside an upright one (a vertical stem).
  auto bars = [] {
    std::vector<ku::Contour> contours;
    for (const auto& [x0, y0, x1, y1] :
         {std::array<double, 4>{100, 300, 400, 380}, {450, 100, 530, 700}, {600, 350, 900, 430}}) {
      ku::Contour c;
      c.nodes = {Node(Node::Move, x0, y0), Node(Node::Line, x1, y0), Node(Node::Line, x1, y1),
                 Node(Node::Line, x0, y1)};
      contours.push_back(c);
    }
    return contours;
  };
  struct Case {
    const char* what;
    bool useAdobe;
    int hintModeH, hintModeV;
  };
  const Case cases[] = {
      {"ac-style, both directions", true, 3, 3},
      {"ac-style, horizontal only", true, 3, 0},
      {"ac-style, vertical only", true, 0, 3},
      {"outline hinter", false, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    Source s;
    ku::Glyph& g = s.add("bars");
    for (const ku::Contour& contour : bars()) g.kumoData()->addContour(contour);
    ku::Options::OpenType o = options(true, false, true, true);
    o.psAutohint.useAdobe = c.useAdobe;
    // No zones and no standard stems: the hinter sees the metrics only.
    o.psAutohint.zoneMode = 1;
    o.psAutohint.stemModeH = o.psAutohint.stemModeV = 1;
    o.ttAutohintOptions.hintModeH = c.hintModeH;
    o.ttAutohintOptions.hintModeV = c.hintModeV;
    s.exportWith(o);

    ku::Options::T1Autohint record = o.psAutohint;
    record.hintModeH = c.hintModeH;
    record.hintModeV = c.hintModeV;
    std::unique_ptr<AutohintGlyph> hinter = makePostScriptAutohinter(record, nullptr);
    s.style->metrics.transfer(hinter.get());
    hinter->hinting_end();
    ku::Layer expected("Body");
    MakeHints sink(&expected);
    hinter->setTransfer(&sink);
    ku::Layer plain("Body");
    for (const ku::Contour& contour : bars()) plain.addContour(contour);
    CurvesFilter filter(hinter.get(), 5.0);
    plain.shapes.front().transfer(&filter);
    hinter->run(c.hintModeH == 3, c.hintModeV == 3);

    const ku::Layer* body = std::as_const(g).findKumoData()->findLayer("Body");
    ASSERT_NE(body, nullptr);
    ASSERT_FALSE(expected.hints.empty());
    EXPECT_EQ(body->hints, expected.hints);
    EXPECT_EQ(body->hintCommands, expected.hintCommands);
    EXPECT_EQ(body->countHints(true) != 0, c.hintModeH == 3);
    EXPECT_EQ(body->countHints(false) != 0, c.hintModeV == 3);
  }
}

// Glyphs past the autohinter's point limit keep no instructions, and the
// font names them in one line rather than a line each.
TEST(TrueTypeHinting, GlyphsTooLargeToAutohintAreNamedInOneLine) {
  auto zigzag = [](int points) {
    ku::Contour c;
    c.nodes.emplace_back(Node::Move, 0, 0);
    for (int i = 1; i < points; ++i) c.nodes.emplace_back(Node::Line, i, (i % 2) * 10);
    return c;
  };
  LogCapture log;
  Source s;
  s.add("large").kumoData()->addContour(zigzag(ku::kAutohintPointLimit + 4));
  s.add("small").kumoData()->addContour(Source::triangle());
  s.add("larger").kumoData()->addContour(zigzag(ku::kAutohintPointLimit + 8));
  s.exportWith(options(true, false, true, true));
  EXPECT_NE(log.text().find("TrueType autohinting skips 2 glyph(s) of more than 5000 points (their points in "
                            "brackets): 'large' (5004), 'larger' (5008)\n"),
            std::string::npos)
      << log.text();
  EXPECT_EQ(log.text().find("skips glyph"), std::string::npos) << log.text();
  EXPECT_TRUE(s.instructionsOf(4).empty());
  EXPECT_TRUE(s.instructionsOf(6).empty());
}

TEST(TrueTypeHinting, ProgressCanCancelWhileInstructionsAreDropped) {
  LogCapture log;
  Source s;
  const ku::Options::OpenType o = options(true, false, true, true);
  ot::TrueTypeHinting h(*s.font, *s.style, o);
  std::vector<std::pair<int, int>> calls;
  h.progress = [&](int stage, int percent) {
    calls.emplace_back(stage, percent);
    return true;
  };
  try {
    h.run(s.glyphs);
    ADD_FAILURE() << "not cancelled";
  } catch (const ot::Exception& e) {
    EXPECT_EQ(e.code, ot::Exception::kCancelled);
  }
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 0}}));
}

}}  // namespace KESTREL_UNITY_ID
