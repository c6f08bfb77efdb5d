// A shared library that allocates with the C library on a test's behalf:
// its calls of malloc, calloc, realloc, posix_memalign and free go through
// its own import slots, as a codec library's do, for the routing of a
// library's allocations to turn.
#include <cstddef>
#include <cstdlib>

extern "C" {

void* AllocatingLibraryMalloc(size_t Size) { return std::malloc(Size); }

void* AllocatingLibraryCalloc(size_t Count, size_t Size) {
  return std::calloc(Count, Size);
}

void* AllocatingLibraryRealloc(void* Block, size_t Size) {
  return std::realloc(Block, Size);
}

void* AllocatingLibraryMemalign(size_t Alignment, size_t Size) {
  void* p = nullptr;
  return posix_memalign(&p, Alignment, Size) == 0 ? p : nullptr;
}

void AllocatingLibraryFree(void* Block) { std::free(Block); }
}
