#pragma once

// kestrel-gui-dev glyph FONT GLYPHNAME --size PX -o FILE.png: one glyph
// image as the glyph image cache renders it.
int runGuiGlyph(int argc, char** argv);
