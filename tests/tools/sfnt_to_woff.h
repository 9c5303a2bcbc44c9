#pragma once

// kestrel-dev sfnt-to-woff IN OUT
// Arguments after the command name.
int runSfntToWoff(int argc, char** argv);
