#pragma once

// kestrel-dev convert [--face N] [--no-raw-layout] [--cff] [--timing] IN OUT
// Arguments after the command name.
int runConvert(int argc, char** argv);
