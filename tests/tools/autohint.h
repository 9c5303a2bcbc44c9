#pragma once

// kestrel-dev autohint FONT [--face N] [--glyph NAME] [--hinter outline|ac]
//   [--zones] [--replace]. Arguments after the command name.
int runAutohint(int argc, char** argv);
