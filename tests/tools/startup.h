#pragma once

// What the application does at start-up before it reads a font, for the
// commands that import: the log on standard error and the shipped glyph
// name list loaded (fonts without stored names get their glyph names from
// it: "A", not "uni0041").
void startUp();
