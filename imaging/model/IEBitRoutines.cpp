/*
 * Helpers over packed rows whose bit 0 is the high bit of byte 0: padded row lengths, a bit-run
 * copy at any bit offsets, and bit counts for masks and powers of two.
 */
#include "imaging/model/IEBitRoutines.h"

#include <algorithm>

int64_t AlignedRowLength(int64_t Width, int32_t BitsPerPixel, int32_t AlignBits) {
  // With 32-bit alignment, Width 10 at 1 bit per pixel gives (10 + 31) / 32 * 4 = 4 bytes.
  if (AlignBits == 32) return (Width * BitsPerPixel + 31) / 32 * 4;
  if (AlignBits < 8) AlignBits = 8;
  return (Width * BitsPerPixel + AlignBits - 1) / AlignBits * (AlignBits / 8);
}

void CopyBits(uint8_t* Target, const uint8_t* Source, int64_t TargetBit, int64_t SourceBytes,
              int64_t Count, int64_t SourceBit) {
  if (Count < 1 || TargetBit < 0 || SourceBit < 0) return;
  // Never read beyond the source bytes.
  int64_t available = SourceBytes * 8 - SourceBit;
  if (available <= 0) return;
  Count = std::min(Count, available);
  int64_t s = SourceBit, t = TargetBit, n = Count;
  // Equal phases, such as s = 3 and t = 11, let whole bytes follow a 5-bit head; any other phase
  // goes bit by bit below.
  if ((s & 7) == (t & 7)) {
    // Same phase: ragged head bit by bit, whole bytes, ragged tail.
    for (; n > 0 && (t & 7) != 0; ++s, ++t, --n) SetBit(Target, t, GetBit(Source, s));
    int64_t bytes = n / 8;
    std::copy_n(Source + (s >> 3), bytes, Target + (t >> 3));
    s += bytes * 8, t += bytes * 8, n -= bytes * 8;
  }
  for (; n > 0; ++s, ++t, --n) SetBit(Target, t, GetBit(Source, s));
}

int32_t MaskBitWidth(uint32_t Mask) {
  if (Mask == 0) return 0;
  int shift = 0;
  while (shift < 31 && !(Mask >> shift & 1)) ++shift;
  int width = 0;
  while (shift + width < 32 && (Mask >> (shift + width) & 1)) ++width;
  return width;
}

int32_t CeilLog2(uint32_t N) {
  if (N == 0) return -1;
  int high = 31;
  while (!(N >> high & 1)) --high;
  // For N = 5, high is 2 and 5 is not a power of two, so the result is 3.
  return (N & (N - 1)) == 0 ? high : high + 1;
}

