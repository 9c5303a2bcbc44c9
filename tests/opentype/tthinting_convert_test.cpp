// TrueType hinting end to end through kestrel-dev: PostScript fonts become
// .ttf with generated cvt, fpgm, prep and glyph programs, checked with
// ots-sanitize, fontTools (tthinting_check.py beside this file) and
// FreeType's bytecode interpreter; TrueType sources keep their programs;
// the bytes do not depend on the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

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

// The file's bytes with what depends on the clock zeroed: head's modified
// date and the checksums that cover it (head's record in the table
// directory and the checksum adjustment).
std::string bytesBesidesTheClock(const std::string& path) {
  std::string bytes = fileBytes(path);
  auto u16 = [&](std::size_t at) {
    return at + 2 <= bytes.size() ? (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1])
                                  : 0;
  };
  auto u32 = [&](std::size_t at) { return static_cast<std::size_t>(u16(at)) << 16 | u16(at + 2); };
  const std::size_t tables = u16(4);
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + 16 * i;
    if (bytes.compare(record, 4, "head") != 0) continue;
    const std::size_t head = u32(record + 8);
    if (head + 36 > bytes.size()) break;
    std::fill_n(bytes.begin() + record + 4, 4, '\0');
    std::fill_n(bytes.begin() + head + 8, 4, '\0');
    std::fill_n(bytes.begin() + head + 28, 8, '\0');
  }
  return bytes;
}

// A parameter font's file name as a test name.
std::string fontStem(const testing::TestParamInfo<const char*>& info) {
  std::string name = std::filesystem::path(info.param).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace

// One font per case, so that the runner can take them side by side.
class PostScriptToTrueType : public testing::TestWithParam<const char*> {};

TEST_P(PostScriptToTrueType, WorkingPrograms) {
  const char* font = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Fonts, PostScriptToTrueType,
                         testing::Values(testsupport::fonts::kNimbusSans, testsupport::fonts::kTexGyreHeros,
                                         testsupport::fonts::kLinLibertine, testsupport::fonts::kCantarell),
                         fontStem);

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
  EXPECT_TRUE(bytesBesidesTheClock(one.path()) == bytesBesidesTheClock(many.path()));
}

namespace {

// "class NAME COUNT" lines and the other "key value" lines of the oracle.
struct OracleReport {
  std::map<std::string, long> classes;
  std::map<std::string, long> values;
};

OracleReport oracleReport(const std::string& text) {
  OracleReport report;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, name;
    long count = 0;
    if (line.rfind("class ", 0) == 0 && (words >> key >> name >> count))
      report.classes[name] = count;
    else if (words >> key >> count)
      report.values[key] = count;
  }
  return report;
}

}  // namespace

// Every glyph at 9 to 24 ppem: the points our simulation of the hint
// commands gives against FreeType's version 35 interpreter running the
// compiled programs. The differences fall into the classes of
// ORACLE_CLASSES in tthinting_check.py, each with its reason; none is left
// unexplained.
TEST(TrueTypeHintingConvert, FreeTypeRunsWhatTheSimulationGives) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNimbusSans);
  const std::string source = quote(testsupport::fonts::kNimbusSans);
  TempFile font("oracle.ttf");
  TempFile simulated("simulated.txt");
  TempFile hinted("hinted.txt");
  auto [status, text] = run(kDev + " convert " + source + " " + quote(font.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  auto [sim, simText] =
      run(kDev + " tt-hints " + source + " --ppem 9-24 > " + quote(simulated.path()) + " 2>/dev/null");
  ASSERT_EQ(sim, 0) << simText;
  auto [ft, ftText] =
      run(kDev + " ft-check --points '*' 9-24 " + quote(font.path()) + " > " + quote(hinted.path()) + " 2>&1");
  ASSERT_EQ(ft, 0) << ftText;
  auto [check, checkText] =
      run(kCheck + "oracle " + quote(simulated.path()) + " " + quote(hinted.path()) + " 2>&1");
  ASSERT_EQ(check, 0) << checkText;
  const OracleReport report = oracleReport(checkText);
  std::cout << checkText;
  EXPECT_EQ(report.values.at("unexplained"), 0) << checkText;
  const long compared = report.values.at("compared");
  EXPECT_GT(compared, 800 * 16) << checkText;
  long classified = 0;
  for (const auto& [name, count] : report.classes) classified += count;
  EXPECT_EQ(classified, compared) << checkText;
  // Most glyphs and sizes agree to the 1/64 pixel.
  EXPECT_GT(report.classes.at("identical") + report.classes.at("subpixel"), compared * 9 / 10) << checkText;
}

// Our hinting against ttfautohint's on the same unhinted .ttf, both run by
// FreeType at 10 to 20 ppem (tthinting_peer.py beside this file): a grotesque
// and a serif face, one per test so that the runner takes them side by side.
class CloseToTtfautohint : public testing::TestWithParam<const char*> {};

TEST_P(CloseToTtfautohint, AtTenToTwentyPpem) {
  if (std::system("command -v ttfautohint >/dev/null 2>&1") != 0) KESTREL_MISSING("ttfautohint");
  const std::string peerScript =
      "/usr/bin/python3 '" + (std::filesystem::path(__FILE__).parent_path() / "tthinting_peer.py").string() + "' ";
  const char* font = GetParam();
  KESTREL_REQUIRE_FONT(font);
  const std::string source = quote(font);
  TempFile ours("ours.ttf");
  TempFile plain("plain.ttf");
  TempFile theirs("theirs.ttf");
  TempFile hints("hints.txt");
  for (const std::string& args :
       {source + " " + quote(ours.path()), "--no-tt-hinting " + source + " " + quote(plain.path())}) {
    auto [status, text] = run(kDev + " convert " + args + " 2>&1");
    ASSERT_EQ(status, 0) << text;
  }
  auto [peer, peerText] = run("ttfautohint " + quote(plain.path()) + " " + quote(theirs.path()) + " 2>&1");
  ASSERT_EQ(peer, 0) << peerText;
  auto [status, text] = run(kDev + " tt-hints " + source + " --glyph l --glyph H --ppem 10-20 --programs > " +
                            quote(hints.path()) + " 2>/dev/null");
  ASSERT_EQ(status, 0) << text;
  auto [check, checkText] = run(peerScript + quote(ours.path()) + " " + quote(theirs.path()) + " " +
                                quote(hints.path()) + " 10 20 2>&1");
  ASSERT_EQ(check, 0) << checkText;
  const std::size_t summary = checkText.find("faults ");
  ASSERT_NE(summary, std::string::npos) << checkText;
  auto v = values(checkText.substr(summary));
  EXPECT_EQ(v["faults"], 0) << checkText;
  EXPECT_GT(v["checked"], 0) << checkText;
}

INSTANTIATE_TEST_SUITE_P(Fonts, CloseToTtfautohint,
                         testing::Values(testsupport::fonts::kNimbusSans, testsupport::fonts::kLinLibertine),
                         fontStem);

// A glyph of 60 000 points goes to .ttf in bounded time: it is too big for
// the autohinter, which says so, and the font still passes the sanitiser.
// (FreeType and fontTools stop at 32 767 points, so they cannot read it.)
TEST(TrueTypeHintingConvert, GlyphOfSixtyThousandPoints) {
  TempFile source("many-points.otf");
  TempFile out("many-points.ttf");
  auto [made, madeText] = run(kCheck + "many-points " + quote(source.path()) + " 60000 2>&1");
  ASSERT_EQ(made, 0) << madeText;
  auto [status, text] = run(kDev + " convert " + quote(source.path()) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("TrueType autohinting skips 1 glyph(s) of more than 5000 points (their points in brackets): "
                      "'A' (60000)\n"),
            std::string::npos)
      << text;
  auto [ots, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(ots, 0) << otsText;
}

}}  // namespace KESTREL_UNITY_ID
