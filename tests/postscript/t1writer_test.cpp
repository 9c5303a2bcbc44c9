#include "postscript/type1/t1writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>
#include <map>
#include <random>
#include <sstream>
#include <streambuf>
#include <utility>
#include <vector>

#include "model/contour.h"
#include "model/encoding.h"
#include "model/font.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "model/nametable.h"
#include "model/node.h"
#include "model/style.h"
#include "model/workers.h"
#include "postscript/psencoder.h"
#include "postscript/type1/t1crypt.h"
#include "postscript/type1/glyphnames.h"
#include "postscript/type1/t1files.h"
#include "postscript/type1/t1text.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using ku::Node;

// 2026-12-13 12:00:00 UTC, a Sunday.
constexpr std::time_t kCreated = 1797163200;

std::string crToLf(std::string s) {
  std::replace(s.begin(), s.end(), '\r', '\n');
  return s;
}

// A closed rectangle contour.
ku::Contour rectangle(double x0, double y0, double x1, double y1) {
  ku::Contour c;
  c.nodes = {Node(Node::Move, x0, y0), Node(Node::Line, x1, y0), Node(Node::Line, x1, y1), Node(Node::Line, x0, y1)};
  return c;
}

struct TestFont {
  TestFont() : font(ku::Ref<ku::Font>::adopt(new ku::Font)), style(ku::Ref<ku::Style>::adopt(new ku::Style)) {
    style->names.postScriptName = "Test-Regular";
    style->names.family = "Test";
    style->names.fullName = "Test Regular";
    style->names.weight = "Regular";
    style->names.version = "1.000";
  }

  ku::Glyph* add(const std::string& name, double width, std::vector<ku::Contour> contours = {},
                 std::vector<uint32_t> codes = {}) {
    auto* g = new ku::Glyph;
    g->name = name;
    g->advance.x = width;
    g->unicodes = std::move(codes);
    for (const ku::Contour& c : contours)
      g->kumoData()->addContour(c);
    font->glyphs.push_back(g);
    return g;
  }

  ku::Package package() const { return ku::Package(style.get(), font.get()); }

  // The whole program as the writer leaves it in a stream.
  std::string write(ku::Options::Type1 options = {}, bool* ok = nullptr,
                    const ku::Options::T1Autohint& hinting = {}) const {
    testsupport::LogCapture quiet;
    std::ostringstream out;
    t1::Writer writer(package(), &out);
    writer.impl().setCreationTime(kCreated);
    writer.impl().setAutohintOptions(hinting);
    if (glyphsTogether)
      writer.impl().setGlyphsTogether(glyphsTogether);
    bool result = writer.write(options);
    if (ok)
      *ok = result;
    return out.str();
  }

  ku::Ref<ku::Font> font;
  ku::Ref<ku::Style> style;
  // The writer's batch size when set.
  std::size_t glyphsTogether = 0;
};

// The goldens show the glyphs as prepared and encoded: autohinting, which
// has tests of its own, is off.
ku::Options::Type1 asciiOptions(bool hex = false) {
  ku::Options::Type1 options;
  options.ascii = true;
  options.hexEexec = hex;
  options.autohint = false;
  return options;
}

// The parts of an ASCII program with a binary encrypted part: the clear text
// up to and with "currentfile eexec\r", the decrypted private part (lead bytes
// skipped) and the clear trailer.
struct Program {
  std::string clear, priv, trailer;
};

const std::string kEexecLine = "currentfile eexec\r";
const std::string kTrailerStart = std::string(64, '0');

Program split(const std::string& text) {
  Program p;
  size_t start = text.find(kEexecLine);
  EXPECT_NE(start, std::string::npos);
  start += kEexecLine.size();
  p.clear = text.substr(0, start);
  // The trailer is the clear CR, the eight lines of zeros and "cleartomark".
  size_t end = text.rfind("\r" + kTrailerStart);
  for (int line = 1; line < 8; ++line)
    end = text.rfind("\r" + kTrailerStart, end - 1);
  EXPECT_NE(end, std::string::npos);
  std::vector<uint8_t> cipher(text.begin() + start, text.begin() + end);
  std::vector<uint8_t> plain = t1::decrypt(cipher, t1::kEexecKey);
  EXPECT_GE(plain.size(), 4u);
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 4), "1234");
  p.priv.assign(plain.begin() + 4, plain.end());
  p.trailer = text.substr(end);
  return p;
}

// Charstring entries of a decrypted private part by key ("/name" or "subr N"),
// decrypted with the charstring key and without the lead bytes.
std::map<std::string, std::vector<uint8_t>> charstrings(const std::string& priv) {
  std::map<std::string, std::vector<uint8_t>> out;
  size_t pos = 0;
  while ((pos = priv.find(" RD ", pos)) != std::string::npos) {
    size_t lineStart = priv.rfind('\r', pos);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    std::istringstream head(priv.substr(lineStart, pos - lineStart));
    std::string first, second;
    size_t length = 0;
    head >> first >> second;
    std::string key;
    if (first == "dup") {
      key = "subr " + second;
      head >> length;
    } else {
      key = first;
      length = std::stoul(second);
    }
    pos += 4;
    std::vector<uint8_t> cipher(priv.begin() + pos, priv.begin() + pos + length);
    std::vector<uint8_t> plain = t1::decrypt(cipher, t1::kCharstringKey);
    out[key] = std::vector<uint8_t>(plain.begin() + std::min<size_t>(4, plain.size()), plain.end());
    pos += length;
  }
  return out;
}

}  // namespace

TEST(T1Crypt, PublishedKeysRoundTrip) {
  const std::vector<uint8_t> plain = {'1', '2', '3', '4', 'd', 'u', 'p'};
  for (uint16_t key : {t1::kEexecKey, t1::kCharstringKey}) {
    SCOPED_TRACE(key);
    std::vector<uint8_t> cipher = t1::encrypt(plain, key);
    EXPECT_NE(cipher, plain);
    // c = p ^ (r >> 8) for the first byte.
    EXPECT_EQ(cipher[0], uint8_t('1' ^ (key >> 8)));
    EXPECT_EQ(t1::decrypt(cipher, key), plain);
  }
  // The running key: r' = (c + r) * 52845 + 22719 mod 65536.
  uint16_t r = t1::kEexecKey;
  uint8_t c = t1::encryptByte('1', r);
  EXPECT_EQ(r, uint16_t((uint32_t(c) + 55665u) * 52845u + 22719u));
}

// A buffer encrypted in one pass gives what the step gives byte by byte,
// in place too, and the key it leaves carries a pass split anywhere on.
TEST(T1Crypt, BufferPassEqualsTheStep) {
  std::mt19937 random(5);
  std::vector<uint8_t> plain(1000);
  for (uint8_t& b : plain) b = static_cast<uint8_t>(random());
  for (uint16_t start : {t1::kEexecKey, t1::kCharstringKey, uint16_t(0), uint16_t(0xFFFF)}) {
    SCOPED_TRACE(start);
    std::vector<uint8_t> expected;
    uint16_t stepKey = start;
    for (uint8_t b : plain) expected.push_back(t1::encryptByte(b, stepKey));
    for (std::size_t split : {std::size_t(0), std::size_t(1), std::size_t(37), plain.size()}) {
      SCOPED_TRACE(split);
      std::vector<uint8_t> out(plain.size());
      uint16_t key = start;
      t1::encrypt(plain.data(), split, out.data(), key);
      t1::encrypt(plain.data() + split, plain.size() - split, out.data() + split, key);
      EXPECT_EQ(out, expected);
      EXPECT_EQ(key, stepKey);
    }
    std::vector<uint8_t> inPlace = plain;
    uint16_t key = start;
    t1::encrypt(inPlace.data(), inPlace.size(), inPlace.data(), key);
    EXPECT_EQ(inPlace, expected);
    // A charstring in the eexec part: both encryptions in one pass give
    // what one pass under each gives, and leave both keys where those do.
    uint16_t inner = t1::kCharstringKey, outer = start;
    std::vector<uint8_t> twice(plain.size());
    t1::encryptTwice(plain.data(), plain.size(), twice.data(), inner, outer);
    uint16_t innerStep = t1::kCharstringKey, outerStep = start;
    std::vector<uint8_t> once(plain.size()), onceMore(plain.size());
    t1::encrypt(plain.data(), plain.size(), once.data(), innerStep);
    t1::encrypt(once.data(), once.size(), onceMore.data(), outerStep);
    EXPECT_EQ(twice, onceMore);
    EXPECT_EQ(inner, innerStep);
    EXPECT_EQ(outer, outerStep);
  }
}

// Outlines blown up by damaged arithmetic still give a box of PostScript
// integers (converting such a double to an integer is undefined).
TEST(T1Writer, FontBoxOfHugeOrEndlessOutlinesIsCut) {
  const struct {
    double edge;
    const char* box;
  } cases[] = {
      {1e300, "/FontBBox {0 0 2147483647 2147483647}"},
      {-1e300, "/FontBBox {-2147483648 -2147483648 0 0}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edge);
    TestFont t;
    t.add(".notdef", 500);
    t.add("A", 600, {rectangle(0, 0, c.edge, c.edge)});
    const Program p = split(t.write(asciiOptions()));
    EXPECT_NE(p.clear.find(c.box), std::string::npos) << p.clear;
  }
}

TEST(T1Writer, FontDictionaryAndFontInfoGolden) {
  TestFont t;
  t.style->names.byKeyword["copyright"] = "\xC2\xA9 2001 (x) Test\\Foundry";
  t.style->metrics.italicAngle = -12.5;
  t.style->metrics.underlinePosition = -100;
  t.style->metrics.underlineThickness = 50;
  t.style->names.byKeyword["ps_uid"] = "4001234";
  t.add(".notdef", 500);
  t.add("A", 600, {rectangle(10, 0, 590, 700)});
  Program p = split(t.write(asciiOptions()));
  EXPECT_EQ(crToLf(p.clear),
            "%!PS-AdobeFont-1.0: Test-Regular 1.000\n"
            "%%CreationDate: Sun Dec 13 12:00:00 2026\n"
            "%%VMusage: 120000 150000\n"
            "11 dict begin\n"
            "/FontInfo 15 dict dup begin\n"
            "/version (1.000) readonly def\n"
            "/Copyright (\\(c\\) 2001 \\(x\\) Test\\\\Foundry) readonly def\n"
            "/Notice (\\(c\\) 2001 \\(x\\) Test\\\\Foundry) readonly def\n"
            "/FamilyName (Test) readonly def\n"
            "/FullName (Test Regular) readonly def\n"
            "/ItalicAngle -12.50 def\n"
            "/isFixedPitch false def\n"
            "/UnderlinePosition -125 def\n"
            "/UnderlineThickness 50 def\n"
            "/Weight (Regular) readonly def\n"
            "end readonly def\n"
            "/FontName /Test-Regular def\n"
            "/Encoding StandardEncoding def\n"
            "/PaintType 0 def\n"
            "/FontType 1 def\n"
            "/FontMatrix [ 0.001 0 0 0.001 0 0 ] readonly def\n"
            "/UniqueID 4001234 def\n"
            "/FontBBox {10 0 590 700} readonly def\n"
            "currentdict end\n"
            "currentfile eexec\n");
  // The private part up to the OtherSubrs.
  std::string head = p.priv.substr(0, p.priv.find("% Copyright"));
  EXPECT_EQ(crToLf(head),
            "dup /Private 18 dict dup begin\n"
            "/RD { string currentfile exch readstring pop } executeonly def\n"
            "/ND { noaccess def } executeonly def\n"
            "/NP { noaccess put } executeonly def\n"
            "/BlueValues [ -20 0 ] ND\n"
            "/BlueScale 0.039625 def\n"
            "/BlueShift 7 def\n"
            "/BlueFuzz 1 def\n"
            "/MinFeature { 16 16 } ND\n"
            "/ForceBold false def\n"
            "/password 5839 def\n"
            "/UniqueID 4001234 def\n");
  EXPECT_NE(p.priv.find("/OtherSubrs\r[ {} {} {}\r"), std::string::npos);
  EXPECT_NE(p.priv.find("] noaccess def\r/Subrs 5 array\r"), std::string::npos);
  EXPECT_NE(p.priv.find("2 index /CharStrings 2 dict dup begin\r/.notdef "), std::string::npos);
  EXPECT_EQ(crToLf(p.priv.substr(p.priv.rfind(" ND\r") + 4)),
            "end\nend\nreadonly put\nput\ndup /FontName get exch definefont pop\nmark currentfile closefile\n");
  std::string zeros;
  for (int i = 0; i < 8; ++i)
    zeros += std::string(64, '0') + "\n";
  EXPECT_EQ(crToLf(p.trailer), "\n" + zeros + "cleartomark\n");
}

TEST(T1Writer, FontInfoEdgeCases) {
  struct Case {
    const char* what;
    std::function<void(TestFont&, ku::Options::Type1&)> set;
    std::string expected;  // a line (CRs as LFs) that must be there
    std::string absent;    // a text that must not be there
  };
  const std::vector<Case> cases = {
      {"integral italic angle", [](TestFont& t, auto&) { t.style->metrics.italicAngle = 0; }, "/ItalicAngle 0 def\n",
       ""},
      {"fractional italic angle", [](TestFont& t, auto&) { t.style->metrics.italicAngle = -11.3; },
       "/ItalicAngle -11.30 def\n", ""},
      {"2048 units per em", [](TestFont& t, auto&) { t.style->metrics.unitsPerEm = 2048; },
       "/FontMatrix [ 0.00048828125 0 0 0.00048828125 0 0 ] readonly def\n", ""},
      {"2048 scaled to 1000",
       [](TestFont& t, auto& o) {
         t.style->metrics.unitsPerEm = 2048;
         o.scaleTo1000 = true;
       },
       "/UnderlinePosition -61 def\n/UnderlineThickness 24 def\n"
       "/Weight (Regular) readonly def\nend readonly def\n/FontName /Test-Regular def\n/Encoding StandardEncoding def\n"
       "/PaintType 0 def\n/FontType 1 def\n/FontMatrix [ 0.001 0 0 0.001 0 0 ] readonly def\n"
       "/FontBBox {4 0 289 342} readonly def\n", ""},
      {"underline clamped", [](TestFont& t, auto&) { t.style->metrics.underlinePosition = -2500; },
       "/UnderlinePosition -2000 def\n", ""},
      {"slanted matrix", [](TestFont& t, auto&) { t.style->metrics.matrix.c = 0.25; },
       "/FontMatrix [ 0.001 0 0.25 0.001 0 0 ] readonly def\n", ""},
      {"empty version",
       [](TestFont& t, auto&) { t.style->names.version.clear(); },
       "%!PS-AdobeFont-1.0: Test-Regular \n%%CreationDate", "/version"},
      {"notice from trademark",
       [](TestFont& t, auto&) {
         t.style->names.byKeyword["copyright"] = "C";
         t.style->names.byKeyword["trademark"] = "T\xE2\x84\xA2";
       },
       "/Copyright (C) readonly def\n/Notice (T\\(TM\\)) readonly def\n", ""},
      {"no notice without the option",
       [](TestFont& t, auto& o) {
         t.style->names.byKeyword["copyright"] = "C";
         o.writeNotice = false;
       },
       "/Copyright (C) readonly def\n", "/Notice"},
      {"empty PostScript name", [](TestFont& t, auto&) { t.style->names.postScriptName.clear(); },
       "/FontName /Untitled def\n", ""},
      {"XUID", [](TestFont& t, auto&) { t.style->flags.xuid = {6, 7}; }, "/XUID [ 6 7 ] def\n", ""},
      {"name with delimiters", [](TestFont& t, auto&) { t.style->names.postScriptName = "Bad (Name)/x"; },
       "/FontName /BadNamex def\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFont t;
    t.add(".notdef", 500);
    t.add("A", 600, {rectangle(10, 0, 590, 700)});
    ku::Options::Type1 options = asciiOptions();
    c.set(t, options);
    std::string clear = crToLf(split(t.write(options)).clear);
    EXPECT_NE(clear.find(c.expected), std::string::npos) << clear;
    if (!c.absent.empty()) {
      EXPECT_EQ(clear.find(c.absent), std::string::npos) << clear;
    }
  }
}

TEST(T1Writer, FilterText) {
  struct Case {
    std::string in;
    bool stringMode;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"a(b)c\\d", false, "a(b)c\\d"},
      {"a(b)c\\d", true, "a\\(b\\)c\\\\d"},
      {"x\\ny\\tz\\q", true, "x\\ny\\tz\\\\q"},
      {"tab\there\r\n", false, "tabhere"},
      {"tab\there", true, "tab\there"},
      {"\xC2\xA9\xC2\xAE\xE2\x84\xA2", true, "\\(c\\)\\(R\\)\\(TM\\)"},
      {"\xC2\xA9 caf\xC3\xA9", false, " caf"},
      // Not UTF-8 from the first byte: each byte is one character (Latin-1).
      {"\xA9 1999", true, "\\(c\\) 1999"},
      // Decoding stops at the first malformed sequence.
      {"ok\xC3(rest", true, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(t1::T1Writer::filterText(c.in, c.stringMode), c.out);
  }
}

TEST(T1Writer, PfbSegments) {
  TestFont t;
  t.add(".notdef", 500);
  t.add("A", 600, {rectangle(10, 0, 590, 700)});
  ku::Options::Type1 binary;
  binary.autohint = false;
  std::string pfb = t.write(binary);
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(pfb[at])) | uint32_t(uint8_t(pfb[at + 1])) << 8 | uint32_t(uint8_t(pfb[at + 2])) << 16 |
           uint32_t(uint8_t(pfb[at + 3])) << 24;
  };
  ASSERT_GT(pfb.size(), 20u);
  size_t pos = 0;
  std::string joined;
  for (int type : {1, 2, 1}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(uint8_t(pfb[pos]), 0x80);
    ASSERT_EQ(uint8_t(pfb[pos + 1]), type);
    uint32_t length = u32(pos + 2);
    ASSERT_LE(pos + 6 + length, pfb.size());
    std::string body = pfb.substr(pos + 6, length);
    if (type == 1 && pos == 0) {
      EXPECT_EQ(body.substr(body.size() - kEexecLine.size()), kEexecLine);
    }
    joined += body;
    pos += 6 + length;
  }
  EXPECT_EQ(pfb.substr(pos), "\x80\x03");
  // Without the headers the segments are the ASCII form with a binary part,
  // less the CR that ends the ASCII form's encrypted part.
  std::string ascii = t.write(asciiOptions());
  size_t cut = ascii.rfind("\r" + kTrailerStart);
  for (int line = 1; line < 8; ++line)
    cut = ascii.rfind("\r" + kTrailerStart, cut - 1);
  EXPECT_EQ(joined, ascii.substr(0, cut) + ascii.substr(cut + 1));
}

TEST(T1Writer, PfaHexLines) {
  TestFont t;
  t.add(".notdef", 500);
  for (int i = 0; i < 20; ++i)
    t.add("g" + std::to_string(i), 600, {rectangle(i, 0, 590, 700 + i)});
  std::string pfa = t.write(asciiOptions(true));
  std::string binary = t.write(asciiOptions(false));
  size_t start = pfa.find(kEexecLine) + kEexecLine.size();
  size_t end = pfa.find("\r" + kTrailerStart, start);
  ASSERT_NE(end, std::string::npos);
  std::string hex = pfa.substr(start, end + 1 - start);
  std::istringstream lines(crToLf(hex));
  std::string line, cipher;
  std::vector<size_t> lengths;
  while (std::getline(lines, line)) {
    lengths.push_back(line.size());
    for (size_t i = 0; i + 1 < line.size(); i += 2)
      cipher += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
  }
  ASSERT_GE(lengths.size(), 2u);
  for (size_t i = 0; i + 1 < lengths.size(); ++i)
    ASSERT_EQ(lengths[i], 72u) << "line " << i;
  EXPECT_GT(lengths.back(), 0u);
  EXPECT_LE(lengths.back(), 72u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef\r"), std::string::npos) << "lower-case hex digits and CRs only";
  // The same bytes as the binary form.
  size_t binaryStart = binary.find(kEexecLine) + kEexecLine.size();
  EXPECT_EQ(cipher, binary.substr(binaryStart, cipher.size()));
  EXPECT_EQ(pfa.substr(end + 1), binary.substr(binaryStart + cipher.size() + 1));
}

TEST(T1Writer, NotdefFirstAndAddedWhenMissing) {
  TestFont t;
  t.style->metrics.unitsPerEm = 1000;
  t.add("B", 600, {rectangle(0, 0, 100, 100)});
  t.add("A", 600, {rectangle(0, 0, 100, 100)});
  Program p = split(t.write(asciiOptions()));
  size_t dict = p.priv.find("2 index /CharStrings 3 dict dup begin\r/.notdef ");
  ASSERT_NE(dict, std::string::npos);
  EXPECT_LT(p.priv.find("\r/B "), p.priv.find("\r/A "));
  // hsbw 0 500: the new .notdef is half the em wide.
  std::vector<uint8_t> notdef = charstrings(p.priv).at("/.notdef");
  EXPECT_EQ(notdef, (std::vector<uint8_t>{139, 248, 136, 13, 14}));

  TestFont second;
  second.add("A", 600, {rectangle(0, 0, 100, 100)});
  second.add(".notdef", 300);
  Program q = split(second.write(asciiOptions()));
  EXPECT_NE(q.priv.find("2 index /CharStrings 2 dict dup begin\r/.notdef "), std::string::npos);
}

TEST(T1Writer, CustomEncodingKeepsOnlyExistingGlyphs) {
  TestFont t;
  t.add(".notdef", 500);
  t.add("A", 600, {rectangle(0, 0, 100, 100)});
  t.style->coding.encodingKind = 2;
  t.style->coding.encoding = {{65, "A"}, {66, "B"}};
  std::string clear = crToLf(split(t.write(asciiOptions())).clear);
  EXPECT_NE(clear.find("/Encoding 256 array\n0 1 255 {1 index exch /.notdef put } for\ndup 65 /A put\nreadonly def\n"
                       "/PaintType"),
            std::string::npos)
      << clear;
}

TEST(T1Writer, PrivateDictionaryValues) {
  struct Case {
    const char* what;
    std::function<void(ku::FontHinting&)> set;
    std::string expected;
    std::string absent;
  };
  auto zone = [](double position, double width, bool top) {
    ku::Zone z;
    z.position = position;
    z.width = width;
    z.top = top;
    return z;
  };
  auto stem = [](double width) {
    ku::Stem s;
    s.width = width;
    return s;
  };
  const std::vector<Case> cases = {
      {"BlueScale 0", [](ku::FontHinting& h) { h.blueScale = 0; }, "/BlueShift", "/BlueScale"},
      {"BlueScale 1", [](ku::FontHinting& h) { h.blueScale = 1; }, "/BlueShift", "/BlueScale"},
      {"BlueShift and BlueFuzz clamped",
       [](ku::FontHinting& h) {
         h.blueShift = 300;
         h.blueFuzz = -4;
       },
       "/BlueShift 100 def\n/BlueFuzz 0 def\n", ""},
      {"one stem each",
       [&](ku::FontHinting& h) {
         h.psHorizontalStems = {stem(40)};
         h.psVerticalStems = {stem(88)};
       },
       "/StdHW [ 40 ] ND\n/StdVW [ 88 ] ND\n", "/StemSnap"},
      {"snap lists sorted",
       [&](ku::FontHinting& h) {
         h.psVerticalStems = {stem(90), stem(80)};
         h.forceBold = true;
       },
       "/StdVW [ 80 ] ND\n/ForceBold true def\n/password 5839 def\n/StemSnapV [ 80 90 ] ND\n", "/StemSnapH"},
      {"blue zones",
       [&](ku::FontHinting& h) {
         h.blueZones = {zone(0, 15, false), zone(700, 12, true), zone(-200, 10, false)};
       },
       "/BlueValues [ -15 0 700 712 ] ND\n/OtherBlues [ -210 -200 ] ND\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFont t;
    t.add(".notdef", 500);
    c.set(t.font->hinting);
    std::string priv = crToLf(split(t.write(asciiOptions())).priv);
    EXPECT_NE(priv.find(c.expected), std::string::npos) << priv.substr(0, 600);
    if (!c.absent.empty()) {
      EXPECT_EQ(priv.find(c.absent), std::string::npos);
    }
  }
}

TEST(T1Writer, HintSetsShareSubroutines) {
  TestFont t;
  t.add(".notdef", 500);
  // Two glyphs with the same outline box and the same replacement set, a
  // third with another set.
  for (const char* name : {"A", "B", "C"}) {
    ku::Glyph* g = t.add(name, 600, {rectangle(50, 0, 550, 700), rectangle(100, 100, 200, 200)});
    ku::Layer& body = g->findKumoData()->bodyLayer();
    body.hints = {ku::Hint(0, 50, true), ku::Hint(650, 50, true), ku::Hint(50, 60, false), ku::Hint(100, 30, false)};
    int last = std::string(name) == "C" ? 3 : 2;
    body.hintCommands = {{1, 0}, {2, 2}, {3, 4}, {1, 1}, {2, last}};
  }
  Program p = split(t.write(asciiOptions()));
  EXPECT_NE(p.priv.find("/Subrs 7 array\r"), std::string::npos);
  auto cs = charstrings(p.priv);
  // Subroutine 5: 650 50 hstem, 0 60 vstem (relative to sbx 50), return.
  EXPECT_EQ(cs.at("subr 5"), (std::vector<uint8_t>{249, 30, 189, 1, 139, 199, 3, 11}));
  // 100 30 vstem for C's set, relative to sbx 50.
  EXPECT_EQ(cs.at("subr 6"), (std::vector<uint8_t>{249, 30, 189, 1, 189, 169, 3, 11}));
  const std::vector<uint8_t> call5 = {144, 140, 142, 12, 16, 12, 17, 10};
  const std::vector<uint8_t> call6 = {145, 140, 142, 12, 16, 12, 17, 10};
  auto contains = [](const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
  };
  EXPECT_TRUE(contains(cs.at("/A"), call5));
  EXPECT_TRUE(contains(cs.at("/B"), call5));
  EXPECT_TRUE(contains(cs.at("/C"), call6));
  // Standard subroutines 0-4.
  EXPECT_EQ(cs.at("subr 0"), (std::vector<uint8_t>{142, 139, 12, 16, 12, 17, 12, 17, 12, 33, 11}));
  EXPECT_EQ(cs.at("subr 3"), (std::vector<uint8_t>{11}));
  EXPECT_EQ(cs.at("subr 4"), (std::vector<uint8_t>{140, 142, 12, 16, 12, 17, 10, 11}));
}

// What a writer holding its entries apart for a compiler hands over: the
// charstrings, the subroutines and the program text around them.
struct Sunk {
  std::vector<t1::CharString> glyphs;
  std::vector<t1::Subroutine> subroutines;
  std::string program;
};

bool writeToSinks(TestFont& t, bool type2Paths, Sunk& sunk) {
  std::ostringstream out;
  testsupport::LogCapture quiet;
  t1::Writer writer(t.package(), &out);
  writer.impl().setCreationTime(kCreated);
  writer.impl().setCharStringSink(&sunk.glyphs);
  writer.impl().setSubroutineSink(&sunk.subroutines);
  if (type2Paths) writer.impl().setType2Paths(true);
  const bool ok = writer.write(asciiOptions());
  sunk.program = out.str();
  return ok;
}

// Held apart for a compiler in the same process, the Subrs and CharStrings
// entries are the ones the program would hold, plain, numbered and ordered
// as there; the program announces them and holds none.
TEST(T1Writer, SinksTakeTheEntriesTheProgramWouldHold) {
  TestFont t;
  t.add(".notdef", 500);
  for (const char* name : {"A", "B", "C"}) {
    ku::Glyph* g = t.add(name, 600, {rectangle(50, 0, 550, 700)});
    ku::Layer& body = g->findKumoData()->bodyLayer();
    body.hints = {ku::Hint(0, 50, true), ku::Hint(650, 50, true), ku::Hint(50, 60, false), ku::Hint(100, 30, false)};
    body.hintCommands = {{1, 0}, {2, 2}, {3, 4}, {1, 1}, {2, std::string(name) == "B" ? 3 : 2}};
  }
  t.add("space", 250);
  const auto whole = charstrings(split(t.write(asciiOptions())).priv);

  Sunk sunk;
  ASSERT_TRUE(writeToSinks(t, false, sunk));
  const std::vector<t1::CharString>& glyphs = sunk.glyphs;
  const std::vector<t1::Subroutine>& subroutines = sunk.subroutines;
  const Program held = split(sunk.program);
  // The builder reads no encoding from the program: none is worked out.
  EXPECT_NE(held.clear.find("/Encoding StandardEncoding def\r"), std::string::npos) << crToLf(held.clear);
  EXPECT_NE(held.priv.find("/Subrs 7 array\rND\r"), std::string::npos) << crToLf(held.priv);
  EXPECT_EQ(held.priv.find(" RD "), std::string::npos);

  auto body = [](const std::vector<uint8_t>& bytes) {
    return std::vector<uint8_t>(bytes.begin() + std::min<size_t>(4, bytes.size()), bytes.end());
  };
  ASSERT_EQ(subroutines.size(), 7u);
  for (size_t k = 0; k < subroutines.size(); ++k) {
    EXPECT_EQ(subroutines[k].number, int32_t(k));
    EXPECT_EQ(body(subroutines[k].bytes), whole.at("subr " + std::to_string(k))) << k;
  }
  std::vector<std::string> names;
  for (const t1::CharString& c : glyphs) {
    names.push_back(c.name);
    EXPECT_EQ(body(c.bytes), whole.at("/" + c.name)) << c.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{".notdef", "A", "B", "C", "space"}));
}

// Handed over as Type 2 paths, the glyphs a CFF builder could not take so
// (hint replacement, an accented composite, a path of broken numbers) still
// reach the sink with the plain bytes the program would hold; the others
// come as Type 2, with their width.
TEST(T1Writer, Type2PathsLeaveTheOtherGlyphsTheirType1Bytes) {
  TestFont t;
  t.add(".notdef", 500);
  ku::Glyph* replaced = t.add("B", 600, {rectangle(50, 0, 550, 700)});
  ku::Layer& body = replaced->findKumoData()->bodyLayer();
  body.hints = {ku::Hint(0, 50, true), ku::Hint(650, 50, true), ku::Hint(50, 60, false), ku::Hint(100, 30, false)};
  body.hintCommands = {{1, 0}, {2, 2}, {3, 4}, {1, 1}, {2, 3}};
  t.add("A", 600, {rectangle(20, 0, 580, 700)});
  t.add("acute", 300, {rectangle(30, 750, 120, 900)});
  t.add("Aacute", 600)->components = {ku::Component("A", ku::Matrix()),
                                      ku::Component("acute", ku::Matrix::translation(200, 50))};
  t.add("far", 600, {rectangle(0, 0, 20000, 100)});
  t.add("space", 250);
  const auto whole = charstrings(split(t.write(asciiOptions())).priv);

  Sunk sunk;
  ASSERT_TRUE(writeToSinks(t, true, sunk));
  const std::vector<t1::CharString>& glyphs = sunk.glyphs;
  const ku::GlyphSet set(&t.font->glyphs);
  std::vector<std::string> asType1, asType2;
  for (const t1::CharString& c : glyphs) {
    SCOPED_TRACE(c.name);
    if (c.type2) {
      asType2.push_back(c.name);
      EXPECT_EQ(c.width, set.find(c.name)->advance.x);
      continue;
    }
    asType1.push_back(c.name);
    ASSERT_GE(c.bytes.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(c.bytes.begin() + 4, c.bytes.end()), whole.at("/" + c.name));
  }
  EXPECT_EQ(asType1, (std::vector<std::string>{"B", "Aacute", "far"}));
  EXPECT_EQ(asType2, (std::vector<std::string>{".notdef", "A", "acute", "space"}));
}

TEST(T1Writer, GlyphNamesValidAndUnique) {
  TestFont t;
  t.add(".notdef", 500);
  t.add("A", 600);
  t.add("caf\xC3\xA9", 600, {}, {0xE9});
  t.add("\xC3\xA9", 600);
  t.add("A", 610);
  t.add("uni00E9", 620);
  t.add("a(b)", 630);
  std::ostringstream out;
  testsupport::LogCapture log;
  t1::Writer writer(t.package(), &out);
  ASSERT_TRUE(writer.write(asciiOptions()));
  Program p = split(out.str());
  auto cs = charstrings(p.priv);
  std::vector<std::string> keys;
  for (const auto& [key, bytes] : cs)
    if (key[0] == '/')
      keys.push_back(key);
  // "café" has a code point whose name an unmapped glyph has: it takes the
  // name, which the font's map reaches it by, and the namesake another; "é"
  // keeps nothing of its name; the second "A" clashes.
  EXPECT_EQ(keys, (std::vector<std::string>{"/.notdef", "/A", "/A.1", "/ab", "/glyph3", "/uni00E9", "/uni00E9.1"}));
  EXPECT_EQ(t1::GlyphNames(t.font->glyphs, *t.style, false).at(2), "uni00E9");
  // One line names the names taken over, one the others.
  EXPECT_EQ(log.text(),
            "Type 1 output: 1 glyph(s) the font maps a character to written under that character's name, which an "
            "unmapped glyph had: \"caf\xC3\xA9\" as uni00E9 (\"uni00E9\" as uni00E9.1)\n"
            "Type 1 output: 3 glyph name(s) not valid in Type 1 or already taken written under other names: "
            "\"\xC3\xA9\" as glyph3, \"A\" as A.1, \"a(b)\" as ab\n");
}

TEST(T1Writer, NameCharactersAreVisibleAsciiOutsideTheDelimiters) {
  const std::string delimiters = "()<>[]{}/%";
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const char c = static_cast<char>(code);
    const bool expected = code > 0x20 && code < 0x7F && delimiters.find(c) == std::string::npos;
    EXPECT_EQ(t1::isNameCharacter(c), expected);
  }
}

TEST(T1Writer, CidGlyphsNamedFromTheirCodePoints) {
  // A CID-keyed source names its glyphs "cidN": written so, no character
  // would reach them. A glyph with a code point takes its name (the next
  // one when the first is taken); one without keeps "cidN".
  TestFont t;
  t.add(".notdef", 500);
  t.add("cid1", 600, {}, {0x4E00});
  t.add("cid2", 600);
  t.add("uni0041", 600);
  t.add("cid3", 600, {}, {0x41, 0x1F600});
  t.add("cid4", 600, {}, {0x41});
  std::string text;
  std::ostringstream out;
  {
    testsupport::LogCapture log;
    t1::Writer writer(t.package(), &out);
    ASSERT_TRUE(writer.write(asciiOptions()));
    text = log.text();
  }
  std::vector<std::string> keys;
  for (const auto& [key, bytes] : charstrings(split(out.str()).priv))
    if (key[0] == '/') keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"/.notdef", "/cid2", "/u1F600", "/uni0041", "/uni0041.1", "/uni4E00"}));
  EXPECT_NE(text.find("Type 1 output: 3 glyph(s) of a CID-keyed font named from their code points; 1 glyph(s) that "
                      "no code point reaches keep their \"cid\" names\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("written as"), std::string::npos) << text;
  // When every glyph has a code point, the line says only that.
  TestFont all;
  all.add(".notdef", 500);
  all.add("cid1", 600, {}, {0x4E00});
  testsupport::LogCapture allLog;
  std::ostringstream allOut;
  t1::Writer allWriter(all.package(), &allOut);
  ASSERT_TRUE(allWriter.write(asciiOptions()));
  EXPECT_EQ(allLog.text(), "Type 1 output: 1 glyph(s) of a CID-keyed font named from their code points\n");
}

TEST(T1Writer, NamesThatStandForAnotherCharacterAreReplaced) {
  // A renderer maps a Type 1 glyph by its name: "uni00AF" on a glyph of
  // U+02C9 would draw it for U+00AF. Names that stand for the glyph's own
  // character, or for none, stay.
  TestFont t;
  t.add(".notdef", 500);
  t.add("uni00AF", 600, {}, {0x2C9});
  t.add("uni00B7", 600, {}, {0x387, 0xB7});
  t.add("bar.alt", 600, {}, {0x7C});
  t.add("uni00B9", 600, {}, {0x2071});
  std::ostringstream out;
  testsupport::LogCapture log;
  t1::Writer writer(t.package(), &out);
  ASSERT_TRUE(writer.write(asciiOptions()));
  Program p = split(out.str());
  std::vector<std::string> keys;
  for (const auto& [key, bytes] : charstrings(p.priv))
    if (key[0] == '/') keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"/.notdef", "/bar.alt", "/uni00B7", "/uni02C9", "/uni2071"}));
  EXPECT_EQ(log.text(),
            "Type 1 output: 2 glyph name(s) that stand for another character than their glyph's written from their "
            "code points: \"uni00AF\" as uni02C9, \"uni00B9\" as uni2071\n");
}

// The glyph-name list, loaded for one test (the writer judges names by it)
// and emptied again after it.
struct NameListLoaded {
  NameListLoaded() {
    std::ifstream in(std::string(KESTREL_RESOURCES_DIR) + "/standard.nam", std::ios::binary);
    EXPECT_TRUE(ku::Nametable::global().load(in));
  }
  ~NameListLoaded() {
    std::istringstream none;
    ku::Nametable::global().load(none);
  }
};

TEST(T1Writer, CodePointsNoNameReachesAreLogged) {
  // A Type 1 font reaches a glyph through its name only: of a glyph mapped
  // from several code points, those its name does not stand for are lost
  // (one line names them, with the code the encoding still places them at
  // and the glyph whose name now stands for them). A suffixed name stands
  // for its base's character; a pi font's own encoding reaches its glyphs.
  // U+00B7 is not lost: "uni2219" is written a second time as "middot",
  // whose unmapped glyph goes under another name.
  NameListLoaded names;
  TestFont latin;
  latin.add(".notdef", 500);
  latin.add("A", 600, {}, {0x41});
  latin.add("uni00A0", 250, {}, {0x20, 0xA0});
  latin.add("hyphen", 300, {}, {0x2D, 0xAD});
  latin.add("uni2219", 250, {}, {0xB7, 0x2219});
  latin.add("middot", 300);
  latin.add("B.alt", 600, {}, {0x42});
  TestFont pi;
  pi.style->coding.encodingKind = 2;
  pi.style->coding.encoding = {{32, "space"}, {33, "a1"}, {34, "a2"}};
  pi.add(".notdef", 500);
  pi.add("space", 250, {}, {0x20});
  pi.add("a1", 700, {}, {0x21});
  pi.add("a2", 700, {}, {0x22});
  const struct {
    const char* name;
    const TestFont& font;
    const char* line;
  } cases[] = {
      {"Latin", latin,
       "Type 1 output: 2 code point(s) lost, as a glyph is reached only through the character its name stands for "
       "(an encoded one is still typed by its code): U+0020 (uni00A0, encoded at 32), U+00AD (hyphen)\n"},
      {"pi", pi, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool hex : {false, true}) {
      testsupport::LogCapture log;
      std::ostringstream out;
      t1::Writer writer(c.font.package(), &out);
      ASSERT_TRUE(writer.write(asciiOptions(hex)));
      std::string lost;
      std::istringstream lines(log.text());
      for (std::string line; std::getline(lines, line);)
        if (line.find(" lost") != std::string::npos) lost += line + "\n";
      EXPECT_EQ(lost, c.line) << log.text();
    }
  }
}

TEST(T1Writer, MappedGlyphTakesTheNameOfItsCharacterFromAnUnmappedNamesake) {
  // A Type 1 font reaches a glyph through the character its name stands
  // for: the glyph the font maps a character to must hold that name, not an
  // unmapped glyph of the same name (a single-storey "g.SngBowl" on U+0067
  // beside an unmapped double-storey "g").
  NameListLoaded loaded;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> glyphs;
    std::map<int, int> encoding;  // code -> glyph position (a style encoding of its own)
    std::vector<std::string> written;
    const char* line;
  };
  const Case cases[] = {
      {"suffixed variant mapped",
       {{".notdef", {}}, {"g", {}}, {"g.SngBowl", {0x67}}, {"a", {0x61}}},
       {},
       {".notdef", "g.1", "g", "a"},
       "Type 1 output: 1 glyph(s) the font maps a character to written under that character's name, which an "
       "unmapped glyph had: \"g.SngBowl\" as g (\"g\" as g.1)\n"},
      {"mapped glyph named for no character",
       {{".notdef", {}}, {"uni0665", {}}, {"five.empty", {0x665}}},
       {},
       {".notdef", "uni0665.1", "uni0665"},
       "Type 1 output: 1 glyph(s) the font maps a character to written under that character's name, which an "
       "unmapped glyph had: \"five.empty\" as uni0665 (\"uni0665\" as uni0665.1)\n"},
      // It keeps its name and is written again under the namesake's.
      {"mapped glyph whose name stands for another of its characters",
       {{".notdef", {}}, {"A", {0x41, 0x391}}, {"Alpha", {}}},
       {},
       {".notdef", "A", "Alpha.1"},
       "Type 1 output: 1 glyph(s) the font maps several characters to written a second time under the name of one "
       "of them, which an unmapped glyph had: \"A\" also as Alpha (\"Alpha\" as Alpha.1)\n"},
      {"namesake placed by the font's own encoding",
       {{".notdef", {}}, {"g", {}}, {"g.SngBowl", {0x67}}},
       {{103, 1}},
       {".notdef", "g", "g.SngBowl"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFont t;
    for (const auto& [name, codes] : c.glyphs) t.add(name, 500, {}, codes);
    if (!c.encoding.empty()) {
      t.style->coding.encodingKind = 2;
      for (const auto& [code, position] : c.encoding) t.style->coding.encoding[code] = c.glyphs[position].first;
    }
    testsupport::LogCapture log;
    t1::GlyphNames names(t.font->glyphs, *t.style);
    std::vector<std::string> written;
    for (std::size_t i = 0; i < names.size(); ++i) written.push_back(names.at(i));
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(log.text(), c.line);
    // The source names lead to the glyphs written under them.
    for (std::size_t i = 0; i < c.glyphs.size(); ++i) EXPECT_EQ(names.map(c.glyphs[i].first), c.written[i]);
  }
  // The standard code of the character places the mapped glyph.
  TestFont t;
  t.add(".notdef", 500);
  t.add("g", 500);
  t.add("g.SngBowl", 600, {rectangle(0, 0, 100, 100)}, {0x67});
  t1::GlyphNames names(t.font->glyphs, *t.style, false);
  const t1::Type1Encoding encoding = t1::chooseType1Encoding(*t.font, *t.style, names);
  EXPECT_EQ(encoding.kind, 1);
  EXPECT_EQ(ku::StandardEncoding::getName(103), names.at(2));
}

TEST(T1Writer, ScaledToThousandUnits) {
  TestFont t;
  t.style->metrics.unitsPerEm = 2000;
  t.add(".notdef", 1000);
  ku::Glyph* g = t.add("A", 1200, {rectangle(100, 0, 1100, 1400)});
  g->findKumoData()->bodyLayer().hints = {ku::Hint(0, 100, true)};
  t.font->hinting.blueZones = {[] {
    ku::Zone z;
    z.position = 0;
    z.width = 30;
    return z;
  }()};
  ku::Options::Type1 options = asciiOptions();
  options.scaleTo1000 = true;
  Program p = split(t.write(options));
  EXPECT_NE(p.clear.find("/FontBBox {50 0 550 700}"), std::string::npos);
  EXPECT_NE(p.priv.find("/BlueValues [ -15 0 ] ND"), std::string::npos);
  // hsbw 50 600, 0 50 hstem, 0 0 rmoveto ... all halved.
  std::vector<uint8_t> a = charstrings(p.priv).at("/A");
  ASSERT_GE(a.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 7), (std::vector<uint8_t>{189, 248, 236, 13, 139, 189, 1}));
}

namespace {

// Accepts `limit` bytes, then fails like a full disk.
class FullDisk : public std::streambuf {
public:
  explicit FullDisk(size_t limit) : limit_(limit) {}

protected:
  int_type overflow(int_type c) override {
    if (written_ >= limit_ || traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::eof();
    ++written_;
    return c;
  }
  pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(written_); }
  pos_type seekpos(pos_type p, std::ios_base::openmode) override { return p; }

private:
  size_t limit_;
  size_t written_ = 0;
};

}  // namespace

TEST(T1Writer, WriteErrorsFailTheWrite) {
  TestFont t;
  t.add(".notdef", 500);
  t.add("A", 600, {rectangle(10, 0, 590, 700)});
  for (size_t limit : {size_t(0), size_t(100), size_t(2000)}) {
    SCOPED_TRACE(limit);
    testsupport::LogCapture log;
    FullDisk disk(limit);
    std::ostream out(&disk);
    t1::Writer writer(t.package(), &out);
    EXPECT_FALSE(writer.write(asciiOptions()));
    EXPECT_NE(log.text().find("Error: writing the Type 1 font program failed"), std::string::npos);
  }
  t1::Writer nowhere(t.package(), nullptr);
  EXPECT_FALSE(nowhere.write({}));
}

TEST(T1Writer, StopRequestEndsTheWrite) {
  TestFont t;
  t.add(".notdef", 500);
  testsupport::LogCapture quiet;
  std::ostringstream out;
  t1::Writer writer(t.package(), &out);
  std::vector<int> seen;
  writer.setProgressCallback([&](int zero, int percent) {
    EXPECT_EQ(zero, 0);
    seen.push_back(percent);
    return true;
  });
  EXPECT_FALSE(writer.write(asciiOptions()));
  EXPECT_EQ(seen, std::vector<int>{0});
}

// A failure escaping the writer (here from the caller's own callback) takes
// the temporary files with it and reaches the caller unchanged.
TEST(T1Writer, EscapingFailureRemovesTheTemporaries) {
  TestFont t;
  t.add(".notdef", 500);
  t.add("A", 600, {rectangle(10, 0, 590, 700)});
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("t1files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (const char* name : {"Escape.pfb", "Escape.pfa"}) {
    SCOPED_TRACE(name);
    const std::string path = (folder / name).string();
    EXPECT_THROW(t1::writeType1Files(t.package(), path,
                                     [](int, int) -> bool { throw std::runtime_error("disk gone"); }),
                 std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  std::filesystem::remove_all(folder);
}

TEST(T1Writer, SameBytesUnderACommaLocale) {
  TestFont t;
  t.style->metrics.italicAngle = -9.5;
  t.style->metrics.unitsPerEm = 2048;
  t.add(".notdef", 500);
  const std::string before = t.write(asciiOptions());
  if (!testsupport::setDecimalCommaLocale(LC_NUMERIC)) KESTREL_MISSING("a locale with a decimal comma");
  const std::string after = t.write(asciiOptions());
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(before, after);
  EXPECT_NE(before.find("/ItalicAngle -9.50 def"), std::string::npos);
}

namespace {

// Type 1 charstring bytes as text, one operator a line (operands first).
std::string disassemble(const std::vector<uint8_t>& bytes) {
  static const std::map<int, const char*> kOperators = {
      {1, "hstem"},       {3, "vstem"},        {4, "vmoveto"},     {5, "rlineto"},  {6, "hlineto"},
      {7, "vlineto"},     {8, "rrcurveto"},    {9, "closepath"},   {10, "callsubr"}, {11, "return"},
      {13, "hsbw"},       {14, "endchar"},     {21, "rmoveto"},    {22, "hmoveto"}, {30, "vhcurveto"},
      {31, "hvcurveto"},  {1000, "dotsection"}, {1001, "vstem3"},  {1002, "hstem3"}, {1006, "seac"},
      {1016, "callothersubr"}, {1017, "pop"},  {1033, "setcurrentpoint"}};
  std::string out, line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    int b = bytes[i];
    if (b >= 32) {
      int v = 0;
      if (b <= 246) {
        v = b - 139;
      } else if (b <= 250) {
        v = (b - 247) * 256 + bytes.at(++i) + 108;
      } else if (b <= 254) {
        v = -(b - 251) * 256 - bytes.at(++i) - 108;
      } else {
        v = static_cast<int32_t>(uint32_t(bytes.at(i + 1)) << 24 | uint32_t(bytes.at(i + 2)) << 16 |
                                 uint32_t(bytes.at(i + 3)) << 8 | bytes.at(i + 4));
        i += 4;
      }
      line += std::to_string(v) + " ";
      continue;
    }
    int id = b == 12 ? 1000 + bytes.at(++i) : b;
    auto name = kOperators.find(id);
    out += line + (name != kOperators.end() ? name->second : "op" + std::to_string(id)) + "\n";
    line.clear();
  }
  return out + line;
}

}  // namespace

TEST(T1Writer, CharstringGolden) {
  TestFont t;
  t.add(".notdef", 500);
  // First point (0, 100) while the box starts at x0 = -10; two contours;
  // hstem3 and a vstem relative to the side bearing; a replacement point
  // before the second contour.
  ku::Contour first;
  first.nodes = {Node(Node::Move, 0, 100), Node(Node::Line, -10, 100), Node(Node::Line, -10, 0),
                 Node(Node::Line, 0, 0)};
  ku::Contour second;
  second.nodes = {Node(Node::Move, 200, 0), Node(Node::Line, 300, 0), Node(Node::Cubic, 300, 50),
                  Node(Node::Cubic, 250, 100), Node(Node::Line, 200, 100)};
  ku::Glyph* x = t.add("X", 600, {first, second});
  ku::Layer& body = x->findKumoData()->bodyLayer();
  body.hints = {ku::Hint(100, 20, true), ku::Hint(300, 20, true), ku::Hint(500, 20, true), ku::Hint(50, 80, false),
                ku::Hint(200, 30, false)};
  body.hintCommands = {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {3, 4}, {2, 4}};
  // An accented composite of two plain glyphs.
  t.add("A", 600, {rectangle(20, 0, 580, 700)});
  t.add("acute", 300, {rectangle(30, 750, 120, 900)});
  ku::Glyph* aacute = t.add("Aacute", 600);
  aacute->components = {ku::Component("A", ku::Matrix()), ku::Component("acute", ku::Matrix::translation(200, 50))};
  auto cs = charstrings(split(t.write(asciiOptions())).priv);
  // The replacement comes before the closepath that ends the first contour;
  // closepath leaves the current point where the contour ended.
  EXPECT_EQ(disassemble(cs.at("/X")),
            "-10 600 hsbw\n"
            "100 20 300 20 500 20 hstem3\n"
            "60 80 vstem\n"
            "10 100 rmoveto\n"
            "-10 hlineto\n"
            "-100 vlineto\n"
            "10 hlineto\n"
            "5 1 3 callothersubr\n"
            "pop\n"
            "callsubr\n"
            "closepath\n"
            "200 hmoveto\n"
            "100 hlineto\n"
            "50 -50 50 -50 vhcurveto\n"
            "closepath\n"
            "endchar\n");
  EXPECT_EQ(disassemble(cs.at("subr 5")), "210 30 vstem\nreturn\n");
  EXPECT_EQ(disassemble(cs.at("/Aacute")), "20 600 hsbw\n30 210 50 65 194 seac\n");
}

// A replacement point without stems gets no subroutine of its own: it
// keeps the number it was stored with (none: no call), while the next
// point's set is numbered as usual.
TEST(T1Writer, ReplacementPointsWithoutStems) {
  TestFont t;
  t.add(".notdef", 500);
  struct Case {
    const char* name;
    int32_t stored;
    const char* expect;
  };
  const Case cases[] = {
      {"A", -1, "50 600 hsbw\n0 50 hstem\n0 vmoveto\n500 hlineto\n5 1 3 callothersubr\npop\ncallsubr\n"},
      {"B", 3, "50 600 hsbw\n0 50 hstem\n0 vmoveto\n3 1 3 callothersubr\npop\ncallsubr\n500 hlineto\n"
               "5 1 3 callothersubr\npop\ncallsubr\n"},
  };
  for (const Case& c : cases) {
    ku::Glyph* g = t.add(c.name, 600, {rectangle(50, 0, 550, 700)});
    ku::Layer& body = g->findKumoData()->bodyLayer();
    body.hints = {ku::Hint(0, 50, true), ku::Hint(650, 50, true)};
    // Node 1 starts an empty set, node 2 the set of the second stem.
    body.hintCommands = {{1, 0}, {3, 1, c.stored}, {3, 2}, {1, 1}};
  }
  auto cs = charstrings(split(t.write(asciiOptions())).priv);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(disassemble(cs.at(std::string("/") + c.name)).substr(0, std::string(c.expect).size()), c.expect);
  }
  EXPECT_EQ(disassemble(cs.at("subr 5")), "650 50 hstem\nreturn\n");
}

TEST(T1Writer, Autohinting) {
  TestFont t;
  t.add(".notdef", 500);
  // No hints: the autohinter gives the stem and the two edge ghosts.
  t.add("I", 300, {rectangle(100, 0, 180, 700)});
  // Marked: keeps its (no) hints.
  ku::Glyph* kept = t.add("l", 300, {rectangle(100, 0, 180, 700)});
  kept->flags["no_autohinting"] = true;
  // Stored hints that overlap in one set: rebuilt into two sets.
  ku::Glyph* two = t.add("two", 800, {rectangle(0, 0, 300, 100), rectangle(400, 50, 700, 150)});
  two->findKumoData()->bodyLayer().hints = {ku::Hint(0, 100, true), ku::Hint(50, 100, true)};
  // Reference glyphs for the zones.
  t.add("H", 600, {rectangle(0, 0, 500, 700)});
  t.add("O", 600, {rectangle(0, -12, 500, 712)});
  ku::Options::Type1 options = asciiOptions();
  options.autohint = true;
  // The writer's hinting pass is what is tested here, through the outline
  // hinter, whose stems and ghosts for these rectangles are exact; the
  // default hinter has tests of its own.
  ku::Options::T1Autohint outlineHinter;
  outlineHinter.useAdobe = false;
  std::string text;
  for (unsigned workers : {1u, 4u}) {
    ku::setWorkerCount(workers);
    const std::string again = t.write(options, nullptr, outlineHinter);
    if (!text.empty()) {
      EXPECT_EQ(again, text) << "worker count " << workers;
    }
    text = again;
  }
  ku::setWorkerCount(0);
  const Program p = split(text);
  auto cs = charstrings(p.priv);
  EXPECT_EQ(disassemble(cs.at("/I")),
            "100 300 hsbw\n21 -21 hstem\n700 -20 hstem\n0 80 vstem\n0 vmoveto\n80 hlineto\n700 vlineto\n"
            "-80 hlineto\nclosepath\nendchar\n");
  EXPECT_EQ(disassemble(cs.at("/l")).find("stem"), std::string::npos);
  const std::string replaced = disassemble(cs.at("/two"));
  EXPECT_NE(replaced.find("0 100 hstem"), std::string::npos) << replaced;
  EXPECT_EQ(replaced.find("50 100 hstem"), std::string::npos) << replaced;
  EXPECT_NE(replaced.find("1 3 callothersubr"), std::string::npos) << replaced;
  EXPECT_NE(crToLf(p.priv).find("/BlueValues [ -12 0 700 712 ] ND"), std::string::npos);
}

// A font too large or elaborate for the autohinter keeps only the hints it
// brings: more than 300 nodes or 30 closed contours per glyph on average, or
// a picture traced into an outline. Type 1 and the .otf's 'CFF ' table,
// which the CFF builder makes through this writer, alike.
TEST(T1Writer, ComplexFontsAreNotAutohinted) {
  // A closed polygon of n nodes.
  auto polygon = [](std::size_t n) {
    ku::Contour c;
    for (std::size_t k = 0; k < n; ++k) {
      const double a = 6.283185307179586 * static_cast<double>(k) / static_cast<double>(n);
      c.nodes.emplace_back(k ? Node::Line : Node::Move, std::round(500 + 400 * std::cos(a)),
                           std::round(350 + 300 * std::sin(a)));
    }
    return c;
  };
  struct Case {
    const char* what;
    std::size_t fillerNodes;     // one contour of that many nodes, or
    std::size_t fillerContours;  // that many four-node squares
    bool picture;
    bool hinted;
  };
  // "I" has 4 nodes and 1 contour; the filler makes up the average.
  const Case cases[] = {
      {"300 nodes on average", 596, 0, false, true},
      {"301 nodes on average", 598, 0, false, false},
      {"30 contours on average", 0, 59, false, true},
      {"31 contours on average", 0, 61, false, false},
      {"a traced picture", 0, 1, true, false},
  };
  for (bool type2 : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(type2 ? "CFF builder: " : "Type 1: ") + c.what);
      TestFont t;
      t.add("I", 300, {rectangle(100, 0, 180, 700)});
      std::vector<ku::Contour> filler;
      if (c.fillerNodes) filler.push_back(polygon(c.fillerNodes));
      for (std::size_t k = 0; k < c.fillerContours; ++k)
        filler.push_back(rectangle(double(k % 10) * 60, double(k / 10) * 60, double(k % 10) * 60 + 40,
                                   double(k / 10) * 60 + 40));
      t.add("filler", 1000, filler);
      if (c.picture) {
        ku::Shape inked;
        inked.picture.create(8, 8, 8);
        std::vector<std::uint8_t> grey(64, 255);
        inked.picture.setData(grey.data(), 64);
        inked.matrix = ku::Matrix(10, 0, 0, -10, 0, 80);
        t.add("square", 1000)->kumoData()->addShape(inked);
      }
      ku::Options::Type1 options = asciiOptions();
      options.type2 = type2;
      options.autohint = true;
      const auto cs = charstrings(split(t.write(options)).priv);
      const std::string i = disassemble(cs.at("/I"));
      EXPECT_EQ(i.find("stem") != std::string::npos, c.hinted) << i;
      if (c.picture) {
        const std::string traced = disassemble(cs.at("/square"));
        EXPECT_NE(traced.find("lineto"), std::string::npos) << traced;
        EXPECT_EQ(traced.find("stem"), std::string::npos) << traced;
      }
    }
  }
}

TEST(T1Writer, GlyphPreparation) {
  TestFont t;
  t.add(".notdef", 500);
  t.add("A", 600, {rectangle(20, 0, 580, 700)});
  t.add("acute", 300, {rectangle(30, 750, 120, 900)});
  // The base component moved: no accent form, the outlines are merged.
  ku::Glyph* shifted = t.add("Agrave", 600);
  shifted->components = {ku::Component("A", ku::Matrix::translation(5, 0)),
                         ku::Component("acute", ku::Matrix::translation(200, 50))};
  // Clockwise outline (negative area) with hint replacement: reversed, and
  // the replacement dropped since its node no longer matches.
  ku::Contour clockwise;
  clockwise.nodes = {Node(Node::Move, 0, 0), Node(Node::Line, 0, 100), Node(Node::Line, 100, 100),
                     Node(Node::Line, 100, 0)};
  ku::Contour open = rectangle(300, 300, 400, 400);
  open.open = true;
  ku::Glyph* b = t.add("B", 600, {clockwise});
  b->findKumoData()->bodyLayer().addContour(open);
  ku::Layer& body = b->findKumoData()->bodyLayer();
  body.hints = {ku::Hint(0, 20, true), ku::Hint(80, 20, true)};
  body.hintCommands = {{1, 0}, {3, 2}, {1, 1}};
  std::string text = t.write(asciiOptions());
  auto cs = charstrings(split(text).priv);
  EXPECT_EQ(disassemble(cs.at("/Agrave")),
            "25 600 hsbw\n0 vmoveto\n560 hlineto\n700 vlineto\n-560 hlineto\nclosepath\n"
            "205 100 rmoveto\n90 hlineto\n150 vlineto\n-90 hlineto\nclosepath\nendchar\n");
  // Counter-clockwise now, the open contour gone; without replacement
  // commands every hint of the layer is in the one set.
  EXPECT_EQ(disassemble(cs.at("/B")),
            "0 600 hsbw\n0 20 hstem\n80 20 hstem\n100 hmoveto\n100 vlineto\n-100 hlineto\n-100 vlineto\n"
            "closepath\nendchar\n");
  EXPECT_EQ(cs.count("subr 5"), 0u);
  // With decompose set the accented glyph is merged too.
  TestFont u;
  u.add(".notdef", 500);
  u.add("A", 600, {rectangle(20, 0, 580, 700)});
  u.add("acute", 300, {rectangle(30, 750, 120, 900)});
  u.add("Aacute", 600)->components = {ku::Component("A", ku::Matrix()),
                                       ku::Component("acute", ku::Matrix::translation(200, 50))};
  ku::Options::Type1 options = asciiOptions();
  options.decompose = true;
  std::string merged = disassemble(charstrings(split(u.write(options)).priv).at("/Aacute"));
  EXPECT_EQ(merged.find("seac"), std::string::npos) << merged;
  EXPECT_NE(merged.find("closepath\n210 100 rmoveto"), std::string::npos) << merged;
}

// A glyph drawn only as a picture: the log names the output it is left out
// of, a Type 1 font or the .otf's 'CFF ' table the CFF builder writes.
TEST(T1Writer, PictureGlyphsAreTracedOrNamed) {
  for (bool type2 : {false, true}) {
    SCOPED_TRACE(type2 ? "CFF builder" : "Type 1");
    TestFont t;
    t.add(".notdef", 500);
    // No ink: named in the log line. Ink: traced into an outline.
    ku::Shape blank, inked;
    blank.picture.create(2, 2, 32);
    inked.picture.create(8, 8, 8);
    std::vector<std::uint8_t> grey(64, 255);
    inked.picture.setData(grey.data(), 64);
    inked.matrix = ku::Matrix(10, 0, 0, -10, 0, 80);  // pixel rows run downwards
    t.add("emoji", 1000)->kumoData()->addShape(blank);
    ku::Glyph* traced = t.add("square", 1000);
    traced->kumoData()->addShape(inked);
    ku::Options::Type1 options = asciiOptions();
    options.type2 = type2;
    options.autohint = false;
    testsupport::LogCapture log;
    std::ostringstream out;
    t1::Writer writer(t.package(), &out);
    EXPECT_TRUE(writer.write(options));
    EXPECT_EQ(log.text(), std::string(type2 ? "OpenType output ('CFF ' table)" : "Type 1 output") +
                              ": the pictures of 1 glyph(s) have no ink or could not be traced; they are written "
                              "without those outlines: \"emoji\"\n");
    EXPECT_EQ(traced->kumoData()->layers().front().shapes.front().contours.size(), 0u) << "the font's glyph is kept";
  }
}

// A clockwise outline without hint replacement is reversed as it is encoded,
// not in a copy: the charstring, the node average and the source glyph are
// as if it had been reversed in place, whatever the direction option says.
TEST(T1Writer, ClockwiseOutlinesReversedWithoutCopies) {
  ku::Contour clockwise, curved;
  clockwise.nodes = {Node(Node::Move, 0, 0), Node(Node::Line, 0, 100), Node(Node::Line, 100, 100),
                     Node(Node::Line, 100, 0)};
  // Ends on a curve: reversing adds a closing node.
  curved.nodes = {Node(Node::Move, 200, 0), Node(Node::Line, 200, 100), Node(Node::Cubic, 250, 150),
                  Node(Node::Cubic, 300, 50)};
  auto reversed = [](ku::Contour c) {
    c.reverse();
    return c;
  };
  for (bool fix : {true, false})
  for (bool autohint : {false, true}) {
    SCOPED_TRACE(fix);
    SCOPED_TRACE(autohint);
    ku::Options::Type1 options = asciiOptions();
    options.fixDirection = fix;
    options.autohint = autohint;
    TestFont source, flipped;
    source.add(".notdef", 500);
    flipped.add(".notdef", 500);
    ku::Glyph* b = source.add("B", 600, {clockwise, curved});
    flipped.add("B", 600, {reversed(clockwise), reversed(curved)});
    const ku::KumoData* data = std::as_const(*b).findKumoData();
    const std::vector<Node> nodes = data->layers().front().shapes.front().contours.front().nodes;

    EXPECT_EQ(disassemble(charstrings(split(source.write(options)).priv).at("/B")),
              disassemble(charstrings(split(flipped.write(options)).priv).at("/B")));
    std::ostringstream a, c;
    t1::Writer one(source.package(), &a), two(flipped.package(), &c);
    ASSERT_TRUE(one.write(options));
    ASSERT_TRUE(two.write(options));
    EXPECT_EQ(one.averageNodes(), two.averageNodes());
    EXPECT_EQ(one.averageContours(), two.averageContours());
    // The source kept its data object and its clockwise nodes.
    EXPECT_EQ(std::as_const(*b).findKumoData(), data);
    EXPECT_EQ(data->layers().front().shapes.front().contours.front().nodes, nodes);
  }
}

// The direction the writer settles while preparing a glyph it leaves as
// it is, and hands to the encoder, is the one the encoder's own measure of
// the outline gives: shapes and layers mirrored by their matrices, a glyph
// of no area and one whose contours turn both ways.
TEST(T1Writer, DirectionSettledInPreparationIsTheEncoders) {
  ku::Contour counter = rectangle(50, 0, 550, 700);
  ku::Contour clockwise = counter, small = rectangle(100, 100, 200, 200), flat;
  clockwise.reverse();
  flat.nodes = {Node(Node::Move, 0, 0), Node(Node::Line, 100, 100), Node(Node::Line, 300, 300)};
  TestFont t;
  t.add(".notdef", 500);
  t.add("counter", 600, {counter});
  t.add("clockwise", 600, {clockwise});
  t.add("flat", 600, {flat});
  t.add("mixed", 600, {clockwise, small});
  // Drawn mirrored by its shape's matrix, or by its layer's.
  ku::Shape shape;
  shape.contours = {counter};
  shape.matrix = ku::Matrix(-1, 0, 0, 1, 600, 0);
  t.add("shapeMirrored", 600)->kumoData()->bodyLayer().shapes.push_back(shape);
  ku::Glyph* layerMirrored = t.add("layerMirrored", 600, {counter, small});
  layerMirrored->kumoData()->bodyLayer().matrix = ku::Matrix(1, 0, 0, -1, 0, 700);
  ku::Glyph* both = t.add("bothMirrored", 600);
  both->kumoData()->bodyLayer().shapes.push_back(shape);
  both->kumoData()->bodyLayer().matrix = ku::Matrix(1, 0, 0, -1, 0, 700);

  const ku::GlyphSet set(&t.font->glyphs);
  for (bool fix : {true, false}) {
    SCOPED_TRACE(fix);
    ku::Options::Type1 options = asciiOptions();
    options.fixDirection = fix;
    std::vector<t1::CharString> written;
    std::ostringstream out;
    t1::Writer writer(t.package(), &out);
    writer.impl().setCharStringSink(&written);
    ASSERT_TRUE(writer.write(options));
    ASSERT_EQ(written.size(), t.font->glyphs.size());
    for (const t1::CharString& entry : written) {
      SCOPED_TRACE(entry.name);
      // Reversed or not by the outline's own measure, whatever the option.
      ps::PsOutline outline;
      outline.fixDirection = true;
      outline.generate(set.find(entry.name), &set);
      ps::Charstring expected;
      expected.putLeadingBytes(4);
      ps::PsEncoder::writeOperators(outline, expected);
      EXPECT_EQ(entry.bytes, expected.bytes);
    }
  }
}

// Glyphs the writer edits (open contours dropped, outlines reversed where
// that clears their replacement commands) are edited in copies, whether or
// not another glyph drew them as components before: the font is left as
// it was, and writing it again gives the same program.
TEST(T1Writer, EditedGlyphsLeaveTheFontAsItWas) {
  ku::Contour clockwise = rectangle(0, 0, 100, 100), open = rectangle(300, 300, 400, 400);
  clockwise.reverse();
  open.open = true;
  TestFont t;
  t.add(".notdef", 500);
  t.add("A", 600, {rectangle(20, 0, 580, 700)});
  // Drawn before its base is edited; decomposed, or drawn from its parts.
  ku::Glyph* ab = t.add("AB", 600);
  ab->components = {ku::Component("A", ku::Matrix()), ku::Component("B", ku::Matrix::translation(5, 0))};
  ku::Glyph* aa = t.add("AA", 600);
  aa->components = {ku::Component("A", ku::Matrix()), ku::Component("A", ku::Matrix::translation(600, 0))};
  ku::Glyph* b = t.add("B", 600, {clockwise, open});
  ku::Layer& body = b->findKumoData()->bodyLayer();
  body.hints = {ku::Hint(0, 20, true), ku::Hint(80, 20, true)};
  body.hintCommands = {{1, 0}, {3, 2}, {1, 1}};
  ku::Glyph* c = t.add("C", 600, {rectangle(0, 0, 50, 50), open});
  const ku::KumoData* bData = std::as_const(*b).findKumoData();
  const ku::KumoData* cData = std::as_const(*c).findKumoData();
  const std::vector<ku::Contour> bContours = bData->layers().front().shapes.front().contours;
  const std::vector<ku::Contour> cContours = cData->layers().front().shapes.front().contours;
  for (bool decompose : {false, true}) {
    SCOPED_TRACE(decompose);
    ku::Options::Type1 options = asciiOptions();
    options.decompose = decompose;
    const std::string first = t.write(options);
    const auto cs = charstrings(split(first).priv);
    EXPECT_EQ(disassemble(cs.at("/C")),
              "0 600 hsbw\n0 vmoveto\n50 hlineto\n50 vlineto\n-50 hlineto\nclosepath\nendchar\n");
    EXPECT_EQ(t.write(options), first);
    EXPECT_EQ(std::as_const(*b).findKumoData(), bData);
    EXPECT_EQ(std::as_const(*c).findKumoData(), cData);
    EXPECT_EQ(bData->layers().front().shapes.front().contours, bContours);
    EXPECT_EQ(cData->layers().front().shapes.front().contours, cContours);
    EXPECT_EQ(bData->layers().front().hintCommands.size(), 3u);
    for (const ku::Glyph* composite : {ab, aa}) {
      EXPECT_EQ(composite->components.size(), 2u);
      EXPECT_EQ(std::as_const(*composite).findKumoData(), nullptr);
    }
  }
}

TEST(T1Writer, HintSubroutinesNumberedInGlyphOrderOnAnyThreadCount) {
  // Enough glyphs for several workers; glyph i and i + 150 have equal sets.
  TestFont t;
  t.add(".notdef", 500);
  std::vector<const ku::Glyph*> glyphs;
  std::vector<const ku::KumoData*> data;
  for (int i = 0; i < 300; ++i) {
    ku::Glyph* g = t.add("g" + std::to_string(i), 600, {rectangle(50, 0, 550, 700)});
    ku::Layer& body = g->findKumoData()->bodyLayer();
    body.hints = {ku::Hint(0, 50, true), ku::Hint(100, 20 + i % 150, false)};
    body.hintCommands = {{1, 0}, {3, 2}, {2, 1}};
    glyphs.push_back(g);
    data.push_back(std::as_const(*g).findKumoData());
  }
  std::string one;
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    ku::setWorkerCount(workers);
    std::string written = t.write(asciiOptions());
    ku::setWorkerCount(0);
    if (one.empty())
      one = written;
    EXPECT_EQ(written, one);
    Program p = split(written);
    EXPECT_NE(p.priv.find("/Subrs 155 array\r"), std::string::npos);
    auto cs = charstrings(p.priv);
    for (int i : {0, 1, 149, 150, 299}) {
      SCOPED_TRACE(i);
      EXPECT_NE(disassemble(cs.at("/g" + std::to_string(i))).find(std::to_string(5 + i % 150) + " 1 3 callothersubr"),
                std::string::npos);
    }
    EXPECT_EQ(disassemble(cs.at("subr 154")), "50 169 vstem\nreturn\n");
  }
  // The font's glyphs keep their data objects and commands as they were.
  for (std::size_t i = 0; i < data.size(); ++i) {
    ASSERT_EQ(glyphs[i]->findKumoData(), data[i]);
    EXPECT_EQ(data[i]->layers().front().hintCommands[1].subroutine, -1);
  }
}

// Glyphs are encoded a batch at a time, and a glyph's copy goes once its
// charstring is out: any batch size, on any thread count, gives the same
// program, with glyphs drawn as components (accent form and merged),
// reversed ones, replacement sets shared across batches and plain ones.
TEST(T1Writer, SameProgramWhateverTheBatches) {
  TestFont t;
  t.add(".notdef", 500);
  t.add("A", 600, {rectangle(20, 0, 580, 700)});
  t.add("acute", 300, {rectangle(30, 750, 120, 900)});
  for (int i = 0; i < 24; ++i) {
    ku::Contour outline = rectangle(50, 0, 550, 700);
    // Every fifth glyph clockwise, which the encoder reverses.
    if (i % 5 == 4)
      outline.reverse();
    ku::Glyph* g = t.add("g" + std::to_string(i), 600, {outline});
    if (i % 3 == 2)
      continue;
    ku::Layer& body = g->findKumoData()->bodyLayer();
    body.hints = {ku::Hint(0, 50, true), ku::Hint(100, 20 + i % 7, false)};
    body.hintCommands = {{1, 0}, {3, 2}, {2, 1}};
  }
  t.add("Aacute", 600)->components = {ku::Component("A", ku::Matrix()),
                                       ku::Component("acute", ku::Matrix::translation(200, 50))};
  t.add("g7.alt", 600)->components = {ku::Component("g7", ku::Matrix::translation(10, 0))};
  t.add("Agrave", 600)->components = {ku::Component("A", ku::Matrix::translation(5, 0)),
                                       ku::Component("acute", ku::Matrix::translation(200, 50))};
  const std::string whole = t.write(asciiOptions());
  // Sets shared by glyphs of different batches.
  ASSERT_EQ(charstrings(split(whole).priv).count("subr 7"), 1u);
  for (std::size_t together : {1u, 2u, 5u, 13u}) {
    for (unsigned workers : {1u, 4u}) {
      SCOPED_TRACE(std::to_string(together) + " together, " + std::to_string(workers) + " workers");
      t.glyphsTogether = together;
      ku::setWorkerCount(workers);
      const std::string written = t.write(asciiOptions());
      ku::setWorkerCount(0);
      EXPECT_TRUE(written == whole) << crToLf(written);
    }
  }
}

// Composites drawn by no other glyph, whose trees the loop has finished
// changing when it meets them, are decomposed on the workers once the
// others are done: the program is the one a single thread writes. Among
// them glyphs drawn from a reversed glyph and from an earlier composite,
// beside composites that stay in the loop (drawn from an edited glyph still
// to come, drawn by another composite, or drawing a later one).
TEST(T1Writer, CompositesDecomposedOnWorkersAsOnOneThread) {
  TestFont t;
  t.add(".notdef", 500);
  for (int k = 0; k < 10; ++k) {
    ku::Contour outline = rectangle(10 * k, 0, 100 + 10 * k, 300 + k);
    // Clockwise: reversed by the encoder, or edited with its open contour.
    if (k == 3 || k == 5)
      outline.reverse();
    std::vector<ku::Contour> contours = {outline};
    if (k == 5) {
      ku::Contour open = rectangle(0, 400, 50, 450);
      open.open = true;
      contours.push_back(open);
    }
    t.add("base" + std::to_string(k), 600, contours);
  }
  // Enough composites for the workers to share them.
  constexpr int kComposites = 1100;
  for (int i = 0; i < kComposites; ++i)
    t.add("c" + std::to_string(i), 600)->components = {
        ku::Component("base" + std::to_string(i % 10), ku::Matrix::translation(i % 37, 0)),
        ku::Component("base" + std::to_string((i + 3) % 10), ku::Matrix::translation(0, i % 41))};
  t.add("cc", 600)->components = {ku::Component("c1", ku::Matrix::translation(5, 5)),
                                   ku::Component("base0", ku::Matrix())};
  // "late" holds its outline in a layer of another name, which settling
  // makes its "Body": "early" meets it before and draws none of it, "after"
  // meets it settled and draws it.
  t.add("huge", 600, {rectangle(-100, -100, 700, 700)});
  t.add("early", 600)->components = {ku::Component("late", ku::Matrix()), ku::Component("huge", ku::Matrix())};
  t.add("late", 600, {rectangle(0, 0, 500, 500)})->findKumoData()->editLayers().front().name = "Sketch";
  t.add("after", 600)->components = {ku::Component("late", ku::Matrix::translation(3, 0))};
  ku::Options::Type1 options = asciiOptions();
  options.decompose = true;
  ku::setWorkerCount(1);
  const std::string alone = t.write(options);
  ku::setWorkerCount(4);
  const std::string spread = t.write(options);
  ku::setWorkerCount(0);
  EXPECT_TRUE(spread == alone);
  auto cs = charstrings(split(spread).priv);
  ASSERT_EQ(cs.count("/c0"), 1u);
  for (const char* name : {"/c0", "/c2", "/c5", "/cc"}) {
    SCOPED_TRACE(name);
    const std::string text = disassemble(cs.at(name));
    EXPECT_EQ(text.find("seac"), std::string::npos) << text;
    // The two (or three) rectangles drawn.
    std::size_t closed = 0;
    for (std::size_t at = text.find("closepath"); at != std::string::npos; at = text.find("closepath", at + 1))
      ++closed;
    EXPECT_EQ(closed, std::string(name) == "/cc" ? 3u : 2u) << text;
  }
  // Only the outline of "huge" in the one, only that of "late" in the other.
  EXPECT_EQ(disassemble(cs.at("/early")).find("500 vlineto"), std::string::npos);
  EXPECT_NE(disassemble(cs.at("/after")).find("500 vlineto"), std::string::npos);
}

// A glyph the composites draw that the writer copies to edit (an open
// contour to close) is counted once against the font's component budget,
// whether a composite met it before its copy was made or after: the font,
// made in memory, is as big as the bytes the one glyph the trees draw and
// the 60 composites' records hold (a byte for each of its points, 8 for
// each composite of one component), and its trees may draw a point for
// each 12 of the 64 bytes an output may repeat for each of those.
TEST(T1Writer, AGlyphCopiedToEditCountsOnceInTheComponentBudget) {
  constexpr int kNodes = 20000;  // past the budget's floor once multiplied
  ku::Contour open;
  open.open = true;
  open.nodes.push_back(Node(Node::Move, 0, 0));
  for (int k = 1; k < kNodes; ++k) open.nodes.push_back(Node(Node::Line, k % 2 ? 10 : 0, k / 10.0));
  TestFont t;
  t.add(".notdef", 500);
  auto composite = [&](int i) {
    t.add("c" + std::to_string(i), 600)->components = {ku::Component("big", ku::Matrix::translation(i, 0))};
  };
  for (int i = 0; i < 10; ++i) composite(i);
  t.add("big", 600, {open});
  for (int i = 10; i < 60; ++i) composite(i);
  ku::Options::Type1 options = asciiOptions();
  options.decompose = true;
  std::string text;
  {
    testsupport::LogCapture log;
    std::ostringstream out;
    t1::Writer writer(t.package(), &out);
    ASSERT_TRUE(writer.write(options));
    text = log.text();
  }
  const std::string allowed =
      "allowed (" + std::to_string(64 * (kNodes + 60 * 8) / 12) + ") are written without their components";
  EXPECT_NE(text.find(allowed), std::string::npos) << text;
}

// A composite of plain glyphs that no other glyph draws is drawn by the
// encoder from its components, without a decomposed copy: its charstring,
// its direction and the counts the writer reports are those of the same
// glyph decomposed beforehand, in the Type 1 program and handed on as Type
// 2. Among them a composite with an outline of its own before its parts,
// scaled, rotated and mirrored parts (the last turning the whole glyph
// clockwise), a part drawn twice and one missing, and a composite drawn by
// another, which is decomposed as before.
TEST(T1Writer, CompositesDrawnInPlaceAsDecomposed) {
  ku::Contour round, clockwise = rectangle(0, 0, 80, 80);
  round.nodes = {Node(Node::Move, 0, 0),      Node(Node::Off, 100, -40), Node(Node::Off, 210, 30),
                 Node(Node::Off, 230, 170),   Node(Node::Line, 120, 260), Node(Node::Off, 10, 250),
                 Node(Node::Off, -30, 120)};
  clockwise.reverse();
  auto build = [&](bool decomposed) {
    TestFont t;
    t.add(".notdef", 500);
    t.add("bar", 300, {rectangle(0, 0, 100, 700)});
    t.add("round", 300, {round});
    t.add("cw", 300, {clockwise});
    t.add("plain", 600)->components = {ku::Component("bar", ku::Matrix()),
                                       ku::Component("round", ku::Matrix::translation(300, 0))};
    t.add("own", 600, {rectangle(0, 800, 50, 850)})->components = {
        ku::Component("round", ku::Matrix(1.5, 0, 0, 0.5, 10.25, 3)),
        ku::Component("bar", ku::Matrix(0, 1, -1, 0, 700.5, 0))};
    t.add("mirrored", 600)->components = {ku::Component("cw", ku::Matrix()),
                                          ku::Component("bar", ku::Matrix(-1, 0, 0, 1, 400, 0))};
    t.add("twice", 600)->components = {ku::Component("round", ku::Matrix()),
                                       ku::Component("missing", ku::Matrix()),
                                       ku::Component("round", ku::Matrix::translation(0, 300))};
    t.add("inner", 600)->components = {ku::Component("bar", ku::Matrix::translation(10, 0))};
    t.add("outer", 600)->components = {ku::Component("inner", ku::Matrix::translation(0, 10)),
                                       ku::Component("round", ku::Matrix())};
    if (decomposed) {
      const ku::GlyphSet set(&t.font->glyphs);
      for (const char* name : {"plain", "own", "mirrored", "twice", "outer", "inner"})
        set.find(name)->decomposeComponents(set);
    }
    return t;
  };
  const TestFont composites = build(false), decomposed = build(true);
  for (bool fix : {true, false})
    for (bool type2 : {false, true}) {
      SCOPED_TRACE(fix);
      SCOPED_TRACE(type2);
      ku::Options::Type1 options = asciiOptions();
      options.fixDirection = fix;
      options.decompose = true;
      struct Written {
        std::map<std::string, std::vector<uint8_t>> bytes;
        double nodes = 0, contours = 0;
      };
      auto write = [&](const TestFont& t) {
        Written w;
        std::vector<t1::CharString> sink;
        std::ostringstream out;
        t1::Writer writer(t.package(), &out);
        if (type2) {
          writer.impl().setCharStringSink(&sink);
          writer.impl().setType2Paths(true);
        }
        EXPECT_TRUE(writer.write(options));
        if (type2) {
          for (const t1::CharString& entry : sink) {
            // Drawn as Type 2 by the writer, or not, alike.
            std::vector<uint8_t>& bytes = w.bytes["/" + entry.name];
            bytes = entry.bytes;
            bytes.push_back(entry.type2 ? 1 : 0);
          }
        } else {
          w.bytes = charstrings(split(out.str()).priv);
        }
        w.nodes = writer.averageNodes();
        w.contours = writer.averageContours();
        return w;
      };
      const Written one = write(composites), two = write(decomposed);
      for (const char* name : {"/plain", "/own", "/mirrored", "/twice", "/outer", "/inner"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(one.bytes.count(name), 1u);
        ASSERT_EQ(two.bytes.count(name), 1u);
        if (!type2) {
          EXPECT_EQ(disassemble(one.bytes.at(name)), disassemble(two.bytes.at(name)));
        }
        EXPECT_TRUE(one.bytes.at(name) == two.bytes.at(name));
      }
      EXPECT_EQ(one.nodes, two.nodes);
      EXPECT_EQ(one.contours, two.contours);
    }
}

// The table grows past the room it was made with, keeps the first number
// of a text and tells a text it lacks, an empty one included.
TEST(NameViews, FindsWhatWasAddedAcrossGrowth) {
  std::vector<std::string> texts;
  for (int k = 0; k < 300; ++k) texts.push_back("name" + std::to_string(k) + (k % 3 ? ".alt" : ""));
  for (std::size_t expected : {0u, 300u}) {
    SCOPED_TRACE(expected);
    t1::NameViews views(expected);
    for (std::size_t k = 0; k < texts.size(); ++k) EXPECT_TRUE(views.insert(texts[k], k));
    for (std::size_t k = 0; k < texts.size(); ++k) {
      EXPECT_FALSE(views.insert(texts[k], k + 1000));
      EXPECT_EQ(views.find(texts[k]), k);
    }
    EXPECT_EQ(views.find("name300"), t1::NameViews::kNone);
    EXPECT_EQ(views.find(""), t1::NameViews::kNone);
    EXPECT_TRUE(views.insert("", 7));
    EXPECT_EQ(views.find(""), 7u);
  }
}

// A source name maps to the written name of its first glyph.
TEST(T1Writer, SourceNamesMapToTheFirstGlyphsWrittenName) {
  TestFont t;
  t.add(".notdef", 500);
  for (int k = 0; k < 200; ++k) t.add("g" + std::to_string(k), 500);
  t.add("g7", 500);
  t.add("a(b)", 500);
  t1::GlyphNames names(t.font->glyphs, *t.style, false);
  EXPECT_EQ(names.map("g7"), "g7");
  EXPECT_EQ(names.at(201), "g7.1");
  EXPECT_EQ(names.map("a(b)"), "ab");
  EXPECT_EQ(names.map("g199"), "g199");
  EXPECT_EQ(names.map("g200"), "");
}

// Where every glyph keeps its name, each is found by it; the name an
// unnamed glyph is written under is no source name.
TEST(T1Writer, SourceNamesMapWhereEveryGlyphKeepsItsName) {
  struct Case {
    std::vector<std::string> names;
    std::string lookedUp;
    std::string found;
  };
  const Case cases[] = {
      {{".notdef", "a", "b.alt"}, "b.alt", "b.alt"},
      {{".notdef", "a", "b.alt"}, "glyph2", ""},
      {{".notdef", "a", ""}, "a", "a"},
      {{".notdef", "a", ""}, "glyph2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookedUp + " of " + std::to_string(c.names.size()));
    TestFont t;
    for (const std::string& name : c.names) t.add(name, 500);
    t1::GlyphNames names(t.font->glyphs, *t.style, false);
    EXPECT_EQ(names.map(c.lookedUp), c.found);
    EXPECT_EQ(names.at(2), c.names[2].empty() ? "glyph2" : c.names[2]);
  }
}

}}  // namespace KESTREL_UNITY_ID
