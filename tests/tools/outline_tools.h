#pragma once

// kestrel-dev auto-kern IN OUT [--pairs FILE] [--allow-positive] [--min F] [--print] [--face N] [--timing]
// Arguments after the command name.
int runAutoKern(int argc, char** argv);

// kestrel-dev match-blend A B OUT [--weight W | --wx X --wy Y] [--timing]
int runMatchBlend(int argc, char** argv);
