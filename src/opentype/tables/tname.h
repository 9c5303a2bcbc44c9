#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/sharedvalue.h"
#include "opentype/sfnt/table.h"

namespace ot {

// One name record. The text is UTF-8 in memory; `bytes` is the stored form
// (Mac Roman for the Macintosh platform, UTF-16BE for every other), kept as
// read so that a table read and written again stores the same bytes. Both
// are shared by the records that point at one stored string.
struct NameRecord {
  // Sets `text` from `bytes`.
  void decode();
  // Fills `bytes` from `text` when they are empty. Characters Mac Roman
  // cannot store are left out of a Macintosh string.
  void encode();

  // Platform, encoding, language, name ID, each ascending: the order put
  // writes.
  bool operator<(const NameRecord& other) const;

  int platform = 0;  // platform ID; values above 3 are read as 4
  uint16_t encoding = 0;
  uint16_t language = 0;
  int nameID = 0;
  uint16_t length = 0;  // as read; recomputed by put
  uint16_t offset = 0;  // in the string storage; as read; recomputed by put
  ku::SharedValue<std::string> text;
  ku::SharedValue<std::vector<uint8_t>> bytes;
};

// A language-tag record of a format 1 name table. Name records refer to it
// by the language ID 0x8000 + its position.
struct LangTagRecord {
  void decode();  // text from the UTF-16BE bytes
  void encode();  // bytes from the text when empty

  bool operator<(const LangTagRecord& other) const { return language < other.language; }

  uint16_t language = 0;
  uint16_t length = 0;
  uint16_t offset = 0;
  bool fromFile = false;  // read from a font file
  std::string text;       // the tag, e.g. "en-US"
  std::vector<uint8_t> bytes;
};

// UTF-8 text to UTF-16 code units as bytes, high byte first with
// `bigEndian`, else in machine order. Text that does not begin with a
// well-formed UTF-8 sequence is taken byte by byte (each byte one code
// unit); otherwise the conversion ends at the first ill-formed sequence,
// and surrogates or values above U+10FFFF become U+FFFD.
std::vector<uint8_t> textToUtf16(std::string_view text, bool bigEndian);
// UTF-16 code units (`size` bytes; an odd last byte is ignored) to UTF-8.
// Unpaired surrogates inside the text are kept; a high surrogate at the
// end is dropped.
std::string utf16ToText(const uint8_t* data, std::size_t size, bool fromBigEndian);

// The 'name' table: the font's localized strings. The import picks names
// through priority lists of record keys (getNameByKeys); the export fills
// an empty table through setName and setRecord.
class tName : public Table {
public:
  explicit tName(const Tag& tag = "name", FontFile* fontFile = nullptr);

  // Both record lists empty; state new.
  void init();

  // Exception 2 without a usable input or when the record arrays run past
  // the table. A record whose string lies outside the string storage is
  // skipped with a line on programLog. Records that point at one string
  // (the same offset and length) share its bytes and text; the distinct
  // strings may hold four times the table's bytes and kStringAllowance
  // more, the records past that are left out with a line.
  void get(Stream* stream) override;
  // Names come from the export through setName: only marks the table.
  void recalc() override;
  // Sorts the records and writes them, each string stored for its record.
  // What does not fit the 16-bit offsets and counts (the records' strings
  // together at most 65535 bytes, as readers that store each string on its
  // own need) is made to fit: the longest strings are shortened, down to
  // kShortestCut bytes, then the least needed records are left out
  // (localized ones first, then further names, the main names last), named
  // in one line on programLog.
  void put(Stream* stream) override;

  // Bytes of distinct strings a read keeps beyond the table's own size.
  static constexpr uint32_t kStringAllowance = 1u << 20;
  // A string is never shortened below this many bytes to make room: past
  // that, records are left out.
  static constexpr uint32_t kShortestCut = 256;

  // The first record (vector order) with `nameID` whose platform, encoding
  // and language equal the arguments; an argument below 0 matches any.
  NameRecord* findRecord(int platform, int encoding, int language, int nameID);

  // The text of name `nameID` from the first of these that exists:
  // (1,0,0) with `macintosh`, else (3,1,1033); with `windowsFallbacks`
  // (3,1,1033), (3,0,1033), (3,1,any), (3,0,any); with `macFallbacks`
  // (1,0,any), (1,any,any). Empty when none; else the record's text,
  // shared with it.
  ku::SharedValue<std::string> getName(int nameID, bool macintosh, bool windowsFallbacks, bool macFallbacks);
  // Key "nameID.platform.encoding.language"; "*" as encoding or language
  // matches any. "6.3" is name 6 on any platform, "6.3.1" name 6 on
  // platform 3 in any encoding and language; a key without '.' matches
  // nothing. Empty when nothing matches.
  std::string getNameByKey(const std::string& key);
  // Comma-separated keys: the first non-empty getNameByKey result.
  std::string getNameByKeys(const std::string& keys);

  // Gives the text to the first record with these keys (any platform when
  // `platform` is below 0), else appends a new record. An empty text
  // changes nothing. A changed record is stored anew from its text, which
  // it shares with `text`'s other copies.
  void setRecord(int nameID, int platform, int encoding, int language, const ku::SharedValue<std::string>& text);
  // (1,0,0) with `macintosh`; (3, symbol ? 0 : 1, 1033) with `windows`.
  void setName(int nameID, const ku::SharedValue<std::string>& text, bool symbol, bool macintosh, bool windows);

  std::vector<NameRecord> records;
  std::vector<LangTagRecord> langTagRecords;

private:
  // Shortens and leaves out what put cannot store (see put).
  void fit();
};

}  // namespace ot
