// Feature sets, engine choice and the font instance.
#include <unicode/uloc.h>

#include "shapingtest.h"
#include "shaping/kulayoutengine.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using shapingtest::tags;

// Every test here runs under one known default locale.
const bool kLocaleSet = [] {
  // The default locale belongs to the whole process, so it is set once here, before main, and not
  // in each test.
  UErrorCode error = U_ZERO_ERROR;
  uloc_setDefault("en_US", &error);
  return U_SUCCESS(error);
}();

// Unpacks the tag from its highest byte down: 0x6B65726E gives "kern". A padded tag such as "nko "
// keeps its blank.
std::string tagText(LETag tag) {
  return {char(tag >> 24), char((tag >> 16) & 0xFF), char((tag >> 8) & 0xFF), char(tag & 0xFF)};
}

// The map as "tag=mask" text, in order.
std::string mapText(const FeatureMap& map) {
  std::string out;
  for (const auto& e : map) {
    char mask[16];
    // Eight fixed digits keep the masks aligned with the expected texts, and 16 bytes leave room
    // for them and the terminator.
    std::snprintf(mask, sizeof mask, "%08X", e.mask);
    out += (out.empty() ? "" : " ") + tagText(e.tag) + "=" + mask;
  }
  return out;
}

// In the expected maps the surviving defaults come first, in default order and not in the order
// chosen, then the added tags. Masks go out from the top bit down. For kern and liga, liga gets
// 80000000, kern 40000000 and palt 20000000, since palt is not in the remove list; smcp would
// follow with 10000000.
TEST(FeatureSet, AddAndRemoveListsRebuildTheMap) {
  struct Case {
    const char* name;
    std::vector<LETag> chosen;
    const char* map;
  } cases[] = {
      {"kern and liga keep palt", tags({"kern", "liga"}), "liga=80000000 kern=40000000 palt=20000000"},
      {"smcp takes the next bit", tags({"kern", "liga", "smcp"}),
       "liga=80000000 kern=40000000 palt=20000000 smcp=10000000"},
      {"nothing chosen keeps only palt", tags({}), "palt=80000000"},
      {"the preview's list keeps the nine defaults", shapingtest::previewFeatures(),
       "ccmp=80000000 liga=40000000 clig=20000000 kern=10000000 palt=08000000 mark=04000000 mkmk=02000000 "
       "locl=01000000 calt=00800000"},
      {"a repeated tag counts once", tags({"smcp", "smcp"}), "palt=80000000 smcp=40000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lists are passed as bare pointers and end at a 0 tag. The remove list names the defaults
    // that were not chosen, so the engine drops those and adds the rest.
    const std::vector<LETag> remove = KuParagraphLayout::removeList(c.chosen.data());
    // The font may be null here because the test looks only at the feature maps and shapes
    // nothing.
    KuOTLayoutEngine engine(nullptr, HB_SCRIPT_LATIN, HB_LANGUAGE_INVALID, c.chosen.data(), remove.data());
    EXPECT_EQ(mapText(engine.featureMap()), c.map);
    // Changing the features must leave the starting map as it was.
    EXPECT_EQ(mapText(engine.initialFeatureMap()), mapText(defaultFeatureMap()));
  }
}

// The remove list is the defaults minus the chosen tags, in default order. palt is left out of it
// even when it was not chosen, which is why it survives in the maps above.
TEST(FeatureSet, RemoveLists) {
  EXPECT_EQ(KuParagraphLayout::removeList(tags({}).data()),
            tags({"ccmp", "liga", "clig", "kern", "mark", "mkmk", "locl", "calt"}));
  EXPECT_EQ(KuParagraphLayout::removeList(shapingtest::previewFeatures().data()), tags({}));
  EXPECT_EQ(KuParagraphLayout::removeList(tags({"palt", "kern"}).data()),
            tags({"ccmp", "liga", "clig", "mark", "mkmk", "locl", "calt"}));
}

TEST(FeatureSet, EmptyListsChangeNothing) {
  KuOTLayoutEngine engine(nullptr, HB_SCRIPT_LATIN, HB_LANGUAGE_INVALID, nullptr, nullptr);
  EXPECT_EQ(engine.featureMap(), defaultFeatureMap());
  // Nine defaults take bits 31 down to 23, which together make 0xFF800000.
  EXPECT_EQ(engine.featureMask(), 0xFF800000u);
  // A list holding just its terminator must act like a null one.
  engine.setFeatures(tags({}).data(), nullptr);
  EXPECT_EQ(engine.featureMap(), defaultFeatureMap());
}

TEST(FeatureSet, MoreThan32FeaturesWarnOnceAndDropTheRest) {
  std::vector<LETag> add;
  // Makes 33 distinct tags, xxa0 to xxa9, then xxb0 and so on: i = 31 gives xxd1 and i = 32 gives
  // xxd2, the two that find no bit.
  for (int i = 0; i < 33; ++i) add.push_back(makeTag('x', 'x', char('a' + i / 10), char('0' + i % 10)));
  // The 0 that ends the list; the engine gets no length.
  add.push_back(0);
  const std::vector<LETag> remove = KuParagraphLayout::removeList(tags({}).data());
  // Capture has to start before the engine is built, as the constructor prints the warning.
  // Comparing the whole text shows that it comes once although two features are dropped.
  testing::internal::CaptureStderr();
  KuOTLayoutEngine engine(nullptr, HB_SCRIPT_LATIN, HB_LANGUAGE_INVALID, add.data(), remove.data());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n*** feature count exceeds mask size; some features will be ignored\n");
  const FeatureMap& map = engine.featureMap();
  ASSERT_EQ(map.size(), 34u);  // palt and the 33
  // palt holds index 0 and the top bit, so index n gets bit 31 - n. Index 31 is xxd0, the last tag
  // with a bit.
  EXPECT_EQ(map[31].mask, 1u);
  EXPECT_EQ(map[32].mask, 0u);  // the 32nd added tag, past the mask
  EXPECT_EQ(map[33].mask, 0u);
  EXPECT_EQ(engine.featureMask(), 0xFFFFFFFFu);
  // Handed to HarfBuzz switched off.
  const std::string text = engine.hbFeatureString();
  EXPECT_NE(text.find("-xxd1"), std::string::npos) << text;
  EXPECT_NE(text.find("-xxd2"), std::string::npos) << text;
  // A feature that is off prints as ",-xxd2", so ",xxd2" could appear only if it were on.
  EXPECT_EQ(text.find(",xxd2"), std::string::npos) << text;
}

// The Han map starts with locl alone, so palt is not added. In the second case locl was not
// chosen, lands in the remove list and is gone, and vert takes the top bit; in the third it was
// chosen and stays first.
TEST(FeatureSet, HanStartsWithLoclOnly) {
  struct Case {
    std::vector<LETag> chosen;
    const char* map;
  } cases[] = {
      {shapingtest::previewFeatures(),
       "locl=80000000 ccmp=40000000 liga=20000000 clig=10000000 kern=08000000 mark=04000000 mkmk=02000000 "
       "calt=01000000"},
      {tags({"vert", "smpl"}), "vert=80000000 smpl=40000000"},
      {tags({"locl", "trad"}), "locl=80000000 trad=40000000"},
  };
  for (const Case& c : cases) {
    const std::vector<LETag> remove = KuParagraphLayout::removeList(c.chosen.data());
    KuHanLayoutEngine engine(nullptr, HB_SCRIPT_HAN, HB_LANGUAGE_INVALID, c.chosen.data(), remove.data());
    EXPECT_EQ(mapText(engine.featureMap()), c.map);
    EXPECT_EQ(engine.initialFeatureMap(), hanFeatureMap());
  }
  // Null lists leave the starting map: locl alone on the top bit, with smpl not switched on.
  KuHanLayoutEngine plain(nullptr, HB_SCRIPT_HAN, HB_LANGUAGE_INVALID, nullptr, nullptr);
  EXPECT_EQ(plain.featureMask(), 0x80000000u);
  EXPECT_EQ(plain.hbFeatureString().find(",smpl"), std::string::npos);
}

TEST(FeatureSet, HarfBuzzSettings) {
  const std::vector<LETag> chosen = tags({"kern", "liga"});
  const std::vector<LETag> remove = KuParagraphLayout::removeList(chosen.data());
  KuOTLayoutEngine engine(nullptr, HB_SCRIPT_LATIN, HB_LANGUAGE_INVALID, chosen.data(), remove.data());
  // First come the features switched off by name, then the map's own in map order. Chosen features
  // are missing from the first part: no "-liga" or "-kern" here.
  EXPECT_EQ(engine.hbFeatureString(),
            "-rvrn,-ltra,-ltrm,-rtla,-rtlm,-frac,-numr,-dnom,-rand,-abvm,-blwm,-ccmp,-locl,-mark,-mkmk,-rlig,-calt,"
            "-clig,-curs,-dist,-rclt,liga,kern,palt");
  // Built without lists, the complex engine leaves HarfBuzz's own choice of features in place and
  // turns off rand alone.
  ComplexLayoutEngine arabic(nullptr, HB_SCRIPT_ARABIC, HB_LANGUAGE_INVALID);
  EXPECT_EQ(arabic.hbFeatureString(), "-rand");
}

// A font of `count` empty glyphs ("g0", "g1", ...; "A" at 1 with U+0041,
// advance 600) with the given metrics and raw tables.
ku::Package modelFont(int count, double unitsPerEm = 1000, double ascender = 800, double descender = -200) {
  // adopt takes over the reference that new created, so the Ref releases it when this function
  // ends.
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->metrics.unitsPerEm = unitsPerEm;
  style->metrics.ascender = ascender;
  style->metrics.descender = descender;
  style->metrics.lineGap = 90;
  for (int i = 0; i < count; ++i) {
    // The font's list takes over this reference. It is the one still counted after a font instance
    // has gone.
    auto* glyph = new ku::Glyph;
    glyph->name = i == 1 ? "A" : "g" + std::to_string(i);
    if (i == 1) glyph->unicodes.push_back(0x41);
    // Advances repeat as 500, 600, 700, so neighbouring glyphs differ and an index off by one
    // shows up.
    glyph->advance.x = 500 + 100 * (i % 3);
    font->glyphs.push_back(glyph);
  }
  // Has to follow the loop: the maps are built from the finished list, and the lookup of U+0041
  // relies on them.
  font->rebuildGlyphMaps();
  // The package must hold references of its own, since both local Refs let go on return.
  return ku::Package(style.get(), font.get());
}

TEST(FontInstance, Metrics) {
  LEErrorCode status = LE_NO_ERROR;
  // 36 points at 72 dpi are 36 pixels per em, so a font unit is 0.036 pixel: ascender 800 gives
  // 28.8, descender -200 gives 7.2 with its sign dropped, and line gap 90 gives 3.24. Each is
  // rounded to a whole pixel.
  KuFontInstance font(72, 72, modelFont(3), status, 36);
  ASSERT_EQ(status, LE_NO_ERROR);
  EXPECT_EQ(font.getUnitsPerEM(), 1000);
  EXPECT_FLOAT_EQ(font.getYPixelsPerEm(), 36);
  EXPECT_EQ(font.getAscent(), 29);   // 28.8
  EXPECT_EQ(font.getDescent(), 7);   // 7.2
  EXPECT_EQ(font.getLeading(), 3);   // 3.24
  // At 144 dpi a point is two pixels, so size 10 gives 20 pixels per em and a scale factor of 2.
  KuFontInstance doubled(144, 144, modelFont(3, 999.5), status, 10);
  EXPECT_EQ(doubled.getUnitsPerEM(), 1000);  // rounded half away from zero
  EXPECT_FLOAT_EQ(doubled.getXPixelsPerEm(), 20);
  EXPECT_FLOAT_EQ(doubled.getScaleFactorX(), 2);
}

TEST(FontInstance, GlyphsAndCharacters) {
  ku::Package package = modelFont(6);
  // Wrong on purpose, so that correct numbers further down can come only from the instance's
  // constructor.
  for (ku::Glyph* g : package.font->glyphs) g->index = -1;
  LEErrorCode status = LE_NO_ERROR;
  KuFontInstance font(72, 72, package, status, 1000);
  // Index fields renumbered by list position; each glyph shared once more.
  int i = 0;
  for (ku::Glyph* g : package.font->glyphs) {
    EXPECT_EQ(g->index, i++);
    // One reference belongs to the font's list, the other to the instance.
    EXPECT_EQ(g->refCount(), 2);
  }
  // A character from 0x108000 up names a glyph by number, and the number is not checked against
  // the glyph count: 0x7FFF comes back although the font has six glyphs. U+0042 is in no glyph and
  // gives 0.
  struct Case {
    std::uint32_t ch;
    LEGlyphID glyph;
  } cases[] = {{0x108000 + 5, 5}, {0x41, 1}, {0x42, 0}, {0x108000 + 0x7FFF, 0x7FFF}};
  for (const Case& c : cases) EXPECT_EQ(font.mapCharToGlyph(c.ch), c.glyph) << std::hex << c.ch;
  // Starting at -1 shows that both values are written, including the zero y.
  float x = -1, y = -1;
  font.getGlyphAdvance(1, x, y);
  EXPECT_FLOAT_EQ(x, 600);
  EXPECT_FLOAT_EQ(y, 0);
  font.getGlyphAdvance(6, x, y);  // beyond the glyph count
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, 0);
  // Only the low 16 bits pick the glyph, so 0x10001 means glyph 1, the second in the list.
  EXPECT_EQ(font.getGlyph(0x10001), package.font->glyphs.front() ? *std::next(package.font->glyphs.begin()) : nullptr);
  EXPECT_EQ(font.getGlyph(6), nullptr);
}

TEST(FontInstance, GlyphPointsFromTrueTypeData) {
  ku::Package package = modelFont(2);
  auto* data = static_cast<ku::TrueTypeData*>(package.font->glyphs.back()->data(ku::kTrueTypeGlyphData));
  data->kind = ku::TrueTypeData::kOutline;
  // At 500 pixels for 1000 units each coordinate is halved: point 1 at (300, -50) comes out as
  // (150, -25).
  data->points = {{100, 200, 1}, {300, -50, 0}};
  // Holds the index of each contour's last point, so both points form one contour.
  data->endPtsOfContours = {1};
  LEErrorCode status = LE_NO_ERROR;
  KuFontInstance font(72, 72, package, status, 500);
  float x = 0, y = 0;
  ASSERT_TRUE(font.getGlyphPoint(1, 1, x, y));
  EXPECT_FLOAT_EQ(x, 150);
  EXPECT_FLOAT_EQ(y, -25);
  // There are points 0 and 1 only; an index past the last is refused.
  EXPECT_FALSE(font.getGlyphPoint(1, 2, x, y));
  EXPECT_FALSE(font.getGlyphPoint(0, 0, x, y));  // no TrueType data
}

TEST(FontInstance, StatusAndMissingPackage) {
  LEErrorCode status = LE_NO_ERROR;
  KuFontInstance none(72, 72, ku::Package(), status, 12);
  EXPECT_EQ(status, LE_FONT_FILE_NOT_FOUND_ERROR);
  // As with ICU's error codes, a call that receives a failure does nothing and leaves the code as
  // it was. The instance therefore stays empty, and createLayoutEngine returns null for it.
  LEErrorCode failed = LE_MEMORY_ALLOCATION_ERROR;
  KuFontInstance skipped(72, 72, modelFont(2), failed, 12);
  EXPECT_EQ(failed, LE_MEMORY_ALLOCATION_ERROR);
  EXPECT_EQ(skipped.glyphCount(), 0);
  EXPECT_EQ(createLayoutEngine(&skipped, HB_SCRIPT_LATIN, HB_LANGUAGE_INVALID, nullptr, nullptr, failed), nullptr);
}

// A GSUB with one script (no features, no lookups): enough for coverage.
std::string gsubWithScript(const char* tag) {
  // The numbers in the comments below are byte positions from the table's start, but the stored
  // script and language system offsets count from their parent: 8 from the script list at 10 gives
  // 18, and 4 from the script table at 18 gives 22. Adding or removing a field means redoing the
  // offsets after it.
  std::string t;
  testsupport::put32(t, 0x00010000);
  testsupport::put16(t, 10);  // script list
  testsupport::put16(t, 28);  // feature list
  testsupport::put16(t, 30);  // lookup list
  testsupport::put16(t, 1);   // 10: one script
  testsupport::putTag(t, tag);
  testsupport::put16(t, 8);       // its table at 18
  testsupport::put16(t, 4);       // 18: default language system at 22
  testsupport::put16(t, 0);       // no other language systems
  testsupport::put16(t, 0);       // 22: lookup order
  testsupport::put16(t, 0xFFFF);  // no required feature
  testsupport::put16(t, 0);       // no features
  testsupport::put16(t, 0);       // 28: no features
  testsupport::put16(t, 0);       // 30: no lookups
  // Catches a field added or dropped without adjusting the layout.
  EXPECT_EQ(t.size(), 32u);
  return t;
}

// A real script counts as covered only if the table lists one of that script's own tags: dev2 and
// deva both serve Devanagari, and kana serves Hiragana, but DFLT or latn does not serve
// Devanagari. Without coverage the choice falls to the tableless engine.
TEST(LayoutEngineChoice, CoverageIsExactAndKnowsEveryTag) {
  struct Case {
    const char* fontScript;
    hb_script_t script;
    LayoutEngine::Kind engine;
  } cases[] = {
      {"dev2", HB_SCRIPT_DEVANAGARI, LayoutEngine::Kind::kComplex},
      {"deva", HB_SCRIPT_DEVANAGARI, LayoutEngine::Kind::kComplex},
      {"bng2", HB_SCRIPT_BENGALI, LayoutEngine::Kind::kComplex},
      {"DFLT", HB_SCRIPT_DEVANAGARI, LayoutEngine::Kind::kTableless},
      {"latn", HB_SCRIPT_DEVANAGARI, LayoutEngine::Kind::kTableless},
      {"latn", HB_SCRIPT_LATIN, LayoutEngine::Kind::kOpenType},
      {"hani", HB_SCRIPT_HAN, LayoutEngine::Kind::kHan},
      {"kana", HB_SCRIPT_HIRAGANA, LayoutEngine::Kind::kHan},
      {"arab", HB_SCRIPT_ARABIC, LayoutEngine::Kind::kComplex},
      {"nko ", HB_SCRIPT_NKO, LayoutEngine::Kind::kOpenType},
      // No script of its own: any GSUB or GPOS serves it through the
      // default script, as hb-shape shapes it.
      {"latn", HB_SCRIPT_COMMON, LayoutEngine::Kind::kOpenType},
      {"DFLT", HB_SCRIPT_COMMON, LayoutEngine::Kind::kOpenType},
      {"DFLT", HB_SCRIPT_INHERITED, LayoutEngine::Kind::kOpenType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fontScript);
    ku::Package package = modelFont(2);
    package.font->rawTables["GSUB"] = gsubWithScript(c.fontScript);
    LEErrorCode status = LE_NO_ERROR;
    KuFontInstance font(72, 72, package, status, 12);
    std::unique_ptr<LayoutEngine> engine(
        createLayoutEngine(&font, c.script, HB_LANGUAGE_INVALID, nullptr, nullptr, status));
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->kind(), c.engine);
    // The flag is read when an engine is created, so the same instance can switch. It outweighs
    // the coverage found just before.
    font.noTables = true;
    std::unique_ptr<LayoutEngine> without(
        createLayoutEngine(&font, c.script, HB_LANGUAGE_INVALID, nullptr, nullptr, status));
    EXPECT_EQ(without->kind(), LayoutEngine::Kind::kTableless);
  }
}

TEST(FontInstance, ServesOnlyTheLayoutTables) {
  ku::Package package = modelFont(2);
  // The same bytes go under each tag, so the tag alone can decide what is served.
  for (const char* tag : {"GSUB", "GPOS", "GDEF", "kern", "morx", "kerx", "trak", "fvar", "avar", "maxp"})
    package.font->rawTables[tag] = gsubWithScript("latn");
  LEErrorCode status = LE_NO_ERROR;
  KuFontInstance font(72, 72, package, status, 12);
  for (const char* tag : {"GSUB", "GPOS", "GDEF"}) {
    const std::string* bytes = font.getFontTable(makeTag(tag[0], tag[1], tag[2], tag[3]));
    ASSERT_TRUE(bytes) << tag;
    // The pointer leads into the font's own table map, so it stays valid only while that entry
    // exists and is not replaced.
    EXPECT_EQ(bytes, &package.font->rawTables[tag]) << "not a copy";
  }
  for (const char* tag : {"kern", "morx", "kerx", "trak", "fvar", "avar", "maxp"})
    EXPECT_EQ(font.getFontTable(makeTag(tag[0], tag[1], tag[2], tag[3])), nullptr) << tag;
  // Shaping asks HarfBuzz's questions; only the layout tables are answered.
  shapingtest::Paragraph paragraph(font, "AA");
  ASSERT_EQ(paragraph.status, LE_NO_ERROR);
  // Proves that shaping did reach GSUB; otherwise the loop below could pass on an empty set.
  EXPECT_TRUE(font.tablesServed().count(makeTag('G', 'S', 'U', 'B')));
  for (std::uint32_t tag : font.tablesServed())
    EXPECT_TRUE(tag == makeTag('G', 'S', 'U', 'B') || tag == makeTag('G', 'P', 'O', 'S') ||
                tag == makeTag('G', 'D', 'E', 'F'))
        << tagText(tag);
  font.noTables = true;
  EXPECT_EQ(font.getFontTable(makeTag('G', 'S', 'U', 'B')), nullptr);
}

TEST(FontInstance, DamagedLayoutTablesShapeWithoutThem) {
  REQUIRE_FONT(testsupport::fonts::kDejaVuSans);
  // Loaded once and kept intact: the damaged tables go into copies of its font.
  const ku::Package real = shapingtest::loadPackage(testsupport::fonts::kDejaVuSans);
  ASSERT_TRUE(real.font);
  const std::string gsub = real.font->rawTables.at("GSUB");
  const std::string gpos = real.font->rawTables.at("GPOS");
  std::string sharedOffsets = gsubWithScript("latn");
  // In the GSUB header the offset of the feature list stands at byte 6 and that of the lookup list
  // at byte 8. With both set to 10, three different structures are read from the same bytes.
  testsupport::set16(sharedOffsets, 6, 10);  // the feature list is the script list
  testsupport::set16(sharedOffsets, 8, 10);  // and so is the lookup list
  struct Case {
    const char* name;
    std::string gsub;
    std::string gpos;
  } cases[] = {
      {"cut short", gsub.substr(0, gsub.size() / 3), gpos.substr(0, 40)},
      {"bytes flipped", gsub, gpos},
      {"shared offsets", sharedOffsets, sharedOffsets},
      {"header only", gsub.substr(0, 4), std::string(3, '\xFF')},
  };
  // Changes the second case in place, so it must keep its position in the array. Steps of 7 and 5
  // spread the damage over header, offsets and data alike.
  for (std::size_t i = 0; i < cases[1].gsub.size(); i += 7) cases[1].gsub[i] = char(~cases[1].gsub[i]);
  for (std::size_t i = 3; i < cases[1].gpos.size(); i += 5) cases[1].gpos[i] = char(cases[1].gpos[i] ^ 0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy for each case, so that one case's tables do not reach the next.
    ku::Font* copy = new ku::Font(*real.font);
    ku::Package package(real.style.get(), copy);
    copy->remove();  // the package holds it
    package.font->rawTables["GSUB"] = c.gsub;
    package.font->rawTables["GPOS"] = c.gpos;
    LEErrorCode status = LE_NO_ERROR;
    KuFontInstance font(72, 72, package, status, 16);
    shapingtest::Paragraph p(font, "office AV لا سلام");
    EXPECT_EQ(p.status, LE_NO_ERROR);
    // The text has 17 UTF-16 units, and a unit without a glyph gets a deleted entry, so there are
    // at least 17 entries. Which glyphs come out of damaged tables is left open; the test bounds
    // just the count and the character indices.
    EXPECT_GE(p.layout->glyphCount(), 17);
    for (int g = 0; g < p.layout->glyphCount(); ++g) EXPECT_LT(p.layout->glyphToChar()[g], 17);
  }
}

TEST(FontInstance, FaceKnowsEmAndGlyphCountWithoutTables) {
  // No head or maxp in the table map: the face is told both.
  LEErrorCode status = LE_NO_ERROR;
  // 2047.6 is rounded to 2048 before the face is told.
  KuFontInstance font(72, 72, modelFont(7, 2047.6), status, 20);
  // The instance keeps two HarfBuzz fonts, one with the layout tables and one without; both must
  // know these values.
  for (bool tables : {true, false}) {
    hb_face_t* face = hb_font_get_face(font.hbFont(tables));
    EXPECT_EQ(hb_face_get_upem(face), 2048u);
    EXPECT_EQ(hb_face_get_glyph_count(face), 7u);
    int x = 0, y = 0;
    hb_font_get_scale(font.hbFont(tables), &x, &y);
    // 20 pixels per em times 64 is 1280, which lets positions keep fractions of a pixel.
    EXPECT_EQ(x, 20 * 64);  // 1/64 pixel
    unsigned ppemX = 0, ppemY = 0;
    hb_font_get_ppem(font.hbFont(tables), &ppemX, &ppemY);
    EXPECT_EQ(ppemX, 20u);
  }
}

TEST(FontInstance, ReleasesItsHarfBuzzObjects) {
  // HarfBuzz tells user data apart by the key's address, so the key is a static object and its
  // content does not matter.
  static hb_user_data_key_t key;
  // Declared outside the block because the callbacks write to it while the instance is being
  // destroyed.
  int destroyed = 0;
  auto count = [](void* counter) { ++*static_cast<int*>(counter); };
  ku::Package package = modelFont(3);
  package.font->rawTables["GSUB"] = gsubWithScript("latn");
  {
    LEErrorCode status = LE_NO_ERROR;
    KuFontInstance font(72, 72, package, status, 12);
    // Both paragraphs are declared after the font, so they are destroyed before the instance they
    // were built on.
    shapingtest::Paragraph paragraph(font, "AA");
    ASSERT_EQ(paragraph.status, LE_NO_ERROR);
    // Shaping once without tables brings the second HarfBuzz font into use before the checks.
    font.noTables = true;
    shapingtest::Paragraph plain(font, "AA");
    font.noTables = false;
    for (bool tables : {true, false}) {
      hb_font_t* hb = font.hbFont(tables);
      EXPECT_EQ(font.hbFont(tables), hb) << "made once";
      // With replace set to false, HarfBuzz refuses a key that the object already has. Success in
      // both rounds therefore also shows that the two fonts do not share a face.
      ASSERT_TRUE(hb_font_set_user_data(hb, &key, &destroyed, count, false));
      ASSERT_TRUE(hb_face_set_user_data(hb_font_get_face(hb), &key, &destroyed, count, false));
    }
    EXPECT_NE(font.hbFont(true), font.hbFont(false));
  }
  // The callback runs when HarfBuzz really frees an object, so a reference still held somewhere
  // would leave the count below 4.
  EXPECT_EQ(destroyed, 4) << "two fonts and two faces";
  // The glyph references went with the instance.
  for (ku::Glyph* g : package.font->glyphs) EXPECT_EQ(g->refCount(), 1);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
