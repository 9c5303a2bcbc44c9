// The 'SVG ' table: documents drawn into the glyphs they name (shared,
// compressed, damaged and hostile ones), and the documents written for
// coloured glyphs read back as the same layers.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/layer.h"
#include "opentype/tables/tsvg.h"
#include "tables_fixture.h"
#include "svg/svglimits.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using tables_fixture::MemoryFont;
using testsupport::LogCapture;
using testsupport::u16;
using testsupport::u32;

struct Entry {
  uint16_t first, last;
  std::string document;  // or, when `at` is set, a reference to an earlier document
  int at = -1;
  uint32_t length = 0;  // 0: the document's own length
};

// A version-0 table; entries pointing at the same document share its bytes.
std::string table(const std::vector<Entry>& entries) {
  const auto n = static_cast<uint32_t>(entries.size());
  std::string index = u16({static_cast<uint16_t>(n)}), documents;
  std::vector<uint32_t> offsets, lengths;
  for (const Entry& e : entries) {
    uint32_t offset, length = static_cast<uint32_t>(e.document.size());
    if (e.at >= 0) {
      offset = offsets[e.at];
      length = lengths[e.at];
    } else {
      offset = 2 + 12 * n + static_cast<uint32_t>(documents.size());
      documents += e.document;
    }
    offsets.push_back(offset);
    lengths.push_back(length);
    index += u16({e.first, e.last}) + u32({offset, e.length ? e.length : length});
  }
  return u16({0}) + u32({10, 0}) + index + documents;
}

std::string gzip(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const char* const kHead = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>";

std::string rect(int x, const char* fill) {
  return "<rect x='" + std::to_string(x) + "' y='-10' width='5' height='10' fill='" + fill + "'/>";
}

struct SvgFont {
  MemoryFont font;
  tables_fixture::GlyphTable* glyf = tables_fixture::addGlyphTable(font.file);
  explicit SvgFont(int glyphs = 60) {
    for (int i = 0; i < glyphs; ++i) glyf->add(("g" + std::to_string(i)).c_str());
  }
  ot::tSvg* read(const std::string& bytes) { return font.getFrom<ot::tSvg>("SVG ", bytes); }
};

// The x of each shape's first point in font units, and its fill.
std::vector<std::pair<double, ku::Color>> placed(const ku::Layer& layer) {
  std::vector<std::pair<double, ku::Color>> out;
  for (const ku::Shape& s : layer.shapes) out.emplace_back(s.matrix.map(s.contours[0].nodes[0].point).x, s.body.color);
  return out;
}

}  // namespace

TEST(SvgTable, EachGlyphGetsItsOwnElement) {
  // One document per glyph (with and without its id), one shared by a
  // range whose glyphs each have a group, a compressed one.
  std::string shared = std::string(kHead) + "<defs><path id='dot' d='M0 0h1v1h-1z'/></defs>";
  for (int g = 10; g < 60; ++g)
    shared += "<g id='glyph" + std::to_string(g) + "'>" + rect(g, "red") + "<use href='#dot'/></g>";
  shared += "</svg>";
  const std::string one = std::string(kHead) + rect(1, "#00f") + "</svg>";
  const std::string two = std::string(kHead) + "<g id='glyph2'>" + rect(2, "lime") + "</g>" + rect(99, "red") + "</svg>";
  const std::string four = std::string(kHead) + "<g id='glyph4'>" + rect(4, "#ff0") + "</g></svg>";
  SvgFont f;
  ot::tSvg* svg = f.read(table({{1, 1, one}, {2, 2, two}, {4, 4, gzip(four)}, {10, 59, shared}}));
  ASSERT_EQ(svg->pictures.size(), 53u);
  using P = std::vector<std::pair<double, ku::Color>>;
  EXPECT_EQ(placed(svg->pictures.at(1)), (P{{1, {0, 0, 1, 1}}}));
  EXPECT_EQ(placed(svg->pictures.at(2)), (P{{2, {0, 1, 0, 1}}}));
  EXPECT_EQ(placed(svg->pictures.at(4)), (P{{4, {1, 1, 0, 1}}}));
  for (int g : {10, 37, 59}) EXPECT_EQ(placed(svg->pictures.at(g)), (P{{double(g), {1, 0, 0, 1}}, {0, {0, 0, 0, 1}}}));
  // Flipped to font orientation: the rect from y -10 to 0 stands above the
  // baseline.
  const ku::Shape& s = svg->pictures.at(1).shapes[0];
  EXPECT_EQ(s.matrix, ku::Matrix(1, 0, 0, -1, 0, 0));
  EXPECT_DOUBLE_EQ(s.matrix.map(ku::Point(1, -10)).y, 10);
}

TEST(SvgTable, DamagedEntriesAreSkippedWithOneLineEach) {
  const std::string good = std::string(kHead) + rect(1, "red") + "</svg>";
  SvgFont f(5);
  LogCapture log;
  ot::tSvg* svg = f.read(table({{0, 0, "<svg><rect"},                 // not well-formed
                                {1, 1, good, -1, 1u << 30},           // beyond the table
                                {2, 9, good},                         // glyphs beyond the list
                                {3, 3, gzip("x")},                    // compressed, not SVG
                                {4, 4, "", 1}}));                     // shares a good document
  EXPECT_EQ(svg->state, ot::Table::kRead);
  ASSERT_EQ(svg->pictures.size(), 1u);
  EXPECT_EQ(svg->pictures.count(4), 1u);
  const std::string text = log.text();
  for (const char* line : {"reaching outside the table", "beyond the glyph list", "not well-formed"})
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

TEST(SvgTable, HostileTablesEndQuickly) {
  // 65,535 entries on one 4 MB document, parsed once; a gzip bomb.
  std::string big = std::string(kHead) + "<g id='glyph1'>" + rect(1, "red") + "</g>";
  while (big.size() < (4u << 20)) big += "<g id='x" + std::to_string(big.size()) + "'><rect width='1' height='1'/></g>";
  big += "</svg>";
  std::vector<Entry> entries{{1, 1, big}};
  for (int i = 1; i < 65535; ++i) entries.push_back({1, 1, "", 0});  // each shares the first
  SvgFont f(4);
  ot::tSvg* svg = f.read(table(entries));
  EXPECT_EQ(svg->pictures.size(), 1u);

  const std::string bomb = gzip(std::string(64u << 20, ' '));
  SvgFont g(4);
  LogCapture log;
  ot::tSvg* bombed = g.read(table({{1, 1, bomb}}));
  EXPECT_TRUE(bombed->pictures.empty());
  EXPECT_NE(log.text().find("inflates beyond"), std::string::npos) << log.text();
}

// "use" repeats a path ten times at each of three levels, and 200 glyphs
// draw the result: a few kilobytes that would hold 20 million nodes. The
// table's pictures stop at a budget of nodes tied to its size, with a line.
TEST(SvgTable, UseFanOutIsBoundedByTheTablesSize) {
  std::string path = "M0 0";
  for (int i = 1; i < 100; ++i) path += "L" + std::to_string(i) + " " + std::to_string(i % 7);
  std::string doc = std::string(kHead) + "<defs><path id='p0' d='" + path + "Z'/>";
  for (int level = 1; level <= 3; ++level) {
    doc += "<g id='p" + std::to_string(level) + "'>";
    for (int i = 0; i < 10; ++i) doc += "<use href='#p" + std::to_string(level - 1) + "'/>";
    doc += "</g>";
  }
  doc += "</defs>";
  for (int g = 1; g <= 200; ++g) doc += "<g id='glyph" + std::to_string(g) + "'><use href='#p3'/></g>";
  doc += "</svg>";
  const std::string bytes = table({{1, 200, doc}});
  SvgFont f(201);
  LogCapture log;
  ot::tSvg* svg = f.read(bytes);
  std::uint64_t nodes = 0;
  for (const auto& [glyph, layer] : svg->pictures)
    for (const ku::Shape& shape : layer.shapes) nodes += shape.nodesCount();
  const std::uint64_t budget = svg::kDrawnNodesBase + svg::kDrawnNodesPerByte * bytes.size();
  EXPECT_GT(svg->pictures.size(), 0u);
  EXPECT_LT(svg->pictures.size(), 200u);
  EXPECT_LE(nodes, budget);
  EXPECT_NE(log.text().find("nodes to draw, far more than its source holds"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("1 document(s) left out in part or whole"), std::string::npos) << log.text();
}

TEST(SvgTable, WrittenDocumentsReadBackAsTheSameLayers) {
  SvgFont f(3);
  ku::Glyph* glyph = f.glyf->glyphs[2];
  ku::Layer& body = glyph->kumoData()->bodyLayer();
  ku::Shape red;
  red.contours.clear();
  ku::Contour c;
  c.nodes = {ku::Node(ku::Node::Move, 10, 0), ku::Node(ku::Node::Line, 110, 0), ku::Node(ku::Node::Line, 110, 700)};
  c.open = false;
  red.contours.push_back(c);
  red.body = ku::Brush(ku::Brush::Solid, ku::Point(1, 1), ku::Color(1, 0, 0, 1));
  body.shapes.push_back(red);
  red.body.color = ku::Color(0, 0, 1, 0.5);
  red.matrix = ku::Matrix::translation(200, 0);
  body.shapes.push_back(red);
  glyph->kumoData()->updated();

  auto* svg = f.font.make<ot::tSvg>("SVG ");
  svg->recalc();
  ASSERT_EQ(svg->documents.size(), 1u);
  const std::string& doc = svg->documents.at(2);
  EXPECT_NE(doc.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  EXPECT_NE(doc.find("id=\"glyph2\""), std::string::npos);
  EXPECT_NE(doc.find("<g transform=\"scale(1,-1)\">"), std::string::npos);
  const std::string bytes = tables_fixture::putBytes(*svg);
  EXPECT_EQ(bytes.substr(0, 10), u16({0}) + u32({10, 0}));
  EXPECT_EQ(bytes.substr(10, 14), u16({1, 2, 2}) + u32({14, static_cast<uint32_t>(doc.size())}));

  SvgFont back(3);
  ot::tSvg* read = back.read(bytes);
  ASSERT_EQ(read->pictures.count(2), 1u);
  const ku::Layer& layer = read->pictures.at(2);
  ASSERT_EQ(layer.shapes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const ku::Shape& got = layer.shapes[i];
    const ku::Shape& want = body.shapes[i];
    EXPECT_EQ(got.body, want.body) << i;
    for (std::size_t k = 0; k < want.contours[0].nodes.size(); ++k) {
      const ku::Point a = got.matrix.map(got.contours[0].nodes[k].point);
      const ku::Point b = want.matrix.map(want.contours[0].nodes[k].point);
      EXPECT_NEAR(a.x, b.x, 1e-9) << i << " " << k;
      EXPECT_NEAR(a.y, b.y, 1e-9) << i << " " << k;
    }
  }
}

}}  // namespace KESTREL_UNITY_ID
