// GPOS cursive and mark attachment subtables: binary form, feature-file
// text and pruning.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "layout/attachment.h"
#include "layout/binout.h"
#include "layout/glyphnamesengine.h"
#include "layout/glyphorder.h"
#include "layout/layoutfea.h"
#include "otcore/stream.h"
#include "layout_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace ot_layout;
using layout_fixture::Order;
using ot_bin_layout::Output;
using testsupport::u16;

// Coordinates are narrowed to 16 bits, so callers must stay within -32768 to 32767. The result is
// a pointer so that a missing anchor can be passed as null.
std::unique_ptr<AnchorTable> anchor(int x, int y) {
  auto a = std::make_unique<AnchorTable>();
  a->x = static_cast<std::int16_t>(x);
  a->y = static_cast<std::int16_t>(y);
  return a;
}

// Writes into a fresh Output, so the offsets in the returned bytes count from the start of the
// string.
std::string write(const LookupSubtable& subtable, const GlyphOrder& order) {
  Output out;
  subtable.writeBinary(out, {}, order, 0);
  return out.bytes();
}

// T appears only in the return type and cannot be deduced, so callers name it, as in
// readBack<LpCursive>. Reading starts at offset 0, which matches what write() returns.
template <class T>
T readBack(const std::string& bytes, const GlyphOrder& order) {
  T back;
  back.readBinary(ot::Reader(bytes), 0, {}, order);
  return back;
}

std::string fea(const LookupSubtable& subtable) {
  std::ostringstream text;
  subtable.dumpFea(text);
  return text.str();
}

// A mark-to-base subtable of `bases` base glyphs from `first` on, four
// classes of anchors each.
std::unique_ptr<LpMarkToBase> markToBase(const Order& g, int first, int bases) {
  // Glyphs 1 to 4 are the marks, one for each class, so every class is in use. Callers start the
  // bases at 100 to keep them apart from the marks.
  auto marks = std::make_unique<LpMarkToBase>();
  marks->classCount = 4;
  marks->markCoverage.glyphs = g.ids({1, 2, 3, 4});
  marks->markRecords.resize(4);
  for (std::uint16_t c = 0; c < 4; ++c) marks->markRecords[c].markClass = c;
  for (int i = 0; i < bases; ++i) {
    marks->baseCoverage.glyphs.push_back(g.id(first + i));
    MarkClassAnchors s;
    for (int c = 0; c < 4; ++c) {
      s.anchors.emplace_back(AnchorTable());
      // Each anchor holds its base index in x and its class in y. A test can tell from the
      // coordinates whether an anchor came back in its right place, and no two anchors of a
      // subtable are alike.
      s.anchors.back()->x = static_cast<std::int16_t>(i);
      s.anchors.back()->y = static_cast<std::int16_t>(c);
    }
    marks->baseAnchors.push_back(std::move(s));
  }
  return marks;
}

// The position in the list is the mark class, so a null pointer becomes an empty slot instead of
// being skipped; skipping it would move later anchors to the wrong class.
MarkClassAnchors slots(std::vector<std::unique_ptr<AnchorTable>> anchors) {
  MarkClassAnchors s;
  for (auto& a : anchors) s.anchors.push_back(a ? std::optional<AnchorTable>(std::move(*a)) : std::nullopt);
  return s;
}

// Pushes the pointers one by one because a braced list would have to copy them, and a unique_ptr
// cannot be copied.
std::vector<std::unique_ptr<AnchorTable>> list(std::unique_ptr<AnchorTable> a, std::unique_ptr<AnchorTable> b) {
  std::vector<std::unique_ptr<AnchorTable>> v;
  v.push_back(std::move(a));
  v.push_back(std::move(b));
  return v;
}

}  // namespace

// The expected offsets add up as follows. The header takes 6 bytes and three records of 4 bytes
// end at 18, where the first anchor starts. Four anchors of 6 bytes lie at 18, 24, 30 and 36, and
// the coverage follows at 42. Glyph 20 has the record 0, 18, as it has no entry anchor.
TEST(LpCursive, RecordsFollowTheSortedCoverageAndAbsentAnchorsStayZero) {
  Order g("cur", 60);
  LpCursive cursive;
  // Deliberately unsorted. Records belong to glyphs by index, so records[0] is that of glyph 50
  // and has to move along with it when the coverage is sorted.
  cursive.coverage.glyphs = g.ids({50, 20, 30});
  cursive.records.resize(3);
  cursive.records[0].entry = anchor(1, 2);
  cursive.records[0].exit = anchor(3, 4);
  cursive.records[1].exit = anchor(5, 6);  // glyph 20: exit only
  cursive.records[2].entry = anchor(7, 8);
  // Header, records of 20, 30, 50, then the anchors in that order, then
  // the coverage.
  EXPECT_EQ(write(cursive, g.order), u16({1, 42, 3, 0, 18, 24, 0, 30, 36,  // header and records
                                          1, 5, 6, 1, 7, 8, 1, 1, 2, 1, 3, 4,  // anchors
                                          1, 3, 20, 30, 50}));
  const auto back = readBack<LpCursive>(write(cursive, g.order), g.order);
  EXPECT_EQ(back.coverage.glyphs, g.ids({20, 30, 50}));
  ASSERT_EQ(back.records.size(), 3u);
  EXPECT_FALSE(back.records[0].entry);
  EXPECT_EQ(back.records[0].exit->x, 5);
  // Compares the first line of the dump only, newline included.
  EXPECT_EQ(fea(back).substr(0, fea(back).find('\n') + 1),
            "      pos cursive \\cur.20 <anchor NULL ><anchor 5 6>;\n");

  LpCursive copy(back);  // deep copy
  // Changing an anchor through the copy must not reach the original, which a copy sharing its
  // anchors would do.
  copy.records[0].exit->x = 99;
  EXPECT_EQ(back.records[0].exit->x, 5);
  // Removing a glyph has to remove its record as well. Only glyph 30 stays, so index 0 must now
  // hold its entry anchor with x = 7.
  copy.removeGlyphs({g.id(20), g.id(50)});
  EXPECT_EQ(copy.coverage.glyphs, g.ids({30}));
  EXPECT_EQ(copy.records.at(0).entry->x, 7);
  copy.removeGlyphs({g.id(30)});
  EXPECT_TRUE(copy.empty());

  Coverage source;
  source.glyphs = g.ids({1});
  // fillSource adds to what the coverage already holds: glyph 1 stays, and the result is in glyph
  // order.
  back.fillSource(source);
  EXPECT_EQ(source.glyphs, g.ids({1, 20, 30, 50}));
}

TEST(LpMarkToBase, MarksAndBasesAreSortedAndNullSlotsStayZero) {
  Order g("mkb", 100);
  LpMarkToBase marks;
  marks.classCount = 2;
  // Mark 90 comes first with class 1 and y = 500, mark 80 second with class 0 and y = -20. After
  // sorting both the classes and the anchors must have changed places.
  marks.markCoverage.glyphs = g.ids({90, 80});
  marks.markRecords.resize(2);
  marks.markRecords[0].markClass = 1;
  marks.markRecords[0].anchor.y = 500;
  marks.markRecords[1].anchor.y = -20;
  marks.baseCoverage.glyphs = g.ids({40, 10});
  // Bases are unsorted too: this row is for glyph 40, with an anchor for class 0 only, and the
  // next is for glyph 10, with both.
  marks.baseAnchors.push_back(slots(list(anchor(100, 700), nullptr)));
  marks.baseAnchors.push_back(slots(list(anchor(200, 710), anchor(210, -10))));
  const std::string bytes = write(marks, g.order);
  const ot::Reader table(bytes);
  // Mark coverage then base coverage right after the 12-byte header.
  EXPECT_EQ(table.u16At(2), 12);
  // Each coverage takes 8 bytes: format, count and two glyph ids. The second therefore starts at
  // 20.
  EXPECT_EQ(bytes.substr(12, 8), u16({1, 2, 80, 90}));
  EXPECT_EQ(bytes.substr(20, 8), u16({1, 2, 10, 40}));
  // MarkArray: mark 80 (class 0) before mark 90 (class 1).
  const std::size_t markArray = table.u16At(8);
  // A mark record is 4 bytes, class then anchor offset, after a 2-byte count. The classes thus lie
  // at 2 and 6.
  EXPECT_EQ(table.u16At(markArray + 2), 0);
  EXPECT_EQ(table.u16At(markArray + 6), 1);
  // BaseArray: base 40's class-1 slot is null.
  const std::size_t baseArray = table.u16At(10);
  // The offsets form one row for each base after a 2-byte count. With two classes, base 10 has
  // slots 0 and 1 and base 40 has slots 2 and 3.
  EXPECT_NE(table.u16At(baseArray + 2 + 2 * 2), 0);
  EXPECT_EQ(table.u16At(baseArray + 2 + 2 * 3), 0);

  const auto back = readBack<LpMarkToBase>(bytes, g.order);
  EXPECT_EQ(back.markCoverage.glyphs, g.ids({80, 90}));
  EXPECT_EQ(back.markRecords[1].anchor.y, 500);
  EXPECT_EQ(back.baseCoverage.glyphs, g.ids({10, 40}));
  EXPECT_EQ(back.baseAnchors[0].at(1)->x, 210);
  EXPECT_EQ(back.baseAnchors[1].at(1), nullptr);
  // Once sorted, a table must be written back to exactly the bytes it was read from.
  EXPECT_EQ(write(back, g.order), bytes);

  // Two dumps number their classes apart; a null slot is "<anchor NULL>".
  const std::string first = fea(back), second = fea(back);
  const auto suffix = [](const std::string& text) {
    // 14 is the length of "@MARK_CLASS_0_"; stoi reads the digits after it and stops at the first
    // other character. The number is taken from the dump so that the test does not depend on its
    // value.
    const auto at = text.find("@MARK_CLASS_0_") + 14;
    return std::stoi(text.substr(at));
  };
  EXPECT_EQ(suffix(second), suffix(first));  // numbered per dump
  const std::string n = std::to_string(suffix(first));
  EXPECT_NE(first.find("      markClass \\mkb.80 <anchor 0 -20> @MARK_CLASS_0_" + n + ";\n"), std::string::npos) << first;
  // A slot without an anchor attaches nothing and is left out.
  EXPECT_NE(first.find("      pos base \\mkb.40\n          <anchor 100 700> mark @MARK_CLASS_0_" + n + ";\n"),
            std::string::npos)
      << first;

  LpMarkToMark onMarks;
  // Copies only the mark-to-base part into the derived object. The lookup type is set after that,
  // so that the assignment cannot replace it.
  static_cast<LpMarkToBase&>(onMarks) = back;
  onMarks.lookupType = 6;
  EXPECT_NE(fea(onMarks).find("      pos mark \\mkb.10\n"), std::string::npos);

  // Removing every base leaves the subtable empty although marks remain.
  LpMarkToBase pruned(back);
  // One call removes a base and a mark. Each coverage drops its own glyph, and the record of mark
  // 90 moves to index 0.
  pruned.removeGlyphs({g.id(10), g.id(80)});
  EXPECT_EQ(pruned.markCoverage.glyphs, g.ids({90}));
  EXPECT_EQ(pruned.markRecords.at(0).anchor.y, 500);
  EXPECT_FALSE(pruned.empty());
  pruned.removeGlyphs({g.id(40)});
  EXPECT_TRUE(pruned.empty());
}

TEST(LpMarkToLigature, ComponentsRoundTripAndDump) {
  Order g("mkl", 20);
  LpMarkToLigature lig;
  lig.classCount = 1;
  lig.markCoverage.glyphs = g.ids({5});
  lig.markRecords.resize(1);
  lig.markRecords[0].anchor.y = 600;
  lig.ligatureCoverage.glyphs = g.ids({12, 11});
  std::vector<MarkClassAnchors> two;
  two.push_back(slots(list(anchor(100, 700), nullptr)));
  // list() always gives two slots, but this subtable has one class, so the spare null slot is
  // dropped.
  two.back().anchors.pop_back();
  two.push_back(MarkClassAnchors{});
  two.back().anchors.emplace_back();  // second component without an anchor
  lig.ligatureAnchors.push_back(std::move(two));
  std::vector<MarkClassAnchors> one;
  one.push_back(slots(list(anchor(50, 650), nullptr)));
  one.back().anchors.pop_back();
  lig.ligatureAnchors.push_back(std::move(one));

  const std::string bytes = write(lig, g.order);
  const auto back = readBack<LpMarkToLigature>(bytes, g.order);
  EXPECT_EQ(back.ligatureCoverage.glyphs, g.ids({11, 12}));
  ASSERT_EQ(back.ligatureAnchors.size(), 2u);
  // Sorting puts ligature 11 with its one component before ligature 12 with its two, the reverse
  // of how they were added.
  EXPECT_EQ(back.ligatureAnchors[0].size(), 1u);
  ASSERT_EQ(back.ligatureAnchors[1].size(), 2u);
  EXPECT_EQ(back.ligatureAnchors[1][0].at(0)->x, 100);
  EXPECT_EQ(back.ligatureAnchors[1][1].at(0), nullptr);
  EXPECT_EQ(write(back, g.order), bytes);

  const std::string text = fea(lig);
  // Cuts out the class number between the end of the 14-character prefix and the first semicolon.
  const std::string n = text.substr(text.find("@MARK_CLASS_0_") + 14, text.find(';') - text.find("@MARK_CLASS_0_") - 14);
  // The component without an anchor is still written, as "<anchor NULL>", so that the number of
  // components is kept.
  EXPECT_NE(text.find("      pos ligature \\mkl.12\n         <anchor 100 700> mark @MARK_CLASS_0_" + n +
                      "\n        ligComponent\n         <anchor NULL>;\n"),
            std::string::npos)
      << text;
}

// Damage and sizes the 16-bit offsets cannot hold.
TEST(LpMarkToBase, DamagedInputAndOverflowAreReported) {
  Order g("mko", 3000);
  // A mark class at or beyond the class count.
  const auto table = [](int markClass) {
    // The 12-byte header points to the mark coverage at 12, the base coverage at 18, the mark
    // array at 24 and the base array at 36. The mark's anchor lies 6 bytes into the mark array, at
    // 30, and the single base slot is null.
    return u16({1, 12, 18, 1, 24, 36, 1, 1, 1, 1, 1, 2, 1, static_cast<std::uint16_t>(markClass), 6, 1, 0, 0, 1, 0});
  };
  LpMarkToBase good;
  good.readBinary(ot::Reader(table(0)), 0, {}, g.order);
  EXPECT_EQ(good.markRecords.size(), 1u);
  // With a class count of 1 only class 0 is valid, so class 1 is the smallest value that must be
  // refused.
  const std::string badClass = table(1);
  LpMarkToBase bad;
  EXPECT_THROW(bad.readBinary(ot::Reader(badClass), 0, {}, g.order), ot::Exception);
  LpMarkToBase truncated;
  // Ten bytes end just before the last header field, the base array offset.
  EXPECT_THROW(truncated.readBinary(ot::Reader(badClass.substr(0, 10)), 0, {}, g.order), ot::Exception);

  // 2500 bases with 4 classes of format-1 anchors need more than 16-bit
  // offsets from the BaseArray.
  LpMarkToBase big;
  big.classCount = 4;
  big.markCoverage.glyphs = g.ids({1});
  big.markRecords.resize(1);
  // The offsets take 2500 x 4 x 2 = 20,000 bytes and the anchors 10,000 x 6 = 60,000, well past
  // 65,535. All anchors differ, so sharing equal ones could not make it fit.
  for (int i = 0; i < 2500; ++i) {
    big.baseCoverage.glyphs.push_back(g.id(100 + i));
    MarkClassAnchors s;
    for (int c = 0; c < 4; ++c) s.anchors.push_back(*anchor(i, c));
    big.baseAnchors.push_back(std::move(s));
  }
  Output out;
  EXPECT_THROW(big.writeBinary(out, {}, g.order, 0), ot_bin_layout::SubtableOffsetException);
  // Gives the same verdict as the exception above, but without writing anything.
  EXPECT_FALSE(big.fitsOffsets({}, g.order));
}

// A lookup whose subtables together pass 64 KB is written with extension
// subtables and reads back whole; a subtable too large on its own is left
// out with a log line and its lookup with it.
TEST(LpMarkToBase, LargeLookupsUseExtensionsAndOversizedSubtablesAreNamed) {
  Order g("mkx", 3000);
  LayoutFea layout(&g.font);
  Lookup* lookup = layout.gpos().lookups.newLookup();
  lookup->tableKind = kGpos;
  lookup->type = 4;
  // Each piece needs about 16 KB for its base array: 4,002 bytes of count and offsets plus 12,000
  // of anchors. One fits easily, while five come to about 80 KB.
  for (int piece = 0; piece < 5; ++piece) lookup->addSubtable(markToBase(g, 100 + 500 * piece, 500));
  Lookup* oversized = layout.gpos().lookups.newLookup();
  oversized->tableKind = kGpos;
  oversized->type = 4;
  oversized->addSubtable(markToBase(g, 100, 2500));
  for (Lookup* l : {lookup, oversized})
    layout.gpos().scripts.createNew("latn")->languages.createNew("dflt")->features.createNew("mark")->lookups.push_back(
        l->key);

  testsupport::LogCapture log;
  std::stringstream bytes;
  ot::Stream stream(&bytes);
  // Leaving out the oversized lookup is not a failure: writing still succeeds, and only the log
  // tells of it.
  ASSERT_TRUE(layout.writeTable(&stream, kGpos, g.order));
  EXPECT_NE(log.text().find("subtable of lookup type 4 is too large for 16-bit offsets and is left out"), std::string::npos)
      << log.text();
  const std::string written = bytes.str();
  const ot::Reader table(written);
  // Byte 8 of the GPOS header holds the offset of the lookup list, which starts with its count and
  // then the lookup offsets, counted from the list itself.
  const std::size_t lookupList = table.u16At(8);
  EXPECT_EQ(table.u16At(lookupList), 1);
  EXPECT_EQ(table.u16At(lookupList + table.u16At(lookupList + 2)), 9);  // an extension lookup

  LayoutFea back(&g.font);
  std::stringstream in(bytes.str());
  ot::Stream input(&in);
  ASSERT_TRUE(back.readTable(&input, kGpos, g.order));
  ASSERT_EQ(back.gpos().lookups.lookups.size(), 1u);
  const Lookup& read = back.gpos().lookups.lookups.begin()->second;
  // The extension is a matter of storage only; the lookup reads back with its own type 4.
  EXPECT_EQ(read.type, 4);
  ASSERT_EQ(read.subtables.size(), 5u);
  const auto* last = dynamic_cast<const LpMarkToBase*>(read.subtables[4].get());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->baseCoverage.size(), 500u);
  // The last base of the last piece has index 499 within that piece, hence x = 499, which shows
  // that the final subtable came back to its end.
  EXPECT_EQ(last->baseAnchors[499].at(3)->x, 499);
}

}}  // namespace KESTREL_UNITY_ID
