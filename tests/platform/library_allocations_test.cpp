// A library's allocations, routed: working buffers from 64 KB up to 2 MB
// are kept when freed and come back, cleared and with their pages in, as the
// next buffer of their size; blocks of 2 MB and more are mappings of their
// own that go back to the system when freed. Each block goes back the way it
// was made, whatever size it was rounded up to: a working buffer a little
// under 2 MB fills a whole 2 MB, and was once freed as a large block (a
// mapping handed to the heap's free, or unmapped instead of kept).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/HugeMappings.h"
#include "platform/LibraryAllocations.h"
#include "platform/SharedLibrary.h"
#include "platform/ZeroedBlock.h"

namespace {

// The library's own calls of the C library's allocation functions, routed
// once for the whole test program.
struct TAllocatingLibrary {
  TSharedLibrary library{TEST_ALLOCATING_LIBRARY};
  void* (*malloc)(size_t) = nullptr;
  void* (*calloc)(size_t, size_t) = nullptr;
  void* (*realloc)(void*, size_t) = nullptr;
  void* (*memalign)(size_t, size_t) = nullptr;
  void (*free)(void*) = nullptr;
  bool routed = false;

  TAllocatingLibrary() {
    if (!library.Bind(malloc, "AllocatingLibraryMalloc") || !library.Bind(calloc, "AllocatingLibraryCalloc") ||
        !library.Bind(realloc, "AllocatingLibraryRealloc") || !library.Bind(memalign, "AllocatingLibraryMemalign") ||
        !library.Bind(free, "AllocatingLibraryFree"))
      return;
    routed = RouteLargeLibraryAllocations(reinterpret_cast<const void*>(malloc));
  }
};

TAllocatingLibrary& Library() {
  static TAllocatingLibrary library;
  return library;
}

enum class TTake { Malloc, Calloc, Memalign };
const char* Name(TTake How) {
  return How == TTake::Malloc ? "malloc" : How == TTake::Calloc ? "calloc" : "posix_memalign";
}

void* Take(TTake How, size_t Size) {
  switch (How) {
    case TTake::Malloc: return Library().malloc(Size);
    case TTake::Calloc: return Library().calloc(Size, 1);
    case TTake::Memalign: return Library().memalign(64, Size);
  }
  return nullptr;
}

// Whether every page of the block is in memory.
bool PagesIn(const void* Block, size_t Size) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(Block) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(Block) + Size;
  std::vector<unsigned char> in((end - begin + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, in.data()) != 0) return false;
  for (unsigned char v : in)
    if (!(v & 1)) return false;
  return true;
}

// Whether the page at Block is no longer mapped.
bool Unmapped(const void* Block) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  unsigned char v = 0;
  return mincore(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(Block) & ~(page - 1)), page, &v) != 0 &&
         errno == ENOMEM;
}

bool AllZero(const uint8_t* Block, size_t Size) {
  for (size_t i = 0; i < Size; ++i)
    if (Block[i]) return false;
  return true;
}

uint8_t Pattern(size_t I) { return static_cast<uint8_t>(I * 7 % 251 + 1); }

enum class TKind { Working, Large };

// Frees Block (taken as How with Size) and checks that it went back as Kind:
// a working buffer is the next one of its size, cleared and in memory; a
// large block, where large blocks are mappings (not under the address
// sanitizer, which checks the release itself), goes back among the
// platform's mappings: kept for the next large block, or out of the address
// space.
void ExpectGoesBackAs(void* Block, TTake How, size_t Size, TKind Kind) {
  const size_t kept = KeptHugeBytes();
  Library().free(Block);
  if (Kind == TKind::Large) {
    if (ZeroedBlocksAreHugePageAligned()) {
      EXPECT_TRUE(Unmapped(Block) || KeptHugeBytes() >= kept + Size) << "a large block went back as another";
    }
    return;
  }
  auto* again = static_cast<uint8_t*>(Take(How, Size));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again, Block) << "the working buffer was not kept";
  if (again == Block) {
    EXPECT_TRUE(PagesIn(again, Size)) << "the kept buffer's pages went back";
    EXPECT_TRUE(AllZero(again, Size)) << "the kept buffer was not cleared";
  }
  Library().free(again);
}

}  // namespace

TEST(LibraryAllocations, EachBlockGoesBackTheWayItWasMade) {
  ASSERT_TRUE(Library().routed) << Library().library.Error();
  struct Case {
    size_t size;
    TKind kind;
  } cases[] = {
      {2'031'616, TKind::Working},  // 31 steps of 64 KB exactly
      {2'031'617, TKind::Working},  // rounded up to 2 MB
      {2'097'151, TKind::Working},  // rounded up to 2 MB
      {2'097'152, TKind::Large},
  };
  for (TTake how : {TTake::Malloc, TTake::Calloc, TTake::Memalign})
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << Name(how) << " of " << c.size);
      auto* p = static_cast<uint8_t*>(Take(how, c.size));
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(AllZero(p, c.size));
      if (c.kind == TKind::Large && ZeroedBlocksAreHugePageAligned()) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHugePage, 0u);
      }
      if (how == TTake::Memalign) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
      }
      std::memset(p, 0x5A, c.size);
      ExpectGoesBackAs(p, how, c.size, c.kind);
    }
}

// A block moved to the other side of 2 MB keeps what it held and is of the
// new size's kind; the block it left goes back as its own kind. A working
// buffer rounded up to 2 MB that grows to 2 MB stays where it is.
TEST(LibraryAllocations, ReallocationAcrossTwoMegabytesBothWays) {
  ASSERT_TRUE(Library().routed) << Library().library.Error();
  struct Case {
    size_t from;
    size_t to;
    TKind from_kind, to_kind;
    bool in_place;
  } cases[] = {
      {2'031'616, 2'097'152, TKind::Working, TKind::Large, false},
      {2'031'617, 4'194'304, TKind::Working, TKind::Large, false},
      {2'097'151, 2'097'152, TKind::Working, TKind::Working, true},
      {2'097'152, 2'031'617, TKind::Large, TKind::Working, false},
      {2'097'152, 2'097'151, TKind::Large, TKind::Working, false},
      {4'194'304, 2'031'616, TKind::Large, TKind::Working, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
    auto* p = static_cast<uint8_t*>(Library().malloc(c.from));
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < c.from; ++i) p[i] = Pattern(i);
    const size_t kept_before = KeptHugeBytes();
    auto* q = static_cast<uint8_t*>(Library().realloc(p, c.to));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q == p, c.in_place);
    const size_t kept = std::min(c.from, c.to);
    size_t wrong = 0;
    for (size_t i = 0; i < kept; ++i) wrong += q[i] != Pattern(i);
    EXPECT_EQ(wrong, 0u) << "bytes lost in the move";
    if (c.to_kind == TKind::Large && ZeroedBlocksAreHugePageAligned()) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % kHugePage, 0u);
    }
    if (q != p) {
      // The block left behind went back when the move was made.
      if (c.from_kind == TKind::Large) {
        if (ZeroedBlocksAreHugePageAligned()) {
          EXPECT_TRUE(Unmapped(p) || KeptHugeBytes() > kept_before) << "the large block left went back as another";
        }
      } else {
        void* again = Library().malloc(c.from);
        EXPECT_EQ(again, p) << "the working buffer left was not kept";
        Library().free(again);
      }
    }
    ExpectGoesBackAs(q, TTake::Malloc, q == p ? c.from : c.to, c.to_kind);
  }
}

// A block grown a little at a time, as a code stream's list of markers grows
// by a hundred entries, moves a few times on its way, not at every step:
// 100,000 markers once cost their square in copies.
TEST(LibraryAllocations, ABlockGrownALittleAtATimeMovesAFewTimes) {
  ASSERT_TRUE(Library().routed) << Library().library.Error();
  size_t size = size_t{64} << 10;
  auto* p = static_cast<uint8_t*>(Library().malloc(size));
  ASSERT_NE(p, nullptr);
  p[0] = 7;
  int moves = 0;
  for (int step = 0; step < 2000; ++step) {
    size += 2400;
    auto* q = static_cast<uint8_t*>(Library().realloc(p, size));
    ASSERT_NE(q, nullptr);
    moves += q != p;
    p = q;
  }
  EXPECT_EQ(p[0], 7);
  Library().free(p);
  // From 64 KB to 4.9 MB by half as much again at each move.
  EXPECT_LE(moves, 20);
}
