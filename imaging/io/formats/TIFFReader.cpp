#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/io/formats/TIFFDecode.h"
#include "imaging/io/formats/ByteReader.h"
#include "imaging/io/formats/FormatFields.h"
#include "imaging/io/formats/TIFFDirectory.h"
#include "imaging/io/formats/TIFFMakerNote.h"
#include "imaging/io/formats/TIFFOldJPEG.h"
#include "imaging/io/formats/TIFFTags.h"
#include "imaging/model/IESharedRoutines.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEICC.h"
#include "imaging/model/TIEMask.h"
#include "rtl/ByteOrder.h"
#include "rtl/Numeric.h"
#include "rtl/SaturatedProduct.h"
#include "rtl/TStream.h"

namespace {

// Chains longer than this are taken as damaged.
constexpr int32_t kMaxPages = 65536;
// Largest thumbnail page.
constexpr int32_t kMaxThumbnailSide = 400;

// The byte-order mark that opens the file, "II" or "MM", read as a
// little-endian word.
constexpr uint16_t kLittleEndianMark = 0x4949, kBigEndianMark = 0x4D4D;

// The version that follows the mark: 42, or 43 for the 64-bit form, whose
// offsets and counts are 8 bytes.
constexpr uint16_t kBigTIFFVersion = 43;

struct Header {
  bool big_endian = false;
  uint16_t version = 0;
  uint32_t first_ifd = 0;
};

// The reason the header is not read for, none when it is: data that do not
// begin with a byte-order mark, or that end inside the header.
TIEReason ReadHeader(TStream* s, Header& h) {
  formats::TByteReader r = formats::TByteReader::FromStream(s, 8);
  // A file cut inside its byte-order mark, its one byte one of a mark's.
  if (r.Size() == 1 && (r.Here()[0] == 'I' || r.Here()[0] == 'M'))
    return IECommonReason(TIECommonReason::DataEndsEarly);
  const uint16_t order = r.U16LE();
  if (order == kLittleEndianMark) h.big_endian = false;
  else if (order == kBigEndianMark) h.big_endian = true;
  else return IECommonReason(TIECommonReason::NotOfFormat, ieftTIFF);
  r.SetBigEndian(h.big_endian);
  // The version, 42, which readers have never insisted on, but for the
  // 64-bit form's.
  h.version = r.U16();
  h.first_ifd = r.U32();
  if (r.Failed()) return IECommonReason(TIECommonReason::DataEndsEarly);
  return {};
}

// Walks the directory chain from the header; loads page Wanted into Dir.
// Returns the number of directories; a chain that returns to any directory
// it visited before ends there.
int32_t WalkChain(TTIFFDirectory& dir, uint32_t first, int32_t wanted, bool& loaded) {
  TStream* s = dir.Stream();
  const int64_t size = s->Size();
  const int64_t base = dir.Base();
  std::unordered_set<int64_t> visited;
  int64_t at = base + first;
  int32_t pages = 0;
  loaded = false;
  while (pages < kMaxPages && at >= base + 8 && at < size && visited.insert(at).second) {
    s->SetPosition(at);
    formats::TByteReader count = formats::TByteReader::FromStream(s, 2);
    count.SetBigEndian(dir.BigEndian());
    const uint16_t n = count.U16();
    if (count.Failed()) break;
    if (n == 0) break;
    if (pages == wanted) loaded = dir.Load(at - base);
    ++pages;
    const int64_t next_pos = at + 2 + int64_t{n} * 12;
    if (next_pos >= size) break;
    s->SetPosition(next_pos);
    formats::TByteReader link = formats::TByteReader::FromStream(s, 4);
    link.SetBigEndian(dir.BigEndian());
    const uint32_t next = link.U32();
    if (link.Failed()) break;
    at = base + next;
  }
  return pages;
}

// Palette of tag 320: 2^bits entries as far as the tag holds them (65,536
// of 16-bit indexes); values are bytes when they all are, else their high
// bytes.
std::vector<TRGB> ReadPalette(const TTIFFDirectory& dir, int32_t bits) {
  std::vector<TRGB> pal;
  if (bits < 1 || bits > 16) return pal;
  const std::vector<uint32_t> v = dir.GetTIFFTagArray(TIFFTag::ColorMap);
  const size_t n = std::min<size_t>(size_t{1} << bits, v.size() / 3);
  if (n == 0) return pal;
  // With fewer values than 3 x 2^bits, green and blue start where the tag
  // puts them: a third of the way each.
  const size_t third = v.size() / 3;
  uint32_t largest = 0;
  for (size_t i = 0; i < n; ++i) largest = std::max({largest, v[i], v[third + i], v[2 * third + i]});
  const int32_t shift = largest < 256 ? 0 : 8;
  pal.resize(n);
  for (size_t i = 0; i < n; ++i)
    pal[i] = MakeRGBTriple(static_cast<uint8_t>(v[i] >> shift), static_cast<uint8_t>(v[third + i] >> shift),
                           static_cast<uint8_t>(v[2 * third + i] >> shift));
  return pal;
}

void ReadExifFields(const TTIFFDirectory& d, const TTIFFDirectory* x, TIOParamsVals& p) {
  p.EXIFMake = d.GetTIFFTagString(TIFFTag::Make);
  p.EXIFModel = d.GetTIFFTagString(TIFFTag::Model);
  p.EXIFDateTime = d.GetTIFFTagString(TIFFTag::DateTime);
  p.EXIFImageDescription = d.GetTIFFTagString(TIFFTag::ImageDescription);
  if (d.Has(TIFFTag::XResolution)) p.SetEXIFXResolution(d.GetTIFFTagRational(TIFFTag::XResolution));
  if (d.Has(TIFFTag::YResolution)) p.SetEXIFYResolution(d.GetTIFFTagRational(TIFFTag::YResolution));
  p.EXIFResolutionUnit = static_cast<int32_t>(d.GetTIFFTagInt(TIFFTag::ResolutionUnit, 0));
  p.EXIFSoftware = d.GetTIFFTagString(TIFFTag::Software);
  p.EXIFArtist = d.GetTIFFTagString(TIFFTag::Artist);
  p.EXIFXPTitle = d.GetTIFFTagWideString(TIFFTag::XPTitle);
  p.EXIFXPComment = d.GetTIFFTagWideString(TIFFTag::XPComment);
  p.EXIFXPAuthor = d.GetTIFFTagWideString(TIFFTag::XPAuthor);
  p.EXIFXPKeywords = d.GetTIFFTagWideString(TIFFTag::XPKeywords);
  p.EXIFXPSubject = d.GetTIFFTagWideString(TIFFTag::XPSubject);
  for (uint32_t i = 0; i < 2; ++i) p.EXIFWhitePoint[i] = d.GetTIFFTagRationalItem(TIFFTag::WhitePoint, i);
  for (uint32_t i = 0; i < 6; ++i)
    p.EXIFPrimaryChromaticities[i] = d.GetTIFFTagRationalItem(TIFFTag::PrimaryChromaticities, i);
  for (uint32_t i = 0; i < 3; ++i)
    p.EXIFYCbCrCoefficients[i] = d.GetTIFFTagRationalItem(TIFFTag::YCbCrCoefficients, i);
  p.EXIFYCbCrPositioning = static_cast<int32_t>(d.GetTIFFTagInt(TIFFTag::YCbCrPositioning, 0));
  for (uint32_t i = 0; i < 6; ++i)
    p.EXIFReferenceBlackWhite[i] = d.GetTIFFTagRationalItem(TIFFTag::ReferenceBlackWhite, i);
  p.EXIFCopyright = d.GetTIFFTagString(TIFFTag::Copyright);
  if (!x) return;
  auto i32 = [&](uint16_t t) { return static_cast<int32_t>(x->GetTIFFTagInt(t, 0)); };
  auto rat = [&](uint16_t t) { return x->GetTIFFTagRational(t); };
  p.EXIFExposureTime = rat(TIFFTag::ExposureTime);
  p.EXIFFNumber = rat(TIFFTag::FNumber);
  p.EXIFExposureProgram = i32(TIFFTag::ExposureProgram);
  p.EXIFISOSpeedRatings[0] = static_cast<int32_t>(x->GetTIFFTagItem(TIFFTag::ISOSpeedRatings, 0));
  p.EXIFISOSpeedRatings[1] = static_cast<int32_t>(x->GetTIFFTagItem(TIFFTag::ISOSpeedRatings, 1));
  auto version = [&](uint16_t t) {
    const TTIFFEntry* e = x->Entry(t);
    if (!e) return std::string();
    std::string s(reinterpret_cast<const char*>(e->Raw), 4);
    const size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
  };
  p.EXIFExifVersion = version(TIFFTag::ExifVersion);
  p.EXIFDateTimeOriginal = x->GetTIFFTagString(TIFFTag::DateTimeOriginal);
  p.EXIFDateTimeDigitized = x->GetTIFFTagString(TIFFTag::DateTimeDigitized);
  p.EXIFCompressedBitsPerPixel = rat(TIFFTag::CompressedBitsPerPixel);
  p.EXIFShutterSpeedValue = rat(TIFFTag::ShutterSpeedValue);
  p.EXIFApertureValue = rat(TIFFTag::ApertureValue);
  p.EXIFBrightnessValue = rat(TIFFTag::BrightnessValue);
  p.EXIFExposureBiasValue = rat(TIFFTag::ExposureBiasValue);
  p.EXIFMaxApertureValue = rat(TIFFTag::MaxApertureValue);
  p.EXIFSubjectDistance = rat(TIFFTag::SubjectDistance);
  p.EXIFMeteringMode = i32(TIFFTag::MeteringMode);
  p.EXIFLightSource = i32(TIFFTag::LightSource);
  p.EXIFFlash = i32(TIFFTag::Flash);
  p.EXIFFocalLength = rat(TIFFTag::FocalLength);
  p.EXIFSubsecTime = x->GetTIFFTagString(TIFFTag::SubsecTime);
  p.EXIFSubsecTimeOriginal = x->GetTIFFTagString(TIFFTag::SubsecTimeOriginal);
  p.EXIFSubsecTimeDigitized = x->GetTIFFTagString(TIFFTag::SubsecTimeDigitized);
  p.EXIFFlashPixVersion = version(TIFFTag::FlashPixVersion);
  p.EXIFColorSpace = i32(TIFFTag::ColorSpace);
  p.EXIFPixelXDimension = i32(TIFFTag::PixelXDimension);
  p.EXIFPixelYDimension = i32(TIFFTag::PixelYDimension);
  p.EXIFRelatedSoundFile = x->GetTIFFTagString(TIFFTag::RelatedSoundFile);
  p.EXIFFocalPlaneXResolution = rat(TIFFTag::FocalPlaneXResolution);
  p.EXIFFocalPlaneYResolution = rat(TIFFTag::FocalPlaneYResolution);
  p.EXIFFocalPlaneResolutionUnit = i32(TIFFTag::FocalPlaneResolutionUnit);
  p.EXIFExposureIndex = rat(TIFFTag::ExposureIndex);
  p.EXIFSensingMethod = i32(TIFFTag::SensingMethod);
  p.EXIFFileSource = i32(TIFFTag::FileSource);
  p.EXIFSceneType = i32(TIFFTag::SceneType);
  const std::vector<uint8_t> uc = x->GetTIFFTagData(TIFFTag::UserComment);
  if (uc.empty()) {
    p.EXIFUserCommentCode.clear();
    p.EXIFUserComment.clear();
  } else {
    const size_t code = std::min<size_t>(8, uc.size());
    p.EXIFUserCommentCode.assign(uc.begin(), uc.begin() + static_cast<std::ptrdiff_t>(code));
    p.EXIFUserComment.assign(uc.begin() + static_cast<std::ptrdiff_t>(code), uc.end());
    for (std::string* s : {&p.EXIFUserCommentCode, &p.EXIFUserComment}) {
      const size_t z = s->find('\0');
      if (z != std::string::npos) s->resize(z);
    }
  }
}

// Uncompressed strips of one plane hold RowsPerStrip rows each, the last
// the rest: every strip but the last is as long as the first. Where the
// first two of more than two are listed with counts that differ (both given),
// the counts are wrong and not the strips (a writer that lists its offsets
// for counts, or a count damaged): each strip's count becomes the bytes of
// its rows, as libtiff takes them, and data the file does not hold still end
// where it ends.
void MendPlainStripCounts(TTIFFVars& v) {
  std::vector<uint32_t>& counts = v.StripByteCounts;
  // Subsampled YCbCr rows are counted otherwise, and left as listed.
  if (v.Compression != 1 || TIFFIsTiled(v) || v.PlanarConfiguration != 1 || v.StripOffsets.size() <= 2 ||
      v.PhotometricInterpretation == 6 ||
      counts.size() < 2 || counts[0] == counts[1] || counts[0] == 0 || counts[1] == 0 || v.RowsPerStrip <= 0)
    return;
  const int64_t row = (SaturatedProduct({std::max(v.ImageWidth, 0), std::clamp(v.SamplesPerPixel, 1, 65535),
                                         std::clamp(v.BitsPerSample, 1, 65535)}) + 7) / 8;
  counts.assign(v.StripOffsets.size(), 0);
  for (size_t i = 0; i < counts.size(); ++i) {
    const int64_t top = static_cast<int64_t>(i) * v.RowsPerStrip;
    const int64_t rows = std::clamp<int64_t>(int64_t{v.ImageLength} - top, 0, v.RowsPerStrip);
    counts[i] = static_cast<uint32_t>(std::min<int64_t>(SaturatedProduct({rows, row}), UINT32_MAX));
  }
}

// The tags of the page into V; the reason they are refused for when they
// contradict themselves (a negative size, sample depths that differ), none
// otherwise.
TIEReason ReadPageTags(const TTIFFDirectory& dir, TTIFFVars& v) {
  auto i32 = [&](uint16_t t, int64_t def) {
    return static_cast<int32_t>(std::clamp<int64_t>(dir.GetTIFFTagInt(t, def), INT32_MIN, INT32_MAX));
  };
  v.ImageWidth = i32(TIFFTag::ImageWidth, 0);
  v.ImageLength = i32(TIFFTag::ImageLength, 0);
  if (v.ImageWidth < 0 || v.ImageLength < 0) return TIFFReason(TTiffReason::NoPixels, v.ImageWidth, v.ImageLength);
  v.SamplesPerPixel = i32(TIFFTag::SamplesPerPixel, 1);
  v.BitsPerSample = i32(TIFFTag::BitsPerSample, 1);
  // Only the values of the samples there are must agree: some writers list
  // a depth more than the samples (8,8,8,1 for an RGB page).
  if (const TTIFFEntry* e = dir.Entry(TIFFTag::BitsPerSample)) v.BitsPerSampleListed = e->Count;
  if (const TTIFFEntry* e = dir.Entry(TIFFTag::BitsPerSample); e && e->Count > 1) {
    const std::vector<uint32_t> b = dir.GetTIFFTagArray(TIFFTag::BitsPerSample);
    const size_t used = std::min<size_t>(b.size(), static_cast<size_t>(std::max(v.SamplesPerPixel, 1)));
    for (size_t i = 0; i < used; ++i)
      if (static_cast<int32_t>(b[i]) != v.BitsPerSample) return TIFFReason(TTiffReason::MixedDepths);
  }
  // RowsPerStrip of 0 or beyond the image (-1 among them) means one strip.
  const int64_t rps = dir.GetTIFFTagInt(TIFFTag::RowsPerStrip, v.ImageLength);
  v.RowsPerStrip = rps <= 0 || rps > v.ImageLength ? v.ImageLength : static_cast<int32_t>(rps);
  v.TileWidth = i32(TIFFTag::TileWidth, -1);
  v.TileLength = i32(TIFFTag::TileLength, -1);
  const bool has_photometric = dir.Has(TIFFTag::PhotometricInterpretation);
  v.PhotometricInterpretation = i32(TIFFTag::PhotometricInterpretation, 2);
  v.PlanarConfiguration = i32(TIFFTag::PlanarConfiguration, 1);
  v.Orientation = i32(TIFFTag::Orientation, 1);
  v.Compression = i32(TIFFTag::Compression, 1);
  v.Predictor = i32(TIFFTag::Predictor, 1);
  v.ResolutionUnit = i32(TIFFTag::ResolutionUnit, 2);
  v.XResolution = dir.GetTIFFTagRational(TIFFTag::XResolution);
  v.YResolution = dir.GetTIFFTagRational(TIFFTag::YResolution);
  v.T4Options = i32(TIFFTag::T4Options, 0);
  v.T6Options = i32(TIFFTag::T6Options, 0);
  v.FillOrder = i32(TIFFTag::FillOrder, 1);
  v.XPosition = dir.GetTIFFTagRational(TIFFTag::XPosition);
  v.YPosition = dir.GetTIFFTagRational(TIFFTag::YPosition);
  v.DocumentName = dir.GetTIFFTagString(TIFFTag::DocumentName);
  v.ImageDescription = dir.GetTIFFTagString(TIFFTag::ImageDescription);
  v.PageName = dir.GetTIFFTagString(TIFFTag::PageName);
  v.Software = dir.GetTIFFTagString(TIFFTag::Software);
  v.Artist = dir.GetTIFFTagString(TIFFTag::Artist);
  v.PageNumber[0] = static_cast<int32_t>(dir.GetTIFFTagItem(TIFFTag::PageNumber, 0));
  v.PageNumber[1] = static_cast<int32_t>(dir.GetTIFFTagItem(TIFFTag::PageNumber, 1));
  v.JPEGProc = i32(TIFFTag::JPEGProc, 0);
  v.JPEGInterchangeFormat = dir.GetTIFFTagInt(TIFFTag::JPEGInterchangeFormat, 0);
  v.JPEGInterchangeFormatLength = dir.GetTIFFTagInt(TIFFTag::JPEGInterchangeFormatLength, 0);
  v.ExtraSamples = i32(TIFFTag::ExtraSamples, 0);
  v.SampleFormat = i32(TIFFTag::SampleFormat, 1);
  if (const TTIFFEntry* e = dir.Entry(TIFFTag::YCbCrSubSampling); e && e->Count >= 2) {
    v.YCbCrSubsampling[0] = static_cast<int32_t>(dir.GetTIFFTagItem(TIFFTag::YCbCrSubSampling, 0));
    v.YCbCrSubsampling[1] = static_cast<int32_t>(dir.GetTIFFTagItem(TIFFTag::YCbCrSubSampling, 1));
  }
  if (const TTIFFEntry* e = dir.Entry(TIFFTag::YCbCrCoefficients); e && e->Count >= 3)
    for (uint32_t i = 0; i < 3; ++i) v.YCbCrCoefficients[i] = dir.GetTIFFTagRationalItem(TIFFTag::YCbCrCoefficients, i);
  if (const TTIFFEntry* e = dir.Entry(TIFFTag::ReferenceBlackWhite); e && e->Count >= 6)
    for (uint32_t i = 0; i < 6; ++i)
      v.ReferenceBlackWhite[i] = dir.GetTIFFTagRationalItem(TIFFTag::ReferenceBlackWhite, i);
  v.StripOffsets = dir.GetTIFFTagArray(TIFFTag::StripOffsets);
  v.StripByteCounts = dir.GetTIFFTagArray(TIFFTag::StripByteCounts);
  MendPlainStripCounts(v);
  v.TileOffsets = dir.GetTIFFTagArray(TIFFTag::TileOffsets);
  v.TileByteCounts = dir.GetTIFFTagArray(TIFFTag::TileByteCounts);
  v.JPEGTables = dir.GetTIFFTagData(TIFFTag::JPEGTables);
  v.Palette = ReadPalette(dir, v.BitsPerSample);
  // Bilevel pages written as RGB, or with no photometric at all, are
  // white-is-zero as fax software writes them.
  if (v.SamplesPerPixel == 1 && v.BitsPerSample == 1 &&
      ((v.PhotometricInterpretation == 2 && v.Compression >= 1 && v.Compression <= 4) || !has_photometric))
    v.PhotometricInterpretation = 0;
  return {};
}

// The metadata blocks a page carries: IPTC records, imaging annotations and
// an ICC profile.
void ReadMetadataBlocks(const TTIFFDirectory& dir, TIOParamsVals& p) {
  if (const std::vector<uint8_t> iptc = dir.GetTIFFTagData(TIFFTag::IPTC); !iptc.empty())
    p.IPTCInfoList.LoadFromBuffer(iptc.data(), static_cast<int64_t>(iptc.size()));
  else
    p.IPTCInfoList.Clear();
  if (const std::vector<uint8_t> annot = dir.GetTIFFTagData(TIFFTag::ImagingAnnotations); !annot.empty())
    p.ImagingAnnot()->LoadFromBuffer(annot.data(), static_cast<int64_t>(annot.size()));
  if (const std::vector<uint8_t> icc = dir.GetTIFFTagData(TIFFTag::ICCProfile); !icc.empty())
    p.GetInputICCProfile()->LoadFromBuffer(icc.data(), static_cast<int64_t>(icc.size()));
}

// What the parameters report of the page: size, samples, compression and
// photometric in the component's numbering, and the page's texts.
void SetPageParams(const TTIFFVars& v, int32_t PageCount, TIOParamsVals& p) {
  p.BitsPerSample = v.BitsPerSample;
  p.SamplesPerPixel = v.SamplesPerPixel;
  p.Width = v.ImageWidth;
  p.Height = v.ImageLength;
  p.SetImageCount(PageCount);
  p.SetTiffOrientation(v.Orientation);
  switch (v.Compression) {
    case 1: p.TiffCompression = 0; break;
    case 2: p.TiffCompression = 1; break;
    case 3: p.TiffCompression = (v.T4Options & 1) ? 3 : 2; break;
    case 4: p.TiffCompression = 4; break;
    case 5: p.TiffCompression = 5; break;
    case 6: p.TiffCompression = 6; break;
    case 7: p.TiffCompression = 7; break;
    case 32773: p.TiffCompression = 8; break;
    default: p.TiffCompression = 9; break;
  }
  if (v.PhotometricInterpretation >= 0 && v.PhotometricInterpretation <= 6)
    p.TiffPhotometric = static_cast<uint8_t>(v.PhotometricInterpretation);
  else if (v.PhotometricInterpretation == 8)
    p.TiffPhotometric = 7;
  p.TiffPlanarConfig = v.PlanarConfiguration;
  p.TiffDocumentName = v.DocumentName;
  p.TiffImageDescription = v.ImageDescription;
  p.TiffPageName = v.PageName;
  p.TiffPageNumber = v.PageNumber[0];
  p.TiffPageCount = v.PageNumber[1];
  p.TiffFillOrder = v.FillOrder;
}

// The palette, the resolution (in dots per inch; a page without one takes
// the default) and the page's position.
void SetPaletteAndPlacement(const TTIFFVars& v, TIOParamsVals& p) {
  p.FreeColorMap();
  // A map of 16-bit indexes (up to 65,536 entries) is the file's, not the
  // picture's: that is decoded into colours, and a colour map stays one a
  // bitmap may hold.
  if (v.Palette.size() <= 256) p.ColorMap = v.Palette;
  const double f = v.ResolutionUnit == 3 ? 2.54 : 1.0;
  p.SetDpiX(static_cast<int32_t>(Trunc(v.XResolution * f)));
  p.SetDpiY(static_cast<int32_t>(Trunc(v.YResolution * f)));
  if (p.DpiX() == 0) p.SetDpiX(DefaultDpiX);
  if (p.DpiY() == 0) p.SetDpiY(DefaultDpiY);
  p.TiffXPos = static_cast<int32_t>(Trunc(v.XPosition * f));
  p.TiffYPos = static_cast<int32_t>(Trunc(v.YPosition * f));
}

// The bitmap format a page of strips or tiles is decoded into: bilevel pages
// stay one bit; native mode keeps the depths the bitmap can hold.
TIEPixelFormat PageFormat(const TTIFFVars& v, bool Native) {
  TIEPixelFormat format = ieRGB24;
  const int32_t bits = v.BitsPerSample, spp = v.SamplesPerPixel, pm = v.PhotometricInterpretation;
  if (bits == 1 && spp == 1 && pm != 3) {
    format = ieMono1;
  } else if (Native) {
    if (bits == 8 && spp == 1 && pm == 3) format = iePalette8;
    else if (bits == 8 && spp == 1 && (pm == 0 || pm == 1)) format = ieGray8;
    else if (bits == 16 && spp == 1 && (pm == 0 || pm == 1)) format = ieGray16;
    else if ((bits == 8 || bits == 16) && spp >= 4 && pm == 5) format = ieCMYK;
    else if (bits == 16 && spp == 3 && pm == 2) format = ieRGB48;
  }
  return format;
}

// Decodes a page of strips or tiles into Bitmap (and its alpha into
// AlphaMask); false when the page is refused before anything is allocated.
bool DecodeStripsAndTiles(TTIFFVars& v, TStream* Stream, int64_t base, TIEBitmap* Bitmap,
                          std::unique_ptr<TIEMask>& AlphaMask, TIOProgressRec& Progress, bool Thumbnail) {
  if (v.ImageWidth == 0 || v.ImageLength == 0) {
    Progress.Refuse(TIFFReason(TTiffReason::NoPixels, v.ImageWidth, v.ImageLength));
    return false;
  }
  if (const TIEReason missing = TIFFLibraryMissingReason(v); missing.Given()) {
    Progress.Refuse(missing);
    return false;
  }
  const TIEPixelFormat format = PageFormat(v, v.Params->IsNativePixelFormat);
  // What the page needs decoders for, and where its data lie, are known
  // before anything is reserved for its picture.
  if (const TIEReason unread = TIFFUnreadKindReason(v, format); unread.Given()) {
    Progress.Refuse(unread);
    return false;
  }
  if (!TIFFLayoutCovered(v, format)) {
    Progress.Refuse(
        TIFFReason(TTiffReason::UnreadLayout, v.SamplesPerPixel, v.BitsPerSample, v.PhotometricInterpretation));
    return false;
  }
  if (const TIEReason missing = TIFFBlocksMissingReason(v, base, Stream->Size()); missing.Given()) {
    Progress.Refuse(missing);
    return false;
  }
  // An image is allocated only when the file could code its samples.
  const int64_t image_bytes = IEImageBytes(v.ImageWidth, v.ImageLength, format, v.ReadAlpha);
  if (!IEClaimPlausible(Progress, v.ImageWidth, v.ImageLength, format, v.ReadAlpha,
                        TIFFDataCanHold(v, Stream->Size() - base, image_bytes) ||
                            TIFFBlocksHoldPicture(v, base, Stream->Size())))
    return false;
  if (!TIFFDataYieldsPicture(v, Stream, base, image_bytes)) {
    Progress.Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
    return false;
  }
  if (v.ReadAlpha) {
    // Every row decoded writes its alpha, and the rows left blank are
    // transparent: the mask is not filled first, and its rows no data
    // reached cost nothing.
    if (!AlphaMask) AlphaMask = std::make_unique<TIEMask>();
    AlphaMask->AllocateBits(v.ImageWidth, v.ImageLength, 8);
    v.AlphaMask = AlphaMask.get();
  }
  // A page of strips has every row written or cleared by the decoder: the
  // last picture's memory is taken as it is, not wiped first, which would
  // write every byte twice (a viewer's next picture mostly has the same
  // room).
  if (TIFFIsTiled(v) || Thumbnail) Bitmap->Allocate(v.ImageWidth, v.ImageLength, format);
  else Bitmap->AllocateForRowWrites(v.ImageWidth, v.ImageLength, format);
  if (format == iePalette8)
    for (size_t i = 0; i < v.Palette.size(); ++i)
      Bitmap->SetPaletteEntry(static_cast<int32_t>(i), v.Palette[i]);
  // A thumbnail's page starts as zeros: the allocation gives them, untouched.
  DecodeTIFFImage(v, Stream, base, Bitmap, Progress);
  return true;
}

}  // namespace

void ReadTIFFStream(TIEBitmap* Bitmap, TStream* Stream, int32_t& PageCount, TIOParamsVals* Params,
                    TIOProgressRec& Progress, bool ParamsOnly, std::unique_ptr<TIEMask>& AlphaMask,
                    bool RelativeOffsets, bool NoAlpha, bool Thumbnail) {
  // The header and the chain: its length, and the wanted page's directory.
  const int64_t base = RelativeOffsets ? Stream->Position() : 0;
  Header h;
  if (const TIEReason refused = ReadHeader(Stream, h); refused.Given()) return Progress.Refuse(refused);
  if (h.first_ifd == 0) return Progress.Refuse(TIFFReason(TTiffReason::NoPage));
  if (h.version == kBigTIFFVersion) return Progress.Refuse(TIFFReason(TTiffReason::BigTIFF));
  TTIFFDirectory dir(Stream, base, h.big_endian);
  const int32_t wanted = Params ? Params->TiffImageIndex : -1;
  bool loaded = false;
  PageCount = WalkChain(dir, h.first_ifd, wanted, loaded);
  if (!Params) return;
  // No directory read at all is a file cut or damaged before its first
  // one; else the page asked for is past the last.
  if (!loaded && PageCount == 0) return Progress.Refuse(TIFFReason(TTiffReason::DirectoryPastEnd));
  if (!loaded) return Progress.Refuse(TIFFReason(TTiffReason::NoSuchPage, wanted, PageCount));
  TIOParamsVals& p = *Params;

  // The EXIF directory, when the page points to one.
  std::unique_ptr<TTIFFDirectory> exif;
  const int64_t exif_at = dir.GetTIFFTagInt(TIFFTag::ExifIFD, 0);
  if (exif_at > 0) {
    exif = std::make_unique<TTIFFDirectory>(Stream, base, h.big_endian);
    if (!exif->Load(exif_at)) exif.reset();
    p.EXIFHasData = 1;
  }

  // The page's tags, then everything the parameters report of it.
  TTIFFVars v;
  v.BigEndian = h.big_endian;
  v.Params = Params;
  // A size no 32-bit count of pixels holds is told as the file gives it;
  // one of no pixels has none, however wide or high.
  const int64_t width = dir.GetTIFFTagInt(TIFFTag::ImageWidth, 0), length = dir.GetTIFFTagInt(TIFFTag::ImageLength, 0);
  if (width > INT32_MAX || length > INT32_MAX)
    return Progress.Refuse(TIFFReason(width == 0 || length == 0 ? TTiffReason::NoPixels : TTiffReason::SizeOutOfRange,
                                      width, length));
  if (const TIEReason refused = ReadPageTags(dir, v); refused.Given()) return Progress.Refuse(refused);
  ReadMetadataBlocks(dir, p);
  SetPageParams(v, PageCount, p);
  ReadExifFields(dir, exif.get(), p);
  ReadTIFFMakerNote(exif.get(), p.EXIFMakerNote);
  // Set again: the EXIF fields hold an orientation of their own.
  p.SetTiffOrientation(v.Orientation);
  SetPaletteAndPlacement(v, p);

  if ((v.ImageWidth == 0 || v.ImageLength == 0) && !Thumbnail)
    return Progress.Refuse(TIFFReason(TTiffReason::NoPixels, v.ImageWidth, v.ImageLength));
  if (v.Compression == 5) {  // LZW
    v.LZWDecompress = p.TiffLZWDecompress ? p.TiffLZWDecompress : DefaultTIFFLZWDecompress;
    // A program that left no decoder in place reads no LZW page.
    if (!v.LZWDecompress) return Progress.Refuse(TIFFReason(TTiffReason::UnreadCompression, v.Compression));
  }
  if (ParamsOnly) return;

  // The pixels: a whole JPEG stream, or strips and tiles.
  // Grey of 16 bits with alpha reads it as grey of 8 bits does; CMYK pages
  // have alpha only where an extra sample is marked as such (more inks
  // have samples of their own).
  const bool marked_alpha = v.ExtraSamples == 1 || v.ExtraSamples == 2;
  v.ReadAlpha = !NoAlpha && ((v.SamplesPerPixel == 4 && v.ExtraSamples == 2) ||
                             (v.SamplesPerPixel == 2 && (v.BitsPerSample == 8 || v.BitsPerSample == 16)) ||
                             (v.SamplesPerPixel == 4 && v.PhotometricInterpretation == 2) ||
                             (v.SamplesPerPixel >= 5 && v.PhotometricInterpretation == 5 && marked_alpha));
  if (Thumbnail && (v.ImageWidth > kMaxThumbnailSide || v.ImageLength > kMaxThumbnailSide))
    return Progress.Refuse(TIFFReason(TTiffReason::ThumbnailTooLarge));
  if (IsOldJPEGPage(dir, v)) {
    ReadTIFFOldJPEG(dir, v, Stream, base, Bitmap, Progress, Thumbnail);
  } else if (!DecodeStripsAndTiles(v, Stream, base, Bitmap, AlphaMask, Progress, Thumbnail)) {
    return;
  }
  if (Progress.IsAborting()) return;
  // A directory whose entries run past the end of the file (cut there, or
  // bytes of something else where the header points): libtiff refuses it.
  // Its fields may be wrong or missing, so no row is counted the file's;
  // every row decoded is shown.
  if (dir.Cut) {
    if (p.DecodedRows < 0) p.DecodedRows = v.ImageLength;
    Progress.ReportFault(TIFFReason(TTiffReason::DirectoryPastEnd), 0);
  }
  if (p.TiffEnableAdjustOrientation) ApplyExifOrientation(Bitmap, v.Orientation);
  // A profile that has converted rows keeps its colour transform cached for
  // the next row; the picture is done, so the transform goes.
  if (p.HasInputICCProfile() && p.GetInputICCProfile()->Applied()) p.GetInputICCProfile()->FreeTransform();
}

int32_t CountTIFFImages(TStream* Stream) {
  int32_t count = 0;
  bool aborting = false;
  TIOProgressRec progress;
  progress.Aborting = &aborting;
  std::unique_ptr<TIEMask> none;
  ReadTIFFStream(nullptr, Stream, count, nullptr, progress, /*ParamsOnly=*/true, none,
                 /*RelativeOffsets=*/true, /*NoAlpha=*/true, /*Thumbnail=*/false);
  return count;
}

int32_t CountTIFFFileImages(const std::string& FileName) {
  try {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    return CountTIFFImages(&file);
  } catch (const std::exception&) {
    return 0;
  }
}

bool IsTIFFStream(TStream* Stream) {
  const int64_t pos = Stream->Position();
  const int64_t size = Stream->Size();
  bool result = false;
  if (size > 8) {
    formats::TByteReader r = formats::TByteReader::FromStream(Stream, 8);
    const uint16_t order = r.U16LE();
    r.Skip(2);
    if (order == kLittleEndianMark) {
      const uint32_t off = r.U32LE();
      result = !r.Failed() && off < size;
    } else if (order == kBigEndianMark) {
      const uint32_t off = r.U32BE();
      // Another kind of file shares the big-endian mark and has 0xBA in
      // the byte after the header.
      Stream->SetPosition(8);
      formats::TByteReader after = formats::TByteReader::FromStream(Stream, 1);
      const uint8_t kind = after.U8();
      result = !r.Failed() && off < size && !after.Failed() && kind != 0xBA;
    }
  }
  Stream->SetPosition(pos);
  return result;
}

bool IsTIFFHeader(TStream* Head) {
  // The load's own test for a stream header: "TIFF", a zero byte, then the
  // TIFF data at byte 12.
  uint8_t tag[5] = {};
  const bool tagged = Head->Read(tag, sizeof tag) == sizeof tag && std::memcmp(tag, "TIFF", sizeof tag) == 0;
  Head->SetPosition(tagged ? 12 : 0);
  Header h;
  // The chain is walked from 8 bytes past the offsets' origin.
  return !ReadHeader(Head, h).Given() && h.version != kBigTIFFVersion && h.first_ifd >= 8;
}

bool IsRAWTIFFStream(TStream* Stream) {
  const int64_t pos = Stream->Position();
  bool result = false;
  Header h;
  if (!ReadHeader(Stream, h).Given()) {
    TTIFFDirectory dir(Stream, 0, h.big_endian);
    if (dir.Load(h.first_ifd)) {
      const TTIFFEntry* dng = dir.Entry(TIFFTag::DNGVersion);
      const TTIFFEntry* pm = dir.Entry(TIFFTag::PhotometricInterpretation);
      const int64_t pmv = dir.GetTIFFTagInt(TIFFTag::PhotometricInterpretation, 0);
      result = (dng && dng->Type == TIFFType::BYTE && dng->Count == 4) ||
               (pm && pm->Type == TIFFType::SHORT && pm->Count == 1 && (pmv == 32803 || pmv == 34892)) ||
               (dir.Has(TIFFTag::SubIFDs) && dir.Has(TIFFTag::TIFFEPStandardID) &&
                dir.GetTIFFTagInt(TIFFTag::ImageWidth, 0) < 200 && dir.GetTIFFTagInt(TIFFTag::ImageLength, 0) < 200);
    }
  }
  Stream->SetPosition(pos);
  return result;
}
