#pragma once

#include <string>

#include "model/package.h"
#include "postscript/type1/t1writer.h"

namespace t1 {

// Writes the Type 1 output profile of the package: for a path ending in
// ".pfa" the program in ASCII with the encrypted part as hex lines and the
// .afm beside it; otherwise a .pfb with the .afm, .pfm and .inf beside it.
// Every file is written under "<name>.tmp" and renamed only when all of them
// were written, so a failure leaves no file that looks complete.
bool writeType1Files(const ku::Package& package, const std::string& path, ProgressCallback progress = {},
                     std::time_t creationTime = -1);

}  // namespace t1
