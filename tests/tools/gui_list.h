#pragma once

// kestrel-gui-dev list FONT... [--mode icon|list] [--sort style|group]
// [--width W] [--zoom Z] -o FILE.png|.svg: reads the fonts through the
// loader into a conversion model, as the window adds sources, and writes the
// conversion list view of that model offscreen, the whole content tall.
int runGuiList(int argc, char** argv);

// kestrel-gui-dev list-speed [N] [--mode icon|list]: N targets without fonts
// (default 1 000) in families of eight; times the rebuilds, painting page by
// page through the list, and scrolled hit tests.
int runGuiListSpeed(int argc, char** argv);
