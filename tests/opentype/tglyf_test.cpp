#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <map>
#include <tuple>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/glyph.h"
#include "model/options.h"
#include "model/workers.h"
#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/tglyf.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/thmtx.h"
#include "opentype/tables/tloca.h"
#include "opentype/tables/tmaxp.h"
#include "opentype/tables/tpost.h"
#include "sfnt_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using sfnt_fixture::LogCapture;
using sfnt_fixture::put16;
using sfnt_fixture::run;
using sfnt_fixture::TempFile;

const char* const kDejaVu = sfnt_fixture::kDejaVu;

// A font file reading `bytes`.
struct LoadedFont {
  explicit LoadedFont(std::string data) : bytes(std::move(data)), in(bytes), file(&in) { file.read(); }
  ot::tGlyf* glyf() { return file.getTableAs<ot::tGlyf>("glyf", true); }
  std::string bytes;
  std::istringstream in;
  ot::FontFile file;
};

// Components come out of reading named by glyph index; writing needs
// glyph names (the importer does this renaming).
void nameComponents(const std::vector<ku::Glyph*>& glyphs) {
  for (ku::Glyph* g : glyphs)
    for (auto& c : g->components) c.baseName = glyphs.at(std::stoul(c.baseName))->name;
}

// Glyph records read through hand-made maxp, loca, hmtx and post tables.
struct GlyfFixture {
  explicit GlyfFixture(const std::vector<std::string>& records, std::vector<int16_t> lsbs = {}) : file(&empty) {
    auto* maxp = dynamic_cast<ot::tMaxp*>(file.newTable("maxp"));
    auto* loca = dynamic_cast<ot::tLoca*>(file.newTable("loca"));
    auto* hmtx = dynamic_cast<ot::tHmtx*>(file.newTable("hmtx"));
    auto* post = dynamic_cast<ot::tPost*>(file.newTable("post"));
    glyf = dynamic_cast<ot::tGlyf*>(file.newTable("glyf"));
    maxp->numGlyphs = uint16_t(records.size());
    post->version = ot::tPost::kVersion3;
    for (std::size_t i = 0; i < records.size(); ++i) {
      loca->locations.push_back({uint32_t(bytes.size()), uint32_t(records[i].size())});
      hmtx->hMetrics.push_back({500, i < lsbs.size() ? lsbs[i] : int16_t(0), 0});
      bytes += records[i];
    }
    for (ot::Table* t : std::initializer_list<ot::Table*>{maxp, loca, hmtx, post}) t->state = ot::Table::kRead;
  }
  void read() {
    std::istringstream in(bytes);
    ot::Stream stream(&in, nullptr);
    glyf->length = uint32_t(bytes.size());
    glyf->get(&stream);
  }
  const ku::TrueTypeData& data(std::size_t i) const { return *glyf->glyphs.at(i)->findTrueTypeData(); }

  std::istringstream empty;
  ot::FontFile file;
  ot::tGlyf* glyf = nullptr;
  std::string bytes;
};

std::string header(int contours, int xMin = 0, int yMin = 0, int xMax = 100, int yMax = 100) {
  std::string s;
  for (int v : {contours, xMin, yMin, xMax, yMax}) put16(s, uint32_t(uint16_t(v)));
  return s;
}

// A simple record: end points, then the flag and coordinate bytes as given.
std::string simple(const std::vector<int>& endPts, const std::string& flagsAndCoordinates, int xMin = 0) {
  std::string s = header(int(endPts.size()), xMin);
  for (int e : endPts) put16(s, uint32_t(e));
  put16(s, 0);  // no instructions
  return s + flagsAndCoordinates;
}

// A triangle of on-curve points (0,0) (100,0) (0,100): flags, x bytes
// 0 +100 -100, y bytes 0 +100.
std::string triangle(int xMin = 0) {
  return simple({2}, std::string("\x37\x33\x27" "\x00\x64\x64" "\x00\x64", 8), xMin);
}

// A composite record of xy-offset components (glyph, dx, dy).
std::string composite(const std::vector<std::array<int, 3>>& components) {
  std::string s = header(-1);
  for (std::size_t k = 0; k < components.size(); ++k) {
    const bool more = k + 1 < components.size();
    put16(s, ot::tGlyf::kArg1And2AreWords | ot::tGlyf::kArgsAreXyValues | (more ? ot::tGlyf::kMoreComponents : 0));
    put16(s, uint32_t(components[k][0]));
    put16(s, uint32_t(uint16_t(components[k][1])));
    put16(s, uint32_t(uint16_t(components[k][2])));
  }
  return s;
}

// --- reading -------------------------------------------------------------------------

TEST(Glyf, ReadsDejaVuGlyphsLikeFontTools) {
  // One line per glyph: E (empty), S with box, end points, instructions
  // and x,y,on-curve of every point, or C with box, instructions and
  // glyph,x,y of every component. Points are expected as stored; a
  // component's placement takes back its glyph's ink shift (side bearing
  // minus stored xMin) and adds the composite's.
  auto [status, dump] = run(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
      "f = TTFont('" + std::string(kDejaVu) + "')\n"
      "glyf, hmtx = f['glyf'], f['hmtx']\n"
      "def shift(n):\n"
      "    g = glyf[n]\n"
      "    return hmtx[n][1] - (g.xMin if g.numberOfContours else 0)\n"
      "for i, n in enumerate(f.getGlyphOrder()):\n"
      "    g = glyf[n]\n"
      "    if g.numberOfContours == 0:\n"
      "        print(i, 'E'); continue\n"
      "    p = g.program.getBytecode().hex() if hasattr(g, 'program') else ''\n"
      "    box = '%d %d %d %d' % (g.xMin, g.yMin, g.xMax, g.yMax)\n"
      "    if g.isComposite():\n"
      "        print(i, 'C', box, p or '-', ' '.join('%d,%d,%d' % (f.getGlyphID(c.glyphName), c.x + shift(n) - shift(c.glyphName), c.y)"
      " for c in g.components))\n"
      "    else:\n"
      "        print(i, 'S', box, ','.join(map(str, g.endPtsOfContours)), p or '-', ' '.join('%d,%d,%d' % (x, y, fl & 1)"
      " for (x, y), fl in zip(g.coordinates, g.flags)))\"");
  ASSERT_EQ(status, 0) << dump;

  LoadedFont font(sfnt_fixture::readFile(kDejaVu));
  ot::tGlyf* glyf = font.glyf();
  ASSERT_NE(glyf, nullptr);

  auto hex = [](const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) s += {digits[b >> 4], digits[b & 15]};
    return s.empty() ? std::string("-") : s;
  };
  std::istringstream lines(dump);
  std::string line;
  std::size_t count = 0, composites = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::size_t index;
    std::string kind;
    in >> index >> kind;
    SCOPED_TRACE(line.substr(0, 60));
    ASSERT_LT(index, glyf->glyphs.size());
    const ku::Glyph& glyph = *glyf->glyphs[index];
    const ku::TrueTypeData& d = *glyph.findTrueTypeData();
    EXPECT_EQ(d.kind, ku::TrueTypeData::kOutline);
    ++count;
    if (kind == "E") {
      EXPECT_TRUE(d.points.empty());
      EXPECT_TRUE(glyph.components.empty());
      continue;
    }
    int xMin, yMin, xMax, yMax;
    in >> xMin >> yMin >> xMax >> yMax;
    EXPECT_EQ(std::vector<int>({d.xMin, d.yMin, d.xMax, d.yMax}), std::vector<int>({xMin, yMin, xMax, yMax}));
    std::string endPts, program, item;
    if (kind == "S") in >> endPts;
    in >> program;
    EXPECT_EQ(hex(d.instructions), program);
    std::ostringstream got;
    if (kind == "S") {
      for (std::size_t k = 0; k < d.endPtsOfContours.size(); ++k) got << (k ? "," : "") << d.endPtsOfContours[k];
      EXPECT_EQ(got.str(), endPts);
      got.str("");
      for (const auto& p : d.points) got << ' ' << p.x << ',' << p.y << ',' << int(p.onCurve());
      EXPECT_TRUE(glyph.components.empty());
    } else {
      ++composites;
      for (const auto& c : glyph.components) {
        EXPECT_EQ(c.matrix.a, 1.0);
        EXPECT_EQ(c.matrix.d, 1.0);
        got << ' ' << c.baseName << ',' << c.matrix.e << ',' << c.matrix.f;
      }
      EXPECT_TRUE(d.points.empty());
    }
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(got.str(), rest);
  }
  EXPECT_EQ(count, glyf->glyphs.size());
  EXPECT_EQ(composites, 2607u);

  // Components carry decimal indices until they are renamed.
  nameComponents(glyf->glyphs);
  const ku::Glyph* aacute = nullptr;
  for (const ku::Glyph* g : glyf->glyphs)
    if (g->name == "aacute") aacute = g;
  ASSERT_NE(aacute, nullptr);
  std::vector<std::string> names;
  for (const auto& c : aacute->components) names.push_back(c.baseName);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "acute"}));
}

TEST(Glyf, KeepsStoredPointsAndPlacesComponentsWhereRenderersDraw) {
  std::string pointMatched = header(-1);
  put16(pointMatched, ot::tGlyf::kArgsAreXyValues | ot::tGlyf::kMoreComponents);
  put16(pointMatched, 1);
  put16(pointMatched, 0x0A05);  // offset (10, 5)
  put16(pointMatched, ot::tGlyf::kMoreComponents);
  put16(pointMatched, 1);
  put16(pointMatched, 0x0102);  // its point 2 onto gathered point 1
  put16(pointMatched, 0);
  put16(pointMatched, 1);
  put16(pointMatched, 0x0900);  // gathered point 9 does not exist: no offset
  GlyfFixture f({std::string(), triangle(0), pointMatched, composite({{1, 200, 0}})}, {7, 10, 0, 0});
  f.read();

  const ku::Glyph& space = *f.glyf->glyphs[0];
  EXPECT_EQ(space.findTrueTypeData()->kind, ku::TrueTypeData::kOutline);
  EXPECT_EQ(space.findTrueTypeData()->leftSideBearing, 7);
  EXPECT_EQ(space.advance.x, 500);
  EXPECT_TRUE(space.findTrueTypeData()->points.empty());

  // lsb 10, xMin 0: the points and the box stay as stored; renderers draw
  // the glyph 10 units right (its ink shift).
  std::vector<std::pair<int, int>> points;
  for (const auto& p : f.data(1).points) points.push_back({p.x, p.y});
  EXPECT_EQ(points, (std::vector<std::pair<int, int>>{{0, 0}, {100, 0}, {0, 100}}));
  EXPECT_EQ(f.data(1).xMin, 0);
  EXPECT_EQ(f.data(1).inkShift(), 10);
  EXPECT_EQ(f.data(1).points[0].flags, 0x37);

  const auto& components = f.glyf->glyphs[2]->components;
  ASSERT_EQ(components.size(), 3u);
  std::vector<std::tuple<std::string, double, double>> placed;
  for (const auto& c : components) placed.push_back({c.baseName, c.matrix.e, c.matrix.f});
  // Renderers place components by their stored points: gathered point 1 is
  // (110, 5), the component's point 2 is (0, 100), so the stored offsets
  // are (10, 5), (110, -95) and (0, 0). The model draws the component 10
  // units right (its ink shift), which its placement takes back.
  EXPECT_EQ(placed, (std::vector<std::tuple<std::string, double, double>>{
                        {"1", 0, 5}, {"1", 100, -95}, {"1", -10, 0}}));
  EXPECT_EQ(f.glyf->glyphs[3]->components.front().matrix.e, 190);
  // Written back, the records hold the stored offsets again.
  const ku::TrueTypeData& outer = f.data(2);
  EXPECT_EQ(ot::tGlyf::componentOffset(std::next(components.begin())->matrix, outer, &f.data(1)), ku::Point(110, -95));
}

// A point-matched component may name a point of any component placed
// before it: the points count on across the components in their order.
TEST(Glyf, PointMatchedComponentsReachPointsOfEveryEarlierComponent) {
  std::string record = header(-1);
  for (const auto& [dx, dy] : {std::pair{10, 5}, std::pair{200, 0}}) {
    put16(record, ot::tGlyf::kArg1And2AreWords | ot::tGlyf::kArgsAreXyValues | ot::tGlyf::kMoreComponents);
    put16(record, 1);
    put16(record, uint32_t(dx));
    put16(record, uint32_t(dy));
  }
  put16(record, ot::tGlyf::kMoreComponents);
  put16(record, 1);
  put16(record, 0x0401);  // its point 1 (100, 0) onto gathered point 4: (300, 0), the second's point 1
  put16(record, 0);
  put16(record, 1);
  put16(record, 0x0200);  // its point 0 onto gathered point 2: (10, 105), the first's point 2
  GlyfFixture f({std::string(), triangle(), record});
  f.read();

  std::vector<std::pair<double, double>> offsets;
  for (const auto& c : f.glyf->glyphs[2]->components) offsets.push_back({c.matrix.e, c.matrix.f});
  EXPECT_EQ(offsets, (std::vector<std::pair<double, double>>{{10, 5}, {200, 0}, {200, 0}, {10, 105}}));

  // Past the first few components too: six triangles 100 units apart, then
  // one placed by its point 1 (100, 0) on the sixth's point 1 (600, 0), and
  // one by its point 2 (0, 100) on the fifth's point 2 (400, 100).
  std::string many = header(-1);
  for (int k = 0; k < 6; ++k) {
    put16(many, ot::tGlyf::kArg1And2AreWords | ot::tGlyf::kArgsAreXyValues | ot::tGlyf::kMoreComponents);
    put16(many, 1);
    put16(many, uint32_t(100 * k));
    put16(many, 0);
  }
  put16(many, ot::tGlyf::kMoreComponents);
  put16(many, 1);
  put16(many, 0x1001);  // gathered point 16: the sixth's point 1
  put16(many, 0);
  put16(many, 1);
  put16(many, 0x0E02);  // gathered point 14: the fifth's point 2
  GlyfFixture g({std::string(), triangle(), many});
  g.read();
  offsets.clear();
  for (const auto& c : g.glyf->glyphs[2]->components) offsets.push_back({c.matrix.e, c.matrix.f});
  EXPECT_EQ(offsets, (std::vector<std::pair<double, double>>{
                         {0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}, {500, 0}, {500, 0}, {400, 0}}));
}

TEST(Glyf, DamagedGlyphsAreReadEmptyAndLogged) {
  struct Case {
    const char* name;
    std::vector<std::string> records;
    std::vector<std::size_t> components;  // component count per glyph
    std::vector<std::size_t> points;      // point count per glyph
    const char* log;
  };
  std::string flagOverrun = simple({2}, std::string("\x37\x08\x05", 3) + std::string(8, '\0'));
  std::string decreasing = simple({3, 1}, std::string(8, '\x37'));
  std::string cutOff = header(1);
  put16(cutOff, 40);
  const Case cases[] = {
      {"a composite naming itself", {triangle(), composite({{0, 0, 0}, {1, 5, 5}})}, {0, 1}, {3, 0},
       "refers to itself"},
      {"a cycle of two composites",
       {triangle(), composite({{2, 0, 0}, {0, 0, 0}}), composite({{1, 0, 0}})}, {0, 2, 0}, {3, 0, 0},
       "refers to itself"},
      {"contour end points that decrease", {triangle(), decreasing}, {0, 0}, {3, 0}, "do not increase"},
      {"a flag repeated past the points", {triangle(), flagOverrun}, {0, 0}, {3, 0}, "repeats past"},
      {"a record cut off", {triangle(), cutOff}, {0, 0}, {3, 0}, "cut off"},
      // The triangle's eight bytes: three flags, three x bytes, two y bytes.
      {"flags cut off", {triangle(), triangle().substr(0, triangle().size() - 6)}, {0, 0}, {3, 0}, "cut off"},
      {"x coordinates cut off", {triangle(), triangle().substr(0, triangle().size() - 3)}, {0, 0}, {3, 0},
       "cut off"},
      {"y coordinates cut off", {triangle(), triangle().substr(0, triangle().size() - 1)}, {0, 0}, {3, 0},
       "cut off"},
      {"a repeat count cut off", {triangle(), simple({2}, "\x3F")}, {0, 0}, {3, 0}, "cut off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    GlyfFixture f(c.records);
    f.read();
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(f.glyf->glyphs[i]->components.size(), c.components[i]) << i;
      EXPECT_EQ(f.data(i).points.size(), c.points[i]) << i;
      EXPECT_TRUE(f.data(i).hasValidContours());
    }
    EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
  }

  GlyfFixture outside({triangle(), composite({{5, 0, 0}})});
  try {
    outside.read();
    ADD_FAILURE() << "a component beyond the glyph list was accepted";
  } catch (const ot::Exception& e) {
    EXPECT_EQ(e.code, ot::Exception::kGlyphIndexRange);
  }
}

// Outline glyphs are read ahead on several threads; the glyphs and the log
// are those of a reading in glyph order whatever the thread count: a damaged
// glyph that a composite reads on the way is logged there.
TEST(Glyf, ReadingAheadOnThreadsKeepsTheGlyphsAndTheLogOrder) {
  std::vector<std::string> records(400, triangle());
  records[10] = composite({{300, 0, 0}, {1, 5, 5}});
  records[30] = simple({3, 1}, std::string(8, '\x37'));
  records[200] = composite({{200, 0, 0}});
  std::string cutOff = header(1);
  put16(cutOff, 40);
  records[250] = cutOff;
  records[300] = simple({2}, std::string("\x37\x08\x05", 3) + std::string(8, '\0'));
  records[350] = std::string();
  std::string logs[2];
  std::vector<std::size_t> points[2];
  for (int k = 0; k < 2; ++k) {
    ku::setWorkerCount(k == 0 ? 1 : 7);
    LogCapture log;
    GlyfFixture f(records);
    f.read();
    for (std::size_t i = 0; i < records.size(); ++i) points[k].push_back(f.data(i).points.size());
    EXPECT_EQ(f.glyf->glyphs[10]->components.size(), 2u);
    logs[k] = log.text();
    ku::setWorkerCount(0);
  }
  EXPECT_EQ(logs[0],
            "glyf: glyph 300 is damaged (a flag repeats past its points); read as empty\n"
            "glyf: glyph 30 is damaged (its contour end points do not increase); read as empty\n"
            "glyf: glyph 200 refers to itself through its components; component 200 dropped\n"
            "glyf: glyph 250 is damaged (its data is cut off); read as empty\n");
  EXPECT_EQ(logs[1], logs[0]);
  EXPECT_EQ(points[1], points[0]);
  EXPECT_EQ(points[0][0], 3u);
  EXPECT_EQ(points[0][300], 0u);
  EXPECT_EQ(points[0][350], 0u);
}

// A big font's composites are read on the workers too, from the glyphs read
// ahead, unless they name another composite or a glyph whose reading wrote
// to the log; whatever the thread count the glyphs and the log are those of
// a reading in glyph order. A composite reached through a chain of
// composites deeper than components may nest loses its components there,
// even though its own components were read ahead.
TEST(Glyf, CompositesReadOnThreadsKeepTheGlyphsAndTheLogOrder) {
  // Enough composites to be spread over the workers.
  constexpr int kSimple = 600, kCount = 3000;
  std::vector<std::string> records;
  for (int i = 0; i < kSimple; ++i) records.push_back(i % 7 == 3 ? std::string() : triangle(i % 5));
  for (int i = kSimple; i < kCount; ++i)
    records.push_back(composite({{(i * 13) % kSimple, i % 11, -(i % 3)}, {(i * 29) % kSimple, 40, i % 50}}));
  // A composite reads the damaged glyph after it, before the one after it
  // names itself: the log keeps that order.
  records[3] = composite({{1, 0, 0}, {5, 10, 10}});
  records[4] = composite({{4, 0, 0}, {2, 1, 1}});
  records[5] = simple({3, 1}, std::string(8, '\x37'));
  records[kSimple + 2] = composite({{kSimple + 3, 0, 0}});  // a composite of a composite
  records[kSimple + 5] = composite({{2, 0, 0}}).substr(0, 14);  // cut off in its component
  // A chain of composites, each naming the next, as deep as components may
  // nest; the last names simple glyphs only, and is reached too deep.
  constexpr int kChain = 2000, kDepth = ot::tGlyf::kMaxComponentDepth;
  for (int k = 0; k <= kDepth; ++k)
    records[kChain + k] = k < kDepth ? composite({{kChain + k + 1, 1, 0}}) : composite({{8, 2, 3}, {9, 0, 1}});
  auto describe = [](const ku::Glyph& g) {
    std::ostringstream out;
    const ku::TrueTypeData& d = *g.findTrueTypeData();
    out << d.kind << ' ' << d.xMin << ' ' << d.yMin << ' ' << d.xMax << ' ' << d.yMax << " |";
    for (const auto& p : d.points) out << ' ' << p.x << ',' << p.y << ',' << int(p.flags);
    out << " |";
    for (const auto& c : g.components)
      out << ' ' << c.baseName << '@' << c.matrix.e << ',' << c.matrix.f << '/' << c.trueTypeFlags;
    return out.str();
  };
  std::string logs[2];
  std::vector<std::string> glyphs[2];
  for (int k = 0; k < 2; ++k) {
    ku::setWorkerCount(k == 0 ? 1 : 4);
    LogCapture log;
    GlyfFixture f(records);
    f.read();
    for (const ku::Glyph* g : f.glyf->glyphs) glyphs[k].push_back(describe(*g));
    logs[k] = log.text();
    ku::setWorkerCount(0);
  }
  EXPECT_EQ(logs[1], logs[0]);
  ASSERT_EQ(glyphs[1].size(), glyphs[0].size());
  for (std::size_t i = 0; i < glyphs[0].size(); ++i) EXPECT_EQ(glyphs[1][i], glyphs[0][i]) << i;
  EXPECT_LT(logs[0].find("glyph 5 is damaged"), logs[0].find("glyph 4 refers to itself"));
  EXPECT_NE(logs[0].find("glyph " + std::to_string(kSimple + 5) + " is damaged"), std::string::npos);
  const std::string deepest = "glyph " + std::to_string(kChain + kDepth) + ": components nest deeper";
  EXPECT_NE(logs[0].find(deepest), std::string::npos) << logs[0];
  EXPECT_EQ(glyphs[0][kChain + kDepth].substr(glyphs[0][kChain + kDepth].size() - 2), " |");
}

// --- writing ---------------------------------------------------------------------------

// A font file set up for writing TrueType outlines.
struct ExportFont {
  ExportFont() : io(std::ios::in | std::ios::out | std::ios::binary), file(&io) {
    for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "post"}) file.newTable(tag);
    glyf = file.getTableAs<ot::tGlyf>("glyf");
    file.exportOptions = &options;
  }
  std::string write() {
    file.write();
    return io.str();
  }
  ku::Options::OpenType options;
  std::stringstream io;
  ot::FontFile file;
  ot::tGlyf* glyf = nullptr;
};

ku::Glyph* addGlyph(ot::tGlyf& glyf, const std::string& name, const std::vector<std::pair<int, int>>& points) {
  auto* g = new ku::Glyph;
  g->name = name;
  ku::TrueTypeData* d = g->trueTypeData();
  d->kind = ku::TrueTypeData::kOutline;
  for (auto [x, y] : points) {
    d->points.push_back({int16_t(x), int16_t(y), 1});
    d->xMin = std::min<int16_t>(d->xMin, int16_t(x));
    d->yMin = std::min<int16_t>(d->yMin, int16_t(y));
    d->xMax = std::max<int16_t>(d->xMax, int16_t(x));
    d->yMax = std::max<int16_t>(d->yMax, int16_t(y));
  }
  if (!points.empty()) d->endPtsOfContours.push_back(uint16_t(points.size() - 1));
  glyf.glyphs.push_back(g);
  return g;
}

TEST(Glyf, WritesFlagRunsAndComponentRecords) {
  ExportFont font;
  ot::tGlyf& glyf = *font.glyf;
  addGlyph(glyf, ".notdef", {});
  addGlyph(glyf, "square", {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
  addGlyph(glyf, "steps", {{10, 0}, {20, 0}, {30, 0}});
  ku::Glyph* accent = addGlyph(glyf, "accented", {});
  accent->components = {{"square", ku::Matrix(1, 0, 0, 1, 200, 0)},
                        {"square", ku::Matrix(1, 0, 0, 1, 12, -5)},
                        {"square", ku::Matrix(0.5, 0, 0, 0.5, 0, 0)},
                        {"square", ku::Matrix(0.5, 0, 0, 0.75, 0, 0)},
                        {"square", ku::Matrix(0, 0, 0, 1, 0, 0)}};  // a = 0: left out
  ku::Glyph* loop = addGlyph(glyf, "loop", {});
  loop->components = {{"loop", ku::Matrix()}, {"square", ku::Matrix()}};
  // Composites the export prepares hold no outline of their own; their box
  // is computed (one read from 'glyf' keeps its stored box).
  for (ku::Glyph* g : {accent, loop}) g->trueTypeData()->kind = ku::TrueTypeData::kNoOutline;
  const std::string bytes = font.write();

  // recalc walked the self-referring glyph without end and set the flags.
  std::vector<int> flags;
  for (const auto& p : glyf.glyphs[1]->findTrueTypeData()->points) flags.push_back(p.flags);
  EXPECT_EQ(flags, (std::vector<int>{0x31, 0x35, 0x33, 0x15}));
  auto* maxp = font.file.getTableAs<ot::tMaxp>("maxp");
  EXPECT_EQ(maxp->numGlyphs, 5);
  EXPECT_EQ(maxp->maxPoints, 4);
  EXPECT_EQ(maxp->maxComponentElements, 5);
  const ku::TrueTypeData& composed = *accent->findTrueTypeData();
  EXPECT_EQ(std::vector<int>({composed.xMin, composed.yMin, composed.xMax, composed.yMax}),
            std::vector<int>({0, -5, 300, 100}));

  auto* loca = font.file.getTableAs<ot::tLoca>("loca");
  auto* glyfTable = font.file.getTable("glyf");
  ASSERT_EQ(loca->locations.size(), 6u);
  EXPECT_TRUE(loca->shortFormat);
  auto record = [&](std::size_t i) {
    return bytes.substr(glyfTable->offset + loca->locations[i].offset, loca->locations[i].length);
  };
  EXPECT_EQ(record(0), "");
  // steps: one flag byte with the repeat bit and a count of 2, then the x
  // deltas 10, 10, 10 as bytes; y all the same.
  EXPECT_EQ(record(2).substr(10, 9), std::string("\x00\x02\x00\x00\x3B\x02\x0A\x0A\x0A", 9));
  const std::string c = record(3);
  using sfnt_fixture::get16;
  EXPECT_EQ(get16(c, 0), 0xFFFF);
  struct Expected {
    std::size_t at;
    uint16_t flags;
    std::string arguments;
  };
  const uint16_t more = ot::tGlyf::kMoreComponents | ot::tGlyf::kArgsAreXyValues;
  const Expected expected[] = {
      {10, uint16_t(more | ot::tGlyf::kArg1And2AreWords), std::string("\x00\xC8\x00\x00", 4)},
      {18, more, std::string("\x0C\xFB", 2)},
      {24, uint16_t(more | ot::tGlyf::kWeHaveAScale), std::string("\x00\x00\x20\x00", 4)},
      {32, uint16_t(ot::tGlyf::kArgsAreXyValues | ot::tGlyf::kWeHaveAnXAndYScale),
       std::string("\x00\x00\x20\x00\x30\x00", 6)},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.at);
    EXPECT_EQ(get16(c, e.at), e.flags);
    EXPECT_EQ(get16(c, e.at + 2), 1);
    EXPECT_EQ(c.substr(e.at + 4, e.arguments.size()), e.arguments);
  }
  EXPECT_EQ(c.size(), 44u);  // 42 bytes padded to 4

  // Read back, the self-referring glyph is cut loose.
  LogCapture log;
  LoadedFont back(bytes);
  ot::tGlyf* read = back.glyf();
  ASSERT_NE(read, nullptr);
  EXPECT_NE(log.text().find("refers to itself"), std::string::npos);
  EXPECT_EQ(read->glyphs[4]->components.size(), 1u);
  EXPECT_EQ(read->glyphs[3]->components.size(), 4u);
}

// Scales that are no number or infinite reach the writer from sources that
// do not check them: out of the 2.14 range, written as 0 or clamped with a
// line, and the composite's box is computed without any undefined
// conversion (the sanitizer build would stop on one).
TEST(Glyf, NonFiniteComponentScalesAreWrittenOutOfRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    ku::Matrix matrix;
    uint16_t flag;
    std::string scale;  // the F2Dot14 words written
    const char* line;
  } cases[] = {
      {ku::Matrix(nan, 0, 0, nan, 0, 0), ot::tGlyf::kWeHaveAnXAndYScale, std::string("\x00\x00\x00\x00", 4),
       "component scale is not a number; written as 0"},
      {ku::Matrix(inf, 0, 0, inf, 0, 0), ot::tGlyf::kWeHaveAScale, std::string("\x7F\xFF", 2),
       "component scale inf is outside the 2.14 range; clamped"},
      {ku::Matrix(1, 0, 0, -inf, 0, 0), ot::tGlyf::kWeHaveAnXAndYScale, std::string("\x40\x00\x80\x00", 4),
       "component scale -inf is outside the 2.14 range; clamped"},
      {ku::Matrix(1, nan, 0, 1, 0, 0), ot::tGlyf::kWeHaveATwoByTwo, std::string("\x40\x00\x00\x00\x00\x00\x40\x00", 8),
       "component scale is not a number; written as 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ExportFont font;
    ot::tGlyf& glyf = *font.glyf;
    addGlyph(glyf, ".notdef", {});
    addGlyph(glyf, "square", {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    ku::Glyph* scaled = addGlyph(glyf, "scaled", {});
    scaled->components = {{"square", c.matrix}};
    scaled->trueTypeData()->kind = ku::TrueTypeData::kNoOutline;
    LogCapture log;
    std::string bytes;
    ASSERT_NO_THROW(bytes = font.write());
    EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
    auto* loca = font.file.getTableAs<ot::tLoca>("loca");
    auto* glyfTable = font.file.getTable("glyf");
    ASSERT_EQ(loca->locations.size(), 4u);
    const std::string record = bytes.substr(glyfTable->offset + loca->locations[2].offset, loca->locations[2].length);
    ASSERT_GE(record.size(), 16u + c.scale.size());
    EXPECT_EQ(sfnt_fixture::get16(record, 10) & c.flag, c.flag);
    EXPECT_EQ(record.substr(16, c.scale.size()), c.scale);
  }
}

// Composites made by fontTools with grid rounding, the component-metrics
// flag, overlap, scaled and unscaled offsets and uneven two-by-two
// matrices: a TrueType font written again keeps every one of them as
// stored, so FreeType draws the glyphs as before; the PostScript road
// draws the scaled offset where renderers put it.
TEST(Glyf, ComponentFlagsAndMatricesSurviveAConversion) {
  const std::string dev = KESTREL_DEV_PATH;
  const std::string script =
      (std::filesystem::path(__FILE__).parent_path() / "component_flags.py").string();
  TempFile source("flags.ttf"), ttf("flags-out.ttf"), otf("flags-out.otf");
  auto [built, buildText] = run("/usr/bin/python3 '" + script + "' build '" + source.path() + "' 2>&1");
  ASSERT_EQ(built, 0) << buildText;
  for (const TempFile* out : {&ttf, &otf}) {
    SCOPED_TRACE(out->path());
    auto [status, text] = run(dev + " convert '" + source.path() + "' '" + out->path() + "' 2>&1");
    ASSERT_EQ(status, 0) << text;
    auto [drawn, drawnText] = run(dev + " ft-compare '" + source.path() + "' '" + out->path() + "' 2>&1");
    EXPECT_EQ(drawn, 0) << drawnText;
    EXPECT_NE(drawnText.find("compared 6 characters at 64 ppem, 0 differ"), std::string::npos) << drawnText;
  }
  auto [compared, report] =
      run("/usr/bin/python3 '" + script + "' compare '" + source.path() + "' '" + ttf.path() + "' 2>&1");
  ASSERT_EQ(compared, 0) << report;
  EXPECT_NE(report.find("composites 4 differ 0"), std::string::npos) << report;
}

// The component-metrics flag would give the composite the component's
// advance: once the two differ, it is dropped and one log line names the
// glyphs (a CJK font has hundreds); the other kept flags stay.
TEST(Glyf, ComponentMetricsFlagGoesWhenTheAdvancesDiffer) {
  ExportFont font;
  ot::tGlyf& glyf = *font.glyf;
  addGlyph(glyf, ".notdef", {});
  addGlyph(glyf, "square", {{0, 0}, {0, 100}, {100, 100}, {100, 0}})->trueTypeData()->advanceWidth = 300;
  for (const int advance : {300, 400, 500}) {
    ku::Glyph* g = addGlyph(glyf, "composite" + std::to_string(advance), {});
    g->components = {{"square", ku::Matrix()}};
    g->components.front().trueTypeFlags = ot::tGlyf::kUseMyMetrics | ot::tGlyf::kRoundXyToGrid;
    g->trueTypeData()->kind = ku::TrueTypeData::kNoOutline;
    g->trueTypeData()->advanceWidth = uint16_t(advance);
  }
  LogCapture log;
  const std::string bytes = font.write();
  auto* loca = font.file.getTableAs<ot::tLoca>("loca");
  const std::size_t at = font.file.getTable("glyf")->offset;
  const uint16_t xy = ot::tGlyf::kArgsAreXyValues | ot::tGlyf::kRoundXyToGrid;
  EXPECT_EQ(sfnt_fixture::get16(bytes, at + loca->locations[2].offset + 10), xy | ot::tGlyf::kUseMyMetrics);
  EXPECT_EQ(sfnt_fixture::get16(bytes, at + loca->locations[3].offset + 10), xy);
  EXPECT_EQ(sfnt_fixture::get16(bytes, at + loca->locations[4].offset + 10), xy);
  const std::string text = log.text();
  const std::string line = "glyf: 2 composite glyph(s) whose advance no longer matches the component whose metrics "
                           "they took; that component's flag is dropped: composite400, composite500\n";
  const std::size_t lineAt = text.find(line);
  ASSERT_NE(lineAt, std::string::npos) << text;
  EXPECT_EQ(text.find("advance no longer"), lineAt + line.find("advance no longer")) << text;
  EXPECT_EQ(text.find("advance no longer", lineAt + line.size()), std::string::npos) << text;
}

TEST(Glyf, RecordsOfManyGlyphsLandWhereLocaSaysWhateverTheThreadCount) {
  // Records are encoded on the workers a few thousand at a time: empty,
  // simple, composite and huge glyphs on both sides of such a boundary
  // keep their places, bytes, flags and log lines with any thread count.
  // A glyph listed twice and one whose data is shared with a source glyph
  // get their flags without the source changing. A table that lets each
  // batch's outlines go once they are put writes the same file, and lets
  // go of nothing a source glyph still holds nor what a later batch lists
  // again.
  ku::Glyph source;
  source.name = "source";
  ku::TrueTypeData* shared = source.trueTypeData();
  shared->kind = ku::TrueTypeData::kOutline;
  shared->points = {{0, 0, 1}, {0, 50, 1}, {50, 0, 1}};
  shared->endPtsOfContours = {2};
  shared->xMax = shared->yMax = 50;
  // Its flags are the ones put works out: a copy keeps sharing it.
  ku::Glyph settled = source;
  settled.name = "settled";
  settled.trueTypeData()->points = {{0, 0, 0x31}, {0, 50, 0x35}, {50, 0, 0x17}};

  constexpr std::size_t kGlyphs = 5000;
  // One thread, seven, seven letting the outlines go.
  constexpr int kRuns = 3;
  std::string bytes[kRuns], glyfBytes[kRuns], logs[kRuns];
  std::vector<ot::tLoca::GlyphLocation> locations[kRuns];
  std::vector<int> copyFlags;
  for (int k = 0; k < kRuns; ++k) {
    SCOPED_TRACE(k);
    ku::setWorkerCount(k == 0 ? 1 : 7);
    ExportFont font;
    ot::tGlyf& glyf = *font.glyf;
    for (std::size_t i = 0; i < kGlyphs; ++i) {
      const std::string name = "g" + std::to_string(i);
      if (i % 7 == 3) {
        addGlyph(glyf, name, {});
      } else if (i % 11 == 5) {
        addGlyph(glyf, name, {})->components = {{"g1", ku::Matrix(1, 0, 0, 1, int(i % 300), -20)}};
      } else if (i == 4100) {
        // Far more points than a record of the others, deltas of every size.
        std::vector<std::pair<int, int>> points;
        for (int p = 0; p < 20000; ++p) points.push_back({(p * 37) % 3000, (p * p) % 700});
        addGlyph(glyf, name, points);
      } else {
        const int n = 3 + int(i % 5);
        std::vector<std::pair<int, int>> points;
        for (int p = 0; p < n; ++p) points.push_back({int(i % 100) + p * 10, p % 2 ? 200 : 0});
        addGlyph(glyf, name, points);
      }
    }
    // Damaged: contour ends past the points, before and after the boundary.
    for (std::size_t i : {std::size_t(100), std::size_t(4500)}) {
      glyf.glyphs[i]->index = int32_t(i);
      glyf.glyphs[i]->trueTypeData()->endPtsOfContours = {40};
    }
    glyf.glyphs.push_back(glyf.glyphs[2]);  // listed twice
    glyf.glyphs.back()->clone();
    glyf.glyphs.push_back(new ku::Glyph(source, ku::Glyph::ShareData()));
    glyf.glyphs.push_back(new ku::Glyph(settled, ku::Glyph::ShareData()));
    glyf.releaseOutlinesWhenPut = k == 2;
    std::vector<std::size_t> pointCounts, contourCounts;
    for (const ku::Glyph* g : glyf.glyphs) {
      pointCounts.push_back(g->findTrueTypeData()->points.size());
      contourCounts.push_back(g->findTrueTypeData()->endPtsOfContours.size());
    }
    LogCapture log;
    bytes[k] = font.write();
    logs[k] = log.text();
    locations[k] = font.file.getTableAs<ot::tLoca>("loca")->locations;
    const ot::Table* glyfTable = font.file.getTable("glyf");
    glyfBytes[k] = bytes[k].substr(glyfTable->offset, glyfTable->length);
    ASSERT_EQ(locations[k].size(), glyf.glyphs.size() + 1);
    for (std::size_t i = 0; i < glyf.glyphs.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& at = locations[k][i];
      EXPECT_EQ(at.offset % 4, 0u);
      EXPECT_EQ(locations[k][i + 1].offset, at.offset + at.length);
      const ku::TrueTypeData& data = *std::as_const(*glyf.glyphs[i]).findTrueTypeData();
      if (pointCounts[i] == 0 && glyf.glyphs[i]->components.empty()) {
        EXPECT_EQ(at.length, 0u);
      }
      // Let go of where the table alone held them, else kept as they
      // were; the box and metrics stay.
      const bool released = k == 2 && data.refCount() == 1;
      EXPECT_EQ(data.points.size(), released ? 0 : pointCounts[i]);
      EXPECT_EQ(data.endPtsOfContours.size(), released ? 0 : contourCounts[i]);
      if (at.length == 0) continue;
      const std::string record = bytes[k].substr(glyfTable->offset + at.offset, at.length);
      const int contours = int16_t(sfnt_fixture::get16(record, 0));
      EXPECT_EQ(contours, glyf.glyphs[i]->components.empty() ? int(contourCounts[i]) : -1);
      EXPECT_EQ(int16_t(sfnt_fixture::get16(record, 6)), data.xMax);
    }
    if (k != 2) {
      copyFlags.clear();
      for (const auto& p : glyf.glyphs[kGlyphs + 1]->findTrueTypeData()->points) copyFlags.push_back(p.flags);
    }
    ku::setWorkerCount(0);
  }
  // The whole files differ only in head's dates.
  auto withoutHead = [](std::string file) {
    for (std::size_t i = 0, tables = sfnt_fixture::get16(file, 4); i < tables; ++i) {
      const std::size_t entry = 12 + 16 * i;
      if (file.compare(entry, 4, "head") != 0) continue;
      file.replace(sfnt_fixture::get32(file, entry + 8), sfnt_fixture::get32(file, entry + 12),
                   sfnt_fixture::get32(file, entry + 12), '\0');
      file.replace(entry + 4, 4, 4, '\0');
    }
    return file;
  };
  auto spans = [](const std::vector<ot::tLoca::GlyphLocation>& all) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& at : all) out.emplace_back(at.offset, at.length);
    return out;
  };
  for (int k = 1; k < kRuns; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(glyfBytes[k], glyfBytes[0]);
    EXPECT_TRUE(withoutHead(bytes[k]) == withoutHead(bytes[0]));
    EXPECT_EQ(spans(locations[k]), spans(locations[0]));
    EXPECT_EQ(logs[k], logs[0]);
  }
  EXPECT_EQ(logs[0],
            "glyf: glyph 100 has contour end points that do not increase or reach past its points; written empty\n"
            "glyf: glyph 4500 has contour end points that do not increase or reach past its points; written empty\n");
  EXPECT_EQ(copyFlags, (std::vector<int>{0x31, 0x35, 0x17}));
  for (const auto& p : shared->points) EXPECT_EQ(p.flags, 1);
  EXPECT_EQ(shared->points.size(), 3u);
  EXPECT_EQ(settled.findTrueTypeData()->points.size(), 3u);

  // fontTools reads every glyph back; the huge one with all its points.
  TempFile out("many.ttf");
  out.write(bytes[1]);
  auto [status, report] = run("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
                              "f = TTFont('" + out.path() + "')\n"
                              "g = f['glyf']\n"
                              "o = f.getGlyphOrder()\n"
                              "print(len(o), g[o[4100]].numberOfContours, len(g[o[4100]].coordinates), "
                              "g[o[5]].isComposite(), g[o[3]].numberOfContours, g[o[5001]].coordinates[2])\"");
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report, "5003 1 20000 True 0 (50, 0)\n");
}

TEST(Glyf, FontOfEmptyGlyphsStillHasGlyfBytes) {
  // A bitmap-only font has no outlines; a zero-length glyf table is
  // refused by sanitisers, so one filler byte follows that no glyph owns.
  ExportFont font;
  addGlyph(*font.glyf, ".notdef", {});
  addGlyph(*font.glyf, "space", {});
  const std::string bytes = font.write();
  auto* loca = font.file.getTableAs<ot::tLoca>("loca");
  ASSERT_EQ(loca->locations.size(), 3u);
  for (const auto& location : loca->locations) EXPECT_EQ(location.offset, 0u);
  auto* glyfTable = font.file.getTable("glyf");
  EXPECT_EQ(glyfTable->length, 1u);
  EXPECT_EQ(bytes.at(glyfTable->offset), '\0');

  LoadedFont back(bytes);
  ot::tGlyf* read = back.glyf();
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->glyphs.size(), 2u);
  for (ku::Glyph* g : read->glyphs) EXPECT_TRUE(g->findTrueTypeData()->points.empty());
}

TEST(Glyf, DejaVuGlyphsSurviveWritingAndReading) {
  LoadedFont source(sfnt_fixture::readFile(kDejaVu));
  ot::tGlyf* original = source.glyf();
  ASSERT_NE(original, nullptr);
  nameComponents(original->glyphs);

  ExportFont font;
  for (ku::Glyph* g : original->glyphs) {
    g->clone();
    font.glyf->glyphs.push_back(g);
  }
  const std::string bytes = font.write();
  EXPECT_FALSE(font.file.getTableAs<ot::tLoca>("loca")->shortFormat);

  // fontTools reads the same outlines, components and programs: points and
  // offsets as stored, whatever the side bearings say.
  TempFile out("roundtrip.ttf");
  out.write(bytes);
  auto [status, report] = run(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
      "a, b = TTFont('" + std::string(kDejaVu) + "'), TTFont('" + out.path() + "')\n"
      "ga, gb, h = a['glyf'], b['glyf'], a['hmtx']\n"
      "ob = b.getGlyphOrder()\n"
      "bad = 0\n"
      "for i, n in enumerate(a.getGlyphOrder()):\n"
      "    x, y = ga[n], gb[ob[i]]\n"
      "    same = x.numberOfContours == y.numberOfContours\n"
      "    pa = x.program.getBytecode() if hasattr(x, 'program') else b''\n"
      "    pb = y.program.getBytecode() if hasattr(y, 'program') else b''\n"
      "    same = same and pa == pb\n"
      "    if same and x.isComposite():\n"
      "        same = [(c.glyphName, c.x, c.y) for c in x.components] == "
      "[(c.glyphName, c.x, c.y) for c in y.components]\n"
      "    elif same and x.numberOfContours > 0:\n"
      "        same = list(x.endPtsOfContours) == list(y.endPtsOfContours) and "
      "list(x.coordinates) == list(y.coordinates) and "
      "[f & 1 for f in x.flags] == [f & 1 for f in y.flags]\n"
      "    same = same and (x.numberOfContours == 0 or (x.xMin, x.yMin, x.xMax, x.yMax) == (y.xMin, y.yMin, y.xMax, y.yMax))\n"
      "    same = same and h[n] == b['hmtx'][ob[i]]\n"
      "    if not same:\n"
      "        bad += 1; print('differs', i, n)\n"
      "print('glyphs', len(ob), 'differ', bad)\"");
  ASSERT_EQ(status, 0) << report;
  EXPECT_NE(report.find("glyphs 6253 differ 0"), std::string::npos) << report.substr(0, 2000);

  // Our own reading gives back what was read: a second pass changes nothing.
  LoadedFont back(bytes);
  ot::tGlyf* read = back.glyf();
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->glyphs.size(), original->glyphs.size());
  nameComponents(read->glyphs);
  for (std::size_t i = 0; i < read->glyphs.size(); ++i) {
    const ku::Glyph& a = *original->glyphs[i];
    const ku::Glyph& b = *read->glyphs[i];
    SCOPED_TRACE(a.name);
    const ku::TrueTypeData& da = *a.findTrueTypeData();
    const ku::TrueTypeData& db = *b.findTrueTypeData();
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(db.endPtsOfContours, da.endPtsOfContours);
    EXPECT_EQ(db.instructions, da.instructions);
    EXPECT_EQ(std::vector<int>({db.xMin, db.yMin, db.xMax, db.yMax}),
              std::vector<int>({da.xMin, da.yMin, da.xMax, da.yMax}));
    EXPECT_EQ(db.leftSideBearing, da.leftSideBearing);
    ASSERT_EQ(db.points.size(), da.points.size());
    for (std::size_t k = 0; k < da.points.size(); ++k) {
      EXPECT_EQ(db.points[k].x, da.points[k].x);
      EXPECT_EQ(db.points[k].y, da.points[k].y);
      EXPECT_EQ(db.points[k].onCurve(), da.points[k].onCurve());
    }
    ASSERT_EQ(b.components.size(), a.components.size());
    auto cb = b.components.begin();
    for (const auto& ca : a.components) {
      EXPECT_EQ(cb->baseName, ca.baseName);
      EXPECT_EQ(cb->matrix.e, ca.matrix.e);
      EXPECT_EQ(cb->matrix.f, ca.matrix.f);
      ++cb;
    }
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
