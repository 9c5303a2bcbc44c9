// The preview's glyph records against HarfBuzz's own hb_shape over the same
// font file: glyph ids, clusters, advances and offsets of every shaped
// record equal what HarfBuzz gives with its OpenType functions reading the
// file's cmap, hmtx and layout tables, for marks, Arabic, Devanagari, text
// the font lacks, emoji sequences, digits and punctuation, and a tab.
#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>
#include <unicode/uloc.h>

#include <QString>

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/glyph.h"
#include "testsupport.h"
#include "workspace2/kuparagraphblock.h"
#include "workspace2/kuparagraphblock_p.h"
#include "shaping/shapingtest.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

namespace fonts = testsupport::fonts;

// One glyph as both sides give it: id and name (the loader may order a
// CFF font's glyphs otherwise than its file, so glyphs are told apart by
// name wherever HarfBuzz knows one; glyph 0, the glyph of a missing
// character, has none); lengths in 1/64 pixel, y up.
struct Glyph {
  unsigned gid = 0;
  std::string name;
  int symbol = -1;  // the symbol its cluster starts at
  long advance = 0;
  long xOffset = 0;
  long yOffset = 0;
  bool operator==(const Glyph& o) const {
    const bool same = name.empty() || o.name.empty() ? gid == o.gid : name == o.name;
    return same && symbol == o.symbol && advance == o.advance && xOffset == o.xOffset && yOffset == o.yOffset;
  }
};

std::ostream& operator<<(std::ostream& out, const Glyph& g) {
  return out << g.gid << "/" << g.name << "=" << g.symbol << "@" << g.xOffset << "," << g.yOffset << "+" << g.advance;
}

std::string show(const std::vector<Glyph>& glyphs) {
  std::ostringstream out;
  for (const Glyph& g : glyphs) out << g << " ";
  return out.str();
}

// The language the preview shapes in: the default locale's, as a BCP 47 tag.
hb_language_t previewLanguage() {
  char tag[ULOC_FULLNAME_CAPACITY];
  UErrorCode error = U_ZERO_ERROR;
  const int length = uloc_toLanguageTag(uloc_getDefault(), tag, sizeof tag, false, &error);
  return U_FAILURE(error) || length <= 0 ? HB_LANGUAGE_INVALID : hb_language_from_string(tag, length);
}

// The file's tables as the reference face serves them: never the old kern
// table nor the AAT tables (the preview applies the OpenType layout only;
// the loader turns old kerning into GPOS), and no GSUB, GPOS or GDEF when
// the preview ignores the font's tables.
struct ReferenceTables {
  hb_face_t* file = nullptr;
  bool layout = true;
};

hb_blob_t* referenceTable(hb_face_t*, hb_tag_t tag, void* data) {
  const auto* tables = static_cast<const ReferenceTables*>(data);
  for (const char* never : {"kern", "morx", "mort", "kerx", "trak", "ankr", "feat"})
    if (tag == hb_tag_from_string(never, 4)) return nullptr;
  if (!tables->layout)
    for (const char* layout : {"GSUB", "GPOS", "GDEF"})
      if (tag == hb_tag_from_string(layout, 4)) return nullptr;
  return hb_face_reference_table(tables->file, tag);
}

// hb_shape over the file at the size, with the features given as hb-shape
// --features takes them, on the block's UTF-16 text; script, direction and
// clusters as hb-shape sets them with --cluster-level=2
// --remove-default-ignorables.
std::vector<Glyph> hbShape(const std::string& path, const kuParagraphBlockPrivate& d, double size,
                           const std::string& features, bool layout) {
  hb_blob_t* blob = hb_blob_create_from_file(path.c_str());
  ReferenceTables tables;
  tables.file = hb_face_create(blob, 0);
  tables.layout = layout;
  hb_face_t* face = hb_face_create_for_tables(referenceTable, &tables, nullptr);
  hb_font_t* font = hb_font_create(face);
  const int scale = static_cast<int>(std::lround(size * 64));
  hb_font_set_scale(font, scale, scale);
  const unsigned ppem = static_cast<unsigned>(std::lround(size));
  hb_font_set_ppem(font, ppem, ppem);

  std::vector<hb_feature_t> list;
  std::istringstream items(features);
  for (std::string item; std::getline(items, item, ',');) {
    hb_feature_t f;
    if (hb_feature_from_string(item.c_str(), -1, &f)) list.push_back(f);
  }
  const int units = static_cast<int>(d.utf16.size()) - 1;  // without the final 0
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf16(buffer, d.utf16.constData(), units, 0, units);
  hb_buffer_set_language(buffer, previewLanguage());
  hb_buffer_guess_segment_properties(buffer);
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
  hb_buffer_set_flags(buffer, hb_buffer_flags_t(HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES |
                                                HB_BUFFER_FLAG_DO_NOT_INSERT_DOTTED_CIRCLE));
  hb_shape(font, buffer, list.data(), static_cast<unsigned>(list.size()));

  unsigned n = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &n);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &n);
  std::vector<Glyph> out;
  for (unsigned i = 0; i < n; ++i) {
    char name[128] = "";
    if (infos[i].codepoint != 0) hb_font_get_glyph_name(font, infos[i].codepoint, name, sizeof name);
    out.push_back({infos[i].codepoint, name, d.utf16ToSymbol.value(static_cast<int>(infos[i].cluster), -1),
                   positions[i].x_advance, positions[i].x_offset, positions[i].y_offset});
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_face_destroy(tables.file);
  hb_blob_destroy(blob);
  return out;
}

// The records of the block's shaped runs in order, and whether each stands
// where its pen and offset say on the first line.
std::vector<Glyph> previewGlyphs(const kuParagraphBlockPrivate& d) {
  const double baseline = d.lineGap * 0.5 + d.ascent + d.margin;
  std::vector<Glyph> out;
  double pen = 0;
  bool first = true;
  for (qsizetype r = 0; r < d.glyphs.size(); ++r) {
    const kuGlyphData& g = d.glyphs.at(r);
    if (g.run < 0) continue;
    if (first) pen = g.x - d.penOffsets.at(r);
    first = false;
    EXPECT_NEAR(g.x, pen + d.penOffsets.at(r), 1.0 / 64) << "record " << r;
    pen += d.advances.at(r);
    const unsigned gid = g.glyph ? static_cast<unsigned>(g.glyph->index) : 0u;
    out.push_back({gid, gid != 0 ? g.glyph->name : std::string(), g.symbolIndex,
                   std::lround(d.advances.at(r) * 64), std::lround(d.penOffsets.at(r) * 64),
                   std::lround((baseline - g.y) * 64)});
  }
  return out;
}

// The feature settings and the engine the preview gives the text's one
// style run.
struct Engine {
  std::string features;
  LayoutEngine::Kind kind = LayoutEngine::Kind::kOpenType;
  int styleRuns = 0;
};

Engine previewEngine(const ku::Package& package, const QString& text, double size, bool noTables) {
  LEErrorCode status = LE_NO_ERROR;
  KuFontInstance font(72, 72, package, status, size);
  font.noTables = noTables;
  shapingtest::Paragraph p(font, text.toStdString());
  Engine engine;
  if (LE_FAILURE(p.status)) return engine;
  engine.styleRuns = static_cast<int>(p.layout->styleRuns().size());
  if (engine.styleRuns > 0) {
    engine.features = p.layout->styleRuns().front().hbFeatures;
    engine.kind = p.layout->styleRuns().front().engine;
  }
  return engine;
}

using Kind = LayoutEngine::Kind;

struct Case {
  const char* name;
  std::string font;
  const char* text;
  Kind engine;
  int glyphs = -1;  // -1: not counted
  bool noTables = false;
  // The whole font rather than a sample of it (a small font).
  bool whole = false;
};

// Decomposed accents: acute, diaeresis and dot below on letters, one pair
// that composes in every font (a with diaeresis) and one that composes in
// none (q with two marks), so that the font's mark positioning places them.
constexpr const char* kAccents = "g\u0301a\u0308s\u0323q\u0301\u0308";

const Case kCases[] = {
    // Cantarell has no g with acute: HarfBuzz leaves g and the accent apart
    // and the font's marks place it.
    {"CantarellAccents", fonts::kCantarell, kAccents, Kind::kOpenType, 7, false, true},
    {"NotoSansAccents", fonts::kNotoSans, kAccents, Kind::kOpenType},
    {"DejaVuAccents", fonts::kDejaVuSans, kAccents, Kind::kOpenType},
    {"NastaliqUrdu", fonts::kNotoNastaliqUrdu, "سلام", Kind::kComplex},
    // Without the font's tables the four letters stay four glyphs of the
    // font, not presentation forms the font lacks.
    {"NastaliqUrduWithoutTables", fonts::kNotoNastaliqUrdu, "سلام", Kind::kTableless, 4, true},
    {"Devanagari", fonts::kNotoSansDevanagari, "क्षत्रिय कि", Kind::kComplex},
    // Text the font lacks: glyph 0 for each letter, in its own cluster.
    {"CantarellLacksArabic", fonts::kCantarell, "سلام", Kind::kTableless, 4, false, true},
    // A precomposed letter the font lacks becomes the letter and its mark.
    {"CantarellLacksGAcute", fonts::kCantarell, "\u01F5", Kind::kOpenType, 2, false, true},
    // Emoji are of no script: the font's default tables join them.
    {"EmojiZwjSequences", fonts::kNotoColorEmoji, "👨‍👩‍👧🏳️‍🌈", Kind::kOpenType, 2},
    {"EmojiFlags", fonts::kNotoColorEmoji, "🇩🇪🇫🇷🇯🇵", Kind::kOpenType, 3},
    {"EmojiSkinTones", fonts::kNotoColorEmoji, "👍🏽👋🏿", Kind::kOpenType, 2},
    // Lato kerns the digit, the full stop and the quotation mark.
    {"DigitsAndPunctuation", fonts::kLato, "(11) 7.” 1/2", Kind::kOpenType},
    // A tab keeps a cluster of its own and the advance of glyph 0.
    {"TabInARun", fonts::kCantarell, "a\tb", Kind::kOpenType, 3, false, true},
};

class PreviewShaping : public ::testing::TestWithParam<Case> {};

TEST_P(PreviewShaping, RecordsEqualHbShape) {
  const Case& c = GetParam();
  REQUIRE_FONT(c.font);
  const QString text = QString::fromUtf8(c.text);
  // A sample of the font that keeps every glyph the text reaches: both
  // sides read that one file.
  std::string why;
  const QString reach =
      text + text.normalized(QString::NormalizationForm_D) + text.normalized(QString::NormalizationForm_C);
  const std::string path = c.whole ? c.font : testsupport::sampleFont(c.font, 100000, {}, &why, reach.toStdString());
  ASSERT_FALSE(path.empty()) << why;
  const ku::Package package = shapingtest::loadPackage(path);
  ASSERT_TRUE(package.font && package.style);
  const double size = package.style->metrics.unitsPerEm;

  kuParagraphBlock block;
  block.setPackage(&package);
  block.setFontSize(size);
  block.setFormatMode(0);
  block.setSize(1e6, 1e6);
  block.setIgnoreFontTables(c.noTables);
  block.setFeatures({"ccmp", "liga", "clig", "kern", "mark", "mkmk", "locl", "calt"});
  block.setList(kuSymbolList(text, false));
  block.reformat();
  const kuParagraphBlockPrivate& d = *block.d_func();

  const Engine engine = previewEngine(package, text, size, c.noTables);
  ASSERT_EQ(engine.styleRuns, 1);
  EXPECT_EQ(engine.kind, c.engine);
  const std::vector<Glyph> ours = previewGlyphs(d);
  const std::vector<Glyph> theirs = hbShape(path, d, size, engine.features, !c.noTables);
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(ours, theirs) << "preview:  " << show(ours) << "\nhb_shape: " << show(theirs);
  if (c.glyphs >= 0) {
    EXPECT_EQ(static_cast<int>(theirs.size()), c.glyphs) << show(theirs);
  }
  // Every symbol names a record.
  for (int s = 0; s < block.count(); ++s) EXPECT_GE(block.getList()[s].layoutIndex(), 0) << s;
}

INSTANTIATE_TEST_SUITE_P(Fonts, PreviewShaping, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

}}  // namespace KESTREL_UNITY_ID
