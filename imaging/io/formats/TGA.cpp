#include "imaging/io/formats/TGA.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/io/formats/ByteReader.h"
#include "imaging/io/formats/FormatFields.h"
#include "imaging/io/formats/FormatWriter.h"
#include "imaging/io/formats/StreamPositionGuard.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEMask.h"
#include "imaging/model/TIEQuantizer.h"
#include "rtl/ByteOrder.h"
#include "rtl/Clock.h"
#include "rtl/Exception.h"
#include "rtl/Numeric.h"
#include "rtl/TStream.h"

namespace {

using formats::ReadUpTo;
using formats::TFormatWriter;

// Image types (Truevision TGA file format, version 2.0). A run-length
// coded type is its plain type plus kRunLengthTypeOffset.
struct ImageType {
  enum : uint8_t {
    NoImage = 0,
    ColorMapped = 1,
    TrueColor = 2,
    Grey = 3,
    RLEColorMapped = 9,
    RLETrueColor = 10,
    RLEGrey = 11
  };
};
constexpr uint8_t kRunLengthTypeOffset = 8;

// Fields of the 18-byte header: byte offsets.
struct HeaderField {
  enum : size_t {
    IdLength = 0,
    ColorMapType = 1,
    ImageType = 2,
    MapFirstEntry = 3,  // 16 bits
    MapLength = 5,      // 16 bits
    MapEntryBits = 7,
    XOrigin = 8,  // 16 bits
    YOrigin = 10,
    Width = 12,
    Height = 14,
    PixelDepth = 16,
    Descriptor = 17
  };
};
// Fields of the 26-byte footer: the extension area's and the developer
// directory's offsets from the image's start (0: none), then the signature.
struct FooterField {
  enum : size_t { ExtensionOffset = 0, DeveloperOffset = 4, Signature = 8 };
};
// Fields of the 495-byte extension area. Texts are 41 bytes with a zero
// at the end; the date and time are six 16-bit words; the aspect ratio and
// the gamma are a 16-bit numerator and denominator each.
struct ExtensionField {
  enum : size_t {
    Size = 0,
    AuthorName = 2,
    DateTime = 367,  // month, day, year, hour, minute, second
    JobName = 379,
    KeyColor = 470,  // this program keeps red, green, blue in bytes 1 to 3
    AspectRatio = 474,
    Gamma = 478
  };
};
constexpr size_t kExtensionTextSize = 41;

constexpr int64_t kHeaderSize = 18;
constexpr int64_t kFooterSize = 26;
constexpr int64_t kExtensionSize = 495;
constexpr char kSignature[] = "TRUEVISION-XFILE.";  // followed by a zero byte
// Descriptor bits: rows from the top, pixels from the right; the low four
// bits count the alpha bits of a pixel.
constexpr uint8_t kTopToBottom = 0x20, kRightToLeft = 0x10;
// A descriptor's alpha bits as this program writes them for 32-bit pixels.
constexpr uint8_t kEightAlphaBits = 8;

// An image is allocated only when the data could describe it: at most
// kMaxExpansion bytes of image per byte of data (a two-byte run packet
// stands for 128 bytes of two 4-bit pixels, 768 bytes of image).
constexpr int64_t kMaxExpansion = 384;

bool ValidType(uint8_t t) {
  return t == ImageType::ColorMapped || t == ImageType::TrueColor || t == ImageType::Grey ||
         t == ImageType::RLEColorMapped || t == ImageType::RLETrueColor || t == ImageType::RLEGrey;
}
bool ValidDepth(uint8_t d) { return d == 1 || d == 4 || d == 8 || d == 16 || d == 24 || d == 32; }

TRGB Rgb555(uint16_t v) {
  return MakeRGBTriple(static_cast<uint8_t>((v >> 10 & 31) * 8), static_cast<uint8_t>((v >> 5 & 31) * 8),
                       static_cast<uint8_t>((v & 31) * 8));
}

std::string Text(const uint8_t* p, size_t n) {
  if (n == 0) return {};
  return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
}

// Pixel units of the data: a byte of 8 or 2 pixels at depths 1 and 4, else
// one pixel. Run-length packets may run on into the next row.
class UnitReader {
 public:
  UnitReader(TStream* s, int32_t unit_bytes, bool rle) : s_(s), unit_(unit_bytes), rle_(rle) {}
  // Fills Count units; false when the data ended first.
  bool Read(uint8_t* out, int64_t count) {
    if (!rle_) return ReadUpTo(s_, out, count * unit_) == count * unit_;
    const bool ok = ReadRuns(out, count);
    // A packet that goes on past the units asked for (a row's) runs
    // across rows.
    if (ok && left_ > 0) across_ = true;
    return ok;
  }
  // Whether a packet ran on past the units of a Read.
  bool RanAcross() const { return across_; }
  // Whether the last packet read goes on past the units read so far: past
  // the picture's last pixel once every row is read.
  bool PacketLeft() const { return left_ > 0; }

 private:
  bool ReadRuns(uint8_t* out, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
      if (left_ == 0) {
        uint8_t h = 0;
        if (s_->Read(&h, 1) != 1) return false;
        left_ = (h & 0x7F) + 1;
        repeat_ = (h & 0x80) != 0;
        if (repeat_ && ReadUpTo(s_, value_, unit_) != unit_) return false;
      }
      if (repeat_) {
        std::memcpy(out + i * unit_, value_, static_cast<size_t>(unit_));
      } else if (ReadUpTo(s_, out + i * unit_, unit_) != unit_) {
        return false;
      }
      --left_;
    }
    return true;
  }

  TStream* s_;
  int32_t unit_;
  bool rle_;
  int32_t left_ = 0;
  bool repeat_ = false;
  bool across_ = false;
  uint8_t value_[4] = {};
};

// The 18-byte header, read field by field.
struct Header {
  uint8_t id_length = 0, map_type = 0, type = 0, map_entry_bits = 0, depth = 0, descriptor = 0;
  uint16_t map_first = 0, map_length = 0, x = 0, y = 0, width = 0, height = 0;
};

Header ParseHeader(formats::TByteReader& r) {
  Header h;
  h.id_length = r.U8();
  h.map_type = r.U8();
  h.type = r.U8();
  h.map_first = r.U16LE();
  h.map_length = r.U16LE();
  h.map_entry_bits = r.U8();
  h.x = r.U16LE();
  h.y = r.U16LE();
  h.width = r.U16LE();
  h.height = r.U16LE();
  h.depth = r.U8();
  h.descriptor = r.U8();
  return h;
}

// What the reader's steps share.
struct ReadContext {
  ReadContext(TStream* Stream, TIEBufferedReadStream& In, TIOParamsVals& Params, TIOProgressRec& Progress)
      : stream(Stream), in(In), params(Params), progress(Progress) {}

  TStream* stream;
  TIEBufferedReadStream& in;
  TIOParamsVals& params;
  TIOProgressRec& progress;
  Header header;
  // A 16-bit grey image holds grey and alpha bytes, not 5-5-5 colour: its
  // type says grey.
  bool grey_alpha = false;
  TRGB map[256] = {};
  uint8_t map_alpha[256] = {};
  bool map_has_alpha = false;
  // Plain pixels by the type, but data that are run-length packets, or
  // the other way round.
  bool other_kind = false;
  // Where the zero bytes the pixel data of a run-length file end in begin;
  // -1: they end otherwise.
  int64_t zero_tail = -1;
  // Where the pixel data end: at the extension area or the footer, else at
  // the end of the file.
  int64_t data_end = 0;
};

// The extension area's author, date, job name, key colour, aspect ratio
// and gamma, when the file ends in the footer; the defaults otherwise.
void ReadExtensionArea(TStream* Stream, int64_t Start, int64_t Size, TIOParamsVals& Params) {
  Params.TgaAuthor.clear();
  Params.TgaImageName.clear();
  Params.TgaDate = TDateOrToday();
  Params.TgaBackground = TRGB{0, 0, 0};
  Params.TgaAspectRatio = 1.0;
  Params.TgaGamma = 2.2;
  if (Size - Start < kHeaderSize + kFooterSize) return;
  Stream->SetPosition(Size - kFooterSize);
  formats::TByteReader f = formats::TByteReader::FromStream(Stream, kFooterSize);
  if (f.Size() != kFooterSize) return;
  f.Seek(FooterField::ExtensionOffset);
  const uint32_t offset = f.U32LE();
  f.Seek(FooterField::Signature);
  if (std::memcmp(f.Here(), kSignature, sizeof kSignature - 1) != 0) return;
  if (offset == 0 || Start + offset + kExtensionSize > Size) return;
  Stream->SetPosition(Start + offset);
  formats::TByteReader e = formats::TByteReader::FromStream(Stream, kExtensionSize);
  // The fields lie at fixed places of an area read whole.
  if (e.Size() != kExtensionSize) return;
  e.Seek(ExtensionField::AuthorName);
  Params.TgaAuthor = Text(e.Here(), kExtensionTextSize);
  e.Seek(ExtensionField::DateTime);
  const int month = e.U16LE(), day = e.U16LE(), year = e.U16LE();
  const int hour = e.U16LE(), minute = e.U16LE(), second = e.U16LE();
  if (year >= 1 && year <= 2499 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 &&
      minute < 60 && second < 60) {
    try {
      Params.TgaDate = EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0);
    } catch (const Exception&) {
      // An impossible day (31 February) leaves today.
    }
  }
  e.Seek(ExtensionField::JobName);
  Params.TgaImageName = Text(e.Here(), kExtensionTextSize);
  e.Seek(ExtensionField::KeyColor + 1);
  const uint8_t red = e.U8(), green = e.U8(), blue = e.U8();
  Params.TgaBackground = MakeRGBTriple(red, green, blue);
  e.Seek(ExtensionField::AspectRatio);
  const uint16_t aspect_num = e.U16LE();
  const uint16_t aspect_den = e.U16LE();
  if (aspect_num && aspect_den) Params.TgaAspectRatio = static_cast<double>(aspect_num) / aspect_den;
  e.Seek(ExtensionField::Gamma);
  const uint16_t gamma_num = e.U16LE();
  const uint16_t gamma_den = e.U16LE();
  if (gamma_num && gamma_den) Params.TgaGamma = static_cast<double>(gamma_num) / gamma_den;
}

// Where the zero bytes the data from From to End end in begin; -1 where the
// byte before End is not 0.
int64_t ZeroTailStart(TStream* Stream, int64_t From, int64_t End) {
  uint8_t b[4096];
  for (int64_t end = End; end > From;) {
    const int64_t from = std::max(From, end - static_cast<int64_t>(sizeof b));
    Stream->SetPosition(from);
    if (ReadUpTo(Stream, b, end - from) != end - from) return -1;
    for (int64_t i = end - from; i > 0; --i)
      if (b[i - 1] != 0) return from + i == End ? -1 : from + i;
    end = from;
  }
  return End > From ? From : -1;
}

// The colour map: a 3-3-2 palette until the file gives one, a grey ramp for
// grey images, black and white for one-bit ones.
void ReadColourMap(ReadContext& C) {
  const Header& h = C.header;
  std::fill(C.map_alpha, C.map_alpha + 256, uint8_t{255});
  for (int i = 0; i < 256; ++i)
    C.map[i] = MakeRGBTriple(static_cast<uint8_t>((i / 32) * 32 + 28), static_cast<uint8_t>(((i / 4) % 8) * 32 + 28),
                             static_cast<uint8_t>((i % 4) * 64 + 60));
  if (h.map_type == 1) {
    const int32_t first = h.map_first, length = h.map_length, entry_bits = h.map_entry_bits;
    const int32_t entry_bytes = (entry_bits + 7) / 8;
    // A map cut short by the end of the file reads as zeros from there on.
    std::vector<uint8_t> bytes(static_cast<size_t>(length) * entry_bytes);
    ReadUpTo(&C.in, bytes.data(), static_cast<int64_t>(bytes.size()));
    formats::TByteReader raw(bytes.data(), bytes.size());
    const bool known = entry_bits == 15 || entry_bits == 16 || entry_bits == 24 || entry_bits == 32;
    // Entries past 256 are read over (the data follows them) but not kept.
    for (int32_t i = 0; known && i < length && first + i < 256; ++i) {
      if (entry_bytes == 2) {
        C.map[first + i] = Rgb555(raw.U16LE());
      } else {
        const uint8_t blue = raw.U8(), green = raw.U8(), red = raw.U8();
        C.map[first + i] = TRGB{blue, green, red};
        if (entry_bytes == 4) C.map_alpha[first + i] = raw.U8();
      }
    }
    C.map_has_alpha = known && entry_bits == 32;
    C.params.ColorMap.assign(C.map, C.map + std::min(length, 256));
    C.params.TgaGrayLevel = 0;
  } else if (h.depth == 8 || C.grey_alpha) {
    for (int i = 0; i < 256; ++i)
      C.map[i] = TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
    C.params.TgaGrayLevel = 1;
    C.params.FreeColorMap();
  } else {
    if (h.depth == 1) {
      C.map[0] = TRGB{0, 0, 0};
      C.map[1] = TRGB{255, 255, 255};
    }
    C.params.FreeColorMap();
  }
}

// Size, resolution and the samples the depth stands for.
void SetImageParams(ReadContext& C) {
  const Header& h = C.header;
  TIOParamsVals& p = C.params;
  p.TgaCompressed = h.type >= ImageType::RLEColorMapped;
  p.Width = h.width;
  p.Height = h.height;
  p.SetDpiX(DefaultDpiX);
  p.SetDpiY(DefaultDpiY);
  switch (h.depth) {
    case 1: p.BitsPerSample = 1; p.SamplesPerPixel = 1; break;
    case 4: p.BitsPerSample = 4; p.SamplesPerPixel = 1; break;
    case 8: p.BitsPerSample = 8; p.SamplesPerPixel = 1; break;
    case 16:
      p.BitsPerSample = C.grey_alpha ? 8 : 5;
      p.SamplesPerPixel = C.grey_alpha ? 1 : 3;
      break;
    case 24: p.BitsPerSample = 8; p.SamplesPerPixel = 3; break;
    default: p.BitsPerSample = 8; p.SamplesPerPixel = 4; break;
  }
}

// The colour and alpha of pixel X of a row of units.
void DecodePixel(const ReadContext& C, const uint8_t* Data, int32_t X, bool Packed, int32_t UnitBytes,
                 TRGB& Colour, uint8_t& Alpha) {
  const uint8_t* p = Data + static_cast<size_t>(Packed ? X / 2 : X) * UnitBytes;
  Alpha = 255;
  switch (C.header.depth) {
    case 4: {
      const uint8_t i = (X & 1) ? p[0] & 15 : p[0] >> 4;
      Colour = C.map[i];
      Alpha = C.map_alpha[i];
      break;
    }
    case 8: Colour = C.map[p[0]]; Alpha = C.map_alpha[p[0]]; break;
    case 16:
      if (C.grey_alpha) {
        Colour = TRGB{p[0], p[0], p[0]};
        Alpha = p[1];
      } else {
        Colour = Rgb555(LoadLE16(p));
      }
      break;
    case 24: Colour = TRGB{p[0], p[1], p[2]}; break;
    default: Colour = TRGB{p[0], p[1], p[2]}; Alpha = p[3]; break;
  }
}

// Bytes of a packet that codes one black pixel, or colour-map entry 0: a
// zero header and a zero value.
int64_t ZeroPacketBytes(const Header& h) { return 1 + (h.depth == 1 || h.depth == 4 ? 1 : h.depth / 8); }

// The first row not proven the file's where the data decoded end in zero
// bytes, as many as two zero packets or more, that the file ends in, as a
// file cut and filled with zeros up to its old length does; -1 otherwise.
// The zero bytes of a last black pixel or two stay the file's (a sound file
// leaves nothing after its data, and fewer zeros tell nothing).
int32_t ZeroFilledFrom(ReadContext& C, int32_t first_in_zeros) {
  if (first_in_zeros < 0 || C.in.Position() - C.zero_tail < 2 * ZeroPacketBytes(C.header)) return -1;
  return first_in_zeros;
}

// Why data of the other kind than the type says are not the file's.
TIEReason OtherKindReason(const ReadContext& C) {
  return TGAReason(C.params.TgaCompressed ? TTgaReason::PacketTypeHoldsPlain : TTgaReason::PlainTypeHoldsPackets);
}

// The data ended early, in file row r (counted from 0): the rows read so
// far stay, counted in the order the file stores them (a bottom-up file's
// from the bottom); Proven of them are the file's beyond doubt (-1: all).
// Data that end before the first row refuse the load.
void ReportDataEnd(ReadContext& C, int32_t r, int32_t first_across, int32_t proven) {
  const bool top_down = (C.header.descriptor & kTopToBottom) != 0;
  if (C.other_kind) {
    // Data of the other kind that do not give the picture whole: the type
    // is damaged, and the data too. Every row decoded is shown, none
    // counted.
    C.params.RowsFromBottom = !top_down;
    C.params.DecodedRows = r;
    C.progress.ReportFault(OtherKindReason(C), 0);
    return;
  }
  if (r == 0) return C.progress.Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
  C.params.RowsFromBottom = !top_down;
  C.params.DecodedRows = r;
  C.progress.ReportFault(IECommonReason(TIECommonReason::DataEndsBeforeLastRow), r);
  // Packets of rows ending early that ran across rows: writers code each
  // row in packets of its own, and packets out of step with the rows (a
  // block zeroed or removed) run across them and use up the data early.
  // Their first row is the first not vouched for.
  if (first_across >= 0) C.progress.ReportFault(TGAReason(TTgaReason::PacketsAcrossRows), first_across);
  if (proven >= 0) C.progress.ReportFault(TGAReason(TTgaReason::ZeroFilled), proven);
}

// The rows, plain or run-length coded, bottom-up unless the descriptor
// says otherwise; a row that ends early aborts and keeps the rows before.
// Data a type of plain pixels calls plain but that are packets giving the
// picture whole are decoded as packets, and plain rows a run-length type
// calls packets as plain rows: the picture is shown, no row of it counted
// the file's.
void DecodeRows(ReadContext& C, TIEBitmap* Bitmap, TIEMask* Alpha) {
  const Header& h = C.header;
  const int32_t width = h.width, height = h.height, depth = h.depth;
  const bool packed = depth == 1 || depth == 4;
  const int32_t unit_bytes = packed ? 1 : depth / 8;
  const int64_t units = packed ? (int64_t{width} * depth + 7) / 8 : width;
  std::vector<uint8_t> data(static_cast<size_t>(units * unit_bytes));
  std::vector<TRGB> row(static_cast<size_t>(width));
  std::vector<uint8_t> alpha(static_cast<size_t>(width), 255);
  UnitReader reader(&C.in, unit_bytes, (C.params.TgaCompressed != 0) != C.other_kind);
  const bool top_down = (h.descriptor & kTopToBottom) != 0;
  const bool mirrored = (h.descriptor & kRightToLeft) != 0;
  // The first row whose last packet ran on into the next row; -1: none.
  int32_t first_across = -1;
  // The first row that took bytes of the zeros the file ends in; -1: none.
  int32_t first_in_zeros = -1;
  // Rows decoded whole.
  int32_t whole = 0;
  for (int32_t r = 0; r < height; ++r) {
    if (C.progress.IsAborting()) break;
    const bool read = reader.Read(data.data(), units);
    if (read && first_across < 0 && reader.RanAcross()) first_across = r;
    if (C.zero_tail >= 0 && first_in_zeros < 0 && C.in.Position() > C.zero_tail) first_in_zeros = r;
    if (!read) {
      ReportDataEnd(C, r, first_across, ZeroFilledFrom(C, first_in_zeros));
      break;
    }
    whole = r + 1;
    const int32_t y = top_down ? r : height - 1 - r;
    uint8_t* dst = Bitmap->GetScanline(y);
    if (depth == 1) {
      std::memcpy(dst, data.data(), static_cast<size_t>(units));
      if (mirrored) {
        std::vector<uint8_t> copy(data);
        std::memset(dst, 0, static_cast<size_t>(units));
        for (int32_t x = 0; x < width; ++x)
          if (copy[static_cast<size_t>(x >> 3)] & (0x80 >> (x & 7)))
            dst[(width - 1 - x) >> 3] |= static_cast<uint8_t>(0x80 >> ((width - 1 - x) & 7));
      }
      Bitmap->UnmapRows();
    } else {
      for (int32_t x = 0; x < width; ++x) {
        TRGB c{};
        uint8_t a = 255;
        DecodePixel(C, data.data(), x, packed, unit_bytes, c, a);
        const int32_t at = mirrored ? width - 1 - x : x;
        row[static_cast<size_t>(at)] = c;
        alpha[static_cast<size_t>(at)] = a;
      }
      std::memcpy(dst, row.data(), static_cast<size_t>(width) * 3);
      Bitmap->UnmapRows();
      if (Alpha) std::memcpy(Alpha->GetScanline(y), alpha.data(), static_cast<size_t>(width));
    }
    C.progress.Report(static_cast<int64_t>(Trunc((r + 1) * 100.0 / height)));
  }
  if (whole < height) return;
  // Every row decoded, but not every one the file's from Row on: the view
  // shows them all.
  const auto unproven_from = [&](const TIEReason& Reason, int64_t Row) {
    C.params.RowsFromBottom = !top_down;
    C.params.DecodedRows = height;
    C.progress.ReportFault(Reason, Row);
  };
  // Zero bytes left after the rows or the footer read into: the rows that
  // took zeros are not proven.
  if (C.in.Position() != C.data_end) {
    const int32_t from = ZeroFilledFrom(C, first_in_zeros);
    if (from >= 0) unproven_from(TGAReason(TTgaReason::ZeroFilled), from);
  }
  // A last packet that goes on past the picture's last pixel: no writer
  // codes one (Pillow refuses it), packets out of step with the rows (a
  // block zeroed or removed) do. Their first row is the first not vouched
  // for.
  if (!C.other_kind && reader.PacketLeft()) unproven_from(TGAReason(TTgaReason::PacketPastPicture), first_across);
  // Packets that ran across rows and gave the whole picture with data left
  // after them: a writer's packets end where its data do, packets out of
  // step use them up otherwise.
  if (!C.other_kind && !reader.PacketLeft() && first_across >= 0 && C.in.Position() < C.data_end)
    unproven_from(TGAReason(TTgaReason::PacketsAcrossRowsLeaveData), first_across);
  if (C.other_kind) unproven_from(OtherKindReason(C), 0);
}

// Where the pixel data from From end: at the extension area, the developer
// directory or the footer, whichever comes first, else at the end of the
// file.
int64_t PixelDataEnd(TStream& In, int64_t Start, int64_t Size, int64_t From) {
  int64_t end = Size;
  if (Size - From >= kFooterSize) {
    In.SetPosition(Size - kFooterSize);
    formats::TByteReader f = formats::TByteReader::FromStream(&In, kFooterSize);
    const uint32_t extension = f.U32LE();
    const uint32_t developer = f.U32LE();
    f.Seek(FooterField::Signature);
    if (!f.Failed() && std::memcmp(f.Here(), kSignature, sizeof kSignature - 1) == 0) {
      end = Size - kFooterSize;
      for (const uint32_t area : {extension, developer})
        if (area != 0 && Start + area >= From && Start + area < end) end = Start + area;
    }
  }
  return end;
}

// Where run-length packets from From that give Units units end (past End
// where the last runs over it); -1 where the data end at End first. Only
// the packets' header bytes are read.
int64_t PacketsEnd(TStream& In, int64_t From, int64_t End, int64_t Units, int32_t UnitBytes) {
  int64_t at = From, units = 0;
  uint8_t h = 0;
  while (units < Units && at < End) {
    In.SetPosition(at);
    if (In.Read(&h, 1) != 1) break;
    const int64_t count = (h & 0x7F) + 1;
    at += 1 + ((h & 0x80) ? 1 : count) * UnitBytes;
    units += count;
  }
  return units == Units ? at : -1;
}

// Whether the pixel data, whose type byte says plain pixels when Packets is
// false and run-length packets when it is true, are of the other kind:
// read as packets they give exactly Units units and end where the pixel
// data do (at the extension area or footer, else at the end of the file),
// and their length is not that of the plain rows; or the other way round.
// Packets a writer made end so, plain rows are as long as they need; a file
// whose type byte lost or gained its run-length bit is read by the wrong
// kind, and its rows read so are none of the file's. The reader is left
// where it was.
bool DataOfOtherKind(TStream& In, int64_t Start, int64_t Size, int64_t Units, int32_t UnitBytes, bool Packets) {
  const int64_t from = In.Position();
  const int64_t end = PixelDataEnd(In, Start, Size, from);
  bool other = false;
  // Only data of the plain rows' length when the type says packets, or of
  // another when it says plain, are walked as packets.
  if (end > from && (end - from == Units * UnitBytes) == Packets)
    other = (PacketsEnd(In, from, end, Units, UnitBytes) == end) != Packets;
  In.SetPosition(from);
  return other;
}

}  // namespace

bool IsTGAStream(TStream* Stream) {
  const formats::TStreamPositionGuard keep(Stream);
  formats::TByteReader b = formats::TByteReader::FromStream(Stream, kHeaderSize);
  if (b.Size() != kHeaderSize) return false;
  const Header h = ParseHeader(b);
  return ValidType(h.type) && ValidDepth(h.depth) && h.map_type <= 1 && h.width != 0 && h.height != 0;
}

void ReadTGAStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                   TIOProgressRec& Progress, bool ParamsOnly, std::unique_ptr<TIEMask>& AlphaMask,
                   bool NoAlpha) {
  const int64_t start = Stream->Position();
  const int64_t size = Stream->Size();
  ReadExtensionArea(Stream, start, size, Params);

  Stream->SetPosition(start);
  TIEBufferedReadStream in(Stream, std::clamp<int64_t>(size - start, 1, 1 << 16));
  const formats::TStreamPositionGuard sync(Stream, &in);
  ReadContext c(Stream, in, Params, Progress);
  formats::TByteReader b = formats::TByteReader::FromStream(&in, kHeaderSize);
  if (b.Size() < kHeaderSize) return Progress.Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
  c.header = ParseHeader(b);
  const Header& h = c.header;
  Params.TgaXPos = h.x;
  Params.TgaYPos = h.y;
  // Type 0 is a file with no picture in it; a type no Targa file has, data
  // that do not begin as one does (the format has no signature).
  if (h.type == ImageType::NoImage) return Progress.Refuse(IECommonReason(TIECommonReason::NoPicture));
  if (!ValidType(h.type)) return Progress.Refuse(IECommonReason(TIECommonReason::NotOfFormat, ieftTGA));
  // Colour-mapped pixels are entries of the map the header announces; a
  // file whose header says it holds none (or gives a map type no Targa
  // file has) has no colours for its pixels.
  const bool mapped = h.type == ImageType::ColorMapped || h.type == ImageType::RLEColorMapped;
  if (mapped && h.map_type != 1) return Progress.Refuse(TGAReason(TTgaReason::MapType, h.map_type));
  // 15 bits a pixel, which writers made, is not read; other depths no Targa
  // file has.
  if (!ValidDepth(h.depth))
    return Progress.Refuse(TGAReason(h.depth == 15 ? TTgaReason::Depth : TTgaReason::ImpossibleDepth, h.depth));
  std::vector<uint8_t> id(h.id_length);
  ReadUpTo(&in, id.data(), h.id_length);
  Params.TgaDescriptor = Text(id.data(), id.size());
  c.grey_alpha = h.depth == 16 && (h.type == ImageType::Grey || h.type == ImageType::RLEGrey);
  ReadColourMap(c);
  SetImageParams(c);
  if (ParamsOnly) return;
  const int32_t width = h.width, height = h.height;
  if (width == 0 || height == 0) return Progress.Refuse(TGAReason(TTgaReason::NoSize, width, height));

  // The image and its alpha, when the data could describe them.
  const TIEPixelFormat format = h.depth == 1 ? ieMono1 : ieRGB24;
  const int64_t row_len = (int64_t{width} * IEBitsPerPixel[format] + 7) / 8;
  // The reader takes the descriptor's 8 (eight alpha bits or more) as the
  // mark of an alpha channel.
  const bool with_alpha = !NoAlpha && (((h.depth == 32 || c.grey_alpha) && (h.descriptor & kEightAlphaBits)) ||
                                       (h.depth == 8 && c.map_has_alpha));
  if (!IEClaimPlausible(Progress, width, height, format, with_alpha,
                        IEDataCanHold(row_len * height, in.Size() - in.Position(), kMaxExpansion)))
    return;
  Bitmap->Allocate(width, height, format);
  if (with_alpha) {
    if (!AlphaMask) AlphaMask = std::make_unique<TIEMask>();
    AlphaMask->AllocateBits(width, height, 8);
    AlphaMask->Fill(255);
    AlphaMask->Full = false;
  } else if (!NoAlpha) {
    AlphaMask.reset();
  }

  const bool packed = h.depth == 1 || h.depth == 4;
  const int64_t units = (packed ? (int64_t{width} * h.depth + 7) / 8 : width) * height;
  // A run-length file cut and filled with zeros up to its old length ends
  // in zeros where its footer, if any, was; one zeroed from a place in its
  // data on, its footer left, has pixel data that end in them.
  const int64_t data_start = in.Position();
  c.data_end = PixelDataEnd(in, start, size, data_start);
  c.zero_tail = Params.TgaCompressed ? ZeroTailStart(&in, data_start, c.data_end) : -1;
  in.SetPosition(data_start);
  c.other_kind = DataOfOtherKind(in, start, size, units, packed ? 1 : h.depth / 8, Params.TgaCompressed != 0);
  DecodeRows(c, Bitmap, with_alpha ? AlphaMask.get() : nullptr);
  Progress.Per1 = 1;
  if (with_alpha) {
    AlphaMask->SyncBoundingBox();
    if (AlphaMask->IsEmpty()) AlphaMask.reset();
  }
}

// ---- writer

namespace {

// Runs of 2 to 128 equal pixels become repeat packets; other pixels go into
// literal packets of up to 128.
void EncodeRow(const uint8_t* px, int32_t n, int32_t bpp, std::vector<uint8_t>& out) {
  auto same = [&](int32_t a, int32_t b) { return std::memcmp(px + a * bpp, px + b * bpp, static_cast<size_t>(bpp)) == 0; };
  int32_t i = 0;
  while (i < n) {
    int32_t run = 1;
    while (i + run < n && run < 128 && same(i, i + run)) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(0x80 + run - 1));
      out.insert(out.end(), px + i * bpp, px + (i + 1) * bpp);
      i += run;
      continue;
    }
    int32_t lit = 1;
    while (i + lit < n && lit < 128 && !(i + lit + 1 < n && same(i + lit, i + lit + 1))) ++lit;
    out.push_back(static_cast<uint8_t>(lit - 1));
    out.insert(out.end(), px + i * bpp, px + (i + lit) * bpp);
    i += lit;
  }
}

void PutText(uint8_t* p, const std::string& s, size_t n) {
  std::memcpy(p, s.data(), std::min(s.size(), n - 1));
}

}  // namespace

namespace {

// The kinds of file the writer makes.
enum class WriteKind { kGrey8, kMapped8, kTrue24, kTrue32 };

// One write of a picture: the kind chosen for it, the image its rows come
// from, and the colour map with the quantizer that maps pixels onto it.
struct PictureWrite {
  PictureWrite(TStream* s, TIEBitmap* b, TIOParamsVals& p, TIOProgressRec& pr, TIEMask* a)
      : stream(s), bitmap(b), params(p), progress(pr), alpha_mask(a), out(s, pr) {}
  TStream* stream;
  TIEBitmap* bitmap;
  TIOParamsVals& params;
  TIOProgressRec& progress;
  TIEMask* alpha_mask;
  TFormatWriter out;
  int32_t width = 0, height = 0;
  int64_t start = 0;  // where the file begins in the stream
  WriteKind kind = WriteKind::kTrue24;
  int32_t colours = 256;
  // The bitmap the rows come from: the caller's, or a converted copy (the
  // caller's image is never changed).
  TIEBitmap* work = nullptr;
  std::unique_ptr<TIEBitmap> owned;
  std::vector<TRGB> palette = std::vector<TRGB>(256, TRGB{0, 0, 0});
  std::unique_ptr<TIEQuantizer> quantizer;
  // Grey levels of a colour picture go through a quantized palette.
  bool grey_of_palette = false;
  // The map holds the picture's own colours, grey or not.
  bool exact_colours = false;
  int32_t depth = 8;
};

// The kind the parameters ask for, and the image the rows come from. One-
// and four-bit Targa files are read by hardly any program, so those depths
// are written with 8-bit pixels: grey 0 and 255, and a 16-entry colour map.
void ChooseKind(PictureWrite& c) {
  const TIEPixelFormat format = c.bitmap->PixelFormat();
  const int32_t spp = c.params.SamplesPerPixel, bps = c.params.BitsPerSample;
  c.work = c.bitmap;
  const TIEMask* a = c.alpha_mask;
  const bool alpha = a && !a->Full && a->Width() == c.width && a->Height() == c.height && a->BitsPerPixel() == 8;
  // Common readers take no alpha in a colour map's entries (some refuse the
  // file): a picture with alpha whose colours the depth asked for holds (a
  // palette file's, with transparent entries) goes whole, as 32-bit pixels.
  // One of more colours is reduced to the depth, without its alpha.
  const bool mapped = spp == 1 && (bps == 1 || bps == 4 || bps == 8);
  const bool grey_asked = spp == 1 && bps == 8 && c.params.TgaGrayLevel;
  if (alpha && mapped && HasAtMostColours(c.bitmap, int64_t{1} << bps) &&
      (!grey_asked || IsGrayScaleImage(c.bitmap))) {
    c.kind = WriteKind::kTrue32;
  } else if (spp == 1 && bps == 1) {
    c.kind = WriteKind::kGrey8;
    if (format != ieMono1) {
      TRGB c1, c2;
      c.owned.reset(BuildTwoColorBitmap(c.bitmap, c1, c2));
      if (c.owned && !(c1 == TRGB{0, 0, 0} && c2 == TRGB{255, 255, 255})) {
        // One or two colours other than black and white (a two-colour file
        // as read, a solid swatch) would turn into grey levels: a map of
        // the picture's own colours keeps them, grey ones too.
        c.kind = WriteKind::kMapped8;
        c.colours = 2;
        c.exact_colours = true;
        c.owned.reset();
        if (format != ieRGB24) {
          c.owned = std::make_unique<TIEBitmap>();
          c.owned->Assign(c.bitmap);
          c.owned->ConvertFormat(ieRGB24);
        }
      } else if (!c.owned) {
        c.owned = std::make_unique<TIEBitmap>();
        c.owned->Assign(c.bitmap);
        c.owned->ConvertFormat(ieMono1);
      }
      if (c.owned) c.work = c.owned.get();
    }
  } else if (spp == 1 && (bps == 4 || bps == 8)) {
    c.kind = bps == 8 && c.params.TgaGrayLevel ? WriteKind::kGrey8 : WriteKind::kMapped8;
    c.colours = bps == 4 ? 16 : 256;
  } else {
    c.kind = alpha ? WriteKind::kTrue32 : WriteKind::kTrue24;
  }
  // Pixels with alpha are always written plain.
  if (c.kind == WriteKind::kTrue32) c.params.TgaCompressed = 0;
  // A colour map of a 1-bit picture is quantized from its colours.
  if (format == ieMono1 && c.kind == WriteKind::kMapped8) {
    c.owned = std::make_unique<TIEBitmap>();
    c.owned->Assign(c.bitmap);
    c.owned->ConvertFormat(ieRGB24);
    c.work = c.owned.get();
  }
  c.depth = c.kind == WriteKind::kTrue32 ? 32 : c.kind == WriteKind::kTrue24 ? 24 : 8;
}

// The quantized palette of a mapped picture (which the caller gets back as
// the colour map), or of the grey levels of a colour picture.
void BuildColourMap(PictureWrite& c) {
  c.grey_of_palette = c.kind == WriteKind::kGrey8 && c.work->PixelFormat() == ieRGB24;
  if (c.kind != WriteKind::kMapped8 && !c.grey_of_palette) return;
  c.quantizer = std::make_unique<TIEQuantizer>(
      c.work, c.colours, c.palette.data(), -1,
      c.exact_colours ? TIEQuantizer::gqOwnLevels : TIEQuantizer::gqRampUnlessItMovesLevels);
  if (c.kind == WriteKind::kMapped8) c.params.ColorMap.assign(c.palette.begin(), c.palette.begin() + c.colours);
}

// The header, the identification field and the colour map.
void WriteHeader(PictureWrite& c, bool compressed) {
  const TIOParamsVals& Params = c.params;
  const bool mapped = c.kind == WriteKind::kMapped8;
  uint8_t h[kHeaderSize] = {};
  const std::string id = Params.TgaDescriptor.substr(0, 254);
  // The identification field keeps its terminating zero.
  h[HeaderField::IdLength] = static_cast<uint8_t>(id.size() + 1);
  h[HeaderField::ColorMapType] = mapped ? 1 : 0;
  const uint8_t type = c.kind == WriteKind::kGrey8 ? ImageType::Grey : mapped ? ImageType::ColorMapped : ImageType::TrueColor;
  h[HeaderField::ImageType] = static_cast<uint8_t>(type + (compressed ? kRunLengthTypeOffset : 0));
  if (mapped) {
    StoreLE16(h + HeaderField::MapLength, static_cast<uint16_t>(c.colours));
    h[HeaderField::MapEntryBits] = 24;
  }
  StoreLE16(h + HeaderField::XOrigin, static_cast<uint16_t>(Params.TgaXPos));
  StoreLE16(h + HeaderField::YOrigin, static_cast<uint16_t>(Params.TgaYPos));
  StoreLE16(h + HeaderField::Width, static_cast<uint16_t>(c.width));
  StoreLE16(h + HeaderField::Height, static_cast<uint16_t>(c.height));
  h[HeaderField::PixelDepth] = static_cast<uint8_t>(c.depth);
  h[HeaderField::Descriptor] =
      static_cast<uint8_t>(kTopToBottom | (c.kind == WriteKind::kTrue32 ? kEightAlphaBits : 0));
  c.out.Put(h, kHeaderSize);
  c.out.Put(id.c_str(), static_cast<int64_t>(id.size()) + 1);
  if (mapped) {
    // Entries of 24 bits, blue first.
    std::vector<uint8_t> m(static_cast<size_t>(c.colours) * 3);
    for (size_t i = 0; i < static_cast<size_t>(c.colours); ++i) {
      m[i * 3] = c.palette[i].b;
      m[i * 3 + 1] = c.palette[i].g;
      m[i * 3 + 2] = c.palette[i].r;
    }
    c.out.Put(m.data(), static_cast<int64_t>(m.size()));
  }
}

// Pixel x of image row src as stored in the file, at p.
void StorePixel(PictureWrite& c, const uint8_t* src, int32_t x, int32_t y, uint8_t* p) {
  const TRGB rgb = c.work->PixelRGBInRow(src, x);
  switch (c.kind) {
    case WriteKind::kGrey8:
      p[0] = c.grey_of_palette
                 ? static_cast<uint8_t>(RGBToGrayLevel(c.palette[static_cast<size_t>(c.quantizer->RGBToIndex(rgb))]))
                 : rgb.r;
      break;
    case WriteKind::kMapped8: p[0] = static_cast<uint8_t>(c.quantizer->RGBToIndex(rgb)); break;
    case WriteKind::kTrue24: p[0] = rgb.b; p[1] = rgb.g; p[2] = rgb.r; break;
    case WriteKind::kTrue32:
      p[0] = rgb.b;
      p[1] = rgb.g;
      p[2] = rgb.r;
      p[3] = static_cast<uint8_t>(c.alpha_mask->GetPixel(x, y));
      break;
  }
}

// The rows top to bottom, run-length packed when asked; stops when the
// caller aborts.
void WriteRows(PictureWrite& c, bool compressed) {
  const int32_t bpp = c.depth / 8;
  std::vector<uint8_t> row(static_cast<size_t>(c.width) * bpp), packed;
  c.progress.Per1 = 100.0 / c.height;
  for (int32_t y = 0; y < c.height && !c.progress.IsAborting(); ++y) {
    const uint8_t* src = c.work->GetScanline(y);
    for (int32_t x = 0; x < c.width; ++x) StorePixel(c, src, x, y, row.data() + static_cast<size_t>(x) * bpp);
    c.work->UnmapRows();
    if (compressed) {
      packed.clear();
      EncodeRow(row.data(), c.width, bpp, packed);
      c.out.Put(packed.data(), static_cast<int64_t>(packed.size()));
    } else {
      c.out.Put(row.data(), static_cast<int64_t>(row.size()));
    }
    c.progress.Report(y + 1);
  }
}

// The extension area (author, time stamp, job name, key colour, aspect
// ratio and gamma) and the footer that points to it.
void WriteExtensionAndFooter(PictureWrite& c) {
  const TIOParamsVals& Params = c.params;
  const int64_t ext_offset = c.stream->Position() - c.start;
  uint8_t e[kExtensionSize] = {};
  StoreLE16(e + ExtensionField::Size, kExtensionSize);
  PutText(e + ExtensionField::AuthorName, Params.TgaAuthor, kExtensionTextSize);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  const TDateTime date = Params.TgaDate;  // today, read once, when none was given
  DecodeDate(date, year, month, day);
  DecodeTime(date, hour, minute, second, ms);
  const int stamp[6] = {month, day, year, hour, minute, second};
  for (int i = 0; i < 6; ++i)
    StoreLE16(e + ExtensionField::DateTime + 2 * i, static_cast<uint16_t>(std::clamp(stamp[i], 0, 65535)));
  PutText(e + ExtensionField::JobName, Params.TgaImageName, kExtensionTextSize);
  uint8_t* key = e + ExtensionField::KeyColor;
  key[1] = Params.TgaBackground.r;
  key[2] = Params.TgaBackground.g;
  key[3] = Params.TgaBackground.b;
  // Ratios in ten-thousandths.
  auto ratio = [](double v) { return static_cast<uint16_t>(std::clamp<double>(Trunc(v * 10000), 0, 65535)); };
  StoreLE16(e + ExtensionField::AspectRatio, ratio(Params.TgaAspectRatio));
  StoreLE16(e + ExtensionField::AspectRatio + 2, 10000);
  StoreLE16(e + ExtensionField::Gamma, ratio(Params.TgaGamma));
  StoreLE16(e + ExtensionField::Gamma + 2, 10000);
  c.out.Put(e, kExtensionSize);
  uint8_t f[kFooterSize] = {};
  StoreLE32(f + FooterField::ExtensionOffset, static_cast<uint32_t>(ext_offset));
  std::memcpy(f + FooterField::Signature, kSignature, sizeof kSignature);  // the zero too
  c.out.Put(f, kFooterSize);
}

}  // namespace

void WriteTGAStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress, TIEMask* AlphaMask) {
  const TIEPixelFormat format = Bitmap->PixelFormat();
  if (format != ieRGB24 && format != ieMono1)
    return Progress.Refuse(IECommonReason(TIECommonReason::PixelFormatNotWritten, ieftTGA));
  PictureWrite c(Stream, Bitmap, Params, Progress, AlphaMask);
  c.width = Bitmap->Width();
  c.height = Bitmap->Height();
  if (c.width <= 0 || c.height <= 0) return Progress.Refuse(IECommonReason(TIECommonReason::NothingToSave));
  // The header holds each side in 16 bits.
  if (c.width > 0xFFFF || c.height > 0xFFFF)
    return Progress.Refuse(
        IECommonReason(TIECommonReason::PictureTooLargeForFormat, ieftTGA, c.width, c.height, 0xFFFF));
  c.start = Stream->Position();
  ChooseKind(c);
  BuildColourMap(c);
  const bool compressed = Params.TgaCompressed != 0;
  WriteHeader(c, compressed);
  WriteRows(c, compressed);
  WriteExtensionAndFooter(c);
}

namespace {

constexpr TIEReasonWords kTgaWords[] = {
    {TTgaReason::NoSize, "SReasonTgaNoSize",
     "The Targa file's header gives its picture a size of %0:d x %1:d pixels, which no picture has: the file is "
     "damaged."},
    {TTgaReason::Depth, "SReasonTgaDepth", "The Targa file's pixels are of %0:d bits, a depth this program does not read."},
    {TTgaReason::PacketsAcrossRows, "SReasonTgaPacketsAcrossRows",
     "The file's data are damaged (its run-length packets run across its rows and end before the last row)."},
    {TTgaReason::ImpossibleDepth, "SReasonTgaImpossibleDepth",
     "The Targa file's header gives its pixels %0:d bits, a depth no Targa file has: the file is damaged."},
    {TTgaReason::PlainTypeHoldsPackets, "SReasonTgaPlainTypeHoldsPackets",
     "The Targa file's header says its pixels are stored plain, but its data are run-length packets: the file is "
     "damaged."},
    {TTgaReason::PacketTypeHoldsPlain, "SReasonTgaPacketTypeHoldsPlain",
     "The Targa file's header says its pixels are stored in run-length packets, but its data are plain rows: the "
     "file is damaged."},
    {TTgaReason::ZeroFilled, "SReasonTgaZeroFilled",
     "The file's data are damaged (they end in zero bytes read as packets of one pixel each, as in a file cut and "
     "filled with zeros)."},
    {TTgaReason::PacketPastPicture, "SReasonTgaPacketPastPicture",
     "The file's data are damaged (its run-length packets run across its rows and past the picture's last "
     "pixel)."},
    {TTgaReason::PacketsAcrossRowsLeaveData, "SReasonTgaPacketsAcrossRowsLeaveData",
     "The file's data are damaged (its run-length packets run across its rows and give the whole picture before "
     "the data end)."},
    {TTgaReason::MapType, "SReasonTgaMapType",
     "The Targa file's pixels are entries of a colour map, but its header gives map type %0:d, not the 1 of a file "
     "that holds one: the file is damaged."},
};

}  // namespace

TIEReason TGAReason(TTgaReason Reason, int64_t First, int64_t Second) {
  return IEReason(ieftTGA, Reason, First, Second);
}

std::string TGAReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  return IEWordReason(kTgaWords, Reason, Language);
}

TIEFormatHandler TGAFormatHandler() {
  TIEFormatHandler h;
  h.ReasonText = TGAReasonText;
  h.ReasonWords = kTgaWords;
  h.TypeId = ieftTGA;
  h.Read = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
              TIOProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask) {
    ReadTGAStream(Stream, Bitmap, Params, Progress, ParamsOnly, AlphaMask, ParamsOnly);
  };
  // The alpha channel goes to the writer as a mask.
  h.Write = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIOProgressRec& Progress) {
    std::unique_ptr<TIEMask> mask;
    if (Bitmap->HasAlphaChannel()) {
      TIEBitmap* a = Bitmap->GetAlphaChannel();
      mask = std::make_unique<TIEMask>();
      mask->AllocateBits(Bitmap->Width(), Bitmap->Height(), 8);
      for (int32_t y = 0; y < Bitmap->Height(); ++y) {
        std::memcpy(mask->GetScanline(y), a->GetScanline(y), static_cast<size_t>(Bitmap->Width()));
        a->UnmapRows();
      }
      mask->SyncFull();
    }
    WriteTGAStream(Stream, Bitmap, Params, Progress, mask.get());
  };
  h.Test = IsTGAStream;
  h.DetectOrder = 120;  // after the icon and cursor tests
  h.AbortBeforeOpen = true;
  h.TellsViewDpi = 1;
  h.SaveFormats = PixelFormatBit(ieRGB24) | PixelFormatBit(ieMono1);
  return h;
}
