#include "imaging/io/formats/BMP.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/io/formats/ByteReader.h"
#include "imaging/io/formats/FormatFields.h"
#include "imaging/io/formats/FormatWriter.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/model/IEBitRoutines.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEMask.h"
#include "imaging/model/TIEQuantizer.h"
#include "rtl/ByteOrder.h"
#include "rtl/Exception.h"
#include "rtl/Numeric.h"
#include "rtl/SaturatedProduct.h"
#include "rtl/ScopeExit.h"
#include "rtl/TStream.h"

namespace {

using formats::ReadUpTo;
using formats::TByteReader;

// Compression field of the information header (Windows bitmap format).
struct Compression {
  enum : uint32_t { RGB = 0, RLE8 = 1, RLE4 = 2, BITFIELDS = 3, JPEG = 4, PNG = 5 };
};
// The same codes after an OS/2 2.x header (IBM's OS/2 Presentation Manager
// bitmap format), where 3 and 4 mean other codings.
struct OS2Compression {
  enum : uint32_t { Huffman1D = 3, RLE24 = 4 };
};

constexpr uint16_t kBMType = 0x4D42;  // "BM"
constexpr uint16_t kBAType = 0x4142;  // "BA": an OS/2 array of bitmaps
constexpr int64_t kFileHeaderSize = 14;
// Header sizes: OS/2 1.x, Windows 3, OS/2 2.x; the longer Windows headers
// hold the bit-field masks themselves.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kOS2v2HeaderSize = 64;
constexpr uint32_t kMaskHeaderSize = 52;        // red, green, blue masks inside
constexpr uint32_t kAlphaMaskHeaderSize = 56;   // and an alpha mask
constexpr uint32_t kV4HeaderSize = 108;         // the masks and colour space
constexpr uint32_t kV5HeaderSize = 124;         // the masks, colour space and intent
// Colour space and rendering intent of the version 5 header.
constexpr uint32_t kColourSpaceSRGB = 0x73524742;  // "sRGB"
constexpr uint32_t kIntentImages = 4;              // perceptual
// Largest header read whole; the rest of a longer one is skipped.
constexpr uint32_t kMaxHeaderRead = 124;

// An image is allocated only when the data could describe it. Plain rows
// are stored whole; run-length codes cover at most 255 pixels in two bytes,
// and a picture needs at least half of its pixels coded to be one (the rest
// may be skipped by moves and line ends).
constexpr int64_t kMaxRunPixelsPerTwoBytes = 255;

// One channel of a bit-field pixel: the contiguous run of mask bits from its
// lowest set bit, scaled to a byte. Wider channels keep their top 8 bits,
// narrower ones are shifted up (5 bits of 31 give 248).
struct BitField {
  uint32_t mask = 0;
  int32_t shift = 0;
  int32_t width = 0;

  BitField() = default;
  explicit BitField(uint32_t m) {
    if (m == 0) return;
    while (!(m >> shift & 1)) ++shift;
    width = MaskBitWidth(m);
    mask = width >= 32 ? 0xFFFFFFFFu : ((uint32_t{1} << width) - 1) << shift;
  }
  uint8_t Get(uint32_t v) const {
    if (width == 0) return 0;
    const uint32_t x = (v & mask) >> shift;
    return static_cast<uint8_t>(width >= 8 ? x >> (width - 8) : x << (8 - width));
  }
};

struct ReadContext {
  ReadContext(TStream* s, TIEBitmap* b, TIOParamsVals* p, TIOProgressRec* r)
      : stream(s), bitmap(b), params(p), progress(r) {}
  TStream* stream;
  TIEBitmap* bitmap;
  TIOParamsVals* params;
  TIOProgressRec* progress;
  int64_t start = 0;        // where the file starts in the stream
  int64_t stream_size = 0;
  int32_t width = 0, height = 0;
  int32_t bits = 0;
  uint32_t compression = 0;
  // An OS/2 2.x header, whose compression codes 3 and 4 mean its own codings.
  bool os2_header = false;
  bool top_down = false;
  bool native = false;  // palette images stay iePalette8
  bool coloured_mono = false;  // a 1-bit image read as the colours of its palette
  BitField red, green, blue, alpha;
  bool has_alpha_field = false;
  uint32_t header_size = 0;  // of the information header
  uint32_t file_size = 0;    // as the file header gives it; 0: none given
  uint32_t profile_offset = 0;  // a version 5 header's colour profile, from that header
  // Where the pixel data start, and where the file's own bounds end them:
  // its length, its file size field and a colour profile after them.
  int64_t data_start = 0, data_end = 0;
  // The file header places the pixels inside itself or the information
  // header, which no bitmap does: they are read after the headers and
  // palette instead. (A palette shorter than its header says may hold
  // pixels of a sound file.)
  bool offset_in_headers = false;

  int32_t ImageRow(int64_t file_row) const {
    return static_cast<int32_t>(top_down ? file_row : height - 1 - file_row);
  }
  // The data end in file row r (counted from 0): the rows read before stay,
  // counted in the file's order (a bottom-up file's from the bottom row up),
  // and the fault is met at row r. Data that end before the first row
  // refuse the load. Given is the number of rows, partly filled ones
  // included, the decoder gave.
  bool Cut(int64_t r, int64_t given = -1) const {
    if (Stopped()) return false;
    const TIECommonReason reason = r == 0 ? TIECommonReason::DataEndsEarly : TIECommonReason::DataEndsBeforeLastRow;
    if (r == 0 && given <= 0) {
      progress->Refuse(IECommonReason(reason));
      return false;
    }
    params->RowsFromBottom = !top_down;
    if (given > r)
      params->DecodedRows = static_cast<int32_t>(std::min<int64_t>(given, height));
    else if (params->DecodedRows > r)
      params->DecodedRows = static_cast<int32_t>(r);  // told before the rows were read
    progress->ReportFault(IECommonReason(reason), r);
    return false;
  }
  // The data end inside the headers.
  bool Short() const {
    progress->Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
    return false;
  }
  bool Refuse(TBmpReason Reason, int64_t First = 0, int64_t Second = 0) const {
    progress->Refuse(BMPReason(Reason, First, Second));
    return false;
  }
  // Data that do not begin as a bitmap file does.
  bool NotOfFormat() const {
    progress->Refuse(IECommonReason(TIECommonReason::NotOfFormat, ieftBMP));
    return false;
  }
  // The picture's memory, which the machine did not give.
  bool OutOfMemory() const {
    progress->Refuse(IECommonReason(TIECommonReason::OutOfMemory));
    return false;
  }
  bool Stopped() const { return progress->IsAborting(); }
  // Before file row r of the direct decoders.
  bool BeginRow(int64_t r) const {
    progress->Report(r);
    return !Stopped();
  }
};

// Writes palette indexes into image row y; indexes outside the palette keep
// the pixel as allocated.
void PutIndexes(ReadContext& c, int32_t y, const int16_t* idx) {
  uint8_t* row = c.bitmap->GetScanline(y);
  const std::vector<TRGB>& map = c.params->ColorMap;
  const int32_t n = static_cast<int32_t>(map.size());
  if (c.native) {
    for (int32_t x = 0; x < c.width; ++x)
      if (idx[x] >= 0) row[x] = static_cast<uint8_t>(idx[x]);
  } else {
    TRGB* px = reinterpret_cast<TRGB*>(row);
    for (int32_t x = 0; x < c.width; ++x)
      if (idx[x] >= 0 && idx[x] < n) px[x] = map[idx[x]];
  }
}

void DecodePaletteRows(ReadContext& c) {
  const int64_t row_len = AlignedRowLength(c.width, c.bits, 32);
  std::vector<uint8_t> buf(static_cast<size_t>(row_len));
  std::vector<int16_t> idx(static_cast<size_t>(c.width));
  for (int64_t r = 0; r < c.height; ++r) {
    if (!c.BeginRow(r)) return;
    const int64_t got = ReadUpTo(c.stream, buf.data(), row_len);
    if (got < row_len) {
      c.Cut(r);  // the rows read so far stay
      return;
    }
    if (c.bits == 8) {
      for (int32_t x = 0; x < c.width; ++x) idx[x] = buf[x];
    } else {
      for (int32_t x = 0; x < c.width; ++x)
        idx[x] = (x & 1) ? buf[x >> 1] & 0x0F : buf[x >> 1] >> 4;
    }
    PutIndexes(c, c.ImageRow(r), idx.data());
  }
}

// The pixels the run-length codes give one row, written to the image once
// the codes leave the row; -1 where they gave none.
struct RunLengthRow {
  explicit RunLengthRow(ReadContext& C) : c(C), idx(static_cast<size_t>(C.width), -1) {}
  void Put(int64_t x, int32_t v) {
    if (x >= c.width) return;
    idx[static_cast<size_t>(x)] = static_cast<int16_t>(v);
    touched = true;
  }
  // Writes file row r, when the codes gave it pixels (true) and it is one
  // of the picture's, and starts the next.
  bool Flush(int64_t r) {
    const bool wrote = touched && r < c.height;
    if (wrote) PutIndexes(c, c.ImageRow(r), idx.data());
    std::fill(idx.begin(), idx.end(), int16_t{-1});
    touched = false;
    return wrote;
  }
  ReadContext& c;
  std::vector<int16_t> idx;
  bool touched = false;
};

// Run-length data of both kinds; x and the file row only move forward, so a
// row buffer collects each row's pixels and is written once.
// n bytes of codes, own of them within the file's own bounds.
void DecodeRLE(ReadContext& c, const uint8_t* d, int64_t n, int64_t own) {
  const bool four = c.bits == 4;
  RunLengthRow row(c);
  int64_t x = 0, r = 0, i = 0;
  auto put = [&](int32_t v) { row.Put(x++, v); };
  // The rows the decoder gave, the last of them perhaps in part.
  int64_t given = 0;
  // A fault met in the codes: the first is the verdict's, and the rest is
  // decoded as before, every row decoded shown.
  bool faulted = false;
  auto fault = [&](const TIEReason& Reason, int64_t Row) {
    faulted = true;
    c.params->RowsFromBottom = !c.top_down;
    c.progress->ReportFault(Reason, Row);
  };
  // A run that goes on past its row's end breaks the coding (netpbm refuses
  // it): the fault is met in that row, and the rest is decoded as before,
  // the pixels past the row dropped. Writers code up to the end of the
  // row's four-byte stride (ImageMagick fills every row so): no fault.
  const int64_t row_end = AlignedRowLength(c.width, c.bits, 32) * 8 / c.bits;
  bool past_row = false;
  auto run_to = [&](int64_t End) {
    if (past_row || End <= row_end) return;
    past_row = true;
    fault(IECommonReason(TIECommonReason::DamagedData), r);
  };
  // The first row the codes leave before its end (an end of line or a move):
  // the coding allows it, leaving the rest as it is, but where codes remain
  // past the last row, rows were ended early that the data go on to fill,
  // as a zeroed block of end-of-line codes does.
  int64_t first_short = -1;
  auto short_row = [&]() { first_short = first_short < 0 ? r : first_short; };
  // Data that leave parts of the picture on purpose move over them. In
  // data of no move, a row its end-of-line code ends early has lost codes
  // (a block of them removed, a count damaged): the fault is met there.
  bool moved = false;
  int64_t first_short_line = -1;
  auto lines_whole = [&]() {
    if (!moved && first_short_line >= 0) fault(BMPReason(TBmpReason::RunLengthRowEndsEarly), first_short_line);
  };
  // Data within the file's own bounds that go on after the end code: codes
  // out of step with the rows (a block removed) met one by chance.
  auto past_end = [&](int64_t At) {
    if (own - At >= 4)
      fault(BMPReason(TBmpReason::RunLengthPastEndCode), first_short >= 0 ? first_short : std::min(r, int64_t{c.height}));
  };
  auto done = [&]() {
    if (faulted) c.params->DecodedRows = static_cast<int32_t>(std::min<int64_t>(std::max(given, r), c.height));
  };
  auto flush = [&]() { given = row.Flush(r) ? r + 1 : given; };
  // The data ended before the bitmap did. A row whose every pixel came
  // before the end lacks only its end-of-line code: it is the file's.
  auto cut = [&]() {
    flush();
    if (x < c.width) return c.Cut(r, given);
    if (r + 1 < c.height) return c.Cut(r + 1, given);
    fault(BMPReason(TBmpReason::RunLengthEndMissing), c.height);
    done();
    return false;
  };
  while (r < c.height) {
    if (i + 2 > n) {
      cut();
      return;
    }
    const uint8_t count = d[i], value = d[i + 1];
    i += 2;
    if (count > 0) {
      run_to(x + count);
      // An encoded run; pixels past the width are dropped, and so is the
      // rest of a run that already left the row.
      const int64_t keep = std::min<int64_t>(count, std::max<int64_t>(c.width - x, 0));
      for (int64_t k = 0; k < keep; ++k)
        put(four ? ((k & 1) ? value & 0x0F : value >> 4) : value);
      x += count - keep;
      continue;
    }
    switch (value) {
      case 0:  // end of line
        if (x < c.width) {
          short_row();
          if (first_short_line < 0) first_short_line = r;
        }
        flush();
        ++r;
        x = 0;
        c.progress->Report(r);
        if (c.Stopped()) return;
        break;
      case 1:  // end of bitmap
        // Inside a row, it ends that row early as an end of line would.
        if (x > 0 && x < c.width && first_short_line < 0) first_short_line = r;
        flush();
        past_end(i);
        lines_whole();
        done();
        return;
      case 2: {  // delta
        if (i + 2 > n) {
          cut();
          return;
        }
        const uint8_t dx = d[i], dy = d[i + 1];
        i += 2;
        short_row();
        moved = true;
        // A move out of the picture, past its last row or past the end of
        // a row, is no coding of it: the fault is met in the row it leaves.
        if (r + dy >= c.height) {
          flush();
          fault(BMPReason(TBmpReason::MoveOutOfPicture), r);
          done();
          return;
        }
        if (dx > 0 && x + dx > c.width) fault(BMPReason(TBmpReason::MoveOutOfPicture), r);
        if (dy > 0) {
          flush();
          r += dy;
        }
        x += dx;
        break;
      }
      default: {  // absolute run of `value` pixels
        const int64_t bytes = four ? (value + 1) / 2 : value;
        if (i + bytes > n) {
          cut();
          return;
        }
        run_to(x + value);
        for (int64_t k = 0; k < value; ++k)
          put(four ? ((k & 1) ? d[i + k / 2] & 0x0F : d[i + k / 2] >> 4) : d[i + k]);
        i += bytes + (bytes & 1);
        break;
      }
    }
  }
  // The last row ended: the end-of-bitmap code follows. Data that end
  // without it are cut after the last row; other codes there are rows the
  // data hold past the picture's end, shifted down by the first row ended
  // early (or by damage the codes do not show).
  if (i + 2 > n) {
    fault(BMPReason(TBmpReason::RunLengthEndMissing), c.height);
  } else if (d[i] != 0 || d[i + 1] != 1) {
    fault(BMPReason(TBmpReason::RunLengthPastLastRow), first_short >= 0 ? first_short : c.height);
  } else {
    past_end(i + 2);
  }
  lines_whole();
  done();
}

void DecodeBitFieldRows(ReadContext& c, TIEMask* mask, bool& any_alpha, bool& not_full) {
  const int64_t row_len = AlignedRowLength(c.width, c.bits, 32);
  std::vector<uint8_t> buf(static_cast<size_t>(row_len));
  // Masks that are plain bytes blue, green, red (and alpha) are copied.
  const bool plain32 = c.bits == 32 && c.red.mask == 0xFF0000 && c.green.mask == 0xFF00 &&
                       c.blue.mask == 0xFF;
  for (int64_t r = 0; r < c.height; ++r) {
    if (!c.BeginRow(r)) return;
    if (ReadUpTo(c.stream, buf.data(), row_len) < row_len) {
      c.Cut(r);
      return;
    }
    const int32_t y = c.ImageRow(r);
    TRGB* px = reinterpret_cast<TRGB*>(c.bitmap->GetScanline(y));
    uint8_t* arow = mask ? mask->GetScanline(y) : nullptr;
    const uint8_t* s = buf.data();
    if (c.bits == 16) {
      for (int32_t x = 0; x < c.width; ++x, s += 2) {
        const uint32_t v = LoadLE16(s);
        px[x] = TRGB{c.blue.Get(v), c.green.Get(v), c.red.Get(v)};
      }
      continue;
    }
    for (int32_t x = 0; x < c.width; ++x, s += 4) {
      uint8_t a;
      if (plain32) {
        px[x] = TRGB{s[0], s[1], s[2]};
        a = s[3];
      } else {
        const uint32_t v = LoadLE32(s);
        px[x] = TRGB{c.blue.Get(v), c.green.Get(v), c.red.Get(v)};
        a = c.has_alpha_field ? c.alpha.Get(v) : s[3];
      }
      if (arow) {
        arow[x] = a;
        any_alpha |= a != 0;
        not_full |= a != 255;
      }
    }
  }
}

// Whether writers give information headers of this size: the OS/2 1.x
// header, Windows' of every version, and the whole OS/2 2.x header.
bool IsWrittenHeaderSize(uint32_t Size) {
  return Size == kCoreHeaderSize || Size == kInfoHeaderSize || Size == kMaskHeaderSize ||
         Size == kAlphaMaskHeaderSize || Size == kOS2v2HeaderSize || Size == kV4HeaderSize || Size == kV5HeaderSize;
}

// Whether a file's first four bytes (Type, then the low half of FileSize)
// are the size field of an information header: the bitmap of a file saved
// without its file header.
bool LooksLikeInfoHeader(uint16_t Type, uint32_t FileSize) {
  return IsWrittenHeaderSize(Type | (FileSize & 0xFFFF) << 16);
}

// The file header, unless the caller has read it: where its pixels start.
// Its length of the file tells apart only a bitmap saved without it.
bool ReadFileHeader(ReadContext& c, bool NoFileHeader, uint32_t& pixel_offset) {
  uint16_t type;
  uint32_t file_size;
  if (NoFileHeader) {
    type = kBMType;
    file_size = static_cast<uint32_t>(std::min<int64_t>(c.stream_size, UINT32_MAX));
    pixel_offset = 0;
  } else {
    TByteReader fh = TByteReader::FromStream(c.stream, kFileHeaderSize);
    if (fh.Size() < kFileHeaderSize) {
      // Cut inside its file header, a file that begins as a bitmap file
      // does says so.
      const uint8_t* b = fh.Here();
      const bool bm = fh.Size() >= 1 && b[0] == 'B' && (fh.Size() < 2 || b[1] == 'M');
      if (bm) return c.Short();
      return c.NotOfFormat();
    }
    type = fh.U16LE();
    file_size = fh.U32LE();
    fh.Skip(4);  // two reserved words
    pixel_offset = fh.U32LE();
    c.file_size = file_size;
  }
  if (type != kBMType) {
    // Two kinds of bitmap file begin otherwise: they are named, since their
    // names say they are bitmaps.
    if (type == kBAType) return c.Refuse(TBmpReason::BitmapArray);
    if (!NoFileHeader && LooksLikeInfoHeader(type, file_size)) return c.Refuse(TBmpReason::NoFileHeader);
    return c.NotOfFormat();
  }
  return true;
}

// The OS/2 1.x header (its rest after the size field) and its palette of
// three-byte entries.
bool ReadCoreHeader(ReadContext& c) {
  TIOParamsVals& Params = *c.params;
  TByteReader h = TByteReader::FromStream(c.stream, 8);
  c.width = h.U16LE();
  c.height = h.U16LE();
  h.Skip(2);  // planes
  c.bits = h.U16LE();
  if (h.Failed()) return c.Short();
  Params.BmpVersion = 2;
  c.compression = Compression::RGB;
  Params.SetDpiX(DefaultDpiX);
  Params.SetDpiY(DefaultDpiY);
  if (c.bits <= 8) {
    const int32_t n = 1 << c.bits;
    TByteReader pal = TByteReader::FromStream(c.stream, int64_t{n} * 3);
    if (pal.Size() < static_cast<size_t>(n) * 3) return c.Cut(0);
    Params.ColorMap.resize(static_cast<size_t>(n));
    for (TRGB& e : Params.ColorMap) {
      e.b = pal.U8();
      e.g = pal.U8();
      e.r = pal.U8();
    }
  }
  return true;
}

// A Windows or OS/2 2.x header of header_size bytes (its rest after the size
// field), the bit-field masks and the palette of four-byte entries.
bool ReadWindowsHeader(ReadContext& c, uint32_t header_size, uint32_t masks[4]) {
  TIOParamsVals& Params = *c.params;
  // Shorter than width, height, planes and bits: no bitmap header at all.
  if (header_size < 16) return c.Refuse(TBmpReason::HeaderTooShort, header_size);
  const uint32_t take = std::min(header_size, kMaxHeaderRead);
  // The fields are read from the header laid over zeros of the largest
  // size we look at: the shorter headers of older writers end before the
  // later fields, which then read as zero (a field cut by the end as its
  // bytes that are there).
  uint8_t padded[kMaxHeaderRead] = {};
  TByteReader got = TByteReader::FromStream(c.stream, take - 4);
  if (!got.Bytes(padded + 4, take - 4)) return c.Short();
  TByteReader h(padded, sizeof padded);
  h.Skip(4);  // the size field, read already
  if (header_size >= kV5HeaderSize) c.profile_offset = LoadLE32(padded + 112);
  if (header_size > take) {
    if (c.stream->Position() + (header_size - take) > c.stream_size) return c.Short();
    c.stream->Seek(header_size - take, soCurrent);
  }
  Params.BmpVersion = header_size == kInfoHeaderSize ? 1 : header_size == kOS2v2HeaderSize ? 3 : 0;
  // OS/2 2.x headers are of 64 bytes, or of any size from 16 up that keeps
  // their first fields; Windows' of 40, 52, 56 and longer.
  c.os2_header = header_size == kOS2v2HeaderSize ||
                 (header_size < kOS2v2HeaderSize && header_size != kInfoHeaderSize &&
                  header_size != kMaskHeaderSize && header_size != kAlphaMaskHeaderSize);
  const int32_t w = static_cast<int32_t>(h.U32LE());
  int32_t ht = static_cast<int32_t>(h.U32LE());
  h.Skip(2);  // planes
  if (w < 0 || ht == INT32_MIN) return c.Refuse(TBmpReason::NoSize, w, ht);
  if (ht < 0) {
    ht = -ht;
    c.top_down = true;
  }
  c.width = w;
  c.height = ht;
  c.bits = h.U16LE();
  c.compression = h.U32LE();
  h.Skip(4);  // the image size: the codes end themselves
  const int32_t ppm_x = static_cast<int32_t>(h.U32LE());
  const int32_t ppm_y = static_cast<int32_t>(h.U32LE());
  const int32_t dpi_x = static_cast<int32_t>(Round(ppm_x / 100.0 * 2.54));
  const int32_t dpi_y = static_cast<int32_t>(Round(ppm_y / 100.0 * 2.54));
  Params.SetDpiX(dpi_x == 0 ? DefaultDpiX : dpi_x);
  Params.SetDpiY(dpi_y == 0 ? DefaultDpiY : dpi_y);
  uint32_t colors = h.U32LE();
  h.Skip(4);  // the count of important colours
  if (colors >= 257) colors = 0;
  if (colors == 0 && c.bits <= 8) colors = 1u << c.bits;
  if (c.compression == Compression::BITFIELDS) {
    // Windows headers from 52 bytes on carry the masks; after a shorter
    // header (and the OS/2 one) they follow it, before the palette.
    if (header_size >= kMaskHeaderSize && header_size != kOS2v2HeaderSize) {
      masks[0] = h.U32LE();
      masks[1] = h.U32LE();
      masks[2] = h.U32LE();
      if (header_size >= kAlphaMaskHeaderSize) masks[3] = h.U32LE();
    } else {
      TByteReader m = TByteReader::FromStream(c.stream, 12);
      masks[0] = m.U32LE();
      masks[1] = m.U32LE();
      masks[2] = m.U32LE();
      if (m.Failed()) return c.Short();
    }
  }
  if (colors != 0) {
    TByteReader pal = TByteReader::FromStream(c.stream, int64_t{colors} * 4);
    if (pal.Size() < size_t{colors} * 4) return c.Cut(0);
    Params.ColorMap.resize(colors);
    for (TRGB& e : Params.ColorMap) {
      e.b = pal.U8();
      e.g = pal.U8();
      e.r = pal.U8();
      pal.Skip(1);  // reserved
    }
  }
  return true;
}

// The information header, told apart by its size, with what follows it up
// to the pixels: masks and palette.
bool ReadInfoHeader(ReadContext& c, uint32_t masks[4]) {
  TByteReader size = TByteReader::FromStream(c.stream, 4);
  const uint32_t header_size = size.U32LE();
  if (size.Failed()) return c.Short();
  c.params->FreeColorMap();
  c.header_size = header_size;
  if (header_size == kCoreHeaderSize) return ReadCoreHeader(c);
  return ReadWindowsHeader(c, header_size, masks);
}

// Moves to the pixels; available is what the stream holds from there, and
// rle_size the length of the run-length data: up to the end of the bitmap
// the caller gave, else of the stream. The file and image sizes of the
// headers bound nothing: a damaged one would cut the codes short, and the
// codes end themselves.
bool LocatePixels(ReadContext& c, uint32_t pixel_offset, int64_t DataSize, int64_t& available,
                  int64_t& rle_size) {
  c.offset_in_headers = pixel_offset != 0 && pixel_offset < kFileHeaderSize + int64_t{c.header_size};
  if (pixel_offset != 0 && !c.offset_in_headers) {
    if (c.start + pixel_offset > c.stream_size) return c.Cut(0);
    c.stream->SetPosition(c.start + pixel_offset);
  }
  const int64_t data_start = c.stream->Position();
  available = c.stream_size - data_start;
  rle_size = DataSize >= 1 ? c.start + DataSize - data_start : available;
  if (rle_size <= 0 || rle_size > available) rle_size = available;
  c.data_start = data_start;
  c.data_end = data_start + rle_size;
  if (c.file_size != 0) c.data_end = std::min(c.data_end, c.start + c.file_size);
  const int64_t profile = c.start + kFileHeaderSize + c.profile_offset;
  if (c.profile_offset != 0 && profile > data_start) c.data_end = std::min(c.data_end, profile);
  return true;
}

// Why a bitmap of a compression no decoder here reads at its depth is
// refused.
bool RefuseCompression(const ReadContext& c) {
  // Codes 4 and 5 (a JPEG or PNG file inside, which printers were sent) are
  // told before the depth.
  if (c.compression <= Compression::BITFIELDS) return c.Refuse(TBmpReason::CompressionDepth, c.compression, c.bits);
  // Codings of bitmaps that writers did make (alpha bit fields, CMYK and
  // its runs) are not read; any other code no bitmap has.
  const bool made = c.compression == 6 || (c.compression >= 11 && c.compression <= 13);
  return c.Refuse(made ? TBmpReason::UnreadCompression : TBmpReason::UnknownCompression, c.compression);
}

// The size and depth the parameters report; false for a depth or a
// compression that no decoder reads, and for an empty bitmap.
bool DescribeImage(ReadContext& c) {
  TIOParamsVals& Params = *c.params;
  Params.Width = c.width;
  Params.Height = c.height;
  // The compression tells what the pixels are before their depth does: a
  // bitmap that holds a JPEG or PNG picture gives its pixels no depth (0),
  // and after an OS/2 header codes 3 and 4 are that format's own codings.
  if (c.os2_header && c.compression == OS2Compression::RLE24) return c.Refuse(TBmpReason::OS2RunLength24);
  if (c.os2_header && c.compression == OS2Compression::Huffman1D && c.bits == 1)
    return c.Refuse(TBmpReason::OS2Huffman);
  if (!c.os2_header && c.compression == Compression::JPEG) return c.Refuse(TBmpReason::HoldsJPEG);
  if (!c.os2_header && c.compression == Compression::PNG) return c.Refuse(TBmpReason::HoldsPNG);
  switch (c.bits) {
    case 32: Params.BitsPerSample = 8; Params.SamplesPerPixel = 4; break;
    case 24: Params.BitsPerSample = 8; Params.SamplesPerPixel = 3; break;
    case 16: Params.BitsPerSample = 5; Params.SamplesPerPixel = 3; break;
    case 8: Params.BitsPerSample = 8; Params.SamplesPerPixel = 1; break;
    case 4: Params.BitsPerSample = 4; Params.SamplesPerPixel = 1; break;
    case 1: Params.BitsPerSample = 1; Params.SamplesPerPixel = 1; break;
    // Depths of bitmaps that writers did make, but not read here; any
    // other no bitmap has.
    case 2:
    case 64:
      return c.Refuse(TBmpReason::Depth, c.bits);
    default:
      return c.Refuse(TBmpReason::ImpossibleDepth, c.bits);
  }
  // Each depth with the compressions it can have.
  const bool supported =
      c.compression == Compression::RGB ||
      (c.compression == Compression::RLE8 && c.bits == 8) ||
      (c.compression == Compression::RLE4 && c.bits == 4) ||
      (c.compression == Compression::BITFIELDS && (c.bits == 16 || c.bits == 32));
  if (!supported) return RefuseCompression(c);
  // An empty bitmap is no image.
  if (c.width == 0 || c.height == 0) return c.Refuse(TBmpReason::NoSize, c.width, c.height);
  return true;
}

// Allocates the image once the data could describe it, with the palette of
// an image kept as palette indexes.
bool AllocateImage(ReadContext& c, bool NoAlpha, int64_t rle_size, int64_t available) {
  TIOParamsVals& Params = *c.params;
  TIEBitmap* Bitmap = c.bitmap;
  c.native = Params.IsNativePixelFormat && (c.bits == 4 || c.bits == 8);
  // A 1-bit palette of colours other than black and white (red and blue,
  // say) is shown in them, as every other reader shows it.
  c.coloured_mono = c.bits == 1 && Params.ColorMapCount() >= 2 &&
                    IsColouredMonoPalette(Params.ColorMap[0], Params.ColorMap[1]);
  const TIEPixelFormat format = c.bits == 1 && !c.coloured_mono ? ieMono1 : c.native ? iePalette8 : ieRGB24;
  const bool rle = c.compression == Compression::RLE8 || c.compression == Compression::RLE4;
  // The last row of a file may lack its padding. Run-length data may skip
  // parts of the picture (deltas, an early end of the bitmap): a small one
  // is decoded whatever its length.
  const bool data_holds =
      IEClaimIsSmall(c.width, c.height) ||
      (rle ? int64_t{c.width} * c.height / 2 <= kMaxRunPixelsPerTwoBytes * (rle_size / 2)
           : SaturatedProduct({AlignedRowLength(c.width, c.bits, 32), int64_t{c.height} - 1}) <=
                 available - (int64_t{c.width} * c.bits + 7) / 8);
  if (!IEClaimPlausible(*c.progress, c.width, c.height, format, c.bits == 32 && !NoAlpha, data_holds)) return false;
  try {
    Bitmap->Allocate(c.width, c.height, format);
  } catch (const EOutOfMemory&) {
    return c.OutOfMemory();
  }
  if (Bitmap->Width() != c.width || Bitmap->Height() != c.height) return c.OutOfMemory();
  c.progress->Per1 = 100.0 / c.height;

  if (c.native) {
    const int32_t n = std::min<int32_t>(Params.ColorMapCount(), 256);
    for (int32_t i = 0; i < n; ++i) Bitmap->SetPaletteEntry(i, Params.ColorMap[i]);
  }
  return true;
}

// 24- and 1-bit rows have the image's own layout: they are read straight
// into its rows. A 1-bit image in the colours of its palette is the one
// that goes through a row buffer.
void DecodeDirectRows(ReadContext& c) {
  TIOParamsVals& Params = *c.params;
  const int64_t row_len = AlignedRowLength(c.width, c.bits, 32);
  if (c.coloured_mono) {
    std::vector<uint8_t> buf(static_cast<size_t>(row_len));
    const TRGB zero = Params.ColorMap[0], one = Params.ColorMap[1];
    for (int64_t r = 0; r < c.height; ++r) {
      if (!c.BeginRow(r)) return;
      if (ReadUpTo(c.stream, buf.data(), row_len) < row_len) {
        c.Cut(r);
        return;
      }
      TRGB* px = reinterpret_cast<TRGB*>(c.bitmap->GetScanline(c.ImageRow(r)));
      for (int32_t x = 0; x < c.width; ++x) px[x] = GetBit(buf.data(), x) ? one : zero;
    }
    return;
  }
  for (int64_t r = 0; r < c.height; ++r) {
    if (!c.BeginRow(r)) break;
    if (ReadUpTo(c.stream, c.bitmap->GetScanline(c.ImageRow(r)), row_len) < row_len) {
      c.Cut(r);
      break;
    }
  }
  if (c.bits == 1 && Params.ColorMapCount() == 2 && Params.ColorMap[0] == TRGB{255, 255, 255} &&
      Params.ColorMap[1] == TRGB{0, 0, 0}) {
    c.bitmap->UnmapRows();
    InvertBitmap(c.bitmap);  // a set bit means white
  }
}

// 4- and 8-bit palette indexes, plain or run-length coded.
void DecodeIndexedPixels(ReadContext& c, int64_t rle_size) {
  if (c.compression == Compression::RGB) {
    DecodePaletteRows(c);
  } else {
    std::vector<uint8_t> data(static_cast<size_t>(rle_size));
    const int64_t got = ReadUpTo(c.stream, data.data(), rle_size);
    DecodeRLE(c, data.data(), got, std::clamp<int64_t>(c.data_end - c.data_start, 0, got));
  }
}

// 16- and 32-bit pixels through their bit fields: the default ones or the
// masks of the header. The alpha of 32-bit pixels goes to AlphaMask, unless
// NoAlpha or unless it holds nothing usable.
void DecodeBitFieldPixels(ReadContext& c, const uint32_t masks[4], bool NoAlpha,
                          std::unique_ptr<TIEMask>& AlphaMask) {
  uint32_t rm = 0x7C00, gm = 0x03E0, bm = 0x001F;
  if (c.bits == 32) {
    rm = 0xFF0000;
    gm = 0xFF00;
    bm = 0xFF;
  }
  if (c.compression == Compression::BITFIELDS) {
    rm = masks[0];
    gm = masks[1];
    bm = masks[2];
    // Alpha is the named mask, else the top byte that no colour uses.
    if (masks[3] != 0) {
      c.alpha = BitField(masks[3]);
      c.has_alpha_field = true;
    } else if (((rm | gm | bm) & 0xFF000000u) == 0) {
      c.alpha = BitField(0xFF000000u);
      c.has_alpha_field = true;
    }
  }
  c.red = BitField(rm);
  c.green = BitField(gm);
  c.blue = BitField(bm);
  TIEMask* mask = nullptr;
  if (c.bits == 32 && !NoAlpha) {
    if (!AlphaMask) AlphaMask = std::make_unique<TIEMask>();
    AlphaMask->AllocateBits(c.width, c.height, 8);
    AlphaMask->Fill(255);
    mask = AlphaMask.get();
  }
  bool any_alpha = false, not_full = false;
  DecodeBitFieldRows(c, mask, any_alpha, not_full);
  // All 0 or all 255: the file carries no usable alpha.
  if (mask && (!any_alpha || !not_full)) AlphaMask.reset();
}

// A header of a size no writer gives whose palette or masks, read after it,
// do not end where the file header places the pixels: its size field is
// damaged (40 read as 41, 44 or 32), and the colours were read from the
// wrong place. No row is proven; every row is shown. An OS/2 2.x header may
// end after any of its fields: one that leads straight to the pixels is
// such a header, read as sound. ColoursEnd is where the palette or masks
// read after the header end.
void FlagMisplacedColours(const ReadContext& c, uint32_t PixelOffset, int64_t ColoursEnd) {
  const int64_t header_end = c.start + kFileHeaderSize + c.header_size;
  if (IsWrittenHeaderSize(c.header_size) || ColoursEnd <= header_end || PixelOffset == 0 || c.offset_in_headers ||
      c.start + PixelOffset == ColoursEnd)
    return;
  c.params->RowsFromBottom = !c.top_down;
  c.params->DecodedRows = c.height;
  c.progress->ReportFault(BMPReason(TBmpReason::HeaderSizeMisplacesColours, c.header_size), 0);
}

}  // namespace

void ReadBMPStream(TStream* Stream, TIEBitmap* Bitmap, int64_t DataSize, bool NoAlpha,
                   std::unique_ptr<TIEMask>& AlphaMask, bool NoFileHeader, bool ParamsOnly,
                   TIOProgressRec& Progress, TIOParamsVals& Params) {
  // The read gets a flag of its own when the caller gave none; the caller's
  // record is given back as it was on every way out, exceptions included.
  bool local_abort = false;
  const auto abort_flag = ScopedValue(Progress.Aborting, Progress.Aborting ? Progress.Aborting : &local_abort);
  ReadContext c(Stream, Bitmap, &Params, &Progress);
  c.start = Stream->Position();
  c.stream_size = Stream->Size();

  uint32_t pixel_offset = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  if (!ReadFileHeader(c, NoFileHeader, pixel_offset)) return;
  if (!ReadInfoHeader(c, masks)) return;
  const int64_t colours_end = Stream->Position();
  Params.BmpCompression =
      c.compression == Compression::RLE8 || c.compression == Compression::RLE4 ? 1 : 0;
  int64_t available = 0, rle_size = 0;
  if (!LocatePixels(c, pixel_offset, DataSize, available, rle_size)) return;
  if (!DescribeImage(c)) return;
  if (ParamsOnly) return;
  if (!AllocateImage(c, NoAlpha, rle_size, available)) return;
  FlagMisplacedColours(c, pixel_offset, colours_end);
  // Pixels the file header places inside the headers are read from their
  // end. Plain rows that fill what follows to the end of the file, up to a
  // row's padding, show that only the place is damaged: every row is the
  // file's. Otherwise no row is proven.
  const bool offset_alone_damaged =
      c.offset_in_headers && c.compression != Compression::RLE8 && c.compression != Compression::RLE4 &&
      std::abs(available - AlignedRowLength(c.width, c.bits, 32) * c.height) < 4;
  // The OS/2 1.x header holds pixels of 1, 4, 8 or 24 bits, and no writer
  // gives it others: 16 or 32 there is a damaged depth, and the pixels read
  // at it are not the file's. No row is proven; every row decoded is shown.
  if (c.header_size == kCoreHeaderSize && (c.bits == 16 || c.bits == 32)) {
    Params.RowsFromBottom = true;
    Params.DecodedRows = c.height;
    Progress.ReportFault(BMPReason(TBmpReason::CoreHeaderDepth, c.bits), 0);
  }
  if (c.offset_in_headers && !offset_alone_damaged) {
    Params.RowsFromBottom = !c.top_down;
    Params.DecodedRows = c.height;
    Progress.ReportFault(BMPReason(TBmpReason::PixelOffsetInHeaders), 0);
  }
  // Plain rows that leave more of the file's own data than a row past the
  // last: the header's size or depth is not the data's, and no row is
  // proven (a height too small, or a depth, leaves whole rows). Every row
  // is shown.
  // Plain rows that need more than a file as long as its file header says
  // holds: the file is whole, not cut, and those fields are damaged.
  const bool plain = c.compression == Compression::RGB || c.compression == Compression::BITFIELDS;
  const int64_t row_len = AlignedRowLength(c.width, c.bits, 32);
  const int64_t left = c.data_end - c.data_start - SaturatedProduct({row_len, int64_t{c.height}});
  const bool whole = c.file_size != 0 && c.start + c.file_size == c.stream_size;
  const bool rows_past_end = whole && left <= -4;
  if (plain && !c.offset_in_headers && (left >= std::max<int64_t>(row_len, 4) || rows_past_end)) {
    Params.RowsFromBottom = !c.top_down;
    Params.DecodedRows = c.height;
    Progress.ReportFault(BMPReason(rows_past_end ? TBmpReason::RowsPastWholeFile : TBmpReason::PixelsPastLastRow), 0);
  }

  switch (c.bits) {
    case 24:
    case 1:
      DecodeDirectRows(c);
      break;
    case 4:
    case 8:
      DecodeIndexedPixels(c, rle_size);
      break;
    case 16:
    case 32:
      DecodeBitFieldPixels(c, masks, NoAlpha, AlphaMask);
      break;
  }
  Bitmap->UnmapRows();
  if (offset_alone_damaged) Progress.ReportFault(BMPReason(TBmpReason::PixelOffsetInHeaders), c.height);
}

// ---- run-length row encoders

namespace {

template <typename Literal>
void FlushLiterals(const uint8_t* b, int64_t s, int64_t e, Literal literal) {
  while (s < e) {
    const int64_t k = std::min<int64_t>(e - s, 255);
    literal(b + s, static_cast<int32_t>(k));
    s += k;
  }
}

template <typename Run, typename Literal>
void ScanRow(const uint8_t* b, int32_t n, Run run, Literal literal) {
  int64_t l = 0, i = 0;
  while (i < n) {
    if (i - l > 255) {
      FlushLiterals(b, l, i, literal);
      l = i;
    }
    if (i + 1 < n && b[i] == b[i + 1]) {
      FlushLiterals(b, l, i, literal);
      int64_t j = i;
      while (j < n && b[j] == b[i] && j - i < 255) ++j;
      run(static_cast<int32_t>(j - i), b[i]);
      l = i = j;
    } else {
      ++i;
    }
  }
  FlushLiterals(b, l, n, literal);
}

}  // namespace

int64_t BMPEncodeRLE8Row(const uint8_t* Indexes, int32_t Width, std::vector<uint8_t>& Out) {
  const size_t before = Out.size();
  auto run = [&](int32_t len, uint8_t v) {
    Out.push_back(static_cast<uint8_t>(len));
    Out.push_back(v);
  };
  auto literal = [&](const uint8_t* p, int32_t k) {
    if (k <= 2) {
      for (int32_t i = 0; i < k; ++i) run(1, p[i]);
      return;
    }
    Out.push_back(0);
    Out.push_back(static_cast<uint8_t>(k));
    Out.insert(Out.end(), p, p + k);
    if (k & 1) Out.push_back(0);
  };
  ScanRow(Indexes, Width, run, literal);
  Out.push_back(0);
  Out.push_back(0);
  return static_cast<int64_t>(Out.size() - before);
}

int64_t BMPEncodeRLE4Row(const uint8_t* Indexes, int32_t Width, std::vector<uint8_t>& Out) {
  const size_t before = Out.size();
  auto run = [&](int32_t len, uint8_t v) {
    Out.push_back(static_cast<uint8_t>(len));
    Out.push_back(static_cast<uint8_t>((v & 0x0F) * 17));
  };
  auto literal = [&](const uint8_t* p, int32_t k) {
    if (k == 1) {
      Out.push_back(1);
      Out.push_back(static_cast<uint8_t>(p[0] << 4));
      return;
    }
    if (k == 2) {
      Out.push_back(2);
      Out.push_back(static_cast<uint8_t>(p[0] << 4 | (p[1] & 0x0F)));
      return;
    }
    Out.push_back(0);
    Out.push_back(static_cast<uint8_t>(k));
    const int32_t bytes = (k + 1) / 2;
    for (int32_t i = 0; i < bytes; ++i) {
      const uint8_t hi = static_cast<uint8_t>(p[2 * i] << 4);
      const uint8_t lo = 2 * i + 1 < k ? (p[2 * i + 1] & 0x0F) : 0;
      Out.push_back(hi | lo);
    }
    if (bytes & 1) Out.push_back(0);
  };
  ScanRow(Indexes, Width, run, literal);
  Out.push_back(0);
  Out.push_back(0);
  return static_cast<int64_t>(Out.size() - before);
}

// ---- writer

namespace {

struct WriteContext {
  WriteContext(TStream* s, TIEBitmap* b, TIOParamsVals& p, TIOProgressRec& r, bool& a)
      : stream(s), bitmap(b), params(p), progress(r), aborting(a) {}
  TStream* stream;
  TIEBitmap* bitmap;
  TIOParamsVals& params;
  TIOProgressRec& progress;
  bool& aborting;
  int32_t width = 0, height = 0;
  int32_t bits = 0;
  bool os2 = false;  // the OS/2 1.x header and three-byte palette entries
  bool rle = false;
  int64_t row_len = 0;
  std::vector<uint8_t> row;  // one stored row
  // A converted copy of the bitmap, when the rows need another format.
  std::unique_ptr<TIEBitmap> copy;

  // A failed write refuses the save for what the system said of it.
  void Write(const void* data, int64_t n) { formats::TFormatWriter(stream, progress).Put(data, n); }
  // Before each stored row: rows go bottom-up, image row height-1 first.
  bool BeginRow(int32_t done) {
    progress.Report(done);
    return !aborting;
  }
  // The bitmap as ieRGB24: the caller's own, or a converted copy.
  TIEBitmap* RGB24Source() {
    if (bitmap->PixelFormat() == ieRGB24) return bitmap;
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(bitmap);
    copy->ConvertFormat(ieRGB24);
    return copy.get();
  }
  void WritePalette(const std::vector<TRGB>& pal) {
    std::vector<uint8_t> out;
    for (const TRGB& e : pal) {
      out.push_back(e.b);
      out.push_back(e.g);
      out.push_back(e.r);
      if (!os2) out.push_back(0);
    }
    Write(out.data(), static_cast<int64_t>(out.size()));
  }
};

// The stored depth the parameters ask for.
int32_t StoredBits(TIEBitmap* Bitmap, const TIOParamsVals& Params) {
  if (Params.BitsPerSample == 1) return 1;
  if (Params.BitsPerSample == 4) return 4;
  if (Params.SamplesPerPixel == 1) return 8;
  // The OS/2 1.x header knows 1, 4, 8 and 24 bits only: readers refuse it
  // with 32, so a picture with alpha goes without it there.
  if (Params.BmpVersion == 2) return 24;
  // Four samples ask for 32 bits even without an alpha channel (opaque).
  return Bitmap->HasAlphaChannel() || Params.SamplesPerPixel == 4 ? 32 : 24;
}

// The information header but for the size of the pixel data, known once
// they are written.
void FillInfoHeader(const WriteContext& w, uint8_t* ih, uint32_t header_size) {
  StoreLE32(ih, header_size);
  if (w.os2) {
    StoreLE16(ih + 4, static_cast<uint32_t>(w.width));
    StoreLE16(ih + 6, static_cast<uint32_t>(w.height));
    StoreLE16(ih + 8, 1);
    StoreLE16(ih + 10, static_cast<uint32_t>(w.bits));
    return;
  }
  const int32_t bits = w.bits;
  StoreLE32(ih + 4, static_cast<uint32_t>(w.width));
  StoreLE32(ih + 8, static_cast<uint32_t>(w.height));
  StoreLE16(ih + 12, 1);
  StoreLE16(ih + 14, static_cast<uint32_t>(bits));
  const bool masks = header_size == kV5HeaderSize;
  StoreLE32(ih + 16, masks   ? Compression::BITFIELDS
                     : w.rle ? (bits == 4 ? Compression::RLE4 : Compression::RLE8)
                             : Compression::RGB);
  StoreLE32(ih + 24, static_cast<uint32_t>(static_cast<int32_t>(Round(w.params.DpiX() / 2.54 * 100))));
  StoreLE32(ih + 28, static_cast<uint32_t>(static_cast<int32_t>(Round(w.params.DpiY() / 2.54 * 100))));
  StoreLE32(ih + 32, bits <= 8 ? 1u << bits : 0);
  const uint32_t important = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : bits == 24 ? 16777216 : 1;
  StoreLE32(ih + 36, important);
  if (!masks) return;
  // Bytes blue, green, red, alpha; an sRGB picture shown as it is.
  StoreLE32(ih + 40, 0x00FF0000);
  StoreLE32(ih + 44, 0x0000FF00);
  StoreLE32(ih + 48, 0x000000FF);
  StoreLE32(ih + 52, 0xFF000000);
  StoreLE32(ih + 56, kColourSpaceSRGB);
  StoreLE32(ih + 108, kIntentImages);
}

// 4- and 8-bit rows: the palette the quantizer makes, then the indexes,
// plain or run-length coded. Returns where the pixels start.
int64_t WriteIndexedPixels(WriteContext& w) {
  const int32_t width = w.width, height = w.height, bits = w.bits;
  TIEBitmap* src = w.bitmap->PixelFormat() == iePalette8 ? w.bitmap : w.RGB24Source();
  const int32_t n = 1 << bits;
  w.params.ColorMap.assign(static_cast<size_t>(n), TRGB{0, 0, 0});
  TIEQuantizer q(src, n, w.params.ColorMap.data(), -1);
  w.WritePalette(w.params.ColorMap);
  const int64_t pixel_start = w.stream->Position();
  const bool palette = src->PixelFormat() == iePalette8;
  std::vector<uint8_t> idx(static_cast<size_t>(width));
  std::vector<uint8_t> enc;
  std::vector<uint8_t>& row = w.row;
  for (int32_t done = 0; done < height; ++done) {
    if (!w.BeginRow(done)) break;
    const uint8_t* s = src->GetScanline(height - 1 - done);
    if (palette) {
      for (int32_t x = 0; x < width; ++x)
        idx[x] = s[x] < n ? s[x] : static_cast<uint8_t>(q.RGBToIndex(src->GetPaletteEntry(s[x])));
    } else {
      const TRGB* px = reinterpret_cast<const TRGB*>(s);
      for (int32_t x = 0; x < width; ++x) idx[x] = static_cast<uint8_t>(q.RGBToIndex(px[x]));
    }
    if (w.rle) {
      enc.clear();
      if (bits == 8)
        BMPEncodeRLE8Row(idx.data(), width, enc);
      else
        BMPEncodeRLE4Row(idx.data(), width, enc);
      w.Write(enc.data(), static_cast<int64_t>(enc.size()));
    } else {
      std::fill(row.begin(), row.end(), uint8_t{0});
      if (bits == 8) {
        std::memcpy(row.data(), idx.data(), static_cast<size_t>(width));
      } else {
        for (int32_t x = 0; x < width; ++x)
          row[x >> 1] |= static_cast<uint8_t>((x & 1) ? idx[x] & 0x0F : idx[x] << 4);
      }
      w.Write(row.data(), w.row_len);
    }
  }
  if (w.rle && !w.aborting) {
    const uint8_t end[2] = {0, 1};
    w.Write(end, 2);
  }
  return pixel_start;
}

// 1-bit rows with a palette of the picture's two colours (black and white
// for a picture of more). Returns where the pixels start.
int64_t WriteMonoPixels(WriteContext& w) {
  TIEBitmap* src = w.bitmap;
  TRGB c1{0, 0, 0}, c2{255, 255, 255};
  if (w.bitmap->PixelFormat() != ieMono1) {
    TRGB a, b;
    if (TIEBitmap* two = BuildTwoColorBitmap(w.bitmap, a, b)) {
      w.copy.reset(two);
      c1 = a;
      c2 = b;
    } else {
      w.copy = std::make_unique<TIEBitmap>();
      w.copy->Assign(w.bitmap);
      w.copy->ConvertFormat(ieMono1);
    }
    src = w.copy.get();
  }
  w.params.ColorMap = {c1, c2};
  w.WritePalette(w.params.ColorMap);
  const int64_t pixel_start = w.stream->Position();
  // The bits past the width and the row's padding as 0: the same picture
  // makes the same file whatever another picture left in the memory of its
  // rows.
  const size_t bytes = (static_cast<size_t>(w.width) + 7) / 8;
  for (int32_t done = 0; done < w.height; ++done) {
    if (!w.BeginRow(done)) break;
    std::fill(w.row.begin(), w.row.end(), uint8_t{0});
    std::memcpy(w.row.data(), src->GetScanline(w.height - 1 - done), bytes);
    if (w.width & 7) w.row[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - (w.width & 7)));
    w.Write(w.row.data(), w.row_len);
  }
  return pixel_start;
}

// 24-bit rows, or 32-bit ones with the alpha channel (opaque without one).
// Returns where the pixels start.
int64_t WriteTrueColourPixels(WriteContext& w) {
  const int32_t width = w.width, height = w.height;
  TIEBitmap* src = w.RGB24Source();
  TIEBitmap* alpha = w.bits == 32 && w.bitmap->HasAlphaChannel() ? w.bitmap->GetAlphaChannel() : nullptr;
  const int64_t pixel_start = w.stream->Position();
  std::vector<uint8_t>& row = w.row;
  for (int32_t done = 0; done < height; ++done) {
    if (!w.BeginRow(done)) break;
    const int32_t y = height - 1 - done;
    const uint8_t* s = src->GetScanline(y);
    if (w.bits == 24) {
      w.Write(s, w.row_len);
      continue;
    }
    std::memcpy(row.data(), s, static_cast<size_t>(width) * 3);  // spread below, last first
    const uint8_t* a = alpha ? alpha->GetScanline(y) : nullptr;
    for (int32_t x = width - 1; x >= 0; --x) {
      row[x * 4 + 3] = a ? a[x] : 255;
      row[x * 4 + 2] = row[x * 3 + 2];
      row[x * 4 + 1] = row[x * 3 + 1];
      row[x * 4 + 0] = row[x * 3 + 0];
    }
    w.Write(row.data(), w.row_len);
  }
  return pixel_start;
}

}  // namespace

void WriteBMPStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress) {
  // The write gets a flag of its own when the caller gave none; the
  // caller's record is given back as it was.
  bool local_abort = false;
  const auto abort_flag = ScopedValue(Progress.Aborting, Progress.Aborting ? Progress.Aborting : &local_abort);
  bool& aborting = *Progress.Aborting;
  WriteContext w(Stream, Bitmap, Params, Progress, aborting);
  w.width = Bitmap->Width();
  w.height = Bitmap->Height();
  if (w.width <= 0 || w.height <= 0) return Progress.Refuse(IECommonReason(TIECommonReason::NothingToSave));
  const int64_t start = Stream->Position();
  w.bits = StoredBits(Bitmap, Params);
  w.os2 = Params.BmpVersion == 2;
  // The old header holds 16-bit sizes only.
  if (w.os2 && (w.width > 65535 || w.height > 65535))
    return Progress.Refuse(
        IECommonReason(TIECommonReason::PictureTooLargeForFormat, ieftBMP, w.width, w.height, 65535));
  w.rle = !w.os2 && Params.BmpCompression == 1 && (w.bits == 4 || w.bits == 8);
  // Alpha goes with the header that names its mask: readers take the fourth
  // byte of a 32-bit pixel after the 40-byte header for padding, and drop it.
  const bool alpha = w.bits == 32 && Bitmap->HasAlphaChannel();
  const uint32_t header_size = w.os2                    ? kCoreHeaderSize
                               : alpha                  ? kV5HeaderSize
                               : Params.BmpVersion == 3 ? kOS2v2HeaderSize
                                                        : kInfoHeaderSize;
  uint8_t fh[kFileHeaderSize] = {'B', 'M'};
  w.Write(fh, kFileHeaderSize);
  uint8_t ih[kV5HeaderSize] = {};
  FillInfoHeader(w, ih, header_size);
  const int64_t ih_pos = Stream->Position();
  w.Write(ih, header_size);

  Progress.Per1 = 100.0 / w.height;
  w.row_len = AlignedRowLength(w.width, w.bits, 32);
  w.row.resize(static_cast<size_t>(w.row_len));
  int64_t pixel_start = 0;
  if (w.bits == 4 || w.bits == 8)
    pixel_start = WriteIndexedPixels(w);
  else if (w.bits == 1)
    pixel_start = WriteMonoPixels(w);
  else
    pixel_start = WriteTrueColourPixels(w);
  if (w.copy) w.copy->UnmapRows();
  Bitmap->UnmapRows();
  if (aborting) return;

  // The sizes and offsets known now go into both headers.
  const int64_t end = Stream->Position();
  StoreLE32(fh + 2, static_cast<uint32_t>(end - start));
  StoreLE32(fh + 10, static_cast<uint32_t>(pixel_start - start));
  if (!w.os2) StoreLE32(ih + 20, static_cast<uint32_t>(end - pixel_start));
  Stream->SetPosition(start);
  w.Write(fh, kFileHeaderSize);
  Stream->SetPosition(ih_pos);
  w.Write(ih, header_size);
  Stream->SetPosition(end);
}

namespace {

using B = TBmpReason;
constexpr TIEReasonWords kBmpWords[] = {
    {B::BitmapArray, "SReasonBmpBitmapArray",
     "The file is an OS/2 array of bitmaps, a kind of bitmap file this program does not read."},
    {B::NoFileHeader, "SReasonBmpNoFileHeader",
     "The file is a bitmap without the file header a Windows Bitmap file begins with: this program does not read "
     "it."},
    {B::Depth, "SReasonBmpDepth", "The bitmap's pixels are of %0:d bits, which this program does not read."},
    {B::HoldsJPEG, "SReasonBmpHoldsJPEG",
     "The bitmap holds a JPEG picture, a kind of bitmap file this program does not read."},
    {B::HoldsPNG, "SReasonBmpHoldsPNG",
     "The bitmap holds a PNG picture, a kind of bitmap file this program does not read."},
    {B::CompressionDepth, "SReasonBmpCompressionDepth",
     "The bitmap's compression (%0:d) does not go with pixels of %1:d bits: it is damaged."},
    {B::UnknownCompression, "SReasonBmpUnknownCompression",
     "The bitmap's header gives its pixels a compression no bitmap has (%0:d): the file is damaged."},
    {B::HeaderTooShort, "SReasonBmpHeaderTooShort",
     "The bitmap's header is of %0:d bytes, too short to give its size: the file is damaged."},
    {B::NoSize, "SReasonBmpNoSize",
     "The bitmap's header gives it a size of %0:d x %1:d pixels, which no picture has: the file is damaged."},
    {B::OS2RunLength24, "SReasonBmpOS2RunLength24",
     "The OS/2 bitmap's pixels are coded in 24-bit run lengths, which this program does not read."},
    {B::OS2Huffman, "SReasonBmpOS2Huffman",
     "The OS/2 bitmap's pixels are coded in one-dimensional Huffman codes, which this program does not read."},
    {B::UnreadCompression, "SReasonBmpUnreadCompression",
     "The bitmap's pixels are compressed in a way this program does not read (compression %0:d)."},
    {B::ImpossibleDepth, "SReasonBmpImpossibleDepth",
     "The bitmap's header gives its pixels %0:d bits, a depth no bitmap has: the file is damaged."},
    {B::MoveOutOfPicture, "SReasonBmpMoveOutOfPicture",
     "The file's data are damaged (a move in its run-length codes leaves the picture)."},
    {B::RunLengthEndMissing, "SReasonBmpRunLengthEndMissing",
     "The file's data are damaged (the file ends after the last row of the picture, without the code that ends "
     "its run-length data)."},
    {B::RunLengthPastLastRow, "SReasonBmpRunLengthPastLastRow",
     "The file's data are damaged (its run-length codes go on past the last row of the picture)."},
    {B::RunLengthRowEndsEarly, "SReasonBmpRunLengthRowEndsEarly",
     "The file's data are damaged (a row of its run-length codes ends before its last pixel)."},
    {B::RunLengthPastEndCode, "SReasonBmpRunLengthPastEndCode",
     "The file's data are damaged (they go on after the code that ends its run-length data)."},
    {B::PixelsPastLastRow, "SReasonBmpPixelsPastLastRow",
     "The file's data are damaged (its pixels go on past the last row its header gives the picture)."},
    {B::RowsPastWholeFile, "SReasonBmpRowsPastWholeFile",
     "The file's data are damaged (the file is as long as its header says, but its pixels end before the last row its "
     "header gives the picture)."},
    {B::PixelOffsetInHeaders, "SReasonBmpPixelOffsetInHeaders",
     "The file is damaged (its header places the pixels inside its headers)."},
    {B::CoreHeaderDepth, "SReasonBmpCoreHeaderDepth",
     "The bitmap's OS/2 header gives its pixels %0:d bits, a depth that header does not have: the file is "
     "damaged."},
    {B::HeaderSizeMisplacesColours, "SReasonBmpHeaderSizeMisplacesColours",
     "The bitmap's header is of %0:d bytes, and the colours read after it do not end where its pixels begin: the "
     "file is damaged, and the picture's colours may be wrong."},
};

}  // namespace

TIEReason BMPReason(TBmpReason Reason, int64_t First, int64_t Second) {
  return IEReason(ieftBMP, Reason, First, Second);
}

std::string BMPReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  return IEWordReason(kBmpWords, Reason, Language);
}

TIEFormatHandler BMPFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftBMP;
  h.Read = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
              TIOProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask) {
    ReadBMPStream(Stream, Bitmap, 0, ParamsOnly, AlphaMask, false, ParamsOnly, Progress, Params);
  };
  h.Write = WriteBMPStream;
  // Detected by its "BM" signature among the fixed header checks.
  h.Test = nullptr;
  h.HeaderTest = [](TStream* Head) { return TByteReader::FromStream(Head, 2).U16LE() == kBMType; };
  h.AbortBeforeOpen = false;
  h.TellsViewDpi = 2;
  h.SaveFormats = 0;
  h.ReasonText = BMPReasonText;
  h.ReasonWords = kBmpWords;
  return h;
}
