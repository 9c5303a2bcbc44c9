#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "model/package.h"

// A font read as the window reads it: through the loader, then prepared
// (io::prepareFont) with the three preparation switches on. The face-th
// face of the file; nothing, with a line on standard error naming the
// file, when the file gives no such face.
std::optional<ku::Package> readFontAsTheWindowDoes(const std::string& path, std::size_t face = 0);
