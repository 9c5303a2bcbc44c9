#pragma once

// kestrel-gui-dev dialog KIND FONT... [options] -o FILE.png: builds one
// effect dialog on targets of the fonts, scales it and grabs it.
int runGuiDialog(int argc, char** argv);
