#pragma once

// kestrel-gui-dev glyphmap FONT [--size PT] [--search TEXT --choose N]
// [--cells] -o FILE.png|.pdf: the glyph map window showing the font,
// grabbed offscreen or exported as PDF.
int runGuiGlyphMap(int argc, char** argv);
