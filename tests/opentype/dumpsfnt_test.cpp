// kestrel-dev dump-sfnt against fontTools, field by field, on installed fonts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

const std::string kChecker =
    (std::filesystem::path(__FILE__).parent_path() / "dump_sfnt_check.py").string();

TEST(DumpSfnt, AgreesWithFontToolsOnInstalledFonts) {
  for (const char* font : {fonts::kDejaVuSans,
                           fonts::kLiberationSans,
                           fonts::kNimbusSans}) {
    SCOPED_TRACE(font);
    if (!std::filesystem::exists(font)) {
      ADD_FAILURE() << "font not installed";
      continue;
    }
    auto [status, output] = sfnt_fixture::run("/usr/bin/python3 '" + kChecker + "' '" +
                                              KESTREL_DEV_PATH + "' '" + font + "' 2>&1");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("agree:"), std::string::npos) << output;
  }
}

TEST(DumpSfnt, RefusesWhatIsNotAFont) {
  sfnt_fixture::TempFile file("junk.ttf");
  file.write("not a font at all");
  auto [status, output] = sfnt_fixture::run(std::string(KESTREL_DEV_PATH) + " dump-sfnt '" +
                                            file.path() + "' 2>&1");
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("is not an sfnt font"), std::string::npos) << output;
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
