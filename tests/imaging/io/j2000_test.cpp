// JPEG-2000 reader and writer: the content tests, lossless round trips of
// each colour layout, the scaling of precisions below and above 8 bits,
// rate and progression order, the component layouts of files other writers
// make (signed, YCbCr, subsampled, alpha), bad and implausible data, and the
// formats inside the input/output component.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "J2000FlatGrey720.h"
#include "J2000TestSupport.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/PixelHelpers.h"
#include "platform/ZeroedBlock.h"
#include "rtl/TComponent.h"
#include "tests/support/AllocationHook.h"

using namespace codec;
using j2k::Load;
using j2k::Loaded;
using j2k::Save;

namespace {

TRGB Pixel(TIEBitmap& b, int x, int y) { return b.GetRGB24(x, y); }

bool Bit(TIEBitmap& b, int x, int y) { return b.GetScanline(y)[x >> 3] >> (7 - (x & 7)) & 1; }

// The first Keep bytes of Data.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& Data, size_t Keep) {
  return std::vector<uint8_t>(Data.begin(), Data.begin() + static_cast<std::ptrdiff_t>(Keep));
}

// Three 8-bit components whose samples climb by Dx a column and Dy a row
// from Bases (modulo 256).
std::vector<j2k::Component> Ramps(std::array<int32_t, 3> Bases, uint32_t Dx, uint32_t Dy) {
  std::vector<j2k::Component> parts;
  for (int32_t base : Bases)
    parts.push_back({1, 1, 8, false, [=](uint32_t x, uint32_t y) { return int32_t((base + x * Dx + y * Dy) % 256); }});
  return parts;
}

// Where each tile-part's start-of-tile marker stands in a code stream.
std::vector<size_t> TileParts(const std::vector<uint8_t>& Stream) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 1 < Stream.size(); ++i)
    if (Stream[i] == 0xFF && Stream[i + 1] == 0x90) at.push_back(i);
  return at;
}

// A load of a damaged W x H stream of the three components Parts: refused
// for Why, with SoundRows rows sound (each as Parts give it) and
// DecodedRows decoded, the picture whole in size.
void ExpectDamagedLoad(Loaded& d, const TIEReason& Why, uint32_t SoundRows, uint32_t DecodedRows, uint32_t W,
                       uint32_t H, const std::vector<j2k::Component>& Parts) {
  EXPECT_TRUE(d.aborted);
  EXPECT_TRUE(d.why == Why) << d.reason;
  EXPECT_EQ(d.params.ValidRows, static_cast<int32_t>(SoundRows));
  EXPECT_EQ(d.params.DecodedRows, static_cast<int32_t>(DecodedRows));
  ASSERT_EQ(d.bitmap.Width(), static_cast<int>(W));
  ASSERT_EQ(d.bitmap.Height(), static_cast<int>(H));
  for (uint32_t y = 0; y < SoundRows; ++y)
    for (uint32_t x = 0; x < W; ++x)
      ASSERT_EQ(Pixel(d.bitmap, x, y), MakeRGBTriple(uint8_t(Parts[0].sample(x, y)), uint8_t(Parts[1].sample(x, y)),
                                                     uint8_t(Parts[2].sample(x, y))))
          << x << "," << y;
}

void FillMono(TIEBitmap& b, int w, int h) {
  b.Allocate(w, h, ieMono1);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.GetScanline(y);
    for (int x = 0; x < w; ++x)
      if ((x * 7 + y * 3) % 5 < 2) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      else row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
  }
}

}  // namespace

TEST(J2000Test, ContentTestsReadTheSignaturesAndRestoreThePosition) {
  const std::vector<uint8_t> jp2 = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A, 0};
  const std::vector<uint8_t> j2k = {0xFF, 0x4F, 0xFF, 0x51, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool is_jp2, is_j2k;
  } cases[] = {
      {"JP2 signature box", jp2, true, false},
      {"code stream", j2k, false, true},
      {"JP2 box of another length", {0, 0, 0, 13, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}, false, false},
      {"JP2 signature cut short", std::vector<uint8_t>(jp2.begin(), jp2.begin() + 11), false, false},
      {"start of code stream without the size marker", {0xFF, 0x4F, 0xFF, 0x52}, false, false},
      {"code stream cut short", {0xFF, 0x4F, 0xFF}, false, false},
      {"empty", {}, false, false},
  };
  for (const Case& c : cases) {
    // One byte in front: the tests read at the position, not the start.
    std::vector<uint8_t> data = {0x55};
    data.insert(data.end(), c.data.begin(), c.data.end());
    TIEMemStream s(data.data(), static_cast<int64_t>(data.size()));
    s.SetPosition(1);
    EXPECT_EQ(IsJP2Stream(&s), c.is_jp2) << c.name;
    EXPECT_EQ(s.Position(), 1) << c.name;
    EXPECT_EQ(IsJ2KStream(&s), c.is_j2k) << c.name;
    EXPECT_EQ(s.Position(), 1) << c.name;
  }
}

TEST(J2000Test, LosslessSavesLoadEveryPixelBack) {
  TIEBitmap src;
  FillBitmap(src, 37, 23, Picture(37, 23));
  for (int32_t format : {ieJ2000JP2, ieJ2000J2K}) {
    TIOParamsVals p(nullptr);
    bool aborted = true;
    const auto data = Save(src, p, format, &aborted);
    ASSERT_FALSE(aborted);
    {
      TIEMemStream s(data.data(), static_cast<int64_t>(data.size()));
      EXPECT_EQ(format == ieJ2000JP2, IsJP2Stream(&s));
      EXPECT_EQ(format == ieJ2000J2K, IsJ2KStream(&s));
    }
    Loaded d;
    d.params.SetDpiX(96);
    Load(data, d);
    ASSERT_FALSE(d.aborted);
    ASSERT_EQ(d.bitmap.PixelFormat(), ieRGB24);
    ASSERT_EQ(d.bitmap.Width(), 37);
    ASSERT_EQ(d.bitmap.Height(), 23);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) ASSERT_EQ(Pixel(d.bitmap, x, y), Pixel(src, x, y)) << x << "," << y;
    EXPECT_EQ(d.params.Width, 37);
    EXPECT_EQ(d.params.Height, 23);
    EXPECT_EQ(d.params.BitsPerSample, 8);
    EXPECT_EQ(d.params.SamplesPerPixel, 3);
    EXPECT_EQ(d.params.J2000ColorSpace, 1);
    EXPECT_EQ(d.params.DpiX(), DefaultDpiX);
  }
}

// The alpha of RGB, grey and two-colour pictures goes as one more 8-bit
// component, named opacity in a JP2 file, and loads back as alpha; a wholly
// opaque alpha channel is written as none.
TEST(J2000Test, AlphaIsSavedAsAnOpacityComponentAndLoadsBack) {
  constexpr int w = 19, h = 11;
  auto with_alpha = [](TIEBitmap& b) {
    TIEBitmap* a = b.GetAlphaChannel();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) a->GetScanline(y)[x] = static_cast<uint8_t>((x * 13 + y * 29) % 256);
  };
  struct Case {
    const char* name;
    bool mono;
    uint8_t space;
    uint16_t components;
  } cases[] = {{"RGB", false, 1, 4}, {"grey", false, 0, 2}, {"two colours", true, 0, 2}};
  for (const Case& c : cases)
    for (int32_t format : {ieJ2000JP2, ieJ2000J2K}) {
      SCOPED_TRACE(std::string(c.name) + (format == ieJ2000JP2 ? " as JP2" : " as J2K"));
      TIEBitmap src;
      if (c.mono) FillMono(src, w, h);
      else FillBitmap(src, w, h, Picture(w, h));
      with_alpha(src);
      TIOParamsVals p(nullptr);
      p.J2000ColorSpace = c.space;
      const auto data = Save(src, p, format);
      const int64_t siz = j2k::FindMarker(data, 0xFF51);
      ASSERT_GT(siz, 0);
      EXPECT_EQ(data[static_cast<size_t>(siz) + 38] << 8 | data[static_cast<size_t>(siz) + 39], c.components);
      const std::string text(data.begin(), data.end());
      EXPECT_EQ(text.find("cdef") != std::string::npos, format == ieJ2000JP2);
      Loaded d;
      Load(data, d);
      ASSERT_FALSE(d.aborted) << d.reason;
      ASSERT_TRUE(d.bitmap.HasAlphaChannel());
      ASSERT_EQ(d.bitmap.PixelFormat(), ieRGB24);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          ASSERT_EQ(d.bitmap.GetAlpha(x, y), src.GetAlpha(x, y)) << x << "," << y;
          const TRGB s = src.GetPixelRGB(x, y);
          const auto g = static_cast<uint8_t>((s.r * 21 + s.g * 71 + s.b * 8) / 100);
          ASSERT_EQ(Pixel(d.bitmap, x, y), c.space == 0 ? MakeRGBTriple(g, g, g) : s) << x << "," << y;
        }
    }
  TIEBitmap plain, opaque;
  FillBitmap(plain, w, h, Picture(w, h));
  FillBitmap(opaque, w, h, Picture(w, h));
  opaque.GetAlphaChannel()->Fill(255);
  TIOParamsVals p(nullptr), q(nullptr);
  EXPECT_EQ(Save(opaque, p, ieJ2000JP2), Save(plain, q, ieJ2000JP2));
}

// A picture large enough for the library's own threads decodes to the
// samples the library gives on one thread, lossless and at a rate.
TEST(J2000Test, PicturesDecodedOnTheLibraryThreadsAreThoseDecodedOnOne) {
  constexpr int w = 1100, h = 700;
  TIEBitmap src;
  FillBitmap(src, w, h, Picture(w, h));
  for (double rate : {1.0, 0.05}) {
    SCOPED_TRACE(rate);
    TIOParamsVals p(nullptr);
    p.J2000Rate = rate;
    const auto data = Save(src, p, ieJ2000J2K);
    Loaded d;
    Load(data, d);
    ASSERT_FALSE(d.aborted);
    const std::vector<std::vector<int32_t>> one = j2k::DecodeOnOneThread(data);
    ASSERT_EQ(one.size(), 3u);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        ASSERT_EQ(Pixel(d.bitmap, x, y), MakeRGBTriple(uint8_t(one[0][i]), uint8_t(one[1][i]), uint8_t(one[2][i])))
            << x << "," << y;
      }
  }
}

// Once the reader has opened the library, the library's large buffers (a
// picture's samples) come from mappings of their own on huge page
// boundaries (under the address sanitizer, which bounds every block, from
// its heap), and its small ones from the heap; each goes back its own way.
// A working buffer of a few hundred kilobytes, freed, is the next one of its
// size, cleared.
TEST(J2000Test, TheLibrarysLargeBuffersAreMappingsOfTheirOwn) {
  Loaded d;
  Load(j2k::Encode(8, 8, {j2k::Component{1, 1, 8, false, [](uint32_t, uint32_t) { return 9; }}}, OPJ_CLRSPC_GRAY,
                   false),
       d);
  ASSERT_FALSE(d.aborted);
  void* large = opj_image_data_alloc(size_t{48} << 20);
  void* small = opj_image_data_alloc(4096);
  ASSERT_TRUE(large && small);
  if (ZeroedBlocksAreHugePageAligned()) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % (size_t{2} << 20), 0u);
  }
  std::memset(large, 7, size_t{48} << 20);
  std::memset(small, 7, 4096);
  opj_image_data_free(large);
  opj_image_data_free(small);

  constexpr size_t kWorking = 192 << 10;
  auto* work = static_cast<uint8_t*>(opj_image_data_alloc(kWorking));
  ASSERT_TRUE(work);
  std::memset(work, 7, kWorking);
  opj_image_data_free(work);
  auto* again = static_cast<uint8_t*>(opj_image_data_alloc(kWorking));
  EXPECT_EQ(again, work);
  ASSERT_TRUE(again);
  EXPECT_EQ(std::count(again, again + kWorking, 0), static_cast<std::ptrdiff_t>(kWorking));
  opj_image_data_free(again);
}

// Pictures whose samples take a little under 2 MB: the library's buffers
// for them are working buffers that fill a whole 2 MB, and go back as such,
// load after load (they once went back as large blocks: a mapping handed
// to the heap's free). The peer's flat 720 x 720 grey code stream, and
// the library's own 1024 pixels wide at both ends of that range.
TEST(J2000Test, PicturesOfSamplesJustUnderTwoMegabytesLoadAgainAndAgain) {
  auto flat = [](uint32_t w, uint32_t h, int32_t v) {
    return j2k::Encode(w, h, {j2k::Component{1, 1, 8, false, [v](uint32_t, uint32_t) { return v; }}},
                       OPJ_CLRSPC_GRAY, false);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int w, h;
    uint8_t grey;
  } cases[] = {
      {"720 x 720 from the peer", j2k::FlatGrey720(), 720, 720, 128},
      {"1024 x 497", flat(1024, 497, 77), 1024, 497, 77},
      {"1024 x 511", flat(1024, 511, 201), 1024, 511, 201},
  };
  for (const Case& c : cases)
    for (int load = 0; load < 2; ++load) {
      SCOPED_TRACE(::testing::Message() << c.name << ", load " << load + 1);
      Loaded d;
      Load(c.data, d);
      ASSERT_FALSE(d.aborted) << d.reason;
      ASSERT_EQ(d.bitmap.Width(), c.w);
      ASSERT_EQ(d.bitmap.Height(), c.h);
      EXPECT_EQ(d.params.SamplesPerPixel, 1);
      int wrong = 0;
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) wrong += d.bitmap.GetPixelRGB(x, y) != MakeRGBTriple(c.grey, c.grey, c.grey);
      EXPECT_EQ(wrong, 0);
    }
}

TEST(J2000Test, GreySavesHoldTheLibraryGreyLevel) {
  TIEBitmap src;
  FillBitmap(src, 20, 9, Picture(20, 9));
  TIOParamsVals p(nullptr);
  p.J2000ColorSpace = 0;
  Loaded d;
  Load(Save(src, p, ieJ2000JP2), d);
  ASSERT_FALSE(d.aborted);
  EXPECT_EQ(d.params.J2000ColorSpace, 0);
  EXPECT_EQ(d.params.SamplesPerPixel, 1);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 20; ++x) {
      const TRGB s = Pixel(src, x, y);
      const auto g = static_cast<uint8_t>((s.r * 21 + s.g * 71 + s.b * 8) / 100);
      ASSERT_EQ(Pixel(d.bitmap, x, y), MakeRGBTriple(g, g, g)) << x << "," << y;
    }
}

// A 1-bit picture is written as one grey bit, whatever the record asks,
// the record left as it was, and reads back as a 1-bit picture.
TEST(J2000Test, MonoSavesWriteOneGreyBitAndLoadAsOneBit) {
  TIEBitmap src;
  FillMono(src, 29, 11);
  TIOParamsVals p(nullptr);
  p.BitsPerSample = 8;
  p.J2000ColorSpace = 1;
  for (int32_t format : {ieJ2000JP2, ieJ2000J2K}) {
    p.BitsPerSample = 8;
    p.J2000ColorSpace = 1;
    Loaded d;
    Load(Save(src, p, format), d);
    EXPECT_EQ(p.BitsPerSample, 8);
    EXPECT_EQ(p.J2000ColorSpace, 1);
    ASSERT_FALSE(d.aborted);
    ASSERT_EQ(d.bitmap.PixelFormat(), ieMono1);
    EXPECT_EQ(d.params.BitsPerSample, 1);
    EXPECT_EQ(d.params.SamplesPerPixel, 1);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 29; ++x) ASSERT_EQ(Bit(d.bitmap, x, y), Bit(src, x, y)) << x << "," << y;
  }
}

// A busy 1-bit picture overruns what the library sets aside for a tile of
// one-bit samples: it is written as 8-bit grey instead, every pixel kept,
// and the file has no bytes of the attempt after its end.
TEST(J2000Test, BusyMonoPicturesTheLibraryCannotCodeAtOneBitAreWrittenAsGrey) {
  TIEBitmap src;
  src.Allocate(134, 91, ieMono1);
  std::mt19937 rng(12460);
  for (int y = 0; y < 91; ++y) {
    uint8_t* row = src.GetScanline(y);
    for (int x = 0; x < 134; ++x)
      if (rng() & 1) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      else row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
  }
  for (int32_t format : {ieJ2000JP2, ieJ2000J2K}) {
    TIOParamsVals p(nullptr);
    bool aborted = true;
    const auto data = Save(src, p, format, &aborted);
    ASSERT_FALSE(aborted) << format;
    Loaded d;
    Load(data, d);
    ASSERT_FALSE(d.aborted) << d.reason;
    EXPECT_EQ(d.params.BitsPerSample, 8);
    for (int y = 0; y < 91; ++y)
      for (int x = 0; x < 134; ++x)
        ASSERT_EQ(Pixel(d.bitmap, x, y).r, Bit(src, x, y) ? 255 : 0) << x << "," << y;
  }
}

// Samples of fewer than 8 bits span the whole 0..255 range: white stays
// white (the top bits of a 4-bit 15 would give 240). The files are coded by
// the library: our writer writes 8 bits.
TEST(J2000Test, PrecisionsBelowEightScaleToTheFullRange) {
  for (uint32_t prec : {2u, 3u, 4u, 5u, 7u}) {
    for (bool rgb : {false, true}) {
      const int max = (1 << prec) - 1;
      j2k::Component c;
      c.prec = prec;
      c.sample = [max](uint32_t x, uint32_t) { return static_cast<int32_t>(x * max / 255); };
      const std::vector<j2k::Component> comps = rgb ? std::vector<j2k::Component>{c, c, c}
                                                    : std::vector<j2k::Component>{c};
      Loaded d;
      Load(j2k::Encode(256, 2, comps, rgb ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY, false), d);
      ASSERT_FALSE(d.aborted) << prec;
      EXPECT_EQ(d.params.BitsPerSample, static_cast<int32_t>(prec));
      for (int x = 0; x < 256; ++x) {
        const int stored = x * max / 255;
        const auto want = static_cast<uint8_t>(std::lround(stored * 255.0 / max));
        ASSERT_EQ(Pixel(d.bitmap, x, 0), MakeRGBTriple(want, want, want)) << prec << " " << x;
      }
      EXPECT_EQ(Pixel(d.bitmap, 255, 0).r, 255) << prec;
    }
  }
  // One grey bit reads as a 1-bit picture.
  j2k::Component bit;
  bit.prec = 1;
  bit.sample = [](uint32_t x, uint32_t) { return static_cast<int32_t>(x >= 128); };
  Loaded d;
  Load(j2k::Encode(256, 2, {bit}, OPJ_CLRSPC_GRAY, true), d);
  ASSERT_FALSE(d.aborted);
  ASSERT_EQ(d.bitmap.PixelFormat(), ieMono1);
  EXPECT_FALSE(Bit(d.bitmap, 0, 0));
  EXPECT_TRUE(Bit(d.bitmap, 255, 0));
}

TEST(J2000Test, PrecisionsAboveEightKeepTheirTopBits) {
  for (uint32_t prec : {9u, 12u, 16u}) {
    const int64_t max = (int64_t{1} << prec) - 1;
    j2k::Component c;
    c.prec = prec;
    c.sample = [max](uint32_t x, uint32_t) { return static_cast<int32_t>(x * max / 255); };
    Loaded d;
    Load(j2k::Encode(256, 2, {c, c, c}, OPJ_CLRSPC_SRGB, true), d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.params.BitsPerSample, static_cast<int32_t>(prec));
    for (int x = 0; x < 256; ++x) {
      const auto want = static_cast<uint8_t>(x * max / 255 >> (prec - 8));
      ASSERT_EQ(Pixel(d.bitmap, x, 0).g, want) << prec << " " << x;
    }
  }
}

// The record's bits tell what the picture was loaded from (4 for a
// 16-colour palette, 5 for RGB555, 1 for two colours, 12 for a deep
// JPEG-2000 file); the picture holds 8-bit samples, and those are written,
// every colour kept. The record keeps its bits.
TEST(J2000Test, SavesWriteTheEightBitsTheirPictureHolds) {
  TIEBitmap two;
  two.Allocate(24, 10, ieRGB24);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 24; ++x)
      two.SetRGB24(x, y, (x + y) % 3 ? MakeRGBTriple(240, 140, 20) : MakeRGBTriple(20, 30, 110));  // orange, navy
  TIEBitmap photo;
  FillBitmap(photo, 24, 10, Picture(24, 10));
  struct Case {
    TIEBitmap* bitmap;
    int32_t bits;
    uint8_t space;
  } cases[] = {{&two, 1, 1}, {&photo, 4, 1}, {&photo, 5, 1}, {&photo, 12, 1}, {&photo, 2, 0}, {&photo, 16, 0}};
  for (const Case& c : cases) {
    for (int32_t format : {ieJ2000JP2, ieJ2000J2K}) {
      SCOPED_TRACE(std::to_string(c.bits) + " bits, space " + std::to_string(c.space));
      TIOParamsVals p(nullptr);
      p.BitsPerSample = c.bits;
      p.J2000ColorSpace = c.space;
      const auto data = Save(*c.bitmap, p, format);
      EXPECT_EQ(p.BitsPerSample, c.bits);
      Loaded d;
      Load(data, d);
      ASSERT_FALSE(d.aborted) << d.reason;
      EXPECT_EQ(d.params.BitsPerSample, 8);
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 24; ++x) {
          TRGB want = Pixel(*c.bitmap, x, y);
          if (c.space == 0) {
            const auto g = static_cast<uint8_t>((want.r * 21 + want.g * 71 + want.b * 8) / 100);
            want = MakeRGBTriple(g, g, g);
          }
          ASSERT_EQ(Pixel(d.bitmap, x, y), want) << x << "," << y;
        }
    }
  }
}

TEST(J2000Test, RateCutsTheSizeAndOrderAndColourSpaceShowInTheCodeStream) {
  constexpr int kSide = 64;
  std::vector<uint8_t> noise(kSide * kSide * 3);
  std::mt19937 rng(7);
  for (auto& v : noise) v = static_cast<uint8_t>(rng());
  TIEBitmap src;
  FillBitmap(src, kSide, kSide, noise);

  TIOParamsVals lossless(nullptr);
  const auto whole = Save(src, lossless, ieJ2000J2K);
  TIOParamsVals lossy(nullptr);
  lossy.J2000Rate = 0.1;
  const auto cut = Save(src, lossy, ieJ2000J2K);
  EXPECT_GT(whole.size(), noise.size() * 9 / 10);  // noise does not compress
  EXPECT_LT(cut.size(), noise.size() / 10 + 200);
  Loaded d;
  Load(cut, d);
  ASSERT_FALSE(d.aborted);
  EXPECT_EQ(d.bitmap.Width(), kSide);

  // The coding style marker holds the progression order at its fifth byte.
  for (uint8_t order : {0, 1}) {
    TIOParamsVals p(nullptr);
    p.J2000ProgressionOrder = order;
    const auto data = Save(src, p, ieJ2000J2K);
    const int64_t cod = j2k::FindMarker(data, 0xFF52);
    ASSERT_GE(cod, 0);
    EXPECT_EQ(data[static_cast<size_t>(cod) + 5], order);
  }
  // YCbCr is written as RGB.
  TIOParamsVals rgb(nullptr), ycc(nullptr);
  ycc.J2000ColorSpace = 2;
  EXPECT_EQ(Save(src, rgb, ieJ2000JP2), Save(src, ycc, ieJ2000JP2));
}

TEST(J2000Test, ReadsSignedYCbCrSubsampledAndAlphaLayouts) {
  const uint32_t w = 6, h = 4;
  // Signed grey samples are centred on zero.
  {
    j2k::Component g{1, 1, 8, true, [](uint32_t x, uint32_t y) { return int32_t(x * 40 + y) - 128; }};
    Loaded d;
    Load(j2k::Encode(w, h, {g}, OPJ_CLRSPC_GRAY, true), d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(Pixel(d.bitmap, 0, 0).r, 0);
    EXPECT_EQ(Pixel(d.bitmap, 5, 3).r, 203);
  }
  // YCbCr through the BT.601 offsets: Y 100, Cb 148, Cr 98 is red 100 - 42,
  // green 100 - 7 + 21, blue 100 + 35.
  {
    j2k::Component y{1, 1, 8, false, [](uint32_t, uint32_t) { return 100; }};
    j2k::Component cb{1, 1, 8, false, [](uint32_t, uint32_t) { return 148; }};
    j2k::Component cr{1, 1, 8, false, [](uint32_t, uint32_t) { return 98; }};
    Loaded d;
    Load(j2k::Encode(w, h, {y, cb, cr}, OPJ_CLRSPC_SYCC, true), d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.params.J2000ColorSpace, 2);
    EXPECT_EQ(Pixel(d.bitmap, 2, 1), MakeRGBTriple(58, 114, 135));
  }
  // Components at half resolution cover two by two pixels.
  {
    j2k::Component r{1, 1, 8, false, [](uint32_t x, uint32_t y) { return int32_t(x * 10 + y); }};
    j2k::Component g{2, 2, 8, false, [](uint32_t x, uint32_t y) { return int32_t(100 + x * 10 + y); }};
    j2k::Component b{2, 1, 8, false, [](uint32_t x, uint32_t y) { return int32_t(200 + x * 10 + y); }};
    Loaded d;
    Load(j2k::Encode(w, h, {r, g, b}, OPJ_CLRSPC_SRGB, false), d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(Pixel(d.bitmap, 5, 3), MakeRGBTriple(53, 121, 223));
  }
  // A fourth component in a code stream, which has no channel definitions,
  // is the alpha.
  {
    auto c = [](int32_t base) {
      return j2k::Component{1, 1, 8, false, [base](uint32_t x, uint32_t y) { return int32_t(base + x + y); }};
    };
    Loaded d;
    Load(j2k::Encode(w, h, {c(10), c(20), c(30), c(40)}, OPJ_CLRSPC_UNSPECIFIED, false), d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.params.SamplesPerPixel, 3);
    EXPECT_EQ(Pixel(d.bitmap, 1, 1), MakeRGBTriple(12, 22, 32));
    ASSERT_TRUE(d.bitmap.HasAlphaChannel());
    EXPECT_EQ(d.bitmap.GetAlpha(1, 2), 43);
  }
  // CMYK (enumerated colour space 12 in the header box) is read through the
  // library's conversion of inks, 0 being none: C 7, M 50, Y 200, K 30 is
  // red 248 x 225 div 255, green 205 x 225 div 255, blue 55 x 225 div 255.
  {
    auto ink = [](int32_t v) { return j2k::Component{1, 1, 8, false, [v](uint32_t, uint32_t) { return v; }}; };
    auto data = j2k::Encode(w, h, {ink(7), ink(50), ink(200), ink(30)}, OPJ_CLRSPC_SRGB, true);
    const int64_t colr = j2k::FindMarker(data, 'c' << 8 | 'o');
    ASSERT_GE(colr, 0);
    ASSERT_EQ(data[static_cast<size_t>(colr) + 10], 16);  // sRGB
    data[static_cast<size_t>(colr) + 10] = 12;
    Loaded d;
    Load(data, d);
    ASSERT_FALSE(d.aborted) << d.reason;
    EXPECT_EQ(d.params.SamplesPerPixel, 4);
    EXPECT_EQ(d.params.J2000ColorSpace, 1);
    EXPECT_FALSE(d.bitmap.HasAlphaChannel());
    EXPECT_EQ(Pixel(d.bitmap, 3, 2), MakeRGBTriple(218, 180, 48));
  }
  // e-sYCC (24) is sYCC whose values may leave the RGB cube: the same
  // transform, clamped.
  {
    j2k::Component y{1, 1, 8, false, [](uint32_t, uint32_t) { return 100; }};
    j2k::Component cb{1, 1, 8, false, [](uint32_t, uint32_t) { return 148; }};
    j2k::Component cr{1, 1, 8, false, [](uint32_t, uint32_t) { return 98; }};
    auto data = j2k::Encode(w, h, {y, cb, cr}, OPJ_CLRSPC_SRGB, true);
    const int64_t colr = j2k::FindMarker(data, 'c' << 8 | 'o');
    ASSERT_GE(colr, 0);
    data[static_cast<size_t>(colr) + 10] = 24;
    Loaded d;
    Load(data, d);
    ASSERT_FALSE(d.aborted) << d.reason;
    EXPECT_EQ(d.params.J2000ColorSpace, 2);
    EXPECT_EQ(Pixel(d.bitmap, 2, 1), MakeRGBTriple(58, 114, 135));
  }
}

// Colour spaces whose components are not grey or red, green, blue, and
// which the reader does not convert, are refused by name rather than shown
// in false colours; so are colours that lack components.
TEST(J2000Test, LayoutsNotReadAreRefusedByName) {
  j2k::Component c{1, 1, 8, false, [](uint32_t x, uint32_t y) { return int32_t(x * 20 + y); }};
  using R = TJ2000Reason;
  struct Case {
    uint8_t space;
    int components;
    TIEReason reason;  // the colours' space and components, without the words' own number
  } cases[] = {{14, 3, J2000Reason(R::UnreadSpace, 14)}, {11, 3, J2000Reason(R::UnreadSpace, 11)},
               {13, 4, J2000Reason(R::UnreadSpace, 13)}, {12, 3, J2000Reason(R::TooFewComponents, 4, 3)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.space);
    auto data = j2k::Encode(6, 4, std::vector<j2k::Component>(static_cast<size_t>(k.components), c),
                            OPJ_CLRSPC_SRGB, true);
    const int64_t colr = j2k::FindMarker(data, 'c' << 8 | 'o');
    ASSERT_GE(colr, 0);
    data[static_cast<size_t>(colr) + 10] = k.space;
    for (bool params_only : {false, true}) {
      Loaded d;
      Load(data, d, params_only);
      EXPECT_TRUE(d.aborted);
      TIEReason got = d.why;
      got.Numbers[2] = 0;
      EXPECT_TRUE(got == k.reason) << d.reason;
    }
  }
}

// A JP2 palette maps one coded component to three colours, in a full read
// and in a read of the parameters.
TEST(J2000Test, PaletteFilesReadThroughTheirPalette) {
  j2k::Component index{1, 1, 8, false, [](uint32_t x, uint32_t y) { return int32_t(x * 16 + y); }};
  auto data = j2k::Encode(12, 5, {index}, OPJ_CLRSPC_GRAY, true);
  // The header box gets a palette of 256 entries (i, 255 - i, i / 2) and a
  // map of the three colours to its columns; its colours become sRGB.
  std::vector<uint8_t> boxes = {0, 0, 0, 0, 'p', 'c', 'l', 'r', 1, 0, 3, 7, 7, 7};
  for (int i = 0; i < 256; ++i)
    boxes.insert(boxes.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  boxes[3] = static_cast<uint8_t>(boxes.size() & 0xFF);
  boxes[2] = static_cast<uint8_t>(boxes.size() >> 8);
  boxes.insert(boxes.end(), {0, 0, 0, 20, 'c', 'm', 'a', 'p', 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2});
  const std::string text(data.begin(), data.end());
  const size_t colr = text.find("colr"), header = text.find("jp2h") - 4;
  ASSERT_NE(colr, std::string::npos);
  ASSERT_EQ(data[colr + 3 + 4 + 3], 17);  // grey
  const uint32_t length = uint32_t{data[header]} << 24 | data[header + 1] << 16 | data[header + 2] << 8 | data[header + 3];
  data[colr + 10] = 16;
  data.insert(data.begin() + header + length, boxes.begin(), boxes.end());
  const uint32_t grown = length + static_cast<uint32_t>(boxes.size());
  for (int i = 0; i < 4; ++i) data[header + i] = static_cast<uint8_t>(grown >> (24 - 8 * i));

  Loaded header_only;
  Load(data, header_only, true);
  ASSERT_FALSE(header_only.aborted);
  EXPECT_EQ(header_only.params.SamplesPerPixel, 3);
  EXPECT_EQ(header_only.params.J2000ColorSpace, 1);
  Loaded d;
  Load(data, d);
  ASSERT_FALSE(d.aborted);
  EXPECT_EQ(Pixel(d.bitmap, 3, 2), MakeRGBTriple(50, 205, 25));
}

TEST(J2000Test, BadOrImplausibleDataAborts) {
  TIEBitmap src;
  FillBitmap(src, 40, 30, Picture(40, 30));
  TIOParamsVals p(nullptr);
  const auto j2c = Save(src, p, ieJ2000J2K);
  const auto jp2 = Save(src, p, ieJ2000JP2);
  // Width and height of 60000 in the size marker, one tile: 40 gigabytes of
  // samples from a few hundred bytes.
  auto huge = j2c;
  for (size_t at : {8u, 12u, 24u, 28u}) {
    huge[at] = 0;
    huge[at + 1] = 0;
    huge[at + 2] = 0xEA;
    huge[at + 3] = 0x60;
  }
  const uint8_t png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13};
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  } cases[] = {
      {"another format", std::vector<uint8_t>(png, png + sizeof png)},
      {"code stream cut in half", std::vector<uint8_t>(j2c.begin(), j2c.begin() + j2c.size() / 2)},
      {"JP2 file cut in half", std::vector<uint8_t>(jp2.begin(), jp2.begin() + jp2.size() / 2)},
      {"signatures only", {0xFF, 0x4F, 0xFF, 0x51}},
      {"huge size", huge},
  };
  for (const Case& c : cases) {
    Loaded d;
    Load(c.data, d);
    EXPECT_TRUE(d.aborted) << c.name;
  }
  Loaded d;
  Load(huge, d, true);
  EXPECT_TRUE(d.aborted);
}

// A size marker that describes no picture is refused as damaged, in words
// that name what is wrong with it, never as a picture too large for its
// data.
TEST(J2000Test, BrokenSizeMarkersAreRefusedByWhatIsWrong) {
  TIEBitmap src;
  FillBitmap(src, 40, 30, Picture(40, 30));
  TIOParamsVals p(nullptr);
  const auto j2c = Save(src, p, ieJ2000J2K);
  ASSERT_GT(j2c.size(), 60u);
  // Offsets in the marker: the picture's end at 8 and 12, its origin at 16
  // and 20, the tile size at 24 and 28, the first tile at 32 and 36, the
  // component count at 40, and each component's precision and steps from 42.
  auto edited = [&j2c](std::initializer_list<std::pair<size_t, uint32_t>> Fields, size_t Bytes = 4) {
    auto f = j2c;
    for (const auto& [at, v] : Fields)
      for (size_t k = 0; k < Bytes; ++k) f[at + k] = static_cast<uint8_t>(v >> (8 * (Bytes - 1 - k)));
    return f;
  };
  using R = TJ2000Reason;
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    TIEReason reason;
  } cases[] = {
      {"cut inside it", std::vector<uint8_t>(j2c.begin(), j2c.begin() + 30), J2000Reason(R::SizeMarkerCut)},
      {"no components", edited({{40, 0}}, 2), J2000Reason(R::ComponentCount, 0)},
      {"origin at the end", edited({{16, 40}}), J2000Reason(R::NoPixels)},
      {"tiles of no width", edited({{24, 0}}), J2000Reason(R::NoTileSize)},
      {"first tile past the origin", edited({{32, 1}}), J2000Reason(R::FirstTileBeside)},
      {"a component without a step", edited({{43, 0}}, 1), J2000Reason(R::NoSamplingStep)},
      {"tiles of one pixel over 1 MB of data", [&] {
         auto f = edited({{8, 65536}, {12, 65536}, {24, 1}, {28, 1}});
         f.resize(f.size() + (1 << 20));
         return f;
       }(), J2000Reason(R::TooManyTiles, 65536, 65536, 65535)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Loaded d;
    Load(k.data, d);
    EXPECT_TRUE(d.aborted);
    EXPECT_TRUE(d.why == k.reason) << d.reason;
    EXPECT_EQ(d.bitmap.Width(), 0);
  }
}

// The tile grid is set up before any picture can be judged, at some 12 KB
// a tile: a grid of more tiles than the data hold headers for is refused
// only when that costs more than a load spends unproven. A tall flat
// picture of a few hundred bytes loads; the same with a tile of each pixel
// (62080 tiles) is refused; one tile of 5 x 64 kept of 194 decodes, and the
// 193 missing are the damage, with the rows of the one kept sound.
TEST(J2000Test, TileGridsAreJudgedByWhatTheirSetUpCosts) {
  const auto flat = ReadFile(j2k::Fixture("flat_5x12416.j2k"));
  ASSERT_EQ(flat.size(), 356u);
  Loaded whole;
  Load(flat, whole);
  ASSERT_FALSE(whole.aborted) << whole.reason;
  EXPECT_EQ(whole.bitmap.Width(), 5);
  EXPECT_EQ(whole.bitmap.Height(), 12416);
  EXPECT_EQ(whole.bitmap.GetPixelRGB(4, 12415), MakeRGB(200, 120, 40));

  auto pixel_tiles = flat;
  for (size_t at : {24u, 28u}) {  // the tile width and height of the size marker
    pixel_tiles[at] = pixel_tiles[at + 1] = pixel_tiles[at + 2] = 0;
    pixel_tiles[at + 3] = 1;
  }
  Loaded grid;
  Load(pixel_tiles, grid);
  EXPECT_TRUE(grid.aborted);
  EXPECT_TRUE(grid.why == J2000Reason(TJ2000Reason::TilesBeyondData, 62080)) << grid.reason;
  EXPECT_EQ(grid.bitmap.Width(), 0);

  Loaded missing;
  Load(ReadFile(j2k::Fixture("flat_5x12416_193_tiles_missing.j2k")), missing);
  EXPECT_TRUE(missing.aborted);
  EXPECT_TRUE(missing.why == J2000Reason(TJ2000Reason::TilesMissing, 193, 194)) << missing.reason;
  ASSERT_EQ(missing.bitmap.Height(), 12416);
  EXPECT_EQ(missing.params.ValidRows, 64);
  EXPECT_EQ(missing.bitmap.GetPixelRGB(2, 63), MakeRGB(200, 120, 40));
}

// A damaged code stream is what the library reports as one; a picture the
// library decodes is read, however flat. Packets all empty (the data after
// them zeroed) are a valid stream of a flat mid grey, which the library's
// own tool decodes as such; data cut right after the start of the tile's
// data are refused as damaged.
TEST(J2000Test, DamageIsWhatTheLibraryReportsAndFlatPicturesLoad) {
  TIEBitmap src;
  FillBitmap(src, 40, 30, Picture(40, 30));
  TIOParamsVals p(nullptr);
  const auto j2c = Save(src, p, ieJ2000J2K);
  const int64_t sod = j2k::FindMarker(j2c, 0xFF93);
  ASSERT_GT(sod, 0);
  auto zeroed = j2c;
  std::fill(zeroed.begin() + sod + 2, zeroed.end() - 2, uint8_t{0});
  Loaded z;
  Load(zeroed, z);
  ASSERT_FALSE(z.aborted) << z.reason;
  EXPECT_EQ(z.bitmap.GetPixelRGB(7, 7), MakeRGB(128, 128, 128));
  std::vector<uint8_t> cut(j2c.begin(), j2c.begin() + sod + 2);
  Loaded c;
  Load(cut, c);
  EXPECT_TRUE(c.aborted);
  EXPECT_TRUE(c.why == J2000Reason(TJ2000Reason::DataCut)) << c.reason;

  // Flat pictures as the writer makes them: mid grey (whose packets are all
  // empty), other levels, grey and RGB, both formats; 640 x 480 of a few
  // hundred bytes; and an all-white page of one bit.
  struct Flat {
    int w, h;
    TRGB colour;
    uint8_t space;
  } flats[] = {{16, 16, MakeRGB(200, 30, 90), 1},   {16, 16, MakeRGB(128, 128, 128), 1},
               {33, 9, MakeRGB(128, 128, 128), 0},  {640, 480, MakeRGB(128, 128, 128), 1},
               {640, 480, MakeRGB(255, 160, 0), 1}, {640, 480, MakeRGB(0, 0, 0), 0},
               {640, 480, MakeRGB(255, 255, 255), 1}};
  for (const Flat& f : flats) {
    TIEBitmap flat;
    flat.Allocate(f.w, f.h, ieRGB24);
    for (int y = 0; y < f.h; ++y)
      for (int x = 0; x < f.w; ++x) flat.SetRGB24(x, y, f.colour);
    for (int32_t format : {ieJ2000JP2, ieJ2000J2K}) {
      TIOParamsVals q(nullptr);
      q.J2000ColorSpace = f.space;
      const auto data = Save(flat, q, format);
      SCOPED_TRACE(std::to_string(f.w) + " x " + std::to_string(f.h) + " of " + std::to_string(f.colour.r) + " in " +
                   std::to_string(data.size()) + " bytes");
      Loaded d;
      Load(data, d);
      ASSERT_FALSE(d.aborted) << d.reason;
      ASSERT_EQ(d.bitmap.Width(), f.w);
      const TRGB want = f.space == 0 ? MakeRGB(f.colour.r, f.colour.r, f.colour.r) : f.colour;
      EXPECT_EQ(d.bitmap.GetPixelRGB(f.w - 1, f.h - 1), want);
    }
  }
  TIEBitmap page;
  page.Allocate(300, 200, ieMono1);
  page.Fill(255);
  TIOParamsVals q(nullptr);
  Loaded d;
  Load(Save(page, q, ieJ2000JP2), d);
  ASSERT_FALSE(d.aborted) << d.reason;
  ASSERT_EQ(d.bitmap.PixelFormat(), ieMono1);
  EXPECT_TRUE(Bit(d.bitmap, 299, 199));
}

// Data the library refuses as they stand, as those that end early, are
// decoded as far as they go: what they hold is kept, and the load is
// refused as damaged in the library's words. A stream of four tiles cut
// after the second shows the first two as they were; one that lacks only
// its end marker shows every pixel. The rows of a tile cut short are shown
// as the library decodes what it has of them (decoded, not sound); data cut
// inside a tile-part's start-of-tile marker end before that part, and a
// tile-part whose header is malformed, or holds a segment the library
// takes in no tile-part's header, ends the data before it.
TEST(J2000Test, DamagedStreamsKeepWhatDecodedAndAreMarkedDamaged) {
  constexpr uint32_t w = 32, h = 32, tile = 16;
  const auto parts = Ramps({10, 90, 170}, 7, 3);
  for (bool jp2 : {false, true}) {
    SCOPED_TRACE(jp2 ? "JP2" : "J2K");
    const auto whole = j2k::Encode(w, h, parts, OPJ_CLRSPC_SRGB, jp2, tile);
    ASSERT_FALSE(whole.empty());
    const std::vector<size_t> tiles = TileParts(whole);
    ASSERT_EQ(tiles.size(), 4u);
    size_t third_data = tiles[2];  // after the third tile-part's start-of-data marker
    while (third_data + 1 < tiles[3] && !(whole[third_data] == 0xFF && whole[third_data + 1] == 0x93)) ++third_data;
    third_data += 2;
    // Tiles whose data are all there decode whole, and the rows only they
    // cover are sound.
    // The third tile-part with its header's length one too large.
    auto malformed = whole;
    ++malformed[tiles[2] + 3];
    // The third tile-part's header holding a segment of the main header
    // alone (tile-part lengths), its part's length grown to hold it.
    auto misplaced = whole;
    const uint8_t lengths[6] = {0xFF, 0x55, 0x00, 0x04, 0x00, 0x00};
    misplaced.insert(misplaced.begin() + static_cast<std::ptrdiff_t>(tiles[2] + 12), lengths, lengths + 6);
    misplaced[tiles[2] + 9] = static_cast<uint8_t>(misplaced[tiles[2] + 9] + 6);
    if (misplaced[tiles[2] + 9] < 6) ++misplaced[tiles[2] + 8];
    struct Case {
      const char* name;
      std::vector<uint8_t> data;
      uint32_t sound_rows;    // rows every pixel of which decodes as it was
      uint32_t decoded_rows;  // rows a tile the library decoded crosses
      TIEReason why = J2000Reason(TJ2000Reason::DataCut);
    } cases[] = {{"cut after two tiles", Cut(whole, tiles[2]), tile, tile},
                 {"cut inside the third tile", Cut(whole, tiles[2] + 40), tile, 2 * tile},
                 {"cut after the third tile-part's header", Cut(whole, third_data), tile, 2 * tile},
                 {"cut inside the first tile", Cut(whole, tiles[0] + 40), 0, tile},
                 {"cut inside the fourth tile-part's start-of-tile marker", Cut(whole, tiles[3] + 5), tile, 2 * tile},
                 {"the third tile-part's header malformed", malformed, tile, tile,
                  J2000Reason(TJ2000Reason::MarkerSegment)},
                 {"the third tile-part's header holding a main header's segment", misplaced, tile, tile,
                  J2000Reason(TJ2000Reason::MarkerSegment)}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      Loaded d;
      Load(k.data, d);
      ExpectDamagedLoad(d, k.why, k.sound_rows, k.decoded_rows, w, h, parts);
    }
  }
}

// Code streams cut inside a tile-part whose length claims 848 MB more than
// the data hold. The library, reading on where data end early, takes the
// memory a part's length claims before it reads a byte of the part, and of
// a first part claiming more than there is it decodes nothing: the load
// tells it the length the data hold. So it does when the main header holds
// a marker the library does not know, which the library passes over two
// bytes at a time to the next marker it knows (here a comment, whose
// marker a walk taking the unknown marker's next two bytes for a length
// would jump past): the tile-parts are found where the library finds them,
// and the picture is the same as with no such marker.
TEST(J2000Test, ATilePartClaimingMoreThanTheDataIsReadAsTheDataHoldIt) {
  constexpr uint32_t w = 32, h = 32, tile = 16;
  const auto parts = Ramps({20, 100, 180}, 5, 9);
  const auto whole = j2k::Encode(w, h, parts, OPJ_CLRSPC_SRGB, false, tile);
  ASSERT_FALSE(whole.empty());
  const std::vector<size_t> tiles = TileParts(whole);
  ASSERT_EQ(tiles.size(), 4u);
  // Cut 40 bytes into tile-part K, its length claiming 848 MB; with Unknown,
  // the marker not known before the first tile-part.
  auto damaged = [&](size_t k, bool unknown) {
    auto f = Cut(whole, tiles[k] + 40);
    const uint8_t claim[4] = {0x35, 0x00, 0x00, 0x00};
    std::copy(claim, claim + 4, f.begin() + static_cast<std::ptrdiff_t>(tiles[k] + 6));
    const uint8_t inserted[8] = {0xFF, 0x11, 0xFF, 0x64, 0x00, 0x04, 0x00, 0x01};
    if (unknown) f.insert(f.begin() + static_cast<std::ptrdiff_t>(tiles[0]), inserted, inserted + 8);
    return f;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t sound_rows, decoded_rows;
  } cases[] = {
      {"the first part claiming 848 MB", damaged(0, false), 0, tile},
      {"the first part claiming 848 MB behind a marker not known", damaged(0, true), 0, tile},
      {"the third part claiming 848 MB", damaged(2, false), tile, 2 * tile},
      {"the third part claiming 848 MB behind a marker not known", damaged(2, true), tile, 2 * tile},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const bool hooked = test_memory::ResetLargestBlock();
    Loaded d;
    Load(k.data, d);
    // No block near what the part claims: what the library's set-up and
    // the picture take.
    if (hooked) {
      EXPECT_LT(test_memory::LargestBlock().load(), size_t{16} << 20);
    }
    ExpectDamagedLoad(d, J2000Reason(TJ2000Reason::DataCut), k.sound_rows, k.decoded_rows, w, h, parts);
  }
}

TEST(J2000Test, ParamsOnlyReadsTheHeaderAndLeavesTheBitmap) {
  // A 12-bit grey file, as the library codes it (our writer writes 8 bits).
  j2k::Component grey;
  grey.prec = 12;
  grey.sample = [](uint32_t x, uint32_t y) { return static_cast<int32_t>((x * 97 + y * 13) % 4096); };
  Loaded d;
  Load(j2k::Encode(40, 30, {grey}, OPJ_CLRSPC_GRAY, true), d, true);
  ASSERT_FALSE(d.aborted);
  EXPECT_EQ(d.params.Width, 40);
  EXPECT_EQ(d.params.Height, 30);
  EXPECT_EQ(d.params.BitsPerSample, 12);
  EXPECT_EQ(d.params.SamplesPerPixel, 1);
  EXPECT_EQ(d.params.J2000ColorSpace, 0);
  EXPECT_EQ(d.bitmap.Width(), 0);
}

TEST(J2000Test, TheAbortFlagStopsReadingAndWriting) {
  TIEBitmap src;
  FillBitmap(src, 30, 40, Picture(30, 40));
  TIOParamsVals p(nullptr);
  const auto data = Save(src, p, ieJ2000J2K);
  bool aborted = false;
  int reports = 0;
  TIOProgressRec rec;
  rec.Aborting = &aborted;
  rec.fOnProgress = [&](TObject*, int32_t percent) {
    ++reports;
    if (percent >= 50) aborted = true;
  };
  TIEBitmap out;
  TIOParamsVals rp(nullptr);
  TIEMemStream s(data.data(), static_cast<int64_t>(data.size()));
  ReadJ2000Stream(&s, &out, rp, rec, false);
  EXPECT_EQ(reports, 21);  // rows 0..20; row 20 reports 50
  reports = 0;
  aborted = false;
  TMemoryStream written;
  WriteJ2000Stream(&written, &src, p, rec, ieJ2000JP2);
  EXPECT_EQ(reports, 21);
  EXPECT_EQ(written.Size(), 0);
}

// A stream that takes no bytes fails the save instead of passing for one.
TEST(J2000Test, AWriteTheStreamRefusesSetsTheAbortFlag) {
  TIEBitmap src;
  FillBitmap(src, 30, 40, Picture(30, 40));
  TIOParamsVals p(nullptr);
  for (int32_t format : {ieJ2000JP2, ieJ2000J2K}) {
    uint8_t block[16] = {};
    TIEMemStream readonly(block, sizeof block);
    Progress pr;
    WriteJ2000Stream(&readonly, &src, p, pr.rec, format);
    EXPECT_TRUE(pr.aborted) << format;
  }
}

TEST(J2000Test, TheComponentSavesDetectsAndLoadsBothFormats) {
  Folder folder;
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  FillBitmap(*io->IEBitmap(), 33, 17, Picture(33, 17));
  struct Case {
    const char* name;
    int32_t type;
  } cases[] = {{"a.jp2", ieftJP2}, {"a.j2k", ieftJ2K}, {"a.jpc", ieftJ2K}, {"a.j2c", ieftJ2K}};
  for (const Case& c : cases) {
    const std::string file = folder / c.name;
    io->SaveToFile(file);
    ASSERT_FALSE(io->Aborted()) << c.name;
    EXPECT_EQ(FindFileFormat(file, true), c.type) << c.name;
    TOwned<TImagoIO> in(new TImagoIO(nullptr));
    in->LoadFromFile(file);
    ASSERT_FALSE(in->Aborted()) << c.name;
    EXPECT_EQ(in->Params()->FileType, c.type);
    EXPECT_EQ(in->IEBitmap()->Width(), 33);
    EXPECT_EQ(DescribeImageParams(in->Params()),
              c.type == ieftJP2 ? "JPEG2000 (JP2) RGB" : "JPEG2000 Code Stream (J2K) RGB");
  }
  // The type a load is asked for names the result, not the data.
  TOwned<TImagoIO> in(new TImagoIO(nullptr));
  in->LoadFromFileOfType(folder / "a.jp2", ieftJ2K);
  EXPECT_FALSE(in->Aborted());
  EXPECT_EQ(in->Params()->FileType, ieftJ2K);
  // Any other pixel format is saved as 24 bits.
  io->IEBitmap()->ConvertFormat(ieGray8);
  io->SaveToFile(folder / "grey.jp2");
  EXPECT_FALSE(io->Aborted());
  in->LoadFromFile(folder / "grey.jp2");
  EXPECT_EQ(in->Params()->SamplesPerPixel, 3);
  // Saving a 1-bit picture writes one grey bit and leaves the component's
  // record as it was.
  io->Params()->BitsPerSample = 8;
  io->Params()->J2000ColorSpace = 1;
  io->IEBitmap()->ConvertFormat(ieMono1);
  io->SaveToFile(folder / "mono.j2k");
  EXPECT_FALSE(io->Aborted());
  EXPECT_EQ(io->Params()->BitsPerSample, 8);
  EXPECT_EQ(io->Params()->J2000ColorSpace, 1);
  in->LoadFromFile(folder / "mono.j2k");
  EXPECT_EQ(in->IEBitmap()->PixelFormat(), ieMono1);
}
