/*
 * Keeps the registry of image formats: entries that describe each format (description, extensions,
 * dialog pages, read, write and test routines) and handlers that hold each format's operations.
 * Both are built on first use from fixed tables. Lookups by type id and by extension take the
 * first match in registration order, so built-in entries win over later registrations. Stream
 * detection checks a few header tags, then the handlers' early tests by detect order, then the
 * entries' test routines, then the late handler tests. File-level helpers count a file's images
 * and describe a parameter record's format.
 */
#include "imaging/io/IEFormats.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/AVI.h"
#include "imaging/io/formats/BMP.h"
#include "imaging/io/formats/GIF.h"
#include "imaging/io/formats/GIFLZW.h"
#include "imaging/io/formats/ICO.h"
#include "imaging/io/formats/J2000.h"
#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/Metafile.h"
#include "imaging/io/formats/PCX.h"
#include "imaging/io/formats/PDF.h"
#include "imaging/io/formats/PNG.h"
#include "imaging/io/formats/PS.h"
#include "imaging/io/formats/PXM.h"
#include "imaging/io/formats/RawPixels.h"
#include "imaging/io/formats/StreamPositionGuard.h"
#include "imaging/io/formats/TGA.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/io/raw/CameraRAW.h"
#include "rtl/FileUtils.h"
#include "rtl/StrUtils.h"
#include "rtl/TStream.h"

namespace {

// The marks of a built-in entry: what the format can do, not how.
void ReadMark(TStream*, TIEBitmap*, TIOParamsVals&, bool, TIOProgressRec&) {}
// Callers only check whether an entry's routine is non-null, so these empty routines serve as
// capability flags.
void WriteMark(TStream*, TIEBitmap*, TIOParamsVals&, TIOProgressRec&) {}
// Never matches, so built-in entries add nothing to DetectStream's entry-test pass; built-in
// formats are detected through their handlers.
bool TestMark(TStream*, int32_t) { return false; }

// One row of the built-in table. The readable and writable flags only allow a mark, which is given
// when a matching handler exists as well.
struct BuiltinEntry {
  int32_t id;
  const char* description;
  const char* extensions;
  uint16_t pages;
  bool readable;
  bool writable;
};

// In registration order; lookups take the first match.
constexpr BuiltinEntry kBuiltinEntries[] = {
    {ieftTIFF, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", ieppTIFF, true, true},
    {ieftGIF, "CompuServe Bitmap", "GIF", ieppGIF, true, true},
    {ieftJPEG, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", ieppJPEG, true, true},
    {ieftPCX, "PaintBrush", "PCX", ieppPCX, true, true},
    {ieftBMP, "Windows Bitmap", "BMP;DIB;RLE", ieppBMP, true, true},
    {ieftICO, "Windows Icon", "ICO", 0, true, true},
    {ieftCUR, "Windows Cursor", "CUR", 0, true, false},
    {ieftPNG, "Portable Network Graphics", "PNG", ieppPNG, true, true},
    {ieftWMF, "Windows Metafile", "WMF", 0, true, false},
    {ieftEMF, "Enhanced Windows Metafile", "EMF", 0, true, false},
    {ieftTGA, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", ieppTGA, true, true},
    {ieftPXM, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", 0, true, true},
    {ieftWBMP, "Wireless Bitmap", "WBMP", 0, true, true},
    {ieftJP2, "JPEG2000", "JP2", ieppJ2000, true, true},
    {ieftJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", ieppJ2000, true, true},
    {ieftPS, "PostScript Level 2", "PS;EPS", 0, false, true},
    {ieftPDF, "Adobe PDF", "PDF", 0, false, true},
    {ieftDCX, "Multipage PCX", "DCX", 0, true, true},
    {ieftRAW, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR", 0, true, false},
};

// Handlers are filled before entries because each entry's marks depend on FindHandler.
struct Registry {
  std::vector<std::unique_ptr<TIOFormatEntry>> entries;
  std::vector<TIEFormatHandler> handlers;

  Registry() {
    // The formats this build reads and writes itself; each later format adds
    // its handler here.
    static constexpr TIEFormatHandler (*kHandlers[])() = {
        BMPFormatHandler, GIFFormatHandler, JPEGFormatHandler, PNGFormatHandler, JP2FormatHandler,
        J2KFormatHandler, PSFormatHandler, PDFFormatHandler, WMFFormatHandler, EMFFormatHandler,
        TIFFFormatHandler, PXMFormatHandler, WBMPFormatHandler, TGAFormatHandler, PCXFormatHandler,
        DCXFormatHandler, ICOFormatHandler, CURFormatHandler, RawPixelsFormatHandler, RAWFormatHandler,
        AVIFormatHandler,
    };
    handlers.reserve(std::size(kHandlers));
    for (const auto make : kHandlers) handlers.push_back(make());

    // Entries keep the order of kBuiltinEntries, which decides which entry an extension or type id
    // finds first.
    for (const BuiltinEntry& b : kBuiltinEntries) {
      auto e = std::make_unique<TIOFormatEntry>();
      e->TypeId = b.id;
      e->Description = b.description;
      e->ExtensionList = b.extensions;
      e->IsBuiltIn = true;
      e->DialogPages = b.pages;
      // A mark says the format can be read or written; a format whose
      // operations this build lacks carries none.
      const TIEFormatHandler* h = FindHandler(b.id);
      // Metafiles have no stream reader: the component draws them from
      // their file (LoadMetafileFromFile).
      const bool metafile = b.id == ieftWMF || b.id == ieftEMF;
      // Example: ieftWMF is readable and has a handler without Read, yet gets the read mark;
      // ieftPS is not readable, so it gets no read mark whatever its handler offers.
      e->ReadProc = b.readable && h && (h->Read || metafile) ? ReadMark : nullptr;
      e->WriteProc = b.writable && h && h->Write ? WriteMark : nullptr;
      e->TestProc = TestMark;
      entries.push_back(std::move(e));
    }
  }

  // The first handler with the id in list order, or null.
  const TIEFormatHandler* FindHandler(int32_t id) const {
    for (const TIEFormatHandler& h : handlers)
      if (h.TypeId == id) return &h;
    return nullptr;
  }
};

// Every function here reaches the registry through this call, so the registry is built on the
// first call; a function-local static is initialised once.
Registry& Reg() {
  static Registry registry;
  return registry;
}

// Splits at each ';', keeping empty pieces except a trailing one: "A;;B" gives A, an empty piece
// and B, while "A;" gives just A. An empty list gives nothing.
std::vector<std::string> SplitExtensions(const std::string& List) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : List) {
    if (c == ';') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The stream-header tag: the bytes up to the first zero within the first
// five, else the whole 12 bytes.
std::string HeaderTag(const uint8_t* b, int64_t n) {
  // Example: the bytes T, I, F, F, 0 give "TIFF". A header with no zero in its first five bytes
  // gives up to 12 bytes, fewer when fewer were read.
  for (int64_t i = 0; i < std::min<int64_t>(5, n); ++i)
    if (b[i] == 0) return std::string(reinterpret_cast<const char*>(b), static_cast<size_t>(i));
  return std::string(reinterpret_cast<const char*>(b), static_cast<size_t>(std::min<int64_t>(12, n)));
}

}  // namespace

// ---- registry

void RegisterFormat(const TIOFormatEntry& Entry) {
  // The entry is copied, its description and extension list cut to 80 characters, and appended. An
  // id or extension already registered still resolves to the earlier entry.
  auto e = std::make_unique<TIOFormatEntry>(Entry);
  if (e->Description.size() > 80) e->Description.resize(80);
  if (e->ExtensionList.size() > 80) e->ExtensionList.resize(80);
  Reg().entries.push_back(std::move(e));
}

// Removes only the first entry with the id, built-in or not; a later entry with the same id then
// becomes the one found.
void UnregisterFormat(int32_t TypeId) {
  auto& v = Reg().entries;
  auto it = std::find_if(v.begin(), v.end(), [&](const auto& e) { return e->TypeId == TypeId; });
  if (it != v.end()) v.erase(it);
}

const TIOFormatEntry* FindFormatInfo(int32_t TypeId) {
  for (const auto& e : Reg().entries)
    if (e->TypeId == TypeId) return e.get();
  return nullptr;
}

// One leading dot is dropped, so "jpg" and ".jpg" find the same entry, and each piece is compared
// with SameText. An empty extension, or a bare dot, finds nothing. Example: ".tiff" against
// "TIF;TIFF" misses on TIF and matches TIFF.
const TIOFormatEntry* FindFormatInfoByExtension(const std::string& Extension) {
  // Every load by name asks: the lists are walked in place, no copies made.
  std::string_view ext = Extension;
  if (!ext.empty() && ext[0] == '.') ext.remove_prefix(1);
  if (ext.empty()) return nullptr;
  for (const auto& e : Reg().entries) {
    std::string_view list = e->ExtensionList;
    while (!list.empty()) {
      const size_t end = std::min(list.find(';'), list.size());
      if (SameText(list.substr(0, end), ext)) return e.get();
      // Steps past the piece and its ';'. On the last piece, end equals the size and the list
      // empties, which ends the loop.
      list.remove_prefix(std::min(end + 1, list.size()));
    }
  }
  return nullptr;
}

// 0 for an unknown id; otherwise the number of pieces SplitExtensions yields.
int32_t CountFormatExtensions(int32_t TypeId) {
  const TIOFormatEntry* e = FindFormatInfo(TypeId);
  return e ? static_cast<int32_t>(SplitExtensions(e->ExtensionList).size()) : 0;
}

// Empty for an unknown id or an index outside the list. Index 0 is the extension that
// DescribeImageParams shows.
std::string GetFormatExtension(int32_t TypeId, int32_t Index) {
  const TIOFormatEntry* e = FindFormatInfo(TypeId);
  if (!e || Index < 0) return {};
  auto list = SplitExtensions(e->ExtensionList);
  return Index < static_cast<int32_t>(list.size()) ? list[Index] : std::string();
}

int32_t FindFileTypeByExtension(const std::string& Extension) {
  const TIOFormatEntry* e = FindFormatInfoByExtension(Extension);
  return e ? e->TypeId : ieftUnknown;
}

// AVI has a handler but no built-in entry, so its extension is accepted here by name, with or
// without the dot.
bool ReadsExtension(const std::string& Extension) {
  const TIOFormatEntry* e = FindFormatInfoByExtension(Extension);
  return (e && e->ReadProc) || SameText(Extension, ".avi") || SameText(Extension, "avi");
}

bool WritesExtension(const std::string& Extension) {
  const TIOFormatEntry* e = FindFormatInfoByExtension(Extension);
  return e && e->WriteProc;
}

int32_t FormatCount() { return static_cast<int32_t>(Reg().entries.size()); }

// Registration order, the same order lookups follow; null outside 0 to FormatCount() - 1.
const TIOFormatEntry* FormatAt(int32_t Index) {
  auto& v = Reg().entries;
  return Index >= 0 && Index < static_cast<int32_t>(v.size()) ? v[Index].get() : nullptr;
}

// Resets the marks of the first built-in GIF entry to follow whether the LZW routines are set.
// Every other entry's marks are fixed when the registry is built.
void RefreshGIFFormatInfo() {
  for (auto& e : Reg().entries)
    if (e->TypeId == ieftGIF && e->IsBuiltIn) {
      e->ReadProc = DefaultGIFLZWDecompress ? ReadMark : nullptr;
      e->WriteProc = DefaultGIFLZWCompress ? WriteMark : nullptr;
      return;
    }
}

// Replaces a handler with the same id in place, or appends it. The entries' marks are not
// recomputed.
void RegisterFormatHandler(const TIEFormatHandler& Handler) {
  auto& h = Reg().handlers;
  for (TIEFormatHandler& x : h)
    if (x.TypeId == Handler.TypeId) {
      x = Handler;
      return;
    }
  h.push_back(Handler);
}

const TIEFormatHandler* FindFormatHandler(int32_t TypeId) { return Reg().FindHandler(TypeId); }

// The common table comes first. Each handler's words follow in handler order, and a table shared
// by several handlers appears once, under the first of them, because sameness is judged by the
// data pointer.
std::vector<std::pair<int32_t, std::span<const TIEReasonWords>>> ReasonTables() {
  std::vector<std::pair<int32_t, std::span<const TIEReasonWords>>> tables = {
      {kIECommonReasons, IECommonReasonWords()}};
  // A reader of two formats files its reasons under one of them.
  for (const TIEFormatHandler& h : Reg().handlers)
    if (!h.ReasonWords.empty() && std::none_of(tables.begin(), tables.end(), [&h](const auto& t) {
          return t.second.data() == h.ReasonWords.data();
        }))
      tables.emplace_back(h.TypeId, h.ReasonWords);
  return tables;
}

// ---- detection

bool IsAVIStream(TStream* Stream) {
  // Reads 12 bytes from the current position: "RIFF" must be at byte 0 and "AVI " at byte 8.
  const formats::TStreamPositionGuard guard(Stream);
  uint8_t b[12];
  if (Stream->Read(b, 12) != 12) return false;
  return std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "AVI ", 4) == 0;
}

namespace {

// Quick header checks come first, then tests in three passes. Each test starts from the stream's
// starting position, and the position is set back after it, so one test's reads do not shift the
// next test.
int32_t DetectStream(TStream* Stream) {
  const formats::TStreamPositionGuard guard(Stream);
  const int64_t size = Stream->Size();
  // Zeroed so that a short read leaves no stale bytes; each tag check also requires enough bytes
  // read and a large enough stream.
  uint8_t h[12] = {};
  const int64_t got = Stream->Read(h, 12);
  Stream->SetPosition(guard.Start());
  const std::string tag = HeaderTag(h, got);

  if (size > 12 && got >= 12 && tag == "JFIF") return ieftJPEG;
  if (size > 13 && got >= 3 && std::memcmp(h, "GIF", 3) == 0) return ieftGIF;
  if (size > 12 && got >= 12 && tag == "PCX2") return ieftPCX;
  if (size > 4 && got >= 4 && h[0] == 'P' && h[1] == 'C' && h[2] == 'X' && h[3] == 0) return ieftPCX;
  if (size > 14 && got >= 2 && h[0] == 'B' && h[1] == 'M') return ieftBMP;
  if (size > 128 && got >= 2 && h[0] == 0x0A && h[1] <= 5) return ieftPCX;
  if (size > 12 && got >= 12 && tag == "TIFF") return ieftTIFF;

  // The formats' own tests in their fixed order; the registry's test
  // routines come before the camera-RAW test, which is last.
  struct Step {
    int32_t order;
    int32_t id;
    bool (*test)(TStream*);
  };
  std::vector<Step> steps;
  for (const TIEFormatHandler& x : Reg().handlers)
    if (x.Test) steps.push_back({x.DetectOrder, x.TypeId, x.Test});
  // AVI joins at order 170, so it runs before the entries' tests. Being appended last, it follows
  // any handler that shares that order, because stable_sort keeps insertion order among equal
  // keys.
  steps.push_back({170, ieftAVI, IsAVIStream});
  std::stable_sort(steps.begin(), steps.end(),
                   [](const Step& a, const Step& b) { return a.order < b.order; });
  constexpr int32_t kRegistryTestsOrder = 200;
  auto run = [&](const Step& s) {
    Stream->SetPosition(guard.Start());
    const bool hit = s.test(Stream);
    Stream->SetPosition(guard.Start());
    return hit;
  };
  // First pass: handler tests ordered below 200.
  for (const Step& s : steps)
    if (s.order < kRegistryTestsOrder && run(s)) return s.id;
  // The table may change while a routine runs: walk a copy of the ids.
  std::vector<std::pair<int32_t, TIETestProc>> tests;
  for (const auto& e : Reg().entries)
    if (e->TestProc) tests.emplace_back(e->TypeId, e->TestProc);
  for (const auto& [id, test] : tests) {
    Stream->SetPosition(guard.Start());
    const bool hit = test(Stream, id);
    Stream->SetPosition(guard.Start());
    if (hit) return id;
  }
  // Last pass: handler tests at order 200 and above, run only after every entry test has missed.
  for (const Step& s : steps)
    if (s.order >= kRegistryTestsOrder && run(s)) return s.id;
  return ieftUnknown;
}

}  // namespace

// Any exception from a read or a test gives ieftUnknown instead of propagating.
int32_t FindStreamFormat(TStream* Stream) {
  try {
    return DetectStream(Stream);
  } catch (...) {
    return ieftUnknown;
  }
}

// The content decides the type and the extension only refines it; a file that cannot be opened
// gives ieftUnknown. With CheckExtension the content must agree with the extension's type, and an
// extension that maps to no entry fails. Example: TIFF content named .nef gives ieftRAW. TIFF
// content named .jpg gives ieftTIFF without the check and ieftUnknown with it.
int32_t FindFileFormat(const std::string& FileName, bool CheckExtension) {
  if (FileName.empty()) return ieftUnknown;
  int32_t found = ieftUnknown;
  try {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    found = FindStreamFormat(&f);
  } catch (...) {
    return ieftUnknown;
  }
  const TIOFormatEntry* e = FindFormatInfoByExtension(ExtractFileExt(FileName));
  // Camera RAW files in TIFF structure.
  if (e && e->TypeId == ieftRAW && found == ieftTIFF) found = ieftRAW;
  if (!CheckExtension || found == ieftUnknown) return found;
  if (!e) return ieftUnknown;
  // An icon named as a cursor counts as a cursor, and the other way round.
  if (found == ieftICO || found == ieftCUR) return e->TypeId;
  return found == e->TypeId ? found : ieftUnknown;
}

// Chooses by extension alone, never by content. An unregistered extension is tried as a media
// file, and a registered format that is not built in counts as one image.
int32_t CountFileImages(const std::string& FileName) {
  const TIOFormatEntry* e = FindFormatInfoByExtension(ExtractFileExt(FileName));
  if (!e) {
    // Not an image format: the frame count of a media file, 0 for anything
    // the video graph cannot play.
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    const int32_t frames = io->OpenMediaFile(FileName);
    io->CloseMediaFile();
    return frames;
  }
  if (!e->IsBuiltIn) return 1;
  // Formats with pages or frames count them; every other format, the written-only
  // PostScript and PDF pages included, holds one picture.
  const TIEFormatHandler* h = FindFormatHandler(e->TypeId);
  return h && h->CountImages ? h->CountImages(FileName) : 1;
}

// Params must not be null. The text is the entry's description and first extension, then a suffix
// chosen by the format's fields; a value beyond a name table adds no suffix. Example: a TIFF
// record with TiffCompression 5 gives "TIFF Bitmap (TIF) LZW". With no entry for the type, only
// the suffix remains.
std::string DescribeImageParams(const TIOParamsVals* Params) {
  std::string s;
  const TIOFormatEntry* e = FindFormatInfo(Params->FileType);
  if (e) s = e->Description + " (" + GetFormatExtension(e->TypeId, 0) + ")";
  switch (Params->FileType) {
    case ieftTIFF: {
      static const char* const kNames[] = {" Uncompressed",     " Huffman", " Group 3 Fax",
                                           " Group 3 Fax 2D",   " Group 4 Fax", " LZW",
                                           " Jpeg v.5",         " Jpeg",    " PackBits RLE"};
      if (Params->TiffCompression <= 8) s += kNames[Params->TiffCompression];
      break;
    }
    case ieftGIF:
      if (Params->GifInterlaced) s += " Interlaced";
      break;
    case ieftJPEG: {
      static const char* const kNames[] = {"", " Gray level", " YCbCr", " CMYK", " YCbCrK"};
      if (Params->JpegColorSpace <= 4) s += kNames[Params->JpegColorSpace];
      break;
    }
    case ieftPCX:
      if (Params->PcxCompression == 0) s += " Uncompressed";
      break;
    case ieftBMP: {
      static const char* const kNames[] = {" ver.1", " ver.3", " OS/2 v.1", " OS/2 v.2"};
      if (Params->BmpVersion <= 3) s += kNames[Params->BmpVersion];
      break;
    }
    case ieftPNG:
      if (Params->PngInterlaced) s += " Interlaced";
      break;
    case ieftTGA:
      s += Params->TgaCompressed ? " Compressed" : " Uncompressed";
      break;
    case ieftJP2:
    case ieftJ2K: {
      static const char* const kNames[] = {" Gray level", " RGB", " YCbCr"};
      if (Params->J2000ColorSpace <= 2) s += kNames[Params->J2000ColorSpace];
      break;
    }
    case ieftRAW:
      // The camera name goes in its own parentheses after those holding the extension.
      s += " (" + Params->RawCamera + ")";
      break;
    default:
      break;
  }
  return s;
}
