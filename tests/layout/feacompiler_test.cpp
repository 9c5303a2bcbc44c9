#include "layout/fea/feacompiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "layout/binreader.h"
#include "layout/featuresdata.h"
#include "layout/layoutfea.h"
#include "layout/substitution.h"
#include "model/font.h"
#include "model/glyph.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::LogCapture;

// A font whose glyphs have the given names.
struct NamedGlyphs {
  explicit NamedGlyphs(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      auto* glyph = new ku::Glyph;
      glyph->name = name;
      font.glyphs.push_back(glyph);
    }
    glyphs.assign(font.glyphs.begin(), font.glyphs.end());
  }
  ku::Font font;
  std::vector<ku::Glyph*> glyphs;
};

struct Result {
  bool fatal = false;
  std::string gsub, gpos, gdef;
  std::list<std::string> missing;
  int maxContext = 0;
  std::string log, errors;
};

Result compile(const std::vector<std::string>& names, const std::string& text, const std::string& folder = {}) {
  NamedGlyphs font(names);
  FeaCompiler compiler("Test Font");
  compiler.setSourceFolder(folder);
  std::istringstream in(text);
  Result result;
  LogCapture log;
  testing::internal::CaptureStderr();
  try {
    EXPECT_EQ(compiler.compile(0, &font.glyphs, &in), 0u);
  } catch (int code) {
    EXPECT_EQ(code, 1);
    result.fatal = true;
  }
  result.errors = testing::internal::GetCapturedStderr();
  result.log = log.text();
  result.gsub = compiler.gsub();
  result.gpos = compiler.gpos();
  result.gdef = compiler.gdef();
  result.missing = compiler.missingGlyphs();
  result.maxContext = compiler.maxContext();
  return result;
}

const std::vector<std::string> kGlyphs = {
    ".notdef", "a", "b", "c", "d", "e", "f", "i", "l", "o", "A", "B", "C", "D", "E", "O", "T", "V",
    "a.sc", "b.sc", "c.sc", "d.sc", "e.sc", "a.alt", "a.alt2", "f_i", "f_f", "f_f_i", "f_l", "c_t",
    "one", "two", "four", "slash", "onehalf", "onequarter", "a01", "a02", "a03", "a04",
    "acute", "grave", "dieresis", "cedilla", "zero", "zero.slash", "zero.alt", "a-b"};

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += name + "\n";
  return out;
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(FeaCompiler, BuildsWhatFeaLibBuilds) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"single substitutions with language systems",
       R"(languagesystem DFLT dflt; languagesystem latn dflt; languagesystem latn TRK;
          @lower = [a b c d e]; @smcp = [a.sc b.sc c.sc d.sc e.sc];
          feature smcp { sub @lower by @smcp; sub [zero] by zero.slash; } smcp;
          feature salt { sub [a b] by a.alt; script latn; language TRK exclude_dflt; sub c by c.sc;
                         language DEU; sub d by d.sc; language ROM required; sub e by e.sc; } salt;)"},
      {"multiple, alternate and ligature substitutions",
       R"(feature ccmp { sub f_i by f i; sub c_t by c o; } ccmp;
          feature salt { sub a from [a.alt a.alt2]; sub zero from [zero.slash zero.alt]; } salt;
          feature liga { sub f f by f_f; sub f f i by f_f_i; sub f [i l] by f_i; sub c [o] # comment
                         by c_t; } liga;
          feature frac { sub one slash two by onehalf; sub one slash four by onequarter; } frac;)"},
      {"named lookups, references and lookup flags",
       R"(languagesystem DFLT dflt; languagesystem latn dflt; languagesystem latn NLD;
          @marks = [acute grave]; @other = [dieresis cedilla];
          lookup shared { sub a by a.sc; } shared;
          lookup later useExtension { sub b by b.sc; } later;
          feature smcp { lookup shared; lookup later; script latn; language NLD; lookup shared; } smcp;
          feature c2sc { lookupflag IgnoreMarks; sub A by a.sc; lookupflag 0; sub B by b.sc;
                         lookupflag MarkAttachmentType @marks; sub C by c.sc;
                         lookupflag UseMarkFilteringSet @other; sub D by d.sc;
                         lookupflag RightToLeft IgnoreLigatures; sub E by e.sc; sub a by a.alt; } c2sc;
          feature liga { lookup inner { sub f i by f_i; } inner; sub f l by f_l; } liga;)"},
      {"single and pair positioning",
       R"(languagesystem DFLT dflt; languagesystem latn dflt;
          valueRecordDef <10 20 30 40> big;
          feature cpsp { pos [A B C] <5 0 10 0>; pos D 7; pos E <big>; } cpsp;
          feature kern { pos A V -80; pos T o -60; pos [A B] [V T] -30; pos a <1 2 3 4> b <5 6 7 8>;
                         enum pos [C D] O -20; pos [o e] [T V] -10; pos [o a] [T] -5;
                         subtable; pos [E] [V] -15; } kern;
          feature vkrn { pos A V -50; } vkrn;)"},
      {"aalt from the features it names",
       R"(feature aalt { feature smcp; feature salt; sub c by c_t; } aalt;
          feature smcp { sub [a b] by [a.sc b.sc]; } smcp;
          feature salt { sub a from [a.alt a.alt2]; sub b by a.alt; } salt;)"},
      {"glyph definitions",
       R"(@bases = [a b c]; @ligs = [f_i f_l];
          table GDEF { GlyphClassDef @bases, @ligs, [acute grave], ;
                       Attach a 1 5; Attach [b c] 2;
                       LigatureCaretByPos f_i 300; LigatureCaretByPos f_f_i 200 400;
                       LigatureCaretByIndex f_l 7; } GDEF;
          feature liga { sub f i by f_i; } liga;)"},
      {"ranges, escaped names and nested classes",
       R"(@up = [A-E]; @num = [a01 - a03 a04]; @all = [@up \a @num a-b];
          feature salt { sub @all by zero; sub \zero by zero.alt; } salt;)"},
      {"skipped blocks",
       R"(table head { FontRevision 1.5; } head; table OS/2 { FSType 0; } OS/2;
          feature ss01 { featureNames { name "Alt"; }; sub a by a.alt; } ss01;)"},
  };
  const fs::path root = fs::temp_directory_path() / ("kestrel_fea_" + std::to_string(::getpid()));
  writeFile(root / "glyphs.txt", joined(kGlyphs));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = compile(kGlyphs, c.text);
    ASSERT_FALSE(result.fatal) << result.log;
    EXPECT_TRUE(result.missing.empty());
    writeFile(root / "case.fea", c.text);
    writeFile(root / "GSUB.bin", result.gsub);
    writeFile(root / "GPOS.bin", result.gpos);
    writeFile(root / "GDEF.bin", result.gdef);
    const std::string command = std::string("/usr/bin/python3 ") + FEA_COMPARE_PATH + " " +
                                (root / "glyphs.txt").string() + " " + (root / "case.fea").string() + " " +
                                root.string() + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
      EXPECT_EQ(::pclose(pipe), 0) << output;
    }
  }
  fs::remove_all(root);
}

}  // namespace

namespace {

TEST(FeaCompiler, CompileFeaturesDropsRulesOfMissingGlyphs) {
  NamedGlyphs font({".notdef", "cfm.a", "cfm.b", "cfm.one", "cfm.slash", "cfm.two", "cfm.half"});
  font.font.features.owner = &font.font;
  std::istringstream text(
      "feature smcp { sub cfm.a by cfm.nosuch; sub cfm.b by cfm.a; } smcp;\n"
      "feature frac { sub cfm.one cfm.slash cfm.two by cfm.half; sub cfm.one cfm.nosuch by cfm.half; } frac;\n"
      "feature salt { sub cfm.b by cfm.other; } salt;\n");
  LogCapture log;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(font.font.features.compileFeatures(&text, "Test Font"));
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "[WARNING] Missing glyph: cfm.nosuch\n[WARNING] Missing glyph: cfm.other\n");
  EXPECT_EQ(log.text(), "");
  ot_layout::FeaturesData& gsub = font.font.features.layout()->gsub();
  std::ostringstream dump;
  for (const auto& [key, lookup] : gsub.lookups.lookups)
    for (const auto& subtable : lookup.subtables) subtable->dumpFea(dump);
  EXPECT_EQ(dump.str(), "      sub \\cfm.b by \\cfm.a;\n      sub \\cfm.one \\cfm.slash \\cfm.two by \\cfm.half;\n");
  EXPECT_EQ(gsub.lookups.lookups.size(), 2u) << "the salt lookup went with its only rule";
  EXPECT_FALSE(font.font.features.hasFeature(ot::Tag("salt")));
  EXPECT_EQ(font.font.features.maxContext, 3u);
}

}  // namespace
