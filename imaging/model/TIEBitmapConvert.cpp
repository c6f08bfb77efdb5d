// TIEBitmap: the RGB view of one pixel and the pixel-format conversions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/model/ColorReduction.h"
#include "imaging/model/ColorSpaces.h"
#include "imaging/model/IEBitRoutines.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEQuantizer.h"
#include "rtl/Numeric.h"
#include "rtl/TThreadPool.h"

TRGB TIEBitmap::PixelRGBInRow(const uint8_t* row, int32_t x) {
  switch (pixel_format_) {
    case ieMono1: return GetBit(row, x) ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
    case iePalette8: return GetPaletteEntry(row[x]);
    case ieGray8: return TRGB{row[x], row[x], row[x]};
    case ieGray16: {
      uint16_t v;
      std::memcpy(&v, row + int64_t{x} * 2, 2);
      uint8_t g = static_cast<uint8_t>(v >> 8);
      return TRGB{g, g, g};
    }
    case ieRGB24: {
      TRGB c;
      std::memcpy(&c, row + int64_t{x} * 3, 3);
      return c;
    }
    case ie32f: {
      float v;
      std::memcpy(&v, row + int64_t{x} * 4, 4);
      uint8_t g = FloatToByte(std::trunc(double{v} * 255));
      return TRGB{g, g, g};
    }
    case ieCMYK: {
      TCMYK c;
      std::memcpy(&c, row + int64_t{x} * 4, 4);
      return CMYKToRGB(c);
    }
    case ieRGB48: {
      TRGB48 c;
      std::memcpy(&c, row + int64_t{x} * 6, 6);
      return MakeRGBTriple(static_cast<uint8_t>(c.r >> 8), static_cast<uint8_t>(c.g >> 8),
                           static_cast<uint8_t>(c.b >> 8));
    }
    case ieCIELab: {
      TCIELab c;
      std::memcpy(&c, row + int64_t{x} * 3, 3);
      return CIELabToRGB(c);
    }
    default: return TRGB{0, 0, 0};
  }
}

namespace {
// From this many pixels a conversion is worth sharing among threads; bands
// of rows no shorter than this keep each thread's work well above the cost
// of handing it out.
constexpr int64_t kParallelConvertPixels = int64_t{1} << 20;
constexpr int64_t kParallelConvertRows = 32;

int32_t Grey8(const TRGB& c) { return (c.r * 21 + c.g * 71 + c.b * 8) / 100; }
uint16_t Grey16From8(const TRGB& c) {
  return static_cast<uint16_t>((c.r * 54484 + c.g * 183241 + c.b * 19275) / 1000);
}
uint16_t Grey16From16(const TRGB48& c) {
  return static_cast<uint16_t>((int64_t{c.r} * 212 + int64_t{c.g} * 713 + int64_t{c.b} * 75) / 1000);
}
float FloatGrey(double r, double g, double b) {
  return static_cast<float>((r * 0.2126 + g * 0.7152 + b * 0.0722) / 255.0);
}
int32_t Grey8From48(const TRGB48& c) { return ((c.r / 256) * 21 + (c.g / 256) * 71 + (c.b / 256) * 8) / 100; }

template <typename T>
T Load(const uint8_t* row, int64_t index) {
  T v;
  std::memcpy(&v, row + index * static_cast<int64_t>(sizeof(T)), sizeof(T));
  return v;
}
template <typename T>
void Store(uint8_t* row, int64_t index, const T& v) {
  std::memcpy(row + index * static_cast<int64_t>(sizeof(T)), &v, sizeof(T));
}

// Writes the pixel of a grey-like source value into a target row: the
// conversions from 1-bit, 8-bit and 16-bit grey and float share this.
// v8 is the 8-bit level, v16 the 16-bit level, vf the float level.
void StoreGrey(TIEPixelFormat target, uint8_t* row, int32_t x, uint8_t v8, uint16_t v16, float vf) {
  switch (target) {
    case iePalette8:
    case ieGray8: row[x] = v8; break;
    case ieGray16: Store<uint16_t>(row, x, v16); break;
    case ieRGB24: Store(row, x, TRGB{v8, v8, v8}); break;
    case ie32f: Store<float>(row, x, vf); break;
    case ieRGB48: Store(row, x, TRGB48{v16, v16, v16}); break;
    default: break;
  }
}
}  // namespace

void TIEBitmap::SetPixelFormat(TIEPixelFormat Format) {
  if (Format != pixel_format_) ConvertFormat(Format);
}

void TIEBitmap::ConvertFormat(TIEPixelFormat Format) {
  if (location_ == ieTBitmap) {
    ConvertPlatformFormat(Format);
    return;
  }
  // The rows step converts between different formats only: to its own
  // format the picture is already what was asked for.
  if (Format == pixel_format_) return;
  TIEBitmap temp;
  const int32_t w = width_, h = height_;
  MoveDataTo(&temp);
  width_ = w;
  height_ = h;
  pixel_format_ = Format;
  AllocateBits();
  if (temp.pixel_format_ != ieNoFormat) CopyConvertFrom(&temp);
}

namespace {

// One pair of formats being converted, as the row steps below see it.
struct TRowConversion {
  TIEBitmap* source;
  TIEPixelFormat sf, tf;
  int32_t w;
  const TIEQuantizer* quantizer;  // for RGB to palette only
};

// The 0..63 level of pixel x that the ordered dither compares with the
// Bayer matrix; -1 for a source format it does not take.
int32_t DitherLevel(const TRowConversion& c, const uint8_t* in, int32_t x) {
  switch (c.sf) {
    case iePalette8: return Grey8(c.source->GetPaletteEntry(in[x])) / 4;
    case ieRGB24: return Grey8(Load<TRGB>(in, x)) / 4;
    case ieGray8: return in[x] >> 2;
    case ieGray16: return Load<uint16_t>(in, x) >> 10;
    case ie32f: return FloatToByte(std::trunc(double{Load<float>(in, x)} * 255)) / 4;
    case ieRGB48: return Grey8From48(Load<TRGB48>(in, x)) / 4;
    default: return -1;
  }
}

// Writes colour C of a palette or RGB source as pixel x of a target row;
// false for a target it does not convert to.
bool StoreFromRGB(TIEPixelFormat tf, uint8_t* o, int32_t x, const TRGB& c) {
  switch (tf) {
    case ieGray8: o[x] = static_cast<uint8_t>(Grey8(c)); return true;
    case ieGray16: Store<uint16_t>(o, x, Grey16From8(c)); return true;
    case ieRGB24: Store(o, x, c); return true;
    case ie32f: Store<float>(o, x, FloatGrey(c.r, c.g, c.b)); return true;
    case ieRGB48: Store(o, x, TRGB48{uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257)}); return true;
    default: return false;
  }
}

// Pixel x of a 24-bit source into the target row.
bool StoreFromRGB24(const TRowConversion& c, uint8_t* o, int32_t x, const TRGB& v) {
  switch (c.tf) {
    case iePalette8: o[x] = static_cast<uint8_t>(std::clamp(c.quantizer->RGBToIndex(v), 0, 255)); return true;
    case ieRGB24: return false;
    case ieCMYK: Store(o, x, RGBToCMYK(v)); return true;
    case ieCIELab: Store(o, x, RGBToCIELab(v)); return true;
    default: return StoreFromRGB(c.tf, o, x, v);
  }
}

// Pixel x of a 48-bit source into the target row.
bool StoreFromRGB48(TIEPixelFormat tf, uint8_t* o, int32_t x, const TRGB48& c) {
  switch (tf) {
    case ieGray8: o[x] = static_cast<uint8_t>(Grey8From48(c)); return true;
    case ieGray16: Store<uint16_t>(o, x, Grey16From16(c)); return true;
    case ieRGB24: Store(o, x, MakeRGBTriple(uint8_t(c.r >> 8), uint8_t(c.g >> 8), uint8_t(c.b >> 8))); return true;
    case ie32f: Store<float>(o, x, FloatGrey(c.r / 256.0, c.g / 256.0, c.b / 256.0)); return true;
    default: return false;
  }
}

// Pixel x of the source row into the target row (of a target other than
// 1 bit); false for a pair that converts nothing.
bool ConvertPixel(const TRowConversion& c, const uint8_t* in, uint8_t* o, int32_t x) {
  const TIEPixelFormat tf = c.tf;
  switch (c.sf) {
    case ieMono1: {
      const bool on = GetBit(in, x);
      if (tf == iePalette8)
        o[x] = on ? 1 : 0;
      else
        StoreGrey(tf, o, x, on ? 255 : 0, on ? 65535 : 0, on ? 1.0f : 0.0f);
      return true;
    }
    case iePalette8: return StoreFromRGB(tf, o, x, c.source->GetPaletteEntry(in[x]));
    case ieGray8: {
      const uint8_t v = in[x];
      if (tf == iePalette8 || tf == ieGray8)
        o[x] = v;
      else
        StoreGrey(tf, o, x, v, static_cast<uint16_t>(v * 257), v / 255.0f);
      return true;
    }
    case ieGray16: {
      const uint16_t v = Load<uint16_t>(in, x);
      if (tf == ieGray16) return false;
      StoreGrey(tf, o, x, static_cast<uint8_t>(v >> 8), v, static_cast<float>(v / 65535.0));
      return true;
    }
    case ieRGB24: return StoreFromRGB24(c, o, x, Load<TRGB>(in, x));
    case ie32f: {
      if (tf == ie32f) return false;
      const double v = Load<float>(in, x);
      // Out-of-range values saturate rather than wrap.
      StoreGrey(tf, o, x, FloatToByte(std::trunc(v * 255)), FloatToWord(std::trunc(v * 65535)), 0);
      return true;
    }
    case ieCMYK:
      if (tf != ieRGB24) return false;
      Store(o, x, CMYKToRGB(Load<TCMYK>(in, x)));
      return true;
    case ieRGB48: return StoreFromRGB48(tf, o, x, Load<TRGB48>(in, x));
    case ieCIELab:
      if (tf != ieRGB24) return false;
      Store(o, x, CIELabToRGB(Load<TCIELab>(in, x)));
      return true;
    default: return false;
  }
}

// Row y of the source into O (a cleared row of the target's format); false
// for a pair that converts nothing. Reads only, so rows may be converted at
// once on several threads.
bool ConvertRow(const TRowConversion& c, int32_t y, const uint8_t* in, uint8_t* o) {
  if (c.tf == ieMono1) {
    // Ordered dither (DitherMethod 0).
    for (int32_t x = 0; x < c.w; ++x) {
      const int32_t level = DitherLevel(c, in, x);
      if (level < 0) return false;
      if (IEBayerMatrix[x & 7][y & 7] < level) SetBit(o, x, true);
    }
    return true;
  }
  for (int32_t x = 0; x < c.w; ++x)
    if (!ConvertPixel(c, in, o, x)) return false;
  return true;
}

}  // namespace

void TIEBitmap::CopyConvertFrom(TIEBitmap* Source) {
  if (!Source || Source == this || Source->width_ != width_ || Source->height_ != height_ ||
      Source->pixel_format_ == ieNoFormat || IsEmpty() || location_ == ieTBitmap)
    return;
  if (ConvertThroughRGB(Source)) return;
  if (ThresholdFrom(Source)) return;
  const std::unique_ptr<TIEQuantizer> quantizer = PrepareTargetPalette(Source);
  ConvertRowsFrom(Source, quantizer.get());
  alpha_ = Source->ReleaseAlphaChannel();
}

bool TIEBitmap::ConvertThroughRGB(TIEBitmap* Source) {
  // Pairs that go through RGB use an RGB copy of the source; the source
  // itself keeps its format.
  const TIEPixelFormat sf = Source->pixel_format_, tf = pixel_format_;
  const bool direct_to_rgb_only = sf == ieCMYK || sf == ieCIELab;
  const bool via_rgb = (tf == ieCMYK || tf == ieCIELab) ? sf != ieRGB24
                       : direct_to_rgb_only              ? tf != ieRGB24
                       : sf == ieRGB48                   ? tf == iePalette8
                                                         : false;
  if (!via_rgb || sf == tf) return false;
  TIEBitmap rgb;
  rgb.location_ = location_;
  rgb.MemoryThreshold = MemoryThreshold;
  rgb.Allocate(width_, height_, ieRGB24);
  rgb.CopyConvertFrom(Source);
  CopyConvertFrom(&rgb);
  return true;
}

bool TIEBitmap::ThresholdFrom(TIEBitmap* Source) {
  // A black-and-white target by threshold (DitherMethod 1); 48-bit sources
  // go through a 24-bit copy first.
  if (pixel_format_ != ieMono1 || Source->pixel_format_ == ieMono1 || DitherMethod != 1) return false;
  if (Source->pixel_format_ == ieRGB48) {
    TIEBitmap rgb;
    rgb.location_ = location_;
    rgb.MemoryThreshold = MemoryThreshold;
    rgb.Allocate(width_, height_, ieRGB24);
    rgb.CopyConvertFrom(Source);
    ThresholdToBW(&rgb, this, -1);
    alpha_ = rgb.ReleaseAlphaChannel();
  } else {
    ThresholdToBW(Source, this, -1);
    alpha_ = Source->ReleaseAlphaChannel();
  }
  return true;
}

std::unique_ptr<TIEQuantizer> TIEBitmap::PrepareTargetPalette(TIEBitmap* Source) {
  // A palette target gets black and white for 1 bit, the quantizer's colours
  // for RGB and a grey ramp for the rest; a palette source keeps what the
  // target holds.
  std::unique_ptr<TIEQuantizer> quantizer;
  if (pixel_format_ != iePalette8) return quantizer;
  const TIEPixelFormat sf = Source->pixel_format_;
  if (sf == ieMono1) {
    palette_[0] = TRGB{0, 0, 0};
    palette_[1] = TRGB{255, 255, 255};
  } else if (sf == iePalette8) {
    // equal formats copy nothing
  } else if (sf == ieRGB24) {
    TRGB palette[256] = {};
    quantizer = std::make_unique<TIEQuantizer>(Source, std::clamp(PaletteColors, 1, 256), palette, -1);
    for (int i = 0; i < 256; ++i) palette_[i] = palette[i];
  } else {
    for (int i = 0; i < 256; ++i) palette_[i] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
  }
  return quantizer;
}

void TIEBitmap::ConvertRowsFrom(TIEBitmap* Source, const TIEQuantizer* Quantizer) {
  const int32_t w = width_, h = height_;
  const TRowConversion conversion{Source, Source->pixel_format_, pixel_format_, w, Quantizer};
  const auto access = RowCopyAccess(Source);
  std::vector<uint8_t> out(static_cast<size_t>(row_len_));
  // Rows of a large image in memory are independent: they convert on the
  // pool's threads. The first row goes alone, as it tells whether the pair
  // converts at all.
  const bool parallel = location_ == ieMemory && Source->location_ == ieMemory &&
                        int64_t{w} * h >= kParallelConvertPixels && TThreadPool::Shared().MaxThreads() > 1;
  for (int32_t y = 0; y < h; ++y) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    if (!ConvertRow(conversion, y, Source->GetScanline(y), out.data())) break;  // a pair that converts nothing
    std::memcpy(GetScanline(y), out.data(), out.size());
    if (parallel) {
      TThreadPool::Shared().ParallelFor(h - 1, kParallelConvertRows, [&](int64_t first, int64_t last) {
        for (int64_t r = first + 1; r <= last; ++r) {
          uint8_t* o = GetScanline(static_cast<int32_t>(r));
          std::memset(o, 0, static_cast<size_t>(row_len_));
          ConvertRow(conversion, static_cast<int32_t>(r), Source->GetScanline(static_cast<int32_t>(r)), o);
        }
      });
      break;
    }
  }
}
