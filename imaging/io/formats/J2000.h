// JPEG-2000 files (JP2 boxes) and bare code streams (J2K) through
// OpenJPEG: the two content tests, one reader for both, and the writer.
// Library errors come back as return values at the bridge; no C++ exception
// crosses the library's frames.
#pragma once

#include <cstdint>

#include "imaging/io/IEFormats.h"

class TStream;
class TIEBitmap;
class TIOParamsVals;

// The 12-byte JP2 signature box at the position; the position is restored.
bool IsJP2Stream(TStream* Stream);
// SOC followed by SIZ at the position; the position is restored.
bool IsJ2KStream(TStream* Stream);

// Reads either format at the stream's position into an ieRGB24 bitmap (an
// ieMono1 one for a single component of one bit), with an alpha channel
// when the file has an opacity component: the one its channel definitions
// name, else the one after the colours (grey and alpha, three colours and
// alpha). Each component's samples are scaled by its own precision: more
// than 8 bits keep their top 8 bits, fewer are scaled to the full 0..255
// range. Grey, RGB, YCbCr (sYCC and e-sYCC) and CMYK colours are read;
// other colour spaces, and colours that lack components, are refused with
// a reason that names them. Fills Width, Height, BitsPerSample,
// SamplesPerPixel (of the colours), J2000ColorSpace (CMYK reads as RGB)
// and the default resolution. Bad data, or an image larger than the data
// could plausibly describe, set the abort flag.
// Damage is pixels lost, never the library's words: data it refuses are
// decoded again as far as they go, and tiles it never meets are left
// blank; the picture is kept, the load refused saying what was lost, and
// ValidRows holds the rows from the top that whole tiles cover.
void ReadJ2000Stream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                     TIOProgressRec& Progress, bool ParamsOnly);

// The writer's formats.
enum : int32_t { ieJ2000JP2 = 0, ieJ2000J2K = 1 };

// Writes an ieRGB24 or ieMono1 bitmap as a JP2 file or a J2K code stream at
// the stream's position: grey (J2000ColorSpace 0, and always for ieMono1,
// as one bit) or RGB (1 and 2) components of 8 bits. J2000Rate below 1 is
// the size of the result as a fraction of the raw samples' size; 1 and
// above is lossless.
// The alpha channel of a picture that is not wholly opaque is written as one
// more 8-bit component, named opacity in a JP2 file's channel definitions.
// J2000ProgressionOrder 0 is layer-resolution-component-position, 1
// resolution-layer-component-position. Params is left as it is. An encoder
// failure or a short write sets the abort flag.
void WriteJ2000Stream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                      TIOProgressRec& Progress, int32_t Format);

// How the input/output component runs the two formats.
TIEFormatHandler JP2FormatHandler();
TIEFormatHandler J2KFormatHandler();
