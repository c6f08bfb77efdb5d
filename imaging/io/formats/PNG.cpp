#include "imaging/io/formats/PNG.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/IESystemReasons.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/PNGData.h"
#include "imaging/io/formats/PNGHeader.h"
#include "imaging/io/formats/PNGRows.h"
#include "imaging/io/formats/PNGTexts.h"
#include "imaging/io/formats/StreamPositionGuard.h"
#include "imaging/model/IEBitRoutines.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEMask.h"
#include "imaging/model/TIEQuantizer.h"
#include "platform/PngLibrary.h"
#include "rtl/ByteOrder.h"
#include "rtl/Codepage.h"
#include "rtl/Numeric.h"
#include "rtl/SaturatedProduct.h"
#include "rtl/TStream.h"

namespace {

// libpng reports errors through its error routine, which must not return:
// ours long-jumps back to the guard of the call that failed (libpng's own
// jump buffer). A guard holds nothing with a destructor, so the jump skips
// no C++ clean-up; the stream callbacks catch every exception themselves.

constexpr uint8_t kSignature[4] = {0x89, 'P', 'N', 'G'};

struct IOContext {
  TStream* stream;
  bool* abort;
  int64_t read = 0;  // bytes handed to the library
  // The first bytes handed to it: the signature, or what the data have of
  // one.
  uint8_t head[8] = {};
  // The library's last error, kept without allocating: the error routine
  // does not return.
  char error[128] = "";
  // The texts of a read, taken as each chunk's header is read.
  TPNGTexts* texts = nullptr;
};

// What the data end is called when the stream has no more.
constexpr char kReadError[] = "Read Error";

void ReadError(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<IOContext*>(PngLibrary().get_error_ptr(png));
  if (ctx && ctx->abort) std::atomic_ref<bool>(*ctx->abort).store(true, std::memory_order_relaxed);
  if (ctx) std::snprintf(ctx->error, sizeof ctx->error, "%s", message ? message : "");
  PngLibrary().longjmp(png, 1);
}

void WriteError(png_structp png, png_const_charp) { PngLibrary().longjmp(png, 1); }

void Warning(png_structp, png_const_charp) {}

void ReadData(png_structp png, png_bytep data, size_t length) {
  auto* ctx = static_cast<IOContext*>(PngLibrary().get_io_ptr(png));
  int64_t n;
  try {
    n = ctx->stream->Read(data, static_cast<int64_t>(length));
  } catch (...) {
    n = -1;
  }
  // A file cut short is bad data like any other: the error routine sets the
  // abort flag, so that a partial picture never passes for a whole one.
  for (int64_t i = 0; i < n && ctx->read + i < 8; ++i) ctx->head[ctx->read + i] = data[i];
  if (n > 0) ctx->read += n;
  if (n != static_cast<int64_t>(length)) PngLibrary().error(png, kReadError);
  // Once a chunk's header is read, the chunk before it is done with: its
  // text is taken, and the next chunk's limit set (PNGTexts.h).
  constexpr size_t kChunkHeaderBytes = 8;
  if (ctx->texts) {
    const png_uint_32 at = PngLibrary().get_io_state(png) & PNG_IO_MASK_LOC;
    if (length == kChunkHeaderBytes && at == PNG_IO_CHUNK_HDR) ctx->texts->ChunkHeaderRead(data);
    if (at == PNG_IO_CHUNK_DATA) ctx->texts->ChunkDataRead(data, length);
  }
}

// The library's message about a chunk, "IDAT: CRC error", split into the
// chunk's type and what it says; a type byte that is no letter is written
// as its value in brackets ("I[1E][BA]D"). Type is empty when the message
// names no chunk, and Letters whether the type is four letters, as the
// type of every chunk is.
struct TChunkMessage {
  std::string type, what;
  bool letters = false;
};

TChunkMessage SplitChunkMessage(const std::string& m) {
  size_t i = 0;
  bool letters = true;
  for (int k = 0; k < 4; ++k) {
    if (i + 4 <= m.size() && m[i] == '[' && m[i + 3] == ']' && std::isxdigit(static_cast<unsigned char>(m[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(m[i + 2]))) {
      i += 4;
      letters = false;
    } else if (i < m.size() && std::isalpha(static_cast<unsigned char>(m[i]))) {
      ++i;
    } else {
      return {{}, m, false};
    }
  }
  if (m.compare(i, 2, ": ") != 0) return {{}, m, false};
  return {m.substr(0, i), m.substr(i + 2), letters};
}

// The chunk a message names, by its type where that is one a writer writes:
// four letters whose third is a capital (the reserved bit clear). Any other
// type is a damaged one, and its bytes name nothing.
std::string ChunkName(const TChunkMessage& c) {
  return c.letters && c.type.size() == 4 && std::isupper(static_cast<unsigned char>(c.type[2])) ? c.type
                                                                                               : std::string();
}

TIEReason Reason(TPngReason Code, const std::string& Chunk = {}) {
  TIEReason r = PNGReason(Code);
  IESetReasonName(r, Chunk);
  return r;
}

// What the library's message Message says of the data, as a reason of
// ours: the library's own words name chunk types byte by byte, and internal
// checks. Messages not known here are told in general words.
TIEReason DamageReason(const std::string& Message) {
  const TChunkMessage c = SplitChunkMessage(Message);
  const std::string& m = c.what;
  auto has = [&m](const char* Words) { return m.find(Words) != std::string::npos; };
  const std::string chunk = ChunkName(c);
  if (has("CRC error")) return Reason(TPngReason::ChunkChecksum, chunk);
  if (has("invalid chunk type")) return Reason(TPngReason::BrokenChunkType);
  if (has("unhandled critical chunk")) return Reason(TPngReason::UnknownCriticalChunk, chunk);
  if (has("chunk data is too large") || has("length exceeds PNG maximum") || has("invalid length") ||
      has("PNG unsigned integer out of range"))
    return Reason(TPngReason::ChunkTooLong, chunk);
  if (has("bad adaptive filter value") || has("Unknown row filter")) return Reason(TPngReason::UnknownFilter);
  if (has("Missing IHDR") || has("missing IHDR")) return Reason(TPngReason::NoHeader);
  if (has("Missing PLTE")) return Reason(TPngReason::NoPalette);
  if (has("out of place")) return Reason(TPngReason::ChunkOutOfPlace, chunk);
  if (c.type == "IHDR" || has("IHDR")) return Reason(TPngReason::BadHeader);
  if (c.type == "PLTE" || has("palette")) return Reason(TPngReason::BadPalette);
  if (has("Not enough image data") || has("Truncated compressed data") || has("unexpected end of LZ stream"))
    return Reason(TPngReason::ImageDataEndEarly);
  if (has("Too much image data") || has("Extra compressed data") || has("Extra compression data"))
    return Reason(TPngReason::TooMuchImageData);
  if (c.type == "IDAT" || has("IDAT") || has("LZ stream") || has("zlib") || has("compressed data"))
    return Reason(TPngReason::CorruptImageData);
  return Reason(c.type.empty() ? TPngReason::Structure : TPngReason::ChunkBroken, chunk);
}

// The reason of a load the library's last error ended before the pixel
// data: where the data end, or what is wrong with them. None for a stream
// that ended or failed in its signature, which shows no PNG file.
TIEReason FailureReason(const IOContext& io) {
  constexpr int64_t kSignatureBytes = 8;
  const std::string m = io.error;
  // The signature is checked once its bytes are read, so a read that fails
  // after them follows a sound one: the file is a PNG file cut short, even
  // inside its first chunk's length or type.
  if (m == kReadError && io.read >= kSignatureBytes)
    return Reason(TPngReason::DataEndsEarly);
  // Data that end inside the signature, as much of it as there is sound:
  // a file cut there.
  static constexpr uint8_t kWholeSignature[kSignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (m == kReadError && io.read > 0 && std::memcmp(io.head, kWholeSignature, static_cast<size_t>(io.read)) == 0)
    return Reason(TPngReason::DataEndsEarly);
  if (io.read <= kSignatureBytes) return {};
  return DamageReason(m);
}

void WriteData(png_structp png, png_bytep data, size_t length) {
  auto* ctx = static_cast<IOContext*>(PngLibrary().get_io_ptr(png));
  int64_t n;
  try {
    n = ctx->stream->Write(data, static_cast<int64_t>(length));
  } catch (...) {
    n = -1;
  }
  if (n != static_cast<int64_t>(length) && ctx->abort) std::atomic_ref<bool>(*ctx->abort).store(true, std::memory_order_relaxed);
}

void Flush(png_structp) {}

// ---- guards: each returns false when libpng raised an error.

bool GuardReadInfo(png_structp png, png_infop info) {
  if (setjmp(PngJmpBuf(png))) return false;
  PngLibrary().read_info(png, info);
  return true;
}

struct HeaderSetup {
  png_uint_32 width, height;
  int depth, colour_type, interlace;
  const std::vector<png_color>* plte;
  const std::vector<png_byte>* trns;  // the alpha of the leading entries
  png_uint_32 ppm_x, ppm_y;
  int filters;  // -1: the library's choice
  png_color_16 background;
  int compression;
  bool bgr;
  std::vector<png_text>* texts;
};

bool GuardSetHeader(png_structp png, png_infop info, const HeaderSetup* s) {
  if (setjmp(PngJmpBuf(png))) return false;
  PngLibrary().set_IHDR(png, info, s->width, s->height, s->depth, s->colour_type, s->interlace,
                        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (s->plte) {
    PngLibrary().set_PLTE(png, info, s->plte->data(), static_cast<int>(s->plte->size()));
    if (s->trns && !s->trns->empty())
      PngLibrary().set_tRNS(png, info, s->trns->data(), static_cast<int>(s->trns->size()), nullptr);
  }
  PngLibrary().set_pHYs(png, info, s->ppm_x, s->ppm_y, PNG_RESOLUTION_METER);
  if (s->filters >= 0) PngLibrary().set_filter(png, PNG_FILTER_TYPE_BASE, s->filters);
  PngLibrary().set_bKGD(png, info, &s->background);
  PngLibrary().set_compression_level(png, s->compression);
  if (s->bgr) PngLibrary().set_bgr(png);
  if (!s->texts->empty())
    PngLibrary().set_text(png, info, s->texts->data(), static_cast<int>(s->texts->size()));
  return true;
}

bool GuardWriteInfo(png_structp png, png_infop info) {
  if (setjmp(PngJmpBuf(png))) return false;
  PngLibrary().write_info(png, info);
  return true;
}

bool GuardInterlaceHandling(png_structp png, int* passes) {
  if (setjmp(PngJmpBuf(png))) return false;
  *passes = PngLibrary().set_interlace_handling(png);
  return true;
}

bool GuardWriteRow(png_structp png, png_bytep row) {
  if (setjmp(PngJmpBuf(png))) return false;
  PngLibrary().write_row(png, row);
  return true;
}

bool GuardWriteEnd(png_structp png, png_infop info) {
  if (setjmp(PngJmpBuf(png))) return false;
  PngLibrary().write_end(png, info);
  return true;
}

struct ReadHolder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadHolder() {
    if (png) PngLibrary().destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

struct WriteHolder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteHolder() {
    if (png) PngLibrary().destroy_write_struct(&png, info ? &info : nullptr);
  }
};

// Samples a pixel of a colour type: grey and palette 1, grey with alpha 2,
// RGB 3, RGB with alpha 4.
int SamplesOf(int ColourType) {
  switch (ColourType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

int32_t DpiOfPixelsPerMetre(png_uint_32 ppm) {
  return static_cast<int32_t>(Round(ppm / 100.0 * 2.54));
}

// An 8-bit value of a sample of the given depth.
uint8_t To8(uint32_t v, int depth) {
  if (depth == 16) return static_cast<uint8_t>(v >> 8);
  if (depth >= 8) return static_cast<uint8_t>(v);
  return static_cast<uint8_t>(v * 255 / ((1u << depth) - 1));
}

void ThrowCreating() { throw EInvalidGraphic("Error on creating PNG"); }

}  // namespace

// ---- test

bool IsPNGStream(TStream* Stream) {
  uint8_t b[8] = {};
  int64_t n = 0;
  try {
    n = Stream->Read(b, 8);
    if (n > 0) Stream->Seek(-n, soCurrent);
  } catch (...) {
    return false;
  }
  return n >= 4 && std::memcmp(b, kSignature, 4) == 0;
}

// ---- reading

// The library's own allocations: rows, tables, metadata chunks. Rows of the
// widest picture it accepts need 8 MB; a chunk whose length field claims
// more than the cap is skipped instead of being allocated (and zero-filled
// by the library) before its data turn out to be missing.
constexpr png_alloc_size_t kLibraryAllocationLimit = png_alloc_size_t{64} << 20;

png_voidp LimitedMalloc(png_structp, png_alloc_size_t Size) {
  return Size <= kLibraryAllocationLimit ? std::malloc(Size) : nullptr;
}

void LibraryFree(png_structp, png_voidp Block) { std::free(Block); }

namespace {

// One read of a picture: the library's handles, what the header says, and
// the layout chosen from it. Every library call that can fail goes through
// one of the guards above, so the long jump of an error lands in the
// guard's frame and never crosses the step functions below, which hold
// objects with destructors (the bitmap's rows).
struct PictureRead {
  // Stream reads ahead of the library over Source, which the pixel data are
  // read from straight.
  PictureRead(TStream* s, TStream* src, TIEBitmap* b, TIOParamsVals& p, TIOProgressRec& pr)
      : stream(s), source(src), bitmap(b), params(p), progress(pr), io{s, pr.Aborting} {}
  TStream* stream;
  TStream* source;
  TIEBitmap* bitmap;
  TIOParamsVals& params;
  TIOProgressRec& progress;
  IOContext io;
  ReadHolder h;
  std::optional<TPNGTexts> texts;
  // The chunks before the pixel data, read by libpng or without it
  // (PNGHeader.h).
  TPNGHeader header;
  // What the rows become (PNGRows.h).
  TPNGPixels pixels;
};

// The library's structures over the stream, and the header chunks up to the
// image data. False when the file is not a readable PNG.
bool OpenRead(PictureRead& c) {
  c.h.png = PngLibrary().create_read_struct_2(PNG_LIBPNG_VER_STRING, &c.io, ReadError, Warning, nullptr,
                                              LimitedMalloc, LibraryFree);
  if (c.h.png) c.h.info = PngLibrary().create_info_struct(c.h.png);
  if (!c.h.png || !c.h.info) return false;
  c.texts.emplace(c.h.png, c.h.info, IEBytesLeft(c.stream));
  c.io.texts = &*c.texts;
  PngLibrary().set_read_fn(c.h.png, &c.io, ReadData);
  if (!GuardReadInfo(c.h.png, c.h.info)) return false;
  TPNGHeader& h = c.header;
  PngLibrary().get_IHDR(c.h.png, c.h.info, &h.width, &h.height, &h.depth, &h.colour, &h.interlace, nullptr, nullptr);
  png_colorp palette = nullptr;
  int entries = 0;
  PngLibrary().get_PLTE(c.h.png, c.h.info, &palette, &entries);
  if (palette) h.palette.assign(palette, palette + std::max(entries, 0));
  h.has_trns = PngLibrary().get_valid(c.h.png, c.h.info, PNG_INFO_tRNS) != 0;
  if (h.has_trns) {
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p key = nullptr;
    PngLibrary().get_tRNS(c.h.png, c.h.info, &alphas, &count, &key);
    if (h.colour == PNG_COLOR_TYPE_PALETTE && alphas) {
      h.trns_alpha.assign(alphas, alphas + std::max(count, 0));
    } else if (key && !(h.colour & PNG_COLOR_MASK_ALPHA)) {
      h.has_trns_key = true;
      h.trns_key = *key;
    }
  }
  png_color_16p bkgd = nullptr;
  h.has_bkgd = PngLibrary().get_bKGD(c.h.png, c.h.info, &bkgd) && bkgd;
  if (h.has_bkgd) h.bkgd = *bkgd;
  h.ppm_x = PngLibrary().get_x_pixels_per_meter(c.h.png, c.h.info);
  h.ppm_y = PngLibrary().get_y_pixels_per_meter(c.h.png, c.h.info);
  return true;
}

// The text chunks, as key and value pairs in file order, as far as they
// fit the file's budget for texts (PNGTexts.h).
void ReadTexts(PictureRead& c) {
  c.texts->Take();
  c.params.PngTextKeys = std::move(c.texts->keys);
  c.params.PngTextValues = std::move(c.texts->values);
}

// The background colour the file asks for, in 8-bit RGB whatever the
// file's colour type and depth; a file without one leaves the caller's.
// Whether it has one.
bool ReadBackground(PictureRead& c) {
  const TPNGHeader& h = c.header;
  if (!h.has_bkgd) return false;
  const png_color_16* bkgd = &h.bkgd;
  const int depth = h.depth;
  if (h.colour == PNG_COLOR_TYPE_PALETTE) {
    if (bkgd->index < h.palette.size()) {
      const png_color& e = h.palette[bkgd->index];
      c.params.PngBackground = MakeRGBTriple(e.red, e.green, e.blue);
    }
  } else if (!(h.colour & PNG_COLOR_MASK_COLOR)) {
    const uint8_t g = To8(bkgd->gray, depth);
    c.params.PngBackground = MakeRGBTriple(g, g, g);
  } else {
    c.params.PngBackground = MakeRGBTriple(To8(bkgd->red, depth), To8(bkgd->green, depth), To8(bkgd->blue, depth));
  }
  return true;
}

// What the rows become: 1-bit rows as they are where their two values are
// black and white with no transparency; palette and grey bytes as they are
// where the caller asks for native 8-bit pixels; everything else 8-bit BGR,
// with alpha where the file has any (a transparent colour or palette
// entries included), samples of 16 bits giving their high byte.
void ChooseLayout(PictureRead& c) {
  const TPNGHeader& h = c.header;
  const int colour = h.colour, depth = h.depth;
  const std::vector<png_color>& palette = h.palette;
  // A 1-bit palette of other colours is expanded like any palette, so that
  // its colours are not lost.
  const bool bw_palette = colour == PNG_COLOR_TYPE_PALETTE && palette.size() == 2 && palette[0].red == 0 &&
                          palette[0].green == 0 && palette[0].blue == 0 && palette[1].red == 255 &&
                          palette[1].green == 255 && palette[1].blue == 255;
  const bool mono = depth == 1 && !h.has_trns && (colour == PNG_COLOR_TYPE_GRAY || bw_palette);
  const bool native = c.params.IsNativePixelFormat && depth == 8 && !h.has_trns &&
                      (colour == PNG_COLOR_TYPE_PALETTE || colour == PNG_COLOR_TYPE_GRAY);
  TPNGPixels& x = c.pixels;
  x.depth = depth;
  x.colour_type = colour;
  x.format = mono ? ieMono1 : !native ? ieRGB24 : colour == PNG_COLOR_TYPE_PALETTE ? iePalette8 : ieGray8;
  x.alpha = x.format == ieRGB24 && ((colour & PNG_COLOR_MASK_ALPHA) || h.has_trns);
  for (const png_color& e : palette) x.palette.push_back(MakeRGBTriple(e.red, e.green, e.blue));
  if (!h.has_trns) return;
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    x.palette_alpha = h.trns_alpha;
  } else if (h.has_trns_key) {
    x.keyed = true;
    const png_color_16& key = h.trns_key;
    if (colour & PNG_COLOR_MASK_COLOR) {
      x.key[0] = key.red, x.key[1] = key.green, x.key[2] = key.blue;
    } else {
      x.key[0] = key.gray;
    }
  }
}

// What the header tells the caller: size, samples, resolution, palette and
// interlacing.
void SetImageParams(PictureRead& c) {
  const TPNGHeader& h = c.header;
  TIOParamsVals& Params = c.params;
  Params.Width = static_cast<int32_t>(h.width);
  Params.Height = static_cast<int32_t>(h.height);
  Params.BitsPerSample = h.depth;
  Params.SamplesPerPixel = SamplesOf(h.colour);
  const int32_t dpi_x = DpiOfPixelsPerMetre(h.ppm_x), dpi_y = DpiOfPixelsPerMetre(h.ppm_y);
  Params.SetDpiX(dpi_x == 0 ? DefaultDpiX : dpi_x);
  Params.SetDpiY(dpi_y == 0 ? DefaultDpiY : dpi_y);
  Params.FreeColorMap();
  for (const png_color& e : h.palette) Params.ColorMap.push_back(MakeRGBTriple(e.red, e.green, e.blue));
  Params.PngInterlaced = h.interlace != PNG_INTERLACE_NONE;
}

// The bitmap, its palette and alpha channel, when the data left in the
// stream could describe the picture the header claims. False (the abort
// flag set) when they cannot be had.
bool AllocateImage(PictureRead& c) {
  const TIEPixelFormat format = c.pixels.format;
  const TPNGHeader& h = c.header;
  const int32_t w = static_cast<int32_t>(h.width), hh = static_cast<int32_t>(h.height);
  // The rows as filtered in the file (a filter byte each; an interlaced
  // picture has more) come from the data left behind the header, which
  // inflate to at most deflate's best ratio.
  const int64_t file_row = (int64_t{w} * c.params.SamplesPerPixel * h.depth + 7) / 8;
  const int64_t left = IEBytesLeft(c.stream);
  const int64_t most = IEMaxInflatedBytes(left);
  const bool data_holds = SaturatedProduct({1 + file_row, hh}) <= most;
  // A picture of one pass whose data cannot hold it is cut short, or
  // damaged: it is allocated for the rows its data can hold (and the one
  // they end in), which it shows, flagged, where they are whole. The rows
  // of an interlaced picture are whole only once its last passes come.
  int32_t rows = hh;
  if (!data_holds && h.interlace == PNG_INTERLACE_NONE && most >= 1 + file_row)
    rows = static_cast<int32_t>(std::min<int64_t>(hh, most / (1 + file_row) + 1));
  if (!IEClaimPlausible(c.progress, w, rows, format, c.pixels.alpha, data_holds || rows < hh)) return false;
  try {
    // Every row of a picture of one pass is written in turn: memory kept
    // from the last picture is taken as it is. The passes of an interlaced
    // picture write a row's pixels in turns: its rows start blank.
    if (h.interlace == PNG_INTERLACE_NONE) c.bitmap->AllocateForRowWrites(w, rows, format);
    else c.bitmap->Allocate(w, hh, format);
    if (format == iePalette8)
      for (int i = 0; i < static_cast<int>(h.palette.size()) && i < 256; ++i)
        c.bitmap->SetPaletteEntry(i, c.params.ColorMap[static_cast<size_t>(i)]);
    // Its rows are written with the picture's.
    if (c.pixels.alpha) c.bitmap->AllocateAlphaChannel();
    // The rows' pages come in ahead of the decoder, on threads of their own,
    // as far as a file of the data left may cost before its rows have shown
    // that they hold the picture: a quarter of it for the alpha channel.
    const int64_t allowance = IEUnprovenAllowance(left);
    c.bitmap->PrefaultRows(c.pixels.alpha ? allowance / 4 * 3 : allowance);
    if (c.pixels.alpha) c.bitmap->GetAlphaChannel()->PrefaultRows(allowance / 4);
  } catch (const std::exception&) {
    c.progress.Refuse(IEReasonOfException(std::current_exception(), /*Writing=*/false));
    return false;
  }
  return true;
}

// The pixel data, from the first data chunk's data on, where the library
// left the stream; the rows above the first fault met are the file's, the
// fault is reported at the row below them, and the rows the decoder gave
// past it are shown.
void ReadPixelData(PictureRead& c) {
  TIOProgressRec& Progress = c.progress;
  const TPNGHeader& h = c.header;
  const TPNGRowLayout layout(static_cast<int32_t>(h.width), static_cast<int32_t>(h.height), h.depth,
                             c.params.SamplesPerPixel, h.interlace != PNG_INTERLACE_NONE);
  TPNGDataOutcome o;
  try {
    o = ReadPNGData(c.source, c.stream->Position(), layout, c.pixels, c.bitmap, Progress);
  } catch (const std::exception&) {
    c.bitmap->EndRowWrites();
    return Progress.Refuse(IEReasonOfException(std::current_exception(), /*Writing=*/false));
  }
  c.bitmap->RowsWritten(o.decoded_rows);
  c.bitmap->EndRowWrites();
  if (c.pixels.alpha) c.bitmap->GetAlphaChannel()->Full = false;
  if (o.aborted) return;
  if (o.faulted) {
    // A picture that is not whole never passes for one: the flag is set,
    // and the fault says which rows stand.
    if (o.decoded_rows > o.valid_rows) c.params.DecodedRows = o.decoded_rows;
    Progress.StopAtFault(o.reason, o.valid_rows);
    return;
  }
  Progress.Report(h.height);
  // The stream is left after the end chunk, as the library leaves it.
  try {
    c.stream->SetPosition(o.end);
  } catch (...) {
  }
}

// A refusal for Reason; where the data show no PNG file, that they do not.
void RefuseFor(const TIOProgressRec& Progress, const TIEReason& Reason) {
  Progress.Refuse(Reason.Given() ? Reason : IECommonReason(TIECommonReason::NotOfFormat, ieftPNG));
}

// The read of the file from its start: the chunks before the pixel data,
// read here where they are of the usual kinds (PNGHeader.h) and by libpng
// otherwise, then the pixel data (PNGData.h).
void ReadPicture(PictureRead& c, bool ParamsOnly, bool* OwnBackground) {
  TIOProgressRec& Progress = c.progress;
  if (std::optional<TPNGHeader> header = ReadPNGHeaderChunks(c.stream)) {
    // No text comes before the data of a file read so.
    c.header = std::move(*header);
    c.params.PngTextKeys.clear();
    c.params.PngTextValues.clear();
  } else {
    if (!PngLibrary().ready) return Progress.Refuse(PNGReason(TPngReason::LibraryMissing));
    if (!OpenRead(c)) return RefuseFor(Progress, FailureReason(c.io));
    ReadTexts(c);
  }
  const bool background = ReadBackground(c);
  if (OwnBackground) *OwnBackground = background;
  ChooseLayout(c);
  SetImageParams(c);
  if (ParamsOnly) return;
  if (!AllocateImage(c)) return;
  ReadPixelData(c);
}

}  // namespace

TIEReason PNGReason(TPngReason Reason) { return IEReason(ieftPNG, Reason); }

namespace {

using P = TPngReason;
// Variant 1: a reason of a chunk whose type names nothing.
constexpr TIEReasonWords kPngWords[] = {
    {P::EndsBeforeEndChunk, "SReasonPngEndsBeforeEndChunk",
     "The file's data are damaged (the file ends after its picture's rows, before its end chunk)."},
    {P::ChunkChecksum, "SReasonPngChunkChecksum",
     "The file's data are damaged (the checksum of its %3:s chunk does not match the chunk's bytes)."},
    {P::ChunkChecksum, "SReasonPngAChunkChecksum",
     "The file's data are damaged (the checksum of a chunk does not match the chunk's bytes).", 1},
    {P::BrokenChunkType, "SReasonPngBrokenChunkType",
     "The file's data are damaged (it holds a chunk of a broken kind, whose type is not four letters)."},
    {P::UnknownCriticalChunk, "SReasonPngUnknownCriticalChunk",
     "The file's data are damaged (it holds a chunk of a kind the format does not have (%3:s), which the picture "
     "cannot be shown without)."},
    {P::UnknownCriticalChunk, "SReasonPngAnUnknownCriticalChunk",
     "The file's data are damaged (it holds a chunk of a kind the format does not have, which the picture cannot be "
     "shown without).",
     1},
    {P::ChunkTooLong, "SReasonPngChunkTooLong",
     "The file's data are damaged (its %3:s chunk claims more bytes than the format allows)."},
    {P::ChunkTooLong, "SReasonPngAChunkTooLong",
     "The file's data are damaged (a chunk claims more bytes than the format allows).", 1},
    {P::UnknownFilter, "SReasonPngUnknownFilter",
     "The file's data are damaged (a row is coded with a filter the format does not have)."},
    {P::NoHeader, "SReasonPngNoHeader", "The file's data are damaged (its header chunk is missing)."},
    {P::NoPalette, "SReasonPngNoPalette", "The file's data are damaged (its palette chunk is missing)."},
    {P::ChunkOutOfPlace, "SReasonPngChunkOutOfPlace",
     "The file's data are damaged (its %3:s chunk stands where the format does not allow it)."},
    {P::ChunkOutOfPlace, "SReasonPngAChunkOutOfPlace",
     "The file's data are damaged (a chunk stands where the format does not allow it).", 1},
    {P::BadHeader, "SReasonPngBadHeader",
     "The file's data are damaged (its header chunk holds values no PNG file has)."},
    {P::BadPalette, "SReasonPngBadPalette",
     "The file's data are damaged (its palette chunk holds values no PNG file has)."},
    {P::ImageDataEndEarly, "SReasonPngImageDataEndEarly",
     "The file's data are damaged (its image data end before its last row)."},
    {P::TooMuchImageData, "SReasonPngTooMuchImageData",
     "The file's data are damaged (its image data hold more than its rows)."},
    {P::CorruptImageData, "SReasonPngCorruptImageData",
     "The file's data are damaged (its compressed image data are corrupt)."},
    {P::ChunkBroken, "SReasonPngChunkBroken",
     "The file's data are damaged (its %3:s chunk breaks the format's rules)."},
    {P::ChunkBroken, "SReasonPngAChunkBroken", "The file's data are damaged (a chunk breaks the format's rules).", 1},
    {P::Structure, "SReasonPngStructure", "The file's data are damaged (its chunks break the format's rules)."},
    {P::LibraryMissing, "SReasonPngLibraryMissing",
     "Files of this kind need a library that cannot be used here (%4:s)."},
};

}  // namespace

std::string PNGReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  // Data that end are worded as for any reader.
  if (Reason.Code == static_cast<int32_t>(P::DataEndsEarly))
    return IEReasonText(IECommonReason(TIECommonReason::DataEndsEarly), Language);
  if (Reason.Code == static_cast<int32_t>(P::DataEndsBeforeLastRow))
    return IEReasonText(IECommonReason(TIECommonReason::DataEndsBeforeLastRow), Language);
  return IEWordReason(kPngWords, Reason, Language, {kPngLibraryName}, Reason.Name[0] ? 0 : 1);
}

void ReadPNGStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                   TIOProgressRec& Progress, bool ParamsOnly, bool* OwnBackground) {
  // The library asks for each chunk's header and checksum on their own: a
  // file of many small chunks would cost a call of the file each. The
  // chunks before the data are read through it, the data by their own road:
  // 8 KB holds what most files have there, and a larger chunk widens it.
  TIEBufferedReadStream in(Stream, std::clamp<int64_t>(Stream->Size() - Stream->Position(), 1, 8 << 10));
  const formats::TStreamPositionGuard leave_where_read(Stream, &in);
  PictureRead c(&in, Stream, Bitmap, Params, Progress);
  ReadPicture(c, ParamsOnly, OwnBackground);
}

// ---- writing

namespace {

// Rows of 1-byte indexes packed into Depth bits each, most significant first.
void PackRow(const uint8_t* indexes, int32_t n, int depth, uint8_t* out) {
  if (depth == 8) {
    std::memcpy(out, indexes, static_cast<size_t>(n));
    return;
  }
  const int per_byte = 8 / depth;
  const size_t bytes = (static_cast<size_t>(n) * depth + 7) / 8;
  std::memset(out, 0, bytes);
  for (int32_t x = 0; x < n; ++x)
    out[x / per_byte] |= static_cast<uint8_t>(indexes[x] << (8 - depth * (x % per_byte + 1)));
}

// How the rows are stored.
// kMonoPalette: 1-bit rows of a two-colour picture with its two colours as
// the palette. kPaletteAlpha: a transparent entry 0 and the colours of the
// pixels shown. kPaletteEntries: one entry for each colour and alpha of the
// picture, the transparency chunk giving every entry's alpha.
enum class RowKind { kMono, kMonoPalette, kGrey16, kPalette, kPaletteAlpha, kPaletteEntries, kGrey8, kRGB, kRGBA };

// One write of a picture: the layout chosen for it and the palette.
struct PictureWrite {
  PictureWrite(TIEBitmap* b, TIOParamsVals& p, TIEMask* a) : bitmap(b), params(p), alpha_mask(a) {}
  TIEBitmap* bitmap;
  TIOParamsVals& params;
  TIEMask* alpha_mask;
  int32_t width = 0, height = 0;
  bool has_alpha = false;  // the alpha mask is used
  RowKind kind = RowKind::kRGB;
  int depth = 8;
  // The bitmap the rows come from: the caller's when it has the right
  // format, else a converted copy (the caller's image is never changed).
  TIEBitmap* image = nullptr;
  std::unique_ptr<TIEBitmap> copy;
  // The palette and the map from pixels to its entries.
  std::vector<png_color> plte;
  std::unique_ptr<TIEQuantizer> quantizer;
  std::vector<TRGB> qpal;
  std::vector<uint8_t> grey_of_index;
  // The transparency chunk, and the entry of each colour and alpha of a
  // kPaletteEntries picture.
  std::vector<png_byte> trns;
  std::unordered_map<uint32_t, uint8_t> entry_of;
  static uint32_t EntryKey(const TRGB& c, uint8_t alpha) { return PackRGB(c) << 8 | alpha; }

  TIEBitmap* Converted(TIEPixelFormat f) {
    if (bitmap->PixelFormat() == f) return bitmap;
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(bitmap);
    copy->RemoveAlphaChannel();
    copy->ConvertFormat(f);
    return copy.get();
  }
};

// A palette of Depth bits for a picture with alpha, one entry for each of
// its colours with each alpha, when there are no more of them than the depth
// holds and the picture needs them: some of its alpha is neither shown nor
// hidden (a palette file's half-transparent entries), or one bit leaves no
// room for a transparent entry of its own. False otherwise. The entries that
// are not opaque come first, so that the transparency chunk is no longer
// than they are.
bool ChooseEntries(PictureWrite& p, int Depth) {
  TIEBitmap* image = p.Converted(ieRGB24);
  const size_t room = size_t{1} << Depth;
  std::vector<std::pair<TRGB, uint8_t>> found;
  bool partial = false;
  for (int32_t y = 0; y < p.height && found.size() <= room; ++y) {
    const auto* px = reinterpret_cast<const TRGB*>(image->GetScanline(y));
    const uint8_t* a = p.alpha_mask->GetScanline(y);
    for (int32_t x = 0; x < p.width; ++x) {
      partial = partial || (a[x] != 0 && a[x] != 255);
      if (p.entry_of.emplace(PictureWrite::EntryKey(px[x], a[x]), 0).second) {
        found.emplace_back(px[x], a[x]);
        if (found.size() > room) break;
      }
    }
  }
  image->UnmapRows();
  if (found.size() > room || (!partial && Depth > 1)) {
    p.entry_of.clear();
    return false;
  }
  std::stable_partition(found.begin(), found.end(), [](const auto& e) { return e.second != 255; });
  for (size_t i = 0; i < found.size(); ++i) {
    const auto& [c, alpha] = found[i];
    p.entry_of[PictureWrite::EntryKey(c, alpha)] = static_cast<uint8_t>(i);
    p.plte.push_back(png_color{c.r, c.g, c.b});
    if (alpha != 255) p.trns.push_back(alpha);
  }
  p.kind = RowKind::kPaletteEntries;
  p.depth = Depth;
  p.image = image;
  return true;
}

// The row kind, depth and source image the parameters ask for.
void ChooseLayout(PictureWrite& p) {
  const TIOParamsVals& Params = p.params;
  if (Params.SamplesPerPixel == 1 && Params.BitsPerSample >= 1 && Params.BitsPerSample <= 8 && p.has_alpha) {
    const int32_t bits = Params.BitsPerSample;
    if (ChooseEntries(p, bits == 1 ? 1 : bits <= 2 ? 2 : bits <= 4 ? 4 : 8)) return;
  }
  if (Params.SamplesPerPixel == 1 && Params.BitsPerSample == 1) {
    p.kind = RowKind::kMono;
    p.depth = 1;
    if (p.bitmap->PixelFormat() == ieMono1) {
      p.image = p.bitmap;
    } else {
      TRGB c1, c2;
      p.copy.reset(BuildTwoColorBitmap(p.bitmap, c1, c2));
      const bool two_colours = p.copy != nullptr;
      p.image = two_colours ? p.copy.get() : p.Converted(ieMono1);
      // A picture of one or two colours other than black and white (a
      // two-colour palette file as read, a solid swatch) would come back
      // black and white from grey levels: its colours go into a palette of
      // two.
      if (two_colours && !(c1 == TRGB{0, 0, 0} && c2 == TRGB{255, 255, 255})) {
        p.kind = RowKind::kMonoPalette;
        p.plte = {png_color{c1.r, c1.g, c1.b}, png_color{c2.r, c2.g, c2.b}};
      }
    }
  } else if (Params.SamplesPerPixel == 1 && Params.BitsPerSample == 16) {
    p.kind = RowKind::kGrey16;
    p.depth = 16;
    p.image = p.Converted(ieGray16);
  } else if (Params.SamplesPerPixel == 1) {
    // Palettes of 2, 4 or 8 bits; with alpha always 8 bits, entry 0 being
    // the transparent background.
    p.depth = Params.BitsPerSample <= 2 ? 2 : Params.BitsPerSample <= 4 ? 4 : 8;
    if (p.has_alpha) {
      p.kind = RowKind::kPaletteAlpha;
      p.depth = 8;
    } else {
      p.kind = RowKind::kPalette;
    }
    p.image = p.bitmap->PixelFormat() == iePalette8 && p.depth == 8 && !p.has_alpha ? p.bitmap
                                                                                     : p.Converted(ieRGB24);
  } else {
    p.kind = p.has_alpha ? RowKind::kRGBA : RowKind::kRGB;
    p.image = p.Converted(ieRGB24);
  }
}

// The palette of a palette layout: the image's own, or the quantizer's
// (after the transparent background with alpha). An all-grey 8-bit palette
// turns the layout into grey levels.
void BuildPalette(PictureWrite& p) {
  if (p.kind != RowKind::kPalette && p.kind != RowKind::kPaletteAlpha) return;
  TIEBitmap* image = p.image;
  if (image->PixelFormat() == iePalette8) {
    // The image's own palette and indexes.
    for (int32_t i = 0; i < std::min(256, image->GetPaletteLen()); ++i) {
      const TRGB c = image->GetPaletteEntry(i);
      p.plte.push_back(png_color{c.r, c.g, c.b});
    }
    return;
  }
  const int32_t colours = p.kind == RowKind::kPaletteAlpha
                              ? std::min<int32_t>(1 << std::min(p.params.BitsPerSample, 8), 255)
                              : 1 << p.depth;
  p.qpal.resize(static_cast<size_t>(colours));
  // The colours of pixels hidden behind the transparent entry take no entry
  // of their own: 255 colours and the transparent one fit 8 bits.
  TIEBitmap hidden;
  const bool hides = p.kind == RowKind::kPaletteAlpha && p.alpha_mask && p.alpha_mask->Width() == image->Width() &&
                     p.alpha_mask->Height() == image->Height();
  if (hides) {
    hidden.Allocate(image->Width(), image->Height(), ieGray8);
    hidden.CopyFromTIEMask(p.alpha_mask);
  }
  // Beside the transparent entry a grey ramp is one short of the levels: a
  // grey picture keeps its own levels while they fit.
  p.quantizer = std::make_unique<TIEQuantizer>(
      image, colours, p.qpal.data(), -1,
      p.kind == RowKind::kPaletteAlpha ? TIEQuantizer::gqOwnLevels : TIEQuantizer::gqRampUnlessItMovesLevels,
      hides ? &hidden : nullptr);
  if (p.kind == RowKind::kPaletteAlpha) {
    const TRGB bg = p.params.PngBackground;
    p.plte.push_back(png_color{bg.r, bg.g, bg.b});
  }
  for (const TRGB& c : p.qpal) p.plte.push_back(png_color{c.r, c.g, c.b});
  // An all-grey 8-bit palette is written as grey levels instead.
  if (p.kind == RowKind::kPalette && p.depth == 8 && p.quantizer->IsGrey()) {
    bool grey = true;
    for (const TRGB& c : p.qpal) grey = grey && c.r == c.g && c.g == c.b;
    if (grey) {
      p.kind = RowKind::kGrey8;
      for (const TRGB& c : p.qpal) p.grey_of_index.push_back(c.r);
    }
  }
}

int ColourTypeOf(RowKind kind) {
  switch (kind) {
    case RowKind::kMono:
    case RowKind::kGrey16:
    case RowKind::kGrey8: return PNG_COLOR_TYPE_GRAY;
    case RowKind::kRGB: return PNG_COLOR_TYPE_RGB;
    case RowKind::kRGBA: return PNG_COLOR_TYPE_RGB_ALPHA;
    default: return PNG_COLOR_TYPE_PALETTE;
  }
}

// The filter the parameters name; -1 leaves the choice to the library.
int FiltersOf(int32_t PngFilter) {
  switch (PngFilter) {
    case 0: return PNG_FILTER_NONE;
    case 1: return PNG_FILTER_SUB;
    case 2: return PNG_FILTER_PAETH;
    default: return -1;
  }
}

// The background in the image's own terms: a palette index, a grey level
// or a colour, each at the file's depth.
png_color_16 BackgroundOf(const PictureWrite& p) {
  png_color_16 b{};
  const TRGB bg = p.params.PngBackground;
  const int gl = RGBToGrayLevel(bg);
  switch (p.kind) {
    case RowKind::kPaletteAlpha: b.index = 0; break;
    case RowKind::kPaletteEntries: {
      std::vector<TRGB> colours;
      for (const png_color& e : p.plte) colours.push_back(TRGB{e.blue, e.green, e.red});
      b.index = static_cast<png_byte>(NearestPaletteIndex(colours.data(), static_cast<int32_t>(colours.size()), bg));
      break;
    }
    case RowKind::kPalette:
      b.index = static_cast<png_byte>(p.quantizer ? p.quantizer->RGBToIndex(bg)
                                                  : NearestPaletteIndex(p.image->Palette(), 256, bg));
      break;
    case RowKind::kGrey8: b.gray = static_cast<png_uint_16>(gl); break;
    case RowKind::kGrey16: b.gray = static_cast<png_uint_16>(gl * 257); break;
    case RowKind::kMono: b.gray = gl >= 128 ? 1 : 0; break;
    case RowKind::kMonoPalette: {
      const TRGB two[2] = {TRGB{p.plte[0].blue, p.plte[0].green, p.plte[0].red},
                           TRGB{p.plte[1].blue, p.plte[1].green, p.plte[1].red}};
      b.index = static_cast<png_byte>(NearestPaletteIndex(two, 2, bg));
      break;
    }
    default:
      b.red = bg.r;
      b.green = bg.g;
      b.blue = bg.b;
      break;
  }
  return b;
}

// Only keys that libpng accepts: 1 to 79 printable Latin-1 characters, no
// leading, trailing or double spaces.
bool ValidTextKey(const std::string& key) {
  if (key.empty() || key.size() > 79 || key.front() == ' ' || key.back() == ' ') return false;
  for (size_t i = 0; i < key.size(); ++i) {
    const auto c = static_cast<uint8_t>(key[i]);
    if (c < 32 || (c > 126 && c < 161)) return false;
    if (c == ' ' && key[i + 1] == ' ') return false;
  }
  return true;
}

// Whether a text holds characters beyond ASCII written in UTF-8: one read
// from an international text chunk, or given by the program. Read as the
// Latin-1 of a plain text chunk, its bytes would be other characters; a
// Latin-1 text read from a plain chunk is not UTF-8 (an accented letter's
// byte is not followed by the bytes a UTF-8 sequence needs).
bool IsInternational(const std::string& value) {
  return std::any_of(value.begin(), value.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; }) &&
         IsValidUtf8(value);
}

// The text chunks of the parameters, uncompressed: a Latin-1 or ASCII text
// in a plain text chunk, a UTF-8 one in an international text chunk without
// a language; pairs with other keys are left out.
std::vector<png_text> TextsOf(TIOParamsVals& Params) {
  std::vector<png_text> texts;
  const size_t n_texts = std::min(Params.PngTextKeys.size(), Params.PngTextValues.size());
  for (size_t i = 0; i < n_texts; ++i) {
    const std::string& key = Params.PngTextKeys[i];
    if (!ValidTextKey(key)) continue;
    png_text t{};
    const std::string& value = Params.PngTextValues[i];
    t.key = const_cast<char*>(key.c_str());
    t.text = const_cast<char*>(value.c_str());
    if (IsInternational(value)) {
      t.compression = PNG_ITXT_COMPRESSION_NONE;
      t.itxt_length = value.size();
    } else {
      t.compression = PNG_TEXT_COMPRESSION_NONE;
      t.text_length = value.size();
    }
    texts.push_back(t);
  }
  return texts;
}

// The header chunks: size and layout, palette and transparency,
// resolution, background, compression and texts.
HeaderSetup HeaderOf(const PictureWrite& p, std::vector<png_text>* texts) {
  const TIOParamsVals& Params = p.params;
  const int colour_type = ColourTypeOf(p.kind);
  HeaderSetup hs{};
  hs.width = static_cast<png_uint_32>(p.width);
  hs.height = static_cast<png_uint_32>(p.height);
  hs.depth = p.depth;
  hs.colour_type = colour_type;
  hs.interlace = Params.PngInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
  hs.plte = colour_type == PNG_COLOR_TYPE_PALETTE ? &p.plte : nullptr;
  static const std::vector<png_byte> kEntryZeroTransparent = {0};
  hs.trns = p.kind == RowKind::kPaletteAlpha ? &kEntryZeroTransparent : &p.trns;
  // Worked out in 64 bits: a resolution read from another file can be
  // large enough that dots per metre overflow an int, and the chunk holds
  // no more than 31 bits.
  auto ppm = [](int32_t dpi) {
    const int64_t v = Round(dpi * 100.0 / 2.54);
    return static_cast<png_uint_32>(std::clamp<int64_t>(v, 0, PNG_UINT_31_MAX));
  };
  hs.ppm_x = ppm(Params.DpiX());
  hs.ppm_y = ppm(Params.DpiY());
  hs.filters = FiltersOf(Params.PngFilter);
  hs.background = BackgroundOf(p);
  hs.compression = std::clamp(Params.PngCompression, 0, 9);
  hs.bgr = p.kind == RowKind::kRGB || p.kind == RowKind::kRGBA;
  hs.texts = texts;
  return hs;
}

// Image row y as stored: the image's own row where it already is, else
// made in row (indexes: room for one index per pixel).
const uint8_t* StoredRow(PictureWrite& p, int32_t y, uint8_t* row, uint8_t* indexes) {
  const int32_t width = p.width;
  const uint8_t* src = p.image->GetScanline(y);
  switch (p.kind) {
    case RowKind::kMono:
    case RowKind::kMonoPalette: {
      // The bits past the width as 0: the same picture makes the same file
      // whatever another picture left in the memory of its rows.
      const size_t bytes = (static_cast<size_t>(width) + 7) / 8;
      std::memcpy(row, src, bytes);
      if (width & 7) row[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - (width & 7)));
      return row;
    }
    case RowKind::kRGB:
      return src;
    case RowKind::kGrey16: {
      // Big-endian words, the whole value.
      for (int32_t x = 0; x < width; ++x) StoreBE16(row + 2 * x, LoadHost16(src + 2 * x));
      return row;
    }
    case RowKind::kGrey8:
      for (int32_t x = 0; x < width; ++x) {
        TRGB c;
        std::memcpy(&c, src + 3 * x, 3);
        row[x] = p.grey_of_index[static_cast<size_t>(p.quantizer->RGBToIndex(c))];
      }
      return row;
    case RowKind::kPalette:
      if (p.image->PixelFormat() == iePalette8) return src;
      for (int32_t x = 0; x < width; ++x) {
        TRGB c;
        std::memcpy(&c, src + 3 * x, 3);
        indexes[x] = static_cast<uint8_t>(p.quantizer->RGBToIndex(c));
      }
      PackRow(indexes, width, p.depth, row);
      return row;
    case RowKind::kPaletteEntries: {
      const uint8_t* a = p.alpha_mask->GetScanline(y);
      for (int32_t x = 0; x < width; ++x) {
        TRGB c;
        std::memcpy(&c, src + 3 * x, 3);
        indexes[x] = p.entry_of.at(PictureWrite::EntryKey(c, a[x]));
      }
      PackRow(indexes, width, p.depth, row);
      return row;
    }
    case RowKind::kPaletteAlpha: {
      const uint8_t* a = p.alpha_mask->GetScanline(y);
      for (int32_t x = 0; x < width; ++x) {
        TRGB c;
        std::memcpy(&c, src + 3 * x, 3);
        // A palette entry shows a pixel or hides it: soft alpha is cut at
        // half, as GIF's is; a cut at 255 hid every pixel not wholly opaque.
        row[x] = a[x] >= 128 ? static_cast<uint8_t>(p.quantizer->RGBToIndex(c) + 1) : 0;
      }
      return row;
    }
    case RowKind::kRGBA: {
      const uint8_t* a = p.alpha_mask->GetScanline(y);
      for (int32_t x = 0; x < width; ++x) {
        std::memcpy(row + 4 * x, src + 3 * x, 3);
        row[4 * x + 3] = a[x];
      }
      return row;
    }
  }
  return row;
}

}  // namespace

void WritePNGStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress, TIEMask* AlphaMask) {
  if (!PngLibrary().ready) return Progress.Refuse(PNGReason(TPngReason::LibraryMissing));
  IOContext ctx{Stream, Progress.Aborting};
  WriteHolder writer;
  writer.png = PngLibrary().create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, WriteError, Warning);
  if (writer.png) writer.info = PngLibrary().create_info_struct(writer.png);
  if (!writer.png || !writer.info) ThrowCreating();
  PngLibrary().set_write_fn(writer.png, &ctx, WriteData, Flush);

  PictureWrite p(Bitmap, Params, AlphaMask);
  p.width = Bitmap->Width();
  p.height = Bitmap->Height();
  if (p.width <= 0 || p.height <= 0) ThrowCreating();
  p.has_alpha = AlphaMask && !AlphaMask->Full && AlphaMask->BitsPerPixel() == 8 &&
                AlphaMask->Width() == p.width && AlphaMask->Height() == p.height;
  ChooseLayout(p);
  BuildPalette(p);

  std::vector<png_text> texts = TextsOf(Params);
  const HeaderSetup hs = HeaderOf(p, &texts);
  // The header comes before the palette and transparency chunks.
  if (!GuardSetHeader(writer.png, writer.info, &hs)) ThrowCreating();
  if (!GuardWriteInfo(writer.png, writer.info)) ThrowCreating();
  int passes = 1;
  if (!GuardInterlaceHandling(writer.png, &passes)) ThrowCreating();

  std::vector<uint8_t> row(static_cast<size_t>(p.width) * 4 + 8), indexes(static_cast<size_t>(p.width));
  Progress.Per1 = 100.0 / (static_cast<double>(passes) * p.height);
  Progress.Val = 0;
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t y = 0; y < p.height; ++y) {
      const uint8_t* out = StoredRow(p, y, row.data(), indexes.data());
      if (!GuardWriteRow(writer.png, const_cast<uint8_t*>(out))) ThrowCreating();
      ++Progress.Val;
      if (Progress.fOnProgress) Progress.Report(Progress.Val);
      if (Progress.IsAborting()) return;
    }
  }
  if (!GuardWriteEnd(writer.png, writer.info)) ThrowCreating();
}

// ---- the format in the input/output component

namespace {

void ReadPNGForComponent(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                         bool ParamsOnly, TIOProgressRec& Progress,
                         std::unique_ptr<TIEMask>& AlphaMask) {
  // The component shows a file's own background behind the picture. A file
  // without one leaves the component's as it is, and the record's colour as
  // chosen: the component's may be an earlier file's, which is no colour of
  // this picture's and must not reach its saves.
  TImagoIO* io = Params.Owner();
  bool own = false;
  ReadPNGStream(Stream, Bitmap, Params, Progress, ParamsOnly, &own);
  if (io && !ParamsOnly && own) io->SetBackground(RGBToColor(Params.PngBackground));
}

void WritePNGForComponent(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                          TIOProgressRec& Progress) {
  // The alpha channel goes to the writer as a mask of its own.
  std::unique_ptr<TIEMask> mask;
  if (Bitmap->HasAlphaChannel()) {
    TIEBitmap* a = Bitmap->GetAlphaChannel();
    mask = std::make_unique<TIEMask>();
    mask->AllocateBits(Bitmap->Width(), Bitmap->Height(), 8);
    bool full = true;
    for (int32_t y = 0; y < Bitmap->Height(); ++y) {
      const uint8_t* s = a->GetScanline(y);
      std::memcpy(mask->GetScanline(y), s, static_cast<size_t>(Bitmap->Width()));
      for (int32_t x = 0; x < Bitmap->Width() && full; ++x) full = s[x] == 255;
    }
    mask->Full = full;
  }
  WritePNGStream(Stream, Bitmap, Params, Progress, mask.get());
}

}  // namespace

TIEFormatHandler PNGFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftPNG;
  h.Read = ReadPNGForComponent;
  h.Write = WritePNGForComponent;
  h.Test = [](TStream* Stream) { return Stream->Size() > 8 && IsPNGStream(Stream); };
  h.HeaderTest = IsPNGStream;
  // After the TIFF header tests, before the icon tests.
  h.DetectOrder = 90;
  h.AbortBeforeOpen = true;
  h.TellsViewDpi = 2;
  // The writer converts a copy itself.
  h.SaveFormats = 0;
  h.ReasonText = PNGReasonText;
  h.ReasonWords = kPngWords;
  return h;
}
