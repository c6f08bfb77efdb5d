// A few questions put to the system directly, rather than through the C
// library's functions for them. Each of those functions lies in pages of
// the library's code that a short process opening one picture otherwise
// never runs, and the system maps the 64 KB around each page of code a
// process first runs: one call alone kept up to 64 KB more of the library
// resident beside the picture. A system call costs a fraction of a
// microsecond more than the library's way; these are asked a few times a
// picture at most.
#pragma once

#include <atomic>
#include <cstdint>

// Nanoseconds of the monotonic clock (from an arbitrary start, never going
// back).
int64_t MonotonicNanoseconds();

// The cores the process may run on (its affinity mask), at least 1.
int32_t AffinityCoreCount();

// Bytes of physical memory; 0 when the system does not say.
uint64_t PhysicalMemoryBytes();

// Sleeps while Word holds Expected: returns at once when it holds another
// value, else when woken, or spuriously (a signal): a caller rereads Word.
// The library's wait spins first, yielding the processor, through a
// function of its own pages.
void WaitWhileEquals(const std::atomic<uint32_t>& Word, uint32_t Expected);
// Wakes every thread sleeping on Word.
void WakeAllWaiting(const std::atomic<uint32_t>& Word);
