#pragma once

#include <string>

#include "model/package.h"

// The EOT roads of kestrel-dev: reading an .eot into the model (dump-model,
// convert) and eot-sfnt, which writes the sfnt an EOT carries.

// Whether `path` ends in ".eot" (any case).
bool isEotPath(const std::string& path);
// Reads the EOT at `path` into `package`; false with a line on standard
// error (the reader's own lines go to the program log).
// `isCff` tells whether the outlines are CFF.
bool readEotFile(const std::string& path, const ku::Package& package, const char* command, bool& isCff);

// kestrel-dev eot-sfnt IN.eot OUT: arguments after the command name.
int runEotSfnt(int argc, char** argv);
