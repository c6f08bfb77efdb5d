// Fresh pages of a mapping of their own: zero, on a page boundary, writable;
// none at all where the system has no room; and given back to the system a
// whole mapping or a run of its pages at a time.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/AnonymousMapping.h"

namespace {

size_t Page() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// Whether the system still maps [Begin, Begin + Bytes): it answers ENOMEM
// for a range with a hole.
bool MappedRange(void* Begin, size_t Bytes) {
  unsigned char in[8];
  return mincore(Begin, Bytes, in) == 0 || errno != ENOMEM;
}

TEST(AnonymousMapping, FreshPagesAreZeroAlignedAndWritable) {
  const size_t bytes = 3 * Page() + 100;
  auto* p = static_cast<uint8_t*>(MapAnonymous(bytes));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % Page(), 0u);
  for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(p[i], 0) << i;
  std::memset(p, 0x5A, bytes);
  EXPECT_EQ(p[bytes - 1], 0x5A);
  UnmapAnonymous(p, bytes);
}

TEST(AnonymousMapping, NoRoomAndNoSizeGiveNone) {
  EXPECT_EQ(MapAnonymous(0), nullptr);
  EXPECT_EQ(MapAnonymous(SIZE_MAX - Page()), nullptr);
}

// A run of whole pages goes back alone; the pages beside it stay, with
// what was written into them.
TEST(AnonymousMapping, PagesGivenBackLeaveTheRestInPlace) {
  const size_t page = Page();
  auto* p = static_cast<uint8_t*>(MapAnonymous(4 * page));
  ASSERT_NE(p, nullptr);
  std::memset(p, 7, 4 * page);
  UnmapAnonymous(p + page, 2 * page);
  EXPECT_FALSE(MappedRange(p + page, page));
  EXPECT_FALSE(MappedRange(p + 2 * page, page));
  ASSERT_TRUE(MappedRange(p, page));
  ASSERT_TRUE(MappedRange(p + 3 * page, page));
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(p[4 * page - 1], 7);
  UnmapAnonymous(p, page);
  UnmapAnonymous(p + 3 * page, page);
  EXPECT_FALSE(MappedRange(p, 4 * page));
}

}  // namespace
