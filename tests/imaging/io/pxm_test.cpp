// The portable any-map reader and writer and the wireless bitmap on
// hand-made files: every kind, comments, maximum values (0, below 255,
// 16 bits), samples above the maximum, and hostile sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/io/IEIOTypes.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/PXM.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/TStream.h"
#include "rtl/TThreadPool.h"

namespace {

struct Read {
  TIEBitmap bitmap;
  TIOParamsVals params{nullptr};
  bool aborted = false;
  TIEFaultLog faults;
  Read(const std::string& bytes, bool native = false, bool wbmp = false) {
    params.IsNativePixelFormat = native;
    TIEMemStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    TIOProgressRec p;
    p.Aborting = &aborted;
    p.Faults = &faults;
    if (wbmp)
      ReadWBMPStream(&s, &bitmap, params, false, p);
    else
      ReadPXMStream(&s, &bitmap, params, false, p);
  }
  TRGB At(int x, int y) { return bitmap.GetPixelRGB(x, y); }
  // The row of the first fault met in the data; -1: none.
  int64_t FaultRow() const { return faults.First() ? faults.First()->Row : -1; }
};

std::string Write(TIEBitmap* b, TIOParamsVals& p, bool wbmp = false) {
  TMemoryStream s;
  bool aborted = false;
  TIOProgressRec r;
  r.Aborting = &aborted;
  if (wbmp)
    WriteWBMPStream(&s, b, r);
  else
    WritePXMStream(&s, b, p, r);
  EXPECT_FALSE(aborted);
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

TRGB Grey(uint8_t v) { return TRGB{v, v, v}; }

// Runs Body with the program's pool at one thread: the row-by-row road that
// large pictures are measured against.
template <typename F>
auto OnOneThread(const F& Body) {
  TThreadPool& pool = TThreadPool::Shared();
  const int32_t threads = pool.MaxThreads();
  pool.SetMaxThreads(1);
  auto result = Body();
  pool.SetMaxThreads(threads);
  return result;
}

// A picture large enough to be read and written in bands on the pool's
// threads; its height divides into no even bands, its rows are not a whole
// number of words.
constexpr int kBigWidth = 1001, kBigHeight = 2797;
// A picture three times as tall for writing: 24 MB of colour.
constexpr int kBigWriteHeight = kBigHeight * 3;

// Samples of a smooth pattern with some noise, Bytes a sample, big-endian.
std::string BigSamples(int64_t samples, int bytes) {
  std::string s(static_cast<size_t>(samples * bytes), '\0');
  uint32_t noise = 12345;
  for (int64_t i = 0; i < samples; ++i) {
    noise = noise * 1103515245u + 12345u;
    const uint32_t v = static_cast<uint32_t>(i * 7 / 3) + (noise >> 28);
    for (int k = 0; k < bytes; ++k) s[static_cast<size_t>(i * bytes + k)] = static_cast<char>(v >> (8 * (bytes - 1 - k)));
  }
  return s;
}

// Every row's pixel bytes of a bitmap, in order.
std::string Pixels(TIEBitmap& b) {
  std::string all;
  const int64_t row = (int64_t{b.Width()} * IEBitsPerPixel[b.PixelFormat()] + 7) / 8;
  for (int32_t y = 0; y < b.Height(); ++y) all.append(reinterpret_cast<const char*>(b.GetScanline(y)), row);
  return all;
}

}  // namespace

TEST(PxmReader, EveryKindWithItsScaling) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string file;
    TIEPixelFormat format;
    TRGB first, last;
  } cases[] = {
      {"P1 text bits", "P1\n3 1\n0 1\n0", ieMono1, Grey(255), Grey(255)},
      {"P2 max 15", "P2 2 1 15\n0 15", ieRGB24, Grey(0), Grey(255)},
      {"P3 max 5", "P3 2 1 5  5 0 1  2 3 4", ieRGB24, MakeRGB(255, 0, 51), MakeRGB(102, 153, 204)},
      {"P4 width 10", "P4 10 1\n\x80\x40"s, ieMono1, Grey(0), Grey(0)},
      {"P5 max 15", "P5 2 1 15\n\x00\x0f"s, ieRGB24, Grey(0), Grey(255)},
      // Below 255 colour samples are scaled like grey ones.
      {"P6 max 100", "P6 2 1 100\n\x64\x32\x00\x01\x02\x03"s, ieRGB24, MakeRGB(255, 127, 0),
       MakeRGB(2, 5, 7)},
      {"P6 max 255", "P6 1 1 255\n\x10\x20\x30"s, ieRGB24, MakeRGB(16, 32, 48), MakeRGB(16, 32, 48)},
      // Samples above the maximum count as the maximum.
      {"P5 above max", "P5 2 1 15\n\x10\xff"s, ieRGB24, Grey(255), Grey(255)},
      {"P2 above max", "P2 1 1 7 9", ieRGB24, Grey(255), Grey(255)},
      // 16 bits: the high byte at 65535, scaled otherwise.
      {"P6 16 bits", "P6 1 1 65535\n\x12\x34\xff\xff\x00\xff"s, ieRGB24, MakeRGB(0x12, 255, 0),
       MakeRGB(0x12, 255, 0)},
      {"P6 max 1000", "P6 1 1 1000\n\x03\xe8\x01\xf4\x00\x00"s, ieRGB24, MakeRGB(255, 127, 0),
       MakeRGB(255, 127, 0)},
      {"P5 16 bits", "P5 1 1 4095\n\x0f\xff"s, ieRGB24, Grey(255), Grey(255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r(c.file);
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.bitmap.PixelFormat(), c.format);
    EXPECT_EQ(r.At(0, 0), c.first);
    EXPECT_EQ(r.At(r.bitmap.Width() - 1, 0), c.last);
  }
  // The P4 row of width 10: bit 0 and bit 9 set in the file are black.
  Read p4(std::string("P4 10 1\n\x80\x40", 10));
  EXPECT_EQ(p4.At(1, 0), Grey(255));
  EXPECT_EQ(p4.At(9, 0), Grey(0));
  // P1: "1" black, whatever separates the digits.
  Read p1("P1 4 1 0x1,0");
  EXPECT_EQ(p1.At(1, 0), Grey(0));
  EXPECT_EQ(p1.At(2, 0), Grey(255));
}

// A text map's numbers and bits are parted by white space (space, tab,
// line feed, carriage return) and comments only, as netpbm reads them; the
// byte right after a number's digits ends it, whatever it is. Any other
// byte where a separator stands is damage met in its row: the picture is
// read on, the rows from there on not the file's for sure.
TEST(PxmReader, TextMapsArePartedByWhiteSpaceAndCommentsOnly) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string file;
    int64_t fault_row;  // -1: sound
    int x, y;
    TRGB at;
  } cases[] = {
      {"spaces", "P2 2 1 255\n10 20\n", -1, 1, 0, Grey(20)},
      {"tab and line ends", "P2 2 1 255\n10\t20\r\n", -1, 1, 0, Grey(20)},
      {"a comment between samples", "P2 2 1 255\n10 # note 99\n20\n", -1, 1, 0, Grey(20)},
      {"a comment right after the digits", "P2 2 1 255\n10#99\n20\n", -1, 1, 0, Grey(20)},
      {"any byte right after the digits", "P2 2 1 255\n10,20\n", -1, 1, 0, Grey(20)},
      {"a nul right after the digits", "P2 2 1 255\n10\0 20\n"s, -1, 1, 0, Grey(20)},
      {"a comma standing alone", "P2 2 1 255\n10 ,20\n", 0, 1, 0, Grey(20)},
      {"a nul standing alone", "P2 2 1 255\n10 \0 20\n"s, 0, 1, 0, Grey(20)},
      {"a vertical tab", "P2 2 2 255\n1 2\n3 \v4\n", 1, 1, 1, Grey(4)},
      {"a word", "P2 2 1 255\n10 x 20\n", 0, 1, 0, Grey(0)},
      {"a form feed in a pixmap", "P3 1 2 255\n1 2 3\n4 5 \f6\n", 1, 0, 1, MakeRGB(4, 5, 6)},
      {"bits with a comment", "P1 3 2\n0 1 0\n1 # 111\n0 1", -1, 1, 1, Grey(255)},
      {"bits with a vertical tab", "P1 3 2\n010\n1\v01", 1, 2, 1, Grey(0)},
      {"a nul in the header", "P2 2 \0001 255\n10 20\n"s, 0, 1, 0, Grey(20)},
      {"a comment in the header", "P2 2 # 9\n1 255\n10 20\n", -1, 1, 0, Grey(20)},
      // The data end right after a number's digits: a cut may have
      // shortened it.
      {"a number the data end in", "P2 2 2 255\n10 20\n30 40", 1, 1, 1, Grey(40)},
      // After the last row: white space, or another picture; anything else
      // is samples the picture did not take, met after its rows.
      {"white space after the rows", "P2 2 1 255\n10 20 \n\n", -1, 1, 0, Grey(20)},
      {"another picture after the rows", "P2 2 1 255\n10 20\nP2 1 1 255 7\n", -1, 1, 0, Grey(20)},
      {"a sample left after the rows", "P2 2 1 255\n10 20 30\n", 1, 1, 0, Grey(20)},
      {"a byte left after the bits", "P1 2 1\n01\n\x93"s, 1, 1, 0, Grey(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r(c.file);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.FaultRow(), c.fault_row);
    EXPECT_EQ(r.At(c.x, c.y), c.at);
  }
}

TEST(PxmReader, SixteenBitsNativeAndParameters) {
  Read r(std::string("P6\n1 1\n65535\n\x12\x34\xff\xff\x00\xff", 20), true);
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(r.bitmap.PixelFormat(), ieRGB48);
  EXPECT_EQ(r.bitmap.GetRGB48(0, 0), (TRGB48{0x1234, 0xFFFF, 0x00FF}));
  EXPECT_EQ(r.params.BitsPerSample, 16);
  EXPECT_EQ(r.params.SamplesPerPixel, 3);
  // A 12-bit maximum is brought to the full 16 bits.
  Read s(std::string("P6 1 1 4095 \x0f\xff\x08\x00\x00\x00", 18), true);
  EXPECT_EQ(s.bitmap.GetRGB48(0, 0), (TRGB48{65535, 32775, 0}));
}

// A flood of comment lines is kept whole, in order, at a few bytes a line:
// each kept as a string of its own cost 32 bytes for two of the file.
TEST(PxmReader, CommentFloodKeptAtItsOwnSize) {
  constexpr int kLines = 100000;
  std::string file = "P5\n";
  for (int i = 0; i < kLines; ++i) file += i % 1000 == 999 ? "# " + std::to_string(i) + "\n" : "#\n";
  file += "2 1 255\n\x01\x02";
  Read r(file);
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(r.params.PxmComments.size(), size_t{kLines});
  EXPECT_EQ(r.params.PxmComments[0], "");
  EXPECT_EQ(r.params.PxmComments[999], "999");
  EXPECT_EQ(r.params.PxmComments[kLines - 1], std::to_string(kLines - 1));
  EXPECT_LE(r.params.PxmComments.HeldBytes(), 4 * file.size());
}

TEST(PxmReader, CommentsAndBadHeaders) {
  Read r("# first\nP2 # after magic\n2 # between\n1\n# before max\n255\n1 2");
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.params.PxmComments,
            (std::vector<std::string>{"first", "after magic", "between", "before max"}));
  for (const char* bad : {"P5 2 1 0\n\0\0", "P6 1 1 0 abc", "P7 1 1 255 x", "P5 0 1 255 x",
                          "P6 1 1 70000 xxxxxx", "P5 1 1", "P3 x y 255"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(Read(bad).aborted);
  }
  // A huge size behind a few bytes is refused before anything is allocated.
  EXPECT_TRUE(Read("P6 60000 60000 255\nabc").aborted);
  // Binary data that end early.
  EXPECT_TRUE(Read("P5 4 4 255\nabc").aborted);
}

TEST(PxmReader, ContentTestKeepsThePosition) {
  struct Case {
    const char* text;
    bool is;
  } cases[] = {{"P1 1 1 0", true},     {"# c\nP6 3 4 255\n", true}, {"P7\nWIDTH 1", false},
               {"P5 0 4 255", false},  {"hello", false},            {"P4 12", false}};
  for (const Case& c : cases) {
    const std::string s = std::string("xx") + c.text;
    TIEMemStream m(s.data(), static_cast<int64_t>(s.size()));
    m.SetPosition(2);
    EXPECT_EQ(IsPXMStream(&m), c.is) << c.text;
    EXPECT_EQ(m.Position(), 2);
  }
}

TEST(PxmWriter, KindsCommentsAndSixteenBits) {
  TIEBitmap b;
  b.Allocate(3, 2, ieRGB24);
  b.SetRGB24(0, 0, MakeRGB(255, 0, 0));
  b.SetRGB24(1, 0, MakeRGB(0, 255, 0));
  b.SetRGB24(2, 1, MakeRGB(10, 20, 30));
  TIOParamsVals p(nullptr);
  p.PxmComments = {"one", "two"};
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 3;
  const std::string p6 = Write(&b, p);
  EXPECT_EQ(p6.substr(0, 28), std::string("P6 \n# one\n\n# two\n3 2 255\n\xff\x00\x00", 28));
  Read back(p6);
  EXPECT_EQ(back.params.PxmComments, p.PxmComments);
  EXPECT_EQ(back.At(2, 1), MakeRGB(10, 20, 30));

  p.PxmComments.clear();
  p.SamplesPerPixel = 1;
  // One sample of a picture in colour (a palette picture as read) keeps
  // its colours.
  EXPECT_EQ(Write(&b, p).substr(0, 14), std::string("P6 3 2 255\n\xff\x00\x00", 14));
  p.BitsPerSample = 16;
  p.SamplesPerPixel = 3;
  const std::string wide = Write(&b, p);
  EXPECT_EQ(wide.substr(0, 19), std::string("P6 3 2 65535\n\xff\xff\x00\x00\x00\x00", 19));
  p.BitsPerSample = 1;
  p.SamplesPerPixel = 1;
  const std::string p4 = Write(&b, p);
  EXPECT_EQ(p4.substr(0, 7), "P4 3 2\n");
  EXPECT_EQ(p4.size(), 9u);

  TIEBitmap w;
  w.Allocate(1, 1, ieRGB48);
  w.SetRGB48(0, 0, TRGB48{0x0102, 0x0304, 0xFFFF});
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 3;
  EXPECT_EQ(Write(&w, p).substr(0, 19), std::string("P6 1 1 65535\n\x01\x02\x03\x04\xff\xff", 19));
}

// One sample of 8 bits is a greymap for a grey picture only; one bit is a
// bitmap for black and white only. A palette picture in colour, and one of
// two colours other than black and white, are written as pixmaps: as grey
// or as a bitmap they would come back without their colours.
TEST(PxmWriter, GreyAndBitmapsOnlyForPicturesThatAre) {
  struct Case {
    const char* name;
    std::vector<TRGB> colours;
    int bps;
    const char* magic;
  } cases[] = {
      {"palette in colour", {MakeRGB(200, 10, 10), MakeRGB(0, 90, 0), MakeRGB(3, 3, 250)}, 8, "P6"},
      {"grey palette", {Grey(200), Grey(0), Grey(77)}, 8, "P5"},
      {"two colours at 1 bit", {MakeRGB(255, 0, 0), MakeRGB(0, 0, 255)}, 1, "P6"},
      {"two greys at 1 bit", {Grey(40), Grey(210)}, 1, "P5"},
      {"black and white at 1 bit", {Grey(255), Grey(0)}, 1, "P4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap b;
    b.Allocate(7, 3, ieRGB24);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) b.SetRGB24(x, y, c.colours[static_cast<size_t>(x + y) % c.colours.size()]);
    TIOParamsVals p(nullptr);
    p.BitsPerSample = c.bps;
    p.SamplesPerPixel = 1;
    const std::string file = Write(&b, p);
    EXPECT_EQ(file.substr(0, 2), c.magic);
    Read back(file);
    ASSERT_FALSE(back.aborted);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_EQ(back.At(x, y), b.GetPixelRGB(x, y)) << x << "," << y;
  }
}

// A file named as a greymap (".pgm") or a bitmap (".pbm") is that kind at
// the record's depth, whatever the picture's colours: "P5" of the grey
// levels (R x 21 + G x 71 + B x 8) div 100, and "P4" of a black and white
// version, the darker of two colours black. Other names keep the colours.
TEST(PxmWriter, AGreymapOrBitmapNameAsksForThatKind) {
  const std::vector<TRGB> colours = {MakeRGB(200, 10, 10), MakeRGB(0, 90, 0), MakeRGB(3, 3, 250)};
  const std::vector<TRGB> two = {MakeRGB(255, 0, 0), MakeRGB(0, 0, 255)};
  const struct {
    const char* name;
    const std::vector<TRGB>* picture;
    int bps, spp;
    const char* magic;
  } cases[] = {
      {"/tmp/a.pgm", &colours, 8, 1, "P5"}, {"/tmp/A.PGM", &colours, 8, 1, "P5"},
      {"/tmp/a.ppm", &colours, 8, 1, "P6"}, {"/tmp/a.pxm", &colours, 8, 1, "P6"},
      {"", &colours, 8, 1, "P6"},           {"/tmp/a.pgm", &colours, 8, 3, "P6"},
      {"/tmp/a.pbm", &two, 1, 1, "P4"},     {"/tmp/a.ppm", &two, 1, 1, "P6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bps) + "x" + std::to_string(c.spp));
    TIEBitmap b;
    b.Allocate(7, 3, ieRGB24);
    const std::vector<TRGB>& pic = *c.picture;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) b.SetRGB24(x, y, pic[static_cast<size_t>(x + y) % pic.size()]);
    TIOParamsVals p(nullptr);
    p.FileName = c.name;
    p.BitsPerSample = c.bps;
    p.SamplesPerPixel = c.spp;
    const std::string file = Write(&b, p);
    ASSERT_EQ(file.substr(0, 2), c.magic);
    Read back(file);
    ASSERT_FALSE(back.aborted);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) {
        const TRGB s = b.GetPixelRGB(x, y);
        const auto grey = static_cast<uint8_t>((s.r * 21 + s.g * 71 + s.b * 8) / 100);
        const TRGB want = c.magic[1] == '5'   ? Grey(grey)
                          : c.magic[1] == '4' ? (s == MakeRGB(0, 0, 255) ? Grey(0) : Grey(255))
                                              : s;
        EXPECT_EQ(back.At(x, y), want) << x << "," << y;
      }
  }
}

TEST(Wbmp, SizesAsMultiByteIntegersBothWays) {
  TIEBitmap b;
  b.Allocate(200, 100, ieMono1);
  b.Fill(0);
  b.GetScanline(99)[24] = 0x01;  // the last pixel white
  b.UnmapRows();
  TIOParamsVals p(nullptr);
  const std::string file = Write(&b, p, true);
  EXPECT_EQ(file.substr(0, 6), std::string("\x00\x00\x81\x48\x64\x00", 6));
  EXPECT_EQ(file.size(), 5 + 25 * 100u);
  Read r(file, false, true);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.bitmap.Width(), 200);
  EXPECT_EQ(r.bitmap.Height(), 100);
  EXPECT_EQ(r.At(199, 99), Grey(255));
  EXPECT_EQ(r.At(198, 99), Grey(0));
  // Wider than 255: the whole width.
  Read wide(std::string("\x00\x00\x82\x2c\x01", 5) + std::string(38, '\xff'), false, true);
  ASSERT_FALSE(wide.aborted);
  EXPECT_EQ(wide.bitmap.Width(), 300);
  for (const std::string& bad : {std::string("\x01\x00\x01\x01\x00", 5), std::string("\x00\x00\x00\x01", 4),
                                std::string("\x00\x00\xff\xff\xff\x7f\x01", 7)})
    EXPECT_TRUE(Read(bad, false, true).aborted);
}

// A wireless bitmap cut short keeps its whole rows, the fault met in the
// row the data end in; one cut in its first row is refused.
TEST(Wbmp, ACutBitmapKeepsItsWholeRows) {
  const std::string head("\x00\x00\x10\x03", 4);  // 16 x 3
  const std::string rows = std::string("\xff\x00", 2) + std::string("\x0f\xf0", 2);
  Read cut(head + rows + "\xff", false, true);
  ASSERT_FALSE(cut.aborted);
  EXPECT_EQ(cut.FaultRow(), 2);
  EXPECT_EQ(cut.At(0, 0), Grey(255));
  EXPECT_EQ(cut.At(8, 0), Grey(0));
  EXPECT_EQ(cut.At(4, 1), Grey(255));
  Read first(head + "\xff", false, true);
  EXPECT_TRUE(first.aborted);
  Read whole(head + rows + std::string("\x00\x00", 2), false, true);
  ASSERT_FALSE(whole.aborted);
  EXPECT_EQ(whole.FaultRow(), -1);
}

// The bits that pad a row past the width are written 0 in a wireless
// bitmap and a "P4" bitmap, whatever the picture's memory held there: the
// same picture makes the same file however it came to be held.
TEST(Wbmp, RowPaddingIsWrittenZero) {
  for (int32_t w : {1, 7, 9}) {
    SCOPED_TRACE(w);
    TIEBitmap b;
    b.Allocate(w, 2, ieMono1);
    const size_t bytes = size_t(w + 7) / 8;
    std::memset(b.GetScanline(0), 0xFF, bytes);  // white, the padding set
    b.UnmapRows();
    std::memset(b.GetScanline(1), 0x00, bytes);  // black
    b.UnmapRows();
    const auto last = static_cast<char>(w % 8 ? 0xFF << (8 - w % 8) & 0xFF : 0xFF);
    TIOParamsVals p(nullptr);
    const std::string wbmp = Write(&b, p, true);
    EXPECT_EQ(wbmp.substr(wbmp.size() - 2 * bytes),
              std::string(bytes - 1, '\xff') + last + std::string(bytes, '\0'));
    p.BitsPerSample = 1;
    p.SamplesPerPixel = 1;
    const std::string pbm = Write(&b, p);
    ASSERT_EQ(pbm.substr(0, 2), "P4");
    EXPECT_EQ(pbm.substr(pbm.size() - 2 * bytes), std::string(bytes, '\0') + std::string(bytes - 1, '\xff') + last);
  }
}

// A large picture read in bands on the pool's threads gives the pixels, the
// abort and the stream position of the row-by-row reader: whole files, a
// file cut inside a row, and a header that claims more rows than follow.
TEST(PxmReader, LargePicturesInBandsAsRowByRow) {
  const std::string w = std::to_string(kBigWidth), h = std::to_string(kBigHeight);
  const std::string rgb = BigSamples(int64_t{kBigWidth} * kBigHeight * 3, 1);
  struct Case {
    const char* name;
    std::string file;
    bool native;
    bool aborted;
  } cases[] = {
      {"P6 255", "P6 " + w + " " + h + " 255\n" + rgb, false, false},
      {"P5 255", "P5 " + w + " " + h + " 255\n" + BigSamples(int64_t{kBigWidth} * kBigHeight, 1), false, false},
      {"P6 65535 native", "P6 " + w + " " + h + " 65535\n" + BigSamples(int64_t{kBigWidth} * kBigHeight * 3, 2),
       true, false},
      // Samples of all 16 bits: many above the maximum, which flags the file.
      {"P6 1000", "P6 " + w + " " + h + " 1000\n" + BigSamples(int64_t{kBigWidth} * kBigHeight * 3, 2), false,
       true},
      {"cut inside a row", "P6 " + w + " " + h + " 255\n" + rgb.substr(0, rgb.size() / 2 + 1000), false, true},
      {"claims more rows", "P6 " + w + " 3500 255\n" + rgb, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Result {
      std::string pixels;
      bool aborted;
      int64_t position;
      TIEPixelFormat format;
      int reports;
    };
    const auto read = [&c] {
      TIEBitmap bitmap;
      TIOParamsVals params(nullptr);
      params.IsNativePixelFormat = c.native;
      TIEMemStream s(c.file.data(), static_cast<int64_t>(c.file.size()));
      bool aborted = false;
      int reports = 0;
      TIEFaultLog faults;
      TIOProgressRec p;
      p.Aborting = &aborted;
      p.Faults = &faults;
      p.fOnProgress = [&reports](TObject*, int32_t) { ++reports; };
      ReadPXMStream(&s, &bitmap, params, false, p);
      // Refused, or a fault met in the data: the load is flagged.
      return Result{Pixels(bitmap), aborted || faults.First().has_value(), s.Position(), bitmap.PixelFormat(),
                    reports};
    };
    const Result bands = read();
    const Result rows = OnOneThread(read);
    // Bands report a block of rows at a time: the picture took their road.
    if (TThreadPool::Shared().MaxThreads() > 1) {
      EXPECT_LT(bands.reports, rows.reports / 4);
    }
    EXPECT_EQ(bands.aborted, c.aborted);
    EXPECT_EQ(rows.aborted, c.aborted);
    EXPECT_EQ(bands.format, rows.format);
    EXPECT_EQ(bands.position, rows.position);
    ASSERT_EQ(bands.pixels.size(), rows.pixels.size());
    EXPECT_TRUE(bands.pixels == rows.pixels);
  }
  // The known answer beside the comparison: the last pixel of the whole
  // colour file, its samples reordered into the bitmap.
  Read r(cases[0].file);
  const size_t last = rgb.size() - 3;
  EXPECT_EQ(r.At(kBigWidth - 1, kBigHeight - 1),
            MakeRGB(static_cast<uint8_t>(rgb[last]), static_cast<uint8_t>(rgb[last + 1]),
                    static_cast<uint8_t>(rgb[last + 2])));
}

// A large picture is written byte for byte as on one thread, for every
// binary kind, and its colour file holds its samples, red first.
TEST(PxmWriter, LargePicturesAsOnOneThread) {
  TIEBitmap rgb24, rgb48;
  rgb24.Allocate(kBigWidth, kBigWriteHeight, ieRGB24);
  rgb48.Allocate(kBigWidth, kBigWriteHeight, ieRGB48);
  const std::string samples = BigSamples(int64_t{kBigWidth} * kBigWriteHeight * 3, 2);
  for (int32_t y = 0; y < kBigWriteHeight; ++y) {
    const size_t at = static_cast<size_t>(y) * kBigWidth * 6;
    std::memcpy(rgb48.GetScanline(y), samples.data() + at, static_cast<size_t>(kBigWidth) * 6);
    std::memcpy(rgb24.GetScanline(y), samples.data() + at, static_cast<size_t>(kBigWidth) * 3);
  }
  struct Case {
    const char* name;
    TIEBitmap* bitmap;
    int32_t bps, spp;
  } cases[] = {{"P6 8 bits", &rgb24, 8, 3},
               {"P5", &rgb24, 8, 1},
               {"P6 16 bits of 8", &rgb24, 16, 3},
               {"P6 16 bits", &rgb48, 16, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIOParamsVals p(nullptr);
    p.BitsPerSample = c.bps;
    p.SamplesPerPixel = c.spp;
    p.PxmComments = {"made here"};
    const std::string pooled = Write(c.bitmap, p);
    const std::string rows = OnOneThread([&] { return Write(c.bitmap, p); });
    ASSERT_EQ(pooled.size(), rows.size());
    EXPECT_TRUE(pooled == rows);
  }
  // The known answer: the 8-bit colour file ends in every pixel's samples,
  // the bitmap's blue first turned red first.
  TIOParamsVals p(nullptr);
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 3;
  const std::string file = Write(&rgb24, p);
  const int64_t pixels = int64_t{kBigWidth} * kBigWriteHeight;
  ASSERT_GE(file.size(), static_cast<size_t>(pixels * 3));
  std::string expected(static_cast<size_t>(pixels * 3), '\0');
  for (int32_t y = 0; y < kBigWriteHeight; ++y) {
    const char* row = samples.data() + static_cast<size_t>(y) * kBigWidth * 6;
    char* out = expected.data() + static_cast<size_t>(y) * kBigWidth * 3;
    for (int32_t x = 0; x < kBigWidth; ++x)
      for (int k = 0; k < 3; ++k) out[x * 3 + k] = row[x * 3 + 2 - k];
  }
  EXPECT_TRUE(file.compare(file.size() - expected.size(), expected.size(), expected) == 0);
}
