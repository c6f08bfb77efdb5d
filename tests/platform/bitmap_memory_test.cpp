// A large device-independent bitmap takes memory that comes zeroed: its
// pixels read as zero, and creating it writes none of its pages (a 72 MB
// picture was once cleared page by page before anything was drawn on it).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/HugeMappings.h"
#include "platform/ZeroedBlock.h"
#include "platform/ZeroedMemory.h"
#include "tests/support/ResidentMemory.h"

namespace {

using test_memory::ResidentBytes;
using test_memory::ResidentPages;

TEST(BitmapMemory, ALargeBitmapComesZeroedWithoutBeingWritten) {
  BITMAPINFO bmi;
  bmi.bmiHeader.biWidth = 6000;
  bmi.bmiHeader.biHeight = -4000;
  bmi.bmiHeader.biBitCount = 24;
  const long before = ResidentBytes();
  ASSERT_GT(before, 0);
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bm, nullptr);
  ASSERT_NE(bits, nullptr);
  const long grown = ResidentBytes() - before;
  const auto* p = static_cast<const uint8_t*>(bits);
  const size_t n = size_t(6000 * 3) * 4000;
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[n / 2], 0);
  EXPECT_EQ(p[n - 1], 0);
  EXPECT_LT(grown, 8L << 20) << "creating the bitmap wrote " << (grown >> 20) << " MB of its 72 MB";
  DeleteObject(bm);
}

// Small and large blocks alike read as zero, and moving one hands it over.
TEST(BitmapMemory, ZeroedBlocksOfEverySize) {
  for (size_t size : {size_t{1}, size_t{4096}, size_t{256} << 10, size_t{5} << 20}) {
    SCOPED_TRACE(size);
    TZeroedMemory m(size);
    ASSERT_EQ(m.size(), size);
    size_t nonzero = 0;
    for (size_t i = 0; i < size; i += 997) nonzero += m.data()[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    m.data()[size - 1] = 7;
    TZeroedMemory moved(std::move(m));
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(moved.data()[size - 1], 7);
    moved.clear();
    EXPECT_TRUE(moved.empty());
  }
}

// A work block reads as zero at every size; on pages of its own (not under
// the address sanitizer, whose allocator gives every block) only the pages
// written come in.
TEST(BitmapMemory, WorkBlocksComeZeroedAndOnlyTheirUsedPagesComeIn) {
  for (size_t size : {size_t{1}, size_t{89} << 10, size_t{300} << 10}) {
    SCOPED_TRACE(size);
    uint8_t* b = AllocateWorkBlock(size);
    ASSERT_NE(b, nullptr);
    if (ZeroedBlocksAreHugePageAligned() && size > 4096) {
      b[size / 2] = 1;
      EXPECT_EQ(ResidentPages(b, b + size), 1u);
      b[size / 2] = 0;
    }
    size_t nonzero = 0;
    for (size_t i = 0; i < size; i += 1021) nonzero += b[i] != 0;
    EXPECT_EQ(nonzero + (b[size - 1] != 0), 0u);
    ReleaseWorkBlock(b, size);
  }
}

// A block is taken back for another size only where the two sizes make the
// same block: then it holds what it held up to the new size and zeros after
// it; otherwise nothing is done and it goes back as it came.
TEST(BitmapMemory, ABlockTakenBackForASizeOfTheSameRoom) {
  const bool huge = ZeroedBlocksAreHugePageAligned();
  struct TCase {
    size_t from, to;
    bool taken;
  };
  const TCase cases[] = {
      {3000, 3000, true},                                 // a heap block of the same size
      {3000, 2999, false},                                // of another size
      {size_t{700} << 10, size_t{700} << 10, true},       // a mapping of its own
      {size_t{3} << 20, size_t{5} << 19, huge},           // the same two huge pages
      {size_t{5} << 19, size_t{3} << 20, huge},
      {size_t{3} << 20, (size_t{4} << 20) + 1, false},    // a third huge page
      {(size_t{1} << 20) - 1, size_t{1} << 20, false},    // a heap block against huge pages
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    uint8_t* block = AllocateZeroedBlock(c.from);
    std::memset(block, 0xAB, c.from);
    const bool taken = RetakeZeroedBlock(block, c.from, c.to);
    EXPECT_EQ(taken, c.taken);
    if (!taken) {
      ReleaseZeroedBlock(block, c.from);
      continue;
    }
    // What the owner wrote stays; past it, and past the new size, zeros.
    const size_t kept = std::min(c.from, c.to);
    EXPECT_TRUE(std::all_of(block, block + kept, [](uint8_t v) { return v == 0xAB; }));
    EXPECT_TRUE(std::all_of(block + kept, block + std::max(c.from, c.to), [](uint8_t v) { return v == 0; }));
    ReleaseZeroedBlock(block, c.to);
  }
}

// A block grown at its front keeps its bytes at the new block's end, zeros
// before them, at every size; a block of whole 2 MB spans (not under the
// address sanitizer, whose allocator gives every block) gets whole spans
// before its own, whose pages move as they are: none of the new ones comes
// in, and the old ones stay in without being written again.
TEST(BitmapMemory, ABlockGrownAtItsFrontKeepsItsBytesAtItsEnd) {
  const bool huge = ZeroedBlocksAreHugePageAligned();
  struct TCase {
    size_t from, to, grown;
  };
  const TCase cases[] = {
      {3000, 9000, 9000},                                            // heap blocks
      {size_t{300} << 10, size_t{900} << 10, size_t{900} << 10},     // a mapping of its own
      {size_t{900} << 10, (size_t{3} << 20) + 5, (size_t{3} << 20) + 5},  // into huge pages, copied
      {(size_t{3} << 20) + 5, (size_t{4} << 20) + 5, huge ? (size_t{5} << 20) + 5 : (size_t{4} << 20) + 5},
      {(size_t{6} << 20) - 1, size_t{9} << 20, huge ? (size_t{10} << 20) - 1 : size_t{9} << 20},
      {size_t{4} << 20, size_t{3} << 20, size_t{4} << 20},  // no smaller
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    uint8_t* block = AllocateZeroedBlock(c.from);
    for (size_t i = 0; i < c.from; i += 4096) block[i] = static_cast<uint8_t>(1 + i / 4096 % 251);
    block[c.from - 1] = 0xEE;
    // Memory kept from earlier blocks would be in already.
    ReleaseKeptHuge();
    const int64_t resident = ResidentBytes();
    size_t size = c.to;
    uint8_t* grown = GrowZeroedBlockAtFront(block, c.from, size);
    EXPECT_EQ(size, c.grown);
    const size_t at = size - c.from;
    if (huge && c.from >= (size_t{1} << 20) && c.to > c.from) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % (size_t{2} << 20), 0u);
      EXPECT_LT(ResidentBytes() - resident, 1 << 20) << "pages came in or were copied";
      EXPECT_EQ(ResidentPages(grown, grown + at), 0u);
    }
    EXPECT_TRUE(std::all_of(grown, grown + at, [](uint8_t v) { return v == 0; }));
    size_t bad = 0;
    for (size_t i = 0; i < c.from; ++i) {
      const uint8_t want = i == c.from - 1 ? 0xEE : i % 4096 == 0 ? static_cast<uint8_t>(1 + i / 4096 % 251) : 0;
      bad += grown[at + i] != want;
    }
    EXPECT_EQ(bad, 0u);
    ReleaseZeroedBlock(grown, size);
  }
}

// Blocks of several megabytes start on a 2 MB boundary, where the system
// can back them with huge pages (one fault for 512 small pages).
TEST(BitmapMemory, LargeBlocksStartOnAHugePageBoundary) {
  if (!ZeroedBlocksAreHugePageAligned()) GTEST_SKIP() << "the address sanitizer's allocator gives every block";
  for (size_t size : {size_t{4} << 20, (size_t{72} << 20) + 123}) {
    SCOPED_TRACE(size);
    TZeroedMemory m(size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.data()) % (size_t{2} << 20), 0u);
    m.data()[0] = 1;
    m.data()[size - 1] = 2;
    EXPECT_EQ(m.data()[size / 2], 0);
  }
}

// A block of a megabyte or more is mapped as whole huge pages: its last
// part, too, comes in one fault rather than one every 4 KB. The mapping
// reaches the end of the huge page its last byte lies in.
TEST(BitmapMemory, LargeBlocksEndOnAHugePageBoundary) {
  if (!ZeroedBlocksAreHugePageAligned()) GTEST_SKIP() << "the address sanitizer's allocator gives every block";
  const uintptr_t huge = uintptr_t{2} << 20;
  for (size_t size : {(size_t{1} << 20) + 5, (size_t{12} << 20) - 4096 * 7, (size_t{72} << 20) + 123}) {
    SCOPED_TRACE(size);
    TZeroedMemory m(size);
    const uintptr_t last = reinterpret_cast<uintptr_t>(m.data()) + size - 1;
    std::vector<unsigned char> in(huge / 4096);
    EXPECT_EQ(mincore(reinterpret_cast<void*>(last & ~(huge - 1)), huge, in.data()), 0)
        << "the huge page of the block's last byte is not all mapped";
  }
}

}  // namespace

namespace {

// Fresh blocks only: memory kept from an earlier test's blocks would be in
// already, where these tests watch pages come in.
class ZeroedBlockPrefault : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseKeptHuge(); }
};

// A block brought in ahead of its writer: the workers take its pages while
// the owner writes rows in the order it asked for (from the block's end
// down, as a reader fills a picture, or from its start up, as indexes are
// filled), and every byte written stays. Releasing at once, workers still
// running, is safe.
TEST_F(ZeroedBlockPrefault, PagesComeInAndWrittenBytesStay) {
  const size_t size = size_t{24} << 20, row = 18000, rows = size / row;
  for (TFillOrder order : {TFillOrder::FromEnd, TFillOrder::FromStart}) {
    SCOPED_TRACE(order == TFillOrder::FromEnd ? "from the end" : "from the start");
    // Row r's first byte, in the order of filling.
    const auto row_start = [&](size_t r) { return order == TFillOrder::FromEnd ? size - (r + 1) * row : r * row; };
    uint8_t* block = AllocateZeroedBlock(size);
    PrefaultZeroedBlock(block, size, order);
    for (size_t r = 0; r < rows; ++r)
      for (size_t i = row_start(r); i < row_start(r) + row; i += 512) block[i] = static_cast<uint8_t>(r * 7 + i);
    size_t wrong = 0;
    for (size_t r = 0; r < rows; ++r)
      for (size_t i = row_start(r); i < row_start(r) + row; ++i)
        wrong += block[i] != ((i - row_start(r)) % 512 == 0 ? static_cast<uint8_t>(r * 7 + i) : 0);
    EXPECT_EQ(wrong, 0u);
    ReleaseZeroedBlock(block, size);

    // Released while its workers may not have begun.
    for (int k = 0; k < 8; ++k) {
      uint8_t* b = AllocateZeroedBlock(size);
      PrefaultZeroedBlock(b, size, order);
      ReleaseZeroedBlock(b, size);
    }
  }
}

// The pages come in without the owner touching them. Waited for: the
// workers run beside the test, on a machine that may be busy.
TEST_F(ZeroedBlockPrefault, PagesComeInUntouched) {
  const size_t size = size_t{16} << 20;
  const long before = ResidentBytes();
  TZeroedMemory m(size);
  PrefaultZeroedBlock(m.data(), size);
  long grown = 0;
  for (int i = 0; i < 3000 && grown < static_cast<long>(size) * 3 / 4; ++i) {
    usleep(10000);
    grown = ResidentBytes() - before;
  }
  EXPECT_GE(grown, static_cast<long>(size) * 3 / 4) << "resident memory grew by " << (grown >> 20) << " MB";
  size_t nonzero = 0;
  for (size_t i = 0; i < size; i += 4096) nonzero += m.data()[i] != 0;
  EXPECT_EQ(nonzero, 0u);
}

// Waits for the workers to bring in every page of [Begin, End) but the one
// at each end (they run beside the test, on a machine that may be busy), at
// most 30 s; the pages that came in.
size_t WaitForInnerPages(const uint8_t* Begin, const uint8_t* End) {
  const size_t want = static_cast<size_t>(End - Begin - 2 * 4096) / 4096;
  size_t got = 0;
  for (int i = 0; i < 3000 && got < want; ++i) {
    usleep(10000);
    got = ResidentPages(Begin + 4096, End - 4096);
  }
  return got;
}

// A block its owner writes from the start at once (a ring of coefficients
// passed between threads) comes in with one request: every page is there
// and reads as zero before anything is written.
TEST_F(ZeroedBlockPrefault, ABlockPopulatedAtOnceIsAllIn) {
  if (!ZeroedBlocksAreHugePageAligned()) GTEST_SKIP() << "the address sanitizer's allocator gives every block";
  for (size_t size : {size_t{300} << 10, (size_t{3} << 20) + 99}) {
    SCOPED_TRACE(size);
    TZeroedMemory m(size);
    ASSERT_EQ(ResidentPages(m.data(), m.data() + size), 0u);
    PopulateZeroedBlock(m.data(), size);
    EXPECT_EQ(ResidentPages(m.data(), m.data() + size), (size + 4095) / 4096);
    size_t nonzero = 0;
    for (size_t i = 0; i < size; i += 512) nonzero += m.data()[i] != 0;
    EXPECT_EQ(nonzero, 0u);
  }
}

// An owner that can afford only part of a block (a file's claim not yet
// proven) has that part brought in, in its order of filling, and no page
// of the rest: those stay the system's until written.
TEST_F(ZeroedBlockPrefault, AtMostThePartTheOwnerAffords) {
  const size_t size = size_t{32} << 20, most = size_t{8} << 20, huge = size_t{2} << 20;
  for (TFillOrder order : {TFillOrder::FromEnd, TFillOrder::FromStart}) {
    SCOPED_TRACE(order == TFillOrder::FromEnd ? "from the end" : "from the start");
    ReleaseKeptHuge();  // not the last case's block, which is in already
    TZeroedMemory m(size);
    PrefaultZeroedBlock(m.data(), size, order, most);
    const uint8_t* part = order == TFillOrder::FromEnd ? m.data() + size - most : m.data();
    EXPECT_GE(WaitForInnerPages(part, part + most), (most - 2 * 4096) / 4096);
    // The rest, but for the huge page the part's edge falls in (the system
    // backs a whole one at a time) and a page at the block's own end.
    const uint8_t* rest_begin = order == TFillOrder::FromEnd ? m.data() + 4096 : m.data() + most + huge;
    const uint8_t* rest_end = order == TFillOrder::FromEnd ? m.data() + size - most - huge : m.data() + size - 4096;
    EXPECT_EQ(ResidentPages(rest_begin, rest_end), 0u);
  }
}

// An owner whose data prove more asks again with a larger part, while the
// workers still run or after they have finished: the pages up to the new
// edge come in, none past it.
TEST_F(ZeroedBlockPrefault, ALargerPartLaterBringsInTheRest) {
  const size_t size = size_t{32} << 20, first = size_t{6} << 20, huge = size_t{2} << 20;
  // An edge inside a huge page, as a row count gives it.
  const size_t second = (size_t{17} << 20) + 3 * 4096;
  for (TFillOrder order : {TFillOrder::FromEnd, TFillOrder::FromStart}) {
    for (bool wait_first : {false, true}) {
      SCOPED_TRACE(std::string(order == TFillOrder::FromEnd ? "from the end" : "from the start") +
                   (wait_first ? ", after the first part came in" : ", at once"));
      ReleaseKeptHuge();
      TZeroedMemory m(size);
      const auto part = [&](size_t most) { return order == TFillOrder::FromEnd ? m.data() + size - most : m.data(); };
      const auto wait_for = [&](size_t most) { return WaitForInnerPages(part(most), part(most) + most); };
      PrefaultZeroedBlock(m.data(), size, order, first);
      if (wait_first) wait_for(first);
      PrefaultZeroedBlock(m.data(), size, order, second);
      EXPECT_GE(wait_for(second), (second - 2 * 4096) / 4096);
      // Nothing past the huge page the new edge falls in.
      const uint8_t* rest_begin = order == TFillOrder::FromEnd ? m.data() + 4096 : m.data() + second + huge;
      const uint8_t* rest_end =
          order == TFillOrder::FromEnd ? m.data() + size - second - huge : m.data() + size - 4096;
      EXPECT_EQ(ResidentPages(rest_begin, rest_end), 0u);
    }
  }
}

// The process's threads, by their ids.
std::set<std::string> ThreadIds() {
  std::set<std::string> ids;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(e.path().filename());
  return ids;
}

// The threads that bring pages in stay for the next block, as a viewer opens
// one picture after another: blocks after the first start no thread and
// see none end (a thread's end brings in the C library's clean-up code).
TEST_F(ZeroedBlockPrefault, BlockAfterBlockTheSameThreadsBringThePagesIn) {
  const size_t size = size_t{8} << 20;
  const auto one_block = [&] {
    ReleaseKeptHuge();  // a kept block would be in already, and not helped
    TZeroedMemory m(size);
    PrefaultZeroedBlock(m.data(), size);
    EXPECT_GE(WaitForInnerPages(m.data(), m.data() + size), (size - 2 * 4096) / 4096);
  };
  // A thread started and ended first: a runtime that starts a thread of its
  // own with the process's first (ThreadSanitizer's) has it counted before.
  std::thread([] {}).join();
  usleep(100000);
  const std::set<std::string> before = ThreadIds();
  one_block();
  // Time for a thread done with its block to end, were it to.
  usleep(100000);
  const std::set<std::string> kept = ThreadIds();
  EXPECT_GT(kept.size(), before.size()) << "no thread was kept";
  for (int k = 0; k < 4; ++k) one_block();
  usleep(100000);
  EXPECT_EQ(ThreadIds(), kept);
}

}  // namespace

namespace {

// A bitmap's first rows are brought in for a writer that fills it from its
// top row, whichever way up the bitmap lies in memory, and no further than
// asked; its pixels stay zero.
TEST_F(ZeroedBlockPrefault, ABitmapsFirstRowsComeIn) {
  const int32_t w = 2048, h = 4096, row = w * 4;
  const size_t most = size_t{8} << 20, huge = size_t{2} << 20;
  for (bool top_down : {true, false}) {
    SCOPED_TRACE(top_down ? "top row first" : "bottom row first");
    ReleaseKeptHuge();
    BITMAPINFO bmi;
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = top_down ? -h : h;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    const auto* block = static_cast<const uint8_t*>(bits);
    const size_t size = size_t(row) * h;
    PrefaultBitmapRows(bm, most);
    // The top rows' pages.
    const uint8_t* top = top_down ? block : block + size - most;
    EXPECT_GE(WaitForInnerPages(top, top + most), (most - 2 * 4096) / 4096);
    const uint8_t* rest = top_down ? block + most + huge : block + 4096;
    EXPECT_EQ(ResidentPages(rest, rest + size - most - huge - 4096), 0u);
    size_t nonzero = 0;
    for (size_t i = 0; i < size; i += 4096) nonzero += block[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    DeleteObject(bm);
  }
}

}  // namespace
