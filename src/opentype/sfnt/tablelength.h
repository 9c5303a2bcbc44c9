#pragma once

#include <cstdint>

#include "opentype/core/exception.h"
#include "opentype/sfnt/table.h"

namespace ot {

// A table reader checks that the directory length covers the bytes it is
// about to read: a shorter table would otherwise be read on into whatever
// follows it in the file. Exception 2 (a read that cannot be satisfied).
inline void requireTableLength(const Table& table, uint64_t needed) {
  if (needed > table.length) throw Exception(Exception::kReadFailed);
}

}  // namespace ot
