// PNG reader and writer: the signature test, failures, the pixel formats
// read, background, resolution, text, and what the writer makes of each
// kind of image and parameter.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include <sys/resource.h>

#include "CodecTestSupport.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/ZlibInflater.h"
#include "imaging/io/formats/PNG.h"
#include "imaging/io/formats/PNGHeader.h"
#include "imaging/model/TIEMask.h"
#include "rtl/ByteOrder.h"

using namespace codec;

namespace {

// Result of one read: the bitmap, the parameters the reader fills in, and whether the progress
// record reported an abort, which is how every test here tells a failed read from a good one.
struct Decoded {
  TIEBitmap image;
  TIOParamsVals params{nullptr};
  bool aborted = false;
};

// Fields of d.params set before the call, such as IsNativePixelFormat, are seen by ReadPNGStream,
// so tests set them on the Decoded first; aborted comes only from the progress record, not from
// any return value.
void Decode(const std::vector<uint8_t>& data, Decoded& d, bool params_only = false) {
  TIEMemStream s(data.data(), static_cast<int64_t>(data.size()));
  Progress p;
  ReadPNGStream(&s, &d.image, d.params, p.rec, params_only);
  d.aborted = p.aborted;
}

// The abort check is an EXPECT, not an ASSERT, so the bytes written so far are still returned and
// the calling test goes on to decode them.
std::vector<uint8_t> Encode(TIEBitmap& image, TIOParamsVals& params, TIEMask* mask = nullptr) {
  TMemoryStream s;
  Progress p;
  WritePNGStream(&s, &image, params, p.rec, mask);
  EXPECT_FALSE(p.aborted);
  return Bytes(s);
}

// A PNG built by libpng itself from rows as the file stores them.
struct Spec {
  // Each row in rows must hold the packed bytes of one picture row for these values; with the
  // defaults (4 pixels of 8-bit RGB) that is 4 × 3 = 12 bytes.
  int w = 4, h = 2, depth = 8, colour = PNG_COLOR_TYPE_RGB;
  bool interlace = false;
  // Written as a PLTE chunk whenever non-empty, whatever the colour type, so an RGB spec can carry
  // one as a suggested palette.
  std::vector<png_color> palette;
  // Alpha values for palette entries, in entry order; Build passes no colour value for tRNS, so
  // this only serves palette pictures.
  std::vector<png_byte> trns;
  bool bkgd = false;
  png_color_16 background{};
  // Pixels per metre, used for both axes; 0 leaves the pHYs chunk out.
  png_uint_32 ppm = 0;
  // gAMA, cHRM, sRGB and tIME chunks, which the reader does not use.
  bool colour_chunks = false;
  // Full picture rows in top-to-bottom order; Build hands every one of them to libpng once per
  // pass.
  std::vector<std::vector<uint8_t>> rows;
};

// libpng's write callback: appends each block of output to the vector that Build registers as the
// io pointer, so the whole file ends up in memory.
void Collect(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// The jump target is set before any other libpng call, so an error at any later step reports a
// fixture failure and yields an empty file rather than a partial one.
std::vector<uint8_t> Build(const Spec& s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "building the fixture failed";
    return {};
  }
  png_set_write_fn(png, &out, Collect, nullptr);
  // The two zeros are the base compression and filter methods, the only ones PNG defines.
  png_set_IHDR(png, info, s.w, s.h, s.depth, s.colour,
               s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, 0, 0);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
  if (s.bkgd) png_set_bKGD(png, info, &s.background);
  if (s.ppm) png_set_pHYs(png, info, s.ppm, s.ppm, PNG_RESOLUTION_METER);
  png_time when{2024, 2, 29, 13, 14, 15};
  // These chunks all go out with png_write_info, before the pixel data, so a reader of the chunks
  // before the data has to step over them.
  if (s.colour_chunks) {
    png_set_gAMA_fixed(png, info, 45455);
    png_set_cHRM_fixed(png, info, 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_tIME(png, info, &when);
  }
  png_write_info(png, info);
  // For Adam7 libpng wants each full row again on every pass and picks out that pass's pixels
  // itself; without interlacing this returns 1 and rows are written once.
  const int passes = png_set_interlace_handling(png);
  for (int p = 0; p < passes; ++p)
    for (const auto& r : s.rows) png_write_row(png, const_cast<png_bytep>(r.data()));
  // Writes the closing IEND chunk, which is 12 bytes with no data; the truncation test relies on
  // that size.
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// File with a chunk of Type and Data put at byte At, its checksum right.
std::vector<uint8_t> WithChunk(std::vector<uint8_t> File, size_t At, const char* Type,
                               const std::vector<uint8_t>& Data) {
  // A chunk is a 4-byte big-endian data length, a 4-byte type, the data and a 4-byte CRC; for the
  // 3 data bytes used below it takes 3 + 12 = 15 bytes.
  std::vector<uint8_t> c(8);
  StoreBE32(c.data(), static_cast<uint32_t>(Data.size()));
  std::memcpy(c.data() + 4, Type, 4);
  c.insert(c.end(), Data.begin(), Data.end());
  c.resize(c.size() + 4);
  // The CRC covers type and data but not the length field, hence starting 4 bytes in and running
  // Data.size() + 4 bytes.
  StoreBE32(c.data() + c.size() - 4, ZlibCrc32(0, c.data() + 4, static_cast<int64_t>(Data.size() + 4)));
  File.insert(File.begin() + static_cast<std::ptrdiff_t>(At), c.begin(), c.end());
  return File;
}

// Where the chunk after the first chunk of Type begins.
size_t After(const std::vector<uint8_t>& File, const char* Type) {
  // Walks chunks from byte 8, just past the signature, each taking its length plus 12 bytes; it
  // stops when fewer than 8 bytes remain for a length and type, and on no match returns 8, still a
  // valid chunk boundary for callers.
  for (size_t at = 8; at + 8 <= File.size(); at += 12 + LoadBE32(File.data() + at))
    if (std::memcmp(File.data() + at + 4, Type, 4) == 0) return at + 12 + LoadBE32(File.data() + at);
  ADD_FAILURE() << "no " << Type << " chunk";
  return 8;
}

// Whether the chunks before File's data are read without libpng; the
// stream is back at the file's start where they are not.
bool ReadWithoutLibrary(const std::vector<uint8_t>& File) {
  // ReadPNGHeaderChunks gives an empty optional when it declines a file; the stream must then be
  // back at 0 so libpng can start again from the signature.
  TIEMemStream m(File.data(), static_cast<int64_t>(File.size()));
  const bool taken = ReadPNGHeaderChunks(&m).has_value();
  if (!taken) {
    EXPECT_EQ(m.Position(), 0);
  }
  return taken;
}

}  // namespace

// The chunks before the data of a file of the usual kinds are read without
// libpng, and the file loads as libpng reads them: as the same file with a
// text before its data, which is left to libpng, loads.
TEST(PngHeader, ChunksReadWithoutLibpngLoadAsLibpngReadsThem) {
  // Nine files covering every colour type, several depths, interlacing, a full 256-entry palette
  // with transparency, and the optional chunks the reader takes, each built twice below.
  std::vector<Spec> specs(9);
  specs[0].rows.assign(2, std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 200, 100});
  specs[1] = specs[0];
  specs[1].colour_chunks = true;
  specs[1].ppm = 3780;
  specs[1].bkgd = true;
  specs[1].background.red = 10, specs[1].background.green = 20, specs[1].background.blue = 250;
  specs[1].palette = {{1, 2, 3}, {4, 5, 6}};  // a suggested palette
  specs[2].colour = PNG_COLOR_TYPE_PALETTE, specs[2].depth = 2;
  specs[2].palette = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}};
  specs[2].trns = {0, 128};
  specs[2].bkgd = true, specs[2].background.index = 2;
  specs[2].rows = {{0x1B}, {0xE4}};
  specs[3].colour = PNG_COLOR_TYPE_GRAY, specs[3].depth = 4, specs[3].colour_chunks = true;
  specs[3].bkgd = true, specs[3].background.gray = 9;
  specs[3].rows = {{0x1F, 0x90}, {0xAB, 0xCD}};
  specs[4].colour = PNG_COLOR_TYPE_RGB_ALPHA, specs[4].depth = 16, specs[4].interlace = true;
  // 16-bit RGBA at width 4 needs 4 × 4 × 2 = 32 bytes per row.
  specs[4].rows.assign(2, std::vector<uint8_t>(32));
  for (size_t i = 0; i < 32; ++i) specs[4].rows[0][i] = static_cast<uint8_t>(i * 37), specs[4].rows[1][i] = static_cast<uint8_t>(i * 11);
  specs[5].colour = PNG_COLOR_TYPE_GRAY_ALPHA, specs[5].bkgd = true, specs[5].background.gray = 77;
  specs[5].rows = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
  specs[6].colour = PNG_COLOR_TYPE_PALETTE, specs[6].depth = 1, specs[6].palette = {{0, 0, 0}, {255, 255, 255}};
  specs[6].rows = {{0xA0}, {0x50}};
  // A resolution of 1 pixel per metre, far below one dot per inch, checks both paths round alike.
  specs[7].colour = PNG_COLOR_TYPE_GRAY, specs[7].ppm = 1, specs[7].rows = {{0, 50, 100, 150}, {200, 250, 1, 2}};
  specs[8].colour = PNG_COLOR_TYPE_PALETTE, specs[8].palette.assign(256, png_color{7, 8, 9});
  specs[8].palette[255] = {250, 251, 252}, specs[8].trns.assign(256, 255), specs[8].trns[255] = 0;
  specs[8].rows = {{0, 255, 3, 255}, {255, 1, 2, 0}};
  for (size_t k = 0; k < specs.size(); ++k) {
    SCOPED_TRACE(k);
    const std::vector<uint8_t> own_file = Build(specs[k]);
    // Offset 33 is 8 signature bytes plus the 25-byte IHDR chunk (13 data + 12), so the text chunk
    // lands right after the header and forces the libpng path for an otherwise equal file.
    const std::vector<uint8_t> lib_file = WithChunk(own_file, 33, "tEXt", {'k', 0, 'v'});
    ASSERT_TRUE(ReadWithoutLibrary(own_file));
    ASSERT_FALSE(ReadWithoutLibrary(lib_file));
    // The reader's output format depends on IsNativePixelFormat, so the two paths are compared
    // under both settings.
    for (const bool native : {false, true}) {
      SCOPED_TRACE(native ? "native pixels" : "RGB pixels");
      Decoded own, lib;
      own.params.IsNativePixelFormat = lib.params.IsNativePixelFormat = native;
      Decode(own_file, own);
      Decode(lib_file, lib);
      ASSERT_FALSE(own.aborted);
      ASSERT_FALSE(lib.aborted);
      EXPECT_EQ(own.params.Width, lib.params.Width);
      EXPECT_EQ(own.params.Height, lib.params.Height);
      EXPECT_EQ(own.params.BitsPerSample, lib.params.BitsPerSample);
      EXPECT_EQ(own.params.SamplesPerPixel, lib.params.SamplesPerPixel);
      EXPECT_EQ(own.params.DpiX(), lib.params.DpiX());
      EXPECT_EQ(own.params.DpiY(), lib.params.DpiY());
      EXPECT_EQ(own.params.ColorMap, lib.params.ColorMap);
      EXPECT_EQ(own.params.PngBackground, lib.params.PngBackground);
      EXPECT_EQ(own.params.PngInterlaced, lib.params.PngInterlaced);
      ASSERT_EQ(own.image.PixelFormat(), lib.image.PixelFormat());
      ASSERT_EQ(own.image.HasAlphaChannel(), lib.image.HasAlphaChannel());
      // Colour rows are compared over RowLen bytes and alpha rows over Width bytes, one alpha byte
      // per pixel.
      for (int32_t y = 0; y < own.image.Height(); ++y) {
        const size_t n = static_cast<size_t>(own.image.RowLen());
        EXPECT_EQ(std::memcmp(own.image.GetScanline(y), lib.image.GetScanline(y), n), 0) << "row " << y;
        if (own.image.HasAlphaChannel()) {
          EXPECT_EQ(std::memcmp(own.image.GetAlphaChannel()->GetScanline(y), lib.image.GetAlphaChannel()->GetScanline(y),
                                static_cast<size_t>(own.image.Width())),
                    0)
              << "alpha row " << y;
        }
      }
    }
  }
}

// Chunks of other kinds, out of place or damaged, and values libpng would
// warn of, are libpng's to read.
TEST(PngHeader, OtherChunksDamageAndDoubtfulValuesAreLeftToLibpng) {
  // pal is 8-bit, one index byte per pixel; grey is 2-bit at width 4, so each row is one byte, and
  // it carries a pHYs chunk.
  Spec pal;
  pal.colour = PNG_COLOR_TYPE_PALETTE, pal.palette = {{1, 1, 1}, {2, 2, 2}}, pal.rows = {{0, 1, 1, 0}, {1, 1, 0, 0}};
  Spec grey;
  grey.colour = PNG_COLOR_TYPE_GRAY, grey.depth = 2, grey.ppm = 100, grey.rows = {{0x1B}, {0xE4}};
  const std::vector<uint8_t> p = Build(pal), g = Build(grey);
  ASSERT_TRUE(ReadWithoutLibrary(p));
  ASSERT_TRUE(ReadWithoutLibrary(g));
  std::vector<uint8_t> wide = g, cut_sum = p, signature = p;
  // Offset 16 is IHDR's width field (8 signature + 4 length + 4 type); 1000001 is one past
  // libpng's default limit of a million columns.
  StoreBE32(wide.data() + 16, 1000001);
  // The IHDR CRC is rebuilt over type and 13 data bytes (17 bytes from offset 12) and stored at
  // 29, so only the width is at fault.
  StoreBE32(wide.data() + 29, ZlibCrc32(0, wide.data() + 12, 17));
  // After(...) - 1 is the last byte of PLTE's CRC; flipping one bit there makes the checksum wrong
  // and nothing else.
  cut_sum[After(p, "PLTE") - 1] ^= 1;
  signature[6] = 0;  // its end-of-file byte
  std::vector<uint8_t> no_palette = p;
  // pal sets no chunk other than PLTE, so PLTE starts at 33 and this erase removes exactly that
  // chunk.
  no_palette.erase(no_palette.begin() + 33, no_palette.begin() + static_cast<std::ptrdiff_t>(After(p, "PLTE")));
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"a colour profile", WithChunk(p, 33, "iCCP", {'p', 0, 0, 0x78, 0x9C, 3, 0, 0, 0, 0, 1})},
      {"a chunk of another kind", WithChunk(p, 33, "vpAg", {0, 0, 0, 1, 0, 0, 0, 1, 0})},
      {"a palette's checksum wrong", cut_sum},
      {"a damaged signature", signature},
      {"gamma after the palette", WithChunk(p, After(p, "PLTE"), "gAMA", {0, 0, 0xB1, 0x8F})},
      {"transparency before the palette", WithChunk(p, 33, "tRNS", {0})},
      {"a background past the palette", WithChunk(p, After(p, "PLTE"), "bKGD", {2})},
      {"a palette in a grey picture", WithChunk(g, 33, "PLTE", {1, 2, 3})},
      {"the resolution twice", WithChunk(g, 33, "pHYs", {0, 0, 0, 9, 0, 0, 0, 9, 1})},
      {"a grey background past the depth", WithChunk(g, 33, "bKGD", {0, 4})},
      {"a palette picture without its palette", no_palette},
      {"a chunk before the header", WithChunk(g, 8, "gAMA", {0, 0, 0xB1, 0x8F})},
      {"a picture wider than libpng takes", wide},
  };
  // ReadWithoutLibrary also checks the stream went back to position 0 for each refused file.
  for (const auto& c : cases) EXPECT_FALSE(ReadWithoutLibrary(c.file)) << c.what;
}

// IsPNGStream must leave the position at 0 whether the signature matches, differs, or the stream
// is too short to hold one.
TEST(PngStream, SignatureTestRestoresThePosition) {
  Spec s;
  s.rows.assign(2, std::vector<uint8_t>(12, 7));
  const std::vector<uint8_t> png = Build(s);
  TIEMemStream m(png.data(), static_cast<int64_t>(png.size()));
  EXPECT_TRUE(IsPNGStream(&m));
  EXPECT_EQ(m.Position(), 0);
  const uint8_t other[] = {0x89, 'P', 'N', 'X', 0, 0, 0, 0, 0};
  TIEMemStream o(other, sizeof other);
  EXPECT_FALSE(IsPNGStream(&o));
  EXPECT_EQ(o.Position(), 0);
  const uint8_t shortone[] = {0x89, 'P'};
  TIEMemStream t(shortone, 2);
  EXPECT_FALSE(IsPNGStream(&t));
  EXPECT_EQ(t.Position(), 0);
}

TEST(PngRead, NotPngAndTruncatedFilesAreErrors) {
  Decoded junk;
  // 100 bytes of 'x' fail the signature, so the read must abort at once.
  Decode(std::vector<uint8_t>(100, 'x'), junk);
  EXPECT_TRUE(junk.aborted);

  Spec s;
  // 40 × 40 RGB gives 120-byte rows; the byte pattern changes with both x and y.
  s.w = 40;
  s.h = 40;
  for (int y = 0; y < 40; ++y) {
    std::vector<uint8_t> r(120);
    for (int i = 0; i < 120; ++i) r[i] = static_cast<uint8_t>(i * y * 7 + y);
    s.rows.push_back(r);
  }
  const std::vector<uint8_t> png = Build(s);
  // Cut in the pixel data, and cut before the end chunk: neither is a whole
  // picture.
  for (size_t keep : {png.size() / 2, png.size() - 12}) {
    Decoded d;
    Decode(std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(keep)), d);
    EXPECT_TRUE(d.aborted) << keep;
  }
  Decoded whole;
  Decode(png, whole);
  EXPECT_FALSE(whole.aborted);
}

// A chunk whose length field claims 2 GB, with nothing behind it, must not
// make the reader take that much memory before the data turn out missing.
TEST(PngRead, ChunkClaimingGigabytesIsNotAllocated) {
  Spec s;
  s.rows.assign(2, std::vector<uint8_t>(12, 7));
  std::vector<uint8_t> png = Build(s);
  // After the header chunk (8 + 25 bytes): a text chunk's length and name.
  const std::vector<uint8_t> claim = {0x7E, 0x00, 0x00, 0x25, 't', 'E', 'X', 't', 'K', 0};
  png.insert(png.begin() + 33, claim.begin(), claim.end());
  // Everything after the claimed chunk's first data bytes is dropped, so the file ends well short
  // of the length it states.
  png.resize(33 + claim.size());

  rusage before{};
  // ru_maxrss is a peak in KiB, so only growth above the earlier peak shows; 256 × 1024 KiB allows
  // 256 MiB.
  getrusage(RUSAGE_SELF, &before);
  Decoded d;
  Decode(png, d);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_TRUE(d.aborted);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "peak grew by this many KiB";
}

TEST(PngRead, OneBitPalettesKeepTheirColours) {
  Spec s;
  s.w = 3;
  s.h = 1;
  s.depth = 1;
  s.colour = PNG_COLOR_TYPE_PALETTE;
  // One-bit indices for width 3: the top three bits 0, 1, 0 pick entries 0, 1, 0; the remaining
  // bits are padding.
  s.rows = {{0b01000000}};
  s.palette = {{200, 10, 20}, {5, 6, 250}};
  Decoded d;
  Decode(Build(s), d);
  ASSERT_FALSE(d.aborted);
  EXPECT_EQ(d.image.PixelFormat(), ieRGB24);
  EXPECT_EQ(d.image.GetRGB24(0, 0), MakeRGBTriple(200, 10, 20));
  EXPECT_EQ(d.image.GetRGB24(1, 0), MakeRGBTriple(5, 6, 250));
  EXPECT_EQ(d.params.ColorMapCount(), 2);

  // Black and white stay a 1-bit image.
  s.palette = {{0, 0, 0}, {255, 255, 255}};
  Decoded bw;
  Decode(Build(s), bw);
  EXPECT_EQ(bw.image.PixelFormat(), ieMono1);
  EXPECT_EQ(bw.image.GetScanline(0)[0] & 0xE0, 0b01000000);
}

TEST(PngRead, BackgroundChunkIsRead) {
  Spec s;
  s.w = 2;
  s.h = 1;
  s.rows = {{1, 2, 3, 4, 5, 6}};
  s.bkgd = true;
  s.background.red = 10;
  s.background.green = 20;
  s.background.blue = 30;
  Decoded rgb;
  Decode(Build(s), rgb);
  EXPECT_EQ(rgb.params.PngBackground, MakeRGBTriple(10, 20, 30));

  Spec p = s;
  p.colour = PNG_COLOR_TYPE_PALETTE;
  p.rows = {{0, 1}};
  p.palette = {{1, 1, 1}, {90, 80, 70}};
  // The union's other fields are cleared so only the index is set; index 1 must come back as
  // palette entry 1's colour.
  p.background = {};
  p.background.index = 1;
  Decoded pal;
  Decode(Build(p), pal);
  EXPECT_EQ(pal.params.PngBackground, MakeRGBTriple(90, 80, 70));

  Spec g = s;
  g.colour = PNG_COLOR_TYPE_GRAY;
  g.depth = 16;
  g.rows = {{0x12, 0x34, 0x56, 0x78}};
  g.background = {};
  // A 16-bit background is reduced to its high byte, 0xAB, as the pixel 0x1234 becomes 0x12.
  g.background.gray = 0xABCD;
  Decoded grey;
  Decode(Build(g), grey);
  EXPECT_EQ(grey.params.PngBackground, MakeRGBTriple(0xAB, 0xAB, 0xAB));
  EXPECT_EQ(grey.image.GetRGB24(0, 0), MakeRGBTriple(0x12, 0x12, 0x12));
}

TEST(PngRead, SixteenBitsGiveTheHighByteAndResolutionComesFromPhys) {
  Spec s;
  s.w = 1;
  s.h = 1;
  s.depth = 16;
  s.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
  // 2835 pixels per metre × 0.0254 m per inch ≈ 72.0, so 72 dpi is expected.
  s.ppm = 2835;
  Decoded d;
  Decode(Build(s), d);
  EXPECT_EQ(d.image.GetRGB24(0, 0), MakeRGBTriple(0x12, 0x56, 0x9A));
  EXPECT_EQ(d.params.BitsPerSample, 16);
  EXPECT_EQ(d.params.DpiX(), 72);
  EXPECT_EQ(d.params.DpiY(), 72);
  // Without a pHYs chunk the reader falls back to DefaultDpiX.
  s.ppm = 0;
  Decoded none;
  Decode(Build(s), none);
  EXPECT_EQ(none.params.DpiX(), DefaultDpiX);
}

TEST(PngRead, NativeFormatsForEightBitPaletteAndGrey) {
  Spec s;
  s.w = 2;
  s.h = 1;
  s.colour = PNG_COLOR_TYPE_PALETTE;
  s.palette = {{1, 2, 3}, {4, 5, 6}};
  s.rows = {{1, 0}};
  Decoded d;
  d.params.IsNativePixelFormat = 1;
  Decode(Build(s), d);
  EXPECT_EQ(d.image.PixelFormat(), iePalette8);
  // The native palette image keeps the file's index (1 for the first pixel) and its palette, not
  // the resolved colour.
  EXPECT_EQ(d.image.GetScanline(0)[0], 1);
  EXPECT_EQ(d.image.GetPaletteEntry(1), MakeRGBTriple(4, 5, 6));
  s.colour = PNG_COLOR_TYPE_GRAY;
  s.palette.clear();
  Decoded g;
  g.params.IsNativePixelFormat = 1;
  // The same rows {1, 0} read now as grey levels, in an 8-bit grey image.
  Decode(Build(s), g);
  EXPECT_EQ(g.image.PixelFormat(), ieGray8);
}

TEST(PngWrite, PaletteWithAlphaHasTheBackgroundAsTransparentEntryZero) {
  TIEBitmap b;
  FillBitmap(b, 8, 4, Picture(8, 4));
  TIEMask mask;
  mask.AllocateBits(8, 4, 8);
  mask.Fill(255);
  mask.SetPixel(2, 1, 0);
  mask.SetPixel(7, 3, 0);
  // Full is cleared so the writer treats the mask as having transparent pixels and writes alpha.
  mask.Full = false;
  TIOParamsVals wp(nullptr);
  wp.SamplesPerPixel = 1;
  wp.BitsPerSample = 8;
  wp.PngBackground = MakeRGBTriple(1, 2, 3);
  Decoded d;
  Decode(Encode(b, wp, &mask), d);
  ASSERT_FALSE(d.aborted);
  ASSERT_GE(d.params.ColorMapCount(), 2);
  EXPECT_LE(d.params.ColorMapCount(), 256);
  EXPECT_EQ(d.params.ColorMap[0], MakeRGBTriple(1, 2, 3));
  ASSERT_TRUE(d.image.HasAlphaChannel());
  EXPECT_EQ(d.image.GetAlpha(2, 1), 0);
  EXPECT_EQ(d.image.GetAlpha(7, 3), 0);
  EXPECT_EQ(d.image.GetAlpha(0, 0), 255);
  // The pixel read back must be exact, which holds only if no colour was merged to make room for
  // the transparent entry 0.
  EXPECT_EQ(d.image.GetRGB24(5, 2), b.GetRGB24(5, 2)) << "32 colours fit a palette exactly";
}

// A picture of 255 colours and transparent pixels of a 256th keeps its
// colours at 8 bits: the hidden pixels' colour takes no entry beside the
// transparent one.
TEST(PngWrite, HiddenPixelsColoursTakeNoEntry) {
  TIEBitmap b;
  b.Allocate(256, 2, ieRGB24);
  for (int x = 0; x < 256; ++x) {
    // Red equals x, so all 256 colours differ; the last one is hidden in both rows, leaving 255
    // visible colours and one transparent entry, exactly 256.
    const TRGB c = MakeRGBTriple(uint8_t(x), uint8_t(255 - x), uint8_t(x * 7));
    b.SetRGB24(x, 0, c);
    b.SetRGB24(x, 1, c);
  }
  TIEMask mask;
  mask.AllocateBits(256, 2, 8);
  mask.Fill(255);
  mask.SetPixel(255, 0, 0);
  mask.SetPixel(255, 1, 0);
  mask.Full = false;
  TIOParamsVals wp(nullptr);
  wp.SamplesPerPixel = 1;
  wp.BitsPerSample = 8;
  Decoded d;
  Decode(Encode(b, wp, &mask), d);
  ASSERT_FALSE(d.aborted);
  ASSERT_TRUE(d.image.HasAlphaChannel());
  EXPECT_EQ(d.image.GetAlpha(255, 1), 0);
  // Every visible pixel must come back exact, which fails if the hidden colour had taken a palette
  // slot and forced colours to merge.
  for (int x = 0; x < 255; ++x) ASSERT_EQ(d.image.GetRGB24(x, 1), b.GetRGB24(x, 1)) << x;
}

TEST(PngWrite, PalettesStayWithinTheirDepth) {
  TIEBitmap b;
  FillBitmap(b, 16, 16, Picture(16, 16));
  for (int bps : {2, 4, 8}) {
    TIOParamsVals wp(nullptr);
    wp.SamplesPerPixel = 1;
    wp.BitsPerSample = bps;
    // Filter 1 is set so the palette path is also run with a row filter in play.
    wp.PngFilter = 1;
    Decoded d;
    Decode(Encode(b, wp), d);
    ASSERT_FALSE(d.aborted) << bps;
    EXPECT_EQ(d.params.BitsPerSample, bps);
    // A palette read back must fit its depth: between 2 and 4, 16 or 256 entries for 2, 4 and 8
    // bits.
    EXPECT_LE(d.params.ColorMapCount(), 1 << bps);
    EXPECT_GE(d.params.ColorMapCount(), 2);
  }
}

// A picture of two colours saved at one bit (as a two-colour palette file
// reads) keeps its colours: black and white as grey levels, any other pair
// as a palette of the two.
TEST(PngWrite, TwoColourPicturesKeepTheirColoursAtOneBit) {
  struct Case {
    TRGB ink, paper;
    int colour_type;
  } cases[] = {{{0, 0, 255}, {255, 255, 255}, PNG_COLOR_TYPE_PALETTE},
               {{20, 200, 30}, {0, 0, 0}, PNG_COLOR_TYPE_PALETTE},
               {{0, 0, 0}, {255, 255, 255}, PNG_COLOR_TYPE_GRAY}};
  for (const Case& c : cases) {
    TIEBitmap b;
    b.Allocate(5, 3, ieRGB24);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) std::memcpy(b.GetScanline(y) + 3 * x, (x + y) % 2 ? &c.ink : &c.paper, 3);
    TIOParamsVals wp(nullptr);
    wp.SamplesPerPixel = 1;
    wp.BitsPerSample = 1;
    const std::vector<uint8_t> file = Encode(b, wp);
    ASSERT_GT(file.size(), 26u);
    // Byte 24 is IHDR's bit depth (8 signature + 4 length + 4 type + 4 width + 4 height) and byte
    // 25 its colour type.
    EXPECT_EQ(file[24], 1) << "depth";
    EXPECT_EQ(file[25], c.colour_type);
    Decoded d;
    Decode(file, d);
    ASSERT_FALSE(d.aborted);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(d.image.GetPixelRGB(x, y), (x + y) % 2 ? c.ink : c.paper) << x << "," << y;
  }
}

// A one-bit row's bits past the width are written 0, whatever the
// picture's memory held there: the file is that of the same picture with
// them clear.
TEST(PngWrite, OneBitRowPaddingIsWrittenZero) {
  TIEBitmap set, clear;
  for (TIEBitmap* b : {&set, &clear}) {
    // At width 3 only the top three bits of the first byte are pixels; set fills all padding with
    // ones and clear with zeros, while both give the three pixels the value 1.
    b->Allocate(3, 2, ieMono1);
    for (int y = 0; y < 2; ++y) {
      uint8_t* row = b->GetScanline(y);
      std::memset(row, b == &set ? 0xFF : 0, static_cast<size_t>(b->RowLen()));
      row[0] |= 0xE0;
      b->UnmapRows();
    }
  }
  TIOParamsVals wp(nullptr);
  wp.SamplesPerPixel = 1;
  wp.BitsPerSample = 1;
  // The two files must be byte for byte the same, which holds only if padding bits are cleared
  // when written.
  EXPECT_TRUE(Encode(set, wp) == Encode(clear, wp));
}

TEST(PngWrite, OtherPixelFormatsAreWrittenFromACopy) {
  struct Case {
    TIEPixelFormat format;
    int spp, bps;
  } cases[] = {{ieGray8, 3, 8}, {ieGray16, 3, 8}, {ieCMYK, 3, 8}, {iePalette8, 3, 8},
               {ieRGB48, 3, 8}, {ieMono1, 3, 8}, {ieGray8, 1, 8}, {ieRGB24, 1, 1}};
  TIEBitmap rgb;
  FillBitmap(rgb, 9, 5, Picture(9, 5));
  for (const Case& c : cases) {
    TIEBitmap b;
    b.Assign(&rgb);
    b.ConvertFormat(c.format);
    TIEBitmap before;
    // A snapshot taken before writing, compared below with what was read back, since the written
    // bitmap itself must stay in its format.
    before.Assign(&b);
    TIOParamsVals wp(nullptr);
    wp.SamplesPerPixel = c.spp;
    wp.BitsPerSample = c.bps;
    Decoded d;
    Decode(Encode(b, wp), d);
    ASSERT_FALSE(d.aborted) << int(c.format);
    EXPECT_EQ(b.PixelFormat(), c.format);
    // What was written is the picture as the image shows it.
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x) {
        const TRGB want = before.GetPixelRGB(x, y), got = d.image.GetPixelRGB(x, y);
        // At one bit the colours are reduced by a threshold, so pixels are not compared there.
        if (c.spp == 1 && c.bps == 1) continue;  // two colours by threshold
        EXPECT_EQ(want, got) << int(c.format) << " at " << x << "," << y;
      }
  }
}

TEST(PngWrite, RoundTripsRGBAlphaInterlaceAndText) {
  TIEBitmap b;
  FillBitmap(b, 13, 7, Picture(13, 7));
  TIEMask mask;
  mask.AllocateBits(13, 7, 8);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) mask.SetPixel(x, y, (x * 20 + y) & 255);
  for (bool interlaced : {false, true}) {
    TIOParamsVals wp(nullptr);
    wp.PngInterlaced = interlaced;
    wp.SetDpiX(150);
    wp.SetDpiY(96);
    // The empty key is expected to be dropped with its value, as the read-back lists show.
    wp.PngTextKeys = {"Title", "", "Comment"};
    wp.PngTextValues = {"A title", "dropped", "Some words"};
    Decoded d;
    Decode(Encode(b, wp, &mask), d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.params.PngInterlaced, interlaced);
    EXPECT_EQ(d.params.SamplesPerPixel, 4);
    EXPECT_EQ(d.params.DpiX(), 150);
    EXPECT_EQ(d.params.DpiY(), 96);
    EXPECT_EQ(d.params.PngTextKeys, (std::vector<std::string>{"Title", "Comment"}));
    EXPECT_EQ(d.params.PngTextValues, (std::vector<std::string>{"A title", "Some words"}));
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        EXPECT_EQ(d.image.GetRGB24(x, y), b.GetRGB24(x, y));
        EXPECT_EQ(d.image.GetAlpha(x, y), mask.GetPixel(x, y));
      }
  }
}

TEST(PngWrite, ResolutionChunkHoldsDotsPerMetreUpTo31Bits) {
  // Dots per inch as the parameters hold them (a bitmap file can carry a
  // huge resolution) and the pixels per metre the chunk must say.
  struct Case {
    int32_t dpi;
    uint32_t ppm;
  } cases[] = {{72, 2835}, {150, 5906}, {30000000, 1181102362}, {INT32_MAX, 0x7FFFFFFF}};
  TIEBitmap b;
  FillBitmap(b, 3, 2, Picture(3, 2));
  for (const Case& c : cases) {
    TIOParamsVals wp(nullptr);
    wp.SetDpiX(c.dpi);
    wp.SetDpiY(c.dpi);
    const std::vector<uint8_t> file = Encode(b, wp);
    static const uint8_t kName[] = {'p', 'H', 'Y', 's'};
    // The first occurrence of the four bytes "pHYs" is taken as the chunk name; its 9 data bytes
    // follow, hence the 13-byte bound checked next.
    auto at = std::search(file.begin(), file.end(), std::begin(kName), std::end(kName));
    ASSERT_LE(at + 13, file.end()) << c.dpi;
    const uint8_t* f = &*at + 4;
    // The first byte is widened to uint32_t before the shift by 24, so a high byte of 0x80 or more
    // cannot overflow a signed int.
    const uint32_t x = uint32_t{f[0]} << 24 | f[1] << 16 | f[2] << 8 | f[3];
    const uint32_t y = uint32_t{f[4]} << 24 | f[5] << 16 | f[6] << 8 | f[7];
    EXPECT_EQ(x, c.ppm) << c.dpi;
    EXPECT_EQ(y, c.ppm) << c.dpi;
    EXPECT_EQ(f[8], 1) << c.dpi;  // the unit is the metre
  }
}

TEST(PngWrite, ShortWriteSetsTheAbortFlag) {
  // A stream that takes 0 bytes; the first write is short, and the writer must turn that into an
  // abort.
  ShortStream s(0);  // a full disk
  TIEBitmap b;
  FillBitmap(b, 8, 8, Picture(8, 8));
  TIOParamsVals wp(nullptr);
  Progress p;
  WritePNGStream(&s, &b, wp, p.rec, nullptr);
  EXPECT_TRUE(p.aborted);
}

TEST(PngComponent, SaveKeepsTheCallersImageAndLoadsBack) {
  TImagoIO io(nullptr);
  TIEBitmap* image = io.IEBitmap();
  image->Allocate(6, 3, ieGray8);
  image->Fill(99);
  // Setting one alpha value gives the image an alpha channel, so the file must carry alpha while
  // the caller's bitmap stays 8-bit grey.
  image->SetAlpha(1, 1, 40);
  TMemoryStream s;
  io.SaveToStream(&s, ieftPNG);
  EXPECT_FALSE(io.Aborted());
  EXPECT_EQ(image->PixelFormat(), ieGray8);

  TImagoIO in(nullptr);
  // The stream is rewound because saving left it at its end.
  s.SetPosition(0);
  in.LoadFromStream(&s);
  EXPECT_FALSE(in.Aborted());
  EXPECT_EQ(in.Params()->FileType, ieftPNG);
  EXPECT_EQ(in.IEBitmap()->GetRGB24(4, 2), MakeRGBTriple(99, 99, 99));
  ASSERT_TRUE(in.IEBitmap()->HasAlphaChannel());
  EXPECT_EQ(in.IEBitmap()->GetAlpha(1, 1), 40);
}

TEST(PngComponent, LoadTakesTheFilesBackgroundOrKeepsItsOwn) {
  Spec s;
  s.w = 2;
  s.h = 1;
  s.rows = {{1, 2, 3, 4, 5, 6}};
  const std::vector<uint8_t> none = Build(s);
  s.bkgd = true;
  s.background.red = 10;
  s.background.green = 20;
  s.background.blue = 30;
  const std::vector<uint8_t> with = Build(s);
  TImagoIO io(nullptr);
  // A file without bKGD must leave this background as it is.
  io.SetBackground(0x00C0B0A0);
  io.LoadFromBuffer(none.data(), static_cast<int64_t>(none.size()), ieftPNG);
  EXPECT_FALSE(io.Aborted());
  EXPECT_EQ(io.Background(), 0x00C0B0A0);
  io.LoadFromBuffer(with.data(), static_cast<int64_t>(with.size()), ieftPNG);
  // The component packs red in the low byte, green next and blue above, unlike the TRGB in the
  // parameters.
  EXPECT_EQ(io.Background(), 10 | 20 << 8 | 30 << 16);
  EXPECT_EQ(io.Params()->PngBackground, MakeRGBTriple(10, 20, 30));
}
