// Words laid out in bytes: each load reads a fixed run of bytes in its stated
// order, each store writes the same run back, and the word swap reverses the
// four bytes, all at an unaligned address.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rtl/ByteOrder.h"

namespace {
// One byte of padding in front puts every word on an odd address.
const uint8_t kBytes[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
const uint8_t* const kRun = kBytes + 1;
}  // namespace

TEST(ByteOrder, LoadsReadTheBytesInTheirStatedOrder) {
  EXPECT_EQ(LoadLE16(kRun), 0x2211u);
  EXPECT_EQ(LoadBE16(kRun), 0x1122u);
  EXPECT_EQ(LoadLE32(kRun), 0x44332211u);
  EXPECT_EQ(LoadBE32(kRun), 0x11223344u);
  EXPECT_EQ(LoadLE64(kRun), 0x8877665544332211u);
  EXPECT_EQ(LoadBE64(kRun), 0x1122334455667788u);
}

TEST(ByteOrder, StoresWriteBackTheBytesTheLoadsRead) {
  struct Case {
    const char* Name;
    size_t Size;
    void (*Store)(uint8_t*);
  } cases[] = {
      {"LE16", 2, [](uint8_t* p) { StoreLE16(p, 0x2211u); }},
      {"BE16", 2, [](uint8_t* p) { StoreBE16(p, 0x1122u); }},
      {"LE32", 4, [](uint8_t* p) { StoreLE32(p, 0x44332211u); }},
      {"BE32", 4, [](uint8_t* p) { StoreBE32(p, 0x11223344u); }},
      {"LE64", 8, [](uint8_t* p) { StoreLE64(p, 0x8877665544332211u); }},
      {"BE64", 8, [](uint8_t* p) { StoreBE64(p, 0x1122334455667788u); }},
  };
  for (const Case& c : cases) {
    uint8_t out[10];
    std::memset(out, 0xEE, sizeof out);
    c.Store(out + 1);
    EXPECT_EQ(std::memcmp(out + 1, kRun, c.Size), 0) << c.Name;
    EXPECT_EQ(out[0], 0xEE) << c.Name;
    EXPECT_EQ(out[1 + c.Size], 0xEE) << c.Name << " writes past its word";
  }
}

TEST(ByteOrder, AppendsGrowTheBlockByOneWord) {
  std::vector<uint8_t> block{0x00};
  AppendLE16(block, 0x2211u);
  AppendLE32(block, 0x66554433u);
  EXPECT_EQ(block, (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
  AppendBE16(block, 0x7788u);
  AppendBE32(block, 0x99AABBCCu);
  EXPECT_EQ(block, (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC}));
}

TEST(ByteOrder, ByteSwapReversesTheFourBytes) {
  EXPECT_EQ(ByteSwap32(0x11223344u), 0x44332211u);
  EXPECT_EQ(ByteSwap32(0x000000FFu), 0xFF000000u);
  EXPECT_EQ(ByteSwap32(LoadLE32(kRun)), LoadBE32(kRun));
}
