// One read of a JPEG picture: what the steps of the reading road share,
// spread over the files that hold them (the reader in order, the claim
// measured against the data, the bands, the markers, the damage verdicts).
#pragma once

#include <cstdint>
#include <string>

#include "imaging/io/IEIOTypes.h"
#include "imaging/io/formats/JPEGLibrary.h"
#include "imaging/model/IEPixelTypes.h"

class TStream;
class TIEBitmap;
class TIOParamsVals;

namespace jpeg_library {

class TCoefficientArrays;
class TJpegScanDecoder;

// What a read our entropy decoder did not finish hands the read by the
// library that follows: the image rows from the top it made (whole rows of
// blocks, from data it took as they are).
struct THandOver {
  int32_t rows = 0;
};

// Our entropy decoder in the library's place, and whether it stopped.
struct TOwnEntropy {
  TJpegScanDecoder* decoder;
  bool stopped = false;
};

// One read of a picture: what its steps share.
struct TPictureRead {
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
  // The picture's first read: a large one may be decoded in bands, and a
  // scan by our entropy decoder. The read that follows one which met damaged
  // data (false) is by the library alone, in order, going on from the rows
  // our decoder left.
  bool first_read = true;
  bool read_again = false;  // the bands or our decoder met damaged data: read so
  int32_t rows = 0;                // image rows to allocate and decode
  int32_t given = 0;               // image rows the decoders gave, from the top
  int64_t cost = 0;                // bytes the whole picture takes to decode
  // Decoded in bands apart, the last of which read the data to their end:
  // the warnings it met there, its last message, and its first fault there
  // (a TJpegReason value, 0 for none), which spoils no row it decoded.
  bool finished_apart = false;
  int32_t tail_warnings = 0;
  int tail_code = 0;
  int32_t tail_fault = 0;
  // The bands met damaged data: what they met is met again in order.
  bool bands_again = false;
  // Shared by the read that goes on from ours and ours.
  THandOver* hand_over = nullptr;
  // Our entropy decoder, while it reads the rows.
  TOwnEntropy* own = nullptr;

  bool Aborted() const { return progress.IsAborting(); }
};

// ---- the reader in order (JPEGReader.cpp)

// The image's pixel format for what the library delivers; ieNoFormat for
// what no image holds.
TIEPixelFormat OutputFormat(const TPictureRead& r);
// Whether the library delivers rows as the image keeps them, straight into
// its rows.
bool DeliversImageRows(const TPictureRead& r, TIEPixelFormat format);

// Whether our entropy decoder may read the picture's scan in order: one it
// decodes, at any scale, from a stream read at offsets, from its first row,
// with the tables in the picture's own stream, and not counted before it
// is read (which counts on the library's own warnings). A picture measured
// as it is decoded may be: where our decoder stops before the data's end,
// the library reads it again and measures it.
bool OwnEntropyMayRead(const TPictureRead& r);

// ---- the claim measured against the data (JPEGClaim.cpp)

// Output rows that one row of blocks (iMCU row) gives at the chosen scale.
int64_t OutputRowsPerBlockRow(j_decompress_ptr c);
// Latches where the first scan's data ended for good; called after every
// step of decoding.
void CheckFirstScan(j_decompress_ptr cinfo);
// Rows of blocks the first scan's data hold, as far as decoding has come.
JDIMENSION HeldBlockRows(j_decompress_ptr cinfo);
bool ClaimPlausible(TPictureRead& r);
bool StartDecompress(TPictureRead& r, bool ParamsOnly, bool ok);
bool SizeFromData(TPictureRead& r);

// ---- decoding on several threads (JPEGBandReader.cpp, JPEGRestartBands.cpp)

enum class TBandOutcome { NotTaken, Decoded, ReadAgain };

// Whether this read is to be decoded in bands: one scan, from a stream that
// reads at offsets, delivered as the image keeps it, all of it in memory
// (its own or a platform bitmap's, whose rows are plain addresses), large
// enough to pay, read from its first row, and taken by one of the two roads
// of bands. Bands come in any order: the image's rows are cleared first.
bool BandsMayRead(const TPictureRead& r, TIEBitmap* Bitmap, bool Direct);
// Decodes the picture on one of the roads of bands; NotTaken where neither
// takes it after all (restart markers not where the header puts them, no
// helper free), and the picture is read in order.
TBandOutcome DecodeInBands(TPictureRead& r, TIEBitmap* Bitmap);
// Whether the picture has restart markers to be cut into bands at, and the
// cores to decode them apart.
bool RestartBandsMayRead(const TPictureRead& r);
TBandOutcome DecodeRestartBands(TPictureRead& r, TIEBitmap* Bitmap);

// ---- the markers (JPEGMarkers.cpp)

// The profile from the header's APP2 segments, as the read kept them.
void ReadSavedICCProfile(TIOParamsVals& Params);
void KeepMarkers(TPictureRead& r, bool created, bool ApplyICC);
void ReadMarkerMetadata(TIEBitmap* Bitmap, TIOParamsVals& Params, bool Decoded);

// ---- the faults (JPEGDamage.cpp)

// Whether a progressive picture lacks later scans of some coefficients;
// asked before the decompression ends, which frees what it looks at.
bool LacksLaterScans(j_decompress_ptr c);
// Once the rows are read and the data finished: the fault of a stream that
// ended before its end-of-image marker, if the decoder met none there.
void JudgeDataEnd(TPictureRead& r, bool decoded, bool lacks_later_scans);
// The reason of the fault that ended a call of the library before the
// picture began.
TIEReason FaultReason(const ErrorMgr& err);
// Reports the read's first fault to the progress record.
void ReportFaults(TPictureRead& r);
// Refuses a picture whose data end before its first row, met as a fault
// there too (a reader of pieces of a page goes on with the other pieces).
void RefuseDataEndsEarly(TPictureRead& r);

}  // namespace jpeg_library
