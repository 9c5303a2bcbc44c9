#pragma once

// kestrel-dev dump-sfnt FILE: the table directory (tag, offset, length,
// checksum), then the key fields of head, hhea, maxp, OS/2, name and post,
// one "table.field value" line each; name texts are JSON strings. `argv`
// holds the arguments after the command name. Returns the exit status.
int dumpSfnt(int argc, char** argv);
