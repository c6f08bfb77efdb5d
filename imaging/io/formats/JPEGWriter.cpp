// The JPEG writer: a bitmap written as one JPEG stream through the library,
// in order or, for a large picture, with the work that splits on the pool
// (JPEGBandWriter.h).
#include "imaging/io/formats/JPEG.h"

#include <memory>
#include <vector>

#include "imaging/io/ConvertScanlineICC.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/JPEGBandWriter.h"
#include "imaging/io/formats/JPEGLibrary.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/TStream.h"

using namespace jpeg_library;

namespace {

struct CompressHolder {
  jpeg_compress_struct cinfo{};
  bool created = false;
  ~CompressHolder() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};


}  // namespace

void WriteJPEGStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                     TIOProgressRec& Progress, bool PlainCMYK) {
  if (!Bitmap || Bitmap->Width() == 0 || Bitmap->Height() == 0)
    return Progress.Refuse(IECommonReason(TIECommonReason::NothingToSave));
  // The library codes no side longer than this.
  constexpr int32_t kMostSide = 65500;
  if (Bitmap->Width() > kMostSide || Bitmap->Height() > kMostSide)
    return Progress.Refuse(IECommonReason(TIECommonReason::PictureTooLargeForFormat, ieftJPEG, Bitmap->Width(),
                                          Bitmap->Height(), kMostSide));
  // A marker segment counts its own two length bytes in 16 bits: a longer
  // payload cannot be written without corrupting the file, so the save is
  // refused before anything is written.
  for (int32_t i = 0; i < Params.JpegMarkerList.GetCount(); ++i)
    if (Params.JpegMarkerList.GetMarkerType(i) != kAPP14 &&
        Params.JpegMarkerList.GetMarkerLength(i) > kMaxMarkerPayload) {
      Progress.Refuse(JPEGReason(TJpegReason::MarkerTooLong));
      throw EIEJpegException("Marker payload longer than 65533 bytes");
    }

  // Other pixel formats are written from a 24-bit copy: the caller's image
  // stays as it is.
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* image = Bitmap;
  if (Bitmap->PixelFormat() != ieRGB24) {
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(Bitmap);
    copy->RemoveAlphaChannel();
    copy->ConvertFormat(ieRGB24);
    image = copy.get();
  }

  auto err = std::make_unique<ErrorMgr>();
  InitErrorMgr(*err, Progress.Aborting);
  auto dest = std::make_unique<DestMgr>();
  CompressHolder c;
  j_compress_ptr cinfo = &c.cinfo;
  cinfo->err = &err->pub;
  auto fail = [&] {
    Progress.Refuse(JPEGReason(TJpegReason::EncodeFailed));
    throw EIEJpegException(err->text);
  };
  if (!GuardCreateCompress(cinfo, err.get())) fail();
  c.created = true;
  SetStreamDestination(cinfo, dest.get(), Stream, Progress.Aborting);
  if (Progress.IsAborting()) return;

  const int32_t w = image->Width(), h = image->Height();
  cinfo->image_width = static_cast<JDIMENSION>(w);
  cinfo->image_height = static_cast<JDIMENSION>(h);
  const uint8_t space = Params.JpegColorSpace;
  const bool cmyk_in = space == 3 || space == 4;
  CompressSettings s{};
  s.components = cmyk_in ? 4 : 3;
  s.in_space = cmyk_in ? JCS_CMYK : JCS_EXT_BGR;
  switch (space) {
    case 1: s.jpeg_space = JCS_GRAYSCALE; break;
    case 2: s.jpeg_space = JCS_YCbCr; break;
    case 3: s.jpeg_space = JCS_CMYK; break;
    case 4: s.jpeg_space = JCS_YCCK; break;
    default: s.jpeg_space = JCS_RGB; break;
  }
  auto density = [](int32_t dpi, int32_t fallback) {
    const int32_t v = dpi == 0 ? fallback : dpi;
    return static_cast<UINT16>(v < 0 ? 0 : v > 65535 ? 65535 : v);
  };
  s.dpi_x = density(Params.DpiX(), DefaultDpiX);
  s.dpi_y = density(Params.DpiY(), DefaultDpiY);
  s.dct = DctMethod(Params.JpegDCTMethod);
  s.optimize = Params.JpegOptimalHuffman != 0;
  s.smoothing = Params.JpegSmooth < 0 ? 0 : Params.JpegSmooth > 100 ? 100 : Params.JpegSmooth;
  s.quality = Params.JpegQuality < 0 ? 0 : Params.JpegQuality > 100 ? 100 : Params.JpegQuality;
  s.jfif = space == 3;
  s.progressive = Params.JpegProgressive != 0;
  if (!GuardSetupCompress(cinfo, err.get(), &s)) fail();
  // The library writes its own APP14 (Adobe) marker where one is needed.
  const auto write_markers = [&] {
    for (int32_t i = 0; i < Params.JpegMarkerList.GetCount(); ++i) {
      const uint8_t code = Params.JpegMarkerList.GetMarkerType(i);
      if (code == kAPP14) continue;
      if (!GuardWriteMarker(cinfo, err.get(), code, Params.JpegMarkerList.GetMarkerData(i),
                            static_cast<unsigned int>(Params.JpegMarkerList.GetMarkerLength(i))))
        return false;
    }
    return true;
  };
  // A large picture's work that splits is spread over the pool; the file is
  // the same.
  if (TJPEGBandWriter::Fits(s, image)) {
    TJPEGBandWriter bands(cinfo, s, image, Progress);
    switch (bands.Write(write_markers)) {
      case TJPEGBandWriter::TOutcome::Written:
      case TJPEGBandWriter::TOutcome::Stopped: return;
      case TJPEGBandWriter::TOutcome::Failed: fail(); break;
      case TJPEGBandWriter::TOutcome::NotTaken: break;
    }
  }
  if (!GuardStartCompress(cinfo, err.get())) fail();
  if (!write_markers()) fail();

  std::vector<uint8_t> buffer(cmyk_in ? static_cast<size_t>(w) * 4 : 0);
  Progress.Per1 = 100.0 / h;
  Progress.Val = 0;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = image->GetScanline(y);
    if (cmyk_in) {
      // Inverted CMYK (255 = no ink), as the library's CMYK files hold it.
      ConvertScanlineICC(row, 1, buffer.data(), &Params, w, 2);
      if (PlainCMYK)
        for (uint8_t& b : buffer) b = static_cast<uint8_t>(255 - b);
      row = buffer.data();
    }
    if (!GuardWriteRow(cinfo, err.get(), row)) fail();
    ++Progress.Val;
    if (Progress.fOnProgress) Progress.Report(Progress.Val);
    if (Progress.IsAborting()) break;
  }
  if (!Progress.IsAborting() && !GuardFinishCompress(cinfo, err.get())) fail();
}
