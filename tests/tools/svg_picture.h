#pragma once

// kestrel-dev svg-picture IN OUT: one SVG picture read and written back
// through the layer writer. Arguments after the command name.
int runSvgPicture(int argc, char** argv);
