#pragma once

namespace ku {

// Prepares the process heap for a conversion; call once at start-up, before
// any other thread runs. A conversion fills tens of megabytes of small
// objects: the heap is grown ahead in large steps, and freed memory is kept
// for reuse instead of being returned and faulted in again. The heap stays
// on 4 KB pages: on virtual machines whose host backs guest memory lazily,
// zeroing a 2 MB page on first touch cost up to a third of a conversion's
// time, far more than the page faults it saves. Does nothing under an
// allocator that does not grow the heap with brk (sanitizers).
void prepareHeap();

// Gives the pages of freed blocks back to the system. The heap keeps freed
// memory for reuse (above), so a stage that lets go of tens of megabytes
// still counts them while the next one allocates its own; a big font calls
// this between such stages. Does nothing outside glibc.
void returnFreedMemory();

}  // namespace ku
