#include "imaging/model/TIEBitmap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEFileBuffer.h"
#include "platform/HugeMappings.h"
#include "platform/ZeroedBlock.h"
#include "rtl/Exception.h"
#include "tests/imaging/model/ThresholdScope.h"
#include "tests/support/ResidentMemory.h"

namespace {
// Images below this stay in memory, above it go to a temporary file.
constexpr int64_t kSmallThreshold = 10000;
}  // namespace

TEST(TIEBitmap, NewImageThresholdFollowsAvailableMemory) {
  ThresholdScope scope(-1);
  int64_t before = AvailablePhysicalMemory();
  // The system's figure as awk reads it, a little later: other processes
  // move it meanwhile.
  if (FILE* peer = ::popen("awk '/^MemAvailable:/ { print $2 }' /proc/meminfo", "r")) {
    long long kb = 0;
    const bool read = std::fscanf(peer, "%lld", &kb) == 1;
    ::pclose(peer);
    if (read) {
      EXPECT_NEAR(static_cast<double>(before), kb * 1024.0, 256.0 * (1 << 20));
    }
  }
  TIEBitmap b;
  int64_t after = AvailablePhysicalMemory();
  // Other processes move the figure; the threshold is half of it at some
  // moment between the two readings (or the fixed fallback).
  if (before > 0 && after > 0) {
    EXPECT_GE(b.MemoryThreshold, std::min(before, after) / 2 - (64 << 20));
    EXPECT_LE(b.MemoryThreshold, std::max(before, after) / 2 + (64 << 20));
  } else {
    EXPECT_EQ(b.MemoryThreshold, 0x2000000);
  }
  SetGlobalMemoryThreshold(12345);
  TIEBitmap c;
  EXPECT_EQ(c.MemoryThreshold, 12345);
}

TEST(TIEBitmap, AllocateLaysRowsBottomUpInMemory) {
  TIEBitmap b;
  b.Allocate(100, 100, ieRGB24);
  EXPECT_EQ(b.RowLen(), 300);
  EXPECT_EQ(b.Location(), ieMemory);
  EXPECT_EQ(b.GetScanline(0) - b.GetScanline(99), 300 * 99);  // row 0 at the highest address
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetScanline(99)) % 32, 0u);
  // New pixels are defined: zero.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(b.GetScanline(y)[x], 0);
}

// A reader writing the next picture over the last one's memory: the rows
// it said it wrote keep its pixels, their padding and every row it did not
// reach come out zero, however the writes end.
TEST(TIEBitmap, RowWritesOverTheLastPictureLeaveNothingOfIt) {
  constexpr int32_t kW = 1001, kH = 600;  // rows of 3003 bytes and one of padding
  enum class TEnd { Said, KeptShort, HandedOver };
  for (const TEnd end : {TEnd::Said, TEnd::KeptShort, TEnd::HandedOver}) {
    SCOPED_TRACE(static_cast<int>(end));
    TIEBitmap b;
    b.Allocate(kW, kH, ieRGB24);
    for (int32_t y = 0; y < kH; ++y) std::memset(b.GetScanline(y), 0xAB, 3004);
    uint8_t* const last = b.GetScanline(kH - 1);
    b.AllocateForRowWrites(kW, kH, ieRGB24);
    EXPECT_EQ(b.GetScanline(kH - 1), last) << "the same memory, taken again";
    for (int32_t y = 0; y < 200; ++y) std::memset(b.GetScanline(y), 0x11, 3003);
    b.RowsWritten(150);
    b.RowsWritten(200);
    TIEBitmap other;
    TIEBitmap& result = end == TEnd::HandedOver ? other : b;
    if (end == TEnd::Said) b.EndRowWrites();
    if (end == TEnd::KeptShort) b.KeepFirstRows(300);
    if (end == TEnd::HandedOver) b.MoveDataTo(&other);
    const int32_t rows = end == TEnd::KeptShort ? 300 : kH;
    ASSERT_EQ(result.Height(), rows);
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t* row = result.GetScanline(y);
      const uint8_t want = y < 200 ? 0x11 : 0;
      ASSERT_TRUE(std::all_of(row, row + 3003, [&](uint8_t v) { return v == want; })) << "row " << y;
      ASSERT_EQ(row[3003], 0) << "padding of row " << y;
    }
  }
  // A smaller picture in memory of the same room: nothing of the last one
  // stays after its rows either.
  TIEBitmap b;
  b.Allocate(kW, kH, ieRGB24);
  for (int32_t y = 0; y < kH; ++y) std::memset(b.GetScanline(y), 0xAB, 3004);
  uint8_t* const last = b.GetScanline(kH - 1);
  b.AllocateForRowWrites(kW, kH - 100, ieRGB24);
  b.EndRowWrites();
  for (int32_t y = 0; y < kH - 100; ++y)
    ASSERT_TRUE(std::all_of(b.GetScanline(y), b.GetScanline(y) + 3004, [](uint8_t v) { return v == 0; }));
  if (b.GetScanline(kH - 101) == last) {
    const uint8_t* after = last + int64_t{3004} * (kH - 100);
    const uint8_t* end = last + int64_t{3004} * kH;
    EXPECT_TRUE(std::all_of(after, end, [](uint8_t v) { return v == 0; }));
  }
}

// A reader that decodes a whole picture into the image's memory before it
// lays the rows out asks for room after the rows: the block holds the rows
// (row 0 last) and the room, the next picture of the same room takes the
// block again, and the room goes with the image.
TEST(TIEBitmap, RowsBlockHoldsTheRoomAskedFor) {
  constexpr int32_t kW = 1000, kH = 700;  // rows of 3000 bytes, no padding
  TIEBitmap b;
  b.MemoryThreshold = int64_t{1} << 40;
  b.AllocateForRowWrites(kW, kH, ieRGB24, kH + 16);
  int64_t bytes = 0;
  uint8_t* block = b.RowsBlock(bytes);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(bytes, int64_t{3000} * kH + kH + 16);
  EXPECT_EQ(block, b.GetScanline(kH - 1));
  EXPECT_EQ(b.GetScanline(0), block + int64_t{3000} * (kH - 1));
  std::memset(block, 0x5A, static_cast<size_t>(bytes));
  b.RowsWritten(kH);
  b.EndRowWrites();

  b.AllocateForRowWrites(kW, kH, ieRGB24, kH + 16);
  int64_t again = 0;
  EXPECT_EQ(b.RowsBlock(again), block) << "the same memory, taken again";
  EXPECT_EQ(again, bytes);

  TIEBitmap other;
  b.MoveDataTo(&other);
  EXPECT_EQ(other.RowsBlock(again), block);
  EXPECT_EQ(again, bytes);
  EXPECT_EQ(b.RowsBlock(again), nullptr);

  // Without room, and an image in a temporary file, which is no block.
  other.Allocate(kW, kH, ieRGB24);
  ASSERT_NE(other.RowsBlock(again), nullptr);
  EXPECT_EQ(again, int64_t{3000} * kH);
  TIEBitmap on_disk;
  on_disk.MemoryThreshold = 0;
  on_disk.SetLocation(ieTempFile);
  on_disk.AllocateForRowWrites(kW, 10, ieRGB24, 100);
  if (on_disk.Location() == ieTempFile) {
    EXPECT_EQ(on_disk.RowsBlock(again), nullptr);
    EXPECT_EQ(again, 0);
  }
}

// The view's image is a platform bitmap: the next picture of its size is
// written over its rows as they are, room asked for after them is there,
// and the rows the reader did not say it wrote come out zero.
TEST(TIEBitmap, PlatformBitmapRowsAreTakenAgainForTheNextPicture) {
  constexpr int32_t kW = 1001, kH = 600;  // rows of 3003 bytes and one of padding
  TIEBitmap b;
  b.SetLocation(ieTBitmap);
  b.Allocate(kW, kH, ieRGB24);
  ASSERT_EQ(b.Location(), ieTBitmap);
  const auto fill = [&](uint8_t v) {
    for (int32_t y = 0; y < kH; ++y) std::memset(b.GetScanline(y), v, 3004);
  };
  const auto rows_hold = [&](int32_t Rows, int32_t Written, uint8_t v) {
    for (int32_t y = 0; y < Rows; ++y) {
      const uint8_t* row = b.GetScanline(y);
      const uint8_t want = y < Written ? v : 0;
      ASSERT_TRUE(std::all_of(row, row + 3003, [&](uint8_t p) { return p == want; })) << "row " << y;
      ASSERT_EQ(row[3003], 0) << "padding of row " << y;
    }
  };
  fill(0xAB);
  uint8_t* const last = b.GetScanline(kH - 1);
  b.AllocateForRowWrites(kW, kH, ieRGB24);
  EXPECT_EQ(b.GetScanline(kH - 1), last) << "the same rows, taken again";
  int64_t bytes = 0;
  EXPECT_EQ(b.RowsBlock(bytes), last);
  EXPECT_GE(bytes, int64_t{3004} * kH);
  for (int32_t y = 0; y < 200; ++y) std::memset(b.GetScanline(y), 0x11, 3003);
  b.RowsWritten(200);
  b.EndRowWrites();
  rows_hold(kH, 200, 0x11);
  // Room past what the rows' memory holds.
  fill(0xAB);
  b.AllocateForRowWrites(kW, kH, ieRGB24, int64_t{3} << 20);
  uint8_t* const block = b.RowsBlock(bytes);
  ASSERT_EQ(block, b.GetScanline(kH - 1));
  ASSERT_GE(bytes, int64_t{3004} * kH + (int64_t{3} << 20));
  block[bytes - 1] = 1;  // the room is the reader's to write
  b.EndRowWrites();
  rows_hold(kH, 0, 0);
  // Another size is a new bitmap.
  fill(0xAB);
  b.AllocateForRowWrites(kW, kH - 1, ieRGB24);
  b.EndRowWrites();
  rows_hold(kH - 1, 0, 0);
}

TEST(TIEBitmap, RowLengthsAndSizesDoNotWrapAt32Bits) {
  TIEBitmap b;
  b.Allocate(1, 1, ieMono1);
  EXPECT_EQ(b.RowLen(), 4);
  // 70000 x 70000 24-bit rows would overflow a 32-bit product; the row
  // length itself is exact and the image either fits somewhere or fails
  // cleanly with an exception, never with a wrapped size.
  TIEBitmap huge;
  huge.MemoryThreshold = 0;  // straight to a sparse temporary file
  // A temporary file is not made larger than its folder's free room; then
  // the image lives elsewhere.
  const bool room = TempFolderFreeBytes() > int64_t{210000} * 70000;
  try {
    huge.Allocate(70000, 70000, ieRGB24);
    EXPECT_EQ(huge.RowLen(), 210000);
    EXPECT_EQ(huge.Location() == ieTempFile, room);
    huge.GetScanline(69999)[0] = 7;
    EXPECT_EQ(huge.GetScanline(69999)[0], 7);
  } catch (const Exception&) {
    EXPECT_TRUE(huge.IsEmpty());
  }
}

TEST(TIEBitmap, LargeImageGoesToAnUnlinkedTemporaryFile) {
  ThresholdScope scope(kSmallThreshold);
  TIEBitmap b;
  b.SetLocation(ieMemory);
  b.Allocate(200, 100, ieRGB24);  // 60000 bytes > threshold
  EXPECT_EQ(b.Location(), ieTempFile);
  std::string name = b.FileBuffer()->FileName();
  EXPECT_NE(name.find("/IMG-"), std::string::npos);
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  struct stat st;
  EXPECT_NE(::stat(name.c_str(), &st), 0) << "plain pixels must not stay reachable on disk";
  // Rows round-trip through the file one at a time.
  for (int y = 0; y < 100; ++y) b.SetRGB24(5, y, MakeRGB(y, 2, 3));
  for (int y = 0; y < 100; ++y) ASSERT_EQ(b.GetRGB24(5, y), MakeRGB(y, 2, 3));
}

TEST(TIEBitmap, LocationMovesKeepPixelsAndPalette) {
  ThresholdScope scope(kSmallThreshold);
  TIEBitmap b;
  b.Allocate(50, 40, iePalette8);
  EXPECT_EQ(b.Location(), ieMemory);
  b.SetPaletteEntry(3, MakeRGB(1, 2, 3));
  b.SetByte(7, 9, 3);
  b.MemoryThreshold = 100;  // make the file the only choice
  b.SetLocation(ieTempFile);
  EXPECT_EQ(b.Location(), ieTempFile);
  EXPECT_EQ(b.GetByte(7, 9), 3);
  EXPECT_EQ(b.GetPaletteEntry(3), MakeRGB(1, 2, 3));
}

TEST(TIEBitmap, AssignCopiesPixelsAlphaAndPaletteBetweenLocations) {
  ThresholdScope scope(kSmallThreshold);
  for (bool source_on_disk : {false, true}) {
    for (bool target_on_disk : {false, true}) {
      TIEBitmap src;
      src.MemoryThreshold = source_on_disk ? 0 : 1 << 30;
      src.Allocate(30, 20, ieRGB24);
      src.SetRGB24(29, 19, MakeRGB(9, 8, 7));
      src.SetAlpha(1, 1, 100);
      TIEBitmap dst;
      dst.MemoryThreshold = target_on_disk ? 0 : 1 << 30;
      dst.Assign(&src);
      EXPECT_EQ(dst.Location(), target_on_disk ? ieTempFile : ieMemory);
      EXPECT_EQ(dst.GetRGB24(29, 19), MakeRGB(9, 8, 7));
      ASSERT_TRUE(dst.HasAlphaChannel());
      EXPECT_EQ(dst.GetAlpha(1, 1), 100);
      EXPECT_EQ(dst.GetAlpha(0, 0), 255);
    }
  }
}

TEST(TIEBitmap, GetAlphaCreatesAFullChannel) {
  TIEBitmap b;
  b.Allocate(4, 4, ieRGB24);
  EXPECT_FALSE(b.HasAlphaChannel());
  EXPECT_EQ(b.GetAlpha(2, 2), 255);
  ASSERT_TRUE(b.HasAlphaChannel());
  EXPECT_TRUE(b.GetAlphaChannel()->Full);
  EXPECT_EQ(b.GetAlphaChannel()->GetAlphaChannel(), nullptr);  // a channel has none of its own
}

TEST(TIEBitmap, FullFlagFollowsFillAndSetters) {
  TIEBitmap b;
  b.Allocate(3, 3, ieGray8);
  b.Fill(255);
  EXPECT_TRUE(b.Full);
  b.SetByte(1, 1, 254);
  EXPECT_FALSE(b.Full);
  b.Allocate(2, 2, ie32f);
  b.Fill(0.25);
  EXPECT_FLOAT_EQ(b.GetFloat(1, 1), 0.25f);  // Fill keeps the fraction
  b.FillRect(0, 0, 0, 0, 0.75);
  EXPECT_FLOAT_EQ(b.GetFloat(0, 0), 0.0f);  // FillRect stores the integer part
}

TEST(TIEBitmap, FillByFormat) {
  TIEBitmap b;
  b.Allocate(2, 1, ieRGB24);
  b.Fill(0x0000FF);  // a colour: red in the low byte
  EXPECT_EQ(b.GetRGB24(1, 0), MakeRGB(255, 0, 0));
  b.Allocate(2, 1, ieRGB48);
  b.Fill(0xFFFFFF);
  EXPECT_EQ(b.GetRGB48(0, 0), (TRGB48{65535, 65535, 65535}));
  EXPECT_TRUE(b.Full);
  b.Allocate(9, 1, ieMono1);
  b.Fill(1);
  EXPECT_EQ(b.GetScanline(0)[1], 0xFF);
  b.FillRect(8, 0, 20, 5, 0);  // clipped to the image
  EXPECT_EQ(b.GetScanline(0)[1] & 0x80, 0);
  EXPECT_EQ(b.GetScanline(0)[0], 0xFF);
}

TEST(TIEBitmap, CopyRectClipsNegativeTargets) {
  TIEBitmap src, dst;
  src.Allocate(10, 1, ieGray8);
  for (int x = 0; x < 10; ++x) src.SetByte(x, 0, static_cast<uint8_t>(x + 1));
  dst.Allocate(10, 1, ieGray8);
  src.CopyRectTo(&dst, 0, 0, -3, 0, 10, 1);
  // From source x 3 on, three columns fewer, at target x 0.
  for (int x = 0; x < 7; ++x) EXPECT_EQ(dst.GetByte(x, 0), x + 4);
  EXPECT_EQ(dst.GetByte(7, 0), 0);
}

// Alpha merges into a picture as far as both hold it, from a destination
// corner left of the picture as a copy does; each pixel keeps the larger.
TEST(TIEBitmap, MergeAlphaRectClipsAsCopyRectDoes) {
  TIEBitmap src, dst;
  src.Allocate(10, 1, ieRGB24);
  dst.Allocate(10, 1, ieRGB24);
  for (int x = 0; x < 10; ++x) src.GetAlphaChannel()->SetByte(x, 0, static_cast<uint8_t>(x * 20 + 10));
  dst.GetAlphaChannel()->Fill(0);
  dst.GetAlphaChannel()->SetByte(0, 0, 200);
  src.MergeAlphaRectTo(&dst, 0, 0, -3, 0, 10, 1);
  EXPECT_EQ(dst.GetAlpha(0, 0), 200);
  for (int x = 1; x < 7; ++x) EXPECT_EQ(dst.GetAlpha(x, 0), (x + 3) * 20 + 10) << x;
  for (int x = 7; x < 10; ++x) EXPECT_EQ(dst.GetAlpha(x, 0), 0) << x;
}

TEST(TIEBitmap, CopyRectMonoToMonoAndRGB) {
  TIEBitmap src, mono, rgb;
  src.Allocate(16, 1, ieMono1);
  src.GetScanline(0)[0] = 0b10100000;
  mono.Allocate(16, 1, ieMono1);
  mono.Fill(1);
  src.CopyRectTo(&mono, 0, 0, 5, 0, 3, 1);  // bits 1,0,1 to x 5..7
  EXPECT_EQ(mono.GetScanline(0)[0], 0b11111101);
  rgb.Allocate(4, 1, ieRGB24);
  src.CopyRectTo(&rgb, 0, 0, 0, 0, 4, 1);
  EXPECT_EQ(rgb.GetRGB24(0, 0), MakeRGB(255, 255, 255));
  EXPECT_EQ(rgb.GetRGB24(1, 0), MakeRGB(0, 0, 0));
}

TEST(TIEBitmap, SetWidthKeepsPaletteAndZeroFillsTheGrownPart) {
  TIEBitmap b;
  b.Allocate(3, 2, iePalette8);
  b.SetPaletteEntry(200, MakeRGB(5, 6, 7));
  b.Fill(9);
  b.SetWidth(6);
  EXPECT_EQ(b.Width(), 6);
  EXPECT_EQ(b.GetPaletteEntry(200), MakeRGB(5, 6, 7));
  EXPECT_EQ(b.GetByte(2, 1), 9);
  // The old rows' padding held fill bytes; the grown part must not show them.
  for (int x = 3; x < 6; ++x) EXPECT_EQ(b.GetByte(x, 0), 0) << x;
  b.SetHeight(4);
  EXPECT_EQ(b.GetByte(0, 3), 0);
}

// An image in memory grows in height in its own block: the rows kept keep
// their pixels and padding, alpha included, rows added are zero to their
// padding, and a grown large image's new rows are pages the system gives as
// it moves the old ones (none brought in, nothing copied); rows cut earlier
// in place and grown again come back zero.
TEST(TIEBitmap, SetHeightKeepsRowsAndAddsZeroRowsInPlace) {
  struct TCase {
    int32_t width, height, cut, grown;
  };
  // Small heap blocks; a block of whole 2 MB spans grown by one and by
  // several; a cut, then grown past what was cut.
  const TCase cases[] = {{1001, 30, 30, 75}, {65535, 9, 9, 12}, {65535, 9, 9, 300}, {4097, 700, 250, 1900}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " -> " + std::to_string(c.cut) +
                 " -> " + std::to_string(c.grown));
    TIEBitmap b;
    b.Allocate(c.width, c.height, ieRGB24);
    TIEBitmap* a = b.AllocateAlphaChannel();
    const int64_t len = b.RowLen(), alpha_len = a->RowLen();
    ASSERT_GT(alpha_len, c.width) << "alpha rows with padding";
    for (int32_t y = 0; y < c.height; ++y) {
      std::memset(b.GetScanline(y), 1 + y % 200, static_cast<size_t>(len));
      std::memset(a->GetScanline(y), 201 + y % 50, static_cast<size_t>(alpha_len));
    }
    b.KeepFirstRows(c.cut);
    b.SetHeight(c.grown);
    ASSERT_EQ(b.Height(), c.grown);
    ASSERT_EQ(a, b.GetAlphaChannel());
    ASSERT_EQ(a->Height(), c.grown);
    ASSERT_EQ(b.Location(), ieMemory);
    EXPECT_FALSE(a->Full);
    EXPECT_EQ(b.GetScanline(0) - b.GetScanline(c.grown - 1), len * (c.grown - 1)) << "rows bottom-up in one block";
    for (int32_t y = 0; y < c.grown; ++y) {
      const uint8_t* row = b.GetScanline(y);
      const uint8_t* arow = a->GetScanline(y);
      const uint8_t want = y < c.cut ? 1 + y % 200 : 0, want_alpha = y < c.cut ? 201 + y % 50 : 0;
      ASSERT_TRUE(std::all_of(row, row + len, [&](uint8_t v) { return v == want; })) << "row " << y;
      ASSERT_TRUE(std::all_of(arow, arow + alpha_len, [&](uint8_t v) { return v == want_alpha; })) << "alpha row " << y;
    }
  }
  // Rows added to a large image in memory of its own come as pages nothing
  // has touched (not under the address sanitizer, whose allocator copies).
  if (!ZeroedBlocksAreHugePageAligned()) return;
  // Memory kept from earlier images would be in already.
  ReleaseKeptHuge();
  TIEBitmap b;
  b.Allocate(65535, 100, ieRGB24);
  std::memset(b.GetScanline(99), 7, static_cast<size_t>(b.RowLen()) * 100);
  const int64_t before = test_memory::ResidentBytes();
  b.SetHeight(1000);
  EXPECT_LT(test_memory::ResidentBytes() - before, int64_t{4} << 20) << "rows copied or brought in";
  EXPECT_EQ(test_memory::ResidentPages(b.GetScanline(999), b.GetScanline(100)), 0u);
  EXPECT_EQ(b.GetScanline(0)[0], 7);
  EXPECT_EQ(b.GetScanline(99)[0], 7);
  EXPECT_EQ(b.GetScanline(100)[0], 0);
}

TEST(TIEBitmap, ResizeCentresTheOldPixels) {
  TIEBitmap b;
  b.Allocate(4, 4, ieGray8);
  b.Fill(50);
  b.Resize(8, 4, 7, 255, 1, 0);
  const uint8_t expected[8] = {7, 7, 50, 50, 50, 50, 7, 7};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(b.GetByte(x, y), expected[x]) << x << "," << y;
  // Shrinking with the right edge kept.
  b.Resize(2, 4, 0, 255, 2, 0);
  EXPECT_EQ(b.GetByte(0, 0), 7);
  EXPECT_EQ(b.GetByte(1, 0), 7);
}

TEST(TIEBitmap, MoveDataToHandsOverEverything) {
  TIEBitmap a, b;
  a.Allocate(5, 5, ieRGB24);
  a.SetRGB24(4, 4, MakeRGB(1, 1, 1));
  a.SetAlpha(0, 0, 3);
  uint8_t* rows = a.GetScanline(4);
  a.MoveDataTo(&b);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_FALSE(a.HasAlphaChannel());
  EXPECT_EQ(b.GetScanline(4), rows);  // pointers moved, not copied
  EXPECT_EQ(b.GetAlpha(0, 0), 3);
}

TEST(TIEBitmap, EncapsulatedMemoryStaysTheCallers) {
  std::vector<uint8_t> block(8 * 2, 0);
  block[0] = 42;  // bottom row first
  {
    TIEBitmap b;
    b.EncapsulateMemory(block.data(), 8, 2, ieGray8, true);
    EXPECT_EQ(b.GetByte(0, 1), 42);
    b.SetByte(1, 0, 43);
  }
  EXPECT_EQ(block[8 + 1], 43);  // not freed, written through
}

TEST(TIEBitmap, ImageTests) {
  TIEBitmap b;
  b.Allocate(3, 2, ieGray8);
  EXPECT_TRUE(IsBlankBitmap(&b));
  b.Fill(255);
  b.Full = false;
  SyncAlphaFull(&b);
  EXPECT_TRUE(b.Full);
  TIEBitmap c;
  c.Allocate(2, 1, ieRGB24);
  c.SetRGB24(0, 0, MakeRGB(4, 4, 4));
  EXPECT_TRUE(IsGrayScaleImage(&c));
  c.SetRGB24(1, 0, MakeRGB(4, 5, 4));
  EXPECT_FALSE(IsGrayScaleImage(&c));
}

TEST(TIEBitmap, AlphaChannelLivesWhereItsImageLivesAndIsFilledOnlyWhenAskedFor) {
  TIEBitmap b;
  b.MemoryThreshold = 20000;
  b.Allocate(100, 100, ieRGB24);  // 30000 bytes: a temporary file
  ASSERT_EQ(b.Location(), ieTempFile);
  // 10000 bytes would fit memory, but the image went to disk: so does it.
  EXPECT_EQ(b.GetAlphaChannel()->Location(), ieTempFile);
  EXPECT_EQ(b.GetAlpha(99, 99), 255);
  EXPECT_TRUE(b.GetAlphaChannel()->Full);

  // For a reader that writes every row: no fill first.
  TIEBitmap* a = b.AllocateAlphaChannel();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b.GetAlphaChannel());
  EXPECT_EQ(a->Location(), ieTempFile);
  EXPECT_FALSE(a->Full);
  EXPECT_EQ(a->Width(), 100);
  EXPECT_EQ(b.GetAlpha(50, 50), 0);
  EXPECT_EQ(a->AllocateAlphaChannel(), nullptr) << "an alpha channel has none of its own";

  TIEBitmap m;
  m.MemoryThreshold = 1 << 20;
  m.Allocate(100, 100, ieRGB24);
  EXPECT_EQ(m.AllocateAlphaChannel()->Location(), ieMemory);
}
