/*
 * Checks the integer rounding, scaled arithmetic, power, wrap and rotation helpers, the
 * overflow-capped product and the enum bit-set against hand-worked cases. Round is also compared
 * with std::nearbyint, which rounds ties to even under the default mode, across 200000 inputs from
 * a fixed seed, so failures repeat.
 */
#include "rtl/Numeric.h"
#include "rtl/SaturatedProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "rtl/Exception.h"
#include "rtl/TSet.h"

// Ties go to the even neighbour: 2.5 gives 2 and -2.5 gives -2, while 1e15 + 0.5 is exactly
// representable and rounds to the even 1e15.
TEST(Numeric, RoundHalvesToEven) {
  struct Case { double in; int64_t out; };
  const Case cases[] = {{0.5, 0},  {1.5, 2},   {2.5, 2},   {3.5, 4},    {-0.5, 0},
                        {-1.5, -2}, {-2.5, -2}, {0.49, 0},  {0.51, 1},   {-0.51, -1},
                        {2.4999, 2}, {1e15 + 0.5, 1000000000000000}, {7.0, 7}};
  for (const Case& c : cases) EXPECT_EQ(Round(c.in), c.out) << c.in;
}

// Against the processor's own rounding (ties to even, the default mode),
// across magnitudes, halves and their neighbours included.
TEST(Numeric, RoundAgreesWithTheDefaultRoundingMode) {
  // 0.49999999999999994 is the largest double below 0.5, which rounds to 1.0 if 0.5 is added
  // first; 4503599627370495.5 is 2^52 - 0.5, the last range where halves are still representable.
  const double edges[] = {0.49999999999999994, -0.49999999999999994, 4503599627370495.5, -4503599627370495.5,
                          4503599627370497.0, 9.5, -9.5, 1e18 + 1024, -3.5};
  for (const double x : edges) EXPECT_EQ(Round(x), static_cast<int64_t>(std::nearbyint(x))) << x;
  std::mt19937_64 random(2026);
  for (int i = 0; i < 200000; ++i) {
    // The shift of 63 - scale keeps 1 to 62 random bits, so whole stays below 2^62 in magnitude
    // and fits int64_t.
    const int scale = static_cast<int>(random() % 62);
    const double whole = static_cast<double>(static_cast<int64_t>(random() >> (63 - scale))) * ((random() & 1) ? 1 : -1);
    // The last choice is a random 53-bit fraction in [0, 1).
    const double halves[] = {0.0, 0.5, -0.5, std::ldexp(static_cast<double>(random() >> 11), -53)};
    const double x = whole + halves[random() % 4];
    EXPECT_EQ(Round(x), static_cast<int64_t>(std::nearbyint(x))) << x;
  }
}

TEST(Numeric, TruncFloorCeil) {
  EXPECT_EQ(Trunc(-2.7), -2);
  EXPECT_EQ(Trunc(2.7), 2);
  EXPECT_EQ(Floor(-2.1), -3);
  EXPECT_EQ(Ceil(-2.9), -2);
  EXPECT_EQ(Ceil(2.1), 3);
  // 1e300 lies outside int64_t, so Trunc raises.
  EXPECT_THROW(Trunc(1e300), Exception);
}

// Exact quotients round half away from zero: 5*1/2 = 2.5 gives 3, 7*3/-2 = -10.5 gives -11,
// 100*96/72 = 133.33 gives 133.
TEST(Numeric, MulDivRoundsHalfAwayFromZero) {
  struct Case { int32_t a, b, c, out; };
  // A zero divisor and a result outside 32 bits both give -1.
  const Case cases[] = {{5, 1, 2, 3},     {-5, 1, 2, -3},   {5, -1, 2, -3},  {-5, -1, 2, 3},
                        {7, 3, -2, -11},  {100, 96, 72, 133}, {1, 1, 0, -1},
                        {0x40000000, 4, 1, -1},  // does not fit 32 bits
                        {0x40000000, 4, 2, -1}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.out) << c.a << "*" << c.b << "/" << c.c;
  // The 64-bit intermediate keeps large products exact.
  EXPECT_EQ(MulDiv(2000000000, 3, 4), 1500000000);
}

TEST(Numeric, Powers) {
  EXPECT_DOUBLE_EQ(IntPower(2, 10), 1024);
  EXPECT_DOUBLE_EQ(IntPower(2, -2), 0.25);
  EXPECT_DOUBLE_EQ(Power(9, 0.5), 3);
  EXPECT_DOUBLE_EQ(Power(0, 0), 1);
  EXPECT_THROW(Power(0, -1), Exception);
}

TEST(Numeric, WrapHelpers) {
  // Wrap32 keeps the low 32 bits; WrapInt32 reads 0x80000000 as INT32_MIN.
  EXPECT_EQ(Wrap32(0x1'0000'0005ULL), 5u);
  EXPECT_EQ(WrapInt32(0x8000'0000LL), INT32_MIN);
}

TEST(Numeric, RotationsTakeTheShiftModThirtyTwo) {
  struct Case { uint32_t in, shift, left, right; };
  // A shift of 32 acts as 0 and 36 as 4.
  const Case cases[] = {{0x80000001u, 1, 0x00000003u, 0xC0000000u},
                        {0x12345678u, 0, 0x12345678u, 0x12345678u},
                        {0x12345678u, 4, 0x23456781u, 0x81234567u},
                        {0x12345678u, 31, 0x091A2B3Cu, 0x2468ACF0u},
                        {0x12345678u, 32, 0x12345678u, 0x12345678u},
                        {0x12345678u, 36, 0x23456781u, 0x81234567u}};
  for (const Case& c : cases) {
    EXPECT_EQ(RotateLeft32(c.in, c.shift), c.left) << c.shift;
    EXPECT_EQ(RotateRight32(c.in, c.shift), c.right) << c.shift;
  }
}

// 0x7FFFFFFF squared still fits; one more factor of 4 passes int64_t max and caps there. A zero
// factor gives 0 even after a capped step, a negative factor gives 0, and no factors give 1.
TEST(Numeric, SaturatedProductHoldsHostileSizes) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const struct {
    std::initializer_list<int64_t> factors;
    int64_t product;
  } cases[] = {
      {{640, 480, 3}, 921600},
      {{0x7FFFFFFF, 0x7FFFFFFF}, 0x3FFFFFFF00000001},
      {{0x7FFFFFFF, 0x7FFFFFFF, 4}, kMax},
      {{0x7FFFFFFF, 0xFFFFFFFFLL, 0xFFFFFFFFLL, 0x7FFFFFFF}, kMax},
      {{kMax, 1}, kMax},
      {{kMax, 2, 0}, 0},
      {{65535, -1}, 0},
      {{}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(SaturatedProduct(c.factors), c.product);
  // SaturatedProduct is usable in constant expressions.
  static_assert(SaturatedProduct({2, 3, 7}) == 42);
}

namespace {
enum TColorKind { ckRed, ckGreen, ckBlue };
}

TEST(TSet, MembersAndAlgebra) {
  TSet<TColorKind> a{ckRed, ckBlue};
  TSet<TColorKind> b{ckBlue};
  EXPECT_TRUE(a.Contains(ckRed));
  EXPECT_FALSE(a.Contains(ckGreen));
  EXPECT_EQ(a - b, TSet<TColorKind>{ckRed});
  EXPECT_EQ(a * b, b);
  EXPECT_TRUE(b.SubsetOf(a));
  // Each member sets the bit of its ordinal: ckRed bit 0, ckBlue bit 2, giving 0b101.
  EXPECT_EQ(a.Bits(), 0b101u);
  EXPECT_EQ(TSet<TColorKind>::FromBits(0b010), TSet<TColorKind>{ckGreen});
}
