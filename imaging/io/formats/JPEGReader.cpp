// The JPEG reader's road in order: the header, the colour spaces and the
// scale, the claim measured (JPEGClaim.cpp), the image allocated and its
// rows decoded, by decoders in bands (JPEGBandReader.cpp) or in order, with
// our entropy decoder (JPEGScanDecoder.h) where it takes the scan, then the
// markers kept and the damage judged (JPEGDamage.cpp).
#include "imaging/io/formats/JPEG.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "imaging/io/ConvertScanlineICC.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IESystemReasons.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/JPEGCoefficientArrays.h"
#include "imaging/io/formats/JPEGPictureRead.h"
#include "imaging/io/formats/JPEGScanDecoder.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/Numeric.h"
#include "rtl/ScopeExit.h"
#include "rtl/TStream.h"

// The decoder's modules, whose entropy decoder ours replaces; after the
// library's public header (through JPEGLibrary.h), which it extends.
#include <jpegint.h>

using namespace jpeg_library;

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

// The header: from the tables stream first when the tables come apart, then
// from the picture's own stream, whose markers are kept.
bool ReadHeaders(TPictureRead& r, TStream* TablesStream) {
  if (TablesStream && TablesStream != r.stream) {
    SetStreamSource(r.cinfo, r.src, TablesStream, r.progress.Aborting);
    if (!GuardReadHeader(r.cinfo, r.err, FALSE)) {
      r.progress.Refuse(FaultReason(*r.err));
      throw EIEJpegException(r.err->text);
    }
  }
  SetStreamSource(r.cinfo, r.src, r.stream, r.progress.Aborting);
  const bool ok = GuardSaveMarkers(r.cinfo, r.err, &r.params.JpegMarkerList) && GuardReadHeader(r.cinfo, r.err, TRUE);
  // The data start as JPEG data do: a file the library cannot read from
  // there is a damaged picture, not one of another kind (nor an encrypted
  // one), and is refused for what the library met, in our words.
  if (!ok) r.progress.Refuse(FaultReason(*r.err));
  return ok && !r.Aborted();
}

// The colour space the file holds, as the parameters report it, and the one
// the library delivers; the decoding method.
void SetColourSpaces(TPictureRead& r, bool RawYCbCr, int32_t DataColorSpace) {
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
  // data are decoded as grey, a third of the bytes, and spread to a 24-bit
  // image's three channels as each row is kept; only a colour profile,
  // which works on colour rows, has the library widen them.
  switch (cinfo->jpeg_color_space) {
    case JCS_RGB:
    case JCS_YCbCr:
      cinfo->out_color_space = JCS_EXT_BGR;
      break;
    case JCS_GRAYSCALE:
      cinfo->out_color_space = Params.IsNativePixelFormat || !r.cms ? JCS_GRAYSCALE : JCS_EXT_BGR;
      break;
    default:
      break;
  }
  if (RawYCbCr) cinfo->out_color_space = JCS_YCbCr;

  cinfo->dct_method = DctMethod(Params.JpegDCTMethod);
}

// Resolution, coding and original size, as the parameters report them.
void ReportHeader(TPictureRead& r) {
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
void ChooseScale(TPictureRead& r) {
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

}  // namespace

// The image's pixel format for what the library delivers; ieNoFormat for
// what no image holds.
TIEPixelFormat jpeg_library::OutputFormat(const TPictureRead& r) {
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

// Whether the library delivers rows as the image keeps them, straight into
// its rows.
bool jpeg_library::DeliversImageRows(const TPictureRead& r, TIEPixelFormat format) {
  const J_COLOR_SPACE out = r.cinfo->out_color_space;
  return (out == JCS_GRAYSCALE && format == ieGray8) || (out == JCS_EXT_BGR && !r.cms) || out == JCS_YCbCr ||
         (out == JCS_CMYK && format == ieCMYK);
}

namespace {

// A delivered row that is not the image's own (in buffer) into image row
// row: through the colour profile, from CMYK, or grey spread to three
// channels.
void ConvertRow(TPictureRead& r, std::vector<uint8_t>& buffer, uint8_t* row, int32_t w, bool InvertCMYK) {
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
    SpreadGreyToTriples(reinterpret_cast<TRGB*>(row), buffer.data(), w);
  }
}

// Rows decoded are rows the data hold: the pages brought in ahead of the
// decoder may reach that much further than a file may cost unproven. Asked
// for every few megabytes, while the workers are still ahead.
void LetPrefaultGoFurther(TPictureRead& r, TIEBitmap* Bitmap, int32_t Rows) {
  constexpr int64_t kEvery = int64_t{8} << 20;
  const int64_t whole = Bitmap->RowLen() * Bitmap->Height();
  if (r.prefault_most >= whole) return;
  const int64_t most = Bitmap->RowLen() * Rows + IEUnprovenAllowance(r.data_bytes);
  if (most < r.prefault_most + kEvery && most < whole) return;
  r.prefault_most = most;
  Bitmap->PrefaultRows(most);
}

// The most rows one call asks of the library.
constexpr int32_t kRowsAtOnce = 16;

// Arithmetic-coded data that meet a marker inside the scan are read on as
// if zeros followed, without a word: that is how a writer may end them
// early. Where the data then turn out to go on, they ended at the marker:
// the row the call began at is noted (Before), which a fault met later
// spoils from.
//
// The call may have given rows that no block of the row of blocks the
// marker was met in shapes: a subsampled picture's last row group above it
// is given once that row is decoded, and only its lower row takes colour
// from it (the smooth upsampler reaches one row up). Of a picture of one
// scan, read in order.
void NoteMarkerMet(TPictureRead& r, JDIMENSION Before) {
  const j_decompress_ptr c = r.cinfo;
  const int m = c->unread_marker;
  if (!c->arith_code || r.err->marker_row != kRowNotKnown || m == 0 || (m >= JPEG_RST0 && m <= JPEG_RST0 + 7))
    return;
  JDIMENSION row = Before;
  if (!c->progressive_mode && c->input_iMCU_row > 0) {
    bool smooth_context = false;
    for (int ci = 0; ci < c->num_components; ++ci)
      smooth_context |= c->do_fancy_upsampling && c->comp_info[ci].v_samp_factor * 2 == c->max_v_samp_factor;
    const int64_t above = int64_t{c->input_iMCU_row - 1} * OutputRowsPerBlockRow(c) - (smooth_context ? 1 : 0);
    row = static_cast<JDIMENSION>(std::clamp<int64_t>(above, Before, c->output_scanline));
  }
  r.err->marker_row = row;
}

// The rows into the allocated image, with progress. False when the data end
// before the first row of the picture, which is then refused.
bool ReadRows(TPictureRead& r, TIEBitmap* Bitmap, TIEPixelFormat format, std::vector<uint8_t>& buffer,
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
  // From the library's next row: the first, or the first a read that goes
  // on from another's has not passed over.
  int32_t y = static_cast<int32_t>(cinfo->output_scanline);
  Progress.Per1 = h > 0 ? 100.0 / h : 0;
  Progress.Val = y;
  // The library gives fewer rows a call than it is offered (often one or
  // two), so each row's address is taken once: rows[] holds those of rows y
  // up to taken, and keeps the ones not filled for the next call.
  JSAMPROW rows[kRowsAtOnce];
  int32_t taken = y;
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
    const JDIMENSION before = cinfo->output_scanline;
    // An error ends the rows: the library met a fault there.
    if (!GuardReadRows(cinfo, r.err, rows, static_cast<JDIMENSION>(want), &got)) break;
    NoteMarkerMet(r, before);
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
    // Our entropy decoder stopped: the rows given so far are whole, and the
    // library goes on from them.
    if (r.own && r.own->stopped) return true;
    if (r.measuring && r.err->first_scan_ended &&
        y >= std::min<int64_t>(h, int64_t{r.err->first_scan_rows} * OutputRowsPerBlockRow(cinfo)))
      break;
  }
  Bitmap->EndRowWrites();
  r.given = y;
  if (r.measuring && r.err->first_scan_ended) {
    // The data ended: the picture shows the rows they hold and no more.
    if (r.err->first_scan_rows == 0) {
      RefuseDataEndsEarly(r);
      return false;
    }
    r.rows = static_cast<int32_t>(
        std::min<int64_t>(h, int64_t{r.err->first_scan_rows} * OutputRowsPerBlockRow(cinfo)));
    Bitmap->KeepFirstRows(r.rows);
  }
  // The rows end before the picture's last: at a fault of the data, the
  // library's where it met one.
  if (y < Bitmap->Height()) Progress.StopAtFault(FaultReason(*r.err), y);
  // A picture that was not measured first was padded where its data ended;
  // one that ended before its first row shows nothing of its own.
  if (!r.counting && !Progress.IsAborting() && HeldBlockRows(cinfo) == 0) {
    RefuseDataEndsEarly(r);
    return false;
  }
  return true;
}

void PrefaultAhead(TPictureRead& r, TIEBitmap* Bitmap) {
  r.prefault_most = r.counting && !r.measuring ? INT64_MAX : IEUnprovenAllowance(r.data_bytes);
  Bitmap->PrefaultRows(r.prefault_most);
}

// Whether ReadRows writes every pixel of each row it reads: the library's
// own rows, or rows converted from a space ConvertRow knows.
bool WritesWholeRows(const TPictureRead& r, TIEPixelFormat format) {
  const J_COLOR_SPACE out = r.cinfo->out_color_space;
  return DeliversImageRows(r, format) || out == JCS_EXT_BGR || out == JCS_CMYK || out == JCS_GRAYSCALE;
}

// ---- our entropy decoder in place of the library's
//
// Our decoder of a sequential Huffman-coded scan (JPEGScanDecoder.h) gives
// the library's coefficients in less time: a read in order of a scan it
// takes uses it in place of the library's own, at every size and scale. It
// also meets every code no table has where the data hold one: the
// library's decoder passes over such a code without a word while its
// buffer holds enough for its fast way, so that, read by it alone, a
// damaged picture could show its rows past the damage as sound. Data it
// does not take as they are (a code no table has, data that end early or
// not at once at the end of the image) are read again by the library alone,
// which has its rules for each of them.

boolean DecodeMcuOwn(j_decompress_ptr c, JBLOCKROW* blocks) {
  auto* own = static_cast<TOwnEntropy*>(c->client_data);
  if (own->decoder->DecodeMcu(blocks)) return TRUE;
  // The library's pass ends here, as for data that are still to come: the
  // rows it gave are whole, and it makes none of blocks not decoded. A code
  // no table holds, or data no picture is coded with (a DC past its range,
  // a coefficient past the block), is a fault met here: the library passes
  // over such codes without a word where its buffer is full. Data that end
  // early are the library's to meet, by its rules.
  if (!own->stopped) {
    own->stopped = true;
    if (own->decoder->Stopped() != TJpegScanDecoder::TStop::PastData)
      NoteFault(*reinterpret_cast<ErrorMgr*>(c->err), static_cast<int32_t>(TJpegReason::CorruptData),
                FaultRowNow(c));
  }
  return FALSE;
}

}  // namespace

bool jpeg_library::OwnEntropyMayRead(const TPictureRead& r) {
  j_decompress_ptr c = r.cinfo;
  return r.first_read && !r.buffered && !r.tables && (!r.counting || r.measuring) && r.data_start > r.soi &&
         r.stream->CanReadAt() && c->output_scanline == 0 && TJpegScanDecoder::Decodes(c);
}

namespace {

// After our decoder took the whole scan: the library's reader goes on from
// where its data end (the first whole byte no code used), as after its own
// decoder, with its rules for what lies between them and the end of the
// image, and its count of bytes that are none of the picture's. Data that
// hold more rows of blocks than the header declares are read to their end,
// and the picture flagged: every row it declares is whole.
void HandOverAtDataEnd(TPictureRead& r, TJpegScanDecoder& own) {
  int64_t at = own.DataEndAt();
  if (!own.EndsAtMarker() && own.HoldsMoreMcuRows(r.cinfo->MCUs_per_row)) {
    at = own.DataEndAt();
    ++r.err->warnings;
    r.err->pub.msg_code = JWRN_EXTRANEOUS_DATA;
    NoteFault(*r.err, static_cast<int32_t>(TJpegReason::DataBeyondPicture), r.cinfo->output_scanline);
  }
  // The bytes from there on that our decoder holds are the reader's, not
  // read again.
  r.err->counts_from_data_end = true;
  const uint8_t* held = nullptr;
  size_t n = own.HeldFrom(at, &held);
  if (n > kBufferSize) n = 0;
  try {
    if (n > 0) std::memmove(r.src->buffer, held, n);
    r.stream->SetPosition(at + static_cast<int64_t>(n));
    r.src->pub.next_input_byte = r.src->buffer;
    r.src->pub.bytes_in_buffer = n;
  } catch (const std::exception&) {
  }
}

// ReadRows with our entropy decoder in place of the library's where it may
// read the scan. False, with the picture to be read on by the library alone
// (r.read_again), where our decoder did not take all of the scan: the rows
// above where it stopped stay in the image, and the read that follows goes
// on from them (r.hand_over), told of a code no table holds if our decoder
// met one.
bool ReadRowsOwnEntropy(TPictureRead& r, TIEBitmap* Bitmap, TIEPixelFormat format, std::vector<uint8_t>& buffer,
                        bool InvertCMYK) {
  j_decompress_ptr c = r.cinfo;
  std::unique_ptr<TJpegScanDecoder> decoder;
  if (OwnEntropyMayRead(r)) {
    try {
      // The data the library's reader holds already, where they begin there;
      // the rest are read through its buffer, which it no longer needs
      // (no more memory taken for each load, to be given back after it).
      const size_t held = r.src->pub.bytes_in_buffer;
      const bool head = held > 0 && r.stream->Position() - static_cast<int64_t>(held) == r.data_start;
      decoder = std::make_unique<TJpegScanDecoder>(c, r.stream, r.data_start,
                                                   head ? r.src->pub.next_input_byte : nullptr, head ? held : 0,
                                                   r.src->buffer, kBufferSize);
    } catch (const std::bad_alloc&) {
    }
  }
  if (!decoder || decoder->Failed()) return ReadRows(r, Bitmap, format, buffer, InvertCMYK);
  TOwnEntropy own{decoder.get()};
  bool read;
  {
    // The library's own entropy decoder is back however the rows end.
    const TScopeExit turned([&r, client = c->client_data, decode = c->entropy->decode_mcu] {
      r.cinfo->entropy->decode_mcu = decode;
      r.cinfo->client_data = client;
      r.own = nullptr;
    });
    c->client_data = &own;
    c->entropy->decode_mcu = DecodeMcuOwn;
    r.own = &own;
    read = ReadRows(r, Bitmap, format, buffer, InvertCMYK);
  }
  // What the library's reader held is gone from its buffer: it reads on
  // from the stream.
  r.src->pub.next_input_byte = r.src->buffer;
  r.src->pub.bytes_in_buffer = 0;
  // A picture the library refuses is refused whichever decoder read it.
  if (r.Aborted() || !read) return read;
  if (!own.stopped) {
    HandOverAtDataEnd(r, *decoder);
    return true;
  }
  // Stopped inside the scan. The library's decoder cannot enter its data
  // there: the read that follows passes over the data of the rows kept (in
  // whole rows of blocks) without making their pixels, and decodes the rest.
  const int64_t block_rows = OutputRowsPerBlockRow(c);
  r.hand_over->rows = static_cast<int32_t>(c->output_scanline / block_rows * block_rows);
  r.read_again = true;
  return false;
}

// The rows a read by our entropy decoder left in the image are passed over:
// the library decodes their data without making pixels of them.
// False where the library failed on them (a fault met there): the rows
// stay as our decoder made them.
bool PassOverKeptRows(TPictureRead& r, int32_t Rows) {
  if (!GuardSkipRows(r.cinfo, r.err, static_cast<JDIMENSION>(Rows))) return false;
  CheckFirstScan(r.cinfo);
  return true;
}

// Allocates the image and decodes the rows into it. True when this read put
// pixels into Bitmap.
bool DecodePixels(TPictureRead& r, TIEBitmap* Bitmap, bool InvertCMYK) {
  j_decompress_ptr cinfo = r.cinfo;
  const int32_t w = static_cast<int32_t>(cinfo->output_width);
  TIEPixelFormat format = OutputFormat(r);
  bool decoded = false, split = false;
  std::vector<uint8_t> buffer;
  if (r.buffered && !GuardStartOutput(cinfo, r.err, cinfo->input_scan_number)) {
    r.progress.Refuse(FaultReason(*r.err));
    return false;
  }
  // However the read ends, no row keeps the last picture's pixels; but for
  // the rows of a read the library goes on from, written by the next.
  const TScopeExit end_row_writes([Bitmap, &r] {
    if (!(r.read_again && r.hand_over->rows > 0)) Bitmap->EndRowWrites();
  });
  // The rows a read by our entropy decoder left, which this read goes on from.
  int32_t kept = r.first_read ? 0 : r.hand_over->rows;
  try {
    if (format != ieNoFormat) {
      if (kept > 0 && !(Bitmap->Width() == w && Bitmap->Height() == r.rows && Bitmap->PixelFormat() == format))
        kept = 0;
      // The rows are written over the last picture's memory as they come,
      // in order: bands come in any order, and are cleared first.
      if (kept == 0) Bitmap->AllocateForRowWrites(w, r.rows, format);
      const bool direct = DeliversImageRows(r, format);
      split = BandsMayRead(r, Bitmap, direct);
      if (split || !WritesWholeRows(r, format)) Bitmap->EndRowWrites();
      // The rows' pages come in ahead of the decoder: all of a picture
      // whose rows were measured in the data, else as far as a file may
      // cost before its data have shown they hold the picture, whichever
      // threads decode them: the decoding threads then find their pages in
      // rather than taking a fault (and on a virtual machine a trap to the
      // host) for every page.
      PrefaultAhead(r, Bitmap);
      decoded = true;
      // Rows the image does not keep as the library gives them come through
      // a buffer, with room for any number of output components, also of
      // unknown spaces.
      if (!direct) buffer.resize(static_cast<size_t>(w) * std::max(4, cinfo->output_components) + 16);
    }
  } catch (const std::exception&) {
    // The picture's memory, which the machine did not give.
    r.progress.Refuse(IEReasonOfException(std::current_exception(), /*Writing=*/false));
    format = ieNoFormat;
  }
  TBandOutcome bands = TBandOutcome::NotTaken;
  if (format != ieNoFormat && !r.Aborted() && split) {
    bands = DecodeInBands(r, Bitmap);
    if (bands == TBandOutcome::Decoded) r.given = r.rows;
    if (bands == TBandOutcome::ReadAgain) {
      r.read_again = true;
      r.bands_again = true;
      Bitmap->FreeImage(true);
      return false;
    }
  }
  if (format != ieNoFormat && !r.Aborted() && bands == TBandOutcome::NotTaken) {
    if (kept > 0 && !PassOverKeptRows(r, kept)) return decoded;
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

// Ends a whole picture's decompression; reports the library's warnings.
void FinishRead(TPictureRead& r, bool whole) {
  if (whole) {
    // What the end of the data holds is met as faults of their own: every
    // row is read, and nothing there stops the load.
    r.err->abort = nullptr;
    if (r.finished_apart) {
      r.err->warnings += r.tail_warnings;
      r.err->pub.msg_code = r.tail_code;
      if (r.tail_fault != 0) NoteFault(*r.err, r.tail_fault, static_cast<JDIMENSION>(r.rows));
    } else if (!r.buffered || GuardFinishOutput(r.cinfo, r.err)) {
      GuardFinishDecompress(r.cinfo, r.err);
    }
  }
  if (r.err->warnings != 0) {
    r.params.JpegWarningTotal = r.err->warnings;
    r.params.JpegWarningCode = r.err->pub.msg_code;
  }
}

}  // namespace

namespace {

// One read of the picture at the stream's position. False when a read in
// bands met damaged data and nothing of it counts, or our entropy decoder
// stopped inside the scan: the caller reads again, by the library alone and
// in order (FirstRead false), from the same place, going on from the rows our
// decoder left (HandOver).
bool ReadJPEGPicture(TStream* Stream, TStream* TablesStream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                     TIOProgressRec& Progress, bool ParamsOnly, bool RawYCbCr, bool ReadMetadata,
                     bool InvertCMYK, bool ApplyICC, int32_t DataColorSpace, bool FirstRead, THandOver& HandOver) {
  Params.JpegWarningTotal = 0;
  Params.JpegWarningCode = 0;
  const int64_t soi = IsJPEGStream(Stream);
  if (soi < 0) {
    Progress.Refuse(IECommonReason(TIECommonReason::NotOfFormat, ieftJPEG));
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
  TPictureRead r{Stream, Params, Progress, err.get(), src.get(), &d.cinfo, &arrays};
  r.soi = soi;
  r.first_read = FirstRead;
  r.hand_over = &HandOver;
  r.tables = TablesStream;
  r.tables_at = TablesStream ? TablesStream->Position() : 0;
  j_decompress_ptr cinfo = r.cinfo;
  cinfo->err = &err->pub;
  bool ok = GuardCreateDecompress(cinfo, err.get());
  d.created = ok;
  // The segments of this read go to the list as they are met.
  Params.JpegMarkerList.Clear();
  // The library's own working memory (a progressive image keeps every
  // coefficient) is capped: past it the library reports an error instead of
  // taking what a claimed size asks for.
  if (ok) cinfo->mem->max_memory_to_use = kLibraryMemoryLimit;
  ok = ok && !r.Aborted() && ReadHeaders(r, TablesStream);

  if (ok) {
    ReadSavedICCProfile(Params);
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
  if (r.read_again) {
    // Our decoder's stop is met; what the bands met is met again in order.
    if (!r.bands_again) ReportFaults(r);
    return false;
  }
  // A picture cut short shows the rows its data hold and no more (a
  // measured one is known to be only once decoded).
  const bool cropped = ok && !ParamsOnly && r.rows < static_cast<int32_t>(cinfo->output_height);
  if (ok && !ParamsOnly) Params.Height = r.rows;

  const bool lacks_later_scans = decoded && LacksLaterScans(cinfo);
  KeepMarkers(r, d.created, ApplyICC);
  FinishRead(r, ok && !r.Aborted() && !ParamsOnly && !cropped);
  JudgeDataEnd(r, decoded, lacks_later_scans);
  if (decoded) {
    // Every row the decoders gave is shown, whether or not the data vouch
    // for it: a progressive picture damaged in a later pass shows each row
    // with the detail the passes before the damage brought.
    Params.DecodedRows = std::min(r.given, Bitmap->Height());
    ReportFaults(r);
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
  THandOver hand_over;
  if (ReadJPEGPicture(Stream, TablesStream, Bitmap, Params, Progress, ParamsOnly, RawYCbCr, ReadMetadata,
                      InvertCMYK, ApplyICC, DataColorSpace, true, hand_over))
    return;
  Stream->SetPosition(start);
  ReadJPEGPicture(Stream, TablesStream, Bitmap, Params, Progress, ParamsOnly, RawYCbCr, ReadMetadata, InvertCMYK,
                  ApplyICC, DataColorSpace, false, hand_over);
}
