// Automatic kerning: the pair list, case classes, references, raster and
// zone profiles, both estimators and the whole-font entry, with the hostile
// outlines that used to recurse, blow up memory or divide by zero.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/node.h"
#include "model/package.h"
#include "model/programlog.h"
#include "model/shape.h"
#include "model/style.h"
#include "otcore/tag.h"
#include "outline/autokerner.h"
#include "outline/orrzones.h"
#include "outline/rasterprofile.h"
#include "contourfixtures.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace outline;
using contourfixtures::polygon;

namespace {

ku::Contour box(double x0, double y0, double x1, double y1) { return contourfixtures::square(x0, y0, x1, y1); }

struct TestFont {
  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);
  ku::Ref<ku::Style> style = ku::Ref<ku::Style>::adopt(new ku::Style);
  ku::Package package;

  TestFont() {
    font->init();
    style->metrics.unitsPerEm = 1000;
    package = ku::Package(style.get(), font.get());
  }
  ku::Glyph* add(const std::string& name, double advance, const std::vector<ku::Contour>& contours,
                 std::uint32_t code = 0) {
    auto* glyph = new ku::Glyph;
    glyph->generateId();
    glyph->name = name;
    glyph->advance.x = advance;
    if (code) glyph->unicodes.push_back(code);
    if (!contours.empty()) {
      ku::Shape shape;
      shape.contours = contours;
      glyph->kumoData()->bodyLayer().shapes.push_back(shape);
    }
    font->glyphs.push_back(glyph);
    font->rebuildGlyphMaps();
    return glyph;
  }
  ku::Glyph* find(const std::string& name) { return font->findGlyph(name); }
};

// A sans-serif alphabet: H, n, u with 50-unit side bearings, an A and a V
// that lean into each other, a small o, a space.
void addLetters(TestFont& f) {
  f.add("H", 600, {box(50, 0, 130, 700), box(470, 0, 550, 700), box(130, 320, 470, 390)});
  f.add("n", 500, {box(50, 0, 120, 500), box(380, 0, 450, 450), box(120, 430, 380, 500)});
  f.add("u", 500, {box(50, 50, 120, 500), box(380, 0, 450, 500), box(120, 0, 380, 70)});
  f.add("A", 650, {polygon({{0, 0}, {90, 0}, {325, 620}, {560, 0}, {650, 0}, {360, 700}, {290, 700}})});
  f.add("V", 650, {polygon({{0, 700}, {290, 0}, {360, 0}, {650, 700}, {560, 700}, {325, 80}, {90, 700}})});
  f.add("o", 500, {box(50, 0, 450, 500), box(120, 70, 380, 430)});
  f.add("space", 250, {});
}


}  // namespace

TEST(AutoKerner, ReadsKernPairLists) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> pairs;
  } cases[] = {
      {"KPX A V\n", {{"A", "V"}}},
      {"StartKernPairs 2\nComment x\nKPX T o -80\nKPX L T -90\nEndKernPairs\n", {{"T", "o"}, {"L", "T"}}},
      {"KPX A", {}},
      {std::string("\x00\xff\x80 KPX \xc3\xa9 \xe2\x80\x99 KPX", 19), {{"\xc3\xa9", "\xe2\x80\x99"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    std::list<ku::Pair> pairs{{"old", "pair", 5}};
    EXPECT_EQ(AutoKerner::readKernPairList(in, pairs), c.pairs.size());
    std::vector<std::pair<std::string, std::string>> got;
    for (const ku::Pair& p : pairs) {
      got.emplace_back(p.left, p.right);
      EXPECT_EQ(p.value, 0);
    }
    EXPECT_EQ(got, c.pairs);
  }
}

TEST(AutoKerner, CaseClassesByCodeAndName) {
  TestFont f;
  struct Case {
    const char* name;
    std::uint32_t code;
    bool upper, lower, smallCap;
  } cases[] = {
      {"A", 0, true, false, false},
      {"a", 0, false, true, false},
      {"a.sc", 0, false, true, true},
      {"Asmall", 0, true, false, true},
      {"afii10065", 0, false, false, false},  // its code from the name table decides
      {"cyr", 0x0430, false, true, false},
      {"\xc3\xa9", 0, false, false, false},  // a UTF-8 name, never handed to the C library
      {"one", 0, false, true, false},        // an unknown name goes by its first letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ku::Glyph* g = f.add(c.name, 500, {}, c.code);
    EXPECT_EQ(AutoKerner::isUppercase(g), c.upper);
    EXPECT_EQ(AutoKerner::isLowercase(g), c.lower);
    EXPECT_EQ(AutoKerner::isSmallCapName(g), c.smallCap);
  }
  EXPECT_FALSE(AutoKerner::isLowercase(nullptr));
  EXPECT_EQ(AutoKerner::glyphCode(nullptr), -1);
}

TEST(AutoKerner, ReferencesWithoutUnH) {
  TestFont f;
  f.add("x", 400, {box(0, 0, 400, 500)});
  f.add("y", 600, {box(0, 0, 600, 500)});
  AutoKerner kerner;
  double uu, ll, ul, lu;
  const double combined = kerner.referenceSpaces(f.package, uu, ll, ul, lu);
  const double expected = 0.9 * 0.22 * 500;
  for (double v : {combined, uu, ll, ul, lu}) EXPECT_NEAR(v, expected, 1e-9);
}

TEST(AutoKerner, ReferencesFollowTheFontTheyWereMeasuredOn) {
  TestFont a, b;
  addLetters(a);
  b.add("x", 1000, {box(0, 0, 1000, 500)});
  AutoKerner kerner;
  kerner.ensureReferences(a.package);
  const double first = kerner.reference;
  kerner.ensureReferences(b.package);
  EXPECT_NEAR(kerner.reference, 0.9 * 0.22 * 1000, 1e-9);
  EXPECT_NE(kerner.reference, first);
}

TEST(RasterProfile, RowsAndCaps) {
  // A bitmap 10 wide: row 0 inked at columns 2..9 (the last column of the
  // bitmap), row 1 empty, row 2 inked at 0..3; the box is 10 wide, so the
  // profile reads columns 0..10 and row 3, one past the bitmap, as empty.
  RasterBitmap bitmap;
  bitmap.width = 10;
  bitmap.height = 3;
  bitmap.rowBytes = 2;
  bitmap.bits = {0x3F, 0xC0, 0x00, 0x00, 0xF0, 0x00};
  ku::BBox b;
  b.width = 10;
  b.height = 3;
  RasterProfile profile(b, &bitmap);
  profile.build();
  ASSERT_EQ(profile.rows.size(), 4u);
  EXPECT_EQ(profile.rows[0].left, 2);
  EXPECT_EQ(profile.rows[0].right, 2);  // last ink at box.width - 1
  EXPECT_EQ(profile.rows[0].count, 8);
  EXPECT_EQ(profile.rows[1].left, 2);  // the inked row below
  EXPECT_EQ(profile.rows[2].right, 8);
  EXPECT_EQ(profile.rows[3].left, 0);  // above the top: the row below
  // Ink reaching column box.width gives 0.
  ku::BBox narrow = b;
  narrow.width = 9;
  RasterProfile touching(narrow, &bitmap);
  EXPECT_EQ(touching.scanRow(0).right, 0);

  // One and two rows cap with the rows they have.
  for (int rows : {1, 2}) {
    SCOPED_TRACE(rows);
    RasterProfile small;
    small.box.width = 10;
    small.rows.assign(static_cast<std::size_t>(rows), StatBitmapString{7, 7, 1});
    small.capLeft(-2);
    for (const StatBitmapString& s : small.rows) EXPECT_EQ(s.left, 5);
  }
}

TEST(AutoKerner, RenderingEdgeCases) {
  TestFont f;
  f.add("space", 250, {});
  ku::Contour open = polygon({{0, 0}, {100, 100}});
  open.open = true;
  f.add("openonly", 250, {open});
  f.add("bar", 200, {box(50, 0, 150, 500)});
  ku::Glyph* composite = f.add("twobars", 400, {});
  composite->components.emplace_back("bar", ku::Matrix());
  composite->components.emplace_back("bar", ku::Matrix::translation(200, 0));
  composite->components.emplace_back("twobars", ku::Matrix());  // itself: ignored
  // A -> B -> A: the walk stops instead of recursing until the stack ends.
  ku::Glyph* a = f.add("cycleA", 300, {box(0, 0, 100, 100)});
  ku::Glyph* b = f.add("cycleB", 300, {box(0, 200, 100, 300)});
  a->components.emplace_back("cycleB", ku::Matrix());
  b->components.emplace_back("cycleA", ku::Matrix());
  f.add("i", 200, {box(50, 0, 150, 500), box(50, 650, 150, 750)});
  // A quadratic arch whose control point lies twice as high as the curve.
  ku::Contour arch;
  arch.nodes = {ku::Node(ku::Node::Move, 0, 0), ku::Node(ku::Node::Line, 400, 0), ku::Node(ku::Node::Off, 200, 400)};
  f.add("arch", 500, {arch});

  AutoKerner kerner;
  RasterBitmap bitmap;
  ku::BBox bb;
  for (const char* name : {"space", "openonly"}) {
    kerner.renderGlyph(f.find(name), f.package, 100, bitmap, bb);
    EXPECT_TRUE(bitmap.empty()) << name;
  }
  kerner.renderGlyph(composite, f.package, 100, bitmap, bb);
  ASSERT_FALSE(bitmap.empty());
  EXPECT_EQ(bb.width, 30);  // 50 .. 350 units at 100 pixels per em
  EXPECT_TRUE(bitmap.pixel(2, 20));
  EXPECT_FALSE(bitmap.pixel(15, 20));
  EXPECT_TRUE(bitmap.pixel(25, 20));

  kerner.renderGlyph(a, f.package, 100, bitmap, bb);
  EXPECT_EQ(bb.height, 30);  // both boxes, once each

  // The box is the curve's, not its control points': the arch is 20 pixels
  // high, its top row inked in the middle only.
  kerner.renderGlyph(f.find("arch"), f.package, 100, bitmap, bb);
  EXPECT_EQ(bb.height, 20);
  EXPECT_EQ(bitmap.height, 20);
  EXPECT_TRUE(bitmap.pixel(20, 19));
  EXPECT_FALSE(bitmap.pixel(2, 19));

  // "i": the rows between stem and dot take the values of the stem's rows.
  kerner.renderGlyph(f.find("i"), f.package, 100, bitmap, bb);
  RasterProfile profile(bb, &bitmap);
  profile.build();
  EXPECT_FALSE(bitmap.pixel(5, 57));
  EXPECT_EQ(profile.rows[57].left, profile.rows[40].left);
  EXPECT_EQ(profile.rows[57].count, profile.rows[40].count);
}

TEST(OrrZonesMaker, BandsAndBridging) {
  // Band edges: y = 0 belongs to band 0, y = -h to band -2.
  {
    OrrZonesMaker zones(100, 10, 1000);
    EXPECT_EQ(zones.addPoint({5, 0}), 0);
    EXPECT_EQ(zones.addPoint({5, 10}), 1);
    EXPECT_EQ(zones.addPoint({5, -10}), -2);
    EXPECT_EQ(zones.addPoint({5, -0.5}), -1);
    EXPECT_EQ(zones.firstBand, -2);
    EXPECT_EQ(zones.bands.size(), 4u);
  }
  // A line over five bands records its crossing at each inner boundary in
  // both bands beside it.
  {
    OrrZonesMaker zones(100, 10, 1000);
    zones.addLine({0, 5}, {50, 55});
    ASSERT_EQ(zones.bands.size(), 6u);
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(zones.bands[static_cast<std::size_t>(k)].minX, 10.0 * k - 5, 1e-9);
      EXPECT_NEAR(zones.bands[static_cast<std::size_t>(k)].maxX, 10.0 * k + 5, 1e-9);
    }
  }
  // A right edge that falls and rises again is bridged by the chord from
  // the first band to the lowest.
  {
    OrrZonesMaker zones(100, 10, 1000);
    const double edge[] = {100, 80, 60, 40, 20, 50, 90};
    for (int k = 0; k < 7; ++k) {
      zones.addPoint({0, 10.0 * k + 5});
      zones.addPoint({edge[k], 10.0 * k + 5});
    }
    zones.bridgeConcavities();
    // Falling then rising: the chord from band 0 (100) to band 4 (20) lies
    // on the edge, and the chord from band 4 to band 6 raises band 5.
    EXPECT_NEAR(zones.bands[2].maxX, 60, 1e-9);
    EXPECT_NEAR(zones.bands[5].maxX, 55, 1e-9);
    EXPECT_EQ(zones.bands[0].minX, 0);
  }
  // Profiles without bands fall back to the overall extents.
  {
    OrrZonesMaker left(500, 10, 1000), right(400, 10, 1000);
    const OrrZonesMaker::Distance d = OrrZonesMaker::distance(left, right);
    EXPECT_EQ(d.value, 500);
    EXPECT_FALSE(d.bothInked);
  }
}

TEST(AutoKerner, Estimates) {
  TestFont f;
  addLetters(f);
  f.add("period", 250, {box(50, 0, 150, 100)});
  f.add("quoteright", 250, {box(50, 600, 150, 700)});
  AutoKerner kerner;
  AutoKerner::Options options;
  const ku::Glyph* A = f.find("A");
  const ku::Glyph* V = f.find("V");
  const double raster = kerner.kernByRaster(A, V, f.package, options);
  const double zones = kerner.kernByZones(A, V, f.package, options);
  EXPECT_LT(raster, 0);
  EXPECT_LT(zones, 0);
  EXPECT_GE(raster, -1.8 * kerner.referenceUU - 1e-9);
  EXPECT_GE(zones, -1.35 * kerner.referenceUU - 1e-9);
  for (const char* pair : {"HH", "nn", "oo", "Ho"}) {
    SCOPED_TRACE(pair);
    const ku::Glyph* l = f.find(std::string(1, pair[0]));
    const ku::Glyph* r = f.find(std::string(1, pair[1]));
    EXPECT_EQ(kerner.kernByRaster(l, r, f.package, options), 0);
    EXPECT_EQ(kerner.kernByZones(l, r, f.package, options), 0);
  }
  // No pixel row in common: a period before a quote.
  EXPECT_EQ(kerner.kernByRaster(f.find("period"), f.find("quoteright"), f.package, options), 0);
  // Missing glyphs.
  EXPECT_EQ(kerner.kernByRaster(A, nullptr, f.package, options), 0);
  EXPECT_EQ(kerner.kernByZones(nullptr, V, f.package, options), 0);
  // A huge minimum turns everything to 0.
  AutoKerner::Options strict{false, 0.5};
  EXPECT_EQ(kerner.kernByRaster(A, V, f.package, strict), 0);
  EXPECT_EQ(kerner.kernByZones(A, V, f.package, strict), 0);
}

TEST(AutoKerner, HostileFonts) {
  TestFont f;
  addLetters(f);
  // A point at a million units, NaN coordinates, a component cycle and
  // empty glyphs: each estimate ends quickly with a finite answer.
  f.add("far", 500, {polygon({{50, 0}, {450, 0}, {450, 1e6}, {50, 500}})});
  ku::Contour nan = box(50, 0, 450, 500);
  nan.nodes[2].point.x = std::numeric_limits<double>::quiet_NaN();
  f.add("nan", 500, {nan});
  ku::Glyph* a = f.add("cycleA", 300, {box(0, 0, 100, 100)});
  ku::Glyph* b = f.add("cycleB", 300, {});
  a->components.emplace_back("cycleB", ku::Matrix());
  b->components.emplace_back("cycleA", ku::Matrix());
  f.add("empty", 0, {});
  AutoKerner kerner;
  testsupport::LogCapture log;
  for (const char* left : {"far", "nan", "cycleA", "cycleB", "empty"}) {
    for (const char* right : {"H", "far", "nan", "cycleA", "empty"}) {
      SCOPED_TRACE(std::string(left) + " " + right);
      const double r = kerner.kernByRaster(f.find(left), f.find(right), f.package, {});
      const double z = kerner.kernByZones(f.find(left), f.find(right), f.package, {});
      EXPECT_TRUE(std::isfinite(r));
      EXPECT_TRUE(std::isfinite(z));
      EXPECT_LE(r, 0);
      EXPECT_LE(z, 0);
    }
  }
  EXPECT_NE(log.text().find("glyph far reaches far beyond its em"), std::string::npos);

  // Units per em of 0: no estimate, one log line.
  f.style->metrics.unitsPerEm = 0;
  AutoKerner fresh;
  EXPECT_EQ(fresh.kernByRaster(f.find("A"), f.find("V"), f.package, {}), 0);
  EXPECT_EQ(fresh.kernByZones(f.find("A"), f.find("V"), f.package, {}), 0);
  EXPECT_NE(log.text().find("units per em"), std::string::npos);
}

TEST(AutoKerner, KernsAWholeFont) {
  TestFont f;
  addLetters(f);
  std::istringstream list("KPX A V\nKPX H H\nKPX A missing\nKPX V A\n");
  std::list<ku::Pair> pairs;
  AutoKerner::readKernPairList(list, pairs);
  ku::setPairs(f.font->features, {{"H", "n", -30}});
  const std::vector<AutoKernPair> results = autoKernFont(f.package, pairs);
  ASSERT_EQ(results.size(), 4u);
  AutoKerner kerner;
  for (const AutoKernPair& p : results) {
    SCOPED_TRACE(p.left + " " + p.right);
    const ku::Glyph* l = f.find(p.left);
    const ku::Glyph* r = f.find(p.right);
    // The cached profiles give what the single-pair estimators give.
    EXPECT_EQ(p.raster, kerner.kernByRaster(l, r, f.package, {}));
    EXPECT_EQ(p.zones, kerner.kernByZones(l, r, f.package, {}));
    EXPECT_EQ(p.value, std::round(0.4 * p.raster + 0.6 * p.zones));
  }
  EXPECT_LT(results[0].value, 0);
  EXPECT_EQ(results[1].value, 0);
  EXPECT_EQ(results[2].value, 0);
  std::list<ku::Pair> stored;
  ku::getPairs(f.font->features, stored);
  ASSERT_EQ(stored.size(), 2u);  // the old pair is gone, zeros are dropped
  EXPECT_EQ(stored.front().value, results[0].value);
  EXPECT_TRUE(ku::hasFeature(f.font->features, ot::Tag("kern")));
}

}}  // namespace KESTREL_UNITY_ID
