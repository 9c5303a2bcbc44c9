#pragma once

#include <ostream>
#include <string>
#include <string_view>

// The process-wide log stream. Readers and writers append one line per
// problem ("Error (OT exception): 7", ...) and flush; the GUI points it at its
// reading or writing log before each batch. Standard error until then; null
// silences the log.
extern std::ostream* programLog;

// Appends `text` and a line end to the program log and flushes it. Nothing
// when the log is null. Every log line of the engine goes through here.
void logLine(std::string_view text);

// While a buffer is set, the calling thread's log lines are appended to it
// (each with its line end) instead of being written; null writes them
// again. Work spread over threads holds its lines this way and writes them
// in a fixed order afterwards. Returns the buffer set before.
std::string* captureLogLines(std::string* buffer);

// Writes the lines a capture held (each with its line end) to the log.
void logHeldLines(std::string_view held);
