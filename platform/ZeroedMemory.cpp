#include "platform/ZeroedMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/ZeroedBlock.h"
#include "rtl/Wipe.h"

namespace {

// Under the address sanitizer every block comes from its allocator, which
// bounds it: a reader writing past a picture's pixels is caught there, where
// a mapping of whole pages would let it go unseen.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Below this a mapping costs more than clearing the block.
constexpr size_t kMapFrom = size_t{256} << 10;
// From here whole huge pages are worth asking for.
constexpr size_t kHugeFrom = size_t{4} << 20;
constexpr size_t kHugePage = size_t{2} << 20;
// Under the sanitizer a block from its allocator costs an eighth of its size
// again in shadow memory, written in full when the block is freed: a block
// sized for a file of gigabytes (the decrypt road's) is mapped there too.
constexpr size_t kSanitizedMapFrom = size_t{1} << 30;

// Whether a block of Size bytes is a mapping of its own.
bool Mapped(size_t Size) { return kSanitized ? Size >= kSanitizedMapFrom : Size >= kMapFrom; }

// A mapping of Size bytes starting on a huge page boundary: a larger one is
// taken and its unaligned ends given back, since the system only backs
// aligned 2 MB spans with huge pages.
void* MapAligned(size_t Size) {
  const size_t span = Size + kHugePage;
  void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  const size_t page = 4096;
  const uintptr_t end = (aligned + Size + page - 1) & ~uintptr_t(page - 1);
  if (aligned > start) munmap(p, aligned - start);
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

// Wipes a heap block. The whole pages inside a large one are handed back
// rather than written: they read as zeros from then on, and pages the block
// never touched are not brought in just to be cleared (a block sized for a
// file of gigabytes may hold a few kilobytes).
void WipeHeapBlock(uint8_t* Block, size_t Size) {
  const auto begin = reinterpret_cast<uintptr_t>(Block);
  const uintptr_t end = begin + Size;
  const uintptr_t page = 4096;
  const uintptr_t inner_begin = (begin + page - 1) & ~(page - 1);
  const uintptr_t inner_end = end & ~(page - 1);
  if (Size < kMapFrom || inner_end <= inner_begin ||
      madvise(reinterpret_cast<void*>(inner_begin), inner_end - inner_begin, MADV_DONTNEED) != 0) {
    WipeMemory(Block, Size);
    return;
  }
  WipeMemory(Block, inner_begin - begin);
  WipeMemory(reinterpret_cast<void*>(inner_end), end - inner_end);
}

// ---- bringing pages in ahead of their writer

// The workers bringing in one block's pages. The table is fixed and made of
// atomics only, so that nothing of it is torn down at exit while a worker
// still runs; a block that finds every slot taken is simply not helped.
struct TPrefaultSlot {
  std::atomic<uint8_t*> block{nullptr};  // set while its workers run
  std::atomic<bool> stop{false};
  std::atomic<int> workers{0};
  std::atomic<size_t> next{0};  // the next step to take, in the fill order
  uintptr_t begin = 0, end = 0;  // whole small pages of the block
  bool from_end = true;
};
constexpr int kPrefaultSlots = 4;
constinit TPrefaultSlot g_prefault[kPrefaultSlots];

// One huge page a step: the system zeroes it in one go, and a release waits
// at most for one step.
constexpr size_t kPrefaultStep = kHugePage;
// Two workers: one alone was overtaken by a JPEG decoder where fresh pages
// are slow to come (a virtual machine whose host backs them on first use).
constexpr int kPrefaultWorkers = 2;

// Takes steps on huge page boundaries in the order the writer goes; the
// workers of a block share its steps in order.
void PrefaultSteps(TPrefaultSlot* Slot) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t first_step = Slot->begin & ~uintptr_t(kPrefaultStep - 1);
  const uintptr_t last_step = (Slot->end - 1) & ~uintptr_t(kPrefaultStep - 1);
  const size_t steps = (last_step - first_step) / kPrefaultStep + 1;
  while (!Slot->stop.load(std::memory_order_relaxed)) {
    const size_t i = Slot->next.fetch_add(1, std::memory_order_relaxed);
    if (i >= steps) break;
    const uintptr_t step = Slot->from_end ? last_step - i * kPrefaultStep : first_step + i * kPrefaultStep;
    const uintptr_t bottom = std::max(Slot->begin, step), top = std::min(Slot->end, step + kPrefaultStep);
    // Populating for writing takes the pages as a first write would, without
    // writing them: a row the owner has already written keeps its bytes. A
    // system without it (before Linux 5.14) says so, and the owner faults
    // as before.
    if (madvise(reinterpret_cast<void*>(bottom), top - bottom, MADV_POPULATE_WRITE) != 0) break;
  }
#endif
  if (Slot->workers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    Slot->block.store(nullptr, std::memory_order_release);
    Slot->block.notify_all();
  }
}

// Stops the workers of Block, if any run, and waits for them to leave: the
// block's pages may go back to the system only then.
void StopPrefault(uint8_t* Block) {
  for (TPrefaultSlot& slot : g_prefault) {
    if (slot.block.load(std::memory_order_acquire) != Block) continue;
    slot.stop.store(true, std::memory_order_relaxed);
    // No other block can take the slot before this one is released, so the
    // slot changes only when its last worker leaves.
    for (uint8_t* b = Block; b == Block; b = slot.block.load(std::memory_order_acquire)) slot.block.wait(b);
  }
}

}  // namespace

void PrefaultZeroedBlock(uint8_t* Block, size_t Size, TFillOrder Order, size_t Most) {
  if (!Block || Size < kHugeFrom || Most < kHugeFrom) return;
  // The part the owner fills first, of whole small pages only: the ends of a
  // heap block share theirs with other blocks.
  const size_t part = std::min(Size, Most);
  const auto start = reinterpret_cast<uintptr_t>(Order == TFillOrder::FromEnd ? Block + (Size - part) : Block);
  const uintptr_t page = 4096;
  const uintptr_t begin = (start + page - 1) & ~(page - 1);
  const uintptr_t end = (start + part) & ~(page - 1);
  for (TPrefaultSlot& slot : g_prefault) {
    uint8_t* none = nullptr;
    if (!slot.block.compare_exchange_strong(none, Block, std::memory_order_acq_rel)) continue;
    slot.stop.store(false, std::memory_order_relaxed);
    slot.next.store(0, std::memory_order_relaxed);
    slot.begin = begin;
    slot.end = end;
    slot.from_end = Order == TFillOrder::FromEnd;
    const int n = kPrefaultWorkers;
    slot.workers.store(n, std::memory_order_relaxed);
    for (int k = 0; k < n; ++k) {
      try {
        std::thread(PrefaultSteps, &slot).detach();
      } catch (const std::system_error&) {
        // No thread to be had: the writer faults the pages in itself.
        if (slot.workers.fetch_sub(n - k, std::memory_order_acq_rel) == n - k) {
          slot.block.store(nullptr, std::memory_order_release);
          slot.block.notify_all();
        }
        break;
      }
    }
    return;
  }
}

uint8_t* AllocateZeroedBlock(size_t Size) {
  if (Size == 0) return nullptr;
  void* p = nullptr;
  if (kSanitized && !Mapped(Size)) {
    p = std::calloc(Size, 1);
  } else if (Size >= kHugeFrom) {
    p = MapAligned(Size);
  } else if (Size >= kMapFrom) {
    p = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) p = nullptr;
  } else {
    p = std::calloc(Size, 1);
  }
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

void ReleaseZeroedBlock(uint8_t* Block, size_t Size) {
  if (!Block) return;
  if (Size >= kHugeFrom) StopPrefault(Block);
  if (Mapped(Size)) {
    // The pages go back to the system: nothing of them stays readable.
    munmap(Block, Size);
  } else {
    // A heap block would keep the pixels (of a decrypted picture, perhaps)
    // for whoever is given it next.
    WipeHeapBlock(Block, Size);
    std::free(Block);
  }
}

bool ZeroedBlocksAreHugePageAligned() { return !kSanitized; }

TZeroedMemory::TZeroedMemory(size_t Size)
    : data_(AllocateZeroedBlock(Size)), size_(Size), mapped_(Mapped(Size)) {}

TZeroedMemory::~TZeroedMemory() { clear(); }

TZeroedMemory::TZeroedMemory(TZeroedMemory&& Other) noexcept
    : data_(std::exchange(Other.data_, nullptr)),
      size_(std::exchange(Other.size_, 0)),
      mapped_(std::exchange(Other.mapped_, false)) {}

TZeroedMemory& TZeroedMemory::operator=(TZeroedMemory&& Other) noexcept {
  if (this != &Other) {
    clear();
    data_ = std::exchange(Other.data_, nullptr);
    size_ = std::exchange(Other.size_, 0);
    mapped_ = std::exchange(Other.mapped_, false);
  }
  return *this;
}

void TZeroedMemory::clear() {
  ReleaseZeroedBlock(data_, size_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}
