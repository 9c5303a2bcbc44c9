#include "layout/glyphorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "layout/glyphnamesengine.h"
#include "model/glyph.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Glyphs made for one test, released at its end. The registry is run-wide,
// so every test uses names of its own and compares ids relative to each
// other.
class Glyphs {
public:
  ~Glyphs() {
    for (ku::Glyph* g : vector)
      if (g) g->remove();
  }
  ku::Glyph* add(const std::string& name) {
    auto* g = new ku::Glyph;
    g->name = name;
    vector.push_back(g);
    return g;
  }
  std::vector<ku::Glyph*> vector;
};

using ot_layout::GlyphNamesEngine;

}  // namespace

TEST(GlyphNamesEngine, GivesEachNewNameTheNextId) {
  Glyphs glyphs;
  glyphs.add("reg.notdef");
  glyphs.add("reg.a");
  glyphs.add("reg.b");
  EXPECT_EQ(GlyphNamesEngine::getGlyphId("reg.a"), 0u);  // lookups never register
  GlyphNamesEngine::addGlyphs(glyphs.vector);
  const uint32_t first = GlyphNamesEngine::getGlyphId("reg.notdef");
  ASSERT_NE(first, 0u);
  EXPECT_EQ(GlyphNamesEngine::getGlyphId("reg.a"), first + 1);
  EXPECT_EQ(GlyphNamesEngine::getGlyphId("reg.b"), first + 2);

  // A known name keeps its id; only the new one is counted on.
  std::list<ku::Glyph*> more = {glyphs.vector[2], nullptr, glyphs.add("reg.c")};
  GlyphNamesEngine::addGlyphs(more);
  EXPECT_EQ(GlyphNamesEngine::getGlyphId("reg.b"), first + 2);
  EXPECT_EQ(GlyphNamesEngine::getGlyphId("reg.c"), first + 3);
  EXPECT_EQ(GlyphNamesEngine::getGlyphName(first + 3), "reg.c");
  EXPECT_EQ(ot_layout::glyphNameById(first + 1), "reg.a");
  EXPECT_EQ(ot_layout::glyphNameById(0), "");
  EXPECT_EQ(ot_layout::glyphNameById(0xFFFFFFF0u), "");
}

// Names registered in batches that grow the registry several times over,
// some of them sharing long beginnings: each keeps its id and is found by
// it, and names that only begin alike are not taken for one another.
TEST(GlyphNamesEngine, KeepsEveryNameThroughGrowth) {
  std::vector<std::string> names;
  for (int i = 0; i < 20000; ++i)
    names.push_back(i % 2 ? "grow.uni" + std::to_string(i) : "grow.a.long.shared.beginning." + std::to_string(i));
  std::vector<std::uint32_t> ids;
  for (std::size_t start = 0; start < names.size(); start += 5000) {
    Glyphs batch;
    for (std::size_t i = start; i < start + 5000; ++i) batch.add(names[i]);
    std::vector<std::uint32_t> given;
    ASSERT_TRUE(GlyphNamesEngine::addGlyphs(batch.vector, given));
    ids.insert(ids.end(), given.begin(), given.end());
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(ids[i], ids[0] + i) << names[i];
    ASSERT_EQ(GlyphNamesEngine::getGlyphId(names[i]), ids[i]) << names[i];
    ASSERT_EQ(GlyphNamesEngine::getGlyphName(ids[i]), names[i]);
  }
  EXPECT_EQ(GlyphNamesEngine::getGlyphId("grow.uni"), 0u);
  EXPECT_EQ(GlyphNamesEngine::getGlyphId("grow.a.long.shared.beginning.1"), 0u);
}

TEST(GlyphNamesEngine, UnnamedGlyphsGetAFreshPositionNameEachTime) {
  Glyphs glyphs;
  glyphs.add("unnamed.a");
  glyphs.vector.push_back(nullptr);  // still takes a position
  glyphs.add("");
  GlyphNamesEngine::addGlyphs(glyphs.vector);
  const uint32_t id = GlyphNamesEngine::getGlyphId("_2");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(id, GlyphNamesEngine::getGlyphId("unnamed.a") + 1);
  GlyphNamesEngine::addGlyphs(glyphs.vector);
  const uint32_t again = GlyphNamesEngine::getGlyphId("_2");
  EXPECT_GT(again, id);
  EXPECT_EQ(GlyphNamesEngine::getGlyphName(id), "_2");  // the old id keeps its name

  // The underscore name is not the glyph's: the order does not map it.
  ot_layout::GlyphOrder order(glyphs.vector, nullptr);
  EXPECT_EQ(order.getGlyphId(2), 0u);
  EXPECT_FALSE(order.hasGlyphId(again));
  EXPECT_EQ(order.getGlyphId(0), GlyphNamesEngine::getGlyphId("unnamed.a"));
}

TEST(GlyphOrder, MapsIndicesAndIdsBothWays) {
  Glyphs glyphs;
  for (const char* name : {"ord.notdef", "ord.a", "ord.b", "ord.a"}) glyphs.add(name);
  glyphs.vector.insert(glyphs.vector.begin() + 1, nullptr);  // index 1 stays empty

  // Without a font nothing is registered, so nothing is mapped.
  ot_layout::GlyphOrder unregistered(glyphs.vector, nullptr);
  EXPECT_EQ(unregistered.getGlyphId(0), 0u);

  // With a font the names are registered first. Only the pointer's presence
  // matters here.
  int fontStandIn = 0;
  ot_layout::GlyphOrder order(glyphs.vector, reinterpret_cast<const ku::Font*>(&fontStandIn));
  const uint32_t notdef = GlyphNamesEngine::getGlyphId("ord.notdef");
  const uint32_t a = GlyphNamesEngine::getGlyphId("ord.a");
  const uint32_t b = GlyphNamesEngine::getGlyphId("ord.b");
  ASSERT_NE(notdef, 0u);
  EXPECT_EQ(order.getGlyphId(0), notdef);
  EXPECT_EQ(order.getGlyphId(1), 0u);
  EXPECT_EQ(order.getGlyphId(2), a);
  EXPECT_EQ(order.getGlyphId(3), b);
  EXPECT_EQ(order.getGlyphId(4), a);  // duplicate names share an id...
  EXPECT_EQ(order.getGlyphIndex(a), 4);  // ...which maps back to the later index
  EXPECT_EQ(order.getGlyphIndex(b), 3);
  EXPECT_EQ(order.getGlyphIndex(notdef), 0);
  EXPECT_TRUE(order.hasGlyphId(notdef));
  EXPECT_EQ(order.getGlyphIndex(0xFFFFFFF0u), 0);
  EXPECT_FALSE(order.hasGlyphId(0xFFFFFFF0u));
  // Every mapped id once, ascending.
  std::vector<uint32_t> ids{notdef, a, b};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(order.allIds(), ids);
  EXPECT_EQ(order.size(), 3u);

  // The earlier order is a snapshot and reassigning rebuilds it.
  EXPECT_EQ(unregistered.getGlyphId(0), 0u);
  unregistered.assign(glyphs.vector);
  EXPECT_EQ(unregistered.getGlyphId(0), notdef);
}

// Glyph indices are 16-bit: past 65 535 a position wraps onto the index it
// shares the low bits with, the later glyph taking that index's id, while
// the earlier glyph's id still maps to the same index. Indices beyond the
// glyph count are counted only past the vector's true length.
TEST(GlyphOrder, PositionsPastSixteenBitsWrap) {
  Glyphs glyphs;
  auto placeAt = [&glyphs](std::size_t position, const char* name) {
    if (glyphs.vector.size() <= position) glyphs.vector.resize(position + 1, nullptr);
    glyphs.vector[position] = new ku::Glyph;
    glyphs.vector[position]->name = name;
  };
  placeAt(2, "wrap.early");
  placeAt(0x10002, "wrap.late");  // wraps to index 2
  placeAt(0x10003, "wrap.last");  // wraps to index 3

  int fontStandIn = 0;
  ot_layout::GlyphOrder order(glyphs.vector, reinterpret_cast<const ku::Font*>(&fontStandIn));
  const uint32_t earlyId = GlyphNamesEngine::getGlyphId("wrap.early");
  const uint32_t lateId = GlyphNamesEngine::getGlyphId("wrap.late");
  const uint32_t lastId = GlyphNamesEngine::getGlyphId("wrap.last");
  EXPECT_EQ(order.getGlyphId(0), 0u);
  EXPECT_EQ(order.getGlyphId(2), lateId);
  EXPECT_EQ(order.getGlyphId(3), lastId);
  EXPECT_EQ(order.getGlyphIndex(earlyId), 2);
  EXPECT_EQ(order.getGlyphIndex(lateId), 2);
  EXPECT_EQ(order.getGlyphIndex(lastId), 3);
  EXPECT_EQ(order.size(), 3u);
  order.resetIndicesBeyondCount();
  EXPECT_EQ(order.getGlyphId(0xFFFF), 0u);
  EXPECT_EQ(order.indicesBeyondCount(), 0u);
}

// Made with a font, an order takes the ids that registering the names
// gives; they must be the ids a lookup afterwards gives, as in an order
// assigned from the same vector. Names known before in another order make
// the ids come unsorted; an unnamed glyph registers a position name that
// another glyph of the vector carries, and takes its id over.
TEST(GlyphOrder, RegisteringGivesTheIdsLookupsGive) {
  Glyphs earlier;
  for (const char* name : {"reg2.c", "reg2.b"}) earlier.add(name);
  GlyphNamesEngine::addGlyphs(earlier.vector);

  std::vector<std::string> clash(58, "-");  // "-": a null entry
  clash[0] = "_57";
  clash[1] = "reg2.f";
  clash[57] = "";
  const std::vector<std::vector<std::string>> cases = {
      {"reg2.a", "reg2.b", "reg2.c", "-", "reg2.b", "reg2.d"}, {"reg2.e", "reg2.e"}, clash};
  int fontStandIn = 0;
  const auto* font = reinterpret_cast<const ku::Font*>(&fontStandIn);
  for (const std::vector<std::string>& names : cases) {
    SCOPED_TRACE(names.size());
    Glyphs glyphs;
    for (const std::string& name : names) {
      if (name == "-")
        glyphs.vector.push_back(nullptr);
      else
        glyphs.add(name);
    }
    ot_layout::GlyphOrder order(glyphs.vector, font);
    ot_layout::GlyphOrder lookedUp;
    lookedUp.assign(glyphs.vector);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(order.getGlyphId(static_cast<uint16_t>(i)), lookedUp.getGlyphId(static_cast<uint16_t>(i))) << i;
      if (names[i] != "-" && !names[i].empty()) {
        EXPECT_NE(order.getGlyphId(static_cast<uint16_t>(i)), 0u) << i;
      }
    }
    EXPECT_EQ(order.allIds(), lookedUp.allIds());
    for (uint32_t id : lookedUp.allIds()) EXPECT_EQ(order.getGlyphIndex(id), lookedUp.getGlyphIndex(id));
  }
  EXPECT_EQ(GlyphNamesEngine::getGlyphName(GlyphNamesEngine::getGlyphId("_57")), "_57");
}

}}  // namespace KESTREL_UNITY_ID
