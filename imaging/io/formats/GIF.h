// GIF (87a and 89a): one frame read into a bitmap, a single-frame writer,
// frame counting and removal, and how the input/output component composes
// the frames of an animation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/io/IEFormats.h"
#include "imaging/model/IEPixelTypes.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;
class TGIFPlaces;
class TGIFCoverFrame;

// Where a frame's image descriptor places it on the logical screen, and
// its size.
struct TGIFFrameRect {
  uint16_t left = 0, top = 0, width = 0, height = 0;
};

// The logical screen as a file's header gives it.
struct TGIFScreen {
  std::string version;
  int32_t width = 0, height = 0, ratio = 0;
  // The global table's entry at the header's index; black without one.
  TRGB background{0, 0, 0};
};

// Where reads of the frames in turn go on from, so that a read of each
// frame does not pass over all the frames before it again.
struct TGIFResume {
  int64_t position = 0;  // of the blocks of frame `frame` in the stream; 0: none yet
  int32_t frame = 0;
  // The logical screen's colour table, read once with the file's header.
  std::vector<TRGB> global;
  int32_t global_bits = 0;
  // The logical screen, as the first read gives it the record; none: its
  // header was not read.
  std::optional<TGIFScreen> screen;
  // Where the first read, from the start, gives each frame's place as it
  // meets its descriptor; none: nowhere.
  TGIFPlaces* places = nullptr;
  // Where the first read tells each frame's place and control flags, with
  // where its blocks begin, as it meets its descriptor; none: nowhere.
  TGIFCoverFrame* cover = nullptr;
};

// Decodes frame GifImageIndex of the GIF at the stream's position. FrameCount
// receives the number of image descriptors met. Unless WithoutMask, Mask gets
// the frame's transparency (0 = transparent), or null when nothing is
// transparent. Bad data are refused through Progress, with their reason, or
// reported as a fault at their row. With Resume, the place of the
// blocks after the frame read is left in it; a read given a place there
// starts at it, with the frame it names, and stops after the frame asked
// for: it neither counts the frames nor gathers the comments of the file,
// which the first read, from the start, did. With Resume too, a frame asked
// for of no pixels (0 wide or high) is not refused: the bitmap is left as it
// was, the frame's parameters told.
void ReadGIFStream(TStream* Stream, TIEBitmap* Bitmap, int32_t& FrameCount, bool WithoutMask,
                   std::unique_ptr<TIEMask>& Mask, bool ParamsOnly, TIOProgressRec& Progress,
                   TIOParamsVals& Params, TGIFResume* Resume = nullptr);

// Writes Bitmap as a complete single-frame GIF at the stream's position.
void WriteGIFStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress);
// Creates (or truncates) the file and writes one frame.
void WriteGIFFile(const std::string& FileName, TIEBitmap* Bitmap, TIOParamsVals& Params,
                  TIOProgressRec& Progress);

// Rebuilds the file without frame Index (and its graphic control extension),
// as version 89a, writing it back when SaveBack is set; returns the number of
// frames kept. Index -1 removes nothing: the result is the frame count. A
// file that cannot be opened raises; one that is not a GIF gives 0.
int32_t DeleteGIFImage(const std::string& FileName, int32_t Index, bool SaveBack);

// How the input/output component runs this format: a load composes the
// frames of an animation up to the one asked for.
// Why a GIF file is refused, beside the reasons any reader gives.
enum class TGifReason : int32_t {
  UndefinedCode = 1,       // image data holding a code that stands for nothing
  EmptyImage,              // an image of Numbers[0] x Numbers[1] pixels, one of them 0
  NoPixels,                // image data that give no pixel
  DataPastLastPixel,       // image data whose codes go on past the frame's last pixel
  DataEndsAfterLastPixel,  // a file that ends inside image data after the frame's last pixel
  IndexPastTable,          // image data holding an index past the Numbers[0] colours of the table
};
TIEReason GIFReason(TGifReason Reason, int64_t First = 0, int64_t Second = 0);
std::string GIFReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language = {});

TIEFormatHandler GIFFormatHandler();
