#pragma once

// kestrel-dev trace IMAGE... [--export | --blur | --step N --tolerance T --corner-angle A
//                            --curve-mode M --no-extremes] [--svg DIR]
// Arguments after the command name.
int runTrace(int argc, char** argv);
