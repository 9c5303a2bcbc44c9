#pragma once

// kestrel-dev ft-compare [--ppem N] [--limit PERCENT] [--tolerance LEVEL] [--box-limit UNITS]
//                        [--chars HEX,...] [--skip HEX,...] [--skip-unmapped] [--attach METRICS]
//                        SOURCE OUTPUT
// Renders every character of SOURCE's Unicode map from SOURCE and OUTPUT
// with FreeType, unhinted (64 ppem unless told), the two bitmaps placed by
// their glyph origins, and prints each character whose pixels differ by more
// than PERCENT (default 1) of the source glyph's ink (pixels whose coverage
// differs by at most LEVEL, default 64 of 255, are edge shading and not
// counted), whose unscaled outline box moved by more than UNITS (default 1)
// source units, or that OUTPUT does not map (unless --skip-unmapped) or
// render. --chars compares only those code points, --skip all but those. Returns 0 when none
// differs, 1 otherwise, 2 for usage.
int runFtCompare(int argc, char** argv);
