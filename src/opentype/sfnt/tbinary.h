#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "opentype/sfnt/table.h"

namespace ot {

// A table kept as opaque bytes: cvt, fpgm, prep, the layout tables kept as
// bytes, BASE, JSTF, mort, morx.
class tBinary : public Table {
public:
  // As the font file's factory makes it: no data, state 0.
  tBinary() = default;
  tBinary(const Tag& tag, FontFile* fontFile) : Table(tag, fontFile) {}
  // A table made from bytes: state 3 (read), no font file.
  tBinary(const Tag& tag, std::string_view bytes);
  tBinary(const Tag& tag, std::vector<uint8_t> bytes);

  // Replaces the bytes with a copy; the state is not changed.
  void setData(const std::vector<uint8_t>& bytes);
  // The bytes in use; null until data is given.
  const std::vector<uint8_t>* data() const { return hasData_ ? &bytes_ : nullptr; }

  // Reads exactly `length` bytes at `offset`; state 3.
  void get(Stream* stream) override;
  // Writes all bytes in one write; state 6.
  void put(Stream* stream) override;

private:
  std::vector<uint8_t> bytes_;
  bool hasData_ = false;
};

}  // namespace ot
