/*
 * Carries a table's bytes between streams, the owning font file and the table's own reader, and
 * supplies the defaults that subclasses override. Reading goes through fetch, which picks the
 * stream passed in or the font file's held bytes. Before use, prepare moves a table to a usable
 * state, judging each step by the state it leaves behind. A table still pending at writing time is
 * copied raw in chunks.
 */
#include "opentype/sfnt/table.h"

#include <algorithm>

#include "otcore/exception.h"
#include "opentype/sfnt/fontfile.h"

namespace ot {

Stream& Table::outputStream(Stream* stream) const {
  if (stream) return *stream;
  if (fontFile && fontFile->output) return *fontFile->output;
  throw Exception(Exception::kWriteFailed);
}

TableBytes Table::fetch(Stream* stream) const {
  if (stream) return TableBytes(readBytes(*stream, offset, length));
  if (!fontFile) throw Exception(Exception::kReadFailed);
  return fontFile->tableBytes(*this);
}

TableBytes Table::fetchUpTo(Stream* stream) const {
  if (stream) return TableBytes(readBytesUpTo(*stream, offset, length));
  // Leniency ends here: without a stream the font file must supply every byte or throw.
  return fetch(stream);
}

void Table::get(Stream*) {}

void Table::recalc() {}

void Table::put(Stream* stream) {
  if (!fontFile) throw Exception(Exception::kNoFontFile);
  // Only in this state do offset and length surely still describe the input.
  if (state != kPending) throw Exception(Exception::kNotPending);
  if (!fontFile->input) throw Exception(Exception::kReadFailed);
  Stream& out = outputStream(stream);
  copyBytes(*fontFile->input, offset, length, out);
}

bool Table::prepare() {
  if (state == kRecalculated || state == kWritten) return true;
  if (state == kPending) {
    if (fontFile)
      fontFile->loadTable(this);
    else
      get(nullptr);
  }
  if (state == kRead) return true;
  // Also reached when a load did not end in kRead. An override must set kRecalculated itself; the
  // base recalc does nothing, so a plain table gives false.
  recalc();
  return state == kRecalculated;
}

void Table::pad(Stream* stream) { outputStream(stream).putPadding(); }

void copyBytes(Stream& from, uint32_t offset, uint32_t length, Stream& to) {
  if (length == 0) return;
  const uint32_t bufferSize = std::min<uint32_t>(length, 4096);
  std::vector<char> buffer(bufferSize);
  to.requireOutput();
  // Both ends are positioned for every chunk: a file stream shares one
  // position between reading and writing.
  const std::streamoff target = to.tellp();
  for (uint32_t done = 0; done < length;) {
    uint32_t n = std::min(bufferSize, length - done);
    // Widened before adding, so a large offset plus done cannot wrap at 32 bits.
    from.seekg(std::streamoff(offset) + done);
    from.read(buffer.data(), n);
    // A negative target means the position is unknown; chunks then simply follow one another.
    if (target >= 0) to.seekp(target + done);
    to.write(buffer.data(), n);
    done += n;
  }
}

namespace {

// Up to `length` bytes at `offset`, in chunks: the buffer grows only as far
// as the bytes are really there, whatever length a directory claims.
std::vector<uint8_t> readChunks(Stream& from, uint64_t offset, uint32_t length, bool upToEnd) {
  from.seekg(static_cast<std::streamoff>(offset));
  constexpr uint32_t kChunk = 1u << 16;
  std::vector<uint8_t> bytes;
  bytes.reserve(std::min(length, kChunk));
  while (bytes.size() < length) {
    const std::size_t done = bytes.size();
    const std::size_t n = std::min<std::size_t>(length - done, kChunk);
    bytes.resize(done + n);
    if (!upToEnd) {
      from.read(bytes.data() + done, n);
      continue;
    }
    from.input->read(reinterpret_cast<char*>(bytes.data() + done), static_cast<std::streamsize>(n));
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(from.input->gcount(), 0));
    // With 70000 of 100000 bytes present, the second chunk gets 4464 and the buffer shrinks to
    // 70000. The short read set eofbit and failbit, which would block later reads unless cleared.
    if (got < n) {
      bytes.resize(done + got);
      from.input->clear();
      break;
    }
  }
  return bytes;
}

}  // namespace

std::vector<uint8_t> readBytes(Stream& from, uint64_t offset, uint32_t length) {
  return readChunks(from, offset, length, false);
}

std::vector<uint8_t> readBytesUpTo(Stream& from, uint64_t offset, uint32_t length) {
  return readChunks(from, offset, length, true);
}

}  // namespace ot
