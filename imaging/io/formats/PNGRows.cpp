/*
 * Lays out a picture's inflated rows, one pass or Adam7's seven, as passes of rows one after
 * another, and writes each unfiltered row into the bitmap. The layout gives each pass's width,
 * rows, row bytes and offset. RowAt finds a row's bytes from those offsets, and WholeRows turns a
 * count of inflated bytes into the picture rows that are complete. The writer places a row's
 * samples at its pass's pixels, through DecodeColours where no direct copy fits. It records how
 * far each pass got, so that Clear zeroes exactly those rows.
 */
#include "imaging/io/formats/PNGRows.h"

#include <algorithm>
#include <cstring>

#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"

namespace {

// Adam7: where each pass's pixels start and how far apart they are.
constexpr int32_t kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kDX[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int32_t kY0[7] = {0, 0, 4, 0, 2, 0, 1}, kDY[7] = {8, 8, 8, 4, 4, 2, 2};

// The file's colour types.
enum ColourType : int { kGrey = 0, kRGB = 2, kPalette = 3, kGreyAlpha = 4, kRGBAlpha = 6 };

// Sample I of a row of samples of Depth bits.
inline uint32_t SampleAt(const uint8_t* Samples, int64_t I, int Depth) {
  // Samples of fewer than 8 bits are packed from the high bit down: at Depth 2, sample 5 is bit
  // 10, byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
  switch (Depth) {
    case 8: return Samples[I];
    // Sixteen-bit samples are big-endian.
    case 16: return uint32_t{Samples[2 * I]} << 8 | Samples[2 * I + 1];
    default: {
      const int64_t bit = I * Depth;
      return (Samples[bit >> 3] >> (8 - Depth - (bit & 7))) & ((1u << Depth) - 1);
    }
  }
}

// A sample of Depth bits in 8: the high byte of 16, the levels of fewer
// spread over 0 to 255 as their bits repeated.
inline uint8_t To8Bits(uint32_t V, int Depth) {
  switch (Depth) {
    case 16: return static_cast<uint8_t>(V >> 8);
    case 8: return static_cast<uint8_t>(V);
    // Depth 4, V 10: 10 * 255 / 15 = 170, the bits 1010 repeated; at Depth 1, 0 and 1 give 0 and
    // 255.
    default: return static_cast<uint8_t>(V * 255 / ((1u << Depth) - 1));
  }
}

}  // namespace

TPNGRowLayout::TPNGRowLayout(int32_t Width, int32_t Height, int Depth, int Samples, bool Interlaced)
    : width_(std::max(Width, 0)),
      height_(std::max(Height, 0)),
      depth_(Depth),
      samples_(Samples),
      filter_bpp_(std::max(1, Depth * Samples / 8)) {
  const int64_t bits = int64_t{Depth} * Samples;
  const int passes = Interlaced ? 7 : 1;
  for (int p = 0; p < passes; ++p) {
    TPNGPass s;
    if (Interlaced) {
      s.x0 = kX0[p], s.dx = kDX[p], s.y0 = kY0[p], s.dy = kDY[p];
    }
    // Pixels of the pass in a row, rounded up: width 10 in pass 1 (x0 4, dx 8) gives (10 - 4 + 7)
    // / 8 = 1; a pass starting past the width gets none.
    s.width = width_ > s.x0 ? (width_ - s.x0 + s.dx - 1) / s.dx : 0;
    s.rows = height_ > s.y0 ? (int64_t{height_} - s.y0 + s.dy - 1) / s.dy : 0;
    // Bits rounded up to bytes: 3 pixels of 2 bits give (6 + 7) / 8 = 1.
    s.row_bytes = s.Empty() ? 0 : (s.width * bits + 7) / 8;
    // The offset is taken before the pass is counted, so an empty pass shares the next pass's
    // offset.
    pass_at_.push_back(total_);
    if (!s.Empty()) {
      total_ += s.Stride() * s.rows;
      widest_ = std::max(widest_, s.Stride());
    }
    passes_.push_back(s);
  }
}

int64_t TPNGRowLayout::RowAt(int P, int64_t Row) const {
  return pass_at_[static_cast<size_t>(P)] + Row * passes_[static_cast<size_t>(P)].Stride();
}

int32_t TPNGRowLayout::WholeRows(int64_t Bytes) const {
  int64_t done[7] = {};
  for (int p = 0; p < Passes(); ++p) {
    const TPNGPass& s = Pass(p);
    // Each pass's rows lying wholly within Bytes, clamped to its rows; an empty pass counts as
    // done, so it never holds a row back.
    done[p] = s.Empty() ? s.rows : std::clamp<int64_t>((Bytes - pass_at_[static_cast<size_t>(p)]) / s.Stride(), 0, s.rows);
  }
  if (Passes() == 1) return static_cast<int32_t>(done[0]);
  // A row is whole once every pass with pixels in it has given its row.
  for (int32_t y = 0; y < height_; ++y)
    for (int p = 0; p < Passes(); ++p) {
      const TPNGPass& s = Pass(p);
      if (s.Empty() || y % s.dy != s.y0) continue;
      // The first row still waiting on some pass is the count of whole rows: row 0 of an
      // interlaced picture needs passes 0, 1, 3 and 5, so bytes covering pass 0 alone give 0.
      if ((y - s.y0) / s.dy >= done[p]) return y;
    }
  return height_;
}

TPNGRowWriter::TPNGRowWriter(const TPNGRowLayout& Layout, const TPNGPixels& Pixels, TIEBitmap* Bitmap)
    : layout_(Layout), pixels_(Pixels), bitmap_(Bitmap),
      alpha_(Pixels.alpha ? Bitmap->GetAlphaChannel() : nullptr) {}

void TPNGRowWriter::DecodeColours(const uint8_t* Samples, int32_t N) {
  const int depth = pixels_.depth;
  // The transparent colour at the file's depth, where the file has one.
  const uint32_t mask = depth == 16 ? 0xFFFF : (1u << depth) - 1;
  // Keys are compared with the raw samples at the file's depth, before any scaling to 8 bits.
  const uint32_t k0 = pixels_.key[0] & mask, k1 = pixels_.key[1] & mask, k2 = pixels_.key[2] & mask;
  // Sized at the first row that needs them: the common layouts of 8-bit
  // samples go straight into the picture.
  if (colours_.empty()) {
    colours_.resize(static_cast<size_t>(layout_.Width()));
    alphas_.resize(static_cast<size_t>(layout_.Width()));
  }
  TRGB* c = colours_.data();
  uint8_t* a = alphas_.data();
  switch (pixels_.colour_type) {
    case kGrey:
      for (int32_t x = 0; x < N; ++x) {
        const uint32_t v = SampleAt(Samples, x, depth);
        const uint8_t g = To8Bits(v, depth);
        c[x] = TRGB{g, g, g};
        a[x] = pixels_.keyed && v == k0 ? 0 : 255;
      }
      break;
    case kRGB:
      for (int32_t x = 0; x < N; ++x) {
        const uint32_t r = SampleAt(Samples, 3 * int64_t{x}, depth), g = SampleAt(Samples, 3 * int64_t{x} + 1, depth),
                       b = SampleAt(Samples, 3 * int64_t{x} + 2, depth);
        c[x] = MakeRGBTriple(To8Bits(r, depth), To8Bits(g, depth), To8Bits(b, depth));
        a[x] = pixels_.keyed && r == k0 && g == k1 && b == k2 ? 0 : 255;
      }
      break;
    case kPalette: {
      const auto entries = static_cast<uint32_t>(pixels_.palette.size());
      const auto alphas = static_cast<uint32_t>(pixels_.palette_alpha.size());
      for (int32_t x = 0; x < N; ++x) {
        const uint32_t i = SampleAt(Samples, x, depth);
        // An index past the palette gives black, and one past the alpha entries is opaque.
        c[x] = i < entries ? pixels_.palette[i] : TRGB{0, 0, 0};
        a[x] = i < alphas ? pixels_.palette_alpha[i] : 255;
      }
      break;
    }
    case kGreyAlpha:
      for (int32_t x = 0; x < N; ++x) {
        const uint8_t g = To8Bits(SampleAt(Samples, 2 * int64_t{x}, depth), depth);
        c[x] = TRGB{g, g, g};
        a[x] = To8Bits(SampleAt(Samples, 2 * int64_t{x} + 1, depth), depth);
      }
      break;
    // Colour type 6, four samples a pixel.
    default:
      for (int32_t x = 0; x < N; ++x) {
        const int64_t i = 4 * int64_t{x};
        c[x] = MakeRGBTriple(To8Bits(SampleAt(Samples, i, depth), depth), To8Bits(SampleAt(Samples, i + 1, depth), depth),
                             To8Bits(SampleAt(Samples, i + 2, depth), depth));
        a[x] = To8Bits(SampleAt(Samples, i + 3, depth), depth);
      }
      break;
  }
}

void TPNGRowWriter::Write(int P, int64_t Row, const uint8_t* Samples) {
  const TPNGPass& s = layout_.Pass(P);
  const auto y = static_cast<int32_t>(s.y0 + Row * s.dy);
  // A picture allocated short of its claim holds the rows its data can
  // hold, no more.
  if (y >= bitmap_->Height()) return;
  // The highest row written plus one, per pass; Clear zeroes rows 0 to this count minus 1 of the
  // pass.
  written_[static_cast<size_t>(P)] = std::max(written_[static_cast<size_t>(P)], Row + 1);
  const int32_t n = s.width;
  uint8_t* dst = bitmap_->GetScanline(y);
  const bool whole_row = s.dx == 1;
  switch (pixels_.format) {
    case ieMono1:
      if (whole_row) {
        std::memcpy(dst, Samples, static_cast<size_t>(s.row_bytes));
        // The bits past the last pixel as 0, whatever the file holds there.
        if (n & 7) dst[s.row_bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - (n & 7)));
      } else {
        for (int32_t i = 0; i < n; ++i) {
          const int32_t x = s.x0 + i * s.dx;
          const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
          // Pixel i's bit in the pass row goes to column x; both bit orders run from the high bit.
          if (Samples[i >> 3] & (0x80 >> (i & 7))) dst[x >> 3] |= bit;
          else dst[x >> 3] &= static_cast<uint8_t>(~bit);
        }
      }
      return;
    case iePalette8:
    case ieGray8:
      if (whole_row) {
        std::memcpy(dst, Samples, static_cast<size_t>(n));
      } else {
        for (int32_t i = 0; i < n; ++i) dst[s.x0 + i * s.dx] = Samples[i];
      }
      return;
    default: break;
  }
  auto* rgb = reinterpret_cast<TRGB*>(dst);
  uint8_t* alpha = alpha_ ? alpha_->GetScanline(y) : nullptr;
  // The common layouts of 8-bit samples go whole rows at a time.
  if (whole_row && pixels_.depth == 8 && !pixels_.keyed) {
    switch (pixels_.colour_type) {
      case kRGB: CopySwapRedBlue(rgb, reinterpret_cast<const TRGB*>(Samples), n); return;
      case kRGBAlpha: SplitRGBAToTriples(rgb, alpha, Samples, n); return;
      case kGrey: SpreadGreyToTriples(rgb, Samples, n); return;
      default: break;
    }
  }
  DecodeColours(Samples, n);
  if (whole_row) {
    std::memcpy(rgb, colours_.data(), static_cast<size_t>(n) * sizeof(TRGB));
    if (alpha) std::memcpy(alpha, alphas_.data(), static_cast<size_t>(n));
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = s.x0 + i * s.dx;
    rgb[x] = colours_[static_cast<size_t>(i)];
    if (alpha) alpha[x] = alphas_[static_cast<size_t>(i)];
  }
}

void TPNGRowWriter::Clear() {
  for (int p = 0; p < layout_.Passes(); ++p) {
    const TPNGPass& s = layout_.Pass(p);
    // Whole scanlines and their alpha are zeroed; the counts reset after, so a second Clear does
    // nothing.
    for (int64_t row = 0; row < written_[static_cast<size_t>(p)]; ++row) {
      const auto y = static_cast<int32_t>(s.y0 + row * s.dy);
      std::memset(bitmap_->GetScanline(y), 0, static_cast<size_t>(bitmap_->RowLen()));
      if (alpha_) std::memset(alpha_->GetScanline(y), 0, static_cast<size_t>(alpha_->RowLen()));
    }
  }
  written_.fill(0);
}
