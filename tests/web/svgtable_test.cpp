// The 'SVG ' table of a COLR font's colour companion, checked by
// independent tools (fontTools, xmllint, rsvg-convert, FreeType,
// ots-sanitize) through svgtable_check.py.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "opentype/sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

TEST(SvgTableCompanion, AmiriQuranColoredDrawsItsLayers) {
  const std::string source = testsupport::fonts::kAmiriQuranColored;
  KESTREL_REQUIRE_FONT(source);
  if (!std::filesystem::exists("/usr/bin/rsvg-convert")) KESTREL_MISSING("rsvg-convert (librsvg2-bin)");
  sfnt_fixture::TempFile work("svgtable");
  std::filesystem::create_directories(work.path());
  // Every 20th glyph is drawn and compared (KESTREL_LONG_TESTS=1: every
  // one); the entries, documents and the font are checked whole.
  const std::string every = testsupport::longTests() ? "1" : "20";
  auto [status, text] = sfnt_fixture::run(std::string("/usr/bin/python3 ") + SVGTABLE_CHECK_PATH + " '" +
                                          KESTREL_DEV_PATH + "' '" + source + "' '" + work.path() +
                                          "' --every " + every + " 2>&1");
  EXPECT_EQ(status, 0) << text;
  std::filesystem::remove_all(work.path());
}

}}  // namespace KESTREL_UNITY_ID
