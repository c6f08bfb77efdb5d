// The TIFF writer: layouts chosen from the parameters, strip sizes, pages
// inserted into a chain, metadata blocks, and what it writes read back.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/io/formats/TIFFDirectory.h"
#include "imaging/io/formats/TIFFLZW.h"
#include "imaging/model/TIEMask.h"
#include "rtl/Exception.h"
#include "rtl/TThreadPool.h"

using namespace codec;

namespace {

std::vector<uint8_t> Write(TIEBitmap& b, TIOParamsVals& p) {
  TMemoryStream s;
  Progress pr;
  EXPECT_EQ(WriteTIFFStream(&s, false, &b, p, pr.rec), 1);
  EXPECT_FALSE(pr.aborted);
  return Bytes(s);
}

// The first page's directory of a file we wrote (little-endian).
struct Dir {
  std::vector<uint8_t> file;
  std::unique_ptr<TIEMemStream> stream;
  std::unique_ptr<TTIFFDirectory> dir;
  explicit Dir(std::vector<uint8_t> f, int page = 0) : file(std::move(f)) {
    stream = std::make_unique<TIEMemStream>(file.data(), static_cast<int64_t>(file.size()));
    dir = std::make_unique<TTIFFDirectory>(stream.get(), 0, false);
    uint32_t at = file[4] | file[5] << 8 | file[6] << 16 | static_cast<uint32_t>(file[7]) << 24;
    for (int i = 0; i < page; ++i) {
      const uint32_t n = file[at] | file[at + 1] << 8;
      const size_t q = at + 2 + n * 12;
      at = file[q] | file[q + 1] << 8 | file[q + 2] << 16 | static_cast<uint32_t>(file[q + 3]) << 24;
    }
    EXPECT_TRUE(dir->Load(at));
  }
  int64_t Int(uint16_t tag, int64_t def = -1) const { return dir->GetTIFFTagInt(tag, def); }
  uint32_t Count(uint16_t tag) const {
    const TTIFFEntry* e = dir->Entry(tag);
    return e ? e->Count : 0;
  }
};

void Read(const std::vector<uint8_t>& file, TIEBitmap& b, int page = 0) {
  TIEMemStream s(file.data(), static_cast<int64_t>(file.size()));
  TIOParamsVals p(nullptr);
  p.TiffImageIndex = page;
  Progress pr;
  std::unique_ptr<TIEMask> alpha;
  int32_t pages = 0;
  ReadTIFFStream(&b, &s, pages, &p, pr.rec, /*ParamsOnly=*/false, alpha, /*RelativeOffsets=*/false,
                 /*NoAlpha=*/false, /*Thumbnail=*/false);
  EXPECT_FALSE(pr.aborted);
  if (alpha) b.GetAlphaChannel()->CopyFromTIEMask(alpha.get());
}

// LZW routines that count their calls and hand on to the built-in codec.
int lzw_encodes = 0, lzw_decodes = 0;
bool CountingEncode(const uint8_t* Data, int64_t Count, TStream* Stream, TTIFFLZWEncodeHandle& State) {
  ++lzw_encodes;
  return TIFFLZWEncode(Data, Count, Stream, State);
}
const uint8_t* CountingDecode(const uint8_t* Data, int64_t Size, int32_t L, TTIFFLZWDecodeHandle& State) {
  ++lzw_decodes;
  return TIFFLZWDecode(Data, Size, L, State);
}

// Installs the given defaults for one test and puts the built-in ones back.
struct DefaultLZW {
  DefaultLZW(TTIFFLZWDecompressProc d, TTIFFLZWCompressProc c) {
    DefaultTIFFLZWDecompress = d;
    DefaultTIFFLZWCompress = c;
  }
  ~DefaultLZW() {
    DefaultTIFFLZWDecompress = TIFFLZWDecode;
    DefaultTIFFLZWCompress = TIFFLZWEncode;
  }
};

}  // namespace

// A record's LZW routines code the strips in place of the built-in codec;
// a record without them falls back on the installed defaults, and with no
// encoder at all the rows are stored uncompressed and an LZW page is refused.
TEST(TiffWriter, LzwRoutinesOfTheRecordAreUsed) {
  TIEBitmap b;
  FillBitmap(b, 9, 5, Picture(9, 5));
  TIOParamsVals p(nullptr);
  EXPECT_EQ(p.TiffLZWCompress, DefaultTIFFLZWCompress);
  EXPECT_EQ(p.TiffLZWDecompress, DefaultTIFFLZWDecompress);
  p.TiffCompression = 5;
  p.TiffLZWCompress = CountingEncode;
  lzw_encodes = 0;
  const std::vector<uint8_t> lzw = Write(b, p);
  EXPECT_EQ(Dir(lzw).Int(259), 5);
  EXPECT_GE(lzw_encodes, 5 + 1);  // every row and the closing call

  for (const bool own : {true, false}) {
    TIEMemStream s(lzw.data(), static_cast<int64_t>(lzw.size()));
    TIOParamsVals r(nullptr);
    TIEBitmap got;
    if (own) r.TiffLZWDecompress = CountingDecode;
    DefaultLZW defaults(own ? nullptr : CountingDecode, TIFFLZWEncode);
    if (!own) r.TiffLZWDecompress = nullptr;
    Progress pr;
    std::unique_ptr<TIEMask> alpha;
    int32_t pages = 0;
    lzw_decodes = 0;
    ReadTIFFStream(&got, &s, pages, &r, pr.rec, /*ParamsOnly=*/false, alpha,
                   /*RelativeOffsets=*/false, /*NoAlpha=*/false, /*Thumbnail=*/false);
    ASSERT_FALSE(pr.aborted) << own;
    EXPECT_GE(lzw_decodes, 5) << own;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x) ASSERT_EQ(got.GetRGB24(x, y), b.GetRGB24(x, y)) << x << "," << y;
  }

  {
    DefaultLZW none(nullptr, nullptr);
    TIOParamsVals q(nullptr);
    EXPECT_EQ(q.TiffLZWCompress, nullptr);
    q.TiffCompression = 5;
    const std::vector<uint8_t> plain = Write(b, q);
    EXPECT_EQ(Dir(plain).Int(259), 1);
    EXPECT_EQ(q.TiffCompression, 0);  // the record says so
    EXPECT_EQ(Dir(plain).Int(317, 1), 1);  // no predictor either
    TIEMemStream s(lzw.data(), static_cast<int64_t>(lzw.size()));
    TIEBitmap got;
    Progress pr;
    std::unique_ptr<TIEMask> alpha;
    int32_t pages = 0;
    ReadTIFFStream(&got, &s, pages, &q, pr.rec, /*ParamsOnly=*/false, alpha,
                   /*RelativeOffsets=*/false, /*NoAlpha=*/false, /*Thumbnail=*/false);
    EXPECT_TRUE(pr.aborted);
  }
}

// Two colours at one bit keep their colours: a one-bit palette, under the
// asked compression where it holds a palette, under LZW where a fax coding
// (black and white only) was asked; JPEG, which has no one-bit samples,
// takes the picture as it is. Black and white stays a bilevel page.
TEST(TiffWriter, TwoColoursAtOneBitKeepTheirColours) {
  TIEBitmap b;
  b.Allocate(19, 5, ieRGB24);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 19; ++x)
      b.SetRGB24(x, y, x < 10 ? MakeRGBTriple(20, 30, 110) : MakeRGBTriple(240, 140, 20));  // navy, orange
  b.SetRGB24(3, 2, MakeRGBTriple(240, 140, 20));
  struct Case {
    uint8_t asked;
    int64_t compression, photometric;
  } cases[] = {{0, 1, 3}, {1, 5, 3}, {2, 5, 3}, {3, 5, 3}, {4, 5, 3}, {5, 5, 3}, {8, 32773, 3}, {7, 7, 6}, {6, 6, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.asked});
    TIOParamsVals p(nullptr);
    p.BitsPerSample = 1;
    p.SamplesPerPixel = 1;
    p.TiffCompression = c.asked;
    p.TiffJpegQuality = 95;
    const Dir d(Write(b, p));
    EXPECT_EQ(d.Int(259), c.compression);
    EXPECT_EQ(d.Int(262), c.photometric);
    TIEBitmap back;
    Read(d.file, back);
    ASSERT_EQ(back.Width(), 19);
    if (c.photometric == 3) {
      EXPECT_EQ(d.Int(258), 1);
      EXPECT_EQ(d.Count(320), 6u);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 19; ++x) ASSERT_EQ(back.GetPixelRGB(x, y), b.GetPixelRGB(x, y)) << x << "," << y;
    } else {
      // Away from the edge that chroma subsampling blurs.
      const TRGB navy = back.GetPixelRGB(6, 0), orange = back.GetPixelRGB(15, 4);
      EXPECT_NEAR(navy.r, 20, 24);
      EXPECT_NEAR(navy.b, 110, 24);
      EXPECT_NEAR(orange.r, 240, 24);
      EXPECT_NEAR(orange.g, 140, 24);
    }
  }
  // Black and white stays bilevel, under a fax coding too.
  TIEBitmap bw;
  bw.Allocate(9, 3, ieRGB24);
  bw.Fill(0);
  for (int x = 0; x < 9; ++x) bw.SetRGB24(x, 1, MakeRGBTriple(255, 255, 255));
  for (uint8_t asked : {0, 4}) {
    TIOParamsVals p(nullptr);
    p.BitsPerSample = 1;
    p.SamplesPerPixel = 1;
    p.TiffCompression = asked;
    const Dir d(Write(bw, p));
    EXPECT_EQ(d.Int(262), asked == 4 ? 0 : 1);
    EXPECT_EQ(d.Count(320), 0u);
    TIEBitmap back;
    Read(d.file, back);
    ASSERT_EQ(back.PixelFormat(), ieMono1);
    EXPECT_EQ(back.GetPixelRGB(4, 0), MakeRGBTriple(0, 0, 0));
    EXPECT_EQ(back.GetPixelRGB(4, 1), MakeRGBTriple(255, 255, 255));
  }
  // A picture of more colours asked for at one bit under a record that says
  // palette (a palette file's, as read) is reduced to black and white and
  // written as such, not as palette samples without their colour map.
  TIEBitmap many;
  many.Allocate(8, 4, ieRGB24);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) many.SetRGB24(x, y, MakeRGBTriple(uint8_t(x * 32), uint8_t(y * 60), 90));
  for (uint8_t asked : {0, 5, 4}) {
    SCOPED_TRACE(int{asked});
    TIOParamsVals p(nullptr);
    p.BitsPerSample = 1;
    p.SamplesPerPixel = 1;
    p.TiffPhotometric = 3;
    p.TiffCompression = asked;
    const Dir d(Write(many, p));
    EXPECT_LE(d.Int(262), 1);
    EXPECT_EQ(d.Count(320), 0u);
    TIEBitmap back;
    Read(d.file, back);
    ASSERT_EQ(back.PixelFormat(), ieMono1);
    EXPECT_EQ(back.GetPixelRGB(0, 0), MakeRGBTriple(0, 0, 0));
    EXPECT_EQ(back.GetPixelRGB(7, 3), MakeRGBTriple(255, 255, 255));
  }
}

// A one-bit row's bits past the width are written 0, whatever the
// picture's memory held there.
TEST(TiffWriter, OneBitRowPaddingIsWrittenZero) {
  TIEBitmap b;
  b.Allocate(3, 2, ieMono1);
  for (int y = 0; y < 2; ++y) {
    b.GetScanline(y)[0] = 0xFF;
    b.UnmapRows();
  }
  TIOParamsVals p(nullptr);
  p.BitsPerSample = 1;
  p.SamplesPerPixel = 1;
  p.TiffCompression = 0;
  const Dir d(Write(b, p));
  ASSERT_EQ(d.Int(259), 1);
  const auto at = static_cast<size_t>(d.Int(273));
  ASSERT_LE(at + 2, d.file.size());
  EXPECT_EQ(d.file[at], 0xE0);
  EXPECT_EQ(d.file[at + 1], 0xE0);
}

// A coding that cannot hold the picture is replaced, and the record then
// says what the page holds, in the codes the reader gives: fax codings,
// which hold one bit, write a picture of more uncompressed; an unknown code
// writes none; a palette picture takes only LZW or PackBits.
TEST(TiffWriter, TheRecordSaysTheCompressionWritten) {
  TIEBitmap colour, bw;
  FillBitmap(colour, 9, 5, Picture(9, 5));
  bw.Allocate(9, 5, ieMono1);
  bw.Fill(0);
  for (int x = 0; x < 9; x += 2) bw.SetRGB24(x, 2, MakeRGBTriple(255, 255, 255));
  const struct {
    const char* name;
    TIEBitmap* picture;
    int bits, samples;
    uint8_t asked;
    int64_t tag;
    uint8_t reported;
  } cases[] = {
      {"colour, none", &colour, 8, 3, 0, 1, 0},      {"colour, CCITT 1D", &colour, 8, 3, 1, 1, 0},
      {"colour, G3 1D", &colour, 8, 3, 2, 1, 0},     {"colour, G3 2D", &colour, 8, 3, 3, 1, 0},
      {"colour, G4", &colour, 8, 3, 4, 1, 0},        {"colour, LZW", &colour, 8, 3, 5, 5, 5},
      {"colour, JPEG", &colour, 8, 3, 7, 7, 7},      {"colour, PackBits", &colour, 8, 3, 8, 32773, 8},
      {"colour, unknown", &colour, 8, 3, 9, 1, 0},   {"palette, JPEG", &colour, 8, 1, 7, 1, 0},
      {"palette, G4", &colour, 8, 1, 4, 1, 0},       {"one bit, CCITT 1D", &bw, 1, 1, 1, 2, 1},
      {"one bit, G3 1D", &bw, 1, 1, 2, 3, 2},        {"one bit, G3 2D", &bw, 1, 1, 3, 3, 3},
      {"one bit, G4", &bw, 1, 1, 4, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIOParamsVals p(nullptr);
    p.BitsPerSample = c.bits;
    p.SamplesPerPixel = c.samples;
    p.TiffCompression = c.asked;
    const Dir d(Write(*c.picture, p));
    EXPECT_EQ(d.Int(259), c.tag);
    EXPECT_EQ(p.TiffCompression, c.reported);
  }
}

// Palette and grey samples of 3, 5, 6 and 7 bits, which baseline readers
// refuse, are written 4 or 8 bits wide; the colours stay. Grey held as
// 8-bit levels (a grey TIFF as read) goes the same way, its levels scaled
// to the written depth, as readers stretch them back; so does a picture
// held in a palette of 256 entries (a palette TIFF as read), whose indexes
// are no indexes of the smaller palette.
TEST(TiffWriter, PaletteDepthsBetweenFourAndEightAreWrittenWide) {
  TIEBitmap colours, greys;
  colours.Allocate(16, 8, ieRGB24);
  greys.Allocate(16, 8, ieRGB24);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      // 8 colours, and 8 greys.
      const int i = (x + y) % 8;
      colours.SetRGB24(x, y, MakeRGBTriple(static_cast<uint8_t>(i * 30), static_cast<uint8_t>(200 - i * 20), 77));
      const auto v = static_cast<uint8_t>(i * 255 / 7);
      greys.SetRGB24(x, y, MakeRGBTriple(v, v, v));
    }
  TIEBitmap levels;
  levels.Assign(&greys);
  levels.ConvertFormat(ieGray8);
  ASSERT_EQ(levels.GetPixelRGB(1, 0), greys.GetPixelRGB(1, 0));
  // The 8 colours at entries 0, 30, .., 210 of 256.
  TIEBitmap indexed;
  indexed.Allocate(16, 8, iePalette8);
  for (int i = 0; i < 256; ++i) indexed.SetPaletteEntry(i, MakeRGBTriple(0, 0, 0));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const int i = (x + y) % 8;
      indexed.SetPaletteEntry(i * 30, colours.GetPixelRGB(x, y));
      indexed.SetByte(x, y, static_cast<uint8_t>(i * 30));
    }
  struct Case {
    TIEBitmap* bitmap;
    int bits, written;
  } cases[] = {{&colours, 3, 4}, {&colours, 5, 8}, {&colours, 6, 8}, {&colours, 7, 8}, {&greys, 3, 4},
               {&greys, 5, 8},   {&colours, 4, 4}, {&colours, 2, 2}, {&levels, 2, 2},  {&levels, 3, 4},
               {&levels, 4, 4},  {&levels, 5, 8},  {&levels, 7, 8},  {&levels, 16, 16}, {&indexed, 3, 4},
               {&indexed, 4, 4}, {&indexed, 6, 8}};
  for (const Case& c : cases) {
    const bool grey = c.bitmap == &greys || c.bitmap == &levels;
    SCOPED_TRACE(std::to_string(c.bits) + (grey ? " grey" : " colour"));
    TIOParamsVals p(nullptr);
    p.BitsPerSample = c.bits;
    p.SamplesPerPixel = 1;
    p.TiffPhotometric = 3;
    const Dir d(Write(*c.bitmap, p));
    EXPECT_EQ(d.Int(258), c.written);
    EXPECT_EQ(p.BitsPerSample, c.written);
    // The eight greys of a colour bitmap fit four bits but are no levels of
    // four-bit grey samples: a palette keeps them.
    const bool palette = !grey || (c.bitmap == &greys && c.written < 8);
    EXPECT_EQ(d.Int(262), palette ? 3 : 1);
    if (palette) {
      EXPECT_EQ(d.Count(320), 3u << c.written);
    }
    if (c.bits < 3 && !grey) continue;  // two bits hold four of the eight colours
    TIEBitmap back;
    Read(d.file, back);
    // Grey samples of a grey bitmap are the written depth's own levels:
    // within half a step of it (4 bits read back in steps of 17).
    const int tolerance = c.bitmap == &levels ? 255 / ((1 << c.written) - 1) / 2 : 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const TRGB a = back.GetPixelRGB(x, y), b = c.bitmap->GetPixelRGB(x, y);
        ASSERT_NEAR(a.r, b.r, tolerance) << x << "," << y;
        ASSERT_NEAR(a.g, b.g, tolerance) << x << "," << y;
        ASSERT_NEAR(a.b, b.b, tolerance) << x << "," << y;
      }
  }
}

// A colour image asked for at one bit with JPEG compression: JPEG has no
// one-bit samples, and the two colours go as they are. (They once went
// through a one-bit copy turned back to RGB, black and white; that second
// copy once replaced the first while being made from it, a read of freed
// memory.)
TEST(TiffWriter, OneBitWithJPEGCompressionWritesTheTwoColours) {
  TIEBitmap b;
  b.Allocate(16, 16, ieRGB24);
  b.Fill(0);
  for (int y = 8; y < 16; ++y)
    for (int x = 0; x < 16; ++x) b.SetRGB24(x, y, MakeRGBTriple(200, 30, 30));
  for (uint8_t compression : {6, 7}) {
    TIOParamsVals p(nullptr);
    p.BitsPerSample = 1;
    p.SamplesPerPixel = 1;
    p.TiffCompression = compression;
    const Dir d(Write(b, p));
    EXPECT_EQ(d.Int(259), compression);
    TIEBitmap back;
    Read(d.file, back);
    ASSERT_EQ(back.Width(), 16);
    const TRGB top = back.GetPixelRGB(4, 2), bottom = back.GetPixelRGB(4, 12);
    EXPECT_LT(top.r + top.g + top.b, 3 * 8) << int{compression};
    EXPECT_NEAR(bottom.r, 200, 24) << int{compression};
    EXPECT_NEAR(bottom.g, 30, 24) << int{compression};
    EXPECT_NEAR(bottom.b, 30, 24) << int{compression};
  }
}

// JPEG samples are 8 bits wide whatever depth was asked: a black-and-white
// or grey picture asked for at one bit under JPEG, in each colour space of
// the JPEG page, says 8 bits a sample, as its JPEG data hold (libtiff
// refuses a page whose depth and data disagree). The page reads back.
TEST(TiffWriter, JPEGPagesSayEightBitsASampleWhateverDepthWasAsked) {
  TIEBitmap mono;
  mono.Allocate(16, 16, ieMono1);
  mono.Fill(0);
  for (int y = 0; y < 16; ++y)
    for (int x = 8; x < 16; ++x) mono.GetScanline(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));  // white
  TIEBitmap grey;
  grey.Assign(&mono);
  grey.ConvertFormat(ieGray8);
  for (TIEBitmap* b : {&mono, &grey})
    for (int space : {0, 1, 2}) {
      SCOPED_TRACE(std::string(b == &mono ? "black and white" : "grey") + ", JPEG colour space " +
                   std::to_string(space));
      TIOParamsVals p(nullptr);
      p.BitsPerSample = 1;
      p.SamplesPerPixel = 1;
      p.TiffPhotometric = 1;
      p.TiffCompression = 7;
      p.TiffJpegColorSpace = static_cast<uint8_t>(space);
      TIEBitmap source;
      source.Assign(b);
      const Dir d(Write(source, p));
      EXPECT_EQ(d.Int(259), 7);
      EXPECT_EQ(d.Int(258), 8);
      EXPECT_EQ(p.BitsPerSample, 8);
      TIEBitmap back;
      Read(d.file, back);
      ASSERT_EQ(back.Width(), 16);
      EXPECT_LT(back.GetPixelRGB(2, 8).g, 24);
      EXPECT_GT(back.GetPixelRGB(13, 8).g, 231);
    }
}

TEST(TiffWriter, LayoutsFollowTheParameters) {
  TIEBitmap grey;
  grey.Allocate(5, 2, ieRGB24);
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 2; ++y) grey.SetRGB24(x, y, TRGB{static_cast<uint8_t>(x * 50), static_cast<uint8_t>(x * 50), static_cast<uint8_t>(x * 50)});
  {
    // Fax compression of an 8-bit grey image: written uncompressed.
    TIOParamsVals p(nullptr);
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 1;
    p.TiffCompression = 4;
    const Dir d(Write(grey, p));
    EXPECT_EQ(d.Int(259), 1);
  }
  {
    // Palette photometric on a grey image: grey, no colour map.
    TIOParamsVals p(nullptr);
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 1;
    p.TiffPhotometric = 3;
    const Dir d(Write(grey, p));
    EXPECT_EQ(d.Int(262), 1);
    EXPECT_EQ(d.Count(320), 0u);
    TIEBitmap back;
    Read(d.file, back);
    EXPECT_EQ(back.GetPixelRGB(3, 1), MakeRGBTriple(150, 150, 150));
  }
}

TEST(TiffWriter, StripSizes) {
  struct Case {
    int w, h;
    int64_t rows_per_strip;
    uint32_t strips;
  } cases[] = {{1000, 300, 300, 1}, {10000, 300, 17, 18}, {400000, 1, 1, 1}};
  for (const Case& c : cases) {
    TIEBitmap b;
    b.Allocate(c.w, c.h, ieRGB24);
    b.Fill(0);
    TIOParamsVals p(nullptr);
    const Dir d(Write(b, p));
    EXPECT_EQ(d.Int(278), c.rows_per_strip) << c.w;
    EXPECT_EQ(d.Count(273), c.strips) << c.w;
    if (c.strips == 18) {
      EXPECT_EQ(d.dir->GetTIFFTagItem(279, 17), 11u * 30000u);
    }
  }
}

TEST(TiffWriter, PagesInsertedIntoAChain) {
  auto page = [](uint8_t v) {
    auto b = std::make_unique<TIEBitmap>();
    b->Allocate(2, 2, ieRGB24);
    b->Fill(0);
    b->SetRGB24(0, 0, MakeRGBTriple(v, v, v));
    return b;
  };
  TMemoryStream s;
  Progress pr;
  TIOParamsVals p(nullptr);
  EXPECT_EQ(WriteTIFFStream(&s, false, page(10).get(), p, pr.rec), 1);
  p.TiffImageIndex = 0;
  EXPECT_EQ(WriteTIFFStream(&s, true, page(20).get(), p, pr.rec), 2);  // first
  p.TiffImageIndex = 7;
  EXPECT_EQ(WriteTIFFStream(&s, true, page(30).get(), p, pr.rec), 3);  // appended
  p.TiffImageIndex = 1;
  EXPECT_EQ(WriteTIFFStream(&s, true, page(40).get(), p, pr.rec), 4);  // second
  EXPECT_FALSE(pr.aborted);
  const std::vector<uint8_t> file = Bytes(s);
  TIEMemStream m(file.data(), static_cast<int64_t>(file.size()));
  EXPECT_EQ(CountTIFFImages(&m), 4);
  const uint8_t want[] = {20, 40, 10, 30};
  for (int i = 0; i < 4; ++i) {
    TIEBitmap b;
    Read(file, b, i);
    EXPECT_EQ(b.GetPixelRGB(0, 0).r, want[i]) << i;
  }
  // Only little-endian TIFF streams take pages.
  TMemoryStream other;
  other.Write("MM\0*\0\0\0\0", 8);
  Progress pr2;
  EXPECT_EQ(WriteTIFFStream(&other, true, page(1).get(), p, pr2.rec), 0);
  EXPECT_TRUE(pr2.aborted);
  EXPECT_EQ(other.Size(), 8);
}

TEST(TiffWriter, MetadataBlocksAndAlpha) {
  TIEBitmap b;
  b.Allocate(3, 2, ieRGB24);
  b.Fill(0);
  b.SetAlpha(1, 1, 77);
  TIOParamsVals p(nullptr);
  const uint8_t iptc12[] = {0x1C, 2, 5, 0, 7, 'c', 'a', 'p', 't', 'i', 'o', 'n'};
  p.IPTCInfoList.LoadFromBuffer(iptc12, 12);
  const Dir d(Write(b, p));
  // Alpha travels as a fourth sample marked unassociated.
  EXPECT_EQ(d.Int(277), 4);
  EXPECT_EQ(d.Int(338), 2);
  const std::vector<uint8_t> block = d.dir->GetTIFFTagData(33723);
  EXPECT_EQ(block.size() % 4, 0u);
  EXPECT_EQ(d.Count(33723) * 4, block.size());
  TIEBitmap back;
  Read(d.file, back);
  ASSERT_TRUE(back.HasAlphaChannel());
  EXPECT_EQ(back.GetAlpha(1, 1), 77);
  EXPECT_EQ(back.GetAlpha(0, 0), 255);
}

TEST(TiffWriter, ShortWritesLeaveNoDirectory) {
  ShortStream s(100);
  TIEBitmap b;
  b.Allocate(40, 40, ieRGB24);
  b.Fill(0);
  TIOParamsVals p(nullptr);
  for (uint8_t c : {uint8_t{0}, uint8_t{5}, uint8_t{8}}) {
    p.TiffCompression = c;
    Progress pr;
    s.SetSize(0);
    // The stream's refusal rises to the save, which records it; the
    // record's LZW encoder answers a write taken short with false, and the
    // writer refuses the page.
    if (c == 5) {
      WriteTIFFStream(&s, false, &b, p, pr.rec);
      EXPECT_TRUE(pr.aborted);
    } else {
      EXPECT_THROW(WriteTIFFStream(&s, false, &b, p, pr.rec), EWriteError);
    }
    // The header was never patched.
    const std::vector<uint8_t> file = Bytes(s);
    EXPECT_EQ(file[0], 0);
  }
}

// IPTC blocks of every length modulo 4 are padded to the whole LONGs their
// count claims, and read back with their datasets.
TEST(TiffWriter, IptcBlocksArePaddedToTheirCount) {
  TIEBitmap b;
  b.Allocate(2, 2, ieRGB24);
  b.Fill(0);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    TIOParamsVals p(nullptr);
    const std::vector<uint8_t> caption(static_cast<size_t>(n), 'a');
    p.IPTCInfoList.AddItem(2, 120, caption.data(), n);
    const Dir d(Write(b, p));
    const TTIFFEntry* e = d.dir->Entry(33723);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Type, 4);
    // The claimed bytes are all in the file, before the directory.
    EXPECT_LE(e->Value + d.Count(33723) * 4, d.file.size());
    const std::vector<uint8_t> block = d.dir->GetTIFFTagData(33723);
    EXPECT_EQ(block.size(), d.Count(33723) * 4u);
    TIEMemStream s(d.file.data(), static_cast<int64_t>(d.file.size()));
    TIOParamsVals back(nullptr);
    Progress pr;
    std::unique_ptr<TIEMask> alpha;
    int32_t pages = 0;
    ReadTIFFStream(nullptr, &s, pages, &back, pr.rec, /*ParamsOnly=*/true, alpha,
                   /*RelativeOffsets=*/false, /*NoAlpha=*/false, /*Thumbnail=*/false);
    // The record version the block starts with, then the caption.
    ASSERT_EQ(back.IPTCInfoList.GetCount(), 2);
    EXPECT_EQ(back.IPTCInfoList.GetDataSet(1), 120);
  }
}

// LZW strips coded on the pool's threads make the file a save in order
// makes, byte for byte, for every layout the strips hold: colour with the
// predictor, colour with alpha, palette indexes and grey. A stream that
// takes only part of the page stops the threaded save as it stops the
// other, without a directory.
TEST(TiffWriter, LzwStripsOnThreadsAreTheFileOfASaveInOrder) {
  constexpr int kW = 1200, kH = 1000;  // six strips of colour
  auto photo = [](TIEBitmap& b, TIEPixelFormat f) {
    b.Allocate(kW, kH, f);
    uint32_t seed = 99;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        seed = seed * 1103515245u + 12345u;
        const int n = static_cast<int>(seed >> 16 & 7);
        if (f == ieGray8) b.SetByte(x, y, static_cast<uint8_t>(x / 5 + y / 7 + n));
        else b.SetRGB24(x, y, MakeRGBTriple(uint8_t(x / 5 + n), uint8_t(y / 4 + n), uint8_t((x + y) / 9)));
      }
  };
  struct Case {
    const char* name;
    TIEPixelFormat format;
    bool alpha;
    int32_t bits, samples;
  } cases[] = {{"colour", ieRGB24, false, 8, 3},
               {"colour and alpha", ieRGB24, true, 8, 3},
               {"palette", ieRGB24, false, 8, 1},
               {"grey", ieGray8, false, 8, 1}};
  TThreadPool& pool = TThreadPool::Shared();
  const int32_t threads = pool.MaxThreads();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap b;
    photo(b, c.format);
    if (c.alpha)
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) b.SetAlpha(x, y, static_cast<uint8_t>(x * y));
    ASSERT_EQ(b.Location(), ieMemory);
    std::vector<uint8_t> files[2];
    for (int k = 0; k < 2; ++k) {
      pool.SetMaxThreads(k == 0 ? 1 : std::max(threads, 4));
      TIOParamsVals p(nullptr);
      p.TiffCompression = 5;
      p.BitsPerSample = c.bits;
      p.SamplesPerPixel = c.samples;
      files[k] = Write(b, p);
    }
    pool.SetMaxThreads(threads);
    EXPECT_GE(Dir(files[1]).Count(273), 2u);
    EXPECT_TRUE(files[0] == files[1]);
  }

  ShortStream s(700000);
  TIEBitmap b;
  photo(b, ieRGB24);
  pool.SetMaxThreads(std::max(threads, 4));
  TIOParamsVals p(nullptr);
  p.TiffCompression = 5;
  Progress pr;
  // The refusal rises past the coding threads, which end first.
  EXPECT_THROW(WriteTIFFStream(&s, false, &b, p, pr.rec), EWriteError);
  pool.SetMaxThreads(threads);
  EXPECT_EQ(Bytes(s)[0], 0);
}
