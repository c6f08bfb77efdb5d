// PCX images and DCX files (a page table followed by PCX images): readers,
// writers, the DCX test and page count.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/io/IEFormats.h"

class TStream;
class TIEBitmap;
class TIOParamsVals;

// Reads a PCX image of Size bytes (header included) at the stream's position.
void ReadPCXStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, int64_t Size,
                   TIOProgressRec& Progress, bool ParamsOnly);
// Writes Bitmap by BitsPerSample x SamplesPerPixel: 1 bit (black and white),
// 16 colours in four planes, 256 colours or 24 bits; other depths in the
// nearest of these, and two colours other than black and white as 256.
void WritePCXStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress);

// The DCX magic and a page table whose offsets lie inside the stream; the
// position is kept.
bool IsDCXStream(TStream* Stream);
// The number of pages in the table; the position is kept.
int32_t CountDCXImages(TStream* Stream);
// Reads page DcxImageIndex (a negative one reads the first); a page the
// table does not list is refused.
void ReadDCXStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                   TIOProgressRec& Progress, bool ParamsOnly);
// Rewrites the stream's DCX (an empty stream is one without pages) with
// Bitmap inserted as page DcxImageIndex; an index past the last page adds
// the page at the end.
void WriteDCXStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress);

// Why a PCX image is refused, beside the reasons any reader gives (those of
// a DCX file's page included).
enum class TPcxReason : int32_t {
  NoPlanes = 1,       // a header that gives the pixels no planes
  NoBits,             // a header that gives the pixels no bits
  LayoutOfOnePlane,   // one plane of Numbers[0] bits, a layout not read
  LayoutOfOneBit,     // Numbers[0] planes of one bit
  Layout,             // Numbers[0] planes of Numbers[1] bits
  UnknownEncoding,    // encoding Numbers[0], neither plain nor run-length: none a PCX file has
  NoSize,             // a width and height (Numbers[0], Numbers[1]) no picture has
  LineTooShort,       // lines of Numbers[0] bytes for rows of Numbers[1] pixels of Numbers[2] bits
  PaletteMissing,     // a 256-colour image whose palette does not follow its rows
  // Writing a DCX page:
  NotDCXToAddTo,      // the data the page is added to are no DCX file
  TooManyPages,       // a file of all the Numbers[0] pages a DCX file holds
  // Reading a DCX page:
  NoSuchPage,         // page Numbers[0] asked of a file of Numbers[1]
};
TIEReason PCXReason(TPcxReason Reason, int64_t First = 0, int64_t Second = 0, int64_t Third = 0);
std::string PCXReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language = {});

TIEFormatHandler PCXFormatHandler();
TIEFormatHandler DCXFormatHandler();
