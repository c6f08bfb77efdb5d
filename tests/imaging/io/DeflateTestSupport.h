#pragma once
// Deflate data for the decoder's tests: raw streams made by zlib's deflate
// (every level and strategy, windows of 512 bytes to 32 KB, flush points
// between pieces), hand-made ones written bit by bit, and zlib's inflate as
// the judge of both: its verdict, the bytes it makes, the input it uses.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace deflate_test {

// Bytes of several kinds, as deflate meets them: text-like (runs, repeats
// near and far, noise), noise alone (stored blocks), runs of one byte
// (matches at distance 1), rows of small steps like a filtered picture
// (matches a row back), copies from far back (up to the window), zeros.
enum class TKind { Text, Noise, Runs, Rows, Far, Zeros, Count };

inline std::vector<uint8_t> Sample(TKind Kind, size_t N, std::mt19937& rng) {
  std::vector<uint8_t> v;
  v.reserve(N);
  const size_t row = 100 + rng() % 20000;
  while (v.size() < N) {
    const uint32_t len = 1 + rng() % 600;
    for (uint32_t i = 0; i < len && v.size() < N; ++i) {
      const size_t at = v.size();
      switch (Kind) {
        case TKind::Text: {
          const uint32_t k = len % 4;
          if (k == 0) v.push_back(static_cast<uint8_t>(rng()));
          else if (k == 1) v.push_back(static_cast<uint8_t>(len));
          else if (at > 5000 && k == 2) v.push_back(v[at - 5000 + i % 100]);
          else v.push_back(at == 0 ? 0 : v[at - 1 - rng() % std::min<size_t>(at, 64)]);
          break;
        }
        case TKind::Noise: v.push_back(static_cast<uint8_t>(rng())); break;
        case TKind::Runs: v.push_back(static_cast<uint8_t>(len)); break;
        case TKind::Rows:
          v.push_back(static_cast<uint8_t>((at >= row ? v[at - row] : 128) + static_cast<int>(rng() % 5) - 2));
          break;
        case TKind::Far:
          v.push_back(at > 32768 && len % 3 ? v[at - 20000 - len * 20 + i % 17] : static_cast<uint8_t>(rng() % 16));
          break;
        default: v.push_back(0); break;
      }
    }
  }
  return v;
}

// Raw deflate data of Raw: its pieces deflated with a flush of a random kind
// after each where Flushes (stored blocks of no bytes, blocks not the last
// ending where a piece does), the last with the stream's end.
inline std::vector<uint8_t> RawDeflated(const std::vector<uint8_t>& Raw, int Level, int Strategy, int WindowBits,
                                        bool Flushes, std::mt19937& rng) {
  z_stream z{};
  deflateInit2(&z, Level, Z_DEFLATED, -WindowBits, 8, Strategy);
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(Raw.size())) + 1024);
  const int kFlushes[] = {Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH, Z_BLOCK};
  size_t at = 0;
  for (;;) {
    const size_t n = Flushes ? std::min<size_t>(Raw.size() - at, rng() % 50000) : Raw.size() - at;
    const bool last = at + n == Raw.size();
    z.next_in = const_cast<Bytef*>(Raw.data() + at);
    z.avail_in = static_cast<uInt>(n);
    const int flush = last ? Z_FINISH : kFlushes[rng() % 5];
    int rc = Z_OK;
    do {
      if (out.size() - z.total_out < 1024) out.resize(out.size() * 2);
      z.next_out = out.data() + z.total_out;
      z.avail_out = static_cast<uInt>(out.size() - z.total_out);
      rc = deflate(&z, flush);
    } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
    at += n;
    if (last) break;
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

enum class TVerdict { More, End, Corrupt };

struct TOutcome {
  TVerdict verdict = TVerdict::More;
  std::vector<uint8_t> out;
  size_t used = 0;  // the input used, where the data ended
};

// zlib's inflate over the whole of In, raw, with the widest window: all
// it makes, into rooms of 64 KB.
inline TOutcome ZlibInflated(const std::vector<uint8_t>& In) {
  TOutcome o;
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(In.data());
  z.avail_in = static_cast<uInt>(In.size());
  for (;;) {
    const size_t had = o.out.size();
    o.out.resize(had + 65536);
    z.next_out = o.out.data() + had;
    z.avail_out = 65536;
    const int rc = inflate(&z, Z_NO_FLUSH);
    o.out.resize(had + 65536 - z.avail_out);
    if (rc == Z_STREAM_END) o.verdict = TVerdict::End;
    else if (rc == Z_DATA_ERROR) o.verdict = TVerdict::Corrupt;
    else if (rc == Z_OK && z.avail_out == 0) continue;
    break;
  }
  o.used = In.size() - z.avail_in;
  inflateEnd(&z);
  return o;
}

// A deflate stream written bit by bit: fields with their first bit first,
// prefix codes with their most significant bit first.
class TBits {
 public:
  TBits& Put(uint32_t Value, int N) {
    for (int i = 0; i < N; ++i) Bit(Value >> i & 1);
    return *this;
  }
  TBits& Code(uint32_t Code, int Length) {
    for (int i = Length - 1; i >= 0; --i) Bit(Code >> i & 1);
    return *this;
  }
  TBits& Align() {
    while (bit_ != 0) Bit(0);
    return *this;
  }
  TBits& Bytes(const std::vector<uint8_t>& B) {
    Align();
    bytes_.insert(bytes_.end(), B.begin(), B.end());
    return *this;
  }
  std::vector<uint8_t> Done() const { return bytes_; }

 private:
  void Bit(uint32_t b) {
    if (bit_ == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | b << bit_);
    bit_ = (bit_ + 1) % 8;
  }
  std::vector<uint8_t> bytes_;
  int bit_ = 0;
};

// The canonical codes of a code of these lengths (RFC 1951, 3.2.2).
inline std::vector<uint32_t> CanonicalCodes(const std::vector<int>& Lengths) {
  int count[16] = {};
  for (const int l : Lengths) ++count[l];
  count[0] = 0;
  uint32_t next[16] = {};
  for (int len = 1, code = 0; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = static_cast<uint32_t>(code);
  }
  std::vector<uint32_t> codes(Lengths.size());
  for (size_t s = 0; s < Lengths.size(); ++s)
    if (Lengths[s]) codes[s] = next[Lengths[s]]++;
  return codes;
}

// The fixed code (3.2.6) of a literal/length symbol.
inline TBits& FixedSymbol(TBits& B, int Sym) {
  if (Sym < 144) return B.Code(0x30 + Sym, 8);
  if (Sym < 256) return B.Code(0x190 + Sym - 144, 9);
  if (Sym < 280) return B.Code(Sym - 256, 7);
  return B.Code(0xC0 + Sym - 280, 8);
}

// A length (3-258) or a distance (1-32768) as its symbol and extra bits.
inline void LengthSymbol(int Len, int& Sym, int& Extra, int& Bits) {
  static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  int s = Len == 258 ? 28 : 0;
  if (Len != 258)
    while (s < 27 && base[s + 1] <= Len) ++s;
  Sym = 257 + s;
  Extra = Len - base[s];
  Bits = bits[s];
}
inline void DistanceSymbol(int Dist, int& Sym, int& Extra, int& Bits) {
  int s = 0, base = 1;
  for (int b = 1;; ++s) {
    const int n = s < 4 ? 0 : s / 2 - 1;
    if (Dist < b + (1 << n)) {
      base = b;
      Bits = n;
      break;
    }
    b += 1 << n;
  }
  Sym = s;
  Extra = Dist - base;
}

// A match in a fixed block.
inline TBits& FixedMatch(TBits& B, int Len, int Dist) {
  int sym = 0, extra = 0, bits = 0;
  LengthSymbol(Len, sym, extra, bits);
  FixedSymbol(B, sym).Put(static_cast<uint32_t>(extra), bits);
  DistanceSymbol(Dist, sym, extra, bits);
  return B.Code(static_cast<uint32_t>(sym), 5).Put(static_cast<uint32_t>(extra), bits);
}

}  // namespace deflate_test
