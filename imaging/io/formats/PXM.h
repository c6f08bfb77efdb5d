// The portable any-map files (PBM, PGM and PPM, text and binary) and the
// wireless bitmap (WBMP, type 0): readers, writers and the content test.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/io/IEFormats.h"

class TStream;
class TIEBitmap;
class TIOParamsVals;

// The next header token: a comment ("#" and the rest of its line, trimmed),
// or a run of ASCII letters and digits (the character after it consumed);
// empty at the end of the stream.
std::string ReadPXMToken(TStream* Stream);
// "P1" to "P6" with a positive width and height; the position is kept.
bool IsPXMStream(TStream* Stream);
// Reads any of the six kinds; keeps the comments in PxmComments.
void ReadPXMStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   TIOProgressRec& Progress);
// Writes "P4", "P5" or "P6" by the image and BitsPerSample, SamplesPerPixel:
// "P5" only for a grey picture, "P4" only for black and white, unless the
// record's FileName (the file being written) is a ".pgm" or ".pbm" name,
// which asks for that kind at that depth.
void WritePXMStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress);

// A multi-byte integer of a wireless bitmap (7 bits a byte, at most 4 bytes).
uint32_t ReadWBMPInteger(TStream* Stream);
void ReadWBMPStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                    TIOProgressRec& Progress);
void WriteWBMPStream(TStream* Stream, TIEBitmap* Bitmap, TIOProgressRec& Progress);

// Why an any-map is refused, beside the reasons any reader gives. A
// wireless bitmap has none of its own: without a signature, a file that is
// not one reads as none.
enum class TPxmReason : int32_t {
  NegativeNumber = 1,  // a header of a negative width, height or maximum
  NoSize,              // a header of a width or height of 0
  Maximum,             // a maximum of 0, or above 16 bits
  PixelsPastLastRow,   // binary data that go on past the last row, into no other picture
};
TIEReason PXMReason(TPxmReason Reason);
std::string PXMReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language = {});

TIEFormatHandler PXMFormatHandler();
TIEFormatHandler WBMPFormatHandler();
