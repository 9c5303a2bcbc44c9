#pragma once

#include <list>
#include <string>

#include "model/features.h"

// What the main window sets up in the engine at start-up, kept apart from
// the Qt code.

// The program's tool identifier, which the OpenType writer appends to every
// unique font identifier.
void useApplicationToolId();
// The identifier the writer uses now.
std::string engineToolId();
// Reads an automatic-kerning pair list ("KPX left right" entries) into
// `pairs`; nothing when the file cannot be opened. Returns the pair count.
unsigned readKernPairFile(const std::string& path, std::list<ku::Pair>& pairs);
