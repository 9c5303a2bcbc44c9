#pragma once

#include <cstddef>
#include <string>

namespace ku {

// Prepares the process heap for a conversion; call once at start-up, before
// any other thread runs. A conversion fills tens of megabytes of small
// objects, and with 4 KB pages a third of a small font's CPU time goes to
// page faults: the heap is grown ahead in one large step, that step backed
// by 2 MB pages where the system allows them (transparent huge pages in
// "madvise" or "always" mode) and they pay (not on a virtual machine that
// hands free memory back to its host), and freed memory kept for reuse instead of
// being returned and faulted in again. Does nothing under an allocator that
// does not grow the heap with brk (sanitizers) or where the system refuses.
void prepareHeap();

// Whether 2 MB pages pay here. A virtual machine whose balloon device takes
// free page reports hands every free 2 MB block back to its host soon after
// it is freed; a 2 MB page is cut from such a block, so each one a
// conversion touches makes the host find and clear its memory again.
// Measured, that made a small font's conversion half as slow again as on
// 4 KB pages (which come from the guest's own recently freed pages) and a
// CJK face's a sixth slower. Elsewhere freed memory stays with the machine
// and 2 MB pages only save faults. The exception is a guest whose page
// tables the hypervisor shadows (PVM, without hardware nested paging):
// there every 4 KB fault is a trip to the hypervisor, about 9 us against
// 5 us per 4 KB of a cold 2 MB page, and 2 MB pages pay even where freed
// memory goes back (FreeSans -> .otf 0.18 -> 0.13 s, a CJK face -> .ttf
// 1.38 -> 1.16 s, at the same peak). Asked once; the answer is kept.
bool largePagesPay();

// Whether a balloon device bound to the virtio balloon driver whose sysfs
// folder is `driverDir` has free page reporting on.
bool balloonTakesFreedPages(const std::string& driverDir);

// The answer above from the balloon driver's sysfs folder and the sysfs
// folder of the guest support of a hypervisor that shadows page tables
// ("/sys/module/pvm", present only in a PVM guest's kernel).
bool largePagesPayOn(const std::string& balloonDriverDir, const std::string& shadowingGuestDir);

// Gives the pages of freed blocks back to the system. The heap keeps freed
// memory for reuse (above), so a stage that lets go of tens of megabytes
// still counts them while the next one allocates its own; a big font calls
// this between such stages. Does nothing outside glibc.
void returnFreedMemory();

// Takes the 2 MB page advice back from every range the calls above gave it
// to (the main heap's first step, the workers' heaps), for a process that
// then idles holding long-lived data spread over its heaps: with the advice
// the kernel's collapse thread fills each 2 MB range that still holds one
// page in use back up to a whole 2 MB page, so the pages returnFreedMemory
// gave back come back within minutes (a window idle after reading the
// system font folder: 634 MB without the advice, 775 MB and growing with
// it). Call it before returnFreedMemory. Pages already 2 MB stay so until
// part of them is freed; what the heaps take later comes in 4 KB pages
// (a worker does not advise its heap again). Does nothing where no advice
// was given.
void withdrawLargePages();

// The same 2 MB pages for the heap the calling thread allocates from, when
// that is one of glibc's per-thread arenas: call it on a worker thread
// before it does its work. Without it a worker's blocks sit on 4 KB pages,
// and a font converted on two threads spends a tenth more CPU than it needs
// in page faults and address translation. Does nothing on the main heap
// (prepareHeap covers it) or where the heap's layout is not the expected one.
void preferLargePagesForThreadHeap();

// Asks for 2 MB pages for the whole 2 MB steps inside [begin, begin + size),
// for a large block about to be written from start to end (tens of
// megabytes of a table's bytes): a fault per 2 MB instead of per 4 KB.
// Nothing else changes; does nothing where the system offers no such pages.
void preferLargePages(void* begin, std::size_t size);

}  // namespace ku
