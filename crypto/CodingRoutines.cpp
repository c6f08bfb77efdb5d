/*
 * Builds the reflected CRC-16 and CRC-32 tables at compile time and copies them into the two
 * exported arrays. It also supplies buffer helpers, a time-based seed, the CRC update routines and
 * a cached processor-family query. UpdateCRC32 sends whole blocks to the folding or the slicing
 * path, chosen by CRC32FoldingAvailable, then finishes the leftover bytes one at a time from
 * kCRC32, so its result does not depend on which path ran.
 */
#include "crypto/CodingRoutines.h"

#include <array>
#include <chrono>
#include <ctime>

#include "crypto/CRC32Folding.h"
#include "crypto/CRC32Slicing.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {
// Entry i is the 16-bit register after eight reflected shift-and-reduce steps with 0xA001 starting
// from i; UpdateCRC16 indexes it with the low byte of CRC xor the data byte.
constexpr std::array<uint16_t, 256> MakeCRC16Table() {
  std::array<uint16_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    t[i] = static_cast<uint16_t>(c);
  }
  return t;
}
// Built the same way with 0xEDB88320, so entry i equals row 0 of the slicing tables.
constexpr std::array<uint32_t, 256> MakeCRC32Table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr auto kCRC16 = MakeCRC16Table();
constexpr auto kCRC32 = MakeCRC32Table();
}  // namespace

// R64 expands to 64 consecutive E entries, so four of them copy all 256 computed values; E is
// redefined for each table.
const uint16_t CRC16Table[256] = {
#define E(i) kCRC16[i]
#define R8(i) E(i), E(i + 1), E(i + 2), E(i + 3), E(i + 4), E(i + 5), E(i + 6), E(i + 7)
#define R64(i) R8(i), R8(i + 8), R8(i + 16), R8(i + 24), R8(i + 32), R8(i + 40), R8(i + 48), R8(i + 56)
    R64(0), R64(64), R64(128), R64(192)
#undef E
};
const uint32_t CRC32Table[256] = {
#define E(i) kCRC32[i]
    R64(0), R64(64), R64(128), R64(192)
#undef E
#undef R8
#undef R64
};

void ByteSwapBuffer32(const void* Source, void* Dest, int64_t Count) {
  const uint8_t* s = static_cast<const uint8_t*>(Source);
  uint8_t* d = static_cast<uint8_t*>(Dest);
  // A word read in one byte order and written in the other comes out with
  // its bytes reversed, whatever the machine's own order.
  for (int64_t i = Count - 1; i >= 0; --i) StoreBE32(d + 4 * i, LoadLE32(s + 4 * i));
}

int CompareBytes(const void* A, const void* B, int64_t Size) {
  const uint8_t* a = static_cast<const uint8_t*>(A);
  const uint8_t* b = static_cast<const uint8_t*>(B);
  for (int64_t i = 0; i < Size; ++i)
    if (a[i] != b[i]) return int{a[i]} - int{b[i]};
  return 0;
}

void XorBlocks(const void* A, const void* B, int64_t Size, void* Dest) {
  if (Size <= 0) return;
  const uint8_t* a = static_cast<const uint8_t*>(A);
  const uint8_t* b = static_cast<const uint8_t*>(B);
  uint8_t* d = static_cast<uint8_t*>(Dest);
  // The odd tail bytes first, then whole words from the end down.
  int64_t words = Size / 4;
  // With Size 10, words is 2: bytes 9 and 8 go first, then words 1 and 0. Each word is read whole
  // before it is stored, so Dest may equal A or B.
  for (int64_t i = Size - 1; i >= words * 4; --i) d[i] = a[i] ^ b[i];
  for (int64_t w = words - 1; w >= 0; --w) {
    uint32_t x, y;
    std::memcpy(&x, a + 4 * w, 4);
    std::memcpy(&y, b + 4 * w, 4);
    x ^= y;
    std::memcpy(d + 4 * w, &x, 4);
  }
}

uint32_t XorWithRandom(uint32_t Seed, void* Buffer, int64_t Size) {
  // A null buffer or a size of zero or less leaves the buffer alone and returns Seed unchanged.
  if (!Buffer || Size <= 0) return Seed;
  uint8_t* p = static_cast<uint8_t*>(Buffer);
  for (int64_t i = 0; i < Size; ++i) {
    p[i] ^= static_cast<uint8_t>(Seed);
    Seed = Seed * 134775813u + 1u;
    p[i] = static_cast<uint8_t>(Seed >> 24);
  }
  return Seed;
}

uint32_t TimeSeed() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  time_t secs = now.tv_sec;
  gmtime_r(&secs, &utc);
  // Milliseconds since UTC midnight, at most 86,399,999. For example, 01:02:03.456 gives
  // (62*60+3)*1000+456 = 3723456.
  uint32_t seed = static_cast<uint32_t>(((utc.tm_hour * 60 + utc.tm_min) * 60 + utc.tm_sec) * 1000 +
                                        now.tv_nsec / 1000000);
  timespec counter{};
  clock_gettime(CLOCK_MONOTONIC, &counter);
  const uint64_t c = static_cast<uint64_t>(counter.tv_sec) * 1000000000u +
                     static_cast<uint64_t>(counter.tv_nsec);
  // Both halves of the 64-bit monotonic nanosecond count are mixed in, so the counter's upper bits
  // also change the seed.
  return seed ^ static_cast<uint32_t>(c) ^ static_cast<uint32_t>(c >> 32);
}

uint16_t UpdateCRC16(uint16_t CRC, const void* Data, int64_t Size) {
  if (!Data) return CRC;
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  for (int64_t i = 0; i < Size; ++i) CRC = static_cast<uint16_t>((CRC >> 8) ^ kCRC16[(CRC ^ p[i]) & 0xFF]);
  return CRC;
}

uint32_t UpdateCRC32(uint32_t CRC, const void* Data, int64_t Size) {
  // Null or empty input returns before the size is cast to size_t, so a negative Size never
  // becomes a huge count.
  if (!Data || Size <= 0) return CRC;
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  const size_t n = static_cast<size_t>(Size);
  // Whole blocks by carry-less multiplication where the processor has it,
  // else by eight tables; the last few bytes one at a time. A short run on a
  // processor that multiplies stays off the larger tables.
  size_t done;
  if (CRC32FoldingAvailable()) {
    // Rounded down to a multiple of 16 (37 bytes give 32) for the folding routine; the slicing
    // path below rounds down to a multiple of 8 instead.
    done = n & ~size_t{15};
    CRC = UpdateCRC32Folding(CRC, p, done);
  } else {
    done = n & ~size_t{7};
    CRC = UpdateCRC32Slicing(CRC, p, done);
  }
  // The 0 to 15 (or 0 to 7) leftover bytes, one table step each; with 37 bytes these are bytes 32
  // to 36.
  for (size_t i = done; i < n; ++i) CRC = (CRC >> 8) ^ kCRC32[(CRC ^ p[i]) & 0xFF];
  return CRC;
}

int ProcessorFamily() {
  static const int family = [] {
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax, ebx, ecx, edx;
    // If leaf 1 is unavailable, the processor is treated like one without the identification
    // instruction.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 4;
    int f = static_cast<int>((eax >> 8) & 0xF);
    // A base family of 0xF adds the extended family from bits 20 to 27, so base 0xF with extended
    // 0x8 gives 23.
    if (f == 0xF) f += static_cast<int>((eax >> 20) & 0xFF);
    return f;
#else
    return 4;
#endif
  }();
  return family;
}
