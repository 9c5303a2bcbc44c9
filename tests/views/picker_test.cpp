/*
 * Tests how font tables are read through a QRawFont, then runs the picker as a separate process
 * over a small private set of fonts. The fixture copies the fonts into a temporary folder, writes
 * a fontconfig file that names only that folder, and keeps the shell prefix that selects it. The
 * picker prints tab-separated lines, which are sorted by their leading word and compared with
 * fc-list, with fontTools or with names written in the test. A test that needs more fonts has to
 * put them in the folder before it starts the picker.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRawFont>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testsupport.h"
#include "views/tableserverrawfont.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

constexpr const char* kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Makes one shell word of the text, and also serves as a Python string literal in a generated
// script. The text must not contain a single quote itself, which would end the quoting early.
std::string quote(const std::string& text) { return "'" + text + "'"; }

TEST(TableServerRawFont, TablesOfAnInstalledFont) {
  KESTREL_REQUIRE_FONT(kDejaVuSansBold);
  QRawFont raw(QString(kDejaVuSansBold), 12);
  ASSERT_TRUE(raw.isValid());
  ot::TableServerRawFont server(&raw);
  // A value no table has, to show that a failed lookup leaves the caller's length alone.
  uint32_t length = 12345;
  EXPECT_EQ(server.getTable(ot::Tag("zzzz"), length), nullptr);
  EXPECT_EQ(length, 12345u);
  // Tags are four characters, so the name is padded with a space. This font keeps its outlines in
  // 'glyf' and therefore has no such table.
  EXPECT_FALSE(server.hasTable(ot::Tag("CFF ")));
  const uint8_t* head = server.getTable(ot::Tag("head"), length);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(length, 54u);
  // The 'head' table has a fixed size of 54 bytes and holds a known magic number at byte 12, so
  // pointer, length and byte order are checked together.
  EXPECT_EQ(testsupport::get32(std::string(reinterpret_cast<const char*>(head), length), 12), 0x5F0F3CF5u);
  EXPECT_TRUE(server.hasTable(ot::Tag("glyf")));

  // A server without a font answers as if every table were missing.
  ot::TableServerRawFont none(nullptr);
  EXPECT_EQ(none.getTable(ot::Tag("head"), length), nullptr);
  EXPECT_FALSE(none.hasTable(ot::Tag("head")));
}

// The picker over a private fontconfig set: its families against fc-list's,
// the filter words, and fonts read through their tables against fontTools.
class PickerOverAFontSet : public testing::Test {
 protected:
  // All five fonts are required before the first is copied. The folder must exist and be filled
  // before a command is run, because fontconfig scans it in the child process.
  void SetUp() override {
    for (const char* font : {testsupport::fonts::kDejaVuSans, kDejaVuSansBold,
                             testsupport::fonts::kDejaVuSansExtraLight, testsupport::fonts::kCantarell,
                             testsupport::fonts::kNimbusSansPfb})
      KESTREL_REQUIRE_FONT(font);
    ASSERT_TRUE(folder_.isValid());
    const QString fonts = folder_.filePath("fonts");
    QDir().mkpath(fonts);
    for (const char* font : {testsupport::fonts::kDejaVuSans, kDejaVuSansBold,
                             testsupport::fonts::kDejaVuSansExtraLight, testsupport::fonts::kCantarell,
                             testsupport::fonts::kNimbusSansPfb})
      ASSERT_TRUE(QFile::copy(font, fonts + "/" + QFileInfo(font).fileName()));
    QFile conf(folder_.filePath("fonts.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // With a single <dir> and no include of the system configuration, the fonts installed on the
    // machine stay out of the results. The cache goes into the temporary folder too, so nothing is
    // left in the user's own.
    conf.write(QString("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                       "<dir>%1</dir>\n<cachedir>%2</cachedir>\n</fontconfig>\n")
                   .arg(fonts, folder_.filePath("cache"))
                   .toUtf8());
    // Closing flushes the file; a child process started earlier could read it empty or cut short.
    conf.close();
    // Set in front of a command, the variable holds for that command alone and the test process
    // keeps its own environment. The space at the end separates it from the program's path.
    env_ = "FONTCONFIG_FILE=" + quote(folder_.filePath("fonts.conf").toStdString()) + " ";
  }

  // Lines of the picker's output by leading word.
  std::multimap<std::string, std::string> picker(const std::string& arguments) {
    // Standard error is merged in, so log lines can be searched like the rest of the output.
    auto [status, output] =
        testsupport::run(env_ + KESTREL_GUI_DEV_PATH + std::string(" picker ") + arguments + " 2>&1");
    // This is EXPECT because GoogleTest's ASSERT macros return without a value and do not compile
    // in a function that returns one.
    EXPECT_EQ(status, 0) << output;
    std::multimap<std::string, std::string> lines;
    // "row", "DejaVu Sans", "Bold", "1" with tabs between them is stored under "row" with the
    // other three fields, still tabbed, as its value. A line without a tab becomes a key as a
    // whole, with an empty value.
    for (const QString& line : QString::fromStdString(output).split('\n', Qt::SkipEmptyParts))
      lines.emplace(line.section('\t', 0, 0).toStdString(), line.section('\t', 1).toStdString());
    return lines;
  }

  // "family style" of the rows shown.
  static std::set<std::string> shown(const std::multimap<std::string, std::string>& lines) {
    // A row counts as shown when it has exactly three fields and the last is "1"; rows the filter
    // hides are printed as well and are left out here. Fonts with the same family and style fall
    // together in the set.
    std::set<std::string> names;
    for (auto [it, end] = lines.equal_range("row"); it != end; ++it) {
      const QStringList f = QString::fromStdString(it->second).split('\t');
      if (f.size() == 3 && f[2] == "1") names.insert((f[0] + " " + f[1]).toStdString());
    }
    return names;
  }

  // GoogleTest makes a new fixture object for each test and the folder is deleted with it, so
  // fonts added by one test are not seen by the next.
  QTemporaryDir folder_;
  std::string env_;
};

TEST_F(PickerOverAFontSet, FamiliesAreFontconfigs) {
  auto [status, listed] = testsupport::run(env_ + "fc-list : family");
  ASSERT_EQ(status, 0);
  std::set<std::string> expected;
  // fc-list may give several names for one family, separated by commas; the first is the one
  // compared.
  for (const QString& line : QString::fromStdString(listed).split('\n', Qt::SkipEmptyParts))
    expected.insert(line.section(',', 0, 0).trimmed().toStdString());
  // Keeps the comparison below from passing on two empty or nearly empty sets. The copied files
  // belong to DejaVu Sans, Cantarell and Nimbus Sans.
  ASSERT_GE(expected.size(), 3u);
  std::set<std::string> families;
  auto lines = picker("");
  for (auto [it, end] = lines.equal_range("row"); it != end; ++it) {
    // Qt tells apart families of one name by their foundry: " [foundry]".
    QString family = QString::fromStdString(it->second).section('\t', 0, 0);
    family = family.section(" [", 0, 0);
    families.insert(family.toStdString());
  }
  EXPECT_EQ(families, expected);
}

// A font whose family name is a dot (Roboto Condensed of one package) is
// "Untitled" in the picker, as in the list once it is added; a style name
// of a DEL alone (that font's) is no name, and its badge reads "Untitled"
// whole (it was drawn a few pixels wide, showing "titl").
TEST_F(PickerOverAFontSet, AFamilyOfNothingPrintableIsUntitled) {
  // The names of each: a family of a dot, then that font's own (a dot and
  // a DEL, a style of a DEL alone in its Mac record, none in its Windows one).
  const struct {
    const char* file;
    // A piece of Python pasted into the script below. The doubled backslash leaves \x7f for Python
    // to turn into the DEL character; the second setName() writes name 2, the style, for platform
    // 1, the Mac.
    const char* names;
  } fonts[] = {{"fonts/Dot.ttf", "fb.setupNameTable({'familyName': '.', 'styleName': 'Regular'})\n"},
               {"fonts/DotDel.ttf", "fb.setupNameTable({'familyName': '.\\x7f', 'styleName': ''}, mac=True)\n"
                                    "fb.font['name'].setName('\\x7f', 2, 1, 0, 0)\n"}};
  for (const auto& font : fonts) {
    const std::string dot = folder_.filePath(font.file).toStdString();
    // Builds the smallest font that will do: .notdef and a triangle for "A". Everything but the
    // name table is the same for both files, so a difference in the badges can only come from the
    // names.
    const std::string script =
        "from fontTools.fontBuilder import FontBuilder\n"
        "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
        "fb = FontBuilder(1000, isTTF=True)\n"
        "fb.setupGlyphOrder(['.notdef', 'A'])\n"
        "fb.setupCharacterMap({65: 'A'})\n"
        "pen = TTGlyphPen(None); pen.moveTo((0, 0)); pen.lineTo((500, 700)); pen.lineTo((500, 0)); pen.closePath()\n"
        "fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'A': pen.glyph()})\n"
        "fb.setupHorizontalMetrics({'.notdef': (500, 0), 'A': (500, 0)})\n"
        "fb.setupHorizontalHeader(ascent=800, descent=-200)\n" +
        std::string(font.names) +
        "fb.setupOS2(); fb.setupPost()\n"
        "fb.save(" + quote(dot) + ")\n";
    const std::string maker = folder_.filePath("dot.py").toStdString();
    // The unnamed stream is destroyed at the end of this statement, which writes the script out
    // before Python opens it.
    std::ofstream(maker) << script;
    const auto [status, output] = testsupport::run("/usr/bin/python3 " + quote(maker) + " 2>&1");
    ASSERT_EQ(status, 0) << output;
  }
  const std::string shot = folder_.filePath("picker.png").toStdString();
  const auto lines = picker("-o " + quote(shot));
  std::set<std::string> badges;
  for (auto [it, end] = lines.equal_range("badge"); it != end; ++it) badges.insert(it->second);
  // Dot.ttf keeps its style after the replaced family name, while DotDel.ttf has no usable style
  // and shows the one word. The DejaVu badge shows that ordinary names come through unchanged.
  EXPECT_TRUE(badges.count("Untitled Regular"));
  EXPECT_TRUE(badges.count("Untitled"));
  EXPECT_TRUE(badges.count("DejaVu Sans Bold"));
  for (const std::string& badge : badges) {
    // rfind() from position 0 can match only at the start, so a result of 0 means that the badge
    // begins with a dot and a space.
    EXPECT_NE(badge.rfind(". ", 0), 0u) << badge;
    EXPECT_EQ(badge.find('\x7f'), std::string::npos) << badge;
  }
  // The variable is used as a plain prefix, so a folder has to be given with its closing slash.
  // QFile::copy() does not replace a file that is already there.
  if (const char* keep = std::getenv("KESTREL_KEEP_SCREENSHOT"))
    QFile::copy(QString::fromStdString(shot), QString::fromUtf8(keep) + "picker-untitled.png");
}

TEST_F(PickerOverAFontSet, FilterWords) {
  // A minus drops names with the word, several words must all fit, and a word fits only where a
  // word of the name begins: "bo" finds Bold and Book, but "ejavu" finds nothing in DejaVu. Case
  // does not matter, and a lone minus or blanks filter nothing.
  struct Case {
    const char* filter;
    std::set<std::string> kept;
    std::set<std::string> dropped;
  } cases[] = {
      {"-bold", {"DejaVu Sans ExtraLight", "DejaVu Sans Book"}, {"DejaVu Sans Bold"}},
      {"dej bo", {"DejaVu Sans Bold", "DejaVu Sans Book"}, {"DejaVu Sans ExtraLight", "Cantarell Regular"}},
      {"DEJ", {"DejaVu Sans Bold", "DejaVu Sans ExtraLight"}, {"Cantarell Regular"}},
      {"-", {"DejaVu Sans Bold", "Cantarell Regular"}, {}},
      {"'   '", {"DejaVu Sans Bold", "Cantarell Regular"}, {}},
      {"ejavu", {}, {"DejaVu Sans Bold"}},
  };
  // One run lists the fonts unfiltered, then types every filter in turn;
  // each one's rows follow its "filter" line.
  std::string arguments;
  // The blank filter is written with its own quotes and is passed as it stands; quoting it again
  // would leave the blanks outside the quotes and the shell would drop them.
  for (const Case& c : cases) arguments += " --then-filter " + (c.filter[0] == '\'' ? c.filter : quote(c.filter));
  auto [status, output] = testsupport::run(env_ + KESTREL_GUI_DEV_PATH + std::string(" picker") + arguments + " 2>&1");
  ASSERT_EQ(status, 0) << output;
  // The unfiltered rows first.
  std::vector<std::multimap<std::string, std::string>> filtered(1);
  for (const QString& line : QString::fromStdString(output).split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith("filter\t"))
      filtered.emplace_back();
    else
      filtered.back().emplace(line.section('\t', 0, 0).toStdString(), line.section('\t', 1).toStdString());
  }
  // Six filters give seven maps, so the rows of case n are in filtered[n + 1].
  ASSERT_EQ(filtered.size(), std::size(cases) + 1) << output;
  // Without this look at the unfiltered rows, the checks for dropped names would also pass for
  // fonts that were never listed.
  const std::set<std::string> all = shown(filtered[0]);
  ASSERT_TRUE(all.count("DejaVu Sans Bold"));
  ASSERT_TRUE(all.count("DejaVu Sans ExtraLight"));
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.filter);
    const std::set<std::string> rows = shown(filtered[n + 1]);
    for (const std::string& name : c.kept) EXPECT_TRUE(rows.count(name)) << name;
    for (const std::string& name : c.dropped) EXPECT_FALSE(rows.count(name)) << name;
    // Stricter than the names in the table: no row left may contain "bold" anywhere, in either
    // case.
    if (std::string(c.filter) == "-bold") {
      for (const std::string& name : rows)
        EXPECT_EQ(QString::fromStdString(name).indexOf("bold", 0, Qt::CaseInsensitive), -1) << name;
    }
  }
}

TEST_F(PickerOverAFontSet, ReadsThroughTheTablesAndNamesTheTypeOneFont) {
  auto lines = picker("--read 'DejaVu Sans Bold'");
  ASSERT_EQ(lines.count("package"), 1u);
  const QStringList package = QString::fromStdString(lines.find("package")->second).split('\t');
  // Prints two lines: the PostScript name with the number of glyphs, then the advance widths in
  // glyph order. The picker's tabs are turned into spaces below to match.
  const std::string script =
      "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
      "print(f['name'].getDebugName(6), len(f.getGlyphOrder()))\n"
      "print(' '.join(str(f['hmtx'][g][0]) for g in f.getGlyphOrder()))\n";
  const std::string scriptPath = folder_.filePath("oracle.py").toStdString();
  std::ofstream(scriptPath) << script;
  auto [status, expected] = testsupport::run("/usr/bin/python3 " + quote(scriptPath) + " " + quote(kDejaVuSansBold));
  ASSERT_EQ(status, 0);
  const QStringList oracle = QString::fromStdString(expected).split('\n');
  ASSERT_GE(oracle.size(), 2);
  EXPECT_EQ(package.join(' '), oracle[0]);
  QString advances = QString::fromStdString(lines.find("advances")->second);
  advances.replace('\t', ' ');
  EXPECT_EQ(advances.trimmed(), oracle[1].trimmed());

  // The Type 1 font has no tables: one log line names it, and the other
  // chosen font is still read.
  auto both = picker("--read 'Nimbus Sans Regular' --read 'DejaVu Sans Bold'");
  EXPECT_EQ(both.count("package"), 1u);
  int named = 0;
  for (const auto& [word, rest] : both) {
    // A log line has no fixed leading word and may hold no tab, in which case all of it is in the
    // key; joining both parts searches the whole line.
    const std::string line = word + rest;
    if (line.find("Nimbus Sans") != std::string::npos && line.find("no OpenType tables") != std::string::npos) ++named;
  }
  EXPECT_EQ(named, 1);
}

// A font read through its tables keeps the file fontconfig names for it
// (same 'head' table) and its face, so that it can be read again from there.
TEST_F(PickerOverAFontSet, FontsReadThroughTablesKnowTheirFiles) {
  const std::string cantarellBold = "/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf";
  KESTREL_REQUIRE_FONT(cantarellBold);
  // A collection of Cantarell Regular and Bold: Bold is its face 1, whose
  // table directory's offset the header holds at byte 16.
  const std::string collection = folder_.filePath("fonts/pair.ttc").toStdString();
  // The header has 12 bytes before its list of 4-byte offsets, so face 0 is at byte 12 and face 1
  // at 16. The script prints that offset as the expected value.
  const std::string script =
      "import sys, struct\nfrom fontTools.ttLib import TTFont\nfrom fontTools.ttLib.ttCollection import "
      "TTCollection\nc = TTCollection()\nc.fonts = [TTFont(sys.argv[1]), TTFont(sys.argv[2])]\nc.save(sys.argv[3])\n"
      "print(struct.unpack('>I', open(sys.argv[3], 'rb').read()[16:20])[0])\n";
  const std::string scriptPath = folder_.filePath("collect.py").toStdString();
  std::ofstream(scriptPath) << script;
  auto [status, offset] = testsupport::run("/usr/bin/python3 " + quote(scriptPath) + " " +
                                           quote(testsupport::fonts::kCantarell) + " " + quote(cantarellBold) + " " +
                                           quote(collection));
  ASSERT_EQ(status, 0) << offset;

  // Cantarell-Bold.otf itself is not in the private folder, so Bold can come only from the
  // collection.
  auto lines = picker("--read 'DejaVu Sans Bold' --read 'Cantarell Bold'");
  std::multiset<std::string> sources;
  for (auto [it, end] = lines.equal_range("source"); it != end; ++it) sources.insert(it->second);
  // The canonical path resolves links in the temporary folder's path, which could otherwise make
  // the same file look different.
  const std::string fonts = QFileInfo(folder_.filePath("fonts")).canonicalFilePath().toStdString();
  // Each source is file, face and table directory offset; a plain font file has 0 for both
  // numbers. A multiset ignores the order but would still show a font reported twice.
  EXPECT_EQ(sources, (std::multiset<std::string>{fonts + "/DejaVuSans-Bold.ttf\t0\t0",
                                                 fonts + "/pair.ttc\t1\t" + QString::fromStdString(offset).trimmed().toStdString()}));
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
