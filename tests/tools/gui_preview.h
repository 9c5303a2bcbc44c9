#pragma once

// kestrel-gui-dev render FONT... --text T [--size PX] [--width W] [--color C]
// -o FILE.png|.pdf|.svg: a preview widget with those fonts, painted
// offscreen (PNG on white), or exported as PDF or SVG.
int runGuiRender(int argc, char** argv);

// kestrel-gui-dev sample FONT -o FILE.png [--zoom Z]: the target's two
// sample pictures, as FILE-icon.png and FILE-list.png.
int runGuiSample(int argc, char** argv);
