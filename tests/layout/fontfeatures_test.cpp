/*
 * Checks the functions that work on a font's features: registering glyph names, setting and
 * reading kerning pairs by name, creating the layout on demand, copying and pruning features, and
 * carrying kerning into GPOS. Glyph names become ids in a process-wide registry, and kerning and
 * layout are keyed by those ids, so names have to be registered before a pair can be stored. The
 * functions that need ids do this themselves, and a flag in the features keeps it from being
 * repeated. The layout holds a pointer back to its font, which each copy has to set anew.
 */
#include "layout/fontfeatures.h"
#include "model/features.h"

#include <gtest/gtest.h>

#include "otcore/exception.h"

#include <algorithm>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/kerningmap.h"
#include "layout/layoutfea.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/programlog.h"
#include "otcore/tag.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::LogCapture;

using ot_layout::GlyphNamesEngine;

// The registry is process-wide: every test uses names of its own.
void addGlyphs(ku::Font& font, const std::vector<std::string>& glyphNames) {
  for (const std::string& n : glyphNames) {
    auto* g = new ku::Glyph;
    g->name = n;
    font.glyphs.push_back(g);
  }
}

// A name that has not been registered gives 0, so the tests read 0 as unknown.
std::uint32_t id(const std::string& name) { return GlyphNamesEngine::getGlyphId(name); }

}  // namespace

// The flag set by the first call makes later calls return early, so a glyph added afterwards stays
// unknown. After font.init() the next call registers the names again.
TEST(FontFeatures, RegistersGlyphNamesOnce) {
  ku::Font font;
  addGlyphs(font, {"ffReg.a"});
  EXPECT_EQ(id("ffReg.a"), 0u);
  EXPECT_EQ(&ku::registerGlyphs(font.features), &font.features);
  EXPECT_NE(id("ffReg.a"), 0u);
  EXPECT_TRUE(font.features.namesRegistered);

  addGlyphs(font, {"ffReg.b"});
  ku::registerGlyphs(font.features);
  EXPECT_EQ(id("ffReg.b"), 0u) << "registered once per attachment";
  font.init();
  ku::registerGlyphs(font.features);
  EXPECT_NE(id("ffReg.b"), 0u);
}

TEST(FontFeatures, PairsByNameRoundTrip) {
  ku::Font font;
  addGlyphs(font, {"ffPairs.c", "ffPairs.a", "ffPairs.b"});
  // Four entries leave two pairs: the one with the unknown glyph is skipped, and the two for b and
  // a share a place, where -35 replaces -30.
  ku::setPairs(font.features, {
      {"ffPairs.b", "ffPairs.a", -30},
      {"ffPairs.a", "ffPairs.unknown", 10},  // no layout id: skipped
      {"ffPairs.a", "ffPairs.b", 15},
      {"ffPairs.b", "ffPairs.a", -35},  // a later pair wins
  });
  EXPECT_TRUE(font.features.namesRegistered);
  ASSERT_EQ(font.features.kerning().size(), 2u);
  EXPECT_EQ(font.features.kerning().find(id("ffPairs.b"), id("ffPairs.a")), -35);

  // The old entry shows that getPairs replaces the content of the list and does not append to it.
  std::list<ku::Pair> pairs = {{"stale", "stale", 1}};
  ku::getPairs(font.features, pairs);
  // By left id, then right id: ids follow registration (list) order.
  ASSERT_EQ(pairs.size(), 2u);
  // The glyphs were registered as c, a, b, so a has a lower id than b and its pair comes first,
  // although it was set after the first pair of b.
  EXPECT_EQ(pairs.front().left, "ffPairs.a");
  EXPECT_EQ(pairs.front().right, "ffPairs.b");
  EXPECT_EQ(pairs.front().value, 15);
  EXPECT_EQ(pairs.back().left, "ffPairs.b");

  // setPairs replaces the whole kerning, so an empty list clears it.
  ku::setPairs(font.features, {});
  EXPECT_TRUE(font.features.kerning().empty());
}

TEST(FontFeatures, LayoutIsCreatedOnceForItsOwner) {
  ku::Font font;
  addGlyphs(font, {"ffLayout.a"});
  EXPECT_FALSE(ku::hasLayout(font.features));
  // The number selects the table: 1 asks for GSUB and 2 for GPOS.
  EXPECT_FALSE(ku::hasTable(font.features, 1));
  EXPECT_FALSE(ku::hasFeature(font.features, "liga"));
  EXPECT_FALSE(ku::removeFeature(font.features, "liga"));
  EXPECT_FALSE(ku::extractKerning(font.features));
  const ot_layout::GlyphOrder order;
  // Without a layout there is nothing to write, and the call reports that with false even though
  // the stream is null.
  EXPECT_FALSE(ku::writeTable(font.features, nullptr, 1, order));
  EXPECT_FALSE(font.features.layoutFea) << "queries must not create a layout";

  ot_layout::LayoutFea* layout = ku::layout(font.features);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->getFont(), &font);
  EXPECT_EQ(ku::layout(font.features), layout);
  // The test registered nothing itself; creating the layout did.
  EXPECT_NE(id("ffLayout.a"), 0u);

  ku::Font other;
  // No stream to read from: the reader reports it, the layout is there.
  EXPECT_THROW(ku::readTable(other.features, nullptr, 2, order), ot::Exception);
  ASSERT_TRUE(other.features.layoutFea);
  EXPECT_EQ(other.features.layoutFea->getFont(), &other);
}

TEST(FontFeatures, CopiesRelinkLayoutToReceiver) {
  ku::Font source;
  addGlyphs(source, {"ffCopy.a", "ffCopy.b"});
  ku::setPairs(source.features, {{"ffCopy.a", "ffCopy.b", -20}});
  // A value that a new layout would not be expected to have, so finding it in the target shows
  // that the content was copied.
  ku::layout(source.features)->maxContext = 4;

  ku::Font target;
  ku::layout(target.features);  // replaced by the copy
  // Assignment has to make a second layout object and link it to the receiving font. Sharing the
  // object or keeping its pointer would leave the target's layout working on the source's glyphs.
  target.features = source.features;
  ASSERT_TRUE(target.features.layoutFea);
  EXPECT_NE(target.features.layoutFea.get(), source.features.layoutFea.get());
  EXPECT_EQ(target.features.layoutFea->getFont(), &target);
  EXPECT_EQ(target.features.layoutFea->maxContext, 4u);
  EXPECT_EQ(source.features.layoutFea->getFont(), &source);

  // A copied font gets its own layout object too.
  ku::Font copy(source);
  ASSERT_TRUE(copy.features.layoutFea);
  EXPECT_EQ(copy.features.layoutFea->getFont(), &copy);
  EXPECT_EQ(copy.features.kerning(), source.features.kerning());

  ku::Font bare;
  // Features without a layout take the receiver's layout away; the old one must not stay beside
  // the new kerning.
  target.features = bare.features;
  EXPECT_FALSE(target.features.layoutFea);
}

TEST(FontFeatures, CopyAndPruneDropsMissingGlyphsAndZeroPairs) {
  ku::Font source;
  addGlyphs(source, {"ffPrune.a", "ffPrune.b", "ffPrune.c"});
  // Only the first pair survives: two name the glyph the target lacks, one on the right and one on
  // the left, and one has the value zero.
  ku::setPairs(source.features, {
      {"ffPrune.a", "ffPrune.b", -20},
      {"ffPrune.a", "ffPrune.c", -10},  // c is missing in the target
      {"ffPrune.b", "ffPrune.a", 0},    // zero value
      {"ffPrune.c", "ffPrune.a", 5},
  });
  ku::layout(source.features);

  ku::Font target;
  addGlyphs(target, {"ffPrune.a", "ffPrune.b"});
  ku::copyAndPrune(target.features, source.features);
  EXPECT_TRUE(target.features.namesRegistered);
  EXPECT_EQ(target.features.kerning(), (ku::KerningMap{{id("ffPrune.a"), {{id("ffPrune.b"), -20.0}}}}));
  EXPECT_EQ(source.features.kerning().size(), 4u) << "pruning the copy left the source alone";
  ASSERT_TRUE(target.features.layoutFea);
  EXPECT_EQ(target.features.layoutFea->getFont(), &target);

  ku::Font bare;
  ku::copyAndPrune(target.features, bare.features);
  EXPECT_FALSE(target.features.layoutFea);
}

TEST(FontFeatures, KernFeatureFromPairsAndRulesOfMissingGlyphs) {
  LogCapture log;
  ku::Font font;
  addGlyphs(font, {"ffKern.a", "ffKern.b"});
  EXPECT_FALSE(ku::addKernFeature(font.features));
  EXPECT_EQ(log.text(), "") << "no pairs: nothing to report";

  ku::setPairs(font.features, {{"ffKern.a", "ffKern.b", -5}});
  EXPECT_TRUE(ku::addKernFeature(font.features));
  EXPECT_TRUE(ku::hasFeature(font.features, "kern"));
  EXPECT_TRUE(ku::hasTable(font.features, 2));
  EXPECT_FALSE(ku::addKernFeature(font.features)) << "the feature exists";
  ku::KerningMap extracted;
  // Reading the pairs back out of the new GPOS lookup has to give the map they came from.
  font.features.layoutFea->extractKerning(extracted);
  EXPECT_EQ(extracted, font.features.kerning());

  // Every glyph of the rule is missing: the compile succeeds and the rule
  // goes with the glyphs.
  std::istringstream text("feature liga { sub f i by fi; } liga;");
  EXPECT_TRUE(ku::compileFeatures(font.features, &text, "Test Font"));
  EXPECT_FALSE(ku::hasTable(font.features, 1));
  EXPECT_EQ(log.text(), "");

  // A layout document without tables reads and leaves no GSUB or GPOS.
  std::istringstream xml("<ttFont/>");
  EXPECT_TRUE(ku::readXml(font.features, &xml));
  EXPECT_FALSE(ku::hasTable(font.features, 1));
  EXPECT_FALSE(ku::hasTable(font.features, 2));
}

// Pairs of a 'kern' table beside a GPOS whose kern feature is Hebrew's
// only: the Latin pair joins GPOS under the default script, which Latin
// text falls back to; the Hebrew pair stays with GPOS's own value. A second
// call finds the lookup of the first and decides alike.
TEST(FontFeatures, LegacyPairsJoinTheScriptsTheGposDoesNotKern) {
  // The code points tie the glyphs to scripts: 0x41 and 0x56 are Latin letters, 0x5D0 and 0x5D1
  // Hebrew ones.
  ku::Font font;
  for (const auto& [name, code] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"ffLegacy.A", 0x41}, {"ffLegacy.V", 0x56}, {"ffLegacy.alef", 0x5D0}, {"ffLegacy.bet", 0x5D1}}) {
    auto* g = new ku::Glyph;
    g->name = name;
    g->unicodes.push_back(code);
    font.glyphs.push_back(g);
  }
  // The dist rule moves nothing, but it gives the default script an entry in GPOS that has no kern
  // feature.
  std::istringstream text(
      "languagesystem DFLT dflt; languagesystem hebr dflt;\n"
      "feature kern { script hebr; pos ffLegacy.alef ffLegacy.bet -20; } kern;\n"
      "feature dist { pos ffLegacy.A 0; } dist;\n");
  ASSERT_TRUE(ku::compileFeatures(font.features, &text, "Test Font"));
  // The Hebrew pair is -90 here and -20 in GPOS, so the value found later tells which source won.
  ku::setPairs(font.features, {{"ffLegacy.A", "ffLegacy.V", -80}, {"ffLegacy.alef", "ffLegacy.bet", -90}});
  const ku::KerningMap latin{{id("ffLegacy.A"), {{id("ffLegacy.V"), -80}}}};
  EXPECT_EQ(ku::legacyPairsToCarry(font.features), latin);
  const auto& gpos = font.features.layoutFea->gpos();
  // The count before the first call. gpos is a reference, so the loop sees the layout as it
  // changes, and the count has to be one higher after both calls, not two higher after the second.
  const std::size_t lookups = gpos.lookups.lookups.size();
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    EXPECT_EQ(ku::addLegacyKerning(font.features), latin);
    EXPECT_EQ(gpos.lookups.lookups.size(), lookups + 1);
    EXPECT_EQ(gpos.scripts.count(ot::Tag("latn")), 0u) << "the default script stands in for Latin";
    ku::KerningMap kerned;
    font.features.layoutFea->extractKerning(kerned);
    EXPECT_EQ(kerned.find(id("ffLegacy.A"), id("ffLegacy.V")), -80);
    EXPECT_EQ(kerned.find(id("ffLegacy.alef"), id("ffLegacy.bet")), -20);
  }
  // In the end each language system has a kern feature with exactly one lookup: its own for
  // Hebrew, the added one for the default script. A second lookup would mean that the pairs had
  // been added twice or to a script already kerned.
  for (const auto& [scriptTag, script] : gpos.scripts)
    for (const auto& [languageTag, language] : script.languages) {
      SCOPED_TRACE(scriptTag.str() + "/" + languageTag.str());
      const auto kern = language.features.find(ot::Tag("kern"));
      ASSERT_NE(kern, language.features.end());
      EXPECT_EQ(kern->second.lookups.size(), 1u);
    }
}

}}  // namespace KESTREL_UNITY_ID
