// PNG files through libpng: reader (with the alpha channel), writer (with
// an optional mask as alpha) and the signature test. Library errors never
// travel as C++ exceptions through libpng's frames: each call into it is
// guarded at the boundary. The library is opened at the first PNG written,
// or read whose chunks before the pixel data are not of the usual kinds
// (PNGHeader.h; the pixel data are read without it, PNGData.h); where it
// cannot be, both refuse the work (the abort flag set) and say why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/io/IEFormats.h"
#include "imaging/io/IELoadOutcome.h"
#include "rtl/Exception.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;

// The platform's error for an image that cannot be encoded.
RTL_EXCEPTION(EInvalidGraphic, Exception);

// Reads a PNG stream at its position into Bitmap (alpha in its alpha
// channel) and Params. Bad or truncated data are refused through Progress,
// with their reason; data
// damaged after some rows keep them, and the fault is reported with the
// row where it was met.
// OwnBackground, when given, tells whether the file names a background.
void ReadPNGStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                   TIOProgressRec& Progress, bool ParamsOnly, bool* OwnBackground = nullptr);

// Writes Bitmap as PNG by BitsPerSample and SamplesPerPixel of Params, with
// AlphaMask (null, or full: no alpha) as transparency. A library error
// raises EInvalidGraphic("Error on creating PNG"); a short write sets the
// abort flag. The caller's bitmap is never changed.
void WritePNGStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress, TIEMask* AlphaMask);

// Reads 8 bytes: true when the first four are the PNG signature's; moves
// the stream back by 8.
bool IsPNGStream(TStream* Stream);

// Why a PNG file did not load whole (TIEReason of ieftPNG), worded by
// PNGReasonText. A chunk is named (Name) by its type where that is one a
// writer writes: a type damaged in the file names nothing, and the words
// then say "a chunk".
enum class TPngReason : int32_t {
  DataEndsEarly = 1,      // refused: the data end before the first row
  DataEndsBeforeLastRow,  // the file is cut inside its image data
  EndsBeforeEndChunk,     // every row is there; the file ends before its end chunk
  ChunkChecksum,          // a chunk's checksum does not match its bytes
  BrokenChunkType,        // a chunk whose type is not four letters
  UnknownCriticalChunk,   // a chunk of no kind the format has, which the picture needs
  ChunkTooLong,           // a chunk claiming more bytes than the format allows
  UnknownFilter,          // a row coded with a filter the format does not have
  NoHeader,               // no header chunk
  NoPalette,              // no palette chunk
  ChunkOutOfPlace,        // a chunk where the format does not allow it
  BadHeader,              // a header chunk of values no file has
  BadPalette,             // a palette chunk of values no file has
  ImageDataEndEarly,      // the compressed image data end before the last row
  TooMuchImageData,       // the image data hold more than the rows
  CorruptImageData,       // the compressed image data are corrupt
  ChunkBroken,            // a chunk that breaks the format's rules
  Structure,              // any other break of the format's rules
  LibraryMissing,         // refused: the coding library cannot be used here
};
TIEReason PNGReason(TPngReason Reason);
std::string PNGReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language = {});

// How the input/output component runs this format.
TIEFormatHandler PNGFormatHandler();
