// Vellum photo-fonts: header, glyphs with one layer per image and one picture
// shape per size, pictures embedded or beside the file, code points and
// pairs; a real colour font's pictures written by tests/io/make_vlm.py.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <zlib.h>
#include <sstream>

#include "io/parser.h"
#include "io/vlm/vlmparser.h"
#include "iotest.h"
#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/package.h"
#include "model/png.h"
#include "model/style.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using iotest::run;
using iotest::ScratchFolder;
namespace fonts = testsupport::fonts;

struct Read {
  ku::Package package;
  bool ok = false;
  std::map<std::string, int> notes;
  std::string error;

  ku::Font& font() { return *package.font; }
  ku::Glyph& glyph(std::size_t i) { return **std::next(font().glyphs.begin(), std::ptrdiff_t(i)); }
  std::vector<std::string> layerNames(std::size_t i) {
    std::vector<std::string> names;
    if (const ku::KumoData* data = glyph(i).findKumoData())
      for (const ku::Layer& layer : data->layers()) names.push_back(layer.name);
    return names;
  }
};

Read readVlm(const std::string& xml, const std::string& folder = "/nonexistent/") {
  Read r;
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  font->init();
  r.package = ku::Package(style.get(), font.get());
  std::istringstream in(xml);
  vlm::Parser parser;
  const bool headerOnly = false;
  r.ok = parser.parse(&in, &r.package, folder, &headerOnly);
  r.notes = parser.notes();
  r.error = parser.error();
  return r;
}

std::string doc(const std::string& body) { return "<vellum>" + body + "</vellum>"; }

std::string fnv1a(const ku::Bitmap& bitmap) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (int y = 0; y < bitmap.height(); ++y) {
    const std::uint8_t* row = bitmap.data() + std::size_t(y) * std::size_t(bitmap.rowBytes());
    for (int x = 0; x < bitmap.width() * 4; ++x) h = (h ^ row[x]) * 0x100000001b3ull;
  }
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// A small opaque PNG of w x h pixels.
std::string png(int w, int h) {
  ku::Bitmap bitmap;
  bitmap.create(w, h, 32);
  std::ostringstream out;
  ku::PngWriter().encodeImageDataUri(0, &bitmap, &out);
  return out.str();
}

std::string base64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = std::uint8_t(bytes[i]) << 16 | std::uint8_t(bytes[i + 1]) << 8 | std::uint8_t(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
  }
  if (i < bytes.size()) {
    std::uint32_t v = std::uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= std::uint8_t(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string shape(const std::string& ref, int ppm, const char* source = "embedded", int w = 4, int h = 4) {
  return "<shape " + std::string(source) + "=\"" + ref + "\"><ppm v=\"" + std::to_string(ppm) +
         "\"/><bbox x=\"0\" y=\"0\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
         "\"/><base x=\"0\" y=\"" + std::to_string(h) + "\"/><delta x=\"10\" y=\"0\"/></shape>";
}

// --- a real colour font ---------------------------------------------------------

TEST(VlmRealFont, PicturesEqualPilsDecodingOfTheSamePngs) {
  KESTREL_REQUIRE_FONT(fonts::kNotoColorEmoji);
  ScratchFolder folder;
  const std::string vlm = folder / "emoji.vlm", expect = folder / "expect.txt";
  auto [status, text] = run("/usr/bin/python3 " + std::string(KESTREL_FIXTURES_DIR) + "/../io/make_vlm.py " +
                            fonts::kNotoColorEmoji + " " + vlm + " --limit 40 --files 6 --expect " + expect + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  ASSERT_TRUE(iotest::writeFile(folder / "emoji.fea", "feature liga { sub zero by asterisk; } liga;\n"));

  testsupport::LogCapture log;
  io::Parser loader(vlm);
  ASSERT_TRUE(loader.parse(nullptr)) << log.text();
  EXPECT_TRUE(log.text().empty()) << log.text();
  ASSERT_EQ(loader.packages().size(), 1u);
  ku::Font& font = *loader.packages()[0].font;
  EXPECT_EQ(font.sourceKind, ku::Font::kSourceVlm);
  EXPECT_TRUE(ku::hasLayout(font.features));
  std::istringstream lines(testsupport::readFile(expect));
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, digest, codes;
    int w = 0, h = 0, advance = 0;
    fields >> name >> w >> h >> digest >> advance >> codes;
    SCOPED_TRACE(name);
    ku::Glyph* g = font.findGlyph(name);
    ASSERT_NE(g, nullptr);
    const ku::KumoData* data = g->findKumoData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->layers().size(), 2u);
    EXPECT_EQ(data->layers().front().name, "Body");
    EXPECT_EQ(data->layers().back().name, "Layer 2");
    const ku::Layer& body = data->layers().front();
    ASSERT_EQ(body.shapes.size(), 2u);  // the strike's size and twice that
    for (const ku::Shape& s : body.shapes) {
      EXPECT_EQ(s.picture.width(), w);
      EXPECT_EQ(s.picture.height(), h);
      EXPECT_EQ(fnv1a(s.picture), digest);
    }
    EXPECT_EQ(fnv1a(data->layers().back().shapes.at(0).picture), digest);
    EXPECT_NEAR(g->advance.x, advance, 0.5);
    char hex[16];
    std::string got;
    for (std::uint32_t c : g->unicodes) {
      std::snprintf(hex, sizeof hex, "%04X", c);
      got += (got.empty() ? "" : ",") + std::string(hex);
    }
    EXPECT_EQ(got, codes);
    ++checked;
  }
  EXPECT_EQ(checked, 40);
  EXPECT_EQ(font.glyphs.size(), 41u);  // and .notdef
  std::list<ku::Pair> pairs;
  ku::getPairs(font.features, pairs);
  EXPECT_EQ(pairs.size(), 1u);
}

// --- small documents, one rule each ---------------------------------------------

TEST(VlmReader, HeaderGlyphOrderLayersCodePointsAndPairs) {
  const std::string pic = "<data><image id=\"P\" type=\"photo\">" + base64(png(4, 4)) + "</image></data>";
  struct Case {
    const char* what;
    std::string xml;
    std::vector<std::string> names;
  } cases[] = {
      {"no .notdef", doc("<glyph id=\"a\"/>"), {".notdef", "a"}},
      {".notdef in the middle", doc("<glyph id=\"a\"/><glyph id=\".notdef\"/><glyph id=\"b\"/>"), {".notdef", "a", "b"}},
  };
  EXPECT_EQ(readVlm(cases[0].xml).glyph(0).advance.x, 200);  // a fifth of 1000 units
  for (Case& c : cases) {
    Read r = readVlm(c.xml);
    ASSERT_TRUE(r.ok) << c.what;
    std::vector<std::string> names;
    for (ku::Glyph* g : r.font().glyphs) names.push_back(g->name);
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(r.glyph(0).findKumoData(), nullptr) << c.what;
  }

  Read r = readVlm(doc("<header><upm>2048</upm><descender>250</descender><family>F</family></header>" + pic +
                       "<glyph id=\"g\"><image id=\"v0\">" + shape("p", 20) + "</image><image id=\"v0\">" +
                       shape("P", 10) + shape("P", 40) + "</image><image id=\"x\">" + shape("p", 20) +
                       "</image></glyph><glyph id=\"h\"><image id=\"e\"/><image id=\"second\">" + shape("P", 20) +
                       "</image></glyph><map id=\"g\" unc=\"0x41\"/><map id=\"g\" unc=\"066\"/>"
                       "<map id=\"g\" unc=\"0x110000\"/><pair left=\"g\" right=\"h\" x=\"-7\"/>"
                       "<pair right=\"h\" left=\"g\" x=\"-9\"/>"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.package.style->metrics.unitsPerEm, 2048);
  EXPECT_EQ(r.package.style->metrics.descender, -250);
  EXPECT_EQ(r.layerNames(1), (std::vector<std::string>{"Body", "Layer 2", "x"}));
  EXPECT_EQ(r.layerNames(2), (std::vector<std::string>{"Body"}));
  // Shapes by size, smallest first: 10 then 40 pixels per em.
  const ku::Layer& second = *std::next(r.glyph(1).findKumoData()->layers().begin());
  ASSERT_EQ(second.shapes.size(), 2u);
  EXPECT_NEAR(second.shapes[0].matrix.a, 204.8, 1e-9);
  EXPECT_EQ(second.shapes[0].picture.width(), 4);
  EXPECT_NEAR(r.glyph(1).advance.x, 10 * 2048 / 10.0, 1e-9);
  EXPECT_EQ(r.glyph(1).unicodes, (std::vector<std::uint32_t>{0x41, 066}));
  EXPECT_EQ(r.notes["code points above U+10FFFF"], 1);
  std::list<ku::Pair> pairs;
  ku::getPairs(r.font().features, pairs);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs.front().value, -7);
}

TEST(VlmReader, HostilePicturesAreLeftOutWithANote) {
  ScratchFolder folder, outside;
  ASSERT_TRUE(iotest::writeFile(folder / "ok.png", png(3, 3)));
  ASSERT_TRUE(iotest::writeFile(outside / "x.png", png(3, 3)));
  // A PNG whose header claims 100 000 x 100 000 pixels.
  std::string huge = png(1, 1);
  testsupport::set32(huge, 16, 100000);
  testsupport::set32(huge, 20, 100000);
  testsupport::set32(huge, 29, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17)));
  ASSERT_TRUE(iotest::writeFile(folder / "huge.png", huge));
  const std::string svg = "<image id=\"S\" type=\"svg\"><path d=\"M0 0L1 1\"/><text>a &amp; b &lt; c</text></image>";
  // 4 MiB of junk photo text: far past any parser buffer, so the text
  // is gathered over many calls before it is refused.
  const std::string data = "<data>" + svg + "<image id=\"junk\" type=\"photo\">" + std::string(4 << 20, 'A') +
                           "</image><photo>" + base64(png(2, 2)) + "</photo></data>";
  const std::string xml = doc(data + "<glyph id=\"g\"><image>" + shape("ok.png", 0, "file") + shape("ok.png", 10, "file") +
                              shape("S", 10) + shape("../" + outside.path().substr(outside.path().rfind('/') + 1) + "/x.png", 10, "file") +
                              shape(outside / "x.png", 10, "file") + shape("huge.png", 10, "file") + shape("junk", 10) +
                              "</image></glyph>");
  Read r = readVlm(xml, folder.path() + "/");
  ASSERT_TRUE(r.ok) << r.error;
  const ku::Layer& body = r.glyph(1).findKumoData()->layers().front();
  ASSERT_EQ(body.shapes.size(), 6u);  // the shape of 0 pixels per em is left out
  EXPECT_EQ(body.shapes[0].picture.width(), 3);
  for (std::size_t i = 1; i < body.shapes.size(); ++i) EXPECT_TRUE(body.shapes[i].picture.isEmpty()) << i;
  EXPECT_EQ(r.notes["picture sizes without pixels per em"], 1);
  // Both outside references name the same file: it is tried, and noted, once.
  EXPECT_EQ(r.notes["picture files that cannot be opened"], 1);
  // The file whose header claims 100 000 x 100 000 pixels is weighed
  // before it is decoded.
  EXPECT_EQ(r.notes["photo files that are no PNG"], 0);
  EXPECT_EQ(r.notes["pictures past the decoding budget"], 1);
  EXPECT_EQ(r.notes["embedded photos that are no PNG"], 1);

  // A photo record naming a photo that an SVG record also names: the SVG
  // record never takes it as SVG.
  r = readVlm(doc("<data><image id=\"P\" type=\"photo\">" + base64(png(2, 2)) + "</image></data><glyph id=\"g\">"
                  "<image type=\"svg\">" + shape("P", 10) + "</image></glyph>"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.notes["references to a picture of the other kind"], 1);
  const ku::Layer& layer = r.glyph(1).findKumoData()->layers().front();
  ASSERT_EQ(layer.shapes.size(), 1u);
  EXPECT_TRUE(layer.shapes[0].picture.isEmpty());
  EXPECT_TRUE(layer.shapes[0].contours.empty());
}

// A valid all-black PNG of side x side one-bit grey pixels: a few
// kilobytes that decode to side x side x 4 bytes.
std::string blackPng(std::uint32_t side) {
  const auto chunk = [](std::string& out, const char* type, const std::string& data) {
    testsupport::put32(out, std::uint32_t(data.size()));
    const std::string body = type + data;
    out += body;
    testsupport::put32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  std::string header;
  testsupport::put32(header, side);
  testsupport::put32(header, side);
  header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace
  const std::string rows(std::size_t(side) * (1 + (side + 7) / 8), '\0');
  std::string packed(compressBound(uLong(rows.size())), '\0');
  uLongf packedSize = uLongf(packed.size());
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
            uLong(rows.size()), 9);
  packed.resize(packedSize);
  std::string out = "\x89PNG\r\n\x1a\n";
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

// A picture of 8192 x 8192 pixels in a few kilobytes, embedded or beside
// the file, is weighed by its header and left out before a pixel is
// decoded; a small picture after it still fits the budget.
TEST(VlmReader, PicturesDeclaringMorePixelsThanTheBudgetAreNotDecoded) {
  ScratchFolder folder;
  const std::string big = blackPng(8192);
  ASSERT_LT(big.size(), 20000u);
  ASSERT_TRUE(iotest::writeFile(folder / "big.png", big));
  for (const bool inFile : {false, true}) {
    SCOPED_TRACE(inFile ? "picture file" : "embedded picture");
    const std::string xml =
        doc("<data>" + (inFile ? "" : "<image id=\"B\" type=\"photo\">" + base64(big) + "</image>") +
            "<image id=\"s\" type=\"photo\">" +
            base64(png(4, 4)) + "</image></data><glyph id=\"g\"><image>" +
            (inFile ? shape("big.png", 10, "file", 8192, 8192) : shape("B", 10, "embedded", 8192, 8192)) +
            shape("s", 20) + "</image></glyph>");
    Read r = readVlm(xml, folder.path() + "/");
    ASSERT_TRUE(r.ok) << r.error;
    const ku::Layer& body = r.glyph(1).findKumoData()->layers().front();
    ASSERT_EQ(body.shapes.size(), 2u);
    EXPECT_TRUE(body.shapes[0].picture.isEmpty());
    EXPECT_EQ(body.shapes[1].picture.width(), 4);
    EXPECT_EQ(r.notes["pictures past the decoding budget"], 1);
    EXPECT_EQ(r.notes.count("embedded photos that are no PNG"), 0u);
    EXPECT_EQ(r.notes.count("photo files that are no PNG"), 0u);
  }
}

// One small picture drawn by thousands of glyphs: each copy counts against
// a budget tied to the file's size, and a picture file named in several
// spellings is one picture.
TEST(VlmReader, PicturesDrawnByManyGlyphsStayWithinTheBudget) {
  ScratchFolder folder;
  ASSERT_TRUE(iotest::writeFile(folder / "p.png", png(512, 512)));
  std::string glyphs;
  const char* spellings[] = {"p.png", "./p.png", "P.png/../p.png"};
  for (int i = 0; i < 2000; ++i) {
    const std::string picture =
        i % 2 ? shape("E", 10, "embedded", 512, 500) : shape(spellings[i / 2 % 3], 10, "file", 512, 500);
    glyphs += "<glyph id=\"g" + std::to_string(i) + "\"><image>" + picture + "</image></glyph>";
  }
  const std::string xml =
      doc("<data><image id=\"E\" type=\"photo\">" + base64(png(512, 512)) + "</image></data>" + glyphs);
  Read r = readVlm(xml, folder.path() + "/");
  ASSERT_TRUE(r.ok) << r.error;
  std::uint64_t placed = 0;
  std::size_t drawn = 0;
  for (const ku::Glyph* g : r.font().glyphs)
    if (const ku::KumoData* data = g->findKumoData())
      for (const ku::Shape& shape : data->layers().front().shapes)
        if (!shape.picture.isEmpty()) {
          placed += std::uint64_t(shape.picture.width()) * std::uint64_t(shape.picture.height()) * 4;
          ++drawn;
        }
  // Two pictures decoded (the file once, whatever its spelling), copies
  // up to 128 bytes per byte read.
  const std::uint64_t budget = 128 * (xml.size() + testsupport::readFile(folder / "p.png").size());
  EXPECT_GT(drawn, 10u);
  EXPECT_LT(drawn, 2000u);
  EXPECT_LE(placed + 2 * 512 * 512 * 4, budget);
  EXPECT_GT(placed + 2 * 512 * 512 * 4 + 512 * 500 * 4, budget);
  EXPECT_EQ(r.notes.count("picture files that cannot be opened"), 0u);
  EXPECT_GT(r.notes["pictures past the decoding budget"], 0);
}

// SVG pictures become the glyph's coloured shapes, scaled from pixels per
// em to font units with y flipped; markup characters in the picture's text
// stay escaped on their way to the SVG reader.
TEST(VlmReader, SvgPicturesBecomeColouredShapes) {
  Read r = readVlm(doc("<data><image id=\"S\" type=\"svg\"><rect x=\"0\" y=\"0\" width=\"5\" height=\"2\" "
                       "fill=\"#ff0000\"/><text>a &amp; b &lt; c</text></image></data><glyph id=\"g\">"
                       "<image type=\"svg\">" + shape("S", 10) + "</image></glyph>"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.notes.count("SVG pictures that cannot be read"), 0u);
  const ku::Layer& body = r.glyph(1).findKumoData()->layers().front();
  ASSERT_EQ(body.shapes.size(), 1u);
  const ku::Shape& rect = body.shapes[0];
  ASSERT_EQ(rect.contours.size(), 1u);
  EXPECT_FALSE(rect.contours[0].open);
  EXPECT_GT(rect.body.color.red, rect.body.color.green);
  // 5 x 2 pixels at 10 pixels per em, in font units (1000 per em).
  const double s = 1000 / 10.0;
  EXPECT_NEAR(std::fabs(rect.area(rect.matrix)), 2 * 5 * 2 * s * s, 1e-6 * s * s);  // twice the area
}

TEST(VlmReader, EntityBombsStaySmallAndBrokenXmlIsRefused) {
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE v [<!ENTITY a \"aaaaaaaaaa\">";
  char prev = 'a';
  for (char c = 'b'; c <= 'k'; ++c) {
    bomb += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) bomb += std::string("&") + prev + ";";
    bomb += "\">";
    prev = c;
  }
  bomb += "]><vellum><header><family>&k;</family></header></vellum>";
  // Entities are never expanded: the name stays small.
  Read r = readVlm(bomb);
  EXPECT_LT(r.package.style->names.family.size(), 100u);

  r = readVlm("<vellum><glyph id=\"a\"></vellum>");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "line 1: mismatched tag");
  EXPECT_TRUE(r.font().glyphs.empty());
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
