// A PNG picture's pixel data, read from its first data chunk on: the data
// chunks' bytes handed to a streaming inflater as they are read, the
// inflated rows unfiltered and laid into the picture as they come, then the
// chunks after the data checked up to the end chunk. Every fault is met
// where libpng, reading the same file, meets it (a chunk's checksum once
// the chunk's data are used, a cut where the file ends, a broken stream at
// the code that breaks it), and the rows whole by then are the file's.
//
// The inflating and the rows run on two threads where the pool lends one:
// the inflating thread publishes how far its output goes, the rows' thread
// publishes which of the ring's bytes it is done with, each under a lock
// the other takes before it reads the other's bytes. Elsewhere, one thread
// takes turns at both.
#pragma once

#include <cstdint>
#include <functional>

#include "imaging/io/IEIOTypes.h"
#include "imaging/io/IELoadOutcome.h"
#include "imaging/io/ZlibInflater.h"
#include "imaging/io/formats/PNGRows.h"

class TStream;
class TIEBitmap;

// What a read of the data came to.
struct TPNGDataOutcome {
  // The picture's rows, from the top, that are the file's (the rows above
  // the first fault), and those the decoder gave (never fewer).
  int32_t valid_rows = 0;
  int32_t decoded_rows = 0;
  // The first fault, where there was one.
  bool faulted = false;
  TIEReason reason;
  // The caller asked to stop.
  bool aborted = false;
  // Where the file ends, after its end chunk (read whole, or where a fault
  // after the rows stopped the read).
  int64_t end = 0;
};

// How the road runs. The defaults are the program's; tests choose others to
// force each side to wait for the other.
struct TPNGDataRoad {
  enum class TThreads : uint8_t {
    Beside,  // the rows on another thread, where the pool lends one
    Serial,  // one thread taking turns
  };
  TThreads threads = TThreads::Beside;
  // Pictures of fewer bytes of rows go on one thread: a second costs more
  // to wake than it saves.
  int64_t beside_from = int64_t{1} << 20;
  // The engine tried first: damage is read again through zlib.
  TZlibInflater::TEngine engine = TZlibInflater::TEngine::Fast;
  // Bytes inflated between two publications. With the ring of two, 48 KB
  // keeps the 24-megapixel photograph's rows at the speed of 64 KB slices
  // (40 KB cost it 15%) and the ring 32 KB smaller beside the picture.
  int64_t slice = int64_t{48} << 10;
  // Bytes of the ring the rows pass through (at least three of the widest
  // rows); 0: the road's own choice, two slices (one inflated while the
  // rows of the other are taken).
  int64_t ring = 0;
  // Called on the rows' thread for every row taken: where the row's data
  // end, and how far the inflating thread had published.
  std::function<void(int64_t RowEnd, int64_t Published)> on_take;
};

// Reads the pixel data of a picture of Layout whose first data chunk's data
// begin at DataAt in Stream (its length and type the 8 bytes before) into
// Bitmap, allocated for it (with its alpha channel where Pixels asks for
// one). Rows are written only; which rows hold the picture is the
// outcome's to say: the rows of a picture of one pass past the decoded ones
// hold nothing of the file's, and are the caller's to clear. The stream's
// position is left undefined.
TPNGDataOutcome ReadPNGData(TStream* Stream, int64_t DataAt, const TPNGRowLayout& Layout,
                            const TPNGPixels& Pixels, TIEBitmap* Bitmap, TIOProgressRec& Progress,
                            const TPNGDataRoad& Road = {});
