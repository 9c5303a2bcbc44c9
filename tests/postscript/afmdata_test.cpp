/*
 * Checks the AFM, INF and PFM output made from a t1::AFMData against exact texts and byte offsets.
 * A test fills the data field by field, or builds it from a ku::Package of a Style and a Font,
 * which also brings in renaming, scaling to 1000 units and the holding of values inside 32 bits.
 * Text output goes through crToLf before it is compared, and PFM bytes are read with the small
 * number readers below.
 */
#include "postscript/type1/afmdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <sstream>

#include "layout/fontfeatures.h"
#include "model/contour.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/node.h"
#include "model/numbers.h"
#include "model/style.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

// Every carriage return turns into one line feed, so a CR LF pair would come out as two and show
// up as an empty line.
std::string crToLf(std::string s) {
  std::replace(s.begin(), s.end(), '\r', '\n');
  return s;
}

t1::MetricsRecord record(const std::string& name, int code, double width, ku::Rect box = ku::Rect()) {
  t1::MetricsRecord r;
  r.name = name;
  r.code = code;
  r.width = width;
  r.box = box;
  return r;
}

std::string afmText(const t1::AFMData& data) {
  std::ostringstream out;
  t1::writeAfm(data, out);
  return crToLf(out.str());
}

std::string infText(const t1::AFMData& data) {
  std::ostringstream out;
  t1::writeInf(data, out);
  return crToLf(out.str());
}

// Low byte first: 0x81 0x00 reads as 129. The casts to uint8_t matter where char is signed, as a
// byte of 0x80 or more would otherwise spread its sign over the high bits. at() throws past the
// end, so a file that is too short fails the test instead of reading stray memory.
uint32_t word(const std::string& b, size_t at) { return uint8_t(b.at(at)) | uint32_t(uint8_t(b.at(at + 1))) << 8; }
// Kerning values are signed: the bytes BA FF give 0xFFBA = 65466, and the cast brings that to -70.
int16_t sword(const std::string& b, size_t at) { return static_cast<int16_t>(word(b, at)); }
uint32_t dword(const std::string& b, size_t at) { return word(b, at) | word(b, at + 2) << 16; }

}  // namespace

// The numbers show the rounding rules. Boxes grow outward to whole units (-10.5 to -11, 700.2 to
// 701, 10.2 to 10), while widths and kerning go to the nearest integer with halves away from zero
// (480.5 to 481, 600.4 to 600, -80.5 to -81).
TEST(AfmWriter, Golden) {
  t1::AFMData data;
  data.fontName = "Test-Italic";
  data.fullName = "Test Italic";
  data.familyName = "Test";
  data.weight = "Regular";
  data.version = "1.000";
  data.notice = "Test is a trademark.";
  data.uniqueId = 4001234;
  data.italicAngle = -11.3;
  data.fontBBox = ku::Rect(-10.5, -200, 700.2, 900);
  // The records are not in output order: glyphs with a code come first, by code, then those with
  // -1, by name, so alpha precedes zeta. The .notdef record is left out, which makes the count 4
  // for five records.
  data.glyphs = {record("space", 32, 250), record(".notdef", -1, 500), record("zeta", -1, 480.5, ku::Rect(1, 2, 3, 4)),
                 record("A", 65, 600.4, ku::Rect(10.2, 0, 590.1, 700)), record("alpha", -1, 500)};
  data.kerning = {{"V", "A", -80.5}, {"A", "V", -70}, {"A", "T", -60}};
  EXPECT_EQ(afmText(data),
            "StartFontMetrics 2.0\n"
            "Comment Copyright Test is a trademark.\n"
            "Comment UniqueID 4001234\n"
            "FullName Test Italic\n"
            "FontName Test-Italic\n"
            "FamilyName Test\n"
            "Weight Regular\n"
            "Notice Test is a trademark.\n"
            "Version 1.000\n"
            "ItalicAngle -11.3\n"
            "FontBBox -11 -200 701 900\n"
            "Ascender 700\n"
            "Descender -200\n"
            "XHeight 500\n"
            "CapHeight 700\n"
            "UnderlinePosition -100\n"
            "UnderlineThickness 50\n"
            "EncodingScheme AdobeStandardEncoding\n"
            "StartCharMetrics 4\n"
            "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;\n"
            "C 65 ; WX 600 ; N A ; B 10 0 591 700 ;\n"
            "C -1 ; WX 500 ; N alpha ; B 0 0 0 0 ;\n"
            "C -1 ; WX 481 ; N zeta ; B 1 2 3 4 ;\n"
            "EndCharMetrics\n"
            "StartKernData\n"
            "StartKernPairs 3\n"
            "\n"
            "KPX A T -60\n"
            "KPX A V -70\n"
            "\n"
            "KPX V A -81\n"
            "EndKernPairs\n"
            "EndKernData\n"
            "EndFontMetrics\n");
}

// The pairs ranked by their names come in the order a stable sort by the
// names themselves gives: seeded sets with repeated pairs, names that begin
// others, and bytes past ASCII, which sort after it.
TEST(AfmWriter, KerningOrderIsAStableSortByNames) {
  const std::vector<std::string> names = {"A", "AB", "B", "a", "a.sc", "A.alt", "", "\xC3\x81", "z", "uni0041"};
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::list<ku::Pair> pairs;
    const int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i)
      pairs.push_back(ku::Pair{names[random() % names.size()], names[random() % names.size()], double(i)});
    // Addresses are collected, not copies, so two equal pairs in swapped order make the comparison
    // fail; by names alone they would look the same. The pointers stay good because the list is
    // not changed after this.
    std::vector<const ku::Pair*> expected;
    for (const ku::Pair& p : pairs) expected.push_back(&p);
    std::stable_sort(expected.begin(), expected.end(), [](const ku::Pair* a, const ku::Pair* b) {
      // std::string compares its bytes as unsigned values, so a name beginning with 0xC3 sorts
      // after z. The empty name comes first, and A.alt comes before AB, as the full stop is 0x2E
      // and B is 0x42.
      return a->left != b->left ? a->left < b->left : a->right < b->right;
    });
    EXPECT_EQ(t1::inKerningOrder(pairs), expected);
  }
}

TEST(AfmWriter, FromPackage) {
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->metrics.init(2000);
  // An em of 2000 halves the lengths on their way to 1000 units: width 1200 becomes 600, kerning
  // -100 becomes -50. The underline position -200 becomes -100 and ends at -125, lower by half the
  // scaled thickness of 50.
  style->metrics.unitsPerEm = 2000;
  style->metrics.underlinePosition = -200;
  style->metrics.underlineThickness = 100;
  style->metrics.italicAngle = -12;
  style->names.postScriptName = "T-It";
  auto add = [&](const std::string& name, double width, std::vector<uint32_t> codes = {}) {
    auto* g = new ku::Glyph;
    g->name = name;
    g->advance.x = width;
    g->unicodes = std::move(codes);
    ku::Contour c;
    c.nodes = {ku::Node(ku::Node::Move, 100, 0), ku::Node(ku::Node::Line, 900, 0), ku::Node(ku::Node::Line, 900, 1400)};
    g->kumoData()->addContour(c);
    font->glyphs.push_back(g);
  };
  add(".notdef", 1000);
  add("afmPkg.A", 1200);
  add("A", 1200);
  add("bullet", 700);
  add("afmPkg.\xC3\xA9", 1000, {0xE9});
  // The pairs use the names from the font, and the renaming has to reach them as it reaches the
  // glyphs; otherwise a KPX line would name a glyph that the character metrics do not have.
  ku::setPairs(font->features, {{"A", "afmPkg.\xC3\xA9", -100}, {"afmPkg.A", "A", 40}});
  ku::Package package(style.get(), font.get());
  testsupport::LogCapture quiet;
  t1::AFMData data(&package);
  EXPECT_EQ(data.underlinePosition, -125);
  EXPECT_EQ(data.underlineThickness, 50);
  EXPECT_EQ(data.fontName, "T-It");
  std::string afm = afmText(data);
  // Codes of the Standard encoding, which the file declares; the renamed
  // glyph keeps the same name here as in the font program.
  EXPECT_NE(afm.find("C 65 ; WX 600 ; N A ; B 50 0 450 700 ;\n"), std::string::npos) << afm;
  EXPECT_NE(afm.find("C 183 ; WX 350 ; N bullet ;"), std::string::npos) << afm;
  EXPECT_NE(afm.find("C -1 ; WX 500 ; N uni00E9 ;"), std::string::npos) << afm;
  EXPECT_NE(afm.find("StartKernPairs 2\n\nKPX A uni00E9 -50\n\nKPX afmPkg.A A 20\n"), std::string::npos) << afm;
}

// Each name stays on its own line without the characters a name never shows
// (a line feed would start a line of its own), and the font name keeps the
// one PostScript limit of 63 characters, as the font program's does.
TEST(AfmWriter, NamesStayOnTheirLinesAndTheFontNameInItsLimit) {
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->metrics.init(1000);
  style->names.postScriptName = std::string(87, 'N');
  style->names.family = "Fam\nStartCharMetrics 9";
  // The literal is split after \xAE because a hex escape takes in every hex digit that follows,
  // and the F of Full is one. In the output the tab becomes a space, and the multi-byte characters
  // at both ends leave nothing behind.
  style->names.fullName = "\xE2\x80\xAE" "Full\tName\xE2\x80\xA8";
  style->names.weight = "\x01";
  style->names.byKeyword["trademark"] = "(c)\r\nNotice";
  auto* g = new ku::Glyph;
  g->name = ".notdef";
  g->advance.x = 500;
  font->glyphs.push_back(g);
  ku::Package package(style.get(), font.get());
  testsupport::LogCapture quiet;
  t1::AFMData data(&package);
  EXPECT_EQ(data.fontName, std::string(63, 'N'));
  const std::string afm = afmText(data);
  EXPECT_NE(afm.find("\nFontName " + std::string(63, 'N') + "\n"), std::string::npos) << afm;
  EXPECT_NE(afm.find("\nFamilyName Fam StartCharMetrics 9\n"), std::string::npos) << afm;
  EXPECT_NE(afm.find("\nFullName Full Name\n"), std::string::npos) << afm;
  EXPECT_NE(afm.find("\nNotice (c)  Notice\n"), std::string::npos) << afm;
  EXPECT_EQ(afm.find("\nWeight"), std::string::npos) << afm;  // nothing left to write
  EXPECT_EQ(afm.find("\nStartCharMetrics 9"), std::string::npos) << afm;
}

// A font built in memory with an em of 0 and a component scaled past any
// integer: the metrics are taken in 1000 units, the boxes held inside 32
// bits, each count named in one line, and every file has numbers only.
TEST(AfmWriter, ValuesPastEveryIntegerAreHeldAndNamed) {
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->metrics.init(1000);
  style->metrics.unitsPerEm = 0;
  style->names.postScriptName = "Huge";
  auto* a = new ku::Glyph;
  a->name = "A";
  a->advance.x = 500;
  ku::Contour c;
  c.nodes = {ku::Node(ku::Node::Move, 100, 0), ku::Node(ku::Node::Line, 400, 0), ku::Node(ku::Node::Line, 400, 700)};
  a->kumoData()->addContour(c);
  auto* big = new ku::Glyph;
  big->name = "B";
  big->advance.x = 1e300;
  // A's box of 100 to 400 by 0 to 700 scales to x edges of 1e302 and 4e302 and a y range from
  // -7e302 to 0. Both x edges stop at 2147483647 and the bottom at -2147483648; the top stays 0
  // and is not counted.
  big->components.push_back(ku::Component("A", ku::Matrix::scaling(1e300, -1e300)));
  font->glyphs = {a, big};
  ku::setPairs(font->features, {{"A", "B", 1e300}});
  ku::Package package(style.get(), font.get());
  // Set up before the constructor and alive through the writing, so it holds the lines logged by
  // either.
  testsupport::LogCapture log;
  t1::AFMData data(&package);
  EXPECT_EQ(data.ascender, ku::roundToInt32(style->metrics.ascender));
  const std::string afm = afmText(data);
  EXPECT_NE(afm.find("C 66 ; WX 2147483647 ; N B ; B 2147483647 -2147483648 2147483647 0 ;"), std::string::npos) << afm;
  EXPECT_NE(afm.find("KPX A B 2147483647"), std::string::npos) << afm;
  // Three edges of B's box, its width and the pair's value.
  EXPECT_NE(log.text().find("AFM output: 5 value(s) outside 32 bits were held at the nearest end"), std::string::npos)
      << log.text();
  EXPECT_EQ(pfmBytes(data).empty(), false);
  EXPECT_EQ(infText(data).find("nan"), std::string::npos);
}

// Metrics past 32 bits (an SVG font's descent="-1e10", a UFO descender):
// held at the ends of 32 bits where they enter, and the PFM's differences
// and negations of them, and the line gap a metrics file derives, are
// taken without overflow.
TEST(PfmWriter, MetricsAtTheEndsOf32Bits) {
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  style->metrics.init(1000);
  style->metrics.descender = -1e10;
  style->metrics.ascender = 1e10;
  style->metrics.safeTop = 1e10;
  style->metrics.xHeight = -1e10;
  style->metrics.underlinePosition = -1e10;
  style->metrics.underlineThickness = 1e10;
  style->names.postScriptName = "Deep";
  ku::Package package(style.get(), font.get());
  testsupport::LogCapture log;
  t1::AFMData data(&package);
  EXPECT_EQ(data.descender, INT32_MIN);
  EXPECT_EQ(data.ascender, INT32_MAX);
  EXPECT_NE(log.text().find("Metrics output: 6 font metric value(s) outside 32 bits were held at the nearest end"),
            std::string::npos)
      << log.text();
  const std::string pfm = t1::pfmBytes(data);
  ASSERT_EQ(dword(pfm, 2), pfm.size());
  EXPECT_NE(afmText(data).find("Descender -2147483648\n"), std::string::npos);

  // Read back from a metrics file, the ascender above the descender makes a
  // line gap of 1200 less their distance, none when that is negative.
  ku::Style target;
  target.metrics.init(1000);
  data.lineGap = 0;
  data.applyMetrics(&target);
  // 2147483647 - (-2147483648) is 4294967295, far more than 1200, so the derived gap would be
  // negative and becomes 0.
  EXPECT_EQ(target.metrics.lineGap, 0);
  EXPECT_EQ(target.metrics.descender, double(INT32_MIN));
}

TEST(PfmWriter, LayoutAndEdgeCases) {
  t1::AFMData data;
  data.copyright = std::string(70, 'c');
  data.menuName = "Menu";
  data.fontName = "Font-Name";
  data.italicAngle = -12;
  data.italic = true;
  data.weightClass = 0;
  data.bold = true;
  data.glyphs = {record("A", 65, 600), record("T", 84, 610), record("V", 86, 620), record("exclam", 33, 300),
                 record("asciitilde", 126, 500), record(".notdef", -1, 900), record("alpha", -1, 700)};
  // The pair with nothere disappears, as that name has no glyph and so no code; two pairs are
  // left. The value -60.5 is stored as -61.
  data.kerning = {{"A", "V", -70}, {"T", "A", -60.5}, {"A", "nothere", 5}};
  std::string pfm = t1::pfmBytes(data);
  // Lengths of the menu name and the font name without their ending zero bytes. The strings start
  // at 199 and take 11, m + 1 and n + 1 bytes, so the widths start at 212 + 4 + 9 = 225. The 95
  // widths for codes 32 to 126 take 190 bytes, the kerning count is at 415, and two pairs of 4
  // bytes end the file at 425.
  const size_t m = 4, n = 9;
  ASSERT_EQ(dword(pfm, 2), pfm.size());
  EXPECT_EQ(word(pfm, 0), 0x100u);
  // 60 copyright bytes, no terminator.
  EXPECT_EQ(pfm.substr(6, 60), std::string(60, 'c'));
  EXPECT_EQ(word(pfm, 66), 0x81u);
  EXPECT_EQ(uint8_t(pfm[80]), 1);       // italic
  EXPECT_EQ(word(pfm, 83), 700u);       // weight from the bold flag
  EXPECT_EQ(word(pfm, 93), 900u);       // largest width, .notdef included
  EXPECT_EQ(uint8_t(pfm[95]), 32);      // first code
  EXPECT_EQ(uint8_t(pfm[96]), 126);     // last code
  EXPECT_EQ(uint8_t(pfm[97]), 32);      // no space or bullet: 32
  EXPECT_EQ(dword(pfm, 119), 147u);
  EXPECT_EQ(dword(pfm, 123), 212 + m + n);
  EXPECT_EQ(dword(pfm, 131), 212 + m + n + 2 * 95);
  EXPECT_EQ(dword(pfm, 139), 211 + m);
  // The slant is in tenths of a degree with the sign turned: -12 degrees gives 120.
  EXPECT_EQ(sword(pfm, 169), 120);  // etmSlant
  EXPECT_EQ(word(pfm, 195), 2u);    // pairs
  EXPECT_EQ(pfm.substr(199, 11), std::string("PostScript\0", 11));
  EXPECT_EQ(pfm.substr(210, m + 1), std::string("Menu\0", 5));
  EXPECT_EQ(pfm.substr(211 + m, n + 1), std::string("Font-Name\0", 10));
  const size_t widths = 212 + m + n;
  EXPECT_EQ(word(pfm, widths), 0u);  // code 32: no glyph
  EXPECT_EQ(word(pfm, widths + 2 * (65 - 32)), 600u);
  EXPECT_EQ(word(pfm, widths + 2 * (126 - 32)), 500u);
  // Kerning by right code * 256 + left code: (T,A) before (A,V).
  const size_t kern = widths + 2 * 95;
  ASSERT_EQ(pfm.size(), kern + 2 + 8);
  EXPECT_EQ(word(pfm, kern), 2u);
  // T A has the key 65 * 256 + 84 = 16724 and A V has 86 * 256 + 65 = 22081, so this order differs
  // from the AFM's order by names.
  EXPECT_EQ(std::vector<int>({uint8_t(pfm[kern + 2]), uint8_t(pfm[kern + 3]), sword(pfm, kern + 4)}),
            std::vector<int>({84, 65, -61}));
  EXPECT_EQ(std::vector<int>({uint8_t(pfm[kern + 6]), uint8_t(pfm[kern + 7]), sword(pfm, kern + 8)}),
            std::vector<int>({65, 86, -70}));
}

TEST(PfmWriter, DefaultCharacterAndAverage) {
  t1::AFMData data;
  data.glyphs = {record("space", 32, 250), record("bullet", 149, 350), record("A", 65, 650)};
  std::string pfm = t1::pfmBytes(data);
  EXPECT_EQ(uint8_t(pfm[97]), 32);
  // (350 + 650) / 2 = 500; with the space counted in, the mean would be about 417.
  EXPECT_EQ(word(pfm, 91), 500u);  // codes above 32 only
  // Without a space the bullet's code, 149 here, becomes the default character; with neither of
  // them it falls back to 32, as the layout test shows.
  data.glyphs = {record("bullet", 149, 350), record("A", 65, 650)};
  EXPECT_EQ(uint8_t(t1::pfmBytes(data)[97]), 149);
}

TEST(InfWriter, Golden) {
  t1::AFMData data;
  data.fontName = "T-BoldItalic";
  data.fullName = "T Bold Italic";
  data.familyName = "T";
  data.version = "2.5";
  data.menuName = "T";
  data.italicAngle = -11.3;
  data.bold = data.italic = true;
  EXPECT_EQ(infText(data),
            "FontName (T-BoldItalic)\n"
            "FullName (T Bold Italic)\n"
            "FamilyName (T)\n"
            "Version (2.5)\n"
            "CharacterSet (isoadobe)\n"
            "Encoding (StandardEncoding)\n"
            "Pi false\n"
            "ItalicAngle -11.3\n"
            "CapHeight 700\n"
            "UnderlinePosition -100\n"
            "UnderlineThickness 50\n"
            "Serif false\n"
            "MSMenuName (T)\n"
            "VPMenuName (T)\n"
            "WORDMenuName (T)\n"
            "VPStyle (T)\n"
            "WindowsCharSet 0\n"
            "WindowsFirstChar 32\n"
            "WindowsLastChar 255\n");
}

TEST(InfWriter, CharacterSets) {
  struct Case {
    int kind, charSet;
    bool italic;
    std::string lines;
  };
  // With kind 2 the Windows character set chooses the lines: 238 and 204 have files of their own,
  // while 0 and 2 are custom and differ in Pi alone. Italic changes just the .cs file of 204. Kind
  // 1 keeps the standard lines even for 204.
  const std::vector<Case> cases = {
      {2, 238, false, "CharacterSet (ce.cs)\nEncoding (ce.enc)\nPi true\n"},
      {2, 204, true, "CharacterSet (cyrillicit.cs)\nEncoding (cyrillic.enc)\nPi true\n"},
      {2, 204, false, "CharacterSet (cyrillicreg.cs)\nEncoding (cyrillic.enc)\nPi true\n"},
      {2, 0, false, "CharacterSet (custom)\nEncoding (SpecificEncoding)\nPi false\n"},
      {2, 2, false, "CharacterSet (custom)\nEncoding (SpecificEncoding)\nPi true\n"},
      {1, 204, false, "CharacterSet (isoadobe)\nEncoding (StandardEncoding)\nPi false\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    t1::AFMData data;
    data.encodingKind = c.kind;
    data.windowsCharSet = c.charSet;
    data.italic = c.italic;
    EXPECT_NE(infText(data).find(c.lines), std::string::npos);
  }
}

}}  // namespace KESTREL_UNITY_ID
