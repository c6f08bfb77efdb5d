#pragma once
// A shared library's large blocks from fresh system memory: the library's
// calls of malloc, calloc, realloc, posix_memalign and free (its own import
// slots, nothing else in the process) are turned to routines that give
// blocks of 2 MB and more as the zeroed blocks of ZeroedBlock.h do (a
// mapping of their own, on huge page boundaries where the system offers
// them), keep freed working buffers of 64 KB and more, cleared, for the
// next taker, and give smaller ones from the heap as before. A codec that
// keeps a whole picture in its own buffers (32 bits a sample) then costs a
// page fault for every 2 MB it fills instead of one for every 4 KB, and its
// buffers go back to the system, unreadable, when it frees them.

// Routes the allocations of the loaded library that holds Symbol (the
// address of any of its functions). Once per library, before the library
// has allocated anything that it frees later. False when the library's
// import slots cannot be found or changed: it then allocates as before.
bool RouteLargeLibraryAllocations(const void* Symbol);
