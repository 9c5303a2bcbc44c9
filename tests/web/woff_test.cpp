// WOFF writer and reader: the file layout, the metadata text, refusals of
// damaged files, and round trips of real fonts checked with ots-sanitize
// and fontTools (woff_check.py beside this file).
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <span>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/font.h"
#include "model/package.h"
#include "model/style.h"
#include "opentype/sfnt_fixture.h"
#include "testsupport.h"
#include "web/woffexception.h"
#include "web/woffmetadata.h"
#include "web/woffreader.h"
#include "web/woffwriter.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;
using sfnt_fixture::run;
using sfnt_fixture::TempFile;
using testsupport::get16;
using testsupport::get32;
using testsupport::LogCapture;
using testsupport::set32;

namespace {

const std::string kDev = KESTREL_DEV_PATH;
// The script path comes from __FILE__, so the source tree must still be where it was compiled when
// the tests run.
const std::string kCheck = (std::filesystem::path(__FILE__).parent_path() / "woff_check.py").string();

// Single quotes keep spaces and shell signs in a path literal for the commands passed to run.
// Nothing inside is escaped, so the string itself must hold no single quote.
std::string quote(const std::string& s) { return "'" + s + "'"; }

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The WOFF of an sfnt file, written in memory.
std::string woffOf(const std::string& sfntPath) {
  std::ifstream in(sfntPath, std::ios::binary);
  std::ostringstream out;
  woff::Opentype2Woff writer(&in);
  // A failed write only records a test failure. Whatever reached the stream is still returned, so
  // a caller's later checks run on it.
  EXPECT_TRUE(writer.write(&out));
  return out.str();
}

// Unpacks one zlib block and checks its stated size. `length` is the room given to zlib: a block
// that holds more fails with Z_BUF_ERROR instead of writing past the string.
std::string inflated(const std::string& woffFile, std::size_t offset, std::size_t size, std::size_t length) {
  std::string out(length, '\0');
  uLongf outLength = length;
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLength,
                       reinterpret_cast<const Bytef*>(woffFile.data() + offset), size),
            Z_OK);
  // uncompress changes outLength from the room available to the bytes produced. Trimming to it
  // makes a block that is too short differ from the expected text, rather than be hidden by
  // trailing zeros.
  out.resize(outLength);
  return out;
}

// Directory entry `i` of a WOFF file: tag, offset, compLength, origLength.
struct Entry {
  std::string tag;
  // In WOFF a table is stored raw when compLength equals origLength and is a zlib stream when it
  // is smaller.
  uint32_t offset, compLength, origLength;
};
Entry entry(const std::string& file, int i) {
  // The header takes 44 bytes and each directory entry 20, so entry 0 starts at 44 and entry 1 at
  // 64. The entry's last four bytes, its checksum at +16, are not read here.
  const std::size_t at = 44 + 20 * i;
  return Entry{file.substr(at, 4), get32(file, at + 4), get32(file, at + 8), get32(file, at + 12)};
}

// --- writer ----------------------------------------------------------------------

TEST(WoffWriter, LayoutOfTablesMetadataAndPrivateData) {
  const std::string text(1000, 'x');  // compresses well
  // Three bytes cover two rules at once: a table that does not shrink is stored as it is, and its
  // length excludes the padding that follows it.
  const std::string tiny = "abc";      // does not: stored raw, padded to 4
  const std::vector<uint8_t> big = bytesOf(text), small = bytesOf(tiny);
  // Data order zzzz then aaaa; the directory is sorted by tag all the same.
  const std::vector<woff::TableInput> tables = {{ot::Tag("zzzz"), 0x11111111, big},
                                                {ot::Tag("aaaa"), 0x22222222, small}};
  woff::MetaData metadata;
  metadata.uniqueId = "id";
  const uint8_t privateData[] = {1, 2, 3, 4, 5};
  std::ostringstream out;
  // Table, metadata and private blocks are all present, so the checks below can follow the offsets
  // from one block to the next to the end of the file.
  woff::putWoff(out, 0x00010000, tables, &metadata, privateData, sizeof privateData);
  const std::string file = out.str();

  EXPECT_EQ(file.substr(0, 4), "wOFF");
  EXPECT_EQ(get32(file, 4), 0x00010000u);
  EXPECT_EQ(get32(file, 8), file.size());                             // length
  EXPECT_EQ(get16(file, 12), 2u);                                     // numTables
  // The size of the unpacked font: a 12-byte sfnt header, two 16-byte directory records, 1000
  // bytes, and 3 bytes padded to 4, which makes 1048. Compression has no part in it.
  EXPECT_EQ(get32(file, 16), 12u + 2 * 16 + 1000 + 4);                // totalSfntSize
  EXPECT_EQ(get16(file, 20), 1u);                                     // majorVersion
  EXPECT_EQ(get16(file, 22), 0u);                                     // minorVersion

  // Entries are fetched by place, not by tag, so the two tag checks below prove the sorting: aaaa
  // comes first although it was passed second.
  const Entry a = entry(file, 0), z = entry(file, 1);
  EXPECT_EQ(a.tag, "aaaa");
  EXPECT_EQ(z.tag, "zzzz");
  EXPECT_EQ(get32(file, 44 + 16), 0x22222222u);  // checksum copied
  // 44 + 40 = 84, the first byte after the directory. The table passed first has its data there,
  // although its entry is second.
  EXPECT_EQ(z.offset, 44u + 2 * 20);             // data in the order given
  EXPECT_LT(z.compLength, z.origLength);
  EXPECT_EQ(inflated(file, z.offset, z.compLength, 1000), text);
  // Adding 3 and clearing the two low bits rounds up to a multiple of 4: an end at 101 gives 104,
  // and an end at 104 stays 104.
  EXPECT_EQ(a.offset, (z.offset + z.compLength + 3) & ~3u);
  EXPECT_EQ(a.compLength, 3u);  // raw
  EXPECT_EQ(a.origLength, 3u);
  // The explicit length 4 keeps the zero byte in the expected string. Without it the literal would
  // end at abc and the padding would go unchecked.
  EXPECT_EQ(file.substr(a.offset, 4), std::string("abc\0", 4));

  const uint32_t metaOffset = get32(file, 24), metaLength = get32(file, 28), metaOrigLength = get32(file, 32);
  // The raw table's 3 bytes and 1 byte of padding end at +4, where the metadata block starts with
  // no gap.
  EXPECT_EQ(metaOffset, a.offset + 4);
  EXPECT_EQ(inflated(file, metaOffset, metaLength, metaOrigLength), woff::MetaDataWriter::text(metadata));
  const uint32_t privOffset = get32(file, 36), privLength = get32(file, 40);
  EXPECT_EQ(privOffset % 4, 0u);
  // Only a lower bound, since up to three padding bytes may lie between the metadata and the
  // aligned private block.
  EXPECT_GE(privOffset, metaOffset + metaLength);
  EXPECT_EQ(privLength, 5u);
  // The private block ends the file with no padding after it, so the file length here need not be
  // a multiple of 4.
  EXPECT_EQ(privOffset + privLength, file.size());
  EXPECT_EQ(file.substr(privOffset), std::string("\1\2\3\4\5"));
}

TEST(WoffWriter, TableCountOutsideOneTo256IsRefusedBeforeWriting) {
  const std::vector<uint8_t> bytes = {0, 0, 0, 0};
  // The two counts lie just outside the allowed range on either side: 0 is one below the least and
  // 257 one above the most.
  for (std::size_t count : {std::size_t(0), std::size_t(257)}) {
    SCOPED_TRACE(count);
    std::vector<woff::TableInput> tables(count, woff::TableInput{ot::Tag("abcd"), 0, bytes});
    std::ostringstream out;
    LogCapture log;
    int code = 0;
    try {
      woff::putWoff(out, 0x00010000, tables, nullptr, nullptr, 0);
    } catch (const woff::Exception& e) {
      code = e.code;
    }
    EXPECT_EQ(code, woff::Exception::kBadFile);
    // An empty stream shows that the count is checked before even the header goes out, so a
    // refused call leaves no partial file behind.
    EXPECT_TRUE(out.str().empty());
    EXPECT_NE(log.text().find("1 to 256 tables"), std::string::npos) << log.text();
  }
}

TEST(WoffWriter, NotAnSfntWritesNothing) {
  std::istringstream in("not a font at all, just some text");
  std::ostringstream out;
  woff::Opentype2Woff writer(&in);
  EXPECT_FALSE(writer.write(&out));
  EXPECT_TRUE(out.str().empty());
  std::istringstream font(testsupport::readFile(fonts::kDejaVuSans));
  // The input is a real font this time, so the false result comes from the null output stream and
  // not from the data.
  EXPECT_FALSE(woff::Opentype2Woff(&font).write(nullptr));
}

TEST(WoffMetaData, TextFollowsTheSchemaAndEscapesMarkup) {
  woff::MetaData m;
  m.uniqueId = "com.example.font";
  // Direction 1 is written as dir="rtl" and 0 leaves the attribute out, as do empty strings. The
  // vendor's empty last field still leaves its space, so the expected line has two spaces before
  // the closing slash.
  m.vendor = {"Maker & Co", "http://example.com", 1, ""};
  m.credits.push_back({"A <B>", "", "designer", 0, "c"});
  m.description.texts.push_back({"en", 0, "", "A \"font\""});
  // With an id but no texts, the license is still written as an opening and a closing tag, whereas
  // the licensee below closes itself.
  m.license.id = "OFL";
  m.copyright.push_back({"", 1, "", "(c) 2026"});
  m.licensee.name = "Someone";
  woff::MetaDataExtension extension;
  extension.id = "x";
  extension.names.push_back({"", 0, "", "Ext"});
  // The item has one name and two values. The second value's text is empty and must produce no
  // element, so the expected output shows a single value line.
  extension.items.push_back({"i", {{"", 0, "", "Key"}}, {{"", 0, "", "Value"}, {"", 0, "", ""}}});
  m.extensions.push_back(extension);
  EXPECT_EQ(woff::MetaDataWriter::text(m),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<metadata version=\"1.0\">\n"
            "  <uniqueid id=\"com.example.font\" />\n"
            "  <vendor name=\"Maker &amp; Co\" url=\"http://example.com\" dir=\"rtl\"  />\n"
            "  <credits>\n"
            "  <credit name=\"A &lt;B&gt;\" role=\"designer\" class=\"c\" />\n"
            "  </credits>\n"
            "  <description>\n"
            "    <text xml:lang=\"en\">A &quot;font&quot;</text>\n"
            "  </description>\n"
            "  <license id=\"OFL\">\n"
            "  </license>\n"
            "  <copyright>\n"
            "    <text dir=\"rtl\">(c) 2026</text>\n"
            "  </copyright>\n"
            "  <licensee name=\"Someone\" />\n"
            "  <extension id=\"x\">\n"
            "    <name>Ext</name>\n"
            "    <item id=\"i\">\n"
            "    <name>Key</name>\n"
            "    <value>Value</value>\n"
            "  </item>\n"
            "  </extension>\n"
            "</metadata>\n");
  // With nothing set, every optional element is left out, but the XML declaration and the metadata
  // root remain.
  const woff::MetaData empty;
  EXPECT_EQ(woff::MetaDataWriter::text(empty),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata version=\"1.0\">\n</metadata>\n");
}

// --- reader ----------------------------------------------------------------------

struct ReadResult {
  bool ok = false;
  // Stays 0 unless parse throws a woff::Exception. Together with `ok` this separates a file that
  // is not recognised (false, 0) from one that is refused as damaged (false, with a code).
  int woffCode = 0;
  bool cff = false;
  std::size_t glyphs = 0;
  std::string log;
};

// Parses WOFF bytes into a new font and gathers the outcome in one value, so tests can compare
// refusals without handling exceptions. Exceptions other than woff::Exception are not caught and
// fail the test through gtest.
ReadResult readWoff(const std::string& bytes) {
  ReadResult result;
  auto font = ku::Ref<ku::Font>::adopt(new ku::Font);
  auto style = ku::Ref<ku::Style>::adopt(new ku::Style);
  ku::Package package(style.get(), font.get());
  std::istringstream in(bytes);
  // Capture starts before the parser exists, so messages from its construction are in the log as
  // well.
  LogCapture log;
  woff::Parser parser(package, &in);
  try {
    result.ok = parser.parse(ku::Options::OTImport());
  } catch (const woff::Exception& e) {
    result.woffCode = e.code;
  }
  // These are read after a refusal too, so they then describe whatever state the parser and font
  // had reached.
  result.cff = parser.isCff();
  result.glyphs = font->glyphs.size();
  result.log = log.text();
  return result;
}

// The position of the directory entry with `tag`.
std::size_t entryAt(const std::string& file, const std::string& tag) {
  // The loop trusts the table count at offset 12, so positions should be looked up before a test
  // alters that field.
  for (uint32_t i = 0; i < get16(file, 12); ++i)
    if (file.substr(44 + 20 * i, 4) == tag) return 44 + 20 * i;
  // The failure does not stop the test, and the 0 returned points at the file header rather than
  // at an entry.
  ADD_FAILURE() << "no table " << tag;
  return 0;
}

TEST(WoffReader, ReadsWhatTheWriterWrote) {
  const ReadResult ttf = readWoff(woffOf(fonts::kDejaVuSans));
  EXPECT_TRUE(ttf.ok) << ttf.log;
  EXPECT_FALSE(ttf.cff);
  EXPECT_GT(ttf.glyphs, 5000u);
  const ReadResult otf = readWoff(woffOf(fonts::kCantarell));
  EXPECT_TRUE(otf.ok) << otf.log;
  // The two fonts cover both outline kinds: the first must be reported as not CFF and the second
  // as CFF.
  EXPECT_TRUE(otf.cff);
}

// The sfnt writer's first pass over a file read from WOFF copies the
// unpacked tables, not the stored bytes.
TEST(WoffReader, CompilingAReadFileGivesItsTables) {
  std::istringstream woffIn(woffOf(fonts::kDejaVuSansMono));
  woff::FontFile file(&woffIn);
  file.read();
  std::ifstream sfntIn(fonts::kDejaVuSansMono, std::ios::binary);
  ot::FontFile source(&sfntIn);
  source.read();
  const std::vector<ot::CompiledTable> compiled = file.compileTables();
  // Equal counts matter because the loop below walks only the compiled tables and would not notice
  // a source table that was dropped.
  EXPECT_EQ(compiled.size(), source.tables.size());
  for (const ot::CompiledTable& table : compiled) {
    if (table.tag == "head") continue;  // put anew
    SCOPED_TRACE(table.tag.str());
    const std::span<const uint8_t> expected = source.tableReader(*source.getTable(table.tag)).bytes();
    // The form of std::equal with both end iterators also fails when the lengths differ, so a
    // truncated table cannot pass as a matching prefix.
    EXPECT_TRUE(std::equal(table.bytes.begin(), table.bytes.end(), expected.begin(), expected.end()));
  }
}

TEST(WoffReader, NotAWoffIsNotRecognised) {
  std::string file = woffOf(fonts::kDejaVuSans);
  std::string reserved = file;
  // The reserved field takes bytes 14 and 15. Setting its low byte makes it nonzero, while the
  // rest of the file stays valid.
  reserved[15] = 1;
  // Four ways not to be a WOFF: the signature alone, a header with its directory cut off, a
  // nonzero reserved field, and a plain sfnt with another signature.
  for (const std::string& bytes : {std::string("wOFF"), file.substr(0, 44), reserved,
                                   testsupport::readFile(fonts::kDejaVuSans)}) {
    const ReadResult r = readWoff(bytes);
    EXPECT_FALSE(r.ok);
    // No exception was thrown: such input is turned down by the return value alone, unlike the
    // damaged files in the next test.
    EXPECT_EQ(r.woffCode, 0);
  }
}

TEST(WoffReader, DamagedFilesAreRefusedWithTheDamageNamed) {
  const std::string good = woffOf(fonts::kDejaVuSans);
  // Positions are taken from the intact file. They hold for every case because each one damages
  // its own copy with the same layout.
  const std::size_t glyf = entryAt(good, "glyf"), head = entryAt(good, "head"), name = entryAt(good, "name");
  const uint32_t glyfOffset = get32(good, glyf + 4);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* message;
  };
  // Each case breaks one rule. Offset 48 falls in the directory, which begins at 44. Changing
  // glyf's stated length by 4 either way separates output that runs over from output that ends
  // early. For head, 54 bytes of data could inflate to about 55,700 at zlib's best ratio near 1032
  // to 1, far below the 1,048,576 stated.
  const Case cases[] = {
      {"table count 0", [](std::string& f) { testsupport::set16(f, 12, 0); }, "1 to 256 tables"},
      {"table count 257", [](std::string& f) { testsupport::set16(f, 12, 257); }, "1 to 256 tables"},
      {"cut short", [](std::string& f) { f.resize(f.size() - 100); }, "the file is cut short"},
      {"offset past the end", [&](std::string& f) { set32(f, glyf + 4, f.size() + 4); }, "lies outside the file"},
      {"offset in the directory", [&](std::string& f) { set32(f, glyf + 4, 48); },
       "overlaps the header or directory"},
      {"overlapping tables", [&](std::string& f) { set32(f, name + 4, glyfOffset); }, "overlap"},
      {"stored longer than it holds", [&](std::string& f) { set32(f, head + 12, get32(f, head + 8) - 1); },
       "stores"},
      {"corrupt zlib data", [&](std::string& f) { set32(f, glyfOffset + 4, 0xDEADBEEF); }, "cannot be read"},
      {"stated length too short", [&](std::string& f) { set32(f, glyf + 12, get32(f, glyf + 12) - 4); },
       "more than its stated length"},
      {"stated length too long", [&](std::string& f) { set32(f, glyf + 12, get32(f, glyf + 12) + 4); },
       "not its stated length"},
      {"stated length beyond the limit", [&](std::string& f) { set32(f, glyf + 12, 0x7FFFFFF0); }, "too large"},
      {"stated length zlib cannot reach", [&](std::string& f) { set32(f, head + 12, 1u << 20); },
       "cannot inflate"},
      {"metadata outside the file",
       [](std::string& f) {
         // Only 4 bytes remain after this offset, so a stated length of 100 runs 96 bytes past the
         // end.
         set32(f, 24, f.size() - 4);
         set32(f, 28, 100);
       },
       "metadata block lies outside"},
      {"private data over a table",
       [&](std::string& f) {
         set32(f, 36, glyfOffset);
         set32(f, 40, 4);
       },
       "overlap"},
      {"a tag twice", [&](std::string& f) { f.replace(name, 4, "glyf"); }, "listed twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps one kind of damage from hiding or causing the next.
    std::string file = good;
    c.damage(file);
    const ReadResult r = readWoff(file);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.woffCode, woff::Exception::kBadFile);
    EXPECT_NE(r.log.find("Error while opening WOFF font: "), std::string::npos) << r.log;
    // The code is the same for all cases, so only the message shows that the intended check
    // refused the file and not an earlier one.
    EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
  }
}

TEST(WoffReader, WithoutHeadTheFontIsRefused) {
  std::string file = woffOf(fonts::kDejaVuSans);
  // The new tag also has four characters, so no offset moves and the absent head is the only thing
  // changed.
  file.replace(entryAt(file, "head"), 4, "hea_");
  EXPECT_EQ(readWoff(file).woffCode, woff::Exception::kNoHead);
}

// A table of 16 MiB of zeros inflates from some 16 KiB: allowed by the
// ratio, refused once the output passes the stated length, with no more
// than that length held.
TEST(WoffReader, ADecompressionBombStopsAtTheStatedLength) {
  std::string file = woffOf(fonts::kDejaVuSans);
  const std::size_t glyf = entryAt(file, "glyf");
  std::string zeros(16u << 20, '\0');
  // In and out again: first the room compressBound asks for, then, after compress2, the real
  // packed size to which the string is cut.
  uLongf packedLength = compressBound(zeros.size());
  std::string packed(packedLength, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                      reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(), 1),
            Z_OK);
  packed.resize(packedLength);
  zeros.clear();
  // The offset is the old end of the file, where the packed data will be appended, so it must be
  // taken before the file grows.
  set32(file, glyf + 4, file.size());
  set32(file, glyf + 8, packed.size());
  // A factor of 100 passes a check against zlib's limit near 1032 to 1. It still states less than
  // the 16,777,216 bytes that come out, as long as the packed data is under 167,773 bytes.
  set32(file, glyf + 12, packed.size() * 100);
  file += packed;
  while (file.size() % 4) file += '\0';
  // The header's length must match the enlarged, padded file, or the reader could refuse it for
  // its size before it inflates anything.
  set32(file, 8, file.size());
  const ReadResult r = readWoff(file);
  EXPECT_EQ(r.woffCode, woff::Exception::kBadFile);
  EXPECT_NE(r.log.find("more than its stated length"), std::string::npos) << r.log;
}

// --- real fonts ------------------------------------------------------------------

TEST(WoffRoundTrip, SfntToWoffKeepsEveryTableAndUnpacksToTheSameFile) {
  for (const char* font : {fonts::kDejaVuSans, fonts::kFontAwesome, fonts::kMathJaxMain}) {
    SCOPED_TRACE(font);
    TempFile out("font.woff");
    auto [status, text] = run(kDev + " sfnt-to-woff " + quote(font) + " " + quote(out.path()) + " 2>&1");
    // Stops the test here, since the checks below need the file this command writes. Standard
    // error is merged into the text so that a failure shows its cause.
    ASSERT_EQ(status, 0) << text;
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    auto [checkStatus, checkText] =
        run("/usr/bin/python3 " + quote(kCheck) + " " + quote(out.path()) + " " + quote(font) + " --same-file 2>&1");
    EXPECT_EQ(checkStatus, 0) << checkText;
  }
}

// A sample of a large font: every 10th glyph, every table (see
// testsupport::sampleFont); KESTREL_LONG_TESTS=1: the whole font.
std::string sampled(const char* font) {
  std::string why;
  const std::string sample = testsupport::sampleFont(font, 10, {}, &why);
  // A function that returns a value cannot use ASSERT, so a failed sample comes back as an empty
  // string, and callers must test for that before using it.
  EXPECT_FALSE(sample.empty()) << why;
  return sample;
}

// The OpenType writer's own output: WOFF from the compiled tables is the
// WOFF of the written .ttf, which it unpacks to byte for byte.
TEST(WoffRoundTrip, ConvertToWoffWritesTheTablesOfTheTtf) {
  for (const std::string& font : {sampled(fonts::kDejaVuSans), std::string(fonts::kMathJaxMain)}) {
    SCOPED_TRACE(font);
    ASSERT_FALSE(font.empty());
    TempFile ttf("font.ttf"), direct("direct.woff"), wrapped("wrapped.woff");
    auto [ttfStatus, ttfText] = run(kDev + " convert " + quote(font) + " " + quote(ttf.path()) + " 2>&1");
    ASSERT_EQ(ttfStatus, 0) << ttfText;
    auto [woffStatus, woffText] = run(kDev + " convert " + quote(font) + " " + quote(direct.path()) + " 2>&1");
    ASSERT_EQ(woffStatus, 0) << woffText;
    // Both runs must print the same messages: the output format may not change what the conversion
    // reports.
    EXPECT_EQ(woffText, ttfText);
    auto [wrapStatus, wrapText] =
        run(kDev + " sfnt-to-woff " + quote(ttf.path()) + " " + quote(wrapped.path()) + " 2>&1");
    ASSERT_EQ(wrapStatus, 0) << wrapText;
    auto [otsStatus, otsText] = run("ots-sanitize " + quote(direct.path()) + " 2>&1");
    EXPECT_EQ(otsStatus, 0) << otsText;
    auto [ftStatus, ftText] = run(kDev + " ft-check " + quote(direct.path()) + " 2>&1");
    EXPECT_EQ(ftStatus, 0) << "FreeType: " << ftText;
    // This ties the wrapped file to the .ttf. The byte comparison below then ties the direct file
    // to the wrapped one, so both are covered by one unpacking check.
    auto [checkStatus, checkText] = run("/usr/bin/python3 " + quote(kCheck) + " " + quote(wrapped.path()) + " " +
                                        quote(ttf.path()) + " --same-file 2>&1");
    EXPECT_EQ(checkStatus, 0) << checkText;
    // Two exports may lie a second apart: head's dates and checksum aside,
    // the same file.
    std::string a = testsupport::readFile(direct.path()), b = testsupport::readFile(wrapped.path());
    ASSERT_EQ(a.size(), b.size());
    const std::size_t headAt = entryAt(a, "head");
    // Turns the byte position back into an entry index: a position of 204 gives (204 - 44) / 20 =
    // 8.
    const Entry headEntry = entry(a, static_cast<int>((headAt - 44) / 20));
    for (std::string* file : {&a, &b}) {
      // The entry found in the first file serves both, as equal files have equal layouts.
      // Overwriting with the same number of zeros keeps all later bytes in place.
      file->replace(headEntry.offset, headEntry.compLength, headEntry.compLength, '\0');
      // The entry's checksum at +16 is computed from head's contents, so it differs whenever the
      // dates do and must be cleared too.
      set32(*file, headAt + 16, 0);
    }
    EXPECT_TRUE(a == b);
  }
}

// PostScript outlines too: an 'OTTO' WOFF that reads back as CFF.
TEST(WoffRoundTrip, ConvertToCffWoff) {
  TempFile out("font.woff");
  auto [status, text] =
      run(kDev + " convert --cff " + quote(fonts::kNimbusSans) + " " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(status, 0) << text;
  const std::string file = testsupport::readFile(out.path());
  // Bytes 4 to 7 hold the flavor, which is the signature of the wrapped sfnt. OTTO marks CFF
  // outlines.
  EXPECT_EQ(file.substr(4, 4), "OTTO");
  auto [otsStatus, otsText] = run("ots-sanitize " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsText;
  auto [ftStatus, ftText] = run(kDev + " ft-check " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(ftStatus, 0) << "FreeType: " << ftText;
  // No second font is passed, so the script checks this file without comparing it to a source.
  auto [checkStatus, checkText] = run("/usr/bin/python3 " + quote(kCheck) + " " + quote(out.path()) + " 2>&1");
  EXPECT_EQ(checkStatus, 0) << checkText;
  auto [dumpStatus, dumpText] = run(kDev + " dump-model " + quote(out.path()) + " 2>&1");
  ASSERT_EQ(dumpStatus, 0) << dumpText;
  EXPECT_NE(dumpText.find("outlines\tkind\tcff\n"), std::string::npos);
}

// The glyph lines of dump-model: count, names, code points, advances, boxes.
std::string glyphLines(const std::string& font) {
  auto [status, text] = run(kDev + " dump-model " + quote(font) + " 2>&1");
  EXPECT_EQ(status, 0) << text;
  std::istringstream in(text);
  std::string lines;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("glyph", 0) == 0 || line.rfind("outlines", 0) == 0) lines += line + '\n';
  return lines;
}

TEST(WoffRoundTrip, RealWoffFilesReadLikeTheirSfnt) {
  const std::pair<const char*, const char*> pairs[] = {{fonts::kGlyphiconsWoff, fonts::kGlyphicons},
                                                       {fonts::kFontAwesomeWoff, fonts::kFontAwesome},
                                                       {fonts::kMathJaxMainWoff, fonts::kMathJaxMain}};
  for (const auto& [woffFile, sfnt] : pairs) {
    SCOPED_TRACE(woffFile);
    const std::string expected = glyphLines(sfnt);
    // Guards the comparison below: if both dumps came back empty they would be equal and prove
    // nothing.
    EXPECT_GT(expected.size(), 100u);
    EXPECT_EQ(glyphLines(woffFile), expected);
  }
}

// A WOFF fontTools wrote reads back as its source does, and a .woff we
// convert from it opens in fontTools again.
TEST(WoffRoundTrip, FontToolsWoffReadsBack) {
  for (const std::string& font : {sampled(fonts::kDejaVuSansMono), std::string(fonts::kCantarell)}) {
    SCOPED_TRACE(font);
    ASSERT_FALSE(font.empty());
    TempFile theirs("theirs.woff"), ours("ours.woff");
    // Setting the flavor makes fontTools save the same font as WOFF, which gives the reader a file
    // that our own writer had no part in.
    auto [status, text] = run("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                              "f = TTFont(sys.argv[1]); f.flavor = 'woff'; f.save(sys.argv[2])\" " +
                              quote(font) + " " + quote(theirs.path()) + " 2>&1");
    ASSERT_EQ(status, 0) << text;
    // Compares the model as read, not the bytes, because two WOFF writers may pack the same tables
    // differently.
    EXPECT_EQ(glyphLines(theirs.path()), glyphLines(font));
    auto [convertStatus, convertText] =
        run(kDev + " convert " + quote(theirs.path()) + " " + quote(ours.path()) + " 2>&1");
    ASSERT_EQ(convertStatus, 0) << convertText;
    auto [checkStatus, checkText] = run("/usr/bin/python3 " + quote(kCheck) + " " + quote(ours.path()) + " 2>&1");
    EXPECT_EQ(checkStatus, 0) << checkText;
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
