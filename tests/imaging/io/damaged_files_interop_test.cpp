// Files the peers write, in the layouts users meet (interlaced, progressive,
// palette, grey, 16-bit, alpha, LZW and deflate pages), cut short or with
// flipped bits past their fixed header, loaded as the viewer loads them:
// every refusal says why.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/IEStreams.h"

namespace {

TEST(DamagedPeerFiles, EveryRefusalSaysWhy) {
  if (!peer::Available(peer::kConvert)) GTEST_SKIP() << "ImageMagick is not installed";
  peer::Folder dir;
  const std::string src = dir / "src.ppm";
  peer::WritePPM(src, 53, 37, codec::Picture(53, 37));
  const struct {
    const char* options;
    const char* name;
    int32_t type;
  } files[] = {
      {"", "plain.png", ieftPNG},
      {"-interlace PNG", "interlaced.png", ieftPNG},
      {"-colors 16", "palette.png", ieftPNG},
      {"-colorspace Gray -depth 16", "grey16.png", ieftPNG},
      {"-alpha on -channel A -evaluate set 60% +channel", "alpha.png", ieftPNG},
      {"", "plain.gif", ieftGIF},
      {"-interlace GIF", "interlaced.gif", ieftGIF},
      {"", "baseline.jpg", ieftJPEG},
      {"-interlace JPEG", "progressive.jpg", ieftJPEG},
      {"-colorspace CMYK", "cmyk.jpg", ieftJPEG},
      {"-compress LZW", "lzw.tif", ieftTIFF},
      {"-compress Zip", "deflate.tif", ieftTIFF},
      {"-compress None", "plain.tif", ieftTIFF},
  };
  std::mt19937 rng(51);
  int refused = 0;
  for (const auto& f : files) {
    const std::string file = dir / f.name;
    ASSERT_TRUE(peer::Run(std::string(peer::kConvert) + " '" + src + "' " + f.options + " '" + file + "'")) << f.name;
    const std::vector<uint8_t> whole = peer::ReadFile(file);
    ASSERT_GT(whole.size(), 260u) << f.name;
    std::vector<std::vector<uint8_t>> damaged;
    for (int k = 1; k < 24; ++k) damaged.emplace_back(whole.begin(), whole.begin() + static_cast<long>(130 + (whole.size() - 130) * k / 24));
    for (int k = 0; k < 48; ++k) {
      std::vector<uint8_t> d = whole;
      for (int n = 0; n < 1 + k % 3; ++n) d[16 + rng() % (d.size() - 16)] ^= static_cast<uint8_t>(1u << (rng() % 8));
      damaged.push_back(std::move(d));
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
      TOwned<TImagoIO> io(new TImagoIO(nullptr));
      io->LoadFromBuffer(damaged[i].data(), static_cast<int64_t>(damaged[i].size()), f.type);
      if (!io->Aborted()) continue;
      ++refused;
      EXPECT_FALSE(io->AbortReason().empty()) << f.name << " #" << i << " of " << damaged[i].size() << " bytes";
    }
  }
  EXPECT_GT(refused, 50);
}

}  // namespace
