#pragma once
// The Adler-32 checksum a zlib stream's trailer holds (RFC 1950): two sums
// modulo 65521, of the bytes and of those sums, packed as (s2 << 16) | s1.

#include <cstdint>

// The checksum of N bytes at Data moved on from Adler, the value after the
// bytes before them (1 before any), by the widest vector road the
// processor has.
uint32_t Adler32(uint32_t Adler, const uint8_t* Data, int64_t N);

// The roads, each of which gives the same sums: one byte at a time (where
// no vector unit is, and what the others are held to), 16 bytes at a time
// (SSSE3), 32 (AVX2). A road the processor lacks is taken one byte at a
// time; Adler32Has says which it has.
enum class TAdler32Road : uint8_t { Bytewise, Ssse3, Avx2 };
uint32_t Adler32On(TAdler32Road Road, uint32_t Adler, const uint8_t* Data, int64_t N);
bool Adler32Has(TAdler32Road Road);
