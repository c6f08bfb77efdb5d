// Waiting a moment for another thread by watching memory instead of
// sleeping.
//
// A thread that sleeps on a condition is woken by the thread it waits for,
// and the scheduler may place it on the waker's core: the two then take
// turns on that core while other cores stand idle, until a balancer moves
// one away. A wait of a fraction of a millisecond is better spent watching:
// neither thread sleeps, so neither is placed anew. A thread watches only
// while the one it waits for runs on another core (on the same core it would
// take the time the other needs) and only for a while; then it sleeps as
// before.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// The core the calling thread runs on at this moment, or -1 where the system
// does not tell.
int32_t CurrentCore();

// Tells the core a working thread last ran on, to the threads that wait for
// it.
class TCoreMark {
 public:
  // Called by the working thread as it goes, at least before each wait of
  // another thread may begin.
  void Update() { core_.store(CurrentCore(), std::memory_order_relaxed); }
  // Whether the working thread was last seen on a core other than the
  // caller's.
  bool Elsewhere() const {
    const int32_t core = core_.load(std::memory_order_relaxed);
    return core >= 0 && core != CurrentCore();
  }
  // Whether it was last seen on the caller's core.
  bool Here() const {
    const int32_t core = core_.load(std::memory_order_relaxed);
    return core >= 0 && core == CurrentCore();
  }

 private:
  std::atomic<int32_t> core_{-1};
};

// One step of a watch: tells the core the thread is waiting.
inline void RelaxCore() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#endif
}

// Watches until Ready() holds and returns true; false once Most has passed
// or as soon as Worker's thread is seen on the caller's core, when the
// caller should sleep instead. Ready reads what the worker publishes with
// acquire loads.
template <class Ready>
bool SpinUntil(Ready&& ready, const TCoreMark& Worker, std::chrono::microseconds Most) {
  using Clock = std::chrono::steady_clock;
  // The clock and the core are asked every few dozen steps: both cost more
  // than a look at the memory.
  constexpr int kStepsBetweenChecks = 64;
  const Clock::time_point until = Clock::now() + Most;
  for (;;) {
    for (int i = 0; i < kStepsBetweenChecks; ++i) {
      if (ready()) return true;
      RelaxCore();
    }
    if (!Worker.Elsewhere() || Clock::now() >= until) return ready();
  }
}
