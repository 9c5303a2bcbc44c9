#pragma once

// kestrel-gui-dev searches FONT TEXT: the glyph searches offered for the
// text, in order, each as "category<TAB>title<TAB>count of fitting glyphs"
// (a code page's count is that of the font's glyphs in it).
int runGuiSearches(int argc, char** argv);
