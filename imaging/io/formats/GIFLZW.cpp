#include "imaging/io/formats/GIFLZW.h"

#include <algorithm>
#include <vector>

#include "rtl/TStream.h"

TGIFLZWDecompressProc DefaultGIFLZWDecompress = GIFLZWDecode;
TGIFLZWCompressProc DefaultGIFLZWCompress = GIFLZWEncode;

namespace {

constexpr int32_t kMaxCodeBits = 12;
constexpr int32_t kTableSize = 1 << kMaxCodeBits;  // 4096 codes

// Where the decoded indexes go: rows in file order, or the four interlace
// passes (rows 0, 8, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...). Indexes past
// the last pixel are dropped.
class RowWriter {
 public:
  RowWriter(uint8_t* data, int32_t width, int32_t height, bool interlaced)
      : data_(data), width_(width), height_(height), interlaced_(interlaced),
        total_(static_cast<int64_t>(width) * height), left_(total_) {}

  // Indexes written so far.
  int64_t Written() const { return total_ - left_; }
  bool Full() const { return left_ <= 0; }
  // Indexes a code's string gave past the last pixel.
  bool Overflowed() const { return overflowed_; }
  void Put(uint8_t b) {
    if (left_ <= 0) {
      overflowed_ = true;
      return;
    }
    if (row_ < height_) data_[static_cast<int64_t>(row_) * width_ + col_] = b;
    --left_;
    if (++col_ < width_) return;
    col_ = 0;
    if (!interlaced_) {
      ++row_;
      return;
    }
    row_ += kStep[pass_];
    while (row_ >= height_ && pass_ < 3) {
      ++pass_;
      row_ = kStart[pass_];
    }
  }

 private:
  static constexpr int32_t kStart[4] = {0, 4, 2, 1};
  static constexpr int32_t kStep[4] = {8, 8, 4, 2};
  uint8_t* data_;
  int32_t width_, height_;
  bool interlaced_;
  int64_t total_, left_;
  int32_t col_ = 0, row_ = 0, pass_ = 0;
  bool overflowed_ = false;
};

// Codes least significant bit first from the gathered sub-block bytes.
class CodeReader {
 public:
  explicit CodeReader(const std::vector<uint8_t>& d) : d_(d) {}
  bool Read(int32_t width, int32_t& code) {
    if (bit_ + width > static_cast<int64_t>(d_.size()) * 8) return false;
    // A code of at most 12 bits starting anywhere in a byte lies within the
    // three bytes from there: those are taken at once, except at the very
    // end of the data, where fewer are left.
    const auto at = static_cast<size_t>(bit_ >> 3);
    uint32_t window = d_[at];
    if (at + 1 < d_.size()) window |= static_cast<uint32_t>(d_[at + 1]) << 8;
    if (at + 2 < d_.size()) window |= static_cast<uint32_t>(d_[at + 2]) << 16;
    code = static_cast<int32_t>(window >> (bit_ & 7) & ((1u << width) - 1));
    bit_ += width;
    return true;
  }
  // The bits read so far.
  int64_t Bit() const { return bit_; }
  // Whole data bytes not yet touched by a code.
  bool BytesRemain() const { return (bit_ + 7) / 8 < static_cast<int64_t>(d_.size()); }

 private:
  const std::vector<uint8_t>& d_;
  int64_t bit_ = 0;
};

// Gathers a frame's sub-blocks into Buf, up to the zero-length block that
// ends them. True when the stream ends before it (a sub-block cut short, or
// none after the last): the file was cut inside the data; CutBlock then
// receives where a sub-block cut short begins in Buf.
bool GatherSubBlocks(TStream* Stream, int32_t Width, int32_t Height, std::vector<uint8_t>& Buf,
                     int64_t& CutBlock) {
  // Room for the data once, rather than growing the buffer (and copying it)
  // block after block: what is left of the stream, and no more than the
  // frame's pixels take as codes of 12 bits each (a frame of an animation
  // is followed by all the others).
  const int64_t codes_bytes = int64_t{std::max(Width, 0)} * std::max(Height, 0) * 3 / 2 + 4096;
  Buf.reserve(static_cast<size_t>(std::clamp<int64_t>(Stream->Size() - Stream->Position(), 0, codes_bytes)));
  for (;;) {
    uint8_t n = 0;
    if (Stream->Read(&n, 1) != 1) return true;
    if (n == 0) return false;
    const size_t old = Buf.size();
    Buf.resize(old + n);
    const int64_t got = Stream->Read(Buf.data() + old, n);
    if (got < n) {
      Buf.resize(old + static_cast<size_t>(got > 0 ? got : 0));
      CutBlock = static_cast<int64_t>(old);
      return true;
    }
  }
}

}  // namespace

void GIFLZWDecode(TStream* Stream, int32_t Height, int32_t Width, bool Interlaced, uint8_t* Data) {
  GIFLZWDecodeCounted(Stream, Height, Width, Interlaced, Data);
}

int64_t GIFLZWDecodeCounted(TStream* Stream, int32_t Height, int32_t Width, bool Interlaced,
                            uint8_t* Data, bool* CodesPastEnd, bool* DataCut, int64_t* BeforeCutBlock) {
  if (CodesPastEnd) *CodesPastEnd = false;
  if (DataCut) *DataCut = false;
  if (BeforeCutBlock) *BeforeCutBlock = -1;
  const int64_t start = Stream->Position();
  auto fail = [&] { Stream->SetPosition(start); };
  // Writers of more than 8 bits a pixel put code sizes up to 11 (every
  // code then of the widest width), which other readers take; the bytes
  // written are a literal's low 8 bits.
  uint8_t min_size = 0;
  if (Stream->Read(&min_size, 1) != 1 || min_size < 2 || min_size >= kMaxCodeBits) {
    fail();
    return 0;
  }

  std::vector<uint8_t> buf;
  // Where the sub-block the stream's end cut short begins in the data.
  int64_t cut_block = -1;
  const bool cut = GatherSubBlocks(Stream, Width, Height, buf, cut_block);
  if (DataCut) *DataCut = cut;
  if (buf.empty()) return 0;

  const int32_t clear = 1 << min_size, end = clear + 1;
  std::vector<int16_t> prefix(kTableSize, -1);
  std::vector<uint8_t> suffix(kTableSize, 0);
  for (int32_t i = 0; i < clear; ++i) suffix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  std::vector<uint8_t> stack(kTableSize);
  RowWriter out(Data, Width, Height, Interlaced);
  CodeReader codes(buf);

  int32_t width = min_size + 1, next = end + 1, limit = 1 << width, prev = -1;
  bool full = false;
  // A clear code: the table back to its first codes, the width to its first.
  auto restart = [&] {
    width = min_size + 1;
    next = end + 1;
    limit = 1 << width;
    full = false;
  };
  // Writes the string of a code; returns its first byte.
  auto emit = [&](int32_t code) {
    int32_t sp = 0;
    while (code >= clear) {
      stack[static_cast<size_t>(sp++)] = suffix[static_cast<size_t>(code)];
      code = prefix[static_cast<size_t>(code)];
    }
    const auto first = static_cast<uint8_t>(code);
    stack[static_cast<size_t>(sp++)] = first;
    while (sp > 0) out.Put(stack[static_cast<size_t>(--sp)]);
    return first;
  };
  // Adds an entry; false when the table filled up at the widest codes.
  auto add = [&](int32_t pfx, uint8_t sfx) {
    prefix[static_cast<size_t>(next)] = static_cast<int16_t>(pfx);
    suffix[static_cast<size_t>(next)] = sfx;
    ++next;
    if (next >= limit) {
      if (width < kMaxCodeBits) {
        ++width;
        limit <<= 1;
      } else {
        full = true;
      }
    }
  };

  // Once the frame's last pixel is written, only clear codes and the end
  // code may follow; anything else is data the frame does not hold.
  auto past_end = [&] {
    if (CodesPastEnd) *CodesPastEnd = true;
    return out.Written();
  };
  // A code read: the indexes written before the first code of the cut
  // sub-block are told.
  auto read = [&](int32_t& Code) {
    if (!codes.Read(width, Code)) return false;
    if (BeforeCutBlock && cut_block >= 0 && *BeforeCutBlock < 0 && codes.Bit() > cut_block * 8)
      *BeforeCutBlock = out.Written();
    return true;
  };
  int32_t code = 0;
  while (read(code)) {
    if (code == end) return out.Overflowed() ? past_end() : out.Written();
    if (out.Full()) {
      // A whole code in the bits that fill the last byte is a code too:
      // readers take it for one.
      if (out.Overflowed() || code != clear) return past_end();
      restart();
      continue;
    }
    if (code == clear) {
      restart();
      do {
        if (!read(code)) return out.Written();
      } while (code == clear);
      if (code == end) {
        if (codes.BytesRemain()) fail();
        return out.Written();
      }
      if (code >= next) code = 0;
      emit(code);
      prev = code;
      continue;
    }
    // A full table at the widest codes stays as it is until a clear code
    // comes: encoders may defer the clear, and every code then names an
    // existing string, which adds nothing.
    if (full) {
      emit(code);
      prev = code;
      continue;
    }
    if (code < next) {
      const uint8_t first = emit(code);
      if (prev >= 0) add(prev, first);
      prev = code;
    } else if (code == next && prev >= 0) {
      // The code being defined: the previous string and its own first byte.
      int32_t c = prev;
      while (c >= clear) c = prefix[static_cast<size_t>(c)];
      add(prev, static_cast<uint8_t>(c));
      emit(code);
      prev = code;
    } else {
      fail();
      return out.Written();
    }
  }
  return out.Overflowed() ? past_end() : out.Written();
}

// ---- encoder

namespace {

constexpr int32_t kHashSize = 5003;  // a prime a little above 4096 x 1.2

class CodeWriter {
 public:
  CodeWriter(TStream* s, int32_t init_bits) : s_(s), init_bits_(init_bits), bits_(init_bits) {}

  void Write(int32_t code, int32_t free_code, bool reset_width, bool last) {
    accum_ |= static_cast<uint32_t>(code) << nbits_;
    nbits_ += bits_;
    while (nbits_ >= 8) {
      Byte(static_cast<uint8_t>(accum_));
      accum_ >>= 8;
      nbits_ -= 8;
    }
    if (reset_width) {
      bits_ = init_bits_;
    } else if (free_code > MaxCode()) {
      ++bits_;
    }
    if (last) {
      if (nbits_ > 0) Byte(static_cast<uint8_t>(accum_));
      accum_ = 0;
      nbits_ = 0;
      Flush();
    }
  }

 private:
  int32_t MaxCode() const { return bits_ == kMaxCodeBits ? kTableSize : (1 << bits_) - 1; }
  void Byte(uint8_t b) {
    block_[count_++] = b;
    if (count_ == 254) Flush();
  }
  void Flush() {
    if (count_ == 0) return;
    const auto n = static_cast<uint8_t>(count_);
    s_->WriteBuffer(&n, 1);
    s_->WriteBuffer(block_, count_);
    count_ = 0;
  }
  TStream* s_;
  int32_t init_bits_, bits_;
  uint32_t accum_ = 0;
  int32_t nbits_ = 0;
  uint8_t block_[254] = {};
  int32_t count_ = 0;
};

}  // namespace

void GIFLZWEncode(TStream* Stream, int32_t Height, int32_t Width, bool Interlaced,
                  const uint8_t* Data, int32_t BitsPerPixel) {
  const int32_t size = BitsPerPixel <= 1 ? 2 : BitsPerPixel;
  const auto size_byte = static_cast<uint8_t>(size);
  Stream->WriteBuffer(&size_byte, 1);
  const int32_t clear = 1 << size, end = clear + 1;
  int32_t free_code = clear + 2;

  // The pixel order: rows in order, or the four interlace passes.
  std::vector<int32_t> rows;
  rows.reserve(static_cast<size_t>(Height));
  if (Interlaced) {
    static constexpr int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int32_t p = 0; p < 4; ++p)
      for (int32_t r = kStart[p]; r < Height; r += kStep[p]) rows.push_back(r);
  } else {
    for (int32_t r = 0; r < Height; ++r) rows.push_back(r);
  }

  std::vector<int32_t> hash(kHashSize, -1), code_of(kHashSize, 0);
  CodeWriter out(Stream, size + 1);
  out.Write(clear, free_code, true, false);
  if (Width <= 0 || rows.empty()) {
    out.Write(end, free_code, false, true);
  } else {
    bool started = false;
    int32_t ent = 0;
    for (const int32_t r : rows) {
      const uint8_t* row = Data + static_cast<int64_t>(r) * Width;
      for (int32_t x = 0; x < Width; ++x) {
        const int32_t c = row[x];
        if (!started) {
          ent = c;
          started = true;
          continue;
        }
        const int32_t key = (c << kMaxCodeBits) + ent;
        int32_t i = (c << 4) ^ ent;
        if (hash[static_cast<size_t>(i)] == key) {
          ent = code_of[static_cast<size_t>(i)];
          continue;
        }
        bool hit = false;
        if (hash[static_cast<size_t>(i)] >= 0) {
          const int32_t disp = i == 0 ? 1 : kHashSize - i;
          do {
            i -= disp;
            if (i < 0) i += kHashSize;
            if (hash[static_cast<size_t>(i)] == key) {
              ent = code_of[static_cast<size_t>(i)];
              hit = true;
              break;
            }
          } while (hash[static_cast<size_t>(i)] > 0);
        }
        if (hit) continue;
        out.Write(ent, free_code, false, false);
        ent = c;
        if (free_code < kTableSize) {
          code_of[static_cast<size_t>(i)] = free_code++;
          hash[static_cast<size_t>(i)] = key;
        } else {
          std::fill(hash.begin(), hash.end(), -1);
          free_code = clear + 2;
          out.Write(clear, free_code, true, false);
        }
      }
    }
    out.Write(ent, free_code, false, false);
    out.Write(end, free_code, false, true);
  }
  const uint8_t zero = 0;
  Stream->WriteBuffer(&zero, 1);
}
