// What the PNG tests share: files built chunk by chunk around rows of every
// layout (their data deflated by zlib as a test asks: stored, fixed or
// dynamic blocks, flushed, cut into chunks of any size), and libpng's own
// reads of them, the reference the reader is held to: the rows it gives
// as the file stores them (the passes of an interlaced file put together),
// and the pixels it gives through the transforms the reader's pictures
// match (8-bit blue, green, red, with alpha for files with any).
#pragma once

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "rtl/ByteOrder.h"

namespace pngtest {

// A chunk of Type and Data; Sum false: its checksum is wrong.
inline void Chunk(std::vector<uint8_t>& png, const std::string& Type, const std::vector<uint8_t>& Data,
                  bool Sum = true) {
  AppendBE32(png, static_cast<uint32_t>(Data.size()));
  std::vector<uint8_t> body(Type.begin(), Type.end());
  body.insert(body.end(), Data.begin(), Data.end());
  png.insert(png.end(), body.begin(), body.end());
  AppendBE32(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))) ^ (Sum ? 0 : 1));
}

// The file's colour types.
enum TColour : uint8_t { kGrey = 0, kRGB = 2, kPalette = 3, kGreyAlpha = 4, kRGBAlpha = 6 };

inline int SamplesOf(int Colour) {
  switch (Colour) {
    case kRGB: return 3;
    case kGreyAlpha: return 2;
    case kRGBAlpha: return 4;
    default: return 1;
  }
}

struct TShape {
  int w = 1, h = 1;
  int colour = kRGB, depth = 8;
  bool interlaced = false;
};

// Adam7: where each pass's pixels start and how far apart they are.
constexpr int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kDX[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int kY0[7] = {0, 0, 4, 0, 2, 0, 1}, kDY[7] = {8, 8, 8, 4, 4, 2, 2};

// The rows of each pass, pixels a row and rows; a picture of one pass has
// one.
inline std::vector<std::pair<int, int>> Passes(const TShape& s) {
  std::vector<std::pair<int, int>> p;
  for (int k = 0; k < (s.interlaced ? 7 : 1); ++k) {
    const int x0 = s.interlaced ? kX0[k] : 0, dx = s.interlaced ? kDX[k] : 1;
    const int y0 = s.interlaced ? kY0[k] : 0, dy = s.interlaced ? kDY[k] : 1;
    const int w = s.w > x0 ? (s.w - x0 + dx - 1) / dx : 0, h = s.h > y0 ? (s.h - y0 + dy - 1) / dy : 0;
    p.push_back(w > 0 && h > 0 ? std::pair{w, h} : std::pair{0, 0});
  }
  return p;
}

inline size_t RowBytes(const TShape& s, int Width) {
  return (static_cast<size_t>(Width) * SamplesOf(s.colour) * s.depth + 7) / 8;
}

// How the rows' filters are chosen: at random, or all of a kind.
enum class TFilters { Random, Paeth, UpOrNone, SubOrAverage };

// Filtered rows of random samples, pass by pass: a filter byte and the
// row's bytes each. Palette indexes stay below Entries.
inline std::vector<uint8_t> Scanlines(const TShape& s, TFilters f, std::mt19937& rng, int Entries = 256) {
  std::vector<uint8_t> out;
  for (const auto& [w, h] : Passes(s)) {
    const size_t bytes = RowBytes(s, w);
    for (int y = 0; y < h; ++y) {
      const uint32_t r = rng();
      uint8_t filter = static_cast<uint8_t>(r % 5);
      if (f == TFilters::Paeth) filter = 4;
      if (f == TFilters::UpOrNone) filter = r % 2 ? 2 : 0;
      if (f == TFilters::SubOrAverage) filter = r % 2 ? 1 : 3;
      // Palette rows are stored as they are, so that every index stays
      // one of the palette's.
      if (s.colour == kPalette) filter = 0;
      out.push_back(filter);
      for (size_t i = 0; i < bytes; ++i) {
        uint8_t b = static_cast<uint8_t>(rng() >> 24);
        if (s.colour == kPalette && s.depth == 8) b = static_cast<uint8_t>(b % Entries);
        out.push_back(b);
      }
    }
  }
  return out;
}

// A picture of Width x Height pixels of Bytes bytes each, row by row: smooth
// gradients with a little noise, as a photograph's samples are, so that
// its filtered rows deflate with matches near and far.
inline std::vector<uint8_t> SmoothPicture(int Width, int Height, int Bytes, std::mt19937& rng) {
  std::vector<uint8_t> v(static_cast<size_t>(Width) * Height * Bytes);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      for (int c = 0; c < Bytes; ++c)
        v[(static_cast<size_t>(y) * Width + x) * Bytes + c] =
            static_cast<uint8_t>((x * (c + 1) + y * (3 - c % 3)) / 3 + rng() % 6 + (x / 37 + y / 29) % 2 * 40);
  return v;
}

inline int PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The rows of Picture (pixels of whole bytes: depth 8 or 16) as the file
// stores them, pass by pass, each row filtered with a filter chosen at
// random.
inline std::vector<uint8_t> FilteredRows(const TShape& s, const std::vector<uint8_t>& Picture, std::mt19937& rng) {
  const int bpp = SamplesOf(s.colour) * s.depth / 8;
  std::vector<uint8_t> out;
  const std::vector<std::pair<int, int>> passes = Passes(s);
  for (size_t k = 0; k < passes.size(); ++k) {
    const auto [w, h] = passes[k];
    const int x0 = s.interlaced ? kX0[k] : 0, dx = s.interlaced ? kDX[k] : 1;
    const int y0 = s.interlaced ? kY0[k] : 0, dy = s.interlaced ? kDY[k] : 1;
    std::vector<uint8_t> prior(static_cast<size_t>(w) * bpp, 0), raw(prior.size());
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i)
        std::memcpy(&raw[static_cast<size_t>(i) * bpp],
                    &Picture[(static_cast<size_t>(y0 + j * dy) * s.w + x0 + i * dx) * bpp], static_cast<size_t>(bpp));
      const uint8_t filter = static_cast<uint8_t>(rng() % 5);
      out.push_back(filter);
      for (size_t i = 0; i < raw.size(); ++i) {
        const int a = i >= static_cast<size_t>(bpp) ? raw[i - bpp] : 0, b = prior[i],
                  c = i >= static_cast<size_t>(bpp) ? prior[i - bpp] : 0;
        const int pred = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? PaethPredictor(a, b, c) : 0;
        out.push_back(static_cast<uint8_t>(raw[i] - pred));
      }
      prior = raw;
    }
  }
  return out;
}

// The zlib stream of Raw: Level 0 stores it, Strategy Z_FIXED codes it with
// the fixed codes; Window: the window's bits.
inline std::vector<uint8_t> Zlib(const std::vector<uint8_t>& Raw, int Level = 6, int Strategy = Z_DEFAULT_STRATEGY,
                                 int Window = 15) {
  z_stream z{};
  deflateInit2(&z, Level, Z_DEFLATED, Window, 8, Strategy);
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(Raw.size())) + 64);
  z.next_in = const_cast<Bytef*>(Raw.data());
  z.avail_in = static_cast<uInt>(Raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What zlib makes of the first Length bytes of Data, all at once: how many
// bytes, and whether the stream ended there with its checksum right.
inline std::pair<size_t, bool> Inflated(const std::vector<uint8_t>& Data, size_t Length) {
  std::vector<uint8_t> out(size_t{1} << 16);
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(Data.data());
  z.avail_in = static_cast<uInt>(std::min(Length, Data.size()));
  int rc = Z_OK;
  do {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&z, Z_SYNC_FLUSH);
  } while (rc == Z_OK && z.avail_out == 0);
  const std::pair<size_t, bool> r{z.total_out, rc == Z_STREAM_END};
  inflateEnd(&z);
  return r;
}

inline std::pair<size_t, bool> Inflated(const std::vector<uint8_t>& Data) { return Inflated(Data, Data.size()); }

inline std::vector<uint8_t> Header(const TShape& s) {
  std::vector<uint8_t> ihdr;
  AppendBE32(ihdr, static_cast<uint32_t>(s.w));
  AppendBE32(ihdr, static_cast<uint32_t>(s.h));
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(s.depth), static_cast<uint8_t>(s.colour), 0, 0,
                           static_cast<uint8_t>(s.interlaced ? 1 : 0)});
  return ihdr;
}

// A PNG of Shape: the chunks Before after its header, its data in chunks
// of ChunkBytes, the chunks After after them, then the end chunk.
inline std::vector<uint8_t> PngOf(const TShape& s, const std::vector<uint8_t>& Data, size_t ChunkBytes,
                                  const std::vector<uint8_t>& Before = {}, const std::vector<uint8_t>& After = {}) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(png, "IHDR", Header(s));
  png.insert(png.end(), Before.begin(), Before.end());
  for (size_t at = 0; at < Data.size() || at == 0; at += ChunkBytes) {
    Chunk(png, "IDAT", std::vector<uint8_t>(Data.begin() + static_cast<long>(at),
                                            Data.begin() + static_cast<long>(std::min(Data.size(), at + ChunkBytes))));
    if (Data.empty()) break;
  }
  png.insert(png.end(), After.begin(), After.end());
  Chunk(png, "IEND", {});
  return png;
}

// A palette of Entries colours, and a transparency chunk of its first
// Alphas entries, as chunks to put before the data.
inline std::vector<uint8_t> PaletteChunks(int Entries, int Alphas, std::mt19937& rng) {
  std::vector<uint8_t> plte, trns, out;
  for (int i = 0; i < Entries * 3; ++i) plte.push_back(static_cast<uint8_t>(rng()));
  for (int i = 0; i < Alphas; ++i) trns.push_back(static_cast<uint8_t>(rng()));
  Chunk(out, "PLTE", plte);
  if (Alphas > 0) Chunk(out, "tRNS", trns);
  return out;
}

// What libpng makes of a file.
struct TReference {
  // The rows as the file stores them, whole or as far as they got.
  std::vector<std::vector<uint8_t>> rows;
  // Rows that are whole (an interlaced file's rows once every pass with
  // pixels in them gave them), from the top.
  int whole_rows = 0;
  // It read the file to its end chunk without an error.
  bool whole = false;
  std::string message;
};

namespace detail {
struct TInput {
  const std::vector<uint8_t>* file = nullptr;
  size_t at = 0;
  std::string message;
};
inline void Read(png_structp png, png_bytep out, size_t n) {
  auto* in = static_cast<TInput*>(png_get_io_ptr(png));
  if (in->at + n > in->file->size()) png_error(png, "Read Error");
  std::memcpy(out, in->file->data() + in->at, n);
  in->at += n;
}
inline void Quiet(png_structp, png_const_charp) {}
inline void Fail(png_structp png, png_const_charp m) {
  auto* in = static_cast<TInput*>(png_get_io_ptr(png));
  if (in->message.empty()) in->message = m ? m : "";
  png_longjmp(png, 1);
}
}  // namespace detail

// libpng's read of File. Transformed: through the reader's transforms
// (every layout but 1-bit black and white as 8-bit blue, green, red, with
// alpha where the file has any), each row Width x 3 or 4 bytes.
inline TReference LibpngReads(const std::vector<uint8_t>& File, bool Transformed = false) {
  TReference r;
  detail::TInput in;
  in.file = &File;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::Fail, detail::Quiet);
  png_infop info = png_create_info_struct(png);
  static int done[7];
  static int width, height;
  static bool interlaced;
  std::fill(done, done + 7, 0);
  width = height = 0;
  interlaced = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &in, detail::Read);
    png_read_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (Transformed) {
      png_set_expand(png);
      png_set_strip_16(png);
      png_set_gray_to_rgb(png);
      png_set_bgr(png);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    r.rows.assign(static_cast<size_t>(height), std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < height; ++y) {
        const int p = interlaced ? pass : 0;
        const bool holds = !interlaced || (width > kX0[p] && y % kDY[p] == kY0[p]);
        png_read_row(png, r.rows[static_cast<size_t>(y)].data(), nullptr);
        if (holds) ++done[p];
      }
    png_read_end(png, nullptr);
    r.whole = true;
  }
  r.message = in.message;
  // The rows whole by the passes read.
  int y = 0;
  for (; y < height; ++y) {
    bool whole = true;
    for (int p = 0; p < (interlaced ? 7 : 1) && whole; ++p) {
      if (!interlaced) whole = y < done[0];
      else if (width > kX0[p] && y % kDY[p] == kY0[p]) whole = (y - kY0[p]) / kDY[p] < done[p];
    }
    if (!whole) break;
  }
  r.whole_rows = y;
  png_destroy_read_struct(&png, &info, nullptr);
  return r;
}

}  // namespace pngtest
