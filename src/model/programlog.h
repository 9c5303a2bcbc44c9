#pragma once

#include <ostream>
#include <string_view>

// The process-wide log stream. Readers and writers append one line per
// problem ("Error (OT exception): 7", ...) and flush; the GUI points it at its
// reading or writing log before each batch. Standard error until then; null
// silences the log.
extern std::ostream* programLog;

// Appends `text` and a line end to the program log and flushes it. Nothing
// when the log is null. Every log line of the engine goes through here.
void logLine(std::string_view text);
