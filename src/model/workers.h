#pragma once

#include <cstddef>
#include <functional>

namespace ku {

// How many threads per-glyph work is spread over: the KESTREL_THREADS
// environment variable when it holds a positive number, else the machine's
// cores (at most kMaxWorkers). 1 keeps everything on the calling thread.
constexpr unsigned kMaxWorkers = 64;
unsigned workerCount();
// Overrides the count for this process (0 goes back to the environment).
void setWorkerCount(unsigned count);

// Runs work(item, slot) for every item in [0, count) on up to workerCount()
// threads, the calling thread among them; `slot` (below the returned
// count of workers) names the thread, so that each can keep scratch state
// of its own. The items must be independent of each other. The result is
// the same whatever the thread count:
// - the log lines items write are held and written in item order once all
//   are done, as a run on one thread writes them;
// - when items throw, the exception of the lowest such item is rethrown,
//   after the log lines of the items before it; later items may have run.
// Returns the number of workers used.
unsigned forEachItem(std::size_t count, const std::function<void(std::size_t item, unsigned slot)>& work);
// The number of workers forEachItem would use for `count` items: small
// jobs stay on the calling thread.
unsigned workersFor(std::size_t count);

}  // namespace ku
