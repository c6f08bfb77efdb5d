#include "imaging/io/formats/PNGData.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/io/formats/PNG.h"
#include "imaging/io/formats/PNGFilters.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/ZeroedBlock.h"
#include "rtl/ByteOrder.h"
#include "rtl/TStream.h"
#include "rtl/TThreadPool.h"

namespace {

// Chunk types, as their four bytes read big-endian.
constexpr uint32_t ChunkType(const char (&Name)[5]) {
  return uint32_t{static_cast<uint8_t>(Name[0])} << 24 | uint32_t{static_cast<uint8_t>(Name[1])} << 16 |
         uint32_t{static_cast<uint8_t>(Name[2])} << 8 | uint32_t{static_cast<uint8_t>(Name[3])};
}
constexpr uint32_t kIDAT = ChunkType("IDAT"), kIEND = ChunkType("IEND"), kIHDR = ChunkType("IHDR");

// What libpng allows a chunk, which this road holds files to as libpng
// does: no length beyond 2^31 - 1, and none beyond its default limit on the
// chunks it allocates, but for data chunks, which may hold what the rows
// deflate into at worst.
constexpr int64_t kMaxChunkLength = 0x7FFFFFFF;
constexpr int64_t kLibraryChunkLimit = 8000000;

// Bytes of the file read at a time: as fast as larger reads, and what the
// road holds beside the picture stays a fraction of a megabyte.
constexpr int64_t kReadAhead = int64_t{16} << 10;
// Bytes of a data chunk libpng hands zlib at a time (its IDAT read size),
// from the chunk's start: zlib, reading the data in the same pieces, meets
// what is wrong with the stream's end in the call libpng meets it in.
constexpr int64_t kLibraryPiece = 8192;
// Output made after the rows, while the stream's end is sought, at a time
// (libpng's buffer for it): libpng seeks on while each call makes some.
constexpr int64_t kTailRoom = 1024;
// Rows unfiltered at a time, at most.
constexpr int64_t kRowsAtATime = 64;

// The largest data chunk libpng reads for a picture of Layout (its
// png_check_chunk_length): the rows as if of 8 bits a sample at least, and
// deflate's overhead on them.
int64_t DataChunkLimit(const TPNGRowLayout& L) {
  const int64_t row_factor =
      int64_t{L.Width()} * L.Samples() * (L.Depth() > 8 ? 2 : 1) + 1 + (L.Interlaced() ? 6 : 0);
  int64_t limit = L.Height() > UINT32_MAX / row_factor ? kMaxChunkLength : int64_t{L.Height()} * row_factor;
  limit += 6 + 5 * (limit / std::min<int64_t>(row_factor, 32566) + 1);
  return std::max(std::min(limit, kMaxChunkLength), kLibraryChunkLimit);
}

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A chunk's name for a reason where its type is one a writer writes: four
// letters, the third a capital.
std::string NameOf(const uint8_t* Type) {
  if (!std::all_of(Type, Type + 4, IsLetter) || !(Type[2] >= 'A' && Type[2] <= 'Z')) return {};
  return std::string(reinterpret_cast<const char*>(Type), 4);
}

TIEReason Reason(TPngReason Code, const std::string& Chunk = {}) {
  TIEReason r = PNGReason(Code);
  IESetReasonName(r, Chunk);
  return r;
}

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

// The stream, read ahead a window at a time.
class TFileWindow {
 public:
  explicit TFileWindow(TStream* Stream)
      : stream_(Stream), at_offsets_(Stream->CanReadAt()), size_of_stream_(SizeOf(Stream)) {}
  int64_t Size() const { return size_of_stream_; }
  // The N bytes at Offset (N at most kReadAhead), null when the stream ends
  // before them.
  const uint8_t* Bytes(int64_t Offset, int64_t N) {
    if (Offset < 0 || N > size_of_stream_ - Offset) return nullptr;
    if (Offset >= at_ && Offset + N <= at_ + size_) return buffer_.get() + (Offset - at_);
    const int64_t want = std::min(std::max(N, kReadAhead), size_of_stream_ - Offset);
    if (capacity_ < want) {
      buffer_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(want));
      capacity_ = want;
    }
    at_ = Offset;
    size_ = ReadAt(stream_, at_offsets_, Offset, buffer_.get(), want);
    return size_ >= N ? buffer_.get() : nullptr;
  }

 private:
  static int64_t SizeOf(TStream* Stream) {
    try {
      return Stream->Size();
    } catch (const std::exception&) {
      return 0;
    }
  }
  TStream* stream_;
  bool at_offsets_;
  int64_t size_of_stream_;
  std::unique_ptr<uint8_t[]> buffer_;
  int64_t capacity_ = 0, at_ = 0, size_ = 0;
};

// What zlib makes of the data chunks' bytes, from the first chunk's (its
// data at DataAt) up to the data of the chunk whose data begin at Until (-1:
// all of them, to the first chunk of another type or the file's end), their
// checksums not looked at: how many bytes (their count stops past Most),
// and where the stream stood then. Read with the widest window, the stream
// is taken as its checksum proves it, whatever window it declares.
struct TStreamRead {
  int64_t made = 0;
  TZlibInflater::TStatus status = TZlibInflater::TStatus::More;
};
TStreamRead InflateDataChunks(TStream* Stream, int64_t DataAt, int64_t Until, int64_t Most,
                              TZlibInflater::TWindow Window) {
  TFileWindow window(Stream);
  TZlibInflater inflater(TZlibInflater::TEngine::Zlib, Most, Window);
  constexpr int64_t kOut = int64_t{64} << 10;
  const auto out = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kOut));
  TStreamRead r;
  // Inflates In (InLeft bytes) as far as it goes; false once the stream
  // stands still: ended, broken, or past Most.
  auto inflate = [&](const uint8_t* In, int64_t InLeft) {
    for (;;) {
      uint8_t* o = out.get();
      int64_t room = kOut;
      r.status = inflater.Inflate(In, InLeft, o, room);
      r.made += kOut - room;
      if (r.status != TZlibInflater::TStatus::More || r.made > Most) return false;
      if (room > 0 && InLeft == 0) return true;
    }
  };
  const uint8_t* head = window.Bytes(DataAt - 8, 8);
  int64_t at = DataAt, left = head ? LoadBE32(head) : 0;
  while (at != Until) {
    if (left == 0) {
      head = window.Bytes(at + 4, 8);
      if (!head || LoadBE32(head + 4) != kIDAT) break;
      left = LoadBE32(head);
      at += 12;
      continue;
    }
    const int64_t n = std::min({left, window.Size() - at, kReadAhead});
    const uint8_t* p = n > 0 ? window.Bytes(at, n) : nullptr;
    if (!p) break;
    at += n;
    left -= n;
    if (!inflate(p, n)) return r;
  }
  // The input ends: zlib gives what it still holds of it.
  inflate(nullptr, 0);
  return r;
}

// ---- the ring the rows pass through
//
// Rows are placed one after another at growing places, each whole: a row
// that would run past the ring's end starts at its beginning instead. A
// place V lies at V modulo the ring's size, so that the writer may write up
// to the ring's size past the first place the reader still holds.
class TRowRing {
 public:
  struct TCursor {
    int pass = 0;
    int64_t row = 0;
    int64_t place = 0;  // growing
    int64_t data = 0;   // where the row begins in the data
    bool end = false;
  };

  // The ring is a work block: its pages go back to the system when the
  // rows are read, rather than staying in the heap beside the picture.
  TRowRing(const TPNGRowLayout& L, int64_t Size) : layout_(L), size_(Size), bytes_(static_cast<size_t>(Size)) {}

  int64_t Size() const { return size_; }
  int64_t Stride(const TCursor& c) const { return layout_.Pass(c.pass).Stride(); }
  uint8_t* At(int64_t Place) { return bytes_.Data() + Place % size_; }

  TCursor First() const {
    TCursor c;
    c.pass = -1;
    NextPass(c);
    return c;
  }
  void Next(TCursor& c) const {
    const int64_t stride = Stride(c);
    c.place += stride;
    c.data += stride;
    if (++c.row == layout_.Pass(c.pass).rows) NextPass(c);
    if (!c.end && c.place % size_ + Stride(c) > size_) c.place += size_ - c.place % size_;
  }
  // Whether row B follows row A in the ring's memory with nothing between
  // them: not at the ring's end, where B starts its beginning again.
  bool Adjacent(const TCursor& A, const TCursor& B) const {
    return !B.end && B.place == A.place + Stride(A) && B.place % size_ != 0;
  }

 private:
  void NextPass(TCursor& c) const {
    c.row = 0;
    do ++c.pass;
    while (c.pass < layout_.Passes() && layout_.Pass(c.pass).Empty());
    c.end = c.pass >= layout_.Passes();
  }

  const TPNGRowLayout& layout_;
  const int64_t size_;
  const TWorkBlock bytes_;
};

// What the two sides tell each other, under its lock.
struct TShared {
  std::mutex lock;
  std::condition_variable produced, consumed;
  int64_t published = 0;  // the data whole in the ring, from its start
  int64_t released = 0;   // the first place the rows' side still holds
  bool producer_done = false, consumer_done = false;
};

// A fault: its reason, and where in the data it was met.
struct TFault {
  bool met = false;
  TIEReason reason;
  int64_t at = 0;
};

// ---- the inflating side

class TProducer {
 public:
  TProducer(TStream* Stream, int64_t DataAt, const TPNGRowLayout& L, TRowRing& Ring, TShared& Shared,
            TIOProgressRec& Progress, const TPNGDataRoad& Road, TZlibInflater::TEngine Engine)
      : stream_(Stream), window_(Stream), layout_(L), ring_(Ring), shared_(Shared), progress_(Progress), road_(Road),
        inflater_(Engine, L.TotalBytes()), fast_(Engine == TZlibInflater::TEngine::Fast),
        piece_(fast_ ? kReadAhead : kLibraryPiece), data_at_(DataAt), chunk_at_(DataAt),
        chunk_data_at_(DataAt), idat_limit_(DataChunkLimit(L)),
        last_call_at_(LastCallAt(L)), cursor_(Ring.First()) {
    const uint8_t* head = window_.Bytes(DataAt - 8, 8);
    if (!head || LoadBE32(head + 4) != kIDAT) {
      Fault(Reason(TPngReason::Structure), 0);
      stop_ = true;
      return;
    }
    chunk_left_ = LoadBE32(head);
    crc_ = ZlibCrc32(0, head + 4, 4);
  }

  // Inflates into the ring as far as it may, publishing each slice; Wait:
  // for room where there is none, else it returns then. True once done.
  bool Run(bool Wait) {
    while (!done_) {
      if (made_ == layout_.TotalBytes()) {
        AfterTheRows();
        break;
      }
      if (progress_.IsAborting()) {
        aborted_ = true;
        break;
      }
      const int64_t room = Room(Wait);
      if (room < 0) break;
      if (room == 0) return false;
      const int64_t before = made_;
      Inflate(room);
      if (made_ > before) Publish();
      if (stop_) break;
    }
    Finish();
    return true;
  }

  // Tells the rows' side that no more will come.
  void Stop() { Finish(); }

  // The first fault met, and whether only zlib can say where it lies.
  const TFault& fault() const { return fault_; }
  bool Rerun() const { return rerun_; }
  bool Aborted() const { return aborted_; }
  int64_t End() const { return end_; }
  bool SoundEnd() const { return sound_end_; }

  // A fault R met At into the rows in what zlib made of a stream its data
  // chunks' checksums passed so far (a broken stream, a wrong checksum of
  // its own, a row of no filter): which of its bytes are wrong, no
  // checksum tells. Where the data chunk being read has a wrong checksum
  // and the fault is met in its rows, the damage lies there, and the rows
  // of the chunks before it stand. Where Verifiable and the stream inflates
  // whole, its checksum right, with the widest window, its bytes are as
  // written (its window declared too small, its writer's own fault) and
  // the rows before At stand. Else no row is proven.
  TFault Unproven(const TIEReason& R, int64_t At, bool Verifiable) {
    if (!ChunkSumRight()) {
      const int64_t before = MadeBefore(chunk_data_at_);
      if (before <= At) return {true, Reason(TPngReason::ChunkChecksum, "IDAT"), before};
    }
    if (Verifiable && InflateDataChunks(stream_, data_at_, -1, layout_.TotalBytes() + kTailRoom,
                                        TZlibInflater::TWindow::Widest)
                              .status == TZlibInflater::TStatus::End)
      return {true, R, At};
    return {true, R, 0};
  }

 private:
  // Where libpng, reading the rows one call a row, meets what it checks
  // once the last row's data are made, in that same call: the stream's end
  // sought and the data chunk then read finished. A picture of one pass,
  // or of passes whose last row is the picture's last, loses that row to a
  // fault met there; one whose last call is for a row the last pass passes
  // over loses none.
  static int64_t LastCallAt(const TPNGRowLayout& L) {
    int last = L.Passes() - 1;
    while (last > 0 && L.Pass(last).Empty()) --last;
    const TPNGPass& p = L.Pass(last);
    const bool last_row = p.y0 + (p.rows - 1) * p.dy == int64_t{L.Height()} - 1;
    return L.TotalBytes() - (last_row ? 1 : 0);
  }

  // Where a fault met after the rows counts. In the last row's call
  // libpng loses that row to it; here the row is kept where what is known
  // of the stream vouches for it: a stream that ended sound, its checksum
  // right, or, where the data end (DataEnd), a stream that made nothing
  // past the rows and stopped at a block's end (a writer's flush point),
  // only its end missing. Data that stop inside a block, or made more than
  // the rows hold, or a chunk's checksum wrong on a stream not known sound,
  // leave the last row in doubt.
  int64_t AfterRowsAt(bool DataEnd) const {
    if (!in_last_call_ || sound_end_ || (DataEnd && extra_ == 0 && inflater_.AtBlockEnd())) return layout_.TotalBytes();
    return last_call_at_;
  }

  void Fault(const TIEReason& R, int64_t At) {
    if (!fault_.met) fault_ = {true, R, At};
    Unsure();
  }
  // A fault that may spoil rows above one met before it: of the two, that
  // of the lower row stands.
  void LowerFault(const TIEReason& R, int64_t At) {
    if (!fault_.met || At < fault_.at) fault_ = {true, R, At};
    Unsure();
  }
  // The stream broke, or its checksum failed (Checksum), At into the rows.
  // The fast engine's read is done again through zlib, which says where.
  void StreamFault(int64_t At, bool Checksum) {
    const TIEReason r = Reason(TPngReason::CorruptImageData);
    if (fast_ || fault_.met) return Fault(r, At);
    const TFault f = Unproven(r, At, !Checksum);
    LowerFault(f.reason, f.at);
  }
  // The stream ended, its checksum right: its bytes are as written, every
  // row with them, whatever a data chunk's checksum said of them before
  // (a checksum is what was damaged).
  void EndedSound() {
    sound_end_ = true;
    if (fault_.met && fault_.reason == Reason(TPngReason::ChunkChecksum, "IDAT"))
      fault_.at = std::max(fault_.at, layout_.TotalBytes());
  }
  // Where a data chunk's wrong checksum counts: the rows made of its
  // bytes, and those after them, are not the file's, unless the stream
  // ended sound or was done before the chunk was read.
  int64_t SumFaultAt() const {
    if (fast_) return made_ < layout_.TotalBytes() ? made_ : AfterRowsAt(false);
    if (sound_end_ || (made_ == layout_.TotalBytes() && !in_last_call_)) return layout_.TotalBytes();
    return MadeBefore(chunk_data_at_);
  }
  // The bytes zlib makes of the data chunks before the one whose data
  // begin at ChunkData, read as this road reads them.
  int64_t MadeBefore(int64_t ChunkData) const {
    const TZlibInflater::TWindow window = TZlibInflater::TWindow::AsDeclared;
    return std::min(InflateDataChunks(stream_, data_at_, ChunkData, layout_.TotalBytes(), window).made, made_);
  }
  // Whether the data chunk being read has its checksum right, or has none
  // in the file.
  bool ChunkSumRight() const {
    if (crc_checked_) return true;
    TFileWindow w(stream_);
    uint32_t crc = crc_;
    for (int64_t at = chunk_at_, left = chunk_left_; left > 0;) {
      const int64_t n = std::min(left, kReadAhead);
      const uint8_t* p = w.Bytes(at, n);
      if (!p) return true;
      crc = ZlibCrc32(crc, p, n);
      at += n;
      left -= n;
    }
    const uint8_t* sum = w.Bytes(chunk_at_ + chunk_left_, 4);
    return !sum || LoadBE32(sum) == crc;
  }
  // The fast engine's read stands only where its stream ended sound, its
  // checksum right, and the data chunks are behind: anything else, at the
  // rows or after them, is read again through zlib fed as libpng feeds it,
  // which says where libpng meets it (its pieces of the data chunks are
  // not the fast engine's, and which chunk libpng finishes with the last
  // row, or after it, turns on them).
  void Unsure() {
    if (fast_ && !(sound_end_ && past_data_)) rerun_ = stop_ = true;
  }
  // A fault in the data before the rows are whole, which stops the read.
  // (zlib reads on past a chunk's wrong checksum, for the rows it can still
  // show: LowerFault.)
  void DataFault(const TIEReason& R) {
    Fault(R, made_);
    stop_ = true;
  }

  void Publish() {
    {
      std::lock_guard<std::mutex> g(shared_.lock);
      shared_.published = made_;
    }
    shared_.produced.notify_one();
    progress_.Report(layout_.WholeRows(made_));
  }

  void Finish() {
    done_ = true;
    {
      std::lock_guard<std::mutex> g(shared_.lock);
      shared_.producer_done = true;
    }
    shared_.produced.notify_one();
  }

  // The bytes the ring has room for from where the writing is, in one run
  // of rows with nothing between them, at most a slice; -1 when the rows'
  // side is done and will free no more.
  int64_t Room(bool Wait) {
    const int64_t from = cursor_.place + in_row_;
    // The run: rows that follow each other, up to a slice.
    int64_t run_end = cursor_.place + ring_.Stride(cursor_);
    for (TRowRing::TCursor c = cursor_, n = c; run_end - from < road_.slice; c = n) {
      ring_.Next(n);
      if (!ring_.Adjacent(c, n)) break;
      run_end = n.place + ring_.Stride(n);
    }
    std::unique_lock<std::mutex> g(shared_.lock);
    for (;;) {
      const int64_t room = std::min({run_end, shared_.released + ring_.Size(), from + road_.slice}) - from;
      if (room > 0) return room;
      if (shared_.consumer_done) return -1;
      if (!Wait) return 0;
      shared_.consumed.wait(g);
    }
  }

  // Inflates up to Room bytes at the writing's place. The fast engine gives
  // all it can of the input it has before it is handed more. zlib is called
  // as libpng calls it: a row at a time, and handed the next input as soon
  // as it has used what it had, before it gives what it still holds, so
  // that a chunk's checksum, and whatever follows its data, are met with the
  // rows libpng has by then.
  void Inflate(int64_t Room) {
    uint8_t* out = ring_.At(cursor_.place + in_row_);
    while (Room > 0 && !stop_) {
      if (in_left_ == 0 && (drained_ || !fast_) && !data_ended_) {
        if (!NextInput()) {
          if (!data_ended_) break;
        } else {
          drained_ = false;
        }
      }
      int64_t room = fast_ ? Room : std::min(Room, ring_.Stride(cursor_) - in_row_);
      uint8_t* const before = out;
      const TZlibInflater::TStatus s = inflater_.Inflate(in_, in_left_, out, room);
      Room -= out - before;
      Advance(out - before);
      if (s == TZlibInflater::TStatus::More) {
        // The data end: zlib still holds what it made of the last bytes it
        // took in, rows the data hold whole. The fault is met once it has
        // given them.
        if (data_ended_ && out == before) return DataEnds(true);
        if (in_left_ == 0 && out == before) drained_ = true;
        continue;
      }
      if (made_ == layout_.TotalBytes()) {
        ended_ = true;
        if (s == TZlibInflater::TStatus::End) EndedSound();
        // The stream broke, or its checksum failed, in the call that gave
        // the last row's last bytes: libpng loses that row to it.
        if (!sound_end_) StreamFault(made_ - 1, s == TZlibInflater::TStatus::ChecksumBad);
        return;
      }
      if (s == TZlibInflater::TStatus::End) return DataFault(Reason(TPngReason::ImageDataEndEarly));
      StreamFault(made_, s == TZlibInflater::TStatus::ChecksumBad);
      stop_ = true;
      return;
    }
  }

  void Advance(int64_t Made) {
    made_ += Made;
    while (Made > 0) {
      const int64_t take = std::min(Made, ring_.Stride(cursor_) - in_row_);
      in_row_ += take;
      Made -= take;
      if (in_row_ == ring_.Stride(cursor_)) {
        ring_.Next(cursor_);
        in_row_ = 0;
      }
    }
  }

  // The next of the data chunks' bytes as input; false, the fault noted,
  // where there are none. Rows: the rows are not all inflated yet.
  bool NextInput(bool Rows = true) {
    for (;;) {
      if (chunk_left_ > 0 && !length_checked_ && chunk_at_ + chunk_left_ > window_.Size()) {
        // A chunk that runs past the file's end: the file is cut in it, or
        // its length is damaged. Where its checksum stands among the bytes
        // the file has, with a chunk's head after it, the length is damaged:
        // the bytes after the checksum are no data of it.
        length_checked_ = true;
        const int64_t length = LengthByChecksum();
        if (length >= 0) {
          chunk_left_ = length;
          length_wrong_ = true;
        }
      }
      if (chunk_left_ > 0) {
        // A data chunk that runs on past the end of a file that ends with
        // its end chunk was not cut: its length is damaged, and the bytes
        // up to the end are the chunks after it, no data. libpng uses none
        // of the piece that runs past the end.
        const int64_t need = fast_ ? chunk_left_ : std::min(chunk_left_, piece_);
        if (window_.Size() - chunk_at_ < need && EndsWithEndChunk()) {
          const TIEReason r = Reason(TPngReason::ChunkBroken, "IDAT");
          if (Rows) DataFault(r);
          else Fault(r, AfterRowsAt(true));
          stop_ = true;
          return false;
        }
        const int64_t n = std::min({chunk_left_, window_.Size() - chunk_at_, piece_});
        const uint8_t* p = n > 0 ? window_.Bytes(chunk_at_, n) : nullptr;
        if (!p) return Cut(Rows);
        crc_ = ZlibCrc32(crc_, p, n);
        in_ = p;
        in_left_ = n;
        chunk_at_ += n;
        chunk_left_ -= n;
        return true;
      }
      // The chunk's data are used: its checksum, then the next chunk.
      const uint8_t* sum = window_.Bytes(chunk_at_, 4);
      if (!sum) return Cut(Rows);
      if (!crc_checked_ && LoadBE32(sum) != crc_) {
        if (!Rows) {
          Fault(Reason(TPngReason::ChunkChecksum, "IDAT"), SumFaultAt());
          return false;
        }
        // A chunk's after one met before it spoils no row above that one's.
        if (!fault_.met) LowerFault(Reason(TPngReason::ChunkChecksum, "IDAT"), SumFaultAt());
        if (stop_) return false;
      }
      if (length_wrong_) return WrongLength(Rows);
      const uint8_t* head = window_.Bytes(chunk_at_ + 4, 8);
      if (!head) {
        chunk_at_ += 4;
        return Cut(Rows);
      }
      const int64_t length = LoadBE32(head);
      uint8_t type[4];
      std::memcpy(type, head + 4, 4);
      const TIEReason bad = HeaderFault(length, type);
      if (bad.Given() || LoadBE32(type) != kIDAT) {
        const TIEReason r = bad.Given() ? bad : Reason(TPngReason::ImageDataEndEarly);
        // A whole chunk of another type where the stream goes on: data are
        // missing from it, or changed behind their chunks' checksums, and
        // where, nothing tells (a chunk removed takes its checksum with
        // it): no row is proven. A broken chunk's head is where the data
        // break.
        const bool unproven = !bad.Given();
        if (Rows) {
          DataFault(r);
          if (unproven) fault_.at = 0;
        } else if (bad.Given() || !ended_ || open_tail_) {
          // After the rows libpng reads on to the stream's end, and a
          // chunk in its place is a fault as much as a broken one; past
          // the last row's call it passes over a stream left open, but
          // then nothing proves the rows either.
          Fault(r, unproven ? 0 : AfterRowsAt(true));
        }
        next_at_ = chunk_at_ + 4;
        return false;
      }
      chunk_at_ += 12;
      chunk_data_at_ = chunk_at_;
      chunk_left_ = length;
      crc_ = ZlibCrc32(0, type, 4);
      crc_checked_ = false;
    }
  }

  // Whether the file's last bytes are a whole end chunk. Asked only where
  // no input is held: the window moves.
  bool EndsWithEndChunk() {
    static constexpr uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (ends_with_end_ < 0) {
      const uint8_t* last = window_.Size() >= 12 ? window_.Bytes(window_.Size() - 12, 12) : nullptr;
      ends_with_end_ = last && std::memcmp(last, kEnd, 12) == 0 ? 1 : 0;
    }
    return ends_with_end_ == 1;
  }

  // The fault of a chunk's length and type as libpng meets them.
  TIEReason HeaderFault(int64_t Length, const uint8_t* Type) const {
    if (Length > kMaxChunkLength) return Reason(TPngReason::ChunkTooLong);
    if (!std::all_of(Type, Type + 4, IsLetter)) return Reason(TPngReason::BrokenChunkType);
    if (Length > (LoadBE32(Type) == kIDAT ? idat_limit_ : kLibraryChunkLimit))
      return Reason(TPngReason::ChunkTooLong, NameOf(Type));
    return {};
  }

  // The length of the chunk being read as its checksum tells it: where the
  // checksum of its type and data up to a place stands at that place, with
  // the next chunk's type after it (unless the file ends first); -1 where
  // none is found before the file's end.
  int64_t LengthByChecksum() {
    uint32_t crc = crc_;
    const int64_t end = window_.Size();
    for (int64_t at = chunk_at_; at + 4 <= end;) {
      const int64_t n = std::min(kReadAhead, end - at);
      const uint8_t* p = window_.Bytes(at, n);
      if (!p) return -1;
      for (int64_t i = 0; i + 4 <= n; ++i) {
        if (LoadBE32(p + i) == crc) {
          const uint8_t* type = at + i + 12 <= end ? window_.Bytes(at + i + 8, 4) : nullptr;
          if (at + i + 12 > end || (type && std::all_of(type, type + 4, IsLetter))) return at + i - chunk_at_;
          p = window_.Bytes(at, n);  // the window may have moved
          if (!p) return -1;
        }
        crc = ZlibCrc32(crc, p + i, 1);
      }
      at += n - 3;
    }
    return -1;
  }

  // The chunk's data, as its checksum bounds them, are used: the fault of
  // its length is met, once zlib has given what it holds of them.
  bool WrongLength(bool Rows) { return EndOfData(Rows, Reason(TPngReason::ChunkBroken, "IDAT")); }

  // The file ends.
  bool Cut(bool Rows) { return EndOfData(Rows, {}); }

  // The data end before the stream does: the file cut in them (Why empty),
  // or a data chunk whose length is wrong (Why). Before the rows are whole,
  // zlib (fed as libpng feeds it, handed the next input before it gives all
  // it holds) first gives what it holds: the fault is met once it has, by
  // DataEnds, whether the rows are whole by then or not. The fast engine
  // meets it at once.
  bool EndOfData(bool Rows, const TIEReason& Why) {
    data_ended_ = true;
    end_reason_ = Why;
    if (Rows && !fast_) return false;
    DataEnds(Rows);
    return false;
  }

  // The fault of data that ended, met. Rows: before the rows are whole, at
  // the rows made. After them, the rows are of the bytes before the end,
  // one after another as the file has them: all stand, unless the stream
  // made more than the rows hold, which leaves the last row as the last
  // row's call leaves it.
  void DataEnds(bool Rows) {
    const int64_t rows = layout_.TotalBytes();
    if (Rows) {
      DataFault(end_reason_.Given() ? end_reason_
                                    : Reason(layout_.WholeRows(made_) == 0 ? TPngReason::DataEndsEarly
                                                                           : TPngReason::DataEndsBeforeLastRow));
      return;
    }
    const int64_t at = extra_ == 0 ? rows : AfterRowsAt(true);
    if (end_reason_.Given()) Fault(end_reason_, at);
    else Fault(Reason(at < rows ? TPngReason::DataEndsBeforeLastRow : TPngReason::EndsBeforeEndChunk), at);
    stop_ = true;
  }

  // Every row is inflated. In the call that gave the last row, libpng
  // seeks the stream's end: it inflates what input it holds, and reads on
  // (into the next data chunks) only while each call makes more output; a
  // broken stream, a wrong checksum or more data than the rows pass are no
  // fault there, but data chunks that end while output still comes are.
  // Then it finishes the data chunk it is in: the rest of its bytes read
  // for their checksum. Only after the last row's call does it read the
  // data chunks left, for their checksums, and the chunks after the data
  // to the end chunk.
  void AfterTheRows() {
    in_last_call_ = true;
    // The data ended while zlib still held the last rows: it has given them.
    if (data_ended_) return DataEnds(false);
    if (!ended_) {
      uint8_t tail[kTailRoom];
      int64_t& extra = extra_;
      TZlibInflater::TStatus last = TZlibInflater::TStatus::More;
      do {
        if (in_left_ == 0 && (drained_ || !fast_)) {
          if (!NextInput(false)) return;
          drained_ = false;
        }
        uint8_t* out = tail;
        int64_t room = kTailRoom;
        const TZlibInflater::TStatus s = inflater_.Inflate(in_, in_left_, out, room);
        last = s;
        extra += kTailRoom - room;
        if (s != TZlibInflater::TStatus::More) {
          if (s == TZlibInflater::TStatus::End) EndedSound();
          // libpng only warns of a stream that breaks, or fails its
          // checksum, past the rows: but then no checksum proves them.
          if (!sound_end_) StreamFault(layout_.TotalBytes(), s == TZlibInflater::TStatus::ChecksumBad);
          break;
        }
        // The fast engine's read stands only where its stream ended
        // sound: it is handed more until its stream ends.
        if (fast_) {
          if (in_left_ == 0 && room == kTailRoom) drained_ = true;
          extra = std::max<int64_t>(extra, 1);
        }
      } while (extra > 0 && !stop_);
      ended_ = true;
      open_tail_ = !fast_ && last == TZlibInflater::TStatus::More;
      if (!sound_end_) Unsure();
      if (stop_ || fault_.met) return;
    }
    // The data chunk libpng is in: its bytes left, then its checksum.
    Drain();
    if (!FinishChunk()) return;
    in_last_call_ = false;
    // The data chunks' bytes left, read for their checksums, and the
    // stream to its end.
    while (next_at_ < 0 && !fault_.met && NextInput(false)) Drain();
    if (!fault_.met && next_at_ >= 0) ChunksAfterTheData(next_at_);
  }

  // Past the last row's call libpng reads the stream on to its end, in the
  // data chunks' bytes left, and only warns where it breaks or its own
  // checksum fails; but then no checksum proves the rows. The input held is
  // handed to zlib while the stream is open; what it makes is dropped.
  void Drain() {
    uint8_t tail[kTailRoom];
    while (open_tail_) {
      uint8_t* out = tail;
      int64_t room = kTailRoom;
      const TZlibInflater::TStatus s = inflater_.Inflate(in_, in_left_, out, room);
      if (s == TZlibInflater::TStatus::More) {
        if (in_left_ == 0 && room > 0) break;
        continue;
      }
      open_tail_ = false;
      if (s == TZlibInflater::TStatus::End) EndedSound();
      else StreamFault(layout_.TotalBytes(), s == TZlibInflater::TStatus::ChecksumBad);
    }
    in_left_ = 0;
  }

  // The rest of the data chunk being read, read for its checksum, and the
  // checksum checked; the chunk is then behind, and the next one's header
  // is the next to read. False where a fault stops the read.
  bool FinishChunk() {
    while (chunk_left_ > 0) {
      const int64_t n = std::min({chunk_left_, window_.Size() - chunk_at_, kReadAhead});
      const uint8_t* p = n > 0 ? window_.Bytes(chunk_at_, n) : nullptr;
      if (!p) return Cut(false);
      crc_ = ZlibCrc32(crc_, p, n);
      chunk_at_ += n;
      chunk_left_ -= n;
      in_ = p;
      in_left_ = n;
      Drain();
      if (fault_.met) return false;
    }
    const uint8_t* sum = window_.Bytes(chunk_at_, 4);
    if (!sum) return Cut(false);
    if (LoadBE32(sum) != crc_) {
      Fault(Reason(TPngReason::ChunkChecksum, "IDAT"), SumFaultAt());
      return false;
    }
    crc_checked_ = true;
    return true;
  }

  // The chunks from the one at At to the end chunk, as libpng reads them.
  void ChunksAfterTheData(int64_t At) {
    past_data_ = true;
    const int64_t rows = layout_.TotalBytes();
    for (;;) {
      const uint8_t* head = window_.Bytes(At, 8);
      if (!head) return Fault(Reason(TPngReason::EndsBeforeEndChunk), rows);
      const int64_t length = LoadBE32(head);
      uint8_t type[4];
      std::memcpy(type, head + 4, 4);
      const TIEReason bad = HeaderFault(length, type);
      if (bad.Given()) return Fault(bad, rows);
      if (LoadBE32(type) == kIHDR) return Fault(Reason(TPngReason::ChunkOutOfPlace, "IHDR"), rows);
      if (length + 4 > window_.Size() - (At + 8)) return Fault(Reason(TPngReason::EndsBeforeEndChunk), rows);
      // A critical chunk's checksum is held to its bytes; an ancillary
      // chunk's is not looked at.
      if (!(type[0] & 0x20)) {
        uint32_t crc = ZlibCrc32(0, type, 4);
        for (int64_t done = 0; done < length;) {
          const int64_t n = std::min(length - done, kReadAhead);
          const uint8_t* p = window_.Bytes(At + 8 + done, n);
          if (!p) return Fault(Reason(TPngReason::EndsBeforeEndChunk), rows);
          crc = ZlibCrc32(crc, p, n);
          done += n;
        }
        const uint8_t* sum = window_.Bytes(At + 8 + length, 4);
        if (!sum) return Fault(Reason(TPngReason::EndsBeforeEndChunk), rows);
        if (LoadBE32(sum) != crc) return Fault(Reason(TPngReason::ChunkChecksum, NameOf(type)), rows);
      }
      At += 12 + length;
      if (LoadBE32(type) == kIEND) {
        end_ = At;
        return;
      }
    }
  }

  TStream* stream_;
  TFileWindow window_;
  const TPNGRowLayout& layout_;
  TRowRing& ring_;
  TShared& shared_;
  TIOProgressRec& progress_;
  const TPNGDataRoad& road_;
  TZlibInflater inflater_;
  // The fast engine's read: a fault before the rows are whole is left to a
  // read through zlib. Its input comes in larger pieces than libpng's.
  const bool fast_;
  const int64_t piece_;
  // The input: the data chunk being read, from chunk_at_ on, and the bytes
  // of it handed to the inflater.
  int64_t data_at_, chunk_at_, chunk_left_ = 0;
  // Where the data of the data chunk being read begin.
  int64_t chunk_data_at_;
  uint32_t crc_ = 0;
  const int64_t idat_limit_;
  const uint8_t* in_ = nullptr;
  int64_t in_left_ = 0;
  // The data chunk being read has had its checksum checked.
  bool crc_checked_ = false;
  // Whether the file ends with an end chunk: -1 not yet known.
  int ends_with_end_ = -1;
  // The chunk after the data, once met.
  int64_t next_at_ = -1;
  // Where a fault met in the last row's call is met for libpng; whether
  // the read is in that call, and the output made there past the rows;
  // whether the data chunks are all behind.
  const int64_t last_call_at_;
  bool in_last_call_ = false;
  // The stream is still read on past the last row's call.
  bool open_tail_ = false;
  int64_t extra_ = 0;
  bool past_data_ = false;
  // The output: the row being written, bytes of it written, bytes made.
  TRowRing::TCursor cursor_;
  int64_t in_row_ = 0, made_ = 0;
  bool ended_ = false;      // no more of the stream is wanted
  // The data end before the stream does, and why, where not the file's
  // end (EndOfData).
  bool data_ended_ = false;
  TIEReason end_reason_;
  // Whether a chunk running past the file's end was looked into, and
  // whether its checksum showed its length wrong.
  bool length_checked_ = false, length_wrong_ = false;
  bool sound_end_ = false;  // the stream's end met, its checksum right
  // The inflater has given all it can of the input handed to it.
  bool drained_ = true;
  bool stop_ = false, done_ = false, rerun_ = false, aborted_ = false;
  TFault fault_;
  int64_t end_ = 0;
};

// ---- the rows' side

class TConsumer {
 public:
  TConsumer(const TPNGRowLayout& L, TRowRing& Ring, TShared& Shared, TPNGRowWriter& Writer,
            const TPNGDataRoad& Road)
      : layout_(L), ring_(Ring), shared_(Shared), writer_(Writer), road_(Road), cursor_(Ring.First()),
        zeros_(static_cast<size_t>(L.WidestRow())) {}

  // Takes the rows the inflating has published; Wait: for more where there
  // are none, else it returns then. True once done.
  bool Run(bool Wait) {
    while (!done_) {
      if (cursor_.end) break;
      int64_t published = 0;
      bool producer_done = false;
      {
        std::unique_lock<std::mutex> g(shared_.lock);
        if (Wait)
          shared_.produced.wait(g, [&] { return shared_.producer_done || shared_.published >= RowEnd(cursor_); });
        published = shared_.published;
        producer_done = shared_.producer_done;
      }
      if (!Take(published)) {
        if (producer_done) break;
        return false;
      }
    }
    Finish();
    return true;
  }

  // Tells the inflating side that no more room will be freed.
  void Stop() { Finish(); }

  // Where the rows taken end in the data, and the first row found with a
  // filter the format does not have (-1: none).
  int64_t Taken() const { return cursor_.data; }
  int64_t BadFilterAt() const { return bad_filter_at_; }

 private:
  int64_t RowEnd(const TRowRing::TCursor& c) const { return c.data + ring_.Stride(c); }

  // The rows of one pass published and lying one after another, at most a
  // group; false where none is.
  bool Take(int64_t Published) {
    if (cursor_.end || RowEnd(cursor_) > Published) return false;
    const TRowRing::TCursor first = cursor_;
    TRowRing::TCursor last = first, next = first;
    int64_t count = 1;
    for (ring_.Next(next); count < kRowsAtATime && ring_.Adjacent(last, next) && next.pass == first.pass &&
                           RowEnd(next) <= Published;
         ring_.Next(next)) {
      last = next;
      ++count;
    }
    const TPNGPass& pass = layout_.Pass(first.pass);
    uint8_t* rows = ring_.At(first.place);
    const int64_t stride = pass.Stride();
    const int64_t good = FirstUnknownPNGFilter(rows, stride, count);
    UnfilterPNGRows(rows, stride, good, first.row > 0 ? above_ : zeros_.Data(), pass.row_bytes, layout_.FilterBpp());
    for (int64_t k = 0; k < good; ++k) {
      if (road_.on_take) road_.on_take(first.data + (k + 1) * stride, Published);
      writer_.Write(first.pass, first.row + k, rows + k * stride);
    }
    if (good < count) {
      // The rows before it stand; the fault is met at this one.
      bad_filter_at_ = first.data + good * stride;
      for (int64_t k = 0; k < good; ++k) ring_.Next(cursor_);
      done_ = true;
      return true;
    }
    above_ = ring_.At(last.place);
    cursor_ = next;
    // The last row stays held while the next is of its pass: it is the row
    // above the next.
    const int64_t free_to = next.end || next.pass != last.pass ? next.place : last.place;
    {
      std::lock_guard<std::mutex> g(shared_.lock);
      shared_.released = free_to;
    }
    shared_.consumed.notify_one();
    return true;
  }

  void Finish() {
    done_ = true;
    {
      std::lock_guard<std::mutex> g(shared_.lock);
      shared_.consumer_done = true;
    }
    shared_.consumed.notify_one();
  }

  const TPNGRowLayout& layout_;
  TRowRing& ring_;
  TShared& shared_;
  TPNGRowWriter& writer_;
  const TPNGDataRoad& road_;
  TRowRing::TCursor cursor_;
  const uint8_t* above_ = nullptr;
  // The row above a pass's first: zeros, never written.
  const TWorkBlock zeros_;
  int64_t bad_filter_at_ = -1;
  bool done_ = false;
};

// One read of the data through Engine.
struct TRun {
  TFault fault;
  int64_t taken = 0;
  bool rerun = false, aborted = false;
  int64_t end = 0;
};

TRun ReadOnce(TStream* Stream, int64_t DataAt, const TPNGRowLayout& L, TPNGRowWriter& Writer, TIEBitmap* Bitmap,
              TIOProgressRec& Progress, const TPNGDataRoad& Road, TZlibInflater::TEngine Engine) {
  const int64_t slice = std::max<int64_t>(Road.slice, 1);
  const int64_t least = 3 * L.WidestRow();
  const int64_t ring_bytes = Road.ring > 0 ? std::max(Road.ring, least)
                                           : std::max(least, std::min(2 * slice, L.TotalBytes()));
  TPNGDataRoad road = Road;
  road.slice = slice;
  TRowRing ring(L, ring_bytes);
  TShared shared;
  TProducer producer(Stream, DataAt, L, ring, shared, Progress, road, Engine);
  TConsumer consumer(L, ring, shared, Writer, road);
  // A picture in a temporary file maps one row at a time, on one thread.
  const bool beside = road.threads == TPNGDataRoad::TThreads::Beside && L.TotalBytes() >= road.beside_from &&
                      Bitmap->Location() != ieTempFile;
  // Either side that fails lets the other go before the failure is
  // raised: neither waits for a side that will do no more.
  auto consume = [&](int64_t) {
    try {
      consumer.Run(true);
    } catch (...) {
      consumer.Stop();
      throw;
    }
  };
  auto produce = [&] {
    try {
      producer.Run(true);
    } catch (...) {
      producer.Stop();
      throw;
    }
  };
  if (!beside || !TThreadPool::Shared().TryRunBeside(1, consume, produce)) {
    for (;;) {
      const bool produced = producer.Run(false);
      const bool consumed = consumer.Run(false);
      if (produced && consumed) break;
    }
  }
  TRun r;
  r.fault = producer.fault();
  r.rerun = producer.Rerun();
  r.aborted = producer.Aborted();
  r.end = producer.End();
  r.taken = consumer.Taken();
  if (consumer.BadFilterAt() >= 0 && (!r.fault.met || consumer.BadFilterAt() <= r.fault.at)) {
    // A data chunk's wrong checksum met below the row says where the damage
    // lies.
    const bool located = r.fault.met && r.fault.reason == Reason(TPngReason::ChunkChecksum, "IDAT");
    r.fault = {true, Reason(TPngReason::UnknownFilter), consumer.BadFilterAt()};
    // The fast engine's rows of a stream that did not end sound may not be
    // the stream's, the bad filter among them: zlib says where it fails.
    r.rerun = Engine == TZlibInflater::TEngine::Fast && !producer.SoundEnd();
    // A row of no filter in zlib's rows of a stream whose end was not met:
    // the rows above it stand only as far as the file proves them.
    if (Engine == TZlibInflater::TEngine::Zlib && !producer.SoundEnd() && !located)
      r.fault = producer.Unproven(r.fault.reason, r.fault.at, true);
  }
  return r;
}

}  // namespace

TPNGDataOutcome ReadPNGData(TStream* Stream, int64_t DataAt, const TPNGRowLayout& Layout, const TPNGPixels& Pixels,
                            TIEBitmap* Bitmap, TIOProgressRec& Progress, const TPNGDataRoad& Road) {
  TPNGDataOutcome o;
  Progress.Per1 = 100.0 / std::max<int32_t>(Layout.Height(), 1);
  TPNGRowWriter writer(Layout, Pixels, Bitmap);
  TRun r = ReadOnce(Stream, DataAt, Layout, writer, Bitmap, Progress, Road, Road.engine);
  if (r.rerun) {
    // The fast engine's rows past the fault may not be the stream's: the
    // rows zlib gives are written again, those it does not give cleared
    // (an interlaced picture's here, the others' by the caller).
    if (Layout.Interlaced()) writer.Clear();
    r = ReadOnce(Stream, DataAt, Layout, writer, Bitmap, Progress, Road, TZlibInflater::TEngine::Zlib);
  }
  o.aborted = r.aborted;
  o.end = r.end;
  o.decoded_rows = Layout.WholeRows(r.taken);
  o.valid_rows = r.fault.met ? std::min(o.decoded_rows, Layout.WholeRows(r.fault.at)) : o.decoded_rows;
  o.faulted = r.fault.met;
  o.reason = r.fault.reason;
  return o;
}
