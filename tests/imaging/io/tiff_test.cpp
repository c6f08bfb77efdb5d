// The TIFF LZW codec and the TIFF reader on hand-made files: code widths,
// damaged code streams, short writes; directory chains, palettes, depths,
// byte counts and layouts the reader must refuse.
#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <random>

#include "CodecTestSupport.h"
#include "TiffTestSupport.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/io/formats/TIFFDirectory.h"
#include "imaging/io/formats/TIFFLZW.h"
#include "imaging/model/TIEICC.h"
#include "imaging/model/TIEMask.h"
#include "rtl/TThreadPool.h"

using namespace codec;
using tifftest::Builder;
using tifftest::Entry;
using tifftest::Page;

namespace {

std::vector<uint8_t> Encode(const std::vector<uint8_t>& in) {
  TMemoryStream out;
  TTIFFLZWEncodeHandle state;
  EXPECT_TRUE(TIFFLZWEncode(in.data(), static_cast<int64_t>(in.size()), &out, state));
  EXPECT_TRUE(TIFFLZWEncode(nullptr, 0, &out, state));
  return Bytes(out);
}

// Decodes rows of L bytes until Total bytes; empty on a coding error.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& code, int32_t L, size_t total) {
  std::vector<uint8_t> out;
  TTIFFLZWDecodeHandle state;
  while (out.size() < total) {
    const uint8_t* row = TIFFLZWDecode(code.data(), static_cast<int64_t>(code.size()), L, state);
    if (!row) return {};
    out.insert(out.end(), row, row + L);
  }
  out.resize(total);
  return out;
}

// Codes of the given widths packed most significant bit first.
std::vector<uint8_t> Pack(const std::vector<std::pair<int, int>>& codes) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    acc = acc << width | static_cast<uint32_t>(code);
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
      bits -= 8;
    }
  }
  if (bits) out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
  return out;
}

struct Loaded {
  TIEBitmap bitmap;
  TIOParamsVals params{nullptr};
  std::unique_ptr<TIEMask> alpha;
  bool aborted = false;
  std::string reason;
  TIEReason why;
  int32_t pages = 0;
};

void Load(const std::vector<uint8_t>& file, Loaded& r, bool params_only = false, int32_t page = 0) {
  TIEMemStream s(file.data(), static_cast<int64_t>(file.size()));
  Progress p;
  p.rec.RefusalReason = &r.why;
  r.params.TiffImageIndex = page;
  ReadTIFFStream(&r.bitmap, &s, r.pages, &r.params, p.rec, params_only, r.alpha,
                 /*RelativeOffsets=*/false, /*NoAlpha=*/false, /*Thumbnail=*/false);
  r.aborted = p.aborted;
  r.reason = IEReasonText(r.why);
  // The page's first fault is the verdict, as the component makes it.
  if (const std::optional<TIEFault> fault = p.faults.First(); fault && !r.aborted) {
    const TIELoadOutcome o = IEDamagedOutcome(*fault, r.bitmap.Height());
    r.aborted = true;
    r.reason = o.Text;
    r.why = o.Reason;
    r.params.ValidRows = o.ValidRows;
  }
}

std::vector<uint8_t> OnePage(std::vector<Entry> entries, std::vector<uint8_t> data, bool be = false) {
  Builder b(be);
  b.AddPage({std::move(entries), std::move(data)});
  return b.Bytes();
}

}  // namespace

TEST(TiffLzw, RoundTripsAcrossEveryWidthAndTableClears) {
  std::mt19937 rng(7);
  std::vector<uint8_t> noisy(200000);
  for (uint8_t& b : noisy) b = static_cast<uint8_t>(rng() % 7 == 0 ? rng() : b);
  const std::vector<std::vector<uint8_t>> inputs = {std::vector<uint8_t>(256, 0x5A), noisy, {42}};
  for (const auto& in : inputs) {
    const std::vector<uint8_t> code = Encode(in);
    EXPECT_EQ(Decode(code, 1000, in.size()), in);
    EXPECT_EQ(Decode(code, 7, in.size()), in);
  }
  // 256 equal bytes: the clear code, then runs of growing length; the
  // 9-bit codes 256, 'Z', 258.. end with 257.
  const std::vector<uint8_t> code = Encode(std::vector<uint8_t>(256, 0x5A));
  EXPECT_EQ(code[0], 0x80);  // 256 in 9 bits
  EXPECT_LT(code.size(), 40u);
}

TEST(TiffLzw, WidthGrowsOneCodeEarly) {
  // A stream whose code 511 must be read with 10 bits: 253 literal codes
  // after the clear fill the table to 510 entries at 9 bits; the entry made
  // by the next code brings it to 511 and the width to 10.
  std::vector<std::pair<int, int>> codes = {{256, 9}};
  std::vector<uint8_t> want;
  for (int i = 0; i < 254; ++i) {
    codes.push_back({i, 9});
    want.push_back(static_cast<uint8_t>(i));
  }
  codes.push_back({1, 10});
  want.push_back(1);
  codes.push_back({257, 10});
  EXPECT_EQ(Decode(Pack(codes), static_cast<int32_t>(want.size()), want.size()), want);
}

TEST(TiffLzw, DamagedStreamsFailOrStopAtTheirEnd) {
  // An undefined code fails the row.
  EXPECT_TRUE(Decode(Pack({{256, 9}, {65, 9}, {300, 9}}), 4, 4).empty());
  // A code stream cut short gives what it holds and never reads beyond it
  // (the sanitizers watch the read).
  const std::vector<uint8_t> full = Encode(std::vector<uint8_t>(5000, 3));
  for (size_t cut = 0; cut < full.size(); ++cut) {
    std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    TTIFFLZWDecodeHandle state;
    const uint8_t* row = TIFFLZWDecode(part.empty() ? full.data() : part.data(),
                                       static_cast<int64_t>(part.size()), 64, state);
    EXPECT_NE(row, nullptr);
  }
}

TEST(TiffLzw, EncoderReportsShortWrites) {
  std::vector<uint8_t> in(10000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7919 % 251);
  ShortStream out(100);
  TTIFFLZWEncodeHandle state;
  TIFFLZWEncode(in.data(), static_cast<int64_t>(in.size()), &out, state);
  EXPECT_FALSE(TIFFLZWEncode(nullptr, 0, &out, state));
}

// A directory's lists of numbers (strip offsets and byte counts among
// them) come out as written, in either byte order, whether kept in the
// entry or elsewhere, and whether or not longer than one read of the
// stream; a list the stream ends inside gives the whole numbers there are.
TEST(TiffDirectory, ListsReadAsWrittenAndAsFarAsTheStreamHoldsThem) {
  struct Case {
    uint16_t type;  // BYTE, SHORT or LONG
    uint32_t count;
    bool big_endian;
    uint32_t cut;  // bytes of the list the stream lacks
  };
  const Case cases[] = {{1, 3, false, 0},     {3, 2, true, 0},      {4, 1, true, 0},     {1, 40000, false, 0},
                        {3, 20000, true, 0},  {4, 10000, false, 0}, {4, 10000, true, 0}, {4, 9000, false, 7},
                        {3, 9000, true, 1},   {4, 1, false, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + " x " + std::to_string(k.count) + (k.big_endian ? " MM" : " II") +
                 ", cut " + std::to_string(k.cut));
    const uint32_t size = k.type == 1 ? 1 : k.type == 3 ? 2 : 4;
    std::vector<uint32_t> want(k.count);
    for (uint32_t i = 0; i < k.count; ++i) want[i] = (i * 2654435761u) >> (32 - 8 * size);
    auto put = [&](std::vector<uint8_t>& out, uint32_t v, uint32_t n) {
      for (uint32_t b = 0; b < n; ++b)
        out.push_back(static_cast<uint8_t>(v >> (8 * (k.big_endian ? n - 1 - b : b))));
    };
    // The directory at 0: one entry; the list after it when it is longer
    // than the entry's four bytes.
    std::vector<uint8_t> file;
    put(file, 1, 2);
    put(file, 273, 2);
    put(file, k.type, 2);
    put(file, k.count, 4);
    const bool inside = k.count * size <= 4;
    std::vector<uint8_t> list;
    for (const uint32_t v : want) put(list, v, size);
    if (inside) {
      list.resize(4, 0);
      file.insert(file.end(), list.begin(), list.end());
    } else {
      put(file, 14 + 4, 4);
      put(file, 0, 4);
      file.insert(file.end(), list.begin(), list.end() - k.cut);
    }
    TIEMemStream stream(file.data(), static_cast<int64_t>(file.size()));
    TTIFFDirectory dir(&stream, 0, k.big_endian);
    ASSERT_TRUE(dir.Load(0));
    want.resize(k.count - (k.cut + size - 1) / size);
    EXPECT_EQ(dir.GetTIFFTagArray(273), want);
  }
}

TEST(TiffReader, DirectoryChainsThatLoopEnd) {
  Builder b;
  const uint32_t first = b.AddPage({tifftest::StripPage(1, 1, 8, 1, 1, 1), {7}});
  b.AddPage({tifftest::StripPage(1, 1, 8, 1, 1, 1), {9}});
  // The second page leads back to the first.
  b.Patch32(b.LastNextPointer(), first);
  Loaded r;
  Load(b.Bytes(), r, false, 1);
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(r.pages, 2);
  EXPECT_EQ(r.bitmap.GetPixelRGB(0, 0).r, 9);
  // A page that points to itself is one page.
  Builder self;
  const uint32_t only = self.AddPage({tifftest::StripPage(1, 1, 8, 1, 1, 1), {7}});
  self.Patch32(self.LastNextPointer(), only);
  TIEMemStream s(self.Bytes().data(), static_cast<int64_t>(self.Bytes().size()));
  EXPECT_EQ(CountTIFFImages(&s), 1);
}

TEST(TiffReader, PalettesAndSmallDepths) {
  // Colour maps with 16-bit values; the 4-bit and 2-bit indexes pick their
  // entries unshifted, and a short colour map gives black beyond its end.
  auto colormap = [](int n) {
    Entry e{320, 3, {}};
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < n; ++i) e.values.push_back(static_cast<uint32_t>(((i * 40 + c * 10) & 0xFF) * 257));
    return e;
  };
  auto colour = [](int i) { return MakeRGBTriple(static_cast<uint8_t>(i * 40), static_cast<uint8_t>(i * 40 + 10), static_cast<uint8_t>(i * 40 + 20)); };
  {
    auto e = tifftest::StripPage(3, 1, 4, 1, 3, 2);
    e.push_back(colormap(16));
    Loaded r;
    Load(OnePage(e, {0x12, 0x30}), r);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.bitmap.GetPixelRGB(0, 0), colour(1));
    EXPECT_EQ(r.bitmap.GetPixelRGB(1, 0), colour(2));
    EXPECT_EQ(r.bitmap.GetPixelRGB(2, 0), colour(3));
  }
  {
    // Width 5 at 2 bits: rows of 2 bytes; a colour map of 3 of the 4 entries.
    auto e = tifftest::StripPage(5, 2, 2, 1, 3, 4);
    e.push_back(colormap(3));
    Loaded r;
    Load(OnePage(e, {0x1B, 0x40, 0xE4, 0x00}), r);
    ASSERT_FALSE(r.aborted);
    const int want[2][5] = {{0, 1, 2, 3, 1}, {3, 2, 1, 0, 0}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(r.bitmap.GetPixelRGB(x, y), want[y][x] == 3 ? MakeRGBTriple(0, 0, 0) : colour(want[y][x])) << x << "," << y;
  }
  {
    // 4-bit grey stretches to 0, 17, .., 255, as ImageMagick, libtiff,
    // netpbm, Pillow and gdk-pixbuf read it; white-is-zero the other way
    // round.
    for (uint32_t pm : {1u, 0u}) {
      Loaded r;
      Load(OnePage(tifftest::StripPage(4, 1, 4, 1, pm, 2), {0x01, 0xFE}), r);
      ASSERT_FALSE(r.aborted);
      const int want[] = {0, 17, 255, 238};
      for (int x = 0; x < 4; ++x) EXPECT_EQ(r.bitmap.GetPixelRGB(x, 0).g, pm ? want[x] : 255 - want[x]);
    }
  }
}

TEST(TiffReader, BilevelPagesWithoutPhotometricAreWhiteIsZero) {
  auto e = tifftest::StripPage(8, 1, 1, 1, 0, 1);
  e.erase(e.begin() + 4);  // no photometric
  Loaded r;
  Load(OnePage(e, {0x0F}), r);
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(r.bitmap.PixelFormat(), ieMono1);
  EXPECT_EQ(r.bitmap.GetPixelRGB(0, 0), MakeRGBTriple(255, 255, 255));
  EXPECT_EQ(r.bitmap.GetPixelRGB(7, 0), MakeRGBTriple(0, 0, 0));
}

TEST(TiffReader, CountsAndOffsetsAreCheckedAgainstTheStream) {
  const std::vector<uint8_t> pixels = {10, 20, 30, 40, 50, 60};
  // A count past the end is read as far as the file goes, its rows shown,
  // and flagged past them: the file does not hold what it lists (libtiff
  // warns of such a count). A page whose every count is 0 lists none, as
  // some writers leave them: its strip reads to the end.
  struct Case {
    const char* name;
    uint32_t byte_count, rows_per_strip;
    bool flagged;
    TIEReason why;
  } cases[] = {
      {"byte count past the end", 0x7FFFFFF0, 2, true, TIFFReason(TTiffReason::DataEndsEarly, 2, 2)},
      {"byte count 0 reads to the end", 0, 2, false, {}},
      {"rows per strip 0", 6, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = tifftest::StripPage(3, 2, 8, 1, 1, c.byte_count);
    e[7].values = {c.rows_per_strip};
    Loaded r;
    Load(OnePage(e, pixels), r);
    EXPECT_EQ(r.aborted, c.flagged);
    EXPECT_EQ(r.why, c.why) << r.reason;
    EXPECT_EQ(r.bitmap.GetPixelRGB(2, 1).r, 60);
  }
  // Strip offsets, colour maps and bits-per-sample arrays whose counts
  // exceed the file, a huge image in a tiny file, strip offsets beyond it.
  struct Bad {
    const char* name;
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values;
  } bad[] = {
      {"huge size", 256, 4, {0x10000000}},
      {"strip offsets beyond", 273, 4, {0xFFFFFF00}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    auto e = tifftest::StripPage(3, 2, 8, 1, 1, 6);
    for (Entry& x : e)
      if (x.tag == b.tag) x.values = b.values;
    Loaded r;
    Load(OnePage(e, pixels), r);  // no crash, no giant allocation
  }
  // Entries whose counts claim more than the file holds.
  std::vector<uint8_t> file = OnePage(tifftest::StripPage(3, 2, 8, 3, 2, 18), std::vector<uint8_t>(18, 1));
  for (size_t at = 10; at + 4 < file.size(); at += 12) {
    std::vector<uint8_t> m = file;
    m[at + 2] = m[at + 3] = 0xFF;  // a count of 0xFFFF.... in an entry
    Loaded r;
    Load(m, r);
  }
}

TEST(TiffReader, LayoutsNoConversionCoversAbort) {
  struct Case {
    const char* name;
    uint32_t bits, spp, photometric;
  } cases[] = {{"YCbCr of 16-bit samples", 16, 3, 6}, {"32-bit samples", 32, 1, 1}, {"transparency mask", 1, 1, 4},
               {"palette without colour map", 8, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded r;
    Load(OnePage(tifftest::StripPage(2, 2, c.bits, c.spp, c.photometric, 64), std::vector<uint8_t>(64, 1)), r);
    EXPECT_TRUE(r.aborted);
  }
  auto e = tifftest::StripPage(2, 2, 8, 1, 1, 4);
  e[3].values = {34712};  // a compression the reader does not know
  Loaded r;
  Load(OnePage(e, {1, 2, 3, 4}), r);
  EXPECT_TRUE(r.aborted);
}

TEST(TiffReader, HeaderTestsAndParameters) {
  std::vector<uint8_t> mm = OnePage(tifftest::StripPage(1, 1, 8, 1, 1, 1), {5}, true);
  TIEMemStream s(mm.data(), static_cast<int64_t>(mm.size()));
  EXPECT_TRUE(IsTIFFStream(&s));
  mm[8] = 0xBA;
  TIEMemStream s2(mm.data(), static_cast<int64_t>(mm.size()));
  EXPECT_FALSE(IsTIFFStream(&s2));

  auto e = tifftest::StripPage(1, 1, 8, 1, 1, 1);
  e.push_back({282, 5, {100, 1}});
  e.push_back({283, 5, {0, 1}});
  e.push_back({296, 3, {3}});
  Loaded r;
  Load(OnePage(e, {5}), r, true);
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(r.params.DpiX(), 254);
  EXPECT_EQ(r.params.DpiY(), DefaultDpiY);

  auto nowidth = tifftest::StripPage(1, 1, 8, 1, 1, 1);
  nowidth.erase(nowidth.begin());
  Loaded r2;
  Load(OnePage(nowidth, {5}), r2, true);
  EXPECT_TRUE(r2.aborted);
}

// The test by the first bytes alone, which a large encrypted file's
// decrypted beginning is judged by: it takes every header the reader takes,
// wherever the directory lies (past the bytes it sees, a camera-RAW page's,
// behind a stream header), and refuses only what the reader refuses there.
TEST(TiffReader, TheHeaderTestJudgesOnlyTheBytesItHas) {
  struct Case {
    std::vector<uint8_t> head;
    bool taken;
  } cases[] = {
      {{'I', 'I', 42, 0, 0x00, 0x00, 0x20, 0x01}, true},    // directory at 18 MB
      {{'M', 'M', 0, 42, 0x01, 0x20, 0x00, 0x00}, true},    // big-endian, at 18 MB
      {{'M', 'M', 0, 42, 0, 0, 0, 8, 0xBA, 0}, true},       // many entries, as the reader takes them
      {{'I', 'I', 7, 0, 8, 0, 0, 0}, true},                 // any version but the 64-bit one
      {{'T', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 'I', 'I', 42, 0, 20, 0, 0, 0}, true},
      {{'I', 'I', 43, 0, 8, 0, 0, 0}, false},               // 64-bit TIFF, refused by the reader
      {{'I', 'I', 42, 0, 0, 0, 0, 0}, false},               // no directory
      {{'I', 'I', 42, 0, 4, 0, 0, 0}, false},               // a directory inside the header
      {{'I', 'M', 42, 0, 8, 0, 0, 0}, false},
      {{'I', 'I', 42}, false},
  };
  for (const Case& c : cases) {
    TIEMemStream head(c.head.data(), static_cast<int64_t>(c.head.size()));
    EXPECT_EQ(IsTIFFHeader(&head), c.taken) << testing::PrintToString(c.head);
  }
  // A camera-RAW page in a file named as a TIFF is read as one.
  auto dng = tifftest::StripPage(1, 1, 8, 1, 1, 1);
  dng.push_back({50706, 1, {1, 4, 0, 0}});
  std::vector<uint8_t> raw = OnePage(dng, {5});
  TIEMemStream s(raw.data(), static_cast<int64_t>(raw.size()));
  ASSERT_TRUE(IsRAWTIFFStream(&s));
  EXPECT_TRUE(IsTIFFHeader(&s));
}

// A profile that has converted rows lets go of its cached transform once a
// page is read; one that never converted keeps nothing to free.
TEST(TiffReader, AReadPageFreesTheProfilesCachedTransform) {
  for (const bool converted : {true, false}) {
    Loaded r;
    TIEICC* input = r.params.GetInputICCProfile();
    input->LoadSRGB();
    TIEICC target;
    target.LoadSRGB();
    const uint8_t px[3] = {10, 20, 30};
    uint8_t out[3];
    ASSERT_TRUE(input->TransformRow(&target, iccRGB8, iccBGR8, px, out, 1));
    input->SetApplied(converted);
    ASSERT_TRUE(input->HoldsTransform());
    Load(OnePage(tifftest::StripPage(1, 1, 8, 1, 1, 1), {5}), r);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.params.GetInputICCProfile()->HoldsTransform(), !converted) << converted;
  }
}

// Palette pages of 16 and 32 bits per sample: the colour map is not sized by
// 2^bits but by what its tag holds. A page of 16-bit indexes reads, each
// index the colour its entry gives (one past the map's entries black), as
// other readers read it; the file's colour map of more than 256 entries is
// not the picture's. One of 32 bits is refused as a layout no conversion
// covers.
TEST(TiffReader, ColourMapsOfDeepSamplesAreNotSizedByTheirDepth) {
  for (uint32_t bits : {16u, 32u}) {
    SCOPED_TRACE(bits);
    auto e = tifftest::StripPage(2, 1, bits, 1, 3, 2 * bits / 8);
    Entry map{320, 3, {}};
    for (int i = 0; i < 3 * 4; ++i) map.values.push_back(static_cast<uint32_t>(i * 1000));
    e.push_back(map);
    // Indexes 1 and 257, little-endian.
    std::vector<uint8_t> data(2 * bits / 8, 0);
    data[0] = 1;
    data[bits / 8] = 1;
    data[bits / 8 + 1] = 1;
    Loaded r;
    Load(OnePage(e, data), r);
    EXPECT_LE(r.params.ColorMapCount(), 256);
    if (bits == 32) {
      EXPECT_TRUE(r.aborted);
      continue;
    }
    ASSERT_FALSE(r.aborted) << r.reason;
    ASSERT_EQ(r.bitmap.PixelFormat(), ieRGB24);
    const auto* row = reinterpret_cast<const TRGB*>(r.bitmap.GetScanline(0));
    // Entry 1: red 1000, green 5000, blue 9000, their high bytes.
    EXPECT_EQ(row[0], (TRGB{35, 19, 3}));
    EXPECT_EQ(row[1], (TRGB{0, 0, 0}));
  }
}

// JPEG data of an RGB page whose components are numbered 0, 1, 2 without a
// colour marker: the page's photometric says RGB, so no conversion applies
// (a conversion from YCbCr turns the blue-to-red picture red-to-green).
TEST(TiffReader, RGBJPEGPagesWithoutAColourMarkerKeepTheirColours) {
  const int w = 32, h = 8;
  const std::vector<uint8_t> rgb = tifftest::BlueToRed(w, h);
  Loaded r;
  Load(tifftest::JpegPage(w, h, tifftest::UnmarkedRGBJpeg(w, h, rgb)), r);
  ASSERT_FALSE(r.aborted);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TRGB p = r.bitmap.GetPixelRGB(x, y);
      const uint8_t* want = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      ASSERT_LE(std::abs(p.r - want[0]) + std::abs(p.g - want[1]) + std::abs(p.b - want[2]), 12) << x << "," << y;
    }
}

// A JPEG strip whose frame has fewer rows than the strip has in the page
// gives those rows and no more: the page is flagged where its data end (the
// rows below hold nothing of the file; tifftopnm refuses such a page). A
// frame as tall as the strip, or taller (cut to it), is the page's.
TEST(TiffReader, AJpegStripOfFewerRowsThanThePageIsFlaggedWhereItsRowsEnd) {
  const int w = 32, h = 24;
  const struct {
    int frame_rows;
    bool flagged;
  } cases[] = {{24, false}, {30, false}, {8, true}, {1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("frame rows " + std::to_string(c.frame_rows));
    const std::vector<uint8_t> rgb = tifftest::BlueToRed(w, c.frame_rows);
    Loaded r;
    Load(tifftest::JpegPage(w, h, tifftest::UnmarkedRGBJpeg(w, c.frame_rows, rgb)), r);
    EXPECT_EQ(r.aborted, c.flagged) << r.reason;
    ASSERT_EQ(r.bitmap.Height(), h);
    if (c.flagged) EXPECT_EQ(r.params.ValidRows, c.frame_rows);
    const int shown = std::min(h, c.frame_rows);
    for (int y = 0; y < shown; ++y) {
      const TRGB p = r.bitmap.GetPixelRGB(w - 1, y);
      ASSERT_GE(p.r, 240) << y;
      ASSERT_LE(p.b, 15) << y;
    }
  }
}

// A JPEG strip whose frame is narrower than the page leaves the right of
// each of its rows without data: the page is flagged at the strip's first
// row (libtiff warns of an improper strip size), the frame's columns shown
// and the others blank. A frame as wide as the page is the page's.
TEST(TiffReader, AJpegStripNarrowerThanThePageIsFlaggedAtItsFirstRow) {
  const int w = 32, h = 24;
  for (const int frame_w : {32, 24, 9}) {
    SCOPED_TRACE("frame width " + std::to_string(frame_w));
    const std::vector<uint8_t> rgb = tifftest::BlueToRed(frame_w, h);
    Loaded r;
    Load(tifftest::JpegPage(w, h, tifftest::UnmarkedRGBJpeg(frame_w, h, rgb)), r);
    const bool flagged = frame_w < w;
    EXPECT_EQ(r.aborted, flagged) << r.reason;
    ASSERT_EQ(r.bitmap.Width(), w);
    if (flagged) EXPECT_EQ(r.params.ValidRows, 0);
    for (const int y : {0, h / 2, h - 1}) {
      const TRGB shown = r.bitmap.GetPixelRGB(frame_w - 1, y);
      EXPECT_LE(shown.b, 15) << y;
      EXPECT_GE(shown.r, 240) << y;
      if (flagged) {
        const TRGB blank = r.bitmap.GetPixelRGB(w - 1, y);
        EXPECT_EQ(blank.r + blank.g + blank.b, 0) << y;
      }
    }
  }
}

// Associated alpha: the colour samples are stored multiplied by alpha and
// come back divided by it (rounded), in 8 and 16 bits, chunky and planar; a
// transparent pixel has no colour. Hand-computed: 100 x 255 / 128 = 199.2.
TEST(TiffReader, AssociatedAlphaIsUnpremultiplied) {
  const uint32_t px[3][4] = {{100, 50, 25, 128}, {0, 0, 0, 0}, {10, 200, 30, 255}};
  const TRGB want[3] = {MakeRGBTriple(199, 100, 50), MakeRGBTriple(0, 0, 0), MakeRGBTriple(10, 200, 30)};
  const uint8_t want_alpha[3] = {128, 0, 255};
  for (int bits : {8, 16})
    for (int planar : {1, 2}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, planar " + std::to_string(planar));
      std::vector<uint8_t> data;
      auto put = [&](uint32_t v8) {
        if (bits == 8) return data.push_back(static_cast<uint8_t>(v8));
        const uint32_t v = v8 * 257;
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
      };
      if (planar == 1) {
        for (const auto& p : px)
          for (uint32_t v : p) put(v);
      } else {
        for (int k = 0; k < 4; ++k)
          for (const auto& p : px) put(p[k]);
      }
      const uint32_t plane = static_cast<uint32_t>(data.size() / 4);
      auto e = tifftest::StripPage(3, 1, static_cast<uint32_t>(bits), 4, 2, static_cast<uint32_t>(data.size()));
      e.push_back({284, 3, {static_cast<uint32_t>(planar)}});
      e.push_back({338, 3, {1}});
      if (planar == 2) {
        e[5].values = {0, plane, 2 * plane, 3 * plane};
        e[8].values = {plane, plane, plane, plane};
      }
      Loaded r;
      Load(OnePage(e, data), r);
      ASSERT_FALSE(r.aborted);
      ASSERT_TRUE(r.alpha);
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(r.bitmap.GetPixelRGB(x, 0), want[x]) << x;
        EXPECT_EQ(r.alpha->GetScanline(0)[x], want_alpha[x]) << x;
      }
    }
}

// A palette page's extra sample marked as alpha (unassociated or
// associated) is opacity; an unmarked one keeps reading as transparency.
TEST(TiffReader, PaletteAlphaMarkedAsSuchIsOpacity) {
  Entry map{320, 3, {}};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) map.values.push_back(static_cast<uint32_t>((i == 1 ? 40 + c * 60 : 0) * 257));
  for (uint32_t extra : {2u, 1u, 0u}) {
    SCOPED_TRACE(extra);
    auto e = tifftest::StripPage(2, 1, 8, 2, 3, 4);
    e.push_back(map);
    e.push_back({338, 3, {extra}});
    Loaded r;
    Load(OnePage(e, {1, 255, 1, 64}), r);
    ASSERT_FALSE(r.aborted);
    ASSERT_TRUE(r.alpha);
    EXPECT_EQ(r.bitmap.GetPixelRGB(0, 0), MakeRGBTriple(40, 100, 160));
    EXPECT_EQ(r.alpha->GetScanline(0)[0], extra ? 255 : 0);
    EXPECT_EQ(r.alpha->GetScanline(0)[1], extra ? 64 : 191);
  }
}

// Uncompressed YCbCr pages in every subsampling, with the default and with
// given coefficients and code ranges, against the conversion of TIFF 6.0
// (section 21) computed here in floating point.
TEST(TiffReader, UncompressedYCbCrPagesConvertWithTheirSubsampling) {
  const int w = 7, h = 5;
  auto luma = [](int x, int y) { return static_cast<uint8_t>(30 + x * 25 + y * 9); };
  auto cb = [](int bx, int by) { return static_cast<uint8_t>(40 + bx * 50 + by * 20); };
  auto cr = [](int bx, int by) { return static_cast<uint8_t>(220 - bx * 45 - by * 15); };
  struct Case {
    int sh, sv;
    std::vector<double> coefficients, reference;  // empty: the defaults
  } cases[] = {
      {2, 2, {}, {}}, {2, 1, {}, {}}, {1, 1, {}, {}}, {4, 2, {}, {}},
      {2, 2, {0.2126, 0.7152, 0.0722}, {16, 235, 128, 240, 128, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sh) + "x" + std::to_string(c.sv) + (c.coefficients.empty() ? "" : " BT.709"));
    const std::vector<uint8_t> data = tifftest::YCbCrUnits(w, h, c.sh, c.sv, luma, cb, cr);
    auto e = tifftest::StripPage(w, h, 8, 3, 6, static_cast<uint32_t>(data.size()));
    e.push_back({530, 3, {static_cast<uint32_t>(c.sh), static_cast<uint32_t>(c.sv)}});
    auto rational = [](const std::vector<double>& v) {
      std::vector<uint32_t> out;
      for (double d : v) {
        out.push_back(static_cast<uint32_t>(std::lround(d * 10000)));
        out.push_back(10000);
      }
      return out;
    };
    if (!c.coefficients.empty()) e.push_back({529, 5, rational(c.coefficients)});
    if (!c.reference.empty()) e.push_back({532, 5, rational(c.reference)});
    Loaded r;
    Load(OnePage(e, data), r);
    ASSERT_FALSE(r.aborted);
    const double lr = c.coefficients.empty() ? 0.299 : c.coefficients[0];
    const double lg = c.coefficients.empty() ? 0.587 : c.coefficients[1];
    const double lb = c.coefficients.empty() ? 0.114 : c.coefficients[2];
    const std::vector<double> rbw = c.reference.empty() ? std::vector<double>{0, 255, 128, 255, 128, 255} : c.reference;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double Y = (luma(x, y) - rbw[0]) * 255 / (rbw[1] - rbw[0]);
        const double Cb = (cb(x / c.sh, y / c.sv) - rbw[2]) * 127 / (rbw[3] - rbw[2]);
        const double Cr = (cr(x / c.sh, y / c.sv) - rbw[4]) * 127 / (rbw[5] - rbw[4]);
        const double R = Cr * (2 - 2 * lr) + Y, B = Cb * (2 - 2 * lb) + Y, G = (Y - lb * B - lr * R) / lg;
        auto clamp = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
        const TRGB p = r.bitmap.GetPixelRGB(x, y);
        EXPECT_NEAR(p.r, clamp(R), 1) << x << "," << y;
        EXPECT_NEAR(p.g, clamp(G), 1) << x << "," << y;
        EXPECT_NEAR(p.b, clamp(B), 1) << x << "," << y;
      }
  }
}

// Some writers list a depth for more samples than the page has (8,8,8,1
// for RGB): the first SamplesPerPixel values count.
TEST(TiffReader, BitsPerSampleListingMoreValuesThanSamplesUsesTheFirst) {
  auto e = tifftest::StripPage(2, 1, 8, 3, 2, 6);
  e[2].values = {8, 8, 8, 1};
  Loaded r;
  Load(OnePage(e, {10, 20, 30, 40, 50, 60}), r);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.bitmap.GetPixelRGB(1, 0), MakeRGBTriple(40, 50, 60));
  // Values that differ among the samples there are still refuse the page.
  e[2].values = {8, 16, 8, 8};
  Loaded bad;
  Load(OnePage(e, {10, 20, 30, 40, 50, 60}), bad);
  EXPECT_TRUE(bad.aborted);
}

// A page none of whose strips or tiles holds any data (all beyond the file,
// none listed) produced no pixel from the file: a failure with a reason,
// not a black picture.
TEST(TiffReader, PagesWithoutAnyDataAreFailures) {
  const tifftest::JpegParts jpeg = tifftest::UnmarkedRGBJpeg(8, 8, tifftest::BlueToRed(8, 8));
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  {
    auto e = tifftest::StripPage(4, 4, 8, 1, 1, 16);
    e[5].values = {0x00FFFF00};
    cases.push_back({"grey strip beyond the file", OnePage(e, std::vector<uint8_t>(16, 7))});
  }
  {
    auto e = tifftest::StripPage(4, 4, 8, 1, 1, 16);
    e.erase(e.begin() + 5);  // no strip offsets
    cases.push_back({"no strips", OnePage(e, std::vector<uint8_t>(16, 7))});
  }
  {
    std::vector<uint8_t> f = tifftest::JpegPage(8, 8, jpeg);
    std::vector<Entry> e = tifftest::StripPage(8, 8, 8, 3, 2, static_cast<uint32_t>(jpeg.image.size()));
    e[3].values = {7};
    e[5].values = {0x00FFFF00};
    e.push_back({347, 7, std::vector<uint32_t>(jpeg.tables.begin(), jpeg.tables.end())});
    cases.push_back({"JPEG strip beyond the file", OnePage(e, jpeg.image)});
  }
  for (const uint8_t fill : {0x00, 0xFF}) {
    // The scan's coded data gone (none, or a run of fill bytes): the JPEG
    // library warns and pads every row itself; no row is the file's.
    tifftest::JpegParts broken = tifftest::UnmarkedRGBJpeg(8, 32, tifftest::BlueToRed(8, 32));
    size_t sos = 0;
    while (sos + 3 < broken.image.size() && !(broken.image[sos] == 0xFF && broken.image[sos + 1] == 0xDA)) ++sos;
    ASSERT_LT(sos + 3, broken.image.size());
    const size_t data = sos + 2 + (size_t{broken.image[sos + 2]} << 8 | broken.image[sos + 3]);
    broken.image.resize(data);
    if (fill) broken.image.insert(broken.image.end(), 40, fill);
    broken.image.insert(broken.image.end(), {0xFF, 0xD9});
    cases.push_back({fill ? "JPEG strip of fill bytes" : "JPEG strip without coded data",
                     tifftest::JpegPage(8, 32, broken)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded r;
    Load(c.file, r);
    EXPECT_TRUE(r.aborted);
    EXPECT_FALSE(r.reason.empty());
  }
}

// The compression decides how a page is decoded: a pointer to a JPEG stream
// in an LZW page (a thumbnail, an editor's leftover) leaves the page an LZW
// page. A page that names no compression and holds only that pointer is
// the JPEG stream it points to.
TEST(TiffReader, AJpegPointerInAPageOfAnotherCompressionIsPassedOver) {
  const int32_t w = 16, h = 8;
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 3);
  const std::vector<uint8_t> lzw = Encode(grey);
  for (const bool with_pointer : {false, true}) {
    SCOPED_TRACE(with_pointer ? "with a JPEG pointer" : "plain");
    auto e = tifftest::StripPage(w, h, 8, 1, 1, static_cast<uint32_t>(lzw.size()));
    e[3].values = {5};
    if (with_pointer) {
      // At the page's own strip: a stream that is no JPEG at all.
      e.push_back({513, 4, {8}});
      e.push_back({514, 4, {static_cast<uint32_t>(lzw.size())}});
    }
    Loaded r;
    Load(OnePage(e, lzw), r);
    ASSERT_FALSE(r.aborted) << r.reason;
    ASSERT_EQ(r.bitmap.Width(), w);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) ASSERT_EQ(r.bitmap.GetScanline(y)[x * 3], grey[static_cast<size_t>(y * w + x)]);
  }
  // A page of nothing but the pointer to its JPEG stream.
  const tifftest::JpegParts parts = tifftest::UnmarkedRGBJpeg(8, 8, tifftest::BlueToRed(8, 8));
  std::vector<uint8_t> whole = parts.tables;
  whole.resize(whole.size() - 2);  // the tables' end of image
  whole.insert(whole.end(), parts.image.begin() + 2, parts.image.end());
  const std::vector<Entry> e = {{256, 4, {8}}, {257, 4, {8}}, {258, 3, {8, 8, 8}}, {262, 3, {2}}, {277, 3, {3}},
                                {513, 4, {8}}, {514, 4, {static_cast<uint32_t>(whole.size())}}};
  Loaded r;
  Load(OnePage(e, whole), r);
  EXPECT_FALSE(r.aborted) << r.reason;
  EXPECT_EQ(r.bitmap.Width(), 8);
}

namespace {

// Pixels and alpha of a load, row by row, for comparing whole pictures.
std::vector<uint8_t> Snapshot(Loaded& r) {
  std::vector<uint8_t> out;
  const int32_t n = (r.bitmap.Width() * IEBitsPerPixel[r.bitmap.PixelFormat()] + 7) / 8;
  for (int32_t y = 0; y < r.bitmap.Height(); ++y) {
    const uint8_t* row = r.bitmap.GetScanline(y);
    out.insert(out.end(), row, row + n);
    if (r.alpha) out.insert(out.end(), r.alpha->GetScanline(y), r.alpha->GetScanline(y) + r.bitmap.Width());
  }
  return out;
}

}  // namespace

// Large pages decode their strips and tiles on the runtime's thread pool:
// the picture is the same, bit for bit, as on one thread, in every
// compression and layout, damaged blocks included, in memory of its own or
// in a platform bitmap.
TEST(TiffReader, ThreadedDecodingEqualsSingleThreaded) {
  TThreadPool& pool = TThreadPool::Shared();
  const int32_t threads = pool.MaxThreads();
  if (threads < 2) GTEST_SKIP() << "one core";
  const uint32_t w = 1100, h = 1000;
  std::mt19937 rng(7);
  std::vector<uint8_t> rgba(size_t{w} * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i / 4 % w) * 3 + (i / 4 / w) + (rng() % 4));
  std::vector<std::vector<uint8_t>> files;
  {
    // RGBA in LZW strips of 16 rows, one of them cut short.
    const uint32_t rps = 16, row = w * 4;
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t y = 0; y < h; y += rps) {
      const uint32_t rows = std::min(rps, h - y);
      std::vector<uint8_t> strip = Encode(std::vector<uint8_t>(rgba.begin() + size_t{y} * row,
                                                               rgba.begin() + size_t{y + rows} * row));
      if (y == 320) strip.resize(strip.size() / 3);
      offsets.push_back(static_cast<uint32_t>(data.size()));
      counts.push_back(static_cast<uint32_t>(strip.size()));
      data.insert(data.end(), strip.begin(), strip.end());
    }
    auto e = tifftest::StripPage(w, h, 8, 4, 2, 0);
    e[3].values = {5};
    e[5].values = offsets;
    e[7].values = {rps};
    e[8].values = counts;
    e.push_back({338, 3, {2}});
    files.push_back(OnePage(e, data));
  }
  {
    // Grey in uncompressed tiles of 48 x 32, the edge tiles cut by the image.
    const uint32_t tw = 48, tl = 32;
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t ty = 0; ty < h; ty += tl)
      for (uint32_t tx = 0; tx < w; tx += tw) {
        offsets.push_back(static_cast<uint32_t>(data.size()));
        for (uint32_t y = ty; y < ty + tl; ++y)
          for (uint32_t x = tx; x < tx + tw; ++x)
            data.push_back(x < w && y < h ? rgba[(size_t{y} * w + x) * 4] : 0);
        counts.push_back(tw * tl);
      }
    std::vector<Entry> e = {{256, 4, {w}}, {257, 4, {h}}, {258, 3, {8}},  {259, 3, {1}}, {262, 3, {1}},
                            {277, 3, {1}}, {322, 4, {tw}}, {323, 4, {tl}}, {324, 4, offsets}, {325, 4, counts}};
    files.push_back(OnePage(e, data));
  }
  {
    // YCbCr 2x2 in uncompressed strips of 8 rows.
    const std::vector<uint8_t> data = tifftest::YCbCrUnits(
        w, h, 2, 2, [&](int x, int y) { return rgba[(size_t(y) * w + x) * 4]; },
        [&](int bx, int by) { return static_cast<uint8_t>(bx + by); },
        [&](int bx, int by) { return static_cast<uint8_t>(bx * 3 - by); });
    const uint32_t rps = 8, strip = (w / 2) * 6 * (rps / 2);
    std::vector<uint32_t> offsets, counts;
    for (uint32_t y = 0; y < h; y += rps) {
      offsets.push_back(y / rps * strip);
      counts.push_back(strip);
    }
    auto e = tifftest::StripPage(w, h, 8, 3, 6, 0);
    e[5].values = offsets;
    e[7].values = {rps};
    e[8].values = counts;
    files.push_back(OnePage(e, data));
  }
  {
    // RGB in deflate strips of 16 rows with the horizontal predictor, one
    // strip's data damaged halfway.
    const uint32_t rps = 16, row = w * 3;
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t y = 0; y < h; y += rps) {
      const uint32_t rows = std::min(rps, h - y);
      std::vector<uint8_t> raw(size_t{rows} * row);
      for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) {
            const size_t at = size_t{r} * row + x * 3 + c;
            const uint8_t v = rgba[((size_t{y} + r) * w + x) * 4 + c];
            const uint8_t left = x ? rgba[((size_t{y} + r) * w + x - 1) * 4 + c] : 0;
            raw[at] = static_cast<uint8_t>(v - left);
          }
      uLongf n = compressBound(static_cast<uLong>(raw.size()));
      std::vector<uint8_t> strip(n);
      ASSERT_EQ(compress(strip.data(), &n, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
      strip.resize(n);
      if (y == 480) strip[n / 2] ^= 0x5A;
      offsets.push_back(static_cast<uint32_t>(data.size()));
      counts.push_back(static_cast<uint32_t>(strip.size()));
      data.insert(data.end(), strip.begin(), strip.end());
    }
    auto e = tifftest::StripPage(w, h, 8, 3, 2, 0);
    e[3].values = {8};
    e[5].values = offsets;
    e[7].values = {rps};
    e[8].values = counts;
    e.push_back({317, 3, {2}});
    files.push_back(OnePage(e, data));
  }
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    pool.SetMaxThreads(1);
    Loaded one;
    Load(files[i], one);
    pool.SetMaxThreads(threads);
    Loaded many;
    Load(files[i], many);
    EXPECT_EQ(one.aborted, many.aborted);
    ASSERT_EQ(one.bitmap.Width(), static_cast<int32_t>(w));
    EXPECT_TRUE(Snapshot(one) == Snapshot(many));
    // The rows of a platform bitmap, as the view holds its picture, are
    // decoded on the threads as well.
    Loaded shown;
    shown.bitmap.SetLocation(ieTBitmap);
    Load(files[i], shown);
    EXPECT_EQ(shown.bitmap.Location(), ieTBitmap);
    EXPECT_TRUE(Snapshot(one) == Snapshot(shown));
  }
  pool.SetMaxThreads(threads);
}

// Fax tiles 16 pixels wide and 65,536 rows long, all of the same codes
// that give sixteen white rows, then bits of no code, on a page of millions
// of rows: one tile across, a second one of half its width, two across.
// The rows their codes did not give are white, as libtiff's tools show
// them, in each tile's own columns, and the page says where its damage
// begins.
TEST(TiffReader, FaxTilesShowTheRowsTheirCodesDoNotGiveWhite) {
  const uint32_t rows = tifftest::kFaxClaimedRows;
  for (const uint32_t width : {16u, 24u, 32u})
    for (const uint32_t photometric : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << width << " wide, photometric " << photometric);
      const uint32_t tiles = (width + 15) / 16 * ((rows + 65535) / 65536);
      const std::vector<Entry> e = {{256, 4, {width}},       {257, 4, {rows}},
                                    {258, 3, {1}},           {259, 3, {4}},
                                    {262, 3, {photometric}}, {277, 3, {1}},
                                    {322, 3, {16}},          {323, 4, {65536}},
                                    {324, 4, std::vector<uint32_t>(tiles, 0)}, {325, 4, std::vector<uint32_t>(tiles, 6)}};
      Loaded r;
      Load(OnePage(e, {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}), r);
      EXPECT_TRUE(r.aborted);
      EXPECT_EQ(r.params.ValidRows, 0) << r.reason;
      ASSERT_EQ(r.bitmap.Width(), static_cast<int32_t>(width));
      ASSERT_EQ(r.bitmap.Height(), static_cast<int32_t>(rows));
      // The codes' white is white where black is zero, black where it is one.
      const uint8_t white = photometric == 0 ? 255 : 0;
      int differing = 0;
      for (const uint32_t y : {0u, 15u, 16u, 17u, 65535u, 65536u, 65552u, rows / 2, rows - 1})
        for (uint32_t x = 0; x < width; ++x) differing += r.bitmap.GetPixelRGB(static_cast<int32_t>(x), static_cast<int32_t>(y)).r != white;
      EXPECT_EQ(differing, 0);
    }
}

// A fax page of two one-bit samples in planes whose strip list ends early
// (the fuzzer found one): the rows below the last strip listed are left
// blank from a blank row of both samples, not of one plane's, which the
// conversion read past. The page keeps its first rows and is refused
// saying where they end.
TEST(TiffReader, PlanarFaxPagesCutShortLeaveTheirLastRowsBlank) {
  // Five rows of ten white pixels in Modified Huffman: the white run of ten
  // (00111), each row to its byte.
  const std::vector<uint8_t> white_rows(5, 0x38);
  std::vector<uint8_t> data;
  for (int strip = 0; strip < 3; ++strip) data.insert(data.end(), white_rows.begin(), white_rows.end());
  for (const uint32_t photometric : {0u, 1u}) {
    SCOPED_TRACE(photometric);
    std::vector<Entry> e = {{256, 4, {10}}, {257, 4, {10}}, {258, 3, {1, 1}}, {259, 3, {2}},
                            {262, 3, {photometric}}, {273, 4, {0, 5, 10}}, {277, 3, {2}}, {278, 4, {5}},
                            {279, 4, {5, 5, 5}}, {284, 3, {2}}};
    Loaded r;
    Load(OnePage(e, data), r);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.why, TIFFReason(TTiffReason::NoStripListed, 5, 10)) << r.reason;
    ASSERT_EQ(r.bitmap.Width(), 10);
    ASSERT_EQ(r.bitmap.Height(), 10);
    EXPECT_EQ(r.params.ValidRows, 5);
  }
}
