#include "opentype/export/writer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "layout/layoutassertexception.h"
#include "model/contour.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/namehelpers.h"
#include "model/node.h"
#include "model/shape.h"
#include "model/style.h"
#include "otcore/exception.h"
#include "opentype/export/colourexport.h"
#include "opentype/export/exportoptions.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/sfnt/tbinary.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/thhea.h"
#include "opentype/tables/thmtx.h"
#include "opentype/tables/tmaxp.h"
#include "opentype/tables/tname.h"
#include "opentype/tables/codepages.h"
#include "opentype/tables/tos2.h"
#include "opentype/tables/tpost.h"
#include "sfnt_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using sfnt_fixture::LogCapture;

// A glyph with a TrueType square, as read from a TrueType font.
ku::Glyph* squareGlyph(const std::string& name, uint32_t code) {
  auto* g = new ku::Glyph;
  g->name = name;
  g->advance = ku::Point(500, 0);
  if (code) g->addUnicode(code);
  ku::TrueTypeData* data = g->trueTypeData();
  data->kind = ku::TrueTypeData::kOutline;
  data->advanceWidth = 500;
  for (auto [x, y] : {std::pair{50, 0}, {50, 700}, {450, 700}, {450, 0}})
    data->points.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), 1});
  data->endPtsOfContours = {3};
  data->xMin = 50;
  data->xMax = 450;
  data->yMax = 700;
  data->leftSideBearing = 50;
  return g;
}

struct TestFont {
  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);
  ku::Ref<ku::Style> style = ku::Ref<ku::Style>::adopt(new ku::Style);

  explicit TestFont(int glyphCount = 3) {
    for (int i = 0; i < glyphCount; ++i) {
      std::string name = i == 0 ? ".notdef" : "g" + std::to_string(i);
      font->glyphs.push_back(squareGlyph(name, i == 0 ? 0 : 0x40 + i));
    }
    font->created.tm_year = 114;  // 2014
    font->created.tm_mday = 1;
    ku::Style::Names& n = style->names;
    n.family = n.legacyFamily = "Sample";
    n.style = n.legacyStyle = "Bold";
    n.fullName = "Sample Bold";
    n.postScriptName = "Sample-Bold";
    n.version = "1.000";
    n.byKeyword["vendor_code"] = "ABCD";
    style->metrics.init(1000);
    style->flags.bold = true;
  }
};

// What the writer made, read back.
struct Output {
  bool ok = false;
  std::string bytes;
  std::string log;
};

Output exportFont(TestFont& t, const ku::Options::OpenType& options) {
  Output out;
  LogCapture log;
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  ot::Writer writer(t.font.get(), t.style.get(), &stream);
  out.ok = writer.write(options);
  out.bytes = stream.str();
  out.log = log.text();
  return out;
}

ku::Options::OpenType trueTypeOptions() { return ot::optionsForProfile(false, ku::Font::kSourceTrueType); }

class ReadBack {
public:
  explicit ReadBack(const std::string& bytes) : in_(bytes), file_(&in_) { file_.read(); }
  template <class T>
  T* table(const char* tag) {
    return file_.getTable(ot::Tag(tag)) ? file_.getTableAs<T>(ot::Tag(tag), true) : nullptr;
  }
  bool has(const char* tag) { return file_.getTable(ot::Tag(tag)) != nullptr; }
  std::string name(int id, int platform) {
    auto* n = table<ot::tName>("name");
    ot::NameRecord* r = n ? n->findRecord(platform, -1, -1, id) : nullptr;
    return r ? r->text : "<none>";
  }

private:
  std::istringstream in_;
  ot::FontFile file_;
};

TEST(Writer, NamesFollowTheStyle) {
  TestFont t;
  std::string savedTool = ot::toolId;
  ot::toolId = "MWKU-1.0.1";
  Output out = exportFont(t, trueTypeOptions());
  ot::toolId = savedTool;
  ASSERT_TRUE(out.ok) << out.log;
  ReadBack font(out.bytes);
  for (int platform : {1, 3}) {
    SCOPED_TRACE(platform);
    EXPECT_EQ(font.name(1, platform), "Sample");
    EXPECT_EQ(font.name(2, platform), "Bold");
    EXPECT_EQ(font.name(4, platform), "Sample Bold");
    EXPECT_EQ(font.name(6, platform), "Sample-Bold");
    EXPECT_EQ(font.name(3, platform), "1.000;ABCD;Sample-Bold;2014;MWKU-1.0.1");
    EXPECT_EQ(font.name(5, platform), "1.000");
  }
  // Typographic names equal to the legacy ones are not repeated.
  EXPECT_EQ(font.name(16, 3), "<none>");
  EXPECT_EQ(font.name(17, 3), "<none>");
  EXPECT_EQ(font.name(18, 1), "<none>");
  EXPECT_EQ(font.table<ot::tHead>("head")->fontRevision, 0x00010000u);
}

TEST(Writer, TypographicNamesAndClassesWhenTheyDiffer) {
  TestFont t;
  ku::Style::Names& n = t.style->names;
  n.family = "Sample Pro";
  n.style = "Semibold Condensed";
  n.macFullName = "Sample Pro Semibold";
  n.weight = "SemiBold";
  n.width = "Condensed";
  n.version = "2.5";
  n.byKeyword["tt_version"] = "Version 2.500";
  n.byKeyword["copyright"] = "(c) Someone";
  n.byKeyword["vendor_code"] = "";
  Output out = exportFont(t, trueTypeOptions());
  ASSERT_TRUE(out.ok) << out.log;
  ReadBack font(out.bytes);
  EXPECT_EQ(font.name(16, 3), "Sample Pro");
  EXPECT_EQ(font.name(16, 1), "<none>");  // Windows only
  EXPECT_EQ(font.name(17, 3), "Semibold Condensed");
  EXPECT_EQ(font.name(18, 1), "Sample Pro Semibold");
  EXPECT_EQ(font.name(18, 3), "<none>");  // Macintosh only
  EXPECT_EQ(font.name(0, 3), "(c) Someone");
  EXPECT_EQ(font.name(5, 1), "Version 2.500");
  // An empty vendor code leaves its two separators side by side.
  EXPECT_EQ(font.name(3, 3).substr(0, 17), "2.5;;Sample-Bold;");
  auto* os2 = font.table<ot::tOS2>("OS/2");
  EXPECT_EQ(os2->usWeightClass, 600);
  EXPECT_EQ(os2->usWidthClass, 3);
  auto* head = font.table<ot::tHead>("head");
  EXPECT_TRUE(head->macStyle.condensed);
  EXPECT_TRUE(head->macStyle.bold);
  EXPECT_EQ(head->fontRevision, 0x00028000u);
}

// A typographic subfamily never stands without its typographic family,
// even one that repeats the legacy family.
TEST(Writer, ATypographicSubfamilyComesWithItsFamily) {
  TestFont t;
  t.style->names.style = "Semibold";
  Output out = exportFont(t, trueTypeOptions());
  ASSERT_TRUE(out.ok) << out.log;
  ReadBack font(out.bytes);
  EXPECT_EQ(font.name(1, 3), "Sample");
  EXPECT_EQ(font.name(2, 3), "Bold");
  EXPECT_EQ(font.name(16, 3), "Sample");
  EXPECT_EQ(font.name(17, 3), "Semibold");
}

TEST(Writer, NamesStayOnThePlatformsTheSourceHadThem) {
  // Repeating names the source stored are written again where it had
  // them: 16 and 17 on both platforms, 18 on Windows, a font-specific name
  // on the Macintosh platform too (glyphicons stores reserved IDs).
  using Names = ku::Style::Names;
  TestFont t;
  ku::Style::Names& n = t.style->names;
  n.macFullName = n.fullName;
  n.sourcePlatforms = {{16, Names::kSourceWindows | Names::kSourceMac},
                       {17, Names::kSourceWindows},
                       {18, Names::kSourceWindows},
                       {256, Names::kSourceWindows | Names::kSourceMac},
                       {200, Names::kSourceWindows},
                       {55555, Names::kSourceWindows}};
  n.byKeyword[ku::nameIdKeyword(256)] = "Alternate a";
  n.byKeyword[ku::nameIdKeyword(257)] = "Alternate g";
  Output out = exportFont(t, trueTypeOptions());
  ASSERT_TRUE(out.ok) << out.log;
  ReadBack font(out.bytes);
  EXPECT_EQ(font.name(16, 3), "Sample");
  EXPECT_EQ(font.name(16, 1), "Sample");
  EXPECT_EQ(font.name(17, 3), "Bold");
  EXPECT_EQ(font.name(17, 1), "<none>");
  EXPECT_EQ(font.name(18, 3), "Sample Bold");
  EXPECT_EQ(font.name(18, 1), "<none>");
  EXPECT_EQ(font.name(256, 3), "Alternate a");
  EXPECT_EQ(font.name(256, 1), "Alternate a");
  EXPECT_EQ(font.name(257, 3), "Alternate g");
  EXPECT_EQ(font.name(257, 1), "<none>");
  // IDs no name can be kept under are named as left out.
  EXPECT_NE(out.log.find("name records of the source with reserved IDs not written: 200, 55555\n"), std::string::npos)
      << out.log;
}

TEST(Writer, DerivedCodePagesNameWhatChanged) {
  // The style's bits are cleared before an export, which derives them from
  // the mapped characters: a font declaring 1252 and 437 without mapping
  // ê (Glyphicons) loses them with one line; kept bits say nothing.
  TestFont t;
  t.style->coding.sourceCodePages.assign(64, false);
  t.style->coding.sourceCodePages[0] = t.style->coding.sourceCodePages[63] = true;
  Output out = exportFont(t, trueTypeOptions());
  ASSERT_TRUE(out.ok) << out.log;
  EXPECT_NE(out.log.find("OS/2: code pages derived from the mapped characters; no longer declared: 1252, 437\n"),
            std::string::npos)
      << out.log;
  t.style->coding.codePages = t.style->coding.sourceCodePages;
  out = exportFont(t, trueTypeOptions());
  EXPECT_EQ(out.log.find("OS/2"), std::string::npos) << out.log;
}

TEST(Writer, DeclaredCodePagesStayWhereTheirCharactersAreMapped) {
  // A CJK face the derivation knows nothing of keeps its declared pages
  // when it maps their defining characters; a page whose characters it
  // lacks goes, with the line.
  struct Case {
    const char* name;
    std::vector<std::uint32_t> codes;
    int bit;
    bool kept;
  } cases[] = {
      {"932 by kana", {0x3042}, 17, true},   {"936 by a simplified form", {0x56FD}, 18, true},
      {"949 by Hangul", {0xAC00}, 19, true}, {"950 by a traditional form", {0x570B}, 20, true},
      {"1361 by Hangul", {0xAC00}, 21, true}, {"950 without its characters", {0x56FD}, 20, false},
      {"866 by its whole upper half", {}, 49, true}, {"866 with one character missing", {}, 49, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFont t;
    std::vector<std::uint32_t> codes = c.codes;
    if (c.codes.empty()) {
      const int* table = nullptr;
      for (int index = 0; index < ot::kCodePageCount && !table; ++index)
        if (ot::codePageTable(index)[0] == c.bit) table = ot::codePageTable(index);
      ASSERT_NE(table, nullptr);
      for (int byte = 0x80; byte < 256; ++byte) {
        const int code = ot::codePageToUnicode(table, byte);
        if (code >= 0xA0 && !(code >= 0xE000 && code <= 0xF8FF)) codes.push_back(static_cast<std::uint32_t>(code));
      }
      if (!c.kept) codes.pop_back();
    }
    int i = 10;
    for (std::uint32_t code : codes) t.font->glyphs.push_back(squareGlyph("c" + std::to_string(i++), code));
    t.style->coding.sourceCodePages.assign(64, false);
    t.style->coding.sourceCodePages[static_cast<std::size_t>(c.bit)] = true;
    Output out = exportFont(t, trueTypeOptions());
    ASSERT_TRUE(out.ok) << out.log;
    ReadBack font(out.bytes);
    EXPECT_EQ(font.table<ot::tOS2>("OS/2")->codePageRange[static_cast<std::size_t>(c.bit)], c.kept);
    EXPECT_EQ(out.log.find("no longer declared") == std::string::npos, c.kept) << out.log;
  }
}

TEST(Writer, NotdefGoesFirstOrIsMade) {
  // Type 1 programs keep .notdef anywhere; glyph 0 must be it. A font
  // without one gets an empty one. The user's glyph list stays as it was.
  for (bool hasNotdef : {true, false}) {
    SCOPED_TRACE(hasNotdef);
    TestFont t;
    ku::Glyph* first = t.font->glyphs.front();
    if (hasNotdef) {
      std::rotate(t.font->glyphs.begin(), std::next(t.font->glyphs.begin()), t.font->glyphs.end());
    } else {
      t.font->glyphs.erase(t.font->glyphs.begin());
      first->remove();
    }
    const std::vector<ku::Glyph*> before(t.font->glyphs.begin(), t.font->glyphs.end());
    Output out = exportFont(t, trueTypeOptions());
    ASSERT_TRUE(out.ok) << out.log;
    EXPECT_EQ(std::vector<ku::Glyph*>(t.font->glyphs.begin(), t.font->glyphs.end()), before);
    EXPECT_EQ(out.log.find("the font has no .notdef; an empty one is written as glyph 0") != std::string::npos,
              !hasNotdef)
        << out.log;
    ReadBack font(out.bytes);
    auto* post = font.table<ot::tPost>("post");
    ASSERT_NE(post, nullptr);
    ASSERT_EQ(font.table<ot::tMaxp>("maxp")->numGlyphs, 3u);
    std::vector<std::string> names;
    for (uint16_t i = 0; i < 3; ++i) names.push_back(post->getGlyphName(i));
    EXPECT_EQ(names, (std::vector<std::string>{".notdef", "g1", "g2"}));
    auto* hmtx = font.table<ot::tHmtx>("hmtx");
    ASSERT_NE(hmtx, nullptr);
    EXPECT_EQ(hmtx->hMetrics[0].advanceWidth, 500u);  // the moved glyph's or half the em
  }
}

TEST(Writer, VerticalMetricsFromTheStyle) {
  TestFont t;
  ku::Style::Metrics& m = t.style->metrics;
  m.ascender = 800;
  m.descender = -200;
  m.lineGap = 200;
  m.safeTop = 0.7;  // truncates to 0: the Windows metrics follow hhea
  m.italicAngle = -12.5;
  m.xHeight = 480.9;
  t.style->flags.bold = false;
  t.style->flags.monospaced = true;
  Output out = exportFont(t, trueTypeOptions());
  ASSERT_TRUE(out.ok) << out.log;
  ReadBack font(out.bytes);
  auto* hhea = font.table<ot::tHhea>("hhea");
  EXPECT_EQ(hhea->ascender, 900);
  EXPECT_EQ(hhea->descender, -300);
  EXPECT_EQ(hhea->lineGap, 0);
  auto* os2 = font.table<ot::tOS2>("OS/2");
  EXPECT_EQ(os2->usWinAscent, 900);
  EXPECT_EQ(os2->usWinDescent, 300);
  EXPECT_EQ(os2->sTypoLineGap, 200);
  EXPECT_EQ(os2->sxHeight, 480);
  EXPECT_EQ(os2->version, 4);
  EXPECT_TRUE(os2->fsSelection.regular);
  EXPECT_TRUE(os2->fsSelection.useTypoMetrics);
  EXPECT_EQ(os2->achVendID, "ABCD");
  auto* post = font.table<ot::tPost>("post");
  EXPECT_EQ(post->italicAngle, 0xFFF38000u);
  EXPECT_TRUE(post->isFixedPitch);

  // Explicit hhea values win over the derived ones.
  m.values["hhea_ascender"] = 1000;
  m.values["hhea_line_gap"] = 50;
  Output again = exportFont(t, trueTypeOptions());
  ReadBack font2(again.bytes);
  EXPECT_EQ(font2.table<ot::tHhea>("hhea")->ascender, 1000);
  EXPECT_EQ(font2.table<ot::tHhea>("hhea")->lineGap, 50);
  EXPECT_EQ(font2.table<ot::tHhea>("hhea")->descender, -300);
}

// A font from an sfnt source keeps its source's line-spacing choice (which
// height systems use) and WWS bit; one made from another source gets
// USE_TYPO_METRICS.
TEST(Writer, LineSpacingBitsFollowTheSource) {
  const struct {
    const char* what;
    bool fromSfnt, typo, wws;
    bool writtenTypo, writtenWws;
  } cases[] = {
      {"no sfnt source", false, false, true, true, false},
      {"source without the bits", true, false, false, false, false},
      {"source with both bits", true, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFont t;
    if (c.fromSfnt) t.font->sourceTables = {"head", "OS/2"};
    t.style->flags.selection.useTypoMetrics = c.typo;
    t.style->flags.selection.wws = c.wws;
    Output out = exportFont(t, trueTypeOptions());
    ASSERT_TRUE(out.ok) << out.log;
    ReadBack font(out.bytes);
    auto* os2 = font.table<ot::tOS2>("OS/2");
    EXPECT_EQ(os2->fsSelection.useTypoMetrics, c.writtenTypo);
    EXPECT_EQ(os2->fsSelection.wws, c.writtenWws);
  }
}

// Systems refuse a font whose em lies outside 16 to 16384 units: nothing is
// written, and the log says why.
TEST(Writer, UnitsPerEmOutsideTheUsableRangeAreRefused) {
  for (double units : {15.0, 16384.6, 0.0, 70000.0}) {
    SCOPED_TRACE(units);
    TestFont t;
    t.style->metrics.unitsPerEm = units;
    Output out = exportFont(t, trueTypeOptions());
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.bytes.empty());
    EXPECT_NE(out.log.find("lie outside 16 to 16384"), std::string::npos) << out.log;
  }
  for (double units : {16.0, 16384.0}) {
    TestFont t;
    t.style->metrics.unitsPerEm = units;
    EXPECT_TRUE(exportFont(t, trueTypeOptions()).ok) << units;
  }
}

// Tables the model does not build go out as they are while the glyph order
// is the source's; otherwise, like every other table of the source the
// output lacks, they are named in one line.
TEST(Writer, SourceTablesAreCarriedOrNamed) {
  auto sourceFont = [](TestFont& t) {
    t.font->sourceTables = {"head", "glyf", "loca", "vhea", "vmtx", "MATH", "VORG", "FFTM"};
    t.font->sourceGlyphCount = t.font->glyphs.size();
    int index = 0;
    for (ku::Glyph* g : t.font->glyphs) g->index = index++;
    t.font->rawTables["vhea"] = std::string(36, '\1');
    t.font->rawTables["vmtx"] = std::string(12, '\2');
    t.font->rawTables["MATH"] = std::string(10, '\3');
    t.font->rawTables["VORG"] = std::string(8, '\4');
  };
  {
    TestFont t;
    sourceFont(t);
    Output out = exportFont(t, trueTypeOptions());
    ASSERT_TRUE(out.ok) << out.log;
    ReadBack font(out.bytes);
    EXPECT_TRUE(font.has("vhea") && font.has("vmtx") && font.has("MATH"));
    EXPECT_FALSE(font.has("VORG"));  // vertical origins belong to CFF outlines
    EXPECT_EQ(out.log, "OpenType export: tables of the source not written: 'VORG', 'FFTM'\n");
  }
  {
    TestFont t;
    sourceFont(t);
    t.font->glyphs.back()->index = 7;  // a glyph moved: indices no longer match
    Output out = exportFont(t, trueTypeOptions());
    ASSERT_TRUE(out.ok) << out.log;
    EXPECT_FALSE(ReadBack(out.bytes).has("vmtx"));
    EXPECT_EQ(out.log, "OpenType export: tables of the source not written: 'vhea', 'vmtx', 'MATH', 'VORG', 'FFTM'\n");
  }
}

TEST(Writer, TablesOfATrueTypeExport) {
  TestFont t;
  t.font->rawTables["GSUB"] = std::string("\x00\x01\x00\x00\x00\x0a\x00\x0a\x00\x0a", 10);
  t.font->rawTables["MATH"] = "not kept";
  Output out = exportFont(t, trueTypeOptions());
  ASSERT_TRUE(out.ok) << out.log;
  ReadBack font(out.bytes);
  for (const char* tag : {"OS/2", "cmap", "gasp", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post", "GSUB"})
    EXPECT_TRUE(font.has(tag)) << tag;
  for (const char* tag : {"MATH", "kern", "vhea", "hdmx", "LTSH", "VDMX", "cvt ", "fpgm", "prep", "CFF "})
    EXPECT_FALSE(font.has(tag)) << tag;
  auto* gsub = font.table<ot::tBinary>("GSUB");
  ASSERT_TRUE(gsub && gsub->data());
  EXPECT_EQ(std::string(gsub->data()->begin(), gsub->data()->end()), t.font->rawTables["GSUB"]);

  // Without the keep flag the raw bytes stay out.
  ku::Options::OpenType options = trueTypeOptions();
  options.keepRawLayout = false;
  EXPECT_FALSE(ReadBack(exportFont(t, options).bytes).has("GSUB"));
}

TEST(Writer, PostVersionByGlyphCount) {
  for (auto [count, version] : {std::pair{5000, ot::tPost::kVersion2}, {5001, ot::tPost::kVersion3}}) {
    SCOPED_TRACE(count);
    TestFont t(count);
    Output out = exportFont(t, trueTypeOptions());
    ASSERT_TRUE(out.ok) << out.log;
    EXPECT_EQ(ReadBack(out.bytes).table<ot::tPost>("post")->version, version);
    // The names the larger font loses are said.
    EXPECT_EQ(out.log.find("glyph names not written") != std::string::npos, count > 5000) << out.log;
  }
  // A CFF font keeps its names up to the size where it becomes CID-keyed;
  // past it a named font's loss is said, while a CID-keyed source's "cidN"
  // names never were names.
  const struct {
    int count;
    bool cidNames;
    bool said;
  } cff[] = {{5001, false, false}, {10000, false, false}, {10001, false, true}, {10001, true, false}};
  for (const auto& c : cff) {
    SCOPED_TRACE(testing::Message() << c.count << (c.cidNames ? " cid" : " named"));
    TestFont t(c.count);
    int cid = 0;
    if (c.cidNames)
      for (ku::Glyph* g : t.font->glyphs)
        if (cid++ > 0) g->name = "cid" + std::to_string(cid - 1);
    Output out = exportFont(t, ot::optionsForProfile(true, ku::Font::kSourceTrueType));
    ASSERT_TRUE(out.ok) << out.log;
    const std::string line = "OpenType export: glyph names not written: a CFF font of more than 10000 glyphs is "
                             "CID-keyed, its glyphs numbered (" + std::to_string(c.count) + " glyphs)\n";
    EXPECT_EQ(out.log, c.said ? line : "");
  }
}

TEST(Writer, MoreGlyphsThanAnSfntNumbersAreRefusedWithTheReason) {
  // 65 536 glyphs, in either outline format; and 65 535 without a .notdef,
  // which the TrueType road would have to add.
  const struct {
    int count;
    bool cff;
    bool dropNotdef;
    const char* reason;
  } cases[] = {
      {65536, false, false, "Error: the font has 65536 glyphs; an OpenType font numbers at most 65535, so none is written"},
      {65536, true, false, "Error: the font has 65536 glyphs; an OpenType font numbers at most 65535, so none is written"},
      {65535, false, true, "(the font has 65536 glyphs; an OpenType font numbers at most 65535)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << (c.cff ? " cff" : " glyf"));
    TestFont t(c.count);
    if (c.dropNotdef) t.font->glyphs.front()->name = "first";
    Output out = exportFont(t, ot::optionsForProfile(c.cff, ku::Font::kSourceTrueType));
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.bytes.empty());
    EXPECT_NE(out.log.find(c.reason), std::string::npos) << out.log;
  }
}

TEST(Writer, UserGlyphsAreNotChanged) {
  TestFont t;
  auto* g = new ku::Glyph;
  g->name = "curve";
  g->advance = ku::Point(600, 0);
  ku::Contour c;
  c.nodes = {{ku::Node::Move, 0, 0},    {ku::Node::Cubic, 0, 100}, {ku::Node::Cubic, 100, 200},
             {ku::Node::Line, 200, 200}, {ku::Node::Line, 200, 0}};
  g->kumoData()->addContour(c);
  t.font->glyphs.push_back(g);
  Output out = exportFont(t, trueTypeOptions());
  ASSERT_TRUE(out.ok) << out.log;
  // The copy got TrueType points; the user's glyph did not.
  EXPECT_EQ(g->findTrueTypeData(), nullptr);
  ASSERT_NE(g->bodyLayer(), nullptr);
  ASSERT_EQ(g->bodyLayer()->shapes.size(), 1u);
  ASSERT_EQ(g->bodyLayer()->shapes[0].contours.size(), 1u);
  EXPECT_EQ(g->bodyLayer()->shapes[0].contours[0], c);
  ReadBack font(out.bytes);
  auto* head = font.table<ot::tHead>("head");
  EXPECT_EQ(head->xMin, 0);
  EXPECT_EQ(head->yMax, 700);
}

// What an export could change in a glyph: its TrueType data and its layers.
std::string describe(const ku::Glyph& g) {
  std::ostringstream out;
  out << g.name << " components " << g.components.size() << " numbers " << g.numbers.size();
  if (const ku::TrueTypeData* tt = g.findTrueTypeData()) {
    out << " tt " << tt->kind << ' ' << tt->advanceWidth << ' ' << tt->xMin << ' ' << tt->yMin << ' ' << tt->xMax
        << ' ' << tt->yMax << " points " << tt->points.size() << " instructions " << tt->instructions.size();
  }
  if (const ku::KumoData* kumo = g.findKumoData()) {
    for (const ku::Layer& layer : kumo->layers()) {
      out << " layer " << layer.name;
      for (const ku::Shape& shape : layer.shapes) {
        out << " shape";
        for (const ku::Contour& c : shape.contours)
          for (const ku::Node& n : c.nodes) out << ' ' << static_cast<int>(n.kind) << ':' << n.point.x << ',' << n.point.y;
      }
    }
  }
  return out.str();
}

// Every export works on copies: the glyphs (and the data objects they hold)
// are the same before and after, whatever the export prepared from them.
TEST(Writer, ExportsNeverChangeTheSourceGlyphs) {
  struct Case {
    const char* name;
    ku::Options::OpenType options;
  };
  ku::Options::OpenType colr = trueTypeOptions();
  colr.colr = true;
  const Case cases[] = {{"TrueType", trueTypeOptions()}, {"TrueType with COLR", colr},
                        {"OpenType PS", ot::optionsForProfile(true, ku::Font::kSourceTrueType)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFont t;
    // Instructions without the font's programs are dropped from the copies.
    (*std::next(t.font->glyphs.begin()))->trueTypeData()->instructions = {0xB0, 0x01};
    // A composite whose stored box is stale: the copy gets the right one.
    ku::Glyph* composite = squareGlyph("composite", 0x50);
    composite->components.emplace_back("g1", ku::Matrix::translation(100, 0));
    composite->trueTypeData()->xMin = -7;
    t.font->glyphs.push_back(composite);
    // An outline with cubic curves and stale TrueType data.
    ku::Glyph* curve = squareGlyph("curve", 0x51);
    ku::Contour contour;
    contour.nodes = {{ku::Node::Move, 0, 0},    {ku::Node::Cubic, 0, 100}, {ku::Node::Cubic, 100, 200},
                     {ku::Node::Line, 200, 200}, {ku::Node::Line, 200, 0}};
    curve->kumoData()->addContour(contour);
    curve->trueTypeData()->kind = ku::TrueTypeData::kNoOutline;
    t.font->glyphs.push_back(curve);
    // A colour glyph: its layers are split into glyphs of their own.
    ku::Glyph* colour = new ku::Glyph;
    colour->name = "colour";
    colour->advance = ku::Point(500, 0);
    ku::Shape red;
    red.contours.push_back(contour);
    red.body.color.red = 1;
    red.body.color.alpha = 1;
    colour->kumoData()->addShape(red);
    ku::Layer black("Black");
    black.shapes.push_back(ku::Shape());
    black.shapes.back().contours.push_back(contour);
    colour->findKumoData()->editLayers().push_back(black);
    t.font->glyphs.push_back(colour);

    std::vector<std::string> before;
    std::vector<const ku::GlyphData*> data;
    for (const ku::Glyph* g : t.font->glyphs) {
      before.push_back(describe(*g));
      data.push_back(g->findKumoData());
      data.push_back(g->findTrueTypeData());
    }
    Output out = exportFont(t, c.options);
    ASSERT_TRUE(out.ok) << out.log;
    ASSERT_EQ(t.font->glyphs.size(), before.size());
    std::size_t i = 0;
    for (const ku::Glyph* g : t.font->glyphs) {
      EXPECT_EQ(describe(*g), before[i]);
      // The tables took the glyph itself or a copy: either way none holds
      // it once the export is done.
      EXPECT_EQ(g->refCount(), 1) << g->name;
      EXPECT_EQ(g->findKumoData(), data[2 * i]);
      EXPECT_EQ(g->findTrueTypeData(), data[2 * i + 1]);
      for (const ku::GlyphData* d : {data[2 * i], data[2 * i + 1]})
        if (d) { EXPECT_EQ(d->refCount(), 1) << "a copy still holds the data of " << g->name; }
      ++i;
    }
  }
}

// What an output without colour or picture tables leaves out is counted
// per glyph: a body with coloured shapes, or one whose plain outline is
// kept as "Black", makes a colour glyph, a body with a picture a picture
// glyph. The body is the first layer of that name wherever it lies; an
// empty body is neither.
TEST(ColourExport, LeftOutColoursAndPicturesAreCountedPerGlyph) {
  ku::Contour square;
  square.nodes = {{ku::Node::Move, 0, 0}, {ku::Node::Line, 0, 100}, {ku::Node::Line, 100, 100},
                  {ku::Node::Line, 100, 0}};
  ku::Shape plain;
  plain.contours.push_back(square);
  ku::Shape red = plain;
  red.body.color.red = 1;
  ku::Shape picture;
  picture.picture.create(2, 2, 32);
  using Layers = std::vector<std::pair<const char*, std::vector<ku::Shape>>>;
  struct Case {
    const char* what;
    Layers layers;
    bool colour, picture;
  };
  const std::vector<Case> cases = {
      {"a plain body", {{"Body", {plain}}}, false, false},
      {"a coloured body", {{"Body", {plain, red}}}, true, false},
      {"a plain outline kept as Black", {{"Body", {plain}}, {"Black", {plain}}}, true, false},
      {"Black before the body", {{"Black", {plain}}, {"Body", {plain}}}, true, false},
      {"a picture", {{"Body", {plain, picture}}}, false, true},
      {"a coloured body with a picture", {{"Mask", {red}}, {"Body", {picture, red}}}, true, true},
      {"an empty body beside Black", {{"Body", {}}, {"Black", {plain}}}, false, false},
      {"a second body only coloured", {{"Body", {plain}}, {"Body", {red, picture}}}, false, false},
      {"no body", {{"Black", {red, picture}}}, false, false},
  };
  auto glyphOf = [](const Case& c) {
    auto* g = new ku::Glyph;
    g->name = "g";
    for (const auto& [name, shapes] : c.layers) {
      ku::Layer layer(name);
      layer.shapes = shapes;
      g->kumoData()->editLayers().push_back(layer);
    }
    return g;
  };
  auto logOf = [](const ku::Font& font) {
    LogCapture log;
    ot::FontFile file(std::shared_ptr<const ot::ByteImage>{});
    ot::addColourAndPictureTables(font, ot::optionsForProfile(true, ku::Font::kSourceTrueType), file);
    return log.text();
  };
  auto says = [](const std::string& log, const std::string& what, std::size_t count) {
    return log.find("the " + what + " of " + std::to_string(count) + " glyph(s)") != std::string::npos;
  };
  std::size_t colours = 0, pictures = 0;
  ku::Ref<ku::Font> all = ku::Ref<ku::Font>::adopt(new ku::Font);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);
    font->glyphs.push_back(glyphOf(c));
    const std::string log = logOf(*font);
    EXPECT_EQ(says(log, "colour layers", 1), c.colour) << log;
    EXPECT_EQ(says(log, "pictures", 1), c.picture) << log;
    // Many of each in one font, spread over the workers.
    for (int n = 0; n < 300; ++n) all->glyphs.push_back(glyphOf(c));
    colours += c.colour ? 300 : 0;
    pictures += c.picture ? 300 : 0;
  }
  const std::string log = logOf(*all);
  EXPECT_TRUE(says(log, "colour layers", colours)) << log;
  EXPECT_TRUE(says(log, "pictures", pictures)) << log;
}

TEST(Writer, FailuresReturnFalseWithOneLine) {
  struct Case {
    const char* what;
    ku::Options::OpenType options;
    ot::ProgressCallback progress;
    const char* line;
  };
  const Case cases[] = {
      {"cancelled", trueTypeOptions(), [](int, int percent) { return percent > 0; },
       "Operation was cancelled by user\n"},
      // A stop while the CFF builder's program is written ends the export
      // too: the built-in encoder does not take over.
      {"cancelled in CFF", ot::optionsForProfile(true, ku::Font::kSourceTrueType), [](int, int) { return true; },
       "Operation was cancelled by user\n"},
      // Whatever ends the export, a LayoutAssertException included, the
      // caller is told it failed.
      {"layout", trueTypeOptions(),
       [](int, int) -> bool { throw LayoutAssertException("broken rule", 7); },
       "Layout exception: broken rule --- 7\n"},
      {"ot exception", trueTypeOptions(), [](int, int) -> bool { throw ot::Exception(23); },
       "Error (OT exception): 23: glyph index beyond the glyph list\n"},
      {"other", trueTypeOptions(), [](int, int) -> bool { throw 1; }, "OT file write error: something is wrong.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFont t(250);
    LogCapture log;
    std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
    ot::Writer writer(t.font.get(), t.style.get(), &stream, c.progress);
    EXPECT_FALSE(writer.write(c.options));
    EXPECT_EQ(log.text(), c.line);
    EXPECT_TRUE(stream.str().empty());
  }
}

TEST(Writer, DeviceTablesWriteTheFileTwice) {
  // With the clock held, head.modified is the same in both runs: the file
  // written a second time from the first image is the same file.
  const auto savedClock = ot::tHead::clock;
  ot::tHead::clock = [] { return std::time_t(1400000000); };
  TestFont t;
  ku::Options::OpenType options = trueTypeOptions();
  Output once = exportFont(t, options);
  options.deviceTables = true;
  Output twice = exportFont(t, options);
  ot::tHead::clock = savedClock;
  ASSERT_TRUE(twice.ok) << twice.log;
  EXPECT_EQ(once.bytes, twice.bytes);
  EXPECT_EQ(ReadBack(twice.bytes).table<ot::tHead>("head")->unitsPerEm, 1000);
}

TEST(Writer, LosingARequiredTableIsAFailure) {
  TestFont t;
  // A composite whose component is not in the font cannot be stored.
  auto* g = new ku::Glyph;
  g->name = "composite";
  g->components.push_back(ku::Component("missing", ku::Matrix()));
  t.font->glyphs.push_back(g);
  Output out = exportFont(t, trueTypeOptions());
  EXPECT_FALSE(out.ok);
  const std::string last = "Error: the 'glyf' table could not be written\n";
  ASSERT_GE(out.log.size(), last.size());
  EXPECT_EQ(out.log.substr(out.log.size() - last.size()), last) << out.log;
}

// The notes of the outline table name a glyph by the index it is written
// at: the writer works on copies of the glyphs, which start without one.
// .notdef stands last in the source and is written first, so the composite
// moves from 3 to 4.
TEST(Writer, GlyphNotesNameTheWrittenIndex) {
  const struct {
    const char* what;
    ku::Matrix matrix;
    const char* line;
  } cases[] = {
      {"scale beyond 2.14", ku::Matrix::scaling(3, 1), "glyf: glyph 4: component scale 3.000000 is outside the 2.14 range; clamped\n"},
      {"offset beyond 16 bits", ku::Matrix::translation(40000, 0), "glyf: glyph 4: component offset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFont t(4);
    std::rotate(t.font->glyphs.begin(), std::next(t.font->glyphs.begin()), t.font->glyphs.end());
    auto* g = new ku::Glyph;
    g->name = "composite";
    g->advance = ku::Point(500, 0);
    g->components.push_back(ku::Component("g1", c.matrix));
    t.font->glyphs.insert(std::prev(t.font->glyphs.end()), g);
    Output out = exportFont(t, trueTypeOptions());
    ASSERT_TRUE(out.ok) << out.log;
    EXPECT_NE(out.log.find(c.line), std::string::npos) << out.log;
    EXPECT_EQ(out.log.find("4294967295"), std::string::npos) << out.log;
    EXPECT_EQ(out.log.find("glyph -1"), std::string::npos) << out.log;
  }
}

// Names and code points a font built in memory may hold but no sfnt can:
// a name past 255 bytes whose first 255 hold a NUL (a damaged source's),
// codes above U+10FFFF. What is written passes OTS; the log says what
// was renamed or left out.
TEST(Writer, NamesAndCodesNoSfntHoldsAreMadeValid) {
  const struct {
    const char* what;
    void (*set)(ku::Glyph&);
    const char* line;
  } cases[] = {
      {"long name with a NUL", [](ku::Glyph& g) { g.name = std::string(59, 'n') + '\0' + std::string(300, 'm'); },
       "post: 1 glyph name(s) empty or with bytes other than printable ASCII were written as glyphN"},
      {"codes above U+10FFFF",
       [](ku::Glyph& g) {
         g.addUnicode(0x110000);
         g.addUnicode(0xFFFFFFFF);
       },
       "cmap: 2 code point(s) above U+10FFFF left out (the first on \"g1\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFont t;
    c.set(**std::next(t.font->glyphs.begin()));
    Output out = exportFont(t, trueTypeOptions());
    ASSERT_TRUE(out.ok) << out.log;
    EXPECT_NE(out.log.find(c.line), std::string::npos) << out.log;
    sfnt_fixture::TempFile file("out.ttf");
    file.write(out.bytes);
    auto [status, text] = sfnt_fixture::run("ots-sanitize '" + file.path() + "' 2>&1");
    EXPECT_EQ(status, 0) << text;
  }
}

TEST(Writer, NotReadyWritesNothing) {
  TestFont t;
  std::stringstream stream;
  LogCapture log;
  ot::Writer noFont(nullptr, t.style.get(), &stream);
  EXPECT_FALSE(noFont.write(trueTypeOptions()));
  stream.setstate(std::ios::failbit);
  ot::Writer badStream(t.font.get(), t.style.get(), &stream);
  EXPECT_FALSE(badStream.write(trueTypeOptions()));
  EXPECT_EQ(log.text(), "");
}

// The file is written in one go at the end: when that write fails (here
// the process may not grow a file past 1 KiB, as a full disk refuses),
// neither the file nor its temporary is left behind.
TEST(Writer, AFailedWriteLeavesNoFile) {
  sfnt_fixture::TempFile file("Refused.ttf");
  TestFont t(250);
  std::string text;
  bool written = true;
  {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    LogCapture log;
    written = ot::writeFontFile(*t.font, *t.style, file.path(), trueTypeOptions());
    text = log.text();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(text, "Error: writing " + file.path() + ".tmp failed\n");
  EXPECT_FALSE(std::filesystem::exists(file.path()));
  EXPECT_FALSE(std::filesystem::exists(file.path() + ".tmp"));
}

TEST(Writer, FileExportRenamesOnlyOnSuccess) {
  sfnt_fixture::TempFile file("Sample.ttf");
  TestFont t(250);
  {
    LogCapture log;
    EXPECT_FALSE(ot::writeFontFile(*t.font, *t.style, file.path(), trueTypeOptions(),
                                   [](int stage, int percent) { return stage == 0 && percent >= 40; }));
    EXPECT_EQ(log.text(), "Operation was cancelled by user\n");
  }
  EXPECT_FALSE(std::filesystem::exists(file.path()));
  EXPECT_FALSE(std::filesystem::exists(file.path() + ".tmp"));

  LogCapture log;
  EXPECT_TRUE(ot::writeFontFile(*t.font, *t.style, file.path(), trueTypeOptions()));
  EXPECT_EQ(log.text(), "");
  EXPECT_TRUE(std::filesystem::exists(file.path()));
  EXPECT_FALSE(std::filesystem::exists(file.path() + ".tmp"));
  EXPECT_EQ(ReadBack(sfnt_fixture::readFile(file.path())).table<ot::tHead>("head")->unitsPerEm, 1000);
}

TEST(ExportOptions, ProfileSettings) {
  ku::Options::OpenType tt = ot::optionsForProfile(false, ku::Font::kSourceTrueType);
  EXPECT_FALSE(tt.cff);
  EXPECT_TRUE(tt.quiet && tt.ttHinting && tt.keepTtPrograms);
  EXPECT_FALSE(tt.ttFromFont || tt.ttAutohint);
  EXPECT_TRUE(tt.ttAutohintOptions.threeStems && tt.ttAutohintOptions.middleDeltas);
  EXPECT_FALSE(tt.ttAutohintOptions.anchorRightStem);
  EXPECT_FALSE(tt.deviceTables);
  for (int kind : {ku::Font::kSourceSfntResource, ku::Font::kSourceEot}) {
    ku::Options::OpenType o = ot::optionsForProfile(false, kind);
    EXPECT_FALSE(o.ttFromFont || o.ttAutohint) << kind;
  }
  ku::Options::OpenType otf = ot::optionsForProfile(true, ku::Font::kSourceType1, true);
  EXPECT_TRUE(otf.cff && otf.ttFromFont && otf.ttAutohint && otf.deviceTables);
  EXPECT_EQ(ot::applicationToolId(), "KS4-4.0.1.5099");
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
