// Moving a thread off a core it shares with the thread it works beside.
//
// Two threads that hand work to each other may be placed on one core by the
// scheduler (a thread woken is often put where its waker runs) and then take
// turns there while other cores stand idle, until a balancer moves one of
// them. A thread that finds itself on its partner's core steps aside: it
// leaves that core out of the cores it may run on, which moves it at once,
// and takes the core back when the work is done.
#pragma once

#include <sched.h>

#include <cstdint>

// Made and ended on the thread that steps aside.
class TStepAside {
 public:
  TStepAside() = default;
  // The thread's cores as they were, if it stepped aside.
  ~TStepAside();
  TStepAside(const TStepAside&) = delete;
  TStepAside& operator=(const TStepAside&) = delete;

  // Leaves Core, where the calling thread runs now: true when the thread may
  // now run only elsewhere. Tried once: does nothing after the first call,
  // and nothing where Core is the only one the thread may run on.
  bool Leave(int32_t Core);

 private:
  cpu_set_t kept_{};
  bool tried_ = false;
  bool left_ = false;
};
