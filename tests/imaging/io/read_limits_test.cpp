// The plausibility checks readers make before allocating a claimed size.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "imaging/io/IEIOTypes.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/model/TIEFileBuffer.h"
#include "rtl/TStream.h"

// Rows are padded to a multiple of 4 bytes, as the cases show. 33 one-bit pixels take 5 bytes,
// padded to 8, so two rows give 16. 5 RGB pixels take 15 bytes, padded to 16, so three rows give
// 48. The alpha channel adds one byte a pixel, padded the same way: 5 bytes to 8, times 3 rows is
// 24. A zero or negative side, or no pixel format, gives 0.
TEST(ReadLimits, ImageBytesPadRowsAndAddTheAlphaChannel) {
  struct Case {
    int64_t w, h;
    TIEPixelFormat f;
    bool alpha;
    int64_t bytes;
  } cases[] = {
      {1, 1, ieMono1, false, 4},
      {33, 2, ieMono1, false, 16},
      {5, 3, ieRGB24, false, 48},      // 15 bytes padded to 16
      {5, 3, ieRGB24, true, 48 + 24},  // alpha rows of 5 padded to 8
      {65536, 65536, ieRGB48, false, int64_t{65536} * 65536 * 6},
      {0, 10, ieRGB24, true, 0},
      {10, -1, ieGray8, false, 0},
      {10, 10, ieNoFormat, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IEImageBytes(c.w, c.h, c.f, c.alpha), c.bytes) << c.w << "x" << c.h << " format " << int(c.f);
}

// The limit is the compressed size times 1032, the ratio the 1000-byte case shows (1000 gives
// 1032000). An input whose product would pass the int64 range gives the int64 maximum, not a
// wrapped value.
TEST(ReadLimits, InflatedBytesFollowDeflatesBestRatioWithoutWrapping) {
  EXPECT_EQ(IEMaxInflatedBytes(0), 0);
  EXPECT_EQ(IEMaxInflatedBytes(1000), 1032000);
  EXPECT_EQ(IEMaxInflatedBytes(std::numeric_limits<int64_t>::max() / 2),
            std::numeric_limits<int64_t>::max());
}

// At ratio R, D bytes of data hold at most D times R decoded bytes. A decoded size up to
// kIESmallImageBytes passes even with no data. A ratio of 0 lets nothing larger through, whatever
// the data.
TEST(ReadLimits, DataHoldsWhatItsBestRatioDecodesToAndSmallImagesAlways) {
  EXPECT_TRUE(IEDataCanHold(kIESmallImageBytes, 0, 2));
  EXPECT_FALSE(IEDataCanHold(kIESmallImageBytes + 1, 0, 1032));
  // 3 MiB + 1 bytes at a ratio of 3 need 1 MiB + 1 bytes of data.
  const int64_t decoded = 3 * kIESmallImageBytes + 1;
  EXPECT_FALSE(IEDataCanHold(decoded, kIESmallImageBytes, 3));
  EXPECT_TRUE(IEDataCanHold(decoded, kIESmallImageBytes + 1, 3));
  EXPECT_TRUE(IEDataCanHold(3 * kIESmallImageBytes, kIESmallImageBytes, 3));
  EXPECT_FALSE(IEDataCanHold(std::numeric_limits<int64_t>::max(), 1 << 20, kIEDeflateMaxRatio));
  EXPECT_FALSE(IEDataCanHold(decoded, 1 << 30, 0));
}

// The count is the stream's size less its position, read without moving the position. A position
// at the end, or a null stream, gives 0.
TEST(ReadLimits, BytesLeftCountFromThePositionAndKeepIt) {
  TMemoryStream s;
  s.SetSize(100);
  s.SetPosition(30);
  EXPECT_EQ(IEBytesLeft(&s), 70);
  EXPECT_EQ(s.Position(), 30);
  s.SetPosition(100);
  EXPECT_EQ(IEBytesLeft(&s), 0);
  EXPECT_EQ(IEBytesLeft(nullptr), 0);
}

// A refusal sets the flag Aborting points at and, where RefusalReason is set, stores the reason
// with the claimed sides. A plausible claim touches neither.
TEST(ReadLimits, AClaimIsRefusedWithItsReason) {
  bool aborted = false;
  TIOProgressRec p;
  p.Aborting = &aborted;
  TIEReason why;
  p.RefusalReason = &why;

  EXPECT_TRUE(IEClaimPlausible(p, 640, 480, ieRGB24, true, true));
  EXPECT_FALSE(aborted);
  EXPECT_FALSE(why.Given());

  EXPECT_FALSE(IEClaimPlausible(p, 30000, 30000, ieRGB24, false, false));
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(why == IECommonReason(TIECommonReason::ClaimTooLargeForData, 30000, 30000));

  // No machine has 2^31 x 2^31 x 6 bytes (24 exbibytes) free.
  aborted = false;
  const int64_t huge = std::numeric_limits<int32_t>::max();
  // The reason's third number is the size IEImageBytes gives for the same sides and format, in
  // megabytes.
  EXPECT_FALSE(IEClaimPlausible(p, huge, huge, ieRGB48, true, true));
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(why == IECommonReason(TIECommonReason::ClaimTooLargeForMachine, huge, huge,
                                    IEMegabytes(IEImageBytes(huge, huge, ieRGB48, true))));

  // A record that takes no reason still aborts.
  TIOProgressRec bare;
  // A record without RefusalReason still gets its aborting flag set; the reason is stored only
  // where there is somewhere to put it.
  bool bare_aborted = false;
  bare.Aborting = &bare_aborted;
  EXPECT_FALSE(IEClaimPlausible(bare, 10, 10, ieGray8, false, false));
  EXPECT_TRUE(bare_aborted);
}

// The machine's limit follows the temporary folder's free space: a mebibyte fits on the machine
// running the test, the int64 maximum on none.
TEST(ReadLimits, TheMachineHoldsWhatItsTemporaryFolderHasFree) {
  EXPECT_GT(TempFolderFreeBytes(), 0);
  EXPECT_TRUE(IEMachineCanHold(1 << 20));
  EXPECT_FALSE(IEMachineCanHold(std::numeric_limits<int64_t>::max()));
}
