#pragma once

// kestrel-dev mac-fork PATH: arguments after the command name.
int runMacFork(int argc, char** argv);
