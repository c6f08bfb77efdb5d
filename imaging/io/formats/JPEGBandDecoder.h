// What the two roads of a large JPEG picture decoded in bands share: a
// decoder of its own for each band, set up as the reading decoder and
// reading the picture's data at offsets, and the read's progress counted by
// every band (JPEGBandReader.cpp, JPEGRestartBands.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "imaging/io/formats/JPEGPictureRead.h"

namespace jpeg_library {

// A band decoder's data, read at offsets, which several decoders do at once
// without moving the stream (nor copying the data): the header bytes where
// the band is given them apart, then the picture's data from data_at on,
// the restart markers in them renumbered as if the band's first interval
// were the scan's first. Past the stream's end comes an end-of-image
// marker, as from the reading source.
struct TBandSource {
  jpeg_source_mgr pub;
  TStream* stream;
  const std::vector<uint8_t>* header;   // null: the data at data_at hold it
  const std::vector<int64_t>* markers;  // where the scan's restart markers lie; null: none renumbered
  size_t next_marker;                   // the first marker not yet served
  int first;                            // the number of the band's first marker, counted over the scan
  int64_t next;                         // where the next read starts; -1 while the header is due
  int64_t data_at;
  JOCTET buffer[kBufferSize];
};

// A decoder of the picture for one band, on a thread of the pool.
struct TBandDecoder {
  jpeg_decompress_struct cinfo{};
  ErrorMgr err{};
  TBandSource src;
  bool created = false;
  // The warnings of the header, which the reading decoder has met too.
  int32_t header_warnings = 0;

  // Reads the picture's header and data from DataAt on (from the stream's
  // own header there, or given Header first).
  TBandDecoder(TStream* Stream, int64_t DataAt, const std::vector<uint8_t>* Header = nullptr);
  TBandDecoder(const TBandDecoder&) = delete;
  TBandDecoder& operator=(const TBandDecoder&) = delete;
  ~TBandDecoder();

  // The restart markers from the band's first interval on (the scan's
  // interval FirstInterval) are served renumbered from 0.
  void RenumberMarkers(const std::vector<int64_t>& Markers, int64_t FirstInterval);
  // Reads the header and starts decoding as Main does: the same colour
  // spaces, scale and methods. False where the library fails or the picture
  // it starts is not Main's in size or layout; it has read none of the
  // coded data then.
  bool Start(j_decompress_ptr Main);
  // Whether the band met a warning since its header.
  bool Warned() const { return err.warnings != header_warnings; }
  // Whether arithmetic-coded data met a marker inside the band's rows (no
  // restart marker), which the decoder reads past without a word: whether
  // the data ended there is for a read in order to tell.
  bool MetMarkerInside() const;
};

// The progress of a read in bands: the rows every band has made, told on
// the reading thread as a read in order tells it.
class TBandProgress {
 public:
  TBandProgress(TIOProgressRec& Progress, JDIMENSION Rows);
  // Rows made on any thread; told where that is the reading thread.
  void Add(int64_t Rows);
  // Tells the rows made so far; on the reading thread.
  void Tell();
  // Once every band has ended: an abort ends the read as it stands (the
  // picture decoded), damage has it read again in order, and otherwise
  // every row is told made.
  TBandOutcome End(bool Damaged);

 private:
  TIOProgressRec& progress_;
  const JDIMENSION rows_;
  const std::thread::id reader_;
  std::atomic<int64_t> made_{0};
};

}  // namespace jpeg_library
