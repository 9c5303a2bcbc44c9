#pragma once

// kestrel-dev cff-build FONT [--threads N] [--program PATH]: imports the font, writes it as
// the Type 1 program of the CFF builder road and compiles that program
// with and without subroutines, printing sizes and times (a benchmark of
// the builder and its subroutinizer). Returns the process exit status.
int runCffBuild(int argc, char** argv);
