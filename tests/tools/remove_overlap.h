#pragma once

// kestrel-dev remove-overlap IN OUT [--face N] [--glyph NAME] [--timing]
// Arguments after the command name.
int runRemoveOverlap(int argc, char** argv);
