// The TIFF writer in every layout the save options give, drawn from a
// seeded generator: the pixel layout of the picture and the options asked
// (compression, photometric, bits, samples, fill order, JPEG colour space),
// sizes at every edge (one pixel, odd widths, widths not a multiple of 8,
// heights that cut the strips short) and files of several pages. Each file
// is checked by tiffinfo (no error, no warning), split into its pages by
// tiffsplit and decoded by tifftopnm (tiff2rgba first for JPEG pages), and
// decoded by Pillow; both must give the picture saved, exactly for lossless
// pages, within a floor of PSNR for JPEG ones.
//
// `make test` runs a sample of the cases; scripts/tiff-writer-layouts runs
// as many as asked, in pieces, and prints the counts. One case repeats alone
// (one command line):
//   NOBRIVO_TIFF_LAYOUTS_FIRST=SEED NOBRIVO_TIFF_LAYOUTS_COUNT=1
//     build/test/tests/imaging/io/imaging_tiff_interop_tests --gtest_filter='TiffWriterLayouts.*'
// (NOBRIVO_TIFF_LAYOUTS_KEEP=FOLDER keeps the files.)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "CodecTestSupport.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/TIFF.h"
#include "tests/support/Psnr.h"

using namespace codec;

namespace {

namespace fs = std::filesystem;

// A generator of its own, so that a seed draws the same case everywhere.
class TDraw {
 public:
  explicit TDraw(uint64_t Seed) : s_(Seed * 0x9E3779B97F4A7C15ull + 0x1234567) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int N) { return static_cast<int>(Next() % static_cast<uint64_t>(N)); }
  template <class T>
  const T& Pick(const std::vector<T>& V) { return V[static_cast<size_t>(Below(static_cast<int>(V.size())))]; }

 private:
  uint64_t s_;
};

// The pixel layouts a picture is held in when it is saved, and the options
// the save dialog's TIFF pages give for each.
enum class TKind { BlackWhite, TwoColours, Grey8, GreyLevels4, Grey16, Palette16, Palette256, Indexes, RGB, RGBA, CMYK, RGB48 };

struct TKindInfo {
  const char* name;
  TKind kind;
  std::vector<int> bits;          // bits per sample asked
  std::vector<int> photometrics;  // photometrics asked
  int samples;
  std::vector<int> jpeg_spaces;  // JPEG colour spaces that fit the layout
};

const std::vector<TKindInfo>& Kinds() {
  static const std::vector<TKindInfo> kinds = {
      {"black and white", TKind::BlackWhite, {1}, {0, 1}, 1, {1, 2}},
      {"two colours", TKind::TwoColours, {1}, {3}, 1, {2}},
      {"grey", TKind::Grey8, {8}, {0, 1}, 1, {1}},
      {"sixteen grey levels", TKind::GreyLevels4, {4}, {1}, 1, {1}},
      {"16-bit grey", TKind::Grey16, {16}, {1}, 1, {1}},
      {"16 colours", TKind::Palette16, {4, 8}, {3}, 1, {2}},
      {"256 colours", TKind::Palette256, {8}, {3}, 1, {2}},
      {"palette indexes", TKind::Indexes, {8, 4}, {3}, 1, {2}},
      {"colour", TKind::RGB, {8}, {2}, 3, {0, 2}},
      {"colour and alpha", TKind::RGBA, {8}, {2}, 3, {0, 2}},
      {"CMYK", TKind::CMYK, {8}, {5}, 4, {3}},
      {"16-bit colour", TKind::RGB48, {16}, {2}, 3, {0, 2}},
  };
  return kinds;
}

// The compressions of the save dialog's list, by the record's codes.
const std::vector<int> kCompressions = {0, 1, 2, 3, 4, 5, 7, 8};
const char* CompressionName(int C) {
  switch (C) {
    case 0: return "none";
    case 1: return "CCITT 1D";
    case 2: return "G3 1D";
    case 3: return "G3 2D";
    case 4: return "G4";
    case 5: return "LZW";
    case 7: return "JPEG";
    case 8: return "PackBits";
  }
  return "?";
}

// Sizes at the edges of rows and bytes, and some whose rows cross the
// writer's strip size once or a few times, with a short last strip.
struct TSize {
  int w, h;
};
const std::vector<TSize> kSmallSizes = {{1, 1},  {1, 9},  {9, 1},   {2, 3},   {7, 5},  {8, 8},  {9, 7},
                                        {15, 4}, {16, 16}, {17, 13}, {31, 2},  {33, 33}, {63, 9}, {100, 3},
                                        {3, 40}, {24, 1}, {65, 17}};
const std::vector<TSize> kLargeSizes = {{613, 1001}, {257, 2100}, {1023, 513}, {3001, 359}, {9001, 1001}};

struct TPage {
  TKind kind;
  std::string kind_name;
  TSize size;
  int bits, photometric, compression, fill_order, jpeg_space;
  TIEBitmap bitmap;
};

struct TCase {
  uint64_t seed;
  std::vector<std::unique_ptr<TPage>> pages;
  std::string Describe() const {
    std::ostringstream o;
    o << "seed " << seed << ":";
    for (const auto& p : pages)
      o << " [" << p->kind_name << " " << p->size.w << "x" << p->size.h << " bits " << p->bits << " photometric "
        << p->photometric << " " << CompressionName(p->compression) << " fill " << p->fill_order << " jpeg space "
        << p->jpeg_space << "]";
    return o.str();
  }
};

// A picture of runs and noise, so that every coding meets both; smooth
// enough in places for JPEG.
uint8_t Sample(TDraw& d, int x, int y, int c, int noise) {
  const int base = (x * (3 + c) + y * (5 - c) + c * 70) & 0xFF;
  if (((x / 5 + y / 3 + c) & 3) == 0) return static_cast<uint8_t>(base & 0xC0);  // runs
  return static_cast<uint8_t>(base + (noise ? d.Below(noise) : 0));
}

void Paint(TPage& p, TDraw& d) {
  const int w = p.size.w, h = p.size.h;
  TIEBitmap& b = p.bitmap;
  const bool jpeg = p.compression == 7;
  const int noise = jpeg ? 3 : 40;
  switch (p.kind) {
    case TKind::BlackWhite:
    case TKind::TwoColours: {
      b.Allocate(w, h, ieMono1);
      b.Fill(0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if ((jpeg ? ((x / 16 + y / 16) & 1) : ((x / 3 + y / 2 + (d.Below(9) == 0)) % 3)) != 0)
            b.GetScanline(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      if (p.kind == TKind::TwoColours) {
        // Two colours that are no black and white, as a palette picture of
        // them is held.
        TIEBitmap rgb;
        rgb.Allocate(w, h, ieRGB24);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            rgb.SetRGB24(x, y, b.GetPixelRGB(x, y).r ? MakeRGBTriple(240, 140, 20) : MakeRGBTriple(20, 30, 110));
        b.Assign(&rgb);
      }
      break;
    }
    case TKind::Grey8:
    case TKind::GreyLevels4:
      b.Allocate(w, h, ieGray8);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t v = Sample(d, x, y, 0, noise);
          b.GetScanline(y)[x] = p.kind == TKind::GreyLevels4 ? static_cast<uint8_t>(v / 17 * 17) : v;
        }
      break;
    case TKind::Grey16:
      b.Allocate(w, h, ieGray16);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          b.SetWord(x, y, static_cast<uint16_t>(Sample(d, x, y, 0, noise) * 256 + d.Below(256)));
      break;
    case TKind::Palette16:
    case TKind::Palette256: {
      const int colours = p.kind == TKind::Palette16 ? 16 : 256;
      std::vector<TRGB> table;
      for (int i = 0; i < colours; ++i)
        table.push_back(MakeRGBTriple(static_cast<uint8_t>(i * 37 + 11), static_cast<uint8_t>(255 - i * 13),
                                      static_cast<uint8_t>(i * i * 7 + 3)));
      b.Allocate(w, h, ieRGB24);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          b.SetRGB24(x, y, table[static_cast<size_t>(((x / 4 + y / 2) * 7 + d.Below(3)) % colours)]);
      break;
    }
    case TKind::Indexes: {
      // A palette picture as a palette file loads: indexes into a table;
      // at 4 bits the indexes are the first 16.
      const int colours = p.bits == 4 ? 16 : 200;
      b.Allocate(w, h, iePalette8);
      for (int i = 0; i < 256; ++i)
        b.SetPaletteEntry(i, MakeRGBTriple(static_cast<uint8_t>(i * 5), static_cast<uint8_t>(i * 11 + 7),
                                           static_cast<uint8_t>(255 - i)));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.GetScanline(y)[x] = static_cast<uint8_t>(((x + y) * 3 + d.Below(5)) % colours);
      break;
    }
    case TKind::RGB:
    case TKind::RGBA:
      b.Allocate(w, h, ieRGB24);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          b.SetRGB24(x, y, MakeRGBTriple(Sample(d, x, y, 0, noise), Sample(d, x, y, 1, noise), Sample(d, x, y, 2, noise)));
      if (p.kind == TKind::RGBA)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            b.SetAlpha(x, y, (x + y) % 5 == 0 ? 255 : static_cast<uint8_t>((x * 13 + y * 7) & 0xFF));
      break;
    case TKind::CMYK:
      b.Allocate(w, h, ieCMYK);
      for (int y = 0; y < h; ++y) {
        uint8_t* row = b.GetScanline(y);
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 4; ++c) row[4 * x + c] = Sample(d, x, y, c, noise);
      }
      break;
    case TKind::RGB48:
      b.Allocate(w, h, ieRGB48);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          b.SetRGB48(x, y, TRGB48{static_cast<uint16_t>(Sample(d, x, y, 0, noise) * 256 + d.Below(256)),
                                  static_cast<uint16_t>(Sample(d, x, y, 1, noise) * 256 + d.Below(256)),
                                  static_cast<uint16_t>(Sample(d, x, y, 2, noise) * 256 + d.Below(256))});
      break;
  }
}

// One case from its seed: one page mostly, now and then two or three; a
// large page in one case of twelve (pages of a file of several are small).
TCase DrawCase(uint64_t Seed) {
  TDraw d(Seed);
  TCase c;
  c.seed = Seed;
  const int pages = d.Below(6) == 0 ? 2 + d.Below(2) : 1;
  for (int i = 0; i < pages; ++i) {
    auto p = std::make_unique<TPage>();
    const TKindInfo& k = d.Pick(Kinds());
    p->kind = k.kind;
    p->kind_name = k.name;
    p->size = pages == 1 && d.Below(12) == 0 ? d.Pick(kLargeSizes) : d.Pick(kSmallSizes);
    // Very wide bilevel pages only: the others stay below a few megabytes.
    if (p->size.w > 5000 && k.kind != TKind::BlackWhite) p->size = {1531, 700};
    p->bits = d.Pick(k.bits);
    p->photometric = d.Pick(k.photometrics);
    p->compression = d.Pick(kCompressions);
    p->fill_order = d.Below(4) == 0 ? 2 : 1;
    p->jpeg_space = d.Pick(k.jpeg_spaces);
    Paint(*p, d);
    c.pages.push_back(std::move(p));
  }
  return c;
}

// What a page shows, as 8-bit RGBA, and as 16-bit samples where it has
// them (grey: one a pixel, colour: three).
struct TShown {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  std::vector<uint16_t> wide;
  int wide_channels = 0;
  bool alpha = false;
  // CMYK pages: the ink samples as written.
  std::vector<uint8_t> cmyk;
  // A reader's page: the reader refused it; its colour composed over
  // black by the alpha (tifftopnm's way).
  bool refused = false, premultiplied = false;
};

TShown Expected(TPage& p) {
  TIEBitmap& b = p.bitmap;
  TShown s;
  s.w = b.Width();
  s.h = b.Height();
  s.alpha = b.HasAlphaChannel();
  s.rgba.resize(static_cast<size_t>(s.w) * s.h * 4);
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      const TRGB c = b.GetPixelRGB(x, y);
      uint8_t* q = &s.rgba[(static_cast<size_t>(y) * s.w + x) * 4];
      q[0] = c.r;
      q[1] = c.g;
      q[2] = c.b;
      q[3] = s.alpha ? b.GetAlpha(x, y) : 255;
      if (b.PixelFormat() == ieGray16) s.wide.push_back(b.GetWord(x, y));
      if (b.PixelFormat() == ieRGB48) {
        const TRGB48 w = b.GetRGB48(x, y);
        s.wide.insert(s.wide.end(), {w.r, w.g, w.b});
      }
      if (b.PixelFormat() == ieCMYK) {
        // A CMYK bitmap holds the complements of the inks.
        const uint8_t* k = b.GetScanline(y) + 4 * x;
        for (int i = 0; i < 4; ++i) s.cmyk.push_back(static_cast<uint8_t>(255 - k[i]));
      }
    }
  s.wide_channels = b.PixelFormat() == ieGray16 ? 1 : b.PixelFormat() == ieRGB48 ? 3 : 0;
  return s;
}

// Writes the case's file: a single page as the save road writes it, pages
// after the first inserted at the end of the chain.
bool WriteCase(TCase& c, const std::string& File) {
  if (c.pages.size() == 1) {
    TPage& p = *c.pages[0];
    TImagoIO io(nullptr);
    io.IEBitmap()->Assign(&p.bitmap);
    TIOParamsVals* r = io.Params();
    r->BitsPerSample = p.bits;
    r->SamplesPerPixel = p.bitmap.PixelFormat() == ieCMYK ? 4 : p.kind == TKind::RGB || p.kind == TKind::RGBA ||
                                                                     p.kind == TKind::RGB48
                                                                 ? 3
                                                                 : 1;
    r->TiffPhotometric = static_cast<uint8_t>(p.photometric);
    r->TiffCompression = static_cast<uint8_t>(p.compression);
    r->TiffFillOrder = p.fill_order;
    r->TiffJpegColorSpace = static_cast<uint8_t>(p.jpeg_space);
    r->TiffJpegQuality = 90;
    io.SaveToFile(File);
    return !io.Aborted();
  }
  TMemoryStream s;
  for (size_t i = 0; i < c.pages.size(); ++i) {
    TPage& p = *c.pages[i];
    TIOParamsVals r(nullptr);
    r.BitsPerSample = p.bits;
    r.SamplesPerPixel = p.bitmap.PixelFormat() == ieCMYK ? 4 : p.kind == TKind::RGB || p.kind == TKind::RGBA ||
                                                                  p.kind == TKind::RGB48
                                                              ? 3
                                                              : 1;
    r.TiffPhotometric = static_cast<uint8_t>(p.photometric);
    r.TiffCompression = static_cast<uint8_t>(p.compression);
    r.TiffFillOrder = p.fill_order;
    r.TiffJpegColorSpace = static_cast<uint8_t>(p.jpeg_space);
    r.TiffJpegQuality = 90;
    r.SetImageIndex(static_cast<int32_t>(i));
    Progress pr;
    s.SetPosition(0);
    if (WriteTIFFStream(&s, i > 0, &p.bitmap, r, pr.rec) != static_cast<int32_t>(i + 1) || pr.aborted) return false;
  }
  WriteFile(File, Bytes(s));
  return true;
}

// The page's compression as tiffinfo names it.
std::vector<std::string> Schemes(const std::string& Info) {
  std::vector<std::string> out;
  for (size_t at = Info.find("Compression Scheme: "); at != std::string::npos;
       at = Info.find("Compression Scheme: ", at + 1))
    out.push_back(Info.substr(at + 20, Info.find('\n', at) - at - 20));
  return out;
}

// libtiff's reading of a page split off by tiffsplit: tifftopnm, with the
// alpha sample beside the colour; JPEG pages through tiff2rgba first (netpbm
// reads no YCbCr). False when a tool refuses the page.
bool DecodeWithLibtiff(const std::string& Part, bool Jpeg, bool Wide, TShown& Got) {
  std::string source = Part;
  if (Jpeg) {
    source = Part + ".rgba.tif";
    if (!Run("/usr/bin/tiff2rgba -c none '" + Part + "' '" + source + "'")) return false;
  }
  fs::remove(Part + ".pnm");
  fs::remove(Part + ".alpha");
  // Row by row where the samples are 16 bits wide: else tifftopnm gives 8.
  if (!Run(std::string("/usr/bin/tifftopnm ") + (Wide ? "-byrow " : "") + "-alphaout='" + Part + ".alpha' '" + source +
           "' > '" + Part + ".pnm'"))
    return false;
  PNM c;
  if (!ReadPNM(Part + ".pnm", c)) return false;
  Got.w = c.width;
  Got.h = c.height;
  const size_t n = static_cast<size_t>(c.width) * c.height;
  Got.rgba.assign(n * 4, 255);
  PNM a;
  // tifftopnm writes an alpha file of every pixel opaque where the page has none.
  const bool alpha = ReadPNM(Part + ".alpha", a) && a.width == c.width && a.height == c.height;
  const auto scale = [](int v, int maxval) { return maxval == 65535 ? v >> 8 : maxval == 1 ? v * 255 : v * 255 / maxval; };
  for (size_t i = 0; i < n; ++i) {
    uint8_t* q = &Got.rgba[i * 4];
    for (int k = 0; k < 3; ++k) q[k] = static_cast<uint8_t>(scale(c.samples[i * c.depth + (c.depth >= 3 ? k : 0)], c.maxval));
    if (alpha) q[3] = static_cast<uint8_t>(scale(a.samples[i], a.maxval));
    if (c.maxval == 65535)
      for (int k = 0; k < (c.depth >= 3 ? 3 : 1); ++k) Got.wide.push_back(c.samples[i * c.depth + k]);
  }
  Got.wide_channels = c.maxval == 65535 ? (c.depth >= 3 ? 3 : 1) : 0;
  Got.premultiplied = alpha;
  return true;
}

// Pillow's reading of every page of a file: RGBA, the raw ink samples of
// CMYK pages, the 16-bit samples of 16-bit grey. Pages Pillow refuses are
// missing from the end.
std::vector<TShown> DecodeWithPillow(const std::string& File) {
  const std::string dump = File + ".pillow";
  fs::remove(dump);
  // Each page from a file opened afresh: Pillow keeps a palette page's
  // table for the grey pages it meets after it in the same file object.
  Run(std::string(peer::kPython) +
      " -c 'import sys, PIL.Image\n"
      "out = open(sys.argv[2], \"wb\")\n"
      "for i in range(PIL.Image.open(sys.argv[1]).n_frames):\n"
      " try:\n"
      "  im = PIL.Image.open(sys.argv[1]); im.seek(i); im.load()\n"
      "  raw = im.tobytes() if im.mode in (\"CMYK\", \"I;16\", \"I;16B\") else b\"\"\n"
      "  b = im.convert(\"RGBA\").tobytes() if im.mode not in (\"I;16\", \"I;16B\") else b\"\"\n"
      "  out.write(b\"%s %d %d %d %d\\n\" % (im.mode.encode(), im.width, im.height, len(raw), len(b)) + raw + b)\n"
      " except Exception:\n"
      "  out.write(b\"refused 0 0 0 0\\n\")\n"
      "' '" + File + "' '" + dump + "'");
  const std::vector<uint8_t> d = ReadFile(dump);
  std::vector<TShown> pages;
  size_t at = 0;
  while (at < d.size()) {
    const size_t eol = std::find(d.begin() + static_cast<std::ptrdiff_t>(at), d.end(), '\n') - d.begin();
    if (eol >= d.size()) break;
    std::istringstream head(std::string(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(eol)));
    std::string mode;
    size_t raw = 0, rgba = 0;
    TShown s;
    head >> mode >> s.w >> s.h >> raw >> rgba;
    at = eol + 1;
    s.refused = mode == "refused";
    if (at + raw + rgba > d.size()) break;
    if (mode == "CMYK") s.cmyk.assign(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(at + raw));
    if (mode == "I;16" || mode == "I;16B") {
      for (size_t k = 0; k + 1 < raw; k += 2)
        s.wide.push_back(mode == "I;16" ? static_cast<uint16_t>(d[at + k] | d[at + k + 1] << 8)
                                        : static_cast<uint16_t>(d[at + k] << 8 | d[at + k + 1]));
      s.wide_channels = 1;
    }
    at += raw;
    s.rgba.assign(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(at + rgba));
    at += rgba;
    pages.push_back(std::move(s));
  }
  return pages;
}

// Whether every line of tiffinfo's output that is not its listing of the
// pages is a complaint naming Module.
bool OnlyComplaint(const std::string& Info, const std::string& Module) {
  std::istringstream in(Info);
  bool any = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ' ' || line.rfind("===", 0) == 0 || line.rfind("TIFF Directory", 0) == 0 ||
        line.rfind("rc=", 0) == 0)
      continue;
    if (line.find(Module) == std::string::npos) return false;
    any = true;
  }
  return any;
}

// The PSNR of the JPEG library's own tools on the picture of a page, at the
// quality the pages are saved with, in the page's colour space: the floor a
// JPEG page must reach, less a decibel. 0 where the tools cannot say.
double LibraryPsnr(const TShown& Want, int Space, const std::string& Stem) {
  const std::string ppm = Stem + ".ppm", back = Stem + ".back.ppm";
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < Want.rgba.size(); i += 4) rgb.insert(rgb.end(), {Want.rgba[i], Want.rgba[i + 1], Want.rgba[i + 2]});
  WritePPM(ppm, Want.w, Want.h, rgb);
  const char* option = Space == 0 ? "-rgb " : Space == 1 ? "-grayscale " : "";
  if (!Run(std::string("/usr/bin/cjpeg -quality 90 ") + option + "'" + ppm + "' | /usr/bin/djpeg -pnm | /usr/bin/ppmtoppm > '" +
           back + "'"))
    return 0;
  PNM b;
  if (!ReadPNM(back, b) || b.width != Want.w || b.height != Want.h || b.depth != 3) return 0;
  double squares = 0;
  for (size_t i = 0; i < rgb.size(); ++i) {
    const double e = double(rgb[i]) - double(b.samples[i]);
    squares += e * e;
  }
  return test_images::Psnr(squares, double(rgb.size()));
}

// How a reader's page compares with the page saved.
enum class TVerdict { Exact, WithinPromise, Wrong, Refused };
const char* VerdictName(TVerdict V) {
  switch (V) {
    case TVerdict::Exact: return "exact";
    case TVerdict::WithinPromise: return "within PSNR floor";
    case TVerdict::Wrong: return "wrong";
    case TVerdict::Refused: return "refused";
  }
  return "?";
}

// At the quality of 90 the pages are saved with, on pictures of sharp
// edges between colours far apart; lower where the JPEG library's own tools
// lose more of the picture (LibraryPsnr).
constexpr double kJpegFloor = 25.0;

// Lossless pages: every sample, 16-bit ones at 16 bits where the reader
// gives them so; alpha where the page has it; CMYK pages by their inks
// where the reader gives them, else by the colour of the inks within a
// step of rounding. JPEG pages: the colour's PSNR above the floor.
TVerdict Judge(const TShown& Want, const TShown& Got, bool Jpeg, bool Cmyk, std::string& Why, double Floor = kJpegFloor) {
  if (Got.w != Want.w || Got.h != Want.h) {
    Why = "size " + std::to_string(Got.w) + "x" + std::to_string(Got.h);
    return TVerdict::Wrong;
  }
  const size_t n = static_cast<size_t>(Want.w) * Want.h;
  if (Jpeg) {
    double squares = 0;
    for (size_t i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) {
        const double e = double(Want.rgba[i * 4 + k]) - double(Got.rgba.size() == n * 4 ? Got.rgba[i * 4 + k] : 0);
        squares += e * e;
      }
    const double psnr = test_images::Psnr(squares, 3.0 * n);
    if (psnr >= Floor) return TVerdict::WithinPromise;
    Why = "PSNR " + std::to_string(psnr) + " below " + std::to_string(Floor);
    return TVerdict::Wrong;
  }
  if (!Got.cmyk.empty() && !Want.cmyk.empty()) {
    if (Got.cmyk == Want.cmyk) return TVerdict::Exact;
    Why = "inks differ";
    return TVerdict::Wrong;
  }
  if (Want.wide_channels && Got.wide_channels == Want.wide_channels) {
    if (Got.wide == Want.wide) return TVerdict::Exact;
    for (size_t i = 0; i < Want.wide.size(); ++i)
      if (Got.wide[i] != Want.wide[i]) {
        Why = "16-bit sample " + std::to_string(i) + ": " + std::to_string(Got.wide[i]) + " for " + std::to_string(Want.wide[i]);
        break;
      }
    return TVerdict::Wrong;
  }
  if (Got.rgba.size() != n * 4) {
    Why = "no samples";
    return TVerdict::Wrong;
  }
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) {
      if (k == 3 && !Want.alpha) continue;
      int want = Want.rgba[i * 4 + k];
      const bool composed = k < 3 && Want.alpha && Got.premultiplied;
      if (composed) want = want * Want.rgba[i * 4 + 3] / 255;
      const int diff = std::abs(want - int(Got.rgba[i * 4 + k]));
      if (diff > (Cmyk || composed ? 1 : 0)) {
        Why = "pixel " + std::to_string(i % Want.w) + "," + std::to_string(i / Want.w) + " sample " +
              std::to_string(k) + ": " + std::to_string(Got.rgba[i * 4 + k]) + " for " + std::to_string(want);
        return TVerdict::Wrong;
      }
    }
  return TVerdict::Exact;
}

struct TCounts {
  // "reader | layout | compression" -> counts by verdict
  std::map<std::string, std::array<int, 4>> by;
  std::vector<std::string> failures;
  void Add(const std::string& Key, TVerdict V) { ++by[Key][static_cast<size_t>(V)]; }
};

// Runs one case; failures are recorded, not asserted, so that a long run
// counts them all.
void RunCase(uint64_t Seed, const std::string& Dir, TCounts& Counts) {
  TCase c = DrawCase(Seed);
  const std::string what = c.Describe();
  const std::string file = Dir + "/case-" + std::to_string(Seed) + ".tif";
  const auto fail = [&](const std::string& How) { Counts.failures.push_back(what + ": " + How); };
  std::vector<TShown> want;
  for (auto& p : c.pages) want.push_back(Expected(*p));
  if (!WriteCase(c, file)) return fail("the writer refused the page");
  const std::string info = Capture("/usr/bin/tiffinfo -D '" + file + "' 2>&1; echo rc=$?");
  const bool complained = info.find("rc=0") == std::string::npos || info.find("Error") != std::string::npos ||
                          info.find("Warning") != std::string::npos || info.find("JPEGDecodeRaw") != std::string::npos;
  const std::vector<std::string> schemes = Schemes(info);
  if (schemes.size() != c.pages.size()) return fail("tiffinfo lists " + std::to_string(schemes.size()) + " pages");
  const std::string parts = Dir + "/case-" + std::to_string(Seed) + "-";
  if (!Run("cd '" + Dir + "' && /usr/bin/tiffsplit '" + file + "' '" + parts + "'")) fail("tiffsplit refused the file");
  std::vector<std::string> part_names;
  for (size_t i = 0; i < c.pages.size(); ++i) {
    std::string part = parts;
    for (size_t k = 0, n = i; k < 3; ++k, n /= 26) part.insert(parts.size(), 1, static_cast<char>('a' + n % 26));
    part_names.push_back(part + ".tif");
  }
  // libtiff's decoder of YCbCr JPEG data says its buffer is too small for
  // a page of fewer rows than the chroma's subsampling, of its own making
  // too: that complaint alone is not heard where libtiff's own copy of a
  // JPEG page of the file (made by tiffcp from the pixels) gets it as well.
  if (complained) {
    bool own_too = false;
    for (size_t i = 0; i < c.pages.size() && !own_too; ++i) {
      if (schemes[i] != "JPEG") continue;
      const std::string own = parts + "own" + std::to_string(i);
      own_too = Run("/usr/bin/tiff2rgba -c none '" + part_names[i] + "' '" + own + "-rgba.tif' && /usr/bin/tifftopnm '" +
                    own + "-rgba.tif' > '" + own + ".pnm' && " + peer::kConvert + " '" + own +
                    ".pnm' -type TrueColor -depth 8 -compress none '" + own + "-plain.tif' && /usr/bin/tiffcp -c jpeg '" +
                    own + "-plain.tif' '" + own + ".tif'");
      const std::string theirs = Capture("/usr/bin/tiffinfo -D '" + own + ".tif' 2>&1");
      own_too = own_too && OnlyComplaint(info, "JPEGDecodeRaw") && theirs.find("JPEGDecodeRaw") != std::string::npos;
    }
    Counts.Add("tiffinfo | complains", own_too ? TVerdict::WithinPromise : TVerdict::Wrong);
    if (!own_too) fail("tiffinfo: " + info.substr(0, 600));
  }
  const std::vector<TShown> pillow = peer::HasPillow() ? DecodeWithPillow(file) : std::vector<TShown>{};
  for (size_t i = 0; i < c.pages.size(); ++i) {
    TPage& p = *c.pages[i];
    const bool jpeg = schemes[i] == "JPEG";
    const bool cmyk = p.bitmap.PixelFormat() == ieCMYK;
    const std::string key = std::string(p.kind_name) + " | " + CompressionName(p.compression) + " asked, " + schemes[i] + " written";
    const std::string& part = part_names[i];
    double floor = kJpegFloor;
    if (jpeg && !cmyk) {
      const double library = LibraryPsnr(want[i], p.jpeg_space, part + ".library");
      if (library > 0) floor = std::min(floor, library - 1.0);
    }
    TShown got;
    std::string why;
    TVerdict v = DecodeWithLibtiff(part, jpeg, want[i].wide_channels > 0, got) ? Judge(want[i], got, jpeg, cmyk, why, floor)
                                                                                : TVerdict::Refused;
    Counts.Add("libtiff | " + key, v);
    if (v == TVerdict::Wrong || v == TVerdict::Refused)
      fail("page " + std::to_string(i) + " by libtiff: " + VerdictName(v) + " " + why);
    if (!peer::HasPillow()) continue;
    why.clear();
    std::string reader = "Pillow";
    v = i < pillow.size() && !pillow[i].refused ? Judge(want[i], pillow[i], jpeg, cmyk, why, floor) : TVerdict::Refused;
    if (i > 0 && v != TVerdict::Exact && v != TVerdict::WithinPromise) {
      // Pillow 9 keeps a palette page's table for the pages after it, and
      // then refuses them or gives their grey through the table, in files
      // libtiff joins too: where it reads the page of libtiff's copy of the
      // file the same way, it is judged on the page alone.
      std::string all;
      for (const std::string& n : part_names) all += " '" + n + "'";
      const std::string joined = parts + "joined.tif";
      const std::vector<TShown> theirs =
          Run("/usr/bin/tiffcp" + all + " '" + joined + "'") ? DecodeWithPillow(joined) : std::vector<TShown>{};
      const bool same = i < theirs.size() && i < pillow.size() && theirs[i].refused == pillow[i].refused &&
                        theirs[i].rgba == pillow[i].rgba && theirs[i].wide == pillow[i].wide;
      if (same) {
        const std::vector<TShown> alone = DecodeWithPillow(part);
        reader = "Pillow (page alone)";
        why.clear();
        v = !alone.empty() && !alone[0].refused ? Judge(want[i], alone[0], jpeg, cmyk, why, floor) : TVerdict::Refused;
      }
    }
    Counts.Add(reader + " | " + key, v);
    if (v == TVerdict::Wrong || v == TVerdict::Refused)
      fail("page " + std::to_string(i) + " by " + reader + ": " + VerdictName(v) + " " + why);
  }
}

uint64_t EnvNumber(const char* Name, uint64_t Default) {
  const char* v = std::getenv(Name);
  return v && *v ? std::strtoull(v, nullptr, 10) : Default;
}

}  // namespace

// A sample of the generated cases (seeds from 1, or as the environment
// asks); the script runs the rest and reads the counts written to
// NOBRIVO_TIFF_LAYOUTS_OUT.
TEST(TiffWriterLayouts, EveryLayoutReadsBackInLibtiffAndPillowAsSaved) {
  for (const char* tool : {"/usr/bin/tiffinfo", "/usr/bin/tiffsplit", "/usr/bin/tifftopnm", "/usr/bin/tiff2rgba"})
    if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
  const uint64_t first = EnvNumber("NOBRIVO_TIFF_LAYOUTS_FIRST", 1);
  const uint64_t count = EnvNumber("NOBRIVO_TIFF_LAYOUTS_COUNT", 16);
  const char* keep = std::getenv("NOBRIVO_TIFF_LAYOUTS_KEEP");
  Folder tmp;
  const std::string dir = keep && *keep ? std::string(keep) : tmp / ".";
  fs::create_directories(dir);
  TCounts counts;
  for (uint64_t seed = first; seed < first + count; ++seed) {
    RunCase(seed, dir, counts);
    if (!keep)
      for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
  }
  if (const char* out = std::getenv("NOBRIVO_TIFF_LAYOUTS_OUT"); out && *out) {
    std::ofstream o(std::string(out) + "/counts-" + std::to_string(first) + ".tsv");
    for (const auto& [key, n] : counts.by) o << key << "\t" << n[0] << "\t" << n[1] << "\t" << n[2] << "\t" << n[3] << "\n";
    std::ofstream f(std::string(out) + "/failures-" + std::to_string(first) + ".txt");
    for (const std::string& s : counts.failures) f << s << "\n";
  }
  for (const std::string& s : counts.failures) ADD_FAILURE() << s;
}
