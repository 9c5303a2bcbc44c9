#include "model/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/matrix.h"
#include "model/workers.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Appends a new glyph (the font takes the first reference) and returns it.
ku::Glyph* addGlyph(ku::Font& font, const std::string& name, double width = 500,
                    std::vector<std::uint32_t> codes = {}) {
  auto* g = new ku::Glyph;
  g->name = name;
  g->advance.x = width;
  g->unicodes = std::move(codes);
  font.glyphs.push_back(g);
  return g;
}

std::vector<std::string> names(const ku::Font& font) {
  std::vector<std::string> out;
  for (const ku::Glyph* g : font.glyphs) out.push_back(g ? g->name : "<null>");
  return out;
}

// A glyph whose TrueType data gives it a box.
void giveBox(ku::Glyph* g, std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1) {
  ku::TrueTypeData* tt = g->trueTypeData();
  tt->kind = ku::TrueTypeData::kOutline;
  tt->points.push_back({});
  tt->xMin = x0;
  tt->leftSideBearing = x0;  // a box that agrees with the side bearing
  tt->yMin = y0;
  tt->xMax = x1;
  tt->yMax = y1;
}

}  // namespace

TEST(Font, NewFontIsAttachedToItsFeatures) {
  ku::Font font;
  EXPECT_EQ(font.refCount(), 1);
  EXPECT_EQ(font.features.owner, &font);
  EXPECT_FALSE(font.features.namesRegistered);
  EXPECT_EQ(font.copy(), nullptr);
  EXPECT_GE(font.created.tm_year, 120);  // stamped with the current year
}

TEST(Font, FindsRejectNoneValuesAndLastGlyphWins) {
  ku::Font font;
  ku::Glyph* a1 = addGlyph(font, "a", 500, {97});
  ku::Glyph* a2 = addGlyph(font, "a", 500, {97});
  a1->uniqueId = a2->uniqueId = 77;

  EXPECT_EQ(font.findGlyph(""), nullptr);
  EXPECT_TRUE(font.glyphsByName.empty()) << "an empty name must not fill the caches";
  EXPECT_EQ(font.findGlyphById(0), nullptr);
  EXPECT_EQ(font.findGlyphByUnicode(0xFFFFFFFFu), nullptr);

  EXPECT_EQ(font.findGlyph("a"), a2);
  EXPECT_EQ(font.findGlyphByUnicode(97), a2);
  EXPECT_EQ(font.findGlyphById(77), a2);
  ASSERT_EQ(font.glyphVector.size(), 2u);
  EXPECT_EQ(font.glyphVector[0], a1);
}

// The maps are filled from sorted keys (names sorted by their first eight
// bytes first), side by side on several workers for a big font: whatever
// the thread count they must equal what assigning each key in list order
// gives, the last glyph winning. Names that agree in their first eight
// bytes, run on with zero bytes or use bytes above 0x7F test the order.
TEST(Font, MapsEqualAssigningEachKeyInListOrder) {
  const std::vector<std::string> tricky = {
      "a", std::string("a\0", 2), std::string("a\0\0", 3), "abcdefgh", "abcdefghi", std::string("abcdefgh\0x", 10),
      "abcdefgg~", "\xff", "\xc3\xa9", "b", "a", "abcdefgh", "Z", "_", std::string("\0", 1)};
  ku::Font font;
  // Enough glyphs to be spread over the workers.
  for (std::size_t i = 0; i < 30000; ++i) {
    std::string name = i < tricky.size() ? tricky[i] : "cid" + std::to_string((i * 7919) % 20000);
    if (i % 5000 == 4999) name.clear();  // unnamed glyphs are not in the name map
    const auto code = static_cast<std::uint32_t>((i * 31) % 9000);
    ku::Glyph* g = addGlyph(font, name, 500, {code, static_cast<std::uint32_t>(0x10000u + i % 3)});
    g->uniqueId = static_cast<std::uint32_t>((i * 2654435761u) % 12000);  // 0 for some: not in the id map
    if (i % 7000 == 6999) font.glyphs.push_back(nullptr);
  }
  std::map<std::uint32_t, ku::Glyph*> byId, byUnicode;
  std::map<std::string, ku::Glyph*> byName;
  for (ku::Glyph* g : font.glyphs) {
    if (!g) continue;
    if (g->uniqueId != 0) byId[g->uniqueId] = g;
    if (!g->name.empty()) byName[g->name] = g;
    for (std::uint32_t code : g->unicodes) byUnicode[code] = g;
  }
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    ku::setWorkerCount(workers);
    int alongside = 0;
    font.rebuildGlyphMaps([&] { ++alongside; });
    EXPECT_EQ(alongside, 1);
    EXPECT_TRUE(font.glyphsById == byId);
    EXPECT_TRUE(font.glyphsByName == byName);
    EXPECT_TRUE(font.glyphsByUnicode == byUnicode);
    EXPECT_EQ(font.glyphVector, std::vector<ku::Glyph*>(font.glyphs.begin(), font.glyphs.end()));
    font.rebuildGlyphMaps();  // again, without work beside it: nothing left over
    EXPECT_TRUE(font.glyphsByName == byName);
    EXPECT_TRUE(font.glyphsById == byId);
  }
  ku::setWorkerCount(0);
  EXPECT_EQ(font.findGlyph(std::string("a\0", 2)), font.glyphVector[1]);
  EXPECT_EQ(font.findGlyph("abcdefgh"), font.glyphVector[11]);
}

TEST(Font, CachesAreStaleUntilRebuilt) {
  ku::Font font;
  addGlyph(font, "a");
  ASSERT_NE(font.findGlyph("a"), nullptr);
  ku::Glyph* b = addGlyph(font, "b", 500, {98});
  EXPECT_EQ(font.findGlyph("b"), nullptr);
  // The code-point cache was empty, so this find rebuilds everything.
  EXPECT_EQ(font.findGlyphByUnicode(98), b);
  EXPECT_EQ(font.findGlyph("b"), b);

  font.glyphs.push_back(nullptr);  // null entries are tolerated everywhere
  font.rebuildGlyphMaps();
  EXPECT_EQ(font.glyphVector.size(), 3u);
  EXPECT_EQ(font.glyphVector[2], nullptr);
}

// Filling only the name map leaves no stale entry in the other two: a find
// by code point or id then fills them from the list as it is, and the name
// map is the one a full rebuild gives.
TEST(Font, NameMapAloneEmptiesTheOtherCaches) {
  ku::Font font;
  ku::Glyph* a = addGlyph(font, "a", 500, {97});
  ku::Glyph* b = addGlyph(font, "b", 500, {98});
  a->uniqueId = 11;
  b->uniqueId = 12;
  font.rebuildGlyphMaps();
  // Edited after the full rebuild: the code point and id move from a to c.
  a->unicodes = {0x3B1};
  a->uniqueId = 13;
  ku::Glyph* c = addGlyph(font, "c", 500, {97});
  c->uniqueId = 11;
  font.glyphs.push_back(nullptr);
  int alongside = 0;
  font.rebuildNameMap([&] { ++alongside; });
  EXPECT_EQ(alongside, 1);
  font.rebuildNameMap(nullptr);
  EXPECT_EQ(font.glyphsByName, (std::map<std::string, ku::Glyph*>{{"a", a}, {"b", b}, {"c", c}}));
  EXPECT_EQ(font.glyphVector, std::vector<ku::Glyph*>(font.glyphs.begin(), font.glyphs.end()));
  EXPECT_TRUE(font.glyphsByUnicode.empty());
  EXPECT_TRUE(font.glyphsById.empty());
  EXPECT_EQ(font.findGlyphByUnicode(97), c);
  EXPECT_EQ(font.findGlyphById(11), c);
  EXPECT_EQ(font.findGlyphById(13), a);
  EXPECT_EQ(font.glyphsByUnicode, (std::map<std::uint32_t, ku::Glyph*>{{97, c}, {98, b}, {0x3B1, a}}));
}

TEST(Font, OwnsOneReferencePerGlyphAcrossCopies) {
  ku::Glyph* g = nullptr;
  ku::Ref<ku::Glyph> observer;
  {
    auto* font = new ku::Font;
    g = addGlyph(*font, "a", 500, {97});
    observer = ku::Ref<ku::Glyph>::share(g);
    font->glyphs.push_back(nullptr);
    font->rawTables["GSUB"] = "xx";
    EXPECT_EQ(g->refCount(), 2);

    {
      ku::Font copy(*font);
      EXPECT_EQ(copy.refCount(), 1);
      EXPECT_EQ(g->refCount(), 3);
      EXPECT_EQ(copy.features.owner, &copy);
      EXPECT_EQ(copy.findGlyphByUnicode(97), g);
      EXPECT_EQ(copy.glyphs.size(), 2u);
      EXPECT_EQ(copy.rawTables.at("GSUB"), "xx");

      ku::Font other;
      ku::Glyph* lost = addGlyph(other, "b");
      ku::Ref<ku::Glyph> lostObserver = ku::Ref<ku::Glyph>::share(lost);
      other = copy;
      EXPECT_EQ(lost->refCount(), 1) << "assignment releases the old glyphs";
      EXPECT_EQ(g->refCount(), 4);
      EXPECT_EQ(other.features.owner, &other);
      const ku::Font& self = other;
      other = self;
      EXPECT_EQ(g->refCount(), 4);
    }
    EXPECT_EQ(g->refCount(), 2);
    font->remove();
  }
  EXPECT_EQ(observer->refCount(), 1);
}

TEST(Font, EnsureStandardGlyphsOnTinyFonts) {
  ku::Font empty;
  EXPECT_FALSE(empty.ensureStandardGlyphs(1, 1000));
  EXPECT_TRUE(empty.glyphs.empty());

  ku::Font one;
  addGlyph(one, "A");
  EXPECT_TRUE(one.ensureStandardGlyphs(1, 1000));
  EXPECT_EQ(names(one), (std::vector<std::string>{".notdef", "A"}));
  EXPECT_EQ(one.glyphs.front()->advance.x, 500);
  EXPECT_EQ(one.glyphs.back()->index, 1);

  // An empty, zero-width ".null" stays where it is, with its name.
  ku::Font kept;
  addGlyph(kept, ".notdef");
  addGlyph(kept, ".null", 0);
  EXPECT_FALSE(kept.ensureStandardGlyphs(1, 1000));
  EXPECT_EQ(names(kept), (std::vector<std::string>{".notdef", ".null"}));
  EXPECT_TRUE(kept.glyphs.back()->unicodes.empty());

  // With a width it is not a proper NULL glyph: it is renamed and takes
  // code point 0 from whoever had it.
  ku::Font renamed;
  addGlyph(renamed, ".notdef", 500, {0});
  ku::Glyph* null = addGlyph(renamed, ".null", 100);
  renamed.ensureStandardGlyphs(1, 1000);
  EXPECT_EQ(null->name, "NULL");
  EXPECT_EQ(null->unicodes, (std::vector<std::uint32_t>{0}));
  EXPECT_TRUE(renamed.glyphs.front()->unicodes.empty());
  EXPECT_EQ(renamed.findGlyph("NULL"), null);
}

TEST(Font, EnsureStandardGlyphsMovesRenamesAndSorts) {
  ku::Font font;
  addGlyph(font, "B", 600, {66});
  ku::Glyph* space = addGlyph(font, "uni0020", 300, {32});
  addGlyph(font, ".notdef");
  addGlyph(font, "A", 600, {65});
  ku::Glyph* cr = addGlyph(font, "nonmarkingreturn", 250, {13, 10});
  addGlyph(font, "Z", 600);
  addGlyph(font, "a", 600, {97});
  font.findGlyph("A");  // fill the caches; the positions change under them

  EXPECT_TRUE(font.ensureStandardGlyphs(ku::Font::kSortByUnicode, 1000));
  EXPECT_EQ(names(font), (std::vector<std::string>{".notdef", "NULL", "CR", "uni0020", "A", "B", "a", "Z"}));
  int index = 0;
  for (const ku::Glyph* g : font.glyphs) EXPECT_EQ(g->index, index++);

  ku::Glyph* null = *std::next(font.glyphs.begin());
  EXPECT_EQ(null->advance.x, 0);
  EXPECT_EQ(null->unicodes, (std::vector<std::uint32_t>{0}));
  // Moved CR: renamed, and code point 13 now last in its list.
  EXPECT_EQ(cr->unicodes, (std::vector<std::uint32_t>{10, 13}));
  EXPECT_EQ(space->unicodes, (std::vector<std::uint32_t>{32}));
  EXPECT_EQ(font.findGlyph("CR"), cr);
  EXPECT_EQ(font.findGlyph("nonmarkingreturn"), nullptr);
  EXPECT_EQ(font.glyphVector.at(3), space);

  // Run again: nothing left to do.
  EXPECT_FALSE(font.ensureStandardGlyphs(ku::Font::kSortByUnicode, 1000));
}

TEST(Font, EnsureStandardGlyphsCreatesMissingOnes) {
  ku::Font font;
  addGlyph(font, "tab", 100, {9});
  for (const char* n : {"e", "d", "c", "b"}) addGlyph(font, n);

  // Five glyphs: the four standard glyphs are made, but nothing is sorted.
  EXPECT_TRUE(font.ensureStandardGlyphs(ku::Font::kSortByName, 1200));
  EXPECT_EQ(names(font),
            (std::vector<std::string>{".notdef", "NULL", "CR", "space", "tab", "e", "d", "c", "b"}));
  auto it = font.glyphs.begin();
  EXPECT_EQ((*it++)->advance.x, 600);
  EXPECT_EQ((*it++)->advance.x, 0);
  ku::Glyph* cr = *it++;
  EXPECT_EQ(cr->advance.x, 300);
  EXPECT_EQ(cr->unicodes, (std::vector<std::uint32_t>{13}));
  ku::Glyph* space = *it++;
  EXPECT_EQ(space->advance.x, 400);
  EXPECT_EQ(space->unicodes, (std::vector<std::uint32_t>{32, 9}));
  EXPECT_EQ((*it)->unicodes, (std::vector<std::uint32_t>{9})) << "code 9 is not taken from others";
}

TEST(Font, EnsureStandardGlyphsAddNoneWhereMappedOrAtTheGlyphLimit) {
  // Blank glyphs the font maps U+0000, U+000D and U+0020 to (CID-keyed
  // names) are moved into place: nothing is added. A drawn glyph at U+000D
  // is no CR glyph: a new one takes the code point from it.
  {
    ku::Font font;
    addGlyph(font, ".notdef");
    ku::Glyph* space = addGlyph(font, "cid00001", 300, {32});
    ku::Glyph* null = addGlyph(font, "cid00002", 0, {0});
    addGlyph(font, "A", 600, {65});
    ku::Glyph* space2 = addGlyph(font, "cid00004", 300, {0x3000});
    ku::Glyph* cr = addGlyph(font, "cid00005", 250, {13});
    std::vector<std::string> notAdded;
    EXPECT_TRUE(font.ensureStandardGlyphs(ku::Font::kSortByUnicode, 1000, &notAdded));
    EXPECT_EQ(names(font), (std::vector<std::string>{".notdef", "NULL", "CR", "cid00001", "A", "cid00004"}));
    EXPECT_EQ(*std::next(font.glyphs.begin(), 1), null);
    EXPECT_EQ(*std::next(font.glyphs.begin(), 2), cr);
    EXPECT_EQ(*std::next(font.glyphs.begin(), 3), space);
    EXPECT_EQ(space->unicodes, (std::vector<std::uint32_t>{32}));
    EXPECT_EQ(space2->index, 5);
    EXPECT_TRUE(notAdded.empty());

    ku::Font drawn;
    addGlyph(drawn, ".notdef");
    addGlyph(drawn, "NULL", 0);
    ku::Glyph* ink = addGlyph(drawn, "uni000D", 500, {13});
    giveBox(ink, 0, 0, 100, 100);
    addGlyph(drawn, "space", 250, {32});
    EXPECT_TRUE(drawn.ensureStandardGlyphs(ku::Font::kSortByUnicode, 1000));
    EXPECT_EQ(names(drawn), (std::vector<std::string>{".notdef", "NULL", "CR", "space", "uni000D"}));
    EXPECT_TRUE(ink->unicodes.empty());
  }
  // A font of as many glyphs as an sfnt can number gets no new glyph; its
  // mapped space still moves into place, and the names not added are told.
  {
    ku::Font font;
    addGlyph(font, ".notdef");
    ku::Glyph* space = addGlyph(font, "cid00001", 300, {32});
    for (std::size_t i = 2; i < ku::Font::kMaxSfntGlyphs; ++i)
      addGlyph(font, "cid" + std::to_string(i), 1000, {static_cast<std::uint32_t>(0x4E00 + i)});
    std::vector<std::string> notAdded;
    EXPECT_TRUE(font.ensureStandardGlyphs(ku::Font::kSortByUnicode, 1000, &notAdded));
    EXPECT_EQ(font.glyphs.size(), ku::Font::kMaxSfntGlyphs);
    EXPECT_EQ(*std::next(font.glyphs.begin(), 3), space);
    EXPECT_EQ(notAdded, (std::vector<std::string>{"NULL", "CR"}));
    EXPECT_EQ(font.findGlyph("NULL"), nullptr);
    EXPECT_EQ(font.glyphs.back()->index, static_cast<std::int32_t>(ku::Font::kMaxSfntGlyphs - 1));

    // One glyph below the limit: the first missing glyph fills it.
    ku::Glyph* last = font.glyphs.back();
    font.glyphs.pop_back();
    last->remove();  // the font's reference
    notAdded.clear();
    font.ensureStandardGlyphs(ku::Font::kSortByUnicode, 1000, &notAdded);
    EXPECT_EQ(font.glyphs.size(), ku::Font::kMaxSfntGlyphs);
    EXPECT_EQ(notAdded, (std::vector<std::string>{"CR"}));
    EXPECT_NE(font.findGlyph("NULL"), nullptr);
  }
}

TEST(Font, EnsureStandardGlyphsKeepTestsAndSortOrders) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ku::Font font;
  addGlyph(font, ".notdef");
  addGlyph(font, "NUL", 0);
  addGlyph(font, "RETURN", nan);  // a NaN width still counts as a width
  addGlyph(font, "space", 250);
  font.glyphs.push_back(nullptr);
  addGlyph(font, "b");
  addGlyph(font, "");
  addGlyph(font, "a");

  EXPECT_TRUE(font.ensureStandardGlyphs(ku::Font::kSortByName, 1000));
  EXPECT_EQ(names(font), (std::vector<std::string>{".notdef", "NUL", "RETURN", "space", "a", "b", "", "<null>"}));

  // By code point: coded glyphs first by their first code, then by name.
  ku::Font coded;
  for (const char* n : {".notdef", "NULL", "CR", "space"}) addGlyph(coded, n, n[0] == 's' || n[0] == 'C' ? 100 : 0);
  addGlyph(coded, "y");
  addGlyph(coded, "x");
  addGlyph(coded, "two", 500, {0x32, 0x31});
  addGlyph(coded, "one", 500, {0x31});
  EXPECT_TRUE(coded.ensureStandardGlyphs(ku::Font::kSortByUnicode, 1000));
  EXPECT_EQ(names(coded), (std::vector<std::string>{".notdef", "NULL", "CR", "space", "one", "two", "x", "y"}));
}

TEST(Font, WholeFontQueries) {
  ku::Font font;
  EXPECT_EQ(font.averageWidth(), 0);
  EXPECT_FALSE(font.boundingBox(ku::Matrix()).isValid());

  ku::Glyph* a = addGlyph(font, "a", 500);
  font.glyphs.push_back(nullptr);
  EXPECT_EQ(font.averageWidth(), 250);

  giveBox(a, 0, 0, 100, 200);
  ku::Glyph* b = addGlyph(font, "b", 0);
  giveBox(b, -50, 10, 20, 20);
  ku::Glyph* comp = addGlyph(font, "comp", 0);  // resolves "a" in this font
  comp->components.emplace_back("a", ku::Matrix::translation(1000, 0));
  const ku::Rect box = font.boundingBox(ku::Matrix::scaling(2, 1));
  EXPECT_TRUE(box.isValid());
  EXPECT_EQ(box.x0, -100);
  EXPECT_EQ(box.y0, 0);
  EXPECT_EQ(box.x1, 2200);
  EXPECT_EQ(box.y1, 200);

  EXPECT_FALSE(font.hasPictures());
  EXPECT_FALSE(font.hasColors());
}

TEST(Font, WholeFontBoxResolvesComponentsToTheFirstGlyphOfTheName) {
  ku::Font font;
  giveBox(addGlyph(font, "a"), 0, 0, 100, 100);
  giveBox(addGlyph(font, "a"), 0, 0, 900, 900);  // a later glyph of the same name
  ku::Glyph* comp = addGlyph(font, "comp");
  comp->components.emplace_back("a", ku::Matrix::translation(0, 1000));
  comp->components.emplace_back("nowhere", ku::Matrix::translation(-5000, 0));
  comp->components.emplace_back("", ku::Matrix::translation(-5000, 0));
  // The second "a" counts as a glyph of its own, never as the component.
  EXPECT_EQ(font.boundingBox(ku::Matrix()), ku::Rect(0, 0, 900, 1100));
}

// What the whole-font box keeps serves a later pass over the very same
// glyphs, names on one glyph each; the boxes only when measured without a
// matrix, each as the glyph measures it.
TEST(Font, WholeFontBoxKeepsWhatALaterPassOverTheSameGlyphsCanUse) {
  ku::Font font;
  giveBox(addGlyph(font, "a"), 0, 0, 100, 100);
  addGlyph(font, "comp")->components.emplace_back("a", ku::Matrix::translation(0, 1000));
  font.glyphs.push_back(nullptr);
  std::vector<ku::Glyph*> list(font.glyphs.begin(), font.glyphs.end());

  ku::MeasuredGlyphs kept;
  EXPECT_EQ(kept.basesFor(list), nullptr);
  EXPECT_EQ(font.boundingBox(ku::Matrix(), &kept), ku::Rect(0, 0, 100, 1100));
  ASSERT_NE(kept.basesFor(list), nullptr);
  EXPECT_EQ(kept.basesFor(list)->at("a"), list[0]);
  ASSERT_EQ(kept.boxes.size(), 3u);
  EXPECT_EQ(kept.boxes[0], ku::Rect(0, 0, 100, 100));
  EXPECT_EQ(kept.boxes[1], ku::Rect(0, 1000, 100, 1100));
  EXPECT_FALSE(kept.boxes[2].isValid());

  std::vector<ku::Glyph*> reordered = list;
  std::swap(reordered[0], reordered[1]);
  EXPECT_EQ(kept.basesFor(reordered), nullptr);
  EXPECT_EQ(kept.basesFor(std::vector<ku::Glyph*>(list.begin(), list.end() - 1)), nullptr);

  font.boundingBox(ku::Matrix::scaling(2, 1), &kept);
  EXPECT_NE(kept.basesFor(list), nullptr);
  EXPECT_TRUE(kept.boxes.empty());

  giveBox(addGlyph(font, "a"), 0, 0, 900, 900);
  list.assign(font.glyphs.begin(), font.glyphs.end());
  font.boundingBox(ku::Matrix(), &kept);
  EXPECT_EQ(kept.basesFor(list), nullptr);
}

// The whole-font box is spread over the workers: any thread count gives the
// box one thread gives, with composites measuring a shared base glyph from
// several threads at once and the extremes in glyphs far apart.
TEST(Font, WholeFontBoxIsTheSameOnAnyThreadCount) {
  auto build = [](ku::Font& font) {
    for (int i = 0; i < 6000; ++i) {
      ku::Glyph* g = addGlyph(font, "g" + std::to_string(i));
      if (i % 3 == 2) {
        g->components.emplace_back("g0", ku::Matrix::translation(i % 97, -(i % 89)));
        continue;
      }
      // A cubic bulging past its end points, so the exact box flattens it.
      const double x = (i * 37) % 1000 - 500, y = (i * 53) % 800 - 400;
      ku::Contour c;
      c.nodes = {{ku::Node::Move, x, y}, {ku::Node::Cubic, x + 30.25, y + 90}, {ku::Node::Cubic, x + 60, y - 90},
                 {ku::Node::Line, x + 90, y}};
      g->kumoData()->addContour(c);
    }
  };
  ku::Font one, many;
  build(one);
  build(many);
  ku::setWorkerCount(1);
  const ku::Rect alone = one.boundingBox(ku::Matrix::scaling(1.5, 1));
  ku::setWorkerCount(4);
  const ku::Rect spread = many.boundingBox(ku::Matrix::scaling(1.5, 1));
  ku::setWorkerCount(0);
  ASSERT_TRUE(alone.isValid());
  EXPECT_EQ(spread.x0, alone.x0);
  EXPECT_EQ(spread.y0, alone.y0);
  EXPECT_EQ(spread.x1, alone.x1);
  EXPECT_EQ(spread.y1, alone.y1);
}

// Outlines made from TrueType points on the workers and measured as they
// are made keep the boxes a later measuring finds: each glyph's own, under
// any matrix, and the font's, composites included.
TEST(Font, OutlinesMeasuredAsTheyAreMadeGiveTheBoxesMeasuringGives) {
  auto build = [](ku::Font& font) {
    for (int i = 0; i < 3000; ++i) {
      ku::Glyph* g = addGlyph(font, "g" + std::to_string(i));
      if (i % 3 == 2) {
        g->components.emplace_back("g0", ku::Matrix::translation(i % 97, -(i % 89)));
        continue;
      }
      // The off-curve point lies past the others: the exact box ends
      // halfway to it.
      const auto x = static_cast<std::int16_t>((i * 37) % 1000 - 500), y = static_cast<std::int16_t>((i * 53) % 800);
      ku::TrueTypeData* tt = g->trueTypeData();
      tt->kind = ku::TrueTypeData::kOutline;
      tt->points = {{x, y, 1}, {static_cast<std::int16_t>(x + 45), static_cast<std::int16_t>(y + 91), 0},
                    {static_cast<std::int16_t>(x + 90), y, 1}};
      tt->endPtsOfContours = {2};
      tt->xMin = tt->leftSideBearing = x;
      g->kumoData()->deferTrueTypeOutline(tt);
    }
  };
  ku::Font made, measured;
  build(made);
  build(measured);
  ku::setWorkerCount(4);
  ku::makeNativeOutlines(made.glyphs);
  ku::makeNativeOutlines(measured.glyphs, true);
  ku::setWorkerCount(0);
  for (const ku::Matrix& m : {ku::Matrix(), ku::Matrix::scaling(1.5, 1)}) {
    auto a = made.glyphs.begin();
    for (ku::Glyph* b : measured.glyphs) {
      const ku::Rect fresh = (*a++)->kumoData()->boundingBox(m, true);
      EXPECT_EQ(b->kumoData()->boundingBox(m, true), fresh);
    }
    EXPECT_EQ(measured.boundingBox(m), made.boundingBox(m));
  }
  EXPECT_EQ(made.glyphs.front()->kumoData()->boundingBox(ku::Matrix(), true), ku::Rect(-500, 0, -410, 45.5));
}

TEST(Font, RemovesHintingAndLayoutTables) {
  ku::Font font;
  for (const char* tag : {"cvt", "prep", "fpgm", "GSUB", "GPOS", "GDEF", "JSTF", "BASE", "cvt "})
    font.rawTables[tag] = "data";
  ku::Glyph* g = addGlyph(font, "a");
  ku::TrueTypeData* tt = g->trueTypeData();
  tt->instructions = {0xB0, 0x01};
  tt->linearThreshold = 40;
  tt->deviceWidths[12] = 6;
  addGlyph(font, "plain");
  font.glyphs.push_back(nullptr);

  font.removeTrueTypeHinting();
  EXPECT_TRUE(tt->instructions.empty());
  EXPECT_TRUE(tt->deviceWidths.empty());
  EXPECT_EQ(tt->linearThreshold, 1);
  font.removeLayoutTables();
  std::vector<std::string> left;
  for (const auto& [tag, bytes] : font.rawTables) left.push_back(tag);
  EXPECT_EQ(left, (std::vector<std::string>{"BASE", "cvt "}));
}

}}  // namespace KESTREL_UNITY_ID
