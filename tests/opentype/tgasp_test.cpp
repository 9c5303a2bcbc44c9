#include "opentype/tables/tgasp.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace tables_fixture;

std::vector<std::pair<int, int>> ranges(const ot::tGasp& gasp) {
  std::vector<std::pair<int, int>> result;
  for (const auto& r : gasp.gaspRanges) result.emplace_back(r.maxPpem, r.behavior());
  return result;
}

TEST(Gasp, RoundTripsRealTablesAsVersionOne) {
  for (const char* path : {kDejaVu, kLiberation, kLato}) {
    SCOPED_TRACE(path);
    RealFont font(path);
    std::string original = font.tableBytes("gasp");
    auto* gasp = font.load<ot::tGasp>("gasp");
    ASSERT_NE(gasp, nullptr);
    std::string expected = original;
    expected.replace(0, 2, u16({1}));
    EXPECT_EQ(putBytes(*gasp), expected);

    std::string text = fontTools(path, "print(' '.join('%d:%d' % r for r in sorted(font['gasp'].gaspRange.items())))\n");
    std::string ours;
    for (auto [ppem, behavior] : ranges(*gasp))
      ours += (ours.empty() ? "" : " ") + std::to_string(ppem) + ":" + std::to_string(behavior);
    EXPECT_EQ(ours + "\n", text);
  }
}

TEST(Gasp, VersionsUpTo64AreRead) {
  MemoryFont font;
  auto* gasp = font.getFrom<ot::tGasp>("gasp", u16({2, 1, 0xFFFF, 0x000F}));
  EXPECT_EQ(ranges(*gasp), (std::vector<std::pair<int, int>>{{0xFFFF, 15}}));

  auto* other = font.make<ot::tGasp>("gasp");
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*other, u16({65, 0})); }), ot::Exception::kBadVersion);
  // Two ranges announced, one present.
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*other, u16({1, 2, 8, 2})); }), ot::Exception::kReadFailed);
  ot::tGasp orphan;
  EXPECT_EQ(codeOf([&] { MemoryFont::read(orphan, u16({1, 0})); }), ot::Exception::kNoFontFile);
}

TEST(Gasp, DefaultRangesAndSymmetricFlags) {
  ot::tGasp gasp;
  gasp.setDefaultRanges(12);
  EXPECT_EQ(ranges(gasp), (std::vector<std::pair<int, int>>{{8, 10}, {12, 5}, {65535, 15}}));
  gasp.setDefaultRanges(6);
  EXPECT_EQ(ranges(gasp), (std::vector<std::pair<int, int>>{{6, 10}, {65535, 15}}));
  EXPECT_EQ(putBytes(gasp), u16({1, 2, 6, 10, 65535, 15}));

  MemoryFont font;
  auto* read = font.getFrom<ot::tGasp>("gasp", u16({0, 3, 8, 2, 17, 1, 0xFFFF, 3}));
  read->addSymmetricFlags();
  EXPECT_EQ(ranges(*read), (std::vector<std::pair<int, int>>{{8, 10}, {17, 5}, {65535, 15}}));
}

// Ranges read out of order are written sorted, the first of two ranges
// with one limit kept: sanitizers drop a table that is not.
TEST(Gasp, UnsortedRangesAreWrittenSortedWithoutDuplicates) {
  MemoryFont font;
  auto* gasp = font.getFrom<ot::tGasp>("gasp", u16({1, 4, 0xFFFF, 15, 8, 2, 20, 5, 8, 1}));
  EXPECT_EQ(putBytes(*gasp), u16({1, 3, 8, 2, 20, 5, 0xFFFF, 15}));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
