// TIFF files: the page reader (strips and tiles; none, CCITT fax, PackBits,
// LZW, deflate and JPEG compression), the page writer, page counting and
// the content tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/io/IEFormats.h"
#include "imaging/io/IELoadOutcome.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;

// Reads page Params->TiffImageIndex of the TIFF stream at the stream's
// position (Params null: only PageCount). PageCount receives the number of
// pages in the chain. ParamsOnly fills Params and decodes nothing. AlphaMask
// receives the alpha samples (created when null and the page has alpha,
// unless NoAlpha). RelativeOffsets counts offsets from the header's position.
// Thumbnail: the read of an embedded thumbnail (pages over 400 pixels are
// refused, pages without a size are read). A page that cannot be read is
// refused through Progress with its reason; damage met
// in its data keeps the rows above it and is reported as a fault with its
// row (Progress.ReportFault).
void ReadTIFFStream(TIEBitmap* Bitmap, TStream* Stream, int32_t& PageCount, TIOParamsVals* Params,
                    TIOProgressRec& Progress, bool ParamsOnly, std::unique_ptr<TIEMask>& AlphaMask,
                    bool RelativeOffsets, bool NoAlpha, bool Thumbnail);

// The number of pages at the stream's position.
int32_t CountTIFFImages(TStream* Stream);
// The number of pages of a file; 0 when it cannot be read.
int32_t CountTIFFFileImages(const std::string& FileName);

// "II" or "MM" with a first-directory offset inside the stream (and, for
// "MM", not 0xBA at position 8). The position is restored.
bool IsTIFFStream(TStream* Stream);
// Whether a file beginning with Head's bytes can be a TIFF the reader reads:
// after the stream header the load skips, if there is one, a byte-order mark,
// a version other than the 64-bit form's and a first directory past the
// header. Where that directory lies is not asked: most writers put it after
// the pixels, far beyond any first bytes.
bool IsTIFFHeader(TStream* Head);
// A TIFF-structured camera-RAW file (digital negative, colour filter array
// or linear raw photometric, or a small TIFF/EP page with sub-directories).
// The position is restored.
bool IsRAWTIFFStream(TStream* Stream);

// Writes one little-endian page. Insert false: a new TIFF at the stream's
// position; Insert true: the stream holds a TIFF from position 0 and the
// page is linked into its chain at Params.TiffImageIndex (past the last
// page: appended). Bitmap null: a page of tags only. Params' photometric,
// samples, bits and compression are adjusted to what was written. Offsets
// count from the stream's beginning. Returns the pages of the stream after
// the write (0 when an insert finds no little-endian TIFF). A short write
// sets the abort flag, and then no directory is written.
int32_t WriteTIFFStream(TStream* Stream, bool Insert, TIEBitmap* Bitmap, TIOParamsVals& Params,
                        TIOProgressRec& Progress);

// Makes Params ask for what a saved file holds: old-style JPEG (6), which
// a page of a loaded file may report and which only the EXIF thumbnail
// page is meant to carry, becomes LZW (5), or the current JPEG compression
// (7) without an LZW encoder, as many readers refuse old-style JPEG pages.
void UseSavedTIFFCompression(TIOParamsVals& Params);

// Why a TIFF page did not load whole (TIEReason of ieftTIFF), worded by
// TIFFReasonText. A fault in a page's data names the row where it was met
// (Numbers[0], counted from 0) and the page's height (Numbers[1]), and,
// where the decoder gave rows below it that are shown (more than the row
// itself), the rows shown (Numbers[2]; 0 where those below are blank).
// A page refused for its header names its size (Numbers[0] x Numbers[1]),
// or the samples per pixel it holds and those its colours need; one refused
// for a kind of page this program does not read, the number its field
// gives.
enum class TTiffReason : int32_t {
  DataEndsEarly = 1,  // its data end inside the row
  CodingError,        // codes its coding does not have
  CorruptData,        // data found corrupt where the row cannot be told (JPEG data, a checksum)
  NoStripListed,      // the row's strip is missing from the page's list
  NoTileListed,       // the row's tile is missing from the page's list
  NoPixels,           // refused: a size of no pixels
  SizeOutOfRange,     // refused: a size past what any file holds
  NoColourMap,        // refused: a palette page without its colour map
  TooFewSamples,      // refused: fewer samples per pixel than its colours need
  ImpossibleDepth,    // refused: samples of a depth no TIFF file has
  NoSamples,          // refused: no samples per pixel
  DepthsListedFewer,  // refused: more samples per pixel than depths listed
  TooManySamples,     // refused: more samples per pixel than read here
  UnreadCompression,  // refused: a compression writers use and no decoder here reads
  UnknownCompression,  // refused: a compression of no known kind
  FloatSamples,        // refused: floating-point samples
  ComplexSamples,      // refused: complex samples
  UnreadDepth,         // refused: samples of a depth not read here
  UnreadColourSpace,   // refused: a colour space writers use and no conversion here reads
  UnknownColourSpace,  // refused: a colour space of no known kind
  BlocksPastEnd,       // refused: every strip (Numbers[0] 0) or tile (1) lies past the end
  LibraryMissing,      // refused: the deflate library cannot be used here
  OldJPEGTilesAcross,  // refused: old-style JPEG data in tiles side by side
  OldJPEGPastEnd,      // refused: old-style JPEG data past the end of the file
  OldJPEGOtherSize,    // refused: a page of one size whose JPEG data hold a smaller picture
  DirectoryPastEnd,    // refused: the first directory lies past the end of the file
  BigTIFF,             // refused: a BigTIFF file
  UnreadLayout,        // refused: Numbers[0] samples of Numbers[1] bits, photometric Numbers[2], not read
  TileSize,            // refused: tiles of Numbers[0] x Numbers[1] pixels, a size no file has
  NoPage,              // refused: a header that points at no directory
  NoSuchPage,          // refused: page Numbers[0] asked of a file of Numbers[1]
  MixedDepths,         // refused: samples of different depths
  OldJPEGNotJPEG,      // refused: old-style JPEG data that are no JPEG data
  ThumbnailTooLarge,   // refused: a thumbnail claiming more than a thumbnail's size
  // Writing:
  NotTIFFToAddTo,      // a page inserted into data that are no TIFF file of the writer's byte order
};
TIEReason TIFFReason(TTiffReason Reason, int64_t First = 0, int64_t Second = 0, int64_t Third = 0,
                     int64_t Fourth = 0);
std::string TIFFReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language = {});
// Every reason's words, and their translations' keys.
std::span<const TIEReasonWords> TIFFReasonWords();

// How the input/output component runs this format.
TIEFormatHandler TIFFFormatHandler();

struct TIEExifStreamCodec;
// The reader and writer as the codec of the EXIF block's TIFF stream.
TIEExifStreamCodec TIFFExifStreamCodec();
