#include "opentype/tables/tname.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string_view>
#include <type_traits>

#include "model/convertutf.h"
#include "model/programlog.h"
#include "opentype/tables/codepages.h"
#include "otcore/exception.h"

namespace ot {

namespace {

constexpr int kMacintosh = 1;
constexpr uint32_t kRecordSize = 12;
// Offsets and lengths in the table are 16-bit: no string can start past
// this, nor be longer.
constexpr uint32_t kMaxOffset = 0xFFFF;

// UTF-16 code units of a text (see textToUtf16).
std::u16string toUnits(std::string_view text) {
  std::u16string units;
  if (ku::firstUtf8Sequence(text, ku::ConversionMode::lenient) == 0) {
    // Not UTF-8 at all: keep every byte as a code unit of its own value.
    for (unsigned char c : text) units.push_back(c);
  } else {
    ku::utf8ToUtf16(text, units, ku::ConversionMode::lenient);
  }
  return units;
}

// Integer from text as the C library's atoi reads it (leading blanks,
// trailing characters ignored, no digits give 0), without its overflow.
int readInt(const std::string& text) {
  long value = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// How much a record is needed, lowest first: the names every reader looks
// for (IDs 1 to 6) in the default languages, the further names there, then
// the localized names.
int need(const NameRecord& record) {
  const bool defaultLanguage = record.platform == kMacintosh ? record.language == 0 : record.language == 1033;
  if (!defaultLanguage) return 2;
  return record.nameID >= 1 && record.nameID <= 6 ? 0 : 1;
}

// The length a string of `size` bytes keeps under the cut `limit`: whole
// UTF-16 code units and never half a surrogate pair, or whole bytes on the
// Macintosh platform.
std::size_t cutLength(const std::vector<uint8_t>& bytes, std::size_t limit, bool singleBytes) {
  if (bytes.size() <= limit) return bytes.size();
  if (singleBytes) return limit;
  std::size_t length = limit & ~std::size_t(1);
  // A high surrogate at the end would be left without its partner.
  if (length >= 2 && bytes[length - 2] >= 0xD8 && bytes[length - 2] <= 0xDB) length -= 2;
  return length;
}

// The name IDs of `records` (positions `which`) as a log line lists them.
std::string listIds(const std::vector<NameRecord>& records, const std::vector<std::size_t>& which) {
  std::set<int> ids;
  for (std::size_t i : which) ids.insert(records[i].nameID);
  std::string text;
  std::size_t shown = 0;
  for (int id : ids) {
    if (shown++ == 20) {
      text += " ...";
      break;
    }
    text += (text.empty() ? "" : ", ") + std::to_string(id);
  }
  return text;
}
}  // namespace

// --- conversions -------------------------------------------------------------

std::vector<uint8_t> textToUtf16(std::string_view text, bool bigEndian) {
  const std::u16string units = toUnits(text);
  const bool highFirst = bigEndian || std::endian::native == std::endian::big;
  std::vector<uint8_t> bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    uint8_t high = static_cast<uint8_t>(unit >> 8);
    uint8_t low = static_cast<uint8_t>(unit);
    bytes.push_back(highFirst ? high : low);
    bytes.push_back(highFirst ? low : high);
  }
  return bytes;
}

std::string utf16ToText(const uint8_t* data, std::size_t size, bool fromBigEndian) {
  const bool highFirst = fromBigEndian || std::endian::native == std::endian::big;
  std::u16string units;
  units.reserve(size / 2);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    uint16_t first = data[i];
    uint16_t second = data[i + 1];
    units.push_back(static_cast<char16_t>(highFirst ? (first << 8) | second : (second << 8) | first));
  }
  std::string text;
  ku::utf16ToUtf8(units, text, ku::ConversionMode::lenient);
  return text;
}

// --- records -----------------------------------------------------------------

void NameRecord::decode() {
  std::string decoded;
  if (platform == kMacintosh) {
    const int* macRoman = codePageTable(kMacRomanCodePage);
    std::u32string codes;
    for (uint8_t byte : bytes.get()) {
      int code = codePageToUnicode(macRoman, byte);
      if (code >= 0) codes.push_back(static_cast<char32_t>(code));
    }
    ku::utf32ToUtf8(codes, decoded, ku::ConversionMode::lenient);
  } else {
    decoded = utf16ToText(bytes->data(), bytes.size(), true);
  }
  text = std::move(decoded);
}

void NameRecord::encode() {
  if (!bytes.empty()) return;
  if (platform == kMacintosh) {
    const int* macRoman = codePageTable(kMacRomanCodePage);
    std::vector<uint8_t> encoded;
    for (char16_t unit : toUnits(text.get())) {
      int byte = codePageFromUnicode(macRoman, unit);
      if (byte != 0xFFFF) encoded.push_back(static_cast<uint8_t>(byte));
    }
    bytes = std::move(encoded);
  } else {
    bytes = textToUtf16(text.get(), true);
  }
}

bool NameRecord::operator<(const NameRecord& other) const {
  if (platform != other.platform) return platform < other.platform;
  if (encoding != other.encoding) return encoding < other.encoding;
  if (language != other.language) return language < other.language;
  return nameID < other.nameID;
}

void LangTagRecord::decode() { text = utf16ToText(bytes.data(), bytes.size(), true); }

void LangTagRecord::encode() {
  if (bytes.empty()) bytes = textToUtf16(text, true);
}

// --- tName -------------------------------------------------------------------

tName::tName(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) { init(); }

void tName::init() {
  records.clear();
  langTagRecords.clear();
  state = kNew;
}

void tName::get(Stream* stream) {
  // A table cut short by the end of its stream still gives the records it
  // holds; the missing storage reads as zeros.
  const TableBytes bytes = fetchUpTo(stream);
  const Reader table = bytes.reader();
  Reader in = table;
  const uint16_t format = in.u16();
  const uint16_t count = in.u16();
  const uint16_t stringOffset = in.u16();
  in.need(std::size_t(kRecordSize) * count);

  records.clear();
  langTagRecords.clear();
  std::vector<uint16_t> storedPlatforms;
  records.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    NameRecord record;
    uint16_t platform = in.u16();
    storedPlatforms.push_back(platform);
    record.platform = platform > 3 ? 4 : platform;
    record.encoding = in.u16();
    record.language = in.u16();
    record.nameID = in.u16();
    record.length = in.u16();
    record.offset = in.u16();
    records.push_back(std::move(record));
  }
  if (format == 1) {
    const uint16_t langTagCount = in.u16();
    in.need(4 * std::size_t(langTagCount));
    langTagRecords.reserve(langTagCount);
    for (uint16_t k = 0; k < langTagCount; ++k) {
      LangTagRecord record;
      record.language = static_cast<uint16_t>(0x8000 + k);
      record.length = in.u16();
      record.offset = in.u16();
      record.fromFile = true;
      langTagRecords.push_back(std::move(record));
    }
  }

  // A string may start anywhere a 16-bit offset reaches and run on for a
  // 16-bit length, so the storage holds at most twice 65535 bytes.
  const uint32_t storageSize =
      stringOffset < length ? std::min<uint32_t>(length - stringOffset, 2 * kMaxOffset) : 0;
  std::vector<uint8_t> storage(storageSize, 0);
  if (stringOffset < table.size()) {
    const Reader stored = table.sub(stringOffset, std::min<std::size_t>(storageSize, table.size() - stringOffset));
    std::copy(stored.bytes().begin(), stored.bytes().end(), storage.begin());
  }

  // Keeps the records whose string lies in the storage, with their bytes
  // and text; logs and drops the others. `describe` names a record.
  // Records that point at one string share it; the distinct strings' bytes
  // are charged to an allowance of a few times the table's size (their
  // text takes at most three times their bytes).
  std::map<std::pair<uint16_t, uint16_t>, std::size_t> stringOf;  // (offset, length) -> kept record
  const uint64_t allowance = 4 * uint64_t(length) + kStringAllowance;
  uint64_t charged = 0;
  std::size_t overAllowance = 0;
  auto keepStored = [&](auto& list, auto describe) {
    using Record = typename std::remove_reference_t<decltype(list)>::value_type;
    std::vector<Record> kept;
    kept.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      Record& record = list[i];
      if (uint32_t(record.offset) + record.length > storageSize) {
        std::ostringstream line;
        line << "name: " << describe(i, record) << " (offset " << record.offset << ", length "
             << record.length << ") lies outside the string storage of " << storageSize
             << " bytes; skipped";
        logLine(line.str());
        continue;
      }
      if constexpr (std::is_same_v<Record, NameRecord>) {
        // The text depends on the platform's encoding too: Macintosh
        // strings are shared among Macintosh records alone.
        const auto key = std::make_pair(record.offset, record.length);
        auto found = stringOf.find(key);
        if (found != stringOf.end() && (kept[found->second].platform == kMacintosh) == (record.platform == kMacintosh)) {
          record.bytes = kept[found->second].bytes;
          record.text = kept[found->second].text;
          kept.push_back(std::move(record));
          continue;
        }
        // Charged before it is copied and decoded: past the allowance a
        // string costs nothing.
        charged += record.length;
        if (charged > allowance) {
          ++overAllowance;
          continue;
        }
        record.bytes = std::vector<uint8_t>(storage.begin() + record.offset, storage.begin() + record.offset + record.length);
        record.decode();
        stringOf[key] = kept.size();
      } else {
        record.bytes.assign(storage.begin() + record.offset, storage.begin() + record.offset + record.length);
        record.decode();
      }
      kept.push_back(std::move(record));
    }
    list = std::move(kept);
  };
  keepStored(records, [&](std::size_t i, const NameRecord& record) {
    std::ostringstream text;
    text << "record " << storedPlatforms[i] << '.' << record.encoding << '.' << record.language << '.'
         << record.nameID;
    return text.str();
  });
  if (overAllowance > 0)
    logLine("name: " + std::to_string(overAllowance) + " record(s) left out: their distinct strings hold more than " +
            std::to_string(allowance) + " bytes, far more than the table's " + std::to_string(length) +
            " (strings that overlap, each read on its own)");
  keepStored(langTagRecords, [](std::size_t, const LangTagRecord& record) {
    return "language tag " + std::to_string(record.language - 0x8000);
  });
  state = kRead;
}

void tName::recalc() { state = kRecalculated; }

void tName::fit() {
  // The language tags stay: records refer to them by position.
  const std::size_t tagCount = langTagRecords.size();
  std::size_t tagBytes = 0;
  for (const LangTagRecord& record : langTagRecords) tagBytes += record.bytes.size();
  const std::size_t headerLimit = tagCount ? (kMaxOffset - 6 - 2 - 4 * std::min<std::size_t>(tagCount, kMaxOffset)) / kRecordSize
                                           : (kMaxOffset - 6) / kRecordSize;
  if (tagCount > kMaxOffset / 4 || tagBytes > kMaxOffset) {
    logLine("Error: the name table's language tags do not fit in 65535 bytes; the name table cannot be written");
    throw Exception(Exception::kWriteFailed);
  }
  const std::size_t room = kMaxOffset - tagBytes;

  std::size_t total = 0;
  for (const NameRecord& record : records) total += record.bytes.size();
  if (records.size() <= headerLimit && total <= room) return;

  // The records from the most needed to the least.
  std::vector<std::size_t> order(records.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return need(records[a]) < need(records[b]); });
  // Leave out the least needed until the header fits and every string,
  // cut to the shortest cut, does too.
  std::size_t kept = std::min(order.size(), headerLimit);
  std::size_t atShortest = 0;
  for (std::size_t k = 0; k < kept; ++k) atShortest += std::min<std::size_t>(records[order[k]].bytes.size(), kShortestCut);
  while (kept > 0 && atShortest > room) atShortest -= std::min<std::size_t>(records[order[--kept]].bytes.size(), kShortestCut);
  const std::vector<std::size_t> leftOut(order.begin() + static_cast<std::ptrdiff_t>(kept), order.end());
  order.resize(kept);

  // The longest cut that fits (a binary search over the cut's length).
  auto sizeAt = [&](std::size_t cut) {
    std::size_t sum = 0;
    for (std::size_t i : order) sum += cutLength(records[i].bytes, cut, records[i].platform == kMacintosh);
    return sum;
  };
  std::size_t cut = kMaxOffset;
  if (sizeAt(cut) > room) {
    std::size_t low = kShortestCut, high = kMaxOffset;
    while (low < high) {
      const std::size_t middle = (low + high + 1) / 2;
      if (sizeAt(middle) <= room)
        low = middle;
      else
        high = middle - 1;
    }
    cut = low;
  }
  std::vector<std::size_t> shortened;
  std::size_t longest = 0;
  for (std::size_t i : order) {
    NameRecord& record = records[i];
    const std::size_t length = cutLength(record.bytes, cut, record.platform == kMacintosh);
    if (length == record.bytes.size()) continue;
    record.bytes = std::vector<uint8_t>(record.bytes->begin(), record.bytes->begin() + static_cast<std::ptrdiff_t>(length));
    record.decode();
    shortened.push_back(i);
    longest = std::max(longest, length);
  }

  std::ostringstream line;
  line << "Warning: the name table's strings do not fit in its 65535 bytes:";
  if (!leftOut.empty()) line << ' ' << leftOut.size() << " record(s) left out (name IDs " << listIds(records, leftOut) << ')';
  if (!shortened.empty())
    line << (leftOut.empty() ? " " : "; ") << shortened.size() << " string(s) shortened to " << longest
         << " bytes or less (name IDs " << listIds(records, shortened) << ')';
  logLine(line.str());
  std::vector<bool> keep(records.size(), false);
  for (std::size_t i : order) keep[i] = true;
  std::vector<NameRecord> fitting;
  fitting.reserve(order.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    if (keep[i]) fitting.push_back(std::move(records[i]));
  records = std::move(fitting);
}

void tName::put(Stream* stream) {
  Stream& out = outputStream(stream);
  std::stable_sort(records.begin(), records.end());
  std::stable_sort(langTagRecords.begin(), langTagRecords.end());

  // Records that share a text share its stored form too.
  std::map<std::pair<const void*, bool>, ku::SharedValue<std::vector<uint8_t>>> encoded;
  for (NameRecord& record : records) {
    if (!record.bytes.empty() || !record.text.identity()) {
      record.encode();
      continue;
    }
    const auto key = std::make_pair(record.text.identity(), record.platform == kMacintosh);
    auto found = encoded.find(key);
    if (found != encoded.end()) {
      record.bytes = found->second;
    } else {
      record.encode();
      encoded.emplace(key, record.bytes);
    }
  }
  for (LangTagRecord& record : langTagRecords) record.encode();
  fit();

  // Each string is stored for its record: fit() left them room.
  std::vector<uint8_t> storage;
  for (NameRecord& record : records) {
    record.offset = static_cast<uint16_t>(storage.size());
    record.length = static_cast<uint16_t>(record.bytes.size());
    storage.insert(storage.end(), record.bytes->begin(), record.bytes->end());
  }
  for (LangTagRecord& record : langTagRecords) {
    record.offset = static_cast<uint16_t>(storage.size());
    record.length = static_cast<uint16_t>(record.bytes.size());
    storage.insert(storage.end(), record.bytes.begin(), record.bytes.end());
  }

  const uint16_t format = langTagRecords.empty() ? 0 : 1;
  uint32_t stringOffset = 6 + kRecordSize * static_cast<uint32_t>(records.size());
  if (format == 1) stringOffset += 2 + 4 * static_cast<uint32_t>(langTagRecords.size());

  out.putUShort(format);
  out.putUShort(static_cast<uint16_t>(records.size()));
  out.putUShort(static_cast<uint16_t>(stringOffset));
  for (const NameRecord& record : records) {
    out.putUShort(static_cast<uint16_t>(record.platform));
    out.putUShort(record.encoding);
    out.putUShort(record.language);
    out.putUShort(static_cast<uint16_t>(record.nameID));
    out.putUShort(record.length);
    out.putUShort(record.offset);
  }
  if (format == 1) {
    out.putUShort(static_cast<uint16_t>(langTagRecords.size()));
    for (const LangTagRecord& record : langTagRecords) {
      out.putUShort(record.length);
      out.putUShort(record.offset);
    }
  }
  if (!storage.empty()) out.write(storage.data(), storage.size());
  state = kWritten;
}

// --- look-ups ----------------------------------------------------------------

NameRecord* tName::findRecord(int platform, int encoding, int language, int nameID) {
  for (NameRecord& record : records) {
    if (record.nameID != nameID) continue;
    if (platform >= 0 && record.platform != platform) continue;
    if (encoding >= 0 && record.encoding != encoding) continue;
    if (language >= 0 && record.language != language) continue;
    return &record;
  }
  return nullptr;
}

ku::SharedValue<std::string> tName::getName(int nameID, bool macintosh, bool windowsFallbacks, bool macFallbacks) {
  struct Key {
    int platform, encoding, language;
  };
  std::vector<Key> tries;
  tries.push_back(macintosh ? Key{1, 0, 0} : Key{3, 1, 1033});
  if (windowsFallbacks)
    tries.insert(tries.end(), {{3, 1, 1033}, {3, 0, 1033}, {3, 1, -1}, {3, 0, -1}});
  if (macFallbacks) tries.insert(tries.end(), {{1, 0, -1}, {1, -1, -1}});
  for (const Key& key : tries)
    if (const NameRecord* record = findRecord(key.platform, key.encoding, key.language, nameID))
      return record->text;
  return {};
}

std::string tName::getNameByKey(const std::string& key) {
  const std::vector<std::string> parts = split(key, '.');
  if (parts.size() < 2) return {};
  const int nameID = readInt(parts[0]);
  int platform = -1;
  int encoding = -1;
  int language = -1;
  // "6.3" names no platform: only keys with a second '.' do.
  if (parts.size() >= 3) platform = readInt(parts[1]);
  if (parts.size() >= 4) {
    encoding = parts[2] == "*" ? -1 : readInt(parts[2]);
    // The language part is everything after the third '.'.
    const std::string languagePart = key.substr(parts[0].size() + parts[1].size() + parts[2].size() + 3);
    language = languagePart == "*" ? -1 : readInt(languagePart);
  }
  const NameRecord* record = findRecord(platform, encoding, language, nameID);
  return record ? record->text.get() : std::string();
}

std::string tName::getNameByKeys(const std::string& keys) {
  for (const std::string& key : split(keys, ',')) {
    std::string text = getNameByKey(key);
    if (!text.empty()) return text;
  }
  return {};
}

void tName::setRecord(int nameID, int platform, int encoding, int language, const ku::SharedValue<std::string>& text) {
  if (text.empty()) return;
  const uint16_t encoding16 = static_cast<uint16_t>(encoding);
  const uint16_t language16 = static_cast<uint16_t>(language);
  for (NameRecord& record : records) {
    if (record.nameID != nameID || record.encoding != encoding16 || record.language != language16)
      continue;
    if (platform >= 0 && record.platform != platform) continue;
    record.text = text;
    record.bytes.clear();  // stale: put stores the new text
    return;
  }
  NameRecord record;
  record.nameID = nameID;
  record.platform = platform;
  record.encoding = encoding16;
  record.language = language16;
  record.text = text;
  records.push_back(std::move(record));
}

void tName::setName(int nameID, const ku::SharedValue<std::string>& text, bool symbol, bool macintosh, bool windows) {
  if (macintosh) setRecord(nameID, 1, 0, 0, text);
  if (windows) setRecord(nameID, 3, symbol ? 0 : 1, 1033, text);
}

}  // namespace ot
