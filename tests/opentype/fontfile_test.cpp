/*
 * Exercises ot::FontFile in both directions: reading an sfnt directory from a stream, a file image
 * or a table server, and laying tables out again as a font. Small fonts are built in memory by
 * makeSfnt with raw bytes as tables, while a real font is checked against fontTools and
 * ots-sanitize. Errors are compared as codes through codeOf, where 0 means that nothing was
 * thrown, and log lines through LogCapture. Written fonts are taken apart again with directoryOf,
 * independently of FontFile, and their 32-bit words must sum to 0xB1B0AFBA. The streams belong to
 * the tests and have to outlive the FontFile that uses them.
 */
#include "opentype/sfnt/fontfile.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "layout/layoutassertexception.h"
#include "otcore/exception.h"
#include "opentype/sfnt/tbinary.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using testsupport::codeOf;

using namespace sfnt_fixture;

struct DirEntry {
  std::string tag;
  uint32_t checksum, offset, length;
  bool operator==(const DirEntry&) const = default;
};

// Parses the directory without FontFile, so the writer is not checked by its own reader. The table
// count is at byte 4 and the 16-byte records start at byte 12, so record 1 starts at 28. The
// string must hold the whole directory.
std::vector<DirEntry> directoryOf(const std::string& file) {
  std::vector<DirEntry> entries;
  uint16_t n = get16(file, 4);
  for (uint16_t i = 0; i < n; ++i) {
    std::size_t at = 12 + 16 * i;
    entries.push_back({file.substr(at, 4), get32(file, at + 4), get32(file, at + 8), get32(file, at + 12)});
  }
  return entries;
}

// A font file over `bytes`, kept alive with its stream.
struct Source {
  // `in` is declared before `file`, so the stream exists when its address is taken and is
  // destroyed after the font file that points to it. Swapping the two members would break both.
  explicit Source(std::string bytes) : in(std::move(bytes)), file(&in) {}
  std::istringstream in;
  ot::FontFile file;
};

// Writes `file` to a fresh memory stream and returns the bytes.
std::string writeToMemory(ot::FontFile& file) {
  auto io = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
  file.setOutput(io.get());
  file.write();
  std::string result = io->str();
  // The stream dies with this function while the font file lives on, so the pointer to it has to
  // be withdrawn first.
  file.setOutput(nullptr);
  return result;
}

// The lengths 6, 10 and 2 are not multiples of four, so writing these tables needs padding. Other
// tests rely on the order and the count: "name" must stay entry 1, and there must be four tables.
std::vector<std::pair<std::string, std::string>> smallFont() {
  return {{"head", headBytes()}, {"name", "naming"}, {"OS/2", std::string(10, 'o')}, {"maxp", "mx"}};
}

// --- reading ------------------------------------------------------------------

TEST(FontFile, ReadsTheDirectoryOfARealFontLikeFontTools) {
  // Tags are printed as hex so that one with a trailing space survives the split at whitespace
  // below: "cvt " arrives as 63767420.
  auto [status, dump] = run(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
      "f = TTFont('" + std::string(kDejaVu) + "', lazy=True)\n"
      "for t, e in sorted(f.reader.tables.items()):\n"
      "    print(t.encode('latin-1').hex(), e.offset, e.length, e.checkSum)\"");
  ASSERT_EQ(status, 0) << dump;

  std::ifstream in(kDejaVu, std::ios::binary);
  ot::FontFile file(&in);
  ASSERT_TRUE(file.check());
  int count = file.read();
  EXPECT_EQ(file.outlineKind, ot::FontFile::kTrueType);
  // The size belongs to the installed font file; another release of the font would need new
  // numbers here and in the table count below.
  EXPECT_EQ(file.fileSize, 759720u);

  std::map<ot::Tag, const ot::Table*> byTag;
  for (auto& t : file.tables) byTag[t->tag] = t.get();
  // The map merges equal tags, so this also shows that read() counted no tag twice.
  EXPECT_EQ(static_cast<std::size_t>(count), byTag.size());

  std::istringstream lines(dump);
  std::string hex;
  uint32_t offset, length, checksum;
  int seen = 0;
  while (lines >> hex >> offset >> length >> checksum) {
    // Eight hex digits give back the four tag bytes as one big-endian 32-bit value.
    ot::Tag tag = ot::Tag::fromValue(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
    SCOPED_TRACE(tag.str());
    auto it = byTag.find(tag);
    ASSERT_NE(it, byTag.end());
    EXPECT_EQ(it->second->offset, offset);
    EXPECT_EQ(it->second->length, length);
    EXPECT_EQ(it->second->checksum, checksum);
    // read() loads head at once and leaves the other tables pending until somebody asks for them.
    EXPECT_EQ(it->second->state, tag == "head" ? ot::Table::kRead : ot::Table::kPending);
    ++seen;
  }
  // The loop looks up each fontTools entry in our directory; equal counts add the other direction,
  // that we list no table fontTools does not know.
  EXPECT_EQ(seen, count);
  EXPECT_EQ(seen, 20);
}

TEST(FontFile, CheckAcceptsOnlyAWellFormedHeader) {
  auto font = smallFont();
  EXPECT_TRUE(Source(makeSfnt(font)).file.check());
  EXPECT_TRUE(Source(makeSfnt(font, 0x4F54544F)).file.check());  // 'OTTO'
  EXPECT_TRUE(Source(makeSfnt(font, 0x74727565)).file.check());  // 'true'
  EXPECT_FALSE(Source(makeSfnt(font, 0x00020000)).file.check());
  EXPECT_FALSE(Source(makeSfnt({{"name", "x"}})).file.check());  // no head

  // Byte 12 is the first byte of head's magicNumber, after two 4-byte versions and the 4-byte
  // checkSumAdjustment.
  std::string badMagic = headBytes();
  badMagic[12] = 0;
  EXPECT_FALSE(Source(makeSfnt({{"head", badMagic}})).file.check());

  std::string noTables = makeSfnt(font);
  noTables[4] = noTables[5] = 0;
  EXPECT_FALSE(Source(noTables).file.check());

  // Truncated anywhere: false, never an exception.
  std::string whole = makeSfnt(font);
  // The cuts fall before and inside the version, one byte short of the header, right after it,
  // inside the second directory record, right after the four records at byte 76, and inside the
  // table data.
  for (std::size_t size : {std::size_t(0), std::size_t(3), std::size_t(11), std::size_t(12), std::size_t(40),
                           std::size_t(12 + 16 * 4), whole.size() - 60}) {
    SCOPED_TRACE(size);
    Source s(whole.substr(0, size));
    // Starts as true so that an exception, which would leave it untouched, cannot pass for a false
    // result.
    bool ok = true;
    EXPECT_EQ(codeOf([&] { ok = s.file.check(); }), 0);
    EXPECT_FALSE(ok);
  }
}

TEST(FontFile, TruncatedFilesRaiseCleanErrors) {
  std::string whole = readFile(kDejaVu);
  ASSERT_GT(whole.size(), 1000u);
  // The font has 20 tables, so its directory ends at 12 + 16 * 20 = 332. The sizes 331 and 332
  // stand on either side of that border, where the expected error changes.
  for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(6), std::size_t(11), std::size_t(12),
                           std::size_t(13), std::size_t(100), std::size_t(12 + 16 * 20 - 1), std::size_t(12 + 16 * 20),
                           std::size_t(5000), whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(size);
    LogCapture log;
    Source s(whole.substr(0, size));
    int code = codeOf([&] { s.file.read(); });
    // Before the directory is complete the reads fail (2); after it, an
    // entry lies past the end (1).
    EXPECT_TRUE(code == ot::Exception::kReadFailed || code == ot::Exception::kBadDirectory) << code;
  }
}

// A font read from a file image fails where one read from a stream fails,
// with the same code and log lines, and otherwise hands out windows on the
// image instead of copies.
TEST(FontFile, AFileImageReadsAsAStreamDoes) {
  const std::string whole = readFile(kDejaVu);
  ASSERT_GT(whole.size(), 1000u);
  // The offsets in the embedded directory still count from the start of the sfnt data, not from
  // the start of the 40 filler bytes.
  const std::string embedded = std::string(40, 'J') + whole;
  struct Case {
    std::string bytes;
    uint32_t start;
  };
  std::vector<Case> cases;
  for (std::size_t size : {std::size_t(0), std::size_t(11), std::size_t(12), std::size_t(100),
                           std::size_t(12 + 16 * 20 - 1), std::size_t(5000), whole.size() / 2, whole.size() - 1,
                           whole.size()})
    cases.push_back({whole.substr(0, size), 0});
  // sfnt data 40 bytes into a larger file, as a collection face lies.
  cases.push_back({embedded, 40});
  // No expected code is written down for these cases. Whatever the stream does with the same bytes
  // is the reference for the image.
  cases.push_back({embedded.substr(0, embedded.size() - 3), 40});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes from " + std::to_string(c.start));
    LogCapture streamLog;
    Source stream(c.bytes);
    // `start` says where the header lies and `base` is what the directory offsets are counted
    // from; both have to be set before check() or read().
    stream.file.start = stream.file.base = c.start;
    const bool streamChecked = stream.file.check();
    const int streamCode = codeOf([&] { stream.file.read(); });
    // Taken before the image is read, so this text holds the lines of the stream's run alone.
    const std::string streamText = streamLog.text();

    LogCapture imageLog;
    const auto image = ot::ByteImage::ofBytes(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    ot::FontFile file(image);
    file.start = file.base = c.start;
    EXPECT_EQ(file.check(), streamChecked);
    EXPECT_EQ(codeOf([&] { file.read(); }), streamCode);
    EXPECT_EQ(imageLog.text(), streamText);
    // A directory that failed to read leaves no tables to compare; by now the code and the log
    // lines have been matched.
    if (streamCode != 0) continue;
    ASSERT_EQ(file.tables.size(), stream.file.tables.size());
    for (const auto& table : file.tables) {
      const ot::Reader bytes = file.tableReader(*table);
      const ot::Reader copied = stream.file.tableReader(*stream.file.getTable(table->tag));
      EXPECT_TRUE(std::equal(bytes.bytes().begin(), bytes.bytes().end(), copied.bytes().begin(), copied.bytes().end()));
      // Equal addresses prove that the reader is a window and not a copy. The image pointer gets
      // no base added, because read() has already put it into table->offset: for the embedded font
      // the offset counts from the first filler byte.
      EXPECT_EQ(bytes.data(), image->bytes().data() + table->offset) << table->tag.str();
    }
    // A table whose window moved past the end fails as a read would.
    ot::Table* head = file.getTable("head");
    // Only two bytes remain behind this offset while head keeps its length of 54, so the window
    // would run over the end of the image.
    head->offset = static_cast<uint32_t>(c.bytes.size()) - 2;
    EXPECT_EQ(codeOf([&] { file.tableReader(*head); }), ot::Exception::kReadFailed);
  }
}

TEST(FontFile, DirectoryEntriesMustLieInsideTheFile) {
  const std::string font = makeSfnt(smallFont());
  const uint32_t size = static_cast<uint32_t>(font.size());
  // Entry 1 is "name"; its offset is at +8 of the record, its length at +12.
  auto withName = [&](uint32_t offset, uint32_t length) {
    std::string f = font, v;
    put32(v, offset);
    put32(v, length);
    // Skips the 12-byte header, the 16-byte record 0 and the first 8 bytes of record 1, then
    // overwrites offset and length together, bytes 36 to 43.
    f.replace(12 + 16 + 8, 8, v);
    return f;
  };
  auto withCount = [&](uint16_t count) {
    std::string f = font;
    // The count is big-endian: 257 becomes the bytes 01 01.
    f[4] = static_cast<char>(count >> 8);
    f[5] = static_cast<char>(count);
    return f;
  };
  // sfnt data embedded 32 bytes into a larger stream: start and base 32.
  auto embedded = [](const std::string& f) { return std::string(32, 'J') + f; };
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t base;
    int code;
  };
  // An empty table may start exactly at the end, but one byte more is refused: size - 4 + 5 is
  // size + 1. The wrapping cases would look harmless in 32 bits, where 100 + 0xFFFFFFF0 gives 84
  // and 0xFFFFFFF0 + 32 gives 16, both inside the file, so the bounds must be computed in a wider
  // type or by subtraction.
  const std::vector<Case> cases = {
      {"well formed", font, 0, 0},
      {"well formed with a base", embedded(font), 32, 0},
      {"empty table at the very end", withName(size, 0), 0, 0},
      {"offset past the end", withName(size + 1, 0), 0, ot::Exception::kBadDirectory},
      {"length past the end", withName(0, size + 1), 0, ot::Exception::kBadDirectory},
      {"offset + length past the end", withName(size - 4, 5), 0, ot::Exception::kBadDirectory},
      {"offset + length wraps in 32 bits", withName(100, 0xFFFFFFF0u), 0, ot::Exception::kBadDirectory},
      {"offset + base wraps in 32 bits", embedded(withName(0xFFFFFFF0u, 4)), 32, ot::Exception::kBadDirectory},
      {"zero tables", withCount(0), 0, ot::Exception::kBadDirectory},
      {"257 tables", withCount(257), 0, ot::Exception::kBadDirectory},
      {"no head table", makeSfnt({{"name", "x"}}), 0, ot::Exception::kNoHead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Source s(c.bytes);
    s.file.start = c.base;
    s.file.base = c.base;
    EXPECT_EQ(codeOf([&] { s.file.read(); }), c.code);
  }
}

TEST(FontFile, ARepeatedTagKeepsTheLaterTableAtTheFirstPosition) {
  // Three records give two tables. The length of 7 identifies "second!", since "first" has 5
  // bytes, and being in front shows that the position of the first record was kept.
  Source s(makeSfnt({{"name", "first"}, {"head", headBytes()}, {"name", "second!"}}));
  EXPECT_EQ(s.file.read(), 2);
  ASSERT_EQ(s.file.tables.size(), 2u);
  EXPECT_EQ(s.file.tables.front()->tag, ot::Tag("name"));
  EXPECT_EQ(s.file.tables.front()->length, 7u);
}

TEST(FontFile, GetTableLoadsPendingTables) {
  Source s(makeSfnt({{"head", headBytes()}, {"prep", "PREP"}, {"zzzz", "raw"}}));
  s.file.read();
  ot::Table* prep = s.file.getTable("prep");
  ASSERT_NE(prep, nullptr);
  // Asking without the second argument does not load. With true, the same object is filled in
  // place, so pointers obtained earlier remain usable.
  EXPECT_EQ(prep->state, ot::Table::kPending);
  EXPECT_EQ(s.file.getTable("prep", true), prep);
  EXPECT_EQ(prep->state, ot::Table::kRead);
  EXPECT_EQ(std::string(static_cast<ot::tBinary*>(prep)->data()->begin(),
                        static_cast<ot::tBinary*>(prep)->data()->end()),
            "PREP");
  // A plain table's get reads nothing; it still counts as loaded.
  EXPECT_EQ(s.file.getTable("zzzz", true)->state, ot::Table::kRead);
  EXPECT_EQ(s.file.getTable("glyf", true), nullptr);

  // A load that fails is logged, then reported as 20.
  ot::Table* broken = s.file.newTable("fpgm");
  // The 1000 bytes asked for are more than the small font has after offset 10, so the load fails
  // in the read itself. The log keeps that cause, code 2, while the caller sees the general code
  // for a table that is not loaded.
  broken->offset = 10;
  broken->length = 1000;
  broken->state = ot::Table::kPending;
  LogCapture log;
  EXPECT_EQ(codeOf([&] { s.file.getTable("fpgm", true); }), ot::Exception::kTableNotLoaded);
  EXPECT_EQ(log.text(), "Error (OT exception): 2: read failed or fewer bytes than needed (reading the 'fpgm' table)\n");
  // Neither read nor pending: 20 as well.
  s.file.newTable("cvt ");
  EXPECT_EQ(codeOf([&] { s.file.getTable("cvt ", true); }), ot::Exception::kTableNotLoaded);
}

TEST(FontFile, InsertRemoveAndFind) {
  std::istringstream in;
  ot::FontFile file(&in);
  // A null table is ignored and not stored, as the size of 2 further down confirms.
  EXPECT_EQ(file.insertTable(nullptr), nullptr);
  file.newTable("name");
  file.newTable("head");
  auto replacement = std::make_unique<ot::tBinary>("name", std::string("abc"));
  // Inserting under an existing tag replaces the table where it stands instead of appending, and
  // makes this font file its owner. Pointers to the replaced "name" must not be used afterwards.
  ot::Table* r = file.insertTable(std::move(replacement));
  EXPECT_EQ(r->fontFile, &file);
  EXPECT_EQ(file.tables.front().get(), r);
  EXPECT_EQ(file.tables.size(), 2u);
  EXPECT_EQ(file.findTable("head"), std::next(file.tables.begin()));
  EXPECT_EQ(file.findTable("post"), file.tables.end());
  // Removing a tag that is not there does nothing; the size falls to 1 through "name" alone.
  file.removeTable("post");
  file.removeTable("name");
  EXPECT_EQ(file.tables.size(), 1u);
  // head exists, but newTable made it with a class other than tBinary, and a request for the wrong
  // class gives null instead of a bad cast.
  EXPECT_EQ(file.getTableAs<ot::tBinary>("head"), nullptr);
}

// A table source in memory. An entry with empty bytes counts as absent in both methods, and
// claimsCff makes hasTable report a table that getTable cannot deliver.
class FakeServer : public ot::TableServer {
public:
  std::map<std::string, std::string> tables;
  bool claimsCff = false;  // hasTable alone decides the outline kind
  const uint8_t* getTable(const ot::Tag& tag, uint32_t& length) override {
    auto it = tables.find(tag.str());
    if (it == tables.end() || it->second.empty()) return nullptr;
    // The returned pointer leads into `held`, which the next successful call overwrites, so a
    // caller must copy the bytes before asking for another table.
    held = it->second;
    length = static_cast<uint32_t>(held.size());
    return reinterpret_cast<const uint8_t*>(held.data());
  }
  bool hasTable(const ot::Tag& tag) override {
    if (claimsCff && tag == "CFF ") return true;
    auto it = tables.find(tag.str());
    return it != tables.end() && !it->second.empty();
  }
  std::string held;
};

TEST(FontFile, ReadsTheTablesOfATableServerInReadingOrder) {
  FakeServer server;
  // Tables whose classes read raw bytes, so the fixture stays valid.
  server.tables = {{"GSUB", "subst"}, {"head", headBytes()}, {"prep", "PREP"}, {"DSIG", "sig"},
                   {"EBLC", "bitmaps"}, {"gvar", "variations"}, {"fpgm", ""}, {"zzzz", "other"}};
  ot::FontFile file(&server);
  EXPECT_TRUE(file.check());
  // EBLC, gvar and zzzz are not in the reading order; the empty fpgm is absent.
  EXPECT_EQ(file.read(), 4);
  // With no sfnt version to look at, the outline kind comes from whether the server has a "CFF "
  // table.
  EXPECT_EQ(file.outlineKind, ot::FontFile::kTrueType);
  std::vector<std::string> order;
  for (auto& t : file.tables) order.push_back(t->tag.str());
  EXPECT_EQ(order, (std::vector<std::string>{"head", "prep", "DSIG", "GSUB"}));
  auto* prep = file.getTableAs<ot::tBinary>("prep");
  ASSERT_NE(prep, nullptr);
  // A server's table has no place in a file, so its offset is 0.
  EXPECT_EQ(prep->offset, 0u);
  EXPECT_EQ(prep->length, 4u);
  EXPECT_EQ(std::string(prep->data()->begin(), prep->data()->end()), "PREP");

  FakeServer cffServer;
  cffServer.claimsCff = true;
  cffServer.tables = {{"head", headBytes()}};
  ot::FontFile cffFile(&cffServer);
  // The claimed "CFF " table has no bytes and is not counted, yet the claim is enough to set the
  // outline kind below.
  EXPECT_EQ(cffFile.read(), 1);
  EXPECT_EQ(cffFile.outlineKind, ot::FontFile::kCff);
}

// Readers see a table's bytes as one window, read from the input once and
// held by the font file; a server's tables are held as copies.
TEST(FontFile, HoldsEachTablesBytesForItsReaders) {
  Source s(makeSfnt({{"head", headBytes()}, {"prep", "PREP"}, {"zzzz", "raw!"}}));
  s.file.read();
  ot::Table* raw = s.file.getTable("zzzz");
  ASSERT_NE(raw, nullptr);
  const ot::Reader first = s.file.tableReader(*raw);
  EXPECT_EQ(std::string(first.bytes().begin(), first.bytes().end()), "raw!");
  // Asked again: the same bytes, not a second read, even once the input
  // is unusable.
  s.in.setstate(std::ios::badbit);
  EXPECT_EQ(s.file.tableReader(*raw).data(), first.data());
  // A table that moved is read again: here from an input that fails.
  raw->offset += 4;
  EXPECT_EQ(codeOf([&] { s.file.tableReader(*raw); }), ot::Exception::kReadFailed);

  FakeServer server;
  server.tables = {{"head", headBytes()}, {"DSIG", "layers"}};
  ot::FontFile file(&server);
  ASSERT_EQ(file.read(), 2);
  // Destroys the buffer that getTable handed out during read(); the bytes must still come out as
  // "layers".
  server.held = "overwritten by the server's next call";
  ot::Table* colr = file.getTable("DSIG");
  ASSERT_NE(colr, nullptr);
  const ot::Reader copy = file.tableReader(*colr);
  EXPECT_EQ(std::string(copy.bytes().begin(), copy.bytes().end()), "layers");
}

// --- checksums ----------------------------------------------------------------

TEST(FontFile, ChecksumHelpers) {
  std::string bytes;
  put32(bytes, 0x01020304);
  put32(bytes, 0xFFFFFFFF);
  put32(bytes, 0x00000002);
  bytes += "xyz";  // a remainder that is not counted
  std::istringstream in(bytes);
  ot::Stream s(&in, nullptr);
  // The arguments are a start and an end, not a length. 15 bytes hold three whole big-endian
  // words, which add modulo 2^32 to 0x01020305; the last three bytes are left out.
  EXPECT_EQ(ot::FontFile::calcChecksum(0, 15, s), 0x01020304u + 0xFFFFFFFFu + 2u);
  // The words at 4 and 8 are summed: 0xFFFFFFFF + 2 wraps to 1.
  EXPECT_EQ(ot::FontFile::calcChecksum(4, 12, s), 0x00000001u);
  EXPECT_EQ(ot::FontFile::calcChecksum(8, 8, s), 0u);
  // An end before the start counts as an empty range instead of wrapping to a huge length.
  EXPECT_EQ(ot::FontFile::calcChecksum(9, 2, s), 0u);
  // The first argument is a sum already collected, to which the words of the first 8 bytes are
  // added. 0x10 + 0x01020304 + 0xFFFFFFFF wraps to 0x01020313, and 0xB1B0AFBA minus that is
  // 0xB0AEACA7.
  EXPECT_EQ(ot::FontFile::calcCheckSumAdjustment(0x10, 8, s), 0xB1B0AFBAu - (0x10u + 0x01020304u + 0xFFFFFFFFu));
  EXPECT_EQ(codeOf([&] { ot::FontFile::calcChecksum(8, 400, s); }), ot::Exception::kReadFailed);
  ot::Stream none;
  EXPECT_EQ(codeOf([&] { ot::FontFile::calcChecksum(0, 4, none); }), ot::Exception::kReadFailed);
}

// --- writing ------------------------------------------------------------------

// Every table of a source font as raw bytes in a new font file.
std::string rewriteRaw(const std::string& source, std::vector<std::string>* tags = nullptr) {
  std::istringstream in(source);
  ot::FontFile reader(&in);
  reader.read();
  std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
  ot::FontFile writer(&io);
  for (auto& t : reader.tables) {
    if (tags) tags->push_back(t->tag.str());
    // The offset can index the source directly because the font starts at byte 0. Wrapping the
    // bytes in tBinary keeps the table classes out of the result, so differences come from the
    // file layout alone.
    writer.insertTable(std::make_unique<ot::tBinary>(t->tag, source.substr(t->offset, t->length)));
  }
  writer.write();
  return io.str();
}

TEST(FontFile, WritesARealFontBackFromRawTables) {
  std::string source = readFile(kDejaVu);
  std::vector<std::string> tags;
  std::string written = rewriteRaw(source, &tags);
  EXPECT_EQ(wordSum(written), 0xB1B0AFBAu);
  EXPECT_EQ(written.size() % 4, 0u);

  // Directory sorted by tag; data in the writing order, head first.
  std::vector<DirEntry> dir = directoryOf(written);
  ASSERT_EQ(dir.size(), tags.size());
  // The strict comparison also rules out a repeated tag.
  for (std::size_t i = 1; i < dir.size(); ++i) EXPECT_LT(ot::Tag(dir[i - 1].tag), ot::Tag(dir[i].tag));
  EXPECT_EQ(dir.front().tag, "FFTM");
  std::map<std::string, DirEntry> sourceDir;
  for (const DirEntry& e : directoryOf(source)) sourceDir[e.tag] = e;
  for (const DirEntry& e : dir) {
    SCOPED_TRACE(e.tag);
    EXPECT_EQ(e.offset % 4, 0u);
    const DirEntry& from = sourceDir[e.tag];
    EXPECT_EQ(e.length, from.length);
    // head is not compared byte for byte, because writing sets a new checkSumAdjustment in it. Its
    // data follows the directory directly.
    if (e.tag == "head") {
      EXPECT_EQ(e.offset, 12u + 16u * dir.size());
    } else {
      EXPECT_EQ(e.checksum, from.checksum);
      EXPECT_EQ(written.substr(e.offset, e.length), source.substr(from.offset, from.length));
    }
  }

  TempFile out("rewritten.ttf");
  out.write(written);
  auto [otsStatus, otsOutput] = run("ots-sanitize '" + out.path() + "' /dev/null 2>&1");
  EXPECT_EQ(otsStatus, 0) << otsOutput;

  // With checkChecksums=2 fontTools raises an error on a wrong checksum, but not before a table's
  // bytes are fetched. The bare f.reader[t] does that fetch for each table.
  auto [ftStatus, ftOutput] = run(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
      "f = TTFont('" + out.path() + "', lazy=True, checkChecksums=2)\n"
      "for t in sorted(f.reader.keys()):\n"
      "    f.reader[t]\n"
      "    print(t)\" 2>&1");
  ASSERT_EQ(ftStatus, 0) << ftOutput;
  std::vector<std::string> listed;
  std::istringstream lines(ftOutput);
  for (std::string line; std::getline(lines, line);) listed.push_back(line);
  // Sorted while the padding spaces are still there, as in the Python script; the spaces are cut
  // from both lists only afterwards.
  std::sort(tags.begin(), tags.end());
  std::vector<std::string> trimmed;
  for (std::string t : tags) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    trimmed.push_back(t);
  }
  for (std::string& t : listed)
    while (!t.empty() && t.back() == ' ') t.pop_back();
  EXPECT_EQ(listed, trimmed);
}

TEST(FontFile, WritesPendingTablesOfASourceByRawCopy) {
  // Tables without a class stay pending and are copied from the source;
  // unknown tags follow every tag of the writing order.
  std::string source = makeSfnt({{"zzzz", "last one"}, {"abcd", "unknown"}, {"name", "naming"},
                                 {"head", headBytes()}, {"OS/2", "os2"}});
  std::istringstream in(source);
  ot::FontFile file(&in);
  file.read();
  // head was loaded by read(): keep it as bytes so it can be written.
  ot::Table* head = file.getTable("head");
  ASSERT_NE(head, nullptr);
  // The bytes come from the source at the offset read() found. The replacement takes head's old
  // place, and `head` itself is dead after this call.
  file.insertTable(std::make_unique<ot::tBinary>("head", source.substr(head->offset, head->length)));
  std::string written = writeToMemory(file);
  EXPECT_EQ(wordSum(written), 0xB1B0AFBAu);

  std::vector<DirEntry> dir = directoryOf(written);
  ASSERT_EQ(dir.size(), 5u);
  // The directory is in byte order, where capitals precede small letters, while the data below
  // follows the writing order with head first. That is why the two sequences are checked apart.
  EXPECT_EQ(dir[0].tag, "OS/2");
  std::map<std::string, DirEntry> byTag;
  for (auto& e : dir) byTag[e.tag] = e;
  EXPECT_EQ(byTag["head"].offset, 12u + 16u * 5u);
  EXPECT_LT(byTag["head"].offset, byTag["OS/2"].offset);
  EXPECT_LT(byTag["OS/2"].offset, byTag["name"].offset);
  EXPECT_LT(byTag["name"].offset, byTag["abcd"].offset);
  EXPECT_LT(byTag["name"].offset, byTag["zzzz"].offset);
  EXPECT_EQ(written.substr(byTag["zzzz"].offset, 8), "last one");
  EXPECT_EQ(written.substr(byTag["abcd"].offset, 7), "unknown");
  EXPECT_EQ(byTag["abcd"].checksum, wordSum("unknown"));
  // head's checksum is taken with checkSumAdjustment 0.
  std::string headData = written.substr(byTag["head"].offset, 54);
  // The sum is modular, so subtracting the word at byte 8 gives the same result as summing with
  // that word set to zero.
  EXPECT_EQ(byTag["head"].checksum, wordSum(headData) - get32(headData, 8));
}

TEST(FontFile, OffsetTableFields) {
  struct Case {
    int tables;
    uint16_t searchRange, entrySelector, rangeShift;
  };
  // searchRange is 16 times the largest power of two not above the table count, entrySelector is
  // that power's exponent, and rangeShift is the rest. For 12 tables: 8 * 16 = 128, exponent 3,
  // and 12 * 16 - 128 = 64.
  for (const Case& c : {Case{1, 16, 0, 0}, Case{2, 32, 1, 0}, Case{3, 32, 1, 16}, Case{12, 128, 3, 64},
                        Case{16, 256, 4, 0}}) {
    SCOPED_TRACE(c.tables);
    std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
    ot::FontFile file(&io);
    file.insertTable(std::make_unique<ot::tBinary>("head", headBytes()));
    // Each filler needs its own tag, "tBxx", "tCxx" and so on, since an equal tag would replace
    // the table before it. The lengths 1, 2, 3 and up run through every remainder of a division by
    // four, so the padding is tested as well.
    for (int i = 1; i < c.tables; ++i)
      file.insertTable(std::make_unique<ot::tBinary>(std::string("t") + char('A' + i) + "xx", std::string(i, 'q')));
    file.write();
    std::string out = io.str();
    EXPECT_EQ(get32(out, 0), 0x00010000u);
    EXPECT_EQ(get16(out, 4), c.tables);
    EXPECT_EQ(get16(out, 6), c.searchRange);
    EXPECT_EQ(get16(out, 8), c.entrySelector);
    EXPECT_EQ(get16(out, 10), c.rangeShift);
    EXPECT_EQ(wordSum(out), 0xB1B0AFBAu);
  }
}

TEST(FontFile, CffTableMakesAnOttoFile) {
  std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
  ot::FontFile file(&io);
  file.insertTable(std::make_unique<ot::tBinary>("head", headBytes()));
  file.insertTable(std::make_unique<ot::tBinary>("CFF ", std::string("cff data")));
  file.write();
  // The version follows from the tables present: inserting "CFF " is enough, without setting an
  // outline kind.
  EXPECT_EQ(get32(io.str(), 0), 0x4F54544Fu);
}

TEST(FontFile, WritingWithoutHeadFailsWithTen) {
  std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
  ot::FontFile file(&io);
  EXPECT_EQ(codeOf([&] { file.write(); }), ot::Exception::kNoHead);
  file.insertTable(std::make_unique<ot::tBinary>("name", std::string("x")));
  EXPECT_EQ(codeOf([&] { file.write(); }), ot::Exception::kNoHead);
  // The missing head is noticed before the first byte goes out, so the output is untouched.
  EXPECT_TRUE(io.str().empty());

  std::istringstream in;
  // An input stream alone gives the font file nothing to write to. head is inserted so that the
  // error is about the output and not about the table.
  ot::FontFile readOnly(&in);
  readOnly.insertTable(std::make_unique<ot::tBinary>("head", headBytes()));
  EXPECT_EQ(codeOf([&] { readOnly.write(); }), ot::Exception::kWriteFailed);
}

// Writes some bytes, then fails: with an OT error, a layout assertion or
// anything else.
class FailingTable : public ot::Table {
public:
  enum Kind { kOtError, kOther, kLayout };
  FailingTable(const ot::Tag& tag, std::size_t bytes, bool otError) : FailingTable(tag, bytes, otError ? kOtError : kOther) {}
  FailingTable(const ot::Tag& tag, std::size_t bytes, Kind kind) : bytes(bytes), kind(kind) {
    this->tag = tag;
    // Marks the table as loaded, so that writing goes through put() instead of copying bytes from
    // an input.
    state = kRead;
  }
  void put(ot::Stream* stream) override {
    // The byte EE does not occur in the other tables of the test, so finding it in the output
    // would betray leftovers. It is written before the throw, so the writer has partial output to
    // discard.
    std::string junk(bytes, '\xEE');
    outputStream(stream).write(junk.data(), junk.size());
    if (kind == kOtError) throw ot::Exception(ot::Exception::kBadSubtableFormat);
    if (kind == kLayout) throw LayoutAssertException("lookup 3 has no subtables", 12);
    throw std::runtime_error("boom");
  }
  std::size_t bytes;
  Kind kind;
};

TEST(FontFile, AFailingTableIsLoggedAndLeftOut) {
  struct Case {
    const char* tag;
    std::size_t junk;
    FailingTable::Kind kind;
    const char* logged;
  };
  // "kern" sits in the middle of the writing order, "zzzz" after everything
  // (its junk would be left beyond the last table).
  for (const Case& c : {Case{"kern", 40, FailingTable::kOtError,
                             "Error (OT exception): 26: unsupported subtable format (writing the 'kern' table)\n"},
                        Case{"kern", 5000, FailingTable::kOther, "OT error: something is wrong.\n"},
                        Case{"GSUB", 10, FailingTable::kLayout, "Layout exception: lookup 3 has no subtables --- 12\n"},
                        Case{"zzzz", 333, FailingTable::kOtError,
                             "Error (OT exception): 26: unsupported subtable format (writing the 'zzzz' table)\n"}}) {
    SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.junk));
    LogCapture log;
    std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
    ot::FontFile file(&io);
    file.insertTable(std::make_unique<ot::tBinary>("head", headBytes()));
    file.insertTable(std::make_unique<ot::tBinary>("name", std::string("naming")));
    file.insertTable(std::make_unique<FailingTable>(c.tag, c.junk, c.kind));
    file.insertTable(std::make_unique<ot::tBinary>("post", std::string("postscript")));
    file.write();
    std::string out = io.str();

    EXPECT_EQ(log.text(), std::string(c.logged) + "Table '" + c.tag +
                              "' could not be written and was left out of the font\n");
    // The failed table is also removed from the font file itself, not merely from the output.
    EXPECT_EQ(file.getTable(c.tag), nullptr);
    std::vector<DirEntry> dir = directoryOf(out);
    ASSERT_EQ(dir.size(), 3u);
    for (const DirEntry& e : dir) {
      SCOPED_TRACE(e.tag);
      EXPECT_NE(e.tag, c.tag);
      // The sum is formed in 64 bits so that a bad offset and length cannot wrap to a small value
      // and pass.
      ASSERT_LE(uint64_t(e.offset) + e.length, out.size());
      // head's checksum is taken with checkSumAdjustment at zero, so a plain sum over its final
      // bytes would not match.
      if (e.tag != "head") {
        EXPECT_EQ(e.checksum, wordSum(out.substr(e.offset, e.length)));
      }
    }
    EXPECT_EQ(out.find('\xEE'), std::string::npos);
    EXPECT_EQ(wordSum(out), 0xB1B0AFBAu);
    // The directory holds the tables that were written, and the data
    // follows it at once: no room is left for the failed table.
    for (const DirEntry& e : dir)
      if (e.tag == "head") { EXPECT_EQ(e.offset, 12u + 16u * 3u); }
  }
}

TEST(FontFile, CompiledTablesAreTheBytesOfTheFileInWritingOrder) {
  // Inserted out of every order; compiled sources first (maxp before head),
  // but handed out, and written, in the writing order.
  auto fill = [](ot::FontFile& file) {
    file.insertTable(std::make_unique<ot::tBinary>("zzzz", std::string("odd")));
    file.insertTable(std::make_unique<ot::tBinary>("name", std::string("naming")));
    // The adjustment is set to a recognisable value to show that compiling clears it.
    file.insertTable(std::make_unique<ot::tBinary>("head", headBytes(0x12345678)));
    file.insertTable(std::make_unique<ot::tBinary>("maxp", std::string("mx")));
  };
  // Compiling needs no output stream, and the empty input shows that the bytes come from the
  // tables themselves.
  std::istringstream none;
  ot::FontFile file(&none);
  fill(file);
  std::vector<ot::CompiledTable> compiled = file.compileTables();

  std::vector<std::string> order;
  for (const auto& c : compiled) order.push_back(c.tag.str());
  EXPECT_EQ(order, (std::vector<std::string>{"head", "maxp", "name", "zzzz"}));
  for (const auto& c : compiled) {
    SCOPED_TRACE(c.tag.str());
    const std::string bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(c.checksum, wordSum(bytes));
    // compileTables() also records the checksum and length on the table objects, not only in its
    // result.
    EXPECT_EQ(file.getTable(c.tag)->checksum, c.checksum);
    EXPECT_EQ(file.getTable(c.tag)->length, c.bytes.size());
    // head's checkSumAdjustment is left for the file to set.
    EXPECT_EQ(bytes, c.tag == "head" ? headBytes(0) : c.tag == "maxp" ? "mx" : c.tag == "name" ? "naming" : "odd");
  }

  std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
  ot::FontFile writer(&io);
  fill(writer);
  writer.write();
  const std::string out = io.str();
  EXPECT_EQ(wordSum(out), 0xB1B0AFBAu);
  // Data starts at 12 + 16 * 4 = 76. The lengths 54, 2, 6 and 3 are rounded up to 56, 4, 8 and 4,
  // which gives starts at 76, 132, 136 and 144 and a file of 148 bytes.
  uint32_t position = 12 + 16 * 4;
  for (const auto& c : compiled) {
    SCOPED_TRACE(c.tag.str());
    EXPECT_EQ(writer.getTable(c.tag)->offset, position);
    std::string written = out.substr(position, c.bytes.size());
    // The written head carries the final adjustment in bytes 8 to 11; it is cleared again to
    // compare with the compiled form.
    if (c.tag == "head") written.replace(8, 4, std::string(4, '\0'));
    EXPECT_EQ(written, std::string(c.bytes.begin(), c.bytes.end()));
    position += (static_cast<uint32_t>(c.bytes.size()) + 3) & ~3u;
  }
  EXPECT_EQ(out.size(), position);
}

TEST(FontFile, AFailingHeadEndsTheWrite) {
  std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
  ot::FontFile file(&io);
  file.insertTable(std::make_unique<FailingTable>("head", 8, true));
  // head is the exception to leaving failed tables out: a font cannot be written without it, so
  // its own error code reaches the caller.
  EXPECT_EQ(codeOf([&] { file.write(); }), ot::Exception::kBadSubtableFormat);
}

TEST(FontFile, WritingTwiceCopiesTheFirstImage) {
  std::stringstream first(std::ios::in | std::ios::out | std::ios::binary);
  ot::FontFile file(&first);
  for (auto& [tag, bytes] : smallFont()) file.insertTable(std::make_unique<ot::tBinary>(tag, bytes));
  file.write();
  for (auto& t : file.tables) EXPECT_EQ(t->state, ot::Table::kWritten);
  std::string image = first.str();

  std::stringstream second(std::ios::in | std::ios::out | std::ios::binary);
  // Only the output changes. `first` remains the input from which the written tables are copied,
  // so it must stay alive and keep its contents until the second write is done.
  file.setOutput(&second);
  file.write();
  EXPECT_EQ(second.str(), image);
  EXPECT_EQ(wordSum(image), 0xB1B0AFBAu);
}

TEST(FontFile, TheImageOfAWriteIsWhatTheOutputGets) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  ot::FontFile written(&out);
  // Built on a null image, this font file has neither input nor output stream; writeImage()
  // returns the bytes instead.
  ot::FontFile imaged(std::shared_ptr<const ot::ByteImage>{});
  for (auto& [tag, bytes] : smallFont()) {
    written.insertTable(std::make_unique<ot::tBinary>(tag, bytes));
    imaged.insertTable(std::make_unique<ot::tBinary>(tag, bytes));
  }
  written.write();
  const std::vector<uint8_t> image = imaged.writeImage();
  const std::string file = out.str();
  EXPECT_EQ(std::string(image.begin(), image.end()), file);
  EXPECT_EQ(wordSum(file), 0xB1B0AFBAu);

  // Written again from that image held as the input: the same bytes, each
  // kept table taken from the image.
  imaged.setInputImage(ot::ByteImage::ofBytes(image));
  EXPECT_EQ(imaged.writeImage(), image);
}

TEST(FontFile, WrittenFileReadsBack) {
  std::string written = makeSfnt({});
  {
    // The writer and its stream end with this block, so the font is read back from the copied
    // bytes alone.
    std::stringstream io(std::ios::in | std::ios::out | std::ios::binary);
    ot::FontFile file(&io);
    for (auto& [tag, bytes] : smallFont()) file.insertTable(std::make_unique<ot::tBinary>(tag, bytes));
    file.write();
    written = io.str();
  }
  Source s(written);
  EXPECT_TRUE(s.file.check());
  EXPECT_EQ(s.file.read(), 4);
  ot::Table* name = s.file.getTable("name");
  ASSERT_NE(name, nullptr);
  // The length of 6 comes back without the two padding bytes behind the table.
  EXPECT_EQ(written.substr(name->offset, name->length), "naming");
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
