// The peak signal-to-noise ratio by which the tests judge a lossy picture
// against its source, whatever holds the two pictures' samples.
#pragma once

#include <cmath>

namespace test_images {

// The ratio in dB of 8-bit samples whose differences, squared, add up to
// SquaredErrors over Samples samples: 99 where none differs.
inline double Psnr(double SquaredErrors, double Samples) {
  return SquaredErrors == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * Samples / SquaredErrors);
}

}  // namespace test_images
