// Fresh pages of a mapping of their own: zero, on a page boundary, writable;
// none at all where the system has no room.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/AnonymousMapping.h"

namespace {

size_t Page() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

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

}  // namespace
