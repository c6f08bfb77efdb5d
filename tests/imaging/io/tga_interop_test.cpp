// Targa files made by netpbm and ImageMagick load as those tools decode
// them, and our files decode in both to our pixels. ImageMagick keeps the
// file's row order as an orientation tag, so its decoding is auto-oriented.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/PixelHelpers.h"
#include "tests/imaging/io/ViewerLoad.h"

namespace {

using peer::Image;

// Fixture for the three tests below. Every case writes its source picture, its Targa file and the
// peers' decodings under the same few names in one folder, dir. Each pass overwrites them, so a
// case must read its files before the next case writes.
class TgaInterop : public testing::Test {
 protected:
  void SetUp() override {
    // Skips every test of the fixture unless both ImageMagick's convert and netpbm's tgatoppm can
    // run. The Pillow test also checks for its own tool.
    if (!peer::Available(peer::kConvert) || !peer::Available("/usr/bin/tgatoppm"))
      GTEST_SKIP() << "ImageMagick or netpbm is not installed";
  }
  std::string Source(int colours) {
    std::vector<uint8_t> rgb = codec::Picture(kW, kH);
    // With colours nonzero, each sample becomes (v / 64) * 85, so 0–63 gives 0, 64–127 gives 85,
    // 128–191 gives 170 and 192–255 gives 255. That leaves at most 64 colours, which fit a colour
    // map.
    if (colours)
      for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((rgb[i] / 64) * 85);
    const std::string f = dir / "src.ppm";
    peer::WritePPM(f, kW, kH, rgb);
    return f;
  }
  Image Decode(const std::string& file, bool netpbm, bool alpha = false) {
    const std::string out = dir / "decoded.pam";
    // netpbm's tgatoppm writes plain RGB. convert is auto-oriented to 8-bit samples, and it writes
    // a PAM with alpha only when alpha is asked for.
    const std::string cmd = netpbm ? "tgatoppm '" + file + "' > '" + out + "'"
                                   : std::string(peer::kConvert) + " '" + file + "' -auto-orient -depth 8 " +
                                         (alpha ? "-alpha on pam:'" : "ppm:'") + out + "'";
    // A failed decode is recorded, not fatal. The Image that comes back may then be empty, and the
    // size asserts in ExpectSame stop the case.
    EXPECT_TRUE(peer::Run(cmd)) << cmd;
    Image img;
    EXPECT_TRUE(peer::ReadPNM(out, img)) << cmd;
    return img;
  }
  void ExpectSame(TIEBitmap* ours, const Image& theirs, const std::string& what, bool alpha = false) {
    ASSERT_EQ(ours->Width(), theirs.width) << what;
    ASSERT_EQ(ours->Height(), theirs.height) << what;
    // The loops run to kW and kH, not to the peer's size, so the size asserts above are what keep
    // At inside the decoded picture.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = theirs.At(x, y);
        ASSERT_EQ(ours->GetPixelRGB(x, y), MakeRGB(p[0], p[1], p[2])) << what << " " << x << "," << y;
        // Alpha is the fourth sample, present only in a PAM decoded with alpha. An RGB decode has
        // three samples and must not be checked here.
        if (alpha) {
          ASSERT_EQ(ours->GetAlpha(x, y), p[3]) << what << " alpha " << x << "," << y;
        }
      }
  }
  TOwned<TImagoIO> Load(const std::string& file) { return LoadAsTheViewer(file); }
  static constexpr int kW = 53, kH = 21;
  peer::Folder dir;
};

}  // namespace

TEST_F(TgaInterop, FilesOfNetpbmAndImageMagick) {
  struct Case {
    const char* name;
    int colours;
    std::string command;
    bool alpha;
  } cases[] = {
      {"ppmtotga true colour, run-length", 0, "ppmtotga -rgb {src} > {out}", false},
      {"ppmtotga true colour, plain", 0, "ppmtotga -rgb -norle {src} > {out}", false},
      {"ppmtotga colour map", 64, "ppmtotga -cmap {src} > {out}", false},
      {"ppmtotga grey", 0, "ppmtopgm {src} | ppmtotga -mono > {out}", false},
      {"ImageMagick bottom-up", 0, std::string(peer::kConvert) + " {src} -compress none {out}", false},
      {"ImageMagick run-length", 0, std::string(peer::kConvert) + " {src} -compress RLE {out}", false},
      {"ImageMagick palette", 64, std::string(peer::kConvert) + " {src} -type palette {out}", false},
      {"ImageMagick alpha", 0,
       std::string(peer::kConvert) + " {src} -alpha set -channel A -fx '(i+j)/(w+h)' +channel {out}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / "peer.tga";
    std::string cmd = c.command;
    // Each placeholder is replaced once, at its first occurrence. The 5 is the length of "{src}"
    // and of "{out}".
    cmd.replace(cmd.find("{src}"), 5, "'" + Source(c.colours) + "'");
    cmd.replace(cmd.find("{out}"), 5, "'" + out + "'");
    ASSERT_TRUE(peer::Run(cmd)) << cmd;
    auto io = Load(out);
    ExpectSame(io->IEBitmap(), Decode(out, false, c.alpha), c.name, c.alpha);
    // tgatoppm gives no alpha, so netpbm is compared only for opaque files.
    if (!c.alpha) ExpectSame(io->IEBitmap(), Decode(out, true), c.name);
  }
}

TEST_F(TgaInterop, OurFilesDecodeInThePeers) {
  // The source is loaded once and saved again under each case's parameters.
  auto src = Load(Source(0));
  struct Case {
    const char* name;
    int spp, bps;
    bool compressed, alpha;
  } cases[] = {{"24 bits", 3, 8, false, false}, {"24 bits run-length", 3, 8, true, false},
               {"32 bits alpha", 3, 8, false, true}, {"8 bits mapped", 1, 8, true, false},
               {"4 bits as 8", 1, 4, false, false}, {"1 bit as grey", 1, 1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap image;
    image.Assign(src->IEBitmap());
    // x * 4 + y is at most 52 * 4 + 20 = 228, so every alpha fits a byte without wrapping.
    if (c.alpha)
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) image.SetAlpha(x, y, static_cast<uint8_t>(x * 4 + y));
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->AttachIEBitmap(&image);
    io->Params()->SamplesPerPixel = c.spp;
    io->Params()->BitsPerSample = c.bps;
    io->Params()->TgaCompressed = c.compressed;
    const std::string file = dir / "ours.tga";
    io->SaveToFile(file);
    ASSERT_FALSE(io->Aborted());
    auto back = Load(file);
    ExpectSame(back->IEBitmap(), Decode(file, false, c.alpha), c.name, c.alpha);
    if (!c.alpha) ExpectSame(back->IEBitmap(), Decode(file, true), c.name);
    // Only the 24-bit saves keep every colour, so only they must also equal the source PPM. The
    // mapped and fewer-bit saves are held only to what the peers decode.
    if (c.spp == 3) {
      Image source;
      ASSERT_TRUE(peer::ReadPNM(dir / "src.ppm", source));
      ExpectSame(back->IEBitmap(), source, "the source");
    }
  }
}

TEST_F(TgaInterop, SixteenBitGreyWithAlphaDecodesAsPillowDoes) {
  // Neither ImageMagick nor netpbm reads grey with alpha in 16 bits (both
  // take it as 5-5-5 colour); Pillow does.
  const char* python = "/usr/bin/python3";
  if (!peer::Run(std::string(python) + " -c 'import PIL.Image'")) GTEST_SKIP() << "Pillow is not installed";
  for (const bool rle : {false, true}) {
    SCOPED_TRACE(rle ? "run-length" : "plain");
    // Header bytes: f[2] is image type 3 (plain grey) or 11 (run-length grey). f[12] and f[14] are
    // the low bytes of width and height; 53 and 21 need no high byte. f[16] is 16 bits per pixel.
    std::vector<uint8_t> f(18, 0);
    f[2] = rle ? 11 : 3;
    f[12] = kW;
    f[14] = kH;
    f[16] = 16;
    f[17] = 8;  // bottom-up rows, 8 alpha bits
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // One repeat packet starts every eight pixels: 0x87 repeats 8 pixels. The last packet of a
        // row covers 53 - 48 = 5 pixels, giving 0x80 + 4 = 0x84.
        if (rle && x % 8 == 0) f.push_back(x + 8 <= kW ? 0x87 : static_cast<uint8_t>(0x80 + kW - x - 1));
        if (!rle || x % 8 == 0) {
          // Each pixel is a grey byte then an alpha byte. In the run-length file only the pixel
          // that starts a packet is stored, and the whole packet repeats it.
          f.push_back(static_cast<uint8_t>(x * 4 + y));
          f.push_back(static_cast<uint8_t>(255 - y * 12 + x % 3));
        }
      }
    }
    const std::string file = dir / "grey-alpha.tga", out = dir / "pillow.raw";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(f.data()),
                                                static_cast<std::streamsize>(f.size()));
    // The assert on mode LA makes the command fail if Pillow takes the file as colour. The
    // conversion to RGBA writes four bytes per pixel.
    const std::string cmd = std::string(python) +
                            " -c 'import sys, PIL.Image; im = PIL.Image.open(sys.argv[1]); "
                            "assert im.mode == \"LA\"; open(sys.argv[2], \"wb\").write(im.convert(\"RGBA\").tobytes())' '" +
                            file + "' '" + out + "'";
    ASSERT_TRUE(peer::Run(cmd)) << cmd;
    Image theirs;
    theirs.width = kW;
    theirs.height = kH;
    theirs.rgba = peer::ReadFile(out);
    // Four bytes for each of the 53 * 21 pixels: 4452 bytes.
    ASSERT_EQ(theirs.rgba.size(), size_t{kW} * kH * 4);
    auto io = Load(file);
    ASSERT_TRUE(io->IEBitmap()->HasAlphaChannel());
    ExpectSame(io->IEBitmap(), theirs, "grey with alpha", true);
  }
}
