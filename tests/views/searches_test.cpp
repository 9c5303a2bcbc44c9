/*
 * Tests which glyph searches are offered for a typed text and a package, and how glyph properties
 * are computed. KuSearches holds a list of search templates; a template is given the text first
 * and is then asked whether it can use that text and whether the package has a glyph for it. Most
 * cases use tiny packages from makeFont(), where the expected answer can be seen from the glyph
 * list. Two cases at the end use installed fonts and compare with results from Python.
 */
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "model/font.h"
#include "model/glyph.h"
#include "model/object.h"
#include "model/package.h"
#include "model/style.h"
#include "io/parser.h"
#include "testsupport.h"
#include "views/kusearches.h"
#include "workspace2/kusymbollist.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

struct GlyphRecipe {
  std::string name;
  std::uint32_t code;  // 0: unencoded
  double advance;
};

// Builds a package from glyph names, codes and advances alone, without outlines. The local
// references end on return, so the font and style live on through the package.
ku::Package makeFont(std::initializer_list<GlyphRecipe> glyphs) {
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  for (const GlyphRecipe& recipe : glyphs) {
    auto* glyph = new ku::Glyph;
    glyph->name = recipe.name;
    // Code 0 adds no entry at all, so the glyph is really unencoded and not mapped to U+0000.
    if (recipe.code) glyph->unicodes.push_back(recipe.code);
    glyph->advance = ku::Point(recipe.advance, 0);
    font->glyphs.push_back(glyph);
  }
  // The glyphs were put straight into the list, so the maps are built once it is complete.
  font->rebuildGlyphMaps();
  return ku::Package(style.get(), font.get());
}

// "category/title" of every offered search.
QStringList offered(KuSearches& searches, const QString& text, const ku::Package& package) {
  // Also checks that the count returned agrees with the length of the list filled, for every text
  // tried.
  QList<KuSearchAbstract*> out;
  int count = searches.search(text, &package, out);
  EXPECT_EQ(count, out.size());
  QStringList result;
  for (const KuSearchAbstract* search : out) result << search->category() + "/" + search->title();
  return result;
}

TEST(GlyphSearch, OfferedSearchesInOrder) {
  KuSearches searches;
  ASSERT_EQ(searches.templates().size(), 65);
  // The space is only 0.5 wide so that "Less than 1" has a glyph to find; the other two, 600 and
  // 500 wide, answer "More than 1".
  ku::Package latin = makeFont({{"A", 0x41, 600}, {"one", 0x31, 500}, {"space", 0x20, 0.5}});
  ku::Package arabic = makeFont({{"A", 0x41, 600}, {"alef", 0x627, 400}});
  struct Case {
    QString text;
    const ku::Package* package;
    QStringList expected;
  } cases[] = {
      {"A", &latin,
       {"Text/Matches \"A\"", "Name/Contains A", "Name/Matches A", "Name/Starts from A", "Unicode Name/Contains A"}},
      // Code pages with a word starting with "a" come only when a glyph lies in them.
      {"A", &arabic,
       {"Text/Matches \"A\"", "Name/Contains A", "Name/Matches A", "Name/Starts from A", "Unicode Name/Contains A",
        "Codepage/1256 Arabic"}},
      {"1", &latin,
       {"Text/Matches \"1\"", "Advance Width/Less than 1", "Advance Width/More than 1"}},
      {"upper", &latin, {"Category/Uppercase Letter"}},
      // No single word of a Unicode name starts with two words; the text
      // search fits through the space.
      {"capital letter", &latin, {"Text/Matches \"capital letter\""}},
  };
  for (const Case& c : cases) {
    QStringList got = offered(searches, c.text, *c.package);
    // Code pages named with a digit word ("1252 Latin 1") come for "1": they
    // are checked below; here only the kinds before them.
    if (c.text == "1") {
      EXPECT_TRUE(got.contains("Codepage/1252 Latin 1")) << got.join(", ").toStdString();
      // Other code pages may be offered for the digit as well, so after the check for 1252 they
      // are all taken out and the remaining list is compared exactly.
      got.erase(std::remove_if(got.begin(), got.end(), [](const QString& s) { return s.startsWith("Codepage/"); }),
                got.end());
    }
    // Only the Latin package is handled this way. For the Arabic one the single code page expected
    // is part of the exact list.
    if (c.package == &latin && c.text == "A") {
      // Every code page offered has a word starting with "a".
      for (const QString& s : got) {
        // The prefix "Codepage/" is 9 characters long, so mid(9) leaves the page's own name.
        if (s.startsWith("Codepage/")) {
          EXPECT_TRUE(someWordStartsWith(s.mid(9), "a")) << s.toStdString();
        }
      }
      got.erase(std::remove_if(got.begin(), got.end(), [](const QString& s) { return s.startsWith("Codepage/"); }),
                got.end());
    }
    EXPECT_EQ(got, c.expected) << c.text.toStdString() << ": " << got.join(", ").toStdString();
  }
}

TEST(GlyphSearch, KindsFitting) {
  KuSearches searches;
  ku::Package smallCaps = makeFont({{"A.sc", 0, 600}});
  ku::Package lower = makeFont({{"a", 0x61, 600}});
  ku::Package aacute = makeFont({{"Aacute", 0, 600}});
  // The text has to be set first, since both questions depend on it. The package is asked only if
  // the search accepts the text.
  auto fits = [](KuSearchAbstract* search, const QString& text, const ku::Package& package) {
    search->setSearch(text);
    return search->nameMatch() && search->packageFits(&package);
  };
  KuSearchNameStartsFrom starts;
  KuSearchNameContains contains;
  KuSearchNameMatches matches;
  KuSearchUnicodeNameContains unicodeName;
  // The three name searches differ on "A.sc": it starts with "A" and contains ".s", but does not
  // match "A" as a whole. They respect case, so "A" does not fit a glyph named "a".
  EXPECT_TRUE(fits(&starts, "A", smallCaps));
  EXPECT_TRUE(fits(&contains, ".s", smallCaps));
  EXPECT_FALSE(fits(&matches, "A", smallCaps));
  EXPECT_FALSE(fits(&starts, "A", lower));
  // An unencoded glyph gets its code point from the glyph-name table for
  // the Unicode name, but fits no category or code page.
  EXPECT_TRUE(fits(&unicodeName, "acute", aacute));
  EXPECT_FALSE(fits(&unicodeName, "capital letter", aacute));
  // Property 4, the Unicode name, can be had without a font: the glyph's own name is enough here.
  EXPECT_EQ(glyphProperty(aacute.font->glyphs.front(), nullptr, 4).toString(),
            "LATIN CAPITAL LETTER A WITH ACUTE");
  for (KuSearchAbstract* search : searches.templates()) {
    // Ids 8 and 9 are the category and code page searches.
    if (search->id() >= 8) {
      EXPECT_FALSE(search->packageFits(&aacute)) << search->title().toStdString();
    }
  }
  EXPECT_FALSE(starts.packageFits(nullptr));
}

TEST(GlyphSearch, AdvanceNumbersInTheCFormat) {
  KuSearchAdvanceLess less;
  // The decimal sign is a point, so "2,5" is no number; blanks around it, a minus sign and an
  // exponent are accepted.
  for (auto [text, number] : std::initializer_list<std::pair<const char*, bool>>{
           {"1", true}, {" 2.5 ", true}, {"-3", true}, {"1e2", true}, {"2,5", false}, {"x", false}, {"", false}}) {
    less.setSearch(text);
    EXPECT_EQ(less.nameMatch(), number) << text;
  }
}

TEST(GlyphSearch, UnnamedCodePagesNeverOffered) {
  KuSearches searches;
  int unnamed = 0;
  ku::Package everything = makeFont({{"space", 0x20, 100}, {"A", 0x41, 100}});
  for (KuSearchAbstract* search : searches.templates()) {
    // Leaves only code page searches without a name.
    if (search->id() != 9 || !search->name().isEmpty()) continue;
    ++unnamed;
    for (const char* text : {"a", "1", " ", "8"}) {
      search->setSearch(text);
      EXPECT_FALSE(search->nameMatch()) << search->parameter();
    }
  }
  // Makes sure that the loop really tested something; with no unnamed page it would pass without a
  // single check.
  EXPECT_EQ(unnamed, 5);
}

TEST(GlyphSearch, CodePageListAndClone) {
  KuSearches searches;
  KuSearchAbstract* latin1 = nullptr;
  for (KuSearchAbstract* search : searches.templates())
    if (search->name() == "1252 Latin 1") latin1 = search;
  ASSERT_NE(latin1, nullptr);
  kuSymbolList list;
  EXPECT_TRUE(latin1->list(list));
  EXPECT_EQ(list.size(), 224);

  // Category searches start at index 7 + 28 = 35, so the one with parameter 1 is at 36. A template
  // added before them shifts this, which the name check on the next line would show.
  KuSearchAbstract* upper = searches.templates().at(7 + 28 + 1);
  ASSERT_EQ(upper->name(), "Uppercase Letter");
  // The text is set before cloning to show that a copy carries the current search along with its
  // id, parameter and parent.
  upper->setSearch("upp");
  KuSearchAbstract* copy = KuSearches::clone(upper);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->id(), 8);
  EXPECT_EQ(copy->parameter(), 1);
  EXPECT_EQ(copy->title(), "Uppercase Letter");
  EXPECT_EQ(copy->search(), "upp");
  EXPECT_EQ(copy->parent(), &searches);
  // A null search gives a null copy, and an id without a search kind gives null instead of some
  // default.
  EXPECT_EQ(KuSearches::clone(nullptr), nullptr);
  EXPECT_EQ(KuSearches::create(10, 0, nullptr), nullptr);
}

}  // namespace

namespace {

// Starts the program directly, without a shell, so arguments need no quoting. It waits up to a
// minute and returns standard output only; error output appears in the message when the exit code
// is not 0.
QString run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The Unicode-name count of a real font against fontTools and Python's own
// character names, with the same word rule.
TEST(GlyphSearch, UnicodeNameCountOnNotoSans) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNotoSans);
  const QString font = testsupport::fonts::kNotoSans;
  QString offered = run(KESTREL_GUI_DEV_PATH, {"searches", font, "acute"});
  QString line;
  // The fields are category, title and count. Looking for the first two with the tab after them
  // keeps longer titles from matching.
  for (const QString& l : offered.split('\n'))
    if (l.startsWith("Unicode Name\tContains acute\t")) line = l;
  ASSERT_FALSE(line.isEmpty()) << offered.toStdString();
  // The script gets the same font and the same word, and its answer is compared as text with the
  // third field.
  QString expected = run("/usr/bin/python3", {QString(KESTREL_VIEWS_TESTS_DIR) + "/unicode_name_count.py", font,
                                              QString(KESTREL_RESOURCES_DIR) + "/standard.nam", "acute"})
                         .trimmed();
  EXPECT_EQ(line.section('\t', 2).toStdString(), expected.toStdString());
}

}  // namespace

namespace {

// Side bearings of simple and composite glyphs (components found through the
// font) against the boxes fontTools computes.
TEST(GlyphProperty, SideBearingsMatchFontTools) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  io::Parser loader(testsupport::fonts::kDejaVuSans);
  io::ImportOptions options;
  loader.parse(&options);
  ASSERT_FALSE(loader.packages().empty());
  ku::Package package = loader.packages()[0];
  // The same names in the same order as in the script below, because results are paired by line
  // number.
  const char* names[] = {"A", "Aacute", "f", "space", "uni0327"};
  // The script is passed to the shell in double quotes, so the Python code uses only single
  // quotes. The right bearing is the advance less xMax: with an advance of 1000 and an xMax of 900
  // it would be 100. The empty space glyph has no box and counts as 0, which makes its right
  // bearing the whole advance.
  std::string script =
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont('" + std::string(testsupport::fonts::kDejaVuSans) + "')\n"
      "g = f['glyf']\n"
      "for n in ['A', 'Aacute', 'f', 'space', 'uni0327']:\n"
      "    x = g[n]; x.recalcBounds(g)\n"
      "    empty = x.numberOfContours == 0\n"
      "    lsb = 0 if empty else x.xMin\n"
      "    print(lsb, f['hmtx'][n][0] - (0 if empty else x.xMax))\n";
  auto [status, expected] = testsupport::run("/usr/bin/python3 -c \"" + script + "\"");
  ASSERT_EQ(status, 0);
  QStringList lines = QString::fromStdString(expected).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    const ku::Glyph* glyph = package.font->glyphsByName.at(names[i]);
    // Property 9 is the left side bearing and 10 the right one.
    EXPECT_DOUBLE_EQ(glyphProperty(glyph, package.font.get(), 9).toDouble(), lines[i].section(' ', 0, 0).toDouble());
    EXPECT_DOUBLE_EQ(glyphProperty(glyph, package.font.get(), 10).toDouble(), lines[i].section(' ', 1, 1).toDouble());
    // Without a font neither bearing is given, even for a simple glyph such as "A" that has no
    // components to look up.
    EXPECT_FALSE(glyphProperty(glyph, nullptr, 9).isValid());
    EXPECT_FALSE(glyphProperty(glyph, nullptr, 10).isValid());
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
