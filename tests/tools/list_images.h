#pragma once

// kestrel-gui-dev images: every compiled-in image (":/images/…") with its
// size as loaded; fails when one does not load.
int runListImages(int argc, char** argv);
