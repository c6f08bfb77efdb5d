/*
 * Tests the selection mask, a 1-bit or 8-bit plane whose box Left, Top, Right, Bottom holds
 * inclusive bounds of the selected pixels. Single pixels, polygon lists and whole rows are written
 * into it, and writes that fall outside the plane are dropped or clamped. MoveBits shifts the
 * contents either by shortening the move or by cutting off what would leave the plane. SyncFull
 * recomputes the Full flag, and CopyBitmapMasked uses 8-bit mask values as blend degrees and as
 * the destination's alpha.
 */
#include "imaging/model/TIEMask.h"

#include <gtest/gtest.h>

#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"

TEST(TIEMask, SetPixelGrowsTheBox) {
  TIEMask m;
  m.AllocateBits(10, 10, 1);
  EXPECT_TRUE(m.IsEmpty());
  m.SetPixel(3, 4, 1);
  EXPECT_EQ((std::vector<int>{m.Left, m.Top, m.Right, m.Bottom}), (std::vector<int>{3, 4, 3, 4}));
  m.SetPixel(20, 20, 1);  // outside: nothing
  EXPECT_EQ(m.Right, 3);
  EXPECT_EQ(m.GetPixel(20, 20), 0);
  EXPECT_TRUE(m.IsPointInside(3, 4));
}

TEST(TIEMask, FillPolygonsSquareAndSeparatedTriangles) {
  for (int bpp : {1, 8}) {
    TIEMask m;
    m.AllocateBits(20, 20, bpp);
    const int32_t square[] = {0, 0, 10, 0, 10, 10, 0, 10};
    // Corners 0 and 10 cover columns and rows 0..9 only: the right and bottom edges are left out,
    // so the box ends at 9.
    m.FillPolygons(255, square, 4);
    EXPECT_EQ((std::vector<int>{m.Left, m.Top, m.Right, m.Bottom}), (std::vector<int>{0, 0, 9, 9}));
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) ASSERT_EQ(m.GetPixel(x, y) != 0, x < 10 && y < 10) << x << "," << y;
  }
  TIEMask m;
  m.AllocateBits(40, 20, 1);
  // The separator takes a whole point (separator, 0), so the list holds 7 points; point 12,1 lies
  // between the triangles and stays clear, so no edge joins them.
  const int32_t two[] = {0, 0, 8, 0, 0, 8, TIEMask::kPolygonSeparator, 0, 20, 0, 28, 0, 20, 8};
  m.FillPolygons(1, two, 7);
  EXPECT_TRUE(m.IsPointInside(1, 1));
  EXPECT_TRUE(m.IsPointInside(21, 1));
  EXPECT_FALSE(m.IsPointInside(12, 1));
}

TEST(TIEMask, PolygonCoveringNoPixelEmptiesTheBox) {
  TIEMask m;
  m.AllocateBits(10, 10, 1);
  m.SetPixel(5, 5, 1);
  const int32_t sliver[] = {2, 2, 2, 6, 2, 2};  // zero width
  // Filling covers no pixel here and the mask ends up empty, although pixel 5,5 was set before.
  m.FillPolygons(1, sliver, 3);
  EXPECT_TRUE(m.IsEmpty());
}

TEST(TIEMask, FillRowIgnoresRowsOutsideTheMask) {
  TIEMask m;
  m.AllocateBits(8, 4, 8);
  m.FillRow(255, -5, 100, -1);  // must not write before the block
  // Columns -5..100 are clamped to 0..7, so all of row 3 is set.
  m.FillRow(255, -5, 100, 99);  // limited to the last row
  for (int x = 0; x < 8; ++x) EXPECT_EQ(m.GetPixel(x, 3), 255);
  EXPECT_EQ(m.GetPixel(0, 0), 0);
}

TEST(TIEMask, MoveBitsShortensOrCuts) {
  TIEMask m;
  m.AllocateBits(20, 5, 1);
  for (int x = 2; x <= 6; ++x) m.SetPixel(x, 1, 1);
  int32_t dx = -5, dy = 0;
  // Without cutting, dx is shortened to -2 so that the leftmost column 2 lands on 0: the run 2..6
  // becomes 0..4.
  m.MoveBits(dx, dy, false);
  EXPECT_EQ(dx, -2);
  EXPECT_EQ(m.Left, 0);
  EXPECT_TRUE(m.IsPointInside(0, 1));
  EXPECT_TRUE(m.IsPointInside(4, 1));
  EXPECT_FALSE(m.IsPointInside(5, 1));

  TIEMask c;
  c.AllocateBits(20, 5, 1);
  for (int x = 2; x <= 8; ++x) c.SetPixel(x, 1, 1);
  dx = -5;
  // With cutting, dx stays -5 and columns that would land below 0 are dropped.
  c.MoveBits(dx, dy, true);
  EXPECT_EQ(dx, -5);
  // Left became 5: columns 5..8 moved to 0..3, columns 2..4 were dropped.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(c.IsPointInside(x, 1), x <= 3) << x;
}

TEST(TIEMask, MoveBitsWithCutBoxLeavesNothingOutsideTheNewBox) {
  // Columns 3..8 of rows 2..6 of a 20 x 10 mask, moved so that part of the box
  // would leave the mask: that part is cut off and cleared, not left behind.
  struct Case {
    int32_t dx, dy;
    int left, top, right, bottom;  // the box after the move
  };
  // In the last case, columns 3..8 plus 14 give 17..22, kept as 17..19; rows 2..6 minus 3 give
  // -1..3, kept as 0..3.
  const Case cases[] = {
      {0, -4, 3, 0, 8, 2},   // rows 4..6 land on 0..2; rows 2..3 are dropped
      {0, 5, 3, 7, 8, 9},    // rows 2..4 land on 7..9; rows 5..6 are dropped
      {-5, 0, 0, 2, 3, 6},   // columns 5..8 land on 0..3
      {14, -3, 17, 0, 19, 3},
  };
  for (int bpp : {1, 8})
    for (const Case& c : cases) {
      TIEMask m;
      m.AllocateBits(20, 10, bpp);
      for (int y = 2; y <= 6; ++y) m.FillRow(255, 3, 8, y);
      // The box is set explicitly, so every move starts from 3,2..8,6.
      m.Left = 3, m.Top = 2, m.Right = 8, m.Bottom = 6;
      int32_t dx = c.dx, dy = c.dy;
      m.MoveBits(dx, dy, true);
      EXPECT_EQ((std::vector<int>{m.Left, m.Top, m.Right, m.Bottom}),
                (std::vector<int>{c.left, c.top, c.right, c.bottom}))
          << bpp << " " << c.dx << "," << c.dy;
      // Every pixel is checked, so the place the block left must be cleared as well as the new box
      // being filled.
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
          ASSERT_EQ(m.IsPointInside(x, y), x >= c.left && x <= c.right && y >= c.top && y <= c.bottom)
              << bpp << " " << c.dx << "," << c.dy << " at " << x << "," << y;
    }
}

TEST(TIEMask, SyncFullChecksTheTailBits) {
  TIEMask m;
  // Width 9 puts pixel 8 alone in the second byte of each row, so clearing it tests that the tail
  // bits are read.
  m.AllocateBits(9, 2, 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x) m.SetPixel(x, y, 1);
  m.SyncFull();
  EXPECT_TRUE(m.Full);
  m.SetPixel(8, 1, 0);
  m.SyncFull();
  EXPECT_FALSE(m.Full);
}

TEST(TIEMask, CopyBitmapMaskedBlendsByDegree) {
  TIEBitmap src, dst;
  src.Allocate(4, 1, ieGray8);
  src.Fill(200);
  dst.Allocate(4, 1, ieGray8);
  dst.Fill(100);
  TIEMask m;
  m.AllocateBits(4, 1, 8);
  m.SetPixel(1, 0, 128);
  m.SetPixel(2, 0, 255);
  // Degree 128 gives 100 + ((200 - 100) * 128 >> 8) = 150, pixel 0 with degree 0 keeps 100, and
  // the mask values become the destination's alpha, which is not full because not all of them are
  // 255.
  m.CopyBitmapMasked(&dst, &src, false, false, true);
  EXPECT_EQ(dst.GetByte(0, 0), 100);
  EXPECT_EQ(dst.GetByte(1, 0), 150);
  EXPECT_EQ(dst.GetByte(2, 0), 199);  // (255 * 100) >> 8
  EXPECT_EQ(dst.GetAlpha(1, 0), 128);
  EXPECT_FALSE(dst.GetAlphaChannel()->Full);
}
