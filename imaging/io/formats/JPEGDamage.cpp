// The verdicts on a JPEG picture's data once it is decoded: whether they
// ended early (and whether the file was cut or damaged inside), or were
// corrupt, and the rows that are still the file's.
#include <algorithm>
#include <cstdint>
#include <string>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/FormatFields.h"
#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/JPEGPictureRead.h"
#include "imaging/io/formats/StreamPositionGuard.h"
#include "rtl/TStream.h"

// The decoder's modules, whose state (the coefficients each scan brought)
// the verdicts read; after the library's public header (through
// JPEGLibrary.h), which it extends.
#include <jpegint.h>

namespace jpeg_library {

namespace {

// Whether the picture's data ended before the decoder had all it needed:
// the stream ran out and the decoder then lacked coded data (cut inside a
// scan), or a progressive picture lacks the later scans of some of its
// coefficients (cut between scans). A file that lacks only its
// end-of-image marker, or whose decoder read ahead past the end without
// needing the bytes, holds its whole picture.
bool DataEndedEarly(const TPictureRead& r) {
  if (!r.src->ran_out) return false;
  if (r.err->starved) return true;
  const j_decompress_ptr c = r.cinfo;
  // The arithmetic decoder never lacks data (it makes up zeros past them):
  // data it read to their end while rows of blocks were still due were cut
  // there. In the last row a file that lacks only its end marker cannot be
  // told from one cut, and the missing marker is the sign of a cut.
  if (c->arith_code && !c->progressive_mode) return r.src->ran_out_row < c->total_iMCU_rows;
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

}  // namespace

// Whether a scan's data ended inside the picture though the file went on
// (a marker met where codes were due, none resuming behind it): the data
// are corrupt, in the last row of blocks too ("premature end").
bool StarvedInsideScan(const TPictureRead& r) {
  return r.err->starved && !r.src->ran_out;
}

namespace {

// Whether every component of a progressive picture has its DC coefficients:
// every row of the picture shows, if only coarsely.
bool HasEveryDC(const TPictureRead& r) {
  const j_decompress_ptr c = r.cinfo;
  if (!c->coef_bits) return false;
  for (int ci = 0; ci < c->num_components; ++ci)
    if (c->coef_bits[ci][0] < 0) return false;
  return true;
}

}  // namespace

// The rows given before the data ran out are the file's; those below are
// the library's filling (a progressive picture's rows all lack detail).
// Judged before the decompression ends, which frees what it looks at.
void JudgeDataEnd(TPictureRead& r, bool decoded) {
  TIOParamsVals& Params = r.params;
  if (decoded && !r.Aborted() && DataEndedEarly(r)) {
    Params.JpegDataEndedEarly = true;
    Params.ValidRows = r.buffered ? 0 : static_cast<int32_t>(std::min<int64_t>(r.src->rows_before_end, r.rows));
    Params.JpegDataDamaged = EndsWithEndOfImage(r.stream);
    Params.JpegOnlyDetailLost = Params.JpegDataDamaged && r.buffered && !r.err->first_scan_ended && HasEveryDC(r);
  }
}

// Corrupt coded data (some signs of it come only as the data are
// finished): the rows from the first sign on are not the file's, and
// decoders that go on make streaks of them.
void JudgeCorruptData(TPictureRead& r, bool decoded, bool starved_inside, int64_t block_rows) {
  TIOParamsVals& Params = r.params;
  j_decompress_ptr cinfo = r.cinfo;
  if (!decoded || r.Aborted() || Params.JpegDataEndedEarly) return;
  // A code no table holds is damage, whoever found it: the library passes
  // over some without a word where our decoder met them.
  const JDIMENSION bad_code_row = r.hand_over ? r.hand_over->bad_code_row : kRowNotKnown;
  if (bad_code_row != kRowNotKnown) {
    // The library's own warning of it, as its slower road gives one.
    const bool told = r.err->corrupt && r.err->corrupt_row != kRowNotKnown;
    if (!told) {
      ++Params.JpegWarningTotal;
      Params.JpegWarningCode = JWRN_HUFF_BAD_CODE;
    }
    if (!told || r.err->corrupt_row > bad_code_row) {
      r.err->corrupt = true;
      r.err->corrupt_row = bad_code_row;
    }
  }
  if (r.beyond && !r.err->corrupt && !starved_inside) {
    // Every row the header declares is whole; the rest of the data are
    // rows it does not show.
    Params.JpegDataDamaged = true;
    Params.JpegDataBeyondPicture = true;
    Params.ValidRows = r.rows;
    return;
  }
  if (r.err->corrupt || starved_inside) {
    JDIMENSION row = cinfo->total_iMCU_rows;
    if (r.err->corrupt && r.err->corrupt_row != kRowNotKnown) row = r.err->corrupt_row;
    if (starved_inside) row = std::min(row, r.err->starved_row);
    Params.JpegDataDamaged = true;
    // The last row above the damaged row of blocks takes its colours from
    // that row too (smooth upsampling of subsampled colour).
    Params.ValidRows =
        r.buffered ? 0 : static_cast<int32_t>(std::clamp<int64_t>(int64_t{row} * block_rows - 1, 0, r.rows));
  } else if (r.err->stray) {
    // Bytes the decoder did not need before a marker: stray bytes, or rows
    // the header does not declare. Which of them, and whether codes before
    // them went out of step, cannot be told: -1 says so.
    Params.JpegDataDamaged = true;
    Params.ValidRows = -1;
  }
}

}  // namespace jpeg_library

std::string JPEGLaterPassDamagedText() {
  return "The file's data are damaged in a later pass of its progressive picture: every row shows, but with less "
         "detail than the file holds.";
}

std::string JPEGDataDamagedText() {
  return IEDamagedDataText("its picture's coded data are corrupt before its last row");
}

std::string JPEGDataBeyondPictureText() {
  return IEDamagedDataText("its picture's data go on past the last row its header declares");
}

std::string JPEGPrecisionText(int32_t Bits) {
  const std::string n = std::to_string(Bits);
  return "The file's JPEG picture has samples of " + n + " bits (" + n +
         "-bit precision), which this program does not read.";
}
