// A large JPEG save with the work that splits spread over the pool: the
// picture is cut into chunks of whole rows of blocks, and compressors of
// their own on the pool's threads make each chunk's quantised coefficients
// (colour conversion, downsampling, transform, quantisation: the library's
// own code) while the calling thread codes them in order into the stream.
// The file is the one a save in order writes, byte for byte.
#pragma once

#include <functional>
#include <memory>

#include "imaging/io/formats/JPEGLibrary.h"

class TIEBitmap;
struct TIOProgressRec;

class TJPEGBandWriter {
 public:
  // NotTaken: the pool could not lend a thread after all (held by another
  // loop, or the save runs inside one); nothing was written, Main is as it
  // was given.
  enum class TOutcome { NotTaken, Written, Stopped, Failed };

  // Whether a save may take this road: three-channel rows in memory, at
  // least kBandsFromPixels of them, written as one sequential scan with the
  // standard Huffman tables and without smoothing (optimal tables and a
  // progressive scan need every coefficient before the first byte, smoothing
  // reads rows across the chunks' edges), and a pool with threads to lend.
  static bool Fits(const jpeg_library::CompressSettings& Settings, TIEBitmap* Image);

  // Main is set up by Settings, not started; its error manager is a
  // jpeg_library::ErrorMgr. Image outlives the writer.
  TJPEGBandWriter(j_compress_ptr Main, const jpeg_library::CompressSettings& Settings,
                  TIEBitmap* Image, TIOProgressRec& Progress);
  ~TJPEGBandWriter();
  TJPEGBandWriter(const TJPEGBandWriter&) = delete;
  TJPEGBandWriter& operator=(const TJPEGBandWriter&) = delete;

  // Writes the stream: Main started in place of jpeg_start_compress (the
  // file header written), then WriteMarkers (false: a library error), then
  // the chunks made on the pool and coded in order, with progress told by
  // chunks. Stopped: the save was aborted (by the user, or by a stream that
  // took less than it was given); Failed: a library error, whose text Main's
  // error manager holds.
  TOutcome Write(const std::function<bool()>& WriteMarkers);

  // The save's shared state, which the library's callbacks reach.
  struct TState;

 private:
  std::unique_ptr<TState> state_;
};
