#pragma once

// kestrel-dev dump-model FILE [--face N]: imports the font (one face of a
// collection) and prints glyphs, style names and metrics, the hinting
// record, the kerning pair count and the raw tables kept. `args` are the
// arguments after the command name. Returns the process exit status.
int dumpModel(int argc, char** argv);
