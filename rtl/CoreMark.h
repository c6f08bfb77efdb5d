// Where a working thread runs, for the threads that work beside it.
//
// Two threads that hand work to each other may be placed on one core by the
// scheduler (a thread woken is often put where its waker runs), where they
// take turns while other cores stand idle: a thread that finds itself on its
// partner's core steps aside (rtl/StepAside.h).
#pragma once

#include <atomic>
#include <cstdint>

// The core the calling thread runs on at this moment, or -1 where the system
// does not tell.
int32_t CurrentCore();

// Tells the core a working thread last ran on, to the threads beside it.
class TCoreMark {
 public:
  // Called by the working thread as it goes.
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
