#include "imaging/io/formats/PXM.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/io/formats/FormatFields.h"
#include "imaging/io/formats/FormatWriter.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/StreamPositionGuard.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/ZeroedBlock.h"
#include "platform/ZeroedMemory.h"
#include "rtl/ByteOrder.h"
#include "rtl/FileUtils.h"
#include "rtl/Numeric.h"
#include "rtl/SaturatedProduct.h"
#include "rtl/StrUtils.h"
#include "rtl/TThreadPool.h"
#include "rtl/TStream.h"

namespace {

using formats::ReadUpTo;
using formats::TFormatWriter;

// An image is allocated only when the file could hold it: at most
// kMaxExpansion bytes of image per byte of file (a grey byte becomes three;
// a text sample takes two characters, a text pixel one character for a bit).
constexpr int64_t kMaxExpansion = 3;

bool IsAlnum(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// What parts a text map's numbers and bits: netpbm takes these four bytes
// and comments, and nothing else.
bool IsSeparator(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Passes over the rest of a comment, up to and with its line's end.
void SkipComment(TStream* Stream) {
  uint8_t c = 0;
  while (Stream->Read(&c, 1) == 1 && c != '\r' && c != '\n') {
  }
}

// A token's value as a decimal number, -1 when it is not one.
int64_t TokenValue(const std::string& t) {
  if (t.empty() || t.size() > 18) return -1;
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

struct Header {
  std::string magic;
  int64_t width = -1, height = -1, maxval = -1;
  // A minus sign stands before one of the numbers: the format's numbers
  // have none, and a reader that dropped it would show a picture the file
  // does not hold.
  bool negative = false;
  // Something other than white space or a comment parts two of its tokens:
  // damage netpbm refuses the file for.
  bool junk = false;
};

// The next token, as ReadPXMToken reads it; Before receives the byte just
// in front of it (0 when none was skipped), and Junk is set where a byte
// skipped is no separator.
std::string ReadToken(TStream* Stream, uint8_t& Before, bool* Junk = nullptr) {
  uint8_t c = 0;
  Before = 0;
  for (;;) {
    if (Stream->Read(&c, 1) != 1) return {};
    if (c == '#' || IsAlnum(c)) break;
    if (Junk && !IsSeparator(c)) *Junk = true;
    Before = c;
  }
  std::string t(1, static_cast<char>(c));
  if (c == '#') {
    while (Stream->Read(&c, 1) == 1 && c != '\r' && c != '\n') t += static_cast<char>(c);
    // The mark put back in front by insertion: GCC 12 takes a literal
    // prepended to a temporary string for an overlapping copy (-Wrestrict).
    return Trim(t.substr(1)).insert(0, 1, '#');
  }
  while (Stream->Read(&c, 1) == 1 && IsAlnum(c)) t += static_cast<char>(c);
  return t;
}

// The header tokens; comments go to the list.
Header ReadHeader(TStream* s, TPackedStrings* comments, int32_t max_tokens) {
  Header h;
  int known = 0;
  for (int32_t n = 0; n < max_tokens && s->Position() < s->Size(); ++n) {
    uint8_t before = 0;
    const std::string t = ReadToken(s, before, known > 0 ? &h.junk : nullptr);
    if (t.empty()) break;
    if (t[0] == '#') {
      if (comments) comments->push_back(std::string_view(t).substr(1));
      continue;
    }
    if (known > 0 && before == '-') h.negative = true;
    switch (known++) {
      case 0:
        h.magic = t;
        if (t == "P1" || t == "P4") h.maxval = 1;
        break;
      case 1: h.width = TokenValue(t); break;
      case 2: h.height = TokenValue(t); break;
      case 3: h.maxval = TokenValue(t); break;
    }
    if (known == 1 && (t.size() != 2 || t[0] != 'P' || t[1] < '1' || t[1] > '6')) break;
    if (known == 3 && (h.magic == "P1" || h.magic == "P4")) break;
    if (known == 4) break;
  }
  return h;
}

// A picture whose data end in row Row (counted from 0) keeps the rows
// above it: the fault is met there. Data that end before the first row
// refuse the load.
void RefuseCut(TIOProgressRec& Progress, int32_t Row) {
  if (Progress.IsAborting()) return;
  if (Row == 0) return Progress.Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
  Progress.ReportFault(IECommonReason(TIECommonReason::DataEndsBeforeLastRow), Row);
}

// The next sample of a text map, as netpbm reads one: separators and
// comments passed over, then its digits and the byte after them, whatever
// it is (a "#" there starts a comment). False where the data end before
// it. Junk is set where anything else stands before the sample, or where
// it is no number: bytes that are no separators are passed over as
// separators, and a word of letters counts as -1. Ended is set where the
// data end right after the digits: the number may have lost some.
bool ReadTextSample(TStream* Stream, int64_t& Value, bool& Junk, bool& Ended) {
  uint8_t c = 0;
  for (;;) {
    if (Stream->Read(&c, 1) != 1) return false;
    if (c == '#') {
      SkipComment(Stream);
    } else if (IsAlnum(c)) {
      break;
    } else if (!IsSeparator(c)) {
      Junk = true;
    }
  }
  if (!IsDigit(c)) {
    Junk = true;
    while (Stream->Read(&c, 1) == 1 && IsAlnum(c)) {
    }
    Value = -1;
    return true;
  }
  // Past 2^40 the value stops growing: it stays above every maximum.
  Value = 0;
  for (;;) {
    Value = Value > (int64_t{1} << 40) ? Value : Value * 10 + (c - '0');
    if (Stream->Read(&c, 1) != 1) {
      Ended = true;
      return true;
    }
    if (!IsDigit(c)) break;
  }
  if (c == '#') SkipComment(Stream);
  return true;
}

// Bytes a transfer pads a file with to fill its last block: zeros, or the
// end-of-file mark of older systems (Ctrl-Z).
bool IsFill(uint8_t c) { return c == 0 || c == 0x1A; }

// Whether the data after a picture are white space, comments and a
// transfer's fill only, up to their end or to the magic number of another
// picture: ImageMagick and netpbm's pamfile read the picture alone.
bool AtEndOrNextPicture(TStream* Stream) {
  uint8_t c = 0;
  for (;;) {
    if (Stream->Read(&c, 1) != 1) return true;
    if (c == '#') SkipComment(Stream);
    else if (!IsSeparator(c) && !IsFill(c)) break;
  }
  uint8_t digit = 0;
  return c == 'P' && Stream->Read(&digit, 1) == 1 && digit >= '1' && digit <= '7';
}

// Whether the byte that ended a text map's last number, read up to After,
// is a transfer's fill: zeros written over the end of the file took the
// place of the number's end, and maybe of some of its digits.
bool LastNumberEndedByFill(TStream* Stream, int64_t After) {
  uint8_t c = ' ';
  Stream->Seek(After - 1, soBeginning);
  return Stream->Read(&c, 1) == 1 && IsFill(c);
}

// Binary rows whose data go on past the last row, and not into another
// picture of the format: the header's size is not the data's (a height
// damaged from 47 to 4, a digit lost from it; a width from 61 to 60, every
// row after the first read from the wrong place), and no row is proven.
// Every row is shown. White space, comments, a transfer's fill of zeros or
// Ctrl-Z and pictures after this one leave it sound.
void FlagDataPastPicture(TStream* In, int32_t Height, TIOParamsVals& Params, TIOProgressRec& Progress) {
  if (Progress.IsAborting()) return;
  const int64_t after = In->Position();
  const bool sound = AtEndOrNextPicture(In);
  In->Seek(after, soBeginning);
  if (sound) return;
  Params.DecodedRows = Height;
  Progress.ReportFault(PXMReason(TPxmReason::PixelsPastLastRow), 0);
}

// A text sample scaled to a byte; above the maximum counts as the maximum.
uint8_t Scale(int64_t v, int64_t maxval) {
  if (v < 0) v = 0;
  if (v > maxval) v = maxval;
  return static_cast<uint8_t>(v * 255 / maxval);
}

// One row of samples of the full range (255, or 65535 for 48-bit pixels)
// into a bitmap row: bytes copied into place, in the bitmap's channel order.
void CopyFullRangeRow(const uint8_t* in, int32_t width, bool colour, TIEPixelFormat format, uint8_t* row) {
  if (format == ieRGB48) {
    for (int64_t i = 0; i < int64_t{width} * 3; ++i) StoreHost16(row + 2 * i, LoadBE16(in + 2 * i));
    return;
  }
  TRGB* px = reinterpret_cast<TRGB*>(row);
  if (colour) {
    CopySwapRedBlue(px, reinterpret_cast<const TRGB*>(in), width);
  } else {
    for (int32_t x = 0; x < width; ++x) px[x] = TRGB{in[x], in[x], in[x]};
  }
}

// How a row of a binary map ("P4", "P5", "P6") becomes a bitmap row. The
// rows are independent of each other, so that any number of threads may
// convert them at once.
struct BinaryRow {
  char kind;
  int32_t width;
  bool colour;
  int64_t maxval;
  TIEPixelFormat format;

  int32_t SampleBytes() const { return maxval > 255 ? 2 : 1; }
  // A row's bytes in the file.
  int64_t FileBytes() const {
    return kind == '4' ? (int64_t{width} + 7) / 8 : int64_t{width} * (colour ? 3 : 1) * SampleBytes();
  }

  // Whether a sample of the row's bytes exceeds the maximum: a value the
  // format has no meaning for, which only damage writes.
  bool ExceedsMaximum(const uint8_t* buf) const {
    if (kind == '4' || maxval == 255 || maxval == 65535) return false;
    const int64_t n = int64_t{width} * (colour ? 3 : 1);
    for (int64_t i = 0; i < n; ++i)
      if ((SampleBytes() == 2 ? (buf[i * 2] << 8 | buf[i * 2 + 1]) : buf[i]) > maxval) return true;
    return false;
  }

  void Convert(const uint8_t* buf, uint8_t* row) const {
    auto sample = [&](int64_t i) -> int64_t {
      const int64_t v = SampleBytes() == 2 ? (buf[i * 2] << 8 | buf[i * 2 + 1]) : buf[i];
      return std::min(v, maxval);
    };
    if (kind == '4') {
      std::memcpy(row, buf, static_cast<size_t>(FileBytes()));
    } else if (maxval == 255 || (maxval == 65535 && format == ieRGB48)) {
      // Full-range samples are the pixels' own values: copied, not scaled.
      CopyFullRangeRow(buf, width, colour, format, row);
    } else if (format == ieRGB48) {
      for (int64_t i = 0; i < int64_t{width} * 3; ++i)
        StoreHost16(row + 2 * i, static_cast<uint16_t>(sample(i) * 65535 / maxval));
    } else {
      TRGB* px = reinterpret_cast<TRGB*>(row);
      for (int32_t x = 0; x < width; ++x) {
        if (colour && maxval == 65535) {
          // Full 16-bit samples give their high byte.
          px[x] = MakeRGBTriple(buf[x * 6], buf[x * 6 + 2], buf[x * 6 + 4]);
        } else if (colour) {
          px[x] = MakeRGBTriple(Scale(sample(x * 3), maxval), Scale(sample(x * 3 + 1), maxval),
                                Scale(sample(x * 3 + 2), maxval));
        } else {
          const uint8_t g = Scale(sample(x), maxval);
          px[x] = TRGB{g, g, g};
        }
      }
    }
  }
};

// From this many bytes of picture, the binary rows of a file that reads at
// offsets are read and converted in bands on the pool's threads: reading,
// reordering and the first touch of the picture's pages are split among the
// cores. A smaller picture costs less on one thread: in a fresh process the
// pool's first use and the bands' blocks take about what the bands save on
// a picture of 4 MB.
constexpr int64_t kParallelReadBytes = int64_t{8} << 20;
// A band reads its rows a few at a time through a block of about this size,
// small enough to be still in the core's cache when the rows are converted.
constexpr int64_t kBandBlockBytes = int64_t{512} << 10;
// The working memory of the banded roads is taken at least this large: from
// here on the platform's zeroed memory comes in huge pages, whose first
// touch costs a small part of what as many small pages cost (fresh small
// pages were the slowest part of an earlier banded writer).
constexpr size_t kHugeSpan = size_t{4} << 20;

// Blocks lent to the bands of one loop, one for each thread that may run a
// band at once, carved from one zeroed block. Should more bands run at once
// (the pool's width changed meanwhile), the extra ones get blocks of their
// own.
class TBandBlocks {
 public:
  TBandBlocks(int32_t Count, size_t Bytes)
      : bytes_(Bytes), memory_(std::max(static_cast<size_t>(Count) * Bytes, kHugeSpan)) {
    for (int32_t i = 0; i < Count; ++i) idle_.push_back(memory_.data() + static_cast<size_t>(i) * Bytes);
  }
  uint8_t* Take() {
    std::lock_guard<std::mutex> hold(lock_);
    if (idle_.empty()) return extra_.emplace_back(bytes_).data();
    uint8_t* b = idle_.back();
    idle_.pop_back();
    return b;
  }
  void Give(uint8_t* Block) {
    std::lock_guard<std::mutex> hold(lock_);
    idle_.push_back(Block);
  }

 private:
  const size_t bytes_;
  TZeroedMemory memory_;
  std::mutex lock_;
  std::vector<uint8_t*> idle_;
  std::vector<TZeroedMemory> extra_;
};

// The binary rows read in bands from Source, which reads at offsets; In is
// the reader's buffered view of Source, at the first row. Behaves as the
// reader's row-by-row loop: the rows the data hold completely are kept and
// their number returned, and In is left where that loop leaves it.
int32_t ReadBinaryRowsInBands(TStream* Source, TIEBufferedReadStream* In, const BinaryRow& Rows,
                              TIEBitmap* Bitmap, TIOProgressRec& Progress) {
  const int32_t height = Bitmap->Height();
  const int64_t row_bytes = Rows.FileBytes();
  const int64_t start = In->Position();
  const int64_t data = std::max<int64_t>(0, In->Size() - start);
  const auto whole = static_cast<int32_t>(std::min<int64_t>(height, data / row_bytes));
  const int64_t block_rows = std::max<int64_t>(1, kBandBlockBytes / row_bytes);
  TBandBlocks blocks(TThreadPool::Shared().MaxThreads(), static_cast<size_t>(block_rows * row_bytes));
  // The first row a read came short at (the file shrank under the reader).
  std::atomic<int32_t> short_row{whole};
  // The first row with a sample above the maximum (height: none).
  std::atomic<int32_t> excess_row{height};
  std::atomic<int32_t> done{0};
  const std::thread::id caller = std::this_thread::get_id();
  TThreadPool::Shared().ParallelFor(whole, block_rows, [&](int64_t first, int64_t last) {
    uint8_t* block = blocks.Take();
    for (int64_t y = first; y < last && !Progress.IsAborting(); y += block_rows) {
      const int64_t n = std::min(block_rows, last - y);
      const int64_t got = Source->ReadAt(start + y * row_bytes, block, n * row_bytes);
      const int64_t rows = got / row_bytes;
      for (int64_t k = 0; k < rows; ++k) {
        const uint8_t* in = block + k * row_bytes;
        if (Rows.ExceedsMaximum(in)) {
          int32_t seen = excess_row.load();
          while (y + k < seen && !excess_row.compare_exchange_weak(seen, static_cast<int32_t>(y + k))) {
          }
        }
        Rows.Convert(in, Bitmap->GetScanline(static_cast<int32_t>(y + k)));
      }
      if (rows < n) {
        int32_t seen = short_row.load();
        while (y + rows < seen && !short_row.compare_exchange_weak(seen, static_cast<int32_t>(y + rows))) {
        }
        break;
      }
      // Progress goes to the caller's routine from the caller's thread only.
      const int32_t so_far = done.fetch_add(static_cast<int32_t>(n)) + static_cast<int32_t>(n);
      if (std::this_thread::get_id() == caller) Progress.Report(so_far);
    }
    blocks.Give(block);
  });
  const int32_t kept = short_row.load();
  if (excess_row.load() < kept) Progress.ReportFault(IECommonReason(TIECommonReason::DamagedData), excess_row.load());
  if (kept < height) {
    In->Seek(0, soEnd);  // the data ended early: the rows read before stay
  } else {
    In->Seek(start + int64_t{height} * row_bytes, soBeginning);
    if (!Progress.IsAborting()) Progress.Report(height);
  }
  return kept;
}

// A bitmap row as a row of a binary map: grey ("P5"), or colour ("P6") of 8
// or 16 bits a sample. Reads only the row, so that rows may be encoded on
// several threads at once.
void EncodeBinaryRow(TIEBitmap* Bitmap, const uint8_t* src, int32_t w, TIEPixelFormat format, bool grey,
                     bool sixteen, uint8_t* row) {
  if (grey) {
    for (int32_t x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(RGBToGrayLevel(Bitmap->PixelRGBInRow(src, x)));
    return;
  }
  // The common row, 24-bit to 8-bit samples, is only reordered: kept out
  // of the general loop, whose tests per sample cost more than the copy.
  if (format == ieRGB24 && !sixteen) {
    CopySwapRedBlue(reinterpret_cast<TRGB*>(row), reinterpret_cast<const TRGB*>(src), w);
    return;
  }
  for (int32_t x = 0; x < w; ++x) {
    if (format == ieRGB48) {
      for (size_t k = 0; k < 6; k += 2)
        StoreBE16(row + static_cast<size_t>(x) * 6 + k, LoadHost16(src + static_cast<size_t>(x) * 6 + k));
    } else {
      const TRGB c = reinterpret_cast<const TRGB*>(src)[x];
      const uint8_t v[3] = {c.r, c.g, c.b};
      for (int k = 0; k < 3; ++k) {
        if (sixteen) {
          // v x 257 as a big-endian word is the byte twice.
          row[static_cast<size_t>(x) * 6 + k * 2] = row[static_cast<size_t>(x) * 6 + k * 2 + 1] = v[k];
        } else {
          row[static_cast<size_t>(x) * 3 + k] = v[k];
        }
      }
    }
  }
}

// The rows go out in writes of about this size, from a buffer that stays
// in the core's cache. Encoding is a plain copy, cheaper than the write it
// feeds: the pool's threads, woken for it, cost a large picture more than
// they save (a 24-megapixel picture went out in 13 ms on one thread, 16 ms
// on the pool's, to a file in 32 ms and 29-38 ms) and held half a megabyte
// of blocks and their own stacks beside the picture.
constexpr int64_t kWriteBytes = int64_t{64} << 10;

}  // namespace

std::string ReadPXMToken(TStream* Stream) {
  uint8_t before = 0;
  return ReadToken(Stream, before);
}

bool IsPXMStream(TStream* Stream) {
  const int64_t pos = Stream->Position();
  TIEBufferedReadStream in(Stream, 512);
  const Header h = ReadHeader(&in, nullptr, 501);
  Stream->SetPosition(pos);
  if (h.magic.size() != 2 || h.magic[0] != 'P' || h.magic[1] < '1' || h.magic[1] > '6') return false;
  return h.width > 0 && h.height > 0;
}

void ReadPXMStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   TIOProgressRec& Progress) {
  TIEBufferedReadStream in(Stream, std::clamp<int64_t>(Stream->Size() - Stream->Position(), 1, 1 << 16));
  const formats::TStreamPositionGuard sync(Stream, &in);

  Params.PxmComments.clear();
  const Header h = ReadHeader(&in, &Params.PxmComments, INT32_MAX);
  const char kind = h.magic.size() == 2 && h.magic[0] == 'P' ? h.magic[1] : '?';
  if (kind < '1' || kind > '6') {
    // "P" and nothing more: a file cut in its magic number.
    const bool cut = h.magic == "P" && in.Position() >= in.Size();
    return Progress.Refuse(IECommonReason(cut ? TIECommonReason::DataEndsEarly : TIECommonReason::NotOfFormat, ieftPXM));
  }
  if (h.negative) return Progress.Refuse(PXMReason(TPxmReason::NegativeNumber));
  // Damaged separators in the header: the picture is read as its numbers
  // say, and none of its rows is sure.
  if (h.junk && !ParamsOnly) Progress.ReportFault(IECommonReason(TIECommonReason::DamagedData), 0);
  // A number the header lacks, its data ended: the file is cut inside it.
  if ((h.width < 0 || h.height < 0 || h.maxval < 0) && in.Position() >= in.Size())
    return Progress.Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
  if (h.width <= 0 || h.height <= 0) return Progress.Refuse(PXMReason(TPxmReason::NoSize));
  if (h.width > INT32_MAX || h.height > INT32_MAX)
    return Progress.Refuse(IECommonReason(TIECommonReason::ClaimTooLargeForData, h.width, h.height));
  // A maximum of 0 would divide by zero; above 16 bits no sample fits.
  if (h.maxval < 1 || h.maxval > 65535) return Progress.Refuse(PXMReason(TPxmReason::Maximum));
  const auto width = static_cast<int32_t>(h.width), height = static_cast<int32_t>(h.height);
  const int64_t maxval = h.maxval;

  Params.FreeColorMap();
  Params.Width = width;
  Params.Height = height;
  Params.SetDpiX(DefaultDpiX);
  Params.SetDpiY(DefaultDpiY);
  const bool mono = kind == '1' || kind == '4';
  const bool colour = kind == '3' || kind == '6';
  const bool wide = kind == '6' && maxval > 255;
  Params.BitsPerSample = mono ? 1 : wide ? 16 : 8;
  Params.SamplesPerPixel = colour ? 3 : 1;
  if (ParamsOnly) return;

  const TIEPixelFormat format =
      mono ? ieMono1 : wide && Params.IsNativePixelFormat ? ieRGB48 : ieRGB24;
  const int64_t image_bytes = SaturatedProduct({height, (int64_t{width} * IEBitsPerPixel[format] + 7) / 8});
  // A small picture is read whatever its data hold, as every reader reads
  // one: a file cut short shows the rows it has.
  if (!IEClaimPlausible(Progress, width, height, format, false,
                        IEClaimIsSmall(width, height) ||
                            IEDataCanHold(image_bytes, in.Size() - in.Position(), kMaxExpansion)))
    return;
  // The pool's threads are made before the rows' pages start coming in:
  // making a thread maps its stack, which waits for each page the workers
  // are bringing in at that moment.
  const bool bands = (kind == '5' || kind == '6') && image_bytes >= kParallelReadBytes && Stream->CanReadAt() &&
                     TThreadPool::Shared().MaxThreads() > 1;
  Bitmap->Allocate(width, height, format);
  // The rows' pages come in ahead of the reader, as far as a file may cost
  // before its data have shown they hold the picture.
  Bitmap->PrefaultRows(IEUnprovenAllowance(in.Size() - in.Position()));
  Progress.Per1 = 100.0 / height;

  const BinaryRow binary{kind, width, colour, maxval, format};
  if (bands && Bitmap->Location() != ieTempFile) {
    const int32_t rows = ReadBinaryRowsInBands(Stream, &in, binary, Bitmap, Progress);
    Params.DecodedRows = rows;
    if (rows < height) return RefuseCut(Progress, rows);
    return FlagDataPastPicture(&in, height, Params, Progress);
  }
  const int32_t channels = colour ? 3 : 1;
  std::vector<uint8_t> buf;
  if (kind == '4' || kind == '5' || kind == '6') buf.resize(static_cast<size_t>(binary.FileBytes()));
  // The first row the data end in (height: none).
  int32_t cut = height;
  // Samples the format has no meaning for (a word in a text map, a value
  // above the maximum) are read as the format's rules say, and are a fault
  // met in their row: the first of them is reported.
  bool junk_met = false;
  const auto junk = [&](int32_t y, TIECommonReason Reason = TIECommonReason::DamagedData) {
    if (!junk_met) Progress.ReportFault(IECommonReason(Reason), y);
    junk_met = true;
  };
  for (int32_t y = 0; y < height && cut == height; ++y) {
    if (Progress.IsAborting()) break;
    uint8_t* row = Bitmap->GetScanline(y);
    if (kind == '1') {
      // One character a pixel: "0" white, "1" black, all others skipped.
      int32_t x = 0;
      uint8_t c = 0;
      while (x < width && in.Read(&c, 1) == 1) {
        if (c != '0' && c != '1') {
          // White space and comments part the pixels; anything else is
          // damage.
          if (c == '#') SkipComment(&in);
          else if (!IsSeparator(c)) junk(y);
          continue;
        }
        if (c == '0') row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        ++x;
      }
      Bitmap->UnmapRows();
      if (x < width) cut = y;
      else if (y + 1 < height) Progress.Report(y + 1);
      continue;
    }
    if (kind == '2' || kind == '3') {
      TRGB* px = reinterpret_cast<TRGB*>(row);
      for (int32_t x = 0; x < width && cut == height; ++x) {
        uint8_t v[3];
        for (int32_t k = 0; k < channels; ++k) {
          int64_t value = 0;
          bool damaged = false, ended = false;
          if (!ReadTextSample(&in, value, damaged, ended)) cut = y;  // the data end: the rest stays as allocated
          // Damaged separators, a word that is no number, or a number above
          // the maximum; or a number the data end in, which a cut may
          // have shortened (netpbm takes no number without a byte after it).
          if (cut == height && (damaged || value < 0 || value > maxval)) junk(y);
          if (cut == height && ended) junk(y, TIECommonReason::DataEndsBeforeLastRow);
          v[k] = Scale(value, maxval);
        }
        px[x] = colour ? MakeRGBTriple(v[0], v[1], v[2]) : TRGB{v[0], v[0], v[0]};
      }
    } else {
      const int64_t got = ReadUpTo(&in, buf.data(), static_cast<int64_t>(buf.size()));
      if (got < static_cast<int64_t>(buf.size())) {
        cut = y;  // the rows read so far stay
      } else {
        if (binary.ExceedsMaximum(buf.data())) junk(y);
        binary.Convert(buf.data(), row);
      }
    }
    Bitmap->UnmapRows();
    if (cut == height) Progress.Report(y + 1);
  }
  // After a text map's last row, white space, or another picture of the
  // format, as netpbm reads a stream of them; anything else is the rest of
  // samples the picture did not take (a separator damaged into a digit, or
  // a digit into a separator, shifts every sample after it), or damage.
  if (cut == height && (kind == '1' || kind == '2' || kind == '3') && !Progress.IsAborting()) {
    const int64_t after = in.Position();
    if ((kind == '2' || kind == '3') && LastNumberEndedByFill(&in, after)) junk(height - 1);
    else if (!AtEndOrNextPicture(&in)) junk(height);
    in.Seek(after, soBeginning);
  }
  if (cut == height && (kind == '4' || kind == '5' || kind == '6'))
    FlagDataPastPicture(&in, height, Params, Progress);
  // The file's 1 is black.
  if (kind == '4') InvertBitmap(Bitmap);
  // Rows past a fault that is no end of the data were decoded all the same.
  if (junk_met) Params.DecodedRows = cut;
  if (cut < height) RefuseCut(Progress, cut);
}

void WritePXMStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress) {
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  if (w <= 0 || h <= 0) return Progress.Refuse(IECommonReason(TIECommonReason::NothingToSave));
  std::string comments;
  for (const std::string_view c : Params.PxmComments) comments.append("\n# ").append(c).append("\n");
  const std::string size = IntToStr(w) + " " + IntToStr(h);
  const TIEPixelFormat format = Bitmap->PixelFormat();
  TFormatWriter out(Stream, Progress);
  Progress.Per1 = 100.0 / h;
  const int32_t bps = Params.BitsPerSample, spp = Params.SamplesPerPixel;

  // A name that says which map it holds (".pbm", ".pgm") is the user's
  // choice of kind: the record's depth gives that kind whatever the
  // picture's colours. Under any other name a picture keeps its colours.
  const std::string ext = LowerCase(ExtractFileExt(Params.FileName));
  const bool named_bitmap = ext == ".pbm", named_greymap = ext == ".pgm";

  std::unique_ptr<TIEBitmap> copy;
  // A picture of two colours other than black and white (a one-bit palette
  // file as read) is not written as a bitmap: it would come back black and
  // white. It goes on as grey or colour below.
  bool two_colours = false;
  if (bps == 1 && spp == 1 && format != ieMono1) {
    TRGB c1, c2;
    copy.reset(BuildTwoColorBitmap(Bitmap, c1, c2));
    two_colours = copy && !named_bitmap && !(c1 == TRGB{0, 0, 0} && c2 == TRGB{255, 255, 255});
    if (two_colours) copy.reset();
  }
  if ((bps == 1 && spp == 1 && !two_colours) || format == ieMono1) {
    TIEBitmap* mono = copy ? copy.get() : Bitmap;
    if (format != ieMono1 && !copy) {
      copy = std::make_unique<TIEBitmap>();
      copy->Assign(Bitmap);
      copy->ConvertFormat(ieMono1);
      mono = copy.get();
    }
    out.Text("P4 " + comments + size + "\n");
    std::vector<uint8_t> row(static_cast<size_t>((w + 7) / 8));
    // The bits past the width, whatever the bitmap's memory held, are 0.
    const auto last = static_cast<uint8_t>(w % 8 ? 0xFF << (8 - w % 8) : 0xFF);
    for (int32_t y = 0; y < h && !Progress.IsAborting(); ++y) {
      const uint8_t* src = mono->GetScanline(y);
      for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(~src[i]);
      row.back() &= last;
      mono->UnmapRows();
      out.Put(row.data(), static_cast<int64_t>(row.size()));
      Progress.Report(y + 1);
    }
    return;
  }
  if (format != ieRGB24 && format != ieRGB48) return;
  // One sample of 8 bits is a greymap only when the picture is grey or the
  // name asks for one: a palette picture (a GIF, an 8-bit PNG or BMP as
  // read) keeps its colours. A 48-bit picture asked for grey is written grey
  // unchecked.
  const bool greymap_asked = bps == 8 && spp == 1;
  const bool grey = (greymap_asked || two_colours) &&
                    ((greymap_asked && named_greymap) || format == ieRGB48 || IsGrayScaleImage(Bitmap));
  const bool sixteen = !grey && (format == ieRGB48 || (bps == 16 && spp == 3));
  if (grey)
    out.Text("P5 " + comments + size + " 255\n");
  else
    out.Text("P6 " + comments + size + (sixteen ? " 65535\n" : " 255\n"));
  const int64_t row_bytes = int64_t{w} * (grey ? 1 : sixteen ? 6 : 3);
  const auto encode = [Bitmap, w, format, grey, sixteen](const uint8_t* src, uint8_t* row) {
    EncodeBinaryRow(Bitmap, src, w, format, grey, sixteen, row);
  };
  // Rows gathered into writes of about kWriteBytes: a call to the system a
  // row costs more than encoding a short row. The buffer is no larger than
  // the picture, and a work block: its pages, which held the picture's
  // rows, go back to the system when the rows are out rather than staying
  // in the heap.
  const int64_t rows_a_write = std::clamp<int64_t>(kWriteBytes / row_bytes, 1, h);
  const TWorkBlock rows(static_cast<size_t>(rows_a_write * row_bytes));
  int64_t held = 0;
  for (int32_t y = 0; y < h && !Progress.IsAborting(); ++y) {
    encode(Bitmap->GetScanline(y), rows.Data() + held * row_bytes);
    Bitmap->UnmapRows();
    if (++held == rows_a_write || y + 1 == h) {
      out.Put(rows.Data(), held * row_bytes);
      held = 0;
    }
    Progress.Report(y + 1);
  }
}

// ---- wireless bitmap

// Ended: the stream ended before the integer did.
uint32_t ReadWBMPInteger(TStream* Stream, bool& Ended) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (Stream->Read(&b, 1) != 1) {
      Ended = true;
      break;
    }
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return v;
}

uint32_t ReadWBMPInteger(TStream* Stream) {
  bool ended = false;
  return ReadWBMPInteger(Stream, ended);
}

void ReadWBMPStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                    TIOProgressRec& Progress) {
  bool ended = false;
  const uint32_t type = ReadWBMPInteger(Stream, ended);
  const uint32_t fixed = ReadWBMPInteger(Stream, ended);
  // The full counts: a bitmap may be wider than 255 pixels.
  const uint32_t width = ReadWBMPInteger(Stream, ended), height = ReadWBMPInteger(Stream, ended);
  // Type 0 is the only kind of wireless bitmap there is, and it has no
  // extension headers: data that give another do not begin as one does.
  using R = TIECommonReason;
  if (type != 0 || fixed != 0) return Progress.Refuse(IECommonReason(R::NotOfFormat, ieftWBMP));
  if (ended) return Progress.Refuse(IECommonReason(R::DataEndsEarly));
  if (width == 0 || height == 0) return Progress.Refuse(IECommonReason(R::NoPicture));
  Params.BitsPerSample = 1;
  Params.SamplesPerPixel = 1;
  Params.Width = static_cast<int32_t>(width);
  Params.Height = static_cast<int32_t>(height);
  Params.SetDpiX(DefaultDpiX);
  Params.SetDpiY(DefaultDpiY);
  Params.FreeColorMap();
  if (ParamsOnly) return;
  const int64_t row_bytes = (int64_t{width} + 7) / 8;
  // A small picture is read whatever its data hold: a file cut short shows
  // the whole rows it has, flagged.
  if (!IEClaimPlausible(Progress, static_cast<int32_t>(width), static_cast<int32_t>(height), ieMono1, false,
                        IEClaimIsSmall(width, height) ||
                            IEDataCanHold(row_bytes * height, Stream->Size() - Stream->Position(), 1)))
    return;
  Bitmap->Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height), ieMono1);
  Progress.Per1 = 100.0 / height;
  TIEBufferedReadStream in(Stream, std::clamp<int64_t>(row_bytes * height, 1, 1 << 16));
  for (int32_t y = 0; y < static_cast<int32_t>(height); ++y) {
    const int64_t got = ReadUpTo(&in, Bitmap->GetScanline(y), row_bytes);
    Bitmap->UnmapRows();
    if (got < row_bytes) {
      RefuseCut(Progress, y);
      break;
    }
    Progress.Report(y);
  }
  Stream->SetPosition(in.Position());
}

void WriteWBMPStream(TStream* Stream, TIEBitmap* Bitmap, TIOProgressRec& Progress) {
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* mono = Bitmap;
  if (Bitmap->PixelFormat() != ieMono1) {
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(Bitmap);
    copy->ConvertFormat(ieMono1);
    mono = copy.get();
  }
  const int32_t w = mono->Width(), h = mono->Height();
  if (w <= 0 || h <= 0) return Progress.Refuse(IECommonReason(TIECommonReason::NothingToSave));
  TFormatWriter out(Stream, Progress);
  auto put_integer = [&](uint32_t v) {
    uint8_t b[5];
    int n = 0;
    do {
      b[n++] = static_cast<uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v);
    std::reverse(b, b + n);
    for (int i = 0; i + 1 < n; ++i) b[i] |= 0x80;
    out.Put(b, n);
  };
  const uint8_t zero[2] = {0, 0};
  out.Put(zero, 2);
  put_integer(static_cast<uint32_t>(w));
  put_integer(static_cast<uint32_t>(h));
  const int64_t row_bytes = (int64_t{w} + 7) / 8;
  // The bits past the width pad a row with whatever the bitmap's memory
  // held: they are written 0, so that a picture makes the same file however
  // it came to be held.
  const auto last = static_cast<uint8_t>(w % 8 ? 0xFF << (8 - w % 8) : 0xFF);
  std::vector<uint8_t> row(static_cast<size_t>(row_bytes));
  Progress.Per1 = 100.0 / h;
  for (int32_t y = 0; y < h && !Progress.IsAborting(); ++y) {
    std::memcpy(row.data(), mono->GetScanline(y), row.size());
    mono->UnmapRows();
    row.back() &= last;
    out.Put(row.data(), row_bytes);
    Progress.Report(y);
  }
}

// ---- the input/output component

namespace {

using X = TPxmReason;
constexpr TIEReasonWords kPxmWords[] = {
    {X::NegativeNumber, "SReasonPxmNegativeNumber",
     "The file's header gives its picture a negative size or depth: it is damaged."},
    {X::NoSize, "SReasonPxmNoSize", "The file's header gives its picture no size: it is damaged."},
    {X::Maximum, "SReasonPxmMaximum",
     "The file's header gives its samples no maximum this program reads: it is damaged, or of a depth above 16 "
     "bits."},
    {X::PixelsPastLastRow, "SReasonPxmPixelsPastLastRow",
     "The file's data are damaged (its pixels go on past the last row its header gives the picture)."},
};

}  // namespace

TIEReason PXMReason(TPxmReason Reason) { return IEReason(ieftPXM, Reason); }

std::string PXMReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  return IEWordReason(kPxmWords, Reason, Language);
}

TIEFormatHandler PXMFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftPXM;
  h.Read = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
              TIOProgressRec& Progress, std::unique_ptr<TIEMask>&) {
    ReadPXMStream(Stream, Bitmap, Params, ParamsOnly, Progress);
  };
  h.Write = WritePXMStream;
  h.Test = IsPXMStream;
  h.DetectOrder = 130;  // after the Targa test, before JPEG
  h.AbortBeforeOpen = true;
  h.TellsViewDpi = 0;
  h.SaveFormats = PixelFormatBit(ieRGB24) | PixelFormatBit(ieMono1) | PixelFormatBit(ieRGB48);
  h.ReasonText = PXMReasonText;
  h.ReasonWords = kPxmWords;
  return h;
}

TIEFormatHandler WBMPFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftWBMP;
  h.Read = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
              TIOProgressRec& Progress, std::unique_ptr<TIEMask>&) {
    ReadWBMPStream(Stream, Bitmap, Params, ParamsOnly, Progress);
  };
  h.Write = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals&, TIOProgressRec& Progress) {
    WriteWBMPStream(Stream, Bitmap, Progress);
  };
  // Wireless bitmaps have no signature: never detected by content.
  h.Test = nullptr;
  h.AbortBeforeOpen = true;
  h.TellsViewDpi = 0;
  h.SaveFormats = PixelFormatBit(ieRGB24) | PixelFormatBit(ieMono1);
  return h;
}
