/*
 * Puts each question to the kernel through syscall() itself. Where a call fails, it falls back to
 * 0 or to the hardware thread count.
 */
#include "rtl/DirectSystemCalls.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <thread>

// The futex calls below take the atomic's address as the kernel's 32-bit word.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the system waits on the atomic's own word");

int64_t MonotonicNanoseconds() {
  timespec ts{};
  // A failure reads as 0 nanoseconds.
  if (syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &ts) != 0) return 0;
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int32_t AffinityCoreCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The system call gives the bytes of the mask it wrote.
  const long bytes = syscall(SYS_sched_getaffinity, 0, sizeof set, &set);
  if (bytes <= 0) {
    // A mask wider than cpu_set_t holds (over 1024 cores): the machine's count.
    return std::max(static_cast<int32_t>(std::thread::hardware_concurrency()), 1);
  }
  // Counts only the bytes the kernel wrote, capped at the set's size, and never reports fewer than
  // 1 core.
  return std::max(CPU_COUNT_S(static_cast<size_t>(std::min<long>(bytes, sizeof set)), &set), 1);
}

uint64_t PhysicalMemoryBytes() {
  struct sysinfo info{};
  if (syscall(SYS_sysinfo, &info) != 0) return 0;
  const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  // totalram counts units of mem_unit bytes. The product saturates at UINT64_MAX instead of
  // wrapping.
  return static_cast<uint64_t>(info.totalram) > UINT64_MAX / unit ? UINT64_MAX : info.totalram * unit;
}

void WaitWhileEquals(const std::atomic<uint32_t>& Word, uint32_t Expected) {
  // Checking first skips the system call. The kernel compares again atomically, so a change made
  // after this load makes the wait return at once.
  if (Word.load(std::memory_order_acquire) != Expected) return;
  syscall(SYS_futex, &Word, FUTEX_WAIT_PRIVATE, Expected, nullptr, nullptr, 0);
}

void WakeAllWaiting(const std::atomic<uint32_t>& Word) {
  // INT_MAX as the count wakes every waiter.
  syscall(SYS_futex, &Word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
