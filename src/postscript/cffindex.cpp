#include "postscript/cffindex.h"

#include <utility>

#include "otcore/exception.h"
#include "otcore/reader.h"
#include "otcore/stream.h"

namespace ot {

CffIndex::CffIndex(unsigned reserve) { clear(reserve); }

void CffIndex::get(Reader& in, bool load) {
  clear();
  const uint32_t count = in.u16();
  if (count == 0) {
    dataPosition = static_cast<uint32_t>(in.pos());
    return;
  }
  const unsigned size = in.u8();
  if (size < 1 || size > 4) throw Exception(Exception::kBadOffSize);
  // The offset array must fit in the window before anything is reserved.
  in.need(std::size_t(count + 1) * size);
  offsets.resize(count + 1);
  uint32_t previous = 1;
  for (uint32_t k = 0; k <= count; ++k) {
    const uint32_t value = size == 1 ? in.u8() : size == 2 ? in.u16() : size == 3 ? in.u24() : in.u32();
    // Offsets start at 1 and never decrease; anything else would make
    // elements overlap or run backwards.
    if ((k == 0 && value != 1) || value < previous) throw Exception(Exception::kBadOffSize);
    previous = value;
    offsets[k] = value - 1;
  }
  dataPosition = static_cast<uint32_t>(in.pos());
  // The data must end inside the window too.
  std::span<const uint8_t> bytes = in.take(offsets.back());
  if (load) data.assign(bytes.begin(), bytes.end());
}

uint32_t CffIndex::elementLength(unsigned i) const {
  if (i >= count() || offsets[i] > offsets[i + 1]) return 0;
  return offsets[i + 1] - offsets[i];
}

std::span<const uint8_t> CffIndex::elementBytes(unsigned i) const {
  if (i >= count()) return {};
  const uint32_t from = offsets[i], to = offsets[i + 1];
  if (from > to || to > data.size()) return {};
  return std::span<const uint8_t>(data.data() + from, to - from);
}

std::string CffIndex::element(unsigned i) const {
  std::span<const uint8_t> bytes = elementBytes(i);
  return std::string(bytes.begin(), bytes.end());
}

std::span<const uint8_t> CffIndex::elementIn(const Reader& window, unsigned i) const {
  if (i >= count()) return {};
  return window.sub(std::size_t(dataPosition) + offsets[i], elementLength(i)).bytes();
}

void CffIndex::clear(unsigned reserve) {
  offsets.assign(1, 0);
  data.clear();
  dataPosition = 0;
  if (data.capacity() < reserve) data.reserve(reserve);
}

int CffIndex::endElement() {
  const int next = static_cast<int>(data.size());
  offsets.push_back(static_cast<uint32_t>(data.size()));
  return next;
}

void CffIndex::addString(std::string_view text) {
  data.insert(data.end(), text.begin(), text.end());
  endElement();
}

void CffIndex::addBytes(std::span<const uint8_t> bytes) {
  data.insert(data.end(), bytes.begin(), bytes.end());
  endElement();
}

unsigned CffIndex::offSize(uint32_t value) {
  if (value < 0x100) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFF) return 3;
  return 4;
}

void CffIndex::put(std::vector<uint8_t>& out) const {
  const unsigned n = count();
  // The count is 16 bits in the file: more elements would wrap it.
  if (n > 0xFFFF) throw Exception(Exception::kCountMismatch);
  out.push_back(static_cast<uint8_t>(n >> 8));
  out.push_back(static_cast<uint8_t>(n));
  if (n == 0) return;
  const unsigned size = offSize(offsets.back() + 1);
  out.reserve(out.size() + 1 + std::size_t(size) * offsets.size() + data.size());
  out.push_back(static_cast<uint8_t>(size));
  for (uint32_t offset : offsets)
    for (int shift = static_cast<int>(size - 1) * 8; shift >= 0; shift -= 8)
      out.push_back(static_cast<uint8_t>((offset + 1) >> shift));
  out.insert(out.end(), data.begin(), data.end());
}

namespace {

// The offset size of an INDEX of these elements and the size of their data.
std::pair<unsigned, std::size_t> cffIndexShape(const std::vector<std::vector<uint8_t>>& elements) {
  if (elements.size() > 0xFFFF) throw Exception(Exception::kCountMismatch);
  std::size_t dataSize = 0;
  for (const auto& element : elements) dataSize += element.size();
  // Offsets past 32 bits cannot be written; put would have wrapped them.
  if (dataSize + 1 > 0xFFFFFFFFu) throw Exception(Exception::kCountMismatch);
  return {CffIndex::offSize(static_cast<uint32_t>(dataSize + 1)), dataSize};
}

}  // namespace

std::size_t cffIndexSize(const std::vector<std::vector<uint8_t>>& elements) {
  if (elements.empty()) return 2;
  const auto [size, dataSize] = cffIndexShape(elements);
  return 3 + std::size_t(size) * (elements.size() + 1) + dataSize;
}

void appendCffIndex(std::vector<uint8_t>& out, const std::vector<std::vector<uint8_t>>& elements) {
  const std::size_t n = elements.size();
  if (n == 0) {
    out.insert(out.end(), 2, 0);
    return;
  }
  const auto [size, dataSize] = cffIndexShape(elements);
  out.reserve(out.size() + 3 + std::size_t(size) * (n + 1) + dataSize);
  out.push_back(static_cast<uint8_t>(n >> 8));
  out.push_back(static_cast<uint8_t>(n));
  out.push_back(static_cast<uint8_t>(size));
  auto putOffset = [&, size = size](std::size_t offset) {
    for (int shift = static_cast<int>(size - 1) * 8; shift >= 0; shift -= 8)
      out.push_back(static_cast<uint8_t>((offset + 1) >> shift));
  };
  std::size_t offset = 0;
  putOffset(offset);
  for (const auto& element : elements) putOffset(offset += element.size());
  for (const auto& element : elements) out.insert(out.end(), element.begin(), element.end());
}

std::vector<uint8_t> cffIndexBytes(const std::vector<std::vector<uint8_t>>& elements) {
  std::vector<uint8_t> out;
  appendCffIndex(out, elements);
  return out;
}

std::vector<uint8_t> CffIndex::bytes() const {
  std::vector<uint8_t> out;
  put(out);
  return out;
}

void CffIndex::put(Stream* stream) const {
  if (!stream) throw Exception(Exception::kWriteFailed);
  const std::vector<uint8_t> out = bytes();
  stream->requireOutput();
  stream->write(out.data(), out.size());
}

unsigned CffIndex::size() const {
  if (count() == 0) return 2;
  return 3 + offSize(offsets.back() + 1) * static_cast<unsigned>(offsets.size()) + static_cast<unsigned>(data.size());
}

}  // namespace ot
