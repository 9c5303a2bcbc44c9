// EOT with real fonts: Debian's glyphicons EOT (MicroType Express, header
// 0x00020002) and an EOT made by mkeot read like the fonts libeot and the
// .ttf give; DejaVu Sans written as .eot decodes, with libeot and with our
// reader, to the font the kit's .ttf holds; refused and stopped EOTs leave
// no file; mutated EOTs never crash the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/package.h"
#include "model/shape.h"
#include "model/style.h"
#include "opentype/export/exportoptions.h"
#include "opentype/import/parser.h"
#include "opentype/sfnt_fixture.h"
#include "sanitizers.h"
#include "testsupport.h"
#include "web/eotexception.h"
#include "web/eotfixture.h"
#include "web/eotheader.h"
#include "web/eotmtxwriter.h"
#include "web/eotparser.h"
#include "web/eotsfnt.h"
#include "web/eotwriter.h"
#include "web/mtxcontainer.h"
#include "web/weblimits.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using Bytes = std::vector<uint8_t>;
using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const std::string kDev = KESTREL_DEV_PATH;
const std::string kHarness = EOT_HARNESS_PATH;
const std::string kCompare = SFNT_COMPARE_PATH;
const std::string kMendLibeot =
    (std::filesystem::path(__FILE__).parent_path() / "libeot_composites.py").string();

std::string quote(const std::string& s) { return "'" + s + "'"; }

// libeot's decode of `eot` into `out`. libeot 0.01 (Debian's) rebuilds a
// composite glyph's program from the streams but leaves out its length;
// libeot_composites.py puts the length back (a libeot that writes it gives
// its font unchanged), so that the decode can be sanitised and compared
// glyph by glyph, composite programs included.
std::pair<int, std::string> libeotDecode(const std::string& eot, const TempFile& out) {
  TempFile raw("libeot-raw.ttf");
  auto result = run(quote(kHarness) + " " + quote(eot) + " " + quote(raw.path()) + " 2>&1");
  if (result.first != 0) return result;
  return run("/usr/bin/python3 " + quote(kMendLibeot) + " " + quote(raw.path()) + " " + quote(out.path()) + " 2>&1");
}

struct Loaded {
  ku::Ref<ku::Font> font = ku::Ref<ku::Font>::adopt(new ku::Font);
  ku::Ref<ku::Style> style = ku::Ref<ku::Style>::adopt(new ku::Style);
  ku::Package package{style.get(), font.get()};
};

bool importSfnt(const std::string& path, Loaded& out) {
  std::ifstream in(path, std::ios::binary);
  ot::Parser parser(out.package, &in, 0, 0);
  return parser.parse(ku::Options::OTImport());
}

bool importEot(const std::string& path, Loaded& out) {
  std::ifstream in(path, std::ios::binary);
  return eot::Parser().parse(in, out.package, ku::Options::OTImport());
}

TEST(EotFonts, GlyphiconsReadsAsLibeotDecodesIt) {
  TempFile libeot("libeot.ttf");
  auto [status, text] = run(quote(kHarness) + " " + quote(eotfixture::kGlyphicons) + " " + quote(libeot.path()) +
                            " 2>&1");
  ASSERT_EQ(status, 0) << text;

  Loaded ours, theirs;
  // Reading writes nothing to standard output (no container summary).
  testing::internal::CaptureStdout();
  const bool read = importEot(eotfixture::kGlyphicons, ours);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(read);
  ASSERT_TRUE(importSfnt(libeot.path(), theirs));
  EXPECT_EQ(ours.font->sourceKind, ku::Font::kSourceEot);
  ASSERT_EQ(ours.font->glyphs.size(), 279u);
  ASSERT_EQ(theirs.font->glyphs.size(), 279u);
  int boxesBeyondOnCurve = 0;
  auto other = theirs.font->glyphs.begin();
  std::size_t i = 0;
  for (auto it = ours.font->glyphs.begin(); it != ours.font->glyphs.end(); ++it, ++other, ++i) {
    const ku::Glyph& a = **it;
    const ku::Glyph& b = **other;
    const ku::TrueTypeData* da = a.findTrueTypeData();
    const ku::TrueTypeData* db = b.findTrueTypeData();
    ASSERT_TRUE(da && db) << i;
    EXPECT_EQ(a.name, b.name) << i;
    // Points and on-curve flags (the other flag bits follow the glyf
    // record's coding, which differs).
    auto outline = [](const ku::TrueTypeData& d) {
      std::vector<std::tuple<int, int, bool>> points;
      for (const auto& p : d.points) points.emplace_back(p.x, p.y, p.onCurve());
      return points;
    };
    EXPECT_EQ(outline(*da), outline(*db)) << "glyph " << i;
    EXPECT_EQ(da->endPtsOfContours, db->endPtsOfContours) << "glyph " << i;
    EXPECT_EQ(da->instructions, db->instructions) << "glyph " << i;
    EXPECT_EQ(std::make_tuple(da->xMin, da->yMin, da->xMax, da->yMax),
              std::make_tuple(db->xMin, db->yMin, db->xMax, db->yMax))
        << "glyph " << i;
    // The boxes span all points, also off-curve points beyond the
    // on-curve ones.
    int16_t onTop = INT16_MIN;
    for (const auto& p : da->points)
      if (p.onCurve()) onTop = std::max(onTop, p.y);
    if (!da->points.empty() && onTop < da->yMax) ++boxesBeyondOnCurve;
  }
  EXPECT_GT(boxesBeyondOnCurve, 0);
  EXPECT_EQ(ours.font->rawTables["cvt "], theirs.font->rawTables["cvt "]);

  // The decoded sfnt itself, through fontTools, and ots-sanitize.
  TempFile decoded("decoded.ttf");
  std::tie(status, text) = run(quote(kDev) + " eot-sfnt " + quote(eotfixture::kGlyphicons) + " " +
                               quote(decoded.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run("/usr/bin/python3 " + quote(kCompare) + " " + quote(decoded.path()) + " " +
                               quote(libeot.path()) + " --boxes --tables=cvt,cmap,hmtx,OS/2,post,maxp,hhea,name 2>&1");
  EXPECT_EQ(status, 0) << text;
  std::tie(status, text) = run("ots-sanitize " + quote(decoded.path()) + " 2>&1");
  EXPECT_EQ(status, 0) << text;
}

TEST(EotFonts, MkeotEotImportsLikeTheTtf) {
  TempFile eotFile("dejavu.eot");
  auto [status, text] =
      run("mkeot " + quote(testsupport::fonts::kDejaVuSans) + " > " + quote(eotFile.path()) + " 2>/dev/null");
  ASSERT_EQ(status, 0);
  auto dump = [](const std::string& path) {
    std::string out = run(quote(kDev) + " dump-model " + quote(path) + " 2>&1").second;
    return out.substr(out.find('\n'));  // without the source line
  };
  const std::string fromEot = dump(eotFile.path());
  EXPECT_GT(fromEot.size(), 10000u);
  EXPECT_EQ(fromEot, dump(testsupport::fonts::kDejaVuSans));
}

// Every 10th glyph of DejaVu Sans with its programs and tables;
// KESTREL_LONG_TESTS=1: the whole font.
TEST(EotFonts, DejaVuSansEotDecodesToTheKitTtf) {
  std::string why;
  const std::string dejavu = testsupport::sampleFont(testsupport::fonts::kDejaVuSans, 10, {}, &why);
  ASSERT_FALSE(dejavu.empty()) << why;
  TempFile eotFile("DejaVuSans.eot");
  TempFile kit("kit.ttf");
  auto [status, text] = run(quote(kDev) + " convert --kit-ttf " + quote(kit.path()) + " " + quote(dejavu) + " " +
                            quote(eotFile.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  const std::string tables = "--tables=cmap,hmtx,OS/2,post,cvt,fpgm,prep,gasp,GSUB,GPOS,GDEF,kern,maxp,hhea";

  // libeot: every glyph, composite programs included, as the kit has it.
  TempFile libeot("libeot.ttf");
  std::tie(status, text) = libeotDecode(eotFile.path(), libeot);
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run("ots-sanitize " + quote(libeot.path()) + " 2>&1");
  EXPECT_EQ(status, 0) << text;

  // Ours the same way; one comparison reads the kit once for both.
  TempFile decoded("decoded.ttf");
  std::tie(status, text) =
      run(quote(kDev) + " eot-sfnt " + quote(eotFile.path()) + " " + quote(decoded.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run("/usr/bin/python3 " + quote(kCompare) + " " + quote(kit.path()) + " " +
                               quote(libeot.path()) + " " + quote(decoded.path()) + " --push-normalised " + tables +
                               " 2>&1");
  EXPECT_EQ(status, 0) << text;
  sfnt_fixture::expectFontLoads(decoded.path(), kit.path());

  // The full name inside the EOT follows the family and style.
  const Bytes file = eotfixture::readFile(eotFile.path());
  eot::EOT_Header header;
  ASSERT_TRUE(header.get(file));
  EXPECT_EQ(header.Version, eot::kVersion21);
  EXPECT_EQ(header.Flags, 0x10000004);
  EXPECT_EQ(header.EOTSize, int64_t(file.size()));
  EXPECT_EQ(header.RootStringSize, 0);
  EXPECT_EQ(header.EOTSize - header.FontDataSize, int64_t(header.length));
  Loaded back;
  ASSERT_TRUE(importEot(eotFile.path(), back));
  EXPECT_EQ(back.font->rawTables.count("hdmx"), 0u);
}

// Glyph data past 1 MiB goes through the encoder's bounded search; both
// readers must still get the kit's font back.
TEST(EotFonts, LongGlyphDataDecodesToTheKitTtf) {
  KESTREL_REQUIRE_FONT(testsupport::fonts::kNotoSerifTangut);
  TempFile eotFile("tangut.eot"), kit("tangut-kit.ttf"), libeot("tangut-libeot.ttf"), decoded("tangut.ttf");
  auto [status, text] = run(quote(kDev) + " convert --kit-ttf " + quote(kit.path()) + " " +
                            quote(testsupport::fonts::kNotoSerifTangut) + " " + quote(eotFile.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  const Bytes rest = [&] {
    eot::MtxContainer container;
    Bytes out;
    if (container.read(eotfixture::fontData(eotfixture::readFile(eotFile.path())).bytes)) container.expandRest(out);
    return out;
  }();
  ASSERT_GT(rest.size(), eot::kFullSearchBlock);

  const std::string tables = " --push-normalised --tables=cmap,hmtx,maxp,hhea,OS/2,post 2>&1";
  std::tie(status, text) = run(quote(kHarness) + " " + quote(eotFile.path()) + " " + quote(libeot.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) =
      run(quote(kDev) + " eot-sfnt " + quote(eotFile.path()) + " " + quote(decoded.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run("/usr/bin/python3 " + quote(kCompare) + " " + quote(kit.path()) + " " +
                               quote(libeot.path()) + " " + quote(decoded.path()) + tables);
  EXPECT_EQ(status, 0) << text;
}

// Glyph data just within the short loca format's reach (130820 of 131070
// bytes), of glyphs whose flags our records hold as repeat runs: decoders
// rebuild one flag byte per point, which takes the table past that reach,
// so the EOT names the long format while the kit's .ttf keeps the short
// one. libeot's decode is then whole: it equals the kit's font glyph by
// glyph, and ots-sanitize and FreeType take it.
TEST(EotFonts, GlyphDataNearTheShortLocaLimitDecodesWhole) {
  TempFile source("nearloca.ttf"), eotFile("nearloca.eot"), kit("nearloca-kit.ttf"), libeot("nearloca-libeot.ttf");
  const std::string make = R"PY(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

def comb():  # every step between its teeth has the flags of the one before
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    for k in range(1, 200):
        pen.lineTo((2 * k, 600 if k % 2 else 0))
    pen.lineTo((400, -100)); pen.lineTo((0, -100)); pen.closePath()
    return pen.glyph()

names = [".notdef"] + ["c%d" % k for k in range(210)]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x4E00 + k: "c%d" % k for k in range(210)})
fb.setupGlyf({n: comb() for n in names})
fb.setupHorizontalMetrics({n: (500, 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "NearLoca", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.save(sys.argv[1])
)PY";
  auto [status, text] = sfnt_fixture::runPython(make, quote(source.path()));
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run(quote(kDev) + " convert --kit-ttf " + quote(kit.path()) + " " + quote(source.path()) +
                               " " + quote(eotFile.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run(quote(kHarness) + " " + quote(eotFile.path()) + " " + quote(libeot.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  const std::string formats = R"PY(
import sys
from fontTools.ttLib import TTFont
for path in sys.argv[1:]:
    f = TTFont(path)
    print(f["head"].indexToLocFormat, f.reader.tables["glyf"].length)
)PY";
  std::tie(status, text) = sfnt_fixture::runPython(formats, quote(kit.path()) + " " + quote(libeot.path()));
  EXPECT_EQ(text, "0 130820\n1 173020\n");
  std::tie(status, text) = run("/usr/bin/python3 " + quote(kCompare) + " " + quote(kit.path()) + " " +
                               quote(libeot.path()) + " --tables=cmap,hmtx 2>&1");
  EXPECT_EQ(status, 0) << text;
  sfnt_fixture::expectFontLoads(libeot.path(), "", "\u4e00\u4e01\u4ed1");
}

// The rest font as the MicroType Express writer lays it out.
TEST(EotFonts, RestFontLayout) {
  for (const char* path : {testsupport::fonts::kKarlaTamilInclined, testsupport::fonts::kDejaVuSans}) {
    SCOPED_TRACE(path);
    const Bytes ttf = eotfixture::readFile(path);
    std::stringstream buffer(std::string(ttf.begin(), ttf.end()), std::ios::in | std::ios::out | std::ios::binary);
    ot::FontFile font(&buffer);
    font.read();
    std::size_t kept = 0, left = 0;
    for (const auto& t : font.tables) (t->tag == "hdmx" || t->tag == "VDMX" ? left : kept) += 1;
    eot::MtxWriter writer;
    Bytes packed;
    writer.write(font, packed);
    const Bytes& rest = writer.rest();
    eot::SfntDirectory directory;
    ASSERT_TRUE(eot::getSfntDirectory(rest, directory));
    EXPECT_EQ(directory.numTables, kept);
    EXPECT_FALSE(directory.find("hdmx"));
    EXPECT_FALSE(directory.find("VDMX"));
    const eot::SfntTableRecord* loca = directory.find("loca");
    ASSERT_TRUE(loca);
    EXPECT_EQ(std::make_tuple(loca->offset, loca->length, loca->checksum), std::make_tuple(0u, 0u, 0u));
    uint16_t selector = 0;
    while ((2u << selector) <= directory.numTables) ++selector;
    EXPECT_EQ(directory.entrySelector, selector);
    EXPECT_EQ(directory.searchRange, 16u << selector);
    EXPECT_EQ(directory.rangeShift, directory.numTables * 16 - directory.searchRange);
    for (std::size_t i = 1; i < directory.tables.size(); ++i)
      EXPECT_LT(directory.tables[i - 1].tag, directory.tables[i].tag);
    EXPECT_EQ(directory.find("head")->offset, 12u + 16u * directory.numTables) << "head's body comes first";
    EXPECT_LT(directory.find("OS/2")->offset, directory.find("cmap")->offset);
    EXPECT_EQ(ot::FontFile::calcChecksum(rest), 0xB1B0AFBAu);
    if (path != testsupport::fonts::kDejaVuSans) {
      EXPECT_EQ(left, 2u) << "the font should have hdmx and VDMX";
      continue;
    }
    // The full name stays the source's "DejaVu Sans", not one rebuilt from
    // family and style ("DejaVu Sans Regular"), and the header says the same.
    eot::Name_table names;
    ASSERT_TRUE(names.get(rest, directory));
    Bytes expected;
    for (char c : std::string("DejaVu Sans")) expected.push_back(uint8_t(c)), expected.push_back(0);
    EXPECT_EQ(names.getName(4), expected);
    eot::EOT_Header header;
    ASSERT_TRUE(header.readFont(ttf));
    EXPECT_EQ(header.FullName, expected);
  }
}

TEST(EotFonts, RefusedOrStoppedEotLeavesNoFile) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    Loaded font;
    ASSERT_TRUE(importSfnt(testsupport::fonts::kDejaVuSans, font));
    ku::Options::OpenType options = ot::optionsForProfile(false, ku::Font::kSourceTrueType);
    ot::prepareStyleForExport(*font.style);
    ot::ProgressCallback progress;
    if (attempt == 0)
      font.style->flags.embedding = 1;  // restricted licence
    else
      progress = [](int stage, int) { return stage == 2; };  // stop while coding glyphs
    TempFile eotFile("out.eot");
    TempFile kit("kit.ttf");
    eot::Options eotOptions;
    eotOptions.openType = options;
    testsupport::LogCapture log;
    EXPECT_FALSE(eot::writeEotFile(font.package, eotFile.path(), eotOptions, kit.path(), progress));
    EXPECT_FALSE(std::filesystem::exists(eotFile.path()));
    EXPECT_FALSE(std::filesystem::exists(eotFile.path() + ".tmp"));
    EXPECT_TRUE(std::filesystem::exists(kit.path())) << "the kit's .ttf is written first";
    // The kit's .ttf names the source tables it left out before the EOT
    // writer's own line, which ends the log.
    const std::string last = attempt == 0 ? "Error while creating EOT package: 1 EOT font does not allow embedding.\n"
                                          : "Error (OT exception): 34: cancelled\n";
    EXPECT_TRUE(log.text().ends_with(last)) << log.text();
    EXPECT_EQ(log.text().find("Error"), log.text().size() - last.size()) << log.text();
  }
}

TEST(EotFonts, BitmapOnlyFontIsRefusedWithALogLine) {
  // Glyphs drawn only as pictures leave the glyf table without outlines,
  // which EOT decoders refuse: nothing is written. Pictures without ink
  // draw nothing at all, which every road refuses in the same words.
  struct Case {
    const char* what;
    ku::Color pixel;
    bool trace;
    const char* line;
  };
  const Case cases[] = {
      {"pictures not traced", ku::Color(0, 0, 0, 1), false,
       "Error while creating EOT package: 1 The font has no outlines (its glyphs are bitmaps only), which EOT cannot "
       "carry."},
      {"pictures without ink", ku::Color(0, 0, 0, 0), true,
       "Error: no glyph of the font draws anything (it holds pictures, none with ink); the font is not written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded font;
    ASSERT_TRUE(importSfnt(testsupport::fonts::kDejaVuSans, font));
    for (ku::Glyph* g : font.font->glyphs) {
      if (!g) continue;
      g->removeData(ku::kTrueTypeGlyphData);
      g->removeData(ku::kKumoGlyphData);
      g->components.clear();
      ku::Shape picture;
      picture.picture.create(4, 4, 32);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) picture.picture.setPixel(x, y, c.pixel);
      g->kumoData()->addShape(picture);
    }
    ot::prepareStyleForExport(*font.style);
    TempFile eotFile("bitmaps.eot");
    eot::Options eotOptions;
    eotOptions.openType = ot::optionsForProfile(false, ku::Font::kSourceTrueType);
    eotOptions.openType.tracePictures = c.trace;
    testsupport::LogCapture log;
    EXPECT_FALSE(eot::writeEotFile(font.package, eotFile.path(), eotOptions, "", {}));
    EXPECT_FALSE(std::filesystem::exists(eotFile.path()));
    EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
  }
}

// .eot of fonts whose glyph boxes differ from their points (LiberationMono
// Bold, the glyphicons .ttf), with hinted composites (LiberationMono Bold)
// and whose last glyph is a composite (Karla Italic; a UFO's, followed by
// an empty glyph) decode, with our reader and with libeot, to fonts that
// ots-sanitize accepts, that agree glyph by glyph and that FreeType draws
// like the source.
struct DecodeCase {
  const char* name;
  const char* font;
};

class EotDecodes : public testing::TestWithParam<DecodeCase> {};

TEST_P(EotDecodes, LikeTheSourceInBothReaders) {
  const DecodeCase& c = GetParam();
  if (!std::filesystem::exists(c.font)) KESTREL_MISSING(c.font);
  TempFile eotFile("decode.eot");
  auto [status, text] = run(kDev + " convert " + quote(c.font) + " " + quote(eotFile.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  // FreeType reads no UFO: its .ttf stands for it.
  TempFile kit("kit.ttf");
  std::string reference = c.font;
  if (reference.size() > 4 && reference.compare(reference.size() - 4, 4, ".ufo") == 0) {
    std::tie(status, text) = run(kDev + " convert " + quote(c.font) + " " + quote(kit.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    reference = kit.path();
  }
  TempFile ours("ours.ttf"), theirs("libeot.ttf");
  std::tie(status, text) = run(kDev + " eot-sfnt " + quote(eotFile.path()) + " " + quote(ours.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = libeotDecode(eotFile.path(), theirs);
  ASSERT_EQ(status, 0) << text;
  for (const TempFile* decoded : {&ours, &theirs}) {
    SCOPED_TRACE(decoded == &ours ? "our reader" : "libeot");
    std::tie(status, text) = run("ots-sanitize " + quote(decoded->path()) + " 2>&1");
    EXPECT_EQ(status, 0) << text;
    std::tie(status, text) = run(kDev + " ft-compare " + quote(reference) + " " + quote(decoded->path()) + " 2>&1");
    EXPECT_EQ(status, 0) << text;
  }
  std::tie(status, text) = run("/usr/bin/python3 " + quote(kCompare) + " " + quote(ours.path()) + " " +
                               quote(theirs.path()) + " --push-normalised --boxes 2>&1");
  EXPECT_EQ(status, 0) << text;
}

const DecodeCase kDecodeCases[] = {
    {"LiberationMonoBold", testsupport::fonts::kLiberationMonoBold},
    {"KarlaItalic", testsupport::fonts::kKarlaVariableItalic},
    {"Glyphicons", testsupport::fonts::kGlyphicons},
    // Its last glyph with data is a composite, followed by an empty one.
    {"DefconComponentsUfo", "/usr/lib/python3/dist-packages/defcon/test/testdata/TestFindGlyphsWithOutlines.ufo"},
};

INSTANTIATE_TEST_SUITE_P(Fonts, EotDecodes, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// unifont's glyph data (44 MB in compact form) passes MicroType Express's
// 24-bit block lengths: the EOT is written with the font uncompressed (and
// obfuscated), says so, and both readers give back the kit's .ttf.
TEST(EotFonts, FontPastTheMtxBlockLimitIsStoredUncompressed) {
#if KESTREL_ASAN
  GTEST_SKIP() << "a 57 000-glyph font: run in the release build";
#endif
  KESTREL_REQUIRE_FONT(testsupport::fonts::kUnifont);
  TempFile eotFile("unifont.eot"), kit("unifont-kit.ttf");
  auto [status, text] = run(quote(kDev) + " convert --kit-ttf " + quote(kit.path()) + " " +
                            quote(testsupport::fonts::kUnifont) + " " + quote(eotFile.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("written without MicroType Express compression"), std::string::npos) << text;
  const Bytes file = eotfixture::readFile(eotFile.path());
  eot::EOT_Header header;
  ASSERT_TRUE(header.get(file));
  EXPECT_EQ(header.Flags, 0x10000000);
  EXPECT_EQ(header.EOTSize, int64_t(file.size()));
  const Bytes expected = eotfixture::readFile(kit.path());
  ASSERT_GT(expected.size(), 16u << 20);
  TempFile ours("unifont-ours.ttf"), theirs("unifont-libeot.ttf");
  std::tie(status, text) = run(quote(kDev) + " eot-sfnt " + quote(eotFile.path()) + " " + quote(ours.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  std::tie(status, text) = run(quote(kHarness) + " " + quote(eotFile.path()) + " " + quote(theirs.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  EXPECT_TRUE(eotfixture::readFile(ours.path()) == expected);
  EXPECT_TRUE(eotfixture::readFile(theirs.path()) == expected);
}

TEST(EotFonts, CffFontDataImportsThroughTheSamePath) {
  std::ifstream otf(testsupport::fonts::kNimbusSans, std::ios::binary);
  std::stringstream eotFile;
  eot::Writer writer({}, {}, nullptr, &eotFile, &otf);
  eot::Options options;
  options.compress = false;
  ASSERT_TRUE(writer.write(options, {}));
  Loaded font;
  eot::Parser parser;
  ASSERT_TRUE(parser.parse(eotFile, font.package, ku::Options::OTImport()));
  EXPECT_TRUE(parser.isCff());
  EXPECT_GT(font.font->glyphs.size(), 800u);
  EXPECT_EQ(font.style->sourceKind, ku::Font::kSourceEot);
}

// Damage at every layer: the EOT header and container bytes, the expanded
// rest font, and the data and code blocks of the glyph programs.
// 2 000 mutations in four shards of their own seed, so that the shards run
// side by side; KESTREL_EOT_MUTATION_ROUNDS=N multiplies them for longer
// runs (the first ones the same; 5 gives the 10 000 the suite once ran).
class MutatedEots : public testing::TestWithParam<int> {};

TEST_P(MutatedEots, NeverCrash) {
  const char* knob = std::getenv("KESTREL_EOT_MUTATION_ROUNDS");
  const int rounds = 500 * std::max(1, knob ? std::atoi(knob) : 1);
  const Bytes file = eotfixture::readFile(eotfixture::kGlyphicons);
  const eotfixture::FontData fontData = eotfixture::fontData(file);
  eot::MtxContainer container;
  ASSERT_TRUE(container.read(fontData.bytes));
  Bytes rest, data, code;
  container.expandRest(rest);
  container.expandData(data);
  container.expandCode(code);
  std::mt19937 random(27 + static_cast<unsigned>(GetParam()));
  testsupport::LogCapture log;
  std::ostringstream silent;
  std::streambuf* out = std::cout.rdbuf(silent.rdbuf());  // the container summaries
  auto mutate = [&](Bytes bytes, std::size_t from) {
    const int edits = 1 + int(random() % 4);
    for (int k = 0; k < edits && bytes.size() > from; ++k) {
      const std::size_t at = from + random() % (bytes.size() - from);
      switch (random() % 3) {
        case 0: bytes[at] = uint8_t(random()); break;
        case 1: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
        default: bytes.resize(at); break;
      }
    }
    return bytes;
  };
  int imported = 0;
  for (int round = 0; round < rounds; ++round) {
    Bytes sfnt;
    bool ok = false;
    try {
      if (round % 4 == 0) {
        // The header and the compressed data; a changed compressed block
        // mostly fails in LZCOMP, so few of these are imported.
        ok = eot::Parser().fontData(mutate(file, 0), sfnt);
      } else {
        const int which = round % 4;
        ok = eot::Parser().expandTables(which == 1 ? mutate(rest, 12) : rest, which == 2 ? mutate(data, 0) : data,
                                        which == 3 ? mutate(code, 0) : code, sfnt);
      }
    } catch (const eot::Exception&) {
    } catch (const ot::Exception&) {
    }
    if (ok && round % 16 == 1) {
      Loaded font;
      std::stringstream stream(std::string(sfnt.begin(), sfnt.end()));
      ot::Parser parser(font.package, &stream, 0, 0);
      if (parser.parse(ku::Options::OTImport())) ++imported;
    }
  }
  std::cout.rdbuf(out);
  EXPECT_GT(imported, 0);
}

INSTANTIATE_TEST_SUITE_P(EotFonts, MutatedEots, testing::Range(0, 4));

}  // namespace

}}  // namespace KESTREL_UNITY_ID
