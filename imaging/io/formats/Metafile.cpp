#include "imaging/io/formats/Metafile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "imaging/io/IEIOTypes.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/formats/ByteReader.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/Bitmap.h"
#include "platform/Draw.h"
#include "platform/GdiHolders.h"
#include "platform/Metafile.h"
#include "platform/PenBrush.h"
#include "rtl/TStream.h"

namespace {

// The key that opens a placeable metafile, whose header is 22 bytes long.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr int64_t kPlaceableHeaderSize = 22;
// The standard header: type 1 (in memory), 9 words long, no parameters.
constexpr int64_t kStandardHeaderSize = 18;
constexpr uint16_t kMemoryMetafile = 1;
constexpr uint16_t kHeaderWords = 9;
// The enhanced metafile's header record (type 1) with " EMF" at byte 40.
constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmfSignature = 0x464D4520;
constexpr int64_t kEmfSignatureAt = 40;

}  // namespace

bool IsWMFStream(TStream* Stream) {
  const int64_t start = Stream->Position();
  bool hit = false;
  formats::TByteReader key = formats::TByteReader::FromStream(Stream, 4);
  const uint32_t placeable = key.U32LE();
  if (!key.Failed()) {
    // A placeable file's own header comes first; the standard one follows.
    Stream->SetPosition(placeable == kPlaceableKey ? start + kPlaceableHeaderSize : start);
    formats::TByteReader h = formats::TByteReader::FromStream(Stream, kStandardHeaderSize);
    const uint16_t type = h.U16LE(), words = h.U16LE();
    h.Skip(12);  // version, size, objects, largest record
    const uint16_t parameters = h.U16LE();
    hit = !h.Failed() && type == kMemoryMetafile && words == kHeaderWords && parameters == 0;
  }
  Stream->SetPosition(start);
  return hit;
}

bool IsEMFStream(TStream* Stream) {
  const int64_t start = Stream->Position();
  formats::TByteReader b = formats::TByteReader::FromStream(Stream, kEmfSignatureAt + 4);
  const uint32_t type = b.U32LE();
  b.Seek(kEmfSignatureAt);
  const uint32_t signature = b.U32LE();
  const bool hit = !b.Failed() && type == kEmrHeader && signature == kEmfSignature;
  Stream->SetPosition(start);
  return hit;
}

namespace {

constexpr TIEReasonWords kMetafileWords[] = {
    {TMetafileReason::NoSize, "SReasonMetafileNoSize",
     "The metafile's header, or the records after it, give its picture no size: the file is damaged."},
};

}  // namespace

TIEReason MetafileReason(TMetafileReason Reason) { return IEReason(ieftWMF, Reason); }

std::string MetafileReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  return IEWordReason(kMetafileWords, Reason, Language);
}

TIEFormatHandler WMFFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftWMF;
  h.Test = IsWMFStream;
  h.ReasonText = MetafileReasonText;
  h.ReasonWords = kMetafileWords;
  // After the multi-page PCX test, the enhanced metafile test right after.
  h.DetectOrder = 190;
  return h;
}

TIEFormatHandler EMFFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftEMF;
  h.Test = IsEMFStream;
  h.DetectOrder = 191;
  return h;
}

bool MetafileTargetSize(int32_t MetaWidth, int32_t MetaHeight, int32_t& Width, int32_t& Height) {
  int64_t w = Width, h = Height;
  const bool own = w < 0 && h < 0;
  if (own) {
    w = MetaWidth;
    h = MetaHeight;
  } else if (w < 0) {
    w = MetaHeight != 0 ? h * MetaWidth / MetaHeight : 0;
  } else if (h < 0) {
    h = MetaWidth != 0 ? w * MetaHeight / MetaWidth : 0;
  }
  if (w <= 0 || h <= 0) return false;
  if (w > kMetafileMaxSide || h > kMetafileMaxSide) {
    const int64_t larger = std::max(w, h);
    w = std::max<int64_t>(w * kMetafileMaxSide / larger, 1);
    h = std::max<int64_t>(h * kMetafileMaxSide / larger, 1);
  }
  if (own && w * h > kMetafileOwnSizePixels) {
    const double f = std::sqrt(static_cast<double>(kMetafileOwnSizePixels) / static_cast<double>(w * h));
    w = std::max<int64_t>(static_cast<int64_t>(static_cast<double>(w) * f), 1);
    h = std::max<int64_t>(static_cast<int64_t>(static_cast<double>(h) * f), 1);
    while (w * h > kMetafileOwnSizePixels) (w >= h ? w : h) -= 1;
  }
  Width = static_cast<int32_t>(w);
  Height = static_cast<int32_t>(h);
  return true;
}

namespace {

// A 32-bit drawing surface of the picture's size on a memory DC.
class DrawingSheet {
 public:
  DrawingSheet(int32_t Width, int32_t Height) : w_(Width), h_(Height) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biWidth = Width;
    bmi.bmiHeader.biHeight = -Height;  // top row first
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap_) return;
    pixels_ = static_cast<uint8_t*>(bits);
    dc_.emplace(nullptr);
    selected_.emplace(*dc_, bitmap_.get());
  }
  bool Valid() const { return dc_ && dc_->Handle() != nullptr; }

  // The metafile drawn over a background of Colour.
  void Draw(const TMetafile& Metafile, COLORREF Colour) {
    const TRect all{0, 0, w_, h_};
    {
      const TOwnedGdiObject<HBRUSH> brush(CreateSolidBrush(Colour));
      FillRect(*dc_, &all, brush.get());
    }
    Metafile.Play(*dc_, all);
  }
  // Pixel x of row y: bytes blue, green, red, unused.
  const uint8_t* Pixel(int32_t x, int32_t y) const {
    return pixels_ + (static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)) * 4;
  }

 private:
  int32_t w_, h_;
  // The bitmap's holder comes before the DC's, so that the DC lets go of
  // the bitmap before the bitmap is freed.
  TOwnedGdiObject<HBITMAP> bitmap_;
  std::optional<TMemoryDC> dc_;
  std::optional<TSelectedObject> selected_;
  uint8_t* pixels_ = nullptr;
};

// The background that marks where nothing was drawn: red 3, green 2, blue 1.
constexpr COLORREF kAlphaKey = RGB(3, 2, 1);

void CopyColours(const DrawingSheet& Sheet, int32_t Width, int32_t Height, TIEBitmap* Bitmap) {
  if (Bitmap->Width() != Width || Bitmap->Height() != Height || Bitmap->PixelFormat() != ieRGB24)
    Bitmap->Allocate(Width, Height, ieRGB24);
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* row = Bitmap->GetScanline(y);
    for (int32_t x = 0; x < Width; ++x) std::memcpy(row + 3 * x, Sheet.Pixel(x, y), 3);
  }
}

}  // namespace

bool RenderMetafile(const TMetafile& Metafile, int32_t Width, int32_t Height, COLORREF Background,
                    bool Alpha, TIEBitmap* Bitmap, const TIOProgressRec& Progress) {
  // The vector data can describe any size; the machine must hold the image
  // and the drawing surface besides it.
  if (!IEClaimPlausible(Progress, Width, Height, ieRGB24, Alpha, true)) return false;
  const int64_t bytes = IEImageBytes(Width, Height, ieRGB24, Alpha) + int64_t{Width} * Height * 4;
  const TIEReason too_large =
      IECommonReason(TIECommonReason::ClaimTooLargeForMachine, Width, Height, IEMegabytes(bytes));
  if (!IEMachineCanHold(bytes)) {
    Progress.Refuse(too_large);
    return false;
  }
  DrawingSheet sheet(Width, Height);
  if (!sheet.Valid()) {
    Progress.Refuse(too_large);
    return false;
  }
  Bitmap->RemoveAlphaChannel();
  const COLORREF background = Background & 0xFFFFFF;
  if (!Alpha) {
    sheet.Draw(Metafile, background);
    CopyColours(sheet, Width, Height, Bitmap);
    return true;
  }
  // The alpha channel is where the drawing leaves a background of the key
  // colour. A drawing that never reads what lies beneath gives the same
  // pixels on the real background everywhere else, so one playback serves
  // both; one that does is played again on the real background.
  sheet.Draw(Metafile, kAlphaKey);
  Bitmap->Allocate(Width, Height, ieRGB24);
  TIEBitmap* a = Bitmap->AllocateAlphaChannel();
  const uint8_t fill[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  const bool again = Metafile.ReadsDestination();
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* alpha = a->GetScanline(y);
    uint8_t* row = Bitmap->GetScanline(y);
    for (int32_t x = 0; x < Width; ++x) {
      const uint8_t* p = sheet.Pixel(x, y);
      const bool key = p[0] == 1 && p[1] == 2 && p[2] == 3;
      alpha[x] = key ? 0 : 255;
      std::memcpy(row + 3 * x, key ? fill : p, 3);
    }
  }
  if (again) {
    sheet.Draw(Metafile, background);
    CopyColours(sheet, Width, Height, Bitmap);
  }
  a->UnmapRows();
  SyncAlphaFull(a);
  return true;
}
