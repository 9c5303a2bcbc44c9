// kestrel-dev-effect: the `effect` command of kestrel-dev, which runs it
// with the arguments after "effect".
#include "effect.h"

int main(int argc, char** argv) { return runEffect(argc - 1, argv + 1); }
