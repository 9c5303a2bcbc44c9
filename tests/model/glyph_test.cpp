#include "model/glyph.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <list>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/contour.h"
#include "model/layer.h"
#include "model/shape.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

ku::Contour square(double x, double y, double size) {
  ku::Contour c;
  c.nodes = {ku::Node(ku::Node::Move, x, y), ku::Node(ku::Node::Line, x + size, y),
             ku::Node(ku::Node::Line, x + size, y + size), ku::Node(ku::Node::Line, x, y + size)};
  return c;
}

// Glyphs made for one test, released at its end.
class Glyphs {
public:
  ~Glyphs() {
    for (ku::Glyph* g : list) g->remove();
  }
  ku::Glyph* add(const std::string& name) {
    auto* g = new ku::Glyph;
    g->name = name;
    list.push_back(g);
    return g;
  }
  ku::GlyphSet set() const { return ku::GlyphSet(&list); }

  std::vector<ku::Glyph*> list;
};

// A chain G0 -> G1 -> ... -> G(n-1): each glyph has a 10-unit square at
// x = 1000 * i and one component naming the next glyph.
void makeChain(Glyphs& glyphs, int n) {
  for (int i = 0; i < n; ++i) {
    ku::Glyph* g = glyphs.add("G" + std::to_string(i));
    g->kumoData()->addContour(square(1000.0 * i, 0, 10));
    if (i + 1 < n) g->components.emplace_back("G" + std::to_string(i + 1), ku::Matrix());
  }
}

std::clock_t clockZero() { return 0; }
std::clock_t clockBeef() { return 0xBEEF; }
std::atomic<int> clockReads{0};
std::clock_t countingClock() {
  ++clockReads;
  return 0x1F;
}

}  // namespace

TEST(Glyph, CopyIsIndependentAndAssignmentIsATwin) {
  Glyphs glyphs;
  ku::Glyph* source = glyphs.add("a");
  source->index = 7;
  source->addUnicode(0x61);
  source->components.emplace_back("b", ku::Matrix::translation(5, 0));
  source->kumoData()->addContour(square(0, 0, 100));
  source->trueTypeData()->advanceWidth = 500;

  auto* copy = new ku::Glyph(*source);
  EXPECT_EQ(copy->refCount(), 1);
  EXPECT_EQ(copy->name, "a");
  EXPECT_EQ(copy->unicodes, source->unicodes);
  EXPECT_EQ(copy->components, source->components);
  EXPECT_EQ(copy->index, -1);
  EXPECT_NE(copy->uniqueId, source->uniqueId);
  EXPECT_NE(copy->findKumoData(), source->findKumoData());
  EXPECT_EQ(copy->findTrueTypeData()->advanceWidth, 500);
  copy->kumoData()->bodyLayer().shapes.clear();
  EXPECT_EQ(source->kumoData()->bodyLayer().shapes.size(), 1u);

  ku::Glyph* twin = glyphs.add("other");
  *twin = *source;
  EXPECT_EQ(twin->name, "a");
  EXPECT_EQ(twin->index, 7);
  EXPECT_EQ(twin->uniqueId, source->uniqueId);
  EXPECT_EQ(twin->findKumoData(), source->findKumoData());
  EXPECT_EQ(source->findKumoData()->refCount(), 2);
  twin->kumoData()->bodyLayer().shapes.clear();
  EXPECT_TRUE(source->kumoData()->bodyLayer().shapes.empty());

  // The shared data outlives either holder.
  copy->remove();
  twin->removeData(ku::kKumoGlyphData);
  EXPECT_EQ(source->findKumoData()->refCount(), 1);
}

TEST(Glyph, CopyDropsPlainDataButAssignmentSharesIt) {
  Glyphs glyphs;
  ku::Glyph* source = glyphs.add("a");
  source->dataDict[ku::kPlainGlyphData] = ku::Ref<ku::GlyphData>::adopt(new ku::GlyphData);
  source->kumoData();
  source->trueTypeData();

  ku::Glyph copy(*source);
  EXPECT_FALSE(copy.hasData(ku::kPlainGlyphData));
  EXPECT_TRUE(copy.hasData(ku::kKumoGlyphData));
  EXPECT_TRUE(copy.hasData(ku::kTrueTypeGlyphData));

  ku::Glyph twin;
  twin = *source;
  EXPECT_EQ(twin.findData(ku::kPlainGlyphData), source->findData(ku::kPlainGlyphData));
}

TEST(Glyph, SharedDataCopyCopiesEachKindOnFirstEdit) {
  Glyphs glyphs;
  ku::Glyph* source = glyphs.add("a");
  source->index = 7;
  source->components.emplace_back("b", ku::Matrix());
  source->dataDict[ku::kPlainGlyphData] = ku::Ref<ku::GlyphData>::adopt(new ku::GlyphData);
  source->kumoData()->addContour(square(0, 0, 100));
  source->trueTypeData()->advanceWidth = 500;
  const ku::KumoData* sourceKumo = std::as_const(*source).findKumoData();
  const ku::TrueTypeData* sourceTrueType = std::as_const(*source).findTrueTypeData();

  // Each way of editing a kind, tried on a fresh copy.
  const std::vector<std::pair<const char*, void (*)(ku::Glyph&)>> edits = {
      {"findKumoData", [](ku::Glyph& g) { g.findKumoData()->bodyLayer().shapes.clear(); }},
      {"kumoData", [](ku::Glyph& g) { g.kumoData()->bodyLayer().shapes.clear(); }},
      {"bodyLayer", [](ku::Glyph& g) { g.bodyLayer()->shapes.clear(); }},
      {"transform", [](ku::Glyph& g) { g.transform(ku::Matrix::translation(10, 0)); }},
      {"dataUpdated", [](ku::Glyph& g) { g.dataUpdated(ku::kKumoGlyphData); }},
  };
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    ku::Glyph copy(*source, ku::Glyph::ShareData());
    EXPECT_EQ(copy.index, -1);
    EXPECT_NE(copy.uniqueId, source->uniqueId);
    EXPECT_EQ(copy.components, source->components);
    EXPECT_FALSE(copy.hasData(ku::kPlainGlyphData));
    // Reading shares.
    EXPECT_EQ(std::as_const(copy).findKumoData(), sourceKumo);
    EXPECT_EQ(std::as_const(copy).findTrueTypeData(), sourceTrueType);
    edit(copy);
    EXPECT_NE(std::as_const(copy).findKumoData(), sourceKumo);
    EXPECT_EQ(sourceKumo->refCount(), 1);
    // The user's glyph keeps its outline; a second edit stays with the copy.
    ASSERT_EQ(std::as_const(*source).findKumoData(), sourceKumo);
    EXPECT_EQ(source->bodyLayer()->shapes.size(), 1u);
    EXPECT_EQ(source->bodyLayer()->shapes[0].contours[0], square(0, 0, 100));
    ku::KumoData* own = copy.findKumoData();
    if (own) {
      EXPECT_EQ(copy.findKumoData(), own);
    }
  }

  ku::Glyph copy(*source, ku::Glyph::ShareData());
  copy.trueTypeData()->advanceWidth = 600;
  EXPECT_EQ(sourceTrueType->advanceWidth, 500);
  EXPECT_EQ(std::as_const(copy).findKumoData(), sourceKumo);  // the other kind is still shared
  // A copy of the copy is a deep copy, as ever.
  ku::Glyph deep(copy);
  EXPECT_NE(std::as_const(deep).findKumoData(), sourceKumo);
}

TEST(Glyph, SelfAssignmentKeepsTheData) {
  ku::Glyph glyph;
  glyph.kumoData()->addContour(square(0, 0, 10));
  ku::KumoData* data = glyph.findKumoData();
  const ku::Glyph& same = glyph;
  glyph = same;
  glyph.dataDict = glyph.dataDict;
  glyph.dataDict.copyFrom(glyph.dataDict);  // replaces the data by a copy of itself
  ASSERT_NE(glyph.findKumoData(), nullptr);
  EXPECT_NE(glyph.findKumoData(), data);
  EXPECT_EQ(glyph.findKumoData()->refCount(), 1);
  EXPECT_EQ(glyph.findKumoData()->bodyLayer().shapes.size(), 1u);
}

TEST(Glyph, DataIsCreatedOnceAndOnlyForKnownKinds) {
  ku::Glyph glyph;
  EXPECT_EQ(glyph.findKumoData(), nullptr);
  ku::GlyphData* first = glyph.data(ku::kKumoGlyphData);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getType(), ku::kKumoGlyphData);
  EXPECT_EQ(glyph.data(ku::kKumoGlyphData), first);
  EXPECT_EQ(glyph.trueTypeData()->getType(), ku::kTrueTypeGlyphData);
  for (auto kind : {ku::kPlainGlyphData, static_cast<ku::GlyphDataType>(3)}) {
    EXPECT_EQ(glyph.data(kind), nullptr);
    EXPECT_FALSE(glyph.hasData(kind));
  }
  EXPECT_EQ(glyph.dataDict.size(), 2u);
  EXPECT_TRUE(glyph.removeData(ku::kTrueTypeGlyphData));
  EXPECT_FALSE(glyph.removeData(ku::kTrueTypeGlyphData));
  EXPECT_EQ(glyph.bodyLayer(), nullptr);  // native data without "Body"
  glyph.kumoData()->bodyLayer();
  EXPECT_NE(glyph.bodyLayer(), nullptr);
}

TEST(GlyphDataDict, KindsAreWalkedInOrderWhateverOrderTheyCameIn) {
  const std::vector<std::vector<ku::GlyphDataType>> orders = {
      {ku::kPlainGlyphData, ku::kKumoGlyphData, ku::kTrueTypeGlyphData},
      {ku::kTrueTypeGlyphData, ku::kKumoGlyphData, ku::kPlainGlyphData},
      {ku::kKumoGlyphData, ku::kTrueTypeGlyphData, ku::kPlainGlyphData},
      {ku::kTrueTypeGlyphData, ku::kPlainGlyphData, ku::kKumoGlyphData},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    ku::GlyphDataDict dict;
    std::map<ku::GlyphDataType, ku::GlyphData*> objects;
    for (ku::GlyphDataType kind : order) {
      auto object = ku::Ref<ku::GlyphData>::adopt(new ku::GlyphData);
      objects[kind] = object.get();
      auto [at, inserted] = dict.emplace(kind, object);
      EXPECT_TRUE(inserted);
      EXPECT_EQ(at->first, kind);
      EXPECT_EQ(at->second.get(), object.get());
      // A second object of a kind already held leaves the first in place.
      auto other = ku::Ref<ku::GlyphData>::adopt(new ku::GlyphData);
      auto [same, again] = dict.emplace(kind, other);
      EXPECT_FALSE(again);
      EXPECT_EQ(same->second.get(), object.get());
      EXPECT_EQ(other->refCount(), 1);
    }
    using Entries = std::vector<std::pair<ku::GlyphDataType, ku::GlyphData*>>;
    Entries walked;
    for (const auto& [kind, object] : dict) walked.emplace_back(kind, object.get());
    EXPECT_EQ(walked, Entries(objects.begin(), objects.end()));
    for (const auto& [kind, object] : objects) {
      EXPECT_EQ(dict.count(kind), 1u);
      EXPECT_EQ(dict[kind].get(), object);
      EXPECT_EQ(std::as_const(dict).find(kind)->second.get(), object);
    }

    // Erasing the middle kind leaves the others in order; the next entry
    // comes back.
    auto next = dict.erase(dict.find(ku::kKumoGlyphData));
    ASSERT_NE(next, dict.end());
    EXPECT_EQ(next->first, ku::kTrueTypeGlyphData);
    EXPECT_EQ(dict.erase(ku::kKumoGlyphData), 0u);
    EXPECT_EQ(dict.find(ku::kKumoGlyphData), dict.end());
    EXPECT_EQ(dict.erase(ku::kPlainGlyphData), 1u);
    ASSERT_EQ(dict.size(), 1u);
    EXPECT_EQ(dict.begin()->second.get(), objects[ku::kTrueTypeGlyphData]);
    // operator[] of a missing kind puts an empty entry in its place.
    EXPECT_EQ(dict[ku::kKumoGlyphData].get(), nullptr);
    ASSERT_EQ(dict.size(), 2u);
    EXPECT_EQ(dict.begin()->first, ku::kKumoGlyphData);
    // Erasing the last entry lets go of its object.
    ku::GlyphData* last = objects[ku::kTrueTypeGlyphData];
    last->clone();
    EXPECT_EQ(last->refCount(), 2);
    EXPECT_EQ(dict.erase(ku::kTrueTypeGlyphData), 1u);
    EXPECT_EQ(last->refCount(), 1);
    last->remove();
    ASSERT_EQ(dict.size(), 1u);
    EXPECT_EQ(dict.begin()->first, ku::kKumoGlyphData);
  }
}

TEST(GlyphDataDict, ManyKindsStayInOrderThroughInsertsErasesCopiesAndMoves) {
  // More kinds than a glyph usually holds, in a scrambled order; each step
  // checks the walk against an ordered map of the same content.
  const std::vector<int> inserts = {5, 1, 7, 0, 3, 6, 2, 4};
  ku::GlyphDataDict dict;
  std::map<int, ku::GlyphData*> expected;
  auto walk = [](const ku::GlyphDataDict& d) {
    std::map<int, ku::GlyphData*> seen;
    int previous = -1;
    for (const auto& [kind, object] : d) {
      EXPECT_GT(static_cast<int>(kind), previous);
      previous = kind;
      seen[kind] = object.get();
    }
    EXPECT_EQ(seen.size(), d.size());
    return seen;
  };
  for (int kind : inserts) {
    SCOPED_TRACE(kind);
    auto object = ku::Ref<ku::GlyphData>::adopt(new ku::GlyphData);
    expected[kind] = object.get();
    if (kind % 2)
      dict[static_cast<ku::GlyphDataType>(kind)] = object;
    else
      EXPECT_TRUE(dict.emplace(static_cast<ku::GlyphDataType>(kind), object).second);
    EXPECT_EQ(walk(dict), expected);
    EXPECT_EQ(object->refCount(), 2);
  }
  ku::GlyphDataDict copy = dict;
  EXPECT_EQ(walk(copy), expected);
  EXPECT_EQ(expected[3]->refCount(), 2);
  ku::GlyphDataDict moved = std::move(copy);
  EXPECT_EQ(walk(moved), expected);
  EXPECT_EQ(expected[3]->refCount(), 2);
  moved = dict;  // the same content again, over a full dictionary
  EXPECT_EQ(expected[3]->refCount(), 2);
  moved.clear();
  EXPECT_EQ(expected[3]->refCount(), 1);

  // Erased down to nothing, from both ends and the middle.
  for (int kind : {7, 0, 4, 3, 5, 1, 6, 2}) {
    SCOPED_TRACE(kind);
    ku::GlyphData* object = expected[kind];
    object->clone();
    EXPECT_EQ(dict.erase(static_cast<ku::GlyphDataType>(kind)), 1u);
    EXPECT_EQ(object->refCount(), 1);
    object->remove();
    expected.erase(kind);
    EXPECT_EQ(walk(dict), expected);
    EXPECT_EQ(dict.empty(), expected.empty());
  }
  // Usable again once empty.
  dict[ku::kKumoGlyphData] = ku::Ref<ku::GlyphData>::adopt(new ku::GlyphData);
  EXPECT_EQ(dict.size(), 1u);
  EXPECT_EQ(dict.count(ku::kKumoGlyphData), 1u);
}

TEST(GlyphDataDict, CopiesShareAndDeepCopiesDoNotWhateverTheKindCount) {
  for (std::size_t kinds = 0; kinds <= 3; ++kinds) {
    SCOPED_TRACE(kinds);
    ku::Glyph glyph;
    if (kinds > 0) glyph.kumoData()->addContour(square(0, 0, 10));
    if (kinds > 1) glyph.trueTypeData()->advanceWidth = 300;
    if (kinds > 2) glyph.dataDict[ku::kPlainGlyphData] = ku::Ref<ku::GlyphData>::adopt(new ku::GlyphData);
    {
      ku::GlyphDataDict shared = glyph.dataDict;
      ASSERT_EQ(shared.size(), kinds);
      auto mine = glyph.dataDict.begin();
      for (const auto& [kind, object] : shared) {
        EXPECT_EQ(kind, mine->first);
        EXPECT_EQ(object.get(), mine->second.get());
        EXPECT_EQ(object->refCount(), 2);
        ++mine;
      }
    }
    for (const auto& [kind, object] : glyph.dataDict) EXPECT_EQ(object->refCount(), 1);
    ku::Glyph copy(glyph);
    // The plain kind has no deep copy.
    EXPECT_EQ(copy.dataDict.size(), std::min<std::size_t>(kinds, 2));
    for (const auto& [kind, object] : copy.dataDict) {
      EXPECT_NE(object.get(), glyph.findData(kind));
      EXPECT_EQ(object->getType(), kind);
    }
  }
}

TEST(Glyph, CodePointsKeepOrderAndHaveNoDuplicates) {
  ku::Glyph glyph;
  glyph.unicodes = {0x41, 0x42, 0x41, 0x43};
  glyph.removeUnicode(0x41);
  EXPECT_EQ(glyph.unicodes, (std::vector<uint32_t>{0x42, 0x43}));
  glyph.removeUnicode(0x99);
  glyph.addUnicode(0x42);
  glyph.addUnicode(0x44);
  EXPECT_EQ(glyph.unicodes, (std::vector<uint32_t>{0x42, 0x43, 0x44}));
}

TEST(Glyph, EditingOneKindDropsTheOthers) {
  ku::Glyph glyph;
  ku::KumoData* kumo = glyph.kumoData();
  kumo->addContour(square(0, 0, 100));
  glyph.trueTypeData();
  EXPECT_EQ(kumo->boundingBox(ku::Matrix(), true), ku::Rect(0, 0, 100, 100));
  kumo->bodyLayer().shapes[0].contours[0].nodes[2].point = ku::Point(200, 200);

  glyph.dataUpdated(ku::kKumoGlyphData);
  EXPECT_EQ(glyph.findKumoData(), kumo);
  EXPECT_FALSE(glyph.hasData(ku::kTrueTypeGlyphData));
  EXPECT_EQ(kumo->boundingBox(ku::Matrix(), true), ku::Rect(0, 0, 200, 200));
}

TEST(Glyph, ComponentsAreBodyOnlyWhenNotExact) {
  ku::Glyph glyph;
  glyph.components.emplace_back("a", ku::Matrix());
  EXPECT_TRUE(glyph.hasBody(false));
  EXPECT_FALSE(glyph.hasBody(true));
  glyph.trueTypeData()->kind = 1;
  glyph.trueTypeData()->points.push_back({0, 0, 1});
  EXPECT_TRUE(glyph.hasBody(true));
  EXPECT_EQ(glyph.findComponent("a"), glyph.components.begin());
  EXPECT_EQ(glyph.findComponent("b"), glyph.components.end());
}

TEST(Glyph, UniqueIdHashesTheClockTextAndAddsRand) {
  ku::setIdClock(&clockZero);
  std::srand(42);
  ku::Glyph zero;
  std::srand(42);
  // "0": 5381 * 33 + '0'.
  EXPECT_EQ(zero.uniqueId, 177621u + static_cast<uint32_t>(std::rand()));

  ku::setIdClock(&clockBeef);
  std::srand(7);
  ku::Glyph beef;
  std::srand(7);
  // The clock is written in upper-case hexadecimal: "BEEF".
  const uint32_t first = 2088922935u + static_cast<uint32_t>(std::rand());
  EXPECT_EQ(beef.uniqueId, first);
  const uint32_t second = 2088922935u + static_cast<uint32_t>(std::rand());
  std::srand(7);
  std::rand();
  ku::Glyph copy(beef);  // a copy draws the next id
  EXPECT_EQ(copy.uniqueId, second);
  ku::Glyph twin;
  twin = beef;  // a twin takes the id over
  EXPECT_EQ(twin.uniqueId, first);
  ku::setIdClock(nullptr);
}

// Glyphs are made on several threads at once. Every id still takes its own
// rand() value, none lost or drawn twice, and the clock (a system call) is
// read only now and then.
TEST(Glyph, UniqueIdsReadTheClockSeldomAndComeSafelyFromManyThreads) {
  constexpr std::size_t kIds = 4000;
  ku::setIdClock(&countingClock);
  clockReads = 0;
  std::srand(11);
  std::vector<uint32_t> one(kIds);
  for (uint32_t& id : one) id = ku::makeUniqueId();
  EXPECT_GE(clockReads.load(), 1);
  EXPECT_LE(clockReads.load(), 40);

  ku::setIdClock(&countingClock);
  std::srand(11);
  std::vector<uint32_t> many(kIds);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&many, t] {
      for (std::size_t i = t; i < kIds; i += 4) many[i] = ku::makeUniqueId();
    });
  for (std::thread& thread : threads) thread.join();
  std::sort(one.begin(), one.end());
  std::sort(many.begin(), many.end());
  EXPECT_TRUE(one == many);
  ku::setIdClock(nullptr);
}

TEST(Glyph, TransformMovesComponentsOutlineAndAdvanceButNotTrueTypeData) {
  ku::Glyph glyph;
  glyph.advance = ku::Point(500, 0);
  glyph.components.emplace_back("a", ku::Matrix::translation(10, 0));
  glyph.kumoData()->addContour(square(0, 0, 100));
  glyph.trueTypeData()->points.push_back({7, 7, 1});

  glyph.transform(ku::Matrix::scaling(2, 2));
  EXPECT_EQ(glyph.advance, ku::Point(1000, 0));
  EXPECT_EQ(glyph.components.front().matrix, ku::Matrix(2, 0, 0, 2, 20, 0));
  EXPECT_EQ(glyph.kumoData()->bodyLayer().shapes[0].matrix, ku::Matrix::scaling(2, 2));
  EXPECT_EQ(glyph.trueTypeData()->points[0].x, 7);
}

TEST(GlyphBox, ComponentsAreTransformedAndUnited) {
  Glyphs glyphs;
  ku::Glyph* base = glyphs.add("base");
  base->kumoData()->addContour(square(0, 0, 100));
  ku::Glyph* accent = glyphs.add("accent");
  accent->kumoData()->addContour(square(0, 0, 10));
  ku::Glyph* composite = glyphs.add("composite");
  composite->components.emplace_back("base", ku::Matrix());
  composite->components.emplace_back("accent", ku::Matrix(2, 0, 0, 2, 40, 200));
  composite->components.emplace_back("missing", ku::Matrix());

  EXPECT_EQ(composite->boundingBox(glyphs.set(), ku::Matrix(), true), ku::Rect(0, 0, 100, 220));
  // The query's matrix applies after each placement.
  EXPECT_EQ(composite->boundingBox(glyphs.set(), ku::Matrix::translation(0, -100), true),
            ku::Rect(0, -100, 100, 120));
  // TrueType data adds its stored box once it holds an outline.
  ku::TrueTypeData* tt = composite->trueTypeData();
  tt->kind = 1;
  tt->points.push_back({0, 0, 1});
  tt->xMin = tt->leftSideBearing = -50;
  tt->yMax = 10;
  EXPECT_EQ(composite->boundingBox(glyphs.set(), ku::Matrix(), true), ku::Rect(-50, 0, 100, 220));
}

TEST(GlyphBox, SelfReferenceEndsTheComponentWalk) {
  Glyphs glyphs;
  glyphs.add("far")->kumoData()->addContour(square(1000, 1000, 10));
  ku::Glyph* self = glyphs.add("self");
  self->kumoData()->addContour(square(0, 0, 10));
  self->components.emplace_back("self", ku::Matrix());
  self->components.emplace_back("far", ku::Matrix());
  EXPECT_EQ(self->boundingBox(glyphs.set(), ku::Matrix(), true), ku::Rect(0, 0, 10, 10));
}

TEST(GlyphBox, DeepAndCyclicTreesStopAfterElevenGlyphs) {
  Glyphs glyphs;
  makeChain(glyphs, 21);
  EXPECT_EQ(glyphs.list[0]->boundingBox(glyphs.set(), ku::Matrix(), true), ku::Rect(0, 0, 10010, 10));

  // A -> B -> A never ends by itself.
  Glyphs cycle;
  ku::Glyph* a = cycle.add("A");
  ku::Glyph* b = cycle.add("B");
  a->kumoData()->addContour(square(0, 0, 10));
  b->kumoData()->addContour(square(50, 0, 10));
  a->components.emplace_back("B", ku::Matrix::translation(1, 0));
  b->components.emplace_back("A", ku::Matrix::translation(1, 0));
  ku::Rect box = a->boundingBox(cycle.set(), ku::Matrix(), true);
  // Eleven visits: A at levels 0, 2, ..., 10 and B at levels 1, 3, ..., 9,
  // each level shifted one unit further.
  EXPECT_EQ(box, ku::Rect(0, 0, 69, 10));
}

TEST(GlyphBox, WideTreePastTheVisitBudgetIsMeasuredWhole) {
  // Past the walk's visits each placement adds its base's tree box: the
  // last of 5 000 dots counts as the first does.
  Glyphs glyphs;
  glyphs.add("dot")->kumoData()->addContour(square(0, 0, 10));
  ku::Glyph* row = glyphs.add("row");
  for (int i = 0; i < 5000; ++i) row->components.emplace_back("dot", ku::Matrix::translation(i, 0));
  EXPECT_EQ(row->boundingBox(glyphs.set(), ku::Matrix(), true), ku::Rect(0, 0, 4999 + 10, 10));
}

// A chain of glyphs each drawing the next one three times, the last copy a
// step to the right: the walk of each glyph would visit every path through
// the ten levels below it (88 573 visits), and stopped at its budget with
// the later placements unmeasured. Past its visits the box is made from the
// trees the set remembers per glyph and level: every glyph of the chain
// gets its whole box, moved with the query matrix.
TEST(GlyphBox, SharedChainsAreMeasuredFromRememberedTreeBoxes) {
  Glyphs glyphs;
  constexpr int kCount = 400;
  for (int i = 0; i < kCount; ++i) {
    ku::Glyph* g = glyphs.add("c" + std::to_string(i));
    g->kumoData()->addContour(square(0, 0, 10));
    if (i + 1 == kCount) continue;
    const std::string next = "c" + std::to_string(i + 1);
    g->components.emplace_back(next, ku::Matrix());
    g->components.emplace_back(next, ku::Matrix());
    g->components.emplace_back(next, ku::Matrix::translation(100, 0));
  }
  const ku::GlyphSet set = glyphs.set();
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    // Ten levels below, each a step further right; fewer near the end.
    const double steps = std::min(10, kCount - 1 - i);
    const ku::Glyph& g = *glyphs.list[std::size_t(i)];
    EXPECT_EQ(g.boundingBox(set, ku::Matrix(), true), ku::Rect(0, 0, 100 * steps + 10, 10));
    EXPECT_EQ(g.boundingBox(set, ku::Matrix::translation(5, 7), false), ku::Rect(5, 7, 100 * steps + 15, 17));
  }
}

TEST(GlyphBox, PlacedComponentsGiveTheirOwnBoxesMapped) {
  // Curved components placed by moves, scales, a rotation and a mirror,
  // measured under a query matrix: each the box of its base's outline
  // mapped through the placement and the query, to the last bit.
  Glyphs glyphs;
  ku::Glyph* bowl = glyphs.add("bowl");
  bowl->kumoData()->addContour(makeContour({mv(0.1, 300.7), of(0.1, 611.3), ln(250.9, 611.3), of(500.3, 611.3),
                                            ln(500.3, 300.7), of(500.3, -10.9), ln(250.9, -10.9),
                                            of(0.1, -10.9)}));
  ku::Glyph* hook = glyphs.add("hook");
  hook->kumoData()->addContour(
      makeContour({mv(3.3, 0), cu(3.3, 77.7), cu(90.1, 120.9), ln(150.5, 60.25), ln(80, -20.5)}));
  const ku::Matrix placements[] = {
      ku::Matrix::translation(17.25, -3.5), ku::Matrix::translation(-1000.125, 733.0625),
      ku::Matrix(1.5, 0, 0, 0.75, 10, 20), ku::Matrix(0, 1, -1, 0, 5, 5), ku::Matrix(-1, 0, 0, 1, 300, 0)};
  const ku::Matrix queries[] = {ku::Matrix(), ku::Matrix::scaling(1000.0 / 2048, 1000.0 / 2048),
                                ku::Matrix::translation(0.3, -0.7)};
  for (const char* baseName : {"bowl", "hook"}) {
    const ku::Glyph* base = baseName[0] == 'b' ? bowl : hook;
    const ku::Rect own = base->findKumoData()->layers().front().shapes.front().contours.front().boundingBox(true);
    for (const ku::Matrix& placement : placements) {
      for (const ku::Matrix& query : queries) {
        SCOPED_TRACE(testing::Message() << baseName << " placed " << placement.a << " " << placement.b << " "
                                        << placement.c << " " << placement.d << " " << placement.e << " "
                                        << placement.f << ", query " << query.a << " " << query.e);
        ku::Glyph* composite = glyphs.add("composite");
        composite->components.emplace_back(baseName, placement);
        const ku::Rect expected = own.transformed(placement.multiplied(query));
        const ku::Rect box = composite->boundingBox(glyphs.set(), query, true);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(box.x0), std::bit_cast<std::uint64_t>(expected.x0));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(box.y0), std::bit_cast<std::uint64_t>(expected.y0));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(box.x1), std::bit_cast<std::uint64_t>(expected.x1));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(box.y1), std::bit_cast<std::uint64_t>(expected.y1));
        // Asked again (the base's box now cached), the same.
        EXPECT_EQ(composite->boundingBox(glyphs.set(), query, true), box);
        composite->name = "done";
      }
    }
  }
}

TEST(GlyphDecompose, NestedPlacementsComposeInnermostFirst) {
  Glyphs glyphs;
  ku::Glyph* inner = glyphs.add("inner");
  ku::Shape shape;
  shape.matrix = ku::Matrix::translation(10, 0);
  shape.addContour(square(0, 0, 1));
  inner->kumoData()->addShape(shape);
  inner->kumoData()->bodyLayer().hints.push_back(ku::Hint(10, 5, false));
  ku::Glyph* middle = glyphs.add("middle");
  middle->components.emplace_back("inner", ku::Matrix::scaling(2, 2));
  ku::Glyph* outer = glyphs.add("outer");
  outer->components.emplace_back("middle", ku::Matrix::translation(0, 100));
  outer->kumoData()->addContour(square(0, 0, 5));

  ku::Glyph single(*middle);
  EXPECT_FALSE(single.decomposeComponents(glyphs.set()));
  EXPECT_TRUE(single.components.empty());
  const ku::Layer& singleBody = single.kumoData()->bodyLayer();
  ASSERT_EQ(singleBody.shapes.size(), 1u);
  EXPECT_EQ(ku::Point(0, 0).transformed(singleBody.shapes[0].matrix), ku::Point(20, 0));
  ASSERT_EQ(singleBody.hints.size(), 1u);
  EXPECT_EQ(singleBody.hints[0].position, 20);
  EXPECT_EQ(singleBody.hints[0].width, 10);

  EXPECT_FALSE(outer->decomposeComponents(glyphs.set()));
  const ku::Layer& body = outer->kumoData()->bodyLayer();
  ASSERT_EQ(body.shapes.size(), 2u);  // its own shape stays first
  EXPECT_EQ(ku::Point(0, 0).transformed(body.shapes[1].matrix), ku::Point(20, 100));
  // The source glyphs are untouched.
  EXPECT_EQ(inner->kumoData()->bodyLayer().shapes.size(), 1u);
  EXPECT_EQ(middle->components.size(), 1u);
  EXPECT_FALSE(glyphs.list[0]->decomposeComponents(glyphs.set()));  // nothing to do
}

TEST(GlyphDecompose, LayersMergeByNameAndNewOnesAreAppended) {
  Glyphs glyphs;
  ku::Glyph* base = glyphs.add("base");
  ku::Layer unnamed("");
  unnamed.addContour(square(0, 0, 1));
  unnamed.guides.push_back({});
  ku::Layer mask("Mask");
  mask.firstFlag = false;
  mask.matrix = ku::Matrix::scaling(3, 3);
  mask.addContour(square(0, 0, 2));
  base->kumoData()->editLayers() = {unnamed, mask};

  ku::Glyph* composite = glyphs.add("composite");
  composite->kumoData()->bodyLayer().addContour(square(0, 0, 9));
  composite->components.emplace_back("base", ku::Matrix());
  composite->decomposeComponents(glyphs.set());

  const auto& layers = composite->kumoData()->layers();
  ASSERT_EQ(layers.size(), 2u);
  const ku::Layer& body = layers.front();
  EXPECT_EQ(body.name, "Body");
  EXPECT_EQ(body.shapes.size(), 2u);  // the unnamed layer went into the first layer
  EXPECT_TRUE(body.guides.empty());   // guides are not carried over
  const ku::Layer& newMask = layers.back();
  EXPECT_EQ(newMask.name, "Mask");
  EXPECT_FALSE(newMask.firstFlag);
  EXPECT_EQ(newMask.matrix, ku::Matrix::scaling(3, 3));
  EXPECT_EQ(newMask.shapes.size(), 1u);
}

TEST(GlyphDecompose, DeepChainsStopAfterSixteenLevels) {
  Glyphs glyphs;
  makeChain(glyphs, 21);
  ku::Glyph* g0 = glyphs.list[0];
  g0->decomposeComponents(glyphs.set());
  const ku::Layer& body = g0->kumoData()->bodyLayer();
  ASSERT_EQ(body.shapes.size(), 17u);  // its own square plus G1..G16
  EXPECT_EQ(body.shapes.back().contours[0].nodes[0].point, ku::Point(16000, 0));
}

// A glyph that repeats the level below ten times at every level: within the
// point budget it is decomposed whole; past it the glyph keeps only its own
// outline, and the log names it.
TEST(GlyphDecompose, FanOutPastThePointBudgetLeavesTheComponentsOut) {
  struct Case {
    int depth;
    std::size_t shapes;  // of the top glyph's body afterwards
    bool logged;
  } cases[] = {{2, 101, false}, {3, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    Glyphs glyphs;
    ku::Contour ring;
    for (int i = 0; i < 99; ++i) ring.nodes.emplace_back(i ? ku::Node::Line : ku::Node::Move, i, i % 7);
    glyphs.add("l0")->kumoData()->addContour(ring);  // 100 points with its shape
    for (int level = 1; level <= c.depth; ++level) {
      ku::Glyph* g = glyphs.add("l" + std::to_string(level));
      for (int i = 0; i < 10; ++i) g->components.emplace_back("l" + std::to_string(level - 1), ku::Matrix());
    }
    ku::Glyph* top = glyphs.list.back();
    top->kumoData()->addContour(square(0, 0, 5));
    testsupport::LogCapture log;
    top->decomposeComponents(glyphs.set());
    EXPECT_TRUE(top->components.empty());
    EXPECT_EQ(top->kumoData()->bodyLayer().shapes.size(), c.shapes);
    EXPECT_EQ(log.text() == "Glyph \"" + top->name + "\": its components make an outline of more than 65536 "
                                                       "points, far more than the glyphs they come from hold; its "
                                                       "components are left out\n",
              c.logged)
        << log.text();
  }
}

TEST(GlyphDecompose, SelfReferencesAndCyclesEnd) {
  Glyphs glyphs;
  glyphs.add("dot")->kumoData()->addContour(square(0, 0, 1));
  ku::Glyph* self = glyphs.add("self");
  self->components.emplace_back("self", ku::Matrix());
  self->components.emplace_back("dot", ku::Matrix());
  self->decomposeComponents(glyphs.set());
  EXPECT_EQ(self->kumoData()->bodyLayer().shapes.size(), 1u);

  // A -> B -> A: A's own layers come back through B and are merged into A
  // itself; the walk must still end and the result stay bounded.
  ku::Glyph* a = glyphs.add("A");
  ku::Glyph* b = glyphs.add("B");
  a->kumoData()->addContour(square(0, 0, 1));
  b->kumoData()->addContour(square(5, 5, 1));
  a->components.emplace_back("B", ku::Matrix());
  b->components.emplace_back("A", ku::Matrix());
  a->decomposeComponents(glyphs.set());
  EXPECT_TRUE(a->components.empty());
  EXPECT_GT(a->kumoData()->bodyLayer().shapes.size(), 2u);
  EXPECT_LT(a->kumoData()->bodyLayer().shapes.size(), 100000u);

  // A component that is an assigned twin shares the target's very data.
  ku::Glyph* original = glyphs.add("original");
  original->kumoData()->addContour(square(0, 0, 1));
  ku::Glyph* twin = glyphs.add("twin");
  *twin = *original;
  twin->name = "twin";
  original->components.emplace_back("twin", ku::Matrix::translation(10, 0));
  original->decomposeComponents(glyphs.set());
  EXPECT_EQ(original->kumoData()->bodyLayer().shapes.size(), 2u);
}

TEST(GlyphSet, FindsByNameAndCodePoint) {
  Glyphs glyphs;
  ku::Glyph* a = glyphs.add("a");
  a->addUnicode(0x61);
  ku::Glyph* a2 = glyphs.add("a");
  a2->addUnicode(0x62);
  std::vector<ku::Glyph*> vector = {nullptr, a, a2};
  std::list<ku::Glyph*> list(vector.begin(), vector.end());
  std::map<std::string, ku::Glyph*> byName = {{"a", a2}};

  for (const ku::GlyphSet& set : {ku::GlyphSet(&vector), ku::GlyphSet(&list)}) {
    EXPECT_EQ(set.find("a"), a);
    EXPECT_EQ(set.findByName("a"), a);
    EXPECT_EQ(set.find(""), nullptr);
    EXPECT_EQ(set.find("b"), nullptr);
    EXPECT_EQ(set.findByUnicode(0x62), a2);
    EXPECT_EQ(set.findByUnicode(0xFFFFFFFF), nullptr);
  }
  std::unordered_map<std::string, ku::Glyph*> hashed(byName.begin(), byName.end());
  for (const ku::GlyphSet& named : {ku::GlyphSet(&byName), ku::GlyphSet(&hashed)}) {
    EXPECT_EQ(named.find("a"), a2);
    EXPECT_EQ(named.find(""), nullptr);
    EXPECT_EQ(named.find("b"), nullptr);
    EXPECT_EQ(named.findByUnicode(0x61), nullptr);
  }
  EXPECT_EQ(ku::GlyphSet().find("a"), nullptr);

  EXPECT_EQ(ku::findGlyphIndex(vector, "a"), 1);
  EXPECT_EQ(ku::findGlyphIndex(vector, ""), -1);
  EXPECT_EQ(ku::findGlyphIndex(vector, "z"), -1);
}

// Every composite of a CJK-sized font resolved through one set: the name
// index makes this linear (a search per component would be 2 * 10^8 name
// comparisons).
TEST(GlyphSet, ResolvesTwentyThousandCompositesThroughOneIndex) {
  Glyphs glyphs;
  constexpr int kCount = 20000, kBases = 100;
  // The bases stand after every composite: a search from the front would
  // pass all the composites for each component.
  for (int i = 0; i < kCount; ++i)
    glyphs.add("composite" + std::to_string(i))->components.emplace_back("base" + std::to_string(i % kBases),
                                                                          ku::Matrix());
  for (int i = 0; i < kBases; ++i) glyphs.add("base" + std::to_string(i))->kumoData()->addContour(square(i, 0, 10));
  const ku::GlyphSet set = glyphs.set();
  for (int i = 0; i < kCount; ++i) {
    const ku::Rect box = glyphs.list[std::size_t(i)]->boundingBox(set, ku::Matrix(), true);
    ASSERT_EQ(box.x0, double(i % kBases)) << i;
  }
}

TEST(GlyphSet, AverageCountsOverGlyphsWithNativeData) {
  Glyphs glyphs;
  ku::Glyph* two = glyphs.add("two");
  two->kumoData()->addContour(square(0, 0, 1));
  two->kumoData()->addContour(square(5, 0, 1));
  glyphs.add("noBody")->kumoData();  // counted with 0 and 0
  glyphs.add("noData");              // not counted
  double nodes = -1, contours = -1;
  EXPECT_EQ(glyphs.set().averageCounts(nodes, contours), 2u);
  EXPECT_DOUBLE_EQ(nodes, 4.0);
  EXPECT_DOUBLE_EQ(contours, 1.0);
  // The same glyphs reached through name maps of either kind.
  std::map<std::string, ku::Glyph*> byName;
  for (ku::Glyph* g : glyphs.list) byName.emplace(g->name, g);
  const std::unordered_map<std::string, ku::Glyph*> hashed(byName.begin(), byName.end());
  for (const ku::GlyphSet& named : {ku::GlyphSet(&byName), ku::GlyphSet(&hashed)}) {
    nodes = contours = -1;
    EXPECT_EQ(named.averageCounts(nodes, contours, 2), 2u);
    EXPECT_DOUBLE_EQ(nodes, 5.0);
    EXPECT_DOUBLE_EQ(contours, 1.0);
  }

  EXPECT_EQ(ku::GlyphSet().averageCounts(nodes, contours), 0u);
  EXPECT_EQ(nodes, 0);
  EXPECT_EQ(contours, 0);
}

// Builds, copies, assigns and releases glyphs and their data in many orders;
// run under the address sanitizer it shows any leak or double release.
TEST(GlyphLifetime, CopiesAssignmentsAndReleasesBalance) {
  for (int pattern = 0; pattern < 64; ++pattern) {
    SCOPED_TRACE(pattern);
    std::vector<ku::Ref<ku::Glyph>> pool;
    for (int i = 0; i < 4; ++i) {
      auto g = ku::Ref<ku::Glyph>::adopt(new ku::Glyph);
      g->name = "g" + std::to_string(i);
      if (pattern & (1 << i)) g->kumoData()->addContour(square(i, i, 1));
      if (pattern & 16) g->trueTypeData()->points.push_back({1, 1, 1});
      pool.push_back(g);
    }
    // Twins share, copies own.
    *pool[1] = *pool[0];
    pool.push_back(ku::Ref<ku::Glyph>::adopt(new ku::Glyph(*pool[1])));
    *pool[2] = *pool[4];
    *pool[3] = *pool[3];
    if (pattern & 32) {
      pool[0]->dataUpdated(ku::kTrueTypeGlyphData);
      pool[4]->dataDict.copyFrom(pool[1]->dataDict);
      pool[1]->removeData(ku::kKumoGlyphData);
    }
    ku::GlyphDataDict loose = pool[2]->dataDict;
    ku::GlyphDataDict deep;
    deep.copyFrom(loose);
    loose = deep;
    deep = ku::GlyphDataDict();

    // Every data object is held exactly by the dictionaries that list it.
    std::map<ku::GlyphData*, int> holders;
    for (const auto& g : pool)
      for (const auto& [kind, data] : g->dataDict) ++holders[data.get()];
    for (const auto& [kind, data] : loose) ++holders[data.get()];
    for (const auto& [data, count] : holders) EXPECT_EQ(data->refCount(), count);

    // Release in a pattern-dependent order.
    if (pattern & 1) std::reverse(pool.begin(), pool.end());
    while (!pool.empty()) pool.erase(pool.begin() + (pattern % pool.size()));
  }
}

TEST(RenderedBitmap, DumpPrintsMetricsThenTheBitmap) {
  ku::RenderedBitmap rendered;
  rendered.ppem = 12;
  rendered.advance = 6.5;
  rendered.position = ku::Point(1, -2);
  std::ostringstream out;
  ku::dumpRenderedBitmap(rendered, out);
  std::ostringstream bitmap;
  rendered.bitmap.print(bitmap);
  EXPECT_EQ(out.str(), "Rendered: 12\nMetrics: 6.5\nPosition: 1, -2\n" + bitmap.str());
}

}}  // namespace KESTREL_UNITY_ID
