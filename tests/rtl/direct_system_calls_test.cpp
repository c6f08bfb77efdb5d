#include "rtl/DirectSystemCalls.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

// Each answer against the C library's own way of asking.
TEST(DirectSystemCalls, AgreeWithTheLibrary) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(AffinityCoreCount(), CPU_COUNT(&set));

  const auto pages = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES));
  const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  EXPECT_EQ(PhysicalMemoryBytes(), pages * page);

  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const int64_t before = int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
  const int64_t ours = MonotonicNanoseconds();
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const int64_t after = int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
  EXPECT_LE(before, ours);
  EXPECT_LE(ours, after);
}

// The affinity a process is started with is what it counts.
TEST(DirectSystemCalls, CountsTheAffinityMask) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int32_t counted = AffinityCoreCount();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(counted, 1);
}

// A waiter returns at once on a word already changed, and wakes when the
// word changes and the waiting are woken.
TEST(DirectSystemCalls, WaitsWhileTheWordHoldsItsValue) {
  std::atomic<uint32_t> word{7};
  WaitWhileEquals(word, 6);  // returns at once

  std::atomic<int> woken{0};
  std::thread waiters[3];
  for (std::thread& t : waiters)
    t = std::thread([&] {
      while (word.load(std::memory_order_acquire) == 7) WaitWhileEquals(word, 7);
      woken.fetch_add(1);
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woken.load(), 0);
  word.store(8, std::memory_order_release);
  WakeAllWaiting(word);
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);
}
