// GIF files made by netpbm, ImageMagick and the giflib tools load as those
// tools decode them (interlaced, transparent, local tables, animations with
// their disposal methods), and the files we write decode in them to our
// pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "CodecTestSupport.h"
#include "GifTestSupport.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/PixelHelpers.h"

namespace {

using peer::Image;

const char* kGifBuild = "/usr/bin/gifbuild";
const char* kGifToPnm = "/usr/bin/giftopnm";

// At most Colours distinct colours (red first), or a smooth picture.
std::vector<uint8_t> Picture(int w, int h, int colours) {
  if (colours == 0) return codec::Picture(w, h);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int i = 0; i < w * h; ++i) {
    const int k = (i / 3 + i / w) % colours;
    rgb[static_cast<size_t>(i) * 3] = static_cast<uint8_t>(k * 37 + 1);
    rgb[static_cast<size_t>(i) * 3 + 1] = static_cast<uint8_t>(k * 91 + 2);
    rgb[static_cast<size_t>(i) * 3 + 2] = static_cast<uint8_t>(k * 13 + 3);
  }
  return rgb;
}

// Ours against the peer's; with alpha, colours only where the peer's pixel
// is opaque.
void ExpectSame(TIEBitmap* ours, const Image& theirs, const std::string& what, bool alpha = false) {
  ASSERT_EQ(ours->Width(), theirs.width) << what;
  ASSERT_EQ(ours->Height(), theirs.height) << what;
  int bad = 0;
  for (int y = 0; y < theirs.height && bad < 5; ++y)
    for (int x = 0; x < theirs.width && bad < 5; ++x) {
      const uint8_t* p = theirs.At(x, y);
      const int a = ours->HasAlphaChannel() ? ours->GetAlpha(x, y) : 255;
      if (alpha && a != p[3]) {
        ADD_FAILURE() << what << " alpha at " << x << "," << y << ": ours " << a << ", peer "
                      << int(p[3]);
        ++bad;
      }
      if (alpha && p[3] == 0) continue;
      const TRGB c = ours->GetPixelRGB(x, y);
      if (c.r != p[0] || c.g != p[1] || c.b != p[2]) {
        ADD_FAILURE() << what << " at " << x << "," << y << ": ours " << int(c.r) << " "
                      << int(c.g) << " " << int(c.b) << ", peer " << int(p[0]) << " " << int(p[1])
                      << " " << int(p[2]);
        ++bad;
      }
    }
}

class GifInterop : public testing::Test {
 protected:
  void SetUp() override {
    if (!peer::Available(peer::kConvert) || !peer::Available(kGifToPnm) ||
        !peer::Available(kGifBuild))
      GTEST_SKIP() << "ImageMagick, netpbm or the giflib tools are not installed";
  }
  std::string Source(int w, int h, int colours) {
    const std::string f = dir / "src.ppm";
    peer::WritePPM(f, w, h, Picture(w, h, colours));
    return f;
  }
  // ImageMagick's decoding of frame Index (coalesced), with alpha.
  Image Magick(const std::string& file, int index = 0) {
    const std::string pattern = dir / "magick-%d.pam";
    const std::string cmd = std::string(peer::kConvert) + " '" + file +
                            "' -coalesce -depth 8 -alpha on pam:'" + pattern + "'";
    EXPECT_TRUE(peer::Run(cmd)) << cmd;
    Image img;
    EXPECT_TRUE(peer::ReadPNM(dir / ("magick-" + std::to_string(index) + ".pam"), img)) << file;
    return img;
  }
  // netpbm's decoding, the transparency as an alpha plane.
  Image Netpbm(const std::string& file) {
    const std::string ppm = dir / "net.ppm", alpha = dir / "net.pgm";
    EXPECT_TRUE(peer::Run(std::string(kGifToPnm) + " -alphaout='" + alpha + "' '" + file +
                          "' | ppmtoppm > '" + ppm + "'"));
    Image img;
    EXPECT_TRUE(peer::ReadPNM(ppm, img)) << file;
    Image a;
    if (peer::ReadPNM(alpha, a) && a.width == img.width && a.height == img.height)
      for (size_t i = 0; i < img.rgba.size(); i += 4) img.rgba[i + 3] = a.rgba[i];
    return img;
  }
  TOwned<TImagoIO> Load(const std::string& file, int index = 0) {
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->Params()->GifImageIndex = index;
    io->LoadFromFile(file);
    EXPECT_FALSE(io->Aborted()) << file;
    return io;
  }
  peer::Folder dir;
};

}  // namespace

TEST_F(GifInterop, FilesMadeByNetpbmAndImageMagick) {
  struct Case {
    const char* name;
    int colours;
    std::string command;  // {src} and {out} replaced
  } cases[] = {
      {"ppmtogif", 200, "ppmtogif {src} > {out}"},
      {"ppmtogif interlaced", 200, "ppmtogif -interlace {src} > {out}"},
      {"ppmtogif two colours", 2, "ppmtogif {src} > {out}"},
      {"ppmtogif transparent", 12, "ppmtogif -transparent=rgb:26/5d/10 {src} > {out}"},
      {"ImageMagick dithered", 0, std::string(peer::kConvert) + " {src} {out}"},
      {"ImageMagick 16 colours interlaced", 16,
       std::string(peer::kConvert) + " {src} -interlace GIF {out}"},
      {"ImageMagick bilevel", 0, std::string(peer::kConvert) + " {src} -monochrome {out}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = Source(61, 37, c.colours), out = dir / "peer.gif";
    std::string cmd = c.command;
    cmd.replace(cmd.find("{src}"), 5, "'" + src + "'");
    cmd.replace(cmd.find("{out}"), 5, "'" + out + "'");
    ASSERT_TRUE(peer::Run(cmd)) << cmd;
    auto io = Load(out);
    const bool transparent = std::strstr(c.name, "transparent") != nullptr;
    ExpectSame(io->IEBitmap(), Netpbm(out), c.name, transparent);
    if (transparent) {
      EXPECT_TRUE(io->IEBitmap()->HasAlphaChannel());
    }
    if (std::strstr(c.name, "interlaced")) {
      EXPECT_TRUE(io->Params()->GifInterlaced);
    }
  }
}

TEST_F(GifInterop, AnimationsFromGifbuildComposeAsImageMagickCoalesces) {
  // Frame 0 full screen with a transparent index; frame 1 interlaced with a
  // local table, disposal 2; frame 2 partly transparent over what frame 1
  // left, disposal 1; frame 3 after it; frame 4 with disposal 3 (restore
  // what was there before it) and frame 5 partly transparent over the
  // restored screen.
  const std::string spec = dir / "anim.txt", file = dir / "anim.gif";
  {
    std::ofstream t(spec);
    t << "screen width 7\nscreen height 5\nscreen colors 4\nscreen background 3\n"
         "screen map\n rgb 255 0 0 is r\n rgb 0 255 0 is g\n rgb 0 0 255 is b\n"
         " rgb 128 128 128 is k\nend\n\n"
         "graphics control\n disposal mode 1\n transparent index 1\nend\n"
         "image\nimage left 0\nimage top 0\nimage bits 7 by 5\n"
         "rgrrbrr\nrrgrrbr\nrrrrrrr\nbbbbrrr\nrgggrrk\n\n"
         "graphics control\n disposal mode 2\nend\n"
         "image\nimage left 1\nimage top 1\nimage interlaced\n"
         "image map\n rgb 10 20 30 is x\n rgb 40 50 60 is y\nend\n"
         "image bits 3 by 4\nxyx\nyxy\nxxy\nyyx\n\n"
         "graphics control\n disposal mode 1\n transparent index 0\nend\n"
         "image\nimage left 2\nimage top 2\nimage bits 5 by 3\nrbbgk\nrrbgr\nkkrrb\n\n"
         "graphics control\n disposal mode 1\nend\n"
         "image\nimage left 0\nimage top 4\nimage bits 2 by 1\nbb\n\n"
         "graphics control\n disposal mode 3\nend\n"
         "image\nimage left 1\nimage top 0\nimage bits 4 by 3\nkkkk\nkggk\nkkkk\n\n"
         "graphics control\n disposal mode 1\n transparent index 0\nend\n"
         "image\nimage left 0\nimage top 0\nimage bits 3 by 2\nrrg\nbrr\n";
  }
  ASSERT_TRUE(peer::Run(std::string(kGifBuild) + " '" + spec + "' > '" + file + "'"));
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    auto io = Load(file, k);
    EXPECT_EQ(io->Params()->GifImageCount, 6);
    ExpectSame(io->IEBitmap(), Magick(file, k), "frame " + std::to_string(k), true);
  }
}

TEST_F(GifInterop, AComposedFrameSavesWithTheColoursOfEveryFrameDrawn) {
  // A two-colour frame drawn over a frame of four colours: the picture
  // shown holds all six, and a TIFF saved from it keeps them.
  const std::string spec = dir / "mix.txt", file = dir / "mix.gif", saved = dir / "mix.tif";
  {
    std::ofstream t(spec);
    t << "screen width 6\nscreen height 4\nscreen colors 4\nscreen background 0\n"
         "screen map\n rgb 255 0 0 is r\n rgb 0 255 0 is g\n rgb 0 0 255 is b\n"
         " rgb 128 128 128 is k\nend\n\n"
         "graphics control\n disposal mode 1\nend\n"
         "image\nimage left 0\nimage top 0\nimage bits 6 by 4\n"
         "rgbkrg\nbkrgbk\nrrggbb\nkkbbgg\n\n"
         "graphics control\n disposal mode 1\nend\n"
         "image\nimage left 2\nimage top 1\n"
         "image map\n rgb 0 0 0 is x\n rgb 255 255 255 is y\nend\n"
         "image bits 3 by 2\nxyx\nyxy\n";
  }
  ASSERT_TRUE(peer::Run(std::string(kGifBuild) + " '" + spec + "' > '" + file + "'"));
  auto io = Load(file, 1);
  io->SaveToFile(saved);
  ASSERT_FALSE(io->Aborted()) << io->AbortReason();
  const Image composed = Magick(file, 1);
  auto back = TOwned<TImagoIO>(new TImagoIO(nullptr));
  back->LoadFromFile(saved);
  ASSERT_FALSE(back->Aborted()) << back->AbortReason();
  ExpectSame(back->IEBitmap(), composed, "the TIFF saved from frame 1");
}

TEST_F(GifInterop, OurFilesDecodeInThePeers) {
  struct Case {
    const char* name;
    int colours, bits;
    bool interlaced, alpha;
    bool comment;  // the giflib tools refused our files without one once
    bool soft_alpha = false;  // an alpha ramp, cut at half as other writers cut it
  } cases[] = {
      {"8 bits", 0, 8, false, false, true},   {"8 bits interlaced", 200, 8, true, false, false},
      {"4 bits", 12, 4, false, false, true},  {"1 bit", 2, 1, false, false, false},
      {"8 bits with alpha", 100, 8, false, true, true}, {"2 bits interlaced", 4, 2, true, false, false},
      {"8 bits with soft alpha", 100, 8, false, true, false, true},
      {"1 bit with alpha", 2, 1, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = 83, h = 29;
    TIEBitmap image;
    codec::FillBitmap(image, w, h, Picture(w, h, c.colours));
    if (c.alpha) {
      image.GetAlphaChannel()->Fill(255);
      for (int x = 0; x < w; x += 3) image.SetAlpha(x, x % h, 0);
      if (c.soft_alpha)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) image.SetAlpha(x, y, static_cast<uint8_t>((x * w + y) * 255 / (w * w)));
    }
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->AttachIEBitmap(&image);
    io->Params()->BitsPerSample = c.bits;
    io->Params()->GifInterlaced = c.interlaced;
    if (c.comment) io->Params()->GifComments = {"made by the tests"};
    const std::string file = dir / "ours.gif";
    io->SaveToFile(file);
    ASSERT_FALSE(io->Aborted());
    ASSERT_TRUE(peer::Run("giftext '" + file + "' > /dev/null"));
    auto back = Load(file);
    // The peers decode what we read back; with few enough colours that is the
    // picture itself.
    ExpectSame(back->IEBitmap(), Netpbm(file), c.name, c.alpha);
    ExpectSame(back->IEBitmap(), Magick(file), c.name, c.alpha);
    if (c.alpha) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(back->IEBitmap()->GetAlpha(x, y), image.GetAlpha(x, y) >= 128 ? 255 : 0) << x << "," << y;
    }
    // (One bit is black and white unless the picture has two colours; with
    // alpha it keeps them beside its transparent entry.)
    if ((c.bits > 1 || c.alpha) && c.colours && c.colours <= std::max(2, (1 << c.bits) - (c.alpha ? 1 : 0))) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          if (!c.alpha || image.GetAlpha(x, y) == 255) {
            ASSERT_EQ(back->IEBitmap()->GetPixelRGB(x, y), image.GetPixelRGB(x, y)) << x << "," << y;
          }
        }
      }
    }
    EXPECT_EQ(codec::Capture("gifbuild -d '" + file + "' | grep -c 'made by the tests'"),
              c.comment ? "1\n" : "0\n");
  }
}

// GIF holds 65535 pixels a side: a picture that wide or that tall, saved by
// us, reads back in ours as giftext and Pillow read it. (ImageMagick's
// installed policy refuses pictures wider than 16K pixels, its own too.)
TEST_F(GifInterop, PicturesOf65535PixelsOnASideReadBack) {
  if (!peer::HasPillow()) GTEST_SKIP() << "Pillow is not installed";
  for (const auto& [w, h] : {std::pair{65535, 1}, {1, 65535}}) {
    const std::string what = std::to_string(w) + " x " + std::to_string(h);
    TIEBitmap image;
    codec::FillBitmap(image, w, h, Picture(w, h, 5));
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->AttachIEBitmap(&image);
    io->Params()->BitsPerSample = 8;
    const std::string file = dir / "wide.gif";
    io->SaveToFile(file);
    ASSERT_FALSE(io->Aborted()) << what;
    EXPECT_TRUE(peer::Run("giftext '" + file + "' > /dev/null")) << what;
    auto back = Load(file);
    Image pillow;
    ASSERT_TRUE(peer::DecodeWithPillow(file, pillow)) << what;
    ExpectSame(back->IEBitmap(), pillow, what + ", Pillow");
    EXPECT_EQ(back->IEBitmap()->GetPixelRGB(w - 1, h - 1), image.GetPixelRGB(w - 1, h - 1)) << what;
  }
}

TEST_F(GifInterop, ADeferredClearDecodesAsThePeersDecodeIt) {
  // An encoder that lets the code table fill and goes on coding with it,
  // never sending a clear code: legal, and read by both peers.
  gif::File f = gif::OneFrame(64, 64, {}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, 2);
  f.frames[0].data = gif::DeferredClearData();
  const std::string file = dir / "deferred.gif";
  codec::WriteFile(file, gif::Build(f));
  auto io = Load(file);
  ExpectSame(io->IEBitmap(), Netpbm(file), "giftopnm");
  ExpectSame(io->IEBitmap(), Magick(file), "ImageMagick");
}

TEST_F(GifInterop, CodeSizesAboveEightBitsDecodeAsThePeersDecodeThem) {
  // Writers of deep pictures start their codes at 10 to 12 bits.
  for (const int size : {9, 10, 11}) {
    SCOPED_TRACE("code size " + std::to_string(size));
    std::vector<uint32_t> table;
    for (uint32_t i = 0; i < 256; ++i) table.push_back(i << 16 | (255 - i) << 8 | (i * 5 & 255));
    gif::File f = gif::OneFrame(40, 40, {}, table, 8);
    gif::CodeStream codes(size);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) codes.Literal((x * 7 + y * 3) % 256);
    codes.Raw((1 << size) + 1);
    f.frames[0].data = codes.Data();
    const std::string file = dir / "deep.gif";
    codec::WriteFile(file, gif::Build(f));
    auto io = Load(file);
    ExpectSame(io->IEBitmap(), Netpbm(file), "giftopnm");
    ExpectSame(io->IEBitmap(), Magick(file), "ImageMagick");
  }
}

// ImageMagick's files, plain and interlaced, with their image data cut
// short: ImageMagick and giflib refuse them; so does the load here, keeping
// the rows before the cut. Those rows are what Pillow, told to show a cut
// file, and ImageMagick on the whole file decode.
TEST_F(GifInterop, ImageDataCutShortAreRefusedAndKeepTheRowsBeforeTheCut) {
  if (!peer::HasPillow()) GTEST_SKIP() << "Pillow is not installed";
  for (const bool interlaced : {false, true}) {
    const std::string whole = dir / "whole.gif", cut = dir / "cut.gif";
    ASSERT_TRUE(peer::Run(std::string(peer::kConvert) + " '" + Source(40, 30, 0) + "'" +
                          (interlaced ? " -interlace GIF" : "") + " '" + whole + "'"));
    const std::vector<uint8_t> bytes = peer::ReadFile(whole);
    // Interlaced, a quarter of the data ends in the first three passes.
    const std::vector<uint8_t> damaged = gif::CutImageData(bytes, bytes.size() / (interlaced ? 4 : 2));
    ASSERT_LT(damaged.size(), bytes.size());
    codec::WriteFile(cut, damaged);
    const std::string what = interlaced ? "interlaced" : "plain";
    EXPECT_FALSE(peer::Run(std::string(peer::kConvert) + " '" + cut + "' ppm:/dev/null")) << what;
    EXPECT_FALSE(peer::Run("gif2rgb -o /dev/null '" + cut + "'")) << what;

    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromFile(cut);
    EXPECT_TRUE(io->Aborted()) << what;
    EXPECT_EQ(io->LoadOutcome().Reason, IECommonReason(TIECommonReason::DataEndsBeforeLastRow))
        << what << ": " << io->AbortReason();
    const int32_t rows = io->ValidRows();
    // Interlaced, row 1 comes in the last pass: only row 0 is whole.
    if (interlaced)
      EXPECT_EQ(rows, 1);
    else
      EXPECT_GE(rows, 8);

    ASSERT_TRUE(peer::Run(std::string(peer::kPython) +
                          " -c 'import sys, PIL.Image, PIL.ImageFile\n"
                          "PIL.ImageFile.LOAD_TRUNCATED_IMAGES = True\n"
                          "im = PIL.Image.open(sys.argv[1]).convert(\"RGBA\")\n"
                          "open(sys.argv[2], \"wb\").write(b\"%d %d 0\\n\" % im.size + im.tobytes())' '" +
                          cut + "' '" + cut + ".pillow'"));
    Image pillow, magick = Magick(whole);
    ASSERT_TRUE(peer::ReadRGBADump(cut + ".pillow", pillow));
    for (const auto& [name, peer_image] : {std::pair{"Pillow", &pillow}, {"ImageMagick", &magick}}) {
      Image top = *peer_image;
      top.height = rows;
      top.rgba.resize(static_cast<size_t>(top.width) * rows * 4);
      TIEBitmap kept;
      kept.Allocate(io->IEBitmap()->Width(), std::max(rows, 1), ieRGB24);
      io->IEBitmap()->CopyRectTo(&kept, 0, 0, 0, 0, kept.Width(), rows);
      if (rows > 0) ExpectSame(&kept, top, what + " " + name);
    }
  }
}

// What follows a frame's last pixel in its code stream, judged by giftopnm,
// which warns of "extraneous data" where codes other than clear codes and
// the end code go on past it. Where it warns the load is flagged with every
// row shown (the fault is met past the last row, plain or interlaced) and
// the pixels are giftopnm's; where it does not, the file loads sound.
TEST_F(GifInterop, CodesPastTheLastPixelAreFlaggedWhereGiftopnmFindsExtraneousData) {
  constexpr int kW = 5, kH = 4;
  auto pixel = [](int n) { return n % 3 + 1; };
  struct Case {
    const char* name;
    bool interlaced;
    int pixels;                    // literals before the tail
    std::vector<int> tail;         // -1: a literal 1; -2: the next free code
    bool extraneous;
  } cases[] = {
      {"the end code", false, kW * kH, {5}, false},
      {"a clear code, then the end code", false, kW * kH, {4, 5}, false},
      {"the end code, interlaced", true, kW * kH, {5}, false},
      {"a literal, then the end code", false, kW * kH, {-1, 5}, true},
      {"a literal, then the end code, interlaced", true, kW * kH, {-1, 5}, true},
      {"a clear code, a literal, then the end code", false, kW * kH, {4, -1, 5}, true},
      {"a last string two pixels long for one", false, kW * kH - 1, {6, 5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gif::CodeStream codes(2);
    for (int n = 0; n < c.pixels; ++n) codes.Literal(pixel(n));
    for (const int code : c.tail) {
      if (code == 4)
        codes.Clear();
      else if (code == -1)
        codes.Literal(1);
      else
        codes.Raw(code);
    }
    gif::File f = gif::OneFrame(kW, kH, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, 8);
    f.frames[0].interlaced = c.interlaced;
    f.frames[0].data = codes.Data();
    const std::string file = dir / "tail.gif";
    codec::WriteFile(file, gif::Build(f));
    const bool warned =
        peer::Capture(std::string(kGifToPnm) + " '" + file + "' 2>&1 >/dev/null").find("Extraneous data") !=
        std::string::npos;
    ASSERT_EQ(warned, c.extraneous) << "the fixture is not what giftopnm takes it for";

    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromFile(file);
    EXPECT_EQ(io->Aborted(), c.extraneous) << io->AbortReason();
    EXPECT_EQ(io->LoadOutcome().Verdict, c.extraneous ? TIELoadVerdict::Damaged : TIELoadVerdict::Sound);
    if (c.extraneous) EXPECT_EQ(io->LoadOutcome().Reason, GIFReason(TGifReason::DataPastLastPixel));
    EXPECT_EQ(io->ValidRows(), kH);
    ExpectSame(io->IEBitmap(), Netpbm(file), "giftopnm");
  }
}

// An animation whose middle frame, small and set off on the screen, has a
// code past its last pixel: giftopnm warns of that frame alone, and so the
// load of that frame alone is flagged, every row of the canvas shown as
// ImageMagick composes it; the frames before and after it load sound.
TEST_F(GifInterop, CodesPastAMiddleFramesLastPixelFlagThatFrameAsGiftopnmWarnsOfIt) {
  constexpr int kW = 6, kH = 5;
  gif::File f;
  f.width = kW;
  f.height = kH;
  f.global = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  const struct {
    int left, top, width, height, colour;
    bool past_end;
  } frames[] = {{0, 0, kW, kH, 1, false}, {2, 1, 3, 2, 2, true}, {0, 3, 2, 2, 3, false}};
  for (const auto& fr : frames) {
    gif::CodeStream codes(2);
    for (int n = 0; n < fr.width * fr.height; ++n) codes.Literal(n % 2 ? fr.colour : 0);
    if (fr.past_end) codes.Literal(1);
    codes.Raw(5);
    gif::Frame g = gif::FrameAt(fr.left, fr.top, fr.width, fr.height);
    g.control = gif::Control(1, -1, 10);
    g.data = codes.Data();
    f.frames.push_back(g);
  }
  const std::string file = dir / "middle.gif";
  codec::WriteFile(file, gif::Build(f));
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const bool warned = peer::Capture(std::string(kGifToPnm) + " --image=" + std::to_string(k + 1) + " '" + file +
                                      "' 2>&1 >/dev/null")
                            .find("Extraneous data") != std::string::npos;
    ASSERT_EQ(warned, frames[k].past_end) << "the fixture is not what giftopnm takes it for";
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->Params()->GifImageIndex = k;
    io->LoadFromFile(file);
    EXPECT_EQ(io->Params()->GifImageCount, 3);
    EXPECT_EQ(io->LoadOutcome().Verdict, warned ? TIELoadVerdict::Damaged : TIELoadVerdict::Sound);
    if (warned) EXPECT_EQ(io->LoadOutcome().Reason, GIFReason(TGifReason::DataPastLastPixel));
    EXPECT_EQ(io->ValidRows(), kH);
    ExpectSame(io->IEBitmap(), Magick(file, k), "frame " + std::to_string(k));
  }
}

// An animation whose logical screen claims 65535 square over two small
// frames: giftopnm reads each frame at its own size; the frames compose on
// the part of the screen they reach, each where it stands, the screen
// beyond them left out (it would cost 16 GB that nothing of the file fills).
TEST_F(GifInterop, SmallFramesOnAHugeScreenComposeWhereTheyReach) {
  gif::File f;
  f.width = f.height = 65535;
  f.global = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
  const struct { int left, top, width, height; } frames[] = {{0, 0, 4, 3}, {2, 1, 3, 4}};
  for (const auto& fr : frames) {
    gif::Frame g = gif::FrameAt(fr.left, fr.top, fr.width, fr.height, 3);
    for (int n = 0; n < fr.width * fr.height; ++n)
      g.indexes.push_back(static_cast<uint8_t>((n * 5 + fr.left) % 8));
    g.control = gif::Control(1, -1, 10);
    f.frames.push_back(g);
  }
  const std::string file = dir / "huge-screen.gif";
  codec::WriteFile(file, gif::Build(f));
  Image peer_frames[2];
  for (int k = 0; k < 2; ++k) {
    const std::string ppm = dir / "frame.ppm";
    ASSERT_TRUE(peer::Run(std::string(kGifToPnm) + " --image=" + std::to_string(k + 1) + " '" +
                          file + "' > '" + ppm + "'"));
    ASSERT_TRUE(peer::ReadPNM(ppm, peer_frames[k]));
    ASSERT_EQ(peer_frames[k].width, frames[k].width);
  }
  // Frame 0 alone, then frame 1 over it: each pixel is the last frame's
  // that covers it, as giftopnm decodes that frame; none covers (4, 0) or
  // (0, 3), which show nothing.
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    TOwned<TImagoIO> io = Load(file, k);
    EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Sound);
    EXPECT_EQ(io->Params()->GifImageCount, 2);
    EXPECT_EQ(io->Params()->GifWinWidth, 65535);
    TIEBitmap* b = io->IEBitmap();
    const int w = k ? 5 : 4, h = k ? 5 : 3;
    ASSERT_EQ(b->Width(), w);
    ASSERT_EQ(b->Height(), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int by = -1;
        for (int j = 0; j <= k; ++j)
          if (x >= frames[j].left && x < frames[j].left + frames[j].width && y >= frames[j].top &&
              y < frames[j].top + frames[j].height)
            by = j;
        const int alpha = b->HasAlphaChannel() ? b->GetAlpha(x, y) : 255;
        if (by < 0) {
          EXPECT_EQ(alpha, 0) << x << "," << y;
          continue;
        }
        EXPECT_EQ(alpha, 255) << x << "," << y;
        const uint8_t* p = peer_frames[by].At(x - frames[by].left, y - frames[by].top);
        EXPECT_EQ(b->GetPixelRGB(x, y), MakeRGB(p[0], p[1], p[2])) << x << "," << y;
      }
  }
}

// Frames stacked on one spot cover it once, however many they are: giftopnm
// reads the first frame as we show it, and the dot far off after them, which
// would need a canvas of 5001 square that the frames do not cover, is
// refused before the frames are composed.
TEST_F(GifInterop, FramesStackedOnOneSpotProveItOnce) {
  std::vector<uint8_t> mixed;
  for (int n = 0; n < 1000 * 1000; ++n) mixed.push_back(static_cast<uint8_t>((n / 7 + n / 3000) % 4));
  gif::File f = gif::OneFrame(1000, 1000, std::move(mixed), {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, 2);
  f.width = f.height = 5001;
  gif::Frame flat = f.frames[0];
  flat.indexes.assign(1000 * 1000, 1);
  f.frames.insert(f.frames.end(), 29, flat);
  gif::Frame dot = gif::FrameAt(5000, 5000, 1, 1, 2);
  dot.indexes = {2};
  f.frames.push_back(dot);
  const std::string file = dir / "stacked.gif";
  codec::WriteFile(file, gif::Build(f));
  const std::string ppm = dir / "frame.ppm";
  ASSERT_TRUE(peer::Run(std::string(kGifToPnm) + " --image=1 '" + file + "' > '" + ppm + "'"));
  Image theirs;
  ASSERT_TRUE(peer::ReadPNM(ppm, theirs));
  ExpectSame(Load(file, 0)->IEBitmap(), theirs, "frame 0");
  ASSERT_TRUE(peer::Run(std::string(kGifToPnm) + " --image=31 '" + file + "' > /dev/null")) << "giftopnm reads the dot";
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->Params()->GifImageIndex = 30;
  io->LoadFromFile(file);
  EXPECT_TRUE(io->Aborted());
  EXPECT_EQ(io->LoadOutcome().Reason, IECommonReason(TIECommonReason::ClaimTooLargeForData, 5001, 5001))
      << io->AbortReason();
}

// A sound animation tiling a screen larger than a load may spend unproven,
// row by row with frames at odd offsets: each frame loads, composed as
// Pillow composes it where the frames so far stand, the rest of the screen
// left out or shown empty.
TEST_F(GifInterop, FramesTilingALargeScreenAtOddOffsetsCompose) {
  if (!peer::HasPillow()) GTEST_SKIP() << "Pillow is not installed";
  const int xs[] = {0, 2047, 4500}, ys[] = {0, 1499, 3001};
  struct Tile {
    int left, top, width, height;
  };
  std::vector<Tile> tiles;
  gif::File f;
  f.width = 4500;
  f.height = 3001;
  f.global = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 2; ++k) {
      const Tile t{xs[k], ys[r], xs[k + 1] - xs[k], ys[r + 1] - ys[r]};
      tiles.push_back(t);
      gif::Frame g = gif::FrameAt(t.left, t.top, t.width, t.height, 3);
      g.indexes.resize(static_cast<size_t>(t.width) * t.height);
      for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x)
          g.indexes[static_cast<size_t>(y) * t.width + x] = static_cast<uint8_t>((x / 5 + y / 3 + r * 2 + k) % 8);
      g.control = gif::Control(1, -1, 10);
      f.frames.push_back(g);
    }
  const std::string file = dir / "tiled.gif";
  const auto bytes = gif::Build(f);
  codec::WriteFile(file, bytes);
  // More than a load may spend unproven on the file: the frames prove it.
  ASSERT_GT(IEImageBytes(4500, 3001, ieRGB24, true), IEUnprovenAllowance(static_cast<int64_t>(bytes.size())));
  ASSERT_TRUE(peer::Run(std::string(peer::kPython) +
                        " -c 'import sys, PIL.Image\n"
                        "im = PIL.Image.open(sys.argv[1])\n"
                        "for k in range(im.n_frames):\n"
                        " im.seek(k); c = im.convert(\"RGBA\")\n"
                        " open(sys.argv[1] + \".%d\" % k, \"wb\").write(b\"%d %d 1\\n\" % c.size + c.tobytes())' '" +
                        file + "'"));
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    Image pillow;
    ASSERT_TRUE(peer::ReadRGBADump(file + "." + std::to_string(k), pillow));
    TOwned<TImagoIO> io = Load(file, k);
    EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Sound);
    TIEBitmap* b = io->IEBitmap();
    int right = 0, bottom = 0;
    for (int j = 0; j <= k; ++j) {
      right = std::max(right, tiles[j].left + tiles[j].width);
      bottom = std::max(bottom, tiles[j].top + tiles[j].height);
    }
    // The part of the screen the frames reach, or the whole screen where
    // what they leave out costs what a load may spend unproven.
    const bool whole = b->Width() == 4500 && b->Height() == 3001;
    if (!whole) {
      ASSERT_EQ(b->Width(), right);
      ASSERT_EQ(b->Height(), bottom);
    }
    int bad = 0;
    for (int y = 0; y < b->Height() && bad < 5; ++y) {
      const TRGB* row = reinterpret_cast<const TRGB*>(b->GetScanline(y));
      std::vector<TRGB> ours(row, row + b->Width());
      b->UnmapRows();
      std::vector<uint8_t> alphas(static_cast<size_t>(b->Width()), 255);
      if (b->HasAlphaChannel()) {
        const uint8_t* a = b->GetAlphaChannel()->GetScanline(y);
        alphas.assign(a, a + b->Width());
        b->GetAlphaChannel()->UnmapRows();
      }
      std::vector<uint8_t> cover(static_cast<size_t>(b->Width()), 0);
      for (int j = 0; j <= k; ++j)
        if (y >= tiles[j].top && y < tiles[j].top + tiles[j].height)
          std::fill_n(cover.begin() + tiles[j].left, std::min(tiles[j].width, b->Width() - tiles[j].left), 1);
      for (int x = 0; x < b->Width() && bad < 5; ++x) {
        const bool covered = cover[static_cast<size_t>(x)] != 0;
        const int alpha = alphas[static_cast<size_t>(x)];
        if (alpha != (covered ? 255 : 0)) {
          ADD_FAILURE() << "alpha " << alpha << " at " << x << "," << y;
          ++bad;
        }
        const uint8_t* p = pillow.At(x, y);
        if (covered && !(ours[static_cast<size_t>(x)] == MakeRGB(p[0], p[1], p[2]))) {
          ADD_FAILURE() << "pixel at " << x << "," << y;
          ++bad;
        }
      }
    }
  }
}

namespace {

// Indexes of a frame w x h in a pattern of four colours, moved by shift.
std::vector<uint8_t> Pattern(int w, int h, int shift) {
  std::vector<uint8_t> v;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v.push_back(static_cast<uint8_t>((x / 3 + y / 2 + shift) % 4));
  return v;
}

}  // namespace

// A frame at the origin as large as the canvas, with no transparent index,
// hides every frame before it: it loads as giftopnm reads it, and the frame
// after it as Pillow composes it were the damaged frame before them sound
// (giftopnm passes over a damaged frame it is not asked for; Pillow stops
// at it once, then goes on as we do). A frame that lets them show through,
// by its transparent index or by giving the next frame back what it
// covered (disposal 3), leaves the damaged frame part of the picture.
TEST_F(GifInterop, AFrameCoveringTheCanvasHidesTheDamagedFramesBeforeIt) {
  if (!peer::HasPillow()) GTEST_SKIP() << "Pillow is not installed";
  const struct {
    const char* name;
    std::vector<uint8_t> cover_control;  // of frame 2
    bool hides;
  } cases[] = {
      {"opaque", {}, true},
      {"opaque, disposal 2", gif::Control(2, -1), true},
      {"transparent index", gif::Control(1, 3), false},
      {"disposal 3", gif::Control(3, -1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gif::File f;
    f.width = 20;
    f.height = 10;
    f.global = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    gif::Frame first = gif::FrameAt(0, 0, 20, 10, 2);
    first.indexes = Pattern(20, 10, 0);
    gif::Frame damaged = gif::FrameAt(2, 1, 5, 5);
    damaged.data = {2, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0};  // a code that stands for nothing first
    gif::Frame cover = first;
    cover.indexes = Pattern(20, 10, 1);
    cover.control = c.cover_control;
    gif::Frame last = gif::FrameAt(3, 2, 6, 4, 2);
    last.indexes = Pattern(6, 4, 2);
    gif::Frame mended = damaged;
    mended.data.clear();
    mended.bits = 2;
    mended.indexes = Pattern(5, 5, 3);
    const std::string file = dir / "covered.gif", sound = dir / "sound.gif";
    for (const auto& [name, second] : {std::pair{file, damaged}, {sound, mended}}) {
      f.frames = {first, second, cover, last};
      const auto bytes = gif::Build(f);
      std::ofstream(name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->Params()->GifImageIndex = 3;
    io->LoadFromFile(file);
    if (!c.hides) {
      EXPECT_TRUE(io->Aborted());
      EXPECT_EQ(io->LoadOutcome().Reason, GIFReason(TGifReason::NoPixels)) << io->AbortReason();
      continue;
    }
    const std::string ppm = dir / "cover.ppm";
    ASSERT_TRUE(peer::Run(std::string(kGifToPnm) + " --image=3 '" + file + "' > '" + ppm + "'"));
    Image netpbm;
    ASSERT_TRUE(peer::ReadPNM(ppm, netpbm));
    ASSERT_TRUE(peer::Run(std::string(peer::kPython) +
                          " -c 'import sys, PIL.Image\n"
                          "im = PIL.Image.open(sys.argv[1]); im.seek(3); c = im.convert(\"RGBA\")\n"
                          "open(sys.argv[1] + \".3\", \"wb\").write(b\"%d %d 1\\n\" % c.size + c.tobytes())' '" +
                          sound + "'"));
    Image pillow;
    ASSERT_TRUE(peer::ReadRGBADump(sound + ".3", pillow));
    const TOwned<TImagoIO> covering = Load(file, 2);
    EXPECT_EQ(covering->LoadOutcome().Verdict, TIELoadVerdict::Sound);
    ExpectSame(covering->IEBitmap(), netpbm, "frame 2, giftopnm");
    EXPECT_FALSE(io->Aborted()) << io->AbortReason();
    EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Sound);
    // The background a disposal 2 restores shows transparent here, opaque
    // in Pillow: its colours alone are compared.
    ExpectSame(io->IEBitmap(), pillow, "frame 3, Pillow", c.cover_control.empty());
  }
}

// A staircase of flat frames, frame k a row of k + 1 pixels at 0, k, proves
// half the canvas it reaches, which grows with each frame: its last frame
// loads, each row the frame giftopnm reads there, nothing right of it.
TEST_F(GifInterop, AStaircaseOfFramesLoadsWhole) {
  constexpr int kSteps = 3300;
  gif::File f;
  f.width = f.height = kSteps;
  f.global = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
  for (int k = 0; k < kSteps; ++k) {
    gif::Frame g;
    g.top = k;
    g.width = k + 1;
    g.bits = 3;
    g.indexes.assign(static_cast<size_t>(k) + 1, static_cast<uint8_t>(1 + k % 7));
    f.frames.push_back(g);
  }
  const std::string file = dir / "staircase.gif";
  const auto bytes = gif::Build(f);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The canvas, held twice while it grows, costs more than a load may
  // spend unproven on the file.
  ASSERT_GT(2 * IEImageBytes(kSteps, kSteps, ieRGB24, true), IEUnprovenAllowance(static_cast<int64_t>(bytes.size())));
  TOwned<TImagoIO> io = Load(file, kSteps - 1);
  EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Sound);
  TIEBitmap* b = io->IEBitmap();
  ASSERT_EQ(b->Width(), kSteps);
  ASSERT_EQ(b->Height(), kSteps);
  ASSERT_TRUE(b->HasAlphaChannel());
  for (const int y : {0, 1, 2047, 3076, kSteps - 1}) {
    SCOPED_TRACE(y);
    const std::string ppm = dir / "step.ppm";
    ASSERT_TRUE(peer::Run(std::string(kGifToPnm) + " --image=" + std::to_string(y + 1) + " '" + file + "' > '" +
                          ppm + "'"));
    Image step;
    ASSERT_TRUE(peer::ReadPNM(ppm, step));
    ASSERT_EQ(step.width, y + 1);
    const uint8_t* p = step.At(y, 0);
    EXPECT_EQ(b->GetPixelRGB(0, y), MakeRGB(p[0], p[1], p[2]));
    EXPECT_EQ(b->GetPixelRGB(y, y), MakeRGB(p[0], p[1], p[2]));
  }
  int bad = 0;
  for (int y = 0; y < kSteps && bad < 5; ++y) {
    const TRGB colour = b->GetPixelRGB(0, y);
    const TRGB* row = reinterpret_cast<const TRGB*>(b->GetScanline(y));
    std::vector<TRGB> rgb(row, row + kSteps);
    b->UnmapRows();
    const uint8_t* a = b->GetAlphaChannel()->GetScanline(y);
    std::vector<uint8_t> alpha(a, a + kSteps);
    b->GetAlphaChannel()->UnmapRows();
    for (int x = 0; x < kSteps && bad < 5; ++x)
      if (alpha[static_cast<size_t>(x)] != (x <= y ? 255 : 0) || (x <= y && !(rgb[static_cast<size_t>(x)] == colour))) {
        ADD_FAILURE() << "at " << x << "," << y;
        ++bad;
      }
  }
}

// Frames stacked one under another on a screen claimed far taller, each a
// row as wide as the picture: the canvas grows in rows as they come, and
// the last frame's picture is every row as giftopnm reads the frame that
// drew it, at widths whose alpha rows end in padding. With a transparent
// index the pixels of it show nothing (giftopnm's alpha); without, the
// picture is opaque, with no alpha channel.
TEST_F(GifInterop, FramesStackedRowByRowGrowTheCanvasAsGiftopnmReadsEachRow) {
  constexpr int kRows = 700;
  const uint32_t colours[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
  struct TCase {
    int width;
    bool transparent;
  };
  for (const TCase c : {TCase{3001, false}, TCase{3001, true}, TCase{1023, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + (c.transparent ? ", transparent" : ", opaque"));
    gif::File f;
    f.width = f.height = 65535;
    f.global.assign(std::begin(colours), std::end(colours));
    f.background = 5;
    const auto index = [](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 3 + x / 61) % 8); };
    // Index 0 transparent in every frame: giftopnm keeps a transparent
    // index for the frames after one that names it.
    const auto hides = [&](int) { return c.transparent; };
    for (int y = 0; y < kRows; ++y) {
      gif::Frame g = gif::FrameAt(0, y, c.width, 1, 3);
      for (int x = 0; x < c.width; ++x) g.indexes.push_back(index(x, y));
      g.control = gif::Control(1, hides(y) ? 0 : -1);
      f.frames.push_back(g);
    }
    const std::string file = dir / "stacked-rows.gif";
    codec::WriteFile(file, gif::Build(f));
    TOwned<TImagoIO> io = Load(file, kRows - 1);
    EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Sound);
    TIEBitmap* b = io->IEBitmap();
    ASSERT_EQ(b->Width(), c.width);
    ASSERT_EQ(b->Height(), kRows);
    EXPECT_EQ(b->HasAlphaChannel(), c.transparent);
    for (const int y : {0, 1, 2, 63, 64, 255, 256, 511, 512, kRows - 1}) {
      SCOPED_TRACE(y);
      const std::string ppm = dir / "row.ppm", pgm = dir / "row.pgm";
      ASSERT_TRUE(peer::Run(std::string(kGifToPnm) + " --image=" + std::to_string(y + 1) + " -alphaout='" + pgm +
                            "' '" + file + "' > '" + ppm + "'"));
      Image row, alpha;
      ASSERT_TRUE(peer::ReadPNM(ppm, row));
      ASSERT_TRUE(peer::ReadPNM(pgm, alpha));
      ASSERT_EQ(row.width, c.width);
      int bad = 0;
      for (int x = 0; x < c.width && bad < 5; ++x) {
        const uint8_t* p = row.At(x, 0);
        const int a = b->HasAlphaChannel() ? b->GetAlpha(x, y) : 255;
        if (a != alpha.At(x, 0)[0] || (a == 255 && !(b->GetPixelRGB(x, y) == MakeRGB(p[0], p[1], p[2])))) {
          ADD_FAILURE() << "at " << x;
          ++bad;
        }
      }
    }
    // Every row, as its frame's table gives it.
    int bad = 0;
    for (int y = 0; y < kRows && bad < 5; ++y)
      for (int x = 0; x < c.width && bad < 5; ++x) {
        const uint8_t k = index(x, y);
        const bool shown = !(hides(y) && k == 0);
        const uint32_t rgb = colours[k];
        if ((b->HasAlphaChannel() ? b->GetAlpha(x, y) : 255) != (shown ? 255 : 0) ||
            (shown && !(b->GetPixelRGB(x, y) == MakeRGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb))))) {
          ADD_FAILURE() << "at " << x << "," << y;
          ++bad;
        }
      }
  }
}

// A damaged first frame hides nothing of a later frame that covers the
// canvas with pixels of its own: asked for that frame or one after it, the
// load reads it as giftopnm does, the frame after it drawn over it, and
// takes the file's screen even where the picture loaded before was of
// another size.
TEST_F(GifInterop, ADamagedFirstFrameUnderACoveringFrameRefusesNothingAfterIt) {
  gif::File f;
  f.width = 20;
  f.height = 10;
  f.global = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  gif::Frame damaged = gif::FrameAt(0, 0, 20, 10);
  damaged.data = {2, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0};  // a code that stands for nothing first
  gif::Frame cover = gif::FrameAt(0, 0, 20, 10, 2);
  cover.indexes = Pattern(20, 10, 1);
  gif::Frame last = gif::FrameAt(3, 2, 6, 4, 2);
  last.indexes = Pattern(6, 4, 2);
  f.frames = {damaged, cover, last};
  const std::string file = dir / "first-damaged.gif", other = dir / "other.gif";
  for (const auto& [name, g] : {std::pair{file, f}, {other, gif::File{.width = 7, .height = 3, .global = {0xFFFFFF},
                                                                      .frames = {gif::Frame{.width = 7, .height = 3,
                                                                                            .indexes = std::vector<uint8_t>(21, 0),
                                                                                            .bits = 2}}}}}) {
    const auto bytes = gif::Build(g);
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Image frames[2];
  for (int k = 0; k < 2; ++k) {
    const std::string ppm = dir / ("frame" + std::to_string(k) + ".ppm");
    ASSERT_TRUE(peer::Run(std::string(kGifToPnm) + " --image=" + std::to_string(k + 2) + " '" + file + "' > '" + ppm + "'"));
    ASSERT_TRUE(peer::ReadPNM(ppm, frames[k]));
  }
  for (const int index : {2, 1}) {
    SCOPED_TRACE(index);
    TOwned<TImagoIO> io = Load(other);
    io->Params()->GifImageIndex = index;
    io->LoadFromFile(file);
    ASSERT_FALSE(io->Aborted()) << io->AbortReason();
    EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Sound);
    EXPECT_EQ(io->Params()->ImageCount, 3);
    TIEBitmap* b = io->IEBitmap();
    ASSERT_EQ(b->Width(), 20);
    ASSERT_EQ(b->Height(), 10);
    int bad = 0;
    for (int y = 0; y < 10 && bad < 5; ++y)
      for (int x = 0; x < 20 && bad < 5; ++x) {
        const bool in_last = index == 2 && x >= 3 && x < 9 && y >= 2 && y < 6;
        const uint8_t* p = in_last ? frames[1].At(x - 3, y - 2) : frames[0].At(x, y);
        if (!(b->GetPixelRGB(x, y) == MakeRGB(p[0], p[1], p[2]))) {
          ADD_FAILURE() << "at " << x << "," << y;
          ++bad;
        }
      }
  }
}

// On a screen claimed far larger than its frames prove, the picture is the
// part the frames reach: a frame at the origin covering all that the frames
// before it reach hides them, though it covers nothing near the whole
// screen. The load reads it and the frames after it (one reaching further,
// which the picture takes in, shown nothing where no frame stands) as
// giftopnm reads each; the damaged frame before it refuses nothing. On a
// screen a load holds whole, the same frame hides nothing: the screen
// around it shows the frames before it.
TEST_F(GifInterop, AFrameCoveringWhatTheFramesReachHidesThemOnAScreenTheyDoNotProve) {
  gif::File f;
  f.global = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  gif::Frame first = gif::FrameAt(0, 0, 20, 10, 2);
  first.indexes = Pattern(20, 10, 0);
  gif::Frame damaged = gif::FrameAt(2, 1, 5, 5);
  damaged.data = {2, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0};  // a code that stands for nothing first
  gif::Frame cover = first;
  cover.indexes = Pattern(20, 10, 1);
  gif::Frame inner = gif::FrameAt(3, 2, 6, 4, 2);
  inner.indexes = Pattern(6, 4, 2);
  gif::Frame beyond = gif::FrameAt(25, 12, 2, 2, 2);
  beyond.indexes = Pattern(2, 2, 3);
  f.frames = {first, damaged, cover, inner, beyond};
  const struct {
    int screen;
    bool hides;
  } cases[] = {{65535, true}, {40, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    f.width = f.height = c.screen;
    const std::string file = dir / "reach.gif";
    codec::WriteFile(file, gif::Build(f));
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->Params()->GifImageIndex = 4;
    io->LoadFromFile(file);
    if (!c.hides) {
      EXPECT_TRUE(io->Aborted());
      EXPECT_EQ(io->LoadOutcome().Reason, GIFReason(TGifReason::NoPixels)) << io->AbortReason();
      continue;
    }
    ASSERT_FALSE(io->Aborted()) << io->AbortReason();
    EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Sound);
    Image frames[3];
    for (int k = 0; k < 3; ++k) {
      const std::string ppm = dir / ("frame" + std::to_string(k) + ".ppm");
      ASSERT_TRUE(peer::Run(std::string(kGifToPnm) + " --image=" + std::to_string(k + 3) + " '" + file + "' > '" +
                            ppm + "'"));
      ASSERT_TRUE(peer::ReadPNM(ppm, frames[k]));
    }
    TIEBitmap* b = io->IEBitmap();
    ASSERT_EQ(b->Width(), 27);
    ASSERT_EQ(b->Height(), 14);
    int bad = 0;
    for (int y = 0; y < 14 && bad < 5; ++y)
      for (int x = 0; x < 27 && bad < 5; ++x) {
        const uint8_t* p = x >= 25 && y >= 12                     ? frames[2].At(x - 25, y - 12)
                           : x >= 3 && x < 9 && y >= 2 && y < 6 ? frames[1].At(x - 3, y - 2)
                           : x < 20 && y < 10                   ? frames[0].At(x, y)
                                                                : nullptr;
        const int alpha = b->HasAlphaChannel() ? b->GetAlpha(x, y) : 255;
        if (alpha != (p ? 255 : 0) || (p && !(b->GetPixelRGB(x, y) == MakeRGB(p[0], p[1], p[2])))) {
          ADD_FAILURE() << "at " << x << "," << y;
          ++bad;
        }
      }
  }
}

// A frame of no pixels (0 x 0, or 0 wide) draws nothing, and the frames
// after it read as giftopnm reads each: the frame after it over the frame
// before it, or alone on the screen where it comes first. Wherever it is
// placed, it reaches nowhere: on a screen claimed 65535 square, one 50000
// high at the origin or one far off asks no canvas of the frames after it.
// Asked for, it is no picture.
TEST_F(GifInterop, AFrameOfNoPixelsShowsNothingAndTheFramesAfterItRead) {
  gif::File f;
  f.global = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  gif::Frame back = gif::FrameAt(0, 0, 4, 4, 2);
  for (int n = 0; n < 16; ++n) back.indexes.push_back(static_cast<uint8_t>(n % 3 + 1));
  gif::Frame front = gif::FrameAt(1, 1, 2, 2, 2);
  front.indexes = {2, 3, 0, 1};
  const struct {
    const char* name;
    int left, top, width, height;
    bool first;
    int screen;
  } cases[] = {{"0 x 0", 1, 0, 0, 0, false, 4},
               {"0 x 3", 1, 0, 0, 3, false, 4},
               {"0 x 0 first", 1, 0, 0, 0, true, 4},
               {"0 x 50000 at the origin", 0, 0, 0, 50000, false, 65535},
               {"0 x 7 far off", 20000, 20000, 0, 7, false, 65535},
               {"50000 x 0 far off, first", 0, 30000, 50000, 0, true, 65535}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.width = f.height = c.screen;
    gif::Frame empty = gif::FrameAt(c.left, c.top, c.width, c.height, 2);
    empty.data = {2, 1, 0x2C, 0};  // a clear code and the end code
    f.frames = c.first ? std::vector<gif::Frame>{empty, front} : std::vector<gif::Frame>{back, empty, front};
    const std::string file = dir / "no-pixels.gif";
    codec::WriteFile(file, gif::Build(f));
    const int last = static_cast<int>(f.frames.size()) - 1;
    Image theirs[2];
    for (int k = 0; k < 2; ++k) {
      const std::string ppm = dir / "frame.ppm";
      ASSERT_TRUE(peer::Run(std::string(kGifToPnm) + " --image=" + std::to_string(k ? last + 1 : 1) + " '" + file +
                            "' > '" + ppm + "'"));
      ASSERT_TRUE(peer::ReadPNM(ppm, theirs[k]));
    }
    TOwned<TImagoIO> io = Load(file, last);
    EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Sound);
    EXPECT_EQ(io->Params()->GifImageCount, last + 1);
    TIEBitmap* b = io->IEBitmap();
    // The screen, or on the large one the part of it the frames reach.
    const int side = c.screen > 4 && c.first ? 3 : 4;
    ASSERT_EQ(b->Width(), side);
    ASSERT_EQ(b->Height(), side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const bool in_front = x >= 1 && x < 3 && y >= 1 && y < 3;
        const uint8_t* p = in_front ? theirs[1].At(x - 1, y - 1) : c.first ? nullptr : theirs[0].At(x, y);
        const int alpha = b->HasAlphaChannel() ? b->GetAlpha(x, y) : 255;
        EXPECT_EQ(alpha, p ? 255 : 0) << x << "," << y;
        if (p) EXPECT_EQ(b->GetPixelRGB(x, y), MakeRGB(p[0], p[1], p[2])) << x << "," << y;
      }
    TOwned<TImagoIO> asked(new TImagoIO(nullptr));
    asked->Params()->GifImageIndex = last - 1;
    asked->LoadFromFile(file);
    EXPECT_TRUE(asked->Aborted());
    EXPECT_EQ(asked->LoadOutcome().Reason, GIFReason(TGifReason::EmptyImage, c.width, c.height)) << asked->AbortReason();
  }
}
