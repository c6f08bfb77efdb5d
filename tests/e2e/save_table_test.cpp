// The generated save table: pictures of every layout the model holds, each
// opened from a source file as the program opens it, saved in a format with
// a choice of the save dialog's options as the program saves it, once in a
// fresh program and once after another picture of each kind was opened
// (the same bytes), and read back by our reader, ImageMagick and Pillow.
// A picture the file holds comes back exactly; one it does not, within the
// promise of the reduction, pixel by pixel. Every case comes from a seed
// and names it: a failure repeats from its seed.
//
// `make test` runs a few hundred cases in shards; scripts/save-table runs
// tens of thousands and counts them by format, layout and option.

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "tests/e2e/PeerFileCoding.h"
#include "tests/e2e/ProgramTestSupport.h"
#include "tests/e2e/SaveTable.h"
#include "tests/imaging/io/PeerSupport.h"

#include "app/CipherList.h"
#include "app/PhraseCipher.h"
#include "app/TAppImago.h"
#include "app/TFileBeingOpened.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/IEIOTypes.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/view/TfIOPreviews.h"
#include "rtl/FileUtils.h"
#include "rtl/TStream.h"
#include "rtl/StrUtils.h"
#include "ui/NewControl.h"
#include "ui/TCheckBox.h"
#include "ui/TComboBox.h"
#include "ui/TEdit.h"
#include "ui/TPageControl.h"
#include "ui/TPanel.h"
#include "ui/TTrackBar.h"
#include "ui/TUpDown.h"

using namespace savetable;

namespace {

uint64_t EnvNumber(const char* Name, uint64_t Default) {
  const char* v = std::getenv(Name);
  return v && *v ? std::strtoull(v, nullptr, 10) : Default;
}

// ---- the program's roads, on a view of the main window's kind

// A view as the main window's, with its own input/output component: a fresh
// one is the picture road of a fresh program.
class TRoadView {
 public:
  TRoadView() : view_(NewControl<TAppImago>(nullptr, "", frmMain)) { view_->SetVisible(false); }
  ~TRoadView() { view_->Free(); }
  TImagoIO* IO() { return view_->GetIO(); }
  TIEBitmap* Bitmap() { return view_->GetIEBitmap(); }

  // Opened as the open road reads a file plainly; false when refused.
  bool Open(const std::string& Path) {
    TFileBeingOpened file(Path);
    TFileStream* stream = file.ReadThroughStream() ? file.StreamIfOpens() : nullptr;
    if (stream)
      IO()->LoadFromFileStream(stream, file.Route());
    else
      IO()->LoadFromFile(Path);
    return !IO()->Aborted();
  }

  // Saved as the save road saves: the JPEG quality of the options (100
  // until the user sets another), the type of the name the save dialog
  // took, the dialog's choice through its Advanced button, then the writer
  // of the name's extension. Empty when the save is refused.
  std::vector<uint8_t> Save(const std::string& Name, const TChoice& Choice) {
    TIOParamsVals* p = IO()->Params();
    const int32_t ownQuality = p->JpegQuality;
    p->JpegQuality = 100;
    const int32_t type = FindFileTypeByExtension(ExtractFileExt(Name));
    p->FileType = type;
    if (Choice.dialog) {
      const TPageSpec* page = PageForType(type);
      EXPECT_NE(page, nullptr);
      bool shown = false;
      RunModalSteps({[&] {
                      auto* form = dynamic_cast<TfIOPreviews*>(Screen->ActiveForm());
                      if (!form) return;
                      shown = true;
                      ApplyChoice(form, *page, Choice);
                    }},
                    [&] { IO()->DoPreviews(FindFormatInfo(type)->DialogPages); });
      EXPECT_TRUE(shown) << "the Advanced button showed no parameter dialog";
    }
    p->FileName = Name;
    written_.Assign(p);
    TMemoryStream out;
    IO()->SaveToStream(&out, type);
    p->JpegQuality = ownQuality;
    if (IO()->Aborted()) return {};
    const auto* b = static_cast<const uint8_t*>(out.Memory());
    return std::vector<uint8_t>(b, b + out.Size());
  }
  // The record as the last save took it.
  const TIOParamsVals& Written() const { return written_; }

 private:
  TAppImago* view_;
  TIOParamsVals written_{nullptr};
};

// The fields of two records that a writer reads and that differ, as
// "name before -> after".
std::string ParamsDifference(const TIOParamsVals& A, const TIOParamsVals& B) {
  std::string out;
  auto field = [&](const char* Name, auto a, auto b) {
    if (a == b) return;
    if (!out.empty()) out += ", ";
    out += std::string(Name) + " " + std::to_string(a) + " -> " + std::to_string(b);
  };
  auto colour = [&](const char* Name, const TRGB& a, const TRGB& b) {
    field(Name, uint32_t(a.r) << 16 | uint32_t(a.g) << 8 | a.b, uint32_t(b.r) << 16 | uint32_t(b.g) << 8 | b.b);
  };
  field("BitsPerSample", A.BitsPerSample, B.BitsPerSample);
  field("SamplesPerPixel", A.SamplesPerPixel, B.SamplesPerPixel);
  field("TiffCompression", int(A.TiffCompression), int(B.TiffCompression));
  field("TiffPhotometric", int(A.TiffPhotometric), int(B.TiffPhotometric));
  field("TiffPlanarConfig", A.TiffPlanarConfig, B.TiffPlanarConfig);
  field("TiffFillOrder", A.TiffFillOrder, B.TiffFillOrder);
  field("TiffPageNumber", A.TiffPageNumber, B.TiffPageNumber);
  field("TiffPageCount", A.TiffPageCount, B.TiffPageCount);
  field("TiffXPos", A.TiffXPos, B.TiffXPos);
  field("TiffJpegQuality", A.TiffJpegQuality, B.TiffJpegQuality);
  field("GifTransparent", int(A.GifTransparent), int(B.GifTransparent));
  colour("GifTranspColor", A.GifTranspColor, B.GifTranspColor);
  colour("GifBackground", A.GifBackground, B.GifBackground);
  field("GifInterlaced", int(A.GifInterlaced), int(B.GifInterlaced));
  field("GifDelayTime", A.GifDelayTime, B.GifDelayTime);
  field("GifXPos", A.GifXPos, B.GifXPos);
  field("GifWinWidth", A.GifWinWidth, B.GifWinWidth);
  field("GifRatio", A.GifRatio, B.GifRatio);
  field("GifAction", int(A.GifAction), int(B.GifAction));
  field("GifVersion", A.GifVersion == "GIF89a", B.GifVersion == "GIF89a");
  field("JpegColorSpace", int(A.JpegColorSpace), int(B.JpegColorSpace));
  field("JpegQuality", A.JpegQuality, B.JpegQuality);
  field("JpegProgressive", int(A.JpegProgressive), int(B.JpegProgressive));
  field("JpegDCTMethod", int(A.JpegDCTMethod), int(B.JpegDCTMethod));
  field("J2000ColorSpace", int(A.J2000ColorSpace), int(B.J2000ColorSpace));
  field("J2000Rate", A.J2000Rate, B.J2000Rate);
  field("PcxVersion", A.PcxVersion, B.PcxVersion);
  field("PcxCompression", int(A.PcxCompression), int(B.PcxCompression));
  field("BmpVersion", int(A.BmpVersion), int(B.BmpVersion));
  field("BmpCompression", int(A.BmpCompression), int(B.BmpCompression));
  field("PngInterlaced", int(A.PngInterlaced), int(B.PngInterlaced));
  colour("PngBackground", A.PngBackground, B.PngBackground);
  field("PngFilter", int(A.PngFilter), int(B.PngFilter));
  field("PngCompression", A.PngCompression, B.PngCompression);
  field("TgaCompressed", int(A.TgaCompressed), int(B.TgaCompressed));
  colour("TgaBackground", A.TgaBackground, B.TgaBackground);
  field("TgaGrayLevel", int(A.TgaGrayLevel), int(B.TgaGrayLevel));
  field("TgaXPos", A.TgaXPos, B.TgaXPos);
  field("TgaAspectRatio", A.TgaAspectRatio, B.TgaAspectRatio);
  field("TgaGamma", A.TgaGamma, B.TgaGamma);
  field("IcoBitCount", A.IcoBitCount[0], B.IcoBitCount[0]);
  field("IcoSize", A.IcoSizes[0][0], B.IcoSizes[0][0]);
  colour("IcoBackground", A.IcoBackground, B.IcoBackground);
  field("ColorMap", A.ColorMapCount(), B.ColorMapCount());
  field("DpiX", A.DpiX(), B.DpiX());
  field("DpiY", A.DpiY(), B.DpiY());
  field("Orientation", A.TiffOrientation(), B.TiffOrientation());
  field("ImageIndex", A.ImageIndex, B.ImageIndex);
  field("IsNativePixelFormat", int(A.IsNativePixelFormat), int(B.IsNativePixelFormat));
  field("EXIFHasData", int(A.EXIFHasData), int(B.EXIFHasData));
  return out.empty() ? "no field of the record" : out;
}

TRead ReadOf(TIEBitmap* B) {
  TRead r;
  r.width = B->Width();
  r.height = B->Height();
  r.rgba.resize(size_t(r.width) * size_t(r.height) * 4);
  const bool alpha = B->HasAlphaChannel();
  for (int32_t y = 0; y < r.height; ++y)
    for (int32_t x = 0; x < r.width; ++x) {
      const TRGB c = B->GetPixelRGB(x, y);
      uint8_t* p = &r.rgba[(size_t(y) * size_t(r.width) + size_t(x)) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = alpha ? B->GetAlpha(x, y) : 255;
    }
  return r;
}

// The generator's picture at 8 bits, as a reader should show its source.
TRead ReadOf(const savetable::TPicture& P) {
  TRead r;
  r.width = P.width;
  r.height = P.height;
  r.rgba.resize(size_t(P.width) * size_t(P.height) * 4);
  for (int32_t y = 0; y < P.height; ++y)
    for (int32_t x = 0; x < P.width; ++x)
      for (int c = 0; c < 4; ++c) r.rgba[(size_t(y) * size_t(P.width) + size_t(x)) * 4 + size_t(c)] = P.At8(x, y, c);
  return r;
}

// The first pixel where two reads differ by more than Tolerance (colour
// under transparent pixels aside); empty when none does.
std::string Difference(const TRead& Want, const TRead& Got, int32_t Tolerance) {
  if (Want.width != Got.width || Want.height != Got.height)
    return "size " + std::to_string(Got.width) + " x " + std::to_string(Got.height);
  for (int32_t y = 0; y < Want.height; ++y)
    for (int32_t x = 0; x < Want.width; ++x) {
      const uint8_t *w = Want.At(x, y), *g = Got.At(x, y);
      for (int c = 0; c < 4; ++c)
        if ((c == 3 || w[3] != 0) && std::abs(int32_t(w[c]) - int32_t(g[c])) > Tolerance) {
          char s[96];
          std::snprintf(s, sizeof s, "pixel %d,%d is %02X%02X%02X/%d, not %02X%02X%02X/%d", x, y, g[0], g[1], g[2], g[3],
                        w[0], w[1], w[2], w[3]);
          return s;
        }
    }
  return {};
}

// ---- the peers

// Pillow's reading of each file into File + ".pillow": "width height n", a
// line feed, the n palette entries the file holds (up to the last one a
// pixel uses, its transparent entries aside) as red, green and blue, then
// the pixels as RGBA.
std::string PillowCommand(const std::vector<std::string>& Files) {
  std::string cmd = std::string(peer::kPython) +
                    " -c 'import sys, PIL.Image\n"
                    "for f in sys.argv[1:]:\n"
                    " try:\n"
                    "  im = PIL.Image.open(f); pal = b\"\"; n = 0\n"
                    "  if im.mode == \"P\":\n"
                    "   p = im.getpalette() or []; t = im.info.get(\"transparency\"); top = im.getextrema()[1]\n"
                    "   for i in range(min(len(p) // 3, top + 1)):\n"
                    "    if (isinstance(t, int) and i == t) or (isinstance(t, bytes) and i < len(t) and t[i] == 0): continue\n"
                    "    pal += bytes(p[3 * i:3 * i + 3]); n += 1\n"
                    "  elif im.mode in (\"I\", \"I;16\", \"I;16B\", \"I;16L\"):\n"
                    "   im = im.convert(\"I\").point(lambda v: v * (1 / 257)).convert(\"L\")\n"
                    "  elif im.mode == \"1\":\n"
                    "   pal = bytes([0, 0, 0, 255, 255, 255]); n = 2\n"
                    "  b = im.convert(\"RGBA\").tobytes()\n"
                    "  open(f + \".pillow\", \"wb\").write(b\"%d %d %d\\n\" % (im.width, im.height, n) + pal + b)\n"
                    " except Exception: pass'";
  for (const std::string& f : Files) cmd += " '" + f + "'";
  return cmd;
}

bool ReadPillow(const std::string& File, TRead& R) {
  const std::vector<uint8_t> d = peer::ReadFile(File + ".pillow");
  size_t i = 0;
  int64_t v[3] = {0, 0, 0};
  for (int64_t& x : v) {
    while (i < d.size() && d[i] == ' ') ++i;
    while (i < d.size() && std::isdigit(d[i])) x = x * 10 + (d[i++] - '0');
  }
  if (i >= d.size() || d[i] != '\n') return false;
  ++i;
  R.width = int32_t(v[0]);
  R.height = int32_t(v[1]);
  R.palette.clear();
  for (int64_t k = 0; k < v[2] && i + 3 <= d.size(); ++k, i += 3)
    R.palette.push_back(uint32_t(d[i]) << 16 | uint32_t(d[i + 1]) << 8 | d[i + 2]);
  R.rgba.assign(d.begin() + std::ptrdiff_t(i), d.end());
  return R.rgba.size() == size_t(R.width) * size_t(R.height) * 4;
}

std::string MagickCommand(const std::string& File) {
  return std::string(peer::kConvert) + " '" + File + "[0]' -depth 8 pam:'" + File + ".magick.pam'";
}

bool ReadMagick(const std::string& File, TRead& R) {
  peer::PNM pnm;
  if (!peer::ReadPNM(File + ".magick.pam", pnm) || pnm.depth < 1) return false;
  R.width = pnm.width;
  R.height = pnm.height;
  R.rgba.assign(size_t(R.width) * size_t(R.height) * 4, 255);
  const int32_t max = pnm.maxval;
  auto scale = [max](uint16_t s) { return uint8_t(max == 255 ? s : (s * 255 + max / 2) / std::max(1, max)); };
  for (size_t k = 0; k < size_t(R.width) * size_t(R.height); ++k) {
    const uint16_t* s = &pnm.samples[k * size_t(pnm.depth)];
    const bool grey = pnm.depth <= 2;
    R.rgba[k * 4] = scale(s[0]);
    R.rgba[k * 4 + 1] = scale(grey ? s[0] : s[1]);
    R.rgba[k * 4 + 2] = scale(grey ? s[0] : s[2]);
    if (pnm.depth == 2 || pnm.depth == 4) R.rgba[k * 4 + 3] = scale(s[grey ? 1 : 3]);
  }
  return true;
}

// Runs the commands, three at a time.
void RunAll(const std::string& Dir, const std::vector<std::string>& Commands) {
  std::string list;
  for (size_t i = 0; i < Commands.size(); ++i) {
    const std::string script = Dir + "/command-" + std::to_string(i) + ".sh";
    std::ofstream(script) << Commands[i] << "\n";
    list += script + "\n";
  }
  std::ofstream(Dir + "/commands") << list;
  peer::Run("xargs -P 3 -n 1 sh < '" + Dir + "/commands' > /dev/null 2>&1");
}

// The loss of the JPEG library's own tools on the picture at a quality,
// chroma halved both ways as the program codes it.
double PeerJpegPsnr(const std::string& Dir, const TRead& Picture, int32_t Quality) {
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < Picture.rgba.size(); i += 4)
    rgb.insert(rgb.end(), {Picture.rgba[i], Picture.rgba[i + 1], Picture.rgba[i + 2]});
  peer::WritePPM(Dir + "/peer.ppm", Picture.width, Picture.height, rgb);
  peer::Image back;
  if (!peer::Run("/usr/bin/cjpeg -quality " + std::to_string(Quality) + " -sample 2x2 '" + Dir + "/peer.ppm' > '" +
                 Dir + "/peer.jpg' && /usr/bin/djpeg -pnm '" + Dir + "/peer.jpg' > '" + Dir + "/peer-back.ppm'") ||
      !peer::ReadPNM(Dir + "/peer-back.ppm", back))
    return INFINITY;
  TRead theirs;
  theirs.width = back.width;
  theirs.height = back.height;
  theirs.rgba = back.rgba;
  TRead opaque = Picture;
  for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
  return Psnr(opaque, theirs, false);
}

// The loss of OpenJPEG's own tools on the picture (its alpha too where
// the file keeps it) cut to a rate in a file of the same kind (Ext), as
// many resolutions as the program codes; 0 when the tools refuse so small a
// picture.
double PeerJ2kPsnr(const std::string& Dir, const std::string& Ext, TRead Picture, bool Grey, bool Alpha, double Rate) {
  const int32_t depth = (Grey ? 1 : 3) + (Alpha ? 1 : 0);
  std::string head = "P7\nWIDTH " + std::to_string(Picture.width) + "\nHEIGHT " + std::to_string(Picture.height) +
                     "\nDEPTH " + std::to_string(depth) + "\nMAXVAL 255\nTUPLTYPE " +
                     (Grey ? "GRAYSCALE" : "RGB") + (Alpha ? "_ALPHA" : "") + "\nENDHDR\n";
  std::string body;
  for (size_t i = 0; i < Picture.rgba.size(); i += 4) {
    if (Grey) {
      body += char(Picture.rgba[i]);
    } else {
      body.append(reinterpret_cast<const char*>(&Picture.rgba[i]), 3);
    }
    if (Alpha) body += char(Picture.rgba[i + 3]);
    if (!Alpha) Picture.rgba[i + 3] = 255;
  }
  std::ofstream(Dir + "/peer.pam", std::ios::binary) << head << body;
  int32_t levels = 1;
  while (levels < 6 && (std::min(Picture.width, Picture.height) >> levels) > 0) ++levels;
  peer::PNM back;
  const std::string coded = Dir + "/peer." + Ext;
  if (!peer::Run("opj_compress -i '" + Dir + "/peer.pam' -o '" + coded + "' -r " + std::to_string(1 / Rate) + " -n " +
                 std::to_string(levels) + " > /dev/null && opj_decompress -i '" + coded + "' -o '" + Dir +
                 "/peer.pnm' > /dev/null") ||
      !peer::ReadPNM(Dir + "/peer.pnm", back) || back.width != Picture.width || back.height != Picture.height)
    return 0;
  TRead theirs = Picture;
  for (size_t k = 0; k < size_t(back.width) * size_t(back.height); ++k) {
    const uint16_t* s = &back.samples[k * size_t(back.depth)];
    for (int c = 0; c < 3; ++c) theirs.rgba[k * 4 + size_t(c)] = uint8_t(s[Grey ? 0 : c]);
    theirs.rgba[k * 4 + 3] = Alpha ? uint8_t(s[back.depth - 1]) : 255;
  }
  return Psnr(Picture, theirs, Alpha);
}

// The precision of a JPEG-2000 file's first component, from the code
// stream's size marker (0 when not found).
int J2000Precision(const std::vector<uint8_t>& D) {
  for (size_t i = 0; i + 42 < D.size(); ++i)
    if (D[i] == 0xFF && D[i + 1] == 0x51) return (D[i + 40] & 0x7F) + 1;
  return 0;
}

// The components of a JPEG-2000 file, from the code stream's size marker
// (0 when not found).
int J2000Components(const std::vector<uint8_t>& D) {
  for (size_t i = 0; i + 42 < D.size(); ++i)
    if (D[i] == 0xFF && D[i + 1] == 0x51) return D[i + 38] << 8 | D[i + 39];
  return 0;
}

// Whether a PCX header at At says three planes with bytes past the
// picture's width in each (the even count the format asks for).
bool PaddedPlanes(const std::vector<uint8_t>& F, size_t At) {
  if (F.size() < At + 128 || F[At + 65] != 3) return false;
  const uint32_t width = (F[At + 8] | F[At + 9] << 8) - (F[At + 4] | F[At + 5] << 8) + 1;
  return uint32_t(F[At + 66] | F[At + 67] << 8) > width;
}

// Peers that misread files whoever writes them (shown on the peers' own
// files or on files made here byte by byte, in the save matrix and below),
// and files a peer's policy refuses: such a reading is not judged.
bool PeerMisreads(const std::string& Reader, const std::string& Ext, const std::vector<uint8_t>& File,
                  int32_t Width, int32_t Height) {
  // ImageMagick's policy here: no side over 16K pixels.
  if (Reader == "ImageMagick" && (Width > 16384 || Height > 16384)) return true;
  const bool onePlanePcx = File.size() > 128 && File[65] == 1;
  if (Reader == "ImageMagick" && Ext == "pcx" && onePlanePcx && File[3] == 1) return true;
  if (Reader == "Pillow" && Ext == "pcx" && PaddedPlanes(File, 0)) return true;
  if (Ext == "dcx" && File.size() > 8) {
    const size_t page = File[4] | File[5] << 8 | File[6] << 16 | size_t(File[7]) << 24;
    const bool onePlane = File.size() > page + 128 && File[page + 65] == 1;
    if (Reader == "ImageMagick" && onePlane && File[page + 3] == 1) return true;
    if (Reader == "Pillow" && onePlane && File[page + 3] == 8) return true;
    if (Reader == "Pillow" && PaddedPlanes(File, page)) return true;
  }
  // Run-length coded 4-bit bitmaps.
  if (Reader == "Pillow" && Ext == "bmp" && File.size() > 34 && File[30] == 2) return true;
  if (Reader == "Pillow" && (Ext == "jp2" || Ext == "j2k") && J2000Precision(File) < 8) return true;
  // ImageMagick reads a bare code stream of two components as grey without
  // its alpha, also one OpenJPEG's own tool writes from grey and alpha.
  if (Reader == "ImageMagick" && Ext == "j2k" && J2000Components(File) == 2) return true;
  return false;
}

struct TCell {
  TCase c;
  std::string source, file, ext;
  TRead shown;
  THolds holds;
  bool alpha = false;  // the picture held an alpha channel
  bool mono = false;   // the picture held one bit a pixel
  int32_t photometric = 0, bits = 0;  // the record's as the save took it
  int32_t tiffQuality = 80;
  // A picture held at 16 bits a sample: its red, green and blue.
  std::vector<uint16_t> shown16;
  int32_t quality = 100;
  std::vector<uint8_t> bytes;
};

// ---- losses the program is known to have, each mended apart: the table
// reports them and does not fail on them. Each entry goes when its fault is
// mended (the cases then count as the rest do).
struct TKnownLoss {
  const char* reason;
  std::function<bool(const TCell&, const std::string& Road, const std::string& Why)> applies;
};
const std::vector<TKnownLoss>& KnownLosses() {
  static const std::vector<TKnownLoss> losses = {
      {"the bitmap and Targa readers take an alpha of 0 everywhere for none (files of writers that leave it 0); "
       "ImageMagick and Pillow show such a file wholly transparent where its header names the alpha",
       [](const TCell& C, const std::string&, const std::string&) {
         bool none = true;
         for (size_t i = 3; i < C.c.picture.rgba.size() && none; i += 4) none = C.c.picture.rgba[i] == 0;
         const std::string source = Sources()[C.c.source].ext;
         return none && (C.ext == "bmp" || C.ext == "tga" || source == "bmp" || source == "tga");
       }},
  };
  return losses;
}

// ---- a shard of the table

struct TTally {
  std::map<std::string, std::array<int32_t, 3>> counts;  // "format | layout | option" -> outcomes
  std::vector<std::string> failures, known;
  int32_t cases = 0;
};

class SaveTableTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (!peer::Available(peer::kConvert) || !peer::HasPillow())
      GTEST_SKIP() << "ImageMagick or Pillow is not installed";
    StartProgram();
  }

  std::string Pic(const std::string& Name) { return dir_ + "/pics/" + Name; }

  void Write(const std::string& Path, const std::vector<uint8_t>& Bytes) {
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  }

  // Runs the cases of seeds First .. First + Count - 1, each compared after
  // every Stride-th picture of those opened before (all of them at 1).
  TTally RunCases(uint64_t First, uint64_t Count, size_t Stride);
};

TTally SaveTableTest::RunCases(uint64_t First, uint64_t Count, size_t Stride) {
  TTally tally;
  std::vector<TCell> cells;
  auto known = [&](const TCell& cell, const std::string& road, const std::string& why) -> const char* {
    for (const TKnownLoss& k : KnownLosses())
      if (k.applies(cell, road, why)) return k.reason;
    return nullptr;
  };
  auto fail = [&](const TCell& cell, const std::string& road, const std::string& why) {
    const std::string line = cell.c.Name() + ", " + road + ": " + why;
    if (const char* reason = known(cell, road, why))
      tally.known.push_back(line + " [" + reason + "]");
    else
      tally.failures.push_back(line);
  };
  const std::vector<TPrevious>& previous = PreviousPictures();
  for (size_t k = 0; k < previous.size(); ++k) Write(Pic("previous-" + std::to_string(k) + "." + previous[k].ext), previous[k].file);

  for (uint64_t seed = First; seed < First + Count; ++seed) {
    TCell cell;
    cell.c = DrawCase(seed);
    const TCase& c = cell.c;
    const TLayout& layout = Layouts()[c.layout];
    cell.ext = Targets()[c.target].ext;
    cell.source = Pic("source-" + std::to_string(seed) + "." + Sources()[c.source].ext);
    Write(cell.source, Sources()[c.source].write(c.picture, layout));
    ++tally.cases;
    const std::string name = Pic("saved-" + std::to_string(seed) + "." + cell.ext);
    std::vector<uint8_t> fresh;
    TIOParamsVals freshParams(nullptr);
    {
      TRoadView view;
      if (!view.Open(cell.source)) {
        fail(cell, "our reader", "refuses the source");
        continue;
      }
      cell.shown = ReadOf(view.Bitmap());
      // The source read as it was made.
      const std::string d = Difference(ReadOf(c.picture), cell.shown, c.picture.sixteen ? 1 : 0);
      if (!d.empty()) fail(cell, "our reader", "reads the source otherwise: " + d);
      fresh = view.Save(name, c.choice);
      freshParams.Assign(&view.Written());
      cell.alpha = view.Bitmap()->HasAlphaChannel();
      cell.mono = view.Bitmap()->PixelFormat() == ieMono1;
      if (view.Bitmap()->PixelFormat() == ieRGB48 || view.Bitmap()->PixelFormat() == ieGray16) {
        TIEBitmap* b = view.Bitmap();
        const bool grey = b->PixelFormat() == ieGray16;
        for (int32_t y = 0; y < b->Height(); ++y) {
          const auto* row = reinterpret_cast<const uint16_t*>(b->GetScanline(y));
          for (int32_t x = 0; x < b->Width(); ++x)
            for (int k = 0; k < 3; ++k) cell.shown16.push_back(grey ? row[x] : row[size_t(x) * 3 + size_t(k)]);
        }
      }
      cell.holds = WhatTheFileHolds(cell.ext, view.Written(), cell.alpha);
      cell.quality = view.Written().JpegQuality;
      cell.photometric = view.Written().TiffPhotometric;
      cell.tiffQuality = view.Written().TiffJpegQuality;
      cell.bits = view.Written().BitsPerSample;
    }
    const TTarget& t = Targets()[c.target];
    const bool tooLarge = c.picture.width > t.maxWidth || c.picture.height > t.maxHeight;
    if (fresh.empty()) {
      if (!tooLarge) fail(cell, "the save", "refused");
      continue;
    }
    for (size_t k = seed % Stride; k < previous.size(); k += Stride) {
      TRoadView view;
      view.Open(Pic("previous-" + std::to_string(k) + "." + previous[k].ext));
      if (!view.Open(cell.source)) continue;
      const std::vector<uint8_t> after = view.Save(name, c.choice);
      if (after != fresh) {
        size_t at = 0;
        while (at < after.size() && at < fresh.size() && after[at] == fresh[at]) ++at;
        fail(cell, "after " + previous[k].name,
             "other bytes from byte " + std::to_string(at) + " of " + std::to_string(fresh.size()) + " (" +
                 std::to_string(after.size()) + "); the record: " + ParamsDifference(freshParams, view.Written()));
      }
    }
    cell.file = name;
    cell.bytes = fresh;
    Write(name, fresh);
    cells.push_back(std::move(cell));
  }

  std::vector<std::string> commands, files;
  for (const TCell& cell : cells) {
    commands.push_back(MagickCommand(cell.file));
    if (!cell.shown16.empty())
      commands.push_back(std::string(peer::kConvert) + " '" + cell.file + "[0]' -depth 16 pam:'" + cell.file +
                         ".magick16.pam'");
    files.push_back(cell.file);
  }
  commands.push_back(PillowCommand(files));
  RunAll(dir_ + "/pics", commands);

  for (const TCell& cell : cells) {
    const TCase& c = cell.c;
    const TLayout& layout = Layouts()[c.layout];
    TRead pillow;
    const bool pillowRead = ReadPillow(cell.file, pillow);
    double peerPsnr = 0;
    if (cell.holds.jpeg) peerPsnr = PeerJpegPsnr(dir_ + "/pics", cell.shown, cell.quality);
    if (cell.ext == "tif" && cell.holds.lossy > 0) peerPsnr = PeerJpegPsnr(dir_ + "/pics", cell.shown, cell.tiffQuality);
    bool seeThrough = false;
    for (size_t i = 3; i < cell.shown.rgba.size(); i += 4) seeThrough = seeThrough || cell.shown.rgba[i] != 255;
    // A black-and-white picture is coded at one bit a sample, which the
    // rate cuts to an eighth of the bytes of one of 8 bits: the rate is all
    // it promises (the peer's tools code no sample of one bit).
    if (cell.holds.j2kRate > 0 && !(cell.mono && !seeThrough))
      peerPsnr = PeerJ2kPsnr(dir_ + "/pics", cell.ext, cell.shown, cell.holds.grey || cell.mono, seeThrough,
                             cell.holds.j2kRate);
    TOutcome worst = TOutcome::kExact;
    auto judge = [&](const std::string& reader, bool read, TRead back) {
      if (PeerMisreads(reader, cell.ext, cell.bytes, cell.shown.width, cell.shown.height)) return;
      if (!read) {
        // Pillow reads no wireless bitmap.
        if (reader == "Pillow" && cell.ext == "wbmp") return;
        fail(cell, reader, "refuses the file");
        worst = TOutcome::kLost;
        return;
      }
      if (pillowRead && back.palette.empty()) back.palette = pillow.palette;
      const TVerdict v = Judge(cell.shown, c.picture.sixteen, cell.holds, back, peerPsnr);
      if (v.outcome == TOutcome::kLost) fail(cell, reader, v.why + " [" + cell.holds.Describe() + "]");
      worst = std::max(worst, v.outcome);
    };
    {
      TOwned<TImagoIO> io(new TImagoIO(nullptr));
      io->LoadFromFile(cell.file);
      judge("our reader", !io->Aborted(), io->Aborted() ? TRead() : ReadOf(io->IEBitmap()));
    }
    TRead magick;
    const bool magickRead = ReadMagick(cell.file, magick);
    judge("ImageMagick", magickRead, magick);
    judge("Pillow", pillowRead, pillow);
    // A picture of 16 bits a sample in a file that holds 16 (samples that
    // are no 8-bit value widened) comes back in all 16.
    peer::PNM wide;
    if (!cell.shown16.empty() && !PeerMisreads("ImageMagick", cell.ext, cell.bytes, cell.shown.width, cell.shown.height) &&
        peer::ReadPNM(cell.file + ".magick16.pam", wide) && wide.maxval == 65535 &&
        size_t(wide.width) * size_t(wide.height) * 3 == cell.shown16.size() && !cell.holds.jpeg &&
        cell.holds.j2kRate == 0) {
      bool sixteen = false;
      for (uint16_t v : wide.samples) sixteen = sixteen || v % 257 != 0;
      for (size_t k = 0; sixteen && k < cell.shown16.size(); ++k) {
        const size_t pixel = k / 3;
        if (cell.shown.rgba[pixel * 4 + 3] == 0) continue;
        const uint16_t got = wide.samples[pixel * size_t(wide.depth) + (wide.depth < 3 ? 0 : k % 3)];
        if (got != cell.shown16[k]) {
          fail(cell, "ImageMagick at 16 bits", "sample " + std::to_string(k % 3) + " of pixel " + std::to_string(pixel) +
                                                   " is " + std::to_string(got) + ", not " +
                                                   std::to_string(cell.shown16[k]));
          worst = TOutcome::kLost;
          break;
        }
      }
    }
    const TPageSpec* page = PageForType(FindFileTypeByExtension(std::string(".") + cell.ext));
    tally.counts[cell.ext + " | " + layout.name + " | " + c.choice.Label(page)][size_t(worst)]++;
  }
  // The files of the shard, kept for a look at a failure.
  if (const char* keep = std::getenv("NOBRIVO_SAVE_TABLE_KEEP")) peer::Run("cp -r '" + dir_ + "/pics/.' '" + keep + "'");
  return tally;
}

// Prints a shard's counts and failures, and writes the counts where the
// script asks for them.
void Report(const TTally& T, uint64_t First) {
  if (const char* out = std::getenv("NOBRIVO_SAVE_TABLE_OUT")) {
    std::ofstream f(std::string(out) + "/counts-" + std::to_string(First) + ".tsv");
    for (const auto& [key, n] : T.counts) f << key << "\t" << n[0] << "\t" << n[1] << "\t" << n[2] << "\n";
    std::ofstream g(std::string(out) + "/failures-" + std::to_string(First) + ".txt");
    for (const std::string& s : T.failures) g << s << "\n";
    std::ofstream k(std::string(out) + "/known-" + std::to_string(First) + ".txt");
    for (const std::string& s : T.known) k << s << "\n";
  }
  int32_t outcome[3] = {0, 0, 0};
  for (const auto& [key, n] : T.counts)
    for (int i = 0; i < 3; ++i) outcome[i] += n[size_t(i)];
  std::printf("%d cases from seed %llu: %d exact, %d within promise, %d lost; %zu known losses\n", T.cases,
              static_cast<unsigned long long>(First), outcome[0], outcome[1], outcome[2], T.known.size());
  for (const std::string& s : T.known) std::printf("  known: %s\n", s.c_str());
}

// ---- the table's shards: a sample of it in every run

class SaveTableShard : public SaveTableTest, public ::testing::WithParamInterface<int> {};

TEST_P(SaveTableShard, SavedPicturesComeBackAsTheFileHoldsThem) {
  const uint64_t count = EnvNumber("NOBRIVO_SAVE_TABLE_COUNT", 50);
  const uint64_t first = EnvNumber("NOBRIVO_SAVE_TABLE_FIRST", 1) + uint64_t(GetParam()) * count;
  const size_t stride = size_t(EnvNumber("NOBRIVO_SAVE_TABLE_STRIDE", 11));
  const TTally t = RunCases(first, count, std::max<size_t>(1, stride));
  Report(t, first);
  for (const std::string& f : t.failures) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Seeds, SaveTableShard, ::testing::Range(0, int(EnvNumber("NOBRIVO_SAVE_TABLE_SHARDS", 5))));

// ---- the table holds what the dialog offers

// Every control the program's save-parameter dialog shows on a page, for
// every format of the save dialog's list, is a control of the generator's
// table with as many items; and every extension the save dialog offers is
// a target.
TEST_F(SaveTableTest, TheTableHoldsEveryOptionTheSaveDialogOffers) {
  std::set<std::string> targets;
  for (const TTarget& t : Targets()) targets.insert(t.ext);
  const std::string filter = frmMain->SaveImagoDialog1->Filter();
  for (size_t at = filter.find("*."); at != std::string::npos; at = filter.find("*.", at + 2)) {
    const std::string ext = filter.substr(at + 2, filter.find_first_of("|;", at) - at - 2);
    EXPECT_TRUE(targets.count(LowerCase(ext))) << "the save dialog offers ." << ext;
  }
  RefreshGIFFormatInfo();
  for (int32_t i = 0; i < FormatCount(); ++i)
    if (FormatAt(i)->WriteProc && FormatAt(i)->ReadProc) {
      bool named = false;
      for (const TTarget& t : Targets()) named = named || FindFileTypeByExtension(t.ext) == FormatAt(i)->TypeId;
      EXPECT_TRUE(named) << FormatAt(i)->Description;
    }

  TRoadView view;
  for (int32_t type : {ieftJPEG, ieftTIFF, ieftGIF, ieftBMP, ieftPCX, ieftPNG, ieftTGA, ieftJP2}) {
    SCOPED_TRACE(FindFormatInfo(type)->Description);
    const TPageSpec* spec = PageForType(type);
    ASSERT_NE(spec, nullptr);
    view.IO()->Params()->FileType = type;
    RunModalSteps({[&] {
                    auto* form = dynamic_cast<TfIOPreviews*>(Screen->ActiveForm());
                    ASSERT_NE(form, nullptr);
                    EXPECT_EQ(form->ActivePage(), spec->page);
                    std::set<TControl*> known;
                    for (const TControlSpec& c : spec->controls) {
                      known.insert(c.control(form));
                      for (const auto& other : c.companions) known.insert(other(form));
                      if (c.kind == TControlKind::kList) {
                        EXPECT_EQ(static_cast<TComboBox*>(c.control(form))->Items()->Count(), c.items) << c.name;
                      }
                    }
                    TWinControl* sheet = form->Sheets[spec->page];
                    for (int i = 0; i < form->ComponentCount(); ++i) {
                      auto* control = dynamic_cast<TControl*>(form->Components(i));
                      if (!control) continue;
                      const bool editing = dynamic_cast<TComboBox*>(control) || dynamic_cast<TCheckBox*>(control) ||
                                           dynamic_cast<TEdit*>(control) || dynamic_cast<TTrackBar*>(control) ||
                                           dynamic_cast<TUpDown*>(control) ||
                                           (dynamic_cast<TPanel*>(control) && control->OnClick);
                      if (!editing) continue;
                      bool onPage = false, visible = true;
                      for (TControl* c = control; c; c = c->Parent()) {
                        visible = visible && c->Visible();
                        onPage = onPage || c == sheet;
                      }
                      if (onPage && visible) {
                        EXPECT_TRUE(known.count(control)) << "a control the table lacks, at " << control->Left() << ","
                                                          << control->Top();
                      }
                    }
                    form->Button2->Click();
                  }},
                  [&] { view.IO()->DoPreviews(FindFormatInfo(type)->DialogPages); });
  }
}

}  // namespace

namespace {

int32_t CipherIndex(const std::string& Name) {
  for (size_t i = 0; i < kCipherNames.size(); ++i)
    if (Name == kCipherNames[i]) return int32_t(i);
  return -1;
}

// The plain file of a case as the program's road saves it fresh; empty when
// the save is refused.
std::vector<uint8_t> SavedFresh(const TCase& C, const std::string& Source, const std::string& Name) {
  TRoadView view;
  if (!view.Open(Source)) return {};
  return view.Save(Name, C.choice);
}

// Every cipher of the program's list that a peer holds, Rijndael among
// them: files of the table coded as the encrypted-save road codes them
// (pieces of 4096 bytes, a short end, a file shorter than a block) are the
// independent coder's coding of the plain files.
TEST_F(SaveTableTest, EncryptedFilesAreTheIndependentCodersCodingForEveryCipherBothHold) {
  ASSERT_GE(peercoding::CipherNames().size(), 20u);
  std::vector<std::vector<uint8_t>> plains;
  for (uint64_t seed = 1; plains.size() < 3; ++seed) {
    const TCase c = DrawCase(seed);
    const std::string source = Pic("source." + std::string(Sources()[c.source].ext));
    Write(source, Sources()[c.source].write(c.picture, Layouts()[c.layout]));
    std::vector<uint8_t> bytes = SavedFresh(c, source, Pic("saved." + std::string(Targets()[c.target].ext)));
    if (!bytes.empty()) plains.push_back(std::move(bytes));
  }
  std::vector<uint8_t> longer;
  while (longer.size() < 3 * 4096 + 1001)
    for (const auto& p : plains) longer.insert(longer.end(), p.begin(), p.end());
  longer.resize(3 * 4096 + 1001);
  plains.push_back(longer);
  plains.push_back({0x42, 0x4D, 0x36});
  THashManager hash(nullptr);
  TCipherManager cipher(nullptr);
  for (const std::string& name : peercoding::CipherNames()) {
    SCOPED_TRACE(name);
    const int32_t index = CipherIndex(name);
    ASSERT_GE(index, 0) << "not a cipher of the program's list";
    for (const auto& plain : plains) {
      const std::string phrase = "table " + std::to_string(plain.size());
      TMemoryStream in, out;
      in.WriteBuffer(plain.data(), int64_t(plain.size()));
      in.SetPosition(0);
      EncryptWithPhrase(cipher, hash, index, phrase, in, out);
      const auto* b = static_cast<const uint8_t*>(out.Memory());
      EXPECT_TRUE(std::vector<uint8_t>(b, b + out.Size()) == peercoding::Coded(name, phrase, plain))
          << "a file of " << plain.size() << " bytes";
    }
  }
  cipher.SetHashManager(nullptr);
}

// A sample of the table through the real main window: the picture opened
// by the open road, saved through the save dialog (the name typed, the
// Advanced button's page set as the case chooses, Save), then again after
// another picture was opened, and once encrypted under a cipher a peer
// holds. The files are the library road's bytes, and the encrypted one the
// peer's coding of them.
TEST_F(SaveTableTest, ASampleThroughTheMainWindowWritesTheTablesBytes) {
  // One case for each page of the dialog with its choice, and one saved as
  // opened.
  std::vector<TCase> cases;
  std::set<std::string> pages;
  for (uint64_t seed = 7000; cases.size() < 9 && seed < 9000; ++seed) {
    TCase c = DrawCase(seed);
    const TTarget& t = Targets()[c.target];
    if (c.picture.width > 400 || c.picture.height > 400) continue;
    const TPageSpec* page = PageForType(FindFileTypeByExtension(t.ext));
    const std::string key = c.choice.dialog && page ? std::to_string(int(page->page)) : std::string("none");
    if (pages.insert(key).second) cases.push_back(std::move(c));
  }
  ASSERT_EQ(cases.size(), 9u);
  const TPrevious& before = PreviousPictures()[size_t(cases.size()) % PreviousPictures().size()];
  const std::string previous = Pic("previous." + before.ext);
  Write(previous, before.file);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name());
    // Each case in a fresh program.
    if (&c != &cases.front()) {
      StopPlatform();
      StartPlatform();
      StartProgram();
    }
    const TTarget& t = Targets()[c.target];
    const std::string source = Pic("source-" + std::to_string(c.seed) + "." + Sources()[c.source].ext);
    Write(source, Sources()[c.source].write(c.picture, Layouts()[c.layout]));
    const std::vector<uint8_t> expected = SavedFresh(c, source, Pic("library." + std::string(t.ext)));
    if (expected.empty()) continue;
    const TPageSpec* page = PageForType(FindFileTypeByExtension(t.ext));
    // The save dialog's steps: the name typed, then Save, or the Advanced
    // button, the choice and Save.
    auto saveSteps = [&](const std::string& Name) -> std::vector<std::function<void()>> {
      if (c.choice.dialog) {
        return StepsThroughAdvanced(Name, [&](TfIOPreviews* form) { ApplyChoice(form, *page, c.choice); });
      }
      return {[this, Name] {
        ASSERT_NO_FATAL_FAILURE(TypeSaveName(Name));
        ClickSaveButton();
      }};
    };
    const std::string fresh = Pic("fresh-" + std::to_string(c.seed) + "." + t.ext);
    frmMain->OpenImage(source);
    WithSteps(saveSteps(fresh), [&] { ClickItem(frmMain->btnSave); });
    EXPECT_TRUE(peer::ReadFile(fresh) == expected) << "the main window wrote other bytes";

    // Encrypted, under a cipher a peer holds.
    const std::string cipher = peercoding::CipherNames()[c.seed % peercoding::CipherNames().size()];
    const std::string coded = Pic("coded-" + std::to_string(c.seed) + "." + t.ext);
    std::vector<std::function<void()>> steps = saveSteps(coded);
    steps.insert(steps.begin(), AnswerPassword(CipherIndex(cipher), "sample " + cipher));
    WithSteps(steps, [&] { ClickItem(frmMain->btnSaveCrypted); });
    EXPECT_TRUE(peer::ReadFile(coded) == peercoding::Coded(cipher, "sample " + cipher, expected))
        << "the encrypted file is not " << cipher << "'s coding of the plain one";

    // After another picture, the same bytes.
    frmMain->OpenImage(previous);
    frmMain->OpenImage(source);
    const std::string after = Pic("after-" + std::to_string(c.seed) + "." + t.ext);
    WithSteps(saveSteps(after), [&] { ClickItem(frmMain->btnSave); });
    EXPECT_TRUE(peer::ReadFile(after) == expected) << "other bytes after " << before.name;
  }
}

}  // namespace

namespace {

// The peers' misreadings the table skips that no other test shows, each on
// a file made here byte by byte as the formats describe them: Pillow drops
// the last pixel of a run-length coded 4-bit bitmap's literal run of an odd
// length, and reads a 24-bit PCX whose planes are padded to an even length
// (as the format asks) as if they were not; ImageMagick reads both.
TEST_F(SaveTableTest, PeerMisreadingsTheTableSkips) {
  auto magick = [&](const std::string& File, TRead& R) {
    return peer::Run(MagickCommand(File)) && ReadMagick(File, R);
  };
  auto pillow = [&](const std::string& File, TRead& R) { return peer::Run(PillowCommand({File})) && ReadPillow(File, R); };
  // Three pixels, indexes 1, 2, 3 of red, green and blue, in one literal run.
  std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 118, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                              4, 0, 2, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0};
  for (uint32_t c : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu}) bmp.insert(bmp.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
  bmp.resize(118, 0);
  bmp.insert(bmp.end(), {0, 3, 0x12, 0x30, 0, 0, 0, 1});
  bmp[2] = uint8_t(bmp.size());
  Write(Pic("odd-run.bmp"), bmp);
  TRead theirs, ours;
  ASSERT_TRUE(magick(Pic("odd-run.bmp"), ours));
  ASSERT_TRUE(pillow(Pic("odd-run.bmp"), theirs));
  ASSERT_EQ(ours.width, 3);
  EXPECT_EQ(ours.At(2, 0)[2], 255) << "ImageMagick: the third pixel is blue";
  EXPECT_EQ(theirs.At(2, 0)[2], 0) << "Pillow: the third pixel is index 0";
  EXPECT_TRUE(PeerMisreads("Pillow", "bmp", bmp, 3, 1));

  // One column of two grey pixels, 85 and 170, each plane of a row two
  // bytes, the second a pad.
  std::vector<uint8_t> pcx(128, 0);
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 0, pcx[3] = 8, pcx[10] = 1, pcx[65] = 3, pcx[66] = 2;
  for (uint8_t v : {uint8_t(85), uint8_t(170)})
    for (int plane = 0; plane < 3; ++plane) pcx.insert(pcx.end(), {v, 0});
  Write(Pic("padded.pcx"), pcx);
  ASSERT_TRUE(magick(Pic("padded.pcx"), ours));
  ASSERT_TRUE(pillow(Pic("padded.pcx"), theirs));
  EXPECT_EQ(Difference(ours, theirs, 0).empty(), false);
  EXPECT_EQ(ours.At(0, 1)[1], 170) << "ImageMagick: the second pixel is grey 170";
  EXPECT_TRUE(PeerMisreads("Pillow", "pcx", pcx, 1, 2));
}

}  // namespace
