// The process's heap allocations seen through the sanitizer runtimes'
// allocation hook: how many it made, and the largest single block it asked
// for. The largest is the check that a load never lets a library take a
// block the size a file claims, whatever it touches of it (an untouched
// block costs no resident memory, but is a mapping all the same, and under
// the sanitizers it is poisoned page by page); the count, that a routine
// takes no memory per call. Only builds with a sanitizer have the hook.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NOBRIVO_ALLOCATION_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NOBRIVO_ALLOCATION_HOOK 1
#endif
#endif
#ifdef NOBRIVO_ALLOCATION_HOOK
// GCC ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#endif

namespace test_memory {

inline std::atomic<size_t>& LargestBlock() {
  static std::atomic<size_t> largest{0};
  return largest;
}

inline std::atomic<int64_t>& Allocations() {
  static std::atomic<int64_t> count{0};
  return count;
}

// Installs the hook (once: it cannot be removed, and stays); false where
// the build has none.
inline bool HookInstalled() {
#ifdef NOBRIVO_ALLOCATION_HOOK
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(
      [](const volatile void*, size_t Size) {
        Allocations().fetch_add(1, std::memory_order_relaxed);
        std::atomic<size_t>& largest = LargestBlock();
        for (size_t seen = largest.load(std::memory_order_relaxed);
             Size > seen && !largest.compare_exchange_weak(seen, Size, std::memory_order_relaxed);) {
        }
      },
      [](const volatile void*) {}) != 0;
  return installed;
#else
  return false;
#endif
}

// Starts counting the largest block again; false where the build has no
// hook.
inline bool ResetLargestBlock() {
  const bool installed = HookInstalled();
  LargestBlock().store(0, std::memory_order_relaxed);
  return installed;
}

}  // namespace test_memory
