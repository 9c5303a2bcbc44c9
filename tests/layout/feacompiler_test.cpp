/*
 * Feeds feature-file text and a glyph list to the compiler and checks what comes back: the GSUB,
 * GPOS and GDEF bytes, missing glyph names, name strings, longest context, log and standard error.
 * Most tests go through compile(), which builds a throwaway font, runs one FeaCompiler and copies
 * its outputs into a Result, turning the int thrown by a failed compilation into a flag. Valid
 * texts are judged by an external Python script that gets text and tables as files; failing texts
 * are judged by how their log lines begin. Others call the compiler or ku::compileFeatures
 * directly. Files go into temporary folders named after the process id, apart from one placed in
 * the working folder.
 */
#include "layout/fea/feacompiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "layout/binreader.h"
#include "layout/featuresdata.h"
#include "layout/fontfeatures.h"
#include "layout/layoutfea.h"
#include "layout/substitution.h"
#include "model/font.h"
#include "model/glyph.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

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
    // The compiler takes a pointer to a vector, so the font's glyph pointers are copied into one,
    // in the order of the names. Both containers point at the same glyphs, so this object has to
    // live as long as the compiler uses the vector.
    glyphs.assign(font.glyphs.begin(), font.glyphs.end());
  }
  ku::Font font;
  std::vector<ku::Glyph*> glyphs;
};

// What a compilation leaves behind, held by value so that it can be examined after the compiler
// and the font are gone. The fatal flag is set only when the compiler threw; the other fields are
// filled on both paths, so a test can also check what a failed compilation left.
struct Result {
  bool fatal = false;
  std::string gsub, gpos, gdef;
  std::list<std::string> missing;
  int maxContext = 0;
  std::string log, errors;
  std::map<std::uint16_t, std::string> names;
};

// Compiles one text over a fresh font with the given glyph names. The position of a name in the
// list is its glyph index, and folder is handed on as the source folder, which matters to texts
// with include statements.
Result compile(const std::vector<std::string>& names, const std::string& text, const std::string& folder = {}) {
  NamedGlyphs font(names);
  FeaCompiler compiler("Test Font");
  compiler.setSourceFolder(folder);
  std::istringstream in(text);
  Result result;
  LogCapture log;
  // The capture has to start before the compiler runs and be ended by GetCapturedStderr, because
  // googletest allows one standard error capture at a time. The catch below lets a failed
  // compilation reach that call as well; otherwise the next capture would abort the test program.
  testing::internal::CaptureStderr();
  try {
    // EXPECT rather than ASSERT, since the ASSERT macros return without a value and so cannot be
    // used in a function that returns a Result.
    EXPECT_EQ(compiler.compile(0, &font.glyphs, &in), 0u);
  } catch (int code) {
    // A failed compilation is reported by throwing the int 1. An exception of another type is not
    // caught here and fails the calling test through googletest.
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
  result.names = compiler.names();
  return result;
}

// The glyph list shared by the valid cases, in glyph index order. The comparison demands that no
// glyph be missing, so a name used by a new case has to be added here. Some entries are here for
// their spelling: a01 to a04 serve numbered ranges, and a-b is a single glyph whose hyphen must
// not be read as the range from a to b.
const std::vector<std::string> kGlyphs = {
    ".notdef", "a", "b", "c", "d", "e", "f", "i", "l", "o", "A", "B", "C", "D", "E", "O", "T", "V",
    "a.sc", "b.sc", "c.sc", "d.sc", "e.sc", "a.alt", "a.alt2", "f_i", "f_f", "f_f_i", "f_l", "c_t",
    "one", "two", "four", "slash", "onehalf", "onequarter", "a01", "a02", "a03", "a04",
    "acute", "grave", "dieresis", "cedilla", "zero", "zero.slash", "zero.alt", "a-b"};

// Writes one name per line, the last one included, so that the line order carries the glyph order
// to the comparison script.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += name + "\n";
  return out;
}

// Binary mode keeps the table bytes from being translated on platforms that rewrite line ends. The
// stream is a temporary that closes at the end of its statement, so the content is complete on
// disk before a script is started to read it.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Each case is compiled here and then passed to the Python script as files, together with the
// tables the compiler made from it. Exit status 0 counts as agreement; for another status the
// script's output becomes the failure message.
TEST(FeaCompiler, BuildsWhatFeaLibBuilds) {
  struct Case {
    const char* name;
    const char* text;
  };
  // Each text gathers one group of rules, so the name in the trace points at the syntax that
  // broke. Raw strings let the texts hold quotes, backslashes and line ends as they are, but a
  // text must not contain a closing parenthesis directly followed by a double quote, which would
  // end the literal. The ligature case has a comment in the middle of a rule on purpose: the rule
  // goes on in the next line.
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
      {"contexts with inline rules and several lookups",
       R"(lookup sc { sub [a b c] by [a.sc b.sc c.sc]; } sc;
          lookup alt { sub a.sc by a.alt; } alt;
          lookup kp { pos T -30; } kp;
          feature calt { sub [A B] a' lookup sc lookup alt b; sub c' d' by c_t; sub e' by a b;
                         sub d' b by d.sc; sub [d e]' o by [d.sc e.sc]; sub zero' a from [zero.slash zero.alt];
                         sub f' i' lookup sc; } calt;
          feature kern { pos A' 10 V; pos [T V]' lookup kp o; pos O' <1 2 3 4> [a b]; } kern;)"},
      {"ignore rules",
       R"(feature calt { ignore sub a' b, c a'; sub a' by a.alt; } calt;
          lookup kp { pos o 5; } kp;
          feature kern { ignore pos T o' e; pos [T V] o' lookup kp; } kern;)"},
      {"reverse substitutions",
       R"(feature rclt { rsub [a b] c' d by c.sc; rsub a [b c]' by [b.sc c.sc]; rsub d' e by d.sc; } rclt;)"},
      {"cursive attachment",
       R"(anchorDef 30 40 exitA;
          feature curs { lookupflag RightToLeft IgnoreMarks;
                         pos cursive a <anchor 10 20> <anchor exitA>; pos cursive [b c] <anchor NULL> <anchor 5 6>; } curs;)"},
      {"base, ligature and mark attachment with mark classes and named anchors",
       R"(markClass [acute grave] <anchor 0 500> @TOP;
          anchorDef 10 -20 BOTTOM;
          feature mark {
            markClass [cedilla] <anchor BOTTOM> @BOT;
            pos base [a b] <anchor 250 600> mark @TOP <anchor 250 0> mark @BOT;
            pos base c <anchor 260 610> mark @TOP;
            pos ligature f_i <anchor 100 600> mark @TOP ligComponent <anchor 300 600> mark @TOP <anchor 300 0> mark @BOT;
            pos ligature f_f_i <anchor 1 2> mark @TOP ligComponent <anchor NULL> ligComponent <anchor 5 6> mark @TOP;
          } mark;
          feature mkmk { pos mark [acute grave] <anchor 0 800> mark @TOP; } mkmk;)"},
      {"contour point, device and NULL anchors, device values",
       R"(markClass dieresis <anchor 0 450 contourpoint 3> @D;
          feature mark { pos base c <anchor 250 600 <device 11 -1, 12 -2> <device NULL>> mark @D;
                         pos base d <anchor NULL> mark @D; pos base e <anchor 5 5 contourpoint 2> mark @D; } mark;
          feature kern { pos A V <-80 0 -160 0 <device 11 -1, 12 -1> <device NULL> <device 11 -2, 12 -2> <device NULL>>;
                         pos T <0 0 10 0 <device NULL> <device NULL> <device 9 1> <device NULL>>; } kern;)"},
      {"glyph classes inferred beside carets",
       R"(markClass [acute] <anchor 0 500> @TOP;
          table GDEF { LigatureCaretByPos f_i 300; } GDEF;
          feature mark { pos ligature f_l <anchor 1 1> mark @TOP; pos base o <anchor 2 2> mark @TOP; } mark;
          feature calt { lookupflag IgnoreMarks; sub o' a by a.alt; } calt;)"},
      {"skipped blocks",
       R"(table head { FontRevision 1.5; } head; table OS/2 { FSType 0; } OS/2;
          feature ss01 { featureNames { name "Alt"; }; sub a by a.alt; } ss01;)"},
      {"size parameters, stylistic set names and character variant parameters",
       R"(languagesystem DFLT dflt; languagesystem latn dflt;
          feature size { parameters 10.0 3 80 139; sizemenuname "Small"; sizemenuname 1 "Small Mac"; } size;
          feature ss02 { featureNames { name "Caf\00e9 a"; name 1 "Alt a Mac"; name 3 1 0x0407 "Alternativ"; };
                         sub a by a.alt; } ss02;
          feature cv01 { cvParameters { FeatUILabelNameID { name "Zero"; };
                                        FeatUITooltipTextNameID { name "Slashed zero"; };
                                        SampleTextNameID { name "0"; };
                                        ParamUILabelNameID { name "slash"; }; ParamUILabelNameID { name "dot"; };
                                        Character 0x30; Character 0x1F10E; };
                         sub zero from [zero.slash zero.alt]; } cv01;)"},
      {"a design size without a range",
       R"(feature size { parameters 120 0; } size;)"},
  };
  // The process id keeps test programs running side by side out of each other's files.
  const fs::path root = fs::temp_directory_path() / ("kestrel_fea_" + std::to_string(::getpid()));
  // Written once, before the loop, because the cases share one glyph list. The script and the
  // compiler have to number the glyphs alike, or the glyph indices in the tables would differ
  // without any error in the rules.
  writeFile(root / "glyphs.txt", joined(kGlyphs));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = compile(kGlyphs, c.text);
    // An ASSERT ends the whole test and not just this case, so after a text that fails to compile
    // the later cases do not run.
    ASSERT_FALSE(result.fatal) << result.log;
    // A misspelt glyph name in a case shows up here, under its own cause, instead of as a puzzling
    // difference between tables.
    EXPECT_TRUE(result.missing.empty());
    // The file names are the same for each case, so a case overwrites the files of the one before.
    // All of them have to be written before the script starts, or it would compare this text with
    // older tables.
    writeFile(root / "case.fea", c.text);
    writeFile(root / "GSUB.bin", result.gsub);
    writeFile(root / "GPOS.bin", result.gpos);
    writeFile(root / "GDEF.bin", result.gdef);
    std::string names;
    // One name string per line, as id, tab and text. The map is sorted by id, so the lines come in
    // rising order.
    for (const auto& [id, text] : result.names) names += std::to_string(id) + "\t" + text + "\n";
    writeFile(root / "names.txt", names);
    // Redirecting standard error into standard output puts a Python traceback into the captured
    // output, and so into the failure message.
    const std::string command = std::string("/usr/bin/python3 ") + FEA_COMPARE_PATH + " " +
                                (root / "glyphs.txt").string() + " " + (root / "case.fea").string() + " " +
                                root.string() + " 2>&1";
    const auto [status, output] = testsupport::run(command);
    EXPECT_EQ(status, 0) << output;
  }
  fs::remove_all(root);
}

}  // namespace

namespace {

// Three features show what a missing glyph costs. In smcp the rule for cfm.a is dropped and the
// one for cfm.b stays; in frac the three-glyph ligature stays and the one with cfm.nosuch goes;
// salt loses its only rule, and with it its lookup and the feature itself.
TEST(FeaCompiler, CompileFeaturesDropsRulesOfMissingGlyphs) {
  NamedGlyphs font({".notdef", "cfm.a", "cfm.b", "cfm.one", "cfm.slash", "cfm.two", "cfm.half"});
  // compileFeatures is handed the features and not the font, and owner is their link back to the
  // font that holds the glyphs.
  font.font.features.owner = &font.font;
  std::istringstream text(
      "feature smcp { sub cfm.a by cfm.nosuch; sub cfm.b by cfm.a; } smcp;\n"
      "feature frac { sub cfm.one cfm.slash cfm.two by cfm.half; sub cfm.one cfm.nosuch by cfm.half; } frac;\n"
      "feature salt { sub cfm.b by cfm.other; } salt;\n");
  LogCapture log;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(ku::compileFeatures(font.font.features, &text, "Test Font"));
  const std::string errors = testing::internal::GetCapturedStderr();
  // cfm.nosuch stands in two rules but is reported once. The warnings go to standard error, and
  // the log stays empty.
  EXPECT_EQ(errors, "[WARNING] Missing glyph: cfm.nosuch\n[WARNING] Missing glyph: cfm.other\n");
  EXPECT_EQ(log.text(), "");
  ot_layout::FeaturesData& gsub = ku::layout(font.font.features)->gsub();
  std::ostringstream dump;
  // The surviving rules are read back from the compiled layout by printing its subtables, so the
  // comparison covers the stored rules and not the compiler's own bookkeeping.
  for (const auto& [key, lookup] : gsub.lookups.lookups)
    for (const auto& subtable : lookup.subtables) subtable->dumpFea(dump);
  EXPECT_EQ(dump.str(), "      sub \\cfm.b by \\cfm.a;\n      sub \\cfm.one \\cfm.slash \\cfm.two by \\cfm.half;\n");
  EXPECT_EQ(gsub.lookups.lookups.size(), 2u) << "the salt lookup went with its only rule";
  EXPECT_FALSE(ku::hasFeature(font.font.features, ot::Tag("salt")));
  // The longest rule left is the ligature of cfm.one, cfm.slash and cfm.two, which reads three
  // glyphs.
  EXPECT_EQ(font.font.features.maxContext, 3u);
}

}  // namespace

namespace {

// A null glyph list is answered with a return value that has all bits set, not with an exception.
// Although the text names a and b, neither is listed as missing and no table is built.
TEST(FeaCompiler, WithoutGlyphsNothingIsDone) {
  FeaCompiler compiler("Test Font");
  std::istringstream text("feature liga { sub a by b; } liga;");
  EXPECT_EQ(compiler.compile(0, nullptr, &text), 0xFFFFFFFFu);
  EXPECT_TRUE(compiler.gsub().empty());
  EXPECT_TRUE(compiler.missingGlyphs().empty());
}

// Unknown glyphs get indices after the real ones, in the order they are first met. With ten
// glyphs, 0 to 9, mgn.x becomes 10 and mgn.y 11, and the second use of mgn.x gets 10 again. The
// substitutes for glyphs 1, 2 and 3 are therefore 10, 11 and 10.
TEST(FeaCompiler, MissingGlyphsAreNumberedFromTheGlyphCount) {
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("mgn." + std::to_string(i));
  const Result result =
      compile(names, "feature salt { sub mgn.1 by mgn.x; sub mgn.2 by mgn.y; sub mgn.3 by mgn.x; } salt;");
  ASSERT_FALSE(result.fatal);
  EXPECT_EQ(result.missing, (std::list<std::string>{"mgn.x", "mgn.y"}));
  EXPECT_EQ(result.errors, "[WARNING] Missing glyph: mgn.x\n[WARNING] Missing glyph: mgn.y\n");
  EXPECT_EQ(result.log, "");
  // The single substitution's substitute indices, in coverage order.
  const std::string& gsub = result.gsub;
  // The lookup list offset is two bytes at position 8, so reading it needs at least ten bytes.
  ASSERT_GE(gsub.size(), 10u);
  const std::size_t lookupList = testsupport::get16(gsub, 8);
  // Offsets in the table are relative to the structure that holds them. The lookup list starts
  // with a two-byte count, so its first lookup offset is at 2; a lookup starts with type, flag and
  // subtable count, so its first subtable offset is at 6.
  const std::size_t lookup = lookupList + testsupport::get16(gsub, lookupList + 2);
  const std::size_t subtable = lookup + testsupport::get16(gsub, lookup + 6);
  ASSERT_EQ(testsupport::get16(gsub, subtable), 2u) << "format 2: one substitute per glyph";
  // In format 2 the format and the coverage offset take four bytes, then comes the glyph count at
  // 4 and the substitutes from 6 on, two bytes each.
  ASSERT_EQ(testsupport::get16(gsub, subtable + 4), 3u);
  EXPECT_EQ(testsupport::get16(gsub, subtable + 6), 10u);
  EXPECT_EQ(testsupport::get16(gsub, subtable + 8), 11u);
  EXPECT_EQ(testsupport::get16(gsub, subtable + 10), 10u);
  // A single substitution looks at one glyph, so the longest context is 1.
  EXPECT_EQ(result.maxContext, 1);
}

// The second argument selects the kind of message: 0 gives a note and 1 a warning, both on
// standard error with a prefix, while 2 is an error and goes to the log. Another value, here 7,
// prints the text to standard error without a prefix.
TEST(FeaCompiler, MessagesGoToStandardErrorOrTheLog) {
  FeaCompiler compiler("Test Font");
  LogCapture log;
  testing::internal::CaptureStderr();
  compiler.messageFunction("a note", 0);
  compiler.messageFunction("a warning", 1);
  // An error with empty text leaves no line: the log below holds just the one for "an error".
  compiler.messageFunction("", 2);
  compiler.messageFunction("an error", 2);
  compiler.messageFunction("plain", 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[NOTE] a note\n[WARNING] a warning\nplain\n");
  EXPECT_EQ(log.text(), "FEA compiler error: [E] an error\n");
}

// A failed compilation logs two things in order: an [E] line with the cause, then an [F] line with
// the font, the file and the line. The text itself goes by the file name "features".
TEST(FeaCompiler, ErrorsEndTheCompilationWithTheFontFileAndLine) {
  struct Case {
    const char* text;
    const char* error;  // the [E] line starts so
    const char* where;  // file and line of the [F] line
  };
  const Case cases[] = {
      {"feature liga {\n sub a b by c\n} liga;", "[E] Expected", "in file \"features\" at line 3"},
      {"feature liga { sub a' b' c by d; sub [a b]' d by a c; } liga;", "[E] A multiple substitution replaces one",
       "in file \"features\" at line 1"},
      {"\n\nfeature mark { pos base a <anchor 0 0> mark @top; } mark;", "[E] Expected a mark class",
       "in file \"features\" at line 3"},
      {"markClass a <anchor 0 0> @A; markClass [a b] <anchor 1 1> @B;\n"
       "feature mark { pos base c <anchor 0 0> mark @A <anchor 0 0> mark @B; } mark;",
       "[E] Glyph a cannot be in both @A and @B", "in file \"features\" at line 2"},
      {"feature curs {\n pos cursive a <anchor X> <anchor NULL>; } curs;", "[E] Unknown anchor X",
       "in file \"features\" at line 2"},
      {"anchorDef 1 2 X;\nanchorDef 3 4 X;", "[E] Anchor X is defined twice", "in file \"features\" at line 2"},
      {"feature kern { pos a <0 0 10 0 <device 11 200> <device NULL> <device NULL> <device NULL>>; } kern;",
       "[E] Device delta out of range: 200", "in file \"features\" at line 1"},
      {"feature kern { pos a <0 0 10 0 <device 70000 1> <device NULL> <device NULL> <device NULL>>; } kern;",
       "[E] Device size out of range: 70000", "in file \"features\" at line 1"},
      {"feature liga { sub @nope by c; } liga;", "[E] Unknown glyph class @nope", "in file \"features\" at line 1"},
      {"lookup x { sub a by b; pos a 10; } x;", "[E] Within a named lookup block", "in file \"features\" at line 1"},
      {"feature liga { sub [a b] by [c d e]; } liga;", "[E] The glyph classes of a single substitution differ",
       "in file \"features\" at line 1"},
      {"@r = [a01-a9];", "[E] Bad glyph range", "in file \"features\" at line 1"},
      {"feature \"x\x01y\" {", "[E] Expected a tag, found \"xy\"", "in file \"features\" at line 1"},
      {"feature kern { pos a b 123456789012345678901; } kern;", "[E] Number out of range",
       "in file \"features\" at line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result result = compile({"a", "b", "c", "d", "e"}, c.text);
    EXPECT_TRUE(result.fatal);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the [E] line has to come first in the log.
    EXPECT_EQ(result.log.rfind(std::string("FEA compiler error: ") + c.error, 0), 0u) << result.log;
    EXPECT_NE(result.log.find(std::string("\nFEA compiler error: [F] font \"Test Font\" ") + c.where + "\n"),
              std::string::npos)
        << result.log;
    // A compilation that fails leaves no GSUB, not even for rules read before the error.
    EXPECT_TRUE(result.gsub.empty());
  }
}

TEST(FeaCompiler, ContextLengthsProductsAndSelfCalls) {
  // The longest input plus lookahead, as fontTools counts it; a reverse
  // rule counts its substitutes.
  EXPECT_EQ(compile(kGlyphs, "feature calt { sub a b' c' d e f by c_t; sub f i by f_i; } calt;").maxContext, 5);
  // The two substitutes b.sc and c.sc and the one lookahead glyph d make 3; the backtrack glyph a
  // adds nothing. In the rule above, two input glyphs and the lookahead d e f make 5.
  EXPECT_EQ(compile(kGlyphs, "feature rclt { rsub a [b c]' d by [b.sc c.sc]; } rclt;").maxContext, 3);

  // Ten glyphs in each of six marked positions would make a million
  // ligature sequences.
  std::vector<std::string> names = {".notdef", "x"};
  for (int i = 0; i < 10; ++i) names.push_back("g" + std::to_string(i));
  const Result huge = compile(names, "@g = [g0-g9]; feature calt { sub x @g' @g' @g' @g' @g' @g' by x; } calt;");
  EXPECT_TRUE(huge.fatal);
  EXPECT_EQ(huge.log.rfind("FEA compiler error: [E] Ligature components expand to too many sequences", 0), 0u)
      << huge.log;

  // A lookup that calls itself compiles; applying it ends at the nesting
  // limit of whoever shapes.
  const Result self = compile(kGlyphs, "lookup loop { sub a' lookup loop b; } loop; feature calt { lookup loop; } calt;");
  EXPECT_FALSE(self.fatal) << self.log;
  EXPECT_FALSE(self.gsub.empty());
}

// Builds a small tree in which src is the source folder and its parent holds a file that must stay
// out of reach, then tries includes that stay inside, that leave it in different ways, that name
// no file or that never end.
TEST(FeaCompiler, IncludesStayInsideTheSourceFolder) {
  const fs::path root = fs::temp_directory_path() / ("kestrel_fea_inc_" + std::to_string(::getpid()));
  const fs::path source = root / "src";
  // a.fea names b.fea without a folder, and src itself has no such file, so the include has to be
  // looked up beside the file that contains it.
  writeFile(source / "sub" / "a.fea", "include(b.fea);\n");
  writeFile(source / "sub" / "b.fea", "\n\nfeature liga { sub f i by f_i; } liga;\n");
  writeFile(source / "self.fea", "include(self.fea);\n");
  writeFile(source / "bad.fea", "\nfeature liga { sub f i by } liga;\n");
  writeFile(root / "outside.fea", "feature liga { sub f i by f_i; } liga;\n");
  // The link makes up/outside.fea look like a path below src although the file lies in its parent.
  // Checking the path's text for ".." would not notice this; the link has to be resolved.
  fs::create_directory_symlink(root, source / "up");
  // A file only the working folder holds is not found from the source
  // folder, and nothing of it is quoted.
  const fs::path working = fs::current_path();
  writeFile(working / "kestrel_working_only.fea", "secret words;\n");
  struct Case {
    const char* text;
    bool fatal;
    const char* logStart;  // empty: nothing logged
  };
  // Leaving the folder is judged by where the path ends. sub/../sub/a.fea passes through a parent
  // step but ends inside, and it compiles even with a blank before the parenthesis and no
  // semicolon. sub/../../outside.fea goes one step further up than it went down, so it is refused.
  const Case cases[] = {
      {"include(sub/a.fea);", false, ""},
      {"include (sub/../sub/a.fea)", false, ""},
      {"include(/etc/passwd);", true, "FEA compiler error: [E] Include path must be relative: /etc/passwd [features line 1]"},
      {"include(../outside.fea);", true, "FEA compiler error: [E] Include path leaves the feature file's folder: ../outside.fea"},
      {"include(sub/../../outside.fea);", true, "FEA compiler error: [E] Include path leaves"},
      {"include(nothere.fea);", true, "FEA compiler error: [F] feature file is not accessible\n"},
      {"include(kestrel_working_only.fea);", true, "FEA compiler error: [F] feature file is not accessible\n"},
      {"include(up/outside.fea);", true, "FEA compiler error: [E] Include path leaves"},
      {"include(self.fea);", true, "FEA compiler error: [E] Includes nested deeper than 50 files"},
      {"\ninclude(bad.fea);", true, "FEA compiler error: [E] Expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result result = compile({"f", "i", "f_i"}, c.text, source.string());
    EXPECT_EQ(result.fatal, c.fatal);
    EXPECT_EQ(result.log.rfind(c.logStart, 0), 0u) << result.log;
    // The word stands only in the file in the working folder, so finding it in the log would mean
    // that the file had been opened and quoted.
    EXPECT_EQ(result.log.find("secret"), std::string::npos) << result.log;
    if (c.fatal)
      EXPECT_NE(result.log.find("[F] font \"Test Font\" in file \""), std::string::npos) << result.log;
    else
      EXPECT_FALSE(result.gsub.empty());
  }
  // An error inside an included file names that file and its own line.
  const Result bad = compile({"f", "i", "f_i"}, "\ninclude(bad.fea);", source.string());
  EXPECT_NE(bad.log.find("in file \"" + (source / "bad.fea").string() + "\" at line 2\n"), std::string::npos)
      << bad.log;
  // remove_all deletes a symbolic link itself and does not follow it, so the link back to root is
  // no loop. The file in the working folder lies outside this tree and needs its own removal.
  fs::remove_all(root);
  fs::remove(working / "kestrel_working_only.fea");
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
