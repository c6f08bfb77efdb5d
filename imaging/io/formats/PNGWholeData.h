// A PNG picture's pixel data read whole: its data chunks gathered and
// inflated in one call (libdeflate), the rows unfiltered on several threads
// and laid out in the picture, in place in the picture's own memory where its
// rows are kept as the file holds them; the data are gathered at the end of
// the memory the rows are inflated into, so that a read holds no copy of the
// file's size beside the picture. The PNG reader takes this road for
// 8-bit pictures of one pass without a transparent colour, after libpng has
// read the chunks before the data; a file this road finds anything wrong
// with, or anything it does not read exactly as libpng would (a checksum, an
// unexpected chunk, data that do not inflate into exactly the picture's rows),
// it leaves to libpng's reading, which says what is wrong and where.
#pragma once

#include <cstdint>

#include "imaging/io/IEIOTypes.h"
#include "imaging/model/IEPixelTypes.h"

class TStream;
class TIEBitmap;

// The picture the rows are read into.
struct TPNGWholeLayout {
  int32_t width = 0, height = 0;
  // Samples of a pixel in the file, 8 bits each: 1 grey, 2 grey and alpha,
  // 3 RGB, 4 RGB and alpha.
  int channels = 0;
  // The bitmap's: ieGray8 for grey kept as it is, else ieRGB24 (alpha in its
  // alpha channel).
  TIEPixelFormat format = ieRGB24;
};

// The inflated rows of Layout: a filter byte and the samples of each row.
int64_t PNGInflatedBytes(const TPNGWholeLayout& Layout);

// Whether the rows are laid out in the picture's own memory: the file's
// colour samples are the bitmap's (RGB, with or without alpha, which goes to
// the alpha channel; or grey kept as it is). The bitmap is then allocated
// with PNGRoomAfterRows bytes of room (TIEBitmap::AllocateForRowWrites), for
// the rows as inflated and the file's data gathered after them.
bool PNGRowsInPlace(const TPNGWholeLayout& Layout);
int64_t PNGRoomAfterRows(const TPNGWholeLayout& Layout, int64_t RowLen);

enum class TPNGWholeOutcome {
  kRead,      // every row is in the bitmap
  kDeclined,  // left to libpng's reading: the bitmap holds nothing of use
  kAborted,   // the caller asked to stop
};

// Reads the pixel data of a picture of Layout whose first data chunk's data
// begin at DataAt in Stream (its length and type the 8 bytes before), into
// Bitmap, allocated for it with AllocateForRowWrites (and its alpha channel
// for alpha). The chunks after the data are checked up to the end chunk; on
// kRead, End is where the file ends, after that chunk. The stream's position
// is left undefined.
TPNGWholeOutcome ReadPNGWholeData(TStream* Stream, int64_t DataAt, const TPNGWholeLayout& Layout, TIEBitmap* Bitmap,
                                  TIOProgressRec& Progress, int64_t& End);
