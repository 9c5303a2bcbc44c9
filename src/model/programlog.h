#pragma once

#include <ostream>

// The process-wide log stream. Readers and writers append one line per
// problem ("Error (OT exception): 7", ...) and flush; the GUI points it at its
// reading or writing log before each batch. Standard error until then.
extern std::ostream* programLog;
