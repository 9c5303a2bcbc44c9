#pragma once

// kestrel-gui-dev picker [--filter TEXT] [--writing-system N] [--read NAME]...
// [-o FILE.png]: the installed-font picker over the fonts fontconfig lists.
int runGuiPicker(int argc, char** argv);
