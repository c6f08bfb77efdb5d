// A large JPEG picture decoded on several threads. One with restart markers
// is cut into bands decoded apart (JPEGRestartBands.cpp); one of one scan
// that our entropy decoder does not read in order (scaled, arithmetic
// coded, counted before it is read) is entropy-decoded by the library in
// order on the reading thread, and the rest done by helpers on the pool
// from a ring of coefficients. Any other picture is read in order
// (JPEGReader.cpp), by our entropy decoder where it takes the scan.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "imaging/io/formats/JPEGBandDecoder.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/ZeroedBlock.h"
#include "platform/ZeroedMemory.h"
#include "rtl/CoreMark.h"
#include "rtl/StepAside.h"
#include "rtl/TStream.h"
#include "rtl/TThreadPool.h"

// The decoder's modules, whose entropy decoder a decode on several threads
// replaces; after the library's public header (through JPEGLibrary.h), which
// it extends.
#include <jpegint.h>

namespace jpeg_library {

namespace {

// ---- the ring of coefficients
//
// The entropy decoder is the one part of a decode that must run in order: a
// Huffman code cannot be entered in the middle. So a large picture of one
// scan that the ring reads is entropy-decoded once, by the library's decoder
// on the reading thread, which does nothing else: each of its blocks' coefficients goes
// into a ring of rows of blocks (iMCU rows). Decoders of the same header on
// the pool take the coefficients from the ring in place of entropy decoding
// of their own, and do the rest (inverse transform, upsampling, colour
// conversion) in chunks of rows, straight into the image: the pixels are
// the library's own for the same coefficients, and the warnings those of
// the one pass. A chunk's decoder passes over the rows above it without
// decoding them but for the row just above, which upsampling reads too.
// Data that draw a warning (damaged, cut short) are read again in order,
// where each such case has its rules; the pass stops at its first warning.

// The library's entropy decoder takes more than half of a photograph's
// decode, the rest less: one helper about keeps up with it, two do. A second helper
// costs processor time, though (chunks decode the rows at their edges
// again, a fifth more of the helpers' work), which a busy machine takes
// from the wall time: it is only taken where the process has cores to
// spare beyond the two at work and the others' share.
constexpr int kMostHelpers = 2;
constexpr int kCoresForSecondHelper = 6;
// Rows of blocks a helper decodes at a time, and the ring's rows for each
// helper beyond those: a chunk decodes the row above it again, so longer
// chunks waste less, and the ring lets the entropy decoder run that far
// ahead of the helpers.
constexpr JDIMENSION kChunkRows = 8;
constexpr JDIMENSION kRingRowsAlone = 8;


// The entropy decoder's coefficients, row of blocks by row of blocks, from
// the thread that decodes them to the helpers that use them. A row's slot
// is written again only once every helper has gone past the row.
class TCoefficientRing {
 public:
  TCoefficientRing(j_decompress_ptr c, int Helpers, JDIMENSION Slots)
      : rows_(c->total_iMCU_rows),
        blocks_in_mcu_(c->blocks_in_MCU),
        mcus_per_row_(c->MCUs_per_row),
        // A scan of one component codes a row of blocks as several rows of
        // MCUs, the last row of blocks as fewer.
        mcu_rows_(c->comps_in_scan > 1 ? 1 : c->cur_comp_info[0]->v_samp_factor),
        last_mcu_rows_(c->comps_in_scan > 1 ? 1 : c->cur_comp_info[0]->last_row_height),
        slots_(std::min(Slots, rows_)),
        slot_blocks_(size_t{mcus_per_row_} * mcu_rows_ * static_cast<size_t>(blocks_in_mcu_)),
        store_(slot_blocks_ * slots_ * sizeof(JBLOCK)),
        need_from_(static_cast<size_t>(Helpers), 0),
        // A thread that must wait for the other waits for half the ring, not
        // for the next row: the other is the slower of the two for now, and
        // woken for every row, the waiting thread would cost each row a
        // wake-up (a system call, a trap to the host on a virtual machine),
        // or watching for it, the processor time of the whole wait. Half the
        // ring is work the woken thread finds ready, while the other goes on
        // with the rest.
        wake_rows_(std::max<JDIMENSION>(1, slots_ / 2)) {
    // Written from the start at once: brought in with one request rather
    // than a fault for every page.
    PopulateZeroedBlock(store_.data(), store_.size());
  }

  JDIMENSION Rows() const { return rows_; }
  int BlocksInMcu() const { return blocks_in_mcu_; }
  JDIMENSION McusInRow(JDIMENSION Row) const {
    return mcus_per_row_ * (Row + 1 < rows_ ? mcu_rows_ : last_mcu_rows_);
  }
  JBLOCKROW Mcu(JDIMENSION Row, JDIMENSION Mcu) {
    return reinterpret_cast<JBLOCKROW>(store_.data()) + (Row % slots_) * slot_blocks_ +
           size_t{Mcu} * static_cast<size_t>(blocks_in_mcu_);
  }

  // The decoding thread: waits until Row's slot is free, and if it must
  // sleep, until half the ring is; false once stopped.
  bool WaitForSlot(JDIMENSION Row) {
    decoder_core_.Update();
    if (Row < slots_ || stop_ || least_need_ > Row - slots_) return !stop_;
    std::unique_lock<std::mutex> g(lock_);
    // The helpers free a slot as they go past its row: the slot of Row once
    // they are past Row - slots_, and half the ring once they are that many
    // rows further.
    const JDIMENSION enough = Row - slots_ + wake_rows_;
    freed_at_ = enough;
    freed_.wait(g, [&] { return stop_ || least_need_ > enough; });
    freed_at_ = kNobodyWaits;
    return !stop_;
  }
  void Publish(JDIMENSION Row) {
    bool wake;
    {
      std::lock_guard<std::mutex> g(lock_);
      produced_ = Row + 1;
      wake = produced_ >= wake_at_;
      if (wake) wake_at_ = kNobodyWaits;
    }
    if (wake) produced_cv_.notify_all();
  }
  // Whether the calling helper runs where the decoding thread last did.
  bool OnDecoderCore() const { return decoder_core_.Here(); }
  // A helper: it reads no row above Row from now on. Waits until Row is
  // decoded, and if it must sleep, until the rows after it are too, as far
  // as half the ring; false once stopped.
  bool WaitForRow(int Helper, JDIMENSION Row) {
    std::unique_lock<std::mutex> g(lock_);
    Need(g, Helper, Row);
    if (stop_ || produced_ > Row) return !stop_;
    const JDIMENSION enough = std::min(rows_, Row + wake_rows_);
    wake_at_ = std::min(wake_at_, enough);
    produced_cv_.wait(g, [&] {
      if (stop_ || produced_ >= enough) return true;
      // Woken for another helper's rows: asks again for its own.
      wake_at_ = std::min(wake_at_, enough);
      return false;
    });
    return !stop_;
  }
  void NeedFrom(int Helper, JDIMENSION Row) {
    std::unique_lock<std::mutex> g(lock_);
    Need(g, Helper, Row);
  }
  // Ends the work: the helpers' waits return false.
  void Stop() {
    {
      std::lock_guard<std::mutex> g(lock_);
      stop_ = true;
    }
    produced_cv_.notify_all();
    freed_.notify_all();
  }

 private:
  void Need(std::unique_lock<std::mutex>& g, int Helper, JDIMENSION Row) {
    JDIMENSION& from = need_from_[static_cast<size_t>(Helper)];
    if (Row <= from) return;
    from = Row;
    least_need_ = *std::min_element(need_from_.begin(), need_from_.end());
    // The decoding thread is woken once for half the ring, not for each row.
    if (least_need_ <= freed_at_) return;
    freed_at_ = kNobodyWaits;
    g.unlock();
    freed_.notify_all();
    g.lock();
  }

  const JDIMENSION rows_;
  const int blocks_in_mcu_;
  const JDIMENSION mcus_per_row_, mcu_rows_, last_mcu_rows_;
  const JDIMENSION slots_;
  const size_t slot_blocks_;
  // From the system, as the picture's own memory, and wiped when freed.
  TZeroedMemory store_;
  std::mutex lock_;
  std::condition_variable produced_cv_, freed_;
  std::vector<JDIMENSION> need_from_;  // per helper: the first row it may still read
  const JDIMENSION wake_rows_;
  static constexpr JDIMENSION kNobodyWaits = ~JDIMENSION{0};
  // Written under lock_; read also without it by the decoding thread.
  std::atomic<JDIMENSION> least_need_{0};  // the least of need_from_
  std::atomic<JDIMENSION> produced_{0};    // rows of blocks decoded
  std::atomic<bool> stop_{false};
  JDIMENSION wake_at_ = kNobodyWaits;   // the rows decoded that wake a waiting helper
  JDIMENSION freed_at_ = kNobodyWaits;  // past this least need, the waiting decoder is woken
  // Where the decoding thread runs: a helper that finds itself on its core
  // steps aside.
  TCoreMark decoder_core_;
};

// The reading decoder's entropy decoder, turned to fill the ring.
struct TRingWriter {
  TCoefficientRing* ring;
  TDecodeMcuRoutine decode;
  int32_t warnings;  // the reading decoder's, before the pass
  // Called on the decoding thread as each row of blocks is done; false
  // stops the pass.
  std::function<bool()> row_done;
  JDIMENSION row = ~JDIMENSION{0};
  JDIMENSION mcu = 0;
  bool stopped = false;
};

boolean WriteMcuToRing(j_decompress_ptr c, JBLOCKROW*) {
  auto* w = static_cast<TRingWriter*>(c->client_data);
  if (w->stopped) return TRUE;
  TCoefficientRing& ring = *w->ring;
  const JDIMENSION row = c->input_iMCU_row;
  if (row != w->row) {
    w->row = row;
    w->mcu = 0;
    if (!ring.WaitForSlot(row)) {
      // Stopped: the rest of the picture goes by undecoded.
      w->stopped = true;
      return TRUE;
    }
  }
  JBLOCKROW blocks[D_MAX_BLOCKS_IN_MCU];
  JBLOCKROW at = ring.Mcu(row, w->mcu);
  const int n = ring.BlocksInMcu();
  // The entropy decoder writes only the coefficients that are not zero.
  std::memset(at, 0, sizeof(JBLOCK) * static_cast<size_t>(n));
  for (int b = 0; b < n; ++b) blocks[b] = at + b;
  if (!w->decode(c, blocks)) return FALSE;
  if (++w->mcu == ring.McusInRow(row)) {
    // A warning ends the pass: the data are read again in order. So do
    // arithmetic-coded data that met a marker before the last row of
    // blocks, which the decoder reads past without a word.
    const int m = c->unread_marker;
    const bool marker_inside =
        c->arith_code && m != 0 && !(m >= JPEG_RST0 && m <= JPEG_RST0 + 7) && row + 1 < ring.Rows();
    if (reinterpret_cast<ErrorMgr*>(c->err)->warnings != w->warnings || marker_inside) {
      w->stopped = true;
      ring.Stop();
      return TRUE;
    }
    ring.Publish(row);
    if (!w->row_done()) {
      w->stopped = true;
      ring.Stop();
    }
  }
  return TRUE;
}

// A helper's decoder takes its coefficients from the ring.
struct TRingReader {
  TRingReader(TCoefficientRing* Ring, int Helper) : ring(Ring), helper(Helper) {}
  TCoefficientRing* ring;
  int helper;
  JDIMENSION row = ~JDIMENSION{0};
  JDIMENSION mcu = 0;
  bool stopped = false;
  // Off the decoding thread's core, should the two meet on one.
  TStepAside aside;
};

boolean ReadMcuFromRing(j_decompress_ptr c, JBLOCKROW* blocks) {
  // A row passed over: nothing to decode.
  if (!blocks) return TRUE;
  auto* rd = static_cast<TRingReader*>(c->client_data);
  const JDIMENSION row = c->input_iMCU_row;
  if (row != rd->row) {
    rd->row = row;
    rd->mcu = 0;
    // On one core the two would take turns: the helper moves.
    if (rd->ring->OnDecoderCore()) rd->aside.Leave(CurrentCore());
    if (!rd->ring->WaitForRow(rd->helper, row)) rd->stopped = true;
  }
  if (rd->stopped) return TRUE;
  const JBLOCKROW from = rd->ring->Mcu(row, rd->mcu++);
  const int n = rd->ring->BlocksInMcu();
  for (int b = 0; b < n; ++b) std::memcpy(blocks[b], from + b, sizeof(JBLOCK));
  return TRUE;
}

// Whether the ring may read the picture: where our entropy decoder reads
// it in order, it takes less processor time alone. Our entropy decoder takes
// about a third of a photograph's decode where the library's took half: the
// helper that keeps up with it does twice its work, and the ring's copies
// and waits cost more processor time (two fifths more) than the wall time
// they save (a tenth with one helper).
bool RingMayRead(const TPictureRead& r) {
  return !OwnEntropyMayRead(r) && TThreadPool::Shared().MaxThreads() >= 2 && r.cinfo->total_iMCU_rows >= 2;
}

}  // namespace

bool BandsMayRead(const TPictureRead& r, TIEBitmap* Bitmap, bool Direct) {
  j_decompress_ptr c = r.cinfo;
  return r.first_read && Direct && !r.buffered && !r.tables && r.stream->CanReadAt() &&
         !jpeg_has_multiple_scans(c) && !c->raw_data_out && !c->quantize_colors && c->do_fancy_upsampling &&
         (Bitmap->Location() == ieMemory || Bitmap->Location() == ieTBitmap) &&
         r.rows == static_cast<int32_t>(c->output_height) && c->output_scanline == 0 &&
         int64_t{c->output_width} * c->output_height >= kBandsFromPixels &&
         (RestartBandsMayRead(r) || RingMayRead(r));
}

TBandOutcome DecodeInBands(TPictureRead& r, TIEBitmap* Bitmap) {
  j_decompress_ptr c = r.cinfo;
  const JDIMENSION rows = c->output_height;
  const TBandOutcome apart = DecodeRestartBands(r, Bitmap);
  if (apart != TBandOutcome::NotTaken || !RingMayRead(r)) return apart;
  TThreadPool& pool = TThreadPool::Shared();
  const int helpers =
      std::min({kMostHelpers, pool.MaxThreads() - 1, pool.MaxThreads() >= kCoresForSecondHelper ? 2 : 1});
  const auto block_rows = static_cast<JDIMENSION>(OutputRowsPerBlockRow(c));
  // One helper decodes the whole picture in order; more share it in chunks
  // dealt out in turn.
  const JDIMENSION chunk = helpers == 1 ? c->total_iMCU_rows : kChunkRows;
  const JDIMENSION chunks = (c->total_iMCU_rows + chunk - 1) / chunk;
  std::unique_ptr<TCoefficientRing> made;
  try {
    made = std::make_unique<TCoefficientRing>(c, helpers,
                                              helpers == 1 ? kRingRowsAlone : (helpers + 1) * kChunkRows + 2);
  } catch (const std::bad_alloc&) {
    return TBandOutcome::NotTaken;
  }
  TCoefficientRing& ring = *made;

  TBandProgress progress(r.progress, rows);
  std::atomic<bool> damaged{false};
  const auto help = [&](int64_t k) {
    const int helper = static_cast<int>(k);
    TBandDecoder d(r.stream, r.soi);
    TRingReader reader{&ring, helper};
    if (!d.Start(c)) {
      damaged = true;
      ring.Stop();
      return;
    }
    d.cinfo.client_data = &reader;
    d.cinfo.entropy->decode_mcu = ReadMcuFromRing;
    const int batch = std::clamp(d.cinfo.rec_outbuf_height, 1, 16);
    for (JDIMENSION n = static_cast<JDIMENSION>(helper); n < chunks; n += static_cast<JDIMENSION>(helpers)) {
      const JDIMENSION first = n * chunk;
      const JDIMENSION y0 = first * block_rows, y1 = std::min(rows, (first + chunk) * block_rows);
      ring.NeedFrom(helper, first > 0 ? first - 1 : 0);
      if (y0 > d.cinfo.output_scanline &&
          (!GuardSkipRows(&d.cinfo, &d.err, y0 - d.cinfo.output_scanline) || d.cinfo.output_scanline != y0)) {
        damaged = true;
        ring.Stop();
        return;
      }
      for (JDIMENSION y = y0; y < y1;) {
        JSAMPROW out[16];
        const int want = static_cast<int>(std::min<JDIMENSION>(static_cast<JDIMENSION>(batch), y1 - y));
        for (int i = 0; i < want; ++i) out[i] = Bitmap->GetScanline(static_cast<int32_t>(y) + i);
        JDIMENSION got = 0;
        if (!GuardReadRows(&d.cinfo, &d.err, out, static_cast<JDIMENSION>(want), &got) || got == 0) {
          damaged = true;
          ring.Stop();
          return;
        }
        if (reader.stopped) return;
        y += got;
        progress.Add(got);
      }
    }
    ring.NeedFrom(helper, ring.Rows());
  };
  // The reading decoder: over every row but the last with the entropy decoder
  // alone, then the last row decoded (the library's skip to the very end
  // would not read the data), into a row of its own.
  const auto pass = [&] {
    // Called inside the library: what the progress routine raises is kept
    // and raised again once out of it.
    std::exception_ptr raised;
    TRingWriter writer{&ring, c->entropy->decode_mcu, r.err->warnings, [&] {
                         try {
                           progress.Tell();
                         } catch (...) {
                           raised = std::current_exception();
                         }
                         return !raised && !r.Aborted();
                       }};
    void* const client = c->client_data;
    c->client_data = &writer;
    c->entropy->decode_mcu = WriteMcuToRing;
    std::vector<uint8_t> last(static_cast<size_t>(c->output_width) * c->output_components + 16);
    const int32_t warned = r.err->warnings;
    bool failed = false;
    bool* const abort = r.err->abort;
    r.err->abort = &failed;
    JDIMENSION got = 0;
    const bool ok = (rows < 2 || GuardSkipRows(c, r.err, rows - 1)) && GuardReadRow(c, r.err, last.data(), &got);
    r.err->abort = abort;
    c->entropy->decode_mcu = writer.decode;
    c->client_data = client;
    if (!ok || got != 1 || r.err->warnings != warned || writer.stopped) damaged = true;
    // The helpers end with what they have.
    if (damaged) ring.Stop();
    if (raised) std::rethrow_exception(raised);
  };
  const bool split = pool.TryRunBeside(helpers, help, [&] {
    try {
      pass();
    } catch (...) {
      ring.Stop();
      throw;
    }
  });
  if (!split) return TBandOutcome::NotTaken;
  return progress.End(damaged);
}


}  // namespace jpeg_library
