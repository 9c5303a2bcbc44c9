#include "opentype/import/layoutcheck.h"

#include <gtest/gtest.h>

#include <string>

#include "model/font.h"
#include "model/package.h"
#include "model/style.h"
#include "opentype/import/parser.h"
#include "opentype/tables/tmaxp.h"
#include "tables_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace tables_fixture;

const char* const kFonts[] = {kDejaVu, kLato, testsupport::fonts::kNimbusSans,
                              testsupport::fonts::kNotoColorEmoji,
                              testsupport::fonts::kInterVariable,
                              testsupport::fonts::kUnifont};  // required feature index 0 of none

TEST(LayoutCheck, RealTablesAreSound) {
  int checked = 0;
  for (const char* path : kFonts) {
    RealFont font(path);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF"}) {
      if (!font.file.getTable(tag)) continue;
      SCOPED_TRACE(std::string(path) + " " + tag);
      const std::string bytes = font.tableBytes(tag);
      EXPECT_EQ(ot::checkLayoutTable(tag, ot::Reader(bytes)), "");
      ++checked;
    }
  }
  EXPECT_GE(checked, 10);
}

// Cutting a real table short, or pointing one of its offsets past the end,
// is found, with what is wrong.
TEST(LayoutCheck, DamageIsNamed) {
  RealFont font(kDejaVu);
  for (const char* tag : {"GSUB", "GPOS", "GDEF"}) {
    SCOPED_TRACE(tag);
    const std::string bytes = font.tableBytes(tag);
    int found = 0;
    const int cuts = 40;
    for (int k = 1; k < cuts; ++k) {
      const std::string cut = bytes.substr(0, bytes.size() * k / cuts);
      if (!ot::checkLayoutTable(tag, ot::Reader(cut)).empty()) ++found;
    }
    // Tables whose last bytes are subtable bodies can lose a little and
    // still look sound; most cuts reach a list or a coverage.
    EXPECT_GE(found, cuts * 3 / 4);
  }
  std::string gsub = font.tableBytes("GSUB");
  gsub[8] = '\x7F';  // lookup list offset
  EXPECT_NE(ot::checkLayoutTable("GSUB", ot::Reader(gsub)).find("lookup list"), std::string::npos);
  std::string gdef = font.tableBytes("GDEF");
  gdef[0] = 2;
  EXPECT_NE(ot::checkLayoutTable("GDEF", ot::Reader(gdef)).find("unknown version"), std::string::npos);
  EXPECT_NE(ot::checkLayoutTable("BASE", ot::Reader(std::string("\0\1\0\0\0\x40\0\0", 8))), "");
  EXPECT_EQ(ot::checkLayoutTable("JSTF", ot::Reader(std::string("\0\1\0\0\0\0", 6))), "");
}

// A list offset that points inside the header (10 bytes, 14 from version
// 1.1 on) reads the header's own fields as the list: sanitizers refuse the
// table, so the check names it.
TEST(LayoutCheck, ListsInsideTheHeaderAreDamage) {
  using testsupport::u16;
  struct Case {
    const char* name;
    std::string bytes;
    const char* damage;  // empty: sound
  } cases[] = {
      {"lists after the header", u16({1, 0, 10, 12, 14, 0, 0, 0}), ""},
      {"no lists", u16({1, 0, 0, 0, 0}), ""},
      {"lookup list at 2", u16({1, 0, 10, 12, 2, 0, 0}), "lookup list offset inside the header"},
      {"feature list at 8", u16({1, 0, 10, 8, 12, 0, 0}), "feature list offset inside the header"},
      {"script list at 4", u16({1, 0, 4, 10, 12, 0, 0}), "script list offset inside the header"},
      {"version 1.1, lookup list at 10", u16({1, 1, 14, 16, 10, 0, 0, 0, 0}), "lookup list offset inside the header"},
      {"version 1.1, lists after the header", u16({1, 1, 14, 16, 18, 0, 0, 0, 0, 0}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* tag : {"GSUB", "GPOS"}) {
      const std::string damage = ot::checkLayoutTable(tag, ot::Reader(c.bytes));
      if (*c.damage) {
        EXPECT_NE(damage.find(c.damage), std::string::npos) << damage;
      } else {
        EXPECT_EQ(damage, "");
      }
    }
  }
}

// The import leaves a damaged layout table out of the raw tables it keeps,
// saying so, and keeps the sound ones.
TEST(LayoutCheck, ImportLeavesDamagedRawTablesOut) {
  RealFont source(kDejaVu);
  std::string bytes = source.bytes;
  bytes[source.file.getTable("GSUB")->offset + 8] = '\x7F';
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style());
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font());
  ku::Package package(style.get(), font.get());
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  LogCapture log;
  ot::Parser parser(package, &in);
  ASSERT_TRUE(parser.parse(ku::Options::OTImport()));
  EXPECT_NE(log.text().find("'GSUB' table is damaged (lookup list offset beyond the table)"), std::string::npos)
      << log.text();
  EXPECT_EQ(font->rawTables.count("GSUB"), 0u);
  EXPECT_EQ(font->rawTables.count("GPOS"), 1u);
}

// The first glyph of the first coverage of the first lookup's first
// subtable in a GSUB or GPOS (a format 1 coverage): where it is stored.
std::size_t firstCoverageGlyph(const std::string& table) {
  using testsupport::get16;
  const std::size_t lookups = get16(table, 8);
  const std::size_t lookup = lookups + get16(table, lookups + 2);
  const std::size_t subtable = lookup + get16(table, lookup + 6);
  const std::size_t coverage = subtable + get16(table, subtable + 2);
  EXPECT_EQ(get16(table, coverage), 1u);
  return coverage + 4;
}

ku::Ref<ku::Font> importBytes(const std::string& bytes, const ku::Options::OTImport& options) {
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style());
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font());
  ku::Package package(style.get(), font.get());
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  ot::Parser parser(package, &in);
  EXPECT_TRUE(parser.parse(options));
  return font;
}

// A GSUB that passes the structural check but names a glyph beyond the
// glyph count is not copied: the model writes it when it holds it, else it
// is left out.
TEST(LayoutCheck, RawTablesMustPassTheLayoutReader) {
  RealFont source(kDejaVu);
  std::string bytes = source.bytes;
  testsupport::set16(bytes, source.file.getTable("GSUB")->offset + firstCoverageGlyph(source.tableBytes("GSUB")),
                     0xFFF0);
  for (const bool model : {true, false}) {
    SCOPED_TRACE(model);
    ku::Options::OTImport options;
    options.layout = model;
    LogCapture log;
    const ku::Ref<ku::Font> font = importBytes(bytes, options);
    EXPECT_NE(log.text().find(std::string("'GSUB' table is damaged (glyph index or id that does not exist)") +
                              (model ? "; it is written from the layout model" : " and is left out")),
              std::string::npos)
        << log.text();
    EXPECT_EQ(font->rawTables.count("GSUB"), 0u);
    EXPECT_EQ(font->rawTables.count("GPOS"), 1u);
  }
}

// Tables carried unchanged without a model: MATH, VORG and vhea with its
// vmtx are checked against the glyph count and their own bounds.
TEST(LayoutCheck, CarriedTablesAreChecked) {
  using testsupport::u16;
  using testsupport::u32;
  RealFont serif(testsupport::fonts::kDejaVuSerif);
  const std::string math = serif.tableBytes("MATH");
  const std::size_t glyphs = serif.load<ot::tMaxp>("maxp")->numGlyphs;
  const std::string vhea = u32({0x00011000}) + std::string(28, '\0') + u16({0, 2});
  const struct {
    const char* tag;
    std::string table;
    std::size_t glyphs;
    std::string vmtx;
    const char* damage;  // "" for a sound table
  } cases[] = {
      {"MATH", math, glyphs, "", ""},
      {"MATH", math, 40, "", "beyond the glyph count"},
      {"MATH", math.substr(0, math.size() / 2), glyphs, "", "beyond the table"},
      {"vhea", vhea, 3, std::string(10, '\0'), ""},
      {"vhea", vhea, 3, std::string(9, '\0'), "'vmtx' shorter than its metrics"},
      {"vhea", vhea, 1, std::string(10, '\0'), "long vertical metrics count"},
      {"VORG", u16({1, 0, 880, 2, 1, 900, 4, 870}), 5, "", ""},
      {"VORG", u16({1, 0, 880, 2, 4, 900, 1, 870}), 5, "", "ascending"},
      {"VORG", u16({1, 0, 880, 1, 5, 900}), 5, "", "beyond the glyph count"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + c.damage);
    const std::string found =
        ot::checkCarriedTable(c.tag, ot::Reader(c.table), c.glyphs, ot::Reader(c.vmtx));
    if (*c.damage)
      EXPECT_NE(found.find(c.damage), std::string::npos) << found;
    else
      EXPECT_EQ(found, "");
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
