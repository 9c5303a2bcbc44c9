#include "opentype/tables/thead.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "opentype/sfnt/tablefactory.h"
#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace tables_fixture;

// 2000-02-29 12:00:00 UTC.
constexpr std::time_t kLeapNoon = 951825600;

class FixedClock {
public:
  explicit FixedClock(std::time_t t) : saved_(ot::tHead::clock) {
    ot::tHead::clock = [t] { return t; };
  }
  ~FixedClock() { ot::tHead::clock = saved_; }

private:
  std::function<std::time_t()> saved_;
};

TEST(Head, RoundTripsRealTables) {
  FixedClock clock(kLeapNoon);
  for (const char* path : {kDejaVu, kLiberation, kLato}) {
    SCOPED_TRACE(path);
    RealFont font(path);
    std::string original = font.tableBytes("head");
    auto* head = font.load<ot::tHead>("head");
    ASSERT_NE(head, nullptr);
    std::string written = putBytes(*head);
    ASSERT_EQ(written.size(), 54u);
    // checkSumAdjustment is written as 0 and modified is the clock's time;
    // everything else comes back as it was.
    EXPECT_EQ(written.substr(0, 8), original.substr(0, 8));
    EXPECT_EQ(written.substr(8, 4), u32({0}));
    EXPECT_EQ(written.substr(12, 16), original.substr(12, 16));
    EXPECT_EQ(written.substr(28, 8), u32({0, 3034670400}));
    EXPECT_EQ(written.substr(36), original.substr(36));

    std::istringstream expected(fontTools(path,
        "h = font['head']\n"
        "print(h.unitsPerEm, h.flags, h.macStyle, h.xMin, h.yMin, h.xMax, h.yMax, h.lowestRecPPEM,"
        " h.fontDirectionHint, h.indexToLocFormat,"
        // The stored seconds as they stand (fontTools reinterprets implausible ones).
        " int.from_bytes(font.reader['head'][20:28], 'big', signed=True))\n"));
    long units, headFlags, style, xMin, yMin, xMax, yMax, ppem, direction, loca;
    long long created;
    ASSERT_TRUE(expected >> units >> headFlags >> style >> xMin >> yMin >> xMax >> yMax >> ppem >> direction >>
                loca >> created);
    EXPECT_EQ(head->unitsPerEm, units);
    // Bits 6, 14 and 15 have no flag of their own.
    EXPECT_EQ(head->flags.toWord(), headFlags & ~0xC040);
    EXPECT_EQ(head->macStyle.toWord(), style);
    EXPECT_EQ(head->xMin, xMin);
    EXPECT_EQ(head->yMin, yMin);
    EXPECT_EQ(head->xMax, xMax);
    EXPECT_EQ(head->yMax, yMax);
    EXPECT_EQ(head->lowestRecPPEM, ppem);
    EXPECT_EQ(head->fontDirectionHint, direction);
    EXPECT_EQ(head->indexToLocFormat, loca);
    EXPECT_EQ(ot::tHead::macSecondsLocal(head->created), created);
  }
}

TEST(Head, VersionIsCheckedButMagicNumberIsKept) {
  MemoryFont font;
  std::string bytes = u32({0x00010000, 0, 0, 0x12345678}) + std::string(38, '\0');
  auto* head = font.getFrom<ot::tHead>("head", bytes);
  EXPECT_EQ(head->state, ot::Table::kRead);
  EXPECT_EQ(head->magicNumber, 0x12345678u);

  bytes.replace(0, 4, u32({0x00010001}));
  auto* other = font.make<ot::tHead>("head");
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*other, bytes); }), ot::Exception::kBadVersion);
  EXPECT_EQ(other->state, ot::Table::kNew);
  // A head cut short is not read on into what follows it.
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*other, bytes.substr(0, 53)); }), ot::Exception::kReadFailed);
}

TEST(Head, PutWritesTheChecksumAdjustmentAsZero) {
  MemoryFont font;
  auto* head = font.make<ot::tHead>("head");
  head->checkSumAdjustment = 0xDEADBEEF;
  std::stringstream out;
  out << "1234";  // the table starts at 4
  ot::Stream stream(&out);
  head->put(&stream);
  EXPECT_EQ(out.str().size(), 4u + 54u);
  EXPECT_EQ(out.str().substr(12, 4), u32({0}));
  EXPECT_EQ(head->state, ot::Table::kWritten);
}

TEST(Head, DatesInMacSeconds) {
  std::tm leap{};
  gmtime_r(&kLeapNoon, &leap);
  EXPECT_EQ(ot::tHead::macSecondsUtc(leap), 3034670400);
  std::tm epoch{};
  epoch.tm_year = 4;
  epoch.tm_mday = 1;
  EXPECT_EQ(ot::tHead::macSecondsUtc(epoch), 0);

  // Local dates go through the file and back unchanged.
  std::tm local{};
  ASSERT_TRUE(ot::tHead::fromMacSeconds(3034670400, local));
  EXPECT_EQ(ot::tHead::macSecondsLocal(local), 3034670400);
  // A date no calendar holds leaves the field alone.
  std::tm kept = local;
  EXPECT_FALSE(ot::tHead::fromMacSeconds(INT64_MAX, kept));
  EXPECT_EQ(ot::tHead::macSecondsLocal(kept), 3034670400);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
