#include "opentype/cff/cffindex.h"

#include "opentype/core/exception.h"
#include "opentype/core/stream.h"

namespace ot {

CffIndex::CffIndex(unsigned reserve) { clear(reserve); }

CffIndex::CffIndex(Stream* stream, uint32_t offset, bool load, uint32_t end) {
  if (!stream || !stream->inputUsable()) throw Exception(Exception::kReadFailed);
  stream->seekg(offset);
  get(stream, load, end);
}

void CffIndex::get(Stream* stream, bool load, uint32_t end) {
  offsets.clear();
  data.clear();
  if (!stream) throw Exception(Exception::kReadFailed);
  Stream& in = *stream;
  std::streamoff start = in.tellg();
  if (start < 0 || start > static_cast<std::streamoff>(end)) throw Exception(Exception::kReadFailed);
  uint64_t left = end - static_cast<uint64_t>(start);

  if (left < 2) throw Exception(Exception::kReadFailed);
  uint32_t count = in.getUShort();
  if (count == 0) {
    in.requireInput();
    return;
  }
  left -= 2;
  if (left < 1) throw Exception(Exception::kReadFailed);
  unsigned size = in.getByte();
  left -= 1;
  if (size < 1 || size > 4) throw Exception(Exception::kBadOffSize);
  // The offset array must fit in the table before anything is reserved.
  if (uint64_t(count + 1) * size > left) throw Exception(Exception::kReadFailed);
  left -= uint64_t(count + 1) * size;

  offsets.resize(count + 1);
  uint32_t previous = 1;
  for (uint32_t k = 0; k <= count; ++k) {
    uint32_t value = 0;
    for (unsigned b = 0; b < size; ++b) value = (value << 8) | in.getByte();
    // Offsets start at 1 and never decrease; anything else would make
    // elements overlap or run backwards.
    if ((k == 0 && value != 1) || value < previous) {
      in.requireInput();  // a short stream is a read failure, not bad offsets
      throw Exception(Exception::kBadOffSize);
    }
    previous = value;
    offsets[k] = value - 1;
  }
  in.requireInput();
  std::streamoff position = in.tellg();
  dataPosition = position < 0 ? 0 : static_cast<uint32_t>(position);
  // The data must end inside the table too.
  if (offsets.back() > left) throw Exception(Exception::kReadFailed);
  if (load && offsets.back() > 0) {
    data.resize(offsets.back());
    in.read(data.data(), data.size());
  }
}

std::string CffIndex::element(unsigned i) const {
  if (i >= count()) return std::string();
  uint32_t from = offsets[i], to = offsets[i + 1];
  if (from > to || to > data.size()) return std::string();
  return std::string(reinterpret_cast<const char*>(data.data()) + from, to - from);
}

uint32_t CffIndex::elementLength(unsigned i) const {
  if (i >= count() || offsets[i] > offsets[i + 1]) return 0;
  return offsets[i + 1] - offsets[i];
}

void CffIndex::clear(unsigned reserve) {
  offsets.clear();
  data.clear();
  dataPosition = 0;
  if (data.capacity() < reserve) data.reserve(reserve);
  offsets.push_back(1);
}

int CffIndex::endElement() {
  int start = static_cast<int>(data.size());
  offsets.push_back(static_cast<uint32_t>(data.size() + 1));
  return start;
}

void CffIndex::addString(std::string_view text) {
  data.insert(data.end(), text.begin(), text.end());
  endElement();
}

void CffIndex::addBytes(const uint8_t* bytes, std::size_t size) {
  if (bytes && size) data.insert(data.end(), bytes, bytes + size);
  endElement();
}

unsigned CffIndex::offSize(uint32_t value) {
  if (value < 0x100) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFF) return 3;
  return 4;
}

void CffIndex::put(Stream* stream) const {
  if (!stream) throw Exception(Exception::kWriteFailed);
  Stream& out = *stream;
  if (offsets.size() < 2) {
    out.putUShort(0);
    return;
  }
  out.putUShort(static_cast<uint16_t>(offsets.size() - 1));
  unsigned size = offSize(offsets.back());
  out.putByte(static_cast<uint8_t>(size));
  for (uint32_t value : offsets)
    for (int shift = static_cast<int>(size - 1) * 8; shift >= 0; shift -= 8)
      out.putByte(static_cast<uint8_t>(value >> shift));
  out.requireOutput();
  if (!data.empty()) out.write(data.data(), data.size());
}

unsigned CffIndex::size() const {
  if (offsets.size() < 2) return 2;
  return 3 + offSize(offsets.back()) * static_cast<unsigned>(offsets.size()) + static_cast<unsigned>(data.size());
}

}  // namespace ot
