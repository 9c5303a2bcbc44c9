// Name tables through every road: records that share one string, more
// records than 16-bit offsets reach, strings longer than the table holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sanitizers.h"
#include "sfnt_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const std::string kDev = KESTREL_DEV_PATH;
const std::string kGuiDev = KESTREL_GUI_DEV_PATH;
const std::string kFixtures =
    "/usr/bin/python3 '" + (std::filesystem::path(__FILE__).parent_path() / "name_fixtures.py").string() + "' ";

std::string quote(const std::string& s) { return "'" + s + "'"; }

// ots-sanitize's verdict on an sfnt output, an .eot's font unpacked first.
void expectOtsTakes(const std::string& road, const std::string& out) {
  std::string font = out;
  TempFile unpacked("unpacked.ttf");
  if (road == "eot") {
    auto [status, text] = run(quote(kDev) + " eot-sfnt " + quote(out) + " " + quote(unpacked.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    font = unpacked.path();
  }
  auto [status, text] = run("ots-sanitize " + quote(font) + " 2>&1");
  EXPECT_EQ(status, 0) << text;
}

// 5 000 records pointing at one 60 000-byte string (120 KB): the string is
// read once and shared, every road and the window's list stay within the
// bound, and each sfnt output is a table OTS takes, the records that do not
// fit left out with a line. Localized records took 1.8 GB on the .woff;
// font-specific names of one language, each kept by its keyword, 726 MB on
// the .otf.
TEST(NameTableConvert, RecordsOfOneStringStayWithinTheBoundOnEveryRoad) {
  const struct {
    const char* kind;
    const char* logged;
  } cases[] = {
      {"shared", "record(s) left out (name IDs 256, "},
      {"shared-ids", "record(s) left out (name IDs "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TempFile source(std::string(c.kind) + ".ttf");
    auto [makeStatus, makeText] = run(kFixtures + c.kind + " " + quote(source.path()) + " 2>&1");
    ASSERT_EQ(makeStatus, 0) << makeText;
    sfnt_fixture::expectEveryRoadWithinTheBound(
        kDev, source.path(), [&c](const std::string& road, const std::string& out, const std::string& log) {
          if (road != "ttf" && road != "otf" && road != "woff" && road != "eot") return;
          expectOtsTakes(road, out);
          EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        });

    const double boundMb = 64 + 200.0 * double(sfnt_fixture::inputBytes(source.path())) / (1 << 20);
    TempFile picture("list.png");
    const sfnt_fixture::Measured list = sfnt_fixture::measure(
        "env QT_QPA_PLATFORM=offscreen " + quote(kGuiDev) + " list " + quote(source.path()) + " -o " +
        quote(picture.path()));
    ASSERT_EQ(list.status, 0) << list.log;
    if (!KESTREL_ASAN) {
      EXPECT_LT(list.peakMb, boundMb);
    }
  }
}

// Every name table written is one OTS takes: 5 455 records (a table OTS
// takes, to which the output adds its own names) and a family of 32 000
// characters (no output at all before) give every sfnt road a table whose
// strings fit, shortened or left out as one line says.
TEST(NameTableConvert, EveryNameTableWrittenIsOneOtsTakes) {
  const struct {
    const char* kind;
    const char* logged;
  } cases[] = {
      {"many", "record(s) left out (name IDs "},
      {"long-family", "string(s) shortened to "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TempFile source(std::string(c.kind) + ".ttf");
    auto [makeStatus, makeText] = run(kFixtures + c.kind + " " + quote(source.path()) + " 2>&1");
    ASSERT_EQ(makeStatus, 0) << makeText;
    for (const std::string road : {"ttf", "otf", "woff", "eot"}) {
      SCOPED_TRACE(road);
      TempFile out("names." + road);
      auto [status, text] = run(quote(kDev) + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
      ASSERT_EQ(status, 0) << text;
      EXPECT_NE(text.find(c.logged), std::string::npos) << text;
      expectOtsTakes(road, out.path());
    }
  }
}

}}  // namespace KESTREL_UNITY_ID
