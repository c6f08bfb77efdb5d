#include "imaging/io/ExifBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <exception>
#include <mutex>

#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/ByteReader.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/model/IESharedRoutines.h"
#include "imaging/model/Rotation.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEMarkerList.h"
#include "imaging/model/TIEMask.h"
#include "rtl/Exception.h"
#include "rtl/TStream.h"

namespace {

constexpr uint8_t kAPP1 = 0xE1;
// TIFF compression 6: old-style JPEG, as EXIF thumbnails are stored.
constexpr uint8_t kThumbnailCompression = 6;

std::mutex codec_lock;
// The TIFF reader and writer, until another codec is installed.
TIEExifStreamCodec& InstalledCodec() {
  static TIEExifStreamCodec codec = TIFFExifStreamCodec();
  return codec;
}

// A copy, so that a codec installed meanwhile does not change under a call.
TIEExifStreamCodec CurrentCodec() {
  std::lock_guard<std::mutex> hold(codec_lock);
  return InstalledCodec();
}

// A progress record over a flag of its own: the codec's failures are the
// block's business, not those of the load that met the block.
// A read of the block's own: damage met in a thumbnail's data fails it.
struct LocalProgress {
  bool aborted = false;
  TIEFaultLog faults;
  TIOProgressRec rec;
  LocalProgress() {
    rec.Aborting = &aborted;
    rec.Faults = &faults;
  }
  bool Failed() const { return aborted || faults.First().has_value(); }
};

// One read of the codec from the stream's start; false when it failed,
// whether it says so through the flag or by raising.
bool RunRead(const TIEExifStreamCodec& codec, TStream& stream, TIEBitmap* bitmap,
             TIOParamsVals& params, bool params_only) {
  LocalProgress progress;
  try {
    stream.SetPosition(0);
    codec.Read(&stream, bitmap, params, progress.rec, params_only);
  } catch (const std::exception&) {
    return false;
  }
  return !progress.Failed();
}

// The turn that takes an upright picture back to how an orientation says
// it is stored: the quarter turns undo each other, every other orientation
// undoes itself.
int32_t StoredOrientation(int32_t Orientation) {
  switch (Orientation) {
    case 6: return 8;
    case 8: return 6;
    case 2: case 3: case 4: case 5: case 7: return Orientation;
    default: return 1;
  }
}

}  // namespace

void SetExifStreamCodec(TIEExifStreamCodec Codec) {
  std::lock_guard<std::mutex> hold(codec_lock);
  InstalledCodec() = std::move(Codec);
}

TIEExifStreamCodec ExifStreamCodec() { return CurrentCodec(); }

bool IsExifBlock(const uint8_t* Buffer, int32_t Length) {
  // "Exif" before the first zero byte; the sixth byte is padding.
  return Buffer && Length >= kExifHeaderLength && std::memcmp(Buffer, "Exif", 5) == 0;
}

int32_t IndexOfExifMarker(const TIEMarkerList& Markers) {
  // Told apart by the name alone: a cut block is still the EXIF marker (and
  // goes with a reset of the fields); an XMP packet begins with its URI.
  for (int32_t i = 0; i < Markers.GetCount(); ++i)
    if (Markers.GetMarkerType(i) == kAPP1 && Markers.GetMarkerLength(i) >= 4 &&
        std::memcmp(Markers.GetMarkerData(i), "Exif", 4) == 0)
      return i;
  return -1;
}

bool ParseExifBlock(const uint8_t* Buffer, int32_t Length, TIOParamsVals& Params) {
  if (!IsExifBlock(Buffer, Length)) return false;
  const TIEExifStreamCodec codec = CurrentCodec();
  if (!codec.Read) return false;

  TMemoryStream stream;
  stream.WriteBuffer(Buffer + kExifHeaderLength, Length - kExifHeaderLength);

  // The parameters first, into a record of their own. A stream the reader
  // cannot make sense of is no EXIF data: the record's defaults must not
  // pass for the camera's values.
  TIOParamsVals fresh(nullptr);
  if (!RunRead(codec, stream, nullptr, fresh, true)) return false;
  CopyExifFields(fresh, Params);
  Params.EXIFHasData = 1;

  // Then the thumbnail: the stream's second page.
  if (!Params.EXIFThumbnail) Params.EXIFThumbnail = std::make_unique<TIEBitmap>();
  TIEBitmap* thumbnail = Params.EXIFThumbnail.get();
  thumbnail->FreeImage(true);
  fresh.SetImageIndex(1);
  // A page that states a size beyond a thumbnail's is not decoded at all;
  // one whose coded data give such a size (an old-style JPEG page states
  // none) is dropped once decoded.
  fresh.Width = fresh.Height = 0;
  const bool stated = RunRead(codec, stream, nullptr, fresh, true);
  if (stated && !ExifThumbnailSizeAllowed(fresh.Width, fresh.Height)) return true;
  // Half a thumbnail is worse than none: whoever asks for it gets the image.
  if (!RunRead(codec, stream, thumbnail, fresh, false) ||
      !ExifThumbnailSizeAllowed(thumbnail->Width(), thumbnail->Height()))
    thumbnail->FreeImage(true);
  if (!thumbnail->IsEmpty()) ApplyExifOrientation(thumbnail, Params.TiffOrientation());
  return true;
}

bool BuildExifBlock(TIOParamsVals& Params, std::vector<uint8_t>& Out) {
  Out.clear();
  const TIEExifStreamCodec codec = CurrentCodec();
  if (!codec.Write) return false;

  TMemoryStream stream;
  LocalProgress progress;
  try {
    codec.Write(&stream, false, nullptr, Params, progress.rec);
    TIEBitmap* thumbnail = Params.EXIFThumbnail.get();
    if (!progress.aborted && thumbnail && !thumbnail->IsEmpty()) {
      TIOParamsVals page(nullptr);
      page.SetImageIndex(1);
      page.TiffCompression = kThumbnailCompression;
      stream.SetPosition(0);
      // The thumbnail was turned upright when the block was read; it is
      // stored as the orientation says the picture is stored, or readers
      // would turn it once more.
      const int32_t stored = StoredOrientation(Params.EXIFOrientation());
      if (stored == 1) {
        codec.Write(&stream, true, thumbnail, page, progress.rec);
      } else {
        TIEBitmap turned;
        turned.Assign(thumbnail);
        ApplyExifOrientation(&turned, stored);
        codec.Write(&stream, true, &turned, page, progress.rec);
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  if (progress.aborted || stream.Size() == 0) return false;

  const auto* tiff = static_cast<const uint8_t*>(stream.Memory());
  Out.reserve(static_cast<size_t>(kExifHeaderLength + stream.Size()));
  Out.assign({'E', 'x', 'i', 'f', 0, 0});
  Out.insert(Out.end(), tiff, tiff + stream.Size());
  return true;
}

int64_t FindTiffHeader(TStream* Stream) {
  constexpr int64_t kSearched = 131072;
  const int64_t start = Stream->Position(), size = Stream->Size();
  const formats::TByteReader b =
      formats::TByteReader::FromStream(Stream, std::clamp<int64_t>(size - start, 0, kSearched));
  Stream->SetPosition(start);
  const int64_t got = static_cast<int64_t>(b.Size());
  // Each place that could start a header: byte order, magic number and the
  // first directory's offset, read in the order the first two bytes name.
  for (int64_t i = 0; i + 8 <= got; ++i) {
    formats::TByteReader h(b.Here() + i, 8);
    char order[2];
    h.Bytes(order, 2);
    const bool mm = std::memcmp(order, "MM", 2) == 0;
    if (!mm && std::memcmp(order, "II", 2) != 0) continue;
    h.SetBigEndian(mm);
    const uint32_t magic = h.U16();
    const uint32_t offset = h.U32();
    if (static_cast<int32_t>(offset) >= 0 && offset < size &&
        (magic == 42 || magic == 0x4F52 || magic == 0x5352))
      return i;
  }
  return -1;
}

bool ReadExifFromTiffStream(TStream* Stream, TIOParamsVals& Params) {
  const int64_t start = Stream->Position();
  TIOParamsVals fresh(nullptr);
  if (!Params.EXIFThumbnail) Params.EXIFThumbnail = std::make_unique<TIEBitmap>();
  TIEBitmap* thumbnail = Params.EXIFThumbnail.get();
  thumbnail->FreeImage(true);
  auto read = [&](TIEBitmap* bitmap, bool params_only) {
    LocalProgress progress;
    int32_t pages = 0;
    std::unique_ptr<TIEMask> alpha;
    Stream->SetPosition(start);
    try {
      ReadTIFFStream(bitmap, Stream, pages, &fresh, progress.rec, params_only, alpha,
                     /*RelativeOffsets=*/true, /*NoAlpha=*/true, /*Thumbnail=*/true);
    } catch (const std::exception&) {
      return false;
    }
    return !progress.Failed();
  };
  read(nullptr, true);
  CopyExifFields(fresh, Params);
  Params.EXIFHasData = 1;
  // Page 0 of a camera file is mostly the picture itself, beyond a
  // thumbnail's size: then page 1 is the thumbnail.
  auto all_zero = [](TIEBitmap* b) {
    for (int32_t y = 0; y < b->Height(); ++y) {
      const uint8_t* row = b->GetScanline(y);
      for (int64_t i = 0; i < b->RowLen(); ++i)
        if (row[i]) return false;
    }
    return true;
  };
  fresh.SetImageIndex(0);
  if (!read(thumbnail, false) || thumbnail->IsEmpty() || all_zero(thumbnail)) {
    thumbnail->FreeImage(true);
    fresh.SetImageIndex(1);
    if (!read(thumbnail, false) || thumbnail->IsEmpty() || all_zero(thumbnail)) thumbnail->FreeImage(true);
  }
  Stream->SetPosition(start);
  return true;
}

void CopyExifFields(const TIOParamsVals& Source, TIOParamsVals& Target) {
  const TIOParamsVals& s = Source;
  TIOParamsVals& t = Target;
  t.EXIFImageDescription = s.TiffImageDescription;
  t.EXIFMake = s.EXIFMake;
  t.EXIFModel = s.EXIFModel;
  t.SetEXIFOrientation(s.EXIFOrientation());
  t.SetEXIFXResolution(s.EXIFXResolution());
  t.SetEXIFYResolution(s.EXIFYResolution());
  t.EXIFResolutionUnit = s.EXIFResolutionUnit;
  t.EXIFSoftware = s.EXIFSoftware;
  t.EXIFArtist = s.EXIFArtist;
  t.EXIFDateTime = s.EXIFDateTime;
  t.EXIFCopyright = s.EXIFCopyright;
  t.EXIFWhitePoint = s.EXIFWhitePoint;
  t.EXIFPrimaryChromaticities = s.EXIFPrimaryChromaticities;
  t.EXIFYCbCrCoefficients = s.EXIFYCbCrCoefficients;
  t.EXIFYCbCrPositioning = s.EXIFYCbCrPositioning;
  t.EXIFReferenceBlackWhite = s.EXIFReferenceBlackWhite;
  t.EXIFXPTitle = s.EXIFXPTitle;
  t.EXIFXPComment = s.EXIFXPComment;
  t.EXIFXPAuthor = s.EXIFXPAuthor;
  t.EXIFXPKeywords = s.EXIFXPKeywords;
  t.EXIFXPSubject = s.EXIFXPSubject;
  // The EXIF sub-directory.
  t.EXIFExposureTime = s.EXIFExposureTime;
  t.EXIFFNumber = s.EXIFFNumber;
  t.EXIFExposureProgram = s.EXIFExposureProgram;
  t.EXIFISOSpeedRatings = s.EXIFISOSpeedRatings;
  t.EXIFExifVersion = s.EXIFExifVersion;
  t.EXIFFlashPixVersion = s.EXIFFlashPixVersion;
  t.EXIFDateTimeOriginal = s.EXIFDateTimeOriginal;
  t.EXIFDateTimeDigitized = s.EXIFDateTimeDigitized;
  t.EXIFCompressedBitsPerPixel = s.EXIFCompressedBitsPerPixel;
  t.EXIFShutterSpeedValue = s.EXIFShutterSpeedValue;
  t.EXIFApertureValue = s.EXIFApertureValue;
  t.EXIFBrightnessValue = s.EXIFBrightnessValue;
  t.EXIFExposureBiasValue = s.EXIFExposureBiasValue;
  t.EXIFMaxApertureValue = s.EXIFMaxApertureValue;
  t.EXIFSubjectDistance = s.EXIFSubjectDistance;
  t.EXIFMeteringMode = s.EXIFMeteringMode;
  t.EXIFLightSource = s.EXIFLightSource;
  t.EXIFFlash = s.EXIFFlash;
  t.EXIFFocalLength = s.EXIFFocalLength;
  t.EXIFSubsecTime = s.EXIFSubsecTime;
  t.EXIFSubsecTimeOriginal = s.EXIFSubsecTimeOriginal;
  t.EXIFSubsecTimeDigitized = s.EXIFSubsecTimeDigitized;
  t.EXIFColorSpace = s.EXIFColorSpace;
  t.EXIFPixelXDimension = s.EXIFPixelXDimension;
  t.EXIFPixelYDimension = s.EXIFPixelYDimension;
  t.EXIFRelatedSoundFile = s.EXIFRelatedSoundFile;
  t.EXIFFocalPlaneXResolution = s.EXIFFocalPlaneXResolution;
  t.EXIFFocalPlaneYResolution = s.EXIFFocalPlaneYResolution;
  t.EXIFFocalPlaneResolutionUnit = s.EXIFFocalPlaneResolutionUnit;
  t.EXIFExposureIndex = s.EXIFExposureIndex;
  t.EXIFSensingMethod = s.EXIFSensingMethod;
  t.EXIFFileSource = s.EXIFFileSource;
  t.EXIFSceneType = s.EXIFSceneType;
  t.EXIFUserCommentCode = s.EXIFUserCommentCode;
  t.EXIFUserComment = s.EXIFUserComment;
  t.EXIFMakerNote.Assign(s.EXIFMakerNote);
}

void ParamsAfterRotation(TIOParamsVals& Params, double Angle, TRGB Background, int32_t Width,
                         int32_t Height) {
  if (std::fmod(Angle, 360) == 0) return;
  TIEBitmap* thumbnail = Params.EXIFThumbnail.get();
  if (thumbnail && !thumbnail->IsEmpty()) {
    ApplyExifOrientation(thumbnail, StoredOrientation(Params.EXIFOrientation()));
    RotateBitmap(thumbnail, false, nullptr, Background, Angle);
  }
  Params.SetEXIFOrientation(1);
  if (Params.EXIFPixelXDimension > 0 && Params.EXIFPixelYDimension > 0) {
    Params.EXIFPixelXDimension = Width;
    Params.EXIFPixelYDimension = Height;
  }
}
