// The faults a JPEG read meets in the data, and their words.
//
// Every fault is met where a decoder was: the library's warnings and
// errors at the output row it was writing (JPEGLibrary.cpp), our entropy
// decoder's stops where it stopped (JPEGReader.cpp), and the stream's end
// judged once the rows are read (here). A read reports the first of them;
// the load's verdict is made of it alone (IELoadOutcome.h).
#include <algorithm>
#include <cstdint>
#include <string>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/JPEGPictureRead.h"

// The decoder's modules, whose state (the coefficients each scan brought)
// the verdicts read; after the library's public header (through
// JPEGLibrary.h), which it extends.
#include <jpegint.h>

namespace jpeg_library {

namespace {

// Bytes a writer may leave between a scan's last code and the end-of-image
// marker, a byte or two, counted from the very end of the codes. Where the
// library's own decoder read the codes, it took bytes past their end unseen
// (as many as its buffer holds ahead), which stand for such a writer's
// bytes: any it counts after them are stray, as djpeg warns of them.
constexpr int kStrayBytesOfDamage = 3;

// The frame marker the format reserves for extensions: no frame header.
constexpr int kExtensionMarker = 0xC8;

bool IsRestartMarker(int m) { return m >= JPEG_RST0 && m <= JPEG_RST0 + 7; }

// The library decodes arithmetic coding, whose messages follow the crop
// message in its list; its public header lists them only where the
// caller's build says so, and numbers the ICC message after them alike.
constexpr int kNoArithTable = JERR_BAD_CROP_SPEC + 1, kArithBadCode = JERR_BAD_CROP_SPEC + 2,
              kBogusIcc = JERR_BAD_CROP_SPEC + 3;

// Whether every component of a progressive picture has its DC coefficients:
// every row of the picture shows, if only coarsely.
bool HasEveryDC(j_decompress_ptr c) {
  if (!c->coef_bits) return false;
  for (int ci = 0; ci < c->num_components; ++ci)
    if (c->coef_bits[ci][0] < 0) return false;
  return true;
}

int32_t R(TJpegReason Reason) { return static_cast<int32_t>(Reason); }

// Whether the scan being read is done with: its every row of blocks taken
// in (between two scans, before the next one's header).
bool ScanDone(j_decompress_ptr c) { return c->input_iMCU_row >= c->total_iMCU_rows; }

// Whether what the data lack from here on is only detail: a progressive
// picture past the first pass of its DC coefficients, every row of which
// shows already, if coarsely. A first DC pass still being read is no
// detail: the rows below where it stops have none of their own.
bool OnlyDetailLost(j_decompress_ptr c) {
  if (!c->progressive_mode || c->input_scan_number < 1 || !HasEveryDC(c)) return false;
  return !(c->Ss == 0 && c->Ah == 0 && !ScanDone(c));
}

int32_t FaultOfCode(j_decompress_ptr c, const ErrorMgr& err, int code);

}  // namespace

bool LacksLaterScans(j_decompress_ptr c) {
  if (!c->progressive_mode || !c->coef_bits) return false;
  for (int ci = 0; ci < c->num_components; ++ci)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (c->coef_bits[ci][k] != 0) return true;
  return false;
}

int32_t FaultOfMessage(j_decompress_ptr c, const ErrorMgr& err, int code) {
  const int32_t fault = FaultOfCode(c, err, code);
  // The file's every byte read before its first scan begins: the end of
  // image put in the place of the missing bytes leaves a segment cut, a
  // table short or a frame without a scan, and the file is only cut short.
  if (fault != 0 && err.ran_out && c->input_scan_number < 1) return R(TJpegReason::DataEndsEarly);
  // Codes that end or go wrong in a later pass of a progressive picture
  // (data cut short, a code no table holds, a marker met inside the pass)
  // take the detail of that pass and the ones after it; every row still
  // shows what the passes before it brought.
  if ((fault == R(TJpegReason::DataEndsBeforeLastRow) || fault == R(TJpegReason::CorruptData)) &&
      OnlyDetailLost(c))
    return R(TJpegReason::LaterPassDamaged);
  return fault;
}

int32_t PassLosingDetail(j_decompress_ptr c) {
  if (!OnlyDetailLost(c)) return 0;
  return c->input_scan_number + (ScanDone(c) ? 1 : 0);
}

int64_t FaultNumber(j_decompress_ptr c, const ErrorMgr& err, int32_t Reason) {
  if (Reason == R(TJpegReason::LaterPassDamaged)) return PassLosingDetail(c);
  if (Reason == R(TJpegReason::Precision)) return err.pub.msg_parm.i[0];
  return 0;
}

namespace {

int32_t FaultOfCode(j_decompress_ptr c, const ErrorMgr& err, int code) {
  switch (code) {
    // Notes of a header that spoil no row.
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_TOO_MUCH_DATA:
    case kBogusIcc:
      return 0;
    case JWRN_EXTRANEOUS_DATA: {
      // Bytes between the header's segments are none of the picture's.
      if (c->input_scan_number < 1) return 0;
      const int marker = err.pub.msg_parm.i[1];
      // Inside a scan, before a restart marker: bytes that belong to no
      // interval.
      if (c->input_iMCU_row < c->total_iMCU_rows) return R(TJpegReason::StrayBytes);
      // After a scan's data: more intervals than its rows, or before the
      // end a writer's padding or data the header does not declare; between
      // the scans of a progressive picture, bytes of none of them.
      if (marker == JPEG_EOI && err.counts_from_data_end && err.pub.msg_parm.i[0] < kStrayBytesOfDamage) return 0;
      if (marker == JPEG_EOI || IsRestartMarker(marker)) return R(TJpegReason::DataBeyondPicture);
      return R(TJpegReason::StrayBytes);
    }
    case JWRN_HIT_MARKER:
      // Codes still due where the data end: the stream's end (cut short),
      // or a marker inside the data (in a later pass of a progressive
      // picture, only detail is lost: FaultOfMessage).
      if (err.ran_out) return R(TJpegReason::DataEndsBeforeLastRow);
      return R(TJpegReason::CorruptData);
    case JWRN_HUFF_BAD_CODE:
    case kArithBadCode:
      return R(TJpegReason::CorruptData);
    case JWRN_MUST_RESYNC:
      return R(TJpegReason::RestartOutOfTurn);
    case JWRN_BOGUS_PROGRESSION:
      return R(TJpegReason::ScansOutOfOrder);
    case JWRN_JPEG_EOF:
    case JERR_INPUT_EOF:
      return R(TJpegReason::DataEndsBeforeLastRow);
    case JERR_INPUT_EMPTY:
      return R(TJpegReason::DataEndsEarly);
    case JERR_UNKNOWN_MARKER:
      return R(TJpegReason::UnknownMarker);
    case JERR_SOF_DUPLICATE:
      return R(TJpegReason::SecondFrame);
    case JERR_SOI_DUPLICATE:
    case JERR_SOS_NO_SOF:
    case JERR_SOF_NO_SOS:
    case JERR_EOI_EXPECTED:
      return R(TJpegReason::MarkerOutOfPlace);
    case JERR_NO_IMAGE:
      return R(TJpegReason::NoPicture);
    case JERR_EMPTY_IMAGE:
      return R(TJpegReason::HeightAfterData);
    case JERR_BAD_PRECISION:
      return R(TJpegReason::Precision);
    case JERR_BAD_HUFF_TABLE:
    case JERR_DHT_INDEX:
    case JERR_DQT_INDEX:
    case JERR_NO_HUFF_TABLE:
    case JERR_NO_QUANT_TABLE:
    case JERR_DAC_INDEX:
    case JERR_DAC_VALUE:
    case kNoArithTable:
    case JERR_HUFF_CLEN_OVERFLOW:
    case JERR_HUFF_MISSING_CODE:
      return R(TJpegReason::BadTables);
    case JERR_BAD_COMPONENT_ID:
    case JERR_BAD_SAMPLING:
    case JERR_BAD_LENGTH:
    case JERR_COMPONENT_COUNT:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
    case JERR_BAD_MCU_SIZE:
    case JERR_BAD_J_COLORSPACE:
    case JERR_BAD_PROGRESSION:
    case JERR_MISMATCHED_QUANT_TABLE:
      return R(TJpegReason::BadHeader);
    case JERR_SOF_UNSUPPORTED:
      // A frame marker of a coding the library does not decode, met after
      // the picture's own frame (inside its data, where arithmetic-coded
      // data read on past a marker): a second frame header, whatever coding
      // it names (the marker reserved for extensions among them is none).
      // Only the picture's own frame tells how it is coded.
      if (c->marker->saw_SOF)
        return R(err.pub.msg_parm.i[0] == kExtensionMarker ? TJpegReason::UnknownMarker : TJpegReason::SecondFrame);
      return R(TJpegReason::UnsupportedCoding);
    case JERR_ARITH_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_CCIR601_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOTIMPL:
      return R(TJpegReason::UnsupportedCoding);
    default:
      return R(TJpegReason::Structure);
  }
}

}  // namespace

namespace {

// The output rows above row of blocks Row that no block of it or below
// shapes: a vertical upsampler's context reaches one row group up.
JDIMENSION RowsAboveBlockRow(j_decompress_ptr c, JDIMENSION Row) {
  const int64_t per_row = OutputRowsPerBlockRow(c);
  const int64_t context = c->max_v_samp_factor > 1 ? std::max<int64_t>(1, per_row / DCTSIZE) : 0;
  return static_cast<JDIMENSION>(std::max<int64_t>(0, int64_t{Row} * per_row - context));
}

}  // namespace

// The stream ended before an end-of-image marker. Where the decoder then
// lacked codes it met the end as a fault already. Otherwise the end spoils
// all the rows when a progressive picture lacks later scans (the passes
// cut off take their detail, or the rows below a first pass cut short),
// and the rows from where the data ran out when arithmetic-coded data ran
// out before the last row of blocks of a scan (the decoder makes up zeros
// past the data, which cannot be told from a cut): in a progressive
// picture, whose rows are made once every scan is in, those from that
// scan's row of blocks. No row when only the end marker is missing. A whole
// file whose progressive picture has fewer passes than its coefficients
// could take is sound: a writer may stop after any pass.
void JudgeDataEnd(TPictureRead& r, bool decoded, bool lacks_later_scans) {
  ErrorMgr& err = *r.err;
  if (!decoded || err.starved || !err.ran_out) return;
  const j_decompress_ptr c = r.cinfo;
  const int32_t cut = err.ran_out_pass > 0 ? R(TJpegReason::LaterPassDamaged) : R(TJpegReason::DataEndsBeforeLastRow);
  if (lacks_later_scans)
    NoteFault(err, cut, 0, err.ran_out_pass);
  else if (c->arith_code && err.ran_out_row < c->total_iMCU_rows)
    NoteFault(err, cut, c->progressive_mode ? RowsAboveBlockRow(c, err.ran_out_row) : err.ran_out_output_row,
              err.ran_out_pass);
  else
    NoteFault(err, R(TJpegReason::EndMarkerMissing), static_cast<JDIMENSION>(r.rows));
}

TIEReason FaultReason(const ErrorMgr& err) {
  return JPEGReason(err.fault != 0 ? static_cast<TJpegReason>(err.fault) : TJpegReason::Structure, err.fault_number);
}

// The read's first fault, as the rows of the picture it read number them.
void ReportFaults(TPictureRead& r) {
  const ErrorMgr& err = *r.err;
  if (err.fault == 0) return;
  r.progress.ReportFault(JPEGReason(static_cast<TJpegReason>(err.fault), err.fault_number),
                         std::min<int64_t>(err.fault_row, r.rows));
}

void RefuseDataEndsEarly(TPictureRead& r) {
  r.progress.ReportFault(JPEGReason(TJpegReason::DataEndsEarly), 0);
  r.progress.Refuse(JPEGReason(TJpegReason::DataEndsEarly));
}

}  // namespace jpeg_library

TIEReason JPEGReason(TJpegReason Reason, int64_t Number) {
  return IEReason(ieftJPEG, Reason,
                  Reason == TJpegReason::Precision || Reason == TJpegReason::LaterPassDamaged ? Number : 0);
}

namespace {

using J = TJpegReason;
constexpr TIEReasonWords kJpegWords[] = {
    {J::EndMarkerMissing, "SReasonJpegEndMarkerMissing",
     "The file's data are damaged (the file ends without the marker that closes a JPEG file; every row is there)."},
    {J::CorruptData, "SReasonJpegCorruptData",
     "The file's data are damaged (its picture's coded data are corrupt before its last row)."},
    {J::LaterPassDamaged, "SReasonJpegLaterPassDamaged",
     "The file's data are damaged in pass %0:d of its progressive picture: every row shows, but lacks the detail "
     "from that pass on."},
    {J::DataBeyondPicture, "SReasonJpegDataBeyondPicture",
     "The file's data are damaged (its picture's data go on past the last row its header declares)."},
    {J::StrayBytes, "SReasonJpegStrayBytes",
     "The file's data are damaged (bytes that belong to no part of the picture lie among its coded data)."},
    {J::RestartOutOfTurn, "SReasonJpegRestartOutOfTurn",
     "The file's data are damaged (a restart marker of its picture's data is missing or out of turn)."},
    {J::UnknownMarker, "SReasonJpegUnknownMarker",
     "The file's data are damaged (a marker of a kind the format does not have stands in its picture's data)."},
    {J::SecondFrame, "SReasonJpegSecondFrame",
     "The file's data are damaged (a second frame header stands in its picture's data)."},
    {J::MarkerOutOfPlace, "SReasonJpegMarkerOutOfPlace",
     "The file's data are damaged (a segment stands where the format does not allow one)."},
    {J::ScansOutOfOrder, "SReasonJpegScansOutOfOrder",
     "The file's data are damaged (the passes of its progressive picture do not build on one another)."},
    {J::BadTables, "SReasonJpegBadTables",
     "The file's data are damaged (its coding tables hold values no JPEG file has)."},
    {J::BadHeader, "SReasonJpegBadHeader",
     "The file's data are damaged (its frame or scan header holds values no JPEG file has)."},
    {J::HeightAfterData, "SReasonJpegHeightAfterData",
     "The file's JPEG picture gives its height only after its data (in a DNL segment), which this program does not "
     "read."},
    {J::NoPicture, "SReasonJpegNoPicture", "The file's data are damaged (it holds coding tables but no picture)."},
    {J::Precision, "SReasonJpegPrecision",
     "The file's JPEG picture has samples of %0:d bits (%0:d-bit precision), which this program does not read."},
    {J::UnsupportedCoding, "SReasonJpegUnsupportedCoding",
     "The file's JPEG picture is coded in a way this program does not read (lossless or hierarchical coding)."},
    {J::Structure, "SReasonJpegStructure", "The file's data are damaged (its segments break the format's rules)."},
    {J::MarkerTooLong, "SReasonJpegMarkerTooLong",
     "A block of the picture's metadata is longer than the 65533 bytes a JPEG file holds in one."},
    {J::EncodeFailed, "SReasonJpegEncodeFailed", "The JPEG library could not code the picture."},
};

}  // namespace

std::span<const TIEReasonWords> JPEGReasonWords() { return kJpegWords; }

bool JPEGFaultIsDataEnd(const TIEReason& Reason, TStream* Stream) {
  if (Reason == JPEGReason(J::DataEndsEarly) || Reason == JPEGReason(J::DataEndsBeforeLastRow)) return true;
  if (Reason.Format != ieftJPEG || Reason.Code != static_cast<int32_t>(J::LaterPassDamaged)) return false;
  const int64_t size = Stream->Size();
  if (size < 2) return true;
  const int64_t at = Stream->Position();
  uint8_t last[2] = {0, 0};
  Stream->Seek(size - 2, soBeginning);
  const bool read = Stream->Read(last, 2) == 2;
  Stream->Seek(at, soBeginning);
  return !read || last[0] != 0xFF || last[1] != 0xD9;
}

std::string JPEGReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  // Data that end are worded as for any reader.
  if (Reason.Code == static_cast<int32_t>(J::DataEndsEarly))
    return IEReasonText(IECommonReason(TIECommonReason::DataEndsEarly), Language);
  if (Reason.Code == static_cast<int32_t>(J::DataEndsBeforeLastRow))
    return IEReasonText(IECommonReason(TIECommonReason::DataEndsBeforeLastRow), Language);
  // A code of no row is the format's rules broken.
  const std::string words = IEWordReason(kJpegWords, Reason, Language);
  return words.empty() && Reason.Given() ? IEWordReason(kJpegWords, JPEGReason(J::Structure), Language) : words;
}
