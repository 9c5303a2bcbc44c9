// Native outlines of TrueType glyphs are made on first use: a conversion
// that writes the points back never makes them, and whoever reads one gets
// the outline the import would have made at once. Outlines read from CFF
// wait packed: writers read their own copies and leave the font's packed.

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/font.h"
#include "model/contour.h"
#include "model/glyph.h"
#include "model/options.h"
#include "model/package.h"
#include "model/shape.h"
#include "model/style.h"
#include "opentype/export/exportoptions.h"
#include "opentype/export/writer.h"
#include "opentype/import/parser.h"
#include "opentype/tables/thead.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

struct Imported {
  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);
  ku::Ref<ku::Style> style = ku::Ref<ku::Style>::adopt(new ku::Style);
};

void import(const char* path, Imported& into, std::int32_t kind = ku::Font::kSourceTrueType) {
  ku::Package package(into.style.get(), into.font.get());
  std::ifstream in(path, std::ios::binary);
  ot::Parser parser(package, &in);
  ASSERT_TRUE(parser.parse(ku::Options::OTImport()));
  into.font->sourceKind = kind;
}

// The outline the import made before it was deferred: the "Body" layer
// loaded at once from the points.
std::vector<ku::Contour> eagerContours(const ku::TrueTypeData& points) {
  auto kumo = ku::Ref<ku::KumoData>::adopt(new ku::KumoData);
  kumo->loadTrueTypeOutline(&points);
  std::vector<ku::Contour> contours;
  for (const ku::Shape& shape : kumo->bodyLayer().shapes)
    contours.insert(contours.end(), shape.contours.begin(), shape.contours.end());
  return contours;
}

std::vector<ku::Contour> contoursOf(const ku::KumoData* kumo) {
  std::vector<ku::Contour> contours;
  if (const ku::Layer* body = kumo ? kumo->findLayer("Body") : nullptr)
    for (const ku::Shape& shape : body->shapes)
      contours.insert(contours.end(), shape.contours.begin(), shape.contours.end());
  return contours;
}

// Simple glyphs with points: the ones whose outline waits.
std::vector<ku::Glyph*> glyphsWithPoints(const ku::Font& font) {
  std::vector<ku::Glyph*> found;
  for (ku::Glyph* g : font.glyphs) {
    const ku::TrueTypeData* tt = g ? std::as_const(*g).findTrueTypeData() : nullptr;
    if (g && g->components.empty() && tt && !tt->points.empty()) found.push_back(g);
  }
  return found;
}

TEST(DeferredOutline, TrueTypeToTrueTypeNeverMakesTheOutlines) {
  Imported source;
  import(testsupport::fonts::kDejaVuSans, source);
  const std::vector<ku::Glyph*> simple = glyphsWithPoints(*source.font);
  ASSERT_GT(simple.size(), 3000u);
  for (ku::Glyph* g : simple) ASSERT_TRUE(g->nativeOutlinePending()) << g->name;
  // The questions the export asks are answered from the points.
  EXPECT_TRUE(simple.front()->hasBody(true));
  EXPECT_TRUE(simple.front()->nativeHasBody(true));
  EXPECT_FALSE(simple.front()->nativeHasPictures());

  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ot::Writer writer(source.font.get(), source.style.get(), &out);
  ASSERT_TRUE(writer.write(ot::optionsForProfile(false, source.font->sourceKind)));
  ASSERT_GT(out.str().size(), 100000u);
  std::size_t made = 0;
  for (const ku::Glyph* g : simple)
    if (!g->nativeOutlinePending()) ++made;
  EXPECT_EQ(made, 0u) << made << " of " << simple.size() << " outlines were made";
}

// The outlines wait whether the reading defers them as it reads the glyphs
// or the import does once they are read: it does when device widths and
// linear thresholds are read into the points' data first, which would
// make an outline already waiting.
TEST(DeferredOutline, WaitsWhereverTheImportDefersIt) {
  struct Case {
    const char* path;
    bool deviceWidths;
  };
  const Case cases[] = {{testsupport::fonts::kDejaVuSans, false}, {testsupport::fonts::kKarlaTamilInclined, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Imported source;
    import(c.path, source);
    const std::vector<ku::Glyph*> simple = glyphsWithPoints(*source.font);
    ASSERT_GT(simple.size(), 100u);
    bool widths = false;
    for (const ku::Glyph* g : simple) {
      SCOPED_TRACE(g->name);
      const ku::TrueTypeData& points = *std::as_const(*g).findTrueTypeData();
      widths = widths || !points.deviceWidths.empty();
      ASSERT_TRUE(g->nativeOutlinePending());
      EXPECT_EQ(contoursOf(std::as_const(*g).findKumoData()), eagerContours(points));
    }
    EXPECT_EQ(widths, c.deviceWidths);
  }
}

// Every way of reaching the outline gives the one the points gave at
// import, also when the points are edited, removed or shared first.
TEST(DeferredOutline, MadeLateEqualsMadeAtOnce) {
  Imported source;
  import(testsupport::fonts::kDejaVuSans, source);
  const std::vector<ku::Glyph*> simple = glyphsWithPoints(*source.font);
  ASSERT_GT(simple.size(), 100u);
  std::vector<std::vector<ku::Contour>> expected;
  for (const ku::Glyph* g : simple) expected.push_back(eagerContours(*g->findTrueTypeData()));

  enum Road { kConstRead, kEdit, kBox, kPointsEditedFirst, kPointsRemovedFirst, kCopyEditsPoints, kDeepCopy };
  for (std::size_t i = 0; i < simple.size(); ++i) {
    ku::Glyph* g = simple[i];
    SCOPED_TRACE(g->name);
    const auto road = static_cast<Road>(i % 7);
    ASSERT_TRUE(g->nativeOutlinePending());
    switch (road) {
      case kConstRead:
        EXPECT_EQ(contoursOf(std::as_const(*g).findKumoData()), expected[i]);
        break;
      case kEdit:
        EXPECT_EQ(contoursOf(g->kumoData()), expected[i]);
        break;
      case kBox:
        EXPECT_TRUE(g->boundingBox(ku::GlyphSet(&source.font->glyphs), ku::Matrix(), true).isValid());
        EXPECT_FALSE(g->nativeOutlinePending());
        EXPECT_EQ(contoursOf(g->findKumoData()), expected[i]);
        break;
      case kPointsEditedFirst:
        // Points moved in place after import: the outline keeps the
        // import-time points, as it did when it was made at import.
        for (ku::TrueTypePoint& p : g->trueTypeData()->points) p.x = static_cast<std::int16_t>(p.x + 7);
        EXPECT_EQ(contoursOf(g->findKumoData()), expected[i]);
        break;
      case kPointsRemovedFirst:
        EXPECT_TRUE(g->removeData(ku::kTrueTypeGlyphData));
        EXPECT_EQ(contoursOf(g->findKumoData()), expected[i]);
        break;
      case kCopyEditsPoints: {
        ku::Glyph copy(*g, ku::Glyph::ShareData());
        EXPECT_TRUE(copy.nativeOutlinePending());
        copy.trueTypeData()->points.front().y = 9999;
        EXPECT_TRUE(g->nativeOutlinePending()) << "the copy's edit reached the source";
        EXPECT_EQ(contoursOf(copy.findKumoData()), expected[i]);
        EXPECT_EQ(contoursOf(g->findKumoData()), expected[i]);
        break;
      }
      case kDeepCopy: {
        ku::Glyph copy(*g);
        copy.trueTypeData()->points.front().y = 9999;
        EXPECT_EQ(contoursOf(copy.findKumoData()), expected[i]);
        EXPECT_EQ(contoursOf(g->findKumoData()), expected[i]);
        break;
      }
    }
    EXPECT_FALSE(g->nativeOutlinePending());
  }

  // Points declared edited drop the outline, as they always did.
  Imported again;
  import(testsupport::fonts::kDejaVuSans, again);
  ku::Glyph* g = glyphsWithPoints(*again.font).front();
  g->dataUpdated(ku::kTrueTypeGlyphData);
  EXPECT_FALSE(g->hasData(ku::kKumoGlyphData));
}

// The glyph's native data as stored, without making a waiting outline.
ku::KumoData* storedKumo(const ku::Glyph& g) {
  auto it = g.dataDict.find(ku::kKumoGlyphData);
  return it == g.dataDict.end() ? nullptr : static_cast<ku::KumoData*>(it->second.get());
}

// A big TrueType font's outlines are packed straight from the points for
// the roads that read them all: the same outlines, names included, and the
// same file as when they are made.
TEST(DeferredOutline, PackedFromThePointsEqualsMadeAtOnce) {
  struct FixedClock {
    std::function<std::time_t()> saved = ot::tHead::clock;
    FixedClock() { ot::tHead::clock = [] { return std::time_t(1400000000); }; }
    ~FixedClock() { ot::tHead::clock = saved; }
  } fixedClock;
  auto writeOtf = [](Imported& font) {
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    ot::Writer writer(font.font.get(), font.style.get(), &out);
    EXPECT_TRUE(writer.write(ot::optionsForProfile(true, font.font->sourceKind)));
    return out.str();
  };
  Imported made;
  import(testsupport::fonts::kDejaVuSans, made);
  const std::string expectedFile = writeOtf(made);
  ASSERT_GT(expectedFile.size(), 100000u);

  Imported source;
  import(testsupport::fonts::kDejaVuSans, source);
  const std::vector<ku::Glyph*> simple = glyphsWithPoints(*source.font);
  ASSERT_GT(simple.size(), 3000u);
  std::vector<std::vector<ku::Contour>> expected;
  for (const ku::Glyph* g : simple) expected.push_back(eagerContours(*g->findTrueTypeData()));
  ku::packNativeOutlines(source.font->glyphs);
  for (const ku::Glyph* g : simple) ASSERT_TRUE(g->nativeOutlinePacked()) << g->name;
  EXPECT_TRUE(writeOtf(source) == expectedFile) << "the file differs";
  std::size_t unpacked = 0;
  for (const ku::Glyph* g : simple)
    if (!g->nativeOutlinePacked()) ++unpacked;
  EXPECT_EQ(unpacked, 0u) << unpacked << " of " << simple.size() << " outlines were unpacked";

  for (std::size_t i = 0; i < simple.size(); ++i) {
    ku::Glyph* g = simple[i];
    SCOPED_TRACE(g->name);
    // The packed outline no longer hangs on the points: editing them in
    // place neither makes it nor changes it.
    if (i % 2) {
      for (ku::TrueTypePoint& p : g->trueTypeData()->points) p.x = static_cast<std::int16_t>(p.x + 7);
      EXPECT_TRUE(g->nativeOutlinePacked());
    }
    EXPECT_EQ(contoursOf(std::as_const(*g).findKumoData()), expected[i]);
  }
}

// Glyphs of a CFF font with an outline.
std::vector<ku::Glyph*> drawnGlyphs(const ku::Font& font) {
  std::vector<ku::Glyph*> found;
  for (ku::Glyph* g : font.glyphs)
    if (g && g->nativeHasBody(true)) found.push_back(g);
  return found;
}

TEST(DeferredOutline, CffOutlinesWaitPackedThroughEveryWriter) {
  Imported source;
  import(testsupport::fonts::kNimbusSans, source, ku::Font::kSourceOpenTypeCff);
  const std::vector<ku::Glyph*> drawn = drawnGlyphs(*source.font);
  ASSERT_GT(drawn.size(), 500u);
  // A font this small is read unpacked; packed as a big one's would be.
  for (ku::Glyph* g : drawn) ASSERT_TRUE(g->findKumoData()->compact()) << g->name;
  for (const ku::Glyph* g : drawn) ASSERT_TRUE(g->nativeOutlinePending()) << g->name;
  // A deep copy reads its own outline: what the font's glyphs must still
  // give once the writers are done.
  std::vector<std::vector<ku::Contour>> expected;
  for (const ku::Glyph* g : drawn) {
    ku::Glyph copy(*g);
    expected.push_back(contoursOf(std::as_const(copy).findKumoData()));
    ASSERT_FALSE(expected.back().empty()) << g->name;
  }
  // A fixed clock: the files are compared byte for byte.
  struct FixedClock {
    std::function<std::time_t()> saved = ot::tHead::clock;
    FixedClock() { ot::tHead::clock = [] { return std::time_t(1400000000); }; }
    ~FixedClock() { ot::tHead::clock = saved; }
  } fixedClock;
  std::string written[2];
  for (bool cff : {true, false}) {
    SCOPED_TRACE(cff ? "otf" : "ttf");
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    ot::Writer writer(source.font.get(), source.style.get(), &out);
    ASSERT_TRUE(writer.write(ot::optionsForProfile(cff, source.font->sourceKind)));
    written[cff] = out.str();
    ASSERT_GT(written[cff].size(), 10000u);
    std::size_t made = 0;
    for (const ku::Glyph* g : drawn)
      if (!g->nativeOutlinePending()) ++made;
    EXPECT_EQ(made, 0u) << made << " of " << drawn.size() << " outlines were unpacked";
  }
  // Unpacked for good, the same outlines give the same files.
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(drawn[i]->name);
    ASSERT_EQ(contoursOf(drawn[i]->findKumoData()), expected[i]);
  }
  for (bool cff : {true, false}) {
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    ot::Writer writer(source.font.get(), source.style.get(), &out);
    ASSERT_TRUE(writer.write(ot::optionsForProfile(cff, source.font->sourceKind)));
    EXPECT_TRUE(out.str() == written[cff]) << (cff ? "otf" : "ttf") << " differs";
  }
}

// Many threads reach the same waiting outlines at once (writers read
// component glyphs from several threads): each is made once, whole.
TEST(DeferredOutline, ManyThreadsFirstTouchingTheSameGlyphs) {
  Imported source;
  import(testsupport::fonts::kDejaVuSans, source);
  const std::vector<ku::Glyph*> simple = glyphsWithPoints(*source.font);
  std::vector<std::vector<ku::Contour>> expected;
  for (const ku::Glyph* g : simple) expected.push_back(eagerContours(*g->findTrueTypeData()));

  const ku::GlyphSet set(&source.font->glyphs);
  set.buildIndex();
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<std::size_t> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Different threads ask different questions first, in different
      // orders, so some read while others make.
      for (std::size_t k = 0; k < simple.size(); ++k) {
        const std::size_t i = t % 2 ? simple.size() - 1 - k : k;
        const ku::Glyph& g = *simple[i];
        // Some pack the outline from the points while others make it.
        if (t % 4 == 1) storedKumo(g)->packTrueTypeOutline();
        if (t % 4 == 3 && !g.boundingBox(set, ku::Matrix(), true).isValid()) ++wrong[t];
        if (t % 4 == 2 && !g.hasBody(true)) ++wrong[t];
        if (contoursOf(g.findKumoData()) != expected[i]) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0u) << "thread " << t;
  for (const ku::Glyph* g : simple) EXPECT_FALSE(g->nativeOutlinePending());
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
