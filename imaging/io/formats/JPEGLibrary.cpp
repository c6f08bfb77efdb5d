// The bridge to the system's JPEG library: its error manager, the stream
// source and destination over our streams, and the guards of its calls.
//
// The library reports errors by calling error_exit, which must not return.
// Ours long-jumps back to the guard of the call that failed; a guard is a
// small function that holds nothing with a destructor, so the jump skips no
// C++ clean-up. Callbacks into our streams catch every exception themselves.
#include "imaging/io/formats/JPEGLibrary.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "imaging/io/formats/JPEG.h"
#include "imaging/model/TIEMarkerList.h"
#include "rtl/TStream.h"

using namespace jpeg_library;

namespace {

// The message's text from this program's own table, never the codec's:
// its wording and numbering are what users and stored reports have seen.
void MessageText(int32_t code, char* out, size_t size) {
  std::snprintf(out, size, "%s", JPEGMessageText(code).c_str());
}

// An error of decoding is a fault of the data, met where the library was.
void JPEGErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const int32_t reason = FaultOfMessage(d, *err, err->pub.msg_code);
    if (reason != 0) NoteFault(*err, reason, FaultRowNow(d), FaultNumber(d, *err, reason));
  }
  if (err->abort) std::atomic_ref<bool>(*err->abort).store(true, std::memory_order_relaxed);
  MessageText(err->pub.msg_code, err->text, sizeof err->text);
  std::longjmp(err->jump, 1);
}

// A restart marker the decoder settled on: real data again.
void ResumeData(ErrorMgr& err) { err.starved = false; }

// Every warning of the decoder is met in the data at the row it was
// writing; those that say something of the data are faults.
void JPEGEmitMessage(j_common_ptr cinfo, int msg_level) {
  auto* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
  if (!cinfo->is_decompressor) {
    if (msg_level == -1) ++err->warnings;
    return;
  }
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  // The library traces every restart marker it reads where it expected one.
  if (msg_level == 3 && err->pub.msg_code == JTRC_RST) ResumeData(*err);
  if (msg_level != -1) return;
  ++err->warnings;
  if (err->pub.msg_code == JWRN_HIT_MARKER && !err->starved) {
    err->starved = true;
    err->starved_scan = d->input_scan_number;
    err->starved_row = d->input_iMCU_row;
  }
  const int32_t reason = FaultOfMessage(d, *err, err->pub.msg_code);
  if (reason != 0) NoteFault(*err, reason, FaultRowNow(d), FaultNumber(d, *err, reason));
}

void JPEGOutputMessage(j_common_ptr) {}
void JPEGFormatMessage(j_common_ptr, char* buffer) { buffer[0] = 0; }

void JPEGResetErrorManager(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
  err->warnings = 0;
  err->starved = false;
  err->pub.msg_code = 0;
}

}  // namespace

void jpeg_library::InitErrorMgr(ErrorMgr& err, bool* abort) {
  std::memset(&err, 0, sizeof err);
  // Every routine is ours; texts come from our own table.
  jpeg_std_error(&err.pub);
  err.pub.error_exit = JPEGErrorExit;
  err.pub.emit_message = JPEGEmitMessage;
  err.pub.output_message = JPEGOutputMessage;
  err.pub.format_message = JPEGFormatMessage;
  err.pub.reset_error_mgr = JPEGResetErrorManager;
  err.abort = abort;
  err.fault_row = kRowNotKnown;
  err.marker_row = kRowNotKnown;
}

void jpeg_library::NoteFault(ErrorMgr& err, int32_t Reason, JDIMENSION Row, int64_t Number) {
  if (err.fault != 0 && err.fault_row <= Row) return;
  err.fault = Reason;
  err.fault_row = Row;
  err.fault_number = Number;
}

JDIMENSION jpeg_library::FaultRowNow(j_decompress_ptr cinfo) {
  const auto& err = *reinterpret_cast<const ErrorMgr*>(cinfo->err);
  return std::min(cinfo->output_scanline, err.marker_row);
}

namespace jpeg_library {

// The library's own resynchronisation; a restart marker it settles on (none
// left unread) lets the decoder go on with real data.
boolean ResyncToRestart(j_decompress_ptr cinfo, int desired) {
  const boolean done = jpeg_resync_to_restart(cinfo, desired);
  if (cinfo->unread_marker == 0) ResumeData(*reinterpret_cast<ErrorMgr*>(cinfo->err));
  return done;
}

}  // namespace jpeg_library

// ---- stream source

namespace {

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<SourceMgr*>(cinfo->src)->start_of_file = true;
}

void SkipInputData(j_decompress_ptr cinfo, long num_bytes) {
  if (num_bytes < 1) return;
  auto* src = cinfo->src;
  while (num_bytes > static_cast<long>(src->bytes_in_buffer)) {
    num_bytes -= static_cast<long>(src->bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->next_input_byte += num_bytes;
  src->bytes_in_buffer -= static_cast<size_t>(num_bytes);
}

}  // namespace

namespace jpeg_library {

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<SourceMgr*>(cinfo->src);
  int64_t n;
  try {
    n = src->stream->Read(src->buffer, kBufferSize);
  } catch (...) {
    n = 0;
  }
  if (n <= 0) {
    // A stream that gave nothing at all is not JPEG data; a short one gets an
    // end-of-image marker and the library fills the rest of the picture.
    if (src->start_of_file && src->abort) std::atomic_ref<bool>(*src->abort).store(true, std::memory_order_relaxed);
    auto* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
    if (!err->ran_out) {
      err->ran_out = true;
      err->ran_out_row = cinfo->input_iMCU_row;
      err->ran_out_output_row = FaultRowNow(cinfo);
      err->ran_out_pass = PassLosingDetail(cinfo);
    }
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(n);
  src->start_of_file = false;
  return TRUE;
}

void TermSource(j_decompress_ptr) {}

void SetStreamSource(j_decompress_ptr cinfo, SourceMgr* src, TStream* stream, bool* abort) {
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = ResyncToRestart;
  src->pub.term_source = TermSource;
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  src->stream = stream;
  src->abort = abort;
  src->start_of_file = true;
  cinfo->src = &src->pub;
  // The stream's end is this stream's.
  reinterpret_cast<ErrorMgr*>(cinfo->err)->ran_out = false;
}

}  // namespace jpeg_library

// ---- stream destination

namespace {

void WriteOut(DestMgr* dest, size_t n) {
  if (n == 0) return;
  int64_t written;
  try {
    written = dest->stream->Write(dest->buffer, static_cast<int64_t>(n));
  } catch (...) {
    written = 0;
  }
  if (written < static_cast<int64_t>(n) && dest->abort) std::atomic_ref<bool>(*dest->abort).store(true, std::memory_order_relaxed);
}

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<DestMgr*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<DestMgr*>(cinfo->dest);
  WriteOut(dest, kBufferSize);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<DestMgr*>(cinfo->dest);
  WriteOut(dest, kBufferSize - dest->pub.free_in_buffer);
}

}  // namespace

void jpeg_library::SetStreamDestination(j_compress_ptr cinfo, DestMgr* dest, TStream* stream, bool* abort) {
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
  dest->stream = stream;
  dest->abort = abort;
  cinfo->dest = &dest->pub;
}

// ---- the segments a read keeps

namespace {

// More bytes from the source. Ours never suspend: at the data's end they
// give an end-of-image marker, whose bytes then end a segment like any other.
void Refill(j_decompress_ptr cinfo) {
  if (!(*cinfo->src->fill_input_buffer)(cinfo) || cinfo->src->bytes_in_buffer == 0)
    ERREXIT(cinfo, JERR_CANT_SUSPEND);
}

JOCTET NextByte(j_decompress_ptr cinfo) {
  jpeg_source_mgr* src = cinfo->src;
  if (src->bytes_in_buffer == 0) Refill(cinfo);
  --src->bytes_in_buffer;
  return *src->next_input_byte++;
}

// The library keeps a JFIF header's version and density and an Adobe
// segment's transform when it reads them; so do we, with its warning for a
// JFIF version it does not know.
void ExamineSegment(j_decompress_ptr cinfo, const JOCTET* data, unsigned int length) {
  if (cinfo->unread_marker == JPEG_APP0 && length >= 14 && std::memcmp(data, "JFIF", 5) == 0) {
    cinfo->saw_JFIF_marker = TRUE;
    cinfo->JFIF_major_version = data[5];
    cinfo->JFIF_minor_version = data[6];
    cinfo->density_unit = data[7];
    cinfo->X_density = static_cast<UINT16>(data[8] << 8 | data[9]);
    cinfo->Y_density = static_cast<UINT16>(data[10] << 8 | data[11]);
    if (cinfo->JFIF_major_version != 1)
      WARNMS2(cinfo, JWRN_JFIF_MAJOR, cinfo->JFIF_major_version, cinfo->JFIF_minor_version);
  } else if (cinfo->unread_marker == JPEG_APP0 + 14 && length >= 12 && std::memcmp(data, "Adobe", 5) == 0) {
    cinfo->saw_Adobe_marker = TRUE;
    cinfo->Adobe_transform = data[11];
  }
}

// The library's own keeping puts each segment at the end of its list by
// walking the list (a file of many segments cost their number squared), and
// a record of 32 bytes each besides: ours go straight to the picture's list
// of markers.
boolean KeepSegment(j_decompress_ptr cinfo) {
  const unsigned int high = NextByte(cinfo);
  const unsigned int length = high << 8 | NextByte(cinfo);
  // A length below its own two bytes keeps nothing and skips nothing.
  if (length < 2) return TRUE;
  const unsigned int size = length - 2;
  ErrorMgr& err = *reinterpret_cast<ErrorMgr*>(cinfo->err);
  // No exception may cross the library's frames: a failed allocation is the
  // library's own error, raised once the handler has ended.
  JOCTET* data = nullptr;
  try {
    data = err.segments->AppendMarker(static_cast<uint8_t>(cinfo->unread_marker), static_cast<int32_t>(size));
  } catch (const std::bad_alloc&) {
    data = nullptr;
  }
  if (!data && size > 0) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  err.segment_open = true;
  jpeg_source_mgr* src = cinfo->src;
  for (unsigned int got = 0; got < size;) {
    if (src->bytes_in_buffer == 0) Refill(cinfo);
    const size_t n = std::min<size_t>(src->bytes_in_buffer, size - got);
    std::memcpy(data + got, src->next_input_byte, n);
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
    got += static_cast<unsigned int>(n);
  }
  err.segment_open = false;
  ExamineSegment(cinfo, data, size);
  return TRUE;
}

}  // namespace

namespace jpeg_library {

// ---- guards: each returns false when the library raised an error.

bool GuardCreateDecompress(j_decompress_ptr c, ErrorMgr* e) {
  if (setjmp(e->jump)) return false;
  jpeg_create_decompress(c);
  return true;
}

bool GuardSaveMarkers(j_decompress_ptr c, ErrorMgr* e, TIEMarkerList* Into) {
  if (setjmp(e->jump)) return false;
  Into->Clear();
  e->segments = Into;
  e->segment_open = false;
  jpeg_set_marker_processor(c, JPEG_COM, KeepSegment);
  for (int m = 0; m < 16; ++m) jpeg_set_marker_processor(c, JPEG_APP0 + m, KeepSegment);
  return true;
}

bool GuardReadHeader(j_decompress_ptr c, ErrorMgr* e, boolean require_image) {
  if (setjmp(e->jump)) return false;
  jpeg_read_header(c, require_image);
  return true;
}

bool GuardStartDecompress(j_decompress_ptr c, ErrorMgr* e) {
  if (setjmp(e->jump)) return false;
  jpeg_start_decompress(c);
  return true;
}

bool GuardCalcOutputDimensions(j_decompress_ptr c, ErrorMgr* e) {
  if (setjmp(e->jump)) return false;
  jpeg_calc_output_dimensions(c);
  return true;
}

bool GuardConsumeInput(j_decompress_ptr c, ErrorMgr* e, int* result) {
  if (setjmp(e->jump)) return false;
  *result = jpeg_consume_input(c);
  return true;
}

bool GuardStartOutput(j_decompress_ptr c, ErrorMgr* e, int scan) {
  if (setjmp(e->jump)) return false;
  jpeg_start_output(c, scan);
  return true;
}

bool GuardFinishOutput(j_decompress_ptr c, ErrorMgr* e) {
  if (setjmp(e->jump)) return false;
  jpeg_finish_output(c);
  return true;
}

bool GuardReadRow(j_decompress_ptr c, ErrorMgr* e, JSAMPROW row, JDIMENSION* got) {
  if (setjmp(e->jump)) return false;
  *got = jpeg_read_scanlines(c, &row, 1);
  return true;
}

bool GuardReadRows(j_decompress_ptr c, ErrorMgr* e, JSAMPARRAY rows, JDIMENSION n, JDIMENSION* got) {
  if (setjmp(e->jump)) return false;
  *got = jpeg_read_scanlines(c, rows, n);
  return true;
}

bool GuardSkipRows(j_decompress_ptr c, ErrorMgr* e, JDIMENSION n) {
  if (setjmp(e->jump)) return false;
  jpeg_skip_scanlines(c, n);
  return true;
}

bool GuardFinishDecompress(j_decompress_ptr c, ErrorMgr* e) {
  if (setjmp(e->jump)) return false;
  jpeg_finish_decompress(c);
  return true;
}

}  // namespace jpeg_library

bool jpeg_library::GuardCreateCompress(j_compress_ptr c, ErrorMgr* e) {
  if (setjmp(e->jump)) return false;
  jpeg_create_compress(c);
  return true;
}

bool jpeg_library::GuardSetupCompress(j_compress_ptr c, ErrorMgr* e, const CompressSettings* s) {
  if (setjmp(e->jump)) return false;
  c->input_components = s->components;
  c->in_color_space = s->in_space;
  jpeg_set_defaults(c);
  jpeg_set_colorspace(c, s->jpeg_space);
  c->density_unit = 1;
  c->X_density = s->dpi_x;
  c->Y_density = s->dpi_y;
  c->dct_method = s->dct;
  c->optimize_coding = s->optimize ? TRUE : FALSE;
  c->smoothing_factor = s->smoothing;
  jpeg_set_quality(c, s->quality, TRUE);
  if (s->jfif) c->write_JFIF_header = TRUE;
  if (s->progressive) jpeg_simple_progression(c);
  return true;
}

bool jpeg_library::GuardStartCompress(j_compress_ptr c, ErrorMgr* e) {
  if (setjmp(e->jump)) return false;
  jpeg_start_compress(c, TRUE);
  return true;
}

bool jpeg_library::GuardWriteMarker(j_compress_ptr c, ErrorMgr* e, int code, const JOCTET* data,
                                    unsigned int length) {
  if (setjmp(e->jump)) return false;
  jpeg_write_marker(c, code, data, length);
  return true;
}

bool jpeg_library::GuardWriteRow(j_compress_ptr c, ErrorMgr* e, JSAMPROW row) {
  if (setjmp(e->jump)) return false;
  jpeg_write_scanlines(c, &row, 1);
  return true;
}

bool jpeg_library::GuardFinishCompress(j_compress_ptr c, ErrorMgr* e) {
  if (setjmp(e->jump)) return false;
  jpeg_finish_compress(c);
  return true;
}
