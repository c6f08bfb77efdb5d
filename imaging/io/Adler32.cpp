#include "imaging/io/Adler32.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NOBRIVO_ADLER32_X86 1
#endif

namespace {

// The largest prime below 2^16, the sums' modulus.
constexpr uint32_t kBase = 65521;
// The most bytes the 32-bit sums take before they must be reduced: the
// largest n with 255 n (n + 1) / 2 + (n + 1) (kBase - 1) below 2^32.
constexpr int64_t kMostUnreduced = 5552;

uint32_t Bytewise(uint32_t Adler, const uint8_t* Data, int64_t N) {
  uint32_t s1 = Adler & 0xFFFF, s2 = Adler >> 16;
  while (N > 0) {
    const int64_t n = std::min(N, kMostUnreduced);
    for (int64_t i = 0; i < n; ++i) {
      s1 += Data[i];
      s2 += s1;
    }
    s1 %= kBase;
    s2 %= kBase;
    Data += n;
    N -= n;
  }
  return s2 << 16 | s1;
}

#ifdef NOBRIVO_ADLER32_X86

// The vector roads take a run of Width-byte pieces at a time. Over a run of
// K pieces from sums s1, s2:
//   s1' = s1 + (every byte)
//   s2' = s2 + K Width s1 + Width (the bytes of the pieces before each
//         piece, summed over the pieces) + (each piece's bytes weighted
//         Width, Width - 1, ..., 1)
// Each lane of the vector sums stays below 2^31 over a run of kRunPieces
// (the prefix sums, the largest, reach 8 * 255 * K^2 / 2 in a lane of
// eight bytes); the run's total is then reduced in 64 bits.
constexpr int64_t kRunPieces = 512;

// The sums moved on over Pieces pieces of Width bytes, from the lanes'
// totals: Bytes (every byte), Before (the bytes before each piece, summed)
// and Weighted.
void Reduce(uint32_t& s1, uint32_t& s2, int64_t Pieces, int Width, uint64_t Bytes, uint64_t Before,
            uint64_t Weighted) {
  const uint64_t t2 = s2 + uint64_t(Pieces) * uint64_t(Width) * s1 + uint64_t(Width) * Before + Weighted;
  s1 = static_cast<uint32_t>((s1 + Bytes) % kBase);
  s2 = static_cast<uint32_t>(t2 % kBase);
}

[[gnu::target("ssse3")]] uint64_t Lanes32(__m128i v) {
  alignas(16) uint32_t l[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), v);
  return uint64_t(l[0]) + l[1] + l[2] + l[3];
}

[[gnu::target("ssse3")]] uint32_t Ssse3(uint32_t Adler, const uint8_t* Data, int64_t N) {
  uint32_t s1 = Adler & 0xFFFF, s2 = Adler >> 16;
  const __m128i weights = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m128i ones = _mm_set1_epi16(1), zero = _mm_setzero_si128();
  while (N >= 16) {
    const int64_t pieces = std::min(N / 16, kRunPieces);
    __m128i bytes = zero, before = zero, weighted = zero;
    for (int64_t k = 0; k < pieces; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + 16 * k));
      before = _mm_add_epi32(before, bytes);
      // Two sums of eight bytes, each in the low half of a 64-bit lane.
      bytes = _mm_add_epi32(bytes, _mm_sad_epu8(v, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(v, weights), ones));
    }
    Reduce(s1, s2, pieces, 16, Lanes32(bytes), Lanes32(before), Lanes32(weighted));
    Data += 16 * pieces;
    N -= 16 * pieces;
  }
  return Bytewise(s2 << 16 | s1, Data, N);
}

[[gnu::target("avx2")]] uint64_t Lanes32(__m256i v) {
  alignas(32) uint32_t l[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(l), v);
  return uint64_t(l[0]) + l[1] + l[2] + l[3] + l[4] + l[5] + l[6] + l[7];
}

[[gnu::target("avx2")]] uint32_t Avx2(uint32_t Adler, const uint8_t* Data, int64_t N) {
  uint32_t s1 = Adler & 0xFFFF, s2 = Adler >> 16;
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                           14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
  while (N >= 32) {
    const int64_t pieces = std::min(N / 32, kRunPieces);
    __m256i bytes = zero, before = zero, weighted = zero;
    for (int64_t k = 0; k < pieces; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + 32 * k));
      before = _mm256_add_epi32(before, bytes);
      bytes = _mm256_add_epi32(bytes, _mm256_sad_epu8(v, zero));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    Reduce(s1, s2, pieces, 32, Lanes32(bytes), Lanes32(before), Lanes32(weighted));
    Data += 32 * pieces;
    N -= 32 * pieces;
  }
  return Bytewise(s2 << 16 | s1, Data, N);
}

#endif

}  // namespace

bool Adler32Has(TAdler32Road Road) {
#ifdef NOBRIVO_ADLER32_X86
  static const bool ssse3 = __builtin_cpu_supports("ssse3"), avx2 = __builtin_cpu_supports("avx2");
  switch (Road) {
    case TAdler32Road::Bytewise: return true;
    case TAdler32Road::Ssse3: return ssse3;
    case TAdler32Road::Avx2: return avx2;
  }
  return false;
#else
  return Road == TAdler32Road::Bytewise;
#endif
}

uint32_t Adler32On(TAdler32Road Road, uint32_t Adler, const uint8_t* Data, int64_t N) {
  if (N <= 0) return Adler;
#ifdef NOBRIVO_ADLER32_X86
  if (Road == TAdler32Road::Avx2 && Adler32Has(Road)) return Avx2(Adler, Data, N);
  if (Road == TAdler32Road::Ssse3 && Adler32Has(Road)) return Ssse3(Adler, Data, N);
#endif
  return Bytewise(Adler, Data, N);
}

uint32_t Adler32(uint32_t Adler, const uint8_t* Data, int64_t N) {
  static const TAdler32Road widest = Adler32Has(TAdler32Road::Avx2)    ? TAdler32Road::Avx2
                                     : Adler32Has(TAdler32Road::Ssse3) ? TAdler32Road::Ssse3
                                                                       : TAdler32Road::Bytewise;
  return Adler32On(widest, Adler, Data, N);
}
