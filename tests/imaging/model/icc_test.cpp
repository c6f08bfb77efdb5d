// Colour profiles: the transform kept between rows.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdint>
#include <vector>

#include "imaging/model/TIEICC.h"

namespace {
// An RGB profile with sRGB's primaries but linear tone curves, as bytes:
// mid grey in sRGB is a much darker value in it.
std::vector<uint8_t> LinearRGBProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(linear);
  cmsUInt32Number len = 0;
  cmsSaveProfileToMem(p, nullptr, &len);
  std::vector<uint8_t> bytes(len);
  cmsSaveProfileToMem(p, bytes.data(), &len);
  cmsCloseProfile(p);
  return bytes;
}
}  // namespace

// Rows sent to another destination profile are converted for that one, not
// through the transform kept from the rows before.
TEST(TIEICC, AnotherDestinationGetsItsOwnTransform) {
  TIEICC input, srgb, linear;
  input.LoadSRGB();
  srgb.LoadSRGB();
  const std::vector<uint8_t> bytes = LinearRGBProfile();
  linear.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  ASSERT_TRUE(linear.IsValid());
  const uint8_t grey[3] = {128, 128, 128};
  uint8_t same[3] = {}, darker[3] = {}, again[3] = {};
  ASSERT_TRUE(input.TransformRow(&srgb, iccBGR8, iccBGR8, grey, same, 1));
  ASSERT_TRUE(input.TransformRow(&linear, iccBGR8, iccBGR8, grey, darker, 1));
  ASSERT_TRUE(input.TransformRow(&srgb, iccBGR8, iccBGR8, grey, again, 1));
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(same[k], 128, 2) << k;
    EXPECT_NEAR(darker[k], 55, 3) << k;  // 0.216 of full scale
    EXPECT_EQ(again[k], same[k]) << k;
  }
  // A destination holder loaded with another profile since counts as another.
  linear.LoadSRGB();
  uint8_t reloaded[3] = {};
  ASSERT_TRUE(input.TransformRow(&linear, iccBGR8, iccBGR8, grey, reloaded, 1));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(reloaded[k], same[k]) << k;
  linear.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  ASSERT_TRUE(input.TransformRow(&linear, iccBGR8, iccBGR8, grey, reloaded, 1));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(reloaded[k], darker[k]) << k;
}
