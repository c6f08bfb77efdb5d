#include "imaging/io/formats/JPEGScanDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

#include "rtl/ByteOrder.h"

namespace jpeg_library {

namespace {

// Codes this long or shorter are found by one look-up.
constexpr int kFastBits = 9;
// An AC table's look-up of this many bits gives up to two coefficients, or
// a coefficient and the end of the block, where their codes and bits fit.
constexpr int kPairBits = 10;
// The stream is read this much at a time.
constexpr size_t kWindowSize = 65536;
// The longest code and its extra bits: the bits one symbol can use.
constexpr int kMostBitsOfSymbol = 16 + 15;

// Where the coefficients of a block lie, in the order the data give them:
// the zigzag from the top left.
constexpr std::array<uint8_t, DCTSIZE2> kNaturalOrder = [] {
  std::array<uint8_t, DCTSIZE2> order{};
  int i = 0;
  for (int sum = 0; sum < 2 * DCTSIZE - 1; ++sum)
    for (int j = 0; j <= sum; ++j) {
      // Down-left on odd diagonals, up-right on even ones.
      const int row = sum % 2 ? j : sum - j, column = sum - row;
      if (row < DCTSIZE && column < DCTSIZE) order[i++] = static_cast<uint8_t>(row * DCTSIZE + column);
    }
  return order;
}();
static_assert(kNaturalOrder[1] == 1 && kNaturalOrder[2] == 8 && kNaturalOrder[3] == 16 && kNaturalOrder[63] == 63);

// A coefficient of S bits as the data give it: the lower half of the
// values of that size stand for the negative ones.
inline int Extend(int V, int S) { return V < (1 << (S - 1)) ? V - (1 << S) + 1 : V; }

// An entry of a table's look-up of kPairBits bits, in 64 bits: the bits it
// uses, and positions after the current one (that of the first coefficient,
// and that of the last one written) with the two values written there. With
// one coefficient, the second is the first again; at an end of block alone,
// the current position is written with zero (it is zero: it was cleared and
// nothing was written there yet).
struct TPair {
  static constexpr uint64_t kEnd = 1 << 6;  // the block ends after it
  // Not in the look-up: the last position is past any block, so that one
  // test sends it, and what may reach the block's end, the long way.
  static constexpr uint64_t kNone = uint64_t{0xFF} << 24;

  static int Used(uint64_t e) { return static_cast<int>(e & 63); }
  static int UsedByFirst(uint64_t e) { return static_cast<int>((e >> 8) & 63); }
  static int First(uint64_t e) { return static_cast<int>((e >> 16) & 0xFF); }
  static int Last(uint64_t e) { return static_cast<int>((e >> 24) & 0xFF); }
  static JCOEF FirstValue(uint64_t e) { return static_cast<JCOEF>(e >> 32); }
  static JCOEF LastValue(uint64_t e) { return static_cast<JCOEF>(e >> 48); }
  // An end of block with no coefficient before it.
  static bool EndAlone(uint64_t e) { return (e & kEnd) && Used(e) == UsedByFirst(e); }

  static uint64_t Make(int Used, int UsedByFirst, int First, int Last, int V1, int V2, bool End) {
    return static_cast<uint64_t>(Used) | (End ? kEnd : 0) | static_cast<uint64_t>(UsedByFirst) << 8 |
           static_cast<uint64_t>(First) << 16 | static_cast<uint64_t>(Last) << 24 |
           uint64_t{static_cast<uint16_t>(V1)} << 32 | uint64_t{static_cast<uint16_t>(V2)} << 48;
  }
  static uint64_t End(int Used) { return Make(Used, Used, 0, 0, 0, 0, true); }
  static uint64_t One(int Used, int Run, int V) { return Make(Used, Used, Run, Run, V, V, false); }
  static uint64_t OneAndEnd(int Used, int EndUsed, int Run, int V) {
    return Make(Used + EndUsed, Used, Run, Run, V, V, true);
  }
  static uint64_t Two(int Used, int Used2, int Run, int V, int Run2, int V2) {
    return Make(Used + Used2, Used, Run, Run + 1 + Run2, V, V2, false);
  }
};

}  // namespace

// A Huffman table laid out for decoding, as the library lays it out, with a
// look-up of our own in front (pairs). Only the tables a scan uses are built
// (and their memory written).
struct TJpegScanDecoder::TTable {
  // (length << 8) | symbol of the code the next kFastBits bits begin with;
  // 0 where that code is longer.
  uint16_t fast[1 << kFastBits];
  // The largest code of each length (-1: none), and what turns a code of
  // that length into the index of its symbol.
  int32_t maxcode[17];
  int32_t valoffset[17];
  uint8_t values[256];
  // What the next kPairBits bits hold (TPair). In an AC table: the first
  // coefficient's code and bits, or an end of block, and after a
  // coefficient a second one or the end of the block where they fit too. In
  // a DC table: a code and the difference its bits give.
  uint64_t pairs[1 << kPairBits];

  // False for a table the library would have refused. Ac: whether it is
  // an AC table, whose look-up gives coefficients (a DC table's gives
  // differences).
  bool Build(const JHUFF_TBL& h, bool Ac) {
    std::memset(fast, 0, sizeof fast);
    uint8_t size[257];
    uint32_t code_of[257];
    int n = 0;
    for (int l = 1; l <= 16; ++l)
      for (int i = 0; i < h.bits[l]; ++i) {
        if (n >= 256) return false;
        size[n++] = static_cast<uint8_t>(l);
      }
    size[n] = 0;
    uint32_t code = 0;
    int p = 0;
    for (int l = 1; l <= 16; ++l) {
      while (p < n && size[p] == l) code_of[p++] = code++;
      // No code of all ones, as the library asks.
      if (n > 0 && l <= size[n - 1] && code >= (1u << l)) return false;
      code <<= 1;
    }
    p = 0;
    for (int l = 1; l <= 16; ++l) {
      if (h.bits[l] == 0) {
        maxcode[l] = -1;
        continue;
      }
      valoffset[l] = p - static_cast<int32_t>(code_of[p]);
      p += h.bits[l];
      maxcode[l] = static_cast<int32_t>(code_of[p - 1]);
    }
    std::memcpy(values, h.huffval, static_cast<size_t>(n));
    for (p = 0; p < n && size[p] <= kFastBits; ++p) {
      const int spare = kFastBits - size[p];
      const uint32_t first = code_of[p] << spare;
      for (uint32_t i = 0; i < (1u << spare); ++i)
        fast[first + i] = static_cast<uint16_t>(size[p] << 8 | h.huffval[p]);
    }
    if (Ac)
      BuildPairs(size, code_of, n, h.huffval);
    else
      BuildDifferences(size, code_of, n, h.huffval);
    return true;
  }

 private:
  void Spread(uint32_t At, int Width, uint64_t Entry) {
    std::fill_n(pairs + At, size_t{1} << (kPairBits - Width), Entry);
  }

  // Symbols p < n have codes code_of[p] of size[p] bits, in order of size.
  // A DC table's look-up gives the difference a code and its bits stand for,
  // as the first value of an entry of one coefficient.
  void BuildDifferences(const uint8_t* size, const uint32_t* code_of, int n, const UINT8* huffval) {
    std::fill_n(pairs, 1 << kPairBits, TPair::kNone);
    for (int p = 0; p < n && size[p] <= kPairBits; ++p) {
      const int s = huffval[p];
      if (s > 15 || size[p] + s > kPairBits) continue;
      for (uint32_t extra = 0; extra < (1u << s); ++extra)
        Spread((code_of[p] << s | extra) << (kPairBits - size[p] - s), size[p] + s,
               TPair::One(size[p] + s, 0, s ? Extend(static_cast<int>(extra), s) : 0));
    }
  }

  // An AC table's look-up gives one or two coefficients, or the end of the
  // block, as TPair says.
  void BuildPairs(const uint8_t* size, const uint32_t* code_of, int n, const UINT8* huffval) {
    std::fill_n(pairs, 1 << kPairBits, TPair::kNone);
    for (int p = 0; p < n && size[p] <= kPairBits; ++p) {
      const int run = huffval[p] >> 4, s = huffval[p] & 15;
      if (s == 0) {
        // A run of sixteen zeros goes the long way; every other symbol
        // without bits ends the block, as in the library.
        if (run != 15) Spread(code_of[p] << (kPairBits - size[p]), size[p], TPair::End(size[p]));
        continue;
      }
      const int first = size[p] + s;
      if (first > kPairBits) continue;
      for (uint32_t extra = 0; extra < (1u << s); ++extra) {
        const uint32_t prefix = code_of[p] << s | extra;
        const int v = Extend(static_cast<int>(extra), s);
        const int rest = kPairBits - first;
        const uint32_t at = prefix << rest;
        Spread(at, first, TPair::One(first, run, v));
        // What may follow in the bits left.
        for (int q = 0; q < n && size[q] <= rest; ++q) {
          const int run2 = huffval[q] >> 4, s2 = huffval[q] & 15;
          if (s2 == 0) {
            if (run2 != 15)
              Spread(at | code_of[q] << (rest - size[q]), first + size[q], TPair::OneAndEnd(first, size[q], run, v));
            continue;
          }
          const int second = size[q] + s2;
          if (second > rest) continue;
          for (uint32_t extra2 = 0; extra2 < (1u << s2); ++extra2)
            Spread(at | (code_of[q] << s2 | extra2) << (rest - second), first + second,
                 TPair::Two(first, second, run, v, run2, Extend(static_cast<int>(extra2), s2)));
        }
      }
    }
  }
};

bool TJpegScanDecoder::Decodes(j_decompress_ptr c) {
  if (c->arith_code || c->progressive_mode || c->data_precision != 8 || c->restart_interval != 0 ||
      jpeg_has_multiple_scans(c) || c->Ss != 0 || c->Se != DCTSIZE2 - 1 || c->Ah != 0 || c->Al != 0 ||
      c->comps_in_scan < 1 || c->comps_in_scan > MAX_COMPS_IN_SCAN || c->blocks_in_MCU < 1 ||
      c->blocks_in_MCU > D_MAX_BLOCKS_IN_MCU)
    return false;
  for (int ci = 0; ci < c->comps_in_scan; ++ci) {
    const jpeg_component_info* comp = c->cur_comp_info[ci];
    if (!comp || comp->dc_tbl_no < 0 || comp->dc_tbl_no >= NUM_HUFF_TBLS || comp->ac_tbl_no < 0 ||
        comp->ac_tbl_no >= NUM_HUFF_TBLS || !c->dc_huff_tbl_ptrs[comp->dc_tbl_no] ||
        !c->ac_huff_tbl_ptrs[comp->ac_tbl_no])
      return false;
  }
  for (int b = 0; b < c->blocks_in_MCU; ++b)
    if (c->MCU_membership[b] < 0 || c->MCU_membership[b] >= c->comps_in_scan) return false;
  return true;
}

TJpegScanDecoder::TJpegScanDecoder(j_decompress_ptr c, TStream* Stream, int64_t DataStart, const uint8_t* Head,
                                   size_t HeadSize, uint8_t* Window, size_t WindowSize)
    : stream_(Stream),
      blocks_(c->blocks_in_MCU),
      tables_(std::make_unique_for_overwrite<TTable[]>(2 * NUM_HUFF_TBLS)),
      window_(Head),
      reads_(Window && WindowSize >= 16 ? Window : nullptr),
      reads_size_(reads_ ? WindowSize : 0),
      window_at_(DataStart),
      window_len_(Head ? HeadSize : 0) {
  bool built[2 * NUM_HUFF_TBLS] = {};
  for (int b = 0; b < blocks_; ++b) {
    const int ci = c->MCU_membership[b];
    const jpeg_component_info* comp = c->cur_comp_info[ci];
    membership_[b] = ci;
    const int dc = comp->dc_tbl_no, ac = NUM_HUFF_TBLS + comp->ac_tbl_no;
    if (!built[dc]) failed_ |= !tables_[dc].Build(*c->dc_huff_tbl_ptrs[comp->dc_tbl_no], false);
    if (!built[ac]) failed_ |= !tables_[ac].Build(*c->ac_huff_tbl_ptrs[comp->ac_tbl_no], true);
    built[dc] = built[ac] = true;
    dc_of_[b] = &tables_[dc];
    ac_of_[b] = &tables_[ac];
  }
}

TJpegScanDecoder::~TJpegScanDecoder() = default;

void TJpegScanDecoder::Load() {
  window_at_ += static_cast<int64_t>(pos_);
  pos_ = 0;
  int64_t n = 0;
  try {
    if (!reads_) {
      own_ = std::make_unique_for_overwrite<uint8_t[]>(kWindowSize);
      reads_ = own_.get();
      reads_size_ = kWindowSize;
    }
    window_ = reads_;
    n = stream_->ReadAt(window_at_, reads_, static_cast<int64_t>(reads_size_));
  } catch (const std::exception&) {
    n = 0;
  }
  window_len_ = n > 0 ? static_cast<size_t>(n) : 0;
}

// Brings the bits up to 56 or more (whole bytes at once may stop at 56,
// byte by byte it goes past), with zeros past a marker: enough for a
// symbol and its bits (kMostBitsOfSymbol) at every call.
inline void TJpegScanDecoder::Fill(TBits& b) {
  // Whole bytes at once where the next eight hold no 0xFF.
  if (!at_marker_ && window_len_ - pos_ >= 8) {
    // The next eight bytes, the first in the top byte.
    const uint64_t w = LoadBE64(window_ + pos_);
    // A byte of 0xFF is a byte of zero in ~w.
    const uint64_t inv = ~w;
    if (((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) == 0) {
      const int take = (63 - b.count) >> 3;
      const uint64_t first = w >> (64 - take * 8);
      b.bits |= first << (64 - take * 8 - b.count);
      b.count += take * 8;
      pos_ += static_cast<size_t>(take);
      return;
    }
  }
  while (b.count <= 56) {
    if (at_marker_) {
      b.count += 8;
      padded_ += 8;
      continue;
    }
    if (window_len_ - pos_ < 2) Load();
    if (pos_ == window_len_) {
      // The stream ends without a marker.
      at_marker_ = true;
      continue;
    }
    const uint8_t c = window_[pos_];
    if (c == 0xFF) {
      if (pos_ + 1 == window_len_ || window_[pos_ + 1] != 0) {
        // A marker, a fill byte, or the stream's last byte.
        at_marker_ = true;
        if (pos_ + 1 < window_len_) marker_at_ = window_at_ + static_cast<int64_t>(pos_);
        continue;
      }
      pos_ += 2;
    } else {
      ++pos_;
    }
    b.bits |= uint64_t{c} << (56 - b.count);
    b.count += 8;
  }
}

namespace {

// The next symbol of table T, or -1 where no code of T begins the bits.
template <class Table>
inline int DecodeSymbol(const Table& t, uint64_t& bits, int& count) {
  const int e = t.fast[bits >> (64 - kFastBits)];
  if (e) {
    const int l = e >> 8;
    bits <<= l;
    count -= l;
    return e & 0xFF;
  }
  for (int l = kFastBits + 1; l <= 16; ++l) {
    const auto code = static_cast<int32_t>(bits >> (64 - l));
    if (code <= t.maxcode[l]) {
      bits <<= l;
      count -= l;
      return t.values[code + t.valoffset[l]];
    }
  }
  return -1;
}

}  // namespace

bool TJpegScanDecoder::DecodeMcu(JBLOCKROW* Blocks) {
  if (failed_) return false;
  JBLOCKROW passed[D_MAX_BLOCKS_IN_MCU];
  if (!Blocks) {
    std::memset(passed_, 0, sizeof(JBLOCK) * static_cast<size_t>(blocks_));
    for (int n = 0; n < blocks_; ++n) passed[n] = &passed_[n];
    Blocks = passed;
  }
  TBits b{bits_, count_};
  for (int n = 0; n < blocks_; ++n) {
    JCOEF* block = Blocks[n][0];
    if (b.count < kMostBitsOfSymbol) Fill(b);
    const TTable& dc_table = *dc_of_[n];
    const uint64_t d = dc_table.pairs[b.bits >> (64 - kPairBits)];
    int diff;
    if (d != TPair::kNone) {
      diff = TPair::FirstValue(d);
      b.bits <<= TPair::Used(d);
      b.count -= TPair::Used(d);
    } else {
      const int s = DecodeSymbol(dc_table, b.bits, b.count);
      if (s < 0) return FailAtCode(b);
      if (s > 15) return Fail();
      diff = 0;
      if (s) {
        diff = Extend(static_cast<int>(b.bits >> (64 - s)), s);
        b.bits <<= s;
        b.count -= s;
      }
    }
    int& dc = last_dc_[membership_[n]];
    dc += diff;
    // No picture of 8-bit samples comes near; data that do are damaged.
    if (dc > 32767 || dc < -32767) return Fail();
    block[0] = static_cast<JCOEF>(dc);
    const TTable& ac = *ac_of_[n];
    for (int k = 1; k < DCTSIZE2; ++k) {
      if (b.count < kMostBitsOfSymbol) Fill(b);
      const uint64_t e = ac.pairs[b.bits >> (64 - kPairBits)];
      const int last = k + TPair::Last(e);
      if (last < DCTSIZE2 - 1) {
        // Short codes and small coefficients, up to two at one look.
        block[kNaturalOrder[k + TPair::First(e)]] = TPair::FirstValue(e);
        block[kNaturalOrder[last]] = TPair::LastValue(e);
        b.bits <<= TPair::Used(e);
        b.count -= TPair::Used(e);
        k = last;
        if (e & TPair::kEnd) break;
        continue;
      }
      if (e != TPair::kNone) {
        // Near the block's end: the first symbol alone, as the long way
        // would take it.
        b.bits <<= TPair::UsedByFirst(e);
        b.count -= TPair::UsedByFirst(e);
        if (TPair::EndAlone(e)) break;
        k += TPair::First(e);
        if (k >= DCTSIZE2) return Fail();
        block[kNaturalOrder[k]] = TPair::FirstValue(e);
        continue;
      }
      const int rs = DecodeSymbol(ac, b.bits, b.count);
      if (rs < 0) return FailAtCode(b);
      const int run = rs >> 4, size = rs & 15;
      if (size) {
        k += run;
        if (k >= DCTSIZE2) return Fail();
        block[kNaturalOrder[k]] = static_cast<JCOEF>(Extend(static_cast<int>(b.bits >> (64 - size)), size));
        b.bits <<= size;
        b.count -= size;
      } else {
        if (run != 15) break;  // the rest of the block is zeros
        k += 15;
      }
    }
  }
  bits_ = b.bits;
  count_ = b.count;
  // Bits from past the data: the library goes on with zeros and warns.
  if (count_ < padded_) return Fail(TStop::PastData);
  return true;
}

// Reads on to the marker (or the stream's end) while fewer than eight
// bits of the data are left, the bits before it in the register.
void TJpegScanDecoder::FillToMarker() {
  while (!at_marker_ && count_ - padded_ < 8) {
    TBits b{bits_, count_};
    Fill(b);
    bits_ = b.bits;
    count_ = b.count;
  }
}

bool TJpegScanDecoder::EndsAtMarker() {
  if (failed_) return false;
  FillToMarker();
  return at_marker_ && count_ - padded_ < 8;
}

bool TJpegScanDecoder::EndsAtEndOfImage() {
  return EndsAtMarker() && marker_at_ >= 0 && pos_ + 1 < window_len_ && window_[pos_ + 1] == JPEG_EOI;
}

int64_t TJpegScanDecoder::DataEndAt() {
  FillToMarker();
  // The whole bytes in the register past the last code are the last ones
  // read: back over them from the next byte, a stuffed FF 00 being one.
  int64_t at = window_at_ + static_cast<int64_t>(pos_);
  int unused = std::max(0, count_ - padded_) / 8;
  if (unused == 0) return at;
  uint8_t before[16];
  const int64_t from = std::max<int64_t>(0, at - 16);
  int64_t n = 0;
  try {
    n = stream_->ReadAt(from, before, at - from);
  } catch (const std::exception&) {
    n = 0;
  }
  if (n != at - from) return at;
  const auto byte = [&](int64_t p) { return p >= from ? before[p - from] : uint8_t{0}; };
  for (; unused > 0; --unused) at -= byte(at - 1) == 0x00 && byte(at - 2) == 0xFF ? 2 : 1;
  return at;
}

size_t TJpegScanDecoder::HeldFrom(int64_t At, const uint8_t** Bytes) const {
  if (!window_ || At < window_at_ || At > window_at_ + static_cast<int64_t>(window_len_)) return 0;
  *Bytes = window_ + (At - window_at_);
  return window_len_ - static_cast<size_t>(At - window_at_);
}

bool TJpegScanDecoder::HoldsMoreMcuRows(int64_t McusPerRow) {
  if (failed_ || McusPerRow <= 0) return false;
  for (bool more = false;; more = true) {
    if (EndsAtMarker()) return more;
    // Each MCU takes two bits at the least: the data end the loop.
    for (int64_t m = 0; m < McusPerRow; ++m)
      if (!DecodeMcu(nullptr)) return false;
  }
}

}  // namespace jpeg_library
