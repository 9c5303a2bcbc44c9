#pragma once

#include <cstdint>
#include <istream>
#include <memory>

#include "model/package.h"
#include "opentype/import/parser.h"

// What the loader does with an sfnt font (the face at `start` of `in`) or a
// WOFF file: the import into `package`. The parser that did it, for its
// findings (isCff, design space); null when the import failed, after a
// line on the program log (and, for an sfnt, the code of the error that
// ended it in `errorCode` when given).
std::unique_ptr<ot::Parser> importSource(std::istream& in, uint32_t start, const ku::Package& package,
                                         int* errorCode = nullptr);
