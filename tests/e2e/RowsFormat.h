// A picture format of the tests' own, read by the program as one of its
// built-in formats: each file says how many rows its reader gives and how
// many it vouches for, so that the open road is seen to show the rows a
// decoder gave and to tell the verdict whatever the real readers do.
//
// A file (extension ".rows") is the letters "ROWS", then one byte each:
// width, height, the rows the file vouches for (ValidRows), the rows its
// reader gives (DecodedRows), and flags: 1 the rows count from the bottom
// up, 2 a fault after the last row (the picture whole but the file
// flagged). The rows given are red, the rest black; the reader reports its
// fault at the first row not vouched for, as the data ran out there.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/io/IEFormats.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/TStream.h"

namespace rows_format {

constexpr int32_t kTypeId = 0x7E57;
constexpr uint8_t kFromBottom = 1;
constexpr uint8_t kFaultAfterPicture = 2;
// What the reader reports: any reader's words, in every language.
inline TIEReason Reason() { return IECommonReason(TIECommonReason::DataEndsBeforeLastRow); }

inline std::vector<uint8_t> File(uint8_t Width, uint8_t Height, uint8_t Valid, uint8_t Decoded, uint8_t Flags = 0) {
  return {'R', 'O', 'W', 'S', Width, Height, Valid, Decoded, Flags};
}

inline void Read(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly, TIOProgressRec& Progress,
                 std::unique_ptr<TIEMask>&) {
  uint8_t h[9];
  if (Stream->Read(h, 9) != 9 || std::memcmp(h, "ROWS", 4) != 0 || h[4] == 0 || h[5] == 0) {
    Progress.Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
    return;
  }
  const int32_t width = h[4], height = h[5], valid = h[6], decoded = h[7];
  const bool bottom_up = (h[8] & kFromBottom) != 0;
  Params.Width = width;
  Params.Height = height;
  Params.BitsPerSample = 8;
  Params.SamplesPerPixel = 3;
  Params.SetDpiX(72);
  Params.SetDpiY(72);
  if (ParamsOnly) return;
  Bitmap->Allocate(width, height, ieRGB24);
  for (int32_t i = 0; i < height; ++i) {
    const int32_t y = bottom_up ? height - 1 - i : i;
    auto* row = reinterpret_cast<TRGB*>(Bitmap->GetScanline(y));
    const TRGB colour = i < decoded ? MakeRGBTriple(255, 0, 0) : MakeRGBTriple(0, 0, 0);
    for (int32_t x = 0; x < width; ++x) row[x] = colour;
  }
  Params.DecodedRows = decoded;
  Params.RowsFromBottom = bottom_up;
  if (valid < height || (h[8] & kFaultAfterPicture) != 0) Progress.ReportFault(Reason(), valid);
}

// Registers the format once for the test program's life (the registry keeps
// built-in handlers to the end).
inline void Register() {
  static const bool registered = [] {
    TIEFormatHandler handler;
    handler.TypeId = kTypeId;
    handler.Read = &Read;
    RegisterFormatHandler(handler);
    TIOFormatEntry entry;
    entry.TypeId = kTypeId;
    entry.Description = "Rows Test";
    entry.ExtensionList = "ROWS";
    entry.IsBuiltIn = true;
    entry.ReadProc = [](TStream*, TIEBitmap*, TIOParamsVals&, bool, TIOProgressRec&) {};
    RegisterFormat(entry);
    return true;
  }();
  (void)registered;
}

}  // namespace rows_format
