// A short run of the inflating fuzz target (our decoder against zlib) on
// zlib streams, raw and wrapped, fed in every way the target chooses, and
// thousands of deterministic mutations of them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/imaging/io/CodecTestSupport.h"
#include "tests/imaging/io/DeflateTestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

TEST(InflateFuzzSmoke, MutatedStreamsDecodeAsZlibDecodesThem) {
  std::mt19937 rng(1996);
  std::vector<std::vector<uint8_t>> seeds;
  const int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE};
  for (int k = 0; k < 12; ++k) {
    const auto kind = static_cast<deflate_test::TKind>(k % static_cast<int>(deflate_test::TKind::Count));
    const std::vector<uint8_t> raw = deflate_test::Sample(kind, 200 + rng() % 3000, rng);
    std::vector<uint8_t> stream = deflate_test::RawDeflated(raw, k % 10, kStrategies[k % 4], 15, k % 3 == 0, rng);
    // The way it is fed; a zlib stream's header and checksum for every
    // other seed.
    std::vector<uint8_t> seed = {static_cast<uint8_t>(k * 37 % 128 | (k % 2 ? 128 : 0))};
    if (k % 2) {
      seed.insert(seed.end(), {0x78, 0x9C});
      seed.insert(seed.end(), stream.begin(), stream.end());
      const auto sum = static_cast<uint32_t>(adler32(1, raw.data(), static_cast<uInt>(raw.size())));
      seed.insert(seed.end(), {static_cast<uint8_t>(sum >> 24), static_cast<uint8_t>(sum >> 16),
                               static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)});
    } else {
      seed.insert(seed.end(), stream.begin(), stream.end());
    }
    seeds.push_back(seed);
  }
  EXPECT_EQ(codec::RunMutations(LLVMFuzzerTestOneInput, seeds, {}, 500), 12 * 500);
}
