// The save matrix: pictures of every pixel layout users open, made by the
// peers as files, loaded as the viewer loads them and saved as the main
// window saves them (the format of the name's extension, the parameters the
// picture was loaded with, the save dialog's options as further rows), then
// read back by ImageMagick, netpbm, libtiff's tools, OpenJPEG, Pillow,
// gdk-pixbuf, poppler (PDF, and PostScript through Ghostscript) and the
// viewer itself. Each reader must show the
// picture the user saw: exactly for lossless formats, alpha included where
// the format keeps it, within a floor of PSNR for lossy ones. Peers that
// misread files, their own included, are named in a table of exceptions
// below and shown wrong on a peer's own file; our files are not bent to them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "CodecTestSupport.h"
#include "imaging/io/ExifBlock.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEView.h"
#include "imaging/model/TImagoProc.h"
#include "rtl/FileUtils.h"
#include "tests/imaging/io/ViewerLoad.h"
#include "tests/support/Psnr.h"

namespace {

using peer::Image;

constexpr int kW = 13, kH = 7;

// What the format keeps of a picture's alpha: all of it, opaque from half
// on, opaque pixels only (an icon's mask draws nothing less), or nothing.
enum class Alpha { Kept, CutAtHalf, OpaqueOnly, Dropped };

// A row of the matrix: a target extension and the save dialog's option.
struct Row {
  const char* name;
  const char* ext;
  std::function<void(TIOParamsVals&)> option;
  double psnr;  // 0: lossless; negative: reduced to that many colours
  Alpha alpha;
  // A format or option that holds grey or black and white only: a picture
  // of more is the one the viewer reads back.
  bool grey_only = false;
  // An icon of another size than the picture's: the resampled picture the
  // viewer reads back, of that size.
  int resampled = 0;
  // A palette row of a format that holds alpha: the colours it holds. A
  // picture of no more (a palette file's, with transparent and
  // half-transparent entries) is written whole, alpha included: PNG gives
  // each colour with each of its alphas an entry, Targa and TIFF write
  // colour and alpha samples.
  int holds = 0;
};

// The dialog's colour choices, as its pages set them.
std::function<void(TIOParamsVals&)> Depth(int bits, int photometric = -1) {
  return [bits, photometric](TIOParamsVals& p) {
    p.BitsPerSample = bits;
    p.SamplesPerPixel = 1;
    if (photometric >= 0) p.TiffPhotometric = static_cast<uint8_t>(photometric);
  };
}

void Keep(TIOParamsVals&) {}

// The icon's one image, at the picture's own size or a square one, at the
// depth asked.
std::function<void(TIOParamsVals&)> Icon(int bits, int size = 0) {
  return [bits, size](TIOParamsVals& p) {
    p.IcoSizes = {};
    p.IcoSizes[0] = {size ? size : kW, size ? size : kH};
    p.IcoBitCount = {};
    p.IcoBitCount[0] = bits;
  };
}

// The JPEG page's options, at a quality of 90.
std::function<void(TIOParamsVals&)> Jpeg(std::function<void(TIOParamsVals&)> option) {
  return [option](TIOParamsVals& p) {
    p.JpegQuality = 90;
    option(p);
  };
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"BMP", "bmp", Keep, 0, Alpha::Kept},
      {"BMP run-length", "bmp", [](TIOParamsVals& p) { p.BmpCompression = 1; }, 0, Alpha::Kept},
      {"PNG", "png", Keep, 0, Alpha::Kept},
      {"PNG interlaced", "png", [](TIOParamsVals& p) { p.PngInterlaced = 1; }, 0, Alpha::Kept},
      {"Targa", "tga", Keep, 0, Alpha::Kept},
      {"Targa uncompressed", "tga", [](TIOParamsVals& p) { p.TgaCompressed = 0; }, 0, Alpha::Kept},
      // The Targa page's colour choices; grey as a grey Targa file loads.
      {"Targa 256 colours", "tga", Depth(8), -256, Alpha::Dropped, false, 0, 256},
      {"Targa 256 colours uncompressed", "tga",
       [](TIOParamsVals& p) {
         Depth(8)(p);
         p.TgaCompressed = 0;
       },
       -256, Alpha::Dropped, false, 0, 256},
      {"Targa black and white", "tga", Depth(1), -2, Alpha::Dropped, false, 0, 2},
      {"Targa grey", "tga",
       [](TIOParamsVals& p) {
         Depth(8)(p);
         p.TgaGrayLevel = 1;
       },
       0, Alpha::Dropped, true, 0, 256},
      {"GIF", "gif", Keep, 0, Alpha::CutAtHalf},
      {"GIF interlaced", "gif", [](TIOParamsVals& p) { p.GifInterlaced = 1; }, 0, Alpha::CutAtHalf},
      {"TIFF", "tif", Keep, 0, Alpha::Kept},
      {"TIFF uncompressed", "tif", [](TIOParamsVals& p) { p.TiffCompression = 0; }, 0, Alpha::Kept},
      {"TIFF LZW", "tif", [](TIOParamsVals& p) { p.TiffCompression = 5; }, 0, Alpha::Kept},
      {"TIFF PackBits", "tif", [](TIOParamsVals& p) { p.TiffCompression = 8; }, 0, Alpha::Kept},
      // The dialog's JPEG compression asks for true colour.
      {"TIFF JPEG", "tif",
       [](TIOParamsVals& p) {
         p.TiffCompression = 7;
         p.BitsPerSample = 8;
         p.SamplesPerPixel = 3;
         p.TiffPhotometric = 6;
       },
       20, Alpha::Dropped},
      // The fax codings, for one-bit pictures only (the dialog offers them
      // with black and white): two colours keep their colours in another.
      {"TIFF fax CCITT 1D", "tif", [](TIOParamsVals& p) { p.TiffCompression = 1; }, 0, Alpha::Dropped},
      {"TIFF fax G3 1D", "tif", [](TIOParamsVals& p) { p.TiffCompression = 2; }, 0, Alpha::Dropped},
      {"TIFF fax G3 2D", "tif", [](TIOParamsVals& p) { p.TiffCompression = 3; }, 0, Alpha::Dropped},
      {"TIFF fax G4", "tif", [](TIOParamsVals& p) { p.TiffCompression = 4; }, 0, Alpha::Dropped},
      {"PCX", "pcx", Keep, 0, Alpha::Dropped},
      {"PCX uncompressed", "pcx", [](TIOParamsVals& p) { p.PcxCompression = 0; }, 0, Alpha::Dropped},
      {"DCX", "dcx", Keep, 0, Alpha::Dropped},
      {"PPM", "ppm", Keep, 0, Alpha::Dropped},
      // The options' JPEG quality, 100 until the user sets another.
      {"JPEG", "jpg", [](TIOParamsVals& p) { p.JpegQuality = 100; }, 22, Alpha::Dropped},
      {"JPEG quality 75", "jpg", [](TIOParamsVals& p) { p.JpegQuality = 75; }, 20, Alpha::Dropped},
      // The JPEG page's further options.
      {"JPEG progressive", "jpg", Jpeg([](TIOParamsVals& p) { p.JpegProgressive = 1; }), 20, Alpha::Dropped},
      {"JPEG optimised", "jpg", Jpeg([](TIOParamsVals& p) { p.JpegOptimalHuffman = 1; }), 20, Alpha::Dropped},
      {"JPEG smoothed", "jpg", Jpeg([](TIOParamsVals& p) { p.JpegSmooth = 30; }), 20, Alpha::Dropped},
      {"JPEG fast DCT", "jpg", Jpeg([](TIOParamsVals& p) { p.JpegDCTMethod = 1; }), 20, Alpha::Dropped},
      {"JPEG float DCT", "jpg", Jpeg([](TIOParamsVals& p) { p.JpegDCTMethod = 2; }), 20, Alpha::Dropped},
      {"JPEG RGB", "jpg", Jpeg([](TIOParamsVals& p) { p.JpegColorSpace = 0; }), 20, Alpha::Dropped},
      {"JPEG grey", "jpg", Jpeg([](TIOParamsVals& p) { p.JpegColorSpace = 1; }), 20, Alpha::Dropped, true},
      {"JPEG CMYK", "jpg", Jpeg([](TIOParamsVals& p) { p.JpegColorSpace = 3; }), 20, Alpha::Dropped},
      {"JPEG YCbCrK", "jpg", Jpeg([](TIOParamsVals& p) { p.JpegColorSpace = 4; }), 20, Alpha::Dropped},
      {"JPEG-2000", "jp2", Keep, 0, Alpha::Kept},
      {"JPEG-2000 code stream", "j2k", Keep, 0, Alpha::Kept},
      {"JPEG-2000 rate 0.2", "jp2", [](TIOParamsVals& p) { p.J2000Rate = 0.2; }, 20, Alpha::Kept},
      // Fewer colours than the picture has: read as the viewer reads the
      // file; a picture of no more colours than asked for keeps them.
      {"BMP 16 colours", "bmp", Depth(4), -16, Alpha::Dropped},
      {"BMP black and white", "bmp", Depth(1), -2, Alpha::Dropped},
      {"PCX 16 colours", "pcx", Depth(4), -16, Alpha::Dropped},
      {"PCX black and white", "pcx", Depth(1), -2, Alpha::Dropped},
      // A palette of 256 colours keeps alpha as GIF does, cut at half.
      {"PNG 256 colours", "png", Depth(8), -256, Alpha::CutAtHalf, false, 0, 256},
      {"PNG black and white", "png", Depth(1), -2, Alpha::Dropped, false, 0, 2},
      {"TIFF 16 colours", "tif", Depth(4, 3), -16, Alpha::Dropped, false, 0, 16},
      {"TIFF black and white", "tif", Depth(1, 1), -2, Alpha::Dropped, false, 0, 2},
      {"GIF 16 colours", "gif", [](TIOParamsVals& p) { p.BitsPerSample = 4; }, -15, Alpha::CutAtHalf},
      {"GIF black and white", "gif", [](TIOParamsVals& p) { p.BitsPerSample = 1; }, -1, Alpha::CutAtHalf},
      // Wireless bitmaps are black and white.
      {"WBMP", "wbmp", Keep, -2, Alpha::Dropped, true},
      // The icon's depths: 32 bits keep alpha, the palettes (entry 0 for
      // transparency) and one bit their mask; one bit is black and white.
      {"ICO 32 bits", "ico", Icon(32), 0, Alpha::Kept},
      {"ICO 24 bits", "ico", Icon(24), 0, Alpha::Dropped},
      {"ICO 256 colours", "ico", Icon(8), -255, Alpha::OpaqueOnly},
      {"ICO 16 colours", "ico", Icon(4), -15, Alpha::OpaqueOnly},
      {"ICO black and white", "ico", Icon(1), -2, Alpha::OpaqueOnly, true},
      {"ICO 32 x 32, 256 colours", "ico", Icon(8, 32), 0, Alpha::OpaqueOnly, false, 32},
      {"ICO 48 x 48, 32 bits", "ico", Icon(32, 48), 0, Alpha::Kept, false, 48},
      {"PDF", "pdf", Keep, 0, Alpha::Dropped},
      {"PostScript", "ps", Keep, 0, Alpha::Dropped},
  };
  return rows;
}

// Any-map samples of any maximum value, scaled to 8 bits.
bool ToImage(const peer::PNM& pnm, Image& img) {
  if (pnm.depth < 1 || pnm.maxval < 1) return false;
  img.width = pnm.width;
  img.height = pnm.height;
  img.has_alpha = pnm.depth == 2 || pnm.depth == 4;
  img.rgba.assign(static_cast<size_t>(img.width) * img.height * 4, 255);
  auto scale = [&](uint16_t v) { return static_cast<uint8_t>((v * 255 + pnm.maxval / 2) / pnm.maxval); };
  for (size_t i = 0; i < static_cast<size_t>(img.width) * img.height; ++i) {
    const uint16_t* s = &pnm.samples[i * pnm.depth];
    uint8_t* p = &img.rgba[i * 4];
    const bool grey = pnm.depth <= 2;
    p[0] = scale(s[0]);
    p[1] = grey ? p[0] : scale(s[1]);
    p[2] = grey ? p[0] : scale(s[2]);
    if (img.has_alpha) p[3] = scale(s[grey ? 1 : 3]);
  }
  return true;
}

bool ReadAnyMap(const std::string& file, Image& img) {
  peer::PNM pnm;
  return peer::ReadPNM(file, pnm) && ToImage(pnm, img);
}

// The value of a tag of a TIFF's first directory (0 when absent).
uint32_t TiffTag(const std::vector<uint8_t>& d, uint32_t wanted) {
  if (d.size() < 8 || (d[0] != 'I' && d[0] != 'M')) return 0;
  const bool le = d[0] == 'I';
  auto u16 = [&](size_t o) -> uint32_t { return o + 2 > d.size() ? 0 : le ? d[o] | d[o + 1] << 8 : d[o] << 8 | d[o + 1]; };
  auto u32 = [&](size_t o) -> uint32_t { return le ? u16(o) | u16(o + 2) << 16 : u16(o) << 16 | u16(o + 2); };
  const size_t ifd = u32(4);
  for (uint32_t k = 0, n = u16(ifd); k < n; ++k) {
    const size_t e = ifd + 2 + 12 * static_cast<size_t>(k);
    if (u16(e) == wanted) return u16(e + 2) == 3 ? u16(e + 8) : u32(e + 8);
  }
  return 0;
}

// The RGBA strip of a TIFF that tiff2rgba wrote uncompressed in one strip.
bool ReadRGBATiff(const std::string& file, Image& img) {
  const std::vector<uint8_t> d = peer::ReadFile(file);
  const uint32_t width = TiffTag(d, 256), height = TiffTag(d, 257), offset = TiffTag(d, 273);
  if (TiffTag(d, 277) != 4 || TiffTag(d, 278) < height || width != kW || height != kH) return false;
  const size_t n = static_cast<size_t>(width) * height * 4;
  if (offset + n > d.size()) return false;
  img.width = static_cast<int>(width);
  img.height = static_cast<int>(height);
  img.has_alpha = true;
  img.rgba.assign(d.begin() + offset, d.begin() + static_cast<std::ptrdiff_t>(offset + n));
  return true;
}

// The precision of a JPEG-2000 file's first component, from the code
// stream's size marker (0 when not found).
int J2000Precision(const std::vector<uint8_t>& d) {
  for (size_t i = 0; i + 42 < d.size(); ++i)
    if (d[i] == 0xFF && d[i + 1] == 0x51) return (d[i + 40] & 0x7F) + 1;
  return 0;
}

// The number of components of a JPEG-2000 file, from the size marker (0
// when not found).
int J2000Components(const std::vector<uint8_t>& d) {
  for (size_t i = 0; i + 42 < d.size(); ++i)
    if (d[i] == 0xFF && d[i + 1] == 0x51) return d[i + 38] << 8 | d[i + 39];
  return 0;
}

// ---- the readers

// A reader: the shell command that decodes a file into files beside it
// (none for the viewer, which reads in the test, and for Pillow and
// gdk-pixbuf, which read every file in one run), and the reading of those.
struct Reader {
  const char* name;
  std::set<std::string> exts;
  std::function<std::string(const std::string& file, const std::string& ext)> command;
  std::function<bool(const std::string& file, Image&)> read;
};

bool ViewerReads(const std::string& file, Image& img) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->LoadFromFile(file);
  if (io->Aborted()) return false;
  img = Shown(io->IEBitmap());
  return true;
}

// netpbm's reader of each format; the alpha through a separate map where
// the reader gives it.
std::string NetpbmCommand(const std::string& file, const std::string& ext) {
  const std::string alpha = "-alphaout='" + file + ".netpbm-alpha.pgm'";
  const std::map<std::string, std::string> tools = {
      {"bmp", "bmptopnm"},          {"png", "pngtopam -alphapam"}, {"tga", "tgatoppm " + alpha},
      {"gif", "giftopnm " + alpha}, {"tif", "tifftopnm " + alpha}, {"pcx", "pcxtoppm"},
      {"ppm", "pnmtopnm"},          {"jpg", "jpegtopnm"},          {"jp2", "jpeg2ktopam"},
      {"j2k", "jpeg2ktopam"},       {"wbmp", "wbmptopbm"},         {"ico", "winicontopam"}};
  return tools.at(ext) + " '" + file + "' > '" + file + ".netpbm.pam'";
}
bool NetpbmRead(const std::string& file, Image& img) {
  if (!ReadAnyMap(file + ".netpbm.pam", img)) return false;
  Image a;
  if (ReadAnyMap(file + ".netpbm-alpha.pgm", a) && a.width == img.width && a.height == img.height) {
    img.has_alpha = true;
    for (size_t i = 0; i < img.rgba.size(); i += 4) img.rgba[i + 3] = a.rgba[i];
  }
  return true;
}

// The first picture pdfimages copied out of a PDF, as stored.
bool PopplerRead(const std::string& file, Image& img) {
  for (const char* ext : {"-000.ppm", "-000.pgm", "-000.pbm"})
    if (std::filesystem::exists(file + ".poppler" + ext)) return ReadAnyMap(file + ".poppler" + ext, img);
  return false;
}

const std::vector<Reader>& Readers() {
  const std::set<std::string> all = {"bmp", "png", "tga", "gif", "tif", "pcx", "dcx",
                                     "ppm", "jpg", "jp2", "j2k", "wbmp", "ico"};
  std::set<std::string> pillow = all;
  pillow.erase("wbmp");  // Pillow reads no wireless bitmap, gdk-pixbuf neither
  auto dump = [](const char* tag) {
    return [tag](const std::string& file, Image& img) { return peer::ReadRGBADump(file + tag, img); };
  };
  static const std::vector<Reader> readers = {
      {"viewer", all, nullptr, ViewerReads},
      {"ImageMagick", all,
       [](const std::string& file, const std::string& ext) {
         // (Its any-map of a CMYK JPEG holds the inks: asked for colour.)
         return std::string(peer::kConvert) + " '" + file + "[0]' " + (ext == "jpg" ? "-colorspace sRGB " : "") +
                "-depth 8 pam:'" + file + ".magick.pam'";
       },
       [](const std::string& file, Image& img) { return ReadAnyMap(file + ".magick.pam", img); }},
      {"netpbm", {"bmp", "png", "tga", "gif", "tif", "pcx", "ppm", "jpg", "jp2", "j2k", "wbmp", "ico"}, NetpbmCommand,
       NetpbmRead},
      // libtiff's RGBA interface, through tiff2rgba.
      {"libtiff", {"tif"},
       [](const std::string& file, const std::string&) {
         return "tiff2rgba -c none -r 100000 '" + file + "' '" + file + ".libtiff.tif'";
       },
       [](const std::string& file, Image& img) { return ReadRGBATiff(file + ".libtiff.tif", img); }},
      {"OpenJPEG", {"jp2", "j2k"},
       [](const std::string& file, const std::string&) {
         return "opj_decompress -quiet -i '" + file + "' -o '" + file + ".opj.pnm' > /dev/null";
       },
       [](const std::string& file, Image& img) { return ReadAnyMap(file + ".opj.pnm", img); }},
      {"Pillow", pillow, nullptr, dump(".pillow")},
      {"gdk-pixbuf", {"bmp", "png", "tga", "gif", "tif", "ppm", "jpg", "ico"}, nullptr, dump(".pixbuf")},
      // poppler's copy of the picture a PDF holds, as stored.
      {"poppler", {"pdf"},
       [](const std::string& file, const std::string&) {
         return "pdfimages '" + file + "' '" + file + ".poppler'";
       },
       PopplerRead},
      // Ghostscript's copy of a PostScript page as a PDF, its picture kept
      // as it was, and poppler's copy of that.
      {"Ghostscript", {"ps"},
       [](const std::string& file, const std::string&) {
         return "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dAutoFilterColorImages=false "
                "-dAutoFilterGrayImages=false -dColorImageFilter=/FlateEncode -dGrayImageFilter=/FlateEncode "
                "-dDownsampleColorImages=false -dDownsampleGrayImages=false -dDownsampleMonoImages=false "
                "-sOutputFile='" + file + ".gs.pdf' '" + file + "' && pdfimages '" + file + ".gs.pdf' '" + file +
                ".poppler'";
       },
       PopplerRead},
  };
  return readers;
}

// Runs the commands, three at a time.
void RunAll(const peer::Folder& dir, const std::vector<std::string>& commands) {
  std::string list;
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string script = dir / ("command-" + std::to_string(i) + ".sh");
    std::ofstream(script) << commands[i] << "\n";
    list += script + "\n";
  }
  std::ofstream(dir / "commands") << list;
  peer::Run("xargs -P 3 -n 1 sh < '" + (dir / "commands") + "' > /dev/null 2>&1");
}

// ---- peer bugs

// What a reader gets wrong, on every writer's files: the cell is judged
// without the part the reader misreads.
enum class Misread { Everything, Alpha, ColourOverBlack };
struct PeerBug {
  const char* reader;
  const char* ext;
  std::function<bool(const std::vector<uint8_t>& file, const Image& source)> applies;
  Misread what;
  const char* bug;  // and where it is shown on a peer's own file
};

bool OneBitPcx(const std::vector<uint8_t>& f) { return f.size() > 128 && f[3] == 1 && f[65] == 1; }
bool HasSoftAlpha(const Image& img) {
  for (size_t i = 3; i < img.rgba.size(); i += 4)
    if (img.rgba[i] != 255) return true;
  return false;
}

bool OneBitDcxPage(const std::vector<uint8_t>& f, int bits) {
  const size_t page = f.size() > 8 ? (f[4] | f[5] << 8 | f[6] << 16 | static_cast<size_t>(f[7]) << 24) : 0;
  return page && f.size() > page + 128 && f[page + 3] == bits && f[page + 65] == 1;
}

const std::vector<PeerBug>& PeerBugs() {
  static const std::vector<PeerBug> bugs = {
      {"ImageMagick", "pcx", [](const auto& f, const auto&) { return OneBitPcx(f); }, Misread::Everything,
       "reads one-bit PCX the other way round from its palette, whoever wrote it "
       "(PcxInterop.SavedPicturesOfEveryLayoutReadAsTheyWereInThePeers, on netpbm's file)"},
      {"ImageMagick", "dcx", [](const auto& f, const auto&) { return OneBitDcxPage(f, 1); }, Misread::Everything,
       "reads one-bit DCX pages the other way round, as one-bit PCX"},
      {"Pillow", "dcx", [](const auto& f, const auto&) { return OneBitDcxPage(f, 8); }, Misread::Everything,
       "reads a 256-colour DCX page's rows from byte 128 of the file instead of the page "
       "(PcxInterop.SavedPicturesOfEveryLayoutReadAsTheyWereInThePeers, on ImageMagick's file)"},
      {"netpbm", "tif", [](const auto&, const auto& s) { return HasSoftAlpha(s); }, Misread::ColourOverBlack,
       "tifftopnm multiplies unassociated alpha into the colour (SaveMatrix.PeerBugsOnThePeersOwnFiles)"},
      {"netpbm", "tif", [](const auto& f, const auto&) { return TiffTag(f, 262) == 6; }, Misread::Everything,
       "tifftopnm reads no YCbCr TIFF, the layout of libtiff's own JPEG TIFF (SaveMatrix.PeerBugsOnThePeersOwnFiles)"},
      {"netpbm", "bmp", [](const auto&, const auto& s) { return HasSoftAlpha(s); }, Misread::Alpha,
       "bmptopnm gives no alpha (SaveMatrix.PeerBugsOnThePeersOwnFiles)"},
      {"netpbm", "tga", [](const auto& f, const auto&) { return f.size() > 18 && (f[17] & 0x0F) == 0; },
       Misread::Alpha,
       "tgatoppm gives a wholly transparent alpha for a Targa file without alpha "
       "(SaveMatrix.PeerBugsOnThePeersOwnFiles)"},
      {"gdk-pixbuf", "tif", [](const auto&, const auto& s) { return HasSoftAlpha(s); }, Misread::ColourOverBlack,
       "multiplies unassociated alpha into the colour (SaveMatrix.PeerBugsOnThePeersOwnFiles)"},
      {"Pillow", "jp2", [](const auto& f, const auto&) { return J2000Precision(f) < 8; }, Misread::Everything,
       "shifts samples of fewer than 8 bits instead of scaling them (SaveMatrix.PeerBugsOnThePeersOwnFiles)"},
      {"Pillow", "j2k", [](const auto& f, const auto&) { return J2000Precision(f) < 8; }, Misread::Everything,
       "shifts samples of fewer than 8 bits instead of scaling them (SaveMatrix.PeerBugsOnThePeersOwnFiles)"},
      {"netpbm", "jp2", [](const auto& f, const auto&) { return J2000Components(f) == 4; }, Misread::Everything,
       "jpeg2ktopam ends on a failed assertion for colour and alpha coded with the colour transform "
       "(SaveMatrix.PeerBugsOnThePeersOwnFiles)"},
      {"netpbm", "j2k", [](const auto& f, const auto&) { return J2000Components(f) == 4; }, Misread::Everything,
       "jpeg2ktopam ends on a failed assertion for colour and alpha coded with the colour transform "
       "(SaveMatrix.PeerBugsOnThePeersOwnFiles)"},
  };
  return bugs;
}

// ---- judging a cell

// Where the pixels of two pictures differ (empty: the same). Tolerance: in
// 8-bit units, for 16-bit sources that readers round to 8 bits their own
// way. Colour under wholly transparent pixels is not compared. A lossy
// format that keeps alpha codes it as lossily as the colours: its alpha
// counts in the PSNR.
std::string Differences(const Image& source, const Image& got, const Row& row, bool exact, int tolerance,
                        bool over_black, bool judge_alpha, double floor) {
  if (got.width != source.width || got.height != source.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height);
  double squares = 0;
  size_t samples = 0;
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      const uint8_t* s = source.At(x, y);
      const uint8_t* g = got.At(x, y);
      uint8_t a = 255;
      if (row.alpha == Alpha::Kept) a = s[3];
      if (row.alpha == Alpha::CutAtHalf) a = s[3] >= 128 ? 255 : 0;
      if (row.alpha == Alpha::OpaqueOnly) a = s[3] == 255 ? 255 : 0;
      if (judge_alpha && row.psnr > 0 && row.alpha == Alpha::Kept) {
        squares += (g[3] - a) * (g[3] - a);
        ++samples;
      } else if (judge_alpha && std::abs(g[3] - a) > (exact ? tolerance : 16))
        return "alpha at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(g[3]) +
               " for " + std::to_string(a);
      if (a == 0) continue;
      for (int c = 0; c < 3; ++c) {
        const int want = over_black ? (s[c] * a + 127) / 255 : s[c];
        const int d = g[c] - want;
        if (exact && std::abs(d) > tolerance)
          return "colour at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(g[0]) + " " +
                 std::to_string(g[1]) + " " + std::to_string(g[2]) + " for " + std::to_string(s[0]) + " " +
                 std::to_string(s[1]) + " " + std::to_string(s[2]);
        squares += d * d;
        ++samples;
      }
    }
  if (exact || samples == 0) return "";
  const double psnr = test_images::Psnr(squares, static_cast<double>(samples));
  return psnr >= floor ? "" : "PSNR " + std::to_string(psnr) + " dB";
}

size_t Colours(const Image& img) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i < img.rgba.size(); i += 4)
    seen.insert(img.rgba[i] | img.rgba[i + 1] << 8 | img.rgba[i + 2] << 16);
  return seen.size();
}

size_t ColoursWithAlphas(const Image& img) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i < img.rgba.size(); i += 4)
    seen.insert(img.rgba[i] | img.rgba[i + 1] << 8 | img.rgba[i + 2] << 16 | uint32_t{img.rgba[i + 3]} << 24);
  return seen.size();
}

bool Grey(const Image& img) {
  for (size_t i = 0; i < img.rgba.size(); i += 4)
    if (img.rgba[i] != img.rgba[i + 1] || img.rgba[i] != img.rgba[i + 2]) return false;
  return true;
}

class SaveMatrix : public testing::Test {
 protected:
  void SetUp() override {
    if (!peer::Available(peer::kConvert) || !peer::Available("/usr/bin/pngtopam") ||
        !peer::Available("/usr/bin/tiff2rgba") || !peer::HasPillow() || !peer::HasPixbuf())
      GTEST_SKIP() << "ImageMagick, netpbm, libtiff's tools, Pillow or gdk-pixbuf is not installed";
  }
  TOwned<TImagoIO> Load(const std::string& file) { return LoadAsTheViewer(file); }
  peer::Folder dir;
};

// Saved as the main window saves: the writer of the name's extension on a
// stream, with the parameters the picture carries; false when the save
// reports failure.
bool SaveAsTheWindowDoes(TImagoIO& io, const std::string& file) {
  TMemoryStream data;
  io.SaveToStream(&data, FindFileTypeByExtension(ExtractFileExt(file)));
  if (io.Aborted()) return false;
  codec::WriteFile(file, codec::Bytes(data));
  return true;
}

}  // namespace

// Every source through every row, read back by every reader of the format.
TEST_F(SaveMatrix, SavedPicturesReadAsTheUserSawThemInEveryReader) {
  const std::string ppm = dir / "picture.ppm";
  peer::WritePPM(ppm, kW, kH, codec::Picture(kW, kH));
  const std::vector<std::string> names = {"photo",      "RGBA",       "grey",        "grey with alpha",
                                          "4 colours",  "16 colours", "256 colours", "32 colours",
                                          "two colours", "black and white", "16-bit RGB", "16-bit grey",
                                          "8-bit BMP",   "grey TIFF",   "palette TIFF"};
  const auto sources = peer::MakeLayoutSources(dir, ppm, names);
  ASSERT_EQ(sources.size(), names.size());
  // Saved first, every cell in a file of its own; then read by the peers
  // all at once.
  struct Cell {
    size_t source;
    const Row* row;
    std::string file;
  };
  std::vector<Cell> cells;
  std::vector<Image> shown;
  std::vector<std::string> failures;
  for (size_t s = 0; s < sources.size(); ++s) {
    auto loaded = Load(sources[s].file);
    ASSERT_FALSE(loaded->Aborted());
    shown.push_back(Shown(loaded->IEBitmap()));
    const bool one_bit = sources[s].name == "black and white" || sources[s].name == "two colours";
    const std::set<std::string> reduced = {"photo", "RGBA", "grey", "grey with alpha", "256 colours",
                                           "two colours", "grey TIFF", "palette TIFF"};
    for (const Row& row : Rows()) {
      if (std::string(row.name).find("fax") != std::string::npos && !one_bit) continue;
      if (row.psnr < 0 && !row.grey_only && !reduced.count(sources[s].name)) continue;
      TOwned<TImagoIO> saver(new TImagoIO(nullptr));
      TIEBitmap copy;
      copy.Assign(loaded->IEBitmap());
      saver->AttachIEBitmap(&copy);
      saver->Params()->Assign(loaded->Params());
      row.option(*saver->Params());
      const std::string file = dir / ("cell-" + std::to_string(cells.size()) + "." + row.ext);
      if (SaveAsTheWindowDoes(*saver, file)) cells.push_back({s, &row, file});
      else failures.push_back(sources[s].name + " as " + row.name + ": the save failed");
    }
  }
  std::vector<std::string> commands, pillow, pixbuf;
  for (const Cell& cell : cells)
    for (const Reader& reader : Readers()) {
      if (!reader.exts.count(cell.row->ext)) continue;
      if (reader.command) commands.push_back(reader.command(cell.file, cell.row->ext));
      if (reader.name == std::string("Pillow")) pillow.push_back(cell.file);
      if (reader.name == std::string("gdk-pixbuf")) pixbuf.push_back(cell.file);
    }
  commands.push_back(peer::PillowDecodeCommand(pillow));
  commands.push_back(peer::PixbufDecodeCommand(pixbuf));
  RunAll(dir, commands);

  std::map<std::string, int> excused;
  int judged = 0;
  for (const Cell& cell : cells) {
    const Image& source = shown[cell.source];
    Row whole = *cell.row;
    const size_t kinds = whole.ext == std::string("png") ? ColoursWithAlphas(source) : Colours(source);
    if (whole.holds > 0 && kinds <= static_cast<size_t>(whole.holds) && (!whole.grey_only || Grey(source)))
      whole.alpha = Alpha::Kept;
    const Row& row = whole;
    const std::string where = sources[cell.source].name + " as " + row.name;
    const std::vector<uint8_t> bytes = peer::ReadFile(cell.file);
    const bool sixteen = sources[cell.source].name.rfind("16-bit", 0) == 0;
    // GIF holds 256 colours: more are reduced, the picture then a close one.
    const bool exact = row.psnr <= 0 && !(row.alpha == Alpha::CutAtHalf && Colours(source) > 256);
    // Fewer colours than the picture has: the picture the viewer reads.
    Image viewer;
    const bool reduced = (row.psnr < 0 && Colours(source) > static_cast<size_t>(-row.psnr)) ||
                         (row.grey_only && !Grey(source)) || row.resampled;
    if (reduced && !ViewerReads(cell.file, viewer)) {
      failures.push_back(where + ", viewer: refused");
      continue;
    }
    if (row.resampled && (viewer.width != row.resampled || viewer.height != row.resampled)) {
      failures.push_back(where + ", viewer: size " + std::to_string(viewer.width) + "x" +
                         std::to_string(viewer.height));
      continue;
    }
    const Image& want = reduced ? viewer : source;
    // Navy beside orange in pixels of their own: the colour at half
    // resolution, as libjpeg's own cjpeg keeps it, puts a lossy copy at
    // 17 dB (cjpeg's too), and a small JPEG-2000 one near that.
    // Colour and alpha of 13 x 7 pixels at a fifth of their size: the
    // headers of four components leave the samples about the bytes of three,
    // and a lossy JPEG-2000 copy lands near 17 dB (opj_compress's own copy
    // at that ratio: 15-17 dB colour, 11 dB alpha).
    const bool lossy_rgba = row.psnr > 0 && row.alpha == Alpha::Kept && sources[cell.source].name == "RGBA";
    const double floor =
        row.psnr == 0 ? 25 : sources[cell.source].name == "two colours" || lossy_rgba ? 15 : row.psnr;
    for (const Reader& reader : Readers()) {
      if (!reader.exts.count(row.ext)) continue;
      ++judged;
      bool over_black = reader.name == std::string("libtiff"), judge_alpha = true, skip = false;
      for (const PeerBug& bug : PeerBugs()) {
        if (bug.reader != std::string(reader.name) || bug.ext != std::string(row.ext) || !bug.applies(bytes, source))
          continue;
        ++excused[std::string(reader.name) + ": " + bug.bug];
        if (bug.what == Misread::Everything) skip = true;
        if (bug.what == Misread::Alpha) judge_alpha = false;
        if (bug.what == Misread::ColourOverBlack) over_black = true;
      }
      if (skip) continue;
      Image got;
      if (!reader.read(cell.file, got)) {
        failures.push_back(where + ", " + reader.name + ": refused");
        continue;
      }
      const std::string diff =
          Differences(want, got, row, exact, sixteen && exact && !reduced ? 1 : 0, over_black, judge_alpha, floor);
      if (!diff.empty()) failures.push_back(where + ", " + reader.name + ": " + diff);
    }
  }
  for (const auto& [bug, count] : excused) std::printf("excused %d cells: %s\n", count, bug.c_str());
  std::printf("%d cells, %zu failing\n", judged, failures.size());
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// ---- saved as seen, and as reported

// A view of a loaded picture, as the main window's: the processing
// component turns its picture, and it makes the picture's parameters follow
// as the image view does.
class TurnedView : public TIEView {
 public:
  explicit TurnedView(TImagoIO* Io) : TIEView(nullptr), io_(Io) {}
  TIEBitmap* GetIEBitmap() override { return io_->IEBitmap(); }
  void ImageRotated(double Angle, TRGB Background) override {
    ParamsAfterRotation(*io_->Params(), Angle, Background, io_->IEBitmap()->Width(),
                        io_->IEBitmap()->Height());
  }

 private:
  TImagoIO* io_;
};

// Turned as the toolbar's Rotate Left (90) and Rotate Right (270) turn it.
std::function<void(TImagoIO&)> Turned(double Angle) {
  return [Angle](TImagoIO& io) {
    TOwned<TurnedView> view(new TurnedView(&io));
    TOwned<TImagoProc> proc(new TImagoProc(nullptr));
    proc->SetAttachedImago(view.get());
    proc->Rotate(Angle, false, raNone, -1);
  };
}

// A picture of four flat quarters (red, green / blue, yellow), so that any
// turn or mirror shows, in lossy copies too.
uint8_t QuarterSample(int x, int y, int w, int h, int c) {
  static const uint8_t kColours[4][3] = {{220, 30, 30}, {30, 200, 40}, {30, 40, 220}, {230, 220, 30}};
  return kColours[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)][c];
}

// Which quarter colour (0..3) lies at the centre of each quarter.
std::vector<int> Quarters(const Image& img) {
  std::vector<int> out;
  for (const auto& [fx, fy] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{1, 3}, std::pair{3, 3}}) {
    const uint8_t* p = img.At(img.width * fx / 4, img.height * fy / 4);
    int best = 0, best_d = 1 << 30;
    for (int k = 0; k < 4; ++k) {
      int d = 0;
      for (int c = 0; c < 3; ++c) {
        const int e = p[c] - QuarterSample(k % 2 ? 3 : 0, k / 2 ? 3 : 0, 4, 4, c);
        d += e * e;
      }
      if (d < best_d) best = k, best_d = d;
    }
    out.push_back(best);
  }
  return out;
}

// What a reader must see: the picture the user saw, its grey levels, or
// (lossy) which quarter is where.
enum class Seen { Exactly, AsGrey, Quarters };

struct SeenRow {
  const char* name;
  const char* source;
  const char* ext;
  std::function<void(TImagoIO&)> action;  // the user's turn or the save dialog's option
  Seen seen;
  int orientation = 0;          // what the file says, for the peers that read it; 0: none asked
  uint32_t compression = 0;     // the TIFF page's compression tag; 0: not a TIFF
  int reported = -1;            // the record's TiffCompression after the save; -1: not asked
  const char* head = nullptr;   // the file's first bytes
  uint32_t header_size = 0;     // a bitmap's information header and its bits per pixel
  uint32_t bits = 0;
  bool by_name = false;         // saved to the file by its name (the name picks the kind)
};

// The grey level a greymap keeps of a colour.
uint8_t GreyOf(const uint8_t* p) { return static_cast<uint8_t>((p[0] * 21 + p[1] * 71 + p[2] * 8) / 100); }

std::string SeenDifference(const Image& shown, const Image& got, Seen seen) {
  if (got.width != shown.width || got.height != shown.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height);
  if (seen == Seen::Quarters)
    return Quarters(got) == Quarters(shown) ? "" : "the quarters are elsewhere: turned or mirrored";
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x) {
      const uint8_t* s = shown.At(x, y);
      const uint8_t* g = got.At(x, y);
      for (int c = 0; c < 3; ++c) {
        const int want = seen == Seen::AsGrey ? GreyOf(s) : s[c];
        if (g[c] != want)
          return "colour at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(g[0]) + " " +
                 std::to_string(g[1]) + " " + std::to_string(g[2]);
      }
      if (got.has_alpha && g[3] != 255) return "alpha at " + std::to_string(x) + "," + std::to_string(y);
    }
  return "";
}

// The last save's faults, each a row: a picture turned after it was loaded
// with an EXIF orientation is saved saying "top left" (1), so that readers
// that honour the tag show it as the user saw it, and its thumbnail with it;
// an OS/2 bitmap of a picture with alpha takes 24 bits, the most its header
// knows; a file named as a greymap is one; a TIFF coding that cannot hold
// the picture is replaced, and the record says by what. Read back by the
// viewer, ImageMagick (turning by the orientation), netpbm, exiftool and
// libtiff's tiffdump.
TEST_F(SaveMatrix, TheSavedFileShowsWhatTheUserSawAndSaysWhatWasWritten) {
  if (!peer::Available("/usr/bin/exiftool") || !peer::Available("/usr/bin/tiffdump"))
    GTEST_SKIP() << "exiftool or libtiff's tools are not installed";
  // The quarters as a camera stores a picture taken upright with the camera
  // turned: orientation 6, turn clockwise to show; with a thumbnail.
  const int qw = 48, qh = 32;
  std::vector<uint8_t> rgb(static_cast<size_t>(qw) * qh * 3);
  for (int y = 0; y < qh; ++y)
    for (int x = 0; x < qw; ++x)
      for (int c = 0; c < 3; ++c) rgb[(static_cast<size_t>(y) * qw + x) * 3 + c] = QuarterSample(x, y, qw, qh, c);
  const std::string quarters = dir / "quarters.ppm", thumb = dir / "thumb.jpg";
  const std::string side_jpg = dir / "side.jpg", side_tif = dir / "side.tif";
  peer::WritePPM(quarters, qw, qh, rgb);
  const std::string im = std::string(peer::kConvert) + " '" + quarters + "' ";
  ASSERT_TRUE(peer::Run(im + "-quality 95 '" + side_jpg + "' && " + im + "-resize 50% -quality 95 '" + thumb +
                        "' && exiftool -q -overwrite_original -Orientation#=6 '-ThumbnailImage<=" + thumb + "' '" +
                        side_jpg + "'"));
  ASSERT_TRUE(peer::Run(im + "-compress none '" + side_tif +
                        "' && exiftool -q -overwrite_original -Orientation#=6 "
                        "'-DateTimeOriginal=2020:05:01 10:00:00' '" + side_tif + "'"));
  const std::string ppm = dir / "picture.ppm";
  peer::WritePPM(ppm, kW, kH, codec::Picture(kW, kH));
  std::map<std::string, std::string> sources = {{"EXIF JPEG", side_jpg}, {"EXIF TIFF", side_tif}};
  for (const auto& s : peer::MakeLayoutSources(dir, ppm, {"photo", "RGBA", "256 colours", "grey", "two colours"}))
    sources[s.name] = s.file;
  ASSERT_EQ(sources.size(), 7u);

  auto option = [](std::function<void(TIOParamsVals&)> f) { return [f](TImagoIO& io) { f(*io.Params()); }; };
  const std::vector<SeenRow> rows = {
      {"EXIF JPEG turned right, as JPEG", "EXIF JPEG", "jpg", Turned(270), Seen::Quarters, 1},
      {"EXIF JPEG turned left, as JPEG", "EXIF JPEG", "jpg", Turned(90), Seen::Quarters, 1},
      {"EXIF JPEG turned right, as TIFF", "EXIF JPEG", "tif", Turned(270), Seen::Quarters, 1, 1},
      {"EXIF TIFF turned left, as TIFF", "EXIF TIFF", "tif", Turned(90), Seen::Quarters, 1, 1},
      {"RGBA as an OS/2 bitmap", "RGBA", "bmp", option([](TIOParamsVals& p) { p.BmpVersion = 2; }),
       Seen::Exactly, 0, 0, -1, "BM", 12, 24},
      {"RGBA as an OS/2 bitmap of four samples", "RGBA", "bmp",
       option([](TIOParamsVals& p) {
         p.BmpVersion = 2;
         p.SamplesPerPixel = 4;
       }),
       Seen::Exactly, 0, 0, -1, "BM", 12, 24},
      // Eight bits of one sample, as a palette picture is loaded: a file
      // named as a greymap is one, a pixmap keeps the colours.
      {"256 colours as a greymap", "256 colours", "pgm", option(Depth(8)), Seen::AsGrey, 0, 0, -1, "P5", 0, 0,
       true},
      {"grey as a greymap", "grey", "pgm", option(Depth(8)), Seen::Exactly, 0, 0, -1, "P5", 0, 0, true},
      {"256 colours as a pixmap", "256 colours", "ppm", option(Depth(8)), Seen::Exactly, 0, 0, -1, "P6", 0, 0,
       true},
      // The fax codings hold one bit: a picture in colour goes uncompressed,
      // two colours other than black and white in a palette under LZW.
      {"photo, fax G4 asked", "photo", "tif", option([](TIOParamsVals& p) { p.TiffCompression = 4; }),
       Seen::Exactly, 0, 1, 0},
      {"photo, fax G3 2D asked", "photo", "tif", option([](TIOParamsVals& p) { p.TiffCompression = 3; }),
       Seen::Exactly, 0, 1, 0},
      {"two colours at one bit, fax G4 asked", "two colours", "tif",
       option([](TIOParamsVals& p) {
         p.TiffCompression = 4;
         p.BitsPerSample = 1;
         p.SamplesPerPixel = 1;
       }),
       Seen::Exactly, 0, 5, 5},
      // Old-style JPEG pages are for EXIF thumbnails: LZW instead.
      {"photo, old-style JPEG asked", "photo", "tif", option([](TIOParamsVals& p) { p.TiffCompression = 6; }),
       Seen::Exactly, 0, 5, 5},
      // A coding that holds the picture is what the record says.
      {"photo, PackBits asked", "photo", "tif", option([](TIOParamsVals& p) { p.TiffCompression = 8; }),
       Seen::Exactly, 0, 32773, 8},
  };
  std::vector<std::string> failures;
  for (const SeenRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto loaded = Load(sources.at(row.source));
    ASSERT_FALSE(loaded->Aborted());
    row.action(*loaded);
    const Image shown = Shown(loaded->IEBitmap());
    const std::string file = dir / ("seen-" + std::to_string(&row - rows.data()) + "." + row.ext);
    if (row.by_name) {
      loaded->SaveToFile(file);
      ASSERT_FALSE(loaded->Aborted());
    } else {
      ASSERT_TRUE(SaveAsTheWindowDoes(*loaded, file));
    }
    const std::vector<uint8_t> bytes = peer::ReadFile(file);
    ASSERT_GT(bytes.size(), 30u);
    if (row.head) EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), row.head);
    if (row.header_size) {
      EXPECT_EQ(bytes[14], row.header_size);
      EXPECT_EQ(bytes[row.header_size == 12 ? 24 : 28], row.bits);
    }
    if (row.compression) {
      EXPECT_EQ(TiffTag(bytes, 259), row.compression);
      const std::string dump = peer::Capture("tiffdump '" + file + "'");
      EXPECT_NE(dump.find(std::string("Compression (259) SHORT (3) 1<") + std::to_string(row.compression) + ">"),
                std::string::npos)
          << dump;
    }
    if (row.reported >= 0) EXPECT_EQ(loaded->Params()->TiffCompression, row.reported);
    if (row.orientation) {
      EXPECT_EQ(peer::Capture("exiftool -n -s3 -IFD0:Orientation '" + file + "'"),
                std::to_string(row.orientation) + "\n");
      if (row.compression) {
        const std::string dump = peer::Capture("tiffdump '" + file + "'");
        EXPECT_NE(dump.find("Orientation (274) SHORT (3) 1<" + std::to_string(row.orientation) + ">"),
                  std::string::npos)
            << dump;
      }
      auto back = Load(file);
      EXPECT_EQ(back->Params()->EXIFOrientation(), row.orientation);
      EXPECT_EQ(back->Params()->TiffOrientation(), row.orientation);
    }

    // Read back: the viewer, ImageMagick turning by the orientation, netpbm.
    std::vector<std::pair<std::string, Image>> got;
    Image viewer, magick, netpbm;
    if (ViewerReads(file, viewer)) got.push_back({"viewer", viewer});
    else failures.push_back(std::string(row.name) + ", viewer: refused");
    const std::string pam = file + ".auto.pam";
    if (peer::Run(std::string(peer::kConvert) + " '" + file + "[0]' -auto-orient -depth 8 pam:'" + pam + "'") &&
        ReadAnyMap(pam, magick))
      got.push_back({"ImageMagick", magick});
    else
      failures.push_back(std::string(row.name) + ", ImageMagick: refused");
    const std::string ext = row.ext == std::string("pgm") ? "ppm" : row.ext;
    if (ext != "jpg") {
      if (peer::Run(NetpbmCommand(file, ext)) && NetpbmRead(file, netpbm)) got.push_back({"netpbm", netpbm});
      else failures.push_back(std::string(row.name) + ", netpbm: refused");
    }
    // The thumbnail, where the file keeps one, shows what the picture shows.
    if (row.ext == std::string("jpg") && row.orientation == 1) {
      const std::string small = file + ".thumb.jpg", small_pam = file + ".thumb.pam";
      Image t;
      if (peer::Run("exiftool -q -b -ThumbnailImage '" + file + "' > '" + small + "' && " + peer::kConvert + " '" +
                    small + "' -depth 8 pam:'" + small_pam + "'") &&
          ReadAnyMap(small_pam, t))
        got.push_back({"exiftool's thumbnail", t});
      else
        failures.push_back(std::string(row.name) + ": no thumbnail");
    }
    for (const auto& [reader, image] : got) {
      // A thumbnail is smaller: only where its quarters are counts.
      const bool thumbnail = reader == "exiftool's thumbnail";
      const std::string diff = thumbnail ? (Quarters(image) == Quarters(shown) ? "" : "quarters elsewhere")
                                         : SeenDifference(shown, image, row.seen);
      if (!diff.empty()) failures.push_back(std::string(row.name) + ", " + reader + ": " + diff);
    }
  }
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// The peer bugs of the table above that no other test shows, each on files
// the peers wrote: netpbm and gdk-pixbuf multiply a TIFF's unassociated
// alpha into its colour (Pillow keeps the colour); netpbm reads no alpha
// from a BMP that Pillow reads with its alpha, a transparent one from a
// Targa file without alpha, and no YCbCr TIFF, which libtiff's tiffcp
// writes for JPEG; Pillow shifts the samples of a JPEG-2000 file of 2 bits
// that OpenJPEG scales to white, and jpeg2ktopam ends on an assertion for
// opj_compress's colour and alpha, which opj_decompress and Pillow read.
TEST_F(SaveMatrix, PeerBugsOnThePeersOwnFiles) {
  const std::string ppm = dir / "picture.ppm";
  peer::WritePPM(ppm, kW, kH, codec::Picture(kW, kH));
  const auto sources = peer::MakeLayoutSources(dir, ppm, {"RGBA"});
  ASSERT_EQ(sources.size(), 1u);
  const std::string im = std::string(peer::kConvert) + " ";
  const std::string tif = dir / "theirs.tif", bmp = dir / "theirs.bmp", tga = dir / "theirs.tga",
                    plain = dir / "plain.tif", ycbcr = dir / "ycbcr.tif", jp2 = dir / "theirs.jp2";
  ASSERT_TRUE(peer::Run(im + "'" + sources[0].file + "' -define tiff:alpha=unassociated -compress none '" + tif + "'"));
  ASSERT_TRUE(peer::Run(im + "'" + sources[0].file + "' '" + bmp + "'"));
  ASSERT_TRUE(peer::Run(im + "'" + ppm + "' -type truecolor '" + tga + "'"));
  ASSERT_TRUE(peer::Run(im + "'" + ppm + "' -compress none '" + plain + "' && tiffcp -c jpeg '" + plain + "' '" + ycbcr + "'"));
  ASSERT_TRUE(peer::Run(im + "-size 13x7 xc:white -depth 1 '" + jp2 + "'"));

  Image pillow, netpbm, pixbuf;
  ASSERT_TRUE(peer::DecodeWithPillow(tif, pillow));
  ASSERT_TRUE(peer::Run(NetpbmCommand(tif, "tif")) && NetpbmRead(tif, netpbm));
  ASSERT_TRUE(peer::DecodeWithPixbuf(tif, pixbuf));
  ASSERT_EQ(netpbm.rgba.size(), pillow.rgba.size());
  ASSERT_EQ(pixbuf.rgba.size(), pillow.rgba.size());
  int multiplied = 0;
  for (size_t i = 0; i < pillow.rgba.size(); i += 4) {
    const int a = pillow.rgba[i + 3];
    if (a == 255 || pillow.rgba[i] < 16) continue;
    for (const Image* wrong : {&netpbm, &pixbuf}) {
      EXPECT_EQ(wrong->rgba[i + 3], a);
      EXPECT_NEAR(wrong->rgba[i], (pillow.rgba[i] * a + 127) / 255, 1) << i / 4;
    }
    ++multiplied;
  }
  EXPECT_GT(multiplied, 10);

  ASSERT_TRUE(peer::DecodeWithPillow(bmp, pillow));
  EXPECT_TRUE(HasSoftAlpha(pillow));
  ASSERT_TRUE(peer::Run(NetpbmCommand(bmp, "bmp")) && NetpbmRead(bmp, netpbm));
  EXPECT_FALSE(HasSoftAlpha(netpbm));

  ASSERT_EQ(peer::ReadFile(tga).at(17) & 0x0F, 0);  // no alpha bits
  ASSERT_TRUE(peer::Run(NetpbmCommand(tga, "tga")) && NetpbmRead(tga, netpbm));
  for (size_t i = 3; i < netpbm.rgba.size(); i += 4) ASSERT_EQ(netpbm.rgba[i], 0) << i / 4;

  ASSERT_EQ(TiffTag(peer::ReadFile(ycbcr), 262), 6u);
  EXPECT_TRUE(peer::DecodeWithPillow(ycbcr, pillow));
  EXPECT_FALSE(peer::Run(NetpbmCommand(ycbcr, "tif")));

  ASSERT_LT(J2000Precision(peer::ReadFile(jp2)), 8);
  Image opj;
  ASSERT_TRUE(peer::Run("opj_decompress -quiet -i '" + jp2 + "' -o '" + jp2 + ".pnm' > /dev/null") &&
              ReadAnyMap(jp2 + ".pnm", opj));
  ASSERT_TRUE(peer::DecodeWithPillow(jp2, pillow));
  EXPECT_EQ(opj.rgba[0], 255);
  EXPECT_LT(pillow.rgba[0], 255);

  const std::string rgba = dir / "theirs-rgba.jp2";
  ASSERT_TRUE(peer::Run("opj_compress -n 2 -i '" + sources[0].file + "' -o '" + rgba + "' > /dev/null"));
  ASSERT_EQ(J2000Components(peer::ReadFile(rgba)), 4);
  ASSERT_TRUE(peer::Run("opj_decompress -quiet -i '" + rgba + "' -o '" + rgba + ".pnm' > /dev/null") &&
              ReadAnyMap(rgba + ".pnm", opj));
  EXPECT_TRUE(HasSoftAlpha(opj));
  ASSERT_TRUE(peer::DecodeWithPillow(rgba, pillow));
  EXPECT_TRUE(HasSoftAlpha(pillow));
  EXPECT_FALSE(peer::Run(NetpbmCommand(rgba, "jp2") + " 2> /dev/null"));
}
