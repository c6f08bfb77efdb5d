#include "platform/ZeroedMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/AnonymousMapping.h"
#include "platform/HugeMappings.h"
#include "platform/ZeroedBlock.h"
#include "rtl/DirectSystemCalls.h"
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
// From here workers bringing a block's pages in ahead of its writer pay for
// the threads they take.
constexpr size_t kPrefaultFrom = size_t{1} << 20;
// From here a block is mapped as whole 2 MB spans (platform/HugeMappings.h),
// so that a kept mapping serves the next block of about the same size. The
// room it does not use costs nothing until written.
constexpr size_t kWholeHugeFrom = size_t{1} << 20;

// The bytes mapped for a block of Size.
size_t MappedSpan(size_t Size) {
  return Size >= kWholeHugeFrom ? (Size + kHugePage - 1) & ~(kHugePage - 1) : Size;
}
// Under the sanitizer a block from its allocator costs an eighth of its size
// again in shadow memory, written in full when the block is freed: a block
// sized for a file of gigabytes (the decrypt road's) is mapped there too.
constexpr size_t kSanitizedMapFrom = size_t{1} << 30;

// Whether a block of Size bytes is a mapping of its own.
bool Mapped(size_t Size) { return kSanitized ? Size >= kSanitizedMapFrom : Size >= kMapFrom; }

// Blocks of sizes with the same room are the same block: a heap block or a
// mapping of its size exactly, or a mapping of whole 2 MB spans (of 2 MB or
// more, which no heap block and no other mapping reaches).
size_t Room(size_t Size) { return Mapped(Size) ? MappedSpan(Size) : Size; }

}  // namespace

void ClearZeroedSpan(uint8_t* Block, size_t Size) {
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

namespace {

// ---- bringing pages in ahead of their writer

// The workers bringing in one block's pages. The table is fixed and made of
// atomics and plain fields only, so that nothing of it is torn down at exit
// while a worker still runs; a block that finds every slot taken is simply
// not helped.
struct TPrefaultSlot {
  std::atomic<uint8_t*> block{nullptr};  // set while its workers run
  std::atomic<bool> stop{false};
  // Guards the fields below: held for a few instructions a step, so a spin
  // costs less than a system lock would.
  std::atomic_flag busy;
  // Of the workers below, those asked for that no thread has taken yet.
  std::atomic<int> waiting{0};
  int workers = 0;
  size_t next = 0;      // the next step to take, in the fill order
  size_t steps = 0;     // steps in [begin, end)
  uintptr_t anchor = 0;  // the first step in the fill order, where the owner starts
  uintptr_t begin = 0, end = 0;  // whole small pages of the block
  bool from_end = true;
};
constexpr int kPrefaultSlots = 4;
constinit TPrefaultSlot g_prefault[kPrefaultSlots];

// 2 MB a step: one request brings in 512 pages, and a release waits at most
// for one step.
constexpr size_t kPrefaultStep = kHugePage;
// Two workers: one alone was overtaken by a JPEG decoder where fresh pages
// are slow to come (a virtual machine whose host backs them on first use).
constexpr int kPrefaultWorkers = 2;

// The threads that run the workers: started as more workers are asked for
// at once than there are threads, at most one for every worker of every
// slot, and kept for the process's life, each waiting for the next worker
// asked for. A thread's end runs the C library's clean-up of its per-thread
// state, whose code a short process would otherwise never bring in; kept,
// the threads neither end nor start again with each picture.
constexpr int kMostCrew = kPrefaultSlots * kPrefaultWorkers;
constinit std::atomic<int> g_crew{0};    // threads started
constinit std::atomic<int> g_demand{0};  // workers asked for that have not ended
// Changes whenever a worker is asked for: idle threads sleep on it, through
// the system's own wait (rtl/DirectSystemCalls.h says why).
constinit std::atomic<uint32_t> g_asked{0};

class TSlotLock {
 public:
  explicit TSlotLock(TPrefaultSlot& Slot) : slot_(Slot) {
    while (slot_.busy.test_and_set(std::memory_order_acquire)) slot_.busy.wait(true, std::memory_order_relaxed);
  }
  ~TSlotLock() {
    slot_.busy.clear(std::memory_order_release);
    slot_.busy.notify_one();
  }
  TSlotLock(const TSlotLock&) = delete;
  TSlotLock& operator=(const TSlotLock&) = delete;

 private:
  TPrefaultSlot& slot_;
};

// Sets the slot's range to [Begin, End) and counts its steps from the
// anchor, which stays where the owner starts filling.
void SetRange(TPrefaultSlot& Slot, uintptr_t Begin, uintptr_t End) {
  Slot.begin = Begin;
  Slot.end = End;
  const uintptr_t first_step = Begin & ~uintptr_t(kPrefaultStep - 1);
  const uintptr_t last_step = (End - 1) & ~uintptr_t(kPrefaultStep - 1);
  Slot.steps = (last_step - first_step) / kPrefaultStep + 1;
}

// Looks at one byte of each page of [Begin, End), pages the system has
// just brought in. On a virtual machine whose host learns of a guest's
// page only when the guest's program first uses it, that first use costs
// a trap to the host (there, about as much again as bringing the page in):
// taken here, it is not taken by the owner as it writes. The load is the
// processor's own, not the language's: the owner may be writing the same
// bytes at the time, and a load changes nothing of them.
void TouchPages(uintptr_t Begin, uintptr_t End) {
  constexpr uintptr_t kPage = 4096;
  for (uintptr_t p = Begin; p < End; p += kPage) {
#if defined(__x86_64__) || defined(__i386__)
    uint8_t seen;
    asm volatile("movb (%1), %0" : "=q"(seen) : "r"(p));
#elif defined(__aarch64__)
    uint32_t seen;
    asm volatile("ldrb %w0, [%1]" : "=r"(seen) : "r"(p));
#else
    // Elsewhere the owner's first writes take the traps, as without this.
    break;
#endif
  }
}

// Takes steps on 2 MB boundaries in the order the writer goes; the
// workers of a block share its steps in order.
void PrefaultSteps(TPrefaultSlot* Slot) {
  for (;;) {
    uintptr_t bottom = 0, top = 0;
    {
      TSlotLock hold(*Slot);
      if (Slot->stop.load(std::memory_order_relaxed) || Slot->next >= Slot->steps) {
        g_demand.fetch_sub(1, std::memory_order_relaxed);
        if (--Slot->workers > 0) return;
        // The last worker out frees the slot while it holds it, so that an
        // owner widening the range either finds the workers still there or
        // the slot free, never a worker that has already decided to leave.
        Slot->block.store(nullptr, std::memory_order_release);
        break;
      }
      const size_t i = Slot->next++;
      const uintptr_t step = Slot->from_end ? Slot->anchor - i * kPrefaultStep : Slot->anchor + i * kPrefaultStep;
      bottom = std::max(Slot->begin, step);
      top = std::min(Slot->end, step + kPrefaultStep);
    }
#ifdef MADV_POPULATE_WRITE
    // Populating for writing takes the pages as a first write would, without
    // writing them: a row the owner has already written keeps its bytes. A
    // system without it (before Linux 5.14) says so, and the owner faults
    // as before.
    if (madvise(reinterpret_cast<void*>(bottom), top - bottom, MADV_POPULATE_WRITE) != 0)
      Slot->stop.store(true, std::memory_order_relaxed);
    else
      TouchPages(bottom, top);
#else
    (void)bottom;
    (void)top;
    Slot->stop.store(true, std::memory_order_relaxed);
#endif
  }
  Slot->block.notify_all();
}

// Takes back the workers of Slot that no thread has taken, under its lock;
// the last one out frees the slot. Whether it did.
bool TakeBackWaiting(TPrefaultSlot& Slot) {
  const int n = Slot.waiting.exchange(0, std::memory_order_acq_rel);
  if (n == 0) return false;
  g_demand.fetch_sub(n, std::memory_order_relaxed);
  Slot.workers -= n;
  if (Slot.workers > 0) return false;
  Slot.block.store(nullptr, std::memory_order_release);
  return true;
}

// A worker asked for and not yet taken, now taken; null when there is none.
TPrefaultSlot* TakeWaiting() {
  for (TPrefaultSlot& slot : g_prefault) {
    for (int n = slot.waiting.load(std::memory_order_acquire); n > 0;)
      if (slot.waiting.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return &slot;
  }
  return nullptr;
}

// A thread of the crew: runs the workers asked for, one after another.
[[noreturn]] void CrewLoop() {
  for (;;) {
    // Read before looking, so that a worker asked for after the look
    // changes it and the wait below does not sleep.
    const uint32_t seen = g_asked.load(std::memory_order_acquire);
    if (TPrefaultSlot* slot = TakeWaiting()) {
      PrefaultSteps(slot);
      continue;
    }
    WaitWhileEquals(g_asked, seen);
  }
}

// Wakes the crew for the workers just asked of Slot, starting threads where
// more workers are asked for than there are threads. Where no thread can be
// had at all, Slot's workers are taken back.
void CallCrew(TPrefaultSlot& Slot) {
  // The demand as asked: read again while threads start, it may already
  // have fallen by a worker the first new thread ran to its end, and the
  // crew would stay a thread short, to grow with a later block.
  const int demand = std::min(g_demand.load(std::memory_order_relaxed), kMostCrew);
  g_asked.fetch_add(1, std::memory_order_acq_rel);
  WakeAllWaiting(g_asked);
  for (int crew = g_crew.load(std::memory_order_relaxed); crew < demand;) {
    if (!g_crew.compare_exchange_weak(crew, crew + 1, std::memory_order_relaxed)) continue;
    try {
      std::thread(CrewLoop).detach();
    } catch (const std::system_error&) {
      g_crew.fetch_sub(1, std::memory_order_relaxed);
      if (crew > 0) return;
      // No thread at all: the writer faults the pages in itself.
      bool freed = false;
      {
        TSlotLock hold(Slot);
        freed = TakeBackWaiting(Slot);
      }
      if (freed) Slot.block.notify_all();
      return;
    }
    ++crew;
  }
}

// Stops the workers of Block, if any run, and waits for them to leave: the
// block's pages may go back to the system only then.
void StopPrefault(uint8_t* Block) {
  for (TPrefaultSlot& slot : g_prefault) {
    if (slot.block.load(std::memory_order_acquire) != Block) continue;
    slot.stop.store(true, std::memory_order_relaxed);
    // Workers no thread has taken are not waited for.
    bool freed = false;
    {
      TSlotLock hold(slot);
      if (slot.block.load(std::memory_order_relaxed) == Block) freed = TakeBackWaiting(slot);
    }
    if (freed) slot.block.notify_all();
    // No other block can take the slot before this one is released, so the
    // slot changes only when its last worker leaves.
    for (uint8_t* b = Block; b == Block; b = slot.block.load(std::memory_order_acquire)) slot.block.wait(b);
  }
}

// Widens the range of Block's running workers to [Begin, End); false when
// no workers of Block run.
bool WidenPrefault(uint8_t* Block, uintptr_t Begin, uintptr_t End) {
  for (TPrefaultSlot& slot : g_prefault) {
    if (slot.block.load(std::memory_order_acquire) != Block) continue;
    TSlotLock hold(slot);
    if (slot.block.load(std::memory_order_relaxed) != Block) return false;
    const size_t taken = slot.next;
    const size_t before = slot.steps;
    const uintptr_t edge = slot.from_end ? slot.begin : slot.end;
    SetRange(slot, std::min(slot.begin, Begin), std::max(slot.end, End));
    // The last step taken may have stopped short of a 2 MB step at the old
    // edge of the range: it is taken again, now whole.
    if (taken >= before && (edge & (kPrefaultStep - 1)) != 0) slot.next = before - 1;
    return true;
  }
  return false;
}

}  // namespace

void PrefaultZeroedBlock(uint8_t* Block, size_t Size, TFillOrder Order, size_t Most) {
  if (!Block || Size < kPrefaultFrom || Most < kPrefaultFrom) return;
  // The part the owner fills first, of whole small pages only: the ends of a
  // heap block share theirs with other blocks.
  const size_t part = std::min(Size, Most);
  const auto start = reinterpret_cast<uintptr_t>(Order == TFillOrder::FromEnd ? Block + (Size - part) : Block);
  const uintptr_t page = 4096;
  const uintptr_t begin = (start + page - 1) & ~(page - 1);
  const uintptr_t end = (start + part) & ~(page - 1);
  if (end <= begin) return;
  // A second call for a block whose workers still run lets them go further.
  if (WidenPrefault(Block, begin, end)) return;
  // Memory kept from an earlier block is in already.
  if (HugeRangeInMemory(reinterpret_cast<const uint8_t*>(begin), end - begin)) return;
  for (TPrefaultSlot& slot : g_prefault) {
    uint8_t* none = nullptr;
    if (!slot.block.compare_exchange_strong(none, Block, std::memory_order_acq_rel)) continue;
    const int n = kPrefaultWorkers;
    {
      TSlotLock hold(slot);
      slot.stop.store(false, std::memory_order_relaxed);
      slot.next = 0;
      slot.from_end = Order == TFillOrder::FromEnd;
      SetRange(slot, begin, end);
      slot.anchor = slot.from_end ? (end - 1) & ~uintptr_t(kPrefaultStep - 1) : begin & ~uintptr_t(kPrefaultStep - 1);
      slot.workers = n;
      g_demand.fetch_add(n, std::memory_order_relaxed);
      slot.waiting.store(n, std::memory_order_release);
    }
    CallCrew(slot);
    return;
  }
}

void PopulateZeroedBlock(uint8_t* Block, size_t Size) {
  if (!Block || !Mapped(Size)) return;
#ifdef MADV_POPULATE_WRITE
  madvise(Block, MappedSpan(Size), MADV_POPULATE_WRITE);
#endif
}

uint8_t* AllocateZeroedBlock(size_t Size) {
  if (Size == 0) return nullptr;
  void* p = nullptr;
  if (kSanitized && !Mapped(Size)) {
    p = std::calloc(Size, 1);
  } else if (Size >= kWholeHugeFrom) {
    p = MapHuge(MappedSpan(Size));
  } else if (Size >= kMapFrom) {
    p = MapAnonymous(Size);
  } else {
    p = std::calloc(Size, 1);
  }
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

void ReleaseZeroedBlock(uint8_t* Block, size_t Size) {
  if (!Block) return;
  if (Size >= kPrefaultFrom) StopPrefault(Block);
  if (Mapped(Size) && Size >= kWholeHugeFrom) {
    // Wiped, and kept for the next picture or returned to the system. Only
    // its first Size bytes were handed out.
    UnmapHuge(Block, MappedSpan(Size), Size);
  } else if (Mapped(Size)) {
    // The pages go back to the system: nothing of them stays readable.
    UnmapAnonymous(Block, Size);
  } else {
    // A heap block would keep the pixels (of a decrypted picture, perhaps)
    // for whoever is given it next.
    ClearZeroedSpan(Block, Size);
    std::free(Block);
  }
}

uint8_t* AllocateWorkBlock(size_t Size) {
  if (Size == 0) return nullptr;
  void* p = nullptr;
  if (kSanitized) {
    p = std::calloc(Size, 1);
  } else {
    p = MapAnonymous(Size);
  }
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

void ReleaseWorkBlock(uint8_t* Block, size_t Size) {
  if (!Block) return;
  if (kSanitized) {
    ClearZeroedSpan(Block, Size);
    std::free(Block);
  } else {
    UnmapAnonymous(Block, Size);
  }
}

bool RetakeZeroedBlock(uint8_t* Block, size_t OldSize, size_t NewSize) {
  if (!Block || NewSize == 0 || Room(OldSize) != Room(NewSize)) return false;
  if (OldSize >= kPrefaultFrom) StopPrefault(Block);
  if (OldSize > NewSize) std::memset(Block + NewSize, 0, OldSize - NewSize);
  return true;
}

uint8_t* GrowZeroedBlockAtFront(uint8_t* Block, size_t Size, size_t& NewSize) {
  if (!Block || Size == 0) {
    Block = AllocateZeroedBlock(NewSize);
    return Block;
  }
  if (NewSize <= Size) {
    NewSize = Size;
    return Block;
  }
  if (!(Mapped(Size) && Size >= kWholeHugeFrom)) {
    uint8_t* grown = AllocateZeroedBlock(NewSize);
    std::memcpy(grown + (NewSize - Size), Block, Size);
    ReleaseZeroedBlock(Block, Size);
    return grown;
  }
  // Whole 2 MB spans before the old ones: the new block's size keeps the old
  // spans whole at its end, so that it is released as the span it is mapped.
  const size_t before = (NewSize - Size + kHugePage - 1) & ~(kHugePage - 1);
  const size_t span = MappedSpan(Size);
  uint8_t* grown = MapHuge(span + before);
  if (!grown) throw std::bad_alloc();
  // Workers bringing the old pages in hold their addresses: they stop
  // before the pages move.
  if (Size >= kPrefaultFrom) StopPrefault(Block);
  // The old pages replace those at the end of the new mapping (kept memory
  // there, if any, goes back to the system), both on 2 MB boundaries. A move
  // refused leaves the old block where it was; the new mapping, perhaps
  // partly gone by then, goes whole.
  if (mremap(Block, span, span, MREMAP_MAYMOVE | MREMAP_FIXED, grown + before) == MAP_FAILED) {
    UnmapAnonymous(grown, span + before);
    throw std::bad_alloc();
  }
  NewSize = Size + before;
  return grown;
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

bool TZeroedMemory::Retake(size_t Size) {
  if (!data_ || !RetakeZeroedBlock(data_, size_, Size)) return false;
  size_ = Size;
  return true;
}

void TZeroedMemory::clear() {
  ReleaseZeroedBlock(data_, size_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}
