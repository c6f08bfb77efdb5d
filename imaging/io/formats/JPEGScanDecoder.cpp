#include "imaging/io/formats/JPEGScanDecoder.h"

#include <cstring>
#include <exception>

// The library's order of coefficients within a block (jpeg_natural_order),
// after its public header (through JPEGScanDecoder.h), which it extends.
#include <jpegint.h>

namespace jpeg_library {

namespace {

// Codes this long or shorter are found by one look-up.
constexpr int kFastBits = 9;
// The stream is read this much at a time.
constexpr size_t kWindowSize = 65536;
// The longest code and its extra bits: the bits one symbol can use.
constexpr int kMostBitsOfSymbol = 16 + 15;

// A coefficient of S bits as the data give it: the lower half of the
// values of that size stand for the negative ones.
inline int Extend(int V, int S) { return V < (1 << (S - 1)) ? V - (1 << S) + 1 : V; }

}  // namespace

// A Huffman table laid out for decoding, as the library lays it out. Only
// the tables a scan uses are built (and their memory written).
struct TJpegScanDecoder::TTable {
  // (length << 8) | symbol of the code the next kFastBits bits begin with;
  // 0 where that code is longer.
  uint16_t fast[1 << kFastBits];
  // The largest code of each length (-1: none), and what turns a code of
  // that length into the index of its symbol.
  int32_t maxcode[17];
  int32_t valoffset[17];
  uint8_t values[256];
  // Where the next kFastBits bits hold a whole code and the bits of a
  // coefficient that is not zero, the coefficient << 16 | run << 8 | bits
  // used; 0 where they do not. For AC tables.
  int32_t fast_ac[1 << kFastBits];

  // False for a table the library would have refused. Ac: whether fast_ac
  // is laid out too (DC tables never read it).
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
    if (!Ac) return true;
    std::memset(fast_ac, 0, sizeof fast_ac);
    for (uint32_t look = 0; look < (1u << kFastBits); ++look) {
      const int e = fast[look];
      if (!e) continue;
      const int len = e >> 8, run = (e >> 4) & 15, bits = e & 15;
      if (bits == 0 || len + bits > kFastBits) continue;
      const int v = static_cast<int>((look >> (kFastBits - len - bits)) & ((1u << bits) - 1));
      fast_ac[look] = static_cast<int32_t>(static_cast<uint32_t>(Extend(v, bits)) << 16) | run << 8 | (len + bits);
    }
    return true;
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

bool TJpegScanDecoder::Load() {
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
  return window_len_ > 0;
}

// Brings the bits up to more than 56, with zeros past a marker.
inline void TJpegScanDecoder::Fill(TBits& b) {
  // Whole bytes at once where the next eight hold no 0xFF.
  if (!at_marker_ && window_len_ - pos_ >= 8) {
    uint64_t w;
    std::memcpy(&w, window_ + pos_, 8);
    // A byte of 0xFF is a byte of zero in ~w.
    const uint64_t inv = ~w;
    if (((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) == 0) {
      const int take = (63 - b.count) >> 3;
      const uint64_t first = __builtin_bswap64(w) >> (64 - take * 8);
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
    const int s = DecodeSymbol(*dc_of_[n], b.bits, b.count);
    if (s < 0 || s > 15) return !(failed_ = true);
    int diff = 0;
    if (s) {
      diff = Extend(static_cast<int>(b.bits >> (64 - s)), s);
      b.bits <<= s;
      b.count -= s;
    }
    int& dc = last_dc_[membership_[n]];
    dc += diff;
    // No picture of 8-bit samples comes near; data that do are damaged.
    if (dc > 32767 || dc < -32767) return !(failed_ = true);
    block[0] = static_cast<JCOEF>(dc);
    const TTable& ac = *ac_of_[n];
    for (int k = 1; k < DCTSIZE2; ++k) {
      if (b.count < kMostBitsOfSymbol) Fill(b);
      const int32_t f = ac.fast_ac[b.bits >> (64 - kFastBits)];
      if (f) {
        // A short code and a small coefficient, at one look.
        k += (f >> 8) & 15;
        if (k >= DCTSIZE2) return !(failed_ = true);
        block[jpeg_natural_order[k]] = static_cast<JCOEF>(f >> 16);
        b.bits <<= f & 0xFF;
        b.count -= f & 0xFF;
        continue;
      }
      const int rs = DecodeSymbol(ac, b.bits, b.count);
      if (rs < 0) return !(failed_ = true);
      const int run = rs >> 4, size = rs & 15;
      if (size) {
        k += run;
        if (k >= DCTSIZE2) return !(failed_ = true);
        block[jpeg_natural_order[k]] = static_cast<JCOEF>(Extend(static_cast<int>(b.bits >> (64 - size)), size));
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
  if (count_ < padded_) failed_ = true;
  return !failed_;
}

bool TJpegScanDecoder::EndsAtEndOfImage() {
  if (failed_) return false;
  // Whole bytes left unused before the marker are data the library would
  // pass over by its own rules.
  while (!at_marker_ && count_ - padded_ < 8) {
    TBits b{bits_, count_};
    Fill(b);
    bits_ = b.bits;
    count_ = b.count;
  }
  if (!at_marker_ || marker_at_ < 0 || count_ - padded_ >= 8) return false;
  return pos_ + 1 < window_len_ && window_[pos_ + 1] == JPEG_EOI;
}

}  // namespace jpeg_library
