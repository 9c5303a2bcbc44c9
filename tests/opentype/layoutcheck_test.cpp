#include "opentype/import/layoutcheck.h"

#include <gtest/gtest.h>

#include <string>

#include "model/font.h"
#include "model/package.h"
#include "model/style.h"
#include "opentype/import/parser.h"
#include "tables_fixture.h"
#include "testsupport.h"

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

}  // namespace
