#include "imaging/io/formats/PNGWholeData.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/formats/PNGFilters.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/DeflateLibrary.h"
#include "platform/ZeroedBlock.h"
#include "platform/ZeroedMemory.h"
#include "rtl/ByteOrder.h"
#include "rtl/TStream.h"
#include "rtl/TThreadPool.h"

namespace {

// Chunk types, as their four bytes read big-endian.
constexpr uint32_t ChunkType(const char (&Name)[5]) {
  return uint32_t{static_cast<uint8_t>(Name[0])} << 24 | uint32_t{static_cast<uint8_t>(Name[1])} << 16 |
         uint32_t{static_cast<uint8_t>(Name[2])} << 8 | uint32_t{static_cast<uint8_t>(Name[3])};
}
constexpr uint32_t kIDAT = ChunkType("IDAT"), kIEND = ChunkType("IEND");
// The checksum of an end chunk, which holds nothing.
constexpr uint32_t kIENDChecksum = 0xAE426082;

// What libpng allows a chunk, which this road mirrors so as to take no file
// libpng refuses: no length beyond 2^31 - 1, and no chunk but a data chunk
// beyond its default limit on chunks it allocates.
constexpr int64_t kMaxChunkLength = 0x7FFFFFFF;
constexpr int64_t kLibraryChunkLimit = 8000000;
// Chunks after the data longer than this are left to libpng: reading them
// here would only add to what libpng reads again.
constexpr int64_t kMaxChunkAfterData = int64_t{1} << 20;

// Bytes read at a time from a chunk's header on: the chunks behind it come
// with it, a data chunk's data too where they are small. After a large data
// chunk, its header is read with little more, its data straight into place.
constexpr int64_t kReadAhead = int64_t{1} << 20;
constexpr int64_t kLargeChunk = int64_t{256} << 10;
constexpr int64_t kHeaderReadAhead = 4096;
// Bytes of rows laid out by one thread at a time.
constexpr int64_t kBytesPerRowBand = int64_t{1} << 20;
// Bytes the unfiltering may read past the last row.
constexpr int64_t kReadSlack = 16;
// Room after the inflated rows for chunks after the data (and anything the
// file holds past its end chunk), so that the data gathered where the file's
// rest would go (see TailRoom) still end past the rows.
constexpr int64_t kTrailRoom = int64_t{64} << 10;
// Fewer bytes of rows than this are unfiltered after the inflating, on the
// calling thread.
constexpr int64_t kBytesToFollow = int64_t{1} << 20;

// The largest data chunk libpng reads for a picture of Layout (its
// png_check_chunk_length): the rows, and deflate's overhead on them.
int64_t DataChunkLimit(const TPNGWholeLayout& L) {
  const int64_t row_factor = int64_t{L.width} * L.channels + 1;
  int64_t limit = L.height > UINT32_MAX / row_factor ? kMaxChunkLength : int64_t{L.height} * row_factor;
  limit += 6 + 5 * (limit / std::min<int64_t>(row_factor, 32566) + 1);
  return std::max(std::min(limit, kMaxChunkLength), kLibraryChunkLimit);
}

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads N bytes at Offset; the count read (fewer at the stream's end).
int64_t ReadAt(TStream* Stream, bool AtOffsets, int64_t Offset, uint8_t* Into, int64_t N) {
  try {
    if (AtOffsets) return Stream->ReadAt(Offset, Into, N);
    Stream->SetPosition(Offset);
    int64_t got = 0;
    while (got < N) {
      const int64_t k = Stream->Read(Into + got, N - got);
      if (k <= 0) break;
      got += k;
    }
    return got;
  } catch (const std::exception&) {
    return 0;
  }
}

// The stream read ahead from the chunks' headers on.
class TChunkReader {
 public:
  TChunkReader(TStream* Stream, bool AtOffsets, int64_t Size)
      : stream_(Stream), at_offsets_(AtOffsets), size_of_stream_(Size) {}
  // The N bytes at Offset, null when the stream ends before them. Ahead:
  // the bytes to read with them where they are not read yet.
  const uint8_t* Bytes(int64_t Offset, int64_t N, int64_t Ahead = kReadAhead) {
    if (Offset < 0 || N > size_of_stream_ - Offset) return nullptr;
    if (Offset >= at_ && Offset + N <= at_ + size_) return buffer_.get() + (Offset - at_);
    const int64_t want = std::min(std::max(N, Ahead), size_of_stream_ - Offset);
    if (capacity_ < want) {
      buffer_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(want));
      capacity_ = want;
    }
    at_ = Offset;
    size_ = ReadAt(stream_, at_offsets_, Offset, buffer_.get(), want);
    return size_ >= N ? buffer_.get() : nullptr;
  }
  // Copies the N bytes at Offset to Into: those read ahead from where they
  // lie, the rest straight from the stream. False when it ends before them.
  bool Copy(int64_t Offset, int64_t N, uint8_t* Into) {
    int64_t k = 0;
    if (Offset >= at_ && Offset < at_ + size_) {
      k = std::min(N, at_ + size_ - Offset);
      std::memcpy(Into, buffer_.get() + (Offset - at_), static_cast<size_t>(k));
    }
    return k == N || ReadAt(stream_, at_offsets_, Offset + k, Into + k, N - k) == N - k;
  }

 private:
  TStream* stream_;
  bool at_offsets_;
  int64_t size_of_stream_;
  std::unique_ptr<uint8_t[]> buffer_;
  int64_t capacity_ = 0, at_ = 0, size_ = 0;
};

struct TWholeRead {
  TStream* stream;
  bool at_offsets;
  const TPNGWholeLayout& layout;
  int64_t size;  // of the stream
  int64_t data_bytes = 0;
  int64_t end = 0;  // after the end chunk
};

// The chunks after the data, from the one whose data begin At: only
// ancillary chunks whose checksums hold, then the end chunk. False for
// anything else (libpng says what is wrong with it, or reads it as it
// reads it).
bool ChunksAfterDataSound(TChunkReader& Reader, int64_t At, int64_t Length, const uint8_t* Type, int64_t& End) {
  const TDeflateLibrary& deflate = DeflateLibrary();
  for (;;) {
    if (!std::all_of(Type, Type + 4, IsLetter)) return false;
    if (LoadBE32(Type) == kIEND) {
      const uint8_t* sum = Reader.Bytes(At, 4);
      End = At + 4;
      return Length == 0 && sum && LoadBE32(sum) == kIENDChecksum;
    }
    // A critical chunk (its first letter a capital) other than the end.
    if (!(Type[0] & 0x20) || Length > kMaxChunkAfterData) return false;
    // Its type, data and checksum, and the next chunk's length and type.
    const uint8_t* c = Reader.Bytes(At - 4, Length + 16);
    if (!c || deflate.crc32(0, c, static_cast<size_t>(Length + 4)) != LoadBE32(c + 4 + Length)) return false;
    At += Length + 12;
    Type = c + 12 + Length;
    Length = LoadBE32(c + 8 + Length);
    if (Length > kMaxChunkLength) return false;
  }
}

// The data chunks from the first, whose data begin DataAt, their data read
// one after another into Data (room for Room bytes), and the chunks after
// them checked. False when this road leaves the file to libpng.
// Each chunk's checksum, of its type and data, is held to its data as they
// are gathered, while they are at hand: the inflating may write over them.
bool GatherChunks(TWholeRead& w, int64_t DataAt, uint8_t* Data, int64_t Room) {
  TChunkReader reader(w.stream, w.at_offsets, w.size);
  const uint8_t* head = reader.Bytes(DataAt - 8, 8);
  if (!head || LoadBE32(head + 4) != kIDAT) return false;
  const TDeflateLibrary& deflate = DeflateLibrary();
  const uint8_t type[4] = {'I', 'D', 'A', 'T'};
  const uint32_t of_type = deflate.crc32(0, type, 4);
  const int64_t limit = DataChunkLimit(w.layout);
  int64_t at = DataAt, length = LoadBE32(head);
  for (;;) {
    if (length > limit || length > Room - w.data_bytes || !reader.Copy(at, length, Data + w.data_bytes)) return false;
    // The chunk's checksum, and the next chunk's length and type.
    const uint8_t* tail = reader.Bytes(at + length, 12, length < kLargeChunk ? kReadAhead : kHeaderReadAhead);
    if (!tail || deflate.crc32(of_type, Data + w.data_bytes, static_cast<size_t>(length)) != LoadBE32(tail))
      return false;
    w.data_bytes += length;
    at += length + 12;
    const int64_t next = LoadBE32(tail + 4);
    if (next > kMaxChunkLength) return false;
    if (LoadBE32(tail + 8) != kIDAT) {
      // The reader's buffer may be refilled below: the type is kept apart.
      uint8_t type[4];
      std::memcpy(type, tail + 8, 4);
      return ChunksAfterDataSound(reader, at, next, type, w.end);
    }
    length = next;
  }
}

// The most bytes zlib data of N bytes may take, stored as they are (zlib's
// compressBound): data chunks holding more are left to libpng.
int64_t MostDeflated(int64_t N) { return N + (N >> 12) + (N >> 14) + (N >> 25) + 13; }

// The data are gathered at the end of the memory the rows are inflated
// into, so that no second block of the file's size is held beside the
// picture: the inflating writes the rows from the start while it reads the
// data ahead of them. It never writes over data it has yet to read as long
// as no stretch of the data from some point to their end holds more bytes
// than it inflates into, by more than the room between the rows' end and the
// data's end. A deflate block stored as it is adds 5 bytes to 64 KB, and
// within a coded block the codes may cost more than the bytes they make for
// no more than the block's own length: these bytes of room cover both for a
// stream made by any encoder that keeps each block no larger than stored.
// A stream that overruns them is read from bytes the inflating wrote: it
// then fails to give exactly the rows and their sum, and libpng reads it.
int64_t TailMargin(int64_t Rows) { return (int64_t{512} << 10) + Rows / 1024; }

// Inflates the gathered data (a zlib stream) into exactly Rows bytes at
// Out. False for anything but a sound stream that ends with the data and
// gives exactly those bytes; and for a stream that declares a window
// smaller than the rows: zlib, under libpng, refuses distances beyond it,
// which libdeflate does not check. The deflate data inside are inflated
// alone; the sum the stream ends with is held to Out's bytes only with
// Sum: rows taken from Out meanwhile (TRowFollower) are summed as they are
// taken.
bool Inflate(const uint8_t* Data, int64_t N, uint8_t* Out, int64_t Rows, bool Sum) {
  // The zlib header (RFC 1950): deflate, a window of at most 32 KB, no
  // preset dictionary, its check bits right.
  constexpr int64_t kHeader = 2, kSum = 4;
  if (N < kHeader + kSum) return false;
  const int cmf = Data[0], flg = Data[1];
  if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (flg & 0x20) || (cmf * 256 + flg) % 31 != 0) return false;
  const int window_bits = (cmf >> 4) + 8;
  if (window_bits < 15 && Rows > (int64_t{1} << window_bits)) return false;
  TDeflateDecompressor d = NewDeflateDecompressor();
  if (!d) return false;
  size_t used = 0, made = 0;
  const libdeflate_result rc =
      DeflateLibrary().deflate_decompress_ex(d.get(), Data + kHeader, static_cast<size_t>(N - kHeader - kSum), Out,
                                             static_cast<size_t>(Rows), &used, &made);
  return rc == LIBDEFLATE_SUCCESS && static_cast<int64_t>(used) == N - kHeader - kSum &&
         static_cast<int64_t>(made) == Rows &&
         (!Sum || DeflateLibrary().adler32(1, Out, static_cast<size_t>(Rows)) == LoadBE32(Data + N - kSum));
}

// Runs Body over [0, Count) in bands of at least MinBand on the pool's
// threads where it lends them, else on the calling thread.
template <typename Body>
void InBands(int64_t Count, int64_t MinBand, const Body& body) {
  if (Count <= MinBand || !TThreadPool::Shared().TryParallelFor(Count, MinBand, body)) body(0, Count);
}

int64_t RowsPerBand(int64_t RowBytes) { return std::max<int64_t>(1, kBytesPerRowBand / std::max<int64_t>(RowBytes, 1)); }

// Where the inflated rows of Layout begin in a block whose rows are RowLen
// apart: at its start, unless the rows as laid out are longer than the
// rows as inflated (their filter byte and pixels), so that each row's place
// lies before or at its inflated place, and the rows are laid out in order,
// each over rows laid out before it.
int64_t InflatedRowsAt(const TPNGWholeLayout& Layout, int64_t RowLen) {
  const int64_t stride = PNGInflatedBytes(Layout) / Layout.height;
  return std::max<int64_t>(0, (RowLen - stride) * Layout.height);
}

// Rows First to Last - 1 of the unfiltered rows (Stride apart from Rows,
// each its first bytes) moved to their places RowLen apart from Block, at or
// before where they are, in order: red and blue exchanged (the file keeps
// red first), alpha split off into Alpha's rows, the padding after each
// cleared.
void PlaceRows(const TPNGWholeLayout& L, const uint8_t* Rows, int64_t Stride, uint8_t* Block, int64_t RowLen,
               TIEBitmap* Alpha, int64_t First, int64_t Last) {
  const int64_t bytes = int64_t{L.width} * std::min(L.channels, 3);
  std::vector<uint8_t> apart;
  for (int64_t m = First; m < Last; ++m) {
    uint8_t* to = Block + m * RowLen;
    const uint8_t* from = Rows + m * Stride;
    if (L.channels == 4) {
      // The first rows' places overlap their own pixels: those are split
      // from a copy.
      if (to + bytes > from) {
        apart.assign(from, from + int64_t{L.width} * 4);
        from = apart.data();
      }
      SplitRGBAToTriples(reinterpret_cast<TRGB*>(to), Alpha->GetScanline(static_cast<int32_t>(m)), from, L.width);
    } else if (L.channels == 3) {
      CopySwapRedBlue(reinterpret_cast<TRGB*>(to), reinterpret_cast<const TRGB*>(from), L.width);
    } else {
      std::memmove(to, from, static_cast<size_t>(bytes));
    }
    std::memset(to + bytes, 0, static_cast<size_t>(RowLen - bytes));
  }
}

// The rows placed top-down from the block's start (PlaceRows) turned
// bottom-up, as the bitmap keeps them: pairs of rows exchanged, on several
// threads.
void ReverseRows(uint8_t* Block, int64_t Count, int64_t RowLen) {
  InBands(Count / 2, RowsPerBand(RowLen), [&](int64_t First, int64_t Last) {
    std::vector<uint8_t> row(static_cast<size_t>(RowLen));
    for (int64_t j = First; j < Last; ++j) {
      uint8_t* a = Block + j * RowLen;
      uint8_t* b = Block + (Count - 1 - j) * RowLen;
      std::memcpy(row.data(), a, static_cast<size_t>(RowLen));
      std::memcpy(a, b, static_cast<size_t>(RowLen));
      std::memcpy(b, row.data(), static_cast<size_t>(RowLen));
    }
  });
}

// The unfiltered rows First to Last - 1 (Stride apart from Rows, each its
// first bytes) converted into the bitmap's rows and alpha channel.
void ConvertRows(const TPNGWholeLayout& L, const uint8_t* Rows, int64_t Stride, TIEBitmap* Bitmap, int64_t First,
                 int64_t Last) {
  TIEBitmap* alpha = L.channels == 2 || L.channels == 4 ? Bitmap->GetAlphaChannel() : nullptr;
  const int32_t w = L.width;
  for (int64_t y = First; y < Last; ++y) {
    const uint8_t* src = Rows + y * Stride;
    uint8_t* dst = Bitmap->GetScanline(static_cast<int32_t>(y));
    auto* rgb = reinterpret_cast<TRGB*>(dst);
    switch (L.channels) {
      case 1:
        if (L.format == ieGray8) std::memcpy(dst, src, static_cast<size_t>(w));
        else SpreadGreyToTriples(rgb, src, w);
        break;
      case 2: {
        uint8_t* a = alpha->GetScanline(static_cast<int32_t>(y));
        for (int32_t x = 0; x < w; ++x) {
          rgb[x] = TRGB{src[2 * x], src[2 * x], src[2 * x]};
          a[x] = src[2 * x + 1];
        }
        break;
      }
      case 3: CopySwapRedBlue(rgb, reinterpret_cast<const TRGB*>(src), w); break;
      default: SplitRGBAToTriples(rgb, alpha->GetScanline(static_cast<int32_t>(y)), src, w); break;
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)
// A processor whose stores reach other processors in the order they were
// made: what the follower below needs.
constexpr bool kStoresInOrder = true;
#else
constexpr bool kStoresInOrder = false;
#endif

// The rows unfiltered (and placed, or converted into a bitmap of another
// layout) on another thread as the inflating lays them down, rather than
// after it.
// libdeflate writes its output in order, never more than a few hundred
// bytes past where it has got to, and reads back no further than the 32 KB
// of its window. So every filter byte is cleared first, and once a filter
// byte is found set (every filter but the first), the rows that end kBehind
// bytes before it are final and no longer read by the inflating: they are
// taken. Whatever it reads, the bytes the follower took are summed
// (Adler-32) and held to the sum the zlib stream ends with: a row taken
// before it was final fails the read, which libpng then reads.
class TRowFollower {
 public:
  // The inflating's state, told the follower.
  enum TState { kInflating, kInflated, kFailed };

  // The rows go into ConvertInto, or to their places RowLen apart from
  // Block (PlaceRows, alpha into Alpha's rows). The filter bytes of the
  // first Watched rows are cleared (ClearFilterBytes); the rows after them
  // lie over the gathered data, which must stay as they are: their filter
  // bytes are kept as the data left them (MarkRowsOverData), and one found
  // changed was written by the inflating.
  TRowFollower(const TPNGWholeLayout& L, uint8_t* Rows, int64_t Stride, TIEBitmap* ConvertInto, uint8_t* Block,
               int64_t RowLen, TIEBitmap* Alpha, int64_t Watched)
      : l_(L), rows_(Rows), stride_(Stride), into_(ConvertInto), block_(Block), row_len_(RowLen), alpha_(Alpha),
        watched_(Watched) {}

  // Before the inflating: every filter byte cleared. Memory the system has
  // not handed out yet reads as zeros: only the pages in memory (the last
  // picture's, taken again) are written, so that no page is taken here
  // rather than by the workers that bring the pages in ahead of the
  // inflating.
  void ClearFilterBytes() {
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(rows_) & ~(page - 1);
    if (watched_ <= 0) return;
    const uintptr_t end = reinterpret_cast<uintptr_t>(rows_ + (watched_ - 1) * stride_ + 1);
    std::vector<unsigned char> in((end - begin + page - 1) / page);
    const bool known = ::mincore(reinterpret_cast<void*>(begin), end - begin, in.data()) == 0;
    for (int64_t y = 0; y < watched_; ++y) {
      uint8_t* filter = rows_ + y * stride_;
      if (!known || (in[(reinterpret_cast<uintptr_t>(filter) - begin) / page] & 1)) *filter = 0;
    }
  }

  // Once the data are gathered, before the inflating: the filter bytes of
  // the rows after the watched ones, as the data leave them.
  void MarkRowsOverData() {
    marks_.resize(static_cast<size_t>(l_.height - watched_));
    for (int64_t z = watched_; z < l_.height; ++z) marks_[static_cast<size_t>(z - watched_)] = rows_[z * stride_];
  }

  // Takes the rows as they become final, until every row is taken, the
  // inflating failed or a row is found wrong.
  void Follow(const std::atomic<int>& State) {
    const int64_t h = l_.height;
    while (next_ < h && !bad_) {
      const int state = State.load(std::memory_order_acquire);
      if (state == kFailed) return;
      const int64_t last = state == kInflated ? h : FinalRows();
      // Whole groups while the inflating goes on.
      const int64_t take = state == kInflated ? last : next_ + (last - next_) / 8 * 8;
      if (take > next_) {
        Take(next_, take);
        continue;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  // Whether every row was taken as the stream's sum says it is.
  bool Whole(uint32_t StreamSum) const { return !bad_ && next_ == l_.height && sum_ == StreamSum; }

 private:
  // How far past a row the inflating must be before the row is taken: its
  // window, and what it may write ahead of itself.
  static constexpr int64_t kBehind = (int64_t{32} << 10) + 4096;
  static constexpr int64_t kLookAhead = int64_t{1} << 20;

  // Whether row Z's filter byte was written by the inflating, as far as it
  // shows: set where it was cleared, changed where the data left it.
  bool Written(int64_t Z) const {
    const uint8_t v = __atomic_load_n(rows_ + Z * stride_, __ATOMIC_ACQUIRE);
    return Z < watched_ ? v != 0 : v != marks_[static_cast<size_t>(Z - watched_)];
  }

  // The rows that end kBehind bytes before the last filter byte found
  // written, within kLookAhead bytes of the last one found: final. (Rows
  // whose filter byte is what it was tell nothing, a run of them longer
  // than that hides what lies behind it until the inflating ends.)
  int64_t FinalRows() {
    const int64_t most = std::min<int64_t>(l_.height, seen_ + 1 + std::max<int64_t>(8, kLookAhead / stride_));
    for (int64_t z = most - 1; z > seen_; --z)
      if (Written(z)) {
        seen_ = z;
        break;
      }
    return std::clamp<int64_t>((seen_ * stride_ - kBehind) / stride_, 0, l_.height);
  }

  void Take(int64_t First, int64_t Last) {
    uint8_t* from = rows_ + First * stride_;
    sum_ = DeflateLibrary().adler32(sum_, from, static_cast<size_t>((Last - First) * stride_));
    if (!UnfilterPNGRows(rows_, stride_, First, Last, stride_ - 1, l_.channels)) {
      bad_ = true;
      return;
    }
    if (into_) {
      ConvertRows(l_, rows_, stride_, into_, First, Last);
    } else {
      // The last row stays where it is until the rows below it are
      // unfiltered: it is the row above them.
      const int64_t place = Last == l_.height ? Last : Last - 1;
      PlaceRows(l_, rows_, stride_, block_, row_len_, alpha_, placed_, place);
      placed_ = place;
    }
    next_ = Last;
  }

  const TPNGWholeLayout& l_;
  uint8_t* rows_;
  const int64_t stride_;
  TIEBitmap* into_;
  uint8_t* block_;
  const int64_t row_len_;
  TIEBitmap* alpha_;
  const int64_t watched_;
  std::vector<uint8_t> marks_;  // of the rows after the watched ones
  int64_t next_ = 0, placed_ = 0;
  int64_t seen_ = 0;  // the last row found inflated
  uint32_t sum_ = 1;  // Adler-32 of nothing
  bool bad_ = false;
};

}  // namespace

int64_t PNGInflatedBytes(const TPNGWholeLayout& Layout) {
  return (int64_t{Layout.width} * Layout.channels + 1) * Layout.height;
}

bool PNGRowsInPlace(const TPNGWholeLayout& Layout) {
  return ((Layout.channels == 3 || Layout.channels == 4) && Layout.format == ieRGB24) ||
         (Layout.channels == 1 && Layout.format == ieGray8);
}

int64_t PNGRoomAfterRows(const TPNGWholeLayout& Layout, int64_t RowLen) {
  const int64_t rows = PNGInflatedBytes(Layout);
  const int64_t end = InflatedRowsAt(Layout, RowLen) + rows + TailMargin(rows) + kTrailRoom;
  return std::max<int64_t>(0, end - RowLen * Layout.height);
}

TPNGWholeOutcome ReadPNGWholeData(TStream* Stream, int64_t DataAt, const TPNGWholeLayout& Layout, TIEBitmap* Bitmap,
                                  TIOProgressRec& Progress, int64_t& End) {
  if (!DeflateLibrary().ready || Layout.width <= 0 || Layout.height <= 0 || Layout.channels < 1 ||
      Layout.channels > 4 || Bitmap->Location() == ieTempFile)
    return TPNGWholeOutcome::kDeclined;
  int64_t size = 0;
  try {
    size = Stream->Size();
  } catch (const std::exception&) {
    return TPNGWholeOutcome::kDeclined;
  }
  TWholeRead w{Stream, Stream->CanReadAt(), Layout, size, 0};
  const int64_t inflated = PNGInflatedBytes(Layout), stride = inflated / Layout.height;
  // Room for the data: no more than the file holds after the first chunk's
  // data, and no more than data of the rows take.
  const int64_t room = std::min(size - DataAt, MostDeflated(inflated));
  if (room <= 0) return TPNGWholeOutcome::kDeclined;
  // The rows go into the bitmap's own block where it keeps them as the file
  // does, else into a buffer of their own; the data are gathered at the end
  // of either (TailMargin), where they fit there.
  int64_t cap = 0;
  uint8_t* block = PNGRowsInPlace(Layout) ? Bitmap->RowsBlock(cap) : nullptr;
  const int64_t row_len = Bitmap->RowLen(), rows_at = block ? InflatedRowsAt(Layout, row_len) : 0;
  if (cap < rows_at + inflated + kReadSlack) block = nullptr;
  if (!block) cap = std::max(inflated + TailMargin(inflated) + kTrailRoom, room);
  const bool at_end = cap - room >= 0 && cap - rows_at - inflated >= TailMargin(inflated) + kTrailRoom;
  if (!IEMachineCanHold((block ? 0 : cap) + (at_end ? 0 : room))) return TPNGWholeOutcome::kDeclined;
  TZeroedMemory data, rows;
  try {
    if (!at_end) {
      data = TZeroedMemory(static_cast<size_t>(room));
      // Filled from its start as the chunks are read: its pages come in
      // ahead, on other threads, as far as the file's data go.
      PrefaultZeroedBlock(data.data(), data.size(), TFillOrder::FromStart);
    }
    if (!block) {
      rows = TZeroedMemory(static_cast<size_t>(cap));
      // The inflating fills it from its start: its pages come in ahead of
      // it, on other threads, while the data are read, as far as a file of
      // these data may cost before they have shown that they hold the rows.
      PrefaultZeroedBlock(rows.data(), rows.size(), TFillOrder::FromStart,
                          static_cast<size_t>(IEUnprovenAllowance(size - DataAt)));
    }
  } catch (const std::bad_alloc&) {
    return TPNGWholeOutcome::kDeclined;
  }
  uint8_t* base = block ? block : rows.data();
  uint8_t* out = base + rows_at;
  // Gathered from where the file's rest would end at the memory's end.
  uint8_t* gathered = at_end ? base + (cap - room) : data.data();
  // Beside the inflating, on another thread where the pool lends one, the
  // rows followed (TRowFollower) where there are rows enough to pay for it;
  // the filter bytes of the rows before the data are cleared before the data
  // are gathered, those over the data marked after.
  TIEBitmap* convert_into = block ? nullptr : Bitmap;
  const int64_t watched = at_end ? std::clamp<int64_t>((gathered - out) / stride, 0, Layout.height) : Layout.height;
  TIEBitmap* alpha = block && Layout.channels == 4 ? Bitmap->GetAlphaChannel() : nullptr;
  TRowFollower follower(Layout, out, stride, convert_into, block, row_len, alpha, watched);
  const bool follow = kStoresInOrder && inflated >= kBytesToFollow;
  if (follow) follower.ClearFilterBytes();
  if (!GatherChunks(w, DataAt, gathered, room)) return TPNGWholeOutcome::kDeclined;
  if (Progress.IsAborting()) return TPNGWholeOutcome::kAborted;
  if (at_end && base + cap - (gathered + w.data_bytes) > kTrailRoom) {
    // More than the chunks after the data follow them in the file: the data
    // are moved to the end, to leave the inflating its room.
    std::memmove(base + cap - w.data_bytes, gathered, static_cast<size_t>(w.data_bytes));
    gathered = base + cap - w.data_bytes;
  }
  if (follow) follower.MarkRowsOverData();
  // The zlib stream ends with the sum of what it inflates into.
  const uint32_t stream_sum = w.data_bytes >= 4 ? LoadBE32(gathered + w.data_bytes - 4) : 0;
  std::atomic<int> state{TRowFollower::kInflating};
  bool inflated_whole = false;
  std::atomic<bool> taken{false};
  auto run_follower = [&](int64_t) {
    if (follow && !taken.exchange(true)) follower.Follow(state);
  };
  auto inflate = [&] {
    inflated_whole = Inflate(gathered, w.data_bytes, out, inflated, !follow);
    state.store(inflated_whole ? TRowFollower::kInflated : TRowFollower::kFailed, std::memory_order_release);
  };
  if (!follow || !TThreadPool::Shared().TryRunBeside(1, run_follower, inflate)) inflate();
  // The follower where no helper took it.
  run_follower(0);
  if (!inflated_whole) return TPNGWholeOutcome::kDeclined;
  data.clear();
  Progress.Per1 = 100.0 / Layout.height;
  Progress.Report(Layout.height / 2);
  if (Progress.IsAborting()) return TPNGWholeOutcome::kAborted;
  if (follow) {
    if (!follower.Whole(stream_sum)) return TPNGWholeOutcome::kDeclined;
  } else {
    if (!UnfilterPNGRows(out, stride, 0, Layout.height, stride - 1, Layout.channels)) return TPNGWholeOutcome::kDeclined;
    if (convert_into)
      InBands(Layout.height, RowsPerBand(stride), [&](int64_t First, int64_t Last) {
        ConvertRows(Layout, out, stride, Bitmap, First, Last);
      });
    else
      PlaceRows(Layout, out, stride, block, row_len, alpha, 0, Layout.height);
  }
  if (block) {
    ReverseRows(block, Layout.height, row_len);
    // The inflated rows, and the data gathered after them, reached past the
    // bitmap's rows: those bytes hold nothing.
    const int64_t rows_end = row_len * Layout.height;
    const int64_t used_end = at_end ? cap : rows_at + inflated;
    if (used_end > rows_end) std::memset(block + rows_end, 0, static_cast<size_t>(used_end - rows_end));
  }
  Bitmap->RowsWritten(Layout.height);
  Bitmap->EndRowWrites();
  Progress.Report(Layout.height);
  End = w.end;
  return TPNGWholeOutcome::kRead;
}
