// Threads that work beside each other: where each was last seen, and moving
// off a core the two share.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "rtl/CoreMark.h"
#include "rtl/StepAside.h"

namespace {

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

// A mark tells nothing before its thread is seen, then whether the thread
// was last seen on the caller's core or on another.
TEST(TCoreMark, TellsWhereTheWorkerWasLastSeen) {
  const std::vector<int> cores = AllowedCores();
  if (cores.size() < 2) GTEST_SKIP() << "one core allowed";
  TCoreMark mark;
  OnCore(cores[0], [&] {
    EXPECT_FALSE(mark.Here());
    EXPECT_FALSE(mark.Elsewhere());
    mark.Update();
    EXPECT_TRUE(mark.Here());
    EXPECT_FALSE(mark.Elsewhere());
  });
  OnCore(cores[1], [&] {
    EXPECT_FALSE(mark.Here());
    EXPECT_TRUE(mark.Elsewhere());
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
