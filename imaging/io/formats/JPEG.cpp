#include "imaging/io/formats/JPEG.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/io/ConvertScanlineICC.h"
#include "imaging/io/ExifBlock.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/ByteReader.h"
#include "imaging/io/formats/FormatFields.h"
#include "imaging/io/formats/JPEGBandWriter.h"
#include "imaging/io/formats/JPEGLibrary.h"
#include "imaging/io/formats/JPEGScanDecoder.h"
#include "imaging/io/formats/StreamPositionGuard.h"
#include "imaging/model/IESharedRoutines.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEMask.h"
#include "platform/ZeroedBlock.h"
#include "platform/ZeroedMemory.h"
#include "rtl/Numeric.h"
#include "rtl/SpinWait.h"
#include "rtl/StepAside.h"
#include "rtl/TStream.h"
#include "rtl/TThreadPool.h"

// The decoder's modules, whose entropy decoder a decode on several threads
// replaces; after the library's public header (through JPEGLibrary.h), which
// it extends.
#include <jpegint.h>

using namespace jpeg_library;

namespace {

// ---- the bridge to the library
//
// The library reports errors by calling error_exit, which must not return.
// Ours long-jumps back to the guard of the call that failed; a guard is a
// small function that holds nothing with a destructor, so the jump skips no
// C++ clean-up. Callbacks into our streams catch every exception themselves.

constexpr size_t kBufferSize = 65536;

// The most the library may take for itself while decoding: a 100-megapixel
// progressive picture with full colour resolution needs 600 MiB.
constexpr long kLibraryMemoryLimit = 1L << 30;

// Markers: start and end of image, APP0, APP1, APP2, APP13, APP14, comment.
enum : uint8_t {
  kSOI = 0xD8,
  kEOI = 0xD9,
  kAPP0 = 0xE0,
  kAPP1 = 0xE1,
  kAPP2 = 0xE2,
  kAPP13 = 0xED,
  kAPP14 = 0xEE,
  kCOM = 0xFE
};

// Longest payload a marker segment can carry: its 16-bit length counts itself.
constexpr int32_t kMaxMarkerPayload = 65533;

// The message's text from this program's own table, never the codec's:
// its wording and numbering are what users and stored reports have seen.
void MessageText(int32_t code, char* out, size_t size) {
  std::snprintf(out, size, "%s", JPEGMessageText(code).c_str());
}

void JPEGErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
  if (err->abort) std::atomic_ref<bool>(*err->abort).store(true, std::memory_order_relaxed);
  MessageText(err->pub.msg_code, err->text, sizeof err->text);
  std::longjmp(err->jump, 1);
}

// Bytes a writer may leave between a scan's last code and the next marker.
constexpr int kStrayBytesOfDamage = 4;
// The row of corrupt data whose place cannot be told.
constexpr JDIMENSION kRowNotKnown = ~JDIMENSION{0};

void JPEGEmitMessage(j_common_ptr cinfo, int msg_level) {
  auto* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
  if (!cinfo->is_decompressor) {
    if (msg_level == -1) ++err->warnings;
    return;
  }
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  // The library traces every restart marker it reads where it expected one.
  if (msg_level == 3 && err->pub.msg_code == JTRC_RST) err->starved = false;
  if (msg_level != -1) return;
  ++err->warnings;
  // Corrupt coded data: a code no table holds, or a scan whose decoder was
  // done well before its data were (it read them out of step). Stray bytes
  // before the first scan, or a byte or two a writer padded a scan with,
  // are no damage.
  const bool bad_code = err->pub.msg_code == JWRN_HUFF_BAD_CODE;
  const bool out_of_step = err->pub.msg_code == JWRN_EXTRANEOUS_DATA && d->input_scan_number >= 1 &&
                           err->pub.msg_parm.i[0] >= kStrayBytesOfDamage;
  if ((bad_code || out_of_step) && !err->corrupt) {
    err->corrupt = true;
    // Where a scan's data went out of step cannot be told.
    err->corrupt_row = bad_code ? d->input_iMCU_row : kRowNotKnown;
  }
  if (err->pub.msg_code == JWRN_HIT_MARKER && !err->starved) {
    err->starved = true;
    err->starved_scan = d->input_scan_number;
    err->starved_row = d->input_iMCU_row;
  }
}

// The library's own resynchronisation; a restart marker it settles on (none
// left unread) lets the decoder go on with real data.
boolean ResyncToRestart(j_decompress_ptr cinfo, int desired) {
  const boolean done = jpeg_resync_to_restart(cinfo, desired);
  if (cinfo->unread_marker == 0) reinterpret_cast<ErrorMgr*>(cinfo->err)->starved = false;
  return done;
}

void JPEGOutputMessage(j_common_ptr) {}
void JPEGFormatMessage(j_common_ptr, char* buffer) { buffer[0] = 0; }

void JPEGResetErrorManager(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
  err->warnings = 0;
  err->starved = false;
  err->corrupt = false;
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
}

namespace {

// ---- stream source

struct SourceMgr {
  jpeg_source_mgr pub;
  TStream* stream;
  bool start_of_file;
  bool* abort;
  // The stream ended before the library read an end-of-image marker, and
  // the rows the decoder had given whole by then.
  bool ran_out;
  JDIMENSION rows_before_end;
  JOCTET buffer[kBufferSize];
};

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<SourceMgr*>(cinfo->src)->start_of_file = true;
}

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
    if (!src->ran_out) {
      src->ran_out = true;
      // Data already damaged before the end: the rows since then are not
      // the file's either.
      const auto* err = reinterpret_cast<const ErrorMgr*>(cinfo->err);
      src->rows_before_end = err->starved ? 0 : cinfo->output_scanline;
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
  src->ran_out = false;
  src->rows_before_end = 0;
  cinfo->src = &src->pub;
}

// ---- stream destination

struct DestMgr {
  jpeg_destination_mgr pub;
  TStream* stream;
  bool* abort;
  JOCTET buffer[kBufferSize];
};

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

// ---- guards: each returns false when the library raised an error.

bool GuardCreateDecompress(j_decompress_ptr c, ErrorMgr* e) {
  if (setjmp(e->jump)) return false;
  jpeg_create_decompress(c);
  return true;
}

bool GuardSaveMarkers(j_decompress_ptr c, ErrorMgr* e) {
  if (setjmp(e->jump)) return false;
  jpeg_save_markers(c, JPEG_COM, 0xFFFF);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(c, JPEG_APP0 + m, 0xFFFF);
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

// The output size without starting: starting a progressive image reads and
// holds all of its coefficients.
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

}  // namespace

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

namespace {

bool GuardWriteMarker(j_compress_ptr c, ErrorMgr* e, int code, const JOCTET* data,
                      unsigned int length) {
  if (setjmp(e->jump)) return false;
  jpeg_write_marker(c, code, data, length);
  return true;
}

bool GuardWriteRow(j_compress_ptr c, ErrorMgr* e, JSAMPROW row) {
  if (setjmp(e->jump)) return false;
  jpeg_write_scanlines(c, &row, 1);
  return true;
}

}  // namespace

bool jpeg_library::GuardFinishCompress(j_compress_ptr c, ErrorMgr* e) {
  if (setjmp(e->jump)) return false;
  jpeg_finish_compress(c);
  return true;
}

namespace {

J_DCT_METHOD DctMethod(uint8_t m) {
  switch (m) {
    case 1: return JDCT_IFAST;
    case 2: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
  }
}

// Destroys the library's record however the reader is left.
struct DecompressHolder {
  jpeg_decompress_struct cinfo{};
  bool created = false;
  ~DecompressHolder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

struct CompressHolder {
  jpeg_compress_struct cinfo{};
  bool created = false;
  ~CompressHolder() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

void ReadThumbnailFirst(TStream* Stream, TStream* TablesStream, TIEBitmap* Bitmap,
                        TIOParamsVals& Params, TIOProgressRec& Progress, bool ParamsOnly,
                        bool RawYCbCr, bool InvertCMYK, bool ApplyICC, bool& Done);

// Whether DataBytes of Huffman-coded data can describe at least half of the
// blocks the header claims. In its first scan every 8x8 block of every
// component costs at least one Huffman code per symbol: a DC and an AC
// symbol (two bits) in a sequential scan, a DC symbol (one bit) in a
// progressive one. The arithmetic coder has no such floor (a decision can
// cost a tiny part of a bit): its pictures are measured by a first pass.
bool DataCanHoldHalf(j_decompress_ptr cinfo, int64_t DataBytes) {
  if (cinfo->arith_code) return true;
  double blocks = 0;
  for (int c = 0; c < cinfo->num_components; ++c)
    blocks += static_cast<double>(cinfo->comp_info[c].width_in_blocks) * cinfo->comp_info[c].height_in_blocks;
  const double bits_per_block = cinfo->progressive_mode ? 1 : 2;
  return blocks * bits_per_block / 2 <= 8.0 * static_cast<double>(DataBytes);
}

// The most pixels a byte of coded data describes in a picture meant to be
// seen: the Huffman coder's floor, one bit for a 64-pixel grey block in a
// progressive first scan. An arithmetic-coded picture beyond it is refused
// as too large, whatever room the machine has.
constexpr int64_t kMostPixelsPerCodedByte = 512;

bool IsRestartMarker(int m) { return m >= JPEG_RST0 && m <= JPEG_RST0 + 7; }

// Output rows that one row of blocks (iMCU row) gives at the chosen scale.
int64_t OutputRowsPerBlockRow(j_decompress_ptr c) {
#if JPEG_LIB_VERSION >= 70
  return int64_t{c->max_v_samp_factor} * c->min_DCT_v_scaled_size;
#else
  return int64_t{c->max_v_samp_factor} * c->min_DCT_scaled_size;
#endif
}

// Called after every step of decoding (a row read, a row of blocks taken
// in): latches where the first scan's data ended for good. The Huffman
// decoder warns where it first lacks data. Data that stop at a restart
// marker may resume behind it (a damaged interval resynchronises); a
// picture's last row of blocks cannot tell, since a whole scan's decoder may
// read the marker behind it there. The arithmetic decoder cannot tell at
// all: its coder leaves out the zero bytes that end its data, and the
// decoder makes them up behind the marker, so a picture of one grey reaches
// the marker after a few bytes and is whole. Its data never count as ended.
void CheckFirstScan(j_decompress_ptr cinfo) {
  auto& err = *reinterpret_cast<ErrorMgr*>(cinfo->err);
  const int m = cinfo->unread_marker;
  if (err.first_scan_ended || !err.starved || err.starved_scan > 1 || m == 0 || IsRestartMarker(m)) return;
  err.first_scan_ended = true;
  err.first_scan_rows = err.starved_row + 1 >= cinfo->total_iMCU_rows ? cinfo->total_iMCU_rows : err.starved_row;
}

// Rows of blocks the first scan's data hold, as far as decoding has come.
JDIMENSION HeldBlockRows(j_decompress_ptr cinfo) {
  const auto& err = *reinterpret_cast<const ErrorMgr*>(cinfo->err);
  return err.first_scan_ended ? err.first_scan_rows : cinfo->total_iMCU_rows;
}

}  // namespace

// ---- content test, length, ICC profile

namespace {

// The length that follows a segment's marker, which counts its own two
// bytes; -1 when the data end inside it.
int64_t ReadSegmentLength(TStream* Stream) {
  formats::TByteReader field = formats::TByteReader::FromStream(Stream, 2);
  const uint16_t len = field.U16BE();
  return field.Failed() ? -1 : len;
}

}  // namespace

int64_t IsJPEGStream(TStream* Stream) {
  formats::TStreamPositionGuard keep(Stream);
  uint8_t b[102];
  int64_t n;
  try {
    n = Stream->Read(b, sizeof b);
  } catch (...) {
    return -1;
  }
  for (int64_t i = 0; i < 100 && i + 2 < n; ++i)
    if (b[i] == 0xFF && b[i + 1] == kSOI && b[i + 2] == 0xFF) return keep.Start() + i;
  // A start of image at the very start followed by stray bytes before the
  // first marker: the codec skips them with a warning, as other readers do.
  // Only at the start, and only with a marker behind the stray bytes, so
  // that two such bytes inside another format's header do not count.
  if (n >= 4 && b[0] == 0xFF && b[1] == kSOI)
    for (int64_t i = 2; i + 1 < n; ++i)
      if (b[i] == 0xFF && b[i + 1] >= 0xC0 && b[i + 1] <= 0xFE && b[i + 1] != kSOI) return keep.Start();
  return -1;
}

int64_t MeasureJPEGStream(TStream* Stream) {
  formats::TStreamPositionGuard keep(Stream);
  TIEBufferedReadStream r(Stream, 8192);
  uint8_t b = 0;
  while (r.Read(&b, 1) == 1) {
    if (b != 0xFF) continue;
    if (r.Read(&b, 1) != 1) break;
    if (b == kEOI) break;
    if ((b >= 0xC0 && b <= 0xCF) || (b >= 0xDA && b <= 0xFE)) {
      const int64_t len = ReadSegmentLength(&r);
      if (len < 0) break;
      if (len < 2) continue;
      r.Seek(len - 2, soCurrent);
      if (r.Position() >= r.Size()) break;
    }
  }
  return std::min(r.Position(), r.Size()) - keep.Start();
}

namespace {

// An APP2 segment's payload holds a chunk of the picture's profile:
// "ICC_PROFILE\0", the 1-based sequence number, the count, then its part.
// The chunks are taken in the file's order and joined in sequence order.
class TICCChunks {
 public:
  // False once every chunk of the count is in: the rest go unread.
  bool Add(const uint8_t* Payload, size_t Size) {
    formats::TByteReader seg(Payload, Size);
    // A chunk numbered 0 or too short to hold its header is not one: it is
    // dropped instead of being stored before the first slot.
    char name[12];
    seg.Bytes(name, sizeof name);
    const int32_t seq = seg.U8(), count = seg.U8();
    if (seg.Failed() || std::memcmp(name, "ICC_PROFILE", 12) != 0 || seq == 0) return true;
    if (static_cast<int32_t>(chunks_.size()) < seq) chunks_.resize(static_cast<size_t>(seq));
    if (chunks_[seq - 1].empty()) ++kept_;
    chunks_[seq - 1].assign(seg.Here(), seg.Here() + seg.Remaining());
    return kept_ < count;
  }
  // The joined profile becomes Params' input profile; nothing when no chunk
  // held any of it.
  void StoreIn(TIOParamsVals& Params) const {
    std::vector<uint8_t> profile;
    for (const auto& c : chunks_) profile.insert(profile.end(), c.begin(), c.end());
    if (!profile.empty())
      Params.GetInputICCProfile()->LoadFromBuffer(profile.data(), static_cast<int64_t>(profile.size()));
  }

 private:
  std::vector<std::vector<uint8_t>> chunks_;
  int32_t kept_ = 0;
};

}  // namespace

void ReadJPEGICCProfile(TStream* Stream, TIOParamsVals& Params) {
  formats::TStreamPositionGuard keep(Stream);
  TIEBufferedReadStream r(Stream, 8192);
  TICCChunks chunks;
  uint8_t b = 0;
  while (r.Read(&b, 1) == 1) {
    if (b != 0xFF) continue;
    if (r.Read(&b, 1) != 1) break;
    const uint8_t m = b;
    if (m <= 0xBF || (m >= 0xD0 && m <= 0xD8) || m == 0xFF) {
      // Not a segment: a byte of entropy-coded data, a restart marker, the
      // start of image or fill bytes.
      if (m == 0xFF) r.Seek(-1, soCurrent);
      continue;
    }
    // The profile belongs to the header: scanning the coded data behind the
    // first scan for it would cost a read of every byte of the file.
    if (m == kEOI || m == 0xDA) break;
    const int64_t len = ReadSegmentLength(&r);
    if (len < 0) break;
    if (len < 2) continue;
    if (m != kAPP2) {
      r.Seek(len - 2, soCurrent);
      if (r.Position() >= r.Size()) break;
      continue;
    }
    formats::TByteReader seg = formats::TByteReader::FromStream(&r, len - 2);
    if (static_cast<int64_t>(seg.Size()) != len - 2) break;
    if (!chunks.Add(seg.Here(), seg.Remaining())) break;
  }
  chunks.StoreIn(Params);
}

namespace {

// The profile from the header's APP2 segments, as the library saved them
// while reading it: the same segments a scan of the stream finds, without
// reading the stream's start again.
void ReadSavedICCProfile(j_decompress_ptr cinfo, TIOParamsVals& Params) {
  TICCChunks chunks;
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next)
    if (m->marker == kAPP2 && !chunks.Add(m->data, m->data_length)) break;
  chunks.StoreIn(Params);
}

}  // namespace

// ---- reading

namespace {

void ReadThumbnailFirst(TStream* Stream, TStream* TablesStream, TIEBitmap* Bitmap,
                        TIOParamsVals& Params, TIOProgressRec& Progress, bool ParamsOnly,
                        bool RawYCbCr, bool InvertCMYK, bool ApplyICC, bool& Done) {
  Done = false;
  Params.EXIFThumbnail.reset();
  Params.SetLoadEmbeddedThumbnail(false);
  // The data begins at the stream's position, not at its first byte: a JPEG
  // inside another file is read where it lies.
  const int64_t start = Stream->Position();
  ReadJPEGStream(Stream, TablesStream, Bitmap, Params, Progress, true, RawYCbCr, true, InvertCMYK,
                 ApplyICC);
  Stream->SetPosition(start);
  Params.SetLoadEmbeddedThumbnail(true);
  if (Params.EXIFThumbnail && !Params.EXIFThumbnail->IsEmpty()) {
    Bitmap->Assign(Params.EXIFThumbnail.get());
    Done = true;
  }
}

// The EXIF block of the first APP1 marker that holds one (an XMP packet
// may come first). A JFIF density of 1 x 1 only gives the pixels' aspect:
// the camera's resolution then stands; any other density wins over it.
void ReadExifMetadata(TIEBitmap* Bitmap, TIOParamsVals& Params, bool Decoded) {
  const int32_t app1 = IndexOfExifMarker(Params.JpegMarkerList);
  if (app1 < 0) return;
  const int32_t dpi_x = Params.DpiX(), dpi_y = Params.DpiY();
  if (!ParseExifBlock(Params.JpegMarkerList.GetMarkerData(app1),
                      Params.JpegMarkerList.GetMarkerLength(app1), Params))
    return;
  if (dpi_x == 1 && dpi_y == 1) {
    const double f = Params.EXIFResolutionUnit == 3 ? 2.54 : 1;
    Params.SetDpiX(static_cast<int32_t>(Trunc(Params.EXIFXResolution() * f)));
    Params.SetDpiY(static_cast<int32_t>(Trunc(Params.EXIFYResolution() * f)));
  } else {
    Params.SetDpiX(dpi_x);
    Params.SetDpiY(dpi_y);
  }
  // Only pixels this read decoded are turned: after a parameters-only read,
  // or one that failed before decoding, the bitmap still holds the caller's
  // image. Once turned, the picture stands upright, and its orientation
  // says so: saved again, no reader turns it a second time.
  if (Params.EnableAdjustOrientation && Decoded && Bitmap && !Bitmap->IsEmpty()) {
    ApplyExifOrientation(Bitmap, Params.EXIFOrientation());
    Params.SetEXIFOrientation(1);
  }
}

// ---- the coefficients of a picture of several scans
//
// A progressive picture keeps every coefficient until its last scan: about
// as much memory again as the picture itself, which the library would take
// from the heap and fault in page by page. It comes from the system as the
// picture's own memory does instead: zeroed already (the library asks for
// its arrays zeroed), in huge pages where the system has them, and wiped
// when freed. The library's arrays of blocks are ours from the request on;
// its other memory stays its own.
class TCoefficientArrays {
 public:
  TCoefficientArrays() = default;
  TCoefficientArrays(const TCoefficientArrays&) = delete;
  TCoefficientArrays& operator=(const TCoefficientArrays&) = delete;

  // Serves the arrays of blocks of c, which must be destroyed before this.
  void Serve(j_decompress_ptr c) {
    realize_ = c->mem->realize_virt_arrays;
    c->client_data = this;
    c->mem->request_virt_barray = Request;
    c->mem->realize_virt_arrays = Realize;
    c->mem->access_virt_barray = Access;
  }

 private:
  struct TArray {
    JDIMENSION blocks_per_row, rows, most_rows;
    JBLOCKARRAY row_at = nullptr;  // in rows_, once realized
  };

  static TCoefficientArrays& Of(j_common_ptr c) {
    return *static_cast<TCoefficientArrays*>(reinterpret_cast<j_decompress_ptr>(c)->client_data);
  }

  // Each hook raises the library's errors only outside its try blocks: the
  // error exit jumps over this frame.
  static jvirt_barray_ptr Request(j_common_ptr c, int Pool, boolean, JDIMENSION BlocksPerRow, JDIMENSION Rows,
                                  JDIMENSION MostRows) {
    TCoefficientArrays& a = Of(c);
    if (Pool != JPOOL_IMAGE) ERREXIT1(c, JERR_BAD_POOL_ID, Pool);
    TArray* made = nullptr;
    try {
      a.arrays_.push_back(std::make_unique<TArray>(TArray{BlocksPerRow, Rows, MostRows}));
      made = a.arrays_.back().get();
    } catch (const std::exception&) {
    }
    if (!made) ERREXIT1(c, JERR_OUT_OF_MEMORY, 0);
    return reinterpret_cast<jvirt_barray_ptr>(made);
  }

  static void Realize(j_common_ptr c) {
    TCoefficientArrays& a = Of(c);
    a.realize_(c);
    int64_t blocks = 0, rows = 0;
    for (const auto& array : a.arrays_) {
      blocks += int64_t{array->blocks_per_row} * array->rows;
      rows += array->rows;
    }
    // As the library refuses what it may not hold.
    if (blocks * static_cast<int64_t>(sizeof(JBLOCK)) > c->mem->max_memory_to_use) ERREXIT(c, JERR_NO_BACKING_STORE);
    bool made = false;
    try {
      a.memory_ = TZeroedMemory(static_cast<size_t>(blocks) * sizeof(JBLOCK));
      a.rows_.resize(static_cast<size_t>(rows));
      auto* at = reinterpret_cast<JBLOCKROW>(a.memory_.data());
      JBLOCKROW* row = a.rows_.data();
      for (const auto& array : a.arrays_) {
        array->row_at = row;
        for (JDIMENSION y = 0; y < array->rows; ++y, at += array->blocks_per_row) *row++ = at;
      }
      made = true;
    } catch (const std::exception&) {
    }
    if (!made) ERREXIT1(c, JERR_OUT_OF_MEMORY, 1);
  }

  static JBLOCKARRAY Access(j_common_ptr c, jvirt_barray_ptr Array, JDIMENSION First, JDIMENSION Rows, boolean) {
    const auto* array = reinterpret_cast<const TArray*>(Array);
    if (!array->row_at || First > array->rows || Rows > array->rows - First || Rows > array->most_rows)
      ERREXIT(c, JERR_BAD_VIRTUAL_ACCESS);
    return array->row_at + First;
  }

  void (*realize_)(j_common_ptr) = nullptr;
  std::vector<std::unique_ptr<TArray>> arrays_;
  std::vector<JBLOCKROW> rows_;
  TZeroedMemory memory_;
};

// One read of a picture: what its steps share.
struct PictureRead {
  TStream* stream;
  TIOParamsVals& params;
  TIOProgressRec& progress;
  ErrorMgr* err;
  SourceMgr* src;
  j_decompress_ptr cinfo;
  TCoefficientArrays* arrays;  // a picture of several scans keeps its coefficients there
  bool cms = false;       // rows go through the input colour profile
  bool buffered = false;  // read through the library's buffered-image mode
  int64_t soi = 0;        // where the picture's data start
  TStream* tables = nullptr;
  int64_t tables_at = 0;  // where the tables-only data start
  int64_t data_start = 0;  // where the first scan's coded data start
  int64_t data_bytes = 0;  // from the first scan's header to the end of the stream
  // The picture would cost more than its data have shown they hold: the
  // first scan is measured before anything of its size is allocated.
  bool counting = false;
  // Counting, a picture of one scan measured while its rows are decoded
  // rather than by a first pass.
  bool measuring = false;
  JDIMENSION most_block_rows = 0;  // more rows held: too large to open
  JDIMENSION held = 0;             // rows of blocks the data hold, once counted
  int64_t prefault_most = 0;       // bytes of rows whose pages may come in ahead
  // A large picture may be decoded in bands, and a scan by our entropy
  // decoder; false: by the library alone, in order.
  bool bands = true;
  bool read_again = false;  // the bands or our decoder met damaged data: read so
  int32_t rows = 0;                // image rows to allocate and decode
  int64_t cost = 0;                // bytes the whole picture takes to decode
  // Decoded in bands apart, the last of which read the data to their end:
  // the warnings it met there, and its last message.
  bool finished_apart = false;
  int32_t tail_warnings = 0;
  int tail_code = 0;

  bool Aborted() const { return progress.IsAborting(); }
};

// The header: from the tables stream first when the tables come apart, then
// from the picture's own stream, whose markers are kept.
bool ReadHeaders(PictureRead& r, TStream* TablesStream) {
  if (TablesStream && TablesStream != r.stream) {
    SetStreamSource(r.cinfo, r.src, TablesStream, r.progress.Aborting);
    if (!GuardReadHeader(r.cinfo, r.err, FALSE)) {
      r.progress.Abort();
      throw EIEJpegException(r.err->text);
    }
  }
  SetStreamSource(r.cinfo, r.src, r.stream, r.progress.Aborting);
  const bool ok = GuardSaveMarkers(r.cinfo, r.err) && GuardReadHeader(r.cinfo, r.err, TRUE);
  // The data start as JPEG data do: a file the library cannot read from
  // there is a damaged picture, not one of another kind (nor an encrypted
  // one), and is refused with the library's words.
  if (!ok) r.progress.Refuse(IEDamagedDataText(r.err->text));
  if (!ok || r.Aborted()) {
    r.progress.Abort();
    return false;
  }
  return true;
}

// The colour space the file holds, as the parameters report it, and the one
// the library delivers; the decoding method.
void SetColourSpaces(PictureRead& r, bool RawYCbCr, int32_t DataColorSpace) {
  TIOParamsVals& Params = r.params;
  j_decompress_ptr cinfo = r.cinfo;
  Params.BitsPerSample = 8;
  // A declared space replaces the library's guess where the component count
  // fits it; the library checks the count again when it starts.
  static const struct {
    J_COLOR_SPACE space;
    int components;
  } kDeclared[] = {{JCS_RGB, 3}, {JCS_GRAYSCALE, 1}, {JCS_YCbCr, 3}, {JCS_CMYK, 4}, {JCS_YCCK, 4}};
  if (DataColorSpace >= 0 && DataColorSpace < 5 &&
      cinfo->num_components == kDeclared[DataColorSpace].components)
    cinfo->jpeg_color_space = kDeclared[DataColorSpace].space;
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      Params.JpegColorSpace = 1;
      Params.SamplesPerPixel = 1;
      break;
    case JCS_RGB:
      Params.JpegColorSpace = 0;
      Params.SamplesPerPixel = 3;
      break;
    case JCS_YCbCr:
      Params.JpegColorSpace = 2;
      Params.SamplesPerPixel = 3;
      break;
    case JCS_CMYK:
      Params.JpegColorSpace = 3;
      Params.SamplesPerPixel = 4;
      cinfo->out_color_space = JCS_CMYK;
      break;
    case JCS_YCCK:
      Params.JpegColorSpace = 4;
      Params.SamplesPerPixel = 4;
      cinfo->out_color_space = JCS_CMYK;
      break;
    default:
      break;
  }
  // RGB and YCbCr data arrive blue first, as the image keeps them: the
  // library converts to that order itself, so no exchange follows. Grey
  // data fill a 24-bit image the same way unless kept as grey.
  const bool native = Params.IsNativePixelFormat;
  switch (cinfo->jpeg_color_space) {
    case JCS_RGB:
    case JCS_YCbCr:
      cinfo->out_color_space = JCS_EXT_BGR;
      break;
    case JCS_GRAYSCALE:
      cinfo->out_color_space = native ? JCS_GRAYSCALE : JCS_EXT_BGR;
      break;
    default:
      break;
  }
  if (RawYCbCr) cinfo->out_color_space = JCS_YCbCr;

  cinfo->dct_method = DctMethod(Params.JpegDCTMethod);
}

// Resolution, coding and original size, as the parameters report them.
void ReportHeader(PictureRead& r) {
  TIOParamsVals& Params = r.params;
  j_decompress_ptr cinfo = r.cinfo;
  if (cinfo->density_unit == 0 || cinfo->density_unit == 1) {
    Params.SetDpiX(cinfo->X_density);
    Params.SetDpiY(cinfo->Y_density);
  } else if (cinfo->density_unit == 2) {
    Params.SetDpiX(static_cast<int32_t>(Trunc(cinfo->X_density * 2.54)));
    Params.SetDpiY(static_cast<int32_t>(Trunc(cinfo->Y_density * 2.54)));
  }
  Params.FreeColorMap();
  Params.JpegProgressive = jpeg_has_multiple_scans(cinfo) ? 1 : 0;
  Params.JpegOriginalWidth = static_cast<int32_t>(cinfo->image_width);
  Params.JpegOriginalHeight = static_cast<int32_t>(cinfo->image_height);
}

// The library's scale: the one asked for, or with JpegScale 0 the smallest
// that still gives at least the size asked for in Width and Height.
void ChooseScale(PictureRead& r) {
  TIOParamsVals& Params = r.params;
  j_decompress_ptr cinfo = r.cinfo;
  int32_t denom = 1;
  switch (Params.JpegScale) {
    case 2: denom = 2; break;
    case 3: denom = 4; break;
    case 4: denom = 8; break;
    case 0:
      if (Params.Width > 0 && Params.Height > 0) {
        for (int n = 3; n >= 0; --n)
          if (static_cast<int64_t>(cinfo->image_width >> n) >= Params.Width &&
              static_cast<int64_t>(cinfo->image_height >> n) >= Params.Height) {
            denom = 1 << n;
            break;
          }
      }
      break;
    default:
      break;
  }
  cinfo->scale_num = 1;
  cinfo->scale_denom = static_cast<unsigned int>(denom);
  Params.JpegScaleUsed = denom;
}

TIEPixelFormat OutputFormat(const PictureRead& r);

// A first pass over a picture of one scan: its coded data decoded at the
// smallest scale into one row that is thrown away, to count the rows of
// blocks they hold. It stops where the data end for good, or past
// most_block_rows. False when the library fails or the load is cancelled.
bool CountHeldBlockRows(PictureRead& r, JDIMENSION& Held) {
  formats::TStreamPositionGuard keep(r.stream);
  bool abort = false;
  auto err = std::make_unique<ErrorMgr>();
  InitErrorMgr(*err, &abort);
  // Its fields are all set below and its buffer is filled before it is
  // read: a zeroed one would cost 64 KB of page faults on every load.
  auto src = std::make_unique_for_overwrite<SourceMgr>();
  DecompressHolder d;
  j_decompress_ptr c = &d.cinfo;
  c->err = &err->pub;
  if (!GuardCreateDecompress(c, err.get())) return false;
  d.created = true;
  c->mem->max_memory_to_use = kLibraryMemoryLimit;
  if (r.tables && r.tables != r.stream) {
    formats::TStreamPositionGuard keep_tables(r.tables);
    r.tables->SetPosition(r.tables_at);
    SetStreamSource(c, src.get(), r.tables, &abort);
    if (!GuardReadHeader(c, err.get(), FALSE)) return false;
  }
  r.stream->SetPosition(r.soi);
  SetStreamSource(c, src.get(), r.stream, &abort);
  if (!GuardReadHeader(c, err.get(), TRUE) || abort) return false;
  c->scale_num = 1;
  c->scale_denom = 8;
  if (c->jpeg_color_space == JCS_YCbCr || c->jpeg_color_space == JCS_GRAYSCALE) c->out_color_space = JCS_GRAYSCALE;
  c->dct_method = JDCT_IFAST;
  c->do_fancy_upsampling = FALSE;
  if (!GuardStartDecompress(c, err.get()) || abort) return false;
  std::vector<uint8_t> row(static_cast<size_t>(c->output_width) * std::max(4, c->output_components) + 16);
  while (c->output_scanline < c->output_height) {
    JDIMENSION got = 0;
    if (!GuardReadRow(c, err.get(), row.data(), &got) || abort || r.Aborted()) return false;
    CheckFirstScan(c);
    if (err->first_scan_ended || c->input_iMCU_row > r.most_block_rows) break;
  }
  if (err->first_scan_ended)
    Held = err->first_scan_rows;
  else if (c->output_scanline < c->output_height)
    Held = c->input_iMCU_row;  // stopped past the most it may hold
  else
    Held = c->total_iMCU_rows;
  return true;
}

// What cannot be a real picture is refused before anything of its claimed
// size is allocated: Huffman-coded data too short for half of its blocks at
// the best compression there is. A picture that would cost more than a
// file may cost unproven has its first scan measured: a picture of one scan
// by a first pass here, a progressive one while its scans are taken in.
bool ClaimPlausible(PictureRead& r) {
  j_decompress_ptr cinfo = r.cinfo;
  const int64_t data_start = r.stream->Position() - static_cast<int64_t>(r.src->pub.bytes_in_buffer);
  r.data_start = data_start;
  r.data_bytes = std::max<int64_t>(0, r.stream->Size() - data_start);
  bool ok = GuardCalcOutputDimensions(cinfo, r.err);
  if (ok && r.data_bytes == 0) {
    // Headers and nothing behind them: the arithmetic decoder would make
    // up a whole picture out of the missing bytes.
    r.progress.Refuse(IEDataEndsEarlyText());
    ok = false;
  }
  if (ok && !DataCanHoldHalf(cinfo, r.data_bytes)) {
    r.progress.Refuse(IEClaimTooLargeForDataText(cinfo->output_width, cinfo->output_height));
    ok = false;
  }
  if (ok) {
    const int64_t w = cinfo->output_width, h = cinfo->output_height;
    TIEPixelFormat format = OutputFormat(r);
    if (format == ieNoFormat) format = ieRGB24;
    int64_t cost = IEImageBytes(w, h, format, false);
    // A progressive picture keeps every coefficient, two bytes each, too.
    if (jpeg_has_multiple_scans(cinfo))
      for (int c = 0; c < cinfo->num_components; ++c)
        cost += int64_t{cinfo->comp_info[c].width_in_blocks} * cinfo->comp_info[c].height_in_blocks * 128;
    r.rows = static_cast<int32_t>(h);
    r.cost = cost;
    r.counting = cost > IEUnprovenAllowance(r.data_bytes);
    if (cost - IEImageBytes(w, h, format, false) > kLibraryMemoryLimit) {
      // The library would refuse to keep the coefficients, and say so in
      // words of its own.
      r.progress.Refuse(IEPictureTooLargeToDecodeText(w, h, cost));
      r.counting = ok = false;
    }
  }
  if (ok) {
    const int64_t w = cinfo->output_width, h = cinfo->output_height;
    TIEPixelFormat format = OutputFormat(r);
    if (format == ieNoFormat) format = ieRGB24;
    if (r.counting) {
      // Held rows cost their image rows and, for a progressive picture,
      // their coefficients: up to half the allowance is held whatever the
      // coding, beyond it no more than a coded byte describes.
      const int64_t row_pixels = w * OutputRowsPerBlockRow(cinfo);
      const double bytes_per_pixel = static_cast<double>(r.cost) / static_cast<double>(w * h);
      const int64_t most_pixels = std::max(
          kMostPixelsPerCodedByte * r.data_bytes,
          static_cast<int64_t>(static_cast<double>(IEUnprovenAllowance(r.data_bytes) / 2) / bytes_per_pixel));
      r.most_block_rows = static_cast<JDIMENSION>(
          std::min<int64_t>(row_pixels > 0 ? most_pixels / row_pixels : 0, cinfo->total_iMCU_rows));
      if (!jpeg_has_multiple_scans(cinfo)) {
        if (cinfo->total_iMCU_rows <= r.most_block_rows && IEMachineCanHold(r.cost)) {
          // A claim no larger than the data may describe, which the machine
          // holds: decoded at once and measured row by row, the rows past
          // the data's end left out. Its memory is taken only as rows are
          // written (and ahead of them only as far as a file may cost
          // unproven), and the coded data are decoded once, not twice.
          r.measuring = true;
          r.held = cinfo->total_iMCU_rows;
        } else if (!CountHeldBlockRows(r, r.held)) {
          if (!r.Aborted()) r.progress.Refuse(IEDataEndsEarlyText());
          ok = false;
        }
      }
    } else {
      ok = IEClaimPlausible(r.progress, w, h, format, false, true);
    }
  }
  if (!ok) r.progress.Abort();
  return ok;
}

// Starts decompressing (a parameters read: computes the output size only).
// Decompression proper would hold a progressive image's coefficients in
// memory, whatever size a few hostile header bytes claim. A picture of
// several scans (progressive ones) is read in buffered mode: its data are
// taken in here one row of blocks at a time; when the picture is being
// measured, taking in stops where the first scan's data end, before the
// library has padded every coefficient of the claimed size.
bool StartDecompress(PictureRead& r, bool ParamsOnly, bool ok) {
  j_decompress_ptr cinfo = r.cinfo;
  r.buffered = !ParamsOnly && jpeg_has_multiple_scans(cinfo);
  cinfo->buffered_image = r.buffered ? TRUE : FALSE;
  if (r.buffered) r.arrays->Serve(cinfo);
  if (ok) {
    const bool started = ParamsOnly ? GuardCalcOutputDimensions(cinfo, r.err) : GuardStartDecompress(cinfo, r.err);
    if (!started) r.progress.Refuse(IEDamagedDataText(r.err->text));
    ok = started && !r.Aborted();
    if (!ok) r.progress.Abort();
  }
  if (ok && r.buffered) {
    int result = JPEG_SUSPENDED;
    do {
      const bool taken = GuardConsumeInput(cinfo, r.err, &result);
      if (!taken) r.progress.Refuse(IEDamagedDataText(r.err->text));
      ok = taken && !r.Aborted();
      if (!ok) break;
      CheckFirstScan(cinfo);
      if (r.counting && ((r.err->first_scan_ended && r.err->first_scan_rows < cinfo->total_iMCU_rows) ||
                         (cinfo->input_scan_number <= 1 && cinfo->input_iMCU_row > r.most_block_rows)))
        break;
    } while (result != JPEG_REACHED_EOI && result != JPEG_SUSPENDED);
    if (ok && r.counting)
      r.held = r.err->first_scan_ended ? r.err->first_scan_rows
               : cinfo->input_scan_number <= 1 ? cinfo->input_iMCU_row
                                                : cinfo->total_iMCU_rows;
    if (!ok) r.progress.Abort();
  }
  return ok;
}

// For a measured picture: the rows its data hold are what is allocated
// and decoded (a picture cut short shows the rows it has); none is a
// damaged file, more than a coded byte can describe is too large to open.
bool SizeFromData(PictureRead& r) {
  if (!r.counting) return true;
  j_decompress_ptr cinfo = r.cinfo;
  bool ok = true;
  if (r.held > r.most_block_rows) {
    r.progress.Refuse(IEPictureTooLargeText(cinfo->output_width, cinfo->output_height, r.data_bytes));
    ok = false;
  } else if (r.held == 0) {
    r.progress.Refuse(IEDataEndsEarlyText());
    ok = false;
  } else {
    r.rows = static_cast<int32_t>(
        std::min<int64_t>(cinfo->output_height, int64_t{r.held} * OutputRowsPerBlockRow(cinfo)));
    TIEPixelFormat format = OutputFormat(r);
    if (format == ieNoFormat) format = ieRGB24;
    ok = IEClaimPlausible(r.progress, cinfo->output_width, r.rows, format, false, true);
  }
  if (!ok) r.progress.Abort();
  return ok;
}

// The image's pixel format for what the library delivers; ieNoFormat for
// what no image holds.
TIEPixelFormat OutputFormat(const PictureRead& r) {
  if (!r.params.IsNativePixelFormat) return ieRGB24;
  switch (r.cinfo->out_color_space) {
    case JCS_GRAYSCALE: return ieGray8;
    case JCS_EXT_BGR:
    case JCS_RGB:
    case JCS_YCbCr:
    case JCS_YCCK: return ieRGB24;
    case JCS_CMYK: return ieCMYK;
    default: return ieNoFormat;
  }
}

// A delivered row that is not the image's own (in buffer) into image row
// row: through the colour profile, from CMYK, or grey spread to three
// channels.
void ConvertRow(PictureRead& r, std::vector<uint8_t>& buffer, uint8_t* row, int32_t w, bool InvertCMYK) {
  TIOParamsVals& Params = r.params;
  const J_COLOR_SPACE out = r.cinfo->out_color_space;
  if (out == JCS_EXT_BGR) {
    TIEICC* input = Params.GetInputICCProfile();
    if (!input->TransformRow(Params.GetDefaultICCProfile(), iccBGR8, iccBGR8, buffer.data(), row, w))
      std::memcpy(row, buffer.data(), static_cast<size_t>(w) * 3);
  } else if (out == JCS_CMYK) {
    if (InvertCMYK)
      for (int32_t i = 0; i < 4 * w; ++i) buffer[i] = static_cast<uint8_t>(255 - buffer[i]);
    if (!r.cms || !Params.GetInputICCProfile()->TransformRow(Params.GetDefaultICCProfile(), iccCMYKInv8,
                                                             iccBGR8, buffer.data(), row, w))
      ConvertScanlineICC(buffer.data(), 2, row, &Params, w, 1);
  } else if (out == JCS_GRAYSCALE) {
    for (int32_t x = 0; x < w; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = buffer[x];
  }
}

// Rows decoded are rows the data hold: the pages brought in ahead of the
// decoder may reach that much further than a file may cost unproven. Asked
// for every few megabytes, while the workers are still ahead.
void LetPrefaultGoFurther(PictureRead& r, TIEBitmap* Bitmap, int32_t Rows) {
  constexpr int64_t kEvery = int64_t{8} << 20;
  const int64_t whole = Bitmap->RowLen() * Bitmap->Height();
  if (r.prefault_most >= whole) return;
  const int64_t most = Bitmap->RowLen() * Rows + IEUnprovenAllowance(r.data_bytes);
  if (most < r.prefault_most + kEvery && most < whole) return;
  r.prefault_most = most;
  Bitmap->PrefaultRows(most);
}

// ---- decoding on several threads
//
// The entropy decoder is the one part of a decode that must run in order: a
// Huffman code cannot be entered in the middle. So a large picture of one
// scan is entropy-decoded once, by the reading decoder on the reading
// thread, which does nothing else: each of its blocks' coefficients goes
// into a ring of rows of blocks (iMCU rows). Decoders of the same header on
// the pool take the coefficients from the ring in place of entropy decoding
// of their own, and do the rest (inverse transform, upsampling, colour
// conversion) in chunks of rows, straight into the image: the pixels are
// the library's own for the same coefficients, and the warnings those of
// the one pass. A chunk's decoder passes over the rows above it without
// decoding them but for the row just above, which upsampling reads too.
// Data that draw a warning (damaged, cut short) are read again in order,
// where each such case has its rules; the pass stops at its first warning.

// The entropy decoder takes more than half of a photograph's decode, the
// rest less: one helper about keeps up with it, two do. A second helper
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

enum class TBandOutcome { NotTaken, Decoded, ReadAgain };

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
        // Woken for every row, a helper that keeps up would cost the
        // decoding thread a wake-up (a system call, a trap to the host on a
        // virtual machine) for each; it waits for half the ring instead,
        // which the decoder can always fill while the helper holds its row.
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

  // The decoding thread: waits until Row's slot is free; false once stopped.
  bool WaitForSlot(JDIMENSION Row) {
    decoder_core_.Update();
    if (Row < slots_) return !stop_;
    const auto free = [&] { return stop_ || least_need_ > Row - slots_; };
    if (free() || SpinUntil(free, helper_core_, kWatchAtMost)) return !stop_;
    std::unique_lock<std::mutex> g(lock_);
    freed_.wait(g, free);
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
  // decoded, watching for a moment, and if it must sleep, until the rows
  // after it are too, as far as half the ring; false once stopped.
  bool WaitForRow(int Helper, JDIMENSION Row) {
    std::unique_lock<std::mutex> g(lock_);
    Need(g, Helper, Row);
    if (stop_ || produced_ > Row) return !stop_;
    g.unlock();
    if (SpinUntil([&] { return stop_ || produced_ > Row; }, decoder_core_, kWatchAtMost)) return !stop_;
    g.lock();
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
    helper_core_.Update();
    JDIMENSION& from = need_from_[static_cast<size_t>(Helper)];
    if (Row <= from) return;
    from = Row;
    least_need_ = *std::min_element(need_from_.begin(), need_from_.end());
    g.unlock();
    freed_.notify_all();
    g.lock();
  }

  const JDIMENSION rows_;
  const int blocks_in_mcu_;
  const JDIMENSION mcus_per_row_, mcu_rows_, last_mcu_rows_;
  const JDIMENSION slots_;
  const size_t slot_blocks_;
  // From the system, as the picture's own memory: huge pages where a ring
  // is large, and wiped when freed.
  TZeroedMemory store_;
  std::mutex lock_;
  std::condition_variable produced_cv_, freed_;
  std::vector<JDIMENSION> need_from_;  // per helper: the first row it may still read
  const JDIMENSION wake_rows_;
  static constexpr JDIMENSION kNobodyWaits = ~JDIMENSION{0};
  // A row of blocks of the widest pictures takes the entropy decoder well
  // under this, and a helper about as long: a longer wait is one for a
  // thread that does not run, better slept.
  static constexpr std::chrono::microseconds kWatchAtMost{1000};
  // Written under lock_; read also without it by a watching thread.
  std::atomic<JDIMENSION> least_need_{0};  // the least of need_from_
  std::atomic<JDIMENSION> produced_{0};    // rows of blocks decoded
  std::atomic<bool> stop_{false};
  JDIMENSION wake_at_ = kNobodyWaits;  // the rows decoded that wake a waiting helper
  // Where the decoding thread and the helpers run, for the one that waits.
  TCoreMark decoder_core_, helper_core_;
};

using DecodeMcu = boolean (*)(j_decompress_ptr, JBLOCKROW*);

// The reading decoder's entropy decoder, turned to fill the ring.
struct TRingWriter {
  TCoefficientRing* ring;
  DecodeMcu decode;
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
    // A warning ends the pass: the data are read again in order.
    if (reinterpret_cast<ErrorMgr*>(c->err)->warnings != w->warnings) {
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

// A band decoder's source: the picture's data read at offsets, which several
// decoders do at once without moving the stream (nor copying the data).
struct OffsetSourceMgr {
  jpeg_source_mgr pub;
  TStream* stream;
  int64_t next;  // where the next read starts
  JOCTET buffer[kBufferSize];
};

boolean FillAtOffset(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<OffsetSourceMgr*>(cinfo->src);
  int64_t n = 0;
  try {
    n = src->stream->ReadAt(src->next, src->buffer, kBufferSize);
  } catch (const std::exception&) {
    n = 0;
  }
  if (n <= 0) {
    // As the reading source does at the end of the data.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  } else {
    src->next += n;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(n);
  return TRUE;
}

void SkipAtOffset(j_decompress_ptr cinfo, long num_bytes) {
  if (num_bytes < 1) return;
  auto* src = reinterpret_cast<OffsetSourceMgr*>(cinfo->src);
  const auto n = static_cast<size_t>(num_bytes);
  if (n <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= n;
    return;
  }
  src->next += static_cast<int64_t>(n - src->pub.bytes_in_buffer);
  src->pub.bytes_in_buffer = 0;
}

void SetOffsetSource(j_decompress_ptr cinfo, OffsetSourceMgr* src, TStream* stream, int64_t start) {
  src->pub.init_source = [](j_decompress_ptr) {};
  src->pub.fill_input_buffer = FillAtOffset;
  src->pub.skip_input_data = SkipAtOffset;
  src->pub.resync_to_restart = ResyncToRestart;
  src->pub.term_source = TermSource;
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  src->stream = stream;
  src->next = start;
  cinfo->src = &src->pub;
}

struct BandDecoder {
  jpeg_decompress_struct cinfo{};
  ErrorMgr err{};
  OffsetSourceMgr src;
  bool failed = false;  // its own: an error of a band is not the read's
  bool created = false;
  BandDecoder() = default;
  BandDecoder(const BandDecoder&) = delete;
  BandDecoder& operator=(const BandDecoder&) = delete;
  ~BandDecoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// A decoder of the picture's header from Start on, set up as the reading one
// and started; it reads none of the coded data.
bool StartBandDecoder(BandDecoder& d, j_decompress_ptr main, TStream* Stream, int64_t Start) {
  InitErrorMgr(d.err, &d.failed);
  d.cinfo.err = &d.err.pub;
  if (!GuardCreateDecompress(&d.cinfo, &d.err)) return false;
  d.created = true;
  d.cinfo.mem->max_memory_to_use = kLibraryMemoryLimit;
  SetOffsetSource(&d.cinfo, &d.src, Stream, Start);
  if (!GuardReadHeader(&d.cinfo, &d.err, TRUE)) return false;
  d.cinfo.jpeg_color_space = main->jpeg_color_space;
  d.cinfo.out_color_space = main->out_color_space;
  d.cinfo.scale_num = main->scale_num;
  d.cinfo.scale_denom = main->scale_denom;
  d.cinfo.dct_method = main->dct_method;
  d.cinfo.do_fancy_upsampling = main->do_fancy_upsampling;
  d.cinfo.do_block_smoothing = main->do_block_smoothing;
  return GuardStartDecompress(&d.cinfo, &d.err) && d.cinfo.output_width == main->output_width &&
         d.cinfo.output_height == main->output_height &&
         d.cinfo.output_components == main->output_components &&
         d.cinfo.total_iMCU_rows == main->total_iMCU_rows && d.cinfo.MCUs_per_row == main->MCUs_per_row &&
         d.cinfo.blocks_in_MCU == main->blocks_in_MCU;
}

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

// A band decoder's data: the header bytes, then the picture's data from
// DataAt on, the restart markers renumbered from First on.
struct BandSourceMgr {
  jpeg_source_mgr pub;
  TStream* stream;
  const std::vector<uint8_t>* header;
  const std::vector<int64_t>* markers;
  size_t next_marker;  // the first marker not yet served
  int first;           // the number of the first marker served, counted over the scan
  int64_t next;        // where the next read starts; -1 while serving the header
  int64_t data_at;
  JOCTET buffer[kBufferSize];
};

boolean FillBand(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<BandSourceMgr*>(cinfo->src);
  if (src->next < 0) {
    src->pub.next_input_byte = src->header->data();
    src->pub.bytes_in_buffer = src->header->size();
    src->next = src->data_at;
    return TRUE;
  }
  int64_t n = 0;
  try {
    n = src->stream->ReadAt(src->next, src->buffer, kBufferSize);
  } catch (const std::exception&) {
    n = 0;
  }
  if (n <= 0) {
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  } else {
    // The markers' second bytes in this buffer, numbered afresh.
    const std::vector<int64_t>& m = *src->markers;
    while (src->next_marker < m.size() && m[src->next_marker] + 1 < src->next + n) {
      const int64_t second = m[src->next_marker] + 1;
      if (second >= src->next) {
        JOCTET& b = src->buffer[second - src->next];
        b = static_cast<JOCTET>(JPEG_RST0 + (b - JPEG_RST0 - src->first + 8 * 8) % 8);
      }
      ++src->next_marker;
    }
    src->next += n;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(n);
  return TRUE;
}

void SkipBand(j_decompress_ptr cinfo, long num_bytes) {
  auto* src = reinterpret_cast<BandSourceMgr*>(cinfo->src);
  while (num_bytes > static_cast<long>(src->pub.bytes_in_buffer)) {
    num_bytes -= static_cast<long>(src->pub.bytes_in_buffer);
    FillBand(cinfo);
  }
  if (num_bytes < 1) return;
  src->pub.next_input_byte += num_bytes;
  src->pub.bytes_in_buffer -= static_cast<size_t>(num_bytes);
}

// A band's entropy decoder: rows above the band's data are passed over
// without reading any.
struct TBandStart {
  DecodeMcu decode;
  JDIMENSION first_row;
};

boolean DecodeMcuFromBand(j_decompress_ptr c, JBLOCKROW* blocks) {
  const auto* s = static_cast<const TBandStart*>(c->client_data);
  if (c->input_iMCU_row < s->first_row) return TRUE;
  return s->decode(c, blocks);
}

struct RestartBandDecoder {
  jpeg_decompress_struct cinfo{};
  ErrorMgr err{};
  BandSourceMgr src;
  TBandStart start{};
  bool failed = false;
  bool created = false;
  RestartBandDecoder() = default;
  RestartBandDecoder(const RestartBandDecoder&) = delete;
  RestartBandDecoder& operator=(const RestartBandDecoder&) = delete;
  ~RestartBandDecoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

TBandOutcome DecodeRestartBands(PictureRead& r, TIEBitmap* Bitmap) {
  j_decompress_ptr c = r.cinfo;
  if (c->restart_interval == 0 || r.data_start <= r.soi) return TBandOutcome::NotTaken;
  TThreadPool& pool = TThreadPool::Shared();
  const int most = pool.MaxThreads();
  if (most < 2) return TBandOutcome::NotTaken;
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

  TIOProgressRec& Progress = r.progress;
  Progress.Per1 = 100.0 / rows;
  Progress.Val = 0;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> damaged{false};
  std::atomic<int64_t> done{0};
  int32_t tail_warnings = 0;
  int tail_code = 0;
  const auto band = [&](size_t k) {
    RestartBandDecoder d;
    const JDIMENSION first_row = k == 0 ? 0 : starts[k] - 1;
    // The interval that begins first_row, and the marker before it.
    const int64_t first_interval = int64_t{first_row} * row_mcus / interval;
    d.src.pub.init_source = [](j_decompress_ptr) {};
    d.src.pub.fill_input_buffer = FillBand;
    d.src.pub.skip_input_data = SkipBand;
    d.src.pub.resync_to_restart = ResyncToRestart;
    d.src.pub.term_source = TermSource;
    d.src.pub.next_input_byte = nullptr;
    d.src.pub.bytes_in_buffer = 0;
    d.src.stream = r.stream;
    d.src.header = &header;
    d.src.markers = &markers;
    d.src.next_marker = static_cast<size_t>(first_interval);
    d.src.first = static_cast<int>(first_interval % 8);
    d.src.next = -1;
    d.src.data_at = first_interval == 0 ? r.data_start : markers[static_cast<size_t>(first_interval - 1)] + 2;
    InitErrorMgr(d.err, &d.failed);
    d.cinfo.err = &d.err.pub;
    bool ok = GuardCreateDecompress(&d.cinfo, &d.err);
    d.created = ok;
    if (ok) {
      d.cinfo.mem->max_memory_to_use = kLibraryMemoryLimit;
      d.cinfo.src = &d.src.pub;
      ok = GuardReadHeader(&d.cinfo, &d.err, TRUE);
    }
    if (ok) {
      d.cinfo.jpeg_color_space = c->jpeg_color_space;
      d.cinfo.out_color_space = c->out_color_space;
      d.cinfo.scale_num = c->scale_num;
      d.cinfo.scale_denom = c->scale_denom;
      d.cinfo.dct_method = c->dct_method;
      d.cinfo.do_fancy_upsampling = c->do_fancy_upsampling;
      d.cinfo.do_block_smoothing = c->do_block_smoothing;
      ok = GuardStartDecompress(&d.cinfo, &d.err) && d.cinfo.output_width == c->output_width &&
           d.cinfo.output_height == rows && d.cinfo.output_components == c->output_components &&
           d.cinfo.total_iMCU_rows == total;
    }
    const int32_t warned = d.err.warnings;  // by the header, which the reading decoder has read too
    if (!ok || d.err.warnings != warned) {
      damaged = true;
      return;
    }
    d.start = {d.cinfo.entropy->decode_mcu, first_row};
    d.cinfo.client_data = &d.start;
    d.cinfo.entropy->decode_mcu = DecodeMcuFromBand;
    const JDIMENSION y0 = starts[k] * block_rows, y1 = std::min(rows, starts[k + 1] * block_rows);
    if (y0 > 0 && (!GuardSkipRows(&d.cinfo, &d.err, y0) || d.err.warnings != warned)) {
      damaged = true;
      return;
    }
    for (JDIMENSION y = y0; y < y1;) {
      if (damaged || r.Aborted()) return;
      JDIMENSION got = 0;
      if (!GuardReadRow(&d.cinfo, &d.err, Bitmap->GetScanline(static_cast<int32_t>(y)), &got) || got == 0 ||
          d.err.warnings != warned) {
        damaged = true;
        return;
      }
      y += got;
      const int64_t now = done += got;
      // Progress is told on the reading thread, as a read in order tells it.
      if (std::this_thread::get_id() == caller && Progress.fOnProgress) {
        Progress.Val = static_cast<int32_t>(now);
        Progress.Report(Progress.Val);
      }
    }
    if (k + 1 == starts.size() - 1) {
      // The last band ends the data as the reading decoder would.
      d.err.abort = nullptr;
      if (!GuardFinishDecompress(&d.cinfo, &d.err)) {
        damaged = true;
        return;
      }
      tail_warnings = d.err.warnings - warned;
      tail_code = d.err.pub.msg_code;
    }
  };
  const bool split = pool.TryParallelFor(bands, 1, [&](int64_t first, int64_t last) {
    for (int64_t i = first; i < last; ++i) band(static_cast<size_t>(i));
  });
  if (!split) return TBandOutcome::NotTaken;
  if (r.Aborted()) {
    Progress.Abort();
    return TBandOutcome::Decoded;
  }
  if (damaged) return TBandOutcome::ReadAgain;
  r.finished_apart = true;
  r.tail_warnings = tail_warnings;
  r.tail_code = tail_code;
  Progress.Val = static_cast<int32_t>(rows);
  if (Progress.fOnProgress) Progress.Report(Progress.Val);
  return TBandOutcome::Decoded;
}

// Whether the library delivers rows as the image keeps them, straight into
// its rows.
bool DeliversImageRows(const PictureRead& r, TIEPixelFormat format) {
  const J_COLOR_SPACE out = r.cinfo->out_color_space;
  return (out == JCS_GRAYSCALE && format == ieGray8) || (out == JCS_EXT_BGR && !r.cms) || out == JCS_YCbCr ||
         (out == JCS_CMYK && format == ieCMYK);
}

// Whether this read may be split: one scan, from a stream that reads at
// offsets, delivered as the image keeps it, all of it in memory (its own or
// a platform bitmap's, whose rows are plain addresses), large enough to pay,
// read from its first row.
bool BandsMayRead(const PictureRead& r, TIEBitmap* Bitmap, bool Direct) {
  j_decompress_ptr c = r.cinfo;
  return r.bands && Direct && !r.buffered && !r.tables && r.stream->CanReadAt() && !jpeg_has_multiple_scans(c) &&
         !c->raw_data_out && !c->quantize_colors && c->do_fancy_upsampling &&
         (Bitmap->Location() == ieMemory || Bitmap->Location() == ieTBitmap) &&
         r.rows == static_cast<int32_t>(c->output_height) && c->output_scanline == 0 &&
         int64_t{c->output_width} * c->output_height >= kBandsFromPixels;
}

TBandOutcome DecodeInBands(PictureRead& r, TIEBitmap* Bitmap) {
  j_decompress_ptr c = r.cinfo;
  const JDIMENSION rows = c->output_height;
  const TBandOutcome apart = DecodeRestartBands(r, Bitmap);
  if (apart != TBandOutcome::NotTaken) return apart;
  TThreadPool& pool = TThreadPool::Shared();
  const int helpers =
      std::min({kMostHelpers, pool.MaxThreads() - 1, pool.MaxThreads() >= kCoresForSecondHelper ? 2 : 1});
  if (helpers < 1 || c->total_iMCU_rows < 2) return TBandOutcome::NotTaken;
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

  TIOProgressRec& Progress = r.progress;
  Progress.Per1 = 100.0 / rows;
  Progress.Val = 0;
  std::atomic<bool> damaged{false};
  std::atomic<int64_t> done{0};
  const auto help = [&](int64_t k) {
    const int helper = static_cast<int>(k);
    BandDecoder d;
    TRingReader reader{&ring, helper};
    if (!StartBandDecoder(d, c, r.stream, r.soi)) {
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
        done += got;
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
                           // Progress is told on the reading thread, as a read in order tells it.
                           if (Progress.fOnProgress) {
                             Progress.Val = static_cast<int32_t>(done.load());
                             Progress.Report(Progress.Val);
                           }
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
  if (r.Aborted()) {
    Progress.Abort();
    return TBandOutcome::Decoded;
  }
  if (damaged) return TBandOutcome::ReadAgain;
  Progress.Val = static_cast<int32_t>(rows);
  if (Progress.fOnProgress) Progress.Report(Progress.Val);
  return TBandOutcome::Decoded;
}

// The most rows one call asks of the library.
constexpr int32_t kRowsAtOnce = 16;

// The rows into the allocated image, with progress. False when the data end
// before the first row of the picture, which is then refused.
bool ReadRows(PictureRead& r, TIEBitmap* Bitmap, TIEPixelFormat format, std::vector<uint8_t>& buffer,
              bool InvertCMYK) {
  TIOProgressRec& Progress = r.progress;
  j_decompress_ptr cinfo = r.cinfo;
  const int32_t w = static_cast<int32_t>(cinfo->output_width);
  const int32_t h = Bitmap->Height();
  const J_COLOR_SPACE out = cinfo->out_color_space;
  const bool direct = DeliversImageRows(r, format);
  // Straight into rows that all stay addressable, a call takes as many rows
  // as the library gives at once (a row group of a subsampled picture, not
  // one row of it); through the buffer, or into an image kept on disk, whose
  // rows are mapped one at a time, one row.
  const int32_t most = direct && (Bitmap->Location() == ieMemory || Bitmap->Location() == ieTBitmap)
                           ? kRowsAtOnce
                           : 1;
  Progress.Per1 = h > 0 ? 100.0 / h : 0;
  Progress.Val = 0;
  // The library gives fewer rows a call than it is offered (often one or
  // two), so each row's address is taken once: rows[] holds those of rows y
  // up to taken, and keeps the ones not filled for the next call.
  JSAMPROW rows[kRowsAtOnce];
  int32_t taken = 0;
  int32_t y = 0;
  while (cinfo->output_scanline < cinfo->output_height && y < h) {
    int32_t want = 1;
    if (direct) {
      const int32_t end = y + std::min(most, h - y);
      for (; taken < end; ++taken) rows[taken - y] = Bitmap->GetScanline(taken);
      want = end - y;
    } else {
      rows[0] = buffer.data();
    }
    JDIMENSION got = 0;
    if (!GuardReadRows(cinfo, r.err, rows, static_cast<JDIMENSION>(want), &got)) {
      Progress.Refuse(IEDamagedDataText(r.err->text));
      break;
    }
    if (!direct && got > 0) {
      if (out == JCS_CMYK && r.Aborted()) break;
      ConvertRow(r, buffer, Bitmap->GetScanline(y), w, InvertCMYK);
    }
    y += static_cast<int32_t>(got);
    if (direct && got > 0) std::memmove(rows, rows + got, static_cast<size_t>(taken - y) * sizeof(JSAMPROW));
    Bitmap->RowsWritten(y);
    LetPrefaultGoFurther(r, Bitmap, y);
    CheckFirstScan(cinfo);
    Progress.Val += static_cast<int32_t>(got);
    if (Progress.fOnProgress) Progress.Report(Progress.Val);
    if (r.Aborted()) break;
    if (r.measuring && r.err->first_scan_ended &&
        y >= std::min<int64_t>(h, int64_t{r.err->first_scan_rows} * OutputRowsPerBlockRow(cinfo)))
      break;
  }
  Bitmap->EndRowWrites();
  if (r.measuring && r.err->first_scan_ended) {
    // The data ended: the picture shows the rows they hold and no more.
    if (r.err->first_scan_rows == 0) {
      Progress.Refuse(IEDataEndsEarlyText());
      return false;
    }
    r.rows = static_cast<int32_t>(
        std::min<int64_t>(h, int64_t{r.err->first_scan_rows} * OutputRowsPerBlockRow(cinfo)));
    Bitmap->KeepFirstRows(r.rows);
  }
  if (y < Bitmap->Height()) Progress.Abort();
  // A picture that was not measured first was padded where its data ended;
  // one that ended before its first row shows nothing of its own.
  if (!r.counting && !Progress.IsAborting() && HeldBlockRows(cinfo) == 0) {
    Progress.Refuse(IEDataEndsEarlyText());
    return false;
  }
  return true;
}

void PrefaultAhead(PictureRead& r, TIEBitmap* Bitmap) {
  r.prefault_most = r.counting && !r.measuring ? INT64_MAX : IEUnprovenAllowance(r.data_bytes);
  Bitmap->PrefaultRows(r.prefault_most);
}

// Whether ReadRows writes every pixel of each row it reads: the library's
// own rows, or rows converted from a space ConvertRow knows.
bool WritesWholeRows(const PictureRead& r, TIEPixelFormat format) {
  const J_COLOR_SPACE out = r.cinfo->out_color_space;
  return DeliversImageRows(r, format) || out == JCS_EXT_BGR || out == JCS_CMYK || out == JCS_GRAYSCALE;
}

// ---- our entropy decoder in place of the library's
//
// Our decoder of a sequential Huffman-coded scan (JPEGScanDecoder.h) gives
// the library's coefficients in less time: a read in order of a scan it
// takes uses it in place of the library's own. Data it does not take as they
// are (a code no table has, data that end early or not at once at the end of
// the image) are read again by the library alone, which has its rules for
// each of them.

boolean DecodeMcuOwn(j_decompress_ptr c, JBLOCKROW* blocks) {
  // A failure stays with the decoder, which decodes nothing more: the rest
  // of the pass turns empty blocks into pixels, and is read again.
  static_cast<TJpegScanDecoder*>(c->client_data)->DecodeMcu(blocks);
  return TRUE;
}

// Whether our entropy decoder may read the picture's scan in order: one it
// decodes, at full size, from a stream read at offsets, from its first row,
// with the tables in the picture's own stream, and not measured while it is
// read (which counts on the library's own warnings).
bool OwnEntropyMayRead(const PictureRead& r) {
  j_decompress_ptr c = r.cinfo;
  return r.bands && !r.buffered && !r.tables && !r.counting && r.data_start > r.soi && r.stream->CanReadAt() &&
         c->output_scanline == 0 && c->scale_num == c->scale_denom &&
         int64_t{c->output_width} * c->output_height >= kOwnEntropyFromPixels && TJpegScanDecoder::Decodes(c);
}

// ReadRows with our entropy decoder in place of the library's where it may
// read the scan. False, with the picture to be read again (r.read_again),
// where our decoder did not take all of the scan, and nothing decoded stays.
bool ReadRowsOwnEntropy(PictureRead& r, TIEBitmap* Bitmap, TIEPixelFormat format, std::vector<uint8_t>& buffer,
                        bool InvertCMYK) {
  j_decompress_ptr c = r.cinfo;
  std::unique_ptr<TJpegScanDecoder> own;
  if (OwnEntropyMayRead(r)) {
    try {
      // The data the library's reader holds already, where they begin there;
      // the rest are read through its buffer, which it no longer needs
      // (no more memory taken for each load, to be given back after it).
      const size_t held = r.src->pub.bytes_in_buffer;
      const bool head = held > 0 && r.stream->Position() - static_cast<int64_t>(held) == r.data_start;
      own = std::make_unique<TJpegScanDecoder>(c, r.stream, r.data_start, head ? r.src->pub.next_input_byte : nullptr,
                                               head ? held : 0, r.src->buffer, kBufferSize);
    } catch (const std::bad_alloc&) {
    }
  }
  if (!own || own->Failed()) return ReadRows(r, Bitmap, format, buffer, InvertCMYK);
  const int32_t warned = r.err->warnings;
  bool read;
  {
    // The library's own entropy decoder is back however the rows end.
    struct TTurned {
      j_decompress_ptr c;
      void* client;
      DecodeMcu decode;
      ~TTurned() {
        c->entropy->decode_mcu = decode;
        c->client_data = client;
      }
    } turned{c, c->client_data, c->entropy->decode_mcu};
    c->client_data = own.get();
    c->entropy->decode_mcu = DecodeMcuOwn;
    read = ReadRows(r, Bitmap, format, buffer, InvertCMYK);
  }
  // What the library's reader held is gone from its buffer: it reads on
  // from the stream.
  r.src->pub.next_input_byte = r.src->buffer;
  r.src->pub.bytes_in_buffer = 0;
  // A picture the library refuses is refused whichever decoder read it.
  if (r.Aborted() || !read) return read;
  if (c->output_scanline == c->output_height && r.err->warnings == warned && own->EndsAtEndOfImage()) {
    // The library's reader goes on from the end of the image: its end marker
    // is what it reads next, as after its own decoder. The bytes from there
    // on that our decoder holds are the reader's, not read again.
    try {
      const size_t rest = own->BytesFromEndOfImage();
      if (rest > kBufferSize) {
        r.stream->SetPosition(own->EndOfImageAt());
        return true;
      }
      std::memmove(r.src->buffer, own->FromEndOfImage(), rest);
      r.stream->SetPosition(own->EndOfImageAt() + static_cast<int64_t>(rest));
      r.src->pub.bytes_in_buffer = rest;
      return true;
    } catch (const std::exception&) {
    }
  }
  r.read_again = true;
  Bitmap->FreeImage(true);
  return false;
}

// Allocates the image and decodes the rows into it. True when this read put
// pixels into Bitmap.
bool DecodePixels(PictureRead& r, TIEBitmap* Bitmap, bool InvertCMYK) {
  j_decompress_ptr cinfo = r.cinfo;
  const int32_t w = static_cast<int32_t>(cinfo->output_width);
  TIEPixelFormat format = OutputFormat(r);
  bool decoded = false, split = false;
  std::vector<uint8_t> buffer;
  if (r.buffered && !GuardStartOutput(cinfo, r.err, cinfo->input_scan_number)) {
    r.progress.Abort();
    return false;
  }
  // However the read ends, no row keeps the last picture's pixels.
  struct TEndRowWrites {
    TIEBitmap* bitmap;
    ~TEndRowWrites() { bitmap->EndRowWrites(); }
  } end_row_writes{Bitmap};
  try {
    if (format != ieNoFormat) {
      // The rows are written over the last picture's memory as they come,
      // in order: bands come in any order, and are cleared first.
      Bitmap->AllocateForRowWrites(w, r.rows, format);
      const bool direct = DeliversImageRows(r, format);
      split = BandsMayRead(r, Bitmap, direct);
      if (split || !WritesWholeRows(r, format)) Bitmap->EndRowWrites();
      // The rows' pages come in ahead of the decoder: all of a picture
      // whose rows were measured in the data, else as far as a file may
      // cost before its data have shown they hold the picture. Bands bring
      // in their own, each on its thread: workers bringing pages in beside
      // them would only hold up the threads' own mappings.
      if (!split) PrefaultAhead(r, Bitmap);
      decoded = true;
      // Rows the image does not keep as the library gives them come through
      // a buffer, with room for any number of output components, also of
      // unknown spaces.
      if (!direct) buffer.resize(static_cast<size_t>(w) * std::max(4, cinfo->output_components) + 16);
    }
  } catch (const std::exception&) {
    r.progress.Abort();
    format = ieNoFormat;
  }
  TBandOutcome bands = TBandOutcome::NotTaken;
  if (format != ieNoFormat && !r.Aborted() && split) {
    bands = DecodeInBands(r, Bitmap);
    if (bands == TBandOutcome::NotTaken) PrefaultAhead(r, Bitmap);
    if (bands == TBandOutcome::ReadAgain) {
      r.read_again = true;
      Bitmap->FreeImage(true);
      return false;
    }
  }
  if (format != ieNoFormat && !r.Aborted() && bands == TBandOutcome::NotTaken) {
    const bool read = ReadRowsOwnEntropy(r, Bitmap, format, buffer, InvertCMYK);
    if (r.read_again) return false;
    if (!read && decoded) {
      // Nothing of a refused picture stays: its rows go with their memory and
      // temporary space.
      Bitmap->FreeImage(true);
      decoded = false;
    }
  }
  return decoded;
}

// The markers, also after an error: every saved one but the first APP0 (the
// JFIF header). Once the profile was applied, its APP2 markers go.
void KeepMarkers(PictureRead& r, bool created, bool ApplyICC) {
  TIOParamsVals& Params = r.params;
  Params.JpegMarkerList.Clear();
  if (created) {
    bool first_app0 = true;
    for (jpeg_saved_marker_ptr m = r.cinfo->marker_list; m; m = m->next) {
      if (m->marker == kAPP0 && first_app0) {
        first_app0 = false;
        continue;
      }
      Params.JpegMarkerList.AddMarker(static_cast<uint8_t>(m->marker), m->data,
                                      static_cast<int32_t>(m->data_length));
    }
  }
  if (ApplyICC && r.cms && Params.GetInputICCProfile()->Applied()) {
    Params.GetInputICCProfile()->FreeTransform();
    for (int32_t i = Params.JpegMarkerList.GetCount() - 1; i >= 0; --i)
      if (Params.JpegMarkerList.GetMarkerType(i) == kAPP2) Params.JpegMarkerList.DeleteMarker(i);
  }
}

// Ends a whole picture's decompression; reports the library's warnings.
void FinishRead(PictureRead& r, bool whole) {
  if (whole) {
    // Errors of the end of the data no longer matter: the picture is whole.
    r.err->abort = nullptr;
    if (r.finished_apart) {
      r.err->warnings += r.tail_warnings;
      r.err->pub.msg_code = r.tail_code;
    } else if (!r.buffered || GuardFinishOutput(r.cinfo, r.err)) {
      GuardFinishDecompress(r.cinfo, r.err);
    }
  }
  if (r.err->warnings != 0) {
    r.params.JpegWarningTotal = r.err->warnings;
    r.params.JpegWarningCode = r.err->pub.msg_code;
  }
}

// Whether the picture's data ended before the decoder had all it needed:
// the stream ran out and the decoder then lacked coded data (cut inside a
// scan), or a progressive picture lacks the later scans of some of its
// coefficients (cut between scans). A file that lacks only its
// end-of-image marker, or whose decoder read ahead past the end without
// needing the bytes, holds its whole picture.
bool DataEndedEarly(const PictureRead& r) {
  if (!r.src->ran_out) return false;
  if (r.err->starved) return true;
  const j_decompress_ptr c = r.cinfo;
  if (!c->progressive_mode || !c->coef_bits) return false;
  for (int ci = 0; ci < c->num_components; ++ci)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (c->coef_bits[ci][k] != 0) return true;
  return false;
}

// Whether the stream's last bytes are an end-of-image marker (zero bytes
// after it allowed, as some writers pad): a file cut short has lost it.
bool EndsWithEndOfImage(TStream* Stream) {
  constexpr int64_t kTail = 64;
  const int64_t size = Stream->Size();
  const int64_t from = std::max<int64_t>(0, size - kTail);
  uint8_t tail[kTail];
  formats::TStreamPositionGuard keep(Stream);
  Stream->SetPosition(from);
  int64_t n = formats::ReadUpTo(Stream, tail, size - from);
  while (n > 0 && tail[n - 1] == 0) --n;
  return n >= 2 && tail[n - 2] == 0xFF && tail[n - 1] == kEOI;
}

// Whether a scan's data ended inside the picture though the file went on
// (a marker met where codes were due, none resuming behind it): the data
// are corrupt. The last row of blocks cannot tell (see CheckFirstScan).
bool StarvedInsideScan(const PictureRead& r) {
  return r.err->starved && !r.src->ran_out && r.err->starved_row + 1 < r.cinfo->total_iMCU_rows;
}

// Whether every component of a progressive picture has its DC coefficients:
// every row of the picture shows, if only coarsely.
bool HasEveryDC(const PictureRead& r) {
  const j_decompress_ptr c = r.cinfo;
  if (!c->coef_bits) return false;
  for (int ci = 0; ci < c->num_components; ++ci)
    if (c->coef_bits[ci][0] < 0) return false;
  return true;
}

// The IPTC block of the first APP13 marker and the EXIF block.
void ReadMarkerMetadata(TIEBitmap* Bitmap, TIOParamsVals& Params, bool Decoded) {
  const int32_t iptc = Params.JpegMarkerList.IndexOf(kAPP13);
  if (iptc >= 0)
    Params.IPTCInfoList.LoadFromBuffer(Params.JpegMarkerList.GetMarkerData(iptc),
                                       Params.JpegMarkerList.GetMarkerLength(iptc));
  ReadExifMetadata(Bitmap, Params, Decoded);
}

}  // namespace

namespace {

// One read of the picture at the stream's position. False when a read in
// bands or by our entropy decoder met damaged data and nothing of it counts:
// the caller reads again, by the library alone and in order (Bands false),
// from the same place.
bool ReadJPEGPicture(TStream* Stream, TStream* TablesStream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                     TIOProgressRec& Progress, bool ParamsOnly, bool RawYCbCr, bool ReadMetadata,
                     bool InvertCMYK, bool ApplyICC, int32_t DataColorSpace, bool Bands) {
  Params.JpegWarningTotal = 0;
  Params.JpegWarningCode = 0;
  Params.JpegDataEndedEarly = false;
  Params.JpegDataDamaged = false;
  Params.JpegOnlyDetailLost = false;
  const int64_t soi = IsJPEGStream(Stream);
  if (soi < 0) {
    Progress.Abort();
    return true;
  }
  Stream->SetPosition(soi);

  auto err = std::make_unique<ErrorMgr>();
  InitErrorMgr(*err, Progress.Aborting);
  // Its fields are all set below and its buffer is filled before it is
  // read: a zeroed one would cost 64 KB of page faults on every load.
  auto src = std::make_unique_for_overwrite<SourceMgr>();
  // Outlives the library's record, which uses its arrays to the end.
  TCoefficientArrays arrays;
  DecompressHolder d;
  PictureRead r{Stream, Params, Progress, err.get(), src.get(), &d.cinfo, &arrays};
  r.soi = soi;
  r.bands = Bands;
  r.tables = TablesStream;
  r.tables_at = TablesStream ? TablesStream->Position() : 0;
  j_decompress_ptr cinfo = r.cinfo;
  cinfo->err = &err->pub;
  bool ok = GuardCreateDecompress(cinfo, err.get());
  d.created = ok;
  // The library's own working memory (a progressive image keeps every
  // coefficient) is capped: past it the library reports an error instead of
  // taking what a claimed size asks for.
  if (ok) cinfo->mem->max_memory_to_use = kLibraryMemoryLimit;
  ok = ok && !r.Aborted() && ReadHeaders(r, TablesStream);

  if (ok) {
    ReadSavedICCProfile(cinfo, Params);
    r.cms = ColorManagementEnabled && Params.HasInputICCProfile() && Params.GetInputICCProfile()->IsValid();
    SetColourSpaces(r, RawYCbCr, DataColorSpace);
    ReportHeader(r);
    ChooseScale(r);
    if (!ParamsOnly) ok = ClaimPlausible(r);
    ok = StartDecompress(r, ParamsOnly, ok);
    if (!ParamsOnly) ok = ok && SizeFromData(r);
  }
  if (ok) {
    Params.Width = static_cast<int32_t>(cinfo->output_width);
    Params.Height = ParamsOnly ? static_cast<int32_t>(cinfo->output_height) : r.rows;
  }
  bool decoded = false;  // this read put pixels into Bitmap
  if (ok && !ParamsOnly) decoded = DecodePixels(r, Bitmap, InvertCMYK);
  if (r.read_again) return false;
  // A picture cut short shows the rows its data hold and no more (a
  // measured one is known to be only once decoded).
  const bool cropped = ok && !ParamsOnly && r.rows < static_cast<int32_t>(cinfo->output_height);
  if (ok && !ParamsOnly) Params.Height = r.rows;

  // The rows given before the data ran out are the file's; those below are
  // the library's filling (a progressive picture's rows all lack detail).
  // Judged before the decompression ends, which frees what it looks at.
  if (decoded && !r.Aborted() && DataEndedEarly(r)) {
    Params.JpegDataEndedEarly = true;
    Params.ValidRows = r.buffered ? 0 : static_cast<int32_t>(std::min<int64_t>(r.src->rows_before_end, r.rows));
    Params.JpegDataDamaged = EndsWithEndOfImage(Stream);
    Params.JpegOnlyDetailLost = Params.JpegDataDamaged && r.buffered && !r.err->first_scan_ended && HasEveryDC(r);
  }
  const bool starved_inside = decoded && !r.Aborted() && !Params.JpegDataEndedEarly && StarvedInsideScan(r);
  const int64_t block_rows = decoded ? OutputRowsPerBlockRow(cinfo) : 0;
  KeepMarkers(r, d.created, ApplyICC);
  FinishRead(r, ok && !r.Aborted() && !ParamsOnly && !cropped);
  // Corrupt coded data (some signs of it come only as the data are
  // finished): the rows from the first sign on are not the file's, and
  // decoders that go on make streaks of them.
  if (decoded && !r.Aborted() && !Params.JpegDataEndedEarly && (r.err->corrupt || starved_inside)) {
    JDIMENSION row = cinfo->total_iMCU_rows;
    if (r.err->corrupt && r.err->corrupt_row != kRowNotKnown) row = r.err->corrupt_row;
    if (starved_inside) row = std::min(row, r.err->starved_row);
    Params.JpegDataDamaged = true;
    // Data out of step tell no row: -1 says so. The last row above the
    // damaged row of blocks takes its colours from that row too (smooth
    // upsampling of subsampled colour).
    Params.ValidRows =
        r.err->corrupt && r.err->corrupt_row == kRowNotKnown && !starved_inside ? -1
        : r.buffered                                                             ? 0
            : static_cast<int32_t>(std::clamp<int64_t>(int64_t{row} * block_rows - 1, 0, r.rows));
  }
  if (ReadMetadata) ReadMarkerMetadata(Bitmap, Params, decoded);
  return true;
}

}  // namespace

void ReadJPEGStream(TStream* Stream, TStream* TablesStream, TIEBitmap* Bitmap,
                    TIOParamsVals& Params, TIOProgressRec& Progress, bool ParamsOnly,
                    bool RawYCbCr, bool ReadMetadata, bool InvertCMYK, bool ApplyICC,
                    int32_t DataColorSpace) {
  if (Params.JpegGetThumbnail) {
    bool done = false;
    ReadThumbnailFirst(Stream, TablesStream, Bitmap, Params, Progress, ParamsOnly, RawYCbCr,
                       InvertCMYK, ApplyICC, done);
    if (done) return;
  }
  const int64_t start = Stream->Position();
  if (ReadJPEGPicture(Stream, TablesStream, Bitmap, Params, Progress, ParamsOnly, RawYCbCr, ReadMetadata,
                      InvertCMYK, ApplyICC, DataColorSpace, true))
    return;
  Stream->SetPosition(start);
  ReadJPEGPicture(Stream, TablesStream, Bitmap, Params, Progress, ParamsOnly, RawYCbCr, ReadMetadata, InvertCMYK,
                  ApplyICC, DataColorSpace, false);
}

// ---- writing

void WriteJPEGStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                     TIOProgressRec& Progress, bool PlainCMYK) {
  if (!Bitmap || Bitmap->Width() == 0 || Bitmap->Height() == 0) {
    Progress.Abort();
    return;
  }
  // A marker segment counts its own two length bytes in 16 bits: a longer
  // payload cannot be written without corrupting the file, so the save is
  // refused before anything is written.
  for (int32_t i = 0; i < Params.JpegMarkerList.GetCount(); ++i)
    if (Params.JpegMarkerList.GetMarkerType(i) != kAPP14 &&
        Params.JpegMarkerList.GetMarkerLength(i) > kMaxMarkerPayload) {
      Progress.Abort();
      throw EIEJpegException("Marker payload longer than 65533 bytes");
    }

  // Other pixel formats are written from a 24-bit copy: the caller's image
  // stays as it is.
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* image = Bitmap;
  if (Bitmap->PixelFormat() != ieRGB24) {
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(Bitmap);
    copy->RemoveAlphaChannel();
    copy->ConvertFormat(ieRGB24);
    image = copy.get();
  }

  auto err = std::make_unique<ErrorMgr>();
  InitErrorMgr(*err, Progress.Aborting);
  auto dest = std::make_unique<DestMgr>();
  CompressHolder c;
  j_compress_ptr cinfo = &c.cinfo;
  cinfo->err = &err->pub;
  auto fail = [&] {
    Progress.Abort();
    throw EIEJpegException(err->text);
  };
  if (!GuardCreateCompress(cinfo, err.get())) fail();
  c.created = true;
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
  dest->stream = Stream;
  dest->abort = Progress.Aborting;
  cinfo->dest = &dest->pub;
  if (Progress.IsAborting()) return;

  const int32_t w = image->Width(), h = image->Height();
  cinfo->image_width = static_cast<JDIMENSION>(w);
  cinfo->image_height = static_cast<JDIMENSION>(h);
  const uint8_t space = Params.JpegColorSpace;
  const bool cmyk_in = space == 3 || space == 4;
  CompressSettings s{};
  s.components = cmyk_in ? 4 : 3;
  s.in_space = cmyk_in ? JCS_CMYK : JCS_EXT_BGR;
  switch (space) {
    case 1: s.jpeg_space = JCS_GRAYSCALE; break;
    case 2: s.jpeg_space = JCS_YCbCr; break;
    case 3: s.jpeg_space = JCS_CMYK; break;
    case 4: s.jpeg_space = JCS_YCCK; break;
    default: s.jpeg_space = JCS_RGB; break;
  }
  auto density = [](int32_t dpi, int32_t fallback) {
    const int32_t v = dpi == 0 ? fallback : dpi;
    return static_cast<UINT16>(v < 0 ? 0 : v > 65535 ? 65535 : v);
  };
  s.dpi_x = density(Params.DpiX(), DefaultDpiX);
  s.dpi_y = density(Params.DpiY(), DefaultDpiY);
  s.dct = DctMethod(Params.JpegDCTMethod);
  s.optimize = Params.JpegOptimalHuffman != 0;
  s.smoothing = Params.JpegSmooth < 0 ? 0 : Params.JpegSmooth > 100 ? 100 : Params.JpegSmooth;
  s.quality = Params.JpegQuality < 0 ? 0 : Params.JpegQuality > 100 ? 100 : Params.JpegQuality;
  s.jfif = space == 3;
  s.progressive = Params.JpegProgressive != 0;
  if (!GuardSetupCompress(cinfo, err.get(), &s)) fail();
  // The library writes its own APP14 (Adobe) marker where one is needed.
  const auto write_markers = [&] {
    for (int32_t i = 0; i < Params.JpegMarkerList.GetCount(); ++i) {
      const uint8_t code = Params.JpegMarkerList.GetMarkerType(i);
      if (code == kAPP14) continue;
      if (!GuardWriteMarker(cinfo, err.get(), code, Params.JpegMarkerList.GetMarkerData(i),
                            static_cast<unsigned int>(Params.JpegMarkerList.GetMarkerLength(i))))
        return false;
    }
    return true;
  };
  // A large picture's work that splits is spread over the pool; the file is
  // the same.
  if (TJPEGBandWriter::Fits(s, image)) {
    TJPEGBandWriter bands(cinfo, s, image, Progress);
    switch (bands.Write(write_markers)) {
      case TJPEGBandWriter::TOutcome::Written:
      case TJPEGBandWriter::TOutcome::Stopped: return;
      case TJPEGBandWriter::TOutcome::Failed: fail(); break;
      case TJPEGBandWriter::TOutcome::NotTaken: break;
    }
  }
  if (!GuardStartCompress(cinfo, err.get())) fail();
  if (!write_markers()) fail();

  std::vector<uint8_t> buffer(cmyk_in ? static_cast<size_t>(w) * 4 : 0);
  Progress.Per1 = 100.0 / h;
  Progress.Val = 0;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = image->GetScanline(y);
    if (cmyk_in) {
      // Inverted CMYK (255 = no ink), as the library's CMYK files hold it.
      ConvertScanlineICC(row, 1, buffer.data(), &Params, w, 2);
      if (PlainCMYK)
        for (uint8_t& b : buffer) b = static_cast<uint8_t>(255 - b);
      row = buffer.data();
    }
    if (!GuardWriteRow(cinfo, err.get(), row)) fail();
    ++Progress.Val;
    if (Progress.fOnProgress) Progress.Report(Progress.Val);
    if (Progress.IsAborting()) break;
  }
  if (!Progress.IsAborting() && !GuardFinishCompress(cinfo, err.get())) fail();
}

// ---- the step-by-step decompression

struct TIEJpegDecompress {
  jpeg_decompress_struct cinfo{};
  ErrorMgr err{};
  SourceMgr src{};
  bool created = false;
  TIEJpegFillProc fill = nullptr;
  void* fill_data = nullptr;
};

namespace {

boolean CustomFill(j_decompress_ptr cinfo) {
  auto* d = static_cast<TIEJpegDecompress*>(cinfo->client_data);
  bool ok = false;
  try {
    ok = d->fill(d, d->fill_data);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    cinfo->src->next_input_byte = kEnd;
    cinfo->src->bytes_in_buffer = 2;
  }
  return TRUE;
}

bool GuardReadHeaderResult(j_decompress_ptr c, ErrorMgr* e, boolean require, int* result) {
  if (setjmp(e->jump)) return false;
  *result = jpeg_read_header(c, require);
  return true;
}

bool GuardAllocSArray(j_decompress_ptr c, ErrorMgr* e, int pool, JDIMENSION samples,
                      JDIMENSION rows, JSAMPARRAY* out) {
  if (setjmp(e->jump)) return false;
  *out = (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), pool, samples, rows);
  return true;
}

[[noreturn]] void RaiseFrom(TIEJpegDecompress* d) { throw EIEJpegException(d->err.text); }

}  // namespace

TIEJpegDecompressPtr NewJPEGDecompress() {
  TIEJpegDecompressPtr d(new TIEJpegDecompress);
  InitErrorMgr(d->err, nullptr);
  d->cinfo.err = &d->err.pub;
  return d;
}

void TIEJpegDecompressFree::operator()(TIEJpegDecompress* Decompress) const {
  JPEGDestroyDecompress(Decompress);
  delete Decompress;
}

void JPEGCreateDecompress(TIEJpegDecompress* Decompress) {
  if (!GuardCreateDecompress(&Decompress->cinfo, &Decompress->err)) RaiseFrom(Decompress);
  Decompress->created = true;
  Decompress->cinfo.client_data = Decompress;
}

void JPEGDestroyDecompress(TIEJpegDecompress* Decompress) {
  if (Decompress->created) jpeg_destroy_decompress(&Decompress->cinfo);
  Decompress->created = false;
}

void JPEGSetStreamSource(TIEJpegDecompress* Decompress, TStream* Stream) {
  SetStreamSource(&Decompress->cinfo, &Decompress->src, Stream, nullptr);
}

void JPEGSetSourceBuffer(TIEJpegDecompress* Decompress, const uint8_t* Buffer, size_t Count) {
  Decompress->cinfo.src->next_input_byte = Buffer;
  Decompress->cinfo.src->bytes_in_buffer = Count;
}

void JPEGSetFillInputBuffer(TIEJpegDecompress* Decompress, TIEJpegFillProc Fill, void* Data) {
  Decompress->fill = Fill;
  Decompress->fill_data = Data;
  Decompress->cinfo.src->fill_input_buffer = Fill ? CustomFill : FillInputBuffer;
}

int32_t JPEGReadHeader(TIEJpegDecompress* Decompress, bool RequireImage) {
  int result = 0;
  if (!GuardReadHeaderResult(&Decompress->cinfo, &Decompress->err, RequireImage ? TRUE : FALSE,
                             &result))
    RaiseFrom(Decompress);
  return result;
}

bool JPEGStartDecompress(TIEJpegDecompress* Decompress) {
  if (!GuardStartDecompress(&Decompress->cinfo, &Decompress->err)) RaiseFrom(Decompress);
  return true;
}

int32_t JPEGReadScanlines(TIEJpegDecompress* Decompress, uint8_t** Rows, int32_t MaxLines) {
  JDIMENSION got = 0;
  if (!GuardReadRows(&Decompress->cinfo, &Decompress->err, Rows,
                     static_cast<JDIMENSION>(std::max(MaxLines, 0)), &got))
    RaiseFrom(Decompress);
  return static_cast<int32_t>(got);
}

bool JPEGFinishDecompress(TIEJpegDecompress* Decompress) {
  if (!GuardFinishDecompress(&Decompress->cinfo, &Decompress->err)) RaiseFrom(Decompress);
  return true;
}

uint8_t** JPEGAllocSArray(TIEJpegDecompress* Decompress, int32_t Pool, int32_t SamplesPerRow,
                          int32_t Rows) {
  JSAMPARRAY out = nullptr;
  if (!GuardAllocSArray(&Decompress->cinfo, &Decompress->err, Pool,
                        static_cast<JDIMENSION>(std::max(SamplesPerRow, 1)),
                        static_cast<JDIMENSION>(std::max(Rows, 1)), &out))
    RaiseFrom(Decompress);
  return out;
}

int32_t JPEGOutputWidth(TIEJpegDecompress* D) { return static_cast<int32_t>(D->cinfo.output_width); }
int32_t JPEGOutputHeight(TIEJpegDecompress* D) { return static_cast<int32_t>(D->cinfo.output_height); }
int32_t JPEGOutputComponents(TIEJpegDecompress* D) { return D->cinfo.output_components; }
int32_t JPEGOutputScanline(TIEJpegDecompress* D) { return static_cast<int32_t>(D->cinfo.output_scanline); }

std::string JPEGLaterPassDamagedText() {
  return "The file's data are damaged in a later pass of its progressive picture: every row shows, but with less "
         "detail than the file holds.";
}

std::string JPEGDataDamagedText() {
  return IEDamagedDataText("its picture's coded data are corrupt before its last row");
}

// ---- the format in the input/output component

namespace {

void ReadJPEGForComponent(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                          bool ParamsOnly, TIOProgressRec& Progress,
                          std::unique_ptr<TIEMask>& AlphaMask) {
  // Several images in one stream may each carry a 12-byte "JFIF" header with
  // the length of the data behind it.
  const int64_t start = Stream->Position();
  formats::TByteReader h = formats::TByteReader::FromStream(Stream, 12);
  char tag[5];
  h.Bytes(tag, sizeof tag);
  h.Skip(3);
  const uint32_t len = h.U32LE();
  int64_t end = -1;
  if (!h.Failed() && std::memcmp(tag, "JFIF", 5) == 0) {
    end = start + 12 + len;
  } else {
    Stream->SetPosition(start);
  }
  ReadJPEGStream(Stream, nullptr, Bitmap, Params, Progress, ParamsOnly, false, true, false, true);
  if (end >= 0) Stream->SetPosition(end);
  // A picture whose data end before its last row is damaged: the rows read
  // stay, and the load is refused as a cut file of any format is. A whole
  // file whose decoder ran short met damaged data, not an early end.
  if (!ParamsOnly && !Progress.IsAborting() && (Params.JpegDataEndedEarly || Params.JpegDataDamaged))
    Progress.Refuse(!Params.JpegDataDamaged        ? IEDataEndsBeforeLastRowText()
                    : Params.JpegOnlyDetailLost ? JPEGLaterPassDamagedText()
                                                : JPEGDataDamagedText());
}

void WriteJPEGForComponent(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                           TIOProgressRec& Progress) {
  // The IPTC records travel as the APP13 marker, rebuilt when the user
  // changed them or when nothing else would carry them.
  TIEIPTCInfoList& iptc = Params.IPTCInfoList;
  TIEMarkerList& markers = Params.JpegMarkerList;
  // A rebuilt block that no marker segment can carry leaves the one the
  // list holds: put in, it would fail this save and every later one.
  auto put = [&markers](uint8_t Code, int32_t At, const std::vector<uint8_t>& Block) {
    if (Block.size() > static_cast<size_t>(kMaxMarkerPayload)) return;
    if (At >= 0)
      markers.SetMarker(At, Code, Block.data(), static_cast<int32_t>(Block.size()));
    else
      markers.AddMarker(Code, Block.data(), static_cast<int32_t>(Block.size()));
  };
  if (iptc.UserChanged() || (iptc.GetCount() > 0 && markers.GetCount() == 0)) {
    const std::vector<uint8_t> block = iptc.SaveToBuffer(true);
    const int32_t at = markers.IndexOf(kAPP13);
    if (block.empty()) {
      if (at >= 0) markers.DeleteMarker(at);
    } else {
      put(kAPP13, at, block);
    }
  }
  // The EXIF block, built from the fields, takes the place of the one the
  // file came with; an XMP packet in another APP1 marker stays.
  if (Params.EXIFHasData) {
    std::vector<uint8_t> block;
    if (BuildExifBlock(Params, block)) put(kAPP1, IndexOfExifMarker(markers), block);
  }
  WriteJPEGStream(Stream, Bitmap, Params, Progress);
}

}  // namespace

TIEFormatHandler JPEGFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftJPEG;
  h.Read = ReadJPEGForComponent;
  h.Write = WriteJPEGForComponent;
  h.StreamHeaderTag = "JFIF";
  h.Test = [](TStream* Stream) { return IsJPEGStream(Stream) >= 0; };
  // After the portable any-map test, before JPEG-2000.
  h.DetectOrder = 140;
  h.AbortBeforeOpen = true;
  h.TellsViewDpi = 2;
  // The writer converts a copy itself.
  h.SaveFormats = 0;
  return h;
}
