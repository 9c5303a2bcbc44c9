#pragma once

#include <cstdint>
#include <string>

#include "otcore/reader.h"
#include "otcore/tag.h"

namespace ot {

// Checks the structure of a layout table (GSUB, GPOS, GDEF, BASE, JSTF)
// that is to be copied into an output unchanged: the header, every offset
// and count of the script, feature and lookup lists and of the lookups
// themselves, and the lists GDEF points to, must lie inside the table and
// agree with each other. A table that fails would make a renderer or a
// sanitizer refuse the whole font it is copied into.
//
// Returns an empty string for a sound table, else what is wrong ("lookup 3:
// subtable offset beyond the table").
std::string checkLayoutTable(const Tag& tag, const Reader& table);

// Checks a table the model does not read that is carried into outputs
// unchanged: vhea (with `vmtx`, its metrics), VORG or MATH, for a font of
// `glyphCount` glyphs. Every offset and count must lie inside the table and
// every glyph index below the glyph count. Returns what is wrong, or an
// empty string; a tag of another table is not checked.
std::string checkCarriedTable(const Tag& tag, const Reader& table, std::size_t glyphCount, const Reader& vmtx = {});

}  // namespace ot
