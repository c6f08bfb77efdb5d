// JPEG-2000 files (JP2 boxes) and bare code streams (J2K) through
// OpenJPEG: the two content tests, one reader for both, and the writer.
// Library errors come back as return values at the bridge; no C++ exception
// crosses the library's frames.
#pragma once

#include <cstdint>
#include <string>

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

// Why a JPEG-2000 file or code stream is refused, beside the reasons any
// reader gives; both forms' reasons are of the code stream's format.
enum class TJ2000Reason : int32_t {
  LibraryMissing = 1,     // the coding library cannot be used here
  CodeStreamMissing,      // a JP2 file without its code stream
  NoSizeMarker,           // a code stream that does not begin with its size marker
  SizeMarkerCut,          // data that end inside the size marker
  ComponentCount,         // a size marker of Numbers[0] components, none or too many
  NoPixels,               // a size marker that gives the picture no pixels
  NoTileSize,             // a size marker that gives the tiles no size
  FirstTileBeside,        // a first tile that does not hold the picture's first pixel
  NoSamplingStep,         // a component of no sampling step
  TooManyTiles,           // Numbers[0] x Numbers[1] tiles, more than the Numbers[2] allowed
  TilesBeyondData,        // Numbers[0] tiles, more than the data can hold
  TileGridTooLarge,       // Numbers[0] tiles that need Numbers[1] MB, for Numbers[2] KB of data
  // The library's errors, told in our words:
  Undecodable,            // a code stream that cannot be decoded, of no fault known
  DataCut,                // data that end before the picture is complete
  NoStartMarker,          // a code stream that does not begin with its start marker
  SizeMarkerMalformed,    // a size marker of values that describe no picture
  ComponentPrecision,     // a component of more bits than a code stream may have
  ComponentStep,          // a component of a sampling step no code stream has
  ImageHeaderBox,         // a malformed image header box
  NoSuchComponent,        // a colour component named that the picture does not have
  MainHeaderLacksMarker,  // a main header without a marker every code stream has
  TilePartHeader,         // a malformed tile-part header
  CodingParameters,       // coding parameters of values the format does not allow
  BoxMalformed,           // a malformed box of a JP2 file
  MarkerSegment,          // a malformed marker segment
  CorruptData,            // corrupt coded data
  // Pixels lost:
  ComponentsNotDecoded,   // colour components that did not decode
  TileMissing,            // one tile of Numbers[0] missing
  TilesMissing,           // Numbers[0] tiles of Numbers[1] missing
  // Colours not read:
  UnreadSpace,            // a colour space of the enumerated code Numbers[0]
  OtherSpace,             // a colour space the library names and this reader does not read
  TooFewComponents,       // colours that take Numbers[0] components of the Numbers[1] there are
  // Writing:
  EncodeFailed,           // a picture the library could not code
};
TIEReason J2000Reason(TJ2000Reason Reason, int64_t First = 0, int64_t Second = 0, int64_t Third = 0);
std::string J2000ReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language = {});

// How the input/output component runs the two formats.
TIEFormatHandler JP2FormatHandler();
TIEFormatHandler J2KFormatHandler();
