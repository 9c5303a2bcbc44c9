// Overlap removal of real fonts checked independently: ots-sanitize, and
// overlap_check.py (fontTools and booleanOperations) against the source.
// Release build only; the full check of every glyph is the script's own
// run (see its usage), here every eighth glyph and the named ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>

#include "testsupport.h"

namespace {

std::pair<int, std::string> run(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, text};
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST(RealFonts, RemoveOverlapMatchesTheUnion) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "whole fonts: run in the release build";
#endif
  const std::string check = (std::filesystem::path(__FILE__).parent_path() / "overlap_check.py").string();
  struct Case {
    const char* font;
    const char* extra;
  };
  const Case cases[] = {
      {testsupport::fonts::kInterVariable, " --expect A=2 --expect dollar=3"},
      {testsupport::fonts::kKarlaVariableItalic, " --touching .notdef"},
  };
  const std::string folder = std::filesystem::temp_directory_path() / ("kestrel-overlap-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const Case& c : cases) {
    if (!std::filesystem::exists(c.font)) {
      if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") ADD_FAILURE() << c.font << " is missing";
      continue;
    }
    for (const char* ext : {".ttf", ".otf"}) {
      SCOPED_TRACE(std::string(c.font) + " -> " + ext);
      const std::string out = folder + "/out" + ext;
      auto [status, text] = run(std::string(KESTREL_DEV_PATH) + " remove-overlap " + quote(c.font) + " " + out + " 2>&1");
      ASSERT_EQ(status, 0) << text;
      EXPECT_NE(text.find("refused 0\n"), std::string::npos) << text;
      std::tie(status, text) = run("ots-sanitize " + out + " 2>&1");
      EXPECT_EQ(status, 0) << text;
      std::tie(status, text) =
          run("/usr/bin/python3 " + quote(check) + " " + quote(c.font) + " " + out + " --every 8" + c.extra + " 2>&1");
      EXPECT_EQ(status, 0) << text;
    }
  }
  std::filesystem::remove_all(folder);
}
