#pragma once

#include <cstdint>

#include "otcore/tag.h"

namespace ot {

// A source of raw sfnt tables by tag, for fonts that are not files (fonts
// installed in the system, whose tables the platform hands out one by one).
// Never deleted through this interface, hence the protected destructor.
class TableServer {
public:
  // The raw bytes of the table with `tag` and their count in `length`; null
  // when the table is absent or empty. The bytes stay valid at least until
  // the next call.
  virtual const uint8_t* getTable(const Tag& tag, uint32_t& length) = 0;
  // True when the table exists and is not empty.
  virtual bool hasTable(const Tag& tag) = 0;

protected:
  ~TableServer() = default;
};

}  // namespace ot
