// A band decoder of a large JPEG picture and its source, and the progress of
// a read in bands.
#include "imaging/io/formats/JPEGBandDecoder.h"

#include <exception>

#include "rtl/TStream.h"

namespace jpeg_library {

namespace {

// Serves the header bytes first when given apart, then the picture's data in reads of up to
// kBufferSize at src->next, so each band decoder reads the stream at its own offset.
boolean FillBand(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<TBandSource*>(cinfo->src);
  if (src->next < 0) {
    src->next = src->data_at;
    if (src->header) {
      src->pub.next_input_byte = src->header->data();
      src->pub.bytes_in_buffer = src->header->size();
      return TRUE;
    }
  }
  int64_t n = 0;
  try {
    n = src->stream->ReadAt(src->next, src->buffer, kBufferSize);
  } catch (const std::exception&) {
    // A failed read is treated as the stream's end.
    n = 0;
  }
  if (n <= 0) {
    // Past the end, ran_out is set and an end-of-image marker is served, so the library ends the
    // scan rather than asking for more data.
    reinterpret_cast<ErrorMgr*>(cinfo->err)->ran_out = true;
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  } else {
    // The markers' second bytes in this buffer, numbered afresh; those of
    // data passed over are left as they are.
    if (src->markers) {
      const std::vector<int64_t>& m = *src->markers;
      // Walks every marker whose second byte lies before the end of this read; those below
      // src->next were skipped over and are only counted past.
      while (src->next_marker < m.size() && m[src->next_marker] + 1 < src->next + n) {
        const int64_t second = m[src->next_marker] + 1;
        if (second >= src->next) {
          JOCTET& b = src->buffer[second - src->next];
          // Adding 64 keeps the sum non-negative before the modulo: with first 3, RST5 becomes
          // RST2 and RST2 becomes RST7.
          b = static_cast<JOCTET>(JPEG_RST0 + (b - JPEG_RST0 - src->first + 8 * 8) % 8);
        }
        ++src->next_marker;
      }
    }
    src->next += n;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(n);
  return TRUE;
}

// Data passed over are not read.
void SkipBand(j_decompress_ptr cinfo, long num_bytes) {
  if (num_bytes < 1) return;
  auto* src = reinterpret_cast<TBandSource*>(cinfo->src);
  // While the header is due, filling first sets src->next, so the skip below is counted from the
  // right place.
  if (src->next < 0) FillBand(cinfo);
  const auto n = static_cast<size_t>(num_bytes);
  if (n <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= n;
    return;
  }
  // The rest of the skip only moves the read offset; those bytes are never fetched, and their
  // markers are passed over by FillBand's loop.
  src->next += static_cast<int64_t>(n - src->pub.bytes_in_buffer);
  src->pub.bytes_in_buffer = 0;
}

}  // namespace

TBandDecoder::TBandDecoder(TStream* Stream, int64_t DataAt, const std::vector<uint8_t>* Header) {
  src.pub.init_source = [](j_decompress_ptr) {};
  src.pub.fill_input_buffer = FillBand;
  src.pub.skip_input_data = SkipBand;
  src.pub.resync_to_restart = ResyncToRestart;
  src.pub.term_source = TermSource;
  src.pub.next_input_byte = nullptr;
  src.pub.bytes_in_buffer = 0;
  src.stream = Stream;
  src.header = Header;
  src.markers = nullptr;
  src.next_marker = 0;
  src.first = 0;
  // -1 makes the first fill serve the header before any data.
  src.next = -1;
  src.data_at = DataAt;
  // An error of a band is not the read's: it sets no abort flag, and the
  // band's guard reports it.
  InitErrorMgr(err, nullptr);
  cinfo.err = &err.pub;
}

TBandDecoder::~TBandDecoder() {
  if (created) jpeg_destroy_decompress(&cinfo);
}

void TBandDecoder::RenumberMarkers(const std::vector<int64_t>& Markers, int64_t FirstInterval) {
  src.markers = &Markers;
  // Markers is held by pointer and must stay alive while the band reads. Restart numbers cycle
  // modulo 8: with FirstInterval 11, first is 3, so the scan's RST3 is served as RST0.
  src.next_marker = static_cast<size_t>(FirstInterval);
  src.first = static_cast<int>(FirstInterval % 8);
}

bool TBandDecoder::Start(j_decompress_ptr Main) {
  if (!GuardCreateDecompress(&cinfo, &err)) return false;
  created = true;
  cinfo.mem->max_memory_to_use = kLibraryMemoryLimit;
  cinfo.src = &src.pub;
  if (!GuardReadHeader(&cinfo, &err, TRUE)) return false;
  // The main decoder's choices are copied after the header is read and before decoding starts,
  // when the library still takes them.
  cinfo.jpeg_color_space = Main->jpeg_color_space;
  cinfo.out_color_space = Main->out_color_space;
  cinfo.scale_num = Main->scale_num;
  cinfo.scale_denom = Main->scale_denom;
  cinfo.dct_method = Main->dct_method;
  cinfo.do_fancy_upsampling = Main->do_fancy_upsampling;
  cinfo.do_block_smoothing = Main->do_block_smoothing;
  if (!GuardStartDecompress(&cinfo, &err)) return false;
  // Warnings so far came from the header, which the reading decoder has met too; Warned counts
  // only later ones.
  header_warnings = err.warnings;
  // A band whose size or MCU layout differs would put its rows out of step with the main
  // decoder's.
  return cinfo.output_width == Main->output_width && cinfo.output_height == Main->output_height &&
         cinfo.output_components == Main->output_components && cinfo.total_iMCU_rows == Main->total_iMCU_rows &&
         cinfo.MCUs_per_row == Main->MCUs_per_row && cinfo.blocks_in_MCU == Main->blocks_in_MCU;
}

bool TBandDecoder::MetMarkerInside() const {
  const int m = cinfo.unread_marker;
  // A pending marker that is not a restart, seen before the last row of blocks, means the
  // arithmetic-coded data stopped early.
  return cinfo.arith_code && m != 0 && !(m >= JPEG_RST0 && m <= JPEG_RST0 + 7) &&
         cinfo.input_iMCU_row + 1 < cinfo.total_iMCU_rows;
}

TBandProgress::TBandProgress(TIOProgressRec& Progress, JDIMENSION Rows)
    : progress_(Progress), rows_(Rows), reader_(std::this_thread::get_id()) {
  // Per1 is the percent each row is worth: 4000 rows give 0.025.
  progress_.Per1 = 100.0 / Rows;
  progress_.Val = 0;
}

void TBandProgress::Add(int64_t Rows) {
  made_ += Rows;
  // Other threads only count rows; the reading thread alone reports them.
  if (std::this_thread::get_id() == reader_) Tell();
}

void TBandProgress::Tell() {
  progress_.Val = static_cast<int32_t>(made_.load());
  progress_.Report(progress_.Val);
}

TBandOutcome TBandProgress::End(bool Damaged) {
  // An abort keeps what was decoded and reports no further progress.
  if (progress_.IsAborting()) return TBandOutcome::Decoded;
  if (Damaged) return TBandOutcome::ReadAgain;
  progress_.Val = static_cast<int32_t>(rows_);
  progress_.Report(progress_.Val);
  return TBandOutcome::Decoded;
}

}  // namespace jpeg_library
