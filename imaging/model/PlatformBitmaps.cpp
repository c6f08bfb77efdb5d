/*
 * Gives the platform bitmap helpers: bit counts and row lengths of the platform pixel formats, a
 * grey ramp palette set and tested on a TBitmap, a colour table copied into a TIEBitmap palette,
 * whole-block pixel copies between TBitmaps, and page blocks from anonymous mappings. PageAlloc
 * records each block's size in a map shared under one mutex, so PageFree can unmap a block from
 * its pointer alone. The DrawDib calls are passed straight through.
 */
#include "imaging/model/PlatformBitmaps.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "imaging/model/IEBitRoutines.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/AnonymousMapping.h"

// Formats not listed give 0.
int32_t PlatformBitCount(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: return 15;
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
  }
}

int64_t PlatformRowLength(int32_t Width, TPixelFormat Format) {
  return AlignedRowLength(Width, PlatformBitCount(Format), 32);
}

// Entry i gets grey level i in all three channels, with the reserved byte 0.
void SetGrayPaletteBitmap(TBitmap* Bitmap) {
  std::vector<RGBQUAD> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[static_cast<size_t>(i)] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  Bitmap->SetColors(ramp);
}

// Any table whose entries match their index passes, so a 16-entry ramp of 0..15 or an empty table
// counts as grey.
bool IsGrayPaletteBitmap(TBitmap* Bitmap) {
  const std::vector<RGBQUAD> colors = Bitmap->Colors();
  for (size_t i = 0; i < colors.size(); ++i)
    if (colors[i].rgbRed != i || colors[i].rgbGreen != i || colors[i].rgbBlue != i) return false;
  return true;
}

// Only an 8-bit bitmap into a palette image; at most 256 entries are copied, and palette entries
// past the bitmap's table keep their values.
void CopyDIBColorTable(TBitmap* Bitmap, TIEBitmap* Image) {
  if (Bitmap->PixelFormat() != pf8bit || Image->PixelFormat() != iePalette8) return;
  const std::vector<RGBQUAD> colors = Bitmap->Colors();
  for (size_t i = 0; i < colors.size() && i < 256; ++i)
    Image->Palette()[i] = TRGB{colors[i].rgbBlue, colors[i].rgbGreen, colors[i].rgbRed};
}

// A source of zero width or height leaves the target as a 1x1 bitmap of its format.
void CopyTBitmapPixels(TBitmap* Source, TBitmap* Target) {
  if (!Source || !Target) return;
  const int32_t w = Source->Width(), h = Source->Height();
  if (w <= 0 || h <= 0) {
    Target->SetPixelFormat(Source->PixelFormat());
    Target->SetSize(1, 1);
    return;
  }
  if (Target->Width() != w || Target->Height() != h || Target->PixelFormat() != Source->PixelFormat()) {
    Target->SetSize(1, 1);
    Target->SetPixelFormat(Source->PixelFormat());
    Target->SetSize(w, h);
  }
  if (Source->PixelFormat() == pf8bit || Source->PixelFormat() == pf4bit || Source->PixelFormat() == pf1bit)
    Target->SetColors(Source->Colors());
  // Rows lie bottom-up in one block: row h - 1 starts it.
  const int64_t bytes = int64_t{Source->RowLength()} * h;
  // The target now has the source's size and format, so the source's row length also holds for the
  // target's block.
  std::memcpy(Target->ScanLine(h - 1), Source->ScanLine(h - 1), static_cast<size_t>(bytes));
}

// The caller owns the returned bitmap.
TBitmap* CloneTBitmap(TBitmap* Source) {
  auto* b = new TBitmap();
  CopyTBitmapPixels(Source, b);
  return b;
}

namespace {
// Sizes of the page blocks handed out, so that PageFree needs only the pointer.
std::mutex g_pages_lock;
std::unordered_map<void*, size_t>& PageSizes() {
  static std::unordered_map<void*, size_t> sizes;
  return sizes;
}
}  // namespace

// A size of zero or less maps nothing and records nothing.
void* PageAlloc(int64_t Size) {
  if (Size <= 0) return nullptr;
  void* p = MapAnonymous(static_cast<size_t>(Size));
  if (!p) return nullptr;
  std::lock_guard<std::mutex> lock(g_pages_lock);
  PageSizes()[p] = static_cast<size_t>(Size);
  return p;
}

// A pointer that PageAlloc never recorded is left as it is; the lock covers only the lookup, and
// the unmapping happens after it is released.
void PageFree(void*& P) {
  if (!P) return;
  size_t size = 0;
  {
    std::lock_guard<std::mutex> lock(g_pages_lock);
    auto it = PageSizes().find(P);
    if (it == PageSizes().end()) return;
    size = it->second;
    PageSizes().erase(it);
  }
  UnmapAnonymous(P, size);
  P = nullptr;
}

HDRAWDIB CallDrawDibOpen() { return DrawDibOpen(); }
BOOL CallDrawDibClose(HDRAWDIB Handle) { return DrawDibClose(Handle); }
UINT CallDrawDibRealize(HDRAWDIB Handle, HDC DC, BOOL Background) {
  return DrawDibRealize(Handle, DC, Background);
}
BOOL CallDrawDibDraw(HDRAWDIB Handle, HDC DC, int32_t XDst, int32_t YDst, int32_t DstWidth,
                     int32_t DstHeight, BITMAPINFOHEADER* Header, void* Bits, int32_t XSrc, int32_t YSrc,
                     int32_t SrcWidth, int32_t SrcHeight, UINT Flags) {
  return DrawDibDraw(Handle, DC, XDst, YDst, DstWidth, DstHeight, Header, Bits, XSrc, YSrc, SrcWidth,
                     SrcHeight, Flags);
}
