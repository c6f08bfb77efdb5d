#pragma once
// The memory TZeroedMemory holds (platform/ZeroedMemory.h), for an owner
// that keeps a block's address and size itself: zeroed by the system, or
// kept from a block given back and wiped; from a megabyte on, whole 2 MB
// spans aligned to them (except under the address sanitizer, whose
// allocator bounds every block). Release must be given the
// size Allocate was.

#include <cstddef>
#include <cstdint>

// Throws std::bad_alloc when the system has no room.
uint8_t* AllocateZeroedBlock(size_t Size);
void ReleaseZeroedBlock(uint8_t* Block, size_t Size);

// A working block a task holds while it runs (an inflater's state, a ring
// of rows), on pages of its own whatever its size: zero without being
// written, only the pages used are brought in, and released its pages go
// back to the system at once rather than staying in the heap beside what
// the task made. Under the address sanitizer it comes from its allocator,
// which bounds it, and is wiped when released. Throws std::bad_alloc when
// the system has no room; Release must be given the size Allocate was.
uint8_t* AllocateWorkBlock(size_t Size);
void ReleaseWorkBlock(uint8_t* Block, size_t Size);

// A work block held for a scope. Read only, it stays the system's shared
// zero page and costs the process no memory: a row of zeros a filter reads
// as the row above the first.
class TWorkBlock {
 public:
  explicit TWorkBlock(size_t Size) : size_(Size), data_(AllocateWorkBlock(Size)) {}
  ~TWorkBlock() { ReleaseWorkBlock(data_, size_); }
  TWorkBlock(const TWorkBlock&) = delete;
  TWorkBlock& operator=(const TWorkBlock&) = delete;
  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  size_t size_;
  uint8_t* data_;
};

// Zeroes Size bytes at Block, inside a block of these (or of the heap):
// the whole pages inside a large span are handed back to the system rather
// than written, so that they read as zeros from then on and pages never
// touched are not brought in just to be cleared (a picture's block sized by
// a file's claim may hold a few rows of it).
void ClearZeroedSpan(uint8_t* Block, size_t Size);

// Takes a block of OldSize bytes back as one of NewSize, as it is, where
// the two sizes make the same block (a mapping of as many 2 MB spans, a
// heap block of the same size): for an owner that writes most of it again
// at once, such as a picture's rows over the last picture's, which a wipe
// first would have it write twice. True, and the block is the owner's as
// one of NewSize bytes: its first NewSize bytes hold what they held, for the
// owner to overwrite or clear, and any beyond them are wiped. False, and
// nothing done, otherwise.
bool RetakeZeroedBlock(uint8_t* Block, size_t OldSize, size_t NewSize);

// Grows a block of Size bytes at its front, for an owner whose first rows
// lie at the block's end (a picture's row 0 is its last): returns a block of
// at least NewSize bytes, NewSize then its size, whose last Size bytes are
// the old block's as they were and whose bytes before them are zero. The old
// block is gone. A block of whole 2 MB spans gets more spans before it, the
// old ones moved by the system as they are (nothing copied, no page brought
// in); any other block is copied into a new one of NewSize. Throws
// std::bad_alloc when the system has no room, the old block then as it was.
uint8_t* GrowZeroedBlockAtFront(uint8_t* Block, size_t Size, size_t& NewSize);

// The order in which an owner fills a block: a picture's first row is the
// last in memory, a buffer of indexes fills from its start.
enum class TFillOrder { FromEnd, FromStart };

// Starts bringing in the pages of a block that its owner is about to write,
// in the order it fills them and at most Most bytes of it, on threads of
// their own, which also use each page once: the system's zeroing of fresh
// pages, and on a virtual machine the host's first sight of each, most of
// the cost of a first write into new memory, then run on other cores beside
// the writer instead of inside its every first touch. Nothing of the block's content
// changes, so the owner writes as it would have. The pages are the
// process's from then on, written or not: an owner whose data may hold less
// than the block (a file's claim not yet proven) says how much it can
// afford, and calls again with a larger Most as its data prove more: the
// workers then go on where they were, or start again past the pages already
// in. Blocks below a megabyte are left alone; Release stops the
// workers before the block goes.
void PrefaultZeroedBlock(uint8_t* Block, size_t Size, TFillOrder Order = TFillOrder::FromEnd,
                         size_t Most = SIZE_MAX);

// Brings in the pages of a block its owner writes from the start at once,
// on the calling thread, in one request to the system rather than a fault
// for every page (each a trap to the host on a virtual machine). Nothing of
// the block's content changes. A heap block, or a system without the
// request, is left to fault as it is written.
void PopulateZeroedBlock(uint8_t* Block, size_t Size);

// Whether blocks of several megabytes are mapped on 2 MB boundaries:
// false under the address sanitizer.
bool ZeroedBlocksAreHugePageAligned();
