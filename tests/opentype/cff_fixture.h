#pragma once

// The CFF byte builders of cff_bytes.h, and reading their tables into a
// tCff.

#include <sstream>
#include <string>

#include "cff_bytes.h"
#include "opentype/cff/tcff.h"
#include "otcore/stream.h"

namespace cff_fixture {

// Reads table bytes into a fresh tCff through a stream of their own.
inline void read(ot::tCff& table, const std::string& bytes) {
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  ot::Stream stream(&in, nullptr);
  table.offset = 0;
  table.length = static_cast<uint32_t>(bytes.size());
  table.get(&stream);
}

}  // namespace cff_fixture
