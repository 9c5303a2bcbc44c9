#include "appmodel/ctargetsource.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "appmodel/addtargets.h"
#include "appmodel/cmodel.h"
#include "appmodel/ctargetitem.h"
#include "appsupport.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/kerningmap.h"
#include "model/shape.h"
#include "opentype/export/exportoptions.h"
#include "opentype/export/writer.h"
#include "opentype/tables/thead.h"
#include "sanitizers.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using appsupport::makeFace;

// A face with a name to tell it apart after a re-read.
ku::Package namedFace(const std::string& path, int offset, std::size_t glyphs, const std::string& name,
                      int faceIndex = 0) {
  ku::Package p = makeFace(path, offset, glyphs);
  p.style->name = name;
  p.style->sourceFace = faceIndex;
  return p;
}

// The package cache with a small maximum and a reader over fake files: each
// read returns a fresh copy (new id) of the face the record names, by offset
// and index, as the loader does.
class PackageCache : public ::testing::Test {
 protected:
  static constexpr qsizetype kMax = 100;

  void SetUp() override {
    CTargetSource::packageCache().clear();
    CTargetSource::packageCache().setMaxCost(kMax);
    saved_ = CTargetSource::setSourceReader([this](const io::SourceRecord& record, io::ImportOptions*) {
      ++reads;
      if (throwOnRead) throw std::runtime_error("damaged");
      std::optional<ku::Package> found;
      for (const ku::Package& p : files[record.path])
        if (p.style->sfntOffset == record.faceOffset && p.style->sourceFace == record.faceIndex)
          found = namedFace(p.style->path, p.style->sfntOffset, p.font->glyphs.size(), p.style->name,
                            p.style->sourceFace);
      return found;
    });
  }
  void TearDown() override {
    CTargetSource::packageCache().clear();
    CTargetSource::packageCache().setMaxCost(CTargetSource::kCacheMaxCost);
    CTargetSource::setSourceReader(saved_);
  }

  static CTargetItem target(const ku::Package& p) {
    return CTargetItem(&p, nullptr, "Family", "", "", "", "", "", "", 0);
  }

  std::map<std::string, std::vector<ku::Package>> files;
  int reads = 0;
  bool throwOnRead = false;

 private:
  SourceReader saved_;
};

TEST_F(PackageCache, EvictedCollectionFaceIsReadAgainAsThatFace) {
  files["/fonts/c.ttc"] = {namedFace("/fonts/c.ttc", 12, 30, "face 0", 0),
                           namedFace("/fonts/c.ttc", 400, 40, "face 1", 1),
                           namedFace("/fonts/c.ttc", 800, 50, "face 2", 2)};
  CTargetItem t = target(files["/fonts/c.ttc"][2]);
  const unsigned firstId = t.source.packageId;
  ku::Package big = makeFace("/fonts/big.ttf", 0, 60);
  CTargetItem other = target(big);  // 110 glyphs: the least recently used goes
  EXPECT_FALSE(CTargetSource::packageCache().contains(firstId));

  auto p = t.package();
  ASSERT_TRUE(p);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(p->style->name, "face 2");
  EXPECT_EQ(p->style->sfntOffset, 800);
  EXPECT_NE(p->id, firstId);
  EXPECT_EQ(t.source.packageId, p->id);
  // A font read again costs its glyphs like any other: the 60 went.
  EXPECT_EQ(CTargetSource::packageCache().totalCost(), 50);
  EXPECT_FALSE(CTargetSource::packageCache().contains(other.source.packageId));
  ASSERT_TRUE(t.package());
  EXPECT_EQ(reads, 1);  // cached now
}

TEST_F(PackageCache, AHitCountsAsAUse) {
  ku::Package a = makeFace("/fonts/a.ttf", 0, 40), b = makeFace("/fonts/b.ttf", 0, 40);
  CTargetItem ta = target(a), tb = target(b);
  ASSERT_TRUE(ta.package());  // b is now the least recently used
  ku::Package c = makeFace("/fonts/c.ttf", 0, 40);
  CTargetItem tc = target(c);
  EXPECT_TRUE(CTargetSource::packageCache().contains(ta.source.packageId));
  EXPECT_FALSE(CTargetSource::packageCache().contains(tb.source.packageId));
}

TEST_F(PackageCache, AFaceThatCannotBeReadLeavesTheTargetWithoutFont) {
  files["/fonts/c.ttc"] = {namedFace("/fonts/c.ttc", 12, 30, "face 0", 0)};
  ku::Package vanished = namedFace("/fonts/c.ttc", 800, 50, "face 2", 2);
  ku::Package kept = makeFace("/fonts/kept.ttf", 0, 5);
  CTargetItem faceTarget = target(vanished), throwing = target(kept);
  CTargetSource::packageCache().clear();

  testsupport::LogCapture log;
  EXPECT_FALSE(faceTarget.package());  // never another face of the file
  throwOnRead = true;
  EXPECT_FALSE(throwing.package());
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(CTargetSource::packageCache().size(), 0);
  EXPECT_NE(log.text().find("Error while reading /fonts/kept.ttf again: damaged"), std::string::npos)
      << log.text();
}

// A font no file stands behind (an installed font whose file was not
// found, a font an effect made) would be lost on eviction: it never is.
TEST_F(PackageCache, FontWithoutFileIsNeverEvicted) {
  ku::Package made = makeFace("", 0, 80);
  CTargetItem t = target(made);
  ku::Package big = makeFace("/fonts/big.ttf", 0, 90);
  CTargetItem other = target(big);
  CTargetSource::packageCache().clear();
  EXPECT_FALSE(CTargetSource::packageCache().contains(t.source.packageId));
  auto p = t.package();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->font.get(), made.font.get());
  EXPECT_EQ(reads, 0);
  // Copies share it; releasing lets it go.
  CTargetItem copy(t);
  ASSERT_TRUE(copy.package());
  t.source.release();
  EXPECT_FALSE(copy.package());
}

// The bound is one of memory: a picture costs its bytes in glyph-sized
// units (2 KB) beside the glyph count, a glyph's outline nothing more.
TEST_F(PackageCache, PicturesCountTowardsTheCost) {
  ku::Package face = makeFace("/fonts/emoji.ttf", 0, 0);
  for (const int side : {0, 128, 256}) {
    auto* glyph = new ku::Glyph;  // the font takes the first reference
    face.font->glyphs.push_back(glyph);
    ku::Shape shape;
    if (side > 0) shape.picture.create(side, side, 32);
    glyph->kumoData()->bodyLayer().shapes.push_back(shape);
  }
  // 3 glyphs, 64 KB and 256 KB of pixels.
  EXPECT_EQ(CTargetSource::cacheCost(face), 3 + 32 + 128);
  EXPECT_EQ(CTargetSource::cacheCost(makeFace("/fonts/empty.ttf", 0, 0)), 1);
}

// Kerning costs what the font holds of it: glyph pairs each, a class table
// its members and cells, not the million pairs it stands for.
TEST_F(PackageCache, KerningCostsWhatItHolds) {
  ku::Package face = makeFace("/fonts/kerned.ttf", 0, 0);
  std::vector<ku::KerningClasses::Member> left, right;
  for (std::uint32_t g = 0; g < 1000; ++g) {
    left.emplace_back(g, 1);
    right.emplace_back(g, 1);
  }
  ku::KerningMap& kerning = face.font->features.editKerning();
  ku::KerningMap::Batch(kerning, false)
      .addClasses(std::make_shared<const ku::KerningClasses>(left, right,
                                                             std::vector<ku::KerningClasses::Cell>{{1, 1, -40}}));
  ASSERT_EQ(kerning.size(), 1000000u);
  const std::size_t classBytes = 2000 * sizeof(ku::KerningClasses::Member) + sizeof(ku::KerningClasses::Cell);
  EXPECT_EQ(CTargetSource::cacheCost(face), qsizetype(classBytes / 2048));
  // 200 000 glyph pairs: 3.2 MB.
  for (std::uint32_t g = 0; g < 200; ++g)
    for (std::uint32_t h = 0; h < 1000; ++h) kerning.set(1000 + g, h, -10);
  EXPECT_EQ(CTargetSource::cacheCost(face), qsizetype((200000 * sizeof(ku::KerningMap::Pair) + classBytes) / 2048));
}

// A font beyond the whole bound stays, alone, instead of being read again
// on every use.
TEST_F(PackageCache, FontLargerThanTheBoundIsKeptAlone) {
  files["/fonts/huge.ttf"] = {makeFace("/fonts/huge.ttf", 0, 150)};
  ku::Package small = makeFace("/fonts/small.ttf", 0, 10);
  CTargetItem ts = target(small), huge = target(files["/fonts/huge.ttf"][0]);
  EXPECT_TRUE(CTargetSource::packageCache().contains(huge.source.packageId));
  EXPECT_FALSE(CTargetSource::packageCache().contains(ts.source.packageId));
  CTargetSource::packageCache().clear();
  ASSERT_TRUE(huge.package());
  ASSERT_TRUE(huge.package());
  EXPECT_EQ(reads, 1);
}

TEST_F(PackageCache, PlaceholderReadsNothing) {
  CTargetSource none(nullptr, nullptr);  // a placeholder's
  EXPECT_EQ(none.packageId, 0u);
  EXPECT_FALSE(none.package());
  EXPECT_EQ(reads, 0);
}

// Closing the window releases what is cached; evicted fonts are not read
// again for it, and a package a caller still holds stays valid.
TEST_F(PackageCache, ReleaseAllReleasesOnlyCachedFonts) {
  files["/fonts/a.ttf"] = {makeFace("/fonts/a.ttf", 0, 60)};
  CModel m;
  CTargetItem* a = m.addCopy(target(files["/fonts/a.ttf"][0]));
  ku::Package b = makeFace("/fonts/b.ttf", 0, 60);
  CTargetItem* tb = m.addCopy(target(b));
  EXPECT_FALSE(CTargetSource::packageCache().contains(a->source.packageId));
  auto held = tb->package();
  ASSERT_TRUE(held);
  m.releaseAll();
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(CTargetSource::packageCache().size(), 0);
  EXPECT_TRUE(m.targetList.isEmpty());
  EXPECT_EQ(held->font->glyphs.size(), 60u);
}

}  // namespace

namespace {

// The bytes of a package written as .ttf or .otf under a fixed clock, read
// back from a temporary file.
std::string writtenBytes(const ku::Package& package, bool cff) {
  QTemporaryDir dir;
  if (!dir.isValid()) return {};
  const std::string path = dir.filePath(cff ? "out.otf" : "out.ttf").toStdString();
  const std::function<std::time_t()> saved = std::exchange(ot::tHead::clock, [] { return std::time_t(1700000000); });
  const bool ok = ot::writeFontFile(*package.font, *package.style, path,
                                    ot::optionsForProfile(cff, package.font->sourceKind));
  ot::tHead::clock = saved;
  return ok ? testsupport::readFile(path) : std::string();
}

// Loads face 2 of the collection, prepared as an added target's font is,
// lets the cache evict it and checks that the loader reads that same face
// again, prepared alike, under a new id, at its cost, and that both
// convert to the same bytes.
void checkEvictedFaceReadAgain(const std::string& collection) {
  io::Parser loader(collection);
  ASSERT_TRUE(loader.parseCollectionFace(2));  // the third face alone: the others only cost time
  ASSERT_EQ(loader.packages().size(), 1u);
  ku::Package face = loader.packages()[0];
  prepareForConversion(face);
  const std::string fullName = face.style->names.fullName;
  const std::int32_t offset = face.style->sfntOffset;
  const qsizetype cost = CTargetSource::cacheCost(face);
  ASSERT_EQ(face.style->sourceFace, 2);
  loader.clear();

  QCache<unsigned, ku::Package>& cache = CTargetSource::packageCache();
  cache.clear();
  cache.setMaxCost(cost + 10);
  {
    CTargetItem t(&face, nullptr, "Family", "", "", "", "", "", "", 0);
    const unsigned firstId = t.source.packageId;
    const ku::Package other = appsupport::makeFace("/fonts/other.ttf", 0, 20);
    CTargetItem pushing(&other, nullptr, "Other", "", "", "", "", "", "", 0);
    ASSERT_FALSE(cache.contains(firstId));

    auto again = t.package();
    ASSERT_TRUE(again);
    EXPECT_NE(again->id, firstId);
    EXPECT_EQ(t.source.packageId, again->id);
    EXPECT_NE(again->font.get(), face.font.get());
    EXPECT_EQ(again->style->sourceFace, 2);
    EXPECT_EQ(again->style->sfntOffset, offset);
    EXPECT_EQ(again->style->names.fullName, fullName);
    EXPECT_EQ(cache.totalCost(), cost);
    // Eviction changes no byte of what the target converts to.
    for (const bool cff : {false, true}) {
      SCOPED_TRACE(cff ? ".otf" : ".ttf");
      const std::string first = writtenBytes(face, cff);
      ASSERT_FALSE(first.empty());
      EXPECT_TRUE(first == writtenBytes(*again, cff));
    }
  }
  cache.clear();
  cache.setMaxCost(CTargetSource::kCacheMaxCost);
}

TEST(PackageCacheLoader, EvictedFaceOfARealCollectionIsReadAgain) {
#if KESTREL_ASAN
  // Two reads of a 45 000-glyph face take a minute under the sanitizers; the
  // small collection below takes the same road there.
  GTEST_SKIP() << "CJK collection: run in the release build";
#endif
  checkEvictedFaceReadAgain(testsupport::fonts::kZenHei);
}

TEST(PackageCacheLoader, EvictedFaceOfASmallCollectionIsReadAgain) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string ttc = dir.filePath("three.ttc").toStdString();
  namespace fonts = testsupport::fonts;
  const std::string command =
      "/usr/bin/python3 -c 'import sys; from fontTools.ttLib import TTFont, TTCollection; c = TTCollection(); "
      "c.fonts = [TTFont(p) for p in sys.argv[2:]]; c.save(sys.argv[1])' " +
      ttc + " " + fonts::kGlyphicons + " " + fonts::kFontAwesome + " " + fonts::kMathJaxMain;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  checkEvictedFaceReadAgain(ttc);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
