#pragma once
// Pinning a benchmark, and so every process it starts, to a set of cores:
// ours and a peer's tool then run on the same ones. The list is written as
// taskset takes it: "0-3", "0,2,4", or both mixed.
#include <sched.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace bench {

// The cores of List as a set; false when it names none.
inline bool ParseCores(const std::string& List, cpu_set_t& Set) {
  CPU_ZERO(&Set);
  std::stringstream in(List);
  std::string part;
  int count = 0;
  while (std::getline(in, part, ',')) {
    const size_t dash = part.find('-');
    const int first = std::atoi(part.c_str()), last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
    for (int c = first; c <= last && c < CPU_SETSIZE; ++c, ++count) CPU_SET(c, &Set);
  }
  return count > 0;
}

// Pins the calling process to the cores of List; false when it names none
// or the system refuses them.
inline bool PinToCores(const std::string& List) {
  cpu_set_t set;
  return ParseCores(List, set) && ::sched_setaffinity(0, sizeof set, &set) == 0;
}

}  // namespace bench
