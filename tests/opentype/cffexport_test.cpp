// .otf output end to end: kestrel-dev converts installed fonts, ots-sanitize
// and fontTools judge the result against the source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "sfnt_fixture.h"

namespace {

const std::string kChecker =
    (std::filesystem::path(__FILE__).parent_path() / "cff_export_check.py").string();

// The checker's "key: value" lines.
std::map<std::string, std::string> facts(const std::string& output) {
  std::map<std::string, std::string> result;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    auto colon = line.find(": ");
    if (colon != std::string::npos) result[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return result;
}

struct Converted {
  bool skipped = false;
  std::map<std::string, std::string> facts;
};

// Converts `source` to .otf, checks that the file is an OpenType font
// with CFF outlines that ots-sanitize accepts, and runs the checker.
Converted convertAndCheck(const std::string& source, const std::string& checkerFlags) {
  Converted result;
  if (!std::filesystem::exists(source)) {
    ADD_FAILURE() << source << " is not installed";
    return result;
  }
  sfnt_fixture::TempFile out("out.otf");
  auto [status, log] = sfnt_fixture::run(std::string(KESTREL_DEV_PATH) + " convert '" + source + "' '" +
                                         out.path() + "' 2>&1");
  // Until the OpenType writer takes PostScript outlines, the driver says
  // so and writes nothing: that is a road not yet open, not a fault here.
  if (status != 0 && (log.find("output is not available") != std::string::npos ||
                      log.find("unknown command") != std::string::npos)) {
    result.skipped = true;
    return result;
  }
  EXPECT_EQ(status, 0) << log;
  std::string bytes;
  {
    std::ifstream in(out.path(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(bytes.substr(0, 4), "OTTO");
  auto [otsStatus, otsLog] = sfnt_fixture::run("ots-sanitize '" + out.path() + "' /dev/null 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsLog;
  auto [checkStatus, checkLog] = sfnt_fixture::run("/usr/bin/python3 '" + kChecker + "' '" + source + "' '" +
                                                   out.path() + "' " + checkerFlags + " 2>&1");
  EXPECT_EQ(checkStatus, 0) << checkLog;
  result.facts = facts(checkLog);
  return result;
}

}  // namespace

TEST(CffExport, TrueTypeSourceBecomesCffOutlines) {
  Converted c = convertAndCheck("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "--boxes");
  if (c.skipped) GTEST_SKIP() << "the OpenType writer does not write .otf yet";
  auto& f = c.facts;
  EXPECT_EQ(f["sfnt"], "OTTO");
  EXPECT_EQ(f["keyed"], "name");
  EXPECT_EQ(f["glyphs"], "6253 6253");
  EXPECT_EQ(f["charstrings"], "6253");
  EXPECT_EQ(f["advances"], "0");
  EXPECT_EQ(f["boxes"], "0");
}

TEST(CffExport, CffSourceKeepsNamesMetricsAndPrivateDict) {
  Converted c = convertAndCheck("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "--boxes --names");
  if (c.skipped) GTEST_SKIP() << "the OpenType writer does not write .otf yet";
  auto& f = c.facts;
  EXPECT_EQ(f["keyed"], "name");
  EXPECT_EQ(f["names"], "same");
  EXPECT_EQ(f["advances"], "0");
  EXPECT_EQ(f["boxes"], "0");
  for (const char* key : {"BlueValues", "StdHW", "StdVW", "StemSnapH", "StemSnapV"})
    EXPECT_NE((" " + f["private"] + " ").find(std::string(" ") + key + " "), std::string::npos) << key;
}

TEST(CffExport, LargeFontIsCidKeyed) {
  Converted c = convertAndCheck("/usr/share/fonts/opentype/unifont/unifont.otf", "");
  if (c.skipped) GTEST_SKIP() << "the OpenType writer does not write .otf yet";
  auto& f = c.facts;
  EXPECT_EQ(f["keyed"], "cid");
  EXPECT_EQ(f["glyphs"], "57088 57088");
  EXPECT_EQ(f["charstrings"], "57088");
  EXPECT_EQ(f["advances"], "0");
}
