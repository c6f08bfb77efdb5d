// The mappings large blocks come from: one given back is wiped and kept for
// the next that fits, so a viewer's next picture writes into pages still at
// hand; what is kept stays within its bound, and nothing of what was written
// into a mapping is readable in the next one.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/HugeMappings.h"
#include "tests/support/ResidentMemory.h"

namespace {

using test_memory::ResidentPages;

constexpr size_t kMB = size_t{1} << 20;

size_t NonZero(const uint8_t* Begin, size_t Bytes) {
  size_t n = 0;
  for (size_t i = 0; i < Bytes; ++i) n += Begin[i] != 0;
  return n;
}

class HugeMappings : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseKeptHuge(); }
  void TearDown() override { ReleaseKeptHuge(); }
};

// The same size, a smaller one (the rest stays kept) and a larger one (the
// kept pages make up its start): each comes zeroed and in memory where the
// kept pages went.
TEST_F(HugeMappings, AMappingGivenBackIsWipedAndTakenByTheNext) {
  uint8_t* first = MapHuge(8 * kMB);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % kHugePage, 0u);
  std::memset(first, 0xA5, 8 * kMB);
  UnmapHuge(first, 8 * kMB);
  EXPECT_EQ(KeptHugeBytes(), 8 * kMB);

  uint8_t* same = MapHuge(8 * kMB);
  EXPECT_EQ(same, first);
  EXPECT_EQ(KeptHugeBytes(), 0u);
  EXPECT_EQ(NonZero(same, 8 * kMB), 0u);
  EXPECT_TRUE(HugeRangeInMemory(same, 8 * kMB));
  std::memset(same, 0x5A, 8 * kMB);
  UnmapHuge(same, 8 * kMB);

  uint8_t* smaller = MapHuge(2 * kMB);
  EXPECT_EQ(smaller, first);
  EXPECT_EQ(KeptHugeBytes(), 6 * kMB);
  EXPECT_EQ(NonZero(smaller, 2 * kMB), 0u);
  std::memset(smaller, 0x3C, 2 * kMB);

  // None kept holds 20 MB: the largest (the 6 MB left) moves over its start.
  uint8_t* larger = MapHuge(20 * kMB);
  ASSERT_NE(larger, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(larger) % kHugePage, 0u);
  EXPECT_EQ(KeptHugeBytes(), 0u);
  EXPECT_TRUE(HugeRangeInMemory(larger, 6 * kMB));
  EXPECT_EQ(NonZero(larger, 20 * kMB), 0u);
  UnmapHuge(larger, 20 * kMB);
  UnmapHuge(smaller, 2 * kMB);
  EXPECT_EQ(KeptHugeBytes(), 22 * kMB);
}

// The wipe writes only the pages that were in: a mapping its owner barely
// touched goes back without the rest being brought in.
TEST_F(HugeMappings, TheWipeLeavesUntouchedPagesOut) {
  uint8_t* block = MapHuge(32 * kMB);
  ASSERT_NE(block, nullptr);
  block[0] = 1;
  block[17 * kMB] = 2;
  const size_t in_before = ResidentPages(block, block + 32 * kMB);
  UnmapHuge(block, 32 * kMB);
  uint8_t* again = MapHuge(32 * kMB);
  ASSERT_EQ(again, block);
  EXPECT_EQ(ResidentPages(again, again + 32 * kMB), in_before);
  EXPECT_LE(in_before, 2 * kHugePage / 4096);
  EXPECT_FALSE(HugeRangeInMemory(again, 32 * kMB));
  EXPECT_EQ(again[0], 0);
  EXPECT_EQ(again[17 * kMB], 0);
  UnmapHuge(again, 32 * kMB);
}

// What is kept stays within its bound, in at most eight mappings, the
// oldest given back first; a mapping beyond the bound is never kept.
TEST_F(HugeMappings, WhatIsKeptStaysWithinItsBound) {
  const size_t most = KeptHugeBytesMost();
  ASSERT_GE(most, 16 * kMB);
  const size_t big = most / 2 / kHugePage * kHugePage + kHugePage;  // two fit no more
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 3; ++i) blocks.push_back(MapHuge(big));
  for (uint8_t* b : blocks) {
    ASSERT_NE(b, nullptr);
    b[0] = 1;
    UnmapHuge(b, big);
    EXPECT_LE(KeptHugeBytes(), most);
  }
  EXPECT_EQ(KeptHugeBytes(), big) << "the newest is kept";
  EXPECT_EQ(MapHuge(big), blocks.back());
  UnmapHuge(blocks.back(), big);

  uint8_t* beyond = MapHuge(most + kHugePage);
  ASSERT_NE(beyond, nullptr);
  const size_t kept = KeptHugeBytes();
  UnmapHuge(beyond, most + kHugePage);
  EXPECT_EQ(KeptHugeBytes(), kept);

  ReleaseKeptHuge();
  std::vector<uint8_t*> small;
  for (int i = 0; i < 10; ++i) small.push_back(MapHuge(2 * kMB));
  for (uint8_t* b : small) UnmapHuge(b, 2 * kMB);
  EXPECT_EQ(KeptHugeBytes(), 8 * 2 * kMB);
  // The two given back first went back to the system.
  unsigned char in = 0;
  EXPECT_NE(mincore(small[0], 4096, &in), 0);
  EXPECT_NE(mincore(small[1], 4096, &in), 0);
  EXPECT_EQ(mincore(small[9], 4096, &in), 0);
}

// Threads taking and giving back mappings of several sizes at once each
// find their block zeroed, whatever another thread wrote into it before.
TEST_F(HugeMappings, ThreadsShareWhatIsKept) {
  std::vector<std::thread> threads;
  std::vector<size_t> dirty(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &dirty] {
      for (int i = 0; i < 40; ++i) {
        const size_t span = kHugePage * static_cast<size_t>(1 + (i * 7 + t) % 4);
        uint8_t* b = MapHuge(span);
        if (!b) continue;
        for (size_t at = 0; at < span; at += 4096) dirty[static_cast<size_t>(t)] += b[at] != 0;
        for (size_t at = 0; at < span; at += 4096) b[at] = static_cast<uint8_t>(t + 1);
        UnmapHuge(b, span);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t d : dirty) EXPECT_EQ(d, 0u);
  EXPECT_LE(KeptHugeBytes(), KeptHugeBytesMost());
}

}  // namespace
