// The size above which new images keep their pixels in a temporary file, set
// for one test and put back when it ends.
#pragma once

#include <cstdint>

#include "imaging/model/TIEBitmap.h"

struct ThresholdScope {
  explicit ThresholdScope(int64_t v) : saved(GlobalMemoryThreshold()) { SetGlobalMemoryThreshold(v); }
  ~ThresholdScope() { SetGlobalMemoryThreshold(saved); }
  ThresholdScope(const ThresholdScope&) = delete;
  ThresholdScope& operator=(const ThresholdScope&) = delete;
  int64_t saved;
};
