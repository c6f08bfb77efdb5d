/*
 * Builds PDF documents from bitmaps, one image page at a time, and writes them to a stream.
 * CreatePDFDocument sets up the catalog and one shared resource dictionary. WritePDFPage codes a
 * bitmap into an image object chosen by pixel format and PdfCompression, then adds a contents
 * stream that places it on the paper, an XObject entry and a page. ClosePDFStream takes ownership
 * of the document, adds the page tree and information dictionary, and writes header, objects and
 * cross-reference table, so pages go in before it. WritePDFStream chains the three for a single
 * page.
 */
#include "imaging/io/formats/PDF.h"

#include <cstring>
#include <ctime>
#include <string>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/PageCodings.h"
#include "imaging/io/formats/PageJPEG.h"
#include "imaging/model/PageEncoders.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/Codepage.h"
#include "rtl/TStream.h"

namespace {

// PdfCompression values.
enum : uint8_t { kNone = 0, kPackBits = 1, kFaxG4 = 2, kFaxG3 = 3, kJPEG = 4, kLZW = 5 };

std::unique_ptr<TIEPDFNameObject> Name(const char* N) { return std::make_unique<TIEPDFNameObject>(N); }
std::unique_ptr<TIEPDFNumericObject> Number(double V) { return std::make_unique<TIEPDFNumericObject>(V); }

// A text of the information dictionary: ASCII as it is; anything else as
// UTF-16 with its byte-order mark, the one encoding of every character a
// PDF text string has.
std::unique_ptr<TIEPDFStringObject> TextString(const std::string& Text) {
  bool ascii = true;
  for (unsigned char c : Text) ascii = ascii && c < 0x80;
  if (ascii) return std::make_unique<TIEPDFStringObject>(Text);
  // Big-endian UTF-16: each code unit goes high byte first, after the FE FF mark.
  std::string out = "\xFE\xFF";
  auto unit = [&](uint32_t u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  for (size_t i = 0; i < Text.size();) {
    int32_t cp = Utf8DecodeAt(Text, i);
    // A sequence that does not decode becomes U+FFFD rather than stopping the text.
    if (cp < 0) cp = 0xFFFD;
    // Characters beyond the basic plane become a surrogate pair: U+1F600 gives 0xF600, then
    // 0xD800|0x3D = D83D and 0xDC00|0x200 = DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 | (static_cast<uint32_t>(cp) >> 10));
      unit(0xDC00 | (static_cast<uint32_t>(cp) & 0x3FF));
    } else {
      unit(static_cast<uint32_t>(cp));
    }
  }
  return std::make_unique<TIEPDFStringObject>(out);
}

// PDF date syntax, D: followed by local year, month, day, hour, minute and second; no zone offset
// is written.
std::string CreationDate() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char buf[32];
  std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%S", &t);
  return buf;
}

// The rows' packed bits, top row first.
std::vector<uint8_t> MonoRows(TIEBitmap* Bitmap) {
  // Bytes a row needs, rounded up: a width of 10 takes 2. Only those bytes are copied from each
  // scanline.
  const int64_t row = (int64_t{Bitmap->Width()} + 7) / 8;
  std::vector<uint8_t> bits;
  bits.reserve(static_cast<size_t>(row * Bitmap->Height()));
  for (int32_t y = 0; y < Bitmap->Height(); ++y) {
    const uint8_t* r = Bitmap->GetScanline(y);
    bits.insert(bits.end(), r, r + row);
  }
  return bits;
}

// The target stream seen from the position the document starts at: the
// offsets of the cross-reference table count from the document's first
// byte, also when it is written behind other data.
class DocumentView : public TStream {
 public:
  // base_ is where the document begins, taken when the view is made, before anything is written.
  explicit DocumentView(TStream* Target) : target_(Target), base_(Target->Position()) {}
  int64_t Read(void* Buffer, int64_t Count) override { return target_->Read(Buffer, Count); }
  int64_t Write(const void* Buffer, int64_t Count) override { return target_->Write(Buffer, Count); }
  // Only absolute seeks are shifted; the result is made relative again, so with the document
  // behind 100 bytes, Seek(0, soBeginning) moves the target to 100 and returns 0.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    if (Origin == soBeginning) Offset += base_;
    return target_->Seek(Offset, Origin) - base_;
  }

 private:
  TStream* target_;
  int64_t base_;
};

}  // namespace

// The resource dictionary is one object that every page refers to, so images added later under
// XObject reach all pages.
std::unique_ptr<TIEPDFDocument> CreatePDFDocument() {
  auto doc = std::make_unique<TIEPDFDocument>();
  doc->Catalog = PDFAddCatalog(doc->Objects);
  doc->Resources = std::make_unique<TIEPDFDictionaryObject>();
  doc->Resources->Shared = true;
  auto procs = std::make_unique<TIEPDFArrayObject>();
  procs->Add(Name("PDF"));
  procs->Add(Name("ImageB"));
  doc->Resources->Add("ProcSet", std::move(procs));
  doc->Resources->Add("XObject", std::make_unique<TIEPDFDictionaryObject>());
  PDFAddObject(doc->Objects, doc->Resources.get());
  return doc;
}

namespace {
// LZW with no encoder installed stores the rows as they stand.
uint8_t LZWWhenCoded(uint8_t Compression, TTIFFLZWCompressProc Encode) {
  // E.g. LZW with a null encoder gives kNone; LZW with an encoder, or any other value, is returned
  // unchanged.
  return Compression == kLZW && !Encode ? uint8_t(kNone) : Compression;
}
}  // namespace

// Params.BitsPerSample and SamplesPerPixel are overwritten with the depth actually written. The
// image's number k in Document.Images names it lmk both in the contents stream and in the XObject
// dictionary.
void WritePDFPage(TIEPDFDocument& Document, TIEBitmap* Bitmap, TIOParamsVals& Params, TIOProgressRec& Progress) {
  // The record's LZW encoder, else the installed one.
  const TTIFFLZWCompressProc lzw = Params.TiffLZWCompress ? Params.TiffLZWCompress : DefaultTIFFLZWCompress;
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  const bool mono = Bitmap->PixelFormat() == ieMono1;
  Params.BitsPerSample = mono ? 1 : 8;
  Params.SamplesPerPixel = mono ? 1 : 3;

  auto image = std::make_unique<TIEPDFStreamObject>();
  TIEPDFDictionaryObject& d = *image->Dictionary;
  // The LZW coder reports a failed write (its encoder's) through this flag,
  // in either pixel format.
  bool coding_failed = false;
  if (mono) {
    // JPEG has no 1-bit form, so a mono page asked for JPEG is faxed as Group 3 instead, and
    // Params keeps that change.
    if (Params.PdfCompression == kJPEG) Params.PdfCompression = kFaxG3;
    switch (LZWWhenCoded(Params.PdfCompression, lzw)) {
      case kPackBits: {
        const std::vector<uint8_t> bits = MonoRows(Bitmap);
        PackBitsEncode(bits.data(), static_cast<int64_t>(bits.size()), image->Data);
        auto filter = std::make_unique<TIEPDFArrayObject>();
        filter->Add(Name("RunLengthDecode"));
        d.Add("Filter", std::move(filter));
        break;
      }
      case kFaxG4:
      case kFaxG3: {
        // K of -1 means pure two-dimensional Group 4 coding; K of 1 means Group 3 with mixed one-
        // and two-dimensional lines. BlackIs1 tells the reader that set bits are black.
        const bool group4 = Params.PdfCompression == kFaxG4;
        image->Data = EncodePageFax(Bitmap, group4);
        d.Add("Filter", Name("CCITTFaxDecode"));
        auto parms = std::make_unique<TIEPDFDictionaryObject>();
        parms->Add("K", Number(group4 ? -1 : 1));
        parms->Add("BlackIs1", std::make_unique<TIEPDFBooleanObject>(true));
        parms->Add("Columns", Number(w));
        parms->Add("Rows", Number(h));
        parms->Add("EndOfLine", std::make_unique<TIEPDFBooleanObject>(false));
        parms->Add("Uncompressed", std::make_unique<TIEPDFBooleanObject>(true));
        parms->Add("EncodedByteAlign", std::make_unique<TIEPDFBooleanObject>(false));
        parms->Add("EndOfBlock", std::make_unique<TIEPDFBooleanObject>(false));
        d.Add("DecodeParms", std::move(parms));
        break;
      }
      case kLZW:
        image->Data = EncodePageLZW(Bitmap, lzw, coding_failed);
        d.Add("Filter", Name("LZWDecode"));
        break;
      default:
        // kNone, and values outside the table: the rows as they stand.
        image->Data = MonoRows(Bitmap);
        break;
    }
    d.Add("ColorSpace", Name("DeviceGray"));
    d.Add("BitsPerComponent", Number(1));
  } else {
    // The JPEG writer codes into memory first; its bytes become the stream data whole, and the
    // colour space follows whether that writer chose grey output.
    if (Params.PdfCompression == kJPEG) {
      TMemoryStream jpeg;
      WritePageJPEG(&jpeg, Bitmap, Params, Progress);
      const auto* b = static_cast<const uint8_t*>(jpeg.Memory());
      image->Data.assign(b, b + jpeg.Size());
      d.Add("Filter", Name("DCTDecode"));
      d.Add("ColorSpace", Name(PageJPEGIsGrey(Params) ? "DeviceGray" : "DeviceRGB"));
    } else if (LZWWhenCoded(Params.PdfCompression, lzw) == kLZW) {
      image->Data = EncodePageLZW(Bitmap, lzw, coding_failed);
      d.Add("Filter", Name("LZWDecode"));
      d.Add("ColorSpace", Name("DeviceRGB"));
    } else {
      // Red first, as PDF keeps its samples.
      image->Data.resize(static_cast<size_t>(w) * 3 * static_cast<size_t>(h));
      for (int32_t y = 0; y < h; ++y)
        CopySwapRedBlue(reinterpret_cast<TRGB*>(&image->Data[static_cast<size_t>(y) * w * 3]),
                        reinterpret_cast<const TRGB*>(Bitmap->GetScanline(y)), w);
      d.Add("ColorSpace", Name("DeviceRGB"));
    }
    d.Add("BitsPerComponent", Number(8));
  }
  // Every row read happens above this call.
  Bitmap->UnmapRows();
  // The page is coded into memory, which only its allocation can fail.
  if (coding_failed) return Progress.Refuse(IECommonReason(TIECommonReason::OutOfMemory));
  // Type and Subtype go to the front of a dictionary already holding filter and colour entries.
  d.Insert(0, "Type", Name("XObject"));
  d.Insert(1, "Subtype", Name("Image"));
  d.Add("Width", Number(w));
  d.Add("Height", Number(h));
  PDFAddObject(Document.Objects, image.get());
  const TIEPDFStreamObject& placed = *image;
  Document.Images.push_back(std::move(image));
  const size_t k = Document.Images.size();

  // sw and sh are the picture scaled into the paper size with its proportions kept.
  int32_t sw = 0, sh = 0;
  FitProportional(w, h, Params.PdfPaperWidth, Params.PdfPaperHeight, sw, sh);
  // The cm matrix stretches the unit image square to sw by sh and lifts it by paper height minus
  // sh; PDF measures up from the bottom, so the picture sits at the top left. Paper 595x842 with
  // sw 595, sh 400 gives "595 0 0 400 0 442 cm".
  const std::string text = "q\n" + std::to_string(sw) + " 0 0 " + std::to_string(sh) + " 0 " +
                           std::to_string(Params.PdfPaperHeight - sh) + " cm\n/lm" + std::to_string(k) +
                           " Do\nQ";
  auto contents = std::make_unique<TIEPDFStreamObject>(text.data(), static_cast<int64_t>(text.size()));
  PDFAddObject(Document.Objects, contents.get());
  const int32_t contents_number = contents->ObjectNumber;
  Document.Contents.push_back(std::move(contents));

  // The reference uses the image's object number, set by PDFAddObject above; placed still points
  // at the object after it moved into Images.
  if (auto* x = dynamic_cast<TIEPDFDictionaryObject*>(Document.Resources->Find("XObject")))
    x->Add("lm" + std::to_string(k), std::make_unique<TIEPDFRefObject>(placed.ObjectNumber, 0));
  auto box = std::make_unique<TIEPDFArrayObject>();
  // MediaBox of the whole paper, in the same units as the placement.
  for (int32_t v : {0, 0, Params.PdfPaperWidth, Params.PdfPaperHeight}) box->Add(Number(v));
  PDFAddPage(Document.Objects, Document.Pages, Document.Resources.get(), contents_number, std::move(box));
}

void ClosePDFStream(std::unique_ptr<TIEPDFDocument> Document, TStream* Stream, TIOParamsVals& Params) {
  // A null document writes nothing.
  if (!Document) return;
  auto tree = PDFAddPages(Document->Objects, Document->Pages);
  TIEPDFDictionaryObject info;
  const std::pair<const char*, const std::string*> texts[] = {
      {"Title", &Params.PdfTitle},       {"Author", &Params.PdfAuthor},   {"Subject", &Params.PdfSubject},
      {"Keywords", &Params.PdfKeywords}, {"Creator", &Params.PdfCreator}, {"Producer", &Params.PdfProducer}};
  // Empty fields are left out of the information dictionary.
  for (const auto& [key, value] : texts)
    if (!value->empty()) info.Add(key, TextString(*value));
  info.Add("CreationDate", std::make_unique<TIEPDFStringObject>(CreationDate()));
  // The information dictionary needs an object number before the objects are written, as the
  // trailer refers to it.
  PDFAddObject(Document->Objects, &info);
  // Every write below goes through the view, so cross-reference offsets count from the document's
  // first byte.
  DocumentView view(Stream);
  PDFWriteHeader(&view);
  PDFWriteObjects(&view, Document->Objects);
  PDFWriteXrefAndTrailer(&view, Document->Objects, &info);
}

void WritePDFStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIOProgressRec& Progress) {
  auto doc = CreatePDFDocument();
  WritePDFPage(*doc, Bitmap, Params, Progress);
  ClosePDFStream(std::move(doc), Stream, Params);
}

// Only RGB24 and 1-bit bitmaps are offered for saving, the two layouts WritePDFPage codes.
TIEFormatHandler PDFFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftPDF;
  // A picture without pixels makes no page.
  h.Write = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIOProgressRec& Progress) {
    if (Bitmap->Width() <= 0 || Bitmap->Height() <= 0)
      return Progress.Refuse(IECommonReason(TIECommonReason::NothingToSave));
    WritePDFStream(Stream, Bitmap, Params, Progress);
  };
  h.SaveFormats = PixelFormatBit(ieRGB24) | PixelFormatBit(ieMono1);
  return h;
}
