#include "opentype/sfnt/fontfile.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "layout/layoutassertexception.h"
#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/limits.h"
#include "opentype/sfnt/tablefactory.h"
#include "opentype/tables/tglyf.h"
#include "opentype/tables/thead.h"
#include "opentype/tables/tloca.h"

namespace ot {

namespace {

constexpr uint32_t kVersionTrueType = 0x00010000;
constexpr uint32_t kVersionOtto = 0x4F54544F;  // 'OTTO'

std::string outsideTheFile(const Tag& tag, uint64_t offset, uint32_t length, uint64_t fileSize) {
  return "the '" + tag.str() + "' table (offset " + std::to_string(offset) + ", length " + std::to_string(length) +
         ") lies outside the file of " + std::to_string(fileSize) + " bytes";
}
constexpr uint32_t kVersionTrue = 0x74727565;  // 'true'
constexpr uint32_t kHeadMagic = 0x5F0F3CF5;
constexpr uint32_t kChecksumTarget = 0xB1B0AFBA;
// Where checkSumAdjustment lies in head's bytes.
constexpr std::size_t kHeadAdjustmentOffset = 8;

// Rank of a tag in a tag string; unlisted tags get the string's tag count.
template <std::size_t N>
std::size_t rankIn(const char (&order)[N], const Tag& tag) {
  constexpr std::size_t count = (N - 1) / 4;
  for (std::size_t i = 0; i < count; ++i)
    if (Tag(std::string(order + 4 * i, 4)) == tag) return i;
  return count;
}

// Rank of a tag in the physical writing order; unlisted tags come last.
std::size_t writingRank(const Tag& tag) { return rankIn(kWritingOrder, tag); }

// Rank of a tag in the compiling order: the named sources first, then the
// other tables in the writing order, head last.
std::size_t compilingRank(const Tag& tag) {
  constexpr std::size_t sources = (sizeof kCompilingOrder - 1) / 4;
  constexpr std::size_t others = (sizeof kWritingOrder - 1) / 4 + 1;
  if (tag == "head") return sources + others;
  const std::size_t rank = rankIn(kCompilingOrder, tag);
  return rank < sources ? rank : sources + writingRank(tag);
}

// Whether compiling `table` takes the bytes it has in the input: pending
// tables and those of an earlier write do; head is put anew (it carries
// the date it is written).
bool keepsInputBytes(const Table& table) {
  return table.state == Table::kPending || (table.state == Table::kWritten && table.tag != "head");
}

// Output position of the raw stream, -1 when it cannot be told; never throws.
std::streamoff rawTellp(Stream& stream) {
  if (!stream.outputUsable()) return -1;
  return stream.tellp();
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

FontFile::FontFile(std::shared_ptr<const ByteImage> image) { setInputImage(std::move(image)); }

FontFile::~FontFile() = default;

void FontFile::setOutput(std::iostream* io) { output = std::make_unique<Stream>(io); }

void FontFile::setInputImage(std::shared_ptr<const ByteImage> image) {
  auto made = std::make_unique<ImageInput>(std::move(image));
  input = std::make_unique<Stream>(made.get(), nullptr);
  imageInput_ = std::move(made);
  heldBytes_.clear();
  fileSize = 0;
}

const ByteImage* FontFile::inputImage() const {
  if (!input || !input->input) return nullptr;
  const auto* image = dynamic_cast<const ImageInput*>(input->input);
  return image ? image->image().get() : nullptr;
}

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
      e.print("reading the '" + table->tag.str() + "' table");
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
  if (const ByteImage* image = inputImage())
    return static_cast<uint32_t>(std::min<std::size_t>(image->size(), std::numeric_limits<uint32_t>::max()));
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
  // From here on the file says it is an sfnt font: a refusal says why.
  auto refuse = [](const std::string& why) {
    logLine("OpenType: " + why);
    return false;
  };
  uint16_t numTables = header.u16();
  if (numTables == 0 || numTables > kMaxTables)
    return refuse("the table directory lists " + std::to_string(numTables) + " tables");
  if (size < uint64_t(start) + 12 + 16u * numTables)
    return refuse("the file ends inside its table directory of " + std::to_string(numTables) + " entries");
  const std::vector<uint8_t> entries = inputUpTo(uint64_t(start) + 12, 16u * numTables, size);
  Reader directory(entries);
  uint64_t headOffset = 0;
  bool haveHead = false;
  for (int i = 0; i < numTables; ++i) {
    Tag tag = directory.tag();
    directory.skip(4);  // checksum
    uint64_t offset = uint64_t(directory.u32()) + base;
    uint32_t length = directory.u32();
    if (offset > size || length > size - offset) return refuse(outsideTheFile(tag, offset, length, size));
    if (tag == "head") {
      headOffset = offset;
      haveHead = true;
    }
  }
  if (!haveHead) return refuse("no 'head' table");
  if (headOffset + 16 > size) return refuse("the 'head' table is cut off");
  const std::vector<uint8_t> headBytes = inputUpTo(headOffset, 16, size);
  Reader head(headBytes);
  if (head.u32() != kVersionTrueType) return refuse("the 'head' table has an unknown version");
  head.skip(8);  // fontRevision, checkSumAdjustment
  if (head.u32() != kHeadMagic) return refuse("the 'head' table lacks its magic number");
  return true;
}

void FontFile::loadTable(Table* table) { table->get(nullptr); }

TableBytes FontFile::tableBytes(const Table& table) {
  auto held = heldBytes_.find(table.tag);
  if (held != heldBytes_.end() && held->second.offset == table.offset && held->second.length == table.length)
    return held->second.bytes;
  if (!input) throw Exception(Exception::kReadFailed);
  TableBytes bytes;
  if (const ByteImage* image = inputImage(); image && input->inputUsable()) {
    // A window on the image: nothing read, nothing copied. The window must
    // lie inside it, as a read would have to.
    const std::span<const uint8_t> all = image->bytes();
    if (table.offset > all.size() || table.length > all.size() - table.offset)
      throw Exception(Exception::kReadFailed);
    bytes = TableBytes(dynamic_cast<const ImageInput&>(*input->input).image(), all.subspan(table.offset, table.length));
  } else {
    bytes = TableBytes(readBytes(*input, table.offset, table.length));
  }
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
  if (numTables == 0 || numTables > kMaxTables) {
    logLine("OpenType: the table directory lists " + std::to_string(numTables) + " tables");
    throw Exception(Exception::kBadDirectory);
  }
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
    if (offset > fileSize || length > fileSize - offset) {
      logLine("OpenType: " + outsideTheFile(table->tag, offset, length, fileSize));
      throw Exception(Exception::kBadDirectory);
    }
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

uint32_t FontFile::calcChecksum(const std::vector<uint8_t>& bytes) {
  // Whole words first (a big font's 'glyf' is tens of megabytes), then the
  // last partial word.
  uint32_t sum = 0;
  const uint8_t* p = bytes.data();
  const std::size_t whole = bytes.size() & ~std::size_t(3);
  for (std::size_t i = 0; i < whole; i += 4)
    sum += (uint32_t(p[i]) << 24) | (uint32_t(p[i + 1]) << 16) | (uint32_t(p[i + 2]) << 8) | uint32_t(p[i + 3]);
  for (std::size_t i = whole; i < bytes.size(); ++i) sum += uint32_t(p[i]) << (24 - 8 * (i % 4));
  return sum;
}

uint32_t FontFile::writeTable(Stream& stream, Table& table) {
  stream.requireOutput();
  std::streamoff before = std::max<std::streamoff>(stream.tellp(), 0);
  table.prepare();
  table.put(&stream);
  std::streamoff after = std::max<std::streamoff>(rawTellp(stream), 0);
  return after > before ? static_cast<uint32_t>(after - before) : 0;
}

void FontFile::reportProgress(int stage, std::size_t done, std::size_t total) const {
  if (!progress || total == 0 || done % kProgressEvery != 0) return;
  if (progress(stage, static_cast<int>(100 * std::min(done, total) / total))) throw Exception(Exception::kCancelled);
}

std::vector<uint8_t> FontFile::putTable(Table& table) {
  std::vector<uint8_t> bytes;
  Stream stream(&bytes);
  writeTable(stream, table);
  return bytes;
}

// --- writing ------------------------------------------------------------------

// Values a table takes from what tables compiled before it in this pass
// (`put`) have written. Values a recalculation decides are set by that
// recalculation, which prepare runs in the compiling order.
void FontFile::takeCompiledValues(Table& table, const std::set<Tag>& put) {
  auto wasPut = [&put](const char* tag) { return put.count(Tag(tag)) != 0; };
  if (table.tag == "loca" && wasPut("glyf")) {
    auto* loca = dynamic_cast<tLoca*>(&table);
    auto* glyf = getTableAs<tGlyf>("glyf");
    if (loca && glyf) loca->setLocations(glyf->locations);
  } else if (table.tag == "head" && wasPut("loca")) {
    auto* head = dynamic_cast<tHead*>(&table);
    auto* loca = getTableAs<tLoca>("loca");
    if (head && loca) head->indexToLocFormat = loca->indexToLocFormat();
  }
}

// Compiles one table into `bytes`. False when it failed; the failure is
// logged, except for head, whose failure ends the whole write.
bool FontFile::compileOne(Table& table, std::vector<uint8_t>& bytes) {
  try {
    if (keepsInputBytes(table)) {
      // Through tableBytes, so bytes a container holds unpacked (a WOFF
      // file's) are the ones copied.
      const TableBytes held = tableBytes(table);
      const std::span<const uint8_t> view = held.reader().bytes();
      bytes.assign(view.begin(), view.end());
    } else {
      bytes = putTable(table);
      table.length = static_cast<uint32_t>(bytes.size());
    }
    return true;
  } catch (const Exception& e) {
    if (table.tag == "head") throw;
    e.print("writing the '" + table.tag.str() + "' table");
  } catch (const LayoutAssertException& e) {
    if (table.tag == "head") throw;
    logLine(e.logText("Layout exception: "));
  } catch (...) {
    if (table.tag == "head") throw;
    logLine("OT error: something is wrong.");
  }
  return false;
}

std::vector<CompiledTable> FontFile::compileTables() {
  if (!getTable("head")) throw Exception(Exception::kNoHead);

  // The data order, fixed before anything is compiled; unlisted tags after
  // all listed ones, in list order.
  std::vector<Table*> writing;
  for (auto& t : tables) writing.push_back(t.get());
  std::stable_sort(writing.begin(), writing.end(),
                   [](const Table* a, const Table* b) { return writingRank(a->tag) < writingRank(b->tag); });
  std::vector<std::size_t> compiling(writing.size());
  for (std::size_t i = 0; i < compiling.size(); ++i) compiling[i] = i;
  std::stable_sort(compiling.begin(), compiling.end(), [&writing](std::size_t a, std::size_t b) {
    return compilingRank(writing[a]->tag) < compilingRank(writing[b]->tag);
  });

  std::vector<std::optional<CompiledTable>> results(writing.size());
  std::set<Tag> put;
  for (std::size_t index : compiling) {
    Table& table = *writing[index];
    takeCompiledValues(table, put);
    const bool copied = keepsInputBytes(table);
    std::vector<uint8_t> bytes;
    if (!compileOne(table, bytes)) {
      // A file never holds part of a table: the failed one is left out.
      logLine("Table '" + table.tag.str() + "' could not be written and was left out of the font");
      removeTable(table.tag);
      continue;
    }
    if (!copied) put.insert(table.tag);
    // head's checkSumAdjustment is 0 while checksums are taken; the file
    // writer sets it once every other byte is known.
    if (table.tag == "head" && bytes.size() >= kHeadAdjustmentOffset + 4)
      std::fill_n(bytes.begin() + kHeadAdjustmentOffset, 4, 0);
    table.checksum = calcChecksum(bytes);
    results[index] = CompiledTable{table.tag, std::move(bytes), table.checksum};
  }

  std::vector<CompiledTable> compiled;
  for (auto& result : results)
    if (result) compiled.push_back(std::move(*result));
  return compiled;
}

std::vector<uint8_t> FontFile::layOut(std::vector<CompiledTable>& compiled, std::vector<uint32_t>& offsets) {
  // Where each table goes: data right after the directory, every table
  // starting on a multiple of 4.
  if (compiled.size() > 0xFFFF) throw Exception(Exception::kBadDirectory);
  const auto numTables = static_cast<uint16_t>(compiled.size());
  offsets.assign(compiled.size(), 0);
  uint64_t position = 12 + 16u * numTables;
  bool cff = false;
  for (std::size_t i = 0; i < compiled.size(); ++i) {
    // Directory offsets are 32-bit: a file that outgrows them cannot be written.
    if (position > std::numeric_limits<uint32_t>::max()) throw Exception(Exception::kWriteFailed);
    offsets[i] = static_cast<uint32_t>(position);
    position += (uint64_t(compiled[i].bytes.size()) + 3) & ~uint64_t(3);
    cff = cff || compiled[i].tag == "CFF ";
  }

  // Offset table, then the directory sorted by tag.
  std::vector<std::size_t> byTag(compiled.size());
  for (std::size_t i = 0; i < byTag.size(); ++i) byTag[i] = i;
  std::stable_sort(byTag.begin(), byTag.end(),
                   [&compiled](std::size_t a, std::size_t b) { return compiled[a].tag < compiled[b].tag; });
  std::vector<uint8_t> headerBytes;
  headerBytes.reserve(12 + 16u * numTables);
  Stream header(&headerBytes);
  putOffsetTable(header, numTables, cff);
  uint32_t sum = 0;
  for (std::size_t i : byTag) {
    compiled[i].tag.put(header);
    header.putULong(compiled[i].checksum);
    header.putULong(offsets[i]);
    header.putULong(static_cast<uint32_t>(compiled[i].bytes.size()));
    sum += compiled[i].checksum;
  }
  sum += calcChecksum(headerBytes);

  for (CompiledTable& c : compiled) {
    if (c.tag != "head" || c.bytes.size() < kHeadAdjustmentOffset + 4) continue;
    const uint32_t adjustment = kChecksumTarget - sum;
    for (int i = 0; i < 4; ++i) c.bytes[kHeadAdjustmentOffset + i] = static_cast<uint8_t>(adjustment >> (24 - 8 * i));
  }
  return headerBytes;
}

std::vector<uint8_t> FontFile::compileAndLayOut(std::vector<CompiledTable>& compiled, std::vector<uint32_t>& offsets) {
  // Every sfnt needs head, and its checkSumAdjustment is set by layOut.
  if (!getTable("head")) throw Exception(Exception::kNoHead);
  if (tables.size() > 0xFFFF) throw Exception(Exception::kBadDirectory);

  compiled = compileTables();
  std::vector<uint8_t> header = layOut(compiled, offsets);
  for (std::size_t i = 0; i < compiled.size(); ++i) getTable(compiled[i].tag)->offset = offsets[i];
  tables.sort([](const auto& a, const auto& b) { return a->tag < b->tag; });
  return header;
}

std::vector<uint8_t> FontFile::writeImage() {
  std::vector<CompiledTable> compiled;
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> image = compileAndLayOut(compiled, offsets);

  // The header, then every table at the offset layOut gave it; the gaps
  // are the zero padding.
  const std::size_t total = compiled.empty() ? image.size()
                                             : offsets.back() + ((compiled.back().bytes.size() + 3) & ~std::size_t(3));
  image.resize(total, 0);
  for (std::size_t i = 0; i < compiled.size(); ++i) {
    std::vector<uint8_t>& bytes = compiled[i].bytes;
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), image.begin() + offsets[i]);
    // Each table's own buffer goes as soon as it is in place.
    std::vector<uint8_t>().swap(bytes);
  }
  return image;
}

void FontFile::write() {
  if (!output) throw Exception(Exception::kWriteFailed);
  Stream& out = *output;
  out.requireOutput();
  // The same bytes as writeImage, streamed table by table: a whole-file
  // copy in memory would be one more image of a big font at its peak.
  std::vector<CompiledTable> compiled;
  std::vector<uint32_t> offsets;
  const std::vector<uint8_t> header = compileAndLayOut(compiled, offsets);
  std::streamoff here = out.tellp();
  if (here != 0 && here != -1) out.seekp(0);
  // A stream that fails part-way stays failed, for the caller to see, as
  // one write of the whole file would leave it.
  auto put = [&out](const void* bytes, std::size_t count) {
    if (out.outputUsable()) out.write(bytes, count);
  };
  put(header.data(), header.size());
  static constexpr uint8_t kZeros[3] = {0, 0, 0};
  for (CompiledTable& table : compiled) {
    put(table.bytes.data(), table.bytes.size());
    put(kZeros, (4 - table.bytes.size() % 4) % 4);
    std::vector<uint8_t>().swap(table.bytes);
  }
  if (out.output) out.output->flush();
}

}  // namespace ot
