// EOT files in memory: compact glyph records (triplets, simple and
// composite records both ways), the header (versions, sizes, damaged
// headers), the names taken from a font, the embedding permissions and the
// input-stream road of the writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "otcore/reader.h"
#include "testsupport.h"
#include "web/ctfdecoder.h"
#include "web/ctfencoder.h"
#include "web/ctfnumbers.h"
#include "web/eotexception.h"
#include "web/eotheader.h"
#include "web/eotparser.h"
#include "web/eotsfnt.h"
#include "web/eotwriter.h"

namespace { namespace KESTREL_UNITY_ID {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// --- triplets -------------------------------------------------------------------------

struct TripletCase {
  int dx, dy;
  bool onCurve;
  uint8_t flag;
  Bytes data;
};

TEST(EotTriplet, CodesStepsAsTheFormatTablesSay) {
  const TripletCase cases[] = {
      {3, 0, true, 11, {3}},
      {-3, 0, true, 10, {3}},
      {0, 0, true, 1, {0}},
      {1, -1, false, 149, {0}},
      {100, 700, true, 95, {99, 187}},
      {-4095, 4095, true, 122, {255, 255, 255}},
      {5000, 0, true, 127, {19, 136, 0, 0}},
      {0, -1279, false, 128 + 8, {255}},
      {-32768, 32767, true, 126, {128, 0, 127, 255}},
  };
  for (const TripletCase& c : cases) {
    Bytes flags, data;
    eot::CtfEncoder::encodeTriplet(c.dx, c.dy, c.onCurve, flags, data);
    ASSERT_EQ(flags, Bytes{c.flag}) << c.dx << "," << c.dy;
    EXPECT_EQ(data, c.data) << c.dx << "," << c.dy;
    ot::Reader in(data);
    const eot::TripletStep step = eot::decodeTriplet(in, flags[0]);
    EXPECT_EQ(step.dx, c.dx);
    EXPECT_EQ(step.dy, c.dy);
    EXPECT_EQ(step.onCurve, c.onCurve);
    EXPECT_TRUE(in.atEnd());
  }
}

TEST(EotTriplet, EveryStepOfAGridDecodesToItself) {
  for (int dx = -1400; dx <= 1400; dx += 7)
    for (int dy = -1400; dy <= 1400; dy += 11) {
      Bytes flags, data;
      eot::CtfEncoder::encodeTriplet(dx, dy, true, flags, data);
      ASSERT_EQ(data.size() + 1, eot::tripletTable()[flags[0] & 0x7F].byteCount);
      ot::Reader in(data);
      const eot::TripletStep step = eot::decodeTriplet(in, flags[0]);
      ASSERT_EQ(std::make_pair(step.dx, step.dy), std::make_pair(dx, dy));
    }
}

// --- glyph records --------------------------------------------------------------------

struct Point {
  int x, y;
  bool on;
};

// A glyf record of a simple glyph with word deltas for every point.
std::string simpleRecord(const std::vector<Point>& points, const std::vector<int>& ends, const Bytes& program,
                         std::vector<int> box = {}) {
  using namespace testsupport;
  std::string s;
  put16(s, uint32_t(ends.size()));
  if (box.empty()) box = {0, 0, 0, 0};
  for (int v : box) put16(s, uint32_t(v));
  for (int e : ends) put16(s, uint32_t(e));
  put16(s, uint32_t(program.size()));
  s += textOf(program);
  for (const Point& p : points) put8(s, p.on ? 1 : 0);
  int previous = 0;
  for (const Point& p : points) put16(s, uint32_t(p.x - previous)), previous = p.x;
  previous = 0;
  for (const Point& p : points) put16(s, uint32_t(p.y - previous)), previous = p.y;
  return s;
}

struct Coded {
  Bytes glyphs, data, code;
};

Coded encode(const std::vector<std::string>& records) {
  std::string glyf;
  std::vector<uint32_t> offsets{0};
  for (const std::string& r : records) {
    glyf += r;
    while (glyf.size() % 4) glyf += '\0';
    offsets.push_back(uint32_t(glyf.size()));
  }
  eot::CtfEncoder encoder;
  encoder.encodeGlyphs(bytesOf(glyf), offsets);
  return {encoder.glyphStream(), encoder.dataStream(), encoder.codeStream()};
}

TEST(EotGlyphRecords, SimpleGlyphRoundTripsWithTheBoxOfAllItsPoints) {
  // Two contours ending at points 3 and 7; the off-curve point reaches
  // beyond the on-curve ones.
  const std::vector<Point> points = {{0, 0, true},     {100, 0, true},  {100, 100, true}, {0, 100, true},
                                     {20, 20, true},   {250, -40, false}, {80, 80, true},  {20, 80, true}};
  const Bytes program = {0xB1, 10, 20, 0x2B};  // PUSHB[1] 10 20, CALL
  const Coded coded = encode({simpleRecord(points, {3, 7}, program, {0, -40, 250, 100}), ""});
  // SHORT 2, end point values 3 and 4, then the flags.
  ASSERT_GE(coded.glyphs.size(), 4u + 8u);
  EXPECT_EQ(Bytes(coded.glyphs.begin(), coded.glyphs.begin() + 4), (Bytes{0, 2, 3, 4}));
  EXPECT_EQ(coded.data, (Bytes{10, 20}));
  EXPECT_EQ(coded.code, (Bytes{0x2B}));
  // The empty glyph is SHORT 0 at the end.
  EXPECT_EQ(Bytes(coded.glyphs.end() - 2, coded.glyphs.end()), (Bytes{0, 0}));

  eot::CtfDecoder decoder(coded.data, coded.code);
  Bytes glyf;
  std::vector<uint32_t> offsets;
  ASSERT_TRUE(decoder.decodeGlyphs(coded.glyphs, 2, glyf, offsets));
  ASSERT_EQ(offsets.size(), 3u);
  EXPECT_EQ(offsets[1], offsets[2]) << "the empty glyph has no record";
  const std::string record = textOf(glyf).substr(0, offsets[1]);
  using testsupport::get16;
  EXPECT_EQ(get16(record, 0), 2u);
  EXPECT_EQ(int16_t(get16(record, 2)), 0);
  EXPECT_EQ(int16_t(get16(record, 4)), -40);
  EXPECT_EQ(int16_t(get16(record, 6)), 250);
  EXPECT_EQ(int16_t(get16(record, 8)), 100);
  EXPECT_EQ(get16(record, 10), 3u);
  EXPECT_EQ(get16(record, 12), 7u);
  EXPECT_EQ(get16(record, 14), 4u);
  EXPECT_EQ(record.substr(16, 4), textOf(program));
  // Coding the rebuilt record again gives the same compact record.
  const Coded again = encode({record, ""});
  EXPECT_EQ(again.glyphs, coded.glyphs);
  EXPECT_EQ(again.data, coded.data);
  EXPECT_EQ(again.code, coded.code);

  // A stored box that is not the box of the points goes out in front of
  // the count and comes back: renderers place the glyph by it.
  const Coded boxed = encode({simpleRecord(points, {3, 7}, program, {-30, -40, 250, 100}), ""});
  EXPECT_EQ(Bytes(boxed.glyphs.begin(), boxed.glyphs.begin() + 12),
            (Bytes{0x7F, 0xFF, 0, 2, 0xFF, 0xE2, 0xFF, 0xD8, 0, 250, 0, 100}));
  eot::CtfDecoder boxDecoder(boxed.data, boxed.code);
  ASSERT_TRUE(boxDecoder.decodeGlyphs(boxed.glyphs, 2, glyf, offsets));
  EXPECT_EQ(int16_t(get16(textOf(glyf), 2)), -30);
}

TEST(EotGlyphRecords, RebuiltSizeIsTheSizeOfTheDecodedTable) {
  // Measured without writing, the table has the bytes decoding writes:
  // deltas of no byte, one byte and a word (those that wrap at 16 bits
  // too), programs whose push values take bytes and words in runs long and
  // short, a box in front of the count, composites and empty glyphs.
  using namespace testsupport;
  const std::vector<Point> points = {{0, 0, true},       {255, 0, true},   {255, -256, false}, {-32768, 300, true},
                                     {32767, 300, true}, {32767, 45, true}, {-1, -1, false},   {-1, 254, true}};
  Bytes longPush{0x40, 255};
  for (int i = 0; i < 255; ++i) longPush.push_back(static_cast<uint8_t>(i));
  longPush.insert(longPush.end(), {0x41, 3, 0x80, 0, 0, 1, 0x12, 0x34, 0xB2, 1, 2, 3, 0x2B});
  std::string composite;
  put16(composite, 0xFFFF);
  for (int v : {0, 0, 10, 10}) put16(composite, uint32_t(v));
  put16(composite, 0x0002 | 0x0100);
  put16(composite, 0);
  put8(composite, 5), put8(composite, uint32_t(-3));
  put16(composite, 3);
  composite += std::string("\xB0\x07\x2B", 3);
  const std::vector<std::string> records{simpleRecord(points, {2, 7}, longPush),
                                         "",
                                         simpleRecord(points, {7}, {0xB0, 9}, {-30000, -40, 250, 30000}),
                                         composite,
                                         simpleRecord({{3, 4, true}}, {0}, {}),
                                         simpleRecord(points, {7}, {})};
  const Coded coded = encode(records);
  eot::CtfDecoder decoder(coded.data, coded.code);
  Bytes glyf;
  std::vector<uint32_t> offsets;
  ASSERT_TRUE(decoder.decodeGlyphs(coded.glyphs, static_cast<uint16_t>(records.size()), glyf, offsets));
  eot::CtfDecoder measurer(coded.data, coded.code);
  std::size_t size = 0;
  ASSERT_TRUE(measurer.rebuiltSize(coded.glyphs, static_cast<uint16_t>(records.size()), size));
  EXPECT_EQ(size, glyf.size());
  EXPECT_EQ(measurer.dataPosition(), decoder.dataPosition());
  EXPECT_EQ(measurer.codePosition(), decoder.codePosition());
}

TEST(EotGlyphRecords, CompositeRecordsKeepTheirComponentsAsTheyStand) {
  using namespace testsupport;
  const std::string base = simpleRecord({{0, 0, true}, {10, 0, true}, {10, 10, true}}, {2}, {}, {0, 0, 10, 10});
  // Component 1 placed by its offsets; component 0 matched by point
  // numbers 200 and 130 (unsigned bytes), with a two-by-two matrix and
  // instructions on the last component.
  std::string composite;
  put16(composite, 0xFFFF);
  for (int v : {0, 0, 10, 10}) put16(composite, uint32_t(v));
  put16(composite, 0x0002 | 0x0020 | 0x0008);
  put16(composite, 0);
  put8(composite, 5), put8(composite, uint32_t(-3));
  put16(composite, 0x2000);
  put16(composite, 0x0080 | 0x0100);
  put16(composite, 0);
  put8(composite, 200), put8(composite, 130);
  for (int v : {0x4000, 0, 0, 0x4000}) put16(composite, uint32_t(v));
  put16(composite, 3);
  composite += std::string("\xB0\x07\x2B", 3);

  // A glyph with data after it: a composite last (or followed by empty
  // glyphs only) goes out joined.
  const Coded coded = encode({base, composite, base});
  eot::CtfDecoder decoder(coded.data, coded.code);
  Bytes glyf;
  std::vector<uint32_t> offsets;
  ASSERT_TRUE(decoder.decodeGlyphs(coded.glyphs, 3, glyf, offsets));
  const std::string rebuilt = textOf(glyf).substr(offsets[1], offsets[2] - offsets[1]);
  EXPECT_EQ(rebuilt.substr(0, composite.size()), composite);
}

TEST(EotGlyphRecords, LastCompositeGoesOutAsItsJoinedPoints) {
  // Decoders that count the bytes they copy from component records short
  // (libeot) cut a composite at the end of the glyph data: the last glyph
  // goes out as a simple glyph of its components' points, with its box
  // and its own program, and a log line.
  using namespace testsupport;
  const std::string base = simpleRecord({{0, 0, true}, {10, 0, true}, {10, 10, true}}, {2}, {}, {0, 0, 10, 10});
  std::string composite;
  put16(composite, 0xFFFF);
  for (int v : {5, -3, 25, 17}) put16(composite, uint32_t(v));
  put16(composite, 0x0002 | 0x0020);
  put16(composite, 0);
  put8(composite, 5), put8(composite, uint32_t(-3));
  put16(composite, 0x0002 | 0x0008 | 0x0100);
  put16(composite, 0);
  put8(composite, 5), put8(composite, 0);
  put16(composite, 0x8000);  // scale -2
  put16(composite, 3);
  composite += std::string("\xB0\x07\x2B", 3);
  // Empty glyphs after it (a UFO's anchor-only glyph sorts last) leave it
  // the last glyph with data: it is joined all the same.
  for (std::size_t emptyAfter : {0u, 2u}) {
    SCOPED_TRACE(emptyAfter);
    std::vector<std::string> records{base, composite};
    records.resize(2 + emptyAfter);
    LogCapture log;
    const Coded coded = encode(records);
    EXPECT_NE(log.text().find("the last glyph, a composite, is written with its components' outlines joined"),
              std::string::npos);
    eot::CtfDecoder decoder(coded.data, coded.code);
    Bytes glyf;
    std::vector<uint32_t> offsets;
    ASSERT_TRUE(decoder.decodeGlyphs(coded.glyphs, static_cast<uint16_t>(records.size()), glyf, offsets));
    // Measured a record at a time, the rebuilt table has the same size.
    std::size_t size = 0;
    ASSERT_TRUE(eot::CtfDecoder(coded.data, coded.code)
                    .rebuiltSize(coded.glyphs, static_cast<uint16_t>(records.size()), size));
    EXPECT_EQ(size, glyf.size());
    const std::string rebuilt = textOf(glyf).substr(offsets[1], offsets[2] - offsets[1]);
    EXPECT_EQ(get16(rebuilt, 0), 2u);  // two contours
    EXPECT_EQ(std::vector<int>({int16_t(get16(rebuilt, 2)), int16_t(get16(rebuilt, 4)),
                                int16_t(get16(rebuilt, 6)), int16_t(get16(rebuilt, 8))}),
              std::vector<int>({5, -3, 25, 17}));  // the composite's box, carried
    EXPECT_EQ(get16(rebuilt, 10), 2u);
    EXPECT_EQ(get16(rebuilt, 12), 5u);
    EXPECT_EQ(get16(rebuilt, 14), 3u);  // its own program
    EXPECT_EQ(rebuilt.substr(16, 3), std::string("\xB0\x07\x2B", 3));
    for (std::size_t i = 2; i < records.size(); ++i) EXPECT_EQ(offsets[i + 1], offsets[i]) << i;
  }
}

TEST(EotGlyphRecords, CorruptCompactRecordsFailWithALogLine) {
  using namespace testsupport;
  std::string cutOff;
  put16(cutOff, 1), put8(cutOff, 5), put8(cutOff, 1);  // 6 points, 1 flag byte
  std::string notIncreasing;
  put16(notIncreasing, 2), put8(notIncreasing, 2), put8(notIncreasing, 0);
  notIncreasing += std::string(3, '\x01') + std::string(3, '\0') + std::string(2, '\0');
  std::string badComponent;
  put16(badComponent, 0xFFFF);
  for (int v = 0; v < 4; ++v) put16(badComponent, 0);
  put16(badComponent, 0x0002), put16(badComponent, 7), put16(badComponent, 0);
  std::string hugeProgram;
  put16(hugeProgram, 1), put8(hugeProgram, 0), put8(hugeProgram, 1), put8(hugeProgram, 0);
  put8(hugeProgram, 0), put8(hugeProgram, 253), put16(hugeProgram, 60000);  // push values the data lacks
  for (const std::string& ctf : {cutOff, notIncreasing, badComponent, hugeProgram}) {
    testsupport::LogCapture log;
    eot::CtfDecoder decoder({}, {});
    Bytes glyf;
    std::vector<uint32_t> offsets;
    EXPECT_FALSE(decoder.decodeGlyphs(bytesOf(ctf), 1, glyf, offsets));
    EXPECT_NE(log.text().find("EOT: compact glyph 0 is corrupt"), std::string::npos) << log.text();
    // Measuring the rebuilt table fails alike.
    testsupport::LogCapture measureLog;
    std::size_t size = 0;
    EXPECT_FALSE(eot::CtfDecoder({}, {}).rebuiltSize(bytesOf(ctf), 1, size));
    EXPECT_EQ(measureLog.text(), log.text());
  }
}

TEST(EotGlyphRecords, UnreadableGlyfRecordsAreGlyphDataErrors) {
  std::string cut = simpleRecord({{0, 0, true}, {5, 5, true}}, {1}, {});
  cut.resize(16);  // the coordinates are missing
  try {
    encode({cut});
    FAIL() << "no exception";
  } catch (const eot::Exception& e) {
    EXPECT_EQ(e.code, eot::Exception::kGlyphData);
    EXPECT_EQ(e.message, "unexpected exception writing glyph data");
  }
}

// --- a small sfnt for the header ----------------------------------------------------------------

struct NameEntry {
  int platform, encoding, language, nameID;
  std::string bytes;
};

// OS/2 (version 1), head and name; the name table's string storage starts
// `gap` bytes after its records.
Bytes smallSfnt(uint16_t fsType, const std::vector<NameEntry>& names, std::size_t gap = 0) {
  using namespace testsupport;
  std::string os2(86, '\0');
  set16(os2, 0, 1);
  set16(os2, 4, 700);  // usWeightClass
  set16(os2, 8, fsType);
  for (int i = 0; i < 10; ++i) os2[32 + i] = char(i + 1);
  set32(os2, 42, 0x11111111);
  set32(os2, 54, 0x44444444);
  set16(os2, 62, 0x0001);  // italic
  set32(os2, 78, 0x55555555);
  set32(os2, 82, 0x66666666);
  std::string head(54, '\0');
  set32(head, 0, 0x00010000);
  set32(head, 8, 0xDEADBEEF);
  set32(head, 12, 0x5F0F3CF5);
  std::string name;
  put16(name, 0), put16(name, uint32_t(names.size())), put16(name, uint32_t(6 + 12 * names.size() + gap));
  std::string storage;
  for (const NameEntry& n : names) {
    put16(name, uint32_t(n.platform)), put16(name, uint32_t(n.encoding)), put16(name, uint32_t(n.language));
    put16(name, uint32_t(n.nameID)), put16(name, uint32_t(n.bytes.size())), put16(name, uint32_t(storage.size()));
    storage += n.bytes;
  }
  name += std::string(gap, '\x7F') + storage;
  return eot::assembleSfnt({{"OS/2", bytesOf(os2), 0}, {"head", bytesOf(head), 0}, {"name", bytesOf(name), 0}},
                           ot::kWritingOrder, eot::kSfntTrueType);
}

std::string utf16be(const std::string& ascii) {
  std::string s;
  for (char c : ascii) s += '\0', s += c;
  return s;
}
Bytes utf16le(const std::string& ascii) {
  Bytes b;
  for (char c : ascii) b.push_back(uint8_t(c)), b.push_back(0);
  return b;
}

TEST(EotHeader, FieldsComeFromOs2HeadAndTheAcceptedNames) {
  const Bytes sfnt = smallSfnt(0, {{3, 1, 0x0409, 1, utf16be("Win")}, {3, 1, 0x0409, 4, utf16be("Win Full")}}, 5);
  eot::SfntDirectory directory;
  ASSERT_TRUE(eot::getSfntDirectory(sfnt, directory));
  eot::EOT_Header header;
  ASSERT_TRUE(header.readFont(sfnt));
  EXPECT_EQ(header.FamilyName, utf16le("Win")) << "names are read from stringOffset";
  EXPECT_EQ(header.FullName, utf16le("Win Full"));
  EXPECT_TRUE(header.StyleName.empty());
  EXPECT_EQ(header.Weight, 700);
  EXPECT_EQ(header.Italic, 1);
  EXPECT_EQ(header.FontPANOSE[9], 10);
  EXPECT_EQ(header.UnicodeRange1, 0x11111111);
  EXPECT_EQ(header.UnicodeRange4, 0x44444444);
  EXPECT_EQ(header.CodePageRange2, 0x66666666);
  EXPECT_EQ(uint32_t(header.CheckSumAdjustment), ot::Reader(directory.bytes(sfnt, "head")).u32At(8));

  eot::EOT_Header mac;
  ASSERT_TRUE(mac.readFont(smallSfnt(0, {{1, 0, 0, 1, "Mac"}, {3, 1, 0x0409, 1, utf16be("Win")}})));
  EXPECT_EQ(mac.FamilyName, utf16le("Mac"));

  // Records of other name IDs never matter; records of other platforms
  // and languages are skipped.
  eot::EOT_Header skipped;
  ASSERT_TRUE(skipped.readFont(smallSfnt(0, {{3, 0, 0x0409, 3, utf16be("Sym")},
                                             {0, 3, 0, 1, utf16be("Uni")},
                                             {3, 1, 0x0407, 1, utf16be("De")},
                                             {3, 1, 0x0409, 1, utf16be("En")}})));
  EXPECT_EQ(skipped.FamilyName, utf16le("En"));
}

TEST(EotHeader, NameTablesTheFormatCannotCarryAreRefused) {
  const struct {
    NameEntry entry;
    const char* message;
  } cases[] = {
      {{3, 0, 0x0409, 1, utf16be("Sym")}, "Unsupported encoding in Name Table."},
      {{1, 1, 0, 1, "J"}, "Unsupported encoding in Name Table."},
      {{3, 1, 0x8000, 1, utf16be("T")}, "Unsupported Name Table format."},
      {{7, 1, 0x0409, 1, utf16be("P")}, "Invalid PlatformID in Name Table."},
  };
  for (const auto& c : cases) {
    eot::EOT_Header header;
    try {
      header.readFont(smallSfnt(0, {c.entry, {3, 1, 0x0409, 1, utf16be("Ok")}}));
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const eot::Exception& e) {
      EXPECT_EQ(e.code, 1);
      EXPECT_EQ(e.message, c.message);
    }
  }
}

// An EOT of `sfnt` written on the input-stream road.
std::string wrap(const Bytes& sfnt, bool compress, bool obfuscate, bool& ok, std::string* log = nullptr) {
  std::istringstream in(textOf(sfnt));
  std::ostringstream out;
  testsupport::LogCapture capture;
  eot::Writer writer({}, {}, nullptr, &out, &in);
  eot::Options options;
  options.compress = compress;
  options.obfuscate = obfuscate;
  ok = writer.write(options, {"http://example.com"});
  if (log) *log = capture.text();
  return out.str();
}

TEST(EotWriter, XorOnlyEotReadsBackToTheWrappedBytes) {
  const Bytes sfnt = smallSfnt(0, {{3, 1, 0x0409, 1, utf16be("Fam")}});
  bool ok = false;
  const std::string eotFile = wrap(sfnt, false, true, ok);
  ASSERT_TRUE(ok);
  using testsupport::get8;
  auto le32 = [&](std::size_t at) {
    return get8(eotFile, at) | get8(eotFile, at + 1) << 8 | get8(eotFile, at + 2) << 16 | get8(eotFile, at + 3) << 24;
  };
  EXPECT_EQ(le32(0), eotFile.size());
  EXPECT_EQ(le32(4), sfnt.size());
  EXPECT_EQ(le32(8), 0x00020001u);
  EXPECT_EQ(le32(12), 0x10000000u);
  EXPECT_NE(eotFile.substr(eotFile.size() - sfnt.size()), textOf(sfnt)) << "the data is obfuscated";
  Bytes back;
  testsupport::LogCapture log;
  ASSERT_TRUE(eot::Parser().fontData(bytesOf(eotFile), back));
  EXPECT_EQ(back, sfnt);
  EXPECT_EQ(log.text(), "");
}

TEST(EotWriter, EmbeddingPermissions) {
  const struct {
    uint16_t fsType;
    bool written;
    const char* line;
  } cases[] = {
      {0x0000, true, ""},
      {0x0004, true, ""},
      {0x0008, true, ""},
      {0x000C, true, ""},
      {0x0002, false, "Error while creating EOT package: 1 EOT font does not allow embedding.\n"},
      {0x0200, false, "Error while creating EOT package: 2 Unsupported (EOT font requires bitmap embedding).\n"},
  };
  for (const auto& c : cases) {
    bool ok = false;
    std::string log;
    const std::string out = wrap(smallSfnt(c.fsType, {{1, 0, 0, 1, "F"}}), false, false, ok, &log);
    EXPECT_EQ(ok, c.written) << c.fsType;
    EXPECT_EQ(log, c.line) << c.fsType;
    EXPECT_EQ(out.empty(), !c.written) << "nothing reaches the output of a refused font";
  }
}

TEST(EotWriter, CompressingNeedsAPackage) {
  bool ok = true;
  EXPECT_EQ(wrap(smallSfnt(0, {}), true, true, ok), "");
  EXPECT_FALSE(ok);
}

// --- reading headers ----------------------------------------------------------------------

TEST(EotHeader, EveryVersionFindsItsFontDataBySize) {
  const Bytes sfnt = smallSfnt(0, {{3, 1, 0x0409, 1, utf16be("V")}});
  for (int64_t version : {eot::kVersion1, eot::kVersion21, eot::kVersion22}) {
    eot::EOT_Header header;
    ASSERT_TRUE(header.readFont(sfnt));
    header.Version = version;
    header.addRootString("http://a.example");
    header.Signature = {1, 2, 3};
    header.EUDCFontData = Bytes(40, 0xEE);
    std::ostringstream out;
    header.put(out, int64_t(sfnt.size()));
    out.write(reinterpret_cast<const char*>(sfnt.data()), std::streamsize(sfnt.size()));
    Bytes back;
    testsupport::LogCapture log;
    ASSERT_TRUE(eot::Parser().fontData(bytesOf(out.str()), back)) << std::hex << version;
    EXPECT_EQ(back, sfnt);
    EXPECT_EQ(log.text(), "") << std::hex << version;
  }
}

TEST(EotHeader, UnusableHeadersStopTheReading) {
  const Bytes sfnt = smallSfnt(0, {{3, 1, 0x0409, 1, utf16be("V")}});
  eot::EOT_Header header;
  ASSERT_TRUE(header.readFont(sfnt));
  std::ostringstream out;
  header.put(out, int64_t(sfnt.size()));
  const std::string good = out.str() + textOf(sfnt);
  const std::string unrecognized = "Error while creating EOT package: 1 Unrecognized EOT header\n";
  const std::string sizes = "Error while creating EOT package: 1 EOT sizes do not fit the file.\n";
  const struct {
    std::size_t at;
    uint32_t value;
    std::string line;
  } cases[] = {
      {34, 0x504D, unrecognized},                       // magic number
      {64, 1, unrecognized},                            // Reserved1
      {8, 0x00030000, unrecognized},                    // version
      {0, uint32_t(good.size() + 1), sizes},            // EOTSize beyond the file
      {4, uint32_t(good.size() + 1), sizes},            // FontDataSize beyond EOTSize
      {4, uint32_t(sfnt.size() + 1), sizes},            // header longer than EOTSize - FontDataSize
      {0, 0xFFFFFFF0, sizes},                           // a negative EOTSize
  };
  for (const auto& c : cases) {
    std::string file = good;
    for (int i = 0; i < (c.at == 34 ? 2 : 4); ++i) file[c.at + i] = char(c.value >> (8 * i));
    Bytes back;
    testsupport::LogCapture log;
    EXPECT_FALSE(eot::Parser().fontData(bytesOf(file), back)) << c.at;
    EXPECT_EQ(log.text(), c.line) << c.at;
  }
  // A padding field that is not 0.
  std::string padded = good;
  padded[80] = 1;
  testsupport::LogCapture log;
  Bytes back;
  EXPECT_FALSE(eot::Parser().fontData(bytesOf(padded), back));
  EXPECT_EQ(log.text(), unrecognized);
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
