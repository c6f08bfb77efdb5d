// PCX and DCX on hand-made files: layouts, runs across lines, header checks,
// short files, the writer's lines, and page insertion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/io/IEIOTypes.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/PCX.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/TStream.h"

namespace {

struct Pcx {
  uint8_t version = 5, encoding = 1, bits = 8, planes = 1;
  int width = 1, height = 1;
  int bytes_per_line = 2;
  std::vector<uint32_t> ega = {};  // 16-entry palette, 0xRRGGBB
  std::vector<uint8_t> data = {};
  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> h(128, 0);
    h[0] = 10;
    h[1] = version;
    h[2] = encoding;
    h[3] = bits;
    h[8] = static_cast<uint8_t>(width - 1);
    h[9] = static_cast<uint8_t>((width - 1) >> 8);
    h[10] = static_cast<uint8_t>(height - 1);
    h[11] = static_cast<uint8_t>((height - 1) >> 8);
    h[12] = 72;
    h[14] = 72;
    for (size_t i = 0; i < ega.size() && i < 16; ++i) {
      h[16 + i * 3] = static_cast<uint8_t>(ega[i] >> 16);
      h[17 + i * 3] = static_cast<uint8_t>(ega[i] >> 8);
      h[18 + i * 3] = static_cast<uint8_t>(ega[i]);
    }
    h[65] = planes;
    h[66] = static_cast<uint8_t>(bytes_per_line);
    h[67] = static_cast<uint8_t>(bytes_per_line >> 8);
    h.insert(h.end(), data.begin(), data.end());
    return h;
  }
};

struct Read {
  TIEBitmap bitmap;
  TIOParamsVals params{nullptr};
  bool aborted = false;
  std::string reason;
  explicit Read(const std::vector<uint8_t>& bytes, bool dcx = false, int page = 0) {
    TIEMemStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    TIOProgressRec p;
    TIEReason why;
    p.Aborting = &aborted;
    p.RefusalReason = &why;
    params.DcxImageIndex = page;
    if (dcx)
      ReadDCXStream(&s, &bitmap, params, p, false);
    else
      ReadPCXStream(&s, &bitmap, params, static_cast<int64_t>(bytes.size()), p, false);
    reason = IEReasonText(why);
  }
  TRGB At(int x, int y) { return bitmap.GetPixelRGB(x, y); }
};

std::vector<uint8_t> Bytes(TMemoryStream& s) {
  const auto* b = static_cast<const uint8_t*>(s.Memory());
  return std::vector<uint8_t>(b, b + s.Size());
}

// A picture as the writer writes it: the file, and whether the writer gave
// up.
struct Written {
  std::vector<uint8_t> file;
  bool aborted = false;
  Written(TIEBitmap& picture, TIOParamsVals& params) {
    TMemoryStream s;
    TIOProgressRec p;
    p.Aborting = &aborted;
    WritePCXStream(&s, &picture, params, p);
    file = Bytes(s);
  }
};

void Solid(TIEBitmap& b, int w, int h, TRGB c) {
  b.Allocate(w, h, ieRGB24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetRGB24(x, y, c);
}

}  // namespace

TEST(PcxReader, PlanesRunsAcrossLinesAndPalettes) {
  // 16 colours in four planes of one bit: pixel 0 takes index 0b0101.
  Pcx ega{.encoding = 0, .bits = 1, .planes = 4, .width = 2, .data = {0x80, 0, 0x40, 0, 0x80, 0, 0x40, 0}};
  ega.ega.assign(16, 0);
  ega.ega[5] = 0x123456;
  ega.ega[10] = 0xABCDEF;
  Read r(ega.Build());
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.bitmap.PixelFormat(), ieRGB24);
  EXPECT_EQ(r.params.BitsPerSample, 4);
  EXPECT_EQ(r.params.SamplesPerPixel, 1);
  EXPECT_EQ(r.At(0, 0), MakeRGB(0x12, 0x34, 0x56));
  EXPECT_EQ(r.At(1, 0), MakeRGB(0xAB, 0xCD, 0xEF));

  // 24 bits, a run of three crossing from the red line into the green one.
  Pcx rgb{.planes = 3, .width = 2, .data = {0xC3, 7, 0x09, 0xC2, 0xC4, 0xC2, 0x01}};
  Read t(rgb.Build());
  ASSERT_FALSE(t.aborted);
  EXPECT_EQ(t.At(0, 0), MakeRGB(7, 7, 0xC4));
  EXPECT_EQ(t.At(1, 0), MakeRGB(7, 9, 0xC4));

  // 256 colours: the palette after the marker at the end.
  Pcx p8{.width = 2, .data = {0xC2, 200, 12}};
  p8.data.resize(3 + 768);
  p8.data[3 + 200 * 3] = 9;
  Read q(p8.Build());
  EXPECT_EQ(q.At(1, 0), MakeRGB(9, 0, 0));
  // Without room for a palette the indexes read as grey.
  p8.data.resize(2);
  Read s(p8.Build());
  ASSERT_FALSE(s.aborted);
  EXPECT_EQ(s.At(0, 0), MakeRGB(200, 200, 200));
}

TEST(PcxReader, HeadersThatCannotHoldTheirRowsAreRefused) {
  struct Case {
    const char* name;
    uint8_t bits, planes;
    int width, bytes_per_line;
    bool ok;
  } cases[] = {{"fits", 8, 1, 4, 4, true},          {"line too short", 8, 1, 5, 4, false},
               {"one-bit line too short", 1, 1, 17, 2, false}, {"no line", 8, 3, 1, 0, false},
               {"two planes of 8 bits", 8, 2, 1, 2, false},  {"16 bits", 16, 1, 1, 2, false},
               {"no planes", 8, 0, 1, 2, false},             {"five 1-bit planes", 1, 5, 1, 2, false},
               {"no planes of one bit", 1, 0, 16, 2, false}, {"one plane of no bits", 0, 1, 1, 2, false},
               {"two planes of one bit", 1, 2, 16, 2, true}};
  for (const Case& c : cases) {
    const Pcx p{.encoding = 0,
                .bits = c.bits,
                .planes = c.planes,
                .width = c.width,
                .bytes_per_line = c.bytes_per_line,
                .data = std::vector<uint8_t>(64, 1)};
    EXPECT_EQ(Read(p.Build()).aborted, !c.ok) << c.name;
  }
  // A huge image behind a few bytes.
  const Pcx big{.width = 65535, .height = 65535, .bytes_per_line = 65535, .data = {0xFF, 0}};
  EXPECT_TRUE(Read(big.Build()).aborted);
}

// A run-length header of one bit in no planes, 7168 x 1, behind 43 bytes (a
// file of 171 bytes the fuzzer found): a pixel of no bits once divided the
// data's best ratio by zero and ended the program. The layout is refused,
// saying so, in the reader and through the component.
TEST(PcxReader, PixelsOfNoBitsAreRefusedWithTheirReason) {
  Pcx p{.bits = 1, .planes = 0, .width = 7168, .bytes_per_line = 896, .data = std::vector<uint8_t>(43, 0xC1)};
  const std::vector<uint8_t> file = p.Build();
  ASSERT_EQ(file.size(), 171u);
  Read r(file);
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.reason, "The PCX file's header gives its pixels no planes: the file is damaged.");
  TIEMemStream s(file.data(), static_cast<int64_t>(file.size()));
  TImagoIO io(nullptr);
  io.LoadFromStreamOfType(&s, ieftPCX);
  EXPECT_TRUE(io.Aborted());
  EXPECT_EQ(io.AbortReason(), r.reason);
  // Layouts of real bits that no reader shares say what they are.
  p.bits = 2;
  p.planes = 3;
  EXPECT_EQ(Read(p.Build()).reason, "The PCX file's pixels are of 3 planes of 2 bits, a layout this program does not read.");
}

TEST(PcxWriter, LinesAndDepths) {
  TIEBitmap mono;
  mono.Allocate(9, 2, ieMono1);
  mono.Fill(0);
  mono.GetScanline(0)[1] = 0x80;  // pixel 8 of row 0 white
  mono.UnmapRows();
  TIOParamsVals p(nullptr);
  p.BitsPerSample = 1;
  p.SamplesPerPixel = 1;
  p.PcxCompression = 0;
  const auto file = Written(mono, p).file;
  EXPECT_EQ(file[66], 2);  // 9 pixels: 2 bytes a line
  EXPECT_EQ(file.size(), 128u + 4);
  Read r(file);
  EXPECT_EQ(r.At(8, 0), MakeRGB(255, 255, 255));

  TIEBitmap card;
  card.Allocate(11, 3, ieRGB24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 11; ++x) card.SetRGB24(x, y, MakeRGB(x * 20, y * 70, x < 5 ? 0xC5 : 3));
  for (const int bits : {24, 8, 4}) {
    TIOParamsVals q(nullptr);
    q.BitsPerSample = bits == 24 ? 8 : bits;
    q.SamplesPerPixel = bits == 24 ? 3 : 1;
    Read back(Written(card, q).file);
    ASSERT_FALSE(back.aborted) << bits;
    if (bits != 4) {
      for (int x = 0; x < 11; ++x) EXPECT_EQ(back.At(x, 2), card.GetPixelRGB(x, 2)) << bits << " " << x;
    }
  }
}

// The header stores the last column and row: a side of 65536 fits (the
// reader takes one), 65537 does not. The fuzzer found the writer refusing
// what the reader had just loaded.
TEST(PcxWriter, SidesUpTo65536Fit) {
  struct Case {
    int w, h;
    bool fits;
  } cases[] = {{1, 65536, true}, {65536, 1, true}, {1, 65537, false}};
  for (const Case& c : cases) {
    TIEBitmap mono;
    mono.Allocate(c.w, c.h, ieMono1);
    mono.Fill(0);
    TIOParamsVals p(nullptr);
    p.BitsPerSample = 1;
    p.SamplesPerPixel = 1;
    const Written w(mono, p);
    EXPECT_EQ(w.aborted, !c.fits) << c.w << "x" << c.h;
    if (!c.fits) continue;
    Read back(w.file);
    ASSERT_FALSE(back.aborted) << c.w << "x" << c.h;
    EXPECT_EQ(back.bitmap.Width(), c.w);
    EXPECT_EQ(back.bitmap.Height(), c.h);
  }
  // A line of 65536 bytes does not fit the header's 16 bits: 24 bits that
  // wide are refused, not written as a file no reader reads.
  TIEBitmap wide;
  wide.Allocate(65536, 1, ieRGB24);
  wide.Fill(0);
  TIOParamsVals p(nullptr);
  EXPECT_TRUE(Written(wide, p).aborted);
}

TEST(Dcx, PagesAreInsertedAppendedAndNeverLost) {
  TIEBitmap red, green, blue;
  Solid(red, 3, 2, MakeRGB(255, 0, 0));
  Solid(green, 3, 2, MakeRGB(0, 255, 0));
  Solid(blue, 5, 1, MakeRGB(0, 0, 255));
  TIOParamsVals p(nullptr);
  bool aborted = false;
  TIOProgressRec pr;
  pr.Aborting = &aborted;
  // The DCX begins at the stream's position.
  TMemoryStream s;
  p.DcxImageIndex = 0;
  WriteDCXStream(&s, &red, p, pr);
  p.DcxImageIndex = 7;  // past the last page: appended
  s.SetPosition(0);
  WriteDCXStream(&s, &green, p, pr);
  p.DcxImageIndex = 0;  // the first of three
  s.SetPosition(0);
  WriteDCXStream(&s, &blue, p, pr);
  ASSERT_FALSE(aborted);
  s.SetPosition(0);
  EXPECT_TRUE(IsDCXStream(&s));
  EXPECT_EQ(CountDCXImages(&s), 3);
  EXPECT_EQ(s.Position(), 0);
  const auto file = Bytes(s);
  const TRGB want[3] = {MakeRGB(0, 0, 255), MakeRGB(255, 0, 0), MakeRGB(0, 255, 0)};
  for (int page = 0; page < 3; ++page) {
    Read r(file, true, page);
    ASSERT_FALSE(r.aborted) << page;
    EXPECT_EQ(r.At(0, 0), want[page]) << page;
  }
  // A page the table does not list is no other page.
  const Read past(file, true, 9);
  EXPECT_TRUE(past.aborted);
  EXPECT_EQ(past.reason, "The DCX file has no page 9: it holds 3.");

  // The input/output component's stream save adds to the caller's DCX.
  TImagoIO io(nullptr);
  io.AttachIEBitmap(&red);
  io.Params()->DcxImageIndex = 3;
  io.SaveToStream(&s, ieftDCX);
  ASSERT_FALSE(io.Aborted());
  s.SetPosition(0);
  EXPECT_EQ(CountDCXImages(&s), 4);
  // A fresh stream saved with the index of a page loaded elsewhere still
  // receives the picture, as its only page.
  TMemoryStream fresh;
  io.Params()->DcxImageIndex = 5;
  io.SaveToStream(&fresh, ieftDCX);
  ASSERT_FALSE(io.Aborted());
  fresh.SetPosition(0);
  EXPECT_EQ(CountDCXImages(&fresh), 1);
  EXPECT_EQ(Read(Bytes(fresh), true, 0).At(0, 0), want[1]);
  // Content that is not a DCX is left alone.
  TMemoryStream other;
  other.WriteBuffer("hello", 5);
  other.SetPosition(0);
  io.SaveToStream(&other, ieftDCX);
  EXPECT_TRUE(io.Aborted());
  EXPECT_EQ(other.Size(), 5);

  // A DCX behind other data: the data before it stay, its offsets count
  // from its own start, and a second page goes in without losing the first.
  TMemoryStream behind;
  behind.WriteBuffer("head!", 5);
  p.DcxImageIndex = 0;
  WriteDCXStream(&behind, &red, p, pr);
  behind.SetPosition(5);
  WriteDCXStream(&behind, &blue, p, pr);
  ASSERT_FALSE(aborted);
  const auto both = Bytes(behind);
  EXPECT_EQ(std::string(both.begin(), both.begin() + 5), "head!");
  const std::vector<uint8_t> dcx(both.begin() + 5, both.end());
  EXPECT_EQ(Read(dcx, true, 0).At(0, 0), want[0]);
  EXPECT_EQ(Read(dcx, true, 1).At(0, 0), want[1]);
  behind.SetPosition(5);
  TIEBitmap first;
  TIOParamsVals q(nullptr);
  ReadDCXStream(&behind, &first, q, pr, false);
  ASSERT_FALSE(aborted);
  EXPECT_EQ(first.GetPixelRGB(0, 0), want[0]);
}

TEST(PcxLoad, StreamHeadersLetImagesFollowOneAnother) {
  TIEBitmap a, b;
  Solid(a, 4, 3, MakeRGB(1, 2, 3));
  Solid(b, 2, 5, MakeRGB(9, 8, 7));
  TMemoryStream s;
  TImagoIO io(nullptr);
  io.StreamHeaders = true;
  io.Params()->BitsPerSample = 8;
  io.Params()->SamplesPerPixel = 3;
  io.AttachIEBitmap(&a);
  io.SaveToStream(&s, ieftPCX);
  io.AttachIEBitmap(&b);
  io.SaveToStream(&s, ieftPCX);
  s.SetPosition(0);
  TImagoIO reader(nullptr);
  reader.LoadFromStream(&s);
  ASSERT_FALSE(reader.Aborted());
  EXPECT_EQ(reader.IEBitmap()->Width(), 4);
  reader.LoadFromStream(&s);
  ASSERT_FALSE(reader.Aborted());
  EXPECT_EQ(reader.IEBitmap()->Width(), 2);
  EXPECT_EQ(reader.IEBitmap()->GetPixelRGB(1, 4), MakeRGB(9, 8, 7));
}

namespace {

std::vector<uint8_t> WritePcx(TIEBitmap& b, TIOParamsVals& p) {
  const Written w(b, p);
  EXPECT_FALSE(w.aborted);
  return w.file;
}

// A picture of six colours, one with a byte of 0xC0 or more (which the
// run-length coding must escape), in runs and alone.
void SixColours(TIEBitmap& b, int w, int h) {
  const TRGB colours[6] = {MakeRGB(0xC5, 10, 20), MakeRGB(0, 0, 0),    MakeRGB(255, 255, 255),
                           MakeRGB(30, 200, 90),  MakeRGB(7, 7, 250), MakeRGB(128, 64, 32)};
  b.Allocate(w, h, ieRGB24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetRGB24(x, y, colours[(x / 3 + y) % 6]);
}

}  // namespace

// Every depth a record can carry is written in a layout PCX holds, rows
// and all: the file reads back as the picture. 2-bit and 3- to 7-bit
// palettes, grey with alpha and 16-bit grey take 256 colours; RGBA, CMYK,
// 5-5-5 and 16-bit colour take 24 bits; 16 colours take four planes of one
// bit. The 256-colour and 24-bit layouts need version 5 whatever the record
// says.
TEST(PcxWriter, EveryDepthIsWrittenInALayoutPcxHolds) {
  struct Case {
    int bps, spp;
    uint8_t bits, planes;
  } cases[] = {{2, 1, 8, 1}, {3, 1, 8, 1},  {5, 1, 8, 1},  {6, 1, 8, 1}, {7, 1, 8, 1},
               {8, 2, 8, 1}, {16, 1, 8, 1}, {8, 1, 8, 1},  {5, 3, 8, 3}, {16, 3, 8, 3},
               {8, 4, 8, 3}, {8, 3, 8, 3},  {4, 1, 1, 4}};
  TIEBitmap picture;
  SixColours(picture, 13, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bps << " x " << c.spp);
    TIOParamsVals p(nullptr);
    p.BitsPerSample = c.bps;
    p.SamplesPerPixel = c.spp;
    p.PcxVersion = 3;
    const auto file = WritePcx(picture, p);
    ASSERT_GT(file.size(), 128u);
    EXPECT_EQ(file[3], c.bits);
    EXPECT_EQ(file[65], c.planes);
    EXPECT_EQ(file[1], c.bits == 8 ? 5 : 3);
    // Lines of even length, but for the four planes: unpadded, as Pillow
    // reads them.
    const int bytes_per_line = file[66] | file[67] << 8;
    EXPECT_EQ(bytes_per_line, c.planes == 4 ? 2 : (13 * c.bits + 15) / 16 * 2);
    Read back(file);
    ASSERT_FALSE(back.aborted);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(back.At(x, y), picture.GetPixelRGB(x, y)) << x << "," << y;
  }
  // An RGBA page of a DCX, through the input/output component.
  TIEBitmap rgba;
  rgba.Assign(&picture);
  rgba.SetAlpha(1, 1, 100);
  TImagoIO io(nullptr);
  io.AttachIEBitmap(&rgba);
  io.Params()->BitsPerSample = 8;
  io.Params()->SamplesPerPixel = 4;
  TMemoryStream dcx;
  io.SaveToStream(&dcx, ieftDCX);
  ASSERT_FALSE(io.Aborted());
  Read page(Bytes(dcx), true);
  ASSERT_FALSE(page.aborted);
  EXPECT_EQ(page.At(4, 2), picture.GetPixelRGB(4, 2));
}

// One bit: a picture of two colours other than black and white goes into a
// 256-colour palette (most readers take a one-bit file as black and white
// whatever its header palette); black and white stays one bit, with a
// header palette of black and white.
TEST(PcxWriter, OneBitKeepsTwoColoursAndSaysBlackAndWhite) {
  TIEBitmap two;
  two.Allocate(10, 3, ieRGB24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) two.SetRGB24(x, y, (x + y) % 3 ? MakeRGB(200, 0, 0) : MakeRGB(0, 0, 160));
  TIOParamsVals p(nullptr);
  p.BitsPerSample = 1;
  p.SamplesPerPixel = 1;
  auto file = WritePcx(two, p);
  EXPECT_EQ(file[3], 8);
  EXPECT_EQ(file[65], 1);
  Read back(file);
  ASSERT_FALSE(back.aborted);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(back.At(x, 2), two.GetPixelRGB(x, 2)) << x;

  TIEBitmap bw, mono;
  bw.Allocate(10, 3, ieRGB24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) bw.SetRGB24(x, y, (x + y) % 3 ? MakeRGB(255, 255, 255) : MakeRGB(0, 0, 0));
  mono.Assign(&bw);
  mono.ConvertFormat(ieMono1);
  for (TIEBitmap* b : {&bw, &mono}) {
    file = WritePcx(*b, p);
    EXPECT_EQ(file[3], 1);
    EXPECT_EQ(file[65], 1);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 16, file.begin() + 22),
              (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    Read r(file);
    ASSERT_EQ(r.bitmap.PixelFormat(), ieMono1);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(r.At(x, 1), bw.GetPixelRGB(x, 1)) << x;
  }
}

// Run-length coding is the one coding readers agree on: the uncompressed
// option codes every byte on its own, a byte that would read as a count as
// a run of one.
TEST(PcxWriter, UncompressedCodesEveryByteAlone) {
  TIEBitmap b;
  b.Allocate(3, 1, ieRGB24);
  b.SetRGB24(0, 0, MakeRGB(0xC5, 4, 4));
  b.SetRGB24(1, 0, MakeRGB(0xC5, 4, 4));
  b.SetRGB24(2, 0, MakeRGB(0x10, 4, 0xFF));
  TIOParamsVals p(nullptr);
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 3;
  p.PcxCompression = 0;
  const auto file = WritePcx(b, p);
  EXPECT_EQ(file[2], 1);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 128, file.end()),
            (std::vector<uint8_t>{0xC1, 0xC5, 0xC1, 0xC5, 0x10, 0,  // red, padded to 4 bytes
                                  4, 4, 4, 0,                         // green
                                  4, 4, 0xC1, 0xFF, 0}));             // blue
  p.PcxCompression = 1;
  const auto runs = WritePcx(b, p);
  EXPECT_EQ(std::vector<uint8_t>(runs.begin() + 128, runs.begin() + 132),
            (std::vector<uint8_t>{0xC2, 0xC5, 0x10, 0}));
}

// A one-bit row's bits past the width are written 0, whatever the
// picture's memory held there: white with its padding set, 3 pixels wide,
// is 0xE0 and the even line's pad.
TEST(PcxWriter, OneBitRowPaddingIsWrittenZero) {
  TIEBitmap b;
  b.Allocate(3, 1, ieMono1);
  b.GetScanline(0)[0] = 0xFF;
  b.UnmapRows();
  TIOParamsVals p(nullptr);
  p.BitsPerSample = 1;
  p.SamplesPerPixel = 1;
  p.PcxCompression = 0;
  const auto file = WritePcx(b, p);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 128, file.end()), (std::vector<uint8_t>{0xC1, 0xE0, 0}));
}

// A one-bit file shows its header palette when it holds two colours other
// than black and white; black and white either way round, and a blank
// palette, read as they always did (a set bit white).
TEST(PcxReader, OneBitPaletteOfColoursIsShown) {
  struct Case {
    uint32_t zero, one;
    bool coloured;
  } cases[] = {{0xFF0000, 0x0000FF, true},  {0x102030, 0xFFFFFF, true}, {0x000000, 0xFFFFFF, false},
               {0xFFFFFF, 0x000000, false}, {0x000000, 0x000000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.zero << " " << c.one);
    const Pcx p{.encoding = 1, .bits = 1, .width = 9, .ega = {c.zero, c.one}, .data = {0xC1, 0xF0, 0x80}};
    Read r(p.Build());
    ASSERT_FALSE(r.aborted);
    auto rgb = [](uint32_t v) { return MakeRGB(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF); };
    const TRGB one = c.coloured ? rgb(c.one) : MakeRGB(255, 255, 255);
    const TRGB zero = c.coloured ? rgb(c.zero) : MakeRGB(0, 0, 0);
    EXPECT_EQ(r.bitmap.PixelFormat(), c.coloured ? ieRGB24 : ieMono1);
    EXPECT_EQ(r.params.BitsPerSample, 1);
    for (int x = 0; x < 9; ++x) EXPECT_EQ(r.At(x, 0), x < 4 || x == 8 ? one : zero) << x;
  }
}

// A header byte of an encoding no PCX file has (a byte of the 1 writers
// write, damaged): the rows are decoded as runs, every one the file's, and
// the file is flagged after its last row.
TEST(Pcx, AnEncodingNoFileHasIsReadAsRunsAndFlagged) {
  TImagoIO io(nullptr);
  io.IEBitmap()->Allocate(24, 16, ieRGB24);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 24 * 3; ++x) io.IEBitmap()->GetScanline(y)[x] = static_cast<uint8_t>(x < 30 ? y * 9 : x * 7);
  TMemoryStream s;
  io.SaveToStream(&s, ieftPCX);
  std::vector<uint8_t> file = Bytes(s);
  ASSERT_EQ(file[2], 1);
  file[2] = 8;
  TImagoIO damaged(nullptr);
  damaged.LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), ieftPCX);
  EXPECT_TRUE(damaged.Aborted());
  EXPECT_EQ(damaged.ValidRows(), 16);
  EXPECT_EQ(damaged.AbortReason(), "The PCX file's header gives an encoding no PCX file has (8): the file is damaged.");
  ASSERT_EQ(damaged.IEBitmap()->Height(), 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 24; ++x) ASSERT_EQ(damaged.IEBitmap()->GetPixelRGB(x, y), io.IEBitmap()->GetPixelRGB(x, y));
}
