// Whether the picture a JPEG header claims is one its data can hold: what
// cannot be is refused before anything of its size is allocated, and a
// picture that would cost more than a file may cost unproven has its first
// scan measured, its rows cut to those its data hold.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/formats/JPEGCoefficientArrays.h"
#include "imaging/io/formats/JPEGPictureRead.h"
#include "imaging/io/formats/StreamPositionGuard.h"
#include "rtl/TStream.h"

namespace jpeg_library {

namespace {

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

}  // namespace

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

namespace {

// A first pass over a picture of one scan: its coded data decoded at the
// smallest scale into one row that is thrown away, to count the rows of
// blocks they hold. It stops where the data end for good, or past
// most_block_rows. False when the library fails or the load is cancelled.
bool CountHeldBlockRows(TPictureRead& r, JDIMENSION& Held) {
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

}  // namespace

// What cannot be a real picture is refused before anything of its claimed
// size is allocated: Huffman-coded data too short for half of its blocks at
// the best compression there is. A picture that would cost more than a
// file may cost unproven has its first scan measured: a picture of one scan
// by a first pass here, a progressive one while its scans are taken in.
bool ClaimPlausible(TPictureRead& r) {
  j_decompress_ptr cinfo = r.cinfo;
  const int64_t data_start = r.stream->Position() - static_cast<int64_t>(r.src->pub.bytes_in_buffer);
  r.data_start = data_start;
  r.data_bytes = std::max<int64_t>(0, r.stream->Size() - data_start);
  bool ok = GuardCalcOutputDimensions(cinfo, r.err);
  if (!ok) r.progress.Refuse(FaultReason(*r.err));
  if (ok && r.data_bytes == 0) {
    // Headers and nothing behind them: the arithmetic decoder would make
    // up a whole picture out of the missing bytes.
    RefuseDataEndsEarly(r);
    ok = false;
  }
  if (ok && !DataCanHoldHalf(cinfo, r.data_bytes)) {
    r.progress.Refuse(IECommonReason(TIECommonReason::ClaimTooLargeForData, cinfo->output_width, cinfo->output_height));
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
    // Whether the claim is measured is decided at the picture's full size:
    // a reduced load decodes every block a full one does, and a claim its
    // data cannot prove is refused whatever the scale it is read at.
    const int64_t full_cost = cost - IEImageBytes(w, h, format, false) +
                              IEImageBytes(cinfo->image_width, cinfo->image_height, format, false);
    r.counting = std::max(cost, full_cost) > IEUnprovenAllowance(r.data_bytes);
    if (cost - IEImageBytes(w, h, format, false) > kLibraryMemoryLimit) {
      // The library would refuse to keep the coefficients, and say so in
      // words of its own.
      r.progress.Refuse(IECommonReason(TIECommonReason::PictureTooLargeToDecode, w, h, IEMegabytes(cost)));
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
      // coding, beyond it no more than a coded byte describes. Both count
      // the pixels of the picture at its full size, which its blocks decode
      // to whatever the scale: a reduced load decodes every block all the
      // same, and holds no more of them than a full one.
      const int64_t row_pixels =
          int64_t{cinfo->image_width} * cinfo->max_v_samp_factor * DCTSIZE;
      const double bytes_per_pixel = static_cast<double>(r.cost) / static_cast<double>(w * h);
      // Arithmetic-coded data never end (the decoder makes up what is
      // missing), so its held rows are all or more than may be held: a
      // measured claim is more than half the allowance, and only what its
      // coded bytes describe can hold it. Counting made-up blocks up to the
      // allowance would change nothing but what the refusal costs.
      const int64_t held_whatever_the_coding =
          cinfo->arith_code
              ? 0
              : static_cast<int64_t>(static_cast<double>(IEUnprovenAllowance(r.data_bytes) / 2) / bytes_per_pixel);
      const int64_t most_pixels = std::max(kMostPixelsPerCodedByte * r.data_bytes, held_whatever_the_coding);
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
          if (!r.Aborted()) RefuseDataEndsEarly(r);
          ok = false;
        }
      }
    } else {
      ok = IEClaimPlausible(r.progress, w, h, format, false, true);
    }
  }
  return ok;
}

// Starts decompressing (a parameters read: computes the output size only).
// Decompression proper would hold a progressive image's coefficients in
// memory, whatever size a few hostile header bytes claim. A picture of
// several scans (progressive ones) is read in buffered mode: its data are
// taken in here one row of blocks at a time; when the picture is being
// measured, taking in stops where the first scan's data end, before the
// library has padded every coefficient of the claimed size.
bool StartDecompress(TPictureRead& r, bool ParamsOnly, bool ok) {
  j_decompress_ptr cinfo = r.cinfo;
  r.buffered = !ParamsOnly && jpeg_has_multiple_scans(cinfo);
  cinfo->buffered_image = r.buffered ? TRUE : FALSE;
  if (r.buffered) r.arrays->Serve(cinfo);
  if (ok) {
    const bool started = ParamsOnly ? GuardCalcOutputDimensions(cinfo, r.err) : GuardStartDecompress(cinfo, r.err);
    if (!started) r.progress.Refuse(FaultReason(*r.err));
    ok = started && !r.Aborted();
  }
  if (ok && r.buffered) {
    int result = JPEG_SUSPENDED;
    do {
      const bool taken = GuardConsumeInput(cinfo, r.err, &result);
      if (!taken) r.progress.Refuse(FaultReason(*r.err));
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
  }
  return ok;
}

// For a measured picture: the rows its data hold are what is allocated
// and decoded (a picture cut short shows the rows it has); none is a
// damaged file, more than a coded byte can describe is too large to open.
bool SizeFromData(TPictureRead& r) {
  if (!r.counting) return true;
  j_decompress_ptr cinfo = r.cinfo;
  bool ok = true;
  if (r.held > r.most_block_rows) {
    r.progress.Refuse(IECommonReason(TIECommonReason::PictureTooLarge, cinfo->output_width, cinfo->output_height,
                                     IEKilobytes(r.data_bytes)));
    ok = false;
  } else if (r.held == 0) {
    RefuseDataEndsEarly(r);
    ok = false;
  } else {
    r.rows = static_cast<int32_t>(
        std::min<int64_t>(cinfo->output_height, int64_t{r.held} * OutputRowsPerBlockRow(cinfo)));
    TIEPixelFormat format = OutputFormat(r);
    if (format == ieNoFormat) format = ieRGB24;
    ok = IEClaimPlausible(r.progress, cinfo->output_width, r.rows, format, false, true);
  }
  return ok;
}

}  // namespace jpeg_library
