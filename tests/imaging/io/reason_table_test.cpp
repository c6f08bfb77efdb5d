// Every reason a reader gives, each with a small file that gives it: the
// load is refused with that reason as a value (its words are the format's
// one text function's, and the translations' business). A reason of a
// table that no case here shows is named by the last test, whose count of
// them only goes down.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TiffTestSupport.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/BMP.h"
#include "imaging/io/formats/GIF.h"
#include "imaging/io/formats/ICO.h"
#include "imaging/io/formats/J2000.h"
#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/PCX.h"
#include "imaging/io/formats/PNG.h"
#include "imaging/io/formats/PXM.h"
#include "imaging/io/formats/TGA.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/TObject.h"
#include "rtl/TStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
Bytes Text(const std::string& t, size_t pad = 0) {
  Bytes b(t.begin(), t.end());
  b.resize(b.size() + pad, 0x40);
  return b;
}

// A bitmap file: its file header (unless Bare), an information header of
// HeaderSize bytes with the fields given, and Pixels bytes of 0x55.
Bytes Bitmap(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t header_size = 40,
             size_t pixels = 256, bool bare = false) {
  Bytes b;
  if (!bare) {
    b = {'B', 'M'};
    Put32(b, static_cast<uint32_t>(14 + header_size + pixels));
    Put32(b, 0);
    Put32(b, 14 + header_size);
  }
  Put32(b, header_size);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, compression);
  // A header shorter than the fields above ends inside them.
  if (header_size > 20) b.resize(b.size() + (header_size - 20), 0);
  b.resize(b.size() + pixels, 0x55);
  return b;
}

// A PCX file's 128-byte header, then Data bytes of 0x00.
Bytes Pcx(uint8_t encoding, uint8_t bits, uint8_t planes, uint16_t xmax, uint16_t ymax, uint16_t line,
          size_t data = 256) {
  Bytes b = {10, 5, encoding, bits};
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, xmax);
  Put16(b, ymax);
  Put16(b, 72);
  Put16(b, 72);
  b.resize(65, 0);
  b.push_back(planes);
  Put16(b, line);
  b.resize(128 + data, 0);
  return b;
}

// An icon file of one image whose bitmap header gives the size and depth.
Bytes Icon(int32_t w, int32_t h, uint16_t bits, uint8_t entry_colours = 0, uint16_t entry_bits = 0) {
  Bytes b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, 1);
  b.push_back(static_cast<uint8_t>(w));
  b.push_back(static_cast<uint8_t>(h));
  b.push_back(entry_colours);
  b.push_back(0);
  Put16(b, 1);
  Put16(b, entry_bits);
  Put32(b, 40 + 512);
  Put32(b, 22);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(2 * h));
  Put16(b, 1);
  Put16(b, bits);
  b.resize(22 + 40 + 512, 0);
  return b;
}

// A GIF file of a 4 x 4 screen and one image of the size given.
Bytes Gif(uint16_t w, uint16_t h, const Bytes& data) {
  Bytes b = Text("GIF89a");
  Put16(b, 4);
  Put16(b, 4);
  b.insert(b.end(), {0x80, 0, 0});  // a global table of two colours
  b.insert(b.end(), {0, 0, 0, 255, 255, 255});
  b.push_back(',');
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, w);
  Put16(b, h);
  b.push_back(0);
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(';');
  return b;
}

// A true-colour Targa file's header giving the size W x H, and 64 bytes.
Bytes Tga(uint16_t W, uint16_t H) {
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, W);
  Put16(b, H);
  b.insert(b.end(), {24, 0});
  b.resize(b.size() + 64, 0);
  return b;
}

// A 32 x 32 baseline JPEG file the program writes, and the position of
// its frame header.
Bytes Jpeg() {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->IEBitmap()->Allocate(32, 32, ieRGB24);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32 * 3; ++x) io->IEBitmap()->GetScanline(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
  TMemoryStream out;
  io->SaveToStream(&out, ieftJPEG);
  const auto* b = static_cast<const uint8_t*>(out.Memory());
  return Bytes(b, b + out.Size());
}
size_t Marker(const Bytes& b, uint8_t M) {
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == M) return i;
  return b.size();
}
Bytes JpegWith(size_t At, std::vector<uint8_t> Values) {
  Bytes b = Jpeg();
  std::copy(Values.begin(), Values.end(), b.begin() + static_cast<std::ptrdiff_t>(At));
  return b;
}

// A one-page TIFF of 4 x 4 grey bytes (16 of 0x55 in one strip), the
// entries Changes give put in place of the usual ones or beside them.
Bytes Tiff(std::vector<tifftest::Entry> Changes, uint32_t Spp = 1) {
  std::vector<tifftest::Entry> e = tifftest::StripPage(4, 4, 8, Spp, 1, 16 * Spp);
  for (const tifftest::Entry& c : Changes) {
    auto at = std::find_if(e.begin(), e.end(), [&c](const tifftest::Entry& x) { return x.tag >= c.tag; });
    if (at != e.end() && at->tag == c.tag)
      *at = c;
    else
      e.insert(at, c);
  }
  tifftest::Builder b;
  b.AddPage({e, Bytes(16 * Spp, 0x55)});
  return b.Bytes();
}

void PutBE(Bytes& b, uint32_t v, int n) {
  for (int k = n - 1; k >= 0; --k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// A PNG file of the chunks given, after its signature: type, data, and
// whether the checksum is the chunk's.
struct Chunk {
  std::string type;
  Bytes data;
  bool sound = true;
};
Bytes Png(const std::vector<Chunk>& Chunks) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Chunk& c : Chunks) {
    PutBE(b, static_cast<uint32_t>(c.data.size()), 4);
    Bytes body(c.type.begin(), c.type.end());
    body.insert(body.end(), c.data.begin(), c.data.end());
    b.insert(b.end(), body.begin(), body.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    PutBE(b, c.sound ? crc : ~crc, 4);
  }
  return b;
}
// A header chunk of 4 x 4 pixels of the depth and colour type given.
Bytes Ihdr(uint8_t Depth, uint8_t ColourType) {
  Bytes d;
  PutBE(d, 4, 4);
  PutBE(d, 4, 4);
  d.insert(d.end(), {Depth, ColourType, 0, 0, 0});
  return d;
}
// Image data of 4 rows of 4 grey bytes, none filtered.
Bytes Idat() {
  Bytes rows(4 * 5, 0);
  Bytes out(64);
  uLongf n = out.size();
  compress(out.data(), &n, rows.data(), rows.size());
  out.resize(n);
  return out;
}

// A JPEG-2000 code stream's start and size marker: a picture of W x H from
// its origin (X0, Y0), tiles of TW x TH from (TX0, TY0), components of the
// sampling steps Steps (8-bit each).
Bytes J2k(uint32_t W, uint32_t H, uint32_t TW, uint32_t TH, std::vector<std::pair<uint8_t, uint8_t>> Steps,
          uint32_t X0 = 0, uint32_t TX0 = 0) {
  Bytes b = {0xFF, 0x4F, 0xFF, 0x51};
  PutBE(b, static_cast<uint32_t>(38 + 3 * Steps.size()), 2);
  PutBE(b, 0, 2);
  for (uint32_t v : {W, H, X0, 0u, TW, TH, TX0, 0u}) PutBE(b, v, 4);
  PutBE(b, static_cast<uint32_t>(Steps.size()), 2);
  for (const auto& [dx, dy] : Steps) b.insert(b.end(), {7, dx, dy});
  b.resize(b.size() + 64, 0);
  return b;
}

TIEReason Named(TIEReason Reason, const std::string& Name) {
  IESetReasonName(Reason, Name);
  return Reason;
}

TIEReason Loaded(const Bytes& file, int32_t type) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  TIEMemStream stream(file.data(), static_cast<int64_t>(file.size()));
  io->LoadFromStreamOfType(&stream, type);
  return io->Aborted() ? io->LoadOutcome().Reason : TIEReason();
}

// Reasons of the tables that no case below shows yet.
constexpr size_t kReasonsWithoutExample = 80;

struct Case {
  const char* name;
  int32_t type;
  Bytes file;
  TIEReason reason;
};

std::vector<Case> Cases() {
  using C = TIECommonReason;
  Bytes array = {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes inner = Bitmap(4, 4, 24, 0);
  array.insert(array.end(), inner.begin(), inner.end());
  return {
      // The reasons any reader gives.
      {"bitmap claiming more than its data hold", ieftBMP, Bitmap(30000, 30000, 24, 0),
       IECommonReason(C::ClaimTooLargeForData, 30000, 30000)},
      {"PCX file cut inside its header", ieftPCX, Bytes{10, 5, 1, 8}, IECommonReason(C::DataEndsEarly)},
      {"icon directory of no image", ieftICO, Bytes{0, 0, 1, 0, 0, 0}, IECommonReason(C::NoPictureData)},
      {"PNG named as an any-map", ieftPXM, Text("\x89PNG\r\n\x1a\n", 64),
       IECommonReason(C::OtherFormat, ieftPNG, ieftPXM)},
      {"noise named as a bitmap", ieftBMP, Text("", 64), IECommonReason(C::NotOfFormat, ieftBMP)},
      // Bitmaps.
      {"OS/2 array of bitmaps", ieftBMP, array, BMPReason(TBmpReason::BitmapArray)},
      {"bitmap without its file header", ieftBMP, Bitmap(4, 4, 24, 0, 40, 256, true),
       BMPReason(TBmpReason::NoFileHeader)},
      {"bitmap of 3-bit pixels", ieftBMP, Bitmap(4, 4, 3, 0), BMPReason(TBmpReason::Depth, 3)},
      {"bitmap holding a JPEG file", ieftBMP, Bitmap(4, 4, 24, 4), BMPReason(TBmpReason::HoldsJPEG)},
      {"bitmap holding a PNG file", ieftBMP, Bitmap(4, 4, 24, 5), BMPReason(TBmpReason::HoldsPNG)},
      {"24-bit bitmap of 8-bit runs", ieftBMP, Bitmap(4, 4, 24, 1), BMPReason(TBmpReason::CompressionDepth, 1, 24)},
      {"bitmap of compression 9", ieftBMP, Bitmap(4, 4, 24, 9), BMPReason(TBmpReason::UnknownCompression, 9)},
      {"bitmap of an 8-byte header", ieftBMP, Bitmap(4, 4, 24, 0, 8), BMPReason(TBmpReason::HeaderTooShort, 8)},
      {"bitmap of a negative width", ieftBMP, Bitmap(-4, 4, 24, 0), BMPReason(TBmpReason::NoSize, -4, 4)},
      // Any-maps.
      {"pixmap of a negative width", ieftPXM, Text("P6\n-5 5\n255\n", 75), PXMReason(TPxmReason::NegativeNumber)},
      {"pixmap of no width", ieftPXM, Text("P6\n0 5\n255\n", 75), PXMReason(TPxmReason::NoSize)},
      {"pixmap of a maximum of 0", ieftPXM, Text("P6\n5 5\n0\n", 75), PXMReason(TPxmReason::Maximum)},
      // PCX files.
      {"PCX of no planes", ieftPCX, Pcx(1, 8, 0, 3, 3, 4), PCXReason(TPcxReason::NoPlanes)},
      {"PCX of no bits", ieftPCX, Pcx(1, 0, 1, 3, 3, 4), PCXReason(TPcxReason::NoBits)},
      {"PCX of one 16-bit plane", ieftPCX, Pcx(1, 16, 1, 3, 3, 8), PCXReason(TPcxReason::LayoutOfOnePlane, 16)},
      {"PCX of five 1-bit planes", ieftPCX, Pcx(1, 1, 5, 3, 3, 2), PCXReason(TPcxReason::LayoutOfOneBit, 5)},
      {"PCX of two 8-bit planes", ieftPCX, Pcx(1, 8, 2, 3, 3, 4), PCXReason(TPcxReason::Layout, 2, 8)},
      {"PCX of encoding 7", ieftPCX, Pcx(7, 8, 1, 3, 3, 4), PCXReason(TPcxReason::UnknownEncoding, 7)},
      {"PCX of lines shorter than its rows", ieftPCX, Pcx(1, 8, 1, 99, 3, 2),
       PCXReason(TPcxReason::LineTooShort, 2, 100, 8)},
      // Icons.
      {"icon of no width", ieftICO, Icon(0, 16, 8), ICOReason(TIcoReason::NoSize, 0, 16)},
      {"icon of 2-bit pixels", ieftICO, Icon(16, 16, 2), ICOReason(TIcoReason::Depth, 2)},
      {"icon of no depth anywhere", ieftICO, Icon(16, 16, 0), ICOReason(TIcoReason::NoDepth)},
      // GIF files.
      {"GIF image of no width", ieftGIF, Gif(0, 4, Bytes{2, 2, 0x4C, 0x01, 0}), GIFReason(TGifReason::EmptyImage, 0, 4)},
      {"GIF image data of an undefined code first", ieftGIF, Gif(4, 4, Bytes{2, 1, 0x07, 0}),
       GIFReason(TGifReason::NoPixels)},
      // JPEG files.
      {"JPEG of 12-bit samples", ieftJPEG, JpegWith(Marker(Jpeg(), 0xC0) + 4, {12}),
       JPEGReason(TJpegReason::Precision, 12)},
      {"lossless JPEG", ieftJPEG, JpegWith(Marker(Jpeg(), 0xC0) + 1, {0xC3}),
       JPEGReason(TJpegReason::UnsupportedCoding)},
      {"JPEG giving its height after its data", ieftJPEG, JpegWith(Marker(Jpeg(), 0xC0) + 5, {0, 0}),
       JPEGReason(TJpegReason::HeightAfterData)},
      {"JPEG of tables and no picture", ieftJPEG, [] {
         Bytes b = Jpeg();
         b.resize(Marker(b, 0xC0));
         b.insert(b.end(), {0xFF, 0xD9});
         return b;
       }(),
       JPEGReason(TJpegReason::NoPicture)},
      {"JPEG cut after its scan header", ieftJPEG, [] {
         Bytes b = Jpeg();
         b.resize(Marker(b, 0xDA) + 2 + 12);
         return b;
       }(),
       JPEGReason(TJpegReason::DataEndsEarly)},
      {"JPEG without its end marker", ieftJPEG, [] {
         Bytes b = Jpeg();
         b.resize(b.size() - 2);
         return b;
       }(),
       JPEGReason(TJpegReason::EndMarkerMissing)},
      {"JPEG of bytes after its picture's data", ieftJPEG, [] {
         Bytes b = Jpeg();
         b.insert(b.end() - 2, 16, 0x5A);
         return b;
       }(),
       JPEGReason(TJpegReason::DataBeyondPicture)},
      // Targa files.
      {"Targa of no width", ieftTGA, Tga(0, 4), TGAReason(TTgaReason::NoSize, 0, 4)},
      {"Targa cut inside its header", ieftTGA, Bytes{0, 0, 2, 0, 0, 0}, IECommonReason(C::DataEndsEarly)},
      // TIFF pages.
      {"TIFF of compression 12345", ieftTIFF, Tiff({{259, 3, {12345}}}),
       TIFFReason(TTiffReason::UnknownCompression, 12345)},
      {"TIFF in LZMA", ieftTIFF, Tiff({{259, 3, {34925}}}), TIFFReason(TTiffReason::UnreadCompression, 34925)},
      {"TIFF of floating-point samples", ieftTIFF, Tiff({{339, 3, {3}}}), TIFFReason(TTiffReason::FloatSamples)},
      {"TIFF of complex samples", ieftTIFF, Tiff({{339, 3, {5}}}), TIFFReason(TTiffReason::ComplexSamples)},
      {"TIFF of 40-bit samples", ieftTIFF, Tiff({{258, 3, {40}}}), TIFFReason(TTiffReason::ImpossibleDepth, 40)},
      {"TIFF of no samples", ieftTIFF, Tiff({{277, 3, {0}}}), TIFFReason(TTiffReason::NoSamples)},
      {"TIFF of 40 samples, two depths listed", ieftTIFF, Tiff({{258, 3, {8, 8}}, {277, 3, {40}}}),
       TIFFReason(TTiffReason::DepthsListedFewer, 40, 2)},
      {"TIFF of 40 samples", ieftTIFF, Tiff({}, 40), TIFFReason(TTiffReason::TooManySamples, 40)},
      {"TIFF palette without its colour map", ieftTIFF, Tiff({{262, 3, {3}}}), TIFFReason(TTiffReason::NoColourMap)},
      {"TIFF of RGB in one sample", ieftTIFF, Tiff({{262, 3, {2}}}), TIFFReason(TTiffReason::TooFewSamples, 1, 3)},
      {"TIFF of ICC Lab", ieftTIFF, Tiff({{262, 3, {9}}}), TIFFReason(TTiffReason::UnreadColourSpace, 9)},
      {"TIFF of photometric 12345", ieftTIFF, Tiff({{262, 3, {12345}}}),
       TIFFReason(TTiffReason::UnknownColourSpace, 12345)},
      {"TIFF of no width", ieftTIFF, Tiff({{256, 4, {0}}}), TIFFReason(TTiffReason::NoPixels, 0, 4)},
      {"TIFF whose strip lies past its end", ieftTIFF, Tiff({{273, 4, {1u << 20}}}),
       TIFFReason(TTiffReason::BlocksPastEnd, 0)},
      {"BigTIFF", ieftTIFF, Bytes{'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       TIFFReason(TTiffReason::BigTIFF)},
      {"TIFF whose directory lies past its end", ieftTIFF, Bytes{'I', 'I', 42, 0, 0, 1, 0, 0, 0, 0, 0, 0},
       TIFFReason(TTiffReason::DirectoryPastEnd)},
      // PNG files.
      {"PNG without its header", ieftPNG, Png({{"IDAT", Idat()}, {"IEND", {}}}), PNGReason(TPngReason::NoHeader)},
      {"PNG of 3-bit grey", ieftPNG, Png({{"IHDR", Ihdr(3, 0)}, {"IDAT", Idat()}, {"IEND", {}}}),
       PNGReason(TPngReason::BadHeader)},
      {"PNG palette without its palette", ieftPNG, Png({{"IHDR", Ihdr(8, 3)}, {"IDAT", Idat()}, {"IEND", {}}}),
       PNGReason(TPngReason::NoPalette)},
      {"PNG of a critical chunk of no known kind", ieftPNG,
       Png({{"IHDR", Ihdr(8, 0)}, {"ABCD", {1}}, {"IDAT", Idat()}, {"IEND", {}}}),
       Named(PNGReason(TPngReason::UnknownCriticalChunk), "ABCD")},
      {"PNG of a chunk type of a digit", ieftPNG,
       Png({{"IHDR", Ihdr(8, 0)}, {"AB1D", {1}}, {"IDAT", Idat()}, {"IEND", {}}}),
       PNGReason(TPngReason::BrokenChunkType)},
      {"PNG whose header's checksum is wrong", ieftPNG,
       Png({{"IHDR", Ihdr(8, 0), false}, {"IDAT", Idat()}, {"IEND", {}}}),
       Named(PNGReason(TPngReason::ChunkChecksum), "IHDR")},
      // JPEG-2000 code streams.
      {"code stream cut inside its size marker", ieftJ2K, Bytes{0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0, 0, 0},
       J2000Reason(TJ2000Reason::SizeMarkerCut)},
      {"code stream of no component", ieftJ2K, J2k(4, 4, 4, 4, {}), J2000Reason(TJ2000Reason::ComponentCount, 0)},
      {"code stream of no width", ieftJ2K, J2k(0, 4, 4, 4, {{1, 1}}), J2000Reason(TJ2000Reason::NoPixels)},
      {"code stream of tiles of no width", ieftJ2K, J2k(4, 4, 0, 4, {{1, 1}}), J2000Reason(TJ2000Reason::NoTileSize)},
      {"code stream whose first tile starts right of the picture", ieftJ2K, J2k(8, 4, 4, 4, {{1, 1}}, 0, 2),
       J2000Reason(TJ2000Reason::FirstTileBeside)},
      {"code stream of a component of no step", ieftJ2K, J2k(4, 4, 4, 4, {{0, 1}}),
       J2000Reason(TJ2000Reason::NoSamplingStep)},
      {"code stream of a million tiles", ieftJ2K, J2k(1000, 1000, 1, 1, {{1, 1}}),
       J2000Reason(TJ2000Reason::TooManyTiles, 1000, 1000, 65535)},
  };
}

TEST(ReasonTable, EachCaseIsRefusedWithItsReason) {
  for (const Case& c : Cases()) {
    const TIEReason got = Loaded(c.file, c.type);
    EXPECT_TRUE(got == c.reason) << c.name << ": format " << got.Format << " code " << got.Code << " ("
                                 << got.Numbers[0] << ", " << got.Numbers[1] << ", " << got.Numbers[2]
                                 << "): \"" << IEReasonText(got) << "\"";
  }
}

// Each table's codes (and their variants) are its own, and each has words
// and a translation key of its own.
TEST(ReasonTable, EveryReasonHasWordsAndAKeyOfItsOwn) {
  std::set<std::string> keys;
  auto check = [&keys](int32_t format, std::span<const TIEReasonWords> table) {
    std::set<std::pair<int32_t, int32_t>> codes;
    for (const TIEReasonWords& row : table) {
      EXPECT_TRUE(codes.insert({row.Code, row.Variant}).second) << row.Key;
      EXPECT_TRUE(keys.insert(row.Key).second) << row.Key;
      EXPECT_FALSE(IEReasonText(IEReason(format, row.Code)).empty()) << row.Key;
    }
  };
  for (const auto& [format, table] : ReasonTables()) check(format, table);
  EXPECT_GT(keys.size(), 80u);
}

// The reasons no case above shows yet, named; their count only goes down.
TEST(ReasonTable, TheReasonsWithoutAnExampleAreFewerThanBefore) {
  // A reader of two formats files its table under one of them: the cases
  // are matched to tables, not to file-type ids.
  auto table_of = [](int32_t format) {
    if (format == kIECommonReasons) return IECommonReasonWords().data();
    const TIEFormatHandler* h = FindFormatHandler(format);
    return h ? h->ReasonWords.data() : nullptr;
  };
  std::set<std::pair<const TIEReasonWords*, int32_t>> shown;
  for (const Case& c : Cases()) shown.insert({table_of(c.reason.Format), c.reason.Code});
  std::set<std::pair<int32_t, int32_t>> missing;
  for (const auto& [format, table] : ReasonTables())
    for (const TIEReasonWords& row : table)
      if (!shown.contains({table.data(), row.Code})) missing.insert({format, row.Code});
  std::string names;
  for (const auto& [format, code] : missing) names += " " + std::to_string(format) + ":" + std::to_string(code);
  EXPECT_LE(missing.size(), kReasonsWithoutExample) << "without an example:" << names;
}

}  // namespace
