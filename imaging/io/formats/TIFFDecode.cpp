#include "imaging/io/formats/TIFFDecode.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/io/ConvertScanlineICC.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/ZlibInflater.h"
#include "imaging/io/formats/CCITT.h"
#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/io/formats/TIFFDirectory.h"
#include "imaging/io/formats/TIFFLZW.h"
#include "imaging/model/ColorSpaces.h"
#include "imaging/model/IEBitRoutines.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEICC.h"
#include "rtl/ByteOrder.h"
#include "rtl/SaturatedProduct.h"
#include "imaging/model/TIEMask.h"
#include "platform/ZeroedMemory.h"
#include "platform/ZlibLibrary.h"
#include "rtl/TStream.h"
#include "rtl/TThreadPool.h"

namespace {

// Compression tag values (TIFF 6.0; 8 and 32946 are the two deflate codes
// in use).
struct Compression {
  enum : int32_t {
    None = 1, CCITTHuffman = 2, CCITTGroup3 = 3, CCITTGroup4 = 4, LZW = 5, OldJPEG = 6, JPEG = 7,
    Deflate = 8, PackBits = 32773, DeflateOld = 32946
  };
};

struct Photometric {
  enum : int32_t {
    WhiteIsZero = 0, BlackIsZero = 1, RGB = 2, Palette = 3, Separated = 5, YCbCr = 6, CIELab = 8
  };
};

// ExtraSamples values (TIFF 6.0, section 18).
struct ExtraSample {
  enum : int32_t { Unspecified = 0, Associated = 1, Unassociated = 2 };
};

// The JpegColorSpace codes the JPEG reader takes as the declared colour
// space of its data.
struct JpegSpace {
  enum : int32_t { RGB = 0, Grey = 1, YCbCr = 2, CMYK = 3 };
};

constexpr int32_t kMaxSamples = 32;
// The largest sample depth any row conversion reads.
constexpr int32_t kMaxBitsPerSample = 16;

// The most bytes of samples one byte of data decodes into, by compression: a
// two-byte PackBits run stands for 128 bytes, a 12-bit LZW code for at most
// 4096 bytes, a deflate match of 258 bytes costs two bits, and a JPEG block
// of 64 samples at least two bits (subsampled colour counted whole). Uncompressed data must hold half of its
// samples (a truncated file still loads); CCITT data is judged by its rows.
int64_t MaxExpansion(int32_t compression) {
  switch (compression) {
    case Compression::None: return 2;
    case Compression::PackBits: return 64;
    case Compression::LZW: return 4096 * 8 / 12 + 1;
    case Compression::Deflate:
    case Compression::DeflateOld: return kIEDeflateMaxRatio;
    case Compression::OldJPEG:
    case Compression::JPEG: return 768;
    default: return 4096;
  }
}

// Every CCITT-coded row takes at least one bit (a Group 4 row the same as
// the one above), whatever its width, so a few bytes can claim a page of any
// size that decodes to white. A fax page is believed up to kCCITTFreeBytes
// of image whatever its data (a blank page at scanner resolutions), beyond
// that by kMaxCCITTRatio bytes of image per byte of data: far above what
// scanned documents reach, and what keeps a small file from claiming
// hundreds of megabytes of white.
constexpr int64_t kMaxCCITTRowsPerByte = 8;
constexpr int64_t kCCITTFreeBytes = int64_t{24} << 20;
constexpr int64_t kMaxCCITTRatio = 64;

// An LZW page whose image is this much larger than its data could be
// (8 x the data plus this allowance) is believed only when its codes really
// decode into half of its samples: junk codes stop early.
constexpr int64_t kLZWTrustedBytes = int64_t{32} << 20;

// The bytes of a page's rows that a byte of its data gives in a plain
// picture, about: as far as the workers bring in the rows' pages ahead of
// the rows decoded; they go on by kPrefaultStep at least as rows are done.
constexpr int64_t kPrefaultedPerDataByte = 8;
constexpr int64_t kPrefaultStep = int64_t{8} << 20;

// Strips or tiles may share their data, but reading more than this many
// times the stream (beyond kReadAllowance) is a file built to waste time.
constexpr int64_t kMaxReadsOfStream = 4;
constexpr int64_t kReadAllowance = int64_t{64} << 20;

// Where a page's strips or tiles end. A block's byte count says where, when
// it gives one (not 0) inside the stream: blocks may share bytes, as a blank
// strip written once for every strip does. A block without one ends where
// the next block begins, as their writer laid them one after another, or at
// the end of the stream; one whose count reaches past the end of the stream
// (a file cut short) ends there. A block whose count is 0 or reaches past
// the end, and whose place another block shares, holds nothing: no writer
// lays blocks so (other readers refuse such a count), and read to where the
// next block begins or to the end, a hundred thousand of them would each
// claim the rest of the file. So does a block without a count (the page
// lists none, or fewer than its blocks) whose place another shares: other
// readers refuse a page of many blocks that lists no counts, and its shared
// bytes, counted once for each block, would prove a picture a thousand
// times the file. The offsets are sorted for the first block that needs
// them: pages whose blocks all have their counts inside the stream never
// sort theirs.
class TBlockEnds {
 public:
  TBlockEnds(const std::vector<uint32_t>& Offsets, int64_t Base, int64_t Size)
      : offsets_(Offsets), base_(Base), size_(Size) {}
  // The end of the block that begins At; Count is its byte count (null when
  // the page lists none).
  int64_t End(int64_t At, const uint32_t* Count) {
    const bool counted = Count && *Count != 0;
    if (counted && At + int64_t{*Count} <= size_) return At + int64_t{*Count};
    if (!sorted_) Sort();
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), At);
    if (next - starts_.begin() >= 2 && *(next - 2) == At) return At;
    return counted || next == starts_.end() ? size_ : *next;
  }

 private:
  // Every block's start inside the stream, in order, those shared as often
  // as they are.
  void Sort() {
    starts_.reserve(offsets_.size());
    for (const uint32_t o : offsets_)
      if (base_ + o >= 0 && base_ + o < size_) starts_.push_back(base_ + o);
    std::sort(starts_.begin(), starts_.end());
    sorted_ = true;
  }
  const std::vector<uint32_t>& offsets_;
  int64_t base_, size_;
  bool sorted_ = false;
  std::vector<int64_t> starts_;
};

// What a strip or tile holds decoded: Rows rows of Row bytes (of one plane
// for a page in planes), of a page of Page bytes.
struct TBlockShape {
  int64_t row, rows, page;
};

TBlockShape BlockShape(const TTIFFVars& Vars) {
  const int64_t w = Vars.ImageWidth, h = Vars.ImageLength;
  const bool planar = Vars.PlanarConfiguration == 2 && Vars.SamplesPerPixel > 1;
  const int64_t spp = std::clamp(Vars.SamplesPerPixel, 1, kMaxSamples);
  const int64_t bps = std::clamp(Vars.BitsPerSample, 1, kMaxBitsPerSample);
  const bool tiles = TIFFIsTiled(Vars);
  const int64_t bw = tiles ? std::clamp(Vars.TileWidth, 1, 65536) : w;
  const int64_t bh = tiles ? std::clamp(Vars.TileLength, 1, 65536)
                           : (Vars.RowsPerStrip > 0 ? std::min<int64_t>(Vars.RowsPerStrip, h) : h);
  return {(bw * (planar ? 1 : spp) * bps + 7) / 8, bh, SaturatedProduct({(w * spp * bps + 7) / 8, h})};
}

// A thread that joins a page's decode takes blocks of at least this many
// pixels, so a page of fewer decodes on the calling thread alone: each
// thread's faults in the fresh picture and its buffers' release cost every
// core the process runs on, so a 4 MP page decodes on two threads (its wall
// time about two thirds of one thread's, for a tenth more processor time)
// where four took half as much processor time again.
constexpr int64_t kPixelsPerThread = int64_t{2} << 20;
// Each block takes the stream's lock once to read its bytes: blocks of
// fewer pixels than this decode in less time than threads spend handing
// that lock to one another, and a page of them decodes on one thread (a
// million strips of one byte, 8 pixels each, took four times the processor
// time on four threads that one thread takes).
constexpr int64_t kMinBlockPixelsOnThreads = 1024;

int32_t BytesPerPixel(TIEPixelFormat f) {
  switch (f) {
    case iePalette8:
    case ieGray8: return 1;
    case ieGray16: return 2;
    case ieRGB24: return 3;
    case ieCMYK: return 4;
    case ieRGB48: return 6;
    default: return 0;
  }
}

uint8_t ClampByte(double x) { return static_cast<uint8_t>(std::clamp(std::lround(x), 0L, 255L)); }

// One (offset, byte count) per plane of a strip or tile; the count is null
// when the file lists none.
using TBlockRefs = std::vector<std::pair<uint32_t, const uint32_t*>>;

// Bytes of one block, kept from block to block: it grows when a block needs
// more and is never cleared, since every byte a block reads is first
// written (clearing a strip's worth of fresh memory for every strip cost
// more than decoding it). Growing takes fresh pages, huge ones for a page
// kept in one large strip.
class TStripBuffer {
 public:
  // Room for N bytes, whose contents are undefined; the size becomes N.
  uint8_t* Reserve(int64_t N) {
    if (N > capacity_) {
      // At least twice the room before: blocks of coded data differ in
      // size, and growing by each block that is a little larger than the
      // last would take fresh memory for nearly every one. Room never
      // written costs nothing (the headroom stays modest all the same).
      const int64_t room = std::max(N, std::min(capacity_ * 2, N + (int64_t{16} << 20)));
      data_ = TZeroedMemory(static_cast<size_t>(room));
      capacity_ = room;
    }
    size_ = N;
    return data_.data();
  }
  // Keeps the first N bytes (N at most the size).
  void Shrink(int64_t N) { size_ = std::min(size_, N); }
  void Clear() { size_ = 0; }
  uint8_t* data() const { return data_.data(); }
  int64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  TZeroedMemory data_;
  int64_t capacity_ = 0, size_ = 0;
};

// What decoding one block needs for itself: each thread has its own, kept
// from block to block so that its buffers are allocated once per page.
// Blocks far smaller than a read of the stream (tiles of a few pixels) that
// follow one another come through a window of it, read once for the many
// blocks it holds: a read of the stream for each cost more than decoding it.
// Blocks out of order are read alone.
struct TReadWindow {
  static constexpr int64_t kBytes = int64_t{64} << 10;
  std::vector<uint8_t> bytes;
  int64_t at = 0, size = 0;
  int64_t last_end = -1;  // where the last block read through it ended
};

struct TBlockWork {
  TBlockRefs refs;                 // the block's places, by plane
  std::vector<TStripBuffer> raw;   // the block's bytes, by plane
  std::vector<TReadWindow> windows;  // the stream's window, by plane
  std::vector<TStripBuffer> rows;  // its decompressed rows, by plane
  // Set up at the thread's first deflate block, for every block after it.
  std::unique_ptr<TZlibInflater> inflater;
  std::vector<uint8_t> chunky, line, alpha_line, ref, scanline;
  std::vector<uint16_t> samples;
  // The first coded row of the block its data do not describe whole (-1:
  // none), and what is wrong with it.
  int32_t bad_row = -1;
  TTiffReason bad_what = TTiffReason::CodingError;
  // The first coded row its decoder did not give (-1: it gave them all,
  // the file's or not); a row it gave part of counts as given, showing
  // what the data hold of it.
  int32_t gap_row = -1;
  // Coded row R is damaged (of any plane: the first such row counts).
  void Bad(int32_t r, TTiffReason what) {
    if (bad_row >= 0 && bad_row <= r) return;
    bad_row = r;
    bad_what = what;
  }
  // The decoder gave no row from coded row R on (of any plane).
  void Gap(int32_t r) {
    if (gap_row < 0 || r < gap_row) gap_row = r;
  }
};

// True when a row conversion covers the page's layout, decoded into Format.
bool LayoutCovered(const TTIFFVars& v, TIEPixelFormat fmt) {
  const int32_t spp = v.SamplesPerPixel, bps = v.BitsPerSample, pm = v.PhotometricInterpretation;
  const bool planar = v.PlanarConfiguration == 2 && spp > 1;
  if (spp < 1 || spp > kMaxSamples) return false;
  if (v.Compression == Compression::JPEG) return true;
  if (fmt == ieMono1) return bps == 1 && spp == 1 && (pm == 0 || pm == 1);
  if (bps < 1 || bps > kMaxBitsPerSample || (bps > 8 && bps != 16)) return false;
  switch (pm) {
    case Photometric::RGB:
      return spp >= 3 || (spp == 1 && bps == 16);
    case Photometric::Palette:
      return (bps <= 8 || bps == 16) && spp <= 2 && !v.Palette.empty();
    case Photometric::WhiteIsZero:
    case Photometric::BlackIsZero:
      return true;
    case Photometric::Separated:
      return spp >= 4 && (bps == 8 || bps == 16);
    case Photometric::CIELab:
      return spp >= 3 && bps == 8;
    case Photometric::YCbCr:
      // Planar chroma planes of a subsampled page are smaller than the
      // luma plane: only unsubsampled planes interleave.
      return spp >= 3 && bps == 8 && (!planar || (v.YCbCrSubsampling[0] == 1 && v.YCbCrSubsampling[1] == 1));
    default:
      return false;
  }
}

// The samples per pixel a page's colours need (16-bit RGB pages pack theirs
// into one); 1 for those of one.
int32_t SamplesNeeded(const TTIFFVars& v) {
  switch (v.PhotometricInterpretation) {
    case Photometric::RGB: return v.BitsPerSample == 16 && v.SamplesPerPixel == 1 ? 1 : 3;
    case Photometric::Separated: return 4;
    case Photometric::CIELab:
    case Photometric::YCbCr: return 3;
    default: return 1;
  }
}

// Whether a decoder here reads the compression (old-style JPEG pages are
// read as one JPEG stream, apart from the strips and tiles).
bool Decodable(int32_t compression) {
  switch (compression) {
    case Compression::None:
    case Compression::CCITTHuffman:
    case Compression::CCITTGroup3:
    case Compression::CCITTGroup4:
    case Compression::LZW:
    case Compression::JPEG:
    case Compression::Deflate:
    case Compression::DeflateOld:
    case Compression::PackBits:
      return true;
    default:
      return false;
  }
}

// The names of compressions that writers use and no decoder here reads.
const char* CompressionName(int32_t compression) {
  switch (compression) {
    case Compression::OldJPEG: return "lossless JPEG";  // the other old-style JPEG pages are read apart
    case 9: return "JBIG";
    case 10: return "JBIG2";
    case 32766: return "NeXT 2-bit coding";
    case 32771: return "CCITT RLEW";
    case 32809: return "ThunderScan coding";
    case 32908:
    case 32909: return "PixarLog";
    case 32947: return "Kodak DCS coding";
    case 34661: return "JBIG";
    case 34676:
    case 34677: return "SGILog";
    case 34712: return "JPEG 2000";
    case 34887: return "LERC";
    case 34892: return "lossy JPEG of a digital negative";
    case 34925: return "LZMA";
    case 50000: return "Zstandard";
    case 50001: return "WebP";
    case 50002: return "JPEG XL";
    default: return nullptr;
  }
}

// The names of colour spaces (photometric values) no row conversion reads.
const char* PhotometricName(int32_t photometric) {
  switch (photometric) {
    case 4: return "transparency mask";
    case 9: return "ICC Lab";
    case 10: return "ITU Lab";
    case 32803: return "colour filter array";
    case 32844: return "LogL";
    case 32845: return "LogLuv";
    case 34892: return "linear raw";
    default: return nullptr;
  }
}

// One block's coded bytes and the room for its decoded rows: Rows rows of
// Row bytes (Total in all) of W pixels. Each compression's step below
// writes every byte of Out, zeros where its data end early (a fax coding
// writes its rows up to the first its codes do not describe, which are
// white, and leaves the rest), notes the first row its data do not
// describe whole in the block's work, and returns false on data no decoder
// here reads.
struct TCodedBlock {
  const uint8_t* in;
  int64_t data;  // bytes at In
  uint8_t* out;  // Total bytes, undefined until the step writes them
  int64_t row;
  int32_t rows, w;
  int64_t total;
};

bool CopyUncompressed(const TCodedBlock& b, TBlockWork& work) {
  const int64_t n = std::min<int64_t>(b.total, b.data);
  std::memcpy(b.out, b.in, static_cast<size_t>(n));
  std::memset(b.out + n, 0, static_cast<size_t>(b.total - n));
  // Bytes ending before the block's rows (a file cut short, a byte count
  // too small): the rows they hold whole are kept, and the row they end in
  // shows what they hold of it.
  if (n < b.total) {
    work.Bad(static_cast<int32_t>(n / b.row), TTiffReason::DataEndsEarly);
    work.Gap(static_cast<int32_t>((n + b.row - 1) / b.row));
  }
  return true;
}

// The block's rows are unpacked as one run of bytes: writers that pack a
// whole strip at once let runs cross rows, and libtiff reads them so.
bool UnpackPackBits(const TCodedBlock& b, TBlockWork& work) {
  const uint8_t* src = b.in;
  int64_t i = 0, n = 0;
  // A run reaching past the block's last byte: its bytes beyond it are
  // dropped (as libtiff drops them), and the block's data are not what was
  // written.
  bool overrun = false;
  // The row of the first run that crosses a row's end (-1: none). Most
  // writers pack each row apart: in a block that shows damage, the first
  // run over a row's end is where the codes went out of step.
  int64_t crossed = -1;
  auto put_run = [&](int64_t k) {
    const int64_t put = std::min(k, b.total - n);
    if (crossed < 0 && put > 0 && n / b.row != (n + put - 1) / b.row) crossed = n / b.row;
    overrun = overrun || put < k;
    return put;
  };
  while (n < b.total && i < b.data) {
    const int8_t c = static_cast<int8_t>(src[i++]);
    if (c >= 0) {
      const int64_t k = std::min<int64_t>(int64_t{c} + 1, b.data - i);
      const int64_t put = put_run(k);
      std::memcpy(b.out + n, src + i, static_cast<size_t>(put));
      n += put;
      i += k;
    } else if (c != -128) {
      if (i >= b.data) break;
      const uint8_t byte = src[i++];
      const int64_t put = put_run(1 - c);
      std::memset(b.out + n, byte, static_cast<size_t>(put));
      n += put;
    }
  }
  if (n < b.total) {
    std::memset(b.out + n, 0, static_cast<size_t>(b.total - n));
    work.Gap(static_cast<int32_t>((n + b.row - 1) / b.row));
  }
  // Codes left over once the rows are filled (more than a writer's padding)
  // where runs went over a row's end: the codes went out of step there and
  // came to the block's end by chance.
  const bool left_over = crossed >= 0 && b.data - i > 2;
  if (n < b.total || overrun || left_over) {
    const int64_t at = n < b.total ? n / b.row : b.rows - 1;
    work.Bad(static_cast<int32_t>(crossed >= 0 ? std::min(crossed, at) : at),
             n < b.total && crossed < 0 ? TTiffReason::DataEndsEarly : TTiffReason::CodingError);
  }
  return true;
}

// Own is the page record's own LZW routine (null: the built-in one).
bool DecodeLZW(const TCodedBlock& b, TTIFFLZWDecompressProc own, TBlockWork& work) {
  TTIFFLZWDecodeHandle state;
  const TTIFFLZWDecompressProc decode = own ? own : DefaultTIFFLZWDecompress;
  if (b.row > INT32_MAX || !decode) return false;
  // A coding error, or codes ending before the block's rows, keep the rows
  // decoded whole before it; the page ends at the first one they did not
  // give. (A routine of the record's own that keeps no state of the
  // built-in kind gives whole rows or none.)
  for (int32_t r = 0; r < b.rows; ++r) {
    uint8_t* out_row = b.out + r * b.row;
    const uint8_t* row = decode(b.in, b.data, static_cast<int32_t>(b.row), state);
    const int64_t made = !row    ? 0
                         : state ? std::min<int64_t>(TIFFLZWDecodedBytes(state), b.row)
                                 : b.row;
    if (made < b.row) {
      std::memset(out_row, 0, static_cast<size_t>(b.total - r * b.row));
      work.Bad(r, row ? TTiffReason::DataEndsEarly : TTiffReason::CodingError);
      work.Gap(r);
      break;
    }
    std::memcpy(out_row, row, static_cast<size_t>(b.row));
  }
  return true;
}

// The block inflated at once through the fast engine, into exactly its
// rows, the window held at zlib's widest as libtiff holds it. False, and
// nothing told, for a stream that is not sound or gives more or fewer
// bytes: zlib's stream then says how far the rows go, as libtiff's does.
bool InflateWhole(const TCodedBlock& b, TBlockWork& work) {
  if (!work.inflater)
    work.inflater = std::make_unique<TZlibInflater>(TZlibInflater::TEngine::Fast, b.total, TZlibInflater::TWindow::Widest);
  else
    work.inflater->Restart(TZlibInflater::TEngine::Fast, b.total);
  if (work.inflater->Engine() != TZlibInflater::TEngine::Fast) return false;
  const uint8_t* in = b.in;
  int64_t in_left = b.data, room = b.total;
  uint8_t* out = b.out;
  return work.inflater->Inflate(in, in_left, out, room) == TZlibInflater::TStatus::End && room == 0;
}

bool Inflate(const TCodedBlock& b, TBlockWork& work) {
  if (InflateWhole(b, work)) return true;
  const TZlibLibrary& zlib = ZlibLibrary();
  z_stream z{};
  if (!zlib.ready || zlib.InflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(b.in);
  z.avail_in = static_cast<uInt>(std::min<int64_t>(b.data, UINT32_MAX));
  z.next_out = b.out;
  z.avail_out = static_cast<uInt>(std::min<int64_t>(b.total, UINT32_MAX));
  int rc = zlib.inflate(&z, Z_FINISH);
  const int64_t produced = static_cast<int64_t>(z.total_out);
  // A stream that goes on once the rows are given: codes that went out of
  // step may fill them early, the rest failing its checksum or ending
  // before the stream does; a writer's padding rows end soundly. Read on as
  // far as the rows again (no further: past that, what it holds goes
  // untold).
  bool went_on = false;
  if (produced == b.total && (rc == Z_OK || rc == Z_BUF_ERROR) && z.avail_in > 0) {
    uint8_t rest[4096];
    int64_t more = 0;
    while ((rc == Z_OK || rc == Z_BUF_ERROR) && z.avail_in > 0 && more < b.total) {
      z.next_out = rest;
      z.avail_out = sizeof rest;
      rc = zlib.inflate(&z, Z_NO_FLUSH);
      const auto given = static_cast<int64_t>(sizeof rest - z.avail_out);
      if (given == 0 && rc == Z_BUF_ERROR) break;
      more += given;
    }
    // Rows past the block's, then data that end inside the stream.
    went_on = more > 0 && more < b.total && rc != Z_STREAM_END && z.avail_in == 0;
  }
  zlib.inflateEnd(&z);
  std::memset(b.out + produced, 0, static_cast<size_t>(b.total - produced));
  if (rc == Z_MEM_ERROR) return false;
  // A damaged stream, or one that ends before the block's rows, keeps the
  // rows it gave whole; the page ends at the first one it did not.
  if (produced < b.total) {
    work.Bad(static_cast<int32_t>(produced / b.row),
             rc == Z_DATA_ERROR ? TTiffReason::CodingError : TTiffReason::DataEndsEarly);
    work.Gap(static_cast<int32_t>((produced + b.row - 1) / b.row));
  } else if (rc == Z_DATA_ERROR || went_on) {
    // Every row given, then a fault (a checksum of the rows that does not
    // match them, or more rows than the block's in data that end early):
    // which row is wrong cannot be told, so none of the block's is counted
    // the file's.
    work.Bad(0, TTiffReason::CorruptData);
  }
  return true;
}

// Fax codings give rows of one bit per pixel, each at least as long as the
// block's width.
bool BilevelRows(const TCodedBlock& b, int32_t bps) {
  return bps == 1 && b.row >= (int64_t{b.w} + 7) / 8;
}

// Modified Huffman: every row one-dimensional, byte-aligned, without
// end-of-line codes.
bool DecodeCCITTHuffman(const TCodedBlock& b, int32_t bps, TBlockWork& work) {
  if (!BilevelRows(b, bps)) return false;
  int64_t at = 0;
  bool faulty = false;
  for (int32_t r = 0; r < b.rows && !faulty; ++r) {
    const int64_t left = b.data - at;
    std::memset(b.out + r * b.row, 0xFF, static_cast<size_t>(b.row));
    at += CCITTDecodeHuffmanRow(b.out + r * b.row, b.in + std::min(at, b.data),
                                std::max<int64_t>(left, 0), 1, b.w, &faulty);
    if (faulty) {
      work.Bad(r, TTiffReason::CodingError);
      work.Gap(r + 1);
    }
  }
  return true;
}

// Group 3 (one- or two-dimensional, as the page's options say) and Group 4.
bool DecodeCCITTFax(const TCodedBlock& b, const TTIFFVars& v, TBlockWork& work) {
  if (!BilevelRows(b, v.BitsPerSample)) return false;
  const bool two_d = v.Compression == Compression::CCITTGroup4 || (v.T4Options & 1);
  const bool eol_mode = v.Compression == Compression::CCITTGroup3 || (v.T4Options & 4);
  // The page's options allow the uncompressed mode (few writers do).
  const bool uncompressed =
      ((v.Compression == Compression::CCITTGroup4 ? v.T6Options : v.T4Options) & 2) != 0;
  // The reference row starts white in every block.
  work.ref.assign(static_cast<size_t>(b.row), 0xFF);
  int64_t pos = 0;
  bool faulty = false;
  // Peers stop at the first row their codes do not describe: what a
  // decoder makes of the bits after a coding error is noise.
  for (int32_t r = 0; r < b.rows && !faulty; ++r) {
    uint8_t* row = b.out + r * b.row;
    std::memset(row, 0xFF, static_cast<size_t>(b.row));
    if (two_d)
      pos = CCITTDecodeRow2D(row, b.in, b.data, eol_mode, 1, pos, work.ref.data(), b.w, &faulty,
                             uncompressed);
    else
      pos = CCITTDecodeRow1D(row, b.in, b.data, 1, pos, b.w, &faulty);
    if (faulty) {
      work.Bad(r, TTiffReason::CodingError);
      work.Gap(r + 1);
    }
  }
  return true;
}

struct Decoder {
  Decoder(TTIFFVars& vars, TStream* stream, int64_t b, TIEBitmap* bitmap, TIOProgressRec& progress)
      : v(vars), s(stream), base(b), bmp(bitmap), pr(progress), size(stream->Size()),
        fmt(bitmap->PixelFormat()), W(vars.ImageWidth), H(vars.ImageLength),
        bps(vars.BitsPerSample), spp(vars.SamplesPerPixel), pm(vars.PhotometricInterpretation) {
    if (pm == Photometric::YCbCr) PrepareYCbCr();
    scanline_code = ScanlineCode();
    TIOParamsVals* p = vars.Params;
    managed = scanline_code >= 0 && ColorManagementEnabled && p && p->HasInputICCProfile() &&
              p->GetInputICCProfile()->IsValid();
  }

  TTIFFVars& v;
  TStream* s;
  int64_t base;
  TIEBitmap* bmp;
  TIOProgressRec& pr;
  int64_t size;
  TIEPixelFormat fmt;
  int32_t W, H, bps, spp, pm;

  // Shared by the threads of a parallel page.
  std::mutex read_lock;  // the stream, bytes_read, ends
  TBlockEnds ends{TIFFBlockOffsets(v), base, size};
  std::mutex fail_lock;  // the abort reason
  int64_t bytes_read = 0;
  // Uncompressed blocks shared by many strips are read for each: as many
  // bytes as the page holds, besides the reads of any page.
  const int64_t read_allowance = kMaxReadsOfStream * size + kReadAllowance +
                                 (v.Compression == Compression::None ? BlockShape(v).page : 0);
  bool wasted = false;  // the reads went past their allowance
  std::atomic<int64_t> rows_done{0};
  std::atomic<int64_t> blocks_with_data{0};
  // The first image row whose data are damaged (INT64_MAX: none) and what was
  // wrong with it: the rows above it are the file's.
  std::atomic<int64_t> damaged_row{INT64_MAX};
  TTiffReason damage = TTiffReason::CodingError;  // under fail_lock
  // The rows the decoders gave, the file's or not, by band of blocks (a
  // strip's rows, or a row of tiles) of those the page lists: the row below
  // the last one some block of the band gave (the band's top or less: none).
  // The page is shown down to the last row any band gave, blank below; a
  // band that gave none between bands that gave theirs (a strip whose data
  // are not in the file) is shown blank, and the bands below it as they
  // were decoded, as libtiff's tools show them. The blocks' threads raise
  // them without a lock; they are read once the threads are done.
  std::vector<std::atomic<int64_t>> given_to;
  int64_t band_rows = 1;
  std::thread::id caller = std::this_thread::get_id();

  // Whether the rows were coded as differences from the sample before. The
  // predictor is one of the LZW and deflate codings: rows stored otherwise
  // are the samples themselves whatever the tag says (a tool that
  // decompressed a page may leave it), as libtiff reads them.
  const bool predicted = v.Predictor == 2 && (v.Compression == Compression::LZW ||
                                              v.Compression == Compression::Deflate ||
                                              v.Compression == Compression::DeflateOld);

  // YCbCr to RGB, by code value: luma scaled to 0..255, and the chroma
  // terms of red, green and blue.
  int32_t sub_h = 1, sub_v = 1;
  float luma[256], cr_red[256], cb_blue[256], cr_green[256], cb_green[256];

  // The layout code of the scan-line conversion that turns this page's rows
  // into the image's (through the file's colour profile when colour
  // management is on), -1 for rows converted here alone: RGB of 8 or 16
  // bits without alpha, inverted ink, CIE Lab.
  int32_t scanline_code = -1;
  // Rows go through the file's profile: its transform is cached from row
  // to row, so the blocks are decoded one after another.
  bool managed = false;

  int32_t ScanlineCode() const {
    if (fmt != ieRGB24 || v.Compression == Compression::JPEG) return -1;
    switch (pm) {
      case Photometric::RGB:
        // Alpha samples (and the colours they premultiply) are read here.
        if (spp < 3 || (v.ReadAlpha && spp >= 4)) return -1;
        return bps == 8 ? iccRGB8 : bps == 16 ? iccRGB16LE : -1;
      case Photometric::Separated:
        return spp >= 4 && (bps == 8 || bps == 16) ? iccCMYKInv8 : -1;
      case Photometric::CIELab:
        return spp >= 3 && bps == 8 ? iccLab8 : -1;
      default:
        return -1;
    }
  }

  // Row of w pixels from their samples through the scan-line conversion
  // into Line: red, green, blue bytes; 16-bit words little-endian (the
  // samples are in the machine's order by now); ink inverted, of 16-bit
  // samples the high byte; CIE Lab as stored. Extra samples are skipped.
  void ConvertScanline(int32_t w, TBlockWork& work) const {
    const int32_t out_bytes = scanline_code == iccRGB16LE ? 6 : scanline_code == iccCMYKInv8 ? 4 : 3;
    work.scanline.resize(static_cast<size_t>(w) * out_bytes);
    uint8_t* o = work.scanline.data();
    const uint16_t* sm = work.samples.data();
    for (int32_t x = 0; x < w; ++x, sm += spp) {
      if (scanline_code == iccRGB16LE) {
        for (int k = 0; k < 3; ++k) {
          *o++ = static_cast<uint8_t>(sm[k]);
          *o++ = static_cast<uint8_t>(sm[k] >> 8);
        }
      } else if (scanline_code == iccCMYKInv8) {
        // The inks of a page with associated alpha are premultiplied by it.
        const bool premultiplied = v.AlphaMask && Associated() && spp >= 5;
        for (int k = 0; k < 4; ++k)
          *o++ = static_cast<uint8_t>(255 - Scale(premultiplied ? Unpremultiply(sm[k], sm[4]) : sm[k]));
        if (v.AlphaMask && spp >= 5) work.alpha_line[x] = Scale(sm[4]);
      } else {
        for (int k = 0; k < 3; ++k) *o++ = static_cast<uint8_t>(sm[k]);
      }
    }
    ConvertScanlineICC(work.scanline.data(), scanline_code, work.line.data(), v.Params, w, iccBGR8);
  }

  bool Planar() const { return v.PlanarConfiguration == 2 && spp > 1; }
  bool IsCCITT() const {
    return v.Compression == Compression::CCITTHuffman || v.Compression == Compression::CCITTGroup3 ||
           v.Compression == Compression::CCITTGroup4;
  }
  // Chunky YCbCr data come in units of a block of sub_h x sub_v luma
  // samples followed by one Cb and one Cr (TIFF 6.0, section 21).
  bool YCbCrUnits() const { return pm == Photometric::YCbCr && v.Compression != Compression::JPEG && !Planar(); }
  int64_t RowLength(int32_t w) const {
    return ((int64_t{Planar() ? 1 : spp} * w * bps) + 7) / 8;
  }
  bool Associated() const { return v.ExtraSamples == ExtraSample::Associated; }

  void PrepareYCbCr() {
    auto valid = [](int32_t n) { return n == 1 || n == 2 || n == 4; };
    sub_h = valid(v.YCbCrSubsampling[0]) ? v.YCbCrSubsampling[0] : 2;
    sub_v = valid(v.YCbCrSubsampling[1]) ? v.YCbCrSubsampling[1] : 2;
    double lr = v.YCbCrCoefficients[0], lg = v.YCbCrCoefficients[1], lb = v.YCbCrCoefficients[2];
    if (!(lr > 0 && lg > 0 && lb > 0 && lr < 1 && lb < 1)) lr = 0.299, lg = 0.587, lb = 0.114;
    const double* rbw = v.ReferenceBlackWhite;
    auto scale = [&](int32_t code, int32_t k, double range) {
      const double span = rbw[2 * k + 1] - rbw[2 * k];
      return (code - rbw[2 * k]) * range / (span != 0 ? span : 1);
    };
    const double d1 = 2 - 2 * lr, d3 = 2 - 2 * lb, d2 = d1 * lr / lg, d4 = d3 * lb / lg;
    for (int32_t i = 0; i < 256; ++i) {
      const double cb = scale(i, 1, 127), cr = scale(i, 2, 127);
      luma[i] = static_cast<float>(scale(i, 0, 255));
      cr_red[i] = static_cast<float>(d1 * cr);
      cb_blue[i] = static_cast<float>(d3 * cb);
      cr_green[i] = static_cast<float>(d2 * cr);
      cb_green[i] = static_cast<float>(d4 * cb);
    }
  }

  // True when a row conversion covers the page's layout.
  bool Covered() const { return LayoutCovered(v, fmt); }

  void Fail(const TIEReason& reason) {
    std::lock_guard<std::mutex> hold(fail_lock);
    pr.Refuse(reason);
  }

  // A fault met in row y's data: What says what it is. The lowest such row
  // of the page is the page's first fault, whatever order the blocks ran
  // in.
  void Damaged(int64_t y, TTiffReason what) {
    std::lock_guard<std::mutex> hold(fail_lock);
    if (y >= damaged_row.load()) return;
    damaged_row.store(y);
    damage = what;
  }

  // The block at row Y0 gave the first Given of its rows.
  void Given(int64_t y0, int64_t given) {
    const auto band = static_cast<size_t>(y0 / band_rows);
    if (band >= given_to.size()) return;
    std::atomic<int64_t>& to = given_to[band];
    for (int64_t seen = to.load(std::memory_order_relaxed);
         y0 + given > seen && !to.compare_exchange_weak(seen, y0 + given, std::memory_order_relaxed);) {
    }
  }

  // The rows from the top the view shows: down to the last row a band's
  // blocks gave.
  int64_t DecodedRows() const {
    int64_t last = 0;
    for (size_t b = 0; b < given_to.size(); ++b) {
      const int64_t to = given_to[b].load(std::memory_order_relaxed);
      if (to > static_cast<int64_t>(b) * band_rows) last = std::max(last, to);
    }
    return std::min<int64_t>(last, H);
  }

  // What a block's byte count says of its data where the file cannot hold
  // them: the count is 0 (the file lists no data for it), or it reaches
  // past the end of the stream. A block that begins past the end has none
  // of its data either way.
  enum class TCountFault : uint8_t { None, Zero, PastEnd };
  TCountFault CountFault(uint32_t offset, const uint32_t* count) const {
    const int64_t at = base + offset;
    if (!count || at < 0 || at >= size) return TCountFault::None;
    if (*count == 0) return TCountFault::Zero;
    return at + int64_t{*count} > size ? TCountFault::PastEnd : TCountFault::None;
  }

  // Rows past those the decoders gave are left blank, as a page with no
  // data there shows (white for a fax page), and so are the rows of strips
  // that gave none above them. The rows they gave past the first damaged
  // one are shown as they are, as libtiff's tools show them, and the page's
  // first fault is reported with its row, so that the rows counted the
  // file's are those above it.
  void EndAtDamage() {
    const int64_t bad = damaged_row.load();
    if (bad > H) return;
    const int64_t shown = std::max(bad, DecodedRows());
    if (v.Params) v.Params->DecodedRows = static_cast<int32_t>(shown);
    const TIEReason reason = TIFFReason(damage, bad, H, shown > bad + 1 ? shown : 0);
    const bool unwritten_above = !row_done.empty() && std::any_of(row_done.begin() + bad, row_done.begin() + shown,
                                                                  [](uint8_t done) { return done == 0; });
    if (shown >= H && !unwritten_above) return pr.ReportFault(reason, bad);
    TBlockWork work;
    BlankRow(work);
    // A blank of zeros need not be written where nothing was: rows no block
    // reached are zeros already in memory allocated afresh, and a page
    // claimed far larger than its data costs the rows its data gave.
    const bool zeros = BlankIsUnwritten(work);
    if (zeros) {
      const int64_t last = std::min<int64_t>(H, reached.load());
      for (int64_t y = shown; y < last; ++y)
        if (row_done.empty() || row_done[static_cast<size_t>(y)]) PasteRow(W, 0, static_cast<int32_t>(y), work);
      return pr.ReportFault(reason, bad);
    }
    if (!row_done.empty())
      for (int64_t y = bad; y < shown;) {
        int64_t end = y;
        while (end < shown && !row_done[static_cast<size_t>(end)]) ++end;
        FillRows(y, end, work);
        y = end + 1;
      }
    FillRows(shown, H, work);
    pr.ReportFault(reason, bad);
  }

  // One blank row of the page, converted: white for a fax page.
  void BlankRow(TBlockWork& work) const {
    if (fmt == ieMono1 || IsCCITT()) {
      // The conversion takes a row of every sample of each pixel: for a
      // page in planes, that is the rows of all its planes, not of one.
      const std::vector<uint8_t> blank(static_cast<size_t>((int64_t{spp} * W * bps + 7) / 8), IsCCITT() ? 0xFF : 0);
      ConvertRow(blank.data(), W, work);
      if (v.AlphaMask) work.alpha_line.assign(static_cast<size_t>(W), 255);
    } else {
      work.line.assign(static_cast<size_t>(W) * BytesPerPixel(fmt), 0);
      work.alpha_line.assign(static_cast<size_t>(W), 0);
    }
  }
  // Whether the blank row in Work is what the page's rows hold where
  // nothing wrote them.
  bool BlankIsUnwritten(const TBlockWork& work) const {
    return bmp->UnwrittenRowsAreZero() && std::all_of(work.line.begin(), work.line.end(), IsZero) &&
           std::all_of(work.alpha_line.begin(), work.alpha_line.end(), IsZero);
  }
  // Whether the page's blank is what its rows hold unwritten (known before
  // its blocks are decoded): a fax block then leaves the rows its codes did
  // not give as they are.
  bool blank_is_unwritten = false;

  // Puts Line (a row of W pixels) into rows From to To - 1: the first row
  // pasted, the others copies of it, in a few copies that double each time
  // where the rows lie in one block of memory. A page claimed far longer
  // than its data is blanked at the cost of its memory, not of a row's
  // work for each of its rows.
  void FillRows(int64_t from, int64_t to, const TBlockWork& work) {
    if (from >= to) return;
    PasteRow(W, 0, static_cast<int32_t>(from), work);
    int64_t block_bytes = 0;
    if (v.AlphaMask || !bmp->RowsBlock(block_bytes)) {
      for (int64_t y = from + 1; y < to; ++y) PasteRow(W, 0, static_cast<int32_t>(y), work);
      return;
    }
    // Row 0 is the last in the block: rows From + 1 to To - 1 lie below
    // row From, each right before the one above it.
    const int64_t len = bmp->RowLen(), all = len * (to - from);
    uint8_t* const low = bmp->GetScanline(static_cast<int32_t>(to - 1));
    uint8_t* const end = low + all;
    for (int64_t done = len; done < all;) {
      const int64_t n = std::min(done, all - done);
      std::memcpy(end - done - n, end - done, static_cast<size_t>(n));
      done += n;
    }
    if (!row_done.empty()) std::fill(row_done.begin() + from, row_done.begin() + to, uint8_t{1});
    for (int64_t seen = reached.load(std::memory_order_relaxed);
         to > seen && !reached.compare_exchange_weak(seen, to, std::memory_order_relaxed);) {
    }
  }
  static bool IsZero(uint8_t b) { return b == 0; }

  // The block's bytes into Out: its byte count when that is given, non-zero
  // and inside the stream (blocks may share bytes), else up to where the
  // next block begins; no more than Most, what its rows can use.
  void ReadBlock(uint32_t offset, const uint32_t* count, TStripBuffer& out, TReadWindow& window,
                 int64_t most = INT64_MAX) {
    out.Clear();
    const int64_t at = base + offset;
    if (at < 0 || at >= size) return;
    {
      std::lock_guard<std::mutex> hold(read_lock);
      const int64_t n = std::min(ends.End(at, count) - at, most);
      bytes_read += n;
      if (bytes_read > read_allowance) {
        wasted = true;
      } else {
        out.Shrink(ReadAt(at, n, out.Reserve(n), window));
      }
    }
    if (wasted) return Fail(IECommonReason(TIECommonReason::ClaimTooLargeForData, W, H));
    if (v.FillOrder == 2)
      for (int64_t i = 0; i < out.size(); ++i) out.data()[i] = ReverseBitsByte(out.data()[i]);
  }

  // Reads N bytes at At into P, under read_lock, through Window when the
  // block is small and follows the one before; the bytes read (fewer where
  // the stream ends). A block that holds nothing reads nothing (its buffer
  // may be none at all).
  int64_t ReadAt(int64_t At, int64_t N, uint8_t* P, TReadWindow& Window) {
    if (N <= 0) return 0;
    const bool small = N <= TReadWindow::kBytes / 8;
    const bool inside = At >= Window.at && At + N <= Window.at + Window.size;
    // A block follows the one before when it begins where that one ended or
    // a little after it: past the same tile's blocks of the page's other
    // planes, or a writer's padding. Blocks laid in no order (as writers that
    // code them in parallel lay them) are read alone: a window read for each
    // would cost the page's allowance of reads before its last row.
    const int64_t gap = At - Window.last_end;
    const bool follows = gap >= 0 && gap <= kMaxSamples * (N + 1);
    Window.last_end = At + N;
    if (!small || (!inside && !follows)) return ReadAll(At, N, P);
    if (!inside) {
      Window.bytes.resize(static_cast<size_t>(TReadWindow::kBytes));
      Window.at = At;
      Window.size = ReadAll(At, TReadWindow::kBytes, Window.bytes.data());
      // Blocks laid to move the window to and fro read it again and again:
      // its bytes count with the page's reads.
      bytes_read += Window.size;
    }
    const int64_t got = std::clamp<int64_t>(Window.at + Window.size - At, 0, N);
    std::memcpy(P, Window.bytes.data() + (At - Window.at), static_cast<size_t>(got));
    return got;
  }
  int64_t ReadAll(int64_t At, int64_t N, uint8_t* P) {
    s->SetPosition(At);
    int64_t got = 0;
    while (got < N) {
      const int64_t k = s->Read(P + got, N - got);
      if (k <= 0) break;
      got += k;
    }
    return got;
  }

  // Decompresses Rows rows of L bytes into Out (zeros where the data end
  // early: Out is reused from block to block, and what a damaged block shows
  // must not depend on the blocks decoded before it). False on undecodable
  // data.
  bool Decompress(const TStripBuffer& in, int64_t L, int32_t rows, int32_t w, TStripBuffer& out,
                  TBlockWork& work) {
    const int64_t total = L * rows;
    // The image was judged by the data of the whole file; a tile wider than
    // the image is judged by its own data.
    const int64_t data = in.size();
    if (w > W && (IsCCITT() ? rows > kMaxCCITTRowsPerByte * data + 1 && total > kIESmallImageBytes
                            : !IEDataCanHold(total, data, MaxExpansion(v.Compression)))) {
      Fail(IECommonReason(TIECommonReason::ClaimTooLargeForData, W, H));
      return false;
    }
    if (!Decodable(v.Compression)) return false;
    // Every byte of the rows is written below, by the block's step.
    uint8_t* o = out.Reserve(total);
    if (in.empty()) {
      // The block lies past the end of the file: none of its rows are there.
      std::memset(o, 0, static_cast<size_t>(total));
      work.Bad(0, TTiffReason::DataEndsEarly);
      work.Gap(0);
      return true;
    }
    const TCodedBlock block{in.data(), data, o, L, rows, w, total};
    switch (v.Compression) {
      case Compression::None: return CopyUncompressed(block, work);
      case Compression::PackBits: return UnpackPackBits(block, work);
      case Compression::LZW: return DecodeLZW(block, v.LZWDecompress, work);
      case Compression::Deflate:
      case Compression::DeflateOld: return Inflate(block, work);
      case Compression::CCITTHuffman: return DecodeCCITTHuffman(block, bps, work);
      case Compression::CCITTGroup3:
      case Compression::CCITTGroup4: return DecodeCCITTFax(block, v, work);
      // JPEG blocks are decoded whole by JPEGBlock and never come here.
      default: return false;
    }
  }

  // Unpacks the w samples x spp of a chunky row into Samples, undoing the
  // horizontal predictor.
  void Unpack(const uint8_t* row, int32_t w, std::vector<uint16_t>& samples) const {
    const int64_t n = int64_t{w} * spp;
    samples.resize(static_cast<size_t>(n));
    if (bps == 8) {
      for (int64_t i = 0; i < n; ++i) samples[i] = row[i];
    } else if (bps == 16) {
      for (int64_t i = 0; i < n; ++i)
        samples[i] = v.BigEndian ? LoadBE16(row + 2 * i) : LoadLE16(row + 2 * i);
    } else {
      int64_t bit = 0;
      for (int64_t i = 0; i < n; ++i) {
        uint32_t x = 0;
        for (int32_t k = 0; k < bps; ++k, ++bit) x = x << 1 | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
        samples[i] = static_cast<uint16_t>(x);
      }
    }
    // The fax decoders give 1 for white, as the bilevel bitmap keeps it;
    // the file's samples are 1 for black (an index into a palette, say).
    if (IsCCITT())
      for (uint16_t& sample : samples) sample ^= 1;
    if (predicted && (bps == 8 || bps == 16)) {
      const uint32_t mask = bps == 8 ? 0xFF : 0xFFFF;
      for (int64_t i = spp; i < n; ++i)
        samples[i] = static_cast<uint16_t>((samples[i] + samples[i - spp]) & mask);
    }
  }

  uint8_t Scale(uint32_t x) const {
    if (bps == 8) return static_cast<uint8_t>(x);
    if (bps == 16) return static_cast<uint8_t>(x >> 8);
    // Samples of fewer bits stretch to the full range (4 bits: 0, 17, ..,
    // 255), as every other reader shows them.
    return static_cast<uint8_t>(x * 255 / ((1u << bps) - 1));
  }

  // A colour sample premultiplied by alpha A (associated alpha) back to its
  // own value, rounded; a transparent pixel keeps no colour.
  uint32_t Unpremultiply(uint32_t c, uint32_t a) const {
    if (a == 0) return 0;
    const uint32_t max = (1u << bps) - 1;
    return std::min<uint32_t>(max, static_cast<uint32_t>((uint64_t{c} * max + a / 2) / a));
  }

  // Converts one chunky row of w pixels into Line (the bitmap's pixel
  // format) and AlphaLine.
  void ConvertRow(const uint8_t* row, int32_t w, TBlockWork& work) const {
    const bool alpha = v.AlphaMask != nullptr;
    std::vector<uint8_t>& line = work.line;
    if (fmt == ieMono1) {
      const int64_t n = (w + 7) / 8;
      line.assign(row, row + n);
      if ((pm == 0) != IsCCITT())
        for (uint8_t& b : line) b = static_cast<uint8_t>(~b);
      return;
    }
    // 8-bit RGB, the common photograph, straight into the bitmap's blue,
    // green, red order: the same bytes as the road through the samples and
    // the scan-line conversion, in one pass.
    if (scanline_code == iccRGB8 && spp == 3 && !alpha && !managed && !IsCCITT()) {
      line.resize(static_cast<size_t>(w) * 3);
      uint8_t* o = line.data();
      if (predicted) {
        uint8_t r = 0, g = 0, b = 0;
        for (int32_t x = 0; x < w; ++x, row += 3, o += 3) {
          r = static_cast<uint8_t>(r + row[0]);
          g = static_cast<uint8_t>(g + row[1]);
          b = static_cast<uint8_t>(b + row[2]);
          o[0] = b;
          o[1] = g;
          o[2] = r;
        }
      } else {
        for (int32_t x = 0; x < w; ++x, row += 3, o += 3) {
          o[0] = row[2];
          o[1] = row[1];
          o[2] = row[0];
        }
      }
      return;
    }
    Unpack(row, w, work.samples);
    const int32_t bp = BytesPerPixel(fmt);
    line.resize(static_cast<size_t>(w) * bp);
    if (alpha) work.alpha_line.assign(static_cast<size_t>(w), 255);
    if (scanline_code >= 0) return ConvertScanline(w, work);
    uint8_t* alpha_line = work.alpha_line.data();
    const bool unpremultiply = alpha && Associated();
    const uint16_t* sm = work.samples.data();
    for (int32_t x = 0; x < w; ++x, sm += spp) {
      uint8_t* out = &line[static_cast<size_t>(x) * bp];
      TRGB c{0, 0, 0};
      switch (pm) {
        case Photometric::RGB:
          if (spp == 1) {  // 16-bit 5-5-5
            const uint16_t q = sm[0];
            c = MakeRGBTriple(static_cast<uint8_t>((q >> 10) << 3), static_cast<uint8_t>(((q >> 5) & 31) * 8),
                              static_cast<uint8_t>((q & 31) * 8));
          } else {
            uint32_t r = sm[0], g = sm[1], b = sm[2];
            if (alpha && spp >= 4) {
              alpha_line[x] = Scale(sm[3]);
              if (unpremultiply) r = Unpremultiply(r, sm[3]), g = Unpremultiply(g, sm[3]), b = Unpremultiply(b, sm[3]);
            }
            if (fmt == ieRGB48) {
              const TRGB48 w48{sm[0], sm[1], sm[2]};
              std::memcpy(out, &w48, sizeof w48);
            }
            c = MakeRGBTriple(Scale(r), Scale(g), Scale(b));
          }
          break;
        case Photometric::Palette:
          if (fmt == iePalette8) {
            out[0] = static_cast<uint8_t>(sm[0]);
            continue;
          }
          if (sm[0] < v.Palette.size()) c = v.Palette[sm[0]];
          // Alpha marked as such is opacity; an unmarked extra sample is
          // read as transparency, as files of this reader's past hold it.
          if (alpha && spp >= 2)
            alpha_line[x] = v.ExtraSamples == ExtraSample::Unspecified ? static_cast<uint8_t>(255 - Scale(sm[1]))
                                                                       : Scale(sm[1]);
          break;
        case Photometric::WhiteIsZero:
        case Photometric::BlackIsZero: {
          if (fmt == ieGray16) {
            const uint16_t g = pm == 0 ? static_cast<uint16_t>(~sm[0]) : sm[0];
            std::memcpy(out, &g, 2);
            continue;
          }
          uint32_t value = sm[0];
          if (alpha && spp >= 2 && unpremultiply && pm == Photometric::BlackIsZero)
            value = Unpremultiply(value, sm[1]);
          uint8_t g = Scale(value);
          if (bps == 16 && v.Software.compare(0, 15, "Look@Molli v1.1") == 0)
            g = static_cast<uint8_t>(std::min<uint32_t>(value >> 4, 255));
          if (pm == 0) g = static_cast<uint8_t>(255 - g);
          c = TRGB{g, g, g};
          if (alpha && spp >= 2) alpha_line[x] = Scale(sm[1]);
          break;
        }
        case Photometric::Separated: {
          uint32_t ink[4] = {sm[0], sm[1], sm[2], sm[3]};
          if (alpha && spp >= 5) {
            alpha_line[x] = Scale(sm[4]);
            if (unpremultiply)
              for (uint32_t& i : ink) i = Unpremultiply(i, sm[4]);
          }
          const TCMYK k{static_cast<uint8_t>(255 - Scale(ink[0])), static_cast<uint8_t>(255 - Scale(ink[1])),
                        static_cast<uint8_t>(255 - Scale(ink[2])), static_cast<uint8_t>(255 - Scale(ink[3]))};
          if (fmt == ieCMYK) {
            std::memcpy(out, &k, 4);
            continue;
          }
          c = CMYKToRGB(k);
          break;
        }
        case Photometric::CIELab:
          c = CIELabToRGB(TCIELab{static_cast<uint8_t>(sm[0]), static_cast<int8_t>(sm[1]),
                                  static_cast<int8_t>(sm[2])});
          break;
        case Photometric::YCbCr: {
          const float y = luma[sm[0]];
          c = MakeRGBTriple(ClampByte(y + cr_red[sm[2]]), ClampByte(y - cr_green[sm[2]] - cb_green[sm[1]]),
                            ClampByte(y + cb_blue[sm[1]]));
          break;
        }
        default:
          break;
      }
      switch (fmt) {
        case ieRGB24: std::memcpy(out, &c, 3); break;
        case ieGray8: out[0] = c.r; break;
        default: break;
      }
    }
  }

  // Puts Line (w pixels) into image row y at pixel column x0, clipped.
  void PasteRow(int32_t w, int32_t x0, int32_t y, const TBlockWork& work) {
    if (y < 0 || y >= H || x0 >= W) return;
    const int32_t n = std::min(w, W - x0);
    const std::vector<uint8_t>& line = work.line;
    for (int64_t seen = reached.load(std::memory_order_relaxed);
         y >= seen && !reached.compare_exchange_weak(seen, int64_t{y} + 1, std::memory_order_relaxed);) {
    }
    uint8_t* dst = bmp->GetScanline(y);
    if (!row_done.empty() && x0 == 0) {
      // A strip narrower than the page (a JPEG frame of fewer columns)
      // leaves the rest of its rows blank.
      if (n < W) std::memset(dst, 0, static_cast<size_t>(bmp->RowLen()));
      row_done[static_cast<size_t>(y)] = 1;
    }
    if (fmt == ieMono1) {
      const int32_t whole = x0 % 8 == 0 ? n / 8 : 0;
      std::memcpy(dst + x0 / 8, line.data(), static_cast<size_t>(whole));
      for (int32_t x = whole * 8; x < n; ++x) {
        const int32_t X = x0 + x;
        const bool bit = (line[x >> 3] >> (7 - (x & 7))) & 1;
        dst[X >> 3] = static_cast<uint8_t>(bit ? dst[X >> 3] | (0x80 >> (X & 7)) : dst[X >> 3] & ~(0x80 >> (X & 7)));
      }
      return;
    }
    const int32_t bp = BytesPerPixel(fmt);
    std::memcpy(dst + static_cast<int64_t>(x0) * bp, line.data(), static_cast<size_t>(n) * bp);
    if (v.AlphaMask)
      std::memcpy(v.AlphaMask->GetScanline(y) + x0, work.alpha_line.data(), static_cast<size_t>(n));
  }

  // The rows of a page of strips that a strip (or the blank below damage)
  // wrote whole, each by one thread: the others are cleared at the end, so
  // that the page's memory may be the last picture's, taken again as it is.
  std::vector<uint8_t> row_done;
  // One past the last row any block wrote (of any thread): the rows from
  // there on are as the page's memory was allocated.
  std::atomic<int64_t> reached{0};

  // Clears the rows nothing wrote (unless they are zeros already, untouched)
  // and tells the bitmap every row is the page's.
  void SettleRows() {
    if (row_done.empty()) return;
    const int64_t bytes = bmp->RowLen();
    if (!bmp->UnwrittenRowsAreZero())
      for (int32_t y = 0; y < H; ++y)
        if (!row_done[static_cast<size_t>(y)]) std::memset(bmp->GetScanline(y), 0, static_cast<size_t>(bytes));
    bmp->RowsWritten(H);
    bmp->EndRowWrites();
  }

  // Progress is reported on the calling thread only: its routine may touch
  // windows.
  // The routine hears of each new percent once: a page of a million
  // one-row strips would otherwise call it a million times.
  int32_t reported = -1;
  void RowsDone(int64_t n) {
    const int64_t done = rows_done.fetch_add(n, std::memory_order_relaxed) + n;
    if (std::this_thread::get_id() != caller) return;
    const auto percent = static_cast<int32_t>(Trunc(static_cast<double>(done) * pr.Per1));
    if (percent != reported) {
      reported = percent;
      pr.Report(done);
    }
    PrefaultAhead(done);
  }

  // The decoding threads go down the page in bands of blocks: workers bring
  // the rows' pages in ahead of them, as far as the rows done and what the
  // page's data would give at a plain picture's ratio beyond them, so that
  // the page's memory follows what its data have given, not what its
  // header claims. Called on the calling thread only.
  int64_t prefaulted = 0;
  void PrefaultAhead(int64_t Done) {
    const int64_t page = SaturatedProduct({bmp->RowLen(), int64_t{H}});
    const int64_t most = std::min(page, SaturatedProduct({Done, bmp->RowLen()}) +
                                            SaturatedProduct({kPrefaultedPerDataByte, size - base}));
    if (most < page && most < prefaulted + kPrefaultStep) return;
    if (most <= prefaulted) return;
    prefaulted = most;
    bmp->PrefaultRows(most);
  }

  // The pixels of a chunky YCbCr row k of a block of w pixels from its
  // units, as one Y, Cb, Cr triple each.
  const uint8_t* ExpandYCbCrRow(const uint8_t* units, int64_t unit_row_length, int32_t k, int32_t w,
                                TBlockWork& work) const {
    const int32_t unit = sub_h * sub_v + 2;
    const uint8_t* src = units + (k / sub_v) * unit_row_length;
    const int32_t sub_row = k % sub_v;
    work.chunky.resize(static_cast<size_t>(w) * spp);
    uint8_t* out = work.chunky.data();
    for (int32_t x = 0; x < w; ++x, out += spp) {
      const uint8_t* u = src + static_cast<int64_t>(x / sub_h) * unit;
      out[0] = u[sub_row * sub_h + x % sub_h];
      out[1] = u[sub_h * sub_v];
      out[2] = u[sub_h * sub_v + 1];
    }
    return work.chunky.data();
  }

  // Decodes one block (a strip or a tile) of r rows of w pixels at (x0, y0).
  void Block(const TBlockRefs& blocks, int32_t w, int32_t r, int32_t x0, int32_t y0, TBlockWork& work) {
    if (v.Compression == Compression::JPEG) return JPEGBlock(blocks[0], w, r, x0, y0, work);
    // Rows of a tile below the image are not decoded.
    r = std::min(r, H - y0);
    if (r <= 0) return;
    work.bad_row = -1;
    work.gap_row = -1;
    work.raw.resize(blocks.size());
    work.rows.resize(blocks.size());
    work.windows.resize(blocks.size());
    bool any_data = false, count_zero = false, count_past_end = false;
    int64_t L = RowLength(w);
    int32_t coded_rows = r;
    if (YCbCrUnits()) {
      L = ((int64_t{w} + sub_h - 1) / sub_h) * (sub_h * sub_v + 2);
      coded_rows = (r + sub_v - 1) / sub_v;
    }
    const bool plain = v.Compression == Compression::None && w <= W;
    for (size_t p = 0; p < blocks.size(); ++p) {
      // Uncompressed rows are the block's bytes as read, read where the
      // rows are kept: the thread's blocks all go through one buffer
      // rather than two taking turns, which would take twice the fresh
      // memory.
      TStripBuffer& in = plain ? work.rows[p] : work.raw[p];
      // Uncompressed rows take no more than their bytes: strips without
      // byte counts that share one row would each read to the file's end.
      ReadBlock(blocks[p].first, blocks[p].second, in, work.windows[p],
                v.Compression == Compression::None ? L * coded_rows : INT64_MAX);
      any_data = any_data || !in.empty();
      const TCountFault count = CountFault(blocks[p].first, blocks[p].second);
      count_zero = count_zero || count == TCountFault::Zero;
      count_past_end = count_past_end || count == TCountFault::PastEnd;
      if (pr.IsAborting()) return;
    }
    // A count of 0 lists no data for the block: what is read for it (up to
    // where the next block begins) is not the file's for sure. A block that
    // lies past the end of the file has none of its rows, and nothing is
    // reserved for them. The blocks below either are decoded all the same.
    if (count_zero) Damaged(y0, TTiffReason::CorruptData);
    if (!any_data) {
      Damaged(y0, TTiffReason::DataEndsEarly);
      return Given(y0, 0);
    }
    for (size_t p = 0; p < blocks.size(); ++p) {
      if (plain && work.rows[p].size() >= L * coded_rows) continue;
      if (plain) std::swap(work.raw[p], work.rows[p]);
      // A block its compression's decoder cannot take here (a refusal of
      // its own given already).
      if (!Decompress(work.raw[p], L, coded_rows, w, work.rows[p], work)) {
        if (!pr.IsAborting()) Fail(TIFFReason(TTiffReason::UnreadCompression, v.Compression));
        return;
      }
    }
    // A coded row of YCbCr units holds sub_v rows of the image. Libtiff's
    // tools read a tile whole or not at all: a damaged tile's rows are not
    // the file's, and neither are those of the tiles beside it.
    const int32_t unit = YCbCrUnits() ? sub_v : 1;
    if (work.bad_row >= 0) Damaged(TIFFIsTiled(v) ? y0 : int64_t{y0} + int64_t{work.bad_row} * unit, work.bad_what);
    const int64_t given = work.gap_row < 0 ? r : std::min<int64_t>(r, int64_t{work.gap_row} * unit);
    // A count past the end of the file: its rows are read from the bytes
    // there are, but the file does not hold what it lists for them, so the
    // rows below them are not the file's.
    if (count_past_end) Damaged(y0 + given, TTiffReason::DataEndsEarly);
    Given(y0, given);
    if (any_data) blocks_with_data.fetch_add(1, std::memory_order_relaxed);
    const int32_t bytes = bps / 8;
    // Only the pixels inside the image are converted: a tile may be far
    // wider than the image it is part of.
    const int32_t seen = std::min(w, W - x0);
    if (seen <= 0) return;
    // A fax block's rows past those its codes gave are not in its buffer:
    // they are white, as the rows below the page's damage are shown.
    const int64_t kept = IsCCITT() ? given : r;
    for (int32_t k = 0; k < kept; ++k) {
      const uint8_t* row;
      if (YCbCrUnits()) {
        row = ExpandYCbCrRow(work.rows[0].data(), L, k, seen, work);
      } else if (blocks.size() == 1) {
        row = work.rows[0].data() + k * L;
      } else {
        // Interleave the planes' samples: whole bytes, or bit fields for
        // samples of fewer than 8 bits (the alpha plane among them).
        const size_t planes = blocks.size();
        work.chunky.assign(static_cast<size_t>(L) * planes, 0);
        if (bytes >= 1) {
          for (int32_t x = 0; x < seen; ++x)
            for (size_t p = 0; p < planes; ++p)
              std::memcpy(&work.chunky[(static_cast<size_t>(x) * planes + p) * bytes],
                          work.rows[p].data() + k * L + static_cast<int64_t>(x) * bytes, static_cast<size_t>(bytes));
        } else {
          const uint32_t mask = (1u << bps) - 1;
          for (size_t p = 0; p < planes; ++p) {
            const uint8_t* src = work.rows[p].data() + k * L;
            for (int64_t x = 0; x < seen; ++x) {
              const int64_t from = x * bps, to = (x * static_cast<int64_t>(planes) + static_cast<int64_t>(p)) * bps;
              const uint32_t sample = (src[from >> 3] >> (8 - bps - (from & 7))) & mask;
              work.chunky[static_cast<size_t>(to >> 3)] |= static_cast<uint8_t>(sample << (8 - bps - (to & 7)));
            }
          }
        }
        row = work.chunky.data();
      }
      ConvertRow(row, seen, work);
      PasteRow(seen, x0, y0 + k, work);
      RowsDone(1);
      if (pr.IsAborting()) return;
    }
    if (kept < r) WhiteFaxRows(seen, x0, y0 + static_cast<int32_t>(kept), y0 + r, work);
  }

  // Rows From to To - 1 of a fax block of w pixels at column x0, past
  // those its codes gave: white. A page of strips leaves them to be blanked
  // with the rows below its damage, as does any page whose memory holds the
  // blank unwritten, so that a length claimed past what the codes give costs
  // no work row by row. Elsewhere (a tile's rows) the first is pasted and
  // copied down: whole rows as the page's blank is, a tile's bytes of each
  // row where they are its own.
  void WhiteFaxRows(int32_t w, int32_t x0, int32_t from, int32_t to, TBlockWork& work) {
    if (!row_done.empty() || blank_is_unwritten || from >= to) return;
    const std::vector<uint8_t> white(static_cast<size_t>((int64_t{spp} * w * bps + 7) / 8), 0xFF);
    ConvertRow(white.data(), w, work);
    const int32_t n = std::min(w, W - x0), bp = BytesPerPixel(fmt);
    if (x0 == 0 && n == W) return FillRows(from, to, work);
    PasteRow(w, x0, from, work);
    // Bilevel tiles share the byte where they meet unless they begin on a
    // byte's first pixel and end on its last (or the row's).
    const bool own_bytes = fmt == ieMono1 ? x0 % 8 == 0 && (n % 8 == 0 || x0 + n == W) : bp > 0;
    if (!own_bytes || v.AlphaMask) {
      for (int32_t y = from + 1; y < to && !pr.IsAborting(); ++y) PasteRow(w, x0, y, work);
      return;
    }
    const int64_t begin = fmt == ieMono1 ? x0 / 8 : int64_t{x0} * bp, bytes = fmt == ieMono1 ? (n + 7) / 8 : int64_t{n} * bp;
    const uint8_t* first = bmp->GetScanline(from) + begin;
    // A copy: a row of a picture in a temporary file is mapped only until
    // the next is asked for.
    const std::vector<uint8_t> span(first, first + bytes);
    for (int32_t y = from + 1; y < to; ++y) std::memcpy(bmp->GetScanline(y) + begin, span.data(), span.size());
    for (int64_t seen = reached.load(std::memory_order_relaxed);
         to > seen && !reached.compare_exchange_weak(seen, int64_t{to}, std::memory_order_relaxed);) {
    }
  }

  // The JPEG colour space the page's photometric declares, -1 for none.
  int32_t DeclaredJpegSpace() const {
    switch (pm) {
      case Photometric::RGB: return JpegSpace::RGB;
      case Photometric::YCbCr: return JpegSpace::YCbCr;
      case Photometric::WhiteIsZero:
      case Photometric::BlackIsZero: return JpegSpace::Grey;
      case Photometric::Separated: return JpegSpace::CMYK;
      default: return -1;
    }
  }

  void JPEGBlock(const std::pair<uint32_t, const uint32_t*>& block, int32_t w, int32_t r, int32_t x0, int32_t y0,
                 TBlockWork& work) {
    work.raw.resize(1);
    work.windows.resize(1);
    TStripBuffer& in = work.raw[0];
    ReadBlock(block.first, block.second, in, work.windows[0]);
    if (pr.IsAborting()) return;
    // The block's data are not listed (a count of 0), not in the file (past
    // its end), or not all of them (a count past its end).
    const int32_t picture_rows = std::min(r, H - y0);
    const TCountFault count = CountFault(block.first, block.second);
    if (count == TCountFault::Zero) Damaged(y0, TTiffReason::CorruptData);
    if (in.empty()) {
      Damaged(y0, TTiffReason::DataEndsEarly);
      return Given(y0, 0);
    }
    TIEMemStream data(in.data(), static_cast<int64_t>(in.size()));
    std::unique_ptr<TIEMemStream> tables;
    if (!v.JPEGTables.empty())
      tables = std::make_unique<TIEMemStream>(v.JPEGTables.data(), static_cast<int64_t>(v.JPEGTables.size()));
    // The JPEG reader sizes the block by its own frame and judges that size
    // by its own data.
    TIEBitmap tmp;
    TIOParamsVals params(nullptr);
    bool aborting = false;
    TIEFaultLog faults;
    TIOProgressRec quiet;
    quiet.Aborting = &aborting;
    quiet.Faults = &faults;
    // The page's photometric says what the samples are: data written as RGB
    // often number their components in a way the JPEG library takes for
    // YCbCr, which would convert colours that need none.
    try {
      ReadJPEGStream(&data, tables.get(), &tmp, params, quiet, /*ParamsOnly=*/false,
                     /*RawYCbCr=*/false, /*ReadMetadata=*/false, /*InvertCMYK=*/true,
                     /*ApplyICC=*/false, DeclaredJpegSpace());
    } catch (const std::exception&) {
      aborting = true;  // tables the JPEG library refuses
    }
    // The first fault the JPEG reader met in the block's data is met in
    // the page at the block's rows; a block it could not begin to decode (its
    // data end before the first row, or are damaged before) is a fault at
    // the block's first row, with no row of it decoded.
    const std::optional<TIEFault> fault = faults.First();
    if (aborting || (fault && tmp.IsEmpty())) {
      Damaged(y0, fault && JPEGFaultIsDataEnd(fault->Reason, &data) ? TTiffReason::DataEndsEarly : TTiffReason::CorruptData);
      return Given(y0, 0);
    }
    // A fault met as the block's data were finished (after its last row)
    // is met in the block's last row in the picture, as a page's strips are
    // read row by row and finished with the last; a tile's, as any fault of
    // a tile, at its first.
    if (fault)
      Damaged(TIFFIsTiled(v) ? y0 : int64_t{y0} + std::clamp<int64_t>(fault->Row, 0, picture_rows - 1),
              JPEGFaultIsDataEnd(fault->Reason, &data) ? TTiffReason::DataEndsEarly : TTiffReason::CorruptData);
    if (tmp.PixelFormat() != fmt) tmp.ConvertFormat(fmt);
    const int32_t bp = BytesPerPixel(fmt);
    if (bp == 0) return Fail(TIFFReason(TTiffReason::UnreadLayout, v.SamplesPerPixel, v.BitsPerSample,
                                        v.PhotometricInterpretation));
    const int32_t rows = std::min({r, tmp.Height(), H - y0});
    const int32_t n = std::min(tmp.Width(), w);
    if (rows > 0 && n > 0) blocks_with_data.fetch_add(1, std::memory_order_relaxed);
    // Every row the JPEG reader gave, past a fault as well: the library
    // decodes what it can of damaged data, as libtiff's tools show it.
    if (count == TCountFault::PastEnd) Damaged(y0 + std::max(rows, 0), TTiffReason::DataEndsEarly);
    // A frame of fewer rows than the block has in the picture leaves the
    // rest without data: the block's data end there (a tile's, as any fault
    // of a tile, at its first row). A frame narrower than the block's
    // columns in the picture leaves the right of every row without data:
    // they end in its first. A frame taller than the block is cut to it, as
    // the last strip of a page often is.
    else if (tmp.Width() < std::min(w, W - x0))
      Damaged(y0, TTiffReason::DataEndsEarly);
    else if (tmp.Height() < picture_rows)
      Damaged(TIFFIsTiled(v) ? y0 : y0 + std::max(rows, 0), TTiffReason::DataEndsEarly);
    Given(y0, std::max(rows, 0));
    for (int32_t k = 0; k < rows; ++k) {
      const uint8_t* src = tmp.GetScanline(k);
      work.line.assign(src, src + static_cast<size_t>(n) * bp);
      work.alpha_line.assign(static_cast<size_t>(n), 255);
      PasteRow(n, x0, y0 + k, work);
      RowsDone(1);
    }
  }

  // Runs Count blocks through Decode(index, work), in parallel when the page
  // is large, its rows lie in memory and the blocks own their bytes of it. A
  // platform bitmap's rows (the view's own image) are memory as well; only
  // rows of a temporary file are mapped one at a time.
  template <typename DecodeOne>
  void RunBlocks(int64_t count, int64_t block_pixels, bool blocks_share_bytes, const DecodeOne& decode) {
    const bool in_memory = bmp->Location() != ieTempFile;
    const int64_t min_band = std::max<int64_t>(1, kPixelsPerThread / std::max<int64_t>(block_pixels, 1));
    const bool parallel = count > min_band && block_pixels >= kMinBlockPixelsOnThreads && in_memory &&
                          !blocks_share_bytes && !managed && TThreadPool::Shared().MaxThreads() > 1;
    if (!parallel) {
      TBlockWork work;
      for (int64_t i = 0; i < count && !pr.IsAborting(); ++i) decode(i, work);
      return;
    }
    // The pool hands out a few bands per thread: each band borrows a work
    // set and gives it back, so that buffers are made once per thread.
    std::mutex works_lock;
    std::vector<std::unique_ptr<TBlockWork>> idle;
    TThreadPool::Shared().ParallelFor(count, min_band, [&](int64_t first, int64_t last) {
      std::unique_ptr<TBlockWork> work;
      {
        std::lock_guard<std::mutex> hold(works_lock);
        if (!idle.empty()) {
          work = std::move(idle.back());
          idle.pop_back();
        }
      }
      if (!work) work = std::make_unique<TBlockWork>();
      for (int64_t i = first; i < last && !pr.IsAborting(); ++i) decode(i, *work);
      std::lock_guard<std::mutex> hold(works_lock);
      idle.push_back(std::move(work));
    });
  }

  void Strips() {
    const int32_t rps = v.RowsPerStrip > 0 ? v.RowsPerStrip : H;
    const int64_t per_plane = (int64_t{H} + rps - 1) / rps;
    const int32_t nplanes = Planar() ? spp : 1;
    // Strips listed: the page ends where the list does.
    int64_t count = per_plane;
    for (int32_t p = 0; p < nplanes; ++p)
      count = std::min<int64_t>(count, static_cast<int64_t>(v.StripOffsets.size()) - p * per_plane);
    if (count <= 0) return;
    // A list shorter than the page's rows need: the rows of the strips it
    // lists are kept, the page ends at the first row of none.
    if (count < per_plane) Damaged(count * rps, TTiffReason::NoStripListed);
    band_rows = rps;
    given_to = std::vector<std::atomic<int64_t>>(static_cast<size_t>(count));
    const std::vector<uint32_t>& counts = TIFFBlockByteCounts(v);
    RunBlocks(count, int64_t{W} * rps, false, [&](int64_t i, TBlockWork& work) {
      TBlockRefs& blocks = work.refs;
      blocks.clear();
      for (int32_t p = 0; p < nplanes; ++p) {
        const size_t at = static_cast<size_t>(p * per_plane + i);
        blocks.emplace_back(v.StripOffsets[at], at < counts.size() ? &counts[at] : nullptr);
      }
      const int32_t y = static_cast<int32_t>(i * rps);
      Block(blocks, W, std::min<int32_t>(rps, H - y), 0, y, work);
    });
  }

  void Tiles() {
    const std::vector<uint32_t>& offsets = TIFFBlockOffsets(v);
    const std::vector<uint32_t>& counts = TIFFBlockByteCounts(v);
    const int32_t tw = v.TileWidth, tl = v.TileLength;
    if (tw <= 0 || tl <= 0 || tw > 65536 || tl > 65536) return Fail(TIFFReason(TTiffReason::TileSize, tw, tl));
    const int64_t across = (int64_t{W} + tw - 1) / tw, down = (int64_t{H} + tl - 1) / tl;
    const int64_t per_plane = across * down;
    const int32_t nplanes = Planar() ? spp : 1;
    int64_t count = per_plane;
    for (int32_t p = 0; p < nplanes; ++p)
      count = std::min<int64_t>(count, static_cast<int64_t>(offsets.size()) - p * per_plane);
    if (count <= 0) return;
    // Likewise for the tiles: the page ends at the first row of tiles with
    // one missing.
    if (count < per_plane) Damaged(count / across * tl, TTiffReason::NoTileListed);
    band_rows = tl;
    given_to = std::vector<std::atomic<int64_t>>(static_cast<size_t>((count + across - 1) / across));
    // Bilevel tiles of a width that is no whole number of bytes share the
    // bytes where they meet.
    const bool share = fmt == ieMono1 && tw % 8 != 0;
    RunBlocks(count, int64_t{tw} * tl, share, [&](int64_t t, TBlockWork& work) {
      TBlockRefs& blocks = work.refs;
      blocks.clear();
      for (int32_t p = 0; p < nplanes; ++p) {
        const size_t at = static_cast<size_t>(p * per_plane + t);
        blocks.emplace_back(offsets[at], at < counts.size() ? &counts[at] : nullptr);
      }
      Block(blocks, tw, tl, static_cast<int32_t>(t % across * tw), static_cast<int32_t>(t / across * tl), work);
    });
  }
};

}  // namespace

namespace {

// Why the page's samples are none a TIFF file has (a depth of thousands of
// bits, no samples, more samples than depths listed), or more than this
// program reads; none when they are neither.
TIEReason ImpossibleSamplesReason(const TTIFFVars& Vars) {
  // Real pages have samples of 1 to 32 bits, 64 (double precision) and 128
  // (complex double precision); a count of samples (a 16-bit number) that
  // the page's list of depths does not match is a damaged count.
  using R = TTiffReason;
  const int32_t bps = Vars.BitsPerSample, spp = Vars.SamplesPerPixel;
  if (bps < 1 || (bps > 32 && bps != 64 && bps != 128)) return TIFFReason(R::ImpossibleDepth, bps);
  if (spp < 1) return TIFFReason(R::NoSamples);
  if (spp > kMaxSamples && Vars.BitsPerSampleListed > 1 && Vars.BitsPerSampleListed < spp)
    return TIFFReason(R::DepthsListedFewer, spp, Vars.BitsPerSampleListed);
  if (spp > kMaxSamples) return TIFFReason(R::TooManySamples, spp);
  return {};
}

}  // namespace

bool TIFFIsTiled(const TTIFFVars& Vars) { return Vars.TileWidth > 0 || Vars.TileLength > 0; }

bool TIFFBlocksAreTiles(const TTIFFVars& Vars) { return TIFFIsTiled(Vars) && !Vars.TileOffsets.empty(); }

const std::vector<uint32_t>& TIFFBlockOffsets(const TTIFFVars& Vars) {
  return TIFFBlocksAreTiles(Vars) ? Vars.TileOffsets : Vars.StripOffsets;
}

const std::vector<uint32_t>& TIFFBlockByteCounts(const TTIFFVars& Vars) {
  const std::vector<uint32_t>& counts = TIFFBlocksAreTiles(Vars) ? Vars.TileByteCounts : Vars.StripByteCounts;
  // Counts that are all 0 are none listed, as some writers leave them: the
  // blocks end where the next begin. A count of 0 among others lists no data
  // for its block.
  static const std::vector<uint32_t> none;
  return std::all_of(counts.begin(), counts.end(), [](uint32_t n) { return n == 0; }) ? none : counts;
}

bool TIFFDataCanHold(const TTIFFVars& Vars, int64_t DataSize, int64_t ImageBytes) {
  const int64_t w = Vars.ImageWidth, h = Vars.ImageLength;
  // A small page is decoded and seen: strips may be left out, and coded
  // data (arithmetic JPEG) may beat any fixed ratio.
  if (IEClaimIsSmall(w, h)) return true;
  const int32_t c = Vars.Compression;
  const int64_t bits = SaturatedProduct({w, std::max(Vars.SamplesPerPixel, 1), std::max(Vars.BitsPerSample, 1)});
  int64_t samples = SaturatedProduct({bits / 8 + (bits % 8 != 0), h});
  // Subsampled YCbCr data hold one chroma pair per block of luma samples.
  if (Vars.PhotometricInterpretation == Photometric::YCbCr && c != Compression::JPEG &&
      Vars.YCbCrSubsampling[0] > 0 && Vars.YCbCrSubsampling[1] > 0) {
    const int64_t sh = std::min(Vars.YCbCrSubsampling[0], 4), sv = std::min(Vars.YCbCrSubsampling[1], 4);
    samples = SaturatedProduct({(w + sh - 1) / sh, (h + sv - 1) / sv, sh * sv + 2});
  }
  if (c == Compression::CCITTHuffman || c == Compression::CCITTGroup3 || c == Compression::CCITTGroup4)
    return ImageBytes <= kCCITTFreeBytes ||
           (h <= kMaxCCITTRowsPerByte * DataSize && IEDataCanHold(ImageBytes, DataSize, kMaxCCITTRatio));
  return IEDataCanHold(samples, DataSize, MaxExpansion(c));
}

TIEReason TIFFUnreadKindReason(const TTIFFVars& Vars, TIEPixelFormat Format) {
  using R = TTiffReason;
  if (const TIEReason damaged = ImpossibleSamplesReason(Vars); damaged.Given()) return damaged;
  const int32_t c = Vars.Compression;
  if (!Decodable(c)) return TIFFReason(CompressionName(c) ? R::UnreadCompression : R::UnknownCompression, c);
  if (Vars.SampleFormat == 3 || Vars.SampleFormat == 6) return TIFFReason(R::FloatSamples);
  if (Vars.SampleFormat == 5) return TIFFReason(R::ComplexSamples);
  if (LayoutCovered(Vars, Format)) return {};
  const int32_t bps = Vars.BitsPerSample;
  // Damaged pages of a layout read here: no colour map, too few samples.
  if (const int32_t needed = SamplesNeeded(Vars); Vars.SamplesPerPixel < needed)
    return TIFFReason(R::TooFewSamples, Vars.SamplesPerPixel, needed);
  if (Vars.PhotometricInterpretation == Photometric::Palette && Vars.Palette.empty() && (bps <= 8 || bps == 16))
    return TIFFReason(R::NoColourMap);
  if (c != Compression::JPEG && Format != ieMono1 && bps > 8 && bps != 16) return TIFFReason(R::UnreadDepth, bps);
  const int32_t pm = Vars.PhotometricInterpretation;
  if (PhotometricName(pm)) return TIFFReason(R::UnreadColourSpace, pm);
  if (pm < 0 || pm == 7 || pm > Photometric::CIELab) return TIFFReason(R::UnknownColourSpace, pm);
  return {};
}

bool TIFFLayoutCovered(const TTIFFVars& Vars, TIEPixelFormat Format) { return LayoutCovered(Vars, Format); }

TIEReason TIFFBlocksMissingReason(const TTIFFVars& Vars, int64_t Base, int64_t Size) {
  const std::vector<uint32_t>& offsets = TIFFBlockOffsets(Vars);
  if (offsets.empty()) return IECommonReason(TIECommonReason::NoPictureData);
  bool inside = false;
  for (const uint32_t at : offsets) inside = inside || (Base + at >= 0 && Base + at < Size);
  if (!inside) return TIFFReason(TTiffReason::BlocksPastEnd, TIFFIsTiled(Vars) ? 1 : 0);
  // Blocks that begin inside the stream may still hold nothing (no byte
  // count, and a place another block shares): a page of none but such
  // blocks has no data, and nothing is reserved for its picture.
  const std::vector<uint32_t>& counts = TIFFBlockByteCounts(Vars);
  TBlockEnds ends(offsets, Base, Size);
  for (size_t i = 0; i < offsets.size(); ++i) {
    const int64_t at = Base + offsets[i];
    if (at >= 0 && at < Size && ends.End(at, i < counts.size() ? &counts[i] : nullptr) > at) return {};
  }
  return IECommonReason(TIECommonReason::NoPictureData);
}

TIEReason TIFFLibraryMissingReason(const TTIFFVars& Vars) {
  const bool deflate = Vars.Compression == Compression::Deflate || Vars.Compression == Compression::DeflateOld;
  if (!deflate || ZlibLibrary().ready) return {};
  return TIFFReason(TTiffReason::LibraryMissing);
}

namespace {

// The bytes a deflate stream of N bytes at In decodes into, counted through
// a small window and no further than Enough: nothing is kept.
int64_t InflatedBytes(const uint8_t* In, int64_t N, int64_t Enough) {
  const TZlibLibrary& zlib = ZlibLibrary();
  z_stream z{};
  if (!zlib.ready || zlib.InflateInit(&z) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(In);
  z.avail_in = static_cast<uInt>(std::min<int64_t>(N, UINT32_MAX));
  uint8_t window[64 << 10];
  int rc = Z_OK;
  while (rc == Z_OK && static_cast<int64_t>(z.total_out) < Enough) {
    z.next_out = window;
    z.avail_out = sizeof window;
    rc = zlib.inflate(&z, Z_NO_FLUSH);
    if (rc == Z_BUF_ERROR && z.avail_out != 0) break;  // the data ran out
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  const int64_t made = static_cast<int64_t>(z.total_out);
  zlib.inflateEnd(&z);
  return made;
}

}  // namespace

bool TIFFBlocksHoldPicture(const TTIFFVars& Vars, int64_t Base, int64_t Size) {
  if (Vars.Compression != Compression::None) return false;
  const TBlockShape shape = BlockShape(Vars);
  const int64_t block = SaturatedProduct({shape.row, shape.rows});
  const std::vector<uint32_t>& offsets = TIFFBlockOffsets(Vars);
  const std::vector<uint32_t>& counts = TIFFBlockByteCounts(Vars);
  TBlockEnds ends(offsets, Base, Size);
  int64_t held = 0;
  for (size_t i = 0; i < offsets.size() && 2 * held < shape.page; ++i) {
    const int64_t at = Base + offsets[i];
    if (at >= 0 && at < Size) held += std::min(block, ends.End(at, i < counts.size() ? &counts[i] : nullptr) - at);
  }
  return 2 * held >= shape.page;
}

bool TIFFDataYieldsPicture(const TTIFFVars& Vars, TStream* Stream, int64_t Base, int64_t ImageBytes) {
  const bool lzw = Vars.Compression == Compression::LZW;
  const bool deflate = Vars.Compression == Compression::Deflate || Vars.Compression == Compression::DeflateOld;
  if (!lzw && !deflate) return true;
  const int64_t size = Stream->Size();
  const int64_t data = size - Base;
  if (ImageBytes <= kLZWTrustedBytes || ImageBytes / 8 <= data) return true;
  const std::vector<uint32_t>& offsets = TIFFBlockOffsets(Vars);
  const std::vector<uint32_t>& counts = TIFFBlockByteCounts(Vars);
  const TBlockShape shape = BlockShape(Vars);
  const int64_t row = shape.row, bh = shape.rows, page = shape.page;
  if (row > INT32_MAX) return false;
  TBlockEnds ends(offsets, Base, size);
  // Decodes block after block (LZW one row at a time into the decoder's own
  // buffer, deflate through a small window) until half of the page's
  // samples came out of real codes. Blocks of a sound page hold bytes of
  // their own, so the check reads no more than the stream holds: a block
  // that shares the bytes of the one before (a blank strip for every strip)
  // yields what that one yielded without being read again, and blocks that
  // would read past one stream's worth are a file built to waste time.
  int64_t produced = 0, unread = data;
  int64_t last_at = -1, last_n = -1, last_made = 0;
  TStripBuffer in;
  for (size_t i = 0; i < offsets.size() && 2 * produced < page; ++i) {
    const int64_t at = Base + offsets[i];
    if (at < 0 || at >= size) continue;
    const int64_t n = ends.End(at, i < counts.size() ? &counts[i] : nullptr) - at;
    if (at == last_at && n == last_n) {
      produced += last_made;
      continue;
    }
    if (n > unread) break;
    unread -= n;
    Stream->SetPosition(at);
    const int64_t got = Stream->Read(in.Reserve(n), n);
    last_at = at;
    last_n = n;
    last_made = 0;
    if (got <= 0) continue;
    if (deflate) {
      last_made = std::min(InflatedBytes(in.data(), got, SaturatedProduct({row, bh})), page);
    } else {
      TTIFFLZWDecodeHandle state;
      for (int64_t r = 0; r < bh && 2 * (produced + last_made) < page; ++r) {
        if (!TIFFLZWDecode(in.data(), got, static_cast<int32_t>(row), state)) break;
        const int64_t made = TIFFLZWDecodedBytes(state);
        if (made <= 0) break;
        last_made += std::min(made, row);
        if (made < row) break;
      }
    }
    produced += last_made;
  }
  return 2 * produced >= page;
}

TIEReason TIFFReason(TTiffReason Reason, int64_t First, int64_t Second, int64_t Third, int64_t Fourth) {
  return IEReason(ieftTIFF, Reason, First, Second, Third, Fourth);
}

namespace {

using T = TTiffReason;
// A fault's words: variant 0 in a row of the picture (%4:s, counted from
// 1), variant 1 past its last row.
constexpr TIEReasonWords kTiffWords[] = {
    {T::DataEndsEarly, "SReasonTiffDataEndsEarly",
     "The file's data are damaged (data ending early in row %4:s of %1:d; the rows below it are left blank)."},
    {T::DataEndsEarly, "SReasonTiffDataEndsEarlyPastLastRow",
     "The file's data are damaged (data ending early after its last row; every row of its picture is there).", 1},
    {T::DataEndsEarly, "SReasonTiffDataEndsEarlyRowsShown",
     "The file's data are damaged (data ending early in row %4:s of %1:d; the rows below it show what was decoded of "
     "them).",
     2},
    {T::CodingError, "SReasonTiffCodingError",
     "The file's data are damaged (a coding error in row %4:s of %1:d; the rows below it are left blank)."},
    {T::CodingError, "SReasonTiffCodingErrorPastLastRow",
     "The file's data are damaged (a coding error after its last row; every row of its picture is there).", 1},
    {T::CodingError, "SReasonTiffCodingErrorRowsShown",
     "The file's data are damaged (a coding error in row %4:s of %1:d; the rows below it show what was decoded of "
     "them).",
     2},
    {T::CorruptData, "SReasonTiffCorruptData",
     "The file's data are damaged (corrupt data in row %4:s of %1:d; the rows below it are left blank)."},
    {T::CorruptData, "SReasonTiffCorruptDataPastLastRow",
     "The file's data are damaged (corrupt data after its last row; every row of its picture is there).", 1},
    {T::CorruptData, "SReasonTiffCorruptDataRowsShown",
     "The file's data are damaged (corrupt data in row %4:s of %1:d; the rows below it show what was decoded of "
     "them).",
     2},
    {T::NoStripListed, "SReasonTiffNoStripListed",
     "The file's data are damaged (no strip listed in row %4:s of %1:d; the rows below it are left blank)."},
    {T::NoStripListed, "SReasonTiffNoStripListedPastLastRow",
     "The file's data are damaged (no strip listed after its last row; every row of its picture is there).", 1},
    {T::NoTileListed, "SReasonTiffNoTileListed",
     "The file's data are damaged (no tile listed in row %4:s of %1:d; the rows below it are left blank)."},
    {T::NoTileListed, "SReasonTiffNoTileListedPastLastRow",
     "The file's data are damaged (no tile listed after its last row; every row of its picture is there).", 1},
    {T::NoPixels, "SReasonTiffNoPixels",
     "The TIFF page claims a picture of %0:d x %1:d pixels, which has none: it is damaged."},
    {T::NoColourMap, "SReasonTiffNoColourMap",
     "The TIFF page is a palette page without its colour map: it is damaged."},
    {T::TooFewSamples, "SReasonTiffTooFewSamples",
     "The TIFF page holds %0:d samples per pixel, fewer than the %1:d its colours need: it is damaged."},
    {T::TooFewSamples, "SReasonTiffTooFewSamplesOne",
     "The TIFF page holds 1 sample per pixel, fewer than the %1:d its colours need: it is damaged.", 1},
    {T::ImpossibleDepth, "SReasonTiffImpossibleDepth",
     "The TIFF page claims samples of %0:d bits, which no TIFF file holds: it is damaged."},
    {T::NoSamples, "SReasonTiffNoSamples", "The TIFF page claims no samples per pixel: it is damaged."},
    {T::DepthsListedFewer, "SReasonTiffDepthsListedFewer",
     "The TIFF page claims %0:d samples per pixel but lists the depths of %1:d: it is damaged."},
    {T::TooManySamples, "SReasonTiffTooManySamples",
     "The TIFF page has %0:d samples per pixel, which this program does not read."},
    {T::UnreadCompression, "SReasonTiffUnreadCompression",
     "The TIFF page is compressed with %4:s, which this program does not read."},
    {T::UnknownCompression, "SReasonTiffUnknownCompression",
     "The TIFF page is compressed in a way this program does not know (compression %0:d): the file is damaged, or "
     "of a kind this program does not read."},
    {T::FloatSamples, "SReasonTiffFloatSamples",
     "The TIFF page's samples are floating-point numbers, which this program does not read."},
    {T::ComplexSamples, "SReasonTiffComplexSamples",
     "The TIFF page's samples are complex numbers, which this program does not read."},
    {T::UnreadDepth, "SReasonTiffUnreadDepth",
     "The TIFF page's samples are of %0:d bits, which this program does not read."},
    {T::UnreadColourSpace, "SReasonTiffUnreadColourSpace",
     "The TIFF page's colours are in the %4:s colour space, which this program does not read."},
    {T::UnknownColourSpace, "SReasonTiffUnknownColourSpace",
     "The TIFF page's colours are in a colour space this program does not know (photometric %0:d): the file is "
     "damaged, or of a kind this program does not read."},
    {T::BlocksPastEnd, "SReasonTiffStripsPastEnd",
     "The TIFF page's strips lie past the end of the file: it is cut short or damaged."},
    {T::BlocksPastEnd, "SReasonTiffTilesPastEnd",
     "The TIFF page's tiles lie past the end of the file: it is cut short or damaged.", 1},
    {T::LibraryMissing, "SReasonTiffLibraryMissing",
     "Files of this kind need a library that cannot be used here (%4:s)."},
    {T::OldJPEGTilesAcross, "SReasonTiffOldJPEGTilesAcross",
     "The TIFF page's old-style JPEG data are cut into tiles side by side, which this program does not read."},
    {T::OldJPEGPastEnd, "SReasonTiffOldJPEGPastEnd",
     "The TIFF page's JPEG data lie past the end of the file: it is cut short or damaged."},
    {T::OldJPEGOtherSize, "SReasonTiffOldJPEGOtherSize",
     "The TIFF page claims a picture of %0:d x %1:d pixels, but its JPEG data hold one of %2:d x %6:d: it is "
     "damaged."},
    {T::DirectoryPastEnd, "SReasonTiffDirectoryPastEnd",
     "The file's data are damaged (its directory lies past its end)."},
    {T::BigTIFF, "SReasonTiffBigTIFF", "The file is a BigTIFF file, a kind of TIFF file this program does not read."},
    {T::UnreadLayout, "SReasonTiffUnreadLayout",
     "The TIFF page's pixels (%0:d samples of %1:d bits, photometric %2:d) are laid out in a way this program does "
     "not read."},
    {T::TileSize, "SReasonTiffTileSize",
     "The TIFF page's tiles of %0:d x %1:d pixels are of a size no TIFF file has: it is damaged."},
    {T::NoPage, "SReasonTiffNoPage", "The TIFF file holds no page: it is damaged."},
    {T::NoSuchPage, "SReasonTiffNoSuchPage", "The TIFF file has no page %0:d: it holds %1:d."},
    {T::MixedDepths, "SReasonTiffMixedDepths",
     "The TIFF page's samples are of different depths, which this program does not read."},
    {T::OldJPEGNotJPEG, "SReasonTiffOldJPEGNotJPEG", "The TIFF page's JPEG data are not JPEG data: it is damaged."},
    {T::ThumbnailTooLarge, "SReasonTiffThumbnailTooLarge",
     "The file's thumbnail claims a picture larger than a thumbnail: it is damaged."},
    {T::NotTIFFToAddTo, "SReasonTiffNotTIFFToAddTo",
     "The data to add the page to are not those of a TIFF file this program adds pages to."},
};

// The variant of the words of Reason, and what its words add.
int32_t TiffVariant(const TIEReason& Reason) {
  const int64_t a = Reason.Numbers[0], b = Reason.Numbers[1], c = Reason.Numbers[2];
  switch (static_cast<T>(Reason.Code)) {
    case T::DataEndsEarly:
    case T::CodingError:
    case T::CorruptData: return a >= b ? 1 : c > a + 1 ? 2 : 0;
    case T::NoStripListed:
    case T::NoTileListed: return a >= b ? 1 : 0;
    case T::TooFewSamples: return a == 1 ? 1 : 0;
    case T::BlocksPastEnd: return a != 0 ? 1 : 0;
    default: return 0;
  }
}

std::string TiffWords(const TIEReason& Reason) {
  const int64_t a = Reason.Numbers[0];
  const bool small = a >= 0 && a <= INT32_MAX;
  switch (static_cast<T>(Reason.Code)) {
    case T::UnreadCompression:
      if (const char* name = small ? CompressionName(static_cast<int32_t>(a)) : nullptr) return name;
      return {};
    case T::UnreadColourSpace:
      if (const char* name = small ? PhotometricName(static_cast<int32_t>(a)) : nullptr) return name;
      return {};
    case T::LibraryMissing: return kZlibLibraryName;
    default: return std::to_string(a + 1);  // a fault's row, counted from 1
  }
}

}  // namespace

std::span<const TIEReasonWords> TIFFReasonWords() { return kTiffWords; }

std::string TIFFReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  // A size past any count is worded as for any reader.
  if (Reason.Code == static_cast<int32_t>(T::SizeOutOfRange))
    return IEReasonText(IECommonReason(TIECommonReason::ClaimTooLargeForData, Reason.Numbers[0], Reason.Numbers[1]),
                      Language);
  return IEWordReason(kTiffWords, Reason, Language, {TiffWords(Reason)}, TiffVariant(Reason));
}

void DecodeTIFFImage(TTIFFVars& Vars, TStream* Stream, int64_t Base, TIEBitmap* Bitmap,
                     TIOProgressRec& Progress) {
  Decoder d(Vars, Stream, Base, Bitmap, Progress);
  // However the decoding ends.
  struct TSettle {
    Decoder& d;
    ~TSettle() { d.SettleRows(); }
  };
  if (!TIFFIsTiled(Vars)) d.row_done.assign(static_cast<size_t>(std::max(Vars.ImageLength, 0)), 0);
  const TSettle settle{d};
  if (!d.Covered())
    return Progress.Refuse(TIFFReason(TTiffReason::UnreadLayout, Vars.SamplesPerPixel, Vars.BitsPerSample,
                                      Vars.PhotometricInterpretation));
  Progress.Per1 = 100.0 / std::max(1, Vars.ImageLength);
  TBlockWork blank;
  d.BlankRow(blank);
  d.blank_is_unwritten = d.BlankIsUnwritten(blank);
  d.PrefaultAhead(0);
  if (TIFFIsTiled(Vars)) d.Tiles();
  else d.Strips();
  // A page none of whose blocks had any data shows nothing of the file.
  if (!Progress.IsAborting() && d.blocks_with_data.load() == 0)
    return Progress.Refuse(IECommonReason(TIECommonReason::NoPictureData));
  if (!Progress.IsAborting()) d.EndAtDamage();
}
