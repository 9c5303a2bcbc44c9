// The tracer on real pictures, checked independently (trace_check.py:
// FreeType, potrace, booleanOperations, fontTools, PIL), and the traced
// emoji in every output road. Release build only: whole fonts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "sanitizers.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::run;

std::string quote(const std::string& s) { return "'" + s + "'"; }

const std::string kCheck = (std::filesystem::path(__FILE__).parent_path() / "trace_check.py").string();

bool present(const char* font) {
  if (std::filesystem::exists(font)) return true;
  testsupport::noteMissing(font);
  return false;
}

}  // namespace

TEST(TraceRealFonts, GlyphBitmapsMatchTheirOutlines) {
#if KESTREL_ASAN
  GTEST_SKIP() << "whole fonts: run in the release build";
#endif
  if (!present(testsupport::fonts::kDejaVuSans) || !present(testsupport::fonts::kNimbusSans)) return;
  auto [status, text] = run("/usr/bin/python3 " + quote(kCheck) + " glyphs " + KESTREL_DEV_PATH + " " +
                            testsupport::fonts::kDejaVuSans + " " + testsupport::fonts::kNimbusSans + " 2>&1");
  EXPECT_EQ(status, 0) << text;
}

TEST(TraceRealFonts, ColourEmojiBecomeOutlinesInEveryRoad) {
#if KESTREL_ASAN
  GTEST_SKIP() << "3926 pictures: run in the release build";
#endif
  const char* font = testsupport::fonts::kNotoColorEmoji;
  if (!present(font)) return;
  const std::string folder = std::filesystem::temp_directory_path() / ("kestrel-trace-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string dev = KESTREL_DEV_PATH;
  const std::string log = folder + "/convert.log";
  for (const char* ext : {"otf", "ttf", "pfb"}) {
    auto [status, text] = run(dev + " convert " + quote(font) + " " + folder + "/out." + ext + " 2>>" + log);
    ASSERT_EQ(status, 0) << ext;
  }
  // The native CFF encoder traces the same way.
  auto [nativeStatus, nativeText] =
      run(dev + " convert --no-cff-builder " + quote(font) + " " + folder + "/native.otf 2>&1");
  ASSERT_EQ(nativeStatus, 0) << nativeText;
  for (const char* out : {"out.otf", "out.ttf", "native.otf"}) {
    auto [status, text] = run("ots-sanitize " + folder + "/" + out + " 2>&1");
    EXPECT_EQ(status, 0) << out << "\n" << text;
  }
  // Every output opens in FreeType (the .ttf keeps its colour strikes).
  for (const std::string& args : std::vector<std::string>{"out.otf", "--color-char 1F600 " + folder + "/out.ttf", "out.pfb"}) {
    const std::string target = args[0] == '-' ? args : folder + "/" + args;
    auto [status, text] = run(dev + " ft-check " + target + " 2>&1");
    EXPECT_EQ(status, 0) << args << "\n" << text;
  }
  for (const char* otf : {"out.otf", "native.otf"}) {
    auto [status, text] = run("/usr/bin/python3 " + quote(kCheck) + " emoji " + quote(font) + " " + folder + "/" +
                              otf + " " + folder + "/out.ttf " + folder + "/out.pfb " + log + " 2>&1");
    EXPECT_EQ(status, 0) << otf << "\n" << text;
  }
  // The pictures are traced on the worker pool: one thread or eight, the
  // same tables (head.modified is the clock's).
  for (const char* threads : {"1", "8"}) {
    auto [status, text] = run(std::string("KESTREL_THREADS=") + threads + " " + dev + " convert " + quote(font) + " " +
                              folder + "/threads" + threads + ".ttf 2>&1");
    ASSERT_EQ(status, 0) << text;
  }
  auto [sameStatus, sameText] = run(
      "/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
      "a, b = TTFont(sys.argv[1]), TTFont(sys.argv[2])\n"
      "assert sorted(a.reader.keys()) == sorted(b.reader.keys())\n"
      "diff = [t for t in a.reader.keys() if t != 'head' and a.reader[t] != b.reader[t]]\n"
      "assert not diff, diff\n"
      "ha, hb = dict(vars(a['head'])), dict(vars(b['head']))\n"
      "for h in (ha, hb):\n    h.pop('modified'); h.pop('checkSumAdjustment')\n"
      "assert ha == hb\" " +
      folder + "/threads1.ttf " + folder + "/threads8.ttf 2>&1");
  EXPECT_EQ(sameStatus, 0) << sameText;
  std::filesystem::remove_all(folder);
}

}}  // namespace KESTREL_UNITY_ID
