/*
 * Wraps mmap and munmap for private, anonymous read-write pages, turning MAP_FAILED into nullptr.
 */
#include "platform/AnonymousMapping.h"

#include <sys/mman.h>

void* MapAnonymous(size_t Size) {
  void* p = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void UnmapAnonymous(void* Block, size_t Size) { munmap(Block, Size); }
