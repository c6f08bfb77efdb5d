// The rows of a PNG picture's pixel data: where they lie in the inflated
// data (one pass, or the seven passes of Adam7 interlacing), which of the
// picture's rows are whole once some of the data are inflated, and how an
// unfiltered row's samples become the pixels of the picture the reader
// fills.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/model/IEPixelTypes.h"

class TIEBitmap;

// One pass: its pixels a row, rows, and bytes a row after the filter byte.
// A pass of no pixels or no rows has no bytes at all, not even filter bytes.
struct TPNGPass {
  int32_t width = 0;
  int64_t rows = 0;
  int64_t row_bytes = 0;
  int32_t x0 = 0, dx = 1, y0 = 0, dy = 1;
  int64_t Stride() const { return row_bytes + 1; }
  bool Empty() const { return width == 0 || rows == 0; }
};

class TPNGRowLayout {
 public:
  // Depth: bits a sample (1, 2, 4, 8, 16); Samples: samples a pixel.
  TPNGRowLayout(int32_t Width, int32_t Height, int Depth, int Samples, bool Interlaced);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int Depth() const { return depth_; }
  int Samples() const { return samples_; }
  bool Interlaced() const { return Passes() > 1; }
  int Passes() const { return static_cast<int>(passes_.size()); }
  const TPNGPass& Pass(int P) const { return passes_[static_cast<std::size_t>(P)]; }
  // Bytes of a pixel as the filters count them: at least 1.
  int FilterBpp() const { return filter_bpp_; }
  // The data inflated, filter bytes included.
  int64_t TotalBytes() const { return total_; }
  // The longest row, its filter byte included.
  int64_t WidestRow() const { return widest_; }
  // How many of the picture's rows, from the top, are whole once the first
  // Bytes bytes of the data are inflated.
  int32_t WholeRows(int64_t Bytes) const;
  // Where row Row of pass P begins in the data.
  int64_t RowAt(int P, int64_t Row) const;

 private:
  int32_t width_, height_;
  int depth_, samples_, filter_bpp_;
  std::vector<TPNGPass> passes_;
  std::vector<int64_t> pass_at_;  // where each pass begins in the data
  int64_t total_ = 0, widest_ = 0;
};

// What the reader makes of the file's samples.
struct TPNGPixels {
  int depth = 8;
  int colour_type = 2;  // the file's: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
  // ieMono1 (1-bit rows as stored), iePalette8 or ieGray8 (bytes as stored),
  // or ieRGB24: every other layout, in 8 bits a sample, blue first, with an
  // alpha channel where the file has alpha or a transparent colour.
  TIEPixelFormat format = ieRGB24;
  bool alpha = false;
  // The palette, and the alpha of its first entries; an index past the
  // palette is black and every entry past the alphas opaque.
  std::vector<TRGB> palette;
  std::vector<uint8_t> palette_alpha;
  // The transparent colour of a grey or RGB file (its grey in the first),
  // at the file's depth.
  bool keyed = false;
  uint16_t key[3] = {0, 0, 0};
};

// Lays unfiltered rows into a bitmap allocated for the picture (and its
// alpha channel). One thread at a time.
class TPNGRowWriter {
 public:
  TPNGRowWriter(const TPNGRowLayout& Layout, const TPNGPixels& Pixels, TIEBitmap* Bitmap);
  // Row Row of pass P, its Pass(P).row_bytes unfiltered bytes.
  void Write(int P, int64_t Row, const uint8_t* Samples);
  // Every row blank again, and its alpha: the passes of a read begun again
  // write each row's pixels in turns, over nothing of the read before. Only
  // the rows a pass wrote are cleared: the others are blank still, and a
  // picture claimed far larger than its data holds is not written whole.
  void Clear();

 private:
  // The row's pixels, blue first, and their alphas, into the scratch rows.
  void DecodeColours(const uint8_t* Samples, int32_t N);

  const TPNGRowLayout& layout_;
  const TPNGPixels& pixels_;
  TIEBitmap* bitmap_;
  TIEBitmap* alpha_;
  std::vector<TRGB> colours_;
  std::vector<uint8_t> alphas_;
  // Of each pass, one past the last row written.
  std::array<int64_t, 7> written_{};
};
