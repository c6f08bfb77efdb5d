#include "imaging/io/formats/PCX.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/formats/ByteReader.h"
#include "imaging/io/formats/FormatFields.h"
#include "imaging/io/formats/FormatWriter.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEQuantizer.h"
#include "rtl/ByteOrder.h"
#include "rtl/Exception.h"
#include "rtl/TStream.h"

namespace {

using formats::ReadUpTo;
using formats::TByteReader;
using formats::TFormatWriter;

constexpr uint8_t kManufacturer = 10;  // ZSoft
constexpr int64_t kHeaderSize = 128;
constexpr int64_t kPaletteSize = 768;
constexpr uint8_t kPaletteMarker = 12;
constexpr uint32_t kDCXMagic = 0x3ADE68B1;
constexpr int32_t kMaxDCXPages = 1024;

// An image is allocated only when the data could describe it: at best two
// bytes of data make a run of 63 plane bytes, and a pixel takes bits x
// planes bits of them (at least one in every layout read). Returns the
// bytes of image one byte of data can make, never below 192: files cut
// short load with the rows they hold, and those of every layout have been
// taken to that bound.
int64_t MaxExpansion(int32_t bits, int32_t planes, TIEPixelFormat format) {
  const int64_t pixel_bits = int64_t{bits} * planes;
  const int64_t best = (63 * 8 * int64_t{IEBitsPerPixel[format]} + 16 * pixel_bits - 1) / (16 * pixel_bits);
  return std::max<int64_t>(best, 192);
}

// The layouts decoded: one plane of 1, 2, 4 or 8 bits, two to four planes
// of single bits forming an index, and three or four planes of 8 bits (red,
// green, blue and a fourth that is not shown). Any other layout is refused:
// an image of blank rows would pass for the file's picture, and a pixel of
// no bits (no planes) describes nothing at all.
bool KnownLayout(int32_t bits, int32_t planes) {
  if (planes == 1) return bits == 1 || bits == 2 || bits == 4 || bits == 8;
  if (bits == 1) return planes >= 2 && planes <= 4;
  return bits == 8 && (planes == 3 || planes == 4);
}

TIEReason UnreadLayout(int32_t bits, int32_t planes) {
  if (planes == 0) return PCXReason(TPcxReason::NoPlanes);
  if (bits == 0) return PCXReason(TPcxReason::NoBits);
  if (planes == 1) return PCXReason(TPcxReason::LayoutOfOnePlane, bits);
  if (bits == 1) return PCXReason(TPcxReason::LayoutOfOneBit, planes);
  return PCXReason(TPcxReason::Layout, planes, bits);
}

// Run-length plane bytes; a run may go on into the next line. The data are
// read from the stream a piece at a time: a copy of the whole file would be
// a second picture's worth of fresh memory, written before any is decoded.
class LineDecoder {
 public:
  // Decodes at most Size bytes of Stream from its position.
  LineDecoder(TStream* Stream, int64_t Size, bool rle)
      : s_(Stream), left_in_stream_(Size), rle_(rle),
        buffer_(static_cast<size_t>(std::clamp<int64_t>(Size, 1, kPiece))) {}
  // Fills N bytes; false when the data ended first (the rest zero).
  bool Fill(uint8_t* out, int64_t n) {
    int64_t i = 0;
    while (i < n) {
      if (left_ > 0) {
        const int64_t k = std::min<int64_t>(left_, n - i);
        std::memset(out + i, value_, static_cast<size_t>(k));
        left_ -= static_cast<int32_t>(k);
        i += k;
        continue;
      }
      if (at_ == got_ && !Refill()) {
        std::memset(out + i, 0, static_cast<size_t>(n - i));
        return false;
      }
      const uint8_t b = buffer_[at_++];
      if (rle_ && b >= 0xC0) {
        // A count whose value byte the data no longer hold ends them.
        if (at_ == got_ && !Refill()) {
          std::memset(out + i, 0, static_cast<size_t>(n - i));
          return false;
        }
        left_ = b & 0x3F;
        value_ = buffer_[at_++];
      } else {
        out[i++] = b;
      }
    }
    return true;
  }

  // Whether bytes of the data are left undecoded (a run's repeats not yet
  // given count as decoded: they belong to the lines already filled).
  bool BytesLeft() const { return at_ < got_ || left_in_stream_ > 0; }

 private:
  static constexpr int64_t kPiece = int64_t{64} << 10;

  bool Refill() {
    at_ = got_ = 0;
    if (left_in_stream_ <= 0) return false;
    const int64_t want = std::min<int64_t>(left_in_stream_, static_cast<int64_t>(buffer_.size()));
    const int64_t got = ReadUpTo(s_, buffer_.data(), want);
    left_in_stream_ = got < want ? 0 : left_in_stream_ - got;
    got_ = static_cast<size_t>(std::max<int64_t>(got, 0));
    return got_ > 0;
  }

  TStream* s_;
  int64_t left_in_stream_;
  bool rle_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0, got_ = 0;
  int32_t left_ = 0;
  uint8_t value_ = 0;
};

// The N samples of a plane line in runs of up to MaxRun (at most 63) equal
// bytes, then 0 bytes up to the line's length; a lone byte of 0xC0 or more
// needs a count too.
void EncodeLine(const uint8_t* s, int64_t n, int64_t LineLength, int32_t MaxRun, std::vector<uint8_t>& out) {
  int64_t i = 0;
  while (i < n) {
    int64_t run = 1;
    while (i + run < n && run < MaxRun && s[i + run] == s[i]) ++run;
    if (run > 1 || s[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 + run));
    out.push_back(s[i]);
    i += run;
  }
  for (int64_t k = n; k < LineLength; ++k) out.push_back(0);
}

// The colours of a decoded line's Px.size() pixels: indexes packed in one
// plane into Pal256 (8 bits) or Pal16, one bit a plane into Pal16, or one
// plane a channel of red, green and blue.
void ColourLine(const uint8_t* Line, int32_t Bits, int32_t Planes, int32_t BytesPerLine, const TRGB* Pal16,
                const TRGB* Pal256, std::vector<TRGB>& Px) {
  const int32_t width = static_cast<int32_t>(Px.size());
  for (int32_t x = 0; x < width; ++x) {
    if (Planes == 1) {
      const int32_t per_byte = 8 / Bits;
      const int32_t shift = 8 - Bits * (x % per_byte + 1);
      const int32_t i = Line[x / per_byte] >> shift & ((1 << Bits) - 1);
      Px[static_cast<size_t>(x)] = Bits == 8 ? Pal256[i] : Pal16[i];
    } else if (Bits == 1) {
      int32_t i = 0;
      for (int32_t p = 0; p < Planes; ++p) i |= (Line[int64_t{p} * BytesPerLine + x / 8] >> (7 - x % 8) & 1) << p;
      Px[static_cast<size_t>(x)] = Pal16[i];
    } else {
      Px[static_cast<size_t>(x)] =
          MakeRGBTriple(Line[x], Line[int64_t{BytesPerLine} + x], Line[int64_t{BytesPerLine} * 2 + x]);
    }
  }
}

}  // namespace

void ReadPCXStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, int64_t Size,
                   TIOProgressRec& Progress, bool ParamsOnly) {
  const int64_t start = Stream->Position();
  // The image cannot be longer than what the stream holds.
  Size = std::min(Size, Stream->Size() - start);
  TByteReader h = TByteReader::FromStream(Stream, kHeaderSize);
  if (h.Size() < kHeaderSize) {
    // Cut inside its header, a file that begins as a PCX file says so.
    if (h.Size() > 0 && h.Here()[0] == kManufacturer)
      return Progress.Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
    return Progress.Refuse(IECommonReason(TIECommonReason::NotOfFormat, ieftPCX));
  }
  const uint8_t manufacturer = h.U8(), version = h.U8(), encoding = h.U8();
  const int32_t bits = h.U8();
  const int32_t xmin = h.U16LE(), ymin = h.U16LE(), xmax = h.U16LE(), ymax = h.U16LE();
  const int32_t dpi_x = h.U16LE(), dpi_y = h.U16LE();
  uint8_t header_palette[16 * 3];
  h.Bytes(header_palette, sizeof header_palette);
  h.Skip(1);  // reserved
  const int32_t planes = h.U8(), bytes_per_line = h.U16LE();
  if (manufacturer != kManufacturer) return Progress.Refuse(IECommonReason(TIECommonReason::NotOfFormat, ieftPCX));
  if (!KnownLayout(bits, planes)) return Progress.Refuse(UnreadLayout(bits, planes));
  const int32_t width = xmax - xmin + 1, height = ymax - ymin + 1;
  if (width <= 0 || height <= 0) return Progress.Refuse(PCXReason(TPcxReason::NoSize, width, height));
  // A line must hold the row's pixels.
  if (int64_t{bytes_per_line} * 8 < int64_t{width} * bits)
    return Progress.Refuse(PCXReason(TPcxReason::LineTooShort, bytes_per_line, width, bits));
  Params.SetDpiX(dpi_x);
  Params.SetDpiY(dpi_y);
  if (Params.DpiX() == 0 || Params.DpiY() == 0) {
    Params.SetDpiX(DefaultDpiX);
    Params.SetDpiY(DefaultDpiY);
  }
  TRGB pal16[16];
  for (int i = 0; i < 16; ++i)
    pal16[i] = MakeRGBTriple(header_palette[i * 3], header_palette[i * 3 + 1], header_palette[i * 3 + 2]);
  std::vector<TRGB> pal256(256);
  // The bytes of the rows: the rest of the image, but for the palette of a
  // 256-colour image.
  int64_t data_size = std::max<int64_t>(Size - kHeaderSize, 0);
  // A 256-colour image whose palette is not behind its marker: the file was
  // cut (the "palette" is rows), or damaged there.
  bool palette_missing = false;
  if (planes == 1 && bits == 8) {
    // The palette ends the image after its marker; a file too short to hold
    // one is read with a grey ramp.
    if (Size >= kHeaderSize + kPaletteSize + 1) {
      Stream->SetPosition(start + Size - kPaletteSize - 1);
      // A stream that gives fewer bytes than it claims reads black there.
      TByteReader p = TByteReader::FromStream(Stream, kPaletteSize + 1);
      palette_missing = p.U8() != kPaletteMarker;
      for (TRGB& e : pal256) {
        const uint8_t r = p.U8(), g = p.U8(), b = p.U8();
        e = MakeRGBTriple(r, g, b);
      }
      // Without its marker the palette is not known to be one: the rows
      // read on into those bytes and show the indexes as grey.
      if (!palette_missing) data_size -= kPaletteSize + 1;
    }
    if (Size < kHeaderSize + kPaletteSize + 1 || palette_missing)
      for (int i = 0; i < 256; ++i)
        pal256[static_cast<size_t>(i)] = TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
  }
  Params.BitsPerSample = bits;
  Params.SamplesPerPixel = planes;
  Params.Width = width;
  Params.Height = height;
  Params.PcxVersion = version;
  Params.PcxCompression = encoding;
  if (bits == 8 && planes == 1) {
    Params.ColorMap = pal256;
  } else if (bits == 1 && planes > 1) {
    Params.ColorMap.assign(pal16, pal16 + (1 << planes));
    Params.BitsPerSample = planes;
    Params.SamplesPerPixel = 1;
  } else if (bits < 8) {
    Params.ColorMap.assign(pal16, pal16 + (1 << bits));
  } else {
    Params.FreeColorMap();
  }
  if (ParamsOnly) return;

  // A one-bit image whose header palette holds two colours other than black
  // and white shows those colours, as its writer meant; black and white
  // (either way round) and a blank palette keep the set bit white.
  const bool coloured_mono = bits == 1 && planes == 1 && IsColouredMonoPalette(pal16[0], pal16[1]);
  const TIEPixelFormat format = bits == 1 && planes == 1 && !coloured_mono ? ieMono1 : ieRGB24;
  const int64_t row_len = (int64_t{width} * IEBitsPerPixel[format] + 7) / 8;
  if (!IEClaimPlausible(Progress, width, height, format, false,
                        IEDataCanHold(row_len * height, data_size, MaxExpansion(bits, planes, format))))
    return;
  Stream->SetPosition(start + kHeaderSize);
  Bitmap->Allocate(width, height, format);
  Progress.Per1 = 100.0 / height;

  // An encoding no PCX file has is a damaged header byte: the data are
  // decoded as runs, the coding of every file writers make, and the fault
  // is met after the last row (the rows are the file's where the runs fill
  // them; data that end early say so too).
  if (encoding > 1) Progress.ReportFault(PCXReason(TPcxReason::UnknownEncoding, encoding), height);
  LineDecoder decoder(Stream, data_size, encoding != 0);
  std::vector<uint8_t> line(static_cast<size_t>(bytes_per_line) * planes);
  std::vector<TRGB> px(static_cast<size_t>(width));
  // The first row the data end in (height: none); that row is shown as far
  // as it came, the rows below it stay as allocated.
  int32_t cut = height;
  for (int32_t y = 0; y < height && cut == height; ++y) {
    Progress.Report(y);
    if (Progress.IsAborting()) break;
    if (!decoder.Fill(line.data(), static_cast<int64_t>(line.size()))) cut = y;
    uint8_t* row = Bitmap->GetScanline(y);
    if (format == ieMono1) {
      std::memcpy(row, line.data(), static_cast<size_t>(row_len));
      Bitmap->UnmapRows();
      continue;
    }
    ColourLine(line.data(), bits, planes, bytes_per_line, pal16, pal256.data(), px);
    std::memcpy(row, px.data(), static_cast<size_t>(width) * 3);
    Bitmap->UnmapRows();
  }
  if (cut < height) {
    // A 256-colour image whose rows the data do not hold has lost its
    // palette with them: no row's colours are known.
    const bool colours_known = !(planes == 1 && bits == 8) || (Size >= kHeaderSize + kPaletteSize + 1 && !palette_missing);
    Progress.ReportFault(IECommonReason(cut == 0 ? TIECommonReason::DataEndsEarly
                                                 : TIECommonReason::DataEndsBeforeLastRow),
                         colours_known ? cut : 0);
    Params.DecodedRows = cut + 1;
  } else if (!Progress.IsAborting() && (palette_missing || (format != ieMono1 && planes == 1 && bits == 8 &&
                                                            Size >= kHeaderSize + kPaletteSize + 1 &&
                                                            decoder.BytesLeft()))) {
    // Rows whose colours are not known, or rows that end before the palette
    // begins: data out of step with the rows (a run lost or added) leave
    // bytes over, and where they went wrong cannot be told.
    Progress.ReportFault(PCXReason(TPcxReason::PaletteMissing), 0);
    Params.DecodedRows = height;
  }
  // As a reader of the whole image's data, it leaves the stream after them.
  Stream->SetPosition(start + std::max<int64_t>(Size, kHeaderSize));
}

namespace {

// The layouts written: what every common reader of PCX reads.
enum class PcxLayout {
  kMono,      // one plane of 1 bit, black and white
  kPlanes16,  // 16 colours in four planes of 1 bit (plane 0 the lowest index bit)
  kIndexed,   // one plane of 8 bits, the 256-colour palette at the end
  kRGB        // three planes of 8 bits, red, green, blue
};

// What the writer writes from: the layout, the bitmap the rows come from
// (the caller's, or a copy in the layout's pixel format) and the palette.
struct PcxWrite {
  PcxLayout layout = PcxLayout::kRGB;
  TIEBitmap* work = nullptr;
  std::unique_ptr<TIEBitmap> owned;
  std::vector<TRGB> palette = std::vector<TRGB>(256, TRGB{0, 0, 0});
  std::unique_ptr<TIEQuantizer> quantizer;

  void UseCopy(TIEBitmap* Bitmap, TIEPixelFormat Format) {
    owned = std::make_unique<TIEBitmap>();
    owned->Assign(Bitmap);
    owned->ConvertFormat(Format);
    work = owned.get();
  }
};

// The layout for the record's depth. One bit is black and white; a picture
// of two other colours (a one-bit file read with its palette) goes into a
// 256-colour palette instead, since most readers take a one-bit file as
// black and white whatever its header palette says. PCX holds no other
// depth that readers agree on: 2-bit and 3- to 7-bit palettes, grey with
// alpha and 16-bit grey take 256 colours, and three or more samples of any
// size (RGBA, CMYK, 5-5-5, 16 bits) 24 bits.
void ChooseLayout(PcxWrite& w, TIEBitmap* Bitmap, const TIOParamsVals& Params) {
  const int64_t bps = Params.BitsPerSample, spp = Params.SamplesPerPixel, total = bps * spp;
  w.work = Bitmap;
  if (bps == 1) {
    w.layout = PcxLayout::kMono;
    TRGB c1, c2;
    if (Bitmap->PixelFormat() != ieMono1) w.owned.reset(BuildTwoColorBitmap(Bitmap, c1, c2));
    if (w.owned && !(c1 == TRGB{0, 0, 0} && c2 == TRGB{255, 255, 255})) {
      w.owned.reset();
      w.layout = PcxLayout::kIndexed;
    } else {
      if (Bitmap->PixelFormat() != ieMono1 && !w.owned) w.UseCopy(Bitmap, ieMono1);
      if (w.owned) w.work = w.owned.get();
      // The set bit is white, and the header says so.
      w.palette[1] = TRGB{255, 255, 255};
      return;
    }
  } else if (total == 4) {
    w.layout = PcxLayout::kPlanes16;
  } else if (total == 8 || (total != 24 && spp <= 2)) {
    w.layout = PcxLayout::kIndexed;
  } else {
    w.layout = PcxLayout::kRGB;
  }
  if (Bitmap->PixelFormat() != ieRGB24) w.UseCopy(Bitmap, ieRGB24);
  if (w.layout == PcxLayout::kPlanes16)
    w.quantizer = std::make_unique<TIEQuantizer>(w.work, 16, w.palette.data(), -1);
  else if (w.layout == PcxLayout::kIndexed)
    w.quantizer = std::make_unique<TIEQuantizer>(w.work, 256, w.palette.data(), -1);
}

// The version byte: the 256-colour palette and 24 bits came with version 5,
// and readers refuse them in files of an older one (a record read from an
// old 1-bit or 16-colour file keeps that file's version).
uint8_t VersionFor(PcxLayout Layout, int32_t Version) {
  const bool needs5 = Layout == PcxLayout::kIndexed || Layout == PcxLayout::kRGB;
  return static_cast<uint8_t>(needs5 && Version < 5 ? 5 : Version);
}

}  // namespace

void WritePCXStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress) {
  const int32_t width = Bitmap->Width(), height = Bitmap->Height();
  // The header holds the last column and row, not the sizes: 65536 still
  // fits, as the reader takes it.
  if (width <= 0 || height <= 0) return Progress.Refuse(IECommonReason(TIECommonReason::NothingToSave));
  if (width > 0x10000 || height > 0x10000)
    return Progress.Refuse(IECommonReason(TIECommonReason::PictureTooLargeForFormat, ieftPCX, width, height, 0x10000));
  PcxWrite w;
  ChooseLayout(w, Bitmap, Params);

  int32_t bits = 8, planes = 1, line_bytes = width;  // samples per plane line
  switch (w.layout) {
    case PcxLayout::kMono:
      bits = 1;
      line_bytes = (width + 7) / 8;
      break;
    case PcxLayout::kPlanes16:
      bits = 1;
      planes = 4;
      line_bytes = (width + 7) / 8;
      break;
    case PcxLayout::kIndexed:
      break;
    case PcxLayout::kRGB:
      planes = 3;
      break;
  }
  // Lines are padded to an even length, but for the four planes: Pillow
  // reads those planes one unpadded line apart, as netpbm writes them, and
  // every other reader takes the header's length.
  const int32_t bytes_per_line = w.layout == PcxLayout::kPlanes16 ? line_bytes : (line_bytes + 1) / 2 * 2;
  // The header holds a line's length in 16 bits: a wider line would be
  // written as one no reader can read.
  if (bytes_per_line > 0xFFFF)
    return Progress.Refuse(IECommonReason(TIECommonReason::PictureTooLargeForFormat, ieftPCX, width, height, 0xFFFE));
  uint8_t h[kHeaderSize] = {};
  h[0] = kManufacturer;
  h[1] = VersionFor(w.layout, Params.PcxVersion);
  // Run-length coding is the only coding readers share (netpbm refuses any
  // other, Pillow decodes runs whatever the header says): without
  // compression every byte is coded on its own, as a run of one where its
  // value would read as a count.
  const int32_t max_run = Params.PcxCompression != 0 ? 63 : 1;
  h[2] = 1;
  h[3] = static_cast<uint8_t>(bits);
  StoreLE16(h + 8, static_cast<uint32_t>(width - 1));
  StoreLE16(h + 10, static_cast<uint32_t>(height - 1));
  StoreLE16(h + 12, static_cast<uint32_t>(Params.DpiX()));
  StoreLE16(h + 14, static_cast<uint32_t>(Params.DpiY()));
  if (w.layout == PcxLayout::kMono || w.layout == PcxLayout::kPlanes16)
    for (int i = 0; i < 16; ++i) {
      h[16 + i * 3] = w.palette[static_cast<size_t>(i)].r;
      h[17 + i * 3] = w.palette[static_cast<size_t>(i)].g;
      h[18 + i * 3] = w.palette[static_cast<size_t>(i)].b;
    }
  h[65] = static_cast<uint8_t>(planes);
  StoreLE16(h + 66, static_cast<uint32_t>(bytes_per_line));
  StoreLE16(h + 68, w.layout == PcxLayout::kRGB ? 0 : 1);
  TFormatWriter out(Stream, Progress);
  out.Put(h, kHeaderSize);

  Progress.Per1 = 100.0 / height;
  TIEBitmap* work = w.work;
  std::vector<uint8_t> line(static_cast<size_t>(bytes_per_line) * planes), coded;
  for (int32_t y = 0; y < height; ++y) {
    Progress.Report(y);
    if (Progress.IsAborting()) break;
    std::fill(line.begin(), line.end(), uint8_t{0});
    const uint8_t* src = work->GetScanline(y);
    if (w.layout == PcxLayout::kMono) {
      std::memcpy(line.data(), src, static_cast<size_t>(line_bytes));
      // The bits past the width, whatever the bitmap's memory held, are 0.
      if (width % 8) line[static_cast<size_t>(line_bytes) - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    } else {
      const TRGB* px = reinterpret_cast<const TRGB*>(src);
      for (int32_t x = 0; x < width; ++x) {
        const auto at = static_cast<size_t>(x);
        if (w.layout == PcxLayout::kRGB) {
          line[at] = px[x].r;
          line[static_cast<size_t>(bytes_per_line) + at] = px[x].g;
          line[static_cast<size_t>(bytes_per_line) * 2 + at] = px[x].b;
          continue;
        }
        const auto i = static_cast<uint8_t>(w.quantizer->RGBToIndex(px[x]));
        if (w.layout == PcxLayout::kIndexed) {
          line[at] = i;
          continue;
        }
        for (int32_t p = 0; p < 4; ++p)
          if (i >> p & 1) line[static_cast<size_t>(p) * bytes_per_line + at / 8] |= static_cast<uint8_t>(0x80 >> x % 8);
      }
    }
    work->UnmapRows();
    coded.clear();
    for (int32_t p = 0; p < planes; ++p)
      EncodeLine(line.data() + static_cast<size_t>(p) * bytes_per_line, line_bytes, bytes_per_line, max_run, coded);
    out.Put(coded.data(), static_cast<int64_t>(coded.size()));
  }
  if (w.layout == PcxLayout::kIndexed && !Progress.IsAborting()) {
    uint8_t p[1 + kPaletteSize];
    p[0] = kPaletteMarker;
    for (int i = 0; i < 256; ++i) {
      p[1 + i * 3] = w.palette[static_cast<size_t>(i)].r;
      p[2 + i * 3] = w.palette[static_cast<size_t>(i)].g;
      p[3 + i * 3] = w.palette[static_cast<size_t>(i)].b;
    }
    out.Put(p, sizeof p);
  }
}

// ---- DCX

namespace {

// The page offsets before the terminating 0 (at most kMaxDCXPages); false
// without the magic.
bool ReadPageTable(TStream* s, std::vector<uint32_t>& pages) {
  const int64_t pos = s->Position();
  pages.clear();
  const bool ok = TByteReader::FromStream(s, 4).U32LE() == kDCXMagic;
  while (ok && static_cast<int32_t>(pages.size()) < kMaxDCXPages) {
    // A zero offset ends the table, as does the end of the file.
    const uint32_t offset = TByteReader::FromStream(s, 4).U32LE();
    if (offset == 0) break;
    pages.push_back(offset);
  }
  s->SetPosition(pos);
  return ok;
}

}  // namespace

namespace {

// Whether every page of the table begins inside the file.
bool AllPagesInside(TStream* s, const std::vector<uint32_t>& pages) {
  const int64_t size = s->Size();
  return std::all_of(pages.begin(), pages.end(), [&](uint32_t o) { return o < size; });
}

}  // namespace

// The table's magic, and its first page inside the file: a file cut short
// keeps its first pages, though the table lists pages past its end.
bool IsDCXStream(TStream* Stream) {
  std::vector<uint32_t> pages;
  if (!ReadPageTable(Stream, pages)) return false;
  return pages.empty() || pages.front() < Stream->Size();
}

int32_t CountDCXImages(TStream* Stream) {
  std::vector<uint32_t> pages;
  ReadPageTable(Stream, pages);
  return static_cast<int32_t>(pages.size());
}

void ReadDCXStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                   TIOProgressRec& Progress, bool ParamsOnly) {
  std::vector<uint32_t> pages;
  // Data that do not begin with the page table's magic are no DCX file; a
  // page that begins past the end is of a file cut short (or of a damaged
  // table): that page has no data, the pages before it keep theirs.
  if (!ReadPageTable(Stream, pages)) return Progress.Refuse(IECommonReason(TIECommonReason::NotOfFormat, ieftDCX));
  if (pages.empty()) return Progress.Refuse(IECommonReason(TIECommonReason::NoPicture));
  const int64_t base = Stream->Position();
  const auto count = static_cast<int32_t>(pages.size());
  Params.DcxImageCount = count;
  // A page the table does not list is no other page: a table damaged or
  // cut short may have lost it.
  if (Params.DcxImageIndex >= count) return Progress.Refuse(PCXReason(TPcxReason::NoSuchPage, Params.DcxImageIndex, count));
  const int32_t index = std::max(Params.DcxImageIndex, 0);
  Params.SetImageIndex(index);
  const int64_t offset = pages[static_cast<size_t>(index)];
  int64_t end = Stream->Size() - base;
  // A page the table puts past the end was cut off with the file's end;
  // the pages before it are whole.
  if (offset >= end) return Progress.Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
  // The page ends where the next begins, or with the file.
  for (const uint32_t o : pages)
    if (o > offset) end = std::min<int64_t>(end, o);
  Stream->SetPosition(base + offset);
  ReadPCXStream(Stream, Bitmap, Params, end - offset, Progress, ParamsOnly);
}

void WriteDCXStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress) {
  const int64_t base = Stream->Position();
  const int64_t old_size = Stream->Size() - base;
  std::vector<uint32_t> pages;
  if (old_size > 0 && (!IsDCXStream(Stream) || !ReadPageTable(Stream, pages) || !AllPagesInside(Stream, pages)))
    return Progress.Refuse(PCXReason(TPcxReason::NotDCXToAddTo));
  const auto count = static_cast<int32_t>(pages.size());
  if (count >= kMaxDCXPages) return Progress.Refuse(PCXReason(TPcxReason::TooManyPages, kMaxDCXPages));
  // An index past the last page appends the page. Dropping it instead would
  // report a save as done for a file that lacks the picture (a fresh file
  // saved with the page index of a page loaded from elsewhere would hold no
  // page at all).
  const int32_t at = std::clamp(Params.DcxImageIndex, 0, count);

  TMemoryStream built;
  // The magic, the offsets of the old pages and the new one, and the 0.
  std::vector<uint8_t> table(4 + static_cast<size_t>(count + 2) * 4, 0);
  StoreLE32(table.data(), kDCXMagic);
  built.WriteBuffer(table.data(), static_cast<int64_t>(table.size()));
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> copy;
  for (int32_t p = 0; p <= count; ++p) {
    if (p == at) {
      offsets.push_back(static_cast<uint32_t>(built.Position()));
      WritePCXStream(&built, Bitmap, Params, Progress);
      if (Progress.IsAborting()) return;
    }
    if (p < count) {
      const int64_t o = pages[static_cast<size_t>(p)];
      int64_t end = old_size;
      for (const uint32_t x : pages)
        if (x > o) end = std::min<int64_t>(end, x);
      copy.resize(static_cast<size_t>(end - o));
      Stream->SetPosition(base + o);
      const int64_t got = ReadUpTo(Stream, copy.data(), end - o);
      offsets.push_back(static_cast<uint32_t>(built.Position()));
      built.WriteBuffer(copy.data(), got);
    }
  }
  for (size_t i = 0; i < offsets.size(); ++i) StoreLE32(table.data() + 4 + i * 4, offsets[i]);
  built.SetPosition(0);
  built.WriteBuffer(table.data(), static_cast<int64_t>(table.size()));

  Stream->SetPosition(base);
  TFormatWriter out(Stream, Progress);
  out.Put(built.Memory(), built.Size());
  if (Stream->Size() > base + built.Size()) {
    try {
      Stream->SetSize(base + built.Size());
    } catch (const EStreamError& e) {
      // A stream that cannot be shortened keeps stale bytes.
      Progress.Refuse(IEReasonOfSystemError(e.ErrorCode(), /*Writing=*/true));
    }
  }
}

// ---- the input/output component

namespace {

// A stream load may find a 12-byte header ("PCX2", 4 zero bytes, the data's
// length) or the older 4-byte one ("PCX" and a zero) in front of the image.
void ReadPCXWithHeader(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                       TIOProgressRec& Progress, std::unique_ptr<TIEMask>&) {
  const int64_t start = Stream->Position();
  TByteReader head = TByteReader::FromStream(Stream, 12);
  const size_t got = head.Size();
  if (got == 12 && std::memcmp(head.Here(), "PCX2", 5) == 0) {
    head.Skip(8);
    const uint32_t length = head.U32LE();
    ReadPCXStream(Stream, Bitmap, Params, length, Progress, ParamsOnly);
    Stream->SetPosition(start + 12 + length);
    return;
  }
  if (got >= 4 && std::memcmp(head.Here(), "PCX", 4) == 0) {
    Stream->SetPosition(start + 4);
    ReadPCXStream(Stream, Bitmap, Params, Stream->Size() - start - 4, Progress, ParamsOnly);
    return;
  }
  Stream->SetPosition(start);
  ReadPCXStream(Stream, Bitmap, Params, Stream->Size() - start, Progress, ParamsOnly);
}

}  // namespace

namespace {

using P = TPcxReason;
constexpr TIEReasonWords kPcxWords[] = {
    {P::NoPlanes, "SReasonPcxNoPlanes", "The PCX file's header gives its pixels no planes: the file is damaged."},
    {P::NoBits, "SReasonPcxNoBits", "The PCX file's header gives its pixels no bits: the file is damaged."},
    {P::LayoutOfOnePlane, "SReasonPcxLayoutOfOnePlane",
     "The PCX file's pixels are of 1 plane of %0:d bits, a layout this program does not read."},
    {P::LayoutOfOneBit, "SReasonPcxLayoutOfOneBit",
     "The PCX file's pixels are of %0:d planes of 1 bit, a layout this program does not read."},
    {P::Layout, "SReasonPcxLayout",
     "The PCX file's pixels are of %0:d planes of %1:d bits, a layout this program does not read."},
    {P::UnknownEncoding, "SReasonPcxUnknownEncoding",
     "The PCX file's header gives an encoding no PCX file has (%0:d): the file is damaged."},
    {P::NoSize, "SReasonPcxNoSize",
     "The PCX file's header gives its picture a size of %0:d x %1:d pixels, which no picture has: the file is "
     "damaged."},
    {P::LineTooShort, "SReasonPcxLineTooShort",
     "The PCX file's lines of %0:d bytes cannot hold its rows of %1:d pixels of %2:d bits: the file is damaged."},
    {P::PaletteMissing, "SReasonPcxPaletteMissing",
     "The PCX file's palette of 256 colours does not follow its rows: the file is damaged."},
    {P::NotDCXToAddTo, "SReasonPcxNotDCXToAddTo", "The data to add the page to are not those of a DCX file."},
    {P::TooManyPages, "SReasonPcxTooManyPages", "A DCX file holds at most %0:d pages, and this one has them all."},
    {P::NoSuchPage, "SReasonPcxNoSuchPage", "The DCX file has no page %0:d: it holds %1:d."},
};

}  // namespace

TIEReason PCXReason(TPcxReason Reason, int64_t First, int64_t Second, int64_t Third) {
  return IEReason(ieftPCX, Reason, First, Second, Third);
}

std::string PCXReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  return IEWordReason(kPcxWords, Reason, Language);
}

TIEFormatHandler PCXFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftPCX;
  h.Read = ReadPCXWithHeader;
  h.Write = WritePCXStream;
  // Detected among the fixed header checks.
  h.Test = nullptr;
  h.TellsViewDpi = 2;
  h.SaveFormats = PixelFormatBit(ieRGB24) | PixelFormatBit(ieMono1);
  h.StreamHeaderTag = "PCX2";
  h.StreamHeaderAfterAbort = false;
  h.ReasonText = PCXReasonText;
  h.ReasonWords = kPcxWords;
  return h;
}

TIEFormatHandler DCXFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftDCX;
  h.Read = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
              TIOProgressRec& Progress, std::unique_ptr<TIEMask>&) {
    ReadDCXStream(Stream, Bitmap, Params, Progress, ParamsOnly);
  };
  h.Write = WriteDCXStream;
  h.Test = IsDCXStream;
  h.DetectOrder = 180;  // after the video test
  h.TellsViewDpi = 2;
  h.SaveFormats = 0;
  h.CountImages = [](const std::string& FileName) {
    try {
      TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
      return CountDCXImages(&f);
    } catch (const std::exception&) {
      return 0;
    }
  };
  return h;
}
