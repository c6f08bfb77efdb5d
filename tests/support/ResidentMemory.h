// How much of the process is in memory, as the kernel counts it: the check
// that a buffer's pages come in only when used, and that a load's peak
// stays within what its file can justify.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace test_memory {

// A line of /proc/self/status in KiB (-1 when missing).
inline int64_t StatusKiB(const char* Key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(Key);
  while (std::getline(in, line))
    if (line.compare(0, n, Key) == 0) return std::atoll(line.c_str() + n);
  return -1;
}

// Resident memory now, and its peak since the last reset, in bytes (negative
// when the system does not tell).
inline int64_t ResidentBytes() { return StatusKiB("VmRSS:") * 1024; }
inline int64_t PeakResidentBytes() { return StatusKiB("VmHWM:") * 1024; }

// Starts the peak again from what is resident now.
inline bool ResetPeakResident() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// Pages of [Begin, End) in memory (SIZE_MAX when the range is not all
// mapped).
inline size_t ResidentPages(const uint8_t* Begin, const uint8_t* End) {
  const uintptr_t page = 4096;
  const uintptr_t b = reinterpret_cast<uintptr_t>(Begin) & ~(page - 1);
  std::vector<unsigned char> in((reinterpret_cast<uintptr_t>(End) - b + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(b), reinterpret_cast<uintptr_t>(End) - b, in.data()) != 0) return SIZE_MAX;
  size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

}  // namespace test_memory
