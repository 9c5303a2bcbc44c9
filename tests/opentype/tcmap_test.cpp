/*
 * Checks reading, building and writing of the cmap table, which maps character codes to glyph ids.
 * Reading tests take real fonts, with fontTools as the reference, or subtables assembled field by
 * field and passed through readCmap(). Writing tests give code points to the glyphs of an
 * ExportFont, call recalc() to build the subtables and then write(), and read the bytes back or
 * have fontTools decode them. mappingOf() reduces a subtable to a plain code-to-glyph map, so that
 * subtables of different formats and origins can be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/glyph.h"
#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/tables/tcmap.h"
#include "opentype/tables/tglyf.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/tmaxp.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

using sfnt_fixture::LogCapture;
using sfnt_fixture::put16;
using sfnt_fixture::put32;
using testsupport::put24;
using sfnt_fixture::run;
using sfnt_fixture::TempFile;
using Mapping = std::map<uint32_t, uint32_t>;

// Every code with a non-zero glyph, by the subtable's own lookup order.
Mapping mappingOf(const ot::CmapSubtable& s) {
  // Three stores are merged in order of precedence. Codes below the span of `codes` are answered
  // there alone, so the other two are consulted from the span upwards; emplace leaves an entry
  // that is already present untouched.
  Mapping m;
  for (const ot::BmpCodes::Entry& e : s.codes.entries()) m[e.code] = e.glyph;
  for (const auto& [c, g] : s.supplementary)
    if (g && c >= s.codes.span()) m.emplace(c, g);
  // The loop variable is 64 bits wide so that a range ending at the largest 32-bit value still
  // terminates. A supplementary entry blocks the ranges even when its glyph is 0, and the glyph
  // comes from lookup(), so overlapping ranges get the answer a caller would get.
  for (const auto& r : s.ranges)
    for (int64_t c = r.firstCode; c <= r.lastCode; ++c)
      if (uint64_t(c) >= s.codes.span() && !s.supplementary.count(uint32_t(c)))
        if (uint32_t g = s.lookup(uint32_t(c))) m.emplace(uint32_t(c), g);
  return m;
}

// A font file reading `bytes`; face `face` of a collection.
struct LoadedFont {
  // In a collection the offsets of the faces follow a 12-byte header, four bytes each. `start` has
  // to be set before read(), which would otherwise look for a table directory at the collection
  // header.
  explicit LoadedFont(const std::string& path, int face = 0)
      : bytes(sfnt_fixture::readFile(path)), in(bytes), file(&in) {
    if (bytes.compare(0, 4, "ttcf") == 0) file.start = sfnt_fixture::get32(bytes, 12 + 4 * face);
    file.read();
  }
  // The order of the members matters: the stream is built from the bytes and the font file keeps a
  // pointer to the stream, so each must be constructed before the next and outlive it.
  std::string bytes;
  std::istringstream in;
  ot::FontFile file;
};

// Reads a cmap made of `bytes` on its own.
std::unique_ptr<ot::tCmap> readCmap(const std::string& bytes) {
  // The length is set before get() because a table read without a font file has no directory entry
  // to supply it, and the reader checks subtables against it. The input stream ends with this
  // function, so the returned cmap must not be asked to read more.
  auto cmap = std::make_unique<ot::tCmap>();
  std::istringstream in(bytes);
  ot::Stream stream(&in, nullptr);
  cmap->length = uint32_t(bytes.size());
  cmap->get(&stream);
  return cmap;
}

// A cmap with one subtable record (3, 10) at offset 12.
std::string oneSubtable(const std::string& subtable) {
  // Version 0 and a count of 1 take four bytes and the record eight, which puts the subtable at
  // offset 12.
  std::string t;
  put16(t, 0);
  put16(t, 1);
  put16(t, 3);
  put16(t, 10);
  put32(t, 12);
  return t + subtable;
}

// An export font file: head, maxp and a glyf list of `count` glyphs.
struct ExportFont {
  // Creates the tables that a cmap export works with. The glyphs are named g0, g1 and so on, the
  // same glyph order that fontToolsSummary() sets up.
  explicit ExportFont(std::size_t count) : io(std::ios::in | std::ios::out | std::ios::binary), file(&io) {
    file.newTable("head");
    file.newTable("maxp");
    glyf = dynamic_cast<ot::tGlyf*>(file.newTable("glyf"));
    cmap = dynamic_cast<ot::tCmap*>(file.newTable("cmap"));
    for (std::size_t i = 0; i < count; ++i) {
      auto* g = new ku::Glyph;
      g->name = "g" + std::to_string(i);
      glyf->glyphs.push_back(g);
    }
  }
  // Writes the cmap alone, so offsets in the result count from its first byte. The subtables must
  // be in place already, through recalc() or by hand.
  std::string write() {
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    ot::Stream stream(&out);
    cmap->put(&stream);
    return out.str();
  }
  // Declared before `file`, which is constructed with a pointer to it.
  std::stringstream io;
  ot::FontFile file;
  ot::tGlyf* glyf = nullptr;
  ot::tCmap* cmap = nullptr;
};

// Decodes written cmap bytes with fontTools; prints "platform encoding
// format length mapped-count" per subtable.
std::string fontToolsSummary(const std::string& bytes, std::size_t glyphCount) {
  // The glyph order is made up from the count because the bytes are a bare cmap with no font
  // around them. A failing script fails the test and prints its output.
  TempFile file("cmap.bin");
  file.write(bytes);
  auto [status, out] = run(
      "/usr/bin/python3 -c \"import sys\n"
      "from fontTools.ttLib import TTFont, newTable\n"
      "f = TTFont()\n"
      "f.setGlyphOrder(['g%d' % i for i in range(" + std::to_string(glyphCount) + ")])\n"
      "t = newTable('cmap')\n"
      "t.decompile(open('" + file.path() + "', 'rb').read(), f)\n"
      "for s in t.tables:\n"
      "    print(s.platformID, s.platEncID, s.format, s.length, len(s.cmap))\"");
  EXPECT_EQ(status, 0) << out;
  return out;
}

// --- reading real fonts -------------------------------------------------------------

TEST(Cmap, ReadsEverySubtableOfRealFontsLikeFontTools) {
  // fontTools dumps each subtable as a line starting with "S" followed by pairs of code and glyph
  // id. The loop parses this back and compares it subtable by subtable. Format 14 is left out of
  // the dump since it holds variation sequences and not a plain mapping.
  struct Case {
    const char* path;
    int face;
  };
  const Case cases[] = {
      {fonts::kDejaVuSans, 0},
      {fonts::kZenHei, 0},
      {fonts::kNotoColorEmoji, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto [status, dump] = run(
        "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
        "f = TTFont('" + std::string(c.path) + "', fontNumber=" + std::to_string(c.face) + ", lazy=True)\n"
        "best = f['cmap'].getBestCmap()\n"
        "for t in f['cmap'].tables:\n"
        "    if t.format == 14: continue\n"
        "    print('S', t.platformID, t.platEncID, t.format, int(t.cmap == best))\n"
        "    for code, name in sorted(t.cmap.items()): print(code, f.getGlyphID(name))\"");
    ASSERT_EQ(status, 0) << dump;

    LoadedFont font(c.path, c.face);
    auto* cmap = font.file.getTableAs<ot::tCmap>("cmap", true);
    ASSERT_NE(cmap, nullptr);

    std::istringstream lines(dump);
    std::string word;
    int subtables = 0, best = 0;
    lines >> word;
    while (lines && word == "S") {
      int platform, encoding, format, isBest;
      lines >> platform >> encoding >> format >> isBest;
      Mapping expected;
      // Reading stops at the next "S", which is then already in `word` for the outer loop, or at
      // the end of the dump, where the failed stream ends both loops.
      while (lines >> word && word != "S") {
        uint32_t gid;
        lines >> gid;
        expected[uint32_t(std::stoul(word))] = gid;
      }
      SCOPED_TRACE(testing::Message() << "(" << platform << ", " << encoding << ") format " << format);
      const ot::CmapSubtable* sub = cmap->findSubtable(platform, encoding, format);
      ASSERT_NE(sub, nullptr);
      EXPECT_EQ(mappingOf(*sub), expected);
      ++subtables;
      best += isBest;
    }
    // Without these two checks an empty dump would pass, as the loop above would compare nothing.
    EXPECT_GT(subtables, 0);
    EXPECT_GT(best, 0);
  }
}

// --- building and writing ---------------------------------------------------------

TEST(Cmap, BuildsFormat4SegmentsFromCodePoints) {
  // The expected segment: `value` is the glyph of the first code, and `ids` lists the glyphs one
  // by one if they are not consecutive, otherwise it is empty.
  struct Segment {
    int32_t first, last, value;
    std::vector<uint16_t> ids;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> codes;  // code, glyph
    std::vector<Segment> segments;
  };
  // A to Z map to glyphs 36 to 61, a single run that needs no glyph id list.
  std::vector<std::pair<uint32_t, uint32_t>> alphabet;
  for (uint32_t c = 'A'; c <= 'Z'; ++c) alphabet.push_back({c, c - 'A' + 36});
  // In the second case the codes 0x22 to 0x26 have consecutive glyphs 4 to 8, but a run of five is
  // not split off: one segment with eight ids covers everything. The closing segment has value 0
  // unless U+FFFF is mapped itself.
  const Case cases[] = {
      {"a run of consecutive glyphs", alphabet, {{0x41, 0x5A, 36, {}}, {0xFFFF, 0xFFFF, 0, {}}}},
      {"fewer than eight in a run",
       {{0x20, 3}, {0x21, 9}, {0x22, 4}, {0x23, 5}, {0x24, 6}, {0x25, 7}, {0x26, 8}, {0x27, 20}},
       {{0x20, 0x27, 3, {3, 9, 4, 5, 6, 7, 8, 20}}, {0xFFFF, 0xFFFF, 0, {}}}},
      {"a single code", {{0x263A, 7}}, {{0x263A, 0x263A, 7, {}}, {0xFFFF, 0xFFFF, 0, {}}}},
      {"U+FFFF mapped", {{0xFFFF, 5}}, {{0xFFFF, 0xFFFF, 5, {}}}},
      // The segment reaching U+FFFF stops before it: the map still closes
      // with a segment of U+FFFF alone, as readers and sanitizers require.
      {"a run reaching U+FFFF",
       {{0xFFF0, 10}, {0xFFF1, 11}, {0xFFF2, 12}, {0xFFF3, 13}, {0xFFF4, 14}, {0xFFF5, 15}, {0xFFF6, 16},
        {0xFFF7, 17}, {0xFFF8, 18}, {0xFFF9, 19}, {0xFFFA, 20}, {0xFFFB, 21}, {0xFFFC, 22}, {0xFFFD, 23},
        {0xFFFE, 24}, {0xFFFF, 25}},
       {{0xFFF0, 0xFFFE, 10, {}}, {0xFFFF, 0xFFFF, 25, {}}}},
      {"scattered glyphs up to U+FFFF", {{0xFFFD, 3}, {0xFFFE, 9}, {0xFFFF, 4}},
       {{0xFFFD, 0xFFFE, 3, {3, 9}}, {0xFFFF, 0xFFFF, 4, {}}}},
      {"two codes up to U+FFFF", {{0xFFFE, 9}, {0xFFFF, 4}}, {{0xFFFE, 0xFFFE, 9, {}}, {0xFFFF, 0xFFFF, 4, {}}}},
      {"nothing mapped", {}, {{0xFFFF, 0xFFFF, 0, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is indexed by glyph id and keeps null for ids without a code, so build() also has
    // to cope with gaps. `owned` holds the references that keep the glyphs alive while the list
    // has plain pointers.
    std::vector<ku::Glyph*> glyphs(64, nullptr);
    std::vector<ku::Ref<ku::Glyph>> owned;
    for (auto [code, glyph] : c.codes) {
      if (!glyphs[glyph]) {
        owned.push_back(ku::Ref<ku::Glyph>::adopt(new ku::Glyph));
        glyphs[glyph] = owned.back().get();
      }
      glyphs[glyph]->addUnicode(code);
    }
    ot::CmapSubtable sub;
    sub.build(3, 1, 0, 4, glyphs);
    // Fatal on purpose: the loop below advances through the ranges with no end check of its own.
    ASSERT_EQ(sub.ranges.size(), c.segments.size());
    auto it = sub.ranges.begin();
    for (const Segment& s : c.segments) {
      EXPECT_EQ(it->firstCode, s.first);
      EXPECT_EQ(it->lastCode, s.last);
      EXPECT_EQ(it->value, s.value);
      EXPECT_EQ(it->glyphIds, s.ids);
      ++it;
    }
  }
}

// Checks the raw header, which a comparison of mappings would not notice. The font needs 62 glyphs
// because Z maps to glyph 61.
TEST(Cmap, Format4HeaderFieldsForTheAlphabet) {
  ExportFont font(62);
  for (uint32_t c = 'A'; c <= 'Z'; ++c) font.glyf->glyphs[c - 'A' + 36]->addUnicode(c);
  font.cmap->recalc();
  const std::string bytes = font.write();
  const ot::CmapSubtable* win = font.cmap->findSubtable(3, 1, 4);
  ASSERT_NE(win, nullptr);
  // The string starts with the cmap itself, so the subtable's offset can be used as an index into
  // it.
  const std::size_t at = win->offset;
  using sfnt_fixture::get16;
  // Two segments, A-Z and the terminal one, give 2 * 2 = 4. The search range is twice the largest
  // power of two not above 2, again 4, its exponent is 1, and 4 - 4 leaves a shift of 0.
  EXPECT_EQ(get16(bytes, at + 6), 4);   // segCountX2
  EXPECT_EQ(get16(bytes, at + 8), 4);   // searchRange
  EXPECT_EQ(get16(bytes, at + 10), 1);  // entrySelector
  EXPECT_EQ(get16(bytes, at + 12), 0);  // rangeShift
  EXPECT_EQ(get16(bytes, at + 14), 0x5A);          // end codes
  EXPECT_EQ(get16(bytes, at + 16), 0xFFFF);
  // Two bytes of padding at 18 separate the end codes from the start codes.
  EXPECT_EQ(get16(bytes, at + 20), 0x41);          // start codes
  EXPECT_EQ(get16(bytes, at + 22), 0xFFFF);
  // The delta is added to the code: 36 - 65 = -29, so 0x41 gives glyph 36.
  EXPECT_EQ(int16_t(get16(bytes, at + 24)), -29);  // idDelta of A-Z
  // 0xFFFF + 1 wraps to 0 modulo 65536, so the terminal segment maps to the missing glyph.
  EXPECT_EQ(int16_t(get16(bytes, at + 26)), 1);    // idDelta of the terminal segment
}

TEST(Cmap, RecalcAndWriteTheExportSubtablesAndReadThemBack) {
  ExportFont font(8);
  auto& g = font.glyf->glyphs;
  // The codes are picked to separate the subtables: 0xE9 and 0x2126 have other codes in Mac Roman,
  // and 0x1F600 lies outside the BMP and so belongs in the format 12 map alone.
  g[1]->addUnicode(0x41);
  g[2]->addUnicode(0xE9);  // Mac Roman 0x8E
  g[3]->addUnicode(0x1F600);
  g[4]->addUnicode(0x20);
  g[5]->addUnicode(0x42);
  g[6]->addUnicode(0x42);  // shared code: the later glyph wins
  g[7]->addUnicode(0x2126);  // Mac Roman 0xBD
  font.cmap->recalc();

  const ot::CmapSubtable* mac = font.cmap->findSubtable(1, 0, 6);
  ASSERT_NE(mac, nullptr);
  EXPECT_EQ(mac->lookup(0x8E), 2u);
  EXPECT_EQ(mac->lookup(0xBD), 7u);
  EXPECT_EQ(mac->lookup(0x41), 1u);
  ASSERT_NE(font.cmap->findSubtable(3, 10, 12), nullptr);

  const std::string bytes = font.write();
  auto back = readCmap(bytes);
  // The records are expected in ascending order of platform and encoding, as the format demands.
  std::vector<std::pair<int, int>> records;
  for (const auto& s : back->subtables) records.push_back({s->platform, s->encoding});
  EXPECT_EQ(records, (std::vector<std::pair<int, int>>{{0, 3}, {0, 4}, {1, 0}, {3, 1}, {3, 10}}));
  // The Unicode records point at the same subtables as the Windows ones instead of storing the
  // data twice. A format of -1 finds the record whatever its format.
  EXPECT_EQ(back->findSubtable(0, 3, -1)->offset, back->findSubtable(3, 1, -1)->offset);
  EXPECT_EQ(back->findSubtable(0, 4, -1)->offset, back->findSubtable(3, 10, -1)->offset);

  const Mapping bmp{{0x20, 4}, {0x41, 1}, {0x42, 6}, {0xE9, 2}, {0x2126, 7}};
  Mapping full = bmp;
  full[0x1F600] = 3;
  EXPECT_EQ(mappingOf(*back->findSubtable(3, 1, 4)), bmp);
  EXPECT_EQ(mappingOf(*back->findSubtable(3, 10, 12)), full);
  EXPECT_EQ(mappingOf(*back->findSubtable(1, 0, 6)), mappingOf(*mac));

  // Read maps are written again from their codes.
  std::stringstream again(std::ios::in | std::ios::out | std::ios::binary);
  ot::Stream stream(&again);
  // Written with no recalc() in between: this cmap has no glyphs to rebuild from, so all it can
  // use is what it read.
  back->put(&stream);
  auto twice = readCmap(again.str());
  for (const auto& s : back->subtables) {
    SCOPED_TRACE(testing::Message() << s->platform << " " << s->encoding);
    const ot::CmapSubtable* t = twice->findSubtable(s->platform, s->encoding, s->format);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(mappingOf(*t), mappingOf(*s));
  }

  // The lengths can be worked out. Format 4 has five segments and two listed ids, 16 + 5 * 8 + 2 *
  // 2 = 60. Format 12 has six groups, 16 + 6 * 12 = 88. Format 6 spans 0x20 to 0xBD, which is 158
  // entries, so 10 + 158 * 2 = 326.
  EXPECT_EQ(fontToolsSummary(bytes, 8),
            "0 3 4 60 5\n0 4 12 88 6\n1 0 6 326 5\n3 1 4 60 5\n3 10 12 88 6\n");
}

// Variation sequences are read as their bytes and written back as they
// are beside the rebuilt maps; one that reaches past the table is left out
// with a word.
TEST(Cmap, VariationSequencesAreKeptAsTheirBytes) {
  // Format 14: one selector (U+FE00) with a non-default mapping U+8FBB -> 3.
  std::string sequences;
  put16(sequences, 14);
  // The length adds up the header, one selector record, the mapping count and one mapping, 30
  // bytes in all.
  put32(sequences, 10 + 11 + 4 + 5);
  put32(sequences, 1);
  put24(sequences, 0xFE00);
  // Zero means there is no default table; the next offset, 21, is where header and record end and
  // the mapping count begins.
  put32(sequences, 0);
  put32(sequences, 21);
  put32(sequences, 1);
  put24(sequences, 0x8FBB);
  put16(sequences, 3);
  auto withSequences = [&](const std::string& variation) {
    std::string t;
    put16(t, 0);
    put16(t, 1);
    put16(t, 0);
    put16(t, 5);
    put32(t, 12);
    return t + variation;
  };
  auto read = readCmap(withSequences(sequences));
  const ot::CmapSubtable* kept = read->findSubtable(0, 5, 14);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->variationBytes, sequences);

  ExportFont font(4);
  font.glyf->glyphs[1]->addUnicode(0x41);
  font.cmap->recalc();
  // Added by hand after recalc(), which builds its maps from the code points of the glyphs;
  // variation sequences do not come from there.
  auto added = std::make_unique<ot::CmapSubtable>(0, 5);
  added->format = 14;
  added->variationBytes = sequences;
  font.cmap->subtables.push_back(std::move(added));
  const std::string bytes = font.write();
  auto back = readCmap(bytes);
  ASSERT_NE(back->findSubtable(0, 5, 14), nullptr);
  EXPECT_EQ(back->findSubtable(0, 5, 14)->variationBytes, sequences);
  EXPECT_EQ(mappingOf(*back->findSubtable(3, 1, 4)), (Mapping{{0x41, 1}}));

  LogCapture log;
  // Only 20 bytes are left while the length field still says 30. The record must survive, with no
  // bytes kept.
  auto cut = readCmap(withSequences(sequences.substr(0, 20)));
  ASSERT_NE(cut->findSubtable(0, 5, 14), nullptr);
  EXPECT_TRUE(cut->findSubtable(0, 5, 14)->variationBytes.empty());
  EXPECT_NE(log.text().find("reaches past the table"), std::string::npos) << log.text();
}

TEST(Cmap, AFormat4MapLongerThan65535BytesIsCutAndTheFullMapGoesToFormat12) {
  // 40000 codes whose glyphs are in no order: every code costs a glyph
  // id, about 80 KB of format 4.
  const uint32_t count = 40000;
  // One glyph more than there are codes, since the ids handed out start at 1 and glyph 0 stays
  // without a code.
  ExportFont font(count + 1);
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 1u);
  // The fixed seed keeps the order the same from run to run.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  Mapping full;
  for (uint32_t k = 0; k < count; ++k) {
    // The codes run from 0x4E00 to 0xEA3F, all inside the BMP, so it is size alone that keeps
    // format 4 from holding them.
    const uint32_t code = 0x4E00 + k;
    font.glyf->glyphs[order[k]]->addUnicode(code);
    full[code] = order[k];
  }
  LogCapture log;
  font.cmap->recalc();
  EXPECT_NE(log.text().find("longer than 65535 bytes"), std::string::npos) << log.text();
  const std::string bytes = font.write();

  auto back = readCmap(bytes);
  const ot::CmapSubtable* win = back->findSubtable(3, 1, 4);
  const ot::CmapSubtable* whole = back->findSubtable(3, 10, 12);
  ASSERT_NE(win, nullptr);
  ASSERT_NE(whole, nullptr);
  EXPECT_LE(win->length, 65535u);
  EXPECT_EQ(mappingOf(*whole), full);
  // The format 4 map keeps the lowest codes, exactly as they were.
  const Mapping kept = mappingOf(*win);
  // At two bytes per glyph id, 65535 bytes have room for more than 32000 codes. The lower bound
  // catches a cut that throws away far more than it has to.
  EXPECT_GT(kept.size(), 30000u);
  EXPECT_LT(kept.size(), std::size_t(count));
  // Both maps are sorted by code, so being equal to the start of `full` means that the lowest
  // codes were kept with no gap.
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), full.begin()));

  // fontTools has to agree on the length and the number of codes, which shows that the cut left a
  // well-formed subtable.
  const std::string summary = fontToolsSummary(bytes, count + 1);
  EXPECT_NE(summary.find("3 1 4 " + std::to_string(win->length) + " " + std::to_string(kept.size())),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("3 10 12 " + std::to_string(whole->length) + " 40000"), std::string::npos) << summary;
}

// --- damaged input ----------------------------------------------------------------------

TEST(Cmap, DamagedSubtablesAreBoundedAndLogged) {
  // Each case damages one thing and states what may be left of the mapping and which words the log
  // must contain.
  struct Case {
    const char* name;
    std::string subtable;
    Mapping expected;
    const char* log;  // expected in the log; null: nothing logged
  };
  // `entryCount` is what the header claims and `stored` is how many ids really follow, numbered
  // from 1, so that the two can disagree.
  auto format6 = [](uint32_t firstCode, uint32_t entryCount, uint32_t stored, uint32_t length) {
    std::string s;
    put16(s, 6);
    put16(s, length);
    put16(s, 0);
    put16(s, firstCode);
    put16(s, entryCount);
    for (uint32_t k = 0; k < stored; ++k) put16(s, k + 1);
    return s;
  };
  // The length always fits the groups given, while the group count is passed separately and may
  // claim more than there are.
  auto groups = [](int format, std::vector<std::array<uint32_t, 3>> gs, uint32_t nGroups) {
    std::string s;
    put16(s, uint32_t(format));
    put16(s, 0);
    put32(s, uint32_t(16 + 12 * gs.size()));
    put32(s, 0);
    put32(s, nGroups);
    for (auto& g : gs)
      for (uint32_t v : g) put32(s, v);
    return s;
  };
  // The first range offset stands at byte 28, so an offset of 4 leads to byte 32, the single
  // stored id. Code 0x41 therefore gets glyph 9, and 0x42 to 0x44 point past the end of the table.
  auto format4 = [](uint16_t start, uint16_t end, uint16_t rangeOffset) {
    std::string s;
    put16(s, 4);
    put16(s, 32);
    put16(s, 0);
    put16(s, 4);  // two segments
    put16(s, 4);
    put16(s, 1);
    put16(s, 0);
    put16(s, end);
    put16(s, 0xFFFF);
    put16(s, 0);
    put16(s, start);
    put16(s, 0xFFFF);
    put16(s, 0);
    put16(s, 1);
    put16(s, rangeOffset);
    put16(s, 0);
    put16(s, 9);  // the only glyph id stored
    return s;
  };
  // A format 0 subtable takes 6 + 256 = 262 bytes. The length field here says 260, and the
  // expected result is an empty map with nothing logged.
  std::string format0short;
  put16(format0short, 0);
  put16(format0short, 260);
  put16(format0short, 0);
  format0short += std::string(256, '\x05');

  // Where a damaged group comes first, a good one follows it, which shows that the bad group is
  // dropped alone and reading goes on. The huge ranges also guard against a reader that expands
  // them code by code.
  const Case cases[] = {
      {"format 6 past U+FFFF", format6(0xFFFE, 4, 4, 18), {{0xFFFE, 1}, {0xFFFF, 2}}, "past U+FFFF"},
      {"format 6 entries past its length", format6(0x41, 100, 2, 14), {{0x41, 1}, {0x42, 2}}, "do not fit"},
      {"format 12 group of 2^31 codes", groups(12, {{0, 0x7FFFFFFF, 1}, {0x41, 0x42, 5}}, 2),
       {{0x41, 5}, {0x42, 6}}, "groups outside"},
      {"format 12 group count past its length", groups(12, {{0x41, 0x41, 5}}, 0xFFFFFFFF), {{0x41, 5}}, "do not fit"},
      {"format 13 reversed group", groups(13, {{0x50, 0x40, 3}, {0x10000, 0x10002, 4}}, 2),
       {{0x10000, 4}, {0x10001, 4}, {0x10002, 4}}, "groups outside"},
      {"format 12 beyond U+10FFFF", groups(12, {{0x10FFFF, 0x110000, 3}}, 1), {}, "groups outside"},
      {"format 12 overlapping groups beyond all of Unicode",
       groups(12, {{0, 0x10FFFF, 1}, {0, 0x10FFFF, 1}}, 2), {}, "groups outside"},
      {"format 4 glyph ids past the table", format4(0x41, 0x44, 4), {{0x41, 9}}, "past the table"},
      {"format 0 of length 260", format0short, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    auto cmap = readCmap(oneSubtable(c.subtable));
    ASSERT_EQ(cmap->subtables.size(), 1u);
    const ot::CmapSubtable& sub = *cmap->subtables.front();
    // Picked out by its name, so the name has to keep these words. The check looks at the stored
    // ranges, because the mapping would be the same with or without the second group.
    if (std::string(c.name).find("beyond all") != std::string::npos) {
      // The first group is kept, the second would cover the codes again.
      EXPECT_EQ(sub.ranges.size(), 1u);
    } else {
      EXPECT_EQ(mappingOf(sub), c.expected);
    }
    if (c.log)
      EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
    else
      EXPECT_EQ(log.text(), "");
  }
}

// Format 4 segments in the order a damaged or careless font stores them:
// where segments overlap the later one wins, also when it maps a code to
// glyph 0, and segments need not ascend. The map holds the mapped codes
// only.
TEST(Cmap, LaterFormat4SegmentsWinAndTheMapHoldsOnlyMappedCodes) {
  struct Segment {
    uint16_t start, end;
    int delta;  // glyph = code + delta, modulo 65536
  };
  // Appends the terminal segment, so the cases list just the segments of interest. The search
  // fields stay 0, which the reader has to accept.
  auto format4 = [](const std::vector<Segment>& segments) {
    std::vector<Segment> all = segments;
    all.push_back({0xFFFF, 0xFFFF, 1});
    const uint32_t n = uint32_t(all.size());
    std::string s;
    put16(s, 4);
    put16(s, 16 + 8 * n);
    put16(s, 0);
    put16(s, 2 * n);
    put16(s, 0);
    put16(s, 0);
    put16(s, 0);
    for (const Segment& g : all) put16(s, g.end);
    put16(s, 0);
    for (const Segment& g : all) put16(s, g.start);
    // The cast wraps negative deltas to 16 bits, as the format stores them: 10 - 0x41 = -55
    // becomes 65481, and 0x41 + 65481 gives 10 modulo 65536.
    for (const Segment& g : all) put16(s, uint16_t(g.delta));
    // A range offset of 0 means that the glyph comes from the delta and not from an id list.
    for (std::size_t k = 0; k < all.size(); ++k) put16(s, 0);
    return s;
  };
  struct Case {
    const char* name;
    std::vector<Segment> segments;
    Mapping expected;
  };
  // In the first case 0x43 - 0x43 = 0 takes the code out of the middle of the earlier segment, and
  // its neighbours 0x42 and 0x44 keep glyphs 11 and 13.
  const Case cases[] = {
      {"a later segment maps a code to glyph 0", {{0x41, 0x44, 10 - 0x41}, {0x43, 0x43, -0x43}},
       {{0x41, 10}, {0x42, 11}, {0x44, 13}}},
      {"a later segment maps a code again", {{0x41, 0x42, 5 - 0x41}, {0x42, 0x42, 20 - 0x42}}, {{0x41, 5}, {0x42, 20}}},
      {"segments out of order", {{0x60, 0x61, 7 - 0x60}, {0x41, 0x41, 3 - 0x41}}, {{0x41, 3}, {0x60, 7}, {0x61, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cmap = readCmap(oneSubtable(format4(c.segments)));
    ASSERT_EQ(cmap->subtables.size(), 1u);
    const ot::CmapSubtable& sub = *cmap->subtables.front();
    Mapping mapped;
    // Asks lookup() for the whole BMP instead of reading the stored entries, so a wrong answer for
    // an unmapped code shows up too.
    for (uint32_t code = 0; code <= 0xFFFF; ++code)
      if (uint32_t glyph = sub.lookup(code)) mapped[code] = glyph;
    EXPECT_EQ(mapped, c.expected);
    // Fails if a code overridden with glyph 0 is still stored as an entry.
    EXPECT_EQ(sub.codes.entries().size(), c.expected.size());
  }
}

// Whether an interval of codes maps anything (the Unicode-range bits of
// OS/2) agrees with looking every code up: BMP codes answer within their
// span, a supplementary entry of glyph 0 hides the ranges under it, and the
// first range holding a code decides.
TEST(Cmap, AnIntervalMapsAnythingExactlyWhenOneOfItsCodesLooksUpAGlyph) {
  // Fills in a range directly, which allows layouts that build() might not produce.
  auto range = [](int32_t first, int32_t last, int32_t value, bool sequential, std::vector<uint16_t> ids = {}) {
    ot::CmapSubtable::Range r;
    r.firstCode = first;
    r.lastCode = last;
    r.value = value;
    r.sequential = sequential;
    r.glyphIds = std::move(ids);
    return r;
  };
  ot::CmapSubtable small;  // codes below 256 answer alone
  // The code 0x41 is the one mapped code below 256, although the range pushed next also covers
  // 0x20 to 0xFF.
  small.set(0x41, 5);
  small.ranges.push_back(range(0x20, 0x1FF, 7, false));
  ot::CmapSubtable layered;  // no BMP codes: the ranges in their order
  layered.ranges.push_back(range(0x10300, 0x1030F, 0, false));
  layered.ranges.push_back(range(0x10300, 0x1032F, 3, true));
  // One nonzero id in the third place: the interval 0x1D400 to 0x1D401 finds nothing, and one code
  // more finds glyph 9.
  layered.ranges.push_back(range(0x1D400, 0x1D403, 0, true, {0, 0, 9, 0}));
  layered.supplementary[0x10320] = 0;
  layered.supplementary[0x1D7F0] = 4;
  for (const auto* sub : {&small, &layered})
    for (auto [first, last] : std::vector<std::pair<uint32_t, uint32_t>>{{0x20, 0x40},
                                                                       {0x41, 0x41},
                                                                       {0x42, 0xFF},
                                                                       {0x80, 0x17F},
                                                                       {0x200, 0x2FF},
                                                                       {0x10300, 0x1030F},
                                                                       {0x10300, 0x10310},
                                                                       {0x10320, 0x10320},
                                                                       {0x1D400, 0x1D401},
                                                                       {0x1D400, 0x1D402},
                                                                       {0x1D404, 0x1D7EF},
                                                                       {0x1D404, 0x1D7FF}}) {
      SCOPED_TRACE(std::to_string(first) + "-" + std::to_string(last));
      // The plain answer, found by looking up each code in turn, against which mapsAnyOf() is
      // checked. The intervals stop just before, at or just after a mapped code, where a shortcut
      // is most likely to go wrong.
      bool any = false;
      for (uint32_t code = first; code <= last; ++code) any |= sub->lookup(code) != 0;
      EXPECT_EQ(sub->mapsAnyOf(first, last), any);
    }
}

TEST(Cmap, BadVersionAndUnknownFormatRaise) {
  std::string badVersion = oneSubtable("");
  // The version is two bytes with the high one first, so this turns version 0 into 1.
  badVersion[1] = 1;
  std::string format3;
  put16(format3, 3);
  put16(format3, 6);
  put16(format3, 0);
  // The last input is a single byte, too short even for the version field.
  for (auto [bytes, code] : {std::pair{badVersion, ot::Exception::kBadVersion},
                             std::pair{oneSubtable(format3), ot::Exception::kBadCmapFormat},
                             std::pair{std::string("\0", 1), ot::Exception::kReadFailed}}) {
    // The explicit catch ties each input to its own code. An input that raises nothing is reported
    // by ADD_FAILURE, and the loop goes on to the next.
    try {
      readCmap(bytes);
      ADD_FAILURE() << "no exception for code " << code;
    } catch (const ot::Exception& e) {
      EXPECT_EQ(e.code, code);
    }
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
