#pragma once

// kestrel-dev shape FONT TEXT [options]: arguments after the command name.
int runShape(int argc, char** argv);
