#pragma once

#include <string>

#include "otcore/tag.h"

namespace ot {

// A variable font is written as its default instance, without its variation
// tables. Layout tables copied from it must then stop referring to variation
// data: GDEF's item variation store is dropped (version 1.3 becomes 1.2) and
// every offset to a VariationIndex device table (in GPOS value records and
// anchors, and in GDEF caret values) becomes null, which means "no
// adjustment", as it does in a static font.
//
// Changes `bytes` in place; returns how many references were removed. A
// structure that cannot be followed is left as it is (the raw-table check
// has already refused damaged tables).
int removeVariationReferences(const Tag& tag, std::string& bytes);

}  // namespace ot
