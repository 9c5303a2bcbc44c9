#pragma once

// kestrel-dev load PATH: arguments after the command name.
int runLoad(int argc, char** argv);
