// The web-font kit and the colour companions of one target: the kit's
// texts against golden files, escaping of names no validator saw, the
// kit's files read by independent tools, the companions of real colour
// fonts read by fontTools, and locale independence.

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "app/colourkit.h"
#include "app/mainwindow.h"
#include "appmodel/addtargets.h"
#include "appmodel/cmodel.h"
#include "appmodel/ctargetitem.h"
#include "io/parser.h"
#include "model/programlog.h"
#include "opentype/export/exportoptions.h"
#include "testsupport.h"
#include "workspace2/glyphfixtures.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

namespace fs = std::filesystem;
using testsupport::run;

// Single quotes keep the shell from splitting or expanding the path. A path that itself holds a
// single quote would end the quoting early, so callers pass temporary folders, font constants and
// plain file names.
std::string quote(const std::string& path) { return "'" + path + "'"; }

// The script takes a mode as its first argument (sbix, svg, colr or layers), then the font and the
// values to expect. The tests read its verdict from the exit status, and print its output when
// that is not 0.
std::string checkScript() { return std::string(KESTREL_WINDOW_TESTS_DIR) + "/colour_check.py"; }

bool haveFont(const char* path) { return fs::exists(path); }

// A macro rather than a function, so that KESTREL_MISSING expands in the body of the test or SetUp
// that needs the font. The do/while(0) makes it one statement that takes a semicolon, and `path`
// is evaluated twice when the font is absent.
#define REQUIRE_FONT(path)                      \
  do {                                          \
    if (!haveFont(path)) KESTREL_MISSING(path); \
  } while (0)

// The file names in a folder, sorted.
std::vector<std::string> filesIn(const std::string& folder) {
  // Lists one level and does not descend, but subfolders count as entries: a test that created
  // "out" in a folder finds "out" in that folder's list.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, and the tests compare the result with a fixed vector, so
  // the names have to be sorted first.
  std::sort(names.begin(), names.end());
  return names;
}

// A font read as the window reads it, as a target of its own model, with
// its names applied to the style as the driver applies them.
struct LoadedTarget {
  CModel model;
  // Null until load() has added the package to `model`. It can be set even though load() returned
  // false, when the target then gives no package, so go by the return value.
  CTargetItem* target = nullptr;
  ku::Package package;
  ku::Options::OpenType options;
  io::ImportOptions importOptions;

  // Returns false if the file yields no package, the model takes no target, or the target gives no
  // package back. Callers must not use the members after that. Of a file with several packages,
  // the first one is taken.
  bool load(const std::string& path) {
    io::Parser loader(path);
    loader.parse(&importOptions);
    if (loader.packages().empty()) return false;
    target = addPackageAsTarget(model, &importOptions, loader.packages()[0], false);
    if (!target) return false;
    std::optional<ku::Package> loaded = target->package();
    if (!loaded) return false;
    package = *loaded;
    // Names go into the style before it is prepared for export, and the options come last because
    // they depend on the source kind of the loaded font. The tests that write files rely on this
    // state, as they hand `package` and `options` straight to the kit functions.
    applyTargetNames(package.style.get(), target);
    ot::prepareStyleForExport(*package.style);
    options = ot::optionsForProfile(false, package.font->sourceKind);
    return true;
  }
};

// fontTools' subsetter over a real font: a small fixture that keeps the
// font's own tables (colour bitmaps, COLR/CPAL, names).
bool subset(const std::string& font, const std::string& unicodes, const std::string& out) {
  // `unicodes` goes into the command unquoted, so it must stay free of spaces and shell
  // characters, as in "U+1F600,U+2764". The 2>&1 brings the tool's error text into the failure
  // message.
  auto [status, text] = run("/usr/bin/python3 -m fontTools.subset " + quote(font) + " --unicodes=" + unicodes +
                            " --output-file=" + quote(out) + " 2>&1");
  // ADD_FAILURE records the failure but does not leave the function. The returned bool lets the
  // caller stop with ASSERT_TRUE before it opens a font that was not written.
  if (status != 0) ADD_FAILURE() << text;
  return status == 0;
}

// The program log goes to a string while the object lives.
class LogCapture {
 public:
  // The old stream is remembered, not assumed, so captures can nest as long as they end in reverse
  // order. The destructor puts it back before `text` is destroyed, so programLog does not point at
  // a dead stream.
  LogCapture() : previous_(programLog) { programLog = &text; }
  ~LogCapture() { programLog = previous_; }
  std::ostringstream text;

 private:
  std::ostream* previous_;
};

// The target shared by the text tests. Its final 3 goes with the bold italic style in both golden
// texts, the same result that slv 3 gives in the style-link test. Tests that need other names
// change the returned copy.
CTargetItem mySansBoldItalic() {
  CTargetItem target(nullptr, nullptr, QStringLiteral("My Sans"), QStringLiteral("My Sans"), QString(), QString(),
                     QString(), QString(), QStringLiteral("Bold Italic"), 3);
  target.postScriptName = QStringLiteral("MySans-BoldItalic");
  target.fullName = QStringLiteral("My Sans Bold Italic");
  return target;
}

// Compared as a whole, so the details count: no line break between the opening comment and
// @font-face, two src lines when there is an EOT, and an empty line after the closing brace.
const char* const kGoldenCss = R"(/* Webfont: MySans-BoldItalic */@font-face {
    font-family: 'MySans';
    src: url('MySans-BoldItalic.eot'); /* IE9 Compat Modes */
    src: url('MySans-BoldItalic.eot?#iefix') format('embedded-opentype'), /* IE6-IE8 */
         url('MySans-BoldItalic.woff') format('woff'), /* Modern Browsers */
         url('MySans-BoldItalic.ttf') format('truetype'), /* Safari, Android, iOS */
         url('MySans-BoldItalic.svg#MySans-BoldItalic') format('svg'); /* Legacy iOS */
    font-style: italic;
    font-weight: bold;
    text-rendering: optimizeLegibility;
}

)";

// The title carries the full name with its spaces, while the body's font-family is the spaceless
// "MySans". That has to equal the family in the style sheet's @font-face rule, or a browser would
// show the specimen in Georgia.
const char* const kGoldenHtml = R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd">
<html lang="en" xml:lang="en" xmlns="http://www.w3.org/1999/xhtml">
<head>
<meta content="text/html; charset=utf-8" http-equiv="content-type"/>
<meta content="en-us" http-equiv="Content-Language"/>
<title>My Sans Bold Italic - Web Font Specimen</title>
<link rel="stylesheet" type="text/css" media="screen" href="MySans-BoldItalic.css" />
<style type="text/css" media="screen">
body { font-size: 42px; font-family: "MySans", Georgia; }
</style>
</head>
<body>
<p contenteditable="true"><strong><em>The quick brown fox jumps over the lazy dog. $123.45!</em></strong></p>
</body>
</html>
)";

}  // namespace

// Nothing is written here: the path only supplies names. Its last component becomes `base`, and
// "My Sans" loses its space to become the CSS family.
TEST(WebFontKitText, StyleSheetAndPageOfAFixedTargetMatchTheirGoldenTexts) {
  const CTargetItem target = mySansBoldItalic();
  const kit::KitNames names = kit::kitNames(target, QStringLiteral("/out/MySans-BoldItalic"));
  EXPECT_EQ(names.base, "MySans-BoldItalic");
  EXPECT_EQ(names.family, "MySans");
  EXPECT_EQ(kit::styleSheetText(names, {true, true, true, true}), kGoldenCss);
  EXPECT_EQ(kit::specimenPageText(names), kGoldenHtml);
}

// The semicolon must follow whichever entry comes last, so each case ends the list differently.
// The flags are positional: the third stands for the TTF and the fourth for the SVG, as the cases
// show. An EOT accounts for two lines, a src of its own and the first entry of the second src.
// With no files there is no src line at all.
TEST(WebFontKitText, StyleSheetNamesOnlyTheFilesWrittenAndEndsItsListWithASemicolon) {
  const CTargetItem target = mySansBoldItalic();
  const kit::KitNames names = kit::kitNames(target, QStringLiteral("/out/MySans-BoldItalic"));
  struct Case {
    kit::KitFiles files;
    const char* sources;  // the text between the family line and the font-style line
  } cases[] = {
      {{true, true, true, false},
       "    src: url('MySans-BoldItalic.eot'); /* IE9 Compat Modes */\n"
       "    src: url('MySans-BoldItalic.eot?#iefix') format('embedded-opentype'), /* IE6-IE8 */\n"
       "         url('MySans-BoldItalic.woff') format('woff'), /* Modern Browsers */\n"
       "         url('MySans-BoldItalic.ttf') format('truetype'); /* Safari, Android, iOS */\n"},
      {{false, false, true, true},
       "    src: url('MySans-BoldItalic.ttf') format('truetype'), /* Safari, Android, iOS */\n"
       "         url('MySans-BoldItalic.svg#MySans-BoldItalic') format('svg'); /* Legacy iOS */\n"},
      {{false, false, false, true},
       "    src: url('MySans-BoldItalic.svg#MySans-BoldItalic') format('svg'); /* Legacy iOS */\n"},
      {{false, false, false, false}, ""},
  };
  for (const Case& c : cases) {
    const std::string css = kit::styleSheetText(names, c.files);
    SCOPED_TRACE(css);
    const std::string head = "/* Webfont: MySans-BoldItalic */@font-face {\n    font-family: 'MySans';\n";
    const std::string tail = "    font-style: italic;\n";
    // rfind with position 0 can match only at the start, so this is a starts-with test. It and the
    // next assertion are fatal because the substr below computes its range from both positions,
    // which would be meaningless if either text were missing.
    ASSERT_EQ(css.rfind(head, 0), 0u);
    const std::size_t end = css.find(tail);
    ASSERT_NE(end, std::string::npos);
    // The text between head and tail is compared exactly, so an extra line fails as surely as a
    // missing one. In the case without files, `end` equals head.size() and the slice is empty.
    EXPECT_EQ(css.substr(head.size(), end - head.size()), c.sources);
  }
}

TEST(WebFontKitText, StyleLinkValuesChooseStyleWeightAndEmphasis) {
  CTargetItem target = mySansBoldItalic();
  // The four values behave as two bits: 1 gives italic, 2 gives bold, and 3 = 1 + 2 gives both.
  // With both, <strong> is the outer element, so the closing tags come in reverse order to keep
  // the page well-formed.
  struct Case {
    int slv;
    const char* style;
    const char* weight;
    const char* open;
    const char* close;
  } cases[] = {{0, "normal", "normal", "", ""},
               {1, "italic", "normal", "<em>", "</em>"},
               {2, "normal", "bold", "<strong>", "</strong>"},
               {3, "italic", "bold", "<strong><em>", "</em></strong>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slv);
    target.slv = c.slv;
    const kit::KitNames names = kit::kitNames(target, QStringLiteral("/out/A"));
    const std::string css = kit::styleSheetText(names, {true, true, true, true});
    EXPECT_NE(css.find(std::string("font-style: ") + c.style + ";\n"), std::string::npos);
    EXPECT_NE(css.find(std::string("font-weight: ") + c.weight + ";\n"), std::string::npos);
    const std::string html = kit::specimenPageText(names);
    EXPECT_NE(html.find(std::string("<p contenteditable=\"true\">") + c.open + "The quick brown fox jumps over the lazy "
                        "dog. $123.45!" + c.close + "</p>\n"),
              std::string::npos);
  }
}

TEST(WebFontKitText, NamesAreEscapedForWhereTheyGo) {
  // Spaces go wherever they stand, at the ends too, but the tab stays: only the space character is
  // removed, not white space in general.
  EXPECT_EQ(kit::removeSpaces(QStringLiteral(" My Sans\tPro ")), QStringLiteral("MySans\tPro"));
  EXPECT_EQ(kit::escapeHtml("</title><script>x</script> & \"'"),
            "&lt;/title&gt;&lt;script&gt;x&lt;/script&gt; &amp; &quot;&#39;");
  // The literal is split because a hex escape takes in every hex digit that follows: "\x01b" would
  // be the single character 0x1b. The control character is dropped, since XML 1.0 does not allow
  // it even as a character reference.
  EXPECT_EQ(kit::escapeHtml(std::string("a\x01") + "b"), "ab");
  EXPECT_EQ(kit::escapeCssString("My Sans-2_b.c"), "My Sans-2_b.c");
  // A CSS escape is a backslash, the hex code and a space that ends it. The space matters: the
  // quote (0x27) is followed by a "b" here, and without the space "\27b" would be read as one
  // longer code.
  EXPECT_EQ(kit::escapeCssString("a'b\"c\\d\n</style>"), "a\\27 b\\22 c\\5c d\\a \\3c \\2f style\\3e ");
  // The length 3 is given because a std::string built from the bare literal would stop at the zero
  // byte. The zero byte becomes U+FFFD, the replacement character.
  EXPECT_EQ(kit::escapeCssString(std::string("x\0y", 3)), "x\\fffd y");
  EXPECT_EQ(kit::escapeCssString("Caf\xC3\xA9"), "Caf\xC3\xA9");
  EXPECT_EQ(kit::escapeCssComment("x */ y\nz**/"), "x * / y z** /");
  // Dots stay and slashes are encoded, so the name remains one path segment. In the next line, "#"
  // and "?" would otherwise start a fragment or a query, and the quote would close the url('...')
  // around it.
  EXPECT_EQ(kit::escapeUrlPart("../../pwn"), "..%2F..%2Fpwn");
  EXPECT_EQ(kit::escapeUrlPart("My Sans#1?x'"), "My%20Sans%231%3Fx%27");

  // Each name now carries characters that matter where it ends up. The PostScript name goes into
  // the CSS comment and the SVG fragment, sgn into font-family, the full name into the page title,
  // and the file name of the path into the url() and href values.
  CTargetItem target = mySansBoldItalic();
  target.postScriptName = QStringLiteral("*/ body{} ../../pwn");
  target.sgn = QStringLiteral("</title><script>x</script>'");
  target.fullName = QStringLiteral("</title><script>x</script>");
  const kit::KitNames names = kit::kitNames(target, QStringLiteral("/out/a b'c"));
  const std::string css = kit::styleSheetText(names, {true, true, true, true});
  EXPECT_EQ(css.find("*/ body"), std::string::npos) << css;
  EXPECT_NE(css.find("/* Webfont: * / body{} ../../pwn */"), std::string::npos) << css;
  EXPECT_NE(css.find("font-family: '\\3c \\2f title\\3e \\3c script\\3e x\\3c \\2f script\\3e \\27 ';"),
            std::string::npos)
      << css;
  EXPECT_NE(css.find("url('a%20b%27c.ttf')"), std::string::npos) << css;
  EXPECT_NE(css.find(".svg#%2A%2F%20body%7B%7D%20..%2F..%2Fpwn')"), std::string::npos) << css;
  const std::string html = kit::specimenPageText(names);
  EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
  EXPECT_NE(html.find("<title>&lt;/title&gt;&lt;script&gt;x&lt;/script&gt; - Web Font Specimen</title>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("href=\"a%20b%27c.css\""), std::string::npos) << html;
}

TEST(ColourCompanions, SbixSizeFallsBackTo300) {
  QSettings settings;
  // Whatever is stored now is put back at the end. The checks in the loop are EXPECTs, which do
  // not leave the test, so a failed case does not skip that step.
  const QVariant kept = settings.value(QStringLiteral("overlayPPM"));
  struct Case {
    QVariant stored;
    int expected;
  } cases[] = {{QVariant(), 300}, {QVariant(72), 72}, {QVariant(0), 300}, {QVariant(-5), 300},
               {QVariant(QStringLiteral("big")), 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    // An invalid QVariant stands for a key that is absent. It is removed rather than stored, so
    // that the case covers the missing key and not a key with an empty value.
    if (c.stored.isValid())
      settings.setValue(QStringLiteral("overlayPPM"), c.stored);
    else
      settings.remove(QStringLiteral("overlayPPM"));
    EXPECT_EQ(kit::sbixPixelsPerEm(), c.expected);
  }
  if (kept.isValid())
    settings.setValue(QStringLiteral("overlayPPM"), kept);
  else
    settings.remove(QStringLiteral("overlayPPM"));
}

namespace {

// A small DejaVu Sans (printable ASCII) made by fontTools' subsetter.
bool dejaVuSubset(const std::string& out) {
  // The range holds 0x7E - 0x20 + 1 = 95 characters, which keeps the exports and the outside tools
  // quick compared with the full font.
  return subset(testsupport::fonts::kDejaVuSans, "U+0020-007E", out);
}

// Writes the kit of the font at `source` into `folder` under `name`; the
// log text goes to `log`.
bool writeKit(const std::string& source, const std::string& folder, const QString& name, std::string& log,
              const ot::ProgressCallback& progress = {}, CTargetItem* names = nullptr) {
  // The source is loaded afresh on each call, so names changed below do not reach a later kit. If
  // the load fails, the function returns before `log` is assigned and the caller's string keeps
  // its old text.
  LoadedTarget loaded;
  if (!loaded.load(source)) return false;
  // load() has already applied the font's own names to the style. These replacements change the
  // target alone, and so let a test give the target names that differ from those in the font file.
  if (names) {
    loaded.target->postScriptName = names->postScriptName;
    loaded.target->sgn = names->sgn;
    loaded.target->fullName = names->fullName;
  }
  // The log is handed over whether or not the kit succeeded, since the tests of a refused or
  // stopped kit compare its exact text.
  std::ostringstream text;
  const bool ok = kit::writeWebFontKit(*loaded.target, loaded.package, QString::fromStdString(folder) + "/" + name,
                                       loaded.options, text, progress);
  log = text.str();
  return ok;
}

// Each kit test starts from its own copy of that subset, source.ttf, with an
// empty folder "out" beside it.
class WebFontKit : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can count on
  // source.ttf and the empty "out". Keeping the source outside "out" means that filesIn(out) lists
  // what the kit wrote and nothing else.
  void SetUp() override {
    REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
    folder = dir.path().toStdString();
    source = folder + "/source.ttf";
    ASSERT_TRUE(dejaVuSubset(source));
    out = folder + "/out";
    fs::create_directory(out);
  }
  // The source changed by a fontTools `statement` on `f`, saved as `name`.
  std::string edited(const std::string& name, const std::string& statement) {
    // The statement is placed inside a double-quoted shell string, so it must use single quotes
    // and avoid double quotes, "$" and backticks. It also shares one line with other statements,
    // which rules out a for block; a list comprehension does that work. A failed edit is reported,
    // yet the path is still returned.
    const std::string path = folder + "/" + name;
    auto [status, text] = run("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                              "f = TTFont(sys.argv[1]); " + statement + "; f.save(sys.argv[2])\" " +
                              quote(source) + " " + quote(path) + " 2>&1");
    EXPECT_EQ(status, 0) << text;
    return path;
  }

  // The folder and its contents are removed with the fixture object. googletest makes a new object
  // for each test, so no kit sees files left by another.
  QTemporaryDir dir;
  std::string folder, source, out;
};

}  // namespace

TEST_F(WebFontKit, WritesSixFilesThatIndependentToolsRead) {
  LogCapture engineLog;
  std::string log;
  ASSERT_TRUE(writeKit(source, out, QStringLiteral("DejaVuSans"), log)) << log << engineLog.text.str();
  EXPECT_EQ(log, "");
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"DejaVuSans.css", "DejaVuSans.eot", "DejaVuSans.html",
                                                    "DejaVuSans.svg", "DejaVuSans.ttf", "DejaVuSans.woff"}));
  const std::string base = out + "/DejaVuSans";
  for (const char* ext : {".ttf", ".woff"}) {
    // OTS is the font sanitiser used by browsers, so a font it refuses would not load as a web
    // font.
    auto [status, text] = run("ots-sanitize " + quote(base + ext) + " 2>&1");
    EXPECT_EQ(status, 0) << ext << ": " << text;
  }
  for (const char* ext : {".svg", ".html"}) {
    // Without --valid, xmllint checks well-formedness and not the DTD that the page names. The
    // HTML can be checked this way because it is written as XHTML.
    auto [status, text] = run("xmllint --noout " + quote(base + ext) + " 2>&1");
    EXPECT_EQ(status, 0) << ext << ": " << text;
  }
  {
    auto [status, text] = run("eotinfo " + quote(base + ".eot") + " 2>&1");
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("DejaVu Sans"), std::string::npos) << text;
  }
  {
    // The font inside the EOT is unpacked first and then checked like the others. The && makes the
    // status cover both steps: if unpacking fails, the sanitiser does not run and the status is
    // not 0.
    const std::string sfnt = folder + "/unpacked.ttf";
    auto [status, text] = run(std::string(KESTREL_DEV_PATH) + " eot-sfnt " + quote(base + ".eot") + " " +
                              quote(sfnt) + " 2>&1 && ots-sanitize " + quote(sfnt) + " 2>&1");
    EXPECT_EQ(status, 0) << text;
  }
  const std::string css = testsupport::readFile(base + ".css");
  EXPECT_NE(css.find("url('DejaVuSans.svg#DejaVuSans') format('svg'); /* Legacy iOS */\n"), std::string::npos)
      << css;
  EXPECT_NE(css.find("font-family: 'DejaVuSans';"), std::string::npos) << css;
}

TEST_F(WebFontKit, HostileNamesStayEscapedAndInsideTheDestination) {
  // The names inside the font are hostile too: the SVG font carries them.
  const std::string hostile = edited(
      "hostile.ttf", "n = f['name']; family = '</title><script>x</script>'; "
                     "[n.setName(v, i, 3, 1, 0x409) for i, v in ((1, family), (4, family + ' Regular'), "
                     "(6, '../../pwn'), (16, family))]");
  // The destination lies two levels down on purpose. If "../../pwn" were used as a path,
  // deep/out/../../pwn would land in `folder`, still inside the temporary directory, where the
  // listings of the three levels below would show it.
  const std::string deep = folder + "/deep/out";
  fs::create_directories(deep);
  CTargetItem names = mySansBoldItalic();
  names.postScriptName = QStringLiteral("../../pwn");
  names.sgn = QStringLiteral("</title><script>x</script>");
  names.fullName = QStringLiteral("</title><script>x</script> Regular");
  LogCapture engineLog;
  std::string log;
  // The driver has cleaned the path component already ("/" replaced).
  ASSERT_TRUE(writeKit(hostile, deep, QStringLiteral(".._.._pwn"), log, {}, &names)) << log << engineLog.text.str();
  EXPECT_EQ(filesIn(deep), (std::vector<std::string>{".._.._pwn.css", ".._.._pwn.eot", ".._.._pwn.html",
                                                     ".._.._pwn.svg", ".._.._pwn.ttf", ".._.._pwn.woff"}));
  EXPECT_EQ(filesIn(folder + "/deep"), std::vector<std::string>{"out"});
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"deep", "hostile.ttf", "out", "source.ttf"}));
  for (const char* ext : {".svg", ".html"}) {
    auto [xmlStatus, xmlText] = run("xmllint --noout " + quote(deep + "/.._.._pwn" + ext) + " 2>&1");
    EXPECT_EQ(xmlStatus, 0) << ext << ": " << xmlText;
  }
  const std::string html = testsupport::readFile(deep + "/.._.._pwn.html");
  EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
  const std::string css = testsupport::readFile(deep + "/.._.._pwn.css");
  // "</" must not appear, as it could close a style element if the sheet were pasted into a page.
  // The slashes of "../../pwn" may stay in the CSS comment, which only a star followed by a slash
  // can end.
  EXPECT_EQ(css.find("</"), std::string::npos) << css;
  EXPECT_NE(css.find("/* Webfont: ../../pwn */"), std::string::npos) << css;
  // Two forms of the name meet in this URL: before the "#" the cleaned file name, after it the
  // PostScript name with its slashes percent-encoded.
  EXPECT_NE(css.find("url('.._.._pwn.svg#..%2F..%2Fpwn')"), std::string::npos) << css;
}

TEST_F(WebFontKit, AnEotRefusalIsLoggedAndTheStyleSheetNamesOnlyTheFilesWritten) {
  // Restricted licence embedding: EOT refuses the font.
  const std::string restricted = edited("restricted.ttf", "f['OS/2'].fsType = 2");
  LogCapture engineLog;
  std::string log;
  // The result is false although four files are written: it tells whether the kit is complete, not
  // whether anything exists. One refusal costs two files, since the WOFF is given up when the EOT
  // step fails.
  EXPECT_FALSE(writeKit(restricted, out, QStringLiteral("R"), log));
  EXPECT_EQ(log, "Not written: " + out + "/R.eot (the EOT writer failed)\nNot written: " + out +
                     "/R.woff (the EOT step failed)\n");
  // The two logs differ in content: the kit's own log names the files that are missing, while the
  // reason for the refusal goes to the program log.
  EXPECT_NE(engineLog.text.str().find("does not allow embedding"), std::string::npos) << engineLog.text.str();
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"R.css", "R.html", "R.svg", "R.ttf"}));
  const std::string css = testsupport::readFile(out + "/R.css");
  EXPECT_EQ(css.find(".eot"), std::string::npos) << css;
  EXPECT_EQ(css.find(".woff"), std::string::npos) << css;
  EXPECT_NE(css.find("    src: url('R.ttf') format('truetype'), /* Safari, Android, iOS */\n"
                     "         url('R.svg#"),
            std::string::npos)
      << css;
}

TEST_F(WebFontKit, AStopAtTheFirstProgressCallLeavesNothing) {
  LogCapture engineLog;
  std::string log;
  int calls = 0;
  // Returning true from the progress callback asks for a stop. It has to be obeyed at once, so the
  // count stays at 1, and not even the style sheet or the page is left. A stop is not a failure to
  // report, so the log stays empty.
  EXPECT_FALSE(writeKit(source, out, QStringLiteral("Stopped"), log, [&](int, int) {
    ++calls;
    return true;
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(filesIn(out), std::vector<std::string>{});
  EXPECT_EQ(log, "");
}

TEST_F(WebFontKit, WithoutACallbackTheWindowsStopFlagStopsIt) {
  // A window of its own: the last window made is the stop flag's, and an
  // earlier test of this process may have made and ended one.
  MainWindow window;
  // Making the window has to set theMainWindow. If it pointed elsewhere, the flag raised below
  // would belong to another window or to none.
  ASSERT_EQ(theMainWindow, &window);
  LoadedTarget loaded;
  ASSERT_TRUE(loaded.load(source));
  LogCapture engineLog;
  std::ostringstream log;
  // Raised after the source is loaded, so that the kit writer is what meets it, and lowered again
  // before the checks. The progress argument is left out of the call, which leaves the window's
  // flag as the way to stop it.
  theMainWindow->stopRequested = true;
  const bool written = kit::writeWebFontKit(*loaded.target, loaded.package, QString::fromStdString(out + "/S"),
                                            loaded.options, log);
  theMainWindow->stopRequested = false;
  EXPECT_FALSE(written);
  EXPECT_EQ(filesIn(out), std::vector<std::string>{});
  EXPECT_EQ(log.str(), "");
}

TEST_F(WebFontKit, FilesAreTheSameUnderAGermanLocale) {
  LogCapture engineLog;
  // With a null name setlocale reports the current locale and changes nothing. The result is
  // copied into a string because a later call may overwrite the buffer it points to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const std::locale previousGlobal;
  std::string log;
  fs::create_directory(folder + "/c");
  fs::create_directory(folder + "/de");
  // The reference kit is written before any locale changes. German uses a decimal comma, so a
  // number printed through the locale would turn 0.5 into "0,5" and make the SVG or CSS text
  // differ.
  ASSERT_TRUE(writeKit(source, folder + "/c", QStringLiteral("Kit"), log)) << log;
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) KESTREL_MISSING("the de_DE.UTF-8 locale");
  bool written = false;
  // The C locale is German by now. The C++ library may still not know the name, in which case
  // std::locale throws; the kit is then written with the C locale alone changed, which still
  // covers printf-style output.
  try {
    std::locale::global(std::locale("de_DE.UTF-8"));
    written = writeKit(source, folder + "/de", QStringLiteral("Kit"), log);
  } catch (const std::runtime_error&) {
    written = writeKit(source, folder + "/de", QStringLiteral("Kit"), log);
  }
  // The order matters: std::locale::global with a named locale also sets the C locale, so the
  // saved C locale is put back after it. Both come before the assertion, so a failed kit does not
  // leave later tests in German.
  std::locale::global(previousGlobal);
  std::setlocale(LC_ALL, previous.c_str());
  ASSERT_TRUE(written) << log;
  // The text files (the fonts carry the clock in their 'head' table).
  for (const char* name : {"Kit.svg", "Kit.css", "Kit.html"}) {
    SCOPED_TRACE(name);
    const std::string c = testsupport::readFile(folder + "/c/" + name);
    // Two empty texts would compare equal, so the reference must hold something for the comparison
    // to mean anything. The comparison itself uses EXPECT_TRUE, which keeps two whole files out of
    // a failure message.
    EXPECT_FALSE(c.empty());
    EXPECT_TRUE(c == testsupport::readFile(folder + "/de/" + name));
  }
}

namespace {

// Loads a real colour font's subset, writes its companions beside `base`.
bool writeCompanionsOf(const std::string& source, const std::string& base, std::string& log) {
  // The returned bool says only that the source was loaded. Whether the companions were written
  // shows in `log` and in the files beside `base`.
  LoadedTarget loaded;
  if (!loaded.load(source)) return false;
  std::ostringstream text;
  kit::writeColourCompanions(loaded.package, QString::fromStdString(base), loaded.options, text);
  log = text.str();
  return true;
}

// Sets the picture size for the sbix companion while the object lives. The destructor removes the
// key instead of restoring an earlier value, after which the size falls back to 300.
class OverlaySize {
 public:
  explicit OverlaySize(int ppem) { QSettings().setValue(QStringLiteral("overlayPPM"), ppem); }
  ~OverlaySize() { QSettings().remove(QStringLiteral("overlayPPM")); }
};

}  // namespace

TEST(ColourCompanions, EmojiBitmapsGiveSvgAndSbixCompanions) {
  REQUIRE_FONT(testsupport::fonts::kNotoColorEmoji);
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string source = folder + "/emoji.ttf";
  ASSERT_TRUE(subset(testsupport::fonts::kNotoColorEmoji, "U+1F600,U+1F601,U+2764", source));
  const std::string out = folder + "/out";
  fs::create_directory(out);
  // 40 is deliberately unlike the 109 expected below. These glyphs bring their own bitmaps, so a
  // companion that followed the setting would fail the check. Bitmaps have no colour layers, hence
  // no COLR file in the list.
  const OverlaySize size(40);
  LogCapture engineLog;
  std::string log;
  ASSERT_TRUE(writeCompanionsOf(source, out + "/Emoji", log));
  EXPECT_EQ(log, "") << engineLog.text.str();
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"Emoji-SVG.ttf", "Emoji-sbix.ttf"}));
  // Every glyph has one picture: they keep the source's strike size.
  auto [status, text] = run("/usr/bin/python3 " + quote(checkScript()) + " sbix " + quote(out + "/Emoji-sbix.ttf") +
                            " 109 2>&1");
  EXPECT_EQ(status, 0) << text;
  {
    auto [svgStatus, svgText] =
        run("/usr/bin/python3 " + quote(checkScript()) + " svg " + quote(out + "/Emoji-SVG.ttf") + " 2>&1");
    EXPECT_EQ(svgStatus, 0) << svgText;
  }
  for (const char* name : {"/Emoji-sbix.ttf", "/Emoji-SVG.ttf"}) {
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out + name) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << name << ": " << otsText;
  }
}

TEST(ColourCompanions, ColourLayersGiveAColrCompanionInTheSourcesColours) {
  REQUIRE_FONT(testsupport::fonts::kAmiriQuranColored);
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string source = folder + "/amiri.ttf";
  // Letters with the marks that the font colours.
  ASSERT_TRUE(subset(testsupport::fonts::kAmiriQuranColored, "U+0627,U+0628,U+0644,U+064E-0652,U+06DF-06E8",
                     source));
  const std::string out = folder + "/out";
  fs::create_directory(out);
  // Here the setting does count: the source has layers and no bitmaps, so the pictures are drawn
  // at this size, and the sbix check below asks for the same 24.
  const OverlaySize size(24);
  LogCapture engineLog;
  std::string log;
  ASSERT_TRUE(writeCompanionsOf(source, out + "/Amiri", log));
  EXPECT_EQ(log, "") << engineLog.text.str();
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"Amiri-COLR.ttf", "Amiri-SVG.ttf", "Amiri-sbix.ttf"}));
  {
    // The check gets both fonts, source first, so that the companion's colours are compared with
    // the source's and not with a fixed list.
    auto [status, text] = run("/usr/bin/python3 " + quote(checkScript()) + " colr " + quote(source) + " " +
                              quote(out + "/Amiri-COLR.ttf") + " 2>&1");
    EXPECT_EQ(status, 0) << text;
  }
  {
    auto [status, text] = run("/usr/bin/python3 " + quote(checkScript()) + " sbix " +
                              quote(out + "/Amiri-sbix.ttf") + " 24 2>&1");
    EXPECT_EQ(status, 0) << text;
  }
  {
    auto [status, text] =
        run("/usr/bin/python3 " + quote(checkScript()) + " svg " + quote(out + "/Amiri-SVG.ttf") + " 2>&1");
    EXPECT_EQ(status, 0) << text;
  }
  for (const char* name : {"/Amiri-COLR.ttf", "/Amiri-SVG.ttf", "/Amiri-sbix.ttf"}) {
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out + name) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << name << ": " << otsText;
  }
}

TEST(ColourCompanions, AColourGlyphWithoutPlainOutlineGetsATracedOne) {
  // Built in memory with 1000 units per em, so that the shapes, colours and expected box are exact
  // numbers. Added first, .notdef gets index 0, the place a font file reserves for it.
  ku::Package package = fixtures::makePackage(1000);
  package.style->names.family = "Colour";
  package.style->names.postScriptName = "Colour-Regular";
  package.style->metrics.ascender = 800;
  package.style->metrics.descender = -200;
  fixtures::addGlyph(package, ".notdef");
  ku::Glyph* a = fixtures::addGlyph(package, "A");
  a->addUnicode('A');
  // Two overlapping rectangles, one of them in a light colour the tracer
  // alone would take for background.
  fixtures::addShape(a, fixtures::rectangleShape(100, 0, 400, 600, ku::Color(1.2, 0.5, 0, 1)));
  // Together with the first rectangle this spans x from 100 to 550 and y from 0 to 700, the box
  // handed to the layers check below. The two share the area from 300,200 to 400,600, so their
  // joint outline is a single contour.
  fixtures::addShape(a, fixtures::rectangleShape(300, 200, 550, 700, ku::Color(1, 1, 0, 1)));
  // A second one too large to render: it keeps its coloured shapes.
  ku::Glyph* b = fixtures::addGlyph(package, "B");
  b->addUnicode('B');
  // 20000 units is 20 em at this scale. B and C are the two glyphs counted in the expected log
  // line, while A is traced and not counted.
  fixtures::addShape(b, fixtures::rectangleShape(0, 0, 20000, 100, ku::Color(0, 0, 1, 1)));
  ku::Glyph* c = fixtures::addGlyph(package, "C");
  c->addUnicode('C');
  fixtures::addShape(c, fixtures::rectangleShape(0, 0, 20000, 100, ku::Color(0, 1, 0, 1)));
  // The indices follow the list order: .notdef 0, A 1, B 2 and C 3.
  int index = 0;
  for (ku::Glyph* g : package.font->glyphs) g->index = index++;
  // Taken before the export so that a layer added to the caller's glyph would show up in the
  // comparison afterwards.
  const std::size_t shapesBefore = a->findKumoData()->layers().size();

  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/Colour";
  LogCapture engineLog;
  std::ostringstream log;
  kit::writeColourCompanions(package, QString::fromStdString(base), ot::optionsForProfile(false, 16), log);
  EXPECT_EQ(log.str(),
            "COLR companion: 2 colour glyph(s) without a plain outline could not be traced and keep their coloured "
            "shapes as their outline\n");
  // The user's glyph is untouched.
  EXPECT_EQ(a->findKumoData()->layers().size(), shapesBefore);
  EXPECT_EQ(a->findKumoData()->findLayer("Black"), nullptr);
  EXPECT_EQ(filesIn(dir.path().toStdString()),
            (std::vector<std::string>{"Colour-COLR.ttf", "Colour-SVG.ttf", "Colour-sbix.ttf"}));
  // The arguments after the font are the glyph and its expected box as left, bottom, right and
  // top. The output is compared as a whole, so the order of the two layer colours counts too.
  auto [status, text] =
      run("/usr/bin/python3 " + quote(checkScript()) + " layers " + quote(base + "-COLR.ttf") + " A 100 0 550 700 2>&1");
  EXPECT_EQ(status, 0) << text;
  // 1.2 is 255, 0.5 is 128; the traced outline of the overlapping pair is
  // one contour around both.
  EXPECT_EQ(text, "255,128,0,255\n255,255,0,255\ncontours 1\nbox ok\n");
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(base + "-COLR.ttf") + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
}

}}  // namespace KESTREL_UNITY_ID
