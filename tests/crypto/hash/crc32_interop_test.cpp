// UpdateCRC32 and its two block paths (carry-less folding, eight tables)
// against zlib's crc32: every short length at every alignment, large random
// buffers, and a running value carried across pieces of random sizes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "crypto/CRC32Folding.h"
#include "crypto/CRC32Slicing.h"
#include "crypto/CodingRoutines.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Random(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (uint8_t& c : b) c = static_cast<uint8_t>(rng());
  return b;
}

// zlib's crc32 complements the register on the way in and out.
uint32_t Zlib(uint32_t Crc, const uint8_t* Data, size_t Size) {
  uLong c = Crc;
  for (size_t done = 0; done < Size;) {  // zlib takes at most 4 GB a call
    const uInt n = static_cast<uInt>(std::min<size_t>(Size - done, 1u << 30));
    c = crc32(c, Data + done, n);
    done += n;
  }
  return static_cast<uint32_t>(c);
}

// A way of computing the register: each block path does its whole blocks,
// UpdateCRC32 the bytes after them.
struct Path {
  const char* Name;
  size_t Block;
  std::function<uint32_t(uint32_t, const uint8_t*, size_t)> Blocks;
  bool Available;
};

std::vector<Path> Paths() {
  return {
      {"UpdateCRC32", 1,
       [](uint32_t c, const uint8_t* p, size_t n) {
         return UpdateCRC32(c, p, static_cast<int64_t>(n));
       },
       true},
      {"slicing", 8, UpdateCRC32Slicing, true},
      {"folding", 16, UpdateCRC32Folding, CRC32FoldingAvailable()},
  };
}

// zlib's convention (complemented register) through the path.
uint32_t Crc(const Path& path, uint32_t Start, const uint8_t* Data, size_t Size) {
  const size_t whole = Size / path.Block * path.Block;
  const uint32_t c = path.Blocks(~Start, Data, whole);
  return ~UpdateCRC32(c, Data + whole, static_cast<int64_t>(Size - whole));
}

TEST(Crc32Interop, KnownAnswersAndNoData) {
  const std::string check = "123456789";
  const auto* p = reinterpret_cast<const uint8_t*>(check.data());
  // 64 bytes (Python's zlib.crc32): the four blocks side by side joined at
  // once, with no fold of 512 bits between.
  const Bytes zeros(64, 0), ones(64, 0xFF);
  for (const Path& path : Paths()) {
    if (!path.Available) continue;
    EXPECT_EQ(Crc(path, 0, p, check.size()), 0xCBF43926u) << path.Name;
    EXPECT_EQ(Crc(path, 0, zeros.data(), 64), 0x758D6336u) << path.Name;
    EXPECT_EQ(Crc(path, 0, ones.data(), 64), 0x0F6187BAu) << path.Name;
    EXPECT_EQ(path.Blocks(0x1234, p, 0), 0x1234u) << path.Name;
  }
  EXPECT_EQ(UpdateCRC32(0x1234, nullptr, 9), 0x1234u);
  EXPECT_EQ(UpdateCRC32(0x1234, p, 0), 0x1234u);
  EXPECT_EQ(UpdateCRC32(0x1234, p, -5), 0x1234u);
  // Fewer bytes than a block leave the block paths' register as it was.
  EXPECT_EQ(UpdateCRC32Slicing(0x1234, p, 7), 0x1234u);
  if (CRC32FoldingAvailable()) EXPECT_EQ(UpdateCRC32Folding(0x1234, p, 15), 0x1234u);
}

TEST(Crc32Interop, EveryShortLengthAtEveryAlignment) {
  std::mt19937 rng(104);
  const Bytes source = Random(rng, 600 + 15);
  for (const Path& path : Paths()) {
    if (!path.Available) continue;
    for (size_t align = 0; align < 16; ++align)
      for (size_t n = 0; n <= 600; ++n) {
        // The bytes alone in a heap block, at the alignment asked for: the
        // address sanitizer catches a read past either end.
        Bytes block(align + n);
        std::copy_n(source.data() + align, n, block.data() + align);
        const uint8_t* d = block.data() + align;
        const uint32_t start = static_cast<uint32_t>(rng());
        ASSERT_EQ(Crc(path, start, d, n), Zlib(start, d, n))
            << path.Name << ", " << n << " bytes at alignment " << align;
      }
  }
}

TEST(Crc32Interop, LargeRandomBuffers) {
  std::mt19937 rng(2207);
  for (size_t n :
       {size_t{1} << 20, (size_t{3} << 20) + 13, (size_t{7} << 20) + 65, (size_t{22} << 20) + 7}) {
    const Bytes d = Random(rng, n);
    const uint32_t start = static_cast<uint32_t>(rng());
    const uint32_t want = Zlib(start, d.data(), n);
    for (const Path& path : Paths())
      if (path.Available) EXPECT_EQ(Crc(path, start, d.data(), n), want) << path.Name << ", " << n;
  }
}

TEST(Crc32Interop, RunningValueAcrossPiecesOfRandomSizes) {
  std::mt19937 rng(31);
  const Bytes d = Random(rng, 3 << 20);
  const uint32_t want = Zlib(0, d.data(), d.size());
  // Mostly short pieces (every tail and block count), some long ones.
  for (int round = 0; round < 4; ++round) {
    uint32_t c = 0xFFFFFFFFu;
    size_t at = 0;
    while (at < d.size()) {
      const size_t most = rng() % 8 ? 100 : 300000;
      const size_t n = std::min<size_t>(rng() % (most + 1), d.size() - at);
      c = UpdateCRC32(c, d.data() + at, static_cast<int64_t>(n));
      at += n;
    }
    EXPECT_EQ(~c, want) << "round " << round;
  }
}

}  // namespace
