// The generator's pictures and the source files that hold them, each file
// written byte by byte from its format's description.

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "tests/e2e/SaveTable.h"
#include "tests/imaging/io/BmpTestSupport.h"
#include "tests/imaging/io/GifTestSupport.h"
#include "tests/imaging/io/TiffTestSupport.h"
#include "rtl/ByteOrder.h"

namespace savetable {

// Each call first adds the constant to the state s_ and then mixes that count, so two generators
// with equal state yield the same sequence; the shifts and multiplies spread the count's bits over
// the whole result.
uint64_t TRng::Next() {
  // splitmix64
  uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

const std::vector<TLayout>& Layouts() {
  // Built once, on the first call, and shared after that: twelve palette layouts (four depths,
  // each with three alpha kinds), five grey depths and four RGB layouts, 21 in all, in that order.
  static const std::vector<TLayout> layouts = [] {
    std::vector<TLayout> l;
    for (int32_t bits : {1, 2, 4, 8}) {
      const std::string b = std::to_string(bits) + (bits == 1 ? " bit" : " bits");
      l.push_back({"palette of " + b, TKind::kPalette, bits, TAlphaKind::kNone});
      l.push_back({"palette of " + b + ", a transparent entry", TKind::kPalette, bits, TAlphaKind::kEntry});
      l.push_back({"palette of " + b + ", half-transparent entries", TKind::kPalette, bits, TAlphaKind::kHalf});
    }
    for (int32_t bits : {1, 2, 4, 8, 16})
      l.push_back({"grey of " + std::to_string(bits) + (bits == 1 ? " bit" : " bits"), TKind::kGrey, bits,
                   TAlphaKind::kNone});
    l.push_back({"RGB", TKind::kRGB, 8, TAlphaKind::kNone});
    l.push_back({"RGB with alpha", TKind::kRGB, 8, TAlphaKind::kChannel});
    l.push_back({"RGB of 16 bits", TKind::kRGB, 16, TAlphaKind::kNone});
    l.push_back({"RGB with alpha of 16 bits", TKind::kRGB, 16, TAlphaKind::kChannel});
    return l;
  }();
  return layouts;
}

namespace {

// Indexes or grey levels of B bits packed into rows, leftmost pixel in the
// highest bits, each row padded to whole bytes.
std::vector<uint8_t> PackRow(const std::vector<uint32_t>& Values, int32_t Bits) {
  // Bits are rounded up to whole bytes: five values of 2 bits take 10 bits, so (10 + 7) / 8 = 2
  // bytes.
  std::vector<uint8_t> row((Values.size() * size_t(Bits) + 7) / 8, 0);
  for (size_t x = 0; x < Values.size(); ++x) {
    const size_t bit = x * size_t(Bits);
    // Values must be below 1 << Bits. For Bits = 2 and x = 1, bit is 2 and the shift is 8 - 2 - 2
    // = 4, so the value lands in bits 5 and 4 of byte 0.
    row[bit / 8] |= uint8_t(Values[x] << (8 - Bits - int32_t(bit % 8)));
  }
  return row;
}

// The values of a row: palette indexes, or grey levels of Bits bits.
std::vector<uint32_t> RowValues(const TPicture& P, const TLayout& L, int32_t Y) {
  std::vector<uint32_t> v(size_t(P.width));
  for (int32_t x = 0; x < P.width; ++x) {
    if (L.kind == TKind::kPalette) {
      v[size_t(x)] = P.indexes[size_t(Y) * size_t(P.width) + size_t(x)];
    } else {
      // Grey samples are read as 8-bit values unless the layout is 16 bits wide, because max is
      // 255 in every other case.
      const uint32_t s = P.At(x, Y, 0);
      const uint32_t max = L.bits == 16 ? 65535 : 255;
      // Rescales with rounding to the nearest level. Sample 200 at 2 bits gives (600 + 127) / 255
      // = 2. At 16 bits it gives back s, and even 65535 * 65535 + 32767 stays below 2^32.
      v[size_t(x)] = (s * ((1u << L.bits) - 1) + max / 2) / max;
    }
  }
  return v;
}

// Drops the top byte, the alpha of an ARGB colour.
uint32_t Opaque(uint32_t Argb) { return Argb & 0xFFFFFF; }

// ---- PNG

void Chunk(std::vector<uint8_t>& F, const char* Type, const std::vector<uint8_t>& Data) {
  // The length counts the data only, while the CRC covers the type and the data but not the
  // length, as PNG requires.
  AppendBE32(F, uint32_t(Data.size()));
  std::vector<uint8_t> body(Type, Type + 4);
  body.insert(body.end(), Data.begin(), Data.end());
  F.insert(F.end(), body.begin(), body.end());
  AppendBE32(F, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

std::vector<uint8_t> WritePng(const TPicture& P, const TLayout& L) {
  // Grey stays colour type 0; a palette is 3, RGB is 2, and RGB with alpha is 6.
  int colourType = 0, depth = L.bits;
  if (L.kind == TKind::kPalette) colourType = 3;
  if (L.kind == TKind::kRGB) colourType = L.alpha == TAlphaKind::kChannel ? 6 : 2;
  std::vector<uint8_t> raw;
  for (int32_t y = 0; y < P.height; ++y) {
    // Each row opens with its filter byte, and 0 leaves the bytes as they are.
    raw.push_back(0);  // no filter
    if (L.kind != TKind::kRGB) {
      const std::vector<uint8_t> row =
          depth == 16 ? std::vector<uint8_t>() : PackRow(RowValues(P, L, y), depth);
      // 16-bit grey skips packing and goes out as high byte, then low byte; row is empty then, so
      // the insert below adds nothing.
      if (depth == 16)
        for (int32_t x = 0; x < P.width; ++x) {
          raw.push_back(uint8_t(P.At(x, y, 0) >> 8));
          raw.push_back(uint8_t(P.At(x, y, 0)));
        }
      raw.insert(raw.end(), row.begin(), row.end());
      continue;
    }
    const int channels = colourType == 6 ? 4 : 3;
    for (int32_t x = 0; x < P.width; ++x)
      for (int c = 0; c < channels; ++c) {
        // 16-bit samples go high byte first, and 8-bit ones as their low byte only.
        if (depth == 16) raw.push_back(uint8_t(P.At(x, y, c) >> 8));
        raw.push_back(uint8_t(P.At(x, y, c)));
      }
  }
  // compressBound gives the worst case; compress2 then lowers size to the bytes actually written,
  // and the resize trims the rest.
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(size);
  compress2(z.data(), &size, raw.data(), uLong(raw.size()), 6);
  z.resize(size);
  std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  AppendBE32(ihdr, uint32_t(P.width));
  AppendBE32(ihdr, uint32_t(P.height));
  // Compression, filter and interlace methods are all 0.
  ihdr.insert(ihdr.end(), {uint8_t(depth), uint8_t(colourType), 0, 0, 0});
  Chunk(f, "IHDR", ihdr);
  if (colourType == 3) {
    std::vector<uint8_t> plte, trns;
    for (uint32_t c : P.palette) {
      plte.insert(plte.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
      trns.push_back(uint8_t(c >> 24));
    }
    Chunk(f, "PLTE", plte);
    while (!trns.empty() && trns.back() == 255) trns.pop_back();
    if (!trns.empty()) Chunk(f, "tRNS", trns);
  }
  Chunk(f, "IDAT", z);
  Chunk(f, "IEND", {});
  return f;
}

// ---- GIF: every index a literal code, the table cleared before it fills,
// so that the file holds no code of our encoder's choosing.

std::vector<uint8_t> WriteGif(const TPicture& P, const TLayout& L) {
  const int32_t bits = L.kind == TKind::kPalette ? L.bits : L.bits;
  gif::File f;
  f.width = P.width;
  f.height = P.height;
  int32_t transparent = -1;
  if (L.kind == TKind::kPalette) {
    for (size_t i = 0; i < P.palette.size(); ++i) {
      f.global.push_back(Opaque(P.palette[i]));
      // Only an alpha of 0 marks the transparent index, and the last such entry wins.
      if ((P.palette[i] >> 24) == 0) transparent = int32_t(i);
    }
  } else {
    for (uint32_t i = 0, n = 1u << bits; i < n; ++i) {
      // Spreads n levels evenly over 0 to 255: 2 bits give 0, 85, 170 and 255.
      const uint32_t v = i * 255 / (n - 1);
      f.global.push_back(v << 16 | v << 8 | v);
    }
  }
  gif::Frame fr;
  fr.width = P.width;
  fr.height = P.height;
  if (transparent >= 0) fr.control = gif::Control(0, transparent);
  // GIF's minimum code size is at least 2, even for a one-bit picture.
  gif::CodeStream c(std::max(2, bits));
  for (int32_t y = 0; y < P.height; ++y)
    for (uint32_t v : RowValues(P, L, y)) {
      // Clearing before the table fills keeps every code within GIF's 12-bit code width.
      if (c.next >= 4093) c.Clear();
      c.Literal(int(v));
    }
  // Code (1 << min_size) + 1 is GIF's end-of-information code.
  c.Raw((1 << c.min_size) + 1);
  fr.data = c.Data();
  f.frames.push_back(fr);
  return gif::Build(f);
}

// ---- BMP: palettes of 1, 4 and 8 bits, 24-bit colour, 32-bit colour with
// an alpha mask in a version 4 header.

std::vector<uint8_t> WriteBmp(const TPicture& P, const TLayout& L) {
  BmpSpec s;
  s.width = P.width;
  s.height = P.height;
  const bool alpha = L.alpha == TAlphaKind::kChannel;
  s.bits = uint16_t(L.kind == TKind::kRGB ? (alpha ? 32 : 24) : L.bits);
  if (alpha) {
    // A 108-byte header with compression 3 (bit fields) carries the four masks, the last one
    // picking out alpha.
    s.header_size = 108;
    s.compression = 3;
    s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
  }
  if (L.kind == TKind::kPalette) {
    for (uint32_t c : P.palette) s.palette.push_back(Opaque(c));
  } else if (L.kind == TKind::kGrey) {
    // Grey goes through a palette ramp, spread as in the GIF writer.
    for (uint32_t i = 0, n = 1u << L.bits; i < n; ++i) {
      const uint32_t v = i * 255 / (n - 1);
      s.palette.push_back(v << 16 | v << 8 | v);
    }
  }
  // Rows are padded to 4-byte multiples: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 =
  // 16 bytes.
  const size_t stride = (size_t(P.width) * s.bits + 31) / 32 * 4;
  // With a positive height, BMP stores rows bottom-up, so the last row comes first.
  for (int32_t y = P.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row;
    if (L.kind == TKind::kRGB) {
      for (int32_t x = 0; x < P.width; ++x) {
        // Samples go in blue, green, red order, then alpha.
        row.insert(row.end(), {P.At8(x, y, 2), P.At8(x, y, 1), P.At8(x, y, 0)});
        if (alpha) row.push_back(P.At8(x, y, 3));
      }
    } else {
      row = PackRow(RowValues(P, L, y), L.bits);
    }
    row.resize(stride, 0);
    s.pixels.insert(s.pixels.end(), row.begin(), row.end());
  }
  return BuildBMP(s);
}

// ---- TIFF: one uncompressed strip; palettes through a colour map, greys
// black is zero, alpha as an unassociated extra sample.

std::vector<uint8_t> WriteTiff(const TPicture& P, const TLayout& L) {
  std::vector<uint8_t> data;
  const bool alpha = L.alpha == TAlphaKind::kChannel;
  const int32_t spp = L.kind == TKind::kRGB ? (alpha ? 4 : 3) : 1;
  const int32_t bits = L.bits;
  for (int32_t y = 0; y < P.height; ++y) {
    // Palettes and greys below 16 bits are packed; all else goes sample by sample.
    if (L.kind != TKind::kRGB && bits < 16) {
      const std::vector<uint8_t> row = PackRow(RowValues(P, L, y), bits);
      data.insert(data.end(), row.begin(), row.end());
      continue;
    }
    for (int32_t x = 0; x < P.width; ++x)
      for (int32_t c = 0; c < spp; ++c) {
        const uint16_t v = P.At(x, y, c);
        // 16-bit samples go low byte first; 8-bit ones go as one byte.
        if (bits == 16) AppendLE16(data, v);
        else data.push_back(uint8_t(v));
      }
  }
  // Photometric 3 is palette, 1 is grey with black at zero, and 2 is RGB.
  const uint32_t photometric = L.kind == TKind::kPalette ? 3 : L.kind == TKind::kGrey ? 1 : 2;
  tifftest::Page page;
  page.entries = tifftest::StripPage(uint32_t(P.width), uint32_t(P.height), uint32_t(bits), uint32_t(spp),
                                     photometric, uint32_t(data.size()));
  if (L.kind == TKind::kPalette) {
    // Tag 320 is the colour map, as SHORT values. It holds all reds, then all greens, then all
    // blues, 1 << bits entries each. Times 257 maps 255 to 65535, and entries past the palette are
    // zero.
    tifftest::Entry map{320, 3, {}};
    const size_t n = size_t(1) << bits;
    for (int shift : {16, 8, 0})
      for (size_t i = 0; i < n; ++i)
        map.values.push_back(i < P.palette.size() ? ((P.palette[i] >> shift) & 0xFF) * 257 : 0);
    page.entries.push_back(map);
  }
  // Tag 338 with value 2 declares the fourth sample as unassociated alpha.
  if (alpha) page.entries.push_back({338, 3, {2}});
  // TIFF wants a page's entries in ascending tag order, and the colour map and alpha entries were
  // appended after the strip's.
  std::sort(page.entries.begin(), page.entries.end(),
            [](const tifftest::Entry& a, const tifftest::Entry& b) { return a.tag < b.tag; });
  page.data = data;
  tifftest::Builder b;
  b.AddPage(page);
  return b.Bytes();
}

// ---- Targa: top row first; a colour map of 32 bits keeps each entry's
// alpha.

std::vector<uint8_t> WriteTga(const TPicture& P, const TLayout& L) {
  const bool mapped = L.kind == TKind::kPalette;
  const bool alpha = L.alpha != TAlphaKind::kNone;
  std::vector<uint8_t> f(18, 0);
  // Byte 1 marks a colour map; byte 2 is image type 1 mapped, 2 true colour or 3 grey; bytes 5 and
  // 6 hold the map length, with its first index at zero.
  f[1] = mapped ? 1 : 0;
  f[2] = uint8_t(mapped ? 1 : L.kind == TKind::kGrey ? 3 : 2);
  if (mapped) {
    f[5] = uint8_t(P.palette.size());
    f[6] = uint8_t(P.palette.size() >> 8);
    f[7] = alpha ? 32 : 24;
  }
  f[12] = uint8_t(P.width);
  f[13] = uint8_t(P.width >> 8);
  f[14] = uint8_t(P.height);
  f[15] = uint8_t(P.height >> 8);
  // The pixel depth stays at 8 for indexes and grey, and only true colour is 24 or 32.
  f[16] = uint8_t(mapped || L.kind == TKind::kGrey ? 8 : alpha ? 32 : 24);
  // 0x20 puts the origin at the top left; the low bits count alpha bits per pixel, set only for
  // true colour with alpha.
  f[17] = uint8_t(0x20 | (alpha && !mapped ? 8 : 0));
  if (mapped)
    for (uint32_t c : P.palette) {
      // Map entries are stored blue, green, red, then alpha when the map is 32 bits.
      f.insert(f.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
      if (alpha) f.push_back(uint8_t(c >> 24));
    }
  for (int32_t y = 0; y < P.height; ++y)
    for (int32_t x = 0; x < P.width; ++x) {
      // One byte per index, which holds because only 8-bit layouts are written as Targa.
      if (mapped) f.push_back(P.indexes[size_t(y) * size_t(P.width) + size_t(x)]);
      else if (L.kind == TKind::kGrey) f.push_back(P.At8(x, y, 0));
      else {
        f.insert(f.end(), {P.At8(x, y, 2), P.At8(x, y, 1), P.At8(x, y, 0)});
        if (alpha) f.push_back(P.At8(x, y, 3));
      }
    }
  return f;
}

// ---- the any-maps: a bitmap for one bit, greymaps of 3, 15, 255 and 65535
// levels, pixmaps of 8 and 16 bits.

std::vector<uint8_t> WritePnm(const TPicture& P, const TLayout& L) {
  std::string head;
  std::vector<uint8_t> body;
  if (L.kind == TKind::kGrey && L.bits == 1) {
    // P4, a packed bitmap with no maximum value.
    head = "P4\n" + std::to_string(P.width) + " " + std::to_string(P.height) + "\n";
    for (int32_t y = 0; y < P.height; ++y) {
      std::vector<uint32_t> v = RowValues(P, L, y);
      // In a bitmap 1 is black, so the white level 1 turns into 0 and black into 1.
      for (uint32_t& b : v) b = b ? 0 : 1;  // 1 is black
      const std::vector<uint8_t> row = PackRow(v, 1);
      body.insert(body.end(), row.begin(), row.end());
    }
  } else {
    const bool colour = L.kind == TKind::kRGB;
    // The maximum follows the depth: 3, 15, 255 or 65535 for grey, and 255 or 65535 for colour.
    const uint32_t max = (1u << L.bits) - 1;
    head = std::string(colour ? "P6" : "P5") + "\n" + std::to_string(P.width) + " " + std::to_string(P.height) +
           "\n" + std::to_string(max) + "\n";
    for (int32_t y = 0; y < P.height; ++y) {
      const std::vector<uint32_t> grey = colour ? std::vector<uint32_t>() : RowValues(P, L, y);
      for (int32_t x = 0; x < P.width; ++x)
        for (int c = 0; c < (colour ? 3 : 1); ++c) {
          const uint32_t v = colour ? P.At(x, y, c) : grey[size_t(x)];
          // Above 255 each value takes two bytes, high byte first.
          if (max > 255) body.push_back(uint8_t(v >> 8));
          body.push_back(uint8_t(v));
        }
    }
  }
  std::vector<uint8_t> f(head.begin(), head.end());
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// ---- PCX: one plane of 1 or 8 bits, four planes of one bit, three planes
// of 8; run-length coded byte by byte.

std::vector<uint8_t> WritePcx(const TPicture& P, const TLayout& L) {
  const bool colour = L.kind == TKind::kRGB;
  // A 4-bit palette goes as four planes of one bit, RGB as three planes of 8 bits, and all else as
  // one plane.
  int32_t planes = colour ? 3 : L.bits == 4 ? 4 : 1;
  const int32_t bits = colour ? 8 : L.bits == 4 ? 1 : L.bits;
  int32_t perLine = (P.width * bits + 7) / 8;
  // Bytes per plane line are rounded up to even: width 5 at 1 bit gives 1 byte, padded to 2.
  perLine += perLine % 2;
  std::vector<uint8_t> f(128, 0);
  f[0] = 10;
  f[1] = 5;
  f[2] = 1;
  f[3] = uint8_t(bits);
  // The window's right and bottom edges are inclusive, hence width - 1 and height - 1.
  f[8] = uint8_t(P.width - 1);
  f[9] = uint8_t((P.width - 1) >> 8);
  f[10] = uint8_t(P.height - 1);
  f[11] = uint8_t((P.height - 1) >> 8);
  f[12] = f[14] = 72;
  f[65] = uint8_t(planes);
  f[66] = uint8_t(perLine);
  f[67] = uint8_t(perLine >> 8);
  f[68] = 1;
  std::vector<uint32_t> palette;
  if (L.kind == TKind::kPalette) {
    for (uint32_t c : P.palette) palette.push_back(Opaque(c));
  } else if (L.kind == TKind::kGrey) {
    for (uint32_t i = 0, n = 1u << L.bits; i < n; ++i) {
      const uint32_t v = i * 255 / (n - 1);
      palette.push_back(v << 16 | v << 8 | v);
    }
  }
  // Only one-bit planes read their colours from the 16-entry palette in the header.
  if (bits == 1)
    for (size_t i = 0; i < palette.size() && i < 16; ++i) {
      f[16 + 3 * i] = uint8_t(palette[i] >> 16);
      f[17 + 3 * i] = uint8_t(palette[i] >> 8);
      f[18 + 3 * i] = uint8_t(palette[i]);
    }
  auto put = [&f](uint8_t b) {
    // Any byte of 0xC0 or more would be read as a run count, so it goes as a run of one (0xC1)
    // followed by the byte; every other byte is a literal and no runs are merged.
    if (b >= 0xC0) f.push_back(0xC1);
    f.push_back(b);
  };
  for (int32_t y = 0; y < P.height; ++y) {
    const std::vector<uint32_t> v = colour ? std::vector<uint32_t>() : RowValues(P, L, y);
    for (int32_t plane = 0; plane < planes; ++plane) {
      std::vector<uint8_t> row;
      if (colour) {
        for (int32_t x = 0; x < P.width; ++x) row.push_back(P.At8(x, y, plane));
      } else if (planes == 4) {
        std::vector<uint32_t> b(v.size());
        // Plane p holds bit p of each index.
        for (size_t x = 0; x < v.size(); ++x) b[x] = (v[x] >> plane) & 1;
        row = PackRow(b, 1);
      } else {
        row = PackRow(v, bits);
      }
      row.resize(size_t(perLine), 0);
      for (uint8_t b : row) put(b);
    }
  }
  // A one-plane 8-bit file keeps its 256 colours after the pixels, behind the 0x0C marker, with
  // unused entries black.
  if (bits == 8 && planes == 1) {
    f.push_back(0x0C);
    for (size_t i = 0; i < 256; ++i) {
      const uint32_t c = i < palette.size() ? palette[i] : 0;
      f.insert(f.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  }
  return f;
}

}  // namespace

const std::vector<TSource>& Sources() {
  auto opaque = [](const TLayout& L) { return L.alpha == TAlphaKind::kNone; };
  static const std::vector<TSource> sources = {
      {"png", 1 << 20, [](const TLayout&) { return true; }, WritePng},
      {"gif", 65535,
       [](const TLayout& L) {
         // GIF cannot hold half-transparent entries or grey deeper than 8 bits.
         return (L.kind == TKind::kPalette && L.alpha != TAlphaKind::kHalf) || (L.kind == TKind::kGrey && L.bits <= 8);
       },
       WriteGif},
      {"bmp", 1 << 20,
       [opaque](const TLayout& L) {
         // BMP takes 8-bit RGB, with or without alpha, and opaque palettes or greys of 1, 4 or 8
         // bits.
         return L.kind == TKind::kRGB ? L.bits == 8 : L.bits != 2 && L.bits <= 8 && opaque(L);
       },
       WriteBmp},
      {"tif", 1 << 20, [opaque](const TLayout& L) { return L.kind != TKind::kPalette || opaque(L); }, WriteTiff},
      {"tga", 65535,
       [](const TLayout& L) {
         // Targa takes only 8-bit layouts.
         return L.bits == 8 && (L.kind != TKind::kGrey || L.alpha == TAlphaKind::kNone);
       },
       WriteTga},
      {"pxm", 1 << 20, [opaque](const TLayout& L) { return L.kind != TKind::kPalette && opaque(L); }, WritePnm},
      {"pcx", 65534,
       [opaque](const TLayout& L) {
         // One bit is black and white: readers disagree on a one-bit
         // file's header palette.
         return opaque(L) && (L.kind == TKind::kRGB ? L.bits == 8
                                                    : L.bits != 2 && L.bits <= 8 && (L.bits > 1 || L.kind == TKind::kGrey));
       },
       WritePcx},
  };
  return sources;
}

}  // namespace savetable
