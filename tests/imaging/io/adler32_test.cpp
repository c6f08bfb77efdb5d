// The Adler-32 of zlib streams' trailers: every road (byte-wise, 16 and 32
// bytes at a time) gives zlib's adler32 at every length up to a few hundred
// bytes from every alignment, over megabytes of bytes of 255 (the sums'
// largest growth) and of noise, and moved on across pieces of any size.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <vector>

#include "imaging/io/Adler32.h"

namespace {

uint32_t ZlibAdler(uint32_t Adler, const uint8_t* Data, size_t N) {
  return static_cast<uint32_t>(adler32(Adler, Data, static_cast<uInt>(N)));
}

const TAdler32Road kRoads[] = {TAdler32Road::Bytewise, TAdler32Road::Ssse3, TAdler32Road::Avx2};

}  // namespace

TEST(Adler32, EveryRoadIsZlibsAtEveryLengthAndAlignment) {
  std::mt19937 rng(1950);
  std::vector<uint8_t> noise(400), full(400, 0xFF);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  for (const TAdler32Road road : kRoads) {
    if (!Adler32Has(road)) continue;
    for (const std::vector<uint8_t>* bytes : {&noise, &full})
      for (size_t at = 0; at < 16; ++at)
        for (size_t n = 0; n <= 300; ++n) {
          const uint8_t* p = bytes->data() + at;
          // From the start, and from a value part way (the sums near their
          // modulus).
          ASSERT_EQ(Adler32On(road, 1, p, static_cast<int64_t>(n)), ZlibAdler(1, p, n))
              << static_cast<int>(road) << " " << at << " " << n;
          ASSERT_EQ(Adler32On(road, 0xFFF0FFF0, p, static_cast<int64_t>(n)), ZlibAdler(0xFFF0FFF0, p, n))
              << static_cast<int>(road) << " " << at << " " << n;
        }
  }
}

TEST(Adler32, EveryRoadIsZlibsOverMegabytesAndInPieces) {
  std::mt19937 rng(1951);
  for (const size_t n : {size_t{5552}, size_t{5553}, size_t{65536 + 31}, size_t{3} << 20, (size_t{9} << 20) + 7}) {
    std::vector<uint8_t> noise(n), full(n, 0xFF);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    for (const std::vector<uint8_t>* bytes : {&noise, &full}) {
      const uint32_t want = ZlibAdler(1, bytes->data(), n);
      for (const TAdler32Road road : kRoads) {
        if (!Adler32Has(road)) continue;
        ASSERT_EQ(Adler32On(road, 1, bytes->data(), static_cast<int64_t>(n)), want)
            << static_cast<int>(road) << " " << n;
        // In pieces of random sizes, the value carried from one to the next.
        uint32_t a = 1;
        for (size_t at = 0; at < n;) {
          const size_t k = std::min<size_t>(n - at, rng() % 70000);
          a = Adler32On(road, a, bytes->data() + at, static_cast<int64_t>(k));
          at += k;
        }
        ASSERT_EQ(a, want) << static_cast<int>(road) << " " << n;
      }
      ASSERT_EQ(Adler32(1, bytes->data(), static_cast<int64_t>(n)), want);
    }
  }
  EXPECT_EQ(Adler32(1, nullptr, 0), 1u);
  EXPECT_EQ(Adler32(0x12345678, nullptr, 0), 0x12345678u);
}
