// The TIFF reader against tifftopnm on files made by libtiff's tools,
// netpbm and ImageMagick in every layout they write: byte orders, strips,
// tiles and planes, bit depths, photometrics and compressions, and
// multi-page files. Fixtures are made at test time in a temporary folder.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "CodecTestSupport.h"
#include "TiffTestSupport.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/CCITT.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/model/TIEICC.h"
#include "rtl/TThreadPool.h"

using namespace codec;

namespace {

bool HavePeers() {
  for (const char* tool : {"/usr/bin/tifftopnm", "/usr/bin/tiffcp", "/usr/bin/convert", "/usr/bin/pnmtotiff",
                           "/usr/bin/pamtotiff", "/usr/bin/ppm2tiff", "/usr/bin/tiff2bw"})
    if (::access(tool, X_OK) != 0) return false;
  return true;
}

int Scale8(int v, int maxval) { return maxval == 65535 ? v >> 8 : v * 255 / maxval; }

// Samples further than Tolerance from tifftopnm's decoding, or from
// ImageMagick's colour and alpha (tifftopnm composes colour over black and
// reads no YCbCr); -1 when the peer cannot decode.
int64_t CompareWithPeer(const std::string& tif, const Folder& dir, TIEBitmap& got, int tolerance,
                        bool by_imagemagick) {
  const std::string colour = dir / "peer.pnm";
  PNM c, a;
  bool has_alpha = false;
  if (by_imagemagick) {
    if (!codec::Run("/usr/bin/convert " + tif + " -depth 8 PAM:" + colour) || !ReadPNM(colour, c)) return -1;
    has_alpha = c.depth == 4 || c.depth == 2;
  } else {
    if (!codec::Run("/usr/bin/tifftopnm " + tif + " > " + colour) || !ReadPNM(colour, c)) return -1;
  }
  if (c.width != got.Width() || c.height != got.Height()) return -2;
  int64_t diffs = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const TRGB p = got.GetPixelRGB(x, y);
      const int v[3] = {p.r, p.g, p.b};
      for (int k = 0; k < 3; ++k)
        diffs += std::abs(v[k] - Scale8(c.At(x, y, c.depth <= 2 ? 0 : k), c.maxval)) > tolerance;
      if (has_alpha) {
        const int have = got.HasAlphaChannel() ? got.GetAlpha(x, y) : 255;
        diffs += std::abs(have - Scale8(c.At(x, y, c.depth - 1), c.maxval)) > tolerance;
      }
    }
  return diffs;
}

// Writes Page to a file, opens it as the viewer opens a file and expects
// every sample as tifftopnm decodes that file, or PeerFile when named.
void ExpectLoadedAsTifftopnmDecodes(const Folder& dir, const std::vector<uint8_t>& Page,
                                    const std::string& PeerFile = {}) {
  const std::string file = dir / "page.tif";
  WriteFile(file, Page);
  TImagoIO io(nullptr);
  io.LoadFromFile(file);
  ASSERT_FALSE(io.Aborted()) << io.AbortReason();
  EXPECT_EQ(CompareWithPeer(PeerFile.empty() ? file : PeerFile, dir, *io.IEBitmap(), 0, false), 0);
}

// A case of a table: its name and the bytes of its file.
struct NamedPage {
  const char* name;
  std::vector<uint8_t> file;
};

// Each file of Pages as ExpectLoadedAsTifftopnmDecodes expects it, its name
// in the trace.
void ExpectEachLoadedAsTifftopnmDecodes(const Folder& dir, const std::vector<NamedPage>& Pages) {
  for (const NamedPage& c : Pages) {
    SCOPED_TRACE(c.name);
    ExpectLoadedAsTifftopnmDecodes(dir, c.file);
  }
}

// The JPEG stream of an old-style JPEG page of a little-endian file we
// wrote, as a file of its own.
std::string EmbeddedJpeg(const std::string& tif, const Folder& dir) {
  const std::vector<uint8_t> f = ReadFile(tif);
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(f[at] | f[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  const uint32_t ifd = u32(4);
  uint32_t start = 0, length = 0;
  for (uint32_t i = 0; i < u16(ifd); ++i) {
    const size_t e = ifd + 2 + i * 12;
    if (u16(e) == 513) start = u32(e + 8);
    if (u16(e) == 514) length = u32(e + 8);
  }
  const std::string out = dir / "embedded.jpg";
  if (start + length <= f.size()) WriteFile(out, std::vector<uint8_t>(f.begin() + start, f.begin() + start + length));
  return out;
}

// Pillow's decoding of a file as RGB rows; empty when it cannot decode it.
std::vector<uint8_t> PillowRGB(const std::string& file, const Folder& dir) {
  const std::string out = dir / "pillow.raw";
  std::remove(out.c_str());
  if (!codec::Run("/usr/bin/python3 -c 'import sys, PIL.Image; "
                  "open(sys.argv[2], \"wb\").write(PIL.Image.open(sys.argv[1]).convert(\"RGB\").tobytes())' '" +
                  file + "' '" + out + "'"))
    return {};
  return ReadFile(out);
}

// `count` samples, each unlike the ones beside it, so that a row or a
// sample out of place shows.
std::vector<uint8_t> VariedSamples(size_t count) {
  std::vector<uint8_t> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = static_cast<uint8_t>(i * 37 % 251);
  return v;
}

struct Fixture {
  const char* name;
  std::string make;  // writes the file given as $OUT
  int tolerance;
  bool by_imagemagick = false;
  // Associated alpha: the colour samples are premultiplied, as tifftopnm's
  // composition over black gives them.
  bool premultiplied = false;
};

}  // namespace

TEST(TiffInterop, PeerFilesLoadAsTifftopnmDecodesThem) {
  if (!HavePeers()) GTEST_SKIP() << "libtiff tools/netpbm/ImageMagick not installed";
  Folder dir;
  const std::string im = "/usr/bin/convert ";
  ASSERT_TRUE(codec::Run(im + "-size 37x23 -seed 3 plasma:fractal -depth 8 " + dir / "c8.ppm"));
  ASSERT_TRUE(codec::Run(im + "-size 37x23 -seed 3 plasma:fractal -depth 16 " + dir / "c16.ppm"));
  ASSERT_TRUE(codec::Run(im + "-size 37x23 gradient:white-black -depth 8 " + dir / "a8.pgm"));
  ASSERT_TRUE(codec::Run(im + dir / "c8.ppm -colorspace gray -depth 8 " + dir / "g8.pgm"));
  ASSERT_TRUE(codec::Run(im + dir / "c8.ppm -colorspace gray -threshold 50% -type bilevel " + dir / "b1.pbm"));
  ASSERT_TRUE(codec::Run(im + dir / "c8.ppm " + dir / "a8.pgm -alpha off -compose copy_opacity -composite " +
                         dir / "rgba.png"));
  const std::string c8 = dir / "c8.ppm", c16 = dir / "c16.ppm", g8 = dir / "g8.pgm", b1 = dir / "b1.pbm",
                    rgba = dir / "rgba.png";
  const std::string strips = dir / "strips.tif", bilevel = dir / "bilevel.tif", minisblack = dir / "minisblack.tif";
  ASSERT_TRUE(codec::Run(im + b1 + " -compress none " + bilevel));
  ASSERT_TRUE(codec::Run("/usr/bin/pnmtotiff -minisblack " + b1 + " > " + minisblack));
  ASSERT_TRUE(codec::Run(im + c8 + " -define tiff:rows-per-strip=5 -compress none " + strips));
  const std::string cmyk = dir / "cmyk.tif";
  ASSERT_TRUE(codec::Run(im + c8 + " -colorspace cmyk -compress none " + cmyk));
  const Fixture fixtures[] = {
      // ImageMagick: byte orders, compressions, predictor, tiles, planes, depths.
      {"im-rgb-none-ii", im + c8 + " -compress none -define tiff:endian=lsb $OUT", 0},
      {"im-rgb-none-mm", im + c8 + " -compress none -define tiff:endian=msb $OUT", 0},
      {"im-rgb-lzw-mm", im + c8 + " -compress lzw -define tiff:endian=msb $OUT", 0},
      {"im-rgb-lzw-pred", im + c8 + " -compress lzw -define tiff:predictor=2 $OUT", 0},
      {"im-rgb-zip-pred", im + c8 + " -compress zip -define tiff:predictor=2 $OUT", 0},
      {"im-rgb-packbits", im + c8 + " -compress rle $OUT", 0},
      {"im-rgb-tiles", im + c8 + " -compress lzw -define tiff:tile-geometry=16x16 $OUT", 0},
      {"im-rgb-planar", im + c8 + " -compress lzw -interlace plane $OUT", 0},
      // tifftopnm rounds 16-bit samples to 8 bits; we keep the high byte.
      {"im-rgb16-mm", im + c16 + " -compress zip -define tiff:endian=msb $OUT", 1},
      {"im-rgb16-planar", im + c16 + " -compress none -interlace plane $OUT", 1},
      {"im-rgba", im + rgba + " -compress lzw -define tiff:alpha=unassociated $OUT", 0},
      {"im-rgba-planar", im + rgba + " -compress none -interlace plane -define tiff:alpha=unassociated $OUT", 0},
      {"im-grey8", im + g8 + " -compress lzw $OUT", 0},
      {"im-grey16-mm", im + g8 + " -depth 16 -compress none -define tiff:endian=msb $OUT", 0},
      {"im-grey16-ii", im + g8 + " -depth 16 -compress zip -define tiff:endian=lsb $OUT", 0},
      {"im-grey2", im + g8 + " -depth 2 -compress none $OUT", 0},
      // Four-bit grey stretches to 0, 17, .., 255, as tifftopnm reads it.
      {"im-grey4-mm", im + g8 + " -depth 4 -compress lzw -define tiff:endian=msb $OUT", 0},
      {"im-grey8-tiles", im + g8 + " -compress zip -define tiff:tile-geometry=16x16 $OUT", 0},
      // tifftopnm shifts the rows of 16-bit grey edge tiles (a copy in strips
      // reads right): ImageMagick is the reference here.
      {"im-grey16-tiles-mm", im + g8 + " -depth 16 -compress none -define tiff:tile-geometry=16x16 "
                             "-define tiff:endian=msb $OUT", 0, true},
      {"im-palette-tiles", im + c8 + " -colors 40 -type palette -compress lzw -define tiff:tile-geometry=16x16 $OUT",
       0},
      // Associated alpha: ImageMagick divides the colour by alpha as we do,
      // its rounding one below ours at times.
      {"im-rgba-associated", im + rgba + " -compress lzw -define tiff:alpha=associated $OUT", 1},
      {"im-rgba16-associated", im + rgba + " -depth 16 -compress zip -define tiff:alpha=associated $OUT", 1},
      {"im-rgba-associated-planar",
       im + rgba + " -compress none -interlace plane -define tiff:alpha=associated $OUT", 1},
      {"im-rgba16-associated-planar-mm",
       im + rgba + " -depth 16 -compress lzw -interlace plane -define tiff:alpha=associated "
                   "-define tiff:endian=msb $OUT", 1},
      {"im-grey1", im + b1 + " -compress none $OUT", 0},
      {"im-grey1-packbits-mm", im + b1 + " -compress rle -define tiff:endian=msb $OUT", 0},
      {"im-palette", im + c8 + " -colors 40 -type palette -compress lzw $OUT", 0},
      {"im-palette4", im + c8 + " -colors 12 -type palette -depth 4 -compress none $OUT", 0},
      {"im-cmyk", im + c8 + " -colorspace cmyk -compress lzw $OUT", 1},
      {"im-jpeg-tiles", im + c8 + " -compress jpeg -quality 95 -define tiff:tile-geometry=16x16 $OUT", 24},
      {"im-jpeg-strips", im + c8 + " -compress jpeg -quality 95 $OUT", 24},
      {"im-jpeg-grey", im + g8 + " -compress jpeg -quality 95 $OUT", 12},
      // libtiff's tools.
      {"tiffcp-lzw-pred-mm", "/usr/bin/tiffcp -B -c lzw:2 " + strips + " $OUT", 0},
      {"tiffcp-zip-tiles", "/usr/bin/tiffcp -c zip -t -w 16 -l 16 " + strips + " $OUT", 0},
      {"tiffcp-packbits-planar", "/usr/bin/tiffcp -c packbits -p separate " + strips + " $OUT", 0},
      {"tiffcp-bilevel-tiles-mm", "/usr/bin/tiffcp -B -t -w 16 -l 16 " + bilevel + " $OUT", 0},
      {"tiffcp-lzw-planar-tiles", "/usr/bin/tiffcp -c lzw -p separate -t -w 16 -l 16 " + strips + " $OUT", 0},
      {"tiffcp-jpeg-ycbcr", "/usr/bin/tiffcp -c jpeg:95 -r 16 " + strips + " $OUT", 24, true},
      {"tiffcp-jpeg-cmyk", "/usr/bin/tiffcp -c jpeg:95 -r 16 " + cmyk + " $OUT", 24},
      {"tiffcp-jpeg-rgb", "/usr/bin/tiffcp -c jpeg:r:95 -r 16 " + strips + " $OUT", 24},
      {"tiff2bw", "/usr/bin/tiff2bw -c lzw " + strips + " $OUT", 0},
      {"ppm2tiff-lzw", "/usr/bin/ppm2tiff -c lzw -r 3 " + c8 + " $OUT", 0},
      {"ppm2tiff-packbits", "/usr/bin/ppm2tiff -c packbits " + g8 + " $OUT", 0},
      // Fax codings, in several strips, both fill orders, both photometrics.
      {"tiffcp-g3-1d", "/usr/bin/tiffcp -c g3:1d -r 7 " + bilevel + " $OUT", 0},
      {"tiffcp-g3-2d-fill", "/usr/bin/tiffcp -c g3:2d:fill -r 7 " + bilevel + " $OUT", 0},
      {"tiffcp-g4", "/usr/bin/tiffcp -c g4 -r 7 " + bilevel + " $OUT", 0},
      {"tiffcp-g4-lsb-first", "/usr/bin/tiffcp -c g4 -f lsb2msb " + bilevel + " $OUT", 0},
      {"tiffcp-g4-minisblack", "/usr/bin/tiffcp -c g4 " + minisblack + " $OUT", 0},
      {"tiffcp-g3-minisblack-mm", "/usr/bin/tiffcp -B -c g3:2d " + minisblack + " $OUT", 0},
      {"im-fax", im + b1 + " -compress fax $OUT", 0},
      {"im-group4-mm", im + b1 + " -compress group4 -define tiff:endian=msb $OUT", 0},
      // netpbm.
      {"pnmtotiff-lzw-mm", "/usr/bin/pnmtotiff -lzw -msb2lsb " + c8 + " > $OUT", 0},
      {"pnmtotiff-pred", "/usr/bin/pnmtotiff -lzw -predictor=2 " + c8 + " > $OUT", 0},
      {"pnmtotiff-grey", "/usr/bin/pnmtotiff -packbits " + g8 + " > $OUT", 0},
      {"pnmtotiff-mono", "/usr/bin/pnmtotiff " + b1 + " > $OUT", 0},
      {"pnmtotiff-minisblack", "/usr/bin/pnmtotiff -minisblack " + b1 + " > $OUT", 0},
      {"pnmtotiff-g4", "/usr/bin/pnmtotiff -g4 " + b1 + " > $OUT", 0},
      {"pnmtotiff-g3-2d", "/usr/bin/pnmtotiff -g3 -2d -fill " + b1 + " > $OUT", 0},
      {"pamtotiff-rgb16", "/usr/bin/pamtotiff -flate " + c16 + " > $OUT", 1},
      {"pamtotiff-truecolor-grey", "/usr/bin/pamtotiff -truecolor " + g8 + " > $OUT", 0},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::string out = dir / (std::string(f.name) + ".tif");
    std::string cmd = f.make;
    cmd.replace(cmd.find("$OUT"), 4, out);
    ASSERT_TRUE(codec::Run(cmd)) << cmd;
    TImagoIO io(nullptr);
    io.LoadFromFile(out);
    EXPECT_FALSE(io.Aborted());
    EXPECT_EQ(io.Params()->FileType, ieftTIFF);
    const bool by_imagemagick = f.by_imagemagick || (io.IEBitmap()->HasAlphaChannel() && !f.premultiplied);
    EXPECT_EQ(CompareWithPeer(out, dir, *io.IEBitmap(), f.tolerance, by_imagemagick), 0);
  }
}

// Alpha of 16-bit grey pages and of CMYK pages with an alpha sample, marked
// associated or unassociated, chunky or planar: as ImageMagick extracts it.
// The colour of grey pages is ImageMagick's; CMYK pages with unassociated
// alpha show the colours of the same picture without it.
TEST(TiffInterop, AlphaOfSixteenBitGreyAndCmykPagesIsReadAsImageMagickReadsIt) {
  if (!HavePeers()) GTEST_SKIP() << "libtiff tools/netpbm/ImageMagick not installed";
  Folder dir;
  const std::string im = "/usr/bin/convert ";
  ASSERT_TRUE(codec::Run(im + "-size 37x23 -seed 3 plasma:fractal -depth 8 " + dir / "c8.ppm"));
  ASSERT_TRUE(codec::Run(im + "-size 37x23 gradient:white-black -depth 8 " + dir / "a8.pgm"));
  const std::string rgba = dir / "rgba.png", ga = dir / "ga.png";
  ASSERT_TRUE(codec::Run(im + dir / "c8.ppm " + dir / "a8.pgm -alpha off -compose copy_opacity -composite " + rgba));
  ASSERT_TRUE(codec::Run(im + rgba + " -colorspace gray " + ga));
  const std::string plain_cmyk = dir / "plain-cmyk.tif";
  ASSERT_TRUE(codec::Run(im + rgba + " -alpha off -colorspace cmyk -compress none " + plain_cmyk));
  TImagoIO plain(nullptr);
  plain.LoadFromFile(plain_cmyk);
  ASSERT_FALSE(plain.Aborted());
  const struct {
    const char* name;
    std::string make;
    bool grey, associated;
  } fixtures[] = {
      {"grey16-alpha", im + ga + " -depth 16 -compress lzw -define tiff:alpha=unassociated $OUT", true, false},
      {"grey16-alpha-mm", im + ga + " -depth 16 -compress none -define tiff:endian=msb $OUT", true, false},
      {"grey16-associated", im + ga + " -depth 16 -compress zip -define tiff:alpha=associated $OUT", true, true},
      {"grey16-alpha-planar", im + ga + " -depth 16 -interlace plane -define tiff:alpha=unassociated $OUT", true,
       false},
      {"cmyk-alpha", im + rgba + " -colorspace cmyk -depth 8 -compress lzw -define tiff:alpha=unassociated $OUT",
       false, false},
      {"cmyk16-alpha-mm",
       im + rgba + " -colorspace cmyk -depth 16 -compress zip -define tiff:endian=msb -define tiff:alpha=unassociated "
                   "$OUT",
       false, false},
      {"cmyk-alpha-planar",
       im + rgba + " -colorspace cmyk -depth 8 -interlace plane -define tiff:alpha=unassociated $OUT", false, false},
      {"cmyk-associated", im + rgba + " -colorspace cmyk -depth 8 -define tiff:alpha=associated $OUT", false, true},
  };
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::string out = dir / (std::string(f.name) + ".tif"), alpha = dir / "alpha.pgm";
    std::string cmd = f.make;
    cmd.replace(cmd.find("$OUT"), 4, out);
    ASSERT_TRUE(codec::Run(cmd)) << cmd;
    ASSERT_TRUE(codec::Run(im + out + " -alpha extract -depth 8 " + alpha));
    PNM a;
    ASSERT_TRUE(ReadPNM(alpha, a));
    TImagoIO io(nullptr);
    io.LoadFromFile(out);
    ASSERT_FALSE(io.Aborted());
    TIEBitmap& got = *io.IEBitmap();
    ASSERT_TRUE(got.HasAlphaChannel());
    ASSERT_EQ(got.Width(), a.width);
    ASSERT_EQ(got.Height(), a.height);
    int64_t alpha_diffs = 0, colour_diffs = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        alpha_diffs += std::abs(got.GetAlpha(x, y) - a.At(x, y, 0)) > 1;
        if (f.grey || (f.associated && a.At(x, y, 0) < 255)) continue;
        const TRGB p = got.GetPixelRGB(x, y), q = plain.IEBitmap()->GetPixelRGB(x, y);
        colour_diffs += std::abs(p.r - q.r) > 1 || std::abs(p.g - q.g) > 1 || std::abs(p.b - q.b) > 1;
      }
    EXPECT_EQ(alpha_diffs, 0);
    EXPECT_EQ(colour_diffs, 0);
    if (f.grey) EXPECT_EQ(CompareWithPeer(out, dir, got, 1, true), 0);
  }
}

// 16-bit grey in the native pixel format keeps its values in either byte
// order.
TEST(TiffInterop, SixteenBitGreyKeepsItsValuesInBothByteOrders) {
  if (!HavePeers()) GTEST_SKIP() << "libtiff tools/netpbm/ImageMagick not installed";
  Folder dir;
  ASSERT_TRUE(codec::Run("/usr/bin/convert -size 29x7 gradient:white-black -depth 16 " + dir / "g16.pgm"));
  PNM want;
  ASSERT_TRUE(ReadPNM(dir / "g16.pgm", want));
  for (const char* endian : {"lsb", "msb"}) {
    SCOPED_TRACE(endian);
    const std::string out = dir / (std::string(endian) + ".tif");
    ASSERT_TRUE(codec::Run("/usr/bin/convert " + dir / "g16.pgm -compress none -define tiff:endian=" + endian +
                           " " + out));
    TImagoIO io(nullptr);
    io.SetNativePixelFormat(true);
    io.LoadFromFile(out);
    ASSERT_FALSE(io.Aborted());
    TIEBitmap* b = io.IEBitmap();
    ASSERT_EQ(b->PixelFormat(), ieGray16);
    for (int y = 0; y < want.height; ++y)
      for (int x = 0; x < want.width; ++x) ASSERT_EQ(b->GetWord(x, y), want.At(x, y, 0)) << x << "," << y;
  }
}

// Every page of a multi-page file, picked by the page index.
TEST(TiffInterop, MultiPageFilesGiveEveryPage) {
  if (!HavePeers()) GTEST_SKIP() << "libtiff tools/netpbm/ImageMagick not installed";
  Folder dir;
  const std::string file = dir / "pages.tif";
  ASSERT_TRUE(codec::Run("/usr/bin/convert -size 13x9 xc:red -size 21x5 xc:lime -size 8x8 xc:blue "
                         "-compress lzw " + file));
  EXPECT_EQ(CountTIFFFileImages(file), 3);
  EXPECT_EQ(CountFileImages(file), 3);
  const struct {
    int w, h;
    TRGB colour;
  } pages[] = {{13, 9, MakeRGBTriple(255, 0, 0)}, {21, 5, MakeRGBTriple(0, 255, 0)}, {8, 8, MakeRGBTriple(0, 0, 255)}};
  for (int i = 0; i < 3; ++i) {
    TImagoIO io(nullptr);
    io.Params()->SetImageIndex(i);
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborted()) << i;
    EXPECT_EQ(io.Params()->ImageCount, 3);
    EXPECT_EQ(io.IEBitmap()->Width(), pages[i].w);
    EXPECT_EQ(io.IEBitmap()->Height(), pages[i].h);
    EXPECT_EQ(io.IEBitmap()->GetPixelRGB(3, 3), pages[i].colour);
  }
  TImagoIO io(nullptr);
  io.Params()->SetImageIndex(3);
  io.LoadFromFile(file);
  EXPECT_TRUE(io.Aborted());
}

// What we write: every layout and compression passes tiffinfo's full read,
// copies with tiffcp, and the copy decodes (tifftopnm, or ImageMagick for
// alpha) as we decode our own file; lossless layouts decode to the source.
TEST(TiffInterop, OurFilesPassTiffinfoCopyWithTiffcpAndDecodeToTheirSource) {
  if (!HavePeers() || ::access("/usr/bin/tiffinfo", X_OK) != 0) GTEST_SKIP() << "libtiff tools not installed";
  Folder dir;
  const int w = 37, h = 23;
  TIEBitmap colour;
  FillBitmap(colour, w, h, Picture(w, h));
  TIEBitmap grey;
  grey.Allocate(w, h, ieRGB24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = static_cast<uint8_t>((x * 7 + y * 5) % 256);
      grey.SetRGB24(x, y, TRGB{v, v, v});
    }
  TIEBitmap mono;
  mono.Allocate(w, h, ieMono1);
  mono.Fill(0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x / 3 + y / 2) % 3) mono.GetScanline(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));  // white
  TIEBitmap alpha;
  FillBitmap(alpha, w, h, Picture(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) alpha.SetAlpha(x, y, static_cast<uint8_t>(x * 7));
  TIEBitmap few;
  few.Allocate(w, h, ieRGB24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) few.SetRGB24(x, y, MakeRGBTriple(static_cast<uint8_t>(x % 4 * 60), static_cast<uint8_t>(y % 3 * 90), 40));
  TIEBitmap colour_blocks;
  FillBitmap(colour_blocks, 48, 32, Picture(48, 32));
  // Two colours that are not black and white, in blocks of 16 (JPEG's
  // subsampled chroma blurs no edge inside its 16-pixel blocks); 13
  // colours, as a GIF of a 16-entry table holds them.
  TIEBitmap two;
  two.Allocate(w, h, ieRGB24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      two.SetRGB24(x, y, (x / 16 + y / 16) % 2 ? MakeRGBTriple(240, 140, 20) : MakeRGBTriple(20, 30, 110));
  TIEBitmap thirteen;
  thirteen.Allocate(w, h, ieRGB24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = (x + 2 * y) % 13;
      thirteen.SetRGB24(x, y, MakeRGBTriple(static_cast<uint8_t>(i * 19), static_cast<uint8_t>(250 - i * 7), static_cast<uint8_t>(i * i)));
    }
  TIEBitmap cmyk;
  cmyk.Assign(&colour);
  cmyk.ConvertFormat(ieCMYK);
  TIEBitmap rgb48;
  rgb48.Assign(&colour);
  rgb48.ConvertFormat(ieRGB48);
  TIEBitmap grey16;
  grey16.Assign(&grey);
  grey16.ConvertFormat(ieGray16);
  // Grey held as 8-bit levels, as a grey TIFF is read.
  TIEBitmap levels;
  levels.Assign(&grey);
  levels.ConvertFormat(ieGray8);

  struct Case {
    std::string name;
    TIEBitmap* bitmap;
    int bits, spp, photometric, compression, fill_order;
    int tolerance;
    bool lossless;
    int jpeg_color_space = 2;
    // Written by the page writer itself, as the EXIF block writes its
    // thumbnail page, rather than saved as a file.
    bool page_writer = false;
    // Fewer grey levels than the source: each pixel within half a step.
    int half_step = 0;
  };
  std::vector<Case> cases = {
      {"rgb-none", &colour, 8, 3, 2, 0, 1, 0, true},
      {"rgb-lzw", &colour, 8, 3, 2, 5, 1, 0, true},
      {"rgb-packbits", &colour, 8, 3, 2, 8, 1, 0, true},
      {"rgb-jpeg", &colour, 8, 3, 2, 7, 1, 0, false},
      {"rgba-none", &alpha, 8, 3, 2, 0, 1, 0, true},
      {"rgba-lzw", &alpha, 8, 3, 2, 5, 1, 0, true},
      {"grey8-lzw", &grey, 8, 1, 1, 5, 1, 0, true},
      {"grey8-packbits", &grey, 8, 1, 1, 8, 1, 0, true},
      {"grey4", &grey, 4, 1, 1, 0, 1, 0, false},
      {"grey16", &grey16, 16, 1, 1, 0, 1, 0, true},
      // 8-bit grey levels at fewer bits: scaled, at a depth baseline
      // readers take (3 to 4, 5 to 7 to 8).
      {"levels2", &levels, 2, 1, 1, 0, 1, 0, false, 2, false, 42},
      {"levels3", &levels, 3, 1, 1, 0, 1, 0, false, 2, false, 8},
      {"levels4", &levels, 4, 1, 1, 0, 1, 0, false, 2, false, 8},
      {"levels6", &levels, 6, 1, 1, 0, 1, 0, true},
      {"levels16", &levels, 16, 1, 1, 0, 1, 0, true},
      {"palette8-lzw", &colour, 8, 1, 3, 5, 1, 0, false},
      {"palette4", &few, 4, 1, 3, 0, 1, 0, true},
      {"palette2-packbits", &few, 2, 1, 3, 8, 1, 0, false},
      {"cmyk-none", &cmyk, 8, 4, 5, 0, 1, 1, true},
      {"cmyk-from-rgb-lzw", &colour, 8, 4, 5, 5, 1, 2, false},
      {"rgb48", &rgb48, 16, 3, 2, 0, 1, 0, true},
      {"mono-none", &mono, 1, 1, 1, 0, 1, 0, true},
      {"mono-huffman", &mono, 1, 1, 1, 1, 1, 0, true},
      {"mono-g3", &mono, 1, 1, 1, 2, 1, 0, true},
      {"mono-g3-2d", &mono, 1, 1, 1, 3, 1, 0, true},
      {"mono-g4", &mono, 1, 1, 1, 4, 1, 0, true},
      {"mono-g4-lsb-first", &mono, 1, 1, 1, 4, 2, 0, true},
      {"mono-lzw", &mono, 1, 1, 1, 5, 1, 0, true},
      {"mono-packbits", &mono, 1, 1, 1, 8, 1, 0, true},
      // JPEG in every colour space the writer offers, and old-style JPEG.
      {"grey-jpeg", &grey, 8, 1, 1, 7, 1, 0, false, 1},
      {"rgb-jpeg-rgb", &colour, 8, 3, 2, 7, 1, 0, false, 0},
      {"cmyk-jpeg", &cmyk, 8, 4, 5, 7, 1, 0, false, 3},
      // libtiff reads old-style JPEG pages in whole blocks of 16 rows.
      {"rgb-old-jpeg", &colour_blocks, 8, 3, 2, 6, 1, 0, false, 2, true},
      // A file saved with the record of an old-style JPEG page gets LZW,
      // which netpbm reads too (it reads neither old-style nor YCbCr JPEG).
      {"rgb-old-jpeg-saved", &colour_blocks, 8, 3, 2, 6, 1, 0, true},
      // Palettes of 3, 5, 6 and 7 bits are written 4 or 8 bits wide.
      {"palette3", &thirteen, 3, 1, 3, 0, 1, 0, false},
      {"palette5", &thirteen, 5, 1, 3, 0, 1, 0, true},
      {"palette6-lzw", &thirteen, 6, 1, 3, 5, 1, 0, true},
      {"palette7-packbits", &thirteen, 7, 1, 3, 8, 1, 0, true},
      // Two colours at one bit keep them, as a one-bit palette (fax codings
      // become LZW); JPEG takes them as they are.
      {"two-colour-none", &two, 1, 1, 1, 0, 1, 0, true},
      {"two-colour-huffman", &two, 1, 1, 1, 1, 1, 0, true},
      {"two-colour-g3", &two, 1, 1, 1, 2, 1, 0, true},
      {"two-colour-g3-2d", &two, 1, 1, 1, 3, 1, 0, true},
      {"two-colour-g4", &two, 1, 1, 1, 4, 1, 0, true},
      {"two-colour-lzw", &two, 1, 1, 1, 5, 1, 0, true},
      {"two-colour-packbits", &two, 1, 1, 1, 8, 1, 0, true},
      {"two-colour-jpeg", &two, 1, 1, 1, 7, 1, 0, false},
  };
  // Every other pixel format in the three lossless compressions.
  for (const Case& base : std::vector<Case>(cases)) {
    if (base.bitmap == &mono || base.bitmap == &two || base.compression == 6 || base.compression == 7) continue;
    for (int compression : {0, 5, 8}) {
      bool have = false;
      for (const Case& c : cases)
        have = have || (c.bitmap == base.bitmap && c.bits == base.bits && c.photometric == base.photometric &&
                        c.spp == base.spp && c.compression == compression);
      if (have) continue;
      Case extra = base;
      extra.compression = compression;
      extra.name = base.name + "+" + std::to_string(compression);
      cases.push_back(extra);
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ours = dir / (std::string(c.name) + ".tif"), copy = dir / "copy.tif";
    TImagoIO io(nullptr);
    io.IEBitmap()->Assign(c.bitmap);
    TIOParamsVals* p = io.Params();
    p->BitsPerSample = c.bits;
    p->SamplesPerPixel = c.spp;
    p->TiffPhotometric = static_cast<uint8_t>(c.photometric);
    p->TiffCompression = static_cast<uint8_t>(c.compression);
    p->TiffFillOrder = c.fill_order;
    p->TiffJpegColorSpace = static_cast<uint8_t>(c.jpeg_color_space);
    p->TiffJpegQuality = 95;
    if (c.page_writer) {
      TMemoryStream page;
      Progress pr;
      WriteTIFFStream(&page, false, io.IEBitmap(), *p, pr.rec);
      ASSERT_FALSE(pr.aborted);
      WriteFile(ours, Bytes(page));
    } else {
      io.SaveToFile(ours);
      ASSERT_FALSE(io.Aborted());
    }
    const std::string info = Capture("/usr/bin/tiffinfo -D " + ours + " 2>&1; echo rc=$?");
    EXPECT_NE(info.find("rc=0"), std::string::npos) << info;
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    // libtiff reads old-style JPEG with a warning that the mode is
    // deprecated; tiffcp copies no subsampled old-style page, tiff2rgba does.
    const bool old_jpeg = c.compression == 6 && c.page_writer;
    if (c.compression == 6 && !c.page_writer) {
      EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
      EXPECT_TRUE(codec::Run("/usr/bin/tifftopnm " + ours + " > " + dir / "netpbm.pnm"));
    }
    // Baseline readers take palettes and grey of 1, 2, 4 and 8 bits only.
    if ((c.photometric == 3 || (c.bitmap == &levels && c.bits < 8)) && c.spp == 1) {
      const size_t at = info.find("Bits/Sample: ");
      ASSERT_NE(at, std::string::npos) << info;
      const int bits = std::atoi(info.c_str() + at + 13);
      EXPECT_TRUE(bits == 1 || bits == 2 || bits == 4 || bits == 8) << info;
    }
    const size_t warning = info.find("Warning");
    if (old_jpeg) EXPECT_EQ(info.find("Warning", info.find("Deprecated") + 1), std::string::npos) << info;
    else EXPECT_EQ(warning, std::string::npos) << info;
    const std::string copied =
        Capture(std::string(old_jpeg ? "/usr/bin/tiff2rgba " : "/usr/bin/tiffcp ") + ours + " " + copy + " 2>&1; echo rc=$?");
    ASSERT_NE(copied.find("rc=0"), std::string::npos) << copied;
    TImagoIO back(nullptr);
    back.LoadFromFile(ours);
    ASSERT_FALSE(back.Aborted());
    TIEBitmap* got = back.IEBitmap();
    const bool jpeg = old_jpeg || c.compression == 7;
    const int tolerance = jpeg ? 24 : c.tolerance;
    // tifftopnm reads no YCbCr: JPEG pages go to ImageMagick, and as we
    // wrote them (tiffcp compresses a copy of JPEG data once more).
    // (ImageMagick gives CMYK pages as CMYK: those go to tifftopnm.)
    // Old-style pages hold a whole JPEG stream, which readers of such pages
    // (EXIF thumbnails among them) decode as it stands; libtiff's own path
    // for them upsamples the chroma its own way and is no reference.
    if (old_jpeg) EXPECT_EQ(CompareWithPeer(EmbeddedJpeg(ours, dir), dir, *got, tolerance, true), 0);
    else if (jpeg) EXPECT_EQ(CompareWithPeer(ours, dir, *got, tolerance, c.photometric != 5), 0);
    else EXPECT_EQ(CompareWithPeer(copy, dir, *got, tolerance, got->HasAlphaChannel()), 0);
    // Pillow reads the palettes and the two colours as we do.
    const bool pillow = codec::Run("/usr/bin/python3 -c 'import PIL.Image'");
    if (pillow && !jpeg && (c.bitmap == &two || c.bitmap == &thirteen)) {
      const std::vector<uint8_t> theirs = PillowRGB(ours, dir);
      ASSERT_EQ(theirs.size(), size_t{3} * w * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t* q = &theirs[(size_t{3} * y * w) + 3 * x];
          ASSERT_EQ(got->GetPixelRGB(x, y), MakeRGBTriple(q[0], q[1], q[2])) << x << "," << y;
        }
    }
    if (c.lossless) {
      int64_t diffs = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          diffs += !(got->GetPixelRGB(x, y) == c.bitmap->GetPixelRGB(x, y));
          if (c.bitmap->HasAlphaChannel()) diffs += got->GetAlpha(x, y) != c.bitmap->GetAlpha(x, y);
        }
      EXPECT_EQ(diffs, 0);
    } else if (c.half_step) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_NEAR(got->GetPixelRGB(x, y).g, c.bitmap->GetPixelRGB(x, y).g, c.half_step) << x << "," << y;
    } else if (jpeg) {
      // Lossy pages stay near their source: a small mean error per sample.
      ASSERT_EQ(got->Width(), c.bitmap->Width());
      ASSERT_EQ(got->Height(), c.bitmap->Height());
      int64_t error = 0;
      for (int y = 0; y < got->Height(); ++y)
        for (int x = 0; x < got->Width(); ++x) {
          const TRGB a = got->GetPixelRGB(x, y), b = c.bitmap->GetPixelRGB(x, y);
          error += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        }
      EXPECT_LE(error / (3 * int64_t{got->Width()} * got->Height()), 8);
    }
  }
}

// The user's road: a GIF of 32 colours (a 5-bit table) and one of two
// colours that are not black and white, loaded and saved as TIFF with the
// record the load left. libtiff takes the pages without a warning (a 5-bit
// palette it refuses), and netpbm decodes them to the colours we load.
// A page of many LZW strips with the predictor, its strips coded on the
// pool's threads, is the file libtiff reads in full and decodes to the
// source, and tiffcmp finds it the same as the save made on one thread.
TEST(TiffInterop, LzwStripsCodedOnThreadsReadAsTheirSource) {
  if (!HavePeers() || ::access("/usr/bin/tiffinfo", X_OK) != 0 || ::access("/usr/bin/tiffcmp", X_OK) != 0)
    GTEST_SKIP() << "libtiff tools not installed";
  Folder dir;
  const int w = 1100, h = 1300;
  TThreadPool& pool = TThreadPool::Shared();
  const int32_t threads = pool.MaxThreads();
  std::string files[2];
  TIEBitmap source;
  for (int k = 0; k < 2; ++k) {
    files[k] = dir / (k == 0 ? "in-order.tif" : "threads.tif");
    TImagoIO io(nullptr);
    FillBitmap(*io.IEBitmap(), w, h, Picture(w, h));
    if (k == 0) source.Assign(io.IEBitmap());
    io.Params()->TiffCompression = 5;
    pool.SetMaxThreads(k == 0 ? 1 : std::max(threads, 4));
    io.SaveToFile(files[k]);
    pool.SetMaxThreads(threads);
    ASSERT_FALSE(io.Aborted());
  }
  const std::string info = Capture("/usr/bin/tiffinfo -D " + files[1] + " 2>&1; echo rc=$?");
  EXPECT_NE(info.find("rc=0"), std::string::npos) << info;
  EXPECT_EQ(info.find("Error"), std::string::npos) << info;
  EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
  EXPECT_NE(info.find("Predictor: horizontal differencing"), std::string::npos) << info;
  EXPECT_EQ(Capture("/usr/bin/tiffcmp " + files[0] + " " + files[1] + " 2>&1; echo rc=$?"), "rc=0\n");
  EXPECT_EQ(CompareWithPeer(files[1], dir, source, 0, false), 0);
  EXPECT_TRUE(ReadFile(files[0]) == ReadFile(files[1]));
}

// Pages whose strips carry no byte counts (0, as some writers leave them):
// each strip ends where the next begins, so a page of a thousand strips
// reads its file about once and shows the picture libtiff shows of the same
// page with its counts.
TEST(TiffInterop, StripsWithoutByteCountsEndWhereTheNextBegins) {
  if (!HavePeers()) GTEST_SKIP() << "libtiff tools not installed";
  Folder dir;
  const int w = 300, h = 1000;
  WritePPM(dir / "src.ppm", w, h, Picture(w, h));
  for (const char* compression : {"None", "LZW"}) {
    SCOPED_TRACE(compression);
    const std::string counted = dir / "counted.tif";
    ASSERT_TRUE(codec::Run(std::string("/usr/bin/convert ") + dir / "src.ppm" + " -compress " + compression +
                           " -define tiff:rows-per-strip=1 " + counted));
    std::vector<uint8_t> file = ReadFile(counted);
    const tifftest::Strips strips = tifftest::ReadStrips(file);
    ASSERT_EQ(strips.bytes.size(), static_cast<size_t>(h));
    for (const size_t at : strips.count_at) file = tifftest::WithNumber(file, at, 0, strips.count_size);
    ExpectLoadedAsTifftopnmDecodes(dir, file, counted);
  }
}

// Layouts of many tiny blocks that libtiff reads: 100,000 strips of one row
// that all name the same uncompressed row (the file holds 64 bytes of
// samples for a page of 6.4 MB), and pages in tiles of one or two pixels,
// laid in order or in none (as writers that code tiles in parallel lay
// them). Each loads as tifftopnm decodes it.
TEST(TiffInterop, PagesOfManyTinyOrSharedBlocksLoadAsTifftopnmDecodesThem) {
  if (!HavePeers()) GTEST_SKIP() << "libtiff tools not installed";
  Folder dir;
  auto shared_row = [] {
    const uint32_t w = 64, h = 100000;
    std::vector<uint8_t> row(w);
    for (uint32_t x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(x * 4 + 3);
    std::vector<tifftest::Entry> e = tifftest::StripPage(w, h, 8, 1, 1, 0);
    e[5].values.assign(h, 0);
    e[7].values = {1};
    e[8].values.assign(h, w);
    tifftest::Builder b;
    b.AddPage({e, row});
    return b.Bytes();
  };
  // W x H RGB in tiles of Side x Side pixels, laid in the file in their own
  // order or shuffled.
  auto tiny_tiles = [](uint32_t w, uint32_t h, uint32_t side, bool shuffled) {
    const uint32_t across = w / side, n = across * (h / side), bytes = side * side * 3;
    std::vector<uint32_t> place(n);
    for (uint32_t i = 0; i < n; ++i) place[i] = i;
    if (shuffled) std::shuffle(place.begin(), place.end(), std::mt19937(94));
    std::vector<uint8_t> data(size_t{n} * bytes);
    std::vector<uint32_t> offsets(n), counts(n, bytes);
    for (uint32_t i = 0; i < n; ++i) {
      offsets[i] = place[i] * bytes;
      uint8_t* o = &data[offsets[i]];
      for (uint32_t y = i / across * side; y < (i / across + 1) * side; ++y)
        for (uint32_t x = i % across * side; x < (i % across + 1) * side; ++x)
          for (uint32_t c = 0; c < 3; ++c) *o++ = static_cast<uint8_t>(x * 3 + y * 5 + c * 70);
    }
    std::vector<tifftest::Entry> e = tifftest::StripPage(w, h, 8, 3, 2, 0);
    e.resize(5);  // the tags of strips give way to those of tiles
    e.push_back({277, 3, {3}});
    e.push_back({322, 4, {side}});
    e.push_back({323, 4, {side}});
    e.push_back({324, 4, offsets});
    e.push_back({325, 4, counts});
    tifftest::Builder b;
    b.AddPage({e, data});
    return b.Bytes();
  };
  const std::vector<NamedPage> cases = {
      {"100,000 strips sharing one row", shared_row()},
      {"96 x 80 in tiles of one pixel", tiny_tiles(96, 80, 1, false)},
      {"256 x 192 in tiles of two pixels laid in no order", tiny_tiles(256, 192, 2, true)},
  };
  ExpectEachLoadedAsTifftopnmDecodes(dir, cases);
}

// PackBits runs that cross rows, as writers that pack a whole strip at once
// make them (literal runs of 128 bytes over rows of 72, a repeat run over
// the end of one row and the start of the next): libtiff unpacks a strip's
// bytes as one run of rows, and the page shows as tifftopnm shows it.
TEST(TiffInterop, PackBitsRunsAcrossRowsDecodeAsLibtiffDecodesThem) {
  if (!HavePeers()) GTEST_SKIP() << "libtiff tools not installed";
  Folder dir;
  const uint32_t w = 24, h = 6, row = w * 3;
  std::vector<uint8_t> rgb = VariedSamples(w * h * 3);
  std::fill(rgb.begin() + row - 10, rgb.begin() + row + 30, uint8_t{99});
  std::vector<uint8_t> packed;
  size_t at = 0;
  auto literal = [&](size_t n) {
    packed.push_back(static_cast<uint8_t>(n - 1));
    packed.insert(packed.end(), rgb.begin() + at, rgb.begin() + at + n);
    at += n;
  };
  literal(row - 10);
  packed.insert(packed.end(), {static_cast<uint8_t>(-39), 99});  // 40 bytes of 99
  at += 40;
  while (at < rgb.size()) literal(std::min<size_t>(128, rgb.size() - at));
  std::vector<tifftest::Entry> e = tifftest::StripPage(w, h, 8, 3, 2, static_cast<uint32_t>(packed.size()));
  e[3].values = {32773};
  tifftest::Builder b;
  b.AddPage({e, packed});
  ExpectLoadedAsTifftopnmDecodes(dir, b.Bytes());
}

// A predictor tag on rows that are not LZW or deflate coded, as a tool that
// copies every tag of a page it decompressed leaves it: the rows are the
// samples themselves, and libtiff shows them so (uncompressed, PackBits,
// and uncompressed strips that share one row alike).
TEST(TiffInterop, APredictorOnRowsNeitherLZWNorDeflateCodedIsIgnoredAsLibtiffIgnoresIt) {
  if (!HavePeers()) GTEST_SKIP() << "libtiff tools not installed";
  Folder dir;
  const uint32_t w = 24, h = 6;
  const std::vector<uint8_t> rgb = VariedSamples(w * h * 3);
  auto page = [&](uint32_t compression, bool shared) {
    std::vector<uint8_t> data = rgb;
    if (compression == 32773) {
      // Each row a literal run: its byte count less one, then its bytes.
      data.clear();
      for (uint32_t y = 0; y < h; ++y) {
        data.push_back(static_cast<uint8_t>(w * 3 - 1));
        data.insert(data.end(), rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3);
      }
    }
    std::vector<tifftest::Entry> e =
        tifftest::StripPage(w, h, 8, 3, 2, static_cast<uint32_t>(data.size()));
    e[3].values = {compression};
    if (shared) {
      e[5].values.assign(h, 0);
      e[7].values = {1};
      e[8].values.assign(h, w * 3);
    }
    e.push_back({317, 3, {2}});
    tifftest::Builder b;
    b.AddPage({e, data});
    return b.Bytes();
  };
  const std::vector<NamedPage> cases = {
      {"uncompressed", page(1, false)},
      {"PackBits", page(32773, false)},
      {"uncompressed strips sharing one row", page(1, true)},
  };
  ExpectEachLoadedAsTifftopnmDecodes(dir, cases);
}

// A directory whose entry count runs past the end of the file: a file cut
// inside its directory, or one whose tail another picture's overwrote, the
// header pointing at bytes of the other's data that happen to hold its
// directory a few entries on. libtiff refuses it; here it is flagged with
// no row counted the file's (a field may be missing or not the file's),
// and every row decoded is shown. The same page whole loads unflagged.
TEST(TiffInterop, ADirectoryRunningPastTheEndOfTheFileIsFlaggedItsRowsShown) {
  if (!HavePeers()) GTEST_SKIP() << "libtiff tools not installed";
  Folder dir;
  const uint32_t w = 24, h = 6;
  const std::vector<uint8_t> rgb = VariedSamples(w * h * 3);
  tifftest::Builder b;
  const uint32_t ifd = b.AddPage({tifftest::StripPage(w, h, 8, 3, 2, static_cast<uint32_t>(rgb.size())), rgb});
  const std::vector<uint8_t> whole = b.Bytes();
  std::vector<uint8_t> past = whole;
  past[ifd] = static_cast<uint8_t>(past[ifd] + 3);
  // Entries of other bytes before the page's own, as the overwritten tail
  // lays them: two of tags no reader knows.
  std::vector<uint8_t> shifted(whole.begin(), whole.begin() + ifd);
  shifted.insert(shifted.end(), {static_cast<uint8_t>(whole[ifd] + 40), 0});
  for (int k = 0; k < 24; ++k) shifted.push_back(static_cast<uint8_t>(k < 12 ? 0xE0 + k : 0x70));
  shifted.insert(shifted.end(), whole.begin() + ifd + 2, whole.end());
  const std::vector<NamedPage> cases = {{"whole", whole}, {"count 3 past the end", past},
                                        {"other bytes, then the page's entries", shifted}};
  for (const NamedPage& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir / "page.tif";
    WriteFile(file, c.file);
    const bool sound = c.file == whole;
    EXPECT_EQ(codec::Run("/usr/bin/tifftopnm " + file + " >" + dir / "peer.pnm"), sound);
    TImagoIO io(nullptr);
    io.LoadFromFile(file);
    EXPECT_EQ(io.Aborted(), !sound) << io.AbortReason();
    if (!sound) {
      EXPECT_EQ(io.ValidRows(), 0);
      EXPECT_EQ(io.DecodedRows(), static_cast<int32_t>(h));
      EXPECT_EQ(io.LoadOutcome().Reason, TIFFReason(TTiffReason::DirectoryPastEnd));
    }
    ASSERT_EQ(io.IEBitmap()->Width(), static_cast<int32_t>(w));
    ASSERT_EQ(io.IEBitmap()->Height(), static_cast<int32_t>(h));
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const TRGB p = io.IEBitmap()->GetPixelRGB(static_cast<int32_t>(x), static_cast<int32_t>(y));
        const uint8_t* q = &rgb[(y * w + x) * 3];
        ASSERT_EQ(std::vector<int>({p.r, p.g, p.b}), std::vector<int>({q[0], q[1], q[2]})) << x << "," << y;
      }
  }
}

// The user's road: a page of grey and alpha samples (8 bits chunky, LZW-
// or deflate-coded, or planar; 16 bits), loaded and saved as TIFF with the
// record the load left. ImageMagick finds the grey and the alpha of every
// pixel in the file, as in the page it came from.
TEST(TiffInterop, GreyAndAlphaPagesResavedAsTiffKeepTheirAlpha) {
  if (!HavePeers()) GTEST_SKIP() << "libtiff tools/netpbm/ImageMagick not installed";
  Folder dir;
  const std::string im = "/usr/bin/convert ";
  const std::string ga = dir / "ga.png";
  ASSERT_TRUE(codec::Run(im + "-size 37x23 -seed 6 plasma:fractal -colorspace gray \\( -size 37x23 "
                              "gradient:white-black \\) -alpha off -compose copy_opacity -composite " + ga));
  for (const std::string options : {"-depth 8 -compress none", "-depth 8 -compress lzw", "-depth 8 -compress zip",
                                    "-depth 8 -interlace plane", "-depth 16 -compress none"}) {
    SCOPED_TRACE(options);
    const std::string page = dir / "page.tif", resaved = dir / "resaved.tif", peer = dir / "peer.pam";
    ASSERT_TRUE(codec::Run(im + ga + " " + options + " -define tiff:alpha=unassociated " + page));
    TImagoIO io(nullptr);
    io.LoadFromFile(page);
    ASSERT_FALSE(io.Aborted());
    ASSERT_TRUE(io.IEBitmap()->HasAlphaChannel());
    io.SaveToFile(resaved);
    ASSERT_FALSE(io.Aborted());
    PNM back;
    ASSERT_TRUE(codec::Run(im + resaved + " -depth 8 PAM:" + peer) && ReadPNM(peer, back));
    ASSERT_EQ(back.width, 37);
    ASSERT_EQ(back.height, 23);
    ASSERT_TRUE(back.depth == 2 || back.depth == 4) << "no alpha in the file";
    int64_t diffs = 0;
    TIEBitmap& shown = *io.IEBitmap();
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) {
        const TRGB p = shown.GetPixelRGB(x, y);
        diffs += back.At(x, y, 0) != p.r || back.At(x, y, back.depth - 1) != shown.GetAlpha(x, y);
      }
    EXPECT_EQ(diffs, 0);
  }
}

TEST(TiffInterop, GifsResavedAsTiffKeepTheirColoursForThePeers) {
  if (!HavePeers() || ::access("/usr/bin/tiffinfo", X_OK) != 0) GTEST_SKIP() << "libtiff tools not installed";
  Folder dir;
  const std::string im = "/usr/bin/convert ";
  const std::string many = dir / "many.gif", two = dir / "two.gif";
  ASSERT_TRUE(codec::Run(im + "-size 37x23 -seed 5 plasma:fractal -colors 32 " + many));
  ASSERT_TRUE(codec::Run(im + "-size 37x23 pattern:checkerboard +level-colors '#141E6E,#F08C14' " + two));
  for (const std::string& gif : {many, two}) {
    SCOPED_TRACE(gif);
    TImagoIO io(nullptr);
    io.LoadFromFile(gif);
    ASSERT_FALSE(io.Aborted());
    const int32_t loaded_bits = io.Params()->BitsPerSample;
    EXPECT_EQ(loaded_bits, gif == many ? 5 : 1);
    TIEBitmap source;
    source.Assign(io.IEBitmap());
    const std::string tif = dir / "resaved.tif";
    io.SaveToFile(tif);
    ASSERT_FALSE(io.Aborted());
    const std::string info = Capture("/usr/bin/tiffinfo " + tif + " 2>&1; echo rc=$?");
    EXPECT_NE(info.find("rc=0"), std::string::npos) << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    EXPECT_NE(info.find(gif == many ? "Bits/Sample: 8" : "Bits/Sample: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("palette color"), std::string::npos) << info;
    TImagoIO back(nullptr);
    back.LoadFromFile(tif);
    ASSERT_FALSE(back.Aborted());
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x)
        ASSERT_EQ(back.IEBitmap()->GetPixelRGB(x, y), source.GetPixelRGB(x, y)) << x << "," << y;
    EXPECT_EQ(CompareWithPeer(tif, dir, *back.IEBitmap(), 0, false), 0);
  }
}

// Pages we insert into a file of our own: libtiff lists every one, and each
// page split off by tiffsplit decodes as we read it.
TEST(TiffInterop, PagesWeInsertAreEveryPageForLibtiff) {
  if (!HavePeers() || ::access("/usr/bin/tiffsplit", X_OK) != 0) GTEST_SKIP() << "libtiff tools not installed";
  Folder dir;
  const std::string file = dir / "pages.tif";
  const struct {
    int w, h;
    TRGB colour;
    int compression;
  } pages[] = {{13, 9, MakeRGBTriple(255, 0, 0), 0}, {21, 5, MakeRGBTriple(0, 255, 0), 5},
               {8, 8, MakeRGBTriple(0, 0, 255), 8}};
  TMemoryStream s;
  for (int i = 0; i < 3; ++i) {
    TIEBitmap b;
    b.Allocate(pages[i].w, pages[i].h, ieRGB24);
    for (int y = 0; y < pages[i].h; ++y)
      for (int x = 0; x < pages[i].w; ++x) b.SetRGB24(x, y, pages[i].colour);
    TIOParamsVals p(nullptr);
    p.TiffCompression = static_cast<uint8_t>(pages[i].compression);
    p.SetImageIndex(i);  // past the last page: appended
    Progress pr;
    s.SetPosition(0);
    EXPECT_EQ(WriteTIFFStream(&s, i > 0, &b, p, pr.rec), i + 1);
    ASSERT_FALSE(pr.aborted);
  }
  WriteFile(file, Bytes(s));
  const std::string info = Capture("/usr/bin/tiffinfo " + file + " 2>&1");
  size_t directories = 0;
  for (size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1))
    ++directories;
  EXPECT_EQ(directories, 3u) << info;
  ASSERT_TRUE(codec::Run("cd " + dir / "." + " && /usr/bin/tiffsplit " + file + " part-"));
  const char* parts[] = {"part-aaa.tif", "part-aab.tif", "part-aac.tif"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TImagoIO io(nullptr);
    io.Params()->SetImageIndex(i);
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborted());
    EXPECT_EQ(io.Params()->ImageCount, 3);
    EXPECT_EQ(io.IEBitmap()->GetPixelRGB(2, 2), pages[i].colour);
    EXPECT_EQ(CompareWithPeer(dir / parts[i], dir, *io.IEBitmap(), 0, false), 0);
  }
}

// Layouts of files from the wild, made by hand where no tool writes them:
// RGB JPEG data without a colour marker, palette pages with an alpha
// sample, uncompressed YCbCr in every subsampling, and a BitsPerSample entry
// listing more depths than samples. Each against libtiff's reading (through
// tifftopnm, or tiff2rgba for YCbCr), palette alpha against ImageMagick
// (libtiff drops it).
TEST(TiffInterop, LayoutsFromTheWildLoadAsLibtiffReadsThem) {
  if (!HavePeers() || ::access("/usr/bin/tiff2rgba", X_OK) != 0) GTEST_SKIP() << "libtiff tools not installed";
  Folder dir;
  const int w = 37, h = 23;
  struct Case {
    std::string name;
    std::vector<uint8_t> file;
    bool rgba;  // through tiff2rgba
    int tolerance;
    bool by_imagemagick = false;
    std::string peer_reads;  // the file the peer decodes instead, when given
  };
  std::vector<Case> cases;
  cases.push_back({"rgb-jpeg-unmarked",
                   tifftest::JpegPage(w, h, tifftest::UnmarkedRGBJpeg(w, h, tifftest::BlueToRed(w, h))), false, 1});
  {
    // 8-bit palette with an unassociated alpha sample.
    std::vector<uint8_t> data;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        data.push_back(static_cast<uint8_t>((x + y) % 7));
        data.push_back(static_cast<uint8_t>(x * 7));
      }
    auto e = tifftest::StripPage(w, h, 8, 2, 3, static_cast<uint32_t>(data.size()));
    tifftest::Entry map{320, 3, {}};
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) map.values.push_back(static_cast<uint32_t>((i * 30 + c * 80) % 256 * 257));
    e.push_back(map);
    e.push_back({338, 3, {2}});
    tifftest::Builder b;
    b.AddPage({e, data});
    cases.push_back({"palette-alpha", b.Bytes(), false, 0, true});
  }
  for (auto [sh, sv] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {2, 2}, {4, 2}, {4, 4}}) {
    const std::vector<uint8_t> data = tifftest::YCbCrUnits(
        w, h, sh, sv, [](int x, int y) { return static_cast<uint8_t>(20 + x * 5 + y * 3); },
        [](int bx, int by) { return static_cast<uint8_t>(60 + bx * 17 + by * 11); },
        [](int bx, int by) { return static_cast<uint8_t>(200 - bx * 13 - by * 7); });
    // Strips of a whole number of block rows.
    const uint32_t rps = static_cast<uint32_t>(sv * 2);
    const uint32_t strip = static_cast<uint32_t>((w + sh - 1) / sh * (sh * sv + 2) * 2);
    std::vector<uint32_t> offsets, counts;
    for (uint32_t y = 0; y < static_cast<uint32_t>(h); y += rps) {
      offsets.push_back(y / rps * strip);
      counts.push_back(std::min<uint32_t>(strip, static_cast<uint32_t>(data.size()) - y / rps * strip));
    }
    auto e = tifftest::StripPage(w, h, 8, 3, 6, 0);
    e[5].values = offsets;
    e[7].values = {rps};
    e[8].values = counts;
    e.push_back({530, 3, {static_cast<uint32_t>(sh), static_cast<uint32_t>(sv)}});
    if (sh == 4 && sv == 2) e.push_back({532, 5, {16, 1, 235, 1, 128, 1, 240, 1, 128, 1, 240, 1}});
    tifftest::Builder b;
    b.AddPage({e, data});
    // libtiff's integer tables stray up to 3 from the exact conversion when
    // the codes span a narrower range.
    cases.push_back({"ycbcr-" + std::to_string(sh) + "x" + std::to_string(sv), b.Bytes(), true, sh == 4 && sv == 2 ? 3 : 2});
  }
  {
    std::vector<uint8_t> data(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 % 251);
    auto e = tifftest::StripPage(w, h, 8, 3, 2, static_cast<uint32_t>(data.size()));
    e[2].values = {8, 8, 8, 1};
    tifftest::Builder b;
    b.AddPage({e, data});
    cases.push_back({"bits-listed-for-more-samples", b.Bytes(), false, 0});
  }
  {
    // Old-style JPEG pages whose one JPEG stream is cut into strips at its
    // restart markers, the markers left out and other bytes between the
    // pieces: the header apart (named by the page) or in the first strip.
    const int sw = 40, sh = 48;
    const std::string src = dir / "ojpeg.ppm", jpg = dir / "ojpeg.jpg", ref = dir / "ojpeg-ref.ppm";
    std::vector<uint8_t> rgb(static_cast<size_t>(sw) * sh * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i % 3 + 1) * (i / 3 % sw) * 5 + i / 3 / sw * 4);
    WritePPM(src, sw, sh, rgb);
    ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -quality 92 -sample 2x2 -restart 1 -outfile " + jpg + " " + src));
    ASSERT_TRUE(codec::Run("/usr/bin/djpeg -outfile " + ref + " " + jpg));
    const std::vector<uint8_t> stream = ReadFile(jpg);
    // The header ends with the scan's header; each interval ends at a
    // restart marker, the last at the end of image.
    size_t header = 2;
    while (header + 4 <= stream.size() && stream[header + 1] != 0xDA)
      header += 2 + (size_t{stream[header + 2]} << 8 | stream[header + 3]);
    header += 2 + (size_t{stream[header + 2]} << 8 | stream[header + 3]);
    std::vector<std::pair<size_t, size_t>> intervals;  // from, to
    size_t from = header;
    for (size_t i = header; i + 1 < stream.size(); ++i)
      if (stream[i] == 0xFF && (stream[i + 1] & 0xF8) == 0xD0) {
        intervals.emplace_back(from, i);
        from = i + 2;
      }
    intervals.emplace_back(from, stream.size() - 2);
    ASSERT_EQ(intervals.size(), 3u);
    for (const bool header_apart : {true, false}) {
      std::vector<uint8_t> data;
      std::vector<uint32_t> offsets, counts;
      if (header_apart) data.assign(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(header));
      for (size_t k = 0; k < intervals.size(); ++k) {
        data.insert(data.end(), 13, static_cast<uint8_t>(0x20 + k));
        offsets.push_back(static_cast<uint32_t>(data.size()));
        const size_t first = k == 0 && !header_apart ? 0 : intervals[k].first;
        data.insert(data.end(), stream.begin() + static_cast<std::ptrdiff_t>(first),
                    stream.begin() + static_cast<std::ptrdiff_t>(intervals[k].second));
        counts.push_back(static_cast<uint32_t>(data.size() - offsets.back()));
      }
      auto e = tifftest::StripPage(sw, sh, 8, 3, 6, 0);
      e[3].values = {6};
      e[5].values = offsets;
      e[7].values = {16};
      e[8].values = counts;
      e.push_back({512, 3, {1}});
      // The header's offset counts from the file's start: the data follow
      // the 8 bytes of the file's header.
      if (header_apart) {
        e.push_back({513, 4, {8}});
        e.push_back({514, 4, {static_cast<uint32_t>(header)}});
      }
      e.push_back({530, 3, {2, 2}});
      tifftest::Builder b;
      b.AddPage({e, data});
      cases.push_back({header_apart ? "old-jpeg-header-and-strips" : "old-jpeg-stream-in-strips", b.Bytes(), false,
                       1, true, ref});
    }
  }
  using tifftest::OldJpegHeader;
  for (const auto& [header, tiles] : {std::pair{OldJpegHeader::kTables, false}, {OldJpegHeader::kStream, false},
                                      {OldJpegHeader::kScanInFirstPiece, false}, {OldJpegHeader::kTables, true},
                                      {OldJpegHeader::kScanInFirstPiece, true}}) {
    // Old-style JPEG pages whose stream holds its tables alone, or its
    // headers without a restart interval, or its tables and frame with the
    // scan header opening the first piece, the tables in its tags as well,
    // and whose strips of 8 rows (or tiles of 16 as wide as the page) hold
    // coded data alone: against djpeg's decoding of the JPEG they were cut
    // from, and libtiff's, whose own chroma upsampling strays a little from
    // djpeg's. libtiff takes a stream in tiles for one as wide as they are:
    // the page of tiles is 48 wide.
    std::vector<uint8_t> jpeg;
    const int pw = tiles ? 48 : w;
    const std::vector<uint8_t> page =
        tifftest::OldJpegStripsPage(pw, h, tiles ? 16 : 8, tifftest::BlueToRed(pw, h), header, &jpeg, tiles);
    const std::string name = std::string("old-jpeg-") +
                             (header == OldJpegHeader::kTables   ? "tables"
                              : header == OldJpegHeader::kStream ? "header"
                                                                 : "scan-in-piece") +
                             "-apart-" + (tiles ? "tiles" : "strips");
    const std::string jpg = dir / (name + ".jpg"), ref = dir / (name + ".ppm");
    WriteFile(jpg, jpeg);
    ASSERT_TRUE(codec::Run("/usr/bin/djpeg -outfile " + ref + " " + jpg));
    cases.push_back({name, page, false, 0, true, ref});
    cases.push_back({name + "-libtiff", page, true, 6});
  }
  {
    // A fax page whose photometric is palette: coded black is entry 1.
    TMemoryStream coded;
    int32_t pending = 0;
    uint8_t byte = 0;
    std::vector<uint8_t> ref;
    const int32_t row = (w + 7) / 8;
    std::vector<uint8_t> rows(static_cast<size_t>(row) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((x - 18) * (x - 18) + (y - 11) * (y - 11) < 60 || x == y)
          rows[static_cast<size_t>(y) * row + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    for (int y = 0; y < h; ++y) CCITTEncodeG4Row(rows.data() + y * row, w, &coded, 1, ref, pending, byte);
    CCITTEncodeG4Row(nullptr, w, &coded, 1, ref, pending, byte);
    const std::vector<uint8_t> data = Bytes(coded);
    auto e = tifftest::StripPage(w, h, 1, 1, 3, static_cast<uint32_t>(data.size()));
    e[3].values = {4};
    e.push_back({320, 3, {250 * 257, 20 * 257, 250 * 257, 40 * 257, 230 * 257, 120 * 257}});
    tifftest::Builder b;
    b.AddPage({e, data});
    cases.push_back({"fax-palette", b.Bytes(), false, 0, true});
  }
  for (const uint32_t bits : {4u, 2u}) {
    // RGBA of fewer than 8 bits a sample in planes of their own (one
    // strip each), the alpha falling from top to bottom.
    const uint32_t row = (static_cast<uint32_t>(w) * bits + 7) / 8;
    const uint32_t max = (1u << bits) - 1;
    std::vector<uint8_t> data(size_t{row} * h * 4, 0);
    for (uint32_t p = 0; p < 4; ++p)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint32_t v = p == 3 ? max - static_cast<uint32_t>(y) * max / (h - 1) : (x * (p + 1) + y * 3) % (max + 1);
          const size_t bit = static_cast<size_t>(x) * bits;
          data[(p * h + y) * size_t{row} + bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
        }
    auto e = tifftest::StripPage(w, h, bits, 4, 2, row * h);
    const uint32_t plane = row * static_cast<uint32_t>(h);
    e[5].values = {0, plane, 2 * plane, 3 * plane};
    e[8].values = {plane, plane, plane, plane};
    e.push_back({284, 3, {2}});
    e.push_back({338, 3, {2}});
    tifftest::Builder b;
    b.AddPage({e, data});
    // Four-bit samples read as 0, 16, .., 240, where ImageMagick stretches
    // them to 255.
    cases.push_back({"rgba-planar-" + std::to_string(bits) + "-bit", b.Bytes(), false, bits == 4 ? 15 : 0, true});
  }
  {
    // Grey and palette pages with an alpha sample, copied by libtiff into
    // planes of their own, against ImageMagick's reading of the source
    // (libtiff's RGBA interface reads no palette planes, ImageMagick no
    // grey planes).
    const std::string rgba = dir / "rgba.png", planar = dir / "planar.tif";
    ASSERT_TRUE(codec::Run("/usr/bin/convert -size 37x23 -seed 3 plasma:fractal \\( -size 37x23 gradient:white-black "
                           "\\) -alpha off -compose copy_opacity -composite " + rgba));
    struct Planar {
      const char* name;
      const char* type;  // ImageMagick's
      const char* copy;  // tiffcp's
      int tolerance;     // a colour map's 16 bits rounded, or their high byte
    };
    const Planar planes[] = {
        {"grey-alpha-planar", "-colorspace gray", "", 0},
        {"palette-alpha-planar", "-type PaletteAlpha", "", 1},
        {"rgba-planar-tiles", "-define tiff:alpha=unassociated", "-t -w 16 -l 16", 0},
        {"rgba-planar-lzw", "-define tiff:alpha=unassociated", "-c lzw:2 -r 5", 0},
        {"rgba-planar-zip", "-define tiff:alpha=unassociated", "-c zip -r 4", 0},
        {"grey-alpha-planar-packbits", "-colorspace gray", "-c packbits -r 3", 0},
        {"grey-alpha-planar-tiles", "-colorspace gray", "-c lzw -t -w 16 -l 16", 0},
    };
    for (const Planar& p : planes) {
      const std::string chunky = dir / (std::string(p.name) + "-source.tif");
      ASSERT_TRUE(codec::Run(std::string("/usr/bin/convert ") + rgba + " " + p.type + " -depth 8 -compress none " + chunky));
      ASSERT_TRUE(codec::Run(std::string("/usr/bin/tiffcp -p separate ") + p.copy + " " + chunky + " " + planar));
      cases.push_back({p.name, ReadFile(planar), false, p.tolerance, true, chunky});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tif = dir / (c.name + ".tif");
    WriteFile(tif, c.file);
    TImagoIO io(nullptr);
    io.LoadFromFile(tif);
    ASSERT_FALSE(io.Aborted()) << io.AbortReason();
    TIEBitmap& got = *io.IEBitmap();
    std::string peer = c.peer_reads.empty() ? tif : c.peer_reads;
    if (c.rgba) {
      peer = dir / "rgba.tif";
      ASSERT_TRUE(codec::Run("/usr/bin/tiff2rgba -n " + tif + " " + peer));
    }
    EXPECT_EQ(CompareWithPeer(peer, dir, got, c.tolerance, c.by_imagemagick), 0);
  }
}

namespace {

// The first value of entry Tag of the first directory of a little-endian
// file, and where that value is stored.
uint32_t FirstValue(const std::vector<uint8_t>& f, uint16_t tag, size_t* where = nullptr) {
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(f.at(at) | f.at(at + 1) << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  const uint32_t ifd = u32(4);
  for (uint32_t i = 0; i < u16(ifd); ++i) {
    const size_t e = ifd + 2 + i * 12;
    if (u16(e) != tag) continue;
    const bool shorts = u16(e + 2) == 3;
    size_t at = e + 8;
    if (u32(e + 4) * (shorts ? 2 : 4) > 4) at = u32(e + 8);
    if (where) *where = at;
    return shorts ? u16(at) : u32(at);
  }
  return 0;
}

}  // namespace

// A fax page with a coding error shows the rows above the error as
// libtiff decodes them (its readers name the row they stop at), blank rows
// below, and the load says that the data are damaged and in which row.
TEST(TiffInterop, DamagedFaxPagesKeepTheRowsAboveTheFirstCodingError) {
  if (!HavePeers()) GTEST_SKIP() << "libtiff tools/netpbm/ImageMagick not installed";
  Folder dir;
  const std::string src = dir / "page.pbm", plain = dir / "plain.tif";
  ASSERT_TRUE(codec::Run("/usr/bin/convert -size 96x64 xc:white -fill black -draw 'rectangle 5,3 60,50' "
                         "-draw 'circle 70,30 90,44' -draw 'line 0,60 95,2' -monochrome " + src));
  ASSERT_TRUE(codec::Run("/usr/bin/convert " + src + " -compress none " + plain));
  struct Fixture {
    const char* name;
    const char* coding;  // tiffcp's
    int damage;          // a byte set to this at 40 % of the data; -1: the data cut at 60 %
  };
  const Fixture fixtures[] = {
      {"group 4, byte inverted", "g4", -2},
      {"group 4, cut", "g4", -1},
      {"group 3, bad code", "g3:1d", 0x03},
      {"group 3, cut", "g3:1d", -1},
      {"group 3 two-dimensional, cut", "g3:2d", -1},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::string tif = dir / "damaged.tif", pbm = dir / "peer.pbm";
    ASSERT_TRUE(codec::Run(std::string("/usr/bin/tiffcp -r 1000 -c ") + f.coding + " " + plain + " " + tif));
    std::vector<uint8_t> file = ReadFile(tif);
    const uint32_t at = FirstValue(file, 273), count = FirstValue(file, 279);
    ASSERT_GT(count, 16u);
    if (f.damage == -1) {
      size_t count_at = 0;
      FirstValue(file, 279, &count_at);
      for (int k = 0; k < 4; ++k) file.at(count_at + k) = static_cast<uint8_t>(count * 3 / 5 >> (8 * k));
    } else {
      uint8_t& b = file.at(at + count * 2 / 5);
      b = f.damage == -2 ? static_cast<uint8_t>(~b) : static_cast<uint8_t>(f.damage);
    }
    WriteFile(tif, file);
    // ImageMagick keeps the rows libtiff decoded and passes on its words.
    const test_command::TCommandRun peer = test_command::Run("/usr/bin/convert " + tif + " " + pbm);
    const size_t line = peer.Output.find("at line ");
    ASSERT_NE(line, std::string::npos) << peer.Output;
    const int named = std::atoi(peer.Output.c_str() + line + 8);
    PNM want;
    ASSERT_TRUE(ReadPNM(pbm, want));
    TImagoIO io(nullptr);
    io.LoadFromFile(tif);
    ASSERT_TRUE(io.Aborted());
    const std::string& reason = io.AbortReason();
    // A fault's reason: the row where it was met, of the page's 64.
    const TIEReason why = io.LoadOutcome().Reason;
    ASSERT_EQ(why.Format, ieftTIFF) << reason;
    EXPECT_EQ(why.Numbers[1], 64) << reason;
    // The row that ends the picture: the one libtiff names, or the next
    // (a row whose data end is a short row to libtiff, the next an error).
    const int bad = static_cast<int>(why.Numbers[0]);
    EXPECT_GE(bad, named) << reason << "\n" << peer.Output;
    EXPECT_LE(bad, named + 1) << reason << "\n" << peer.Output;
    TIEBitmap& got = *io.IEBitmap();
    ASSERT_EQ(got.Width(), 96);
    ASSERT_EQ(got.Height(), 64);
    ASSERT_LT(bad, 63);
    const bool blank = got.GetPixelRGB(0, 63).r == 0;
    int differing_above = 0, drawn_below = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 96; ++x) {
        const bool black = got.GetPixelRGB(x, y).r == 0;
        if (y < bad) differing_above += black != (want.At(x, y, 0) == 0);
        if (y > bad) drawn_below += black != blank;
      }
    EXPECT_EQ(differing_above, 0);
    EXPECT_EQ(drawn_below, 0);
  }
}

// A fax page whose ImageLength entry is damaged and reads as millions of
// rows, of which its codes give sixteen: tifftopnm refuses the file, and
// the load does not count it sound either. It keeps the rows the codes
// gave, white below them, and says which row they end at.
TEST(TiffInterop, FaxPageOfMillionsOfRowsItsCodesDoNotGiveIsFlaggedAsTifftopnmRefusesIt) {
  if (!HavePeers()) GTEST_SKIP() << "libtiff tools/netpbm/ImageMagick not installed";
  Folder dir;
  for (const uint32_t photometric : {0u, 1u}) {
    SCOPED_TRACE(photometric);
    const std::string tif = dir / "page.tif";
    WriteFile(tif, tifftest::FaxPageOfDamagedLength(photometric));
    EXPECT_FALSE(codec::Run("/usr/bin/tifftopnm " + tif));
    TImagoIO io(nullptr);
    io.LoadFromFile(tif);
    EXPECT_EQ(io.LoadOutcome().Verdict, TIELoadVerdict::Damaged);
    EXPECT_EQ(io.LoadOutcome().Reason, TIFFReason(TTiffReason::CodingError, 16, tifftest::kFaxClaimedRows))
        << io.AbortReason();
    TIEBitmap& got = *io.IEBitmap();
    ASSERT_EQ(got.Width(), 23);
    ASSERT_EQ(got.Height(), tifftest::kFaxClaimedRows);
    // The codes' white is white where black is zero, black where it is one.
    const uint8_t white = photometric == 0 ? 255 : 0;
    int differing = 0;
    for (const int32_t y : {0, 15, 16, 17, 1000, tifftest::kFaxClaimedRows / 2, tifftest::kFaxClaimedRows - 1})
      for (int32_t x = 0; x < 23; ++x) differing += got.GetPixelRGB(x, y).r != white;
    EXPECT_EQ(differing, 0);
  }
}

// A deflate-compressed YCbCr page whose data are damaged or cut short is
// refused by every peer; here it shows the rows its data hold, as libtiff
// decodes them from the whole file, and the load says where the damage is.
TEST(TiffInterop, DamagedDeflateYCbCrPageShowsTheRowsItsDataHold) {
  if (!HavePeers() || ::access("/usr/bin/tiff2rgba", X_OK) != 0) GTEST_SKIP() << "libtiff tools not installed";
  Folder dir;
  const int w = 40, h = 30;
  const std::vector<uint8_t> whole = tifftest::DeflateYCbCrPage(w, h);
  const std::string good = dir / "whole.tif", rgba = dir / "rgba.tif", peer_pnm = dir / "peer.pnm";
  WriteFile(good, whole);
  ASSERT_TRUE(codec::Run("/usr/bin/tiff2rgba -n " + good + " " + rgba));
  ASSERT_TRUE(codec::Run("/usr/bin/tifftopnm " + rgba + " > " + peer_pnm));
  PNM want;
  ASSERT_TRUE(ReadPNM(peer_pnm, want));
  const uint32_t count = FirstValue(whole, 279);
  std::vector<uint8_t> cut = whole;
  size_t count_at = 0;
  FirstValue(cut, 279, &count_at);
  for (int k = 0; k < 4; ++k) cut.at(count_at + k) = static_cast<uint8_t>(count / 2 >> (8 * k));
  const std::string tif = dir / "cut.tif";
  WriteFile(tif, cut);
  // libtiff says so (though its tool ends well).
  const test_command::TCommandRun peer = test_command::Run("/usr/bin/tiff2rgba -n " + tif + " " + rgba);
  EXPECT_NE(peer.Output.find("ZIPDecode"), std::string::npos) << peer.Output;
  TImagoIO io(nullptr);
  io.LoadFromFile(tif);
  ASSERT_TRUE(io.Aborted());
  const std::string& reason = io.AbortReason();
  const TIEReason why = io.LoadOutcome().Reason;
  ASSERT_EQ(why.Format, ieftTIFF) << reason;
  const int bad = static_cast<int>(why.Numbers[0]);
  EXPECT_GT(bad, 4) << reason;
  EXPECT_LT(bad, h - 4) << reason;
  TIEBitmap& got = *io.IEBitmap();
  ASSERT_EQ(got.Width(), w);
  ASSERT_EQ(got.Height(), h);
  int differing = 0;
  for (int y = 0; y < bad; ++y)
    for (int x = 0; x < w; ++x) {
      const TRGB p = got.GetPixelRGB(x, y);
      const int v[3] = {p.r, p.g, p.b};
      for (int k = 0; k < 3; ++k) differing += std::abs(v[k] - want.At(x, y, k)) > 2;
    }
  EXPECT_EQ(differing, 0);
}

namespace {

// A profile as the colour engine writes it.
std::vector<uint8_t> SavedProfile(cmsHPROFILE profile) {
  cmsUInt32Number len = 0;
  cmsSaveProfileToMem(profile, nullptr, &len);
  std::vector<uint8_t> bytes(len);
  cmsSaveProfileToMem(profile, bytes.data(), &len);
  cmsCloseProfile(profile);
  return bytes;
}

}  // namespace

// A page with a colour profile of its own (a wide-gamut one here) goes
// through it to the display's when colour management is on, as ImageMagick
// converts it to sRGB; with it off the samples are shown as stored.
TEST(TiffInterop, EmbeddedProfileConvertsThePageWhenColourManagementIsOn) {
  if (!HavePeers()) GTEST_SKIP() << "ImageMagick not installed";
  Folder dir;
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  const std::vector<uint8_t> wide = SavedProfile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(gamma);
  const std::string srgb = dir / "srgb.icc";
  WriteFile(srgb, SavedProfile(cmsCreate_sRGBProfile()));
  const int w = 24, h = 8;
  for (const uint32_t bits : {8u, 16u}) {
    SCOPED_TRACE(bits);
    std::vector<uint8_t> data;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) {
          // Colours inside both gamuts: the engines clip the others apart.
          const uint32_t v = static_cast<uint32_t>(60 + (x * 11 + y * 29 + k * 90) % 140) * (bits == 16 ? 257 : 1);
          data.push_back(static_cast<uint8_t>(v));
          if (bits == 16) data.push_back(static_cast<uint8_t>(v >> 8));
        }
    auto e = tifftest::StripPage(w, h, bits, 3, 2, static_cast<uint32_t>(data.size()));
    e.push_back({34675, 7, std::vector<uint32_t>(wide.begin(), wide.end())});
    tifftest::Builder b;
    b.AddPage({e, data});
    const std::string tif = dir / "profiled.tif", ref = dir / "ref.ppm";
    WriteFile(tif, b.Bytes());
    ASSERT_TRUE(codec::Run("/usr/bin/convert " + tif + " -profile " + srgb + " -depth 8 " + ref));
    PNM want;
    ASSERT_TRUE(ReadPNM(ref, want));
    auto load = [&](bool managed, int tolerance) {
      ColorManagementEnabled = managed;
      TImagoIO io(nullptr);
      io.LoadFromFile(tif);
      ColorManagementEnabled = false;
      EXPECT_FALSE(io.Aborted()) << io.AbortReason();
      EXPECT_EQ(io.Params()->GetInputICCProfile()->Applied(), managed);
      int64_t differing = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const TRGB p = io.IEBitmap()->GetPixelRGB(x, y);
          const int v[3] = {p.r, p.g, p.b};
          for (int k = 0; k < 3; ++k) differing += std::abs(v[k] - want.At(x, y, k)) > tolerance;
        }
      return differing;
    };
    EXPECT_EQ(load(true, 2), 0);
    // The profile changes the colours: as stored, most samples differ.
    EXPECT_GT(load(false, 2), w * h);
  }
}
