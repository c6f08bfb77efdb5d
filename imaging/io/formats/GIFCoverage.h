// The part of an animation's logical screen its frames have covered: one
// bit a pixel over the part of the screen the canvas holds, so that frames
// drawn over one another count the pixels they cover once.
#pragma once

#include <cstdint>
#include <vector>

class TGIFCoverage {
 public:
  // Covers the rectangle of W x H at X, Y and returns how many of its
  // pixels no rectangle covered before. Its part beyond the bits is new by
  // their making (every rectangle covered lies within the bits once Hold
  // has been called after it); it is marked by the next Hold.
  int64_t Cover(int32_t X, int32_t Y, int32_t W, int32_t H);
  // Makes the bits reach at least W x H pixels from the origin, and the
  // last rectangle covered, and marks that rectangle.
  void Hold(int32_t W, int32_t H);
  // The pixels covered.
  int64_t Covered() const { return covered_; }

 private:
  // Sets the bits of columns From to To (not included) of row Y; returns
  // how many of them were set before.
  int64_t SetSpan(int32_t Y, int32_t From, int32_t To);

  std::vector<uint64_t> bits_;  // rows of words_ words, the first pixel in bit 0
  int32_t width_ = 0, height_ = 0, words_ = 0;
  int64_t covered_ = 0;
  // The last rectangle covered, until Hold marks it.
  int32_t px_ = 0, py_ = 0, pw_ = 0, ph_ = 0;
};
