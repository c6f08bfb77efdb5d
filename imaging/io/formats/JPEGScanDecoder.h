#pragma once
// The entropy decoder of a Huffman-coded scan of one pass, of our own: the
// library's gives the same coefficients, in more time.
//
// It takes only what decodes the same way everywhere: good codes, data
// that end where the scan ends. Anything else (a code no table has, a
// coefficient past the block, bits taken from past the data, restart
// intervals) makes it stop and say why; the caller then has the library
// read on, which has its own rules for each of those. What follows the
// scan's data (bytes, segments, fill bytes, the end of the image) is the
// library's reader's too.
#include <cstdint>
#include <memory>

#include "imaging/io/formats/JPEGLibrary.h"
#include "rtl/TStream.h"

namespace jpeg_library {

class TJpegScanDecoder {
 public:
  // Whether it decodes the scan that c, its decompression started, is at:
  // sequential and Huffman coded, of 8-bit samples, without restart
  // intervals, and the picture's only scan.
  static bool Decodes(j_decompress_ptr c);

  // The scan's coded data begin at DataStart in Stream, which is read at
  // offsets. Head, if given, holds Stream's bytes from DataStart on,
  // HeadSize of them, already read (a reader's buffer, which must stay as it
  // is while this decoder uses it). Window, if given, is where the decoder
  // reads the rest of the data, WindowSize bytes at a time (at least 16): a
  // reader's buffer it may write over once it has used Head, which may lie
  // in it. Without one, it reads into a buffer of its own.
  TJpegScanDecoder(j_decompress_ptr c, TStream* Stream, int64_t DataStart, const uint8_t* Head = nullptr,
                   size_t HeadSize = 0, uint8_t* Window = nullptr, size_t WindowSize = 0);
  ~TJpegScanDecoder();
  TJpegScanDecoder(const TJpegScanDecoder&) = delete;
  TJpegScanDecoder& operator=(const TJpegScanDecoder&) = delete;

  // Why it stopped: a code no table holds (damaged data, which the library
  // may pass over without a word), bits wanted from past the data (their
  // end, or a marker, came inside the scan), or data of another kind it
  // does not take (a coefficient past its block, a table the library would
  // refuse), which the library reads by rules of its own.
  enum class TStop { None, BadCode, PastData, Other };

  // The next MCU's blocks, into Blocks (cleared first by the caller), or
  // passed over (Blocks null). False once the data are not of the kind it
  // takes; it stays so.
  bool DecodeMcu(JBLOCKROW* Blocks);

  // After the last MCU: true when no bit past the data was used and no
  // whole byte is left between them and a marker (or the stream's end), as
  // in every whole file: an end-of-image marker, or segments, fill bytes or
  // a restart marker before it.
  bool EndsAtMarker();
  // EndsAtMarker, the marker being the end of the image.
  bool EndsAtEndOfImage();
  // After the last MCU: where the data end in the stream, the first whole
  // byte no code used (the marker, where they end at one), which the
  // library's reader goes on from: it has its rules for bytes before a
  // marker, and counts them.
  int64_t DataEndAt();
  // The bytes of the stream from At on that the decoder holds, which stay
  // where they are until it goes or reads on (none where At is not among
  // them).
  size_t HeldFrom(int64_t At, const uint8_t** Bytes) const;
  // After the last MCU, with whole bytes left before the marker: whether
  // they are more rows of McusPerRow MCUs, coded as the picture's own, that
  // end at the marker (a header that declares fewer rows than its data
  // hold). It reads them to tell: DataEndAt and HeldFrom first.
  bool HoldsMoreMcuRows(int64_t McusPerRow);
  // Where the marker the data end at is in the stream (-1 at the stream's
  // end), once they have reached it.
  int64_t MarkerAt() const { return marker_at_; }

  bool Failed() const { return failed_; }
  TStop Stopped() const { return stop_; }

 private:
  struct TTable;
  // The bits as a block's decoding keeps them, in registers.
  struct TBits {
    uint64_t bits;
    int count;
  };
  void Fill(TBits& b);
  // The next window of the stream from pos_ on; empty at its end.
  void Load();
  // Stops for good: DecodeMcu's false.
  bool Fail(TStop Why = TStop::Other) {
    if (!failed_) stop_ = Why;
    failed_ = true;
    return false;
  }
  // A code no table holds, or one read from the zeros past the data.
  bool FailAtCode(const TBits& b) { return Fail(b.count < padded_ ? TStop::PastData : TStop::BadCode); }
  void FillToMarker();

  TStream* stream_;
  int blocks_;
  int membership_[D_MAX_BLOCKS_IN_MCU];
  const TTable* dc_of_[D_MAX_BLOCKS_IN_MCU];
  const TTable* ac_of_[D_MAX_BLOCKS_IN_MCU];
  std::unique_ptr<TTable[]> tables_;  // DC, then AC, by table number
  JBLOCK passed_[D_MAX_BLOCKS_IN_MCU];  // the blocks of an MCU passed over

  // The data: a window of the stream (the head, then windows read into
  // reads_, the caller's buffer or own_), and the bits taken from it.
  const uint8_t* window_ = nullptr;
  uint8_t* reads_ = nullptr;
  size_t reads_size_ = 0;
  std::unique_ptr<uint8_t[]> own_;
  int64_t window_at_ = 0;  // where the window starts in the stream
  size_t window_len_ = 0;
  size_t pos_ = 0;  // the next byte in the window
  uint64_t bits_ = 0;
  int count_ = 0;
  int last_dc_[MAX_COMPS_IN_SCAN] = {};
  // Past a marker (or the stream's end) the bits are zeros, as many as
  // padded_; using any of them is using data that are not there.
  bool at_marker_ = false;
  int64_t marker_at_ = -1;
  int padded_ = 0;
  bool failed_ = false;
  TStop stop_ = TStop::None;
};

}  // namespace jpeg_library
