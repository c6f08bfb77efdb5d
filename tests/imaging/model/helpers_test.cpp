// Containers, streams, bit routines, colour helpers and page encoders.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/model/IEBitRoutines.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/IEWorkBitmap.h"
#include "imaging/model/PageEncoders.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEByteArray.h"
#include "imaging/model/TIEList.h"
#include "imaging/model/THash1.h"
#include "rtl/Exception.h"

TEST(IEStreams, NulStreamMeasures) {
  TNulStream s;
  char buf[10] = {};
  s.Write(buf, 10);
  s.Seek(4, soBeginning);
  s.Write(buf, 2);
  EXPECT_EQ(s.Position(), 6);
  EXPECT_EQ(s.Size(), 10);
  EXPECT_EQ(s.Seek(3, soEnd), 7);  // Size - Offset
}

TEST(IEStreams, BufferedReadStreamNeverShowsStaleBytes) {
  TStringStream source("abcde");
  TIEBufferedReadStream s(&source, 4);
  char buf[10] = {};
  EXPECT_EQ(s.Read(buf, 10), 5);
  EXPECT_EQ(std::string(buf, 5), "abcde");
  EXPECT_THROW(s.Write(buf, 1), EStreamError);

  // A source that is shorter than the size it reported ends the read; the
  // buffer's leftovers from the previous fill do not leak into the result.
  class ShrinkingStream : public TStream {
   public:
    int64_t Read(void* b, int64_t n) override { return data.Read(b, n); }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t o, TSeekOrigin r) override { return r == soEnd ? 12 - o : data.Seek(o, r); }
    TStringStream data{"0123456789"};
  };
  ShrinkingStream shorter;
  TIEBufferedReadStream t(&shorter, 8);
  char out[12];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(t.Read(out, 12), 10);
  EXPECT_EQ(std::string(out, 10), "0123456789");
}

TEST(IEStreams, MemStreamIsReadOnlyAndAWholeWriteRaises) {
  const char data[] = "xyz";
  TIEMemStream m(data, 3);
  char c[3];
  EXPECT_EQ(m.Read(c, 3), 3);
  EXPECT_EQ(m.Write("q", 1), 0);
  EXPECT_THROW(m.WriteBuffer("q", 1), EWriteError);
}

TEST(IEContainers, ListsByteArrayHashSet) {
  TIEIntegerList l;
  l.AddValue(5);
  l.AddValue(6);
  l.Delete(-1);
  l.Delete(2);
  EXPECT_EQ(l.Count(), 2);
  l.SetCount(0);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_TRUE(l.Changed());

  TIEByteArray a;
  TStringStream src(std::string(100, 'k'));
  EXPECT_EQ(a.AppendFromStream(&src, 20000), 100);
  EXPECT_EQ(a.Size(), 100);
  EXPECT_EQ(a.Data()[99], 'k');

  THash1 h(8);
  EXPECT_TRUE(h.Add(1));
  EXPECT_TRUE(h.Add(257));
  EXPECT_FALSE(h.Add(1));
  EXPECT_EQ(h.Count(), 2);
  EXPECT_EQ(ColorCount(8, 3), 16777216);
}

TEST(IEBitRoutines, Table) {
  EXPECT_EQ(AlignedRowLength(1, 1, 32), 4);
  EXPECT_EQ(AlignedRowLength(33, 1, 32), 8);
  EXPECT_EQ(AlignedRowLength(3, 24, 32), 12);
  EXPECT_EQ(AlignedRowLength(5, 8, 16), 6);
  const struct { uint32_t n; int32_t log; } logs[] = {{1, 0}, {2, 1}, {3, 2}, {256, 8}, {257, 9}, {0, -1}};
  for (auto c : logs) EXPECT_EQ(CeilLog2(c.n), c.log) << c.n;
  EXPECT_EQ(MaskBitWidth(0x03E0), 5);
  EXPECT_EQ(MaskBitWidth(0x07E0), 6);
  EXPECT_EQ(MaskBitWidth(0), 0);
  EXPECT_EQ(ReverseBits32(1), 0x80000000u);
  const struct { uint8_t in, out; } reversed[] = {{0x01, 0x80}, {0x80, 0x01}, {0xC4, 0x23}, {0x0F, 0xF0}, {0x00, 0x00}, {0xFF, 0xFF}};
  for (auto c : reversed) EXPECT_EQ(ReverseBitsByte(c.in), c.out) << int(c.in);
}

TEST(IEBitRoutines, CopyBitsKeepsNeighbours) {
  uint8_t source[2] = {0x01, 0xC0};  // bits 7, 8, 9 set
  uint8_t target[3] = {0x00, 0x00, 0xFF};
  CopyBits(target, source, 6, 2, 3, 7);
  EXPECT_EQ(target[0], 0x03);  // bits 6 and 7
  EXPECT_EQ(target[1], 0x80);  // bit 8
  EXPECT_EQ(target[2], 0xFF);
  // Same phase, many bytes.
  uint8_t big_src[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  uint8_t big_dst[8] = {};
  CopyBits(big_dst, big_src, 3, 8, 50, 3);
  for (int i = 3; i < 53; ++i) EXPECT_EQ(GetBit(big_dst, i), GetBit(big_src, i)) << i;
  EXPECT_FALSE(GetBit(big_dst, 2));
}

TEST(PixelHelpers, HSLAndClamps) {
  double h, s, l;
  RGBToHSL(MakeRGB(255, 0, 0), h, s, l);
  EXPECT_DOUBLE_EQ(h, 0);
  EXPECT_DOUBLE_EQ(s, 1);
  EXPECT_DOUBLE_EQ(l, 0.5);
  EXPECT_EQ(HSLToRGB(0, 1, 0.5), MakeRGB(255, 0, 0));
  EXPECT_EQ(HSLToRGB(1.25, 1, 0.5), HSLToRGB(0.25, 1, 0.5));
  EXPECT_EQ(ClampInt(5, 10, 20), 10);
  EXPECT_EQ(ClampInt(25, 10, 20), 20);
  EXPECT_EQ(CeilInt(-1.5), -1);
  EXPECT_EQ(FloorInt(-1.5), -2);
}

TEST(PixelHelpers, TwoColourDetection) {
  TIEBitmap page;
  page.Allocate(5, 3, ieRGB24);
  page.Fill(0xFFFFFF);
  page.SetRGB24(2, 1, MakeRGB(0, 0, 0));
  TRGB c1, c2;
  std::unique_ptr<TIEBitmap> bw(BuildTwoColorBitmap(&page, c1, c2));
  ASSERT_TRUE(bw);
  EXPECT_EQ(c1, MakeRGB(0, 0, 0));
  EXPECT_EQ(c2, MakeRGB(255, 255, 255));
  EXPECT_FALSE(GetBit(bw->GetScanline(1), 2));  // the text pixel is 0
  EXPECT_TRUE(GetBit(bw->GetScanline(0), 0));
  // One colour beside black or white, whichever lies farther: a black page
  // is all 0, a white one all 1 inside the picture (its padding 0), a dark
  // colour 0 beside white, a light one 1 beside black.
  struct Flat {
    TRGB colour, c1, c2;
    bool bit;
  } flats[] = {{MakeRGB(0, 0, 0), MakeRGB(0, 0, 0), MakeRGB(255, 255, 255), false},
               {MakeRGB(255, 255, 255), MakeRGB(0, 0, 0), MakeRGB(255, 255, 255), true},
               {MakeRGB(255, 0, 0), MakeRGB(255, 0, 0), MakeRGB(255, 255, 255), false},
               {MakeRGB(250, 230, 40), MakeRGB(0, 0, 0), MakeRGB(250, 230, 40), true}};
  for (const Flat& f : flats) {
    TIEBitmap flat;
    flat.Allocate(3, 2, ieRGB24);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) flat.SetRGB24(x, y, f.colour);
    std::unique_ptr<TIEBitmap> one(BuildTwoColorBitmap(&flat, c1, c2));
    ASSERT_TRUE(one);
    EXPECT_EQ(c1, f.c1);
    EXPECT_EQ(c2, f.c2);
    for (int y = 0; y < 2; ++y) EXPECT_EQ(one->GetScanline(y)[0], f.bit ? 0xE0 : 0x00);
  }
  // Three colours: none, and the colours read black and white.
  page.SetRGB24(0, 0, MakeRGB(255, 0, 0));
  c1 = c2 = MakeRGB(1, 2, 3);
  EXPECT_EQ(BuildTwoColorBitmap(&page, c1, c2), nullptr);
  EXPECT_EQ(c1, MakeRGB(0, 0, 0));
  EXPECT_EQ(c2, MakeRGB(255, 255, 255));
}

TEST(PixelHelpers, FlipMonoMovesPixelZeroToTheEnd) {
  TIEBitmap b;
  b.Allocate(10, 1, ieMono1);
  b.GetScanline(0)[0] = 0x80;
  FlipBitmap(&b, false);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(GetBit(b.GetScanline(0), x), x == 9) << x;
  TIEBitmap rgb;
  rgb.Allocate(3, 2, ieRGB24);
  rgb.SetRGB24(0, 0, MakeRGB(1, 2, 3));
  FlipBitmap(&rgb, true);
  EXPECT_EQ(rgb.GetRGB24(0, 1), MakeRGB(1, 2, 3));
}

// Mirroring of 24-bit and 8-bit rows of every short width (the 24-bit rows
// go five pixels at a time, with the rest one by one), and of rows top to
// bottom, against the formula.
TEST(PixelHelpers, FlipsOfEveryWidthMatchTheFormula) {
  for (TIEPixelFormat f : {ieRGB24, ieGray8})
    for (int w = 1; w <= 23; ++w)
      for (bool vertical : {false, true}) {
        TIEBitmap b, orig;
        b.Allocate(w, 3, f);
        std::mt19937 rng(w * 7 + f);
        for (int y = 0; y < 3; ++y)
          for (int i = 0; i < b.RowLen(); ++i) b.GetScanline(y)[i] = static_cast<uint8_t>(rng());
        orig.Assign(&b);
        FlipBitmap(&b, vertical);
        const int bpp = f == ieRGB24 ? 3 : 1;
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < w; ++x) {
            const uint8_t* want = vertical ? orig.GetScanline(2 - y) + x * bpp : orig.GetScanline(y) + (w - 1 - x) * bpp;
            ASSERT_EQ(std::memcmp(b.GetScanline(y) + x * bpp, want, bpp), 0)
                << "width " << w << " format " << int(f) << " vertical " << vertical << " at " << x << "," << y;
          }
      }
}

TEST(PageEncoders, KnownOutputs) {
  int32_t w = 0, h = 0;
  FitProportional(400, 300, 100, 100, w, h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 75);
  FitProportional(1, 1000, 100, 100, w, h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 100);

  std::vector<uint8_t> out;
  const uint8_t zeros[4] = {};
  ASCII85Encode(zeros, 4, out);
  EXPECT_EQ(std::string(out.begin(), out.end()), "z~>\r\n");
  out.clear();
  ASCII85Encode(zeros, 1, out);
  EXPECT_EQ(std::string(out.begin(), out.end()), "!!~>\r\n");

  out.clear();
  const uint8_t abb[3] = {'A', 'B', 'B'};
  PackBitsEncode(abb, 3, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 'A', 'B', 0, 'B', 128}));
  out.clear();
  const uint8_t run[5] = {7, 7, 7, 7, 7};
  PackBitsEncode(run, 5, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xFC, 7, 128}));
}

TEST(IEWorkBitmap, CosineTable) {
  const int32_t* t = IECosineTable();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t[i], 0);
  EXPECT_EQ(t[127], 64);
  EXPECT_EQ(t[128], 64);
  EXPECT_EQ(t[255], 128);
  TIEWorkBitmap w(3, 2, 24);
  EXPECT_EQ(w.RowLen(), 12);
  EXPECT_EQ(w.GetScanline(0) - w.GetScanline(1), 12);
}

// Grey levels spread to three channels for rows of every length around the
// sixteen-level steps of the fast path; nothing past the row is touched.
TEST(PixelHelpers, SpreadGreyToTriplesEveryLength) {
  for (int64_t n : {0, 1, 15, 16, 17, 31, 32, 33, 6000, 6001, 6015}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> grey(static_cast<size_t>(n));
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<TRGB> target(static_cast<size_t>(n) + 1, TRGB{9, 9, 9});
    SpreadGreyToTriples(target.data(), grey.data(), n);
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(target[i], (TRGB{grey[i], grey[i], grey[i]})) << "pixel " << i;
    EXPECT_EQ(target[n], (TRGB{9, 9, 9}));
  }
}

// Colour and alpha bytes split for rows of every length around the
// four-pixel steps of the fast path; nothing past the row is touched.
TEST(PixelHelpers, SplitRGBAToTriplesEveryLength) {
  for (int64_t n : {0, 1, 4, 5, 6, 7, 9, 10, 11, 4000, 4001, 4002, 4003}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> rgba(static_cast<size_t>(n) * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 13 + 5);
    std::vector<TRGB> target(static_cast<size_t>(n) + 1, TRGB{9, 9, 9});
    std::vector<uint8_t> alpha(static_cast<size_t>(n) + 1, 9);
    SplitRGBAToTriples(target.data(), alpha.data(), rgba.data(), n);
    for (int64_t i = 0; i < n; ++i) {
      ASSERT_EQ(target[i], MakeRGBTriple(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2])) << "pixel " << i;
      ASSERT_EQ(alpha[i], rgba[4 * i + 3]) << "pixel " << i;
    }
    EXPECT_EQ(target[n], (TRGB{9, 9, 9}));
    EXPECT_EQ(alpha[n], 9);
  }
}

// Red and blue exchanged for rows of every length around the five-pixel
// steps of the fast path (its last steps and the pixels after them), into
// another row and in place; nothing past the row is touched.
TEST(PixelHelpers, CopySwapRedBlueEveryLength) {
  const TRGB one[] = {{1, 2, 3}};
  TRGB out[1];
  CopySwapRedBlue(out, one, 1);
  EXPECT_EQ(out[0], (TRGB{3, 2, 1}));

  for (int64_t n : {0, 1, 2, 4, 5, 6, 7, 10, 11, 12, 15, 16, 17, 31, 6000, 6001, 6002}) {
    SCOPED_TRACE(n);
    std::vector<TRGB> source(static_cast<size_t>(n) + 2);
    for (size_t i = 0; i < source.size(); ++i)
      source[i] = TRGB{static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 3 + 1), static_cast<uint8_t>(i * 3 + 2)};
    std::vector<TRGB> expected = source;
    for (int64_t i = 0; i < n; ++i) expected[i] = TRGB{source[i].r, source[i].g, source[i].b};

    std::vector<TRGB> target(source.size(), TRGB{7, 7, 7});
    CopySwapRedBlue(target.data(), source.data(), n);
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(target[i], expected[i]) << "pixel " << i;
    EXPECT_EQ(target[n], (TRGB{7, 7, 7}));

    std::vector<TRGB> in_place = source;
    CopySwapRedBlue(in_place.data(), in_place.data(), n);
    EXPECT_EQ(in_place, expected);

    // Into a place that begins some bytes before the pixels, overlapping
    // them: a row moved towards the start of its block.
    for (const size_t shift : {1, 2, 3, 4, 15, 16, 17, 47}) {
      std::vector<uint8_t> bytes(shift + source.size() * 3 + 1, 0xEE);
      std::memcpy(bytes.data() + shift, source.data(), source.size() * 3);
      CopySwapRedBlue(reinterpret_cast<TRGB*>(bytes.data()), reinterpret_cast<const TRGB*>(bytes.data() + shift), n);
      for (int64_t i = 0; i < n; ++i) {
        TRGB got;
        std::memcpy(&got, bytes.data() + 3 * i, 3);
        ASSERT_EQ(got, expected[i]) << "pixel " << i << ", moved by " << shift;
      }
    }
  }
}
