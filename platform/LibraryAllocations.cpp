#include "platform/LibraryAllocations.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/AnonymousMapping.h"
#include "platform/ZeroedBlock.h"

namespace {

// From here on a block comes from a mapping of its own, of at least the
// size from which ZeroedBlock.h maps whole 2 MB spans (a tile's coded data
// of a few megabytes then comes back as kept memory, and what the block
// does not use costs nothing).
constexpr size_t kLargeFrom = size_t{2} << 20;
constexpr size_t kHugeBlock = size_t{4} << 20;
// Working buffers from here up to kLargeFrom (a wavelet pass's rows, taken
// and freed by every job) are kept for the next taker when freed, cleared,
// instead of going back to the system and faulting in afresh; in sizes of
// kMediumStep, at most kMediumKept bytes of them.
constexpr size_t kMediumFrom = size_t{64} << 10;
constexpr size_t kMediumStep = size_t{64} << 10;
constexpr size_t kMediumKept = size_t{32} << 20;

// How a routed block was made, and so how it goes back. Decided once, when
// the block is made: a medium block's size rounded up to its step may reach
// kLargeFrom, so the size cannot tell the two apart afterwards.
enum class TRouted : uint8_t { Medium, Large };
struct TRoutedBlock {
  size_t size = 0;  // rounded up for the medium ones: what the release needs
  TRouted kind = TRouted::Medium;
};

// The routed blocks, and the medium blocks kept for reuse by size. The
// library allocates from its worker threads too. Never freed: blocks may
// outlive the program's exit.
std::mutex& BlocksLock() {
  static std::mutex m;
  return m;
}
std::unordered_map<void*, TRoutedBlock>& Blocks() {
  static auto* blocks = new std::unordered_map<void*, TRoutedBlock>();
  return *blocks;
}
std::unordered_map<size_t, std::vector<void*>>& Kept() {
  static auto* kept = new std::unordered_map<size_t, std::vector<void*>>();
  return *kept;
}
size_t g_kept_bytes = 0;

// A medium block of at least Size bytes, zeroed: a kept one or a new mapping.
void* TakeMedium(size_t Size, size_t Alignment) {
  if (Alignment > static_cast<size_t>(sysconf(_SC_PAGESIZE))) return nullptr;
  const size_t size = (Size + kMediumStep - 1) / kMediumStep * kMediumStep;
  try {
    const std::lock_guard<std::mutex> g(BlocksLock());
    void* p = nullptr;
    auto it = Kept().find(size);
    if (it != Kept().end() && !it->second.empty()) {
      p = it->second.back();
      it->second.pop_back();
      g_kept_bytes -= size;
    } else {
      p = MapAnonymous(size);
      if (!p) return nullptr;
    }
    Blocks().emplace(p, TRoutedBlock{size, TRouted::Medium});
    return p;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Gives a medium block back: cleared (nothing of the picture stays in it,
// and the next taker finds zeros) and kept, or unmapped past the limit.
void ReleaseMedium(void* Block, size_t Size) {
  std::memset(Block, 0, Size);
  {
    const std::lock_guard<std::mutex> g(BlocksLock());
    if (g_kept_bytes + Size <= kMediumKept) {
      try {
        Kept()[Size].push_back(Block);
        g_kept_bytes += Size;
        return;
      } catch (const std::bad_alloc&) {
      }
    }
  }
  UnmapAnonymous(Block, Size);
}

void* TakeLarge(size_t Size, size_t Alignment) {
  Size = std::max(Size, kHugeBlock);
  uint8_t* p = nullptr;
  try {
    p = AllocateZeroedBlock(Size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (reinterpret_cast<uintptr_t>(p) % Alignment != 0) {
    ReleaseZeroedBlock(p, Size);
    return nullptr;
  }
  try {
    const std::lock_guard<std::mutex> g(BlocksLock());
    Blocks().emplace(p, TRoutedBlock{Size, TRouted::Large});
  } catch (const std::bad_alloc&) {
    ReleaseZeroedBlock(p, Size);
    return nullptr;
  }
  return p;
}

// A routed block, which leaves the table; of size 0 for a heap block.
TRoutedBlock GiveBack(void* Block) {
  const std::lock_guard<std::mutex> g(BlocksLock());
  const auto it = Blocks().find(Block);
  if (it == Blocks().end()) return {};
  const TRoutedBlock block = it->second;
  Blocks().erase(it);
  return block;
}

size_t RoutedSize(void* Block) {
  const std::lock_guard<std::mutex> g(BlocksLock());
  const auto it = Blocks().find(Block);
  return it == Blocks().end() ? 0 : it->second.size;
}

// A routed block of Size bytes, zeroed, or null for the heap to give.
void* TakeRouted(size_t Size, size_t Alignment) {
  if (Size >= kLargeFrom) return TakeLarge(Size, Alignment);
  if (Size >= kMediumFrom) return TakeMedium(Size, Alignment);
  return nullptr;
}

void* RoutedMalloc(size_t Size) {
  if (void* p = TakeRouted(Size, alignof(std::max_align_t))) return p;
  return std::malloc(Size);
}

void* RoutedCalloc(size_t Count, size_t Size) {
  if (Size != 0 && Count > SIZE_MAX / Size) return nullptr;
  // Routed blocks are zeroed already.
  if (void* p = TakeRouted(Count * Size, alignof(std::max_align_t))) return p;
  return std::calloc(Count, Size);
}

void RoutedFree(void* Block) {
  if (!Block) return;
  const TRoutedBlock block = GiveBack(Block);
  if (!block.size) return std::free(Block);
  if (block.kind == TRouted::Large) return ReleaseZeroedBlock(static_cast<uint8_t*>(Block), block.size);
  ReleaseMedium(Block, block.size);
}

void* RoutedRealloc(void* Block, size_t Size) {
  if (!Block) return RoutedMalloc(Size);
  const size_t routed = RoutedSize(Block);
  if (!routed && Size < kMediumFrom) return std::realloc(Block, Size);
  // A routed block holds what it held and up to its own size.
  if (routed && Size <= routed && Size >= routed / 2) return Block;
  if (Size == 0) {
    RoutedFree(Block);
    return nullptr;
  }
  // A routed block that grows takes half as much again as it had: a
  // library that grows an array a little at a time (a code stream's list of
  // markers, a hundred entries more each time) then copies it a few times,
  // not once for each step.
  const size_t grown = routed && Size > routed ? std::max(Size, routed + routed / 2) : Size;
  void* moved = RoutedMalloc(grown);
  if (!moved) return nullptr;
  const size_t old = routed ? routed : malloc_usable_size(Block);
  std::memcpy(moved, Block, std::min(old, Size));
  RoutedFree(Block);
  return moved;
}

int RoutedPosixMemalign(void** Out, size_t Alignment, size_t Size) {
  if (Alignment <= static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    if (void* p = TakeRouted(Size, Alignment)) {
      *Out = p;
      return 0;
    }
  }
  return posix_memalign(Out, Alignment, Size);
}

struct TRoute {
  const char* name;
  void* to;
};
const TRoute kRoutes[] = {
    {"malloc", reinterpret_cast<void*>(&RoutedMalloc)},
    {"calloc", reinterpret_cast<void*>(&RoutedCalloc)},
    {"realloc", reinterpret_cast<void*>(&RoutedRealloc)},
    {"free", reinterpret_cast<void*>(&RoutedFree)},
    {"posix_memalign", reinterpret_cast<void*>(&RoutedPosixMemalign)},
};

// The loader has made the dynamic section's addresses absolute on this
// system; a section left as stored holds offsets from the library's base.
uintptr_t At(const link_map* Map, ElfW(Addr) Value) {
  return Value < Map->l_addr ? Map->l_addr + Value : Value;
}

// Writes Target into the import slot at Slot, opening its page for writing
// for the moment when the loader has closed it (a library bound at load).
bool SetSlot(uintptr_t Slot, void* Target) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  void* start = reinterpret_cast<void*>(Slot & ~(page - 1));
  if (mprotect(start, page, PROT_READ | PROT_WRITE) != 0) return false;
  std::memcpy(reinterpret_cast<void*>(Slot), &Target, sizeof Target);
  return true;
}

}  // namespace

bool RouteLargeLibraryAllocations(const void* Symbol) {
#if !defined(__x86_64__)
  // The relocation kinds read below are this architecture's.
  (void)Symbol;
  (void)SetSlot;
  return false;
#else
  Dl_info info{};
  link_map* map = nullptr;
  if (!Symbol || !dladdr1(Symbol, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map || !map->l_ld)
    return false;
  const ElfW(Sym)* symbols = nullptr;
  const char* names = nullptr;
  uintptr_t plt = 0, rela = 0;
  size_t plt_size = 0, rela_size = 0;
  for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(At(map, d->d_un.d_ptr)); break;
      case DT_STRTAB: names = reinterpret_cast<const char*>(At(map, d->d_un.d_ptr)); break;
      case DT_JMPREL: plt = At(map, d->d_un.d_ptr); break;
      case DT_PLTRELSZ: plt_size = d->d_un.d_val; break;
      case DT_RELA: rela = At(map, d->d_un.d_ptr); break;
      case DT_RELASZ: rela_size = d->d_un.d_val; break;
      default: break;
    }
  }
  if (!symbols || !names) return false;
  // Calls through the procedure linkage table, and addresses taken of the
  // functions (global data slots).
  bool routed = false;
  for (const auto& [table, size] : {std::pair{plt, plt_size}, std::pair{rela, rela_size}}) {
    if (!table) continue;
    const auto* r = reinterpret_cast<const ElfW(Rela)*>(table);
    for (size_t i = 0; i < size / sizeof(ElfW(Rela)); ++i) {
      const auto type = ELF64_R_TYPE(r[i].r_info);
      if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
      const char* name = names + symbols[ELF64_R_SYM(r[i].r_info)].st_name;
      for (const TRoute& route : kRoutes)
        if (std::strcmp(name, route.name) == 0) {
          if (!SetSlot(map->l_addr + r[i].r_offset, route.to)) return routed;
          routed = true;
        }
    }
  }
  return routed;
#endif
}
