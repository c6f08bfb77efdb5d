#pragma once
// The mappings the platform's large zeroed blocks come from: spans of whole
// 2 MB, aligned to them, backed by the system's ordinary pages.
//
// Huge pages are not asked for. A huge page must be a free 2 MB run of the
// system's memory, and a virtual machine's host takes back exactly such runs
// once its guest has left them free for a moment: after the user has looked
// at a picture for a few seconds, each fresh huge page costs the host's
// backing of all of it (some 3.5 ms on the development machine, where
// writing it costs a tenth of that), on the thread that first writes it.
// Ordinary pages come from the small free runs a running system always
// has, which the host keeps. The spans stay whole 2 MB so that a kept
// mapping serves the next picture of about the same size.
//
// A mapping given back is wiped and kept, within a bound, for the next one
// asked for, rather than returned to the system. A viewer gives up one
// picture's memory and takes the next picture's at once, mostly of the same
// size; fresh pages cost a fault and the system's zeroing each and, on a
// virtual machine whose host takes back the memory its guest frees, the
// host's backing again after the user has looked at a picture for a few
// seconds: several times what writing zeros over pages still at hand costs.
// The kept bytes are zeros, so nothing of a picture stays behind in them.

#include <cstddef>
#include <cstdint>

inline constexpr size_t kHugePage = size_t{2} << 20;

// A mapping of Span bytes (a multiple of kHugePage) starting on a kHugePage
// boundary, zeroed; nullptr when the system has no room. Kept memory makes
// up as much of it as there is, from its start.
uint8_t* MapHuge(size_t Span);

// Gives back a mapping of MapHuge's: wiped and kept while the bound allows,
// otherwise returned to the system. Nothing may use it afterwards. Only its
// first Written bytes are wiped: an owner that used less of it says so.
void UnmapHuge(uint8_t* Block, size_t Span, size_t Written = SIZE_MAX);

// The bytes kept now, and at most.
size_t KeptHugeBytes();
size_t KeptHugeBytesMost();

// Returns every kept mapping to the system.
void ReleaseKeptHuge();

// Whether every page of [Begin, Begin + Bytes) is in memory already (a kept
// mapping's are): nothing is left to bring in ahead of its writer. Begin is
// on a page boundary.
bool HugeRangeInMemory(const uint8_t* Begin, size_t Bytes);
