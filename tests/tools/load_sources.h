#pragma once

// kestrel-dev load PATH: arguments after the command name.
int runLoad(int argc, char** argv);
// kestrel-dev decode-png FILE...: the PNG decoding alone, for benchmarks.
int runDecodePng(int argc, char** argv);
