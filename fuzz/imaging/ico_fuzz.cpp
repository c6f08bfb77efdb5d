// Fuzz target: the icon and cursor tests, counter and readers on arbitrary
// bytes; an image that loads is written as a two-image icon and read back.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "NamedOutcome.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/ICO.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEMask.h"
#include "rtl/TStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // The same bytes are loaded once as an icon and once as a cursor, each through the check that a
  // failed load names its reason.
  LoadNamingItsReason(Data, Size, ieftICO);
  LoadNamingItsReason(Data, Size, ieftCUR);
  TIEMemStream stream(Data, static_cast<int64_t>(Size));
  (void)IsICOStream(&stream);
  (void)IsCURStream(&stream);
  (void)CountICOImages(&stream);
  // The content tests and the image counter must leave the stream where they found it.
  if (stream.Position() != 0) __builtin_trap();
  for (const bool cursor : {false, true}) {
    TIOParamsVals params(nullptr);
    // Selects image 0 or 1 by the parity of Size, for both the icon and the cursor index.
    params.IcoImageIndex = params.CurImageIndex = static_cast<int32_t>(Size % 2);
    TIEBitmap bitmap;
    bool aborted = false;
    TIOProgressRec progress;
    progress.Aborting = &aborted;
    std::unique_ptr<TIEMask> mask;
    stream.SetPosition(0);
    if (cursor)
      ReadCURStream(&stream, &bitmap, params, false, mask, progress, false);
    else
      ReadICOStream(&stream, &bitmap, params, false, mask, progress, false);
    if (aborted || bitmap.IsEmpty()) continue;
    if (mask && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height())) __builtin_trap();
    // Pixel formats other than 24-bit RGB or 1-bit mono are converted to 24-bit RGB before
    // writing.
    if (bitmap.PixelFormat() != ieRGB24 && bitmap.PixelFormat() != ieMono1) bitmap.ConvertFormat(ieRGB24);
    TMemoryStream out;
    TIOParamsVals wp(nullptr);
    wp.IcoSizes = {};
    // Size picks the first image's size: the width is 1..40 and the height 1..33, so Size 45 gives
    // 6 by 13.
    wp.IcoSizes[0] = {static_cast<int32_t>(1 + Size % 40), static_cast<int32_t>(1 + Size % 33)};
    wp.IcoSizes[1] = {16, 16};
    static const int kBits[] = {1, 4, 8, 24, 32, 0};
    // The first bit count uses Size % 6 and the second uses (Size / 6) % 6, so both draw from
    // kBits, 0 included, independently.
    wp.IcoBitCount[0] = kBits[Size % 6];
    wp.IcoBitCount[1] = kBits[(Size / 6) % 6];
    WriteICOStream(&out, &bitmap, wp, 1, wp.IcoBitCount, wp.IcoSizes, progress);
    if (aborted) __builtin_trap();
    // Each of the two written images is read back by index and must have the width requested for
    // it.
    for (int k = 0; k < 2; ++k) {
      out.SetPosition(0);
      TIEBitmap again;
      TIOParamsVals rp(nullptr);
      rp.IcoImageIndex = k;
      std::unique_ptr<TIEMask> m2;
      ReadICOStream(&out, &again, rp, false, m2, progress, false);
      if (aborted || again.Width() != wp.IcoSizes[static_cast<size_t>(k)][0]) __builtin_trap();
    }
  }
  return 0;
}
