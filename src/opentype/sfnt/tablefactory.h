#pragma once

#include <memory>

#include "opentype/sfnt/table.h"

namespace ot {

// The table factory behind FontFile::createTable: one list, in
// tablefactory.cpp, of every tag that has a table class of its own and the
// function that makes it. A tag not in the list gets a plain Table, which is
// written back by raw copy.
using TableCreator = std::unique_ptr<Table> (*)(const Tag& tag, FontFile* fontFile);

// The creator listed for `tag`, or null.
TableCreator findTableClass(const Tag& tag);

}  // namespace ot
