#include "platform/HugeMappings.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/AnonymousMapping.h"
#include "rtl/DirectSystemCalls.h"

namespace {

constexpr size_t kSmallPage = 4096;

// At most this much is kept: the pixels of a picture of some 24 MP and the
// working buffers a JPEG-2000 decoder takes for a picture half that size,
// and never more than a sixteenth of the machine's memory.
constexpr size_t kKeptBytesMost = size_t{256} << 20;
// In at most this many mappings, the oldest given back first.
constexpr int kKeptMappings = 8;

struct TKept {
  uint8_t* block = nullptr;
  size_t span = 0;
};

constinit std::mutex g_lock;
constinit TKept g_kept[kKeptMappings] = {};  // the oldest first
constinit int g_count = 0;
constinit size_t g_bytes = 0;

size_t Bound() {
  static const size_t bound = [] {
    const size_t physical = static_cast<size_t>(PhysicalMemoryBytes());
    return std::min(kKeptBytesMost, (physical / 16) & ~(kHugePage - 1));
  }();
  return bound;
}

// Fresh pages, of the system's ordinary size (see the header): a larger
// span is mapped and its unaligned ends given back, so that whole 2 MB
// spans move between mappings as kept memory is taken again.
uint8_t* MapFresh(size_t Span) {
  const size_t span = Span + kHugePage;
  void* p = MapAnonymous(span);
  if (!p) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  const uintptr_t end = aligned + Span;
  if (aligned > start) UnmapAnonymous(p, aligned - start);
  if (start + span > end) UnmapAnonymous(reinterpret_cast<void*>(end), start + span - end);
  return reinterpret_cast<uint8_t*>(aligned);
}

// Calls Run(begin, bytes) for each run of pages of [Block, Block + Bytes)
// that is in memory, asking the system about up to kAskPages pages at once;
// Block is on a small page boundary. A range the system cannot tell about
// counts as in memory.
template <typename TRun>
void ForEachResidentRun(const uint8_t* Block, size_t Bytes, TRun&& Run) {
  constexpr size_t kAskPages = 4096;
  unsigned char in[kAskPages];
  for (size_t at = 0; at < Bytes; at += kAskPages * kSmallPage) {
    const size_t bytes = std::min(kAskPages * kSmallPage, Bytes - at);
    const size_t pages = (bytes + kSmallPage - 1) / kSmallPage;
    auto* p = const_cast<uint8_t*>(Block + at);
    if (mincore(p, bytes, in) != 0) {
      Run(p, bytes);
      continue;
    }
    for (size_t i = 0; i < pages;) {
      if ((in[i] & 1) == 0) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < pages && (in[j] & 1) != 0) ++j;
      Run(p + i * kSmallPage, std::min(bytes, j * kSmallPage) - i * kSmallPage);
      i = j;
    }
  }
}

}  // namespace

uint8_t* MapHuge(size_t Span) {
  if (Span == 0 || Span % kHugePage != 0) return nullptr;
  // The smallest kept mapping that holds Span, else the largest one, which
  // then makes up the start of a fresh mapping.
  TKept take;
  {
    const std::lock_guard<std::mutex> g(g_lock);
    int best = -1;
    for (int i = 0; i < g_count; ++i) {
      const size_t s = g_kept[i].span;
      if (best < 0) {
        best = i;
        continue;
      }
      const size_t b = g_kept[best].span;
      if (s >= Span ? (b < Span || s < b) : (b < Span && s > b)) best = i;
    }
    if (best >= 0) {
      take = g_kept[best];
      if (take.span > Span) {
        // The rest stays kept, in its place.
        g_kept[best] = {take.block + Span, take.span - Span};
        take.span = Span;
      } else {
        std::copy(g_kept + best + 1, g_kept + g_count, g_kept + best);
        g_kept[--g_count] = {};
      }
      g_bytes -= take.span;
    }
  }
  if (take.span == Span) return take.block;
  uint8_t* fresh = MapFresh(Span);
  if (!fresh) {
    // No room: what is kept goes back to the system first.
    if (take.block) UnmapAnonymous(take.block, take.span);
    take = {};
    ReleaseKeptHuge();
    fresh = MapFresh(Span);
    if (!fresh) return nullptr;
  }
  if (take.block) {
    // The kept pages move, as they are, over the start of the fresh mapping
    // (both on huge page boundaries, so whole huge pages move).
    void* moved = mremap(take.block, take.span, take.span, MREMAP_MAYMOVE | MREMAP_FIXED, fresh);
    if (moved == MAP_FAILED) UnmapAnonymous(take.block, take.span);
  }
  return fresh;
}

void UnmapHuge(uint8_t* Block, size_t Span, size_t Written) {
  if (!Block) return;
  if (Span > Bound() || Span % kHugePage != 0) {
    UnmapAnonymous(Block, Span);
    return;
  }
  // Only the pages in memory can hold anything; the others read as zeros.
  ForEachResidentRun(Block, std::min(Span, Written), [](uint8_t* p, size_t n) { std::memset(p, 0, n); });
  TKept gone[kKeptMappings];
  int n_gone = 0;
  {
    const std::lock_guard<std::mutex> g(g_lock);
    if (g_count == kKeptMappings) {
      gone[n_gone++] = g_kept[0];
      g_bytes -= g_kept[0].span;
      std::copy(g_kept + 1, g_kept + g_count, g_kept);
      --g_count;
    }
    g_kept[g_count++] = {Block, Span};
    g_bytes += Span;
    while (g_bytes > Bound()) {
      gone[n_gone++] = g_kept[0];
      g_bytes -= g_kept[0].span;
      std::copy(g_kept + 1, g_kept + g_count, g_kept);
      g_kept[--g_count] = {};
    }
  }
  for (int i = 0; i < n_gone; ++i) UnmapAnonymous(gone[i].block, gone[i].span);
}

size_t KeptHugeBytes() {
  const std::lock_guard<std::mutex> g(g_lock);
  return g_bytes;
}

size_t KeptHugeBytesMost() { return Bound(); }

void ReleaseKeptHuge() {
  TKept gone[kKeptMappings];
  int n_gone = 0;
  {
    const std::lock_guard<std::mutex> g(g_lock);
    n_gone = g_count;
    std::copy(g_kept, g_kept + g_count, gone);
    std::fill(g_kept, g_kept + g_count, TKept{});
    g_count = 0;
    g_bytes = 0;
  }
  for (int i = 0; i < n_gone; ++i) UnmapAnonymous(gone[i].block, gone[i].span);
}

bool HugeRangeInMemory(const uint8_t* Begin, size_t Bytes) {
  size_t in = 0;
  ForEachResidentRun(Begin, Bytes, [&](uint8_t*, size_t n) { in += n; });
  return in >= Bytes;
}
