/*
 * Checks that a target's font comes from a shared cache while it is there and from its source once
 * it has been evicted. The fixture puts in a reader that serves faces from an in-memory map and
 * counts its calls, so a test can tell a cache hit from a second read. Making a target fills the
 * cache, and package() on that target then either finds the entry or goes through the reader.
 * Cache and reader are shared by the whole process, so both are set before each test and put back
 * after it.
 */
#include "app/model/ctargetsource.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/model/cmodel.h"
#include "app/model/ctargetitem.h"
#include "appsupport.h"
#include "testsupport.h"

namespace {

using appsupport::makeFace;

// A face with a name to tell it apart after a re-read.
ku::Package namedFace(const std::string& path, int offset, std::size_t glyphs, const std::string& name,
                      int kind = ku::Font::kSourceTrueType) {
  ku::Package p = makeFace(path, offset, glyphs, kind);
  p.style->name = name;
  return p;
}

// The package cache with a small maximum and a reader over fake files: each
// read returns fresh faces (new ids) like the ones the file held at first.
class PackageCache : public ::testing::Test {
 protected:
  // The cost of a font is its glyph count: two faces of 40 fit, a third makes 120 and pushes one
  // out.
  static constexpr qsizetype kMax = 100;

  void SetUp() override {
    CTargetSource::packageCache().clear();
    CTargetSource::packageCache().setMaxCost(kMax);
    saved_ = CTargetSource::setSourceReader([this](const SourceRecord& record, const io::ImportOptions*) {
      // Counted before anything can fail, so a read that throws or finds no file counts too.
      ++reads;
      if (throwOnRead) throw std::runtime_error("damaged");
      auto it = files.find(record.path.toStdString());
      if (it == files.end()) return std::optional<ku::Package>();
      // Rebuilt from path, offset, glyph count, name and kind; nothing else of the stored package
      // comes through a read.
      std::vector<ku::Package> fresh;
      for (const ku::Package& p : it->second)
        fresh.push_back(namedFace(p.style->path, p.style->sfntOffset, p.font->glyphs.size(), p.style->name,
                                  p.style->sourceKind));
      // The real matching runs here, so a face missing from its file gives an empty result just as
      // a missing file does.
      return CTargetSource::findFace(fresh, record);
    });
  }
  void TearDown() override {
    // Fake faces must not reach the next test, and the reader holds a pointer to this fixture, so
    // it has to go before the fixture does.
    CTargetSource::packageCache().clear();
    CTargetSource::packageCache().setMaxCost(CTargetSource::kCacheMaxCost);
    CTargetSource::setSourceReader(saved_);
  }

  // The entry matters only where several faces share path, kind and offset; 0 suits a face that is
  // alone with its record.
  CTargetItem target(const ku::Package& p, int entry = 0) {
    return CTargetItem(&p, nullptr, "Family", "", "", "", "", "", "", 0, entry);
  }

  // Keyed by path. A path without an entry behaves like a file that is gone.
  std::map<std::string, std::vector<ku::Package>> files;
  int reads = 0;
  bool throwOnRead = false;

 private:
  SourceReader saved_;
};

TEST_F(PackageCache, EvictedCollectionFaceIsReadAgainAsThatFace) {
  files["/fonts/c.ttc"] = {namedFace("/fonts/c.ttc", 12, 30, "face 0"), namedFace("/fonts/c.ttc", 400, 40, "face 1"),
                           namedFace("/fonts/c.ttc", 800, 50, "face 2")};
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
  // package() stores the new id in the target. With the evicted id left there, the next call would
  // miss the cache and read again.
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
  // This call is the use being tested, not just a check: it moves a ahead of b before c needs
  // room.
  ASSERT_TRUE(ta.package());  // b is now the least recently used
  ku::Package c = makeFace("/fonts/c.ttf", 0, 40);
  CTargetItem tc = target(c);
  EXPECT_TRUE(CTargetSource::packageCache().contains(ta.source.packageId));
  EXPECT_FALSE(CTargetSource::packageCache().contains(tb.source.packageId));
}

TEST_F(PackageCache, EntriesTellApartFacesWithOneRecord) {
  // Three masters of one file share path, kind and offset.
  std::vector<ku::Package>& masters = files["/fonts/m.mwf"];
  for (const char* name : {"Light", "Regular", "Bold"})
    masters.push_back(namedFace("/fonts/m.mwf", 0, 10, name, ku::Font::kSourceMwf));
  ASSERT_EQ(CTargetSource::faceEntry(masters, 2), 2);
  CTargetItem t = target(masters[2], CTargetSource::faceEntry(masters, 2));
  // Forces the read. Path, kind and offset fit all three masters, so only entry 2 can lead to
  // Bold.
  CTargetSource::packageCache().clear();
  auto p = t.package();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->style->name, "Bold");
}

TEST_F(PackageCache, AFaceThatIsGoneLeavesTheTargetWithoutFont) {
  files["/fonts/c.ttc"] = {namedFace("/fonts/c.ttc", 12, 30, "face 0"), namedFace("/fonts/c.ttc", 400, 40, "face 1")};
  // Its file exists but holds only the offsets 12 and 400, so the read succeeds and the matching
  // fails.
  ku::Package vanished = namedFace("/fonts/c.ttc", 800, 50, "face 2");
  ku::Package gone = makeFace("/fonts/gone.ttf", 0, 5);
  ku::Package kept = makeFace("/fonts/kept.ttf", 0, 5);
  CTargetItem faceTarget = target(vanished), fileTarget = target(gone), throwing = target(kept);
  CTargetSource::packageCache().clear();

  testsupport::LogCapture log;
  EXPECT_FALSE(faceTarget.package());  // never another face of the file
  EXPECT_FALSE(fileTarget.package());
  // Set only now, so that the first two failures come from a missing face and a missing file, not
  // from the exception.
  throwOnRead = true;
  EXPECT_FALSE(throwing.package());
  // Each failure took one read, and the exception ended in the log instead of reaching the caller.
  EXPECT_EQ(reads, 3);
  EXPECT_NE(log.text().find("\"/fonts/c.ttc\" (face at offset 800) cannot be read again"), std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("\"/fonts/gone.ttf\" cannot be read again"), std::string::npos);
  EXPECT_NE(log.text().find("Error while reading \"/fonts/kept.ttf\" again: damaged"), std::string::npos);
}

TEST_F(PackageCache, FindFaceComparesTheWholeRecordExactly) {
  // The last two differ in kind alone, so path and offset are not enough to choose between them.
  const std::vector<ku::Package> faces = {
      namedFace("/fonts/c.ttc", 12, 1, "a"), namedFace("/fonts/c.ttc", 400, 1, "b"),
      namedFace("/fonts/c.ttc", 400, 1, "c", ku::Font::kSourceOpenTypeCff)};
  // The last three rows each miss by one detail: the case of a letter in the path, an offset off
  // by one, and entry 1 where a single face matches and only entry 0 exists.
  const struct {
    const char* path;
    int offset, kind, entry;
    const char* found;  // null: none of them
  } cases[] = {
      {"/fonts/c.ttc", 400, ku::Font::kSourceTrueType, 0, "b"},
      {"/fonts/c.ttc", 400, ku::Font::kSourceOpenTypeCff, 0, "c"},
      {"/fonts/C.ttc", 400, ku::Font::kSourceTrueType, 0, nullptr},
      {"/fonts/c.ttc", 401, ku::Font::kSourceTrueType, 0, nullptr},
      {"/fonts/c.ttc", 400, ku::Font::kSourceTrueType, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.offset));
    SourceRecord r;
    r.path = c.path;
    r.faceOffset = c.offset;
    r.kind = c.kind;
    r.entry = c.entry;
    auto found = CTargetSource::findFace(faces, r);
    EXPECT_EQ(found ? found->style->name : "none", c.found ? c.found : "none");
  }
}

TEST_F(PackageCache, PlaceholderReadsNothing) {
  // Without a package the id is 0, and package() gives up before it asks the reader.
  CTargetSource none(nullptr, nullptr);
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
  // 60 + 60 exceeds 100, so adding b evicts a and leaves one cached and one evicted target for
  // releaseAll().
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
