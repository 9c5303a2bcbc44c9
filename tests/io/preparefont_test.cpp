// Overlap removal when an editor source is prepared, kestrel-dev's
// remove-overlap on a TrueType source, and kerning beside an empty GPOS
// written on every road.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "hinting/autohintglyphmarwick.h"
#include "io/parser.h"
#include "io/preparefont.h"
#include "iotest.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/style.h"
#include "opentype/export/exportoptions.h"
#include "opentype/export/writer.h"
#include "sanitizers.h"
#include "testsupport.h"
#include "web/eotwriter.h"
#include "web/woffwriter.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

ku::Contour square(double x0, double y0, double x1, double y1) {
  ku::Contour c;
  c.nodes = {{ku::Node::Move, x0, y0}, {ku::Node::Line, x1, y0}, {ku::Node::Line, x1, y1}, {ku::Node::Line, x0, y1}};
  return c;
}

ku::Glyph* glyphOf(const char* name, const std::vector<ku::Contour>& contours) {
  auto* glyph = new ku::Glyph;
  glyph->generateId();
  glyph->name = name;
  ku::Layer& body = glyph->kumoData()->bodyLayer();
  ku::Shape shape;
  shape.contours = contours;
  body.shapes.push_back(shape);
  body.hintCommands.emplace_back(1, 0);
  glyph->trueTypeData()->hintCommands = {1, 2, 3};
  return glyph;
}

// A star polygon of `points` corners that joins every `step`-th one: a
// single contour that crosses itself about points * step times.
ku::Contour star(int points, int step) {
  ku::Contour c;
  for (int i = 0; i < points; ++i) {
    const double a = 6.283185307179586 * ((i * step) % points) / points;
    c.nodes.push_back({i ? ku::Node::Line : ku::Node::Move, std::round(500 + 450 * std::cos(a)),
                       std::round(500 + 450 * std::sin(a))});
  }
  return c;
}

std::size_t contourCount(ku::Glyph* g) {
  std::size_t n = 0;
  for (const ku::Shape& s : g->bodyLayer()->shapes) n += s.contours.size();
  return n;
}

}  // namespace

TEST(PrepareFont, RemovesOverlapsOfEditorSources) {
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  font->init();
  ku::Package package(style.get(), font.get());
  package.font->sourceKind = ku::Font::kSourceUfo;
  package.font->path = "in-memory.ufo";
  package.font->glyphs.push_back(glyphOf("overlapping", {square(0, 0, 200, 200), square(100, 100, 300, 300)}));
  package.font->glyphs.push_back(glyphOf("nested", {square(0, 0, 300, 300), square(100, 100, 200, 200)}));
  package.font->glyphs.push_back(glyphOf("plain", {square(0, 0, 100, 100), square(200, 0, 300, 100)}));
  package.font->glyphs.push_back(glyphOf("huge", {square(0, 0, 2e12, 100), square(100, 0, 300, 300)}));
  package.font->rebuildGlyphMaps();
  io::ImportOptions options;
  options.hintReplacement = false;
  testsupport::LogCapture log;
  io::prepareFont(&package, &options);
  EXPECT_EQ(log.text().find("not available yet"), std::string::npos) << log.text();
  // A refused glyph keeps its outline and is named in the font's one line.
  EXPECT_NE(log.text().find("Warning: overlaps kept in 1 glyph(s) of in-memory.ufo: huge (a coordinate lies beyond "
                            "the supported range)\n"),
            std::string::npos)
      << log.text();
  EXPECT_EQ(contourCount(package.font->findGlyph("huge")), 2u);

  ku::Glyph* overlapping = package.font->findGlyph("overlapping");
  ku::Glyph* nested = package.font->findGlyph("nested");
  ku::Glyph* plain = package.font->findGlyph("plain");
  ASSERT_TRUE(overlapping && nested && plain);
  EXPECT_EQ(contourCount(overlapping), 1u);
  EXPECT_EQ(contourCount(nested), 1u);
  EXPECT_EQ(contourCount(plain), 2u);
  // Hint commands go only where the outline changed; the changed glyphs
  // lose their stale TrueType data.
  EXPECT_TRUE(overlapping->bodyLayer()->hintCommands.empty());
  EXPECT_TRUE(nested->bodyLayer()->hintCommands.empty());
  EXPECT_EQ(overlapping->findTrueTypeData(), nullptr);
  EXPECT_EQ(plain->bodyLayer()->hintCommands.size(), 1u);
  ASSERT_NE(plain->findTrueTypeData(), nullptr);
  EXPECT_EQ(plain->findTrueTypeData()->hintCommands.size(), 3u);
  EXPECT_EQ(plain->bodyLayer()->shapes[0].contours[0], square(0, 0, 100, 100));

  // Without the flag nothing is resolved.
  package.font->glyphs.push_back(glyphOf("left", {square(0, 0, 200, 200), square(100, 100, 300, 300)}));
  package.font->rebuildGlyphMaps();
  options.removeOverlaps = false;
  io::prepareFont(&package, &options);
  EXPECT_EQ(contourCount(package.font->findGlyph("left")), 2u);
}

// A glyph's share of the font's overlap work bounds it: past it the glyph
// keeps its contours, and the reason says the font's budget is spent.
TEST(PrepareFont, OverlapRemovalStopsAtTheGlyphsShareOfTheWork) {
  const struct {
    std::uint64_t share;
    bool resolved;
  } cases[] = {{0, true}, {1'000'000, true}, {200, false}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    ku::Ref<ku::Glyph> glyph = ku::Ref<ku::Glyph>::adopt(glyphOf("star", {star(21, 8)}));
    std::string reason;
    const io::OverlapCounts counts = io::removeGlyphOverlaps(*glyph, &reason, c.share);
    EXPECT_EQ(counts.changed, c.resolved ? 1u : 0u);
    EXPECT_EQ(counts.refused, c.resolved ? 0u : 1u);
    EXPECT_GT(counts.steps, 0u);
    if (c.share) {
      EXPECT_LE(counts.steps, c.share + 4096);  // one bisection past it at most
    }
    EXPECT_EQ(reason, c.resolved ? "" : "the work allowed for the outlines of the whole font is spent");
    // Resolved, the star is its outer edge: a corner between each pair of
    // points.
    ASSERT_EQ(contourCount(glyph.get()), 1u);
    EXPECT_EQ(glyph->bodyLayer()->shapes[0].contours[0].nodes.size(), c.resolved ? 42u : 21u);
  }
}

// Self-crossing contours of a thousand points each would keep the engine
// busy for minutes; the font's budget (a base and a share per segment)
// stops them within about a second and says so in the font's one line,
// while the small glyph after them still gets its share.
TEST(PrepareFont, OverlapWorkOfAFontIsBoundedByItsSegments) {
#if KESTREL_ASAN
  GTEST_SKIP() << "a second of outline work: run in the release build";
#endif
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  font->init();
  ku::Package package(style.get(), font.get());
  package.font->sourceKind = ku::Font::kSourceUfo;
  package.font->path = "stars.ufo";
  for (int i = 0; i < 4; ++i)
    package.font->glyphs.push_back(glyphOf(("star" + std::to_string(i)).c_str(), {star(1000, 499)}));
  package.font->glyphs.push_back(glyphOf("overlapping", {square(0, 0, 200, 200), square(100, 100, 300, 300)}));
  package.font->rebuildGlyphMaps();
  testsupport::LogCapture log;
  const io::OverlapCounts counts = io::removeFontOverlaps(*package.font, nullptr);
  EXPECT_EQ(counts.changed, 1u);
  EXPECT_EQ(counts.refused, 4u);
  EXPECT_NE(log.text().find("Warning: overlaps kept in 4 glyph(s) of stars.ufo: star0 (the work allowed for the "
                            "outlines of the whole font is spent), star1 ("),
            std::string::npos)
      << log.text();
  EXPECT_EQ(contourCount(package.font->findGlyph("overlapping")), 1u);
  EXPECT_EQ(contourCount(package.font->findGlyph("star3")), 1u);
}

TEST(PrepareFont, RebuildsConflictingHintSetsOfEditorSources) {
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  font->init();
  ku::Package package(style.get(), font.get());
  font->sourceKind = ku::Font::kSourceUfo;
  font->path = "in-memory.ufo";
  // Horizontal stems [0, 100] and [50, 150] of two side-by-side boxes.
  auto twoBoxes = [](const char* name, std::vector<ku::HintCommand> commands) {
    ku::Glyph* g = glyphOf(name, {square(0, 0, 300, 100), square(400, 50, 700, 150)});
    ku::Layer& body = *g->bodyLayer();
    body.hints = {ku::Hint(0, 100, true), ku::Hint(50, 100, true)};
    body.hintCommands = std::move(commands);
    return g;
  };
  font->glyphs.push_back(twoBoxes("together", {}));
  font->glyphs.push_back(twoBoxes("missing", {{1, 1000}}));
  font->glyphs.push_back(twoBoxes("apart", {{1, 0}, {3, 4}, {1, 1}}));
  font->rebuildGlyphMaps();
  io::ImportOptions options;
  options.removeOverlaps = false;
  options.hintReplacement = true;
  testsupport::LogCapture log;
  io::prepareFont(&package, &options);
  EXPECT_EQ(log.text().find("hint replacement is not available"), std::string::npos) << log.text();
  const std::vector<ku::HintCommand> rebuilt = {{1, 0, -1}, {3, 4, -1}, {1, 1, -1}};
  for (const char* name : {"together", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(font->findGlyph(name)->bodyLayer()->hintCommands, rebuilt);
  }
  // Sets that each hold only hints that fit stay as they are.
  EXPECT_EQ(font->findGlyph("apart")->bodyLayer()->hintCommands,
            (std::vector<ku::HintCommand>{{1, 0}, {3, 4}, {1, 1}}));
}

// A CJK face of 65 535 glyphs, prepared as the window prepares it, keeps its
// count: its own space glyph takes the space's place, no NULL or CR glyph
// is added (one line says so), and it is written as a TrueType font that
// ots-sanitize accepts, with the CJK code pages it declares.
TEST(PrepareFont, FaceOfAsManyGlyphsAsAnSfntHoldsWritesAsTrueType) {
#if KESTREL_ASAN
  GTEST_SKIP() << "65 535-glyph face: run in the release build";
#endif
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNotoSansCjk);
  testsupport::LogCapture log;
  io::Parser loader(testsupport::fonts::kNotoSansCjk);
  ASSERT_TRUE(loader.parseCollectionFace(0)) << log.text();
  ku::Package package = loader.packages().at(0);
  io::prepareFont(&package, nullptr);
  ku::Font& font = *package.font;
  EXPECT_EQ(font.glyphs.size(), ku::Font::kMaxSfntGlyphs);
  // The face's space glyph, which also serves the no-break space.
  EXPECT_EQ((*std::next(font.glyphs.begin(), 3))->unicodes, (std::vector<std::uint32_t>{32, 160}));
  EXPECT_NE(log.text().find("no glyph \"NULL\", \"CR\" added: the font has 65535 glyphs"), std::string::npos)
      << log.text();
  iotest::ScratchFolder folder;
  const std::string out = folder / "cjk.ttf";
  // The range bits are derived anew, as the window's conversion does.
  ot::prepareStyleForExport(*package.style);
  ASSERT_TRUE(ot::writeFontFile(font, *package.style, out, ot::optionsForProfile(false, font.sourceKind)))
      << log.text();
  const auto [status, text] = testsupport::run("ots-sanitize '" + out + "' 2>&1");
  EXPECT_EQ(status, 0) << text;
  // The count, and the CJK code pages the face declares (932, 936, 949
  // and 1361: bits 17, 18, 19 and 21), which the derivation from the
  // mapped characters alone would clear.
  const auto [countStatus, count] = testsupport::run(
      "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1], lazy=True)\n"
      "print(f['maxp'].numGlyphs, [b for b in range(17, 22) if f['OS/2'].ulCodePageRange1 >> b & 1])\" '" + out +
      "' 2>&1");
  EXPECT_EQ(countStatus, 0);
  EXPECT_EQ(count, "65535 [17, 18, 19, 21]\n");
}

TEST(KestrelDev, RemoveOverlapWritesTheNewOutlineOfATrueTypeSource) {
  const char* inter = testsupport::fonts::kInterVariable;
  if (!std::filesystem::exists(inter)) KESTREL_MISSING(inter);
  iotest::ScratchFolder folder;
  const std::string out = folder / "dollar.ttf";
  const std::string command =
      std::string(KESTREL_DEV_PATH) + " remove-overlap --glyph uni0024 " + inter + " " + out + " 2>&1";
  const auto [status, text] = testsupport::run(command);
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("changed 1\nrefused 0\n"), std::string::npos) << text;

  // The dollar's S and its bar were two overlapping contours; written again
  // from the new outline (not the source's glyf points) they are three.
  for (const auto& [path, contours] : {std::pair<std::string, std::size_t>{inter, 2}, {out, 3}}) {
    SCOPED_TRACE(path);
    io::Parser loader(path);
    ASSERT_TRUE(loader.parse(nullptr));
    ku::Glyph* dollar = loader.packages()[0].font->findGlyphByUnicode(0x24);
    ASSERT_TRUE(dollar);
    EXPECT_EQ(contourCount(dollar), contours);
  }
}

TEST(PrepareFont, HintReplacementOnTexGyreHeros) {
  // A Type 1 font's own hints with their replacement commands cleared: the
  // layers whose hints overlap get conflict-free sets again, the others are
  // left as they are.
  KESTREL_REQUIRE_FONT(testsupport::fonts::kTexGyreHerosPfb);
  io::Parser loader(testsupport::fonts::kTexGyreHerosPfb);
  ASSERT_TRUE(loader.parse(nullptr));
  ASSERT_FALSE(loader.packages().empty());
  ku::Font& font = *loader.packages().front().font.get();
  ku::Options::T1Autohint defaults;
  AutohintGlyphMarwick repairer(defaults, nullptr), checker(defaults, nullptr);
  std::size_t rebuilt = 0, untouched = 0;
  for (ku::Glyph* glyph : font.glyphs) {
    ku::Layer* body = glyph ? glyph->bodyLayer() : nullptr;
    if (!body || body->hints.empty()) continue;
    body->hintCommands.clear();
    const std::vector<ku::Hint> before = body->hints;
    bool overlap = false;
    for (std::size_t a = 0; a < before.size(); ++a)
      for (std::size_t b = a + 1; b < before.size(); ++b)
        overlap = overlap || (before[a].horizontal == before[b].horizontal && before[a].overlaps(before[b]));
    SCOPED_TRACE(glyph->name);
    EXPECT_EQ(repairer.makeHintReplacement(body), overlap);
    if (!overlap) {
      EXPECT_EQ(body->hints, before);
      EXPECT_TRUE(body->hintCommands.empty());
      ++untouched;
      continue;
    }
    ++rebuilt;
    EXPECT_FALSE(body->hintCommands.empty());
    EXPECT_FALSE(checker.checkHintReplacement(*body));
  }
  EXPECT_GT(rebuilt, 20u);
  EXPECT_GT(untouched, 100u);
}

// A family keeping its kerning in a 'kern' table beside an empty GPOS (one
// of 18694 pairs): the 'kern' table written holds 10920 pairs, so GPOS
// carries them all on the TrueType roads (.ttf, .woff, .eot) as it does on
// the .otf road, for a font read as kestrel-dev reads it and one prepared
// as the window prepares it. The weakest pair, which the 'kern' table
// leaves out, still kerns in hb-shape (.woff unpacked by fontTools, .eot
// decoded by libeot).
TEST(PrepareFont, KernTableBesideAnEmptyGposReachesGposOnEveryRoad) {
  iotest::ScratchFolder folder;
  const std::string source = folder / "kernbeside.ttf", script = folder / "make.py";
  ASSERT_TRUE(iotest::writeFile(script, R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

def box():
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((50, 700)); pen.lineTo((450, 700)); pen.lineTo((450, 0)); pen.closePath()
    return pen.glyph()

names = ["g%d" % (0x100 + k) for k in range(130)]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef"] + names)
fb.setupCharacterMap({0x100 + k: n for k, n in enumerate(names)})
fb.setupGlyf({n: box() for n in [".notdef"] + names})
fb.setupHorizontalMetrics({n: (500, 50) for n in [".notdef"] + names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "KernBeside", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost()
pairs = {(a, b): -40 - (i + j) % 20 for i, a in enumerate(names) for j, b in enumerate(names)}
pairs[("g256", "g257")] = -3  # the weakest pair
kern = newTable("kern")
kern.version, kern.kernTables = 0, []
items = sorted(pairs.items())
for start in range(0, len(items), 10000):
    sub = KernTable_format_0()
    sub.version, sub.coverage, sub.format, sub.tupleIndex = 0, 1, 0, 0
    sub.kernTable = dict(items[start:start + 10000])
    kern.kernTables.append(sub)
fb.font["kern"] = kern
gpos = otTables.GPOS()
gpos.Version = 0x00010000
gpos.ScriptList, gpos.FeatureList, gpos.LookupList = otTables.ScriptList(), otTables.FeatureList(), otTables.LookupList()
gpos.ScriptList.ScriptRecord, gpos.FeatureList.FeatureRecord, gpos.LookupList.Lookup = [], [], []
fb.font["GPOS"] = newTable("GPOS")
fb.font["GPOS"].table = gpos
fb.save(sys.argv[1])
)PY"));
  auto [status, text] = testsupport::run("/usr/bin/python3 '" + script + "' '" + source + "' 2>&1");
  ASSERT_EQ(status, 0) << text;
  // The source kerns the pair through its 'kern' table.
  const std::string unkerned = "[g256=0+500|g257=1+500]\n";
  std::tie(status, text) = testsupport::run("hb-shape '" + source + "' --unicodes=U+0100,U+0101 2>&1");
  ASSERT_EQ(status, 0) << text;
  ASSERT_NE(text, unkerned);
  for (const bool prepared : {false, true}) {
    for (const std::string extension : {"ttf", "woff", "eot", "otf"}) {
      SCOPED_TRACE(extension + (prepared ? " prepared" : " as read"));
      testsupport::LogCapture log;
      io::Parser loader(source);
      ASSERT_TRUE(loader.parse(nullptr)) << log.text();
      ku::Package package = loader.packages().at(0);
      if (prepared) io::prepareFont(&package, nullptr);
      ot::prepareStyleForExport(*package.style);
      const ku::Options::OpenType options = ot::optionsForProfile(extension == "otf", package.font->sourceKind);
      const std::string out = folder / ("out." + extension), shaped = folder / "shaped.ttf";
      eot::Options eotOptions;
      eotOptions.openType = options;
      const bool written = extension == "woff" ? woff::writeWoffFile(*package.font, *package.style, out, options)
                           : extension == "eot" ? eot::writeEotFile(package, out, eotOptions)
                                                : ot::writeFontFile(*package.font, *package.style, out, options);
      ASSERT_TRUE(written) << log.text();
      if (extension != "otf") {
        EXPECT_NE(log.text().find("kern: 16900 kerning pairs exceed the 10920 a 'kern' table holds; the table keeps "
                                  "the 10920 that matter most and GPOS carries them all\n"),
                  std::string::npos)
            << log.text();
      }
      std::tie(status, text) = testsupport::run(
          extension == "eot" ? "'" EOT_HARNESS_PATH "' '" + out + "' '" + shaped + "' 2>&1"
          : extension == "woff"
              ? "/usr/bin/python3 -c 'import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                "f.flavor = None; f.save(sys.argv[2])' '" + out + "' '" + shaped + "' 2>&1"
              : "cp '" + out + "' '" + shaped + "' 2>&1");
      ASSERT_EQ(status, 0) << text;
      std::tie(status, text) = testsupport::run("hb-shape '" + shaped + "' --unicodes=U+0100,U+0101 2>&1");
      EXPECT_EQ(text, "[g256=0+497|g257=1+500]\n");
    }
  }
}

}}  // namespace KESTREL_UNITY_ID
