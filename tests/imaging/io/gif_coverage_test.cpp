// The part of a screen an animation's frames cover, counted once however
// they overlap, judged against a plain set of pixels.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/io/formats/GIFCoverage.h"

namespace {

struct Rect {
  int32_t x, y, w, h;
};

// The pixels of Rect not in Set, which takes them.
int64_t Fresh(std::vector<bool>& Set, int32_t Stride, const Rect& R) {
  int64_t fresh = 0;
  for (int32_t y = R.y; y < R.y + R.h; ++y)
    for (int32_t x = R.x; x < R.x + R.w; ++x)
      if (!Set[static_cast<size_t>(y) * Stride + x]) {
        Set[static_cast<size_t>(y) * Stride + x] = true;
        ++fresh;
      }
  return fresh;
}

}  // namespace

// Rectangles stacked, overlapping, side by side at odd offsets across word
// boundaries, and reaching past the bits held so far (held after each, as
// the canvas grows to them, by more or less than they reach).
TEST(GifCoverage, CountsEachPixelOnceWhereverTheRectanglesStand) {
  constexpr int32_t kSide = 300;
  std::vector<bool> set(kSide * kSide);
  TGIFCoverage coverage;
  const std::vector<Rect> fixed = {{0, 0, 100, 100}, {0, 0, 100, 100}, {10, 10, 50, 50}, {63, 0, 2, 1},
                                   {64, 0, 64, 3},   {127, 0, 130, 1},  {100, 0, 37, 100}, {137, 0, 163, 100},
                                   {0, 100, 300, 1}, {299, 299, 1, 1}};
  for (const Rect& r : fixed) {
    SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
                 std::to_string(r.h));
    EXPECT_EQ(coverage.Cover(r.x, r.y, r.w, r.h), Fresh(set, kSide, r));
    coverage.Hold(r.x + r.w / 2, r.y + 1);
  }
  std::mt19937 random(103);
  for (int i = 0; i < 400; ++i) {
    const int32_t x = static_cast<int32_t>(random() % kSide), y = static_cast<int32_t>(random() % kSide);
    const Rect r{x, y, 1 + static_cast<int32_t>(random() % (kSide - x)), 1 + static_cast<int32_t>(random() % (kSide - y))};
    ASSERT_EQ(coverage.Cover(r.x, r.y, r.w, r.h), Fresh(set, kSide, r)) << i;
    coverage.Hold(static_cast<int32_t>(random() % kSide), static_cast<int32_t>(random() % kSide));
  }
  int64_t all = 0;
  for (const bool b : set) all += b;
  EXPECT_EQ(coverage.Covered(), all);
  // Nothing, and rectangles of no pixels, cover nothing.
  EXPECT_EQ(coverage.Cover(0, 0, 0, 5), 0);
  EXPECT_EQ(coverage.Cover(5, 5, 3, -1), 0);
}
