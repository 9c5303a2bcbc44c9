#include "web/woffreader.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "model/programlog.h"
#include "otcore/exception.h"
#include "otcore/limits.h"
#include "otcore/reader.h"
#include "opentype/sfnt/table.h"
#include "web/woffcompress.h"
#include "web/woffexception.h"
#include "web/woffformat.h"
#include "web/wofflimits.h"

namespace woff {

namespace {

constexpr uint32_t kVersionOtto = 0x4F54544F;  // 'OTTO'
// Shorter files cannot hold a header and one directory entry's worth of data.
constexpr uint64_t kMinimumFileSize = 45;

[[noreturn]] void refuse(const std::string& why) {
  logLine("Error while opening WOFF font: " + why);
  throw Exception(Exception::kBadFile);
}

std::string tableName(const ot::Tag& tag) { return "table '" + tag.str() + "'"; }

// The input's length in bytes; 0 when it cannot be told.
uint64_t inputLength(ot::Stream& stream) {
  stream.requireInput();
  std::istream& in = *stream.input;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.fail() ? -1 : static_cast<std::streamoff>(in.tellg());
  in.clear();
  in.seekg(0);
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// A span of the file some part of it claims.
struct Extent {
  uint64_t start;
  uint64_t end;
  std::string what;
};

}  // namespace

FontFile::FontFile(std::istream* input) : ot::FontFile(input) {}

bool FontFile::probe() {
  if (!input) throw Exception(Exception::kNoStream);
  if (!input->input) throw ot::Exception(ot::Exception::kReadFailed);
  input->input->clear();
  input->input->seekg(0);
  if (input->input->fail()) return false;
  const uint64_t size = inputLength(*input);
  if (size < kMinimumFileSize) return false;
  const std::vector<uint8_t> bytes = ot::readBytes(*input, 0, WoffHeader::kSize);
  ot::Reader reader(bytes);
  WoffHeader header;
  header.get(reader);
  input->input->seekg(0);
  return header.signature == kSignature && header.reserved == 0;
}

int FontFile::read() {
  if (!input) throw Exception(Exception::kNoStream);
  const uint64_t size = inputLength(*input);
  fileSize = static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
  compLengths_.clear();
  tables.clear();

  if (size < WoffHeader::kSize) refuse("the file is shorter than a WOFF header");
  const std::vector<uint8_t> headerBytes = ot::readBytes(*input, 0, WoffHeader::kSize);
  ot::Reader headerReader(headerBytes);
  WoffHeader header;
  header.get(headerReader);
  if (header.signature != kSignature) refuse("no WOFF signature");
  outlineKind = header.flavor == kVersionOtto ? kCff : kTrueType;
  if (header.numTables == 0 || header.numTables > ot::kMaxTables)
    refuse("a WOFF file holds 1 to " + std::to_string(ot::kMaxTables) + " tables, this one says " +
           std::to_string(header.numTables));
  if (header.length > size)
    refuse("the file is cut short: its header says " + std::to_string(header.length) + " bytes, it has " +
           std::to_string(size));

  const uint64_t directoryEnd = WoffHeader::kSize + uint64_t(WoffTableRecord::kSize) * header.numTables;
  if (directoryEnd > size) refuse("the table directory runs past the end of the file");
  const std::vector<uint8_t> directoryBytes =
      ot::readBytes(*input, WoffHeader::kSize, static_cast<uint32_t>(directoryEnd - WoffHeader::kSize));
  ot::Reader directory(directoryBytes);
  std::vector<WoffTableRecord> records(header.numTables);
  for (WoffTableRecord& record : records) record.get(directory);

  // The structure as a whole, before anything is allocated for a table.
  std::vector<Extent> extents;
  uint64_t sfntLength = 0;
  for (const WoffTableRecord& record : records) {
    const std::string name = tableName(record.tag);
    if (compLengths_.count(record.tag)) refuse(name + " is listed twice");
    compLengths_[record.tag] = record.compLength;
    const uint64_t end = uint64_t(record.offset) + record.compLength;
    if (record.offset < directoryEnd && record.compLength > 0) refuse(name + " overlaps the header or directory");
    if (end > size)
      refuse(name + " lies outside the file (bytes " + std::to_string(record.offset) + " to " + std::to_string(end) +
             " of " + std::to_string(size) + ")");
    if (record.compLength > record.origLength)
      refuse(name + " stores " + std::to_string(record.compLength) + " bytes for " +
             std::to_string(record.origLength));
    if (record.origLength > kMaxTableLength)
      refuse(name + " is too large (" + std::to_string(record.origLength) + " bytes, at most " +
             std::to_string(kMaxTableLength) + ")");
    if (record.compLength < record.origLength &&
        record.origLength > record.compLength * kMaxInflateRatio + kInflateAllowance)
      refuse(name + " cannot inflate from " + std::to_string(record.compLength) + " to " +
             std::to_string(record.origLength) + " bytes");
    sfntLength += (uint64_t(record.origLength) + 3) & ~uint64_t(3);
    if (sfntLength > kMaxSfntLength)
      refuse("the tables are too large together (more than " + std::to_string(kMaxSfntLength) + " bytes)");
    if (record.compLength > 0) extents.push_back(Extent{record.offset, end, name});
  }
  auto block = [&](uint32_t offset, uint32_t length, const char* what) {
    if (offset == 0 && length == 0) return;
    const uint64_t end = uint64_t(offset) + length;
    if (offset < directoryEnd || end > size)
      refuse(std::string("the ") + what + " block lies outside the file's data (bytes " + std::to_string(offset) +
             " to " + std::to_string(end) + " of " + std::to_string(size) + ")");
    if (length > 0) extents.push_back(Extent{offset, end, std::string("the ") + what + " block"});
  };
  block(header.metaOffset, header.metaLength, "metadata");
  block(header.privOffset, header.privLength, "private data");
  std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < extents.size(); ++i)
    if (extents[i].start < extents[i - 1].end) refuse(extents[i - 1].what + " and " + extents[i].what + " overlap");

  // Every table inflated once, in directory order; its bytes are what the
  // table readers get.
  for (const WoffTableRecord& record : records) {
    std::vector<uint8_t> stored = ot::readBytes(*input, record.offset, record.compLength);
    std::vector<uint8_t> bytes;
    if (record.compLength == record.origLength) {
      bytes = std::move(stored);
    } else {
      std::string why;
      auto inflated = inflateExactly(stored.data(), stored.size(), record.origLength, why);
      if (!inflated) refuse(tableName(record.tag) + " cannot be read: " + why);
      bytes = std::move(*inflated);
    }
    std::unique_ptr<ot::Table> table = createTable(record.tag);
    if (!table) refuse(tableName(record.tag) + " cannot be made");
    table->offset = record.offset;
    table->length = record.origLength;
    table->checksum = record.origChecksum;
    table->state = ot::Table::kPending;
    holdTableBytes(*table, std::move(bytes));
    insertTable(std::move(table));
  }
  input->input->clear();

  if (!getTable("head", true)) throw Exception(Exception::kNoHead);
  return static_cast<int>(tables.size());
}

uint32_t FontFile::compressedLength(const ot::Table& table) const {
  auto found = compLengths_.find(table.tag);
  return found == compLengths_.end() ? 0 : found->second;
}

// --- parser ------------------------------------------------------------------------

Parser::Parser(const ku::Package& package, std::istream* input)
    : ot::Parser(package, input, 0, 0), package_(package), input_(input) {}

bool Parser::isValidWoff() {
  if (!package_.font || !package_.style) return false;
  if (!input_ || !input_->good()) return false;
  FontFile file(input_);
  return file.probe();
}

bool Parser::parse(const ku::Options::OTImport& options) {
  try {
    if (!isValidWoff()) return false;
    FontFile file(input_);
    return parseFontFile(options, file);
  } catch (const ot::Exception& e) {
    e.print();
    return false;
  }
}

}  // namespace woff
