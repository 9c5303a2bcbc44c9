// The paragraph layout: maps, lines, BiDi runs, script runs and breaks.
#include <unicode/uloc.h>

#include <set>

#include "shapingtest.h"
#include "shaping/scriptrun.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using shapingtest::Paragraph;

const bool kLocaleSet = [] {
  UErrorCode error = U_ZERO_ERROR;
  uloc_setDefault("en_US", &error);
  return U_SUCCESS(error);
}();

struct LoadedFont {
  explicit LoadedFont(const std::string& path, double size = 0) : package(shapingtest::loadPackage(path)) {
    if (!package.font) return;
    instance = std::make_unique<KuFontInstance>(72, 72, package, status,
                                                size > 0 ? size : package.style->metrics.unitsPerEm);
  }
  KuFontInstance& operator*() { return *instance; }
  KuFontInstance* operator->() { return instance.get(); }
  ku::Package package;
  LEErrorCode status = LE_NO_ERROR;
  std::unique_ptr<KuFontInstance> instance;
};

std::vector<std::unique_ptr<KuParagraphLayout::Line>> allLines(KuParagraphLayout& layout, float width) {
  std::vector<std::unique_ptr<KuParagraphLayout::Line>> lines;
  layout.reflow();
  while (auto line = layout.nextLine(width)) lines.push_back(std::move(line));
  return lines;
}

TEST(ParagraphLayout, LigatureComponentsMapToTheLigature) {
  REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  LoadedFont font(testsupport::fonts::kDejaVuSans);
  ASSERT_TRUE(font.instance);
  Paragraph fi(*font, "fi");
  ASSERT_EQ(fi.status, LE_NO_ERROR);
  const KuParagraphLayout& layout = *fi.layout;
  ASSERT_EQ(layout.glyphCount(), 2);  // the ligature and the deleted entry of "i"
  const int ligature = layout.charToFirstGlyph()[0];
  EXPECT_EQ(layout.charToFirstGlyph(), (std::vector<int>{ligature, ligature, 2}));
  EXPECT_EQ(layout.charToLastGlyph(), (std::vector<int>{ligature, ligature, 2}));
  auto lines = allLines(*fi.layout, 0);
  ASSERT_EQ(lines.size(), 1u);
  const auto& run = *lines[0]->getVisualRun(0);
  ASSERT_EQ(run.getGlyphCount(), 2);
  EXPECT_NE(run.glyphs[0], font->mapCharToGlyph('f'));
  EXPECT_EQ(run.glyphs[1], kDeletedGlyph);
  EXPECT_EQ(run.glyphToChar, (std::vector<int>{0, 1}));
  EXPECT_FLOAT_EQ(run.positions[2], run.positions[4]) << "the deleted entry has no width";

  // However narrow the line, the ligature is not split from "i".
  auto narrow = allLines(*fi.layout, 1);
  ASSERT_EQ(narrow.size(), 1u);
  EXPECT_EQ(narrow[0]->getVisualRun(0)->getGlyphCount(), 2);

  // Without the font's tables: no ligature.
  font->noTables = true;
  Paragraph plain(*font, "fi");
  EXPECT_EQ(plain.layout->glyphCount(), 2);
  EXPECT_EQ(plain.layout->charToFirstGlyph(), (std::vector<int>{0, 1, 2}));
  auto plainLines = allLines(*plain.layout, 0);
  EXPECT_EQ(plainLines[0]->getVisualRun(0)->glyphs,
            (std::vector<LEGlyphID>{font->mapCharToGlyph('f'), font->mapCharToGlyph('i')}));
}

TEST(ParagraphLayout, RightToLeftComponentsFollowTheirLigature) {
  REQUIRE_FONT(shapingtest::kNotoArabic);
  LoadedFont font(shapingtest::kNotoArabic);
  ASSERT_TRUE(font.instance);
  // lam-alef, then lam-alef-lam again with a space between.
  Paragraph p(*font, "لا لا");
  ASSERT_EQ(p.status, LE_NO_ERROR);
  auto lines = allLines(*p.layout, 0);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0]->countRuns(), 1);
  const auto& run = *lines[0]->getVisualRun(0);
  EXPECT_EQ(run.getDirection(), UBIDI_RTL);
  // Visual order: the second word's ligature and its alef, the space, the
  // first word's ligature and its alef.
  ASSERT_EQ(run.getGlyphCount(), 5);
  EXPECT_EQ(run.glyphToChar, (std::vector<int>{3, 4, 2, 0, 1}));
  EXPECT_NE(run.glyphs[0], kDeletedGlyph);
  EXPECT_EQ(run.glyphs[1], kDeletedGlyph);
  EXPECT_EQ(run.glyphs[4], kDeletedGlyph);
  EXPECT_FLOAT_EQ(run.positions[2], run.positions[0] + run.advances[0]) << "right after its owner";
  // Both characters of a ligature map to it in both maps.
  const auto& first = p.layout->charToFirstGlyph();
  EXPECT_EQ(first[0], first[1]);
  EXPECT_EQ(p.layout->charToLastGlyph()[1], first[0]);
}

TEST(ParagraphLayout, UnitsWithoutGlyphsGetDeletedEntries) {
  REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  LoadedFont font(testsupport::fonts::kDejaVuSans, 20);
  ASSERT_TRUE(font.instance);
  const LEGlyphID a = font->mapCharToGlyph('a');
  const LEGlyphID b = font->mapCharToGlyph('b');
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<LEGlyphID> glyphs;
    std::vector<int> chars;
  } cases[] = {
      // A tab the font lacks is glyph 0 in a cluster of its own.
      {"tab", u"a\tb", {a, 0, b}, {0, 1, 2}},
      // A line separator shapes to a deleted glyph.
      {"line separator", u"a\u2028b", {a, kDeletedGlyph, b}, {0, 1, 2}},
      // A default ignorable is removed: its unit follows the glyph before.
      {"left-to-right mark", u"a\u200Eb", {a, kDeletedGlyph, b}, {0, 1, 2}},
      // A supplementary character: its low surrogate follows it.
      {"emoji", u"a\U0001F600b", {a, font->mapCharToGlyph(0x1F600), kDeletedGlyph, b}, {0, 1, 2, 3}},
      // A character the font lacks is glyph 0.
      {"missing", u"a\U00020000", {a, 0, kDeletedGlyph}, {0, 1, 2}},
      // A glyph named directly.
      {"glyph 5", u"\U00108005", {5, kDeletedGlyph}, {0, 1}},
      // Leading ignorables belong to the run's start.
      {"leading joiner", u"\u200Da", {kDeletedGlyph, a}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontRuns runs;
    runs.add(font.instance.get(), static_cast<int>(c.text.size()));
    LEErrorCode status = LE_NO_ERROR;
    KuParagraphLayout layout(c.text.data(), static_cast<int>(c.text.size()), &runs, nullptr, nullptr, nullptr,
                             shapingtest::previewFeatures().data(), UBIDI_DEFAULT_LTR, status);
    ASSERT_EQ(status, LE_NO_ERROR);
    std::vector<LEGlyphID> glyphs;
    std::vector<int> chars;
    float width = 0;
    for (auto& line : allLines(layout, 0))
      for (int r = 0; r < line->countRuns(); ++r) {
        const auto& run = *line->getVisualRun(r);
        glyphs.insert(glyphs.end(), run.glyphs.begin(), run.glyphs.end());
        chars.insert(chars.end(), run.glyphToChar.begin(), run.glyphToChar.end());
        for (int g = 0; g < run.getGlyphCount(); ++g)
          if (run.glyphs[g] == kDeletedGlyph) width += run.advances[g];
      }
    EXPECT_EQ(glyphs, c.glyphs);
    EXPECT_EQ(chars, c.chars);
    EXPECT_FLOAT_EQ(width, 0);
  }
}

TEST(ParagraphLayout, LinesOfEmptyFailedAndUnlimitedText) {
  REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  LoadedFont font(testsupport::fonts::kDejaVuSans, 20);
  ASSERT_TRUE(font.instance);
  Paragraph whole(*font, "a line that would wrap at any width at all");
  EXPECT_EQ(allLines(*whole.layout, 0).size(), 1u);
  EXPECT_EQ(allLines(*whole.layout, -5).size(), 1u);
  EXPECT_GT(allLines(*whole.layout, 100).size(), 2u);
  // reflow starts again.
  EXPECT_EQ(allLines(*whole.layout, 0).size(), 1u);

  Paragraph empty(*font, "");
  EXPECT_EQ(empty.status, LE_NO_ERROR);
  EXPECT_EQ(allLines(*empty.layout, 0).size(), 0u);

  Paragraph failed(*font, "text", shapingtest::previewFeatures(), LE_MEMORY_ALLOCATION_ERROR);
  EXPECT_EQ(failed.status, LE_MEMORY_ALLOCATION_ERROR);
  EXPECT_EQ(failed.layout->characterCount(), -1);
  EXPECT_EQ(allLines(*failed.layout, 0).size(), 0u);

  // However narrow, every line holds a glyph.
  Paragraph narrow(*font, "abc");
  auto lines = allLines(*narrow.layout, 1);
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) EXPECT_EQ(line->getVisualRun(0)->getGlyphCount(), 1);
  // Each line starts at x = 0.
  for (const auto& line : lines) EXPECT_FLOAT_EQ(line->getVisualRun(0)->positions[0], 0);
}

TEST(ParagraphLayout, MixedDirectionsGiveVisualRuns) {
  REQUIRE_FONT(shapingtest::kNotoArabic);
  LoadedFont font(shapingtest::kNotoArabic);
  ASSERT_TRUE(font.instance);
  const std::string text = "abc لا سلام 123 def";
  Paragraph p(*font, text);
  ASSERT_EQ(p.status, LE_NO_ERROR);
  auto lines = allLines(*p.layout, 0);
  ASSERT_EQ(lines.size(), 1u);
  const auto& line = *lines[0];
  // "abc ", then the right-to-left part: the digits (an Arabic number,
  // level 2) on its left, the Arabic words right to left; then " def",
  // whose space ends the Arabic script run.
  struct Expected {
    UBiDiDirection direction;
    int firstChar;
    int lastChar;
  } expected[] = {{UBIDI_LTR, 0, 3}, {UBIDI_LTR, 12, 14}, {UBIDI_RTL, 4, 11}, {UBIDI_LTR, 15, 15},
                  {UBIDI_LTR, 16, 18}};
  ASSERT_EQ(line.countRuns(), 5);
  float x = 0;
  for (int r = 0; r < line.countRuns(); ++r) {
    SCOPED_TRACE(r);
    const auto& run = *line.getVisualRun(r);
    EXPECT_EQ(run.getDirection(), expected[r].direction);
    const auto [low, high] = std::minmax_element(run.glyphToChar.begin(), run.glyphToChar.end());
    EXPECT_EQ(*low, expected[r].firstChar);
    EXPECT_EQ(*high, expected[r].lastChar);
    EXPECT_FLOAT_EQ(run.positions[0], x) << "each run continues where the last ended";
    x = run.positions[2 * run.getGlyphCount()];
    // Every character's first and last glyph lies in its own run.
    for (int c = expected[r].firstChar; c <= expected[r].lastChar; ++c)
      for (int g : {p.layout->charToFirstGlyph()[c], p.layout->charToLastGlyph()[c]}) {
        const int owner = p.layout->glyphToChar()[g];
        EXPECT_TRUE(owner >= expected[r].firstChar && owner <= expected[r].lastChar) << c;
      }
  }
  // The Arabic glyphs in visual order: "سلام" left of "لا", whose ligature
  // is the run's rightmost glyph with its alef after it.
  const auto& arabic = *line.getVisualRun(2);
  EXPECT_EQ(arabic.glyphToChar.back(), 5);
  EXPECT_EQ(arabic.glyphs.back(), kDeletedGlyph);
  EXPECT_EQ(arabic.glyphToChar[arabic.getGlyphCount() - 2], 4);
  std::vector<int> real;
  for (int g = 0; g < arabic.getGlyphCount(); ++g)
    if (arabic.glyphs[g] != kDeletedGlyph) real.push_back(arabic.glyphToChar[g]);
  EXPECT_TRUE(std::is_sorted(real.rbegin(), real.rend()));
}

TEST(ParagraphLayout, ThaiBreaksAtWordBoundaries) {
  REQUIRE_FONT(shapingtest::kNotoThai);
  LoadedFont font(shapingtest::kNotoThai, 1000);
  ASSERT_TRUE(font.instance);
  // ภาษา|ไทย|ง่าย|นิด|เดียว ("Thai is quite easy"): 4, 7, 11 and 14 are the
  // only boundaries inside.
  Paragraph p(*font, "ภาษาไทยง่ายนิดเดียว");
  const std::set<int> boundaries = {0, 4, 7, 11, 14};
  // Widths from the longest word (about 2300 units) up.
  for (float width : {2500.0f, 3000.0f, 4000.0f}) {
    SCOPED_TRACE(width);
    auto lines = allLines(*p.layout, width);
    EXPECT_EQ(lines.size(), width == 2500.0f ? 5u : 3u + (width == 3000.0f));
    int next = 0;
    for (const auto& line : lines) {
      const auto& run = *line->getVisualRun(0);
      const int start = *std::min_element(run.glyphToChar.begin(), run.glyphToChar.end());
      EXPECT_EQ(start, next);
      EXPECT_TRUE(boundaries.count(start)) << start;
      next = *std::max_element(run.glyphToChar.begin(), run.glyphToChar.end()) + 1;
      EXPECT_LE(run.positions[2 * run.getGlyphCount()], width);
    }
    EXPECT_EQ(next, 19);
  }
}

TEST(ParagraphLayout, EnginesPerStyleRun) {
  REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  LoadedFont font(testsupport::fonts::kDejaVuSans);
  ASSERT_TRUE(font.instance);
  struct Case {
    const char* text;
    LayoutEngine::Kind engine;
  } cases[] = {
      {"2024 12 14", LayoutEngine::Kind::kOpenType},  // digits alone: Common script, the default tables
      {"office", LayoutEngine::Kind::kOpenType},
      {"ߒߞߏ", LayoutEngine::Kind::kOpenType},
      {"مرحبا", LayoutEngine::Kind::kComplex},
      {"कि", LayoutEngine::Kind::kTableless},  // only DFLT would cover it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Paragraph p(*font, c.text);
    ASSERT_EQ(p.layout->styleRuns().size(), 1u);
    EXPECT_EQ(p.layout->styleRuns()[0].engine, c.engine);
  }
}

TEST(ParagraphLayout, Metrics) {
  REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  REQUIRE_FONT(shapingtest::kNotoArabic);
  LoadedFont dejavu(testsupport::fonts::kDejaVuSans, 20);
  LoadedFont arabic(shapingtest::kNotoArabic, 20);
  const std::u16string text = shapingtest::u16("ab سلام");
  FontRuns runs;
  runs.add(dejavu.instance.get(), 3);
  runs.add(arabic.instance.get(), static_cast<int>(text.size()));
  LEErrorCode status = LE_NO_ERROR;
  KuParagraphLayout layout(text.data(), static_cast<int>(text.size()), &runs, nullptr, nullptr, nullptr,
                           shapingtest::previewFeatures().data(), UBIDI_DEFAULT_LTR, status);
  ASSERT_EQ(status, LE_NO_ERROR);
  EXPECT_EQ(layout.getAscent(), std::max(dejavu->getAscent(), arabic->getAscent()));
  EXPECT_EQ(layout.getDescent(), std::max(dejavu->getDescent(), arabic->getDescent()));
  EXPECT_EQ(layout.getDescent() + layout.getLeading(),
            std::max(dejavu->getDescent() + dejavu->getLeading(), arabic->getDescent() + arabic->getLeading()));
  ASSERT_EQ(layout.styleRuns().size(), 2u);
  EXPECT_EQ(layout.styleRuns()[0].font, dejavu.instance.get());
  EXPECT_EQ(layout.styleRuns()[1].font, arabic.instance.get());
}

TEST(ParagraphLayout, GivenLevelRunsOverride) {
  REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  LoadedFont font(testsupport::fonts::kDejaVuSans);
  const std::u16string text = u"abc";
  FontRuns runs;
  runs.add(font.instance.get(), 3);
  ValueRuns levels;
  levels.add(1, 3);
  LEErrorCode status = LE_NO_ERROR;
  KuParagraphLayout layout(text.data(), 3, &runs, &levels, nullptr, nullptr, shapingtest::previewFeatures().data(),
                           UBIDI_DEFAULT_LTR, status);
  ASSERT_EQ(status, LE_NO_ERROR);
  auto line = layout.nextLine(0);
  ASSERT_TRUE(line);
  ASSERT_EQ(line->countRuns(), 1);
  EXPECT_EQ(line->getVisualRun(0)->getDirection(), UBIDI_RTL);
  EXPECT_EQ(line->getVisualRun(0)->glyphToChar, (std::vector<int>{2, 1, 0}));
  // Runs that do not cover the text are refused.
  ValueRuns shortLevels;
  shortLevels.add(0, 2);
  LEErrorCode refused = LE_NO_ERROR;
  KuParagraphLayout bad(text.data(), 3, &runs, &shortLevels, nullptr, nullptr, shapingtest::previewFeatures().data(),
                        UBIDI_DEFAULT_LTR, refused);
  EXPECT_EQ(refused, LE_ILLEGAL_ARGUMENT_ERROR);
  EXPECT_FALSE(bad.nextLine(0));
}

// Script runs as "script:text" pieces.
std::string scriptRuns(const std::u16string& text) {
  std::string out;
  ScriptRun runs(text.data(), 0, static_cast<int>(text.size()));
  while (runs.next()) {
    std::string piece;
    ku::utf16ToUtf8(text.substr(runs.getScriptStart(), runs.getScriptEnd() - runs.getScriptStart()), piece,
                    ku::ConversionMode::lenient);
    out += std::string(out.empty() ? "" : "|") + uscript_getShortName(runs.getScriptCode()) + ":" + piece;
  }
  return out;
}

TEST(ScriptRuns, CommonJoinsAndBracketsPair) {
  struct Case {
    const char* text;
    const char* runs;
  } cases[] = {
      // The closing bracket takes the script of its opening one, which
      // joined the Latin run it stood in.
      {"abc (שלום) def", "Latn:abc (|Hebr:שלום|Latn:) def"},
      {"שלום (abc) def", "Hebr:שלום (|Latn:abc|Hebr:) |Latn:def"},
      // Leading Common characters take the first real script, brackets too.
      {"(« abc »)", "Latn:(« abc »)"},
      {"123 مرحبا", "Arab:123 مرحبا"},
      {"é́ x", "Latn:é́ x"},
      {"2024", "Zyyy:2024"},
      {"a[б(c)]d", "Latn:a[|Cyrl:б(|Latn:c|Cyrl:)|Latn:]d"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(scriptRuns(shapingtest::u16(c.text)), c.runs) << c.text;
}

TEST(ScriptRuns, DeepBracketsStayBounded) {
  std::u16string text = u"a";
  for (int i = 0; i < 100; ++i) text += u"(";
  text += u"ש";
  for (int i = 0; i < 100; ++i) text += u")";
  const std::string runs = scriptRuns(text);
  EXPECT_EQ(runs.substr(0, 5), "Latn:");
  EXPECT_NE(runs.find("|Hebr:ש"), std::string::npos);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
