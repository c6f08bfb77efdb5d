// What a file of each format holds, and the judgement of a file read back:
// exact where the file holds the picture, within the reduction's promise
// where it does not, pixel by pixel.

#include <cmath>
#include <set>

#include "imaging/io/TIOParamsVals.h"
#include "imaging/model/PixelHelpers.h"
#include "tests/e2e/SaveTable.h"

namespace savetable {

const char* OutcomeName(TOutcome Outcome) {
  switch (Outcome) {
    case TOutcome::kExact: return "exact";
    case TOutcome::kWithinPromise: return "within promise";
    default: return "lost";
  }
}

std::string THolds::Describe() const {
  std::string s = lossy > 0 || jpeg || j2kRate > 0 ? "lossy" : colours ? std::to_string(colours) + " colours" : "any colour";
  if (blackAndWhite) s += ", black and white";
  if (grey) s += ", grey";
  static const char* kAlpha[] = {"alpha kept",        "alpha per entry", "alpha per entry or dropped",
                                 "alpha kept if the colours fit", "alpha cut at half", "opaque pixels only",
                                 "alpha dropped"};
  s += std::string(", ") + kAlpha[int(alpha)];
  if (side) s += ", an icon of " + std::to_string(side);
  return s;
}

THolds WhatTheFileHolds(const std::string& Ext, const TIOParamsVals& P, bool Alpha) {
  THolds h;
  const int32_t bits = P.BitsPerSample, samples = P.SamplesPerPixel;
  const bool one = samples == 1;
  // One sample of at most 8 bits: a palette of that many bits.
  const int32_t entries = one && bits <= 8 ? 1 << bits : 0;
  (void)Alpha;
  if (Ext == "gif") {
    h.colours = 1 << std::min(bits, 8);
    h.alpha = TAlphaKept::kCutAtHalf;
  } else if (Ext == "bmp") {
    h.colours = bits == 1 ? 2 : bits == 4 ? 16 : one ? 256 : 0;
    h.alpha = h.colours ? TAlphaKept::kDropped : TAlphaKept::kKept;
  } else if (Ext == "pcx" || Ext == "dcx") {
    const int32_t total = bits * samples;
    h.colours = bits == 1 ? 2 : total == 4 ? 16 : total == 8 || (total != 24 && samples <= 2) ? 256 : 0;
  } else if (Ext == "png") {
    if (one && bits == 16) {
      h.grey = true;
    } else if (one) {
      h.colours = entries;
      // One bit leaves no room for a transparent entry beside two colours.
      h.alpha = bits == 1 ? TAlphaKept::kPerEntryElseDropped : TAlphaKept::kPerEntry;
    } else {
      h.alpha = TAlphaKept::kKept;
    }
  } else if (Ext == "tga") {
    // Colour maps hold no alpha: a picture with alpha whose colours fit
    // goes as colour samples with alpha.
    if (one && bits == 8 && P.TgaGrayLevel) {
      h.grey = true;
      h.alpha = TAlphaKept::kWholeIfFits;
    } else if (one && bits <= 8) {
      h.colours = bits == 1 ? 2 : bits <= 4 ? 16 : 256;
      h.alpha = TAlphaKept::kWholeIfFits;
    } else {
      h.alpha = TAlphaKept::kKept;
    }
  } else if (Ext == "tif") {
    const int32_t c = P.TiffCompression;
    if (c == 7) {
      h.lossy = 20;
    } else if (c >= 1 && c <= 4 && bits == 1) {
      h.colours = 2;
    } else if (one) {
      // As in a Targa file, where the coding holds alpha at all.
      h.colours = bits <= 8 ? entries : 0;
      h.alpha = bits <= 8 && (c == 0 || c == 5 || c == 8) ? TAlphaKept::kWholeIfFits : TAlphaKept::kDropped;
    } else {
      h.alpha = TAlphaKept::kKept;
    }
  } else if (Ext == "ppm" || Ext == "pgm" || Ext == "pbm" || Ext == "pxm") {
    if (one && bits == 1) {
      h.colours = 2;
      h.blackAndWhite = Ext == "pbm";
    } else if (Ext == "pgm" && one && bits == 8) {
      h.grey = true;
    }
  } else if (Ext == "wbmp") {
    h.colours = 2;
    h.blackAndWhite = true;
  } else if (Ext == "jpg") {
    h.jpeg = true;
    h.grey = P.JpegColorSpace == 1;
  } else if (Ext == "jp2" || Ext == "j2k") {
    h.alpha = TAlphaKept::kKept;
    h.grey = P.J2000ColorSpace == 0;
    if (P.J2000Rate > 0 && P.J2000Rate < 1) h.j2kRate = P.J2000Rate;
  } else if (Ext == "ico") {
    h.side = P.IcoSizes[0][0];
    const int32_t count = P.IcoBitCount[0];
    h.colours = count <= 8 ? (1 << count) - 1 : 0;
    h.blackAndWhite = count == 1;
    h.alpha = count == 32 ? TAlphaKept::kKept : count == 24 ? TAlphaKept::kDropped : TAlphaKept::kOpaqueOnly;
  }
  return h;
}

double Psnr(const TRead& A, const TRead& B, bool Alpha) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < A.rgba.size(); i += 4)
    for (size_t c = 0; c < (Alpha ? 4u : 3u); ++c) {
      const double d = double(A.rgba[i + c]) - double(B.rgba[i + c]);
      sum += d * d;
      ++n;
    }
  if (sum == 0 || n == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

namespace {

uint32_t Rgb(const uint8_t* P) { return uint32_t(P[0]) << 16 | uint32_t(P[1]) << 8 | P[2]; }
int32_t GreyOf(const uint8_t* P) { return RGBToGrayLevel(MakeRGBTriple(P[0], P[1], P[2])); }
int32_t CityBlock(uint32_t A, uint32_t B) {
  return std::abs(int32_t(A >> 16) - int32_t(B >> 16)) + std::abs(int32_t((A >> 8) & 0xFF) - int32_t((B >> 8) & 0xFF)) +
         std::abs(int32_t(A & 0xFF) - int32_t(B & 0xFF));
}
std::string Hex(uint32_t V, int Digits = 6) {
  char s[16];
  std::snprintf(s, sizeof s, "%0*X", Digits, V);
  return s;
}
std::string At(int32_t X, int32_t Y) { return std::to_string(X) + "," + std::to_string(Y); }

// The alpha a format keeps of A.
uint8_t KeptAlpha(TAlphaKept K, uint8_t A, bool Fits) {
  switch (K) {
    case TAlphaKept::kKept: return A;
    case TAlphaKept::kPerEntry: return Fits ? A : A >= 128 ? 255 : 0;
    case TAlphaKept::kPerEntryElseDropped:
    case TAlphaKept::kWholeIfFits: return Fits ? A : 255;
    case TAlphaKept::kCutAtHalf: return A >= 128 ? 255 : 0;
    case TAlphaKept::kOpaqueOnly: return A == 255 ? 255 : 0;
    default: return 255;
  }
}

}  // namespace

TVerdict Judge(const TRead& Shown, bool Sixteen, const THolds& H, const TRead& Back, double PeerPsnr) {
  if (H.side && (Shown.width != H.side || Shown.height != H.side)) {
    if (Back.width == H.side && Back.height == H.side) return {TOutcome::kWithinPromise, ""};
    return {TOutcome::kLost, "not an icon of " + std::to_string(H.side)};
  }
  if (Back.width != Shown.width || Back.height != Shown.height)
    return {TOutcome::kLost, "size " + std::to_string(Back.width) + " x " + std::to_string(Back.height)};
  const int32_t w = Shown.width, h = Shown.height;
  // Whether the file holds the picture: its colours (with each entry's
  // alpha where the palette keeps it) within the palette, black and white
  // or grey where only those are held.
  std::set<uint64_t> colours;
  bool transparent = false, bw = true, grey = true;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* s = Shown.At(x, y);
      const uint8_t a = KeptAlpha(H.alpha, s[3], true);
      if (a == 0 && H.alpha == TAlphaKept::kCutAtHalf) {
        transparent = true;
        continue;
      }
      const uint32_t c = Rgb(s);
      const bool entryAlpha = H.alpha == TAlphaKept::kPerEntry || H.alpha == TAlphaKept::kPerEntryElseDropped;
      colours.insert(uint64_t(c) | (entryAlpha ? uint64_t(a) << 24 : 0));
      bw = bw && (c == 0 || c == 0xFFFFFF);
      grey = grey && s[0] == s[1] && s[1] == s[2];
    }
  const size_t room = H.colours ? size_t(H.colours) - (transparent ? 1 : 0) : SIZE_MAX;
  const bool fits = colours.size() <= room && (!H.blackAndWhite || bw) && (!H.grey || grey);
  const int32_t tolerance = Sixteen ? 1 : 0;
  // The picture as the file should hold it.
  TRead want = Shown;
  for (size_t i = 3; i < want.rgba.size(); i += 4) want.rgba[i] = KeptAlpha(H.alpha, want.rgba[i], fits);

  if (H.lossy > 0 || H.jpeg || H.j2kRate > 0) {
    // Colours under transparent pixels are not the picture's.
    TRead back = Back;
    for (size_t i = 0; i < want.rgba.size(); i += 4)
      if (want.rgba[i + 3] == 0)
        for (size_t c = 0; c < 4; ++c) back.rgba[i + c] = want.rgba[i + c];
    const double psnr = Psnr(want, back, H.alpha == TAlphaKept::kKept);
    if (std::isinf(psnr)) return {TOutcome::kExact, ""};
    // Within three decibels of the peer's JPEG coding (whose rounding falls
    // otherwise on small pictures at low qualities) and of its JPEG-2000
    // coding, at most 45 there (the peer's copy may be exact). A
    // JPEG-2000 picture of fewer than 1024 pixels is mostly headers at a
    // rate: a few bytes more or less to the samples move its loss by tens
    // of decibels, and it is held to 10 only.
    const double j2kFloor = std::min(PeerPsnr - 3, size_t(w) * size_t(h) < 1024 ? 10.0 : 45.0);
    // A JPEG copy inside a TIFF page: the peer's coding at its quality.
    const double floor = H.jpeg ? PeerPsnr - 3 : H.j2kRate > 0 ? j2kFloor : H.lossy > 0 ? PeerPsnr - 3 : 0;
    if (psnr >= floor) return {TOutcome::kWithinPromise, ""};
    return {TOutcome::kLost, "a loss of " + std::to_string(psnr) + " dB, the floor " + std::to_string(floor)};
  }

  // Exact: every pixel's alpha as kept, and its colour where it shows.
  std::string first;
  for (int32_t y = 0; y < h && first.empty(); ++y)
    for (int32_t x = 0; x < w && first.empty(); ++x) {
      const uint8_t* s = want.At(x, y);
      const uint8_t* b = Back.At(x, y);
      bool same = std::abs(int32_t(b[3]) - int32_t(s[3])) <= tolerance;
      for (int c = 0; c < 3 && same && s[3] != 0; ++c) same = std::abs(int32_t(b[c]) - int32_t(s[c])) <= tolerance;
      if (!same)
        first = "pixel " + At(x, y) + " is " + Hex(Rgb(b)) + "/" + std::to_string(b[3]) + ", not " + Hex(Rgb(s)) + "/" +
                std::to_string(s[3]);
    }
  if (first.empty()) return {TOutcome::kExact, ""};
  if (fits) return {TOutcome::kLost, first + " (the file holds the picture)"};

  // Within the promise. Alpha as the format keeps it beyond its palette.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* s = want.At(x, y);
      if (std::abs(int32_t(Back.At(x, y)[3]) - int32_t(s[3])) > tolerance)
        return {TOutcome::kLost, "alpha at " + At(x, y) + " is " + std::to_string(Back.At(x, y)[3]) + ", not " +
                                     std::to_string(s[3])};
    }
  if (H.blackAndWhite || H.colours == 2) {
    // Black and white, split by one grey level.
    int32_t darkestWhite = 256, lightestBlack = -1;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        if (want.At(x, y)[3] == 0) continue;
        const uint32_t b = Rgb(Back.At(x, y));
        if (b != 0 && b != 0xFFFFFF) return {TOutcome::kLost, "pixel " + At(x, y) + " is " + Hex(b) + ", not black or white"};
        const int32_t g = GreyOf(Shown.At(x, y));
        if (b) darkestWhite = std::min(darkestWhite, g);
        else lightestBlack = std::max(lightestBlack, g);
      }
    if (lightestBlack >= darkestWhite)
      return {TOutcome::kLost, "grey " + std::to_string(lightestBlack) + " turned black, " + std::to_string(darkestWhite) +
                                   " white"};
    return {TOutcome::kWithinPromise, ""};
  }
  if (H.grey && !H.colours) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* b = Back.At(x, y);
        if (want.At(x, y)[3] == 0) continue;
        if (b[0] != b[1] || b[1] != b[2] || std::abs(int32_t(b[0]) - GreyOf(Shown.At(x, y))) > 1 + tolerance)
          return {TOutcome::kLost, "pixel " + At(x, y) + " is " + Hex(Rgb(b)) + " for the grey " +
                                       std::to_string(GreyOf(Shown.At(x, y)))};
      }
    return {TOutcome::kWithinPromise, ""};
  }
  // A palette: each colour the entry nearest to it of those the file holds.
  std::vector<uint32_t> palette = Back.palette;
  if (palette.empty()) {
    std::set<uint32_t> seen;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (Back.At(x, y)[3] != 0) seen.insert(Rgb(Back.At(x, y)));
    palette.assign(seen.begin(), seen.end());
  }
  int32_t worst = 0;
  std::string where;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (want.At(x, y)[3] == 0) continue;
      const uint32_t s = Rgb(Shown.At(x, y)), b = Rgb(Back.At(x, y));
      int32_t nearest = INT32_MAX;
      for (uint32_t c : palette) nearest = std::min(nearest, CityBlock(s, c));
      const int32_t excess = CityBlock(s, b) - nearest;
      if (excess > worst) {
        worst = excess;
        where = "pixel " + At(x, y) + " " + Hex(s) + " is " + Hex(b) + ", " + std::to_string(excess) +
                " farther than the nearest colour of the file";
      }
    }
  if (worst > 0) return {TOutcome::kLost, where};
  return {TOutcome::kWithinPromise, ""};
}

}  // namespace savetable
