#pragma once

#include <string>

#include "model/options.h"
#include "model/package.h"
#include "postscript/type1/t1files.h"

// kestrel-dev convert [--face N] [--no-raw-layout] [--cff] [--timing] IN OUT
// Arguments after the command name.
int runConvert(int argc, char** argv);

// Writes the package in the format its extension names, as convert does
// (.ttf, .otf, .woff, .pfb, .pfa, .eot, .svg); false when writing failed.
// Type 1 output is hinted as `type1Hinting` says (the defaults when null);
// `svgPictures` writes an SVG font's glyphs as pictures.
bool writeByExtension(ku::Package& package, const std::string& outPath, const ku::Options::OpenType& options,
                      const std::string& kitTtf = {}, const t1::Type1Hinting* type1Hinting = nullptr,
                      bool svgPictures = false);

// Drops every glyph's hints and hint commands (convert --strip-hints).
void stripGlyphHints(ku::Font& font);

// Writes an edited package (remove-overlap, auto-kern, match-blend) as
// convert writes its input: the profile chosen by OUT's extension, the
// style prepared for export. Prints the failure and returns false.
bool writeEditedFont(ku::Package& package, const std::string& outPath);
