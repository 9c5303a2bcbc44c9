#pragma once

// kestrel-dev eot-sfnt IN.eot OUT, which writes the sfnt an EOT carries:
// arguments after the command name.
int runEotSfnt(int argc, char** argv);
// kestrel-dev lzcomp IN.eot [--exhaustive] [--repeat N]: the MicroType
// Express blocks of IN compressed again with the chosen search, their size
// and the CPU time of the compression (a benchmark's probe).
int runLzcomp(int argc, char** argv);
