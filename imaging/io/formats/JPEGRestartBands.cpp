// A large JPEG picture with restart markers decoded in bands, each whole
// by a decoder of its own on the pool, from an interval of its data on.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/JPEGBandDecoder.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/TStream.h"
#include "rtl/TThreadPool.h"

// The decoder's modules, whose entropy decoder a band's decoder wraps; after
// the library's public header (through JPEGLibrary.h), which it extends.
#include <jpegint.h>

namespace jpeg_library {

namespace {

// ---- pictures with restart markers: bands decoded apart
//
// A restart marker ends an interval of MCUs; the next interval's data start
// on a byte boundary with the predictions reset: a decoder can begin there.
// A picture whose intervals begin with rows of blocks is cut into bands at
// such rows, and each band is decoded whole (entropy decoding included) by
// a decoder of its own, on its own thread, from the data at its interval on:
// it is given the header, then the data from there, with the restart
// markers numbered as if its interval were the scan's first. A band begins
// decoding a row of blocks above its first, which upsampling reads, and goes
// on into the row below its last for the same reason: every interval of the
// picture is decoded by some band, so a damaged one draws a warning, and the
// picture is then read again in order. The last band reads to the end of
// the data, as the reading decoder would, and its warnings there are the
// read's.

// Where the restart markers of a scan lie: every FF Dn from Start on, up to
// the first other marker, and no more than Most + 1 of them (data of
// nothing but markers would take four times their size). Empty when the
// stream fails.
std::vector<int64_t> FindRestartMarkers(TStream* Stream, int64_t Start, int64_t Most) {
  std::vector<int64_t> at;
  std::vector<uint8_t> buf(kBufferSize);
  int64_t pos = Start;
  bool ff = false;  // the last byte read was FF
  for (;;) {
    int64_t n = 0;
    try {
      n = Stream->ReadAt(pos, buf.data(), kBufferSize);
    } catch (const std::exception&) {
      return {};
    }
    if (n <= 0) return at;
    const uint8_t* const begin = buf.data();
    const uint8_t* const end = begin + n;
    const uint8_t* p = begin;
    if (ff) {
      // An FF that ended the last read.
      if (*p >= 0xD0 && *p <= 0xD7) at.push_back(pos - 1);
      else if (*p != 0 && *p != 0xFF) return at;
    }
    ff = false;
    while (static_cast<int64_t>(at.size()) <= Most &&
           (p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p))))) {
      if (++p == end) {
        ff = true;
        break;
      }
      const uint8_t b = *p;
      if (b >= 0xD0 && b <= 0xD7) at.push_back(pos + (p - begin) - 1);
      else if (b != 0 && b != 0xFF) return at;  // the end of the scan
    }
    if (static_cast<int64_t>(at.size()) > Most) return at;
    pos += n;
  }
}

// A band's entropy decoder: rows above the band's data are passed over
// without reading any.
struct TBandStart {
  TDecodeMcuRoutine decode;
  JDIMENSION first_row;
};

boolean DecodeMcuFromBand(j_decompress_ptr c, JBLOCKROW* blocks) {
  const auto* s = static_cast<const TBandStart*>(c->client_data);
  if (c->input_iMCU_row < s->first_row) return TRUE;
  return s->decode(c, blocks);
}

}  // namespace

bool RestartBandsMayRead(const TPictureRead& r) {
  return r.cinfo->restart_interval != 0 && r.data_start > r.soi && TThreadPool::Shared().MaxThreads() >= 2;
}

TBandOutcome DecodeRestartBands(TPictureRead& r, TIEBitmap* Bitmap) {
  j_decompress_ptr c = r.cinfo;
  if (!RestartBandsMayRead(r)) return TBandOutcome::NotTaken;
  TThreadPool& pool = TThreadPool::Shared();
  const int most = pool.MaxThreads();
  const int64_t mcu_rows = c->comps_in_scan > 1 ? 1 : c->cur_comp_info[0]->v_samp_factor;
  const int64_t row_mcus = int64_t{c->MCUs_per_row} * mcu_rows;
  const int64_t total_mcus = row_mcus * (c->total_iMCU_rows - 1) +
                             int64_t{c->MCUs_per_row} * (c->comps_in_scan > 1 ? 1 : c->cur_comp_info[0]->last_row_height);
  const int64_t interval = c->restart_interval;
  const int64_t expected = (total_mcus + interval - 1) / interval - 1;
  std::vector<int64_t> markers;
  std::vector<uint8_t> header;
  try {
    markers = FindRestartMarkers(r.stream, r.data_start, expected);
    header.resize(static_cast<size_t>(r.data_start - r.soi));
  } catch (const std::bad_alloc&) {
    return TBandOutcome::NotTaken;
  }
  // A marker missing or one too many: the data are not as the header says;
  // the decoder in order meets it and has its rules.
  if (static_cast<int64_t>(markers.size()) != expected) return TBandOutcome::NotTaken;
  try {
    if (r.stream->ReadAt(r.soi, header.data(), static_cast<int64_t>(header.size())) !=
        static_cast<int64_t>(header.size()))
      return TBandOutcome::NotTaken;
  } catch (const std::exception&) {
    return TBandOutcome::NotTaken;
  }
  // Bands start where a row of blocks above their first begins an interval.
  const JDIMENSION total = c->total_iMCU_rows;
  std::vector<JDIMENSION> starts{0};
  for (int k = 1; k < most; ++k) {
    JDIMENSION s = static_cast<JDIMENSION>(int64_t{total} * k / most);
    while (s < total && (int64_t{s - 1} * row_mcus) % interval != 0) ++s;
    if (s > starts.back() + 1 && s + 1 < total) starts.push_back(s);
  }
  if (starts.size() < 2) return TBandOutcome::NotTaken;
  starts.push_back(total);
  const auto bands = static_cast<int64_t>(starts.size() - 1);
  const auto block_rows = static_cast<JDIMENSION>(OutputRowsPerBlockRow(c));
  const JDIMENSION rows = c->output_height;

  TBandProgress progress(r.progress, rows);
  std::atomic<bool> damaged{false};
  int32_t tail_warnings = 0;
  int tail_code = 0;
  int32_t tail_fault = 0;
  const auto band = [&](size_t k) {
    const JDIMENSION first_row = k == 0 ? 0 : starts[k] - 1;
    // The interval that begins first_row, and the marker before it.
    const int64_t first_interval = int64_t{first_row} * row_mcus / interval;
    TBandDecoder d(r.stream,
                   first_interval == 0 ? r.data_start : markers[static_cast<size_t>(first_interval - 1)] + 2,
                   &header);
    d.RenumberMarkers(markers, first_interval);
    if (!d.Start(c)) {
      damaged = true;
      return;
    }
    TBandStart start{d.cinfo.entropy->decode_mcu, first_row};
    d.cinfo.client_data = &start;
    d.cinfo.entropy->decode_mcu = DecodeMcuFromBand;
    const JDIMENSION y0 = starts[k] * block_rows, y1 = std::min(rows, starts[k + 1] * block_rows);
    if (y0 > 0 && (!GuardSkipRows(&d.cinfo, &d.err, y0) || d.Warned())) {
      damaged = true;
      return;
    }
    for (JDIMENSION y = y0; y < y1;) {
      if (damaged || r.Aborted()) return;
      JDIMENSION got = 0;
      if (!GuardReadRow(&d.cinfo, &d.err, Bitmap->GetScanline(static_cast<int32_t>(y)), &got) || got == 0 ||
          d.Warned() || d.MetMarkerInside()) {
        damaged = true;
        return;
      }
      y += got;
      progress.Add(got);
    }
    if (k + 1 == starts.size() - 1) {
      // The last band ends the data as the reading decoder would.
      d.err.abort = nullptr;
      if (!GuardFinishDecompress(&d.cinfo, &d.err)) {
        damaged = true;
        return;
      }
      tail_warnings = d.err.warnings - d.header_warnings;
      tail_code = d.err.pub.msg_code;
      tail_fault = d.err.fault != 0 ? d.err.fault
                   : d.err.ran_out  ? static_cast<int32_t>(TJpegReason::EndMarkerMissing)
                                    : 0;
    }
  };
  const bool split = pool.TryParallelFor(bands, 1, [&](int64_t first, int64_t last) {
    for (int64_t i = first; i < last; ++i) band(static_cast<size_t>(i));
  });
  if (!split) return TBandOutcome::NotTaken;
  const TBandOutcome outcome = progress.End(damaged);
  if (outcome == TBandOutcome::Decoded && !r.Aborted()) {
    r.finished_apart = true;
    r.tail_warnings = tail_warnings;
    r.tail_code = tail_code;
    r.tail_fault = tail_fault;
  }
  return outcome;
}

}  // namespace jpeg_library
