// End-to-end Type 1 output through kestrel-dev convert, checked with t1utils'
// t1disasm, fontTools (t1Lib, afmLib: type1_check.py beside this file) and
// FreeType with the metrics file attached.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sfnt_fixture.h"
#include "testsupport.h"

namespace {

using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const std::string kDev = KESTREL_DEV_PATH;
const std::string kCheck = (std::filesystem::path(__FILE__).parent_path() / "type1_check.py").string();
const std::string kNimbus = testsupport::fonts::kNimbusSans;

std::string quote(const std::string& s) { return "'" + s + "'"; }

std::set<std::string> filesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(Type1Convert, NimbusSansToPfbAndPfa) {
  // The check reads the expected pairs from a 'kern' table, so the fixture
  // is the source with its GPOS glyph pairs copied into one.
  TempFile source("NimbusSans-Kern.otf");
  const std::filesystem::path dir = std::filesystem::path(source.path()).parent_path();
  auto [kernStatus, pairCount] =
      run("/usr/bin/python3 " + quote(kCheck) + " add-kern " + quote(kNimbus) + " " + quote(source.path()));
  ASSERT_EQ(kernStatus, 0) << pairCount;
  EXPECT_GT(std::stoi(pairCount), 1000);

  for (const char* ext : {".pfb", ".pfa"}) {
    SCOPED_TRACE(ext);
    const std::string out = (dir / (std::string("nimbus") + ext)).string();
    auto [status, log] = run(kDev + " convert " + quote(source.path()) + " " + quote(out) + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log, "Type 1 output: no autohinter is available; glyphs are written with the hints they have\n");

    auto [disasmStatus, program] = run("t1disasm " + quote(out) + " 2>&1");
    EXPECT_EQ(disasmStatus, 0) << program.substr(0, 2000);
    EXPECT_NE(program.find("/FontName /NimbusSans-Regular def"), std::string::npos);
    EXPECT_NE(program.find("/CharStrings 855 dict dup begin"), std::string::npos);
    EXPECT_NE(program.find("/.notdef {"), std::string::npos);
    EXPECT_LT(program.find("/.notdef {"), program.find("/space {"));

    auto [checkStatus, checkText] = run("/usr/bin/python3 " + quote(kCheck) + " check " + quote(source.path()) + " " +
                                        quote(out) + " 2>&1");
    EXPECT_EQ(checkStatus, 0) << checkText;

    const std::string metrics = (dir / (std::string("nimbus") + (ext == std::string(".pfb") ? ".pfm" : ".afm"))).string();
    auto [ftStatus, ftText] = run(kDev + " ft-check --attach " + quote(metrics) + " " + quote(out) + " 2>&1");
    EXPECT_EQ(ftStatus, 0) << ftText.substr(0, 2000);
    EXPECT_NE(ftText.find("kerning yes\nformat Type 1\nglyphs 855\n"), std::string::npos) << ftText.substr(0, 300);
  }
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"NimbusSans-Kern.otf", "nimbus.afm", "nimbus.inf", "nimbus.pfa",
                                                 "nimbus.pfb", "nimbus.pfm"}));
}

// A font with an encoding of its own keeps it: the program and the AFM
// carry the symbol font's codes, not StandardEncoding's.
TEST(Type1Convert, CustomEncodingIsKept) {
  const std::string source = std::string(testsupport::fonts::kUrwType1Folder) + "/StandardSymbolsPS.t1";
  TempFile out("symbols.pfa");
  auto [status, log] = run(kDev + " convert " + quote(source) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  const std::string program = testsupport::readFile(out.path());
  EXPECT_NE(program.find("/Encoding 256 array"), std::string::npos);
  EXPECT_NE(program.find("dup 97 /alpha put"), std::string::npos);
  const std::string afm =
      testsupport::readFile((std::filesystem::path(out.path()).parent_path() / "symbols.afm").string());
  EXPECT_NE(afm.find("EncodingScheme FontSpecific"), std::string::npos);
  EXPECT_NE(afm.find("C 97 ; WX 631 ; N alpha ;"), std::string::npos);
  EXPECT_EQ(afm.find("C -1 ; WX 631 ; N alpha ;"), std::string::npos);
}

TEST(Type1Convert, FailureLeavesNoFiles) {
  TempFile out("missing-folder/x.pfb");
  auto [status, log] = run(kDev + " convert " + quote(kNimbus) + " " + quote(out.path()) + " 2>&1");
  EXPECT_NE(status, 0);
  EXPECT_NE(log.find("cannot create the file"), std::string::npos) << log;
  const std::filesystem::path dir = std::filesystem::path(out.path()).parent_path().parent_path();
  EXPECT_EQ(filesIn(dir), std::set<std::string>{});
}

}  // namespace
