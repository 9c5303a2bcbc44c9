#include "opentype/tables/tname.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

namespace { namespace KESTREL_UNITY_ID {

namespace fonts = testsupport::fonts;

namespace {

using sfnt_fixture::get16;
using sfnt_fixture::put16;

struct Rec {
  uint16_t platform, encoding, language, nameID;
  std::string bytes;  // stored form
  std::optional<uint16_t> offset = std::nullopt;  // forced offset (default: packed)
};

std::string utf16be(const std::u16string& s) {
  std::string b;
  for (char16_t c : s) put16(b, c);
  return b;
}

// A name table with the strings packed in record order, then the
// language-tag strings.
std::string nameTable(const std::vector<Rec>& recs, const std::vector<std::string>& tags = {}) {
  std::string head, storage;
  const bool format1 = !tags.empty();
  put16(head, format1 ? 1 : 0);
  put16(head, static_cast<uint16_t>(recs.size()));
  put16(head, static_cast<uint16_t>(6 + 12 * recs.size() + (format1 ? 2 + 4 * tags.size() : 0)));
  for (const Rec& r : recs) {
    for (uint16_t v : {r.platform, r.encoding, r.language, r.nameID}) put16(head, v);
    put16(head, static_cast<uint16_t>(r.bytes.size()));
    put16(head, r.offset ? *r.offset : static_cast<uint16_t>(storage.size()));
    if (!r.offset) storage += r.bytes;
  }
  if (format1) {
    put16(head, static_cast<uint16_t>(tags.size()));
    for (const std::string& t : tags) {
      put16(head, static_cast<uint16_t>(t.size()));
      put16(head, static_cast<uint16_t>(storage.size()));
      storage += t;
    }
  }
  return head + storage;
}

void read(ot::tName& table, const std::string& bytes, uint32_t length = 0) {
  std::istringstream in(bytes);
  ot::Stream stream(&in, nullptr);
  table.length = length ? length : static_cast<uint32_t>(bytes.size());
  table.get(&stream);
}

std::string write(ot::tName& table) {
  std::ostringstream out;
  ot::Stream stream(nullptr, &out);
  table.put(&stream);
  return out.str();
}

std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(tName, ReadsEveryPlatformInItsStoredEncoding) {
  const std::string table = nameTable(
      {{1, 0, 0, 1, "Caf\x8E"},
       {1, 1, 11, 2, "\xBD"},  // Japanese encoding ID: still Mac Roman
       {3, 1, 0x409, 4, utf16be(u"Gr\u00FC\u00DF \U0001F600")},
       {3, 1, 0x8000, 4, utf16be(u"Tag")},
       {7, 5, 0, 6, utf16be(u"PS")}},
      {utf16be(u"en-US")});
  ot::tName name;
  read(name, table);
  ASSERT_EQ(name.records.size(), 5u);
  EXPECT_EQ(name.state, ot::Table::kRead);
  EXPECT_EQ(name.records[0].text, "Caf\u00E9");
  EXPECT_EQ(name.records[1].text, "\u2126");
  EXPECT_EQ(name.records[2].text, "Gr\u00FC\u00DF \U0001F600");
  EXPECT_EQ(name.records[4].platform, 4);
  EXPECT_EQ(name.records[4].text, "PS");
  EXPECT_EQ(bytesOf(name.records[0].bytes), "Caf\x8E");
  ASSERT_EQ(name.langTagRecords.size(), 1u);
  EXPECT_EQ(name.langTagRecords[0].language, 0x8000);
  EXPECT_EQ(name.langTagRecords[0].text, "en-US");
  EXPECT_TRUE(name.langTagRecords[0].fromFile);

  // Read and written again, a sorted table comes back byte for byte
  // (platform 7 is written as 4).
  std::string expected = table;
  expected[6 + 4 * 12 + 1] = 4;
  EXPECT_EQ(write(name), expected);
  EXPECT_EQ(name.state, ot::Table::kWritten);
}

TEST(tName, RecordsOutsideTheStorageAreSkippedWithALogLine) {
  const std::string table = nameTable({{3, 1, 0x409, 1, utf16be(u"Fam")},
                                       {3, 1, 0x409, 2, utf16be(u"Regular"), 0xFFF0},
                                       {3, 1, 0x409, 3, utf16be(u"ID"), 14},  // runs 2 past the end
                                       {3, 1, 0x409, 4, utf16be(u"Full")}},
                                      {std::string("\0x", 2)});
  // The language-tag string is moved past the end as well.
  std::string bad = table;
  const std::size_t tagRecord = 6 + 12 * 4 + 2;
  bad[tagRecord + 2] = 0x40;
  sfnt_fixture::LogCapture log;
  ot::tName name;
  read(name, bad);
  ASSERT_EQ(name.records.size(), 2u);
  EXPECT_EQ(name.records[0].text, "Fam");
  EXPECT_EQ(name.records[1].text, "Full");
  EXPECT_TRUE(name.langTagRecords.empty());
  EXPECT_NE(log.text().find("name: record 3.1.1033.2 (offset 65520, length 14) lies outside"),
            std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("record 3.1.1033.3"), std::string::npos);
  EXPECT_NE(log.text().find("name: language tag 0"), std::string::npos);
}

TEST(tName, StringOffsetPastTheTableSkipsEveryRecord) {
  std::string table = nameTable({{3, 1, 0x409, 1, utf16be(u"Fam")}});
  table[4] = 0x7F;  // stringOffset far beyond the table
  sfnt_fixture::LogCapture log;
  ot::tName name;
  read(name, table);
  EXPECT_TRUE(name.records.empty());
  EXPECT_NE(log.text().find("string storage of 0 bytes"), std::string::npos);
}

TEST(tName, StorageCutShortByTheFileReadsZerosAndLeavesTheStreamUsable) {
  const std::string table = nameTable({{3, 1, 0x409, 1, utf16be(u"Fa")}});
  std::istringstream in(table.substr(0, table.size() - 2));
  ot::Stream stream(&in, nullptr);
  ot::tName name;
  name.length = static_cast<uint32_t>(table.size());
  name.get(&stream);
  ASSERT_EQ(name.records.size(), 1u);
  EXPECT_EQ(bytesOf(name.records[0].bytes), std::string("\0F\0\0", 4));
  EXPECT_TRUE(stream.inputUsable());
}

TEST(tName, RecordArraysPastTheTableRaiseTwo) {
  std::string table = nameTable({{3, 1, 0x409, 1, utf16be(u"Fam")}});
  for (uint32_t length : {4u, 17u}) {
    SCOPED_TRACE(length);
    ot::tName name;
    try {
      read(name, table, length);
      ADD_FAILURE();
    } catch (const ot::Exception& e) {
      EXPECT_EQ(e.code, ot::Exception::kReadFailed);
    }
  }
  ot::tName name;
  try {
    name.get(nullptr);
    ADD_FAILURE();
  } catch (const ot::Exception& e) {
    EXPECT_EQ(e.code, ot::Exception::kReadFailed);
  }
}

TEST(tName, WritesSortedRecordsWithFormatAndOffsets) {
  ot::tName name;
  name.setRecord(1, 3, 1, 1033, "A");
  name.setRecord(4, 1, 0, 0, "BC");
  name.setRecord(4, 3, 1, 1033, "DEF");
  name.setRecord(1, 1, 0, 0, "G");
  std::string out = write(name);
  ASSERT_EQ(out.size(), 6u + 4 * 12 + 1 + 2 + 2 + 6);
  EXPECT_EQ(get16(out, 0), 0);
  EXPECT_EQ(get16(out, 4), 6 + 4 * 12);
  const uint16_t expected[4][6] = {
      {1, 0, 0, 1, 1, 0}, {1, 0, 0, 4, 2, 1}, {3, 1, 1033, 1, 2, 3}, {3, 1, 1033, 4, 6, 5}};
  for (int r = 0; r < 4; ++r)
    for (int f = 0; f < 6; ++f) EXPECT_EQ(get16(out, 6 + 12 * r + 2 * f), expected[r][f]) << r << f;
  EXPECT_EQ(out.substr(54), std::string("GBC\0A\0D\0E\0F", 11));

  ot::LangTagRecord tag;
  tag.language = 0x8000;
  tag.text = "de";
  name.langTagRecords.push_back(tag);
  out = write(name);
  EXPECT_EQ(get16(out, 0), 1);
  EXPECT_EQ(get16(out, 4), 12 + 4 * 12);
  EXPECT_EQ(get16(out, 54), 1);   // langTagCount
  EXPECT_EQ(get16(out, 56), 4);   // length
  EXPECT_EQ(get16(out, 58), 11);  // offset: after the name strings
  EXPECT_EQ(out.substr(out.size() - 4), std::string("\0d\0e", 4));
}

TEST(tName, MacintoshStringsAreStoredInMacRoman) {
  ot::tName name;
  name.setRecord(1, 1, 0, 0, "Caf\u00E9\u4E00\U0001F600!");
  name.setRecord(2, 1, 0, 0, "\u2126\u03A9");
  write(name);
  EXPECT_EQ(bytesOf(name.records[0].bytes), "Caf\x8E!");
  EXPECT_EQ(bytesOf(name.records[1].bytes), "\xBD");
}

// A written table as a reader that stores each record's string on its own
// (OTS, and with it the browsers) takes it: the header within 16 bits, and
// the records' strings together within 65535 bytes.
void expectEveryReaderTakes(const std::string& table) {
  ASSERT_GE(table.size(), 6u);
  const uint16_t count = get16(table, 2), stringOffset = get16(table, 4);
  ASSERT_EQ(stringOffset, 6u + 12u * count);
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const uint16_t length = get16(table, 6 + 12 * i + 8), offset = get16(table, 6 + 12 * i + 10);
    EXPECT_LE(std::size_t(stringOffset) + offset + length, table.size()) << i;
    total += length;
  }
  EXPECT_LE(total, 65535u);
}

// What does not fit is shortened or left out with one line, never written
// past the 16-bit offsets, never refused: 5 470 records (a header past
// 65535 bytes), 1 000 records of one 12 KB string (stored once, 12 MB for a
// reader that stores each on its own), a family of 32 000 characters. The
// main names stay, the longest strings are shortened, localized ones go
// first.
TEST(tName, WhatDoesNotFitIsShortenedOrLeftOutWithALine) {
  struct Case {
    const char* what;
    std::function<void(ot::tName&)> fill;
    std::vector<std::string> logged;
  };
  const std::string family(32000, 'F');
  const std::string shared(6000, 's');
  const Case cases[] = {
      {"5 470 records",
       [](ot::tName& name) {
         name.setName(1, "Fam", false, true, true);
         for (int i = 0; i < 5468; ++i) name.setRecord(256 + i % 200, 3, 1, 0x400 + i / 200, "n");
       },
       {"record(s) left out (name IDs "}},
      {"1 000 records of one string",
       [&](ot::tName& name) {
         name.setName(1, "Fam", false, true, true);
         const ku::SharedValue<std::string> text(shared);
         for (int i = 0; i < 1000; ++i) name.setRecord(256 + i % 100, 3, 1, 0x400 + i / 100, text);
       },
       {"record(s) left out (name IDs 256, ", "string(s) shortened to "}},
      {"a family of 32 000 characters",
       [&](ot::tName& name) {
         name.setName(1, family, false, true, true);
         name.setName(4, family + " Bold", false, true, true);
         name.setName(16, family, false, true, true);
         name.setName(2, "Bold", false, true, true);
         name.setName(6, "F-Bold", false, true, true);
       },
       {"string(s) shortened to ", "(name IDs 1, 4, 16)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ot::tName name;
    c.fill(name);
    sfnt_fixture::LogCapture log;
    const std::string table = write(name);
    expectEveryReaderTakes(table);
    EXPECT_EQ(name.state, ot::Table::kWritten);
    for (const std::string& words : c.logged) EXPECT_NE(log.text().find(words), std::string::npos) << log.text();
    ot::tName back;
    read(back, table);
    // The family stays, shortened at most.
    const std::string windowsFamily = back.getName(1, false, false, false);
    EXPECT_FALSE(windowsFamily.empty());
    EXPECT_EQ(windowsFamily.substr(0, 3), std::string(c.what[0] == 'a' ? "FFF" : "Fam"));
  }
}

// Records that point at one stored string share its bytes and text, read
// once; distinct strings past a few times the table's size are left out
// with a line (offsets one apart make a new string each).
TEST(tName, RecordsOfOneStringShareItAndDistinctStringsHaveAnAllowance) {
  const std::string text = utf16be(std::u16string(30000, u'x'));
  // 5 000 localized records of the 60 000-byte string, at offset
  // `step` x their number, the storage padded for the last.
  auto table = [&](uint16_t step) {
    std::string bytes;
    for (uint16_t v : {0, 5000, 6 + 12 * 5000}) put16(bytes, v);
    for (uint16_t i = 0; i < 5000; ++i)
      for (uint16_t v : {3, 1, 0x400 + i / 200, 256 + i % 200, 60000, step * i}) put16(bytes, static_cast<uint16_t>(v));
    return bytes + text + std::string(step * 5000, '\0');
  };
  ot::tName name;
  read(name, table(0));
  ASSERT_EQ(name.records.size(), 5000u);
  for (const ot::NameRecord& record : name.records) {
    EXPECT_EQ(record.text.identity(), name.records[0].text.identity());
    EXPECT_EQ(record.bytes.identity(), name.records[0].bytes.identity());
  }
  EXPECT_EQ(name.records[4999].text.size(), 30000u);

  sfnt_fixture::LogCapture log;
  ot::tName overlapping;
  read(overlapping, table(2));
  EXPECT_LT(overlapping.records.size(), 100u);
  EXPECT_NE(log.text().find("record(s) left out: their distinct strings hold more than "), std::string::npos)
      << log.text();
}

TEST(tName, SetRecordAndSetName) {
  ot::tName name;
  name.setRecord(1, 3, 1, 1033, "");
  EXPECT_TRUE(name.records.empty());
  name.setName(1, "Fam", false, true, true);
  ASSERT_EQ(name.records.size(), 2u);
  EXPECT_NE(name.findRecord(1, 0, 0, 1), nullptr);
  EXPECT_NE(name.findRecord(3, 1, 1033, 1), nullptr);
  name.setName(2, "Sym", true, false, true);
  ASSERT_NE(name.findRecord(3, 0, 1033, 2), nullptr);

  // A record read from a file and then renamed stores its new text.
  name.records[0].bytes = std::vector<uint8_t>{'o', 'l', 'd'};
  name.setRecord(1, -1, 0, 0, "New");
  EXPECT_EQ(name.records.size(), 3u);
  write(name);
  const ot::NameRecord* mac = name.findRecord(1, 0, 0, 1);
  ASSERT_NE(mac, nullptr);
  EXPECT_EQ(bytesOf(mac->bytes), "New");
}

TEST(tName, LookUpsByKeyAndFallbacks) {
  ot::tName name;
  name.setRecord(4, 3, 1, 1031, "Deutsch");
  name.setRecord(4, 3, 1, 1033, "English");
  name.setRecord(6, 1, 2, 7, "MacPS");
  name.setRecord(6, 3, 10, 1033, "Full");

  const struct {
    const char* key;
    const char* text;
  } keys[] = {{"4.3.1.*", "Deutsch"},  {"4.3.1.1033", "English"}, {"4", ""},
              {"6.3", "MacPS"},        {"6.3.10", "Full"},        {"6.3.1.1033", ""},
              {"6.1.*.*", "MacPS"},    {"6.1.2.7x", "MacPS"},     {"4.3.1.1033.5", "English"}};
  for (const auto& c : keys) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(name.getNameByKey(c.key), c.text);
  }
  EXPECT_EQ(name.getNameByKeys("6.3.1.1033, 6.3.0.1033,6.1.*.*"), "MacPS");
  EXPECT_EQ(name.getNameByKeys("9.3.1.1033,9.1.*.*"), "");

  EXPECT_EQ(name.getName(4, false, false, false), "English");
  EXPECT_EQ(name.getName(4, true, false, false), "");
  EXPECT_EQ(name.getName(4, true, true, false), "English");
  EXPECT_EQ(name.getName(6, true, true, false), "");
  EXPECT_EQ(name.getName(6, true, false, true), "MacPS");
}

TEST(tName, Utf16Conversions) {
  // Not UTF-8 from the first byte: every byte is a code unit.
  EXPECT_EQ(bytesOf(ot::textToUtf16("\xE9t\xE9", true)), std::string("\0\xE9\0t\0\xE9", 6));
  // Cut at the first ill-formed sequence; an encoded surrogate is U+FFFD.
  EXPECT_EQ(bytesOf(ot::textToUtf16("ab\xFF" "cd", true)), std::string("\0a\0b", 4));
  EXPECT_EQ(bytesOf(ot::textToUtf16("\xED\xA0\x80", true)), "\xFF\xFD");
  EXPECT_EQ(bytesOf(ot::textToUtf16("\U0001F600", true)), std::string("\xD8\x3D\xDE\x00", 4));
  EXPECT_EQ(bytesOf(ot::textToUtf16("a", false)), std::string("a\0", 2));  // machine order (little-endian)

  const std::string lone("\xD8\x00\x00x\xD8\x3D", 6);  // unpaired high, 'x', high at the end
  EXPECT_EQ(ot::utf16ToText(reinterpret_cast<const uint8_t*>(lone.data()), lone.size(), true),
            "\xED\xA0\x80x");
  const uint8_t odd[] = {0, 'a', 0};  // an odd last byte is ignored
  EXPECT_EQ(ot::utf16ToText(odd, sizeof odd, true), "a");
}

}  // namespace

namespace {

const char* const kFonts[] = {fonts::kDejaVuSans,
                              fonts::kLiberationSans,
                              fonts::kNimbusSans};

TEST(tName, RealFontsWriteBackTheBytesTheyWereReadWith) {
  for (const char* path : kFonts) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "font not installed";
    ot::FontFile file(&in);
    file.read();
    auto* name = file.getTableAs<ot::tName>("name", true);
    ASSERT_NE(name, nullptr);
    ASSERT_FALSE(name->records.empty());
    std::vector<ot::NameRecord> original = name->records;
    std::stable_sort(original.begin(), original.end());

    ot::tName back;
    read(back, write(*name));
    ASSERT_EQ(back.records.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
      EXPECT_EQ(back.records[i].bytes, original[i].bytes) << i;
      EXPECT_EQ(back.records[i].text, original[i].text) << i;
    }
  }
}

}  // namespace

}}  // namespace KESTREL_UNITY_ID
