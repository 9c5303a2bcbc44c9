#pragma once

// kestrel-gui-dev records FONT TEXT [options]: arguments after the command name.
int runGuiRecords(int argc, char** argv);
