/*
 * Holds the load and save parameters of a TImagoIO and, for the fields a reader fills or a writer
 * changes, two extra copies that tell values the caller set apart from values a file left. Left is
 * each field's value as last noted, and Chosen the last value the caller set. NoteCallerChoices
 * and NoteCodecDone update these copies, and ResetPerLoad puts back the chosen value of every
 * field that still holds what the file left. The resolution setters pass each new value on to the
 * owner's attached view. Assign copies all of this, owned profiles, thumbnail and marker lists
 * included, while AssignCompressionInfo copies only the coding settings.
 */
#include "imaging/io/TIOParamsVals.h"

#include "imaging/io/ExifBlock.h"
#include "imaging/io/IEIOTypes.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEView.h"
#include "rtl/Clock.h"
#include "rtl/Numeric.h"

// The fields a reader fills from its file or a writer changes to say what
// it wrote, and that a writer or the save-parameter dialog reads: depth and
// layout, the compression and version the file had, palette, transparency,
// backgrounds, positions and resolution.
struct TIOParamsVals::TFileFields {
  int32_t BitsPerSample = 0, SamplesPerPixel = 0;
  uint8_t TiffCompression = 0, TiffPhotometric = 0;
  int32_t TiffPlanarConfig = 0, TiffXPos = 0, TiffYPos = 0, TiffPageNumber = 0, TiffPageCount = 0,
          TiffFillOrder = 0;
  int32_t GifXPos = 0, GifYPos = 0, GifDelayTime = 0;
  uint8_t GifTransparent = 0, GifInterlaced = 0, GifAction = 0;
  TRGB GifTranspColor{}, GifBackground{};
  uint8_t JpegColorSpace = 0, JpegProgressive = 0, J2000ColorSpace = 0;
  int32_t PcxVersion = 0;
  uint8_t PcxCompression = 0, BmpVersion = 0, BmpCompression = 0;
  int32_t CurXHotSpot = 0, CurYHotSpot = 0;
  uint8_t PngInterlaced = 0;
  TRGB PngBackground{};
  int32_t TgaXPos = 0, TgaYPos = 0;
  uint8_t TgaCompressed = 0, TgaGrayLevel = 0;
  TRGB TgaBackground{};
  double TgaAspectRatio = 0, TgaGamma = 0;
  TDateOrToday TgaDate;
  uint8_t PdfCompression = 0;
  std::vector<TRGB> ColorMap;
  // Copies of dpi_x_, dpi_y_, exif_x_resolution_, exif_y_resolution_ and orientation_, which are
  // held outside the public fields.
  int32_t dpi_x = 0, dpi_y = 0;
  double exif_x_resolution = 0, exif_y_resolution = 0;
  int32_t orientation = 0;
};

// Hands V each file field as (current value, chosen copy, left copy). A field added to TFileFields
// must also be visited here, or it is never recorded as chosen and never restored.
template <typename Visit>
void TIOParamsVals::VisitFileFields(Visit&& V) {
  TFileFields &c = *chosen_, &l = *left_;
  V(BitsPerSample, c.BitsPerSample, l.BitsPerSample);
  V(SamplesPerPixel, c.SamplesPerPixel, l.SamplesPerPixel);
  V(TiffCompression, c.TiffCompression, l.TiffCompression);
  V(TiffPhotometric, c.TiffPhotometric, l.TiffPhotometric);
  V(TiffPlanarConfig, c.TiffPlanarConfig, l.TiffPlanarConfig);
  V(TiffXPos, c.TiffXPos, l.TiffXPos);
  V(TiffYPos, c.TiffYPos, l.TiffYPos);
  V(TiffPageNumber, c.TiffPageNumber, l.TiffPageNumber);
  V(TiffPageCount, c.TiffPageCount, l.TiffPageCount);
  V(TiffFillOrder, c.TiffFillOrder, l.TiffFillOrder);
  V(GifXPos, c.GifXPos, l.GifXPos);
  V(GifYPos, c.GifYPos, l.GifYPos);
  V(GifDelayTime, c.GifDelayTime, l.GifDelayTime);
  V(GifTransparent, c.GifTransparent, l.GifTransparent);
  V(GifInterlaced, c.GifInterlaced, l.GifInterlaced);
  V(GifAction, c.GifAction, l.GifAction);
  V(GifTranspColor, c.GifTranspColor, l.GifTranspColor);
  V(GifBackground, c.GifBackground, l.GifBackground);
  V(JpegColorSpace, c.JpegColorSpace, l.JpegColorSpace);
  V(JpegProgressive, c.JpegProgressive, l.JpegProgressive);
  V(J2000ColorSpace, c.J2000ColorSpace, l.J2000ColorSpace);
  V(PcxVersion, c.PcxVersion, l.PcxVersion);
  V(PcxCompression, c.PcxCompression, l.PcxCompression);
  V(BmpVersion, c.BmpVersion, l.BmpVersion);
  V(BmpCompression, c.BmpCompression, l.BmpCompression);
  V(CurXHotSpot, c.CurXHotSpot, l.CurXHotSpot);
  V(CurYHotSpot, c.CurYHotSpot, l.CurYHotSpot);
  V(PngInterlaced, c.PngInterlaced, l.PngInterlaced);
  V(PngBackground, c.PngBackground, l.PngBackground);
  V(TgaXPos, c.TgaXPos, l.TgaXPos);
  V(TgaYPos, c.TgaYPos, l.TgaYPos);
  V(TgaCompressed, c.TgaCompressed, l.TgaCompressed);
  V(TgaGrayLevel, c.TgaGrayLevel, l.TgaGrayLevel);
  V(TgaBackground, c.TgaBackground, l.TgaBackground);
  V(TgaAspectRatio, c.TgaAspectRatio, l.TgaAspectRatio);
  V(TgaGamma, c.TgaGamma, l.TgaGamma);
  V(TgaDate, c.TgaDate, l.TgaDate);
  V(PdfCompression, c.PdfCompression, l.PdfCompression);
  V(ColorMap, c.ColorMap, l.ColorMap);
  // The resolution and orientation without their setters: the view hears of
  // the picture's own when its load ends.
  V(dpi_x_, c.dpi_x, l.dpi_x);
  V(dpi_y_, c.dpi_y, l.dpi_y);
  V(exif_x_resolution_, c.exif_x_resolution, l.exif_x_resolution);
  V(exif_y_resolution_, c.exif_y_resolution, l.exif_y_resolution);
  V(orientation_, c.orientation, l.orientation);
}

TIOParamsVals::TIOParamsVals(TImagoIO* Owner)
    : owner_(Owner), chosen_(std::make_unique<TFileFields>()), left_(std::make_unique<TFileFields>()) {
  // Runs after chosen_ and left_ exist, because the reset visits both.
  ResetAllDefaults();
}

TIOParamsVals::~TIOParamsVals() = default;

void TIOParamsVals::SetDpiX(int32_t Value) {
  dpi_x_ = Value;
  // The EXIF resolution follows the integer dpi; SetEXIFXResolution relies on this and then
  // overwrites it.
  exif_x_resolution_ = Value;
  if (owner_ && owner_->AttachedImago()) owner_->AttachedImago()->SetDpiX(Value);
}

void TIOParamsVals::SetDpiY(int32_t Value) {
  dpi_y_ = Value;
  exif_y_resolution_ = Value;
  if (owner_ && owner_->AttachedImago()) owner_->AttachedImago()->SetDpiY(Value);
}

void TIOParamsVals::SetEXIFXResolution(double Value) {
  // The order matters: SetDpiX sets the EXIF value to the truncated dpi, and the next line
  // restores the exact one. Example: 72.5 gives dpi 72 and an EXIF resolution of 72.5.
  SetDpiX(static_cast<int32_t>(Trunc(Value)));
  exif_x_resolution_ = Value;
}

void TIOParamsVals::SetEXIFYResolution(double Value) {
  SetDpiY(static_cast<int32_t>(Trunc(Value)));
  exif_y_resolution_ = Value;
}

void TIOParamsVals::SetImageIndex(int32_t Value) {
  // One index is applied to the index field of every multi-image format at once.
  ImageIndex = TiffImageIndex = DcxImageIndex = GifImageIndex = IcoImageIndex = CurImageIndex =
      Value;
}

void TIOParamsVals::SetImageCount(int32_t Value) {
  ImageCount = DcxImageCount = AviFrameCount = GifImageCount = MediaFileFrameCount = Value;
}

void TIOParamsVals::SetLoadEmbeddedThumbnail(bool Value) {
  TiffGetThumbnail = JpegGetThumbnail = Value;
}

void TIOParamsVals::ResetEXIF() {
  // Every EXIF field back to its cleared value; the rest is kept.
  const TIOParamsFields cleared;
  // The description, make and model return to a default-constructed TIOParamsFields' values; every
  // other EXIF field is zeroed or emptied.
  EXIFHasData = 0;
  EXIFThumbnail.reset();
  EXIFImageDescription = cleared.EXIFImageDescription;
  EXIFMake = cleared.EXIFMake;
  EXIFModel = cleared.EXIFModel;
  EXIFResolutionUnit = 0;
  EXIFSoftware.clear();
  EXIFArtist.clear();
  EXIFDateTime.clear();
  EXIFWhitePoint = {};
  EXIFPrimaryChromaticities = {};
  EXIFYCbCrCoefficients = {};
  EXIFYCbCrPositioning = 0;
  EXIFReferenceBlackWhite = {};
  EXIFCopyright.clear();
  EXIFExposureTime = EXIFFNumber = 0;
  EXIFExposureProgram = 0;
  EXIFISOSpeedRatings = {};
  EXIFExifVersion.clear();
  EXIFFlashPixVersion.clear();
  EXIFDateTimeOriginal.clear();
  EXIFDateTimeDigitized.clear();
  EXIFCompressedBitsPerPixel = EXIFShutterSpeedValue = EXIFApertureValue = EXIFBrightnessValue =
      EXIFExposureBiasValue = EXIFMaxApertureValue = EXIFSubjectDistance = 0;
  EXIFMeteringMode = EXIFLightSource = EXIFFlash = 0;
  EXIFFocalLength = 0;
  EXIFSubsecTime.clear();
  EXIFSubsecTimeOriginal.clear();
  EXIFSubsecTimeDigitized.clear();
  EXIFColorSpace = EXIFPixelXDimension = EXIFPixelYDimension = 0;
  EXIFRelatedSoundFile.clear();
  EXIFFocalPlaneXResolution = EXIFFocalPlaneYResolution = 0;
  EXIFFocalPlaneResolutionUnit = 0;
  EXIFExposureIndex = 0;
  EXIFSensingMethod = EXIFFileSource = EXIFSceneType = 0;
  EXIFUserCommentCode.clear();
  EXIFUserComment.clear();
  EXIFXPTitle.clear();
  EXIFXPComment.clear();
  EXIFXPAuthor.clear();
  EXIFXPKeywords.clear();
  EXIFXPSubject.clear();
  EXIFMakerNote.Clear();
  EXIFMakerNote.ParseTags();
  // The APP1 marker that holds the EXIF block goes with the fields; one that
  // holds something else (an XMP packet) is not EXIF data.
  if (const int32_t i = IndexOfExifMarker(JpegMarkerList); i >= 0) JpegMarkerList.DeleteMarker(i);
}

void TIOParamsVals::NoteCallerChoices() {
  // A field that differs from what the last reader or writer left was
  // chosen since.
  VisitFileFields([](auto& Now, auto& Chosen, auto& Left) {
    // Example: the caller sets PngInterlaced to 1 while Left holds 0, so Chosen becomes 1 and Left
    // becomes 1.
    if (!(Now == Left)) Chosen = Now;
    Left = Now;
  });
}

void TIOParamsVals::NoteCodecDone() {
  // After this, Left matches whatever the reader or writer stored, so ResetPerLoad can tell that
  // file's values from later changes.
  VisitFileFields([](auto& Now, auto&, auto& Left) { Left = Now; });
}

void TIOParamsVals::ResetPerLoad() {
  // What the last file or save left goes; what was chosen comes back.
  VisitFileFields([](auto& Now, auto& Chosen, auto& Left) {
    // Continuing the example: a load leaves 0 and NoteCodecDone sets Left to 0; here Now equals
    // Left, so Now returns to the chosen 1. Had the caller set 2 after the load, 2 would differ
    // from Left and become the new choice.
    if (Now == Left) Now = Chosen;
    else Chosen = Now;
    Left = Now;
  });
  // Row counters and per-file metadata are cleared on every load; the default ICC profile is kept.
  ValidRows = 0;
  DecodedRows = -1;
  RowsFromBottom = false;
  IPTCInfoList.Clear();
  imaging_annot_.reset();
  JpegMarkerList.Clear();
  ResetEXIF();
  GifComments.clear();
  PngTextKeys.clear();
  PngTextValues.clear();
  PxmComments.clear();
  TiffDocumentName.clear();
  TiffImageDescription.clear();
  TiffPageName.clear();
  TgaDescriptor.clear();
  TgaAuthor.clear();
  TgaImageName.clear();
  input_icc_.reset();
}

void TIOParamsVals::ResetAllDefaults() {
  // Every field to its default, except those that the reset leaves alone.
  const int32_t width = Width, height = Height;
  const int32_t warning_total = JpegWarningTotal, warning_code = JpegWarningCode;
  const int32_t media_count = MediaFileFrameCount, media_delay = MediaFileFrameDelay;
  static_cast<TIOParamsFields&>(*this) = TIOParamsFields();
  Width = width;
  Height = height;
  JpegWarningTotal = warning_total;
  JpegWarningCode = warning_code;
  MediaFileFrameCount = media_count;
  MediaFileFrameDelay = media_delay;
  // Through the setters, so that the attached view and the EXIF resolution follow the default dpi.
  SetDpiX(DefaultDpiX);
  SetDpiY(DefaultDpiY);
  TgaDate = TDateOrToday();
  JpegMarkerList.Clear();
  IPTCInfoList.Clear();
  ResetEXIF();
  imaging_annot_.reset();
  input_icc_.reset();
  default_icc_.reset();
  // The defaults are what is chosen.
  VisitFileFields([](auto& Now, auto& Chosen, auto& Left) { Chosen = Left = Now; });
}

TIEICC* TIOParamsVals::GetInputICCProfile() {
  // Created empty on first use; ResetPerLoad and ResetAllDefaults drop it, so the next call gives
  // a fresh one.
  if (!input_icc_) input_icc_ = std::make_unique<TIEICC>();
  return input_icc_.get();
}

TIEImagingAnnot* TIOParamsVals::ImagingAnnot() {
  if (!imaging_annot_) imaging_annot_ = std::make_unique<TIEImagingAnnot>();
  return imaging_annot_.get();
}

TIEICC* TIOParamsVals::GetDefaultICCProfile() {
  if (!default_icc_) {
    // Built once with sRGB on first use and kept across loads; only ResetAllDefaults and Assign
    // replace it.
    default_icc_ = std::make_unique<TIEICC>();
    default_icc_->LoadSRGB();
  }
  return default_icc_.get();
}

void TIOParamsVals::Assign(const TIOParamsVals* Source) {
  // A null source, or the object itself, leaves everything as it is.
  if (!Source || Source == this) return;
  static_cast<TIOParamsFields&>(*this) = static_cast<const TIOParamsFields&>(*Source);
  // Through the setters, so that the owner's view follows.
  SetDpiX(Source->DpiX());
  SetDpiY(Source->DpiY());
  // Restored after the dpi setters, which overwrote them with the integer dpi.
  exif_x_resolution_ = Source->exif_x_resolution_;
  exif_y_resolution_ = Source->exif_y_resolution_;
  SetImageIndex(Source->ImageIndex);
  // SetImageIndex copied ImageIndex into every per-format index; these lines bring back the
  // source's own per-format values, which may differ.
  TiffImageIndex = Source->TiffImageIndex;
  DcxImageIndex = Source->DcxImageIndex;
  GifImageIndex = Source->GifImageIndex;
  IcoImageIndex = Source->IcoImageIndex;
  CurImageIndex = Source->CurImageIndex;
  if (Source->EXIFThumbnail) {
    if (!EXIFThumbnail) EXIFThumbnail = std::make_unique<TIEBitmap>();
    EXIFThumbnail->Assign(Source->EXIFThumbnail.get());
  }
  EXIFMakerNote.Assign(Source->EXIFMakerNote);
  JpegMarkerList.Assign(&Source->JpegMarkerList);
  IPTCInfoList.Assign(&Source->IPTCInfoList);
  auto copy_profile = [](std::unique_ptr<TIEICC>& to, const std::unique_ptr<TIEICC>& from) {
    // A profile missing in the source is dropped here; otherwise the existing object is reused and
    // its content copied.
    if (!from) return to.reset();
    if (!to) to = std::make_unique<TIEICC>();
    to->Assign(from.get());
  };
  copy_profile(input_icc_, Source->input_icc_);
  copy_profile(default_icc_, Source->default_icc_);
  if (Source->imaging_annot_) ImagingAnnot()->Assign(Source->imaging_annot_.get());
  else imaging_annot_.reset();
  // The copy knows, as its source does, which values its file gave.
  *chosen_ = *Source->chosen_;
  *left_ = *Source->left_;
}

// Copies only compression, layout and quality settings; the chosen and left copies are untouched,
// so a copied value that differs from Left counts as chosen at the next NoteCallerChoices.
void TIOParamsVals::AssignCompressionInfo(const TIOParamsVals* Source) {
  if (!Source) return;
  BitsPerSample = Source->BitsPerSample;
  SamplesPerPixel = Source->SamplesPerPixel;
  TiffCompression = Source->TiffCompression;
  TiffPhotometric = Source->TiffPhotometric;
  TiffPlanarConfig = Source->TiffPlanarConfig;
  SetTiffOrientation(Source->TiffOrientation());
  TiffLZWDecompress = Source->TiffLZWDecompress;
  TiffLZWCompress = Source->TiffLZWCompress;
  TiffEnableAdjustOrientation = Source->TiffEnableAdjustOrientation;
  TiffJpegQuality = Source->TiffJpegQuality;
  TiffJpegColorSpace = Source->TiffJpegColorSpace;
  TiffFillOrder = Source->TiffFillOrder;
  GifInterlaced = Source->GifInterlaced;
  GifLZWDecompress = Source->GifLZWDecompress;
  GifLZWCompress = Source->GifLZWCompress;
  JpegColorSpace = Source->JpegColorSpace;
  JpegQuality = Source->JpegQuality;
  JpegDCTMethod = Source->JpegDCTMethod;
  JpegOptimalHuffman = Source->JpegOptimalHuffman;
  JpegSmooth = Source->JpegSmooth;
  JpegProgressive = Source->JpegProgressive;
  J2000ColorSpace = Source->J2000ColorSpace;
  J2000Rate = Source->J2000Rate;
  J2000ProgressionOrder = Source->J2000ProgressionOrder;
  PcxVersion = Source->PcxVersion;
  PcxCompression = Source->PcxCompression;
  BmpVersion = Source->BmpVersion;
  BmpCompression = Source->BmpCompression;
  PngInterlaced = Source->PngInterlaced;
  PngFilter = Source->PngFilter;
  PngCompression = Source->PngCompression;
  TgaCompressed = Source->TgaCompressed;
  TgaGrayLevel = Source->TgaGrayLevel;
}
