// The register and the data are read as polynomials over GF(2), lowest bit
// first: bit i of the 32-bit register is the coefficient of x^(31-i), and
// 16 bytes loaded little-endian into a 128-bit register put the first
// byte's low bit at x^127, bit i at x^(127-i). After the n bytes M from the
// register c, the register is (c x^(8n) + M x^32) mod P, and XORing c into
// the first four bytes of M makes it (M x^32) mod P: what follows works on
// data only.
//
// A carry-less product of an operand whose bit i is x^(s-i) and one whose
// bit j is x^(t-j) has bit m at x^(s+t-m): the "top" powers add. Every
// constant below is K(n) = the register form of x^n mod P shifted up one
// bit, so that its bit j is x^(32-j) (top 32).
//
// Folding: a block X (top 127) is X_hi x^64 + X_lo, its low 64 bits X_hi
// (top 127) and its high 64 bits X_lo (top 63). Moved D bits on, it is worth
// X x^D, and
//   X_hi (top 127) * K(D + 32) has top 159 and holds X_hi x^64 (x^(D+32) mod P);
//   read with top 127 it is X_hi x^(64+D) reduced, divided by x^32;
//   X_lo (top 63) * K(D - 32) has top 95, read with top 127 it is
//   X_lo (x^(D-32) mod P) x^32, congruent to X_lo x^D.
// Their sum, below x^127, is XORed into the block D bits on. Four blocks go
// side by side (D = 512) to keep the multiplier busy, then join one block
// at a time (D = 128).
//
// Reducing the last block X to the register, (X x^32) mod P:
//   1. X x^32 = X_hi x^96 + X_lo x^32. X_hi (top 127) * K(96) (top 159) read
//      with top 95 is X_hi (x^96 mod P); X_lo moved down 64 bits is X_lo x^32
//      at top 95. Their sum T is below x^96.
//   2. T = T_hi x^64 + T_lo, T_hi its low 32 bits (top 95). T_hi * K(64) (top
//      127) read with top 63 is T_hi (x^64 mod P); T_lo moved down 32 bits is
//      at top 63. Their sum U is below x^64.
//   3. Barrett: with mu = floor(x^64 / P), the quotient floor(U / P) is
//      q = floor(U_hi mu / x^32) exactly for U below x^64, U_hi its top 32
//      coefficients; U + q P is the remainder, below x^32. U_hi (top 63) *
//      mu (top 32) has q in its low 32 bits (top 95); q (top 31) * P (top 32)
//      has top 63, and bits 32 to 63 of U + q P are the register.
#include "crypto/CRC32Folding.h"

#include "crypto/CRC32Slicing.h"
#include "rtl/Numeric.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NOBRIVO_CRC32_FOLDING 1
#endif

namespace {

constexpr uint32_t kPoly = 0xEDB88320u;  // P - x^32 in register form

// x^n mod P in register form: multiplying by x moves every coefficient one
// bit down, and x^32 leaving bit 0 comes back as P - x^32.
constexpr uint32_t XPowerModP(int n) {
  uint32_t r = 0x80000000u;  // x^0
  for (int i = 0; i < n; ++i) r = (r & 1) ? (r >> 1) ^ kPoly : r >> 1;
  return r;
}
constexpr uint64_t K(int n) {
  return uint64_t{XPowerModP(n)} << 1;
}

// A polynomial below x^33 written highest power first (bit k is x^k) in the
// reflected form of top 32 (bit j is x^(32-j)).
constexpr uint64_t Reflect33(uint64_t v) {
  return uint64_t{ReverseBits32(static_cast<uint32_t>(v))} << 1 | (v >> 32 & 1);
}
constexpr uint64_t kP = uint64_t{1} << 32 | ReverseBits32(kPoly);  // bit k is x^k

// floor(x^64 / P) by long division, highest power first.
constexpr uint64_t BarrettQuotient() {
  // x^64 = x^32 P + x^32 (P - x^32): the quotient starts at x^32.
  uint64_t quotient = uint64_t{1} << 32;
  uint64_t rest = (kP ^ uint64_t{1} << 32) << 32;
  for (int k = 31; k >= 0; --k)
    if (rest >> (32 + k) & 1) {
      quotient |= uint64_t{1} << k;
      rest ^= kP << k;
    }
  return quotient;
}
constexpr uint64_t kMu = BarrettQuotient();

// Carry-less product of two polynomials below x^33 (bit k is x^k): the
// powers from x^64 up (bit 64 at most) and those below x^64.
struct Product {
  uint64_t High, Low;
};
constexpr Product CarrylessProduct(uint64_t a, uint64_t b) {
  Product p{0, 0};
  for (int k = 0; k < 33; ++k)
    if (b >> k & 1) {
      p.Low ^= a << k;
      if (k) p.High ^= a >> (64 - k);
    }
  return p;
}
// mu P = x^64 + (remainder below x^32), and x^32 mod P is P - x^32.
static_assert(CarrylessProduct(kMu, kP).High == 1 && CarrylessProduct(kMu, kP).Low >> 32 == 0);
static_assert(XPowerModP(32) == kPoly && kMu >> 32 == 1);

}  // namespace

#ifdef NOBRIVO_CRC32_FOLDING

namespace {

[[gnu::target("pclmul")]] inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

[[gnu::target("pclmul")]] inline __m128i Constants(uint64_t High, uint64_t Low) {
  return _mm_set_epi64x(static_cast<long long>(High), static_cast<long long>(Low));
}

// X moved on by the distance its constants are for (see above).
[[gnu::target("pclmul")]] inline __m128i Fold(__m128i X, __m128i Constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(X, Constants, 0x00),
                       _mm_clmulepi64_si128(X, Constants, 0x11));
}

[[gnu::target("pclmul")]] uint32_t Reduce(__m128i X) {
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i k96k64 = Constants(K(64), K(96));
  const __m128i barrett = Constants(Reflect33(kP), Reflect33(kMu));
  const __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(X, k96k64, 0x00), _mm_srli_si128(X, 8));
  const __m128i u = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(t, low32), k96k64, 0x10),
                                  _mm_srli_si128(t, 4));
  const __m128i q =
      _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(u, low32), barrett, 0x00), low32);
  const __m128i r = _mm_xor_si128(u, _mm_clmulepi64_si128(q, barrett, 0x10));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(r, 4)));
}

}  // namespace

bool CRC32FoldingAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();  // this may run before the library's own start-up code
    return __builtin_cpu_supports("pclmul") != 0;
  }();
  return available;
}

[[gnu::target("pclmul")]] uint32_t UpdateCRC32Folding(uint32_t CRC, const uint8_t* Data,
                                                      size_t Size) {
  if (Size < 16) return CRC;
  const __m128i by128 = Constants(K(128 - 32), K(128 + 32));
  __m128i x0 = _mm_xor_si128(Load(Data), _mm_cvtsi32_si128(static_cast<int>(CRC)));
  size_t i = 16;
  if (Size >= 64) {
    const __m128i by512 = Constants(K(512 - 32), K(512 + 32));
    __m128i x1 = Load(Data + 16), x2 = Load(Data + 32), x3 = Load(Data + 48);
    for (i = 64; Size - i >= 64; i += 64) {
      x0 = _mm_xor_si128(Fold(x0, by512), Load(Data + i));
      x1 = _mm_xor_si128(Fold(x1, by512), Load(Data + i + 16));
      x2 = _mm_xor_si128(Fold(x2, by512), Load(Data + i + 32));
      x3 = _mm_xor_si128(Fold(x3, by512), Load(Data + i + 48));
    }
    x0 = _mm_xor_si128(Fold(x0, by128), x1);
    x0 = _mm_xor_si128(Fold(x0, by128), x2);
    x0 = _mm_xor_si128(Fold(x0, by128), x3);
  }
  for (; Size - i >= 16; i += 16) x0 = _mm_xor_si128(Fold(x0, by128), Load(Data + i));
  return Reduce(x0);
}

#else

bool CRC32FoldingAvailable() {
  return false;
}

// Never chosen here; the table path gives the same value.
uint32_t UpdateCRC32Folding(uint32_t CRC, const uint8_t* Data, size_t Size) {
  return UpdateCRC32Slicing(CRC, Data, Size & ~size_t{15});
}

#endif
