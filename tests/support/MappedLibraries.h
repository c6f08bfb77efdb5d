// Which shared objects the test's process has mapped, as the system lists
// them: the check that a library is opened only when a road needs it, made
// apart from the loader the code under test asks.
#pragma once

#include <fstream>
#include <string>

namespace test_maps {

// Whether a shared object whose file name starts with Name is mapped.
inline bool LibraryMapped(const std::string& Name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.rfind('/');
    if (slash != std::string::npos && line.compare(slash + 1, Name.size(), Name) == 0) return true;
  }
  return false;
}

}  // namespace test_maps
