#pragma once

// kestrel-dev ft-check [--pedantic] FONT
// Opens FONT with FreeType, checks its glyph count against maxp, and loads
// every glyph unscaled and hinted at 12 and 40 ppem with the font's own
// hinter (the TrueType interpreter for glyf outlines, the CFF engine for
// PostScript ones), rendering at 12 ppem. Each glyph that fails is named
// with FreeType's error on standard output. --pedantic makes the TrueType
// interpreter report instruction faults it otherwise steps over.
// `argv` holds the arguments after the command name. Returns the exit
// status: 0 when every glyph loads, 1 when one does not, 2 for usage.
int runFtCheck(int argc, char** argv);
