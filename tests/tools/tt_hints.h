#pragma once

// kestrel-dev tt-hints: the TrueType hinting of a font as a .ttf export
// makes it, glyph by glyph.
int runTtHints(int argc, char** argv);
