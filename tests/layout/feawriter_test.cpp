// The layout written as feature-file text: values, devices and anchors,
// names per dump, and glyph names the text cannot carry.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "layout/attachment.h"
#include "layout/fontfeatures.h"
#include "layout/glyphnamesengine.h"
#include "layout/layoutfea.h"
#include "layout/substitution.h"
#include "layout/valuerecord.h"
#include "layout_fixture.h"
#include "model/font.h"
#include "model/glyph.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

using namespace ot_layout;
using layout_fixture::Order;
using testsupport::LogCapture;

namespace {

// Wraps the records in a table of their own, as the value and anchor fields take ownership of one.
// A record is a size and a delta, so {11, -1} prints as "11 -1".
std::unique_ptr<DeviceTable> device(std::vector<DeviceTableRecord> records) {
  auto table = std::make_unique<DeviceTable>();
  table->records = std::move(records);
  return table;
}

TEST(FeaText, ValuesDevicesAndAnchors) {
  GPosValue value;
  value.xAdvance = 10;
  // Extra arguments are passed on to printFea, so one helper serves values and anchors, and values
  // with and without the vertical flag.
  auto text = [](const auto& printable, auto... args) {
    std::ostringstream out;
    printable.printFea(out, args...);
    return out.str();
  };
  EXPECT_EQ(text(value), "10");
  // In a vertical feature a single number would be a y advance.
  EXPECT_EQ(text(value, true), "<0 0 10 0>");
  // The four devices are in the order of the four numbers, so index 2 belongs to the x advance.
  // One device is enough to force the long form, with NULL for the three that are not set.
  value.devices[2] = device({{11, -1}, {12, -1}});
  EXPECT_EQ(text(value), "<0 0 10 0 <device NULL> <device NULL> <device 11 -1, 12 -1> <device NULL>>");

  AnchorTable anchor;
  anchor.x = 1;
  anchor.y = -2;
  EXPECT_EQ(text(anchor), "<anchor 1 -2>");
  anchor.yDevice = device({{9, 3}});
  EXPECT_EQ(text(anchor), "<anchor 1 -2 <device NULL> <device 9 3>>");
  // The y device is still set, but the contour point is printed in its place: an anchor in the
  // text has either a contour point or devices.
  anchor.contourPoint = 4;
  EXPECT_EQ(text(anchor), "<anchor 1 -2 contourpoint 4>");
}

// Dumping the same subtable twice has to give the same text. A counter that ran on from one dump
// to the next would name the class differently the second time.
TEST(FeaText, MarkClassNamesDependOnlyOnTheirDump) {
  Order g("fwm", 4);
  LpMarkToBase marks;
  marks.classCount = 1;
  marks.markCoverage.glyphs = g.ids({1});
  marks.markRecords.resize(1);
  marks.baseCoverage.glyphs = g.ids({2});
  MarkClassAnchors anchors;
  // A base glyph has one anchor per mark class, so with a class count of 1 a single anchor is
  // enough.
  anchors.anchors.emplace_back(AnchorTable());
  marks.baseAnchors.push_back(std::move(anchors));
  std::ostringstream first, second;
  marks.dumpFea(first);
  marks.dumpFea(second);
  EXPECT_EQ(first.str(), second.str());
  EXPECT_NE(first.str().find("@MARK_CLASS_0_1;"), std::string::npos) << first.str();
}

// A font's glyph names with ';', '}', blanks or more than 63 characters
// never reach the text: their rules are comments, counted in one log line,
// and the text compiles back to as many lookups.
TEST(FeaText, GlyphNamesOutsideTheSyntaxBecomeComments) {
  const std::string longName(64, 'x');
  const std::vector<std::string> names = {".notdef", "fw.a", "fw.b", "fw.c", "fw;a", "fw}", "fw d", longName};
  // Both fonts get the same names in the same order, because the text written from the first can
  // be compiled only against a font that has those glyphs.
  auto makeFont = [&](ku::Font& font) {
    for (const std::string& name : names) {
      auto* glyph = new ku::Glyph;
      glyph->name = name;
      font.glyphs.push_back(glyph);
    }
    font.features.owner = &font;
  };
  ku::Font font;
  makeFont(font);
  LayoutFea& layout = *ku::layout(font.features);
  auto id = [](const std::string& name) { return GlyphNamesEngine::getGlyphId(name); };
  // Adds a lookup with one single-substitution subtable and hangs it on the calt feature of the
  // default script and language. The key ties the two together: the feature refers to the lookup
  // by it.
  auto single = [&](int key, std::vector<std::pair<std::string, std::string>> rules) {
    Lookup& lookup = layout.gsub().lookups.lookups[key];
    lookup.key = key;
    lookup.tableKind = kGsub;
    lookup.type = 11;
    auto subtable = std::make_unique<LsSingle>();
    // Coverage and substitutes are parallel lists: the glyph at one position is replaced by the
    // substitute at the same position, so both must grow together.
    for (const auto& [from, to] : rules) {
      subtable->coverage.glyphs.push_back(id(from));
      subtable->substitutes.push_back(id(to));
    }
    lookup.subtables.push_back(std::move(subtable));
    layout.gsub().scripts.createNew("DFLT")->languages.createNew("dflt")->features.createNew("calt")->lookups.push_back(
        key);
  };
  // Each lookup has one rule that can be written and one that cannot, which gives the 3 in the log
  // line. The second pair of lookup 2 has a bad name on both sides and still counts once.
  single(1, {{"fw.a", "fw.b"}, {"fw;a", "fw.c"}});
  single(2, {{"fw.c", "fw.a"}, {"fw}", "fw d"}});
  single(3, {{"fw.b", "fw.c"}, {longName, "fw.a"}});

  std::ostringstream text;
  LogCapture log;
  ASSERT_TRUE(layout.writeFeatureFile(text));
  EXPECT_EQ(log.text(), "Feature file: 3 rules written as comments (glyph names outside the feature-file syntax "
                        "or calls the text cannot order)\n");
  // The names must be absent from the comments too, so the whole text is searched.
  for (const std::string& bad : {std::string("fw;a"), std::string("fw}"), std::string("fw d"), longName})
    EXPECT_EQ(text.str().find(bad), std::string::npos) << bad;

  ku::Font back;
  makeFont(back);
  std::istringstream in(text.str());
  ASSERT_TRUE(ku::compileFeatures(back.features, &in, "Test Font")) << text.str();
  // Every lookup kept one valid rule, so none is empty and all three come back.
  EXPECT_EQ(ku::layout(back.features)->gsub().lookups.lookups.size(), 3u) << text.str();
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
