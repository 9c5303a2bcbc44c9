// Whole OpenType/CFF fonts imported through the parser and compared with
// what fontTools reads from the same files.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hinting/autohintglyphmarwick.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/package.h"
#include "model/style.h"
#include "opentype/import/parser.h"
#include "opentype/sfnt/collection.h"
#include "tables_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

// Per glyph: name (CID-keyed glyphs as "cid%d"), advance and, for every
// `step`-th glyph, its exact outline box ("-" for an empty glyph); then
// the Private DICT arrays of the first (or only) font DICT.
const char* const kScript = R"(
cff = font['CFF '].cff
top = cff.topDictIndex[0]
cs = top.CharStrings
hmtx = font['hmtx']
step = STEP
for i, name in enumerate(font.getGlyphOrder()):
    shown = name
    if 'ROS' in top.rawDict and name.startswith('cid'):
        shown = 'cid%d' % int(name[3:])
    box = '?'
    if i % step == 0:
        b = cs[name].calcBounds(cs)
        box = '-' if b is None else '%g %g %g %g' % tuple(b)
    print('G', shown, hmtx[name][0], box)
priv = top.FDArray[0].Private if hasattr(top, 'FDArray') else top.Private
for key in ('BlueValues', 'OtherBlues', 'FamilyBlues', 'FamilyOtherBlues', 'StemSnapH', 'StemSnapV', 'StdHW', 'StdVW'):
    v = priv.rawDict.get(key)
    if v is None:
        continue
    if not isinstance(v, list):
        v = [v]
    print('P', key, ' '.join('%g' % x for x in v))
)";

struct Expected {
  struct Glyph {
    std::string name;
    double advance = 0;
    bool hasBox = false;  // box checked for this glyph
    bool empty = false;
    double box[4] = {0, 0, 0, 0};
  };
  std::vector<Glyph> glyphs;
  std::map<std::string, std::vector<double>> privateArrays;
};

Expected expectedFor(const std::string& path, int step) {
  std::string script = kScript;
  script.replace(script.find("STEP"), 4, std::to_string(step));
  std::istringstream lines(tables_fixture::fontTools(path, script));
  Expected e;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "G") {
      Expected::Glyph g;
      std::string box;
      in >> g.name >> g.advance >> box;
      if (box == "-") {
        g.hasBox = g.empty = true;
      } else if (box != "?") {
        g.hasBox = true;
        g.box[0] = std::stod(box);
        in >> g.box[1] >> g.box[2] >> g.box[3];
      }
      e.glyphs.push_back(g);
    } else if (kind == "P") {
      std::string key;
      in >> key;
      double v;
      while (in >> v) e.privateArrays[key].push_back(v);
    }
  }
  return e;
}

// Zones as the Private DICT's absolute edge pairs describe them: the first
// BlueValues pair at or below 20 is the baseline (bottom) zone, other blues
// are bottom zones; a zone's width is its height.
std::vector<std::string> zonesFromPairs(const std::vector<double>& values, bool other) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k + 1 < values.size(); k += 2) {
    double bottom = values[k], top = values[k + 1];
    bool isTop = !(other || (k == 0 && top <= 20));
    std::ostringstream s;
    s << (isTop ? "top " : "bottom ") << (isTop ? bottom : top) << " " << top - bottom;
    out.push_back(s.str());
  }
  return out;
}

std::vector<std::string> zoneTexts(const std::vector<ku::Zone>& zones) {
  std::vector<std::string> out;
  for (const ku::Zone& z : zones) {
    std::ostringstream s;
    s << (z.top ? "top " : "bottom ") << z.position << " " << z.width;
    out.push_back(s.str());
  }
  return out;
}

void compareWithFontTools(const std::string& path, int step) {
  SCOPED_TRACE(path);
  Expected expected = expectedFor(path, step);
  ASSERT_FALSE(expected.glyphs.empty()) << "fontTools gave nothing";

  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);
  ku::Ref<ku::Style> style = ku::Ref<ku::Style>::adopt(new ku::Style);
  ku::Package package(style.get(), font.get());
  std::ifstream in(path, std::ios::binary);
  ot::Parser parser(package, &in);
  tables_fixture::LogCapture log;
  ASSERT_TRUE(parser.parse(ku::Options::OTImport()));
  EXPECT_TRUE(parser.isCff());
  EXPECT_EQ(log.text().find("Error (OT exception)"), std::string::npos) << log.text();

  // Glyph count, names in charset order and advances.
  ASSERT_EQ(font->glyphs.size(), expected.glyphs.size());
  ku::GlyphSet set(&font->glyphs);
  std::size_t i = 0, boxes = 0;
  for (ku::Glyph* glyph : font->glyphs) {
    const Expected::Glyph& e = expected.glyphs[i++];
    SCOPED_TRACE(e.name);
    ASSERT_EQ(glyph->name, e.name);
    EXPECT_EQ(glyph->advance.x, e.advance);
    if (!e.hasBox) continue;
    ++boxes;
    ku::Rect box = glyph->boundingBox(set, ku::Matrix(), true);
    if (e.empty) {
      EXPECT_FALSE(box.isValid());
      continue;
    }
    ASSERT_TRUE(box.isValid());
    EXPECT_NEAR(box.x0, e.box[0], 1);
    EXPECT_NEAR(box.y0, e.box[1], 1);
    EXPECT_NEAR(box.x1, e.box[2], 1);
    EXPECT_NEAR(box.y1, e.box[3], 1);
  }
  EXPECT_GT(boxes, 0u);

  // Blue zones and stems as the Private DICT gives them.
  const ku::FontHinting& h = font->hinting;
  auto arrays = expected.privateArrays;
  std::vector<std::string> blues = zonesFromPairs(arrays["BlueValues"], false);
  for (const std::string& z : zonesFromPairs(arrays["OtherBlues"], true)) blues.push_back(z);
  std::vector<std::string> family = zonesFromPairs(arrays["FamilyBlues"], false);
  for (const std::string& z : zonesFromPairs(arrays["FamilyOtherBlues"], true)) family.push_back(z);
  EXPECT_EQ(zoneTexts(h.blueZones), blues);
  EXPECT_EQ(zoneTexts(h.familyZones), family);
  std::vector<double> stemsH, stemsV;
  for (const ku::Stem& s : h.psHorizontalStems) stemsH.push_back(s.width);
  for (const ku::Stem& s : h.psVerticalStems) stemsV.push_back(s.width);
  EXPECT_EQ(stemsH, arrays["StemSnapH"]);
  EXPECT_EQ(stemsV, arrays["StemSnapV"]);
  EXPECT_EQ(h.stdHW, arrays["StdHW"].empty() ? 0 : arrays["StdHW"][0]);
  EXPECT_EQ(h.stdVW, arrays["StdVW"].empty() ? 0 : arrays["StdVW"][0]);
}

}  // namespace

TEST(CffImport, NimbusSansMatchesFontTools) {
  compareWithFontTools(fonts::kNimbusSans, 1);
}

TEST(CffImport, CantarellMatchesFontTools) {
  compareWithFontTools(fonts::kCantarell, 1);
}

// CID-keyed, about 57000 glyphs: every glyph is imported and checked by
// name and advance, every 97th by its box.
TEST(CffImport, UnifontMatchesFontTools) {
  compareWithFontTools(fonts::kUnifont, 97);
}

// The hints the fonts bring, checked for replacement the cheap way (the
// outline counted, not loaded) and the loading way: the same answer and
// refusal for every hinted glyph.
TEST(CffImport, HintedGlyphsNeedReplacementAsTheLoadingCheckSays) {
  for (const char* path : {fonts::kNotoSansCjk, fonts::kCantarell, fonts::kTexGyreTermes, fonts::kNimbusSans}) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
      KESTREL_MISSING(path);
    const ot::FaceLocation location = ot::locateFace(in, 0);
    ASSERT_TRUE(location);
    in.clear();
    ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);
    ku::Ref<ku::Style> style = ku::Ref<ku::Style>::adopt(new ku::Style);
    ku::Package package(style.get(), font.get());
    ot::Parser parser(package, &in, location.offset);
    tables_fixture::LogCapture log;
    ASSERT_TRUE(parser.parse(ku::Options::OTImport()));
    const ku::Options::T1Autohint options;
    AutohintGlyphMarwick light(options, nullptr), loading(options, nullptr);
    std::size_t hinted = 0;
    for (const ku::Glyph* glyph : font->glyphs) {
      const ku::KumoData* data = glyph->findKumoData();
      const ku::Layer* body = data ? data->findLayer(ku::kBodyLayer) : nullptr;
      if (!body || body->hints.empty())
        continue;
      ++hinted;
      SCOPED_TRACE(glyph->name);
      ASSERT_EQ(light.hintReplacementNeeded(*body), loading.checkHintReplacement(*body));
      ASSERT_EQ(light.refused(), loading.refused());
    }
    EXPECT_GT(hinted, 0u);
  }
}

}}  // namespace KESTREL_UNITY_ID
