// Icons and cursors made by icotool (1 to 32 bits and PNG entries) load as
// icotool extracts them, and our icons are listed and extracted by icotool to
// our pixels.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/PixelHelpers.h"

namespace {

using peer::Image;

// The icotool binary; SetUp skips every test of the fixture when it or ImageMagick's convert is
// not available.
const char* kIcotool = "/usr/bin/icotool";

// Every helper writes into the fixture's dir. Extract reuses the names extracted.png and
// extracted.pam, so each call overwrites the files of the previous one.
class IcoInterop : public testing::Test {
 protected:
  void SetUp() override {
    if (!peer::Available(kIcotool) || !peer::Available(peer::kConvert))
      GTEST_SKIP() << "icoutils or ImageMagick is not installed";
  }
  // A PNG picture of W x H with Colours colours (2, 16 or many) and a
  // transparent corner, or a ramp of alpha.
  std::string Png(int w, int h, const std::string& name, int colours, bool alpha_ramp = false) {
    const std::string ppm = dir / (name + ".ppm"), png = dir / (name + ".png");
    std::vector<uint8_t> rgb = codec::Picture(w, h);
    for (size_t i = 0; i < rgb.size(); ++i) {
      // With two colours, each byte takes the first channel of its pixel (index i - i % 3)
      // thresholded at 127, so R=200 makes the whole pixel white. With 16, each channel becomes 0
      // or 255, which gives at most eight colours. Any other count keeps the picture as is.
      if (colours == 2)
        rgb[i] = rgb[i - i % 3] > 127 ? 255 : 0;
      else if (colours == 16)
        rgb[i] = static_cast<uint8_t>(rgb[i] / 128 * 255);
    }
    peer::WritePPM(ppm, w, h, rgb);
    // The ramp gives column i an alpha of (i+1)/w, so at w=48 column 0 gets 1/48 and the last
    // column is opaque. Otherwise only the 3x2 top-left corner is transparent.
    const std::string alpha = alpha_ramp ? "-fx '(i+1)/w'" : "-fx 'i<3&&j<2?0:1'";
    EXPECT_TRUE(peer::Run(std::string(peer::kConvert) + " '" + ppm + "' -alpha set -channel A " + alpha +
                          " +channel '" + png + "'"));
    return png;
  }
  // The bit depths icotool lists for the images of a file.
  std::vector<int> Depths(const std::string& file) {
    std::vector<int> d;
    const std::string list = codec::Capture(std::string(kIcotool) + " -l '" + file + "'");
    // 12 is the length of "--bit-depth=", so atoi reads the number after it. Each search resumes
    // one byte past the previous match.
    for (size_t at = list.find("--bit-depth="); at != std::string::npos; at = list.find("--bit-depth=", at + 1))
      d.push_back(std::atoi(list.c_str() + at + 12));
    return d;
  }
  Image Extract(const std::string& file, int index, bool cursor = false) {
    const std::string out = dir / "extracted.png", pam = dir / "extracted.pam";
    // icotool counts images from 1, so index 0 is passed as 1.
    EXPECT_TRUE(peer::Run(std::string(kIcotool) + " -x -i " + std::to_string(index + 1) +
                          (cursor ? " --cursor" : "") + " -o '" + out + "' '" + file + "'"));
    // An 8-bit PAM with alpha on gives ReadPNM four channels per pixel, and ExpectSame reads the
    // fourth as p[3].
    EXPECT_TRUE(peer::Run(std::string(peer::kConvert) + " '" + out + "' -depth 8 -alpha on pam:'" + pam + "'"));
    Image img;
    EXPECT_TRUE(peer::ReadPNM(pam, img));
    return img;
  }
  // Our pixels where the peer's are opaque, and the transparency.
  void ExpectSame(TIEBitmap* ours, const Image& theirs, const std::string& what, bool exact_alpha) {
    ASSERT_EQ(ours->Width(), theirs.width) << what;
    ASSERT_EQ(ours->Height(), theirs.height) << what;
    for (int y = 0; y < theirs.height; ++y)
      for (int x = 0; x < theirs.width; ++x) {
        const uint8_t* p = theirs.At(x, y);
        // A bitmap without an alpha channel counts as opaque everywhere.
        const int a = ours->HasAlphaChannel() ? ours->GetAlpha(x, y) : 255;
        // Exact alpha is compared only when asked; otherwise only the transparent-or-not state
        // must agree.
        if (exact_alpha)
          ASSERT_EQ(a, p[3]) << what << " alpha " << x << "," << y;
        else
          ASSERT_EQ(a == 0, p[3] == 0) << what << " transparency " << x << "," << y;
        // The colour under a fully transparent pixel is not compared.
        if (p[3] == 0) continue;
        ASSERT_EQ(ours->GetPixelRGB(x, y), MakeRGB(p[0], p[1], p[2])) << what << " " << x << "," << y;
      }
  }
  peer::Folder dir;
};

}  // namespace

TEST_F(IcoInterop, IconsAndCursorsOfIcotool) {
  const std::string bw = Png(16, 16, "bw", 2), few = Png(32, 32, "few", 16),
                    many = Png(48, 48, "many", 0, true), odd = Png(20, 10, "odd", 0);
  const std::string ico = dir / "peer.ico";
  // 1, 4, 8, 24 and 32 bits, and a PNG entry.
  ASSERT_TRUE(peer::Run(std::string(kIcotool) + " -c -o '" + ico + "' -b 1 '" + bw + "' -b 4 '" + few +
                        "' -b 8 '" + few + "' -b 24 '" + odd + "' -b 32 '" + many + "' -r '" + few + "'"));
  const std::vector<int> depths = Depths(ico);
  // icotool lists the six entries in the order they were given on the command line, so the first
  // two must be 1 and 4 bits.
  ASSERT_EQ(depths.size(), 6u);
  EXPECT_EQ(depths[0], 1);
  EXPECT_EQ(depths[1], 4);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE("entry " + std::to_string(k));
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->Params()->IcoImageIndex = k;
    io->LoadFromFile(ico);
    ASSERT_FALSE(io->Aborted());
    // The sixth entry, added with -r, is the PNG one, and its bit count is not checked.
    if (k < 5) { EXPECT_EQ(io->Params()->IcoBitCount[static_cast<size_t>(k)], depths[static_cast<size_t>(k)]); }
    // Only the 32-bit entry carries graded alpha; the other entries are compared by transparency
    // alone.
    ExpectSame(io->IEBitmap(), Extract(ico, k), "entry " + std::to_string(k), depths[static_cast<size_t>(k)] == 32);
  }
  EXPECT_EQ(CountFileImages(ico), 6);

  // Cursors of every depth, the 32-bit one with its alpha ramp.
  const std::string cur = dir / "peer.cur";
  // The cursor begins with the 8-bit image, so index 4 is the 32-bit one with the ramp, hence k ==
  // 4 below.
  ASSERT_TRUE(peer::Run(std::string(kIcotool) + " -c --cursor -X 3 -Y 9 -o '" + cur + "' -b 8 '" + few +
                        "' -b 1 '" + bw + "' -b 4 '" + few + "' -b 24 '" + odd + "' -b 32 '" + many + "'"));
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE("cursor " + std::to_string(k));
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->Params()->CurImageIndex = k;
    io->LoadFromFile(cur);
    ASSERT_FALSE(io->Aborted());
    // Every cursor image reports the hot spot given with -X 3 -Y 9.
    EXPECT_EQ(io->Params()->CurXHotSpot, 3);
    EXPECT_EQ(io->Params()->CurYHotSpot, 9);
    ExpectSame(io->IEBitmap(), Extract(cur, k, true), "cursor " + std::to_string(k), k == 4);
  }
}

TEST_F(IcoInterop, OurIconsInIcotool) {
  TOwned<TImagoIO> src(new TImagoIO(nullptr));
  src->LoadFromFile(Png(32, 32, "src", 16));
  ASSERT_FALSE(src->Aborted());
  TIOParamsVals* p = src->Params();
  // Clearing both records first leaves only the five 32x32 entries set below, in the order of
  // bits.
  p->IcoSizes = {};
  p->IcoBitCount = {};
  const int32_t bits[] = {32, 24, 8, 4, 1};
  for (int k = 0; k < 5; ++k) {
    p->IcoSizes[static_cast<size_t>(k)] = {32, 32};
    p->IcoBitCount[static_cast<size_t>(k)] = bits[k];
  }
  const std::string ico = dir / "ours.ico";
  src->SaveToFile(ico);
  ASSERT_FALSE(src->Aborted());
  // icotool must list the depths in the order the writer put them.
  EXPECT_EQ(Depths(ico), (std::vector<int>{32, 24, 8, 4, 1}));
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(bits[k]);
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->Params()->IcoImageIndex = k;
    io->LoadFromFile(ico);
    ASSERT_FALSE(io->Aborted());
    ExpectSame(io->IEBitmap(), Extract(ico, k), "ours", bits[k] == 32);
  }
}

// In an icon of 1, 4 or 8 bits only an opaque pixel is drawn: a pixel of
// any alpha below 255 is transparent, for icotool as for the viewer. One
// bit is black and white: a picture of two colours keeps its shapes, the
// darker colour black.
TEST_F(IcoInterop, PalettesDrawOnlyOpaquePixelsAndOneBitIsBlackAndWhite) {
  // Alpha by column for rows 2 and 3; only column 0 is 255, so 254 must already be transparent.
  const uint8_t alphas[] = {255, 254, 200, 128, 127, 1, 0};
  const TRGB navy = MakeRGB(0, 0, 128), orange = MakeRGB(255, 165, 0);
  TOwned<TImagoIO> src(new TImagoIO(nullptr));
  TIEBitmap* b = src->IEBitmap();
  b->Allocate(7, 4, ieRGB24);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) {
      b->SetRGB24(x, y, y % 2 ? orange : navy);
      // Rows 0 and 1 stay fully opaque; rows 2 and 3 take the column's alpha.
      b->SetAlpha(x, y, y < 2 ? 255 : alphas[x]);
    }
  TIOParamsVals* p = src->Params();
  p->IcoSizes = {};
  p->IcoBitCount = {};
  const int32_t bits[] = {8, 4, 1};
  for (int k = 0; k < 3; ++k) {
    p->IcoSizes[static_cast<size_t>(k)] = {7, 4};
    p->IcoBitCount[static_cast<size_t>(k)] = bits[k];
  }
  const std::string ico = dir / "alpha.ico";
  src->SaveToFile(ico);
  ASSERT_FALSE(src->Aborted());
  EXPECT_EQ(Depths(ico), (std::vector<int>{8, 4, 1}));
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(bits[k]);
    const Image theirs = Extract(ico, k);
    ASSERT_EQ(theirs.width, 7);
    ASSERT_EQ(theirs.height, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 7; ++x) {
        const uint8_t* px = theirs.At(x, y);
        // Opaque means row 0 or 1, or column 0 of the lower rows.
        const bool opaque = y < 2 || x == 0;
        ASSERT_EQ(px[3], opaque ? 255 : 0) << x << "," << y;
        if (!opaque) continue;
        // At one bit, navy is the darker colour and becomes black, while orange becomes white.
        const TRGB want = bits[k] > 1 ? (y % 2 ? orange : navy) : (y % 2 ? MakeRGB(255, 255, 255) : MakeRGB(0, 0, 0));
        ASSERT_EQ(MakeRGB(px[0], px[1], px[2]), want) << x << "," << y;
      }
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->Params()->IcoImageIndex = k;
    io->LoadFromFile(ico);
    ASSERT_FALSE(io->Aborted());
    // Only transparency is compared, because palette depths keep no graded alpha.
    ExpectSame(io->IEBitmap(), theirs, "ours", false);
  }
}
