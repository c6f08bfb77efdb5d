#include "rtl/TThreadPool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(TThreadPool, EveryIndexRunsOnceInBandsOfAtLeastMinBand) {
  TThreadPool pool(3);
  for (int64_t count : {1, 7, 100, 1001}) {
    for (int64_t min_band : {1, 16}) {
      std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
      std::atomic<int> short_bands{0};
      pool.ParallelFor(count, min_band, [&](int64_t first, int64_t last) {
        if (last - first < min_band && last != count) ++short_bands;
        for (int64_t i = first; i < last; ++i) ++hits[static_cast<size_t>(i)];
      });
      for (auto& h : hits) ASSERT_EQ(h.load(), 1) << count << " " << min_band;
      EXPECT_EQ(short_bands.load(), 0);
    }
  }
}

TEST(TThreadPool, ErrorsComeBackAndNestedLoopsRunInTheirBand) {
  TThreadPool pool(2);
  EXPECT_THROW(pool.ParallelFor(100, 1,
                                [](int64_t first, int64_t) {
                                  if (first > 50) throw std::runtime_error("band");
                                }),
               std::runtime_error);
  // The pool is usable again, and a loop inside a band does not wait for it.
  std::atomic<int64_t> total{0};
  pool.ParallelFor(8, 1, [&](int64_t first, int64_t last) {
    for (int64_t i = first; i < last; ++i)
      pool.ParallelFor(10, 1, [&](int64_t a, int64_t b) { total += b - a; });
  });
  EXPECT_EQ(total.load(), 80);
  // With one thread allowed, the caller runs the whole range as one band.
  pool.SetMaxThreads(1);
  int bands = 0;
  pool.ParallelFor(1000, 1, [&](int64_t, int64_t) { ++bands; });
  EXPECT_EQ(bands, 1);
}

// A loop that only pays when split is refused, without running, where it
// would run on the calling thread alone; elsewhere it runs like any other.
TEST(TThreadPool, TryParallelForRunsOnlyWhereTheLoopSplits) {
  TThreadPool pool(3);
  std::atomic<int64_t> total{0};
  EXPECT_TRUE(pool.TryParallelFor(5, 1, [&](int64_t a, int64_t b) { total += b - a; }));
  EXPECT_EQ(total.load(), 5);
  // Inside a band of another loop, and with one thread allowed.
  std::atomic<int> refused{0};
  pool.ParallelFor(4, 1, [&](int64_t, int64_t) {
    if (!pool.TryParallelFor(5, 1, [&](int64_t, int64_t) { ++total; })) ++refused;
  });
  EXPECT_EQ(refused.load(), 4);
  pool.SetMaxThreads(1);
  EXPECT_FALSE(pool.TryParallelFor(5, 1, [&](int64_t, int64_t) { ++total; }));
  EXPECT_EQ(total.load(), 5);
}

namespace {

// Waits, for at most ten seconds, until Ready holds.
template <class F>
bool WaitFor(F Ready) {
  for (int i = 0; i < 10000 && !Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Ready();
}

}  // namespace

// The helpers run at the same time as the caller's own work (each sees the
// others and the caller at work), once each, and no more of them than the
// pool lets a loop use; the call returns after all of them.
TEST(TThreadPool, RunBesideRunsHelpersAtOnceWithTheCaller) {
  TThreadPool pool(3);
  for (int32_t asked : {1, 3, 5}) {
    const int32_t want = std::min(asked, 3);
    std::vector<std::atomic<int>> ran(4);
    std::atomic<int> started{0}, finished{0};
    std::atomic<bool> main_done{false};
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> on_caller{false};
    const bool run = pool.TryRunBeside(
        asked,
        [&](int64_t i) {
          if (std::this_thread::get_id() == caller) on_caller = true;
          ++ran[static_cast<size_t>(i)];
          ++started;
          WaitFor([&] { return main_done.load(); });
          ++finished;
        },
        [&] {
          EXPECT_TRUE(WaitFor([&] { return started.load() == want; })) << asked;
          main_done = true;
        });
    EXPECT_TRUE(run);
    EXPECT_EQ(finished.load(), want) << "returned before its helpers";
    EXPECT_FALSE(on_caller.load());
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)].load(), i < want ? 1 : 0) << asked;
  }
}

// Refused, with nothing run, where the work would not be shared: no helper
// asked for, one thread allowed, or called from inside a band. Loops that
// Main starts run on its thread alone, and errors come back.
TEST(TThreadPool, RunBesideRefusesWhereNothingSplitsAndRaisesErrors) {
  TThreadPool pool(2);
  int calls = 0;
  const auto beside = [&](int64_t) { ++calls; };
  const auto main = [&] { ++calls; };
  EXPECT_FALSE(pool.TryRunBeside(0, beside, main));
  std::atomic<int> refused{0};
  pool.ParallelFor(3, 1, [&](int64_t, int64_t) {
    if (!pool.TryRunBeside(1, [](int64_t) {}, [] {})) ++refused;
  });
  EXPECT_EQ(refused.load(), 3);
  EXPECT_EQ(calls, 0);

  int bands = 0;
  bool tried = true;
  EXPECT_TRUE(pool.TryRunBeside(
      1, [](int64_t) {},
      [&] {
        pool.ParallelFor(1000, 1, [&](int64_t, int64_t) { ++bands; });
        tried = pool.TryParallelFor(1000, 1, [](int64_t, int64_t) {});
      }));
  EXPECT_EQ(bands, 1);
  EXPECT_FALSE(tried);

  std::atomic<bool> stop{false};
  EXPECT_THROW(pool.TryRunBeside(
                   2, [&](int64_t) { WaitFor([&] { return stop.load(); }); },
                   [&] {
                     stop = true;
                     throw std::runtime_error("main");
                   }),
               std::runtime_error);
  EXPECT_THROW(pool.TryRunBeside(
                   2,
                   [&](int64_t i) {
                     if (i == 1) throw std::runtime_error("helper");
                   },
                   [] {}),
               std::runtime_error);
  // Usable again afterwards.
  std::atomic<int64_t> total{0};
  pool.ParallelFor(10, 1, [&](int64_t a, int64_t b) { total += b - a; });
  EXPECT_EQ(total.load(), 10);

  pool.SetMaxThreads(1);
  EXPECT_FALSE(pool.TryRunBeside(2, beside, main));
  EXPECT_EQ(calls, 0);
}

// A process held to some cores (taskset, a container's CPU set) counts those,
// not the machine's: a thread held to two of its cores sees two.
TEST(TThreadPool, UsableCoresFollowTheAffinityMask) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(TThreadPool::UsableCores(), CPU_COUNT(&allowed));
  if (CPU_COUNT(&allowed) < 3) GTEST_SKIP() << "fewer than three cores allowed";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++kept;
    }
  int32_t seen = 0;
  std::thread held([&] {
    if (::pthread_setaffinity_np(::pthread_self(), sizeof two, &two) == 0) seen = TThreadPool::UsableCores();
  });
  held.join();
  EXPECT_EQ(seen, 2);
}

namespace {

// The threads of this process, as the system lists them.
int ProcessThreads() {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    (void)entry;
    ++n;
  }
  return n;
}

}  // namespace

// A pool starts a worker's thread only when a loop first asks for that many
// helpers, and keeps it for the loops after: work that never splits costs no
// thread, and a loop that splits in two costs one.
TEST(TThreadPool, WorkersStartWhenALoopFirstNeedsThem) {
  // ThreadSanitizer starts a thread of its own when the process makes its
  // first one: one made and joined first leaves only the pool's to count.
  std::thread([] {}).join();
  const int before = ProcessThreads();
  TThreadPool pool(3);
  EXPECT_EQ(ProcessThreads(), before) << "threads started before any loop";
  pool.ParallelFor(1, 1, [](int64_t, int64_t) {});
  EXPECT_EQ(ProcessThreads(), before);
  std::atomic<int> helped{0};
  ASSERT_TRUE(pool.TryRunBeside(1, [&](int64_t) { ++helped; }, [] {}));
  EXPECT_EQ(helped.load(), 1);
  EXPECT_EQ(ProcessThreads(), before + 1);
  std::atomic<int64_t> total{0};
  pool.ParallelFor(1000, 1, [&](int64_t first, int64_t last) { total += last - first; });
  EXPECT_EQ(total.load(), 1000);
  EXPECT_EQ(ProcessThreads(), before + 3);
  ASSERT_TRUE(pool.TryRunBeside(3, [&](int64_t) { ++helped; }, [] {}));
  EXPECT_EQ(helped.load(), 4);
  EXPECT_EQ(ProcessThreads(), before + 3);
}
