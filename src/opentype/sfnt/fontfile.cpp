#include "opentype/sfnt/fontfile.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <string>

#include "model/programlog.h"
#include "opentype/core/exception.h"
#include "opentype/sfnt/tablefactory.h"

namespace ot {

namespace {

constexpr uint32_t kVersionTrueType = 0x00010000;
constexpr uint32_t kVersionOtto = 0x4F54544F;  // 'OTTO'
constexpr uint32_t kVersionTrue = 0x74727565;  // 'true'
constexpr uint32_t kHeadMagic = 0x5F0F3CF5;
constexpr uint32_t kChecksumTarget = 0xB1B0AFBA;
constexpr int kMaxTables = 256;

// Rank of a tag in the physical writing order; unlisted tags come last.
std::size_t writingRank(const Tag& tag) {
  constexpr std::size_t count = (sizeof kWritingOrder - 1) / 4;
  for (std::size_t i = 0; i < count; ++i)
    if (Tag(std::string(kWritingOrder + 4 * i, 4)) == tag) return i;
  return count;
}

// Output position of the raw stream, -1 when it cannot be told; never throws.
std::streamoff rawTellp(const Stream& stream) {
  if (!stream.output || !stream.output->good()) return -1;
  return static_cast<std::streamoff>(stream.output->tellp());
}

void putOffsetTable(Stream& out, uint16_t numTables, bool cff) {
  uint16_t entrySelector = 0;
  while (numTables >= 2 && (1u << (entrySelector + 1)) <= numTables) ++entrySelector;
  uint16_t searchRange = static_cast<uint16_t>(16u << entrySelector);
  uint16_t rangeShift = static_cast<uint16_t>(numTables * 16u - searchRange);
  out.putULong(cff ? kVersionOtto : kVersionTrueType);
  out.putUShort(numTables);
  out.putUShort(searchRange);
  out.putUShort(entrySelector);
  out.putUShort(rangeShift);
}

}  // namespace

FontFile::FontFile(std::istream* in) : input(std::make_unique<Stream>(in, nullptr)) {}

FontFile::FontFile(std::iostream* io)
    : input(std::make_unique<Stream>(io)), output(std::make_unique<Stream>(io)) {}

FontFile::FontFile(TableServer* server) : tableServer(server) {}

FontFile::~FontFile() = default;

void FontFile::setOutput(std::iostream* io) { output = std::make_unique<Stream>(io); }

// --- factory and table list ---------------------------------------------------

std::unique_ptr<Table> FontFile::createTable(const Tag& tag) {
  std::unique_ptr<Table> table;
  if (TableCreator create = findTableClass(tag)) table = create(tag, this);
  if (!table) table = std::make_unique<Table>();
  table->tag = tag;
  table->fontFile = this;
  return table;
}

Table* FontFile::newTable(const Tag& tag) { return insertTable(createTable(tag)); }

Table* FontFile::insertTable(std::unique_ptr<Table> table) {
  if (!table) return nullptr;
  if (!table->fontFile) table->fontFile = this;
  Table* result = table.get();
  auto it = findTable(table->tag);
  if (it != tables.end())
    *it = std::move(table);  // the earlier table is deleted, the new one takes its place
  else
    tables.push_back(std::move(table));
  return result;
}

std::list<std::unique_ptr<Table>>::iterator FontFile::findTable(const Tag& tag) {
  return std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t->tag == tag; });
}

Table* FontFile::getTable(const Tag& tag, bool load) {
  auto it = findTable(tag);
  if (it == tables.end()) return nullptr;
  Table* table = it->get();
  if (!load || table->state == Table::kRead) return table;
  if (table->state == Table::kPending) {
    try {
      loadTable(table);
      table->state = Table::kRead;
    } catch (const Exception& e) {
      e.print();
    }
  }
  if (table->state != Table::kRead) throw Exception(Exception::kTableNotLoaded);
  return table;
}

void FontFile::removeTable(const Tag& tag) {
  auto it = findTable(tag);
  if (it != tables.end()) tables.erase(it);
}

std::vector<ku::Glyph*>* FontFile::glyphList() {
  Table* outlines = getTable(outlineKind == kCff ? Tag("CFF ") : Tag("glyf"));
  if (!outlines || !outlines->prepare()) return nullptr;
  return outlines->glyphVector();
}

// --- reading ------------------------------------------------------------------

uint32_t FontFile::inputSize() {
  if (!input) throw Exception(Exception::kReadFailed);
  input->requireInput();
  std::istream& in = *input->input;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.fail() ? -1 : static_cast<std::streamoff>(in.tellg());
  in.clear();
  if (size <= 0) return 0;
  // Offsets are 32-bit: anything past 4 GiB cannot be addressed anyway.
  return static_cast<uint32_t>(std::min<std::streamoff>(size, std::numeric_limits<uint32_t>::max()));
}

std::vector<uint8_t> FontFile::inputUpTo(uint64_t position, uint64_t count, uint64_t size) {
  if (position >= size || count == 0) return {};
  return readBytes(*input, position, static_cast<uint32_t>(std::min(count, size - position)));
}

bool FontFile::check() {
  if (tableServer) return true;
  const uint64_t size = inputSize();
  // Size checks before every read, so a truncated file answers false
  // instead of an error.
  if (size < uint64_t(start) + 12) return false;
  const std::vector<uint8_t> headerBytes = inputUpTo(start, 12, size);
  Reader header(headerBytes);
  uint32_t version = header.u32();
  if (version != kVersionOtto && version != kVersionTrue && version != kVersionTrueType) return false;
  uint16_t numTables = header.u16();
  if (numTables == 0 || numTables > kMaxTables) return false;
  if (size < uint64_t(start) + 12 + 16u * numTables) return false;
  const std::vector<uint8_t> entries = inputUpTo(uint64_t(start) + 12, 16u * numTables, size);
  Reader directory(entries);
  uint64_t headOffset = 0;
  bool haveHead = false;
  for (int i = 0; i < numTables; ++i) {
    Tag tag = directory.tag();
    directory.skip(4);  // checksum
    uint64_t offset = uint64_t(directory.u32()) + base;
    uint32_t length = directory.u32();
    if (offset > size || length > size - offset) return false;
    if (tag == "head") {
      headOffset = offset;
      haveHead = true;
    }
  }
  if (!haveHead || headOffset + 16 > size) return false;
  const std::vector<uint8_t> headBytes = inputUpTo(headOffset, 16, size);
  Reader head(headBytes);
  if (head.u32() != kVersionTrueType) return false;
  head.skip(8);  // fontRevision, checkSumAdjustment
  return head.u32() == kHeadMagic;
}

void FontFile::loadTable(Table* table) { table->get(nullptr); }

TableBytes FontFile::tableBytes(const Table& table) {
  auto held = heldBytes_.find(table.tag);
  if (held != heldBytes_.end() && held->second.offset == table.offset && held->second.length == table.length)
    return held->second.bytes;
  if (!input) throw Exception(Exception::kReadFailed);
  TableBytes bytes(readBytes(*input, table.offset, table.length));
  heldBytes_[table.tag] = HeldBytes{table.offset, table.length, bytes};
  return bytes;
}

void FontFile::holdTableBytes(const Table& table, std::vector<uint8_t> bytes) {
  heldBytes_[table.tag] = HeldBytes{table.offset, table.length, TableBytes(std::move(bytes))};
}

int FontFile::read() {
  if (tableServer) return readFromServer();
  if (!input) throw Exception(Exception::kReadFailed);
  if (fileSize == 0) fileSize = inputSize();
  heldBytes_.clear();
  // The offset table and the directory as far as the file holds them: a
  // file cut short fails (2) at the first field it lacks.
  const std::vector<uint8_t> headerBytes = inputUpTo(start, 12, fileSize);
  Reader header(headerBytes);
  outlineKind = header.u32() == kVersionOtto ? kCff : kTrueType;
  uint16_t numTables = header.u16();
  if (numTables == 0 || numTables > kMaxTables) throw Exception(Exception::kBadDirectory);
  header.skip(6);  // searchRange, entrySelector, rangeShift
  const std::vector<uint8_t> entries = inputUpTo(uint64_t(start) + 12, 16u * numTables, fileSize);
  Reader directory(entries);
  for (int i = 0; i < numTables; ++i) {
    std::unique_ptr<Table> table = createTable(directory.tag());
    table->checksum = directory.u32();
    uint32_t directoryOffset = directory.u32();
    uint32_t length = directory.u32();
    // 64-bit, so neither offset + base nor offset + length can wrap.
    uint64_t offset = uint64_t(directoryOffset) + base;
    if (offset > fileSize || length > fileSize - offset) throw Exception(Exception::kBadDirectory);
    table->offset = static_cast<uint32_t>(offset);
    table->length = length;
    table->state = Table::kPending;
    insertTable(std::move(table));
  }
  if (!getTable("head", true)) throw Exception(Exception::kNoHead);
  return static_cast<int>(tables.size());
}

int FontFile::readFromServer() {
  outlineKind = tableServer->hasTable("CFF ") ? kCff : kTrueType;
  constexpr std::size_t count = (sizeof kReadingOrder - 1) / 4;
  for (std::size_t i = 0; i < count; ++i) {
    Tag tag(std::string(kReadingOrder + 4 * i, 4));
    uint32_t length = 0;
    const uint8_t* bytes = tableServer->getTable(tag, length);
    if (!bytes || length == 0) continue;
    std::unique_ptr<Table> table = createTable(tag);
    table->length = length;
    // Copy at once: the server's buffer lives only until its next call.
    // The copy is the table's bytes from now on (offset 0).
    holdTableBytes(*table, std::vector<uint8_t>(bytes, bytes + length));
    table->get(nullptr);
    insertTable(std::move(table));
  }
  return static_cast<int>(tables.size());
}

// --- checksums ----------------------------------------------------------------

uint32_t FontFile::calcChecksum(uint32_t start, uint32_t end, Stream& stream) {
  if (start >= end) return 0;
  stream.seekg(start);
  uint32_t sum = 0;
  uint32_t words = (end - start) / 4;
  unsigned char buffer[4096];
  while (words > 0) {
    uint32_t n = std::min<uint32_t>(words, sizeof buffer / 4);
    stream.read(buffer, n * 4);
    for (uint32_t i = 0; i < n; ++i) {
      const unsigned char* b = buffer + 4 * i;
      sum += (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    }
    words -= n;
  }
  return sum;
}

uint32_t FontFile::calcCheckSumAdjustment(uint32_t sum, uint32_t length, Stream& stream) {
  stream.seekg(0);
  uint32_t total = sum + calcChecksum(0, length, stream);
  return kChecksumTarget - total;
}

uint32_t FontFile::writeTable(Stream& stream, Table& table) {
  stream.requireOutput();
  std::streamoff before = std::max<std::streamoff>(stream.tellp(), 0);
  table.prepare();
  table.put(&stream);
  std::streamoff after = std::max<std::streamoff>(rawTellp(stream), 0);
  return after > before ? static_cast<uint32_t>(after - before) : 0;
}

// --- writing ------------------------------------------------------------------

// Writes one table at `position`: its bytes, padding and checksum. Returns
// false when it failed; the failure is logged, except for head, whose
// failure ends the whole write.
bool FontFile::writeOneTable(Stream& out, Table& table, uint32_t position, uint32_t& end) {
  try {
    out.seekp(position);
    if (table.state == Table::kPending || table.state == Table::kWritten) {
      // Pending tables and those of an earlier write are copied unchanged.
      if (!input) throw Exception(Exception::kReadFailed);
      copyBytes(*input, table.offset, table.length, out);
      table.offset = position;
    } else {
      table.offset = position;
      table.length = writeTable(out, table);
    }
    table.pad(&out);
    std::streamoff after = out.tellp();
    if (after < position) throw Exception(Exception::kWriteFailed);
    end = static_cast<uint32_t>(after);
    table.checksum = calcChecksum(position, end, out);
    return true;
  } catch (const Exception& e) {
    if (table.tag == "head") throw;
    e.print();
  } catch (...) {
    if (table.tag == "head") throw;
    logLine("OT error: something is wrong.");
  }
  return false;
}

void FontFile::write() {
  if (!output) throw Exception(Exception::kWriteFailed);
  Stream& out = *output;
  out.requireOutput();
  // Every sfnt needs head, and its checkSumAdjustment is patched below.
  Table* head = getTable("head");
  if (!head) throw Exception(Exception::kNoHead);
  if (tables.size() > 0xFFFF) throw Exception(Exception::kBadDirectory);
  checkSumAdjustmentPosition = 0;

  std::streamoff here = out.tellp();
  if (here != 0 && here != -1) out.seekp(0);

  const uint16_t reserved = static_cast<uint16_t>(tables.size());
  putOffsetTable(out, reserved, getTable("CFF ") != nullptr);
  const uint32_t directoryPosition = 12;
  const uint32_t headerLength = directoryPosition + 16u * reserved;
  std::vector<char> zeros(16u * reserved, 0);
  out.write(zeros.data(), zeros.size());
  out.putPadding();

  // Data in the fixed physical order; unlisted tags after all listed ones.
  std::vector<Table*> order;
  for (auto& t : tables) order.push_back(t.get());
  std::stable_sort(order.begin(), order.end(),
                   [](const Table* a, const Table* b) { return writingRank(a->tag) < writingRank(b->tag); });

  uint32_t position = headerLength;
  std::streamoff furthest = position;
  for (Table* table : order) {
    uint32_t end = position;
    bool written = writeOneTable(out, *table, position, end);
    furthest = std::max(furthest, rawTellp(out));
    if (written) {
      position = end;
      continue;
    }
    // A directory entry for a failed table would point at the next table's
    // bytes: leave the table out of this file altogether.
    logLine("Table '" + table->tag.str() + "' could not be written and was left out of the font");
    removeTable(table->tag);
  }
  // Bytes a failed table wrote beyond the last good table: zeros keep the
  // file's checksum intact.
  if (furthest > std::streamoff(position)) {
    std::vector<char> tail(static_cast<std::size_t>(furthest - position), 0);
    out.seekp(position);
    out.write(tail.data(), tail.size());
  }

  // Rewrite head: the loca table sets indexToLocFormat after head was first
  // written, and head's checkSumAdjustment must be 0 while checksums are
  // taken.
  if (head->state != Table::kPending) {
    head->state = Table::kRecalculated;
    out.seekp(head->offset);
    head->length = writeTable(out, *head);
    head->pad(&out);
    head->checksum = calcChecksum(head->offset, static_cast<uint32_t>(out.tellp()), out);
  }
  if (checkSumAdjustmentPosition == 0 && head->length >= 12) {
    // A head kept as raw bytes records no position: the field is 8 bytes in.
    checkSumAdjustmentPosition = head->offset + 8;
    out.seekp(checkSumAdjustmentPosition);
    out.putULong(0);
    head->checksum = calcChecksum(head->offset, head->offset + ((head->length + 3) & ~3u), out);
  }

  // Header with the final count, then the directory sorted by tag.
  tables.sort([](const auto& a, const auto& b) { return a->tag < b->tag; });
  out.seekp(0);
  putOffsetTable(out, static_cast<uint16_t>(tables.size()), getTable("CFF ") != nullptr);
  out.seekp(directoryPosition);
  uint32_t sum = 0;
  for (auto& t : tables) {
    t->tag.put(out);
    out.putULong(t->checksum);
    out.putULong(t->offset);
    out.putULong(t->length);
    sum += t->checksum;
  }

  if (checkSumAdjustmentPosition != 0) {
    uint32_t adjustment = calcCheckSumAdjustment(sum, headerLength, out);
    out.seekp(checkSumAdjustmentPosition);
    out.putULong(adjustment);
  }
  out.output->flush();
}

}  // namespace ot
