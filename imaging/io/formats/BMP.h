// Windows and OS/2 device-independent bitmaps (.bmp, .dib, .rle): reader,
// writer, and the run-length row encoders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/IEFormats.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;

// Reads a bitmap at the stream's position into Bitmap and Params. DataSize is
// the bitmap's size in the stream (0: up to the stream's end); NoFileHeader:
// the stream starts at the information header. AlphaMask receives the alpha
// of a 32-bit bitmap that carries a usable one (unless NoAlpha). Bad or
// unsupported data are refused through Progress, with their reason.
void ReadBMPStream(TStream* Stream, TIEBitmap* Bitmap, int64_t DataSize, bool NoAlpha,
                   std::unique_ptr<TIEMask>& AlphaMask, bool NoFileHeader, bool ParamsOnly,
                   TIOProgressRec& Progress, TIOParamsVals& Params);

// Writes Bitmap as a bitmap file by BitsPerSample, SamplesPerPixel,
// BmpVersion and BmpCompression of Params; a picture with alpha under the
// version 5 header, whose masks name the alpha byte.
void WriteBMPStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress);

// One row of palette indexes as run-length codes ending with 00 00;
// returns the number of bytes appended.
int64_t BMPEncodeRLE8Row(const uint8_t* Indexes, int32_t Width, std::vector<uint8_t>& Out);
// The same for indexes 0..15, two pixels a byte.
int64_t BMPEncodeRLE4Row(const uint8_t* Indexes, int32_t Width, std::vector<uint8_t>& Out);

// Why a bitmap is refused, beside the reasons any reader gives.
enum class TBmpReason : int32_t {
  BitmapArray = 1,     // an OS/2 array of bitmaps
  NoFileHeader,        // the information header without the file header
  Depth,               // pixels of Numbers[0] bits, a depth bitmaps have but not read here
  HoldsJPEG,           // compression 4: a JPEG file inside
  HoldsPNG,            // compression 5: a PNG file inside
  CompressionDepth,    // compression Numbers[0] that pixels of Numbers[1] bits cannot have
  UnknownCompression,  // compression Numbers[0], which no bitmap has
  HeaderTooShort,      // an information header of Numbers[0] bytes
  NoSize,              // a width and height (Numbers[0], Numbers[1]) no picture has
  OS2RunLength24,      // compression 4 after an OS/2 2.x header: 24-bit run lengths
  OS2Huffman,          // compression 3 of one bit after an OS/2 2.x header: Huffman 1D
  UnreadCompression,   // compression Numbers[0], of bitmaps writers made, not read here
  ImpossibleDepth,     // pixels of Numbers[0] bits, a depth no bitmap has
  // Faults met in run-length codes, the rows above them kept:
  MoveOutOfPicture,      // a move past the last row or past a row's end
  RunLengthEndMissing,   // data that end after the last row, without the end code
  RunLengthPastLastRow,  // codes that go on past the last row
  RunLengthRowEndsEarly,  // in codes of no move, a row ended before its last pixel
  PixelOffsetInHeaders,   // a pixel offset inside the file or information header
  RunLengthPastEndCode,   // data of the file's own that go on after the end code
  PixelsPastLastRow,      // plain rows that leave more than a row of the file's data after the last
  RowsPastWholeFile,      // plain rows that need more than a file as long as its file header says holds
  CoreHeaderDepth,        // an OS/2 1.x header giving pixels of Numbers[0] bits, which it does not hold
  // A header of Numbers[0] bytes, a size of no Windows header, whose palette
  // or masks read after it do not end where the pixels begin.
  HeaderSizeMisplacesColours,
};
TIEReason BMPReason(TBmpReason Reason, int64_t First = 0, int64_t Second = 0);
std::string BMPReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language = {});

// How the input/output component runs this format.
TIEFormatHandler BMPFormatHandler();
