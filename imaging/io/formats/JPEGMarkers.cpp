// What a JPEG stream's markers tell apart from its pixels: the content
// test, the stream's length, the ICC profile of the APP2 chunks, the IPTC
// and EXIF blocks, and the markers a read keeps.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/io/ExifBlock.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/ByteReader.h"
#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/JPEGPictureRead.h"
#include "imaging/io/formats/StreamPositionGuard.h"
#include "imaging/model/IESharedRoutines.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/Numeric.h"
#include "rtl/TStream.h"

using namespace jpeg_library;

// ---- content test, length, ICC profile

namespace {

// The length that follows a segment's marker, which counts its own two
// bytes; -1 when the data end inside it.
int64_t ReadSegmentLength(TStream* Stream) {
  formats::TByteReader field = formats::TByteReader::FromStream(Stream, 2);
  const uint16_t len = field.U16BE();
  return field.Failed() ? -1 : len;
}

}  // namespace

int64_t IsJPEGStream(TStream* Stream) {
  formats::TStreamPositionGuard keep(Stream);
  uint8_t b[102];
  int64_t n;
  try {
    n = Stream->Read(b, sizeof b);
  } catch (...) {
    return -1;
  }
  for (int64_t i = 0; i < 100 && i + 2 < n; ++i)
    if (b[i] == 0xFF && b[i + 1] == kSOI && b[i + 2] == 0xFF) return keep.Start() + i;
  // A start of image at the very start followed by stray bytes before the
  // first marker: the codec skips them with a warning, as other readers do.
  // Only at the start, and only with a marker behind the stray bytes, so
  // that two such bytes inside another format's header do not count.
  if (n >= 4 && b[0] == 0xFF && b[1] == kSOI)
    for (int64_t i = 2; i + 1 < n; ++i)
      if (b[i] == 0xFF && b[i + 1] >= 0xC0 && b[i + 1] <= 0xFE && b[i + 1] != kSOI) return keep.Start();
  return -1;
}

int64_t MeasureJPEGStream(TStream* Stream) {
  formats::TStreamPositionGuard keep(Stream);
  TIEBufferedReadStream r(Stream, 8192);
  uint8_t b = 0;
  while (r.Read(&b, 1) == 1) {
    if (b != 0xFF) continue;
    if (r.Read(&b, 1) != 1) break;
    if (b == kEOI) break;
    if ((b >= 0xC0 && b <= 0xCF) || (b >= 0xDA && b <= 0xFE)) {
      const int64_t len = ReadSegmentLength(&r);
      if (len < 0) break;
      if (len < 2) continue;
      r.Seek(len - 2, soCurrent);
      if (r.Position() >= r.Size()) break;
    }
  }
  return std::min(r.Position(), r.Size()) - keep.Start();
}

namespace {

// An APP2 segment's payload holds a chunk of the picture's profile:
// "ICC_PROFILE\0", the 1-based sequence number, the count, then its part.
// The chunks are taken in the file's order and joined in sequence order.
class TICCChunks {
 public:
  // False once every chunk of the count is in: the rest go unread.
  bool Add(const uint8_t* Payload, size_t Size) {
    formats::TByteReader seg(Payload, Size);
    // A chunk numbered 0 or too short to hold its header is not one: it is
    // dropped instead of being stored before the first slot.
    char name[12];
    seg.Bytes(name, sizeof name);
    const int32_t seq = seg.U8(), count = seg.U8();
    if (seg.Failed() || std::memcmp(name, "ICC_PROFILE", 12) != 0 || seq == 0) return true;
    if (static_cast<int32_t>(chunks_.size()) < seq) chunks_.resize(static_cast<size_t>(seq));
    if (chunks_[seq - 1].empty()) ++kept_;
    chunks_[seq - 1].assign(seg.Here(), seg.Here() + seg.Remaining());
    return kept_ < count;
  }
  // The joined profile becomes Params' input profile; nothing when no chunk
  // held any of it.
  void StoreIn(TIOParamsVals& Params) const {
    std::vector<uint8_t> profile;
    for (const auto& c : chunks_) profile.insert(profile.end(), c.begin(), c.end());
    if (!profile.empty())
      Params.GetInputICCProfile()->LoadFromBuffer(profile.data(), static_cast<int64_t>(profile.size()));
  }

 private:
  std::vector<std::vector<uint8_t>> chunks_;
  int32_t kept_ = 0;
};

}  // namespace

void ReadJPEGICCProfile(TStream* Stream, TIOParamsVals& Params) {
  formats::TStreamPositionGuard keep(Stream);
  TIEBufferedReadStream r(Stream, 8192);
  TICCChunks chunks;
  uint8_t b = 0;
  while (r.Read(&b, 1) == 1) {
    if (b != 0xFF) continue;
    if (r.Read(&b, 1) != 1) break;
    const uint8_t m = b;
    if (m <= 0xBF || (m >= 0xD0 && m <= 0xD8) || m == 0xFF) {
      // Not a segment: a byte of entropy-coded data, a restart marker, the
      // start of image or fill bytes.
      if (m == 0xFF) r.Seek(-1, soCurrent);
      continue;
    }
    // The profile belongs to the header: scanning the coded data behind the
    // first scan for it would cost a read of every byte of the file.
    if (m == kEOI || m == 0xDA) break;
    const int64_t len = ReadSegmentLength(&r);
    if (len < 0) break;
    if (len < 2) continue;
    if (m != kAPP2) {
      r.Seek(len - 2, soCurrent);
      if (r.Position() >= r.Size()) break;
      continue;
    }
    formats::TByteReader seg = formats::TByteReader::FromStream(&r, len - 2);
    if (static_cast<int64_t>(seg.Size()) != len - 2) break;
    if (!chunks.Add(seg.Here(), seg.Remaining())) break;
  }
  chunks.StoreIn(Params);
}

// The profile from the header's APP2 segments, as the read kept them while
// reading it: the same segments a scan of the stream finds, without reading
// the stream's start again.
void jpeg_library::ReadSavedICCProfile(TIOParamsVals& Params) {
  TICCChunks chunks;
  const TIEMarkerList& kept = Params.JpegMarkerList;
  for (int32_t i = 0; i < kept.GetCount(); ++i)
    if (kept.GetMarkerType(i) == kAPP2 &&
        !chunks.Add(kept.GetMarkerData(i), static_cast<size_t>(kept.GetMarkerLength(i))))
      break;
  chunks.StoreIn(Params);
}

namespace {

// The EXIF block of the first APP1 marker that holds one (an XMP packet
// may come first). A JFIF density of 1 x 1 only gives the pixels' aspect:
// the camera's resolution then stands; any other density wins over it.
void ReadExifMetadata(TIEBitmap* Bitmap, TIOParamsVals& Params, bool Decoded) {
  const int32_t app1 = IndexOfExifMarker(Params.JpegMarkerList);
  if (app1 < 0) return;
  const int32_t dpi_x = Params.DpiX(), dpi_y = Params.DpiY();
  if (!ParseExifBlock(Params.JpegMarkerList.GetMarkerData(app1),
                      Params.JpegMarkerList.GetMarkerLength(app1), Params))
    return;
  if (dpi_x == 1 && dpi_y == 1) {
    const double f = Params.EXIFResolutionUnit == 3 ? 2.54 : 1;
    Params.SetDpiX(static_cast<int32_t>(Trunc(Params.EXIFXResolution() * f)));
    Params.SetDpiY(static_cast<int32_t>(Trunc(Params.EXIFYResolution() * f)));
  } else {
    Params.SetDpiX(dpi_x);
    Params.SetDpiY(dpi_y);
  }
  // Only pixels this read decoded are turned: after a parameters-only read,
  // or one that failed before decoding, the bitmap still holds the caller's
  // image. Once turned, the picture stands upright, and its orientation
  // says so: saved again, no reader turns it a second time.
  if (Params.EnableAdjustOrientation && Decoded && Bitmap && !Bitmap->IsEmpty()) {
    ApplyExifOrientation(Bitmap, Params.EXIFOrientation());
    Params.SetEXIFOrientation(1);
  }
}

}  // namespace

// The markers, also after an error: every kept one but the first APP0 (the
// JFIF header), and but one the read stopped inside. Once the profile was
// applied, its APP2 markers go.
void jpeg_library::KeepMarkers(TPictureRead& r, bool created, bool ApplyICC) {
  TIOParamsVals& Params = r.params;
  const bool applied = ApplyICC && r.cms && Params.GetInputICCProfile()->Applied();
  if (applied) Params.GetInputICCProfile()->FreeTransform();
  if (!created) return Params.JpegMarkerList.Clear();
  const int32_t cut = r.err->segment_open ? Params.JpegMarkerList.GetCount() - 1 : -1;
  bool first_app0 = true;
  Params.JpegMarkerList.DeleteMarkersWhere([&](int32_t Index, uint8_t Code) {
    if (Index == cut) return true;
    if (Code == kAPP0 && first_app0) {
      first_app0 = false;
      return true;
    }
    return applied && Code == kAPP2;
  });
}

// The IPTC block of the first APP13 marker and the EXIF block.
void jpeg_library::ReadMarkerMetadata(TIEBitmap* Bitmap, TIOParamsVals& Params, bool Decoded) {
  const int32_t iptc = Params.JpegMarkerList.IndexOf(kAPP13);
  if (iptc >= 0)
    Params.IPTCInfoList.LoadFromBuffer(Params.JpegMarkerList.GetMarkerData(iptc),
                                       Params.JpegMarkerList.GetMarkerLength(iptc));
  ReadExifMetadata(Bitmap, Params, Decoded);
}
