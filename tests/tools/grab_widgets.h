#pragma once

// kestrel-gui-dev widgets -o DIR [--zoom Z]: the shell's widgets built,
// zoomed and grabbed into PNG files.
int runGrabWidgets(int argc, char** argv);
