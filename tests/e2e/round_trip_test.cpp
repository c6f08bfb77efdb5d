// The round trip a user makes: a picture opened, saved in every format the
// save dialog writes, plainly and under Save Encrypted (a stream cipher and
// a block cipher), and opened again through the program's own road: the
// plain read, then the default phrase of the main window's box, then the
// phrase typed into the dialog. The encrypted files are the independent
// coder's coding of the plain ones (Crypto++ and OpenSSL). Each reopened picture is compared pixel by
// pixel with what was saved: exactly where the format holds the picture,
// within the format's loss where it does not. The pictures are of every
// shape the model holds, and per format one file over 16 MiB (the size past
// which the open road judges a phrase by the file's first bytes), beside
// large files other programs write.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "tests/e2e/PeerFileCoding.h"
#include "tests/e2e/ProgramTestSupport.h"
#include "tests/imaging/io/BmpTestSupport.h"
#include "tests/imaging/io/PeerSupport.h"
#include "tests/support/Psnr.h"

#include "app/CipherList.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/Clock.h"
#include "rtl/FileUtils.h"
#include "rtl/StrUtils.h"
#include "rtl/TThread.h"

namespace {

// RC4, a stream; Rijndael, blocks of 16 bytes.
constexpr int32_t kRC4 = 21, kRijndael = 24;
constexpr int64_t kLargeFile = int64_t{16} << 20;

// ---- the source pictures, as files the program opens

// A bitmap file, bottom-up: 24 bits (Pixel gives 0xRRGGBB) or 1, 4 or 8 bits
// of palette indexes.
std::string BmpFile(int32_t W, int32_t H, int32_t Bits, const std::vector<uint32_t>& Palette,
                    const std::function<uint32_t(int32_t, int32_t)>& Pixel) {
  const int64_t stride = (int64_t{W} * Bits + 31) / 32 * 4;
  BmpSpec spec;
  spec.width = W;
  spec.height = H;
  spec.bits = uint16_t(Bits);
  spec.palette = Palette;
  spec.pixels.assign(size_t(stride * H), 0);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* row = &spec.pixels[size_t(stride * (H - 1 - y))];
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t v = Pixel(x, y);
      if (Bits == 24) {
        row[3 * x] = uint8_t(v);
        row[3 * x + 1] = uint8_t(v >> 8);
        row[3 * x + 2] = uint8_t(v >> 16);
      } else {
        const int64_t bit = int64_t{x} * Bits;
        row[bit / 8] |= uint8_t(v << (8 - Bits - bit % 8));
      }
    }
  }
  const std::vector<uint8_t> f = BuildBMP(spec);
  return std::string(f.begin(), f.end());
}

// A greymap (P5).
std::string PgmFile(int32_t W, int32_t H, const std::function<uint8_t(int32_t, int32_t)>& Grey) {
  std::string f = "P5\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) f += char(Grey(x, y));
  return f;
}

// An uncompressed 32-bit Targa file, top row first (Pixel gives 0xAARRGGBB).
std::string TgaFile(int32_t W, int32_t H, const std::function<uint32_t(int32_t, int32_t)>& Pixel) {
  std::string f(18, '\0');
  f[2] = 2;
  f[12] = char(W);
  f[13] = char(W >> 8);
  f[14] = char(H);
  f[15] = char(H >> 8);
  f[16] = 32;
  f[17] = 0x28;  // eight bits of alpha, top row first
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t v = Pixel(x, y);
      for (int i = 0; i < 4; ++i) f += char(v >> (8 * i));
    }
  return f;
}

// Bytes that do not compress, from a fixed seed.
uint32_t Noise(int32_t X, int32_t Y) {
  uint32_t v = uint32_t(X) * 0x9E3779B1u ^ uint32_t(Y) * 0x85EBCA77u;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 12;
  return v;
}

std::vector<uint32_t> Palette(std::initializer_list<uint32_t> Colours) { return Colours; }

// 256 colours, each its own.
std::vector<uint32_t> FullPalette() {
  std::vector<uint32_t> p;
  for (uint32_t i = 0; i < 256; ++i) p.push_back((i * 37 & 0xFF) << 16 | (255 - i) << 8 | (i * 91 & 0xFF));
  return p;
}

// A shape of picture the model holds, and the file it is opened from.
struct TShape {
  const char* name;
  const char* ext;  // of the source file
  std::function<std::string()> file;
  int32_t colours;  // distinct colours; 0 for many
  bool alpha = false;
  bool blackAndWhite = false;
  bool grey = false;
};

const std::vector<TShape>& Shapes() {
  static const std::vector<TShape> shapes = {
      {"1 x 1", "bmp", [] { return BmpFile(1, 1, 24, {}, [](int32_t, int32_t) { return 0x3C8AF0u; }); }, 1},
      {"one row", "bmp",
       [] { return BmpFile(31, 1, 24, {}, [](int32_t x, int32_t) { return uint32_t(x * 8) << 16 | 0x4080u; }); }, 31},
      {"one column", "bmp",
       [] { return BmpFile(1, 27, 24, {}, [](int32_t, int32_t y) { return 0x208000u | uint32_t(y * 9); }); }, 27},
      {"odd size", "bmp",
       [] {
         return BmpFile(13, 7, 24, {}, [](int32_t x, int32_t y) { return uint32_t(x * 19) << 16 | uint32_t(y * 36) << 8 | 0x55u; });
       },
       91},
      // A swatch: every pixel red, in a palette of red and black.
      {"one colour", "bmp",
       [] { return BmpFile(40, 30, 1, Palette({0xFF0000, 0x000000}), [](int32_t, int32_t) { return 0u; }); }, 1},
      {"two colours", "bmp",
       [] {
         return BmpFile(36, 20, 1, Palette({0xD02010, 0x1040C0}),
                        [](int32_t x, int32_t y) { return uint32_t((x / 4 + y / 4) % 2); });
       },
       2},
      {"black and white", "bmp",
       [] {
         return BmpFile(35, 21, 1, Palette({0x000000, 0xFFFFFF}),
                        [](int32_t x, int32_t y) { return uint32_t((x / 5 + y / 3) % 2); });
       },
       2, false, true},
      {"3 colours", "bmp",
       [] {
         return BmpFile(24, 16, 8, Palette({0x00A000, 0xF0F000, 0x000080}),
                        [](int32_t x, int32_t y) { return uint32_t((x / 8 + y / 8) % 3); });
       },
       3},
      {"16 colours", "bmp",
       [] {
         std::vector<uint32_t> p;
         for (uint32_t i = 0; i < 16; ++i) p.push_back(i * 16 << 16 | (240 - i * 16) << 8 | (i * 5 * 16 & 0xFF));
         return BmpFile(32, 24, 4, p, [](int32_t x, int32_t y) { return uint32_t((x / 8 + (y / 6) * 4) % 16); });
       },
       16},
      {"256 colours", "bmp",
       [] { return BmpFile(64, 64, 8, FullPalette(), [](int32_t x, int32_t y) { return uint32_t((x / 4) + (y / 4) * 16); }); },
       256},
      {"grey", "pgm", [] { return PgmFile(29, 19, [](int32_t x, int32_t y) { return uint8_t(x * 8 + y); }); }, 0, false,
       false, true},
      {"RGB", "bmp",
       [] {
         return BmpFile(61, 47, 24, {}, [](int32_t x, int32_t y) { return uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | uint32_t(x + y * 2); });
       },
       0},
      {"RGB with alpha", "tga",
       [] {
         return TgaFile(33, 21, [](int32_t x, int32_t y) {
           return uint32_t(x * 255 / 32) << 24 | uint32_t(200 - y * 4) << 16 | uint32_t(x * 7) << 8 | 0x30u;
         });
       },
       0, true},
  };
  return shapes;
}

// ---- the formats

// What a format keeps of a picture's alpha: all of it, opaque from half on,
// or nothing.
enum class TAlpha { kKept, kCutAtHalf, kDropped };

struct TFormat {
  const char* ext;
  double psnr;       // 0: lossless; else the floor of the loss
  int32_t colours;   // the most colours a file holds as they are; 0 for any
  TAlpha alpha;
  bool blackAndWhiteOnly = false;
  bool greyOnly = false;
  // The side of the square picture the save writes (an icon's); 0: the
  // picture's own size.
  int32_t side = 0;
};

const std::vector<TFormat>& Formats() {
  static const std::vector<TFormat> formats = {
      {"bmp", 0, 0, TAlpha::kKept},        {"png", 0, 0, TAlpha::kKept},
      {"tga", 0, 0, TAlpha::kKept},        {"gif", 0, 256, TAlpha::kCutAtHalf},
      {"tif", 0, 0, TAlpha::kKept},        {"pcx", 0, 0, TAlpha::kDropped},
      {"dcx", 0, 0, TAlpha::kDropped},     {"ppm", 0, 0, TAlpha::kDropped},
      {"pgm", 0, 0, TAlpha::kDropped, false, true},
      {"pbm", 0, 2, TAlpha::kDropped, true},
      // JPEG at the options' quality, 100; JPEG-2000 at the writer's rate.
      {"jpg", 28, 0, TAlpha::kDropped},    {"jp2", 40, 0, TAlpha::kKept},
      {"j2k", 40, 0, TAlpha::kKept},       {"wbmp", 0, 2, TAlpha::kDropped, true},
      // An icon of 64 x 64 pixels, entry 0 of its palette for transparency.
      {"ico", 0, 255, TAlpha::kKept, false, false, 64},
  };
  return formats;
}

// ---- pictures compared

// A picture as the view holds it: its pixels as 0xAARRGGBB (opaque without
// an alpha channel).
struct TPicture {
  int32_t width = 0, height = 0;
  bool alpha = false;
  std::vector<uint32_t> argb;
  // A one-bit picture of more pixels than are worth a word each: its rows
  // as they are (a set bit white), instead of argb.
  std::string bits;
};

TPicture Shown() {
  TIEBitmap* b = frmMain->Imago1->GetIEBitmap();
  TPicture p;
  p.width = b->Width();
  p.height = b->Height();
  p.alpha = b->HasAlphaChannel();
  const TIEPixelFormat format = b->PixelFormat();
  if (format == ieMono1 && !p.alpha && int64_t{p.width} * p.height > (int64_t{32} << 20)) {
    const size_t bytes = (size_t(p.width) + 7) / 8;
    p.bits.reserve(bytes * size_t(p.height));
    for (int32_t y = 0; y < p.height; ++y) {
      p.bits.append(reinterpret_cast<const char*>(b->GetScanline(y)), bytes);
      // Bits past the last pixel of a row are no pixels.
      if (p.width % 8) p.bits.back() = char(uint8_t(p.bits.back()) & uint8_t(0xFF00 >> (p.width % 8)));
    }
    return p;
  }
  p.argb.resize(size_t(p.width) * size_t(p.height));
  for (int32_t y = 0; y < p.height; ++y) {
    uint32_t* out = &p.argb[size_t(y) * size_t(p.width)];
    const uint8_t* row = b->GetScanline(y);
    // The common layouts straight from the rows: a large picture has
    // millions of pixels.
    for (int32_t x = 0; x < p.width; ++x) {
      TRGB c;
      if (format == ieRGB24)
        c = reinterpret_cast<const TRGB*>(row)[x];
      else if (format == ieMono1)
        c = (row[x / 8] >> (7 - x % 8) & 1) ? MakeRGBTriple(255, 255, 255) : MakeRGBTriple(0, 0, 0);
      else if (format == iePalette8)
        c = b->GetPaletteEntry(row[x]);
      else
        c = b->GetPixelRGB(x, y);
      out[x] = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
    if (p.alpha)
      for (int32_t x = 0; x < p.width; ++x) out[x] = (out[x] & 0xFFFFFF) | uint32_t(b->GetAlpha(x, y)) << 24;
  }
  return p;
}

size_t DistinctColours(const TPicture& P) {
  std::set<uint32_t> seen;
  for (uint32_t v : P.argb) seen.insert(v & 0xFFFFFF);
  return seen.size();
}

bool BlackAndWhite(const TPicture& P) {
  for (uint32_t v : P.argb)
    if ((v & 0xFFFFFF) != 0 && (v & 0xFFFFFF) != 0xFFFFFF) return false;
  return true;
}

bool Grey(const TPicture& P) {
  for (uint32_t v : P.argb)
    if (((v >> 16) & 0xFF) != (v & 0xFF) || ((v >> 8) & 0xFF) != (v & 0xFF)) return false;
  return true;
}

// The peak signal-to-noise ratio of the colours, in dB.
double Psnr(const TPicture& A, const TPicture& B) {
  double sum = 0;
  for (size_t i = 0; i < A.argb.size(); ++i)
    for (int s = 0; s < 24; s += 8) {
      const double d = double((A.argb[i] >> s) & 0xFF) - double((B.argb[i] >> s) & 0xFF);
      sum += d * d;
    }
  return test_images::Psnr(sum, 3 * double(A.argb.size()));
}

// The first pixel where two pictures differ, as text; empty when equal.
std::string FirstDifference(const TPicture& A, const TPicture& B) {
  if (A.width != B.width || A.height != B.height)
    return std::to_string(A.width) + " x " + std::to_string(A.height) + " against " + std::to_string(B.width) +
           " x " + std::to_string(B.height);
  if (!A.bits.empty() || !B.bits.empty()) return A.bits == B.bits ? std::string() : "other one-bit rows";
  for (size_t i = 0; i < A.argb.size(); ++i)
    if (A.argb[i] != B.argb[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel %zu,%zu is %08X, not %08X", i % size_t(A.width), i / size_t(A.width),
                    B.argb[i], A.argb[i]);
      return text;
    }
  return {};
}

// The loss of the picture through the JPEG library's own tools at quality
// 100 with chroma halved both ways, as the program saves a JPEG.
double PeerJpegPsnr(const TPicture& P) {
  peer::Folder dir;
  std::vector<uint8_t> rgb;
  for (uint32_t v : P.argb) rgb.insert(rgb.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  peer::WritePPM(dir / "in.ppm", P.width, P.height, rgb);
  peer::Image back;
  if (!peer::Run("/usr/bin/cjpeg -quality 100 -sample 2x2 '" + dir / "in.ppm" + "' > '" + dir / "in.jpg" +
                 "' && /usr/bin/djpeg -pnm '" + dir / "in.jpg" + "' > '" + dir / "back.ppm" + "'") ||
      !peer::ReadPNM(dir / "back.ppm", back) || back.width != P.width || back.height != P.height)
    return INFINITY;
  TPicture theirs = P;
  for (size_t i = 0; i < theirs.argb.size(); ++i)
    theirs.argb[i] = 0xFF000000u | uint32_t(back.rgba[i * 4]) << 16 | uint32_t(back.rgba[i * 4 + 1]) << 8 |
                     back.rgba[i * 4 + 2];
  return Psnr(P, theirs);
}

// Whether a reopened picture is the saved one as far as the format keeps it.
// Saved: the picture the program held. Empty when it is.
std::string AsSaved(const TPicture& Saved, const TPicture& Back, const TFormat& F) {
  if (F.side > 0 && (Saved.width != F.side || Saved.height != F.side))
    return Back.width == F.side && Back.height == F.side ? std::string() : "not an icon of its size";
  if (Saved.width != Back.width || Saved.height != Back.height || !Saved.bits.empty())
    return FirstDifference(Saved, Back);
  // A picture of more than the format holds comes back as the writer
  // reduced it: only its size is the saved one's.
  if ((F.blackAndWhiteOnly && !BlackAndWhite(Saved)) || (F.greyOnly && !Grey(Saved)) ||
      (F.colours > 0 && DistinctColours(Saved) > size_t(F.colours)))
    return {};
  TPicture expected = Saved;
  for (size_t i = 0; i < expected.argb.size(); ++i) {
    uint32_t& v = expected.argb[i];
    const uint32_t a = v >> 24;
    switch (Saved.alpha ? F.alpha : TAlpha::kDropped) {
      case TAlpha::kKept:
        break;
      case TAlpha::kCutAtHalf:
        // A transparent pixel keeps no colour.
        v = a >= 128 ? (v | 0xFF000000u) : (Back.argb[i] & 0xFFFFFF);
        break;
      case TAlpha::kDropped:
        v |= 0xFF000000u;
        break;
    }
  }
  if (F.psnr > 0) {
    const double psnr = Psnr(expected, Back);
    if (psnr >= F.psnr) return {};
    // Sharp edges between saturated colours lose more than the floor in
    // any JPEG of halved chroma: such a picture may lose what the peer's
    // coding at the same quality loses.
    if (std::strcmp(F.ext, "jpg") == 0 && psnr >= PeerJpegPsnr(expected) - 0.5) return {};
    return "a loss of " + std::to_string(psnr) + " dB";
  }
  return FirstDifference(expected, Back);
}

// ---- the roads

class RoundTripTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram();
  }

  std::string Pic(const std::string& Name) { return dir_ + "/pics/" + Name; }

  static void WriteFile(const std::string& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary).write(Bytes.data(), std::streamsize(Bytes.size()));
  }

  // Opened through the open road with no phrase at hand; false when it did
  // not open plainly.
  bool OpenPlainly(const std::string& Path) {
    frmMain->cbPassWordMain->SetChecked(false);
    size_t asked = 0;
    RunModalSteps({[&] {
                     ++asked;
                     CloseActive(mrCancel);
                   },
                   [] { CloseActive(mrOk); }},
                  [&] { frmMain->OpenImage(Path); });
    return asked == 0 && frmMain->Caption() == std::string(kTitle) + " - [" + ExtractFileName(Path) + "]";
  }

  // Saved through the save road, plainly or (Cipher >= 0) encrypted; false
  // when a message box refused it (its text in Refusal).
  bool Save(const std::string& Path, int32_t Cipher, const std::string& Phrase, std::string* Refusal = nullptr) {
    UseFileDialogs(Path, Path);
    std::string shown;
    std::vector<std::function<void()>> steps;
    if (Cipher >= 0) steps.push_back(AnswerPassword(Cipher, Phrase));
    steps.push_back([&] {
      shown = MessageBoxText();
      CloseActive(mrOk);
    });
    const size_t ran = RunModalSteps(steps, [&] {
      if (Cipher >= 0)
        frmMain->btnSaveCrypted->Click();
      else
        frmMain->btnSave->Click();
    });
    if (Refusal) *Refusal = shown;
    return ran + 1 == steps.size() && shown.empty();
  }

  // The file opened under its phrase: from the main window's box as the
  // default, or typed into the dialog the road shows. Empty when it opened
  // without a word.
  std::string OpenEncrypted(const std::string& Path, int32_t Cipher, const std::string& Phrase, bool ByDefault) {
    std::string shown;
    // The first window the road shows: a message, or the dialog asking
    // after the default phrase failed.
    const auto message = [&] {
      if (shown.empty()) shown = MessageBoxText();
      if (shown.empty()) shown = Screen->ActiveForm() == frmPassword ? "the dialog asks" : "another window";
      CloseActive(mrCancel);
    };
    if (ByDefault) {
      frmMain->cbCipher->SetItemIndex(Cipher);
      frmMain->edPassword->SetText(Phrase);
      frmMain->cbPassWordMain->SetChecked(true);
      RunModalSteps({message, message}, [&] { frmMain->OpenImage(Path); });
    } else {
      frmMain->cbPassWordMain->SetChecked(false);
      RunModalSteps({AnswerPassword(Cipher, Phrase), message, message}, [&] { frmMain->OpenImage(Path); });
    }
    if (shown.empty() && frmMain->Caption() != std::string(kTitle) + " - [" + ExtractFileName(Path) + "]")
      shown = "the title says " + frmMain->Caption();
    return shown;
  }

  // One row: the picture the program holds now, saved as Name plainly and
  // under both ciphers, then opened again each way and compared. Large rows
  // skip the second plain save.
  void RoundTrip(const std::string& Name, const TFormat& F, bool Large) {
    const TPicture saved = Shown();
    const std::string plain = Pic(Name);
    ASSERT_TRUE(Save(plain, -1, "")) << "the plain save";
    const std::string bytes = ReadFileBytes(plain);
    if (Large) {
      ASSERT_GT(int64_t(bytes.size()), kLargeFile) << "the file is not large";
    }
    if (!Large) {
      // The same picture saved again gives the same bytes.
      ASSERT_TRUE(Save(Pic("again-" + Name), -1, ""));
      EXPECT_TRUE(ReadFileBytes(Pic("again-" + Name)) == bytes) << "a second save wrote other bytes";
      fs::remove(Pic("again-" + Name));
    }
    const std::string phrase = std::string("round trip ") + F.ext;
    auto coded = [&](int32_t Cipher) { return Pic("coded-" + std::string(kCipherNames[size_t(Cipher)]) + "-" + Name); };
    for (int32_t cipher : {kRC4, kRijndael}) {
      SCOPED_TRACE(kCipherNames[size_t(cipher)]);
      std::string refusal;
      ASSERT_TRUE(Save(coded(cipher), cipher, phrase, &refusal)) << refusal;
      // The plain file's bytes as the independent coder encrypts them: the
      // same picture saved again.
      const std::string plainBytes = ReadFileBytes(plain);
      const std::vector<uint8_t> expected = peercoding::Coded(
          kCipherNames[size_t(cipher)], phrase, std::vector<uint8_t>(plainBytes.begin(), plainBytes.end()));
      const std::string written = ReadFileBytes(coded(cipher));
      EXPECT_TRUE(std::vector<uint8_t>(written.begin(), written.end()) == expected)
          << "the encrypted save is not the plain file encrypted";
    }
    ASSERT_TRUE(OpenPlainly(plain)) << "the plain file does not open";
    const TPicture back = Shown();
    // Noise keeps no colour through a JPEG's subsampled chroma: a large
    // JPEG row is compared on the encrypted roads only.
    if (!Large || std::strcmp(F.ext, "jpg") != 0) {
      EXPECT_EQ(AsSaved(saved, back, F), "") << "the plain file";
    }
    fs::remove(plain);
    for (int32_t cipher : {kRC4, kRijndael}) {
      SCOPED_TRACE(kCipherNames[size_t(cipher)]);
      for (bool byDefault : {true, false}) {
        SCOPED_TRACE(byDefault ? "the default phrase" : "the phrase typed into the dialog");
        EXPECT_EQ(OpenEncrypted(coded(cipher), cipher, phrase, byDefault), "");
        EXPECT_EQ(FirstDifference(back, Shown()), "");
      }
      fs::remove(coded(cipher));
    }
  }
};

TEST_F(RoundTripTest, EveryFormatTheSaveDialogWritesIsInTheTable) {
  std::set<std::string> covered;
  for (const TFormat& f : Formats()) covered.insert(FindFormatInfo(FindFileTypeByExtension(f.ext))->Description);
  RefreshGIFFormatInfo();
  for (int32_t i = 0; i < FormatCount(); ++i)
    if (FormatAt(i)->WriteProc && FormatAt(i)->ReadProc) {
      EXPECT_TRUE(covered.count(FormatAt(i)->Description)) << FormatAt(i)->Description;
    }
}

class ShapeRoundTripTest : public RoundTripTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ShapeRoundTripTest, ComesBackFromEveryFormatOnEveryRoad) {
  const TShape& s = Shapes()[GetParam()];
  const std::string source = Pic(std::string("source.") + s.ext);
  WriteFile(source, s.file());
  ASSERT_TRUE(OpenPlainly(source));
  const TPicture shape = Shown();
  ASSERT_EQ(shape.alpha, s.alpha);
  if (s.colours > 0) {
    ASSERT_EQ(DistinctColours(shape), size_t(s.colours));
  }
  for (const TFormat& f : Formats()) {
    const std::string row = std::string(f.ext) + "/" + s.name;
    SCOPED_TRACE(row);
    ASSERT_TRUE(OpenPlainly(source));
    RoundTrip(std::string("shape.") + f.ext, f, false);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeRoundTripTest, ::testing::Range(size_t{0}, Shapes().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                           std::string name;
                           for (char c : std::string(Shapes()[i.param].name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// ---- files over 16 MiB

// Large pictures cheaply made: noise, which no format compresses, of each
// layout.
std::string LargeSource(const std::string& Kind) {
  if (Kind == "rgb") return BmpFile(2600, 2600, 24, {}, [](int32_t x, int32_t y) { return Noise(x, y) & 0xFFFFFF; });
  // JPEG keeps noise in two bytes a pixel at quality 100.
  if (Kind == "rgb for jpeg")
    return BmpFile(3000, 3000, 24, {}, [](int32_t x, int32_t y) { return Noise(x, y) & 0xFFFFFF; });
  if (Kind == "palette")
    return BmpFile(4200, 4100, 8, FullPalette(), [](int32_t x, int32_t y) { return Noise(x, y) & 0xFF; });
  if (Kind == "bw")
    return BmpFile(11800, 11800, 1, Palette({0x000000, 0xFFFFFF}), [](int32_t x, int32_t y) { return Noise(x, y) & 1; });
  return PgmFile(4200, 4100, [](int32_t x, int32_t y) { return uint8_t(Noise(x, y)); });
}

struct TLarge {
  const char* ext;
  const char* source;  // the kind of LargeSource
};

// Every format but the icon, which holds no picture of that size; TIFF in
// the three layouts users keep large.
constexpr TLarge kLarge[] = {
    {"bmp", "rgb"}, {"png", "rgb"},     {"tga", "rgb"}, {"gif", "palette"}, {"tif", "rgb"},  {"tif", "palette"},
    {"tif", "bw"},  {"pcx", "rgb"},     {"dcx", "rgb"}, {"ppm", "rgb"},     {"pgm", "grey"}, {"pbm", "bw"},
    {"jpg", "rgb for jpeg"}, {"jp2", "rgb"},     {"j2k", "rgb"}, {"wbmp", "bw"},
};

class LargeRoundTripTest : public RoundTripTest, public ::testing::WithParamInterface<TLarge> {};

TEST_P(LargeRoundTripTest, ComesBackOnEveryRoad) {
  const TLarge& l = GetParam();
  const auto f = std::find_if(Formats().begin(), Formats().end(), [&](const TFormat& x) { return std::strcmp(x.ext, l.ext) == 0; });
  ASSERT_NE(f, Formats().end());
  const std::string source = Pic(std::string("large-") + l.source + (std::strcmp(l.source, "grey") == 0 ? ".pgm" : ".bmp"));
  WriteFile(source, LargeSource(l.source));
  ASSERT_TRUE(OpenPlainly(source));
  RoundTrip(std::string("large.") + l.ext, *f, true);
}

INSTANTIATE_TEST_SUITE_P(Formats, LargeRoundTripTest, ::testing::ValuesIn(kLarge),
                         [](const ::testing::TestParamInfo<TLarge>& i) {
                           std::string name = std::string(i.param.ext) + "_" + i.param.source;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// Large files of other programs, encrypted as the program encrypts: each
// opens under its phrase on both roads as the picture its plain read shows,
// and that is the picture the program wrote them from.
class OtherProgramsLargeFileTest : public RoundTripTest {
 protected:
  void OpensUnderItsPhrase(const std::string& File, const TPicture& Expected) {
    const int64_t size = int64_t(fs::file_size(File));
    ASSERT_GT(size, kLargeFile);
    ASSERT_TRUE(OpenPlainly(File));
    const TPicture back = Shown();
    EXPECT_EQ(FirstDifference(Expected, back), "") << "the plain read";
    for (int32_t cipher : {kRC4, kRijndael}) {
      SCOPED_TRACE(kCipherNames[size_t(cipher)]);
      const std::string coded = Pic("coded" + ExtractFileExt(File));
      EncryptFile(File, coded, kCipherNames[size_t(cipher)], "another program's file");
      for (bool byDefault : {true, false}) {
        SCOPED_TRACE(byDefault ? "the default phrase" : "the phrase typed into the dialog");
        EXPECT_EQ(OpenEncrypted(coded, cipher, "another program's file", byDefault), "");
        EXPECT_EQ(FirstDifference(back, Shown()), "");
      }
      fs::remove(coded);
    }
  }
  bool Run(const std::string& Command) { return std::system((Command + " 2>/dev/null").c_str()) == 0; }
};

TEST_F(OtherProgramsLargeFileTest, TiffsOfLibtiffAndImageMagick) {
  if (access("/usr/bin/convert", X_OK) != 0 || access("/usr/bin/tiffcp", X_OK) != 0)
    GTEST_SKIP() << "ImageMagick or libtiff's tools are not installed";
  const std::string source = Pic("large.bmp");
  WriteFile(source, LargeSource("rgb"));
  ASSERT_TRUE(OpenPlainly(source));
  const TPicture picture = Shown();
  // ImageMagick's TIFF, and the same copied by libtiff's tool in strips of
  // its own.
  ASSERT_TRUE(Run("/usr/bin/convert '" + source + "' -compress none '" + Pic("magick.tif") + "'"));
  ASSERT_TRUE(Run("/usr/bin/tiffcp -c none -r 16 '" + Pic("magick.tif") + "' '" + Pic("tiffcp.tif") + "'"));
  for (const char* name : {"magick.tif", "tiffcp.tif"}) {
    SCOPED_TRACE(name);
    OpensUnderItsPhrase(Pic(name), picture);
  }
}

TEST_F(OtherProgramsLargeFileTest, JpegWithLargeSegmentsBeforeItsFrame) {
  if (access("/usr/bin/convert", X_OK) != 0) GTEST_SKIP() << "ImageMagick is not installed";
  // A small picture behind 17 MB of metadata, as a camera's or an editor's
  // thumbnails and documents put it: XMP packets in segments of the most a
  // segment holds.
  const std::string source = Pic("small.bmp");
  WriteFile(source, BmpFile(64, 48, 24, {}, [](int32_t x, int32_t y) { return uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8; }));
  ASSERT_TRUE(Run("/usr/bin/convert '" + source + "' -quality 95 '" + Pic("small.jpg") + "'"));
  const std::string small = ReadFileBytes(Pic("small.jpg"));
  ASSERT_GT(small.size(), 2u);
  std::string segment = "\xFF\xE1";
  const std::string xmp = "http://ns.adobe.com/xap/1.0/";
  const size_t length = 65535;
  segment += char(length >> 8);
  segment += char(length & 0xFF);
  segment += xmp;
  segment += '\0';
  segment.resize(2 + length, ' ');
  std::string large = small.substr(0, 2);
  while (int64_t(large.size()) <= kLargeFile) large += segment;
  large += small.substr(2);
  WriteFile(Pic("large.jpg"), large);
  ASSERT_TRUE(OpenPlainly(Pic("small.jpg")));
  OpensUnderItsPhrase(Pic("large.jpg"), Shown());
}

// ---- encrypted saves watched on disk

// What is on disk while the program works, looked at now and then: every
// file created or written in the watched folders (the picture's and the
// temporary one), and every file the process holds open, named or not.
// None may hold the plain file's bytes: neither at their own place (a plain
// copy of the file, or the file itself before it is coded) nor, for a few
// of them, anywhere (a copy of a part of it).
class TDiskWatch {
 public:
  TDiskWatch(const std::vector<std::string>& Folders, const std::string& Plain, const std::string& Ignore)
      : plain_(Plain), ignore_(Ignore) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const std::string& f : Folders) {
      const int w = inotify_add_watch(fd_, f.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE);
      if (w >= 0) folders_[w] = f;
    }
    // Windows of bytes that are no run of a few values (headers' zeros,
    // a palette's steps), spread over the file.
    const auto varied = [&](size_t At) {
      std::set<char> values(Plain.begin() + std::ptrdiff_t(At), Plain.begin() + std::ptrdiff_t(At + kWindow));
      return values.size() >= 12;
    };
    if (Plain.size() < 2 * kWindow) return;
    for (size_t i = 0; i < 256; ++i) {
      const size_t at = (Plain.size() - kWindow) * i / 255;
      if (varied(at)) placed_.push_back(at);
    }
    for (size_t i = 1; i <= 4 && !placed_.empty(); ++i) anywhere_.push_back(placed_[placed_.size() * i / 5]);
  }
  ~TDiskWatch() { ::close(fd_); }
  bool Watching() const { return fd_ >= 0 && !folders_.empty() && !placed_.empty(); }

  // Looks at what is on disk now.
  void Look() {
    ++looks_;
    // The files named since the last look.
    alignas(inotify_event) char buf[16384];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
      for (char* at = buf; at < buf + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(at);
        if (e->len > 0 && folders_.count(e->wd)) {
          const std::string path = folders_[e->wd] + "/" + e->name;
          if (e->mask & (IN_CREATE | IN_MOVED_TO)) named_.insert(path);
          Check(path, path);
        }
        at += sizeof(inotify_event) + e->len;
      }
    // The files this process holds open, those of no name among them.
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string target = fs::read_symlink(fd.path(), ec).string();
      if (ec || target.empty() || target[0] != '/' || target.rfind("/proc/", 0) == 0 || target.rfind("/dev/", 0) == 0)
        continue;
      Check(fd.path().string(), target);
    }
  }

  // Files named in the watched folders while watching, and what held the
  // plain bytes.
  const std::set<std::string>& Named() const { return named_; }
  const std::vector<std::string>& Plain() const { return found_; }
  int32_t Looks() const { return looks_; }

 private:
  static constexpr size_t kWindow = 32;

  void Check(const std::string& Open, const std::string& Name) {
    if (Name == ignore_) return;
    const int f = ::open(Open.c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0) return;
    struct stat st {};
    std::string bytes;
    if (::fstat(f, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (int64_t{256} << 20)) {
      bytes.resize(size_t(st.st_size));
      size_t got = 0;
      for (ssize_t n; got < bytes.size() && (n = ::pread(f, bytes.data() + got, bytes.size() - got, off_t(got))) > 0;)
        got += size_t(n);
      bytes.resize(got);
    }
    ::close(f);
    int32_t inPlace = 0, elsewhere = 0;
    for (size_t at : placed_)
      inPlace += at + kWindow <= bytes.size() && std::memcmp(bytes.data() + at, plain_.data() + at, kWindow) == 0;
    for (size_t at : anywhere_)
      elsewhere += ::memmem(bytes.data(), bytes.size(), plain_.data() + at, kWindow) != nullptr;
    if (inPlace > 0 || elsewhere > 0)
      found_.push_back(Name + ": " + std::to_string(inPlace) + " of " + std::to_string(placed_.size()) +
                       " windows in place, " + std::to_string(elsewhere) + " of " + std::to_string(anywhere_.size()) +
                       " anywhere");
  }

  int fd_ = -1;
  std::map<int, std::string> folders_;
  const std::string& plain_;
  std::string ignore_;
  std::vector<size_t> placed_, anywhere_;
  std::set<std::string> named_;
  std::vector<std::string> found_;
  int32_t looks_ = 0;
};

// A clock that moves 40 ms each time the program reads it on its own thread
// and then, at most every 100 ms of real time, has the watch look.
class TWatchingClock : public TTestClock {
 public:
  explicit TWatchingClock(TDiskWatch& Watch) : watch_(Watch) {}
  uint64_t TickCount64() override {
    if (IsMainThread()) {
      Advance(40);
      const auto now = std::chrono::steady_clock::now();
      if (!looking_ && now - last_ > std::chrono::milliseconds(100)) {
        looking_ = true;
        watch_.Look();
        last_ = std::chrono::steady_clock::now();
        looking_ = false;
      }
    }
    return TTestClock::TickCount64();
  }

 private:
  TDiskWatch& watch_;
  std::chrono::steady_clock::time_point last_{};
  bool looking_ = false;
};

// RC4, a stream; Blowfish, blocks of 8 bytes; Rijndael, blocks of 16.
constexpr int32_t kBlowfish = 1;

// A format's picture for the watched saves: small for `make test`; with
// NOBRIVO_ENCRYPTED_LARGE=1 (scripts/encrypted-large-saves) one whose file
// is over 16 MiB, of the layout the format keeps.
struct TWatched {
  const char* ext;
  const char* source;  // the kind of LargeSource
};
constexpr TWatched kWatched[] = {
    {"bmp", "rgb"}, {"png", "rgb"}, {"tga", "rgb"},  {"gif", "palette"}, {"tif", "rgb"},
    {"pcx", "rgb"}, {"dcx", "rgb"}, {"ppm", "rgb"},  {"pgm", "grey"},    {"pbm", "bw"},
    {"jpg", "rgb for jpeg"}, {"jp2", "rgb"}, {"j2k", "rgb"}, {"wbmp", "bw"}, {"ico", "rgb"},
};

bool LargeWatched() {
  const char* v = std::getenv("NOBRIVO_ENCRYPTED_LARGE");
  return v && std::string(v) == "1";
}

std::string SmallSource(const std::string& Kind) {
  if (Kind == "palette")
    return BmpFile(67, 45, 8, FullPalette(), [](int32_t x, int32_t y) { return Noise(x, y) & 0xFF; });
  if (Kind == "bw")
    return BmpFile(203, 97, 1, Palette({0x000000, 0xFFFFFF}), [](int32_t x, int32_t y) { return Noise(x, y) & 1; });
  if (Kind == "grey") return PgmFile(67, 45, [](int32_t x, int32_t y) { return uint8_t(Noise(x, y)); });
  return BmpFile(67, 45, 24, {}, [](int32_t x, int32_t y) { return Noise(x, y) & 0xFFFFFF; });
}

class WatchedEncryptedSaveTest : public RoundTripTest, public ::testing::WithParamInterface<TWatched> {};

// A picture saved encrypted under a stream cipher and ciphers of 8- and
// 16-byte blocks: no file on disk holds its plain bytes at any time while
// the save and the opens after it run, and no file is named in the folder
// but the one saved; the file opens under its phrase as the plain file
// does, and a wrong phrase is refused with the program's words, leaving
// nothing shown. With NOBRIVO_ENCRYPTED_LARGE=1 the files are over 16 MiB
// (but the icon's, which holds no picture of that size) and the time of
// each step is printed.
TEST_P(WatchedEncryptedSaveTest, NoPlainFileOnDiskAndOpensOnlyUnderItsPhrase) {
  const TWatched& w = GetParam();
  const bool large = LargeWatched() && std::strcmp(w.ext, "ico") != 0;
  const auto f = std::find_if(Formats().begin(), Formats().end(), [&](const TFormat& x) { return std::strcmp(x.ext, w.ext) == 0; });
  ASSERT_NE(f, Formats().end());
  // The source lies outside the watched folder: it is a plain file the user
  // had before.
  fs::create_directories(dir_ + "/sources");
  const std::string source = dir_ + "/sources/source" + (std::strcmp(w.source, "grey") == 0 ? ".pgm" : ".bmp");
  WriteFile(source, large ? LargeSource(w.source) : SmallSource(w.source));
  ASSERT_TRUE(OpenPlainly(source));
  // The plain file, as a plain save writes it and its picture opened
  // again; then gone from the disk.
  const std::string plainName = Pic(std::string("plain.") + w.ext);
  ASSERT_TRUE(Save(plainName, -1, ""));
  const std::string plain = ReadFileBytes(plainName);
  if (large) {
    ASSERT_GT(int64_t(plain.size()), kLargeFile);
  }
  ASSERT_TRUE(OpenPlainly(plainName));
  const TPicture back = Shown();
  fs::remove(plainName);
  ASSERT_TRUE(OpenPlainly(source));

  const char* tmp = std::getenv("TMPDIR");
  std::vector<std::string> folders = {dir_ + "/pics", "/tmp"};
  if (tmp && *tmp && fs::path(tmp) != fs::path("/tmp")) folders.push_back(tmp);
  const std::string target = Pic(std::string("secret.") + w.ext);
  {
    // The watch sees a plain file: one named in the folder, and one of no
    // name the process holds open.
    TDiskWatch watch(folders, plain, source);
    ASSERT_TRUE(watch.Watching());
    WriteFile(Pic("leak"), plain);
    const int unnamed = ::open((dir_ + "/pics").c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
      EXPECT_EQ(::write(unnamed, plain.data(), plain.size()), ssize_t(plain.size()));
    }
    watch.Look();
    fs::remove(Pic("leak"));
    const auto seen = [&](const std::string& Part) {
      return std::any_of(watch.Plain().begin(), watch.Plain().end(),
                         [&](const std::string& s) { return s.find(Part) != std::string::npos; });
    };
    EXPECT_TRUE(seen(Pic("leak") + ":")) << ::testing::PrintToString(watch.Plain());
    if (unnamed >= 0) {
      EXPECT_TRUE(seen("(deleted)")) << ::testing::PrintToString(watch.Plain());
      ::close(unnamed);
    }
  }
  for (int32_t cipher : {kRC4, kBlowfish, kRijndael}) {
    const std::string name = kCipherNames[size_t(cipher)];
    SCOPED_TRACE(name);
    const std::string phrase = std::string("watched ") + w.ext + " " + name;
    TDiskWatch watch(folders, plain, source);
    ASSERT_TRUE(watch.Watching());
    TWatchingClock clock(watch);
    TClock& own = Clock();
    SetClock(&clock);
    const auto t0 = std::chrono::steady_clock::now();
    std::string refusal;
    const bool saved = Save(target, cipher, phrase, &refusal);
    watch.Look();
    const auto t1 = std::chrono::steady_clock::now();
    const int32_t looksWhileSaving = watch.Looks();
    const std::string rightSaid = OpenEncrypted(target, cipher, phrase, false);
    const TPicture shown = Shown();
    watch.Look();
    const auto t2 = std::chrono::steady_clock::now();
    const std::string wrongSaid = MessageAfter({AnswerPassword(cipher, phrase + "!")}, [&] {
      frmMain->cbPassWordMain->SetChecked(false);
      frmMain->OpenImage(target);
    });
    watch.Look();
    const auto t3 = std::chrono::steady_clock::now();
    SetClock(&own);
    ASSERT_TRUE(saved) << refusal;
    EXPECT_GT(looksWhileSaving, 1) << "the save was not looked at while it ran";
    EXPECT_EQ(watch.Plain(), std::vector<std::string>{}) << "files that held plain bytes";
    // In the picture's folder only the file saved is named, and the coded
    // file under the name it is renamed from at the end.
    const std::string renamed = Pic(std::string(".secret.") + w.ext + ".nbv");
    for (const std::string& n : watch.Named())
      EXPECT_TRUE(n == target || n.rfind(renamed, 0) == 0 || n.rfind(dir_ + "/pics/", 0) != 0)
          << "a file named in the picture's folder: " << n;
    EXPECT_EQ(FolderEntries(dir_ + "/pics"), std::vector<std::string>{std::string("secret.") + w.ext});
    const std::string coded = ReadFileBytes(target);
    EXPECT_EQ(coded.size(), plain.size());
    EXPECT_TRUE(coded != plain);
    // The right phrase: the picture the plain file shows.
    EXPECT_EQ(rightSaid, "");
    EXPECT_EQ(FirstDifference(back, shown), "");
    // A wrong one: the program's words, and nothing shown.
    EXPECT_EQ(wrongSaid.rfind("Clave incorrecta, no se puede cargar la imagen", 0), 0u) << wrongSaid;
    EXPECT_EQ(frmMain->Caption(), std::string(kTitle));
    EXPECT_TRUE(frmMain->Imago1->IsEmpty()) << "a picture is shown after a wrong phrase: " << frmMain->Imago1->GetIEBitmap()->Width() << "x"
        << frmMain->Imago1->GetIEBitmap()->Height();
    EXPECT_FALSE(frmMain->btnSave->Enabled());
    EXPECT_EQ(ReadFileBytes(target), coded) << "the wrong phrase changed the file";
    using ms = std::chrono::duration<double, std::milli>;
    std::printf("%-5s %-9s %10lld bytes: save %8.0f ms (%d looks), open %8.0f ms, wrong phrase %8.0f ms\n", w.ext,
                name.c_str(), static_cast<long long>(coded.size()), ms(t1 - t0).count(), looksWhileSaving,
                ms(t2 - t1).count(), ms(t3 - t2).count());
    std::fflush(stdout);
    fs::remove(target);
    ASSERT_TRUE(OpenPlainly(source));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, WatchedEncryptedSaveTest, ::testing::ValuesIn(kWatched),
                         [](const ::testing::TestParamInfo<TWatched>& i) { return std::string(i.param.ext); });

// Many phrases on the formats whose readers most often take random bytes for
// a damaged picture of theirs, run by hand:
//   NOBRIVO_ROUND_TRIP_PHRASES=2000 e2e_round_trip_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*ManyPhrases*'   (one command line)
// Each file saved encrypted through the save road opens again under its
// phrase, by default and typed into the dialog, as the plain file does. It
// prints, per format and cipher, how many files were saved, how many the
// save refused (their bytes would open as another picture) and how many did
// not open again, which must be none.
TEST_F(RoundTripTest, DISABLED_ManyPhrasesOnATargaAndAPcx) {
  const char* env = std::getenv("NOBRIVO_ROUND_TRIP_PHRASES");
  const int32_t phrases = env ? std::max(1, std::atoi(env)) : 2000;
  const std::string source = Pic("source.bmp");
  WriteFile(source, BmpFile(40, 32, 24, {}, [](int32_t x, int32_t y) { return Noise(x, y) & 0xFFFFFF; }));
  int32_t lost = 0;
  for (const char* ext : {"tga", "pcx"}) {
    const std::string plain = Pic(std::string("plain.") + ext), coded = Pic(std::string("coded.") + ext);
    ASSERT_TRUE(OpenPlainly(source));
    ASSERT_TRUE(Save(plain, -1, ""));
    ASSERT_TRUE(OpenPlainly(plain));
    const TPicture back = Shown();
    for (int32_t cipher : {kRC4, 1, 2, kRijndael}) {
      int32_t saved = 0, refused = 0, failed = 0;
      for (int32_t i = 0; i < phrases; ++i) {
        const std::string phrase = "phrase " + std::to_string(i);
        ASSERT_TRUE(OpenPlainly(plain));
        std::string refusal;
        if (!Save(coded, cipher, phrase, &refusal)) {
          ++refused;
          continue;
        }
        ++saved;
        for (bool byDefault : {true, false}) {
          const std::string said = OpenEncrypted(coded, cipher, phrase, byDefault);
          if (!said.empty() || !FirstDifference(back, Shown()).empty()) {
            ++failed;
            std::printf("  %s under %s and \"%s\" (%s): %s\n", ext, kCipherNames[size_t(cipher)], phrase.c_str(),
                        byDefault ? "default" : "dialog", said.c_str());
          }
        }
      }
      lost += failed;
      std::printf("%-4s %-10s %6d phrases: %6d saved, %4d refused by the save, %d not opened again\n", ext,
                  kCipherNames[size_t(cipher)], phrases, saved, refused, failed);
      std::fflush(stdout);
    }
  }
  EXPECT_EQ(lost, 0);
}

}  // namespace
