#include "imaging/io/formats/ICO.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/io/formats/ByteReader.h"
#include "imaging/io/formats/FormatFields.h"
#include "imaging/io/formats/FormatWriter.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/BMP.h"
#include "imaging/io/formats/PNG.h"
#include "imaging/model/IEBitRoutines.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/Resample.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEMask.h"
#include "imaging/model/TIEQuantizer.h"
#include "imaging/model/TImagoProc.h"
#include "rtl/ByteOrder.h"
#include "rtl/Numeric.h"
#include "rtl/TStream.h"

namespace {

using formats::ReadUpTo;
using formats::TFormatWriter;

constexpr int64_t kDirHeaderSize = 6;
constexpr int64_t kEntrySize = 16;
constexpr int64_t kInfoHeaderSize = 40;
constexpr uint16_t kIconType = 1, kCursorType = 2;
constexpr uint8_t kPNGSignature[4] = {0x89, 'P', 'N', 'G'};

int32_t CeilLog2Int(int32_t v) {
  int32_t r = 0;
  while ((int64_t{1} << r) < v) ++r;
  return r;
}

struct Entry {
  uint8_t width = 0, height = 0, colours = 0, reserved = 0;
  uint16_t planes = 0, bits = 0;  // a cursor's hot spot
  uint32_t bytes = 0, offset = 0;
};

// The next directory entry of R.
Entry ParseEntry(formats::TByteReader& R) {
  Entry e;
  e.width = R.U8();
  e.height = R.U8();
  e.colours = R.U8();
  e.reserved = R.U8();
  e.planes = R.U16LE();
  e.bits = R.U16LE();
  e.bytes = R.U32LE();
  e.offset = R.U32LE();
  return e;
}

bool IsDirectory(TStream* s, uint16_t type) {
  const int64_t pos = s->Position();
  const int64_t size = s->Size();
  bool ok = false;
  // The smallest file that can hold a header, one entry and a pixel.
  if (size - pos >= 23) {
    formats::TByteReader h = formats::TByteReader::FromStream(s, kDirHeaderSize);
    const uint16_t reserved = h.U16LE(), kind = h.U16LE(), count = h.U16LE();
    ok = !h.Failed() && reserved == 0 && kind == type && count > 0;
    // Every entry has data, and none of it lies before the end of the
    // entries read so far.
    for (int32_t i = 0; i < count && ok; ++i) {
      formats::TByteReader r = formats::TByteReader::FromStream(s, kEntrySize);
      const Entry e = ParseEntry(r);
      ok = !r.Failed() && e.reserved == 0 && e.bytes != 0 && pos + e.offset >= s->Position();
    }
  }
  s->SetPosition(pos);
  return ok;
}


// What the steps of reading one image of an icon or cursor file share.
struct DirectoryRead {
  DirectoryRead(TStream* Stream, TIOParamsVals& Params, TIOProgressRec& Progress, bool Cursor)
      : stream(Stream), params(Params), progress(Progress), cursor(Cursor) {}

  TStream* stream;
  TIOParamsVals& params;
  TIOProgressRec& progress;
  bool cursor;  // the cursor's rules instead of the icon's
  int64_t start = 0, size = 0;
  Entry entry;
  uint8_t head[kInfoHeaderSize] = {};  // the image's bitmap header
  int32_t bits = 0, colours = 0, width = 0, height = 0;
  std::vector<TRGB> palette = std::vector<TRGB>(256, TRGB{0, 0, 0});
};

// The directory after its header: every entry's size and depth into the
// icon parameters, and the entry of the image asked for. False when there
// is nothing more to read (the load is aborted unless the index names no
// image).
bool ReadDirectory(DirectoryRead& C, int32_t count) {
  const int32_t index = C.cursor ? C.params.CurImageIndex : C.params.IcoImageIndex;
  // A directory of no image has no picture to show: a failure, not an empty
  // picture.
  if (count == 0) {
    C.progress.Refuse(IECommonReason(TIECommonReason::NoPictureData));
    return false;
  }
  if (index < 0 || index >= count) return false;
  formats::TByteReader dir = formats::TByteReader::FromStream(C.stream, int64_t{count} * kEntrySize);
  if (dir.Size() != static_cast<size_t>(count) * kEntrySize) {
    C.progress.Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
    return false;
  }
  // The parameters describe the first 16 images only.
  if (!C.cursor) {
    for (auto& s : C.params.IcoSizes) s = {0, 0};
    C.params.IcoBitCount.fill(0);
    for (int32_t i = 0; i < std::min(count, 16); ++i) {
      const Entry e = ParseEntry(dir);
      C.params.IcoSizes[static_cast<size_t>(i)] = {e.width, e.height};
      C.params.IcoBitCount[static_cast<size_t>(i)] = e.bits ? e.bits : e.colours ? CeilLog2Int(e.colours) : 24;
    }
  }
  dir.Seek(static_cast<size_t>(index) * kEntrySize);
  C.entry = ParseEntry(dir);
  return true;
}

// An image stored as PNG is a PNG file of its own, its alpha in the
// bitmap's own channel.
void ReadPNGImage(DirectoryRead& C, TIEBitmap* Bitmap, bool NoAlpha, std::unique_ptr<TIEMask>& AlphaMask,
                  bool ParamsOnly) {
  C.stream->SetPosition(C.start + C.entry.offset);
  ReadPNGStream(C.stream, Bitmap, C.params, C.progress, ParamsOnly);
  if (!NoAlpha) AlphaMask.reset();
  if (C.cursor) {
    C.params.CurXHotSpot = C.entry.planes;
    C.params.CurYHotSpot = C.entry.bits;
  }
}

// The bitmap header: resolution, depth, colours and size into the
// parameters. False when the depth is impossible (the load is refused).
bool ReadInfoHeader(DirectoryRead& C) {
  const Entry& entry = C.entry;
  TIOParamsVals& p = C.params;
  formats::TByteReader head(C.head, kInfoHeaderSize);
  head.Skip(4);  // the header's own size
  const int32_t header_width = static_cast<int32_t>(head.U32LE());
  const int32_t header_height = static_cast<int32_t>(head.U32LE());
  head.Skip(2);  // planes
  int32_t bits = head.U16LE();
  head.Skip(8);  // compression and image size
  const int32_t ppm_x = static_cast<int32_t>(head.U32LE()), ppm_y = static_cast<int32_t>(head.U32LE());
  p.SetDpiX(ppm_x < 1 ? DefaultDpiX : static_cast<int32_t>(Round(ppm_x / 100.0 * 2.54)));
  p.SetDpiY(ppm_y < 1 ? DefaultDpiY : static_cast<int32_t>(Round(ppm_y / 100.0 * 2.54)));

  if (bits == 0 && !C.cursor) bits = entry.bits;
  if (bits == 0) {
    if (entry.colours == 0) {
      C.progress.Refuse(ICOReason(TIcoReason::NoDepth));
      return false;
    }
    bits = CeilLog2Int(entry.colours == 255 ? 256 : entry.colours);
  }
  if (bits > 32) {
    C.progress.Refuse(ICOReason(TIcoReason::Depth, bits));
    return false;
  }
  int32_t colours = 1 << std::min(bits, 24);
  if (C.cursor) {
    // The directory's count, but never more entries than the depth indexes.
    const int32_t counted = entry.colours == 255 ? 256 : entry.colours;
    if (counted) colours = std::min(counted, colours);
  }
  if (bits > 8) {
    p.BitsPerSample = 8;
    p.SamplesPerPixel = bits == 32 ? 4 : 3;
  } else {
    p.BitsPerSample = bits;
    p.SamplesPerPixel = 1;
  }
  if (C.cursor) {
    // A cursor of 24 or 32 bits is described as an icon of its depth is:
    // writers that took it for one sample of that many bits saved its
    // colours in a palette of 256.
    if (bits <= 8) {
      p.SamplesPerPixel = 1;
      p.BitsPerSample = bits;
    }
    p.CurXHotSpot = entry.planes;
    p.CurYHotSpot = entry.bits;
  }

  // The directory's size, unless an icon's header says otherwise within
  // reason (the header's height counts the colour and the mask bitmaps).
  int32_t w = entry.width ? entry.width : header_width;
  int32_t hgt = entry.height ? entry.height : header_height / 2;
  if (!C.cursor && entry.width && entry.width != header_width && header_width != 0 && header_width < 2048 &&
      header_height < 2048) {
    w = header_width;
    hgt = header_height / 2;
  }
  p.Width = w;
  p.Height = hgt;
  p.FreeColorMap();
  C.bits = bits;
  C.colours = colours;
  C.width = w;
  C.height = hgt;
  return true;
}

// The colour table of a depth of 8 or less, as far as the file holds it.
void ReadPalette(DirectoryRead& C) {
  if (C.bits > 8) return;
  formats::TByteReader raw = formats::TByteReader::FromStream(C.stream, int64_t{C.colours} * 4);
  // Each entry blue, green, red and a spare byte.
  for (size_t i = 0; raw.Has(4); ++i) {
    C.palette[i] = TRGB{raw.U8(), raw.U8(), raw.U8()};
    raw.Skip(1);
  }
  C.params.ColorMap.assign(C.palette.begin(), C.palette.begin() + C.colours);
}

// The colour (XOR) bitmap and the transparency (AND) bitmap, rows bottom-up,
// into Bitmap and Alpha (null: no alpha wanted): the first ColourRows rows
// the file holds, those of them past AndRows without their transparency.
void DecodeImage(DirectoryRead& C, TIEPixelFormat Format, const std::vector<uint8_t>& XorBits,
                 const std::vector<uint8_t>& AndBits, int64_t ColourRows, int64_t AndRows, TIEBitmap* Bitmap,
                 TIEMask* Alpha) {
  const int32_t w = C.width, hgt = C.height, bits = C.bits;
  const int64_t row_len = AlignedRowLength(w, bits, 32);
  const int64_t mask_row_len = AlignedRowLength(w, 1, 32);
  const TRGB background = C.cursor ? C.params.CurBackground : C.params.IcoBackground;
  const bool white_background = SameRGB(background, TRGB{255, 255, 255});
  for (int32_t r = 0; r < std::min<int64_t>(hgt, ColourRows); ++r) {
    const int32_t y = hgt - 1 - r;
    const uint8_t* src = XorBits.data() + r * row_len;
    const uint8_t* andr = AndBits.empty() || r >= AndRows ? nullptr : AndBits.data() + r * mask_row_len;
    auto transparent = [&](int32_t x) { return andr && (andr[x >> 3] >> (7 - (x & 7)) & 1); };
    uint8_t* row = Bitmap->GetScanline(y);
    uint8_t* m = Alpha ? Alpha->GetScanline(y) : nullptr;
    if (Format == ieMono1) {
      std::memcpy(row, src, static_cast<size_t>((w + 7) / 8));
      for (int32_t x = 0; x < w; ++x)
        if (transparent(x)) {
          if (m) m[x] = 0;
          // On white, a transparent pixel of a two-colour icon shows white.
          if (white_background) row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    } else {
      TRGB* px = reinterpret_cast<TRGB*>(row);
      const std::vector<TRGB>& palette = C.palette;
      for (int32_t x = 0; x < w; ++x) {
        switch (bits) {
          case 1: px[x] = palette[static_cast<size_t>(src[x >> 3] >> (7 - (x & 7)) & 1)]; break;
          case 4: px[x] = palette[static_cast<size_t>((x & 1) ? src[x >> 1] & 15 : src[x >> 1] >> 4)]; break;
          case 8: px[x] = palette[src[x]]; break;
          case 24: px[x] = TRGB{src[x * 3], src[x * 3 + 1], src[x * 3 + 2]}; break;
          default:
            px[x] = TRGB{src[x * 4], src[x * 4 + 1], src[x * 4 + 2]};
            if (m) m[x] = src[x * 4 + 3];
            break;
        }
        if (transparent(x)) {
          if (bits <= 8) px[x] = background;
          if (m) m[x] = 0;
        }
      }
    }
    Bitmap->UnmapRows();
  }
}

// Reads one image of an icon or cursor file; Cursor switches to the cursor's
// rules.
void ReadDirectoryImage(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool NoAlpha,
                        std::unique_ptr<TIEMask>& AlphaMask, TIOProgressRec& Progress,
                        bool ParamsOnly, bool Cursor) {
  DirectoryRead c(Stream, Params, Progress, Cursor);
  c.start = Stream->Position();
  c.size = Stream->Size();
  formats::TByteReader h = formats::TByteReader::FromStream(Stream, kDirHeaderSize);
  const TIEReason not_of_format = IECommonReason(TIECommonReason::NotOfFormat, Cursor ? ieftCUR : ieftICO);
  if (h.Size() < kDirHeaderSize) {
    // Cut inside its directory's header, a file that begins as one does: a
    // reserved word of 0, then the kind of an icon or a cursor.
    const uint8_t kind = Cursor ? kCursorType : kIconType;
    const uint8_t begins[4] = {0, 0, kind, 0};
    const bool cut = std::memcmp(h.Here(), begins, std::min<size_t>(h.Size(), sizeof begins)) == 0;
    return Progress.Refuse(cut ? IECommonReason(TIECommonReason::DataEndsEarly) : not_of_format);
  }
  // An icon file may be a plain bitmap file instead.
  if (!Cursor && std::memcmp(h.Here(), "BM", 2) == 0) {
    Stream->SetPosition(c.start);
    ReadBMPStream(Stream, Bitmap, c.size - c.start, NoAlpha, AlphaMask, false, ParamsOnly, Progress, Params);
    return;
  }
  // Data that do not begin as a directory does show no icon.
  const uint16_t reserved = h.U16LE(), kind = h.U16LE();
  if (reserved != 0 || (kind != kIconType && kind != kCursorType)) return Progress.Refuse(not_of_format);
  const uint16_t count = h.U16LE();
  if (!ReadDirectory(c, count)) return;
  const TIEReason ends_early = IECommonReason(TIECommonReason::DataEndsEarly);
  if (c.entry.offset >= c.size - c.start) return Progress.Refuse(ends_early);
  Stream->SetPosition(c.start + c.entry.offset);

  const int64_t got = ReadUpTo(Stream, c.head, kInfoHeaderSize);
  if (got >= 4 && std::memcmp(c.head, kPNGSignature, 4) == 0)
    return ReadPNGImage(c, Bitmap, NoAlpha, AlphaMask, ParamsOnly);
  if (got < kInfoHeaderSize) return Progress.Refuse(ends_early);
  // An image inside the directory, or a header shorter than the one read:
  // the fields the picture is read by are not the file's own (a damaged
  // entry or header, as icotool and Pillow find it). The picture is read by
  // the directory's fields and shown whole, and no row is vouched for.
  const bool header_damaged = c.entry.offset < int64_t{6} + int64_t{16} * count || LoadLE32(c.head) < kInfoHeaderSize;
  if (!ReadInfoHeader(c)) return;
  ReadPalette(c);
  if (ParamsOnly) return;
  const int32_t w = c.width, hgt = c.height, bits = c.bits;
  // Cursors of 24 and 32 bits are decoded as icons are: every other reader
  // shows them.
  const bool decoded = bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
  if (w <= 0 || hgt <= 0) return Progress.Refuse(ICOReason(TIcoReason::NoSize, w, hgt));
  if (!decoded) return Progress.Refuse(ICOReason(TIcoReason::Depth, bits));

  // The colour bits are stored whole (no coding): the file must hold them.
  const int64_t row_len = AlignedRowLength(w, bits, 32);
  const int64_t mask_row_len = AlignedRowLength(w, 1, 32);
  const int64_t available = c.size - Stream->Position();
  const TIEPixelFormat format = c.colours == 2 && bits == 1 ? ieMono1 : ieRGB24;
  // A small icon cut short shows the rows it holds.
  if (!IEClaimPlausible(Progress, w, hgt, format, !NoAlpha, IEClaimIsSmall(w, hgt) || row_len * hgt <= available))
    return;
  std::vector<uint8_t> xor_bits(static_cast<size_t>(row_len * hgt));
  // A file cut inside the colour bitmap keeps its whole rows, the bottom
  // ones, which the file stores first.
  const int64_t colour_rows =
      ReadUpTo(Stream, xor_bits.data(), static_cast<int64_t>(xor_bits.size())) / std::max<int64_t>(row_len, 1);
  if (colour_rows == 0) return Progress.Refuse(ends_early);
  // Every depth but 32 carries the AND bitmap after its colours; the
  // 24-bit one too, which keeps its transparency.
  std::vector<uint8_t> and_bits;
  int64_t and_rows = hgt;
  if (bits != 32 && colour_rows == hgt) {
    and_bits.resize(static_cast<size_t>(mask_row_len * hgt));
    and_rows = ReadUpTo(Stream, and_bits.data(), static_cast<int64_t>(and_bits.size())) / mask_row_len;
  }

  Bitmap->Allocate(w, hgt, format);
  if (!NoAlpha) {
    if (!AlphaMask) AlphaMask = std::make_unique<TIEMask>();
    AlphaMask->AllocateBits(w, hgt, 8);
    AlphaMask->Fill(255);
    AlphaMask->Full = false;
  }
  DecodeImage(c, format, xor_bits, and_bits, colour_rows, and_rows, Bitmap, AlphaMask.get());
  // The rows are counted from the bottom, as stored: a cut in the colour
  // bitmap spoils the rows above the last whole one, a cut in the
  // transparency bitmap the transparency of the rows above its last whole
  // row (their colours are all there).
  if (colour_rows < hgt || and_rows < hgt || header_damaged) {
    Params.RowsFromBottom = true;
    Params.DecodedRows = static_cast<int32_t>(colour_rows);
    if (header_damaged) Progress.ReportFault(IECommonReason(TIECommonReason::DamagedData), 0);
    if (colour_rows < hgt || and_rows < hgt)
      Progress.ReportFault(IECommonReason(TIECommonReason::DataEndsBeforeLastRow), std::min(colour_rows, and_rows));
  }
  if (AlphaMask && !NoAlpha) {
    AlphaMask->SyncFull();
    AlphaMask->SyncBoundingBox();
    if (AlphaMask->Full && !Cursor) AlphaMask.reset();
  }
}

}  // namespace

bool IsICOStream(TStream* Stream) { return IsDirectory(Stream, kIconType); }
bool IsCURStream(TStream* Stream) { return IsDirectory(Stream, kCursorType); }

int32_t CountICOImages(TStream* Stream) {
  const int64_t pos = Stream->Position();
  formats::TByteReader h = formats::TByteReader::FromStream(Stream, kDirHeaderSize);
  Stream->SetPosition(pos);
  h.Skip(4);  // reserved and type
  return h.U16LE();
}

void ReadICOStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool NoAlpha,
                   std::unique_ptr<TIEMask>& AlphaMask, TIOProgressRec& Progress, bool ParamsOnly) {
  ReadDirectoryImage(Stream, Bitmap, Params, NoAlpha, AlphaMask, Progress, ParamsOnly, false);
}

void ReadCURStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool NoAlpha,
                   std::unique_ptr<TIEMask>& AlphaMask, TIOProgressRec& Progress, bool ParamsOnly) {
  ReadDirectoryImage(Stream, Bitmap, Params, NoAlpha, AlphaMask, Progress, ParamsOnly, true);
}

namespace {

// The depth an image of the icon file is written at: its own bit count,
// or with 0 the one the samples and bits of the parameters name.
int32_t IconImageBits(int32_t BitCount, const TIOParamsVals& Params) {
  switch (BitCount) {
    case 1: return 1;
    case 4: return 4;
    case 8: return 8;
    case 32: return 32;
    case 0: {
      const int32_t spp = Params.SamplesPerPixel, bps = Params.BitsPerSample;
      return spp == 3 && bps == 8 ? 24 : spp == 4 && bps == 8 ? 32 : spp == 1 && bps == 1 ? 1
             : spp == 1 && bps == 4 ? 4 : 8;
    }
    default: return 24;
  }
}

// The 40-byte bitmap header; its height counts the colour and the mask
// bitmaps.
void WriteInfoHeader(TFormatWriter& Out, int32_t W, int32_t H, int32_t Bits, const TIOParamsVals& Params) {
  const int64_t row_len = AlignedRowLength(W, Bits, 32);
  const int64_t mask_row_len = AlignedRowLength(W, 1, 32);
  uint8_t info[kInfoHeaderSize] = {};
  StoreLE32(info, kInfoHeaderSize);
  StoreLE32(info + 4, static_cast<uint32_t>(W));
  StoreLE32(info + 8, static_cast<uint32_t>(2 * H));
  StoreLE16(info + 12, 1);
  StoreLE16(info + 14, static_cast<uint16_t>(Bits));
  StoreLE32(info + 24, static_cast<uint32_t>(Round(Params.DpiX() / 2.54 * 100)));
  StoreLE32(info + 28, static_cast<uint32_t>(Round(Params.DpiY() / 2.54 * 100)));
  if (Bits <= 8) StoreLE32(info + 20, static_cast<uint32_t>(H * row_len + mask_row_len * H));
  Out.Put(info, kInfoHeaderSize);
}

// Only an opaque pixel is drawn: the AND bitmap holds no degrees of
// transparency, and a pixel drawn at full strength would show what the
// picture shows faintly.
constexpr uint8_t kOpaque = 255;

// A black and white image, its rows bottom-up: a picture of exactly two
// colours keeps its shapes (the darker colour black), any other is made
// black and white. Transparent pixels are black under their AND bit, as the
// palette images' entry 0.
void WriteMonoBits(TFormatWriter& Out, TIEBitmap* Image, int32_t W, int32_t H) {
  const int64_t row_len = AlignedRowLength(W, 1, 32);
  std::vector<uint8_t> row(static_cast<size_t>(row_len));
  const uint8_t pal[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  Out.Put(pal, 8);
  std::unique_ptr<TIEBitmap> mono;
  TIEBitmap* src = Image;
  if (Image->PixelFormat() != ieMono1) {
    TRGB dark, light;
    mono.reset(BuildTwoColorBitmap(Image, dark, light));
    if (!mono) {
      mono = std::make_unique<TIEBitmap>();
      mono->Assign(Image);
      mono->ConvertFormat(ieMono1);
    }
    src = mono.get();
  }
  const bool alpha = Image->HasAlphaChannel();
  for (int32_t y = H - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), uint8_t{0});
    std::memcpy(row.data(), src->GetScanline(y), static_cast<size_t>((W + 7) / 8));
    src->UnmapRows();
    if (alpha)
      for (int32_t x = 0; x < W; ++x)
        if (Image->GetAlpha(x, y) < kOpaque)
          row[static_cast<size_t>(x >> 3)] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    Out.Put(row.data(), row_len);
  }
}

// A 4- or 8-bit image. Entry 0 is black and stands for transparency; the
// quantized colours follow (a grey picture's own levels while they fit).
void WritePaletteBits(TFormatWriter& Out, TIEBitmap* Image, int32_t W, int32_t H, int32_t Bits,
                      TIOParamsVals& Params) {
  const int64_t row_len = AlignedRowLength(W, Bits, 32);
  std::vector<uint8_t> row(static_cast<size_t>(row_len));
  const bool alpha = Image->HasAlphaChannel();
  const int32_t entries = Bits == 8 ? 256 : 16;
  std::vector<TRGB> q(static_cast<size_t>(entries), TRGB{0, 0, 0});
  std::unique_ptr<TIEBitmap> rgb;
  TIEBitmap* src = Image;
  if (Image->PixelFormat() != ieRGB24) {
    rgb = std::make_unique<TIEBitmap>();
    rgb->Assign(Image);
    rgb->ConvertFormat(ieRGB24);
    src = rgb.get();
  }
  TIEQuantizer quantizer(src, entries - 1, q.data(), -1, TIEQuantizer::gqOwnLevels);
  std::vector<uint8_t> pal(static_cast<size_t>(entries) * 4, 0);
  for (int32_t k = 1; k < entries; ++k) {
    pal[static_cast<size_t>(k) * 4] = q[static_cast<size_t>(k - 1)].b;
    pal[static_cast<size_t>(k) * 4 + 1] = q[static_cast<size_t>(k - 1)].g;
    pal[static_cast<size_t>(k) * 4 + 2] = q[static_cast<size_t>(k - 1)].r;
  }
  Params.ColorMap.assign(static_cast<size_t>(entries), TRGB{0, 0, 0});
  std::copy(q.begin(), q.end() - 1, Params.ColorMap.begin() + 1);
  Out.Put(pal.data(), static_cast<int64_t>(pal.size()));
  for (int32_t y = H - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), uint8_t{0});
    std::vector<uint8_t> a(static_cast<size_t>(W), 255);
    if (alpha) {
      std::memcpy(a.data(), Image->GetAlphaChannel()->GetScanline(y), static_cast<size_t>(W));
      Image->GetAlphaChannel()->UnmapRows();
    }
    const TRGB* px = reinterpret_cast<const TRGB*>(src->GetScanline(y));
    for (int32_t x = 0; x < W; ++x) {
      const auto idx =
          static_cast<uint8_t>(a[static_cast<size_t>(x)] < kOpaque ? 0 : quantizer.RGBToIndex(px[x]) + 1);
      if (Bits == 8)
        row[static_cast<size_t>(x)] = idx;
      else
        row[static_cast<size_t>(x / 2)] |= static_cast<uint8_t>(x % 2 ? idx : idx << 4);
    }
    src->UnmapRows();
    Out.Put(row.data(), row_len);
  }
}

// A 24- or 32-bit image; 32 bits carry the alpha (opaque without one).
void WriteTrueColourBits(TFormatWriter& Out, TIEBitmap* Image, int32_t W, int32_t H, int32_t Bits) {
  const int64_t row_len = AlignedRowLength(W, Bits, 32);
  std::vector<uint8_t> row(static_cast<size_t>(row_len));
  const bool alpha = Image->HasAlphaChannel();
  for (int32_t y = H - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), uint8_t{0});
    const uint8_t* src = Image->GetScanline(y);
    for (int32_t x = 0; x < W; ++x) {
      const TRGB c = Image->PixelRGBInRow(src, x);
      uint8_t* p = row.data() + static_cast<size_t>(x) * (Bits / 8);
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
    Image->UnmapRows();
    if (Bits == 32) {
      for (int32_t x = 0; x < W; ++x) row[static_cast<size_t>(x) * 4 + 3] = alpha ? Image->GetAlpha(x, y) : 255;
    }
    Out.Put(row.data(), row_len);
  }
}

// The AND bitmap: a set bit for every pixel that is not opaque. A 24-bit
// image writes it empty (it has no alpha to show).
void WriteAndMask(TFormatWriter& Out, TIEBitmap* Image, int32_t W, int32_t H, int32_t Bits) {
  const int64_t mask_row_len = AlignedRowLength(W, 1, 32);
  const bool alpha = Image->HasAlphaChannel();
  std::vector<uint8_t> mask(static_cast<size_t>(mask_row_len));
  for (int32_t y = H - 1; y >= 0; --y) {
    std::fill(mask.begin(), mask.end(), uint8_t{0});
    if (alpha && Bits != 24)
      for (int32_t x = 0; x < W; ++x)
        if (Image->GetAlpha(x, y) < kOpaque) mask[static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    Out.Put(mask.data(), mask_row_len);
  }
}

// A directory entry: size, colours or planes and depth, bytes and offset.
void FillEntry(uint8_t* E, int32_t W, int32_t H, int32_t Bits, int64_t Bytes, int64_t Offset) {
  E[0] = static_cast<uint8_t>(W);
  E[1] = static_cast<uint8_t>(H);
  if (Bits > 8) {
    StoreLE16(E + 4, 1);
    StoreLE16(E + 6, static_cast<uint16_t>(Bits));
  } else {
    E[2] = static_cast<uint8_t>(std::min(1 << Bits, 255));
  }
  StoreLE32(E + 8, static_cast<uint32_t>(Bytes));
  StoreLE32(E + 12, static_cast<uint32_t>(Offset));
}

}  // namespace

void WriteICOStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, int32_t LastIndex,
                    const std::array<int32_t, 16>& BitCounts,
                    const std::array<std::array<int32_t, 2>, 16>& Sizes, TIOProgressRec& Progress) {
  const int32_t n = std::clamp(LastIndex + 1, 0, 16);
  const int64_t start = Stream->Position();
  TFormatWriter out(Stream, Progress);
  // The header, and room for the directory, which is written last when the
  // images' places are known.
  uint8_t h[kDirHeaderSize] = {0, 0, kIconType, 0};
  StoreLE16(h + 4, static_cast<uint16_t>(n));
  out.Put(h, kDirHeaderSize);
  std::vector<uint8_t> dir(static_cast<size_t>(n) * kEntrySize);
  out.Put(dir.data(), static_cast<int64_t>(dir.size()));
  Params.FreeColorMap();
  if (Bitmap->PixelFormat() != ieRGB24) {
    Params.BitsPerSample = 1;
    Params.SamplesPerPixel = 1;
  }
  Progress.Per1 = n ? 100.0 / n : 0;
  TImagoProc proc(nullptr);
  for (int32_t i = 0; i < n; ++i) {
    Progress.Report(i);
    if (Progress.IsAborting()) break;
    // Each image is the picture resampled to its entry's size.
    const int32_t w = std::clamp(Sizes[static_cast<size_t>(i)][0], 1, 256);
    const int32_t hgt = std::clamp(Sizes[static_cast<size_t>(i)][1], 1, 256);
    // (An image of the picture's own size is the picture, unfiltered.)
    TIEBitmap* copy = proc.IEBitmap();
    copy->Assign(Bitmap);
    if (w != copy->Width() || hgt != copy->Height())
      proc.Resample(w, hgt, copy->PixelFormat() == ieMono1 ? rfNone : rfFastLinear);
    const int64_t offset = Stream->Position() - start;
    const int32_t bits = IconImageBits(BitCounts[static_cast<size_t>(i)], Params);
    WriteInfoHeader(out, w, hgt, bits, Params);
    if (bits == 1)
      WriteMonoBits(out, copy, w, hgt);
    else if (bits == 4 || bits == 8)
      WritePaletteBits(out, copy, w, hgt, bits, Params);
    else
      WriteTrueColourBits(out, copy, w, hgt, bits);
    WriteAndMask(out, copy, w, hgt, bits);
    FillEntry(dir.data() + static_cast<size_t>(i) * kEntrySize, w, hgt, bits, Stream->Position() - start - offset,
              offset);
  }
  const int64_t end = Stream->Position();
  Stream->SetPosition(start + kDirHeaderSize);
  out.Put(dir.data(), static_cast<int64_t>(dir.size()));
  Stream->SetPosition(end);
}

namespace {

using I = TIcoReason;
constexpr TIEReasonWords kIcoWords[] = {
    {I::NoDepth, "SReasonIcoNoDepth", "The icon's image gives its pixels no depth: the file is damaged."},
    {I::Depth, "SReasonIcoDepth", "The icon's pixels are of %0:d bits, which this program does not read."},
    {I::NoSize, "SReasonIcoNoSize",
     "The icon's image has a size of %0:d x %1:d pixels, which no picture has: the file is damaged."},
};

}  // namespace

TIEReason ICOReason(TIcoReason Reason, int64_t First, int64_t Second) {
  return IEReason(ieftICO, Reason, First, Second);
}

std::string ICOReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  return IEWordReason(kIcoWords, Reason, Language);
}

TIEFormatHandler ICOFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftICO;
  h.Read = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
              TIOProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask) {
    ReadICOStream(Stream, Bitmap, Params, ParamsOnly, AlphaMask, Progress, ParamsOnly);
  };
  h.Write = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIOProgressRec& Progress) {
    int32_t n = 0;
    while (n < 16 && Params.IcoSizes[static_cast<size_t>(n)][0] > 0) ++n;
    WriteICOStream(Stream, Bitmap, Params, n - 1, Params.IcoBitCount, Params.IcoSizes, Progress);
  };
  h.Test = IsICOStream;
  h.DetectOrder = 100;
  h.AbortBeforeOpen = true;
  h.TellsViewDpi = 1;
  h.SaveFormats = PixelFormatBit(ieRGB24) | PixelFormatBit(ieMono1);
  h.ReasonText = ICOReasonText;
  h.ReasonWords = kIcoWords;
  h.CountImages = [](const std::string& FileName) {
    try {
      TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
      return CountICOImages(&f);
    } catch (const std::exception&) {
      return 0;
    }
  };
  return h;
}

TIEFormatHandler CURFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftCUR;
  h.Read = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
              TIOProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask) {
    ReadCURStream(Stream, Bitmap, Params, ParamsOnly, AlphaMask, Progress, ParamsOnly);
  };
  h.Test = IsCURStream;
  h.DetectOrder = 110;
  h.AbortBeforeOpen = true;
  h.TellsViewDpi = 1;
  return h;
}
