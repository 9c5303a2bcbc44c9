#include "opentype/tables/tpost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "opentype/tables/tmaxp.h"
#include "tables_fixture.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using namespace tables_fixture;

// The 32-byte header: version, italicAngle -12.5, underline -100/50,
// fixed pitch, memory words 1-4.
std::string header(uint32_t version) {
  return u32({version, static_cast<int64_t>(0xFFF38000)}) + u16({static_cast<uint16_t>(-100), 50}) +
         u32({1, 1, 2, 3, 4});
}

std::string pascal(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

// The names getGlyphName gives; assignGlyphName, which the import uses,
// must write the same into a string whatever it held before.
std::vector<std::string> namesOf(const ot::tPost& post, int count) {
  std::vector<std::string> names;
  std::string assigned(40, '?');
  for (int i = 0; i < count; ++i) {
    names.push_back(post.getGlyphName(static_cast<uint16_t>(i)));
    post.assignGlyphName(static_cast<uint16_t>(i), assigned);
    EXPECT_EQ(assigned, names.back()) << i;
  }
  return names;
}

TEST(Post, StandardNamesAreThePublishedOnes) {
  // A stored standard index means the published name: reading 218 as
  // anything but "macron" would rename a font's glyph (Noto Serif's).
  std::istringstream theirs(fontTools(kDejaVu,
      "from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder as s\nprint(' '.join(s))\n"));
  std::string name;
  for (int i = 0; i < 258; ++i) {
    ASSERT_TRUE(theirs >> name) << i;
    EXPECT_EQ(name, ot::standardMacGlyphNames[i]) << i;
  }
}

TEST(Post, RoundTripsRealVersionTwoTables) {
  for (const char* path : {kDejaVu, kLiberation}) {
    SCOPED_TRACE(path);
    RealFont font(path);
    std::string original = font.tableBytes("post");
    auto* post = font.load<ot::tPost>("post");
    ASSERT_NE(post, nullptr);
    ASSERT_EQ(post->version, ot::tPost::kVersion2);
    const int count = font.load<ot::tMaxp>("maxp")->numGlyphs;
    std::vector<std::string> names = namesOf(*post, count);

    // Names as fontTools reads them.
    std::istringstream theirs(fontTools(path, "for g in font.getGlyphOrder(): print(g)\n"));
    std::string theirName;
    int compared = 0;
    for (; compared < count && std::getline(theirs, theirName); ++compared) {
      // fontTools makes repeated names unique with a '#' suffix.
      if (theirName.find('#') != std::string::npos) continue;
      EXPECT_EQ(names[compared], theirName) << compared;
    }
    EXPECT_EQ(compared, count);

    // Written from a glyph list carrying those names: the same bytes.
    GlyphTable* glyf = addGlyphTable(font.file);
    for (const auto& name : names) glyf->add(name.c_str());
    const std::string written = putBytes(*post);
    std::unique_ptr<ot::Table> back = font.file.createTable("post");
    MemoryFont::read(*back, written);
    EXPECT_EQ(namesOf(dynamic_cast<ot::tPost&>(*back), count), names);
    // Byte for byte: a stored name (Liberation's "middot") stays a stored
    // name, a standard one its index.
    EXPECT_EQ(written, original);
  }
}

TEST(Post, VersionThreeIsTheHeaderAlone) {
  RealFont font(kLato);
  std::string original = font.tableBytes("post");
  auto* post = font.load<ot::tPost>("post");
  ASSERT_EQ(post->version, ot::tPost::kVersion3);
  EXPECT_EQ(post->getGlyphName(0), ".notdef");
  EXPECT_EQ(post->getGlyphName(5), "");
  addGlyphTable(font.file)->add("A");
  EXPECT_EQ(putBytes(*post), original);

  std::istringstream theirs(fontTools(kLato,
      "p = font['post']\nprint(p.italicAngle, p.underlinePosition, p.underlineThickness, p.isFixedPitch)\n"));
  double angle;
  int position, thickness, fixed;
  ASSERT_TRUE(theirs >> angle >> position >> thickness >> fixed);
  EXPECT_EQ(post->italicAngle, static_cast<uint32_t>(angle * 65536));
  EXPECT_EQ(post->underlinePosition, position);
  EXPECT_EQ(post->underlineThickness, thickness);
  EXPECT_EQ(post->isFixedPitch, fixed != 0);
}

TEST(Post, ReadsEveryVersionsNames) {
  MemoryFont font;
  auto* maxp = font.make<ot::tMaxp>("maxp");
  maxp->numGlyphs = 3;
  maxp->state = ot::Table::kRead;

  // 1.0: the standard order itself.
  auto* post = font.getFrom<ot::tPost>("post", header(ot::tPost::kVersion1));
  EXPECT_EQ(post->italicAngle, 0xFFF38000u);
  EXPECT_EQ(post->underlinePosition, -100);
  EXPECT_TRUE(post->isFixedPitch);
  EXPECT_EQ(post->maxMemType1, 4u);
  EXPECT_EQ(post->getGlyphName(168), "Delta");
  EXPECT_EQ(codeOf([&] { post->getGlyphName(258); }), ot::Exception::kBadGlyphId);

  // 2.0: index 0 past glyph 0 is "_", stored names from 258 on.
  const std::string longName(200, 'x');
  post = font.getFrom<ot::tPost>("post", header(ot::tPost::kVersion2) + u16({6, 0, 0, 3, 258, 259, 300}) +
                                             pascal("Delta") + pascal(longName));
  EXPECT_EQ(namesOf(*post, 5), (std::vector<std::string>{".notdef", "_", "space", "Delta", longName}));
  EXPECT_EQ(codeOf([&] { post->getGlyphName(5); }), ot::Exception::kBadGlyphId);  // 300: 10 names short
  EXPECT_EQ(codeOf([&] { post->getGlyphName(6); }), ot::Exception::kBadGlyphId);  // past numGlyphs
  EXPECT_FALSE(post->namesDropped);

  // 2.5: offsets into the standard order.
  post = font.getFrom<ot::tPost>("post", header(ot::tPost::kVersion25) + u16({6}) +
                                             std::string("\x00\x00\x00\x00\x00\xff", 6));
  EXPECT_EQ(post->getGlyphName(5), "exclam");
  EXPECT_EQ(post->getGlyphName(3), "space");
  EXPECT_EQ(codeOf([&] { post->getGlyphName(6); }), ot::Exception::kBadGlyphId);

  // 4.0: one code per maxp glyph.
  post = font.getFrom<ot::tPost>("post", header(ot::tPost::kVersion4) + u16({0xFFFF, 0x0041, 0xFFFF}));
  EXPECT_EQ(namesOf(*post, 4), (std::vector<std::string>{".notdef", "a0041", "", ""}));
  font.file.removeTable("maxp");
  auto* orphan = font.make<ot::tPost>("post");
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*orphan, header(ot::tPost::kVersion4)); }), ot::Exception::kNoMaxp);
  EXPECT_EQ(codeOf([&] { MemoryFont::read(*orphan, header(ot::tPost::kVersion1).substr(0, 31)); }),
            ot::Exception::kReadFailed);
}

TEST(Post, NameDataPastTheTableIsDroppedNotRead) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;  // glyphs 0-3
  };
  const std::string v2 = header(ot::tPost::kVersion2);
  for (const Case& c : {
           // The second stored name claims 9 bytes, 3 are left.
           Case{"name past the data", v2 + u16({4, 0, 258, 259, 3}) + pascal("one") + "\x09" "two",
                {".notdef", "one", "", "space"}},
           // 4 indices announced, room for 2: the name data length would be negative.
           Case{"indices past the table", v2 + u16({4, 0, 3}), {".notdef", "", "", ""}},
           Case{"no room for the count", v2.substr(0, 32) + "\x00", {".notdef", "", "", ""}},
           Case{"offsets past the table", header(ot::tPost::kVersion25) + u16({4}) + "\x00",
                {".notdef", "", "", ""}}}) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    MemoryFont font;
    auto* post = font.getFrom<ot::tPost>("post", c.bytes);
    EXPECT_EQ(post->state, ot::Table::kRead);
    EXPECT_TRUE(post->namesDropped);
    EXPECT_EQ(namesOf(*post, 4), c.names);
    EXPECT_NE(log.text().find("post"), std::string::npos);
  }
}

TEST(Post, PutWritesVersionTwoNamesFromTheGlyphList) {
  MemoryFont font;
  auto* post = font.make<ot::tPost>("post");
  EXPECT_EQ(codeOf([&] { putBytes(*post); }), ot::Exception::kNoGlyphList);

  GlyphTable* glyf = addGlyphTable(font.file);
  for (const char* name : {".notdef", "space", "CR", "increment", "NULL", "increment", "Delta", "null"}) glyf->add(name);
  glyf->add(nullptr);
  const std::string written = putBytes(*post);
  // Each glyph stores its own copy of a repeated name; a standard name
  // ("Delta") goes by its index, any other spelling ("increment", "CR",
  // "NULL") is stored, so that every reader reads the glyph's own name.
  EXPECT_EQ(written, header(ot::tPost::kVersion2).replace(4, 28, 28, '\0') +
                         u16({9, 0, 3, 258, 259, 260, 261, 168, 262, 0}) + pascal("CR") + pascal("increment") +
                         pascal("NULL") + pascal("increment") + pascal("null"));
  EXPECT_EQ(post->state, ot::Table::kWritten);

  // Read back, the names are the glyphs'.
  auto* back = font.getFrom<ot::tPost>("post", written);
  EXPECT_EQ(namesOf(*back, 8), (std::vector<std::string>{".notdef", "space", "CR", "increment", "NULL",
                                                         "increment", "Delta", "null"}));
}

TEST(Post, OverlongNamesAreCutToTheLengthByte) {
  MemoryFont font;
  auto* post = font.make<ot::tPost>("post");
  GlyphTable* glyf = addGlyphTable(font.file);
  glyf->add(".notdef");
  glyf->add(std::string(300, 'n').c_str());
  glyf->add("after");
  LogCapture log;
  const std::string written = putBytes(*post);
  ASSERT_EQ(written.size(), 32u + 2 + 6 + 1 + 255 + 1 + 5);
  EXPECT_EQ(static_cast<uint8_t>(written[40]), 255);
  EXPECT_NE(log.text().find("255"), std::string::npos);
  // The next name is still where a reader looks for it.
  auto* back = font.getFrom<ot::tPost>("post", written);
  EXPECT_EQ(back->getGlyphName(1), std::string(255, 'n'));
  EXPECT_EQ(back->getGlyphName(2), "after");
}

// Names a validator refuses (a NUL byte) or that no program can use
// (control and high bytes, blanks, nothing at all) are written as glyphN,
// unique among the font's names; the others stay as they are.
TEST(Post, NamesThatCannotBeCarriedAreWrittenAsGlyphN) {
  MemoryFont font;
  auto* post = font.make<ot::tPost>("post");
  GlyphTable* glyf = addGlyphTable(font.file);
  const std::vector<std::string> given = {".notdef", std::string("a\0b", 3), "\x01\x9f", "two words", "",
                                          "glyph5", "kept.alt", "\xff"};
  for (const std::string& name : given) glyf->add("")->name = name;
  LogCapture log;
  const std::string written = putBytes(*post);
  auto* back = font.getFrom<ot::tPost>("post", written);
  EXPECT_EQ(namesOf(*back, 8), (std::vector<std::string>{".notdef", "glyph1", "glyph2", "glyph3", "glyph4",
                                                         "glyph5", "kept.alt", "glyph7"}));
  EXPECT_NE(log.text().find("post: 5 glyph name(s) empty or with bytes other than printable ASCII were written "
                            "as glyphN (the first: \"a\\x00b\")"),
            std::string::npos)
      << log.text();
  // Written again with "glyph4" taken by another glyph: the new name is
  // made unique.
  glyf->glyphs[6]->name = "glyph4";
  // Reading back replaced the font's 'post' table: write the one read.
  const std::string again = putBytes(*back);
  auto* second = font.getFrom<ot::tPost>("post", again);
  const std::vector<std::string> names = namesOf(*second, 8);
  EXPECT_EQ(names[6], "glyph4");
  EXPECT_NE(names[4], "glyph4");
  EXPECT_EQ(names[4].rfind("glyph4", 0), 0u);
  // The bytes pass the validator's rule: no name holds a NUL byte.
  for (const std::string& name : names) EXPECT_EQ(name.find('\0'), std::string::npos);
}

TEST(Post, PutWritesHeaderOnlyVersions) {
  struct Case {
    uint32_t version;
    uint32_t written;
  };
  for (const Case& c : {Case{ot::tPost::kVersion1, ot::tPost::kVersion1}, Case{ot::tPost::kVersion3, ot::tPost::kVersion3},
                        // Per-glyph data only reading knows: not claimed without it.
                        Case{ot::tPost::kVersion25, ot::tPost::kVersion3}, Case{ot::tPost::kVersion4, ot::tPost::kVersion3}}) {
    SCOPED_TRACE(c.version);
    MemoryFont font;
    auto* maxp = font.make<ot::tMaxp>("maxp");
    maxp->numGlyphs = 1;
    maxp->state = ot::Table::kRead;
    auto* post = font.getFrom<ot::tPost>("post", header(c.version) + u16({1, 0}));
    addGlyphTable(font.file)->add("A");
    std::string expected = header(c.written);
    EXPECT_EQ(putBytes(*post), expected);
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
