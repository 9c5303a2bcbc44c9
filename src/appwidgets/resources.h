#pragma once

// Registers the compiled-in images (":/images/…"). Every executable that
// shows a widget of this library calls it once before the first image is
// loaded: the resource data lives in a static library, whose unreferenced
// initialiser the linker would otherwise drop.
void initAppResources();
