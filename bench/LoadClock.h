#pragma once
// The clock of one load inside a measuring process (imaging_convert --loads,
// imaging_peer_decode --loads): its wall time and the processor time the
// whole process spent meanwhile, on every thread (helpers that decode or
// bring pages in beside the loader count: a load that wins on the clock by
// burning several cores has not won on a busy machine). The tables read the
// line it prints back from the process's error stream.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace bench {

inline double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class TLoadClock {
 public:
  TLoadClock() : wall_(std::chrono::steady_clock::now()), cpu_(ProcessCpuSeconds()) {}

  // "WALL CPU" in seconds, on a line of its own on standard error.
  void Print() const {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
    std::fprintf(stderr, "%.6f %.6f\n", wall, ProcessCpuSeconds() - cpu_);
  }

 private:
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

// The process does nothing for Seconds, as a viewer does while its picture
// is looked at: the system may meanwhile take back what the process gave
// up (freed pages, on a virtual machine the host's backing of them) and
// let the cores sleep.
inline void Idle(double Seconds) {
  if (Seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
}

}  // namespace bench
