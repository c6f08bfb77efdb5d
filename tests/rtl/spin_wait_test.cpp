// Threads that wait for each other: watching for the other's progress only
// while it runs on another core, and moving off a core the two share.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "rtl/SpinWait.h"
#include "rtl/StepAside.h"

namespace {

using namespace std::chrono_literals;

// The cores the test may run on.
std::vector<int> AllowedCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  std::vector<int> cores;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cores;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) cores.push_back(cpu);
  return cores;
}

bool HoldTo(int Core) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(Core, &one);
  return ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one) == 0;
}

// Runs Body on a thread of its own held to one core: the test's own thread
// keeps all its cores.
template <class Body>
void OnCore(int Core, Body body) {
  std::thread t([&] {
    ASSERT_TRUE(HoldTo(Core));
    body();
  });
  t.join();
}

}  // namespace

TEST(SpinUntil, SeesWhatAWorkerOnAnotherCorePublishes) {
  const std::vector<int> cores = AllowedCores();
  if (cores.size() < 2) GTEST_SKIP() << "one core allowed";
  TCoreMark worker_core;
  std::atomic<int> published{0};
  std::atomic<bool> marked{false};
  std::thread worker([&] {
    EXPECT_TRUE(HoldTo(cores[1]));
    worker_core.Update();
    marked = true;
    std::this_thread::sleep_for(2ms);
    published.store(1, std::memory_order_release);
  });
  OnCore(cores[0], [&] {
    while (!marked) std::this_thread::yield();
    EXPECT_TRUE(worker_core.Elsewhere());
    EXPECT_TRUE(SpinUntil([&] { return published.load(std::memory_order_acquire) == 1; },
                          worker_core, 10s));
  });
  worker.join();
}

TEST(SpinUntil, GivesUpAtOnceOnTheWorkersCoreOrOneNotSeenYet) {
  const std::vector<int> cores = AllowedCores();
  ASSERT_FALSE(cores.empty());
  OnCore(cores[0], [&] {
    TCoreMark unseen;
    EXPECT_FALSE(unseen.Elsewhere());
    TCoreMark same;
    same.Update();
    EXPECT_FALSE(same.Elsewhere());
    // A budget the test would notice: neither watch may use it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SpinUntil([] { return false; }, unseen, 60s));
    EXPECT_FALSE(SpinUntil([] { return false; }, same, 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    // What is ready is seen, wherever the worker runs.
    EXPECT_TRUE(SpinUntil([] { return true; }, same, 60s));
  });
}

TEST(SpinUntil, GivesUpWhenTheTimeIsUp) {
  const std::vector<int> cores = AllowedCores();
  if (cores.size() < 2) GTEST_SKIP() << "one core allowed";
  TCoreMark elsewhere;
  OnCore(cores[1], [&] { elsewhere.Update(); });
  OnCore(cores[0], [&] {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SpinUntil([] { return false; }, elsewhere, 20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
  });
}

// A thread on its partner's core moves off it at once, and has its cores
// back once the work is done; one held to a single core stays.
TEST(TStepAside, MovesOffTheCoreAndGivesItBack) {
  const std::vector<int> cores = AllowedCores();
  if (cores.size() < 2) GTEST_SKIP() << "one core allowed";
  std::thread t([&] {
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(cores[0], &two);
    CPU_SET(cores[1], &two);
    ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof two, &two), 0);
    {
      TStepAside aside;
      const int32_t left = CurrentCore();
      ASSERT_TRUE(left == cores[0] || left == cores[1]);
      EXPECT_TRUE(aside.Leave(left));
      EXPECT_NE(CurrentCore(), left);
      EXPECT_FALSE(aside.Leave(CurrentCore())) << "steps aside once";
    }
    cpu_set_t now;
    ASSERT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof now, &now), 0);
    EXPECT_TRUE(CPU_EQUAL(&now, &two));
  });
  t.join();
  OnCore(cores[0], [&] {
    TStepAside aside;
    EXPECT_FALSE(aside.Leave(CurrentCore()));
    EXPECT_EQ(CurrentCore(), cores[0]);
  });
}
