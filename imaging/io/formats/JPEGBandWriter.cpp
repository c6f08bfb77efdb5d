#include "imaging/io/formats/JPEGBandWriter.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "imaging/io/IEIOTypes.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/ZeroedBlock.h"
#include "rtl/TThreadPool.h"

// The entropy encoder's routines, which the chunk makers replace.
#include <jpegint.h>

using namespace jpeg_library;

// How the work is shared. The coder is the save's own compressor, started
// with jpeg_write_coefficients on virtual arrays of ours, so that all it
// does is Huffman coding, in order, on the calling thread. Each chunk maker
// keeps one compressor of its own, set up as the coder but with optimal
// tables asked for: then the library keeps the picture's coefficients in
// virtual arrays, and its first pass, run as rows are written, quantises
// every block into them. Ours hand out rows of a ring of chunk slots in their
// place. A maker compresses one chunk as a picture of its own (its rows,
// the last one padded at the bottom as the whole picture's last row of
// blocks is) and drops the compressor's work before any coding pass. Chunks
// start on rows of blocks and nothing reads rows across them (no smoothing),
// so each block equals the whole picture's.
//
// The coder takes chunks in order: one that is made it codes; one nobody has
// taken it makes itself; one a maker is at it waits for. Asking for a chunk
// frees the slot of the one before, and makers take a chunk only when its
// slot is free. A maker's error leaves its chunk for the coder to make
// again; an error there fails the save.

namespace {

// Rows of blocks per chunk. Smaller chunks keep the ring in the caches and
// let the coder start sooner; each chunk costs a start of a compressor.
// Measured at 24 megapixels, 4:2:0, three makers: 2, 4 and 8 rows of blocks
// (32, 64, 128 pixel rows) took 21.8, 20.9 and 21.0 ms; 4 holds half the
// memory of 8.
constexpr JDIMENSION kChunkBlockRows = 4;
// Makers on the pool besides the coder. Making a chunk's coefficients costs
// about what coding them does (23 against 20 ms for 24 megapixels), so two
// nearly keep up and a third covers a maker held up by other work. More gain
// nothing on a quiet machine (about 20.5 ms with three, four or seven) and
// contend with the coder on a busy one (52 against 30 ms with seven makers,
// on eight cores that other processes kept busy).
constexpr int32_t kMostMakers = 3;
// Slots in the ring beyond one per maker: makers keep going while the coder
// is held up by the stream.
constexpr int32_t kSpareSlots = 4;

enum class TChunk : uint8_t { Waiting, Claimed, Ready, Failed };

int32_t Makers() {
  return std::min(kMostMakers, TThreadPool::Shared().MaxThreads() - 1);
}

// A maker's destination: the headers its compressor writes are not wanted.
struct DiscardDest {
  jpeg_destination_mgr pub;
  JOCTET buffer[4096];
};

void DiscardInit(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<DiscardDest*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = sizeof dest->buffer;
}

boolean DiscardEmpty(j_compress_ptr cinfo) {
  DiscardInit(cinfo);
  return TRUE;
}

void DiscardTerm(j_compress_ptr) {}

// A maker's first pass would gather Huffman statistics that nobody uses.
boolean SkipStatistics(j_compress_ptr, JBLOCKROW*) {
  return TRUE;
}

bool GuardWriteCoefficients(j_compress_ptr c, ErrorMgr* e, jvirt_barray_ptr* arrays) {
  if (setjmp(e->jump)) return false;
  jpeg_write_coefficients(c, arrays);
  return true;
}

bool GuardWriteRows(j_compress_ptr c, ErrorMgr* e, JSAMPARRAY rows, JDIMENSION n,
                    JDIMENSION* done) {
  if (setjmp(e->jump)) return false;
  *done = jpeg_write_scanlines(c, rows, n);
  return true;
}

// The token that stands for a component's virtual array.
struct TArrayToken {
  int component;
};

int ComponentOf(jvirt_barray_ptr array) {
  return reinterpret_cast<TArrayToken*>(array)->component;
}

// The memory a maker's compressor takes for its chunks. The library asks for
// the same buffers at every start and gives all of them back when the chunk
// is dropped; from the heap, each chunk would pay for fresh pages and for
// the system's taking them back (which stops every core the process runs
// on), more than for its own work. Here they are taken once and handed out
// again from the start for every chunk.
class TChunkMemory {
 public:
  TChunkMemory() = default;
  TChunkMemory(const TChunkMemory&) = delete;
  TChunkMemory& operator=(const TChunkMemory&) = delete;
  ~TChunkMemory() {
    for (const TBlock& b : blocks_) ReleaseZeroedBlock(b.data, b.size);
  }
  // Null when the system has no room.
  void* Take(size_t Size) {
    // Aligned as the library's own allocator aligns for its vector code.
    Size = (Size + kAlign - 1) / kAlign * kAlign;
    while (block_ < blocks_.size() && used_ + Size > blocks_[block_].size) {
      ++block_;
      used_ = 0;
    }
    if (block_ == blocks_.size()) {
      try {
        const size_t size = std::max(Size, kBlock);
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back({AllocateZeroedBlock(size), size});
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
      used_ = 0;
    }
    void* p = blocks_[block_].data + used_;
    used_ += Size;
    return p;
  }
  void Reset() {
    block_ = 0;
    used_ = 0;
  }

  static constexpr size_t kAlign = 64;

 private:
  static constexpr size_t kBlock = size_t{1} << 20;
  struct TBlock {
    uint8_t* data;
    size_t size;
  };
  std::vector<TBlock> blocks_;
  size_t block_ = 0, used_ = 0;
};

}  // namespace

namespace {

// A compressor of a maker's own, kept for all the chunks it makes.
struct TMaker {
  TJPEGBandWriter::TState* state = nullptr;
  jpeg_compress_struct cinfo{};
  ErrorMgr err{};
  DiscardDest dest{};
  TChunkMemory memory;        // its picture's memory (the library's image pool)
  jpeg_memory_mgr library{};  // the library's own routines, for the rest
  bool created = false;
  int requested = 0;  // virtual arrays the compressor asked for since its start
  int64_t slot = 0;   // where the chunk being made goes
  TMaker() = default;
  TMaker(const TMaker&) = delete;
  TMaker& operator=(const TMaker&) = delete;
  ~TMaker() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

}  // namespace

struct TJPEGBandWriter::TState {
  j_compress_ptr main;
  CompressSettings settings;
  TIOProgressRec& progress;
  std::vector<JSAMPROW> image_rows;  // taken on the calling thread
  JDIMENSION width = 0, height = 0;

  // The components' shape.
  int components = 0;
  TArrayToken tokens[MAX_COMPONENTS]{};
  jvirt_barray_ptr arrays[MAX_COMPONENTS]{};
  JDIMENSION blocks_across[MAX_COMPONENTS]{};  // rounded up to whole MCUs, as the library's arrays
  JDIMENSION chunk_block_rows[MAX_COMPONENTS]{};
  JDIMENSION chunk_rows = 0;  // pixel rows
  int64_t chunks = 0;

  // The ring: for each slot and component, its rows of blocks.
  int64_t slots = 0;
  uint8_t* ring = nullptr;
  size_t ring_size = 0;
  std::vector<JBLOCKROW> ring_rows;
  std::vector<size_t> first_row;  // into ring_rows, by slot x components + component

  std::mutex lock;
  std::condition_variable slot_free;   // makers wait for it
  std::condition_variable chunk_made;  // the coder waits for it
  std::vector<TChunk> chunk_state;
  int64_t next_claim = 0;  // chunks before it are taken
  int64_t released = 0;    // the slots of chunks before it are free
  bool stop = false;

  // The coder's side, on the calling thread.
  int64_t current = -1;
  TMaker own;  // made at the coder's first chunk of its own
  bool own_ready = false;
  bool stopped = false;
  int error_code = 0;
  std::exception_ptr report_error;

  TState(j_compress_ptr Main, const CompressSettings& Settings, TIOProgressRec& Progress)
      : main(Main), settings(Settings), progress(Progress) {}
  ~TState() {
    if (ring) ReleaseZeroedBlock(ring, ring_size);
  }

  void MeasureAndAllocate();
  JBLOCKARRAY Rows(int64_t slot, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count);
  bool SetUpMaker(TMaker& m);
  bool Make(TMaker& m, int64_t chunk);
  void MakeChunks();
  JBLOCKARRAY CoderRows(jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count);
  bool Advance(int64_t chunk);
};

namespace {

TMaker* MakerOf(j_common_ptr cinfo) {
  return static_cast<TMaker*>(cinfo->client_data);
}

void* MakerTake(j_common_ptr cinfo, size_t size) {
  void* p = MakerOf(cinfo)->memory.Take(size);
  if (!p) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  return p;
}

void* MakerSmall(j_common_ptr cinfo, int pool, size_t size) {
  if (pool != JPOOL_IMAGE) return MakerOf(cinfo)->library.alloc_small(cinfo, pool, size);
  return MakerTake(cinfo, size);
}

void* MakerLarge(j_common_ptr cinfo, int pool, size_t size) {
  if (pool != JPOOL_IMAGE) return MakerOf(cinfo)->library.alloc_large(cinfo, pool, size);
  return MakerTake(cinfo, size);
}

JSAMPARRAY MakerSamples(j_common_ptr cinfo, int pool, JDIMENSION per_row, JDIMENSION rows) {
  if (pool != JPOOL_IMAGE) return MakerOf(cinfo)->library.alloc_sarray(cinfo, pool, per_row, rows);
  // Rows padded as the library pads them: its vector code reads and writes
  // whole vectors past a row's last sample.
  const size_t stride = (size_t{per_row} * sizeof(JSAMPLE) + 2 * TChunkMemory::kAlign - 1) /
                        (2 * TChunkMemory::kAlign) * (2 * TChunkMemory::kAlign);
  auto* index = static_cast<JSAMPARRAY>(MakerTake(cinfo, size_t{rows} * sizeof(JSAMPROW)));
  auto* data = static_cast<JSAMPLE*>(MakerTake(cinfo, stride * rows));
  for (JDIMENSION r = 0; r < rows; ++r) index[r] = data + r * stride / sizeof(JSAMPLE);
  return index;
}

JBLOCKARRAY MakerBlocks(j_common_ptr cinfo, int pool, JDIMENSION per_row, JDIMENSION rows) {
  if (pool != JPOOL_IMAGE) return MakerOf(cinfo)->library.alloc_barray(cinfo, pool, per_row, rows);
  auto* index = static_cast<JBLOCKARRAY>(MakerTake(cinfo, size_t{rows} * sizeof(JBLOCKROW)));
  auto* data = static_cast<JBLOCKROW>(MakerTake(cinfo, size_t{per_row} * rows * sizeof(JBLOCK)));
  for (JDIMENSION r = 0; r < rows; ++r) index[r] = data + size_t{r} * per_row;
  return index;
}

void MakerFreePool(j_common_ptr cinfo, int pool) {
  if (pool == JPOOL_IMAGE)
    MakerOf(cinfo)->memory.Reset();
  else
    MakerOf(cinfo)->library.free_pool(cinfo, pool);
}

jvirt_barray_ptr MakerRequest(j_common_ptr cinfo, int, boolean, JDIMENSION blocksperrow,
                              JDIMENSION numrows, JDIMENSION) {
  auto* m = static_cast<TMaker*>(cinfo->client_data);
  TJPEGBandWriter::TState* s = m->state;
  const int ci = m->requested++;
  if (ci >= s->components || blocksperrow != s->blocks_across[ci] ||
      numrows > s->chunk_block_rows[ci])
    ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  return s->arrays[ci];
}

JBLOCKARRAY MakerAccess(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION start,
                        JDIMENSION count, boolean) {
  auto* m = static_cast<TMaker*>(cinfo->client_data);
  JBLOCKARRAY rows = m->state->Rows(m->slot, array, start, count);
  if (!rows) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  return rows;
}

// The coder's rows; the C++ work is done (and its objects gone) before an
// error jumps back over this frame.
JBLOCKARRAY CoderAccess(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION start,
                        JDIMENSION count, boolean) {
  auto* s = static_cast<TJPEGBandWriter::TState*>(cinfo->client_data);
  JBLOCKARRAY rows = s->CoderRows(array, start, count);
  if (!rows) ERREXIT(cinfo, s->error_code);
  return rows;
}

}  // namespace

void TJPEGBandWriter::TState::MeasureAndAllocate() {
  // The components' shape as the library works it out when it starts (the
  // makers' compressors check it against what they ask for).
  components = main->num_components;
  int max_h = 1, max_v = 1;
  for (int ci = 0; ci < components; ++ci) {
    max_h = std::max(max_h, main->comp_info[ci].h_samp_factor);
    max_v = std::max(max_v, main->comp_info[ci].v_samp_factor);
  }
  size_t slot_blocks = 0;
  for (int ci = 0; ci < components; ++ci) {
    const auto h = static_cast<JDIMENSION>(main->comp_info[ci].h_samp_factor);
    const auto v = static_cast<JDIMENSION>(main->comp_info[ci].v_samp_factor);
    const auto per_row = static_cast<JDIMENSION>(
        (uint64_t{width} * h + uint64_t{static_cast<JDIMENSION>(max_h)} * DCTSIZE - 1) /
        (uint64_t{static_cast<JDIMENSION>(max_h)} * DCTSIZE));
    blocks_across[ci] = (per_row + h - 1) / h * h;
    chunk_block_rows[ci] = kChunkBlockRows * v;
    slot_blocks += size_t{blocks_across[ci]} * chunk_block_rows[ci];
  }
  chunk_rows = kChunkBlockRows * static_cast<JDIMENSION>(max_v) * DCTSIZE;
  chunks = (int64_t{height} + chunk_rows - 1) / chunk_rows;
  slots = std::min<int64_t>(chunks, Makers() + kSpareSlots);
  chunk_state.assign(static_cast<size_t>(chunks), TChunk::Waiting);

  ring_size = static_cast<size_t>(slots) * slot_blocks * sizeof(JBLOCK);
  ring = AllocateZeroedBlock(ring_size);
  auto* blocks = reinterpret_cast<JBLOCKROW>(ring);
  first_row.resize(static_cast<size_t>(slots * components));
  for (int64_t slot = 0; slot < slots; ++slot)
    for (int ci = 0; ci < components; ++ci) {
      first_row[static_cast<size_t>(slot * components + ci)] = ring_rows.size();
      for (JDIMENSION r = 0; r < chunk_block_rows[ci]; ++r) {
        ring_rows.push_back(blocks);
        blocks += blocks_across[ci];
      }
    }
}

JBLOCKARRAY TJPEGBandWriter::TState::Rows(int64_t slot, jvirt_barray_ptr array, JDIMENSION start,
                                          JDIMENSION count) {
  const int ci = ComponentOf(array);
  if (ci < 0 || ci >= components || start + count > chunk_block_rows[ci]) return nullptr;
  return &ring_rows[first_row[static_cast<size_t>(slot * components + ci)] + start];
}

bool TJPEGBandWriter::TState::SetUpMaker(TMaker& m) {
  m.state = this;
  // Its errors are its chunk's, told by the guards: no abort flag.
  InitErrorMgr(m.err, nullptr);
  m.cinfo.err = &m.err.pub;
  if (!GuardCreateCompress(&m.cinfo, &m.err)) return false;
  m.created = true;
  m.cinfo.client_data = &m;
  m.dest.pub.init_destination = DiscardInit;
  m.dest.pub.empty_output_buffer = DiscardEmpty;
  m.dest.pub.term_destination = DiscardTerm;
  m.cinfo.dest = &m.dest.pub;
  m.cinfo.image_width = width;
  CompressSettings s = settings;
  s.optimize = true;
  if (!GuardSetupCompress(&m.cinfo, &m.err, &s)) return false;
  jpeg_memory_mgr& mem = *m.cinfo.mem;
  m.library = mem;
  mem.alloc_small = MakerSmall;
  mem.alloc_large = MakerLarge;
  mem.alloc_sarray = MakerSamples;
  mem.alloc_barray = MakerBlocks;
  mem.free_pool = MakerFreePool;
  mem.request_virt_barray = MakerRequest;
  mem.access_virt_barray = MakerAccess;
  return true;
}

bool TJPEGBandWriter::TState::Make(TMaker& m, int64_t chunk) {
  const auto top = static_cast<JDIMENSION>(chunk) * chunk_rows;
  const JDIMENSION rows = std::min(chunk_rows, height - top);
  m.slot = chunk % slots;
  m.requested = 0;
  m.cinfo.image_height = rows;
  JDIMENSION done = 0;
  bool ok = GuardStartCompress(&m.cinfo, &m.err);
  if (ok) {
    m.cinfo.entropy->encode_mcu = SkipStatistics;
    ok = GuardWriteRows(&m.cinfo, &m.err, &image_rows[top], rows, &done);
  }
  // Never finished: that would run the coding passes.
  jpeg_abort_compress(&m.cinfo);
  return ok && done == rows && m.requested == components;
}

void TJPEGBandWriter::TState::MakeChunks() {
  TMaker m;
  if (!SetUpMaker(m)) return;
  for (;;) {
    int64_t chunk;
    {
      std::unique_lock<std::mutex> g(lock);
      slot_free.wait(g,
                     [&] { return stop || next_claim >= chunks || next_claim < released + slots; });
      if (stop || next_claim >= chunks) return;
      chunk = next_claim++;
      chunk_state[static_cast<size_t>(chunk)] = TChunk::Claimed;
    }
    const bool ok = Make(m, chunk);
    {
      std::lock_guard<std::mutex> g(lock);
      chunk_state[static_cast<size_t>(chunk)] = ok ? TChunk::Ready : TChunk::Failed;
    }
    chunk_made.notify_one();
  }
}

JBLOCKARRAY TJPEGBandWriter::TState::CoderRows(jvirt_barray_ptr array, JDIMENSION start,
                                               JDIMENSION count) {
  const int ci = ComponentOf(array);
  error_code = JERR_BAD_VIRTUAL_ACCESS;
  if (ci < 0 || ci >= components) return nullptr;
  const int64_t chunk = start / chunk_block_rows[ci];
  if (chunk >= chunks) return nullptr;
  if (chunk != current && !Advance(chunk)) return nullptr;
  return Rows(chunk % slots, array, start % chunk_block_rows[ci], count);
}

bool TJPEGBandWriter::TState::Advance(int64_t chunk) {
  // The rows above the chunk are coded: the progress a save in order would
  // have told by now, and the point to stop at when the save is aborted (or
  // the stream took less than it was given).
  progress.Val = static_cast<int32_t>(std::min<int64_t>(chunk * chunk_rows, height));
  try {
    if (progress.fOnProgress) progress.Report(progress.Val);
  } catch (...) {
    report_error = std::current_exception();
  }
  if (report_error || progress.IsAborting()) {
    stopped = true;
    return false;
  }
  std::unique_lock<std::mutex> g(lock);
  // One slot more for the makers.
  if (released != chunk) {
    released = chunk;
    slot_free.notify_one();
  }
  TChunk& state = chunk_state[static_cast<size_t>(chunk)];
  while (state != TChunk::Ready) {
    if (state == TChunk::Claimed) {
      chunk_made.wait(g);
      continue;
    }
    // Nobody has taken it (it is the next to take, as chunks are taken in
    // order), or its maker failed: made here.
    if (state == TChunk::Waiting) next_claim = chunk + 1;
    state = TChunk::Claimed;
    g.unlock();
    if (!own_ready) own_ready = SetUpMaker(own);
    const bool ok = own_ready && Make(own, chunk);
    g.lock();
    state = ok ? TChunk::Ready : TChunk::Failed;
    if (!ok) {
      error_code = own.err.pub.msg_code != 0 ? own.err.pub.msg_code : JERR_BAD_VIRTUAL_ACCESS;
      return false;
    }
  }
  current = chunk;
  return true;
}

bool TJPEGBandWriter::Fits(const CompressSettings& Settings, TIEBitmap* Image) {
  const int64_t w = Image->Width(), h = Image->Height();
  // At least two chunks of the tallest kind (4:2:0).
  return Settings.in_space == JCS_EXT_BGR && Settings.components == 3 && !Settings.progressive &&
         !Settings.optimize && Settings.smoothing == 0 &&
         (Image->Location() == ieMemory || Image->Location() == ieTBitmap) &&
         w * h >= kBandsFromPixels && h > int64_t{kChunkBlockRows} * 2 * DCTSIZE && Makers() > 0;
}

TJPEGBandWriter::TJPEGBandWriter(j_compress_ptr Main, const CompressSettings& Settings,
                                 TIEBitmap* Image, TIOProgressRec& Progress)
    : state_(std::make_unique<TState>(Main, Settings, Progress)) {
  TState& s = *state_;
  s.width = static_cast<JDIMENSION>(Image->Width());
  s.height = static_cast<JDIMENSION>(Image->Height());
  s.image_rows.resize(s.height);
  for (JDIMENSION y = 0; y < s.height; ++y)
    s.image_rows[y] = Image->GetScanline(static_cast<int32_t>(y));
  for (int ci = 0; ci < MAX_COMPONENTS; ++ci) {
    s.tokens[ci].component = ci;
    s.arrays[ci] = reinterpret_cast<jvirt_barray_ptr>(&s.tokens[ci]);
  }
  s.MeasureAndAllocate();
}

TJPEGBandWriter::~TJPEGBandWriter() = default;

TJPEGBandWriter::TOutcome TJPEGBandWriter::Write(const std::function<bool()>& WriteMarkers) {
  TState& s = *state_;
  j_compress_ptr main = s.main;
  auto* err = reinterpret_cast<ErrorMgr*>(main->err);
  TOutcome outcome = TOutcome::Failed;
  const auto code = [&] {
    main->client_data = &s;
    main->mem->access_virt_barray = CoderAccess;
    s.progress.Per1 = 100.0 / s.height;
    s.progress.Val = 0;
    if (GuardWriteCoefficients(main, err, s.arrays) && WriteMarkers() &&
        GuardFinishCompress(main, err))
      outcome = TOutcome::Written;
    else if (s.stopped)
      outcome = TOutcome::Stopped;
    {
      std::lock_guard<std::mutex> g(s.lock);
      s.stop = true;
    }
    s.slot_free.notify_all();
  };
  const auto make = [&](int64_t) { s.MakeChunks(); };
  // Decided before anything is written: the coder alone, making every chunk
  // itself, would be slower than the save in order.
  if (!TThreadPool::Shared().TryRunBeside(Makers(), make, code)) return TOutcome::NotTaken;
  if (s.report_error) std::rethrow_exception(s.report_error);
  if (outcome == TOutcome::Written) {
    s.progress.Val = static_cast<int32_t>(s.height);
    if (s.progress.fOnProgress) s.progress.Report(s.progress.Val);
  }
  return outcome;
}
