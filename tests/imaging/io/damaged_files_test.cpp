// Every refused file says why. One that shows itself to be of the format
// its reader reads is a damaged picture, or a kind of the format no reader
// here knows; bytes that show no format, as an encrypted file's, are said
// to be of no kind this program reads (damaged, encrypted or another kind).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "GifTestSupport.h"
#include "SilentFormat.h"
#include "TiffTestSupport.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/BMP.h"
#include "imaging/io/formats/J2000.h"
#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/PNG.h"
#include "imaging/io/formats/PXM.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/ByteOrder.h"
#include "rtl/TStream.h"

namespace {

struct Outcome {
  bool aborted = false;
  std::string reason;
  TIEReason why;
};

Outcome Load(const std::vector<uint8_t>& file, int32_t type) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  TIEMemStream stream(file.data(), static_cast<int64_t>(file.size()));
  io->LoadFromStreamOfType(&stream, type);
  return {io->Aborted(), io->AbortReason(), io->LoadOutcome().Reason};
}

TIEReason Named(TIEReason Reason, const std::string& Name) {
  IESetReasonName(Reason, Name);
  return Reason;
}

// A small picture of the format, as the system's own writer makes it; with
// a seed, of noise, which the codings cannot pack.
std::vector<uint8_t> Written(int32_t type, int32_t w = 24, int32_t h = 16, uint32_t noise_seed = 0) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->IEBitmap()->Allocate(w, h, ieRGB24);
  std::mt19937 rng(noise_seed);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = io->IEBitmap()->GetScanline(y);
    for (int32_t x = 0; x < w * 3; ++x) row[x] = static_cast<uint8_t>(noise_seed ? rng() : x * 7 + y * 13);
  }
  TMemoryStream out;
  io->SaveToStream(&out, type);
  const auto* b = static_cast<const uint8_t*>(out.Memory());
  return {b, b + out.Size()};
}

// The same picture with an opacity falling from left to right.
std::vector<uint8_t> WrittenWithAlpha(int32_t type, int32_t w = 24, int32_t h = 16) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->IEBitmap()->Allocate(w, h, ieRGB24);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = io->IEBitmap()->GetScanline(y);
    uint8_t* alpha = io->IEBitmap()->GetAlphaChannel()->GetScanline(y);
    for (int32_t x = 0; x < w * 3; ++x) row[x] = static_cast<uint8_t>(x * 7 + y * 13);
    for (int32_t x = 0; x < w; ++x) alpha[x] = static_cast<uint8_t>(255 - x * 10);
  }
  TMemoryStream out;
  io->SaveToStream(&out, type);
  const auto* b = static_cast<const uint8_t*>(out.Memory());
  return {b, b + out.Size()};
}

// J2k, a code stream of fewer than 257 components, with a quantization
// marker for component Component (a copy of the main one) after the main
// one.
std::vector<uint8_t> WithComponentQuantization(std::vector<uint8_t> j2k, uint8_t Component) {
  size_t qcd = 2;
  while (qcd + 4 < j2k.size() && !(j2k[qcd] == 0xFF && j2k[qcd + 1] == 0x5C)) qcd += 2 + (j2k[qcd + 2] << 8 | j2k[qcd + 3]);
  const size_t length = size_t{j2k.at(qcd + 2)} << 8 | j2k.at(qcd + 3);
  std::vector<uint8_t> qcc = {0xFF, 0x5D, static_cast<uint8_t>((length + 1) >> 8), static_cast<uint8_t>(length + 1),
                              Component};
  qcc.insert(qcc.end(), j2k.begin() + static_cast<long>(qcd + 4), j2k.begin() + static_cast<long>(qcd + 2 + length));
  j2k.insert(j2k.begin() + static_cast<long>(qcd + 2 + length), qcc.begin(), qcc.end());
  return j2k;
}

// A fax page of 64 x 48 (a frame and a disc) in Group 4 coding, as the
// system's own writer makes it: its 60 bytes of codes begin at byte 24.
std::vector<uint8_t> WrittenFax() {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->IEBitmap()->Allocate(64, 48, ieMono1);
  io->IEBitmap()->Fill(1);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const bool frame = (y >= 4 && y < 44) && (x == 4 || x == 59 || y == 4 || y == 43);
      const bool disc = (x - 30) * (x - 30) + (y - 24) * (y - 24) < 150;
      if (frame || disc) io->IEBitmap()->GetScanline(y)[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    }
  io->Params()->BitsPerSample = 1;
  io->Params()->SamplesPerPixel = 1;
  io->Params()->TiffCompression = 4;
  TMemoryStream out;
  io->SaveToStream(&out, ieftTIFF);
  const auto* b = static_cast<const uint8_t*>(out.Memory());
  return {b, b + out.Size()};
}

// A TIFF page of W x H in one strip, as the system's own writer makes it
// with Compression (its code in the parameters: 0 none, 5 LZW, 8 PackBits);
// of noise with a seed.
std::vector<uint8_t> WrittenTiff(uint8_t Compression, int32_t w, int32_t h, uint32_t noise_seed) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->IEBitmap()->Allocate(w, h, ieRGB24);
  std::mt19937 rng(noise_seed);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = io->IEBitmap()->GetScanline(y);
    // Runs of a few equal bytes, which PackBits and LZW code as runs.
    for (int32_t x = 0; x < w * 3; ++x) row[x] = static_cast<uint8_t>(noise_seed ? rng() % 4 * 60 : x * 7 + y * 13);
  }
  io->Params()->TiffCompression = Compression;
  TMemoryStream out;
  io->SaveToStream(&out, ieftTIFF);
  const auto* b = static_cast<const uint8_t*>(out.Memory());
  return {b, b + out.Size()};
}

using tifftest::EntryAt;
using tifftest::ReadStrips;
using tifftest::Strips;
using tifftest::WithNumber;

// F with its first strip moved to its end and cut after Keep bytes, as a
// file cut short in the strip leaves it (the writer puts the directory
// behind the strips, which a cut would take too).
std::vector<uint8_t> CutInStrip(std::vector<uint8_t> f, size_t Keep) {
  const Strips s = ReadStrips(f);
  f = WithNumber(f, s.offset_at.at(0), static_cast<uint32_t>(f.size()), s.offset_size);
  f.insert(f.end(), f.begin() + static_cast<long>(s.at.at(0)), f.begin() + static_cast<long>(s.at.at(0) + Keep));
  return f;
}

// F, an old-style JPEG page, with its JPEG stream's header apart from its
// strip, as some writers store it: the stream the page names ends before
// the scan's data, which its strip holds.
std::vector<uint8_t> WithJpegHeaderApart(std::vector<uint8_t> f) {
  auto u32 = [&](size_t i) {
    return static_cast<uint32_t>(f.at(i) | f.at(i + 1) << 8 | f.at(i + 2) << 16) | uint32_t{f.at(i + 3)} << 24;
  };
  const size_t start_at = EntryAt(f, 513) + 8, length_at = EntryAt(f, 514) + 8;
  const uint32_t start = u32(start_at), length = u32(length_at);
  size_t sos = start + 2;
  while (!(f.at(sos) == 0xFF && f.at(sos + 1) == 0xDA)) sos += 2 + (f.at(sos + 2) << 8 | f.at(sos + 3));
  const auto header = static_cast<uint32_t>(sos + 2 + (f.at(sos + 2) << 8 | f.at(sos + 3)) - start);
  const Strips s = ReadStrips(f);
  f = WithNumber(f, length_at, header);
  f = WithNumber(f, s.offset_at.at(0), start + header, s.offset_size);
  return WithNumber(f, s.count_at.at(0), length - header, s.count_size);
}

// F, a page of one PackBits strip of rows of L bytes, with two runs of 128
// bytes where row Row begins: a run past the row's end.
std::vector<uint8_t> WithRunPastRow(std::vector<uint8_t> f, int64_t L, int64_t Row) {
  const Strips s = ReadStrips(f);
  size_t i = s.at.at(0);
  for (int64_t made = 0; made < L * Row;) {
    const auto c = static_cast<int8_t>(f.at(i));
    made += c >= 0 ? c + 1 : c != -128 ? 1 - c : 0;
    i += c >= 0 ? c + 2 : c != -128 ? 2 : 1;
  }
  const uint8_t runs[] = {0x81, 0x3C, 0x81, 0x3C};
  std::copy(std::begin(runs), std::end(runs), f.begin() + static_cast<long>(i));
  return f;
}

// F with three bytes of ones at At: a code no LZW table has defined yet.
std::vector<uint8_t> WithUndefinedCode(std::vector<uint8_t> f, size_t At) {
  for (size_t k = 0; k < 3; ++k) f.at(At + k) = 0xFF;
  return f;
}

// Where the coded data of a JPEG stream's first scan begin.
size_t ScanData(const std::vector<uint8_t>& jpeg) {
  size_t sos = 2;
  while (sos + 4 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA))
    sos += 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]);
  return sos + 2 + (jpeg.at(sos + 2) << 8 | jpeg.at(sos + 3));
}

// A whole JPEG stream (it ends with its end-of-image marker) whose scan
// lost the second half of its coded data: the decoder meets the marker
// where codes are due.
std::vector<uint8_t> WithScanHalved(std::vector<uint8_t> jpeg) {
  const size_t data = ScanData(jpeg);
  jpeg.erase(jpeg.begin() + static_cast<long>(data + (jpeg.size() - 2 - data) / 2), jpeg.end() - 2);
  return jpeg;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> f, size_t n) {
  f.resize(std::min(n, f.size()));
  return f;
}

// What an encrypted file looks like to a reader: bytes without a pattern.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Byte At of F set to Value.
std::vector<uint8_t> With(std::vector<uint8_t> f, size_t At, uint8_t Value) {
  f.at(At) = Value;
  return f;
}

}  // namespace

TEST(DamagedFiles, APictureOfAKnownFormatSaysWhyAndNoiseSaysItShowsNoFormat) {
  struct Case {
    std::string name;
    int32_t type;
    std::vector<uint8_t> file;
    bool shows_its_format;
  };
  const std::vector<uint8_t> bmp = Written(ieftBMP), gif = Written(ieftGIF), pcx = Written(ieftPCX),
                             png = Written(ieftPNG), tga = Written(ieftTGA), jpeg = Written(ieftJPEG),
                             ico = Written(ieftICO), pxm = Written(ieftPXM), j2k = Written(ieftJ2K),
                             jp2 = Written(ieftJP2), tiff = Written(ieftTIFF), wbmp = Written(ieftWBMP),
                             fax = WrittenFax(), ycbcr = tifftest::DeflateYCbCrPage(40, 30);
  std::vector<Case> cases = {
      // Damaged, or of a kind no reader here knows: the reader's own words
      // or the general ones.
      {"BMP of compression 9", ieftBMP, With(bmp, 30, 9), true},
      {"BMP cut in its pixels", ieftBMP, Cut(bmp, bmp.size() / 2), true},
      {"GIF cut in its first frame", ieftGIF, Cut(gif, 100), true},
      {"GIF whose image data end before its last pixel", ieftGIF, gif::CutImageData(gif, 60), true},
      {"PCX of 3 bits a pixel", ieftPCX, With(pcx, 3, 3), true},
      {"PNG cut in its header", ieftPNG, Cut(png, 20), true},
      {"PNG cut in its data", ieftPNG, Cut(png, png.size() / 2), true},
      {"Targa cut in its pixels", ieftTGA, Cut(tga, tga.size() / 3), true},
      {"JPEG cut in its tables", ieftJPEG, Cut(jpeg, 100), true},
      {"icon cut in its image", ieftICO, Cut(ico, 40), true},
      {"any-map cut in its samples", ieftPXM, Cut(pxm, pxm.size() / 2), true},
      {"JPEG-2000 code stream cut", ieftJ2K, Cut(j2k, j2k.size() / 2), true},
      {"JP2 cut", ieftJP2, Cut(jp2, jp2.size() / 2), true},
      {"TIFF fax page with a coding error", ieftTIFF, With(fax, 48, 0x00), true},
      // Its deflate stream starts at byte 8.
      {"TIFF deflate YCbCr page with a coding error", ieftTIFF, With(ycbcr, 8 + 200, 0xFF), true},
      // Without its end marker alone it holds every pixel and loads; one
      // byte of its data less is damage.
      {"JPEG-2000 code stream short of its last data byte", ieftJ2K, Cut(j2k, j2k.size() - 3), true},
      // Cut inside its first bytes, whose start is the format's own: a file
      // that ends early.
      {"BMP of 4 bytes", ieftBMP, Cut(bmp, 4), true},
      {"PNG of 4 bytes", ieftPNG, Cut(png, 4), true},
  };
  // Bytes without a pattern, as an encrypted file of each format is.
  const std::pair<const char*, int32_t> formats[] = {
      {"BMP", ieftBMP}, {"GIF", ieftGIF},   {"PCX", ieftPCX}, {"PNG", ieftPNG}, {"Targa", ieftTGA},
      {"TIFF", ieftTIFF}, {"JPEG", ieftJPEG}, {"icon", ieftICO}, {"any-map", ieftPXM}, {"J2K", ieftJ2K},
      {"JP2", ieftJP2}, {"wireless bitmap", ieftWBMP}};
  for (const auto& [name, type] : formats)
    for (uint32_t seed : {1u, 2u, 3u})
      cases.push_back({std::string("noise as ") + name + " " + std::to_string(seed), type, Noise(4096, seed), false});

  for (const auto& [name, type, whole] :
       {std::tuple{"BMP", ieftBMP, bmp}, {"GIF", ieftGIF, gif}, {"PCX", ieftPCX, pcx}, {"PNG", ieftPNG, png},
        {"Targa", ieftTGA, tga}, {"TIFF", ieftTIFF, tiff}, {"TIFF fax page", ieftTIFF, fax},
        {"TIFF deflate YCbCr page", ieftTIFF, ycbcr}, {"JPEG", ieftJPEG, jpeg}, {"icon", ieftICO, ico},
        {"any-map", ieftPXM, pxm}, {"J2K", ieftJ2K, j2k}, {"JP2", ieftJP2, jp2}, {"wireless bitmap", ieftWBMP, wbmp}}) {
    ASSERT_FALSE(whole.empty()) << name;
    EXPECT_FALSE(Load(whole, type).aborted) << name << " as written";
  }
  for (const Case& c : cases) {
    const Outcome o = Load(c.file, c.type);
    EXPECT_TRUE(o.aborted) << c.name;
    EXPECT_FALSE(o.reason.empty()) << c.name;
    const TIEReason no_format = IECommonReason(TIECommonReason::NotOfFormat, c.type);
    EXPECT_EQ(o.why != no_format, c.shows_its_format) << c.name << ": \"" << o.reason << "\"";
  }
}

// Files refused for what they are rather than for damage say what they are:
// a picture of another format under a name of this one, the bitmap files
// that do not begin as a bitmap file does, a header with a negative size. A
// code stream whose header is damaged, under the name of its boxed form, is
// read as the code stream it is, and its refusal names the damage.
TEST(DamagedFiles, ARefusalForWhatAFileIsSaysWhatItIs) {
  const std::vector<uint8_t> png = Written(ieftPNG), bmp = Written(ieftBMP), j2k = Written(ieftJ2K);
  // The code stream with the width of its image area zeroed.
  std::vector<uint8_t> bad_j2k = j2k;
  size_t siz = 0;
  while (siz + 1 < bad_j2k.size() && !(bad_j2k[siz] == 0xFF && bad_j2k[siz + 1] == 0x51)) ++siz;
  ASSERT_LT(siz + 10, bad_j2k.size());
  for (size_t k = 6; k < 10; ++k) bad_j2k[siz + k] = 0;
  // An OS/2 array of one bitmap: its 14-byte header, then the bitmap file.
  std::vector<uint8_t> array = {'B', 'A', static_cast<uint8_t>(14 + bmp.size()), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  array.insert(array.end(), bmp.begin(), bmp.end());
  auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  std::vector<uint8_t> negative = text("P6\n-5 5\n255\n");
  negative.resize(negative.size() + 75, 0x40);
  std::vector<uint8_t> no_size = text("P6\n0 5\n255\n");
  no_size.resize(no_size.size() + 75, 0x40);
  const struct {
    const char* name;
    int32_t type;
    std::vector<uint8_t> file;
    TIEReason reason;
  } cases[] = {
      {"PNG named as an any-map", ieftPXM, png, IECommonReason(TIECommonReason::OtherFormat, ieftPNG, ieftPXM)},
      {"code stream with a damaged header named as JP2", ieftJP2, bad_j2k, J2000Reason(TJ2000Reason::NoPixels)},
      {"OS/2 array of bitmaps", ieftBMP, array, BMPReason(TBmpReason::BitmapArray)},
      {"bitmap without its file header", ieftBMP, Cut(std::vector<uint8_t>(bmp.begin() + 14, bmp.end()), bmp.size()),
       BMPReason(TBmpReason::NoFileHeader)},
      {"pixmap of a negative width", ieftPXM, negative, PXMReason(TPxmReason::NegativeNumber)},
      {"pixmap of no width", ieftPXM, no_size, PXMReason(TPxmReason::NoSize)},
  };
  for (const auto& c : cases) {
    const Outcome o = Load(c.file, c.type);
    EXPECT_TRUE(o.aborted) << c.name;
    EXPECT_EQ(o.why, c.reason) << c.name << ": \"" << o.reason << "\"";
    EXPECT_EQ(o.reason, IEReasonText(c.reason)) << c.name;
  }
}

// Every reader built in names its refusals; one registered later that
// raises, on a file its test says is of its format, is refused for damaged
// data, as a reader's exception is: never in general words.
TEST(DamagedFiles, AReaderThatRaisesIsRefusedForDamagedData) {
  Outcome o;
  {
    const TSilentFormat silent;
    o = Load({'S', 'I', 'L', 1}, TSilentFormat::kTypeId);
  }
  EXPECT_TRUE(o.aborted);
  EXPECT_EQ(o.why, IECommonReason(TIECommonReason::DamagedData));
  EXPECT_EQ(o.reason, "The file's data are damaged.");
}

// A refused load keeps what its reader read before the damage and says how
// many rows from the top hold the picture: those rows are the sound file's.
// A refusal before any row keeps none.
TEST(DamagedFiles, ARefusedLoadSaysWhichRowsItKept) {
  struct Case {
    std::string name;
    int32_t type;
    std::vector<uint8_t> whole, damaged;
    int32_t min_rows, max_rows;
  };
  // The PNG writer makes data chunks of 8 KB: a cut file keeps the rows of
  // the chunks before the cut.
  const std::vector<uint8_t> gif = Written(ieftGIF), png = Written(ieftPNG),
                             large_png = Written(ieftPNG, 64, 64, 7), fax = WrittenFax();
  // Pages of 24 x 16 in one strip: uncompressed rows of 72 bytes.
  const std::vector<uint8_t> plain = WrittenTiff(0, 24, 16, 5), packbits = WrittenTiff(8, 24, 16, 5),
                             lzw = WrittenTiff(5, 24, 16, 5);
  const Strips plain_strip = ReadStrips(plain), packbits_strip = ReadStrips(packbits), lzw_strip = ReadStrips(lzw);
  ASSERT_EQ(plain_strip.bytes, std::vector<uint32_t>{72u * 16});
  ASSERT_EQ(packbits_strip.bytes.size(), 1u);
  ASSERT_GT(packbits_strip.bytes[0], 200u);
  ASSERT_EQ(lzw_strip.bytes.size(), 1u);
  ASSERT_GT(lzw_strip.bytes[0], 200u);
  // A noisy picture: its coded data fill most of the file, and one cut in
  // its scan keeps some rows of blocks.
  const std::vector<uint8_t> jpeg = Written(ieftJPEG, 64, 64, 7);
  // The same stream as an old-style JPEG page of a TIFF file.
  const std::vector<uint8_t> old_jpeg = tifftest::OldJpegPage(64, 64, jpeg),
                             old_jpeg_apart = WithJpegHeaderApart(old_jpeg);
  // A JPEG-compressed strip page of the same kind of picture.
  std::vector<uint8_t> noise(64 * 64 * 3);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  const tifftest::JpegParts parts = tifftest::UnmarkedRGBJpeg(64, 64, noise);
  tifftest::JpegParts halved = parts;
  halved.image = WithScanHalved(parts.image);
  const Case cases[] = {
      {"GIF whose image data end halfway", ieftGIF, gif, gif::CutImageData(gif, 120), 3, 15},
      {"PNG cut in its data", ieftPNG, large_png, Cut(large_png, large_png.size() * 2 / 3), 16, 63},
      {"PNG cut in its header", ieftPNG, png, Cut(png, 20), 0, 0},
      {"GIF cut in its colour table", ieftGIF, gif, Cut(gif, 100), 0, 0},
      // The codes' 24th byte lies some rows down the page.
      {"TIFF fax page with a coding error", ieftTIFF, fax, With(fax, 48, 0x00), 4, 40},
      {"TIFF uncompressed page cut in row 7", ieftTIFF, plain, CutInStrip(plain, 72 * 6 + 30), 6, 6},
      {"TIFF uncompressed page whose strip byte count ends in row 10", ieftTIFF, plain,
       WithNumber(plain, plain_strip.count_at[0], 72 * 9 + 5), 9, 9},
      {"TIFF PackBits page cut in its strip", ieftTIFF, packbits, CutInStrip(packbits, packbits_strip.bytes[0] / 2), 4,
       12},
      {"TIFF PackBits page whose strip byte count is short", ieftTIFF, packbits,
       WithNumber(packbits, packbits_strip.count_at[0], packbits_strip.bytes[0] / 2), 4, 12},
      {"TIFF PackBits page with a run past the end of row 7", ieftTIFF, packbits, WithRunPastRow(packbits, 72, 6), 6,
       6},
      {"TIFF LZW page with an undefined code", ieftTIFF, lzw,
       WithUndefinedCode(lzw, lzw_strip.at[0] + lzw_strip.bytes[0] / 2), 3, 12},
      {"TIFF LZW page cut in its strip", ieftTIFF, lzw, CutInStrip(lzw, lzw_strip.bytes[0] / 2), 3, 12},
      {"JPEG cut in its scan", ieftJPEG, jpeg, Cut(jpeg, jpeg.size() * 2 / 3), 8, 48},
      {"TIFF old-style JPEG page cut in its stream", ieftTIFF, old_jpeg,
       Cut(old_jpeg, old_jpeg.size() - jpeg.size() / 3), 8, 48},
      {"TIFF old-style JPEG page with its header apart, cut in its strip", ieftTIFF, old_jpeg_apart,
       Cut(old_jpeg_apart, old_jpeg_apart.size() - jpeg.size() / 3), 8, 48},
      // Whole files whose scans lack codes: the decoders go on with noise.
      {"JPEG whose scan lost half its codes", ieftJPEG, jpeg, WithScanHalved(jpeg), 8, 48},
      {"TIFF old-style JPEG page whose scan lost half its codes", ieftTIFF, old_jpeg,
       tifftest::OldJpegPage(64, 64, WithScanHalved(jpeg)), 8, 48},
      {"TIFF JPEG strip whose scan lost half its codes", ieftTIFF, tifftest::JpegPage(64, 64, parts),
       tifftest::JpegPage(64, 64, halved), 8, 48},
      // Its one strip read as the first of four strips of 4 rows.
      {"TIFF page listing fewer strips than its rows need", ieftTIFF, plain,
       WithNumber(plain, EntryAt(plain, 278) + 8, 4), 4, 4},
  };
  for (const Case& c : cases) {
    TOwned<TImagoIO> sound(new TImagoIO(nullptr));
    sound->LoadFromBuffer(c.whole.data(), static_cast<int64_t>(c.whole.size()), c.type);
    ASSERT_FALSE(sound->Aborted()) << c.name;
    ASSERT_EQ(sound->ValidRows(), sound->IEBitmap()->Height()) << c.name;

    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(c.damaged.data(), static_cast<int64_t>(c.damaged.size()), c.type);
    EXPECT_TRUE(io->Aborted()) << c.name;
    EXPECT_FALSE(io->AbortReason().empty()) << c.name;
    const int32_t rows = io->ValidRows();
    EXPECT_GE(rows, c.min_rows) << c.name;
    EXPECT_LE(rows, c.max_rows) << c.name;
    if (rows == 0) continue;
    TIEBitmap* b = io->IEBitmap();
    ASSERT_EQ(b->Width(), sound->IEBitmap()->Width()) << c.name;
    ASSERT_EQ(b->Height(), sound->IEBitmap()->Height()) << c.name;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < b->Width(); ++x)
        ASSERT_EQ(b->GetPixelRGB(x, y), sound->IEBitmap()->GetPixelRGB(x, y)) << c.name << " at " << x << "," << y;
  }
}

// Every file of a known format cut short or with flipped bits past its
// first 16 bytes, loaded as the viewer loads it: it still begins as a file
// of its format, so a load that fails says why (the viewer shows the reason
// instead of asking for a pass phrase). A wireless bitmap has no signature:
// only its exact length shows it, so one cut short is as silent as noise.
TEST(DamagedFiles, EveryRefusalOfAFileThatShowsItsFormatSaysWhy) {
  const int32_t types[] = {ieftBMP, ieftGIF, ieftPCX, ieftPNG, ieftTGA, ieftTIFF,
                           ieftJPEG, ieftICO, ieftPXM, ieftJ2K, ieftJP2, ieftWBMP};
  std::mt19937 rng(51);
  int refused = 0;
  for (const int32_t type : types) {
    for (const auto& [w, h, seed] : {std::tuple{24, 16, 0u}, {67, 45, 9u}}) {
      const std::vector<uint8_t> whole = Written(type, w, h, seed);
      ASSERT_GT(whole.size(), 32u) << type;
      std::vector<std::vector<uint8_t>> damaged;
      // Past the fixed header of every format (a PCX file's is 128 bytes).
      const size_t from = std::min<size_t>(130, whole.size() / 2);
      for (int k = 1; k < 24 && type != ieftWBMP; ++k) damaged.push_back(Cut(whole, from + (whole.size() - from) * k / 24));
      for (int k = 0; k < 48; ++k) {
        std::vector<uint8_t> f = whole;
        for (int n = 0; n < 1 + k % 3; ++n)
          f[16 + rng() % (f.size() - 16)] ^= static_cast<uint8_t>(1u << (rng() % 8));
        damaged.push_back(std::move(f));
      }
      for (size_t i = 0; i < damaged.size(); ++i) {
        const Outcome o = Load(damaged[i], type);
        if (!o.aborted) continue;
        ++refused;
        EXPECT_FALSE(o.reason.empty()) << "format " << type << ", " << w << " x " << h << ", "
                                       << " #" << i << " of "
                                       << damaged[i].size() << " bytes";
      }
    }
  }
  EXPECT_GT(refused, 100);
}

// The readers that decode through a library say what they met in their own
// words: no library's spelling of bytes ("I[1E][BA]D"), of its checks
// ("Invalid component index 32769 (>= 4).", "Unsupported marker type ?") or
// of its functions.
TEST(DamagedFiles, PngJpegAndJpeg2000RefusalsAreInTheProgramsWords) {
  std::mt19937 rng(86);
  std::map<std::string, int> reasons;
  for (const int32_t type : {ieftPNG, ieftJPEG, ieftJ2K, ieftJP2}) {
    const std::vector<uint8_t> whole = Written(type, 67, 45, 9), alpha = WrittenWithAlpha(type);
    for (const std::vector<uint8_t>* f : {&whole, &alpha})
      for (int k = 0; k < 200; ++k) {
        std::vector<uint8_t> damaged = *f;
        // Bytes of the headers and chunks' or boxes' types and lengths first.
        const size_t span = k % 2 ? damaged.size() - 8 : std::min<size_t>(damaged.size() - 8, 160);
        for (int n = 0; n < 1 + k % 3; ++n) damaged[8 + rng() % span] = static_cast<uint8_t>(rng());
        const Outcome o = Load(damaged, type);
        if (o.aborted) ++reasons[o.reason];
      }
  }
  EXPECT_GT(reasons.size(), 5u);
  for (const auto& [reason, count] : reasons) {
    SCOPED_TRACE(reason);
    EXPECT_EQ(reason.find('['), std::string::npos);
    for (const char* library : {"Invalid", "invalid", "Error", "error", "opj_", "png_", "(>=", "marker:", "IHDR data",
                                "Bogus", "Corrupt JPEG", "Unsupported", "SOF", "DNL not", "?"})
      EXPECT_EQ(reason.find(library), std::string::npos) << library;
  }
}

// JPEG files whose decoder warns but whose picture's data are whole: stray
// bytes between the header's segments (as many cameras write them) are no
// damage; a file without its end marker is flagged, every row kept.
TEST(DamagedFiles, AJpegWhosePictureIsWholeKeepsEveryRow) {
  const std::vector<uint8_t> jpeg = Written(ieftJPEG, 64, 64, 7);
  ASSERT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  ASSERT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  // Three bytes before the start-of-scan marker.
  size_t sos = 2;
  while (sos + 4 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA))
    sos += 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]);
  ASSERT_EQ(jpeg.at(sos + 1), 0xDA);
  std::vector<uint8_t> stray = jpeg;
  stray.insert(stray.begin() + static_cast<long>(sos), {0x12, 0x34, 0x56});
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    bool warns;
    TIELoadVerdict verdict;
  } cases[] = {
      {"stray bytes before the scan", stray, true, TIELoadVerdict::Sound},
      {"no end marker", Cut(jpeg, jpeg.size() - 2), false, TIELoadVerdict::Damaged},
  };
  for (const auto& c : cases) {
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(c.file.data(), static_cast<int64_t>(c.file.size()), ieftJPEG);
    EXPECT_EQ(io->LoadOutcome().Verdict, c.verdict) << c.name << ": " << io->AbortReason();
    EXPECT_EQ(io->Aborted(), c.verdict != TIELoadVerdict::Sound) << c.name;
    EXPECT_EQ(io->ValidRows(), 64) << c.name;
    if (c.verdict == TIELoadVerdict::Damaged) {
      EXPECT_EQ(io->LoadOutcome().Reason, JPEGReason(TJpegReason::EndMarkerMissing)) << c.name;
    }
    if (c.warns) {
      EXPECT_GT(io->Params()->JpegWarningTotal, 0) << c.name;
    }
  }
}

// A progressive JPEG whose later pass holds a false marker (its length
// reaching past the file's end, so that the passes behind it are lost), or
// cut in that pass, is damaged from that pass on: the reason names it, and
// every row shows (the view draws them all) with the detail of the passes
// before it, though none is counted the file's own, as the library counts
// none. Without the passes from there on, its end marker after the last
// pass kept, the file is sound: a writer may stop after any pass.
TEST(DamagedFiles, AProgressiveJpegDamagedInALaterPassSaysSo) {
  TOwned<TImagoIO> writer(new TImagoIO(nullptr));
  writer->IEBitmap()->Allocate(96, 64, ieRGB24);
  std::mt19937 rng(3);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 96 * 3; ++x) writer->IEBitmap()->GetScanline(y)[x] = static_cast<uint8_t>(x + y * 3 + rng() % 32);
  writer->Params()->JpegProgressive = 1;
  TMemoryStream out;
  writer->SaveToStream(&out, ieftJPEG);
  const auto* b = static_cast<const uint8_t*>(out.Memory());
  const std::vector<uint8_t> jpeg(b, b + out.Size());
  std::vector<size_t> scans;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scans.push_back(i);
  ASSERT_GE(scans.size(), 6u);
  // In the data of the fifth pass: a marker segment of 65535 bytes.
  const size_t data = scans[4] + 2 + (jpeg[scans[4] + 2] << 8 | jpeg[scans[4] + 3]);
  ASSERT_LT(data + 8, scans[5]);
  std::vector<uint8_t> marked = jpeg;
  const uint8_t segment[] = {0xFF, 0xED, 0xFF, 0xFF};
  std::copy(std::begin(segment), std::end(segment), marked.begin() + static_cast<long>(data + 4));
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    TIEReason reason;
  } cases[] = {
      {"false marker in a later pass", marked, JPEGReason(TJpegReason::LaterPassDamaged, 5)},
      {"cut in a later pass", Cut(jpeg, data + 8), JPEGReason(TJpegReason::LaterPassDamaged, 5)},
  };
  for (const auto& c : cases) {
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(c.file.data(), static_cast<int64_t>(c.file.size()), ieftJPEG);
    EXPECT_TRUE(io->Aborted()) << c.name;
    EXPECT_EQ(io->LoadOutcome().Reason, c.reason) << c.name << ": " << io->AbortReason();
    EXPECT_EQ(io->IEBitmap()->Height(), 64) << c.name;
    EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Damaged) << c.name;
    EXPECT_EQ(io->LoadOutcome().ValidRows, 0) << c.name;
    EXPECT_EQ(io->LoadOutcome().DecodedRows, 64) << c.name;
    EXPECT_EQ(io->DecodedRows(), 64) << c.name;
  }
  std::vector<uint8_t> first_passes = Cut(jpeg, scans[4]);
  first_passes.insert(first_passes.end(), {0xFF, 0xD9});
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->LoadFromBuffer(first_passes.data(), static_cast<int64_t>(first_passes.size()), ieftJPEG);
  EXPECT_FALSE(io->Aborted()) << io->AbortReason();
  EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Sound);
  EXPECT_EQ(io->IEBitmap()->Height(), 64);
}

// A frame header met inside an arithmetic-coded scan (the decoder reads on
// past a marker without a word) is a second frame header whatever coding
// its marker names: the file is damaged, not of a coding this program does
// not read, and keeps the rows above the marker (the marker the format
// reserves for extensions there is one of no kind it has). A file whose own
// frame names such a coding is refused for it.
TEST(DamagedFiles, AFrameHeaderInsideAJpegScanIsDamageWhateverCodingItNames) {
  constexpr int kW = 96, kH = 64;
  std::vector<uint8_t> grey(size_t{kW} * kH);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i % kW * 2 + i / kW + i * 7 % 13);
  const std::vector<uint8_t> sound = jpeg_support::Compress(kW, kH, 1, grey.data(), kW, 90,
                                                            [](jpeg_compress_struct& c) { c.arith_code = TRUE; });
  size_t sof = 2;
  while (sof + 4 < sound.size() && !(sound[sof] == 0xFF && sound[sof + 1] == 0xC9))
    sof += 2 + (sound[sof + 2] << 8 | sound[sof + 3]);
  ASSERT_EQ(sound.at(sof + 1), 0xC9);
  const std::vector<uint8_t> frame(sound.begin() + static_cast<long>(sof),
                                   sound.begin() + static_cast<long>(sof + 2 + (sound[sof + 2] << 8 | sound[sof + 3])));
  // Halfway through the scan's data, at a byte that follows no FF.
  const size_t data = ScanData(sound);
  size_t at = data + (sound.size() - 2 - data) / 2;
  while (sound.at(at - 1) == 0xFF || sound.at(at) == 0x00) ++at;
  TOwned<TImagoIO> ref(new TImagoIO(nullptr));
  ref->LoadFromBuffer(sound.data(), static_cast<int64_t>(sound.size()), ieftJPEG);
  ASSERT_FALSE(ref->Aborted()) << ref->AbortReason();
  // Sequential, lossless, hierarchical (differential) and arithmetic
  // lossless frames; the marker reserved for extensions is none.
  const struct {
    uint8_t marker;
    TJpegReason reason;
  } cases[] = {{0xC9, TJpegReason::SecondFrame}, {0xC0, TJpegReason::SecondFrame}, {0xC3, TJpegReason::SecondFrame},
               {0xC5, TJpegReason::SecondFrame}, {0xC7, TJpegReason::SecondFrame}, {0xCB, TJpegReason::SecondFrame},
               {0xC8, TJpegReason::UnknownMarker}};
  for (const auto& [marker, reason] : cases) {
    SCOPED_TRACE("marker FF " + std::to_string(marker));
    std::vector<uint8_t> f = sound;
    f.insert(f.begin() + static_cast<long>(at), frame.begin(), frame.end());
    f[at + 1] = marker;
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ieftJPEG);
    EXPECT_TRUE(io->Aborted());
    EXPECT_EQ(io->LoadOutcome().Reason, JPEGReason(reason)) << io->AbortReason();
    EXPECT_GT(io->ValidRows(), 8);
    EXPECT_LT(io->ValidRows(), kH);
    ASSERT_EQ(io->IEBitmap()->Width(), kW);
    for (int32_t y = 0; y < io->ValidRows(); ++y)
      for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(io->IEBitmap()->GetPixelRGB(x, y), ref->IEBitmap()->GetPixelRGB(x, y));
  }
  const std::vector<uint8_t> lossless = With(sound, sof + 1, 0xCB);
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->LoadFromBuffer(lossless.data(), static_cast<int64_t>(lossless.size()), ieftJPEG);
  EXPECT_TRUE(io->Aborted());
  EXPECT_EQ(io->AbortReason(), JPEGReasonText(JPEGReason(TJpegReason::UnsupportedCoding)));
}

// Coded data that go on after the picture's last row (the decoder was done
// well before the scan's data were) are a fault met after every row: the
// page is flagged, every row kept and shown as decoded.
TEST(DamagedFiles, AJpegPageWithDataPastItsLastRowKeepsEveryRow) {
  TOwned<TImagoIO> writer(new TImagoIO(nullptr));
  writer->IEBitmap()->Allocate(32, 32, ieRGB24);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32 * 3; ++x) writer->IEBitmap()->GetScanline(y)[x] = static_cast<uint8_t>(x * 7 + y * 5);
  TMemoryStream out;
  writer->SaveToStream(&out, ieftJPEG);
  const auto* b = static_cast<const uint8_t*>(out.Memory());
  const std::vector<uint8_t> jpeg(b, b + out.Size());
  std::vector<uint8_t> stray = jpeg;
  stray.insert(stray.end() - 2, 16, 0x5A);
  const std::vector<uint8_t> sound = tifftest::OldJpegPage(32, 32, jpeg), damaged = tifftest::OldJpegPage(32, 32, stray);
  TOwned<TImagoIO> ref(new TImagoIO(nullptr)), io(new TImagoIO(nullptr));
  ref->LoadFromBuffer(sound.data(), static_cast<int64_t>(sound.size()), ieftTIFF);
  ASSERT_FALSE(ref->Aborted()) << ref->AbortReason();
  io->LoadFromBuffer(damaged.data(), static_cast<int64_t>(damaged.size()), ieftTIFF);
  EXPECT_TRUE(io->Aborted());
  EXPECT_EQ(io->LoadOutcome().Reason, TIFFReason(TTiffReason::CorruptData, 32, 32)) << io->AbortReason();
  EXPECT_EQ(io->ValidRows(), 32);
  ASSERT_EQ(io->IEBitmap()->Height(), 32);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(io->IEBitmap()->GetPixelRGB(x, y), ref->IEBitmap()->GetPixelRGB(x, y));
}

// An old-style JPEG page, its data in strips of 16 rows with a restart
// interval each, a byte flipped inside its fifth strip: the JPEG decoder
// meets the fault at the latest where that strip's interval ends, so the
// page is flagged and keeps the four strips above as the sound page has
// them.
TEST(DamagedFiles, AnOldStyleJpegPageDamagedInAStripKeepsTheStripsAboveIt) {
  std::vector<uint8_t> noise(64 * 128 * 3);
  std::mt19937 rng(5);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i / 3 % 64 * 2 + rng() % 64);
  const std::vector<uint8_t> sound =
      tifftest::OldJpegStripsPage(64, 128, 16, noise, tifftest::OldJpegHeader::kTables);
  const Strips strips = ReadStrips(sound);
  ASSERT_EQ(strips.at.size(), 8u);
  std::vector<uint8_t> damaged = sound;
  damaged.at(strips.at[4] + strips.bytes[4] / 2) ^= 0x5A;
  TOwned<TImagoIO> ref(new TImagoIO(nullptr)), io(new TImagoIO(nullptr));
  ref->LoadFromBuffer(sound.data(), static_cast<int64_t>(sound.size()), ieftTIFF);
  ASSERT_FALSE(ref->Aborted()) << ref->AbortReason();
  io->LoadFromBuffer(damaged.data(), static_cast<int64_t>(damaged.size()), ieftTIFF);
  EXPECT_TRUE(io->Aborted());
  EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Damaged);
  EXPECT_GE(io->ValidRows(), 64) << io->AbortReason();
  EXPECT_LE(io->ValidRows(), 80) << io->AbortReason();
  ASSERT_EQ(io->IEBitmap()->Height(), 128);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(io->IEBitmap()->GetPixelRGB(x, y), ref->IEBitmap()->GetPixelRGB(x, y));
}

namespace {

// A grey PNG of Width pixels a row, each row coded with the filter of
// Filters and holding Pixels (by row, or a ramp where empty), its data
// stored uncompressed in IDAT chunks of Chunk bytes at most, its chunks'
// checksums right.
std::vector<uint8_t> GreyPNG(const std::vector<uint8_t>& Filters, uint32_t Width = 8,
                             const std::vector<uint8_t>& Pixels = {}, size_t Chunk = SIZE_MAX) {
  std::vector<uint8_t> rows;
  for (size_t y = 0; y < Filters.size(); ++y) {
    rows.push_back(Filters[y]);
    for (uint32_t x = 0; x < Width; ++x)
      rows.push_back(Pixels.empty() ? static_cast<uint8_t>(x * 30 + y * 5) : Pixels.at(y * Width + x));
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> idat(size);
  compress2(idat.data(), &size, rows.data(), static_cast<uLong>(rows.size()), Pixels.empty() ? 9 : 0);
  idat.resize(size);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    AppendBE32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    AppendBE32(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  };
  std::vector<uint8_t> ihdr;
  AppendBE32(ihdr, Width);
  AppendBE32(ihdr, static_cast<uint32_t>(Filters.size()));
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  chunk("IHDR", ihdr);
  for (size_t at = 0; at < idat.size(); at += Chunk)
    chunk("IDAT", std::vector<uint8_t>(idat.begin() + static_cast<long>(at),
                                       idat.begin() + static_cast<long>(std::min(idat.size(), at + Chunk))));
  chunk("IEND", {});
  return png;
}

// A grey TIFF page of 8 x 4 of Bits bits a sample in one strip, of
// Compression, with the further entries More.
std::vector<uint8_t> GreyTiff(uint32_t Bits, uint32_t Compression, std::vector<tifftest::Entry> More = {},
                              uint32_t Photometric = 1) {
  const uint32_t bytes = 8 * Bits / 8 * 4;
  std::vector<tifftest::Entry> e = tifftest::StripPage(8, 4, Bits, 1, Photometric, bytes);
  e[3].values = {Compression};
  e.insert(e.end(), More.begin(), More.end());
  tifftest::Builder b;
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 11);
  b.AddPage({e, data});
  return b.Bytes();
}

// A grey TIFF page of 24 x 16 in four strips of 4 rows; with Missing, the
// strip of rows 8 to 11 lies past the end of the file.
std::vector<uint8_t> FourStripTiff(bool Missing) {
  std::vector<uint8_t> data(24 * 16);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 24 * 3);
  std::vector<tifftest::Entry> e = tifftest::StripPage(24, 16, 8, 1, 1, 0);
  e[5].values = {0, 96, Missing ? 1u << 20 : 192, 288};
  e[7].values = {4};
  e[8].values = {96, 96, 96, 96};
  tifftest::Builder b;
  b.AddPage({e, data});
  return b.Bytes();
}

// The little-endian 32-bit field of F at At set to Value.
std::vector<uint8_t> WithField(std::vector<uint8_t> f, size_t At, uint32_t Value) {
  return tifftest::WithNumber(std::move(f), At, Value);
}

// A grey deflate TIFF page of 24 x 16 in four strips of 4 rows, stored
// uncompressed in deflate's way, each coding Coded rows (more than 4: a
// writer's padding past the strip's rows); the strips' offsets in the file
// go to Offsets.
std::vector<uint8_t> DeflateStripsPage(uint32_t Coded, std::vector<uint32_t>* Offsets) {
  constexpr uint32_t kW = 24, kRows = 4;
  std::vector<uint8_t> data;
  std::vector<uint32_t> offsets, counts;
  for (uint32_t k = 0; k < 4; ++k) {
    std::vector<uint8_t> rows(kW * Coded);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7 + k * 40);
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> z(size);
    compress2(z.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 0);
    offsets.push_back(static_cast<uint32_t>(data.size()));
    counts.push_back(static_cast<uint32_t>(size));
    data.insert(data.end(), z.begin(), z.begin() + static_cast<long>(size));
  }
  std::vector<tifftest::Entry> e = tifftest::StripPage(kW, 4 * kRows, 8, 1, 1, 0);
  e[3].values = {8};
  e[5].values = offsets;
  e[7].values = {kRows};
  e[8].values = counts;
  tifftest::Builder b;
  b.AddPage({e, data});
  // The builder puts the pixels after the 8 bytes of the header.
  for (uint32_t& o : offsets) o += 8;
  *Offsets = offsets;
  return b.Bytes();
}

// Whether the rows above Rows of Got are those of Want.
std::string RowsAboveDiffer(TImagoIO& Got, TImagoIO& Want, int32_t Rows) {
  for (int32_t y = 0; y < Rows; ++y)
    for (int32_t x = 0; x < Want.IEBitmap()->Width(); ++x)
      if (Got.IEBitmap()->GetPixelRGB(x, y) != Want.IEBitmap()->GetPixelRGB(x, y))
        return "at " + std::to_string(x) + "," + std::to_string(y);
  return "";
}

}  // namespace

// A deflate TIFF page of four strips of 4 rows, a byte of its third
// strip's data flipped: the strip still gives all its rows, then its
// checksum does not match them. Which of its rows is wrong cannot be told:
// the page keeps the two strips above it, as the sound page has them.
TEST(DamagedFiles, ADeflateStripWhoseChecksumFailsKeepsTheStripsAboveIt) {
  constexpr uint32_t kW = 24, kRows = 4;
  std::vector<uint32_t> offsets;
  const std::vector<uint8_t> sound = DeflateStripsPage(kRows, &offsets);
  // A stored block: the third strip's sixth byte is a sample of its first row.
  std::vector<uint8_t> damaged = sound;
  const size_t third = offsets[2];
  damaged.at(third + 7 + 5) ^= 0x10;
  TOwned<TImagoIO> ref(new TImagoIO(nullptr)), io(new TImagoIO(nullptr));
  ref->LoadFromBuffer(sound.data(), static_cast<int64_t>(sound.size()), ieftTIFF);
  ASSERT_FALSE(ref->Aborted()) << ref->AbortReason();
  io->LoadFromBuffer(damaged.data(), static_cast<int64_t>(damaged.size()), ieftTIFF);
  EXPECT_TRUE(io->Aborted());
  EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Damaged);
  EXPECT_EQ(io->ValidRows(), int32_t{2 * kRows}) << io->AbortReason();
  for (int32_t y = 0; y < io->ValidRows(); ++y)
    for (int32_t x = 0; x < static_cast<int32_t>(kW); ++x)
      ASSERT_EQ(io->IEBitmap()->GetPixelRGB(x, y), ref->IEBitmap()->GetPixelRGB(x, y)) << x << "," << y;
}

// Deflate strips whose streams go on past their rows: a writer's padding
// rows, which end soundly; the same with a byte of the third strip's
// padding flipped, and with that strip's byte count ending inside its
// padding. Its rows come whole before the stream is done, as when codes
// that went out of step fill a strip's rows early; read on, the stream
// fails its checksum, or its data end before it does. The sound page loads
// whole; each damaged one is flagged, keeping the two strips above it as the
// sound page has them, and shows the rows its strips gave below them, every
// one of them as the sound page has it.
TEST(DamagedFiles, ADeflateStripThatGoesOnPastItsRowsIsReadToItsEnd) {
  constexpr uint32_t kRows = 4, kW = 24;
  std::vector<uint32_t> offsets;
  const std::vector<uint8_t> padded = DeflateStripsPage(3 * kRows, &offsets);
  TOwned<TImagoIO> sound(new TImagoIO(nullptr));
  sound->LoadFromBuffer(padded.data(), static_cast<int64_t>(padded.size()), ieftTIFF);
  EXPECT_FALSE(sound->Aborted()) << sound->AbortReason();
  EXPECT_EQ(sound->ValidRows(), 16);
  // The stored block's header (2 bytes of zlib's, 5 of the block's), then
  // the samples: a byte of the eighth row, past the strip's four.
  std::vector<uint8_t> flipped = padded;
  flipped.at(offsets[2] + 7 + kW * 7 + 3) ^= 0x10;
  const tifftest::Strips strips = tifftest::ReadStrips(padded);
  const std::vector<uint8_t> short_count =
      tifftest::WithNumber(padded, strips.count_at.at(2), 7 + kW * 6, strips.count_size);
  const struct {
    const char* name;
    const std::vector<uint8_t>& file;
  } cases[] = {{"a byte of the padding flipped", flipped}, {"the byte count ending in the padding", short_count}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(c.file.data(), static_cast<int64_t>(c.file.size()), ieftTIFF);
    EXPECT_TRUE(io->Aborted());
    EXPECT_EQ(io->LoadOutcome().Reason, TIFFReason(TTiffReason::CorruptData, 8, 16, 16)) << io->AbortReason();
    EXPECT_EQ(io->ValidRows(), int32_t{2 * kRows});
    EXPECT_EQ(io->DecodedRows(), 16);
    EXPECT_EQ(RowsAboveDiffer(*io, *sound, io->DecodedRows()), "");
  }
}

// A PNG of 150 rows whose data lie in IDAT chunks of 1,000 bytes, one
// chunk's checksum wrong, its data as written. The reader meets the
// checksum once the chunk's data are used up, and flags the file; the zlib
// stream then ends with its own checksum right, which proves every row as
// written (the chunk's checksum is what was damaged): all are kept, every
// one as the sound file has it. Where the chunk's data are damaged as well,
// the stream's checksum fails, and the rows of the chunks before it stand
// (PngData.AStreamWhoseChecksumFailsCountsNoRowItCannotProve).
TEST(DamagedFiles, APngChunkWithABadChecksumIsFlaggedAtTheRowWhereItIsMet) {
  constexpr uint32_t kWidth = 64, kHeight = 150;
  constexpr size_t kChunk = 1000;
  std::vector<uint8_t> pixels(kWidth * kHeight);
  std::mt19937 rng(150);
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(rng());
  const std::vector<uint8_t> sound = GreyPNG(std::vector<uint8_t>(kHeight, 0), kWidth, pixels, kChunk);
  // The IDAT chunks' checksums, in the file's order.
  std::vector<size_t> checksums;
  for (size_t at = 8; at + 8 <= sound.size();) {
    const size_t length = size_t{sound[at]} << 24 | size_t{sound[at + 1]} << 16 | size_t{sound[at + 2]} << 8 | sound[at + 3];
    if (std::string(sound.begin() + static_cast<long>(at + 4), sound.begin() + static_cast<long>(at + 8)) == "IDAT")
      checksums.push_back(at + 8 + length);
    at += 12 + length;
  }
  ASSERT_GE(checksums.size(), 8u);
  TOwned<TImagoIO> ref(new TImagoIO(nullptr));
  ref->LoadFromBuffer(sound.data(), static_cast<int64_t>(sound.size()), ieftPNG);
  ASSERT_FALSE(ref->Aborted()) << ref->AbortReason();
  for (const size_t k : {size_t{0}, size_t{3}, checksums.size() - 1}) {
    SCOPED_TRACE("chunk " + std::to_string(k));
    std::vector<uint8_t> damaged = sound;
    damaged.at(checksums[k]) ^= 0x01;
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(damaged.data(), static_cast<int64_t>(damaged.size()), ieftPNG);
    EXPECT_TRUE(io->Aborted());
    EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Damaged);
    EXPECT_EQ(io->LoadOutcome().Reason, Named(PNGReason(TPngReason::ChunkChecksum), "IDAT")) << io->AbortReason();
    EXPECT_EQ(io->ValidRows(), int32_t{kHeight});
    for (int32_t y = 0; y < io->ValidRows(); ++y)
      for (int32_t x = 0; x < static_cast<int32_t>(kWidth); ++x)
        ASSERT_EQ(io->IEBitmap()->GetPixelRGB(x, y), ref->IEBitmap()->GetPixelRGB(x, y)) << x << "," << y;
  }
}


// PNGs with alpha whose fault comes once the last row's data are whole: the
// zlib stream ending after the rows, without its last block and checksum,
// or the last data chunk's checksum wrong. The file is flagged and every
// row shown, the last row as the sound file has it, colour and alpha. A
// stream that ends sound proves every row; one whose end is missing before
// an intact end chunk proves none (data may be missing anywhere before).
TEST(DamagedFiles, APngWithAlphaFlaggedAfterItsLastRowShowsThatRow) {
  constexpr uint32_t kWidth = 40, kHeight = 30;
  std::mt19937 rng(30);
  for (const int channels : {2, 4}) {
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < kHeight; ++y) {
      rows.push_back(static_cast<uint8_t>(rng() % 5));
      for (uint32_t i = 0; i < kWidth * channels; ++i) rows.push_back(static_cast<uint8_t>(rng()));
    }
    // The rows' stream, flushed after them; then its end.
    z_stream z{};
    deflateInit(&z, 6);
    std::vector<uint8_t> data(deflateBound(&z, static_cast<uLong>(rows.size())) + 64);
    z.next_in = rows.data();
    z.avail_in = static_cast<uInt>(rows.size());
    z.next_out = data.data();
    z.avail_out = static_cast<uInt>(data.size());
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    const size_t flushed = z.total_out;
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    data.resize(z.total_out);
    deflateEnd(&z);
    auto png_of = [&](const std::vector<uint8_t>& idat, bool last_sum_right) {
      std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
      auto chunk = [&](const char* type, const std::vector<uint8_t>& d, bool right) {
        AppendBE32(png, static_cast<uint32_t>(d.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), d.begin(), d.end());
        png.insert(png.end(), body.begin(), body.end());
        AppendBE32(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))) ^ (right ? 0 : 1));
      };
      std::vector<uint8_t> ihdr;
      AppendBE32(ihdr, kWidth);
      AppendBE32(ihdr, kHeight);
      ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(channels == 2 ? 4 : 6), 0, 0, 0});
      chunk("IHDR", ihdr, true);
      for (size_t at = 0; at < idat.size(); at += 1000) {
        const size_t end = std::min(idat.size(), at + 1000);
        chunk("IDAT", std::vector<uint8_t>(idat.begin() + static_cast<long>(at), idat.begin() + static_cast<long>(end)),
              last_sum_right || end < idat.size());
      }
      chunk("IEND", {}, true);
      return png;
    };
    const std::vector<uint8_t> sound = png_of(data, true);
    TOwned<TImagoIO> ref(new TImagoIO(nullptr));
    ref->LoadFromBuffer(sound.data(), static_cast<int64_t>(sound.size()), ieftPNG);
    ASSERT_FALSE(ref->Aborted()) << ref->AbortReason();
    const struct {
      const char* name;
      std::vector<uint8_t> file;
      int32_t proven;
    } cases[] = {
        {"the stream ending after the rows",
         png_of(std::vector<uint8_t>(data.begin(), data.begin() + static_cast<long>(flushed)), true), 0},
        {"the last data chunk's checksum wrong", png_of(data, false), static_cast<int32_t>(kHeight)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << channels << " samples, " << c.name);
      TOwned<TImagoIO> io(new TImagoIO(nullptr));
      io->LoadFromBuffer(c.file.data(), static_cast<int64_t>(c.file.size()), ieftPNG);
      EXPECT_TRUE(io->Aborted());
      ASSERT_EQ(io->ValidRows(), c.proven) << io->AbortReason();
      ASSERT_EQ(io->IEBitmap()->Height(), static_cast<int32_t>(kHeight));
      for (int32_t y = 0; y < static_cast<int32_t>(kHeight); ++y)
        for (int32_t x = 0; x < static_cast<int32_t>(kWidth); ++x) {
          ASSERT_EQ(io->IEBitmap()->GetPixelRGB(x, y), ref->IEBitmap()->GetPixelRGB(x, y)) << x << "," << y;
          ASSERT_EQ(io->IEBitmap()->GetAlpha(x, y), ref->IEBitmap()->GetAlpha(x, y)) << x << "," << y;
        }
    }
  }
}


// Each class of file gets its verdict. A sound file of a rare layout loads
// as its peers show it; a file whose data end or break after some rows
// loads flagged, with those rows; one with no row to show, or of a kind
// this program does not read, is refused with a reason naming what the
// reader met.
TEST(DamagedFiles, EachClassOfFileGetsTheVerdictItsDataEarn) {
  enum Verdict { kSound, kFlagged, kRefused };
  struct Case {
    std::string name;
    int32_t type;
    std::vector<uint8_t> file;
    Verdict verdict;
    int32_t rows;  // the rows kept (the picture's height for a sound file)
    TIEReason reason = {};
    // The picture those rows show, and its type: the sound file.
    std::vector<uint8_t> reference = {};
    int32_t reference_type = ieftUnknown;
  };
  const std::vector<uint8_t> bmp = Written(ieftBMP), pxm = Written(ieftPXM), png = GreyPNG({0, 1, 2, 4});
  ASSERT_EQ(bmp.size(), 54u + 72 * 16);
  // The same bitmap stored top-down: its first rows are the picture's top.
  const std::vector<uint8_t> top_down = WithField(bmp, 22, static_cast<uint32_t>(-16));
  // A picture of 48 x 40 as a baseline JPEG, and as old-style JPEG pages
  // that keep its tables (and headers) apart from its strips of 8 rows.
  std::vector<uint8_t> jpeg;
  const std::vector<uint8_t> tables_apart =
      tifftest::OldJpegStripsPage(48, 40, 8, tifftest::BlueToRed(48, 40), tifftest::OldJpegHeader::kTables, &jpeg);
  const std::vector<uint8_t> header_apart =
      tifftest::OldJpegStripsPage(48, 40, 8, tifftest::BlueToRed(48, 40), tifftest::OldJpegHeader::kStream);
  // The same with the scan header opening the first strip, and in tiles of
  // 16 rows: the coding restarts at each tile.
  std::vector<uint8_t> tiled_jpeg;
  const std::vector<uint8_t> scan_in_strip =
      tifftest::OldJpegStripsPage(48, 40, 8, tifftest::BlueToRed(48, 40), tifftest::OldJpegHeader::kScanInFirstPiece);
  const std::vector<uint8_t> tiles_tables_apart = tifftest::OldJpegStripsPage(
      48, 40, 16, tifftest::BlueToRed(48, 40), tifftest::OldJpegHeader::kTables, &tiled_jpeg, true);
  const std::vector<uint8_t> scan_in_tile = tifftest::OldJpegStripsPage(
      48, 40, 16, tifftest::BlueToRed(48, 40), tifftest::OldJpegHeader::kScanInFirstPiece, nullptr, true);
  // The tiles side by side: half the page's width each.
  std::vector<uint8_t> tiles_across = tiles_tables_apart;
  tiles_across = WithNumber(tiles_across, EntryAt(tiles_across, 322) + 8, 32, 2);
  // Grey pages re-tagged as no TIFF file is: samples of 2^31 - 1 bits (a
  // number of 32 bits in place of the 16 of the depth), of 8224 bits (two
  // spaces), and an RGB page of 65535 samples a pixel whose depths are listed
  // for 3.
  const std::vector<uint8_t> grey = GreyTiff(8, 1), rgb = Written(ieftTIFF);
  const size_t depth_at = EntryAt(grey, 258);
  const std::vector<uint8_t> bits_2g = WithNumber(WithNumber(grey, depth_at + 2, 4, 2), depth_at + 8, 0x7FFFFFFF);
  const std::vector<uint8_t> bits_8224 = WithNumber(grey, depth_at + 8, 0x2020, 2);
  const std::vector<uint8_t> samples_65535 = WithNumber(rgb, EntryAt(rgb, 277) + 8, 65535, 2);
  tifftest::Builder two_samples_page;
  two_samples_page.AddPage({tifftest::StripPage(8, 4, 8, 2, 2, 64), std::vector<uint8_t>(64, 0x40)});
  const std::vector<uint8_t> two_samples = two_samples_page.Bytes();
  // The grey PNG's data chunk (at 33) of a type of two bytes that are no
  // letters, or with its checksum (its last 4 bytes, before the end chunk's
  // 12) wrong; and a critical chunk of a type the format does not have
  // before it.
  std::vector<uint8_t> png_broken_type = png;
  png_broken_type.at(37 + 1) = 0x1E;
  png_broken_type.at(37 + 2) = 0xBA;
  const std::vector<uint8_t> png_bad_crc = With(png, png.size() - 12 - 2, png[png.size() - 14] ^ 0x40);
  // The end chunk's type with its third letter (the reserved bit) flipped.
  const std::vector<uint8_t> png_end_damaged = With(png, png.size() - 12 + 6, static_cast<uint8_t>('N' ^ 0x20));
  std::vector<uint8_t> png_unknown = png;
  const uint8_t abcd[] = {0, 0, 0, 0, 'A', 'B', 'C', 'D', 0xDB, 0x17, 0x20, 0xA5};  // empty, its checksum right
  png_unknown.insert(png_unknown.begin() + 33, std::begin(abcd), std::end(abcd));
  // A code stream naming a fifth component of its three (a quantization
  // marker of its own for it, after the main one), and a JP2 file whose
  // channel definition names component 32769 of its four.
  const std::vector<uint8_t> j2k = Written(ieftJ2K), jp2_alpha = WrittenWithAlpha(ieftJP2);
  const std::vector<uint8_t> j2k_fifth = WithComponentQuantization(j2k, 5);
  std::vector<uint8_t> jp2_channel = jp2_alpha;
  const size_t cdef = std::string(jp2_channel.begin(), jp2_channel.end()).find("cdef");
  ASSERT_NE(cdef, std::string::npos);
  jp2_channel = With(With(jp2_channel, cdef + 6, 0x80), cdef + 7, 0x01);
  const std::vector<uint8_t> small_jpeg = Written(ieftJPEG, 64, 48, 3);
  const std::string p5_head = "P5\n1000 1000\n255\n";
  std::vector<uint8_t> p5_64(p5_head.begin(), p5_head.end());
  p5_64.resize(p5_64.size() + 64, 7);
  const std::vector<uint8_t> big_tiff = {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Headers of either byte order whose first directory (at 4096) lies past
  // the file's 16 bytes, as in a file cut before the directory its writer
  // put after the pixels.
  const std::vector<uint8_t> cut_ii = {'I', 'I', 42, 0, 0, 0x10, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<uint8_t> cut_mm = {'M', 'M', 0, 42, 0, 0, 0x10, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  // Where a JPEG's first segment of marker M begins.
  auto segment = [&small_jpeg](uint8_t M) {
    for (size_t i = 2; i + 1 < small_jpeg.size(); ++i)
      if (small_jpeg[i] == 0xFF && small_jpeg[i + 1] == M) return i;
    return small_jpeg.size();
  };
  ASSERT_LT(segment(0xDA), small_jpeg.size());
  const Case cases[] = {
      {"old-style JPEG page, its tables apart from its strips", ieftTIFF, tables_apart, kSound, 40, {}, jpeg,
       ieftJPEG},
      {"old-style JPEG page, its header apart from its strips", ieftTIFF, header_apart, kSound, 40, {}, jpeg,
       ieftJPEG},
      {"old-style JPEG page, its scan header opening its first strip", ieftTIFF, scan_in_strip, kSound, 40, {}, jpeg,
       ieftJPEG},
      {"old-style JPEG page in tiles, its tables apart", ieftTIFF, tiles_tables_apart, kSound, 40, {}, tiled_jpeg,
       ieftJPEG},
      {"old-style JPEG page in tiles, its scan header opening its first tile", ieftTIFF, scan_in_tile, kSound, 40, {},
       tiled_jpeg, ieftJPEG},
      {"old-style JPEG page in tiles side by side", ieftTIFF, tiles_across, kRefused, 0,
       TIFFReason(TTiffReason::OldJPEGTilesAcross)},
      // The fourth strip is shown below it, as libtiff's tools show it.
      {"TIFF whose third strip lies past the end", ieftTIFF, FourStripTiff(true), kFlagged, 8,
       TIFFReason(TTiffReason::DataEndsEarly, 8, 16, 16),
       FourStripTiff(false), ieftTIFF},
      {"any-map cut in its sixth row", ieftPXM, Cut(pxm, pxm.size() - 72 * 10 - 40), kFlagged, 5,
       IECommonReason(TIECommonReason::DataEndsBeforeLastRow), pxm, ieftPXM},
      {"top-down bitmap cut in its eleventh row", ieftBMP, Cut(top_down, 54 + 72 * 10 + 30), kFlagged, 10,
       IECommonReason(TIECommonReason::DataEndsBeforeLastRow), top_down, ieftBMP},
      {"PNG whose third row has an unknown filter", ieftPNG, GreyPNG({0, 1, 7, 4}), kFlagged, 2,
       PNGReason(TPngReason::UnknownFilter), png,
       ieftPNG},
      {"old-style JPEG page of 64 x 48 claiming 4096 x 4096", ieftTIFF, tifftest::OldJpegPage(4096, 4096, small_jpeg),
       kRefused, 0, TIFFReason(TTiffReason::OldJPEGOtherSize, 4096, 4096, 64, 48)},
      {"TIFF whose strips lie past the end", ieftTIFF,
       tifftest::WithNumber(GreyTiff(8, 1), tifftest::EntryAt(GreyTiff(8, 1), 273) + 8, 1u << 20), kRefused, 0,
       TIFFReason(TTiffReason::BlocksPastEnd)},
      {"TIFF of 12 bits a sample", ieftTIFF, GreyTiff(12, 1), kRefused, 0, TIFFReason(TTiffReason::UnreadDepth, 12)},
      {"TIFF of 32 bits a sample", ieftTIFF, GreyTiff(32, 1), kRefused, 0, TIFFReason(TTiffReason::UnreadDepth, 32)},
      {"TIFF of floating-point samples", ieftTIFF, GreyTiff(32, 1, {{339, 3, {3}}}), kRefused, 0,
       TIFFReason(TTiffReason::FloatSamples)},
      {"TIFF claiming samples of 2147483647 bits", ieftTIFF, bits_2g, kRefused, 0,
       TIFFReason(TTiffReason::ImpossibleDepth, 2147483647)},
      {"TIFF claiming samples of 8224 bits", ieftTIFF, bits_8224, kRefused, 0,
       TIFFReason(TTiffReason::ImpossibleDepth, 8224)},
      {"TIFF claiming 65535 samples a pixel", ieftTIFF, samples_65535, kRefused, 0,
       TIFFReason(TTiffReason::DepthsListedFewer, 65535, 3)},
      {"TIFF of no rows", ieftTIFF, WithField(grey, EntryAt(grey, 257) + 8, 0), kRefused, 0,
       TIFFReason(TTiffReason::NoPixels, 8, 0)},
      {"TIFF of no columns", ieftTIFF, WithField(grey, EntryAt(grey, 256) + 8, 0), kRefused, 0,
       TIFFReason(TTiffReason::NoPixels, 0, 4)},
      {"TIFF of 4294967295 rows", ieftTIFF, WithField(grey, EntryAt(grey, 257) + 8, 0xFFFFFFFF), kRefused, 0,
       TIFFReason(TTiffReason::SizeOutOfRange, 8, 4294967295)},
      // No pixels, however wide: not more than its data hold.
      {"TIFF of 4294967295 columns and no rows", ieftTIFF,
       WithField(WithField(grey, EntryAt(grey, 256) + 8, 0xFFFFFFFF), EntryAt(grey, 257) + 8, 0), kRefused, 0,
       TIFFReason(TTiffReason::NoPixels, 4294967295, 0)},
      {"TIFF palette page without its colour map", ieftTIFF, GreyTiff(8, 1, {}, 3), kRefused, 0,
       TIFFReason(TTiffReason::NoColourMap)},
      {"TIFF RGB page of two samples a pixel", ieftTIFF, two_samples, kRefused, 0,
       TIFFReason(TTiffReason::TooFewSamples, 2, 3)},
      {"TIFF of SGILog", ieftTIFF, GreyTiff(8, 34676, {}, 32844), kRefused, 0,
       TIFFReason(TTiffReason::UnreadCompression, 34676)},
      {"TIFF of LZMA", ieftTIFF, GreyTiff(8, 34925), kRefused, 0, TIFFReason(TTiffReason::UnreadCompression, 34925)},
      {"TIFF of WebP", ieftTIFF, GreyTiff(8, 50001), kRefused, 0, TIFFReason(TTiffReason::UnreadCompression, 50001)},
      {"BigTIFF", ieftTIFF, big_tiff, kRefused, 0, TIFFReason(TTiffReason::BigTIFF)},
      {"little-endian TIFF cut before its directory", ieftTIFF, cut_ii, kRefused, 0,
       TIFFReason(TTiffReason::DirectoryPastEnd)},
      {"big-endian TIFF cut before its directory", ieftTIFF, cut_mm, kRefused, 0,
       TIFFReason(TTiffReason::DirectoryPastEnd)},
      // A directory the file's end cuts is the cut's, not a size of no
      // pixels or a page of no data its missing entries leave.
      {"TIFF cut inside its directory's count", ieftTIFF, Cut(grey, EntryAt(grey, 256) - 1), kRefused, 0,
       TIFFReason(TTiffReason::DirectoryPastEnd)},
      {"TIFF cut inside its directory after its width", ieftTIFF, Cut(grey, EntryAt(grey, 257) + 4), kRefused, 0,
       TIFFReason(TTiffReason::DirectoryPastEnd)},
      {"TIFF cut inside its directory after its size", ieftTIFF, Cut(grey, EntryAt(grey, 273)), kRefused, 0,
       TIFFReason(TTiffReason::DirectoryPastEnd)},
      // A JPEG cut before its picture's data begin is cut, whatever its
      // header's reading then stumbles on.
      {"JPEG cut inside its quantization table", ieftJPEG, Cut(small_jpeg, segment(0xDB) + 30), kRefused, 0,
       JPEGReason(TJpegReason::DataEndsEarly)},
      {"JPEG cut inside its frame header", ieftJPEG, Cut(small_jpeg, segment(0xC0) + 6), kRefused, 0,
       JPEGReason(TJpegReason::DataEndsEarly)},
      {"JPEG cut inside its Huffman table", ieftJPEG, Cut(small_jpeg, segment(0xC4) + 12), kRefused, 0,
       JPEGReason(TJpegReason::DataEndsEarly)},
      {"JPEG cut before its scan", ieftJPEG, Cut(small_jpeg, segment(0xDA)), kRefused, 0,
       JPEGReason(TJpegReason::DataEndsEarly)},
      {"PNG cut inside its header chunk's length", ieftPNG, Cut(png, 10), kRefused, 0,
       PNGReason(TPngReason::DataEndsEarly)},
      {"PNG cut inside its header chunk's type", ieftPNG, Cut(png, 15), kRefused, 0,
       PNGReason(TPngReason::DataEndsEarly)},
      {"any-map of 1000 square in 64 bytes", ieftPXM, p5_64, kRefused, 0,
       IECommonReason(TIECommonReason::DataEndsEarly)},
      {"bitmap cut after its header", ieftBMP, Cut(bmp, 54), kRefused, 0,
       IECommonReason(TIECommonReason::DataEndsEarly)},
      {"bitmap of 2 bits a pixel", ieftBMP, With(bmp, 28, 2), kRefused, 0, BMPReason(TBmpReason::Depth, 2)},
      {"PNG whose header's checksum is wrong", ieftPNG, With(png, 29, png[29] ^ 1), kRefused, 0,
       Named(PNGReason(TPngReason::ChunkChecksum), "IHDR")},
      // The checksum is checked once the image data's own check has passed:
      // every row is the file's.
      {"PNG whose data chunk's checksum is wrong", ieftPNG, png_bad_crc, kFlagged, 4,
       Named(PNGReason(TPngReason::ChunkChecksum), "IDAT"), png, ieftPNG},
      // A type no writer writes is damaged: its bytes name nothing.
      {"PNG whose end chunk's type is damaged", ieftPNG, png_end_damaged, kFlagged, 4,
       PNGReason(TPngReason::ChunkChecksum), png, ieftPNG},
      {"PNG with a chunk of a broken type", ieftPNG, png_broken_type, kRefused, 0,
       PNGReason(TPngReason::BrokenChunkType)},
      {"PNG with a critical chunk of an unknown type", ieftPNG, png_unknown, kRefused, 0,
       Named(PNGReason(TPngReason::UnknownCriticalChunk), "ABCD")},
      {"J2K naming a component it does not have", ieftJ2K, j2k_fifth, kRefused, 0,
       J2000Reason(TJ2000Reason::NoSuchComponent)},
      {"JP2 whose channels name a component it does not have", ieftJP2, jp2_channel, kRefused, 0,
       J2000Reason(TJ2000Reason::NoSuchComponent)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(c.file.data(), static_cast<int64_t>(c.file.size()), c.type);
    EXPECT_EQ(io->Aborted(), c.verdict != kSound) << io->AbortReason();
    if (c.reason.Given()) {
      EXPECT_EQ(io->LoadOutcome().Reason, c.reason) << io->AbortReason();
    }
    // No library's spelling of bytes ("I[1E][BA]D") reaches the reason.
    EXPECT_EQ(io->AbortReason().find('['), std::string::npos) << io->AbortReason();
    EXPECT_EQ(io->ValidRows(), c.rows);
    if (c.reference.empty()) continue;
    TOwned<TImagoIO> ref(new TImagoIO(nullptr));
    ref->LoadFromBuffer(c.reference.data(), static_cast<int64_t>(c.reference.size()), c.reference_type);
    ASSERT_FALSE(ref->Aborted()) << ref->AbortReason();
    TIEBitmap* got = io->IEBitmap();
    TIEBitmap* want = ref->IEBitmap();
    ASSERT_EQ(got->Width(), want->Width());
    ASSERT_EQ(got->Height(), want->Height());
    for (int32_t y = 0; y < io->ValidRows(); ++y)
      for (int32_t x = 0; x < got->Width(); ++x)
        ASSERT_EQ(got->GetPixelRGB(x, y), want->GetPixelRGB(x, y)) << x << "," << y;
  }
}

// A page of strips is read over the last picture's memory as it was (the
// viewer's next picture): whatever rows the page's strips leave unwritten
// (a strip past the end of the file, codes that break off) hold what a load
// into fresh memory shows, nothing of the picture before.
TEST(DamagedFiles, APageOfStripsReadOverTheLastPictureShowsNothingOfIt) {
  const std::vector<uint8_t> four = FourStripTiff(false), lzw = WrittenTiff(5, 23, 16, 5);  // rows padded
  const Strips lzw_strip = ReadStrips(lzw);
  const struct {
    const char* name;
    std::vector<uint8_t> last, file;  // the picture before, and the page read over it
  } cases[] = {{"sound", four, four},
               {"third strip past the end", four, FourStripTiff(true)},
               {"undefined LZW code", lzw, WithUndefinedCode(lzw, lzw_strip.at[0] + lzw_strip.bytes[0] / 2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOwned<TImagoIO> fresh(new TImagoIO(nullptr));
    fresh->LoadFromBuffer(c.file.data(), static_cast<int64_t>(c.file.size()), ieftTIFF);
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(c.last.data(), static_cast<int64_t>(c.last.size()), ieftTIFF);
    ASSERT_FALSE(io->Aborted()) << io->AbortReason();
    TIEBitmap* b = io->IEBitmap();
    for (int32_t y = 0; y < b->Height(); ++y) std::memset(b->GetScanline(y), 0xAB, static_cast<size_t>(b->RowLen()));
    io->LoadFromBuffer(c.file.data(), static_cast<int64_t>(c.file.size()), ieftTIFF);
    EXPECT_EQ(io->Aborted(), fresh->Aborted());
    TIEBitmap* want = fresh->IEBitmap();
    ASSERT_EQ(b->Width(), want->Width());
    ASSERT_EQ(b->Height(), want->Height());
    ASSERT_EQ(b->RowLen(), want->RowLen());
    for (int32_t y = 0; y < b->Height(); ++y)
      ASSERT_EQ(std::memcmp(b->GetScanline(y), want->GetScanline(y), static_cast<size_t>(b->RowLen())), 0) << "row " << y;
  }
}

namespace {

// A picture of noise of the format as the system's own writer makes it,
// with the record set by Setup first.
std::vector<uint8_t> WrittenAs(int32_t type, int32_t w, int32_t h, const std::function<void(TIOParamsVals&)>& Setup,
                               uint32_t seed = 5) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->IEBitmap()->Allocate(w, h, ieRGB24);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = io->IEBitmap()->GetScanline(y);
    for (int32_t x = 0; x < w * 3; ++x) row[x] = static_cast<uint8_t>(rng());
  }
  Setup(*io->Params());
  TMemoryStream out;
  io->SaveToStream(&out, type);
  const auto* b = static_cast<const uint8_t*>(out.Memory());
  return {b, b + out.Size()};
}

// F with its rows stored the other way up: a bitmap's height negated, a
// Targa's descriptor bit for rows from the top flipped.
std::vector<uint8_t> Flipped(std::vector<uint8_t> f, int32_t type) {
  if (type == ieftTGA) {
    f[17] ^= 0x20;
  } else {
    uint32_t h = 0;
    std::memcpy(&h, &f[22], 4);
    h = 0u - h;
    std::memcpy(&f[22], &h, 4);
  }
  return f;
}

// A text greymap of W x H of values 0..W-1, a word in place of the first
// sample of row Row.
std::vector<uint8_t> TextGreymapWithAWord(int32_t w, int32_t h, int32_t row) {
  std::string s = "P2\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) s += (y == row && x == 0 ? std::string("ab") : std::to_string(x * 9)) + " ";
    s += "\n";
  }
  return {s.begin(), s.end()};
}

}  // namespace

// A damaged file keeps the rows its data hold before the damage, counted in
// the order the file stores them: a bottom-up file's from its bottom row up,
// which its view shows. Every row counted is the sound file's; the rows the
// decoder gave beyond them (the passes of an interlaced GIF frame further
// down, a row begun, rows whose transparency was cut off) are shown, not
// counted.
TEST(DamagedFiles, ADamagedFileCountsItsRowsInTheOrderItStoresThem) {
  constexpr int32_t kW = 24, kH = 16;
  const auto rle8 = [](TIOParamsVals& p) {
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 1;
    p.BmpCompression = 1;
  };
  const auto tga_rle = [](TIOParamsVals& p) { p.TgaCompressed = 1; };
  const auto interlaced = [](TIOParamsVals& p) {
    p.BitsPerSample = 8;
    p.GifInterlaced = true;
  };
  const auto plain = [](TIOParamsVals&) {};
  // One image of the picture's size, of 24 bits and its transparency bitmap.
  const auto icon = [](TIOParamsVals& p) {
    p.IcoSizes = {};
    p.IcoSizes[0] = {kW, kH};
    p.IcoBitCount = {};
    p.IcoBitCount[0] = 24;
  };
  const std::vector<uint8_t> pcx = WrittenAs(ieftPCX, kW, kH, plain), bmp = WrittenAs(ieftBMP, kW, kH, rle8),
                             tga = WrittenAs(ieftTGA, kW, kH, tga_rle), gif = WrittenAs(ieftGIF, kW, kH, interlaced),
                             ico = WrittenAs(ieftICO, kW, kH, icon), ppm = WrittenAs(ieftPXM, kW, kH, plain);
  const std::vector<uint8_t> bmp_down = Flipped(bmp, ieftBMP), tga_up = Flipped(tga, ieftTGA);
  // Inside the bitmap's third row, after its first codes gave pixels (a
  // row whose every pixel came before a cut is counted whole).
  const size_t bmp_cut = (bmp[10] | bmp[11] << 8) + 72;
  struct Case {
    const char* name;
    int32_t type;
    std::vector<uint8_t> whole, damaged;
    int32_t min_rows, max_rows;
    bool from_bottom;
    bool more_given;  // the decoder gave rows past those counted (a row begun, later passes)
  };
  const Case cases[] = {
      {"PCX of 24 bits cut in half", ieftPCX, pcx, Cut(pcx, pcx.size() / 2), 5, 9, false, true},
      {"bottom-up RLE8 bitmap cut", ieftBMP, bmp, Cut(bmp, bmp_cut), 2, 2, true, true},
      {"top-down RLE8 bitmap cut", ieftBMP, bmp_down, Cut(bmp_down, bmp_cut), 2, 2, false, true},
      {"top-down run-length Targa cut", ieftTGA, tga, Cut(tga, tga.size() / 2), 4, 12, false, false},
      {"bottom-up run-length Targa cut", ieftTGA, tga_up, Cut(tga_up, tga_up.size() / 2), 4, 12, true, false},
      {"icon cut in its colours", ieftICO, ico, Cut(ico, ico.size() * 2 / 3), 4, 14, true, false},
      {"icon cut in its transparency", ieftICO, ico, Cut(ico, ico.size() - 20), 8, 15, true, true},
      {"pixmap cut", ieftPXM, ppm, Cut(ppm, ppm.size() / 2), 7, 8, false, false},
      {"text greymap with a word in row 5", ieftPXM, TextGreymapWithAWord(kW, kH, -1), TextGreymapWithAWord(kW, kH, 5),
       5, 5, false, true},
      // Rows 0 and 8, then 4 and 12 come first: only row 0 is whole above row 1.
      {"interlaced GIF cut in its second pass", ieftGIF, gif, gif::CutImageData(gif, 100), 1, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOwned<TImagoIO> sound(new TImagoIO(nullptr));
    sound->LoadFromBuffer(c.whole.data(), static_cast<int64_t>(c.whole.size()), c.type);
    ASSERT_FALSE(sound->Aborted()) << sound->AbortReason();
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(c.damaged.data(), static_cast<int64_t>(c.damaged.size()), c.type);
    const TIELoadOutcome o = io->LoadOutcome();
    EXPECT_EQ(o.Verdict, TIELoadVerdict::Damaged) << "\"" << io->AbortReason() << "\"";
    EXPECT_FALSE(o.Text.empty());
    EXPECT_GE(o.ValidRows, c.min_rows);
    EXPECT_LE(o.ValidRows, c.max_rows);
    EXPECT_EQ(o.RowsFromBottom, c.from_bottom);
    if (c.more_given)
      EXPECT_GT(o.DecodedRows, o.ValidRows);
    else
      EXPECT_EQ(o.DecodedRows, o.ValidRows);
    TIEBitmap* b = io->IEBitmap();
    TIEBitmap* s = sound->IEBitmap();
    ASSERT_EQ(b->Width(), s->Width());
    ASSERT_EQ(b->Height(), s->Height());
    for (int32_t r = 0; r < o.ValidRows; ++r) {
      const int32_t y = c.from_bottom ? b->Height() - 1 - r : r;
      for (int32_t x = 0; x < b->Width(); ++x)
        ASSERT_EQ(b->GetPixelRGB(x, y), s->GetPixelRGB(x, y)) << "file row " << r << ", column " << x;
    }
  }
}

// A grey page of 8 x 8 in four strips of 2 rows, one strip's place or byte
// count damaged: its data past the end of the file, a count of 0 (libtiff:
// "Invalid strip byte count"), or a count reaching past the end (libtiff:
// "Read error on strip"; the third strip's, as the first two listed with
// counts that differ are both taken for wrong and every strip read whole). libtiff's tools warn and go on with the strips
// below it; so does the load: it is flagged at the first row the file does
// not hold, the rows above are the file's, and every other strip is shown
// as the file holds it. A strip whose data are not there is shown blank; one
// of count 0 is read up to where the next begins, its rows shown but not
// the file's; one whose count reaches past the end is read from what is
// there, its rows the file's and the rows below not.
TEST(DamagedFiles, ATiffStripWhoseDataAreNotThereLeavesTheStripsBelowIt) {
  constexpr uint32_t kW = 8, kH = 8, kRows = 2;
  std::vector<uint8_t> data(kW * kH);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(10 + i * 3);
  std::vector<tifftest::Entry> entries = tifftest::StripPage(kW, kH, 8, 1, 1, 0);
  for (tifftest::Entry& e : entries) {
    if (e.tag == 273) e.values = {0, 16, 32, 48};
    if (e.tag == 278) e.values = {kRows};
    if (e.tag == 279) e.values = {16, 16, 16, 16};
  }
  tifftest::Builder b;
  b.AddPage({entries, data});
  const std::vector<uint8_t> sound = b.Bytes();
  const Strips s = ReadStrips(sound);
  ASSERT_EQ(s.at.size(), 4u);
  const auto size = static_cast<uint32_t>(sound.size());
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    TIEReason reason;
    int32_t valid;
    std::vector<uint32_t> blank;  // the strips shown blank
  };
  const Case cases[] = {
      {"strip 1 past the end", WithNumber(sound, s.offset_at[1], size + 4096), TIFFReason(TTiffReason::DataEndsEarly, 2, 8, 8),
       2, {1}},
      {"strip 1 of count 0", WithNumber(sound, s.count_at[1], 0), TIFFReason(TTiffReason::CorruptData, 2, 8, 8), 2, {}},
      {"strip 2 of a count past the end", WithNumber(sound, s.count_at[2], size),
       TIFFReason(TTiffReason::DataEndsEarly, 6, 8, 8), 6, {}},
      {"the last strip of a count past the end", WithNumber(sound, s.count_at[3], size),
       TIFFReason(TTiffReason::DataEndsEarly, 8, 8), 8, {}},
      {"strips 0 and 2 of count 0", WithNumber(WithNumber(sound, s.count_at[0], 0), s.count_at[2], 0),
       TIFFReason(TTiffReason::CorruptData, 0, 8, 8), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(c.file.data(), static_cast<int64_t>(c.file.size()), ieftTIFF);
    EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Damaged);
    EXPECT_EQ(io->LoadOutcome().Reason, c.reason) << io->AbortReason();
    EXPECT_EQ(io->ValidRows(), c.valid);
    EXPECT_EQ(io->DecodedRows(), 8);
    TIEBitmap& got = *io->IEBitmap();
    ASSERT_EQ(got.Width(), 8);
    ASSERT_EQ(got.Height(), 8);
    for (int32_t y = 0; y < 8; ++y) {
      const bool blank = std::count(c.blank.begin(), c.blank.end(), static_cast<uint32_t>(y) / kRows) > 0;
      for (int32_t x = 0; x < 8; ++x) {
        const uint8_t v = blank ? 0 : data[static_cast<size_t>(y) * kW + x];
        ASSERT_EQ(got.GetPixelRGB(x, y), MakeRGBTriple(v, v, v)) << x << "," << y;
      }
    }
  }
}
