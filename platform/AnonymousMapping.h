#pragma once
// Pages of a mapping of their own, private to the process and backed by no
// file: zero until written, brought in only where used, and back with the
// system as soon as unmapped. The callers decide the sizes, the rounding and
// what running out of room means; this holds the one way they map.

#include <cstddef>

// Size bytes of fresh pages, starting on a page boundary; nullptr when the
// system has no room (or Size is 0).
void* MapAnonymous(size_t Size);

// Gives Size bytes from Block (on a page boundary) back to the system: a
// whole mapping of MapAnonymous's, or a run of whole pages of one.
void UnmapAnonymous(void* Block, size_t Size);
