// How the input/output component runs TIFF.
#include "imaging/io/ExifBlock.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/model/TIEMask.h"
#include "rtl/ByteOrder.h"
#include "rtl/TStream.h"

namespace {

// A writer puts the directory after the pixels: a file cut short has a
// sound header pointing past its end, or a directory the end cuts. Such a
// file shows itself as TIFF (its byte order mark and the version 42 leave
// no doubt), so its refusal says why rather than leave the file to pass for
// an encrypted one, or name a size of no pixels or a page of no data that
// only the entries cut off would have given. Whether the first directory
// runs past the end of the file.
bool FirstDirectoryCut(TStream* Stream, int64_t Start) {
  uint8_t h[8] = {};
  Stream->SetPosition(Start);
  if (Stream->Read(h, 8) != 8) return false;
  const bool little = h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0;
  const bool big = h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42;
  if (!little && !big) return false;
  const uint32_t first = little ? LoadLE32(h + 4) : LoadBE32(h + 4);
  if (first < 8) return false;
  const int64_t at = Start + int64_t{first}, size = Stream->Size();
  if (at + 2 > size) return true;
  uint8_t n[2] = {};
  Stream->SetPosition(at);
  if (Stream->Read(n, 2) != 2) return true;
  const int64_t entries = little ? LoadLE16(n) : LoadBE16(n);
  return at + 2 + 12 * entries > size;
}

}  // namespace

TIEFormatHandler TIFFFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftTIFF;
  h.Read = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
              TIOProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask) {
    int32_t pages = 0;
    const int64_t start = Stream->Position();
    // Offsets count from the stream's beginning, as the writer writes them.
    ReadTIFFStream(Bitmap, Stream, pages, &Params, Progress, ParamsOnly, AlphaMask,
                   /*RelativeOffsets=*/false, /*NoAlpha=*/false, /*Thumbnail=*/false);
    if (Progress.IsAborting() && Progress.RefusalReason && FirstDirectoryCut(Stream, start))
      Progress.Refuse(TIFFReason(TTiffReason::DirectoryPastEnd));
  };
  h.Write = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIOProgressRec& Progress) {
    UseSavedTIFFCompression(Params);
    WriteTIFFStream(Stream, false, Bitmap, Params, Progress);
  };
  h.Test = [](TStream* Stream) { return IsTIFFStream(Stream) && !IsRAWTIFFStream(Stream); };
  // A camera-RAW page or a directory past the first bytes is read too when
  // the file is named as a TIFF.
  h.HeaderTest = IsTIFFHeader;
  // Right after the fixed header checks.
  h.DetectOrder = 10;
  h.AbortBeforeOpen = false;
  h.TellsViewDpi = 2;
  h.SaveFormats = 0;
  h.CountImages = CountTIFFFileImages;
  h.StreamHeaderTag = "TIFF";
  h.ReasonText = TIFFReasonText;
  h.ReasonWords = TIFFReasonWords();
  return h;
}

TIEExifStreamCodec TIFFExifStreamCodec() {
  TIEExifStreamCodec c;
  // The block's pages: the first has tags only, the second is the
  // thumbnail; both are read as a thumbnail page may be (no size needed).
  c.Read = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIOProgressRec& Progress,
              bool ParamsOnly) {
    int32_t pages = 0;
    std::unique_ptr<TIEMask> alpha;
    Stream->SetPosition(0);
    ReadTIFFStream(Bitmap, Stream, pages, &Params, Progress, ParamsOnly, alpha,
                   /*RelativeOffsets=*/false, /*NoAlpha=*/true, /*Thumbnail=*/true);
  };
  c.Write = [](TStream* Stream, bool Insert, TIEBitmap* Bitmap, TIOParamsVals& Params,
               TIOProgressRec& Progress) { WriteTIFFStream(Stream, Insert, Bitmap, Params, Progress); };
  return c;
}
