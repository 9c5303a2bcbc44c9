#include "web/woffwriter.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "model/programlog.h"
#include "model/workers.h"
#include "otcore/exception.h"
#include "otcore/limits.h"
#include "opentype/sfnt/fontfile.h"
#include "opentype/sfnt/table.h"
#include "web/woffcompress.h"
#include "web/woffexception.h"
#include "web/woffformat.h"
#include "web/woffmetadata.h"

namespace woff {

namespace {

constexpr uint32_t kVersionTrueType = 0x00010000;
constexpr uint32_t kFlavorOtto = 0x4F54544F;  // 'OTTO'

// Threads that compress tables at once, the calling one included.
constexpr std::size_t kMaxCompressionThreads = 4;

uint64_t padded(uint64_t size) { return (size + 3) & ~uint64_t(3); }

uint32_t fieldValue(uint64_t value) {
  if (value > std::numeric_limits<uint32_t>::max()) throw ot::Exception(ot::Exception::kWriteFailed);
  return static_cast<uint32_t>(value);
}

// Each table compressed when that saves space. The tables are independent
// zlib streams, so a few threads share them, largest first; the result is
// the same bytes as one after the other.
std::vector<std::optional<std::vector<uint8_t>>> compressTables(const std::vector<TableInput>& tables) {
  std::vector<std::optional<std::vector<uint8_t>>> packed(tables.size());
  std::vector<std::size_t> order(tables.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&tables](std::size_t a, std::size_t b) { return tables[a].bytes.size() > tables[b].bytes.size(); });
  std::atomic<std::size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (std::size_t k = next++; k < order.size(); k = next++) {
        const TableInput& table = tables[order[k]];
        packed[order[k]] = deflateIfSmaller(table.bytes.data(), table.bytes.size());
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
      next = order.size();
    }
  };
  const std::size_t helpers = std::min<std::size_t>({kMaxCompressionThreads, ku::workerCount(), order.size()}) - 1;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
  return packed;
}

}  // namespace

void putWoff(std::ostream& output, uint32_t flavor, const std::vector<TableInput>& tables, const MetaData* metadata,
             const uint8_t* privateData, std::size_t privateLength) {
  if (tables.empty() || tables.size() > std::size_t(ot::kMaxTables)) {
    logLine("Error: a WOFF file holds 1 to " + std::to_string(ot::kMaxTables) + " tables, not " +
            std::to_string(tables.size()));
    throw Exception(Exception::kBadFile);
  }
  const auto numTables = static_cast<uint16_t>(tables.size());

  // Every table compressed first, so that the header and directory can be
  // written in one pass with their final values.
  const std::vector<std::optional<std::vector<uint8_t>>> packed = compressTables(tables);

  WoffHeader header;
  header.flavor = flavor;
  header.numTables = numTables;
  std::vector<WoffTableRecord> records(tables.size());
  uint64_t position = WoffHeader::kSize + uint64_t(WoffTableRecord::kSize) * numTables;
  uint64_t sfntSize = 12 + 16u * uint64_t(numTables);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    WoffTableRecord& record = records[i];
    record.tag = tables[i].tag;
    record.offset = fieldValue(position);
    record.origLength = fieldValue(tables[i].bytes.size());
    record.compLength = packed[i] ? static_cast<uint32_t>(packed[i]->size()) : record.origLength;
    record.origChecksum = tables[i].checksum;
    position = padded(position + record.compLength);
    sfntSize += padded(record.origLength);
  }
  // The size of the sfnt a reader rebuilds from the tables, which is what
  // readers check the field against; not the size of some input file.
  header.totalSfntSize = fieldValue(sfntSize);

  uint32_t metaOrigLength = 0;
  const std::vector<uint8_t> metaBlock = MetaDataWriter::block(metadata, metaOrigLength);
  if (!metaBlock.empty()) {
    header.metaOffset = fieldValue(position);
    header.metaLength = fieldValue(metaBlock.size());
    header.metaOrigLength = metaOrigLength;
    position += metaBlock.size();
  }
  const bool withPrivate = privateData && privateLength > 0;
  if (withPrivate) {
    position = padded(position);
    header.privOffset = fieldValue(position);
    header.privLength = fieldValue(privateLength);
    position += privateLength;
  }
  header.length = fieldValue(position);

  ot::Stream out(nullptr, &output);
  header.put(out);
  std::vector<const WoffTableRecord*> byTag;
  for (const WoffTableRecord& record : records) byTag.push_back(&record);
  std::stable_sort(byTag.begin(), byTag.end(),
                   [](const WoffTableRecord* a, const WoffTableRecord* b) { return a->tag < b->tag; });
  for (const WoffTableRecord* record : byTag) record->put(out);

  static const uint8_t zeros[3] = {0, 0, 0};
  uint64_t written = WoffHeader::kSize + uint64_t(WoffTableRecord::kSize) * numTables;
  auto put = [&](const uint8_t* bytes, std::size_t size) {
    out.write(bytes, size);
    written += size;
  };
  auto pad = [&] {
    if (written % 4) put(zeros, 4 - written % 4);
  };
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (packed[i])
      put(packed[i]->data(), packed[i]->size());
    else
      put(tables[i].bytes.data(), tables[i].bytes.size());
    pad();
  }
  if (!metaBlock.empty()) put(metaBlock.data(), metaBlock.size());
  if (withPrivate) {
    pad();
    put(privateData, privateLength);
  }
  output.flush();
  if (!output.good()) throw ot::Exception(ot::Exception::kWriteFailed);
}

// --- from an sfnt file ---------------------------------------------------------

Opentype2Woff::Opentype2Woff(std::istream* input)
    : input_(input), stream_(std::make_unique<ot::Stream>(input, nullptr)) {}

Opentype2Woff::~Opentype2Woff() = default;

bool Opentype2Woff::isValidSfnt() {
  if (!input_ || !input_->good()) return false;
  ot::FontFile probe(input_);
  const bool valid = probe.check();
  input_->clear();
  input_->seekg(0);
  return valid;
}

bool Opentype2Woff::write(std::ostream* output, const MetaData* metadata, const uint8_t* privateData,
                          int privateLength) {
  if (!output || !output->good()) return false;
  if (!isValidSfnt()) return false;

  ot::FontFile file(input_);
  file.read();
  const std::vector<uint8_t> version = ot::readBytes(*stream_, 0, 4);
  const uint32_t flavor = (uint32_t(version[0]) << 24) | (uint32_t(version[1]) << 16) |
                          (uint32_t(version[2]) << 8) | uint32_t(version[3]);

  // The data in the input's physical order, so that the sfnt a reader
  // rebuilds is the input again.
  std::vector<const ot::Table*> order;
  for (const auto& table : file.tables) order.push_back(table.get());
  std::stable_sort(order.begin(), order.end(),
                   [](const ot::Table* a, const ot::Table* b) { return a->offset < b->offset; });
  std::vector<ot::TableBytes> held;
  held.reserve(order.size());
  std::vector<TableInput> inputs;
  for (const ot::Table* table : order) {
    held.push_back(file.tableBytes(*table));
    inputs.push_back(TableInput{table->tag, table->checksum, held.back().reader().bytes()});
  }
  putWoff(*output, flavor, inputs, metadata, privateData,
          privateLength > 0 ? static_cast<std::size_t>(privateLength) : 0);

  input_->clear();
  input_->seekg(0);
  return true;
}

// --- from the OpenType export ----------------------------------------------------

ot::Emitter woffEmitter() {
  return [](ot::FontFile& file, std::iostream& output) {
    std::vector<ot::CompiledTable> compiled = file.compileTables();
    // Laying the tables out as an sfnt settles head's checkSumAdjustment,
    // which the WOFF keeps so that it unpacks to that very sfnt.
    std::vector<uint32_t> offsets;
    ot::FontFile::layOut(compiled, offsets);
    bool cff = false;
    std::vector<TableInput> inputs;
    for (const ot::CompiledTable& table : compiled) {
      inputs.push_back(TableInput{table.tag, table.checksum, table.bytes});
      cff = cff || table.tag == "CFF ";
    }
    try {
      putWoff(output, cff ? kFlavorOtto : kVersionTrueType, inputs, nullptr, nullptr, 0);
    } catch (const Exception& e) {
      e.print();
      throw ot::Exception(ot::Exception::kWriteFailed);
    }
  };
}

bool writeWoffFile(ku::Font& font, ku::Style& style, const std::string& path, const ku::Options::OpenType& options,
                   ot::ProgressCallback progress) {
  return ot::writeFontFile(font, style, path, options, std::move(progress), woffEmitter());
}

}  // namespace woff
