// The JPEG format in the input/output component: a load refused with the
// reason its damage gives, a save with the IPTC and EXIF blocks rebuilt.
// The reader, the writer and the library's bridge live in the JPEG*.cpp
// files beside this one.
#include "imaging/io/formats/JPEG.h"

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/io/ExifBlock.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/ByteReader.h"
#include "imaging/io/formats/JPEGLibrary.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEMask.h"
#include "rtl/TStream.h"

using namespace jpeg_library;

// ---- the format in the input/output component

namespace {

void ReadJPEGForComponent(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                          bool ParamsOnly, TIOProgressRec& Progress,
                          std::unique_ptr<TIEMask>& AlphaMask) {
  // Several images in one stream may each carry a 12-byte "JFIF" header with
  // the length of the data behind it.
  const int64_t start = Stream->Position();
  formats::TByteReader h = formats::TByteReader::FromStream(Stream, 12);
  char tag[5];
  h.Bytes(tag, sizeof tag);
  h.Skip(3);
  const uint32_t len = h.U32LE();
  int64_t end = -1;
  if (!h.Failed() && std::memcmp(tag, "JFIF", 5) == 0) {
    end = start + 12 + len;
  } else {
    Stream->SetPosition(start);
  }
  // The faults its decoders meet are reported as they are met; the load's
  // verdict is made of the first of them.
  ReadJPEGStream(Stream, nullptr, Bitmap, Params, Progress, ParamsOnly, /*RawYCbCr=*/false,
                 /*ReadMetadata=*/true, /*InvertCMYK=*/false, /*ApplyICC=*/true);
  if (end >= 0) Stream->SetPosition(end);
}

void WriteJPEGForComponent(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                           TIOProgressRec& Progress) {
  // The IPTC records travel as the APP13 marker, rebuilt when the user
  // changed them or when nothing else would carry them.
  TIEIPTCInfoList& iptc = Params.IPTCInfoList;
  TIEMarkerList& markers = Params.JpegMarkerList;
  // A rebuilt block that no marker segment can carry leaves the one the
  // list holds: put in, it would fail this save and every later one.
  auto put = [&markers](uint8_t Code, int32_t At, const std::vector<uint8_t>& Block) {
    if (Block.size() > static_cast<size_t>(kMaxMarkerPayload)) return;
    if (At >= 0)
      markers.SetMarker(At, Code, Block.data(), static_cast<int32_t>(Block.size()));
    else
      markers.AddMarker(Code, Block.data(), static_cast<int32_t>(Block.size()));
  };
  if (iptc.UserChanged() || (iptc.GetCount() > 0 && markers.GetCount() == 0)) {
    const std::vector<uint8_t> block = iptc.SaveToBuffer(true);
    const int32_t at = markers.IndexOf(kAPP13);
    if (block.empty()) {
      if (at >= 0) markers.DeleteMarker(at);
    } else {
      put(kAPP13, at, block);
    }
  }
  // The EXIF block, built from the fields, takes the place of the one the
  // file came with; an XMP packet in another APP1 marker stays.
  if (Params.EXIFHasData) {
    std::vector<uint8_t> block;
    if (BuildExifBlock(Params, block)) put(kAPP1, IndexOfExifMarker(markers), block);
  }
  WriteJPEGStream(Stream, Bitmap, Params, Progress);
}

}  // namespace

TIEFormatHandler JPEGFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftJPEG;
  h.Read = ReadJPEGForComponent;
  h.Write = WriteJPEGForComponent;
  h.StreamHeaderTag = "JFIF";
  h.Test = [](TStream* Stream) { return IsJPEGStream(Stream) >= 0; };
  // The reader looks for the start of image where the test does, in the
  // first hundred bytes.
  h.HeaderTest = h.Test;
  // After the portable any-map test, before JPEG-2000.
  h.DetectOrder = 140;
  h.AbortBeforeOpen = true;
  h.TellsViewDpi = 2;
  // The writer converts a copy itself.
  h.SaveFormats = 0;
  h.ReasonText = JPEGReasonText;
  return h;
}
