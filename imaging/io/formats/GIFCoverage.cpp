/*
 * Counts how much of each frame rectangle lies on pixels no earlier rectangle covered, using one
 * bit per pixel. Cover clips the rectangle to the bit grid and counts the part beyond the grid as
 * wholly new. Hold then grows the grid to take in that rectangle and marks it, so Hold must follow
 * each Cover before the next one.
 */
#include "imaging/io/formats/GIFCoverage.h"

#include <algorithm>
#include <bit>

int64_t TGIFCoverage::SetSpan(int32_t Y, int32_t From, int32_t To) {
  uint64_t* row = bits_.data() + static_cast<size_t>(Y) * static_cast<size_t>(words_);
  int64_t before = 0;
  const int32_t first = From / 64, last = (To - 1) / 64;
  for (int32_t k = first; k <= last; ++k) {
    uint64_t mask = ~uint64_t{0};
    if (k == first) mask &= ~uint64_t{0} << (From % 64);
    // When To is a multiple of 64 the last word is taken whole, which also avoids a shift by 64.
    // For example, From=70 and To=130 give the high 58 bits of word 1 and the low 2 bits of word
    // 2.
    if (k == last && To % 64 != 0) mask &= ~uint64_t{0} >> (64 - To % 64);
    before += std::popcount(row[k] & mask);
    row[k] |= mask;
  }
  return before;
}

int64_t TGIFCoverage::Cover(int32_t X, int32_t Y, int32_t W, int32_t H) {
  // A negative or empty rectangle counts nothing and is not remembered for Hold.
  if (X < 0 || Y < 0 || W <= 0 || H <= 0) return 0;
  px_ = X;
  py_ = Y;
  pw_ = W;
  ph_ = H;
  int64_t fresh = int64_t{W} * H;
  const int32_t right = std::min(X + W, width_), bottom = std::min(Y + H, height_);
  if (X < right)
    for (int32_t y = Y; y < bottom; ++y) fresh -= SetSpan(y, X, right);
  covered_ += fresh;
  return fresh;
}

void TGIFCoverage::Hold(int32_t W, int32_t H) {
  if (pw_ > 0) {
    W = std::max(W, px_ + pw_);
    H = std::max(H, py_ + ph_);
  }
  if (W > width_ || H > height_) {
    const int32_t w = std::max(W, width_), h = std::max(H, height_);
    const int32_t words = (w + 63) / 64;
    std::vector<uint64_t> grown(static_cast<size_t>(words) * static_cast<size_t>(h), 0);
    // Old rows are copied into the wider row stride, and the added columns and rows start clear.
    for (int32_t y = 0; y < height_; ++y)
      std::copy_n(bits_.begin() + static_cast<std::ptrdiff_t>(y) * words_, words_,
                  grown.begin() + static_cast<std::ptrdiff_t>(y) * words);
    bits_ = std::move(grown);
    width_ = w;
    height_ = h;
    words_ = words;
  }
  if (pw_ > 0)
    for (int32_t y = py_; y < py_ + ph_; ++y) SetSpan(y, px_, px_ + pw_);
  // A pw_ of zero means no rectangle is waiting to be marked.
  pw_ = ph_ = 0;
}
