// Every raster writer the save dialog offers, over a table of pictures (one
// pixel, one row, one column, odd sizes, one colour, two colours, 3, 16 and
// 256 colours, grey, a palette, colour, alpha) at the depths its pages
// offer: two saves of the same picture give the same bytes, and a picture
// the depth holds comes back in its own colours through our reader. Under
// valgrind (a build without the sanitizers) this table shows any byte of a
// file taken from memory that was never written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/IEBitRoutines.h"
#include "imaging/model/PixelHelpers.h"

namespace {

struct Shape {
  const char* name;
  std::function<void(TIEBitmap&)> make;
};

void Solid(TIEBitmap& b, int w, int h, TRGB c) {
  b.Allocate(w, h, ieRGB24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetRGB24(x, y, c);
}

// Colour k of n, all apart.
TRGB Numbered(int k) {
  // Colour k has red k*37 mod 256, green k*101 mod 256 and blue 255-k, so k = 1 gives (37, 101,
  // 254) and k = 2 gives (74, 202, 253); since blue differs for each k from 0 to 255, every colour
  // of Counted's 256 is distinct.
  return MakeRGBTriple(static_cast<uint8_t>(k * 37 % 256), static_cast<uint8_t>(k * 101 % 256),
                       static_cast<uint8_t>(255 - k));
}

// Pixel number y*w+x takes colour (y*w+x) mod n, so all n colours appear once w*h reaches n: 16
// colours on 9x7 fill 63 pixels, and 256 colours on 16x16 use each colour exactly once.
void Counted(TIEBitmap& b, int w, int h, int n) {
  b.Allocate(w, h, ieRGB24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetRGB24(x, y, Numbered((y * w + x) % n));
}

// Ink goes where (x + 2y) is a multiple of 3 and paper elsewhere, so row 0 reads ink, paper,
// paper, and both colours appear on any row of three or more pixels.
void Checker(TIEBitmap& b, int w, int h, TRGB ink, TRGB paper) {
  b.Allocate(w, h, ieRGB24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetRGB24(x, y, (x + 2 * y) % 3 ? paper : ink);
}

const TRGB kRed = MakeRGBTriple(255, 0, 0), kNavy = MakeRGBTriple(0, 0, 128), kOrange = MakeRGBTriple(255, 165, 0),
           kBlack = MakeRGBTriple(0, 0, 0), kWhite = MakeRGBTriple(255, 255, 255);

// The table is built once, on the first call, and every caller shares it; each entry's make
// allocates its bitmap afresh, so the same Shape may fill any number of bitmaps.
const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"one red pixel", [](TIEBitmap& b) { Solid(b, 1, 1, kRed); }},
      {"one row", [](TIEBitmap& b) { codec::FillBitmap(b, 9, 1, codec::Picture(9, 1)); }},
      {"one column", [](TIEBitmap& b) { codec::FillBitmap(b, 1, 9, codec::Picture(1, 9)); }},
      {"odd-sized photo", [](TIEBitmap& b) { codec::FillBitmap(b, 13, 7, codec::Picture(13, 7)); }},
      {"red swatch", [](TIEBitmap& b) { Solid(b, 40, 30, kRed); }},
      {"yellow swatch", [](TIEBitmap& b) { Solid(b, 11, 5, MakeRGBTriple(250, 230, 40)); }},
      {"grey swatch", [](TIEBitmap& b) { Solid(b, 9, 3, MakeRGBTriple(128, 128, 128)); }},
      {"dark grey swatch", [](TIEBitmap& b) { Solid(b, 6, 2, MakeRGBTriple(100, 100, 100)); }},
      {"white page", [](TIEBitmap& b) { Solid(b, 17, 3, kWhite); }},
      {"black page", [](TIEBitmap& b) { Solid(b, 17, 3, kBlack); }},
      {"white page of bits",
       [](TIEBitmap& b) {
         b.Allocate(17, 3, ieMono1);
         b.Fill(1);
       }},
      {"two colours", [](TIEBitmap& b) { Checker(b, 13, 7, kNavy, kOrange); }},
      {"two greys", [](TIEBitmap& b) { Checker(b, 13, 7, MakeRGBTriple(100, 100, 100), MakeRGBTriple(200, 200, 200)); }},
      {"black and white", [](TIEBitmap& b) { Checker(b, 13, 7, kBlack, kWhite); }},
      {"black and white bits",
       [](TIEBitmap& b) {
         // Bits are set where (x + 2y) is not a multiple of 3, the same pattern Checker draws,
         // here on a one-bit bitmap.
         b.Allocate(13, 7, ieMono1);
         for (int y = 0; y < 7; ++y)
           for (int x = 0; x < 13; ++x) SetBit(b.GetScanline(y), x, (x + 2 * y) % 3 != 0);
       }},
      {"3 colours", [](TIEBitmap& b) { Counted(b, 7, 5, 3); }},
      {"16 colours", [](TIEBitmap& b) { Counted(b, 9, 7, 16); }},
      {"256 colours", [](TIEBitmap& b) { Counted(b, 16, 16, 256); }},
      {"grey", [](TIEBitmap& b) {
         // The value x*19 + y*3 peaks at 12*19 + 6*3 = 246, so it never wraps, and no two pixels
         // share one: a difference of up to 6 rows changes it by at most 18, less than one
         // column's 19, so the picture has 91 greys.
         b.Allocate(13, 7, ieGray8);
         for (int y = 0; y < 7; ++y)
           for (int x = 0; x < 13; ++x) b.GetScanline(y)[x] = static_cast<uint8_t>(x * 19 + y * 3);
       }},
      {"palette of 5",
       [](TIEBitmap& b) {
         b.Allocate(11, 3, iePalette8);
         // All 256 entries are filled, repeating five colours, but the pixels only use indices 0
         // to 4, so the picture has exactly five colours.
         for (int k = 0; k < 256; ++k) b.SetPaletteEntry(k, Numbered(k % 5));
         for (int y = 0; y < 3; ++y)
           for (int x = 0; x < 11; ++x) b.GetScanline(y)[x] = static_cast<uint8_t>((x + y) % 5);
       }},
      {"photo with alpha",
       [](TIEBitmap& b) {
         // Alpha is 0 where (x + y) is a multiple of 4 and 255 elsewhere, so the picture mixes
         // opaque and fully transparent pixels.
         codec::FillBitmap(b, 13, 7, codec::Picture(13, 7));
         for (int y = 0; y < 7; ++y)
           for (int x = 0; x < 13; ++x) b.SetAlpha(x, y, (x + y) % 4 ? 255 : 0);
       }},
      {"red swatch with alpha",
       [](TIEBitmap& b) {
         Solid(b, 5, 4, kRed);
         for (int x = 0; x < 5; ++x) b.SetAlpha(x, 1, 0);
       }},
  };
  return shapes;
}

// The lossless flag and keeps_colour only decide whether the reload check runs; byte-for-byte
// repeatability is checked for every format.
struct Format {
  const char* name;
  int32_t type;
  bool lossless;
  bool keeps_colour;  // false: black and white only
};

const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"BMP", ieftBMP, true, true},   {"PNG", ieftPNG, true, true},   {"GIF", ieftGIF, true, true},
      {"TIFF", ieftTIFF, true, true}, {"Targa", ieftTGA, true, true}, {"PCX", ieftPCX, true, true},
      {"DCX", ieftDCX, true, true},   {"PPM", ieftPXM, true, true},   {"ICO", ieftICO, true, true},
      {"WBMP", ieftWBMP, true, false}, {"JPEG", ieftJPEG, false, true}, {"JPEG-2000", ieftJ2K, true, true},
  };
  return formats;
}

// The depths of the save pages: as the picture is, and one sample of 1, 4
// and 8 bits.
struct Depth {
  const char* name;
  int bits;  // 0: as the picture is
};
const Depth kDepths[] = {{"as it is", 0}, {"1 bit", 1}, {"4 bits", 4}, {"8 bits", 8}};

// Distinct packed RGB values are counted with alpha ignored; the count is set against what the
// chosen depth can hold.
size_t ColoursOf(TIEBitmap& b) {
  std::set<uint32_t> seen;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) seen.insert(PackRGB(b.GetPixelRGB(x, y)));
  return seen.size();
}

// A copy of the picture is saved, so the caller's bitmap is never changed by the writer, and each
// call uses a fresh TImagoIO so no parameters carry over from one save to the next.
std::vector<uint8_t> Save(TIEBitmap& picture, const Format& f, const Depth& d, bool& aborted) {
  TImagoIO io(nullptr);
  TIEBitmap copy;
  copy.Assign(&picture);
  io.AttachIEBitmap(&copy);
  TIOParamsVals& p = *io.Params();
  // As it is: the depth a load of the picture gives.
  const TIEPixelFormat f0 = picture.PixelFormat();
  // With no chosen depth, one-bit pictures keep 1 bit and RGB pictures 8; other formats get 0
  // here, which becomes 8 bits on the next step, so grey or palette pictures saved as they are ask
  // for one 8-bit sample.
  const int bits = d.bits ? d.bits : f0 == ieMono1 ? 1 : f0 == ieRGB24 ? 8 : 0;
  p.BitsPerSample = bits ? bits : 8;
  // Three samples are asked for only when an RGB picture is saved as it is; any chosen depth asks
  // for a single sample.
  p.SamplesPerPixel = f0 == ieRGB24 && !d.bits ? 3 : 1;
  // Both icon arrays are cleared, so only the first entry describes an image: the picture's own
  // size, at the chosen depth or else 32 bits with alpha and 24 without.
  p.IcoSizes = {};
  p.IcoSizes[0] = {picture.Width(), picture.Height()};
  p.IcoBitCount = {};
  p.IcoBitCount[0] = d.bits ? d.bits : picture.HasAlphaChannel() ? 32 : 24;
  TMemoryStream s;
  io.SaveToStream(&s, f.type);
  aborted = io.Aborted();
  return codec::Bytes(s);
}

// Failures are gathered rather than asserted, so one run reports every failing shape, format and
// depth.
TEST(WriterShapes, TwoSavesGiveTheSameBytesAndHeldPicturesComeBackInTheirColours) {
  std::vector<std::string> failures;
  for (const Shape& shape : Shapes()) {
    TIEBitmap picture;
    shape.make(picture);
    const size_t colours = ColoursOf(picture);
    const bool alpha = picture.HasAlphaChannel();
    for (const Format& f : Formats())
      for (const Depth& d : kDepths) {
        const std::string where = std::string(shape.name) + " as " + f.name + ", " + d.name;
        bool aborted = false, again_aborted = false;
        const std::vector<uint8_t> first = Save(picture, f, d, aborted);
        const std::vector<uint8_t> second = Save(picture, f, d, again_aborted);
        // A failed save makes the rest of the checks meaningless for that combination, so it is
        // recorded and skipped.
        if (aborted || again_aborted) {
          failures.push_back(where + ": the save failed");
          continue;
        }
        if (first != second) failures.push_back(where + ": two saves differ");
        // What the depth holds: one bit two colours, a palette its entries
        // (GIF gives one to transparency, an icon's palette always does).
        const bool transparency_entry = (alpha && f.type == ieftGIF) || f.type == ieftICO;
        // A chosen depth holds 2^bits colours minus one taken for transparency: 4 bits in a GIF of
        // a picture with alpha hold 15, and 8 bits in an icon hold 255, so the 256-colour shape is
        // not checked there.
        const size_t held = d.bits == 0 ? SIZE_MAX : (size_t{1} << d.bits) - (transparency_entry ? 1 : 0);
        const bool black_and_white_only = !f.keeps_colour || (f.type == ieftICO && d.bits == 1);
        // The colour check is skipped for lossy formats, black-and-white-only output, pictures
        // with more colours than the depth holds, and GIF saved as it is with more than 256
        // colours.
        if (!f.lossless || black_and_white_only || colours > held ||
            (d.bits == 0 && f.type == ieftGIF && colours > 256))
          continue;
        TImagoIO back(nullptr);
        // Only the first save's bytes are read back; the second has already been compared to it.
        TIEMemStream in(first.data(), static_cast<int64_t>(first.size()));
        back.LoadFromStream(&in);
        if (back.Aborted()) {
          failures.push_back(where + ": our reader refuses it");
          continue;
        }
        TIEBitmap* got = back.IEBitmap();
        // Sizes are compared first so the pixel loop never reads outside the reloaded bitmap.
        if (got->Width() != picture.Width() || got->Height() != picture.Height()) {
          failures.push_back(where + ": size " + std::to_string(got->Width()) + "x" + std::to_string(got->Height()));
          continue;
        }
        // The loop stops at the first wrong pixel, so each combination adds at most one colour
        // failure.
        for (int y = 0, wrong = 0; y < picture.Height() && !wrong; ++y)
          for (int x = 0; x < picture.Width() && !wrong; ++x) {
            // Pixels that are not fully opaque are skipped, since the check makes no demand on
            // their colour.
            if (alpha && picture.GetAlpha(x, y) != 255) continue;
            const TRGB want = picture.GetPixelRGB(x, y), is = got->GetPixelRGB(x, y);
            if (want == is) continue;
            wrong = 1;
            failures.push_back(where + ": colour at " + std::to_string(x) + "," + std::to_string(y) + " is " +
                               std::to_string(is.r) + " " + std::to_string(is.g) + " " + std::to_string(is.b) +
                               " for " + std::to_string(want.r) + " " + std::to_string(want.g) + " " +
                               std::to_string(want.b));
          }
      }
  }
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
