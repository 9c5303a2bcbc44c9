#pragma once

// kestrel-dev eot-sfnt IN.eot OUT, which writes the sfnt an EOT carries:
// arguments after the command name.
int runEotSfnt(int argc, char** argv);
