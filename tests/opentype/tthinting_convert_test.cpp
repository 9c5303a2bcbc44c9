// TrueType hinting end to end through kestrel-dev: PostScript fonts become
// .ttf with generated cvt, fpgm, prep and glyph programs, checked with
// ots-sanitize, fontTools (tthinting_check.py beside this file) and
// FreeType's bytecode interpreter; TrueType sources keep their programs;
// the bytes do not depend on the thread count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "sfnt_fixture.h"
#include "testsupport.h"

namespace {

using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const std::string kDev = KESTREL_DEV_PATH;
const std::string kCheck =
    "/usr/bin/python3 '" + (std::filesystem::path(__FILE__).parent_path() / "tthinting_check.py").string() + "' ";

std::string quote(const std::string& s) { return "'" + s + "'"; }

// "key value" lines into a map.
std::map<std::string, long> values(const std::string& text) {
  std::map<std::string, long> out;
  std::istringstream in(text);
  std::string key;
  long value;
  while (in >> key >> value) {
    out[key] = value;
    std::string rest;
    std::getline(in, rest);
  }
  return out;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(TrueTypeHintingConvert, PostScriptFontsGetWorkingPrograms) {
  for (const char* font : {testsupport::fonts::kNimbusSans, testsupport::fonts::kCantarell}) {
    SCOPED_TRACE(font);
    KESTREL_REQUIRE_FONT(font);
    TempFile out("hinted.ttf");
    auto [status, text] = run(kDev + " convert " + quote(font) + " " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    auto [ots, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(ots, 0) << otsText;
    auto [ft, ftText] = run(kDev + " ft-check --pedantic --sizes 8-60 " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(ft, 0) << ftText.substr(0, 4000);
    EXPECT_NE(ftText.find("failures 0"), std::string::npos);

    auto [check, checkText] = run(kCheck + "programs " + quote(out.path()) + " 2>&1");
    ASSERT_EQ(check, 0) << checkText;
    auto v = values(checkText);
    EXPECT_EQ(v["maxFunctionDefs"], 10) << checkText;
    EXPECT_EQ(v["maxSizeOfInstructions"], v["largest"]) << checkText;
    EXPECT_GT(v["hinted"], 100) << checkText;
    EXPECT_GT(v["fpgm"], 0) << checkText;
    EXPECT_GT(v["prep"], 0) << checkText;
    EXPECT_GT(v["cvt"], 4) << checkText;
    // Integer ppem and instructions that may alter the advance.
    EXPECT_EQ(v["flags"] & 0x18, 0x18) << checkText;
  }
}

TEST(TrueTypeHintingConvert, WithoutTrueTypeHinting) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNimbusSans);
  TempFile out("plain.ttf");
  auto [status, text] =
      run(kDev + " convert --no-tt-hinting " + quote(testsupport::fonts::kNimbusSans) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  auto [check, checkText] = run(kCheck + "programs " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(check, 0) << checkText;
  EXPECT_NE(checkText.find("fpgm none"), std::string::npos) << checkText;
  EXPECT_EQ(values(checkText)["hinted"], 0) << checkText;
}

TEST(TrueTypeHintingConvert, TrueTypeSourceKeepsItsPrograms) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  TempFile out("kept.ttf");
  auto [status, text] =
      run(kDev + " convert " + quote(testsupport::fonts::kDejaVuSans) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  auto [check, checkText] =
      run(kCheck + "same " + quote(testsupport::fonts::kDejaVuSans) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(check, 0) << checkText;
  EXPECT_NE(checkText.find("differences 0"), std::string::npos) << checkText.substr(0, 2000);
}

TEST(TrueTypeHintingConvert, SameBytesForAnyThreadCount) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNimbusSans);
  TempFile one("one.ttf");
  TempFile many("many.ttf");
  const std::string source = quote(testsupport::fonts::kNimbusSans);
  auto [s1, t1] = run("KESTREL_THREADS=1 " + kDev + " convert " + source + " " + quote(one.path()) + " 2>&1");
  ASSERT_EQ(s1, 0) << t1;
  auto [s2, t2] = run("KESTREL_THREADS=8 KESTREL_WORK_PER_THREAD=1 " + kDev + " convert " + source + " " +
                      quote(many.path()) + " 2>&1");
  ASSERT_EQ(s2, 0) << t2;
  EXPECT_EQ(t1, t2);
  EXPECT_TRUE(fileBytes(one.path()) == fileBytes(many.path()));
}
