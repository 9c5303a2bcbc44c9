// Seeded generation of small inputs that grow structures: component trees
// that repeat a glyph at every level, contents lists that name one glyph
// file again and again, resource maps that name one sfnt many times. Each
// case must convert (or load) with what it makes bounded by the input, and
// say what it left out. KESTREL_GROWTH_CASES sets the number of cases (a
// long run outside CI asks for more; KESTREL_ROBUSTNESS_SEED shifts them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "io/parser.h"
#include "iotest.h"
#include "model/font.h"
#include "model/glyph.h"
#include "mutationseed.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using iotest::run;
using iotest::ScratchFolder;

int growthCases(int fallback) {
  const char* v = std::getenv("KESTREL_GROWTH_CASES");
  return v && *v ? std::atoi(v) : fallback;
}

std::string plistOf(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}

std::string glifOf(const std::string& name, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<glyph name=\"" + name + "\" format=\"2\">\n" +
         "<advance width=\"600\"/>" + body + "</glyph>\n";
}

// A generated UFO: a leaf of `points` line points, then `depth` levels,
// each repeating the level below `wide` times (the top one possibly over a
// contour of its own, or back onto itself), and `repeats` contents entries
// naming the leaf's file again. Before them, `held` points one unit apart
// (a byte each), drawn by a glyph with a contour of its own: a font that
// holds those bytes may draw its trees up to the bounds of their own walks.
struct GrownUfo {
  int points, depth, wide, repeats;
  bool mixed, cycle;
  int held = 0;
  std::uint64_t bytes = 0;

  // Points the top glyph would hold decomposed.
  double expanded() const { return points * std::pow(double(wide), depth); }

  std::string write(const ScratchFolder& folder) {
    const std::string path = folder / "Grown.ufo";
    makeDirectories(path + "/glyphs");
    auto put = [&](const std::string& name, const std::string& text) {
      EXPECT_TRUE(iotest::writeFile(path + "/" + name, text)) << name;
      bytes += text.size();
    };
    put("metainfo.plist", plistOf("<key>creator</key><string>test</string><key>formatVersion</key><integer>3</integer>"));
    std::string contour = "<outline><contour>";
    for (int i = 0; i < points; ++i)
      contour += "<point x=\"" + std::to_string(int(300 + 250 * std::cos(-6.283 * i / points))) + "\" y=\"" +
                 std::to_string(int(300 + 250 * std::sin(-6.283 * i / points))) + "\" type=\"line\"/>";
    contour += "</contour></outline>";
    std::string contents;
    if (held > 0) {
      std::string stairs = "<outline><contour>";
      for (int i = 0; i < held; ++i)
        stairs += "<point x=\"" + std::to_string((i + 1) / 2) + "\" y=\"" + std::to_string(i / 2) + "\" type=\"line\"/>";
      put("glyphs/bulk.glif", glifOf("bulk", stairs + "</contour></outline>"));
      put("glyphs/held.glif", glifOf("held", "<outline><contour><point x=\"0\" y=\"0\" type=\"line\"/>"
                                             "<point x=\"0\" y=\"10\" type=\"line\"/><point x=\"10\" y=\"0\" "
                                             "type=\"line\"/></contour><component base=\"bulk\"/></outline>"));
      contents += "<key>bulk</key><string>bulk.glif</string><key>held</key><string>held.glif</string>";
    }
    contents += "<key>l0</key><string>l0.glif</string>";
    put("glyphs/l0.glif", glifOf("l0", contour));
    for (int level = 1; level <= depth; ++level) {
      const std::string name = "l" + std::to_string(level);
      std::string body = "<outline>";
      if (mixed && level == depth) body += contour.substr(9, contour.size() - 19);
      for (int i = 0; i < wide; ++i)
        body += "<component base=\"l" + std::to_string(level - 1) + "\" xOffset=\"" + std::to_string(i) + "\"/>";
      if (cycle && level == depth) body += "<component base=\"" + name + "\"/>";
      put("glyphs/" + name + ".glif", glifOf(name, body + "</outline>"));
      contents += "<key>" + name + "</key><string>" + name + ".glif</string>";
    }
    for (int i = 0; i < repeats; ++i) contents += "<key>r" + std::to_string(i) + "</key><string>l0.glif</string>";
    put("glyphs/contents.plist", plistOf(contents));
    return path;
  }
};

TEST(Growth, GeneratedComponentTreesAndRepeatedNamesStayBounded) {
  const int cases = growthCases(4);
  for (int c = 0; c < cases; ++c) {
    std::mt19937_64 random(testsupport::mutationSeed(7800 + c));
    GrownUfo ufo;
    ufo.points = 4 + static_cast<int>(random() % 200);
    ufo.depth = 1 + static_cast<int>(random() % 6);
    ufo.wide = 1 + static_cast<int>(random() % 12);
    ufo.repeats = static_cast<int>(random() % 3000);
    ufo.mixed = random() % 2;
    ufo.cycle = random() % 4 == 0;
    ufo.held = 24000;
    SCOPED_TRACE("case " + std::to_string(c) + ": " + std::to_string(ufo.points) + " points, " +
                 std::to_string(ufo.wide) + " wide, " + std::to_string(ufo.depth) + " deep, " +
                 std::to_string(ufo.repeats) + " repeated names" + (ufo.mixed ? ", mixed" : "") +
                 (ufo.cycle ? ", cycle" : ""));
    ScratchFolder folder;
    const std::string path = ufo.write(folder);
    for (const char* extension : {"otf", "ttf"}) {
      SCOPED_TRACE(extension);
      const std::string out = folder / (std::string("grown.") + extension);
      const auto [status, text] = run(std::string(KESTREL_DEV_PATH) + " convert " + path + " " + out + " 2>&1");
      ASSERT_EQ(status, 0) << text;
      if (ufo.repeats > 0) {
        EXPECT_NE(text.find(std::to_string(ufo.repeats) + " glyph(s) name a file another glyph already names"),
                  std::string::npos)
            << text;
      }
      // Every glyph of the output is within the point budget: the file
      // holds a few glyphs of 65 536 points at most, whatever the tree
      // asked for.
      EXPECT_LT(testsupport::readFile(out).size(), std::size_t(8) << 20);
      // The charstring road draws every tree: one far past the budget has
      // a level named (the first past it), one well within it none.
      if (std::string(extension) == "otf" && !ufo.cycle) {
        if (ufo.expanded() > 2 * 65536.0) {
          // Past the points or the visits, whichever comes first.
          EXPECT_NE(text.find(": its components "), std::string::npos) << text;
        }
        if (ufo.expanded() < 10000) {
          EXPECT_EQ(text.find(": its components "), std::string::npos) << text;
        }
      }
      const auto [otsStatus, otsText] = run("ots-sanitize " + out + " 2>&1");
      EXPECT_EQ(otsStatus, 0) << otsText;
    }
  }
}

// A tree within the point budget (33 033 points) whose charstring would
// still be longer than any reader takes: the glyph is written without
// outline, named in the log, and the table stays valid.
TEST(Growth, ATreeWithinThePointBudgetButPastTheCharstringLengthIsLeftOut) {
  GrownUfo ufo{.points = 33, .depth = 3, .wide = 10, .repeats = 0, .mixed = true, .cycle = false, .held = 24000};
  ScratchFolder folder;
  const std::string path = ufo.write(folder);
  const std::string out = folder / "grown.otf";
  const auto [status, text] = run(std::string(KESTREL_DEV_PATH) + " convert " + path + " " + out + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("1 glyph(s) whose charstring would be longer than 65535 bytes are written without outline: l3"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find(": its components "), std::string::npos) << text;
  const auto [otsStatus, otsText] = run("ots-sanitize " + out + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
}

// An SVG font whose glyph pictures repeat the level below through "use",
// `wide` times at each of `depth` levels, drawn again by `repeats` glyphs;
// the leaf is a self-crossing star, filled even-odd in some cases so that
// every drawing asks the outline engine to resolve it. The font is written,
// or refused with a line naming the file when its pictures would draw far
// more than it holds.
TEST(Growth, GeneratedUseFanOutStaysBounded) {
  const int cases = growthCases(3);
  for (int c = 0; c < cases; ++c) {
    std::mt19937_64 random(testsupport::mutationSeed(8000 + c));
    const int points = 5 + 2 * static_cast<int>(random() % 15);
    const int depth = 1 + static_cast<int>(random() % 4);
    const int wide = 1 + static_cast<int>(random() % 8);
    const int repeats = static_cast<int>(random() % 200);
    const bool evenOdd = random() % 3 == 0;
    std::string star = "M";
    for (int i = 0; i < points; ++i) {
      const double a = 6.283 * ((i * (points / 2)) % points) / points;
      star += (i ? " L" : "") + std::to_string(int(500 + 400 * std::cos(a))) + " " +
              std::to_string(int(400 + 400 * std::sin(a)));
    }
    std::string doc = std::string(
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><font horiz-adv-x=\"1000\">"
        "<font-face font-family=\"Grown\" units-per-em=\"1000\" ascent=\"800\" descent=\"-200\"/>"
        "<glyph unicode=\"a\" glyph-name=\"l0\"><path id=\"p0\" fill-rule=\"") +
        (evenOdd ? "evenodd" : "nonzero") + "\" d=\"" + star + " Z\"/></glyph>";
    for (int level = 1; level <= depth; ++level) {
      doc += "<glyph glyph-name=\"l" + std::to_string(level) + "\"><g id=\"p" + std::to_string(level) + "\">";
      for (int i = 0; i < wide; ++i) doc += "<use href=\"#p" + std::to_string(level - 1) + "\"/>";
      doc += "</g></glyph>";
    }
    for (int i = 0; i < repeats; ++i)
      doc += "<glyph glyph-name=\"r" + std::to_string(i) + "\"><use href=\"#p" + std::to_string(depth) + "\"/></glyph>";
    doc += "</font></defs></svg>";
    const double drawn = points * std::pow(double(wide), depth) * (repeats + 1);
    SCOPED_TRACE("case " + std::to_string(c) + ": " + std::to_string(points) + " points, " + std::to_string(wide) +
                 " wide, " + std::to_string(depth) + " deep, " + std::to_string(repeats) + " repeats" +
                 (evenOdd ? ", even-odd" : ""));
    ScratchFolder folder;
    ASSERT_TRUE(iotest::writeFile(folder / "Grown.svg", doc));
    const std::string out = folder / "grown.ttf";
    const auto [status, text] = run(std::string(KESTREL_DEV_PATH) + " convert " + folder / "Grown.svg" + " " + out + " 2>&1");
    ASSERT_TRUE(status == 0 || status == 1) << text;
    // Far past the nodes the file may draw, the drawing stops with a line.
    const bool past = text.find("nodes to draw, far more than its source holds") != std::string::npos;
    if (drawn > 4 * (500'000 + 32 * double(doc.size()))) {
      EXPECT_TRUE(past) << text;
    }
    if (status != 0) {
      EXPECT_TRUE(past) << text;
      EXPECT_NE(text.find("Error while opening SVG font: the picture of glyph "), std::string::npos) << text;
      continue;
    }
    EXPECT_LT(testsupport::readFile(out).size(), std::size_t(8) << 20);
  }
}

// A resource map naming two sfnt resources at random, thousands of times:
// two faces, however many references.
TEST(Growth, GeneratedResourceMapsReadEachSfntOnce) {
  const std::string sans = testsupport::readFile(testsupport::fonts::kDejaVuSans);
  const std::string serif = testsupport::readFile(testsupport::fonts::kDejaVuSansMono);
  const int cases = growthCases(4);
  ScratchFolder folder;
  for (int c = 0; c < cases; ++c) {
    std::mt19937_64 random(testsupport::mutationSeed(7900 + c));
    const int references = 2 + static_cast<int>(random() % 20000);
    std::string data;
    testsupport::put32(data, static_cast<std::uint32_t>(sans.size()));
    data += sans;
    const std::uint32_t second = static_cast<std::uint32_t>(data.size());
    testsupport::put32(data, static_cast<std::uint32_t>(serif.size()));
    data += serif;
    std::string typeList, refs;
    testsupport::put16(typeList, 0);
    testsupport::putTag(typeList, "sfnt");
    testsupport::put16(typeList, static_cast<std::uint32_t>(references - 1));
    testsupport::put16(typeList, 10);
    bool both[2] = {false, false};
    for (int i = 0; i < references; ++i) {
      // The first two are one of each; the rest at random.
      const bool useSecond = i < 2 ? i == 1 : random() % 2;
      both[useSecond] = true;
      testsupport::put16(refs, static_cast<std::uint32_t>(random() % 65536));
      testsupport::put16(refs, 0xFFFF);
      testsupport::put8(refs, 0);
      testsupport::put24(refs, useSecond ? second : 0);
      testsupport::put32(refs, 0);
    }
    std::string map(24, '\0');
    testsupport::put16(map, 28);
    testsupport::put16(map, static_cast<std::uint32_t>(28 + typeList.size() + refs.size()));
    map += typeList + refs;
    std::string fork;
    testsupport::put32(fork, 256);
    testsupport::put32(fork, static_cast<std::uint32_t>(256 + data.size()));
    testsupport::put32(fork, static_cast<std::uint32_t>(data.size()));
    testsupport::put32(fork, static_cast<std::uint32_t>(map.size()));
    fork.resize(256, '\0');
    SCOPED_TRACE("case " + std::to_string(c) + ": " + std::to_string(references) + " references");
    ASSERT_TRUE(iotest::writeFile(folder / "Grown.dfont", fork + data + map));
    testsupport::LogCapture log;
    io::Parser loader(folder / "Grown.dfont");
    EXPECT_TRUE(loader.parse(nullptr)) << log.text();
    EXPECT_EQ(loader.packages().size(), std::size_t(both[0]) + std::size_t(both[1]));
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
