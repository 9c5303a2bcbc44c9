#pragma once

#include <cstdint>
#include <string>

#include "model/options.h"

namespace ku {
class Style;
}

namespace ot {

// The OpenType writer's settings for one output, as every conversion driver
// (the GUI's conversion loop, kestrel-dev) builds them: the record's
// defaults, then PostScript or TrueType outlines by the profile, no console
// progress, TrueType hinting that keeps the font's own programs, stored
// commands and autohinting only for fonts whose outlines did not come with
// TrueType instructions of their own (sfnt sources from files, Mac
// resources or EOT packages), and the autohinter's flag word 59.
// `deviceTables` is the user's "deviceTables" setting.
ku::Options::OpenType optionsForProfile(bool cffOutlines, std::int32_t sourceKind,
                                        bool deviceTables = false);

// What the driver does to a style before it is exported: the Unicode-range
// and code-page bits are cleared so that the writer derives them from the
// glyphs that are actually mapped.
void prepareStyleForExport(ku::Style& style);

// The tool identifier the application writes into name ID 3:
// "KS4-<version>.<build>".
std::string applicationToolId(const std::string& version = "4.0.1", int build = 5099);

}  // namespace ot
