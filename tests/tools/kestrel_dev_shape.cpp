// kestrel-dev-shape: the `shape` command of kestrel-dev, which runs it with
// the arguments after "shape".
#include "shape.h"

int main(int argc, char** argv) { return runShape(argc - 1, argv + 1); }
