// The bridge to the system's JPEG library that the reader, the writer and
// the decoders in bands share: the error manager that turns the library's
// errors into long jumps back to a guard, the stream source and destination
// over our streams, the settings of a save, and the guards of the calls a
// load or a save makes. A guard is a small function that holds nothing with
// a destructor, so the jump skips no C++ clean-up; each returns false when
// the library raised an error.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The library's headers expect size_t and FILE to be declared first, and
// define TRUE and FALSE as macros, so they come after the platform types.
#include <jerror.h>
#include <jpeglib.h>

class TIEMarkerList;
class TStream;

namespace jpeg_library {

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

// No row: a fault or a marker not met.
constexpr JDIMENSION kRowNotKnown = ~JDIMENSION{0};

struct ErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool* abort;
  int32_t warnings;
  // Where the coded data ran out: the scan number and the row of blocks
  // (iMCU row) being decoded when the decoder first lacked data. A restart
  // marker read after it resumes real data (a damaged interval of a camera
  // file resynchronises there), and clears it.
  bool starved;
  int starved_scan;
  JDIMENSION starved_row;
  // Set once the first scan's data have ended for good, with the rows of
  // blocks they held.
  bool first_scan_ended;
  JDIMENSION first_scan_rows;
  // The stream ended before the library read an end-of-image marker: the
  // row of blocks being decoded then, and the output rows given by then.
  bool ran_out;
  JDIMENSION ran_out_row;
  JDIMENSION ran_out_output_row;
  // The library's reader went on from the very end of a scan's coded data
  // (our entropy decoder found it): the bytes it counts before the next
  // marker are all that lie there. Its own decoders take a few bytes past
  // the end of the codes unseen, and count only those after them.
  bool counts_from_data_end;
  // The pass of a progressive picture whose detail, and that of the passes
  // after it, the end took (every row showing already); 0 for none.
  int32_t ran_out_pass;
  // The first fault met in the data (a TJpegReason value, 0 while none),
  // and the output row it spoils from: the rows above it are the file's.
  int32_t fault;
  JDIMENSION fault_row;
  int64_t fault_number;  // what the reason's words name (a precision)
  // The output row where arithmetic-coded data met a marker that was no
  // restart marker; the decoder reads on past it as if zeros followed. A
  // fault met after it says the data did not end there: it spoils the rows
  // from there.
  JDIMENSION marker_row;
  // The list the read's segments go to, and whether its last one is still
  // being filled (a read that stopped inside it leaves it cut).
  TIEMarkerList* segments;
  bool segment_open;
  char text[JMSG_LENGTH_MAX + 32];
};

// The first fault of a read: Reason (a TJpegReason value) from output row
// Row on, unless one came first.
void NoteFault(ErrorMgr& err, int32_t Reason, JDIMENSION Row, int64_t Number = 0);
// The output row a fault met now spoils from: the rows the library has
// given (none while a progressive picture's scans are taken in), or those
// given before its data met a marker they were read past.
JDIMENSION FaultRowNow(j_decompress_ptr cinfo);
// What a message of the library (a warning, or the error that ended a
// call) says of the data, as a TJpegReason value; 0 for a note that spoils
// no row (a header's revision, a writer's padding).
int32_t FaultOfMessage(j_decompress_ptr cinfo, const ErrorMgr& err, int code);
// What the words of fault Reason met now name: the pass a progressive
// picture's detail is lost from, a precision; 0 for nothing.
int64_t FaultNumber(j_decompress_ptr cinfo, const ErrorMgr& err, int32_t Reason);
// The pass of a progressive picture from which what the data lack now is
// only detail, every row showing already (the one being read, or the next
// where that one is done with); 0 where rows would lack more.
int32_t PassLosingDetail(j_decompress_ptr cinfo);

// Every routine ours, texts from the program's own table; an error sets
// *abort (when not null) and jumps back to the guard.
void InitErrorMgr(ErrorMgr& err, bool* abort);

// The library's own resynchronisation; a restart marker it settles on (none
// left unread) lets the decoder go on with real data.
boolean ResyncToRestart(j_decompress_ptr cinfo, int desired);

// ---- the stream source and destination

struct SourceMgr {
  jpeg_source_mgr pub;
  TStream* stream;
  bool start_of_file;
  bool* abort;
  JOCTET buffer[kBufferSize];
};

// Points the library's source at Stream; abort (may be null) is set when the
// stream gives nothing at all.
void SetStreamSource(j_decompress_ptr cinfo, SourceMgr* src, TStream* stream, bool* abort);
// The source's own routines, for sources of other kinds to share.
boolean FillInputBuffer(j_decompress_ptr cinfo);
void TermSource(j_decompress_ptr);

struct DestMgr {
  jpeg_destination_mgr pub;
  TStream* stream;
  bool* abort;
  JOCTET buffer[kBufferSize];
};

// Points the library's destination at Stream; a short write sets abort.
void SetStreamDestination(j_compress_ptr cinfo, DestMgr* dest, TStream* stream, bool* abort);

// ---- guards of a load

bool GuardCreateDecompress(j_decompress_ptr c, ErrorMgr* e);
// Keeps the COM and APP0 to APP15 segments, whole and in the file's order,
// in Into (emptied first), at their own bytes and an entry each; the JFIF
// and Adobe segments are read as the library reads them. The source must
// never suspend (ours do not).
bool GuardSaveMarkers(j_decompress_ptr c, ErrorMgr* e, TIEMarkerList* Into);
bool GuardReadHeader(j_decompress_ptr c, ErrorMgr* e, boolean require_image);
bool GuardStartDecompress(j_decompress_ptr c, ErrorMgr* e);
// The output size without starting: starting a progressive image reads and
// holds all of its coefficients.
bool GuardCalcOutputDimensions(j_decompress_ptr c, ErrorMgr* e);
bool GuardConsumeInput(j_decompress_ptr c, ErrorMgr* e, int* result);
bool GuardStartOutput(j_decompress_ptr c, ErrorMgr* e, int scan);
bool GuardFinishOutput(j_decompress_ptr c, ErrorMgr* e);
bool GuardReadRow(j_decompress_ptr c, ErrorMgr* e, JSAMPROW row, JDIMENSION* got);
bool GuardReadRows(j_decompress_ptr c, ErrorMgr* e, JSAMPARRAY rows, JDIMENSION n, JDIMENSION* got);
bool GuardSkipRows(j_decompress_ptr c, ErrorMgr* e, JDIMENSION n);
bool GuardFinishDecompress(j_decompress_ptr c, ErrorMgr* e);

// Destroys the library's record however the reader is left.
struct DecompressHolder {
  jpeg_decompress_struct cinfo{};
  bool created = false;
  ~DecompressHolder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// A scan's entropy decoder, as the library's decoder calls it.
using TDecodeMcuRoutine = boolean (*)(j_decompress_ptr, JBLOCKROW*);

// ---- a save

inline J_DCT_METHOD DctMethod(uint8_t m) {
  switch (m) {
    case 1: return JDCT_IFAST;
    case 2: return JDCT_FLOAT;
    default: return JDCT_ISLOW;
  }
}

struct CompressSettings {
  int components;
  J_COLOR_SPACE in_space;
  J_COLOR_SPACE jpeg_space;
  UINT16 dpi_x, dpi_y;
  J_DCT_METHOD dct;
  bool optimize;
  int smoothing;
  int quality;
  bool jfif;
  bool progressive;
};

bool GuardCreateCompress(j_compress_ptr c, ErrorMgr* e);
bool GuardSetupCompress(j_compress_ptr c, ErrorMgr* e, const CompressSettings* s);
bool GuardStartCompress(j_compress_ptr c, ErrorMgr* e);
bool GuardWriteMarker(j_compress_ptr c, ErrorMgr* e, int code, const JOCTET* data, unsigned int length);
bool GuardWriteRow(j_compress_ptr c, ErrorMgr* e, JSAMPROW row);
bool GuardFinishCompress(j_compress_ptr c, ErrorMgr* e);

// From here a picture pays for being cut into bands on the pool, read or
// written.
constexpr int64_t kBandsFromPixels = int64_t{4} << 20;

}  // namespace jpeg_library
