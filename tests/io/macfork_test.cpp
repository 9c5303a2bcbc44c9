// Mac resource-fork fonts: containers, the resource map, family records,
// outline files and the loader's reading of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <cstring>
#include <cctype>
#include <cmath>
#include <list>
#include <map>
#include <random>
#include <set>

#include "io/mac/fond.h"
#include "io/mac/hfsfile.h"
#include "io/mac/macexception.h"
#include "io/mac/outlinefile.h"
#include "io/mac/resourcefork.h"
#include "io/parser.h"
#include "iotest.h"
#include "macfixture.h"
#include "layout/fontfeatures.h"
#include "model/font.h"
#include "model/glyph.h"
#include "model/glyphdata.h"
#include "model/style.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using iotest::ScratchFolder;
using iotest::writeFile;
using testsupport::put16;
using testsupport::put32;
using testsupport::put8;
using namespace macfixture;

mac::Fond loadFond(const std::string& fondBytes, std::vector<Res> more = {}) {
  more.insert(more.begin(), Res{"FOND", 128, "Fam", fondBytes});
  mac::ResourceFork fork;
  EXPECT_TRUE(fork.load(imageOf(buildFork(more))));
  mac::Fond fond;
  EXPECT_TRUE(fond.load(*fork.find("FOND"), &fork));
  return fond;
}

// --- BinHex text -------------------------------------------------------------

std::uint16_t crc16(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (unsigned char b : bytes) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// The run-length stream of a BinHex file for the forks (no runs; a 0x90
// byte is written as the marker with count 0).
std::string binHexStream(const std::string& data, const std::string& fork, bool badDataCrc = false,
                         std::int64_t claimedFork = -1) {
  std::string header;
  put8(header, 4);
  header += "Test";
  put8(header, 0);
  header += "FFILDMOV";
  put16(header, 0);
  put32(header, static_cast<std::uint32_t>(data.size()));
  put32(header, static_cast<std::uint32_t>(claimedFork >= 0 ? claimedFork : std::int64_t(fork.size())));
  std::string plain = header;
  put16(plain, crc16(header));
  plain += data;
  put16(plain, crc16(data) ^ (badDataCrc ? 1 : 0));
  plain += fork;
  put16(plain, crc16(fork));
  // Runs of three or more become byte, marker, count; a 0x90 byte is the
  // marker with count 0.
  std::string rle;
  for (std::size_t i = 0; i < plain.size();) {
    const char c = plain[i];
    std::size_t n = 1;
    while (i + n < plain.size() && plain[i + n] == c && n < 255) ++n;
    if (static_cast<unsigned char>(c) == 0x90) {
      rle += std::string("\x90\0", 2);
      ++i;
    } else if (n >= 3) {
      rle += c;
      rle += '\x90';
      rle += static_cast<char>(n);
      i += n;
    } else {
      rle += c;
      ++i;
    }
  }
  return rle;
}

std::string binHexText(const std::string& stream, const std::string& eol) {
  static const char kChars[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
  std::string body = ":";
  std::size_t column = 1;
  for (std::size_t i = 0; i < stream.size(); i += 3) {
    std::uint32_t group = 0;
    const std::size_t n = std::min<std::size_t>(3, stream.size() - i);
    for (std::size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < n ? static_cast<unsigned char>(stream[i + k]) : 0);
    for (std::size_t k = 0; k < n + 1; ++k) {
      body += kChars[(group >> (18 - 6 * k)) & 63];
      if (++column == 64) {
        body += eol;
        column = 0;
      }
    }
  }
  return "(This file must be converted with BinHex 4.0)" + eol + eol + body + ":" + eol;
}

std::string postFork(const std::vector<std::pair<std::uint16_t, std::string>>& posts) {
  std::vector<Res> rs;
  for (const auto& [id, payload] : posts) rs.push_back({"POST", id, "", payload});
  return buildFork(rs);
}

// --- tests -------------------------------------------------------------------

TEST(MacOutline, AbbreviatesToFiveThreeThree) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"Helvetica", "Helve"},
      {"Helvetica-Narrow-Bold", "HelveNarBol"},
      {"AGaramond-Italic", "AGarIta"},
      {"NimbusSans-Regular", "NimbuSanReg"},
      {"Times-BoldItalic", "TimesBolIta"},
      {"itc Zapf", "itcZap"},
      // Bytes above 0x7F are no letters.
      {"Caf\xe9-Bold", "CafBol"},
      {"123-456", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "x";
    mac::abbreviateFileName(c.name, out);
    EXPECT_EQ(out, c.file);
  }
  // The form with digits and "_" kept, which the loader looks for first:
  // they count as lower-case letters do.
  const struct {
    const char* name;
    const char* file;
  } withDigits[] = {
      {"P052-Roman", "P052Rom"},
      {"C059-BdIta", "C059BdIta"},
      {"Font_2-Bold", "Font_Bol"},
      {"123-456", "123456"},
      {"NimbusSans-Regular", "NimbuSanReg"},
  };
  for (const auto& c : withDigits) {
    SCOPED_TRACE(c.name);
    std::string out = "x";
    mac::abbreviateFileName(c.name, out, true);
    EXPECT_EQ(out, c.file);
  }
}

TEST(MacOutline, JoinsPostResourcesInMapOrder) {
  const struct {
    std::vector<std::pair<std::uint16_t, std::string>> posts;
    std::string joined;
    bool ok;
    const char* log;
  } cases[] = {
      {{{502, std::string("\x01\0B", 3)}, {501, std::string("\x02\0A", 3)}}, "BA", true, ""},
      {{{501, std::string("\x01\0A", 3)}, {502, std::string("\x00\0note", 6)}, {503, std::string("\x05\0", 2)},
        {504, std::string("\x01\0Z", 3)}},
       "A", true, ""},
      {{{501, std::string("\x05\0", 2)}}, "", false, ""},
      {{{501, ""}, {502, "\x01"}, {503, std::string("\x01\0A", 3)}}, "A", true, "shorter than its header"},
  };
  for (const auto& c : cases) {
    testsupport::LogCapture log;
    mac::ResourceFork fork;
    ASSERT_TRUE(fork.load(imageOf(postFork(c.posts))));
    std::string out;
    EXPECT_EQ(mac::joinPostResources(fork, out), c.ok);
    EXPECT_EQ(out, c.joined);
    EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
  }
}

TEST(MacResourceMap, ReadsTypesNamesAndIdsPerType) {
  const std::string fork = buildFork({{"NFNT", 300, "", "bitmap"}, {"sfnt", 300, "Face", "sfntdata"},
                                      {"POST", 501, "", "xy"}, {"POST", 500, "", "z"}});
  mac::ResourceFork map;
  ASSERT_TRUE(map.load(imageOf(fork)));
  ASSERT_EQ(map.resources().size(), 4u);
  EXPECT_EQ(map.findById("sfnt", 300)->name, "Face");
  EXPECT_EQ(map.findById("NFNT", 300)->length, 6u);
  EXPECT_EQ(map.find("POST")->id, 501);
  const auto bytes = map.bytes(*map.find("sfnt"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "sfntdata");
  EXPECT_EQ(map.window(*map.find("sfnt"))->size(), 8u);
}

TEST(MacResourceMap, DamagedMapsAreBoundedAndSaid) {
  const std::string good = buildFork({{"sfnt", 1, "A", "abcd"}, {"sfnt", 2, "", "efgh"}});
  const std::uint32_t map = testsupport::get32(good, 4);
  const struct {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    int width;
    bool loads;
    std::size_t kept;
    const char* log;
  } cases[] = {
      {"map outside", 4, 0xFFFFFF00, 4, false, 0, "the resource map lies outside the fork"},
      {"type count 0xFFFF", map + 28, 0xFFFE, 2, false, 0, "resource types do not fit"},
      {"type count all", map + 28, 0xFFFF, 2, true, 0, ""},
      {"reference count 0xFFFF", map + 28 + 2 + 4, 0xFFFE, 2, false, 0, "resources do not fit in the map"},
      {"data outside", map + 28 + 10 + 5, 0x00FFFF, 2, true, 1, "lies outside the fork"},
      {"length too long", 256, 0xFFFFFFFF, 4, true, 1, "runs past the fork"},
      {"name outside", map + 26, 0xFFF0, 2, true, 2, "the name of resource 'sfnt' 1 lies outside the map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    if (c.width == 4)
      testsupport::set32(bytes, c.at, c.value);
    else
      testsupport::set16(bytes, c.at, c.value);
    testsupport::LogCapture log;
    mac::ResourceFork fork;
    EXPECT_EQ(fork.load(imageOf(bytes), "F"), c.loads);
    EXPECT_EQ(fork.resources().size(), c.kept);
    EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
  }
}

TEST(MacFond, ReadsFamilyCases) {
  testsupport::LogCapture log;
  // No style-mapping table: entries named after the resource.
  {
    FondRecipe recipe;
    recipe.fonts = {{0, 0, 400}, {0, 1, 401}};
    const mac::Fond fond = loadFond(buildFond(recipe), {{"sfnt", 400, "", "x"}, {"NFNT", 401, "", "y"}});
    ASSERT_EQ(fond.entries.size(), 2u);
    EXPECT_EQ(fond.entries[0].name, "Fam");
    EXPECT_EQ(fond.entries[0].kind, mac::FontEntry::kTrueType);
    EXPECT_EQ(fond.entries[1].name, "Fam-Bold");
    EXPECT_EQ(fond.entries[1].kind, mac::FontEntry::kBitmap);
  }
  // A bitmap font with a TrueType font's ID does not hide it.
  {
    FondRecipe recipe;
    recipe.fonts = {{0, 0, 400}};
    const mac::Fond fond = loadFond(buildFond(recipe), {{"NFNT", 400, "", "y"}, {"sfnt", 400, "", "x"}});
    EXPECT_EQ(fond.entries[0].kind, mac::FontEntry::kTrueType);
  }
  // Style map: all index bytes 0, repeated strings, "-Bold" pieces, suffixes
  // out of range; leading 1.0 reads 0; kerning codes shifted by the first
  // character.
  {
    FondRecipe recipe;
    recipe.leading = 0x1000;
    recipe.fonts = {{10, 0, 500}};
    std::string kern;
    put16(kern, 0);  // one table
    put16(kern, 0);  // plain
    put16(kern, 1);
    put8(kern, 0x41);
    put8(kern, 0x56);
    put16(kern, 0xF000);
    recipe.kerning = kern;
    // index: plain -> 2, bold -> 3 (pieces "-" and "-Bold"), italic -> 2 again, bold italic -> 4
    // (a piece past the list), outline -> 9 (past the list)
    recipe.styleMap = styleMapTable({2, 3, 2, 4, 9}, {"Fam", "", "\x06\x05", "\x07", "-Bold", "-"});
    const mac::Fond fond = loadFond(buildFond(recipe));
    EXPECT_EQ(fond.familyName, "Fam");
    EXPECT_EQ(fond.leading, 0);
    ASSERT_EQ(fond.entries.size(), 3u);
    EXPECT_EQ(fond.entries[0].kerning.size(), 1u);
    EXPECT_EQ(fond.entries[0].kerning[0].left, 0x61);
    EXPECT_EQ(fond.entries[0].kerning[0].right, 0x76);
    EXPECT_EQ(fond.entries[1].name, "Fam");
    EXPECT_EQ(fond.entries[1].fileName, "Fam");
    EXPECT_EQ(fond.entries[2].name, "Fam-Bold");
    EXPECT_EQ(fond.entries[2].styleSuffix, "Bold");
    EXPECT_EQ(fond.entries[2].fileName, "FamBol");
    EXPECT_TRUE(fond.entries[2].style.bold);
    mac::FondData data;
    fond.fondData(data, fond.entries[1]);
    EXPECT_EQ(data.kerning.size(), 1u);
    EXPECT_DOUBLE_EQ(data.ascent, 0.75);
    EXPECT_DOUBLE_EQ(data.descent, -0.25);
    EXPECT_DOUBLE_EQ(mac::fractionalValue(0xF000), -1.0);
    EXPECT_DOUBLE_EQ(mac::fractionalValue(2048), 0.5);
    EXPECT_NE(log.text().find("names a string outside the list"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("names string 9 of 6"), std::string::npos) << log.text();
  }
  // All index bytes 0: one plain entry named after the first string.
  {
    FondRecipe recipe;
    recipe.fonts = {{10, 0, 500}};
    recipe.styleMap = styleMapTable({}, {"Only"});
    const mac::Fond fond = loadFond(buildFond(recipe));
    ASSERT_EQ(fond.entries.size(), 2u);
    EXPECT_EQ(fond.entries[1].name, "Only");
    EXPECT_FALSE(fond.entries[1].style.bold);
  }
  // Bounding boxes (version 2): an offset table after the association
  // table points at the box table; each box goes to the first font of its
  // style. Older families, offsets outside the resource and a table that
  // starts where the offset table would stand read no box.
  {
    std::string boxes;
    put16(boxes, 0);  // one offset
    put32(boxes, 6);  // the box table right after it
    put16(boxes, 1);  // two boxes
    for (std::uint16_t v : {1, 0xFFF0, 0xFF00, 900, 800}) put16(boxes, v);  // bold
    for (std::uint16_t v : {0, 0xFFEC, 0xFF06, 1000, 750}) put16(boxes, v);  // plain
    std::string outside = boxes.substr(0, 2);
    put32(outside, 4000);
    using Box = mac::FontEntry::Box;
    const Box none;
    enum First { kOffsets, kKerning, kStyleMap };  // what follows the association table
    const struct {
      const char* what;
      std::string table;
      std::uint16_t version;
      First first;
      std::vector<Box> expected;
      const char* logged;
    } cases[] = {
        {"read", boxes, 2, kOffsets, {{-20, -250, 1020, 1000}, {-16, -256, 916, 1056}, none}, nullptr},
        {"version 1", boxes, 1, kOffsets, {none, none, none}, nullptr},
        {"outside", outside, 2, kOffsets, {none, none, none}, "its bounding-box table lies outside the resource"},
        {"cut short", boxes.substr(0, 20), 2, kOffsets, {none, none, none}, "its bounding-box table runs past"},
        {"kerning there", boxes, 2, kKerning, {none, none, none}, nullptr},
        {"style map there", boxes, 2, kStyleMap, {none, none, none}, nullptr},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      testsupport::LogCapture boxLog;
      FondRecipe recipe;
      recipe.version = c.version;
      recipe.fonts = {{0, 0, 400}, {0, 1, 401}, {12, 0, 402}};
      if (c.first == kKerning)
        recipe.kerning = std::string(2, '\xFF') + c.table;  // no kerning tables, then bytes
      else if (c.first == kStyleMap)
        recipe.styleMap = styleMapTable({}, {"Fam"}) + c.table;
      else
        recipe.afterAssociation = c.table;
      const mac::Fond fond = loadFond(buildFond(recipe));
      ASSERT_GE(fond.entries.size(), 3u);
      for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(fond.entries[i].box, c.expected[i]) << i;
      if (c.logged) {
        EXPECT_NE(boxLog.text().find(c.logged), std::string::npos) << boxLog.text();
      }
    }
  }
  // Last character 0xFFFF: the width table is skipped, nothing written.
  {
    FondRecipe recipe;
    recipe.last = 0xFFFF;
    recipe.fonts = {{10, 0, 500}};
    recipe.widths = std::string(8, '\0');
    const mac::Fond fond = loadFond(buildFond(recipe));
    EXPECT_TRUE(fond.entries[0].widths.empty());
    EXPECT_NE(log.text().find("its width table for characters 32-65535; skipped"), std::string::npos);
  }
}

TEST(MacContainers, BinHexLineEndsRepeatsAndCrc) {
  ScratchFolder folder;
  const std::string fork = buildFork({{"POST", 501, "", std::string("\x01\0\x90\x90Q", 5)}});
  for (const char* eol : {"\r", "\n", "\r\n"}) {
    SCOPED_TRACE(std::string(eol) == "\n" ? "LF" : std::string(eol) == "\r" ? "CR" : "CRLF");
    const std::string path = folder / "a.hqx";
    ASSERT_TRUE(writeFile(path, binHexText(binHexStream("data", fork), eol)));
    mac::HfsFile file;
    ASSERT_TRUE(file.open(path.c_str(), nullptr));
    EXPECT_EQ(file.container(), mac::HfsFile::Container::BinHex);
    EXPECT_EQ(file.fileType(), "FFIL");
    EXPECT_EQ(std::string(file.resourceFork().begin(), file.resourceFork().end()), fork);
  }
  const std::string path = folder / "bad.hqx";
  ASSERT_TRUE(writeFile(path, binHexText(binHexStream("data", fork, true), "\n")));
  mac::HfsFile file;
  int code = 0;
  try {
    file.open(path.c_str(), nullptr);
  } catch (const mac::Exception& e) {
    code = e.code;
  }
  EXPECT_EQ(code, mac::Exception::kBinHexCrc);
  // A header claiming 4 GB.
  const std::string stream = binHexStream("", fork, false, 0xFFFFFFFF);
  ASSERT_TRUE(writeFile(path, binHexText(stream, "\n")));
  testsupport::LogCapture log;
  EXPECT_FALSE(file.open(path.c_str(), nullptr));
  EXPECT_NE(log.text().find("more than the file holds; not read"), std::string::npos) << log.text();
}

TEST(MacContainers, MacBinaryAppleSingleAppleDoubleAndDfont) {
  ScratchFolder folder;
  const std::string fork = buildFork({{"POST", 501, "", std::string("\x01\0A", 3)}});
  // MacBinary with a 200-byte data fork: the fork starts at 384.
  std::string bin(128, '\0');
  bin[1] = 4;
  std::memcpy(&bin[2], "Font", 4);
  std::memcpy(&bin[65], "LWFNASPF", 8);
  testsupport::set32(bin, 83, 200);
  testsupport::set32(bin, 87, static_cast<std::uint32_t>(fork.size()));
  bin += std::string(256, 'd') + fork;
  ASSERT_TRUE(writeFile(folder / "Font.bin", bin));
  mac::HfsFile file;
  ASSERT_TRUE(file.open((folder / "Font.bin").c_str(), nullptr));
  EXPECT_EQ(file.container(), mac::HfsFile::Container::MacBinary);
  EXPECT_EQ(file.fileType(), "LWFN");
  EXPECT_EQ(file.fileName(), "Font");
  EXPECT_EQ(std::string(file.resourceFork().begin(), file.resourceFork().end()), fork);
  // Claiming more than the file holds.
  testsupport::set32(bin, 87, 0xFFFFFFFF);
  ASSERT_TRUE(writeFile(folder / "Long.bin", bin));
  testsupport::LogCapture log;
  EXPECT_FALSE(file.open((folder / "Long.bin").c_str(), nullptr));
  EXPECT_NE(log.text().find("Long.bin: its MacBinary header claims"), std::string::npos) << log.text();

  // AppleSingle, AppleDouble beside an empty data file, companion-only.
  auto apple = [&](std::uint32_t magic, std::uint32_t forkLength) {
    std::string s;
    put32(s, magic);
    put32(s, 0x00020000);
    s += std::string(16, '\0');
    put16(s, 2);
    put32(s, 9);
    put32(s, 50);
    put32(s, 32);
    put32(s, 2);
    put32(s, 82);
    put32(s, forkLength);
    std::string info = "LWFNASPF";
    info.resize(32, '\0');
    return s + info + fork;
  };
  ASSERT_TRUE(writeFile(folder / "single", apple(0x00051600, static_cast<std::uint32_t>(fork.size()))));
  ASSERT_TRUE(writeFile(folder / "double", ""));
  ASSERT_TRUE(writeFile(folder / "._double", apple(0x00051607, static_cast<std::uint32_t>(fork.size()))));
  ASSERT_TRUE(writeFile(folder / "huge", apple(0x00051600, 0xFFFFFFFF)));
  for (const char* name : {"single", "double"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(file.open((folder / name).c_str(), nullptr));
    EXPECT_EQ(file.fileType(), "LWFN");
    EXPECT_EQ(std::string(file.resourceFork().begin(), file.resourceFork().end()), fork);
  }
  EXPECT_FALSE(file.open((folder / "huge").c_str(), nullptr));
  EXPECT_NE(log.text().find("huge: entry 2 claims 4294967295 bytes"), std::string::npos) << log.text();
  // A dfont is taken whole; a file without a fork is no Mac file.
  ASSERT_TRUE(writeFile(folder / "x.DFONT", "anything"));
  ASSERT_TRUE(file.open((folder / "x.DFONT").c_str(), nullptr));
  EXPECT_EQ(file.fileType(), "FFIL");
  ASSERT_TRUE(writeFile(folder / "plain", std::string(100, 'p')));
  EXPECT_FALSE(file.open((folder / "plain").c_str(), nullptr));
  EXPECT_FALSE(file.check((folder / "missing").c_str(), nullptr));
}

// A "._" companion given alone whose fork holds no font names the file to
// open instead of giving up in silence.
TEST(MacLoader, LoneCompanionWithoutFontsSaysWhichFileToOpen) {
  ScratchFolder folder;
  std::string dbl;
  put32(dbl, 0x00051607);
  put32(dbl, 0x00020000);
  dbl += std::string(16, '\0');
  put16(dbl, 1);
  put32(dbl, 9);  // Finder information only
  put32(dbl, 38);
  put32(dbl, 32);
  dbl += std::string("sfnt") + std::string(28, '\0');
  ASSERT_TRUE(writeFile(folder / "._Lonely.ttf", dbl));
  testsupport::LogCapture log;
  io::Parser loader(folder / "._Lonely.ttf");
  EXPECT_FALSE(loader.parse(nullptr));
  EXPECT_TRUE(loader.packages().empty());
  EXPECT_NE(log.text().find("is the Mac companion (AppleDouble) of Lonely.ttf, which is not beside it: open "
                            "Lonely.ttf with it"),
            std::string::npos)
      << log.text();
}

// --- a real dfont --------------------------------------------------------------

// Panic+Sans.dfont of Debian's ruby-prawn, fetched once per run.
std::string panicSans() {
  static std::string path = [] {
    const std::string folder = ::testing::TempDir() + "kestrel_prawn";
    const std::string font = folder + "/x/usr/share/ruby-prawn/fonts/Panic+Sans.dfont";
    if (isReadableFile(font)) return font;
    const std::string command = "mkdir -p '" + folder + "' && cd '" + folder +
                                "' && apt-get download ruby-prawn >/dev/null 2>&1 && dpkg-deb -x ruby-prawn_*.deb x";
    if (std::system(command.c_str()) != 0 || !isReadableFile(font)) return std::string();
    return font;
  }();
  return path;
}

std::string dumpOf(const ku::Package& package);

TEST(MacLoader, PanicSansInEveryContainer) {
  const std::string dfont = panicSans();
  if (dfont.empty()) {
    if (testsupport::oraclesRequired()) FAIL() << "Panic+Sans.dfont of ruby-prawn cannot be fetched";
    GTEST_SKIP() << "ruby-prawn cannot be fetched";
  }
  if (std::system("command -v binhex >/dev/null && command -v hexbin >/dev/null") != 0) KESTREL_MISSING("macutils");
  ScratchFolder folder;
  const std::string fork = testsupport::readFile(dfont);
  ASSERT_TRUE(writeFile(folder / "PanicSans", fork));
  const std::string script = "cd '" + folder.path() + "' && binhex -r -t FFIL -c DMOV PanicSans > Panic.hqx && " +
                             "mkdir bin && cd bin && hexbin -b ../Panic.hqx >/dev/null 2>&1";
  ASSERT_EQ(std::system(script.c_str()), 0);
  std::string binName;
  for (const std::string& n : iotest::listFolder(folder / "bin"))
    if (n.size() > 4 && n.substr(n.size() - 4) == ".bin") binName = n;
  ASSERT_FALSE(binName.empty());
  const std::string hqx = testsupport::readFile(folder / "Panic.hqx");
  std::string cr = hqx, crlf;
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  for (char c : hqx) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_TRUE(writeFile(folder / "PanicCR.hqx", cr));
  ASSERT_TRUE(writeFile(folder / "PanicCRLF.hqx", crlf));
  // AppleSingle, and AppleDouble beside an empty data file and in a zip.
  std::string single;
  put32(single, 0x00051600);
  put32(single, 0x00020000);
  single += std::string(16, '\0');
  put16(single, 2);
  put32(single, 9);
  put32(single, 50);
  put32(single, 32);
  put32(single, 2);
  put32(single, 82);
  put32(single, static_cast<std::uint32_t>(fork.size()));
  single += std::string("FFILDMOV") + std::string(24, '\0') + fork;
  std::string dbl = single;
  testsupport::set32(dbl, 0, 0x00051607);
  ASSERT_TRUE(makeDirectories(folder / "double"));
  ASSERT_TRUE(writeFile(folder / "double/PanicSans", ""));
  ASSERT_TRUE(writeFile(folder / "double/._PanicSans", dbl));
  // The companion given by its own name: beside its data file, and alone
  // (under a name whose extension says something else).
  ASSERT_TRUE(makeDirectories(folder / "alone"));
  ASSERT_TRUE(writeFile(folder / "alone/._PanicSans.ttf", dbl));
  ASSERT_TRUE(writeFile(folder / "Panic.as", single));
  ASSERT_TRUE(iotest::writeZip(folder / "Panic.zip", {{"PanicSans", ""}, {"__MACOSX/._PanicSans", dbl}}));

  io::Parser reference(dfont);
  testsupport::LogCapture log;
  ASSERT_TRUE(reference.parse(nullptr));
  ASSERT_EQ(reference.packages().size(), 4u);
  std::vector<std::string> expected;
  for (const auto& p : reference.packages()) {
    EXPECT_EQ(p.style->sourceKind, ku::Font::kSourceSfntResource);
    expected.push_back(dumpOf(p));
  }
  // The sfnt resources as fontTools extracts them, read as .ttf files.
  const std::string extract = "/usr/bin/python3 -c \"import sys\nfrom fontTools.misc.macRes import ResourceReader\n"
                              "r = ResourceReader(sys.argv[1])\n"
                              "for i, res in enumerate(r['sfnt']): open(sys.argv[2] + '/%d.ttf' % i, 'wb').write(res.data)\" '" +
                              dfont + "' '" + folder.path() + "'";
  ASSERT_EQ(std::system(extract.c_str()), 0);
  for (std::size_t i = 0; i < 4; ++i) {
    io::Parser ttf(folder / (std::to_string(i) + ".ttf"));
    ASSERT_TRUE(ttf.parse(nullptr));
    EXPECT_EQ(dumpOf(ttf.packages()[0]), expected[i]);
  }
  for (const std::string& path : {folder / "PanicSans", folder / "Panic.hqx", folder / "PanicCR.hqx",
                                  folder / "PanicCRLF.hqx", folder / "bin" + "/" + binName, folder / "Panic.as",
                                  folder / "double", folder / "Panic.zip", folder / "double/._PanicSans",
                                  folder / "alone/._PanicSans.ttf"}) {
    SCOPED_TRACE(path);
    io::Parser loader(path);
    ASSERT_TRUE(loader.parse(nullptr)) << log.text();
    ASSERT_EQ(loader.packages().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(dumpOf(loader.packages()[i]), expected[i]);
      EXPECT_EQ(loader.packages()[i].style->sourceKind, ku::Font::kSourceSfntResource);
      // What its writers may repeat follows the fork's bytes, not an empty data file's.
      EXPECT_GE(loader.packages()[i].font->sourceBytes, fork.size() / 4);
      // Read again from its record: the same face.
      ku::Package again;
      ASSERT_TRUE(io::readSource(io::SourceRecord::of(*loader.packages()[i].style), nullptr, again));
      EXPECT_EQ(dumpOf(again), expected[i]);
    }
  }
}

// --- a PostScript family written by FontForge ---------------------------------------

// Every glyph's advance and outline, by name.
std::map<std::string, std::string> outlinesOf(const ku::Font& font) {
  ku::makeNativeOutlines(font.glyphs);
  std::map<std::string, std::string> out;
  for (const ku::Glyph* glyph : font.glyphs) {
    std::ostringstream text;
    text << glyph->advance.x;
    const ku::KumoData* data = glyph->findKumoData();
    if (const ku::Layer* body = data ? data->findLayer("Body") : nullptr)
      for (const ku::Shape& shape : body->shapes)
        for (const ku::Contour& contour : shape.contours) {
          text << ';';
          for (const ku::Node& node : contour.nodes)
            text << ' ' << static_cast<int>(node.kind) << ' ' << node.point.x << ' ' << node.point.y;
        }
    out[glyph->name] = text.str();
  }
  return out;
}

std::map<std::pair<std::string, std::string>, double> pairsOf(const ku::Font& font) {
  std::list<ku::Pair> pairs;
  ku::getPairs(font.features, pairs);
  std::map<std::pair<std::string, std::string>, double> out;
  for (const ku::Pair& p : pairs) out[{p.left, p.right}] = p.value;
  return out;
}

bool isAsciiLetterName(const std::string& name) {
  return name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]));
}

const std::string kUrwType1 = "/usr/share/fonts/type1/urw-base35/";

bool haveFontForgeAndUrw() {
  return std::system("command -v fontforge >/dev/null") == 0 && isReadableFile(kUrwType1 + "NimbusSans-Bold.t1");
}

// Has FontForge write the .t1 fonts of fonts-urw-base35 named `members`
// (their PostScript names, in the family's order; the first is opened
// last, so that it is the current font) as a Mac PostScript family: the
// suitcase `suitcase` and an outline file each. True when every file of
// `expected` is there afterwards.
bool writeFontForgeFamily(const ScratchFolder& folder, const std::string& suitcase,
                          const std::vector<std::string>& members, const std::vector<std::string>& expected) {
  std::string script, names;
  for (auto it = members.rbegin(); it != members.rend(); ++it) script += "Open(\"" + kUrwType1 + *it + ".t1\")\n";
  for (const std::string& member : members) names += (names.empty() ? "\"" : ", \"") + member + "\"";
  script += "GenerateFamily(\"" + folder / suitcase + "\", \"lwfn\", 0x50001, [" + names + "])\n";
  if (!writeFile(folder / "family.pe", script)) return false;
  const std::string generate = "fontforge -lang=ff -script '" + folder / "family.pe" + "' >/dev/null 2>&1";
  if (std::system(generate.c_str()) != 0) return false;
  for (const std::string& name : expected)
    if (!isReadableFile(folder / name)) {
      ADD_FAILURE() << name << " was not written";
      return false;
    }
  return true;
}

TEST(MacLoader, FontForgeFamilyOfNimbusSans) {
  ScratchFolder folder;
  if (!haveFontForgeAndUrw()) KESTREL_MISSING("fontforge or fonts-urw-base35");
  const std::string urw = kUrwType1;
  ASSERT_TRUE(writeFontForgeFamily(folder, "NimbusSans.bin", {"NimbusSans-Regular", "NimbusSans-Bold"},
                                   {"NimbusSans.bin", "NimbuSanReg.bin", "NimbuSanBol.bin"}));

  struct Member {
    const char* t1;
    const char* style;
    bool bold;
  };
  const Member members[] = {{"NimbusSans-Regular.t1", "Regular", false}, {"NimbusSans-Bold.t1", "Bold", true}};
  for (int mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE("naming mode " + std::to_string(mode));
    io::ImportOptions options;
    options.t1.namingMode = mode;
    testsupport::LogCapture log;
    io::Parser loader(folder / "NimbusSans.bin");
    ASSERT_TRUE(loader.parse(&options)) << log.text();
    ASSERT_EQ(loader.packages().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const ku::Package& face = loader.packages()[i];
      EXPECT_EQ(face.style->sourceKind, ku::Font::kSourceType1Resource);
      EXPECT_EQ(face.style->names.style, members[i].style);
      EXPECT_EQ(face.style->flags.bold, members[i].bold);
      EXPECT_EQ(face.style->names.legacyStyle, members[i].style);
      EXPECT_TRUE(face.style->hasMacFamily);
      // Read again from its record: the same names.
      ku::Package again;
      ASSERT_TRUE(io::readSource(io::SourceRecord::of(*face.style), &options, again));
      EXPECT_EQ(dumpOf(again), dumpOf(face));
      if (mode != 0) continue;
      io::Parser t1(urw + members[i].t1);
      ASSERT_TRUE(t1.parse(nullptr));
      auto expected = outlinesOf(*t1.packages()[0].font);
      auto got = outlinesOf(*face.font);
      // FontForge writes its own .notdef.
      expected.erase(".notdef");
      got.erase(".notdef");
      EXPECT_EQ(got, expected);
      // The family's kerning of letters has the metrics file's values.
      const auto afm = pairsOf(*t1.packages()[0].font);
      int compared = 0;
      for (const auto& [pair, value] : pairsOf(*face.font)) {
        if (!isAsciiLetterName(pair.first) || !isAsciiLetterName(pair.second)) continue;
        const auto found = afm.find(pair);
        ASSERT_NE(found, afm.end()) << pair.first << " " << pair.second;
        EXPECT_NEAR(value, found->second, 0.25) << pair.first << " " << pair.second;
        ++compared;
      }
      EXPECT_GT(compared, 100);
    }
  }
  // The folder, and the files in either order: two faces.
  const std::vector<std::vector<std::string>> orders = {
      {folder.path()},
      {folder / "NimbuSanReg.bin", folder / "NimbuSanBol.bin", folder / "NimbusSans.bin"},
      {folder / "NimbusSans.bin", folder / "NimbuSanBol.bin", folder / "NimbuSanReg.bin"}};
  for (const auto& order : orders) {
    io::Parser loader;
    for (const std::string& path : order) {
      loader.setFileName(path);
      loader.parse(nullptr);
    }
    EXPECT_EQ(loader.packages().size(), 2u) << order.front();
    for (const ku::Package& p : loader.packages()) EXPECT_TRUE(p.style->hasMacFamily) << order.front();
  }
  // The joined program is what fontTools joins from the same fork.
  {
    mac::HfsFile file;
    ASSERT_TRUE(file.open((folder / "NimbuSanReg.bin").c_str(), nullptr));
    mac::ResourceFork fork;
    ASSERT_TRUE(fork.load(file.forkImage()));
    std::string joined;
    ASSERT_TRUE(mac::joinPostResources(fork, joined));
    const std::string script =
        "/usr/bin/python3 -c \"import sys, struct\nfrom fontTools.t1Lib import readLWFN\n"
        "d = open(sys.argv[1], 'rb').read()\ndl, rl = struct.unpack('>II', d[83:91])\n"
        "start = 128 + (dl + 127) // 128 * 128\nopen(sys.argv[2], 'wb').write(d[start:start + rl])\n"
        "open(sys.argv[3], 'wb').write(readLWFN(sys.argv[2]))\" '" +
        folder / "NimbuSanReg.bin" + "' '" + folder / "fork" + "' '" + folder / "joined" + "'";
    ASSERT_EQ(std::system(script.c_str()), 0);
    EXPECT_EQ(joined, testsupport::readFile(folder / "joined"));
  }
}

// FontForge names the outline files of P052-Roman and P052-Bold with their
// digits kept (P052Rom, P052Bol): they are found, and read as the .t1 files.
TEST(MacLoader, FontForgeOutlineFilesWithDigitsInTheirNames) {
  ScratchFolder folder;
  if (!haveFontForgeAndUrw()) KESTREL_MISSING("fontforge or fonts-urw-base35");
  const std::string urw = kUrwType1;
  ASSERT_TRUE(writeFontForgeFamily(folder, "P052.bin", {"P052-Roman", "P052-Bold"},
                                   {"P052.bin", "P052Rom.bin", "P052Bol.bin"}));

  testsupport::LogCapture log;
  io::Parser loader(folder / "P052.bin");
  ASSERT_TRUE(loader.parse(nullptr)) << log.text();
  ASSERT_EQ(loader.packages().size(), 2u) << log.text();
  const char* const sources[] = {"P052-Roman.t1", "P052-Bold.t1"};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(sources[i]);
    const ku::Package& face = loader.packages()[i];
    EXPECT_TRUE(face.style->hasMacFamily);
    EXPECT_EQ(face.style->flags.bold, i == 1);
    // The glyphs of the .t1 the outline file was made from.
    io::Parser t1(urw + sources[i]);
    ASSERT_TRUE(t1.parse(nullptr));
    std::set<std::string> expected, got;
    for (const ku::Glyph* g : t1.packages()[0].font->glyphs) expected.insert(g->name);
    for (const ku::Glyph* g : face.font->glyphs) got.insert(g->name);
    EXPECT_EQ(got, expected);
  }

  // Zipped, the family reads the same, and each face reads again from its
  // record once the unpacked files are gone: the suitcase is unpacked with
  // the outline file, and the face keeps the family's names.
  std::vector<std::pair<std::string, std::string>> entries;
  for (const char* name : {"P052.bin", "P052Rom.bin", "P052Bol.bin"})
    entries.emplace_back(std::string("fonts/") + name, testsupport::readFile(folder / name));
  ASSERT_TRUE(iotest::writeZip(folder / "P052.zip", entries));
  ScratchFolder temp;
  io::Parser zipped(folder / "P052.zip");
  zipped.setTemporaryFolder(temp.path());
  ASSERT_TRUE(zipped.parse(nullptr)) << log.text();
  ASSERT_EQ(zipped.packages().size(), 2u) << log.text();
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(sources[i]);
    const ku::Package& face = zipped.packages()[i];
    EXPECT_EQ(dumpOf(face), dumpOf(loader.packages()[i]));
    ku::Package again;
    ASSERT_TRUE(io::readSource(io::SourceRecord::of(*face.style), nullptr, again, temp.path())) << log.text();
    EXPECT_EQ(dumpOf(again), dumpOf(face));
    EXPECT_TRUE(again.style->hasMacFamily);
    EXPECT_EQ(outlinesOf(*again.font), outlinesOf(*face.font));
  }
  EXPECT_TRUE(iotest::listFolder(temp.path()).empty());
}

// An LWFN fork holding a Type 1 program in POST resources of 2000 bytes.
std::string lwfnFork(const std::string& program) {
  std::vector<Res> posts;
  std::uint16_t id = 501;
  for (std::size_t at = 0; at < program.size(); at += 2000)
    posts.push_back({"POST", id++, "", std::string("\x01\0", 2) + program.substr(at, 2000)});
  posts.push_back({"POST", id, "", std::string("\x05\0", 2)});
  return buildFork(posts);
}

TEST(MacLoader, OneBadOutlineFileLeavesTheOthers) {
  const std::string program = testsupport::readFile(testsupport::fonts::kNimbusSansT1);
  if (program.empty()) KESTREL_MISSING("fonts-urw-base35");
  ScratchFolder folder;
  FondRecipe recipe;
  recipe.fonts = {{12, 0, 300}};
  // Fam-Regular, Fam-Bold and an entry naming the suitcase itself.
  recipe.styleMap = styleMapTable({2, 3, 0, 0, 6}, {"Fam", "\x04", "\x05", "-Regular", "-Bold", "\x07", "Zed"});
  ASSERT_TRUE(writeFile(folder / "FamZed", buildFork({{"FOND", 128, "Fam", buildFond(recipe)}})));
  const std::string fork = lwfnFork(program);
  ASSERT_TRUE(writeFile(folder / "FamReg", binHexText(binHexStream("", fork, true), "\n")));
  ASSERT_TRUE(writeFile(folder / "FamBol.bin", [&] {
    std::string bin(128, '\0');
    bin[1] = 6;
    std::memcpy(&bin[2], "FamBol", 6);
    std::memcpy(&bin[65], "LWFNASPF", 8);
    testsupport::set32(bin, 87, static_cast<std::uint32_t>(fork.size()));
    return bin + fork;
  }()));
  testsupport::LogCapture log;
  io::Parser loader(folder / "FamZed");
  ASSERT_TRUE(loader.parse(nullptr)) << log.text();
  ASSERT_EQ(loader.packages().size(), 1u);
  const ku::Style& style = *loader.packages()[0].style;
  EXPECT_EQ(style.path, folder / "FamBol.bin");
  EXPECT_EQ(style.sourceKind, ku::Font::kSourceType1Resource);
  EXPECT_EQ(style.names.legacyStyle, "Bold");
  // The family's Bold member is bold, whatever weight word its program
  // gives: the style bits and the weight agree with its name.
  EXPECT_TRUE(style.flags.bold);
  EXPECT_FALSE(style.flags.italic);
  EXPECT_EQ(style.metrics.weightClass, 700);
  EXPECT_NE(log.text().find("Error (Mac exception): 3010 (BinHex CRC mismatch)"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("the outline file FamReg of " + folder / "FamZed" + " is left out"), std::string::npos);
  EXPECT_NE(log.text().find("names itself as the outline file of Fam-Zed"), std::string::npos) << log.text();
  // The outline file alone: kind 1, without family data.
  io::Parser alone(folder / "FamBol.bin");
  ASSERT_TRUE(alone.parse(nullptr));
  ASSERT_EQ(alone.packages().size(), 1u);
  EXPECT_FALSE(alone.packages()[0].style->hasMacFamily);
}

// A family's kerning names characters by their codes: in the outline
// font's own encoding when it has one (FontForge's families: 253 is
// yacute), in Mac Roman for a font in StandardEncoding (253 is
// hungarumlaut there).
TEST(MacLoader, FamilyKerningCodesFollowTheFontsEncoding) {
  const std::string standard = testsupport::readFile(testsupport::fonts::kNimbusSansT1);
  const std::string kStandard = "/Encoding StandardEncoding def";
  const std::size_t at = standard.find(kStandard);
  if (at == std::string::npos) KESTREL_MISSING("fonts-urw-base35");
  std::string own = standard;
  own.replace(at, kStandard.size(),
              "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /A put dup 86 /V put "
              "dup 253 /yacute put readonly def");
  // Two pairs of the plain style: A V and A 253, -0.0625 em each.
  std::string kerning;
  put16(kerning, 0);
  put16(kerning, 0);
  put16(kerning, 2);
  for (const std::uint8_t second : {86, 253}) {
    put8(kerning, 65);
    put8(kerning, second);
    put16(kerning, 0xFF00);
  }
  FondRecipe recipe;
  recipe.first = 0;  // codes as they stand, as FontForge writes them
  recipe.fonts = {{0, 0, 300}};
  recipe.kerning = kerning;
  recipe.styleMap = styleMapTable({2}, {"Fam", "\x03", "-Regular"});
  const struct {
    const std::string* program;
    const char* pairs;
  } cases[] = {{&own, "A/V=-63 A/yacute=-63 "}, {&standard, "A/V=-63 A/hungarumlaut=-63 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pairs);
    ScratchFolder folder;
    ASSERT_TRUE(writeFile(folder / "Fam", buildFork({{"FOND", 128, "Fam", buildFond(recipe)}})));
    ASSERT_TRUE(writeFile(folder / "FamReg", binHexText(binHexStream("", lwfnFork(*c.program)), "\n")));
    testsupport::LogCapture log;
    io::Parser loader(folder / "Fam");
    ASSERT_TRUE(loader.parse(nullptr)) << log.text();
    ASSERT_EQ(loader.packages().size(), 1u) << log.text();
    std::string text;
    for (const auto& [pair, value] : pairsOf(*loader.packages()[0].font))
      text += pair.first + "/" + pair.second + "=" + std::to_string(static_cast<int>(std::lround(value))) + " ";
    EXPECT_EQ(text, c.pairs);
  }
}

// What a face is, for comparing readings: names, metrics, glyphs.
std::string dumpOf(const ku::Package& package) {
  std::ostringstream out;
  const ku::Style& s = *package.style;
  out << s.names.family << '|' << s.names.style << '|' << s.names.fullName << '|' << s.names.postScriptName << '|'
      << s.metrics.unitsPerEm << '|' << s.metrics.ascender << '|' << s.metrics.descender << '|'
      << package.font->glyphs.size() << '|' << s.macFamilyId << '|' << s.names.legacyFamily << '|'
      << s.names.legacyStyle << '|' << s.names.macFamily << '|' << s.names.macFullName << '|' << s.flags.bold
      << s.flags.italic << s.hasMacFamily << '|' << s.metrics.weightClass << '|' << s.names.slope;
  for (const auto& glyph : package.font->glyphs) out << '|' << glyph->name;
  return out.str();
}

// --- hostile forks ---------------------------------------------------------------

int knob(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// A fork whose map lists `references` sfnt resources; those at an even
// index share the first data, those at an odd index the second.
std::string sharedSfntFork(const std::string& first, const std::string& second, int references) {
  std::string data;
  put32(data, static_cast<std::uint32_t>(first.size()));
  data += first;
  const std::uint32_t secondAt = static_cast<std::uint32_t>(data.size());
  put32(data, static_cast<std::uint32_t>(second.size()));
  data += second;
  std::string typeList, refs;
  put16(typeList, 0);
  testsupport::putTag(typeList, "sfnt");
  put16(typeList, static_cast<std::uint32_t>(references - 1));
  put16(typeList, 10);
  for (int i = 0; i < references; ++i) {
    put16(refs, static_cast<std::uint32_t>(1000 + i));
    put16(refs, 0xFFFF);
    put8(refs, 0);
    testsupport::put24(refs, i % 2 ? secondAt : 0);
    put32(refs, 0);
  }
  return forkOf(data, typeList, refs);
}

// A map may name the same sfnt data any number of times: each is read
// once, and the faces stay within the face limit.
TEST(MacLoader, SfntDataNamedManyTimesIsReadOnce) {
  ScratchFolder folder;
  const std::string sans = testsupport::readFile(testsupport::fonts::kDejaVuSans);
  const std::string mono = testsupport::readFile(testsupport::fonts::kDejaVuSansMono);
  ASSERT_TRUE(writeFile(folder / "Many.dfont", sharedSfntFork(sans, mono, 10000)));
  struct Case {
    std::size_t limit;
    std::size_t faces;
  } cases[] = {{0, 2}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    testsupport::LogCapture log;
    io::Parser loader(folder / "Many.dfont");
    loader.setFaceLimit(c.limit);
    EXPECT_TRUE(loader.parse(nullptr)) << log.text();
    ASSERT_EQ(loader.packages().size(), c.faces);
    EXPECT_EQ(loader.packages()[0].font->glyphs.size(), 6253u) << log.text();
  }
  // Distinct data past what a collection may hold: the rest is left out,
  // said in one line.
  std::vector<Res> many;
  for (int i = 0; i < 300; ++i) many.push_back({"sfnt", static_cast<std::uint16_t>(i + 1), "", "junk" + std::to_string(i)});
  ASSERT_TRUE(writeFile(folder / "Junk.dfont", buildFork(many)));
  testsupport::LogCapture log;
  io::Parser loader(folder / "Junk.dfont");
  EXPECT_FALSE(loader.parse(nullptr));
  EXPECT_NE(log.text().find("Junk.dfont holds more than 256 fonts; the rest are left out"), std::string::npos);
  std::size_t tried = 0;
  for (std::size_t at = 0; (at = log.text().find("is not a usable font", at)) != std::string::npos; ++at) ++tried;
  EXPECT_EQ(tried, 256u);
}

TEST(MacLoader, HostileForksAreRefusedOrSkipped) {
  ScratchFolder folder;
  // A suitcase with a FOND naming one sfnt and an outline file that is the
  // suitcase itself; POST lengths 0, 1 and 2^32-1; a wide NFNT.
  FondRecipe recipe;
  recipe.fonts = {{0, 0, 400}, {12, 0, 401}};
  recipe.styleMap = styleMapTable({1}, {"Suit"});
  std::string nfnt;
  for (int v : {0x9000, 0, 255, 10, 0, -10, 10, 10, 0, 8, 2, 0, 32767}) put16(nfnt, static_cast<std::uint32_t>(v));
  const std::string ttf = testsupport::readFile(testsupport::fonts::kDejaVuSans).substr(0, 4000);
  const std::string suitcase = buildFork({{"FOND", 128, "Suit", buildFond(recipe)}, {"NFNT", 401, "", nfnt},
                                          {"sfnt", 400, "", ttf}, {"POST", 501, "", ""}, {"POST", 502, "", "\x01"}});
  ASSERT_TRUE(writeFile(folder / "Suit.dfont", suitcase));
  {
    testsupport::LogCapture log;
    io::Parser loader(folder / "Suit.dfont");
    EXPECT_FALSE(loader.parse(nullptr));
    EXPECT_TRUE(loader.packages().empty());
    EXPECT_NE(log.text().find("holds only bitmap fonts"), std::string::npos) << log.text();
  }
  // An sfnt resource whose tables lie in the next resource: its window
  // ends at its own bytes.
  {
    const std::string font = testsupport::readFile(testsupport::fonts::kDejaVuSans);
    ASSERT_TRUE(writeFile(folder / "Split.dfont",
                          buildFork({{"sfnt", 1, "", font.substr(0, 4000)}, {"tail", 2, "", font.substr(4000)}})));
    testsupport::LogCapture log;
    io::Parser loader(folder / "Split.dfont");
    EXPECT_FALSE(loader.parse(nullptr));
    EXPECT_TRUE(loader.packages().empty());
    EXPECT_NE(log.text().find("holds no fonts"), std::string::npos) << log.text();
  }
  // Cuts at every 997th byte and seeded mutations: never a crash, never a
  // face from a fork whose sfnt is damaged beyond reading.
  const std::string fork = buildFork({{"FOND", 128, "Suit", buildFond(recipe)}, {"sfnt", 400, "", ttf},
                                      {"POST", 501, "", std::string("\x01\0%!PS", 6)}});
  std::vector<std::string> inputs;
  for (std::size_t cut = 0; cut < fork.size(); cut += 997) inputs.push_back(fork.substr(0, cut));
  std::mt19937 random(51);
  const int mutations = knob("KESTREL_MAC_MUTATIONS", 300);
  for (int i = 0; i < mutations; ++i) {
    std::string bytes = fork;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < changes; ++k) {
      // Aim at the header and map mostly: that is where offsets live.
      const int where = static_cast<int>(random() % 3);
      const std::size_t at = where == 0   ? random() % 16
                             : where == 1 ? fork.size() - 1 - random() % 200
                                          : random() % fork.size();
      bytes[at] = static_cast<char>(random() % 4 ? random() : 0xFF);
    }
    inputs.push_back(bytes);
  }
  for (const std::string& bytes : inputs) {
    ASSERT_TRUE(writeFile(folder / "m.dfont", bytes));
    testsupport::LogCapture log;
    io::Parser loader(folder / "m.dfont");
    // A fork that gives nothing says why.
    if (!loader.parse(nullptr)) { EXPECT_NE(log.size(), 0u) << bytes.size(); }
    for (const std::string& name : iotest::listFolder(folder.path()))
      EXPECT_TRUE(name == "m.dfont" || name == "Suit.dfont" || name == "Split.dfont") << name;
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
