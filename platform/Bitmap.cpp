/*
 * Implements GDI-style bitmaps, DIB sections and palettes over BitmapObject. Pixels of every depth
 * handled here (1, 4, 8, 16, 24 and 32 bits) pass through 0x00RRGGBB words in ReadBitmapRow and
 * WriteBitmapRow. GetDIBits and SetDIBits chain those two through a temporary BitmapObject view
 * laid over the caller's buffer. ParseDib checks a BITMAPINFO into a DibLayout, and Apply copies
 * that layout onto an object. Allocate gets zeroed storage, and Attach points bits at it, wrapping
 * a Surface when the pixels are plain 32-bit words. Writes at palette depths pick the nearest
 * table entry by squared RGB distance.
 */
#include "platform/Bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/DCInternal.h"
#include "platform/ZeroedBlock.h"

namespace {

// Scales the field that mask selects to 0..255. Fields of eight bits or more keep their top eight
// bits. Narrower fields are widened by repeating their bits: with mask 0x7C00, a full 31 becomes
// 248, then 248 | 248 >> 5 = 255. A zero mask yields 0.
uint32_t FromMask(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = std::countr_zero(mask);
  int bits = std::popcount(mask);
  uint32_t c = (v & mask) >> shift;
  if (bits >= 8) return c >> (bits - 8);
  // Replicate the high bits into the low ones so that full scale is 255.
  uint32_t r = c << (8 - bits);
  for (int have = bits; have < 8; have += bits) r |= r >> bits;
  return r & 0xFF;
}

// The reverse of FromMask. A narrow field keeps the top bits of the 8-bit channel, so 255 into
// 0x7C00 gives 31 << 10 = 0x7C00. A field wider than eight bits gets the channel shifted up. The
// result is then placed under the mask.
uint32_t ToMask(uint32_t c8, uint32_t mask) {
  if (!mask) return 0;
  int shift = std::countr_zero(mask);
  int bits = std::popcount(mask);
  uint32_t c = bits >= 8 ? c8 << (bits - 8) : c8 >> (8 - bits);
  return (c << shift) & mask;
}

#if defined(__x86_64__) || defined(__i386__)
bool HasByteShuffle() {
  // The CPU check runs once, and the answer is kept in a function-local static.
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// Pixels of a 24-bit row as words, blue in the lowest byte, four at a time
// from 16 bytes read: it stops while 16 bytes are left to read, so that
// nothing past the row's last pixel is read. The number of pixels done.
[[gnu::target("ssse3")]] int32_t SpreadTriplesToWords(const uint8_t* In, uint32_t* Out, int32_t N) {
  // Each group of three source bytes goes to the low three bytes of a word; the -1 entries clear
  // the fourth byte.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int32_t i = 0;
  // A 16-byte load at pixel i reaches byte 3i + 15, so i + 6 <= N keeps it inside the row's 3N
  // bytes. With N = 10, the loads cover pixels 0 and 4, and the function returns 8, leaving two
  // pixels to the caller.
  for (; i + 6 <= N; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 3 * size_t(i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + i), _mm_shuffle_epi8(v, spread));
  }
  return i;
}
#endif

// An RGBQUAD as a 0x00RRGGBB word, the form in which rows are read and written.
uint32_t Quad(const RGBQUAD& q) {
  return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}

}  // namespace

// Answers the index of the colour nearest to a 0x00RRGGBB pixel by squared RGB distance. Ties keep
// the earlier entry, an exact match stops the search, and an empty table answers 0.
int NearestPaletteIndex(const std::vector<RGBQUAD>& colors, uint32_t pixel) {
  int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  int best = 0;
  // This is above the largest possible distance, 3 * 255 * 255, so the first entry always replaces
  // it.
  int bestD = 1 << 30;
  for (size_t i = 0; i < colors.size(); ++i) {
    int dr = colors[i].rgbRed - r, dg = colors[i].rgbGreen - g, db = colors[i].rgbBlue - b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestD) {
      bestD = d;
      best = int(i);
      if (d == 0) break;
    }
  }
  return best;
}

// Converts n pixels of row y, starting at x0, into 0x00RRGGBB words, whatever the bitmap's depth.
// Depths not handled here read as black.
void ReadBitmapRow(const BitmapObject& bc, int32_t y, int32_t x0, int32_t n, uint32_t* out) {
  const BitmapObject& b = bc;
  const uint8_t* row = b.Row(y);
  auto pal = [&](int i) -> uint32_t {
    // An index past the colour table reads as black for index 0 and as white for any other index.
    return size_t(i) < b.colors.size() ? Quad(b.colors[size_t(i)]) : (i ? 0xFFFFFFu & 0xFFFFFF : 0);
  };
  switch (b.bitsPerPixel) {
    case 1:
      for (int32_t i = 0; i < n; ++i) {
        int32_t x = x0 + i;
        // The leftmost pixel of each byte sits in its high bit.
        out[i] = pal((row[x >> 3] >> (7 - (x & 7))) & 1);
      }
      break;
    case 4:
      for (int32_t i = 0; i < n; ++i) {
        int32_t x = x0 + i;
        // Even columns are in the high nibble.
        out[i] = pal((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
      }
      break;
    case 8:
      for (int32_t i = 0; i < n; ++i) out[i] = pal(row[x0 + i]);
      break;
    case 16: {
      // Without masks, 16-bit pixels are 5-5-5, with red in bits 10 to 14; they are stored low
      // byte first.
      uint32_t rm = b.redMask ? b.redMask : 0x7C00, gm = b.greenMask ? b.greenMask : 0x03E0,
               bm = b.blueMask ? b.blueMask : 0x001F;
      for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = row + 2 * (x0 + i);
        uint32_t v = p[0] | (uint32_t(p[1]) << 8);
        out[i] = (FromMask(v, rm) << 16) | (FromMask(v, gm) << 8) | FromMask(v, bm);
      }
      break;
    }
    case 24: {
      // Four pixels from three words at a time (a window's whole back buffer
      // goes through here on every paint); the rest byte by byte, so that
      // nothing past the row's last pixel is read.
      const uint8_t* p = row + 3 * size_t(x0);
      int32_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
      if (HasByteShuffle()) {
        i = SpreadTriplesToWords(p, out, n);
        p += 3 * size_t(i);
      }
#endif
      // On little-endian hosts, three loaded words hold four pixels as B0 G0 R0 B1 | G1 R1 B2 G2 |
      // R2 B3 G3 R3. The shifts regroup them: pixel 1 is w[0]'s top byte, with w[1]'s low two
      // bytes above it.
      if constexpr (std::endian::native == std::endian::little) {
        for (; i + 4 <= n; i += 4, p += 12) {
          uint32_t w[3];
          std::memcpy(w, p, 12);
          out[i] = w[0] & 0xFFFFFF;
          out[i + 1] = (w[0] >> 24) | ((w[1] & 0xFFFF) << 8);
          out[i + 2] = (w[1] >> 16) | ((w[2] & 0xFF) << 16);
          out[i + 3] = w[2] >> 8;
        }
      }
      for (; i < n; ++i, p += 3) out[i] = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
      break;
    }
    case 32:
      // Masks other than 0xFF0000, 0xFF00 and 0xFF go channel by channel. With no masks, or with
      // those standard ones, the stored words already have the row format and are copied whole.
      if (b.redMask && (b.redMask != 0xFF0000 || b.greenMask != 0xFF00 || b.blueMask != 0xFF)) {
        for (int32_t i = 0; i < n; ++i) {
          uint32_t v;
          std::memcpy(&v, row + 4 * (x0 + i), 4);
          out[i] = (FromMask(v, b.redMask) << 16) | (FromMask(v, b.greenMask) << 8) |
                   FromMask(v, b.blueMask);
        }
      } else {
        std::memcpy(out, row + 4 * size_t(x0), 4 * size_t(n));
      }
      break;
    default:
      std::memset(out, 0, 4 * size_t(n));
  }
}

// The inverse of ReadBitmapRow: stores n 0x00RRGGBB words into row y from x0. Palette depths take
// the nearest colour-table entry, and depths not handled here leave the row untouched.
void WriteBitmapRow(BitmapObject& b, int32_t y, int32_t x0, int32_t n, const uint32_t* in) {
  uint8_t* row = b.Row(y);
  switch (b.bitsPerPixel) {
    case 1:
    case 4:
    case 8: {
      // Runs of one colour are common: remember the last lookup.
      uint32_t lastPixel = 0;
      int lastIndex = -1;
      for (int32_t i = 0; i < n; ++i) {
        // The top byte is dropped so that words differing only there share the cached lookup.
        uint32_t px = in[i] & 0xFFFFFF;
        if (lastIndex < 0 || px != lastPixel) {
          lastPixel = px;
          lastIndex = NearestPaletteIndex(b.colors, px);
        }
        int32_t x = x0 + i;
        int idx = lastIndex;
        if (b.bitsPerPixel == 8) {
          row[x] = uint8_t(idx);
        } else if (b.bitsPerPixel == 4) {
          uint8_t& v = row[x >> 1];
          // Only this pixel's nibble changes; its neighbour in the same byte is kept.
          v = (x & 1) ? uint8_t((v & 0xF0) | (idx & 0x0F))
                      : uint8_t((v & 0x0F) | ((idx & 0x0F) << 4));
        } else {
          uint8_t& v = row[x >> 3];
          uint8_t bit = uint8_t(0x80 >> (x & 7));
          // A 1-bit pixel keeps only the low bit of its index.
          v = (idx & 1) ? uint8_t(v | bit) : uint8_t(v & ~bit);
        }
      }
      break;
    }
    case 16: {
      uint32_t rm = b.redMask ? b.redMask : 0x7C00, gm = b.greenMask ? b.greenMask : 0x03E0,
               bm = b.blueMask ? b.blueMask : 0x001F;
      for (int32_t i = 0; i < n; ++i) {
        uint32_t px = in[i];
        uint32_t v =
            ToMask((px >> 16) & 0xFF, rm) | ToMask((px >> 8) & 0xFF, gm) | ToMask(px & 0xFF, bm);
        uint8_t* p = row + 2 * (x0 + i);
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
      }
      break;
    }
    case 24:
      for (int32_t i = 0; i < n; ++i) {
        uint8_t* p = row + 3 * (x0 + i);
        uint32_t px = in[i];
        p[0] = uint8_t(px);
        p[1] = uint8_t(px >> 8);
        p[2] = uint8_t(px >> 16);
      }
      break;
    case 32:
      if (b.redMask && (b.redMask != 0xFF0000 || b.greenMask != 0xFF00 || b.blueMask != 0xFF)) {
        for (int32_t i = 0; i < n; ++i) {
          uint32_t px = in[i];
          uint32_t v = ToMask((px >> 16) & 0xFF, b.redMask) |
                       ToMask((px >> 8) & 0xFF, b.greenMask) | ToMask(px & 0xFF, b.blueMask);
          std::memcpy(row + 4 * (x0 + i), &v, 4);
        }
      } else {
        // The raw copy keeps each word's top byte as given.
        std::memcpy(row + 4 * size_t(x0), in, 4 * size_t(n));
      }
      break;
    default:
      break;
  }
}

// Objects

namespace {
// Pixels of one bitmap are capped at 4 GiB.
constexpr uint64_t kMaxBitmapBytes = uint64_t(1) << 32;

// The two-entry table for 1-bit bitmaps: index 0 is black, index 1 is white.
std::vector<RGBQUAD> MonoColors() {
  return {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
}

// A DIB header checked for what this platform draws.
struct DibLayout {
  int32_t width = 0, height = 0;
  // True when biHeight was negative, so that the first row in memory is the top one.
  bool topDown = false;
  uint16_t bitCount = 0;
  // Bytes per row, each row padded to a multiple of four bytes.
  int32_t rowBytes = 0;
  // These stay zero unless the header uses BI_BITFIELDS.
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  std::vector<RGBQUAD> colors;
};

// Checks a BITMAPINFO and fills out with its layout. It returns false for headers with a depth,
// compression, size or colour usage that this code cannot draw from.
bool ParseDib(const BITMAPINFO* bmi, UINT usage, DibLayout* out) {
  if (!bmi) return false;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  // INT32_MIN is refused because its negation, taken for top-down bitmaps, would overflow.
  if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 16 &&
      h.biBitCount != 24 && h.biBitCount != 32)
    return false;
  out->width = h.biWidth;
  out->topDown = h.biHeight < 0;
  out->height = out->topDown ? -h.biHeight : h.biHeight;
  out->bitCount = h.biBitCount;
  // Rows are padded to whole 32-bit words: 10 pixels at 24 bits give (240 + 31) / 32 = 8 words, or
  // 32 bytes.
  uint64_t rowBytes = ((uint64_t(out->width) * out->bitCount + 31) / 32) * 4;
  // These checks keep rowBytes within an int32_t and the whole image within kMaxBitmapBytes.
  if (rowBytes > uint64_t(INT32_MAX) || rowBytes * uint64_t(out->height) > kMaxBitmapBytes)
    return false;
  out->rowBytes = int32_t(rowBytes);
  // The masks or the colour table follow the header at biSize bytes, so longer headers are stepped
  // over.
  const auto* table = reinterpret_cast<const uint8_t*>(bmi) + h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    if (h.biBitCount != 16 && h.biBitCount != 32) return false;
    uint32_t m[3];
    std::memcpy(m, table, sizeof m);
    out->redMask = m[0];
    out->greenMask = m[1];
    out->blueMask = m[2];
  } else if (h.biCompression != BI_RGB) {
    return false;
  }
  if (out->bitCount <= 8) {
    if (usage != DIB_RGB_COLORS) return false;
    // A biClrUsed of 0 means a full table, and larger counts are capped: an 8-bit header claiming
    // 300 colours copies 256.
    uint32_t n = h.biClrUsed ? h.biClrUsed : (1u << out->bitCount);
    n = std::min<uint32_t>(n, 1u << out->bitCount);
    out->colors.resize(n);
    std::memcpy(out->colors.data(), table, n * sizeof(RGBQUAD));
  }
  return true;
}

// Copies a checked layout onto an object's fields without touching its storage, so both views and
// new objects use it.
void Apply(const DibLayout& l, BitmapObject* b) {
  b->width = l.width;
  b->height = l.height;
  b->topDown = l.topDown;
  b->bitsPerPixel = l.bitCount;
  b->rowBytes = l.rowBytes;
  b->redMask = l.redMask;
  b->greenMask = l.greenMask;
  b->blueMask = l.blueMask;
  b->colors = l.colors;
}

// A device-independent bitmap of that layout with zeroed pixels; null when
// the pixels cannot be had.
BitmapObject* NewDibSection(const DibLayout& l) {
  auto* b = new BitmapObject();
  Apply(l, b);
  // Marks the object so that GetObject reports its bits and a full DIBSECTION.
  b->dibSection = true;
  if (!b->Allocate()) {
    delete b;
    return nullptr;
  }
  return b;
}

bool IsBitmap(HGDIOBJ h) {
  return IsGdiObject(h) && h->kind == OBJ_BITMAP;
}

}  // namespace

// Gets zeroed storage of rowBytes * height bytes and points bits at it. It fails for empty sizes,
// for sizes over the cap, or when allocation throws.
bool BitmapObject::Allocate() {
  uint64_t n = uint64_t(rowBytes) * uint64_t(height);
  if (width <= 0 || height <= 0 || n > kMaxBitmapBytes) return false;
  try {
    storage = TZeroedMemory(size_t(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  Attach(storage.data());
  return true;
}

// Acts only on bitmaps whose bits are their own storage, not on views over other memory. Bottom-up
// rows keep the top row at the block's end (see Attach), so those fill from the end unless
// FromBlockStart asks otherwise.
void PrefaultBitmapRows(HBITMAP bitmap, size_t Most, bool FromBlockStart) {
  if (!IsBitmap(bitmap) || !bitmap->bits || bitmap->bits != bitmap->storage.data()) return;
  PrefaultZeroedBlock(bitmap->storage.data(), bitmap->storage.size(),
                      bitmap->topDown || FromBlockStart ? TFillOrder::FromStart : TFillOrder::FromEnd, Most);
}

// Makes the storage hold Room bytes beyond the rows. It answers true when the storage already
// does, or when it could be retaken or replaced.
bool ReserveBitmapRoom(HBITMAP bitmap, size_t Room) {
  if (!IsBitmap(bitmap) || !bitmap->bits || bitmap->bits != bitmap->storage.data()) return false;
  const size_t rows = size_t(bitmap->rowBytes) * size_t(bitmap->height);
  if (bitmap->storage.size() >= rows + Room) return true;
  // Most rows end short of their memory's last whole page.
  if (bitmap->storage.Retake(rows + Room)) return true;
  try {
    // A new zeroed block replaces the storage, and the bitmap is re-attached so that bits and
    // surface point into it.
    bitmap->storage = TZeroedMemory(rows + Room);
  } catch (const std::bad_alloc&) {
    return false;
  }
  bitmap->Attach(bitmap->storage.data());
  return true;
}

// Bytes is cleared first, so it reads 0 whenever null is returned. On success it holds the
// storage's whole size, which can exceed the rows after ReserveBitmapRoom.
uint8_t* BitmapBlock(HBITMAP bitmap, size_t* Bytes) {
  *Bytes = 0;
  if (!IsBitmap(bitmap) || !bitmap->bits || bitmap->bits != bitmap->storage.data()) return nullptr;
  *Bytes = bitmap->storage.size();
  return bitmap->bits;
}

// Sets bits and rebuilds the surface. For bottom-up rows, the surface starts at the last row in
// memory with a negative stride, so its row 0 is the top of the image. Otherwise the surface stays
// empty and pixels go through the row converters.
void BitmapObject::Attach(uint8_t* memory) {
  bits = memory;
  if (Plain32() && bits) {
    uint8_t* top = topDown ? bits : bits + size_t(height - 1) * size_t(rowBytes);
    surface = Surface::Wrap(top, width, height, topDown ? rowBytes : -ptrdiff_t(rowBytes));
  } else {
    surface = Surface();
  }
}

// Any bitCount other than 1 gives a 32-bit bitmap, and mono bitmaps get the black-and-white table.
HBITMAP CreateBitmap(int32_t width, int32_t height, UINT planes, UINT bitCount, const void* src) {
  if (width <= 0 || height <= 0 || planes != 1 || width > (1 << 28)) return nullptr;
  auto* b = new BitmapObject();
  b->width = width;
  b->height = height;
  b->bitsPerPixel = bitCount == 1 ? 1 : 32;
  b->rowBytes = DibRowBytes(width, b->bitsPerPixel);
  if (b->bitsPerPixel == 1) b->colors = MonoColors();
  if (!b->Allocate()) {
    delete b;
    return nullptr;
  }
  if (src) {
    // Rows top-down, padded to 2 bytes, in the bitmap's own depth.
    int32_t srcRow = ((width * int32_t(bitCount == 1 ? 1 : 32) + 15) / 16) * 2;
    const auto* p = static_cast<const uint8_t*>(src);
    int32_t copy = std::min(srcRow, b->rowBytes);
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(b->Row(y), p + size_t(y) * size_t(srcRow), size_t(copy));
  }
  return b;
}

// The result is monochrome only for a memory DC holding a 1-bit bitmap. Sizes below 1 become 1, so
// zero-sized requests still yield a bitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height) {
  bool mono =
      IsDC(dc) && dc->kind == OBJ_MEMDC && dc->st.bitmap && dc->st.bitmap->bitsPerPixel == 1;
  return CreateBitmap(std::max(width, 1), std::max(height, 1), 1, mono ? 1 : 32, nullptr);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT usage, void** bits, void*, DWORD) {
  // This is nulled first, so a failed call leaves the caller's pointer null.
  if (bits) *bits = nullptr;
  DibLayout l;
  if (!ParseDib(bmi, usage, &l)) return nullptr;
  BitmapObject* b = NewDibSection(l);
  if (!b) return nullptr;
  if (bits) *bits = b->bits;
  return b;
}

HBITMAP CreateBitmapFromDib(const BITMAPINFO* bmi, const void* src) {
  DibLayout l;
  if (!src || !ParseDib(bmi, DIB_RGB_COLORS, &l)) return nullptr;
  BitmapObject* b = NewDibSection(l);
  if (!b) return nullptr;
  // The pixels are copied verbatim, in the header's layout, for as many bytes as the new storage
  // holds.
  std::memcpy(b->bits, src, b->storage.size());
  return b;
}

int GetObject(HGDIOBJ obj, int size, void* out) {
  if (!IsGdiObject(obj)) return 0;
  // With no output buffer, the needed size is returned; a buffer smaller than needed gets nothing,
  // and the call returns 0.
  auto put = [&](const void* v, int n) {
    if (!out) return n;
    if (size < n) return 0;
    std::memcpy(out, v, size_t(n));
    return n;
  };
  switch (obj->kind) {
    case OBJ_BITMAP: {
      auto* b = static_cast<HBITMAP>(obj);
      DIBSECTION ds;
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      ds.dsBm.bmWidthBytes = b->rowBytes;
      ds.dsBm.bmBitsPixel = b->bitsPerPixel;
      ds.dsBm.bmBits = b->dibSection ? b->bits : nullptr;
      ds.dsBmih.biWidth = b->width;
      ds.dsBmih.biHeight = b->topDown ? -b->height : b->height;
      ds.dsBmih.biBitCount = b->bitsPerPixel;
      ds.dsBmih.biCompression = b->redMask ? BI_BITFIELDS : BI_RGB;
      ds.dsBmih.biSizeImage = uint32_t(b->rowBytes) * uint32_t(b->height);
      ds.dsBmih.biClrUsed = uint32_t(b->colors.size());
      ds.dsBitfields[0] = b->redMask;
      ds.dsBitfields[1] = b->greenMask;
      ds.dsBitfields[2] = b->blueMask;
      // A full DIBSECTION is given only for DIB sections, when the caller's buffer holds one or
      // only the size is asked. Otherwise the call gives the leading BITMAP part.
      if (b->dibSection && (size >= int(sizeof(DIBSECTION)) || !out))
        return put(&ds, int(sizeof(DIBSECTION)));
      return put(&ds.dsBm, int(sizeof(BITMAP)));
    }
    case OBJ_PEN: {
      auto* p = static_cast<HPEN>(obj);
      // The pen width goes in the x of the point.
      LOGPEN lp{UINT(p->style), TPoint{p->width, 0}, p->color};
      return put(&lp, int(sizeof lp));
    }
    case OBJ_BRUSH: {
      auto* b = static_cast<HBRUSH>(obj);
      LOGBRUSH lb{UINT(b->style), b->color, uintptr_t(b->hatch)};
      return put(&lb, int(sizeof lb));
    }
    case OBJ_FONT: {
      auto* f = static_cast<HFONT>(obj);
      return put(&f->lf, int(sizeof(LOGFONT)));
    }
    case OBJ_PAL: {
      WORD n = WORD(static_cast<HPALETTE>(obj)->entries.size());
      return put(&n, int(sizeof n));
    }
    default:
      return 0;
  }
}

// Fills bmi and the caller's buffer with lines rows of the bitmap, from start counted from the
// bottom, converted to bmi's format. It answers the number of rows converted.
int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* bmi,
              UINT usage) {
  if (!IsBitmap(bitmap) || !bmi || bmi->bmiHeader.biSize < 40) return 0;
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biBitCount == 0) {
    // Asked for the format only.
    h.biWidth = bitmap->width;
    h.biHeight = bitmap->height;
    h.biPlanes = 1;
    h.biBitCount = bitmap->bitsPerPixel;
    h.biCompression = BI_RGB;
    h.biSizeImage = uint32_t(bitmap->rowBytes) * uint32_t(bitmap->height);
    h.biClrUsed = 0;
    return bitmap->height;
  }
  if (h.biWidth != bitmap->width) h.biWidth = bitmap->width;
  // A height equal to the bitmap's, with either sign, is kept, so the caller still chooses
  // top-down or bottom-up.
  if (h.biHeight == 0 || (h.biHeight != bitmap->height && h.biHeight != -bitmap->height))
    h.biHeight = bitmap->height;
  if (h.biBitCount <= 8 && bitmap->bitsPerPixel == h.biBitCount) {
    // Same palette depth: the table comes along.
    size_t n = std::min<size_t>(bitmap->colors.size(), size_t(1) << h.biBitCount);
    std::memcpy(bmi->bmiColors, bitmap->colors.data(), n * sizeof(RGBQUAD));
    h.biClrUsed = uint32_t(n);
  } else if (h.biBitCount <= 8) {
    // A depth change to a palette format: a grey ramp (or black and white).
    uint32_t n = 1u << h.biBitCount;
    for (uint32_t i = 0; i < n; ++i) {
      BYTE v = BYTE(i * 255 / (n - 1));
      bmi->bmiColors[i] = RGBQUAD{v, v, v, 0};
    }
    h.biClrUsed = n;
  }
  DibLayout l;
  if (!ParseDib(bmi, usage, &l)) return 0;
  // With no buffer, only the header and the table are filled.
  if (!bits) return bitmap->height;
  BitmapObject view;
  Apply(l, &view);
  view.Attach(static_cast<uint8_t*>(bits) - 0);
  // The buffer holds rows start .. start + lines - 1 (from the bottom).
  int32_t first = int32_t(std::min<UINT>(start, UINT(bitmap->height)));
  int32_t count = int32_t(std::min<UINT>(lines, UINT(bitmap->height - first)));
  std::vector<uint32_t> row(size_t(bitmap->width));
  view.height = count;
  view.topDown = l.topDown;
  for (int32_t k = 0; k < count; ++k) {
    int32_t bottomIndex = first + k;                  // row counted from the bottom
    int32_t srcY = bitmap->height - 1 - bottomIndex;  // from the top
    // Each row passes through 0x00RRGGBB words, so any depth converts to any other.
    ReadBitmapRow(*bitmap, srcY, 0, bitmap->width, row.data());
    // In the buffer, bottom-up rows are stored in order from the bottom.
    int32_t dstY = l.topDown ? count - 1 - k : count - 1 - k;
    WriteBitmapRow(view, dstY, 0, bitmap->width, row.data());
  }
  return count;
}

// Writes lines rows from a caller's DIB into the bitmap, from start counted from the bottom. The
// source must be as wide as the bitmap. It answers the number of rows written.
int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi,
              UINT usage) {
  if (!IsBitmap(bitmap) || !bits) return 0;
  DibLayout l;
  if (!ParseDib(bmi, usage, &l) || l.width != bitmap->width) return 0;
  int32_t first = int32_t(std::min<UINT>(start, UINT(bitmap->height)));
  // Rows are limited by lines, by the bitmap rows left above first, and by the source's height.
  int32_t count = int32_t(std::min<UINT>({lines, UINT(bitmap->height - first), UINT(l.height)}));
  BitmapObject view;
  Apply(l, &view);
  view.height = count;
  view.Attach(const_cast<uint8_t*>(static_cast<const uint8_t*>(bits)));
  std::vector<uint32_t> row(size_t(bitmap->width));
  for (int32_t k = 0; k < count; ++k) {
    ReadBitmapRow(view, count - 1 - k, 0, l.width, row.data());
    // Scan line first + k from the bottom is top-based row height - 1 - (first + k): with height
    // 100 and start 0, the first line goes to row 99.
    WriteBitmapRow(*bitmap, bitmap->height - 1 - (first + k), 0, l.width, row.data());
  }
  return count;
}

// Reads the table of the bitmap selected into dc. A start past the table gives 0, and count is cut
// to the entries left.
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors) {
  auto* b = IsDC(dc) ? static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)) : nullptr;
  if (!b || !colors || start >= b->colors.size()) return 0;
  UINT n = std::min<UINT>(count, UINT(b->colors.size()) - start);
  std::memcpy(colors, b->colors.data() + start, n * sizeof(RGBQUAD));
  return n;
}

UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors) {
  auto* b = IsDC(dc) ? static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)) : nullptr;
  if (!b || !colors || b->bitsPerPixel > 8) return 0;
  // The depth sets the table's room: 16 entries at 4 bits, so start 14 with count 5 writes 2
  // entries.
  UINT cap = 1u << b->bitsPerPixel;
  if (start >= cap) return 0;
  UINT n = std::min<UINT>(count, cap - start);
  // When the table grows, any gap is filled with black entries.
  if (b->colors.size() < start + n) b->colors.resize(start + n, RGBQUAD{0, 0, 0, 0});
  std::memcpy(b->colors.data() + start, colors, n * sizeof(RGBQUAD));
  return n;
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp) return nullptr;
  auto* p = new PaletteObject();
  for (WORD i = 0; i < lp->palNumEntries; ++i) {
    const PALETTEENTRY& e = lp->palPalEntry[i];
    // PALETTEENTRY's red, green and blue are stored in RGBQUAD's blue, green, red order.
    p->entries.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
  }
  return p;
}

// The 216 cube entries, in steps of 51 from 0 to 255, plus 40 greys make 256 entries.
HPALETTE CreateHalftonePalette(HDC) {
  auto* p = new PaletteObject();
  // A 6 x 6 x 6 colour cube and a 40-step grey ramp.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        p->entries.push_back(RGBQUAD{BYTE(b * 51), BYTE(g * 51), BYTE(r * 51), 0});
  for (int i = 0; i < 40; ++i) {
    // This rounds i * 255 / 39 to the nearest value: i = 1 gives 274 / 39 = 7, and i = 39 gives
    // 255.
    BYTE v = BYTE((i * 255 + 19) / 39);
    p->entries.push_back(RGBQUAD{v, v, v, 0});
  }
  return p;
}

UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!IsGdiObject(pal) || pal->kind != OBJ_PAL) return 0;
  // With no output array, the entry count is answered.
  if (!entries) return UINT(pal->entries.size());
  if (start >= pal->entries.size()) return 0;
  UINT n = std::min<UINT>(count, UINT(pal->entries.size()) - start);
  for (UINT i = 0; i < n; ++i) {
    const RGBQUAD& q = pal->entries[start + i];
    entries[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
  }
  return n;
}

UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* entries) {
  if (!IsGdiObject(pal) || pal->kind != OBJ_PAL || !entries || start >= pal->entries.size())
    return 0;
  UINT n = std::min<UINT>(count, UINT(pal->entries.size()) - start);
  for (UINT i = 0; i < n; ++i) {
    const PALETTEENTRY& e = entries[i];
    RGBQUAD q{e.peBlue, e.peGreen, e.peRed, 0};
    pal->entries[start + i] = q;
    // A bitmap linked to the palette gets the same entries, within its own table's size.
    if (pal->bitmap && start + i < pal->bitmap->colors.size()) pal->bitmap->colors[start + i] = q;
  }
  return n;
}

// Returns the stock default palette for any DC; the palette passed in is not selected.
HPALETTE SelectPalette(HDC dc, HPALETTE, BOOL) {
  if (!IsDC(dc)) return nullptr;
  return static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
}

UINT RealizePalette(HDC) {
  return 0;
}
